// Stand-ins for operations of modules that input routing calls before those modules land: frame
// content layers, the text cache's asynchronous decode and the image control. Each does nothing.
#include "Engine/Frame/FrameLocal.h"

void FrameContentInvalidate(FrameObject*, uint32_t) {}

void TextDecode(const uint16_t*, TextDecodeResult, uintptr_t) {}

void TextCancelDecode(TextDecodeResult, uintptr_t) {}

uintptr_t CtlImgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

void CtlImgSetTexture(unsigned, HGrTexture, const Vec2&, const Rect*) {}
