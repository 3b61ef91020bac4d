#include "Engine/Services/MeshReduce/MeshReduce.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct AdjPoint
{
    float x, y, z;
};

struct AdjResult
{
    int repeated;
    std::vector<int32_t> indexAdj, weldedAdj;
    std::vector<uint32_t> shared;
};

AdjResult IBuildAdj(const std::vector<AdjPoint>& points, const std::vector<uint16_t>& indices,
                    float tolerance = 0.1f)
{
    MeshReduceAdjacency adj;
    AdjResult r;
    r.repeated = MeshReduceAdjBuild(sizeof(AdjPoint), (unsigned)points.size(), points.data(),
                                    (unsigned)indices.size(), indices.data(), tolerance, &adj);
    r.indexAdj.assign(adj.indexAdj.begin(), adj.indexAdj.end());
    r.weldedAdj.assign(adj.weldedAdj.begin(), adj.weldedAdj.end());
    r.shared.assign(adj.shared.begin(), adj.shared.end());
    return r;
}

TEST(MeshReduceAdjBuild, NeighboursAcrossASharedEdge)
{
    // Triangles (0, 1, 2) and (2, 1, 3) share edge 1-2.
    const AdjResult r = IBuildAdj({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3});
    EXPECT_EQ(r.repeated, 0);
    EXPECT_EQ(r.indexAdj, (std::vector<int32_t>{-1, 1, -1, 0, -1, -1}));
    EXPECT_EQ(r.weldedAdj, r.indexAdj);
    EXPECT_TRUE(r.shared.empty());
}

TEST(MeshReduceAdjBuild, SeamIsAnEdgeByPositionOnly)
{
    // The same quad with vertices 1 and 2 repeated (4 and 5) for the second triangle.
    const AdjResult r = IBuildAdj({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}},
                                  {0, 1, 2, 5, 4, 3});
    EXPECT_EQ(r.indexAdj, (std::vector<int32_t>{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(r.weldedAdj, (std::vector<int32_t>{-1, 1, -1, 0, -1, -1}));
    // Two groups of two, each newest first, in the order their positions were first met.
    EXPECT_EQ(r.shared, (std::vector<uint32_t>{2, 4, 1, 2, 5, 2}));
}

TEST(MeshReduceAdjBuild, RepeatedDirectedEdgeIsReported)
{
    const AdjResult r = IBuildAdj({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 2});
    EXPECT_EQ(r.repeated, 1);
    // Each edge names the first triangle that used its reverse: none here.
    EXPECT_EQ(r.weldedAdj, (std::vector<int32_t>(6, -1)));
}

TEST(MeshReduceAdjBuild, WeldsWithinTheToleranceWhereverTheSumsFall)
{
    // Pairs 0.05 apart: inside one cell, across a cell border (the sum 1.0 is a border for
    // tolerance 0.1), and across zero, where rounding toward zero would have made one cell twice
    // as wide. Each pair welds; a third vertex 0.2 away does not.
    struct Case
    {
        AdjPoint a, b;
        bool weld;
    } cases[] = {
        {{0.3f, 0.2f, 0.0f}, {0.35f, 0.2f, 0.0f}, true},
        {{0.99f, 0.0f, 0.0f}, {1.04f, 0.0f, 0.0f}, true},
        {{1.04f, 0.0f, 0.0f}, {0.99f, 0.0f, 0.0f}, true},
        {{-0.02f, 0.0f, 0.0f}, {0.03f, 0.0f, 0.0f}, true},
        {{-10.01f, 0.0f, 0.0f}, {-9.97f, 0.0f, 0.0f}, true},
        {{5.0f, 0.0f, 0.0f}, {5.2f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases)
    {
        const AdjResult r = IBuildAdj({c.a, c.b, {50, 50, 50}}, {0, 1, 2});
        if (c.weld)
            EXPECT_EQ(r.shared, (std::vector<uint32_t>{2, 1, 0})) << c.a.x << " " << c.b.x;
        else
            EXPECT_TRUE(r.shared.empty()) << c.a.x << " " << c.b.x;
    }
}

} // namespace
