/*
 * Checks geosets and dynasets: ray, cylinder and cone traces, refusal of bad input, groups,
 * appending and vertex locking. The trace tests place a random mesh ahead of the query and compare
 * the engine's float results with brute-force answers computed in double precision by RayNearest
 * and SampledNearest. Both the engine and the references see the mesh moved by the same world
 * translation, the engine through the transform stack and the references through an offset
 * argument. The remaining tests use small fixed geometry and check counts, bounds and output bytes
 * directly.
 */
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTransform.h"

#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Double precision keeps the reference's own rounding far below the tolerances used against the
// engine's floats.
struct V3
{
    double x, y, z;
};
V3 operator-(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator+(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator*(double s, V3 a)
{
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The vector must not have zero length, as nothing guards the division.
V3 Unit(V3 a)
{
    return (1 / std::sqrt(Dot(a, a))) * a;
}

// A random mesh of position-only vertices around `center`.
struct Mesh
{
    // Three floats per vertex, in mesh space; the world offset is only added in Vertex.
    std::vector<float> positions;
    std::vector<uint16_t> indices;

    // Stands in for the world transform, which in these tests is a plain translation.
    V3 Vertex(unsigned i, V3 offset) const
    {
        return {positions[3 * i] + offset.x, positions[3 * i + 1] + offset.y,
                positions[3 * i + 2] + offset.z};
    }
};

// Each coordinate lies within 2 of the centre, so a vertex is at most about 3.46 away from it. The
// vertex count must be above 0 and small enough for 16-bit indices.
Mesh RandomMesh(TestRng& rng, V3 center, unsigned vertices, unsigned triangles)
{
    Mesh mesh;
    for (unsigned i = 0; i < vertices; ++i)
    {
        mesh.positions.push_back((float)center.x + rng.Range(-2, 2));
        mesh.positions.push_back((float)center.y + rng.Range(-2, 2));
        mesh.positions.push_back((float)center.z + rng.Range(-2, 2));
    }
    // Indices are drawn independently, so a triangle may repeat a vertex and collapse to a line or
    // a point.
    for (unsigned i = 0; i < 3 * triangles; ++i)
        mesh.indices.push_back((uint16_t)(rng.Next() % vertices));
    return mesh;
}

// Distance along the axis d of the nearest point of the front-facing triangles (those whose
// winding faces the query) for which `inShape` holds; sampled densely, so it lies at or a little
// beyond the exact answer. Returns `limit` when nothing is touched.
template <typename InShape>
double SampledNearest(const Mesh& mesh, V3 offset, V3 o, V3 d, double limit, InShape inShape)
{
    // Picks a helper axis that cannot be parallel to d, so the cross product never vanishes. For d
    // = (0, 0, 1) it takes y, which makes ax = (1, 0, 0) and ay = (0, 1, 0).
    const V3 aux = std::fabs(d.y) <= std::fabs(d.x) ? V3{0, 1, 0} : V3{1, 0, 0};
    const V3 ax = Unit(Cross(aux, d));
    const V3 ay = Unit(Cross(d, ax));
    double best = limit;
    // An edge is at most 4 * sqrt(3), about 6.93 long, so 160 steps put samples no more than about
    // 0.044 apart along it. The callers' 0.05 tolerance goes with this density; a smaller n needs
    // a larger one.
    const int n = 160;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    {
        const V3 a = mesh.Vertex(mesh.indices[t], offset);
        const V3 b = mesh.Vertex(mesh.indices[t + 1], offset);
        const V3 c = mesh.Vertex(mesh.indices[t + 2], offset);
        // The cross product is the triangle's normal, and a front face has it pointing against d.
        // A zero result passes, so edge-on and collapsed triangles are sampled, unlike in
        // RayNearest.
        if (Dot(Cross(c - b, a - b), d) > 0)
            continue;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; i + j <= n; ++j)
            {
                // Since i + j never exceeds n, the two weights sum to at most 1 and the point
                // stays within the triangle, edges included.
                const V3 p = a + ((double)i / n) * (b - a) + ((double)j / n) * (c - a);
                const V3 r = p - o;
                const double z = Dot(r, d);
                // The shape test gets coordinates in the query's frame, with z as the distance
                // along d. Points behind the origin are dropped.
                if (z >= 0 && z < best && inShape(Dot(r, ax), Dot(r, ay), z))
                    best = z;
            }
    }
    return best;
}

// Exact nearest ray hit on the front-facing triangles (edges count as inside).
double RayNearest(const Mesh& mesh, V3 offset, V3 o, V3 d, double limit, std::vector<size_t>* hits)
{
    double best = limit;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    {
        const V3 a = mesh.Vertex(mesh.indices[t], offset);
        const V3 b = mesh.Vertex(mesh.indices[t + 1], offset);
        const V3 c = mesh.Vertex(mesh.indices[t + 2], offset);
        const V3 n = Cross(c - b, a - b);
        // Skipping edge-on triangles here also keeps the division below from dividing by zero.
        if (Dot(n, d) >= 0)
            continue;
        // Distance along the ray to the triangle's plane; it is a true length only because d is a
        // unit vector. The sign is not tested, so callers place the whole mesh ahead of the
        // origin.
        const double s = Dot(n, a - o) / Dot(n, d);
        const V3 p = o + s * d;
        // The point is outside if it lies on the wrong side of some edge. Comparing with < 0 lets
        // a point exactly on an edge count as a hit.
        if (Dot(Cross(b - a, p - a), n) < 0 || Dot(Cross(c - b, p - b), n) < 0 ||
            Dot(Cross(a - c, p - c), n) < 0)
            continue;
        // Stores the position of the triangle's first index, not a triangle number, and keeps the
        // order of the index list.
        if (hits)
            hits->push_back(t);
        best = std::min(best, s);
    }
    return best;
}

class GrGeosetTest : public GrCoreTest
{
protected:
    // Wraps a mesh as a position-only geoset. The caller owns the handle and must close it.
    HGrGeoset MakeGeoset(const Mesh& mesh)
    {
        return GrGeosetCreate((unsigned)mesh.positions.size() / 3, GR_FVF_POSITION,
                              mesh.positions.data(), (unsigned)mesh.indices.size(),
                              mesh.indices.data(), 0);
    }
};

TEST_F(GrGeosetTest, TracesMatchBruteForceOnRandomMeshes)
{
    TestRng rng(20);
    const V3 world = {1.5, -2, 0.5};
    GrTransformTranslate(GR_TRANSFORM_WORLD, Vec3{(float)world.x, (float)world.y, (float)world.z});
    // Rounds with a hit, counted separately for rays, cylinders and cones.
    unsigned hits[3] = {};
    for (int round = 0; round < 12; ++round)
    {
        const V3 d = Unit({rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1)});
        const V3 o = {rng.Range(-5, 5), rng.Range(-5, 5), rng.Range(-5, 5)};
        // The mesh is built around the point 10 units along d, less the world translation, which
        // the transform then adds back. A trace that ignored the world transform would look in the
        // wrong place.
        const Mesh mesh = RandomMesh(rng, (o + 10.0 * d) - world, 30, 40);
        HGrGeoset geoset = MakeGeoset(mesh);
        ASSERT_TRUE(geoset);
        const Vec3 origin = {(float)o.x, (float)o.y, (float)o.z};
        const Vec3 direction = {(float)d.x, (float)d.y, (float)d.z};

        for (int k = 0; k < 4; ++k)
        {
            // Aim rays at points of the mesh's box so that some hit.
            const V3 aim = (o + 10.0 * d) + V3{rng.Range(-1.5, 1.5), rng.Range(-1.5, 1.5), rng.Range(-1.5, 1.5)};
            const V3 rd = Unit(aim - o);
            const Vec3 rdir = {(float)rd.x, (float)rd.y, (float)rd.z};
            // The distance goes in as the limit and comes out as the nearest hit, or unchanged on
            // a miss. That is why the comparison with expected also holds when nothing is hit.
            float dist = 1000;
            const double expected = RayNearest(mesh, world, o, rd, 1000, nullptr);
            // A cone of slope 0 has no width and so acts as a ray.
            EXPECT_EQ(GrGeosetTraceCone(geoset, &origin, &rdir, 0, &dist) != 0, expected < 1000);
            EXPECT_NEAR(dist, expected, 1e-3);
            hits[0] += expected < 1000;
        }

        const double radius = 0.4, slope = 0.05;
        float dist = 1000;
        double expected = SampledNearest(mesh, world, o, d, 1000, [&](double x, double y, double) {
            return x * x + y * y <= radius * radius;
        });
        EXPECT_EQ(GrGeosetTraceCylinder(geoset, &origin, &direction, (float)radius, &dist) != 0,
                  expected < 1000);
        // Sampling can only land at or beyond the true contact, so the trace may be nearer than
        // expected but not farther, apart from rounding. The next check bounds the gap on both
        // sides.
        EXPECT_LE(dist, expected + 1e-3);
        EXPECT_NEAR(dist, expected, 0.05);
        hits[1] += expected < 1000;

        // The cylinder trace may have lowered the distance, which would now act as a tighter
        // limit.
        dist = 1000;
        expected = SampledNearest(mesh, world, o, d, 1000, [&](double x, double y, double z) {
            // The radius grows with distance: at z = 10 it is 0.05 * 10 = 0.5.
            return x * x + y * y <= slope * slope * z * z;
        });
        EXPECT_EQ(GrGeosetTraceCone(geoset, &origin, &direction, (float)slope, &dist) != 0,
                  expected < 1000);
        EXPECT_LE(dist, expected + 1e-3);
        EXPECT_NEAR(dist, expected, 0.05);
        hits[2] += expected < 1000;

        // A limit nearer than every contact is kept.
        dist = 0.5f;
        EXPECT_EQ(GrGeosetTraceCylinder(geoset, &origin, &direction, (float)radius, &dist), 0);
        EXPECT_EQ(dist, 0.5f);
        HandleClose(geoset);
    }
    // The meshes must exercise hits, not only misses.
    EXPECT_GT(hits[0], 0u);
    // Without hits the comparisons above would pass with both sides reporting a miss.
    EXPECT_GT(hits[1], 0u);
    EXPECT_GT(hits[2], 0u);
}

TEST_F(GrGeosetTest, CollectTrianglesReturnsEveryTouchedTriangleUntransformed)
{
    TestRng rng(7);
    const V3 world = {0, 3, -1};
    GrTransformTranslate(GR_TRANSFORM_WORLD, Vec3{0, 3, -1});
    const V3 o = {0, 0, 0};
    const V3 d = Unit({0.2, 0.1, 1});
    // Built less the world translation, so the mesh sits 8 units along d once the transform is
    // applied.
    const Mesh mesh = RandomMesh(rng, (o + 8.0 * d) - world, 20, 60);
    HGrGeoset geoset = MakeGeoset(mesh);
    std::vector<size_t> hits;
    // Only the list of hits matters here; the returned distance is not used.
    RayNearest(mesh, world, o, d, 1e9, &hits);
    ASSERT_FALSE(hits.empty());

    TArray<Vec3> out;
    const Vec3 origin = {0, 0, 0}, direction = {(float)d.x, (float)d.y, (float)d.z};
    GrGeosetCollectTriangles(geoset, &origin, &direction, 0, &out);
    // Three vertices come out per triangle, in index list order and not sorted by distance, which
    // is what lets the loop below pair them with hits.
    ASSERT_EQ(out.Count(), 3 * hits.size());
    for (size_t h = 0; h < hits.size(); ++h)
        for (unsigned k = 0; k < 3; ++k)
        {
            const unsigned v = mesh.indices[hits[h] + k];
            // Compared exactly with the mesh's own floats: the world translation is used for the
            // test but must not appear in the output.
            EXPECT_EQ(out[(unsigned)(3 * h + k)].x, mesh.positions[3 * v]);
            EXPECT_EQ(out[(unsigned)(3 * h + k)].z, mesh.positions[3 * v + 2]);
        }
    HandleClose(geoset);
}

TEST_F(GrGeosetTest, EdgeCasesOfTheShapeTests)
{
    // One triangle facing the query along +z at depth 5: (0,0), (0,1), (1,0) in xy, wound so
    // that the query sees its front.
    const float tri[9] = {-1, -1, 5, -1, 2, 5, 2, -1, 5};
    // Swapping the last two indices flips the normal without moving a vertex.
    const uint16_t front[3] = {0, 1, 2}, back[3] = {0, 2, 1};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, front, 0);
    HGrGeoset reversed = GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, back, 0);
    const Vec3 up = {0, 0, 1};
    struct Case
    {
        Vec3 origin;
        float limit;
        float expected;
    } cases[] = {
        {{0, 0, 0}, 100, 5},      // straight hit
        {{0.5f, 0.5f, 0}, 100, 5}, // exactly on an edge counts
        {{0, 0, 6}, 100, 100},    // behind the origin: culled
        {{0, 0, 0}, 4, 4},        // beyond the limit: never raised
        {{3, 3, 0}, 100, 100},    // beside it
    };
    for (const Case& c : cases)
    {
        // Starting at the limit lets one comparison cover hits and misses, as a miss must leave
        // the value unchanged.
        float dist = c.limit;
        GrGeosetTraceCone(geoset, &c.origin, &up, 0, &dist);
        EXPECT_EQ(dist, c.expected) << c.origin.x << "," << c.origin.y << "," << c.origin.z;
        dist = c.limit;
        GrGeosetTraceCone(reversed, &c.origin, &up, 0, &dist);
        EXPECT_EQ(dist, c.limit) << "a triangle facing away is never hit";
    }
    // A cylinder that holds all three vertices reports the nearest vertex depth.
    const float slanted[9] = {0, 0, 5, 0, 0.1f, 6, 0.1f, 0, 4};
    HGrGeoset small = GrGeosetCreate(3, GR_FVF_POSITION, slanted, 3, front, 0);
    float dist = 100;
    const Vec3 origin = {0, 0, 0};
    EXPECT_NE(GrGeosetTraceCylinder(small, &origin, &up, 1, &dist), 0);
    EXPECT_EQ(dist, 4);
    HandleClose(small);
    HandleClose(reversed);
    HandleClose(geoset);
}

TEST_F(GrGeosetTest, BadGeometryIsRefusedAndLogged)
{
    // Two groups: position then a group word.
    struct GroupVertex
    {
        float p[3];
        uint32_t group;
    };
    const GroupVertex good[4] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{0, 1, 0}, 1}, {{1, 1, 0}, 1}};
    GroupVertex badGroup[4];
    memcpy(badGroup, good, sizeof good);
    // With two groups the valid numbers are 0 and 1, so 2 is the first bad one.
    badGroup[3].group = 2;
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // Index 4 is one past the last of the four vertices.
    const uint16_t badIndices[6] = {0, 1, 2, 2, 1, 4};
    const GrFvf fvf = GR_FVF_POSITION | GR_FVF_GROUP;

    // Opened before the bad calls, so that their messages are there to be read.
    LogQueue* log = LogQueueCreate(0);
    EXPECT_FALSE(GrGeosetCreateGroups(4, fvf, badGroup, 6, indices, 2, nullptr, 0, nullptr, 0));
    EXPECT_TRUE(ReadLogUntil(log, u"Geoset refused: vertex 3 is in group 2 of 2."));
    EXPECT_FALSE(GrGeosetCreateGroups(4, fvf, good, 6, badIndices, 2, nullptr, 0, nullptr, 0));
    EXPECT_TRUE(ReadLogUntil(log, u"Geoset refused: index 5 is 4, beyond 4 vertices."));

    HGrGeoset geoset = GrGeosetCreateGroups(4, fvf, good, 6, indices, 2, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(geoset);
    // A copy brings its own index list, which must pass the same check against the source's
    // vertices.
    EXPECT_FALSE(GrGeosetCreateCopy(geoset, 6, badIndices, 0));
    // Indices are checked against the used vertex count given in the call, not the four vertices
    // stored. Index 2 would be fine for 4 but is refused for 2.
    EXPECT_EQ(GrGeosetSetIndices(geoset, 3, indices, 2, 0), 0) << "index 2 with 2 used vertices";
    EXPECT_TRUE(ReadLogUntil(log, u"Geoset indices refused: index 2 is 2, beyond 2 vertices."));
    // The refused call asked for 3 indices; still finding 6 shows that the check comes before any
    // change.
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(geoset)), 6u) << "left unchanged";
    LogQueueDestroy(log);
    HandleClose(geoset);
}

TEST_F(GrGeosetTest, GroupsTransformsAndIndexReplacement)
{
    struct GroupVertex
    {
        float p[3];
        uint32_t group;
    };
    const GroupVertex v[5] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{2, 0, 0}, 1}, {{3, 0, 0}, 1}, {{4, 4, 4}, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    // Group 0 takes the first entry of the transform list and group 1 the next two, so the counts
    // must sum to the list's length of 3.
    const uint32_t transformCount[2] = {1, 2};
    const uint32_t transforms[3] = {0, 3, 5};
    HGrGeoset geoset = GrGeosetCreateGroups(5, GR_FVF_POSITION | GR_FVF_GROUP, v, 3, indices, 2,
                                            transformCount, 3, transforms, 0);
    CGrGeoset* ptr = IGrGeosetFromHandle(geoset);
    EXPECT_EQ(IGrGeosetGetGroupCount(ptr), 2u);
    // The count is one more than the highest transform number in the list, 5, and not the number
    // of entries.
    EXPECT_EQ(IGrGeosetGetTransformCount(ptr), 6u);
    GrBound bounds[2];
    IGrGeosetComputeGroupBounds(ptr, bounds);
    EXPECT_FLOAT_EQ(bounds[0].m_center.x, 0.5f);
    EXPECT_FLOAT_EQ(bounds[1].m_center.x, 3.0f);
    // The centre is that of the box, not the mean: group 1 has z values 0, 0 and 4, whose box
    // centre is 2 while their mean is 4/3.
    EXPECT_FLOAT_EQ(bounds[1].m_center.z, 2.0f);

    // Used vertex counts and the groups they keep: a run starting at the count still counts.
    const struct
    {
        // Group 1's vertices start at 2. With 1 used vertex that start lies beyond the count and
        // the group is dropped; with 2 it is kept. Going on to 5 shows that the count can be
        // raised again.
        unsigned used, groups;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 2}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(GrGeosetSetIndices(geoset, c.used ? 0 : 0, nullptr, c.used, 0), 1);
        EXPECT_EQ(IGrGeosetGetGroupCount(IGrGeosetFromHandle(geoset)), c.groups) << c.used;
    }

    unsigned count, used;
    const uint16_t* list;
    const uint32_t id = IGrObjectGetId(ptr);
    DdiGeosetGetCounts(id, &count, &list, &used);
    EXPECT_EQ(count, 0u);
    // The last case above left 5 used vertices and an empty index list.
    EXPECT_EQ(used, 5u);
    const void* vertices;
    GrFvf fvf;
    // The same variable now receives the number of stored vertices; replacing indices has left
    // their bytes untouched.
    DdiGeosetGetData(id, &count, &vertices, &fvf);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(fvf, (GrFvf)(GR_FVF_POSITION | GR_FVF_GROUP));
    EXPECT_EQ(memcmp(vertices, v, sizeof v), 0);
    HandleClose(geoset);
}

TEST_F(GrGeosetTest, AppendOffsetsIndicesAndFillsTextureSets)
{
    const float tri[9] = {0, 0, 0, 2, 0, 0, 0, 4, 0};
    const uint16_t indices[3] = {0, 1, 2};
    // This call returns a raw pointer holding a reference, so it is released with DecRef at the
    // end and not with HandleClose.
    CGrGeoset* geoset = IGrGeosetCreate(3, GR_FVF_POSITION, tri, 3, indices, 0);
    GrFvf fvf;
    unsigned stride;
    // A normal and two texture sets, without a group word: 12 + 12 + 16 = 40 bytes per vertex. The
    // source has neither normal nor sets.
    GrFvfMake(1, 2, 1, &fvf, &stride);
    std::vector<uint8_t> vertices(6 * stride);
    uint16_t out[6];
    // Append moves both offsets past what it wrote, from 0 to 3 to 6, and adds the vertex offset
    // to the indices. The second copy's 0, 1, 2 thus become 3, 4, 5.
    unsigned vertexOffset = 0, indexOffset = 0;
    GrMatrix identity;
    GrMatrixSetIdentity(&identity);
    IGrGeosetAppend(geoset, vertices.data(), &vertexOffset, fvf, out, &indexOffset, nullptr, &identity);
    // Saved now, because the next append moves the offset on and the start of the second copy
    // would be lost.
    const unsigned secondStart = vertexOffset;
    IGrGeosetAppend(geoset, vertices.data(), &vertexOffset, fvf, out, &indexOffset, nullptr, &identity);
    EXPECT_EQ(vertexOffset, 6u);
    EXPECT_EQ(indexOffset, 6u);
    const uint16_t expected[6] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(memcmp(out, expected, sizeof out), 0);

    uint8_t* second = vertices.data() + secondStart * stride;
    IGrGeosetFillTexCoords(geoset, second, fvf, stride, nullptr, 1);
    float uv[2];
    // The last set is the final 8 bytes of a vertex, at offset 32. The expected values are (0 + 2
    // + 0) / 3 and (0 + 0 + 4) / 3.
    memcpy(uv, second + stride - 8, 8);
    EXPECT_FLOAT_EQ(uv[0], 2.0f / 3) << "mean x of the positions";
    EXPECT_FLOAT_EQ(uv[1], 4.0f / 3);
    IGrGeosetClearTexCoords(geoset, second, fvf, stride, 1);
    // Reads the copy's second vertex this time, so clearing is checked beyond the first one.
    memcpy(uv, second + 2 * stride - 8, 8);
    EXPECT_EQ(uv[0], 0.0f);
    geoset->DecRef();
}

TEST_F(GrGeosetTest, DynasetLocksBoundsAndOutput)
{
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE, 0);
    float* v = (float*)GrDynasetLockVertices(dynaset, 4);
    // Four vertices of 16 bytes are 16 floats. Numbering them makes any later value reveal its
    // place; the diffuse words are filled as floats too, since only their bytes matter.
    for (int i = 0; i < 16; ++i)
        v[i] = (float)i;
    const struct
    {
        // A box reaching 1000000 is accepted, while one unit more gives an empty bound with radius
        // 0. Both values are exact in a float.
        float max;
        bool empty;
    } boxes[] = {{1000000, false}, {1000001, true}};
    for (const auto& b : boxes)
    {
        const Vec3 lo = {0, 0, 0}, hi = {b.max, 1, 1};
        CGrDynamic* dynamic = IGrDynamicFromHandle(dynaset.rec);
        GrDynasetUnlockVertices(dynaset, &lo, &hi);
        EXPECT_EQ(dynamic->m_bound.m_sphereRadius == 0, b.empty) << b.max;
        // Locks again so that the next unlock has a lock to match, including the one after the
        // loop.
        GrDynasetLockVertices(dynaset, 4);
    }
    const Vec3 lo = {0, 0, 0}, hi = {1, 1, 1};
    GrDynasetUnlockVertices(dynaset, &lo, &hi);
    // A smaller re-lock keeps the earlier bytes and reports the new count.
    GrDynasetLockVertices(dynaset, 2);
    GrDynasetUnlockVertices(dynaset, &lo, &hi);
    const uint16_t indices[3] = {0, 1, 1};
    GrDynasetSetIndices(dynaset, 3, indices);

    const uint32_t id = IGrObjectGetId(IGrDynamicFromHandle(dynaset.rec));
    EXPECT_EQ(DdiDynamicGetFvf(id), (GrFvf)(GR_FVF_POSITION | GR_FVF_DIFFUSE));
    EXPECT_EQ(DdiDynamicGetVertexCount(id), 2u);
    EXPECT_EQ(DdiDynamicGetIndexCount(id), 3u);
    float dest[8];
    uint16_t destIndices[3];
    // Starts at 1, so reading 0 afterwards shows that the call wrote it.
    int transformed = 1;
    IGrDynamicFromHandle(dynaset.rec)->OutputVertices(2, dest, GR_FVF_POSITION | GR_FVF_DIFFUSE, 3, destIndices, nullptr, nullptr, &transformed, 0);
    EXPECT_EQ(transformed, 0);
    // Float 7 is the last word of vertex 1, so the values from the first lock have survived the
    // later ones.
    EXPECT_EQ(dest[7], 7.0f);
    EXPECT_EQ(destIndices[2], 1);
    GrDynasetSetIndices(dynaset, 0, nullptr);
    EXPECT_EQ(DdiDynamicGetIndexCount(id), 0u);

    // A geoset handle carries the same key and is caught by the type check.
    const float tri[9] = {};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, tri, 0, nullptr, 0);
    // The dying statement runs in a child process, so both handles are still open here and must be
    // closed.
    EXPECT_DEATH(GrDynasetLockIndices(HGrDynaset(geoset.rec), 3), "ptr->m_type == type");
    HandleClose(geoset);
    HandleClose(dynaset);
}

} // namespace
