// The terrain as a whole, from a generated map chunk: stripped data expands and imports, the
// queries answer the analytic surface the heights were sampled from, bad data is refused, and a
// camera moving over the terrain leaves the update manager at rest without cracks between chunks.
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TerrainScene.h"
#include "Tests/Support/TerrainWriter.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace
{

constexpr float SAMPLE = 96.0f;

// The surface the heights are sampled from, in world coordinates of a map whose rectangle starts
// at (0, 0): z grows downward, so smaller values are higher ground.
float SurfaceZ(float x, float y)
{
    return -200.0f + 150.0f * std::sin(x / SAMPLE * 0.07f) * std::cos(y / SAMPLE * 0.05f) + 0.8f * x / SAMPLE;
}

Vec3 SurfaceNormal(float x, float y)
{
    const float e = 0.5f;
    const float fx = (SurfaceZ(x + e, y) - SurfaceZ(x - e, y)) / (2 * e);
    const float fy = (SurfaceZ(x, y + e) - SurfaceZ(x, y - e)) / (2 * e);
    const float len = std::sqrt(fx * fx + fy * fy + 1);
    return {fx / len, fy / len, -1 / len};
}

struct GeneratedTerrain
{
    unsigned side = 256;
    Rect rect = {0, 0, 256 * SAMPLE, 256 * SAMPLE};
    terrainfile::Terrain spec;
    std::vector<float> decoded;

    explicit GeneratedTerrain(unsigned samples = 256, unsigned viewChunks = 8)
    {
        side = samples;
        rect = {0, 0, (float)samples * SAMPLE, (float)samples * SAMPLE};
        spec.width = spec.height = samples;
        spec.viewChunks = viewChunks;
        // Sample row 0 lies at the rectangle's top edge.
        const float top = rect.y1;
        spec.z = [top](unsigned x, unsigned y) { return SurfaceZ((float)x * SAMPLE, top - (float)y * SAMPLE); };
        terrainfile::EncodeHeights(samples, samples, spec.z, &decoded);
    }
    terrainfile::Bytes Stripped() const { return terrainfile::Stripped(spec); }
};

TArray<uint8_t> Bloat(const Rect& rect, const terrainfile::Bytes& stripped, bool* ok)
{
    TArray<uint8_t> out(4096);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    *ok = TrnBloat(rect, (unsigned)stripped.size(), stripped.data(), &progress, &out);
    return out;
}

Terrain* Load(const Rect& rect, const TArray<uint8_t>& bloated, uint32_t flags = 0)
{
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    return TrnLoad(rect, flags, bloated.Count(), bloated.Ptr(), nullptr, &progress);
}

class TerrainTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        TrnResetForTests();
    }
    void TearDown() override
    {
        if (m_terrain)
            TrnDestroy(m_terrain);
        GrCoreTest::TearDown();
    }
    Terrain* LoadGenerated(const GeneratedTerrain& g, uint32_t flags = 0)
    {
        bool ok = false;
        const TArray<uint8_t> bloated = Bloat(g.rect, g.Stripped(), &ok);
        EXPECT_TRUE(ok);
        m_terrain = Load(g.rect, bloated, flags);
        return m_terrain;
    }
    // Runs updates at a view point until no work is left.
    void RunToRest(Vec3 view)
    {
        TrnSetBudget(m_terrain, 2);
        for (int i = 0; i < 100; ++i)
        {
            TrnUpdate(m_terrain, view, view, true);
            if (!TrnHasWork(m_terrain))
                return;
        }
        ADD_FAILURE() << "the update manager did not come to rest";
    }

    Terrain* m_terrain = nullptr;
};

TEST_F(TerrainTest, StrippedTerrainExpandsAndImportsTheDecodedHeights)
{
    GeneratedTerrain g;
    ASSERT_TRUE(LoadGenerated(g));
    unsigned cx = 0, cy = 0;
    TrnGetChunkDims(m_terrain, &cx, &cy);
    EXPECT_EQ(8u, cx);
    EXPECT_EQ(8u, cy);
    uint32_t columns = 0, rows = 0;
    TArray<float> heights(1024);
    TrnMapCopyHeights(m_terrain, &columns, &rows, &heights);
    ASSERT_EQ(256u, columns);
    ASSERT_EQ(256u, rows);
    for (size_t i = 0; i < g.decoded.size(); ++i)
        ASSERT_EQ(g.decoded[i], heights[(unsigned)i]) << "sample " << i;
    // The border column repeats the last one.
    MapHeightCursor cursor;
    ASSERT_TRUE(TrnMapHeightCursor(&cursor, m_terrain, {256, 0, 257, 257}));
    EXPECT_EQ(heights[255], cursor.At(0, 0));
}

TEST_F(TerrainTest, AltitudeAndNormalFollowTheSampledSurface)
{
    GeneratedTerrain g;
    ASSERT_TRUE(LoadGenerated(g));
    const Vec2 points[] = {{1000, 1000}, {5000.5f, 12345}, {20000, 3000}, {96 * 100 + 48, 96 * 50 + 10},
                           {24000, 24000}, {13000, 7000}};
    for (const Vec2& p : points)
    {
        float z = 0;
        Vec3 n = {};
        ASSERT_TRUE(TrnQueryAltitude(m_terrain, {p.x, p.y, 0}, &z, &n));
        // Radius 1, height quantised to whole units: within 1.5 of the surface.
        EXPECT_NEAR(SurfaceZ(p.x, p.y), z, 1.5f) << p.x << ", " << p.y;
        const Vec3 want = SurfaceNormal(p.x, p.y);
        EXPECT_GT(n.x * want.x + n.y * want.y + n.z * want.z, 0.995f) << p.x << ", " << p.y;
        Vec3 at = {};
        ASSERT_TRUE(TrnQueryNormalAt(m_terrain, p, &at));
        EXPECT_GT(at.x * want.x + at.y * want.y + at.z * want.z, 0.995f);
    }
    // A larger circle answers its highest ground.
    float z = 0;
    ASSERT_TRUE(TrnQueryAltitude(m_terrain, {12000, 12000, 500}, &z, nullptr));
    float highest = INFINITY;
    for (float dx = -500; dx <= 500; dx += 10)
        for (float dy = -500; dy <= 500; dy += 10)
            if (dx * dx + dy * dy <= 500 * 500)
                highest = std::fmin(highest, SurfaceZ(12000 + dx, 12000 + dy));
    EXPECT_NEAR(highest, z, 2.0f);
    // Outside the map nothing is found and the altitude reads 0.
    z = 7;
    EXPECT_FALSE(TrnQueryAltitude(m_terrain, {-5000, 100, 10}, &z, nullptr));
    EXPECT_EQ(0.0f, z);
}

TEST_F(TerrainTest, RaysHitTheSurfaceFromAboveOnly)
{
    GeneratedTerrain g;
    ASSERT_TRUE(LoadGenerated(g));
    struct Case
    {
        Vec3 origin, direction;
    } cases[] = {
        {{3000, 4000, -2000}, {0, 0, 1}},
        {{15000, 9000, -1500}, {0.3f, -0.2f, 0.9327379f}},
        {{7000, 20000, -800}, {-0.6f, 0.1f, 0.7937254f}},
    };
    for (const Case& c : cases)
    {
        // The analytic hit: the first t where the ray reaches the surface.
        float lo = 0, hi = 0;
        while (c.origin.z + hi * c.direction.z < SurfaceZ(c.origin.x + hi * c.direction.x, c.origin.y + hi * c.direction.y))
            lo = hi, hi += 5;
        for (int i = 0; i < 40; ++i)
        {
            const float mid = (lo + hi) / 2;
            (c.origin.z + mid * c.direction.z < SurfaceZ(c.origin.x + mid * c.direction.x, c.origin.y + mid * c.direction.y)
                 ? lo
                 : hi) = mid;
        }
        float distance = 100000;
        ASSERT_TRUE(TrnQueryIntersectRay(m_terrain, c.origin, c.direction, &distance));
        EXPECT_NEAR(lo, distance, 2.0f / c.direction.z);
        // The same as a segment: the fraction of the hit.
        const Vec3 b = {c.origin.x + 2 * lo * c.direction.x, c.origin.y + 2 * lo * c.direction.y,
                        c.origin.z + 2 * lo * c.direction.z};
        float fraction = 0;
        ASSERT_TRUE(TrnQueryIntersectSegment(m_terrain, c.origin, b, &fraction));
        EXPECT_NEAR(0.5f, fraction, 0.01f);
    }
    // From below, going up: no hit; a hit beyond 40,000 units is not reached.
    float distance = 1000;
    EXPECT_FALSE(TrnQueryIntersectRay(m_terrain, {3000, 4000, 500}, {0, 0, -1}, &distance));
    EXPECT_EQ(1000.0f, distance);
    distance = 100000;
    EXPECT_FALSE(TrnQueryIntersectRay(m_terrain, {3000, 4000, -45000}, {0, 0, 1}, &distance));
}

TEST_F(TerrainTest, WaterClampAnswersTheWaterPlane)
{
    GeneratedTerrain g(64);
    g.spec.z = [](unsigned, unsigned) { return 50.0f; }; // all ground below the water plane
    ASSERT_TRUE(LoadGenerated(g, 0x1));
    float z = 1;
    Vec3 n = {};
    ASSERT_TRUE(TrnQueryAltitude(m_terrain, {3000, 3000, 10}, &z, &n));
    EXPECT_EQ(0.0f, z);
    EXPECT_EQ(-1.0f, n.z);
    float distance = 10000;
    ASSERT_TRUE(TrnQueryIntersectRay(m_terrain, {3000, 3000, -100}, {0, 0, 1}, &distance));
    EXPECT_NEAR(100.0f, distance, 0.01f);
}

// Refusals of bad data: each case spoils a generated terrain and expects the expansion (or the
// import) to fail, logged, without touching memory it does not own.
TEST_F(TerrainTest, BadDataIsRefused)
{
    GeneratedTerrain g(64);
    bool ok = false;
    // A map rectangle that disagrees with the dims.
    Bloat({0, 0, 100 * SAMPLE, 64 * SAMPLE}, g.Stripped(), &ok);
    EXPECT_FALSE(ok);
    // A packed list of width 0 (count 2, width bits 000).
    terrainfile::Bytes stripped = g.Stripped();
    {
        GeneratedTerrain w(64);
        w.spec.tileBytes = {1, 1};
        w.spec.listWidth = 1;
        terrainfile::Bytes s = w.Stripped();
        const terrainfile::Bytes list = terrainfile::PackedList({1, 1}, 1);
        auto at = std::search(s.begin(), s.end(), list.begin(), list.end());
        ASSERT_NE(s.end(), at);
        at[1] &= 0x1F; // clears the width
        Bloat(w.rect, s, &ok);
        EXPECT_FALSE(ok);
    }
    // Truncated stripped data, cut anywhere.
    for (size_t cut : {size_t(4), size_t(12), stripped.size() / 2, stripped.size() - 1})
    {
        Bloat(g.rect, terrainfile::Bytes(stripped.begin(), stripped.begin() + (long)cut), &ok);
        EXPECT_FALSE(ok) << cut;
    }
    // Bloated headers: dims of 0, above 4096, not a multiple of 32, and beside the rectangle.
    const TArray<uint8_t> good = Bloat(g.rect, stripped, &ok);
    ASSERT_TRUE(ok);
    struct Dims
    {
        uint32_t x, y;
        Rect rect;
    } dims[] = {{0, 64, g.rect}, {4128, 64, {0, 0, 4128 * SAMPLE, 64 * SAMPLE}}, {48, 64, g.rect}, {64, 64, {0, 0, 6144, 9000}}};
    for (const Dims& d : dims)
    {
        TArray<uint8_t> bad(4096);
        bad.Append(good.Ptr(), good.Count());
        LeStore32(&bad[8 + 5], d.x);
        LeStore32(&bad[8 + 9], d.y);
        EXPECT_EQ(nullptr, Load(d.rect, bad)) << d.x;
    }
    // A shadow record whose length runs past its record.
    {
        TArray<uint8_t> bad(4096);
        bad.Append(good.Ptr(), good.Count());
        // Walk the records to tag 7 and raise its first chunk's byte count.
        const uint8_t* p = bad.Ptr() + 8;
        while (*p != 7)
            p += 5 + LeLoad32(p + 1);
        uint8_t* first = bad.Ptr() + (p - bad.Ptr()) + 5;
        LeStore32(first, LeLoad32(first) + 200);
        EXPECT_EQ(nullptr, Load(g.rect, bad));
    }
    EXPECT_NE(nullptr, m_terrain = Load(g.rect, good));
}

// Every chunk edge shared by two loaded chunks has the same border vertices on both sides.
void ExpectNoCracks(Terrain* terrain)
{
    unsigned cx = 0, cy = 0;
    TrnGetChunkDims(terrain, &cx, &cy);
    TArray<Vec3> a(1024), b(1024);
    auto border = [](const TArray<Vec3>& tris, bool vertical, float at)
    {
        std::set<std::pair<float, float>> points;
        for (const Vec3& p : tris)
            if ((vertical ? p.x : p.y) == at)
                points.insert({vertical ? p.y : p.x, p.z});
        return points;
    };
    unsigned compared = 0;
    for (unsigned y = 0; y < cy; ++y)
        for (unsigned x = 0; x < cx; ++x)
        {
            if (!TrnGetChunkTriangles(terrain, x, y, &a) || !a.Count())
                continue;
            const float right = (float)(x + 1) * 3072, bottom = (float)(cy - y - 1) * 3072;
            if (x + 1 < cx && TrnGetChunkTriangles(terrain, x + 1, y, &b) && b.Count())
            {
                EXPECT_EQ(border(a, true, right), border(b, true, right)) << "chunks " << x << "," << y << " right";
                ++compared;
            }
            if (y + 1 < cy && TrnGetChunkTriangles(terrain, x, y + 1, &b) && b.Count())
            {
                EXPECT_EQ(border(a, false, bottom), border(b, false, bottom)) << "chunks " << x << "," << y << " below";
                ++compared;
            }
        }
    EXPECT_GT(compared, 0u);
}

TEST_F(TerrainTest, CameraPathComesToRestWithoutCracks)
{
    GeneratedTerrain g;
    ASSERT_TRUE(LoadGenerated(g));
    const Vec3 path[] = {{1500, 23000, -600}, {6000, 18000, -400}, {12300, 12300, -500}, {20000, 4000, -300}};
    for (const Vec3& view : path)
    {
        RunToRest(view);
        ExpectNoCracks(m_terrain);
        // The chunk under the viewer is drawn at full detail, one far away is coarser.
        TrnChunkInfo near = {}, far = {};
        const unsigned vx = (unsigned)(view.x / 3072), vy = (unsigned)((g.rect.y1 - view.y) / 3072);
        ASSERT_TRUE(TrnGetChunkInfo(m_terrain, vx, vy, &near));
        EXPECT_TRUE(near.flags & 0x10);
        EXPECT_FALSE(near.flags & 0x800) << "triangulated";
        ASSERT_TRUE(TrnGetChunkInfo(m_terrain, vx < 4 ? 7 : 0, vy < 4 ? 7 : 0, &far));
        EXPECT_GT(near.triangleCount, far.triangleCount);
        // Lit materials: the near chunk draws the tile atlas, the far one its baked colour.
        EXPECT_EQ(TRN_MATERIAL_NEAR_LIT, near.materialKind);
        EXPECT_EQ(0, near.textureLevel);
        EXPECT_EQ(TRN_MATERIAL_FAR_LIT, far.materialKind);
        EXPECT_GT(far.textureLevel, 0);
        EXPECT_TRUE(far.model);
        EXPECT_TRUE(far.lightTexture);
    }
}

// A camera circling at 300 units a frame with the normal allowance over a terrain larger than
// the loaded chunks: work of many requests interleaves, sides at the loaded edge (no built
// neighbour) keep their splits for later, and at rest no chunk edge cracks.
TEST_F(TerrainTest, CameraOnTheNormalAllowanceComesToRestWithoutCracks)
{
    GeneratedTerrain g(512, 3);
    ASSERT_TRUE(LoadGenerated(g));
    const float c = g.rect.x1 / 2;
    Vec3 view = {};
    for (int frame = 0; frame < 300; ++frame)
    {
        const float a = (float)frame * 300.0f / 12000.0f;
        view = {c + 12000 * std::cos(a), c + 12000 * std::sin(a), -900};
        TrnUpdate(m_terrain, view, view, true);
    }
    RunToRest(view);
    ExpectNoCracks(m_terrain);
}

TEST_F(TerrainTest, DrawnAltitudeCountsBoxesWhollyInsideAsFound)
{
    GeneratedTerrain g(64);
    ASSERT_TRUE(LoadGenerated(g));
    RunToRest({3000, 3000, -500});
    // A circle that holds the whole terrain: every box lies inside it.
    float z = 0;
    ASSERT_TRUE(TrnQueryAltitudeLod(m_terrain, {3072, 3072, 10000}, &z));
    float highest = INFINITY;
    for (unsigned i = 0; i < g.decoded.size(); ++i)
        highest = std::fmin(highest, g.decoded[i]);
    EXPECT_EQ(highest, z);
    // A small circle: the drawn surface, close to the sampled one.
    ASSERT_TRUE(TrnQueryAltitudeLod(m_terrain, {2000, 4000, 0}, &z));
    EXPECT_NEAR(SurfaceZ(2000, 4000), z, 6.0f);
}

TEST_F(TerrainTest, LineAcrossAChunkCornerStaysOnTheSegmentAndTheDrawnSurface)
{
    GeneratedTerrain g(128);
    ASSERT_TRUE(LoadGenerated(g));
    RunToRest({6144, 6144, -500});
    // From chunk (0, 1) to chunk (1, 0) through the shared corner (3072, 9216) of four chunks.
    const Vec2 from = {1000, 7000}, to = {5300, 11432};
    TArray<Vec3> points(64);
    ASSERT_TRUE(TrnQueryLine(m_terrain, from, to, &points));
    ASSERT_GT(points.Count(), 10u);
    const float dx = to.x - from.x, dy = to.y - from.y, len = std::sqrt(dx * dx + dy * dy);
    float last = -1;
    for (const Vec3& p : points)
    {
        const float off = ((p.x - from.x) * dy - (p.y - from.y) * dx) / len;
        EXPECT_NEAR(0.0f, off, 0.05f) << p.x << ", " << p.y;
        const float along = ((p.x - from.x) * dx + (p.y - from.y) * dy) / len;
        EXPECT_GE(along, last - 0.01f) << "points in order";
        last = along;
        float z = 0;
        ASSERT_TRUE(TrnQueryAltitudeLod(m_terrain, {p.x, p.y, 0}, &z));
        EXPECT_NEAR(z, p.z, 0.25f) << p.x << ", " << p.y;
    }
    EXPECT_EQ(to.x, points[points.Count() - 1].x);
    // Outside the map the line is the two end points at z 0.
    points.SetCount(0);
    EXPECT_FALSE(TrnQueryLine(m_terrain, {-9000, -9000}, {-8000, -8500}, &points));
    ASSERT_EQ(2u, points.Count());
    EXPECT_EQ(0.0f, points[0].z);
    EXPECT_EQ(-8500.0f, points[1].y);
}

TEST_F(TerrainTest, DecalGeosetsKeepTheirSignatureAndStayBounded)
{
    GeneratedTerrain g(128);
    ASSERT_TRUE(LoadGenerated(g));
    RunToRest({6144, 6144, -500});
    HGrGeoset geoset;
    uint32_t signature = 0;
    bool changed = false;
    TrnQueryGeoCircle(m_terrain, {6000, 6000, 400}, &geoset, &signature, &changed);
    EXPECT_TRUE(changed);
    ASSERT_TRUE(geoset);
    const HGrGeoset first = geoset;
    TrnQueryGeoCircle(m_terrain, {6000, 6000, 400}, &geoset, &signature, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(first, geoset);
    // A circle over the whole terrain holds far more than 16,383 vertices: the geoset stops there.
    TrnQueryGeoCircle(m_terrain, {6144, 6144, 9000}, &geoset, &signature, &changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(geoset);
    // Radius 0: nothing, the geoset closed.
    TrnQueryGeoCircle(m_terrain, {6000, 6000, 0}, &geoset, &signature, &changed);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(geoset);
    EXPECT_EQ(0u, signature);
}

// The map's overlays cut their meshes through the terrain's services: a disc and a quadrilateral
// under the camera give geosets, and asking again for the same shape changes nothing.
TEST_F(TerrainTest, OverlayMeshesComeFromTheTerrainsDecalGeosets)
{
    TrnRegister();
    GeneratedTerrain g(128);
    ASSERT_TRUE(LoadGenerated(g));
    RunToRest({6144, 6144, -500});
    HGrGeoset circle, quad;
    uint32_t circleSum = 0, quadSum = 0;
    EXPECT_TRUE(MapTerrainApi().buildDecalCircle(m_terrain, {6000, 6000, 300}, &circle, &circleSum));
    EXPECT_TRUE(circle);
    EXPECT_FALSE(MapTerrainApi().buildDecalCircle(m_terrain, {6000, 6000, 300}, &circle, &circleSum));
    const Vec2 corners[4] = {{5800, 5800}, {5800, 6200}, {6300, 6200}, {6300, 5800}};
    EXPECT_TRUE(MapTerrainApi().buildDecalQuad(m_terrain, corners, &quad, &quadSum));
    EXPECT_TRUE(quad);
    EXPECT_FALSE(MapTerrainApi().buildDecalQuad(m_terrain, corners, &quad, &quadSum));
    HandleClose(circle);
    HandleClose(quad);
}

// The payload of the first bloated record with a tag, after the 8-byte signature.
std::vector<uint8_t> RecordPayload(const TArray<uint8_t>& bloated, uint8_t tag)
{
    for (unsigned at = 8; at + 5 <= bloated.Count();)
    {
        const uint32_t length = LeLoad32(&bloated[at + 1]);
        if (bloated[at] == tag)
            return std::vector<uint8_t>(bloated.Ptr() + at + 5, bloated.Ptr() + at + 5 + length);
        at += 5 + length;
    }
    return {};
}

TEST_F(TerrainTest, ExpansionWritesListsShadeAndEmptyRecords)
{
    GeneratedTerrain g(64);
    g.spec.tileBytes = {1, 2, 3};
    g.spec.listWidth = 2;
    g.spec.tileTable = {};
    // The format's example list: c = 3, w = 2, values 1, 2, 3.
    EXPECT_EQ((terrainfile::Bytes{0x03, 0x4D, 0x80}), terrainfile::PackedList({1, 2, 3}, 2));
    g.spec.z = [](unsigned, unsigned) { return -100.0f; };
    bool ok = false;
    const TArray<uint8_t> bloated = Bloat(g.rect, g.Stripped(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ((std::vector<uint8_t>{3, 1, 2, 3}), RecordPayload(bloated, 4));
    // An empty list still gives its record, with a count of 0, and the import takes it.
    EXPECT_EQ((std::vector<uint8_t>{0}), RecordPayload(bloated, 5));
    // Flat ground under the sun of code 127 (a quarter turn times 127 / 254): every shade byte is
    // 255 (1 - (1 - sin e)^4), rounded.
    const double e = 127.0 * 282.74334716796875 / 45720;
    const uint8_t flat = (uint8_t)std::lround(255 * (1 - std::pow(1 - std::sin(e), 4)));
    const std::vector<uint8_t> shade = RecordPayload(bloated, 9);
    ASSERT_EQ(64u * 64u, shade.size());
    for (uint8_t b : shade)
        ASSERT_EQ(flat, b);
    m_terrain = Load(g.rect, bloated);
    EXPECT_NE(nullptr, m_terrain);
}

// 255 x the shade of sample (x, y) of a side x side height grid, unrounded, as the lighting rule
// states it: the unit normals of the four triangles the sample makes with its neighbours 96 units
// to the west (-x), north, east (+x) and south (a neighbour off the grid takes the sample's own
// height), oriented so that level ground gives (0, 0, 1), summed and normalised to n; then
// d = n.x cos e + n.z sin e, clamped to 0..1, and shade = 1 - (1 - d)^4. Worked in double.
double RuleShade(const std::vector<float>& h, unsigned side, unsigned x, unsigned y, double e)
{
    const auto at = [&](int cx, int cy) {
        if (cx < 0 || cy < 0 || cx >= (int)side || cy >= (int)side)
            return (double)h[(size_t)y * side + x];
        return (double)h[(size_t)cy * side + cx];
    };
    const double p[3] = {0, 0, at((int)x, (int)y)};
    const double ring[4][3] = {{-SAMPLE, 0, at((int)x - 1, (int)y)},
                               {0, SAMPLE, at((int)x, (int)y - 1)},
                               {SAMPLE, 0, at((int)x + 1, (int)y)},
                               {0, -SAMPLE, at((int)x, (int)y + 1)}};
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        const double* a = ring[i];
        const double* b = ring[(i + 1) % 4];
        const double u[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]}, v[3] = {b[0] - p[0], b[1] - p[1], b[2] - p[2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double sign = n[2] < 0 ? -1 : 1, len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k)
            sum[k] += sign * n[k] / len;
    }
    const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    const double d = std::clamp((sum[0] * std::cos(e) + sum[2] * std::sin(e)) / len, 0.0, 1.0);
    return 255 * (1 - std::pow(1 - d, 4));
}

// Every shade byte of an expanded chunk follows the lighting rule: generated hills sample by
// sample, and ramps whose inner samples all take the value of their plane's normal
// (-sx, -sy, 1) / |.| for heights z = c + sx x + sy y. Under the light of code 127, whose
// direction points along +x, a ramp whose height value grows towards +x is darker than level
// ground, one falling towards +x lighter, and one along y darker by its tilt alone; a shade
// mirrored east-west swaps the first two.
TEST_F(TerrainTest, ExpansionShadesEverySampleByTheLightingRule)
{
    const double e = terrainfile::SunAngle(127);
    struct Case
    {
        const char* name;
        std::function<float(unsigned, unsigned)> z; // null: the generated hills
        double sx, sy;                              // the ramp's height per unit along x and y
    } cases[] = {
        {"the generated hills", nullptr, 0, 0},
        {"a ramp growing towards +x", [](unsigned x, unsigned) { return -2000.0f + 48.0f * (float)x; }, 0.5, 0},
        {"a ramp falling towards +x", [](unsigned x, unsigned) { return -100.0f - 48.0f * (float)x; }, -0.5, 0},
        {"a ramp along y", [](unsigned, unsigned y) { return -2000.0f + 96.0f * (float)y; }, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GeneratedTerrain g(64);
        if (c.z)
        {
            g.spec.z = c.z;
            terrainfile::EncodeHeights(64, 64, g.spec.z, &g.decoded);
        }
        bool ok = false;
        const TArray<uint8_t> bloated = Bloat(g.rect, g.Stripped(), &ok);
        ASSERT_TRUE(ok);
        const std::vector<uint8_t> shade = RecordPayload(bloated, 9);
        ASSERT_EQ(64u * 64u, shade.size());
        for (unsigned y = 0; y < 64; ++y)
            for (unsigned x = 0; x < 64; ++x)
            {
                // The grid lies in 32 x 32 tiles, tile rows first.
                const uint8_t got = shade[((y / 32) * 2 + x / 32) * 1024 + (y % 32) * 32 + x % 32];
                const double rule = RuleShade(g.decoded, 64, x, y, e);
                // A value within a hair of a half may round either way in single precision.
                if (std::fabs(rule - std::floor(rule) - 0.5) > 0.01)
                {
                    ASSERT_EQ(std::lround(rule), got) << x << "," << y;
                }
                if (c.z && x > 0 && y > 0 && x < 63 && y < 63)
                {
                    // The sample's plane: the ramp's gradient is sx per unit along x (x grows with
                    // the sample column) and sy along y (y falls with the sample row).
                    ASSERT_EQ(c.z(x + 1, y) - c.z(x, y), g.decoded[y * 64 + x + 1] - g.decoded[y * 64 + x]);
                    const double n = std::sqrt(1 + c.sx * c.sx + c.sy * c.sy);
                    const double d = (-c.sx * std::cos(e) + std::sin(e)) / n;
                    ASSERT_EQ(std::lround(255 * (1 - std::pow(1 - d, 4))), got) << x << "," << y;
                }
            }
    }
}

TEST(TrnCalcDims, RoundsUpToChunksAndKeepsTheTopLeftCorner)
{
    struct Case
    {
        float width, height;
        unsigned x, y;
    } cases[] = {{0, 3072, 64, 32}, {33 * 96, 64 * 96, 64, 64}, {4096 * 96, 100, 4096, 32}};
    for (const Case& c : cases)
    {
        Coord2u dims = {};
        Rect snapped = {};
        TrnCalcDims({-500, 1000, -500 + c.width, 1000 + c.height}, &dims, &snapped);
        EXPECT_EQ(c.x, dims.x);
        EXPECT_EQ(c.y, dims.y);
        EXPECT_EQ(-500.0f, snapped.x0);
        EXPECT_EQ(1000 + c.height, snapped.y1);
        EXPECT_EQ((float)c.x * 96, snapped.x1 - snapped.x0);
        EXPECT_EQ((float)c.y * 96, snapped.y1 - snapped.y0);
    }
}

// The loaded chunks follow the viewer's chunk, radius 3 on a 20 x 20 grid.
TEST_F(TerrainTest, LoadedChunksFollowTheViewer)
{
    GeneratedTerrain g(640, 3);
    g.spec.z = [](unsigned, unsigned) { return -100.0f; };
    ASSERT_TRUE(LoadGenerated(g));
    struct Step
    {
        unsigned cx, cy;
        MapTileRect loaded;
    } steps[] = {{10, 10, {7, 7, 14, 14}}, {11, 10, {8, 7, 15, 14}}, {13, 12, {10, 9, 17, 16}}, {3, 3, {0, 0, 7, 7}}};
    for (const Step& s : steps)
    {
        const Vec3 view = {(float)s.cx * 3072 + 1536, g.rect.y1 - ((float)s.cy * 3072 + 1536), -500};
        TrnUpdate(m_terrain, view, view, false);
        for (unsigned y = 0; y < 20; ++y)
            for (unsigned x = 0; x < 20; ++x)
            {
                TrnChunkInfo info;
                const bool inside = x >= s.loaded.x0 && x < s.loaded.x1 && y >= s.loaded.y0 && y < s.loaded.y1;
                EXPECT_EQ(inside, TrnGetChunkInfo(m_terrain, x, y, &info)) << s.cx << "," << s.cy << ": " << x << "," << y;
            }
    }
}

TEST_F(TerrainTest, DisplayModesChooseTheChunkMaterials)
{
    GeneratedTerrain g(128);
    ASSERT_TRUE(LoadGenerated(g));
    const Vec3 view = {1536, g.rect.y1 - 1536, -500};
    RunToRest(view);
    const uint32_t argb = 0xFF00FF00;
    const HGrTexture overlay = GrTextureCreateSolidColor(&argb);
    TrnSetOverlayTexture(m_terrain, overlay);
    HandleClose(overlay);
    struct Mode
    {
        uint32_t mode, nearKind, farKind;
    } modes[] = {{TRN_DISPLAY_SOLID, TRN_MATERIAL_NEAR_SOLID, TRN_MATERIAL_FAR_SOLID},
                 {TRN_DISPLAY_UNLIT, TRN_MATERIAL_NEAR_UNLIT, TRN_MATERIAL_FAR_UNLIT},
                 {TRN_DISPLAY_OVERLAY, TRN_MATERIAL_NEAR_OVERLAY, TRN_MATERIAL_FAR_OVERLAY},
                 {TRN_DISPLAY_LIT_OR_SOLID, TRN_MATERIAL_NEAR_LIT, TRN_MATERIAL_FAR_LIT},
                 {TRN_DISPLAY_LIT, TRN_MATERIAL_NEAR_LIT, TRN_MATERIAL_FAR_LIT}};
    for (const Mode& m : modes)
    {
        TrnSetDisplayMode(m_terrain, m.mode);
        RunToRest(view);
        TrnChunkInfo near = {}, far = {};
        ASSERT_TRUE(TrnGetChunkInfo(m_terrain, 0, 0, &near));
        ASSERT_TRUE(TrnGetChunkInfo(m_terrain, 3, 3, &far));
        EXPECT_EQ(m.nearKind, near.materialKind) << m.mode;
        EXPECT_EQ(m.farKind, far.materialKind) << m.mode;
        EXPECT_EQ(2, far.textureLevel);
    }
}

// A lit chunk's material on a device: the built-in kind without shading programs; with them, the
// shading program while the device can build it, each program (near, far) built once to learn
// that and never again, else the plain layers; with shine and both reflection capabilities the
// reflective material below texture quality 3 and the shiny one from it.
TEST_F(TerrainTest, LitChunksFollowTheDeviceCapabilities)
{
    const uint32_t programs = GR_CAPS_PROGRAMS | GR_CAPS_PIXEL_SHADER_1_1 | GR_CAPS_VERTEX_SHADER_PAIRED;
    const uint32_t reflection = GR_CAPS_PIXEL_SHADER_1_1 | GR_CAPS_VERTEX_SHADERS;
    const struct
    {
        const char* name;
        uint32_t caps;
        unsigned answer; // to building a shader
        int quality;
        float shine;
        uint32_t nearKind, farKind;
        size_t builds;
    } cases[] = {
        {"no programs", reflection, DDI_RESULT_OK, 2, 0, TRN_MATERIAL_NEAR_LIT, TRN_MATERIAL_FAR_LIT, 0},
        {"programs built", programs, DDI_RESULT_OK, 2, 0, TRN_MATERIAL_NEAR_LIT, TRN_MATERIAL_FAR_LIT, 2},
        {"programs refused", programs, DDI_RESULT_NOT_SUPPORTED, 2, 0, TRN_MATERIAL_NEAR_FIXED,
         TRN_MATERIAL_FAR_FIXED, 2},
        {"no program path", GR_CAPS_PROGRAMS, DDI_RESULT_OK, 2, 0, TRN_MATERIAL_NEAR_FIXED, TRN_MATERIAL_FAR_FIXED, 0},
        {"reflective", reflection, DDI_RESULT_OK, 2, 0.5f, TRN_MATERIAL_NEAR_REFLECTIVE,
         TRN_MATERIAL_FAR_REFLECTIVE, 0},
        {"shiny", reflection, DDI_RESULT_OK, 3, 0.5f, TRN_MATERIAL_NEAR_SHINY, TRN_MATERIAL_FAR_SHINY, 0},
        {"shine without vertex shaders", GR_CAPS_PIXEL_SHADER_1_1, DDI_RESULT_OK, 3, 0.5f, TRN_MATERIAL_NEAR_LIT,
         TRN_MATERIAL_FAR_LIT, 0},
    };
    const auto builds = [this] {
        const std::string dump = m_recorder->TakeDump();
        size_t count = 0;
        for (size_t at = dump.find("CREATE_SHADER"); at != std::string::npos; at = dump.find("CREATE_SHADER", at + 1))
            ++count;
        return count;
    };
    GeneratedTerrain g(128);
    const Vec3 view = {1536, g.rect.y1 - 1536, -500};
    for (const auto& c : cases)
    {
        TrnResetForTests();
        TrnSetPref(TRN_PREF_TEX_QUALITY, c.quality);
        const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, c.caps);
        m_recorder->SetResult(DDI_CMD_CREATE_SHADER, c.answer);
        ASSERT_TRUE(LoadGenerated(g));
        // Shine fading out 20,000 units above sea level: above every chunk.
        TrnSetShine(m_terrain, nullptr, c.shine, 100, 1, 10000);
        builds();
        RunToRest(view);
        TrnChunkInfo near = {}, far = {};
        ASSERT_TRUE(TrnGetChunkInfo(m_terrain, 0, 0, &near));
        ASSERT_TRUE(TrnGetChunkInfo(m_terrain, 3, 3, &far));
        EXPECT_EQ(c.nearKind, near.materialKind) << c.name;
        EXPECT_EQ(c.farKind, far.materialKind) << c.name;
        EXPECT_EQ(c.builds, builds()) << c.name;
        // Every chunk textured again: no program is built a second time.
        TrnSetSunElevation(m_terrain, 0.5f);
        RunToRest(view);
        ASSERT_TRUE(TrnGetChunkInfo(m_terrain, 0, 0, &near));
        EXPECT_EQ(c.nearKind, near.materialKind) << c.name;
        EXPECT_EQ(0u, builds()) << c.name;
        TrnDestroy(m_terrain);
        m_terrain = nullptr;
        HandleClose(device);
    }
}

// Cells where two, three and (bad data) four tile types meet are textured near and far; the
// fourth type is left out instead of ending the program.
TEST_F(TerrainTest, CellsOfManyTileTypesAreTextured)
{
    GeneratedTerrain g(128);
    g.spec.tileBytes = {0, 1, 2, 3};
    g.spec.tileTable = {1, 2, 3, 4};
    g.spec.tile = [](unsigned x, unsigned y) { return (uint8_t)(x % 2 + 2 * (y % 2)); };
    ASSERT_TRUE(LoadGenerated(g));
    RunToRest({1536, g.rect.y1 - 1536, -500});
    TrnChunkInfo near = {}, far = {};
    ASSERT_TRUE(TrnGetChunkInfo(m_terrain, 0, 0, &near));
    ASSERT_TRUE(TrnGetChunkInfo(m_terrain, 3, 3, &far));
    EXPECT_EQ(TRN_MATERIAL_NEAR_LIT, near.materialKind);
    EXPECT_EQ(TRN_MATERIAL_FAR_LIT, far.materialKind);
}

// Tile texture files: a plain DXT3 256 x 256 image is expanded once (its trailer then marks it)
// and gives its average colour; a missing file or a wrong size gives the solid white substitute.
TEST_F(TerrainTest, TileTexturesExpandOnceAndFallBackToSolidWhite)
{
    const terrainfile::Bytes plain = terrainfile::DdsDxt3(256, 256, 9, terrainfile::SolidDxt3(0xF800));
    TArray<uint8_t> expanded(1 << 16);
    ASSERT_TRUE(TrnConvertTileTexture((unsigned)plain.size(), plain.data(), &expanded));
    EXPECT_EQ(0x41545458u, LeLoad32(&expanded[expanded.Count() - 4]));
    TArray<uint8_t> again(1 << 16);
    ASSERT_TRUE(TrnConvertTileTexture(expanded.Count(), expanded.Ptr(), &again));
    EXPECT_EQ(expanded.Count(), again.Count()) << "an expanded file is kept as it is";
    const terrainfile::Bytes big = terrainfile::DdsDxt3(512, 512, 10, terrainfile::SolidDxt3(0xF800));
    EXPECT_FALSE(TrnConvertTileTexture((unsigned)big.size(), big.data(), &again));

    TempDir dir;
    WriteFileBytes(dir.File("red.dds"), plain);
    WriteFileBytes(dir.File("big.dds"), big);
    const std::u16string red = FromUtf8(dir.File("red.dds")), bigName = FromUtf8(dir.File("big.dds")),
                         missing = FromUtf8(dir.File("none.dds"));
    m_terrain = TrnCreateEmpty({0, 0, 64 * SAMPLE, 64 * SAMPLE}, 0);
    const char16_t* names[3] = {red.c_str(), bigName.c_str(), missing.c_str()};
    TrnSetTileTextures(m_terrain, 3, names);
    unsigned count = 0;
    const uint16_t* colours = TrnGetTileColors(m_terrain, &count);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(0xF800, colours[0]);
    EXPECT_EQ(0xFFFF, colours[1]);
    EXPECT_EQ(0xFFFF, colours[2]);
    // The plain file was rewritten in its expanded form (the write finishes on the file layer's
    // own time, after the load returned).
    size_t rewritten = 0;
    for (int tries = 0; tries < 500; ++tries)
    {
        rewritten = ReadFileBytes(dir.File("red.dds")).size();
        if (rewritten == expanded.Count())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(expanded.Count(), rewritten);
}

// Baked shadow: a chunk whose cells are all in shadow gets a light map of greatest darkening, one
// without shadow does not; the light query reads it where the point lies.
TEST_F(TerrainTest, ShadowRecordsDarkenTheLightMap)
{
    GeneratedTerrain g(64);
    g.spec.z = [](unsigned, unsigned) { return -100.0f; };
    g.spec.shadows = {terrainfile::MakeShadowRecord([](unsigned, unsigned) { return true; }),
                      terrainfile::MakeShadowRecord([](unsigned, unsigned) { return false; }),
                      terrainfile::MakeShadowRecord([](unsigned x, unsigned) { return x < 136; }),
                      terrainfile::MakeShadowRecord([](unsigned, unsigned) { return false; })};
    ASSERT_TRUE(LoadGenerated(g));
    RunToRest({3072, 3072, -600});
    const float top = g.rect.y1;
    EXPECT_TRUE(TrnQueryLightIsMax(m_terrain, {1500, top - 1500}));   // chunk (0, 0)
    EXPECT_FALSE(TrnQueryLightIsMax(m_terrain, {4500, top - 1500}));  // chunk (1, 0)
    EXPECT_TRUE(TrnQueryLightIsMax(m_terrain, {500, top - 4500}));    // the shadowed half of (0, 1)
    EXPECT_FALSE(TrnQueryLightIsMax(m_terrain, {2600, top - 4500}));  // its lit half
    EXPECT_FALSE(TrnQueryLightIsMax(m_terrain, {-10, top - 1500}));   // off the map
}

// Through the map: a stripped client map with a terrain chunk expands and loads, and the map's
// terrain answers from it.
TEST_F(TerrainTest, TheMapExpandsAndLoadsItsTerrainComponent)
{
    TrnRegister();
    mapfile::Container stripped = mapfile::ClientMap(mapfile::STAGE_STRIP); // 6144 x 6144 at (-3072, -3072)
    terrainfile::Terrain t;
    t.z = [](unsigned x, unsigned) { return -100.0f - (float)x; };
    stripped.Data(mapfile::TERRAIN, mapfile::STAGE_STRIP, terrainfile::Stripped(t));
    const mapfile::Bytes image = stripped.Save();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloated(1 << 16);
    ASSERT_TRUE(MapBloatData(u"t.map", (unsigned)image.size(), image.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED,
                             &progress, &bloated, nullptr, nullptr));
    MapData* map = MapLoadData(MAP_TYPE_CLIENT, u"t.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->terrain);
    float z = 0;
    // Sample column 10 lies at x = -3072 + 960.
    ASSERT_TRUE(TrnQueryAltitude(map->terrain, {-3072 + 960, 0, 0}, &z, nullptr));
    EXPECT_NEAR(-110.0f, z, 0.1f);
    EXPECT_EQ(65u, TrnQueryFullVertexRect(map->terrain).x1);
    MapFreeData(map);
}

// ---- Drawn through the OpenGL ES 3 back end (Mesa) ----------------------------------------------

class TerrainDrawTest : public TerrainTest
{
protected:
    static constexpr uint32_t kWidth = 160, kHeight = 120, kClear = 0xFF405060;

    void SetUp() override
    {
        TerrainTest::SetUp();
        m_recorder.reset();
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, kWidth);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, kHeight);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 30000, (float)kWidth / kHeight,
                                  GR_PERSPECTIVE_HORIZONTAL);
    }
    void TearDown() override
    {
        if (m_terrain)
            TrnDestroy(m_terrain);
        m_terrain = nullptr;
        if (m_device)
            HandleClose(m_device);
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
        TerrainTest::TearDown();
    }
    // One frame of the terrain's models seen from the eye; the picture, row 0 at the top.
    std::vector<uint32_t> Draw(const Vec3& eye, const Vec3& target, const Vec3& up = {0, 1, 0})
    {
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        TArray<HGrModel> models(64);
        TrnGetModels(m_terrain, 0, &models);
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &kClear);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        std::vector<uint32_t> pixels(kWidth * kHeight);
        EXPECT_EQ(1, GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()));
        GrDevicePresent(m_device);
        RgbImage image;
        image.width = kWidth;
        image.height = kHeight;
        for (uint32_t p : pixels)
            for (int shift : {16, 8, 0})
                image.rgb.push_back((uint8_t)(p >> shift));
        PngWrite(TestOutputFile("TerrainFrame" + std::to_string((int)-eye.z) + ".png"), image);
        return pixels;
    }

    HGrDevice m_device;
};

// Flat white ground lit by the sun of code 127 and no shadow: every drawn texel is the shade
// 255 (1 - (1 - sin e)^4) of flat ground, near chunks (tile atlas) and far ones (baked colour)
// alike; beyond the map's left edge the clear colour shows.
TEST_F(TerrainDrawTest, FlatGroundDrawsItsShade)
{
    GeneratedTerrain g(256);
    g.spec.z = [](unsigned, unsigned) { return -100.0f; };
    ASSERT_TRUE(LoadGenerated(g));
    const double e = 127.0 * 282.74334716796875 / 45720;
    const int shade = (int)std::lround(255 * (1 - std::pow(1 - std::sin(e), 4)));
    // A low eye over the first chunk (near: tile atlas and light map), then a high one whose right
    // columns show chunks two and more to the right (far: baked colour and light map).
    struct View
    {
        Vec3 eye;
        unsigned firstColumn; // of the screen's columns checked for ground
    } views[] = {{{300, 12000, -900}, kWidth / 2}, {{1200, 12000, -9000}, 150}};
    for (const View& v : views)
    {
        const Vec3 eye = v.eye;
        RunToRest(eye);
        const std::vector<uint32_t> pixels = Draw(eye, {eye.x, eye.y, -100});
        // The screen's left columns lie beyond the map's left edge.
        EXPECT_EQ(kClear, pixels[kHeight / 2 * kWidth + 1] | 0xFF000000) << eye.z;
        unsigned ground = 0;
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = v.firstColumn; x < kWidth; ++x)
            {
                const uint32_t p = pixels[y * kWidth + x];
                for (int shift : {16, 8, 0})
                    EXPECT_NEAR(shade, (int)(p >> shift & 0xFF), 2) << x << "," << y << " eye " << eye.z;
                ++ground;
            }
        EXPECT_GT(ground, 0u);
    }
}

// Shine on flat ground on this device (both reflection capabilities, texture quality 2): the
// reflective material adds the environment cube (grey 0x80 without a map) times the shine
// strength and the altitude fade 1 - altitude / (2 x shine height) to the lit ground, near and far.
// A low sun keeps the sum below white.
TEST_F(TerrainDrawTest, ShineAddsTheReflectedEnvironment)
{
    GeneratedTerrain g(256);
    g.spec.z = [](unsigned, unsigned) { return -100.0f; };
    g.spec.sunCode = 26;
    ASSERT_TRUE(LoadGenerated(g));
    const float strength = 0.5f, height = 500;
    TrnSetShine(m_terrain, nullptr, strength, 100, 1, height);
    const double e = 26.0 * 282.74334716796875 / 45720;
    const double shade = std::lround(255 * (1 - std::pow(1 - std::sin(e), 4)));
    const double expected = shade + 128.0 * strength * (1 - 100 / (2 * height));
    ASSERT_LT(expected, 250.0);
    struct View
    {
        Vec3 eye;
        unsigned firstColumn;
    } views[] = {{{300, 12000, -900}, kWidth / 2}, {{1200, 12000, -9000}, 150}};
    for (const View& v : views)
    {
        RunToRest(v.eye);
        TrnChunkInfo info = {};
        ASSERT_TRUE(TrnGetChunkInfo(m_terrain, 0, 4, &info)); // under the eye
        EXPECT_TRUE(info.materialKind == TRN_MATERIAL_NEAR_REFLECTIVE ||
                    info.materialKind == TRN_MATERIAL_FAR_REFLECTIVE) << info.materialKind;
        const std::vector<uint32_t> pixels = Draw(v.eye, {v.eye.x, v.eye.y, -100});
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = v.firstColumn; x < kWidth; ++x)
                for (int shift : {16, 8, 0})
                    EXPECT_NEAR(expected, (double)(pixels[y * kWidth + x] >> shift & 0xFF), 3)
                        << x << "," << y << " eye " << v.eye.z;
    }
}

// A hill seen from low in the west, from bloated data with its own shade bytes and a brown light
// colour, against the picture the reference program draws from the same heights, shades and
// camera (scripts/make-terrain-golden). The reference shades each triangle between its vertices
// where the terrain samples its light map (8 texels a cell, DXT5 alpha) and draws every cell at
// full detail where the terrain may decimate the far side: every channel within 12 and at most
// 1 % of the pixels beyond. A mirrored picture differs in about a sixth of its pixels, one shifted
// by three columns in about a twentieth; the wrong blend of the light colour everywhere.
TEST_F(TerrainDrawTest, AHillMatchesTheReferencePicture)
{
    using namespace terrainscene;
    ASSERT_EQ(kWidth, WIDTH);
    ASSERT_EQ(kHeight, HEIGHT);
    ASSERT_EQ(kClear, CLEAR);
    terrainfile::Terrain t;
    t.width = t.height = SAMPLES;
    t.color = LIGHT;
    std::vector<float> heights;
    for (unsigned y = 0; y < SAMPLES; ++y)
        for (unsigned x = 0; x < SAMPLES; ++x)
            heights.push_back(Height(x, y));
    const terrainfile::Bytes data = terrainfile::Bloated(t, heights, Shade);
    TArray<uint8_t> bloated((unsigned)data.size());
    MemCopy(bloated.New((unsigned)data.size()), data.data(), data.size());
    m_terrain = Load({0, 0, SIDE, SIDE}, bloated);
    ASSERT_TRUE(m_terrain);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)kWidth / kHeight, GR_PERSPECTIVE_HORIZONTAL);
    const Vec3 eye = {EYE[0], EYE[1], EYE[2]};
    RunToRest(eye);
    const std::vector<uint32_t> pixels = Draw(eye, {TARGET[0], TARGET[1], TARGET[2]}, {UP[0], UP[1], UP[2]});
    RgbImage got;
    got.width = kWidth;
    got.height = kHeight;
    for (uint32_t p : pixels)
        for (int shift : {16, 8, 0})
            got.rgb.push_back((uint8_t)(p >> shift));
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_TERRAIN_GOLDEN_DIR) + "/TerrainHill.png", &golden));
    const size_t differing = ImageCountDiffering(got, golden, 12);
    EXPECT_LE(differing, (size_t)kWidth * kHeight / 100);
    if (HasFailure())
        PngWrite(TestOutputFile("TerrainHill-failed.png"), got);
}

TEST(TrnQueryVertex, RoundsToTheNearestSampleAndAligns)
{
    Terrain* t = TrnCreateEmpty({0, 0, 64 * SAMPLE, 64 * SAMPLE}, 0);
    uint32_t x = 0, y = 0;
    EXPECT_TRUE(TrnQueryVertexAt(t, {-47, 64 * SAMPLE + 40}, &x, &y));
    EXPECT_EQ(0u, x);
    EXPECT_EQ(0u, y);
    EXPECT_TRUE(TrnQueryVertexAt(t, {150, 64 * SAMPLE - 250}, &x, &y));
    EXPECT_EQ(2u, x);
    EXPECT_EQ(3u, y);
    EXPECT_FALSE(TrnQueryVertexAt(t, {-49, 100}, &x, &y));
    MapTileRect r = {};
    // A 192-unit square centred on sample (5, 59) touches samples 4 to 6; alignment 4 starts at 4.
    ASSERT_TRUE(TrnQueryVertexRect(t, {5 * SAMPLE - 96, 5 * SAMPLE - 96, 5 * SAMPLE + 96, 5 * SAMPLE + 96}, 1, &r,
                                   nullptr, nullptr));
    EXPECT_EQ(4u, r.x0);
    EXPECT_EQ(7u, r.x1);
    EXPECT_EQ(58u, r.y0);
    EXPECT_EQ(61u, r.y1);
    ASSERT_TRUE(TrnQueryVertexRect(t, {5 * SAMPLE - 96, 5 * SAMPLE - 96, 5 * SAMPLE + 96, 5 * SAMPLE + 96}, 4, &r,
                                   nullptr, nullptr));
    EXPECT_EQ(4u, r.x0);
    EXPECT_EQ(8u, r.x1);
    EXPECT_EQ(56u, r.y0);
    EXPECT_EQ(64u, r.y1);
    const MapTileRect full = TrnQueryFullVertexRect(t);
    EXPECT_EQ(65u, full.x1);
    EXPECT_EQ(65u, full.y1);
    // An empty terrain lies at -100 everywhere.
    float z = 0;
    ASSERT_TRUE(TrnQueryAltitude(t, {3000, 3000, 0}, &z, nullptr));
    EXPECT_EQ(-100.0f, z);
    TrnDestroy(t);
}

} // namespace
