// The common frame of the game windows that show what their create record holds: a window made
// without it logs why and closes at the next tick (a frame cannot go while it is being made);
// layout goes to the window's Arrange and notifications to its OnNotify.
//
// Interface thread only.
#pragma once

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"

template <typename T> class CGmWindow : public CtlInstance<T>
{
public:
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_UPDATE_TICK)
            FrameDestroy(this->m_frameId);
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
            static_cast<T*>(this)->Arrange(*(const FrameMsgLayout*)wparam);
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
            static_cast<T*>(this)->OnNotify(*(const FrameNotifyMsg*)wparam);
        return false;
    }

protected:
    void CloseAtNextTick(const char* why)
    {
        LogMsg(LOG_ERROR, "%s", why);
        FrameRegisterMsg(this->m_frameId, FRAME_MSG_UPDATE_TICK);
    }
};
