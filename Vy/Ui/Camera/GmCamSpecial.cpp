// The cameras that do not frame the character from behind: the slow orbit, the free developer
// camera and the two observer cameras (watch one subject, frame a group).
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Vy/Ui/Camera/GmCamLocal.h"
#include "Vy/Ui/Camera/GmCamWorld.h"

#include <cmath>
#include <cstdio>

namespace
{

// Builds and runs the controllers that steer a GmCamRig for the orbit, free and observer views.
// GmCamSpecialCreate picks the class, whose constructor writes flags, limits and targets straight
// into the rig; Update then hands the rig a follow point, and OnDetach takes back part of the
// setup. Since both ends write the same rig fields, the old controller must be detached before the
// next is created, or its OnDetach would undo the new one's setup. Orbit and free end, by
// returning false from Update, without a valid agent, while the observers carry on. World z grows
// downward, so raising a point means subtracting.
constexpr float HALF_TURN = 3.14159265f;
constexpr float ORBIT_SPIN = 0.04f;       // radians a second
constexpr float ORBIT_HEIGHT_SPEED = 100; // units a second
// This is 0.05 degrees per unit of turn speed, so a speed of 50 turns 2.5 degrees a second and
// 5000 turns 250.
constexpr float FREE_TURN_SCALE = 0.0008726647f;
constexpr float FREE_MIN_SPEED = 50, FREE_MAX_SPEED = 5000;
constexpr float FREE_ACCEL = 1750, FREE_DECEL = 3500;
constexpr float SUBJECT_LIFT = 100;
constexpr uint32_t FREE_MOVE_BITS = 0x3F, FREE_TURN_BITS = 0x780, FREE_LOG_BIT = 0x40;

// Yaw from the eye to the look-at point, in radians. If both points are infinite, the differences
// are NaN; putting minus infinity in their place lets atan2 return a finite angle, -2.356 when
// both axes are affected, so no NaN gets into the target yaw.
float IGmViewYawOrMinusInf(const GmCamRig* rig)
{
    const Vec3& e = rig->m_eye.current;
    const Vec3& t = rig->m_lookAt.current;
    float dx = t.x - e.x, dy = t.y - e.y;
    if (std::isnan(dx))
        dx = -INFINITY;
    if (std::isnan(dy))
        dy = -INFINITY;
    return std::atan2(dy, dx);
}

void IGmSetFlag(GmCamRig* rig, uint32_t flag, bool on)
{
    rig->m_flags = on ? rig->m_flags | flag : rig->m_flags & ~flag;
}

// Turns the target yaw into a unit vector: yaw 0 gives (1, 0) and a quarter turn gives (0, 1).
void IGmHeadingFromTargetYaw(const GmCamRig* rig)
{
    GmCamWorldGet().setHeading({std::cos(rig->m_targetYaw), std::sin(rig->m_targetYaw)});
}

// Circles the agent until the first input or zoom, and from then on only follows it. Nothing sets
// m_spinning back, so spinning resumes only with a new controller.
class GmCamOrbitController final : public GmCamController
{
public:
    GmCamOrbitController(GmCamRig* rig, uint32_t agent)
    {
        IGmSetFlag(rig, GM_CAM_FLAG_PERSISTENT, false);
        rig->m_pitchMode = 0;
        // The pitch curve ends at 15 degrees for distance 150 and 45 degrees for distance 700; the
        // target distance below starts at the far end.
        rig->m_pitchNear = 0.2617994f, rig->m_distNear = 150;
        rig->m_pitchFar = 0.7853982f, rig->m_distFar = 700;
        rig->m_minDistance = 150;
        rig->m_targetHeight = 0;
        const float viewYaw = IGmViewYawOrMinusInf(rig);
        rig->m_targetYaw = viewYaw;
        rig->m_targetDistance = 700;
        const GmCamWorld& world = GmCamWorldGet();
        // Without a valid agent the facing falls back to (1, 0), yaw 0, so construction still
        // completes and it is left to Update to report the missing agent.
        const Vec2 f = agent && world.agentValid(agent) ? world.agentDirection(agent) : Vec2{1, 0};
        m_facingYaw = std::atan2(f.y, f.x);
        // Picks the shorter way round from the view yaw to the facing yaw. View 0 and facing 1
        // give +1; view -3 and facing 3 are 6 apart, more than half a turn, so the sign is -1 and
        // the path crosses the wrap at -pi.
        m_sign = ((viewYaw < m_facingYaw) == (std::fabs(m_facingYaw - viewYaw) < HALF_TURN))
                     ? 1.0f
                     : -1.0f;
    }

    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        const GmCamWorld& world = GmCamWorldGet();
        if (!agent || !world.agentValid(agent))
            return false;
        if (m_spinning != 0)
            GmCamRigRotateYaw(rig, dt * ORBIT_SPIN * m_sign, false);
        // The offset is negative because up is negative z: a height of 80 gives -73.6. Stat bit
        // 0x10 brings it back to 0.
        const float wanted =
            (world.agentStat(agent) & 0x10) ? 0 : -0.92f * world.agentHeight(agent);
        const float step = dt * ORBIT_HEIGHT_SPEED;
        // Moves by at most one step in either direction, so a changed offset slides instead of
        // jumping. With dt 0.1 the step is 10, and going from 0 to -73.6 takes eight updates.
        m_heightOffset += std::fmax(-step, std::fmin(step, wanted - m_heightOffset));
        rig->m_targetHeight = m_heightOffset;
        GmCamRigUpdate(rig, dt, 0.2f, world.agentPosition(agent), world.agentDirection(agent),
                       GmCamGetFov());
        return true;
    }

    void OnInput(GmCamRig* rig, uint32_t code, const float data[2]) override
    {
        StopSpinning(rig);
        GmCamRigInput(rig, code, data);
    }

    void OnZoom(GmCamRig* rig, float steps) override
    {
        StopSpinning(rig);
        GmCamRigZoomSteps(rig, steps);
    }

    // Replaces the constructor's minimum distance of 150; the pitch curve and target distance stay
    // as the orbit left them.
    void OnDetach(GmCamRig* rig) override { rig->m_minDistance = 25; }

private:
    // Runs before the input is forwarded, so the rig handles it with pitch mode 0 already left. A
    // mode other than 0 is kept.
    void StopSpinning(GmCamRig* rig)
    {
        m_spinning = 0;
        if (rig->m_pitchMode == 0)
            rig->m_pitchMode = 1;
    }

    float m_facingYaw = 0, m_sign = 1, m_spinning = 1, m_heightOffset = 0;
};

// Flies a point of its own, m_position, with the held keys and gives it to the rig as the point to
// follow. The agent is needed only to keep Update running and as a starting place when the eye is
// not finite.
class GmCamFreeController final : public GmCamController
{
public:
    explicit GmCamFreeController(GmCamRig* rig) : m_position(rig->m_eye.current)
    {
        rig->m_flags |= GM_CAM_FLAG_PERSISTENT;
        rig->m_targetHeight = 0;
        rig->m_targetYaw = rig->m_persistentAngle;
        rig->m_targetDistance = rig->m_persistentDistance;
        GmCamRigKeepYawNear(rig);
        // These two flags and the terrain budget are reversed in OnDetach, but PERSISTENT is left
        // set.
        rig->m_flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
        GmCamWorldGet().setTerrainBudget(1);
    }

    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        const GmCamWorld& world = GmCamWorldGet();
        if (!agent || !world.agentValid(agent))
            return false;
        // Built before the rig had an eye (right after a reset): start at the agent.
        if (!std::isfinite(m_position.x + m_position.y + m_position.z))
            m_position = world.agentPosition(agent);
        const uint32_t keys = GmCamFreeKeys();
        const float k = GmCamFreeSpeedFactor();
        const float turn = m_turnSpeed * FREE_TURN_SCALE * dt;
        if (keys & 0x80)
            GmCamRigRotateYaw(rig, turn, true);
        if (keys & 0x100)
            GmCamRigRotateYaw(rig, -turn, true);
        if (keys & 0x200)
            GmCamRigRotatePitch(rig, turn, true);
        if (keys & 0x400)
            GmCamRigRotatePitch(rig, -turn, true);
        Vec3 v = {rig->m_lookAt.current.x - rig->m_eye.current.x,
                  rig->m_lookAt.current.y - rig->m_eye.current.y,
                  rig->m_lookAt.current.z - rig->m_eye.current.z};
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A zero or non-finite view length gives a zero direction, so the forward, backward and
        // sideways keys do nothing, while the vertical keys still work.
        v = length > 0 && std::isfinite(length) ? Vec3{v.x / length, v.y / length, v.z / length}
                                                : Vec3{0, 0, 0};
        const float move = m_moveSpeed * dt;
        if (keys & 0x01)
            Move(v.x * move, v.y * move, v.z * move);
        if (keys & 0x02)
            Move(-v.x * move, -v.y * move, -v.z * move);
        // Sideways is the horizontal part of the view direction turned by a quarter. It is not
        // brought back to unit length, so looking 60 degrees down halves the sideways speed.
        if (keys & 0x04)
            Move(-v.y * move, v.x * move, 0);
        if (keys & 0x08)
            Move(v.y * move, -v.x * move, 0);
        // Negative z is up, so this key rises and the next one sinks, both at a fifth of the move
        // speed.
        if (keys & 0x10)
            Move(0, 0, -move * 0.2f);
        if (keys & 0x20)
            Move(0, 0, move * 0.2f);
        // Speeds change after the movement above, so this update moved with the speed left by the
        // previous one.
        m_moveSpeed = Accelerate(m_moveSpeed, (keys & FREE_MOVE_BITS) != 0, dt, k);
        m_turnSpeed = Accelerate(m_turnSpeed, (keys & FREE_TURN_BITS) != 0, dt, k);
        GmCamRigSetLimits(rig, 25, 900);
        if (keys & FREE_LOG_BIT)
        {
            // The latch allows one line per key press; without it, holding the key would post a
            // line on every update.
            if (!m_logLatch)
                LogPosition(rig);
            m_logLatch = true;
        }
        else
            m_logLatch = false;
        // The direction is a constant, so the agent's turning has no effect on this view.
        GmCamRigUpdate(rig, dt, GM_CAM_DEFAULT_TENSION, m_position, {1, 0}, GmCamFreeFov());
        return true;
    }

    void OnInput(GmCamRig* rig, uint32_t code, const float data[2]) override
    {
        // The rig takes the input first, so the heading is derived from the updated yaw. Free look
        // leaves the heading alone, whereas OnZoom sets it regardless.
        GmCamRigInput(rig, code, data);
        if (!(rig->m_flags & GM_CAM_FLAG_FREE_LOOK))
            IGmHeadingFromTargetYaw(rig);
    }

    void OnZoom(GmCamRig* rig, float steps) override
    {
        GmCamRigZoomSteps(rig, steps);
        IGmHeadingFromTargetYaw(rig);
    }

    void OnDetach(GmCamRig* rig) override
    {
        GmCamWorldGet().setTerrainBudget(0);
        rig->m_flags &= ~(GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN);
    }

    float MoveSpeed() const { return m_moveSpeed; }

private:
    void Move(float x, float y, float z)
    {
        m_position = {m_position.x + x, m_position.y + y, m_position.z + z};
    }

    // Ramps between 50 * k and 5000 * k. With k at 1 the full climb takes about 2.8 seconds and
    // the fall 1.4. If k drops while a key is held, the lower cap cuts the speed at once; after
    // release the speed only decays towards the floor.
    static float Accelerate(float speed, bool held, float dt, float k)
    {
        return held ? std::fmin(speed + dt * FREE_ACCEL * k, FREE_MAX_SPEED * k)
                    : std::fmax(speed - dt * FREE_DECEL * k, FREE_MIN_SPEED * k);
    }

    void LogPosition(const GmCamRig* rig)
    {
        const Vec3& t = rig->m_lookAt.current;
        const Vec3& e = rig->m_eye.current;
        const float dx = t.x - e.x, dy = t.y - e.y, dz = t.z - e.z;
        // Subtracting half a turn gives the bearing from the look-at point back to the eye,
        // brought into 0 to 360. A view along +x gives -180 and is reported as 180.
        float yaw = (std::atan2(dy, dx) - HALF_TURN) * 57.295776f;
        if (yaw < 0)
            yaw += 360;
        // With z growing downward, a look-at point below the eye has positive dz, so looking down
        // reports a negative pitch.
        const float pitch = std::atan2(-dz, std::sqrt(dx * dx + dy * dy)) * 57.295776f;
        char line[256];
        std::snprintf(line, sizeof line,
                      "TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: "
                      "(%.0f, %.0f)    "
                      "ViewDistance: (%.0f)    Fov: (%.0f)",
                      (double)t.x, (double)t.y, (double)t.z, (double)e.x, (double)e.y, (double)e.z,
                      (double)yaw, (double)pitch, (double)std::sqrt(dx * dx + dy * dy + dz * dz),
                      (double)(rig->m_fov * 57.295776f));
        GmCamWorldGet().postChatLine(line);
    }

    Vec3 m_position;
    float m_moveSpeed = FREE_MIN_SPEED, m_turnSpeed = FREE_MIN_SPEED;
    bool m_logLatch = false;
};

// The subject point of the observer cameras: the agent, or the marker on the ground; 100 up.
bool IGmSubject(uint32_t agent, uint32_t marker, Vec3* out)
{
    // A nonzero agent takes precedence and the marker is then ignored. Both failures return before
    // *out is written.
    const GmCamWorld& world = GmCamWorldGet();
    if (agent)
    {
        if (!world.agentValid(agent))
            return false;
        *out = world.agentPosition(agent);
    }
    else
    {
        Vec2 p;
        if (!world.markerPosition(marker, &p))
        {
            LogMsg(LOG_ERROR, "Observer camera for unknown marker %u", marker);
            return false;
        }
        *out = {p.x, p.y, world.altitude(p)};
    }
    out->z -= SUBJECT_LIFT;
    return true;
}

// Base of the observer cameras: it holds the smoothed focus and the rig flags they share. Update
// must receive the same agent id that the constructor got, which Base asserts.
class GmCamObserverController : public GmCamController
{
public:
    GmCamObserverController(GmCamRig* rig, uint32_t agent, const Vec3& subject) : m_agent(agent)
    {
        rig->m_flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_GROUND_CLAMP;
        m_focus.last = subject;
        // Starting from the present look-at point lets the focus travel to the new subject; an
        // infinite one has no usable position, so the focus starts on the subject itself.
        m_focus.current = std::isinf(rig->m_lookAt.current.x) ? subject : rig->m_lookAt.current;
    }

    void OnDetach(GmCamRig* rig) override
    {
        rig->m_flags &= ~(GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_GROUND_CLAMP);
        GmCamRigSetLimits(rig, 25, 900);
    }

protected:
    // The persistent view of the character cameras gives way to the observer's pitch curve.
    static void TakeOverView(GmCamRig* rig, float pitchNear, float distNear, float pitchFar,
                             float distFar, float distance)
    {
        // Clearing PERSISTENT below means a following observer camera returns here and keeps the
        // current yaw, distance and curve, unless the flag has been set again in between.
        if (!(rig->m_flags & GM_CAM_FLAG_PERSISTENT))
            return;
        rig->m_pitchNear = pitchNear, rig->m_distNear = distNear;
        rig->m_pitchFar = pitchFar, rig->m_distFar = distFar;
        rig->m_pitchMode = 0;
        rig->m_flags &= ~(GM_CAM_FLAG_PERSISTENT | GM_CAM_FLAG_NO_TERRAIN);
        rig->m_targetHeight = 0;
        rig->m_targetYaw = IGmViewYawOrMinusInf(rig);
        rig->m_targetDistance = distance;
        GmCamRigKeepYawNear(rig);
    }

    // The agent's subject point, or the kept one without an agent (or once its view is gone).
    Vec3 Base(uint32_t agent) const
    {
        ASSERT_TEXT(agent == m_agent, "agent == m_agent");
        const GmCamWorld& world = GmCamWorldGet();
        if (!agent || !world.agentValid(agent))
            return m_focus.last;
        const Vec3 p = world.agentPosition(agent);
        return {p.x, p.y, p.z - SUBJECT_LIFT};
    }

    uint32_t m_agent;
    GmCamSmoothPoint m_focus;
};

// Follows one subject. Update returns true even after the agent is gone, because Base then
// supplies the kept point.
class GmCamWatchController final : public GmCamObserverController
{
public:
    GmCamWatchController(GmCamRig* rig, uint32_t agent, const Vec3& subject)
        : GmCamObserverController(rig, agent, subject)
    {
        GmCamRigSetLimits(rig, 150, 1400);
        TakeOverView(rig, 0.2617994f, 150, 0.6283185f, 1400, 700);
    }

    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        GmCamSmoothPointUpdate(&m_focus, dt, INFINITY, 2.5f, Base(agent), false);
        GmCamRigUpdate(rig, dt, GM_CAM_DEFAULT_TENSION, m_focus.current, {0, 1}, GmCamGetFov());
        return true;
    }
};

// Frames the crowd around the subject and slowly turns, tilts and zooms by itself, giving way for
// a while after camera input.
class GmCamGroupController final : public GmCamObserverController
{
public:
    GmCamGroupController(GmCamRig* rig, uint32_t agent, const Vec3& subject)
        : GmCamObserverController(rig, agent, subject)
    {
        GmCamRigSetLimits(rig, 500, 2250);
        TakeOverView(rig, 0.3926991f, 500, 0.7853982f, 2250, 500);
    }

    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        const GmCamWorld& world = GmCamWorldGet();
        const Vec3 base = Base(agent);
        Vec3 p = Centroid(base, 0, 168, 0);
        // Centroid averages unlifted agent positions, so the result needs the lift. With no agent
        // and nobody in range it returns m_focus.last, which is already lifted, and the comparison
        // prevents a second lift.
        if (p.x != m_focus.last.x || p.y != m_focus.last.y || p.z != m_focus.last.z)
            p.z -= SUBJECT_LIFT;
        const uint32_t team = agent && world.agentValid(agent) ? world.agentTeamToken(agent) : 0;
        // Averages the agents between 1000 and 2000 units away, without the subject's team; team 0
        // excludes nobody. If none qualify, q equals p and there is no lead.
        const Vec3 q = Centroid(p, 1000, 2000, team);
        Vec2 d = {0, 0};
        float lead = 0;
        const float qx = q.x - p.x, qy = q.y - p.y;
        // Agents on opposite sides can average to a point near the centre, which gives no useful
        // direction, so the mean itself must also lie beyond 1000.
        if (qx * qx + qy * qy > 1000.0f * 1000.0f)
        {
            // Snaps to multiples of 45 degrees, so small movements of the far group do not swing
            // the view: 50 degrees becomes 45.
            const float angle = std::round(std::atan2(qy, qx) / 0.7853982f) * 0.7853982f;
            d = {std::cos(angle), std::sin(angle)};
            lead = 600;
        }
        const Vec3& eye = rig->m_eye.current;
        const float wantedYaw = std::atan2(p.y + lead * d.y - eye.y, p.x + lead * d.x - eye.x);
        const float fx = p.x - m_focus.current.x, fy = p.y - m_focus.current.y,
                    fz = p.z - m_focus.current.z;
        const float focusGapSq = fx * fx + fy * fy + fz * fz;
        const float wantedDistance = focusGapSq >= 2000.0f * 2000.0f ? 2250 : 500;
        const float yawError =
            std::isfinite(wantedYaw) ? GmCamWrapAngle(wantedYaw - rig->m_targetYaw) : 0;
        const float pitchError = GmCamPitchFromDistance(rig, wantedDistance) - rig->m_targetPitch;
        const float distanceError = wantedDistance - rig->m_targetDistance;
        // Grows by dt while the yaw is more than 11.25 degrees off and shrinks otherwise, within 0
        // to 2, so turning speeds up and dies away gradually.
        m_yawBlend = std::fmax(
            0.0f, std::fmin(2.0f, m_yawBlend + (std::fabs(yawError) <= 0.19634955f ? -dt : dt)));
        // Weight of the automatic framing since the last camera input: 0 up to 2, 0.5 at 4.5 and 1
        // from 7 on.
        const float w =
            rig->m_sinceCamInput >= 7 ? 1 : std::fmax(0.0f, (rig->m_sinceCamInput - 2) * 0.2f);
        // The fraction is capped at 1, so a long dt cannot turn past the wanted yaw. With blend 2,
        // weight 1 and dt 0.02, 4 percent of the error is removed.
        GmCamRigSetTargetYaw(rig, GmCamWrapAngle(rig->m_targetYaw +
                                                 std::fmin(1.0f, m_yawBlend * w * dt) * yawError));
        GmCamRigKeepYawNear(rig);
        rig->m_pitchMode = 1;
        const float step = std::fmin(1.0f, w * dt);
        rig->m_targetPitch =
            std::fmax(-GM_CAM_PITCH_LIMIT,
                      std::fmin(GM_CAM_PITCH_LIMIT, rig->m_targetPitch + step * pitchError));
        GmCamRigZoom(rig, step * distanceError, false);
        // 28224 is 168 squared, the radius of the inner group: the blend falls once the focus is
        // that close and rises while it is farther away.
        m_focusBlend =
            std::fmax(0.0f, std::fmin(2.0f, m_focusBlend + (focusGapSq <= 28224 ? -dt : dt)));
        // The value passed on grows with the square of the distance: 300 at 500, 1200 at 1000, and
        // at most 1800 from about 1225 outward.
        const float scale = rig->m_targetDistance / 500;
        GmCamSmoothPointUpdate(&m_focus, dt, 300 * std::fmin(6.0f, scale * scale),
                               m_focusBlend * 0.8f, p, false);
        GmCamRigUpdate(rig, dt, GM_CAM_DEFAULT_TENSION, m_focus.current, {0, 1}, GmCamGetFov());
        return true;
    }

    float YawBlend() const { return m_yawBlend; }

private:
    // The mean position of the agents (kinds 0x88) between the radii from the centre, leaving out
    // a team; the centre itself when none.
    Vec3 Centroid(const Vec3& centre, float minRadius, float maxRadius, uint32_t excludeTeam)
    {
        const GmCamWorld& world = GmCamWorldGet();
        ASSERT_TEXT(!m_reusableAgentArray.Count(), "!m_reusableAgentArray.Count()");
        const Rect square = {centre.x - maxRadius, centre.y - maxRadius, centre.x + maxRadius,
                             centre.y + maxRadius};
        world.collectAgents(&square, 0x88, &m_reusableAgentArray);
        Vec3 sum = {0, 0, 0};
        unsigned count = 0;
        for (unsigned i = 0; i < m_reusableAgentArray.Count(); ++i)
        {
            const uint32_t a = m_reusableAgentArray[i];
            if (excludeTeam && world.agentTeamToken(a) == excludeTeam)
                continue;
            const Vec3 pos = world.agentPosition(a);
            const float dx = pos.x - centre.x, dy = pos.y - centre.y;
            const float d2 = dx * dx + dy * dy;
            // The query covers a square, so its corners are cut off here. Distance is horizontal
            // only and both radii are inclusive.
            if (d2 < minRadius * minRadius || d2 > maxRadius * maxRadius)
                continue;
            sum = {sum.x + pos.x, sum.y + pos.y, sum.z + pos.z};
            ++count;
        }
        // Emptied for the next call, which asserts an empty array; Update calls this method twice.
        m_reusableAgentArray.SetCount(0);
        return count ? Vec3{sum.x / count, sum.y / count, sum.z / count} : centre;
    }

    float m_yawBlend = 1, m_focusBlend = 1;
    TArray<uint32_t> m_reusableAgentArray{64};
};

} // namespace

// Returns a newly allocated controller that the caller must free, or null for an unhandled kind or
// unresolved subject. The subject is resolved before construction because the constructors change
// the rig, so a failed request leaves it untouched.
GmCamController* GmCamSpecialCreate(GmCamKind kind, GmCamRig* rig, uint32_t agent, uint32_t marker)
{
    switch (kind)
    {
        case GM_CAM_KIND_ORBIT:
            return new GmCamOrbitController(rig, agent);
        case GM_CAM_KIND_FREE:
            return new GmCamFreeController(rig);
        case GM_CAM_KIND_WATCH:
        case GM_CAM_KIND_GROUP:
        {
            Vec3 subject;
            if (!IGmSubject(agent, marker, &subject))
                return nullptr;
            if (kind == GM_CAM_KIND_WATCH)
                return new GmCamWatchController(rig, agent, subject);
            return new GmCamGroupController(rig, agent, subject);
        }
        default:
            return nullptr;
    }
}
