// The hide control (the cursor and interface go after a pause in the player's input) and the
// hover fade.
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

#include <cmath>
#include <cstdlib>

namespace
{

constexpr uint32_t HIDE_CAPTION_STRING = 50513;
constexpr uint32_t HIDE_TIME_STRING = 1130;
constexpr uint32_t TIMER_COUNTDOWN_DELAY = 1;
constexpr float HIDE_DELAY_SECONDS = 1.0f;
constexpr float HIDE_COUNTDOWN_SECONDS = 10.0f;
// Key and button releases are not in this list, so letting go of a key does not restart the delay,
// while the smallest reported mouse movement does.
constexpr unsigned HIDE_INPUT_EVENTS[] = {EVENT_GAMEPAD_AXIS, EVENT_GAMEPAD_BUTTON_DOWN,
                                          EVENT_KEY_DOWN, EVENT_MOUSE_DOWN, EVENT_MOUSE_MOVE};

// Declared ahead of the class because Listen passes it to the event system.
void IHideUiOnInput(const EventHandlerHdr* hdr, const void* data);

// Arming starts listening for input and sets the delay timer; the timer starts the countdown,
// whose ticks refresh the caption and finally hide the interface. Input at any stage goes through
// IHideUiOnInput to OnInput, which puts everything back and sets the timer again. So hiding takes
// 1 + 10 = 11 s without input, and an input 4 s into the countdown costs the full 11 s again.
class CUiHideUi : public CtlInstance<CUiHideUi>
{
public:
    static CUiHideUi* s_instance;

    static void OnClassCreate(FrameClassCreateMsg& msg)
    {
        msg.baseProc = UiCtlBtnFrameProc;
        *msg.styles |= CTLBTN_STYLE_CHECKBOX;
    }

    void OnCreate(uintptr_t)
    {
        // The old frame has to go before the pointer is replaced: its OnDestroy asserts that
        // s_instance is still itself and then clears it.
        if (s_instance)
            FrameDestroy(s_instance->m_frameId);
        s_instance = this;
        ShowCaption();
    }

    void OnDestroy()
    {
        // Destroying the control while the interface is hidden must bring it back, as no later
        // input would reach this object. Listening stops before s_instance is cleared because the
        // handler asserts the pointer.
        Reveal();
        Listen(false);
        ASSERT_TEXT(s_instance == this, "s_instance == this");
        s_instance = nullptr;
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_NOTIFY_SELF:
            {
                const uint32_t id = ((const FrameNotifyMsg*)wparam)->notifyId;
                if (id == CTLBTN_NOTIFY_CHECKED)
                    Arm();
                else if (id == CTLBTN_NOTIFY_UNCHECKED)
                    Disarm();
                return false;
            }
            case CTLBTN_MSG_SET_CHECKED:
                if (wparam)
                    Arm();
                else
                    Disarm();
                return false;
            case FRAME_MSG_TIMER:
                ASSERT_TEXT(((const FrameMsgTimer*)wparam)->timerId == TIMER_COUNTDOWN_DELAY,
                            "msg.code == TIMER_COUNTDOWN_DELAY");
                // The timer alone does not start the countdown: the button's answer is asked again
                // when it fires, and a zero leaves the plain caption standing.
                if (CtlGetMsg86(m_frameId))
                {
                    // The countdown runs upward from -10 to 0, so reaching zero ends it and the
                    // absolute value is the time left.
                    m_countdown = -HIDE_COUNTDOWN_SECONDS;
                    m_shownSecond = (int)std::floor(m_countdown);
                    ShowTime();
                    FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
                }
                return false;
            case FRAME_MSG_UPDATE_TICK:
                Tick(((const FrameMsgUpdateTick*)wparam)->step);
                return false;
            default:
                return false;
        }
    }

    // Any input: the countdown stops, the cursor shows, the delay starts again.
    void OnInput()
    {
        FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        ShowCaption();
        Reveal();
        FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
        FrameSetTimer(m_frameId, TIMER_COUNTDOWN_DELAY, HIDE_DELAY_SECONDS);
    }

private:
    void Arm()
    {
        Listen(true);
        FrameSetTimer(m_frameId, TIMER_COUNTDOWN_DELAY, HIDE_DELAY_SECONDS);
    }

    void Disarm()
    {
        FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
        ShowCaption();
        Listen(false);
    }

    void Listen(bool on)
    {
        // Makes arming or disarming twice harmless: the handlers are registered once and removed
        // once.
        if (on == m_listening)
            return;
        m_listening = on;
        for (unsigned id : HIDE_INPUT_EVENTS)
            if (on)
                EventRegisterHandler(id, IHideUiOnInput, 0);
            else
                EventUnregisterHandler(id, IHideUiOnInput);
    }

    void Tick(float dt)
    {
        m_countdown += dt;
        // Floor, not truncation, keeps the last second whole: at -0.5 it gives -1, so the caption
        // shows 1 and the countdown goes on, where truncation would give 0 and end it early.
        const int second = (int)std::floor(m_countdown);
        if (second != m_shownSecond)
        {
            m_shownSecond = second;
            ShowTime();
        }
        // Reached once the countdown is at or above zero. The ticks are stopped first, and the
        // plain caption is put back so that it is what shows when the interface returns.
        if (second < 0)
            return;
        FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        ShowCaption();
        if (m_shown)
        {
            m_shown = false;
            FrameShowInterface(false);
            FrameShowCursor(false);
        }
    }

    void Reveal()
    {
        // Cheap to call on each input: the engine is told to show things only if Tick has hidden
        // them.
        if (m_shown)
            return;
        m_shown = true;
        FrameShowInterface(true);
        FrameShowCursor(true);
    }

    void ShowCaption() { CtlBtnSetCodedText(m_frameId, TextEncodeString(HIDE_CAPTION_STRING)); }

    // The caption, a blank and the time left as minutes and seconds.
    void ShowTime()
    {
        // With m_shownSecond at -10 this gives 10, printed as minutes "00" and seconds "10".
        const unsigned left = (unsigned)std::abs(m_shownSecond);
        char16_t minutes[16], seconds[16];
        StrPrintf(minutes, 16, u"%02i", (int)(left / 60));
        StrPrintf(seconds, 16, u"%02i", (int)(left % 60));
        TArray<uint16_t> caption{64};
        // The caption's last unit is overwritten so that the text continues with a literal, the
        // blank, which TERM_INTERMEDIATE closes before the coded time is joined on.
        TextEncodeIntoNoArgs(&caption, HIDE_CAPTION_STRING);
        *caption.Top() = CONCAT_LITERAL;
        caption.Add(u' ');
        caption.Add(TERM_INTERMEDIATE);
        caption.Add(CONCAT_CODED);
        const uint16_t* time =
            TextEncodeStringArgs(HIDE_TIME_STRING, TEXT_PARAM_LITERAL_FIRST, minutes,
                                 TEXT_PARAM_LITERAL_FIRST + 1, seconds, 0);
        // Copies the terminator as well, which ends the joined text.
        do
            caption.Add(*time);
        while (*time++ != TERM_FINAL);
        CtlBtnSetCodedText(m_frameId, caption.Ptr());
    }

    float m_countdown = 0;
    int m_shownSecond = 0;
    // False only from the moment Tick hides the interface until Reveal shows it again.
    bool m_shown = true;
    bool m_listening = false;
};

CUiHideUi* CUiHideUi::s_instance = nullptr;

void IHideUiOnInput(const EventHandlerHdr*, const void*)
{
    ASSERT_TEXT(CUiHideUi::s_instance, "ptr");
    CUiHideUi::s_instance->OnInput();
}

class CUiHoverFade : public CtlInstance<CUiHoverFade>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameSetOpacity(m_frameId, 0.7f);
        FrameRegisterMsg(m_frameId, FRAME_MSG_MOUSE_FOCUS);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != FRAME_MSG_MOUSE_FOCUS)
            return false;
        // Only a change between inside and outside starts a fade. Moving from one descendant to
        // another gives true for both frames and leaves the opacity alone; coming in from outside
        // fades 0.7 to 1.0.
        const FrameMsgPair& focus = *(const FrameMsgPair*)wparam; // {new, previous}
        const bool now = Inside(focus.a);
        if (now != Inside(focus.b))
            FrameFadeOpacity(m_frameId, now ? 0.7f : 1.0f, now ? 1.0f : 0.7f, 0.2f,
                             FRAME_FADE_FROM_SOURCE);
        return false;
    }

private:
    bool Inside(unsigned frameId) const
    {
        // Zero or a frame that is no longer valid counts as outside, and is sorted out before the
        // ancestor test.
        return frameId && FrameIsValid(frameId) && FrameIsAncestor(m_frameId, frameId);
    }
};

} // namespace

uintptr_t UiCtlHideUiProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CUiHideUi::FrameProc(hdr, wparam, lparam);
}

uintptr_t UiCtlHoverFadeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CUiHoverFade::FrameProc(hdr, wparam, lparam);
}
