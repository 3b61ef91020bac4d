// The reconnect prompt, the re-authentication panel and the countdown.
#include "Vy/Ui/Dialog/UiReconnect.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiDraw.h"

#include <cmath>
#include <cstdlib>

namespace
{

// Two panels are assembled here from stock controls and driven by messages. The reconnect prompt
// turns its button clicks into notifications to the parent; with a countdown it also listens to
// the update tick, and each tick advances a UiCountdown and rewrites the timer line when the shown
// second changes. The re-authentication panel opens a password host as its own child and ties the
// button's enabled state to that child's answer. The icon list is a file static made at class init
// and closed at class shutdown, so every prompt uses the same one.
constexpr uint32_t RECONNECT_STYLES = 0x20; // as the state machine creates it
constexpr uint32_t RECONNECT_CLASS_STYLES = 0x10;
constexpr uint32_t RECONNECT_YES_STYLES = 0x444000;
constexpr uint32_t RECONNECT_NO_STYLES = 0x442000;
constexpr uint32_t RECONNECT_MESSAGE_STYLES = 0x20000;
constexpr uint32_t RECONNECT_TIMER_STYLES = 0x28000;
constexpr uint32_t RECONNECT_YES_TEXT = 25;
constexpr uint32_t RECONNECT_NO_TEXT = 26;
// Negative because the countdown runs upwards to 0: -3.0 is shown as 00:03.
constexpr float RECONNECT_COUNTDOWN = -3.0f;
constexpr unsigned RECONNECT_ICON_CELL = 1;

constexpr uint32_t REAUTH_BUTTON_STYLES = 0x644000;
constexpr uint32_t REAUTH_TEXT_STYLES = 0x24000;
constexpr uint32_t REAUTH_BUTTON_TEXT = 485;
constexpr uint32_t REAUTH_TEXT = 484;

HFrameImageList s_imageList;

class CReconnect : public CtlInstance<CReconnect>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg) { *msg.styles |= RECONNECT_CLASS_STYLES; }
    static void OnClassInit()
    {
        // A second init without a shutdown between would overwrite the handle and lose the first
        // list.
        ASSERT_TEXT(!s_imageList, "!s_imageList");
        s_imageList = UiImageListCreate(UI_RECONNECT_ICONS, 0, UI_ART_OP, 18, {64, 64}, {256, 64}, 3);
    }
    static void OnClassShutdown()
    {
        if (s_imageList)
            HandleClose(s_imageList);
        // Back to an empty handle, so that a later OnClassInit passes its assertion.
        s_imageList = HFrameImageList();
    }

    // The parameter is read only during this call; UiReconnectCreate passes the address of a
    // local, so no pointer to it may be kept.
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const UiReconnectParam& param = *(const UiReconnectParam*)createParam;
        FrameAddClass(m_frameId, UiCtlDlgFrameProc, 0);
        UiCtlBtnCreate(m_frameId, RECONNECT_YES_STYLES, UI_RECONNECT_CHILD_YES, RECONNECT_YES_TEXT, u"BtnYes");
        UiCtlBtnCreate(m_frameId, RECONNECT_NO_STYLES, UI_RECONNECT_CHILD_NO, RECONNECT_NO_TEXT, u"BtnNo");
        const CtlTextMlCreateParam text = {param.message};
        FrameCreate(m_frameId, RECONNECT_MESSAGE_STYLES, UI_RECONNECT_CHILD_MESSAGE, CtlTextMlProc,
                    (uintptr_t)&text, u"TxtMessage");
        // Without an image list the icon child is still created, but with a null parameter instead
        // of a record holding an empty handle.
        const CtlImageListRec icon = {s_imageList, RECONNECT_ICON_CELL};
        FrameCreate(m_frameId, 0, UI_RECONNECT_CHILD_ICON, CtlImageListProc, s_imageList ? (uintptr_t)&icon : 0,
                    u"ImgIcon");
        if (param.countdown)
        {
            // Start comes before Text() below, since a fresh countdown stands at 0 and would be
            // written as 00:00.
            m_countdown.Start(RECONNECT_COUNTDOWN);
            FrameEnable(FrameGetChild(m_frameId, UI_RECONNECT_CHILD_YES), false);
            const unsigned timer =
                FrameCreate(m_frameId, RECONNECT_TIMER_STYLES, UI_RECONNECT_CHILD_TIMER, CtlTextProc, 0, u"TxtTimer");
            CtlTextSetCodedText(timer, m_countdown.Text());
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        }
        FrameApplyForm(m_frameId, u"DlgReconnect");
    }

    // Returns true, with a result of 0, only for a click on one of the two buttons. The tick is
    // reported as unhandled even though OnTick has run.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId == FRAME_MSG_UPDATE_TICK)
        {
            OnTick(((const FrameMsgUpdateTick*)wparam)->raw);
            return false;
        }
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return false;
        const FrameNotifyMsg& notify = *(const FrameNotifyMsg*)wparam;
        if (notify.notifyId != CTLBTN_NOTIFY_CLICK)
            return false;
        // The notification id alone tells the answers apart. The prompt does not close itself on
        // either answer.
        if (notify.childCode == UI_RECONNECT_CHILD_YES)
            FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 0, 0);
        else if (notify.childCode == UI_RECONNECT_CHILD_NO)
            FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX + 1, 0, 0);
        else
            return false;
        *result = 0;
        return true;
    }

private:
    // From -3.0 a tick of 0.5 gives -2.5, still whole second -3, so the text stays; another 0.6
    // gives -1.9, whole second -2, and the line becomes 00:02.
    void OnTick(float elapsed)
    {
        const bool changed = m_countdown.Advance(elapsed);
        const unsigned timer = FrameGetChild(m_frameId, UI_RECONNECT_CHILD_TIMER);
        // At -0.01 the whole second is still -1 and Yes stays disabled. A long tick that jumps
        // past 0 ends the countdown just the same.
        if (m_countdown.Whole() >= 0)
        {
            if (timer)
                FrameDestroy(timer);
            FrameEnable(FrameGetChild(m_frameId, UI_RECONNECT_CHILD_YES), true);
            // The countdown is over, so later ticks would only repeat this branch.
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        }
        else if (changed && timer)
            CtlTextSetCodedText(timer, m_countdown.Text());
    }

    UiCountdown m_countdown;
};

class CReauthPrompt : public CtlInstance<CReauthPrompt>
{
public:
    void OnCreate(uintptr_t)
    {
        UiCtlBtnCreate(m_frameId, REAUTH_BUTTON_STYLES, UI_REAUTH_CHILD_BUTTON, REAUTH_BUTTON_TEXT, nullptr);
        const unsigned text = FrameCreate(m_frameId, REAUTH_TEXT_STYLES, UI_REAUTH_CHILD_TEXT, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(text, TextEncodeString(REAUTH_TEXT));
    }

    // Every path returns false and leaves the result alone, so messages acted on here still count
    // as unhandled.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            Arrange(layout.clientWidth, layout.clientHeight);
            return false;
        }
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return false;
        const FrameNotifyMsg& notify = *(const FrameNotifyMsg*)wparam;
        const unsigned button = FrameGetChild(m_frameId, UI_REAUTH_CHILD_BUTTON);
        if (notify.childCode == UI_REAUTH_CHILD_BUTTON && notify.notifyId == CTLBTN_NOTIFY_CLICK)
        {
            // Disabled before the host opens, so that a second click cannot create another host
            // under the same child code.
            FrameEnable(button, false);
            UiReauthHostCreate(m_frameId, UI_REAUTH_CHILD_HOST);
        }
        else if (notify.childCode == UI_REAUTH_CHILD_HOST && notify.notifyId == FRAME_NOTIFY_EX && button)
            FrameEnable(button, true);
        return false;
    }

private:
    // Frame coordinates grow upwards, so the button sits below the text. In a 400 by 200 panel the
    // text gets x 50, y 90 and size 300 by 100; a button of 120 by 30 has its top edge at 50 and
    // so lands at x 140, y 20.
    void Arrange(float width, float height)
    {
        if (const unsigned text = FrameGetChild(m_frameId, UI_REAUTH_CHILD_TEXT))
            FrameSetRect(text, {0.125f * width, 0.45f * height}, {0.75f * width, 0.5f * height});
        if (const unsigned button = FrameGetChild(m_frameId, UI_REAUTH_CHILD_BUTTON))
        {
            const Vec2 size = FrameMeasureUnbounded(button);
            const float top = 0.25f * height;
            FrameSetRect(button, {(width - size.x) / 2, top - size.y}, size);
        }
    }
};

} // namespace

// Compares the whole second before and after. A step across several whole seconds still reports a
// single change.
bool UiCountdown::Advance(float elapsed)
{
    const int32_t before = Whole();
    seconds += elapsed;
    return Whole() != before;
}

// Floor, not a plain cast: -0.4 has to give -1, while truncation would give 0 and end the
// countdown almost a second early.
int32_t UiCountdown::Whole() const
{
    return (int32_t)std::floor(seconds);
}

// The sign is dropped before the split, as a running countdown is negative: -75 gives "01" and
// "15".
void UiCountdown::Parts(char16_t minutes[8], char16_t secs[8]) const
{
    const int32_t whole = std::abs(Whole());
    StrPrintf(minutes, 8, u"%02i", whole / 60);
    StrPrintf(secs, 8, u"%02i", whole % 60);
}

const uint16_t* UiCountdown::Text() const
{
    char16_t minutes[8], secs[8];
    Parts(minutes, secs);
    return TextEncodeStringArgs(UI_COUNTDOWN_TEXT, TEXT_PARAM_LITERAL_FIRST, minutes, TEXT_PARAM_LITERAL_FIRST + 1,
                                secs, 0);
}

uintptr_t UiReconnectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CReconnect::FrameProc(hdr, wparam, lparam);
}

uintptr_t UiReauthPromptProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CReauthPrompt::FrameProc(hdr, wparam, lparam);
}

// An old prompt under the same code is destroyed first, so the code keeps naming one child. The
// parameter record lives on this stack frame and is gone once the function returns.
unsigned UiReconnectCreate(unsigned parent, uint32_t childCode, const uint16_t* text, bool countdown)
{
    if (const unsigned old = FrameGetChild(parent, childCode))
        FrameDestroy(old);
    const UiReconnectParam param = {countdown ? 1u : 0u, text};
    return FrameCreate(parent, RECONNECT_STYLES, childCode, UiReconnectProc, (uintptr_t)&param, nullptr);
}
