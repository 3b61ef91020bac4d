// The player-inventory pane of the sell, trader-sell and customise pages: the player's equipped
// items and each carried bag as a section under a header, a row of bag buttons that shows or
// hides sections, the carried gold, and the selection kept across sections.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Gr/Img/ImgFmt.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <iterator>

namespace IVnPlayerInvFile
{

// Keeps the player's items in two levels of frame lists: the outer list holds a header and an
// inner list for each section, and the inner lists hold rows keyed by item id. Inventory messages
// add, replace, filter or remove rows, and the bag buttons report toggles that show or hide a
// section's pair. The pane owns one selection, a section together with an item, and reports its
// changes to the parent. Whether a section is on is asked of the button each time, so the selector
// has to be created before the sections. The order of this array is both the display order and the
// search order for the next selection.
constexpr uint32_t SECTIONS[] = {VN_SECTION_EQUIPPED, 0, 1, 2, 3, 4};
// Six: the equipped items and bag slots 0 to 4. It doubles as the "not found" answer of
// ISectionIndex.
constexpr unsigned SECTION_COUNT = std::size(SECTIONS);
constexpr unsigned EQUIP_SLOTS = 9, BAG_ITEMS_MAX = 256;
// AddRow gives items of this type no row.
constexpr uint32_t ITEM_TYPE_UNLISTED = 6;
constexpr uint32_t TEXT_EQUIPPED = 1042, TEXT_EMPTY_SECTION = 1041, TEXT_GOLD = 1043, TEXT_INVENTORY = 849;
constexpr uint32_t GOLD_LABEL_COLOUR = 0xFFFFEAB8;
constexpr uint32_t NAME_FLAGS_BAG = 2;
constexpr uint32_t LIST_NOTIFY_ITEM = 7, HEADER_MSG_SET_NAME = 87;
constexpr uint32_t BAG_BUTTON_STYLES = CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_NO_INDICATOR;
constexpr uint32_t VIEW_STYLES = 0x20000, HEADER_STYLES = UI_GROUP_HEADER_STYLE_STATIC | UI_GROUP_HEADER_STYLE_NO_MOUSE;
constexpr float BUTTON_SIDE = 32, GOLD_HEIGHT = 24, GAP = 4;

const VnBagFlagStore PREF_STORE = {[](uint32_t flag) { return PrefGetFlag(flag); },
                                   [](uint32_t flag, uint32_t value) { PrefSetFlag(flag, value); }};
// Points at the store in use, which VnSetBagFlagStore can swap.
const VnBagFlagStore* s_flags = &PREF_STORE;

// The position in display order: bag slot 0 gives 1 and slot 4 gives 5. An unknown section gives
// SECTION_COUNT, which callers must test before indexing.
unsigned ISectionIndex(uint32_t section)
{
    return (unsigned)(std::find(std::begin(SECTIONS), std::end(SECTIONS), section) - std::begin(SECTIONS));
}

// Headers take the codes 0 to 5 in the outer list: equipped 0, bag slot 0 gives 1, slot 4 gives 5.
uint32_t IHeaderCode(uint32_t section)
{
    return section == VN_SECTION_EQUIPPED ? 0 : section + 1;
}

// Inner lists take 7 to 12 in the same outer list, clear of the headers' 0 to 5: equipped 7, bag
// slot 0 gives 8, slot 4 gives 12. SectionOfList undoes this mapping.
uint32_t IListCode(uint32_t section)
{
    return section == VN_SECTION_EQUIPPED ? 7 : section + 8;
}

// A slot holds a bag when the inventory has one there: the backpack the player starts with is a
// bag without a bag item of its own.
bool IHoldsBag(uint32_t slot)
{
    return ItemCliGetBagId((int)slot) != 0;
}

// The section name: the equipped items' text, the bag item's name, or the inventory's name for a
// bag without an item.
const uint16_t* ISectionName(uint32_t section)
{
    if (section == VN_SECTION_EQUIPPED)
        return TextEncodeString(TEXT_EQUIPPED);
    const uint32_t bag = ItemCliGetBagItemId(section);
    const uint16_t* name = bag ? ItemCliGetName(bag, NAME_FLAGS_BAG, 0) : nullptr;
    // The fallback also covers a bag item for which no name comes back.
    return name ? name : TextEncodeString(TEXT_INVENTORY);
}

// The bag selector: a toggle button per section, in display order from the left.
class CVnBagSelect : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case VN_BAG_SELECT_MSG_IS_ON:
                ASSERT_TEXT(lparam, "isSelected");
                *(uint32_t*)lparam = IsOn((uint32_t)wparam);
                *result = 0;
                return true;
            case ITEM_MSG_BAG_ADD:
            case ITEM_MSG_BAG_REMOVE:
            {
                *result = 0;
                const uint32_t* words = (const uint32_t*)wparam;
                // The first word is the inventory and the second the slot. Bags of other
                // inventories, and slots that aren't carried, have no button here.
                if (!words || words[0] != ItemCliGetPlayerInventoryId() || !ItemCliIsCarriedBagSlot(words[1]))
                    return true;
                const uint32_t slot = words[1];
                const unsigned button = Child(slot);
                // Read before the button is changed below, since the check state is the sole
                // record of it.
                const bool wasOn = IsOn(slot);
                const bool added = hdr.msgId == ITEM_MSG_BAG_ADD;
                FrameEnable(button, added);
                SetTip(slot);
                // A new bag turns its section on whatever the stored flag says. A removed bag is
                // switched off if it was on; if it was already off, there is nothing to report.
                if (added || wasOn)
                {
                    FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, added, 0);
                    Toggled(slot, added);
                }
                return true;
            }
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        for (uint32_t section : SECTIONS)
        {
            // The section serves as the button's child code, so notifications, layout and drawing
            // can read the section straight from it.
            const unsigned button = FrameCreate(m_frameId, BAG_BUTTON_STYLES, section, VnBagButtonProc, 0, nullptr);
            bool on;
            // The equipped section has no stored flag; the selector's creation style decides how
            // it starts.
            if (section == VN_SECTION_EQUIPPED)
                on = FrameTestStyles(m_frameId, VN_BAG_SELECT_STYLE_EQUIPPED) != 0;
            else
            {
                const bool bag = IHoldsBag(section);
                FrameEnable(button, bag);
                // A stored "on" doesn't count while the slot is empty, so a disabled button starts
                // unchecked.
                on = bag && s_flags->get(VnBagSlotPrefFlag(section)) != 0;
            }
            FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, on, 0);
            SetTip(section);
        }
        FrameRegisterMsg(m_frameId, ITEM_MSG_BAG_ADD);
        FrameRegisterMsg(m_frameId, ITEM_MSG_BAG_REMOVE);
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.notifyId == CTLBTN_NOTIFY_CHECKED || msg.notifyId == CTLBTN_NOTIFY_UNCHECKED)
            Toggled(msg.childCode, msg.notifyId == CTLBTN_NOTIFY_CHECKED);
    }

    void OnFrameLayout(const FrameMsgLayout&) override
    {
        // Six buttons of 32 stand at 0, 32 and so on up to 160, matching the 192 by 32 that
        // OnFrameMeasure asks for.
        float x = 0;
        for (uint32_t section : SECTIONS)
        {
            FrameSetRect(Child(section), {x, 0}, {BUTTON_SIDE, BUTTON_SIDE});
            x += BUTTON_SIDE;
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {BUTTON_SIDE * SECTION_COUNT, BUTTON_SIDE}; }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    bool IsOn(uint32_t section) const
    {
        const unsigned button = Child(section);
        // Asking about a section that has no button is a caller's error, not "off".
        ASSERT_TEXT(button, "buttonFrame");
        uint32_t checked = 0;
        FrameSendMsg(button, CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked != 0;
    }

    void SetTip(uint32_t section)
    {
        // An empty slot has no name to show, so a tip left from an earlier bag is removed.
        if (section != VN_SECTION_EQUIPPED && !IHoldsBag(section))
            FrameClearTip(Child(section));
        else
            UiTipSetText(Child(section), 0, ISectionName(section));
    }

    // The section's flag keeps the choice; the pane shows or hides the section.
    void Toggled(uint32_t section, bool on)
    {
        // The equipped section's choice lasts just as long as its button, as it has no flag to
        // store.
        if (section != VN_SECTION_EQUIPPED)
            s_flags->set(VnBagSlotPrefFlag(section), on);
        FrameNotifyParent(m_frameId, on ? VN_BAG_SELECT_NOTIFY_ON : VN_BAG_SELECT_NOTIFY_OFF, section, 0);
    }
};

// The selection is the pair of m_selectedSection and m_selectedItemId: -1 with 0 when nothing is
// selected, both set otherwise. Select is the one place that changes them after construction.
class CVnPlayerInventory : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            // Writes 0 when the item has no row, so the caller must test the answer.
            case VN_INV_MSG_ROW:
            {
                ASSERT_TEXT(wparam, "itemId");
                ASSERT_TEXT(lparam, "itemFrame");
                *(unsigned*)lparam = Row((uint32_t)wparam);
                return true;
            }
            case VN_INV_MSG_ROW_SHOWN:
            {
                ASSERT_TEXT(wparam, "itemId");
                ASSERT_TEXT(lparam, "itemIsShown");
                // An item without a row counts as not shown.
                const unsigned row = Row((uint32_t)wparam);
                *(uint32_t*)lparam = row && FrameIsShown(row);
                return true;
            }
            case ITEM_MSG_ADD:
            case ITEM_MSG_EQUIP:
            case ITEM_MSG_REMOVE:
            case ITEM_MSG_UNEQUIP:
            {
                const uint32_t* words = (const uint32_t*)wparam;
                // The words are the inventory, the item and, for add and remove, the bag slot. A
                // zero item or another inventory is ignored.
                if (!words || !words[1] || words[0] != ItemCliGetPlayerInventoryId())
                    return true;
                const bool equip = hdr.msgId == ITEM_MSG_EQUIP || hdr.msgId == ITEM_MSG_UNEQUIP;
                // The third word is read for add and remove alone; the equip messages are sorted
                // without it.
                if (!equip && !ItemCliIsCarriedBagSlot(words[2]))
                    return true;
                const uint32_t section = equip ? VN_SECTION_EQUIPPED : words[2];
                if (hdr.msgId == ITEM_MSG_ADD || hdr.msgId == ITEM_MSG_EQUIP)
                    AddRow(words[1], section);
                else
                    RemoveRow(words[1], section);
                return true;
            }
            case ITEM_MSG_CHANGED:
            {
                const uint32_t* words = (const uint32_t*)wparam;
                if (!words || !words[0])
                    return true;
                const uint32_t item = words[0], section = ItemCliGetBagSlot(item);
                // This refresh covers items in carried bags; one that lies elsewhere leaves the
                // rows as they are.
                if (!ItemCliIsCarriedBagSlot(section))
                    return true;
                if (const unsigned row = CtlFrameListGetItemFrameId(List(section), item))
                {
                    (void)row;
                    // The filter is asked again because the change may have altered its answer in
                    // either direction. The row stays in the list while hidden.
                    CtlFrameListShowItem(List(section), item, !Hidden(item));
                    // Follows the change of visibility, because the header counts shown rows.
                    WriteHeader(section);
                    // Reselect can still use the hidden row as its starting point, since it
                    // remains in the list.
                    if (m_selectedItemId == item && Hidden(item))
                        Reselect();
                }
                return true;
            }
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        // Copied because the filter and the entry procedure are used long after creation. What
        // hideParam points at isn't copied and must stay valid as long as the pane calls the
        // filter.
        m_create = *(const VnPlayerInvCreate*)createParam;
        // Comes first: the section loop below asks this selector which sections are on.
        FrameCreate(m_frameId, m_create.selectorStyles, VN_INV_CHILD_BAGS, VnBagSelectProc, 0, u"BagSelect");
        FrameCreate(m_frameId, GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_NO_DRAG, VN_INV_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        const unsigned view = FrameCreate(m_frameId, VIEW_STYLES, VN_INV_CHILD_LIST, UiCtlViewFrameProc, (uintptr_t)&page, u"ListItems");
        FrameAddClass(view, UiCtlPanelFrameProc, 0);
        const unsigned label = FrameCreate(m_frameId, 0x10000, VN_INV_CHILD_GOLD_LABEL, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_GOLD), u"TxtGold");
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, GOLD_LABEL_COLOUR, 0);
        // The outer list exists once the view has been created, so it is fetched here and not
        // earlier.
        const unsigned list = Page();
        for (uint32_t section : SECTIONS)
        {
            const unsigned header = CtlFrameListCreateItem(list, HEADER_STYLES, IHeaderCode(section), UiCtlGroupHeaderFrameProc,
                                                           (uintptr_t)ISectionName(section));
            (void)header;
            // Created right after its header, so header and rows stand together in the outer list.
            CtlFrameListCreateItem(list, 0, IListCode(section), CtlFrameListProc, 0);
            ShowSection(section, SectionOn(section));
            // No rows exist yet, so each header starts with the empty wording; AddRow rewrites it
            // as items arrive.
            WriteHeader(section);
        }
        for (uint32_t msg : {ITEM_MSG_ADD, ITEM_MSG_EQUIP, ITEM_MSG_REMOVE, ITEM_MSG_UNEQUIP, ITEM_MSG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
        // The first fill goes through AddRow like later additions, so the first shown item of a
        // section that is on becomes the selection, equipped items before bags.
        if (const uint32_t inventory = ItemCliGetPlayerInventoryId())
            for (unsigned slot = 0; slot < EQUIP_SLOTS; ++slot)
                if (const uint32_t item = ItemCliGetEquippedItem(inventory, slot, nullptr))
                    AddRow(item, VN_SECTION_EQUIPPED);
        for (uint32_t bag = 0; bag < SECTION_COUNT - 1; ++bag)
        {
            uint32_t ids[BAG_ITEMS_MAX];
            unsigned count = 0;
            // The count is capped at the array's size before it bounds the reading, and zero ids
            // are passed over.
            if (ItemCliGetBagItems(bag, ids, BAG_ITEMS_MAX, &count))
                for (unsigned i = 0; i < std::min(count, BAG_ITEMS_MAX); ++i)
                    if (ids[i])
                        AddRow(ids[i], bag);
        }
        // Applied after the children have been created.
        FrameApplyForm(m_frameId, u"VnPlayerInventory");
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode == VN_INV_CHILD_BAGS)
        {
            const uint32_t section = (uint32_t)msg.wparam;
            // Guards the calls below, which take section codes from the known set.
            if (ISectionIndex(section) >= SECTION_COUNT)
                return;
            if (msg.notifyId == VN_BAG_SELECT_NOTIFY_ON)
            {
                // Shown first, then a selection is looked for if there is none; an existing
                // selection isn't disturbed by another section opening.
                ShowSection(section, true);
                if (!m_selectedItemId)
                    Reselect();
            }
            else if (msg.notifyId == VN_BAG_SELECT_NOTIFY_OFF)
            {
                // The selection moves out before the section is hidden, so the parent hears of its
                // replacement while the old rows are still in place.
                if (m_selectedSection == (int32_t)section)
                    Reselect(section);
                ShowSection(section, false);
            }
            return;
        }
        // A row's notification reaches the pane through its section's list and the page's list.
        if (msg.childCode != VN_INV_CHILD_LIST || msg.notifyId != LIST_NOTIFY_ITEM || !msg.wparam)
            return;
        // Two layers are unwrapped: the outer item code names the section's list, the inner one is
        // the item id.
        const CtlFrameListNotify& outer = *(const CtlFrameListNotify*)msg.wparam;
        if (outer.notifyId != LIST_NOTIFY_ITEM || !outer.wparam)
            return;
        const CtlFrameListNotify& row = *(const CtlFrameListNotify*)outer.wparam;
        const uint32_t section = SectionOfList(outer.itemCode);
        // Also drops notifications from headers, whose codes belong to no list.
        if (section == SECTION_NONE)
            return;
        // Code 8 is a single click and 8 | 1 = 9 a double one. A double click selects first, so
        // the parent hears of a changed selection before the double click itself.
        if (row.notifyId == VN_NOTIFY_ENTRY_CLICK)
            Select((int32_t)section, row.itemCode);
        else if (row.notifyId == (VN_NOTIFY_ENTRY_CLICK | 1))
        {
            Select((int32_t)section, row.itemCode);
            FrameNotifyParent(m_frameId, VN_INV_NOTIFY_DOUBLE_CLICK, row.itemCode, 0);
        }
    }

    // The gold line is at the top, the bag buttons at the bottom and the list between them. The
    // max and min calls keep sizes from going negative in a very small pane.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(Child(VN_INV_CHILD_BAGS), {0, std::max(0.0f, h - BUTTON_SIDE)}, {BUTTON_SIDE * SECTION_COUNT, BUTTON_SIDE});
        FrameSetRect(Child(VN_INV_CHILD_GOLD_LABEL), {0, 0}, {std::min(w, 90.0f), GOLD_HEIGHT});
        FrameSetRect(Child(VN_INV_CHILD_GOLD), {std::min(w, 94.0f), 0}, {std::max(0.0f, w - 94), GOLD_HEIGHT});
        const float listY = GOLD_HEIGHT + GAP;
        // With a height of 300 the list starts at 28 and is 300 - 32 - 4 - 28 = 236 high. It ends
        // at 264, one gap above the buttons at 268.
        FrameSetRect(Child(VN_INV_CHILD_LIST), {0, listY}, {w, std::max(0.0f, h - BUTTON_SIDE - GAP - listY)});
    }

private:
    static constexpr uint32_t SECTION_NONE = 0xFFFFFFFF;

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    unsigned Page() const { return CtlViewGetPageFrame(Child(VN_INV_CHILD_LIST)); }
    unsigned List(uint32_t section) const { return CtlFrameListGetItemFrameId(Page(), IListCode(section)); }

    // Code 7 is the equipped list and 8 to 12 are bag slots 0 to 4, so 9 gives slot 1. Header
    // codes and anything above 12 give SECTION_NONE.
    static uint32_t SectionOfList(uint32_t code)
    {
        if (code == 7)
            return VN_SECTION_EQUIPPED;
        return code >= 8 && code < 8 + SECTION_COUNT - 1 ? code - 8 : SECTION_NONE;
    }

    // The selector's button holds the state, and no copy is kept here that could fall out of step.
    bool SectionOn(uint32_t section) const
    {
        uint32_t on = 0;
        FrameSendMsg(Child(VN_INV_CHILD_BAGS), VN_BAG_SELECT_MSG_IS_ON, section, (uintptr_t)&on);
        return on != 0;
    }

    // Without a filter in the create record nothing is hidden.
    bool Hidden(uint32_t item) const { return m_create.hide && m_create.hide(item, m_create.hideParam); }

    unsigned Row(uint32_t item) const
    {
        const uint32_t bag = ItemCliGetBagSlot(item);
        // An item outside the carried bags is looked for among the equipped ones first.
        const uint32_t section = ItemCliIsCarriedBagSlot(bag) ? bag : VN_SECTION_EQUIPPED;
        if (const unsigned row = CtlFrameListGetItemFrameId(List(section), item))
            return row;
        // An item on its way between sections still has its old row.
        for (uint32_t s : SECTIONS)
            if (const unsigned row = CtlFrameListGetItemFrameId(List(s), item))
                return row;
        return 0;
    }

    // Header and list change together, so a hidden section leaves no header behind. The rows
    // inside keep their own visibility.
    void ShowSection(uint32_t section, bool show)
    {
        CtlFrameListShowItem(Page(), IHeaderCode(section), show);
        CtlFrameListShowItem(Page(), IListCode(section), show);
    }

    void WriteHeader(uint32_t section)
    {
        const unsigned header = CtlFrameListGetItemFrameId(Page(), IHeaderCode(section));
        const uint16_t* name = ISectionName(section);
        // Hidden rows don't count, so a section whose items are all filtered out reads as empty
        // too. Any change to its rows or their visibility has to be followed by this method.
        if (!CtlFrameListGetRelatedShownItem(List(section), CTL_FRAMELIST_FIRST, 0, nullptr))
            name = TextEncodeStringArgs(TEXT_EMPTY_SECTION, TEXT_PARAM_CODED_FIRST, name, 0u);
        FrameSendMsg(header, HEADER_MSG_SET_NAME, (uintptr_t)name, 0);
    }

    void AddRow(uint32_t item, uint32_t section)
    {
        if (ItemCliGetType(item) == ITEM_TYPE_UNLISTED)
            return;
        const unsigned list = List(section);
        // A repeated add replaces the row: the old one is removed first, so an item has one row in
        // a list.
        if (CtlFrameListGetItemFrameId(list, item))
            FrameSendMsg(list, 86, item, 0);
        // The entry gets the address of this call's own parameter and has to read the id while it
        // is being created.
        const unsigned row = CtlFrameListCreateItem(list, 0, item, m_create.entryProc, (uintptr_t)&item);
        const bool shown = !Hidden(item);
        if (!shown)
            CtlFrameListShowItem(list, item, false);
        // Written after the row's visibility is settled, for the header looks at shown rows.
        WriteHeader(section);
        if (m_selectedItemId == item && (uint32_t)m_selectedSection == section)
            FrameSendMsg(row, VN_ITEM_MSG_SHOW_SELECTION, 0, 0); // the replaced row kept the selection
        else if (SectionOn(section) && !m_selectedItemId && shown)
            Select((int32_t)section, item);
        // Sent for hidden rows as well, and after any selection notice caused by the addition.
        FrameNotifyParent(m_frameId, VN_INV_NOTIFY_ADDED, item, 0);
    }

    void RemoveRow(uint32_t item, uint32_t section)
    {
        const unsigned list = List(section);
        // Nothing to do for items that got no row, such as those of the unlisted type.
        if (!CtlFrameListGetItemFrameId(list, item))
            return;
        // Done while the row still exists, because its neighbours are found from its position. The
        // section is compared too, so removing a leftover row elsewhere doesn't move the
        // selection.
        if (m_selectedItemId == item && (uint32_t)m_selectedSection == section)
            Reselect();
        FrameSendMsg(list, 86, item, 0);
        WriteHeader(section);
    }

    // Takes the highlight off the old row, stores the new pair, lights the new row and tells the
    // parent. An item of 0 clears the selection.
    void Select(int32_t section, uint32_t item)
    {
        // Choosing the same row again is silent. A zero item passes this test, so clearing is
        // reported each time.
        if (item && item == m_selectedItemId && section == m_selectedSection)
            return;
        // The old row may be gone already; then there is no highlight to remove.
        if (m_selectedItemId)
            if (const unsigned old = CtlFrameListGetItemFrameId(List((uint32_t)m_selectedSection), m_selectedItemId))
                FrameSendMsg(old, VN_ITEM_MSG_HIDE_SELECTION, 0, 0);
        if (!item)
        {
            m_selectedSection = -1;
            m_selectedItemId = 0;
            FrameNotifyParent(m_frameId, VN_INV_NOTIFY_SELECTION, 0, 0);
            return;
        }
        // Stored before any message goes out, so a handler that calls back finds the new
        // selection.
        m_selectedSection = section;
        m_selectedItemId = item;
        const unsigned row = CtlFrameListGetItemFrameId(List((uint32_t)section), item);
        FrameSendMsg(row, VN_ITEM_MSG_SHOW_SELECTION, 0, 0);
        uint32_t selected = 0;
        CtlSendMsg87Out(row, &selected);
        // The parent gets a pointer to a local holding the row's own answer. It must read the
        // value during the notification and not keep the pointer.
        FrameNotifyParent(m_frameId, VN_INV_NOTIFY_SELECTION, (uintptr_t)&selected, 0);
    }

    // The next shown row after the selected one, else the one before it; `leaving` is a section
    // about to be hidden, whose rows no longer count.
    void Reselect(uint32_t leaving = SECTION_NONE)
    {
        auto usable = [&](uint32_t s) { return s != leaving && SectionOn(s); };
        const bool hadSelection = m_selectedItemId != 0;
        // With nothing selected the search starts at the first section and looks for any shown
        // row.
        const unsigned start = hadSelection ? ISectionIndex((uint32_t)m_selectedSection) : 0;
        uint32_t code = 0;
        // Forward: after the old row in its section, then the first row of each later section.
        for (unsigned i = start; i < SECTION_COUNT && !code; ++i)
        {
            const uint32_t s = SECTIONS[i];
            if (!usable(s))
                continue;
            // The old row's section is searched from that row onwards; later sections from their
            // first shown row. If the old section isn't usable, the search goes straight to the
            // next one.
            if (hadSelection && i == start)
                CtlFrameListGetRelatedShownItem(List(s), CTL_FRAMELIST_AFTER, m_selectedItemId, &code);
            else
                CtlFrameListGetRelatedShownItem(List(s), CTL_FRAMELIST_FIRST, 0, &code);
            if (code)
                return Select((int32_t)s, code);
        }
        // The forward pass began at index 0 and has covered every section, so going backward can't
        // find more.
        if (!hadSelection)
            return;
        // Backward: before the old row, then the last row of each earlier section, wrapping round.
        for (unsigned n = 0; n < SECTION_COUNT; ++n)
        {
            // Adding SECTION_COUNT keeps the unsigned subtraction from running below zero. From
            // index 2 the order is 2, 1, 0, 5, 4, 3.
            const unsigned i = (start + SECTION_COUNT - n) % SECTION_COUNT;
            const uint32_t s = SECTIONS[i];
            if (!usable(s))
                continue;
            if (n == 0)
                CtlFrameListGetRelatedShownItem(List(s), CTL_FRAMELIST_BEFORE, m_selectedItemId, &code);
            else
                CtlFrameListGetRelatedShownItem(List(s), CTL_FRAMELIST_LAST, 0, &code);
            if (code)
                return Select((int32_t)s, code);
        }
        // No usable section has another shown row, so the selection is cleared and the parent
        // told.
        Select(-1, 0);
    }

    VnPlayerInvCreate m_create = {};
    int32_t m_selectedSection = -1;
    uint32_t m_selectedItemId = 0;
};

// One list for the whole button class, made and closed by the class messages in VnBagButtonProc.
HFrameImageList s_bagFaces;

} // namespace IVnPlayerInvFile

using namespace IVnPlayerInvFile;

// Each kind has a block of four images: off, off and held, on, on and held. Slots 1 to 3 have
// their own kinds, slots 0 and 4 share kind 0, and the equipped section is kind 4.
uint32_t VnBagButtonFace(uint32_t section, bool on, bool held, bool enabled)
{
    const uint32_t kind = section == VN_SECTION_EQUIPPED ? 4 : section >= 1 && section <= 3 ? section : 0;
    // A disabled button uses the same image as one that is off and held.
    const uint32_t state = !enabled ? 1 : (on ? 2 : 0) + (held ? 1 : 0);
    // Slot 2, on and not held, gives 2 * 4 + 2 = 10.
    const uint32_t face = kind * 4 + state;
    // A face past the end of the art becomes the plain "on" image of its kind: for the equipped
    // section, 4 * 4 + 2 = 18.
    return face < VN_BAG_BUTTON_FACES ? face : kind * 4 + 2;
}

uintptr_t VnBagButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlBtnFrameProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN:
            VnClassImageList(hdr, &s_bagFaces, VN_BAG_BUTTON_ART, {(uint32_t)BUTTON_SIDE, (uint32_t)BUTTON_SIDE}, {256, 128},
                             VN_BAG_BUTTON_FACES);
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // Element 0 carries the whole picture; other elements draw nothing.
            if (e.element != 0)
                return 0;
            const unsigned id = hdr.frameId;
            const bool on = CtlGetMsg86(id) != 0, held = CtlGetMsg87(id) != 0;
            // The child code is the section, as CVnBagSelect creates its buttons that way.
            if (s_bagFaces)
                UiAddImage(id, e.rect, s_bagFaces, VnBagButtonFace(FrameGetChildCode(id), on, held, FrameIsEnabled(id)), e.layer);
            // Added after the face on the same layer, and left out for a disabled button.
            if (FrameIsUnderMouse(id) && FrameIsEnabled(id))
                UiAddArt(id, e.rect, VN_BAG_BUTTON_LIGHT_ART, {BUTTON_SIDE, BUTTON_SIDE}, {0, 0}, {BUTTON_SIDE, BUTTON_SIDE},
                         UI_ART_OP, UI_ART_FLAGS, e.layer);
            return 0;
        }
        case CTLBTN_MSG_DRAW_CAPTION: return 0;
        // Zero insets leave the whole button to the image.
        case FRAME_MSG_GET_INSETS: *(Rect*)lparam = {0, 0, 0, 0}; return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Null goes back to the preferences. The store isn't copied, so it must live until another is set.
// Buttons that already exist keep their state; the new store is read when a selector is created.
void VnSetBagFlagStore(const VnBagFlagStore* store)
{
    s_flags = store ? store : &PREF_STORE;
}

uintptr_t VnBagSelectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnBagSelect>(hdr, wparam, lparam);
}

uintptr_t VnPlayerInventoryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnPlayerInventory>(hdr, wparam, lparam);
}
