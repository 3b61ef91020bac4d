// The weapon set slot: key cells, the fade and size animation, the hit square, and on live frames
// the tooltip by the set's weapons, in a slot of its own and in the weapon bar's.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/GmWeaponSlot.h"
#include "Vy/Ui/Hud/HudWeaponBar.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"

#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using namespace uitest;

struct IFakeSets
{
    uint32_t active = 0;
    uint32_t weapons[4][2] = {};
};

IFakeSets s_sets;

const GmWeaponSlotWorld FAKE_SETS = {
    [] { return s_sets.active; },
    [](unsigned set, uint32_t pair[2]) {
        pair[0] = s_sets.weapons[set][0];
        pair[1] = s_sets.weapons[set][1];
    },
    [] { return 7u; },
};

} // namespace

TEST(GmWeaponSlotRules, KeyCellsAlphaAnimationAndHitSquare)
{
    struct KeyRow
    {
        uint32_t key;
        unsigned cell;
    };
    const KeyRow keys[] = {{'1', 0}, {'9', 8}, {96, 0}, {104, 8}, {'0', 9}, {95, 9},
                           {32, 10}, {43, 21}, {'F', 24}, {0, 24}, {44, 24}};
    for (const KeyRow& k : keys)
        EXPECT_EQ(GmWeaponSlotKeyCell(k.key), k.cell) << k.key;

    EXPECT_EQ(GmWeaponSlotAlpha(0.75f), 0);
    EXPECT_EQ(GmWeaponSlotAlpha(1.0f), 255);
    EXPECT_EQ(GmWeaponSlotAlpha(0.875f), 127);

    // 0.75 to 1.0 in 0.125 s, and back.
    float s = 0.75f;
    s = GmWeaponSlotStepScale(s, true, 0.0625f);
    EXPECT_FLOAT_EQ(s, 0.875f);
    s = GmWeaponSlotStepScale(s, true, 0.0625f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(GmWeaponSlotStepScale(s, true, 1), 1.0f);
    EXPECT_FLOAT_EQ(GmWeaponSlotStepScale(s, false, 1), 0.75f);
    EXPECT_FLOAT_EQ(GmWeaponSlotGetStep(), 0.75f);

    // A 52 x 52 slot shown at 0.75: the square (6.5, 6.5)-(45.5, 45.5).
    EXPECT_TRUE(GmWeaponSlotHit({26, 26}, 52, 52, 0.75f));
    EXPECT_FALSE(GmWeaponSlotHit({5, 26}, 52, 52, 0.75f));
    EXPECT_TRUE(GmWeaponSlotHit({5, 26}, 52, 52, 1.0f));
    EXPECT_FALSE(GmWeaponSlotHit({46, 46}, 52, 52, 0.75f));
}

class GmWeaponSlotTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        evtest::IRunInContext([] {
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
            PropSetSlot(PROP_SLOT_ITEM, ItemCliContextCreate());
        });
        Step();
        s_sets = {};
        GmWeaponSlotSetWorld(&FAKE_SETS);
    }
    void TearDown() override
    {
        GmWeaponSlotSetWorld(nullptr);
        evtest::IRunInContext([] {
            ItemCliContextDestroy(PropGetSlot(PROP_SLOT_ITEM));
            PropSetSlot(PROP_SLOT_ITEM, nullptr);
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        Step();
        UiFixture::TearDown();
    }
};

TEST_F(GmWeaponSlotTest, ASetWithoutWeaponsHasNoTooltip)
{
    s_sets.weapons[1][0] = 55;
    const unsigned empty = At(GmWeaponSlotProc, {10, 10, 62, 62}, 0, 0, 1);
    const unsigned armed = At(GmWeaponSlotProc, {70, 10, 122, 62}, 0, 1, 2);
    ASSERT_NE(empty, 0u);
    ASSERT_NE(armed, 0u);
    EXPECT_FALSE(FrameHasTip(empty));
    EXPECT_TRUE(FrameHasTip(armed));
    // The set's weapons change: the tooltip follows.
    s_sets.weapons[1][0] = 0;
    const uint32_t changed[2] = {0, 1};
    evtest::IRunInContext([&] { FrameBroadcastMsg(0x100000EB, (uintptr_t)changed, 0); });
    Steps(2);
    EXPECT_FALSE(FrameHasTip(armed));
}

// A slot made before the player's inventory came: no set is active, and its set becomes the
// active one without a notice (the inventory starts on set 0, so the active set never changes).
// The next content build, here for the set's weapons, reads it: the slot is drawn opaque.
TEST_F(GmWeaponSlotTest, ASetActiveSinceTheInventoryCameShowsAtTheNextContentBuild)
{
    s_sets.active = 4; // no inventory
    const unsigned slot = At(GmWeaponSlotProc, {10, 10, 62, 62}, 0, 0, 1);
    ASSERT_NE(slot, 0u);
    Steps(2);
    ModelsAdded(slot, 4);
    DrawnColors();
    s_sets.active = 0;
    s_sets.weapons[0][0] = 55;
    const uint32_t written[2] = {1, 0};
    evtest::IRunInContext([&] { FrameBroadcastMsg(ITEM_MSG_EQUIP_SET, (uintptr_t)written, 0); });
    Steps(2);
    const std::vector<uint32_t> models = ModelsAdded(slot, 4);
    ASSERT_EQ(models.size(), 1u);
    const std::map<uint32_t, uint32_t> colors = DrawnColors();
    ASSERT_EQ(colors.count(models[0]), 1u);
    EXPECT_EQ(colors.at(models[0]) >> 24, 255u);
}

// The weapon bar's slots are weapon set slots reading the HUD's world, as the bar does: each
// draws its model and carries its set's weapons as its tooltip; a set that gains weapons follows.
TEST_F(GmWeaponSlotTest, TheWeaponBarsSlotsShowTheirSetsWeapons)
{
    GmWeaponSlotSetWorld(nullptr);
    hudtest::HudWorldScope world;
    for (unsigned pref = 13; pref <= 16; ++pref)
        world.fake.flags[pref] = true;
    world.fake.activeSet = 1;
    world.fake.weapons[0][0] = 201;
    world.fake.weapons[0][1] = 202;
    world.fake.weapons[1][0] = 301;
    const unsigned bar = At(GmWeaponBarProc, {100, 100, 400, 175});
    ASSERT_NE(bar, 0u);
    Steps(2);
    std::map<unsigned, size_t> models; // by frame, in the slots' content layer
    for (const IDrawn& d : s_drawn)
        if (d.call.layer == 4)
            models[d.call.frameId] += d.modelIds.size();
    const bool armed[4] = {true, true, false, false};
    for (unsigned set = 0; set < 4; ++set)
    {
        const unsigned slot = FrameGetChild(bar, GmWeaponBarSlotCode(set));
        ASSERT_NE(slot, 0u) << set;
        EXPECT_TRUE(FrameHasClass(slot, GmWeaponSlotProc)) << set;
        EXPECT_EQ(FrameHasTip(slot), armed[set]) << set;
        EXPECT_EQ(models[slot], 1u) << set;
    }
    world.fake.weapons[3][1] = 402;
    const uint32_t changed[2] = {1, 3};
    evtest::IRunInContext([&] { FrameBroadcastMsg(ITEM_MSG_EQUIP_SET, (uintptr_t)changed, 0); });
    Steps(2);
    EXPECT_TRUE(FrameHasTip(FrameGetChild(bar, GmWeaponBarSlotCode(3))));
}

// The key cap shows the set's key only while no gamepad is in use: taking a gamepad up or putting
// it down draws the slot again with its key cap read anew.
TEST_F(GmWeaponSlotTest, AGamepadTakenUpOrPutDownRedrawsTheKeyCap)
{
    constexpr uint32_t KEY_ONE = 49, SET_ACTION = 129;
    std::vector<uint32_t> table(KEYS);
    for (unsigned i = 0; i < KEYS; ++i)
        table[i] = i;
    table[KEY_ONE] = SET_ACTION;
    evtest::IRunInContext([&] {
        FrameSetKeyRemapTable(KEYS, table.data());
        FrameGamepadEnable();
    });
    Step();
    s_sets.weapons[0][0] = 55;
    const unsigned slot = At(GmWeaponSlotProc, {10, 10, 62, 62}, 0, 0, 1);
    ASSERT_NE(slot, 0u);
    Steps(2);
    ASSERT_EQ(ModelsAdded(slot, 4).size(), 1u);
    Steps(2);
    EXPECT_TRUE(ModelsAdded(slot, 4).empty()) << "nothing changed";
    for (const bool active : {true, false})
    {
        evtest::IRunInContext([active] { FrameGamepadSetActive(active, 0); });
        Steps(2);
        EXPECT_EQ(ModelsAdded(slot, 4).size(), 1u) << active;
    }
    for (unsigned i = 0; i < KEYS; ++i)
        table[i] = i;
    evtest::IRunInContext([&] { FrameSetKeyRemapTable(KEYS, table.data()); });
    Step();
}
