// The gold amount editor and the gold split dialog.
#include "Vy/Ui/Items/GmGoldEdit.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace IGmGoldEditFile
{

// Lets the player choose an amount of gold by typing or stepping, and wraps that editor in a small
// dialog. CGmGoldEdit keeps the amount and its limits in a GmGoldEditValue and treats the two
// fields as a view of it: input goes through the value's checks, then Write updates the fields and
// the parent is notified. For deposits, withdrawals and carried gold the maximum is recomputed
// when a counter broadcast arrives. CGmGoldSplit reacts to those notifications by enabling OK,
// captioning Max or closing, and gives its parent the amount when OK is clicked.
constexpr uint32_t EDIT_STYLES = 0x800000, EDIT_MSG_MAX_CHARS = 88;
constexpr uint32_t EDIT_NOTIFY_CHANGED = 7, EDIT_NOTIFY_DONE_A = 10, EDIT_NOTIFY_DONE_B = 11;
// Three digits let the gold field reach 999 and four let the platinum field reach 9,999, so typing
// can express at most 9,999,999.
constexpr unsigned GOLD_CHARS = 4, PLATINUM_CHARS = 5; // with the terminator
constexpr uint32_t STEP_GOLD = 1, STEP_PLATINUM = 1000;
constexpr uint32_t BUTTON_NOTIFY_CLICKED = 7;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t PANEL = 0xE0181410, PANEL_EDGE = 0xFF6A5C40;
constexpr float FIELD_W = 56, PLATINUM_W = 64, COIN = 24, SPIN_W = 40, ROW_H = 24, GAP = 4, PAD = 8;
constexpr float BUTTON_W = 90, BUTTON_H = 26, PROMPT_H = 20;

// Reads leading digits and stops at the first other character, so "12a3" gives 12 and an empty
// field gives 0. The limit of ten digits keeps the result at or below 9,999,999,999, far inside 64
// bits.
uint64_t IParseDecimal(const char16_t* text)
{
    uint64_t value = 0;
    for (unsigned i = 0; text[i] >= u'0' && text[i] <= u'9' && i < 10; ++i)
        value = value * 10 + (uint64_t)(text[i] - u'0');
    return value;
}

void ISetNumber(unsigned edit, uint32_t number)
{
    // Twelve characters hold the ten digits of the largest 32-bit number and the terminator. The
    // digits are plain ASCII, so each can be widened by a cast, and the zeroed wide buffer
    // supplies its own terminator.
    char narrow[12];
    snprintf(narrow, sizeof(narrow), "%u", number);
    char16_t wide[12] = {};
    for (unsigned i = 0; narrow[i]; ++i)
        wide[i] = (char16_t)narrow[i];
    CtlEditSetText(edit, wide);
}

// The editor control. m_v is the authority on the amount; the texts are written from it, and typed
// text counts once m_v.Type has accepted it.
class CGmGoldEdit : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_GOLD_EDIT_MSG_FOLLOW: Follow(wparam != 0); return true;
            case GM_GOLD_EDIT_MSG_VALUE: *result = m_v.value; return true;
            case GM_GOLD_EDIT_MSG_MAXIMUM: *result = m_v.maximum; return true;
            // Clamped before SetValue, which stores what it is given without checking.
            case GM_GOLD_EDIT_MSG_SET_VALUE: SetValue(m_v.Clamp((uint32_t)wparam)); return true;
            // Gives the same result as clamping a huge number: the maximum, or the minimum if that
            // is the larger.
            case GM_GOLD_EDIT_MSG_TO_MAXIMUM: SetValue(std::max(m_v.maximum, m_v.minimum)); return true;
            case GM_GOLD_EDIT_MSG_SET_MAXIMUM: ChangeMaximum((uint32_t)wparam); return true;
            case GM_GOLD_EDIT_MSG_SET_MINIMUM:
                m_v.minimum = (uint32_t)wparam;
                SetValue(m_v.Clamp(m_v.value));
                return true;
            case ITEM_MSG_GOLD:
            // Ignores the broadcast's value, because a deposit or withdrawal limit depends on both
            // counters and is worked out anew from them.
            case ITEM_MSG_STORAGE_GOLD: Recompute(); return true;
            default: return false;
        }
    }

    // The fields must exist before Write and Recompute, which set their texts. Recompute comes
    // last since it may notify the parent, which can happen while this frame is still being
    // created.
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned gold = FrameCreate(m_frameId, EDIT_STYLES, GM_GOLD_EDIT_CHILD_GOLD, UiCtlEditFrameProc, 0, u"EditGold");
        const unsigned platinum =
            FrameCreate(m_frameId, EDIT_STYLES, GM_GOLD_EDIT_CHILD_PLATINUM, UiCtlEditFrameProc, 0, u"EditPlat");
        FrameSendMsg(gold, EDIT_MSG_MAX_CHARS, GOLD_CHARS, 0);
        FrameSendMsg(platinum, EDIT_MSG_MAX_CHARS, PLATINUM_CHARS, 0);
        GmGoldCreateCoin(m_frameId, GM_GOLD_EDIT_CHILD_GOLD_COIN, false);
        GmGoldCreateCoin(m_frameId, GM_GOLD_EDIT_CHILD_PLATINUM_COIN, true);
        FrameCreate(m_frameId, 0, GM_GOLD_EDIT_CHILD_GOLD_SPIN, GmSpinProc, 0, u"SpinGold");
        FrameCreate(m_frameId, 0, GM_GOLD_EDIT_CHILD_PLATINUM_SPIN, GmSpinProc, 0, u"SpinPlat");
        FrameApplyForm(m_frameId, u"GmGoldEdit");
        Follow(true);
        // Forced because m_shown starts at zero: for an amount of 0 an unforced Write would see no
        // change and leave the fields blank.
        Write(true);
        Recompute();
    }

    void OnFrameEnable(bool enabled) override
    {
        if (enabled)
            return;
        // A disabled editor gives up the keyboard, but only if one of its own fields holds it, so
        // focus elsewhere is left alone.
        for (uint32_t code : {GM_GOLD_EDIT_CHILD_GOLD, GM_GOLD_EDIT_CHILD_PLATINUM})
            if (FrameHasFocus(Child(code)))
                FrameSetFocus(0);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        switch (n.childCode)
        {
            case GM_GOLD_EDIT_CHILD_GOLD:
            case GM_GOLD_EDIT_CHILD_PLATINUM:
                if (n.notifyId == EDIT_NOTIFY_CHANGED)
                    Typed(n.childCode == GM_GOLD_EDIT_CHILD_PLATINUM);
                else if (n.notifyId == EDIT_NOTIFY_DONE_A || n.notifyId == EDIT_NOTIFY_DONE_B)
                    FrameSetFocus(0);
                return;
            case GM_GOLD_EDIT_CHILD_GOLD_SPIN:
            case GM_GOLD_EDIT_CHILD_PLATINUM_SPIN:
                if (n.notifyId == GM_SPIN_NOTIFY_UP || n.notifyId == GM_SPIN_NOTIFY_DOWN)
                {
                    // Remembered so that a step stopped at a limit tells the parent nothing. The
                    // fields are written before the notification, so they already agree with the
                    // value the parent hears.
                    const uint32_t before = m_v.value;
                    m_v.Step(n.childCode == GM_GOLD_EDIT_CHILD_GOLD_SPIN ? STEP_GOLD : STEP_PLATINUM,
                             n.notifyId == GM_SPIN_NOTIFY_UP);
                    Write(false);
                    if (m_v.value != before)
                        FrameNotifyParent(m_frameId, GM_GOLD_EDIT_NOTIFY_VALUE, m_v.value, 0);
                }
                return;
            default: return;
        }
    }

    // One row: platinum field, coin, spinner, gold field, coin, spinner.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float y = std::max(0.0f, (layout.clientHeight - ROW_H) / 2);
        float x = 0;
        // Places one item and moves x past it and a gap. The six left edges come out at 0, 68, 96,
        // 140, 200 and 228, and the last item ends at 268.
        const auto put = [&](uint32_t code, float w)
        {
            FrameSetRect(Child(code), {x, y}, {w, ROW_H});
            x += w + GAP;
        };
        put(GM_GOLD_EDIT_CHILD_PLATINUM, PLATINUM_W);
        put(GM_GOLD_EDIT_CHILD_PLATINUM_COIN, COIN);
        put(GM_GOLD_EDIT_CHILD_PLATINUM_SPIN, SPIN_W);
        put(GM_GOLD_EDIT_CHILD_GOLD, FIELD_W);
        put(GM_GOLD_EDIT_CHILD_GOLD_COIN, COIN);
        put(GM_GOLD_EDIT_CHILD_GOLD_SPIN, SPIN_W);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // Six items with five gaps between them: 64 + 56 + 2 * (24 + 40) + 5 * 4 = 268, matching
        // the row that OnFrameLayout places.
        msg->result = {PLATINUM_W + FIELD_W + 2 * (COIN + SPIN_W) + 5 * GAP, ROW_H};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Masked to the three styles that name a source for the maximum. Zero means there is none:
    // Follow and Recompute then do nothing, and the maximum is left to the set-maximum message.
    uint32_t Styles() const
    {
        return FrameTestStyles(m_frameId, GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW | GM_GOLD_EDIT_STYLE_CARRIED);
    }

    // Registers or unregisters the same set of messages for a given style, so turning it off
    // undoes exactly what turning it on did. The carried style needs no storage message, as its
    // maximum is the carried gold alone.
    void Follow(bool on)
    {
        const uint32_t styles = Styles();
        if (!styles)
            return;
        const auto set = [&](uint32_t msg)
        {
            if (on)
                FrameRegisterMsg(m_frameId, msg);
            else
                FrameUnregisterMsg(m_frameId, msg);
        };
        set(ITEM_MSG_GOLD);
        if (styles & (GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW))
            set(ITEM_MSG_STORAGE_GOLD);
    }

    // The first matching style decides, in the order deposit, withdraw, carried.
    void Recompute()
    {
        const uint32_t styles = Styles();
        if (styles & GM_GOLD_EDIT_STYLE_DEPOSIT)
            ChangeMaximum(GmGoldMaxDeposit());
        else if (styles & GM_GOLD_EDIT_STYLE_WITHDRAW)
            ChangeMaximum(GmGoldMaxWithdraw());
        else if (styles & GM_GOLD_EDIT_STYLE_CARRIED)
            ChangeMaximum(ItemCliGetGold());
    }

    void ChangeMaximum(uint32_t maximum)
    {
        // An unchanged maximum is not repeated, except the first time: m_told lets that one
        // through even if it equals the initial maximum, so the split dialog gets its Max caption.
        if (maximum == m_v.maximum && m_told)
            return;
        m_told = true;
        // Lowering the maximum can pull the amount down with it: an amount of 800 under a new
        // maximum of 500 becomes 500, and the parent hears of the value before the maximum.
        const bool changed = m_v.SetMaximum(maximum);
        Write(false);
        if (changed)
            FrameNotifyParent(m_frameId, GM_GOLD_EDIT_NOTIFY_VALUE, m_v.value, 0);
        FrameNotifyParent(m_frameId, GM_GOLD_EDIT_NOTIFY_MAXIMUM, m_v.maximum, 0);
        // Told last because the split dialog answers by destroying itself. Nothing in this method
        // runs after it, and it should stay so.
        if (m_v.maximum < m_v.minimum)
            FrameNotifyParent(m_frameId, GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM, 0, 0);
    }

    // Callers pass an amount already brought within the limits. The parent is told about real
    // changes only, after the fields have been written.
    void SetValue(uint32_t value)
    {
        const bool changed = value != m_v.value;
        m_v.value = value;
        Write(false);
        if (changed)
            FrameNotifyParent(m_frameId, GM_GOLD_EDIT_NOTIFY_VALUE, m_v.value, 0);
    }

    void Typed(bool platinum)
    {
        // Zeroed and longer than the platinum field's five characters including the terminator, so
        // IParseDecimal always meets an end.
        char16_t text[8] = {};
        CtlEditGetText(Child(platinum ? GM_GOLD_EDIT_CHILD_PLATINUM : GM_GOLD_EDIT_CHILD_GOLD), text, 8);
        const uint32_t before = m_v.value;
        // A refused entry puts the old numbers back. This needs the forced Write, since m_shown
        // still matches the unchanged amount while the field holds the refused text.
        if (!m_v.Type(platinum, IParseDecimal(text)))
            Write(true);
        if (m_v.value != before)
            FrameNotifyParent(m_frameId, GM_GOLD_EDIT_NOTIFY_VALUE, m_v.value, 0);
    }

    // The fields show value / 1,000 and value mod 1,000; each is rewritten only when its number
    // changed, unless forced.
    void Write(bool force)
    {
        // Index 0 is gold and 1 is platinum, as in m_shown: 12,345 gives 345 and 12.
        const uint32_t numbers[2] = {m_v.value % 1000, m_v.value / 1000};
        for (unsigned f = 0; f < 2; ++f)
            if (force || numbers[f] != m_shown[f])
            {
                m_shown[f] = numbers[f];
                ISetNumber(Child(f == 0 ? GM_GOLD_EDIT_CHILD_GOLD : GM_GOLD_EDIT_CHILD_PLATINUM), numbers[f]);
            }
    }

    GmGoldEditValue m_v;
    // The numbers Write last put into the fields, gold first, kept so that an unchanged field is
    // not rewritten.
    uint32_t m_shown[2] = {};
    // Whether a maximum has been announced yet; ChangeMaximum sets it once and it is never reset.
    bool m_told = false;
};

// The dialog keeps no amount of its own. It asks the editor when OK is clicked, and its buttons
// are driven by the editor's notifications.
class CGmGoldSplit : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GmGoldSplitCreate& create = *(const GmGoldSplitCreate*)createParam;
        FrameCreate(m_frameId, CTLTEXT_STYLE_VCENTER, GM_GOLD_SPLIT_CHILD_PROMPT, UiCtlTextFrameProc,
                    (uintptr_t)create.prompt, u"TxtPrompt");
        // Deposit and withdraw use the same bits in the dialog and the editor, so they are handed
        // straight on. A dialog with neither splits the carried gold.
        uint32_t editStyles = FrameTestStyles(m_frameId, GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW);
        if (!editStyles)
            editStyles = GM_GOLD_EDIT_STYLE_CARRIED;
        // The buttons first: the editor tells its maximum while it is made.
        const CtlBtnCreateParam max = {nullptr}, ok = {create.ok}, cancel = {TextEncodeString(TEXT_CANCEL)};
        FrameCreate(m_frameId, 0x40000, GM_GOLD_SPLIT_CHILD_MAX, UiCtlBtnFrameProc, (uintptr_t)&max, u"BtnMax");
        const unsigned okButton =
            FrameCreate(m_frameId, 0x44000, GM_GOLD_SPLIT_CHILD_OK, UiCtlBtnFrameProc, (uintptr_t)&ok, u"BtnOk");
        // Disabled before the editor is made, so if the editor tells a value during its creation,
        // that decides the button's state.
        FrameEnable(okButton, false);
        FrameCreate(m_frameId, 0x42000, GM_GOLD_SPLIT_CHILD_CANCEL, UiCtlBtnFrameProc, (uintptr_t)&cancel, u"BtnCancel");
        const unsigned edit = FrameCreate(m_frameId, editStyles, GM_GOLD_SPLIT_CHILD_EDIT, GmGoldEditProc, 0, u"GoldEdit");
        FrameApplyForm(m_frameId, u"GmGoldSplit");
        if (edit)
            FrameSetFocus(FrameGetChild(edit, GM_GOLD_EDIT_CHILD_PLATINUM));
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        const unsigned edit = Child(GM_GOLD_SPLIT_CHILD_EDIT);
        switch (n.childCode)
        {
            case GM_GOLD_SPLIT_CHILD_EDIT:
                // An amount of 0 cannot be confirmed with OK.
                if (n.notifyId == GM_GOLD_EDIT_NOTIFY_VALUE)
                    FrameEnable(Child(GM_GOLD_SPLIT_CHILD_OK), n.wparam != 0);
                else if (n.notifyId == GM_GOLD_EDIT_NOTIFY_MAXIMUM)
                {
                    // The formatted amount is itself coded text and is nested into the caption as
                    // a parameter, so the button shows the current maximum.
                    const uint16_t* caption = TextEncodeStringArgs(GM_GOLD_SPLIT_TEXT_MAX, TEXT_PARAM_CODED_FIRST,
                                                                   ItemCliFormatGold((uint32_t)n.wparam, 1), 0);
                    FrameSendMsg(Child(GM_GOLD_SPLIT_CHILD_MAX), CTLBTN_MSG_SET_CODED, (uintptr_t)caption, 0);
                }
                else if (n.notifyId == GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM)
                    FrameDestroy(m_frameId);
                return;
            case GM_GOLD_SPLIT_CHILD_MAX:
                if (n.notifyId == BUTTON_NOTIFY_CLICKED)
                {
                    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_TO_MAXIMUM, 0, 0);
                    FrameEnable(Child(GM_GOLD_SPLIT_CHILD_OK), true);
                }
                return;
            case GM_GOLD_SPLIT_CHILD_OK:
                if (n.notifyId == BUTTON_NOTIFY_CLICKED)
                {
                    // The amount is read while the editor still exists, then told, and the dialog
                    // is destroyed last. It is the editor's accepted value, not the raw text of
                    // the fields.
                    const uint32_t amount = (uint32_t)FrameSendMsg(edit, GM_GOLD_EDIT_MSG_VALUE, 0, 0);
                    FrameNotifyParent(m_frameId, GM_GOLD_SPLIT_NOTIFY_AMOUNT, amount, 0);
                    FrameDestroy(m_frameId);
                }
                return;
            case GM_GOLD_SPLIT_CHILD_CANCEL:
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

    // The prompt over the editor over the buttons (Max on the left, OK and Cancel on the right).
    // Placed from the top down (frame coordinates grow upwards).
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth;
        // Turns a distance from the top into the upward y of an item's lower edge. With a client
        // height of 98 the prompt, 8 down and 20 high, gets y = 98 - 8 - 20 = 70.
        const auto below = [&](float top, float height) { return layout.clientHeight - top - height; };
        FrameSetRect(Child(GM_GOLD_SPLIT_CHILD_PROMPT), {PAD, below(PAD, PROMPT_H)}, {std::max(0.0f, w - 2 * PAD), PROMPT_H});
        const unsigned edit = Child(GM_GOLD_SPLIT_CHILD_EDIT);
        const Vec2 editSize = edit ? FrameMeasureUnbounded(edit) : Vec2{0, 0};
        FrameSetRect(edit, {(w - editSize.x) / 2, below(PAD + PROMPT_H + GAP, editSize.y)}, editSize);
        // For an editor 24 high the buttons start 8 + 20 + 4 + 24 + 8 = 64 from the top, so at the
        // measured height of 98 they sit at y = 8, one PAD above the lower edge.
        const float y = below(PAD + PROMPT_H + GAP + editSize.y + 2 * GAP, BUTTON_H);
        FrameSetRect(Child(GM_GOLD_SPLIT_CHILD_MAX), {PAD, y}, {BUTTON_W, BUTTON_H});
        FrameSetRect(Child(GM_GOLD_SPLIT_CHILD_CANCEL), {w - PAD - BUTTON_W, y}, {BUTTON_W, BUTTON_H});
        FrameSetRect(Child(GM_GOLD_SPLIT_CHILD_OK), {w - PAD - 2 * BUTTON_W - GAP, y}, {BUTTON_W, BUTTON_H});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const unsigned edit = Child(GM_GOLD_SPLIT_CHILD_EDIT);
        const Vec2 editSize = edit ? FrameMeasureUnbounded(edit) : Vec2{0, 0};
        // Wide enough for the editor or for three buttons with two gaps, whichever is larger. An
        // editor 268 wide is less than 3 * 90 + 2 * 4 = 278, so the buttons decide and the width
        // is 278 + 16 = 294. The height sums the same terms as OnFrameLayout; change both
        // together.
        msg->result = {std::max(editSize.x, 3 * BUTTON_W + 2 * GAP) + 2 * PAD,
                       PAD + PROMPT_H + GAP + editSize.y + 2 * GAP + BUTTON_H + PAD};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
};

} // namespace IGmGoldEditFile

// The smaller of what is carried and the room left in storage: 500 carried with room for 300 gives
// 300. The early return also covers storage above its limit, where the unsigned subtraction would
// wrap to a huge room.
uint32_t GmGoldMaxDepositOf(uint32_t carried, uint32_t storage)
{
    if (storage >= GM_GOLD_STORAGE_MAX)
        return 0;
    return std::min(carried, GM_GOLD_STORAGE_MAX - storage);
}

// The mirror of the deposit: the stored gold, limited by what can still be carried, with the same
// guard against an unsigned wrap.
uint32_t GmGoldMaxWithdrawOf(uint32_t carried, uint32_t storage)
{
    if (carried >= GM_ITEM_GOLD_CARRIED_MAX)
        return 0;
    return std::min(storage, GM_ITEM_GOLD_CARRIED_MAX - carried);
}

uint32_t GmGoldMaxDeposit()
{
    return GmGoldMaxDepositOf(ItemCliGetGold(), ItemCliGetStorageGold());
}

uint32_t GmGoldMaxWithdraw()
{
    return GmGoldMaxWithdrawOf(ItemCliGetGold(), ItemCliGetStorageGold());
}

// The minimum is applied last and therefore wins when the limits cross: with a maximum of 50 and a
// minimum of 100 the result is 100 for any input. ChangeMaximum reports that state separately.
uint32_t GmGoldEditValue::Clamp(uint32_t v) const
{
    return std::max(std::min(v, maximum), minimum);
}

// Returns whether the amount moved, not whether the maximum did.
bool GmGoldEditValue::SetMaximum(uint32_t max)
{
    maximum = max;
    const uint32_t before = value;
    value = Clamp(value);
    return value != before;
}

// Replaces one part and keeps the other: with 12,345, typing 7 as gold gives 12,007 and typing 3
// as platinum gives 3,345. A result outside the limits is refused, not clamped, and leaves the
// amount untouched.
bool GmGoldEditValue::Type(bool platinum, uint64_t typed)
{
    const uint64_t candidate = platinum ? typed * 1000 + value % 1000 : typed + (uint64_t)(value / 1000) * 1000;
    if (candidate < minimum || candidate > maximum)
        return false;
    // The cast loses nothing, because the candidate was just found to be no larger than the 32-bit
    // maximum.
    value = (uint32_t)candidate;
    return true;
}

// Works on the whole amount, so gold carries into platinum: 999 up by 1 is 1,000. Upwards it stops
// at the maximum, 1,500 up by 1,000 under a maximum of 2,000 giving 2,000, and a sum that would
// overflow goes there too. Downwards, a step larger than the amount is ignored: 500 down by 1,000
// stays 500.
bool GmGoldEditValue::Step(uint32_t step, bool up)
{
    const uint32_t before = value;
    if (up)
        value = value > UINT32_MAX - step ? maximum : std::min(value + step, maximum);
    else if (step <= value)
        value = Clamp(value - step);
    return value != before;
}

uintptr_t GmGoldEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IGmGoldEditFile::CGmGoldEdit>(hdr, wparam, lparam);
}

uintptr_t GmGoldSplitProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IGmGoldEditFile::CGmGoldSplit>(hdr, wparam, lparam);
}
