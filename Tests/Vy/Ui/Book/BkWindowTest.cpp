// The book window on the real item client fed by the realm's codec: opening, toggling, replacing
// and refreshing a book, closing when the book leaves the inventory, the page facts it reads, the
// requests its pages send, and book data the window refuses.
#include "Tests/Support/GameSession.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Book/BkFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace Realm;

namespace
{

constexpr uint32_t INVENTORY = 7, BACKPACK = 1;
constexpr uint32_t BOOK = 200, PAGE = 201, STONE = 202, OTHER_BOOK = 203, BOOK_ID = 7,
                   OTHER_BOOK_ID = 9;
constexpr uint32_t TYPE_BOOK = 43, TYPE_MATERIAL = 11;

uint32_t ICode(uint32_t code, uint32_t value)
{
    return code << 20 | value;
}

std::vector<Value> IItem(uint32_t item, uint32_t type, uint32_t aux, std::vector<uint32_t> codes)
{
    std::vector<Value> values = {W(item),
                                 W(0x1000),
                                 W(type),
                                 W(0),
                                 W(0),
                                 W(0),
                                 W(0),
                                 W(0),
                                 W(10),
                                 W(aux),
                                 W(1),
                                 T(std::u16string(1, (char16_t)0x1F4)),
                                 W((uint32_t)codes.size())};
    for (uint32_t code : codes) // the code words repeat the group's one field
        values.push_back(W(code));
    return values;
}

// The player's backpack holds book 7 (pages 1 and 2 in it, 12 pages), a loose page 3 of it, a
// stone and a second book (book 9).
struct BookSession : GameSession
{
    BookSession() : GameSession({})
    {
        EXPECT_TRUE(Send(0x144, {W(INVENTORY), W(0)}));
        EXPECT_TRUE(Send(0x13f, {W(INVENTORY), W(1), W(0), W(BACKPACK), W(10), W(0)}));
        EXPECT_TRUE(Send(0x161, IItem(BOOK, TYPE_BOOK, 0, {ICode(647, BOOK_ID), ICode(648, 0x3)})));
        EXPECT_TRUE(Send(0x161, IItem(PAGE, TYPE_MATERIAL, BkPageItemValue(BOOK_ID, 2), {})));
        EXPECT_TRUE(Send(0x161, IItem(STONE, TYPE_MATERIAL, 0, {})));
        EXPECT_TRUE(Send(0x161, IItem(OTHER_BOOK, TYPE_BOOK, 0, {ICode(647, OTHER_BOOK_ID)})));
        uint32_t slot = 0;
        for (uint32_t item : {BOOK, PAGE, STONE, OTHER_BOOK})
            EXPECT_TRUE(Send(0x13e, {W(INVENTORY), W(item), W(BACKPACK), W(slot++)}));
        EXPECT_EQ(ErrorLines(), 0u);
        Sent();
        m_bookLog = LogQueueCreate(0);
        m_view = FrameCreate(0, 0, 0x7E000002, FrameDefProc, 0, nullptr);
        FrameSetRect(m_view, {0, 0}, {640, 480});
        FrameCreate(m_view, 0, BK_FEED_CODE, BkFeedProc, 0, nullptr);
    }

    ~BookSession() { LogQueueDestroy(m_bookLog); }

    // The book's own error lines since the last call (the test archive has no texts to decode).
    unsigned BookErrors()
    {
        unsigned lines = 0;
        int severity = 0;
        while (const char16_t* text = LogQueueRead(m_bookLog, &severity))
            lines += severity >= LOG_ERROR && std::u16string_view(text).starts_with(u"Book:");
        return lines;
    }

    bool OpenBook(uint32_t item) { return Send(0x137, {W(item), W(0)}); }
    unsigned Window() const { return FrameGetChild(m_view, BK_WINDOW_CODE); }
    unsigned Book() const { return FrameGetChild(Window(), 0); }
    // Sent game messages as "id:word,word".
    std::vector<std::string> SentWords()
    {
        std::vector<std::string> out;
        for (const Message& m : Sent())
        {
            std::string line = std::to_string(m.id) + ":";
            for (size_t at = 0; at < m.values.size(); ++at)
                line += (at ? "," : "") +
                        std::to_string(m.values[at].words.empty() ? 0 : m.values[at].words[0]);
            out.push_back(line);
        }
        return out;
    }

    unsigned m_view = 0;
    LogQueue* m_bookLog = nullptr;
};

} // namespace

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
    ASSERT_TRUE(s.Send(0x161, IItem(OTHER_BOOK, TYPE_BOOK, 0, {ICode(647, 3)})));
    ASSERT_TRUE(s.OpenBook(OTHER_BOOK));
    ASSERT_NE(s.Window(), 0u);
    EXPECT_EQ(BkContextGet()->pageCount, 1u);
    const BkTurn* turn = BkBookGetTurn(s.Book());
    ASSERT_NE(turn, nullptr);
    BkTurn copy = *turn;
    EXPECT_FALSE(BkTurnPress(&copy, 500, 10, 0));
}
