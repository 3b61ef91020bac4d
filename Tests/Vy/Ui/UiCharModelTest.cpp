// Character previews: the shared preview lights, the idle pose by the held item's type, and
// dressing one slot with hidden slots and the weapon pair.
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/ModelTex.h"
#include "Tests/Vy/Composite/CompositeTestScene.h"
#include "Vy/Ui/UiCharModel.h"

#include <gtest/gtest.h>

using namespace cpstest;

namespace
{
// A variant's sequence key: the letter's place in the alphabet, k and v skipped.
constexpr uint32_t IVariant(unsigned code)
{
    return UI_CHAR_IDLE_SEQ_BASE + code;
}
constexpr unsigned kB = 1, kC = 2, kH = 7, kR = 16, kS = 17, kU = 19, kW = 20;
constexpr uint32_t kIdleModel = 0x5000;

class UiCharModelTest : public CompositeScene
{
protected:
    void TearDown() override
    {
        ModelTexSetMode(0);
        CompositeScene::TearDown();
    }

    // A skeleton with one sequence per id (ids given in any order) and a first sequence 7.
    static void PutIdleSkeleton(uint32_t fileId, std::vector<uint32_t> ids)
    {
        mdlfile::Model m;
        m.skeleton = mdlfile::SimpleSkeleton(2, 1, 1);
        m.skeleton->cylinders = {mdlfile::Cylinder{0, 36, 72, 0}};
        ids.push_back(7);
        std::sort(ids.begin(), ids.end());
        m.skeleton->sequences.clear();
        for (uint32_t id : ids)
        {
            mdlfile::Sequence q;
            q.id = id;
            q.firstKey = 0;
            q.endKey = 1;
            m.skeleton->sequences.push_back(q);
        }
        PutModel(fileId, m);
    }

    static HModel IdleModel(std::vector<uint32_t> ids)
    {
        PutIdleSkeleton(kIdleModel, std::move(ids));
        char16_t path[8];
        FileMakeArchivePath(kIdleModel, path);
        return ModelCreateFromFile(path, {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
    }

    static uint32_t Playing(HModel model, uint32_t* flags = nullptr)
    {
        uint32_t id = 0, f = 0;
        EXPECT_TRUE(ModelGetCurrentSequenceForTests(model, &id, &f));
        if (flags)
            *flags = f;
        return id;
    }

    uint32_t Weapon(uint32_t itemId, uint8_t type, uint32_t flags = 0)
    {
        AddLinked(itemId, WEAPON, type);
        Items()[itemId].flags |= flags;
        return itemId;
    }
};

void IExpectLight(HGrLight light, const uint8_t (&color)[3], float intensity, const uint8_t (&secondary)[3],
                  float secondaryScale, Vec3 direction)
{
    GrLightInfoForTests info{};
    GrLightGetInfoForTests(light, &info);
    EXPECT_EQ(info.type, (uint32_t)GR_LIGHT_DIRECTIONAL);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(info.color[i], color[i] * intensity / 255.0f, 1e-5f) << i;
        EXPECT_NEAR(info.secondaryColor[i], secondary[i] * secondaryScale / 255.0f, 1e-5f) << i;
    }
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    EXPECT_NEAR(info.directionOrPosition.x, direction.x / length, 1e-5f);
    EXPECT_NEAR(info.directionOrPosition.y, direction.y / length, 1e-5f);
    EXPECT_NEAR(info.directionOrPosition.z, direction.z / length, 1e-5f);
}
} // namespace

// Two scenes share one zone and one pair of lights; the lights outlive the first release and die
// with the second. Models applied take the zone.
TEST_F(UiCharModelTest, PreviewLightsAreSharedUntilTheLastRelease)
{
    UiCharModelLightAcquire();
    HGrLightZone zone;
    HGrLight lights[2];
    UiCharModelGetLightsForTests(&zone, lights);
    ASSERT_TRUE(zone);
    IExpectLight(lights[0], {134, 164, 209}, 0.347f, {112, 98, 98}, 1.0f, {0.219465f, -0.845841f, 0.484308f});
    IExpectLight(lights[1], {255, 205, 125}, 0.323232f, {0, 0, 0}, 1.0f, {0, -1, 0});
    GrLightInfoForTests info{};
    GrLightGetInfoForTests(lights[1], &info);
    EXPECT_EQ(info.zone, IGrLightZoneFromHandle(zone));

    UiCharModelLightAcquire();
    HGrLightZone again;
    HGrLight lightsAgain[2];
    UiCharModelGetLightsForTests(&again, lightsAgain);
    EXPECT_EQ(again, zone);
    EXPECT_EQ(lightsAgain[0], lights[0]);

    char16_t path[8];
    FileMakeArchivePath(FACE_A, path);
    HModel model = ModelCreateFromFile(path, {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
    TArray<HGrModel> drawList;
    ModelUpdate(model, 0, &drawList, 0);
    ASSERT_GT(drawList.Count(), 0u);
    UiCharModelLightApply(drawList.Count(), drawList.Ptr());
    for (HGrModel part : drawList)
        EXPECT_EQ(IGrModelFromHandle(part)->m_lightZone, IGrLightZoneFromHandle(zone));
    HandleClose(model);

    UiCharModelLightRelease();
    UiCharModelGetLightsForTests(&again, lightsAgain);
    EXPECT_EQ(again, zone) << "the second scene still holds them";
    UiCharModelLightRelease();
    UiCharModelGetLightsForTests(&again, lightsAgain);
    EXPECT_FALSE(again);
    EXPECT_FALSE(lightsAgain[0]);
    EXPECT_FALSE(lightsAgain[1]);
}

// In the low texture mode the lights and their secondary colours burn at half intensity; the
// intensity is chosen when the lights are made.
TEST_F(UiCharModelTest, LowTextureModeHalvesTheLights)
{
    ModelTexSetMode(1);
    UiCharModelLightAcquire();
    ModelTexSetMode(0);
    UiCharModelLightAcquire();
    HGrLightZone zone;
    HGrLight lights[2];
    UiCharModelGetLightsForTests(&zone, lights);
    IExpectLight(lights[0], {134, 164, 209}, 0.347f * 0.5f, {112, 98, 98}, 0.5f, {0.219465f, -0.845841f, 0.484308f});
    UiCharModelLightRelease();
    UiCharModelLightRelease();
}

TEST_F(UiCharModelTest, ApplyOrReleaseWithoutTheLightsAsserts)
{
    HGrModel model{};
    EXPECT_DEATH(UiCharModelLightApply(1, &model), "s_charLightRefCount");
    EXPECT_DEATH(UiCharModelLightRelease(), "s_charLightRefCount");
}

// An item of type 5 prefers b, s, w, u, h, c, r, then the plain idle, then sequence 0 (the
// skeleton's first, id 7); no item prefers u, s, t, h, b, c, r.
TEST_F(UiCharModelTest, IdlePoseFollowsTheHeldItemsPreference)
{
    Weapon(40, 5);
    Weapon(41, 99);
    struct Case
    {
        uint32_t item;
        std::vector<uint32_t> ids;
        uint32_t expected;
    } cases[] = {
        {40, {IVariant(kB), IVariant(kS), UI_CHAR_IDLE_SEQ_DEFAULT}, IVariant(kB)},
        {40, {IVariant(kS), IVariant(kW), IVariant(kU)}, IVariant(kS)},
        {40, {IVariant(kU), IVariant(kW)}, IVariant(kW)},
        {40, {IVariant(kR), IVariant(kC), IVariant(kH)}, IVariant(kH)},
        {40, {IVariant(kR), UI_CHAR_IDLE_SEQ_DEFAULT}, IVariant(kR)},
        {40, {UI_CHAR_IDLE_SEQ_DEFAULT, IVariant(0)}, UI_CHAR_IDLE_SEQ_DEFAULT},
        {40, {IVariant(0)}, 7},
        {0, {IVariant(kB), IVariant(kU), IVariant(kS)}, IVariant(kU)},
        {41, {IVariant(kB), IVariant(kS)}, IVariant(kS)}, // an unlisted type: as no item
        {99, {IVariant(kH), IVariant(kB)}, IVariant(kH)}, // an unknown item: as no item
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " expecting " << std::hex << c.expected);
        HModel model = IdleModel(c.ids);
        UiCharModelPlayIdle(model, c.item, 0);
        uint32_t flags = 0;
        EXPECT_EQ(Playing(model, &flags), c.expected);
        EXPECT_EQ(flags, 16u);
        UiCharModelPlayIdle(model, c.item, 1);
        EXPECT_EQ(Playing(model, &flags), c.expected);
        EXPECT_EQ(flags, 18u);
        HandleClose(model);
        ModelFlushUnused();
    }
}

// Hidden slots are emptied whatever the items say; other slots take the item and its dye (no dye
// array: the item's own colour); unknown items are taken as none.
TEST_F(UiCharModelTest, SlotsHiddenByTheFlagsAreEmptied)
{
    HModel model;
    HComposite c = CompositeCreatePlayer(0, COMPOSITE_RES_FULL, Appearance(0, 0), {}, &model, nullptr);
    uint32_t items[COMPOSITE_SLOTS] = {};
    const uint32_t dyes[COMPOSITE_SLOTS] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    items[2] = AddComposite(12, m_chest);
    items[4] = AddComposite(14, m_helm);
    items[7] = AddComposite(17, m_chest);
    items[8] = AddComposite(18, m_helm);
    for (unsigned slot : {2u, 4u, 7u, 8u})
        UiCharModelSetSlot(c, model, items, nullptr, slot, 0);
    EXPECT_EQ(CompositeGetSlotItem(c, 4), 14u);
    EXPECT_EQ(CompositeGetSlotItem(c, 7), 17u);
    UiCharModelSetSlot(c, model, items, dyes, 4, UI_CHAR_MODEL_HIDE_HEAD | UI_CHAR_MODEL_HIDE_COSTUME);
    EXPECT_EQ(CompositeGetSlotItem(c, 4), 0u);
    EXPECT_EQ(CompositeGetSlotItem(c, 7), 17u) << "only the slot asked for is set";
    UiCharModelSetSlot(c, model, items, dyes, 7, UI_CHAR_MODEL_HIDE_COSTUME);
    UiCharModelSetSlot(c, model, items, dyes, 8, UI_CHAR_MODEL_HIDE_COSTUME_HEAD);
    UiCharModelSetSlot(c, model, items, dyes, 2, UI_CHAR_MODEL_HIDE_HEAD | UI_CHAR_MODEL_HIDE_COSTUME);
    EXPECT_EQ(CompositeGetSlotItem(c, 7), 0u);
    EXPECT_EQ(CompositeGetSlotItem(c, 8), 0u);
    EXPECT_EQ(CompositeGetSlotItem(c, 2), 12u);
    items[3] = 999; // unknown to the item client
    UiCharModelSetSlot(c, model, items, dyes, 3, 0);
    EXPECT_EQ(CompositeGetSlotItem(c, 3), 0u);
    HandleClose(model);
    HandleClose(c);
}

// Both weapon slots are set together; a two-handed main hand empties the off hand; the pose
// follows the main hand, or the slot's own item when the main hand is empty.
TEST_F(UiCharModelTest, WeaponPairAndTwoHandedRule)
{
    PutIdleSkeleton(SKELETON, {IVariant(kB), IVariant(kW), IVariant(kS)});
    HModel model;
    HComposite c = CompositeCreatePlayer(0, COMPOSITE_RES_FULL, Appearance(0, 0), {}, &model, nullptr);
    Pump(1);
    uint32_t items[COMPOSITE_SLOTS] = {};
    items[0] = Weapon(30, 5);                             // prefers b
    items[1] = Weapon(31, 1);                             // prefers w
    const uint32_t twoHanded = Weapon(32, 28, 0x200000); // prefers t, s
    UiCharModelSetSlot(c, model, items, nullptr, 1, 0);
    EXPECT_EQ(CompositeGetSlotItem(c, 0), 30u);
    EXPECT_EQ(CompositeGetSlotItem(c, 1), 31u);
    EXPECT_EQ(Playing(model), IVariant(kB)) << "slot 1 posed by the main hand";

    items[0] = 0;
    UiCharModelSetSlot(c, model, items, nullptr, 1, UI_CHAR_MODEL_IDLE_SECOND_MODE);
    uint32_t flags = 0;
    EXPECT_EQ(CompositeGetSlotItem(c, 0), 0u);
    EXPECT_EQ(Playing(model, &flags), IVariant(kW)) << "the off hand's own pose";
    EXPECT_EQ(flags, 18u);

    items[0] = twoHanded;
    UiCharModelSetSlot(c, model, items, nullptr, 1, 0);
    EXPECT_EQ(CompositeGetSlotItem(c, 0), twoHanded);
    EXPECT_EQ(CompositeGetSlotItem(c, 1), 0u) << "both hands are full";
    EXPECT_EQ(Playing(model), IVariant(kS));
    HandleClose(model);
    HandleClose(c);
}
