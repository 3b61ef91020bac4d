/*
 * Loads shore chains from chunks written in memory and checks the cells built from them around the
 * eye, their animation, colour and material, and loading as part of a whole map. A test loads or
 * creates a Shore, calls ShrUpdate with a time, a water level and an eye position, and only then
 * reads cells or models, because the update is what builds them. The test destroys a Shore it made
 * itself, while one inside a map goes with the map.
 */
#include "Engine/Map/Shore/Shr.h"
#include "Engine/Map/Shore/ShrRow.h"

#include "Engine/Gr/GrModel.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/ShoreChunkWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// The list ends with an empty name. Chains refer to it by position, so 0 and 1 are valid and 2 is
// past the end.
const std::u16string kNames = std::u16string(u"Foam.dds") + u'\0' + u"Surf.dds" + u'\0' + u'\0';

// The loop flag closes the square, so its first corner is not repeated.
shorechunk::Chain Square(float x, float y, float side, float frequency = 0.5f)
{
    shorechunk::Chain c;
    c.loop = true;
    c.height = 10;
    c.alpha = 0.5f;
    c.frequency = frequency;
    c.points = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    return c;
}

// The default map is ten by ten cells of 3072 units.
Shore* Load(const mapfile::Bytes& bytes, const Rect& map = {0, 0, 30720, 30720},
            unsigned stage = MAP_STAGE_BLOATED)
{
    return ShrLoad(map, stage, (unsigned)bytes.size(), bytes.data(), kNames.c_str());
}

// Equal records mean the very same model, which is how a test tells a kept cell from a rebuilt
// one.
bool SameHandle(HGrModel a, HGrModel b)
{
    return a.rec == b.rec;
}

class ShrTest : public GrCoreTest
{
protected:
    void TearDown() override
    {
        // The check is global, so it is removed here even when a test stops early on a failed
        // assertion.
        ShrSetMaterialCheck(nullptr);
        GrCoreTest::TearDown();
    }
};

} // namespace

TEST(ShrLoad, ReadsChainsInEveryStage)
{
    shorechunk::Chain open;
    open.height = 4;
    open.alpha = 0.25f;
    open.frequency = 2;
    open.points = {{10, 20}, {30, -40}, {50, 60}};
    open.texture = 1;
    // The open chain comes second, so it reads correctly only if the reader steps exactly over the
    // first one in that stage.
    for (unsigned stage : {MAP_STAGE_RAW, MAP_STAGE_STRIP, MAP_STAGE_BLOATED})
    {
        Shore* shore = Load(shorechunk::Write({Square(0, 0, 100), open}, stage), {0, 0, 3072, 3072}, stage);
        ASSERT_TRUE(shore) << stage;
        ASSERT_EQ(2u, shore->chains.Count());
        const ShrChain& c = *shore->chains[1];
        EXPECT_EQ(0u, c.loop);
        EXPECT_EQ(4.0f, c.height);
        EXPECT_EQ(0.25f, c.alpha);
        EXPECT_EQ(2.0f, c.frequency);
        ASSERT_EQ(3u, c.GetPointCount());
        EXPECT_EQ(std::u16string(u"Surf.dds"), std::u16string(c.m_texture));
        // The bounds are the extremes of all the points, not of the ends: the lowest y, -40,
        // belongs to the middle point. They may also reach outside the map, which starts at 0.
        EXPECT_EQ(10.0f, c.bounds.x0);
        EXPECT_EQ(-40.0f, c.bounds.y0);
        EXPECT_EQ(50.0f, c.bounds.x1);
        EXPECT_EQ(60.0f, c.bounds.y1);
        EXPECT_EQ(1u, shore->chains[0]->loop);
        ShrDestroy(shore);
    }
}

TEST(ShrLoad, RefusesBadChunks)
{
    struct Case
    {
        const char* what;
        mapfile::Bytes bytes;
    };
    shorechunk::Chain tooBright = Square(0, 0, 10);
    tooBright.alpha = 1.5f;
    shorechunk::Chain single;
    single.points = {{1, 1}};
    shorechunk::Chain tooLong;
    // One more than the largest count allowed, which is loaded at the end of this test.
    tooLong.points.assign(32768, {1, 1});
    shorechunk::Chain overstated = Square(0, 0, 10);
    // 0x20000000 x 8 is 2^32, which becomes 0 in 32 bits and would seem to fit any chunk.
    overstated.announcedCount = 0x20000000; // n x 8 wraps in 32 bits
    shorechunk::Chain pastNames = Square(0, 0, 10);
    pastNames.texture = 2;
    mapfile::Bytes cut = shorechunk::Write({Square(0, 0, 10)});
    cut.resize(cut.size() - 12);
    mapfile::Bytes badSignature = shorechunk::Write({});
    // One flipped bit is enough to spoil the signature.
    badSignature[0] ^= 1;
    const Case cases[] = {
        {"alpha above 1", shorechunk::Write({tooBright})},
        {"one point", shorechunk::Write({single})},
        {"32768 points", shorechunk::Write({tooLong})},
        {"point count past the chunk", shorechunk::Write({overstated})},
        {"texture index past the names", shorechunk::Write({pastNames})},
        {"cut inside a chain", cut},
        {"no end record", shorechunk::Write({Square(0, 0, 10)}, MAP_STAGE_BLOATED, false)},
        {"version 2", shorechunk::Write({}, MAP_STAGE_BLOATED, true, 2)},
        {"signature", badSignature},
        {"empty", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nullptr, Load(c.bytes)) << c.what;

    shorechunk::Chain longest;
    longest.points.assign(32767, {1, 1});
    Shore* shore = Load(shorechunk::Write({longest}));
    EXPECT_TRUE(shore) << "32767 points are allowed";
    ShrDestroy(shore);
}

TEST_F(ShrTest, WindowFollowsTheEyeAndKeepsCellsItAlreadyHas)
{
    // Ten by ten cells; a square in every cell of column 3 and of row 4.
    std::vector<shorechunk::Chain> chains;
    for (int i = 0; i < 10; ++i)
    {
        // The offset of 100 and the side of 500 keep each square well inside its cell, so it gives
        // a strip to that cell alone.
        chains.push_back(Square(3 * 3072 + 100, (float)i * 3072 + 100, 500));
        chains.push_back(Square((float)i * 3072 + 100, 4 * 3072 + 100, 500));
    }
    Shore* shore = Load(shorechunk::Write(chains));
    ASSERT_TRUE(shore);
    EXPECT_EQ(10, shore->map.grid.bounds.x1);
    EXPECT_EQ(10, shore->map.grid.bounds.y1);

    // The bounds expected in this test fit a window of [c - 5, c + 5) around the eye's cell c,
    // clipped to the map: for x 1 that is [-4, 6), cut to [0, 6), and for x 9 it is [4, 14), cut
    // to [4, 10).
    ShrUpdate(shore, 0, 0, {1.5f * 3072, 4.5f * 3072, 0}); // cell (1, 4): window [0, 6) x [0, 9)
    const ShrCellRect a = shore->map.grid.active;
    EXPECT_EQ(0, a.x0);
    EXPECT_EQ(0, a.y0);
    EXPECT_EQ(6, a.x1);
    EXPECT_EQ(9, a.y1);
    const ShrCell* kept = ShrGetCell(shore, 3, 2);
    ASSERT_TRUE(kept && kept->modelA && kept->modelB);
    EXPECT_EQ(1u, kept->stripCount);
    // The handle is copied because a cell may sit in another slot once the window moves; cells are
    // fetched anew after each update.
    const HGrModel keptModel = kept->modelA;
    const ShrCell* crossing = ShrGetCell(shore, 3, 4);
    ASSERT_TRUE(crossing);
    EXPECT_EQ(2u, crossing->stripCount) << "both chains cross cell (3, 4)";
    // A cell that no chain crosses still exists inside the window but has no model.
    EXPECT_EQ(0u, ShrGetCell(shore, 2, 2)->stripCount);
    EXPECT_FALSE(ShrGetCell(shore, 2, 2)->modelA);

    // Within the cell: nothing is rebuilt.
    ShrUpdate(shore, 0, 0, {1.9f * 3072, 4.1f * 3072, 0});
    EXPECT_TRUE(SameHandle(keptModel, ShrGetCell(shore, 3, 2)->modelA));

    // Into cell (2, 4): column 6 enters, the kept cells keep their models in their new slots.
    ShrUpdate(shore, 0, 0, {2.5f * 3072, 4.5f * 3072, 0});
    EXPECT_EQ(7, shore->map.grid.active.x1);
    EXPECT_TRUE(SameHandle(keptModel, ShrGetCell(shore, 3, 2)->modelA));
    // Column 6 meets only the row of squares, so it holds one strip.
    EXPECT_EQ(1u, ShrGetCell(shore, 6, 4)->stripCount);

    // Far away: window [4, 10) x [0, 9) is rebuilt, column 3 is gone.
    ShrUpdate(shore, 0, 0, {9.5f * 3072, 4.5f * 3072, 0});
    EXPECT_EQ(4, shore->map.grid.active.x0);
    // Null means outside the window, unlike an empty cell inside it.
    EXPECT_EQ(nullptr, ShrGetCell(shore, 3, 2));
    EXPECT_EQ(1u, ShrGetCell(shore, 9, 4)->stripCount);
    ShrDestroy(shore);
}

// The grid takes the map side divided by 3072, rounded to nearest: 1000 gives 0 cells, 2000 gives
// 1 and 7000 gives 2. An update on a grid without cells has to work too. These grids are small
// enough for the window to cover them whole.
TEST_F(ShrTest, SmallMapsClipTheWindow)
{
    struct Case
    {
        float side;
        int32_t dims;
    };
    for (const Case& c : {Case{1000, 0}, Case{2000, 1}, Case{3072, 1}, Case{7000, 2}})
    {
        Shore* shore = ShrCreate({0, 0, c.side, c.side});
        EXPECT_EQ(c.dims, shore->map.grid.bounds.x1) << c.side;
        ShrUpdate(shore, 0, 0, {c.side / 2, c.side / 2, 0});
        const ShrCellRect a = shore->map.grid.active;
        EXPECT_EQ(c.dims * c.dims, (a.x1 - a.x0) * (a.y1 - a.y0)) << c.side;
        ShrDestroy(shore);
    }
}

TEST_F(ShrTest, StillStripsRestHalfAWaveApartAndStayAboveTheWater)
{
    // Both squares lie in cell (0, 0), so they become strips 0 and 1 of the same two models, and
    // submodels, periods and texture transforms share that index.
    Shore* shore = Load(shorechunk::Write({Square(100, 100, 500, 0), Square(1000, 1000, 500, 0.25f)}));
    ASSERT_TRUE(shore);
    ShrUpdate(shore, 1.0f, 50.0f, {200, 200, 0});
    const ShrCell* cell = ShrGetCell(shore, 0, 0);
    ASSERT_TRUE(cell && cell->modelA);
    ASSERT_EQ(2u, cell->stripCount);
    // The period is 1 / frequency, so 0.25 gives 4; a frequency of 0 gives period 0, which marks a
    // still strip.
    EXPECT_EQ(0.0f, cell->periods[0]);
    EXPECT_EQ(4.0f, cell->periods[1]);
    CGrModel* a = IGrModelFromHandle(cell->modelA);
    CGrModel* b = IGrModelFromHandle(cell->modelB);
    // Frequency 0: both copies at phase 0.5, alpha floor(0.9 x 255) = 229, v offset 0.0625.
    EXPECT_EQ(229u, a->m_submodel[0]->color >> 24);
    EXPECT_EQ(229u, b->m_submodel[0]->color >> 24);
    EXPECT_EQ(0xFFFFFFu, a->m_submodel[0]->color & 0xFFFFFF);
    EXPECT_NEAR(0.0625, a->m_textureTransform[0].m[1][3], 1e-6);
    EXPECT_NEAR(0.0, a->m_textureTransform[0].m[0][3], 1e-6);
    // Copy B is also shifted along u, so the two copies do not show the same texels on top of each
    // other.
    EXPECT_NEAR(-0.65, b->m_textureTransform[0].m[0][3], 1e-6);
    // Period 4 at t = 1: copy A at phase 0.25 (alpha 0.5^8 x 0.4 + 0.5, v sin(pi / 4) x 1.0625
    // - 1), copy B at phase 0.75 (alpha cos(pi / 4) x 0.9, v cos(pi / 8) x 1.0625 - 1).
    EXPECT_EQ((uint32_t)std::floor((std::pow(0.5, 8) * 0.4 + 0.5) * 255), a->m_submodel[1]->color >> 24);
    EXPECT_NEAR(std::sin(M_PI / 4) * 1.0625 - 1, a->m_textureTransform[1].m[1][3], 1e-5);
    EXPECT_EQ((uint32_t)std::floor(std::cos(M_PI / 4) * 0.9 * 255), b->m_submodel[1]->color >> 24);
    EXPECT_NEAR(std::cos(M_PI / 8) * 1.0625 - 1, b->m_textureTransform[1].m[1][3], 1e-5);
    // The water lies below 0 (z grows downward): the strips stay at 0; a level of -20 lifts them.
    EXPECT_EQ(0.0f, IGrModelGetWorldTransform(a, 0)->m[2][3]);
    // The eye has not left its cell, so nothing is rebuilt and the pointers a and b still hold.
    ShrUpdate(shore, 0, -20, {200, 200, 0});
    EXPECT_EQ(-20.0f, IGrModelGetWorldTransform(a, 0)->m[2][3]);
    EXPECT_EQ(-20.0f, IGrModelGetWorldTransform(b, 0)->m[2][3]);
    ShrDestroy(shore);
}

// Each channel is dir.z x diffuse x its intensity plus ambient x its intensity, held to 0..255.
// With z at -0.2 that is -20 + 50 = 30; with z at -1 it is -200 + 10, which must be clamped before
// the conversion to a byte.
TEST_F(ShrTest, LightColourIsClampedForASunBelowTheHorizon)
{
    struct Case
    {
        const char* what;
        Vec3 dir;
        uint8_t diffuse, ambient;
        float diffuseIntensity, ambientIntensity;
        uint8_t expected;
    };
    const Case cases[] = {
        {"sun overhead", {0, 0, 1}, 100, 50, 0.5f, 1.0f, 100},
        {"capped at 255", {0, 0, 1}, 255, 255, 1.0f, 1.0f, 255},
        {"sun below, ambient left", {0, 0, -0.2f}, 100, 50, 1.0f, 1.0f, 30},
        {"sun below, sum negative", {0, 0, -1}, 200, 10, 1.0f, 1.0f, 0},
    };
    Shore* shore = ShrCreate({0, 0, 3072, 3072});
    for (const Case& c : cases)
    {
        const uint8_t diffuse[3] = {c.diffuse, c.diffuse, c.diffuse}, ambient[3] = {c.ambient, c.ambient, c.ambient};
        ShrSetLight(shore, c.dir, diffuse, c.diffuseIntensity, ambient, c.ambientIntensity);
        EXPECT_EQ(c.expected, shore->map.stripColor[0]) << c.what;
        EXPECT_EQ(c.expected, shore->map.stripColor[2]) << c.what;
    }
    ShrDestroy(shore);
}

TEST_F(ShrTest, RefusedTwoStageMaterialFallsBackForTheRestOfTheMap)
{
    // A lambda without captures is needed for the callback, so the counter is static and is reset
    // by hand.
    static unsigned s_checks;
    s_checks = 0;
    ShrSetMaterialCheck(
        [](HGrMaterial)
        {
            ++s_checks;
            return false;
        });
    // The second square starts at x 3172, in cell (1, 0): two cells are built, yet the check may
    // run only once.
    Shore* shore = Load(shorechunk::Write({Square(100, 100, 500), Square(3172, 100, 500)}));
    ASSERT_TRUE(shore);
    ShrUpdate(shore, 0, 0, {200, 200, 0});
    EXPECT_EQ(1u, s_checks) << "checked once, on the first build";
    // Mode 0 is the fallback, and both cells still get their models with it.
    EXPECT_EQ(0u, shore->map.materialMode);
    EXPECT_TRUE(ShrGetCell(shore, 0, 0)->modelA);
    EXPECT_TRUE(ShrGetCell(shore, 1, 0)->modelA);
    ShrDestroy(shore);

    ShrSetMaterialCheck(nullptr);
    // The verdict is kept per shore, so a new one is needed to see that an absent check counts as
    // passed.
    shore = Load(shorechunk::Write({Square(100, 100, 500)}));
    ShrUpdate(shore, 0, 0, {200, 200, 0});
    EXPECT_EQ((uint32_t)SHR_MATERIAL_PASSED, shore->map.materialMode);
    ShrDestroy(shore);
}

TEST_F(ShrTest, VisibleCellsGiveBothCopies)
{
    Shore* shore = Load(shorechunk::Write({Square(100, 100, 500), Square(3172, 3172, 500)}));
    ASSERT_TRUE(shore);
    ShrUpdate(shore, 0, 0, {200, 200, 0});
    // The fixture does not touch the visibility bitmaps, so they are opened here before the models
    // are collected.
    MapVisSetAllVisible();
    TArray<HGrModel> models{8};
    // Two cells with strips, each giving copies A and B.
    EXPECT_EQ(4u, ShrGetModels(shore, &models));
    EXPECT_EQ(4u, models.Count());
    ShrDestroy(shore);
}

namespace
{

// Registers the shore with the map component table, which is global and is therefore emptied again
// in TearDown.
class ShrRowTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        ShrRegister();
    }
    void TearDown() override
    {
        MapComponentsResetForTests();
        GrCoreTest::TearDown();
    }
    // Wraps a shore payload in a small map image and loads it. The result is null if the map is
    // refused; otherwise the caller frees it with MapFreeData.
    static MapData* LoadWith(const mapfile::Bytes& payload)
    {
        mapfile::Container map;
        map.Data(mapfile::HEADER, mapfile::STAGE_BLOATED, mapfile::Header());
        map.Data(mapfile::PARAMS, mapfile::STAGE_BLOATED, mapfile::Params(-3072, -3072, 3072, 3072));
        // Texture names come from this record rather than from the payload; with a single name,
        // only index 0 is valid.
        map.Dependencies(mapfile::SHORE, mapfile::STAGE_BLOATED, mapfile::Dependencies({u"Water\\Foam.dds"}));
        map.Data(mapfile::SHORE, mapfile::STAGE_BLOATED, payload);
        const mapfile::Bytes image = map.Save();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        return MapLoadData(MAP_TYPE_CLIENT, u"shore.map", 0, (unsigned)image.size(), image.data(), &progress);
    }
};

} // namespace

TEST_F(ShrRowTest, TheMapLoadsItsShoreThroughTheComponentTable)
{
    // The square lies at negative coordinates, inside a map that runs from -3072 to 3072.
    MapData* map = LoadWith(shorechunk::Write({Square(-500, -500, 400)}));
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->shore);
    ASSERT_EQ(1u, map->shore->chains.Count());
    EXPECT_EQ(std::u16string(u"Water\\Foam.dds"), std::u16string(map->shore->chains[0]->m_texture));
    EXPECT_EQ(-3072.0f, map->shore->map.mapRect.x0) << "over the map's rectangle";
    MapFreeData(map);

    shorechunk::Chain bright = Square(0, 0, 10);
    bright.alpha = 1.5f;
    // A refused shore fails the whole map, so there is nothing to free.
    EXPECT_EQ(nullptr, LoadWith(shorechunk::Write({bright})));
}
