// The gold display and its two coins.
#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/Items/GmItemDrag.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

// Draws an amount of gold as numbers beside coins and lets a coin be dragged as the whole of a
// counter. GmGoldProc hosts CGmGold, which creates the texts and two CGmGoldCoin children, then
// passes each amount through GmGoldSplit for the numbers and GmGoldColour for the affordability
// colour. Counter broadcasts reach both classes separately: the display shows or recolours, the
// coin updates its cursor. A drag runs from the coin's mouse-down through ICoinProc to DragEnded,
// whose notification CGmGold passes on to its own parent. Coins share an image list by duplicating
// the handle, so the creator closes its own copy after creating them.
constexpr uint32_t COIN_STYLE_CARRIED = 0x1000, COIN_STYLE_STORAGE = 0x2000;
constexpr uint32_t NUMBER_STYLES = 0xA8300;
constexpr uint32_t TEXT_NUMBER = 4, TEXT_LABEL = 31685, TEXT_GOLD_TIP = 765, TEXT_PLATINUM_TIP = 766;
constexpr unsigned IMAGE_PLATINUM = 0, IMAGE_GOLD = 1;

// Handed to ICoinProc by address through FrameCreate's create parameter and living on the
// creator's stack, so the coin must copy what it needs during creation. The list stays the
// creator's to close.
struct ICoinCreate
{
    unsigned image;
    HFrameImageList list;
};

// The words of a gold counter broadcast: {inventory, new value}.
uint32_t ICounterValue(uintptr_t wparam)
{
    // A broadcast without words counts as zero gold instead of being dereferenced.
    return wparam ? ((const uint32_t*)wparam)[1] : 0;
}

// Declared ahead because OnFrameMouseDown passes it as the drag frame's procedure, while its body
// needs the complete CGmGoldCoin.
uintptr_t IDragImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// One coin picture. With a carried or storage style it follows the counters and can be dragged
// while its own counter is not zero; with neither style it is a disabled picture. A non-zero
// m_dragImage is what marks a drag in progress.
class CGmGoldCoin : public UiCtlInstance
{
public:
    ~CGmGoldCoin() override
    {
        // The drag frame keeps a plain pointer to this coin as its user data, so a coin destroyed
        // during a drag must take that frame down too, or the next paint would read a dead object.
        if (m_dragImage)
            FrameDestroyDragFrame();
        if (m_list)
            HandleClose(m_list);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != ITEM_MSG_GOLD && hdr.msgId != ITEM_MSG_STORAGE_GOLD)
            return false;
        *result = 0;
        // The broadcast's value is not used: Draggable reads the counter again, so one path serves
        // both messages and the coin need not know which counter changed.
        RefreshCursor();
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        const ICoinCreate& create = *(const ICoinCreate*)createParam;
        m_image = create.image;
        // Duplicated because the creator closes its handle right after FrameCreate returns. The
        // destructor closes this copy.
        m_list = create.list ? HandleDuplicate(create.list) : HFrameImageList{};
        // The test passes if either style bit is set. A coin with neither has no counter to
        // follow, so it registers nothing and is disabled, which also makes OnFrameMouseDown
        // return early.
        if (FrameTestStyles(m_frameId, COIN_STYLE_CARRIED | COIN_STYLE_STORAGE))
        {
            FrameRegisterMsg(m_frameId, ITEM_MSG_GOLD);
            FrameRegisterMsg(m_frameId, ITEM_MSG_STORAGE_GOLD);
            RefreshCursor();
        }
        else
            FrameEnable(m_frameId, false);
        FrameClearContent(m_frameId);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (m_list)
            UiAddImage(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, m_list, m_image, 5);
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        // Draggable is asked again at the moment of the click, so a counter at zero starts no drag
        // whatever the cursor last showed.
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT || !FrameIsEnabled(m_frameId) || !Draggable())
            return;
        const bool carried = FrameTestStyles(m_frameId, COIN_STYLE_CARRIED) != 0;
        ASSERT_TEXT(!m_dragImage, "!m_dragModel");
        m_dragImage = FrameCreateDragFrame(0, IDragImageProc, 0, {GM_GOLD_COIN_SIZE, GM_GOLD_COIN_SIZE},
                                           {GM_GOLD_COIN_SIZE / 2, GM_GOLD_COIN_SIZE / 2});
        if (m_dragImage)
        {
            // IDragImageProc finds its coin through this pointer. A paint that came before it was
            // set would find null and draw no coin.
            FrameSetUserData(m_dragImage, (uintptr_t)this);
            FrameClearContent(m_dragImage);
        }
        // The kind tells the receiver which counter is meant, 3 for carried and 4 for storage. The
        // data pointer is null and the size 0, as no amount travels with the drag.
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0,
                       carried ? GM_GOLD_DRAG_KIND_CARRIED : GM_GOLD_DRAG_KIND_STORAGE, nullptr, 0);
    }

    // Reached from ICoinProc while a drag image exists. The handle is zeroed before the parent is
    // told, so Dragging is already false if the parent's answer leads back to this coin, and the
    // destructor will not destroy the frame a second time.
    void DragEnded(const FrameDragMsg& msg)
    {
        RefreshCursor();
        ASSERT_TEXT(m_dragImage, "m_dragModel");
        FrameDestroyDragFrame();
        m_dragImage = 0;
        FrameNotifyParent(m_frameId, GM_GOLD_NOTIFY_DRAG_ENDED, msg.acceptance, 0);
    }

    void DragOverTarget(uintptr_t acceptance)
    {
        GmItemDragCursorSet(m_frameId, acceptance != 0);
    }

    bool Dragging() const { return m_dragImage != 0; }
    HFrameImageList List() const { return m_list; }
    unsigned Image() const { return m_image; }

private:
    // The carried style is tested first and wins if both are set. A coin with neither style is
    // never draggable.
    bool Draggable() const
    {
        if (FrameTestStyles(m_frameId, COIN_STYLE_CARRIED))
            return ItemCliGetGold() != 0;
        if (FrameTestStyles(m_frameId, COIN_STYLE_STORAGE))
            return ItemCliGetStorageGold() != 0;
        return false;
    }

    void RefreshCursor() { GmItemGrabCursorSet(m_frameId, Draggable()); }

    unsigned m_image = 0;
    HFrameImageList m_list = {};
    // The frame id of the picture under the cursor, 0 when no drag is running. OnFrameMouseDown
    // sets it and DragEnded clears it.
    unsigned m_dragImage = 0;
};

// The coin under the cursor while its gold is dragged.
uintptr_t IDragImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Draws with the coin's own list and image index, so the dragged picture matches the coin it
    // came from. Each message, painted or not, still goes on to the default procedure.
    if (hdr.msgId == FRAME_MSG_PAINT && wparam)
        if (const CGmGoldCoin* coin = (const CGmGoldCoin*)FrameGetUserData(hdr.frameId))
            if (coin->List())
            {
                const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
                UiAddImage(hdr.frameId, {0, 0, paint.clientWidth, paint.clientHeight}, coin->List(),
                           coin->Image(), 5);
            }
    return FrameDefProc(hdr, wparam, lparam);
}

// Handles the two drag messages before the common dispatch, since OnControlMsg does not take them.
// Both then continue to FrameProc like the rest.
uintptr_t ICoinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_DRAG_END:
            // The slot behind hdr.param has to be filled before Ptr may be used, and Dragging
            // keeps DragEnded from running without a drag image, which it asserts.
            if (hdr.param && *hdr.param && wparam && UiCtlInstance::Ptr<CGmGoldCoin>(hdr)->Dragging())
                UiCtlInstance::Ptr<CGmGoldCoin>(hdr)->DragEnded(*(const FrameDragMsg*)wparam);
            break;
        case FRAME_MSG_DRAG_MOVE:
            if (hdr.param && *hdr.param && wparam && UiCtlInstance::Ptr<CGmGoldCoin>(hdr)->Dragging())
                UiCtlInstance::Ptr<CGmGoldCoin>(hdr)->DragOverTarget(((const FrameDragMsg*)wparam)->acceptance);
            break;
        default: break;
    }
    return UiCtlInstance::FrameProc<CGmGoldCoin>(hdr, wparam, lparam);
}

// The display row. m_amount is the one piece of state; the styles are read from the frame each
// time, and visibility is kept in the child frames, where layout and measuring look it up.
class CGmGold : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_GOLD_MSG_SET_AMOUNT: Show((uint32_t)wparam); return true;
            case ITEM_MSG_GOLD:
            case ITEM_MSG_STORAGE_GOLD:
            {
                const uint32_t followed = hdr.msgId == ITEM_MSG_GOLD ? GM_GOLD_STYLE_CARRIED : GM_GOLD_STYLE_STORAGE;
                // The counter this display follows brings its new value along and replaces the
                // amount. The other counter can still matter to a price: with the account style a
                // storage change leaves the amount alone but may turn it red or back.
                if (Styles() & followed)
                    Show(ICounterValue(wparam));
                else
                    Recolour();
                return true;
            }
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        // Children come first, then the registrations, then the first Show, because Show looks the
        // children up by code and sets their text, visibility and colour.
        const uint32_t styles = Styles();
        ASSERT_TEXT(!((styles & GM_GOLD_STYLE_AFFORD_CARRIED) && (styles & GM_GOLD_STYLE_AFFORD_ACCOUNT)),
                    "!(showAffordability && showAffordabilityWithAccount)");
        // The numbers are in the gold colour; only a price's affordability turns them red.
        for (uint32_t code : {GM_GOLD_CHILD_GOLD_NUMBER, GM_GOLD_CHILD_PLATINUM_NUMBER})
            if (const unsigned number = FrameCreate(m_frameId, NUMBER_STYLES, code, CtlTextProc, 0, nullptr))
                FrameSendMsg(number, CTLTEXT_MSG_SET_COLOR, GM_GOLD_COLOUR, 0);
        if (styles & GM_GOLD_STYLE_PLAIN)
            FrameCreate(m_frameId, NUMBER_STYLES, GM_GOLD_CHILD_LABEL, CtlTextProc,
                        (uintptr_t)TextEncodeString(TEXT_LABEL), nullptr);
        const HFrameImageList list =
            UiImageListCreate(GM_GOLD_COIN_ART, 3, 1, 0, {32, 32}, {64, 32}, 2);
        // At most one coin style is chosen, in the order no-drag, carried, storage. A price
        // display has none of these, so its coins are created with style 0 and end up disabled.
        uint32_t coinStyles = 0;
        if (styles & GM_GOLD_STYLE_NO_DRAG)
            coinStyles = 0;
        else if (styles & GM_GOLD_STYLE_CARRIED)
            coinStyles = COIN_STYLE_CARRIED;
        else if (styles & GM_GOLD_STYLE_STORAGE)
            coinStyles = COIN_STYLE_STORAGE;
        const ICoinCreate gold = {IMAGE_GOLD, list}, platinum = {IMAGE_PLATINUM, list};
        const unsigned goldCoin =
            FrameCreate(m_frameId, coinStyles, GM_GOLD_CHILD_GOLD_COIN, ICoinProc, (uintptr_t)&gold, nullptr);
        const unsigned platinumCoin = FrameCreate(m_frameId, coinStyles, GM_GOLD_CHILD_PLATINUM_COIN, ICoinProc,
                                                  (uintptr_t)&platinum, nullptr);
        // Both coins took their duplicates inside FrameCreate, so this handle is no longer needed.
        if (list)
            HandleClose(list);
        UiTipSetText(goldCoin, 0, TextEncodeString(TEXT_GOLD_TIP));
        UiTipSetText(platinumCoin, 0, TextEncodeString(TEXT_PLATINUM_TIP));
        // Registers what can change the amount or its colour: a carried-only price does not depend
        // on storage and is not registered for it, while an account price needs both messages.
        if (styles & (GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_AFFORD_ACCOUNT))
            FrameRegisterMsg(m_frameId, ITEM_MSG_GOLD);
        if (styles & (GM_GOLD_STYLE_STORAGE | GM_GOLD_STYLE_AFFORD_ACCOUNT))
            FrameRegisterMsg(m_frameId, ITEM_MSG_STORAGE_GOLD);
        if (styles & GM_GOLD_STYLE_CARRIED)
            Show(ItemCliGetGold());
        else if (styles & GM_GOLD_STYLE_STORAGE)
            Show(ItemCliGetStorageGold());
        else
            Show(0);
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        // The coin's wparam, the drag's acceptance, is passed on unchanged, so the parent deals
        // with the display and need not know its coins.
        if (msg.notifyId == GM_GOLD_NOTIFY_DRAG_ENDED &&
            (msg.childCode == GM_GOLD_CHILD_GOLD_COIN || msg.childCode == GM_GOLD_CHILD_PLATINUM_COIN))
            FrameNotifyParent(m_frameId, GM_GOLD_NOTIFY_DRAG_ENDED, msg.wparam, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Coins are square and shrink with a low row: a height of 20 gives 20 by 20 coins, a
        // height of 50 still gives 32.
        const float coin = std::min(layout.clientHeight, GM_GOLD_COIN_SIZE);
        const bool platinum = FrameIsShown(Child(GM_GOLD_CHILD_PLATINUM_COIN));
        struct Item
        {
            uint32_t code;
            bool isCoin;
        };
        // From the left edge; a right-aligned row places the same items in reverse from the right.
        const Item row[] = {{GM_GOLD_CHILD_PLATINUM_NUMBER, false},
                            {GM_GOLD_CHILD_PLATINUM_COIN, true},
                            {0xFFFFFFFF, false}, // the gap
                            {GM_GOLD_CHILD_GOLD_NUMBER, false},
                            {GM_GOLD_CHILD_GOLD_COIN, true},
                            {GM_GOLD_CHILD_LABEL, false}};
        // Right-aligned example, width 200, coins 32, platinum number 10 wide, gold number 20 and
        // no label: the gold coin lands at 168, its number at 148, the gap reaches 144, the
        // platinum coin lands at 112 and its number at 102.
        const bool fromLeft = Styles() & GM_GOLD_STYLE_FROM_LEFT;
        float x = fromLeft ? 0 : layout.clientWidth;
        for (unsigned n = 0; n < 6; ++n)
        {
            const Item& item = row[fromLeft ? n : 5 - n];
            float width = 0, height = coin, y = 0;
            unsigned child = 0;
            // The gap is no child frame. It counts only with the platinum pair, so a lone gold
            // part sits flush with the edge.
            if (item.code == 0xFFFFFFFF)
            {
                if (!platinum)
                    continue;
                width = GM_GOLD_GAP;
            }
            else
            {
                child = Child(item.code);
                if (!child || !FrameIsShown(child))
                    continue;
                if (item.isCoin)
                    width = coin;
                else
                {
                    const Vec2 size = FrameMeasureUnbounded(child);
                    width = std::max(0.0f, size.x);
                    height = size.y;
                    y = -1;
                }
            }
            // From the right, x must move before placing, since it then becomes the item's left
            // edge; from the left, x already is that edge and moves afterwards.
            if (!fromLeft)
                x -= width;
            if (child)
                FrameSetRect(child, {x, y}, {width, height});
            if (fromLeft)
                x += width;
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const float coin = std::min(msg->availableHeight, GM_GOLD_COIN_SIZE);
        // Has to add up to what OnFrameLayout places. With coins of 32 and numbers 20 and 10 wide
        // that is 32 + 20 + 32 + 4 + 10 = 98.
        float width = coin + NumberWidth(GM_GOLD_CHILD_GOLD_NUMBER);
        float height = coin;
        for (uint32_t code : {GM_GOLD_CHILD_GOLD_NUMBER, GM_GOLD_CHILD_PLATINUM_NUMBER, GM_GOLD_CHILD_LABEL})
            if (const unsigned child = Child(code); child && FrameIsShown(child))
                height = std::max(height, FrameMeasureUnbounded(child).y);
        width += NumberWidth(GM_GOLD_CHILD_LABEL);
        // Visibility is tested here because NumberWidth checks just that the child exists; a
        // hidden platinum number would otherwise still take up room.
        if (FrameIsShown(Child(GM_GOLD_CHILD_PLATINUM_NUMBER)))
            width += coin + GM_GOLD_GAP + NumberWidth(GM_GOLD_CHILD_PLATINUM_NUMBER);
        msg->result = {width, height};
    }

private:
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    float NumberWidth(uint32_t code) const
    {
        const unsigned child = Child(code);
        return child ? std::max(0.0f, FrameMeasureUnbounded(child).x) : 0.0f;
    }

    // The one place that changes the amount. It is stored before Recolour, which compares it, and
    // the layout request comes last because new digits or a changed platinum pair alter the
    // widths. A hidden platinum number keeps its old text until it is shown again.
    void Show(uint32_t amount)
    {
        m_amount = amount;
        const GmGoldParts parts = GmGoldSplit(amount, Styles());
        FrameShow(Child(GM_GOLD_CHILD_PLATINUM_NUMBER), parts.platinumShown);
        FrameShow(Child(GM_GOLD_CHILD_PLATINUM_COIN), parts.platinumShown);
        FrameShow(Child(GM_GOLD_CHILD_GOLD_NUMBER), true);
        FrameShow(Child(GM_GOLD_CHILD_GOLD_COIN), true);
        CtlTextSetCodedText(Child(GM_GOLD_CHILD_GOLD_NUMBER), TextEncodeStringArgs(TEXT_NUMBER, 1u, parts.gold, 0u));
        if (parts.platinumShown)
            CtlTextSetCodedText(Child(GM_GOLD_CHILD_PLATINUM_NUMBER),
                                TextEncodeStringArgs(TEXT_NUMBER, 1u, parts.platinum, 0u));
        Recolour();
        FrameRequestLayout(m_frameId);
    }

    void Recolour()
    {
        const uint32_t styles = Styles();
        // Without an affordability style the numbers keep the colour OnFrameCreate gave them.
        if (!(styles & (GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_AFFORD_ACCOUNT)))
            return;
        const uint32_t colour = GmGoldColour(m_amount, styles, ItemCliGetGold(), ItemCliGetStorageGold());
        for (uint32_t code : {GM_GOLD_CHILD_GOLD_NUMBER, GM_GOLD_CHILD_PLATINUM_NUMBER, GM_GOLD_CHILD_LABEL})
            if (const unsigned child = Child(code))
                FrameSendMsg(child, CTLTEXT_MSG_SET_COLOR, colour, 0);
    }

    uint32_t m_amount = 0;
};

} // namespace

// 2,500 gives 2 and 500, and 999 gives a hidden platinum part and 999. With the always-platinum
// style 999 shows 0 and 999. The plain style is tested first and so overrides that one, keeping
// 2,500 whole in the gold number.
GmGoldParts GmGoldSplit(uint32_t amount, uint32_t styles)
{
    if (styles & GM_GOLD_STYLE_PLAIN)
        return {false, 0, amount};
    return {amount >= 1000 || (styles & GM_GOLD_STYLE_ALWAYS_PLATINUM) != 0, amount / 1000, amount % 1000};
}

uint32_t GmGoldColour(uint32_t amount, uint32_t styles, uint32_t carried, uint32_t storage)
{
    // Summed in 64 bits: 4,000,000,000 carried and 1,000,000,000 stored make 5,000,000,000, which
    // would wrap to 705,032,704 in 32 bits and turn an affordable price red.
    uint64_t available;
    if (styles & GM_GOLD_STYLE_AFFORD_CARRIED)
        available = carried;
    else if (styles & GM_GOLD_STYLE_AFFORD_ACCOUNT)
        available = (uint64_t)carried + storage;
    else
        return GM_GOLD_COLOUR;
    // The comparison is strict, so having exactly the amount counts as affordable.
    return available < amount ? GM_GOLD_COLOUR_UNAFFORDABLE : GM_GOLD_COLOUR;
}

uintptr_t GmGoldProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmGold>(hdr, wparam, lparam);
}

// Style 0 makes CGmGoldCoin register no messages and disable itself, so such a coin can be placed
// without its owner handling drags. Returns 0 if the frame could not be created, and then no
// tooltip is set.
unsigned GmGoldCreateCoin(unsigned parent, uint32_t code, bool platinum)
{
    const HFrameImageList list = UiImageListCreate(GM_GOLD_COIN_ART, 3, 1, 0, {32, 32}, {64, 32}, 2);
    const ICoinCreate create = {platinum ? IMAGE_PLATINUM : IMAGE_GOLD, list};
    const unsigned coin = FrameCreate(parent, 0, code, ICoinProc, (uintptr_t)&create, nullptr);
    if (list)
        HandleClose(list);
    if (coin)
        UiTipSetText(coin, 0, TextEncodeString(platinum ? TEXT_PLATINUM_TIP : TEXT_GOLD_TIP));
    return coin;
}
