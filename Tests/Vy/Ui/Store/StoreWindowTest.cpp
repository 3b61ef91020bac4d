// The store window on the recording back end: opening against a fake shop, the states its pages
// follow, replies out of their bounds, the checkout request and the confirmation.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Store/StoreDetails.h"
#include "Vy/Ui/Store/StorePages.h"
#include "Vy/Ui/Store/StoreScene.h"
#include "Vy/Ui/Store/StoreSkillList.h"
#include "Vy/Ui/Store/StoreWindow.h"

#include "Vy/Ui/UiGame.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Endian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

using namespace uitest;

struct IShop
{
    static inline std::vector<std::string> s_calls;
    static inline std::vector<uint32_t> s_products, s_quantities;
    static void Init() { s_calls.push_back("init"); }
    static void Catalog() { s_calls.push_back("catalog"); }
    static void Checkout(unsigned count, const uint32_t* products, const uint32_t* quantities, uint32_t value)
    {
        s_calls.push_back("checkout:" + std::to_string(count) + ":" + std::to_string(value));
        s_products.assign(products, products + count);
        s_quantities.assign(quantities, quantities + count);
    }
    static void End() { s_calls.push_back("end"); }
};
const StoreNet s_fakeShop = {IShop::Init, IShop::Catalog, IShop::Checkout, IShop::End, nullptr};

std::vector<uint8_t> ICatalogue(uint32_t currency, uint32_t discount, uint32_t count)
{
    std::vector<uint8_t> bytes(STORE_CATALOGUE_REPLY_BYTES);
    LeStore32(&bytes[4], currency);
    LeStore32(&bytes[8], discount);
    LeStore32(&bytes[12], count);
    // Products 1, 2, 3, 24 and 37 (items 0-5, 7-12, 19, 49, 61) at 4.99 in every currency.
    const uint32_t products[] = {1, 2, 3, 24, 37};
    for (unsigned i = 0; i < 5 && i < count; ++i)
    {
        LeStore32(&bytes[16 + 4 * i], products[i]);
        for (unsigned k = 0; k < 4; ++k)
        {
            const float price = 4.99f;
            uint32_t bits;
            memcpy(&bits, &price, 4);
            LeStore32(&bytes[528 + 4 * (128 * k + i)], bits);
        }
    }
    return bytes;
}

std::vector<uint8_t> ICheckoutReply(uint32_t error, uint32_t currency, uint32_t order, const float amounts[5])
{
    std::vector<uint8_t> bytes(STORE_CHECKOUT_REPLY_BYTES);
    LeStore32(&bytes[0], error);
    LeStore32(&bytes[8], currency);
    LeStore32(&bytes[12], order);
    for (unsigned i = 0; i < 5; ++i)
    {
        uint32_t bits;
        memcpy(&bits, &amounts[i], 4);
        LeStore32(&bytes[16 + 4 * i], bits);
    }
    return bytes;
}

class StoreWindowFixture : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        ConstStartup();
        IShop::s_calls.clear();
        StoreSetNet(&s_fakeShop);
        // The model layer would read its release times from a clock the fake one replaces.
        StoreSceneSetModelLoader([](uint32_t) { return HModel(); });
    }
    void TearDown() override
    {
        StoreSceneSetModelLoader(nullptr);
        StoreSetNet(nullptr);
        UiFixture::TearDown();
    }

    unsigned Open(uint32_t flags = 0, uint32_t promotion = 0)
    {
        const StoreCreateParam param = {0, flags, promotion};
        const unsigned store = At(StoreFrameProc, {0, 0, 1024, 768}, 0x40, (uintptr_t)&param, 4);
        Step();
        return store;
    }


    // A network event as the shop transactions post it.
    void Net(unsigned, uint32_t code, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(EventPost(evtest::s_context, 0, code, bytes.data(), (unsigned)bytes.size()));
        Step();
    }

    unsigned OpenWithCatalogue(uint32_t flags = 0, uint32_t promotion = 0)
    {
        const unsigned store = Open(flags, promotion);
        Net(store, STORE_NET_SHOP_INIT, {0, 0, 0, 0});
        Net(store, STORE_NET_CATALOG, ICatalogue(1, 0, 5));
        Step();
        return store;
    }

    static bool Shown(unsigned store, uint32_t code)
    {
        const unsigned child = FrameGetChild(store, code);
        return child && FrameIsShown(child);
    }
};

TEST_F(StoreWindowFixture, OpensOnTheStartPageOnceTheCatalogueArrives)
{
    const unsigned store = Open();
    EXPECT_EQ(IShop::s_calls, std::vector<std::string>{"init"});
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_GET_CATALOG);
    EXPECT_TRUE(FrameGetChild(store, STORE_CHILD_SERVER_WAIT));
    for (uint32_t code = 0; code < STORE_LAYOUT_ROWS; ++code)
        EXPECT_FALSE(FrameGetChild(store, code)) << code; // no page before the catalogue

    Net(store, STORE_NET_SHOP_INIT, {0, 0, 0, 0});
    EXPECT_EQ(IShop::s_calls, (std::vector<std::string>{"init", "catalog"}));
    EXPECT_FALSE(FrameGetChild(store, STORE_CHILD_SERVER_WAIT));
    Net(store, STORE_NET_CATALOG, ICatalogue(1, 0, 5));
    Step();
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_DISPLAY);
    for (uint32_t code : {STORE_CHILD_START_PAGE, STORE_CHILD_NAV_BAR, STORE_CHILD_TOP_BAR})
        EXPECT_TRUE(Shown(store, code)) << code;
    // The logo stands in every state but the start page's.
    for (uint32_t code : {STORE_CHILD_CHECKOUT, STORE_CHILD_STORE, STORE_CHILD_PROMO, STORE_CHILD_BTN_CANCEL,
                          STORE_CHILD_LOGO})
        EXPECT_FALSE(Shown(store, code)) << code;
    EXPECT_EQ(StoreGetNextForTests(store), -1);
    // The start page reads from the top (frames count y upward): its introduction, the header
    // strip, the banner, then the section: its header over its row of offers.
    const unsigned start = FrameGetChild(store, STORE_CHILD_START_PAGE);
    FrameSetRect(start, {0, 0}, {1280, 700});
    Step();
    const auto top = [](unsigned frame) { return FrameGetClientRect(frame).y1; };
    // The section stands in a scrolling view (child 2), as item 1 of its frame list.
    ASSERT_TRUE(FrameGetChild(start, 2));
    const unsigned section = FrameGetChild(CtlViewGetPageFrame(FrameGetChild(start, 2)), 1);
    ASSERT_TRUE(section);
    const unsigned header = FrameGetChild(section, 0), row = FrameGetChild(section, 1);
    ASSERT_TRUE(header && row);
    // Without string files the introduction is empty and takes no height.
    EXPECT_GE(top(FrameGetChild(start, 4)), top(FrameGetChild(start, 1)));
    EXPECT_GT(top(FrameGetChild(start, 1)), top(FrameGetChild(start, 0)));
    EXPECT_GT(top(FrameGetChild(start, 0)), top(header));
    EXPECT_GT(top(header), top(row));
    // The strip and the header draw the 32 x 24 region of the strip art over themselves.
    for (unsigned frame : {FrameGetChild(start, 1), header})
    {
        const std::vector<std::string> drawn = Redraw(frame);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].rfind("art:296979:", 0), 0u) << drawn[0];
    }

    // Without opener flags the candidates are 61, 58, 49, 87, 89 and 19, of which the catalogue
    // prices 61, 49 and 19, and only 61 applies to the player's region: one pictured tile, its
    // picture over its name.
    const uint32_t expected[] = {61};
    float x = FrameGetClientRect(row).x0;
    for (unsigned i = 0; i < 1; ++i)
    {
        const unsigned tile = FrameGetChild(row, i);
        ASSERT_TRUE(tile) << i;
        uint32_t item = 0;
        FrameSendMsg(tile, 84, 0, (uintptr_t)&item);
        EXPECT_EQ(item, expected[i]);
        EXPECT_TRUE(FrameTestStyles(tile, STORE_TILE_PICTURED));
        const Rect r = FrameGetClientRect(tile);
        EXPECT_FLOAT_EQ(r.x0, x) << i;
        x = r.x1;
        const unsigned picture = FrameGetChild(tile, 0), name = FrameGetChild(tile, 1);
        ASSERT_TRUE(picture && name);
        EXPECT_TRUE(FrameHasClass(picture, StoreHoverSkinProc));
        EXPECT_GT(FrameGetClientRect(picture).y0, FrameGetClientRect(name).y1);
        EXPECT_EQ(FrameGetClientRect(picture).y1 - FrameGetClientRect(picture).y0, 128.0f);
        EXPECT_FALSE(FrameGetChild(tile, 3)); // no store mark on a pictured tile
    }
    EXPECT_FALSE(FrameGetChild(row, 1));

    // A click on the header opens the section's category; without an opener's item a click on
    // the banner does nothing.
    const Rect b = FrameGetClientRect(FrameGetChild(start, 0));
    Click((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
    Steps(3);
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_DISPLAY);
    const Rect h = FrameGetClientRect(header);
    Click(h.x0 + 2, (h.y0 + h.y1) / 2);
    Steps(3);
    EXPECT_EQ(StoreGetStateForTests(store), (int32_t)(STORE_STATE_STORE_START + 1));
}

TEST_F(StoreWindowFixture, TheStartPageStacksItsPartsFromHalfALineInsideItsTopLeftCorner)
{
    const unsigned store = OpenWithCatalogue();
    const unsigned start = FrameGetChild(store, STORE_CHILD_START_PAGE);
    ASSERT_TRUE(start);
    const float w = 1280, h = 700;
    FrameSetRect(start, {0, 0}, {w, h});
    Step();
    const Rect page = FrameGetClientRect(start);
    const auto rectOf = [&](unsigned frame) {
        const Rect r = FrameGetClientRect(frame);
        return Rect{r.x0 - page.x0, r.y0 - page.y0, r.x1 - page.x0, r.y1 - page.y0};
    };
    const auto size = [](unsigned frame, float width) { return FrameMeasure(frame, {width, 0}); };
    // Half a line comes off the top and the left. From the top down: the text at its measured
    // size against the left; the strip across what is left of the width; the banner centred in
    // it; the section's view fills the rest down to the bottom edge.
    const float half = FrameGetTextHeight(start) / 2, left = half, room = w - half;
    const unsigned text = FrameGetChild(start, 4), strip = FrameGetChild(start, 1);
    const unsigned banner = FrameGetChild(start, 0), sections = FrameGetChild(start, 2);
    ASSERT_TRUE(text && strip && banner && sections);
    const Vec2 t = size(text, room), s = size(strip, room), b = size(banner, room);
    ASSERT_GT(b.x, 0);
    float top = h - half;
    const Rect textAt = {left, top - t.y, left + t.x, top};
    top -= t.y;
    const Rect stripAt = {left, top - s.y, w, top};
    top -= s.y;
    const Rect bannerAt = {left + (room - b.x) / 2, top - b.y, left + (room + b.x) / 2, top};
    top -= b.y;
    const Rect sectionsAt = {left, 0, w, top};
    const struct
    {
        const char* name;
        unsigned frame;
        Rect expected;
    } cases[] = {{"text", text, textAt}, {"strip", strip, stripAt}, {"banner", banner, bannerAt},
                 {"sections", sections, sectionsAt}};
    for (const auto& c : cases)
    {
        const Rect r = rectOf(c.frame);
        EXPECT_NEAR(r.x0, c.expected.x0, 0.01f) << c.name;
        EXPECT_NEAR(r.y0, c.expected.y0, 0.01f) << c.name;
        EXPECT_NEAR(r.x1, c.expected.x1, 0.01f) << c.name;
        EXPECT_NEAR(r.y1, c.expected.y1, 0.01f) << c.name;
    }

    // The section: its header across its width at the top, the row of tiles centred under it.
    const unsigned section = FrameGetChild(CtlViewGetPageFrame(sections), 1);
    ASSERT_TRUE(section);
    const unsigned header = FrameGetChild(section, 0), row = FrameGetChild(section, 1);
    ASSERT_TRUE(header && row);
    const Rect sec = FrameGetClientRect(section), hr = FrameGetClientRect(header), rr = FrameGetClientRect(row);
    const float sw = sec.x1 - sec.x0;
    const Vec2 hs = size(header, sw), rs = size(row, sw);
    ASSERT_GT(rs.x, 0);
    EXPECT_NEAR(hr.x0, sec.x0, 0.01f);
    EXPECT_NEAR(hr.x1, sec.x1, 0.01f);
    EXPECT_NEAR(hr.y1, sec.y1, 0.01f);
    EXPECT_NEAR(hr.y1 - hr.y0, hs.y, 0.01f);
    EXPECT_NEAR(rr.x0, sec.x0 + (sw - rs.x) / 2, 0.01f);
    EXPECT_NEAR(rr.x1 - rr.x0, rs.x, 0.01f);
    EXPECT_NEAR(rr.y1, hr.y0, 0.01f);
}

TEST_F(StoreWindowFixture, WithThePromotionFlagItStandsOnThePromotionAndTheLogoLeadsBack)
{
    const unsigned store = OpenWithCatalogue(0, 1);
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_PROMO);
    EXPECT_TRUE(Shown(store, STORE_CHILD_PROMO));
    // On the promotion page only a click on its first line (child 5) leads back.
    const unsigned promo = FrameGetChild(store, STORE_CHILD_PROMO);
    FrameSetRect(promo, {0, 0}, {1000, 700});
    Step();
    const unsigned link = FrameGetChild(promo, 5);
    ASSERT_TRUE(link);
    EXPECT_TRUE(FrameHasClass(link, StoreHoverSkinProc));
    FrameSetRect(link, {100, 100}, {200, 30});
    Step();
    const Rect l = FrameGetOuterRect(link);
    Click(l.x1 + 50, (l.y0 + l.y1) / 2);
    Steps(2);
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_PROMO);
    Click((l.x0 + l.x1) / 2, (l.y0 + l.y1) / 2);
    Steps(2);
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_DISPLAY);
    FrameBroadcastMsg(STORE_MSG_SHOW_PROMOTION, 0, 0);
    Step();
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_PROMO);
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_LOGO), 7, 0, 0);
    Step();
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_DISPLAY);
    EXPECT_FALSE(Shown(store, STORE_CHILD_PROMO));
}

TEST_F(StoreWindowFixture, CategoriesAreProductStatesAndAnswerTheirNumber)
{
    const unsigned store = OpenWithCatalogue();
    for (uint32_t category : {1u, 0u, 1u})
    {
        FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, category, 0);
        Step();
        EXPECT_EQ(StoreGetStateForTests(store), (int32_t)(STORE_STATE_STORE_START + category));
        uint32_t answer = 9;
        FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, 0, (uintptr_t)&answer);
        EXPECT_EQ(answer, category);
        EXPECT_TRUE(Shown(store, STORE_CHILD_STORE));
        EXPECT_TRUE(Shown(store, STORE_CHILD_CATEGORIES));
        EXPECT_FALSE(Shown(store, STORE_CHILD_START_PAGE));
    }
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_BTN_SHOP_PREV), 7, 0, 0);
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_DISPLAY);
}

TEST_F(StoreWindowFixture, RepliesOutOfTheirBoundsOpenTheErrorBoxOfAFailedReply)
{
    const struct
    {
        uint32_t currency, discount, count, error;
        bool refused;
    } cases[] = {{4, 0, 1, 0, true}, {0, 4, 1, 0, true}, {0, 0, 79, 0, true}, {0, 0, 128, 0, true},
                 {2, 3, 0, 0, false}, {0, 0, 78, 0, false}, {1, 1, 1, 5, true}};
    for (const auto& c : cases)
    {
        const unsigned store = Open();
        Net(store, STORE_NET_SHOP_INIT, {0, 0, 0, 0});
        std::vector<uint8_t> reply = ICatalogue(c.currency, c.discount, c.count);
        LeStore32(reply.data(), c.error);
        Net(store, STORE_NET_CATALOG, reply);
        Step();
        EXPECT_EQ(FrameGetChild(store, STORE_CHILD_ERROR_CATALOG) != 0, c.refused) << c.currency << " " << c.count;
        EXPECT_EQ(StoreGetStateForTests(store), c.refused ? STORE_STATE_GET_CATALOG : STORE_STATE_DISPLAY);
        FrameDestroy(store);
        Step();
    }
    // A short reply is refused too.
    const unsigned store = Open();
    Net(store, STORE_NET_CATALOG, std::vector<uint8_t>(100));
    Step();
    EXPECT_TRUE(FrameGetChild(store, STORE_CHILD_ERROR_CATALOG));
}

TEST_F(StoreWindowFixture, CheckoutSendsTheCartLinesAndTheConfirmationShowsTheReceipt)
{
    const unsigned store = OpenWithCatalogue();
    CShopCart* cart = StoreGetCartForTests(store);
    ASSERT_TRUE(cart);
    cart->Add(19);
    cart->Add(7);
    cart->Add(19);
    Step();
    EXPECT_EQ(StoreGetNextForTests(store), STORE_STATE_CHECKOUT);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(FrameGetChild(store, STORE_CHILD_NAV_BAR), 1)));

    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 84, 0, 0);
    Step();
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_CHECKOUT);
    EXPECT_TRUE(Shown(store, STORE_CHILD_CHECKOUT));
    EXPECT_TRUE(Shown(store, STORE_CHILD_CHECKOUT_NEXT));

    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT), 7, 0, 0);
    Step();
    ASSERT_EQ(IShop::s_calls.back(), "checkout:2:0");
    EXPECT_EQ(IShop::s_products, (std::vector<uint32_t>{3, 2}));
    EXPECT_EQ(IShop::s_quantities, (std::vector<uint32_t>{2, 1}));
    EXPECT_FALSE(FrameIsEnabled(store));
    EXPECT_TRUE(FrameGetChild(store, STORE_CHILD_CHECKOUT_WAIT));

    const float amounts[5] = {9.98f, 0.0f, 1.5f, 0.0f, 11.48f};
    Net(store, STORE_NET_CHECKOUT, ICheckoutReply(0, 1, 41001, amounts));
    Step();
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_CONFIRMATION);
    EXPECT_EQ(StoreGetNextForTests(store), STORE_STATES);
    EXPECT_TRUE(FrameIsEnabled(store));
    EXPECT_FALSE(FrameGetChild(store, STORE_CHILD_CHECKOUT_WAIT));
    EXPECT_EQ(cart->Receipt(), 1u);
    EXPECT_EQ(cart->LineCount(), 2u); // the confirmation shows them
    // The cost summaries of both pages (child 3, on the panel skin): amounts 1 and 5 always, 2 to
    // 4 only above 0; the labels are children 7, 6, 5, 8 and 9, the prices 2, 1, 0, 3 and 4.
    const unsigned confirm = FrameGetChild(store, STORE_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    for (unsigned page : {confirm, FrameGetChild(store, STORE_CHILD_CHECKOUT)})
    {
        EXPECT_TRUE(FrameHasClass(page, StorePanelSkinProc)); // both pages stand on the panel
        const unsigned summary = FrameGetChild(page, 3);
        ASSERT_TRUE(summary);
        EXPECT_TRUE(FrameHasClass(summary, StorePanelSkinProc));
        std::vector<bool> rows;
        for (uint32_t code : {7u, 6u, 5u, 8u, 9u})
            rows.push_back(FrameIsShown(FrameGetChild(summary, code)));
        EXPECT_EQ(rows, (std::vector<bool>{true, false, true, false, true}));
        for (const auto& [code, price] : {std::pair<uint32_t, const char16_t*>{2, u"9.98"}, {0, u"1.50"}, {4, u"11.48"}})
        {
            TArray<char16_t> text;
            FrameSendMsg(FrameGetChild(summary, code), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&text);
            EXPECT_NE(std::u16string(text.Ptr()).find(price), std::u16string::npos) << code;
        }
    }

    // Keep shopping: the cart empties and the start page returns.
    FrameNotifyParent(confirm, 8, 0, 0);
    Step();
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_DISPLAY);
    EXPECT_EQ(cart->LineCount(), 0u);
}

// A checkout line: the store's mark before its text, and its quantity edit: typed digits set the line's quantity ("<" and ">" never reach
// the edit), a number above the item's maximum is held to it and written back, and a text without
// digits keeps the line at 0 with its name in red, so the cart holds no goods.
TEST_F(StoreWindowFixture, TheQuantityEditSetsTheLineClampsItAndSwallowsAngleBrackets)
{
    const unsigned store = OpenWithCatalogue();
    CShopCart* cart = StoreGetCartForTests(store);
    ASSERT_TRUE(cart);
    cart->Add(7);  // at most 250 units
    cart->Add(19); // at most 4 units
    Step();
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 84, 0, 0);
    Step();
    // The page's size comes from the forms, which this test does not load.
    const unsigned page = FrameGetChild(store, STORE_CHILD_CHECKOUT);
    FrameSetRect(page, {0, 0}, {800, 600});
    Step();
    const unsigned list = FrameGetChild(page, 0);
    ASSERT_TRUE(list);
    auto edit = [&](unsigned line) { return FrameGetChild(list, 400 + line); };
    auto editText = [&](unsigned line)
    {
        char16_t text[8] = {};
        CtlEditGetText(edit(line), text, 8);
        return std::u16string(text);
    };
    auto nameColor = [&](unsigned line)
    {
        uint32_t color = 0;
        FrameSendMsg(FrameGetChild(list, 200 + line), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&color);
        return color;
    };
    ASSERT_TRUE(edit(0) && edit(1));
    EXPECT_EQ(editText(0), u"1");
    // Each line starts with the store's 16 x 16 mark, left of its text.
    for (unsigned line = 0; line < 2; ++line)
    {
        const unsigned mark = FrameGetChild(list, 500 + line);
        ASSERT_TRUE(mark) << line;
        const std::vector<std::string> drawn = Redraw(mark);
        ASSERT_EQ(drawn.size(), 1u) << line;
        EXPECT_EQ(drawn[0].rfind("art:200559:", 0), 0u) << drawn[0];
        const Rect m = FrameGetClientRect(mark), text = FrameGetClientRect(FrameGetChild(list, 200 + line));
        EXPECT_EQ(std::vector<float>({m.x1 - m.x0, m.y1 - m.y0}), std::vector<float>({16, 16})) << line;
        EXPECT_LT(m.x1, text.x0) << line;
    }

    const struct
    {
        unsigned line;
        std::u16string typed;
        unsigned quantity;
        std::u16string shown;
    } cases[] = {
        {0, u"<1>2", 12, u"12"},  // angle brackets swallowed
        {0, u"5x7", 5, u"5x7"},   // digits up to the first other character
        {1, u"9", 4, u"4"},       // above the maximum: held to it and written back
        {1, u"abc", 0, u"abc"},   // no digits: 0
    };
    for (const auto& c : cases)
    {
        FrameSetFocus(edit(c.line));
        ASSERT_EQ(FrameGetFocus(), edit(c.line));
        CtlEditSetText(edit(c.line), u"");
        Step();
        KeyDown(OS_KEY_F1 + 11);
        for (char16_t ch : c.typed)
            Char(ch);
        KeyUp(OS_KEY_F1 + 11);
        Step();
        EXPECT_EQ(cart->QuantityOf(c.line ? 19 : 7), c.quantity) << (int)c.line << " " << c.quantity;
        EXPECT_EQ(editText(c.line), c.shown) << (int)c.line << " " << c.quantity;
        EXPECT_EQ(nameColor(c.line), c.quantity ? 0xfff0f0f0u : 0xffff0000u) << c.quantity;
        EXPECT_EQ(cart->LineCount(), 2u);
    }
    EXPECT_FALSE(cart->HoldsGoods());
}

TEST_F(StoreWindowFixture, AFailedCheckoutOpensOneBoxTheWindowsAndAnOutOfBoundsReplyFailsLikeIt)
{
    for (uint32_t error : {7u, 0u})
    {
        const unsigned store = OpenWithCatalogue();
        StoreGetCartForTests(store)->Add(0);
        FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 84, 0, 0);
        FrameNotifyParent(FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT), 7, 0, 0);
        Step();
        const float amounts[5] = {1, 0, 0, 0, 1};
        Net(store, STORE_NET_CHECKOUT, ICheckoutReply(error, error ? 1 : 4, 5, amounts));
        Step();
        EXPECT_TRUE(FrameGetChild(store, STORE_CHILD_ERROR_CHECKOUT)) << error;
        EXPECT_FALSE(FrameGetChild(FrameGetChild(store, STORE_CHILD_CHECKOUT), 6)) << error;
        EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_CHECKOUT);
        EXPECT_TRUE(FrameIsEnabled(store));
        FrameDestroy(store);
        Step();
    }
}

// The start page, the promotion and the checkout page take the keys when their state comes up
// and they show, unless the keys are already inside the page.
TEST_F(StoreWindowFixture, APageOfTheNewStateTakesTheKeysOnceItShowsUnlessTheyAreAlreadyInsideIt)
{
    const unsigned store = OpenWithCatalogue();
    EXPECT_TRUE(FrameTestStyles(store, FRAME_STYLE_FILL_PARENT)); // the store covers its parent
    // The pages' sizes come from the forms, which this test does not load.
    const auto place = [&](uint32_t code)
    {
        const unsigned page = FrameGetChild(store, code);
        FrameSetRect(page, {100, 100}, {600, 400});
        Steps(20);
        return page;
    };
    EXPECT_EQ(FrameGetFocus(), place(STORE_CHILD_START_PAGE));
    FrameBroadcastMsg(STORE_MSG_SHOW_PROMOTION, 0, 0);
    Step();
    EXPECT_EQ(FrameGetFocus(), place(STORE_CHILD_PROMO));
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_LOGO), 7, 0, 0);
    Steps(20);
    ASSERT_EQ(StoreGetStateForTests(store), STORE_STATE_DISPLAY);
    EXPECT_EQ(FrameGetFocus(), FrameGetChild(store, STORE_CHILD_START_PAGE)); // it faded in again

    StoreGetCartForTests(store)->Add(61);
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 84, 0, 0);
    Step();
    ASSERT_EQ(StoreGetStateForTests(store), STORE_STATE_CHECKOUT);
    const unsigned page = place(STORE_CHILD_CHECKOUT);
    EXPECT_EQ(FrameGetFocus(), page);
    // A line's quantity edit keeps the keys through a state update.
    const unsigned edit = FrameGetChild(FrameGetChild(page, 0), 400);
    ASSERT_TRUE(edit);
    FrameSetFocus(edit);
    ASSERT_EQ(FrameGetFocus(), edit);
    FrameNotifyParent(page, 7, 1, 0); // the page reports itself complete: the store updates
    Steps(20);
    ASSERT_EQ(StoreGetNextForTests(store), STORE_STATES);
    EXPECT_EQ(FrameGetFocus(), edit);
}

// Escape presses the back button of the product states, Enter the checkout button.
TEST_F(StoreWindowFixture, EscapeLeavesAProductStateAndEnterSendsTheCheckout)
{
    const unsigned store = OpenWithCatalogue();
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 0, 0);
    Steps(20);
    ASSERT_EQ(StoreGetStateForTests(store), STORE_STATE_STORE_CAMPAIGN);
    // The buttons' places come from the forms, which this test does not load.
    FrameSetRect(FrameGetChild(store, STORE_CHILD_BTN_SHOP_PREV), {10, 10}, {120, 30});
    Steps(2);
    Key(OS_KEY_ESCAPE);
    Steps(3);
    EXPECT_EQ(StoreGetStateForTests(store), STORE_STATE_DISPLAY);

    StoreGetCartForTests(store)->Add(61);
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 84, 0, 0);
    Step();
    ASSERT_EQ(StoreGetStateForTests(store), STORE_STATE_CHECKOUT);
    FrameSetRect(FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT), {10, 10}, {120, 30});
    Steps(20);
    IShop::s_calls.clear();
    Key(OS_KEY_ENTER);
    Steps(3);
    EXPECT_EQ(IShop::s_calls, std::vector<std::string>{"checkout:1:0"});
}

// Ten minutes after the checkout request without a reply the store says so in a notice with one
// button, OK, which closes the store (the store waits disabled; the notice still takes the click).
TEST_F(StoreWindowFixture, ACheckoutUnansweredForTenMinutesEndsInANoticeWhoseOkClosesTheStore)
{
    const unsigned store = OpenWithCatalogue();
    StoreGetCartForTests(store)->Add(61);
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 84, 0, 0);
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT), 7, 0, 0);
    Step();
    ASSERT_FALSE(FrameIsEnabled(store));
    Steps(9, 60000);
    EXPECT_FALSE(FrameGetChild(store, STORE_CHILD_CHECKOUT_QUESTION)); // nine minutes: still waiting
    Steps(2, 60000);
    const unsigned notice = FrameGetChild(store, STORE_CHILD_CHECKOUT_QUESTION);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(FrameTestStyles(notice, FRAME_STYLE_MODAL));
    for (uint32_t code : {DLG_MSG_CHILD_BUTTON2, DLG_MSG_CHILD_BUTTON4, DLG_MSG_CHILD_BUTTON6})
        EXPECT_FALSE(FrameGetChild(notice, code)) << code;
    const unsigned ok = FrameGetChild(notice, DLG_MSG_CHILD_BUTTON5);
    ASSERT_TRUE(ok);
    FrameSetRect(notice, {300, 300}, {400, 200});
    Steps(2);
    s_log.clear();
    const Rect r = FrameGetClientRect(ok);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Steps(3);
    EXPECT_EQ(Take({"n"}), (Log{"n7:4:0"}));
}

TEST_F(StoreWindowFixture, LeavingAsksOnlyWithGoodsAndTheGameLeaveClosesTheStore)
{
    unsigned store = OpenWithCatalogue();
    s_log.clear();
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 85, 0, 0);
    Step();
    EXPECT_EQ(Take({"n"}), (Log{"n7:4:0"}));
    Steps(30);

    store = OpenWithCatalogue();
    StoreGetCartForTests(store)->Add(61);
    s_log.clear();
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 85, 0, 0);
    Step();
    EXPECT_TRUE(FrameGetChild(store, STORE_CHILD_LEAVE_QUESTION));
    EXPECT_TRUE(Take({"n"}).empty());
    FrameBroadcastMsg(UI_MSG_GAME_LEAVE, 0, 0);
    Step();
    EXPECT_EQ(Take({"n"}), (Log{"n7:4:0"}));
    Steps(30);

    // The question is modal, yes and no; yes empties the cart and leaves by the leave button.
    store = OpenWithCatalogue();
    CShopCart* cart = StoreGetCartForTests(store);
    cart->Add(61);
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 85, 0, 0);
    Step();
    const unsigned question = FrameGetChild(store, STORE_CHILD_LEAVE_QUESTION);
    ASSERT_TRUE(question);
    EXPECT_TRUE(FrameTestStyles(question, FRAME_STYLE_MODAL));
    const unsigned yes = FrameGetChild(question, DLG_MSG_CHILD_BUTTON6);
    ASSERT_TRUE(yes && FrameGetChild(question, DLG_MSG_CHILD_BUTTON4));
    FrameSetRect(question, {300, 300}, {400, 200});
    Steps(2);
    s_log.clear();
    const Rect r = FrameGetClientRect(yes);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Steps(3);
    EXPECT_EQ(cart->LineCount(), 0u);
    EXPECT_EQ(Take({"n"}), (Log{"n7:4:0"}));
}

TEST_F(StoreWindowFixture, ALanguageChangeMovesTheCartToTheRegionalVariants)
{
    const unsigned store = OpenWithCatalogue();
    CShopCart* cart = StoreGetCartForTests(store);
    // An item of product 1 whose region is not the player's.
    const unsigned region = StorePlayerRegion();
    unsigned item = 0;
    while (item < 6 && StoreItemApplies(ConstStoreGetItem(item), region))
        ++item;
    ASSERT_LT(item, 6u);
    cart->Add(item);
    FrameSetScaleOption(TextGetLanguage(), 1); // the text language's broadcast
    Step();
    const ConstStoreItem* now = cart->Line(0).row;
    EXPECT_EQ(StoreGetProduct(now->id), 1u);
    EXPECT_EQ(now->category, ConstStoreGetItem(item)->category);
    EXPECT_TRUE(StoreItemApplies(now, region) || now->id == item);
}

// The items of the product list's tiles in their order, and the tile frames.
std::vector<uint32_t> IListedItems(unsigned store, std::vector<unsigned>* frames = nullptr)
{
    const unsigned page = FrameGetChild(store, STORE_CHILD_STORE);
    const unsigned list = page ? FrameGetChild(page, 0) : 0;
    const unsigned tiles = list ? CtlViewGetPageFrame(FrameGetChild(list, 0)) : 0;
    std::vector<uint32_t> items;
    uint32_t code = 0;
    for (unsigned tile = tiles ? CtlFrameListGetRelatedItem(tiles, CTL_FRAMELIST_FIRST, 0, &code) : 0; tile;
         tile = CtlFrameListGetRelatedItem(tiles, CTL_FRAMELIST_AFTER, code, &code))
    {
        uint32_t item = 1000;
        FrameSendMsg(tile, STORE_TILE_MSG_GET_ITEM, 0, (uintptr_t)&item);
        items.push_back(item);
        if (frames)
            frames->push_back(tile);
    }
    return items;
}

TEST_F(StoreWindowFixture, TheProductListShowsThePricedItemsInDisplayOrderAndFramesTheShownOne)
{
    const unsigned store = OpenWithCatalogue();
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 1, 0);
    Steps(60);
    // The catalogue prices items 0-5, 7-12, 19, 49 and 61; listed are those of the category and
    // the player's region, by their places in the display order.
    const std::pair<uint32_t, unsigned> priced[] = {{0, 2},  {1, 3},  {2, 4},   {3, 5},   {4, 6},
                                                    {5, 7},  {7, 9},  {8, 10},  {9, 11},  {10, 12},
                                                    {11, 13}, {12, 14}, {19, 10}, {49, 54}, {61, 11}};
    const auto listed = [&](uint32_t category)
    {
        std::vector<std::pair<unsigned, uint32_t>> rows;
        for (const auto& [item, place] : priced)
            if (ConstStoreGetItem(item)->category == category &&
                StoreItemApplies(ConstStoreGetItem(item), StorePlayerRegion()))
                rows.push_back({place, item});
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<uint32_t> items;
        for (const auto& row : rows)
            items.push_back(row.second);
        return items;
    };
    const std::vector<uint32_t> expected = listed(1);
    ASSERT_GT(expected.size(), 1u);
    std::vector<unsigned> tiles;
    EXPECT_EQ(IListedItems(store, &tiles), expected);
    // The category's first priced featured item is preselected and its tile framed; showing
    // another item moves the frame.
    const auto framed = [&]
    {
        std::vector<uint32_t> items;
        const std::vector<uint32_t> listed = IListedItems(store);
        for (size_t i = 0; i < tiles.size(); ++i)
            if (FrameGetChild(tiles[i], 2))
                items.push_back(listed[i]);
        return items;
    };
    EXPECT_EQ(framed(), std::vector<uint32_t>{61}); // the first priced item of the featured list
    ASSERT_NE(expected[0], 61u);
    FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, expected[0], 0);
    Step();
    EXPECT_EQ(framed(), std::vector<uint32_t>{expected[0]});

    // A cart broadcast refills the list with the same tiles in the same order, the shown item's
    // still framed.
    CShopCart* cart = StoreGetCartForTests(store);
    cart->Add(61);
    Step();
    tiles.clear();
    EXPECT_EQ(IListedItems(store, &tiles), expected);
    EXPECT_EQ(framed(), std::vector<uint32_t>{expected[0]});

    // The first category once the list has slid out and back.
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 0, 0);
    Steps(90);
    ASSERT_FALSE(listed(0).empty());
    EXPECT_EQ(IListedItems(store), listed(0));
}

TEST_F(StoreWindowFixture, TheBackdropFollowsTheStateAndTheShownItem)
{
    static std::vector<uint32_t> s_music;
    s_music.clear();
    StoreSceneSetMusicProc([](int32_t, int32_t value) { s_music.push_back((uint32_t)value); });
    const unsigned store = OpenWithCatalogue();
    const CStoreScene* scene = StoreGetSceneForTests(store);
    ASSERT_TRUE(scene);
    const auto shown = [&]
    {
        unsigned model = STORE_SCENE_MODELS;
        for (unsigned i = 0; i < STORE_SCENE_MODELS; ++i)
            if (scene->Fade(i).target == 1.0f)
                model = i;
        return model;
    };
    // The start page: model 0 on a brown ground, no overlay.
    EXPECT_EQ(shown(), 0u);
    EXPECT_EQ(scene->Color().target[0], 77.0f);
    EXPECT_FALSE(scene->HasOverlay());

    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 1, 0);
    Step();
    EXPECT_EQ(shown(), 4u);
    ASSERT_TRUE(scene->HasOverlay());
    const Rect client = FrameGetClientRect(store);
    EXPECT_FLOAT_EQ(scene->OverlayRect().y1 - scene->OverlayRect().y0, client.y1 - client.y0 - 105);
    EXPECT_FLOAT_EQ(scene->OverlayRect().x1 - scene->OverlayRect().x0, client.x1 - client.x0);

    FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, 15, 0);
    Step();
    EXPECT_EQ(shown(), 3u);
    EXPECT_EQ(s_music, std::vector<uint32_t>{0x6838b489});
    // The springs move the scene frame by frame.
    for (int i = 0; i < 60; ++i)
        Step();
    EXPECT_GT(scene->Fade(3).current, 0.5f);

    // Back on the start page the item no longer counts; closing restores the store's music.
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_BTN_SHOP_PREV), 7, 0, 0);
    Step();
    EXPECT_EQ(shown(), 0u);
    FrameDestroy(store);
    Step();
    EXPECT_EQ(s_music, (std::vector<uint32_t>{0x6838b489, STORE_SCENE_MUSIC_DEFAULT}));
    StoreSceneSetMusicProc(nullptr);
}

uint32_t IDetailsItem(unsigned details)
{
    uint32_t item = 0xFFFFFFFF;
    FrameSendMsg(details, STORE_DETAILS_MSG_GET_ITEM, 0, (uintptr_t)&item);
    return item;
}

// The details page (the page of view 1 or 2 of the product pages) that shows the item.
unsigned IDetailsOf(unsigned store, uint32_t item)
{
    const unsigned page = FrameGetChild(store, STORE_CHILD_STORE);
    for (uint32_t code : {1u, 2u})
        if (const unsigned view = page ? FrameGetChild(page, code) : 0)
            if (IDetailsItem(CtlViewGetPageFrame(view)) == item)
                return CtlViewGetPageFrame(view);
    return 0;
}

// Opens the item's category and details; the details page that shows it.
unsigned IShowDetails(unsigned store, uint32_t item)
{
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, ConstStoreGetItem(item)->category, 0);
    FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, item, 0);
    return IDetailsOf(store, item);
}

TEST_F(StoreWindowFixture, TheDetailsPageAddsWhatTheCartAdmitsAndSaysWhyNot)
{
    const unsigned store = OpenWithCatalogue();
    CShopCart* cart = StoreGetCartForTests(store);
    // Item 61: one at most; the catalogue prices it.
    const unsigned details = IShowDetails(store, 61);
    Step();
    ASSERT_TRUE(details);
    EXPECT_TRUE(FrameIsShown(details));
    EXPECT_EQ(IDetailsItem(details), 61u);
    const auto child = [&](uint32_t code) { return FrameGetChild(details, code); };
    const auto state = [&]
    {
        return std::vector<bool>{FrameIsEnabled(child(STORE_DETAILS_ADD)), FrameIsShown(child(STORE_DETAILS_PRICE)),
                                 FrameIsShown(child(STORE_DETAILS_REASON))};
    };
    EXPECT_EQ(state(), (std::vector<bool>{true, true, false}));
    // The price and the reason are in text style 7.
    EXPECT_EQ(IFrameGet(child(STORE_DETAILS_PRICE))->textStyle, 7);
    EXPECT_EQ(IFrameGet(child(STORE_DETAILS_REASON))->textStyle, 7);
    FrameNotifyParent(child(STORE_DETAILS_ADD), 7, 0, 0);
    Step();
    EXPECT_EQ(cart->QuantityOf(61), 1u);
    // At its maximum: no add, no price, and no reason since it is in the cart.
    EXPECT_EQ(state(), (std::vector<bool>{false, false, false}));
    FrameNotifyParent(child(STORE_DETAILS_ADD), 7, 0, 0);
    Step();
    EXPECT_EQ(cart->QuantityOf(61), 1u);

    // Another item fills the cart: 127 units admit one more, 128 none, and the reason shows.
    cart->Empty();
    unsigned big = 0;
    while (StoreItemMaxQuantity(ConstStoreGetItem(big)) < 128 || big == 61)
        ++big;
    cart->Add(big);
    cart->SetQuantity(big, 127);
    Step();
    EXPECT_EQ(state(), (std::vector<bool>{true, true, false}));
    cart->Add(big);
    Step();
    EXPECT_EQ(state(), (std::vector<bool>{false, false, true}));
    FrameNotifyParent(child(STORE_DETAILS_ADD), 7, 0, 0);
    Step();
    EXPECT_EQ(cart->QuantityOf(61), 0u);
}

// An item of the exclusive group with opener flag 4: the loose offer test says yes, the strict one
// no. The details page shows the price the cart line shows (the plain 4.99), not a price of its
// own (4.99 as a discount from 9.99).
TEST_F(StoreWindowFixture, TheDetailsPageShowsTheCartLinesPriceOfAnItem)
{
    const unsigned store = OpenWithCatalogue(4);
    CShopCart* cart = StoreGetCartForTests(store);
    ASSERT_TRUE(cart->IsOnOffer(7, false));
    const unsigned details = IShowDetails(store, 7);
    Step();
    ASSERT_TRUE(details);
    cart->Add(7);
    Steps(3);
    ASSERT_FALSE(cart->IsOnOffer(7, true));
    const auto text = [](unsigned frame)
    {
        TArray<char16_t> chars;
        FrameSendMsg(frame, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&chars);
        return std::u16string(chars.Ptr());
    };
    const unsigned list = FrameGetChild(FrameGetChild(store, STORE_CHILD_NAV_BAR), 3);
    ASSERT_TRUE(list && FrameGetChild(list, 300));
    const std::u16string line = text(FrameGetChild(list, 300));
    EXPECT_NE(line.find(u"4.99"), std::u16string::npos);
    EXPECT_EQ(line.find(u"9.99"), std::u16string::npos);
    EXPECT_EQ(text(FrameGetChild(details, STORE_DETAILS_PRICE)), line);
}

TEST_F(StoreWindowFixture, TheSkillsButtonAndTheListsCloseRequestKeepEachOtherInStep)
{
    const unsigned store = OpenWithCatalogue();
    const unsigned details = IShowDetails(store, 49); // a skill pack
    Step();
    ASSERT_TRUE(details);
    const unsigned button = FrameGetChild(details, STORE_DETAILS_SKILLS_BUTTON);
    const unsigned list = FrameGetChild(details, STORE_DETAILS_SKILL_LIST);
    EXPECT_TRUE(FrameIsShown(button));
    // The pack names no fourth file, so there is no picture to show.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_PICTURE)));
    EXPECT_FALSE(FrameIsShown(list));
    const auto checked = [&]
    {
        uint32_t state = 0;
        FrameSendMsg(button, CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&state);
        return state != 0;
    };
    EXPECT_FALSE(checked());
    FrameNotifyParent(button, 7, 0, 0);
    Step();
    EXPECT_TRUE(FrameIsShown(list));
    FrameNotifyParent(button, 7, 0, 0);
    Step();
    EXPECT_FALSE(FrameIsShown(list));
    EXPECT_FALSE(checked());
    FrameNotifyParent(button, 7, 0, 0);
    FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, 1, 0);
    Step();
    FrameNotifyParent(list, 8, 1, 0); // the list asks to close
    Step();
    EXPECT_FALSE(FrameIsShown(list));
    EXPECT_FALSE(checked());
    // A plain item hides the skill pack's button.
    const unsigned plain = IShowDetails(store, 61);
    Step();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(plain, STORE_DETAILS_SKILLS_BUTTON)));
}

TEST_F(StoreWindowFixture, TheDetailsPageFollowsTheRegionalPassAndReplacedLines)
{
    const unsigned store = OpenWithCatalogue();
    // An item of product 1 whose region is not the player's.
    const unsigned region = StorePlayerRegion();
    unsigned item = 0;
    while (item < 6 && StoreItemApplies(ConstStoreGetItem(item), region))
        ++item;
    ASSERT_LT(item, 6u);
    const unsigned details = IShowDetails(store, item);
    Step();
    ASSERT_EQ(IDetailsItem(details), item);
    FrameSetScaleOption(TextGetLanguage(), 1); // the text language's broadcast
    Step();
    const ConstStoreItem* now = ConstStoreGetItem(IDetailsItem(details));
    EXPECT_NE(now->id, item);
    EXPECT_EQ(StoreGetProduct(now->id), 1u);
    EXPECT_EQ(now->category, ConstStoreGetItem(item)->category);
    EXPECT_TRUE(StoreItemApplies(now, region));
    // A replaced cart line moves the page only when it showed the old item; a new item out of the
    // table is not shown.
    const uint32_t other[2] = {item, 61};
    FrameBroadcastMsg(STORE_MSG_CART_ITEM_REPLACED, (uintptr_t)other, 0);
    EXPECT_EQ(IDetailsItem(details), now->id);
    const uint32_t replaced[2] = {now->id, 61};
    FrameBroadcastMsg(STORE_MSG_CART_ITEM_REPLACED, (uintptr_t)replaced, 0);
    EXPECT_EQ(IDetailsItem(details), 61u);
    const uint32_t wild[2] = {61, 500};
    FrameBroadcastMsg(STORE_MSG_CART_ITEM_REPLACED, (uintptr_t)wild, 0);
    EXPECT_EQ(IDetailsItem(details), 61u);
}

TEST_F(StoreWindowFixture, EveryShownItemBringsItsOwnDescription)
{
    const unsigned store = OpenWithCatalogue();
    // Items 61 (pictured), 5 (kind 2) and 0 (plain) in turn: the description is the shown row's,
    // its files as arguments 1-3 and its name as argument 10.
    unsigned details = 0;
    for (uint32_t item : {61u, 5u, 0u})
    {
        details = IShowDetails(store, item);
        Step();
        ASSERT_TRUE(details);
        const ConstStoreItem* row = ConstStoreGetItem(item);
        uint32_t files[STORE_ITEM_FILES];
        StoreItemFiles(row, files);
        TArray<uint16_t> name, expected;
        TextEncodeInto(&name, row->text2, 0);
        TextEncodeInto(&expected, row->text3, 1, files[0], 2, files[1], 3, files[2], 10, name.Ptr(), 0);
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(details, STORE_DETAILS_TEXT), &coded);
        ASSERT_GE(coded.Count(), 1u) << item;
        const unsigned words = std::min(coded.Count(), expected.Count());
        EXPECT_EQ(std::u16string(coded.Ptr(), words), std::u16string((const char16_t*)expected.Ptr(), words)) << item;
        EXPECT_FALSE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_SKILLS_BUTTON))) << item;
    }
}

} // namespace

// The details page holds two framed badges (the 128 x 128 art round one text: 88096 for the first,
// 80522 for the second); showing any item hides both.
TEST_F(StoreWindowFixture, TheDetailsBadgesFrameTheirTextsAndHideOnceAnItemIsShown)
{
    const unsigned details = At(StoreDetailsProc, {0, 0, 600, 500});
    Step();
    const uint32_t texts[2] = {88096, 80522};
    for (uint32_t i = 0; i < 2; ++i)
    {
        const unsigned badge = FrameGetChild(details, STORE_DETAILS_BADGE_0 + i);
        ASSERT_TRUE(badge) << i;
        EXPECT_TRUE(FrameIsShown(badge)) << i;
        TArray<char16_t> coded;
        FrameSendMsg(FrameGetChild(badge, 0), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&coded);
        const char16_t* expected = (const char16_t*)TextEncodeString(texts[i]);
        EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(expected)) << i;
        // At its own size the art covers the frame and the text stands 5 units inside its sides
        // (it centres itself in the height).
        FrameSetRect(badge, {20, 20}, FrameMeasure(badge, {600, 0}));
        const std::vector<std::string> drawn = Redraw(badge);
        ASSERT_EQ(drawn.size(), 1u) << i;
        EXPECT_EQ(drawn[0].rfind("art:366331:", 0), 0u) << drawn[0];
        const Rect outer = FrameGetClientRect(badge), inner = FrameGetClientRect(FrameGetChild(badge, 0));
        EXPECT_EQ(outer.x1 - outer.x0, 128.0f) << i;
        EXPECT_EQ(inner.x0 - outer.x0, 5.0f) << i;
        EXPECT_EQ(outer.x1 - inner.x1, 5.0f) << i;
        EXPECT_GE(inner.y0 - outer.y0, 5.0f) << i;
        EXPECT_EQ(inner.y0 - outer.y0, outer.y1 - inner.y1) << i;
    }
    FrameSendMsg(details, STORE_DETAILS_MSG_SHOW, 61, 0);
    Step();
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_FALSE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_BADGE_0 + i))) << i;
}

// The top bar stretches its 256 x 8 art over its whole rectangle, the logo its 512 x 128 art, the
// category bar its 256 x 64 art (the logo and the category bar stand in the product states, not
// on the start page).
TEST_F(StoreWindowFixture, TheTopBarLogoAndCategoryBarDrawTheirArtOverTheirFramesAndTheLogoWritesInStyleSeven)
{
    const unsigned store = OpenWithCatalogue();
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 0, 0);
    Step();
    ASSERT_EQ(StoreGetStateForTests(store), STORE_STATE_STORE_CAMPAIGN);
    const struct
    {
        uint32_t code;
        const char* art;
    } rows[] = {{STORE_CHILD_TOP_BAR, "art:200563:"}, {STORE_CHILD_LOGO, "art:134737:"},
                {STORE_CHILD_CATEGORIES, "art:200548:"}};
    for (const auto& row : rows)
    {
        const unsigned frame = FrameGetChild(store, row.code);
        ASSERT_TRUE(frame) << row.code;
        FrameSetRect(frame, {0, 0}, {640, 40});
        const std::vector<std::string> drawn = Redraw(frame);
        ASSERT_EQ(drawn.size(), 1u) << row.code;
        EXPECT_EQ(drawn[0].rfind(row.art, 0), 0u) << drawn[0];
        // Over the frame's whole rectangle.
        EXPECT_NE(drawn[0].find("0,0,640,40"), std::string::npos) << drawn[0];
    }
    // The logo's text is in text style 7.
    const unsigned logoText = FrameGetChild(FrameGetChild(store, STORE_CHILD_LOGO), 0);
    ASSERT_TRUE(logoText);
    EXPECT_EQ(IFrameGet(logoText)->textStyle, 7);
}

// A banner shows its number's 1024 x 256 picture (a store image of its file) centred along its
// bottom with the side picture (296965) filling each side, and its texts in the number's column: for 12 only the main text
// (94066), 0.35 of the picture wide, its right edge 0.375 of the picture left of the picture's
// right edge and its upper edge half way up; for 1 the second text (78769) under the main one
// (78771) in a column 0.375 wide whose right edge stands 0.95 in, the main text's top at 0.85.
// On the start page the banner is the opener's: flag 0x20 shows number 7, whose click opens its
// item's category.
TEST_F(StoreWindowFixture, TheBannerShowsItsNumbersPictureAndTextsAndTheStartPagesLeadsToItsItem)
{
    const auto coded = [](unsigned frame) {
        TArray<char16_t> text;
        FrameSendMsg(frame, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&text);
        return std::u16string(text.Ptr());
    };
    const auto encoded = [](uint32_t id) { return std::u16string((const char16_t*)TextEncodeString(id)); };
    const struct
    {
        uint32_t number, picture, second, main;
        float left, width, top; // the column, in picture units from the picture's left and bottom
    } rows[] = {{12, 369093, 0, 94066, 1024 - 0.375f * 1024, 0.35f * 1024, 128},
                {1, 347722, 78769, 78771, 1024 - 0.95f * 1024, 0.375f * 1024, 0.85f * 256}};
    for (const auto& row : rows)
    {
        const unsigned banner = At(StoreBannerProc, {0, 0, 1224, 256}, 0, row.number);
        Step();
        const Rect b = FrameGetClientRect(banner);
        const unsigned picture = FrameGetChild(banner, 0);
        ASSERT_TRUE(picture) << row.number;
        const Rect p = FrameGetClientRect(picture);
        EXPECT_EQ(p.x0 - b.x0, 100.0f) << row.number;
        EXPECT_EQ(p.x1 - p.x0, 1024.0f) << row.number;
        EXPECT_EQ(p.y1 - p.y0, 256.0f) << row.number;
        // The picture is a store image of the number's file, drawn by the image control.
        EXPECT_EQ(StoreBannerPicture(row.number), row.picture);
        EXPECT_TRUE(FrameHasClass(picture, CtlImgProc)) << row.number;
        std::vector<std::string> drawn;
        for (uint32_t code : {2u, 3u})
        {
            const unsigned side = FrameGetChild(banner, code);
            ASSERT_TRUE(side) << code;
            EXPECT_EQ(FrameGetClientRect(side).x1 - FrameGetClientRect(side).x0, 100.0f) << code;
            drawn = Redraw(side);
            ASSERT_EQ(drawn.size(), 1u) << code;
            EXPECT_EQ(drawn[0].rfind("art:296965:", 0), 0u) << drawn[0];
        }
        const unsigned main = FrameGetChild(banner, 5);
        ASSERT_TRUE(main) << row.number;
        EXPECT_EQ(coded(main), encoded(row.main)) << row.number;
        const Rect m = FrameGetClientRect(main);
        EXPECT_NEAR(m.x0 - p.x0, row.left, 0.01f) << row.number;
        EXPECT_NEAR(m.x1 - m.x0, row.width, 0.01f) << row.number;
        // Frames count y upward from the bottom.
        EXPECT_NEAR(m.y1 - b.y0, row.top, 0.01f) << row.number;
        const unsigned second = FrameGetChild(banner, 4);
        EXPECT_EQ(second != 0, row.second != 0) << row.number;
        if (second)
        {
            EXPECT_EQ(coded(second), encoded(row.second));
            EXPECT_LT(FrameGetClientRect(second).y1, m.y0); // below the main text
        }
        FrameDestroy(banner);
    }

    const unsigned store = OpenWithCatalogue(0x20);
    const unsigned start = FrameGetChild(store, STORE_CHILD_START_PAGE);
    ASSERT_TRUE(start);
    const unsigned banner = FrameGetChild(start, 0);
    ASSERT_TRUE(banner && FrameHasClass(banner, StoreBannerProc));

    // The window's layout gives the page its place; here it stands at a size of its own.
    FrameSetRect(start, {0, 0}, {1280, 700});
    Step();
    EXPECT_EQ(StoreBannerPicture(7), 357498u);
    const Rect r = FrameGetClientRect(FrameGetChild(banner, 0));
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Steps(3);
    EXPECT_EQ(StoreGetStateForTests(store), (int32_t)(STORE_STATE_STORE_START + ConstStoreGetItem(73)->category));
}


// A caption that arrives after its bar was laid out (its string decoded late, or a new text size)
// asks for a new layout, and the bar places its buttons again by their new sizes: a button moved
// away returns to its place once its text asks.
TEST_F(StoreWindowFixture, ACaptionsSizeRequestLaysItsBarOutAgain)
{
    const unsigned store = OpenWithCatalogue();
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 0, 0);
    Steps(2);
    for (const auto& [bar, code] : {std::pair<uint32_t, uint32_t>{STORE_CHILD_NAV_BAR, 2}, {STORE_CHILD_NAV_BAR, 0},
                                    {STORE_CHILD_CATEGORIES, 0}, {STORE_CHILD_CATEGORIES, 1}})
    {
        const unsigned button = FrameGetChild(FrameGetChild(store, bar), code);
        ASSERT_TRUE(button) << bar << ":" << code;
        const Rect placed = FrameGetClientRect(button);
        FrameSetRect(button, {1, 1}, {5, 5});
        Step();
        ASSERT_NE(FrameGetClientRect(button).x0, placed.x0);
        FrameRequestParentLayout(FrameGetChild(button, 0));
        Step();
        EXPECT_EQ(FrameGetClientRect(button).x0, placed.x0) << bar << ":" << code;
        EXPECT_EQ(FrameGetClientRect(button).x1, placed.x1) << bar << ":" << code;
    }
}

// The first line in an empty cart opens the navigation bar's drop-down by itself: it grows on its
// spring to 370 units under the bar, 375 wide, 10 inside the bar's right edge, fading in; the
// cart button glows. Emptying the cart closes it again and stops the glow.
TEST_F(StoreWindowFixture, TheDropDownOpensWithTheFirstLineAndClosesWhenTheCartEmptiesAndTheCartGlowsWithGoods)
{
    const unsigned store = OpenWithCatalogue();
    const unsigned nav = FrameGetChild(store, STORE_CHILD_NAV_BAR);
    ASSERT_TRUE(nav);
    const unsigned list = FrameGetChild(nav, 3);
    ASSERT_TRUE(list);
    EXPECT_FALSE(FrameIsShown(list));
    CShopCart* cart = StoreGetCartForTests(store);
    ASSERT_TRUE(cart);
    const auto glow = [&] {
        float value = -2;
        FrameSendMsg(FrameGetChild(nav, 0), STORE_IMAGE_BUTTON_MSG_GET_GLOW, 0, (uintptr_t)&value);
        return value;
    };

    cart->Add(61);
    Step();
    const float early = FrameGetClientRect(list).y1 - FrameGetClientRect(list).y0;
    Steps(120);
    EXPECT_TRUE(FrameIsShown(list));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(nav, 1)));
    EXPECT_GE(glow(), 0.0f);
    const Rect bar = FrameGetClientRect(nav), r = FrameGetClientRect(list);
    EXPECT_LT(early, 370.0f);
    EXPECT_NEAR(r.y1 - r.y0, 370.0f, 1.0f);
    EXPECT_NEAR(r.x1 - r.x0, 375.0f, 0.01f);
    EXPECT_NEAR(bar.x1 - r.x1, 10.0f, 0.01f);
    EXPECT_NEAR(bar.y0 - r.y1, 61.0f, 0.01f); // hanging from under the bar
    EXPECT_NEAR(FrameGetOpacity(list), 1.0f, 0.01f);
    // A line at 0 units: the cart holds no goods, so the button stops glowing, and glows again
    // with a unit.
    cart->SetQuantity(61, 0);
    Step();
    EXPECT_EQ(glow(), -1.0f);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(nav, 1)));
    cart->SetQuantity(61, 1);
    Step();
    EXPECT_GE(glow(), 0.0f);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(nav, 1)));

    cart->Remove(61);
    Steps(120);
    EXPECT_FALSE(FrameIsShown(list));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(nav, 1)));
    EXPECT_EQ(glow(), -1.0f);
}

// Banners 2 and 3 and numbers past the table carry the ribbon (its text 80950 on art 341298, the
// lit art 341296 under the mouse); the start page's numbers carry none.
TEST_F(StoreWindowFixture, TheRibbonStandsOnlyOnItsBannersAndLightsUnderTheMouse)
{
    for (const auto& [number, ribbon] : {std::pair<unsigned, bool>{2, true}, {3, true}, {30, true}, {12, false},
                                         {1, false}})
    {
        const unsigned banner = At(StoreBannerProc, {0, 0, 1224, 256}, 0, number);
        Step();
        EXPECT_EQ(FrameGetChild(banner, 1) != 0, ribbon) << number;
        FrameDestroy(banner);
        Step();
    }
    const unsigned banner = At(StoreBannerProc, {0, 0, 1224, 256}, 0, 2);
    Step();
    const unsigned ribbon = FrameGetChild(banner, 1);
    ASSERT_TRUE(ribbon);
    TArray<char16_t> text;
    FrameSendMsg(FrameGetChild(ribbon, 0), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&text);
    EXPECT_EQ(std::u16string(text.Ptr()), std::u16string((const char16_t*)TextEncodeString(80950)));
    std::vector<std::string> drawn = Redraw(ribbon);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].rfind("nine:341298:", 0), 0u) << drawn[0];
    const Rect r = FrameGetClientRect(ribbon);
    Move((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Step();
    drawn = Redraw(ribbon);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].rfind("nine:341296:", 0), 0u) << drawn[0];
}

// A category change slides the product list out to the left, fills it with the new category's
// items once it is out of view and slides it back in; the same category changes nothing.
TEST_F(StoreWindowFixture, ACategoryChangeSlidesTheListOutAndBackWithTheNewItems)
{
    const unsigned store = OpenWithCatalogue();
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 1, 0);
    Steps(60);
    const unsigned page = FrameGetChild(store, STORE_CHILD_STORE);
    ASSERT_TRUE(page);
    const unsigned list = FrameGetChild(page, 0);
    ASSERT_TRUE(list);
    // The list view's drop below its place, and the list's left edge within the page.
    const auto drop = [&] { return FrameGetClientRect(list).y0 - FrameGetClientRect(FrameGetChild(list, 0)).y0; };
    const auto left = [&] { return FrameGetClientRect(list).x0 - FrameGetClientRect(page).x0; };
    const std::vector<uint32_t> before = IListedItems(store);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(ConstStoreGetItem(before[0])->category, 1u);
    EXPECT_NEAR(drop(), 0.0f, 0.5f);
    EXPECT_NEAR(left(), 330.0f - 340.0f + 5.0f, 0.5f); // in at 330 x 1 - 340; the panel skin's 5 inside

    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 1, 0); // the same category: nothing moves
    Steps(3);
    EXPECT_NEAR(drop(), 0.0f, 0.5f);

    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 0, 0);
    Steps(3);
    EXPECT_EQ(IListedItems(store), before); // still the old items, on their way down
    EXPECT_GT(drop(), 1.0f);
    Steps(90);
    const std::vector<uint32_t> after = IListedItems(store);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(ConstStoreGetItem(after[0])->category, 0u);
    EXPECT_NEAR(drop(), 0.0f, 0.5f);
}

// A new item comes in on the details view that was out of sight while the other one fades out;
// the item already selected changes nothing.
TEST_F(StoreWindowFixture, ANewItemSwapsTheDetailsViewsAndTheSelectedOneDoesNot)
{
    const unsigned store = OpenWithCatalogue();
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 0, 0);
    Steps(60);
    const unsigned page = FrameGetChild(store, STORE_CHILD_STORE);
    ASSERT_TRUE(page);
    // The window's form gives the page its place; here it stands at a size of its own.
    FrameSetRect(page, {0, 0}, {1000, 700});
    Steps(2);
    const unsigned views[2] = {FrameGetChild(page, 1), FrameGetChild(page, 2)};
    ASSERT_TRUE(views[0] && views[1]);
    const auto item = [&](unsigned i) { return IDetailsItem(CtlViewGetPageFrame(views[i])); };
    // The category's first priced featured item (17, 66, 14, 65 unpriced; then 7) came in on view 1.
    EXPECT_EQ(item(0), 7u);
    EXPECT_EQ(FrameGetOpacity(views[0]), 1.0f);
    EXPECT_EQ(FrameGetOpacity(views[1]), 0.0f);
    const float width = FrameGetClientRect(page).x1 - FrameGetClientRect(page).x0;
    const auto left = [&](unsigned i) { return FrameGetClientRect(views[i]).x0 - FrameGetClientRect(page).x0; };
    EXPECT_LT(left(0), width / 2); // in
    EXPECT_GT(left(1), width);     // out at the right

    FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, 7, 0); // already selected: no swap
    Steps(3);
    EXPECT_EQ(FrameGetOpacity(views[1]), 0.0f);
    EXPECT_LT(left(0), width / 2);

    FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, 9, 0);
    Steps(60);
    EXPECT_EQ(item(1), 9u);
    EXPECT_EQ(item(0), 7u);
    EXPECT_EQ(FrameGetOpacity(views[1]), 1.0f);
    EXPECT_EQ(FrameGetOpacity(views[0]), 0.0f);
    EXPECT_LT(left(1), width / 2);
    EXPECT_GT(left(0), width);
}

// Putting the shown item into the cart flies its picture from the description to the cart
// button's picture, where it fades and goes.
TEST_F(StoreWindowFixture, AnItemPutIntoTheCartFliesToTheCartButtonsPicture)
{
    const unsigned store = OpenWithCatalogue();
    const unsigned details = IShowDetails(store, 61);
    ASSERT_TRUE(details);
    const unsigned page = FrameGetChild(store, STORE_CHILD_STORE);
    // In place of the window's form: the page below, the navigation bar along the top.
    FrameSetRect(page, {0, 0}, {1000, 700});
    FrameSetRect(FrameGetChild(store, STORE_CHILD_NAV_BAR), {400, 720}, {600, 40});
    Steps(60);
    const Rect text = FrameGetClientRect(FrameGetChild(details, STORE_DETAILS_TEXT));
    ASSERT_GT(text.x1 - text.x0, 10.0f);
    FrameNotifyParent(FrameGetChild(details, STORE_DETAILS_ADD), 7, 0, 0);
    const unsigned flying = FrameGetChild(page, 3);
    ASSERT_TRUE(flying);
    // It starts at the description's size.
    Step();
    Rect r = FrameGetClientRect(flying);
    EXPECT_NEAR(r.x1 - r.x0, text.x1 - text.x0, 0.05f * (text.x1 - text.x0));
    EXPECT_NEAR(r.y1 - r.y0, text.y1 - text.y0, 0.05f * (text.y1 - text.y0));
    // The cart button's picture: a square as tall as the button at its right end.
    const Rect cart = FrameGetClientRect(FrameGetChild(FrameGetChild(store, STORE_CHILD_NAV_BAR), 0));
    const float side = cart.y1 - cart.y0;
    const Vec2 goal = {cart.x1 - side / 2, cart.y0 + side / 2};
    float closest = 1e9f, lastSize = 0;
    unsigned frames = 0;
    while (FrameIsValid(flying) && frames < 300)
    {
        r = FrameGetClientRect(flying);
        closest = std::min(closest, std::hypot((r.x0 + r.x1) / 2 - goal.x, (r.y0 + r.y1) / 2 - goal.y));
        lastSize = r.x1 - r.x0;
        Step();
        ++frames;
    }
    EXPECT_FALSE(FrameIsValid(flying)) << "it fades and goes once it has landed";
    // It lands at 0.98 of the way, where the loop still leaves sin(2 pi 0.02) of half the start
    // width (about 0.063 of it).
    EXPECT_LT(closest, 0.08f * (text.x1 - text.x0));
    EXPECT_NEAR(lastSize, side, 0.03f * (text.x1 - text.x0) + 1);
}

// The promotion page's pictures and background, the mirrored bar behind lines 10 and 12, and the
// lines set at their places in units of the page's width over 1024.
TEST_F(StoreWindowFixture, ThePromotionPageDrawsItsPicturesAndBackgroundAndPlacesItsLinesByWidth)
{
    const unsigned store = OpenWithCatalogue(0, 1);
    const unsigned promo = FrameGetChild(store, STORE_CHILD_PROMO);
    ASSERT_TRUE(promo);
    // The window's form would place the page; here it takes the size it measures.
    FrameSetRect(promo, {0, 0}, FrameMeasure(promo, {1024, 0}));
    Steps(2);
    const auto starts = [](const std::vector<std::string>& drawn, const std::string& prefix)
    {
        return std::count_if(drawn.begin(), drawn.end(), [&](const std::string& d) { return d.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(starts(Redraw(FrameGetChild(promo, 0)), "art:327193:"), 1);
    for (uint32_t k = 1; k <= 4; ++k)
        EXPECT_EQ(starts(Redraw(FrameGetChild(promo, k)), "art:327191:"), 1) << k;
    const std::vector<std::string> page = Redraw(promo);
    for (const char* art : {"art:341300:", "art:296979:", "art:327189:"})
        EXPECT_EQ(starts(page, art), 1) << art;
    // Lines 10 and 12 (children 14, 16) stand on the mirrored bar; here, without string files,
    // their texts are empty, so they are given a height.
    for (uint32_t code : {13u, 14u, 16u})
        FrameSetRect(FrameGetChild(promo, code), {10, 10}, {300, 30});
    for (uint32_t code : {14u, 16u})
    {
        const std::vector<std::string> drawn = Redraw(FrameGetChild(promo, code));
        EXPECT_EQ(starts(drawn, "art:200548:0@5:"), 1) << code << ::testing::PrintToString(drawn);
    }
    EXPECT_EQ(starts(Redraw(FrameGetChild(promo, 13)), "art:200548:"), 0);

    // Within the panel's margins, s = width / 1024; frames count y upward: line 2 ends 150 s
    // under the top, line 1 stands 213 s under it.
    const Rect p = FrameGetClientRect(promo);
    const float s = (p.x1 - p.x0) / 1024;
    const Rect two = FrameGetClientRect(FrameGetChild(promo, 6));
    EXPECT_NEAR(two.x0 - p.x0, 28 * s, 0.01f);
    EXPECT_NEAR(p.y1 - two.y1, 150 * s, 0.01f);
    EXPECT_NEAR(two.x1 - two.x0, 364 * s, 0.01f);
    const Rect one = FrameGetOuterRect(FrameGetChild(promo, 5));
    EXPECT_NEAR(one.x0 - p.x0, 720 * s, 0.01f);
    EXPECT_NEAR(p.y1 - one.y0, 213 * s, 0.01f);
    // The large picture is a square at the right, half a line inside the page.
    const Rect large = FrameGetClientRect(FrameGetChild(promo, 0));
    EXPECT_NEAR(large.x1 - large.x0, large.y1 - large.y0, 0.01f);
    EXPECT_NEAR(p.x1 - large.x1, FrameGetTextHeight(promo) / 2, 0.01f);
}
