// The opening book, the page board and the single sheet: the opening animation's rules, which
// view the opening book shows, the loose pages each kind takes and the requests they send.
#include "Tests/Vy/Ui/Book/BkSession.h"

using namespace Realm;
using namespace bktest;

namespace
{

// Book 4 opens (kind 1, 8 pages; page 5 has no picture), book 10 is a board (6 pages), book 5 a
// single sheet (1 page).
constexpr uint32_t OPENING = 210, OPENING_PAGE_5 = 211, BOARD = 212, BOARD_PAGE_3 = 213, SHEET = 214;
constexpr uint32_t OPENING_ID = 4, BOARD_ID = 10, SHEET_ID = 5;

struct KindsSession : BookSession
{
    KindsSession(uint32_t openingMask = 0)
    {
        const struct
        {
            uint32_t item, type, aux;
            std::vector<uint32_t> codes;
        } items[] = {
            {OPENING, TYPE_BOOK, 0, {ICode(647, OPENING_ID), ICode(648, openingMask)}},
            {OPENING_PAGE_5, TYPE_MATERIAL, BkPageItemValue(OPENING_ID, 4), {}},
            {BOARD, TYPE_BOOK, 0, {ICode(647, BOARD_ID), ICode(648, 0x1)}},
            {BOARD_PAGE_3, TYPE_MATERIAL, BkPageItemValue(BOARD_ID, 2), {}},
            {SHEET, TYPE_BOOK, 0, {ICode(647, SHEET_ID)}},
        };
        uint32_t slot = 4;
        for (const auto& i : items)
        {
            EXPECT_TRUE(Send(0x161, IItem(i.item, i.type, i.aux, i.codes)));
            EXPECT_TRUE(Send(0x13e, {W(INVENTORY), W(i.item), W(BACKPACK), W(slot++)}));
        }
        Sent();
    }

    void Drop(uint32_t item) { FrameSendMsg(Book(), BK_MSG_DROP, item, 0); }

    // The opening book's view in host 2 (slots) or 3 (page).
    unsigned View(uint32_t host) const { return FrameGetChild(FrameGetChild(Book(), host), 0); }
};

} // namespace

TEST(BkOpening, GeometryFollowsTheSpring)
{
    const struct
    {
        float position;
        bool sideShown;
        float sideX, sideWidth, viewX, viewWidth, shift, closeX;
    } cases[] = {
        {1.0f, true, 128, 128, 255.5f, 384, 0, 500.5f},       // open
        {0.8f, true, 102.4f, 25.6f, 153.1f, 384, 0, 398.1f},  // the side art folding away
        {0.76f, false, 97.28f, 5.12f, 132.62f, 384, 0, 377.62f}, // too thin to draw
        {0.5f, false, 64, 0, 127.5f, 256, 128, 244.5f},       // the page shrinking
        {0.0f, false, 0, 0, 127.5f, 0, 384, -11.5f},          // closed
    };
    for (const auto& c : cases)
    {
        const BkOpeningPlace p = BkOpeningGeometry(c.position, 512, 490);
        EXPECT_EQ(p.sideShown, c.sideShown) << c.position;
        EXPECT_NEAR(p.sideX, c.sideX, 1e-3) << c.position;
        EXPECT_NEAR(p.sideWidth, c.sideWidth, 1e-3) << c.position;
        EXPECT_NEAR(p.viewX, c.viewX, 1e-3) << c.position;
        EXPECT_NEAR(p.viewWidth, c.viewWidth, 1e-3) << c.position;
        EXPECT_NEAR(p.contentShift, c.shift, 1e-3) << c.position;
        EXPECT_NEAR(p.closeX, c.closeX, 1e-3) << c.position;
        EXPECT_FLOAT_EQ(p.viewY, 20);
        EXPECT_FLOAT_EQ(p.viewHeight, 450);
        EXPECT_FLOAT_EQ(p.sideHeight, 450);
        EXPECT_FLOAT_EQ(p.closeY, 400);
    }
}

TEST(BkOpening, ReopensOnceBelowATenthAndOnlyWhenTheViewsMatch)
{
    BkOpening o;
    BkOpeningRestart(&o);
    EXPECT_FALSE(o.open);
    float last = o.position;
    for (int tick = 0; tick < 200; ++tick) // 20 s waiting for the server's change
    {
        EXPECT_FALSE(BkOpeningTick(&o, 0.1f, false));
        EXPECT_LE(o.position, last); // closing, never overshooting
        last = o.position;
    }
    EXPECT_LT(o.position, 0.1f);
    EXPECT_GT(o.position, 0.0f); // no snapping onto the target
    EXPECT_TRUE(BkOpeningTick(&o, 0.1f, true));
    EXPECT_TRUE(o.open);
    EXPECT_FLOAT_EQ(o.target, 1);
    EXPECT_FLOAT_EQ(o.position, 0.1f);
    EXPECT_FALSE(BkOpeningTick(&o, 0.1f, true));
    EXPECT_GT(o.position, 0.1f); // on its way open
}

TEST(BkOpening, HighestPage)
{
    const std::pair<uint32_t, unsigned> cases[] = {
        {0, 0}, {0x1, 1}, {0x3, 2}, {0x104, 9}, {0x80000000u, 32},
    };
    for (const auto& [mask, page] : cases)
        EXPECT_EQ(BkHighestPage(mask), page) << mask;
}

TEST(BkOpening, ShowsTheSlotViewUntilItHoldsAPage)
{
    for (const uint32_t mask : {0u, 0x4u})
    {
        KindsSession s(mask);
        ASSERT_TRUE(s.OpenBook(OPENING));
        ASSERT_NE(s.Book(), 0u) << mask;
        EXPECT_EQ(BkContextGet()->kind, 1u);
        EXPECT_EQ(FrameIsShown(FrameGetChild(s.Book(), 2)), mask == 0) << mask;
        EXPECT_EQ(FrameIsShown(FrameGetChild(s.Book(), 3)), mask != 0) << mask;
        // A book holding a page takes no loose page.
        EXPECT_EQ(BkOpeningDropCode(OPENING_PAGE_5, BK_NO_ITEM), mask ? 0 : 3) << mask;
        EXPECT_EQ(s.BookErrors(), 0u) << mask;
    }
}

// Under the slot view's name and the page view's title lies the header strip, 20 units tall, the
// slot and the body below it.
TEST(BkOpening, HeaderStripsLieUnderTheNameAndTheTitle)
{
    KindsSession s(0x1);
    ASSERT_TRUE(s.OpenBook(OPENING));
    FrameLayoutPass();
    const struct
    {
        uint32_t host, text, strip, below;
    } views[] = {{2, 4, 1, 2}, {3, 4, 1, 2}};
    for (const auto& v : views)
    {
        const unsigned view = s.View(v.host);
        ASSERT_NE(view, 0u) << v.host;
        const Rect text = FrameGetClientRect(FrameGetChild(view, v.text)),
                   strip = FrameGetOuterRect(FrameGetChild(view, v.strip)),
                   below = FrameGetClientRect(FrameGetChild(view, v.below));
        EXPECT_FLOAT_EQ(strip.y1, text.y0) << v.host;
        EXPECT_FLOAT_EQ(strip.y1 - strip.y0, 20) << v.host;
        EXPECT_LT(below.y1, strip.y0) << v.host;
    }
}

// The loose page of page 5, whose definition has no picture, fills the slot with nothing.
TEST(BkOpening, TakesOnlyItsOwnLoosePagesAndPutsThemIn)
{
    KindsSession s;
    ASSERT_TRUE(s.OpenBook(OPENING));
    const unsigned slots = s.View(2);
    ASSERT_NE(slots, 0u);
    for (unsigned page = 1; page <= BK_PAGES_MAX; ++page)
        EXPECT_EQ(BkRowsGet(FrameGetChild(slots, 3), page), 0u) << page; // no dropped page: no rows
    const struct
    {
        uint32_t item, dropped;
        int32_t code;
    } offers[] = {
        {PAGE, BK_NO_ITEM, 0},         // a page of another book
        {STONE, BK_NO_ITEM, 0},        // no page
        {BOARD_PAGE_3, BK_NO_ITEM, 0}, // a page of the board
        {OPENING_PAGE_5, BK_NO_ITEM, 3},
        {OPENING_PAGE_5, OPENING_PAGE_5, 0}, // already dropped
    };
    for (const auto& o : offers)
        EXPECT_EQ(BkOpeningDropCode(o.item, o.dropped), o.code) << o.item;
    s.Drop(STONE);
    for (unsigned page = 1; page <= BK_PAGES_MAX; ++page)
        EXPECT_EQ(BkRowsGet(FrameGetChild(slots, 3), page), 0u) << page;
    s.Drop(OPENING_PAGE_5);
    for (unsigned page = 1; page <= BK_PAGES_MAX; ++page)
        EXPECT_EQ(BkRowsGet(FrameGetChild(slots, 3), page) != 0, page == 5) << page;
    const unsigned row = BkRowsGet(FrameGetChild(slots, 3), 5);
    ASSERT_NE(row, 0u);
    const unsigned icon = FrameGetChild(row, 0);
    EXPECT_TRUE(FrameIsEnabled(icon));
    EXPECT_EQ(s.BookErrors(), 0u);

    FrameNotifyParent(icon, BK_CTL_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(s.SentWords(), std::vector<std::string>{"102:210,211,4"});
    EXPECT_FALSE(FrameIsEnabled(slots)); // closing for the change
}

TEST(BkBoard, PutsDroppedPagesInAndClosesTheWindowForItsTitleBar)
{
    KindsSession s;
    ASSERT_TRUE(s.OpenBook(BOARD));
    ASSERT_NE(s.Book(), 0u);
    const unsigned list = FrameGetChild(s.Book(), 1);
    for (unsigned page = 1; page <= 7; ++page)
        EXPECT_EQ(FrameGetChild(list, page) != 0, page <= 6) << page;
    EXPECT_EQ(BkBoardDropCode(BOARD_PAGE_3), 3);
    EXPECT_EQ(BkBoardDropCode(OPENING_PAGE_5), 0);
    EXPECT_EQ(BkBoardDropCode(STONE), 0);
    s.Drop(OPENING_PAGE_5);
    EXPECT_TRUE(s.SentWords().empty());
    s.Drop(BOARD_PAGE_3);
    EXPECT_EQ(s.SentWords(), std::vector<std::string>{"102:212,213,2"});
    FrameClose(s.Book());
    EXPECT_EQ(s.Window(), 0u);
    EXPECT_EQ(s.BookErrors(), 0u);
}

// The board's slots (page 1 in the board, page 3 missing with its loose page carried, the rest
// missing): a page in the board shows its title as its tooltip once it has one, a missing page
// the loose page's item tooltip, any other slot none.
TEST(BkBoard, SlotTooltipsNameThePageOrItsLoosePage)
{
    KindsSession s;
    ASSERT_TRUE(s.OpenBook(BOARD));
    const unsigned list = FrameGetChild(s.Book(), 1);
    const auto tips = [&]
    {
        std::string out;
        for (unsigned page = 1; page <= 4; ++page)
            out += FrameHasTip(FrameGetChild(list, page)) ? '+' : '-';
        return out;
    };
    EXPECT_EQ(tips(), "--+-"); // page 1 has no title yet
    ASSERT_TRUE(s.Send(0x138, {W(BOARD_ID), W(0), T(std::u16string(1, (char16_t)0x1F4)), T(u""), T(u""), T(u"")}));
    ASSERT_TRUE(s.Send(0x161, IItem(BOARD, TYPE_BOOK, 0, {ICode(647, BOARD_ID), ICode(648, 0x1)})));
    EXPECT_EQ(tips(), "+-+-");
    EXPECT_EQ(s.BookErrors(), 0u);
}

TEST(BkSingle, ShowsPageOnesBodyOrTheSheetAlone)
{
    KindsSession s;
    ASSERT_TRUE(s.OpenBook(SHEET));
    ASSERT_NE(s.Book(), 0u);
    const unsigned body = FrameGetChild(FrameGetChild(s.Book(), 1), 0);
    ASSERT_NE(body, 0u);
    EXPECT_TRUE(FrameHasClass(body, BkViewProc)); // a scrolling view of the book
    EXPECT_FALSE(FrameIsShown(body)); // no text yet
    ASSERT_TRUE(s.Send(0x138, {W(SHEET_ID), W(0), T(u""), T(u""), T(std::u16string(1, (char16_t)0x1F4)), T(u"")}));
    ASSERT_TRUE(s.Send(0x161, IItem(SHEET, TYPE_BOOK, 0, {ICode(647, SHEET_ID)})));
    EXPECT_TRUE(FrameIsShown(body));
    FrameNotifyParent(FrameGetChild(s.Book(), 0), BK_CTL_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(s.Window(), 0u);
}

// A page in the board that may be taken out is dragged as its picture, 64 by 64, held at its
// middle; the drag's end closes it. (The slot's procedure is called as the frame system calls it.)
TEST(BkBoard, ADraggedPageShowsItsPictureUntilTheDragEnds)
{
    KindsSession s;
    ASSERT_TRUE(s.OpenBook(BOARD));
    const unsigned frame = FrameCreate(s.Book(), 0, 0x7E000030, FrameDefProc, 0, nullptr);
    uintptr_t instance = 0;
    const auto call = [&](uint32_t msg, uintptr_t w) {
        const FrameMsgHdr hdr = {frame, msg, &instance, 0, 0, 0};
        return BkBoardSlotProc(hdr, w, 0);
    };
    call(FRAME_MSG_CREATE, 0);
    ASSERT_NE(instance, 0u);
    const auto drag = [&](unsigned page) {
        call(BK_SLOT_MSG_PAGE, page);
        const FrameMouseMsg down = {FRAME_MOUSE_BUTTON_LEFT, 0, 10, 10, 0, 0, 0}, move = {FRAME_MOUSE_BUTTON_LEFT, 0, 13, 10, 0, 0, 0};
        call(FRAME_MSG_MOUSE_DOWN, (uintptr_t)&down);
        call(FRAME_MSG_MOUSE_MOVE, (uintptr_t)&move);
        return FrameGetChild(0, FRAME_CHILD_DRAG);
    };
    EXPECT_EQ(drag(2), 0u) << "a page not in the board";
    const unsigned dragged = drag(1);
    ASSERT_NE(dragged, 0u);
    FrameLayoutPass();
    const Rect r = FrameGetOuterRect(dragged);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, 64);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, 64);
    FrameDragCancel();
    FrameDragMsg end = {};
    call(FRAME_MSG_DRAG_END, (uintptr_t)&end);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_DRAG), 0u);
    call(FRAME_MSG_DESTROY, 0);
    FrameDestroy(frame);
}
