// The road of a new character through the Game frame against the realm's creation game: the
// pregame's kind choice logs the mission client in with no character, the realm's "may start"
// opens the creation frame, its requests reach the realm's codec, Create sends 139 with the typed
// name, the realm's created record is played and handed to the Game frame, which makes it the
// mission client's character and travels with it on the game connection; the realm keeps it.
#include "Tests/Support/CreateSessionClients.h"
#include "Tests/Support/GameSession.h"

#include "Base/Rtl/Endian.h"
#include "Engine/Controls/CtlEdit.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Char/CharCli.h"
#include "Tools/Realm/RealmCreation.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiNameCreator.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrFrame.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiStart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using Realm::Message;

// What the authentication side was asked: the mission client's travel and the creation's play.
struct IRoadNet
{
    static inline std::vector<std::string> s_calls;
    static inline std::map<unsigned, std::u16string> s_strings; // the string preferences

    static const MissionCliNet* Travel()
    {
        static const MissionCliNet net = {
            [] { s_calls.push_back("travel default"); },
            [](int32_t, uint32_t, uint32_t, int, const char16_t*, const uint8_t*, const uint8_t*, uint32_t)
            { s_calls.push_back("travel"); },
            [](uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) { s_calls.push_back("connect"); },
            [](uint32_t kind) { s_calls.push_back("cancel " + std::to_string(kind)); },
            [](int) {},
        };
        return &net;
    }

    static const CrFrameNet* Create()
    {
        static const CrFrameNet net = {
            [](unsigned, NetCharacter*) { return 0; },
            [](const char16_t* name)
            {
                std::string text = "play ";
                for (; *name; ++name)
                    text += (char)*name;
                s_calls.push_back(text);
            },
            [] { s_calls.push_back("cancel play"); },
            CrSendCreateRequest,
            [](unsigned pref) { return s_strings[pref].c_str(); },
            [](unsigned pref, const char16_t* text) { s_strings[pref] = text; },
        };
        return &net;
    }
};

// The Game frame's travel commands join the game channel before any connection holds it.
std::map<uint32_t, GameSession::Formatter> IRegisterTravelOnce()
{
    static bool s_registered;
    if (!s_registered)
    {
        UiGameRegister();
        s_registered = true;
    }
    return {};
}

class RealmCreationRoadTest : public ::testing::Test
{
protected:
    RealmCreationRoadTest() : s(IRegisterTravelOnce())
    {
        account.name = "ann@orrendel.test";
        account.accountId = Realm::AccountStore::NewId();
    }

    void SetUp() override
    {
        IRoadNet::s_calls.clear();
        IRoadNet::s_strings.clear();
        PrefResetForTests(); // the panels read their preferences
        CreateSessionClients::now = 90000;
        CreateSessionClients::random = 0;
        CrContextSetClients(CreateSessionClients::Get());
        MissionCliSetNet(IRoadNet::Travel());
        CrFrameSetNet(IRoadNet::Create());
        UiGameSetCreationScreen(CharCreateProc);
        UiContextCreate();
        game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
        ASSERT_TRUE(game);
    }

    void TearDown() override
    {
        if (game && FrameIsValid(game))
            FrameDestroy(game);
        UiContextDestroy();
        UiGameSetCreationScreen(nullptr);
        CrFrameSetNet(nullptr);
        CrContextSetClients(nullptr);
        MissionCliSetNet(nullptr);
    }

    // The realm serves what the client sent; what it did not serve as creation's, by id.
    std::vector<uint16_t> Serve()
    {
        std::vector<uint16_t> other;
        for (const Message& m : s.Sent())
        {
            std::string note;
            bool stored = false;
            if (!Realm::CreationOnMessage(state, account, m,
                                          [&](uint16_t id, const std::vector<Realm::Value>& values)
                                          { EXPECT_TRUE(s.Send(id, values)) << id; },
                                          &note, &stored))
            {
                other.push_back(m.id);
                others.push_back(m);
            }
            else if (m.id == 139)
                created.push_back(m);
        }
        return other;
    }

    unsigned Create() const { return FrameGetChild(game, UI_GAME_CHILD_CHAR_CREATE); }

    void Notify(uint32_t child, uint32_t notify, uintptr_t wparam = 0)
    {
        const unsigned from = FrameGetChild(Create(), child);
        ASSERT_TRUE(from) << child;
        FrameNotifyParent(from, notify, wparam, 0);
    }

    GameSession s;
    Realm::Account account;
    Realm::CreationState state;
    std::vector<Message> created;
    std::vector<Message> others; // what the realm did not serve as creation's
    unsigned game = 0;
};

TEST_F(RealmCreationRoadTest, TheKindChoiceReachesTheCreationGameAndTheCreatedCharacterIsPlayed)
{
    const unsigned pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
    ASSERT_TRUE(pregame);
    FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_KIND_CHOSEN, 0, 0);
    EXPECT_EQ(IRoadNet::s_calls, std::vector<std::string>{"travel default"});
    EXPECT_FALSE(Create());

    // The connection is up: the realm's creation game opens, the client answers 138.
    Realm::CreationBegin([&](uint16_t id, const std::vector<Realm::Value>& v) { EXPECT_TRUE(s.Send(id, v)); });
    ASSERT_TRUE(Create());
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_CREATE);
    EXPECT_EQ(Serve(), std::vector<uint16_t>{});

    // The steps: a chapter card asks the realm for its profession, which dresses the character.
    for (unsigned step = 0; step < 5; ++step)
        Notify(CR_CHILD_STATE_NEXT, FRAME_NOTIFY_EX);
    EXPECT_EQ(Serve(), std::vector<uint16_t>{});
    EXPECT_NE(state.profession, 0u);

    // The typed name makes the frame ready; Create sends 139.
    const unsigned nameEntry = FrameGetChild(FrameGetChild(Create(), CR_CHILD_NAME), 1);
    ASSERT_TRUE(nameEntry);
    const unsigned edit = FrameGetChild(nameEntry, UI_NAME_CHILD_EDIT);
    CtlEditSetText(edit, u"Ann Bell");
    FrameNotifyParent(edit, FRAME_NOTIFY_EX, 0, 0); // as typing tells the entry
    const unsigned createButton = FrameGetChild(Create(), CR_CHILD_STATE_CREATE);
    ASSERT_TRUE(createButton);
    EXPECT_TRUE(FrameIsEnabled(createButton));
    Notify(CR_CHILD_STATE_CREATE, FRAME_NOTIFY_EX);
    EXPECT_EQ(Serve(), std::vector<uint16_t>{});
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].values[0].text, u"Ann Bell");
    EXPECT_EQ(created[0].values[2].words[0], 0u); // no mode option chosen

    // The realm kept it; the client plays it and, the play granted, the Game frame takes it on.
    ASSERT_EQ(account.characters.size(), 1u);
    EXPECT_EQ(account.characters[0].name, u"Ann Bell");
    EXPECT_EQ(IRoadNet::s_calls.back(), "play Ann Bell");
    // The granted play's event reaches the frame through the event context, which a game session
    // does not run (the frame's own test covers it): the frame hands on its record as it then does.
    const Realm::Character& kept = account.characters[0];
    UiCreatedRecord record = {};
    memcpy(record.value, kept.id.data(), sizeof(record.value));
    memcpy(record.name, u"Ann Bell", sizeof(u"Ann Bell"));
    record.value5 = LeLoad16(kept.data.data() + 2); // the summary's mission
    record.summaryBytes = (uint32_t)kept.data.size();
    memcpy(record.summary, kept.data.data(), kept.data.size());
    FrameNotifyParent(Create(), CR_NOTIFY_CREATED, (uintptr_t)&record, 0);
    EXPECT_EQ(std::u16string(MissionCliGetPlayerName()), u"Ann Bell");
    EXPECT_EQ(std::vector<uint8_t>(MissionCliGetCharacterGuid(), MissionCliGetCharacterGuid() + 16),
              std::vector<uint8_t>(account.characters[0].id.begin(), account.characters[0].id.end()));
    // Joining travels on the game connection: 177 to the record's mission, any territory.
    EXPECT_EQ(Serve(), std::vector<uint16_t>{177});
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].values[0].words[0], record.value5);
    EXPECT_EQ((int32_t)others[0].values[1].words[0], -3);
}

} // namespace
