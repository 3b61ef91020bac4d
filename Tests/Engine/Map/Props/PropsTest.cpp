/*
 * Imports props from a chunk written in memory and checks their draw distance, visibility lists,
 * ids, shared tables, bounds ray, occlusion fade and model binding. A fixture test calls Make,
 * which leaves the props in m_props, then usually PropsSetView followed by PropsUpdate, and reads
 * the prop fields directly. The view call settles the lists, and the update binds models and moves
 * the fades. Bounds source, draw distance level and visibility bitmaps are global state, so the
 * fixture sets or restores them around each test.
 */
#include "Engine/Map/Props/Props.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"

#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/PropsChunkWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// No such files: every model is the engine's placeholder, a prism of radius 36 from z 0 up to
// z -72.
const std::u16string kTowerNames = std::u16string(u"NoTower.mdl") + u'\0' + u"NoRock.mdl" + u'\0' + u'\0';
const Rect kTowerMap = {0, 0, 24576, 24576};

// Heights count upward from the prop's origin while z grows downward, so a top of 72 lies at z
// -72.
struct Bounds
{
    float radius, top, bottom;
};
// A test that wants another shape changes this before it imports its props.
Bounds s_bounds = {36, 72, 0};

void TestBounds(HModel, float* radius, float* top, float* bottom)
{
    *radius = s_bounds.radius;
    *top = s_bounds.top;
    *bottom = s_bounds.bottom;
}

class PropsTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        PropsSetBoundsSource(TestBounds);
        // An earlier test may have left another shape or cleared bitmaps behind, so both are put
        // back here.
        s_bounds = {36, 72, 0};
        MapVisSetAllVisible();
    }
    void TearDown() override
    {
        // Props hold model handles, so they go before the model tables and the graphics core are
        // reset.
        PropsDestroy(m_props);
        PropsSetBoundsSource(nullptr);
        PropsSetDrawDistanceLevel(1);
        ModelResetForTests();
        MdlLoadResetForTests();
        GrCoreTest::TearDown();
        ExeIoShutdown();
    }

    // Props at the points (flags per prop), imported from a bloated chunk.
    Props* Make(const std::vector<propschunk::BloatedProp>& list, const std::vector<propschunk::Id>& ids = {})
    {
        propschunk::Chunk c;
        c.bloated = list;
        c.ids = ids;
        const mapfile::Bytes bytes = propschunk::Write(c, mapfile::STAGE_BLOATED);
        // This overwrites m_props without destroying what it held, so a second Make in one test
        // needs a PropsDestroy first. The chunk bytes are local and are gone once Make returns.
        m_props = PropsImport(kTowerMap, (unsigned)bytes.size(), bytes.data(), kTowerNames.c_str(), false);
        return m_props;
    }

    // A radius of 0 gives no size of its own: such a prop is entered with radius 200 until a model
    // is bound.
    static propschunk::BloatedProp At(float x, float y, uint8_t flags = 0, float radius = 0)
    {
        propschunk::BloatedProp p;
        p.position = {x, y, 0};
        p.flags = flags;
        p.radius = radius;
        return p;
    }

    // The first list belongs to the eye's pass and the second to the reflection pass; both come
    // back as prop indices in list order, so tests can compare order as well as content.
    std::vector<uint32_t> First() const { return Indices(m_props->firstList); }
    std::vector<uint32_t> Second() const { return Indices(m_props->secondList); }
    static std::vector<uint32_t> Indices(const TArray<Prop*>& list)
    {
        std::vector<uint32_t> out;
        for (const Prop* p : list)
            out.push_back(p->index);
        return out;
    }

    // Owned by the fixture and destroyed in TearDown.
    Props* m_props = nullptr;
};

// Writes the same word over every level of one visibility type, 0 for the eye and 1 for the
// reflection. A word of 0 hides all cells. Call PropsSetView afterwards to get lists that reflect
// the change.
void SetVisLevel(unsigned type, uint32_t word)
{
    for (unsigned level = 0; level < MAP_VIS_LEVELS; ++level)
    {
        const uint32_t* end = nullptr;
        // The getter hands out read-only words with an exclusive end; the cast lets the test write
        // the bitmaps in place.
        uint32_t* words = const_cast<uint32_t*>(MapVisGetLevel(type, level, &end));
        for (uint32_t* w = words; w < end; ++w)
            *w = word;
    }
}

} // namespace

// Levels 0 and 1 share a distance, and a level past 2 is held at the distance of 2. The level is
// set before PropsCreate because the new props carry the distance.
TEST(PropsDrawDistance, LevelsAndCap)
{
    const struct
    {
        unsigned level;
        float distance;
    } cases[] = {{0, 21504}, {1, 21504}, {2, 36864}, {5, 36864}};
    for (const auto& t : cases)
    {
        PropsSetDrawDistanceLevel(t.level);
        Props* props = PropsCreate(kTowerMap);
        EXPECT_EQ(t.distance, props->drawDistance) << t.level;
        PropsDestroy(props);
    }
    // There is no fixture here to restore the global level.
    PropsSetDrawDistanceLevel(1);
}

// Bit 0x01 turns the effect of mode 0 to 0 and bit 0x80 does so for mode 1, each ignoring the
// other bit. Either bit does it for mode 2, while modes 3 and 4 keep theirs with both bits set.
TEST(PropsVisModes, EffectsByModeAndFlags)
{
    const struct
    {
        unsigned mode;
        uint32_t flags, effect;
    } cases[] = {
        {0, 0, 2},    {0, 0x01, 0}, {0, 0x80, 2}, {1, 0, 1},    {1, 0x80, 0}, {1, 0x01, 1}, {2, 0, 3},
        {2, 0x01, 0}, {2, 0x80, 0}, {3, 0x81, 9}, {4, 0x81, 10}, {5, 0, 0},   {6, 0, 0},
    };
    for (const auto& t : cases)
        EXPECT_EQ(t.effect, PropsVisEffect(t.mode, t.flags)) << t.mode << " " << t.flags;
}

// New props start at the last mode, 6, so the first step wraps to 0 and seven steps lead back to
// 6.
TEST_F(PropsTest, VisModeCyclesFromSixThroughZero)
{
    ASSERT_TRUE(Make({At(100, 100)}));
    EXPECT_EQ(6u, m_props->visMode);
    std::vector<unsigned> seen;
    for (int i = 0; i < 7; ++i)
    {
        PropsCycleVisMode(m_props);
        seen.push_back(m_props->visMode);
    }
    EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6}), seen);
}

TEST_F(PropsTest, VisibleListsFollowTheBitmapsAndTheDrawDistance)
{
    // Prop 2 is always visible, prop 3 lies beyond the draw distance, prop 4 spans several cells.
    ASSERT_TRUE(Make({At(1000, 1000), At(3000, 1500), At(20000, 20000, PROP_FLAG_ALWAYS_VISIBLE),
                      At(20000, 1000), At(1536, 3072, 0, 1500)}));
    const Vec3 eye = {1000, 1000, -500}, target = {1500, 1000, 0};
    PropsSetView(m_props, eye, target, 6000);
    // Prop 3 is 19000 units from the eye, past the 6000 limit. Prop 2 is farther still, about
    // 26870, yet stays because its flag bypasses the distance. Prop 4 covers several cells but
    // must be listed once.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 4, 2}), [&] {
        std::vector<uint32_t> v = First();
        // Leaving the last entry out of the sort keeps the check that prop 2 comes last, while the
        // order of the others is left open.
        std::sort(v.begin(), v.end() - 1); // the always-visible list comes last
        return v;
    }());
    EXPECT_EQ(First(), Second());

    SetVisLevel(0, 0); // nothing seen from the eye: the reflection pass still sees everything
    PropsSetView(m_props, eye, target, 6000);
    EXPECT_EQ((std::vector<uint32_t>{2}), First());
    EXPECT_EQ(4u, Second().size());

    // With both bitmaps cleared, only the always-visible prop is left in either list.
    SetVisLevel(1, 0);
    PropsSetView(m_props, eye, target, 6000);
    EXPECT_EQ((std::vector<uint32_t>{2}), First());
    EXPECT_EQ((std::vector<uint32_t>{2}), Second());
}

TEST_F(PropsTest, IdsAndPerIdOperations)
{
    // Each id record pairs an id with a prop index: 5 names prop 0 and 6 names prop 1.
    ASSERT_TRUE(Make({At(100, 100), At(200, 200, PROP_FLAG_NO_ID_FLAG)}, {{5, 0}, {6, 1}}));
    EXPECT_EQ(0, PropsFindById(m_props, 5));
    EXPECT_EQ(1, PropsFindById(m_props, 6));
    EXPECT_EQ(-1, PropsFindById(m_props, 7));
    EXPECT_TRUE(m_props->propArray[0]->flags & PROP_FLAG_HAS_ID);
    // The prop can still be found by its id; PROP_FLAG_NO_ID_FLAG only keeps the flag from being
    // set.
    EXPECT_FALSE(m_props->propArray[1]->flags & PROP_FLAG_HAS_ID);
    // Unbound props keep what they are given for the binding.
    PropsPlaySequence(m_props, 1, 44, 2);
    EXPECT_EQ(44u, m_props->propArray[1]->sequenceId);
    EXPECT_EQ(2u, m_props->propArray[1]->sequenceFlags);
    // No update has run, so no model is bound and both queries come back empty.
    EXPECT_FALSE(PropsGetModel(m_props, 0));
    EXPECT_EQ(nullptr, PropsGetModelFileName(m_props, 0));
}

TEST_F(PropsTest, ColorAdjustAndTextureCallbackTables)
{
    ASSERT_TRUE(Make({At(100, 100), At(200, 200), At(300, 300)}));
    const float a[5] = {0.5f, 1, 0, 1, 0};
    const float zero[5] = {};
    PropsSetColorAdjust(m_props, 0, a);
    PropsSetColorAdjust(m_props, 1, a);
    EXPECT_EQ(1u, m_props->propArray[0]->colorAdjust);
    EXPECT_EQ(1u, m_props->propArray[1]->colorAdjust); // equal parameters share the entry
    PropsSetColorAdjust(m_props, 2, zero);
    EXPECT_EQ(2u, m_props->propArray[2]->colorAdjust); // all zero is an entry of its own, not "none"
    // Index 0 stands for no adjustment, so the three entries are that one, the shared one and the
    // all-zero one.
    EXPECT_EQ(3u, m_props->colorAdjusts.Count());

    const MapPropTextureProc first = [](HGrTexture, uintptr_t, uint32_t) {};
    const MapPropTextureProc second = [](HGrTexture, uintptr_t, uint32_t) {};
    // Entries are keyed by the number, here 9: a second callback under the same key reuses the
    // entry and is itself dropped. Key 0 detaches the prop.
    PropsSetTextureCallback(m_props, 0, 9, first);
    PropsSetTextureCallback(m_props, 1, 9, second);
    EXPECT_EQ(1u, m_props->propArray[1]->textureCallback);
    EXPECT_EQ(first, m_props->textureCallbacks[1].callback); // the first one stays
    PropsSetTextureCallback(m_props, 1, 0, second);
    EXPECT_EQ(0u, m_props->propArray[1]->textureCallback);
}

TEST_F(PropsTest, BoundsIntersection)
{
    ASSERT_TRUE(Make({At(1000, 1000)}));
    // Writing the bounds straight into the model data lets the ray be tested without binding a
    // model.
    m_props->propArray[0]->modelData->radius = 50;
    m_props->propArray[0]->modelData->top = 100; // z from -100 (top) to 0
    const struct
    {
        Vec3 origin, dir;
        float dist;
        bool hit;
        float hitDist;
    } cases[] = {
        {{800, 1000, -50}, {1, 0, 0}, 400, true, 150},     // enters the circle at x 950
        {{800, 1000, -50}, {1, 0, 0}, 100, false, 0},      // stops short of it
        {{800, 1000, -50}, {1, 0, 0}, 0.05f, false, 0},    // below 0.1: not even tested
        {{800, 1000, -150}, {1, 0, 0}, 400, false, 0},     // above the top
        {{800, 1000, 10}, {1, 0, 0}, 400, false, 0},       // below the bottom
        {{800, 1100, -50}, {1, 0, 0}, 400, false, 0},      // passes beside
        {{1000, 1000, -50}, {1, 0, 0}, 400, true, 50},     // from inside: |t0| to the back edge
    };
    for (const auto& t : cases)
    {
        // The distance goes in as the ray's limit and comes back as the hit distance, so each case
        // needs its own copy.
        float d = t.dist;
        EXPECT_EQ(t.hit, PropsIntersectBounds(m_props, 0, t.origin, t.dir, &d)) << t.origin.x << "," << t.origin.z;
        if (t.hit)
        {
            EXPECT_NEAR(t.hitDist, d, 1e-3f);
        }
    }
}

TEST_F(PropsTest, OcclusionFadeTimings)
{
    // The tower stands between the eye and the target.
    ASSERT_TRUE(Make({At(1000, 1000)}));
    // At z -36 the line of sight runs through the middle of a tower 72 high.
    const Vec3 eye = {500, 1000, -36}, target = {1500, 1000, -36};
    TArray<HGrModel> models(8);
    uint32_t frame = 0;
    // Each step needs a new frame number, since a repeated one does not advance the models again.
    // Emptying the list keeps it to one frame's models.
    auto step = [&](float dt)
    {
        models.SetCount(0);
        PropsSetView(m_props, eye, target, 20000);
        PropsUpdate(m_props, 0, dt, ++frame, &models, nullptr);
    };
    const Prop* prop = m_props->propArray[0];
    // 1.5 s of hiding the target before anything changes.
    for (int i = 0; i < 15; ++i)
        step(0.1f);
    ASSERT_TRUE(prop->model);
    EXPECT_EQ(1.0f, prop->opacity);
    EXPECT_NEAR(0.0f, prop->fadeTimer, 1e-5f);
    // Then 2 per second down to 0.2.
    step(0.1f);
    EXPECT_NEAR(0.8f, prop->opacity, 1e-5f);
    // Three of these steps bring 0.8 down to 0.2; the other two already rest on the floor.
    for (int i = 0; i < 5; ++i)
        step(0.1f);
    EXPECT_NEAR(0.2f, prop->opacity, 1e-5f);
    step(0.1f); // the floor holds
    EXPECT_NEAR(0.2f, prop->opacity, 1e-5f);

    // The view clears: 0.5 s at 0.2, then back at 4 per second.
    const Vec3 aside = {500, 3000, -36}, aheadAside = {1500, 3000, -36};
    auto stepClear = [&](float dt)
    {
        models.SetCount(0);
        PropsSetView(m_props, aside, aheadAside, 20000);
        PropsUpdate(m_props, 0, dt, ++frame, &models, nullptr);
    };
    for (int i = 0; i < 5; ++i)
        stepClear(0.1f);
    EXPECT_NEAR(0.2f, prop->opacity, 1e-5f);
    // One step of 0.1 s adds 0.4, giving 0.6, and the next reaches 1. The timer is then full
    // again, so a new occlusion has to last 1.5 s before it fades anything.
    stepClear(0.1f);
    EXPECT_NEAR(0.6f, prop->opacity, 1e-5f);
    stepClear(0.1f);
    EXPECT_EQ(1.0f, prop->opacity);
    EXPECT_EQ(1.5f, prop->fadeTimer);
}

// Runs the same blocked view with a tower of half the height, then with the full height and fading
// switched off.
TEST_F(PropsTest, LowModelsAndFadeOffNeverFade)
{
    const struct
    {
        float top;
        bool fadeOn;
    } cases[] = {{36, true}, {72, false}};
    for (const auto& t : cases)
    {
        // Make would otherwise overwrite the pointer to the previous case's props.
        PropsDestroy(m_props);
        m_props = nullptr;
        s_bounds.top = t.top;
        ASSERT_TRUE(Make({At(1000, 1000)}));
        PropsSetOcclusionFade(m_props, t.fadeOn);
        TArray<HGrModel> models(8);
        // 39 frames of 0.1 s are 3.9 s, well past the 1.5 s wait and the 0.4 s fade.
        for (uint32_t frame = 1; frame < 40; ++frame)
        {
            models.SetCount(0);
            PropsSetView(m_props, {500, 1000, -36}, {1500, 1000, -36}, 20000);
            PropsUpdate(m_props, 0, 0.1f, frame, &models, nullptr);
        }
        EXPECT_EQ(1.0f, m_props->propArray[0]->opacity) << t.top;
    }
}

TEST_F(PropsTest, EyeOnItsTargetKeepsTheLastDirection)
{
    ASSERT_TRUE(Make({At(1000, 1000)}));
    TArray<HGrModel> models(8);
    PropsSetView(m_props, {500, 1000, -36}, {1500, 1000, -36}, 20000);
    PropsUpdate(m_props, 0, 0.1f, 1, &models, nullptr);
    // Eye and target coincide, so there is no direction to normalize: the +x of the first view
    // stays and only the distance drops to 0.
    PropsSetView(m_props, {500, 1000, -36}, {500, 1000, -36}, 20000);
    PropsUpdate(m_props, 0, 0.1f, 2, &models, nullptr);
    EXPECT_EQ(1.0f, m_props->viewDir.x);
    EXPECT_EQ(0.0f, m_props->viewDistance);
}

TEST_F(PropsTest, BindingMovesThePartitionEntryAndDrawsOncePerFrame)
{
    // A record of radius 0 before any model is bound is entered with radius 200.
    ASSERT_TRUE(Make({At(1536 + 150, 1536), At(100, 100, PROP_FLAG_ALWAYS_VISIBLE)}));
    const Prop* prop = m_props->propArray[0];
    // The cell range excludes x1, so a difference of 2 means two cells. Radius 200 covers x 1486
    // to 1886, while the bound radius of 36 covers only 1650 to 1722.
    EXPECT_EQ(prop->part.x0 + 2, prop->part.x1); // 200 reaches into the next cell
    TArray<HGrModel> models(8), other(8);
    PropsSetView(m_props, {1000, 1000, -500}, {1500, 1000, 0}, 20000);
    PropsUpdate(m_props, 0, 0.1f, 7, &models, &other);
    ASSERT_TRUE(prop->model);
    EXPECT_EQ(prop->part.x0 + 1, prop->part.x1); // now 36 x scale 1: one cell
    EXPECT_EQ(m_props->drawStamp, prop->drawStamp);
    EXPECT_EQ(2u, models.Count());
    EXPECT_EQ(0u, other.Count());
    // The reflection pass of the same frame does not advance the models again.
    TArray<HGrModel> second(8);
    // Pass 1 repeats frame number 7 and still lists both models, in its own array.
    PropsUpdate(m_props, 1, 0.1f, 7, &second, nullptr);
    EXPECT_EQ(2u, second.Count());
    HModel model = PropsGetModel(m_props, 0);
    EXPECT_TRUE(model);
    // PropsGetModel gives the caller a handle to close.
    HandleClose(model);
    EXPECT_EQ(std::u16string(u"NoTower.mdl"), PropsGetModelFileName(m_props, 0));
}
