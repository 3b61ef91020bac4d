// The clock sweep of recharging skills.
#include "Vy/Ui/Controls/GmClock.h"

#include "Vy/Ui/Controls/GmClockSweep.h"

#include "Vy/Ui/UiDraw.h"

#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <vector>

namespace
{

// One shadow material for every clock, held while any clock has a model.
HGrMaterial s_shadow;
unsigned s_shadowUsers;

// Writes the wedge of what is left to run into the clock's geometry; false, leaving the geometry
// as it was, when there is none to show. The rect's y grows upward, so its lower edge is the
// fan's top: the wedge starts at twelve o'clock.
bool IWriteWedge(GmClockState* state)
{
    const Rect& r = state->rect;
    std::vector<Vec3> points;
    if (!GmClockSweepBuild({r.x0, r.y0, r.x1, r.y1}, state->progress, state->total, &points))
        return false;
    auto* vertices = (GrVertexColorUv*)GrDynasetLockVertices(state->geometry, (unsigned)points.size());
    if (vertices)
        for (size_t i = 0; i < points.size(); ++i)
            vertices[i] = {points[i].x, points[i].y, 0, GM_CLOCK_VERTEX_COLOR, 0.5f, 0.5f};
    const Vec3 lo = {r.x0, r.y0, 0}, hi = {r.x1, r.y1, 0};
    GrDynasetUnlockVertices(state->geometry, &lo, &hi);
    state->triangles = (unsigned)points.size() / 3;
    return true;
}

// Brings the model's wedge up to the current time; the model keeps its last wedge once the turn
// is whole, and shows nothing while it never had one.
void IRefresh(GmClockState* state)
{
    const bool wedge = IWriteWedge(state);
    GrModelSetPartEnabled(state->model, 0, wedge || state->triangles);
}

// A model already handed out follows the time at once (it is drawn as it stands); before the
// first request the wedge waits.
void IMoved(GmClockState* state)
{
    if (state->model)
        IRefresh(state);
}

} // namespace

void GmClockInit(GmClockState* state)
{
    *state = {};
}

void GmClockSetRect(GmClockState* state, const Rect& rect)
{
    state->rect = rect;
    IMoved(state);
}

HGrModel GmClockModel(GmClockState* state)
{
    if (state->model)
        return state->model;
    if (!s_shadow)
        s_shadow = UiSolidMaterial(GM_CLOCK_SHADOW_COLOR);
    state->geometry = GrDynasetCreate((GrFvf)GR_FVF_COLOR_UV, 0);
    const HGrGeoset geometry(state->geometry.rec);
    if (state->geometry)
        state->model = GrModelCreate(1, &geometry, &s_shadow, nullptr, nullptr);
    if (!state->model)
    {
        HandleCloseSafe(state->geometry);
        state->geometry = {};
        if (!s_shadowUsers)
        {
            HandleCloseSafe(s_shadow);
            s_shadow = {};
        }
        return state->model;
    }
    ++s_shadowUsers;
    GrModelSetLayer(state->model, 6);
    state->triangles = 0;
    IRefresh(state);
    return state->model;
}

bool GmClockSet(GmClockState* state, float progress, float total)
{
    if (!(progress <= total))
    {
        LogMsg(LOG_ERROR, "Clock sweep: %g seconds elapsed of %g refused", (double)progress, (double)total);
        return false;
    }
    state->total = std::max(0.0f, total);
    state->progress = std::clamp(progress, 0.0f, state->total);
    IMoved(state);
    return true;
}

bool GmClockAdvance(GmClockState* state, float elapsed)
{
    state->progress = std::min(state->total, state->progress + std::max(0.0f, elapsed));
    IMoved(state);
    return state->progress < state->total;
}

void GmClockRelease(GmClockState* state)
{
    if (!state->model)
        return;
    HandleClose(state->model);
    HandleCloseSafe(state->geometry);
    state->model = {};
    state->geometry = {};
    if (--s_shadowUsers == 0)
    {
        HandleClose(s_shadow);
        s_shadow = {};
    }
}
