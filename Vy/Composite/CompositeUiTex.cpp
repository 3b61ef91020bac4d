#include "Vy/Composite/CompositeUiTex.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/ModelTex.h"

#include <cstring>

namespace
{
constexpr uint32_t kWhiteTextureFlags = 64;

uint32_t IUiWord(const uint8_t* p)
{
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The image of a chunk 4003's bytes when they start with its header (words 1, any, 1, offset of
// the image from 16 to the size), else null.
const uint8_t* IUiHeaderImage(const uint8_t* data, unsigned bytes, unsigned* imageBytes)
{
    if (!data || bytes < 16 || IUiWord(data) != 1 || IUiWord(data + 8) != 1)
        return nullptr;
    const uint32_t offset = IUiWord(data + 12);
    if (offset < 16 || offset > bytes)
        return nullptr;
    *imageBytes = bytes - offset;
    return data + offset;
}

// Decodes an image in memory into a texture; the white placeholder when it does not decode.
HGrTexture IUiDecode(const uint8_t* image, unsigned bytes, uint32_t flags)
{
    void** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {0, 0};
    if (GrImageLoadFromMemory(bytes, image, &bits, nullptr, &format, &dims, &levels))
        return GrTextureCreate(bits, format, dims, levels, flags | GR_TEXTURE_TRANSFER_OWNERSHIP);
    return ModelTexCreatePlaceholder(kWhiteTextureFlags);
}

// A picture stream is chunk 4003 copied unchanged when the model was unpacked: a stream that
// still carries the chunk's header is decoded from the header's offset (an image file after 16
// bytes of header is no texture file); a plain image file loads by its stream name.
HGrTexture IUiStreamTexture(uint32_t fileId, unsigned stream, uint32_t flags)
{
    char16_t name[8];
    FileMakeArchiveStreamPath(fileId, stream, name);
    if (!FileNameIdExists(HArchive(), name))
        return {};
    HGrTexture texture;
    if (HFile file = FileOpenArchiveId(HArchive(), fileId, stream, FILE_OPEN_READ, nullptr))
    {
        unsigned bytes = 0;
        const uint8_t* data = (const uint8_t*)FileLockData(file, &bytes);
        unsigned imageBytes = 0;
        if (const uint8_t* image = IUiHeaderImage(data, bytes, &imageBytes))
            texture = IUiDecode(image, imageBytes, flags);
        if (data)
            FileUnlockData(file, data);
        HandleClose(file);
    }
    return texture ? texture : GrTextureCreateFromFile(name, flags);
}

// The picture of chunk 4003 of a chunk file's contents: null when the checks fail, white when the
// image does not decode.
HGrTexture IUiPictureFromChunkFile(const void* data, unsigned bytes, uint32_t flags)
{
    const unsigned type = RiffGetType(data, bytes);
    if (type != 2 && type != 5)
        return {};
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY | RIFF_CREATE_WRITE, bytes, data);
    unsigned chunkBytes = 0;
    const uint8_t* chunk = (const uint8_t*)RiffChunkLock(riff, MODEL_UI_CHUNK_PICTURE, &chunkBytes);
    HGrTexture texture;
    unsigned imageBytes = 0;
    if (const uint8_t* image = IUiHeaderImage(chunk, chunkBytes, &imageBytes))
        texture = IUiDecode(image, imageBytes, flags);
    if (chunk)
        RiffChunkUnlock(riff, MODEL_UI_CHUNK_PICTURE);
    HandleClose(riff);
    return texture;
}
} // namespace

void ModelLoadUiImpostorTextures(const char16_t* path, HGrTexture* texture, uint32_t textureFlags, HGrTexture* mask,
                                 uint32_t maskFlags)
{
    if (texture)
        *texture = {};
    if (mask)
        *mask = {};
    const uint32_t fileId = ExtractArchiveFileId(path, nullptr);
    if (fileId)
    {
        if (!FileIdExists(HArchive(), fileId, MODEL_UI_STREAM_PICTURE) && !IMdlDecompUnpackUiImpostor(fileId))
            return;
        if (texture)
            *texture = IUiStreamTexture(fileId, MODEL_UI_STREAM_PICTURE, textureFlags);
        if (mask)
            *mask = IUiStreamTexture(fileId, MODEL_UI_STREAM_MASK, maskFlags);
        return;
    }
    if (!texture)
        return;
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    unsigned bytes = 0;
    const void* data = FileLockData(file, &bytes);
    if (data && bytes)
        *texture = IUiPictureFromChunkFile(data, bytes, textureFlags);
    if (data)
        FileUnlockData(file, data);
    HandleClose(file);
}
