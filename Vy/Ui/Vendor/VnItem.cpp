// The vendor item entry and the merchant's buy and sell entries.
#include "Vy/Ui/Vendor/VnCraftRules.h"
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/GmTipItem.h"
#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace IVnItemFile
{

constexpr uint32_t ICON_STATE_PLAIN = 2, ICON_STATE_EQUIPPED = 66;
constexpr uint32_t NAME_FLAGS = 77, NAME_FLAGS_QUANTITY = 79;
constexpr uint32_t TEXT_NO_DESCRIPTION = 1, TIP_FLAGS = 255;
constexpr uint32_t NAME_MSG_EFFECTS = 94, NAME_EFFECTS = 16, NAME_MSG_COLOUR = 92;
constexpr int32_t DETAIL_NAME_STYLE = 7;
constexpr uint32_t DESCRIPTION_STYLES = 0x20000, DESCRIPTION_PAGE_STYLES = 0x40000;
constexpr uint32_t TEXT_QUANTITY = 1044;
constexpr uint32_t ITEM_MSG_ICON_READY = 0x10000177;
constexpr uint32_t ITEM_EQUIP_SLOT_NONE = 9;
constexpr uint32_t GAMEPAD_NAV_FLAGS = FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP;

// Asks the page for the price factor: the notice carries a pointer to the local, which the page
// may overwrite before FrameNotifyParent returns. A page that does not answer leaves 1.
float IFactorOf(unsigned entry)
{
    float factor = 1.0f;
    FrameNotifyParent(entry, VN_NOTIFY_ENTRY_FACTOR, (uintptr_t)&factor, 0);
    return factor;
}

uint32_t IValueOf(uint32_t item)
{
    const ItemCliData* data = ItemCliGetData(item);
    return data ? data->value : 0;
}

// Base of the entries below, used both as a list row and, with VN_STYLE_DETAIL, as the detail
// panel. SetItem stores the id, attaches a row's tooltip and calls Refresh(true); later changes
// call Refresh(false), which leaves the player's chosen quantity alone. Derived entries add their
// children in OnEntryCreate, see messages first through OnEntryMsg and extend Refresh. An m_itemId
// of 0 means an empty entry.
class CVnItem : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        // A derived entry answers first: it may give a message number of the base its own meaning.
        if (OnEntryMsg(hdr, wparam, lparam, result))
            return true;
        switch (hdr.msgId)
        {
            case VN_ITEM_MSG_HIDE_SELECTION: SetSelected(false); return true;
            case VN_ITEM_MSG_SHOW_SELECTION: SetSelected(true); return true;
            case VN_ITEM_MSG_CLEAR:
                // An emptied row is no longer a place for the gamepad to go.
                m_itemId = 0;
                FrameGamepadSetFlags(m_frameId, 0, GAMEPAD_NAV_FLAGS);
                return true;
            // Both messages give the same answer, the bare id, written through lparam; an empty
            // entry answers 0.
            case VN_ITEM_MSG_GET_INFO:
            case VN_ITEM_MSG_GET_ITEM:
                ASSERT_TEXT(lparam, "itemId");
                *(uint32_t*)lparam = m_itemId;
                return true;
            case VN_ITEM_MSG_SET_ITEM: SetItem(wparam ? *(const uint32_t*)wparam : 0); return true;
            case VN_ITEM_MSG_SET_NAME_QUANTITY:
                if ((uint32_t)wparam != m_nameQuantity)
                {
                    m_nameQuantity = (uint32_t)wparam;
                    // On an empty entry the number is only stored; the Refresh of the next SetItem
                    // uses it.
                    if (m_itemId)
                        Refresh(false);
                }
                return true;
            // What this returns depends on the derived entry: the base answers 1, while the buy,
            // sell and craft entries read the quantity edit, which only their detail has.
            case VN_ITEM_MSG_GET_QUANTITY:
                ASSERT_TEXT(lparam, "quantity");
                *(uint32_t*)lparam = Quantity();
                return true;
            case ITEM_MSG_CHANGED:
                // This message carries a pointer to the id, the icon message below the id itself.
                // Both can concern an item other than this entry's, so the id is compared and a
                // foreign one passed over.
                if (wparam && m_itemId && *(const uint32_t*)wparam == m_itemId)
                    Refresh(false);
                return true;
            case ITEM_MSG_ICON_READY:
                // Drops what the icon has drawn, so it can be built again with the picture that
                // has arrived.
                if (m_itemId && (uint32_t)wparam == m_itemId)
                    FrameClearContent(Child(VN_ITEM_CHILD_ICON));
                return true;
            default: return false;
        }
    }

    // The order counts: the base children come first, then those of OnEntryCreate, then the
    // derived form, and the item last, because its Refresh writes to children that have to exist
    // by then.
    void OnFrameCreate(uintptr_t createParam) override
    {
        // The selection lies behind the other children.
        FrameCreate(m_frameId, 0x300, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
        const GmItemImageCreate icon = {GM_ITEM_IMAGE_NO_BACKGROUND_B, 0, 0, 0};
        // The icon and the name let the mouse through to the entry, whose hover, click and tooltip
        // cover the whole row.
        if (const unsigned image = FrameCreate(m_frameId, 0x300, VN_ITEM_CHILD_ICON, GmCtlItemImageProc, (uintptr_t)&icon, u"ImgItem"))
            FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
        if (const unsigned name = FrameCreate(m_frameId, 0x300, VN_ITEM_CHILD_NAME, CtlTextMlProc, 0, u"TxtName"))
        {
            FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
            FrameSendMsg(name, NAME_MSG_EFFECTS, NAME_EFFECTS, 0);
            if (Detail())
                FrameSetTextStyle(name, DETAIL_NAME_STYLE);
        }
        if (Detail())
        {
            // The description is a view around a text page, so Refresh writes to the view's page
            // frame and not to this child.
            const CtlViewCreate page = {DESCRIPTION_PAGE_STYLES, CtlTextMlProc, 0};
            FrameCreate(m_frameId, DESCRIPTION_STYLES, VN_ITEM_CHILD_DESCRIPTION, UiCtlViewFrameProc, (uintptr_t)&page, u"TxtDesc");
        }
        FrameRegisterMsg(m_frameId, ITEM_MSG_CHANGED);
        FrameRegisterMsg(m_frameId, ITEM_MSG_ICON_READY);
        if (FrameTestStyles(m_frameId, VN_ITEM_STYLE_OWN_FORM))
            FrameApplyForm(m_frameId, Detail() ? u"VnItem-Detail" : u"VnItem");
        OnEntryCreate();
        if (const char16_t* form = EntryForm())
            FrameApplyForm(m_frameId, form);
        if (createParam && *(const uint32_t*)createParam)
            SetItem(*(const uint32_t*)createParam);
    }

    void OnFrameMouseHover(bool entered) override
    {
        if (!Detail())
            FrameSendMsg(Child(VN_ITEM_CHILD_SELECTION), GM_SELECTION_MSG_HIGHLIGHT, entered, 0);
    }

    // The tooltip opens towards the middle of the screen: below and to the left of an entry right
    // of the middle, below and to the right otherwise.
    void OnFramePlace(const FrameMsgMoved&) override
    {
        const Vec2 zero = {0, 0};
        const Rect self = FrameGetOuterRect(m_frameId), screen = FrameGetOuterRect(0);
        // Compares the centres: on a screen from 0 to 1920 an entry from 1000 to 1400 has its
        // centre at 1200, past 960, so the tooltip goes left. The second pair of flags names the
        // opposite sides.
        if ((self.x0 + self.x1) / 2 > (screen.x0 + screen.x1) / 2)
            FrameSetTipPosition(m_frameId, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, FRAME_TIP_RIGHT | FRAME_TIP_TOP, &zero);
        else
            FrameSetTipPosition(m_frameId, FRAME_TIP_BOTTOM | FRAME_TIP_RIGHT, FRAME_TIP_LEFT | FRAME_TIP_TOP, &zero);
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        // The id travels with the notice, so the page knows the item without asking back. The
        // double-click flag changes the notify id; the detail is not a thing to select and stays
        // silent.
        if (mouse.button == FRAME_MOUSE_BUTTON_LEFT && !Detail())
            FrameNotifyParent(m_frameId, VN_NOTIFY_ENTRY_CLICK | (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE), m_itemId, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // A row 44 high gets a 44 unit icon and text from x 52, with the name at y 22 and the
        // price at y 0, each 22 high.
        const float icon = std::min(h, 48.0f);
        Place(VN_ITEM_CHILD_SELECTION, 0, 0, w, h);
        Place(VN_ITEM_CHILD_ICON, 2, h - icon, icon, icon);
        const float textX = icon + 8, half = std::max(16.0f, h / 2);
        // The detail's description takes the right half, beside the name, price and quantity.
        const float descX = std::max(textX + 124, std::floor(w / 2));
        // In a detail 360 by 64 the icon is 48 and the text starts at 56; the description begins
        // at 180 and the name gets 180 - 56 - 4 = 120. The 124 in descX secures that width in
        // narrower panels too.
        const float textW = Detail() ? std::max(0.0f, descX - textX - 4) : std::max(0.0f, w - textX - 4);
        Place(VN_ITEM_CHILD_DESCRIPTION, descX, 0, std::max(0.0f, w - descX - 2), h);
        Place(VN_ITEM_CHILD_NAME, textX, h - half, textW, half);
        Place(VN_ITEM_CHILD_GOLD, textX, 0, textW, std::min(half, 24.0f));
        Place(VN_ITEM_CHILD_QUANTITY, textX, 0, 120, std::min(half, 24.0f));
        Place(VN_ITEM_CHILD_QUANTITY_TEXT, textX, 0, 120, std::min(half, 24.0f));
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {std::min(msg->availableWidth, 360.0f), Detail() ? 64.0f : 44.0f};
    }

protected:
    virtual void OnEntryCreate() {}
    // The form a derived entry applies once its children are made (null: none).
    virtual const char16_t* EntryForm() const { return nullptr; }
    // Called before the base's own switch; returning true ends the handling, false passes the
    // message on to it.
    virtual bool OnEntryMsg(const FrameMsgHdr&, uintptr_t, uintptr_t, uintptr_t*) { return false; }
    virtual uint32_t Quantity() { return 1; }
    // The row's tooltip: the item's own.
    virtual void AttachTooltip()
    {
        const GmTipItemCreate tip = {m_itemId, TIP_FLAGS};
        FrameSetTip(m_frameId, 0, GmTipItemProc, (uintptr_t)&tip, sizeof(tip));
    }

    // The name flags an entry shows its item with.
    virtual void AdjustShowFlags(uint32_t* flags) { ASSERT_TEXT(flags, "itemShowFlags"); }

    // The icon's state, the name and, in the detail, the description.
    virtual void Refresh(bool reset)
    {
        (void)reset;
        uint32_t state = ICON_STATE_PLAIN;
        // An item counts as equipped when it is in the inventory and either belongs to an
        // equipment set or sits in a slot; 9 is the value for no slot.
        if (ItemCliIsInInventory(m_itemId) &&
            (ItemCliGetEquipSetMask(m_itemId) || ItemCliGetEquipSlot(m_itemId) != ITEM_EQUIP_SLOT_NONE))
            state = ICON_STATE_EQUIPPED;
        FrameSendMsg(Child(VN_ITEM_CHILD_ICON), GM_ITEM_IMAGE_MSG_SET_FLAGS, state, 0);
        const uint16_t* name = nullptr;
        const uint16_t* description = nullptr;
        const uint32_t plain = m_nameQuantity ? NAME_FLAGS_QUANTITY : NAME_FLAGS;
        uint32_t flags = plain;
        // A derived entry may change this copy; plain keeps the original flags for the description
        // below.
        AdjustShowFlags(&flags);
        ItemCliGetNameAndInfoSimple(m_itemId, flags, m_nameQuantity, &name, &description);
        if (name)
            CtlTextMlSetCodedText(Child(VN_ITEM_CHILD_NAME), name);
        // Rows have no description child, so the work ends here for them.
        const unsigned view = Detail() ? Child(VN_ITEM_CHILD_DESCRIPTION) : 0;
        if (!view)
            return;
        // The description is always the one of the plain flags, whatever the name shows.
        if (flags != plain)
            ItemCliGetNameAndInfoSimple(m_itemId, plain, m_nameQuantity, nullptr, &description);
        // A null or empty description gets the default text, so the previous item's words are
        // overwritten in either case.
        CtlTextMlSetCodedText(CtlViewGetPageFrame(view), description && *description ? description
                                                                                    : TextEncodeString(TEXT_NO_DESCRIPTION));
    }

    bool Detail() const { return FrameTestStyles(m_frameId, VN_STYLE_DETAIL) != 0; }
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    uint32_t m_itemId = 0;
    uint32_t m_nameQuantity = 0;

private:
    void SetItem(uint32_t item)
    {
        // Stored first, since the tooltip and Refresh below both work from m_itemId.
        m_itemId = item;
        const GmItemImageItem image = {0, item, 0};
        FrameSendMsg(Child(VN_ITEM_CHILD_ICON), GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&image, 0);
        // For an empty entry only the icon is updated; Refresh would look up an item that is not
        // there.
        if (!item)
            return;
        // The detail shows the item in full and is no target for the gamepad, so only rows get
        // these two. VN_ITEM_MSG_CLEAR takes the gamepad flags off again.
        if (!Detail())
        {
            AttachTooltip();
            FrameGamepadSetFlags(m_frameId, GAMEPAD_NAV_FLAGS, 0);
        }
        Refresh(true);
    }

    void SetSelected(bool selected) { FrameSendMsg(Child(VN_ITEM_CHILD_SELECTION), GM_SELECTION_MSG_SELECT, selected, 0); }

    void Place(uint32_t code, float x, float y, float w, float h)
    {
        // Not every entry makes all of these children, so a code without a child is skipped.
        if (const unsigned child = Child(code))
            FrameSetRect(child, {x, y}, {w, h});
    }
};

// The merchant's goods: the price of the chosen quantity, red while the player cannot pay it.
class CVnBuyItem : public CVnItem
{
protected:
    // The detail's quantity edit starts hidden; QuantityMaximum shows it once more than one can be
    // bought. Gold changes are registered because they move that maximum.
    void OnEntryCreate() override
    {
        FrameCreate(m_frameId, GM_GOLD_STYLE_AFFORD_CARRIED, VN_ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        if (Detail())
        {
            FrameCreate(m_frameId, 0, VN_ITEM_CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
            FrameShow(Child(VN_ITEM_CHILD_QUANTITY), false);
        }
        FrameRegisterMsg(m_frameId, ITEM_MSG_GOLD);
    }

    const char16_t* EntryForm() const override { return Detail() ? u"VnBuy-Item-Detail" : u"VnBuy-Item"; }

    // A row also claims the gold message but has nothing to recompute: it prices a single piece
    // and reports nothing to the page.
    bool OnEntryMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result) override
    {
        if (hdr.msgId != ITEM_MSG_GOLD)
            return false;
        *result = 0;
        // QuantityMaximum(false) does not reset the chosen quantity, and the price follows what
        // the edit holds under the new maximum.
        if (Detail() && m_itemId)
            PriceStep(false, QuantityMaximum(false));
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode == VN_ITEM_CHILD_QUANTITY && msg.notifyId == VN_NOTIFY_QUANTITY)
            PriceStep(false, (uint32_t)msg.wparam);
    }

    // Meant for the detail with an item: a row has no edit and would fail the second assertion.
    uint32_t Quantity() override
    {
        ASSERT_TEXT(m_itemId, "m_itemId");
        const unsigned edit = Child(VN_ITEM_CHILD_QUANTITY);
        ASSERT_TEXT(edit, "quantFrame");
        uint32_t value = 1;
        FrameSendMsg(edit, VN_QUANTITY_MSG_GET, 0, (uintptr_t)&value);
        return value;
    }

    void Refresh(bool reset) override
    {
        CVnItem::Refresh(reset);
        // Forced, because the page needs an answer for a new item even when it is the same as for
        // the last one. A row prices one piece.
        PriceStep(true, Detail() ? QuantityMaximum(reset) : 1);
    }

private:
    // Asks the page for its factor each time, so no price is kept here that could go stale.
    uint32_t UnitPrice() { return VnBuyUnitPrice(IValueOf(m_itemId), IFactorOf(m_frameId)); }

    // The edit's maximum by the player's gold and the good's kind; the quantity to price.
    uint32_t QuantityMaximum(bool reset)
    {
        const unsigned edit = Child(VN_ITEM_CHILD_QUANTITY);
        const ItemCliData* data = ItemCliGetData(m_itemId);
        // The order matters: the maximum goes to the edit first, then the reset to 1, and the
        // value is read back last, so that the returned quantity is the one the edit really holds.
        const uint32_t maximum = VnBuyMaximum(ItemCliGetGold(), UnitPrice(), data ? data->flags : 0);
        FrameSendMsg(edit, VN_QUANTITY_MSG_SET_MAXIMUM, maximum, 0);
        FrameShow(edit, maximum > 1);
        if (reset)
            FrameSendMsg(edit, VN_QUANTITY_MSG_SET_VALUE, 1, 0);
        uint32_t value = 1;
        FrameSendMsg(edit, VN_QUANTITY_MSG_GET, 0, (uintptr_t)&value);
        return value;
    }

    void PriceStep(bool force, uint32_t quantity)
    {
        // Multiplied in 64 bits: 100000 times 50000 is 5000000000, which does not fit in 32. The
        // comparison uses the full total, and only the displayed amount is capped at 0xFFFFFFFF.
        const uint64_t total = (uint64_t)UnitPrice() * quantity;
        const bool affordable = ItemCliGetGold() >= total;
        if (Detail() && (force || affordable != m_affordable))
        {
            m_affordable = affordable;
            FrameNotifyParent(m_frameId, VN_NOTIFY_ENTRY_AFFORD, affordable, 0);
        }
        FrameSendMsg(Child(VN_ITEM_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT, (uint32_t)std::min<uint64_t>(total, 0xFFFFFFFF), 0);
    }

    bool m_affordable = false;
};

// The player's own items: what the merchant pays for the chosen quantity.
class CVnSellItem : public CVnItem
{
protected:
    static constexpr uint32_t CHILD_QUANTITY_TEXT = 5, CHILD_QUANTITY = 6; // a row's text, the detail's edit
    static constexpr uint32_t QUANTITY_TEXT_EFFECTS = 16;

    void OnEntryCreate() override
    {
        FrameCreate(m_frameId, 0, VN_ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        if (Detail())
            FrameCreate(m_frameId, 0, CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
        else
            FrameSendMsg(FrameCreate(m_frameId, 0x20000 | CTLTEXT_STYLE_RIGHT, CHILD_QUANTITY_TEXT, CtlTextProc, 0, u"TxtQuantity"),
                         CTLTEXT_MSG_SET_EFFECTS, QUANTITY_TEXT_EFFECTS, 0);
    }

    const char16_t* EntryForm() const override { return Detail() ? u"VnSell-Item-Detail" : u"VnSell-Item"; }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode == CHILD_QUANTITY && msg.notifyId == VN_NOTIFY_QUANTITY)
            ShowPrice((uint32_t)msg.wparam);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        CVnItem::OnFrameLayout(layout);
        // The edit where the base puts a quantity: left on the price line.
        if (const unsigned edit = Child(CHILD_QUANTITY))
        {
            const float h = layout.clientHeight, icon = std::min(h, 48.0f);
            FrameSetRect(edit, {icon + 8, 0}, {120, std::min(std::max(16.0f, h / 2), 24.0f)});
        }
    }

    uint32_t Quantity() override
    {
        const unsigned edit = Child(CHILD_QUANTITY);
        ASSERT_TEXT(edit, "quantFrame");
        uint32_t value = 1;
        FrameSendMsg(edit, VN_QUANTITY_MSG_GET, 0, (uintptr_t)&value);
        return value;
    }

    void Refresh(bool reset) override
    {
        CVnItem::Refresh(reset);
        // The stack bounds the quantity. A new item starts at the whole stack, whereas a buy entry
        // starts at 1; on later changes the maximum moves and the chosen quantity is left to the
        // edit.
        const uint32_t stack = ItemCliGetQuantity(m_itemId);
        if (Detail())
        {
            const unsigned edit = Child(CHILD_QUANTITY);
            // Set before the value, so that a new item's value is not measured against the
            // previous item's stack.
            FrameSendMsg(edit, VN_QUANTITY_MSG_SET_MAXIMUM, stack, 0);
            if (reset)
                FrameSendMsg(edit, VN_QUANTITY_MSG_SET_VALUE, stack, 0);
            FrameShow(edit, stack > 1);
            ShowPrice(Quantity());
            return;
        }
        const unsigned text = Child(CHILD_QUANTITY_TEXT);
        FrameShow(text, stack > 1);
        if (stack > 1)
            CtlTextSetCodedText(text, TextEncodeStringArgs(TEXT_QUANTITY, 1u, stack, 0u));
        ShowPrice(stack);
    }

private:
    void ShowPrice(uint32_t quantity)
    {
        // The item's value is taken as it is, without the page's factor that the buy entries
        // apply: a value of 25 and 10 pieces show 250. Capped like the buy price, so that a large
        // total does not wrap.
        const uint64_t total = (uint64_t)IValueOf(m_itemId) * quantity;
        FrameSendMsg(Child(VN_ITEM_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT, (uint32_t)std::min<uint64_t>(total, 0xFFFFFFFF), 0);
    }
};


// A trader's good (service 12): the last known price, or a text while none is known; the detail
// shows the firm quote.
class CVnTradeBuyItem : public CVnItem
{
protected:
    // A row carries both the gold and the unknown text in the same place, and ShowPrice shows one
    // or the other. It starts with the gold hidden, as no price has come yet.
    void OnEntryCreate() override
    {
        FrameCreate(m_frameId, Detail() ? GM_GOLD_STYLE_AFFORD_CARRIED : 0, VN_ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        if (Detail())
            return;
        FrameShow(Child(VN_ITEM_CHILD_GOLD), false);
        Label(CHILD_GOLD_LABEL, TEXT_BUY_LABEL, u"TxtGoldLabel");
        FrameCreate(m_frameId, 0x8000 | CTLTEXT_STYLE_VCENTER, CHILD_GOLD_UNKNOWN, CtlTextProc,
                    (uintptr_t)TextEncodeString(TEXT_BUY_UNKNOWN), u"TxtGoldUnknown");
    }

    const char16_t* EntryForm() const override { return Detail() ? u"VnTradeBuy-Item-Detail" : u"VnTradeBuy-Item"; }

    bool OnEntryMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result) override
    {
        if (hdr.msgId != VN_TRADE_MSG_PRICE)
            return false;
        *result = 0;
        // The price comes only through this message; setting a new item does not fetch one.
        ShowPrice((uint32_t)wparam);
        return true;
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // The base puts the gold across the text's width; PlacePrice runs after it to move it to
        // the right.
        CVnItem::OnFrameLayout(layout);
        PlacePrice(layout);
    }

    // A price of 0 stands for unknown in a row. The detail has no unknown text and shows its
    // amount as it comes.
    void ShowPrice(uint32_t price)
    {
        const unsigned gold = Child(VN_ITEM_CHILD_GOLD);
        ASSERT_TEXT(gold, "goldFrameId");
        FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, price, 0);
        if (Detail())
            return;
        const unsigned unknown = Child(CHILD_GOLD_UNKNOWN);
        ASSERT_TEXT(unknown, "goldUnknownFrameId");
        FrameShow(gold, price != 0);
        FrameShow(unknown, price == 0);
    }

    void Label(uint32_t code, uint32_t text, const char16_t* name)
    {
        const unsigned label =
            FrameCreate(m_frameId, 0x8000 | CTLTEXT_STYLE_VCENTER, code, CtlTextProc, (uintptr_t)TextEncodeString(text), name);
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, LABEL_COLOUR, 0);
    }

    // The price line sits at the top right of the text: label, then the gold or the unknown text.
    void PlacePrice(const FrameMsgLayout& layout)
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // At 360 by 44 the icon is 44 and the text starts at 52; the gold takes 160 from x 196 and
        // the label 140 from x 52, which leaves a gap of 4.
        const float icon = std::min(h, 48.0f), textX = icon + 8, line = std::min(std::max(16.0f, h / 2), 24.0f);
        const float right = std::max(textX, w - 4);
        const float goldW = std::min(160.0f, std::max(0.0f, right - textX));
        if (const unsigned gold = Child(VN_ITEM_CHILD_GOLD))
            FrameSetRect(gold, {right - goldW, 0}, {goldW, line});
        if (const unsigned unknown = Child(CHILD_GOLD_UNKNOWN))
            FrameSetRect(unknown, {right - goldW, 0}, {goldW, line});
        if (const unsigned label = Child(CHILD_GOLD_LABEL))
            FrameSetRect(label, {textX, 0}, {std::max(0.0f, right - goldW - textX - 4), line});
    }

    static constexpr uint32_t CHILD_GOLD_LABEL = 5, CHILD_GOLD_UNKNOWN = 6;
    static constexpr uint32_t TEXT_BUY_LABEL = 1053, TEXT_BUY_UNKNOWN = 1054;
    static constexpr uint32_t LABEL_COLOUR = 0xFFA0A0A0;
};

// One of the player's items offered to a trader (service 13): the last known price of a batch and
// how many whole batches the stack holds.
class CVnTradeSellItem : public CVnTradeBuyItem
{
protected:
    // Replaces the buy version instead of extending it: the texts differ, and the gold has no
    // afford style, as the player receives this money.
    void OnEntryCreate() override
    {
        FrameCreate(m_frameId, 0, VN_ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        if (Detail())
            return;
        FrameShow(Child(VN_ITEM_CHILD_GOLD), false);
        Label(CHILD_GOLD_LABEL, TEXT_SELL_LABEL, u"TxtGoldLabel");
        FrameCreate(m_frameId, 0x8000 | CTLTEXT_STYLE_VCENTER, CHILD_GOLD_UNKNOWN, CtlTextProc,
                    (uintptr_t)TextEncodeString(TEXT_SELL_UNKNOWN), u"TxtGoldUnknown");
        FrameSendMsg(FrameCreate(m_frameId, CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_RIGHT, VN_ITEM_CHILD_QUANTITY_TEXT,
                                 CtlTextProc, 0, u"TxtQuantity"),
                     CTLTEXT_MSG_SET_EFFECTS, 16, 0);
    }

    // A sold good takes its form as it is reset (Refresh), by its kind.
    const char16_t* EntryForm() const override { return nullptr; }

    bool OnEntryMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result) override
    {
        if (hdr.msgId != VN_TRADE_MSG_UNIT)
            return CVnTradeBuyItem::OnEntryMsg(hdr, wparam, lparam, result);
        *result = 0;
        // At least 1, so that a unit of 0 does not reach VnTradeBatches.
        m_unitQuantity = std::max<uint32_t>(1, (uint32_t)wparam);
        if (m_itemId)
        {
            // The tooltip holds the batch size, so it is attached again when that size changes.
            if (!Detail())
                AttachTooltip();
            Refresh(false);
        }
        return true;
    }

    // Sold in batches, the tooltip tells how many batches the stack makes.
    void AttachTooltip() override
    {
        if (m_unitQuantity < 2)
            return CVnTradeBuyItem::AttachTooltip();
        const GmTipItemStackCreate tip = {m_itemId, m_unitQuantity, TIP_FLAGS};
        FrameSetTip(m_frameId, 0, GmTipItemStackProc, (uintptr_t)&tip, sizeof(tip));
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        CVnTradeBuyItem::OnFrameLayout(layout);
        const float w = layout.clientWidth, h = layout.clientHeight;
        const float icon = std::min(h, 48.0f), line = std::min(std::max(16.0f, h / 2), 24.0f);
        // The batch count lies on the icon's lower corner.
        if (const unsigned text = Child(VN_ITEM_CHILD_QUANTITY_TEXT))
            FrameSetRect(text, {2, std::max(0.0f, h - line)}, {std::min(w, icon), line});
    }

    void Refresh(bool reset) override
    {
        CVnItem::Refresh(reset);
        // The form depends on the item's kind, so it is chosen when a new item comes and kept on
        // later changes. An item without data counts as not stackable.
        if (reset)
        {
            const ItemCliData* data = ItemCliGetData(m_itemId);
            FrameApplyForm(m_frameId, Detail()                                      ? u"VnTradeSell-Item-Detail"
                                      : data && (data->flags & VN_ITEM_DATA_STACKABLE) ? u"VnTradeSell-Item"
                                                                                     : u"VnTradeSell-Item-NonStackable");
        }
        const unsigned text = Child(VN_ITEM_CHILD_QUANTITY_TEXT);
        if (!text)
            return;
        const uint32_t stack = ItemCliGetQuantity(m_itemId);
        const uint32_t batches = VnTradeBatches(stack, m_unitQuantity);
        // The count appears for goods traded in batches and for two or more single pieces. With a
        // unit of 10 and a stack of 7 it is shown, in the unaffordable colour, because the stack
        // does not fill one batch.
        const bool shown = m_unitQuantity >= 2 || batches >= 2;
        FrameShow(text, shown);
        if (!shown)
            return;
        CtlTextSetCodedText(text, TextEncodeStringArgs(TEXT_QUANTITY, 1u, batches, 0u));
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, stack < m_unitQuantity ? GM_GOLD_COLOUR_UNAFFORDABLE : GM_GOLD_COLOUR, 0);
    }

private:
    static constexpr uint32_t TEXT_SELL_LABEL = 1062, TEXT_SELL_UNKNOWN = 1063;
    uint32_t m_unitQuantity = 1;
};

// The element cache of the open crafter page; the entries read it.
VnElementCache* s_cache = nullptr;


constexpr float COST_WIDTH = 62; // the skill points' control: its icon and count
constexpr float DETAIL_HEIGHT = 155, ROW_ICON_W = 20, ROW_ICON_H = 24, ROW_GOLD_W = 80, ROW_GOLD_H = 14;

enum : uint32_t
{
    CRAFT_CHILD_FORMULA = 4,
    CRAFT_CHILD_GOLD = 5,
    CRAFT_CHILD_QUANTITY = 6, // the detail only
    CRAFT_CHILD_POINTS = 7,
};
constexpr uint32_t CRAFT_FORMULA_STYLES = 0x300 | VN_COST_STYLE_DETAIL | VN_COST_STYLE_OWN_FORM;

// One craftable item: its costs for one (a row) or for the chosen quantity (the detail).
class CVnCraftItem : public CVnItem
{
protected:
    // The skill point control starts hidden; ShowCosts shows it for a formula that costs points.
    // The two registered messages cover changes of gold and of the unspent points, both of which
    // limit how many can be made.
    void OnEntryCreate() override
    {
        FrameCreate(m_frameId, GM_GOLD_STYLE_AFFORD_CARRIED | 0x300, CRAFT_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        FrameCreate(m_frameId, CRAFT_FORMULA_STYLES, CRAFT_CHILD_FORMULA, VnFormulaProc, 0, u"Formula");
        FrameShow(FrameCreate(m_frameId, 0x301, CRAFT_CHILD_POINTS, VnSkillPointCostProc, 0, u"SkillPoint"), false);
        if (Detail())
        {
            FrameCreate(m_frameId, 0x301, CRAFT_CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
            FrameShow(Child(CRAFT_CHILD_QUANTITY), false);
        }
        FrameRegisterMsg(m_frameId, ITEM_MSG_GOLD);
        FrameRegisterMsg(m_frameId, CHAR_MSG_STAT_CHANGED);
    }

    bool OnEntryMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result) override
    {
        switch (hdr.msgId)
        {
            case VN_CRAFT_MSG_ELEMENT:
                *result = 0;
                // Uses looks through the costs of the last Update, so a changed element only
                // concerns entries whose formula needs it.
                if (m_itemId && (wparam == VN_CRAFT_ELEMENT_ANY || Uses((uint32_t)wparam)))
                    Update(false);
                return true;
            case ITEM_MSG_GOLD:
                *result = 0;
                if (m_itemId)
                    Update(false);
                return true;
            case CHAR_MSG_STAT_CHANGED:
                *result = 0;
                if (m_itemId && wparam == VN_STAT_UNSPENT_POINTS)
                    Update(false);
                return true;
            default: return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        // The maximum does not depend on the chosen quantity, so showing the costs is enough; 0 is
        // treated as 1.
        if (msg.childCode == CRAFT_CHILD_QUANTITY && msg.notifyId == VN_NOTIFY_QUANTITY)
            ShowCosts(std::max<uint32_t>(1, (uint32_t)msg.wparam));
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        CVnItem::OnFrameLayout(layout);
        if (!Detail())
            return LayoutRow(layout);
        // Right of the name: the gold, then the materials and the points, from right to left; the
        // detail puts the costs on its last line and the quantity at the left of the first.
        const float w = layout.clientWidth, h = layout.clientHeight;
        const float icon = std::min(h, 48.0f), textX = icon + 8;
        const float line = std::min(std::max(16.0f, h / 2), 24.0f);
        float right = std::max(textX, w - 4);
        // Fills the line from the right: right is the edge still free and moves left by the
        // child's width plus 4. A hidden or absent child takes no room, so its neighbour closes
        // up, and one too wide is cut at textX.
        const auto place = [&](uint32_t code, float width, float y) {
            const unsigned child = Child(code);
            if (!child || !FrameIsShown(child))
                return;
            const float x = std::max(textX, right - width);
            FrameSetRect(child, {x, y}, {right - x, line});
            right = x - 4;
        };
        // In a detail 520 wide the free edge starts at 516 and the gold takes x 420 to 516 at y 0.
        place(CRAFT_CHILD_GOLD, 96, 0);
        const float y = Detail() ? h - line : 0;
        if (Detail())
            right = std::max(textX, w - 4);
        // Measured against the room still left, as the formula's width is not fixed like that of
        // the gold and the points.
        const Vec2 formula = FrameMeasure(Child(CRAFT_CHILD_FORMULA), {std::max(0.0f, right - textX), line});
        place(CRAFT_CHILD_FORMULA, formula.x, y);
        place(CRAFT_CHILD_POINTS, COST_WIDTH, y);
        if (const unsigned edit = Child(CRAFT_CHILD_QUANTITY))
            FrameSetRect(edit, {textX, 0}, {120, line});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {std::min(msg->availableWidth, 520.0f), Detail() ? DETAIL_HEIGHT : 44.0f};
    }

    // A row: a small icon at the left and the name after it; at the right the gold, then the
    // materials and the points, from right to left, on the row's middle.
    void LayoutRow(const FrameMsgLayout& layout)
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // Works from the middle of the row: at 520 by 44 the icon lies at y 10, the gold at x 436
        // and y 15, and the next child ends at 432.
        const float middle = h / 2, line = std::min(h, 24.0f);
        FrameSetRect(Child(VN_ITEM_CHILD_ICON), {2, std::max(0.0f, middle - ROW_ICON_H / 2)}, {ROW_ICON_W, ROW_ICON_H});
        const float nameX = 2 + ROW_ICON_W + 4;
        float right = std::max(nameX, w - 4);
        const auto place = [&](uint32_t code, float width, float height) {
            const unsigned child = Child(code);
            if (!child || !FrameIsShown(child))
                return;
            const float x = std::max(nameX, right - width);
            FrameSetRect(child, {x, std::max(0.0f, middle - height / 2)}, {right - x, height});
            right = x - 4;
        };
        place(CRAFT_CHILD_GOLD, ROW_GOLD_W, ROW_GOLD_H);
        const Vec2 formula = FrameMeasure(Child(CRAFT_CHILD_FORMULA), {std::max(0.0f, right - nameX), line});
        place(CRAFT_CHILD_FORMULA, formula.x, line);
        place(CRAFT_CHILD_POINTS, COST_WIDTH, line);
        // Comes last because the name gets whatever width the costs have left.
        FrameSetRect(Child(VN_ITEM_CHILD_NAME), {nameX, std::max(0.0f, middle - line / 2)}, {std::max(0.0f, right - nameX), line});
    }

    uint32_t Quantity() override
    {
        ASSERT_TEXT(m_itemId, "m_itemId");
        const unsigned edit = Child(CRAFT_CHILD_QUANTITY);
        ASSERT_TEXT(edit, "quantityFrame");
        uint32_t value = 1;
        FrameSendMsg(edit, VN_QUANTITY_MSG_GET, 0, (uintptr_t)&value);
        // Never below 1, so the costs shown are for at least one piece.
        return std::max<uint32_t>(1, value);
    }

    void Refresh(bool reset) override
    {
        CVnItem::Refresh(reset);
        Update(reset);
    }

private:
    bool Uses(uint32_t element) const
    {
        for (unsigned n = 0; n < m_cost.materials; ++n)
            if (m_cost.material[n].element == element)
                return true;
        return false;
    }

    // Recomputes everything from the item's current data: formula, costs of one piece, the largest
    // number that can be made, then the costs shown. It runs for a new item and for changes of
    // gold, points or a material in use, so it leaves the chosen quantity alone unless reset is
    // set.
    void Update(bool reset)
    {
        const ItemCliData* data = ItemCliGetData(m_itemId);
        m_formula = ItemCliGetFormula(m_itemId);
        m_multiplier = ItemCliGetFormulaArg(m_itemId);
        const bool formula = VnCraftCostOf(m_formula, m_multiplier, &m_cost);
        if (!formula)
            LogMsg(2, "Crafter: item %u has no formula", m_itemId);
        // Nothing can be made of an item without a formula.
        const uint32_t most = s_cache && formula ? VnCraftMaximum(m_cost, ItemCliGetGold(), CharCliGetStat(VN_STAT_UNSPENT_POINTS), *s_cache,
                                                       data ? data->flags : 0)
                                      : 0;
        uint32_t quantity = 1;
        if (Detail())
        {
            const unsigned edit = Child(CRAFT_CHILD_QUANTITY);
            // The edit's maximum stays at 1 even when nothing can be made, so the detail can still
            // show what one piece costs.
            FrameSendMsg(edit, VN_QUANTITY_MSG_SET_MAXIMUM, std::max<uint32_t>(1, most), 0);
            FrameShow(edit, most > 1);
            if (reset)
                FrameSendMsg(edit, VN_QUANTITY_MSG_SET_VALUE, 1, 0);
            quantity = Quantity();
        }
        ShowCosts(quantity);
        // Both a missing formula and a missing element cache leave most at 0, which reads as not
        // craftable.
        const bool craftable = most != 0;
        // A reset reports even an unchanged answer, since it concerns a new item.
        if (reset || craftable != m_craftable)
        {
            m_craftable = craftable;
            FrameClearContent(Child(VN_ITEM_CHILD_ICON));
            if (Detail())
                FrameNotifyParent(m_frameId, VN_NOTIFY_ENTRY_AFFORD, craftable, 0);
        }
    }

    void ShowCosts(uint32_t quantity)
    {
        // The product is formed in 64 bits and capped, so that a large quantity shows the highest
        // amount instead of a wrapped small one.
        FrameSendMsg(Child(CRAFT_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT,
                     (uint32_t)std::min<uint64_t>((uint64_t)quantity * m_cost.gold, 0xFFFFFFFF), 0);
        const VnFormulaShow formula = {m_formula, m_multiplier, quantity};
        FrameSendMsg(Child(CRAFT_CHILD_FORMULA), VN_FORMULA_MSG_SHOW, (uintptr_t)&formula, 0);
        const unsigned points = Child(CRAFT_CHILD_POINTS);
        FrameShow(points, m_cost.points != 0);
        if (m_cost.points)
            FrameSendMsg(points, VN_COST_MSG_SHOW, (uint32_t)std::min<uint64_t>((uint64_t)quantity * m_cost.points, 0xFFFFFFFF), 0);
        // The formula's width and the points' visibility may have changed, and the layout places
        // the neighbouring children by both.
        FrameRequestLayout(m_frameId);
    }

    VnCraftCost m_cost;
    uint32_t m_formula = 0, m_multiplier = 1;
    bool m_craftable = false;
};

} // namespace IVnItemFile

using namespace IVnItemFile;

uintptr_t VnItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnItem>(hdr, wparam, lparam);
}

uintptr_t VnBuyItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnBuyItem>(hdr, wparam, lparam);
}

uintptr_t VnSellItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnSellItem>(hdr, wparam, lparam);
}

uintptr_t VnTradeBuyItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnTradeBuyItem>(hdr, wparam, lparam);
}

uintptr_t VnTradeSellItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnTradeSellItem>(hdr, wparam, lparam);
}

uintptr_t VnCraftItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnCraftItem>(hdr, wparam, lparam);
}

VnElementCache* VnCraftCache()
{
    return s_cache;
}

// Only the pointer is stored, so the cache has to outlive its use here or be replaced by null
// first. With null, Update counts every item as not craftable. Entries are not told of the change;
// they read the cache at their next Update.
void VnCraftSetCache(VnElementCache* cache)
{
    s_cache = cache;
}

namespace IVnItemFile
{

constexpr uint32_t UNLOCK_CHILD_TAG = 4;
constexpr uint32_t TEXT_UNLOCKED = 1076;
constexpr uint32_t UNLOCK_NAME_COLOUR = 0xFFF0F0F0;
constexpr uint32_t NAME_FLAG_COLOURED = 1;

// A component to unlock: the item entry with an "unlocked" tag once its unlock cost is 0.
class CVnUnlockItem : public CVnItem
{
protected:
    void OnEntryCreate() override
    {
        const unsigned tag = FrameCreate(m_frameId, 0x88000, UNLOCK_CHILD_TAG, CtlTextProc,
                                         (uintptr_t)TextEncodeString(TEXT_UNLOCKED), u"TxtTag");
        FrameSetMouseFlags(tag, 0, 0xFFFFFFFF);
        FrameShow(tag, false);
    }

    void Refresh(bool reset) override
    {
        // Tag and form are settled when an item is set, before the base fills in name and icon;
        // refreshes after a change leave them as they are.
        if (reset)
        {
            const bool unlocked = m_itemId && ItemCliGetCode614Value(m_itemId) == 0;
            FrameShow(Child(UNLOCK_CHILD_TAG), unlocked);
            if (unlocked)
                FrameApplyForm(m_frameId, Detail() ? u"VnUnlockItem-Item-Unlocked-Detail" : u"VnUnlockItem-Item-Unlocked");
            else
                FrameApplyForm(m_frameId, Detail() ? u"VnUnlockItem-Item-Detail" : u"VnUnlockItem-Item");
        }
        CVnItem::Refresh(reset);
        FrameSendMsg(Child(VN_ITEM_CHILD_NAME), NAME_MSG_COLOUR, UNLOCK_NAME_COLOUR, 0);
    }

    // An unlocked component's name is not coloured.
    void AdjustShowFlags(uint32_t* flags) override
    {
        CVnItem::AdjustShowFlags(flags);
        // Takes bit 1 out, turning 77 into 76 and 79 into 78. The flags then differ from the plain
        // ones, so in the detail the base fetches the description a second time with the plain
        // flags.
        if (m_itemId && ItemCliGetCode614Value(m_itemId) == 0)
            *flags &= ~NAME_FLAG_COLOURED;
    }
};

} // namespace IVnItemFile

uintptr_t VnUnlockItemEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnUnlockItem>(hdr, wparam, lparam);
}

namespace IVnItemFile
{

constexpr uint32_t CUSTOMIZE_CHILD_ROW_TAG = 5;
constexpr uint32_t TEXT_CUSTOMIZED = 979;
constexpr uint32_t CUSTOMIZED_COLOUR = 0xFFA0A0A0, PLAIN_NAME_COLOUR = 0xFFF0F0F0;
constexpr int32_t CUSTOMIZED_TEXT_STYLE = 2;

// An item at the customiser: greyed and labelled once it carries a custom text; the detail entry
// shows the price and tells the page whether the player can have the item customised.
class CVnCustomizeItem : public CVnItem
{
protected:
    void OnEntryCreate() override
    {
        if (Detail())
            FrameCreate(m_frameId, GM_GOLD_STYLE_AFFORD_CARRIED, VN_ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        else
        {
            const unsigned tag = FrameCreate(m_frameId, 0x28000, CUSTOMIZE_CHILD_ROW_TAG, CtlTextProc,
                                             (uintptr_t)TextEncodeString(TEXT_CUSTOMIZED), u"TxtCustomized");
            FrameSetMouseFlags(tag, 0, 0xFFFFFFFF);
            FrameSetTextStyle(tag, CUSTOMIZED_TEXT_STYLE);
            FrameShow(tag, false);
        }
        FrameRegisterMsg(m_frameId, ITEM_MSG_GOLD);
    }

    const char16_t* EntryForm() const override { return Detail() ? u"VnCustomize-Item-Detail" : u"VnCustomize-Item"; }

    // The result needs no setting here, as CVnItem::OnControlMsg has put 0 into it before asking.
    bool OnEntryMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*) override
    {
        if (hdr.msgId == VN_CUSTOMIZE_MSG_PRICE)
        {
            m_price = (uint32_t)wparam;
            FrameSendMsg(Child(VN_ITEM_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT, m_price, 0);
            CheckAffordable();
            return true;
        }
        if (hdr.msgId == ITEM_MSG_GOLD)
        {
            CheckAffordable();
            return true;
        }
        // Not claimed, so that the base still clears m_itemId. After this the next affordable item
        // counts as a change and is reported again.
        if (hdr.msgId == VN_ITEM_MSG_CLEAR)
        {
            // The page forgets the answer with the item.
            m_shown = false;
            m_affordable = false;
        }
        return false;
    }

    void Refresh(bool reset) override
    {
        CVnItem::Refresh(reset);
        // Has to be set before CheckAffordable, which answers false as long as no item is shown.
        m_shown = m_itemId != 0;
        const bool customized = m_itemId && ItemCliHasCustomText(m_itemId);
        FrameSendMsg(Child(VN_ITEM_CHILD_NAME), NAME_MSG_COLOUR, customized ? CUSTOMIZED_COLOUR : PLAIN_NAME_COLOUR, 0);
        if (const unsigned tag = Child(CUSTOMIZE_CHILD_ROW_TAG))
            FrameShow(tag, customized);
        CheckAffordable();
    }

private:
    void CheckAffordable()
    {
        // All of these must hold: an item on show, enough gold for the price and an item that can
        // be customised. Gold equal to the price is enough, so 5000 pays for 5000.
        const bool affordable = m_shown && m_itemId && ItemCliGetGold() >= m_price && ItemCliIsCustomizable(m_itemId);
        // Only a change is reported. The entry starts with false, so an item that cannot be
        // customised produces no notice at first.
        if (affordable == m_affordable)
            return;
        m_affordable = affordable;
        // Rows keep the state up to date as well, but the page hears it from the detail alone.
        if (Detail())
            FrameNotifyParent(m_frameId, VN_NOTIFY_ENTRY_AFFORD, affordable, 0);
    }

    uint32_t m_price = 0;
    bool m_affordable = false;
    bool m_shown = false;
};

} // namespace IVnItemFile

uintptr_t VnCustomizeItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IVnItemFile::CVnCustomizeItem>(hdr, wparam, lparam);
}
