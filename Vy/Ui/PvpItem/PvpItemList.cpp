// The PvP item and upgrade lists: a header over a scrolling frame list of entries, each an image
// with a name and a second text. A list refills itself whenever its set-up changes, keeps one
// selection, re-sorts when an attribute or an unlock changes, and scrolls its selection into
// view once every entry's texts are decoded.
#include "Vy/Ui/PvpItem/PvpItemLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/GameView/GmApi.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiStart.h"

#include <algorithm>

namespace
{

// Child codes, frame list messages, image flags, text ids and colours share one unnamed enum. The
// uint32_t base leaves room for the colours, which need all 32 bits, and several loops below cast
// to uint32_t so that their braced lists have one type.
enum : uint32_t
{
    LIST_CHILD_HEADER = 0,
    LIST_CHILD_VIEW = 1,
    ENTRY_CHILD_IMAGE = 0,
    ENTRY_CHILD_NAME = 1,
    ENTRY_CHILD_SECOND = 2,
    FRAMELIST_MSG_CLEAR = 84,
    FRAMELIST_MSG_EMPTY = 91,
    FRAMELIST_MSG_SORT = 94,
    FRAMELIST_MSG_SORT_HANDLER = 98,
    FRAMELIST_NOTIFY_ITEM = 7,
    IMAGE_STATE = 2,
    // IMAGE_STATE with bit 0x200 added, so the plain state bit 2 stays set on a locked upgrade's
    // image.
    IMAGE_STATE_LOCKED = 0x202,
    SCROLL_TIMER = 0,
    HEADER_TEXT_STYLE = 8,
    TEXT_ITEMS = 394,
    TEXT_NONE = 410,
    TEXT_UPGRADE_KIND = 54505,
    TEXT_NO_NAME = 100298,
    NAME_FLAGS_HELD = 256,
    COLOR_NAME = 0xFFFFEAB8,
    COLOR_NAME_LOCKED = 0xFFB4B4B4,
    COLOR_SECOND = 0xFFF0F0F0,
    COLOR_SECOND_UNMET = 0xFFACACAC,
    COLOR_SECOND_LOCKED = 0xFFA0A0A0,
    // Starting value for the attribute that ItemCliGetPvpItemRequirement fills in; it is not
    // passed on unless that call reports a requirement.
    NO_ATTRIBUTE = 51,
};
constexpr float SCROLL_DELAY = 0.25f;
constexpr char16_t SOUND_PRESS[] = u"\xAFE1\x0102";

// ---- An entry ------------------------------------------------------------------------------------

class CPvpEntry : public UiCtlInstance
{
public:
    // Each request the entry knows returns true, even when it changes nothing, such as selecting a
    // locked upgrade; other messages return false with *result at 0.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case PVP_ENTRY_MSG_GET_ID:
                ASSERT_TEXT(lparam, "id");
                *(uint32_t*)lparam = m_id;
                return true;
            case PVP_ENTRY_MSG_SET_SELECTED:
                if (!Locked())
                {
                    m_selected = wparam != 0;
                    // Layer 0x1 is the one in which OnFramePaint draws the highlight from
                    // m_selected, so the flag and the drawing have to change together.
                    FrameClearContentLayers(m_frameId, 0x1);
                }
                return true;
            case PVP_ENTRY_MSG_REFRESH: Refresh(); return true;
            // Upgrades take their key from a fresh Locked() test, but items take it from
            // m_hasRequirement and m_unmet as last computed. Refresh must therefore run before a
            // sort that follows an attribute change.
            case PVP_ENTRY_MSG_SORT_KEY:
                ASSERT_TEXT(lparam, "key");
                *(PvpItemSortKey*)lparam = m_upgrade ? PvpItemUpgradeSortKey(m_id, Locked())
                                                     : PvpItemItemSortKey(m_id, m_hasRequirement, !m_unmet);
                return true;
            case ACCOUNT_MSG_PVP_SET:
                // SetTexts redoes the enabled state, colours and decoding for the new lock state;
                // Refresh then updates the image, which SetTexts does not touch.
                SetTexts();
                Refresh();
                return true;
            case ITEM_MSG_EQUIP:
                if (wparam)
                    Equipped((const uint32_t*)wparam);
                return true;
            case ITEM_MSG_REMOVE:
            case ITEM_MSG_UNEQUIP:
                // The second word of the record is the item. Testing m_held for non-zero as well
                // keeps entries that hold nothing from matching a record whose item is 0.
                if (wparam && ((const uint32_t*)wparam)[1] == m_held && m_held)
                    SetImageItem(0);
                return true;
            default: return false;
        }
    }

    // The order matters: the fields come first because Unmet and ImageState read them, then the
    // children and m_unmet, and SetTexts last because it sends texts and colours to the children.
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const PvpItemEntryCreate& create = *(const PvpItemEntryCreate*)createParam;
        m_agent = create.agent;
        m_id = create.id;
        m_held = create.held;
        m_slot = create.slot;
        m_upgrade = create.upgrade != 0;
        // The texts and the image leave the mouse to the entry.
        for (const uint32_t code : {(uint32_t)ENTRY_CHILD_NAME, (uint32_t)ENTRY_CHILD_SECOND})
            FrameSetMouseFlags(FrameCreate(m_frameId, code == ENTRY_CHILD_NAME ? 0x20300 : 0x300, code, CtlTextProc, 0, nullptr), 0,
                               0xFFFFFFFF);
        // For an upgrade the test stops at m_upgrade and no requirement is looked up; neither its
        // colours nor its sort key read m_unmet. For an item, Unmet also sets m_hasRequirement.
        m_unmet = m_upgrade || Unmet();
        // An upgrade is drawn by its unlock id. An item entry prefers the held item and falls back
        // to the PvP item id, so entry 0 with nothing held passes 0.
        const GmItemImageCreate image = {ImageState(), 0, m_upgrade ? m_id : m_held ? m_held : m_id,
                                         m_upgrade ? GM_ITEM_KIND_PVP_UNLOCK
                                                   : m_held ? GM_ITEM_KIND_ITEM : GM_ITEM_KIND_PVP_ITEM};
        if (const unsigned child = FrameCreate(m_frameId, 0, ENTRY_CHILD_IMAGE, GmCtlItemImageProc, (uintptr_t)&image, nullptr))
            FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        SetTexts();
        FrameRegisterMsg(m_frameId, ACCOUNT_MSG_PVP_SET);
        // Only item lists have an entry that follows an equip slot, so upgrade entries do not
        // listen for equipment changes.
        if (!m_upgrade)
            for (const uint32_t msg : {(uint32_t)ITEM_MSG_EQUIP, (uint32_t)ITEM_MSG_REMOVE, (uint32_t)ITEM_MSG_UNEQUIP})
                FrameRegisterMsg(m_frameId, msg);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (paint.layers & 0x1)
            UiArtDrawHighlight(m_frameId, paint.client, 0, m_selected, FrameIsUnderMouse(m_frameId), nullptr);
    }

    // Only button 0 counts. A press flagged as double sends PVP_ENTRY_NOTIFY_DOUBLE instead of
    // PRESSED, and CPvpList::OnFrameNotify selects on PRESSED alone.
    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != 0)
            return;
        // The handle that UiPlaySound returns is closed at once, as nothing here uses it later.
        HandleCloseSafe(UiPlaySound(SOUND_PRESS, false));
        FrameNotifyParent(m_frameId, mouse.flags & FRAME_MOUSE_FLAG_DOUBLE ? PVP_ENTRY_NOTIFY_DOUBLE : PVP_ENTRY_NOTIFY_PRESSED,
                          m_id, 0);
    }

    // The highlight depends on FrameIsUnderMouse, so the entry is redrawn both when the mouse
    // enters and when it leaves.
    void OnFrameMouseHover(bool) override { FrameClearContent(m_frameId); }

    void OnFrameTextReady(const FrameMsgTextDecoded& decoded) override
    {
        if (decoded.key != 1 && decoded.key != 2)
            return;
        // The keys are those SetTexts passes to FrameDecodeCodedText: key 1 (name) sets bit value
        // 2 and key 2 (second text) sets 4, so an entry with both texts ends at 6.
        m_decoded |= 1u << decoded.key;
        // Notified once per finished decoding that completes the entry.
        if (PvpItemEntryLoaded(m_decoded, m_hasSecond))
            FrameNotifyParent(m_frameId, PVP_ENTRY_NOTIFY_LOADED, 0, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override { Place(layout.clientWidth, layout.clientHeight, true); }

    // Takes the full width on offer and gets the height from Place, which moves nothing in this
    // mode and ignores its height argument.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {msg->availableWidth, Place(msg->availableWidth, 0, false)};
    }

private:
    // Items are never locked, and neither is upgrade entry 0, which stands for no upgrade and so
    // stays enabled and selectable.
    bool Locked() const { return m_upgrade && m_id != 0 && PvpItemUnlockIsLocked(m_id); }

    uint32_t ImageState() const
    {
        if (!m_upgrade)
            return IMAGE_STATE;
        const std::vector<uint32_t>* bits = nullptr;
        AccountCliGetPvpUnlocks(&bits);
        // A null unlock table counts as locked, just like a clear bit.
        return !bits || PvpItemBitClear(*bits, m_id) ? IMAGE_STATE_LOCKED : IMAGE_STATE;
    }

    // An item's attribute requirement the agent does not meet.
    bool Unmet()
    {
        uint32_t attribute = NO_ATTRIBUTE, level = 0;
        m_hasRequirement = m_id && ItemCliGetPvpItemRequirement(m_id, &attribute, &level) != 0;
        if (!m_hasRequirement)
            return false;
        const CharAttrib* current = CharCliAttribGet(m_agent, attribute);
        return !current || current->value < (int32_t)level;
    }

    // Picks the name by id first: an upgrade's unlock name, then a PvP item's name, and for id 0
    // the held item's name. It starts the decoding over each time, so the entry can send
    // PVP_ENTRY_NOTIFY_LOADED again after every call.
    void SetTexts()
    {
        const uint16_t *name = nullptr, *second = nullptr;
        if (m_id && m_upgrade)
            AccountCliGetPvpUnlockName(m_id, 0, &name, &second);
        else if (m_id)
            ItemCliGetPvpItemName(m_id, 0, &name, &second);
        else if (m_held)
            ItemCliGetNameAndInfoSimple(m_held, NAME_FLAGS_HELD, 0, &name, &second);
        // A null or empty name becomes TEXT_NO_NAME for a real id and TEXT_NONE for entry 0. The
        // entry thus has a name to decode in every case, which the list's count of loaded entries
        // relies on.
        if (!name || !name[0])
            name = TextEncodeString(m_id ? TEXT_NO_NAME : TEXT_NONE);
        m_hasSecond = second && second[0];
        const bool locked = Locked();
        const uint32_t nameColor = locked ? COLOR_NAME_LOCKED : COLOR_NAME;
        const uint32_t secondColor = locked ? COLOR_SECOND_LOCKED : !m_upgrade && m_unmet ? COLOR_SECOND_UNMET : COLOR_SECOND;
        FrameEnable(m_frameId, !locked);
        // Cleared before the decodings are requested, so that bits reported for the new texts are
        // not wiped.
        m_decoded = 0;
        const unsigned nameText = FrameGetChild(m_frameId, ENTRY_CHILD_NAME);
        CtlTextSetCodedText(nameText, name);
        FrameSendMsg(nameText, CTLTEXT_MSG_SET_COLOR, nameColor, 0);
        const unsigned secondText = FrameGetChild(m_frameId, ENTRY_CHILD_SECOND);
        if (m_hasSecond)
            CtlTextSetCodedText(secondText, second);
        FrameSendMsg(secondText, CTLTEXT_MSG_SET_COLOR, secondColor, 0);
        // Without a second text the child is hidden, not emptied, and Place then gives it no
        // height.
        FrameShow(secondText, m_hasSecond);
        FrameDecodeCodedText(m_frameId, name, 1);
        if (m_hasSecond)
            FrameDecodeCodedText(m_frameId, second, 2);
    }

    // Updates the image's lock flags for both kinds of entry. Items then recompute the requirement
    // and rebuild their texts only if the answer changed, which avoids decoding again on every
    // attribute change.
    void Refresh()
    {
        if (const unsigned image = FrameGetChild(m_frameId, ENTRY_CHILD_IMAGE))
        {
            FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_FLAGS, ImageState(), 0);
            FrameClearContent(image);
        }
        if (m_upgrade)
            return;
        const bool unmet = m_id ? Unmet() : false;
        if (unmet != m_unmet)
        {
            m_unmet = unmet;
            SetTexts();
        }
    }

    // Changes only the picture; m_held and the texts are left to the caller.
    void SetImageItem(uint32_t item)
    {
        if (const unsigned image = FrameGetChild(m_frameId, ENTRY_CHILD_IMAGE))
        {
            const GmItemImageItem record = {0, item, GM_ITEM_KIND_ITEM};
            FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&record, 0);
        }
    }

    // {inventory, item, equip slot, shown}: entry 0 of an item list follows what its slot holds.
    void Equipped(const uint32_t* words)
    {
        // Only entry 0 has id 0. The slot and the inventory must both match, since the message
        // also arrives for other slots and other agents' inventories.
        if (m_id || !FrameGetChild(m_frameId, ENTRY_CHILD_IMAGE) || words[2] != m_slot ||
            GmItemAgentGetInventoryId(m_agent) != words[0])
            return;
        // Stored before SetTexts, which names entry 0 after m_held.
        m_held = words[1];
        SetImageItem(m_held);
        SetTexts();
        Refresh();
    }

    // The entry's height; with `move`, its children placed in a width by height box.
    float Place(float width, float height, bool move)
    {
        // Positions are measured down from top, so y grows upward and the name sits above the
        // second text. With a text height of 16, a 260 wide item entry has x = 52 + 8 = 60 and
        // textW = 200. Texts of 16 and 32 fit beside the image, giving max(64, 48) + 8 = 72; then
        // top = 68 and the image spans 4 to 68, with 4 spare at each end.
        const float h = FrameGetTextHeight(m_frameId);
        const float imageW = m_upgrade ? 26.0f : 52.0f, imageH = m_upgrade ? 32.0f : 64.0f;
        const float x = imageW + h / 2, textW = std::max(0.0f, width - x);
        const unsigned name = FrameGetChild(m_frameId, ENTRY_CHILD_NAME);
        const unsigned second = FrameGetChild(m_frameId, ENTRY_CHILD_SECOND);
        const float nameH = FrameMeasure(name, {textW, 0}).y;
        const float secondH = FrameIsShown(second) ? FrameMeasure(second, {textW, 0}).y : 0;
        if (move)
        {
            const float top = height - h / 4;
            FrameSetRect(FrameGetChild(m_frameId, ENTRY_CHILD_IMAGE), {0, top - imageH}, {imageW, imageH});
            FrameSetRect(name, {x, top - nameH}, {textW, nameH});
            FrameSetRect(second, {x, top - nameH - secondH}, {textW, secondH});
        }
        return std::max(imageH, nameH + secondH) + h / 2;
    }

    // An entry's id, slot and kind are fixed at creation. Only m_held can follow the equip slot
    // later, and m_decoded restarts with each SetTexts.
    uint32_t m_agent = 0, m_id = 0, m_held = 0, m_slot = PVP_ITEM_NO_SLOT, m_decoded = 0;
    bool m_upgrade = false, m_unmet = false, m_hasRequirement = false, m_hasSecond = false, m_selected = false;
};

// Comparison callback for the frame list. It asks both entries for their keys by message and
// returns 1 when a belongs after b, otherwise 0; it never returns a negative value.
int ISortEntries(unsigned a, unsigned b)
{
    PvpItemSortKey ka = {}, kb = {};
    FrameSendMsg(a, PVP_ENTRY_MSG_SORT_KEY, 0, (uintptr_t)&ka);
    FrameSendMsg(b, PVP_ENTRY_MSG_SORT_KEY, 0, (uintptr_t)&kb);
    return PvpItemSortsAfter(ka, kb) ? 1 : 0;
}

// ---- A list --------------------------------------------------------------------------------------

class CPvpList : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case PVP_LIST_MSG_GET_SELECTION:
                // The value is signed, and -1 means that nothing is selected.
                ASSERT_TEXT(lparam, "selection");
                *(int32_t*)lparam = m_selection;
                return true;
            case PVP_LIST_MSG_HAS_ENTRIES:
                ASSERT_TEXT(lparam, "hasEntries");
                *(uint32_t*)lparam = HasEntries() ? 1 : 0;
                return true;
            // Selection by message passes notify as false, while a press by the user passes true.
            case PVP_LIST_MSG_SELECT: Select((int32_t)wparam, false); return true;
            case PVP_LIST_MSG_SETUP:
                ASSERT_TEXT(wparam, "msg");
                Setup(*(const PvpItemListSetup*)wparam);
                return true;
            case PVP_LIST_MSG_REFRESH: RefreshEntries(); return true;
            case CHAR_MSG_ATTRIB_CHANGED:
                if (!m_upgrade)
                {
                    // Refreshing comes first because item entries sort by the m_unmet that it
                    // recomputes; sorting first would use the old order.
                    RefreshEntries();
                    FrameSendMsg(List(), FRAMELIST_MSG_SORT, 0, 0);
                }
                return true;
            // The entries registered for this message update themselves. Upgrade keys test the
            // lock afresh, so the sort does not depend on whether the list or its entries hear of
            // the change first.
            case ACCOUNT_MSG_PVP_SET: FrameSendMsg(List(), FRAMELIST_MSG_SORT, 0, 0); return true;
            case ITEM_MSG_EQUIP:
            case ITEM_MSG_REMOVE:
            case ITEM_MSG_UNEQUIP:
                if (!m_upgrade)
                    HeldEntryVisibility();
                return true;
            default: return false;
        }
    }

    // Builds the frames but adds no entries; Setup does that. The mask and the upgrade flag are
    // fixed here for the list's lifetime, while the agent may change with a later set-up.
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const PvpItemListCreate& create = *(const PvpItemListCreate*)createParam;
        m_agent = create.agent;
        m_mask = create.mask;
        m_upgrade = create.upgrade != 0;
        const unsigned header = FrameCreate(m_frameId, 0, LIST_CHILD_HEADER, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        const unsigned view = FrameCreate(m_frameId, 0x20000, LIST_CHILD_VIEW, UiCtlViewFrameProc, 0, nullptr);
        CtlViewCreatePage(view, {0x20080, CtlFrameListProc, 0});
        // Must follow CtlViewCreatePage, because List() looks up the page it creates, and must
        // precede the first sort that Setup requests.
        FrameSendMsg(List(), FRAMELIST_MSG_SORT_HANDLER, (uintptr_t)&ISortEntries, 0);
        for (const uint32_t msg : {(uint32_t)CHAR_MSG_ATTRIB_CHANGED, (uint32_t)ACCOUNT_MSG_PVP_SET})
            FrameRegisterMsg(m_frameId, msg);
        if (!m_upgrade)
            for (const uint32_t msg : {(uint32_t)ITEM_MSG_EQUIP, (uint32_t)ITEM_MSG_REMOVE, (uint32_t)ITEM_MSG_UNEQUIP})
                FrameRegisterMsg(m_frameId, msg);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != LIST_CHILD_VIEW || n.notifyId != FRAMELIST_NOTIFY_ITEM || !n.wparam)
            return;
        // The frame list wraps an entry's own notification in this record, so there are two ids to
        // check: the outer one for the list and the inner one for what the entry reported.
        const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
        if (item.notifyId == PVP_ENTRY_NOTIFY_PRESSED)
            Select((int32_t)item.wparam, true);
        else if (item.notifyId == PVP_ENTRY_NOTIFY_LOADED)
        {
            ++m_loaded;
            ScrollWhenLoaded();
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        const unsigned header = FrameGetChild(m_frameId, LIST_CHILD_HEADER);
        // A hidden header takes no space. The order below matters, as each placement takes its
        // share from m and the view fills whatever is left.
        if (FrameIsShown(header))
            FramePlaceInMargins(header, FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_Y1 | FRAME_MARGIN_X0, &m, nullptr);
        FrameMarginsConsume(FrameGetTextHeight(m_frameId), FRAME_MARGIN_Y1, &m);
        FramePlaceInMargins(FrameGetChild(m_frameId, LIST_CHILD_VIEW), FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y, &m, nullptr);
        // Entries may all have reported while Setup was still filling the list and m_expected was
        // 0. The layout that Setup requests catches that case here.
        ScrollWhenLoaded();
    }

    void OnFrameTimer(const FrameMsgTimer& timer) override
    {
        // The list may have been refilled or the selection changed since the timer was set, so the
        // entry is looked up again instead of being remembered.
        if (timer.timerId != SCROLL_TIMER || m_selection < 0 || !CtlFrameListGetItemFrameId(List(), (uint32_t)m_selection))
            return;
        CtlViewEnsureVisible(FrameGetChild(m_frameId, LIST_CHILD_VIEW), CtlFrameListGetItemRect(List(), (uint32_t)m_selection));
    }

private:
    // Looked up on each call through the view. It holds the entries as items whose code is their
    // id.
    unsigned List() const { return CtlViewGetPageFrame(FrameGetChild(m_frameId, LIST_CHILD_VIEW)); }

    bool HasEntries() const
    {
        // Starts at 1 so that a message nobody answers reads as an empty list.
        uint32_t empty = 1;
        FrameSendMsg(List(), FRAMELIST_MSG_EMPTY, 0, (uintptr_t)&empty);
        return !empty;
    }

    // Agent 0 never counts as controlled, even when no agent is being controlled.
    bool Controlled() const { return m_agent && m_agent == CharCliAgentGetControlled(); }

    // Fires once per fill. With 13 expected, the 12th report does nothing, while the 13th starts
    // the timer and sets m_expected to 0. Later reports, such as those after an unlock change,
    // then leave the view where the user put it.
    void ScrollWhenLoaded()
    {
        if (m_expected && m_loaded >= m_expected)
        {
            FrameSetTimer(m_frameId, SCROLL_TIMER, SCROLL_DELAY);
            m_expected = 0;
        }
    }

    // The code of the last entry visited is the cursor for the next step, so the walk must finish
    // before the list is sorted.
    void RefreshEntries()
    {
        const unsigned list = List();
        uint32_t code = 0;
        for (unsigned item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code))
            FrameSendMsg(item, PVP_ENTRY_MSG_REFRESH, 0, 0);
    }

    void Setup(const PvpItemListSetup& setup)
    {
        ASSERT_TEXT(setup.slot < PVP_ITEM_NO_SLOT, "msg.slot < ITEM_EQUIP_SLOTS");
        ASSERT_TEXT(setup.profession < PVP_ITEM_NO_PROFESSION, "msg.profession < CHAR_PROFESSIONS");
        // m_slot starts at PVP_ITEM_NO_SLOT, which a valid set-up cannot equal, so the first one
        // always fills the list. A different itemType alone refills only an upgrade list.
        if (setup.slot == m_slot && setup.profession == m_profession && setup.agent == m_agent &&
            (!m_upgrade || setup.itemType == m_itemType))
            return;
        // Stored before anything else because SetHeader, AddEntry and HeldEntryVisibility all read
        // these fields instead of the set-up.
        m_agent = setup.agent;
        m_kind = setup.kind;
        m_itemType = setup.itemType;
        m_profession = setup.profession;
        m_slot = setup.slot;
        SetHeader();
        // While m_expected is 0, reports from new entries are counted but cannot start the scroll
        // before the fill is complete.
        m_expected = m_loaded = 0;
        // Done before the clear, while Select can still see the old entries and reach the one that
        // loses the selection.
        Select(-1, false);
        const unsigned list = List();
        FrameSendMsg(list, FRAMELIST_MSG_CLEAR, 0, 0);
        if (!m_upgrade)
        {
            // Entry 0 is added even when the slot is empty and then shown or hidden as needed, so
            // that a later equip message has an entry to update.
            AddEntry(0, PvpItemHeldItem(m_agent, m_slot));
            HeldEntryVisibility();
        }
        const bool fillStopped = !m_upgrade && m_kind >= 3 && !Controlled();
        const std::vector<uint32_t> ids = PvpItemFillIds(setup, m_mask, m_upgrade, Controlled());
        for (const uint32_t id : ids)
            AddEntry(id, 0);
        // Entry 0 of an item list is counted even when hidden, since it decodes its texts too: 12
        // ids give 13. When fillStopped is set, m_expected stays 0 and no scroll follows.
        if (!fillStopped)
            m_expected = (uint32_t)ids.size() + (m_upgrade ? 0 : 1);
        // The entry for no upgrade is offered only beside real ones: 12 ids give 13 entries, while
        // no ids leave the list empty.
        if (m_upgrade && HasEntries())
        {
            AddEntry(0, 0);
            ++m_expected;
        }
        FrameSendMsg(list, FRAMELIST_MSG_SORT, 0, 0);
        FrameRequestLayout(m_frameId);
    }

    void SetHeader()
    {
        const unsigned header = FrameGetChild(m_frameId, LIST_CHILD_HEADER);
        if (!m_upgrade)
        {
            CtlTextSetCodedText(header, TextEncodeString(TEXT_ITEMS));
            FrameShow(header, true);
            return;
        }
        const uint32_t kindName = GmApiItemCategoryText(m_itemType, m_mask);
        // TEXT_NO_NAME as the category's text means there is no heading to show, so the header is
        // hidden and OnFrameLayout gives its space to the view.
        FrameShow(header, kindName != TEXT_NO_NAME);
        if (kindName != TEXT_NO_NAME)
            CtlTextSetCodedText(header, TextEncodeStringArgs(TEXT_UPGRADE_KIND, TEXT_PARAM_CODED_FIRST,
                                                             TextEncodeString(kindName), 0u));
    }

    void AddEntry(uint32_t id, uint32_t held)
    {
        const PvpItemEntryCreate create = {m_agent, id, held, m_slot, m_upgrade ? 1u : 0u};
        // The id is also the item code, which lets Select find an entry's frame straight from
        // m_selection. Ids must therefore be unique within the list, with 0 kept for the special
        // entry.
        CtlFrameListCreateItem(List(), 0x300, id, PvpItemListEntryProc, (uintptr_t)&create);
    }

    // Lists the entries in their current order along with whether each is shown, which
    // PvpItemSelect needs to settle on a selection.
    std::vector<PvpItemEntryShown> Entries() const
    {
        std::vector<PvpItemEntryShown> entries;
        const unsigned list = List();
        uint32_t code = 0;
        for (unsigned item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code))
            entries.push_back({code, FrameIsShown(item)});
        return entries;
    }

    // PvpItemSelect decides the outcome and this applies it: the old entry is unmarked, the new
    // one marked, then the parent told. The resulting selection may differ from the id asked for,
    // so callers should read m_selection afterwards.
    void Select(int32_t id, bool notify)
    {
        const PvpItemSelectResult result = PvpItemSelect(Entries(), m_selection, id, notify);
        if (result.selection == m_selection && !result.notify)
            return;
        const unsigned list = List();
        if (m_selection >= 0)
            if (const unsigned old = CtlFrameListGetItemFrameId(list, (uint32_t)m_selection))
                FrameSendMsg(old, PVP_ENTRY_MSG_SET_SELECTED, 0, 0);
        // Updated before the parent is notified, so a parent that answers by asking for the
        // selection gets the new one.
        m_selection = result.selection;
        if (m_selection >= 0)
            if (const unsigned now = CtlFrameListGetItemFrameId(list, (uint32_t)m_selection))
                FrameSendMsg(now, PVP_ENTRY_MSG_SET_SELECTED, 1, 0);
        if (result.notify)
            FrameNotifyParent(m_frameId, PVP_LIST_NOTIFY_SELECTED, (uintptr_t)(intptr_t)result.notified, 0);
    }

    // Entry 0 of an item list shows the slot's item when it is one the page cannot replace by
    // another: a kept PvP item, or a hero's armour.
    void HeldEntryVisibility()
    {
        // Equipment messages can arrive before the first set-up, when there is no slot to look at
        // yet.
        if (m_slot >= PVP_ITEM_NO_SLOT)
            return;
        const unsigned entry = CtlFrameListGetItemFrameId(List(), 0);
        if (!entry)
            return;
        const uint32_t held = PvpItemHeldItem(m_agent, m_slot);
        const uint32_t flags = PvpItemFlags(held);
        // Both flags are needed; an item with only one of them is not kept. An empty slot has
        // flags 0 and fails as well.
        const bool kept = (flags & (PVP_ITEM_FLAG_MADE | PVP_ITEM_FLAG_KEPT)) == (PVP_ITEM_FLAG_MADE | PVP_ITEM_FLAG_KEPT);
        const bool shown = held && (kept || (!Controlled() && m_kind >= 3 && m_kind < PVP_ITEM_KINDS));
        // The visibility must change before Select runs, because Entries() reads it from the
        // frames.
        CtlFrameListShowItem(List(), 0, shown);
        if (!shown && m_selection == 0)
        {
            // Selecting the hidden entry again moves the selection to the first shown one.
            FrameSendMsg(entry, PVP_ENTRY_MSG_SET_SELECTED, 0, 0);
            m_selection = -1;
            Select(0, true);
        }
    }

    // m_expected and m_loaded belong to the current fill only. The kind, type, profession and slot
    // start at values meaning none until the first Setup.
    uint32_t m_agent = 0, m_kind = PVP_ITEM_NO_KIND, m_mask = 0, m_itemType = PVP_ITEM_NO_TYPE, m_expected = 0;
    uint32_t m_profession = PVP_ITEM_NO_PROFESSION, m_loaded = 0, m_slot = PVP_ITEM_NO_SLOT;
    int32_t m_selection = -1;
    bool m_upgrade = false;
};

} // namespace

// Returns 0 for an agent without an inventory, a slot out of range or an empty slot, so callers
// need only test for 0.
uint32_t PvpItemHeldItem(uint32_t agent, uint32_t slot)
{
    const uint32_t inventory = GmItemAgentGetInventoryId(agent);
    uint32_t shown = 0;
    return inventory && slot < PVP_ITEM_NO_SLOT ? ItemCliGetEquippedItem(inventory, slot, &shown) : 0;
}

// No item and an item without data both give 0, which reads as no flag set.
uint32_t PvpItemFlags(uint32_t item)
{
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->flags : 0;
}

// Frame procedure of the whole list; a frame created with it needs a PvpItemListCreate as its
// create parameter and shows no entries until it receives PVP_LIST_MSG_SETUP.
uintptr_t PvpItemListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPvpList>(hdr, wparam, lparam);
}

// Frame procedure that AddEntry gives each list item; it expects a PvpItemEntryCreate as its
// create parameter.
uintptr_t PvpItemListEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPvpEntry>(hdr, wparam, lparam);
}
