// The vendor pages' shared parts: the page base (pending transaction, results, Exit) and the item
// entries.
#pragma once

#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/Vendor/Vendor.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Array.h"

#include <cstdint>

// The character stat of the unspent skill points.
constexpr uint32_t VN_STAT_UNSPENT_POINTS = 13;
constexpr uint32_t VN_NOTIFY_ENTRY_CLICK = 8;   // 9 with a double click
constexpr uint32_t VN_NOTIFY_ENTRY_AFFORD = 10; // a detail entry: wparam affordable
constexpr uint32_t VN_NOTIFY_ENTRY_FACTOR = 11; // wparam -> float, pre-set to 1.0
constexpr uint32_t VN_NOTIFY_QUANTITY = 7;      // the quantity edit: wparam the value
constexpr uint32_t VN_STYLE_DETAIL = 0x1000;
constexpr uint32_t VN_ITEM_STYLE_OWN_FORM = 0x2000; // the base entry applies "VnItem" or "VnItem-Detail"
// An item sold in stacks (its data flags).
constexpr uint32_t VN_ITEM_DATA_STACKABLE = 0x80000;

enum : uint32_t
{
    VN_ITEM_MSG_HIDE_SELECTION = 84,
    VN_ITEM_MSG_SHOW_SELECTION = 85,
    VN_ITEM_MSG_CLEAR = 86,
    VN_ITEM_MSG_GET_INFO = 87,  // lparam -> item id
    VN_ITEM_MSG_GET_ITEM = 88,  // lparam -> item id
    VN_ITEM_MSG_SET_ITEM = 89,  // wparam -> record whose first word is the item id
    VN_ITEM_MSG_SET_NAME_QUANTITY = 90,
    VN_ITEM_MSG_GET_QUANTITY = 91, // lparam -> the quantity edit's value
};
enum : uint32_t
{
    VN_ITEM_CHILD_ICON = 0,
    VN_ITEM_CHILD_SELECTION = 1,
    VN_ITEM_CHILD_DESCRIPTION = 2, // the detail only
    VN_ITEM_CHILD_NAME = 3,
    VN_ITEM_CHILD_GOLD = 4,
    VN_ITEM_CHILD_QUANTITY = 5,
    VN_ITEM_CHILD_QUANTITY_TEXT = 7,
};
enum : uint32_t
{
    VN_QUANTITY_MSG_GET = 84, // lparam -> value
    VN_QUANTITY_MSG_SET_STEP = 85,
    VN_QUANTITY_MSG_SET_MAXIMUM = 86,
    VN_QUANTITY_MSG_SET_VALUE = 87,
};

// Reads a word of the relayed service record.
inline uintptr_t VnServiceWord(uintptr_t record, unsigned word)
{
    return ((const uintptr_t*)record)[word];
}

// The base of every service page: it subscribes to the results, keeps the pending flag, answers
// a result of its own service and sends Exit on to the window.
class CVnPage : public UiCtlInstance
{
public:
    explicit CVnPage(uint32_t service, uint32_t messageBoxCode, const char16_t* sound)
        : m_service(service), m_messageBoxCode(messageBoxCode), m_sound(sound)
    {
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result);
    void OnFrameCreate(uintptr_t createParam) override;

protected:
    virtual void OnPageCreate(uintptr_t record) = 0;
    // A result of the page's own pending transaction (the pending flag is clear again): by
    // default the error text in the message box, or the success sound.
    virtual void OnPageResult(bool failed, uint32_t error);
    // The failure box under the page's message box code, replacing one still open.
    void ShowFailure(const uint16_t* codedText);
    void SetPending() { m_pending = true; }
    bool Pending() const { return m_pending; }
    void Exit();
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

private:
    uint32_t m_service;
    uint32_t m_messageBoxCode;
    const char16_t* m_sound;
    bool m_pending = false;
};

// Entry procedures of the pages.
uintptr_t VnBuyItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnSellItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnCraftItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A component of the item unlock page: an "unlocked" tag (child 4) once it is unlocked.
// The customiser's entries: message 91 sets the price (the detail entry shows it in its gold
// display); the detail entry tells the page whether the player can pay for its item (10).
uintptr_t VnCustomizeItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
constexpr uint32_t VN_CUSTOMIZE_MSG_PRICE = 91;
uintptr_t VnUnlockItemEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The crafter's entries: the player's holding of an element changed (41: any). They read the
// element cache of the open crafter page.
constexpr uint32_t VN_CRAFT_MSG_ELEMENT = 92;
constexpr uint32_t VN_CRAFT_ELEMENT_ANY = 41;
class VnElementCache;
VnElementCache* VnCraftCache();
void VnCraftSetCache(VnElementCache* cache);
uintptr_t VnTradeBuyItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnTradeSellItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The trader's entries: the last known or quoted price (0: none known), and the batch size.
constexpr uint32_t VN_TRADE_MSG_PRICE = 91;
constexpr uint32_t VN_TRADE_MSG_UNIT = 92;

// The filter buttons of the trader and the unlock pages (a profession, an item type): radio
// buttons of 32 by 32 that keep their value (96 sets it and its tooltip, 95 answers it). Each kind
// draws the background of its value (the next image while pushed), the check mark over it while
// checked and the light over both while under the mouse; the image lists are the class's. A
// profession button's tooltip names the profession and opens from the button's upper right
// corner; an item-type button's names the kinds of upgrade that fit the type (VnItemTypeTip).
constexpr uint32_t VN_FILTER_MSG_GET = 95, VN_FILTER_MSG_SET = 96;
// A profession button's styles; the group's first button adds CTLBTN_STYLE_GROUP.
constexpr uint32_t VN_PROFESSION_BUTTON_STYLES = CTLBTN_STYLE_RADIO | FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t VN_PROFESSION_TIP_ANCHOR = FRAME_TIP_RIGHT | FRAME_TIP_TOP;
constexpr uint32_t VN_PROFESSION_TIP_ALIGN = FRAME_TIP_LEFT | FRAME_TIP_BOTTOM;
constexpr Vec2 VN_PROFESSION_TIP_OFFSET = {0, 0};
uintptr_t VnProfessionFilterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnItemTypeFilterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A profession button of a page, named (or not) and given its profession.
unsigned VnProfessionButtonCreate(unsigned page, uint32_t code, uint32_t styles, uint32_t profession, const char16_t* name);
void VnItemTypeTip(unsigned button, uint32_t type);

// Appends a coded text, between a colour's mark-up and "</c>" when `markup` is given.
constexpr const char16_t* VN_MARKUP_WARNING = u"<c=@Warning>";
constexpr const char16_t* VN_MARKUP_QUEST = u"<c=@Quest>";
void VnAppendColoured(TArray<uint16_t>* out, const uint16_t* coded, const char16_t* markup);

// A class's image list over one art: made when the class is registered (FRAME_MSG_CLASS_INIT),
// closed when it is removed (FRAME_MSG_CLASS_SHUTDOWN); every other message leaves it. A class
// procedure calls it first with each message it gets.
void VnClassImageList(const FrameMsgHdr& hdr, HFrameImageList* list, uint32_t art, const Coord2u& imageDims,
                      const Coord2u& artDims, unsigned images);

// A page's goods: a scrolling view on a panel (child `code`, "ListItems") whose page is a frame
// list that keeps one selection, passes it on when the selected good goes and selects the first
// good as it comes. Returns the list.
unsigned VnGoodsList(unsigned page, uint32_t code);
// The list of a page's goods view.
unsigned VnGoodsListOf(unsigned view);

// A button of a page.
unsigned VnButton(unsigned page, uint32_t code, uint32_t text, bool disabled,
                  const char16_t* name = nullptr);
