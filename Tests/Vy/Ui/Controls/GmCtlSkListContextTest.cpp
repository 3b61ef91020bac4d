// The skill lists' group states per user, on a stand-in character client: defaults by list kind,
// toggles kept per user and broadcast, and the deck builder's attribute groups following the
// points.
#include "Vy/Ui/Controls/GmCtlSkListContext.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

namespace
{

constexpr uint32_t PLAYER = 10;
constexpr uint32_t HERO_AGENT = 20; // hero index 4
constexpr uint32_t STRANGER = 30;
constexpr uint32_t LOCAL_PLAYER_ID = 7;

// Keyed by agent, then attribute. It sits at file level because the captureless lambdas of the
// fake client can reach nothing else.
std::map<std::pair<uint32_t, uint32_t>, int32_t> s_attributes;
// One record per group state message, in the order agent, list kind, sort, group value, new state
// (1 open, 0 closed).
std::vector<std::array<uint32_t, 5>> s_broadcasts;

// The hero walk depends on the caller's cursor starting at 0: the first call yields HERO_AGENT and
// moves the cursor to 1, and each later call yields 0. STRANGER gets ~0 as its hero index, so it
// is neither the player nor a hero.
const SkillListCharQueries FAKE_CHAR = {
    [] { return PLAYER; },
    [](uint32_t agent) { return agent == HERO_AGENT ? 4u : ~0u; },
    [](unsigned* cursor) { return (*cursor)++ == 0 ? HERO_AGENT : 0u; },
    [](uint32_t agent, uint32_t attribute) {
        // A lookup with find leaves the map as it was, where operator[] would insert an entry for
        // each attribute asked about.
        const auto it = s_attributes.find({agent, attribute});
        return it == s_attributes.end() ? 0 : it->second;
    },
    [] { return LOCAL_PLAYER_ID; },
};

uintptr_t IRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == GM_SKILL_LIST_MSG_GROUP_STATE)
    {
        const uint32_t* r = (const uint32_t*)wparam;
        // The five words are copied out, so a record does not depend on how long the sender's
        // array lives.
        s_broadcasts.push_back({r[0], r[1], r[2], r[3], r[4]});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class SkillListContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_attributes.clear();
        s_broadcasts.clear();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        FrameInitializeForTests(640, 480);
        // The recorder has to be registered before a test changes a group, or the broadcast would
        // go unrecorded.
        FrameRegisterMsg(FrameCreate(0, 0, 1, IRecorder, 0, nullptr), GM_SKILL_LIST_MSG_GROUP_STATE);
        SkillListContextSetChar(&FAKE_CHAR);
        SkillListContextClear();
    }

    void TearDown() override
    {
        SkillListContextClear();
        SkillListContextSetChar(nullptr);
        FrameShutdown();
        // The context stops being the current one before it is destroyed, so no dangling pointer
        // stays behind.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    PropContext* m_context = nullptr;
};

using Record = std::array<uint32_t, 5>;

} // namespace

// Only list kind 1 with sort 0 starts closed, and only for values up to 50: 50 gives 0, while 51
// gives 1. Changing the kind or the sort alone is enough to get the open default.
TEST_F(SkillListContextTest, DefaultsAreOpenButTheDeckBuildersAttributeGroups)
{
    const struct
    {
        uint32_t agent, kind, sort, value, state;
    } rows[] = {
        {PLAYER, 1, 0, 0, 0},      {PLAYER, 1, 0, 50, 0},  {PLAYER, 1, 0, 51, 1}, // title groups
        {PLAYER, 0, 0, 3, 1},      {PLAYER, 1, 1, 3, 1},   {HERO_AGENT, 1, 0, 3, 0},
        {0, 1, 0, 3, 1},           {PLAYER, 5, 0, 3, 1},   // no user, no kind: open
        {STRANGER, 1, 0, 3, 1},    {PLAYER, 6, 0, 3, 1},   {PLAYER, 1, 8, 3, 1}, // refused: open
    };
    for (const auto& r : rows)
        EXPECT_EQ(SkillListContextGetGroupState(r.agent, r.kind, r.sort, r.value), r.state)
            << r.agent << " " << r.kind << " " << r.sort << " " << r.value;
}

TEST_F(SkillListContextTest, TogglesAreKeptPerUserAndBroadcast)
{
    SkillListContextToggleGroupState(PLAYER, 2, 4, 9);
    EXPECT_EQ(SkillListContextGetGroupState(PLAYER, 2, 4, 9), 0u);
    EXPECT_EQ(SkillListContextGetGroupState(HERO_AGENT, 2, 4, 9), 1u) << "the hero keeps its own";
    EXPECT_EQ(SkillListContextGetGroupState(PLAYER, 3, 4, 9), 1u) << "another list kind";
    // This group starts closed, so the first toggle opens it, the reverse of the group above.
    SkillListContextToggleGroupState(HERO_AGENT, 1, 0, 12);
    EXPECT_EQ(SkillListContextGetGroupState(HERO_AGENT, 1, 0, 12), 1u);
    EXPECT_EQ(SkillListContextGetGroupState(PLAYER, 1, 0, 12), 0u);
    SkillListContextToggleGroupState(PLAYER, 2, 4, 9);
    EXPECT_EQ(SkillListContextGetGroupState(PLAYER, 2, 4, 9), 1u);
    // Neither an unknown agent nor kind 5 may toggle anything: five toggles leave three records.
    SkillListContextToggleGroupState(STRANGER, 2, 4, 9);
    SkillListContextToggleGroupState(PLAYER, 5, 4, 9);
    EXPECT_EQ(s_broadcasts, (std::vector<Record>{{PLAYER, 2, 4, 9, 0}, {HERO_AGENT, 1, 0, 12, 1}, {PLAYER, 2, 4, 9, 1}}));
}

TEST_F(SkillListContextTest, AttributeGroupsOpenWithPointsAndCloseWithoutThem)
{
    s_attributes[{PLAYER, 17}] = 3;
    s_attributes[{HERO_AGENT, 2}] = 1;
    SkillListContextInit();
    EXPECT_EQ(SkillListContextGetGroupState(PLAYER, 1, 0, 17), 1u);
    EXPECT_EQ(SkillListContextGetGroupState(HERO_AGENT, 1, 0, 2), 1u);
    // The hero has no points in 17, so the player's 3 points there must not open the hero's group.
    EXPECT_EQ(SkillListContextGetGroupState(HERO_AGENT, 1, 0, 17), 0u);
    // The player is handled before the heroes, and attributes without points send nothing.
    EXPECT_EQ(s_broadcasts, (std::vector<Record>{{PLAYER, 1, 0, 17, 1}, {HERO_AGENT, 1, 0, 2, 1}}));
    s_broadcasts.clear();

    // Unchanged points change nothing, even a group the player closed by hand.
    SkillListContextToggleGroupState(PLAYER, 1, 0, 17);
    s_broadcasts.clear();
    SkillListContextUpdateUser(PLAYER);
    EXPECT_EQ(SkillListContextGetGroupState(PLAYER, 1, 0, 17), 0u);
    EXPECT_TRUE(s_broadcasts.empty());

    // Another player's attributes are not ours; the local player's points going closes it.
    s_attributes[{HERO_AGENT, 2}] = 0;
    SkillListContextOnPlayerAttributes(HERO_AGENT, LOCAL_PLAYER_ID + 1);
    EXPECT_EQ(SkillListContextGetGroupState(HERO_AGENT, 1, 0, 2), 1u);
    SkillListContextOnPlayerAttributes(HERO_AGENT, LOCAL_PLAYER_ID);
    EXPECT_EQ(SkillListContextGetGroupState(HERO_AGENT, 1, 0, 2), 0u);
    EXPECT_EQ(s_broadcasts, (std::vector<Record>{{HERO_AGENT, 1, 0, 2, 0}}));

    // Clear forgets states and points: the points count as new again.
    SkillListContextClear();
    s_broadcasts.clear();
    // The player still has 3 points in 17. With the remembered points gone they differ from none,
    // so the group opens and is broadcast a second time.
    SkillListContextUpdateAttribute(PLAYER, 17);
    EXPECT_EQ(s_broadcasts, (std::vector<Record>{{PLAYER, 1, 0, 17, 1}}));
    // Value 51 lies past the attribute groups and agent 0 is no user, so the count stays at the
    // one record from before.
    SkillListContextUpdateAttribute(PLAYER, 51);
    SkillListContextUpdateAttribute(0, 3);
    EXPECT_EQ(s_broadcasts.size(), 1u);
}
