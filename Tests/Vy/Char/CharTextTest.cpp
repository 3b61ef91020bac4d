/*
 * Feeds numbered server messages into a game session and checks what the character client passes
 * on to the frames. A recorder frame turns each relay it receives into one line of text, and a
 * test takes those lines out and compares them with what it expects. The client gathers text
 * pieces and value lists over several messages until a later message uses them up, so the order of
 * the sends is part of each test. Relays, the last dialog payload and the learn pairs sit in
 * globals that the recorder fills. Errors are checked through the session's count of logged lines.
 */
#include "Engine/Text/Text.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Char/CharData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Realm;

namespace
{
// The loop tests after the push, so the result ends with TERM_FINAL and is never empty. The input
// must be non-null and terminated, or the read runs past its end.
std::vector<uint16_t> ICodedWords(const uint16_t* coded)
{
    std::vector<uint16_t> words;
    do
        words.push_back(*coded);
    while (*coded++ != TERM_FINAL);
    return words;
}

// The terminator is printed too, so a relay that lost or doubled it would not compare equal. The
// longest item is "ffff." with its null, 6 of the 8 characters.
std::string IHex(const uint16_t* coded)
{
    if (!coded)
        return "null";
    std::string out;
    char word[8];
    for (uint16_t w : ICodedWords(coded))
    {
        snprintf(word, sizeof(word), "%x.", w);
        out += word;
    }
    return out;
}

// After the loop a non-null pointer rests on the terminator, so an empty text gives "" and only a
// null pointer gives "null". The cast keeps the low byte alone, which suits the ASCII texts used
// here.
std::string INarrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += (char)*text;
    return text ? out : "null";
}

// Every relay of these messages as one line: the message id, then its words; coded texts in hex,
// texts in plain letters.
std::vector<std::string> s_relays;
// A raw copy of the words: entries that are pointers still point at the client's data, unlike
// s_learnPairs, which holds copied values.
uintptr_t s_lastDialog[10];
std::vector<uint32_t> s_learnPairs;

std::string IWordsOf(uintptr_t payload, unsigned count)
{
    const uintptr_t* p = (const uintptr_t*)payload;
    std::string out;
    for (unsigned at = 0; at < count; ++at)
        out += (at ? "," : "") + std::to_string(p[at]);
    return out;
}

// The meaning of wparam depends on the message: a plain number for a player line, otherwise a
// pointer to the payload. After recording, the message still goes on to FrameDefProc.
uintptr_t IRelayRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId < 0x10000000) // the frame's own messages
        return FrameDefProc(hdr, wparam, lparam);
    char id[16];
    snprintf(id, sizeof(id), "%08x ", hdr.msgId);
    std::string line = id;
    // Two views of the same payload, pointer-sized and 32-bit words. They must not be read for
    // CHAR_MSG_PLAYER_LINE, where wparam is the channel itself.
    const uintptr_t* p = (const uintptr_t*)wparam;
    const uint32_t* w = (const uint32_t*)wparam;
    switch (hdr.msgId)
    {
    case CHAR_MSG_PLAYER_LINE:
        line += std::to_string(wparam) + " " + IHex((const uint16_t*)lparam);
        break;
    case CHAR_MSG_AGENT_LINE:
        line += std::to_string(p[0]) + " " + IHex((const uint16_t*)p[1]) + " " + INarrow((const char16_t*)p[2]) + " " +
                std::to_string(p[3]);
        break;
    case CHAR_MSG_NAMED_LINE:
        line += std::to_string(p[0]) + " " + IHex((const uint16_t*)p[1]) + " " + INarrow((const char16_t*)p[2]) + " " +
                INarrow((const char16_t*)p[3]);
        break;
    case CHAR_MSG_PLAIN_LINE:
        line += std::to_string(p[0]) + " " + IHex((const uint16_t*)p[1]) + " " + std::to_string(p[2]);
        break;
    case CHAR_MSG_HINT:
    {
        const CharHint* hint = (const CharHint*)wparam;
        line += std::to_string(hint->hintId) + " " + INarrow(hint->text[0]) + " " + std::to_string(hint->showMs);
        break;
    }
    case CHAR_MSG_DIALOG:
        // The line shows just the first four words, since later ones hold pointers and float bits
        // that would not compare as text. Tests read those from s_lastDialog.
        line += IWordsOf(wparam, 4);
        memcpy(s_lastDialog, p, sizeof(s_lastDialog));
        // Word 4 counts pairs and word 5 points at them, two 32-bit values each, so 2 pairs copy 4
        // values.
        if (p[0] == CHAR_TRANSACTION_LEARN_SKILL)
            s_learnPairs.assign((const uint32_t*)p[5], (const uint32_t*)p[5] + 2 * p[4]);
        break;
    case CHAR_MSG_LIST:
    {
        line += std::to_string(p[0]) + " " + std::to_string(p[1]);
        // Lists of more than 8 values show only their id and count, which keeps the 4096-value
        // relay down to "100000b8 1 4096".
        for (uintptr_t at = 0; at < p[1] && p[1] <= 8; ++at)
            line += "," + std::to_string(((const uint32_t*)p[2])[at]);
        break;
    }
    case CHAR_MSG_HERO_OFFERS:
    {
        line += std::to_string(p[0]) + " " + std::to_string(p[1]);
        const CharHeroData* records = (const CharHeroData*)p[2];
        for (uintptr_t at = 0; at < p[1]; ++at)
            line += " {" + std::to_string(records[at].hero) + "," + std::to_string(records[at].level) + "," +
                    std::to_string(records[at].primaryProfession) + "," + std::to_string(records[at].value2) + "," +
                    std::to_string(records[at].flags) + "}";
        break;
    }
    case CHAR_MSG_VALUE_RATE:
    {
        float rate;
        // The second word holds the bits of a float, so they are copied rather than converted; a
        // rate of one prints as "1.000000".
        memcpy(&rate, &w[1], 4);
        line += std::to_string(w[0]) + "," + std::to_string(rate);
        break;
    }
    // The other registered messages are recorded as their id and a space, so an unexpected one
    // still breaks a comparison.
    default:
        break;
    }
    s_relays.push_back(line);
    return FrameDefProc(hdr, wparam, lparam);
}

// Swapping empties the global, so each call returns only the relays since the call before it.
std::vector<std::string> IRelays()
{
    std::vector<std::string> out;
    out.swap(s_relays);
    return out;
}

class CharText : public ::testing::Test
{
protected:
    GameSession m_session{{}};

    void SetUp() override
    {
        // The global outlives the fixture, so relays that an earlier test left unread are dropped
        // here.
        s_relays.clear();
        const unsigned frame = FrameCreate(0, 0, 2, IRelayRecorder, 0, nullptr);
        for (uint32_t id : {(uint32_t)CHAR_MSG_PLAYER_LINE, (uint32_t)CHAR_MSG_AGENT_LINE, (uint32_t)CHAR_MSG_NAMED_LINE,
                            (uint32_t)CHAR_MSG_PLAIN_LINE, (uint32_t)CHAR_MSG_HINT, (uint32_t)CHAR_MSG_DIALOG,
                            (uint32_t)CHAR_MSG_LIST, (uint32_t)CHAR_MSG_LIST_PAIRS, (uint32_t)CHAR_MSG_HERO_OFFERS,
                            (uint32_t)CHAR_MSG_VALUE_RATE, (uint32_t)CHAR_MSG_DIALOG_TEXT})
            FrameRegisterMsg(frame, id);
        // Player 5 is a woman, player 6 a man.
        ASSERT_TRUE(Send(89, {W(5), W(40), W(CharDataAppearanceMake(6, 1)), W(3), W(0), W(0), T(u"Ayla Vern")}));
        ASSERT_TRUE(Send(89, {W(6), W(41), W(CharDataAppearanceMake(6, 0)), W(3), W(0), W(0), T(u"Bram Oak")}));
    }
    void TearDown() override
    {
        // The hooks are cleared so that one test's blocked names or file requests do not reach the
        // next test.
        CharCliSetBlockedNameProc(nullptr);
        CharCliSetFileRequestProc(nullptr);
    }

    bool Send(uint16_t id, const std::vector<Value>& values) { return m_session.Send(id, values); }

    // Sends a coded text as message 93 pieces of at most `piece` words.
    void SendPieces(const std::vector<uint16_t>& words, size_t piece)
    {
        // The final word, TERM_FINAL, is not sent, hence the "+ 1" in both conditions. With 8
        // words and a piece of 3 the messages hold 3, 3 and 1 words. A piece of 0 would never end.
        for (size_t at = 0; at + 1 < words.size(); at += piece)
        {
            std::u16string text;
            for (size_t i = at; i < at + piece && i + 1 < words.size(); ++i)
                text.push_back((char16_t)words[i]);
            ASSERT_TRUE(Send(93, {T(text)}));
        }
    }

    // Packs each value as four bytes, lowest first, whatever the host's byte order: 0x80000005
    // becomes 05 00 00 80.
    static std::vector<uint8_t> IList(std::vector<uint32_t> values)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t v : values)
            for (unsigned b = 0; b < 4; ++b)
                bytes.push_back((uint8_t)(v >> (8 * b)));
        return bytes;
    }
};

// The hex form of the words with a gender suffix (string 10 or 11) joined on.
std::string IWithSuffix(const std::vector<uint16_t>& words, uint16_t suffix)
{
    // The old terminator has to go before the suffix is joined on and a new one added. The words
    // must therefore not be empty.
    std::vector<uint16_t> joined(words.begin(), words.end() - 1);
    joined.push_back(CONCAT_CODED);
    joined.push_back((uint16_t)(WORD_VALUE_BASE + suffix));
    joined.push_back(TERM_FINAL);
    return IHex(joined.data());
}
} // namespace

TEST_F(CharText, PiecesJoinIntoOneLineWithTheSpeakersGender)
{
    const std::vector<uint16_t> line = ICodedWords(TextEncodeStringArgs(500, TEXT_PARAM_LITERAL_FIRST, u"abcd", 0));
    // Pieces of 3 words and then a single piece must give the same line, which shows that the
    // split leaves no trace.
    SendPieces(line, 3);
    ASSERT_TRUE(Send(94, {W(5), W(3)}));
    SendPieces(line, 100);
    ASSERT_TRUE(Send(94, {W(6), W(14)}));
    EXPECT_EQ(IRelays(), (std::vector<std::string>{"1000007f 3 " + IWithSuffix(line, 10),
                                                   "1000007f 14 " + IWithSuffix(line, 11)}));

    // The other lines take no gender; an agent line without text relays none.
    SendPieces(line, 4);
    ASSERT_TRUE(Send(97, {W(5), W(2)}));
    SendPieces(line, 4);
    ASSERT_TRUE(Send(96, {W(1), T(u"Herald"), T(u"TAG")}));
    // Message 96 has used up the text and no piece follows, so this agent line finds an empty
    // buffer and its coded text is null.
    ASSERT_TRUE(Send(95, {W(77), W(4), T(u"short")}));
    EXPECT_EQ(IRelays(), (std::vector<std::string>{"10000082 2 " + IHex(line.data()) + " 5",
                                                   "10000081 1 " + IHex(line.data()) + " Herald TAG",
                                                   "10000080 4 null short 77"}));
    EXPECT_EQ(m_session.ErrorLines(), 0u);
}

TEST_F(CharText, IgnoredPlayersAndInvalidTextsEmptyTheBuffer)
{
    const std::vector<uint16_t> line = ICodedWords(TextEncodeStringArgs(500, TEXT_PARAM_LITERAL_FIRST, u"hi", 0));
    CharCliSetBlockedNameProc([](const char16_t* name) { return std::u16string(name) == u"Bram Oak"; });
    SendPieces(line, 10);
    // Message 94 carries only the player number, so the name has to come from player 6's entry;
    // message 96 below carries the name itself. Both are dropped without an error.
    ASSERT_TRUE(Send(94, {W(6), W(3)}));
    SendPieces(line, 10);
    ASSERT_TRUE(Send(96, {W(1), T(u"Bram Oak"), T(u"")}));
    EXPECT_TRUE(IRelays().empty());
    EXPECT_EQ(m_session.ErrorLines(), 0u);

    ASSERT_TRUE(Send(93, {T(u"\x5\x6")}));
    ASSERT_TRUE(Send(94, {W(5), W(3)}));
    EXPECT_TRUE(IRelays().empty());
    EXPECT_EQ(m_session.ErrorLines(), 1u);
    SendPieces(line, 10); // starts from an empty buffer
    ASSERT_TRUE(Send(94, {W(5), W(3)}));
    EXPECT_EQ(IRelays(), (std::vector<std::string>{"1000007f 3 " + IWithSuffix(line, 10)}));
}

TEST_F(CharText, HintsValuesAndRequestedFiles)
{
    ASSERT_TRUE(Send(122, {W(12), T(u"one"), T(u""), T(u""), W(4), W(1), W(2), W(3), W(9)}));
    ASSERT_TRUE(Send(107, {W(5), W(70)}));
    // Messages 112 and 124 cause no relay; their values are read back through the getters below.
    ASSERT_TRUE(Send(112, {W(1)}));
    ASSERT_TRUE(Send(124, {W(33)}));
    EXPECT_EQ(IRelays(), (std::vector<std::string>{"100000e1 12 one 4500", "10000034 70,1.000000"}));
    EXPECT_EQ(CharCliGetPartyWindowFlag(), 1u);
    EXPECT_EQ(CharCliGetSummaryValue(), 33u);

    // Static, so the lambda can use it without a capture and still convert to a plain function
    // pointer. It is cleared because it keeps its content when the test runs again.
    static std::vector<uint32_t> s_requested;
    s_requested.clear();
    CharCliSetFileRequestProc([](uint32_t fileId) { s_requested.push_back(fileId); });
    // Repeated ids reach the hook once, in the order first seen: 300, 200, 300, 200, 100 gives
    // 300, 200, 100.
    for (uint32_t file : {300u, 200u, 300u, 200u, 100u})
        ASSERT_TRUE(Send(106, {W(file)}));
    EXPECT_EQ(s_requested, (std::vector<uint32_t>{300, 200, 100}));

    ASSERT_TRUE(Send(185, {T(u"first"), W(1)}));
    ASSERT_TRUE(Send(185, {T(u"second"), W(2)}));
    unsigned cursor = 0;
    CharTextListEntry entry;
    std::string list;
    while (CharCliTextListEnum(&cursor, &entry))
        list += INarrow(entry.text) + "=" + std::to_string(entry.value) + ";";
    EXPECT_EQ(list, "first=1;second=2;");
    EXPECT_EQ(entry.text, nullptr);
    ASSERT_TRUE(Send(186, {}));
    // The cursor goes back to the start, otherwise the enumeration would end even if the list were
    // still full.
    cursor = 0;
    EXPECT_EQ(CharCliTextListEnum(&cursor, &entry), 0);
}

TEST_F(CharText, DialogRelaysConsumeTheAccumulationLists)
{
    // Sets the agent that later dialog relays carry as their second word; it causes no relay of
    // its own.
    ASSERT_TRUE(Send(196, {W(88)}));
    ASSERT_TRUE(Send(195, {W(CHAR_TRANSACTION_BUY), W(7)}));
    ASSERT_TRUE(Send(200, {W(CHAR_TRANSACTION_BUY), W(1), W(2)}));
    EXPECT_EQ(IRelays(), (std::vector<std::string>{"100000b5 1,88,7,1", "100000b5 1,88,0,0"}));
    EXPECT_EQ(CharCliGetDialogAgent(), 88u);

    ASSERT_TRUE(Send(132, {B(IList({42}))}));
    ASSERT_TRUE(Send(197, {W(CHAR_TRANSACTION_SELL), T(u"offer")}));
    // The 42 went with message 197, so the next list starts at 5. Values from 132 and 215 come out
    // together as 5,6,7.
    ASSERT_TRUE(Send(132, {B(IList({5, 6}))}));
    ASSERT_TRUE(Send(215, {B(IList({7}))}));
    ASSERT_TRUE(Send(133, {W(3)}));
    ASSERT_TRUE(Send(132, {B(IList({1, 2}))}));
    ASSERT_TRUE(Send(203, {W(CHAR_TRANSACTION_CRAFT)})); // not learning: nothing, but emptied
    // A count of 0 here proves that message 203 emptied the list although it relayed nothing.
    // Message 205 adds no relay either, which leaves three in all.
    ASSERT_TRUE(Send(133, {W(3)}));
    ASSERT_TRUE(Send(205, {W(CHAR_TRANSACTION_SELL), W(1), W(2), W(3)}));
    const std::vector<std::string> relays = IRelays();
    ASSERT_EQ(relays.size(), 3u);
    EXPECT_EQ(relays[0], "100000b5 11,88,0,0");
    EXPECT_EQ(relays[1], "100000b8 3 3,5,6,7");
    EXPECT_EQ(relays[2], "100000b8 3 0");

    // 197 with one value: count 0 and the value as the last word.
    ASSERT_TRUE(Send(132, {B(IList({42}))}));
    ASSERT_TRUE(Send(197, {W(CHAR_TRANSACTION_SELL), T(u"offer")}));
    ASSERT_EQ(IRelays().size(), 1u);
    float one;
    // The float's bits sit in the low 32 bits of a pointer-sized word, so the word is narrowed
    // before the copy.
    const uint32_t oneBits = (uint32_t)s_lastDialog[4];
    memcpy(&one, &oneBits, 4);
    EXPECT_EQ(one, 1.0f);
    EXPECT_EQ(s_lastDialog[5], 0u);
    EXPECT_EQ(INarrow((const char16_t*)s_lastDialog[7]), "offer");
    EXPECT_EQ(s_lastDialog[8], 42u);

    // Learning: pairs of the value without its top bit and the top bit.
    ASSERT_TRUE(Send(132, {B(IList({0x80000005u, 6}))}));
    ASSERT_TRUE(Send(203, {W(CHAR_TRANSACTION_LEARN_SKILL)}));
    EXPECT_EQ(IRelays(), (std::vector<std::string>{"100000b5 10,88,0,0"}));
    EXPECT_EQ(s_learnPairs, (std::vector<uint32_t>{5, 1, 6, 0}));

    // Two groups of five values follow the first two words. The group 7,3,100,200,5 shows up as
    // hero 7, profession 3 and value2 200; the level of 20 is not among the values sent.
    ASSERT_TRUE(Send(120, {W(2), W(2), W(7), W(3), W(100), W(200), W(5), W(9), W(1), W(0), W(0), W(0)}));
    EXPECT_EQ(IRelays(), (std::vector<std::string>{"100000b7 2 2 {7,20,3,200,2} {9,20,1,0,0}"}));
    EXPECT_EQ(m_session.ErrorLines(), 0u);
}

// Server values that break the protocol's invariants: each is logged at severity 2 and dropped,
// and the client stays connected.
TEST_F(CharText, HostileValuesAreLoggedAndDropped)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<uint16_t, std::vector<Value>>> messages;
    };
    const std::vector<uint16_t> line = ICodedWords(TextEncodeStringArgs(500, 0));
    // Message 93 carries pieces without the terminator, so it is cut off here.
    std::u16string coded(line.begin(), line.end() - 1);
    // The order matters. The refused channel lines must also empty the text buffer, or the case
    // without text would find some. Channel 14 is relayed in the first test, so 15 is the lowest
    // value refused.
    const std::vector<Case> cases = {
        {"chat line on channel 15", {{93, {T(coded)}}, {94, {W(5), W(15)}}}},
        {"chat line on channel 255", {{93, {T(coded)}}, {94, {W(5), W(255)}}}},
        {"chat line without text", {{94, {W(5), W(3)}}}},
        {"hint with the client's bit", {{122, {W(0x10000001), T(u""), T(u""), T(u""), W(1), W(0), W(0), W(0), W(0)}}}},
        {"pairs of unequal lists", {{132, {B(IList({1, 2}))}}, {216, {B(IList({1}))}}, {134, {W(1)}}}},
        {"offer text without values", {{197, {W(1), T(u"x")}}}},
    };
    for (const Case& c : cases)
    {
        for (const auto& [id, values] : c.messages)
            ASSERT_TRUE(Send(id, values)) << c.what;
        EXPECT_TRUE(IRelays().empty()) << c.what;
        // Reading the count starts it again, so each case must log exactly one line of its own.
        EXPECT_EQ(m_session.ErrorLines(), 1u) << c.what;
    }
    // The lists of the dropped relay were emptied: the next pair relay sees only its own values.
    ASSERT_TRUE(Send(132, {B(IList({4}))}));
    ASSERT_TRUE(Send(216, {B(IList({5}))}));
    ASSERT_TRUE(Send(134, {W(1)}));
    EXPECT_EQ(IRelays().size(), 1u);

    // A list that no relay consumes stops growing.
    unsigned errors = 0;
    for (unsigned n = 0; n < 300; ++n)
    {
        ASSERT_TRUE(Send(132, {B(IList(std::vector<uint32_t>(16, n)))}));
        errors += m_session.ErrorLines();
    }
    // The list takes 4096 values, which is 256 messages of 16. The remaining 44 of the 300 are
    // each logged once and add nothing.
    EXPECT_EQ(errors, 300u - 4096u / 16u);
    ASSERT_TRUE(Send(133, {W(1)}));
    EXPECT_EQ(IRelays(), (std::vector<std::string>{"100000b8 1 4096"}));
    EXPECT_TRUE(m_session.Connected());
}
