// JPEG coding: a small layer of our own over libjpeg-turbo, standing where the image code expects
// the platform's imaging library. It does one thing: codes 32-bit texels (bytes blue, green, red
// and an ignored fourth, rows from the top) as a baseline JPEG file and hands the coded bytes, in
// order, to a sink.
//
// Reentrant: every call has its own coder. Costs one pass over the texels. A failure of the coder
// is logged and answered with false; what the sink had received by then stays with it.
#pragma once

#include "Base/Rtl/Types.h"

// Receives `count` coded bytes (count may be 0).
using JpegSinkProc = void (*)(void* context, const void* bytes, size_t count);

// quality 1 to 100. stride is the bytes from one row to the next (at least width x 4).
bool JpegEncodeBgrx(const void* texels, uint32_t width, uint32_t height, size_t stride, int quality,
                    JpegSinkProc sink, void* context);
