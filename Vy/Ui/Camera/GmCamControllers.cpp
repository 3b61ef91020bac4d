// The character cameras (follow, stick, key move, steer, pair), the cinematic camera and the
// table of kinds.
#include "Base/Rtl/Log.h"
#include "Vy/Ui/Camera/GmCamController.h"
#include "Vy/Ui/Camera/GmCamLocal.h"
#include "Vy/Ui/Camera/GmCamWorld.h"

#include <cmath>

namespace
{

// Height grows toward negative z, so a negative lift raises the look-at point.
constexpr float LARGE_LIFT = -180, LARGE_FORWARD = 150, RAISED_LIFT = -80;
constexpr float LARGE_MIN = 400, LARGE_MAX = 550, NORMAL_MIN = 25, NORMAL_MAX = 900;
constexpr float PAIR_ROTATION = -0.20071286f, PAIR_MIN = 600, PAIR_MAX = 800;
constexpr float QUIET_SECONDS = 0.25f;
constexpr uint32_t PAIR_TEAM = 0x6E6F6E63;

// Only the follow camera's OnZoom turns this on; GmCamFirstPersonStep and GmCamResetFirstPerson
// turn it off.
bool s_firstPerson = false;
float s_firstPersonZoomOut = 0;

// Codes other than the two are ignored. Both flags can be set at once; the functions that read
// them test the large form first.
struct IGmEffects
{
    bool largeForm = false, raisedView = false;

    void Set(uint32_t code, bool on)
    {
        if (code == GM_CAM_EFFECT_LARGE_FORM)
            largeForm = on;
        else if (code == GM_CAM_EFFECT_RAISED_VIEW)
            raisedView = on;
    }
};

// The point the camera looks at, with k the share of the agent's height used when no effect is on.
// For an agent at the origin facing (1, 0) the large form gives (150, 0, -180) and the raised view
// (0, 0, -80); with height 100 and k 0.92 the plain case gives (0, 0, -92).
Vec3 IGmLookAtPoint(const IGmEffects& fx, uint32_t agent, float k)
{
    const GmCamWorld& world = GmCamWorldGet();
    const Vec3 p = world.agentPosition(agent);
    if (fx.largeForm)
    {
        const Vec2 f = world.agentDirection(agent);
        return {p.x + LARGE_FORWARD * f.x, p.y + LARGE_FORWARD * f.y, p.z + LARGE_LIFT};
    }
    if (fx.raisedView)
        return {p.x, p.y, p.z + RAISED_LIFT};
    return {p.x, p.y, p.z - k * world.agentHeight(agent)};
}

// The character cameras call this in each completed Update, so a changed effect or first-person
// state reaches the rig's limits on the next frame. First person comes first and overrides the
// large form.
void IGmCharacterLimits(GmCamRig* rig, const IGmEffects& fx)
{
    if (s_firstPerson)
        GmCamRigSetLimits(rig, 1, 2);
    else if (fx.largeForm)
        GmCamRigSetLimits(rig, LARGE_MIN, LARGE_MAX);
    else
        GmCamRigSetLimits(rig, NORMAL_MIN, NORMAL_MAX);
}

// Used on detach: first person is left out on purpose, so its 1 to 2 range doesn't stay on the rig
// for a controller that sets no limits itself.
void IGmRestoreLimits(GmCamRig* rig, const IGmEffects& fx)
{
    if (fx.largeForm)
        GmCamRigSetLimits(rig, LARGE_MIN, LARGE_MAX);
    else
        GmCamRigSetLimits(rig, NORMAL_MIN, NORMAL_MAX);
}

// The constructors begin with this, so a new controller takes up the stored yaw and distance. It
// writes the targets, not the current yaw.
void IGmRestorePersistentView(GmCamRig* rig)
{
    rig->m_flags |= GM_CAM_FLAG_PERSISTENT;
    rig->m_targetYaw = rig->m_persistentAngle;
    rig->m_targetDistance = rig->m_persistentDistance;
    GmCamRigKeepYawNear(rig);
}

// True once both the last camera input and the last reset lie at least a quarter second back; the
// controllers wait for this before turning the view themselves.
bool IGmQuiet(const GmCamRig* rig)
{
    return rig->m_sinceCamInput >= QUIET_SECONDS && rig->m_sinceReset >= QUIET_SECONDS;
}

// Takes the target yaw rather than the smoothed one, so the character's heading doesn't lag behind
// the input. Yaw 0 gives (1, 0).
void IGmHeadingFromYaw(const GmCamRig* rig)
{
    GmCamWorldGet().setHeading({std::cos(rig->m_targetYaw), std::sin(rig->m_targetYaw)});
}

// The view direction now: target and current yaw take it (and the persistent copy).
void IGmFaceView(GmCamRig* rig)
{
    // A yaw that is NaN or infinite would stay in the rig and spoil later frames, so the old one
    // is kept.
    const float yaw = GmCamRigViewYaw(rig);
    if (!std::isfinite(yaw))
        return;
    GmCamRigSetTargetYaw(rig, yaw);
    rig->m_yaw = yaw;
}

// Camera input or an interaction at least as recent as the keyboard turn.
bool IGmInputIsRecent(const GmCamRig* rig)
{
    return rig->m_sinceCamInput <= rig->m_sinceTurn || rig->m_sinceInteract <= rig->m_sinceTurn;
}

// Zoom-out steps in first person accumulate; more than 2 outstanding leave it.
void IGmFirstPersonZoomOut(float steps)
{
    if (s_firstPerson && steps < 0)
        s_firstPersonZoomOut += -steps;
}

void IGmAutoZoomIn(GmCamRig* rig, float dt)
{
    // Zooms in at 5 units per unit of dt and stops exactly at 275: at distance 300 and dt 0.1 the
    // step is -0.5, at 275.2 it is only -0.2. Both arguments of fmax are negative or zero here, so
    // this never zooms out.
    if (rig->m_sinceSelect >= 60 && rig->m_sinceInteract >= 60 && std::isinf(rig->m_sinceZoom) &&
        rig->m_targetDistance > 275)
        GmCamRigZoom(rig, std::fmax(-5 * dt, 275 - rig->m_targetDistance), false);
}

// What the character cameras share: the two effects, the zoom limits they restore, and camera
// input that also turns the character (unless free look).
class IGmCharacterCamera : public GmCamController
{
public:
    void OnEffectAdded(uint32_t code) override { m_fx.Set(code, true); }
    void OnEffectRemoved(uint32_t code) override { m_fx.Set(code, false); }
    void OnDetach(GmCamRig* rig) override { IGmRestoreLimits(rig, m_fx); }

protected:
    static void InputTurnsHeading(GmCamRig* rig, uint32_t code, const float data[2])
    {
        // The rig must take the input first, because the heading is then read from its target yaw;
        // in the other order it would trail by one input.
        GmCamRigInput(rig, code, data);
        if (!(rig->m_flags & GM_CAM_FLAG_FREE_LOOK))
            IGmHeadingFromYaw(rig);
    }

    IGmEffects m_fx;
};

// Follows the agent from behind, and steers in both directions: input and zoom set the character's
// heading from the camera, while Update can turn the camera to the character's facing.
class GmCamFollowController final : public IGmCharacterCamera
{
public:
    GmCamFollowController(GmCamRig* rig, uint32_t lookAtAgent) : m_lookAtAgent(lookAtAgent)
    {
        IGmRestorePersistentView(rig);
        // Right after camera input or a reset the restored yaw stands; otherwise the camera starts
        // out along the current heading.
        if (IGmQuiet(rig))
        {
            const Vec2 h = GmCamWorldGet().heading();
            GmCamRigFaceDirection(rig, h);
        }
    }

    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        const GmCamWorld& world = GmCamWorldGet();
        if (!agent || !world.agentValid(agent))
            return false;
        // Comes before the limits are set, so that leaving first person widens them in the same
        // frame.
        GmCamFirstPersonStep(this, rig, dt);
        const float k = (world.agentViewFlags(agent) & 0x2000) ? 0.33f : 0.92f;
        const Vec3 lookAt = IGmLookAtPoint(m_fx, agent, k);
        const Vec2 facing = world.agentDirection(agent);
        float tension = GM_CAM_DEFAULT_TENSION;
        // A valid look-at agent has priority, and the call can change the tension through the
        // pointer. When it fails, the automatic turn below decides.
        if (!(m_lookAtAgent && world.agentValid(m_lookAtAgent) &&
              GmCamRigFaceAgent(rig, agent, m_lookAtAgent, &tension)))
        {
            // Recent input judges the alignment afresh, so turning the camera away switches the
            // automatic turn off. Without it the flag latches: once aligned it stays on, even
            // while the character turns away from the view.
            if (IGmInputIsRecent(rig))
                m_autoTurn = GmCamRigIsAlignedWithHeading(rig);
            else
            {
                m_autoTurn = m_autoTurn || GmCamRigIsAlignedWithHeading(rig);
                if (m_autoTurn)
                {
                    world.setHeading(facing);
                    if (world.headingChangedRecently(2500))
                        GmCamRigFaceDirection(rig, facing);
                }
            }
        }
        // This comes last, so it overrides the yaw chosen by the look-at agent or the automatic
        // turn.
        if (world.cameraFollowsPlayer())
            GmCamRigFaceDirection(rig, facing);
        IGmCharacterLimits(rig, m_fx);
        GmCamRigUpdate(rig, dt, tension, lookAt, facing, GmCamGetFov());
        return true;
    }

    void OnInput(GmCamRig* rig, uint32_t code, const float data[2]) override
    {
        InputTurnsHeading(rig, code, data);
    }

    void OnZoom(GmCamRig* rig, float steps) override
    {
        // In first person the rig's distance isn't touched; outward steps are only counted, for
        // GmCamFirstPersonStep to act on, and inward steps do nothing.
        if (s_firstPerson)
        {
            IGmFirstPersonZoomOut(steps);
            return;
        }
        GmCamRigZoomSteps(rig, steps);
        IGmHeadingFromYaw(rig);
        // The comparison is exact: the target distance must sit right on NORMAL_MIN, not merely
        // near it.
        if (rig->m_targetDistance == 25.0f)
            s_firstPerson = true;
    }

private:
    uint32_t m_lookAtAgent;
    bool m_autoTurn = true;
};

// Switches between two states: swinging slowly round to the character's facing, and holding the
// present view with a high tension. m_locked remembers which one the last frame was in.
class GmCamStickController final : public IGmCharacterCamera
{
public:
    GmCamStickController(GmCamRig* rig, uint32_t lookAtAgent) : m_lookAtAgent(lookAtAgent)
    {
        IGmRestorePersistentView(rig);
        m_locked = rig->m_sinceCamInput < 1 || rig->m_sinceReset < 1;
    }

    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        const GmCamWorld& world = GmCamWorldGet();
        if (!agent || !world.agentValid(agent))
            return false;
        const Vec3 lookAt = IGmLookAtPoint(m_fx, agent, 0.92f);
        const Vec2 facing = world.agentDirection(agent);
        float tension = 0.7f;
        if (!(m_lookAtAgent && world.agentValid(m_lookAtAgent) &&
              GmCamRigFaceAgent(rig, agent, m_lookAtAgent, &tension)))
        {
            if (!HoldsView(rig))
            {
                GmCamRigFaceDirection(rig, facing);
                m_locked = false;
            }
            else
            {
                // Done once on entering the hold: the target yaw takes the direction seen now,
                // which stops a swing in progress. Repeating it every frame would pull the target
                // back to the smoothed view and undo the player's rotation.
                if (!m_locked)
                {
                    IGmFaceView(rig);
                    m_locked = true;
                }
                tension = 8.0f;
            }
        }
        IGmCharacterLimits(rig, m_fx);
        GmCamRigUpdate(rig, dt, tension, lookAt, facing, GmCamGetFov());
        return true;
    }

    // Replaces the base version, so it restores the limits itself. Taking the present view first
    // keeps an unfinished swing from continuing under another controller.
    void OnDetach(GmCamRig* rig) override
    {
        IGmFaceView(rig);
        IGmRestoreLimits(rig, m_fx);
    }

    void OnMoveVector(const Vec2& v) override
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        // A centred stick has length 0 and must not be divided by; it gives (0, 0), which holds no
        // view in HoldsView.
        m_move = length > 0 ? Vec2{v.x / length, v.y / length} : Vec2{0, 0};
    }

    void OnInput(GmCamRig* rig, uint32_t, const float data[2]) override
    {
        // With a look-at agent set, Update aims the camera, so stick rotation is dropped. This
        // tests only that an agent was given, not that it is still valid.
        if (m_lookAtAgent)
            return;
        const float scale = GM_CAM_INPUT_ANGLE * GmCamGetSensitivity();
        GmCamRigRotateYaw(rig, data[0] * scale, false);
        GmCamRigRotatePitch(rig, data[1] * scale, false);
    }

    void OnZoom(GmCamRig*, float) override {}

private:
    bool HoldsView(const GmCamRig* rig) const
    {
        // The y limits are cosines: movement within 30 degrees of -y or 15 degrees of +y holds the
        // view. A move of (0.4, -0.8) normalizes to y = -0.894 and holds; (0.5, -0.8) gives -0.848
        // and doesn't.
        return rig->m_sinceCamInput < 1 || rig->m_sinceReset < 1 || m_move.y < -0.8660254f ||
               m_move.y > 0.9659258f;
    }

    uint32_t m_lookAtAgent;
    bool m_locked = false;
    Vec2 m_move = {0, 0};
};

// Turns to the world's heading, not the agent's facing, so the camera follows the direction set by
// keys or input even before the character has turned.
class GmCamKeyMoveController final : public IGmCharacterCamera
{
public:
    explicit GmCamKeyMoveController(GmCamRig* rig) { IGmRestorePersistentView(rig); }

    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        const GmCamWorld& world = GmCamWorldGet();
        if (!agent || !world.agentValid(agent))
            return false;
        GmCamFirstPersonStep(this, rig, dt);
        const Vec3 lookAt = IGmLookAtPoint(m_fx, agent, 0.92f);
        const Vec2 heading = world.heading();
        if (IGmQuiet(rig) && !(rig->m_flags & GM_CAM_FLAG_FREE_LOOK))
            GmCamRigFaceDirection(rig, heading);
        IGmAutoZoomIn(rig, dt);
        IGmCharacterLimits(rig, m_fx);
        GmCamRigUpdate(rig, dt, 8.0f, lookAt, heading, GmCamGetFov());
        return true;
    }

    void OnInput(GmCamRig* rig, uint32_t code, const float data[2]) override
    {
        InputTurnsHeading(rig, code, data);
    }

    void OnZoom(GmCamRig* rig, float steps) override
    {
        // Zooming here neither enters first person nor changes the heading, but it can still lead
        // out of a first person entered under the follow camera.
        if (s_firstPerson)
            IGmFirstPersonZoomOut(steps);
        else
            GmCamRigZoomSteps(rig, steps);
    }
};

// The camera is led wholly by the character's facing: input and zoom are ignored, and the low
// tension makes the view trail softly through turns.
class GmCamSteerController final : public IGmCharacterCamera
{
public:
    explicit GmCamSteerController(GmCamRig* rig) { IGmRestorePersistentView(rig); }

    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        const GmCamWorld& world = GmCamWorldGet();
        if (!agent || !world.agentValid(agent))
            return false;
        const Vec3 lookAt = IGmLookAtPoint(m_fx, agent, 0.92f);
        const Vec2 facing = world.agentDirection(agent);
        if (IGmQuiet(rig))
            GmCamRigFaceDirection(rig, facing);
        IGmAutoZoomIn(rig, dt);
        IGmCharacterLimits(rig, m_fx);
        GmCamRigUpdate(rig, dt, 0.8f, lookAt, facing, GmCamGetFov());
        return true;
    }

    void OnDetach(GmCamRig* rig) override
    {
        // As with the stick camera, the view seen now is kept, so a lagging turn ends here.
        IGmFaceView(rig);
        IGmRestoreLimits(rig, m_fx);
    }

    void OnInput(GmCamRig*, uint32_t, const float*) override {}
    void OnZoom(GmCamRig*, float) override {}
};

// Frames the agent together with a partner. It derives from the plain controller, so the large
// form and raised view don't affect it.
class GmCamPairController final : public GmCamController
{
public:
    explicit GmCamPairController(GmCamRig* rig)
    {
        IGmRestorePersistentView(rig);
        GmCamRigSetLimits(rig, NORMAL_MIN, NORMAL_MAX);
    }

    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        const GmCamWorld& world = GmCamWorldGet();
        if (!agent || !world.agentValid(agent))
            return false;
        // Looked up anew each frame, so a partner that appears or vanishes switches the framing at
        // once and no stale id is kept.
        const uint32_t partner = FindPartner();
        const Vec3 p = world.agentPosition(agent);
        const float height = world.agentHeight(agent);
        const Vec3 a = {p.x, p.y, p.z - 0.92f * height};
        const Vec2 f = world.agentDirection(agent);
        const bool keyTurnIsRecent = !IGmInputIsRecent(rig);
        if (keyTurnIsRecent)
            m_autoTurn = m_autoTurn || GmCamRigIsAlignedWithHeading(rig);
        else
            m_autoTurn = GmCamRigIsAlignedWithHeading(rig);
        Vec3 lookAt = a;
        Vec2 facing = f;
        if (!partner)
        {
            // Without a partner only the character's heading is updated; the camera isn't turned.
            if (keyTurnIsRecent && m_autoTurn)
                world.setHeading(f);
            GmCamRigSetLimits(rig, NORMAL_MIN, NORMAL_MAX);
        }
        else
        {
            GmCamRigSetLimits(rig, PAIR_MIN, PAIR_MAX);
            const Vec3 q = world.agentPosition(partner);
            // The middle between the two agents, each taken at 92% of the followed agent's height.
            // With heights of 100, agent z 0 and partner z -20, the points are -92 and -112 and
            // the middle is -102.
            lookAt = {(a.x + q.x) / 2, (a.y + q.y) / 2, (a.z + q.z - 0.92f * height) / 2};
            const float dx = q.x - p.x, dy = q.y - p.y;
            // Turns the line to the partner by about -11.5 degrees, so the camera looks slightly
            // across it. An offset of (100, 0) becomes about (98, -19.9); the length is kept, so
            // facing is not a unit vector here.
            const float c = std::cos(PAIR_ROTATION), s = std::sin(PAIR_ROTATION);
            facing = {dx * c - dy * s, dx * s + dy * c};
            if (keyTurnIsRecent && IGmQuiet(rig))
                GmCamRigFaceDirection(rig, facing);
        }
        GmCamRigUpdate(rig, dt, GM_CAM_DEFAULT_TENSION, lookAt, facing, GmCamGetFov());
        return true;
    }

    void OnInput(GmCamRig* rig, uint32_t code, const float data[2]) override
    {
        rig->m_pitchMode = 1;
        GmCamRigInput(rig, code, data);
    }

    void OnZoom(GmCamRig* rig, float steps) override
    {
        rig->m_pitchMode = 1;
        GmCamRigZoomSteps(rig, steps);
    }

private:
    // Prefers the first agent of the 0x80 query with the wanted team token, then falls back to the
    // first of the 0x08 query. 0 means no partner.
    static uint32_t FindPartner()
    {
        const GmCamWorld& world = GmCamWorldGet();
        TArray<uint32_t> agents{16};
        world.collectAgents(nullptr, 0x80, &agents);
        for (unsigned i = 0; i < agents.Count(); ++i)
            if (world.agentTeamToken(agents[i]) == PAIR_TEAM)
                return agents[i];
        // The same list serves both queries and must be emptied, or a rejected agent of the first
        // could be returned as the partner.
        agents.SetCount(0);
        world.collectAgents(nullptr, 0x08, &agents);
        return agents.Count() ? agents[0] : 0;
    }

    bool m_autoTurn = false;
};

// The running cinematic's camera. A field of view of 0 (or outside (0, pi)) from the server's
// cinematic keeps the last output rather than handing the view a degenerate projection.
class GmCamCinematicController final : public GmCamController
{
public:
    // Ignores the agent and returns true in every case, so a cinematic runs without a valid agent
    // to follow.
    bool Update(GmCamRig* rig, float dt, uint32_t) override
    {
        Vec3 eye, target;
        float fov = 0;
        uint32_t flags = 0;
        GmCamWorldGet().cinematicCamera(dt, &eye, &target, &fov, &flags);
        // Handled before the field of view is checked, so a cinematic that ends on an unusable one
        // still switches its mode off.
        if (flags & 1)
            GmCamDeferModeOff(GM_CAM_MODE_CINEMATIC);
        // Only a field of view inside (0, pi) makes a view; smoothing toward a huge one could
        // also round the rig's to 0.
        if (!(fov > 0 && fov < 3.1415927f))
        {
            // The negated range also catches NaN, which fails both comparisons. The rig hasn't
            // been written yet, so it keeps its last view.
            LogMsg(LOG_ERROR, "Cinematic camera with field of view %f ignored", (double)fov);
            return true;
        }
        // The eye mirrored through the target in x and y at the same height: eye (0, 0, 5) and
        // target (10, 0, 0) give (20, 0, 5).
        const Vec3 reverse = {2 * target.x - eye.x, 2 * target.y - eye.y, eye.z};
        if (flags & 2)
        {
            GmCamSmoothPointOrbit(&rig->m_eye, dt, eye, target);
            GmCamSmoothPointOrbit(&rig->m_reverseEye, dt, reverse, target);
            GmCamSmoothPointUpdate(&rig->m_lookAt, dt, INFINITY, 10, target, true);
            GmCamSmoothFov(rig, dt, fov);
        }
        else
        {
            // A hard cut: both values of each point and both fields of view are set alike, leaving
            // nothing to smooth from the shot before.
            rig->m_eye = {eye, eye};
            rig->m_reverseEye = {reverse, reverse};
            rig->m_lookAt = {target, target};
            rig->m_fov = rig->m_targetFov = fov;
        }
        return true;
    }

    void OnInput(GmCamRig*, uint32_t, const float*) override {}
};

} // namespace

// Leaves first person once more than 2 outward steps are outstanding. The count drains by 0.5 per
// unit of dt, so 2 steps are forgotten after 4 and slow, scattered scrolling doesn't leave it.
void GmCamFirstPersonStep(GmCamController* controller, GmCamRig* rig, float dt)
{
    if (s_firstPerson && s_firstPersonZoomOut > 2)
    {
        // Must be cleared before OnZoom, which would otherwise count the step again instead of
        // moving the rig outward.
        s_firstPerson = false;
        s_firstPersonZoomOut = 0;
        controller->OnZoom(rig, -1);
    }
    else if (s_firstPersonZoomOut > 0)
        s_firstPersonZoomOut = std::fmax(s_firstPersonZoomOut - dt * 0.5f, 0.0f);
}

bool GmCamIsFirstPerson()
{
    return s_firstPerson;
}

void GmCamResetFirstPerson()
{
    s_firstPerson = false;
    s_firstPersonZoomOut = 0;
}

// The controllers made here come from new and are the caller's to delete. Except for the cinematic
// one, their constructors write to the rig at once, so creating one already changes the view.
GmCamController* GmCamControllerCreate(GmCamKind kind, GmCamRig* rig, uint32_t lookAtAgent,
                                       uint32_t agent, uint32_t marker)
{
    switch (kind)
    {
        case GM_CAM_KIND_FOLLOW:
            return new GmCamFollowController(rig, lookAtAgent);
        case GM_CAM_KIND_CINEMATIC:
            return new GmCamCinematicController();
        case GM_CAM_KIND_STICK:
            return new GmCamStickController(rig, lookAtAgent);
        case GM_CAM_KIND_KEY_MOVE:
            return new GmCamKeyMoveController(rig);
        case GM_CAM_KIND_STEER:
            return new GmCamSteerController(rig);
        case GM_CAM_KIND_PAIR:
            return new GmCamPairController(rig);
        // Orbit, free, watch and group cameras, and any value outside the enum, are left to
        // GmCamSpecialCreate.
        default:
            return GmCamSpecialCreate(kind, rig, agent, marker);
    }
}
