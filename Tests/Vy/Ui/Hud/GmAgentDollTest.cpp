// The agent doll: the player's equipment visibility bits by map kind, and the doll over a fake
// game state (the same agent twice, the look and equipment of the player and of another player,
// the pose and the ring passed to the character doll, its notifications renamed for the parent).
#include "Tests/Vy/Ui/Hud/GmDollFixture.h"

#include "Vy/Ui/Hud/GmAgentDoll.h"

#include "Base/Rtl/Prop.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(GmAgentDollVisibility, TheOptionsHideByMapKindAndAnEmblemShowsTheCostume)
{
    const struct
    {
        uint32_t options, mapKind, missionFlags;
        bool emblem;
        uint32_t bits;
    } cases[] = {
        {0, 0, 0, false, 0xF},             // an outpost, nothing hidden
        {0x2, 0, 0, false, 0xE},           // an outpost hides bit 0 with option 0x2 ...
        {0x1, 0, 0, false, 0xF},           // ... not with 0x1
        {0x1, 1, 0, false, 0xE},           // a game map hides it with 0x1 ...
        {0x2, 1, 0, false, 0xF},           // ... not with 0x2
        {0xAA, 0, 0, false, 0},            // the outpost's four options
        {0x55, 1, 0, false, 0},            // the game map's four
        {0x55, 1, 0x40000, false, 0xC},    // a mission flag shows bits 2 and 3 ...
        {0x55, 1, 0x40040000, false, 0},   // ... unless its other flag is set too
        {0x55, 0, 0x40000, false, 0xF},    // ... and only on a game map
        {0, 2, 0, false, 0},               // another map kind: nothing
        {0, 0, 0, true, 0xE},              // an emblem drops bit 0 ...
        {0xAA, 0, 0, true, 0xC},           // ... and shows bits 2 and 3
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmAgentDollVisibility(c.options, c.mapKind, c.missionFlags, c.emblem), c.bits)
            << std::hex << c.options << " map " << c.mapKind << " mission " << c.missionFlags << " emblem " << c.emblem;
}

namespace
{

constexpr uint32_t kPlayer = 7, kOther = 9, kStranger = 11;
constexpr uint32_t kPlayerLook = 0x00300001, kOtherLook = 0x00300002;

struct IFakeWorld
{
    unsigned lookAsks = 0;
    uint32_t options = 0x2, mapKind = 0;
} s_fake;

const GmAgentDollWorld s_fakeWorld = {
    [] { return kPlayer; },
    [] { ++s_fake.lookAsks; return kPlayerLook; },
    [](uint32_t agent) { ++s_fake.lookAsks; return agent == kOther ? kOtherLook : 0u; },
    [](uint32_t, unsigned, uint32_t* dye) { *dye = 0; return 0u; },
    [](uint32_t) { return HComposite(); },
    [](uint32_t agent, unsigned slot, uint32_t* item) {
        // Every agent's slot s holds item 100 + s: the doll decides which it shows.
        *item = agent == kStranger ? 0 : 100 + slot;
        return agent != kStranger;
    },
    [] { return s_fake.options; },
    [] { return s_fake.mapKind; },
    [] { return 0u; },
    []() -> const uint32_t* { return nullptr; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
};

class GmAgentDollTest : public GmDollFixture
{
protected:
    void SetUp() override
    {
        GmDollFixture::SetUp();
        // The character doll asks the item client whether its items still exist; the item client
        // keeps its timers on the mission client's clock.
        evtest::IRunInContext([] {
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
            PropSetSlot(PROP_SLOT_ITEM, ItemCliContextCreate());
        });
        Step();
        s_fake = {};
        GmAgentDollSetWorldForTests(&s_fakeWorld);
    }
    void TearDown() override
    {
        GmAgentDollSetWorldForTests(nullptr);
        // Models are closed on the frame system's clock.
        evtest::IRunInContext([this] {
            for (const unsigned doll : m_dolls)
                FrameDestroy(doll);
            ItemCliContextDestroy(PropGetSlot(PROP_SLOT_ITEM));
            PropSetSlot(PROP_SLOT_ITEM, nullptr);
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        Step();
        GmDollFixture::TearDown();
    }

    unsigned AgentDoll(uint32_t styles)
    {
        unsigned frame = 0;
        evtest::IRunInContext([&] { frame = At(GmAgentDollProc, {0, 0, 90, 135}, styles, 0, 5); });
        Step();
        m_dolls.push_back(frame);
        return frame;
    }

    static unsigned Inner(unsigned agentDoll) { return FrameGetChild(agentDoll, GM_AGENT_DOLL_CHILD_DOLL); }

    // The state of the agent doll's character doll.
    GmDollStateForTests State(unsigned agentDoll) { return GmDollFixture::State(Inner(agentDoll)); }

    std::vector<unsigned> m_dolls;
};

} // namespace

TEST_F(GmAgentDollTest, ThePlayersDollWearsItsEquipmentAndTheSameAgentAgainChangesNothing)
{
    const unsigned doll = AgentDoll(AGENT_DOLL_STYLE_ENABLE_BACKGROUND);
    ASSERT_TRUE(Inner(doll));
    EXPECT_FALSE(FrameIsShown(Inner(doll))); // no agent yet
    Send(doll, DOLL_MSG_SET_AGENT, kPlayer);
    EXPECT_TRUE(FrameIsShown(Inner(doll)));
    GmDollStateForTests s = State(doll);
    EXPECT_EQ(s.look, kPlayerLook);
    for (unsigned slot = 0; slot < GM_DOLL_SLOTS; ++slot)
        EXPECT_EQ(s.items[slot], 100 + slot) << slot;
    // An outpost with option 0x2: bit 0 hidden, the other three shown.
    EXPECT_EQ(s.flags, 0xEu);
    const unsigned asks = s_fake.lookAsks;
    Send(doll, DOLL_MSG_SET_AGENT, kPlayer);
    EXPECT_EQ(s_fake.lookAsks, asks);
    // No agent: the character doll is hidden.
    Send(doll, DOLL_MSG_SET_AGENT, 0);
    EXPECT_FALSE(FrameIsShown(Inner(doll)));
}

TEST_F(GmAgentDollTest, AnotherPlayersLookBringsItsArmourSoOnlyTheHandsAreSent)
{
    const unsigned doll = AgentDoll(0);
    Send(doll, DOLL_MSG_SET_AGENT, kOther);
    const GmDollStateForTests s = State(doll);
    EXPECT_EQ(s.look, kOtherLook);
    EXPECT_EQ(s.items[0], 100u);
    EXPECT_EQ(s.items[1], 101u);
    for (unsigned slot = 2; slot < GM_DOLL_SLOTS; ++slot)
        EXPECT_EQ(s.items[slot], 0u) << slot;
    EXPECT_EQ(s.flags, 0u); // the visibility options are the player's own doll's only

    // An agent whose inventory is unknown shows no equipment.
    Send(doll, DOLL_MSG_SET_AGENT, kStranger);
    const GmDollStateForTests t = State(doll);
    EXPECT_TRUE(std::all_of(t.items, t.items + GM_DOLL_SLOTS, [](uint32_t item) { return item == 0; }));
}

TEST_F(GmAgentDollTest, PoseAndRingGoToTheCharacterDoll)
{
    const unsigned ringed = AgentDoll(AGENT_DOLL_STYLE_ENABLE_BACKGROUND), plain = AgentDoll(0);
    EXPECT_TRUE(State(ringed).backdrop);
    EXPECT_FALSE(State(plain).backdrop);
    // The fitted portrait, at once: the character doll waits for its model with the preset and
    // shows only the portrait's parts; another preset shows every part.
    const uint32_t fit[2] = {3, 1}, wide[2] = {6, 1};
    Send(ringed, DOLL_MSG_SET_POSE, (uintptr_t)fit);
    GmDollStateForTests s = State(ringed);
    EXPECT_EQ(s.pendingPreset, 3u);
    EXPECT_EQ(s.partMask, (uint32_t)-144);
    Send(ringed, DOLL_MSG_SET_POSE, (uintptr_t)wide);
    EXPECT_EQ(State(ringed).partMask, 0u);
    // The input words.
    const uint32_t interaction[3] = {0, 0, 14};
    Send(ringed, DOLL_MSG_SET_INTERACTION, (uintptr_t)interaction);
    EXPECT_EQ(State(ringed).camera.zoomPreset, GM_DOLL_PRESET_NONE);
    // The ring's colour at once; without an agent the doll also shows the default look with every
    // part hidden.
    const GmDollBackground ring = {0xFF102030, 1};
    Send(ringed, DOLL_MSG_SET_BACKGROUND, (uintptr_t)&ring);
    s = State(ringed);
    EXPECT_FLOAT_EQ(s.tint[0], 0x30);
    EXPECT_FLOAT_EQ(s.tint[2], 0x10);
    EXPECT_EQ(s.partMask, 0xFFFFFFFFu);
    EXPECT_NE(s.look, 0u);
    // A ring for a doll without one is logged and changes nothing.
    Send(plain, DOLL_MSG_SET_BACKGROUND, (uintptr_t)&ring);
    EXPECT_EQ(State(plain).look, 0u);
}

TEST_F(GmAgentDollTest, TheCharacterDollsMouseNotificationsReachTheParentRenamed)
{
    const unsigned doll = AgentDoll(0);
    uitest::s_log.clear();
    evtest::IRunInContext([&] {
        FrameNotifyParent(Inner(doll), GM_DOLL_NOTIFY_MOUSE_DOWN, 21, 0);
        FrameNotifyParent(Inner(doll), GM_DOLL_NOTIFY_HOVER, 22, 0);
        FrameNotifyParent(Inner(doll), 11, 23, 0); // not the doll's: stays with the agent doll
    });
    Step();
    EXPECT_EQ(uitest::s_log, (uitest::Log{"n9:5:21", "n10:5:22"}));
}

TEST_F(GmAgentDollTest, TheTooltipFrameOverThePortraitDrawsNothing)
{
    // A roster's cell: the tooltip frame lies over the character doll and fills the cell; any
    // drawing of its own (a tooltip box, a close box) would hide the character.
    const unsigned doll = AgentDoll(GM_AGENT_DOLL_STYLE_TIP | GM_AGENT_DOLL_STYLE_NAME_TIP | AGENT_DOLL_STYLE_ENABLE_BACKGROUND);
    const unsigned tip = FrameGetChild(doll, GM_AGENT_DOLL_CHILD_TIP);
    ASSERT_TRUE(tip);
    Send(doll, DOLL_MSG_SET_AGENT, kPlayer);
    const uint32_t pose[2] = {3, 1};
    Send(doll, DOLL_MSG_SET_POSE, (uintptr_t)pose);
    EXPECT_TRUE(State(doll).model);
    EXPECT_TRUE(FrameIsShown(tip));
    EXPECT_TRUE(Redraw(tip).empty());
}
