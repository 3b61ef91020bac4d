// The cinematic camera: capturing the game camera, the three camera channels between their
// events, look-at resolution and the camera the game view shows.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Cinematic/CiScriptLocal.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// fmod leaves less than one full turn and keeps the sign, so a single correction is enough to land
// within half a turn either way: 3.5 pi becomes 1.5 pi, then -0.5 pi.
float ICiWrap(float angle)
{
    angle = std::fmod(angle, CI_TWO_PI);
    if (angle < -CI_PI)
        angle += CI_TWO_PI;
    else if (angle > CI_PI)
        angle -= CI_TWO_PI;
    return angle;
}

// The interpolation factor towards next, eased as next's flags say.
float ICiFactor(const CiCliScript* script, const CiEvent& cur, const CiEvent& next)
{
    // Two events at the same time would divide by zero, so the factor goes straight to the end.
    // Otherwise it is the elapsed share: at 3.0 between events at 2.0 and 4.0 it is 0.5. No lower
    // limit is needed, because callers pass a current event that is already due.
    float f = next.time == cur.time ? 1.0f : (script->time - cur.time) / (next.time - cur.time);
    if (f > 1.0f)
        f = 1.0f;
    // Ease in takes precedence if both flags are set. A factor of 0.5 becomes 0.125 with ease in
    // and about 0.79 with ease out.
    if (next.flags & CINE_MODE_EASE_IN)
        f = f * f * f;
    else if (next.flags & CINE_MODE_EASE_OUT)
        f = std::pow(f, 0.333f);
    return f;
}

float ICiLerp(float a, float b, float f)
{
    return a + f * (b - a);
}

// Makes the latest due event of the list current; false when the channel has nothing due.
bool ICiTakeDue(const CiCliScript* script, bool has, CiEvent* cur, std::deque<CiEvent>* list)
{
    // Callers return on false and leave the channel's shown value as it was.
    if (!has || cur->time > script->time)
        return false;
    // A long frame may pass several events; the last one due wins and those before it are skipped.
    // What remains at the front is still to come, as the interpolation expects.
    while (!list->empty() && list->front().time <= script->time)
    {
        *cur = list->front();
        list->pop_front();
    }
    return true;
}

void ICiAngleFromCapture(const CiCliScript* script, CiEvent* e)
{
    // Kind 24 stands for the captured angle and brings only its own mode. Turning it into kind 23
    // makes the copy happen once, so a later capture does not move an event already in use.
    if (e->kind == 24)
    {
        const uint32_t mode = e->angle.mode;
        e->angle = script->capturedAngle;
        e->angle.mode = mode;
        e->kind = 23;
    }
}

void ICiFovFromCapture(const CiCliScript* script, CiEvent* e)
{
    // The same one-time replacement for the field of view, from kind 26 to kind 25.
    if (e->kind == 26)
    {
        e->fov = script->capturedFov;
        e->kind = 25;
    }
}

// Resolves a look-at event's point; an unresolved one keeps its point.
void ICiResolve(const CiCliScript* script, CiEvent* e)
{
    float point[3], height = 0;
    bool resolved = false;
    switch (e->kind)
    {
    case 29:
    case 33:
    {
        auto it = script->characters.find(e->a);
        if (it != script->characters.end() && CiHostAgentView(it->second.agent, point, &height))
        {
            // Aims at a point three quarters of the character's height from the agent's position
            // along z: 60 lower in z for a height of 80.
            point[2] -= 0.75f * height;
            resolved = true;
        }
        else
            LogMsg(1, "Character token %d unavailable for resolution", (int)e->a);
        break;
    }
    case 30:
    case 31:
    {
        auto it = script->positions.find(e->a);
        if (it == script->positions.end())
        {
            LogMsg(1, "Position token %d unavailable for resolution", (int)e->a);
            break;
        }
        memcpy(point, it->second.data(), sizeof(point));
        resolved = true;
        // Kind 31 shifts the position by the full height of the character in field c. Without that
        // character the whole event counts as unresolved, even though the position was found.
        if (e->kind == 31)
        {
            float at[3];
            auto ch = script->characters.find(e->c);
            if (ch != script->characters.end() && CiHostAgentView(ch->second.agent, at, &height))
                point[2] -= height;
            else
            {
                LogMsg(1, "Relative token %d unavailable for resolution", (int)e->c);
                resolved = false;
            }
        }
        break;
    }
    case 32:
        memcpy(point, script->capturedLookAt, sizeof(point));
        resolved = true;
        break;
    default:
        break;
    }
    // Writing the point and the flag together means a failed lookup keeps the earlier point and is
    // tried again on the next advance while the event is in use.
    if (resolved)
    {
        memcpy(e->point, point, sizeof(point));
        e->flags |= CINE_MODE_RESOLVED;
    }
}

void ICiAdvanceAngle(CiCliScript* script)
{
    if (!ICiTakeDue(script, script->hasAngle, &script->curAngle, &script->angles))
        return;
    CiEvent& cur = script->curAngle;
    ICiAngleFromCapture(script, &cur);
    // Without an interpolating successor the current angle holds until the next event falls due,
    // and the camera then jumps.
    if (script->angles.empty() || !(script->angles.front().flags & CINE_MODE_INTERPOLATE))
    {
        script->angle = cur.angle;
        return;
    }
    CiEvent& next = script->angles.front();
    ICiAngleFromCapture(script, &next);
    // The pair of yaws is settled once, when the interpolation begins. Repeating it each frame
    // would wrap next's yaw again and could undo the chosen direction.
    if (!(next.flags & CINE_MODE_RESOLVED))
    {
        CiYawPair(&cur.angle.yaw, &next.angle.yaw, &next.flags);
        cur.flags |= CINE_MODE_RESOLVED;
    }
    const float f = ICiFactor(script, cur, next);
    // The mode is not interpolated; it comes from the event being approached.
    script->angle = {ICiLerp(cur.angle.distance, next.angle.distance, f), ICiLerp(cur.angle.yaw, next.angle.yaw, f),
                     ICiLerp(cur.angle.pitch, next.angle.pitch, f), next.angle.mode};
}

void ICiAdvanceFov(CiCliScript* script)
{
    if (!ICiTakeDue(script, script->hasFov, &script->curFov, &script->fovs))
        return;
    CiEvent& cur = script->curFov;
    ICiFovFromCapture(script, &cur);
    if (script->fovs.empty() || !(script->fovs.front().flags & CINE_MODE_INTERPOLATE))
    {
        script->fov = cur.fov;
        return;
    }
    CiEvent& next = script->fovs.front();
    ICiFovFromCapture(script, &next);
    script->fov = ICiLerp(cur.fov, next.fov, ICiFactor(script, cur, next));
}

void ICiAdvanceLook(CiCliScript* script)
{
    if (!ICiTakeDue(script, script->hasLook, &script->curLook, &script->looks))
        return;
    CiEvent& cur = script->curLook;
    const uint32_t track = CINE_MODE_TRACK | CINE_MODE_HOLD;
    // Resolves a current event that has no point yet, and does so on each advance when both flags
    // are set, as for kind 33. Kind 29 has only the track flag, so its point stays fixed once it
    // is current.
    if (!(cur.flags & CINE_MODE_RESOLVED) || (cur.flags & track) == track)
        ICiResolve(script, &cur);
    // The flag tells CiScriptCamera that the look-at point is on its way to another event. It is
    // set even if the current event holds, because the next test comes after it.
    if (script->looks.empty())
        script->flags &= ~CI_FLAG_LOOK_MOVING;
    else if (script->looks.front().flags & CINE_MODE_INTERPOLATE)
        script->flags |= CI_FLAG_LOOK_MOVING;
    else
        script->flags &= ~CI_FLAG_LOOK_MOVING;
    // A holding event keeps the camera until its successor is due, even when that one asks for
    // interpolation.
    if (script->looks.empty() || (cur.flags & CINE_MODE_HOLD) || !(script->looks.front().flags & CINE_MODE_INTERPOLATE))
    {
        memcpy(script->lookAt, cur.point, sizeof(script->lookAt));
        return;
    }
    CiEvent& next = script->looks.front();
    // A tracked target is looked up on each advance, so the movement heads for where the character
    // is now.
    if (!(next.flags & CINE_MODE_RESOLVED) || (next.flags & CINE_MODE_TRACK))
        ICiResolve(script, &next);
    const float f = ICiFactor(script, cur, next);
    for (unsigned at = 0; at < 3; ++at)
        script->lookAt[at] = ICiLerp(cur.point[at], next.point[at], f);
}
} // namespace

// Mode 0 leaves the interpolate flag off, so the camera cuts to the event. Kind 33 ignores its
// mode altogether.
uint32_t CiModeFlags(uint32_t kind, uint32_t mode)
{
    if (kind == 33)
        return CINE_MODE_HOLD | CINE_MODE_TRACK;
    uint32_t flags = 0;
    if (mode)
    {
        flags = CINE_MODE_INTERPOLATE;
        if (kind == 23 || kind == 24)
        {
            // Bits 2 and 4 force the yaw's direction, with 4 winning if both are set; neither
            // leaves the choice to CiYawPair. Mode 0x0B, for example, turns down and eases in.
            if ((mode & 6) == 2)
                flags |= CINE_MODE_YAW_DOWN;
            else if ((mode & 6) == 4 || (mode & 6) == 6)
                flags |= CINE_MODE_YAW_UP;
        }
        // The value 8 alone is ease in; 0x10, with or without 8, is ease out.
        if (mode & 0x18)
            flags |= (mode & 0x18) == 8 ? CINE_MODE_EASE_IN : CINE_MODE_EASE_OUT;
    }
    if (kind == 29)
        flags |= CINE_MODE_TRACK;
    return flags;
}

// Rewrites both yaws so that a plain linear interpolation turns the right way, for which next may
// end up outside the wrapped range. From 3.0 to -3.0 the gap of 6.0 exceeds pi, so up is chosen
// and next becomes about 3.28: a turn of 0.28 instead of 6.0.
void CiYawPair(float* currentYaw, float* nextYaw, uint32_t* nextFlags)
{
    const float cur = ICiWrap(*currentYaw);
    float next = ICiWrap(*nextYaw);
    if (!(*nextFlags & (CINE_MODE_YAW_DOWN | CINE_MODE_YAW_UP)))
    {
        // Equal yaws have no shorter way: without this the upward turn below would add a whole
        // turn between two equal angles.
        if (cur == next)
        {
            *currentYaw = cur;
            *nextYaw = next;
            *nextFlags |= CINE_MODE_RESOLVED;
            return;
        }
        const bool far = std::fabs(cur - next) > CI_PI;
        if (cur > next)
            *nextFlags |= far ? CINE_MODE_YAW_UP : CINE_MODE_YAW_DOWN;
        else
            *nextFlags |= far ? CINE_MODE_YAW_DOWN : CINE_MODE_YAW_UP;
    }
    // With a direction forced by the script, equal yaws give a full turn upwards but no turn
    // downwards, as the two comparisons differ.
    if ((*nextFlags & CINE_MODE_YAW_UP) && next <= cur)
        next += CI_TWO_PI;
    else if ((*nextFlags & CINE_MODE_YAW_DOWN) && next > cur)
        next -= CI_TWO_PI;
    *currentYaw = cur;
    *nextYaw = next;
    *nextFlags |= CINE_MODE_RESOLVED;
}

void CiCaptureCamera(CiCliScript* script)
{
    // Infinity marks a value nobody filled in, so an unanswered broadcast can be told from a
    // camera at the origin.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    float lookAt[3] = {kInf, kInf, kInf};
    float fov = kInf;
    CinematicCameraQuery query = {{kInf, kInf, kInf}, lookAt, &fov};
    FrameBroadcastMsg(CINE_MSG_CAMERA_QUERY, (uintptr_t)&query, 0);
    if (std::isinf(query.position[0]) || std::isinf(lookAt[0]))
    {
        // No game view answered: keep the script's camera as it is.
        LogMsg(1, "Cinematic camera capture: no game camera");
        return;
    }
    const float d[3] = {query.position[0] - lookAt[0], query.position[1] - lookAt[1], query.position[2] - lookAt[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    CiAngle angle = {distance, 0, 0, 0};
    // Camera and target in one place have no direction; the angles stay 0 and the division is
    // avoided.
    if (distance > 0)
    {
        // The inverse of the formula in CiScriptCamera, which subtracts the sine of the pitch from
        // z. Both signs have to change together or a captured camera would not come back to its
        // place.
        angle.pitch = ICiWrap(std::asin(-d[2] / distance));
        // Straight above or below the target there is no yaw to compute, and it stays 0.
        if (d[0] || d[1])
            angle.yaw = ICiWrap(std::atan2(d[1] / distance, d[0] / distance));
    }
    script->angle = script->capturedAngle = angle;
    memcpy(script->lookAt, lookAt, sizeof(lookAt));
    memcpy(script->capturedLookAt, lookAt, sizeof(lookAt));
    // The field of view is optional in the answer; without it the earlier values remain.
    if (!std::isinf(fov))
        script->fov = script->capturedFov = fov;
}

void CiAdvanceChannels(CiCliScript* script)
{
    ICiAdvanceAngle(script);
    ICiAdvanceFov(script);
    ICiAdvanceLook(script);
}

// Turns the look-at point, angles and distance into a camera position, so it shows what the last
// CiAdvanceChannels left in the script.
void CiScriptCamera(CiCliScript* script, CiCamera* camera, uint32_t* flags)
{
    memcpy(camera->lookAt, script->lookAt, sizeof(camera->lookAt));
    const CiAngle& a = script->angle;
    // A distance of 0 is logged but not refused: the camera then sits on the look-at point, apart
    // from the height offset.
    if (a.distance == 0)
    {
        const uint32_t mission = CinematicGetHost() && CinematicGetHost()->missionId ? CinematicGetHost()->missionId() : 0;
        LogMsg(2, "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) lookAtStart=(%g,%g,%g), flags=%x",
               (int)mission, (double)script->time, (double)script->lookAt[0], (double)script->lookAt[1],
               (double)script->lookAt[2], (double)a.distance, (double)a.yaw, (int)a.mode,
               (double)script->capturedLookAt[0], (double)script->capturedLookAt[1], (double)script->capturedLookAt[2],
               script->flags);
    }
    camera->position[0] = script->lookAt[0] + std::cos(a.yaw) * std::cos(a.pitch) * a.distance;
    camera->position[1] = script->lookAt[1] + std::sin(a.yaw) * std::cos(a.pitch) * a.distance;
    camera->position[2] = script->lookAt[2] - std::sin(a.pitch) * a.distance - script->heightOffset;
    // Accepts 30 to 135 degrees, given in radians; anything outside gets the default.
    camera->fov = script->fov < 0.5235988f || script->fov > 2.3561945f ? CI_DEFAULT_FOV : script->fov;
    // Only adds its bit; clearing the caller's flags is left to the caller.
    if (script->flags & CI_FLAG_LOOK_MOVING)
        *flags |= 2;
}
