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

// The wedge of what is left to run; the model keeps its last wedge once the turn is whole. The
// rect's y grows upward, so its lower edge is the fan's top: the wedge starts at twelve o'clock.
void IRebuild(GmClockState* state)
{
    if (!state->model)
        return;
    const Rect& r = state->rect;
    std::vector<Vec3> points;
    if (!GmClockSweepBuild({r.x0, r.y0, r.x1, r.y1}, state->progress, state->total, &points))
    {
        if (!state->triangles)
            GrModelSetPartEnabled(state->model, 0, false);
        return;
    }
    std::vector<IVertex> vertices;
    std::vector<uint16_t> indices;
    for (const Vec3& p : points)
    {
        indices.push_back((uint16_t)vertices.size());
        vertices.push_back({p.x, p.y, 0, 0.5f, 0.5f});
    }
    const HGrGeoset geoset = GrGeosetCreate((unsigned)vertices.size(), CLOCK_FVF, vertices.data(),
                                            (unsigned)indices.size(), indices.data(), 0);
    if (!geoset)
        return;
    GrModelSetGeometry(state->model, 0, geoset);
    HandleClose(geoset);
    GrModelSetPartEnabled(state->model, 0, true);
    state->triangles = (unsigned)points.size() / 3;
}

} // namespace

void GmClockInit(GmClockState* state)
{
    *state = {};
}

HGrModel GmClockMakeModel(GmClockState* state, const Rect& rect)
{
    state->rect = rect;
    if (!state->material)
        state->material = UiSolidMaterial(GM_CLOCK_SHADOW_COLOR);
    if (!state->model)
    {
        const IVertex corners[3] = {{rect.x0, rect.y0, 0, 0.5f, 0.5f},
                                    {rect.x1, rect.y0, 0, 0.5f, 0.5f},
                                    {rect.x0, rect.y1, 0, 0.5f, 0.5f}};
        const uint16_t indices[3] = {0, 2, 1};
        const HGrGeoset geoset = GrGeosetCreate(3, CLOCK_FVF, corners, 3, indices, 0);
        state->model = GrModelCreate(1, &geoset, &state->material, nullptr, nullptr);
        HandleClose(geoset);
        if (state->model)
            GrModelSetLayer(state->model, 6);
    }
    state->triangles = 0;
    IRebuild(state);
    return state->model;
}

void GmClockSet(GmClockState* state, float progress, float total)
{
    state->total = std::max(0.0f, total);
    state->progress = std::clamp(progress, 0.0f, state->total);
    IRebuild(state);
}

bool GmClockAdvance(GmClockState* state, float elapsed)
{
    state->progress = std::min(state->total, state->progress + std::max(0.0f, elapsed));
    IRebuild(state);
    return state->progress < state->total;
}

void GmClockRelease(GmClockState* state)
{
    HandleCloseSafe(state->model);
    HandleCloseSafe(state->material);
    state->model = {};
    state->material = {};
}
