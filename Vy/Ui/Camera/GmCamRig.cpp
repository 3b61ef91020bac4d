// The rig's state, its operations and its per-frame update.
#include "Vy/Ui/Camera/GmCamRig.h"

#include "Base/Rtl/Err.h"
#include "Vy/Ui/Camera/GmCamWorld.h"

#include <cmath>
#include <limits>

namespace
{

// Moves the camera a little toward its targets each frame. The input operations change target yaw,
// pitch and distance, sometimes snapping the current value too; GmCamRigUpdate then eases the
// current values, builds an eye and a reverse eye around the look-at point, corrects them for
// terrain, height and obstacles, and eases the published points again. Infinity marks an unset
// value, which the update fills in or snaps to, so a reset rig shows no slide from its old place.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.2831853f;
constexpr float PITCH_CURVE_EXPONENT = 0.35f;
constexpr float POINT_TENSION = 10.0f;
constexpr float LOW_EYE_LIMIT = 60.0f; // the eye never sinks further below the look-at point
constexpr float GROUND_CLEARANCE = 100.0f;

float IGmClamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Share of the remaining gap to close this frame: tension 6 at 0.05 s gives 0.3. The cap at 1
// stops a long frame from overshooting the target. Only the product counts, so the two arguments
// may come in either order.
float IGmFactor(float tension, float dt)
{
    return IGmClamp(tension * dt, 0, 1);
}

// Without the flag the copy keeps its earlier value, so a temporary view does not overwrite it.
void IGmRigPersistYaw(GmCamRig* rig)
{
    if (rig->m_flags & GM_CAM_FLAG_PERSISTENT)
        rig->m_persistentAngle = rig->m_targetYaw;
}

void IGmRigPersistDistance(GmCamRig* rig)
{
    if (rig->m_flags & GM_CAM_FLAG_PERSISTENT)
        rig->m_persistentDistance = rig->m_targetDistance;
}

} // namespace

// The clocks start at infinity, which reads as "long ago" in any elapsed-time test until something
// sets them to 0.
GmCamRig::GmCamRig()
    : m_yaw(INF), m_persistentAngle(INF), m_sinceTurn(INF), m_sinceCamInput(INF),
      m_sinceInteract(INF), m_sinceSelect(INF), m_sinceReset(INF), m_sinceZoom(INF),
      m_targetYaw(INF)
{
    const Vec3 unset = {INF, INF, INF};
    m_eye = m_reverseEye = m_lookAt = {unset, unset};
    m_fov = m_targetFov = GmCamGetFov();
}

// One turn of correction is enough after the fmod: 10 exceeds 3 PI, becomes 3.717, then -2.566.
// The angle must be finite, because fmod of infinity is NaN.
float GmCamWrapAngle(float a)
{
    if (a > 3 * PI || a < -3 * PI)
        a = std::fmod(a, TWO_PI);
    if (a > PI)
        a -= TWO_PI;
    else if (a < -PI)
        a += TWO_PI;
    return a;
}

// Goes the short way round: from 3.0 to -3.0 the target becomes 3.283, so the angle rises across
// PI instead of sweeping back through 0. The result may lie beyond PI; the next call wraps it.
float GmCamSmoothAngle(float current, float target, float tension, float dt)
{
    current = GmCamWrapAngle(current);
    target = GmCamWrapAngle(target);
    if (target - current > PI)
        current += TWO_PI;
    else if (current - target > PI)
        target += TWO_PI;
    return current + IGmFactor(tension, dt) * (target - current);
}

float GmCamSmoothLinear(float current, float target, float tension, float dt)
{
    return current + IGmFactor(tension, dt) * (target - current);
}

// Runs from m_pitchNear at the near distance to m_pitchFar at the far one, rising fastest close
// in. With the default fields, distance 400 gives t of about 0.72 and a pitch of about 0.26. A
// negative base is held at 0 because pow would return NaN, and equal near and far distances give
// the near pitch.
float GmCamPitchFromDistance(const GmCamRig* rig, float d)
{
    const float nearBase = d + 1 - rig->m_distNear;
    const float farBase = rig->m_distFar + 1 - rig->m_distNear;
    const float num = std::pow(nearBase > 0 ? nearBase : 0, PITCH_CURVE_EXPONENT) - 1;
    const float den = std::pow(farBase > 0 ? farBase : 0, PITCH_CURVE_EXPONENT) - 1;
    const float t = den != 0 ? IGmClamp(num / den, 0, 1) : 0;
    return rig->m_pitchNear + (rig->m_pitchFar - rig->m_pitchNear) * t;
}

void GmCamSmoothPointUpdate(GmCamSmoothPoint* point, float dt, float maxSpeed, float tension,
                            const Vec3& raw, bool snapFar)
{
    const float jx = raw.x - point->last.x, jy = raw.y - point->last.y, jz = raw.z - point->last.z;
    // Negated so that infinity and NaN also snap: an unset point takes the raw value at once. The
    // jump is measured from the last raw value, not the smoothed one, so lagging behind never
    // causes a snap.
    if (snapFar && !(jx * jx + jy * jy + jz * jz < GM_CAM_TELEPORT_SQ))
    {
        point->current = point->last = raw;
        return;
    }
    point->last = raw;
    const float f = IGmFactor(dt, tension);
    Vec3 step = {f * (raw.x - point->current.x), f * (raw.y - point->current.y),
                 f * (raw.z - point->current.z)};
    const float lengthSq = step.x * step.x + step.y * step.y + step.z * step.z;
    // An infinite maxSpeed turns the cap off; with dt 0 the limit is NaN, the test below fails and
    // the step is 0 anyway.
    const float limit = dt * maxSpeed;
    if (lengthSq > limit * limit)
    {
        const float scale = limit / std::sqrt(lengthSq);
        step = {step.x * scale, step.y * scale, step.z * scale};
    }
    point->current = {point->current.x + step.x, point->current.y + step.y,
                      point->current.z + step.z};
}

// Blends radius, yaw and pitch about the pivot, so the point swings round it instead of cutting
// the corner. Halfway from (100, 0) to (0, 100) it stands near (71, 71), still 100 away, where a
// straight blend would give (50, 50).
void GmCamSmoothPointOrbit(GmCamSmoothPoint* point, float dt, const Vec3& raw, const Vec3& pivot)
{
    const float jx = raw.x - point->last.x, jy = raw.y - point->last.y, jz = raw.z - point->last.z;
    // Must come before the polar step, where an unset point's infinite radius would blend to NaN.
    if (!(jx * jx + jy * jy + jz * jz < GM_CAM_TELEPORT_SQ))
    {
        point->current = point->last = raw;
        return;
    }
    point->last = raw;
    struct Polar
    {
        float radius, yaw, pitch;
    };
    auto toPolar = [&](const Vec3& p)
    {
        const float x = p.x - pivot.x, y = p.y - pivot.y, z = p.z - pivot.z;
        const float flat = std::sqrt(x * x + y * y);
        return Polar{std::sqrt(x * x + y * y + z * z), std::atan2(y, x), std::atan2(z, flat)};
    };
    const Polar from = toPolar(point->current), to = toPolar(raw);
    float yawDelta = to.yaw - from.yaw;
    while (yawDelta > PI)
        yawDelta -= TWO_PI;
    while (yawDelta <= -PI)
        yawDelta += TWO_PI;
    const float f = IGmFactor(dt, POINT_TENSION);
    const float radius = from.radius + f * (to.radius - from.radius);
    const float yaw = from.yaw + f * yawDelta;
    const float pitch = from.pitch + f * (to.pitch - from.pitch);
    point->current = {pivot.x + radius * std::cos(pitch) * std::cos(yaw),
                      pivot.y + radius * std::cos(pitch) * std::sin(yaw),
                      pivot.z + radius * std::sin(pitch)};
}

void GmCamSmoothFov(GmCamRig* rig, float dt, float target)
{
    rig->m_targetFov = target;
    rig->m_fov += IGmFactor(dt, POINT_TENSION) * (target - rig->m_fov);
}

void GmCamRigReset(GmCamRig* rig)
{
    rig->m_flags &= ~GM_CAM_FLAG_FREE_LOOK;
    // The target yaw is kept, so the next update takes both of these from it and the view keeps
    // its heading.
    rig->m_yaw = rig->m_persistentAngle = INF;
    rig->m_tension = GM_CAM_DEFAULT_TENSION;
    rig->m_sinceReset = 0;
    rig->m_targetHeight = 0;
    rig->m_fov = rig->m_targetFov = GmCamGetFov();
    const Vec3 unset = {INF, INF, INF};
    rig->m_eye = rig->m_reverseEye = rig->m_lookAt = {unset, unset};
}

// Shifts the current yaw by a full turn, which leaves the view unchanged but makes the difference
// to the target the short way round. An unset yaw is left for the update to fill.
void GmCamRigKeepYawNear(GmCamRig* rig)
{
    if (rig->m_yaw == INF)
        return;
    if (rig->m_yaw - rig->m_targetYaw > PI)
        rig->m_yaw -= TWO_PI;
    else if (rig->m_targetYaw - rig->m_yaw > PI)
        rig->m_yaw += TWO_PI;
}

void GmCamRigSetTargetYaw(GmCamRig* rig, float yaw)
{
    rig->m_targetYaw = yaw;
    IGmRigPersistYaw(rig);
}

void GmCamRigRotateYaw(GmCamRig* rig, float delta, bool snap)
{
    GmCamRigSetTargetYaw(rig, GmCamWrapAngle(rig->m_targetYaw + delta));
    if (snap)
        rig->m_yaw = rig->m_targetYaw;
    else
        GmCamRigKeepYawNear(rig);
}

void GmCamRigRotatePitch(GmCamRig* rig, float delta, bool snap)
{
    // Leaves the distance-driven mode; otherwise the next update would overwrite this target from
    // the pitch curve.
    rig->m_pitchMode = 1;
    rig->m_targetPitch =
        IGmClamp(rig->m_targetPitch + delta, -GM_CAM_PITCH_LIMIT, GM_CAM_PITCH_LIMIT);
    if (snap)
        rig->m_pitch = rig->m_targetPitch;
}

void GmCamRigFaceDirection(GmCamRig* rig, const Vec2& dir)
{
    GmCamRigSetTargetYaw(rig, std::atan2(dir.y, dir.x));
    GmCamRigKeepYawNear(rig);
}

bool GmCamRigFaceAgent(GmCamRig* rig, uint32_t agent, uint32_t otherAgent, float* outTension)
{
    ASSERT_TEXT(outTension, "tension != NULL");
    // On failure neither the rig nor outTension changes, so the caller's own tension stands.
    if (!agent || !otherAgent)
        return false;
    const GmCamWorld& world = GmCamWorldGet();
    const Vec3 a = world.agentPosition(agent), b = world.agentPosition(otherAgent);
    GmCamRigSetTargetYaw(rig, std::atan2(b.y - a.y, b.x - a.x));
    GmCamRigKeepYawNear(rig);
    *outTension = 3.0f;
    return true;
}

void GmCamRigZoom(GmCamRig* rig, float delta, bool snap)
{
    rig->m_targetDistance =
        IGmClamp(rig->m_targetDistance + delta, rig->m_minDistance, rig->m_maxDistance);
    IGmRigPersistDistance(rig);
    if (snap)
        rig->m_distance = rig->m_targetDistance;
}

void GmCamRigZoomSteps(GmCamRig* rig, float steps)
{
    // Zero steps must not restart the m_sinceZoom clock.
    if (steps == 0)
        return;
    rig->m_targetDistance = IGmClamp(rig->m_targetDistance - steps * GM_CAM_ZOOM_STEP,
                                     rig->m_minDistance, rig->m_maxDistance);
    IGmRigPersistDistance(rig);
    rig->m_distance = rig->m_targetDistance;
    rig->m_sinceZoom = 0;
}

void GmCamRigInput(GmCamRig* rig, uint32_t code, const float data[2])
{
    if (code & 0x04)
    {
        const float scale = GM_CAM_INPUT_ANGLE * GmCamGetSensitivity();
        if (data[0] != 0)
            GmCamRigRotateYaw(rig, data[0] * scale, true);
        if (data[1] != 0)
            GmCamRigRotatePitch(rig, data[1] * scale, true);
        return;
    }
    if (!(code & 0x02) || data[1] == 0)
        return;
    const float c = data[1];
    // Zooming in slows down close to the subject: full rate from 400 outward, a fifth at 100 or
    // nearer. At 212.5 the scale is 0.5, so an input of 0.1 moves 37.5 closer. Zooming out is
    // always at full rate.
    const float s = c > 0 ? IGmClamp((rig->m_targetDistance - 25) / 375, 0.2f, 1) : 1;
    GmCamRigZoom(rig, -c * GM_CAM_ZOOM_INPUT * s, true);
    rig->m_sinceZoom = 0;
}

// Tests the target yaw, so it can be true while the view is still turning. The tolerance is one
// degree.
bool GmCamRigIsAlignedWithHeading(const GmCamRig* rig)
{
    const Vec2 h = GmCamWorldGet().heading();
    const float diff = GmCamWrapAngle(rig->m_targetYaw - std::atan2(h.y, h.x));
    return std::fabs(diff) <= 0.017453292f;
}

// Moves nothing itself: the next zoom or update clamps the target distance, and the current
// distance then eases into range.
void GmCamRigSetLimits(GmCamRig* rig, float minDistance, float maxDistance)
{
    rig->m_minDistance = minDistance;
    rig->m_maxDistance = maxDistance;
}

// Read from the smoothed points, so it can differ from m_yaw while they catch up.
float GmCamRigViewYaw(const GmCamRig* rig)
{
    const Vec3& eye = rig->m_eye.current;
    const Vec3& at = rig->m_lookAt.current;
    return std::atan2(at.y - eye.y, at.x - eye.x);
}

void GmCamRigUpdate(GmCamRig* rig, float dt, float tension, const Vec3& lookAt, const Vec2& facing,
                    float fov)
{
    const GmCamWorld& world = GmCamWorldGet();
    // 1. Unset angles come from the facing.
    if (rig->m_targetYaw == INF)
        rig->m_targetYaw = std::atan2(facing.y, facing.x);
    // Unset yaws must be replaced before the smoothing below, which would turn infinity into NaN.
    if (rig->m_yaw == INF)
        rig->m_yaw = rig->m_targetYaw;
    if (rig->m_persistentAngle == INF)
        rig->m_persistentAngle = rig->m_targetYaw;
    ASSERT_TEXT(rig->m_persistentAngle != INF, "m_persistentAngle != (float)HUGE_VAL");

    // 2. The default tension eases in; any other applies at once.
    if (tension == GM_CAM_DEFAULT_TENSION)
        rig->m_tension += IGmClamp(dt, 0, 1) * (GM_CAM_DEFAULT_TENSION - rig->m_tension);
    else
        rig->m_tension = tension;
    const float k = rig->m_tension;

    // 3. Angles, distance and height.
    rig->m_targetDistance = IGmClamp(rig->m_targetDistance, rig->m_minDistance, rig->m_maxDistance);
    if (rig->m_pitchMode == 0)
        rig->m_targetPitch = GmCamPitchFromDistance(rig, rig->m_targetDistance);
    rig->m_yaw = GmCamSmoothAngle(rig->m_yaw, rig->m_targetYaw, k, dt);
    rig->m_pitch = GmCamSmoothAngle(rig->m_pitch, rig->m_targetPitch, k, dt);
    rig->m_distance = GmCamSmoothLinear(rig->m_distance, rig->m_targetDistance, k, dt);
    rig->m_height = GmCamSmoothLinear(rig->m_height, rig->m_targetHeight, k, dt);
    if (rig->m_pitchMode != 0 && rig->m_pitch < 0)
    {
        // This is -sin(pitch), the drop per unit of distance; the floor of 0.001 avoids dividing
        // by zero. At pitch -0.5 the distance is cut to about 125, a drop of 60. m_minDistance
        // wins over this limit.
        const float c = std::fmax(std::cos(rig->m_pitch + PI / 2), 0.001f);
        rig->m_distance =
            std::fmax(std::fmin(rig->m_distance, LOW_EYE_LIMIT / c), rig->m_minDistance);
    }

    // 4. The look-at point, never below the ceiling height.
    Vec3 target = {lookAt.x, lookAt.y, lookAt.z + rig->m_height};
    if (target.z > GM_CAM_LOOKAT_CEILING)
        target.z = GM_CAM_LOOKAT_CEILING;

    // 5-6. Eyes, the pitch raised over the terrain on each side.
    const float yaw = rig->m_yaw, pitch = rig->m_pitch, distance = rig->m_distance;
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    // With either terrain flag set both pitches stay as they are; the ground clamp then raises the
    // eyes directly.
    float p1 = pitch, p2 = pitch;
    if (!(rig->m_flags & (GM_CAM_FLAG_GROUND_CLAMP | GM_CAM_FLAG_NO_TERRAIN)))
    {
        p1 = GmCamTerrainPitch(rig, {cy, sy}, pitch, distance, target);
        p2 = GmCamTerrainPitch(rig, {-cy, -sy}, pitch, distance, target);
    }
    Vec3 eye = {target.x - distance * cy * std::cos(p1), target.y - distance * sy * std::cos(p1),
                target.z - distance * std::sin(p1)};
    Vec3 reverse = {target.x + distance * cy * std::cos(p2),
                    target.y + distance * sy * std::cos(p2), target.z - distance * std::sin(p2)};

    // 7. Ground clamp.
    if ((rig->m_flags & GM_CAM_FLAG_GROUND_CLAMP) && !(rig->m_flags & GM_CAM_FLAG_NO_TERRAIN))
    {
        // z points down, so the smaller value is the higher one.
        eye.z = std::fmin(eye.z, world.altitude({eye.x, eye.y}) - GROUND_CLEARANCE);
        reverse.z = std::fmin(reverse.z, world.altitude({reverse.x, reverse.y}) - GROUND_CLEARANCE);
    }

    // 8. Height floor: an eye below the ceiling lifts all three points together.
    float lift = 0;
    // Keeps the largest lift needed. Eyes at z 10 and -5 need -30 and -15, so all three points
    // move by -30, which preserves the viewing angle.
    for (float z : {eye.z, reverse.z})
        if (z > GM_CAM_LOOKAT_CEILING && GM_CAM_LOOKAT_CEILING - z < lift)
            lift = GM_CAM_LOOKAT_CEILING - z;
    if (lift != 0)
    {
        eye.z += lift;
        reverse.z += lift;
        target.z += lift;
    }

    // 9. Collision.
    if (!(rig->m_flags & GM_CAM_FLAG_NO_COLLISION) && rig->m_distance > GM_CAM_COLLIDE_DISTANCE)
    {
        // Only the main eye is clipped, and m_distance is left alone, so the eye eases back out
        // once the obstacle is gone.
        float fraction = 1;
        if (world.sight(target, eye, &fraction))
            eye = {target.x + (eye.x - target.x) * fraction,
                   target.y + (eye.y - target.y) * fraction,
                   target.z + (eye.z - target.z) * fraction};
        // Runs after the clip because the shortened eye position may itself be too close to the
        // ground.
        eye = GmCamPushAboveTerrain(eye, GM_CAM_PUSH_RADIUS);
    }

    // 10-12. Outputs and clocks.
    GmCamSmoothPointUpdate(&rig->m_eye, dt, INF, POINT_TENSION, eye, true);
    GmCamSmoothPointUpdate(&rig->m_reverseEye, dt, INF, POINT_TENSION, reverse, true);
    GmCamSmoothPointUpdate(&rig->m_lookAt, dt, INF, POINT_TENSION, target, true);
    GmCamSmoothFov(rig, dt, fov);
    // A clock at infinity stays there, since adding dt does not change it.
    for (float* timer : {&rig->m_sinceTurn, &rig->m_sinceCamInput, &rig->m_sinceInteract,
                         &rig->m_sinceSelect, &rig->m_sinceReset, &rig->m_sinceZoom})
        *timer += dt;
}
