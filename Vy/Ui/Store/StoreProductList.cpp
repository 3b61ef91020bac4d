// The product list of the product pages and the picture that flies to the cart.
#include "Vy/Ui/Store/StorePages.h"

#include "Vy/Ui/Store/StoreCatalog.h"
#include "Vy/Ui/Store/StoreWindow.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <cmath>

namespace
{

// Each store item's place in the list, lower first.
constexpr uint8_t s_displayOrder[CONST_STORE_ITEMS] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,  10, //
    99, 99, 99, 99, 99, 99, 99, 38, 39, 40, 41, 2,  3,  4,  5,  6,  7,  50, 50, 50, //
    50, 50, 50, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 29, 50, 20, 21, //
    22, 11, 61, 1,  2,  3,  4,  1,  30, 31, 0,  36, 37, 0,  45, 46, 0,  32, 33, 0,  //
    40, 41, 42, 0,  43, 44, 0,  23, 24, 25, 38, 39, 0,  47, 48, 0,  34, 35, 0,  0,
};

constexpr uint32_t STORE_CATEGORY_NONE = 2;
constexpr float STORE_LIST_SMOOTH_TIME = 0.125f;
constexpr float STORE_LIST_FADE = 0.125f;
constexpr float STORE_LIST_X = 10;
constexpr float STORE_LIST_OUT_BELOW = 0.01f; // out of view once the slide falls below this
constexpr uint32_t STORE_TEXT_STYLE_HEADER = 8;
constexpr float STORE_HEADER_GAP = 6;

uint32_t ITileItem(unsigned tile)
{
    uint32_t item = CONST_STORE_ITEMS;
    FrameSendMsg(tile, STORE_TILE_MSG_GET_ITEM, 0, (uintptr_t)&item);
    return item;
}

// Non-zero when tile a belongs after tile b.
int ISortTiles(unsigned a, unsigned b)
{
    return StoreDisplayOrder(ITileItem(b)) < StoreDisplayOrder(ITileItem(a));
}

// The list's header: the store mark and the category's name, which fades in with the category
// and out when the list leaves.
class CStoreProductListHeader : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned text = FrameCreate(m_frameId, 0x300, HEADER_TEXT, UiCtlTextFrameProc, 0, u"Text");
        FrameSetTextStyle(text, STORE_TEXT_STYLE_HEADER);
        FrameSetOpacity(text, 0);
        FrameCreate(m_frameId, 0x300, HEADER_MARK, StoreMarkProc, 0, u"Mark");
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != STORE_PRODUCT_LIST_HEADER_MSG_CATEGORY)
            return false;
        const unsigned text = FrameGetChild(m_frameId, HEADER_TEXT);
        if (wparam == STORE_CATEGORY_NONE)
        {
            FrameFadeOpacity(text, 1, 0, STORE_LIST_FADE, FRAME_FADE_FROM_SOURCE);
            return true;
        }
        FrameFadeOpacity(text, 0, 1, STORE_LIST_FADE, FRAME_FADE_FROM_SOURCE);
        CtlTextSetCodedText(text, TextEncodeString(wparam == 0 ? STORE_TEXT_CATEGORY_0 : STORE_TEXT_CATEGORY_1));
        FrameRequestLayout(m_frameId);
        return true;
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        const Vec2 text = FrameMeasure(FrameGetChild(m_frameId, HEADER_TEXT), {0, 0});
        measure->result = {STORE_MARK_SIDE + STORE_HEADER_GAP + text.x,
                           std::max(STORE_MARK_SIDE, text.y) + STORE_HEADER_GAP};
    }

    // The mark at the left, the name beside it, both centred on the header's height.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        FrameSetRect(FrameGetChild(m_frameId, HEADER_MARK), {0, (layout.clientHeight - STORE_MARK_SIDE) / 2},
                     {STORE_MARK_SIDE, STORE_MARK_SIDE});
        const unsigned text = FrameGetChild(m_frameId, HEADER_TEXT);
        const Vec2 size = FrameMeasure(text, {0, 0});
        FrameSetRect(text, {STORE_MARK_SIDE + STORE_HEADER_GAP, (layout.clientHeight - size.y) / 2}, size);
    }

private:
    enum : uint32_t
    {
        HEADER_TEXT = 0,
        HEADER_MARK = 1,
    };
};

uintptr_t IStoreProductListHeaderProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreProductListHeader>(h, w, l);
}

class CStoreProductList : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        uint32_t category = STORE_CATEGORY_NONE;
        FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, 0, (uintptr_t)&category);
        m_category = category;
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        const unsigned view = FrameCreate(m_frameId, 0x20300, LIST_VIEW, UiCtlViewFrameProc, (uintptr_t)&page, u"List");
        CtlViewCreateHeader(view, {0, IStoreProductListHeaderProc, 0});
        FrameSendMsg(Tiles(), CTL_FRAME_LIST_MSG_SORT_HANDLER, (uintptr_t)&ISortTiles, 0);
        const uint32_t heard[] = {FRAME_MSG_PREPARE,        STORE_MSG_ADD_TO_CART,      STORE_MSG_REMOVE_FROM_CART,
                                  STORE_MSG_UPDATE_IN_CART, STORE_MSG_CATEGORY_CHANGED, STORE_MSG_ITEM_SHOW_DETAILS,
                                  STORE_MSG_CART_REGION_DONE};
        for (uint32_t msg : heard)
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case STORE_MSG_ADD_TO_CART:
            case STORE_MSG_REMOVE_FROM_CART:
            case STORE_MSG_UPDATE_IN_CART:
            {
                const unsigned view = FrameGetChild(m_frameId, LIST_VIEW);
                CtlViewBarData bar = {};
                CtlViewGetScrollBar3Data(view, (uint32_t*)&bar);
                Fill();
                CtlViewSetScrollBar3Pos(view, bar.pos);
                return false;
            }
            case STORE_MSG_CART_REGION_DONE:
                Fill();
                return false;
            case STORE_MSG_CATEGORY_CHANGED:
                if (wparam == m_category)
                    return false;
                m_category = (uint32_t)wparam;
                if (m_slide.target != 0)
                {
                    m_slide.target = 0;
                    FrameSendMsg(Header(), STORE_PRODUCT_LIST_HEADER_MSG_CATEGORY, STORE_CATEGORY_NONE, 0);
                }
                return false;
            case STORE_MSG_ITEM_SHOW_DETAILS:
                m_shownItem = (uint32_t)wparam;
                return false;
            default:
                return false;
        }
    }

    // Out of view, the list takes the category's tiles and comes back; it slides by a full
    // screen height.
    void OnFramePrepare(float dt) override
    {
        UiSmoothDampStep(&m_slide, dt);
        if (m_slide.target == 0 && m_slide.current < STORE_LIST_OUT_BELOW)
        {
            m_slide.target = 1;
            Fill();
        }
        Place();
    }

    void OnFrameLayout(const FrameMsgLayout&) override { Place(); }

private:
    static constexpr uint32_t LIST_VIEW = 0;
    static constexpr uint32_t CTL_FRAME_LIST_MSG_SORT_HANDLER = 98;
    static constexpr uint32_t CTL_FRAME_LIST_MSG_DESTROY_ALL = 84;

    unsigned Tiles() const { return CtlViewGetPageFrame(FrameGetChild(m_frameId, LIST_VIEW)); }
    unsigned Header() const { return CtlViewGetHeaderFrame(FrameGetChild(m_frameId, LIST_VIEW)); }

    void Place()
    {
        const unsigned view = FrameGetChild(m_frameId, LIST_VIEW);
        const Rect r = FrameGetClientRect(m_frameId);
        const Rect root = FrameGetClientRect(0);
        const float h = root.y1 - root.y0;
        FrameSetRect(view, {STORE_LIST_X, h * m_slide.current - h}, {r.x1 - r.x0, r.y1 - r.y0});
    }

    void Fill()
    {
        if (m_category == STORE_CATEGORY_NONE)
            return;
        const unsigned tiles = Tiles();
        FrameSendMsg(tiles, CTL_FRAME_LIST_MSG_DESTROY_ALL, 0, 0);
        CtlViewSetScrollBar3Pos(FrameGetChild(m_frameId, LIST_VIEW), 0);
        CShopCart* cart = StoreFindCart();
        if (cart)
        {
            uint32_t items[CONST_STORE_ITEMS];
            const unsigned count = StoreCategoryItems(*cart, m_category, StorePlayerRegion(), items, CONST_STORE_ITEMS);
            for (unsigned i = 0; i < count; ++i)
                CtlFrameListCreateItem(tiles, 0x300, items[i], StoreItemTileProc, items[i]);
        }
        // New tiles frame the shown item too, not only after a change of category.
        for (uint32_t code = 0; code < CONST_STORE_ITEMS; ++code)
            if (const unsigned tile = CtlFrameListGetItemFrameId(tiles, code))
                FrameSendMsg(tile, STORE_TILE_MSG_HIGHLIGHT, m_shownItem, 0);
        FrameSendMsg(Header(), STORE_PRODUCT_LIST_HEADER_MSG_CATEGORY, m_category, 0);
    }

    UiSpring m_slide = {STORE_LIST_SMOOTH_TIME, 0, 0, 0};
    uint32_t m_category = STORE_CATEGORY_NONE;
    uint32_t m_shownItem = 0xFFFFFFFF;
};

// ---- Flying picture -----------------------------------------------------------------------------

constexpr float STORE_FLIGHT_SMOOTH_TIME = 0.25f;
constexpr float STORE_FLIGHT_LANDED = 0.98f;
constexpr float STORE_FLIGHT_FADE = 0.25f;
constexpr Vec2 STORE_FLIGHT_ART = {256, 256};
constexpr uint32_t STORE_FLIGHT_ART_FLAGS = 18;
constexpr float STORE_TWO_PI = 6.28318531f;

class CStoreFlyingPicture : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t param) override
    {
        if (param)
            m_record = *(const StoreDetailsPicture*)param;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        Place();
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if ((paint.layers & 1) && m_record.fileId)
            UiAddArt(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, m_record.fileId, STORE_FLIGHT_ART,
                     {0, 0}, STORE_FLIGHT_ART, UI_ART_OP, STORE_FLIGHT_ART_FLAGS, 0);
    }

    // Along the line from start to end with a loop of half the start size, then a fade.
    void OnFramePrepare(float dt) override
    {
        UiSmoothDampStep(&m_spring, dt);
        Place();
        if (m_spring.current > STORE_FLIGHT_LANDED)
        {
            FrameUnregisterMsg(m_frameId, FRAME_MSG_PREPARE);
            FrameFadeOpacity(m_frameId, 1, 0, STORE_FLIGHT_FADE, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
        }
    }

private:
    void Place()
    {
        const float t = m_spring.current;
        const StoreDetailsPicture& r = m_record;
        const float x = r.x + (r.endX - r.x) * t + std::cos(STORE_TWO_PI * t + STORE_TWO_PI / 4) * r.width / 2;
        const float y = r.y + (r.endY - r.y) * t + std::sin(STORE_TWO_PI * t) * r.height / 2;
        const Vec2 size = {r.width + (r.endWidth - r.width) * t, r.height + (r.endHeight - r.height) * t};
        FrameSetRect(m_frameId, {x, y}, {std::max(0.0f, size.x), std::max(0.0f, size.y)});
    }

    StoreDetailsPicture m_record = {};
    UiSpring m_spring = {STORE_FLIGHT_SMOOTH_TIME, 0, 1, 0};
};

} // namespace

unsigned StoreDisplayOrder(uint32_t item)
{
    return item < CONST_STORE_ITEMS ? s_displayOrder[item] : 0xFFFFFFFF;
}

uintptr_t StoreProductListProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreProductList>(h, w, l);
}

uintptr_t StoreFlyingPictureProc(const FrameMsgHdr& h, uintptr_t w, uintptr_t l)
{
    return UiCtlInstance::FrameProc<CStoreFlyingPicture>(h, w, l);
}
