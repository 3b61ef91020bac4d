// Agent shadows over a device that reports render targets and an empty current map: the texture
// pool by quality level, the proximity transition that hands the textures to the nearest shadows,
// the priority shadow, the models too large for a silhouette, the fade with eye distance and the
// darkness under the light.
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Vy/AgentView/AvShadow.h"
#include "Tests/Vy/AgentView/AvShadowWorld.h"

#include "Base/Rtl/Prop.h"
#include "Vy/Pref/Pref.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Services/MsProgress.h"

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

namespace
{

class AvShadowTest : public emtest::EngineModelTest
{
protected:
    void SetUp() override
    {
        emtest::EngineModelTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, GR_CAPS_RENDER_TARGETS);
        m_map = AvShadowWorldStart();
        ASSERT_TRUE(m_map);
        // A small figure: radius 20, 60 high.
        mdlfile::Model m = emtest::PlainModel();
        m.skeleton->cylinders = {{0, 20, 60, 0}, {1, 20, 60, 0}, {2, 20, 60, 0}};
        PutStream(4600, 2, mdlfile::Expanded(m));
    }
    void TearDown() override
    {
        for (Shadow& s : m_shadows)
        {
            HandleClose(s.shadow);
            HandleClose(s.model);
        }
        m_shadows.clear();
        AvShadowWorldEnd(m_map);
        HandleCloseSafe(m_device);
        emtest::EngineModelTest::TearDown();
    }

    struct Shadow
    {
        HModel model;
        HShadow shadow;
        Vec3 at;
    };
    // A shadow of a loaded figure standing at (x, 0, 0).
    Shadow& Add(float x, bool priority = false, float scale = 1)
    {
        HModel model = ModelCreateFromFile(Name(4600).c_str(), {x, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
        for (int i = 0; i < 100 && !ModelIsLoaded(model); ++i)
            Update(model, 0);
        EXPECT_TRUE(ModelIsLoaded(model));
        ModelSetScale(model, scale);
        const Vec3 at = {x, 0, 0};
        m_shadows.push_back({model, AvShadowCreate(model, &at, priority), at});
        return m_shadows.back();
    }
    // Every shadow updated by the seconds at an eye distance of 100.
    void UpdateAll(float seconds)
    {
        for (Shadow& s : m_shadows)
            AvShadowUpdate(s.shadow, s.model, &s.at, 0, seconds, 1, 100);
    }
    // The x of the shadows holding a texture, and checks that no texture is held twice.
    std::vector<float> Textured()
    {
        std::vector<float> xs;
        std::set<int32_t> indexes;
        for (Shadow& s : m_shadows)
        {
            const AvShadowInfo info = AvShadowGetInfo(s.shadow);
            EXPECT_EQ(info.group == -1, info.textureIndex == -1);
            if (info.textureIndex == -1)
                continue;
            EXPECT_TRUE(indexes.insert(info.textureIndex).second) << "texture " << info.textureIndex << " held twice";
            xs.push_back(s.at.x);
        }
        std::sort(xs.begin(), xs.end());
        return xs;
    }

    HGrDevice m_device;
    MapData* m_map = nullptr;
    std::deque<Shadow> m_shadows; // references stay valid as shadows are added
};

std::vector<float> Xs(float from, float to)
{
    std::vector<float> xs;
    for (float x = from; x <= to; x += 100)
        xs.push_back(x);
    return xs;
}

} // namespace

TEST_F(AvShadowTest, TheNineNearestTakeTheTexturesAfterOneTransition)
{
    ASSERT_EQ(AvShadowGetPoolSize(), 9u);
    for (float x = 1200; x >= 100; x -= 100) // made farthest first: the first nine take the textures
        Add(x);
    EXPECT_EQ(Textured(), Xs(400, 1200));

    AvShadowUpdateProximityAt({0, 0, 0});
    EXPECT_EQ(AvShadowGetTransitionCount(), 6u) << "three gain a texture, three lose one";
    AvShadowUpdateProximityAt({5000, 0, 0});
    EXPECT_EQ(AvShadowGetTransitionCount(), 6u) << "no second transition while one runs";

    UpdateAll(0.2f);
    AvShadowEndTransition();
    EXPECT_EQ(AvShadowGetTransitionCount(), 6u) << "still fading out";
    EXPECT_EQ(Textured(), Xs(400, 1200));
    EXPECT_NEAR(AvShadowGetInfo(m_shadows[0].shadow).alpha, 0.2f, 1e-5f);
    EXPECT_EQ(AvShadowGetInfo(m_shadows[4].shadow).alpha, 1.0f) << "x 800 keeps its texture and does not fade";

    UpdateAll(0.1f);
    AvShadowEndTransition();
    EXPECT_EQ(AvShadowGetTransitionCount(), 0u);
    EXPECT_EQ(Textured(), Xs(100, 900));
    const AvShadowInfo gained = AvShadowGetInfo(m_shadows[11].shadow); // x 100
    EXPECT_EQ(gained.alpha, 0.0f);
    UpdateAll(0.25f);
    EXPECT_EQ(AvShadowGetInfo(m_shadows[11].shadow).alpha, 1.0f) << "faded in";
    EXPECT_TRUE(AvShadowGetInfo(m_shadows[11].shadow).hasOverlay);

    // The same focus again: nothing changes hands.
    AvShadowUpdateProximityAt({0, 0, 0});
    EXPECT_EQ(AvShadowGetTransitionCount(), 0u);

    // The controlled agent's shadow takes a texture at once, however far: the textures go to the
    // nearest around it.
    Add(5000, true);
    EXPECT_EQ(AvShadowGetTransitionCount(), 0u);
    std::vector<float> expected = Xs(500, 1200);
    expected.push_back(5000);
    EXPECT_EQ(Textured(), expected);

    // A figure scaled past the silhouette limit is a blob for life, even nearest to the focus;
    // the priority shadow keeps its texture at any distance.
    Shadow& large = Add(0, false, 10);
    EXPECT_EQ(AvShadowGetInfo(large.shadow).group, -1);
    AvShadowUpdateProximityAt({0, 0, 0});
    UpdateAll(0.3f);
    AvShadowEndTransition();
    EXPECT_EQ(AvShadowGetInfo(large.shadow).textureIndex, -1);
    expected = Xs(100, 800);
    expected.push_back(5000);
    EXPECT_EQ(Textured(), expected);
}

TEST_F(AvShadowTest, AControlledFigureTooLargeForASilhouetteStillGathersTheTexturesRoundIt)
{
    for (float x = 1200; x >= 100; x -= 100) // made farthest first: the first nine take the textures
        Add(x);
    ASSERT_EQ(Textured(), Xs(400, 1200));
    Shadow& large = Add(0, true, 10);
    EXPECT_EQ(AvShadowGetInfo(large.shadow).group, -1) << "a blob for life";
    EXPECT_EQ(AvShadowGetTransitionCount(), 0u) << "handed over at once, not faded";
    EXPECT_EQ(Textured(), Xs(100, 900));
}

// Overlays lie on the map: a shadow made or updated while no map is loaded (a silhouette or the
// blob of a figure too large for one) takes none, and takes it at the first update with a map.
TEST_F(AvShadowTest, WithoutAMapShadowsWaitForOneToTakeTheirOverlays)
{
    PropSetSlot(PROP_SLOT_MAP, nullptr);
    Shadow& small = Add(100);
    Shadow& large = Add(300, false, 10);
    ASSERT_NE(AvShadowGetInfo(small.shadow).textureIndex, -1);
    ASSERT_EQ(AvShadowGetInfo(large.shadow).group, -1) << "a blob";
    UpdateAll(0.01f);
    EXPECT_FALSE(AvShadowGetInfo(small.shadow).hasOverlay);
    EXPECT_FALSE(AvShadowGetInfo(large.shadow).hasOverlay);

    PropSetSlot(PROP_SLOT_MAP, m_map);
    UpdateAll(0.01f);
    EXPECT_TRUE(AvShadowGetInfo(small.shadow).hasOverlay) << "not only after the next sample window";
    EXPECT_TRUE(AvShadowGetInfo(large.shadow).hasOverlay);
}

TEST_F(AvShadowTest, QualityLevelsRebuildThePool)
{
    Shadow& s = Add(100);
    const int32_t index = AvShadowGetInfo(s.shadow).textureIndex;
    ASSERT_NE(index, -1);
    AvShadowSetQuality(3);
    EXPECT_EQ(AvShadowGetInfo(s.shadow).textureIndex, index) << "the same level changes nothing";
    EXPECT_EQ(AvShadowGetPoolSize(), 9u);

    AvShadowSetQuality(4);
    PrefSetEnumIndex(AV_SHADOW_PREF, 4, 0);
    EXPECT_EQ(AvShadowGetPoolSize(), 32u);
    EXPECT_EQ(AvShadowDistanceMax(), 2500.0f);
    EXPECT_EQ(AvShadowGetInfo(s.shadow).textureIndex, -1) << "a blob until the next transition";
    AvShadowUpdateProximityAt({0, 0, 0});
    UpdateAll(0.3f);
    AvShadowEndTransition();
    EXPECT_NE(AvShadowGetInfo(s.shadow).textureIndex, -1);

    AvShadowSetQuality(1);
    EXPECT_EQ(AvShadowGetPoolSize(), 0u);
    EXPECT_EQ(AvShadowGetInfo(s.shadow).group, -1) << "every shadow a blob at once";
    // The far limit follows the preference, not the level in force (a cinematic's level 1).
    EXPECT_EQ(AvShadowDistanceMax(), 2500.0f);
    PrefSetEnumIndex(AV_SHADOW_PREF, 1, 0);
    EXPECT_EQ(AvShadowDistanceMax(), 1500.0f);
    Shadow& later = Add(200);
    EXPECT_EQ(AvShadowGetInfo(later.shadow).group, -1);

    // A level set while the module is down takes effect at the next start.
    AvShadowShutdown();
    AvShadowSetQuality(2);
    AvShadowInitialize();
    EXPECT_EQ(AvShadowGetPoolSize(), 1u);
}

TEST_F(AvShadowTest, FadesWithEyeDistanceBetween1000AndTheFarLimit)
{
    // The empty map has no light: the overlay's colour is white scaled by the fade.
    const struct
    {
        unsigned quality;
        float eyeDistance;
        uint32_t channel;
        bool shown;
    } cases[] = {
        {3, 900, 255, true}, {3, 1300, 102, true}, {4, 1300, 204, true}, {3, 1500, 0, false}, {3, 1600, 0, false},
    };
    for (const auto& c : cases)
    {
        AvShadowSetQuality(c.quality);
        PrefSetEnumIndex(AV_SHADOW_PREF, c.quality, 0);
        Shadow& s = Add(100);
        ASSERT_NE(AvShadowGetInfo(s.shadow).textureIndex, -1);
        m_recorder->TakeDump();
        const bool rendered = AvShadowUpdate(s.shadow, s.model, &s.at, 0, 0.01f, 1, c.eyeDistance);
        EXPECT_EQ(rendered, c.shown) << c.eyeDistance;
        // A rendered silhouette draws the figure into the scratch target and copies it over.
        const std::string dump = m_recorder->TakeDump();
        EXPECT_EQ(dump.find("SET_RENDER_TARGET") != std::string::npos, c.shown) << dump;
        EXPECT_EQ(dump.find("DRAW_GEOSET") != std::string::npos, c.shown) << dump;
        const AvShadowInfo info = AvShadowGetInfo(s.shadow);
        ASSERT_TRUE(info.hasOverlay);
        EXPECT_EQ(info.overlayColor, 0xFF000000u | c.channel << 16 | c.channel << 8 | c.channel)
            << "quality " << c.quality << ", distance " << c.eyeDistance;
        HandleClose(s.shadow);
        HandleClose(s.model);
        m_shadows.pop_back();
    }

    // A fade-out of half a second.
    Shadow& s = Add(100);
    AvShadowFadeOut(s.shadow, 0.5f);
    AvShadowUpdate(s.shadow, s.model, &s.at, 0, 0.25f, 1, 100);
    EXPECT_NEAR(AvShadowGetInfo(s.shadow).alpha, 0.5f, 1e-6f);
    EXPECT_FALSE(AvShadowUpdate(s.shadow, s.model, &s.at, 0, 0.25f, 1, 100)) << "gone at 0";
}

// A figure that shrinks to a point keeps its silhouette while the extents hold; once they shrink to
// nothing the overlay has no shape: it is hidden (an overlay takes no empty rectangle) and nothing
// is rendered into it, until the figure has a size again.
TEST_F(AvShadowTest, AFigureShrunkToAPointEmptiesItsShadow)
{
    // A figure shrunk to a point: nothing to cast.
    mdlfile::Model point = emtest::PlainModel();
    point.geometry->geosets = {mdlfile::QuadGeoset(0, 0, 0, 0, 0)};
    PutStream(4601, 2, mdlfile::Expanded(point));
    HModel nothing = ModelCreateFromFile(Name(4601).c_str(), {100, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
    for (int i = 0; i < 100 && !ModelIsLoaded(nothing); ++i)
        Update(nothing, 0);
    ASSERT_TRUE(ModelIsLoaded(nothing));

    Shadow& s = Add(100);
    ASSERT_NE(AvShadowGetInfo(s.shadow).textureIndex, -1);
    AvShadowUpdate(s.shadow, s.model, &s.at, 0, 0.01f, 1, 100);
    ASSERT_TRUE(AvShadowGetInfo(s.shadow).hasOverlay);
    EXPECT_FALSE(AvShadowGetInfo(s.shadow).overlayHidden);

    m_recorder->TakeDump();
    EXPECT_TRUE(AvShadowUpdate(s.shadow, nothing, &s.at, 0, 0.01f, 1, 100));
    std::string dump = m_recorder->TakeDump();
    EXPECT_NE(dump.find("SET_RENDER_TARGET"), std::string::npos) << "rendered within the old extents";
    EXPECT_FALSE(AvShadowGetInfo(s.shadow).overlayHidden);
    // Extents shrink to the largest of a window of 500 samples: the first window still holds the
    // figure's own sample, the second only empty ones.
    for (int i = 0; i < 1000; ++i)
        AvShadowUpdate(s.shadow, nothing, &s.at, 0, 0.01f, 1, 100);
    EXPECT_TRUE(AvShadowGetInfo(s.shadow).overlayHidden) << "the extents shrank to nothing";
    m_recorder->TakeDump();
    AvShadowUpdate(s.shadow, nothing, &s.at, 0, 0.01f, 1, 100);
    dump = m_recorder->TakeDump();
    EXPECT_EQ(dump.find("SET_RENDER_TARGET"), std::string::npos) << "nothing to draw into a hidden shape";

    AvShadowUpdate(s.shadow, s.model, &s.at, 0, 0.01f, 1, 100);
    const AvShadowInfo back = AvShadowGetInfo(s.shadow);
    EXPECT_TRUE(back.hasOverlay);
    EXPECT_FALSE(back.overlayHidden);
    HandleClose(nothing);
}

TEST(AvShadowLight, DarknessFollowsTheSunsLuminance)
{
    // Colours blue, green, red; k = min(1 - lum / 255 + offset, 0.75).
    const struct
    {
        uint8_t sun[3];
        float intensity, offset, k;
    } cases[] = {
        {{0, 0, 0}, 1, 0, 0.75f},          // dark: the cap
        {{255, 255, 255}, 1, 0, 0.0f},     // full white sun: lum 255
        {{0, 255, 0}, 1, 0.1f, 0.38484f}, // green only: 1 - 0.71516 + 0.1
        {{0, 0, 255}, 2, 0, 0.574658f},   // red at twice the intensity: 1 - 2 x 0.212671
        {{255, 255, 255}, 0.5f, 0.5f, 0.75f},
    };
    for (const auto& c : cases)
    {
        EnvLightGroup light = {};
        std::copy(c.sun, c.sun + 3, light.sunColor);
        light.sunIntensity = c.intensity;
        light.ambientIntensity = c.offset;
        EXPECT_NEAR(AvShadowDarkness(&light), c.k, 1e-5f);
    }
    EXPECT_EQ(AvShadowDarkness(nullptr), 0.75f);
}
