/*
 * Keeps an agent's view in step with the world and announces its labels and floating texts to the
 * interface. Update reads the world, then turns the facing, follows the point onto the ground,
 * orients and places the model, and refreshes the range flag and selection circle; the later steps
 * use what the earlier ones stored. UpdateAlpha works apart from it, from the eye's distance.
 * After construction, flag changes that matter to the label pass through SetFlag, so that
 * RefreshLabel can compare old and new flags. The shape at index 1 feeds picking, ground queries
 * and new selection circles alike.
 */
#include "Vy/AgentView/AvAgent.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapOverlays.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Const/ConstSkill.h"

#include <cmath>

namespace
{

constexpr float AV_PI = 3.14159265f;
constexpr float AV_SNAP_ANGLE = 0.017453292f; // one degree
// The turn rate is the remaining angle times this gain, so half a turn starts at 20 radians per
// second. Below pi / 4 the product falls under AV_TURN_MIN_RATE, which then takes over and keeps
// the end of a turn from creeping.
constexpr float AV_TURN_GAIN = 6.3661976f;    // 20 / pi per second
constexpr float AV_TURN_MIN_RATE = 5.0f;      // radians per second
// Any one of these flags shows the label by itself, whatever the range; without them only the
// group label is left.
constexpr uint32_t AV_LABEL_MASK = AV_VIEW_FLAG_CURSOR_NEAR | AV_VIEW_FLAG_HOVER | AV_VIEW_FLAG_TARGET |
                                   AV_VIEW_FLAG_AUTO_TARGET | AV_VIEW_FLAG_QUERY_A;
constexpr unsigned AV_HOVER_TEX_ID = 5;

uint32_t ILabelMode(uint32_t flags)
{
    if (flags & AV_VIEW_FLAG_HOVER)
        return 2;
    return (flags & AV_VIEW_FLAG_TARGET) ? 1 : 0;
}

float IDot3(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The opacity a view shows before the distance fades it: a cinematic shows every view whole
// unless it keeps its opacity.
unsigned IShownOpacity(const CAvAgent& view)
{
    const unsigned opacity = view.m_opacity;
    if (opacity != 255 && !(view.m_flags & AV_VIEW_FLAG_KEEP_OPACITY) && ManagerTestFlags(AV_MANAGER_FLAG_CINEMATIC))
        return 255;
    return opacity;
}

// The alpha is stored even without a model, so that SetModel can hand it to the next one; an
// unchanged value costs no model call.
void ISetAlpha(CAvAgent& view, unsigned alpha)
{
    if (alpha != view.m_alpha)
    {
        view.m_alpha = (uint8_t)alpha;
        if (view.m_model)
            ModelSetAlpha(view.m_model, alpha);
    }
}

} // namespace

// The order decides: selection off beats everything, then a flag of the mask gives a full label,
// and last comes the group label, which needs QUERY_B, IN_RANGE and no NO_GROUP_LABEL.
AvLabelState AvLabelStateFromFlags(uint32_t flags)
{
    if (flags & AV_VIEW_FLAG_SELECT_OFF)
        return {false, false};
    if (flags & AV_LABEL_MASK)
        return {true, false};
    const bool group = (flags & AV_VIEW_FLAG_QUERY_B) && (flags & AV_VIEW_FLAG_IN_RANGE) &&
                       !(flags & AV_VIEW_FLAG_NO_GROUP_LABEL);
    return {group, group};
}

// One turn is enough for the difference of two angles that are each within -pi..pi, as in
// UpdateFacing; an input beyond three pi either way would stay out of range.
float AvWrapAngle(float angle)
{
    if (angle > AV_PI)
        return angle - 2 * AV_PI;
    if (angle < -AV_PI)
        return angle + 2 * AV_PI;
    return angle;
}

// On entry *distance holds the nearest hit so far, so calling this for one view after another with
// the same variable leaves the closest. It is written only on a hit, and becomes 0 when the origin
// already lies inside the circle.
bool AvRayHitsCylinder(const AvCylinder& cylinder, const Vec3& origin, const Vec3& direction, float* distance)
{
    float t0 = 0, t1 = 0;
    if (!MathLineCircle2d({cylinder.x, cylinder.y, cylinder.radius}, {origin.x, origin.y},
                          {direction.x, direction.y}, &t0, &t1))
        return false;
    // A cylinder wholly behind the ray's origin is not on the ray.
    if (t1 < 0 || (*distance < t0 && *distance < t1))
        return false;
    // With top -100 and bottom 0, crossings at heights -150 and -120 pass over the cylinder and
    // miss, while -150 and -50 come in through the top and hit.
    const float h0 = origin.z + t0 * direction.z, h1 = origin.z + t1 * direction.z;
    if (cylinder.top >= h0 && cylinder.top >= h1)
        return false;
    if (h0 >= cylinder.bottom && h1 >= cylinder.bottom)
        return false;
    *distance = t0 > 0 ? t0 : 0;
    return true;
}

CAvAgent::CAvAgent(uint32_t agentId, uint32_t viewType) : m_agentId(agentId), m_viewType(viewType)
{
    // Without an agent the field defaults stay, and their ground query of (0, 0) on plane 0
    // already matches the default position, so QueryGround there returns 0 without asking the map.
    if (!agentId)
        return;
    const AvWorld& world = AvWorldGet();
    world.agentPoint(agentId, &m_position.x, &m_position.y, &m_plane);
    m_position.z = 0;
    const Vec2 v = world.agentVelocity(agentId);
    m_velocity = {v.x, v.y, 0};
    Vec2 facing = world.agentDirection(agentId);
    // A zero direction has no angle and would later make UpdateOrientation divide by zero, so it
    // is replaced by the x axis, as in UpdateFacing.
    if (facing.x == 0 && facing.y == 0)
    {
        m_facing = {1, 0};
        m_facingAngle = 0;
    }
    else
    {
        m_facing = facing;
        m_facingAngle = std::atan2(facing.y, facing.x);
    }
    m_forward = {m_facing.x, m_facing.y, 0};
    // No real point equals infinity, so the first QueryGround is sure to ask the map.
    m_groundQuery = {INFINITY, INFINITY, 0xFFFFFFFFu, 0};
    if (!AvSelectionIsEnabled())
        m_flags |= AV_VIEW_FLAG_SELECT_OFF;
}

// The view must have left the target cycler before this runs. The label is judged by the flags
// alone, so the hide message may also go out for a view whose GetLabels gave no text.
CAvAgent::~CAvAgent()
{
    ASSERT_TEXT(!m_selectLink.IsLinked(), "!m_selectLink.IsLinked()");
    HandleCloseSafe(m_model);
    HandleCloseSafe(m_selectCircle);
    if (IsLabelVisible())
        FrameBroadcastMsg(UI_MSG_AGENT_LABEL_HIDE, m_agentId, 0);
    m_typeLink.Unlink();
    m_attachList.UnlinkAll();
}

void CAvAgent::GetSelectStyle(bool, AvSelectStyle* style)
{
    *style = {0, 2};
}

// The default has no label: a null text makes RefreshLabel send nothing. Either pointer may be
// null, and RefreshLabel passes a null second one unless the view is hovered.
void CAvAgent::GetLabels(AvLabel* first, AvLabel* second)
{
    if (first)
        *first = {};
    if (second)
        *second = {};
}

// One shared bit is enough for a match, so a query of 1536 (512 + 1024) accepts gadgets and items
// alike.
bool CAvAgent::MatchQuery(uint32_t query, float* penalty)
{
    if (penalty)
        *penalty = 0;
    return (query & m_viewType) != 0;
}

// ---- Frame work ----

void CAvAgent::Update(float seconds)
{
    const bool turned = UpdateFacing(seconds);
    const AvWorld& world = AvWorldGet();
    float x = 0, y = 0;
    uint32_t plane = 0;
    world.agentPoint(m_agentId, &x, &y, &plane);
    // Starts from the last ground's normal, so that a view which only turns is still oriented to
    // the slope it stands on.
    Vec3 normal = m_groundNormal;
    bool moved = true;
    if (x == m_position.x && y == m_position.y)
    {
        // The shortcut needs a velocity already at zero, so the first frame after a stop takes the
        // other branch and clears it. On a plane other than 0 the ground is looked up and the
        // model placed every frame, even for a standing agent.
        if (m_velocity.x == 0 && m_velocity.y == 0 && m_velocity.z == 0 && plane == 0)
        {
            moved = false;
        }
        else
        {
            m_velocity = {0, 0, 0};
            m_plane = plane;
            m_position.z = QueryGround(x, y, plane, &normal);
        }
    }
    else
    {
        const Vec2 v = world.agentVelocity(m_agentId);
        // Averaging with the previous value smooths jumps: from rest to a steady 100 the view
        // shows 50, 75, 87.5 and so on.
        m_velocity.x = (v.x + m_velocity.x) * 0.5f;
        m_velocity.y = (v.y + m_velocity.y) * 0.5f;
        m_plane = plane;
        m_position = {x, y, QueryGround(x, y, plane, &normal)};
    }
    if ((moved || turned) && m_model)
    {
        UpdateOrientation(normal);
        PlaceModel();
    }
    const Vec3* ref = ManagerGetReferencePoint();
    const float dx = m_position.x - ref->x, dy = m_position.y - ref->y, dz = m_position.z - ref->z;
    const bool inRange = dx * dx + dy * dy + dz * dz < AV_RANGE * AV_RANGE;
    // Crossing the range can show or hide the group label, hence SetFlag and not a plain write to
    // m_flags.
    if (inRange != ((m_flags & AV_VIEW_FLAG_IN_RANGE) != 0))
        SetFlag(AV_VIEW_FLAG_IN_RANGE, inRange);
    if (m_selectCircle)
        MapSetOverlayPosition(m_selectCircle, {m_position.x, m_position.y, m_plane, 0}, m_facing);
}

// Returns whether the facing changed in this call, which tells Update to place the model again
// even if the agent stood still.
bool CAvAgent::UpdateFacing(float seconds)
{
    Vec2 dir = AvWorldGet().agentDirection(m_agentId);
    if (dir.x == 0 && dir.y == 0)
        dir = {1, 0};
    if (dir.x == m_facing.x && dir.y == m_facing.y)
    {
        m_flags &= ~(AV_VIEW_FLAG_TURN_LEFT | AV_VIEW_FLAG_TURN_RIGHT);
        return false;
    }
    const float target = std::atan2(dir.y, dir.x);
    // Wrapping picks the shorter way round: from -3.0 to a target of 3.0 the raw difference is
    // 6.0, which becomes about -0.28.
    const float d = AvWrapAngle(target - m_facingAngle);
    // Within a degree the world's own vector is copied rather than rebuilt from the angle. The
    // exact comparison above can then succeed on the next frame and end the turn; a cosine and
    // sine might differ in the last bit.
    if (-AV_SNAP_ANGLE < d && d < AV_SNAP_ANGLE)
    {
        m_facing = dir;
        m_facingAngle = target;
    }
    else
    {
        float rate = d * AV_TURN_GAIN;
        // With 1 radian left the rate is about 6.4 per second; with 0.5 left it would be 3.2 and
        // is raised to 5.
        rate = d > 0 ? std::fmax(rate, AV_TURN_MIN_RATE) : std::fmin(rate, -AV_TURN_MIN_RATE);
        float step = rate * seconds;
        // A long frame must not carry the facing past its target, so the step is cut to what
        // remains.
        step = d > 0 ? std::fmin(step, d) : std::fmax(step, d);
        m_facingAngle = AvWrapAngle(m_facingAngle + step);
        m_facing = {std::cos(m_facingAngle), std::sin(m_facingAngle)};
    }
    m_flags |= d > 0 ? AV_VIEW_FLAG_TURN_LEFT : AV_VIEW_FLAG_TURN_RIGHT;
    return true;
}

// Returns the height for the model's foot, with the ground's normal in *normal if wanted, and
// answers a repeated point from the last successful query.
float CAvAgent::QueryGround(float x, float y, uint32_t plane, Vec3* normal)
{
    const bool same = x == m_groundQuery.x && y == m_groundQuery.y && plane == m_groundQuery.plane;
    // On a plane other than 0 a failed query is tried again even when the point matches the stored
    // one.
    if (!same || (plane != 0 && (m_flags & AV_VIEW_FLAG_NO_GROUND)))
    {
        float altitude = 0;
        Vec3 n = {0, 0, -1};
        if (AvWorldGet().queryAltitude({x, y, plane, 0}, m_shape[1].radius * 0.25f, &altitude, &n))
        {
            m_groundQuery = {x, y, plane, 0};
            m_flags &= ~AV_VIEW_FLAG_NO_GROUND;
            m_groundNormal = n;
            // As z grows downward, subtracting 1 lifts the view one unit above the ground: an
            // altitude of 200 gives 199.
            m_groundZ = altitude - 1.0f;
        }
        else
        {
            // The stored point is left as it was, so a failed new point does not count as answered
            // and the next call asks again.
            m_flags |= AV_VIEW_FLAG_NO_GROUND;
        }
    }
    if (normal)
        *normal = m_groundNormal;
    return m_groundZ;
}

// Without either kind of tilt the model stands upright, facing level. Resetting both vectors first
// also removes a tilt left from an earlier call.
void CAvAgent::UpdateOrientation(const Vec3& n)
{
    m_forward = {m_facing.x, m_facing.y, 0};
    m_up = {0, 0, -1};
    const bool aligned = (m_flags & AV_VIEW_FLAG_GROUND_ALIGNED) != 0;
    if (m_model && (ModelGetFileFlags(m_model) & 0x100) && !aligned)
    {
        // Keeps only the part of the normal that lies along the facing, so the model pitches with
        // the slope but does not roll. Facing (1, 0), a normal of (0.6, 0, -0.8) is taken over
        // whole, while the sideways (0, 0.6, -0.8) leaves up at (0, 0, -1).
        const float k = IDot3(n, m_forward) / IDot3(m_forward, m_forward);
        const float ux = k * m_forward.x, uy = k * m_forward.y;
        // The z part restores unit length; the fmax keeps rounding from putting a negative number
        // under the root.
        m_up = {ux, uy, -std::sqrt(std::fmax(0.0f, 1 - ux * ux - uy * uy))};
    }
    else if (aligned)
    {
        m_up = n;
    }
    else
    {
        return;
    }
    // Tilts the facing until it is perpendicular to up: facing (1, 0) with up (0.6, 0, -0.8) gives
    // (0.8, 0, 0.6), which points downhill.
    Vec3 f = {-m_facing.x * m_up.z, -m_facing.y * m_up.z, m_facing.x * m_up.x + m_facing.y * m_up.y};
    MathVec3Unit(&m_forward, f);
}

// Needs a model; the callers here check m_model first.
void CAvAgent::PlaceModel()
{
    ModelSetPositionAndUp(m_model, m_position, m_forward, m_up);
}

void CAvAgent::UpdateAlpha()
{
    const Vec3& e = *AvGetEyePoint();
    const float dx = m_position.x - e.x, dy = m_position.y - e.y, dz = m_position.z - e.z;
    const float sq = dx * dx + dy * dy + dz * dz;
    // Within the fade's start (its square is exact in a float, and the root is rounded exactly
    // and grows with its argument) the distance needs no root.
    if (sq <= AV_FADE_START * AV_FADE_START)
    {
        ISetAlpha(*this, IShownOpacity(*this));
        return;
    }
    // Nor beyond the fade's end: the first square whose root exceeds it is found once.
    static const float s_endSq = [] {
        // Single floats near 25,000,000 lie 2 apart. The root of 25,000,002 still rounds to 5000,
        // so the search stops at 25,000,004.
        float first = AV_FADE_END * AV_FADE_END;
        while (!(std::sqrt(first) > AV_FADE_END))
            first = std::nextafter(first, INFINITY);
        return first;
    }();
    if (sq >= s_endSq)
    {
        ISetAlpha(*this, 0);
        return;
    }
    const float d = std::sqrt(sq);
    unsigned target = IShownOpacity(*this);
    if (d > AV_FADE_START)
    {
        // The fade is a share of the opacity: at 4800 an opacity of 200 loses 50 * 200 / 250 = 40
        // and shows 160.
        const unsigned fade = MathRoundU((d - AV_FADE_START) * (float)target / (AV_FADE_END - AV_FADE_START));
        target = fade >= target ? 0 : target - fade;
    }
    ISetAlpha(*this, target);
}

// ---- Model ----

void CAvAgent::SetModel(HModel model)
{
    // The view keeps its own duplicate, so the caller's handle stays the caller's to close. A null
    // model is allowed and sets all shapes to zero.
    HandleCloseSafe(m_model);
    m_model = model ? HandleDuplicate(model) : HModel{};
    for (unsigned i = 0; i < 3; ++i)
    {
        float a = 0, b = 0, c = 0;
        if (m_model)
            ModelGetCylinder(m_model, i, &a, &b, &c);
        m_shape[i] = {a * m_scale, (b - c) * m_scale};
    }
    // Follows the shapes because a fresh ground query searches with the pick radius.
    m_position.z = QueryGround(m_position.x, m_position.y, m_plane, nullptr);
    if (!m_model)
        return;
    PlaceModel();
    // ISetAlpha sends only changes, so a new model put into a faded view has to be told the
    // current alpha here.
    if (m_alpha < 255)
        ModelSetAlpha(m_model, m_alpha);
}

// The handle goes to the manager instead of being closed here, and the field is cleared so that
// the destructor leaves it alone. The shapes stay, so the view keeps its pick size.
void CAvAgent::ReleaseModel()
{
    ASSERT_TEXT(m_model, "m_model");
    ManagerReleaseLater(m_model);
    m_model = {};
}

// The shapes already include the old scale, so they are multiplied by the ratio: from 2 to 3 a
// radius of 40 becomes 60. Zero is read as 1, which also keeps the next ratio from dividing by
// zero.
void CAvAgent::SetScale(float scale, bool apply)
{
    if (scale == 0)
        scale = 1;
    const float ratio = scale / m_scale;
    for (Shape& shape : m_shape)
    {
        shape.radius *= ratio;
        shape.height *= ratio;
    }
    m_scale = scale;
    if (apply && m_model)
        ModelSetScale(m_model, scale);
}

void CAvAgent::SetGroundAligned(bool on)
{
    if (on == ((m_flags & AV_VIEW_FLAG_GROUND_ALIGNED) != 0))
        return;
    m_flags ^= AV_VIEW_FLAG_GROUND_ALIGNED;
    Vec3 normal;
    QueryGround(m_position.x, m_position.y, m_plane, &normal);
    // Done at once, since Update does not orient a view that neither moves nor turns.
    UpdateOrientation(normal);
    if (m_model)
        PlaceModel();
}

// ---- Queries ----

void CAvAgent::GetActionPoint(unsigned index, Vec3* out)
{
    if ((m_flags & AV_VIEW_FLAG_MODEL_PICK) && m_model && AvUtilGetActionPoint(m_model, index, out))
        return;
    *out = {m_position.x, m_position.y, m_position.z - m_shape[1].height * 0.5f};
}

// The vertical speed is the gap between the view and its ground closed in a tenth of a second, so
// 5 units give 50. It is stored as well, and a non-zero value keeps the next Update from its
// standing shortcut.
void CAvAgent::GetVelocity(Vec3* out)
{
    const float ground = QueryGround(m_position.x, m_position.y, m_plane, nullptr);
    m_velocity.z = (m_position.z - ground) / 0.1f;
    *out = m_velocity;
}

bool CAvAgent::HitTest(const Vec3& origin, const Vec3& direction, float* distance)
{
    if (!m_alpha)
        return false;
    const AvCylinder cylinder = {m_position.x, m_position.y, m_shape[1].radius, m_position.z - m_shape[1].height,
                                 m_position.z};
    return AvRayHitsCylinder(cylinder, origin, direction, distance);
}

// Tests the point where the ray passes nearest the view's axis, seen from above, and only says yes
// or no. Distances count in lengths of dir, so maxDistance is a true distance only for a unit
// vector.
bool CAvAgent::TestRayCylinder(const Vec3& origin, const Vec3& dir, float maxDistance, float widening) const
{
    if (!m_alpha)
        return false;
    const float ox = origin.x - m_position.x, oy = origin.y - m_position.y;
    const float radius = m_shape[1].radius, height = m_shape[1].height;
    const float flat = dir.x * dir.x + dir.y * dir.y;
    if (flat == 0)
    {
        // A vertical ray: within the radius, and the stretch it crosses of the view's height lies
        // ahead within reach.
        if (ox * ox + oy * oy > radius * radius || dir.z == 0)
            return false;
        const float tTop = (m_position.z - height - origin.z) / dir.z;
        const float tBottom = (m_position.z - origin.z) / dir.z;
        const float near = std::fmin(tTop, tBottom), far = std::fmax(tTop, tBottom);
        return far >= 0 && near <= maxDistance;
    }
    const float t = -(dir.x * ox + dir.y * oy) / flat;
    if (t < 0 || t > maxDistance)
        return false;
    // The tolerance widens with the distance: at 1000 with a widening of 0.02 the margin is 20,
    // and a radius of 30 accepts a ray passing 50 away.
    const float margin = t * widening;
    const float lateral = std::fabs(dir.x * oy - dir.y * ox) / std::sqrt(flat);
    if (lateral > radius + margin)
        return false;
    const float h = origin.z + t * dir.z;
    return m_position.z - height - margin <= h && h <= m_position.z + margin;
}

bool CAvAgent::TestRayModel(HGrModel model, const Vec3& origin, const Vec3& direction, float* distance) const
{
    if (!m_alpha || !(m_flags & AV_VIEW_FLAG_MODEL_PICK))
        return false;
    return GrModelIntersectRay(model, &origin, &direction, 0.01f, distance, 0) != 0;
}

// ---- Flags, labels and selection ----

void CAvAgent::SetFlag(uint32_t mask, bool on)
{
    const uint32_t old = m_flags;
    const uint32_t now = on ? old | mask : old & ~mask;
    if (now == old)
        return;
    // Stored before the refresh, so that a derived GetLabels already sees the new flags.
    m_flags = now;
    RefreshLabel(old, now, false);
}

// Hides, shows or updates the label according to the two flag words. With force, a label that
// stays visible is sent again although nothing in its state changed, for use when its text or
// colour did.
void CAvAgent::RefreshLabel(uint32_t oldFlags, uint32_t newFlags, bool force)
{
    const AvLabelState before = AvLabelStateFromFlags(oldFlags), after = AvLabelStateFromFlags(newFlags);
    if (before.visible && !after.visible)
    {
        FrameBroadcastMsg(UI_MSG_AGENT_LABEL_HIDE, m_agentId, 0);
        return;
    }
    const uint32_t mode = ILabelMode(newFlags);
    if (!force && mode == ILabelMode(oldFlags) && before.visible == after.visible && before.groupOnly == after.groupOnly)
        return;
    if (!after.visible)
        return;
    AvLabel first = {}, second = {};
    const bool hovered = (newFlags & AV_VIEW_FLAG_HOVER) != 0;
    GetLabels(&first, hovered ? &second : nullptr);
    if (!first.text)
        return;
    const bool targeted = (newFlags & AV_VIEW_FLAG_TARGET) != 0;
    UiMsgAgentLabel msg = {};
    msg.agent = m_agentId;
    msg.full = msg.full2 = (first.force || !after.groupOnly || targeted) ? 1 : 0;
    msg.text = first.text;
    msg.mode = mode;
    msg.color = after.groupOnly && !targeted ? first.groupColor : first.color;
    msg.extra = first.extra;
    msg.hover = hovered ? 0x100 : 0;
    if (hovered)
    {
        msg.text2 = second.text;
        msg.color2 = second.color;
        msg.extra2 = second.extra;
    }
    // Visibility can differ here only by having just come on, as the hiding case returned above.
    // The record is a local, so its address is good only until this function returns.
    FrameBroadcastMsg(before.visible != after.visible ? UI_MSG_AGENT_LABEL_SHOW : UI_MSG_AGENT_LABEL_UPDATE,
                      (uintptr_t)&msg, 0);
}

void CAvAgent::SetHover(bool on)
{
    if (on == ((m_flags & AV_VIEW_FLAG_HOVER) != 0))
        return;
    // The controlled agent gets no hover highlight on its model. The test for a non-zero id keeps
    // a view without an agent from passing as controlled when there is none.
    const bool controlled = m_agentId && m_agentId == ManagerGetControlledAgent();
    if (on)
    {
        if (!controlled && m_model)
            ModelAddTexId(m_model, AV_HOVER_TEX_ID);
        if (!(m_flags & AV_VIEW_FLAG_TARGET))
            CreateSelectCircle(false);
        SetFlag(AV_VIEW_FLAG_HOVER, true);
    }
    else
    {
        if (!controlled && m_model)
            ModelRemoveTexId(m_model, AV_HOVER_TEX_ID);
        // A targeted view's circle belongs to the target state and outlives the hover.
        if (!(m_flags & AV_VIEW_FLAG_TARGET))
        {
            HandleCloseSafe(m_selectCircle);
            m_selectCircle = {};
        }
        SetFlag(AV_VIEW_FLAG_HOVER, false);
    }
}

// The circle is replaced both ways, because hover and target may have different styles; a view
// that is still hovered when it loses the target gets the plain circle back.
void CAvAgent::SetTargeted(bool on)
{
    if (on == ((m_flags & AV_VIEW_FLAG_TARGET) != 0))
        return;
    HandleCloseSafe(m_selectCircle);
    m_selectCircle = {};
    if (on)
    {
        CreateSelectCircle(true);
        SetFlag(AV_VIEW_FLAG_TARGET, true);
    }
    else
    {
        SetFlag(AV_VIEW_FLAG_TARGET, false);
        if (m_flags & AV_VIEW_FLAG_HOVER)
            CreateSelectCircle(false);
    }
}

void CAvAgent::CreateSelectCircle(bool highlighted)
{
    if (!AvSelectionIsEnabled())
        return;
    AvSelectStyle style;
    GetSelectStyle(highlighted, &style);
    HandleCloseSafe(m_selectCircle);
    // The radius is taken once: a later SetScale or SetModel does not resize an existing circle.
    m_selectCircle = AvSelectCreateCircle(m_shape[1].radius, style.art);
    if (!m_selectCircle)
        return;
    MapSetOverlayPosition(m_selectCircle, {m_position.x, m_position.y, m_plane, 0}, m_facing);
    MapSetOverlayColor(m_selectCircle, style.color);
}

// ---- Floating texts ----

static bool IMayPost(const CAvAgent* view)
{
    // This looks at m_opacity and not at the faded m_alpha, so a view 4999 away, with an alpha of
    // about 1, may still post.
    return AvSelectionIsEnabled() && AvGetEyeDistance(&view->m_position) <= AV_TEXT_RANGE && view->m_opacity >= 2;
}

void CAvAgent::PostFloatingText(uint32_t kind, const char16_t* text, const uint32_t* color, uint32_t value,
                                uint32_t value2)
{
    ASSERT_TEXT(text, "text");
    if (!IMayPost(this))
        return;
    UiMsgAgentText msg = {m_agentId, kind, text, *color, value, value2};
    FrameBroadcastMsg(UI_MSG_AGENT_TEXT, (uintptr_t)&msg, 0);
}

// Zero filling matters: kind, skill and skillName stay 0 for a plain number, and PostFloatingSkill
// fills them in afterwards.
static UiMsgAgentFloat IFloatRecord(uint32_t agent, uint32_t a, uint32_t b, uint32_t c)
{
    UiMsgAgentFloat msg = {};
    msg.agent = agent;
    msg.a = a;
    msg.b = b;
    msg.c = c;
    return msg;
}

void CAvAgent::PostFloatingNumber(uint32_t a, uint32_t b, uint32_t c)
{
    if (!IMayPost(this))
        return;
    UiMsgAgentFloat msg = IFloatRecord(m_agentId, a, b, c);
    FrameBroadcastMsg(UI_MSG_AGENT_FLOAT, (uintptr_t)&msg, 0);
}

void CAvAgent::PostFloatingSkill(uint32_t skill, uint32_t a, uint32_t b, uint32_t c)
{
    if (!IMayPost(this))
        return;
    UiMsgAgentFloat msg = IFloatRecord(m_agentId, a, b, c);
    msg.kind = 7;
    msg.skill = skill;
    msg.style = ManagerGetTextStyle() ? 2 : 1;
    // An id outside the skill table still posts, with a null name, rather than reading past the
    // table.
    if (skill < SKILLS)
        msg.skillName = TextEncodeString(ConstSkillGetData(skill)->name);
    FrameBroadcastMsg(UI_MSG_AGENT_FLOAT, (uintptr_t)&msg, 0);
}

void CAvAgent::PostFloatingEvent(const uint16_t* text, uint32_t colour, uint32_t textStyle, uint32_t kind)
{
    if (!IMayPost(this))
        return;
    UiMsgAgentEvent msg = {};
    msg.agent = m_agentId;
    msg.kind = kind;
    msg.text = text;
    msg.colour = colour;
    msg.textStyle = textStyle;
    FrameBroadcastMsg(UI_MSG_AGENT_EVENT, (uintptr_t)&msg, 0);
}
