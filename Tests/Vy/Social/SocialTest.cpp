// The chat joined to the social clients as the client's start registers them: the names the chat
// completes, the "friends only" whisper gate and the lines of ignored players, each fed from the
// loopback game server and the authentication client's posted friend events.
#include "Net/Gc/NetGameClient.h"
#include "Engine/Event/Event.h"
#include "Engine/Text/Text.h"
#include "Tests/Support/GameSession.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Char/CharData.h"
#include "Vy/Chat/ChatEdit.h"
#include "Vy/Chat/ChatFilter.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Trade/TradeCli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Realm;

namespace
{
// The literal parameters of a coded text, each followed by "|".
std::string ILiterals(const uint16_t* coded)
{
    // The walk skips the first word, then collects characters from each literal marker up to
    // TERM_INTERMEDIATE. Literals "Ada" and "hi" come out as "Ada|hi|". Characters are cut to one
    // byte, so the expected names have to be plain ASCII.
    std::string out;
    bool inLiteral = false;
    for (const uint16_t* at = coded + 1; *at != TERM_FINAL; ++at)
    {
        if (inLiteral)
        {
            if (*at == TERM_INTERMEDIATE)
            {
                inLiteral = false;
                out += "|";
            }
            else
                out += (char)*at;
        }
        else if (*at >= 0x100 + TEXT_PARAM_LITERAL_FIRST && *at < 0x100 + TEXT_PARAM_CODED_FIRST)
            inLiteral = true;
    }
    return out;
}

std::vector<std::string> s_whispers; // channel 14 posts: "sender|text|"
unsigned s_playerLines;

// Turns the posted text into a string during the call, so the pointer in lparam is not kept.
// Recorded messages still go on to FrameDefProc like the others.
uintptr_t IRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == COMM_MSG_POST && wparam == 14)
        s_whispers.push_back(ILiterals((const uint16_t*)lparam));
    if (hdr.msgId == CHAR_MSG_PLAYER_LINE)
        ++s_playerLines;
    return FrameDefProc(hdr, wparam, lparam);
}

// Low byte first: 300 is written as 2C 01 00 00.
void IPutWord(std::vector<uint8_t>* out, uint32_t v)
{
    for (unsigned k = 0; k < 4; ++k)
        out->push_back((uint8_t)(v >> (8 * k)));
}

// A field of fixed width: short names are filled up with zeros and longer ones are cut. A name of
// FRIEND_NAME_CHARS or more therefore has no terminator.
void IPutName(std::vector<uint8_t>* out, const std::u16string& name)
{
    for (unsigned at = 0; at < FRIEND_NAME_CHARS; ++at)
    {
        const char16_t c = at < name.size() ? name[at] : 0;
        out->push_back((uint8_t)c);
        out->push_back((uint8_t)(c >> 8));
    }
}

// Posts one authentication-client event record {code, target, bytes} to the friend client.
void IPost(uint32_t code, const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> data(12 + record.size());
    const uint32_t head[3] = {code, 0, (uint32_t)record.size()};
    memcpy(data.data(), head, 12);
    memcpy(data.data() + 12, record.data(), record.size());
    // The handler is called directly, so no event queue has to run before a test checks the
    // result.
    EventHandlerHdr hdr = {0, EVENT_POST, (uint32_t)data.size(), nullptr, nullptr};
    FriendOnNetEvent(&hdr, data.data());
}

// The server's answer to a friend update: state 1 a friend, 2 an ignored player.
void IFriend(uint8_t guid, const std::u16string& character, const std::u16string& name, uint32_t state)
{
    // Only the first byte of the 16-byte guid varies. Using the same number again names the same
    // friend, which is how a test changes a friend's state later.
    std::vector<uint8_t> r;
    IPutWord(&r, 0);
    IPutWord(&r, state);
    std::vector<uint8_t> g(16, 0);
    g[0] = guid;
    r.insert(r.end(), g.begin(), g.end());
    IPutName(&r, character);
    IPutName(&r, name);
    IPost(38, r);
}

// Here the guid comes first and the name stands before the character, the reverse of the order in
// IFriend. Both are strings, so a swap would still compile.
void IFriendStatus(uint8_t guid, const std::u16string& name, const std::u16string& character, uint32_t status)
{
    std::vector<uint8_t> r(16, 0);
    r[0] = guid;
    IPutName(&r, name);
    IPutName(&r, character);
    IPutWord(&r, status);
    IPost(44, r);
}

class Social : public ::testing::Test
{
protected:
    // Members are built in the order declared: the folder exists before the variable points to it,
    // and the variable is set before the session starts. Reordering them would break that.
    TempDir m_docs;
    ScopedEnv m_env{"XDG_DOCUMENTS_DIR", m_docs.Path()};
    GameSession m_session{{}};

    void SetUp() override
    {
        PrefResetForTests();
        ChatFilterResetForTests();
        // The recorders are file-level and keep what an earlier test left, so both are emptied
        // before the frame starts recording.
        s_whispers.clear();
        s_playerLines = 0;
        const unsigned frame = FrameCreate(0, 0, 2, IRecorder, 0, nullptr);
        FrameRegisterMsg(frame, COMM_MSG_POST);
        FrameRegisterMsg(frame, CHAR_MSG_PLAYER_LINE);
        FriendClearAll();
        ChatInit();
        // Players 10, 11 and 12 of the player table; 10 and 11 in the own party 5, where only 10
        // has the in-party flag.
        ASSERT_TRUE(Send(89, {W(10), W(40), W(CharDataAppearanceMake(6, 1)), W(3), W(0), W(0), T(u"Cato Reed")}));
        ASSERT_TRUE(Send(89, {W(11), W(41), W(CharDataAppearanceMake(6, 0)), W(3), W(0), W(0), T(u"Dara Fen")}));
        ASSERT_TRUE(Send(89, {W(12), W(42), W(CharDataAppearanceMake(6, 0)), W(3), W(0), W(0), T(u"Gil Moss")}));
        ASSERT_TRUE(Send(466, {W(5)}));
        // The last word is the in-party flag: 1 for player 10 and 0 for player 11. Both members
        // are sent between messages 466 and 467 for the same party.
        ASSERT_TRUE(Send(459, {W(5), W(10), W(1)}));
        ASSERT_TRUE(Send(459, {W(5), W(11), W(0)}));
        ASSERT_TRUE(Send(467, {W(5)}));
        ASSERT_TRUE(Send(434, {W(5), W(1)}));
    }
    // Friends, filters and the trade partner's name are not part of the fixture object, so they
    // are cleared here. This also runs after a failed ASSERT in a test body.
    void TearDown() override
    {
        ChatReset();
        ChatEditDisable();
        ChatFilterResetForTests();
        TradeCliSetPartnerName(nullptr);
        FriendClearAll();
    }

    bool Send(uint16_t id, const std::vector<Value>& values) { return m_session.Send(id, values); }

    // The authentication client's whisper event {word, sender (20 characters), text}.
    static void Whisper(const std::u16string& sender, const std::u16string& text)
    {
        // The text starts at byte 44: 4 for the word and 40 for the sender. With its terminator
        // "hi" takes 6 more, 50 in all. The sender is cut at 19 characters so that its field ends
        // in a zero.
        std::vector<uint8_t> event(44 + 2 * (text.size() + 1), 0);
        for (size_t at = 0; at < sender.size() && at < 19; ++at)
            memcpy(&event[4 + 2 * at], &sender[at], 2);
        memcpy(&event[44], text.c_str(), 2 * (text.size() + 1));
        ChatLogOnPostEvent(NET_EVENT_TEXT_MESSAGE, event.data(), (unsigned)event.size());
    }

    // Swapping empties the record, so each check sees only the whispers since the one before.
    static std::vector<std::string> Whispers()
    {
        std::vector<std::string> out;
        out.swap(s_whispers);
        return out;
    }
};
} // namespace

TEST_F(Social, CompletionNamesComeFromThePartyFriendsAndGuild)
{
    IFriend(1, u"Ada Char", u"Ada", 1);
    IFriend(2, u"Bea Char", u"Bea", 1);
    IFriendStatus(2, u"Bea", u"Bea Char", 0); // offline
    // Guild members: value C 0 is offline; the display name is completed.
    ASSERT_TRUE(Send(295, {T(u"Hal"), T(u"Hal Vane"), T(u""), T(u""), W(0), W(0), W(0), W(3), W(1)}));
    ASSERT_TRUE(Send(295, {T(u"Ivo"), T(u""), T(u""), T(u""), W(0), W(0), W(0), W(0), W(1)}));
    ChatEditEnable();
    ChatEditAddWhisperName(u"Jo Quill");

    TArray<uint16_t> set;
    ChatEditGetNameSet(&set);
    std::vector<std::string> names;
    for (unsigned at = 0; at < set.Count();)
    {
        names.push_back(ILiterals(set.Ptr() + at));
        // The set is one array of coded texts laid end to end. The increment also happens on the
        // terminator, so the index ends on the first word of the next text.
        while (set[at++] != TERM_FINAL)
            ;
    }
    // Dara Fen is missing because her in-party flag is 0, Bea because she is offline, and Ivo
    // because his value C is 0.
    EXPECT_EQ(names, (std::vector<std::string>{"Jo Quill|", "Cato Reed|", "Ada Char|", "Hal Vane|"}));
}

TEST_F(Social, FriendsOnlyWhispersPassThePartyFriendsAndTradePartner)
{
    IFriend(1, u"Ada Char", u"Ada", 1);
    IFriend(3, u"Gil Moss", u"Gil", 2); // ignored
    // These two go straight into the list with states 3 and 4, without an event. State 3 passes
    // the gate below and state 4 does not.
    ASSERT_NE(FriendAdd(u"Eli Char", u"Eli", 3), nullptr);
    ASSERT_NE(FriendAdd(u"Fay Char", u"Fay", 4), nullptr);
    ChatEditEnable();
    ChatLogEnableWhispers();
    PrefSetFlagRaw(CHAT_LOG_PREF_FRIENDS_ONLY, 1, 0);

    // "Ada" is the friend's name and "Ada Char" the character; only the character gets through.
    // Gil Moss is in the list but ignored, so being listed is not enough.
    for (const char16_t* sender : {u"Cato Reed", u"Dara Fen", u"Ada Char", u"Ada", u"Gil Moss", u"Eli Char",
                                   u"Fay Char", u"Stranger"})
        Whisper(sender, u"hi");
    // Dara Fen is in the own party's player list too: membership does not look at the flag.
    EXPECT_EQ(Whispers(), (std::vector<std::string>{"Cato Reed|hi|", "Dara Fen|hi|", "Ada Char|hi|",
                                                    "Eli Char|hi|"}));

    // Fay Char was held back above, so only the partner's name can let her through now. Stranger
    // shows that the gate is still on.
    TradeCliSetPartnerName(u"Fay Char");
    Whisper(u"Fay Char", u"deal");
    Whisper(u"Stranger", u"deal");
    EXPECT_EQ(Whispers(), (std::vector<std::string>{"Fay Char|deal|"}));

    PrefSetFlagRaw(CHAT_LOG_PREF_FRIENDS_ONLY, 0, 0);
    Whisper(u"Stranger", u"hello");
    EXPECT_EQ(Whispers(), (std::vector<std::string>{"Stranger|hello|"}));
}

TEST_F(Social, LinesOfIgnoredPlayersAreDropped)
{
    const uint16_t* coded = TextEncodeStringArgs(500, TEXT_PARAM_LITERAL_FIRST, u"hi", 0);
    std::u16string text;
    // Copies the words without TERM_FINAL, since the message value is built from a string that
    // carries its own length.
    for (const uint16_t* at = coded; *at != TERM_FINAL; ++at)
        text.push_back((char16_t)*at);
    // A spoken line takes two messages, first the text and then the speaker. A failed ASSERT in
    // here leaves only the lambda, and the test goes on.
    auto say = [&](uint32_t playerId)
    {
        ASSERT_TRUE(Send(93, {T(text)}));
        ASSERT_TRUE(Send(94, {W(playerId), W(3)}));
    };
    say(12);
    EXPECT_EQ(s_playerLines, 1u);
    // The event carries no player id, only guid and names; "Gil Moss" is also the name player 12
    // was given in SetUp. The next line from 12 leaves the count at 1, while one from player 10
    // still raises it.
    IFriend(3, u"Gil Moss", u"Gil", 2);
    say(12);
    EXPECT_EQ(s_playerLines, 1u);
    say(10);
    EXPECT_EQ(s_playerLines, 2u);
    IFriend(3, u"Gil Moss", u"Gil", 1); // a friend again
    say(12);
    EXPECT_EQ(s_playerLines, 3u);
    // Dropping a line must not be logged as an error either.
    EXPECT_EQ(m_session.ErrorLines(), 0u);
}
