// Stand-ins for the image control that the gamepad cursor shows, until the controls register
// their own.
#include "Engine/Frame/FrameLocal.h"

uintptr_t CtlImgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

void CtlImgSetTexture(unsigned, HGrTexture, const Vec2&, const Rect*) {}
