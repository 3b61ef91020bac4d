/*
 * Runs the edge-collapse reducer on small hand-made meshes and a 50,000-triangle torus, and checks
 * the index lists it returns. A reduction here takes two steps: an adjacency is built from the
 * same vertex and index arrays with a weld tolerance of 0.1, then passed to a reduction bounded by
 * triangle count, by error or by several errors at once. The output indexes the original vertex
 * array, so the tests can compare lists directly and look up positions, normals and seam twins
 * without a remap. The small meshes pin exact outcomes, while the torus is judged by flipped faces
 * and by its error against meshoptimizer.
 */
#include "Engine/Services/MeshReduce/MeshReduce.h"

#include "Tests/Support/TestMesh.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{

constexpr uint32_t REDUCE_FVF_POSITION = 0x1;
// The format has to match the vertex struct handed over with it: this one goes with structs
// holding x, y, z, u, v, the position-only one with ReducePoint.
constexpr uint32_t REDUCE_FVF_POSITION_UV = 0x101;
constexpr float REDUCE_WEIGHT = 100.0f;

// Its size is passed as the vertex stride, so a field added here changes the layout the reducer
// reads.
struct ReducePoint
{
    float x, y, z;
};

// Locks are vertex indices the reduction has to keep; the default locks nothing. The result is
// copied into a std::vector so that tests can compare it with the input list by ==.
std::vector<uint16_t> IReduceToError(const std::vector<ReducePoint>& points,
                                     const std::vector<uint16_t>& indices, float maxError,
                                     const std::vector<uint16_t>& locks = {})
{
    MeshReduceAdjacency adj;
    MeshReduceAdjBuild(sizeof(ReducePoint), (unsigned)points.size(), points.data(),
                       (unsigned)indices.size(), indices.data(), 0.1f, &adj);
    TArray<uint16_t> out;
    MeshReduceToError(REDUCE_FVF_POSITION, (unsigned)points.size(), points.data(),
                      (unsigned)indices.size(), indices.data(), (unsigned)locks.size(), locks.data(),
                      adj, maxError, REDUCE_WEIGHT, REDUCE_WEIGHT, &out);
    return std::vector<uint16_t>(out.begin(), out.end());
}

// Only one of the two bounds counts: targetTriangles when byCount is true, limit otherwise. The
// other is ignored, so callers may pass 0 for it.
std::vector<uint16_t> IReduceMesh(const TestMesh& mesh, bool byCount, float limit,
                                  unsigned targetTriangles = 0)
{
    MeshReduceAdjacency adj;
    MeshReduceAdjBuild(sizeof(TestMeshVertex), (unsigned)mesh.vertices.size(), mesh.vertices.data(),
                       (unsigned)mesh.indices.size(), mesh.indices.data(), 0.1f, &adj);
    TArray<uint16_t> out;
    if (byCount)
        MeshReduceToCount(REDUCE_FVF_POSITION_UV, (unsigned)mesh.vertices.size(), mesh.vertices.data(),
                          (unsigned)mesh.indices.size(), mesh.indices.data(), 0, nullptr, adj,
                          targetTriangles, REDUCE_WEIGHT, REDUCE_WEIGHT, &out);
    else
        MeshReduceToError(REDUCE_FVF_POSITION_UV, (unsigned)mesh.vertices.size(), mesh.vertices.data(),
                          (unsigned)mesh.indices.size(), mesh.indices.data(), 0, nullptr, adj, limit,
                          REDUCE_WEIGHT, REDUCE_WEIGHT, &out);
    return std::vector<uint16_t>(out.begin(), out.end());
}

// A flat n x n grid of quads in the xy plane, counter-clockwise.
void IFlatGrid(unsigned n, std::vector<ReducePoint>* points, std::vector<uint16_t>* indices)
{
    // Vertices go row by row, so vertex (x, y) has index y * (n + 1) + x. For n = 4 that makes 25
    // vertices with the corners at 0, 4, 20 and 24, which tests below name directly.
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x)
            points->push_back({(float)x, (float)y, 0});
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x)
        {
            // The quad's corners in counter-clockwise order. For n = 4, x = 1, y = 2: a = 11, b =
            // 12, c = 17, d = 16, giving triangles (11, 12, 17) and (11, 17, 16).
            const uint16_t a = (uint16_t)(y * (n + 1) + x), b = (uint16_t)(a + 1);
            const uint16_t c = (uint16_t)(a + n + 2), d = (uint16_t)(a + n + 1);
            indices->insert(indices->end(), {a, b, c, a, c, d});
        }
}

// The eight faces of an octahedron, counter-clockwise seen from outside: no collapse keeps its
// faces facing out.
void IOctahedron(std::vector<ReducePoint>* points, std::vector<uint16_t>* indices)
{
    *points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    *indices = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
}

// Makes index lists comparable whatever the order of triangles or the corner each starts at.
// Rotating the smallest index to the front keeps the winding: (2, 0, 5) becomes (0, 5, 2), while
// the reversed face (0, 2, 5) stays different. A multiset is used so that a face listed twice is
// not mistaken for one listed once.
std::multiset<std::vector<uint16_t>> IFaceSet(const std::vector<uint16_t>& indices)
{
    std::multiset<std::vector<uint16_t>> faces;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        std::vector<uint16_t> f = {indices[i], indices[i + 1], indices[i + 2]};
        std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
        faces.insert(f);
    }
    return faces;
}

TEST(MeshReduce, EveryVertexLockedKeepsTheMesh)
{
    std::vector<ReducePoint> points;
    std::vector<uint16_t> indices;
    IOctahedron(&points, &indices);
    // The bound is so large that error cannot be what stops a collapse.
    const std::vector<uint16_t> out = IReduceToError(points, indices, 1e30f, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(IFaceSet(out), IFaceSet(indices));
}

// The surplus over the target is halved with rounding down, as an inner collapse takes two
// triangles. From 32 triangles, target 31 leaves a surplus of 1 and so 0 collapses; target 30
// leaves 2 and so 1 collapse.
TEST(MeshReduce, CountTargetsHalveTheTriangleSurplus)
{
    std::vector<ReducePoint> points;
    std::vector<uint16_t> indices;
    IFlatGrid(4, &points, &indices); // 32 triangles
    struct Case
    {
        unsigned target;
        bool collapses;
    } cases[] = {{32, false}, {31, false}, {30, true}};
    for (const Case& c : cases)
    {
        MeshReduceAdjacency adj;
        MeshReduceAdjBuild(sizeof(ReducePoint), (unsigned)points.size(), points.data(),
                           (unsigned)indices.size(), indices.data(), 0.1f, &adj);
        TArray<uint16_t> out;
        MeshReduceToCount(REDUCE_FVF_POSITION, (unsigned)points.size(), points.data(),
                          (unsigned)indices.size(), indices.data(), 0, nullptr, adj, c.target,
                          REDUCE_WEIGHT, REDUCE_WEIGHT, &out);
        EXPECT_EQ(out.Count() < indices.size(), c.collapses) << c.target;
    }
}

TEST(MeshReduce, FlatGridByErrorZeroMakesNoCollapse)
{
    std::vector<ReducePoint> points;
    std::vector<uint16_t> indices;
    IFlatGrid(4, &points, &indices);
    // Compared as plain lists, so even the order of triangles and of their corners must come back
    // unchanged.
    EXPECT_EQ(IReduceToError(points, indices, 0.0f), indices);
    // Any positive threshold removes the inner vertices of the flat grid, never its outline.
    const std::vector<uint16_t> out = IReduceToError(points, indices, 0.001f);
    EXPECT_LT(out.size(), indices.size());
    for (unsigned corner : {0u, 4u, 20u, 24u})
        EXPECT_NE(std::find(out.begin(), out.end(), corner), out.end()) << corner;
}

TEST(MeshReduce, CoLocatedCopiesCollapseTogether)
{
    // A flat strip of two quads whose middle column is split by a texture seam: vertices 2 and 3
    // repeat 6 and 7 for the right quad.
    struct Vertex
    {
        float x, y, z, u, v;
    };
    // Copies lie at exactly the same position, so they weld at any tolerance. Edge 2-3 of triangle
    // (8, 2, 3) meets edge 7-6 of (6, 5, 7) by position only; by index the two quads are not
    // connected.
    const std::vector<Vertex> vertices = {
        {0, 0, 0, 0, 0},    {0, 1, 0, 0, 1},    {1, 0, 0, 0.5f, 0}, {1, 1, 0, 0.5f, 1},
        {2, 0, 0, 1, 0},    {2, 1, 0, 1, 1},    {1, 0, 0, 0.5f, 0}, {1, 1, 0, 0.5f, 1},
        {0.5f, 0, 0, 0.25f, 0}};
    // Left quad with a vertex 8 on its lower edge; right quad over the copies.
    const std::vector<uint16_t> indices = {0, 8, 1, 8, 3, 1, 8, 2, 3, 6, 4, 5, 6, 5, 7};
    MeshReduceAdjacency adj;
    MeshReduceAdjBuild(sizeof(Vertex), (unsigned)vertices.size(), vertices.data(),
                       (unsigned)indices.size(), indices.data(), 0.1f, &adj);
    TArray<uint16_t> out;
    MeshReduceToCount(REDUCE_FVF_POSITION_UV, (unsigned)vertices.size(), vertices.data(),
                      (unsigned)indices.size(), indices.data(), 0, nullptr, adj, 0, REDUCE_WEIGHT,
                      REDUCE_WEIGHT, &out);
    // Whatever went, a copy never leaves its twin: 2 and 6 are both used or both gone, as are 3
    // and 7.
    const std::set<uint16_t> used(out.begin(), out.end());
    // In a set, count gives 0 or 1, so equality means both present or both absent.
    EXPECT_EQ(used.count(2), used.count(6));
    EXPECT_EQ(used.count(3), used.count(7));
    EXPECT_LT(out.Count(), indices.size());
}

TEST(MeshReduce, FlatGridBecomesItsOutline)
{
    // Moves along the plane and along the straight borders cost nothing, moving a corner off both
    // its borders a lot: everything goes but the four corners, and the faces that became
    // degenerate on the way are gone.
    std::vector<ReducePoint> points;
    std::vector<uint16_t> indices;
    IFlatGrid(4, &points, &indices);
    const std::vector<uint16_t> out = IReduceToError(points, indices, 1.0f);
    // Two triangles are the fewest that cover the square. The size is checked first because the
    // set below would hide extra triangles over the same four corners.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(std::set<uint16_t>(out.begin(), out.end()), (std::set<uint16_t>{0, 4, 20, 24}));
    for (size_t i = 0; i < out.size(); i += 3)
        EXPECT_TRUE(out[i] != out[i + 1] && out[i + 1] != out[i + 2] && out[i + 2] != out[i]);
}

// Normals of the original mesh at its vertices (area-weighted face normals).
std::vector<TestVec3> IVertexNormals(const TestMesh& mesh)
{
    // The cross product is as long as twice the triangle's area, so adding it unscaled weights
    // each face by area. The sums are left unnormalized, since callers need only the sign of a dot
    // product. They go by vertex index, so each copy at a seam gathers just the faces that name
    // it.
    std::vector<TestVec3> normals(mesh.vertices.size(), TestVec3{0, 0, 0});
    for (size_t t = 0; t < mesh.indices.size(); t += 3)
    {
        const TestVec3 a = TestMeshPos(mesh, mesh.indices[t]), b = TestMeshPos(mesh, mesh.indices[t + 1]),
                       c = TestMeshPos(mesh, mesh.indices[t + 2]);
        const TestVec3 n = TestCross(TestSub(b, a), TestSub(c, a));
        for (unsigned k = 0; k < 3; ++k)
        {
            TestVec3& v = normals[mesh.indices[t + k]];
            v = {v.x + n.x, v.y + n.y, v.z + n.z};
        }
    }
    return normals;
}

// 125 x 200 quads: 50,000 triangles with a texture seam around both circles.
const TestMesh& ITorus()
{
    // Built on first use and then shared, so tests must not depend on which of them runs first.
    static const TestMesh s_mesh = TestMeshTorus(125, 200);
    return s_mesh;
}

TEST(MeshReduce, LargeMeshReducesToEachErrorWithoutFlips)
{
    const TestMesh& mesh = ITorus();
    ASSERT_EQ(mesh.indices.size(), 150000u);
    const std::vector<TestVec3> normals = IVertexNormals(mesh);
    size_t previous = mesh.indices.size();
    // The bounds must stay in ascending order: each result is expected to be no larger than the
    // one before.
    for (float maxError : {0.1f, 0.2f, 0.5f, 2.0f})
    {
        const std::vector<uint16_t> out = IReduceMesh(mesh, false, maxError);
        ASSERT_EQ(out.size() % 3, 0u);
        EXPECT_LE(out.size(), previous) << maxError;
        EXPECT_LT(out.size(), mesh.indices.size()) << maxError;
        previous = out.size();
        unsigned flipped = 0;
        for (size_t t = 0; t < out.size(); t += 3)
        {
            // Checked before the indices are used to read positions and normals, where a bad one
            // would read out of range.
            for (unsigned k = 0; k < 3; ++k)
                ASSERT_LT(out[t + k], mesh.vertices.size());
            const TestVec3 a = TestMeshPos(mesh, out[t]), b = TestMeshPos(mesh, out[t + 1]),
                           c = TestMeshPos(mesh, out[t + 2]);
            const TestVec3 n = TestCross(TestSub(b, a), TestSub(c, a));
            const TestVec3 m = {normals[out[t]].x + normals[out[t + 1]].x + normals[out[t + 2]].x,
                                normals[out[t]].y + normals[out[t + 1]].y + normals[out[t + 2]].y,
                                normals[out[t]].z + normals[out[t + 1]].z + normals[out[t + 2]].z};
            // A face counts as flipped when its normal points away from the summed original
            // normals of its corners. Using <= also catches triangles without area, whose cross
            // product is zero.
            flipped += TestDot(n, m) <= 0;
        }
        EXPECT_EQ(flipped, 0u) << maxError;
    }
}

TEST(MeshReduce, LargeMeshErrorWithinOneAndAHalfOfMeshoptimizer)
{
    const TestMesh& mesh = ITorus();
    // The target is a quarter of the 50,000 triangles; the 0 is the unused error bound.
    const std::vector<uint16_t> ours = IReduceMesh(mesh, true, 0, 12500);
    ASSERT_GT(ours.size(), 0u);
    ASSERT_LT(ours.size(), mesh.indices.size() / 2);

    // meshoptimizer to the same number of indices, with no error bound.
    std::vector<unsigned> source(mesh.indices.begin(), mesh.indices.end()), dest(source.size());
    // The target is the size our own reduction reached, not 12500 * 3, so that both errors are
    // measured at about the same triangle count.
    const size_t count = meshopt_simplify(dest.data(), source.data(), source.size(),
                                          &mesh.vertices[0].x, mesh.vertices.size(),
                                          sizeof(TestMeshVertex), ours.size(), 1.0f, 0, nullptr);
    // Only the first count entries of dest are results. Narrowing loses nothing, as the values
    // came from 16-bit indices.
    std::vector<uint16_t> theirs(dest.begin(), dest.begin() + (ptrdiff_t)count);
    ASSERT_GT(theirs.size(), 0u);
    // meshoptimizer may stop a little short of the count; at (nearly) the same count, ours must lie
    // within 1.5 times its error.
    const double ourError = TestMeshReductionError(mesh, ours, 13);
    const double theirError = TestMeshReductionError(mesh, theirs, 13);
    // Keeping many more triangles would lower their error and make the comparison unequal, so at
    // most 5 % more is accepted.
    EXPECT_LE(theirs.size(), ours.size() + ours.size() / 20);
    EXPECT_LE(ourError, 1.5 * theirError) << "ours " << ourError << " theirs " << theirError;
}

} // namespace

namespace
{

TEST(MeshReduce, SeveralBoundsAtOnceGiveTheListsOfSeparateReductions)
{
    const TestMesh mesh = TestMeshTorus(40, 60);
    const unsigned vertexCount = (unsigned)mesh.vertices.size(), indexCount = (unsigned)mesh.indices.size();
    // One adjacency serves the joint call and all the separate ones, so the comparison depends on
    // a reduction leaving it as it was built.
    MeshReduceAdjacency adj;
    MeshReduceAdjBuild(sizeof(TestMeshVertex), vertexCount, mesh.vertices.data(), indexCount,
                       mesh.indices.data(), 0.1f, &adj);
    const std::vector<uint16_t> locks = {0, 17, 400, 1500};
    // Out of order, repeated, and bounds that stop at once.
    const float bounds[] = {2.0f, 0.2f, 0.0f, 2.0f, 0.7f, NAN, -1.0f, 30.0f};
    constexpr unsigned LEVELS = sizeof(bounds) / sizeof(bounds[0]);
    // One output list per bound, in the caller's order: together[i] belongs to bounds[i], however
    // the bounds are sorted.
    std::vector<TArray<uint16_t>> together(LEVELS);
    MeshReduceToErrors(REDUCE_FVF_POSITION_UV, vertexCount, mesh.vertices.data(), indexCount,
                       mesh.indices.data(), (unsigned)locks.size(), locks.data(), adj, LEVELS, bounds,
                       REDUCE_WEIGHT, REDUCE_WEIGHT, together.data());
    std::set<size_t> sizes;
    for (unsigned i = 0; i < LEVELS; ++i)
    {
        TArray<uint16_t> alone;
        MeshReduceToError(REDUCE_FVF_POSITION_UV, vertexCount, mesh.vertices.data(), indexCount,
                          mesh.indices.data(), (unsigned)locks.size(), locks.data(), adj, bounds[i],
                          REDUCE_WEIGHT, REDUCE_WEIGHT, &alone);
        EXPECT_EQ(std::vector<uint16_t>(together[i].begin(), together[i].end()),
                  std::vector<uint16_t>(alone.begin(), alone.end()))
            << bounds[i];
        sizes.insert(alone.Count());
    }
    // Without this the comparison could pass with every list alike. The positive bounds have four
    // distinct values, 0.2, 0.7, 2 and 30, and the unreduced list can add a fifth size.
    EXPECT_GE(sizes.size(), 4u); // the bounds do make different lists
    // Entry 2 is the bound 0, which must return the whole mesh even though larger bounds are
    // handled in the same call.
    EXPECT_EQ(together[2].Count(), indexCount);
}

} // namespace
