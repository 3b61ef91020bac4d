// The equipment set options: four check boxes that switch the weapon bar's equipment sets 1 to 4
// on and off (preference flags 13 to 16), under a line that explains them.
#include "Vy/Ui/Inventory/Inventory.h"

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace
{

// Builds a small dialog of one text line and a check box per equipment set, and stores each tick
// as a preference flag. A box's child code is its set number, counted from 1, which links
// creation, notifications and layout. Boxes start from the stored preferences, and later changes
// go out through s_flagStore.
constexpr uint32_t TEXT_TITLE = 1161, TEXT_EXPLAIN = 1162, TEXT_SET = 1163;
constexpr uint32_t BOX_STYLES = CTLBTN_STYLE_CHECKBOX | 0x300;
constexpr float GAP = 4;

// Only writing goes through this pointer; the starting state of the boxes is read with
// PrefGetFlag.
void (*s_flagStore)(unsigned, uint32_t) = PrefSetFlag;

class CInvEquipSet : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameAddClass(m_frameId, CtlDefDlgProc, 0);
        FrameSetTitle(m_frameId, TextEncodeString(TEXT_TITLE));
        FrameCreate(m_frameId, 0x300, INV_EQUIP_SET_CHILD_TEXT, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_EXPLAIN),
                    u"Text");
        static const char16_t* const NAMES[INV_EQUIP_SETS] = {u"CheckF1", u"CheckF2", u"CheckF3", u"CheckF4"};
        for (uint32_t set = 1; set <= INV_EQUIP_SETS; ++set)
        {
            const CtlBtnCreateParam caption = {TextEncodeStringArgs(TEXT_SET, TEXT_PARAM_NUMBER_FIRST, set, 0)};
            const unsigned box = FrameCreate(m_frameId, BOX_STYLES, set, UiCtlBtnFrameProc, (uintptr_t)&caption, NAMES[set - 1]);
            // Sets count from 1 but the flags from the first one, hence the -1: set 3 reads the
            // first flag plus 2.
            FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, PrefGetFlag(INV_PREF_FLAG_EQUIP_SET_FIRST + set - 1) ? 1 : 0, 0);
        }
        FrameApplyForm(m_frameId, u"Inventory-EquipSet");
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Skips the text line and anything else that is not a box, so the flag number below stays
        // within the sets.
        if (n.childCode < 1 || n.childCode > INV_EQUIP_SETS)
            return;
        if (n.notifyId == CTLBTN_NOTIFY_CHECKED || n.notifyId == CTLBTN_NOTIFY_UNCHECKED)
            s_flagStore(INV_PREF_FLAG_EQUIP_SET_FIRST + n.childCode - 1, n.notifyId == CTLBTN_NOTIFY_CHECKED ? 1 : 0);
    }

    // The line at the top, the boxes one below the other under it.
    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = Arrange(msg->availableWidth, 0, false); }
    void OnFrameLayout(const FrameMsgLayout& l) override { Arrange(l.clientWidth, l.clientHeight, true); }

private:
    // Measure and layout share this walk so that they agree; only layout places the children. It
    // runs down from the top edge: a text 30 high and four boxes of 20 give 30 + 4 * 24 = 126.
    Vec2 Arrange(float width, float height, bool place)
    {
        float y = height, w = 0, h = 0;
        for (uint32_t code = INV_EQUIP_SET_CHILD_TEXT; code <= INV_EQUIP_SETS; ++code)
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            // The text is measured against the given width so that it can wrap; without a width it
            // is measured unbounded like the boxes.
            const Vec2 s = code == INV_EQUIP_SET_CHILD_TEXT && width > 0 ? FrameMeasure(child, {width, 0})
                                                                          : FrameMeasureUnbounded(child);
            y -= s.y;
            if (place)
                FrameSetRect(child, {0, y}, {code == INV_EQUIP_SET_CHILD_TEXT ? width : s.x, s.y});
            y -= GAP;
            w = std::max(w, s.x);
            h += s.y + (code ? GAP : 0);
        }
        return {w, h};
    }
};

} // namespace

// Passing null brings back PrefSetFlag, so the pointer can be called without a check.
void InvSetEquipSetFlagStore(void (*store)(unsigned pref, uint32_t value))
{
    s_flagStore = store ? store : PrefSetFlag;
}

uintptr_t InvEquipSetProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CInvEquipSet>(hdr, wparam, lparam);
}
