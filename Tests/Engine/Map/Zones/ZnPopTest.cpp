/*
 * Checks where zones place model instances around a viewer and how those instances are reused,
 * faded and drawn. Load turns a chunk built in memory into live zones; a test then calls ZnSetView
 * with an eye and a target before it reads cells, because the windows it reads follow the view.
 * Snapshot flattens those windows into sorted keys, so two views or two zones can be compared as
 * plain lists. The last two tests also call ZnUpdate, after which they check instance opacity,
 * cluster alpha and the list of models to draw.
 */
#include "Engine/Map/Zones/Zones.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"

#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/ZonesChunkWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// No such model files: the instances are the engine's placeholder prisms (radius 36, 72 tall).
const std::u16string kPopNames =
    std::u16string(u"Bush.mdl") + u'\0' + u"Fern.mdl" + u'\0' + u"Tall.mdl" + u'\0' + u'\0';

// An instance reduced to the values two runs must agree on. Snapshot and the collection test fill
// it by position in braces, so a moved or added member means changing both lists.
struct PropKey
{
    float x, y, z, fx, fy, scale;
    unsigned file, level;
    // One tuple serves both operators, so sorting and equality cannot disagree. The floats compare
    // without tolerance: a cell populated again must give the same values. Level comes first,
    // which groups a sorted list by level.
    auto Tie() const { return std::tie(level, x, y, z, fx, fy, scale, file); }
    bool operator<(const PropKey& o) const { return Tie() < o.Tie(); }
    bool operator==(const PropKey& o) const { return Tie() == o.Tie(); }
};

// Keeps the zones its tests load in m_zones, so that TearDown destroys them even when a failed
// assertion ends a test early.
class ZnPopTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        MapVisSetAllVisible();
    }
    void TearDown() override
    {
        // Zones go first, while the models their instances refer to still exist.
        for (Zones* z : m_zones)
            ZnDestroy(z);
        ModelResetForTests();
        MdlLoadResetForTests();
        GrCoreTest::TearDown();
        ExeIoShutdown();
    }

    // Expands the stripped chunk and imports the result with the shared name list. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value; on a failed import
    // callers get null and must assert on it themselves. The fixture keeps ownership of the
    // result.
    Zones* Load(const zoneschunk::Chunk& c, const Rect& map, const std::vector<ZnModelInfo>& infos = {})
    {
        TArray<uint8_t> bloated(1024);
        const mapfile::Bytes stripped = zoneschunk::WriteStripped(c);
        EXPECT_TRUE(ZnBloat(map, 0, (unsigned)stripped.size(), stripped.data(), &bloated));
        Zones* zones = ZnImport(map, 0, bloated.Count(), bloated.Ptr(), kPopNames.c_str());
        EXPECT_TRUE(zones);
        if (!zones)
            return nullptr;
        // The infos go in before the caller can set a view, so they are present when the first
        // instances are placed.
        for (const ZnModelInfo& info : infos)
            zones->models.infos.emplace(info.name, std::make_unique<ZnModelInfo>(info));
        m_zones.push_back(zones);
        return zones;
    }

    // Every instance of the level windows.
    static std::vector<PropKey> Snapshot(const Zones* zones, unsigned minLevel = 1)
    {
        std::vector<PropKey> out;
        for (unsigned l = minLevel; l < ZONE_LEVEL_COUNT; ++l)
        {
            // The active window is half-open: x1 and y1 name the first column and row outside it.
            const ZnLevelGrid& g = zones->map.levels[l];
            for (int32_t y = g.active.y0; y < g.active.y1; ++y)
                for (int32_t x = g.active.x0; x < g.active.x1; ++x)
                {
                    unsigned count = 0, slots = 0;
                    const ZnProp* p = ZnMapGetCellProps(&zones->map, l, x, y, &count, &slots);
                    for (unsigned k = 0; k < count; ++k)
                        out.push_back({p[k].position.x, p[k].position.y, p[k].position.z, p[k].forward.x,
                                       p[k].forward.y, p[k].scale, p[k].fileIndex, l});
                }
        }
        // Sorting removes storage order from the comparison, so equality of two snapshots asks
        // only whether they hold the same instances.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<Zones*> m_zones;
};

// A chunk of one definition and one zone. The zone's box runs 100 past the map on each side, which
// keeps its border off the map, and the fixed seed makes placements repeatable.
zoneschunk::Chunk Meadow(float mapSize, std::vector<zoneschunk::Layer> layers)
{
    zoneschunk::Chunk c;
    zoneschunk::Def d;
    d.layers = std::move(layers);
    c.defs = {d};
    zoneschunk::Zone z;
    z.seed = 7;
    z.vertices = zoneschunk::Box(-100, -100, mapSize + 100, mapSize + 100);
    z.waterCode = 34079; // 1000: far below the ground at z 0
    c.zones = {z};
    return c;
}

// The radius decides the level: in these tests 4 lands on level 0, 10 on level 1, and 20 or 25 on
// level 2, so callers overwrite it to move a layer. Scale 0 leaves instances at exactly 1.
zoneschunk::Layer Bushes(uint8_t pattern, float density, float scale)
{
    zoneschunk::Layer l;
    l.radius = 10; // level 1
    l.pattern = pattern;
    l.density = density;
    l.scale = scale;
    return l;
}

} // namespace

// Density 1 fills all five slots, so the slot mask has its low five bits set, 0x1F. An instance
// belongs to its cell even when it stands outside it: slot 0 of cell (10, 12) has y = 0.8 x 192 +
// 2304 + 66.8 = 2524.4, past the cell's end at 2496.
TEST_F(ZnPopTest, PatternFourFillsEverySlotAtItsSpot)
{
    Zones* zones = Load(Meadow(12288, {Bushes(4, 1, 0)}), {0, 0, 12288, 12288});
    ASSERT_TRUE(zones);
    ZnSetView(zones, {6000, 6000, -100}, {6100, 6000, 0});
    unsigned count = 0, slots = 0;
    const ZnProp* p = ZnMapGetCellProps(&zones->map, 1, 10, 12, &count, &slots);
    ASSERT_EQ(5u, count);
    EXPECT_EQ(0x1Fu, slots);
    // Spots (0.6, 0.8), (0.8, 0.2), (0.4, 0.4), (0, 0.6), (0.2, 0) of a 192 cell, plus
    // jitter + r = 0.4 x 192 - 2 x 10 + 10 = 66.8.
    const float spots[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
    for (unsigned k = 0; k < 5; ++k)
    {
        EXPECT_NEAR(spots[k][0] * 192 + 1920 + 66.8f, p[k].position.x, 1e-3f) << k;
        EXPECT_NEAR(spots[k][1] * 192 + 2304 + 66.8f, p[k].position.y, 1e-3f) << k;
        EXPECT_EQ(1, p[k].mipLevel);
        EXPECT_EQ(1.0f, p[k].scale);
        EXPECT_TRUE(p[k].model);
    }
}

// Two zones made from one chunk take different paths to the same view, and equal snapshots show
// that the path leaves no trace. Ferns are on level 2 and bushes on level 1, so the level alone
// tells the layers apart.
TEST_F(ZnPopTest, SameAcrossRunsAndAfterLeavingAndReturning)
{
    zoneschunk::Layer bushes = Bushes(0, 0.5f, 0.5f);
    bushes.weights = {0.5f, 1};
    bushes.flags = {ZN_FILE_SCALE_DOWN, 0};
    zoneschunk::Layer ferns = Bushes(3, 1, 0.25f);
    ferns.radius = 25; // level 2
    ferns.clearance = 30;
    ferns.weights = {1};
    ferns.flags = {0};
    const zoneschunk::Chunk chunk = Meadow(24576, {ferns, bushes});
    const Rect map = {0, 0, 24576, 24576};
    Zones* a = Load(chunk, map);
    Zones* b = Load(chunk, map);
    ASSERT_TRUE(a && b);
    const Vec3 here = {3000, 3000, -100}, there = {20000, 21000, -100};
    ZnSetView(a, here, {3100, 3000, 0});
    ZnSetView(b, here, {3100, 3000, 0});
    const std::vector<PropKey> first = Snapshot(a);
    // Two empty snapshots would also be equal, so the comparisons need a well-filled one.
    ASSERT_GT(first.size(), 100u);
    EXPECT_TRUE(first == Snapshot(b));
    // Scale steps of 0.004; with flag 0x800 only downward.
    for (const PropKey& k : first)
    {
        // 0.004 is 1/250, so the product should be whole. The 0.01 added first keeps rounding from
        // wrapping the remainder: 224.9999 becomes 225.0099, then 0.0099, then -0.0001, where a
        // bare fmod would give 0.9999.
        EXPECT_NEAR(0, std::fmod(k.scale * 250 + 0.01f, 1.0f) - 0.01f, 0.02f);
        if (k.level == 1 && k.file == 0)
        {
            EXPECT_LE(k.scale, 1.0f);
        }
    }
    // The far view has to differ, or equality after the return would prove nothing.
    ZnSetView(a, there, {20100, 21000, 0});
    EXPECT_FALSE(first == Snapshot(a));
    ZnSetView(a, here, {3100, 3000, 0});
    EXPECT_TRUE(first == Snapshot(a));
    // Small steps move the windows strip by strip and give the same as a jump.
    for (float x = 3000; x <= 4000; x += 50)
        ZnSetView(b, {x, 3000 + (x - 3000) / 2, -100}, {x + 100, 3000, 0});
    // The jump must end on exactly the last step's view: x 4000 gives y 3000 + 1000 / 2 = 3500 and
    // target x 4100.
    ZnSetView(a, {4000, 3500, -100}, {4100, 3000, 0});
    EXPECT_TRUE(Snapshot(a) == Snapshot(b));
}

// A move hands the models of the instances leaving the windows to those entering them: every
// instance keeps a model of its own with its own scale, and no model outlives its instance.
TEST_F(ZnPopTest, MovesReuseModelsOnePerInstance)
{
    zoneschunk::Layer bushes = Bushes(0, 0.6f, 0.5f);
    bushes.weights = {0.5f, 1};
    bushes.flags = {0, 0};
    zoneschunk::Layer ferns = Bushes(3, 1, 0.25f);
    ferns.radius = 25;
    const Rect map = {0, 0, 24576, 24576};
    Zones* zones = Load(Meadow(24576, {ferns, bushes}), map);
    ASSERT_TRUE(zones);
    // Matches the instances in the windows against the live models. A failed ASSERT leaves only
    // the lambda, so the later views are still checked.
    const auto check = [&](const char* where)
    {
        std::vector<uint64_t> models;
        for (unsigned l = 1; l < ZONE_LEVEL_COUNT; ++l)
        {
            const ZnLevelGrid& g = zones->map.levels[l];
            for (int32_t y = g.active.y0; y < g.active.y1; ++y)
                for (int32_t x = g.active.x0; x < g.active.x1; ++x)
                {
                    unsigned count = 0, slots = 0;
                    const ZnProp* p = ZnMapGetCellProps(&zones->map, l, x, y, &count, &slots);
                    for (unsigned k = 0; k < count; ++k)
                    {
                        ASSERT_TRUE(p[k].model) << where;
                        // A model taken over from another instance must have been given the new
                        // instance's scale.
                        EXPECT_EQ(p[k].scale, ModelGetScale(p[k].model)) << where;
                        models.push_back((uint64_t)(uintptr_t)p[k].model.rec);
                    }
                }
        }
        ASSERT_GT(models.size(), 100u) << where;
        // Once sorted, a model shared by two instances shows up as two equal neighbours.
        std::sort(models.begin(), models.end());
        EXPECT_TRUE(std::adjacent_find(models.begin(), models.end()) == models.end()) << where;
        // The count covers live models outside the windows too, so one left behind by a move makes
        // it exceed the list.
        EXPECT_EQ(models.size(), ModelGetLiveCount()) << where;
    };
    ZnSetView(zones, {3000, 3000, -100}, {3100, 3000, 0});
    check("first view");
    ZnSetView(zones, {20000, 21000, -100}, {20100, 21000, 0});
    check("jump");
    // Fourteen views, the last at x 18050 and y 20350. A step of 150 is shorter than a 192 cell of
    // level 1, unlike the jump before it.
    for (float x = 20000; x >= 18000; x -= 150)
        ZnSetView(zones, {x, 21000 - (20000 - x) / 3, -100}, {x + 100, 21000, 0});
    check("steps");
}

TEST_F(ZnPopTest, CollectedPlacementsEqualTheWindows)
{
    zoneschunk::Layer ferns = Bushes(2, 1, 0);
    ferns.radius = 25;
    const Rect map = {0, 0, 6144, 6144};
    Zones* zones = Load(Meadow(6144, {ferns, Bushes(0, 0.7f, 0.5f)}), map);
    ASSERT_TRUE(zones);
    // The collection covers the map but Snapshot only the windows, so the two can match only while
    // the windows reach the map's edges.
    ZnSetView(zones, {3072, 3072, -100}, {3172, 3072, 0}); // every window covers the map
    const std::vector<PropKey> windows = Snapshot(zones);
    TArray<ZnPlacement> placements(256);
    ZnCollectPlacements(zones, 1, false, &placements);
    std::vector<PropKey> collected;
    for (const ZnPlacement& p : placements)
        collected.push_back({p.position.x, p.position.y, p.position.z, p.forward.x, p.forward.y, p.scale, 0, 0});
    std::vector<PropKey> expected = windows;
    // The collected keys carry 0 for file and level, so these are cleared to match. Level leads
    // the sort order, which is why the list must be sorted again afterwards.
    for (PropKey& k : expected)
        k.file = k.level = 0;
    std::sort(collected.begin(), collected.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_GT(expected.size(), 50u);
    EXPECT_TRUE(expected == collected);
    EXPECT_TRUE(windows == Snapshot(zones)); // populated again as before
}

TEST_F(ZnPopTest, TallLevelTwoCoverFadesWhenItHidesTheTarget)
{
    zoneschunk::Layer tall = Bushes(4, 1, 0);
    tall.radius = 20; // level 2
    tall.weights = {1};
    tall.flags = {0};
    // Two layers of density 0 go in front of the tall one to shift its file to the third name, the
    // one the info describes.
    zoneschunk::Chunk c = Meadow(12288, {tall});
    // The layer's one file is the third dependency name.
    c.defs[0].layers.insert(c.defs[0].layers.begin(), 2, Bushes(4, 0, 0));
    ZnModelInfo info;
    info.name = u"Tall.mdl";
    info.height = 72;
    Zones* zones = Load(c, {0, 0, 12288, 12288}, {info});
    ASSERT_TRUE(zones);
    // Cell (10, 10) of level 2, slot 2: 0.4 x 384 + 3840 + (0.4 x 384 - 40 + 20) = 4127.2.
    const Vec3 eye = {3500, 4127.2f, -36}, target = {4700, 4127.2f, -36};
    // The sight line runs along x at y 4127.2, straight through the instance, and at z -36, half
    // of its height of 72 since up is negative.
    unsigned count = 0, slots = 0;
    ZnSetView(zones, eye, target);
    const ZnProp* cell = ZnMapGetCellProps(&zones->map, 2, 10, 10, &count, &slots);
    ASSERT_EQ(5u, count);
    // With all five slots filled, the index equals the slot number. The pointer is used through
    // all the steps below, which keep the same view.
    const ZnProp* prop = &cell[2];
    EXPECT_NEAR(4127.2f, prop->position.x, 1e-3f);
    TArray<HGrModel> models(256);
    uint32_t frame = 0;
    auto step = [&](const Vec3& e, const Vec3& t)
    {
        // Emptied before each update so the list does not grow from step to step.
        models.SetCount(0);
        ZnSetView(zones, e, t);
        ZnUpdate(zones, 0, 0.1f, 1, ++frame, &models);
    };
    // Fifteen updates of 0.1 leave the opacity at 1; the sixteenth takes off the first 0.2.
    for (int i = 0; i < 15; ++i)
        step(eye, target);
    EXPECT_EQ(1.0f, prop->opacity);
    step(eye, target);
    EXPECT_NEAR(0.8f, prop->opacity, 1e-5f);
    // At 0.2 an update, three of these six go from 0.8 to 0.2 and the rest show that it stops
    // there.
    for (int i = 0; i < 6; ++i)
        step(eye, target);
    EXPECT_NEAR(0.2f, prop->opacity, 1e-5f);
    ZnSetOcclusionFade(zones, false);
    for (int i = 0; i < 5; ++i)
        step(eye, target);
    EXPECT_NEAR(0.2f, prop->opacity, 1e-5f); // the wait
    // The return is quicker than the fade: 0.8 is regained within two updates.
    for (int i = 0; i < 2; ++i)
        step(eye, target);
    EXPECT_EQ(1.0f, prop->opacity);
}

// Follows level-0 cards from the clusters built by ZnSetView to the models listed by ZnUpdate.
// Grass is the only layer, so the list should hold nothing but clusters.
TEST_F(ZnPopTest, GrassCardsGatherIntoClustersDrawnByDistance)
{
    zoneschunk::Layer grass = Bushes(4, 1, 0);
    grass.radius = 4; // level 0: cards of the texture "Bush.mdl" names here
    zoneschunk::Chunk c = Meadow(12288, {grass});
    c.textureNames = {0};
    c.textureCodes = {6}; // 64 x 64
    Zones* zones = Load(c, {0, 0, 12288, 12288});
    ASSERT_TRUE(zones);
    ZnSetView(zones, {6000, 6000, -100}, {6100, 6000, 0});
    ASSERT_TRUE(zones->map.atlas);
    unsigned built = 0;
    for (const ZnCluster& cl : zones->map.clusters)
        if (cl.model)
        {
            ++built;
            // Centres sit on the middle of their 4 x 4 blocks of 96-unit cells.
            EXPECT_EQ(0.0f, std::fmod(cl.cx - 192, 384.0f));
            EXPECT_EQ(0.0f, cl.cz);
        }
    // The level-0 window: 48 x 48 cells, 12 x 12 blocks, all inside the meadow.
    EXPECT_EQ(144u, built);
    TArray<HGrModel> models(256);
    ZnUpdate(zones, 0, 0.1f, 1, 1, &models);
    unsigned drawn = 0;
    for (const ZnCluster* cl : zones->map.visClusters[0])
    {
        const float dx = cl->cx - 6000, dy = cl->cy - 6000;
        // Full alpha is required only up to 1440 from the eye; farther clusters just count as
        // drawn while their alpha is not 0.
        const bool near = dx * dx + dy * dy <= 1440.0f * 1440.0f;
        if (near)
        {
            EXPECT_EQ(255, cl->alpha);
        }
        drawn += cl->alpha ? 1 : 0;
    }
    EXPECT_EQ(drawn, models.Count());
    EXPECT_LT(drawn, built); // the far corners of the window fade out
}
