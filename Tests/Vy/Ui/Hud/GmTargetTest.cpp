// The target frame and the agent status frame on live frames over a fake game: shown only with a
// manual target, the flash of a new target, the background's tint rules, the clear button; the
// status frame's name colours for a dead or disabled agent, the outpost's target marks that stay,
// its bars from the agent's records and a click's selection and call-out.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmAgentStatus.h"
#include "Vy/Ui/Hud/GmNamePlate.h"
#include "Vy/Ui/Hud/GmTarget.h"
#include "Vy/Ui/Hud/GmWorldAction.h"
#include "Vy/Ui/Controls/UiCtlGame.h"

#include "Vy/AgentView/AvCharData.h"
#include "Vy/AgentView/AvSelect.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <set>

namespace
{

using namespace uitest;

constexpr uint32_t FOE = 21, FRIEND = 22, PLAYER = 5;

struct ITargetFake
{
    uint32_t target = 0, manual = 0;
    bool outpost = false;
    uint32_t missionFlags = 0;
    std::map<uint32_t, uint32_t> allegiance;
    bool nonCode = false;
    uint32_t flags = 0; // every agent's character flags
    AvCharStatBar health = {1, 480, 0, 1, 0};
    bool callKey = false;
    std::set<uint32_t> mates, ready; // other players of the party; those marked ready
    std::set<uint32_t> noCharData;
    bool observing = false;
    const char16_t* name = nullptr; // every character's name
    unsigned cleared = 0;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    std::vector<std::pair<uintptr_t, uintptr_t>> selected, selectedPlayers;
};

ITargetFake* s_targetFake = nullptr;

const GmStatusWorld TARGET_WORLD = {
    [] { return s_targetFake->manual ? s_targetFake->manual : s_targetFake->target; },
    [] { return s_targetFake->manual; },
    [] { ++s_targetFake->cleared; },
    [] { return s_targetFake->outpost; },
    [] { return s_targetFake->missionFlags; },
    [](uint32_t agent) { return agent != 0; },
    [](uint32_t agent) { return agent != 0 && !s_targetFake->noCharData.count(agent); },
    [](uint32_t agent) { return s_targetFake->allegiance.count(agent) ? s_targetFake->allegiance[agent] : 3u; },
    [](uint32_t) { return s_targetFake->nonCode; },
    [](uint32_t) { return 0xFF3366CCu; },
    [](uint32_t) { return s_targetFake->flags; },
    [](uint32_t) { return 2u; },
    [](uint32_t, AvCharStatBar* bar) { *bar = s_targetFake->health; },
    [](uint32_t, AvCharStatBar* bar) { *bar = {0.5f, 20, 0, 1, 0}; },
    [] { return s_targetFake->callKey; },
    [](uint32_t kind, uint32_t agent) { s_targetFake->calls.push_back({kind, agent}); },
    [](uint32_t player) { return player == PLAYER ? FRIEND : 0u; },
    [](uint32_t player) { return s_targetFake->mates.count(player) != 0; },
    [](uint32_t player) { return s_targetFake->ready.count(player) != 0; },
    [] { return s_targetFake->observing; },
};

// The name label reads no game: every agent a character, with the fake's name.
const GmNamePlateWorld TARGET_NAMES = {
    [](uint32_t) { return 219u; },
    [](uint32_t) {
        return s_targetFake && s_targetFake->name ? TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, s_targetFake->name, 0)
                                                  : nullptr;
    },
    [](uint32_t) { return (const uint16_t*)nullptr; },
    [](uint32_t) { return (const uint16_t*)nullptr; },
    [](uint32_t) { return (const uint16_t*)nullptr; },
    [](uint32_t player) { return player == PLAYER ? FRIEND : 0u; },
    [](uint32_t, bool) { return (const uint16_t*)nullptr; },
};

// What the status frames sent their name labels, by label: "message wparam".
std::map<unsigned, std::vector<std::string>> s_nameMsgs;

uintptr_t INameRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId >= GM_NAME_PLATE_MSG_SET_AGENT && hdr.msgId <= GM_NAME_PLATE_MSG_SET_TEXT_STYLE)
    {
        char line[48];
        snprintf(line, sizeof(line), "%u %#llx", hdr.msgId, (unsigned long long)wparam);
        s_nameMsgs[hdr.frameId].push_back(line);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t ITargetSelectRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == GM_STATUS_UI_SELECT_AGENT && wparam && s_targetFake)
        s_targetFake->selected.push_back({((const uintptr_t*)wparam)[0], ((const uintptr_t*)wparam)[1]});
    if (hdr.msgId == GM_STATUS_UI_SELECT_PLAYER && wparam && s_targetFake)
        s_targetFake->selectedPlayers.push_back({((const uintptr_t*)wparam)[0], ((const uintptr_t*)wparam)[1]});
    return FrameDefProc(hdr, wparam, lparam);
}

class GmTargetTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_fake = {};
        s_targetFake = &m_fake;
        GmStatusWorldSetForTests(&TARGET_WORLD);
        GmNamePlateWorldSetForTests(&TARGET_NAMES);
        s_nameMsgs.clear();
        const unsigned recorder = FrameCreate(m_parent, 0, 0x7EEE0002, ITargetSelectRecorder, 0, nullptr);
        FrameRegisterMsg(recorder, GM_STATUS_UI_SELECT_AGENT);
        FrameRegisterMsg(recorder, GM_STATUS_UI_SELECT_PLAYER);
    }
    void TearDown() override
    {
        FrameDestroyChildren(m_parent);
        Step();
        GmStatusWorldSetForTests(nullptr);
        GmNamePlateWorldSetForTests(nullptr);
        s_targetFake = nullptr;
        UiFixture::TearDown();
    }

    void Run(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    // The selection moves: the target message with the new manual target.
    void Target(uint32_t manual, uint32_t automatic = 0)
    {
        m_fake.manual = manual;
        m_fake.target = automatic;
        const UiMsgAgentTarget msg = {manual ? manual : automatic, 1, automatic, 1, manual, 1};
        Run([&] { FrameBroadcastMsg(GM_STATUS_UI_TARGET, (uintptr_t)&msg, 0); });
    }

    // A status frame whose name label's messages are recorded.
    unsigned Status(const Rect& rect, uint32_t styles, uint32_t code = 1)
    {
        const unsigned frame = At(GmAgentStatusProc, rect, styles, 0, code);
        if (const unsigned name = FrameGetChild(frame, GM_STATUS_CHILD_NAME))
            FrameAddClass(name, INameRecorder, 0);
        return frame;
    }

    static std::vector<std::string> TakeNameMsgs(unsigned status)
    {
        std::vector<std::string> msgs;
        msgs.swap(s_nameMsgs[FrameGetChild(status, GM_STATUS_CHILD_NAME)]);
        return msgs;
    }

    // The colour last given to the name label.
    static uint32_t NameColour(unsigned status)
    {
        const std::vector<std::string>& msgs = s_nameMsgs[FrameGetChild(status, GM_STATUS_CHILD_NAME)];
        for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
            if (it->rfind("85 ", 0) == 0)
                return (uint32_t)std::stoul(it->substr(3), nullptr, 16);
        return 0;
    }

    static uint32_t BarValue(unsigned status, uint32_t code)
    {
        uint32_t value = 0xFFFFFFFF;
        FrameSendMsg(FrameGetChild(status, code), 84, 0, (uintptr_t)&value);
        return value;
    }

    ITargetFake m_fake;
};

} // namespace

TEST_F(GmTargetTest, TheBackgroundTintFollowsMapMissionAndTeam)
{
    struct Row
    {
        bool outpost;
        uint32_t missionFlags, allegiance;
        bool nonCode;
        uint32_t tint;
    };
    const Row rows[] = {
        {false, 0, 1, false, 0x803366CC},       // the name colour at half opacity
        {true, 0, 3, false, 0},                 // none in an outpost
        {false, 0x20000, 3, false, 0x803366CC}, // such a mission tints hostile targets only
        {false, 0x20000, 1, false, 0},
        {false, 0, 3, true, 0},                 // no team: no tint
    };
    for (const Row& r : rows)
    {
        m_fake.outpost = r.outpost;
        m_fake.missionFlags = r.missionFlags;
        m_fake.allegiance[FOE] = r.allegiance;
        m_fake.nonCode = r.nonCode;
        EXPECT_EQ(GmTargetTint(TARGET_WORLD, FOE), r.tint) << r.outpost << " " << r.missionFlags << " " << r.allegiance;
    }
    EXPECT_EQ(GmTargetTint(TARGET_WORLD, 0), 0u); // no view
}

TEST_F(GmTargetTest, ShownOnlyWithAManualTargetAndANewOneFlashesIn)
{
    SteadySteps(50);
    const unsigned frame = At(GmTargetProc, {400, 800, 700, 860});
    const unsigned status = FrameGetChild(frame, GM_TARGET_CHILD_STATUS);
    const unsigned clear = FrameGetChild(frame, GM_TARGET_CHILD_CLEAR);
    ASSERT_NE(status, 0u);
    EXPECT_FALSE(FrameIsShown(status));

    Target(0, FOE); // only an automatic target
    EXPECT_FALSE(FrameIsShown(status));
    EXPECT_FALSE(FrameIsShown(clear));

    Target(FOE);
    EXPECT_TRUE(FrameIsShown(status));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(frame, GM_TARGET_CHILD_BACKGROUND)));
    EXPECT_EQ(FrameGetOpacity(status), 1.0f); // the first one at once

    Target(FRIEND);
    const float flashed = FrameGetOpacity(status);
    EXPECT_GE(flashed, 0.65f);
    EXPECT_LT(flashed, 1.0f);
    Steps(8, 50);
    EXPECT_EQ(FrameGetOpacity(status), 1.0f);

    // The clear button clears the manual target; the frame hides with the next target message.
    Run([&] { FrameSendMsg(clear, CTLBTN_MSG_CLICK, 0, 0); });
    EXPECT_EQ(m_fake.cleared, 1u);
    Target(0);
    EXPECT_FALSE(FrameIsShown(status));
}

TEST_F(GmTargetTest, NameColoursOfDeadAndDisabledAgentsAndBarsFromTheRecords)
{
    m_fake.health = {0.7f, 480, 0, 0.5f, 0};
    const unsigned frame = Status({100, 100, 300, 134}, 0x30000 | GM_STATUS_STYLE_HIGHLIGHT);
    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_AGENT, FRIEND, 0); });
    EXPECT_EQ(NameColour(frame), 0xFFFFFFFFu);
    EXPECT_EQ(BarValue(frame, GM_STATUS_CHILD_HEALTH), 1024u); // 0.7 held to its cap 0.5
    EXPECT_EQ(BarValue(frame, GM_STATUS_CHILD_ENERGY), 1024u);

    // Death comes with the character flags message; the name greys.
    m_fake.flags = 0x10;
    const uint32_t dead[3] = {FRIEND, 0x10, 0x10};
    Run([&] { FrameBroadcastMsg(GM_STATUS_UI_CHAR_FLAGS, (uintptr_t)dead, 0); });
    EXPECT_EQ(NameColour(frame), 0xFFA0A0A0u);

    // Disabled: grey name, empty bars, no dot.
    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_ENABLE, 0, 0); });
    EXPECT_EQ(NameColour(frame), 0xFF808080u);
    EXPECT_EQ(BarValue(frame, GM_STATUS_CHILD_HEALTH), 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(frame, GM_STATUS_CHILD_DOT)));
}

TEST_F(GmTargetTest, AnOutpostKeepsEveryTargetMarkAndAMissionOnlyTheNewest)
{
    for (const bool outpost : {true, false})
    {
        m_fake.outpost = outpost;
        const unsigned a = Status({100, 100, 300, 122}, 0x20000 | GM_STATUS_STYLE_HIGHLIGHT, 11);
        const unsigned b = Status({100, 200, 300, 222}, 0x20000 | GM_STATUS_STYLE_HIGHLIGHT, 12);
        Run([&] {
            FrameSendMsg(a, GM_STATUS_MSG_SET_AGENT, FOE, 0);
            FrameSendMsg(b, GM_STATUS_MSG_SET_AGENT, FRIEND, 0);
        });
        Target(FOE);
        Target(FRIEND);
        EXPECT_EQ(NameColour(a), outpost ? 0xFFFFEB46u : 0xFFFFFFFFu) << outpost;
        EXPECT_EQ(NameColour(b), 0xFFFFEB46u) << outpost;
        FrameDestroy(a);
        FrameDestroy(b);
        Target(0);
    }
}

TEST_F(GmTargetTest, AClickSelectsAndWithTheCallKeyCallsTheBars)
{
    const unsigned frame = At(GmAgentStatusProc, {100, 100, 300, 134}, 0x30000 | GM_STATUS_STYLE_VALUES);
    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_AGENT, FOE, 0); });
    Click(200, 117);
    ASSERT_EQ(m_fake.selected.size(), 1u);
    EXPECT_EQ(m_fake.selected[0], (std::pair<uintptr_t, uintptr_t>{6, FOE}));
    EXPECT_TRUE(m_fake.calls.empty());
    m_fake.callKey = true;
    Click(200, 117);
    EXPECT_EQ(m_fake.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{5, FOE}, {1, FOE}}));
}

// The status frame's name label: the agent or the player it shows, its colour, its enabled state,
// and the name and professions forwarded from the frame's own messages 88 and 89.
TEST_F(GmTargetTest, TheNameLabelHearsWhatTheFrameShows)
{
    const unsigned frame = Status({100, 100, 300, 122}, 0x20000 | GM_STATUS_STYLE_HIGHLIGHT);
    const unsigned label = FrameGetChild(frame, GM_STATUS_CHILD_NAME);
    ASSERT_TRUE(label && FrameHasClass(label, GmNamePlateProc));
    const uint16_t* name = nullptr;
    Run([&] { name = TextEncodeString(101); });
    const GmProfessionLine professions = {0, 0, -1};
    auto hex = [](const void* p) {
        char text[24];
        snprintf(text, sizeof(text), "%#llx", (unsigned long long)(uintptr_t)p);
        return std::string(text);
    };
    const struct
    {
        const char* what;
        uint32_t msg;
        uintptr_t wparam;
        std::vector<std::string> heard;
    } rows[] = {
        {"an agent", GM_STATUS_MSG_SET_AGENT, FOE, {"84 0x15", "85 0xffffffff"}},
        {"a player", GM_STATUS_MSG_SET_PLAYER, PLAYER, {"88 0x5", "85 0xffffffff"}},
        {"disabled", GM_STATUS_MSG_ENABLE, 0, {"86 0", "85 0xff808080"}},
        {"enabled", GM_STATUS_MSG_ENABLE, 1, {"86 0x1", "85 0xffffffff"}},
        {"marked as the target", GM_STATUS_MSG_SET_TARGET_FLAG, 1, {"85 0xffffeb46"}},
        {"a name", GM_STATUS_MSG_NAME, (uintptr_t)name, {"89 " + hex(name)}},
        {"professions", GM_STATUS_MSG_PROFESSIONS, (uintptr_t)&professions, {"90 " + hex(&professions)}},
    };
    for (const auto& r : rows)
    {
        TakeNameMsgs(frame);
        Run([&] { FrameSendMsg(frame, r.msg, r.wparam, 0); });
        EXPECT_EQ(TakeNameMsgs(frame), r.heard) << r.what;
    }
    // Frames that show values have no name label.
    const unsigned values = Status({100, 200, 300, 222}, 0x20000 | GM_STATUS_STYLE_VALUES, 2);
    EXPECT_EQ(FrameGetChild(values, GM_STATUS_CHILD_NAME), 0u);
    // The label's styles follow the frame's.
    const unsigned faint = Status({100, 300, 300, 322}, 0x20000 | GM_STATUS_STYLE_FAINT | GM_STATUS_STYLE_NO_DOT, 3);
    EXPECT_EQ(FrameTestStyles(FrameGetChild(faint, GM_STATUS_CHILD_NAME), 0xFFFFFFFF),
              0x100u | GM_NAME_PLATE_STYLE_FADED | GM_NAME_PLATE_STYLE_NO_LEVEL);
    EXPECT_EQ(FrameTestStyles(FrameGetChild(faint, GM_STATUS_CHILD_HEALTH), 0xFFFFFFFF) & 0xF0000, 0x20000u);
}

// A character's name label starts at the left, 2 in after the frame's own 3, at its measured size
// and centred upright; the label of an agent without character data is centred in the room between
// the left edge and the status dot.
TEST_F(GmTargetTest, TheNameLabelStartsLeftForACharacterAndIsCentredOtherwise)
{
    m_fake.noCharData = {FRIEND};
    const unsigned frame = Status({100, 100, 300, 122}, 0x20000);
    const unsigned label = FrameGetChild(frame, GM_STATUS_CHILD_NAME);
    const unsigned dot = FrameGetChild(frame, GM_STATUS_CHILD_DOT);
    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_AGENT, FOE, 0); });
    Steps(2);
    EXPECT_EQ(FrameGetOuterRect(label).x0, 105.0f);
    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_AGENT, FRIEND, 0); });
    Steps(2);
    const Rect r = FrameGetOuterRect(label);
    const float left = 103, right = FrameGetOuterRect(dot).x0 - 4;
    EXPECT_NEAR((r.x0 + r.x1) / 2, (left + right) / 2, 0.5f);
    EXPECT_LT(r.x1 - r.x0, right - left);

    // In a frame taller than its line, a character's label keeps its measured size, centred upright.
    m_fake.name = u"Grub";
    const unsigned tall = Status({100, 200, 300, 260}, 0x20000);
    const unsigned tallLabel = FrameGetChild(tall, GM_STATUS_CHILD_NAME);
    Run([&] { FrameSendMsg(tall, GM_STATUS_MSG_SET_AGENT, FOE, 0); });
    Steps(2);
    const Rect t = FrameGetOuterRect(tallLabel);
    const Vec2 size = FrameMeasure(tallLabel, {200, 60});
    ASSERT_GT(size.y, 0.0f);
    ASSERT_LT(size.y, 60.0f);
    EXPECT_EQ(t.x0, 105.0f);
    EXPECT_EQ(t.x1 - t.x0, size.x);
    EXPECT_EQ(t.y1 - t.y0, size.y);
    EXPECT_NEAR((t.y0 + t.y1) / 2, 230.0f, 0.5f);
}

// The party ready mark of another player of the party in an outpost (not while observing): shown
// while the player's party entry is marked ready, following the entry's broadcasts; gone when the
// frame shows an agent.
TEST_F(GmTargetTest, TheReadyMarkOfAPartyMateInAnOutpost)
{
    const struct
    {
        bool mate, outpost, observing, ready;
        bool made, shown;
    } rows[] = {
        {true, true, false, true, true, true},
        {true, true, false, false, true, false},
        {false, true, false, true, false, false}, // not a party mate, or the controlled character
        {true, false, false, true, false, false}, // not in an outpost
        {true, true, true, true, false, false},   // observing
    };
    unsigned code = 10;
    for (const auto& r : rows)
    {
        m_fake.mates.clear();
        m_fake.ready.clear();
        if (r.mate)
            m_fake.mates.insert(PLAYER);
        if (r.ready)
            m_fake.ready.insert(PLAYER);
        m_fake.outpost = r.outpost;
        m_fake.observing = r.observing;
        const unsigned frame = Status({100, 100, 300, 130}, 0x20000, code++);
        Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_PLAYER, PLAYER, 0); });
        const unsigned mark = FrameGetChild(frame, GM_STATUS_CHILD_READY);
        EXPECT_EQ(mark != 0, r.made) << r.mate << r.outpost << r.observing << r.ready;
        EXPECT_EQ(mark && FrameIsShown(mark), r.shown) << r.mate << r.outpost << r.observing << r.ready;
        FrameDestroy(frame);
        Step();
    }

    m_fake.mates = {PLAYER};
    m_fake.ready.clear();
    m_fake.outpost = true;
    m_fake.observing = false;
    const unsigned frame = Status({100, 100, 300, 130}, 0x20000, code++);
    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_PLAYER, PLAYER, 0); });
    const unsigned mark = FrameGetChild(frame, GM_STATUS_CHILD_READY);
    ASSERT_NE(mark, 0u);
    EXPECT_FALSE(FrameIsShown(mark));
    auto readyChanged = [&](uint32_t player, bool ready) {
        if (ready)
            m_fake.ready.insert(player);
        else
            m_fake.ready.erase(player);
        const uint32_t entry[3] = {player, 0, ready ? 2u : 0u};
        const uintptr_t record[2] = {0, (uintptr_t)entry};
        Run([&] { FrameBroadcastMsg(GM_STATUS_UI_PARTY_READY, (uintptr_t)record, 0); });
    };
    readyChanged(PLAYER + 1, true); // another player's entry
    EXPECT_FALSE(FrameIsShown(mark));
    readyChanged(PLAYER, true);
    EXPECT_TRUE(FrameIsShown(mark));
    Steps(2);
    // Before the name, 24 x 24; it draws image 1 of the party marks.
    const Rect r = FrameGetOuterRect(mark);
    EXPECT_EQ(r.x1 - r.x0, 24.0f);
    EXPECT_EQ(r.y1 - r.y0, 24.0f);
    EXPECT_LE(r.x1, FrameGetOuterRect(FrameGetChild(frame, GM_STATUS_CHILD_NAME)).x0);
    bool drawn = false;
    for (const IDrawn& d : s_drawn)
        drawn |= d.call.frameId == mark && d.call.kind == UI_DRAW_IMAGE && d.call.art == GM_STATUS_READY_ART &&
                 d.call.index == 1;
    EXPECT_TRUE(drawn);
    readyChanged(PLAYER, false);
    EXPECT_FALSE(FrameIsShown(mark));
    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_AGENT, FOE, 0); });
    EXPECT_EQ(FrameGetChild(frame, GM_STATUS_CHILD_READY), 0u);
}

// A frame given a player shows the player's agent (its bars and the target mark follow the agent)
// and its click selects the player (0x100000B4), a double click with flags 3; given an agent
// again, clicks select the agent.
TEST_F(GmTargetTest, APlayerShownIsSelectedAsThePlayer)
{
    m_fake.health = {0.25f, 480, 0, 1, 0};
    const unsigned frame = Status({100, 100, 300, 122}, 0x20000 | GM_STATUS_STYLE_HIGHLIGHT);
    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_PLAYER, PLAYER, 0); });
    EXPECT_EQ(BarValue(frame, GM_STATUS_CHILD_HEALTH), 512u); // the player's agent's health
    Target(FRIEND);
    EXPECT_EQ(NameColour(frame), 0xFFFFEB46u);
    Click(200, 111);
    Down(200, 111, true);
    Step();
    Up(200, 111);
    Step();
    EXPECT_EQ(m_fake.selectedPlayers, (std::vector<std::pair<uintptr_t, uintptr_t>>{{6, PLAYER}, {3, PLAYER}}));
    EXPECT_TRUE(m_fake.selected.empty());

    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_AGENT, FOE, 0); });
    Click(200, 111);
    EXPECT_EQ(m_fake.selected, (std::vector<std::pair<uintptr_t, uintptr_t>>{{6, FOE}}));
    EXPECT_EQ(m_fake.selectedPlayers.size(), 2u);
}

namespace
{

// The action button's game: FOE is an item on the ground, FRIEND has lost its view.
std::vector<std::string> s_statusActions;
const GmWorldActionWorld STATUS_ACTION_WORLD = {
    [](uint32_t a) { return a == FOE; },
    [](uint32_t a) { return a == FOE ? 1024u : 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return false; },
    [](uint32_t) { return false; },
    [](uint32_t) { return false; },
    [] { return 1u; },
    [] { return 1u; },
    [] { return false; },
    [] { return false; },
    [] { return false; },
    [](uint32_t, GmWalkPoint*) { return false; },
    [](uint32_t msg, uint32_t agent, uint32_t) {
        s_statusActions.push_back(std::to_string(msg) + " " + std::to_string(agent));
    },
    [](uint32_t, uint32_t) {},
    [](uint32_t) {},
};

} // namespace

TEST_F(GmTargetTest, TheActionButtonStandsLeftAndActsOnTheShownAgent)
{
    GmWorldActionSetWorld(&STATUS_ACTION_WORLD);
    s_statusActions.clear();
    const unsigned frame =
        At(GmAgentStatusProc, {100, 100, 300, 122}, 0x20000 | GM_STATUS_STYLE_ACTION_BUTTON);
    const unsigned button = FrameGetChild(frame, GM_STATUS_CHILD_ACTION);
    ASSERT_TRUE(button && FrameHasClass(button, GmCoreActionButtonProc));
    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_AGENT, FOE, 0); });
    Steps(2);
    const Rect b = FrameGetOuterRect(button);
    const Rect bar = FrameGetOuterRect(FrameGetChild(frame, GM_STATUS_CHILD_HEALTH));
    EXPECT_EQ(b.x0, 100.0f);
    EXPECT_EQ(b.x1 - b.x0, 22.0f); // a square of the frame's height
    EXPECT_EQ(bar.x0, b.x1 + 3);
    EXPECT_EQ(bar.x1, 300.0f);
    // A choice from its menu acts on the shown agent: picking the item up.
    const unsigned menu = FrameGetChild(button, CORE_BUTTON_CHILD_MENU);
    Run([&] { FrameNotifyParent(menu, UI_DROP_MENU_NOTIFY_CHOSEN, 27, 0); });
    // An agent without a view leaves the button empty; a world choice reaching it then (the
    // target lost its view while the menu was open) is dropped, not performed.
    Run([&] { FrameSendMsg(frame, GM_STATUS_MSG_SET_AGENT, FRIEND, 0); });
    Run([&] { FrameNotifyParent(menu, UI_DROP_MENU_NOTIFY_CHOSEN, 27, 0); });
    EXPECT_EQ(s_statusActions, (std::vector<std::string>{"63 21"}));
    GmWorldActionSetWorld(nullptr);
}
