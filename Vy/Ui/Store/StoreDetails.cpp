/*
 * Builds and runs the page that shows a single store item. The children are created once, and
 * ShowItem then fills, shows or hides them for an item; the show message and the cart broadcasts
 * both go through it. m_item is the state the handlers share, and while it holds DETAILS_NO_ITEM
 * the page measures and lays out nothing. Measuring and layout add up the same pieces separately,
 * so a change of spacing or order in one has to be made in the other. The link lookup at the end
 * uses only its arguments and a fixed table.
 */
#include "Vy/Ui/Store/StoreDetails.h"

#include "Vy/Ui/Store/StoreFiles.h"
#include "Vy/Ui/Store/StorePages.h"
#include "Vy/Ui/Store/StoreSkillList.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

constexpr uint32_t DETAILS_TEXT_ADD = 32948;
constexpr uint32_t DETAILS_TEXT_REASON = 54242;
constexpr uint32_t DETAILS_TEXT_SKILLS = 54218;
constexpr uint32_t DETAILS_REASON_COLOR = 0xFFFC423B;
constexpr int32_t DETAILS_TEXT_STYLE = 7; // the price and the reason
constexpr uint32_t DETAILS_PICTURE_TEXTURE_FLAGS = 48;
constexpr float DETAILS_PICTURE_SIZE = 128.0f;
// Taken off the text's width in both measuring and layout. With a page 400 wide and a half line of
// 8, the text gets 400 - 16 - 30 = 354.
constexpr float DETAILS_TEXT_INSET = 30.0f;
constexpr float DETAILS_SKILLS_GAP = 25.0f;
// Marks that no item has been shown yet; it must never reach ConstStoreGetItem, so users of m_item
// test for it first.
constexpr uint32_t DETAILS_NO_ITEM = 0xFFFFFFFFu;

// Compared with ConstStoreItem::value. The kind decides which arguments the description receives
// and which of the two layouts is used.
enum : uint32_t
{
    DETAILS_KIND_PLAIN = 0,
    DETAILS_KIND_PICTURED = 1,
    DETAILS_KIND_OTHER = 2,
    DETAILS_KIND_SKILL_PACK = 3,
};

// Links of kinds 2 and 3 by item: {first item, last item, kind-2 URL, kind-3 URL}.
struct IDetailsLinks
{
    uint32_t first, last;
    unsigned kind2, kind3;
};
// Both ends of a range are inclusive and the ranges do not overlap, so the order of rows does not
// matter. A URL of 0 means that the items have no link of that kind.
const IDetailsLinks s_detailsLinks[] = {
    {58, 58, 41, 46}, {59, 59, 42, 46}, {60, 60, 43, 45}, {61, 61, 40, 0},
    {62, 62, 44, 47}, {68, 86, 50, 0},  {90, 99, 50, 0},  {87, 89, 51, 0},
};

// The parameter block is a local whose address goes to FrameCreate, so it is valid only until that
// call returns.
unsigned IDetailsButton(unsigned parent, uint32_t styles, uint32_t code, uint32_t text, const char16_t* name)
{
    const CtlBtnCreateParam param = {TextEncodeString(text)};
    return FrameCreate(parent, styles, code, UiCtlBtnFrameProc, (uintptr_t)&param, name);
}

class CStoreDetails : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameCreate(m_frameId, 0x300, STORE_DETAILS_PICTURE, CtlImgProc, 0, u"Picture");
        const CtlTextMlCreateParam text = {nullptr};
        FrameCreate(m_frameId, 0x300, STORE_DETAILS_TEXT, CtlTextMlProc, (uintptr_t)&text, u"Text");
        FrameCreate(m_frameId, 0x300, STORE_DETAILS_BADGE_0, StoreBadgeProc, 0, u"Badge");
        FrameCreate(m_frameId, 0x300, STORE_DETAILS_BADGE_1, StoreBadgeProc, 1, u"Badge");
        // The list starts closed. When open it covers most of the page, over the other children,
        // so it gets a depth of its own.
        const unsigned list = FrameCreate(m_frameId, 0x300, STORE_DETAILS_SKILL_LIST, StoreSkillListProc, 0, u"Skills");
        FrameSetDepth(list, 1);
        FrameShow(list, false);
        IDetailsButton(m_frameId, 0x300 | CTLBTN_STYLE_CHECKBOX | UI_BTN_STYLE_FRAMED, STORE_DETAILS_SKILLS_BUTTON,
                       DETAILS_TEXT_SKILLS, u"SkillsButton");
        IDetailsButton(m_frameId, 0x300 | UI_BTN_STYLE_FRAMED, STORE_DETAILS_ADD, DETAILS_TEXT_ADD, u"Add");
        // The reason's wording and colour are fixed here; later code only shows or hides it. The
        // price starts without text and is filled by ShowItem.
        const unsigned reason = FrameCreate(m_frameId, 0x301, STORE_DETAILS_REASON, UiCtlTextFrameProc,
                                            (uintptr_t)TextEncodeString(DETAILS_TEXT_REASON), u"Reason");
        FrameSetTextStyle(reason, DETAILS_TEXT_STYLE);
        FrameSendMsg(reason, CTLTEXT_MSG_SET_COLOR, DETAILS_REASON_COLOR, 0);
        FrameSetTextStyle(FrameCreate(m_frameId, 0x300, STORE_DETAILS_PRICE, UiCtlTextFrameProc, 0, u"Price"),
                          DETAILS_TEXT_STYLE);
        for (uint32_t msg : {STORE_MSG_ADD_TO_CART, STORE_MSG_REMOVE_FROM_CART, STORE_MSG_CART_ITEM_REPLACED,
                             STORE_MSG_CART_REGION_DONE, STORE_MSG_UPDATE_IN_CART})
            FrameRegisterMsg(m_frameId, msg);
        // Nothing is known about an item yet, so these stay hidden until the first ShowItem
        // decides which of them apply.
        for (uint32_t code : {STORE_DETAILS_PICTURE, STORE_DETAILS_SKILLS_BUTTON, STORE_DETAILS_ADD, STORE_DETAILS_REASON,
                              STORE_DETAILS_PRICE, STORE_DETAILS_TEXT})
            FrameShow(FrameGetChild(m_frameId, code), false);
    }

    // Answers true for the page's two own messages and false for the store broadcasts, even when a
    // broadcast made the page change.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case STORE_DETAILS_MSG_SHOW:
                ShowItem((uint32_t)wparam);
                return true;
            case STORE_DETAILS_MSG_GET_ITEM:
                if (lparam)
                    *(uint32_t*)lparam = m_item;
                return true;
            case STORE_MSG_ADD_TO_CART:
            case STORE_MSG_REMOVE_FROM_CART:
            case STORE_MSG_UPDATE_IN_CART:
                // Showing the same item again refreshes its price and button state. It also closes
                // an open skill list, because ShowItem hides the list each time.
                if (m_item != DETAILS_NO_ITEM)
                    ShowItem(m_item);
                return false;
            case STORE_MSG_CART_ITEM_REPLACED:
                // wparam points to two ids, the replaced item and its replacement. For {58, 60}, a
                // page showing 58 moves to 60 and a page showing any other item stays as it is.
                if (wparam && m_item != DETAILS_NO_ITEM && ((const uint32_t*)wparam)[0] == m_item)
                    ShowItem(((const uint32_t*)wparam)[1]);
                return false;
            case STORE_MSG_CART_REGION_DONE:
                if (m_item != DETAILS_NO_ITEM)
                {
                    const ConstStoreItem* variant = StoreRegionalVariant(ConstStoreGetItem(m_item), StorePlayerRegion());
                    // The page is rebuilt only when the variant is a different item, so an open
                    // skill list survives when the shown item is already the right one.
                    if (variant->id != m_item)
                        ShowItem(variant->id);
                }
                return false;
            default:
                return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        switch (notify.childCode)
        {
            case STORE_DETAILS_ADD:
                if (notify.notifyId == 7 && m_item != DETAILS_NO_ITEM)
                    OnAdd();
                break;
            case STORE_DETAILS_SKILLS_BUTTON:
                if (notify.notifyId == 7)
                {
                    // The list's visibility is the real state. It is toggled first and then read
                    // back for the button's check mark, so the two cannot disagree.
                    const unsigned list = Child(STORE_DETAILS_SKILL_LIST);
                    FrameShow(list, !FrameIsShown(list));
                    SetChecked(FrameIsShown(list));
                    FrameRequestLayout(m_frameId);
                    StorePlayClick();
                }
                break;
            case STORE_DETAILS_SKILL_LIST:
                if (notify.notifyId == 8 && notify.wparam == 1)
                {
                    // The list can also be closed from its own side; the button has to be
                    // unchecked here because it was not pressed.
                    FrameShow(Child(STORE_DETAILS_SKILL_LIST), false);
                    SetChecked(false);
                    FrameRequestLayout(m_frameId);
                }
                break;
            case STORE_DETAILS_TEXT:
                if (notify.notifyId == 8 && m_item != DETAILS_NO_ITEM)
                    if (const unsigned url = StoreDetailsLinkUrl(m_item, (uint32_t)notify.wparam, NetGameClientGetTerritory()))
                        UiOpenUrlById(url);
                break;
            default:
                break;
        }
    }

    // Works downwards with y as the distance from the page's top edge, starting with the text. The
    // Place helpers turn that distance into frame coordinates and return the height used, which
    // moves y on.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (m_item == DETAILS_NO_ITEM)
            return;
        const float w = layout.clientWidth, h = HalfLine();
        // PlaceSized reads m_top, so it must be set before the first child is placed.
        m_top = layout.clientHeight;
        const uint32_t kind = Kind();
        float y = h;
        const float textHeight = Place(STORE_DETAILS_TEXT, h, y, w - 2 * h - DETAILS_TEXT_INSET);
        y += textHeight + h;
        if (kind == DETAILS_KIND_SKILL_PACK)
        {
            y += DETAILS_SKILLS_GAP;
            // A column of the skills button over the picture; the add button, the price and the
            // reason beside it.
            const float button = Place(STORE_DETAILS_SKILLS_BUTTON, h, y, 0);
            PlaceSized(STORE_DETAILS_PICTURE, h, y + button + h, DETAILS_PICTURE_SIZE, DETAILS_PICTURE_SIZE);
            // The left column is as wide as the wider of button and picture. With a half line of 8
            // and a button 100 wide, the right column starts at 8 + 128 + 8 = 144. The picture's
            // width is reserved even while the picture is hidden.
            const float column = h + std::max(Width(STORE_DETAILS_SKILLS_BUTTON), DETAILS_PICTURE_SIZE) + h;
            float right = y, widest = Width(STORE_DETAILS_ADD);
            right += Place(STORE_DETAILS_ADD, column, right, 0) + h;
            if (Shown(STORE_DETAILS_PRICE))
            {
                widest = std::max(widest, Width(STORE_DETAILS_PRICE));
                Place(STORE_DETAILS_PRICE, column, right, 0);
            }
            // The reason stands to the right of the wider of the add button and the visible price,
            // level with the top of the skills button.
            const float reasonX = column + widest + h;
            // Place reads a width of 0 or less as the child's own width, so a page too narrow for
            // the reason passes 1 instead. With w 200, reasonX 260 and h 8 the difference would be
            // -68.
            if (Shown(STORE_DETAILS_REASON))
                Place(STORE_DETAILS_REASON, reasonX, y, std::max(w - reasonX - h, 1.0f));
        }
        else
        {
            if (kind == DETAILS_KIND_PICTURED && Shown(STORE_DETAILS_PICTURE))
                y += PlaceSized(STORE_DETAILS_PICTURE, h, y, DETAILS_PICTURE_SIZE, DETAILS_PICTURE_SIZE) + h;
            y += Place(STORE_DETAILS_ADD, h, y, 0);
            // UpdateAddState shows the price only when the item can be added and the reason only
            // when it cannot, so at most one of them takes up room here. From y 100 with h 8, a
            // child 20 high is placed at 108 and y becomes 128.
            for (uint32_t code : {STORE_DETAILS_REASON, STORE_DETAILS_PRICE})
                if (Shown(code))
                    y += h + Place(code, h, y + h, w - 2 * h);
        }
        const unsigned list = Child(STORE_DETAILS_SKILL_LIST);
        // An open list covers the middle of the page, leaving a tenth free on each side: on a page
        // 500 wide it runs from 50 to 450.
        if (FrameIsShown(list))
            FrameSetRect(list, {0.1f * w, 0.1f * layout.clientHeight}, {0.8f * w, 0.8f * layout.clientHeight});
    }

    // Takes the full available width and answers the height that OnFrameLayout will use, so both
    // must follow the same spacing.
    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        if (m_item == DETAILS_NO_ITEM)
            return;
        const float w = measure->availableWidth, h = HalfLine();
        const float text = Measure(STORE_DETAILS_TEXT, w - 2 * h - DETAILS_TEXT_INSET).y;
        const float add = Measure(STORE_DETAILS_ADD, 0).y;
        // With h 8, text 100 and add button 24 this is 140. A visible price 16 high adds 24, and
        // the closing half line makes 172.
        float height = h + text + h + add;
        const uint32_t kind = Kind();
        if (kind == DETAILS_KIND_SKILL_PACK)
        {
            // The taller of the two columns counts. A button of 24 gives 24 + 8 + 128 = 160, and
            // with h 8 and text 100 the page becomes 8 + 100 + 8 + 25 + 160 + 8 = 309. This
            // replaces the sum above.
            const float column = std::max(Measure(STORE_DETAILS_SKILLS_BUTTON, 0).y + h + DETAILS_PICTURE_SIZE, add);
            height = h + text + h + DETAILS_SKILLS_GAP + column + h;
        }
        else
        {
            if (kind == DETAILS_KIND_PICTURED && Shown(STORE_DETAILS_PICTURE))
                height += DETAILS_PICTURE_SIZE + h;
            for (uint32_t code : {STORE_DETAILS_REASON, STORE_DETAILS_PRICE})
                if (Shown(code))
                    height += h + Measure(code, w - 2 * h).y;
            height += h;
        }
        measure->result = {w, height};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool Shown(uint32_t code) const { return FrameIsShown(Child(code)); }
    // Needs a valid m_item; callers check for DETAILS_NO_ITEM first.
    uint32_t Kind() const { return ConstStoreGetItem(m_item)->value; }
    // The unit of all margins and gaps on the page, so the spacing follows the text size.
    float HalfLine() const { return FrameGetTextHeight(m_frameId) / 2; }
    // Clamps the width because page width minus margins can fall below zero on a narrow page. A
    // width of 0 asks for the child's own size.
    Vec2 Measure(uint32_t code, float width) const { return FrameMeasure(Child(code), {std::max(width, 0.0f), 0}); }
    float Width(uint32_t code) const { return Measure(code, 0).x; }
    void SetChecked(bool checked) { FrameSendMsg(Child(STORE_DETAILS_SKILLS_BUTTON), CTLBTN_MSG_SET_CHECKED, checked, 0); }

    // Places a child `top` below the page's top edge at x; width 0 takes the child's own. Answers
    // its height.
    float Place(uint32_t code, float x, float top, float width)
    {
        const Vec2 size = Measure(code, width);
        return PlaceSized(code, x, top, width > 0 ? width : size.x, size.y);
    }

    float PlaceSized(uint32_t code, float x, float top, float width, float height)
    {
        // Frame coordinates count upwards from the bottom edge. With m_top 600, a child 40 high
        // placed 10 below the top gets y = 600 - 10 - 40 = 550.
        FrameSetRect(Child(code), {x, m_top - top - height}, {width, height});
        return height;
    }

    // Switches the page to an item, or refreshes the current one. Button state and price come
    // first, then the files and the text for the item's kind, and last a new layout, since heights
    // may have changed.
    void ShowItem(uint32_t item)
    {
        // Refused before m_item changes, so the page keeps showing the item it had.
        if (item >= CONST_STORE_ITEMS)
        {
            LogMsg(LOG_ERROR, "StoreDetails: item %u is not in the store table; not shown", item);
            return;
        }
        // Must come before UpdateAddState, which asks the cart about m_item.
        m_item = item;
        UpdateAddState();
        FrameShow(Child(STORE_DETAILS_BADGE_1), false);
        FrameShow(Child(STORE_DETAILS_BADGE_0), false);
        const ConstStoreItem* row = ConstStoreGetItem(item);
        // Without a cart the price keeps its old text, but UpdateAddState has already hidden it.
        if (CShopCart* cart = StoreFindCart())
        {
            StorePriceRecord record;
            cart->PriceOf(item, &record);
            StoreSetPriceText(Child(STORE_DETAILS_PRICE), record);
        }
        uint32_t files[STORE_ITEM_FILES];
        StoreItemFiles(row, files);
        // Asks for the item's files so that they start loading; slots holding 0 are skipped. The
        // handles stay open until StoreFileReleaseAll.
        for (unsigned i = 0; i < STORE_ITEM_FILES; ++i)
            m_fileReady[i] = files[i] && StoreFileRequest(files[i], false);

        const unsigned text = Child(STORE_DETAILS_TEXT);
        // The encoded name is passed by pointer as argument 10 of the description, so this array
        // has to outlive the calls below.
        TArray<uint16_t> name;
        TextEncodeInto(&name, row->text2, 0);
        switch (row->value)
        {
            case DETAILS_KIND_PLAIN:
            case DETAILS_KIND_PICTURED:
            case DETAILS_KIND_OTHER: // shown as plain text: the page never keeps another item's words
                // The arguments are pairs of slot number and value, ended by 0. Here slots 1 to 3
                // hold the first three files.
                CtlTextMlSetCodedText(text, TextEncodeStringArgs(row->text3, 1, files[0], 2, files[1], 3, files[2], 10,
                                                                 name.Ptr(), 0));
                FrameShow(text, true);
                FrameShow(Child(STORE_DETAILS_SKILLS_BUTTON), false);
                FrameShow(Child(STORE_DETAILS_PICTURE), false);
                break;
            case DETAILS_KIND_SKILL_PACK:
            {
                // The list is filled before the text is set because filling it supplies the counts
                // the text quotes.
                StoreSkillCounts counts = {0, 0};
                FrameSendMsg(Child(STORE_DETAILS_SKILL_LIST), STORE_SKILL_MSG_FILL, item, (uintptr_t)&counts);
                // The slots differ from the plain kinds: 3 to 5 hold the total, core and other
                // counts, and the third file moves to 6. With 10 core and 5 other skills, slot 3
                // gets 15.
                CtlTextMlSetCodedText(text, TextEncodeStringArgs(row->text3, 1, files[0], 2, files[1], 3,
                                                                 counts.core + counts.other, 4, counts.core, 5,
                                                                 counts.other, 6, files[2], 10, name.Ptr(), 0));
                FrameShow(text, true);
                FrameShow(Child(STORE_DETAILS_SKILLS_BUTTON), true);
                SetChecked(false);
                ShowPicture(files[3]);
                break;
            }
            default:
                break; // an unknown kind keeps text, picture and layout
        }
        FrameShow(Child(STORE_DETAILS_SKILL_LIST), false);
        FrameClearContent(m_frameId);
        FrameRequestLayout(m_frameId);
    }

    // Hides the picture for file id 0, so a pack without one does not keep the picture of the item
    // shown before.
    void ShowPicture(uint32_t fileId)
    {
        const unsigned picture = Child(STORE_DETAILS_PICTURE);
        if (!fileId)
        {
            FrameShow(picture, false);
            return;
        }
        char16_t path[16];
        FileMakeArchivePath(fileId, path);
        const HGrTexture texture = GrTextureCreateFromFile(path, DETAILS_PICTURE_TEXTURE_FLAGS);
        CtlImgRec image = {texture, {1, 1}, {0, 0}, {DETAILS_PICTURE_SIZE, DETAILS_PICTURE_SIZE}};
        FrameSendMsg(picture, 86, (uintptr_t)&image, 0);
        // Closed only after the message, because the image record carries this handle.
        HandleCloseSafe(texture);
        FrameShow(picture, true);
    }

    // Sets button, price and reason together from the cart's answer for m_item. An item that can
    // be added shows its price; one refused while already in the cart shows neither price nor
    // reason, only the disabled button.
    void UpdateAddState()
    {
        CShopCart* cart = StoreFindCart();
        // A missing cart counts as a full one: the button is disabled and the reason appears.
        const unsigned reason = cart ? cart->CanAdd(m_item) : STORE_CART_FULL;
        const bool can = reason == STORE_CART_CAN_ADD;
        const unsigned add = Child(STORE_DETAILS_ADD);
        FrameShow(add, true);
        FrameEnable(add, can);
        FrameShow(Child(STORE_DETAILS_PRICE), can);
        FrameShow(Child(STORE_DETAILS_REASON), !can && !(cart && cart->QuantityOf(m_item)));
    }

    void OnAdd()
    {
        CShopCart* cart = StoreFindCart();
        // Asks the cart again at the moment of the press, since the button's state dates from the
        // last refresh.
        if (!cart || cart->CanAdd(m_item) != STORE_CART_CAN_ADD)
            return;
        uint32_t files[STORE_ITEM_FILES];
        StoreItemFiles(ConstStoreGetItem(m_item), files);
        const Rect text = FrameGetClientRect(Child(STORE_DETAILS_TEXT));
        StoreDetailsPicture picture = {files[0], text.x0, text.y0, text.x1 - text.x0, text.y1 - text.y0, 0, 0, 0, 0};
        // The parent is told before the cart changes, while the text still stands where it was
        // pressed from. The record is a local, so its address is valid only during this call; its
        // last four fields go out as 0.
        FrameNotifyParent(m_frameId, 7, 0, (uintptr_t)&picture);
        cart->Add(m_item);
        UpdateAddState();
        StorePlayClick();
    }

    uint32_t m_fileReady[STORE_ITEM_FILES] = {};
    uint32_t m_item = DETAILS_NO_ITEM;
    // The page's height from the last layout, used to turn distances from the top into frame
    // coordinates.
    float m_top = 0;
};

} // namespace

unsigned StoreDetailsLinkUrl(uint32_t item, uint32_t linkKind, uint32_t territory)
{
    // Kind 1 ignores the item. Otherwise the item's range decides: item 75 with kind 2 gives 50,
    // item 61 with kind 3 gives 0, and item 63 is in no range and gives 0.
    if (linkKind == 1)
        return territory == 2 ? 49 : 48;
    if (linkKind != 2 && linkKind != 3)
        return 0;
    for (const IDetailsLinks& links : s_detailsLinks)
        if (item >= links.first && item <= links.last)
            return linkKind == 2 ? links.kind2 : links.kind3;
    return 0;
}

uintptr_t StoreDetailsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CStoreDetails>(hdr, wparam, lparam);
}
