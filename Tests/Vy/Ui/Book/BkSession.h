// The book tests' session: the real item client fed by the realm's codec, a game view with the
// book feed, and the player's backpack with two books, a loose page and a stone.
#pragma once

#include "Tests/Support/GameSession.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Book/BkFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace Realm;

namespace bktest
{

constexpr uint32_t INVENTORY = 7, BACKPACK = 1;
constexpr uint32_t BOOK = 200, PAGE = 201, STONE = 202, OTHER_BOOK = 203, BOOK_ID = 7,
                   OTHER_BOOK_ID = 9;
constexpr uint32_t TYPE_BOOK = 43, TYPE_MATERIAL = 11;

inline uint32_t ICode(uint32_t code, uint32_t value)
{
    return code << 20 | value;
}

inline std::vector<Value> IItem(uint32_t item, uint32_t type, uint32_t aux, std::vector<uint32_t> codes)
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
        PrefResetForTests(); // the board's title bar reads the close-key preference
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

} // namespace bktest
