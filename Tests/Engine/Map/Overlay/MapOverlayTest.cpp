#include "Engine/Map/Overlay/MapOverlay.h"

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Builders that count their calls and cut a small triangle each time.
struct Cuts
{
    unsigned prop = 0, circle = 0, quad = 0;
    // When false, the builders still count the call but leave the geoset alone and report no
    // change.
    bool change = true;
    // Corners from the latest quad call, already turned and placed in the world.
    Vec2 corners[4] = {};
};

HGrGeoset NewTriangle()
{
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t idx[3] = {0, 1, 2};
    return GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, idx, 0);
}

// Follows the builders' contract: true means the geoset was replaced, false means the caller keeps
// the one it has.
bool ICut(Cuts* c, HGrGeoset* geoset)
{
    if (!c->change)
        return false;
    // The old mesh has to be released before its handle is overwritten, or each rebuild would leak
    // one.
    HandleCloseSafe(*geoset);
    *geoset = NewTriangle();
    return true;
}

// The callbacks capture nothing and reach the counters through the user pointer, so the Cuts must
// outlive the update that uses the result.
MapOverlayBuilders Builders(Cuts* cuts)
{
    MapOverlayBuilders b = {};
    b.user = cuts;
    b.prop = [](void* u, const MapOverlayPosition&, float, HGrGeoset* g, uint32_t*)
    {
        ++((Cuts*)u)->prop;
        return ICut((Cuts*)u, g);
    };
    b.circle = [](void* u, const Circle&, HGrGeoset* g, uint32_t*)
    {
        ++((Cuts*)u)->circle;
        return ICut((Cuts*)u, g);
    };
    b.quad = [](void* u, const Vec2 corners[4], HGrGeoset* g, uint32_t*)
    {
        Cuts* c = (Cuts*)u;
        ++c->quad;
        // The array parameter is really a pointer into the caller's data, so the values are copied
        // out for the test to read after the update.
        for (unsigned i = 0; i < 4; ++i)
            c->corners[i] = corners[i];
        return ICut(c, g);
    };
    return b;
}

class MapOverlayTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        MapOverlaySystemInit(&m_system);
        m_texture = GrTextureCreateFromFile(u"Overlay\\Ring.dds", 0);
    }
    void TearDown() override
    {
        // The fixture holds one reference per listed overlay and gives it up while the system
        // still exists. A test that releases an overlay itself must also take it off the list.
        for (CMapOverlay* o : m_overlays)
            o->DecRef();
        MapOverlaySystemDestroy(&m_system);
        HandleClose(m_texture);
        GrCoreTest::TearDown();
    }
    CMapOverlay* Circle(float radius, unsigned layers = 1, const uint32_t* flags = nullptr)
    {
        // All layers share the one texture; flags, when given, needs one entry per layer.
        const std::vector<HGrTexture> textures(layers, m_texture);
        m_overlays.push_back(MapOverlayCreateCircle(&m_system, radius, layers, textures.data(), flags));
        return m_overlays.back();
    }
    CMapOverlay* RectOverlay(const Rect& r)
    {
        m_overlays.push_back(MapOverlayCreateRect(&m_system, r, 1, &m_texture, nullptr));
        return m_overlays.back();
    }
    // Runs one update and returns how many models were handed out for drawing, which is separate
    // from how many meshes were built.
    unsigned Step(float dt = 0.1f)
    {
        TArray<HGrModel> models{8};
        MapOverlayUpdateAll(&m_system, Builders(&m_cuts), dt, &models);
        return models.Count();
    }

    MapOverlaySystem m_system;
    HGrTexture m_texture;
    std::vector<CMapOverlay*> m_overlays;
    Cuts m_cuts;
};

} // namespace

TEST_F(MapOverlayTest, ShapesAreWidenedToAtLeastOneUnit)
{
    const CMapOverlay* small = Circle(0.2f);
    // The radius 0.2 is raised to 1, and the texture spans the diameter: 1 / (2 x 1) = 0.5.
    EXPECT_EQ(1.0f, small->radius);
    EXPECT_EQ(0.5f, small->textureScale.x);
    EXPECT_EQ(MAP_OVERLAY_CIRCLE, small->flags);

    const CMapOverlay* thin = RectOverlay({0, 0, 0.25f, 6});
    EXPECT_EQ(1.0f, thin->rect.x1);
    // The width 0.25 becomes 1 while the height stays 6, so the radius is half the diagonal:
    // sqrt(1 + 36) / 2.
    EXPECT_FLOAT_EQ(std::sqrt(37.0f) / 2, thin->radius);
    EXPECT_FLOAT_EQ(1.0f, thin->textureScale.x);
    EXPECT_FLOAT_EQ(-1.0f / 6, thin->textureScale.y);
    EXPECT_EQ(0xFFFFFFFFu, thin->color);
    ASSERT_EQ(1u, thin->m_layerArray.Count());
    EXPECT_EQ(0.5f, thin->m_layerArray[0].params[MAP_OVERLAY_ALPHA_AMOUNT]);
    EXPECT_EQ(2.0f, thin->m_layerArray[0].params[MAP_OVERLAY_SIZE_FREQUENCY]);
}

TEST_F(MapOverlayTest, RebuildRules)
{
    CMapOverlay* o = Circle(10);
    EXPECT_EQ(0u, Step()) << "no position yet: nothing built, nothing drawn";
    EXPECT_EQ(0u, m_cuts.circle);

    MapOverlaySetPosition(o, {100, 200, 0, 0}, {1, 0});
    EXPECT_EQ(1u, Step());
    EXPECT_EQ(1u, m_cuts.circle);
    EXPECT_EQ(1u, Step());
    EXPECT_EQ(1u, m_cuts.circle) << "nothing changed";

    // Only the last member of the position differs, and that alone is no reason to rebuild.
    MapOverlaySetPosition(o, {100, 200, 0, 7}, {1, 0});
    Step();
    EXPECT_EQ(1u, m_cuts.circle) << "the same place and direction again";

    MapOverlaySystemSetDirty(&m_system);
    Step();
    EXPECT_EQ(2u, m_cuts.circle) << "the camera moved";

    // Hidden or transparent: neither built nor drawn, and the rebuild waits.
    MapOverlaySetPosition(o, {300, 200, 0, 0}, {1, 0});
    // The move just before has marked the overlay dirty; hiding it must postpone that rebuild, not
    // lose it.
    MapOverlaySetHidden(o, true);
    EXPECT_EQ(0u, Step());
    MapOverlaySetHidden(o, false);
    MapOverlaySetAlpha(o, 0);
    EXPECT_EQ(0u, Step());
    EXPECT_EQ(2u, m_cuts.circle);
    EXPECT_TRUE(o->flags & MAP_OVERLAY_DIRTY);
    MapOverlaySetAlpha(o, 255);
    EXPECT_EQ(1u, Step());
    EXPECT_EQ(3u, m_cuts.circle);

    // A builder that reports no change keeps the model; a prop plane goes to the prop builder.
    m_cuts.change = false;
    // The third member, 4, selects the prop builder. It is called but reports no change, so the
    // mesh cut for the circle stays and is still drawn.
    MapOverlaySetPosition(o, {300, 200, 4, 0}, {1, 0});
    EXPECT_EQ(1u, Step());
    EXPECT_EQ(1u, m_cuts.prop);

    // Shape changes are rebuilds too.
    MapOverlaySetRadius(o, 20);
    // The overlay is still on plane 4, so the new radius shows up in the prop count and not in the
    // circle count.
    Step();
    EXPECT_EQ(2u, m_cuts.prop);
}

TEST_F(MapOverlayTest, RectangleCornersTurnWithTheDirection)
{
    CMapOverlay* o = RectOverlay({-2, -1, 2, 1});
    struct Case
    {
        Vec2 direction;
        Vec2 first; // corner (x0, y0) = (-2, -1) around (100, 50)
    };
    // (x + dy u - dx v, y + dx u + dy v) for corner (u, v).
    const Case cases[] = {{{1, 0}, {101, 48}}, {{0, 1}, {98, 49}}};
    // For direction (1, 0) the corner (-2, -1) gives (100 + 1, 50 - 2) = (101, 48); for (0, 1) it
    // gives (100 - 2, 50 - 1) = (98, 49).
    for (const Case& c : cases)
    {
        MapOverlaySetPosition(o, {100, 50, 0, 0}, c.direction);
        Step();
        EXPECT_FLOAT_EQ(c.first.x, m_cuts.corners[0].x);
        EXPECT_FLOAT_EQ(c.first.y, m_cuts.corners[0].y);
    }
    // Turning the same overlay in place counts as a change, so each direction caused one quad
    // build.
    EXPECT_EQ(2u, m_cuts.quad);
}

TEST_F(MapOverlayTest, LayerValidation)
{
    // Both layers pulse alpha and must agree on it; only layer 1 pulses size, so only there do the
    // size parameters matter.
    const uint32_t pulses[2] = {MAP_OVERLAY_LAYER_ALPHA_PULSE, MAP_OVERLAY_LAYER_ALPHA_PULSE | MAP_OVERLAY_LAYER_SIZE_PULSE};
    CMapOverlay* o = Circle(5, 2, pulses);
    EXPECT_TRUE(MapOverlayLayersValid(o)) << "the defaults agree";
    struct Case
    {
        const char* what;
        unsigned layer, param;
        float value;
        bool valid;
    };
    const Case cases[] = {
        {"alpha pulses at different frequencies", 1, MAP_OVERLAY_ALPHA_FREQUENCY, 3.0f, false},
        {"alpha pulses at different phases", 1, MAP_OVERLAY_ALPHA_PHASE, 0.5f, false},
        {"alpha amount 0", 0, MAP_OVERLAY_ALPHA_AMOUNT, 0.0f, false},
        {"size amount above 1", 1, MAP_OVERLAY_SIZE_AMOUNT, 1.5f, false},
        {"negative size frequency", 1, MAP_OVERLAY_SIZE_FREQUENCY, -1.0f, false},
        {"size amount on a layer without the size pulse", 0, MAP_OVERLAY_SIZE_AMOUNT, 5.0f, true},
        {"any rotation speed", 1, MAP_OVERLAY_ROTATE_SPEED, -9.0f, true},
    };
    for (const Case& c : cases)
    {
        // Writes straight into the layer, so the validator sees the bad value; restoring it
        // afterwards lets each case start from valid defaults.
        float& slot = o->m_layerArray[c.layer].params[c.param];
        const float saved = slot;
        slot = c.value;
        EXPECT_EQ(c.valid, MapOverlayLayersValid(o)) << c.what;
        slot = saved;
    }
    // Both layers change in one call, because 3.0 on one alone would be the frequency mismatch
    // rejected above.
    const MapOverlayParam both[2] = {{0, MAP_OVERLAY_ALPHA_FREQUENCY, 3.0f}, {1, MAP_OVERLAY_ALPHA_FREQUENCY, 3.0f}};
    MapOverlaySetParams(o, 2, both);
    EXPECT_EQ(3.0f, o->m_layerArray[1].params[MAP_OVERLAY_ALPHA_FREQUENCY]);
}

TEST_F(MapOverlayTest, AnimationPulsesAlphaAndCentresTheTexture)
{
    const uint32_t flags = MAP_OVERLAY_LAYER_ALPHA_PULSE | MAP_OVERLAY_LAYER_ROTATE;
    CMapOverlay* o = Circle(10, 1, &flags);
    MapOverlaySetPosition(o, {100, 200, 0, 0}, {1, 0});
    EXPECT_EQ(1u, Step(0.5f));
    ASSERT_TRUE(o->model);
    // t = 0.5 s at 0.5 Hz: c = cos(pi / 2) = 0, alpha = 255 x (1 - 0.5 x 0.5) = 191.25.
    CGrModel* model = IGrModelFromHandle(o->model);
    // Alpha is the top byte of the colour, and 191.25 is cut to 191.
    EXPECT_EQ(191u, model->m_submodel[0]->color >> 24);
    // The overlay's centre maps to the texture's centre whatever the rotation, and a point one
    // radius away lands half a texture away.
    const GrMatrix& m = model->m_textureTransform[0];
    // The points lie at z 0, so the matrix column for z is left out.
    auto apply = [&](float x, float y, unsigned row) { return m.m[row][0] * x + m.m[row][1] * y + m.m[row][3]; };
    EXPECT_NEAR(0.5, apply(100, 200, 0), 1e-4);
    EXPECT_NEAR(0.5, apply(100, 200, 1), 1e-4);
    // The scale is 1 / (2 x 10) = 0.05 per unit, so 10 units give 0.5. The length is compared
    // because the rotation spreads it over both coordinates.
    const float u = apply(110, 200, 0) - 0.5f, v = apply(110, 200, 1) - 0.5f;
    EXPECT_NEAR(0.5, std::hypot(u, v), 1e-4);
    // The model sits half a unit above the ground (z grows downward).
    EXPECT_EQ(-0.5f, IGrModelGetWorldTransform(model, 0)->m[2][3]);
}

// The layers' coordinates are the mesh's positions in camera space: the texture transform takes
// the frame's view back out, so the texture stays on the ground wherever the eye is.
TEST_F(MapOverlayTest, TheTextureFollowsTheGroundUnderAnyView)
{
    CMapOverlay* o = Circle(10);
    MapOverlaySetPosition(o, {100, 200, 0, 0}, {1, 0});
    // The pushed view confines the camera to this test; the update has to run before the pop to
    // see it.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {40, -300, -500}, {100, 200, 0}, {0, 0, -1});
    Step(0.1f);
    // Copied by value, since the current matrix changes with the pop.
    const GrMatrix view = *IGrTransformGetCurrent(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    ASSERT_TRUE(o->model);
    const GrMatrix& m = IGrModelFromHandle(o->model)->m_textureTransform[0];
    // Takes a ground point (z 0) into camera space, as the mesh positions are when the texture
    // transform gets them.
    const auto camera = [&](float x, float y)
    {
        float c[3];
        for (unsigned r = 0; r < 3; ++r)
            c[r] = view.m[r][0] * x + view.m[r][1] * y + view.m[r][3];
        return std::vector<float>(c, c + 3);
    };
    // Unlike ground points, camera-space points have a depth, so all three columns count here.
    const auto texture = [&](const std::vector<float>& c, unsigned row)
    { return m.m[row][0] * c[0] + m.m[row][1] * c[1] + m.m[row][2] * c[2] + m.m[row][3]; };
    const std::vector<float> centre = camera(100, 200), edge = camera(110, 200);
    EXPECT_NEAR(0.5, texture(centre, 0), 1e-3);
    EXPECT_NEAR(0.5, texture(centre, 1), 1e-3);
    EXPECT_NEAR(0.5, std::hypot(texture(edge, 0) - 0.5f, texture(edge, 1) - 0.5f), 1e-3);
}

TEST_F(MapOverlayTest, ClockRestartsWhenTheListEmpties)
{
    CMapOverlay* o = Circle(3);
    Step(2.0f);
    // The clock runs while an overlay exists, even one without a position that draws nothing.
    EXPECT_EQ(2.0, m_system.clock);
    o->DecRef();
    // The reference is already given up, so the list is cleared to keep TearDown from releasing it
    // again.
    m_overlays.clear();
    Step(1.0f);
    // A step with no overlays sets the clock to 0 instead of adding its 1.0 to reach 3.0.
    EXPECT_EQ(0.0, m_system.clock);
}
