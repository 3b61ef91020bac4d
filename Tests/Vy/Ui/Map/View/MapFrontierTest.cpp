#include "Vy/Ui/Map/View/MapFrontier.h"

#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using MapFrontier = GrCoreTest;

// The map's settings: h = 0.05 near a point, 1/26 at 500 units falling linearly to 0 at 1000.
double Potential(double d)
{
    if (d < 500)
        return 1 / (1 + 0.05 * d);
    if (d < 1000)
        return (1.0 / 26) * (1000 - d) / 500;
    return 0;
}

std::vector<GrVertexColorUv> Ribbon(const CMapFrontier& f, uint32_t style, std::vector<uint16_t>* indices,
                                    std::vector<MapFrontierNode>* nodesOut = nullptr,
                                    std::vector<int>* startsOut = nullptr)
{
    std::vector<MapFrontierNode> nodes;
    std::vector<int> starts;
    f.Trace(style, &nodes, &starts);
    std::vector<uint8_t> bytes;
    f.BuildRibbons(style, nodes, starts, &bytes, indices);
    std::vector<GrVertexColorUv> v(bytes.size() / sizeof(GrVertexColorUv));
    if (!bytes.empty())
        memcpy(v.data(), bytes.data(), bytes.size());
    if (nodesOut)
        *nodesOut = nodes;
    if (startsOut)
        *startsOut = starts;
    return v;
}

TEST_F(MapFrontier, PotentialsFallOffAsTheMapSetsThem)
{
    CMapFrontier f(0);
    f.SetControlPoint(1, 0, {0, 0});
    for (float d : {0.0f, 100.0f, 499.0f, 500.0f, 750.0f, 999.0f, 1000.0f, 1500.0f})
    {
        const double v = Potential(d);
        const MapFrontierSample own = f.Evaluate(0, {d, 0});
        EXPECT_NEAR(own.value, v / (1 + v), 1e-6) << d;
        EXPECT_EQ(own.other, 0.0f);
        const MapFrontierSample other = f.Evaluate(1, {0, d});
        EXPECT_NEAR(other.value, -v / (1 + v), 1e-6) << d;
        EXPECT_NEAR(other.other, v, 1e-6) << d;
        // The gradient points away from the own point (the ribbon's normal is its opposite).
        if (d > 0 && d < 1000)
        {
            EXPECT_GT(own.gradient.x, 0) << d;
        }
    }
    // The sample at the point itself has no direction, and no NaN.
    const MapFrontierSample at = f.Evaluate(0, {0, 0});
    EXPECT_EQ(at.gradient.x, 0.0f);
    EXPECT_EQ(at.gradient.y, 0.0f);
}

TEST_F(MapFrontier, TwoStatesMeetMidwayAndAreDrawnOnlyWhereTheOtherIsStrong)
{
    struct Case
    {
        float apart;
        double other; // the other potential on the contour
        bool drawn;
    };
    const Case cases[] = {
        {400, 1.0 / 11, false},  // 200 units from each: 0.091, below 0.17
        {150, 1.0 / 4.75, true}, // 75 from each: 0.21, above 0.18
        {170, 1.0 / 5.25, true},
    };
    for (const Case& c : cases)
    {
        CMapFrontier f(0);
        f.SetControlPoint(1, 0, {0, 0});
        f.SetControlPoint(2, 1, {c.apart, 0});
        std::vector<uint16_t> indices;
        std::vector<MapFrontierNode> nodes;
        std::vector<int> starts;
        const std::vector<GrVertexColorUv> v = Ribbon(f, 0, &indices, &nodes, &starts);
        ASSERT_FALSE(nodes.empty()) << c.apart;
        ASSERT_EQ(starts.size(), 1u) << c.apart;
        // One open chain across the whole raster, every node on the midline.
        unsigned length = 0;
        float lowest = INFINITY, highest = -INFINITY;
        for (int n = starts[0]; n != -1; n = nodes[n].next, ++length)
        {
            // Exact where the midline falls on a sample (75, 200), interpolated elsewhere.
            EXPECT_NEAR(nodes[n].position.x, c.apart / 2, c.apart == 170 ? 0.5f : 0.01f) << c.apart;
            lowest = std::min(lowest, nodes[n].position.y);
            highest = std::max(highest, nodes[n].position.y);
            if (std::fabs(nodes[n].position.y) < 1)
            {
                EXPECT_NEAR(nodes[n].other, c.other, c.apart == 170 ? 5e-3 : 1e-4) << c.apart;
            }
        }
        EXPECT_EQ(length, nodes.size());
        EXPECT_GT(highest - lowest, 1000) << c.apart;
        EXPECT_EQ(!indices.empty(), c.drawn) << c.apart;
        if (!c.drawn)
            continue;
        EXPECT_EQ(indices.size() % 6, 0u);
        // The ribbon: v = 0 on the contour, v = 1 32 units towards the own point; opaque at y = 0.
        for (size_t k = 0; k + 1 < v.size(); k += 2)
        {
            EXPECT_EQ(v[k].v, 1.0f);
            EXPECT_EQ(v[k + 1].v, 0.0f);
            if (std::fabs(v[k + 1].y) < 1)
            {
                EXPECT_NEAR(v[k].x, c.apart / 2 - 32, 0.5f);
                EXPECT_EQ(v[k].color, 0xFFFFFFFFu);
            }
        }
    }
}

TEST_F(MapFrontier, ALocationRingedByOthersMakesOneLoop)
{
    CMapFrontier f(0);
    f.SetControlPoint(1, 0, {0, 0});
    f.SetControlPoint(2, 1, {300, 0});
    f.SetControlPoint(3, 1, {-300, 0});
    f.SetControlPoint(4, 1, {0, 300});
    f.SetControlPoint(5, 1, {0, -300});
    std::vector<uint16_t> indices;
    std::vector<MapFrontierNode> nodes;
    std::vector<int> starts;
    Ribbon(f, 0, &indices, &nodes, &starts);
    // The own area around the centre is closed; further out, where only others reach, nothing.
    unsigned loops = 0;
    for (int start : starts)
    {
        unsigned length = 1;
        int n = nodes[start].next;
        for (; n != -1 && n != start; n = nodes[n].next)
            ++length;
        if (n == start)
        {
            ++loops;
            EXPECT_GT(length, 8u);
        }
    }
    EXPECT_EQ(loops, 1u);
}

TEST_F(MapFrontier, LongChainsWrapTheirTextureAndStartANewStrip)
{
    CMapFrontier f(0);
    const uint32_t grey = 0xFF808080;
    const HGrMaterial material = GrMaterialCreateSolidColor(&grey);
    f.SetStyle(0, material, 100); // about 78 u a segment
    HandleClose(material);
    f.SetControlPoint(1, 0, {0, 0});
    f.SetControlPoint(2, 1, {150, 0});
    std::vector<uint16_t> indices;
    const std::vector<GrVertexColorUv> v = Ribbon(f, 0, &indices);
    ASSERT_FALSE(v.empty());
    unsigned restarts = 0;
    for (size_t k = 0; k < v.size(); ++k)
    {
        EXPECT_LT(std::fabs(v[k].u), 1000 + 200) << k;
        if (k >= 2 && k % 2 == 0 && v[k].u < v[k - 2].u)
            ++restarts;
    }
    EXPECT_GT(restarts, 0u);
    // Six indices a quad, each over four vertices of its strip.
    for (size_t q = 0; q < indices.size(); q += 6)
    {
        EXPECT_EQ(indices[q + 1], indices[q] + 1);
        EXPECT_EQ(indices[q + 2], indices[q] + 2);
        EXPECT_EQ(indices[q + 5], indices[q] + 3);
    }
}

TEST_F(MapFrontier, RefreshingMarksStylesOnlyForRealChangesAndNaNBoundsKeepTheLastFrontier)
{
    // The recording device refuses the two-stage material: the styles take the one-layer one.
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(device);
    CMapFrontier f(MAP_FRONTIER_WORLD);
    std::vector<MapFrontierLocation> locations = {
        {10, 1000, 2000, 0}, {11, 1150, 2000, 1}, {12, 0, 500, 1}, {13, 4000, 4000, 4}};
    f.RefreshControlPoints(locations);
    std::vector<HGrModel> models;
    f.CollectModels(&models);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_FALSE(f.IsDirty(0));
    EXPECT_FALSE(f.IsDirty(1));
    const CGrModel* first = IGrModelFromHandle(models[0]);
    // The same locations again (within 0.001): nothing to redo.
    f.RefreshControlPoints(locations);
    EXPECT_FALSE(f.IsDirty(0));
    // A location turning to flags 4 loses its point.
    locations[1].flags = 4;
    f.RefreshControlPoints(locations);
    EXPECT_TRUE(f.IsDirty(0));
    std::vector<HGrModel> alone;
    f.CollectModels(&alone);
    EXPECT_TRUE(alone.empty()); // one state alone has no border
    for (HGrModel m : alone)
        HandleClose(m);
    locations[1].flags = 1;
    f.RefreshControlPoints(locations);
    std::vector<HGrModel> again;
    f.CollectModels(&again);
    ASSERT_EQ(again.size(), 2u);
    // A point at an infinite position: the bounds are not numbers, the frontier stays.
    f.SetControlPoint(20, 0, {INFINITY, 0});
    EXPECT_FALSE(f.CalculateRasterBounds().valid);
    std::vector<HGrModel> kept;
    f.CollectModels(&kept);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(IGrModelFromHandle(kept[0]), IGrModelFromHandle(again[0]));
    EXPECT_NE(first, nullptr);
    for (auto* list : {&models, &again, &kept})
        for (HGrModel m : *list)
            HandleClose(m);
    // Other worlds draw nothing.
    CMapFrontier other(1);
    other.RefreshControlPoints(locations);
    std::vector<HGrModel> none;
    other.CollectModels(&none);
    EXPECT_TRUE(none.empty());
    HandleClose(device);
}

} // namespace

// Points so far out that the raster's height rounds to nothing while its width is endless: no
// samples by their product, but far too many columns; refused like any raster beyond the limit.
TEST_F(MapFrontier, ARasterOfNoRowsAndEndlessColumnsIsRefused)
{
    CMapFrontier f(0);
    f.SetControlPoint(1, 0, {-1e32f, 1e38f});
    f.SetControlPoint(2, 1, {1e32f, 1e38f});
    EXPECT_FALSE(f.CalculateRasterBounds().valid);
    std::vector<MapFrontierNode> nodes;
    std::vector<int> starts;
    f.Trace(0, &nodes, &starts);
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(starts.empty());
}
