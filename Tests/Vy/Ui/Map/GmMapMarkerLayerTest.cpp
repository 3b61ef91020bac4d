// The map window's marker layer on the recording back end with a fake game: markers by id however
// large the id, pages of 16 icons, transparent quads for unexplored or removed markers, the hit
// test and the observer's pick.
#include "Tests/Vy/Ui/Map/GmMapLayerTestSupport.h"
#include "Vy/Ui/Map/GmMapMarkerLayer.h"

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace
{

using namespace maptest;

struct IMarkerFake
{
    std::map<uint32_t, CharMarker> markers;
    bool observer = false;
    std::vector<uint32_t> picks;
    uint32_t focus = 0;
};
IMarkerFake* s_markers = nullptr;

const GmMapMarkerWorld kMarkerWorld = {
    [](unsigned* cursor, CharMarker* out) {
        auto it = s_markers->markers.lower_bound(*cursor);
        if (it == s_markers->markers.end())
            return 0;
        *out = it->second;
        *cursor = it->first + 1;
        return 1;
    },
    [](uint32_t id, CharMarker* out) {
        auto it = s_markers->markers.find(id);
        *out = it == s_markers->markers.end() ? CharMarker{} : it->second;
        return it == s_markers->markers.end() ? 0 : 1;
    },
    [] { return s_markers->observer ? 1 : 0; },
    [](uint32_t id) { s_markers->picks.push_back(id); },
    [] { return s_markers->focus; },
};

struct IQuadVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

std::vector<IQuadVertex> PartVertices(HGrModel model, unsigned part)
{
    const GrGeosetData* data = IGrModelFromHandle(model)->m_submodel[part]->geoset->m_data;
    EXPECT_EQ(data->stride, sizeof(IQuadVertex));
    std::vector<IQuadVertex> out(data->vertexCount);
    memcpy(out.data(), data->vertices.Ptr(), out.size() * sizeof(IQuadVertex));
    return out;
}

class GmMapMarkerLayerTest : public MapLayerFixture
{
protected:
    void SetUp() override
    {
        MapLayerFixture::SetUp();
        s_markers = &m_fake;
        GmMapMarkerSetWorld(&kMarkerWorld);
    }
    void TearDown() override
    {
        InContext([this] { m_layer.reset(); });
        GmMapMarkerSetWorld(nullptr);
        s_markers = nullptr;
        MapLayerFixture::TearDown();
    }
    // A marker at a map point of the fake area (world units are 96 a map unit, y up).
    void Put(uint32_t id, Vec2 map, uint32_t flags = 0)
    {
        CharMarker m{};
        m.markerId = id;
        m.location = {map.x * 96, (64 - map.y) * 96, 0, 0};
        m.value1 = flags;
        m_fake.markers[id] = m;
    }
    void Open()
    {
        InContext([this] {
            m_layer = std::make_unique<GmMapMarkerLayer>(&Viewport());
            m_layer->Update(0);
        });
    }
    void Message(uint32_t msgId, uintptr_t wparam)
    {
        InContext([&] {
            m_layer->OnUiMsg(msgId, (const void*)wparam);
            m_layer->Update(0);
        });
    }
    IMarkerFake m_fake;
    std::unique_ptr<GmMapMarkerLayer> m_layer;
};

// The highest id the server may name costs one entry and the first icon cell; the page's quad
// stands at the marker's point, 32 screen pixels wide at zoom 2.
TEST_F(GmMapMarkerLayerTest, AHugeMarkerIdIsOneEntryAndItsQuadStandsAtItsPoint)
{
    ViewFake().zoom = 2;
    Put(0xFFFFFFF0u, {10, 20}, GM_MAP_MARKER_ALWAYS_SHOWN);
    Open();
    ASSERT_EQ(m_layer->Slots().size(), 1u);
    EXPECT_EQ(m_layer->Slots().at(0xFFFFFFF0u).icon, 0u);
    ASSERT_EQ(m_layer->Pages().size(), 1u);
    ASSERT_TRUE(m_layer->MarkersModel());
    const std::vector<IQuadVertex> v = PartVertices(m_layer->MarkersModel(), 0);
    ASSERT_EQ(v.size(), 4u);
    const float s = 8; // 32 / (2 x zoom)
    const IQuadVertex expected[4] = {{10 - s, -20 + s, 0, 0xFFFFFFFF, 0, 0},
                                     {10 + s, -20 + s, 0, 0xFFFFFFFF, 0.25f, 0},
                                     {10 - s, -20 - s, 0, 0xFFFFFFFF, 0, 0.25f},
                                     {10 + s, -20 - s, 0, 0xFFFFFFFF, 0.25f, 0.25f}};
    for (unsigned k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(v[k].x, expected[k].x) << k;
        EXPECT_FLOAT_EQ(v[k].y, expected[k].y) << k;
        EXPECT_EQ(v[k].colour, expected[k].colour) << k;
        EXPECT_FLOAT_EQ(v[k].u, expected[k].u) << k;
        EXPECT_FLOAT_EQ(v[k].v, expected[k].v) << k;
    }
}

// Icon 16 opens a second page; the model is rebuilt with a part per page, the second page holding
// one quad in its first cell; icon 5 sits in column 1, row 1 of the first page.
TEST_F(GmMapMarkerLayerTest, TheSeventeenthMarkerOpensASecondPage)
{
    for (uint32_t id = 1; id <= 16; ++id)
        Put(id * 100, {(float)id, 10}, GM_MAP_MARKER_ALWAYS_SHOWN);
    Open();
    ASSERT_EQ(m_layer->Pages().size(), 1u);
    EXPECT_EQ(IGrModelFromHandle(m_layer->MarkersModel())->m_submodel.Count(), 1u);
    const std::vector<IQuadVertex> first = PartVertices(m_layer->MarkersModel(), 0);
    ASSERT_EQ(first.size(), 64u);
    EXPECT_FLOAT_EQ(first[4 * 5].u, 0.25f);
    EXPECT_FLOAT_EQ(first[4 * 5].v, 0.25f);

    Put(5000, {40, 40}, GM_MAP_MARKER_ALWAYS_SHOWN);
    Message(GM_MAP_UI_MARKER, 5000);
    ASSERT_EQ(m_layer->Pages().size(), 2u);
    EXPECT_EQ(m_layer->Slots().at(5000).icon, 16u);
    EXPECT_EQ(IGrModelFromHandle(m_layer->MarkersModel())->m_submodel.Count(), 2u);
    const std::vector<IQuadVertex> second = PartVertices(m_layer->MarkersModel(), 1);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_FLOAT_EQ(second[0].x, 40 - 16.0f);
    EXPECT_FLOAT_EQ(second[0].u, 0);
}

// Unexplored cells hide markers (a quad fully transparent) unless they are always shown; a point
// off the explored grid, negative or beyond, is unexplored; an explored change shows them.
TEST_F(GmMapMarkerLayerTest, MarkersInUnexploredCellsOrOffTheGridAreTransparent)
{
    SetExplored(2, 2, {false, false, false, false});
    Put(1, {10, 10});
    Put(2, {-10, 10});
    Put(3, {10, 100});
    Put(4, {-10, -10}, GM_MAP_MARKER_ALWAYS_SHOWN);
    Open();
    const std::map<uint32_t, bool> hidden = {{1, false}, {2, false}, {3, false}, {4, true}};
    for (const auto& [id, visible] : hidden)
        EXPECT_EQ(m_layer->Slots().at(id).visible, visible) << id;
    std::vector<IQuadVertex> v = PartVertices(m_layer->MarkersModel(), 0);
    EXPECT_EQ(v[0].colour, 0x00FFFFFFu);
    EXPECT_EQ(v[12].colour, 0xFFFFFFFFu);

    SetExplored(2, 2, {true, true, true, true});
    Message(GM_MAP_UI_EXPLORED, 0);
    EXPECT_TRUE(m_layer->Slots().at(1).visible);
    EXPECT_FALSE(m_layer->Slots().at(2).visible);
    v = PartVertices(m_layer->MarkersModel(), 0);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
}

// A removed marker keeps its cell, transparent; coming back under the same id it takes the same
// cell, and a new marker takes the next one.
TEST_F(GmMapMarkerLayerTest, ARemovedMarkerKeepsItsCellAndComesBackToIt)
{
    Put(7, {10, 10}, GM_MAP_MARKER_ALWAYS_SHOWN);
    Put(9, {50, 10}, GM_MAP_MARKER_ALWAYS_SHOWN);
    Open();
    m_fake.markers.erase(7);
    Message(GM_MAP_UI_MARKER, 7);
    EXPECT_FALSE(m_layer->Slots().at(7).visible);
    EXPECT_EQ(PartVertices(m_layer->MarkersModel(), 0)[0].colour, 0x00FFFFFFu);
    EXPECT_EQ(m_layer->HitTest(FramePointOf({10, 10})), 0u);

    Put(7, {30, 10}, GM_MAP_MARKER_ALWAYS_SHOWN);
    Message(GM_MAP_UI_MARKER, 7);
    Put(8, {40, 10}, GM_MAP_MARKER_ALWAYS_SHOWN);
    Message(GM_MAP_UI_MARKER, 8);
    EXPECT_EQ(m_layer->Slots().at(7).icon, 0u);
    EXPECT_EQ(m_layer->Slots().at(9).icon, 1u);
    EXPECT_EQ(m_layer->Slots().at(8).icon, 2u);
    EXPECT_TRUE(m_layer->Slots().at(7).visible);
}

// Within 13 screen pixels the nearer marker wins, at equal distance the lower id; a press on a
// marker is taken, and only an observer's sends it.
TEST_F(GmMapMarkerLayerTest, TheNearestMarkerIsHitAndOnlyAnObserverSendsIt)
{
    ViewFake().zoom = 2; // 13 screen pixels are 6.5 map units
    Put(20, {30, 32}, GM_MAP_MARKER_ALWAYS_SHOWN);
    Put(10, {34, 32}, GM_MAP_MARKER_ALWAYS_SHOWN);
    Open();
    const struct
    {
        Vec2 map;
        uint32_t hit;
    } cases[] = {
        {{30, 32}, 20}, {{31, 32}, 20}, {{33, 32}, 10},
        {{32, 32}, 10}, // as near 20 as 10: the first in id order
        {{40.4f, 32}, 10}, {{40.6f, 32}, 0}, {{30, 40}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_layer->HitTest(FramePointOf(c.map)), c.hit) << c.map.x << "," << c.map.y;

    FrameMouseMsg press{};
    const Vec2 p = FramePointOf({34, 32});
    press.x = p.x;
    press.y = p.y;
    uint32_t taken = 0;
    InContext([&] { taken = m_layer->OnMouseDown(press); });
    EXPECT_EQ(taken, 1u);
    EXPECT_TRUE(m_fake.picks.empty());
    m_fake.observer = true;
    InContext([&] { taken = m_layer->OnMouseDown(press); });
    EXPECT_EQ(m_fake.picks, std::vector<uint32_t>{10});
    const Vec2 empty = FramePointOf({50, 50});
    press.x = empty.x;
    press.y = empty.y;
    InContext([&] { taken = m_layer->OnMouseDown(press); });
    EXPECT_EQ(taken, 0u);
}

} // namespace
