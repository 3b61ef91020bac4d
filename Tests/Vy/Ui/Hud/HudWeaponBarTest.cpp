// The weapon bar: the cycle over the shown sets, the pending mark that holds every further
// request until the item client answers, the active set chosen again, the call key showing the
// weapons, and the grid for the shapes the bar is given.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/HudWeaponBar.h"

#include "Vy/Item/ItemCli.h"

#include <gtest/gtest.h>

using hudtest::HudWorldScope;

TEST(GmWeaponBarState, CyclesOverTheShownSetsAndWaitsForTheServer)
{
    HudWorldScope world;
    world.fake.flags[13] = world.fake.flags[15] = true; // sets 0 and 2 shown
    GmWeaponBarState bar;
    bar.Reset();
    EXPECT_TRUE(bar.CycleSet(true));
    EXPECT_EQ(bar.pending, 2);
    // Pending: requests are ignored until the server answers.
    EXPECT_FALSE(bar.CycleSet(true));
    EXPECT_FALSE(bar.SelectSet(0));
    EXPECT_TRUE(bar.OnSetChanged(2));
    EXPECT_EQ(bar.current, 2u);
    EXPECT_EQ(bar.pending, WEAPON_BAR_NONE);
    // Forward from set 2 comes back to set 0; backward too.
    EXPECT_TRUE(bar.CycleSet(true));
    EXPECT_EQ(bar.pending, 0);
    bar.OnSetFailed(); // refused: the old set stays
    EXPECT_EQ(bar.current, 2u);
    EXPECT_TRUE(bar.CycleSet(false));
    EXPECT_EQ(bar.pending, 0);
    // A report of another set only clears the mark.
    EXPECT_FALSE(bar.OnSetChanged(3));
    EXPECT_EQ(bar.current, 2u);
    EXPECT_EQ(world.fake.calls, (std::vector<std::string>{"50 2", "50 0", "50 0"}));
}

TEST(GmWeaponBarState, HiddenSetsAndTheActiveSetAgain)
{
    struct Row
    {
        const char* what;
        unsigned set;
        uint32_t bundle;
        bool callKey;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"a hidden set", 3, 0, false, {}},
        {"the active set", 1, 0, false, {}},
        {"the active set with a bundle", 1, 55, false, {"drop bundle"}},
        {"the active set with the call key", 1, 0, true, {"37 7 301 302"}},
        {"another set with the call key", 0, 0, true, {"50 0", "37 7 201 0"}},
    };
    for (const Row& r : rows)
    {
        HudWorldScope world;
        world.fake.flags[13] = world.fake.flags[14] = true;
        world.fake.activeSet = 1;
        world.fake.bundle = r.bundle;
        world.fake.callKey = r.callKey;
        world.fake.weapons[0][0] = 201;
        world.fake.weapons[1][0] = 301;
        world.fake.weapons[1][1] = 302;
        GmWeaponBarState bar;
        bar.Reset();
        bar.SelectSet(r.set);
        EXPECT_EQ(world.fake.calls, r.calls) << r.what;
    }
}

TEST(GmWeaponBarGrid, TheShapeNearestTheSpacesAspect)
{
    struct Row
    {
        float w, h;
        unsigned columns;
        float cell;
    };
    const Row rows[] = {
        {400, 100, 4, 100},         // W/H 4: one row, as high as the bar
        {100, 100, 2, 100 / 1.75f}, // square: two rows of two, overlapping by a quarter
        {40, 160, 1, 40},           // tall: one column
        {120, 100, 2, 100 / 1.75f}, // 1.2 is nearer 1 than 1/4 or 4
        {300, 0, 4, 0},
    };
    for (const Row& r : rows)
    {
        const GmWeaponBarGrid g = GmWeaponBarCalcGrid(r.w, r.h);
        EXPECT_EQ(g.columns, r.columns) << r.w << "x" << r.h;
        EXPECT_EQ(g.rows, r.h > 0 ? 4 / r.columns : 1u) << r.w << "x" << r.h;
        EXPECT_NEAR(g.cell, r.cell, 1e-3) << r.w << "x" << r.h;
    }
}

namespace
{

class GmWeaponBarTest : public uitest::UiFixture
{
protected:
    HudWorldScope m_world;
};

} // namespace

TEST_F(GmWeaponBarTest, SlotsFollowThePreferencesAndAClickRequestsTheSet)
{
    m_world.fake.flags[13] = m_world.fake.flags[14] = m_world.fake.flags[16] = true;
    const unsigned bar = At(GmWeaponBarProc, {100, 100, 500, 200});
    ASSERT_NE(bar, 0u);
    Steps(2);
    EXPECT_NE(FrameGetChild(bar, GmWeaponBarSlotCode(0)), 0u);
    EXPECT_EQ(FrameGetChild(bar, GmWeaponBarSlotCode(2)), 0u);
    const Rect slot = FrameGetOuterRect(FrameGetChild(bar, GmWeaponBarSlotCode(3)));
    Click((slot.x0 + slot.x1) / 2, (slot.y0 + slot.y1) / 2);
    Steps(2);
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"50 3"}));
    EXPECT_EQ(GmWeaponBarGetState(bar)->pending, 3);
    const uint32_t payload[2] = {1, 3};
    evtest::IRunInContext([&] { FrameBroadcastMsg(ITEM_MSG_EQUIP_SET_ACTIVE, (uintptr_t)payload, 0); });
    Step();
    EXPECT_EQ(GmWeaponBarGetState(bar)->current, 3u);
    EXPECT_EQ(GmWeaponBarGetState(bar)->pending, WEAPON_BAR_NONE);

    // Set 3 hidden: its slot goes; set 2 shown: its slot comes.
    m_world.fake.flags[16] = false;
    m_world.fake.flags[15] = true;
    evtest::IRunInContext([&] {
        FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, 16, 0);
        FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, 15, 1);
    });
    Step();
    EXPECT_EQ(FrameGetChild(bar, GmWeaponBarSlotCode(3)), 0u);
    EXPECT_NE(FrameGetChild(bar, GmWeaponBarSlotCode(2)), 0u);
}
