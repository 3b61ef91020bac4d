#include "Vy/Ui/Map/View/GmMapView.h"

#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

constexpr float ABSENT = std::numeric_limits<float>::infinity();
constexpr float PI = std::numbers::pi_v<float>;

// Every chunk file there at once, each a solid colour; the draw calls as groups of models.
std::vector<std::vector<HGrModel>>* s_viewGroups = nullptr;

const MapChunkFiles kViewFiles = {
    [](uint32_t, uint32_t x, uint32_t y) -> void* { return (void*)(uintptr_t)(y * 100 + x + 1); },
    [](void*) { return true; },
    [](void*) {
        const uint32_t colour = 0xFF405060;
        return GrTextureCreateSolidColor(&colour);
    },
    [](void*) {},
    [](HGrMaterial) { return true; },
    [] { return MapExploredGrid{nullptr, 0, 0, 0}; },
};

const GmMapViewEnv kViewEnv = {&kViewFiles, nullptr,
                               [](unsigned count, const HGrModel* models) {
                                   s_viewGroups->emplace_back(models, models + count);
                               }};

uint32_t Colour(HGrModel model)
{
    return IGrModelFromHandle(model)->m_submodel[0]->color;
}

uint32_t Alpha(HGrModel model)
{
    return Colour(model) >> 24;
}

bool Enabled(HGrModel model)
{
    return IGrModelFromHandle(model)->m_submodel[0]->enabled != 0;
}

class GmMapViewTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice()); // the frustum the draws bind to
        ASSERT_TRUE(m_device);
        s_viewGroups = &m_groups;
    }
    void TearDown() override
    {
        s_viewGroups = nullptr;
        HandleClose(m_device);
        GrCoreTest::TearDown();
    }
    // World 1 (4 x 8 chunks) showing the map's top-left 1000 x 1000 units.
    void Show(GmMapView& view)
    {
        view.SetVisibleArea({0, 0, 1000, 1000});
        view.SetViewRect({0, 0, 1000, 1000});
        view.SetTransparency(1);
    }
    std::vector<std::vector<HGrModel>> m_groups;
    HGrDevice m_device;
};

TEST_F(GmMapViewTest, NothingShowsUntilTheTransparencyIsSetAndOutOfRangeValuesAreRefused)
{
    GmMapView view(1, 0, &kViewEnv);
    view.SetVisibleArea({0, 0, 1000, 1000});
    view.Draw();
    ASSERT_FALSE(m_groups.empty());
    EXPECT_EQ(Alpha(view.ParchmentModel()), 0u);
    view.SetTransparency(1);
    view.SetTransparency(1.5f); // refused, 1 kept
    view.SetBlend(-0.1f);       // refused, 1 kept
    m_groups.clear();
    view.Draw();
    EXPECT_EQ(Alpha(view.ParchmentModel()), 255u);
    EXPECT_EQ(m_groups.size(), 4u); // parchment, chunks, overlay, border: no satellite at blend 1
}

TEST_F(GmMapViewTest, DrawGroupsFollowTheBlendAmount)
{
    GmMapView view(1, GM_MAP_VIEW_FLAG_DRIFT, &kViewEnv);
    Show(view);
    // 1000 units need ceil(1000 / 512) + 1 = 3 columns and rows, all loaded at the first fill.
    ASSERT_EQ(view.ChunkColumns(), 3u);
    ASSERT_EQ(view.Chunks().TileCount(), 9u);
    const HGrModel parchment = view.ParchmentModel(), satellite = view.SatelliteModel();
    const HGrModel overlay = view.OverlayModel(), border = view.FadeBorderModel();
    const HGrModel driftA = view.DriftModel(0), driftB = view.DriftModel(1);
    const HGrModel chunk = view.Chunks().Find(0, 0)->model;
    ASSERT_TRUE(parchment && satellite && overlay && border && driftA && driftB && chunk);
    const std::vector<HGrModel> last = {driftB, driftA, border};

    struct Case
    {
        float blend;
        unsigned chunkAlpha, satelliteAlpha, overlay, driftA;
        size_t groups;
    } cases[] = {
        // Blend 1: parchment, chunks, overlay, last group; drift A gone.
        {1, 255, 0, 255, 0, 4},
        // Blend 0.5: chunks at 0.5^(1/4), then the satellite at 0.5; drift A fully shown.
        {0.5f, 214, 127, 127, 255, 5},
        // Blend 0: parchment, satellite, overlay at 0, last group.
        {0, 0, 255, 0, 255, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blend);
        m_groups.clear();
        view.SetBlend(c.blend);
        view.Draw();
        ASSERT_EQ(m_groups.size(), c.groups);
        EXPECT_EQ(m_groups.front(), std::vector<HGrModel>{parchment});
        EXPECT_EQ(m_groups.back(), last);
        EXPECT_EQ(m_groups[m_groups.size() - 2], std::vector<HGrModel>{overlay});
        EXPECT_EQ(Colour(overlay), c.overlay * 0x01010101u);
        EXPECT_EQ(Colour(driftB), c.overlay * 0x01010101u);
        EXPECT_EQ(Colour(driftA), c.driftA << 24 | 0xFFFFFFu);
        EXPECT_EQ(Colour(border), 0xFFFFFFFFu);
        if (c.blend > 0)
        {
            EXPECT_EQ(m_groups[1].size(), 9u);
            EXPECT_EQ(Alpha(chunk), c.chunkAlpha);
        }
        if (c.blend < 1)
        {
            EXPECT_EQ(m_groups[m_groups.size() - 3], std::vector<HGrModel>{satellite});
            EXPECT_EQ(Alpha(satellite), c.satelliteAlpha);
            EXPECT_EQ(view.DrawnMarker(), 1u); // the satellite layer came last
        }
    }
}

TEST_F(GmMapViewTest, ChunkWindowFollowsTheVisibleArea)
{
    GmMapView view(1, 0, &kViewEnv);
    view.SetVisibleArea({600, 1100, 1100, 1600});
    EXPECT_EQ(view.FirstChunkX(), 1);
    EXPECT_EQ(view.FirstChunkY(), 2);
    EXPECT_EQ(view.ChunkColumns(), 2u);
    EXPECT_EQ(view.ChunkRows(), 2u);
    // A move keeps the window's size; a size change under 0.01 is ignored.
    view.SetVisibleArea({-10, 0, 490.005f, 500});
    EXPECT_EQ(view.FirstChunkX(), -1);
    EXPECT_EQ(view.ChunkColumns(), 2u);
    view.SetVisibleArea({0, 0, 1025, 500});
    EXPECT_EQ(view.ChunkColumns(), 4u);
}

TEST_F(GmMapViewTest, ViewRectOnlyGrowsTheOuterBoundsAndSetBoundsReplacesThem)
{
    GmMapView view(1, 0, &kViewEnv);
    // World 1's bounds: 286, 190, 1536, 1440 in map units.
    const MapModelRect start = view.OuterBounds();
    EXPECT_EQ(start.left, 286);
    EXPECT_EQ(start.bottom, -1440);
    view.SetViewRect({100, 300, 900, 1500});
    MapModelRect outer = view.OuterBounds();
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.bottom, -1500);
    EXPECT_EQ(outer.right, 1536);
    EXPECT_EQ(outer.top, -190);
    view.SetViewRect({300, 300, 400, 400});
    outer = view.OuterBounds();
    EXPECT_EQ(outer.left, 100);
    view.SetBounds({0, 0, 500, 600});
    outer = view.OuterBounds();
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.bottom, -600);
    EXPECT_EQ(outer.right, 500);
    EXPECT_EQ(outer.top, 0);
}

TEST_F(GmMapViewTest, TheQuestMarkerSpinsAndFadesNearThePlayer)
{
    GmMapView view(1, 0, &kViewEnv);
    Show(view);
    view.SetReferencePoint({400, 400});
    view.SetMarkers(7, {ABSENT, ABSENT}, {400, 418});
    EXPECT_EQ(view.Selection(), 7);
    EXPECT_FALSE(Enabled(view.MarkerModel(0)));
    EXPECT_TRUE(Enabled(view.MarkerModel(1)));
    // One turn every 16 s, backwards: 4 s later a quarter turn short of a full one.
    view.Update(4);
    EXPECT_NEAR(view.MarkerAngle(1), 1.5f * PI, 1e-4f);
    view.Draw();
    m_groups.clear();
    view.DrawMarker();
    ASSERT_EQ(m_groups.size(), 1u);
    EXPECT_EQ(m_groups[0], std::vector<HGrModel>{view.MarkerModel(1)});
    // 18 of the 36 units of the fade: half of 255.
    EXPECT_EQ(view.DrawnMarkerAlpha(), 127u);
    view.ClearMarkers();
    EXPECT_EQ(view.Selection(), -1);
    m_groups.clear();
    view.DrawMarker();
    EXPECT_TRUE(m_groups.empty());
}

TEST_F(GmMapViewTest, TheAreaMarkerPointsAwayFromTheZoneCentreOrFromThePlayer)
{
    GmMapView view(1, 0, &kViewEnv);
    view.SetZoneRect(400, 400, 600, 600);
    view.SetReferencePoint({500, 500});
    // East of the centre, the player at the centre: points east (angle 0).
    view.SetMarkers(1, {700, 500}, {ABSENT, ABSENT});
    EXPECT_NEAR(view.MarkerAngle(0), 0, 1e-5f);
    // North of the centre (map y down), the player beyond it: the centre's way leads back
    // toward the player, so it points away from the player (south, -pi/2 in model space).
    view.SetReferencePoint({500, 200});
    view.SetMarkers(1, {500, 300}, {ABSENT, ABSENT});
    EXPECT_NEAR(view.MarkerAngle(0), -PI / 2, 1e-5f);
    // Drawn at blend 1 only.
    Show(view);
    view.Draw();
    EXPECT_EQ(view.DrawnMarker(), 0u);
    view.SetBlend(0.5f);
    view.Draw();
    EXPECT_EQ(view.DrawnMarker(), 1u);
}

TEST_F(GmMapViewTest, SatelliteTilesHoldFourPixelsAnExploredCell)
{
    // World 1: 4 chunks across = 64 cells = 256 pixels, in 1 x 2 tiles.
    GmMapView view(1, 0, &kViewEnv);
    EXPECT_EQ(view.SatelliteSide(), 256u);
    EXPECT_EQ(view.SatelliteTextures().size(), 2u);
    // World 0: 16 chunks across in 2 x 4 tiles of 512.
    GmMapView big(0, 0, &kViewEnv);
    EXPECT_EQ(big.SatelliteSide(), 512u);
    EXPECT_EQ(big.SatelliteTextures().size(), 8u);
}

// The travel marks the footprint tests set: a grid of width x height cells, row by row.
struct IMarks
{
    int width = 0, height = 0;
    std::vector<uint16_t> cells;
};
IMarks* s_marks = nullptr;

const GmMapViewEnv kFootprintEnv = {&kViewFiles, nullptr,
                                    [](unsigned count, const HGrModel* models) {
                                        s_viewGroups->emplace_back(models, models + count);
                                    },
                                    [](int* width, int* height) -> const uint16_t* {
                                        *width = s_marks->width;
                                        *height = s_marks->height;
                                        return s_marks->cells.empty() ? nullptr : s_marks->cells.data();
                                    }};

// The footprint quads' corners in model space, four a mark.
std::vector<Vec2> FootprintCorners(HGrModel model)
{
    const GrGeosetData* data = IGrModelFromHandle(model)->m_submodel[0]->geoset->m_data;
    std::vector<float> words(data->vertexCount * data->stride / sizeof(float));
    memcpy(words.data(), data->vertices.Ptr(), words.size() * sizeof(float));
    std::vector<Vec2> out;
    for (size_t k = 0; k < data->vertexCount; ++k)
        out.push_back({words[k * data->stride / 4], words[k * data->stride / 4 + 1]});
    return out;
}

TEST_F(GmMapViewTest, FootprintsShowTheTravelMarksAndAreRebuiltWhenThePlayerEntersAnotherMarkCell)
{
    // Zone (100, 200)-(400, 500) in map units; a mark cell is 1152 zone units = 12 map units.
    IMarks marks;
    s_marks = &marks;
    marks.width = 3;
    marks.height = 2;
    marks.cells = {0x8000, 0, 0,                               // a mark at the cell's corner
                   0, 0, (uint16_t)(0x8000 | 21 << 6 | 42)}; // 42 / 63 across, 21 / 63 down
    GmMapView view(1, 0, &kFootprintEnv);
    Show(view);
    view.SetZoneRect(100, 200, 400, 500);
    view.SetReferencePoint({101, 499}); // mark cell (0, 0)
    view.Draw();
    EXPECT_FALSE(view.FootprintModel()) << "not shown";

    view.SetFootprintsShown(1);
    m_groups.clear();
    view.Draw();
    ASSERT_TRUE(view.FootprintModel());
    EXPECT_EQ(view.FootprintCount(), 2u);
    // The points (100, 500) and (100 + 12 x (2 + 42 / 63), 500 - 12 x (1 + 21 / 63)) = (132, 484),
    // each a quad 8 units wide at (x, -y).
    const std::vector<Vec2> expected = {{96, -504}, {104, -504}, {96, -496}, {104, -496},
                                        {128, -488}, {136, -488}, {128, -480}, {136, -480}};
    const std::vector<Vec2> corners = FootprintCorners(view.FootprintModel());
    ASSERT_EQ(corners.size(), expected.size());
    for (size_t k = 0; k < corners.size(); ++k)
    {
        EXPECT_NEAR(corners[k].x, expected[k].x, 0.01f) << k;
        EXPECT_NEAR(corners[k].y, expected[k].y, 0.01f) << k;
    }
    // Drawn in the last group, before the border, at the overlay's colour.
    ASSERT_FALSE(m_groups.empty());
    const std::vector<HGrModel>& last = m_groups.back();
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0], view.FootprintModel());
    EXPECT_EQ(Colour(view.FootprintModel()), 0xFFFFFFFFu);

    // A new mark while the player stays in the cell changes nothing; the next cell rebuilds.
    marks.cells[1] = 0x8000;
    view.Draw();
    EXPECT_EQ(view.FootprintCount(), 2u);
    view.SetReferencePoint({113, 499});
    view.Draw();
    EXPECT_EQ(view.FootprintCount(), 3u);
    // A point far outside the zone clamps to the grid's corner cell; no marks keeps the quads.
    view.SetReferencePoint({-5000, 90000});
    marks.cells.clear();
    view.Draw();
    EXPECT_EQ(view.FootprintCount(), 3u);
    s_marks = nullptr;
}

TEST_F(GmMapViewTest, TravelMarksCountFromTheMapsCornerWhenTheZoneIsLargerThanTheMap)
{
    // A map of 128 x 64 map units drawn at the top left of a larger zone (225, 724)-(1013, 1662):
    // its positions convert from the zone's top (y = 724 + (map top - world y) / 96), so its
    // south-west corner, where the marks' grid starts, is the map point (225, 788), not the zone's
    // lower left (225, 1662). A mark 6 / 63 into cell (1, 0) and one 63 / 63 up cell (0, 1).
    IMarks marks;
    s_marks = &marks;
    marks.width = 11;
    marks.height = 6;
    marks.cells.assign(11 * 6, 0);
    marks.cells[1] = (uint16_t)(0x8000 | 6);
    marks.cells[11] = (uint16_t)(0x8000 | 63 << 6);
    GmMapView view(1, 0, &kFootprintEnv);
    Show(view);
    view.SetZoneRect(225, 724, 1013, 1662);
    view.SetMarkOrigin({225, 788});
    view.SetFootprintsShown(1);
    view.SetReferencePoint({240, 786}); // mark cell (1, 0)
    view.Draw();
    ASSERT_TRUE(view.FootprintModel());
    ASSERT_EQ(view.FootprintCount(), 2u);
    // (225 + 12 x (1 + 6 / 63), 788) = (238.142857, 788) and (225, 788 - 12 x 2) = (225, 764).
    const std::vector<Vec2> corners = FootprintCorners(view.FootprintModel());
    ASSERT_EQ(corners.size(), 8u);
    EXPECT_NEAR(corners[0].x, 238.142857f - 4, 0.01f);
    EXPECT_NEAR(corners[0].y, -788.0f - 4, 0.01f);
    EXPECT_NEAR(corners[4].x, 225.0f - 4, 0.01f);
    EXPECT_NEAR(corners[4].y, -764.0f - 4, 0.01f);
    s_marks = nullptr;
}

} // namespace
