// The static image layer's tiles and fade border, and the observed agents' dots: the image cut
// into 256-pixel tiles with zero blocks beyond it, the border following the visible area, dots by
// category with their colours and texture halves, the followed agent's highlight, and picking.
#include "Tests/Vy/Ui/Map/GmMapLayerTestSupport.h"
#include "Vy/Ui/Map/GmMapAgentLayer.h"
#include "Vy/Ui/Map/GmMapImageLayer.h"

#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrModel.h"
#include "Vy/Ui/Map/GmMapLayerArt.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace
{

using namespace maptest;

// A DXT1 source whose every block holds its block column and row, so each copied block names its
// origin.
std::vector<uint8_t> INumberedBlocks(unsigned width, unsigned height)
{
    const unsigned bw = (width + 3) / 4, bh = (height + 3) / 4;
    std::vector<uint8_t> blocks((size_t)bw * bh * 8);
    for (unsigned y = 0; y < bh; ++y)
        for (unsigned x = 0; x < bw; ++x)
        {
            uint8_t* b = &blocks[((size_t)y * bw + x) * 8];
            b[0] = (uint8_t)(x + 1);
            b[1] = (uint8_t)(y + 1);
            b[7] = 0xEE;
        }
    return blocks;
}

// 300 x 200 pixels: two tiles side by side; the second holds 11 block columns (pixels 256 to 299),
// both hold 50 block rows; everything else is zero.
TEST(GmMapCutImageTiles, AnImageOf300By200IsTwoTilesFilledWithZeroBeyondIt)
{
    const std::vector<uint8_t> source = INumberedBlocks(300, 200);
    unsigned columns = 0, rows = 0;
    std::vector<std::vector<uint8_t>> tiles;
    GmMapCutImageTiles(source.data(), 300, 200, &columns, &rows, &tiles);
    EXPECT_EQ(columns, 2u);
    EXPECT_EQ(rows, 1u);
    ASSERT_EQ(tiles.size(), 2u);
    for (unsigned t = 0; t < 2; ++t)
    {
        ASSERT_EQ(tiles[t].size(), 64u * 64 * 8);
        const unsigned used = t == 0 ? 64 : 11;
        for (unsigned y = 0; y < 64; ++y)
            for (unsigned x = 0; x < 64; ++x)
            {
                const uint8_t* b = &tiles[t][((size_t)y * 64 + x) * 8];
                if (x < used && y < 50)
                {
                    ASSERT_EQ(b[0], t * 64 + x + 1) << t << " " << x << "," << y;
                    ASSERT_EQ(b[1], y + 1);
                    ASSERT_EQ(b[7], 0xEE);
                }
                else
                    for (unsigned k = 0; k < 8; ++k)
                        ASSERT_EQ(b[k], 0) << t << " " << x << "," << y;
            }
    }
}

// Odd sizes round up to whole blocks and tiles; a second tile row starts at block row 64.
TEST(GmMapCutImageTiles, SizesRoundUpToBlocksAndTiles)
{
    const struct
    {
        unsigned w, h, columns, rows;
    } cases[] = {{1, 1, 1, 1}, {256, 256, 1, 1}, {257, 256, 2, 1}, {256, 513, 1, 3}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> source = INumberedBlocks(c.w, c.h);
        unsigned columns = 0, rows = 0;
        std::vector<std::vector<uint8_t>> tiles;
        GmMapCutImageTiles(source.data(), c.w, c.h, &columns, &rows, &tiles);
        EXPECT_EQ(columns, c.columns) << c.w << "x" << c.h;
        EXPECT_EQ(rows, c.rows) << c.w << "x" << c.h;
        EXPECT_EQ(tiles.size(), (size_t)c.columns * c.rows);
        if (c.rows == 3)
        {
            EXPECT_EQ(tiles[1][1], 65); // tile row 1 starts at block row 64
            EXPECT_EQ(tiles[2][1], 129);
            EXPECT_EQ(tiles[2][8 * 64], 0); // block row 129 lies beyond the image
        }
    }
}

class GmMapImageLayerTest : public MapLayerFixture
{
};

// Without a static map file the layer has no tiles but keeps its border: the covered rectangle is
// the visible one, and only leaving it builds the border again.
TEST_F(GmMapImageLayerTest, TheBorderCoversTheVisibleAreaUntilTheViewLeavesIt)
{
    std::unique_ptr<GmMapImageLayer> layer;
    InContext([&] { layer = std::make_unique<GmMapImageLayer>(&Viewport()); });
    EXPECT_FALSE(layer->TilesModel());
    ASSERT_TRUE(layer->BorderModel());
    // 200 x 200 frame at zoom 1 around (32, 32).
    const MapModelRect c = layer->Covered();
    EXPECT_FLOAT_EQ(c.left, -68);
    EXPECT_FLOAT_EQ(c.bottom, -132);
    EXPECT_FLOAT_EQ(c.right, 132);
    EXPECT_FLOAT_EQ(c.top, 68);

    ViewFake().zoom = 2; // the visible area shrinks inside the covered one
    InContext([&] { layer->Update(0); });
    EXPECT_FLOAT_EQ(layer->Covered().left, -68);
    ViewFake().zoom = 1;
    Viewport().SetFrameSize(300, 200); // wider than covered
    InContext([&] { layer->Update(0); });
    EXPECT_FLOAT_EQ(layer->Covered().left, -118);
    EXPECT_FLOAT_EQ(layer->Covered().right, 182);
    InContext([&] { layer.reset(); });
}

// ---- Observed agents -----------------------------------------------------------------------

struct IAgentFake
{
    std::map<uint32_t, std::vector<uint32_t>> byQuery;
    std::map<uint32_t, Vec2> map; // map points
    uint32_t controlled = 0;
    std::vector<std::pair<uint32_t, uint32_t>> selected;
};
IAgentFake* s_agents = nullptr;

const GmMapAgentWorld kAgentWorld = {
    [](uint32_t query, TArray<uint32_t>* out) {
        out->Clear();
        for (uint32_t id : s_agents->byQuery[query])
            out->Add(id);
    },
    [](uint32_t agent) {
        const Vec2 m = s_agents->map[agent];
        return Vec2{m.x * 96, (64 - m.y) * 96};
    },
    [](uint32_t agent) { return 0xFF000000u | agent * 0x020406u; },
    [](uint32_t agent) { return s_agents->map.count(agent) != 0; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [] { return s_agents->controlled; },
    [](uint32_t flags, uint32_t agent) { s_agents->selected.push_back({flags, agent}); },
};

class GmMapAgentLayerTest : public MapLayerFixture
{
protected:
    void SetUp() override
    {
        MapLayerFixture::SetUp();
        s_agents = &m_fake;
        GmMapAgentSetWorld(&kAgentWorld);
        InContext([this] { m_layer = std::make_unique<GmMapAgentLayer>(&Viewport()); });
    }
    void TearDown() override
    {
        InContext([this] { m_layer.reset(); });
        GmMapAgentSetWorld(nullptr);
        s_agents = nullptr;
        MapLayerFixture::TearDown();
    }
    std::vector<GmMapLayerVertex> Vertices()
    {
        CGrDynamic* dots = IGrDynamicFromHandle(m_layer->Dots().rec);
        const unsigned count = dots->GetVertexCount();
        EXPECT_EQ(dots->GetIndexCount(), count / 4 * 6);
        std::vector<GmMapLayerVertex> out(count);
        std::vector<uint16_t> indices(dots->GetIndexCount());
        int transformed = 0;
        if (count)
            dots->OutputVertices(count, out.data(), (GrFvf)GR_FVF_COLOR_UV, (unsigned)indices.size(),
                                 indices.data(), nullptr, nullptr, &transformed, 0);
        if (indices.size() >= 12)
        {
            EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6, indices.begin() + 12),
                      (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
        }
        return out;
    }
    void Update()
    {
        InContext([this] { m_layer->Update(0); });
    }
    IAgentFake m_fake;
    std::unique_ptr<GmMapAgentLayer> m_layer;
};

// Categories in order; an agent in two categories twice (the later on top); category 1 halves
// the colour, category 4 takes the texture's right half.
TEST_F(GmMapAgentLayerTest, DotsFollowTheCategoriesWithTheirColoursAndHalves)
{
    m_fake.map = {{2, {10, 10}}, {3, {20, 10}}};
    m_fake.byQuery[0x00FC0008] = {2};
    m_fake.byQuery[0x0001F8D0] = {3, 2};
    Update();
    EXPECT_EQ(m_layer->Agents(), (std::vector<uint32_t>{2, 3, 2}));
    ASSERT_EQ(m_layer->Positions().size(), 3u);
    EXPECT_FLOAT_EQ(m_layer->Positions()[1].x, 20);
    EXPECT_FLOAT_EQ(m_layer->Positions()[1].y, -10);
    const std::vector<GmMapLayerVertex> v = Vertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].colour, 0xFF000000u | (2 * 0x020406u >> 1 & 0x7F7F7F)); // halved
    EXPECT_EQ(v[4].colour, 0xFF000000u | 3 * 0x020406u);
    EXPECT_FLOAT_EQ(v[0].u, 0);
    EXPECT_FLOAT_EQ(v[1].u, 0.5f);
    EXPECT_FLOAT_EQ(v[4].u, 0.5f);
    EXPECT_FLOAT_EQ(v[5].u, 1);
    EXPECT_FLOAT_EQ(v[6].v, 0.484375f);
    EXPECT_FLOAT_EQ(v[4].x, 20 - 7.0f);
    EXPECT_FLOAT_EQ(v[4].y, -10 + 7.0f);
}

// No agents: zero vertices; the followed agent's highlight shows at three dots' size, hidden
// again once nobody is followed.
TEST_F(GmMapAgentLayerTest, TheFollowedAgentIsHighlightedAndNoAgentsDrawNothing)
{
    Update();
    EXPECT_TRUE(Vertices().empty());
    m_fake.map = {{5, {30, 30}}};
    m_fake.byQuery[0x00000801] = {5};
    m_fake.controlled = 5;
    ViewFake().zoom = 2;
    Update();
    ASSERT_TRUE(m_layer->HighlightModel());
    CGrModel* highlight = IGrModelFromHandle(m_layer->HighlightModel());
    const GrMatrix* world = IGrModelGetWorldTransform(highlight, 0);
    EXPECT_FLOAT_EQ(world->m[0][0], 3 * 3.5f);
    EXPECT_FLOAT_EQ(world->m[0][3], 30);
    EXPECT_FLOAT_EQ(world->m[1][3], -30);
    EXPECT_EQ(highlight->m_submodel[0]->color, 0xFFFFFF00u);
    m_fake.controlled = 0;
    Update();
    EXPECT_EQ(highlight->m_submodel[0]->color, 0u);
}

// A click picks the nearest valid dot within 7 screen pixels (3 on a double click, 6 otherwise);
// the view then stays, while a change of the followed agent made elsewhere glides to it.
TEST_F(GmMapAgentLayerTest, AClickSelectsTheNearestDotAndTheViewStays)
{
    m_fake.map = {{2, {30, 32}}, {3, {35, 32}}};
    m_fake.byQuery[0x00000801] = {2, 3};
    Update();
    const Vec2 at = FramePointOf({33, 32});
    FrameMouseMsg press{};
    press.x = at.x;
    press.y = at.y;
    uint32_t taken = 0;
    InContext([&] { taken = m_layer->OnMouseDown(press); });
    EXPECT_EQ(taken, 1u);
    press.flags = FRAME_MOUSE_FLAG_DOUBLE;
    InContext([&] { m_layer->OnMouseDown(press); });
    EXPECT_EQ(m_fake.selected, (std::vector<std::pair<uint32_t, uint32_t>>{{6, 3}, {3, 3}}));
    EXPECT_EQ(m_layer->HitTest(FramePointOf({45, 32})), 0u);

    const Vec2 before = Viewport().TargetCenter();
    InContext([&] { m_layer->OnUiMsg(GM_MAP_UI_AGENT_CONTROLLED, (const void*)(uintptr_t)3); });
    EXPECT_EQ(Viewport().TargetCenter().x, before.x);
}

} // namespace
