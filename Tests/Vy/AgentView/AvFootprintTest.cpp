// Footprints cut along the terrain's triangle grid, kept in chunks of bounded size with the least
// recently used chunk evicted, and the travel marks of the player's own character.
#include "Engine/Map/MapData.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvFootprint.h"

#include <cmath>
#include <limits>

namespace
{

struct FootTriangle
{
    FootprintVertex v[3];
    float Area() const
    {
        return 0.5f * std::fabs((v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y));
    }
};

std::vector<FootTriangle> IBuild(float x, float y, Vec3 forward, unsigned* pieces)
{
    TArray<FootprintVertex> vertices;
    TArray<uint16_t> indices;
    *pieces = AvFootprintBuild({x, y, 0}, forward, {0, 0, -1}, 1, 2, 1, 0, &vertices, &indices);
    std::vector<FootTriangle> out;
    for (unsigned i = 0; i + 2 < indices.Count(); i += 3)
        out.push_back({{vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]}});
    return out;
}

// Every triangle lies in one half of one 96-unit grid cell (on its edges at most).
bool IInsideOneGridTriangle(const FootTriangle& t)
{
    const float cx = (t.v[0].x + t.v[1].x + t.v[2].x) / 3, cy = (t.v[0].y + t.v[1].y + t.v[2].y) / 3;
    const float gx = std::floor(cx / 96), gy = std::floor(cy / 96);
    const float side = (cy - gy * 96) - (cx - gx * 96); // the cell's diagonal y - x = 96 (gy - gx)
    for (const FootprintVertex& v : t.v)
    {
        const float lx = v.x - gx * 96, ly = v.y - gy * 96;
        if (lx < -1e-3f || lx > 96 + 1e-3f || ly < -1e-3f || ly > 96 + 1e-3f)
            return false;
        if ((ly - lx) * side < -1e-2f)
            return false;
    }
    return true;
}

class AvFootprintTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        AvFake() = AvFakeWorld();
        // A map of 20 x 20 chunks.
        static AvWorld s_world = *AvFakeTable();
        s_world.mapRect = [] { return Rect{0, 0, 20 * 3072, 20 * 3072}; };
        AvWorldSetForTests(&s_world);
        AvFootprintInitialize();
    }
    void TearDown() override
    {
        AvFootprintShutdown();
        AvWorldSetForTests(nullptr);
        GrCoreTest::TearDown();
    }
    void Step(float x, float y)
    {
        const Vec3 foot = {x, y, 0};
        const float facing[2] = {1, 0};
        AvFootprintAdd(MapPoint{x, y, 0, 0}, &foot, facing, 1, 2);
    }
};

} // namespace

// Inside one cell the only cut is the cell's diagonal; across cells every piece lies in one grid
// triangle. The pieces cover the 14 x 7 quad exactly, turned or not.
TEST_F(AvFootprintTest, CutsAlongTheTerrainGrid)
{
    const struct
    {
        float x, y;
        Vec3 forward;
        unsigned minPieces, maxPieces;
    } cases[] = {
        {40, 60, {1, 0, 0}, 1, 1},          // wholly above the diagonal: not cut
        {50, 50, {1, 0, 0}, 2, 2},          // across the diagonal: cut once
        {50, 50, {0.6f, 0.8f, 0}, 2, 2},    // turned, still inside the cell
        {96, 96, {1, 0, 0}, 4, 16},         // on a grid corner
        {100, 140, {0.8f, -0.6f, 0}, 2, 16}, // across a cell edge
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        unsigned pieces = 0;
        const std::vector<FootTriangle> triangles = IBuild(c.x, c.y, c.forward, &pieces);
        EXPECT_GE(pieces, c.minPieces);
        EXPECT_LE(pieces, c.maxPieces);
        float area = 0;
        for (const FootTriangle& t : triangles)
        {
            area += t.Area();
            EXPECT_TRUE(IInsideOneGridTriangle(t));
            for (const FootprintVertex& v : t.v)
                EXPECT_FLOAT_EQ(v.z, -1.0f) << "a grid step above the flat ground";
        }
        EXPECT_NEAR(area, 98.0f, 0.01f);
    }
}

TEST_F(AvFootprintTest, StepsTooCloseLeaveOneFootprint)
{
    Step(500, 500);
    Step(502, 501); // 2.2 units on
    AvFootprintChunkInfo info = {};
    ASSERT_TRUE(AvFootprintGetChunk(0, 0, &info));
    EXPECT_EQ(info.footprints, 1u);
    Step(504, 501);
    ASSERT_TRUE(AvFootprintGetChunk(0, 0, &info));
    EXPECT_EQ(info.footprints, 2u);
}

// An eye far outside any map, or not a number (a bad camera from the server), draws no chunk.
TEST_F(AvFootprintTest, AnEyeFarOutsideTheMapDrawsNothing)
{
    Step(100, 100);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vec3 eye : {Vec3{1e30f, -1e30f, 0}, Vec3{-8.6e29f, 3e38f, 0}, Vec3{nan, nan, 0}})
    {
        const Vec3 target = {0, 0, 0};
        AvSetCamera(&eye, &target);
        TArray<HGrModel> drawn;
        AvFootprintCollect(&drawn);
        EXPECT_EQ(drawn.Count(), 0u) << eye.x;
    }
}

// A chunk stepped on for ever keeps at most 512 vertices, every index naming one of them.
TEST_F(AvFootprintTest, AChunkKeepsAtMost512Vertices)
{
    unsigned most = 0;
    for (int i = 0; i < 2000; ++i)
    {
        // Spread over a few grid cells so that footprints come in different sizes.
        Step(200 + (float)(i % 40) * 17, 200 + (float)(i / 40) * 11);
        AvFootprintChunkInfo info = {};
        ASSERT_TRUE(AvFootprintGetChunk(0, 0, &info));
        ASSERT_LE(info.vertices, 512u);
        most = std::max(most, info.vertices);
    }
    EXPECT_GT(most, 480u);
    AvFootprintChunkInfo info = {};
    ASSERT_TRUE(AvFootprintGetChunk(0, 0, &info));
    EXPECT_LT(info.footprints, 200u);
    EXPECT_EQ(info.indices % 3, 0u);
}

// The 257th chunk evicts the chunk least recently added to or drawn.
TEST_F(AvFootprintTest, The257thChunkEvictsTheLeastRecentlyUsed)
{
    for (int i = 0; i < 256; ++i)
        Step(100 + 3072.0f * (float)(i % 16), 100 + 3072.0f * (float)(i / 16));
    EXPECT_EQ(AvFootprintGetChunkCount(), 256u);
    // Drawing around chunk (0, 0) makes it and its three existing neighbours recent; chunk (2, 0)
    // is then the oldest.
    const Vec3 eye = {100, 100, -500}, target = {200, 100, 0};
    AvSetCamera(&eye, &target);
    TArray<HGrModel> drawn;
    AvFootprintCollect(&drawn);
    EXPECT_EQ(drawn.Count(), 4u) << "the chunks of the 3 x 3 around the eye that exist";
    Step(100 + 3072.0f * 17, 100);
    EXPECT_EQ(AvFootprintGetChunkCount(), 256u);
    AvFootprintChunkInfo info = {};
    EXPECT_TRUE(AvFootprintGetChunk(0, 0, &info));
    EXPECT_TRUE(AvFootprintGetChunk(1, 1, &info));
    EXPECT_FALSE(AvFootprintGetChunk(2, 0, &info));
    EXPECT_TRUE(AvFootprintGetChunk(3, 0, &info));
    EXPECT_TRUE(AvFootprintGetChunk(17, 0, &info));
}

// Excluded surfaces, other planes and feet near the map's edge leave nothing.
TEST_F(AvFootprintTest, PlacesWithoutFootprints)
{
    const Vec3 foot = {3, 500, 0};
    const float facing[2] = {1, 0};
    AvFootprintAdd(MapPoint{3, 500, 0, 0}, &foot, facing, 1, 2);
    const Vec3 high = {600, 500, 0};
    AvFootprintAdd(MapPoint{600, 500, 1, 0}, &high, facing, 1, 2);
    EXPECT_EQ(AvFootprintGetChunkCount(), 0u);
}

// One mark per 1152-unit cell, none within 1152 units of another.
TEST_F(AvFootprintTest, TravelMarks)
{
    int width = 0, height = 0;
    const uint16_t* marks = AvGetTravelMarks(&width, &height);
    ASSERT_TRUE(marks);
    EXPECT_EQ(width, (int)std::floor(20 * 3072 / 1152.0) + 1);
    EXPECT_EQ(height, width);
    const float first[2] = {1100, 500};
    AvMarkTravel(first);
    // Stored at 60/63 and 27/63 of the cell: x 1097.1, y 493.7.
    EXPECT_EQ(marks[0], 0x8000 | (27 << 6) | 60);
    const float sameCell[2] = {10, 1100};
    AvMarkTravel(sameCell);
    EXPECT_EQ(marks[0], 0x8000 | (27 << 6) | 60);
    const float near[2] = {2200, 500}; // 1103 from the stored mark
    AvMarkTravel(near);
    EXPECT_EQ(marks[1], 0);
    const float far[2] = {2300, 500}; // 1203 from it
    AvMarkTravel(far);
    EXPECT_EQ(marks[1], 0x8000 | (27 << 6) | 62);
    const float outside[2] = {-5, 500};
    AvMarkTravel(outside);
}
