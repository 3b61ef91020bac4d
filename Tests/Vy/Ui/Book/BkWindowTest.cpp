// The book window on the real item client fed by the realm's codec: opening, toggling, replacing
// and refreshing a book, closing when the book leaves the inventory, the page facts it reads, the
// requests its pages send, and book data the window refuses.
#include "Tests/Vy/Ui/Book/BkSession.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"

using namespace Realm;
using namespace bktest;

TEST(BkWindow, OpensTogglesAndReplacesBooks)
{
    BookSession s;
    ASSERT_TRUE(s.OpenBook(BOOK));
    ASSERT_NE(s.Window(), 0u);
    const BkContext* context = BkContextGet();
    EXPECT_EQ(context->item, BOOK);
    EXPECT_EQ(context->book, BOOK_ID);
    EXPECT_EQ(context->kind, 0u);
    EXPECT_EQ(context->pageCount, 13u);
    EXPECT_EQ(context->pageMask, 0x3u);
    const BkTurn* turn = BkBookGetTurn(s.Book());
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->pageFront, 0); // opens on the contents
    EXPECT_EQ(turn->pageCount, 13);

    ASSERT_TRUE(s.OpenBook(OTHER_BOOK));
    ASSERT_NE(s.Window(), 0u);
    EXPECT_EQ(BkContextGet()->item, OTHER_BOOK);
    EXPECT_EQ(BkContextGet()->pageCount, 10u);

    ASSERT_TRUE(s.OpenBook(OTHER_BOOK)); // the shown book again closes it
    EXPECT_EQ(s.Window(), 0u);
    EXPECT_FALSE(BkContextExists());
    EXPECT_EQ(s.BookErrors(), 0u);
}

TEST(BkWindow, AnUpdatedBookReloadsAndALeavingBookCloses)
{
    BookSession s;
    ASSERT_TRUE(s.OpenBook(BOOK));
    ASSERT_TRUE(s.Send(0x161, IItem(BOOK, TYPE_BOOK, 0, {ICode(647, BOOK_ID), ICode(648, 0x7)})));
    ASSERT_NE(s.Window(), 0u);
    EXPECT_EQ(BkContextGet()->pageMask, 0x7u);
    ASSERT_TRUE(s.Send(0x14d, {W(INVENTORY), W(STONE)}));
    EXPECT_NE(s.Window(), 0u);
    ASSERT_TRUE(s.Send(0x14d, {W(INVENTORY), W(BOOK)}));
    EXPECT_EQ(s.Window(), 0u);
    EXPECT_EQ(s.BookErrors(), 0u);
}

TEST(BkWindow, PageFacts)
{
    BookSession s;
    ASSERT_TRUE(s.OpenBook(BOOK));
    BkPageInfo info;
    ASSERT_TRUE(BkUtilGetPageInfo(0, &info));
    EXPECT_TRUE(info.owned);
    EXPECT_FALSE(info.hasDef);
    EXPECT_EQ(info.looseItem, 0u);
    ASSERT_TRUE(BkUtilGetPageInfo(2, &info));
    EXPECT_TRUE(info.owned);
    EXPECT_EQ(info.looseItem, 0u);
    ASSERT_TRUE(BkUtilGetPageInfo(3, &info));
    EXPECT_FALSE(info.owned);
    EXPECT_EQ(info.looseItem, PAGE);
    EXPECT_EQ(info.def.pageNumber, 2u);
    EXPECT_EQ(BkUtilGetPageFromItem(PAGE), 3);
    EXPECT_EQ(BkUtilGetPageFromItem(STONE), -1);
    EXPECT_EQ(BkUtilGetPageDefCount(), 12u);
    EXPECT_EQ(s.BookErrors(), 0u);
    EXPECT_FALSE(BkUtilGetPageInfo(13, &info)); // past the book
    EXPECT_EQ(s.BookErrors(), 1u);
}

TEST(BkWindow, PageRequests)
{
    BookSession s;
    ASSERT_TRUE(s.OpenBook(BOOK));
    const unsigned book = s.Book();
    const struct
    {
        uint32_t notify;
        unsigned page;
        std::vector<std::string> sent;
        unsigned errors;
    } cases[] = {
        {BK_NOTIFY_PUT_IN, 3, {"102:200,201,2"}, 0}, // the loose page goes in
        {BK_NOTIFY_PUT_IN, 4, {}, 0},                // no loose page of page 4
        {BK_NOTIFY_PUT_IN, 0, {}, 1},                // the contents are no page
        {BK_NOTIFY_TAKE_OUT, 2, {"103:200,1,0,255"}, 0},
        {BK_NOTIFY_TAKE_OUT, 13, {}, 1}, // past the book
        {BK_NOTIFY_ACTION, 0, {"101:200"}, 0},
    };
    for (const auto& c : cases)
    {
        FrameNotifyParent(book, c.notify, c.page, 0);
        EXPECT_EQ(s.SentWords(), c.sent) << c.notify << " " << c.page;
        EXPECT_EQ(s.BookErrors(), c.errors) << c.notify << " " << c.page;
    }
    FrameNotifyParent(book, BK_NOTIFY_CLOSE, 0, 0);
    EXPECT_EQ(s.Window(), 0u);
}

TEST(BkWindow, BooksTheWindowRefuses)
{
    const struct
    {
        const char* what;
        uint32_t type;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"no book", TYPE_MATERIAL, {}},
        {"a book of an unknown kind", TYPE_BOOK, {ICode(647, 1)}},
        {"more pages in the mask than the book has", TYPE_BOOK, {ICode(647, 2), ICode(648, 0x1F)}},
        {"a page past the book", TYPE_BOOK, {ICode(647, 2), ICode(648, 0x8)}},
    };
    for (const auto& c : cases)
    {
        BookSession s;
        ASSERT_TRUE(s.Send(0x161, IItem(STONE, c.type, 0, c.codes)));
        ASSERT_TRUE(s.OpenBook(STONE));
        EXPECT_EQ(s.Window(), 0u) << c.what;
        EXPECT_FALSE(BkContextExists()) << c.what;
        EXPECT_EQ(s.BookErrors(), 1u) << c.what;
    }
}

TEST(BkWindow, ABookWithoutPagesHasOnlyItsContents)
{
    BookSession s;
    ASSERT_TRUE(s.Send(0x161, IItem(OTHER_BOOK, TYPE_BOOK, 0, {ICode(647, 17)})));
    ASSERT_TRUE(s.OpenBook(OTHER_BOOK));
    ASSERT_NE(s.Window(), 0u);
    EXPECT_EQ(BkContextGet()->pageCount, 1u);
    const BkTurn* turn = BkBookGetTurn(s.Book());
    ASSERT_NE(turn, nullptr);
    BkTurn copy = *turn;
    EXPECT_FALSE(BkTurnPress(&copy, 500, 10, 0));
}

// A contents half lists the pages of its range as rows in the book's scrolling view, and a row's
// title and put-in icon reach the half's parent through that list: go to (8) or put in (7) with
// the row's page.
TEST(BkWindow, ContentsRowsScrollInTheBooksViewAndTellTheirPage)
{
    static std::vector<std::string> s_told;
    BookSession s;
    ASSERT_TRUE(s.OpenBook(BOOK));
    s_told.clear();
    const unsigned parent = FrameCreate(s.m_view, 0, 0x7E000010,
                                        [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
                                        {
                                            if (hdr.msgId == FRAME_MSG_NOTIFY)
                                            {
                                                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)w;
                                                s_told.push_back(std::to_string(n.notifyId) + ":" +
                                                                 std::to_string(n.wparam));
                                            }
                                            return FrameDefProc(hdr, w, l);
                                        },
                                        0, nullptr);
    const unsigned toc = FrameCreate(parent, 0, 1, BkTocProc, 0, nullptr);
    const BkTocRange left = BkTocLeftRange(BkContextGet()->pageCount);
    FrameSendMsg(toc, BK_HALF_MSG_SHOW, (uintptr_t)&left, 0);
    const unsigned rows = FrameGetChild(toc, 2);
    ASSERT_NE(rows, 0u);
    EXPECT_TRUE(FrameHasClass(rows, BkViewProc));
    for (unsigned page = 0; page <= 10; ++page)
        EXPECT_EQ(BkRowsGet(rows, page) != 0, page >= 1 && page <= 9) << page;
    s_told.clear();
    FrameNotifyParent(FrameGetChild(BkRowsGet(rows, 2), 1), BK_CTL_NOTIFY_CLICK, 0, 0); // the title
    FrameNotifyParent(FrameGetChild(BkRowsGet(rows, 3), 0), BK_CTL_NOTIFY_CLICK, 0, 0); // the icon
    EXPECT_EQ(s_told, (std::vector<std::string>{"8:2", "7:3"}));
}

// A contents row leads its title to its page number with a line of 32 " ." pairs, cut at the
// number, when what the title leaves is more than two text heights; less hides the dots.
TEST(BkWindow, AContentsRowLeadsItsTitleToItsNumberWithOneLineOfDots)
{
    BookSession s;
    ASSERT_TRUE(s.OpenBook(BOOK));
    const unsigned row = FrameCreate(s.m_view, 0, 0x7E000011, BkTocRowProc, 2, nullptr);
    const unsigned title = FrameGetChild(row, 1), dots = FrameGetChild(row, 2), number = FrameGetChild(row, 3);
    ASSERT_NE(dots, 0u);
    TArray<char16_t> text;
    CtlTextGetDecodedText(dots, &text);
    std::u16string leader;
    for (int n = 0; n < 32; ++n)
        leader += u" .";
    EXPECT_EQ(std::u16string(text.Ptr()), leader);
    EXPECT_TRUE(FrameTestStyles(dots, CTLTEXT_STYLE_SINGLE_LINE)) << "one line, cut where it ends";
    ASSERT_TRUE(FrameIsShown(number));

    FrameSetRect(row, {0, 0}, {240, 30});
    FrameLayoutPass();
    const float e = FrameGetTextHeight(row);
    const Rect t = FrameGetOuterRect(title), n = FrameGetOuterRect(number);
    ASSERT_TRUE(FrameIsShown(dots));
    const Rect d = FrameGetOuterRect(dots);
    EXPECT_NEAR(d.x0, t.x1 + e / 2, 0.01f);
    EXPECT_NEAR(d.x1, n.x0 - e / 2, 0.01f);
    EXPECT_NEAR(d.y1 - d.y0, e, 0.01f);

    // Room for one and a half text heights after the title: no dots.
    const float narrow = BK_ICON_SIZE + 2 + (t.x1 - t.x0) + 1.5f * e + e / 2 + (n.x1 - n.x0);
    FrameSetRect(row, {0, 0}, {narrow, 30});
    FrameLayoutPass();
    EXPECT_FALSE(FrameIsShown(dots));
    FrameDestroy(row);
}
