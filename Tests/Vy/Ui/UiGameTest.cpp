// The interface state machine over a game session: the Game frame walks its states as the game
// clients' messages arrive, survives the server's messages that come at the wrong time, and sends
// its travel requests on the game connection as the loopback game server reads them.
#include "Tests/Support/GameSession.h"

#include "Engine/Agent/Agent.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Text/Text.h"
#include "Engine/Controls/CtlButton.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/SummaryRecordWriter.h"
#include "Vy/Char/CharData.h"
#include "Vy/Composite/CompositeSummary.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Param/Param.h"
#include "Vy/Ui/Loading/LdFrame.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/PrData.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Ui/Dialog/UiDialogs.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiLanguage.h"
#include "Tests/Engine/Event/EventTestSupport.h"
#include "Vy/Ui/UiPregame.h"
#include "Vy/Ui/UiResume.h"
#include "Vy/Ui/UiStandIn.h"
#include "Vy/Ui/UiStart.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{

using Realm::Message;
using Realm::Value;

// The player's friend-list statuses as the friend client sends them, recorded from Record() on.
struct IFriendStatuses
{
    static inline std::vector<uint32_t> s_sent;
    static std::vector<uint32_t>& Record()
    {
        static const FriendNet recorder = {[](const char16_t*, const char16_t*, uint32_t) {},
                                           [](const uint8_t*, const char16_t*, uint32_t) {},
                                           [](const uint8_t*, const char16_t*) {},
                                           [](uint32_t status) { s_sent.push_back(status); }};
        s_sent.clear();
        FriendSetNet(&recorder);
        return s_sent;
    }
};

// What the Game frame asks at a completed login, recorded: the account's preference record it is
// given, the territories written to the install settings and the notices handed back. The
// server-kept preferences are the real ones on a live context (they keep timers there), else only
// counted.
struct ILoginClients
{
    static inline bool s_hasRecord;
    static inline std::vector<uint8_t> s_record;
    static inline std::vector<uint32_t> s_installTerritories;
    static inline std::vector<uintptr_t> s_notices;
    static inline unsigned s_resets, s_loads;
    static bool Record(TArray<uint8_t>* record)
    {
        if (!s_hasRecord)
            return false;
        record->SetCount((unsigned)s_record.size());
        if (!s_record.empty())
            memcpy(record->Ptr(), s_record.data(), s_record.size());
        return true;
    }
    static void Install(bool realPrefs)
    {
        static const UiGameClients s_counted = {
            [] { ++s_resets; }, [](unsigned, const void*) { ++s_loads; }, Record,
            [](uint32_t territory) { s_installTerritories.push_back(territory); },
            [](uintptr_t payload) { s_notices.push_back(payload); }};
        static const UiGameClients s_real = {PrefResetServerPrefs, PrefLoadAccount, Record,
                                             s_counted.writeInstallTerritory, s_counted.returnNotice};
        s_record.clear();
        s_installTerritories.clear();
        s_notices.clear();
        s_resets = s_loads = 0;
        // Without the real preferences a login brings an empty record.
        s_hasRecord = !realPrefs;
        UiGameSetClients(realPrefs ? &s_real : &s_counted);
    }
};

// A login reply of account "pat@orrendel.test" with the territory and the four words after it.
std::vector<uint8_t> ILoginReply(int32_t territory, std::array<uint32_t, 4> extra = {})
{
    std::vector<uint8_t> r(352);
    const std::u16string account = u"pat@orrendel.test";
    memcpy(r.data() + 68, account.data(), account.size() * 2);
    memcpy(r.data() + 260, &territory, 4);
    memcpy(r.data() + 264, extra.data(), 16);
    return r;
}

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
        // A completed login resets the server-kept preferences.
        PrefResetForTests();
        ILoginClients::Install(false);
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
        UiGameSetClients(nullptr);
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

// Leaving a game that character creation answers 0x1000016d for changes no stage: the game view
// goes, and neither the pregame nor an error dialog comes; unanswered, the pregame returns.
TEST_F(UiGameTest, ALeftGameThatCharacterCreationClaimsChangesNoStage)
{
    for (const bool answered : {true, false})
    {
        Broadcast(UI_MSG_TRAVEL_STARTED, {12, 0, 0});
        Broadcast(UI_MSG_AGENT_INIT_REPORTING, {});
        ASSERT_EQ(Children(), std::vector<uint32_t>{CONTROL_GAME_VIEW});
        const unsigned answering = FrameCreate(0, 0, 0x7EEE0003,
                                               [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
                                               {
                                                   if (hdr.msgId == UI_MSG_CREATION_QUERY_D && w)
                                                       *(uint32_t*)w = 1;
                                                   return FrameDefProc(hdr, w, l);
                                               },
                                               0, nullptr);
        if (answered)
            FrameRegisterMsg(answering, UI_MSG_CREATION_QUERY_D);
        Broadcast(UI_MSG_GAME_LEFT, {0});
        EXPECT_EQ(Children(), answered ? std::vector<uint32_t>{} : std::vector<uint32_t>{UI_GAME_CHILD_PREGAME})
            << answered;
        FrameDestroy(answering);
    }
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
    std::vector<uint32_t>& s_statuses = IFriendStatuses::Record();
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
    std::vector<uint32_t>& s_statuses = IFriendStatuses::Record();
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

// A stand-in for the concise skill text offer: it asks for 300 x 200 and counts its openings.
struct IConciseOffer
{
    static inline unsigned s_opened;
    static uintptr_t Proc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (hdr.msgId == FRAME_MSG_CREATE)
            ++s_opened;
        if (hdr.msgId == FRAME_MSG_MEASURE && wparam)
        {
            ((FrameMsgMeasure*)wparam)->result = {300, 200};
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
};

// After login, while account preference flag 37 is set, the Game frame opens the concise skill
// text offer (child 7) once, at its own size in the middle; with the flag clear, or with no offer
// registered, nothing is offered. The offer's answer (7 or 8) closes nothing else.
TEST_F(UiGameDialogTest, AfterLoginThePendingConciseOfferOpensOnce)
{
    std::vector<uint8_t> reply(352);
    const auto login = [&] {
        FrameNotifyParent(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_LOGIN, (uintptr_t)reply.data(),
                          reply.size());
    };
    PrefResetForTests();
    IConciseOffer::s_opened = 0;
    UiGameSetConciseOffer(IConciseOffer::Proc);
    login();
    EXPECT_EQ(Children(), std::vector<uint32_t>{UI_GAME_CHILD_PREGAME}) << "not pending";

    PrefSetFlagRaw(37, 1, 0);
    login();
    login(); // a second login while it is open
    FrameLayoutPass();
    EXPECT_EQ(Children(), (std::vector<uint32_t>{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_CONCISE_OFFER}));
    EXPECT_EQ(IConciseOffer::s_opened, 1u);
    const unsigned offer = FrameGetChild(m_game, UI_GAME_CHILD_CONCISE_OFFER);
    const Rect game = FrameGetOuterRect(m_game), at = FrameGetOuterRect(offer);
    EXPECT_FLOAT_EQ(at.x1 - at.x0, 300);
    EXPECT_FLOAT_EQ(at.y1 - at.y0, 200);
    EXPECT_FLOAT_EQ(at.x0 - game.x0, game.x1 - at.x1) << "centred across";
    EXPECT_FLOAT_EQ(at.y0 - game.y0, game.y1 - at.y1) << "centred up and down";
    FrameNotifyParent(offer, 7, 0, 0);
    EXPECT_NE(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), 0u);

    FrameDestroy(offer);
    UiGameSetConciseOffer(nullptr);
    login();
    EXPECT_EQ(Children(), std::vector<uint32_t>{UI_GAME_CHILD_PREGAME}) << "no offer registered";
    EXPECT_EQ(IConciseOffer::s_opened, 1u);
    PrefResetForTests();
}

namespace
{

void IStartLoginInterface(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    FrameInitializeForTests(640, 480);
    PrefResetForTests();
    UiContextCreate();
}

// A completed login on a live context (the preferences it writes are saved on the context's
// clock), the Game frame with the dialog module and the login's clients recorded.
class UiGameLoginTest : public evtest::EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        GameClientsRegisterOnce();
        UiDialogRegister();
        evtest::s_context = EventCreateContext(IStartLoginInterface, 0, nullptr, nullptr);
        Schedule();
        Run([this] {
            ILoginClients::Install(true);
            m_log = LogQueueCreate(0);
        });
    }

    void TearDown() override
    {
        Run([this] {
            if (m_game && FrameIsValid(m_game))
                FrameDestroy(m_game);
            UiGameSetClients(nullptr);
            UiGameSetDialogs(nullptr);
            UiLanguageResetForTests();
            NetGameClientSetAuthDataForTests(0, nullptr);
            NetGameClientSetAccountTerritoryForTests(0);
            UiContextDestroy();
            LogQueueDestroy(m_log);
        });
        FrameShutdown();
        EventFixture::TearDown();
    }

    void Run(std::function<void()> steps)
    {
        evtest::IRunInContext(std::move(steps));
        Schedule();
    }

    // A new Game frame, then the pregame's completed login with the reply.
    void Login(const std::vector<uint8_t>& reply, bool newFrame = true)
    {
        if (newFrame)
        {
            if (m_game && FrameIsValid(m_game))
                FrameDestroy(m_game);
            m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
        }
        FrameNotifyParent(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_LOGIN,
                          (uintptr_t)reply.data(), reply.size());
    }

    unsigned ErrorLines() { return LogQueueCountErrors(m_log); }

    unsigned m_game = 0;
    LogQueue* m_log = nullptr;
};

} // namespace

// The account's record of the login replaces the server-kept preferences the last account left
// (none arrived: their defaults), the account name goes to the mission client, and a territory of
// the table is kept in the install settings and value preference 21.
TEST_F(UiGameLoginTest, ALoginLoadsTheAccountsPreferencesAndKeepsItsTerritory)
{
    Run([this] {
        constexpr unsigned DISTRICT_LANGUAGE = 3; // an account value preference
        PrefSetValue(DISTRICT_LANGUAGE, 5);
        TArray<uint8_t> record;
        PrefDataBuild(PREF_LOCATION_ACCT, &record);
        ILoginClients::s_record.assign(record.Ptr(), record.Ptr() + record.Count());

        PrefSetValue(DISTRICT_LANGUAGE, 9);
        PrefSetValue(21, 2);
        ILoginClients::s_hasRecord = true;
        ErrorLines();
        Login(ILoginReply(4));
        EXPECT_EQ(PrefGetValue(DISTRICT_LANGUAGE), 5u) << "the account's record";
        EXPECT_EQ(ILoginClients::s_installTerritories, std::vector<uint32_t>{4});
        EXPECT_EQ(PrefGetValue(21), 4u);
        EXPECT_EQ(std::u16string(MissionCliGetLoginText()), u"pat@orrendel.test");
        EXPECT_EQ(FrameGetChild(m_game, UI_GAME_CHILD_ACCOUNT_EDIT), 0u);
        EXPECT_EQ(ErrorLines(), 0u);

        // Another account's login without its record: the first account's preferences do not stay.
        PrefSetValue(DISTRICT_LANGUAGE, 9);
        ILoginClients::s_hasRecord = false;
        Login(ILoginReply(6), false);
        EXPECT_EQ(PrefGetValue(DISTRICT_LANGUAGE), 18u) << "the default: no language";
        EXPECT_EQ(PrefGetValue(21), 6u);
        EXPECT_EQ(ErrorLines(), 1u);
    });
}

// With the real clients the record loaded is the authentication client's (an account without a
// territory writes no install settings); a login the server ended without the record is said and
// leaves the defaults, not asserted on, and so does an empty record, silently.
TEST_F(UiGameLoginTest, TheAuthenticationClientsRecordIsTheOneLoaded)
{
    Run([this] {
        UiGameSetClients(nullptr);
        constexpr unsigned DISTRICT_LANGUAGE = 3;
        PrefSetValue(DISTRICT_LANGUAGE, 7);
        TArray<uint8_t> record;
        PrefDataBuild(PREF_LOCATION_ACCT, &record);
        NetGameClientSetAuthDataForTests(record.Count(), record.Ptr());
        PrefSetValue(DISTRICT_LANGUAGE, 1);
        ErrorLines();
        Login(ILoginReply(-1));
        EXPECT_EQ(PrefGetValue(DISTRICT_LANGUAGE), 7u);
        EXPECT_EQ(ErrorLines(), 0u);

        NetGameClientSetAuthDataForTests(0, nullptr);
        Login(ILoginReply(-1));
        EXPECT_EQ(PrefGetValue(DISTRICT_LANGUAGE), 18u);
        EXPECT_EQ(ErrorLines(), 1u);

        // An account's first login brings an empty record: the defaults, without a word.
        static const uint8_t s_none = 0;
        NetGameClientSetAuthDataForTests(0, &s_none);
        PrefSetValue(DISTRICT_LANGUAGE, 1);
        Login(ILoginReply(-1));
        EXPECT_EQ(PrefGetValue(DISTRICT_LANGUAGE), 18u);
        EXPECT_EQ(ErrorLines(), 0u);
    });
}

// An account with no territory (-1) and the four words after it zero is asked for one in account
// editing (child 2, over the hidden pregame); a territory the table does not have is logged and
// kept nowhere.
TEST_F(UiGameLoginTest, AnAccountWithoutATerritoryOpensAccountEditing)
{
    Run([this] {
        const struct
        {
            const char* what;
            int32_t territory;
            std::array<uint32_t, 4> extra;
            bool edit;
            std::vector<uint32_t> kept;
            unsigned errorLines;
        } cases[] = {
            {"no territory", -1, {}, true, {}, 0},
            {"no territory, but an extra word", -1, {0, 0, 3, 0}, false, {}, 0},
            {"territory 0", 0, {}, false, {0}, 0},
            {"territory 7, none of the table", 7, {}, false, {}, 1},
            {"territory -5", -5, {}, false, {}, 1},
        };
        for (const auto& c : cases)
        {
            ILoginClients::s_installTerritories.clear();
            PrefSetValue(21, 2);
            ErrorLines();
            Login(ILoginReply(c.territory, c.extra));
            EXPECT_EQ(UiGetState() == UI_STATE_ACCOUNT_EDIT, c.edit) << c.what;
            EXPECT_EQ(FrameGetChild(m_game, UI_GAME_CHILD_ACCOUNT_EDIT) != 0, c.edit) << c.what;
            EXPECT_EQ(ILoginClients::s_installTerritories, c.kept) << c.what;
            EXPECT_EQ(PrefGetValue(21), c.kept.empty() ? 2u : c.kept[0]) << c.what;
            // No record arrived in this test: one line for that, one for a territory of no table.
            EXPECT_EQ(ErrorLines(), 1 + c.errorLines) << c.what;
        }
    });
}

// After login the languages are checked for the account: a text language its territory refuses
// moves to an allowed one, and only a refusal of language 7 outside its territories (reason 1)
// shows the notice (child 14) naming the language left.
TEST_F(UiGameLoginTest, ALoginMovesARefusedTextLanguageAndNamesTheRestrictedOne)
{
    Run([this] {
        const struct
        {
            const char* what;
            uint32_t language, accountTerritory;
            bool moves, notice;
        } cases[] = {
            {"language 7 in territory 1", 7, 1, true, true},
            {"language 7 in territory 5", 7, 5, false, false},
            // The territory's own language, which the preferences do not hold, is taken.
            {"language 3 in territory 6 (reason 4)", 3, 6, true, false},
            {"language 3 in territory 1", 3, 1, false, false},
        };
        for (const auto& c : cases)
        {
            UiLanguageApply(c.language, UI_LANGUAGE_USE_TEXT);
            NetGameClientSetAccountTerritoryForTests(c.accountTerritory);
            Login(ILoginReply((int32_t)c.accountTerritory));
            EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_USE_TEXT) != c.language, c.moves) << c.what;
            if (c.accountTerritory == 6)
            {
                EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_USE_TEXT), 7u) << c.what;
            }
            EXPECT_EQ(FrameGetChild(m_game, UI_GAME_CHILD_NOTICE) != 0, c.notice) << c.what;
        }
    });
}

// The mission client's notice goes back to it with its payload.
TEST_F(UiGameTest, TheMissionClientsNoticeGoesBackToIt)
{
    const uint32_t payload[2] = {3, 4};
    FrameBroadcastMsg(UI_MSG_MISSION_NOTICE, (uintptr_t)payload, 0);
    EXPECT_EQ(ILoginClients::s_notices, std::vector<uintptr_t>{(uintptr_t)payload});
    UiGameSetClients(nullptr);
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

// ---- The character summary, joining a game, the question, the skill files --------------------

// The authentication client's record of the character as a recorder keeps it: what the Game frame
// reads and what it sends (which then becomes the stored record, as the server's reply makes it).
struct ISummaryAccount
{
    static inline NetCharacter s_stored;
    static inline std::vector<std::vector<uint8_t>> s_sent;
    static inline std::u16string s_sentName;
    static inline std::vector<uint8_t> s_sentValue;
    static void Get(const char16_t*, NetCharacter* out) { *out = s_stored; }
    static void Create(const char16_t* name, const uint8_t value[16], unsigned bytes, const void* data)
    {
        s_sentName = name;
        s_sentValue.assign(value, value + 16);
        s_sent.emplace_back((const uint8_t*)data, (const uint8_t*)data + bytes);
        s_stored.dataBytes = bytes;
        memcpy(s_stored.data, data, bytes);
    }
};

// The composite module's side: the current look, its known items (all but 999) and the releases.
struct IComposite
{
    static inline bool s_has;
    static inline CompositeSummary s_look;
    static inline unsigned s_cleared;
    static int Get(CompositeSummary* out) { return s_has ? (*out = s_look, 1) : 0; }
    static bool IsItem(uint32_t id) { return id != 999; }
    static void Clear() { ++s_cleared; }
};

// A summary record written from its layout: version 7, mission (u16), mission value, appearance,
// the hall id, the bit field (chapter 0-3, level 4-8, PvP 9, secondary profession 10-13,
// visibility 14, badges 15 and 16), the count, a zero word, then {u16 id, u16 colour, u8 flags}.
struct ISummaryFields
{
    uint32_t mission, value, appearance;
    uint32_t hall[4];
    uint32_t chapter, level, pvp, secondary;
    std::vector<std::array<uint32_t, 3>> items;
};
std::vector<uint8_t> ISummaryRecord(const ISummaryFields& f)
{
    SummaryRecordWriter w;
    w.U16(7);
    w.U16(f.mission);
    w.U32(f.value);
    w.U32(f.appearance);
    for (uint32_t h : f.hall)
        w.U32(h);
    w.U32(f.chapter | f.level << 4 | f.pvp << 9 | f.secondary << 10);
    w.U8((uint32_t)f.items.size());
    w.U32(0);
    for (const auto& item : f.items)
    {
        w.U16(item[0]);
        w.U16(item[1]);
        w.U8(item[2]);
    }
    return w.bytes;
}

// The first mission of a map type, without the view flag, from `from` on.
uint32_t IMissionOfType(uint32_t type, uint32_t from = 0)
{
    for (uint32_t m = from; m < UI_MISSION_NONE; ++m)
    {
        const ConstMissionClientData* row = ConstMissionGetClientData(m);
        if (row && row->mapType == type && !(row->flags & MISSION_FLAG_VIEW))
            return m;
    }
    return UI_MISSION_NONE;
}

class UiGameSummaryTest : public UiGameTest
{
protected:
    void SetUp() override
    {
        UiGameTest::SetUp();
        static const UiGameAccount s_account = {ISummaryAccount::Get, ISummaryAccount::Create};
        static const UiGameComposite s_composite = {IComposite::Get, IComposite::IsItem, IComposite::Clear};
        UiGameSetAccount(&s_account);
        UiGameSetComposite(&s_composite);
        // The preferred district reads the preferences.
        PrefResetForTests();
        ISummaryAccount::s_sent.clear();
        ISummaryAccount::s_stored = {};
        IComposite::s_has = true;
        IComposite::s_cleared = 0;
        // Playing no character forgets the summary kept from before.
        UiGameJoin(m_game, 12, nullptr, 1, nullptr, 0, nullptr);
        m_session->Sent();
        m_session->ErrorLines();
    }
    void TearDown() override
    {
        UiGameSetAccount(nullptr);
        UiGameSetComposite(nullptr);
        UiGameTest::TearDown();
    }
    static uint32_t Appearance(uint32_t profession) { return CharDataAppearanceMake(3, profession) | 0x5; }
};

// The game server asks for the summary (433 {mission, location flag, value}): the current look and
// location replace the stored summary's and a change goes to the authentication server with the
// player's name and character id; an item the composite module does not know is left out, and a
// profession beyond the table sends nothing; both are logged. Leaving the game sends the player's
// last mission without a value and releases the current composite.
TEST_F(UiGameSummaryTest, TheServersRequestAndLeavingTheGameSendTheChangedSummary)
{
    const uint32_t played = IMissionOfType(1);
    const uint32_t asked = IMissionOfType(1, played + 1);
    ASSERT_LT(asked, UI_MISSION_NONE);
    const uint32_t stored = Appearance(2);
    const std::vector<uint8_t> before = ISummaryRecord({10, 0x1234, stored, {}, 2, 20, 0, 3, {{500, 7, 0}}});
    ISummaryAccount::s_stored.dataBytes = (uint32_t)before.size();
    memcpy(ISummaryAccount::s_stored.data, before.data(), before.size());
    const uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    MissionCliSetCharacterGuid(guid);
    MissionCliSetPlayerName(u"Ada Vell");
    ASSERT_TRUE(m_session->Send(409, {Realm::W(1), Realm::W(played), Realm::W(MISSION_MAP_GAME), Realm::W(1),
                                      Realm::W(0), Realm::W(0)}));
    m_session->ErrorLines();

    const uint32_t look = Appearance(4);
    struct Step
    {
        const char* what;
        uint32_t appearance;
        std::vector<std::array<uint32_t, 3>> items; // {id, colour, tint}
        std::vector<uint32_t> request;              // {mission, location flag, value}; empty: leave the game
        std::vector<uint8_t> sent;                  // empty: nothing sent
        unsigned errors;
    };
    const Step steps[] = {
        {"a new look and place", look, {{1001, 5, 0}, {1002, 6, 43}}, {asked, 1, 0x99},
         ISummaryRecord({asked, 0x99, look, {}, 2, 20, 0, 3, {{1001, 5, 0}, {1002, 6, 43}}}), 0},
        {"the same again", look, {{1001, 5, 0}, {1002, 6, 43}}, {asked, 1, 0x99}, {}, 0},
        {"without the location flag the place stays", look, {{1001, 5, 0}}, {played, 0, 7},
         ISummaryRecord({asked, 0x99, look, {}, 2, 20, 0, 3, {{1001, 5, 0}}}), 0},
        {"an unknown item is left out", look, {{999, 1, 0}, {1003, 8, 0}}, {asked, 1, 0x99},
         ISummaryRecord({asked, 0x99, look, {}, 2, 20, 0, 3, {{1003, 8, 0}}}), 1},
        {"a profession beyond the table", Appearance(11), {}, {asked, 1, 0x99}, {}, 1},
        {"mission 877: the player's last mission", look, {}, {UI_MISSION_NONE, 1, 3},
         ISummaryRecord({played, 3, look, {}, 2, 20, 0, 3, {}}), 0},
        {"leaving the game", look, {{1004, 2, 0}}, {},
         ISummaryRecord({played, 0, look, {}, 2, 20, 0, 3, {{1004, 2, 0}}}), 0},
    };
    for (const Step& step : steps)
    {
        IComposite::s_look = {step.appearance, (uint32_t)step.items.size(), {}, {}, {}};
        for (size_t i = 0; i < step.items.size(); ++i)
        {
            IComposite::s_look.itemIds[i] = step.items[i][0];
            IComposite::s_look.dyeColors[i] = step.items[i][1];
            IComposite::s_look.dyeTints[i] = step.items[i][2];
        }
        ISummaryAccount::s_sent.clear();
        if (step.request.empty())
            Broadcast(UI_MSG_GAME_LEFT, {0});
        else
            ASSERT_TRUE(m_session->Send(433, {Realm::W(step.request[0]), Realm::W(step.request[1]),
                                              Realm::W(step.request[2])}))
                << step.what;
        if (step.sent.empty())
            EXPECT_TRUE(ISummaryAccount::s_sent.empty()) << step.what;
        else
        {
            ASSERT_EQ(ISummaryAccount::s_sent.size(), 1u) << step.what;
            EXPECT_EQ(ISummaryAccount::s_sent[0], step.sent) << step.what;
            EXPECT_EQ(ISummaryAccount::s_sentName, u"Ada Vell") << step.what;
            EXPECT_EQ(ISummaryAccount::s_sentValue, std::vector<uint8_t>(guid, guid + 16)) << step.what;
        }
        EXPECT_EQ(m_session->ErrorLines(), step.errors) << step.what;
    }
    EXPECT_EQ(IComposite::s_cleared, 1u);
    // Without a composite there is nothing to send.
    ISummaryAccount::s_sent.clear();
    IComposite::s_has = false;
    ASSERT_TRUE(m_session->Send(433, {Realm::W(played), Realm::W(1), Realm::W(1)}));
    EXPECT_TRUE(ISummaryAccount::s_sent.empty());
}

// Character creation holding the game answers 0x1000016c: leaving it then sends no summary.
TEST_F(UiGameSummaryTest, NoSummaryWhileCharacterCreationHoldsTheGame)
{
    MissionCliSetPlayerName(u"Ada Vell");
    ASSERT_TRUE(m_session->Send(409, {Realm::W(1), Realm::W(IMissionOfType(1)), Realm::W(MISSION_MAP_GAME),
                                      Realm::W(1), Realm::W(0), Realm::W(0)}));
    IComposite::s_look = {Appearance(4), 0, {}, {}, {}};
    const unsigned answering = FrameCreate(0, 0, 0x7EEE0002,
                                           [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
                                           {
                                               if (hdr.msgId == UI_MSG_CREATION_QUERY_C && w)
                                                   *(uint32_t*)w = 1;
                                               return FrameDefProc(hdr, w, l);
                                           },
                                           0, nullptr);
    FrameRegisterMsg(answering, UI_MSG_CREATION_QUERY_C);
    ASSERT_EQ(UiGameUploadCharacterSummary(UI_MISSION_NONE, 1, 0), 1) << "asked directly it is sent";
    ISummaryAccount::s_sent.clear();
    IComposite::s_look.appearance = Appearance(5);
    FrameDestroy(m_game);
    m_game = 0;
    EXPECT_TRUE(ISummaryAccount::s_sent.empty());
    FrameDestroy(answering);
}

// Joining chooses its target: the mission given, the district key, mission 0 for "resetmap" or
// without a character, the summary's hall id or last mission; a target beyond the missions or of
// type 21 becomes mission 0. Play starts and the friend status 4 becomes 1.
TEST_F(UiGameSummaryTest, JoiningTravelsToTheTargetOfTheCharacter)
{
    std::vector<uint32_t>& s_statuses = IFriendStatuses::Record();
    const uint32_t outpost = IMissionOfType(0);
    const uint32_t type21 = IMissionOfType(21);
    ASSERT_LT(outpost, UI_MISSION_NONE);
    const uint32_t key[4] = {0x11, 0x22, 0x33, 0x44};
    const uint32_t none[4] = {};
    const std::vector<uint8_t> atOutpost = ISummaryRecord({outpost, 1, Appearance(1), {}, 1, 3, 0, 0, {}});
    const std::vector<uint8_t> inHall = ISummaryRecord({outpost, 1, Appearance(1), {7, 8, 9, 10}, 1, 3, 0, 0, {}});
    const std::vector<uint8_t> beyond = ISummaryRecord({900, 1, Appearance(1), {}, 1, 3, 0, 0, {}});
    struct Case
    {
        const char* what;
        uint32_t mission;
        const uint32_t* key;
        const char16_t* name;
        std::vector<uint8_t> data;
        const char16_t* params;
        uint16_t command;
        std::vector<uint32_t> start; // the first words the server reads
        unsigned errors;
    } cases[] = {
        {"a mission", 12, none, u"Ada", atOutpost, u"", 177, {12}, 0},
        {"a district key", UI_MISSION_NONE, key, u"Ada", atOutpost, u"", 176, {0x11, 0x22, 0x33, 0x44, 0}, 0},
        {"resetmap", UI_MISSION_NONE, none, u"Ada", atOutpost, u"-resetmap", 177, {0}, 0},
        {"no character", UI_MISSION_NONE, none, nullptr, {}, u"", 177, {0}, 0},
        {"the summary's hall", UI_MISSION_NONE, none, u"Ada", inHall, u"", 176, {7, 8, 9, 10, 0}, 0},
        {"the summary's mission", UI_MISSION_NONE, none, u"Ada", atOutpost, u"", 177, {outpost}, 0},
        {"a summary beyond the missions", UI_MISSION_NONE, none, u"Ada", beyond, u"", 177, {0}, 0},
        {"a summary that does not decode", UI_MISSION_NONE, none, u"Ada", {7, 0, 1}, u"", 177, {0}, 1},
        {"a mission of type 21", type21, none, u"Ada", atOutpost, u"", 177, {0}, 0},
    };
    m_session->Sent();
    for (const Case& c : cases)
    {
        if (c.mission == type21 && type21 == UI_MISSION_NONE)
            continue; // no mission of type 21 in the table
        ParamParseTextForTests(c.params);
        s_statuses.clear();
        UiGameJoin(m_game, c.mission, c.key, 4, c.name, (unsigned)c.data.size(), c.data.data());
        const std::vector<Message> sent = m_session->Sent();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].id, c.command) << c.what;
        const std::vector<uint32_t> words = IWordsOf(sent[0]);
        ASSERT_GE(words.size(), c.start.size()) << c.what;
        EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + c.start.size()), c.start) << c.what;
        EXPECT_EQ(words.back(), 0u) << c.what << ": flags";
        EXPECT_EQ(s_statuses, std::vector<uint32_t>{1}) << c.what;
        EXPECT_EQ(m_session->ErrorLines(), c.errors) << c.what;
    }
    ParamParseTextForTests(u"");
    // Playing the start record's account: no character, mission 0.
    Broadcast(UI_MSG_PLAY_ACCOUNT);
    const std::vector<Message> sent = m_session->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 177);
    EXPECT_EQ(IWordsOf(sent[0])[0], 0u);
    FriendSetNet(nullptr);
}

// Playing from character selection: the pregame's play record names the character to the mission
// client and travels to the place its summary keeps, with the chosen status.
TEST_F(UiGameSummaryTest, ThePregamesPlayRecordPlaysTheCharacter)
{
    std::vector<uint32_t>& s_statuses = IFriendStatuses::Record();
    const uint32_t outpost = IMissionOfType(0);
    ASSERT_LT(outpost, UI_MISSION_NONE);
    const std::vector<uint8_t> summary = ISummaryRecord({outpost, 1, Appearance(1), {}, 1, 3, 0, 0, {}});
    UiChPlayRecord play = {};
    for (unsigned i = 0; i < 16; ++i)
        play.value[i] = (uint8_t)(0xA0 + i);
    std::u16string(u"Tamsin Oro").copy(play.name, 20);
    play.summaryBytes = (uint32_t)summary.size();
    std::copy(summary.begin(), summary.end(), play.summary);
    play.status = 3;
    m_session->Sent();
    s_statuses.clear();
    FrameNotifyParent(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_PLAY, (uintptr_t)&play, 0);
    const std::vector<Message> sent = m_session->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 177);
    EXPECT_EQ(IWordsOf(sent[0])[0], outpost);
    EXPECT_EQ(s_statuses, std::vector<uint32_t>{3});
    EXPECT_EQ(std::u16string(MissionCliGetPlayerName()), u"Tamsin Oro");
    EXPECT_EQ(memcmp(MissionCliGetCharacterGuid(), play.value, 16), 0);
    FriendSetNet(nullptr);
}

// Without a game connection a travel goes through the mission client: the authentication server is
// asked for a game server for the target (map travel: travel code, two values, territory, the
// player's name and character, a target record, an extra value), which the mission client then
// connects to. A mission travels by its game type (map type 0 without the region flag: type 5;
// map type 2 with it: type 1) with its district number and territory and the language as the
// extra; a district key by travel code 2 with the key as the target; the outpost as game type 1,
// mission 0, the current territory (-3) and extra -1. Nothing goes out on a game connection.
TEST_F(UiGameSummaryTest, WithoutAGameConnectionTheMissionClientTravelsToTheTarget)
{
    static std::vector<std::vector<int64_t>> s_travels;
    static std::vector<std::vector<uint8_t>> s_targets;
    s_travels.clear();
    s_targets.clear();
    static const MissionCliNet s_net = {
        [] {},
        [](int32_t code, uint32_t v1, uint32_t v2, int territory, const char16_t* name, const uint8_t id[16],
           const uint8_t target[16], uint32_t extra)
        {
            s_travels.push_back({code, v1, v2, territory, (int64_t)(int32_t)extra, id[0], id[15]});
            EXPECT_EQ(std::u16string(name), u"Tamsin Oro");
            s_targets.emplace_back(target, target + 16);
        },
        [](uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) {},
        [](uint32_t) {},
        [](int) {},
    };
    const uint32_t outpost = IMissionOfType(0), region = IMissionOfType(2);
    ASSERT_LT(outpost, UI_MISSION_NONE);
    MissionCliSetNet(&s_net);
    MissionCliSetPlayerName(u"Tamsin Oro");
    uint8_t guid[16] = {};
    guid[0] = 0xA1;
    guid[15] = 0xAF;
    MissionCliSetCharacterGuid(guid);
    m_session->Sent();
    GcGameCmdSetConnForTests(nullptr);
    const uint32_t key[4] = {0x11, 0x22, 0x33, 0x44};
    UiGameTravel(m_game, UiTravelTarget::ByMission(outpost, 4, 2, 1), 0);
    if (region < UI_MISSION_NONE)
        UiGameTravel(m_game, UiTravelTarget::ByMission(region, 0, -1, -3), 0);
    UiGameTravel(m_game, UiTravelTarget::ByKey(key), 0);
    UiTravelTarget home = UiTravelTarget::NoTarget();
    home.kind = UiTravelTarget::KIND_OUTPOST;
    UiGameTravel(m_game, home, 0);
    GcGameCmdSetConnForTests(m_session->Conn());
    MissionCliSetNet(nullptr);
    std::vector<std::vector<int64_t>> expected = {{5, outpost, 4, 1, 2, 0xA1, 0xAF}};
    if (region < UI_MISSION_NONE)
        expected.push_back({1, region, 0, -3, -1, 0xA1, 0xAF});
    expected.push_back({2, 0, 0, -3, -1, 0xA1, 0xAF});
    expected.push_back({1, 0, 0, -3, -1, 0xA1, 0xAF});
    EXPECT_EQ(s_travels, expected);
    ASSERT_EQ(s_targets.size(), expected.size());
    const std::vector<uint8_t> keyBytes = {0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0, 0x44, 0, 0, 0};
    EXPECT_EQ(s_targets[s_targets.size() - 2], keyBytes);
    EXPECT_EQ(s_targets.back(), std::vector<uint8_t>(16, 0));
    EXPECT_TRUE(m_session->Sent().empty());
}

// The map the mission client loads is the agents' world: its rectangle (the default map's, -3072
// to 3072 each way) takes the server's agents, which a point outside it would not.
TEST_F(UiGameTest, TheLoadedMapsRectangleIsTheAgentsWorld)
{
    AgentSetWorldRect({0, 0, 0, 0});
    uint32_t result = 0;
    const MissionMapLoad load = {u"(null)", 12, MISSION_MAP_GAME, 100.0f, 200.0f, 0.0f, 0, &result};
    FrameBroadcastMsg(UI_MSG_MAP_LOAD, (uintptr_t)&load, 0);
    EXPECT_EQ(result, 1u);
    Rect world;
    AgentGetWorldRect(&world);
    EXPECT_LE(world.x0, -3072.0f);
    EXPECT_LE(world.y0, -3072.0f);
    EXPECT_GE(world.x1, 3072.0f);
    EXPECT_GE(world.y1, 3072.0f);
    EXPECT_LT(world.x1, 3072.0f + 4096.0f); // the map's, with a margin, not any rectangle
    MapDestroy();
}

// The skill files a manifest brought reach the game view's skill module.
TEST_F(UiGameTest, SkillFilesGoToTheSkillModule)
{
    static std::vector<uint32_t> s_files;
    s_files.clear();
    UiGameSetSkillFilesProc([](unsigned count, const uint32_t* ids) { s_files.assign(ids, ids + count); });
    const uint32_t ids[] = {300, 301, 302};
    const uintptr_t payload[2] = {3, (uintptr_t)ids};
    FrameBroadcastMsg(UI_MSG_SKILL_FILES, (uintptr_t)payload, 0);
    UiGameSetSkillFilesProc(nullptr);
    EXPECT_EQ(s_files, (std::vector<uint32_t>{300, 301, 302}));
}

// The party client's reason (game message 486) asks whether to travel again: Yes (button 6)
// repeats the last travel request, No (button 4) lets the pregame take input again.
TEST_F(UiGameDialogTest, TheReasonQuestionRepeatsTheTravelOnYes)
{
    static unsigned s_inputs;
    s_inputs = 0;
    const unsigned listener = FrameCreate(0, 0, 0x7EEE0003,
                                          [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
                                          {
                                              if (hdr.msgId == UI_MSG_PREGAME_INPUT)
                                                  ++s_inputs;
                                              return FrameDefProc(hdr, w, l);
                                          },
                                          0, nullptr);
    FrameRegisterMsg(listener, UI_MSG_PREGAME_INPUT);
    Broadcast(UI_MSG_TRAVEL_OUTPOST);
    m_session->Sent();
    const struct
    {
        const char* what;
        uint32_t button;
        std::vector<uint16_t> sent;
        unsigned inputs;
    } cases[] = {
        {"yes", DLG_MSG_CHILD_BUTTON6, {178}, 0},
        {"no", DLG_MSG_CHILD_BUTTON4, {}, 1},
    };
    for (const auto& c : cases)
    {
        s_inputs = 0;
        ASSERT_TRUE(m_session->Send(486, {Realm::W(0)})) << c.what;
        const unsigned question = FrameGetChild(m_game, UI_GAME_CHILD_QUESTION);
        ASSERT_NE(question, 0u) << c.what;
        const unsigned button = FrameGetChild(question, c.button);
        ASSERT_NE(button, 0u) << c.what;
        FrameSendMsg(button, CTLBTN_MSG_CLICK, 0, 0);
        std::vector<uint16_t> ids;
        for (const Message& m : m_session->Sent())
            ids.push_back(m.id);
        EXPECT_EQ(ids, c.sent) << c.what;
        EXPECT_EQ(s_inputs, c.inputs) << c.what;
    }
    FrameDestroy(listener);
}

// A low-priority manifest (type 3) that arrives while the loading screen tracks the download is
// dropped; once the screen has gone the same manifest is fetched. A manifest of
// a higher priority (type 0) is fetched meanwhile. With nothing to fetch here a fetched manifest
// completes at once: type 0 tells the server so (136), type 3 asks for the next mission (146).
TEST_F(UiGameTest, ALowPriorityManifestDuringTheLoadingScreenIsDropped)
{
    PrefResetForTests();
    DownloadApiResetForTests();
    DownloadSetEnabled(0);
    UiGameSetLoadingScreen(LdFrameProc);
    ASSERT_TRUE(m_session->Send(409, {Realm::W(1), Realm::W(4), Realm::W(MISSION_MAP_OUTPOST), Realm::W(1),
                                      Realm::W(0), Realm::W(0)}));
    Broadcast(UI_MSG_TRAVEL_STARTED, {12, 0, 0});
    ASSERT_EQ(UiGetState(), UI_STATE_LOADING);
    ASSERT_NE(DownloadIsLoadingScreenActive(), 0);
    const auto manifest = [&](uint32_t type)
    {
        m_session->Sent();
        EXPECT_TRUE(m_session->Send(408, {Realm::W(1)}));
        EXPECT_TRUE(m_session->Send(406, {Realm::B({2, 0, 10, 0, 0, 0, 0})}));
        EXPECT_TRUE(m_session->Send(407, {Realm::W(type), Realm::W(21), Realm::W(2)}));
        std::vector<uint16_t> ids;
        for (const Message& m : m_session->Sent())
            ids.push_back(m.id);
        return ids;
    };
    EXPECT_EQ(manifest(3), std::vector<uint16_t>{}) << "dropped while loading";
    EXPECT_EQ(manifest(0), std::vector<uint16_t>{136}) << "fetched while loading";
    Broadcast(UI_MSG_GAME_LEFT, {0});
    ASSERT_EQ(UiGetState(), UI_STATE_PREGAME);
    EXPECT_EQ(DownloadIsLoadingScreenActive(), 0);
    EXPECT_EQ(manifest(3), std::vector<uint16_t>{146}) << "fetched after loading";
    UiGameSetLoadingScreen(nullptr);
    DownloadApiResetForTests();
}

} // namespace

namespace
{

// A login screen that records its creation and, on message 1000, notifies its parent as a login
// frame does: wparam the notification, lparam its parameter.
struct IFakeLogin
{
    static inline unsigned s_created;
    static uintptr_t Proc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (hdr.msgId == FRAME_MSG_CREATE)
            ++s_created;
        if (hdr.msgId == 1000)
        {
            FrameNotifyParent(hdr.frameId, (uint32_t)wparam, lparam, 0);
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
};

// The codes and notifications the pregame's parent got.
struct IPregameNotes
{
    static inline std::vector<std::pair<uint32_t, uintptr_t>> s_notes;
    static uintptr_t Proc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            s_notes.push_back({n.notifyId, n.wparam});
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
};

} // namespace

// The pregame stand-in hosts the login screen: login state while it shows; a completed login goes
// to the Game frame with the kept reply, which hands it back, and the stand-in then stands for
// character selection; the login screen's account notifications go up renumbered.
TEST_F(UiGameTest, ThePregameStandInHostsTheLoginScreenUntilTheLoginIsDone)
{
    UiStandInSetLoginScreen(IFakeLogin::Proc);
    FrameDestroy(m_game);
    IFakeLogin::s_created = 0;
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
    const unsigned pregame = FrameGetChild(m_game, UI_GAME_CHILD_PREGAME);
    const unsigned login = FrameGetChild(pregame, UI_STANDIN_CHILD_LOGIN);
    ASSERT_NE(login, 0u);
    EXPECT_EQ(IFakeLogin::s_created, 1u);
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);

    const std::vector<uint8_t> reply(NET_LOGIN_RECORD_BYTES, 0);
    const uint8_t* kept = reply.data();
    FrameSendMsg(login, 1000, UI_STANDIN_LOGIN_DONE, (uintptr_t)&kept);
    EXPECT_TRUE(!FrameIsValid(login) || FrameIsDestroying(login));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);
    EXPECT_EQ(Children(), std::vector<uint32_t>{UI_GAME_CHILD_PREGAME});

    // Under another parent: creating and editing an account go up as the pregame's 7 and 10.
    const unsigned parent = FrameCreate(0, 0, 30, IPregameNotes::Proc, 0, nullptr);
    const unsigned other = FrameCreate(parent, 0, UI_GAME_CHILD_PREGAME, UiStandInFrameProc, UI_STANDIN_PREGAME, nullptr);
    const unsigned otherLogin = FrameGetChild(other, UI_STANDIN_CHILD_LOGIN);
    ASSERT_NE(otherLogin, 0u);
    IPregameNotes::s_notes.clear();
    int32_t territory = 1;
    FrameSendMsg(otherLogin, 1000, UI_STANDIN_LOGIN_CREATE_ACCOUNT, (uintptr_t)&territory);
    FrameSendMsg(otherLogin, 1000, UI_STANDIN_LOGIN_EDIT_ACCOUNT, 0);
    FrameSendMsg(otherLogin, 1000, UI_STANDIN_LOGIN_DONE, (uintptr_t)&kept);
    const std::vector<std::pair<uint32_t, uintptr_t>> want = {
        {UI_PREGAME_NOTIFY_CREATE_ACCOUNT, (uintptr_t)&territory},
        {UI_PREGAME_NOTIFY_EDIT_ACCOUNT, 0},
        {UI_PREGAME_NOTIFY_LOGIN, (uintptr_t)kept}};
    EXPECT_EQ(IPregameNotes::s_notes, want);
    FrameDestroy(parent);
    UiStandInSetLoginScreen(nullptr);
}

namespace
{

// A registered pregame: how it was created and the login reply handed to it.
struct IFakePregame
{
    static inline std::vector<bool> s_withLogin;
    static inline const uint8_t* s_reply;
    static inline uintptr_t s_replyBytes;
    static uintptr_t Proc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (hdr.msgId == FRAME_MSG_CREATE)
            s_withLogin.push_back(*(const uintptr_t*)wparam != 0);
        if (hdr.msgId == UI_GAME_MSG_LOGIN_REPLY)
        {
            s_reply = (const uint8_t*)wparam;
            s_replyBytes = lparam;
            return 1;
        }
        if (hdr.msgId == 1000)
        {
            FrameNotifyParent(hdr.frameId, UI_PREGAME_NOTIFY_LOGIN, wparam, lparam);
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
};

} // namespace

// With a pregame registered the Game frame creates it in place of the stand-in: at start with a
// login parameter, back from a game without one (character selection); the pregame's login
// notification (the reply and its length) comes back to it as the login reply.
TEST_F(UiGameTest, TheRegisteredPregameOpensOnLoginAtStartAndOnSelectionAfterAGame)
{
    UiGameSetPregameScreen(IFakePregame::Proc);
    IFakePregame::s_withLogin.clear();
    FrameDestroy(m_game);
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
    const std::vector<uint8_t> reply(NET_LOGIN_RECORD_BYTES, 0);
    FrameSendMsg(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), 1000, (uintptr_t)reply.data(), reply.size());
    EXPECT_EQ(IFakePregame::s_reply, reply.data());
    EXPECT_EQ(IFakePregame::s_replyBytes, reply.size());

    Broadcast(UI_MSG_TRAVEL_STARTED, {12, 0, 0});
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    Broadcast(UI_MSG_GAME_LEAVE, {1, 1});
    Broadcast(UI_MSG_GAME_LEFT, {0});
    EXPECT_EQ(Children(), std::vector<uint32_t>{UI_GAME_CHILD_PREGAME});
    EXPECT_EQ(IFakePregame::s_withLogin, (std::vector<bool>{true, false}));
    FrameDestroy(m_game);
    UiGameSetPregameScreen(nullptr);
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
}

namespace
{

// A creation screen that keeps its create parameter.
struct IFakeCreation
{
    static inline std::vector<UiCreateParam> s_params;
    static uintptr_t Proc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (hdr.msgId == FRAME_MSG_CREATE && wparam && *(const uintptr_t*)wparam)
            s_params.push_back(*(const UiCreateParam*)*(const uintptr_t*)wparam);
        return FrameDefProc(hdr, wparam, lparam);
    }
};

// A registered store: the words it was opened with; message 1001 closes it as the store does.
struct IFakeStore
{
    static inline std::vector<uint32_t> s_words;
    static uintptr_t Proc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (hdr.msgId == FRAME_MSG_CREATE)
        {
            const uint32_t* words = *(const uint32_t* const*)wparam;
            s_words.assign(words, words + 3);
        }
        if (hdr.msgId == 1001)
        {
            FrameNotifyParent(hdr.frameId, FRAME_NOTIFY_EX, 0, 0);
            FrameDestroy(hdr.frameId);
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
};

// The pregame's messages in order: 97 (show) with its flag, 96.
struct IStorePregame
{
    static inline std::vector<std::string> s_msgs;
    static uintptr_t Proc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (hdr.msgId == UI_PREGAME_MSG_SHOW || hdr.msgId == UI_PREGAME_MSG_SELECT_FORWARD)
            s_msgs.push_back(std::to_string(hdr.msgId) + ":" + std::to_string(wparam));
        if (hdr.msgId == 1000)
        {
            FrameNotifyParent(hdr.frameId, UI_PREGAME_NOTIFY_STORE, wparam, 0);
            return 0;
        }
        if (hdr.msgId == 1002)
        {
            FrameNotifyParent(hdr.frameId, (uint32_t)wparam, lparam, 0);
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
};

// A registered account window: the styles it was made with; message 1001 closes it as the
// account windows do.
struct IFakeAccountWindow
{
    static inline std::vector<uint32_t> s_styles;
    static inline std::vector<int32_t> s_territories; // of the creation windows' parameters
    static uintptr_t Proc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (hdr.msgId == FRAME_MSG_CREATE)
        {
            s_styles.push_back(FrameTestStyles(hdr.frameId, 0xffffffff));
            if (const int32_t* territory = *(const int32_t* const*)wparam)
                s_territories.push_back(*territory);
        }
        if (hdr.msgId == 1001)
        {
            FrameNotifyParent(hdr.frameId, FRAME_NOTIFY_EX, 0, 0);
            FrameDestroy(hdr.frameId);
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
};

} // namespace

// After the pregame's kind choice, "creation may start" opens creation over the pregame once;
// without the choice, or a second time, it is ignored. Cancelling leaves the creation game.
TEST_F(UiGameTest, CreationOpensAfterTheKindChoiceAndItsCancelLeavesTheCreationGame)
{
    IFakeCreation::s_params.clear();
    UiGameSetCreationScreen(IFakeCreation::Proc);
    const unsigned pregame = FrameGetChild(m_game, UI_GAME_CHILD_PREGAME);
    Broadcast(UI_MSG_CHAR_CREATE_READY);
    EXPECT_FALSE(FrameGetChild(m_game, UI_GAME_CHILD_CHAR_CREATE)); // no choice yet
    FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_KIND_CHOSEN, 1, 0);
    Broadcast(UI_MSG_CHAR_CREATE_READY);
    const unsigned create = FrameGetChild(m_game, UI_GAME_CHILD_CHAR_CREATE);
    ASSERT_TRUE(create);
    ASSERT_EQ(IFakeCreation::s_params.size(), 1u);
    EXPECT_EQ(IFakeCreation::s_params[0].pvp, 1u);
    EXPECT_EQ(IFakeCreation::s_params[0].pregameFrame, pregame);
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_CREATE);
    Broadcast(UI_MSG_CHAR_CREATE_READY);
    EXPECT_EQ(IFakeCreation::s_params.size(), 1u);
    EXPECT_EQ(m_session->ErrorLines(), 1u);
    // Cancel: the Game frame asks the creation game to end, toward character selection.
    const unsigned listener = FrameCreate(0, 0, 0x7EEE0004,
                                          [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
                                          {
                                              if (hdr.msgId == UI_MSG_GAME_LEAVE && w)
                                                  IFakeCreation::s_params.push_back({99, ((const uint32_t*)w)[0]});
                                              return FrameDefProc(hdr, w, l);
                                          },
                                          0, nullptr);
    FrameRegisterMsg(listener, UI_MSG_GAME_LEAVE);
    FrameNotifyParent(create, 8, 0, 0);
    ASSERT_EQ(IFakeCreation::s_params.size(), 2u);
    EXPECT_EQ(IFakeCreation::s_params[1].pvp, 99u);
    EXPECT_EQ(IFakeCreation::s_params[1].pregameFrame, 0u);
    FrameDestroy(listener);
    UiGameSetCreationScreen(nullptr);
}

// What the mission client asked of the authentication side, in order.
struct ITravelNet
{
    static inline std::vector<std::string> s_calls;
    static const MissionCliNet* Net()
    {
        static const MissionCliNet net = {
            [] { s_calls.push_back("travel default"); },
            [](int32_t, uint32_t, uint32_t, int, const char16_t*, const uint8_t*, const uint8_t*, uint32_t)
            { s_calls.push_back("travel"); },
            [](uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) { s_calls.push_back("connect"); },
            [](uint32_t kind) { s_calls.push_back("cancel " + std::to_string(kind)); },
            [](int) {},
        };
        s_calls.clear();
        return &net;
    }
};

// The kind choice logs the mission client into the creation game with no character, behind the
// network wait over a disabled pregame; "may start" ends the wait; the wait's cancel cancels the
// travel, and a failed travel ends the wait as well.
TEST_F(UiGameDialogTest, TheKindChoiceLogsIntoTheCreationGameWithNoCharacterBehindAWait)
{
    MissionCliSetNet(ITravelNet::Net());
    IFakeCreation::s_params.clear();
    UiGameSetCreationScreen(IFakeCreation::Proc);
    const unsigned pregame = FrameGetChild(m_game, UI_GAME_CHILD_PREGAME);
    const uint8_t played[16] = {7, 7, 7};
    MissionCliSetCharacterGuid(played);
    MissionCliSetPlayerName(u"Aril Venn");

    FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_KIND_CHOSEN, 0, 0);
    EXPECT_EQ(ITravelNet::s_calls, std::vector<std::string>{"travel default"});
    EXPECT_EQ(std::vector<uint8_t>(MissionCliGetCharacterGuid(), MissionCliGetCharacterGuid() + 16),
              std::vector<uint8_t>(16, 0));
    EXPECT_EQ(std::u16string(MissionCliGetPlayerName()), u"");
    EXPECT_TRUE(FrameGetChild(m_game, UI_GAME_CHILD_NET_WAIT));
    EXPECT_FALSE(FrameIsEnabled(pregame));
    // The wait's cancel (its button notifies 8) cancels the travel; the pregame takes input again
    // and a late "may start" opens nothing.
    FrameNotifyParent(FrameGetChild(m_game, UI_GAME_CHILD_NET_WAIT), FRAME_NOTIFY_EX + 1, 0, 0);
    EXPECT_EQ(ITravelNet::s_calls, (std::vector<std::string>{"travel default", "cancel 15"}));
    EXPECT_FALSE(FrameGetChild(m_game, UI_GAME_CHILD_NET_WAIT));
    EXPECT_TRUE(FrameIsEnabled(pregame));
    Broadcast(UI_MSG_CHAR_CREATE_READY);
    EXPECT_FALSE(FrameGetChild(m_game, UI_GAME_CHILD_CHAR_CREATE));

    // Chosen again: a refused travel ends the wait with its error dialog.
    FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_KIND_CHOSEN, 1, 0);
    ASSERT_TRUE(FrameGetChild(m_game, UI_GAME_CHILD_NET_WAIT));
    Broadcast(UI_MSG_CONNECTION_ENDED, {5});
    EXPECT_FALSE(FrameGetChild(m_game, UI_GAME_CHILD_NET_WAIT));
    EXPECT_TRUE(FrameGetChild(m_game, UI_GAME_CHILD_ERROR_CONNECTION));
    EXPECT_TRUE(FrameIsEnabled(pregame));

    // Chosen a third time: "may start" ends the wait and opens creation for a PvP character.
    FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_KIND_CHOSEN, 1, 0);
    Broadcast(UI_MSG_CHAR_CREATE_READY);
    EXPECT_FALSE(FrameGetChild(m_game, UI_GAME_CHILD_NET_WAIT));
    EXPECT_TRUE(FrameIsEnabled(pregame));
    ASSERT_TRUE(FrameGetChild(m_game, UI_GAME_CHILD_CHAR_CREATE));
    ASSERT_EQ(IFakeCreation::s_params.size(), 1u);
    EXPECT_EQ(IFakeCreation::s_params[0].pvp, 1u);
    UiGameSetCreationScreen(nullptr);
    MissionCliSetNet(nullptr);
}

// The pregame's store request hides it and opens the registered store as child 4 with the three
// words, over the whole game frame; the store's closing shows the pregame again.
TEST_F(UiGameTest, ThePregamesStoreRequestOpensTheStoreAndItsClosingShowsThePregame)
{
    UiGameSetPregameScreen(IStorePregame::Proc);
    UiGameSetStoreScreen(IFakeStore::Proc);
    IStorePregame::s_msgs.clear();
    FrameDestroy(m_game);
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
    const uint32_t words[3] = {0, 0x800, 1};
    FrameSendMsg(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), 1000, (uintptr_t)words, 0);
    const unsigned store = FrameGetChild(m_game, UI_GAME_CHILD_STORE);
    ASSERT_TRUE(store);
    EXPECT_EQ(IFakeStore::s_words, (std::vector<uint32_t>{0, 0x800, 1}));
    EXPECT_EQ(UiGetState(), UI_STATE_STORE);
    // It has a viewport of its own and covers the game frame (without the fill it had no size).
    EXPECT_TRUE(FrameTestStyles(store, FRAME_STYLE_VIEWPORT));
    EXPECT_TRUE(FrameTestStyles(store, FRAME_STYLE_FILL_PARENT));
    // A second request while the store is open opens nothing more.
    FrameSendMsg(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), 1000, (uintptr_t)words, 0);
    EXPECT_EQ(FrameGetChild(m_game, UI_GAME_CHILD_STORE), store);
    FrameSendMsg(store, 1001, 0, 0);
    EXPECT_EQ(IStorePregame::s_msgs, (std::vector<std::string>{"97:0", "97:1", "96:0"}));
    FrameDestroy(m_game);
    UiGameSetPregameScreen(nullptr);
    UiGameSetStoreScreen(nullptr);
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
}

// The login screen's Create account opens the creation window with the territory over the hidden
// pregame, once; its closing shows the pregame again. Text language 7 in territory 5 or 6 opens
// no window (its accounts are made on the web).
TEST_F(UiGameTest, TheLoginScreensCreateAccountOpensTheCreationWindow)
{
    UiGameSetPregameScreen(IStorePregame::Proc);
    UiGameSetAccountScreens(IFakeAccountWindow::Proc, nullptr);
    FrameDestroy(m_game);
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
    IStorePregame::s_msgs.clear();
    IFakeAccountWindow::s_territories.clear();
    const int32_t territory = 3;
    const unsigned pregame = FrameGetChild(m_game, UI_GAME_CHILD_PREGAME);
    FrameSendMsg(pregame, 1002, UI_PREGAME_NOTIFY_CREATE_ACCOUNT, (uintptr_t)&territory);
    FrameSendMsg(pregame, 1002, UI_PREGAME_NOTIFY_CREATE_ACCOUNT, (uintptr_t)&territory);
    const unsigned create = FrameGetChild(m_game, UI_GAME_CHILD_ACCOUNT_CREATE);
    ASSERT_TRUE(create);
    EXPECT_EQ(IFakeAccountWindow::s_territories, std::vector<int32_t>{3});
    FrameSendMsg(create, 1001, 0, 0);
    EXPECT_EQ(IStorePregame::s_msgs, (std::vector<std::string>{"97:0", "97:1"}));

    const unsigned language = TextGetLanguage();
    TextSetLanguage(7);
    const int32_t web = 5;
    FrameSendMsg(pregame, 1002, UI_PREGAME_NOTIFY_CREATE_ACCOUNT, (uintptr_t)&web);
    TextSetLanguage(language);
    EXPECT_FALSE(FrameGetChild(m_game, UI_GAME_CHILD_ACCOUNT_CREATE) &&
                 !FrameIsDestroying(FrameGetChild(m_game, UI_GAME_CHILD_ACCOUNT_CREATE)));
    EXPECT_EQ(IFakeAccountWindow::s_territories, std::vector<int32_t>{3});
    FrameDestroy(m_game);
    UiGameSetPregameScreen(nullptr);
    UiGameSetAccountScreens(nullptr, nullptr);
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
}

// The pregame's account requests open the editing window over the hidden pregame (the password
// reset with its style), once; its closing shows the pregame again. A lost connection of code
// 106 opens it too.
TEST_F(UiGameTest, ThePregamesAccountRequestsOpenTheEditingWindow)
{
    UiGameSetPregameScreen(IStorePregame::Proc);
    UiGameSetAccountScreens(nullptr, IFakeAccountWindow::Proc);
    FrameDestroy(m_game);
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
    for (uint32_t notify : {(uint32_t)UI_PREGAME_NOTIFY_ACCOUNT_SETTINGS, (uint32_t)UI_PREGAME_NOTIFY_EDIT_ACCOUNT})
    {
        IStorePregame::s_msgs.clear();
        IFakeAccountWindow::s_styles.clear();
        FrameSendMsg(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), 1002, notify, 0);
        FrameSendMsg(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), 1002, notify, 0);
        const unsigned edit = FrameGetChild(m_game, UI_GAME_CHILD_ACCOUNT_EDIT);
        ASSERT_TRUE(edit);
        EXPECT_EQ(UiGetState(), UI_STATE_ACCOUNT_EDIT);
        EXPECT_EQ(IFakeAccountWindow::s_styles,
                  std::vector<uint32_t>{notify == UI_PREGAME_NOTIFY_ACCOUNT_SETTINGS ? 0u : 0x2000u});
        FrameSendMsg(edit, 1001, 0, 0);
        EXPECT_EQ(IStorePregame::s_msgs, (std::vector<std::string>{"97:0", "97:1"}));
    }
    IFakeAccountWindow::s_styles.clear();
    const uint32_t ended[8] = {106};
    FrameBroadcastMsg(UI_MSG_CONNECTION_ENDED, (uintptr_t)ended, 0);
    EXPECT_TRUE(FrameGetChild(m_game, UI_GAME_CHILD_ACCOUNT_EDIT));
    EXPECT_EQ(IFakeAccountWindow::s_styles, std::vector<uint32_t>{0x4000u});
    FrameDestroy(m_game);
    UiGameSetPregameScreen(nullptr);
    UiGameSetAccountScreens(nullptr, nullptr);
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
}
