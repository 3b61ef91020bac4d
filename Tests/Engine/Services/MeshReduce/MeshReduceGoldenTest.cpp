// Equivalence of the reducer's faster structures with the straightforward ones they replaced: the
// checksums below were taken from the earlier implementation (a weld that walked whole cells,
// fresh tables for every call, the queue's generations inside the edge records) on these generated
// meshes, so any change of result, in the adjacency or in the reduced index lists, shows here. They are no statement of what a correct
// reduction is: the behaviour is pinned by the other tests of this folder.
#include "Engine/Services/MeshReduce/MeshReduce.h"

#include "Tests/Support/TestMesh.h"

#include "Base/Rtl/Crc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr uint32_t GOLDEN_FVF_POSITION = 0x1;
constexpr uint32_t GOLDEN_FVF_POSITION_UV = 0x101;

// Every triangle of the torus with its own three vertices: each position is held by six vertices,
// as in flat-shaded geometry.
TestMesh IFlatShaded(const TestMesh& mesh)
{
    TestMesh out;
    for (uint16_t i : mesh.indices)
    {
        out.indices.push_back((uint16_t)out.vertices.size());
        out.vertices.push_back(mesh.vertices[i]);
    }
    return out;
}

// A wavy n x n grid whose right half uses copies of its vertices moved by up to 0.07 (within the
// weld tolerance, in every direction) with texture coordinates of their own, and one triangle
// repeated: seams between near positions, and a mesh that is no clean two-manifold.
TestMesh IJitteredGrid(unsigned n)
{
    TestMesh mesh;
    const unsigned row = n + 1;
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x)
        {
            const float h = 3.0f * std::sin(0.37f * (float)x) * std::cos(0.23f * (float)y);
            mesh.vertices.push_back({(float)x, (float)y, h, (float)x / (float)n, (float)y / (float)n});
        }
    const unsigned copies = (unsigned)mesh.vertices.size();
    for (unsigned i = 0; i < copies; ++i)
    {
        TestMeshVertex v = mesh.vertices[i];
        const float a = 1.7f * (float)i;
        v.x += 0.04f * std::sin(a);
        v.y += 0.04f * std::cos(1.3f * a);
        v.z += 0.04f * std::sin(0.7f * a);
        v.u += 0.5f;
        mesh.vertices.push_back(v);
    }
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x)
        {
            const unsigned offset = x >= n / 2 ? copies : 0;
            const uint16_t a = (uint16_t)(offset + y * row + x), b = (uint16_t)(a + 1);
            const uint16_t c = (uint16_t)(a + row + 1), d = (uint16_t)(a + row);
            mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
        }
    mesh.indices.insert(mesh.indices.end(), mesh.indices.begin(), mesh.indices.begin() + 3);
    return mesh;
}

template <typename T>
uint32_t ICrc(uint32_t crc, const T* data, size_t count)
{
    return CrcCompute(crc, data, count * sizeof(T));
}

struct GoldenRun
{
    const char* name;
    const TestMesh* mesh;
    bool uv;
    bool byCount;
    float limit;      // the error bound, or the triangles kept as a fraction of the input
    unsigned lockStep; // every lockStep-th vertex locked, 0 for none
    uint32_t adjCrc, outCrc;
    unsigned outCount;
};

TEST(MeshReduceGolden, SameAdjacencyAndIndicesAsBefore)
{
    const TestMesh torus = TestMeshTorus(40, 60);
    const TestMesh flat = IFlatShaded(TestMeshTorus(24, 30));
    const TestMesh grid = IJitteredGrid(40);
    const GoldenRun runs[] = {
        {"torus quarter", &torus, true, true, 0.25f, 0, 0xc9664687, 0xa3d489b7, 3600},
        {"torus error 0.5", &torus, true, false, 0.5f, 0, 0xc9664687, 0xd6274400, 13446},
        {"torus error 3 locked", &torus, true, false, 3.0f, 7, 0xc9664687, 0x209aec03, 2748},
        {"torus no uv error 2", &torus, false, false, 2.0f, 0, 0xc9664687, 0xe2cbe488, 14394},
        {"flat-shaded quarter", &flat, true, true, 0.25f, 0, 0x0fcf712b, 0x1e4bd068, 4320},
        {"grid tenth", &grid, true, true, 0.1f, 0, 0x606679b5, 0xee39e070, 1293},
        {"grid error 0.3 locked", &grid, true, false, 0.3f, 5, 0x606679b5, 0x69509211, 4140},
        {"grid no uv error 100", &grid, false, false, 100.0f, 0, 0x606679b5, 0x6f3e5a84, 9009},
    };
    for (const GoldenRun& run : runs)
    {
        const TestMesh& mesh = *run.mesh;
        const unsigned vertexCount = (unsigned)mesh.vertices.size();
        const unsigned indexCount = (unsigned)mesh.indices.size();
        MeshReduceAdjacency adj;
        const int repeated = MeshReduceAdjBuild(sizeof(TestMeshVertex), vertexCount, mesh.vertices.data(),
                                                indexCount, mesh.indices.data(), 0.1f, &adj);
        uint32_t adjCrc = ICrc(0, &repeated, 1);
        adjCrc = ICrc(adjCrc, adj.indexAdj.Ptr(), adj.indexAdj.Count());
        adjCrc = ICrc(adjCrc, adj.weldedAdj.Ptr(), adj.weldedAdj.Count());
        adjCrc = ICrc(adjCrc, adj.shared.Ptr(), adj.shared.Count());

        std::vector<uint16_t> locks;
        for (unsigned v = 0; run.lockStep && v < vertexCount; v += run.lockStep)
            locks.push_back((uint16_t)v);
        const uint32_t fvf = run.uv ? GOLDEN_FVF_POSITION_UV : GOLDEN_FVF_POSITION;
        TArray<uint16_t> out;
        if (run.byCount)
            MeshReduceToCount(fvf, vertexCount, mesh.vertices.data(), indexCount, mesh.indices.data(),
                              (unsigned)locks.size(), locks.data(), adj,
                              (unsigned)(run.limit * (float)(indexCount / 3)), 100.0f, 100.0f, &out);
        else
            MeshReduceToError(fvf, vertexCount, mesh.vertices.data(), indexCount, mesh.indices.data(),
                              (unsigned)locks.size(), locks.data(), adj, run.limit, 100.0f, 100.0f,
                              &out);
        const uint32_t outCrc = ICrc(0, out.Ptr(), out.Count());
        EXPECT_EQ(adjCrc, run.adjCrc) << run.name;
        EXPECT_EQ(outCrc, run.outCrc) << run.name;
        EXPECT_EQ(out.Count(), run.outCount) << run.name;
    }
}

} // namespace
