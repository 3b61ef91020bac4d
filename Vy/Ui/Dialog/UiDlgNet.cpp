// The network wait and the countdown dialogs.
#include "Vy/Ui/Dialog/UiDlgNet.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Dialog/UiDlg.h"

#include <cmath>
#include <cstring>

namespace
{

// Both dialogs are thin classes over UiCtlDlgMsgProc: on class creation they add their styles and
// name it as their base, then handle a few messages and pass the rest to FrameDefProc.
// DlgNetCancel sets its texts at once but stays hidden until a single timer shows it. DlgTimeout
// keeps its record in the frame's param from create to destroy, and DlgTimeoutStart sets off a
// chain of timers in which each tick arms the next. The seconds still to run are not in the
// record: they travel as the timer's id.
constexpr uint32_t NET_CANCEL_STYLES = FRAME_STYLE_HIDDEN | DLG_MSG_STYLE_THIRD_BUTTON | DLG_MSG_STYLE_STAY;
constexpr uint32_t TIMEOUT_STYLES = DLG_MSG_STYLE_PAIR | DLG_MSG_STYLE_PAIR_TOO;
constexpr uint32_t NET_CANCEL_TIMER = 0;
// Asks a countdown for the count it shows (wparam -> uint32_t).
constexpr uint32_t TIMEOUT_MSG_SHOWN = 0x7FFF0101;

// A countdown dialog's own record: its message, copied, and the count it shows.
struct ITimeout
{
    // Owned by the record: a copy made by ICopyCoded at creation and freed in the destroy case.
    uint16_t* message; // null: none
    uint32_t shown;
};

// Counts words up to TERM_FINAL and copies them with the terminator, so 3 words before it make an
// 8 byte block. The input must hold a TERM_FINAL, since nothing else ends the scan. The caller
// owns the result; null gives null.
uint16_t* ICopyCoded(const uint16_t* coded)
{
    if (!coded)
        return nullptr;
    size_t words = 0;
    while (coded[words] != TERM_FINAL)
        ++words;
    uint16_t* copy = (uint16_t*)ALLOC((words + 1) * sizeof(uint16_t));
    memcpy(copy, coded, (words + 1) * sizeof(uint16_t));
    return copy;
}

// Records the count, then sends the box its whole text again. The argument list is pairs of
// parameter kind and value ended by 0, so without a message that pair is left out rather than
// passed as null.
void IShowCount(unsigned frameId, ITimeout* timeout, uint32_t count)
{
    timeout->shown = count;
    const uint16_t* text =
        timeout->message
            ? TextEncodeStringArgs(UI_DLG_TIMEOUT_TEXT, TEXT_PARAM_CODED_FIRST, timeout->message,
                                   TEXT_PARAM_NUMBER_FIRST, count, 0)
            : TextEncodeStringArgs(UI_DLG_TIMEOUT_TEXT, TEXT_PARAM_NUMBER_FIRST, count, 0);
    FrameSendMsg(frameId, 86, (uintptr_t)text, 0);
}

} // namespace

uintptr_t DlgNetCancel(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            // The styles are added to those the creator gave, not put in their place.
            FrameClassCreateMsg* record = (FrameClassCreateMsg*)wparam;
            *record->styles |= NET_CANCEL_STYLES;
            record->baseProc = UiCtlDlgMsgProc;
            record->baseCreateParam = 0;
            return 0;
        }
        case FRAME_MSG_CREATE:
            FrameSendMsg(hdr.frameId, 87, (uintptr_t)TextEncodeString(UI_DLG_NET_CANCEL_TEXT), 0);
            FrameSendMsg(hdr.frameId, 86, (uintptr_t)TextEncodeString(UI_DLG_NET_WAIT_TEXT), 0);
            FrameSetTimer(hdr.frameId, NET_CANCEL_TIMER, UI_DLG_NET_GRACE);
            FrameAddClass(hdr.frameId, UiCtlDlgFrameProc, 0);
            break;
        case FRAME_MSG_TIMER:
            ASSERT_TEXT(((const FrameMsgTimer*)wparam)->timerId == NET_CANCEL_TIMER,
                        "((FrameMsgTimer const *)msg)->code == 0");
            FrameShow(hdr.frameId, true);
            FrameSetFocus(hdr.frameId);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t DlgTimeout(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* record = (FrameClassCreateMsg*)wparam;
            *record->styles |= TIMEOUT_STYLES;
            record->baseProc = UiCtlDlgMsgProc;
            record->baseCreateParam = 0; // the message is this class's, not the box's
            return 0;
        }
        case FRAME_MSG_CREATE:
            *hdr.param = (uintptr_t) new ITimeout{ICopyCoded((const uint16_t*)*(const uintptr_t*)wparam), 0};
            break;
        case FRAME_MSG_DESTROY:
        {
            ITimeout* timeout = (ITimeout*)*hdr.param;
            ASSERT_TEXT(timeout, "prop");
            FREE(timeout->message);
            delete timeout;
            *hdr.param = 0;
            break;
        }
        case FRAME_MSG_TIMER:
        {
            ITimeout* timeout = (ITimeout*)*hdr.param;
            ASSERT_TEXT(timeout, "prop");
            // The timer id is the seconds left before this tick, and the rounded elapsed time is
            // what the tick uses up, capped at that number. Started with 5, the first tick has
            // spent 0 and shows 5; a tick one second later shows 4. With 2 left and 3.2 elapsed,
            // spent is 2 and the count ends at 0. A start with 0 seconds answers on its first
            // tick.
            const FrameMsgTimer& timer = *(const FrameMsgTimer*)wparam;
            const uint32_t left = timer.timerId;
            const float rounded = std::round(timer.elapsed);
            const uint32_t spent = rounded <= 0 ? 0 : rounded >= (float)left ? left : (uint32_t)rounded;
            IShowCount(hdr.frameId, timeout, left - spent);
            if (spent == left)
            {
                // The parent may destroy the dialog while it handles the answer, so the id is
                // tested before FrameDestroy, and the record is not touched after the
                // notification.
                const unsigned id = hdr.frameId;
                FrameNotifyParent(id, UI_DLG_TIMEOUT_ANSWER, 0, 0);
                if (FrameIsValid(id) && !FrameIsDestroying(id))
                    FrameDestroy(id);
                return 0;
            }
            FrameSetTimer(hdr.frameId, left - spent, 1.0f);
            return 0;
        }
        case TIMEOUT_MSG_SHOWN:
            // Without a record the caller's variable stays as it was, which is why
            // DlgTimeoutGetShownForTests starts it at 0.
            if (const ITimeout* timeout = (const ITimeout*)*hdr.param)
                *(uint32_t*)wparam = timeout->shown;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void DlgTimeoutStart(unsigned frameId, uint32_t seconds)
{
    // The delay of 0 makes the first tick show the full count; until it comes, the dialog's
    // recorded count is 0.
    FrameSetTimer(frameId, seconds, 0);
}

uint32_t DlgTimeoutGetShownForTests(unsigned frameId)
{
    uint32_t shown = 0;
    FrameSendMsg(frameId, TIMEOUT_MSG_SHOWN, (uintptr_t)&shown, 0);
    return shown;
}
