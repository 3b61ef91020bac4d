// What the HUD's reading-timed boxes share (the notification box, the hint window and the unlock
// blurb): each starts invisible; once it knows how long to stay (from its decoded text, or given
// at creation) it asks its parent with GM_HUD_NOTIFY_READY and starts if the answer is non-zero,
// else when the parent sends GM_HUD_MSG_START. Started, it fades in and stays its time on timer
// GM_HUD_TIMER_SHOW, then fades out and is destroyed; GM_HUD_MSG_END (answer word set to 0) ends
// it at once.
#pragma once

#include "Vy/Ui/Hud/HudNotify.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

class CHudBlurb : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t lparam, uintptr_t*)
    {
        if (hdr.msgId == GM_HUD_MSG_START)
        {
            if (HasTime())
                Start();
            return true;
        }
        if (hdr.msgId == GM_HUD_MSG_END)
        {
            if (lparam)
                *(uint32_t*)lparam = 0;
            End();
            return true;
        }
        return false;
    }

protected:
    // Whether the box knows its time.
    bool HasTime() const { return m_showSeconds > 0; }

    // The box stays this long once started; then asks the parent whether to start now.
    void SetTimeAndAsk(float showSeconds)
    {
        m_showSeconds = showSeconds;
        uint32_t answer = 0;
        FrameNotifyParent(m_frameId, GM_HUD_NOTIFY_READY, 0, (uintptr_t)&answer);
        if (answer)
            Start();
    }

    void Start()
    {
        FrameKillTimer(m_frameId, GM_HUD_TIMER_SHOW);
        FrameFadeOpacity(m_frameId, 0, 1, 1, FRAME_FADE_FROM_SOURCE);
        FrameSetTimer(m_frameId, GM_HUD_TIMER_SHOW, m_showSeconds);
        OnBlurbStarted();
    }

    void End()
    {
        FrameKillTimer(m_frameId, GM_HUD_TIMER_SHOW);
        FrameFadeOpacity(m_frameId, 1, 0, 1, FRAME_FADE_DESTROY);
    }

    // The box's time ran out: it ends, and the parent hears GM_HUD_NOTIFY_DONE when asked for.
    bool OnBlurbTimer(const FrameMsgTimer& t, bool notifyDone)
    {
        if (t.timerId != GM_HUD_TIMER_SHOW)
            return false;
        End();
        if (notifyDone)
            FrameNotifyParent(m_frameId, GM_HUD_NOTIFY_DONE, 0, 0);
        return true;
    }

    // Characters of a text control's decoded text.
    static unsigned DecodedLength(unsigned textChild)
    {
        TArray<char16_t> text;
        CtlTextGetDecodedText(textChild, &text);
        unsigned length = 0;
        while (length < text.Count() && text[length])
            ++length;
        return length;
    }

    virtual void OnBlurbStarted() {}

    float m_showSeconds = 0; // 0 until the box knows its time
};
