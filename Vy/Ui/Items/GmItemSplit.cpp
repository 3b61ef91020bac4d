// The item split dialog and its count rules.
#include "Vy/Ui/Items/GmItemSplit.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Items/GmSpin.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Asks how many items of a stack to take, keeping one count in step with typing, the spinner, the
// Max button and changes to the stack itself. The free functions hold the count rules, and the
// dialog applies their results through Store, which also enables or disables OK, or through
// SetCount, which rewrites the edit as well. Typed text goes through Store alone, so the user's
// text is left as it is. The children must exist before ReadQuantity runs, and ReadQuantity must
// run before the first count is set, because it supplies the maximum.
uint32_t GmItemSplitParse(const char16_t* text, uint32_t current, uint32_t maximum)
{
    // The edit holds at most a few characters; anything past the ASCII range ends the number.
    char narrow[32] = {};
    unsigned n = 0;
    // Stops one short of the buffer's size, which keeps room for the terminator.
    for (; text && text[n] && n + 1 < sizeof(narrow); ++n)
    {
        if (text[n] > 0x7F)
            break;
        narrow[n] = (char)text[n];
    }
    narrow[n] = 0;
    const unsigned long long value = std::strtoull(narrow, nullptr, 0);
    // The comparison is made in 64 bits, before narrowing. With a maximum of 250, "12ab" gives 12
    // and "300" keeps the current count; so does a number too long for 64 bits, because strtoull
    // then answers its largest value.
    return value > maximum ? current : (uint32_t)value;
}

uint32_t GmItemSplitStep(uint32_t count, int delta, uint32_t maximum)
{
    if (delta != 1 && delta != -1)
        return count;
    const int64_t next = (int64_t)count + delta;
    return next == 0 || next > (int64_t)maximum ? count : (uint32_t)next;
}

uint32_t GmItemSplitClamp(uint32_t count, uint32_t maximum)
{
    return count > maximum ? maximum : count;
}

namespace IGmItemSplitFile
{

constexpr uint32_t EDIT_STYLES = 0x800000, EDIT_MSG_MAX_CHARS = 88, EDIT_NOTIFY_CHANGED = 7;
constexpr uint32_t BUTTON_NOTIFY_CLICKED = 7, TEXT_CANCEL = 24;
constexpr uint32_t PANEL = 0xE0181410, PANEL_EDGE = 0xFF6A5C40;
constexpr float PAD = 8, GAP = 4, ROW_H = 24, PROMPT_H = 20, EDIT_W = 80, SPIN_W = 40, BUTTON_W = 90, BUTTON_H = 26;

class CGmItemSplit : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_ITEM_SPLIT_MSG_GET_TARGET:
                ASSERT_TEXT(lparam, "inventorySlot");
                ((uint32_t*)lparam)[0] = m_target[0];
                ((uint32_t*)lparam)[1] = m_target[1];
                return true;
            case GM_ITEM_SPLIT_MSG_SET_TARGET:
                // A null pointer leaves the stored pair unchanged, but the message still counts as
                // handled.
                if (const uint32_t* pair = (const uint32_t*)wparam)
                {
                    m_target[0] = pair[0];
                    m_target[1] = pair[1];
                }
                return true;
            case GM_ITEM_SPLIT_MSG_COUNT: *result = m_count; return true;
            case ITEM_MSG_CHANGED:
                // The message tells of changes to other items too, so the id in its first word is
                // compared with this dialog's item.
                if (wparam && *(const uint32_t*)wparam == m_item)
                    ReadQuantity();
                return true;
            case ITEM_MSG_REMOVE:
                // Here the item id is the second word, unlike in the change message above.
                if (wparam && ((const uint32_t*)wparam)[1] == m_item)
                    FrameDestroy(m_frameId);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GmItemSplitCreate& create = *(const GmItemSplitCreate*)createParam;
        ASSERT_TEXT(create.item, "param->itemId");
        m_item = create.item;
        FrameCreate(m_frameId, CTLTEXT_STYLE_VCENTER, GM_ITEM_SPLIT_CHILD_PROMPT, UiCtlTextFrameProc,
                    (uintptr_t)create.prompt, u"TxtPrompt");
        const unsigned edit = FrameCreate(m_frameId, EDIT_STYLES, GM_ITEM_SPLIT_CHILD_EDIT, UiCtlEditFrameProc, 0, u"EditValue");
        FrameSendMsg(edit, EDIT_MSG_MAX_CHARS, GM_ITEM_SPLIT_EDIT_CHARS, 0);
        FrameCreate(m_frameId, 0x8000, GM_ITEM_SPLIT_CHILD_SPIN, GmSpinProc, 0, u"Spinner");
        // Max gets no caption here; ReadQuantity sets it once the size of the stack is known.
        const CtlBtnCreateParam ok = {create.ok}, max = {nullptr}, cancel = {TextEncodeString(TEXT_CANCEL)};
        FrameCreate(m_frameId, 0x444000, GM_ITEM_SPLIT_CHILD_OK, UiCtlBtnFrameProc, (uintptr_t)&ok, u"BtnOk");
        FrameCreate(m_frameId, 0x440000, GM_ITEM_SPLIT_CHILD_MAX, UiCtlBtnFrameProc, (uintptr_t)&max, u"BtnMax");
        FrameCreate(m_frameId, 0x442000, GM_ITEM_SPLIT_CHILD_CANCEL, UiCtlBtnFrameProc, (uintptr_t)&cancel, u"BtnCancel");
        FrameApplyForm(m_frameId, u"GmItemSplit");
        FrameRegisterMsg(m_frameId, ITEM_MSG_CHANGED);
        FrameRegisterMsg(m_frameId, ITEM_MSG_REMOVE);
        // Replaces the placeholder maximum with the real stack size, which the assertion below and
        // the count rules depend on.
        ReadQuantity();
        ASSERT_TEXT(m_maximum > 1, "(*data)->maxCount > 1");
        // The count is already 1, but this call also writes "1" into the edit and sets the state
        // of OK.
        SetCount(1);
        FrameSetFocus(edit);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        switch (n.childCode)
        {
            case GM_ITEM_SPLIT_CHILD_EDIT:
                if (n.notifyId == EDIT_NOTIFY_CHANGED)
                {
                    // Room for the 7 characters the edit accepts, the terminator and one spare,
                    // all zeroed beforehand.
                    char16_t text[GM_ITEM_SPLIT_EDIT_CHARS + 2] = {};
                    CtlEditGetText(Child(GM_ITEM_SPLIT_CHILD_EDIT), text, GM_ITEM_SPLIT_EDIT_CHARS + 2);
                    // The edit shows what was typed; it is rewritten only for the buttons.
                    Store(GmItemSplitParse(text, m_count, m_maximum));
                }
                return;
            case GM_ITEM_SPLIT_CHILD_SPIN:
                if (n.notifyId == GM_SPIN_NOTIFY_UP || n.notifyId == GM_SPIN_NOTIFY_DOWN)
                    if (const uint32_t next = GmItemSplitStep(m_count, n.notifyId == GM_SPIN_NOTIFY_UP ? 1 : -1, m_maximum);
                        next != m_count)
                        SetCount(next);
                return;
            case GM_ITEM_SPLIT_CHILD_OK:
                if (n.notifyId == BUTTON_NOTIFY_CLICKED)
                {
                    // The pair lives on the stack, so the parent must read it while handling the
                    // notification and not keep the pointer. The dialog is destroyed only after
                    // the parent has been told.
                    const uint32_t words[2] = {m_item, m_count};
                    FrameNotifyParent(m_frameId, GM_ITEM_SPLIT_NOTIFY_OK, (uintptr_t)words, 0);
                    FrameDestroy(m_frameId);
                }
                return;
            case GM_ITEM_SPLIT_CHILD_MAX:
                if (n.notifyId == BUTTON_NOTIFY_CLICKED)
                {
                    SetCount(m_maximum);
                    // The click moved the user away from the edit; giving the focus back lets them
                    // type over the maximum at once.
                    FrameSetFocus(Child(GM_ITEM_SPLIT_CHILD_EDIT));
                }
                return;
            case GM_ITEM_SPLIT_CHILD_CANCEL:
                if (n.notifyId == BUTTON_NOTIFY_CLICKED)
                    FrameDestroy(m_frameId);
                return;
            default: return;
        }
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x10))
            return;
        UiAddSolidQuad(m_frameId, paint.client, PANEL, 4);
        UiAddPixelRect(m_frameId, paint.client, PANEL_EDGE, 0xFFFFFFFF, 4);
    }

    // The prompt, then the edit with its spinner and Max, then OK and Cancel at the right.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Placed from the top down (frame coordinates grow upwards).
        const float w = layout.clientWidth;
        // Turns a distance from the top edge into the bottom coordinate FrameSetRect takes. In a
        // client area 98 high, the prompt (top 8, height 20) lands at 70, the edit row (top 32,
        // height 24) at 42 and the buttons (top 64, height 26) at 8.
        const auto below = [&](float top, float height) { return layout.clientHeight - top - height; };
        // The width stops at 0 when the client area is narrower than the two margins.
        FrameSetRect(Child(GM_ITEM_SPLIT_CHILD_PROMPT), {PAD, below(PAD, PROMPT_H)}, {std::max(0.0f, w - 2 * PAD), PROMPT_H});
        const float row = below(PAD + PROMPT_H + GAP, ROW_H);
        FrameSetRect(Child(GM_ITEM_SPLIT_CHILD_EDIT), {PAD, row}, {EDIT_W, ROW_H});
        FrameSetRect(Child(GM_ITEM_SPLIT_CHILD_SPIN), {PAD + EDIT_W + GAP, row}, {SPIN_W, ROW_H});
        FrameSetRect(Child(GM_ITEM_SPLIT_CHILD_MAX), {PAD + EDIT_W + SPIN_W + 2 * GAP, row}, {BUTTON_W, ROW_H});
        const float buttons = below(PAD + PROMPT_H + GAP + ROW_H + 2 * GAP, BUTTON_H);
        FrameSetRect(Child(GM_ITEM_SPLIT_CHILD_CANCEL), {w - PAD - BUTTON_W, buttons}, {BUTTON_W, BUTTON_H});
        FrameSetRect(Child(GM_ITEM_SPLIT_CHILD_OK), {w - PAD - 2 * BUTTON_W - GAP, buttons}, {BUTTON_W, BUTTON_H});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // Comes to 234 by 98. The edit row is the wider one (80 + 40 + 90 = 210 against 180 for
        // two buttons), plus 8 for gaps and 16 for margins. A change to the layout's rows must be
        // made here too.
        msg->result = {std::max(EDIT_W + SPIN_W + BUTTON_W, 2 * BUTTON_W) + 2 * GAP + 2 * PAD,
                       PAD + PROMPT_H + GAP + ROW_H + 2 * GAP + BUTTON_H + PAD};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void ReadQuantity()
    {
        const uint32_t quantity = ItemCliGetQuantity(m_item);
        // The maximum starts as the largest 32-bit value, so the first call for a real stack gets
        // past this test and captions Max.
        if (quantity == m_maximum)
            return;
        m_maximum = quantity;
        const uint16_t* caption = TextEncodeStringArgs(GM_ITEM_SPLIT_MAX, TEXT_PARAM_NUMBER_FIRST, quantity, 0);
        FrameSendMsg(Child(GM_ITEM_SPLIT_CHILD_MAX), CTLBTN_MSG_SET_CODED, (uintptr_t)caption, 0);
        // Only a shrinking stack touches the count: with 15 chosen, a drop from 20 to 12 lowers it
        // to 12, while growth to 30 leaves 15. At quantity 0 the count becomes 0, which empties
        // the edit and disables OK.
        if (m_count > m_maximum)
            SetCount(GmItemSplitClamp(m_count, m_maximum));
    }

    // Every later change of m_count passes through here, so OK cannot get out of step with the
    // count.
    void Store(uint32_t count)
    {
        m_count = count;
        FrameEnable(Child(GM_ITEM_SPLIT_CHILD_OK), count != 0);
    }

    void SetCount(uint32_t count)
    {
        Store(count);
        char narrow[16] = {};
        // A count of 0 is shown as an empty edit, not as "0".
        if (count)
            snprintf(narrow, sizeof(narrow), "%u", count);
        char16_t wide[16] = {};
        // Digits are plain ASCII, so widening each one is enough; the zeroed array supplies the
        // terminator.
        for (unsigned i = 0; narrow[i]; ++i)
            wide[i] = (char16_t)narrow[i];
        CtlEditSetText(Child(GM_ITEM_SPLIT_CHILD_EDIT), wide);
    }

    uint32_t m_item = 0, m_count = 1, m_maximum = (uint32_t)-1;
    uint32_t m_target[2] = {};
};

} // namespace IGmItemSplitFile

uintptr_t GmItemSplitProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IGmItemSplitFile::CGmItemSplit>(hdr, wparam, lparam);
}
