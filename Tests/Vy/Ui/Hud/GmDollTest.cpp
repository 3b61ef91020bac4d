// The character doll: the framing presets' points and fields of view worked by hand, the camera's
// selection and zoom rules, the eye and the light directions, and the frame's messages (equipment
// under the fixed-equipment style, a preset waiting for the model, the backdrop tint, a composite
// made on the first look and kept while one is handed over).
#include "Tests/Vy/Ui/Hud/GmDollFixture.h"

#include "Base/Rtl/Handle.h"
#include "Vy/Composite/Composite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr float kPi = 3.14159265f;

GmDollPointSource ISource(const Vec3& first, float scale = 1, float height = 0)
{
    GmDollPointSource s = {};
    s.first = first;
    s.direction = {0, 1, 0};
    s.scale = scale;
    s.height = height;
    return s;
}

float IDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

TEST(GmDollPresets, PointsAreThePresetsPointSetLoweredByTheOffsetUnlessTheModelFramesItself)
{
    const struct
    {
        unsigned preset;
        float offset, fov, eyeHeight;
    } rows[] = {
        {0, 8.7f, 0.22f, 0}, {2, -9.5f, 0.53f, 0}, {5, 0.1f, 0.18f, -27.7f}, {6, 34, 0.9075697f, 0},
        {12, 12, 0.4f, 0},   {13, 0, 0.25f, 0},
    };
    for (const auto& r : rows)
    {
        const GmDollPoint p = GmDollPresetPoint(r.preset, ISource({1, 2, -30}), 0.5f);
        EXPECT_FLOAT_EQ(p.point.x, 1) << r.preset;
        EXPECT_FLOAT_EQ(p.point.z, -30 - r.offset) << r.preset;
        EXPECT_FLOAT_EQ(p.fov, r.fov) << r.preset;
        EXPECT_FLOAT_EQ(p.eyeHeight, r.eyeHeight) << r.preset;
        EXPECT_FALSE(p.face) << r.preset;
        EXPECT_FLOAT_EQ(p.yawGoal, 0.5f) << r.preset; // no turn
    }
    GmDollPointSource framed = ISource({1, 2, -30});
    framed.framing = true;
    framed.framingPoint = {0, 0, -50};
    EXPECT_FLOAT_EQ(GmDollPresetPoint(0, framed, 0).point.z, -50);
}

TEST(GmDollPresets, TheFittedPresetSizesItsFieldOfViewToTheFigure)
{
    // |-scale * height - A0.z| = |-2 * 20 - (-90)| = 50, so the size is 35.
    EXPECT_NEAR(GmDollPresetPoint(GM_DOLL_PRESET_FIT, ISource({0, 0, -90}, 2, 20), 0).fov, 2 * std::atan(35.0f / 110),
                1e-5f);
    EXPECT_NEAR(2 * std::atan(35.0f / 110), 0.6161f, 1e-4f);
    // A tiny figure is still seen through 10 degrees.
    EXPECT_FLOAT_EQ(GmDollPresetPoint(GM_DOLL_PRESET_FIT, ISource({0, 0, -1}, 1, 0.5f), 0).fov, GM_DOLL_FOV_MIN);
    // With the model's framing point: scale times its radius.
    GmDollPointSource framed = ISource({0, 0, -90}, 1.5f, 20);
    framed.framing = true;
    framed.radius = 40;
    EXPECT_NEAR(GmDollPresetPoint(GM_DOLL_PRESET_FIT, framed, 0).fov, 2 * std::atan(60.0f / 110), 1e-5f);
}

TEST(GmDollPresets, AFacePresetTurnsTheModelTheShortWayRound)
{
    const struct
    {
        float yaw;
        Vec3 direction;
        float current, goal;
    } cases[] = {
        // t = atan2(-y, -x).
        {0.5f, {-1, 0, 0}, 0.5f, 0},                           // straight ahead
        {2 * kPi + 0.5f, {-1, 0, 0}, 0.5f, 0},                 // the current yaw modulo 2 pi
        {-0.5f, {-1, 0, 0}, 2 * kPi - 0.5f, 2 * kPi},          // t + 2 pi is nearer
        {5.5f, {0, 1, 0}, 5.5f, -kPi / 2 + 2 * kPi},           // t = -pi/2 becomes 3 pi / 2
        {0.2f, {0.0f, -1, 0}, 0.2f, kPi / 2},                  // within pi: kept
    };
    for (const auto& c : cases)
    {
        GmDollPointSource s = ISource({0, 0, -60});
        s.direction = c.direction;
        const GmDollPoint p = GmDollPresetPoint(1, s, c.yaw);
        ASSERT_TRUE(p.face);
        EXPECT_NEAR(p.yawCurrent, c.current, 1e-4f) << c.yaw;
        EXPECT_NEAR(p.yawGoal, c.goal, 1e-4f) << c.yaw;
        EXPECT_LT(std::fabs(p.yawGoal - p.yawCurrent), kPi + 1e-4f) << c.yaw;
    }
}

TEST(GmDollCamera, SelectingTheZoomPresetZoomsInAndTheWideOneKeepsTheFraming)
{
    GmDollCamera cam;
    GmDollCameraInit(&cam);
    EXPECT_FLOAT_EQ(cam.fov.current, GM_DOLL_FOV);
    EXPECT_FLOAT_EQ(cam.yaw.current, kPi / 2);
    EXPECT_FLOAT_EQ(cam.target.current[2], -34);
    cam.zoomPreset = 0;

    const GmDollPoint head = GmDollPresetPoint(0, ISource({0, 0, -60}), cam.yaw.current);
    GmDollCameraSelect(&cam, 0, head, false);
    EXPECT_EQ(cam.preset, 0u);
    EXPECT_FLOAT_EQ(cam.zoom.target, 1);
    EXPECT_FLOAT_EQ(cam.zoom.current, 0); // the smoother carries it there
    EXPECT_FLOAT_EQ(cam.fov.target, 0.22f);
    EXPECT_FLOAT_EQ(cam.target.target[2], -68.7f);

    // Preset 6 with a zoom preset set: the goals stay, a zoom above 0.9 goes back to 0.
    const GmDollPoint wide = GmDollPresetPoint(GM_DOLL_PRESET_WIDE, ISource({0, 0, -60}), cam.yaw.current);
    GmDollCameraSelect(&cam, GM_DOLL_PRESET_WIDE, wide, false);
    EXPECT_EQ(cam.preset, GM_DOLL_PRESET_WIDE);
    EXPECT_FLOAT_EQ(cam.zoom.target, 0);
    EXPECT_FLOAT_EQ(cam.fov.target, 0.22f);
    EXPECT_FLOAT_EQ(cam.target.target[2], -68.7f);
    cam.zoom.target = 0.5f;
    GmDollCameraSelect(&cam, GM_DOLL_PRESET_WIDE, wide, false);
    EXPECT_FLOAT_EQ(cam.zoom.target, 0.5f);

    // Another preset, at once: zoomed out, every current value at its goal.
    const GmDollPoint chest = GmDollPresetPoint(2, ISource({0, 0, -50}), cam.yaw.current);
    GmDollCameraSelect(&cam, 2, chest, true);
    EXPECT_FLOAT_EQ(cam.zoom.current, 0);
    EXPECT_FLOAT_EQ(cam.fov.current, 0.53f);
    EXPECT_FLOAT_EQ(cam.target.current[2], -40.5f);

    // A handed-over model with its own framing is seen through 10 degrees.
    cam.supplied = true;
    GmDollCameraSelect(&cam, 2, chest, true);
    EXPECT_FLOAT_EQ(cam.fov.current, GM_DOLL_FOV_MIN);
}

TEST(GmDollCamera, ZoomBlendsFromTheWholeFigureToThePresetsPoint)
{
    GmDollCamera cam;
    GmDollCameraInit(&cam);
    cam.zoomPreset = 0;
    const GmDollPoint head = GmDollPresetPoint(0, ISource({0, 0, -60}), cam.yaw.current);
    const struct
    {
        float step, zoom;
    } steps[] = {{0.25f, 0.5f}, {0.5f, 1}, {-2, 0}, {0.1f, 0.2f}};
    for (const auto& s : steps)
    {
        GmDollCameraZoom(&cam, s.step, &head, GM_DOLL_TARGET_HEIGHT);
        EXPECT_FLOAT_EQ(cam.zoom.current, s.zoom);
        EXPECT_FLOAT_EQ(cam.zoom.target, s.zoom);
        EXPECT_NEAR(cam.fov.current, GM_DOLL_FOV + (0.22f - GM_DOLL_FOV) * s.zoom, 1e-6f);
        EXPECT_NEAR(cam.target.current[2], -GM_DOLL_TARGET_HEIGHT + (-68.7f + GM_DOLL_TARGET_HEIGHT) * s.zoom, 1e-4f);
    }
    // Without the preset's point only the zoom moves.
    const float fov = cam.fov.current;
    GmDollCameraZoom(&cam, 0.1f, nullptr, GM_DOLL_TARGET_HEIGHT);
    EXPECT_FLOAT_EQ(cam.zoom.current, 0.4f);
    EXPECT_FLOAT_EQ(cam.fov.current, fov);
    EXPECT_FLOAT_EQ(GmDollTargetHeight(GM_DOLL_STYLE_FIT_HEIGHT), 34);
    EXPECT_FLOAT_EQ(GmDollTargetHeight(0), 40.12f);
}

TEST(GmDollCamera, TheEyeIsAHundredAndTenUnitsOutSevenDegreesUpAndLevelWhenZoomed)
{
    GmDollCamera cam;
    GmDollCameraInit(&cam);
    Vec3 eye = GmDollCameraEye(cam); // yaw pi/2, target (0, 0, -34), zoom 0
    EXPECT_NEAR(eye.x, 0, 1e-4f);
    EXPECT_NEAR(eye.y, 110 * std::cos(7 * kPi / 180), 1e-3f);
    EXPECT_NEAR(eye.z, -34 - 110 * std::sin(7 * kPi / 180), 1e-3f);
    cam.zoom.current = 1;
    cam.eyeHeight = -27.7f;
    cam.yaw.current = 0;
    eye = GmDollCameraEye(cam);
    EXPECT_NEAR(eye.x, 110, 1e-4f);
    EXPECT_NEAR(eye.y, 0, 1e-4f);
    EXPECT_NEAR(eye.z, -34 - 27.7f, 1e-4f);
}

TEST(GmDollCamera, TheSecondLightShinesAlongTheViewAndTheFirstIsTurnedByItsTwoAngles)
{
    for (const float yaw : {0.0f, kPi / 2, 2.0f})
    {
        const Vec3 view = {-std::cos(yaw), -std::sin(yaw), 0};
        const Vec3 second = GmDollLightDirection(yaw, 0, 0);
        EXPECT_NEAR(second.x, view.x, 1e-5f);
        EXPECT_NEAR(second.y, view.y, 1e-5f);
        EXPECT_NEAR(second.z, 0, 1e-5f);
        const float a = 0.2538660f, b = 0.5077320f;
        const Vec3 first = GmDollLightDirection(yaw, a, b);
        // Unit length within the engine's table square root.
        EXPECT_NEAR(IDot(first, first), 1, 4e-3f);
        EXPECT_NEAR(IDot(first, view), std::cos(a) * std::cos(b), 4e-3f);
        EXPECT_NEAR(std::fabs(first.z), std::sin(b), 4e-3f);
    }
    // Facing the default yaw, the first light is the preview lights' own (the character screens').
    const Vec3 first = GmDollLightDirection(kPi / 2, 0.2538660f, 0.5077320f);
    EXPECT_NEAR(first.x, 0.219465f, 1e-4f);
    EXPECT_NEAR(first.y, -0.845841f, 1e-4f);
    EXPECT_NEAR(first.z, 0.484308f, 1e-4f);
}

namespace
{

class GmDollTest : public GmDollFixture
{
protected:
    unsigned Doll(uint32_t styles)
    {
        unsigned frame = 0;
        evtest::IRunInContext([&] { frame = At(GmDollProc, {0, 0, 200, 300}, styles); });
        Step();
        return frame;
    }
};

} // namespace

TEST_F(GmDollTest, EquipmentIsKeptPerSlotUnlessTheStyleFixesIt)
{
    const unsigned plain = Doll(0), fixed = Doll(GM_DOLL_STYLE_FIXED_EQUIPMENT);
    const uint32_t item[3] = {0, 3, 0xFF00}, bad[3] = {5, GM_DOLL_SLOTS, 0};
    for (const unsigned doll : {plain, fixed})
    {
        Send(doll, GM_DOLL_CTL_EQUIP, (uintptr_t)item);
        Send(doll, GM_DOLL_CTL_EQUIP, (uintptr_t)bad); // a slot past the nine is logged and dropped
    }
    const GmDollStateForTests p = State(plain), f = State(fixed);
    EXPECT_EQ(p.dyes[3], 0xFF00u);
    EXPECT_EQ(f.dyes[3], 0u);
    EXPECT_FALSE(p.basic); // equipment alone makes no composite
}

TEST_F(GmDollTest, APresetAskedForBeforeTheModelLoadsWaits)
{
    const unsigned doll = Doll(0);
    const uint32_t preset[2] = {5, 1};
    Send(doll, GM_DOLL_CTL_PRESET, (uintptr_t)preset);
    GmDollStateForTests s = State(doll);
    EXPECT_EQ(s.pendingPreset, 5u);
    EXPECT_EQ(s.camera.preset, GM_DOLL_PRESET_NONE);
    const uint32_t input[3] = {1, 0, 0};
    Send(doll, GM_DOLL_CTL_INPUT, (uintptr_t)input);
    EXPECT_EQ(State(doll).camera.zoomPreset, 0u);
    const uint32_t noZoom[3] = {0, 0, GM_DOLL_PRESET_NONE};
    Send(doll, GM_DOLL_CTL_INPUT, (uintptr_t)noZoom);
    EXPECT_EQ(State(doll).camera.zoomPreset, GM_DOLL_PRESET_NONE);
}

TEST_F(GmDollTest, TheLookMakesTheCompositeAndAHandedOverOneKeepsTheLookAside)
{
    const unsigned doll = Doll(0);
    const uint32_t look = 0x00300001;
    Send(doll, GM_DOLL_CTL_LOOK, look);
    GmDollStateForTests s = State(doll);
    EXPECT_TRUE(s.player && s.basic && s.model);
    EXPECT_EQ(s.look, look);

    HComposite handed;
    evtest::IRunInContext([&] { handed = CompositeCreatePlayer(6, COMPOSITE_RES_FULL, look, {0, 0, 0}, nullptr, nullptr); });
    Step();
    ASSERT_TRUE(handed);
    Send(doll, GM_DOLL_CTL_COMPOSITE, (uintptr_t)&handed);
    s = State(doll);
    EXPECT_FALSE(s.player);
    EXPECT_TRUE(s.basic && s.model);
    Send(doll, GM_DOLL_CTL_LOOK, look + 1); // stored only
    s = State(doll);
    EXPECT_EQ(s.look, look + 1);
    EXPECT_FALSE(s.player);
    // Taking the handed-over composite away makes the doll its own again.
    Send(doll, GM_DOLL_CTL_COMPOSITE, 0);
    s = State(doll);
    EXPECT_TRUE(s.player && s.basic);
    // Models are closed on the frame system's clock.
    evtest::IRunInContext([&] {
        HandleClose(handed);
        FrameDestroy(doll);
    });
    Step();
}

// A part mask alone is kept without making a composite (a screen of portraits would otherwise
// make each figure twice, first in the default look); the composite the look makes takes it, and a
// later mask goes to the composite there is.
TEST_F(GmDollTest, APartMaskWaitsForTheCompositeTheLookMakes)
{
    const unsigned doll = Doll(GM_DOLL_STYLE_ALT_KIND);
    Send(doll, GM_DOLL_CTL_HIDE_PARTS, (uint32_t)-16);
    GmDollStateForTests s = State(doll);
    EXPECT_EQ(s.partMask, (uint32_t)-16);
    EXPECT_FALSE(s.player || s.basic || s.model);
    Send(doll, GM_DOLL_CTL_LOOK, 0x00300001);
    s = State(doll);
    EXPECT_TRUE(s.player && s.basic && s.model);
    EXPECT_EQ(s.partMask, (uint32_t)-16);
    Send(doll, GM_DOLL_CTL_HIDE_PARTS, 0);
    s = State(doll);
    EXPECT_EQ(s.partMask, 0u);
    EXPECT_TRUE(s.player);
    evtest::IRunInContext([&] { FrameDestroy(doll); });
    Step();
}

TEST_F(GmDollTest, TheBackdropTintShowsAtOnceWhenImmediate)
{
    const unsigned ringed = Doll(DOLL_STYLE_BACKGROUND), plain = Doll(0);
    EXPECT_TRUE(State(ringed).backdrop);
    EXPECT_FALSE(State(plain).backdrop);
    // A tint for a frame without the ring is logged and ignored.
    const uint32_t tint[2] = {0x80FF2010, 1};
    Send(plain, GM_DOLL_CTL_TINT, (uintptr_t)tint);
    Send(ringed, GM_DOLL_CTL_TINT, (uintptr_t)tint);
    const float alpha = 0.5f;
    Send(ringed, GM_DOLL_CTL_ALPHA, (uintptr_t)&alpha);
    const GmDollStateForTests s = State(ringed);
    // The colour word's bytes in memory order: blue, green, red, alpha.
    EXPECT_FLOAT_EQ(s.tint[0], 0x10);
    EXPECT_FLOAT_EQ(s.tint[1], 0x20);
    EXPECT_FLOAT_EQ(s.tint[2], 0xFF);
    EXPECT_FLOAT_EQ(s.tint[3], 0x80);
    EXPECT_FLOAT_EQ(s.backdropAlpha, 0.5f);
}
