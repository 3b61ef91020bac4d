// The character doll's camera: framing presets, zoom and the eye, as pure functions.
#include "Vy/Ui/Hud/GmDoll.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Works out where the doll's camera stands, what it looks at and how wide it sees. A table row and
// the model's measurements become a GmDollPoint; GmDollCameraSelect turns that into spring goals,
// while zooming and re-framing write current values and goals together. GmDollCameraStep then
// moves the springs, and GmDollCameraEye reads only their current values. All state lives in the
// caller's GmDollCamera, which GmDollCameraInit must fill first. An infinite field of view in the
// table marks one that is computed from the model.
constexpr float kFit = std::numeric_limits<float>::infinity();
constexpr float kTwoPi = 6.28318531f;
constexpr float kPi = 3.14159265f;
constexpr float kNearDistanceScale = 0.99254614f; // cos 7 degrees
constexpr float kNearRise = 13.405627f;           // 110 sin 7 degrees
constexpr float kFitSizeScale = 0.7f;
const Vec3 kUp = {0, 0, -1};

// The row index is the preset number, so the order is fixed: GM_DOLL_PRESET_FIT (3) must stay the
// kFit row and GM_DOLL_PRESET_WIDE (6) the one with the 52 degree view.
const GmDollPreset s_dollPresets[GM_DOLL_PRESETS] = {
    {0x8EBF, 8.7f, 0.22f, 0, 0},
    {0x8EBF, -13.5f, 0.51f, 0, 1},
    {0x9A20, -9.5f, 0.53f, 0, 0},
    {0x9A20, 0.1f, kFit, 0, 0},
    {0x9A20, 0, 0.09f, 0, 0},
    {0x9A20, 0.1f, 0.18f, -27.7f, 0},
    {0x2483CC, 34, 0.9075697f, 0, 0},
    {0x5F19EA9B, 3.7f, 0.42f, 0, 0},
    {0x932B878, 3.7f, 0.42f, 0, 0},
    {0x8EBF, 0, 0.33f, 0, 0},
    {0x8EBF, -20, 0.5f, 0, 0},
    {0x9A20, 0, 0.22f, 0, 0},
    {0x932A411, 12, 0.4f, 0, 0},
    {0x932B878, 0, 0.25f, 0, 0},
};

void ISetSpring(UiSpring* spring, float smoothTime, float value)
{
    *spring = {smoothTime, value, value, 0};
}

void IJump(UiSpring* spring)
{
    spring->current = spring->target;
    spring->velocity = 0;
}

Vec3 ITargetGoal(const GmDollCamera& camera)
{
    return {camera.target.target[0], camera.target.target[1], camera.target.target[2]};
}

// Velocities are left alone here; a caller that wants the target to stand still clears them
// itself.
void ISetTarget(GmDollCamera* camera, const Vec3& v, bool current)
{
    const float values[3] = {v.x, v.y, v.z};
    for (unsigned i = 0; i < 3; ++i)
    {
        camera->target.target[i] = values[i];
        if (current)
            camera->target.current[i] = values[i];
    }
}

// The blend of the whole figure towards the preset's point by the zoom, current and goal alike.
void IBlend(GmDollCamera* camera, const Vec3& point, float fov, float targetHeight)
{
    const float z = camera->zoom.current;
    // Zoom 0 gives the default view and zoom 1 the preset's. For a preset of 0.51 at zoom 0.5 the
    // result is about 0.709.
    camera->fov.current = camera->fov.target = GM_DOLL_FOV + (fov - GM_DOLL_FOV) * z;
    Vec3 target;
    MathVec3Lerp(&target, {0, 0, -targetHeight}, point, z);
    ISetTarget(camera, target, true);
}

} // namespace

const GmDollPreset& GmDollGetPreset(unsigned preset)
{
    ASSERT_TEXT(preset < GM_DOLL_PRESETS, "preset < GM_DOLL_PRESETS");
    return s_dollPresets[preset];
}

float GmDollFitFov(float size)
{
    // The lower limit takes over for sizes below about 9.6. A size of 72 gives about 1.16 radians.
    return std::max(2 * std::atan(size / GM_DOLL_DISTANCE), GM_DOLL_FOV_MIN);
}

float GmDollFaceYaw(float* current, const Vec3& direction)
{
    // fmod keeps the sign of its input, so a negative yaw needs one more turn to land in 0..2 pi.
    float c = std::fmod(*current, kTwoPi);
    if (c < 0)
        c += kTwoPi;
    *current = c;
    // atan2 answers in -pi..pi while c lies in 0..2 pi, so the goal may need a full turn added or
    // taken off to give the short way round. With c = 6 and direction (-1, 0, 0), t is 0, which is
    // 6 away; it becomes 6.283, only 0.283 away.
    float t = std::atan2(-direction.y, -direction.x);
    if (std::fabs(c - t) >= kPi)
        t = std::fabs(t - kTwoPi - c) < std::fabs(t + kTwoPi - c) ? t - kTwoPi : t + kTwoPi;
    return t;
}

GmDollPoint GmDollPresetPoint(unsigned preset, const GmDollPointSource& source, float yaw)
{
    const GmDollPreset& row = GmDollGetPreset(preset);
    GmDollPoint out = {};
    out.fov = row.fov;
    out.face = row.face != 0;
    out.eyeHeight = row.eyeHeight;
    // A model's own framing point replaces the point set and the row's offset together. Otherwise
    // the offset is subtracted from z: preset 0 turns a z of -60 into -68.7.
    out.point = source.framing ? source.framingPoint
                               : Vec3{source.first.x, source.first.y, source.first.z - row.offset};
    out.yawCurrent = out.yawGoal = yaw;
    if (out.face)
    {
        out.yawCurrent = yaw;
        // The wrapping is done on the copy in `out`; the camera's yaw changes only when the point
        // is selected.
        out.yawGoal = GmDollFaceYaw(&out.yawCurrent, source.direction);
    }
    if (std::isinf(row.fov))
    {
        // A framing radius is used whole, while a height measured from the preset's point is cut
        // to 0.7. Scale 1, height 80 and a point at z 0 give size 56 and a view of about 0.94
        // radians.
        const float size = source.framing ? source.scale * source.radius
                                          : std::fabs(-source.scale * source.height - source.first.z) * kFitSizeScale;
        out.fov = GmDollFitFov(size);
    }
    return out;
}

void GmDollCameraInit(GmDollCamera* camera)
{
    *camera = {};
    camera->target.smoothTime = 0.25f;
    ISetTarget(camera, {0, 0, -34}, true);
    ISetSpring(&camera->fov, 0.25f, GM_DOLL_FOV);
    ISetSpring(&camera->zoom, 0.5f, 0);
    // At pi / 2 the eye starts on the +y side of the target.
    ISetSpring(&camera->yaw, 0.25f, kPi / 2);
    camera->zoomPreset = GM_DOLL_PRESET_NONE;
    camera->preset = GM_DOLL_PRESET_NONE;
}

float GmDollTargetHeight(uint32_t styles)
{
    return styles & GM_DOLL_STYLE_FIT_HEIGHT ? GM_DOLL_TARGET_HEIGHT_FIT : GM_DOLL_TARGET_HEIGHT;
}

void GmDollCameraSelect(GmDollCamera* camera, uint32_t preset, const GmDollPoint& found, bool immediate)
{
    const float fov = camera->supplied ? GM_DOLL_FOV_MIN : found.fov;
    camera->preset = preset;
    camera->eyeHeight = found.eyeHeight;
    const uint32_t zoomPreset = camera->zoomPreset;
    // Going to the wide preset while another one is the zoom preset leaves the view, target and
    // yaw goals alone. Only the zoom goal drops to 0, and only from above 0.9, so a partial zoom
    // survives.
    if (preset == GM_DOLL_PRESET_WIDE && zoomPreset != GM_DOLL_PRESET_NONE && preset != zoomPreset)
    {
        if (camera->zoom.target > 0.9f)
            camera->zoom.target = 0;
    }
    else
    {
        camera->zoom.target = preset == zoomPreset ? 1.0f : 0.0f;
        camera->fov.target = fov;
        ISetTarget(camera, found.point, false);
        if (found.face)
        {
            // Both yaw values are taken, because the goal was chosen relative to the wrapped
            // current yaw. Setting the goal alone could make the model spin through extra turns.
            camera->yaw.current = found.yawCurrent;
            camera->yaw.target = found.yawGoal;
        }
    }
    if (!immediate)
        return;
    IJump(&camera->fov);
    IJump(&camera->yaw);
    IJump(&camera->zoom);
    // The target is a three-part spring that IJump cannot take, so its values and velocities are
    // settled by hand.
    const Vec3 goal = ITargetGoal(*camera);
    ISetTarget(camera, goal, true);
    for (float& v : camera->target.velocity)
        v = 0;
}

void GmDollCameraZoom(GmDollCamera* camera, float step, const GmDollPoint* found, float targetHeight)
{
    // Setting current and goal together drops any zoom goal still being approached. From 0.8 a
    // step of 0.15 would reach 1.1 and is held at 1.
    camera->zoom.current = camera->zoom.target = std::clamp(camera->zoom.current + 2 * step, 0.0f, 1.0f);
    if (!found)
        return;
    camera->eyeHeight = found->eyeHeight;
    IBlend(camera, found->point, found->fov, targetHeight);
}

void GmDollCameraReframe(GmDollCamera* camera, const GmDollPoint* found, float targetHeight)
{
    if (camera->zoomPreset == GM_DOLL_PRESET_NONE)
        return;
    if (found)
    {
        camera->eyeHeight = found->eyeHeight;
        IBlend(camera, found->point, found->fov, targetHeight);
        return;
    }
    // Without a point the present framing serves as the zoomed end of the blend. At zoom 1 it
    // stays put; at 0.5 each call halves its distance to the whole figure.
    const Vec3 current = {camera->target.current[0], camera->target.current[1], camera->target.current[2]};
    IBlend(camera, current, camera->fov.current, targetHeight);
}

void GmDollCameraStep(GmDollCamera* camera, float dt)
{
    UiSmoothDampStep3(&camera->target, dt);
    UiSmoothDampStep(&camera->fov, dt);
    UiSmoothDampStep(&camera->zoom, dt);
    UiSmoothDampStep(&camera->yaw, dt);
}

Vec3 GmDollCameraEye(const GmDollCamera& camera)
{
    const Vec3 target = {camera.target.current[0], camera.target.current[1], camera.target.current[2]};
    const float c = std::cos(camera.yaw.current), s = std::sin(camera.yaw.current);
    // The eye sits on the far side of the view direction d = (-cos yaw, -sin yaw, 0).
    const Vec3 nearEye = {target.x + GM_DOLL_DISTANCE * kNearDistanceScale * c,
                          target.y + GM_DOLL_DISTANCE * kNearDistanceScale * s, target.z - kNearRise};
    // At full zoom the 7 degree rise is gone and the preset's eyeHeight takes its place. The near
    // eye's shortened horizontal reach keeps it 110 units from the target despite its rise.
    const Vec3 farEye = {target.x + GM_DOLL_DISTANCE * c, target.y + GM_DOLL_DISTANCE * s,
                         target.z + camera.eyeHeight};
    Vec3 eye;
    MathVec3Lerp(&eye, nearEye, farEye, camera.zoom.current);
    return eye;
}

Vec3 GmDollLightDirection(float yaw, float a, float b)
{
    const Vec3 d = {-std::cos(yaw), -std::sin(yaw), 0};
    Vec3 e, k, across, out;
    MathVec3RotateAxis(&e, d, kUp, a);
    // e stays horizontal after the turn about the up axis, so this cross product cannot vanish and
    // normalizing it is well defined.
    MathVec3Cross(&across, e, kUp);
    MathVec3Normalize(&k, across);
    MathVec3RotateAxis(&out, e, k, b);
    return out;
}
