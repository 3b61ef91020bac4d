// JPEG writing through the platform's JPEG coder, at quality 95, from 32-bit texels without
// alpha. The coded bytes go through a write-only stream that appends them to the caller's array.
#include "Engine/Gr/Img/ImgFile.h"

#include "Engine/Gr/Img/ImgFileLocal.h"
#include "Platform/Jpeg/Jpeg.h"

#include <cstdlib>

namespace
{

enum : int
{
    IMG_JPEG_QUALITY = 95,
};

// The coder's state, made once by the first write that gets past the argument checks.
struct IImgJpegState
{
    bool ready;
};

IImgJpegState* IImgJpegGetState()
{
    static IImgJpegState s_state = [] {
        IImgJpegState state = {true};
        atexit(ImgJpegShutdown);
        return state;
    }();
    return &s_state;
}

void IImgJpegSink(void* context, const void* bytes, size_t count)
{
    uint32_t written;
    ImgJpegStreamWrite((ImgJpegStream*)context, bytes, (uint32_t)count, &written);
}

} // namespace

int ImgJpegStreamWrite(ImgJpegStream* stream, const void* bytes, uint32_t count, uint32_t* written)
{
    if (count)
        stream->array->Append((const uint8_t*)bytes, count);
    if (written)
        *written = count;
    return 0;
}

bool ImgJpegWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                  Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    (void)palette;
    if (format != GR_FORMAT_XRGB8888 || (!dims.x && !dims.y) || levels != 1)
        return false;
    if (!IImgJpegGetState()->ready)
        return false;
    ImgJpegStream stream = {array};
    return JpegEncodeBgrx(levelTable[0], dims.x, dims.y, (size_t)dims.x * 4, IMG_JPEG_QUALITY,
                          IImgJpegSink, &stream);
}

void ImgJpegShutdown()
{
    // libjpeg keeps nothing between calls: there is nothing to release.
}
