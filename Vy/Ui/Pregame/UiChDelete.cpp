// The character delete dialog.
#include "Vy/Ui/Pregame/UiChDelete.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Net/Gm/GmName.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Pregame/UiChSelect.h"

#include <string>

namespace
{

constexpr uint32_t DELETE_TEXT_QUESTION = 469;
constexpr uint32_t DELETE_TEXT_DELETE = 448;
constexpr uint32_t DELETE_TEXT_CANCEL = 24;
constexpr uint32_t DELETE_EDIT_STYLES = 0x2C300;
constexpr uint32_t DELETE_BUTTON_STYLES = 0x44300;
constexpr uint32_t DELETE_CANCEL_STYLES = 0x42300;
constexpr int32_t DELETE_TEXT_STYLE = 8;
// Length of the stack buffer in OnNotify, in char16_t units; the same value is passed to
// CtlEditGetText as the buffer's capacity.
constexpr unsigned DELETE_TYPED_CHARS = 64;
constexpr float DELETE_TEXT_WIDTH = 300;
constexpr float DELETE_BUTTON_WIDTH = 120;
constexpr float DELETE_MIN_WIDTH = 240;

// Delete is governed by m_name alone: OnCreate stores it, each change of the field is compared
// with it, and Close hands it to the parent. The children are not stored but looked up by their
// codes, so a code must stay the same in creation, measure, layout and notifications.
class CUiChDelete : public CtlInstance<CUiChDelete>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        m_name = (const char16_t*)createParam;
        FrameSetTextStyle(m_frameId, DELETE_TEXT_STYLE);
        const unsigned text = FrameCreate(m_frameId, 0x300, UI_CH_DELETE_TEXT, CtlTextProc, 0, nullptr);
        // The question shows the name as UiChShownName gives it, while OnNotify compares the typed
        // text with m_name as it arrived.
        CtlTextSetCodedText(text, TextEncodeStringArgs(DELETE_TEXT_QUESTION, TEXT_PARAM_LITERAL_FIRST, UiChShownName(m_name.c_str()), 0));
        const unsigned edit = FrameCreate(m_frameId, DELETE_EDIT_STYLES, UI_CH_DELETE_EDIT, UiCtlEditFrameProc, 0, nullptr);
        const unsigned remove = UiCtlBtnCreate(m_frameId, DELETE_BUTTON_STYLES, UI_CH_DELETE_DELETE, DELETE_TEXT_DELETE, nullptr);
        // Nothing has been typed yet, so Delete starts disabled; only the field's change
        // notification in OnNotify enables it.
        FrameEnable(remove, false);
        UiCtlBtnCreate(m_frameId, DELETE_CANCEL_STYLES, UI_CH_DELETE_CANCEL, DELETE_TEXT_CANCEL, nullptr);
        FrameSetFocus(edit);
    }

    // The binding answers the measure itself and calls this after it, never OnMessage.
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = Measure(); }

    // Answers false for every message, including the two it acts on.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                break;
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout*)wparam);
                break;
            default:
                break;
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The height of 100000 stands for no limit, so only the width constrains the child.
    Vec2 Size(uint32_t code, float width) const { return FrameMeasure(Child(code), {width, 100000}); }
    static float Line() { return 20; }

    // For a question of 280 x 40, a field of 200 x 24 and buttons 30 high, the result is 280 wide
    // and 40 + 20 + 24 + 20 + 30 = 134 high.
    Vec2 Measure() const
    {
        const Vec2 text = Size(UI_CH_DELETE_TEXT, DELETE_TEXT_WIDTH);
        const Vec2 edit = Size(UI_CH_DELETE_EDIT, DELETE_TEXT_WIDTH);
        const Vec2 remove = Size(UI_CH_DELETE_DELETE, DELETE_BUTTON_WIDTH);
        const Vec2 cancel = Size(UI_CH_DELETE_CANCEL, DELETE_BUTTON_WIDTH);
        float width = text.x > edit.x ? text.x : edit.x;
        // The minimum of 240 is exactly two buttons of 120, which Layout sets side by side.
        if (width < DELETE_MIN_WIDTH)
            width = DELETE_MIN_WIDTH;
        const float buttons = remove.y > cancel.y ? remove.y : cancel.y;
        return {width, text.y + Line() + edit.y + Line() + buttons};
    }

    // The question at the top, the field a line below it, the buttons side by side at the bottom.
    void Layout(const FrameMsgLayout& layout)
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        if (w <= 0 || h <= 0)
            return;
        const Vec2 text = Size(UI_CH_DELETE_TEXT, w);
        const Vec2 edit = Size(UI_CH_DELETE_EDIT, w);
        // Positions count up from the bottom edge. With h = 134, a question 40 high starts at 94
        // and a field 24 high at 50, which leaves 20 above buttons 30 high.
        FrameSetRect(Child(UI_CH_DELETE_TEXT), {0, h - text.y}, {w, text.y});
        FrameSetRect(Child(UI_CH_DELETE_EDIT), {0, h - text.y - Line() - edit.y}, {w, edit.y});
        const float buttonHeight = Size(UI_CH_DELETE_DELETE, DELETE_BUTTON_WIDTH).y;
        // The buttons meet at the middle: with w = 300 Cancel covers 30 to 150 and Delete 150 to
        // 270.
        FrameSetRect(Child(UI_CH_DELETE_CANCEL), {w / 2 - DELETE_BUTTON_WIDTH, 0}, {DELETE_BUTTON_WIDTH, buttonHeight});
        FrameSetRect(Child(UI_CH_DELETE_DELETE), {w / 2, 0}, {DELETE_BUTTON_WIDTH, buttonHeight});
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == UI_CH_DELETE_EDIT && n.notifyId == FRAME_NOTIFY_EX)
        {
            char16_t typed[DELETE_TYPED_CHARS];
            CtlEditGetText(Child(UI_CH_DELETE_EDIT), typed, DELETE_TYPED_CHARS);
            // Only the typed side is normalised, so the name given at creation must already be in
            // that form for the two to match. The test runs on each change, so editing a matching
            // name disables Delete again.
            GmNameNormalize(typed);
            FrameEnable(Child(UI_CH_DELETE_DELETE), !StrCmp(typed, m_name.c_str()));
            return;
        }
        if (n.notifyId != CTLBTN_NOTIFY_CLICK)
            return;
        if (n.childCode == UI_CH_DELETE_DELETE)
            Close(UI_CH_DELETE_NOTIFY_CONFIRM);
        else if (n.childCode == UI_CH_DELETE_CANCEL)
            Close(UI_CH_DELETE_NOTIFY_CANCEL);
    }

    // The id and the name are copied to locals because the parent may destroy the dialog while it
    // handles the notification, and the members would go with it. For the same reason the frame is
    // destroyed here only if it still exists and is not already being destroyed. The name pointer
    // sent with a confirmation points into the local copy, so it holds only during the call.
    void Close(uint32_t notify)
    {
        const unsigned id = m_frameId;
        const std::u16string name = m_name;
        FrameNotifyParent(id, notify, notify == UI_CH_DELETE_NOTIFY_CONFIRM ? (uintptr_t)name.c_str() : 0, 0);
        if (FrameIsValid(id) && !FrameIsDestroying(id))
            FrameDestroy(id);
    }

    std::u16string m_name;
};

} // namespace

uintptr_t UiChDeleteProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CUiChDelete::FrameProc(hdr, wparam, lparam);
}
