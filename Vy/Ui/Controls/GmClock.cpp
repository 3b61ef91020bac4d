// The clock sweep of recharging skills.
#include "Vy/Ui/Controls/GmClock.h"

#include "Vy/Ui/UiDraw.h"

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float CLOCK_PI = 3.14159265358979f;
const GrFvf CLOCK_FVF = (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0);

struct IVertex
{
    float x, y, z, u, v;
};

// The point of the rect's border straight out from its centre at an angle clockwise from up.
Vec2 IBorderPoint(const Rect& rect, float angle)
{
    const Vec2 c = {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    const float hw = (rect.x1 - rect.x0) / 2, hh = (rect.y1 - rect.y0) / 2;
    const float dx = std::sin(angle), dy = std::cos(angle);
    float t = 1e30f;
    if (std::fabs(dx) > 1e-6f)
        t = std::min(t, hw / std::fabs(dx));
    if (std::fabs(dy) > 1e-6f)
        t = std::min(t, hh / std::fabs(dy));
    return {c.x + dx * t, c.y + dy * t};
}

void IRebuild(GmClockState* state)
{
    const unsigned step = (unsigned)std::ceil(GmClockShadow(*state) * GM_CLOCK_STEPS);
    if (step == state->drawnStep || !state->model)
        return;
    state->drawnStep = step;
    Vec2 points[8];
    const unsigned n = GmClockSectorPoints(state->rect, (float)step / GM_CLOCK_STEPS, points);
    IVertex vertices[8];
    uint16_t indices[18];
    unsigned indexCount = 0;
    for (unsigned i = 0; i < n; ++i)
        vertices[i] = {points[i].x, points[i].y, 0, 0.5f, 0.5f};
    for (unsigned i = 1; i + 1 < n; ++i)
    {
        indices[indexCount++] = 0;
        indices[indexCount++] = (uint16_t)(i + 1);
        indices[indexCount++] = (uint16_t)i;
    }
    GrModelSetPartEnabled(state->model, 0, indexCount != 0);
    if (!indexCount)
        return;
    const HGrGeoset geoset = GrGeosetCreate(n, CLOCK_FVF, vertices, indexCount, indices, 0);
    if (geoset)
    {
        GrModelSetGeometry(state->model, 0, geoset);
        HandleClose(geoset);
    }
}

} // namespace

unsigned GmClockSectorPoints(const Rect& rect, float fraction, Vec2 points[8])
{
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    unsigned n = 0;
    points[n++] = {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    if (fraction <= 0)
        return n;
    // Clockwise from up, the corners lie at these angles of a square's turn; the rect's own
    // corners are found from its sides so that any aspect works.
    const float hw = (rect.x1 - rect.x0) / 2, hh = (rect.y1 - rect.y0) / 2;
    const float a = std::atan2(hw, hh); // to the top right corner
    const float corners[4] = {a, CLOCK_PI - a, CLOCK_PI + a, 2 * CLOCK_PI - a};
    const float end = fraction * 2 * CLOCK_PI;
    points[n++] = IBorderPoint(rect, 0);
    for (float corner : corners)
        if (corner < end)
            points[n++] = IBorderPoint(rect, corner);
    points[n++] = IBorderPoint(rect, end);
    return n;
}

void GmClockInit(GmClockState* state)
{
    *state = {};
    state->drawnStep = GM_CLOCK_STEPS + 1;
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
    state->drawnStep = GM_CLOCK_STEPS + 1;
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

float GmClockShadow(const GmClockState& state)
{
    if (state.total <= 0)
        return 0;
    return std::clamp(1 - state.progress / state.total, 0.0f, 1.0f);
}
