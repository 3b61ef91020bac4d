/*
 * Plans ballistic arcs over a terrain profile and flies models along them. Creation checks its
 * input, takes a record from the spare list or allocates one, plans the arc and appends the record
 * to the active list. The frame update advances each active record's time, derives position and
 * direction from the closed formula of the arc, and returns finished records to the spare list.
 * Because nothing is integrated step by step, the path does not depend on the frame rate. The
 * state is made on first use and freed by AvProjShutdown.
 */
#include "Vy/AgentView/AvProj.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvSound.h"
#include "Vy/AgentView/AvStreak.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/AgentView/AvWorld.h"

#include <cmath>
#include <new>

namespace
{

struct AvProjState
{
    // Both lists thread through the same link, so a record can be in one of them at a time.
    TList<Projectile> active{LinkOffsetOf(&Projectile::link)};
    TList<Projectile> spare{LinkOffsetOf(&Projectile::link)};
    TArray<Vec3> profile{32};
};

AvProjState* s_proj;

AvProjState& IProj()
{
    if (!s_proj)
        s_proj = new AvProjState;
    return *s_proj;
}

bool IPlan(Projectile* p)
{
    // Holds for AvProjCreate, which has already required a horizontal distance of at least 12.
    ASSERT_TEXT(p->end.x != p->start.x || p->end.y != p->start.y || p->end.z != p->start.z,
                "proj->end != proj->start");
    TArray<Vec3>& profile = IProj().profile;
    if (!AvWorldGet().terrainLine({p->start.x, p->start.y}, {p->end.x, p->end.y}, &profile) ||
        profile.Count() < 2)
        return false;
    for (Vec3& point : profile)
    {
        const float dx = point.x - p->start.x, dy = point.y - p->start.y;
        // The profile becomes a side view relative to the launch point: x is the horizontal
        // distance, z the height difference, with smaller z higher.
        point = {std::sqrt(dx * dx + dy * dy), 0, point.z - p->start.z};
    }
    const Vec3& last = profile[profile.Count() - 1];
    const float T = p->flightTime;
    const float dz = std::fmin(p->end.z - p->start.z, last.z); // the higher of aim and ground
    const float s = last.x / T;
    if (s == 0)
        return false;
    float gravity = AV_PROJ_GRAVITY;
    // The arc is z(t) = vz0 * t + gravity * t * t without a factor of one half, and vz0 is chosen
    // so that z(T) = dz. With T = 1 and dz = 0, vz0 is -720 and the top, at t = 0.5, lies at -180,
    // which is 180 units up.
    float vz0 = dz / T - T * gravity;
    if (T > AV_PROJ_GROUND_TIME)
    {
        // The two end points are left out because the arc's ends are fixed by the plan.
        for (unsigned i = 1; i + 1 < profile.Count(); ++i)
        {
            const float l = profile[i].x, h = profile[i].z;
            const float ti = l / s;
            const float za = ti * (ti * gravity + vz0);
            const float a = (l - s * T) * l * T;
            if (za > h && a != 0) // the arc runs below the ground here: through this point instead
            {
                // Solves z(0) = 0, z(ti) = h and z(T) = dz for gravity; vz0 must follow or the arc
                // would miss its end. With s = 100, T = 1, dz = 0 and a point at l = 50, h = -300,
                // a is -2500 and gravity becomes 1200, so z(0.5) = 0.5 * (-1200 + 600) = -300.
                gravity = std::fmin(s * (T * s * h - l * dz) / a, AV_PROJ_MAX_GRAVITY);
                vz0 = dz / T - T * gravity;
            }
        }
    }
    const float angle = std::atan2(p->end.y - p->start.y, p->end.x - p->start.x);
    p->vx = std::cos(angle) * s;
    p->vy = std::sin(angle) * s;
    p->gravity = gravity;
    p->vz0 = vz0;
    // The start speed can refuse an arc whose gravity is within its limit: with dz = 0 and T = 1,
    // any gravity above 5000 fails here.
    return (p->vx != 0 || p->vy != 0) && std::fabs(gravity) <= AV_PROJ_MAX_GRAVITY &&
           std::fabs(vz0) <= AV_PROJ_MAX_VZ0;
}

void IPlace(Projectile* p)
{
    const float t = p->elapsed;
    const Vec3 position = AvProjPosition(p, t);
    // The derivative of the arc formula, hence the factor 2 on gravity. It gives the flight
    // direction at this moment.
    Vec3 d = {p->vx, p->vy, p->vz0 + 2 * p->gravity * t};
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float sign = (p->flags & AV_PROJ_FLAG_BACKWARDS) ? -1.0f : 1.0f;
    if (length > 0)
        d = {sign * d.x / length, sign * d.y / length, sign * d.z / length};
    ASSERT_TEXT(std::fabs(d.x) < HUGE_VALF, "(float)fabs(forward.x) < (float)HUGE_VAL");
    ASSERT_TEXT(std::fabs(d.y) < HUGE_VALF, "(float)fabs(forward.y) < (float)HUGE_VAL");
    ASSERT_TEXT(std::fabs(d.z) < HUGE_VALF, "(float)fabs(forward.z) < (float)HUGE_VAL");
    if (length == 0)
    {
        AvLog(LOG_ERROR, u"Projectile forward: (%g,%g,%g)", (double)d.x, (double)d.y, (double)d.z);
        // A unit vector with equal parts (1 / sqrt 3), so the model still gets a usable direction
        // when the velocity is zero.
        d = {0.57735f, 0.57735f, 0.57735f};
    }
    // Up: (0, 0, -1) made perpendicular to d in the vertical plane through it (z points down).
    Vec3 up = {d.z * d.x, d.z * d.y, d.z * d.z - 1};
    length = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    // The perpendicular vanishes when d is vertical, because (0, 0, 1) gives up = (0, 0, 0).
    // Dividing by that length would spoil the orientation.
    if (length > 1e-6f)
    {
        up = {up.x / length, up.y / length, up.z / length};
    }
    else
    {
        AvLog(LOG_ERROR, u"Projectile forward: (%g,%g,%g)", (double)d.x, (double)d.y, (double)d.z);
        up = {1, 0, 0};
    }
    ASSERT_TEXT(std::fabs(up.y) < HUGE_VALF, "(float)fabs(up.y) < (float)HUGE_VAL");
    ASSERT_TEXT(std::fabs(up.z) < HUGE_VALF, "(float)fabs(up.z) < (float)HUGE_VAL");
    ModelSetPositionAndUp(p->model, position, d, up);
}

void IRetire(Projectile* p)
{
    // Called for records in the active list and for ones just rejected by IPlan, which are in no
    // list. Linking is relied on to take an active record out of its old list.
    IProj().spare.Link(p, LIST_LINK_BEFORE);
    HandleClose(p->model);
    p->model = {};
}

} // namespace

Vec3 AvProjPosition(const Projectile* p, float t)
{
    return {p->start.x + p->vx * t, p->start.y + p->vy * t,
            p->start.z + t * (p->vz0 + p->gravity * t)};
}

Projectile* AvProjCreate(const char16_t* fileName, const Vec3* start, const Vec3* end,
                         float flightTime, int flags)
{
    // The checks come before a record or model is taken, so these refusals have nothing to undo.
    if (flightTime == 0 || !ModelPreload(fileName) || std::isinf(start->x) || std::isinf(end->x))
        return nullptr;
    const float dx = end->x - start->x, dy = end->y - start->y;
    const float distanceSq = dx * dx + dy * dy;
    // Written as a negated range so that a distance that is not a number is refused too.
    if (!(distanceSq >= AV_PROJ_MIN_DISTANCE * AV_PROJ_MIN_DISTANCE &&
          distanceSq <= AV_PROJ_MAX_DISTANCE * AV_PROJ_MAX_DISTANCE))
        return nullptr;

    AvProjState& s = IProj();
    // A reused record still holds its last flight; the assignments below and IPlan have to set
    // every field again.
    Projectile* p = s.spare.Head();
    if (p)
        s.spare.Unlink(p);
    else
        p = new Projectile{};
    p->model = ModelCreateFromFile(fileName, *start, 2, nullptr);
    p->start = *start;
    p->end = *end;
    p->flightTime = flightTime;
    p->elapsed = 0;
    p->streakClass = 0;
    p->flags = (uint32_t)flags;
    if (!IPlan(p))
    {
        IRetire(p);
        return nullptr;
    }
    ModelPlaySequenceById(p->model, MdlSeqId{AV_PROJ_FLIGHT_SEQUENCE}, 6);
    s.active.Link(p, LIST_LINK_BEFORE);
    return p;
}

void AvProjSetStreak(Projectile* proj, uint32_t streakClass)
{
    // The class is read at the projectile's first update, so it has to be set between AvProjCreate
    // and that update.
    ASSERT_TEXT(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
    proj->streakClass = streakClass;
}

void AvProjUpdateAll(float seconds, TArray<HGrModel>* drawList)
{
    if (!s_proj)
        return;
    Projectile* next;
    for (Projectile* p = s_proj->active.Head(); p; p = next)
    {
        // Fetched before the record can retire, since retiring reuses its link for the spare list.
        next = s_proj->active.Next(p);
        const bool first = p->elapsed == 0;
        p->elapsed += seconds;
        const float T = p->flightTime;
        if (p->elapsed > T)
        {
            // With T = 2, an update reaching 2.1 plays the sound at the landing point, while a
            // long stall reaching 3.5 drops it silently.
            if (p->elapsed - T < 1)
            {
                const Vec3 at = AvProjPosition(p, T);
                AvSoundPlayModelKey(p->model, 0, &at, false);
            }
            IRetire(p);
            continue;
        }
        IPlace(p);
        ModelUpdate(p->model, seconds, drawList, 0);
        // Comes after placing, so the streak starts on a model already on its arc. It is given the
        // flight time that is left.
        if (first && p->streakClass)
            AvStreakCreate(p->streakClass, p->model, std::fmax(T - p->elapsed, 0.0f),
                           AV_STREAK_FLAG_LIST_ONLY, true);
    }
}

void AvProjShutdown()
{
    if (!s_proj)
        return;
    while (Projectile* p = s_proj->active.Head())
    {
        s_proj->active.Unlink(p);
        HandleClose(p->model);
        delete p;
    }
    while (Projectile* p = s_proj->spare.Head())
    {
        s_proj->spare.Unlink(p);
        // Spare records had their model closed by IRetire, so just the memory is freed.
        delete p;
    }
    delete s_proj;
    s_proj = nullptr;
}

const Projectile* AvProjGetActive(unsigned index)
{
    if (s_proj)
        for (Projectile* p = s_proj->active.Head(); p; p = s_proj->active.Next(p))
            if (!index--)
                return p;
    return nullptr;
}

unsigned AvProjGetActiveCount()
{
    unsigned count = 0;
    if (s_proj)
        for (Projectile* p = s_proj->active.Head(); p; p = s_proj->active.Next(p))
            ++count;
    return count;
}
