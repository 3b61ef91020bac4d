// The clock sweep of recharging skills.
#include "Vy/Ui/Controls/GmClock.h"

#include "Vy/Ui/Controls/GmClockSweep.h"

#include "Vy/Ui/UiDraw.h"

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

const GrFvf CLOCK_FVF = (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0);

struct IVertex
{
    float x, y, z, u, v;
};

// One shadow material for every clock, held while any clock has a model.
HGrMaterial s_shadow;
unsigned s_shadowUsers;

HGrGeoset IPlaceholder(const Rect& r)
{
    const IVertex corners[3] = {{r.x0, r.y0, 0, 0.5f, 0.5f}, {r.x1, r.y0, 0, 0.5f, 0.5f}, {r.x0, r.y1, 0, 0.5f, 0.5f}};
    const uint16_t indices[3] = {0, 2, 1};
    return GrGeosetCreate(3, CLOCK_FVF, corners, 3, indices, 0);
}

// The wedge of what is left to run, or null when there is none to show. The rect's y grows
// upward, so its lower edge is the fan's top: the wedge starts at twelve o'clock.
HGrGeoset IWedge(const GmClockState& state, unsigned* triangles)
{
    const Rect& r = state.rect;
    std::vector<Vec3> points;
    if (!GmClockSweepBuild({r.x0, r.y0, r.x1, r.y1}, state.progress, state.total, &points))
        return HGrGeoset();
    std::vector<IVertex> vertices;
    std::vector<uint16_t> indices;
    vertices.reserve(points.size());
    indices.reserve(points.size());
    for (const Vec3& p : points)
    {
        indices.push_back((uint16_t)vertices.size());
        vertices.push_back({p.x, p.y, 0, 0.5f, 0.5f});
    }
    *triangles = (unsigned)points.size() / 3;
    return GrGeosetCreate((unsigned)vertices.size(), CLOCK_FVF, vertices.data(), (unsigned)indices.size(),
                          indices.data(), 0);
}

// Brings the model's wedge up to the current time; the model keeps its last wedge once the turn
// is whole.
void IRefresh(GmClockState* state)
{
    unsigned triangles = 0;
    const HGrGeoset wedge = IWedge(*state, &triangles);
    if (!wedge)
    {
        if (!state->triangles)
            GrModelSetPartEnabled(state->model, 0, false);
        return;
    }
    GrModelSetGeometry(state->model, 0, wedge);
    HandleClose(wedge);
    GrModelSetPartEnabled(state->model, 0, true);
    state->triangles = triangles;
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
    if (!state->model)
    {
        if (!s_shadow)
            s_shadow = UiSolidMaterial(GM_CLOCK_SHADOW_COLOR);
        unsigned triangles = 0;
        HGrGeoset geoset = IWedge(*state, &triangles);
        const bool wedge = (bool)geoset;
        if (!wedge)
            geoset = IPlaceholder(state->rect);
        state->model = GrModelCreate(1, &geoset, &s_shadow, nullptr, nullptr);
        HandleCloseSafe(geoset);
        if (!state->model)
        {
            if (!s_shadowUsers)
            {
                HandleCloseSafe(s_shadow);
                s_shadow = {};
            }
            return state->model;
        }
        ++s_shadowUsers;
        GrModelSetLayer(state->model, 6);
        GrModelSetPartEnabled(state->model, 0, wedge);
        state->triangles = wedge ? triangles : 0;
    }
    return state->model;
}

void GmClockSet(GmClockState* state, float progress, float total)
{
    state->total = std::max(0.0f, total);
    state->progress = std::clamp(progress, 0.0f, state->total);
    IMoved(state);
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
    state->model = {};
    if (--s_shadowUsers == 0)
    {
        HandleClose(s_shadow);
        s_shadow = {};
    }
}
