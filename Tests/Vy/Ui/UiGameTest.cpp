// The interface state machine over a game session: the Game frame walks its states as the game
// clients' messages arrive, survives the server's messages that come at the wrong time, and sends
// its travel requests on the game connection as the loopback game server reads them.
#include "Tests/Support/GameSession.h"

#include "Engine/Text/Text.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Dialog/UiDialogs.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiResume.h"
#include "Vy/Ui/UiStandIn.h"
#include "Vy/Ui/UiStart.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using Realm::Message;
using Realm::Value;

// A session whose game channel carries the travel commands; the Game frame under the root.
class UiGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool s_registered;
        if (!s_registered)
        {
            UiGameRegister();
            s_registered = true;
        }
        m_session = std::make_unique<GameSession>(std::map<uint32_t, GameSession::Formatter>{});
        // Leaving a game purges the district counts the UI context holds.
        UiContextCreate();
        m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
        ASSERT_NE(m_game, 0u);
    }

    void TearDown() override
    {
        if (m_game && FrameIsValid(m_game))
            FrameDestroy(m_game);
        UiContextDestroy();
        m_session.reset();
    }

    // The codes of the Game frame's live children, ascending.
    std::vector<uint32_t> Children() const
    {
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code < UI_GAME_CHILDREN; ++code)
            if (const unsigned child = FrameGetChild(m_game, code))
                if (!FrameIsDestroying(child))
                    codes.push_back(code);
        return codes;
    }

    static void Broadcast(uint32_t msg, std::vector<uint32_t> words = {})
    {
        words.resize(8);
        FrameBroadcastMsg(msg, (uintptr_t)words.data(), 0);
    }

    std::unique_ptr<GameSession> m_session;
    unsigned m_game = 0;
};

TEST_F(UiGameTest, TheMissionClientsMessagesWalkTheStatesFromPregameThroughTheGameAndBack)
{
    struct Step
    {
        const char* what;
        uint32_t msg;
        std::vector<uint32_t> payload;
        UiState state;
        std::vector<uint32_t> children;
    };
    const Step steps[] = {
        {"travel started", UI_MSG_TRAVEL_STARTED, {12, 0, 0}, UI_STATE_LOADING, {UI_GAME_CHILD_LOADING}},
        // The game view replaces the loading screen, which goes once told that the load finished.
        {"agent initialised", UI_MSG_AGENT_INIT_REPORTING, {}, UI_STATE_GAME, {CONTROL_GAME_VIEW}},
        {"controlled agent set while the view exists", UI_MSG_AGENT_SET, {7}, UI_STATE_GAME, {CONTROL_GAME_VIEW}},
        {"leave to character selection", UI_MSG_GAME_LEAVE, {1, 1}, UI_STATE_GAME_LEAVING, {CONTROL_GAME_VIEW}},
        {"game left", UI_MSG_GAME_LEFT, {0}, UI_STATE_PREGAME, {UI_GAME_CHILD_PREGAME}},
    };
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME);
    EXPECT_EQ(Children(), std::vector<uint32_t>{UI_GAME_CHILD_PREGAME});
    for (const Step& step : steps)
    {
        Broadcast(step.msg, step.payload);
        EXPECT_EQ(UiGetState(), step.state) << step.what;
        EXPECT_EQ(Children(), step.children) << step.what;
    }
    EXPECT_EQ(m_session->ErrorLines(), 0u);
}

TEST_F(UiGameTest, WithoutAGameFrameTheStateIsNone)
{
    FrameDestroy(m_game);
    m_game = 0;
    EXPECT_EQ(UiGetState(), UI_STATE_NONE);
}

// Server-timed messages that arrive when the interface does not expect them are logged and
// ignored, never asserted on.
TEST_F(UiGameTest, AgentInitialisationWithoutALoadingScreenOrASecondTimeIsLoggedAndSurvived)
{
    // No loading screen: the game view is still created, with a log line.
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    EXPECT_EQ(UiGetState(), UI_STATE_GAME);
    EXPECT_EQ(m_session->ErrorLines(), 1u);
    const unsigned view = FrameGetChild(m_game, CONTROL_GAME_VIEW);
    // A second initialisation keeps the existing view.
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    EXPECT_EQ(FrameGetChild(m_game, CONTROL_GAME_VIEW), view);
    EXPECT_EQ(m_session->ErrorLines(), 1u);
}

TEST_F(UiGameTest, TravelStartedWhileLeavingForTheLoginScreenGoesBackToThePregame)
{
    Broadcast(UI_MSG_TRAVEL_STARTED, {12, 0, 0});
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    Broadcast(UI_MSG_GAME_LEAVE, {1, 0});
    EXPECT_EQ(UiGetState(), UI_STATE_GAME_LEAVING);
    Broadcast(UI_MSG_GAME_LEFT, {0});
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME);
    // A second departure from the pregame changes nothing.
    Broadcast(UI_MSG_GAME_LEFT, {0});
    EXPECT_EQ(Children(), std::vector<uint32_t>{UI_GAME_CHILD_PREGAME});
}

// The friend list runs while the player is in the game: leaving it sends the offline status and
// empties the list.
TEST_F(UiGameTest, TheFriendListRunsFromEnteringTheGameUntilLeavingIt)
{
    static std::vector<uint32_t> s_statuses;
    s_statuses.clear();
    static const FriendNet recorder = {[](const char16_t*, const char16_t*, uint32_t) {},
                                       [](const uint8_t*, const char16_t*, uint32_t) {},
                                       [](const uint8_t*, const char16_t*) {},
                                       [](uint32_t status) { s_statuses.push_back(status); }};
    FriendSetNet(&recorder);
    FriendClearAll();
    Broadcast(UI_MSG_TRAVEL_STARTED, {12, 0, 0});
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    ASSERT_EQ(UiGetState(), UI_STATE_GAME);
    ASSERT_NE(FriendAdd(u"Ada Char", u"Ada", 3), nullptr);
    FriendSetPlayerStatus(2);
    Broadcast(UI_MSG_AGENT_INIT_REPORTING); // a second initialisation does not restart the list
    EXPECT_EQ(FriendGetCategoryCount(3), 1u);
    EXPECT_EQ(FriendGetPlayerStatus(), 2u);

    Broadcast(UI_MSG_GAME_LEAVE, {1, 1});
    Broadcast(UI_MSG_GAME_LEFT, {0});
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME);
    EXPECT_EQ(s_statuses, (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(FriendGetCategoryCount(3), 0u);
    EXPECT_EQ(FriendGetPlayerStatus(), FRIEND_STATUSES);
    FriendSetNet(nullptr);
}

std::vector<uint32_t> IWordsOf(const Message& m)
{
    std::vector<uint32_t> words;
    for (const Value& v : m.values)
    {
        words.insert(words.end(), v.words.begin(), v.words.end());
        for (size_t at = 0; at + 4 <= v.bytes.size(); at += 4)
            words.push_back(v.bytes[at] | v.bytes[at + 1] << 8 | v.bytes[at + 2] << 16 | (uint32_t)v.bytes[at + 3] << 24);
    }
    return words;
}

TEST_F(UiGameTest, TravelMessagesSendCommands176To178AsTheGameServerReadsThem)
{
    m_session->Sent();
    const uint32_t key[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    struct Case
    {
        const char* what;
        uint32_t msg;
        std::vector<uint32_t> payload;
        uint16_t id;
        std::vector<uint32_t> fields; // the server's decoded values, word by word
    };
    const Case cases[] = {
        {"district key", UI_MSG_TRAVEL_DISTRICT, {key[0], key[1], key[2], key[3]}, 176,
         {key[0], key[1], key[2], key[3], 1}},
        // {mission, territory, language, district number}: only the number's low byte goes out.
        {"mission", UI_MSG_TRAVEL_MISSION, {321, 2, 4, 0x1FF}, 177, {321, 2, 0xFF, 4, 1}},
        {"mission 549", UI_MSG_TRAVEL_549, {}, 177, {549, (uint32_t)-3, 0, (uint32_t)-1, 1}},
        {"outpost", UI_MSG_TRAVEL_OUTPOST, {}, 178, {1}},
    };
    for (const Case& c : cases)
    {
        Broadcast(c.msg, c.payload);
        const std::vector<Message> sent = m_session->Sent();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].id, c.id) << c.what;
        EXPECT_EQ(IWordsOf(sent[0]), c.fields) << c.what;
    }
}

TEST_F(UiGameTest, WithoutAGameConnectionTravelSendsNothing)
{
    GcGameCmdSetConnForTests(nullptr);
    Broadcast(UI_MSG_TRAVEL_OUTPOST);
    GcGameCmdSetConnForTests(m_session->Conn());
    EXPECT_TRUE(m_session->Sent().empty());
}

// With the dialog module joined: the connection's and the game's ends open their error dialogs,
// an account problem opens account editing with its notice, and a server's message box shows
// only a valid text.
class UiGameDialogTest : public UiGameTest
{
protected:
    void SetUp() override
    {
        UiDialogRegister();
        UiGameTest::SetUp();
    }
    void TearDown() override
    {
        UiGameTest::TearDown();
        UiGameSetDialogs(nullptr);
    }
};

TEST_F(UiGameDialogTest, EndsOpenTheirDialogs)
{
    const struct
    {
        const char* what;
        uint32_t msg;
        std::vector<uint32_t> payload;
        std::vector<uint32_t> children;
    } cases[] = {
        {"connection failed", UI_MSG_CONNECTION_ENDED, {7}, {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_ERROR_CONNECTION}},
        {"account problem", UI_MSG_CONNECTION_ENDED, {106},
         {UI_GAME_CHILD_ACCOUNT_EDIT, UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_NOTICE}},
        {"game left with an error", UI_MSG_GAME_LEFT, {9}, {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_ERROR_LEFT}},
        {"connection closed normally", UI_MSG_CONNECTION_ENDED, {0}, {UI_GAME_CHILD_PREGAME}},
    };
    for (const auto& c : cases)
    {
        FrameDestroy(m_game);
        m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
        Broadcast(c.msg, c.payload);
        EXPECT_EQ(Children(), c.children) << c.what;
    }
}

// A stand-in for the mission client's resume record.
struct IResume
{
    static inline bool s_has, s_reconnects;
    static inline unsigned s_forgets, s_reconnectCalls;
    static bool Has(UiResumeGame game, const uint8_t*) { return s_has && game == UI_RESUME_CURRENT_GAME; }
    static void Forget() { ++s_forgets; }
    static bool Reconnect() { return ++s_reconnectCalls, s_reconnects; }
};

// With a record for the game, a lost connection (5, 187) or a game left with code 7 offers to
// return; Yes reconnects (or goes back to the login screen with a notice when that fails), No
// forgets the record. Without one the usual ends follow and the record is forgotten.
TEST_F(UiGameDialogTest, ALostGameWithARecordOffersToReconnect)
{
    static const UiResumeSource s_source = {IResume::Has, IResume::Forget, IResume::Reconnect};
    UiResumeSetSource(&s_source);
    const struct
    {
        const char* what;
        bool has;
        uint32_t msg, code;
        uint32_t answer; // notification of the prompt, 0 none
        bool reconnects;
        std::vector<uint32_t> children;
        unsigned forgets, reconnectCalls;
    } cases[] = {
        {"lost, no record", false, UI_MSG_CONNECTION_ENDED, 5, 0, false,
         {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_ERROR_CONNECTION}, 1, 0},
        {"lost with a record", true, UI_MSG_CONNECTION_ENDED, 187, 0, false,
         {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_RECONNECT}, 0, 0},
        {"other code with a record", true, UI_MSG_CONNECTION_ENDED, 9, 0, false,
         {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_ERROR_CONNECTION}, 1, 0},
        {"left with a record", true, UI_MSG_GAME_LEFT, 7, 0, false, {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_RECONNECT}, 0, 0},
        {"No", true, UI_MSG_CONNECTION_ENDED, 5, 8, false, {UI_GAME_CHILD_PREGAME}, 1, 0},
        {"Yes", true, UI_MSG_CONNECTION_ENDED, 5, 7, true, {UI_GAME_CHILD_PREGAME}, 0, 1},
        {"Yes but the reconnection fails", true, UI_MSG_CONNECTION_ENDED, 5, 7, false,
         {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_ERROR_LEFT}, 0, 1},
    };
    for (const auto& c : cases)
    {
        FrameDestroy(m_game);
        m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
        IResume::s_has = c.has;
        IResume::s_reconnects = c.reconnects;
        IResume::s_forgets = IResume::s_reconnectCalls = 0;
        Broadcast(c.msg, {c.code});
        if (c.answer)
        {
            const unsigned prompt = FrameGetChild(m_game, UI_GAME_CHILD_RECONNECT);
            ASSERT_NE(prompt, 0u) << c.what;
            FrameNotifyParent(prompt, c.answer, 0, 0);
        }
        EXPECT_EQ(Children(), c.children) << c.what;
        EXPECT_EQ(IResume::s_forgets, c.forgets) << c.what;
        EXPECT_EQ(IResume::s_reconnectCalls, c.reconnectCalls) << c.what;
    }
    UiResumeSetSource(nullptr);
    EXPECT_FALSE(UiResumeHasRecord(UI_RESUME_CURRENT_GAME));
    EXPECT_FALSE(UiResumeReconnect());
}

// A resume record of the game of the login's character.
struct ILoginResume
{
    static inline uint8_t s_guid[16];
    static inline bool s_reconnects;
    static inline unsigned s_forgets, s_reconnectCalls;
    static bool Has(UiResumeGame game, const uint8_t* guid)
    {
        return game == UI_RESUME_ACCOUNT_LAST_GAME && guid && !memcmp(guid, s_guid, 16);
    }
    static void Forget() { ++s_forgets; }
    static bool Reconnect() { return ++s_reconnectCalls, s_reconnects; }
};

// After login the pregame hands over the login reply: when the resume record is of the game of
// the login's character, the prompt (child 10) offers to return; Yes plays that character and
// reconnects (a failure shows a notice), No forgets the record.
TEST_F(UiGameDialogTest, AfterLoginARecordOfTheCharactersGameOffersToReturn)
{
    static const UiResumeSource s_source = {ILoginResume::Has, ILoginResume::Forget, ILoginResume::Reconnect};
    UiResumeSetSource(&s_source);
    static std::vector<uint32_t> s_statuses;
    static const FriendNet recorder = {[](const char16_t*, const char16_t*, uint32_t) {},
                                       [](const uint8_t*, const char16_t*, uint32_t) {},
                                       [](const uint8_t*, const char16_t*) {},
                                       [](uint32_t status) { s_statuses.push_back(status); }};
    FriendSetNet(&recorder);
    const uint8_t recorded[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    memcpy(ILoginResume::s_guid, recorded, 16);
    // The login reply: the character's name at byte 196, the account's id at 284, the
    // character's at 300.
    const auto reply = [](uint8_t firstIdByte) {
        std::vector<uint8_t> r(352);
        const std::u16string name = u"Tamsin Oro";
        memcpy(r.data() + 196, name.data(), name.size() * 2);
        for (unsigned i = 0; i < 16; ++i)
        {
            r[284 + i] = (uint8_t)(0xA0 + i);
            r[300 + i] = (uint8_t)(i + 1);
        }
        r[300] = firstIdByte;
        return r;
    };
    const struct
    {
        const char* what;
        uint8_t firstIdByte; // 1: the recorded character
        unsigned bytes;
        uint32_t answer; // 0 none
        bool reconnects;
        std::vector<uint32_t> children;
        unsigned forgets, reconnectCalls;
        std::vector<uint32_t> statuses;
    } cases[] = {
        {"a record of another character", 9, 352, 0, false, {UI_GAME_CHILD_PREGAME}, 0, 0, {}},
        {"a short reply", 1, 351, 0, false, {UI_GAME_CHILD_PREGAME}, 0, 0, {}},
        {"offered", 1, 352, 0, false, {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_RECONNECT_LOGIN}, 0, 0, {}},
        {"No", 1, 352, 8, false, {UI_GAME_CHILD_PREGAME}, 1, 0, {}},
        {"Yes", 1, 352, 7, true, {UI_GAME_CHILD_PREGAME}, 0, 1, {1}},
        {"Yes but the reconnection fails", 1, 352, 7, false,
         {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_ERROR_LEFT}, 0, 1, {1}},
    };
    for (const auto& c : cases)
    {
        FrameDestroy(m_game);
        m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
        MissionCliSetPlayerName(u"");
        ILoginResume::s_reconnects = c.reconnects;
        ILoginResume::s_forgets = ILoginResume::s_reconnectCalls = 0;
        s_statuses.clear();
        m_session->ErrorLines();
        const std::vector<uint8_t> r = reply(c.firstIdByte);
        FrameNotifyParent(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_LOGIN, (uintptr_t)r.data(),
                          c.bytes);
        if (c.answer)
        {
            const unsigned prompt = FrameGetChild(m_game, UI_GAME_CHILD_RECONNECT_LOGIN);
            ASSERT_NE(prompt, 0u) << c.what;
            FrameNotifyParent(prompt, c.answer, 0, 0);
        }
        EXPECT_EQ(Children(), c.children) << c.what;
        EXPECT_EQ(ILoginResume::s_forgets, c.forgets) << c.what;
        EXPECT_EQ(ILoginResume::s_reconnectCalls, c.reconnectCalls) << c.what;
        EXPECT_EQ(s_statuses, c.statuses) << c.what;
        // A reply too short to read is logged; the prompt's art is not in this test's archive.
        if (!c.answer && c.children.size() == 1)
        {
            EXPECT_EQ(m_session->ErrorLines(), c.bytes < 352 ? 1u : 0u) << c.what;
        }
        if (c.reconnectCalls)
        {
            EXPECT_EQ(std::u16string(MissionCliGetPlayerName()), u"Tamsin Oro") << c.what;
            EXPECT_EQ(memcmp(MissionCliGetCharacterGuid(), recorded, 16), 0) << c.what;
        }
    }
    FriendSetNet(nullptr);
    UiResumeSetSource(nullptr);
}

TEST_F(UiGameDialogTest, AServerMessageShowsOnlyAValidText)
{
    std::u16string bad = {5, 7, 0};
    const MissionTextPayload badPayload = {bad.c_str()};
    FrameBroadcastMsg(UI_MSG_SERVER_MESSAGE, (uintptr_t)&badPayload, 0);
    EXPECT_EQ(FrameGetChild(m_game, UI_GAME_CHILD_MESSAGE_BOX), 0u);
    EXPECT_EQ(m_session->ErrorLines(), 1u);

    const uint16_t* coded = TextEncodeString(1234);
    std::u16string good;
    for (const uint16_t* p = coded; *p; ++p)
        good += (char16_t)*p;
    const MissionTextPayload goodPayload = {good.c_str()};
    FrameBroadcastMsg(UI_MSG_SERVER_MESSAGE, (uintptr_t)&goodPayload, 0);
    EXPECT_NE(FrameGetChild(m_game, UI_GAME_CHILD_MESSAGE_BOX), 0u);
}

} // namespace
