// The coder over libjpeg: errors leave the library through longjmp, so nothing with a destructor
// lives in the frame that sets the jump.
#include "Platform/Jpeg/Jpeg.h"

#include "Base/Rtl/Log.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace
{

enum : unsigned
{
    JPEG_SINK_BUFFER = 16384,
};

struct IJpegError
{
    // Must stay the first member: libjpeg hands back a pointer to mgr, and IJpegErrorExit casts it
    // to the whole struct to reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

struct IJpegDest
{
    // First for the same reason: the destination callbacks cast cinfo->dest back to IJpegDest.
    jpeg_destination_mgr mgr;
    JpegSinkProc sink;
    void* context;
    JOCTET buffer[JPEG_SINK_BUFFER];
};

// Takes the place of libjpeg's own handler, which would end the process. It must not return, so it
// logs the message and jumps back into JpegEncodeBgrx.
void IJpegErrorExit(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    LogMsg(LOG_ERROR, "JPEG coder: %s", text);
    longjmp(((IJpegError*)cinfo->err)->jump, 1);
}

void IJpegOutputMessage(j_common_ptr)
{
    // Warnings are not printed.
}

void IJpegInitDest(j_compress_ptr cinfo)
{
    IJpegDest* d = (IJpegDest*)cinfo->dest;
    d->mgr.next_output_byte = d->buffer;
    d->mgr.free_in_buffer = JPEG_SINK_BUFFER;
}

boolean IJpegEmptyBuffer(j_compress_ptr cinfo)
{
    IJpegDest* d = (IJpegDest*)cinfo->dest;
    // libjpeg calls this with the buffer full, so all of it goes out whatever free_in_buffer says.
    d->sink(d->context, d->buffer, JPEG_SINK_BUFFER);
    d->mgr.next_output_byte = d->buffer;
    d->mgr.free_in_buffer = JPEG_SINK_BUFFER;
    return TRUE;
}

void IJpegTermDest(j_compress_ptr cinfo)
{
    IJpegDest* d = (IJpegDest*)cinfo->dest;
    // Hands over the last, partly filled buffer. A file of 20000 bytes reaches the sink as 16384
    // and then 3616.
    d->sink(d->context, d->buffer, JPEG_SINK_BUFFER - d->mgr.free_in_buffer);
}

} // namespace

bool JpegEncodeBgrx(const void* texels, uint32_t width, uint32_t height, size_t stride, int quality,
                    JpegSinkProc sink, void* context)
{
    if (!width || !height || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
        stride < (size_t)width * 4)
        return false;
    // Kept off this frame's locals: they must stay valid across the jump.
    static thread_local jpeg_compress_struct t_cinfo;
    static thread_local IJpegError t_error;
    static thread_local IJpegDest t_dest;
    jpeg_compress_struct* cinfo = &t_cinfo;
    cinfo->err = jpeg_std_error(&t_error.mgr);
    t_error.mgr.error_exit = IJpegErrorExit;
    t_error.mgr.output_message = IJpegOutputMessage;
    // Set before jpeg_create_compress, because any libjpeg call from there on may fail and jump
    // here.
    if (setjmp(t_error.jump))
    {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    t_dest.mgr.init_destination = IJpegInitDest;
    t_dest.mgr.empty_output_buffer = IJpegEmptyBuffer;
    t_dest.mgr.term_destination = IJpegTermDest;
    t_dest.sink = sink;
    t_dest.context = context;
    // Must follow jpeg_create_compress, which clears the struct except for a few fields such as
    // err.
    cinfo->dest = &t_dest.mgr;
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX;
    // Picks the coded colour space from in_color_space, so that must be set first. The quality
    // comes after, or the defaults would overwrite it.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const uint8_t* rows = (const uint8_t*)texels;
    while (cinfo->next_scanline < cinfo->image_height)
    {
        // jpeg_write_scanlines moves next_scanline on, which drives the loop. With a stride of
        // 400, row 3 starts at byte 1200.
        JSAMPROW row = (JSAMPROW)(rows + stride * cinfo->next_scanline);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    // Sends the rest of the data through IJpegTermDest, so it must come before the coder is
    // destroyed.
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}
