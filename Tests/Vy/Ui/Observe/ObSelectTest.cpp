// The observer game selection window over a fake observe table: games filed by category (type 6
// and types above 9 under "other"), rows by running time, the first game selected and shown on
// the card; games gone leave and take their emptied category along; collapsing stores the
// category's flag and takes its games out of the automatic choice; a pending request holds the
// observe button until the answer; an empty table shows the no-games view; the table is asked for
// every 15 seconds; the automatic choice observes after its countdown and never the same game
// twice in a row.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Ui/Observe/ObLocal.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

struct IFake
{
    std::vector<MissionObserveGame> games;
    std::map<unsigned, uint32_t> flags;
    std::vector<std::string> sent;
    unsigned requests = 0;
    uint32_t random = 0;
    uint32_t clock = 1000;
};
IFake s_fake;

MissionObserveGame IGameOf(uint32_t key, uint32_t type, uint32_t event, uint32_t minutes,
                           uint32_t teams = 2)
{
    MissionObserveGame g = {};
    g.gameKey = key;
    g.mission = 75;
    g.minutes = minutes;
    g.value3 = type;
    g.value4 = event;
    g.value5 = teams;
    g.teamCount = teams;
    for (unsigned t = 0; t < teams; ++t)
    {
        g.teams[t].value = t + 1;
        g.teams[t].name = t ? u"Blue" : u"Red";
    }
    return g;
}

const ObWorld s_world = {
    [] { return (unsigned)s_fake.games.size(); },
    [](unsigned index) -> const MissionObserveGame*
    { return index < s_fake.games.size() ? &s_fake.games[index] : nullptr; },
    [](uint32_t key) -> const MissionObserveGame*
    {
        for (const MissionObserveGame& g : s_fake.games)
            if (g.gameKey == key)
                return &g;
        return nullptr;
    },
    [] { ++s_fake.requests; },
    [](uint32_t key) { s_fake.sent.push_back("observe " + std::to_string(key)); },
    [] { return s_fake.random++; },
    [](unsigned flag) { return s_fake.flags.count(flag) ? s_fake.flags[flag] : 0u; },
    [](unsigned flag, uint32_t value) { s_fake.flags[flag] = value; },
    [] { return false; },
    [](bool on) { s_fake.sent.push_back(on ? "camera on" : "camera off"); },
    [] { return s_fake.clock; },
};

class ObSelectTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_fake = {};
        ObPickGlobal() = {};
        ObWorldSetForTests(&s_world);
    }

    void TearDown() override
    {
        ObWorldSetForTests(nullptr);
        UiFixture::TearDown();
    }

    unsigned Open()
    {
        const unsigned window = At(ObGameSelectProc, {0, 0, 400, 600});
        Step();
        return window;
    }

    // The mission client published a new table.
    void Publish(std::vector<MissionObserveGame> games)
    {
        s_fake.games = std::move(games);
        FrameBroadcastMsg(OB_MSG_OBSERVE_LIST, 0, 0);
        Step();
        Step();
    }

    static unsigned Categories(unsigned window)
    {
        return CtlViewGetPageFrame(
            FrameGetChild(FrameGetChild(window, OB_SELECT_CHILD_LIST), OB_LIST_CHILD_VIEW));
    }

    static std::vector<uint32_t> Codes(unsigned list)
    {
        std::vector<uint32_t> codes;
        uint32_t code = 0;
        for (unsigned item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code))
            if (!FrameIsDestroying(item))
                codes.push_back(code);
        return codes;
    }

    // Each category's code and its games' keys, in list order.
    static std::map<uint32_t, std::vector<uint32_t>> Listed(unsigned window)
    {
        std::map<uint32_t, std::vector<uint32_t>> out;
        const unsigned categories = Categories(window);
        for (const uint32_t code : Codes(categories))
            out[code] = Codes(FrameGetChild(CtlFrameListGetItemFrameId(categories, code),
                                            OB_CATEGORY_CHILD_GAMES));
        return out;
    }

    static bool ObserveEnabled(unsigned window)
    {
        return FrameIsEnabled(FrameGetChild(window, OB_SELECT_CHILD_OBSERVE));
    }

    static bool CardShown(unsigned window)
    {
        const unsigned card =
            FrameGetChild(FrameGetChild(window, OB_SELECT_CHILD_LIST), OB_LIST_CHILD_CARD);
        return FrameIsShown(FrameGetChild(card, OB_CARD_CHILD_TEAM1));
    }

    static uint32_t SelectedIn(unsigned window, uint32_t category)
    {
        uint32_t key = 0;
        FrameSendMsg(CtlFrameListGetItemFrameId(Categories(window), category),
                     OB_CATEGORY_MSG_SELECTED, 0, (uintptr_t)&key);
        return key;
    }

    static void Press(unsigned window, uint32_t button)
    {
        FrameSendMsg(FrameGetChild(window, button), CTLBTN_MSG_CLICK, 0, 0);
    }
};

} // namespace

TEST_F(ObSelectTest, GamesAreFiledByCategoryAndTheFirstIsSelected)
{
    const unsigned window = Open();
    EXPECT_EQ(s_fake.requests, 1u);
    EXPECT_FALSE(ObserveEnabled(window));
    Publish({IGameOf(0x101, 2, 0, 12), IGameOf(0x102, 0, 3, 30), IGameOf(0x103, 6, 0, 5),
             IGameOf(0x104, 12, 0, 2), IGameOf(0x105, 0, 7, 4), IGameOf(0x106, 0, 0, 9)});
    // Events 1-24 in category 0, type 2 in 3, event 0 in 10; types 6 and 12 both under "other"
    // (13).
    const std::map<uint32_t, std::vector<uint32_t>> want = {
        {0, {0x105, 0x102}}, {3, {0x101}}, {10, {0x106}}, {13, {0x104, 0x103}}};
    EXPECT_EQ(Listed(window), want);
    EXPECT_EQ(Codes(Categories(window)), (std::vector<uint32_t>{0, 3, 10, 13}));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(window, OB_SELECT_CHILD_LIST)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(window, OB_SELECT_CHILD_NO_GAMES)));
    EXPECT_EQ(SelectedIn(window, 0), 0x105u);
    EXPECT_TRUE(ObserveEnabled(window));
    EXPECT_TRUE(CardShown(window));
    // Only an event's game (events 1-24) carries the event line.
    const auto entry = [&](uint32_t category, uint32_t key)
    {
        const unsigned c = CtlFrameListGetItemFrameId(Categories(window), category);
        return CtlFrameListGetItemFrameId(FrameGetChild(c, OB_CATEGORY_CHILD_GAMES), key);
    };
    EXPECT_TRUE(FrameGetChild(entry(0, 0x105), OB_ENTRY_CHILD_EVENT));
    EXPECT_FALSE(FrameGetChild(entry(3, 0x101), OB_ENTRY_CHILD_EVENT));
    EXPECT_FALSE(FrameGetChild(entry(10, 0x106), OB_ENTRY_CHILD_EVENT));
    EXPECT_TRUE(FrameGetChild(entry(13, 0x104), OB_ENTRY_CHILD_TITLE));
    // Each category's header stands above its rows, and the categories one below another.
    float above = 1e9f;
    for (const uint32_t code : {0u, 3u, 10u, 13u})
    {
        const unsigned c = CtlFrameListGetItemFrameId(Categories(window), code);
        const Rect header = FrameGetOuterRect(FrameGetChild(c, OB_CATEGORY_CHILD_HEADER));
        const Rect games = FrameGetOuterRect(FrameGetChild(c, OB_CATEGORY_CHILD_GAMES));
        EXPECT_GT(header.y1 - header.y0, 0.0f) << "category " << code;
        EXPECT_LE(games.y1, header.y0 + 0.01f) << "category " << code;
        EXPECT_LE(header.y1, above + 0.01f) << "category " << code;
        above = games.y0;
    }

    Press(window, OB_SELECT_CHILD_OBSERVE);
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"observe " + std::to_string(0x105)}));
}

TEST_F(ObSelectTest, GamesGoneLeaveWithTheirEmptiedCategory)
{
    const unsigned window = Open();
    Publish({IGameOf(0x101, 2, 0, 12), IGameOf(0x102, 0, 3, 30), IGameOf(0x103, 6, 0, 5)});
    ASSERT_EQ(SelectedIn(window, 0), 0x102u);

    // The selected game and its category go: the card clears, then the first game left is taken.
    Publish({IGameOf(0x101, 2, 0, 12), IGameOf(0x103, 6, 0, 5), IGameOf(0x107, 6, 0, 1)});
    const std::map<uint32_t, std::vector<uint32_t>> want = {{3, {0x101}}, {13, {0x107, 0x103}}};
    EXPECT_EQ(Listed(window), want);
    EXPECT_EQ(SelectedIn(window, 3), 0x101u);
    EXPECT_TRUE(ObserveEnabled(window));
    EXPECT_TRUE(CardShown(window));

    // An empty table: the no-games view instead of the list, nothing to observe.
    Publish({});
    EXPECT_TRUE(Listed(window).empty());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(window, OB_SELECT_CHILD_LIST)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(window, OB_SELECT_CHILD_NO_GAMES)));
    EXPECT_FALSE(ObserveEnabled(window));
}

TEST_F(ObSelectTest, CollapsingStoresTheFlagAndLeavesTheGamesOutOfTheChoice)
{
    const unsigned window = Open();
    Publish({IGameOf(0x101, 2, 0, 12), IGameOf(0x102, 2, 0, 30), IGameOf(0x103, 6, 0, 5)});
    const unsigned three = CtlFrameListGetItemFrameId(Categories(window), 3);
    FrameNotifyParent(FrameGetChild(three, OB_CATEGORY_CHILD_HEADER), 7, 0, 0);
    Step();
    EXPECT_EQ(s_fake.flags[OB_PREF_COLLAPSED_FIRST + 3], 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(three, OB_CATEGORY_CHILD_GAMES)));
    EXPECT_EQ(ObPickGlobal().excluded, (std::vector<uint32_t>{0x101, 0x102}));
    // "Other" keeps no flag.
    const unsigned other = CtlFrameListGetItemFrameId(Categories(window), 13);
    FrameNotifyParent(FrameGetChild(other, OB_CATEGORY_CHILD_HEADER), 7, 0, 0);
    Step();
    EXPECT_EQ(s_fake.flags.size(), 1u);

    // A list opened later starts with category 3 collapsed.
    FrameDestroy(window);
    Step();
    const unsigned again = Open();
    Publish({IGameOf(0x101, 2, 0, 12)});
    EXPECT_FALSE(FrameIsShown(
        FrameGetChild(CtlFrameListGetItemFrameId(Categories(again), 3), OB_CATEGORY_CHILD_GAMES)));
}

TEST_F(ObSelectTest, APendingRequestHoldsTheButtonUntilAnswered)
{
    const unsigned window = Open();
    Publish({IGameOf(0x101, 2, 0, 12), IGameOf(0x102, 2, 0, 30)});
    Press(window, OB_SELECT_CHILD_OBSERVE);
    EXPECT_FALSE(ObserveEnabled(window));
    // Another game selected meanwhile does not free it.
    const unsigned three = CtlFrameListGetItemFrameId(Categories(window), 3);
    FrameSendMsg(FrameGetChild(three, OB_CATEGORY_CHILD_GAMES), 102, 0x102, 0);
    Step();
    EXPECT_EQ(SelectedIn(window, 3), 0x102u);
    EXPECT_FALSE(ObserveEnabled(window));
    FrameBroadcastMsg(OB_MSG_OBSERVE_ANSWERED, 0, 0);
    Step();
    EXPECT_TRUE(ObserveEnabled(window));
    Press(window, OB_SELECT_CHILD_OBSERVE);
    EXPECT_EQ(s_fake.sent.back(), "observe " + std::to_string(0x102));
}

TEST_F(ObSelectTest, TheTableIsAskedForEveryFifteenSeconds)
{
    Open();
    EXPECT_EQ(s_fake.requests, 1u);
    Steps(140, 100); // 14 s
    EXPECT_EQ(s_fake.requests, 1u);
    Steps(20, 100);
    EXPECT_EQ(s_fake.requests, 2u);
    Steps(150, 100);
    EXPECT_EQ(s_fake.requests, 3u);
}

TEST_F(ObSelectTest, TheAutomaticChoiceObservesOnceAndThenOnlyRestarts)
{
    s_fake.flags[OB_PREF_AUTO] = 1;
    const unsigned window = Open();
    Publish({IGameOf(0x101, 2, 0, 12)});
    EXPECT_TRUE(
        FrameGetChild(FrameGetChild(window, OB_SELECT_CHILD_AUTO), OB_AUTO_CHILD_COUNTDOWN));
    Steps(160, 100);
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"observe " + std::to_string(0x101)}));
    // The one game was the last pick: a new countdown runs out without observing and restarts.
    FrameBroadcastMsg(OB_MSG_OBSERVE_ANSWERED, 0, 0);
    const unsigned tick =
        FrameGetChild(FrameGetChild(window, OB_SELECT_CHILD_AUTO), OB_AUTO_CHILD_TICK);
    FrameNotifyParent(tick, CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    FrameNotifyParent(tick, CTLBTN_NOTIFY_CHECKED, 0, 0);
    Steps(320, 100);
    EXPECT_EQ(s_fake.sent.size(), 1u);
    EXPECT_TRUE(
        FrameGetChild(FrameGetChild(window, OB_SELECT_CHILD_AUTO), OB_AUTO_CHILD_COUNTDOWN));

    // Clearing the box stops it and stores the choice.
    FrameNotifyParent(tick, CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    Step();
    EXPECT_FALSE(
        FrameGetChild(FrameGetChild(window, OB_SELECT_CHILD_AUTO), OB_AUTO_CHILD_COUNTDOWN));
    EXPECT_EQ(s_fake.flags[OB_PREF_AUTO], 0u);
}

TEST_F(ObSelectTest, TheHudPanelSwitchesTheObserverCameraAndStoresBothChoices)
{
    s_fake.flags[OB_PREF_HIDE_UI] = 1;
    const unsigned panel = At(ObserveAutoProc, {0, 0, 130, 60});
    Step();
    // The camera box starts clear: the camera is off, whatever the stored choice.
    EXPECT_EQ(CtlGetMsg86(FrameGetChild(panel, OB_HUD_CHILD_CAMERA)), 0u);
    EXPECT_NE(CtlGetMsg86(FrameGetChild(panel, OB_HUD_CHILD_HIDE_UI)), 0u);
    FrameNotifyParent(FrameGetChild(panel, OB_HUD_CHILD_CAMERA), CTLBTN_NOTIFY_CHECKED, 0, 0);
    FrameNotifyParent(FrameGetChild(panel, OB_HUD_CHILD_HIDE_UI), CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    Step();
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"camera on"}));
    EXPECT_EQ(s_fake.flags[OB_PREF_CAMERA], 1u);
    EXPECT_EQ(s_fake.flags[OB_PREF_HIDE_UI], 0u);
}

// Each entry draws its icon (by event, else by its map) from the entries' icon art, an entry
// without one has none, and the card shows the selected game's map picture under the team names.
TEST_F(ObSelectTest, EntriesShowTheirIconsAndTheCardTheMapsPicture)
{
    // A map whose row has no icon count (party size 0) and is neither of the two special types.
    uint32_t bare = MISSIONS;
    for (uint32_t m = 1; m < MISSIONS && bare == MISSIONS; ++m)
    {
        const ConstMissionClientData* row = ConstMissionGetClientData(m);
        if (row->partySize == 0 && row->mapType != 3 && row->mapType != 16 && m != 75)
            bare = m;
    }
    const unsigned window = Open();
    MissionObserveGame plain = IGameOf(0x106, 0, 0, 9);
    plain.mission = bare < MISSIONS ? bare : 75;
    Publish({IGameOf(0x102, 0, 3, 30), IGameOf(0x105, 0, 7, 4), IGameOf(0x101, 2, 0, 12), plain});
    const auto entry = [&](uint32_t category, uint32_t key)
    {
        const unsigned c = CtlFrameListGetItemFrameId(Categories(window), category);
        return CtlFrameListGetItemFrameId(FrameGetChild(c, OB_CATEGORY_CHILD_GAMES), key);
    };
    // Event 3 has icon 24, event 7 its own number, map 75 (no event) icon 3.
    const struct
    {
        uint32_t category, key, image;
    } icons[] = {{0, 0x102, 24}, {0, 0x105, 7}, {3, 0x101, 3}};
    for (const auto& c : icons)
    {
        const unsigned icon = FrameGetChild(entry(c.category, c.key), OB_ENTRY_CHILD_ICON);
        ASSERT_NE(icon, 0u) << c.key;
        uint32_t image = 0xFFFFFFFF;
        FrameSendMsg(icon, 85, 0, (uintptr_t)&image); // the image list control's index
        EXPECT_EQ(image, c.image) << c.key;
        // The icon stands at the entry's left, the title right of it.
        const Rect i = FrameGetOuterRect(icon), t = FrameGetOuterRect(FrameGetChild(entry(c.category, c.key), OB_ENTRY_CHILD_TITLE));
        EXPECT_LE(i.x1, t.x0 + 0.01f);
    }
    if (bare < MISSIONS)
    {
        EXPECT_EQ(FrameGetChild(entry(10, 0x106), OB_ENTRY_CHILD_ICON), 0u);
    }

    const unsigned card = FrameGetChild(FrameGetChild(window, OB_SELECT_CHILD_LIST), OB_LIST_CHILD_CARD);
    const unsigned picture = FrameGetChild(card, OB_CARD_CHILD_IMAGE);
    ASSERT_NE(picture, 0u);
    EXPECT_TRUE(FrameIsShown(picture));
    const Rect p = FrameGetOuterRect(picture), time = FrameGetOuterRect(FrameGetChild(card, OB_CARD_CHILD_TIME));
    const Rect team2 = FrameGetOuterRect(FrameGetChild(card, OB_CARD_CHILD_TEAM2));
    EXPECT_GT(p.x1 - p.x0, 0.0f);
    EXPECT_NEAR(p.x1 - p.x0, p.y1 - p.y0, 0.01f);
    EXPECT_LE(p.y1, team2.y0 + 0.01f) << "below the team names";
    EXPECT_LE(p.x1, time.x0 + 0.01f) << "left of the running time";
    EXPECT_TRUE(FrameIsShown(card)) << "the card still fits the list's lower half";
    // No game selected: the card's lines and picture hide.
    Publish({});
    EXPECT_FALSE(FrameIsShown(picture));
}
