// The camera object: subject, mode flags and controller, effects, input, shake, the transform and
// the fade of the controlled character.
#include "Vy/Ui/Camera/GmCamera.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/MathSpline.h"
#include "Vy/Ui/Camera/GmCamLocal.h"
#include "Vy/Ui/Camera/GmCamWorld.h"

#include <cmath>

namespace
{

constexpr uint32_t MISSING_EFFECT_CODE = 3436;
constexpr float ROTATE_RATE_SCALE = 1600;
constexpr float FADE_FAR_SQ = 4225;  // 65 units: opaque from here on
constexpr float FADE_NEAR_SQ = 3025; // 55 units: hidden from here in

// Mode flag of each priority row and the kind it selects.
struct IGmModeRow
{
    unsigned mode;
    GmCamKind kind;
};
// Row order is the priority, not the mode number: with flags 3 and 8 both set, the group row comes
// first and wins. Modes 5 and 9 have no row, so setting them changes the stored flag and nothing
// else.
constexpr IGmModeRow MODE_TABLE[] = {
    {2, GM_CAM_KIND_FREE},      {8, GM_CAM_KIND_GROUP}, {7, GM_CAM_KIND_WATCH},
    {0, GM_CAM_KIND_CINEMATIC}, {1, GM_CAM_KIND_ORBIT}, {10, GM_CAM_KIND_PAIR},
    {6, GM_CAM_KIND_STEER},     {3, GM_CAM_KIND_STICK}, {4, GM_CAM_KIND_KEY_MOVE},
};

struct IGmShake
{
    float magnitude, period, phase;
    Vec3 p0, p1, p2;
};

struct IGmCamera
{
    uint32_t followAgent = 0;
    GmCamRig rig;
    // Owned here and deleted by IGmDestroyController. Null after a reset and for a watch or group
    // camera without a subject, so callers test it first.
    GmCamController* controller = nullptr;
    Vec2 rotateRate = {0, 0};
    uint32_t fadedAgent = 0;
    uint8_t fadeAlpha = 255;
    uint32_t lookAtAgent = 0;
    // The last usable view. The starting pair differs in x and y, so IGmResolve has a real
    // direction to fall back on before the first good frame.
    Vec3 lastEye = {1, 1, 1}, lastTarget = {0, 0, 0};
    uint32_t marker = 0;
    bool reverse = false;
    float shakeTime = 0;
    float jitterAmplitude = 0;
    // Holds the period of the smooth shake and serves as its switch: nonzero makes IGmResolve take
    // the curve instead of the jitter.
    float smoothShake = 0;
    IGmShake shake = {};
    GmCamKind kind = GM_CAM_KIND_FOLLOW;
    TArray<GmCamEffect> effects{8};
    int32_t mode[GM_CAM_MODES] = {};
    unsigned deferredOff = 0; // bit per mode
};

IGmCamera& ICam()
{
    static TLasting<IGmCamera> s_camera;
    return *s_camera;
}

bool IGmIsSpecialEffect(uint32_t code)
{
    const uint32_t mission = GmCamWorldGet().missionId();
    if (mission < 686 || mission > 688)
        return false;
    return (code >= 2310 && code <= 2327) || (code >= 2401 && code <= 2408) || code == 2410;
}

void IGmDestroyController(IGmCamera& cam)
{
    if (!cam.controller)
        return;
    // OnDetach needs a living controller and the rig it worked on, so it comes before the delete;
    // the null then keeps later calls off the freed object.
    cam.controller->OnDetach(&cam.rig);
    delete cam.controller;
    cam.controller = nullptr;
}

// Replaces the controller but keeps the rig, so the new one is handed the state the old one left.
// cam.kind stays what the mode flags asked for even when another kind stands in, and the next
// rebuild tries it again.
void IGmRebuild(IGmCamera& cam)
{
    IGmDestroyController(cam);
    const GmCamWorld& world = GmCamWorldGet();
    GmCamKind kind = cam.kind;
    if (kind == GM_CAM_KIND_FREE || kind == GM_CAM_KIND_WATCH || kind == GM_CAM_KIND_GROUP)
    {
        // The free camera needs no subject. Watch and group need an agent or a marker; with
        // neither, the controller stays null and GmCamUpdate leaves its outputs alone.
        if (kind == GM_CAM_KIND_FREE || cam.followAgent || cam.marker)
            cam.controller =
                GmCamControllerCreate(kind, &cam.rig, cam.lookAtAgent, cam.followAgent, cam.marker);
        if (cam.controller || kind != GM_CAM_KIND_FREE)
            return;
        kind = GM_CAM_KIND_FOLLOW; // a kind not built yet: the follow camera stands in
    }
    // The remaining kinds cannot start without a valid agent, so a follow controller with no
    // subject holds the place until GmCamSetAgent rebuilds.
    if (!cam.followAgent || !world.agentValid(cam.followAgent))
    {
        cam.controller = GmCamControllerCreate(GM_CAM_KIND_FOLLOW, &cam.rig, cam.lookAtAgent, 0, 0);
        return;
    }
    cam.controller =
        GmCamControllerCreate(kind, &cam.rig, cam.lookAtAgent, cam.followAgent, cam.marker);
    if (!cam.controller)
    {
        LogMsg(LOG_DEBUG, "Camera kind %d not built; following instead", (int)kind);
        kind = GM_CAM_KIND_FOLLOW;
        cam.controller =
            GmCamControllerCreate(kind, &cam.rig, cam.lookAtAgent, cam.followAgent, cam.marker);
    }
    ASSERT_TEXT(cam.controller, "m_controller");
    if (kind == GM_CAM_KIND_FOLLOW || kind == GM_CAM_KIND_STICK || kind == GM_CAM_KIND_KEY_MOVE ||
        kind == GM_CAM_KIND_STEER)
        for (unsigned i = 0; i < cam.effects.Count(); ++i)
            cam.controller->OnEffectAdded(cam.effects[i].code);
}

// With random() in [0, 1) each axis falls within half the magnitude either way: magnitude 10 gives
// -5 up to 5.
void IGmShakeStep(IGmShake* shake)
{
    const GmCamWorld& world = GmCamWorldGet();
    shake->p0 = shake->p1;
    shake->p1 = shake->p2;
    const float m = shake->magnitude;
    const float x = (world.random() - 0.5f) * m;
    const float y = (world.random() - 0.5f) * m;
    const float z = (world.random() - 0.5f) * m;
    shake->p2 = {x, y, z};
}

// Works from the rig on each call and not from a stored frame: under jitter two calls give
// different offsets, and any call can renew lastEye and lastTarget.
void IGmResolve(IGmCamera& cam, bool allowReverse, Vec3* eye, Vec3* target, float* fov)
{
    const GmCamRig& rig = cam.rig;
    *eye = allowReverse && cam.reverse ? rig.m_reverseEye.current : rig.m_eye.current;
    *target = rig.m_lookAt.current;
    *fov = rig.m_fov;
    ASSERT_TEXT(*fov != 0.0f, "*fov != 0.0f");
    if (cam.shakeTime != 0)
    {
        // Eye and target get the same offset, so a shake slides the view without turning it.
        Vec3 offset;
        if (cam.smoothShake != 0)
            MathCurveThreePoint(&offset, cam.shake.phase, cam.shake.p0, cam.shake.p1, cam.shake.p2);
        else
        {
            const GmCamWorld& world = GmCamWorldGet();
            const float a = cam.jitterAmplitude;
            const float x = (world.random() - 0.5f) * a;
            const float y = (world.random() - 0.5f) * a;
            const float z = (world.random() - 0.5f) * a;
            offset = {x, y, z};
        }
        *eye = {eye->x + offset.x, eye->y + offset.y, eye->z + offset.z};
        *target = {target->x + offset.x, target->y + offset.y, target->z + offset.z};
    }
    // Straight up or down (or no position yet) repeats the last good view.
    if ((eye->x == target->x && eye->y == target->y) || !std::isfinite(eye->x + eye->y + eye->z) ||
        !std::isfinite(target->x + target->y + target->z))
    {
        *eye = cam.lastEye;
        *target = cam.lastTarget;
        return;
    }
    cam.lastEye = *eye;
    cam.lastTarget = *target;
}

// Fades by the eye-to-target distance, kept squared until a root is needed. At 57 units the alpha
// is 2 / 10 * 255 = 51; at 55 or less it is 0 and the character is hidden.
void IGmFade(IGmCamera& cam, const Vec3& eye, const Vec3& target)
{
    // While this effect is listed the fade stands still: the last agent and alpha stay in force.
    for (unsigned i = 0; i < cam.effects.Count(); ++i)
        if (cam.effects[i].code == GM_CAM_EFFECT_LARGE_FORM)
            return;
    const GmCamWorld& world = GmCamWorldGet();
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    float d2 = dx * dx + dy * dy + dz * dz;
    if (std::isnan(d2))
        d2 = INFINITY;
    const uint32_t candidate = d2 < FADE_FAR_SQ ? world.controlledAgent() : 0;
    uint8_t alpha = 255;
    if (d2 <= FADE_NEAR_SQ)
        alpha = 0;
    else if (d2 < FADE_FAR_SQ)
    {
        float d = d2;
        MathSqrt(&d);
        const float a = MathRoundF((d - 55) / 10 * 255);
        alpha = (uint8_t)(a > 255 ? 255 : a < 0 ? 0 : a);
    }
    if (candidate == cam.fadedAgent && alpha == cam.fadeAlpha)
        return;
    // The previous agent is forgotten after this call, so it has to be made opaque now. Moving the
    // eye from 60 to 70 units away takes this path, because the candidate is then 0.
    if (cam.fadedAgent && cam.fadedAgent != candidate && world.agentValid(cam.fadedAgent))
    {
        world.setAgentAlpha(cam.fadedAgent, 255);
        world.setControlledHidden(false);
    }
    if (candidate && world.agentValid(candidate))
    {
        world.setAgentAlpha(candidate, alpha);
        world.setControlledHidden(alpha == 0);
    }
    cam.fadedAgent = candidate;
    cam.fadeAlpha = alpha;
}

// Leaves the mode flags to GmCamReset and creates no controller; the next change of subject or
// kind does. The controller is detached first, while the rig still holds its values.
void IGmResetObject(IGmCamera& cam)
{
    IGmDestroyController(cam);
    cam.followAgent = 0;
    cam.effects.SetCount(0);
    GmCamRigReset(&cam.rig);
    cam.rotateRate = {0, 0};
    cam.fadedAgent = 0;
    cam.fadeAlpha = 255;
    cam.lookAtAgent = 0;
    cam.lastEye = {1, 1, 1};
    cam.lastTarget = {0, 0, 0};
    cam.shakeTime = cam.jitterAmplitude = cam.smoothShake = 0;
    cam.shake = {};
    cam.marker = 0;
    cam.reverse = false;
    cam.kind = GM_CAM_KIND_FOLLOW;
    cam.deferredOff = 0;
}

} // namespace

// Switching a mode off can delete the current controller. Called from inside its Update, this only
// sets a bit, and GmCamUpdate applies it once Update has returned.
void GmCamDeferModeOff(unsigned mode)
{
    ICam().deferredOff |= 1u << mode;
}

void GmCamUpdate(float dt, Vec3* eye, Vec3* target, float* fov)
{
    IGmCamera& cam = ICam();
    // 1. Shake clock.
    if (cam.shakeTime != 0)
    {
        // The clamp makes the clock land on exactly 0, the value the tests here and in IGmResolve
        // compare with.
        cam.shakeTime = std::fmax(0.0f, cam.shakeTime - dt);
        if (cam.smoothShake != 0 && cam.shake.period > 0)
        {
            cam.shake.phase += dt / cam.shake.period;
            // Each completed phase draws a new offset. Past three every offset is new anyway, so
            // a tiny period (or a long frame) draws three and keeps the fraction.
            if (!(cam.shake.phase < 1))
            {
                // A phase that is not a number also arrives here, because the test above is a
                // negated less-than. Phase 2.3 draws two offsets and keeps 0.3; 5.4 draws three
                // and keeps 0.4.
                const bool finite = std::isfinite(cam.shake.phase);
                const float whole = finite ? std::floor(cam.shake.phase) : 3;
                for (int step = 0; step < 3 && step < whole; ++step)
                    IGmShakeStep(&cam.shake);
                cam.shake.phase = finite ? cam.shake.phase - whole : 0;
            }
        }
    }
    // An ended smooth shake must drop its switch, or a later jitter from GmCamShake would be
    // resolved as a curve.
    if (cam.shakeTime == 0 && cam.smoothShake != 0)
    {
        cam.smoothShake = 0;
        cam.shake = {};
    }
    if (!cam.controller)
        return;
    if (cam.rotateRate.x != 0 || cam.rotateRate.y != 0)
    {
        // Scaling by dt keeps the turn speed the same at any frame rate: rate 0.5 with dt 0.02
        // gives 0.5 * 0.02 * 1600 = 16.
        const float data[2] = {cam.rotateRate.x * dt * ROTATE_RATE_SCALE,
                               cam.rotateRate.y * dt * ROTATE_RATE_SCALE};
        cam.controller->OnInput(&cam.rig, 0x04, data);
        cam.rig.m_sinceCamInput = 0;
    }
    const bool updated = cam.controller->Update(&cam.rig, dt, cam.followAgent);
    // Runs even when Update failed, so no request is left over. The bit goes before the call, and
    // the loop ends once no bits remain.
    for (unsigned mode = 0; cam.deferredOff; ++mode)
        if (cam.deferredOff & (1u << mode))
        {
            cam.deferredOff &= ~(1u << mode);
            GmCamSetModeFlag(mode, false);
        }
    if (!updated)
        return;
    IGmResolve(cam, true, eye, target, fov);
    IGmFade(cam, *eye, *target);
}

void GmCamGetTransform(Vec3* eye, Vec3* target, float* fov)
{
    ASSERT_TEXT(eye, "position");
    ASSERT_TEXT(target, "target");
    ASSERT_TEXT(fov, "fov");
    *eye = *target = {0, 0, 0};
    *fov = 0;
    IGmResolve(ICam(), true, eye, target, fov);
}

Vec3* GmCamGetViewVector(Vec3* out, bool allowReverse)
{
    Vec3 eye, target;
    float fov;
    IGmResolve(ICam(), allowReverse, &eye, &target, &fov);
    *out = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    return out;
}

void GmCamGetDefaultView(const Vec2& point, float yaw, Vec3* eye, Vec3* target)
{
    *target = {point.x, point.y, GmCamWorldGet().altitude(point) - 80};
    // The eye sits 400 units from the target at a pitch of 0.224 radians, about 12.8 degrees. For
    // point (0, 0), yaw 0 and altitude 0 the target is (0, 0, -80) and the eye about (-390, 0,
    // -169).
    const float c = std::cos(0.224f), s = std::sin(0.224f);
    *eye = {target->x - 400 * c * std::cos(yaw), target->y - 400 * c * std::sin(yaw),
            target->z - 400 * s};
}

void GmCamSetAgent(uint32_t agent)
{
    IGmCamera& cam = ICam();
    cam.followAgent = agent;
    cam.marker = 0;
    IGmRebuild(cam);
}

void GmCamOnAgentRemoved(uint32_t agent)
{
    IGmCamera& cam = ICam();
    if (agent != cam.followAgent)
        return;
    cam.followAgent = 0;
    // A rebuild without an agent would swap the cinematic's controller for a subjectless follow
    // camera, so a running cinematic keeps the one it has.
    if (cam.kind != GM_CAM_KIND_CINEMATIC)
        IGmRebuild(cam);
}

void GmCamSetMarker(uint32_t marker)
{
    IGmCamera& cam = ICam();
    cam.followAgent = 0;
    cam.marker = marker;
    IGmRebuild(cam);
}

// Works as a toggle: agent 7 sets it, 7 again clears it, as do 0 and the followed agent. With
// nothing to clear there is no rebuild.
void GmCamSetLookAtAgent(uint32_t agent)
{
    IGmCamera& cam = ICam();
    if (agent && agent != cam.followAgent && agent != cam.lookAtAgent)
        cam.lookAtAgent = agent;
    else if (cam.lookAtAgent)
        cam.lookAtAgent = 0;
    else
        return;
    IGmRebuild(cam);
}

void GmCamSetModeFlag(unsigned mode, bool on)
{
    ASSERT_TEXT(mode < GM_CAM_MODES, "mode < arrsize(s_mode)");
    IGmCamera& cam = ICam();
    // The flag is stored even when a higher row hides it: with 1 and 3 set the orbit camera runs,
    // and clearing 1 brings up the stick camera.
    cam.mode[mode] = on;
    GmCamKind kind = GM_CAM_KIND_FOLLOW;
    for (const IGmModeRow& row : MODE_TABLE)
        if (cam.mode[row.mode])
        {
            kind = row.kind;
            break;
        }
    if (kind == cam.kind)
        return;
    cam.kind = kind;
    IGmRebuild(cam);
}

int32_t GmCamGetModeFlag(unsigned mode)
{
    ASSERT_TEXT(mode < GM_CAM_MODES, "mode < arrsize(s_mode)");
    return ICam().mode[mode];
}

int32_t GmCamGetKind()
{
    return ICam().kind;
}

void GmCamReset()
{
    IGmCamera& cam = ICam();
    // Cleared by hand, since GmCamSetModeFlag could rebuild a controller at each step.
    for (int32_t& m : cam.mode)
        m = 0;
    IGmResetObject(cam);
}

void GmCamAddEffect(const GmCamEffect& effect)
{
    // Goes first, while the effect is not yet in the list: a rebuild that replays the list then
    // cannot report it twice.
    if (IGmIsSpecialEffect(effect.code))
        GmCamSetModeFlag(10, true);
    IGmCamera& cam = ICam();
    bool found = false;
    for (unsigned i = 0; i < cam.effects.Count(); ++i)
        if (cam.effects[i].instanceId == effect.instanceId)
            cam.effects[i] = effect, found = true;
    if (!found)
        cam.effects.Add(effect);
    if (cam.controller)
        cam.controller->OnEffectAdded(effect.code);
}

void GmCamRemoveEffect(uint32_t instanceId)
{
    IGmCamera& cam = ICam();
    uint32_t code = MISSING_EFFECT_CODE;
    for (unsigned i = 0; i < cam.effects.Count(); ++i)
        if (cam.effects[i].instanceId == instanceId)
        {
            code = cam.effects[i].code;
            if (cam.controller)
                cam.controller->OnEffectRemoved(code);
            cam.effects.DeleteOrdered(i);
            break;
        }
    // Comes after the deletion, so a rebuild does not replay the removed effect.
    if (IGmIsSpecialEffect(code))
        GmCamSetModeFlag(10, false);
}

void GmCamSetRotateRates(const Vec2& rates)
{
    IGmCamera& cam = ICam();
    cam.rotateRate = {rates.x, (cam.rig.m_flags & GM_CAM_FLAG_INVERT_PITCH) ? -rates.y : rates.y};
}

void GmCamInput(uint32_t code, const Vec2& data)
{
    IGmCamera& cam = ICam();
    if (cam.controller)
    {
        const float values[2] = {data.x,
                                 (cam.rig.m_flags & GM_CAM_FLAG_INVERT_PITCH) ? -data.y : data.y};
        cam.controller->OnInput(&cam.rig, code, values);
    }
    cam.rig.m_sinceCamInput = 0;
}

void GmCamZoom(float steps)
{
    IGmCamera& cam = ICam();
    if (cam.controller)
        cam.controller->OnZoom(&cam.rig, steps);
    cam.rig.m_sinceCamInput = 0;
}

void GmCamSetMoveVector(const Vec2& v)
{
    IGmCamera& cam = ICam();
    if (cam.controller)
        cam.controller->OnMoveVector(v);
}

void GmCamSetReverse(bool on)
{
    IGmCamera& cam = ICam();
    // Free mode blocks turning the reverse view on, but turning it off works in any mode.
    if (!on || !cam.mode[2])
        cam.reverse = on;
}

void GmCamSetFreeLook(bool on)
{
    GmCamRig& rig = ICam().rig;
    rig.m_flags = on ? rig.m_flags | GM_CAM_FLAG_FREE_LOOK : rig.m_flags & ~GM_CAM_FLAG_FREE_LOOK;
}

bool GmCamIsFreeLook()
{
    return (ICam().rig.m_flags & GM_CAM_FLAG_FREE_LOOK) != 0;
}

void GmCamSetInvertPitch(bool on)
{
    GmCamRig& rig = ICam().rig;
    rig.m_flags =
        on ? rig.m_flags | GM_CAM_FLAG_INVERT_PITCH : rig.m_flags & ~GM_CAM_FLAG_INVERT_PITCH;
}

void GmCamResetTurnTimer()
{
    ICam().rig.m_sinceTurn = 0;
}

void GmCamResetInteractTimer()
{
    ICam().rig.m_sinceInteract = 0;
}

void GmCamResetSelectTimer()
{
    ICam().rig.m_sinceSelect = 0;
}

void GmCamShake(float amplitude, float duration)
{
    IGmCamera& cam = ICam();
    cam.jitterAmplitude = amplitude;
    cam.shakeTime = duration;
}

void GmCamShakeSmooth(float magnitude, float period, float duration)
{
    IGmCamera& cam = ICam();
    cam.shake = {};
    cam.shake.magnitude = magnitude;
    cam.shake.period = period;
    // Three steps fill p0, p1 and p2, so the curve starts between random points. The magnitude has
    // to be set before, as the step scales by it.
    for (int i = 0; i < 3; ++i)
        IGmShakeStep(&cam.shake);
    cam.jitterAmplitude = 0;
    cam.shakeTime = duration;
    cam.smoothShake = period;
}

uint32_t GmCamGetFadedAgent()
{
    return ICam().fadedAgent;
}

uint8_t GmCamGetFadeAlpha()
{
    return ICam().fadeAlpha;
}
