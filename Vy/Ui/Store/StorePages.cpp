/*
 * Builds the pages of a store window and the controls on them: start, promotion, product, checkout
 * and confirmation pages, with their banner, bars, item tiles, cart list and cost summary. Most
 * controls are a UiCtlInstance class behind a frame procedure; OnFrameCreate makes the children
 * under fixed codes, and measuring, layout and notifications find them again by those codes. No
 * control keeps the cart: each asks for it through StoreFindCart when it needs it and copes with a
 * null answer. Clicks climb to the parent as numbered notifications, while choices that concern
 * several pages go out as broadcasts. Where a category and an item are both sent, the category
 * goes first, because a category change makes the product page select an item of its own.
 */
#include "Vy/Ui/Store/StorePages.h"

#include "Vy/Ui/Store/StoreDetails.h"
#include "Vy/Ui/Store/StoreFiles.h"
#include "Vy/Ui/Store/StoreWindow.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{

// Passed through UiArtName by StorePlayClick, which turns the number into the name the sound is
// played by.
constexpr uint32_t STORE_CLICK_SOUND = 175330;
constexpr float STORE_FADE = 0.25f;
constexpr float STORE_PAD = 10.0f;
constexpr float STORE_BUTTON_HEIGHT = 32.0f;
// The least height IPlace gives a child it has to measure, and the base of the cart list's row
// height.
constexpr float STORE_LINE = 24.0f;
// The image control's message that takes a material.
constexpr uint32_t STORE_IMAGE_MSG_MATERIAL = 88;

// Featured lists of the product pages.
constexpr uint32_t s_featured0[] = {17, 66, 14, 65, 7, 8, 9, 10, 11, 12, 64, 31, 32,
                                    33, 34, 35, 36, 0,  1,  2,  3,  4,  5,  67, 63};
// The order is a preference: ChangeCategory selects the first entry the cart features, so 90 is
// tried before 91. This list serves any category other than 0. Its length is taken with sizeof, so
// entries can be added without touching a count.
constexpr uint32_t s_featured1[] = {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76,
                                    74, 75, 79, 77, 78, 73, 71, 72, 70, 68, 69, 61, 58, 59,
                                    60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};

// With text 0 the create parameter is null instead of an encoded string. The price and value texts
// are made that way and filled later with CtlTextSetCodedText.
unsigned IText(unsigned parent, uint32_t styles, uint32_t code, uint32_t text, const char16_t* name)
{
    return FrameCreate(parent, styles, code, UiCtlTextFrameProc, text ? (uintptr_t)TextEncodeString(text) : 0, name);
}

unsigned IButton(unsigned parent, uint32_t styles, uint32_t code, uint32_t text, const char16_t* name)
{
    // The parameter block lives on this stack frame, so its address is good only while FrameCreate
    // runs.
    const CtlBtnCreateParam param = {TextEncodeString(text)};
    return FrameCreate(parent, styles | UI_BTN_STYLE_FRAMED, code, UiCtlBtnFrameProc, (uintptr_t)&param, name);
}

// A marked-up text with the text style, in white unless `plain`.
unsigned IMarkedText(unsigned parent, uint32_t styles, uint32_t code, uint32_t text, uint32_t textStyle,
                     const char16_t* name, bool plain = false)
{
    const CtlTextMlCreateParam param = {TextEncodeString(text)};
    const unsigned frame = FrameCreate(parent, styles, code, CtlTextMlProc, (uintptr_t)&param, name);
    if (!plain)
        FrameSendMsg(frame, CTLTEXTML_MSG_SET_TEXT_COLOR, 0xffffffff, 0);
    FrameSetTextStyle(frame, textStyle);
    return frame;
}

// A missing frame measures 0 x 0, which lets layouts add up optional children without testing for
// them. Callers that want a child's own width pass 0 as the width and read x from the result.
Vec2 IMeasured(unsigned frame, float width)
{
    return frame ? FrameMeasure(frame, {width, 0}) : Vec2{0, 0};
}

// Places a child and answers the height it took.
// Frames measure y upward from their bottom edge; the pages read from the top: the place of a
// row `top` below the parent's top edge.
float IFromTop(unsigned parent, float top, float height)
{
    // Converts a distance from the top into the y of the bottom edge. In a parent 300 high, a row
    // 32 high placed 10 from the top gets 300 - 10 - 32 = 258, so it covers 258 to 290.
    const Rect r = FrameGetClientRect(parent);
    return r.y1 - r.y0 - top - height;
}

// Places child `code` with its top `y` below the parent's top edge; returns its height.
float IPlace(unsigned parent, uint32_t code, float x, float y, float width, float height = 0)
{
    // A missing child reports height 0, so a caller that adds the result to its running y does not
    // leave a gap for it.
    const unsigned child = FrameGetChild(parent, code);
    if (!child)
        return 0;
    // A height of 0 or less asks for the child's measured height at this width. A height that is
    // given is used as it stands, without the minimum below.
    if (height <= 0)
    {
        height = IMeasured(child, width).y;
        // An empty text may measure lower than a line; the minimum of 24 keeps the rows after it
        // from moving up.
        if (height < STORE_LINE)
            height = STORE_LINE;
    }
    // The height has to be final before this point, because IFromTop needs it to find the bottom
    // edge.
    FrameSetRect(child, {x, IFromTop(parent, y, height)}, {width, height});
    return height;
}

// Takes the result of FrameGetChild directly: a child that was never created gives 0 and is
// skipped. The cart list relies on this for its checkout button, which exists only in the
// drop-down.
void IEnable(unsigned frame, bool enable)
{
    if (frame)
        FrameEnable(frame, enable);
}

// Skips frame 0 for the same reason as IEnable.
void IShow(unsigned frame, bool show)
{
    if (frame)
        FrameShow(frame, show);
}

void IItemPrice(const CShopCart& cart, unsigned item, StorePriceRecord* record)
{
    cart.PriceOf(item, record);
}

} // namespace

// ---- Shared ---------------------------------------------------------------------------------

CShopCart* StoreFindCart()
{
    // The broadcast carries the address of this local, and whoever owns the cart writes its
    // pointer there. If nobody answers, the pointer stays null, which is why callers test the
    // result before using it.
    CShopCart* cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, 0, (uintptr_t)&cart);
    return cart;
}

void StorePlayClick()
{
    char16_t name[UI_ART_NAME_CHARS];
    // Nothing here controls the sound once it has started, so the returned handle is closed at
    // once instead of being leaked on each click.
    HandleCloseSafe(UiPlaySound(UiArtName(STORE_CLICK_SOUND, name), false));
}

// Formats the price into a temporary array of coded text and hands its pointer to the text
// control. A missing control is skipped before any formatting is done.
void StoreSetPriceText(unsigned textFrame, const StorePriceRecord& record)
{
    if (!textFrame)
        return;
    TArray<uint16_t> text;
    StoreFormatPriceLine(&text, record);
    // The control receives a bare pointer without a length, so the end mark has to be in the array
    // before the pointer is taken.
    text.Add(TERM_FINAL);
    CtlTextSetCodedText(textFrame, text.Ptr());
}

// Picks the banner from the cart's flags. The table is searched from the top and the first flag
// that tests true decides, so its order is a priority: with 0x40 and 0x80 both set the answer is
// 8, not 9. Without a match the answer is 12, the same number that flag 0x400 selects.
unsigned StoreBannerNumber(const CShopCart& cart)
{
    static const uint32_t s_banners[][2] = {{4, 1},        {8, 4},         {0x20, 7},     {0x40, 8},
                                            {0x40000, 20}, {0x80, 9},      {0x80000, 21}, {0x100, 10},
                                            {0x200, 11},   {0x400, 12},    {0x4000, 16},  {0x8000, 17},
                                            {0x10000, 18}, {0x20000, 19}};
    for (const auto& b : s_banners)
        if (cart.TestFlags(b[0]))
            return b[1];
    return 12;
}

// Finds the item a banner click leads to, first match first. Flags 4, 0x100, 0x4000, 0x8000 and
// 0x10000 choose a banner in StoreBannerNumber but have no row here; if no other flag matches, the
// result is STORE_ITEM_NONE and the start page ignores the click.
unsigned StoreBannerItem(const CShopCart& cart)
{
    static const uint32_t s_items[][2] = {{0x20, 73},     {8, 61},    {0x40, 76},   {0x40000, 95}, {0x80, 79},
                                          {0x80000, 98},  {0x200, 83}, {0x400, 87}, {0x20000, 92}};
    for (const auto& b : s_items)
        if (cart.TestFlags(b[0]))
            return b[1];
    return STORE_ITEM_NONE;
}

// Chooses a row of six candidates by the first matching flag, or the default row, and copies those
// that may be shown. The result is packed: if the second and fifth candidates drop out, the other
// four stand at out[0] to out[3]. Up to six entries are written, so out must have room for six.
unsigned StoreStartItems(const CShopCart& cart, unsigned regionKey, uint32_t out[STORE_START_TILES])
{
    // Each row starts with its flag, followed by six item numbers in display order.
    static const uint32_t s_candidates[][7] = {
        {0x800, 87, 49, 50, 51, 52, 53},     {0x1000, 70, 79, 98, 100, 100, 100}, {0x2000, 19, 61, 87, 89, 58, 49},
        {0x4000, 59, 58, 87, 89, 61, 19},    {0x10000, 19, 87, 88, 89, 61, 58},
    };
    static const uint32_t s_default[6] = {61, 58, 49, 87, 89, 19};
    const uint32_t* items = s_default;
    for (const auto& row : s_candidates)
        if (cart.TestFlags(row[0]))
        {
            // Steps over the flag, so that items points at six item numbers just as s_default
            // does.
            items = row + 1;
            break;
        }
    unsigned count = 0;
    // The range test has to come first: the tests after it look the item up in the store table,
    // and the && stops before that for a number outside it.
    for (unsigned i = 0; i < 6; ++i)
        if (items[i] < CONST_STORE_ITEMS && StoreItemApplies(ConstStoreGetItem(items[i]), regionKey) &&
            cart.IsFeatured(items[i]))
            out[count++] = items[i];
    return count;
}

// Copies a category's visible items to out in display order, from a list kept per category. The
// return value is the number copied, so a capacity below the list's length shortens both and the
// caller is not told of the rest.
unsigned StoreCategoryItems(const CShopCart& cart, unsigned category, unsigned regionKey, uint32_t* out,
                            unsigned capacity)
{
    // The list changes only with the catalogue, its currency and the region key: it is kept
    // for them, so the cart's broadcasts refill the pages from it.
    struct IKept
    {
        // The values the list was built for. Anything else that came to influence which items are
        // listed would have to join them, or an outdated list would go on being served.
        uint32_t generation = 0, currency = 0, region = 0;
        // Separates a list that was never built from one built while all three keys happened to be
        // 0.
        bool valid = false;
        unsigned count = 0;
        uint32_t items[CONST_STORE_ITEMS];
    };
    // Static, so the lists outlive the pages and are shared by all callers.
    static IKept s_kept[STORE_CATEGORIES];
    // Protects the index into s_kept. The table's own category count is tested separately below,
    // because the two limits need not agree.
    if (category >= STORE_CATEGORIES)
        return 0;
    IKept& kept = s_kept[category];
    // A difference in any one key rebuilds the list of this category; the lists of the other
    // categories are left until they are asked for.
    if (!kept.valid || kept.generation != StoreCatalogueGeneration() || kept.currency != cart.Currency() ||
        kept.region != regionKey)
    {
        kept.count = 0;
        // A category inside STORE_CATEGORIES but absent from the store table gives an empty list,
        // which is kept as a valid result like any other.
        if (category < ConstStoreGetCategoryCount())
        {
            const ConstStoreCategory* rows = ConstStoreGetCategory(category);
            // The rows run from first up to, but not including, end. The second condition keeps a
            // long category from writing past the items array.
            for (const ConstStoreItem* const* row = rows->first; row != rows->end && kept.count < CONST_STORE_ITEMS; ++row)
                if ((*row)->id < CONST_STORE_ITEMS && StoreItemApplies(*row, regionKey) && cart.IsFeatured((*row)->id))
                    kept.items[kept.count++] = (*row)->id;
        }
        // The sort is stable, so items with the same display order keep the order they have in the
        // store table.
        std::stable_sort(kept.items, kept.items + kept.count,
                         [](uint32_t a, uint32_t b) { return StoreDisplayOrder(a) < StoreDisplayOrder(b); });
        // The keys are recorded along with the finished list, so that the next call with the same
        // catalogue, currency and region goes straight to the copy.
        kept.generation = StoreCatalogueGeneration();
        kept.currency = cart.Currency();
        kept.region = regionKey;
        kept.valid = true;
    }
    const unsigned count = kept.count < capacity ? kept.count : capacity;
    // The size is in bytes, 4 for each uint32_t.
    memcpy(out, kept.items, 4 * count);
    return count;
}

// ---- Framed badge -------------------------------------------------------------------------------

namespace
{

constexpr uint32_t STORE_BADGE_ART = 366331;
constexpr float STORE_BADGE_SIDE = 128.0f;
// Used both for the insets and for placing the text; the two have to agree for the text to stay
// inside the art's border.
constexpr float STORE_BADGE_MARGIN = 5.0f;

// A text on a square piece of art. The art is stretched over the whole client area, while the text
// is held 5 units inside it on all sides.
class CStoreBadge : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t param) override
    {
        // A nonzero create parameter selects the second badge text, zero the first.
        const unsigned text = IText(m_frameId, 0x24000, 0, param ? STORE_TEXT_BADGE_1 : STORE_TEXT_BADGE_0, u"Text");
        FrameSendMsg(text, CTLTEXT_MSG_SET_EFFECTS, 8, 0);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // layers is a bit mask of the layers to be painted. The art belongs to layer 0, as the
        // last argument of UiAddArt says, so it is added just when bit 0 is set.
        if (!(paint.layers & 1))
            return;
        UiAddArt(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, STORE_BADGE_ART,
                 {STORE_BADGE_SIDE, STORE_BADGE_SIDE}, {0, 0}, {STORE_BADGE_SIDE, STORE_BADGE_SIDE}, UI_ART_OP,
                 UI_ART_FLAGS, 0);
    }

    void OnFrameQueryRect(Rect* insets) override
    {
        *insets = {STORE_BADGE_MARGIN, STORE_BADGE_MARGIN, STORE_BADGE_MARGIN, STORE_BADGE_MARGIN};
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Both margins come off each axis: at the measured 128 the text gets 118. A frame smaller
        // than 10 gives size 0 instead of a negative one.
        if (const unsigned text = FrameGetChild(m_frameId, 0))
            FrameSetRect(text, {STORE_BADGE_MARGIN, STORE_BADGE_MARGIN},
                         {std::max(0.0f, layout.clientWidth - 2 * STORE_BADGE_MARGIN),
                          std::max(0.0f, layout.clientHeight - 2 * STORE_BADGE_MARGIN)});
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override { measure->result = {STORE_BADGE_SIDE, STORE_BADGE_SIDE}; }
};

} // namespace

// ---- Decorations --------------------------------------------------------------------------------

namespace
{

constexpr uint32_t STORE_LOGO_ART = 134737;
constexpr uint32_t STORE_TOP_BAR_ART = 200563;
constexpr uint32_t STORE_CATEGORY_BAR_ART = 200548;
constexpr uint32_t STORE_MARK_ART = 200559;

// The art's region from its origin (the whole art unless a source size is given) stretched over
// the frame.
void IPaintArt(unsigned frameId, const FrameMsgContent& paint, uint32_t art, const Vec2& size,
               const Vec2* source = nullptr)
{
    // Adds the art to layer 0 when that layer is painted. The region starts at the art's origin;
    // without a source the region equals size, so the whole art is shown.
    if (paint.layers & 1)
        UiAddArt(frameId, {0, 0, paint.clientWidth, paint.clientHeight}, art, size, {0, 0}, source ? *source : size,
                 UI_ART_OP, UI_ART_FLAGS, 0);
}

} // namespace

// A plain frame procedure without an instance, since the logo has no state to keep. Apart from
// class creation, messages go on to FrameDefProc after they have been handled here.
uintptr_t StoreLogoProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            // Class creation ends here: the procedure names CtlDefProc as its base and does not
            // forward the message.
            return 0;
        case FRAME_MSG_CREATE:
        {
            const unsigned text = IText(hdr.frameId, 0x4300, 0, STORE_TEXT_LOGO, u"LogoText");
            FrameSetTextStyle(text, 7);
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, 0xffffffff, 0);
            FrameSendMsg(text, CTLTEXT_MSG_SET_EFFECTS, 64, 0);
            break;
        }
        case FRAME_MSG_MOUSE_DOWN:
            // The mouse record arrives as a pointer in wparam, so it is tested before the button
            // is read.
            if (wparam && ((const FrameMouseMsg*)wparam)->button == 0)
            {
                // The parent learns of the click as notification 7, the number this document's
                // controls use for their main event.
                FrameNotifyParent(hdr.frameId, 7, 0, 0);
                StorePlayClick();
            }
            break;
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            // The text covers the whole logo, so it follows whatever size the parent gives.
            IPlace(hdr.frameId, 0, 0, 0, layout.clientWidth, layout.clientHeight);
            break;
        }
        case FRAME_MSG_PAINT:
            IPaintArt(hdr.frameId, *(const FrameMsgContent*)wparam, STORE_LOGO_ART, {512, 128});
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

namespace
{

// A control that only shows its art stretched over its frame.
uintptr_t IArtFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uint32_t art, const Vec2& size)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
        // As in StoreLogoProc, class creation only sets the base procedure and is not passed on.
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_PAINT)
        IPaintArt(hdr.frameId, *(const FrameMsgContent*)wparam, art, size);
    // Reached after painting too, so the default handling still sees the paint message.
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

uintptr_t StoreMarkProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The art is 16 x 16 and drawn whole. The tiles and the cart rows place this control at
    // STORE_MARK_SIDE.
    return IArtFrameProc(hdr, wparam, lparam, STORE_MARK_ART, {16, 16});
}

uintptr_t StoreTopBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The whole 256 x 8 art is stretched over the bar, whatever size the bar has.
    return IArtFrameProc(hdr, wparam, lparam, STORE_TOP_BAR_ART, {256, 8});
}

namespace
{

// ---- Promotion banner ---------------------------------------------------------------------------

constexpr uint32_t STORE_BANNER_SIDE_ART = 296965; // 64 x 64, beside the picture
// Size of the picture's texture and also of its place in the banner, so it is shown unscaled and
// the banner is 256 high.
constexpr Vec2 STORE_BANNER_PICTURE = {1024, 256};
// Number of rows in the table below, so valid banner numbers are 0 to 21. Larger numbers get the
// treatment for unknown banners.
constexpr unsigned STORE_BANNER_NUMBERS = 22;
constexpr uint32_t STORE_BANNER_GOLD = 0xFFFFBA00;

// One banner's image file and its two text ids. A 0 means that the part is left out.
struct IBannerRow
{
    uint32_t picture; // 0: none
    uint32_t second;  // 0: none
    uint32_t main;    // 0: none
};
// The position in the table is the banner number. StoreBannerNumber, the ranges in
// StoreBannerColumnOf and the gold texts 13 to 18 all refer to it, so rows must not be moved. The
// fallback number 12, for example, shows picture 369093 with main text 94066 and no second text.
const IBannerRow s_banners[STORE_BANNER_NUMBERS] = {
    {337049, 0, 0},         {347722, 78769, 78771}, {341300, 80948, 80949}, {0, 78770, 78772},
    {352364, 0, 88095},     {353690, 0, 88928},     {354847, 0, 89037},     {357498, 0, 90035},
    {361133, 0, 92286},     {368340, 0, 92295},     {353690, 93367, 92304}, {365004, 0, 93056},
    {369093, 0, 94066},     {369569, 0, 94706},     {369567, 0, 94706},     {369559, 0, 94706},
    {369565, 94703, 94699}, {369563, 94704, 94699}, {369561, 94705, 94699}, {371688, 0, 96305},
    {373561, 0, 97690},     {375812, 0, 97841},
};

// A picture that only shows one art stretched over its frame (create parameter -> IArtParam).
struct IArtParam
{
    uint32_t art;
    Vec2 size;
};

// Shows one art from its create parameter and measures as that art's size. Without a parameter the
// art stays 0: nothing is painted and the size is 0 x 0.
class CStoreArt : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t param) override
    {
        // The record is copied, so creators can pass the address of a local, as the banner and the
        // promotion page do.
        if (param)
            m_art = *(const IArtParam*)param;
        // The picture takes no mouse input of its own; clicks over it are handled by the banner or
        // page it stands on.
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    }
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (m_art.art)
            IPaintArt(m_frameId, paint, m_art.art, m_art.size);
    }
    void OnFrameMeasure(FrameMsgMeasure* measure) override { measure->result = m_art.size; }

private:
    IArtParam m_art = {0, {0, 0}};
};

uintptr_t IStoreArtProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreArt>(h, w, l);
}

// The ribbon over some banners' text column: one text on nine-grid art (the lit art while the
// mouse is over it) that reaches 9 left, 22 up, 25 right and 12 down beyond the ribbon.
constexpr uint32_t STORE_RIBBON_ART = 341298, STORE_RIBBON_LIT_ART = 341296;
// The ribbon has one fixed text, whichever banner it belongs to.
constexpr uint32_t STORE_TEXT_RIBBON = 80950;

// The ribbon's own rectangle is the text area; the art is painted past its edges, so the parent
// places it without allowing for the border.
class CStoreBannerRibbon : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned text = IText(m_frameId, 0x300, 0, STORE_TEXT_RIBBON, u"Text");
        // The text gives up the mouse, so that hovering over it counts as hovering over the
        // ribbon, which decides which art is painted.
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
    }
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 1))
            return;
        const Rect& r = paint.outer;
        UiAddNineGridRect(m_frameId, {r.x0 - 9, r.y0 - 12, r.x1 + 25, r.y1 + 22}, {16.6667f, 12, 34.3333f, 12},
                          FrameIsUnderMouse(m_frameId) ? STORE_RIBBON_LIT_ART : STORE_RIBBON_ART, {64, 64}, UI_ART_OP,
                          18, 0);
    }
    // The art is chosen while painting, so entering or leaving has to clear the painted content to
    // get the other art drawn.
    void OnFrameMouseHover(bool) override { FrameClearContent(m_frameId); }
    // The text's size (at least 120 wide) and a text line more on each axis.
    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        const float line = FrameGetTextHeight(m_frameId);
        const Vec2 text = IMeasured(FrameGetChild(m_frameId, 0), 0);
        // With a text 90 wide and 16 high and a line height of 16, the ribbon measures 120 + 16 =
        // 136 by 32.
        measure->result = {std::max(text.x, 120.0f) + line, text.y + line};
    }
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const unsigned text = FrameGetChild(m_frameId, 0);
        const Vec2 size = IMeasured(text, 0);
        // The text is centred at its own size, so the extra line from OnFrameMeasure becomes half
        // a line on each side.
        FrameSetRect(text, {(layout.clientWidth - size.x) / 2, (layout.clientHeight - size.y) / 2}, size);
    }
};

uintptr_t IStoreBannerRibbonProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreBannerRibbon>(h, w, l);
}

// A promotion picture with optional texts and ribbon. Its children are 0 the picture, 1 the
// ribbon, 2 and 3 the side pictures, 4 the second text and 5 the main text. The ribbon and the
// texts do not exist for all numbers, so the layout tests for them.
class CStoreBanner : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t param) override
    {
        // The create parameter is the banner number itself, not a pointer. It is kept for the
        // layout and for the click notification.
        m_number = (unsigned)param;
        const bool known = m_number < STORE_BANNER_NUMBERS;
        // The number's picture as a store image, the whole texture over 1024 x 256.
        const unsigned picture = FrameCreate(m_frameId, 0, 0, CtlImgProc, 0, u"Picture");
        FrameSetMouseFlags(picture, 0, FRAME_MOUSE_ALL);
        // Number 3 and numbers past the table have no picture: the control is still made, but gets
        // no material and the picture's area stays empty.
        if (const uint32_t file = StoreBannerPicture(m_number))
        {
            const HGrMaterial material = StoreLoadImageMaterial(file, false);
            const CtlImgMaterialRec image = {material, {1, 1}, {0, 0}, STORE_BANNER_PICTURE};
            FrameSendMsg(picture, STORE_IMAGE_MSG_MATERIAL, (uintptr_t)&image, 0);
            // This code's handle is given back after the message has delivered the material;
            // closing it earlier would send a handle that is no longer held.
            HandleCloseSafe(material);
        }
        const IArtParam side = {STORE_BANNER_SIDE_ART, {64, 64}};
        // Depth -1 against the 1 of the texts and the ribbon puts the side pictures at the back,
        // with the main picture between them.
        for (uint32_t code : {2u, 3u})
            FrameSetDepth(FrameCreate(m_frameId, 0, code, IStoreArtProc, (uintptr_t)&side, u"Side"), -1);
        // Number 0 is in the table but has no texts, so neither text child is made for it.
        if (known && m_number != 0)
        {
            const IBannerRow& row = s_banners[m_number];
            Text(4, row.second, 9, 0xFFFFFFFF, u"Second");
            // The six banners 13 to 18 share the gold main text. StoreBannerColumnOf treats the
            // same range as one group.
            const bool gold = m_number >= 13 && m_number <= 18;
            // Numbers 4 and 10 take text style 10 for the main text, the others style 9.
            Text(5, row.main, m_number == 4 || m_number == 10 ? 10 : 9, gold ? STORE_BANNER_GOLD : 0xFFFFFFFF,
                 u"Main");
        }
        else if (!known)
        {
            // Past the table: empty texts, and the ribbon.
            IText(m_frameId, 0x4300, 4, 0, u"Second");
            IText(m_frameId, 0x4300, 5, 0, u"Main");
        }
        // Banners 2 and 3 have the ribbon, and so has any number past the table.
        if (m_number == 2 || m_number == 3 || !known)
            FrameSetDepth(FrameCreate(m_frameId, 0x300, 1, IStoreBannerRibbonProc, 0, u"Ribbon"), 1);
        // The banner itself takes the left button, while its picture and texts have given the
        // mouse up.
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        // The banner only reports its number. Which item the click leads to is worked out by the
        // start page from the cart's flags.
        FrameNotifyParent(m_frameId, 7, m_number, 0);
        StorePlayClick();
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        // Frame 0 is the root, so the banner asks for the window's full width and leaves room for
        // the side pictures.
        const Rect root = FrameGetClientRect(0);
        measure->result = {root.x1 - root.x0, STORE_BANNER_PICTURE.y};
    }

    // Frame coordinates, y upward: the picture centred along the bottom, the side pictures filling
    // the rest of its height on either side, the text column at the number's place over it.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float pw = STORE_BANNER_PICTURE.x, ph = STORE_BANNER_PICTURE.y;
        // At a client width of 1280, left is 128 and each side picture is 128 wide. At 1000, left
        // is -12: the picture hangs over by 12 on both sides and the side pictures get width 0
        // instead of a negative one.
        const float left = (layout.clientWidth - pw) / 2, side = left > 0 ? left : 0;
        FrameSetRect(FrameGetChild(m_frameId, 0), {left, 0}, {pw, ph});
        FrameSetRect(FrameGetChild(m_frameId, 2), {0, 0}, {side, ph});
        FrameSetRect(FrameGetChild(m_frameId, 3), {left + pw, 0}, {side, ph});
        const StoreBannerColumn column = StoreBannerColumnOf(m_number, pw);
        // Counts back from the picture's right edge. For number 12 the column's width and inset
        // add up to 0.375 * 1024 = 384, so x is left + 640.
        const float x = left + pw - column.width - column.inset;
        const unsigned main = FrameGetChild(m_frameId, 5), second = FrameGetChild(m_frameId, 4);
        const float mainHeight = IMeasured(main, column.width).y;
        // column.top is a fraction of the picture's height measured from the bottom. At 0.5 the
        // main text's top edge lies at 128 and the text grows downward from there.
        const float mainY = column.top * ph - mainHeight;
        if (main)
            FrameSetRect(main, {x, mainY}, {column.width, mainHeight});
        // Without a second text the ribbon hangs below the main text; with one, secondY moves down
        // and takes the ribbon with it.
        float secondY = mainY;
        if (second)
        {
            const float height = IMeasured(second, column.width).y;
            // The gap between the two texts is a text line less 10 units.
            secondY = mainY - height - FrameGetTextHeight(m_frameId) + 10;
            FrameSetRect(second, {x, secondY}, {column.width, height});
        }
        // The ribbon centred over the column, two text lines under the second text.
        if (const unsigned ribbon = FrameGetChild(m_frameId, 1))
        {
            // Measured and centred by its own width, so a ribbon wider than the column reaches out
            // equally on both sides of it.
            const Vec2 size = IMeasured(ribbon, column.width);
            FrameSetRect(ribbon, {left + pw - column.inset - (column.width + size.x) / 2,
                                  secondY - 2 * FrameGetTextHeight(m_frameId)},
                         size);
        }
    }

private:
    // Creates one banner text over the picture. Text id 0 creates no child at all, and that is why
    // the layout can find codes 4 or 5 missing.
    void Text(uint32_t code, uint32_t text, uint32_t style, uint32_t color, const char16_t* name)
    {
        if (!text)
            return;
        const unsigned frame = IText(m_frameId, 0x4300, code, text, name);
        FrameSendMsg(frame, CTLTEXT_MSG_SET_COLOR, color, 0);
        FrameSetTextStyle(frame, style);
        FrameSetDepth(frame, 1);
        // Without this the text would take clicks that are meant for the banner behind it.
        FrameSetMouseFlags(frame, 0, FRAME_MOUSE_ALL);
    }

    unsigned m_number = 0;
};

} // namespace

// Answers 0 both for a number past the table and for a row without a picture; the banner treats
// the two alike.
uint32_t StoreBannerPicture(unsigned number)
{
    return number < STORE_BANNER_NUMBERS ? s_banners[number].picture : 0;
}

// Gives the place of the text column for a picture pw wide. The horizontal values scale with pw,
// while f stays a plain fraction of the height. Numbers 0, 7 to 9, 11, 12 and 19 to 21 match no
// branch and keep the starting values.
StoreBannerColumn StoreBannerColumnOf(unsigned number, float pw)
{
    // Several rows give the sum g + e and subtract g from it: that sum is the distance from the
    // picture's right edge to the column's left edge. For number 1 it is 0.95 * 1024 = 972.8,
    // which leaves 51.2 at the left. The initializers run in order, so e can use g.
    float g = 0.35f * pw, e = 0.375f * pw - g, f = 0.5f;
    if (number == 1)
        g = 0.375f * pw, e = 0.95f * pw - g, f = 0.85f;
    else if (number == 2 || number == 3)
        e = 0.05f * pw, g = 0.33333f * pw - e, f = 0.6f;
    else if (number == 4)
        g = 0.6f * pw, e = 0.4f * pw, f = 0.6f;
    else if (number == 5 || number == 6)
        f = number == 5 ? 0.37f : 0.47f;
    else if (number == 10)
        g = 0.75f * pw, e = 0.59f * pw - g, f = 0.45f;
    else if (number >= 13 && number <= 18)
        g = 0.4f * pw, e = 0.425f * pw - g, f = 0.47f;
    else if (number >= STORE_BANNER_NUMBERS)
        g = 0, e = 0, f = 0;
    // A number past the table ends with three zeros: an empty column at the picture's lower right
    // corner.
    return {g, e, f};
}

uintptr_t StoreBannerProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreBanner>(h, w, l);
}

namespace
{

// ---- Navigation bar -----------------------------------------------------------------------------

class CStoreNavBar : public UiCtlInstance
{
public:
    // Creates the cart, checkout and leave buttons as children 0 to 2 and the cart's drop-down as
    // child 3. OnFrameNotify and the layout depend on these codes.
    void OnFrameCreate(uintptr_t) override
    {
        FrameCreate(m_frameId, 0x300 | STORE_IMAGE_BUTTON_RIGHT_2, 0, StoreImageButtonProc, STORE_TEXT_CART, u"Cart");
        const unsigned checkout = FrameCreate(m_frameId, 0x300 | STORE_IMAGE_BUTTON_RIGHT_3, 1, StoreImageButtonProc,
                                              STORE_TEXT_CHECKOUT, u"Checkout");
        FrameCreate(m_frameId, 0x300 | STORE_IMAGE_BUTTON_RIGHT_1, 2, StoreImageButtonProc, STORE_TEXT_LEAVE, u"Leave");
        const unsigned list = FrameCreate(m_frameId, 0x300, 3, StoreCartListProc, 0, u"DropDown");
        // The list starts transparent and hidden, which matches the closed position the spring
        // starts from; OnFramePrepare shows it when it opens.
        FrameSetOpacity(list, 0);
        FrameShow(list, false);
        CShopCart* cart = StoreFindCart();
        // At creation the checkout button depends on the cart having lines at all. Later messages
        // from the list and STORE_NAV_MSG_HAS_GOODS set it again.
        FrameEnable(checkout, cart && cart->LineCount());
        // OnFramePrepare advances the drop-down's spring, so without this registration the list
        // would not move.
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
    }

    // Translates child events into the bar's own notifications: 84 for checkout and 85 for leave.
    // The drop-down uses the same numbers differently: its 85 asks for the checkout, 86 closes it,
    // and 84 tells whether the cart has lines.
    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        switch (notify.childCode)
        {
            case 0:
                // The cart button toggles against the last requested state, so a click while the
                // list is still moving turns it round.
                if (notify.notifyId == 7)
                    ShowList(!m_open);
                break;
            case 1:
                if (notify.notifyId == 7)
                    StorePlayClick(), FrameNotifyParent(m_frameId, 84, 0, 0);
                break;
            case 2:
                if (notify.notifyId == 7)
                    StorePlayClick(), FrameNotifyParent(m_frameId, 85, 0, 0);
                break;
            case 3:
                // The checkout button inside the list has already played its click, so the request
                // is passed on without a second one.
                if (notify.notifyId == 85)
                    FrameNotifyParent(m_frameId, 84, 0, 0);
                else if (notify.notifyId == 86)
                    ShowList(false);
                else if (notify.notifyId == 84)
                {
                    // The cart's lines changed. With lines left the cart button glows, checkout is
                    // enabled and the list opens; with none all three are undone.
                    FrameSendMsg(FrameGetChild(m_frameId, 0), STORE_IMAGE_BUTTON_MSG_GLOW, notify.wparam != 0, 0);
                    IEnable(FrameGetChild(m_frameId, 1), notify.wparam != 0);
                    ShowList(notify.wparam != 0);
                }
                break;
            default:
                break;
        }
    }

    // Handles requests from the owner of the bar and the reset broadcast.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case STORE_NAV_MSG_CART_RECT:
                // The rectangle is written through the pointer in lparam, which may be null.
                if (lparam)
                    *(Rect*)lparam = FrameGetClientRect(FrameGetChild(m_frameId, 0));
                return true;
            case STORE_NAV_MSG_LEAVE:
                // The leave button reports the click itself.
                FrameSendMsg(FrameGetChild(m_frameId, 2), STORE_IMAGE_BUTTON_MSG_CLICK, 0, 0);
                return true;
            case STORE_NAV_MSG_HAS_GOODS:
                // The cart button glows while the cart holds goods; a line at 0 units cannot go
                // to the checkout.
                FrameSendMsg(FrameGetChild(m_frameId, 0), STORE_IMAGE_BUTTON_MSG_GLOW, wparam != 0, 0);
                IEnable(FrameGetChild(m_frameId, 1), wparam != 0);
                return true;
            case STORE_MSG_PAGE_RESET:
                // A page reset closes the list and stops the glow, while the checkout button keeps
                // its state.
                ShowList(false);
                FrameSendMsg(FrameGetChild(m_frameId, 0), STORE_IMAGE_BUTTON_MSG_GLOW, 0, 0);
                return false;
            default:
                return false;
        }
    }

    // Each button is as wide as it measures at the bar's height, so its whole text stands beside
    // its picture.
    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        // Starts with one text line, which equals the two half-line gaps the layout leaves between
        // three buttons.
        float width = FrameGetTextHeight(m_frameId);
        for (uint32_t code : {2u, 0u, 1u})
            width += IMeasured(FrameGetChild(m_frameId, code), 0).x;
        measure->result = {width, STORE_BUTTON_HEIGHT};
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // From the right: leave, cart, checkout, half a text line apart.
        float right = layout.clientWidth;
        for (uint32_t code : {2u, 0u, 1u})
        {
            const unsigned button = FrameGetChild(m_frameId, code);
            // Measured with the height fixed at 32 and the width left open, so the button answers
            // how wide it has to be at that height.
            const float width = FrameMeasure(button, {0, STORE_BUTTON_HEIGHT}).x;
            right -= width;
            FrameSetRect(button, {right, (layout.clientHeight - STORE_BUTTON_HEIGHT) / 2},
                         {width, STORE_BUTTON_HEIGHT});
            right -= FrameGetTextHeight(m_frameId) / 2;
        }
        // The list hangs from the bar's right end, so it has to follow a change of the bar's width
        // even when the spring is at rest.
        PlaceList(layout.clientWidth);
    }

    // The drop-down follows its spring: it hangs from 61 units under the bar, 370 units tall when
    // open, and fades out once nearly closed (in once a little open).
    void OnFramePrepare(float dt) override
    {
        // The position before the step is kept so that a crossing of DROP_FADE can be seen.
        // Closing from 0.20 to 0.14 passes 0.15 in that step and starts the fade once; later steps
        // begin below 0.15 and do not start it again.
        const float before = m_drop.current;
        UiSmoothDampStep(&m_drop, dt);
        const unsigned list = FrameGetChild(m_frameId, 3);
        if (!list)
            return;
        if (m_drop.target == 0 && before >= DROP_FADE && m_drop.current < DROP_FADE)
            FrameFadeOpacity(list, 1, 0, 0.125f, 0);
        else if (m_drop.target == 1 && before <= DROP_FADE && m_drop.current > DROP_FADE)
        {
            // Shown before the fade starts, because closing leaves the list hidden.
            FrameShow(list, true);
            FrameFadeOpacity(list, 0, 1, 0.125f, FRAME_FADE_FROM_SOURCE);
        }
        // Hiding waits until the list has practically closed, as it still shrinks while it fades.
        if (m_drop.target == 0 && m_drop.current < 0.01f && FrameIsShown(list))
            FrameShow(list, false);
        // Skips the placement while the spring is at rest.
        if (before != m_drop.current)
            PlaceList(FrameGetClientRect(m_frameId).x1 - FrameGetClientRect(m_frameId).x0);
    }

private:
    static constexpr float DROP_FADE = 0.15f;
    static constexpr float DROP_HEIGHT = 370.0f;

    // Places the list for the current spring position. It is 375 wide and ends 10 short of the
    // bar's right edge. At position 0.5 it is 185 high with its bottom at -246, so its top stays
    // at -61 and the list grows downward.
    void PlaceList(float width)
    {
        const float height = DROP_HEIGHT * m_drop.current;
        FrameSetRect(FrameGetChild(m_frameId, 3), {width - 10 - 375, -61 - height}, {375, height});
    }

    // Sets the goal and nothing else; OnFramePrepare then moves, fades and shows or hides the
    // list.
    void ShowList(bool open)
    {
        m_open = open;
        m_drop.target = open ? 1.0f : 0.0f;
    }

    UiSpring m_drop = {0.25f, 0, 0, 0};
    // The state last asked for, which can be ahead of what is on screen.
    bool m_open = false;
};

// ---- Category bar -------------------------------------------------------------------------------

class CStoreCategoryBar : public UiCtlInstance
{
public:
    // The codes and categories are crossed: child 0 opens category 1 and child 1 opens category 0.
    // OnFrameNotify turns the code back into the category.
    void OnFrameCreate(uintptr_t) override
    {
        FrameCreate(m_frameId, 0x300 | STORE_IMAGE_BUTTON_LEFT_ALT, 0, StoreImageButtonProc, STORE_TEXT_CATEGORY_1,
                    u"Category1");
        FrameCreate(m_frameId, 0x300 | STORE_IMAGE_BUTTON_LEFT, 1, StoreImageButtonProc, STORE_TEXT_CATEGORY_0,
                    u"Category0");
    }

    // The background: the art's 256 x 66 region (two rows past its 64) over the bar.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const Vec2 source = {256, 66};
        IPaintArt(m_frameId, paint, STORE_CATEGORY_BAR_ART, {256, 64}, &source);
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        // The code is limited to 0 and 1 because 1 - childCode below is used to find the other
        // button.
        if (notify.notifyId != 7 || notify.childCode > 1)
            return;
        StorePlayClick();
        // The two buttons act as a pair: the clicked one is selected and the other is cleared.
        FrameSendMsg(FrameGetChild(m_frameId, notify.childCode), STORE_IMAGE_BUTTON_MSG_SELECT, 1, 0);
        FrameSendMsg(FrameGetChild(m_frameId, 1 - notify.childCode), STORE_IMAGE_BUTTON_MSG_SELECT, 0, 0);
        // Child 0 sends category 1 and child 1 sends category 0, matching the texts given at
        // creation.
        FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, notify.childCode == 0 ? 1 : 0, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        float right = layout.clientWidth - STORE_PAD;
        // Laid out from the right, so child 0 stands rightmost, with child 1 to its left after a
        // gap of 50.
        for (uint32_t code : {0u, 1u})
        {
            const unsigned button = FrameGetChild(m_frameId, code);
            const float width = FrameMeasure(button, {0, STORE_BUTTON_HEIGHT}).x;
            right -= width;
            FrameSetRect(button, {right, (layout.clientHeight - STORE_BUTTON_HEIGHT) / 2},
                         {width, STORE_BUTTON_HEIGHT});
            right -= 50;
        }
    }
};

// ---- Item tile ----------------------------------------------------------------------------------

// The item's picture and name, with the store mark beside a list's tiles; a list's tile is framed
// while its item's details are shown. A click opens the item's category and details.
class CStoreItemTile : public UiCtlInstance
{
public:
    // Builds the tile for the item number given as the create parameter. The name, picture and
    // mark are children that give way to the tile's own click handling, and the picture appears
    // once its file is available.
    void OnFrameCreate(uintptr_t item) override
    {
        // An item outside the table is replaced by item 0, so m_item can be used for table lookups
        // everywhere else in the class.
        m_item = (uint32_t)(item < CONST_STORE_ITEMS ? item : 0);
        if (item >= CONST_STORE_ITEMS)
            LogMsg(LOG_ERROR, "StoreItemTile: item %u is not in the store table; item 0 shown", (unsigned)item);
        const ConstStoreItem* row = ConstStoreGetItem(m_item);
        const unsigned name = IText(m_frameId, 0x4300, TILE_NAME, row->name, u"Name");
        FrameSetTextStyle(name, 1);
        FrameSetMouseFlags(name, 0, FRAME_MOUSE_ALL);
        // Only list tiles carry the mark; a pictured tile has no child TILE_MARK and its layout
        // does not ask for one.
        if (!Pictured())
            FrameSetMouseFlags(FrameCreate(m_frameId, 0x300, TILE_MARK, StoreMarkProc, 0, u"Mark"), 0, FRAME_MOUSE_ALL);
        const unsigned picture = FrameCreate(m_frameId, 0x300, TILE_PICTURE, CtlImgProc, 0, u"ImgItem");
        FrameAddClass(picture, StoreHoverSkinProc, 0);
        FrameSetMouseFlags(picture, 16, 0);
        uint32_t files[STORE_ITEM_FILES];
        StoreItemFiles(row, files);
        // Set before the request, since SetPicture accepts no other file than this one.
        m_pictureFile = files[0];
        // If the file is already there the picture is set at once. Otherwise it is set when
        // STORE_MSG_FILE_READY names the file.
        if (m_pictureFile && StoreFileRequest(m_pictureFile, false))
            SetPicture(m_pictureFile);
        FrameRegisterMsg(m_frameId, STORE_MSG_FILE_READY);
        FrameRegisterMsg(m_frameId, STORE_MSG_ITEM_SHOW_DETAILS);
        FrameSetMouseFlags(m_frameId, 1, 0);
    }

    // The two requests meant for a single tile answer true; the two messages the tile registered
    // for answer false.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case STORE_MSG_FILE_READY:
                // The message comes for any store file that becomes ready, so SetPicture compares
                // the number and drops those of other tiles.
                SetPicture((uint32_t)wparam);
                return false;
            case STORE_TILE_MSG_GET_ITEM:
                if (lparam)
                    *(uint32_t*)lparam = m_item;
                return true;
            case STORE_TILE_MSG_HIGHLIGHT:
                Highlight((uint32_t)wparam);
                return true;
            case STORE_MSG_ITEM_SHOW_DETAILS:
                Highlight((uint32_t)wparam);
                return false;
            default:
                return false;
        }
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        // The order matters: a category change makes the product page select its first featured
        // item, so the clicked item has to be sent afterwards to be the one that stays selected.
        FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, ConstStoreGetItem(m_item)->category, 0);
        FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, m_item, 0);
        StorePlayClick();
    }

    // Half a text line inside the left, right and top edges. Pictured: the picture centred at
    // the top and the name centred under it. Otherwise the mark along the bottom, the picture at
    // the left and the name beside it.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // A tile without an area is left alone instead of placing children in margins that are
        // already used up.
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        const float t = FrameGetTextHeight(m_frameId) / 2;
        Rect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        // The bottom edge is left out, so the list tile's mark can stand on the tile's lower
        // border.
        FrameMarginsConsume(t, FRAME_MARGIN_X0 | FRAME_MARGIN_X1 | FRAME_MARGIN_Y1, &margins);
        const Vec2 picture = PictureSize();
        FrameMarginsParams place = {FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                    picture.x, picture.y};
        if (Pictured())
        {
            // Each placement takes its room from margins before the next one, so the order of the
            // calls decides which child gets the edge.
            FramePlaceInMargins(Child(TILE_PICTURE), PLACE_PICTURED_PICTURE, &margins, &place);
            FrameMarginsConsume(t, FRAME_MARGIN_Y1, &margins);
            FramePlaceInMargins(Child(TILE_NAME), PLACE_PICTURED_NAME, &margins, nullptr);
            return;
        }
        FrameMarginsParams mark = {FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                   STORE_MARK_SIDE, STORE_MARK_SIDE};
        FramePlaceInMargins(Child(TILE_MARK), PLACE_MARK, &margins, &mark);
        FrameMarginsConsume(t, FRAME_MARGIN_X0 | FRAME_MARGIN_Y1, &margins);
        FramePlaceInMargins(Child(TILE_PICTURE), PLACE_PICTURE, &margins, &place);
        FrameMarginsConsume(t, FRAME_MARGIN_X0, &margins);
        FramePlaceInMargins(Child(TILE_NAME), PLACE_NAME, &margins, nullptr);
        // The selection frame covers the whole tile and ignores the margins. Pictured tiles
        // returned above, and Highlight does not create one for them.
        if (const unsigned frame = Child(TILE_HIGHLIGHT))
            FrameSetRect(frame, {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        const float t = FrameGetTextHeight(m_frameId) / 2;
        const Vec2 picture = PictureSize();
        if (Pictured())
        {
            const Vec2 name = IMeasured(Child(TILE_NAME), 0);
            // The three t in the height are the gaps above the picture, between picture and name,
            // and below the name. With a text line of 16, a 128 x 128 picture and a name of 100 x
            // 16 the tile measures 144 x 168.
            measure->result = {2 * t + std::max(picture.x, name.x), picture.y + name.y + 3 * t};
            return;
        }
        // The same steps as the layout; the height is the taller of the picture and the name.
        Rect margins = {0, 0, measure->availableWidth, measure->availableHeight};
        Vec2 used = {0, 0};
        FrameShrinkMargins(t, FRAME_MARGIN_X0 | FRAME_MARGIN_X1 | FRAME_MARGIN_Y1, &margins, &used);
        FrameMarginsParams mark = {FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                   STORE_MARK_SIDE, STORE_MARK_SIDE};
        FrameMeasureInMargins(Child(TILE_MARK), PLACE_MARK, &margins, &used, &mark);
        FrameShrinkMargins(t, FRAME_MARGIN_X0 | FRAME_MARGIN_Y1, &margins, &used);
        // Taken before the picture is measured, because that step adds the picture's height to
        // used. The picture and the name stand side by side, so only the taller one may count.
        const float above = used.y;
        FrameMarginsParams place = {FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                    picture.x, picture.y};
        FrameMeasureInMargins(Child(TILE_PICTURE), PLACE_PICTURE, &margins, &used, &place);
        FrameShrinkMargins(t, FRAME_MARGIN_X0, &margins, &used);
        // The name gets the width left beside the picture and may wrap within it, which can make
        // it the taller of the two.
        const Vec2 name = IMeasured(Child(TILE_NAME), std::max(0.0f, margins.x1 - margins.x0));
        measure->result = {used.x + name.x, above + std::max(picture.y, name.y)};
    }

private:
    // Child codes of the tile. TILE_HIGHLIGHT exists only while the tile is selected.
    enum : uint32_t
    {
        TILE_PICTURE = 0,
        TILE_NAME = 1,
        TILE_HIGHLIGHT = 2,
        TILE_MARK = 3,
    };
    // Placement flags: the mark along the bottom, the list tile's picture at the left and its
    // name beside it; a pictured tile's picture along the top, centred, and its name under it.
    static constexpr uint32_t PLACE_MARK = 0x121, PLACE_PICTURE = 0x94, PLACE_NAME = 0x6;
    static constexpr uint32_t PLACE_PICTURED_PICTURE = 0x112, PLACE_PICTURED_NAME = 0x12;

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool Pictured() const { return FrameTestStyles(m_frameId, STORE_TILE_PICTURED); }

    // Shows or removes the selection frame according to the item whose details are on display.
    // Calling it again with the same item changes nothing about the frame, because one is created
    // only if none exists and destroyed only if there is one.
    void Highlight(uint32_t item)
    {
        if (Pictured())
            return;
        const unsigned frame = Child(TILE_HIGHLIGHT);
        if (item == m_item && !frame)
        {
            const unsigned created = FrameCreate(m_frameId, 0x1380, TILE_HIGHLIGHT, UiCtlAnimSelectionFrameProc, 0,
                                                 u"Selection");
            FrameSetDepth(created, 1);
            FrameSetMouseFlags(created, 0, FRAME_MOUSE_ALL);
        }
        else if (item != m_item && frame)
            FrameDestroy(frame);
        // A new selection frame has no rectangle until the next layout gives it the tile's size.
        FrameRequestLayout(m_frameId);
        FrameClearContent(m_frameId);
    }

    // The picture's extent within its 256 x 256 texture.
    Vec2 PictureExtent() const
    {
        // Items 54 and 56 are settled before the kind is looked at, so their kind has no
        // influence. Items 37 to 42 share the narrow extent of kinds 1 and 3.
        if (m_item == 54)
            return {230, 230};
        if (m_item == 56)
            return {256, 256};
        const uint32_t kind = ConstStoreGetItem(m_item)->kind;
        if ((m_item >= 37 && m_item <= 42) || kind == 1 || kind == 3)
            return {185, 256};
        return {256, 256};
    }

    // The picture's place: 128 high (200 for a tall tile), as wide as its extent allows.
    Vec2 PictureSize() const
    {
        const float height = FrameTestStyles(m_frameId, STORE_TILE_TALL) ? 200.0f : 128.0f;
        const Vec2 extent = PictureExtent();
        // Keeps the extent's proportions: 185 x 256 becomes 92.5 x 128, or about 144.5 x 200 on a
        // tall tile, while 230 x 230 becomes 128 x 128.
        return {height * extent.x / extent.y, height};
    }

    // Gives the picture control the image, cropped to the part the picture really fills.
    void SetPicture(uint32_t fileId)
    {
        // File 0 means that the item has no picture, so it is refused even though it would equal
        // m_pictureFile.
        if (!fileId || fileId != m_pictureFile)
            return;
        const HGrMaterial material = StoreLoadImageMaterial(fileId, false);
        const Vec2 extent = PictureExtent();
        // The texture coordinates end at the picture's extent: 185 of 256 columns gives about
        // 0.723, which cuts off the unused right part of the texture.
        const CtlImgMaterialRec image = {material, {extent.x / 256, extent.y / 256}, {0, 0}, extent};
        FrameSendMsg(Child(TILE_PICTURE), STORE_IMAGE_MSG_MATERIAL, (uintptr_t)&image, 0);
        HandleCloseSafe(material);
    }

    uint32_t m_item = 0;
    // The file the tile is waiting for or already shows; 0 when the item has none.
    uint32_t m_pictureFile = 0;
};

// ---- Product pages ------------------------------------------------------------------------------

// The product list at the left and two details views that take turns at the right: a newly
// selected item comes in on the view that was out of sight while the other one leaves.
class CStoreProductPage : public UiCtlInstance
{
public:
    // Creates the list and the two views, then enters the current category. Registration comes
    // before ChangeCategory, whose selection is sent out as a broadcast.
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned list = FrameCreate(m_frameId, 0x300, PAGE_LIST, StoreProductListProc, 0, u"Products");
        FrameAddClass(list, StorePanelSkinProc, 0);
        // Both views are built in advance and start transparent; SelectItem later brings one in
        // and sends the other out.
        for (uint32_t code : {PAGE_VIEW_1, PAGE_VIEW_2})
        {
            const CtlViewCreate details = {0, StoreDetailsProc, 0};
            const unsigned view = FrameCreate(m_frameId, 0x20300, code, UiCtlViewFrameProc, (uintptr_t)&details,
                                              u"Details");
            FrameAddClass(view, StorePanelSkinProc, 0);
            FrameSetOpacity(view, 0);
        }
        // 2 means that no category is chosen, the same value a reset stores. It stays if nobody
        // answers the broadcast.
        uint32_t category = 2;
        FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, 0, (uintptr_t)&category);
        StoreFindCart();
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        FrameRegisterMsg(m_frameId, STORE_MSG_ITEM_SHOW_DETAILS);
        FrameRegisterMsg(m_frameId, STORE_MSG_CATEGORY_CHANGED);
        ChangeCategory(category);
    }

    // The springs are stepped before the layout, so the frame is drawn at the new positions.
    void OnFramePrepare(float dt) override
    {
        for (UiSpring* spring : {&m_details[0], &m_details[1], &m_list})
            UiSmoothDampStep(spring, dt);
        Layout();
    }

    // Handles the reset, the change of category and the choice of an item.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case STORE_PAGE_MSG_RESET:
                if (m_category != 2)
                {
                    // Forgetting the category lets the same one be entered again, which
                    // ChangeCategory would otherwise take for no change.
                    m_category = 2;
                    m_list.target = 0;
                }
                FrameBroadcastMsg(STORE_MSG_PAGE_RESET, 0, 0);
                return true;
            case STORE_MSG_CATEGORY_CHANGED:
                ChangeCategory((uint32_t)wparam);
                return false;
            case STORE_MSG_ITEM_SHOW_DETAILS:
                // The message came from a broadcast, so the selection is made without announcing
                // it a second time.
                SelectItem((uint32_t)wparam, false); // every other frame has it already
                return false;
            default:
                return false;
        }
    }

    // A details page put its item into the cart: the picture flies from where the page stood to
    // the cart, which the window answers for.
    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        // Accepts notification 7 from one of the two views, and only if it carries a picture
        // record.
        if ((notify.childCode != PAGE_VIEW_1 && notify.childCode != PAGE_VIEW_2) || notify.notifyId != 7 ||
            !notify.lparam)
            return;
        // A copy, because the coordinates are changed and the record behind the pointer belongs to
        // the sender.
        StoreDetailsPicture record = *(const StoreDetailsPicture*)notify.lparam;
        const Rect page = FrameGetClientRect(m_frameId);
        // Makes the position relative to the page, which becomes the flying picture's parent. With
        // x at 500 and the page starting at 200 it becomes 300.
        record.x -= page.x0;
        record.y -= page.y0;
        // The end starts equal to the beginning. If the parent does not fill in a destination, the
        // picture has nowhere to go and stays in place.
        record.endX = record.x, record.endY = record.y;
        record.endWidth = record.width, record.endHeight = record.height;
        // The parent gets the record's address before the picture is created, so that the
        // destination it writes is the one the flight uses.
        FrameNotifyParent(m_frameId, 7, 0, (uintptr_t)&record);
        // One code serves all flights, so a picture still under way is removed before the next one
        // starts.
        if (const unsigned old = FrameGetChild(m_frameId, PAGE_FLYING))
            FrameDestroy(old);
        FrameSetDepth(FrameCreate(m_frameId, 0x20, PAGE_FLYING, StoreFlyingPictureProc, (uintptr_t)&record, u"Flying"),
                      3);
    }

private:
    // Codes 1 and 2 are also the values of m_shown; a view's spring stands at its code minus 1.
    enum : uint32_t
    {
        PAGE_LIST = 0,
        PAGE_VIEW_1 = 1,
        PAGE_VIEW_2 = 2,
        PAGE_FLYING = 3,
    };
    static constexpr float LIST_WIDTH = 290, LIST_TOP = 66, LIST_TRAVEL = 330, LIST_OUT = 340;
    static constexpr float DETAILS_GAP = 50, DETAILS_TOP = 75, DETAILS_BOTTOM = 110, DETAILS_BASE = 25,
                           DETAILS_LEFT = 315;

    // Enters a category: the list is sent out first and comes back only if the cart features
    // something from the category's list. The first such item is selected and announced. Without a
    // cart or a featured item the list stays out and the previous details remain.
    void ChangeCategory(uint32_t category)
    {
        if (category == m_category)
            return;
        m_category = category;
        m_list.target = 0;
        if (category >= STORE_CATEGORIES)
            return;
        CShopCart* cart = StoreFindCart();
        const uint32_t* featured = category ? s_featured1 : s_featured0;
        const unsigned size = category ? sizeof(s_featured1) / 4 : sizeof(s_featured0) / 4;
        for (unsigned i = 0; cart && i < size; ++i)
            if (cart->IsFeatured(featured[i]))
            {
                m_list.target = 1;
                SelectItem(featured[i], true);
                return;
            }
    }

    // Swaps the two details views. The one out of sight gets the item and comes in while the other
    // leaves, so the old details stay readable during the change. With announce the choice is also
    // broadcast to the other frames.
    void SelectItem(uint32_t item, bool announce)
    {
        // Besides skipping a repeated choice, this ends the loop through the broadcast: the page
        // is registered for STORE_MSG_ITEM_SHOW_DETAILS itself, and m_selected is already set when
        // the message comes back.
        if (item == m_selected || item >= CONST_STORE_ITEMS)
            return;
        m_selected = item;
        // The shown view alternates between codes 1 and 2. It starts at 2, so the first item comes
        // in on view 1.
        const unsigned old = m_shown, next = m_shown == 1 ? 2 : 1;
        m_shown = next;
        FrameFadeOpacity(FrameGetChild(m_frameId, old), 1, 0, STORE_FADE, FRAME_FADE_FROM_SOURCE);
        FrameFadeOpacity(FrameGetChild(m_frameId, next), 0, 1, STORE_FADE, FRAME_FADE_FROM_SOURCE);
        m_details[next - 1].target = 1;
        m_details[old - 1].target = 0;
        // The details live on the page inside the view, so the message goes to that page frame and
        // not to the view.
        if (const unsigned view = FrameGetChild(m_frameId, next))
            FrameSendMsg(CtlViewGetPageFrame(view), STORE_DETAILS_MSG_SHOW, item, 0);
        if (announce)
            FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, item, 0);
    }

    // Frame coordinates, y upward: the list slides in from the left, the shown details view from
    // the right.
    void Layout()
    {
        // Places the list and both views for the current spring positions; it runs on each prepare
        // step, so a resize is picked up there as well.
        const Rect r = FrameGetClientRect(m_frameId);
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        // At position 0 the list starts at -340, and being 290 wide it ends at -50, out of sight.
        // At position 1 it starts at 330 - 340 = -10.
        if (const unsigned list = FrameGetChild(m_frameId, PAGE_LIST))
            FrameSetRect(list, {LIST_TRAVEL * m_list.current - LIST_OUT, 0}, {LIST_WIDTH, std::max(0.0f, h - LIST_TOP)});
        // The room the details may take beside the list. A page of 1000 x 700 leaves 660 x 515; a
        // page that is too small gives 0 instead of a negative size.
        const Vec2 room = {std::max(0.0f, w - LIST_WIDTH - DETAILS_GAP), std::max(0.0f, h - DETAILS_TOP - DETAILS_BOTTOM)};
        for (uint32_t code : {PAGE_VIEW_1, PAGE_VIEW_2})
            if (const unsigned view = FrameGetChild(m_frameId, code))
            {
                const Vec2 size = FrameMeasure(view, room);
                // At position 1 the view stands at x 315; at position 0 it is moved right by the
                // page's whole width.
                FrameSetRect(view, {(1 - m_details[code - 1].current) * w + DETAILS_LEFT, DETAILS_BASE}, size);
            }
    }

    uint32_t m_shown = 2;
    // Starts at a value that is no category, so the first ChangeCategory is not mistaken for a
    // repeat. m_selected uses the same value for no item.
    uint32_t m_category = 0xFFFFFFFF;
    UiSpring m_details[2] = {{0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}};
    uint32_t m_selected = 0xFFFFFFFF;
    UiSpring m_list = {0.125f, 0, 0, 0};
};

// ---- Start page ---------------------------------------------------------------------------------

constexpr uint32_t STORE_START_STRIP_ART = 296979; // 32 x 32, its 32 x 24 region stretched
constexpr uint32_t STORE_TEXT_STRIP = 73493;
constexpr uint32_t STORE_TEXT_SECTION_LINK = 73492;

void IPaintStripArt(unsigned frameId, const FrameMsgContent& paint)
{
    // Leaves out the last 8 units of the 32 x 32 art. The strip and the section header share this
    // background.
    const Vec2 source = {32, 24};
    IPaintArt(frameId, paint, STORE_START_STRIP_ART, {32, 32}, &source);
}

// The header strip: its art, sized by a hidden text and a text line above it.
class CStoreStartStrip : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // The text is never shown. It exists so that the strip can take its height from it.
        FrameShow(IMarkedText(m_frameId, 0x300, 0, STORE_TEXT_STRIP, 9, u"Text"), false);
    }
    void OnFramePaint(const FrameMsgContent& paint) override { IPaintStripArt(m_frameId, paint); }
    // A text line off the top, then the hidden text centred below it.
    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        Rect margins = {0, 0, measure->availableWidth, measure->availableHeight};
        Vec2 used = {0, 0};
        // The same steps as in the layout below, with used collecting the space; a change to one
        // has to be made in the other.
        FrameShrinkMargins(FrameGetTextHeight(m_frameId), FRAME_MARGIN_Y1, &margins, &used);
        if (const unsigned text = FrameGetChild(m_frameId, 0))
            FrameMeasureInMargins(text, STRIP_PLACE_TEXT, &margins, &used, nullptr);
        measure->result = used;
    }
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        Rect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsConsume(FrameGetTextHeight(m_frameId), FRAME_MARGIN_Y1, &margins);
        if (const unsigned text = FrameGetChild(m_frameId, 0))
            FramePlaceInMargins(text, STRIP_PLACE_TEXT, &margins, nullptr);
    }

private:
    // Shared by measuring and layout, so both treat the text in the same way.
    static constexpr uint32_t STRIP_PLACE_TEXT = FRAME_MARGIN_Y1 | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_Y;
};

uintptr_t IStoreStartStripProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreStartStrip>(h, w, l);
}

// The section header (create parameter: the section's category): the strip's art, the title and
// a link; a click anywhere on it, or on the link, opens the category.
class CStoreStartHeader : public UiCtlInstance
{
public:
    // Creates the link as child 0 and the title as child 1. Any category other than 1 gets the
    // title of section 0.
    void OnFrameCreate(uintptr_t category) override
    {
        m_category = (uint32_t)category;
        // Plain, so the link keeps the colours of its own markup instead of being turned white.
        IMarkedText(m_frameId, 0x40300, 0, STORE_TEXT_SECTION_LINK, 1, u"Link", true);
        const unsigned title = IMarkedText(m_frameId, 0x300, 1,
                                           m_category == 1 ? STORE_TEXT_SECTION_1 : STORE_TEXT_SECTION_0, 8, u"Title");
        // Clicks on the title reach the header behind it. The link keeps its mouse input and
        // reports through OnFrameNotify instead.
        FrameSetMouseFlags(title, 0, FRAME_MOUSE_ALL);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
    }
    void OnFramePaint(const FrameMsgContent& paint) override { IPaintStripArt(m_frameId, paint); }
    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button == 0)
            Open();
    }
    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        // The link reports with notification 8, unlike the buttons, which use 7.
        if (notify.childCode == 0 && notify.notifyId == 8)
            Open();
    }
    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        const Vec2 title = IMeasured(FrameGetChild(m_frameId, 1), 0);
        const Vec2 link = IMeasured(FrameGetChild(m_frameId, 0), 0);
        // The three pads stand left of the title, between the two texts and right of the link:
        // widths of 100 and 60 give 190.
        measure->result = {title.x + link.x + 3 * STORE_PAD, std::max(title.y, link.y) + STORE_PAD};
    }
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // The title at the left, the link at the right, both centred on the header's height.
        const unsigned link = FrameGetChild(m_frameId, 0);
        const Vec2 l = IMeasured(link, 0);
        const unsigned title = FrameGetChild(m_frameId, 1);
        const Vec2 t = IMeasured(title, 0);
        FrameSetRect(title, {STORE_PAD, (layout.clientHeight - t.y) / 2}, t);
        // In a header too narrow for both, the link stops at x 0 instead of leaving it on the
        // left.
        FrameSetRect(link, {std::max(0.0f, layout.clientWidth - l.x - STORE_PAD), (layout.clientHeight - l.y) / 2}, l);
    }

private:
    void Open()
    {
        FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, m_category, 0);
        StorePlayClick();
    }

    uint32_t m_category = 1;
};

uintptr_t IStoreStartHeaderProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreStartHeader>(h, w, l);
}

// A row of item tiles: each stands at the sum of the widths before it; the row measures the sum
// of the widths by the largest height.
class CStoreTileRow : public UiCtlInstance
{
public:
    // Goes through all possible slots and skips the empty ones, so the row needs no count of its
    // tiles.
    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        Vec2 size = {0, 0};
        for (unsigned i = 0; i < STORE_START_TILES; ++i)
            if (const unsigned tile = FrameGetChild(m_frameId, i))
            {
                const Vec2 t = IMeasured(tile, 0);
                size.x += t.x;
                size.y = std::max(size.y, t.y);
            }
        measure->result = size;
    }
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        float x = 0;
        for (unsigned i = 0; i < STORE_START_TILES; ++i)
            if (const unsigned tile = FrameGetChild(m_frameId, i))
            {
                const Vec2 t = IMeasured(tile, 0);
                // Tiles are aligned at the top: a tile 150 high in a row 168 high gets y 18.
                FrameSetRect(tile, {x, layout.clientHeight - t.y}, t);
                x += t.x;
            }
    }
};

uintptr_t IStoreTileRowProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreTileRow>(h, w, l);
}

// A section of the start page (create parameter: the category it leads to): its header over a
// row of the tiles the opener's flags choose.
class CStoreStartSection : public UiCtlInstance
{
public:
    // Builds the header and the row, then fills the row with whatever can be shown now. The
    // category only reaches the header; the tiles depend on the cart's flags.
    void OnFrameCreate(uintptr_t category) override
    {
        FrameCreate(m_frameId, 0x300, 0, IStoreStartHeaderProc, category, u"Header");
        FrameCreate(m_frameId, 0x300, 1, IStoreTileRowProc, 0, u"Items");
        // StoreStartItems filters by region, so the tiles have to be chosen again once this
        // message arrives.
        FrameRegisterMsg(m_frameId, STORE_MSG_CART_REGION_DONE);
        Fill();
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == STORE_MSG_CART_REGION_DONE)
            Fill();
        return false;
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        // Header and row are stacked, so the widths compete and the heights add up.
        const Vec2 header = IMeasured(FrameGetChild(m_frameId, 0), 0);
        const Vec2 items = IMeasured(FrameGetChild(m_frameId, 1), 0);
        measure->result = {std::max(header.x, items.x), header.y + items.y};
    }

    // The header across the top, the row centred under it.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        Rect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        // The header has to be placed first: it takes its height from margins, and the row is
        // centred in what is left.
        for (const auto& [code, flags] : {std::pair{0u, SECTION_PLACE_HEADER}, std::pair{1u, SECTION_PLACE_ITEMS}})
            if (const unsigned child = FrameGetChild(m_frameId, code))
                FramePlaceInMargins(child, flags, &margins, nullptr);
    }

private:
    // Replaces the tiles of the row. The old ones are destroyed before the cart is asked for, so
    // without a cart the row ends up empty instead of showing earlier items.
    void Fill()
    {
        const unsigned row = FrameGetChild(m_frameId, 1);
        for (unsigned i = 0; i < STORE_START_TILES; ++i)
            if (const unsigned tile = FrameGetChild(row, i))
                FrameDestroy(tile);
        CShopCart* cart = StoreFindCart();
        if (!cart)
            return;
        uint32_t items[STORE_START_TILES];
        const unsigned count = StoreStartItems(*cart, StorePlayerRegion(), items);
        // StoreStartItems returns a packed list, so the codes run from 0 without gaps. They were
        // freed by the loop above.
        for (unsigned i = 0; i < count; ++i)
            FrameCreate(row, 0x2300, i, StoreItemTileProc, items[i], u"Tile");
        FrameRequestLayout(m_frameId);
    }

    static constexpr uint32_t SECTION_PLACE_HEADER = FRAME_MARGIN_Y1 | FRAME_MARGIN_FILL_X | FRAME_MARGIN_CONSUME_Y;
    static constexpr uint32_t SECTION_PLACE_ITEMS = FRAME_MARGIN_Y1 | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_Y;
};

uintptr_t IStoreStartSectionProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreStartSection>(h, w, l);
}

// The first page of the store. Its children are 0 the banner, 1 the strip, 2 the view with the
// section and 4 the text. The banner is chosen once, when the page is created.
class CStoreStartPage : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned text = IMarkedText(m_frameId, 0x300, 4, STORE_TEXT_START, 9, u"Text");
        FrameSendMsg(text, CTLTEXTML_MSG_SET_TEXT_EFFECTS, 64, 0);
        FrameCreate(m_frameId, 0x300, 1, IStoreStartStripProc, 0, u"Strip");
        CShopCart* cart = StoreFindCart();
        // Without a cart the banner is 12, the same one StoreBannerNumber falls back to.
        const unsigned banner = cart ? StoreBannerNumber(*cart) : 12;
        FrameCreate(m_frameId, 0, 0, StoreBannerProc, banner, u"Banner");
        // The section scrolls in a view of its own when the page is too short for it.
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        const unsigned view = FrameCreate(m_frameId, 0x20300, 2, UiCtlViewFrameProc, (uintptr_t)&page, u"Sections");
        // The last argument is the section's create parameter, category 1, which its header opens
        // when clicked.
        CtlFrameListCreateItem(CtlViewGetPageFrame(view), 0x300, 1, IStoreStartSectionProc, 1);
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        // Only the banner's click is of interest here. The banner has already played the sound, so
        // none is started.
        if (notify.childCode != 0 || notify.notifyId != 7)
            return;
        CShopCart* cart = StoreFindCart();
        const unsigned item = cart ? StoreBannerItem(*cart) : STORE_ITEM_NONE;
        if (item >= CONST_STORE_ITEMS)
            return; // without an opener's item the banner leads nowhere
        // Category first and item second, as in the item tile, so that the category's own first
        // choice does not replace this item.
        FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, ConstStoreGetItem(item)->category, 0);
        FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, item, 0);
    }

    // Half a text line in from the top and the left; then from the top down: the text at its
    // measured size, the strip across, the banner centred and the section in the rest.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        Rect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsConsume(FrameGetTextHeight(m_frameId) / 2, FRAME_MARGIN_Y1 | FRAME_MARGIN_X0, &margins);
        static constexpr std::pair<uint32_t, uint32_t> s_places[] = {
            {4, FRAME_MARGIN_Y1 | FRAME_MARGIN_X0 | FRAME_MARGIN_CONSUME_Y},
            {1, FRAME_MARGIN_Y1 | FRAME_MARGIN_FILL_X | FRAME_MARGIN_CONSUME_Y},
            {0, FRAME_MARGIN_Y1 | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_Y},
            {2, FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y},
        };
        // The table's order is the order from top to bottom. The view comes last because it fills
        // whatever height the others have left.
        for (const auto& [code, flags] : s_places)
            if (const unsigned child = FrameGetChild(m_frameId, code))
                FramePlaceInMargins(child, flags, &margins, nullptr);
    }
};

// ---- Promotion page -----------------------------------------------------------------------------

// Lines 10 and 12 of the promotion page stand on the category bar's art, mirrored left to right
// and reaching a quarter text line above and below them.
constexpr Vec2 STORE_PROMO_BAR_ART = {256, 64};
// 58 rows starting at 3 take the art's rows 3 to 60 and skip the edges of the 64-high art.
constexpr Vec2 STORE_PROMO_BAR_SOURCE = {256, 58}; // the region 3 units down from the art's top
constexpr float STORE_PROMO_BAR_SOURCE_Y = 3;
constexpr uint32_t STORE_PROMO_BAR_FLAGS = 0xc12;
// Used both as the bit tested in the paint mask and as the layer the art is added to; the two must
// be the same layer.
constexpr unsigned STORE_PROMO_BAR_LAYER = 5;

// Added as a class on top of an existing text control. It paints the bar and then passes the
// message on, so the text is still drawn by its own procedure.
uintptr_t IStorePromoBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        if (paint.layers & (1u << STORE_PROMO_BAR_LAYER))
        {
            // The bar grows by this much below and above the text: with a text line of 16 it
            // reaches 4 units beyond each edge.
            const float quarter = FrameGetTextHeight(hdr.frameId) / 4;
            // A source of negative width runs from the art's right edge to its left.
            UiAddArt(hdr.frameId, {0, -quarter, paint.clientWidth, paint.clientHeight + quarter},
                     STORE_CATEGORY_BAR_ART, STORE_PROMO_BAR_ART, {STORE_PROMO_BAR_SOURCE.x, STORE_PROMO_BAR_SOURCE_Y},
                     {-STORE_PROMO_BAR_SOURCE.x, STORE_PROMO_BAR_SOURCE.y}, UI_ART_OP, STORE_PROMO_BAR_FLAGS,
                     STORE_PROMO_BAR_LAYER);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The promotion page: a large picture, four small ones beside four lines, twelve lines in all,
// on a background of a wide picture, a strip and a fill. Every place scales with the page's
// width over 1024.
class CStorePromoPage : public UiCtlInstance
{
public:
    // Creates the large picture, the four small ones and the twelve lines, with the text ids
    // chosen by currency.
    void OnFrameCreate(uintptr_t) override
    {
        static const uint32_t s_lines[][4] = {
            {63737, 63737, 63737, 63737}, {75236, 75236, 75236, 75236}, {75240, 75240, 75241, 75242},
            {63494, 63494, 63494, 63494}, {63611, 63611, 63611, 63611}, {63728, 63728, 63728, 63728},
            {63729, 63729, 63729, 63729}, {63438, 63438, 63438, 63438}, {63731, 63731, 63732, 63733},
            {63730, 63730, 63730, 63730}, {63736, 63736, 63736, 63736}, {63735, 63735, 63735, 63735},
        };
        FrameAddClass(m_frameId, StorePanelSkinProc, 0);
        CShopCart* cart = StoreFindCart();
        // No cart, or a currency outside the table, falls back to column 0.
        const uint32_t currency = cart && cart->Currency() < NET_SHOP_CURRENCIES ? cart->Currency() : 0;
        const IArtParam large = {PROMO_LARGE_ART, {PROMO_LARGE_SIDE, PROMO_LARGE_SIDE}};
        FrameCreate(m_frameId, 0, PROMO_LARGE, IStoreArtProc, (uintptr_t)&large, u"Picture");
        const IArtParam small = {PROMO_SMALL_ART, {PROMO_SMALL_SIDE, PROMO_SMALL_SIDE}};
        // The small pictures take codes 1 to 4; Column pairs picture k with line k + 3.
        for (uint32_t k = 1; k <= PROMO_ROWS; ++k)
            FrameCreate(m_frameId, 0, k, IStoreArtProc, (uintptr_t)&small, u"Bullet");
        // Line by line: its styles and text style.
        static const uint32_t s_styles[PROMO_LINES][2] = {{0x24000, 8}, {0x4000, 9}, {0x4000, 7}, {0, 0},
                                                          {0, 0},       {0, 0},      {0, 0},      {0, 7},
                                                          {0, 0},       {0, 7},      {0, 0},      {0, 7}};
        for (unsigned i = 0; i < PROMO_LINES; ++i)
        {
            const unsigned text = IText(m_frameId, s_styles[i][0] | 0x300, PROMO_LINE + i, s_lines[i][currency], u"Line");
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, 0xffffffff, 0);
            FrameSendMsg(text, CTLTEXT_MSG_SET_EFFECTS, 16, 0);
            FrameSetTextStyle(text, s_styles[i][1]);
            // Clicks go to the page, which tells whether they hit the first line.
            FrameSetMouseFlags(text, 0, FRAME_MOUSE_LEFT);
        }
        // The first line is the link out of the page, so it alone gets the hover skin.
        FrameAddClass(Child(PROMO_LINE), StoreHoverSkinProc, 0);
        for (uint32_t code : {PROMO_LINE + 9, PROMO_LINE + 11})
            FrameAddClass(Child(code), IStorePromoBarProc, 0);
    }

    // Every click clicks; one on the first line (child 5) leaves the promotion.
    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != 0)
            return;
        StorePlayClick();
        // The mouse position is relative to the page, while the line's rectangle is compared in
        // the same space as the page's, so the page's origin is added first. With the page at 200
        // a click at x 730 is tested as 930.
        const Rect page = FrameGetClientRect(m_frameId);
        const Rect link = FrameGetOuterRect(Child(PROMO_LINE));
        const float x = page.x0 + mouse.x, y = page.y0 + mouse.y;
        // The upper bounds are excluded, so a point on the right or top edge does not count as a
        // hit.
        if (x >= link.x0 && x < link.x1 && y >= link.y0 && y < link.y1)
            FrameNotifyParent(m_frameId, 7, 0, 0);
    }

    // The background inside 5 units of the frame: the wide picture across the top, the strip
    // under it and the fill below.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 1))
            return;
        const Rect& r = paint.outer;
        const Rect in = {r.x0 + PROMO_INSET, r.y0 + PROMO_INSET, r.x1 - PROMO_INSET, r.y1 - PROMO_INSET};
        // The background scales with the inset width: a frame 1024 wide leaves 1014 and s is about
        // 0.99. The wide picture is then about 253.5 high.
        const float s = (in.x1 - in.x0) / PROMO_WIDTH;
        // In a low frame the picture and the strip stop at the inner bottom edge, so no rectangle
        // is turned upside down.
        const float wideBottom = std::max(in.y0, in.y1 - PROMO_WIDE_ART.y * s);
        const float stripBottom = std::max(in.y0, wideBottom - PROMO_STRIP_HEIGHT * s);
        UiAddArt(m_frameId, {in.x0, wideBottom, in.x1, in.y1}, PROMO_WIDE_ART_ID, PROMO_WIDE_ART, {0, 0}, PROMO_WIDE_ART,
                 PROMO_BACK_OP, PROMO_BACK_FLAGS, 0);
        const Vec2 strip = {32, 32}, stripSource = {32, 24};
        UiAddArt(m_frameId, {in.x0, stripBottom, in.x1, wideBottom}, STORE_START_STRIP_ART, strip, {0, 0},
                 stripSource, PROMO_BACK_OP, PROMO_BACK_FLAGS, 0);
        const Vec2 fill = {256, 256};
        // The fill takes what the other two leave, which can be a height of 0.
        UiAddArt(m_frameId, {in.x0, in.y0, in.x1, stripBottom}, PROMO_FILL_ART, fill, {0, 0}, fill, PROMO_BACK_OP,
                 PROMO_BACK_FLAGS, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // The lines scale with the full width, not the inset one the background uses. At 512, s is
        // 0.5 and all the numbers below are halved.
        const float w = layout.clientWidth, h = layout.clientHeight, s = w / PROMO_WIDTH;
        // The three lines over the wide picture, each at its own place.
        const Vec2 two = IMeasured(Child(PROMO_LINE + 1), 364 * s);
        FrameSetRect(Child(PROMO_LINE + 1), {28 * s, h - 150 * s - two.y}, {364 * s, two.y});
        const Vec2 three = IMeasured(Child(PROMO_LINE + 2), 319 * s);
        FrameSetRect(Child(PROMO_LINE + 2), {675 * s, h - 40 * s - three.y}, {319 * s, three.y});
        // The link has a fixed rectangle instead of a measured one: its bottom lies 213 units
        // below the page's top at full scale and it is 34 high.
        FrameSetRect(Child(PROMO_LINE), {720 * s, h - 213 * s}, {220 * s, 34 * s});
        Rect m = {0, 0, w, h};
        Place(&m, w);
    }

    // The wide picture and the strip, lines 8, 11 and 12 with their half-line gaps, the taller of
    // the large picture and the column beside it, and half a line.
    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        // The page is as wide as the root less 40, but at most 1024. A root of 1280 gives 1024; a
        // root of 1000 gives 960 and a scale of 0.9375.
        const Rect root = FrameGetClientRect(0);
        const float w = std::max(0.0f, std::min(root.x1 - root.x0 - PROMO_ROOT_MARGIN, PROMO_WIDTH));
        const float s = w / PROMO_WIDTH, line = FrameGetTextHeight(m_frameId), half = line / 2;
        // The width inside the margins Place uses: a text line at the left and half a line at the
        // right.
        const float inner = std::max(0.0f, w - line - half);
        // w / 4 is the height of the wide picture, whose art is 1024 x 256.
        float height = w / 4 + PROMO_STRIP_HEIGHT * s + line;
        height += Measured(PROMO_LINE + 7, inner) + half + Measured(PROMO_LINE + 10, inner) + half +
                  Measured(PROMO_LINE + 11, inner) + half;
        const float side = PROMO_LARGE_SIDE * s;
        // With a null rectangle Column only measures. The page has to be high enough for the
        // picture and for the column beside it, so the larger one counts.
        height += std::max(side, Column(std::max(0.0f, inner - side), nullptr)) + half;
        measure->result = {w, height};
    }

private:
    enum : uint32_t
    {
        // Codes 1 to 4, between these two, belong to the small pictures.
        PROMO_LARGE = 0,
        PROMO_LINE = 5, // lines 1-12 are children 5-16
    };
    static constexpr unsigned PROMO_ROWS = 4, PROMO_LINES = 12;
    static constexpr uint32_t PROMO_LARGE_ART = 327193, PROMO_SMALL_ART = 327191;
    static constexpr float PROMO_LARGE_SIDE = 256, PROMO_SMALL_SIDE = 32;
    static constexpr uint32_t PROMO_WIDE_ART_ID = 341300, PROMO_FILL_ART = 327189;
    static constexpr Vec2 PROMO_WIDE_ART = {1024, 256};
    static constexpr float PROMO_WIDTH = 1024, PROMO_STRIP_HEIGHT = 24, PROMO_INSET = 5, PROMO_ROOT_MARGIN = 40;
    static constexpr uint32_t PROMO_BACK_OP = 0, PROMO_BACK_FLAGS = 18;
    // Placement flags.
    static constexpr uint32_t PLACE_TOP_LEFT = 0x114, PLACE_BOTTOM_LEFT = 0x105, PLACE_SQUARE_RIGHT = 0x98,
                              PLACE_BOTTOM_FILL = 0x121;

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    float Measured(uint32_t code, float width) const { return IMeasured(Child(code), width).y; }

    // The four rows of a small picture beside a line, then lines 9 and 10, in the width; placed
    // from the top of the margins when given. Returns their height.
    float Column(float width, Rect* m)
    {
        const float half = FrameGetTextHeight(m_frameId) / 2;
        float height = 0;
        for (uint32_t k = 1; k <= PROMO_ROWS; ++k)
        {
            const float textWidth = std::max(0.0f, width - PROMO_SMALL_SIDE);
            const unsigned text = Child(PROMO_LINE + 2 + k);
            const float t = IMeasured(text, textWidth).y;
            // A row is at least as high as its picture, so short texts do not pull the rows
            // together.
            const float row = std::max(PROMO_SMALL_SIDE, t);
            if (m)
            {
                // Both centred in the row.
                FrameSetRect(Child(k), {m->x0, m->y1 - (row + PROMO_SMALL_SIDE) / 2},
                             {PROMO_SMALL_SIDE, PROMO_SMALL_SIDE});
                // In a row 48 high a text of 20 gets its bottom at 34 below the top, which leaves
                // 14 above and 14 below it.
                FrameSetRect(text, {m->x0 + PROMO_SMALL_SIDE, m->y1 - (row + t) / 2}, {textWidth, t});
                FrameMarginsConsume(row + half, FRAME_MARGIN_Y1, m);
            }
            height += row + half;
        }
        return height + half + Measured(PROMO_LINE + 8, width) + half + Measured(PROMO_LINE + 9, width);
    }

    // Below the wide picture and the strip: line 8 at the top, line 11 at the bottom with line 12
    // over it, the large picture at the right as tall as what is left, and in the column beside
    // it the four rows, then lines 9 and 10 centred together in the rest, 9 under 10.
    void Place(Rect* m, float w)
    {
        // Fills the page from the outside in. Each step shrinks the rectangle that the next one
        // works with, so the calls cannot be reordered without changing the layout. The margins
        // taken first have to match those OnFrameMeasure counts.
        const float s = w / PROMO_WIDTH, line = FrameGetTextHeight(m_frameId), half = line / 2;
        FrameMarginsConsume(w / 4, FRAME_MARGIN_Y1, m);
        FrameMarginsConsume(PROMO_STRIP_HEIGHT * s, FRAME_MARGIN_Y1, m);
        FrameMarginsConsume(line, FRAME_MARGIN_Y1, m);
        FrameMarginsConsume(half, FRAME_MARGIN_Y0 | FRAME_MARGIN_X1, m);
        FrameMarginsConsume(line, FRAME_MARGIN_X0, m);
        FramePlaceInMargins(Child(PROMO_LINE + 7), PLACE_TOP_LEFT, m, nullptr);
        FrameMarginsConsume(half, FRAME_MARGIN_Y1 | FRAME_MARGIN_Y0, m);
        FramePlaceInMargins(Child(PROMO_LINE + 10), PLACE_BOTTOM_LEFT, m, nullptr);
        const float side = std::max(0.0f, m->y1 - m->y0);
        FrameMarginsParams square = {FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                     side, side};
        FramePlaceInMargins(Child(PROMO_LARGE), PLACE_SQUARE_RIGHT, m, &square);
        FrameMarginsConsume(half, FRAME_MARGIN_Y0, m);
        FramePlaceInMargins(Child(PROMO_LINE + 11), PLACE_BOTTOM_FILL, m, nullptr);
        const float width = std::max(0.0f, m->x1 - m->x0);
        // The returned height is not needed here; the call is made to place the rows and move the
        // upper margin.
        Column(width, m);
        FrameMarginsConsume(half, FRAME_MARGIN_Y1, m);
        const float nine = Measured(PROMO_LINE + 8, width), ten = Measured(PROMO_LINE + 9, width);
        // Splits the free height evenly above and below the pair. With 120 left, lines of 20 and
        // 30 and a gap of 8, the pair is raised by 31. If there is too little room it is not
        // raised at all.
        FrameMarginsConsume(std::max(0.0f, (m->y1 - m->y0 - nine - ten - half) / 2), FRAME_MARGIN_Y0, m);
        FramePlaceInMargins(Child(PROMO_LINE + 8), PLACE_BOTTOM_LEFT, m, nullptr);
        FrameMarginsConsume(half, FRAME_MARGIN_Y0, m);
        FramePlaceInMargins(Child(PROMO_LINE + 9), PLACE_BOTTOM_FILL, m, nullptr);
    }
};

// ---- Cart list ----------------------------------------------------------------------------------

constexpr uint32_t STORE_QUANTITY_CHARS = 3;
// The message is sent with STORE_QUANTITY_CHARS + 1, which allows three digits and the terminator.
constexpr uint32_t STORE_EDIT_MSG_MAX_COUNT = 88; // maximum count with the terminator
constexpr float STORE_QUANTITY_WIDTH = 52.0f;
// Child codes of a cart line's controls: line i's remove button, text, price and quantity edit.
constexpr uint32_t LINE_REMOVE = 100, LINE_TEXT = 200, LINE_PRICE = 300, LINE_QUANTITY = 400, LINE_MARK = 500;

// The digits of the text up to its first other character, base 10; no digit reads as 0, and a
// number too large for the cart reads as the largest (the cart clamps it to the item's maximum).
unsigned IReadQuantity(const char16_t* text)
{
    // The limit is applied after each digit, so the value stays at or below 100000 and the next
    // multiplication cannot overflow, however long the text is.
    unsigned value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text)
        value = std::min(value * 10 + (unsigned)(*text - u'0'), 100000u);
    return value;
}

// Formats the number in plain chars and widens them one by one, because the edit takes char16_t
// text. The digits are ASCII, so each one converts directly.
void IWriteQuantity(unsigned edit, unsigned quantity)
{
    char16_t text[16];
    unsigned n = 0;
    char digits[16];
    const int len = snprintf(digits, sizeof(digits), "%u", quantity);
    // A 32-bit number has at most 10 digits, so it fits; the second condition keeps room for the
    // terminator in any case.
    for (int i = 0; i < len && n + 1 < 16; ++i)
        text[n++] = (char16_t)digits[i];
    text[n] = 0;
    CtlEditSetText(edit, text);
}


// Lists the cart's lines, either as the navigation bar's drop-down or inside the checkout page.
// Row i consists of the children LINE_REMOVE + i, LINE_TEXT + i and so on, and m_items[i] names
// its item. Lines added, removed or replaced rebuild all rows, while a new quantity refreshes just
// its own row.
class CStoreCartList : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // Style 0x1000 marks the list on the checkout page, created with 0x1300. The navigation
        // bar creates its list with 0x300, and only that one gets the two buttons.
        m_dropDown = !FrameTestStyles(m_frameId, 0x1000);
        if (m_dropDown)
        {
            IButton(m_frameId, 0x300, 1, STORE_TEXT_CHECKOUT, u"Checkout");
            IButton(m_frameId, 0x300, 2, STORE_TEXT_CART_EMPTY, u"Close");
        }
        for (uint32_t msg : {STORE_MSG_ADD_TO_CART, STORE_MSG_REMOVE_FROM_CART, STORE_MSG_UPDATE_IN_CART,
                             STORE_MSG_CART_ITEM_REPLACED})
            FrameRegisterMsg(m_frameId, msg);
        Rebuild();
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case STORE_MSG_ADD_TO_CART:
            case STORE_MSG_REMOVE_FROM_CART:
            case STORE_MSG_CART_ITEM_REPLACED:
            {
                // Removing a line shifts the indices of those after it, so the rows are made anew
                // instead of being patched.
                Rebuild();
                CShopCart* cart = StoreFindCart();
                // Tells the parent whether any lines are left. The navigation bar opens or closes
                // the drop-down by this value.
                FrameNotifyParent(m_frameId, 84, cart && cart->LineCount(), 0);
                return false;
            }
            case STORE_MSG_UPDATE_IN_CART:
                // Only the line's quantity changed: its row is refreshed in place, so that an edit
                // being typed into keeps its focus and caret.
                if (wparam)
                    Refresh(*(const uint32_t*)wparam);
                return false;
            default:
                return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        if (notify.childCode >= LINE_QUANTITY && notify.childCode < LINE_MARK)
        {
            // Text written by ShowLine is not a user's entry. Without the m_writing test it could
            // be sent back to the cart as if it had been typed.
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_writing)
                QuantityTyped(notify.childCode - LINE_QUANTITY);
            return;
        }
        if (notify.notifyId != 7)
            return;
        if (m_dropDown && notify.childCode == 1)
            StorePlayClick(), FrameNotifyParent(m_frameId, 85, 0, 0);
        else if (m_dropDown && notify.childCode == 2)
            StorePlayClick(), FrameNotifyParent(m_frameId, 86, 0, 0);
        else if (notify.childCode >= LINE_REMOVE && notify.childCode < LINE_TEXT && FrameIsEnabledInTree(m_frameId))
        {
            const unsigned index = notify.childCode - LINE_REMOVE;
            CShopCart* cart = StoreFindCart();
            // The row may be older than the cart, so both the index and the line's presence are
            // checked before anything is removed.
            if (cart && index < m_items.Count() && cart->FindLine(m_items[index]) >= 0)
            {
                // The row is locked before the cart is told, so it can take no second click or new
                // quantity while it waits for the rebuild.
                IEnable(FrameGetChild(m_frameId, LINE_REMOVE + index), false);
                IEnable(FrameGetChild(m_frameId, LINE_QUANTITY + index), false);
                StorePlayClick();
                cart->Remove(m_items[index]);
            }
        }
    }

    // Stacks the rows from the top, under the button row if there is one. Within a row the widths
    // are settled from the right, and the text gets what is left.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth;
        float y = STORE_PAD;
        if (m_dropDown)
        {
            float right = w - STORE_PAD;
            // The checkout button stands rightmost with the close button to its left.
            for (uint32_t code : {1u, 2u})
            {
                const unsigned button = FrameGetChild(m_frameId, code);
                const float width = IMeasured(button, 0).x + 2 * STORE_PAD;
                right -= width;
                FrameSetRect(button, {right, IFromTop(m_frameId, y, STORE_BUTTON_HEIGHT)}, {width, STORE_BUTTON_HEIGHT});
                right -= STORE_PAD;
            }
            y += STORE_BUTTON_HEIGHT + STORE_PAD;
        }
        for (unsigned i = 0; i < m_items.Count(); ++i)
        {
            const unsigned remove = FrameGetChild(m_frameId, LINE_REMOVE + i);
            const float removeWidth = IMeasured(remove, 0).x + 2 * STORE_PAD;
            FrameSetRect(remove, {w - removeWidth - STORE_PAD, IFromTop(m_frameId, y, STORE_LINE + 4)},
                         {removeWidth, STORE_LINE + 4});
            // The price is 150 wide and ends 10 before the remove button. With a width of 375 and
            // a remove button of 70, the button starts at 295, the price at 135 and the edit at
            // 73.
            const float priceX = w - removeWidth - 170;
            IPlace(m_frameId, LINE_PRICE + i, priceX, y + 2, 150, STORE_LINE);
            const float editX = priceX - STORE_QUANTITY_WIDTH - STORE_PAD;
            FrameSetRect(FrameGetChild(m_frameId, LINE_QUANTITY + i), {editX, IFromTop(m_frameId, y, STORE_LINE + 4)},
                         {STORE_QUANTITY_WIDTH, STORE_LINE + 4});
            // The mark is centred on the 28-unit height of the button and the edit.
            FrameSetRect(FrameGetChild(m_frameId, LINE_MARK + i),
                         {STORE_PAD, IFromTop(m_frameId, y + (STORE_LINE + 4 - STORE_MARK_SIDE) / 2, STORE_MARK_SIDE)},
                         {STORE_MARK_SIDE, STORE_MARK_SIDE});
            const float textX = 2 * STORE_PAD + STORE_MARK_SIDE;
            // In a narrow list the text shrinks to width 0 before the columns to its right give
            // way.
            IPlace(m_frameId, LINE_TEXT + i, textX, y + 2, std::max(0.0f, editX - textX - STORE_PAD), STORE_LINE);
            // A row takes 32 units: controls 28 high and a gap of 4.
            y += STORE_LINE + 8;
        }
    }

private:
    // Destroys the old rows, reads the cart's lines again and creates a row for each. The old
    // children are found through the old m_items, so the list can be cleared only after they are
    // gone.
    void Rebuild()
    {
        for (unsigned i = 0; i < m_items.Count(); ++i)
            for (uint32_t base : {LINE_REMOVE, LINE_TEXT, LINE_PRICE, LINE_QUANTITY, LINE_MARK})
                if (const unsigned child = FrameGetChild(m_frameId, base + i))
                    FrameDestroy(child);
        m_items.Clear();
        CShopCart* cart = StoreFindCart();
        if (!cart)
            return;
        for (unsigned i = 0; i < cart->LineCount() && LINE_REMOVE + i < LINE_TEXT; ++i)
        {
            const uint32_t item = cart->Line(i).row->id;
            // Added before the children are made, because ShowLine at the end of the loop looks
            // the item up by its index.
            m_items.Add(item);
            IButton(m_frameId, 0x300, LINE_REMOVE + i, STORE_TEXT_REMOVE, u"Remove");
            FrameCreate(m_frameId, 0x300, LINE_TEXT + i, UiCtlTextFrameProc, 0, u"Line");
            IText(m_frameId, 0x8300, LINE_PRICE + i, 0, u"Price");
            const unsigned edit = FrameCreate(m_frameId, 0x300, LINE_QUANTITY + i, UiCtlEditFrameProc, 0, u"Quantity");
            FrameSendMsg(edit, STORE_EDIT_MSG_MAX_COUNT, STORE_QUANTITY_CHARS + 1, 0);
            FrameAddClass(edit, StoreEditFilterProc, 0);
            FrameCreate(m_frameId, 0, LINE_MARK + i, StoreMarkProc, 0, u"Mark");
            // Needs all of the row's controls to exist, since it fills the text, the price and the
            // edit.
            ShowLine(i);
        }
        // On the checkout page there is no child 1 and the call does nothing. In the drop-down,
        // lines whose quantities are all 0 do not count as goods to pay for.
        IEnable(FrameGetChild(m_frameId, 1), cart->HoldsGoods());
        FrameRequestLayout(m_frameId);
    }

    // Line i's text (the quantity and the name, red while the quantity is 0), price and edit.
    void ShowLine(unsigned i)
    {
        // Brings one row in line with the cart. It is called for new rows and for changed
        // quantities, and it leaves an edit alone if its text already means the right number.
        CShopCart* cart = StoreFindCart();
        if (!cart || i >= m_items.Count())
            return;
        const uint32_t item = m_items[i];
        const unsigned quantity = cart->QuantityOf(item);
        // The arguments come in pairs of kind and value, and the final 0u ends the list.
        const uint16_t* name =
            TextEncodeStringArgs(34888, TEXT_PARAM_NUMBER_FIRST, quantity, TEXT_PARAM_CODED_FIRST,
                                 TextEncodeString(ConstStoreGetItem(item)->name), 0u);
        const unsigned text = FrameGetChild(m_frameId, LINE_TEXT + i);
        CtlTextSetCodedText(text, name);
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, quantity ? 0xfff0f0f0 : 0xffff0000, 0);
        StorePriceRecord record;
        IItemPrice(*cart, item, &record);
        StoreSetPriceText(FrameGetChild(m_frameId, LINE_PRICE + i), record);
        // The edit shows what the cart holds unless it already reads as that (a clamped or
        // refused number is written back; an empty edit at 0 is left for typing).
        const unsigned edit = FrameGetChild(m_frameId, LINE_QUANTITY + i);
        char16_t typed[STORE_QUANTITY_CHARS + 2] = {};
        CtlEditGetText(edit, typed, STORE_QUANTITY_CHARS + 2);
        // A user who clears the field to type a new number sets the quantity to 0 for a moment;
        // writing "0" there would get in the way.
        if (!typed[0] && quantity == 0)
            return;
        // Compares numbers, not texts, so "07" is left alone when the cart holds 7. If 250 was
        // typed and the cart holds 99, the field is set to 99. An empty field with a quantity
        // above 0 is filled in.
        if (IReadQuantity(typed) != quantity || !typed[0])
        {
            // The flag covers just this write, so the change notification it may cause is not
            // taken for typing.
            m_writing = true;
            IWriteQuantity(edit, quantity);
            m_writing = false;
        }
    }

    void Refresh(uint32_t item)
    {
        // Finds the row by item, because the message names the item and not its place in the list.
        for (unsigned i = 0; i < m_items.Count(); ++i)
            if (m_items[i] == item)
                ShowLine(i);
        // A changed quantity can make the cart gain or lose its last goods, so the checkout button
        // is updated as well.
        if (CShopCart* cart = StoreFindCart())
            IEnable(FrameGetChild(m_frameId, 1), cart->HoldsGoods());
    }

    // Passes a typed quantity to the cart. The row's text and price are not touched here; they
    // follow when the cart reports the change with STORE_MSG_UPDATE_IN_CART.
    void QuantityTyped(unsigned index)
    {
        CShopCart* cart = StoreFindCart();
        if (!cart || index >= m_items.Count() || cart->FindLine(m_items[index]) < 0)
            return;
        char16_t typed[STORE_QUANTITY_CHARS + 2] = {};
        CtlEditGetText(FrameGetChild(m_frameId, LINE_QUANTITY + index), typed, STORE_QUANTITY_CHARS + 2);
        // The quantity is sent on each change of the text, so an empty field sets it to 0 without
        // removing the line.
        cart->SetQuantity(m_items[index], IReadQuantity(typed));
    }

    // The item of each row, in the order the cart had at the last Rebuild. It can lag behind the
    // cart until the next one.
    TArray<uint32_t> m_items;
    bool m_dropDown = false;
    bool m_writing = false;
};

// ---- Cost summary -------------------------------------------------------------------------------

// The receipt's five amounts, each a label and a price beside it: rows 1 and 5 always, 2 to 4
// only above 0 (label child, value child, label text by row).
constexpr uint32_t s_costLabels[5] = {7, 6, 5, 8, 9};
// Read together with the arrays around it: row i uses entry i of all three and amounts[i] of the
// reply. The first row, for example, has label child 7, value child 2 and text 34880.
constexpr uint32_t s_costValues[5] = {2, 1, 0, 3, 4};
constexpr uint32_t s_costTexts[5] = {34880, 34885, 34893, 34883, 34881};

// Shows the amounts of a checkout reply. All ten texts exist from the start, and hidden rows are
// skipped when measuring and placing, so the shown ones close up.
class CStoreCostSummary : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        for (unsigned i = 0; i < 5; ++i)
        {
            IText(m_frameId, 0x8300, s_costLabels[i], s_costTexts[i], u"Label");
            IText(m_frameId, 0x300, s_costValues[i], 0, u"Value");
            // The middle three rows stay hidden until a reply brings an amount for them.
            const bool always = i == 0 || i == 4;
            IShow(FrameGetChild(m_frameId, s_costLabels[i]), always);
            IShow(FrameGetChild(m_frameId, s_costValues[i]), always);
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // Other messages and a reply without data are left unhandled.
        if (hdr.msgId != STORE_PAGE_MSG_REPLY || !wparam)
            return false;
        const StoreCheckoutReply& reply = *(const StoreCheckoutReply*)wparam;
        for (unsigned i = 0; i < 5; ++i)
        {
            const bool shown = i == 0 || i == 4 || reply.amounts[i] > 0.0f;
            // A price record holds one amount for each currency, so the reply's amount goes into
            // the slot of its currency. A currency outside the table uses slot 0 for the amount.
            StorePriceRecord record = {{0, 0, 0, 0}, reply.currency, 0};
            record.prices[reply.currency < NET_SHOP_CURRENCIES ? reply.currency : 0] = reply.amounts[i];
            // Hidden values are filled too, so visibility alone decides what is seen.
            StoreSetPriceText(FrameGetChild(m_frameId, s_costValues[i]), record);
            IShow(FrameGetChild(m_frameId, s_costLabels[i]), shown);
            IShow(FrameGetChild(m_frameId, s_costValues[i]), shown);
        }
        // The number of rows and their widths may have changed, so the parent has to place the
        // summary again before its own rows are of use.
        FrameRequestParentLayout(m_frameId);
        FrameRequestLayout(m_frameId);
        return true;
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        // Start at 0 because Columns adds to what it is given instead of setting it.
        float labels = 0, values = 0, height = 0;
        Columns(&labels, &values, &height);
        measure->result = {labels + STORE_PAD + values, height};
    }

    // Each shown row: its label right-aligned at the column's edge, its price beside it; rows one
    // text line apart, the label column as wide as the widest label.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        float labels = 0, values = 0, height = 0;
        Columns(&labels, &values, &height);
        const float line = std::max(FrameGetTextHeight(m_frameId), 1.0f);
        float y = 0;
        for (unsigned i = 0; i < 5; ++i)
        {
            const unsigned label = FrameGetChild(m_frameId, s_costLabels[i]);
            // A hidden row does not advance y, so no gap is left for it.
            if (!label || !FrameIsShown(label))
                continue;
            IPlace(m_frameId, s_costLabels[i], 0, y, labels, line);
            // The value takes all the width to the right of the label column, but never less than
            // the widest value measured.
            IPlace(m_frameId, s_costValues[i], labels + STORE_PAD, y,
                   std::max(values, layout.clientWidth - labels - STORE_PAD), line);
            y += line;
        }
    }

private:
    // Finds the widest label and value and the total height of the shown rows. Measuring and
    // layout both use it, so they agree on the columns. The three outputs must be 0 on entry.
    void Columns(float* labels, float* values, float* height) const
    {
        // At least 1, so rows still have a height if the font reports none.
        const float line = std::max(FrameGetTextHeight(m_frameId), 1.0f);
        for (unsigned i = 0; i < 5; ++i)
        {
            const unsigned label = FrameGetChild(m_frameId, s_costLabels[i]);
            if (!label || !FrameIsShown(label))
                continue;
            *labels = std::max(*labels, IMeasured(label, 0).x);
            *values = std::max(*values, IMeasured(FrameGetChild(m_frameId, s_costValues[i]), 0).x);
            *height += line;
        }
    }
};

uintptr_t IStoreCostSummaryProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreCostSummary>(h, w, l);
}

// Both the checkout and the confirmation page use this helper, so the summary is child 3 on either
// of them, and there they send STORE_PAGE_MSG_REPLY.
unsigned ICreateCostSummary(unsigned parent)
{
    const unsigned summary = FrameCreate(parent, 0x300, 3, IStoreCostSummaryProc, 0, u"CostSummary");
    FrameAddClass(summary, StorePanelSkinProc, 0);
    return summary;
}

// ---- Checkout page ------------------------------------------------------------------------------

class CStoreCheckoutPage : public UiCtlInstance
{
public:
    // Children are 0 the cart list, 3 the summary and 4 the introduction. The page also registers
    // for network events, because it reads the checkout reply itself.
    void OnFrameCreate(uintptr_t) override
    {
        FrameCreate(m_frameId, 0x1300, 0, StoreCartListProc, 0, u"CartList");
        ICreateCostSummary(m_frameId);
        IText(m_frameId, 0x300, 4, STORE_TEXT_CHECKOUT_INTRO, u"Text");
        FrameRegisterMsg(m_frameId, STORE_MSG_CHECKOUT_COMPLETE);
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
    }

    // Covers the time around a checkout: the request locks the cart list and starts a timer, and
    // completion stops the timer and unlocks the list.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case STORE_CHECKOUT_MSG_GET:
                if (CShopCart* cart = StoreFindCart(); cart && lparam)
                    cart->FillCheckoutRequest((StoreCheckoutRequest*)lparam);
                // Keeps the lines from being changed after the request has been filled from them.
                // FrameIsEnabledInTree in the cart list's remove handling sees this state.
                IEnable(FrameGetChild(m_frameId, 0), false);
                // Guards against a checkout that never completes; if the timer runs out,
                // OnFrameTimer reports it to the parent.
                FrameSetTimer(m_frameId, 1, 600);
                return true;
            case STORE_MSG_UPDATE_CART:
            {
                // A change of the cart makes an earlier success out of date. The parent hears of
                // it only if there was one, so repeated changes stay silent.
                const bool was = m_succeeded;
                m_succeeded = false;
                if (was)
                    FrameNotifyParent(m_frameId, 7, 0, 0);
                return true;
            }
            case STORE_MSG_CHECKOUT_COMPLETE:
                FrameKillTimer(m_frameId, 1);
                IEnable(FrameGetChild(m_frameId, 0), true);
                return false;
            default:
                return false;
        }
    }

    // Follows the replies to a checkout. Events with another code and replies that cannot be read
    // leave the page as it is.
    void OnFrameNet(const FrameMsgNetEvent& event) override
    {
        if (event.code != STORE_NET_CHECKOUT)
            return;
        // A failed reply is the window's to show (one box); the page only follows success.
        StoreCheckoutReply reply;
        if (!StoreReadCheckoutReply(event.data, event.bytes, &reply))
            return;
        const bool was = m_succeeded;
        // A success fills the summary with the reply's amounts. Error 34 takes an earlier success
        // back, while other errors leave the state alone.
        if (reply.error == 0)
        {
            m_succeeded = true;
            FrameSendMsg(FrameGetChild(m_frameId, 3), STORE_PAGE_MSG_REPLY, (uintptr_t)&reply, 0);
        }
        else if (reply.error == 34)
            m_succeeded = false;
        // Notification 7 means that the success state has flipped, so a second success in a row
        // does not report again.
        if (was != m_succeeded)
            FrameNotifyParent(m_frameId, 7, 0, 0);
    }

    void OnFrameTimer(const FrameMsgTimer&) override
    {
        // Stopped first, so that the parent gets notification 8 once for each request that ran out
        // of time.
        FrameKillTimer(m_frameId, 1);
        FrameNotifyParent(m_frameId, 8, 0, 0);
    }

    // From the bottom: a text line, the text, another line, the cost summary at the right; the
    // cart list fills the rest left of the summary, a text line from it.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Without an area there is nothing to place, and the margins would turn negative.
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        const float line = FrameGetTextHeight(m_frameId);
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsConsume(line, FRAME_MARGIN_Y0, &m);
        // Each placement takes its part of m, so the list at the end gets exactly what the text,
        // the summary and the gaps leave.
        FramePlaceInMargins(FrameGetChild(m_frameId, 4), 0x105, &m, nullptr);
        FrameMarginsConsume(line, FRAME_MARGIN_Y0, &m);
        FramePlaceInMargins(FrameGetChild(m_frameId, 3), 0x89, &m, nullptr);
        FrameMarginsConsume(line, FRAME_MARGIN_X1, &m);
        FramePlaceInMargins(FrameGetChild(m_frameId, 0), 0x60, &m, nullptr);
    }

private:
    // Whether the last checkout that counts went through; each change is reported to the parent as
    // notification 7.
    bool m_succeeded = false;
};

// ---- Confirmation page --------------------------------------------------------------------------

class CStoreConfirmPage : public UiCtlInstance
{
public:
    // Children are 0 and 1 the buttons, 2 the text and 3 the summary. The text stays empty until a
    // reply supplies the order number.
    void OnFrameCreate(uintptr_t) override
    {
        IText(m_frameId, 0x300, 2, 0, u"Text");
        IButton(m_frameId, 0x300, 0, STORE_TEXT_KEEP_SHOPPING, u"KeepShopping");
        IButton(m_frameId, 0x300, 1, STORE_TEXT_DONE, u"Done");
        ICreateCostSummary(m_frameId);
    }

    // Fills the page from a successful reply: the order number goes into the text, and the same
    // record is handed on to the summary.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != STORE_PAGE_MSG_REPLY || !wparam)
            return false;
        const StoreCheckoutReply& reply = *(const StoreCheckoutReply*)wparam;
        CtlTextSetCodedText(FrameGetChild(m_frameId, 2),
                            TextEncodeStringArgs(STORE_TEXT_ORDER, TEXT_PARAM_NUMBER_FIRST, reply.order, 0u));
        FrameSendMsg(FrameGetChild(m_frameId, 3), STORE_PAGE_MSG_REPLY, wparam, 0);
        // The new text and amounts can change the heights, and the buttons stand below both.
        FrameRequestLayout(m_frameId);
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        if (notify.notifyId != 7 || notify.childCode > 1)
            return;
        StorePlayClick();
        // The parent receives 8 for keep shopping and 7 for done, so the child codes stay private
        // to this page.
        FrameNotifyParent(m_frameId, notify.childCode == 0 ? 8 : 7, 0, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Works down from the top with y as the running distance. IPlace returns the height it
        // gave a child, which is how a wrapped text pushes the rest down.
        const float w = layout.clientWidth - 2 * STORE_PAD;
        float y = STORE_LINE;
        y += IPlace(m_frameId, 2, STORE_PAD, y, w) + STORE_PAD;
        // The cost summary as wide as it measures, room left for its panel's art (26 above the
        // frame, 16 below, 13 to the left).
        const Vec2 size = IMeasured(FrameGetChild(m_frameId, 3), 0);
        // The 26 and 16 are added to y as well, so the buttons clear the panel's art below the
        // frame and not just the frame.
        y += IPlace(m_frameId, 3, STORE_PAD + 13, y + 26, std::min(size.x, std::max(0.0f, w - 26)), size.y) + 26 + 16 +
             STORE_PAD;
        float x = STORE_PAD;
        for (uint32_t code : {0u, 1u})
        {
            const unsigned button = FrameGetChild(m_frameId, code);
            const float width = IMeasured(button, 0).x + 2 * STORE_PAD;
            FrameSetRect(button, {x, IFromTop(m_frameId, y, STORE_BUTTON_HEIGHT)}, {width, STORE_BUTTON_HEIGHT});
            x += width + STORE_PAD;
        }
    }
};

} // namespace

// Added to the quantity edits as an extra class. It drops typed '<' and '>' by returning before
// the default handling sees them. Letters and other signs still reach the edit, so IReadQuantity
// has to deal with them.
uintptr_t StoreEditFilterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CHAR && wparam)
    {
        const uint32_t ch = ((const FrameKeyMsg*)wparam)->key;
        if (ch == u'<' || ch == u'>')
            return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t StoreBadgeProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreBadge>(h, w, l);
}

uintptr_t StoreNavBarProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreNavBar>(h, w, l);
}
uintptr_t StoreCategoryBarProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreCategoryBar>(h, w, l);
}
uintptr_t StoreProductPageProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreProductPage>(h, w, l);
}
uintptr_t StoreStartPageProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreStartPage>(h, w, l);
}
uintptr_t StorePromoPageProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStorePromoPage>(h, w, l);
}
uintptr_t StoreCheckoutPageProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreCheckoutPage>(h, w, l);
}
uintptr_t StoreCartListProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreCartList>(h, w, l);
}
uintptr_t StoreConfirmPageProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreConfirmPage>(h, w, l);
}
uintptr_t StoreItemTileProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreItemTile>(h, w, l);
}
