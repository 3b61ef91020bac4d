// The box quadtree, triangle trees and vertex numbering, checked against what they must be
// geometrically (every vertex a sample, coarse samples first, partners sharing a hypotenuse,
// halves covering their box), and box states: splits, signatures, the leaf chain's curve.
#include "Engine/Map/Terrain/TrnBox.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{

std::vector<unsigned> Chain(const TrnBoxState& s)
{
    std::vector<uint16_t> leaves(1024);
    leaves.resize(TrnBoxStateGetLeaves(&s, leaves.data()));
    return std::vector<unsigned>(leaves.begin(), leaves.end());
}

class TrnBoxStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TrnChainStoreInit(&m_store);
        TrnBoxStateCreate(&m_state, &m_store);
    }
    void TearDown() override
    {
        TrnBoxStateRelease(&m_state);
        TrnChainStoreFree(&m_store);
    }
    TrnChainStore m_store;
    TrnBoxState m_state;
};

} // namespace

TEST(TrnTables, VerticesAreTheSamplesCoarseFirst)
{
    const TrnTables& t = TrnGetTables();
    EXPECT_EQ(t.vertexOrder[16 * 33 + 16], 4u);
    EXPECT_EQ(t.vertexOrder[0], 1u);
    EXPECT_EQ(t.vertexOrder[32 * 33], 0u);
    // The multiples of 16, 8, 4 and 2 take the first 9, 25, 81 and 289 numbers.
    for (unsigned step : {16u, 8u, 4u, 2u})
    {
        const unsigned side = 32 / step + 1;
        for (unsigned v = 0; v < TRN_VERTICES; ++v)
        {
            const bool coarse = t.vertexCoord[v].x % step == 0 && t.vertexCoord[v].y % step == 0;
            ASSERT_EQ(coarse, v < side * side) << step << " " << v;
        }
    }
    for (unsigned v = 0; v < TRN_VERTICES; ++v)
        ASSERT_EQ(t.vertexOrder[t.vertexCoord[v].y * 33 + t.vertexCoord[v].x], v);
    EXPECT_FLOAT_EQ(t.texCoord[0], 1.0f / 2048);
    EXPECT_FLOAT_EQ(t.texCoord[32], 2047.0f / 2048);
    EXPECT_FLOAT_EQ(t.texCoord[16], 0.5f);
}

TEST(TrnTables, TrianglesHalveAndPartnersShareTheirHypotenuse)
{
    const TrnTables& t = TrnGetTables();
    auto corner = [&](unsigned n, unsigned k) { return t.vertexCoord[t.triCorners[n][k]]; };
    for (unsigned n = 0; n < TRN_TRI_NODES; ++n)
    {
        const TrnPoint16 a = corner(n, 0), b = corner(n, 1), c = corner(n, 2);
        // A right angle at a, legs of equal length.
        const int bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
        ASSERT_EQ(bx * cx + by * cy, 0) << n;
        ASSERT_EQ(bx * bx + by * by, cx * cx + cy * cy) << n;
        // The partner has the same hypotenuse, or the same moved by 32 across the box border.
        const unsigned p = t.triPartner[n];
        const TrnPoint16 pb = corner(p, 1), pc = corner(p, 2);
        const std::set<std::pair<int, int>> own = {{b.x % 32, b.y % 32}, {c.x % 32, c.y % 32}};
        const std::set<std::pair<int, int>> theirs = {{pb.x % 32, pb.y % 32}, {pc.x % 32, pc.y % 32}};
        ASSERT_EQ(own, theirs) << n;
        ASSERT_NE(p, n);
        if (2 * n + 3 < TRN_TRI_NODES)
        {
            // The children's right angle is the midpoint of the hypotenuse.
            for (unsigned child : {2 * n + 2, 2 * n + 3})
            {
                ASSERT_EQ(corner(child, 0).x, (b.x + c.x) / 2);
                ASSERT_EQ(corner(child, 0).y, (b.y + c.y) / 2);
            }
        }
    }
    EXPECT_EQ(t.triPartner[0], 1u);
    // Node 2, the left quarter, meets across the left border the right quarter (node 4).
    EXPECT_EQ(t.triPartner[2], 4u);
    // Finest nodes are half cells; nodes 0 and 1 of a single cell split it top-right to
    // bottom-left.
    EXPECT_EQ(t.triSize[2046], 1u);
    EXPECT_EQ(t.triOrient[0], 0u);
    EXPECT_EQ(t.triOrient[1], 1u);
    EXPECT_EQ(t.triOrient[2], 4u);
}

TEST(TrnTables, BoxesTheirNeighboursAndTheirHalves)
{
    const TrnTables& t = TrnGetTables();
    EXPECT_EQ(t.boxNeighbor[TRN_SIDE_LEFT][5], 10u) << "box 5 at (0, 0) of size 8 meets box 10 at (24, 0)";
    EXPECT_EQ(t.boxSize[0], 32u);
    EXPECT_EQ(t.boxSize[340], 2u);
    EXPECT_EQ(t.boxSize[341], 1u);
    EXPECT_EQ(t.boxChunkEdges[0], 15u);
    EXPECT_EQ(t.boxChunkEdges[1], 1u | 4u);
    EXPECT_EQ(t.boxTriOffset[2], 1024u);
    EXPECT_EQ(t.boxTriOffset[3], 2048u);
    for (unsigned b = 1; b < TRN_BOXES; ++b)
        for (unsigned side = 0; side < TRN_SIDES; ++side)
        {
            const unsigned n = t.boxNeighbor[side][b];
            ASSERT_EQ(t.boxSize[n], t.boxSize[b]);
            ASSERT_EQ(t.boxNeighbor[side ^ 1][n], b) << "across and back";
        }
    // The two halves of a box are the nodes of its level inside it; [0] touches its left side.
    for (unsigned g = 0; g < TRN_SPLIT_BOXES; ++g)
        for (unsigned k = 0; k < 2; ++k)
        {
            const unsigned n = t.edgeTri[g][k];
            ASSERT_EQ(t.triSize[n], t.boxSize[g]);
            ASSERT_EQ(t.triOrigin[n].x, t.boxCorner[g].x);
            ASSERT_EQ(t.triOrigin[n].y, t.boxCorner[g].y);
        }
    EXPECT_EQ(t.edgeTri[0][0], 0u);
    EXPECT_EQ(t.edgeTri[0][1], 1u);
}

TEST_F(TrnBoxStateTest, SplitsCountLeavesAndSignTheirOrder)
{
    EXPECT_EQ(m_state.leafCount, 1u);
    EXPECT_EQ(Chain(m_state), (std::vector<unsigned>{0}));
    EXPECT_EQ(TrnBoxCovering(&m_state, 1364), 0u);
    TrnBoxStateSplit(&m_state, 0);
    TrnBoxStateSplit(&m_state, 1);
    EXPECT_EQ(m_state.leafCount, 7u);
    EXPECT_EQ(m_state.signature, 65546u);
    TrnBoxStateRebuildChain(&m_state);
    EXPECT_EQ(Chain(m_state), (std::vector<unsigned>{7, 5, 6, 8, 2, 4, 3}));
    EXPECT_TRUE(TrnBoxIsSplit(&m_state, 1));
    EXPECT_FALSE(TrnBoxIsSplit(&m_state, 2));
    EXPECT_EQ(TrnBoxCovering(&m_state, 4 * 7 + 1), 7u);
}

TEST_F(TrnBoxStateTest, AFullySplitChunkListsItsCellsAlongAClosedCurve)
{
    TrnBoxStateResetToFull(&m_state);
    TrnBoxStateRebuildChain(&m_state);
    const std::vector<unsigned> chain = Chain(m_state);
    ASSERT_EQ(chain.size(), 1024u);
    const TrnTables& t = TrnGetTables();
    std::set<unsigned> cells;
    for (size_t i = 0; i < chain.size(); ++i)
    {
        const TrnPoint16 a = t.boxCorner[chain[i]], b = t.boxCorner[chain[(i + 1) % chain.size()]];
        ASSERT_EQ(std::abs(a.x - b.x) + std::abs(a.y - b.y), 1) << i;
        cells.insert(a.y * 32u + a.x);
    }
    EXPECT_EQ(cells.size(), 1024u);
    EXPECT_EQ(t.boxCorner[chain.front()].x, 0u);
    EXPECT_EQ(t.boxCorner[chain.front()].y, 15u);
    EXPECT_EQ(t.boxCorner[chain.back()].y, 16u);
    // The chain blocks go back to the store and are taken again.
    const unsigned blocks = m_store.blocks.Count();
    TrnBoxStateRebuildChain(&m_state);
    EXPECT_EQ(m_store.blocks.Count(), blocks);
}

TEST_F(TrnBoxStateTest, CopyMovesTheChain)
{
    TrnBoxState other;
    TrnBoxStateCreate(&other, &m_store);
    TrnBoxStateSplit(&m_state, 0);
    TrnBoxStateSplit(&m_state, 3);
    TrnBoxStateRebuildChain(&m_state);
    TrnBoxStateCopy(&other, &m_state);
    EXPECT_EQ(other.signature, m_state.signature);
    EXPECT_EQ(Chain(other).size(), 7u);
    EXPECT_EQ(m_state.chain.count, 0u);
    TrnBoxStateTakeChain(&m_state, &other);
    EXPECT_EQ(Chain(m_state).size(), 7u);
    TrnBoxStateRelease(&other);
}

TEST_F(TrnBoxStateTest, BadSplitsAssert)
{
    EXPECT_ASSERT(TrnBoxStateSplit(&m_state, 341), "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    EXPECT_ASSERT(TrnBoxStateSplit(&m_state, 5), "m_boxMap[offset] & mask");
}
