// The input-method candidate and reading windows.
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlLocal.h"

uintptr_t CtlImeCand(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t CtlImeReading(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
