// Map overlays: creation, the setters, the material, the mesh rebuild and the layer animation.
#include "Engine/Map/Overlay/MapOverlay.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include <cmath>

namespace
{

// Turns a position, a shape and a stack of texture layers into a model for each decal, and moves
// its textures over time. Most setters only store values and raise MAP_OVERLAY_DIRTY; the meshes
// are cut later, when MapOverlayUpdateAll calls IOverlayRebuild and then IOverlayAnimate with the
// system's shared clock. The rebuild picks one of three mesh builders and replaces the model only
// when the builder reports a change. Scale, rotation and pulsing never touch the mesh: they are
// redone each frame as texture transforms and model alpha.
constexpr double MAP_OVERLAY_TWO_PI = 6.28318530717958647692;
// In the order of the parameter indices: an alpha pulse of depth 0.5 at 0.5 Hz, a size pulse of
// depth 0.1 at 2 Hz, and a rotation of an eighth of a turn per second. They take effect only in
// layers whose flags switch the effect on.
constexpr float s_overlayDefaults[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};
constexpr uint32_t MAP_OVERLAY_MATERIAL_FLAGS = 64, MAP_OVERLAY_SORT_ORDER = 4;
constexpr float MAP_OVERLAY_LIFT = -0.5f; // half a unit above the surface (z grows downward)

// Builds one material stage per layer from parallel arrays, so all five must grow together. The
// layers have to be filled in before the call, and a changed layer texture needs a new material.
HGrMaterial IOverlayMaterial(const CMapOverlay* o)
{
    const unsigned n = o->m_layerArray.Count();
    TArray<HGrTexture> textures{4};
    TArray<int32_t> ops{4}, arrays{4}, transforms{4};
    TArray<uint32_t> flags{4};
    for (unsigned i = 0; i < n; ++i)
    {
        const MapOverlayLayer& l = o->m_layerArray[i];
        textures.Add(l.texture);
        // The stage bit is 8, so the operation comes out as 7 without it and 15 with it.
        ops.Add((int32_t)((l.flags & MAP_OVERLAY_LAYER_STAGE_BIT) | 7));
        flags.Add(l.flags & MAP_OVERLAY_LAYER_ALT_BLEND ? 2458u : 2432u);
        arrays.Add(-1);
        // Stage i reads texture transform i, the slot IOverlayAnimate fills for layer i.
        transforms.Add((int32_t)i);
    }
    return GrMaterialCreate(n, textures.Ptr(), ops.Ptr(), flags.Ptr(), arrays.Ptr(), transforms.Ptr(),
                            MAP_OVERLAY_MATERIAL_FLAGS, MAP_OVERLAY_SORT_ORDER);
}

// Needs a width and height above 0, since both are divided by. A rectangle of 100 by 50 gets a
// texture scale of (0.01, -0.02), so the texture spans it once with its vertical axis flipped, and
// a radius of about 55.9, which is what the prop builder cuts by.
void IOverlaySetShapeRect(CMapOverlay* o, const Rect& r)
{
    o->flags &= ~MAP_OVERLAY_CIRCLE;
    o->rect = r;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    o->radius = std::sqrt(w * w + h * h) / 2;
    o->textureScale = {1 / w, -1 / h};
}

void IOverlaySetShapeCircle(CMapOverlay* o, float r)
{
    o->flags |= MAP_OVERLAY_CIRCLE;
    o->radius = r;
    o->rect = {-r, -r, r, r};
    o->textureScale = {0.5f / r, 0.5f / r};
}

// Leaves the shape to the caller, which must set it before the first rebuild. The new overlay is
// not marked dirty, so it has no model until a setter or a system-wide rebuild asks for one.
CMapOverlay* IOverlayCreate(MapOverlaySystem* system, unsigned layerCount, const HGrTexture* textures,
                            const uint32_t* layerFlags)
{
    CMapOverlay* o = new CMapOverlay;
    o->IncRef();
    for (unsigned i = 0; i < layerCount; ++i)
    {
        MapOverlayLayer* l = o->m_layerArray.New();
        l->texture = HandleDuplicate(textures[i]);
        l->flags = layerFlags ? layerFlags[i] : 0;
        for (unsigned p = 0; p < MAP_OVERLAY_PARAMS; ++p)
            l->params[p] = s_overlayDefaults[p];
    }
    o->material = IOverlayMaterial(o);
    system->m_list.Link(o, LIST_LINK_BEFORE);
    return o;
}

// Rebuilds the mesh; a new geoset gets a new model (none without a geoset).
void IOverlayRebuild(CMapOverlay* o, const MapOverlayBuilders& b)
{
    o->flags &= ~MAP_OVERLAY_DIRTY;
    const MapOverlayPosition& p = o->position;
    bool changed;
    // A prop's mesh is cut by radius alone, so here a rectangle counts only through its half
    // diagonal.
    if (p.plane)
        changed = b.prop(b.user, p, o->radius, &o->geoset, &o->checksum);
    else if (o->flags & MAP_OVERLAY_CIRCLE)
        changed = b.circle(b.user, {p.x, p.y, o->radius}, &o->geoset, &o->checksum);
    else
    {
        const Vec2 uv[4] = {{o->rect.x0, o->rect.y0}, {o->rect.x0, o->rect.y1}, {o->rect.x1, o->rect.y1},
                            {o->rect.x1, o->rect.y0}};
        const float dx = o->direction.x, dy = o->direction.y;
        Vec2 corners[4];
        // Turns the rectangle by the direction, which should have length 1 to keep its size.
        // Direction (0, 1) leaves a corner (u, v) as it is and (1, 0) sends it to (-v, u), while
        // the initial (0, 0) would collapse all four onto the position.
        for (unsigned i = 0; i < 4; ++i)
            corners[i] = {p.x + dy * uv[i].x - dx * uv[i].y, p.y + dx * uv[i].x + dy * uv[i].y};
        changed = b.quad(b.user, corners, &o->geoset, &o->checksum);
    }
    // An unchanged geoset keeps the present model, with its material and colour.
    if (!changed)
        return;
    HandleCloseSafe(o->model);
    // Emptied at once, because the paths below may return without a new model and the closed
    // handle would otherwise be used or closed again.
    o->model = HGrModel();
    if (!o->geoset)
        return;
    o->model = GrModelCreate(1, &o->geoset, &o->material, nullptr, &o->color);
    if (!o->model)
        return;
    // The lift is composed in the world transform first, then handed to the model.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, MAP_OVERLAY_LIFT});
    GrModelSetTransform(o->model, 0);
}

// Needs a model, which the caller checks. Each effect is computed from the clock and the stored
// values, not from the last frame's result, so nothing accumulates.
void IOverlayAnimate(CMapOverlay* o, double t)
{
    const Rect& r = o->rect;
    for (unsigned i = 0; i < o->m_layerArray.Count(); ++i)
    {
        const MapOverlayLayer& l = o->m_layerArray[i];
        const float* k = l.params;
        if (l.flags & MAP_OVERLAY_LAYER_ALPHA_PULSE)
        {
            const double c = std::cos(MAP_OVERLAY_TWO_PI * k[MAP_OVERLAY_ALPHA_FREQUENCY] * (t + k[MAP_OVERLAY_ALPHA_PHASE]));
            // The factor swings between 1 and 1 minus the amount. With the defaults and a colour
            // alpha of 255, t = 0 gives 127.5 before rounding and t = 1 gives 255.
            const float alpha = (float)((o->color >> 24) * (1 - (c + 1) * k[MAP_OVERLAY_ALPHA_AMOUNT] / 2));
            GrModelSetAlpha(o->model, (uint8_t)MathRoundU(alpha));
        }
        float c = o->direction.x, s = o->direction.y;
        // A rotating layer's angle replaces the overlay's direction; it is not added to it.
        if (l.flags & MAP_OVERLAY_LAYER_ROTATE)
        {
            const double angle = t * k[MAP_OVERLAY_ROTATE_SPEED];
            c = (float)std::cos(angle);
            s = (float)std::sin(angle);
        }
        float sx = o->scale * o->textureScale.x, sy = o->scale * o->textureScale.y;
        if (l.flags & MAP_OVERLAY_LAYER_SIZE_PULSE)
        {
            const double pulse = std::cos(MAP_OVERLAY_TWO_PI * k[MAP_OVERLAY_SIZE_FREQUENCY] * (k[MAP_OVERLAY_SIZE_PHASE] + t));
            // This is the reciprocal of the picture's size, since larger texture coordinates
            // shrink the picture. With an amount of 0.1 it runs from 1 to about 1.11, so the
            // picture shrinks to 0.9 of its size and back.
            const float grow = (float)(2 / (2 - (pulse + 1) * k[MAP_OVERLAY_SIZE_AMOUNT]));
            sx *= grow;
            sy *= grow;
        }
        const float row0[4] = {s, -c, 0, 0}, row1[4] = {c, s, 0, 0}, row2[4] = {0, 0, 1, 0};
        // The calls run in the reverse of the order in which a coordinate meets them: view to
        // world, the overlay's centre to the origin, the rotation, then the scale placed at the
        // texture's middle (0.5, 0.5). Reordering them would turn or scale about the wrong point.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScaleAt(GR_TRANSFORM_TEXTURE, {sx, sy, 1}, {0.5f, 0.5f, 0});
        GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-o->position.x - r.x0 - (r.x1 - r.x0) / 2,
                                                    -o->position.y - r.y0 - (r.y1 - r.y0) / 2, 0});
        // The layers' coordinates are the vertices' positions in camera space (texture array -1):
        // back to the world first, by the view the frame is drawn with.
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(o->model, i);
    }
}

} // namespace

CMapOverlay::~CMapOverlay()
{
    HandleCloseSafe(model);
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    for (MapOverlayLayer& l : m_layerArray)
        HandleCloseSafe(l.texture);
}

void MapOverlaySystemInit(MapOverlaySystem* system)
{
    system->rebuildAll = 0;
    system->clock = 0;
}

void MapOverlaySystemDestroy(MapOverlaySystem* system)
{
    ASSERT_TEXT(!system->m_list.Head(), "!m_list.Head()");
}

void MapOverlaySystemSetDirty(MapOverlaySystem* system)
{
    // Only raises a flag, so repeated calls before the next update cost no more than one.
    system->rebuildAll = 1;
}

CMapOverlay* MapOverlayCreateRect(MapOverlaySystem* system, const Rect& rect, unsigned layerCount,
                                  const HGrTexture* textures, const uint32_t* layerFlags)
{
    ASSERT_TEXT(MathRectIsValid(rect), "MathRectIsValid(rect)");
    ASSERT_TEXT(!MathRectIsEmpty(rect), "!MathRectIsEmpty(rect)");
    Rect r = rect;
    // Widens a sliver to one unit, which keeps the texture scale's divisor at 1 or more: x from 10
    // to 10.25 becomes 10 to 11.
    if (r.x1 - r.x0 < 1)
        r.x1 = r.x0 + 1;
    if (r.y1 - r.y0 < 1)
        r.y1 = r.y0 + 1;
    CMapOverlay* o = IOverlayCreate(system, layerCount, textures, layerFlags);
    IOverlaySetShapeRect(o, r);
    return o;
}

CMapOverlay* MapOverlayCreateCircle(MapOverlaySystem* system, float radius, unsigned layerCount,
                                    const HGrTexture* textures, const uint32_t* layerFlags)
{
    CMapOverlay* o = IOverlayCreate(system, layerCount, textures, layerFlags);
    // A radius below 1, including 0 or a negative one, is raised to 1 here, whereas
    // MapOverlaySetRadius asserts.
    IOverlaySetShapeCircle(o, radius < 1.0f ? 1.0f : radius);
    return o;
}

void MapOverlaySetPosition(CMapOverlay* o, const MapOverlayPosition& position, const Vec2& direction)
{
    // Exact comparison, so an overlay that stands still can be set every frame without having its
    // mesh cut again.
    if (position.x == o->position.x && position.y == o->position.y && position.plane == o->position.plane &&
        direction.x == o->direction.x && direction.y == o->direction.y)
        return;
    o->position.x = position.x;
    o->position.y = position.y;
    o->position.plane = position.plane;
    o->position.extra = position.extra;
    o->direction = direction;
    o->flags |= MAP_OVERLAY_DIRTY;
}

void MapOverlaySetColor(CMapOverlay* o, uint32_t argb)
{
    if (argb == o->color)
        return;
    o->color = argb;
    // Without a model the stored colour is enough, as IOverlayRebuild passes it to the next one.
    // No rebuild is needed for a colour.
    if (o->model)
        GrModelSetColor(o->model, argb);
}

void MapOverlaySetAlpha(CMapOverlay* o, uint8_t alpha)
{
    // The cast comes before the shift so that an alpha of 128 or more does not run into the sign
    // bit of an int. Alpha 0x80 on 0xFFFF0000 gives 0x80FF0000.
    MapOverlaySetColor(o, (o->color & 0xFFFFFFu) | (uint32_t)alpha << 24);
}

void MapOverlaySetScale(CMapOverlay* o, float scale)
{
    ASSERT_TEXT(scale > 0 && scale <= 1.0f, "scale <= 1.0f");
    // Stored inverted because it multiplies texture coordinates: a scale of 0.5 becomes 2 and the
    // picture covers half the width. Above 1 the picture would reach past the mesh.
    o->scale = 1 / scale;
    o->flags |= MAP_OVERLAY_DIRTY;
}

void MapOverlaySetRect(CMapOverlay* o, const Rect& rect)
{
    ASSERT_TEXT(MathRectIsValid(rect) && !MathRectIsEmpty(rect), "!MathRectIsEmpty(rect)");
    // Also turns a circle into a rectangle, as the shape setter clears the circle flag;
    // MapOverlaySetRadius does the reverse.
    IOverlaySetShapeRect(o, rect);
    o->flags |= MAP_OVERLAY_DIRTY;
}

void MapOverlaySetRadius(CMapOverlay* o, float radius)
{
    ASSERT_TEXT(radius > 0, "radius > 0");
    IOverlaySetShapeCircle(o, radius);
    o->flags |= MAP_OVERLAY_DIRTY;
}

void MapOverlaySetHidden(CMapOverlay* o, bool hidden)
{
    // The model is kept while hidden, so showing the overlay again does not by itself cost a
    // rebuild.
    o->flags = hidden ? o->flags | MAP_OVERLAY_HIDDEN : o->flags & ~MAP_OVERLAY_HIDDEN;
}

bool MapOverlayLayersValid(const CMapOverlay* o)
{
    const float* pulse = nullptr;
    for (const MapOverlayLayer& l : o->m_layerArray)
    {
        const float* k = l.params;
        if (l.flags & MAP_OVERLAY_LAYER_ALPHA_PULSE)
        {
            // Written as negated conditions so that a NaN fails too. Layers without the pulse flag
            // are not checked.
            if (!(k[0] > 0 && k[0] <= 1) || !(k[2] >= 0))
                return false;
            // Comparing with the previous pulsing layer is enough, since equality carries along
            // the chain.
            if (pulse && (pulse[0] != k[0] || pulse[1] != k[1] || pulse[2] != k[2]))
                return false;
            pulse = k;
        }
        if ((l.flags & MAP_OVERLAY_LAYER_SIZE_PULSE) && (!(k[3] > 0 && k[3] <= 1) || !(k[5] >= 0)))
            return false;
    }
    return true;
}

void MapOverlaySetParams(CMapOverlay* o, unsigned count, const MapOverlayParam* params)
{
    for (unsigned i = 0; i < count; ++i)
    {
        const MapOverlayParam* ptr = &params[i];
        ASSERT_TEXT(ptr->layerIndex < o->m_layerArray.Count(), "ptr->layerIndex < m_layerArray.Count()");
        ASSERT_TEXT(ptr->param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
        o->m_layerArray[ptr->layerIndex].params[ptr->param] = ptr->value;
    }
    // Checked once after all values are stored, so a change to the alpha pulse of several layers
    // must come in one call: changed one by one, the layers would disagree in between. No rebuild
    // is due, as the animation reads the parameters each frame.
    const bool validated = MapOverlayLayersValid(o);
    ASSERT_TEXT(validated, "validated");
}

void MapOverlaySetLayerTexture(CMapOverlay* o, unsigned layerIndex, HGrTexture texture)
{
    ASSERT_TEXT(layerIndex < o->m_layerArray.Count(), "layerIndex < m_layerArray.Count()");
    MapOverlayLayer& l = o->m_layerArray[layerIndex];
    const HGrTexture old = l.texture;
    // Duplicated before the old handle is closed, so passing the texture the layer already holds
    // works.
    l.texture = HandleDuplicate(texture);
    HandleCloseSafe(old);
    HandleCloseSafe(o->material);
    o->material = IOverlayMaterial(o);
    if (o->model)
        GrModelSetAllMaterials(o->model, o->material);
    o->flags |= MAP_OVERLAY_DIRTY;
}

HGrTexture MapOverlayGetLayerTexture(const CMapOverlay* o, unsigned layerIndex)
{
    ASSERT_TEXT(layerIndex < o->m_layerArray.Count(), "index < m_count");
    return HandleDuplicate(o->m_layerArray[layerIndex].texture);
}

void MapOverlayUpdateAll(MapOverlaySystem* system, const MapOverlayBuilders& builders, float dt,
                         TArray<HGrModel>* models)
{
    system->clock = system->m_list.Head() ? system->clock + dt : 0.0;
    for (CMapOverlay* o = system->m_list.Head(); o; o = system->m_list.Next(o))
    {
        // Tests the overlay's own colour, not the pulsed alpha, so a pulse that dips to 0 does not
        // drop the overlay from the update.
        if ((o->flags & MAP_OVERLAY_HIDDEN) || !(o->color >> 24))
            continue;
        if ((o->flags & MAP_OVERLAY_DIRTY) || system->rebuildAll)
            IOverlayRebuild(o, builders);
        // No model exists when nothing has been built yet, the builder left no geoset, or the
        // model could not be created.
        if (!o->model)
            continue;
        IOverlayAnimate(o, system->clock);
        models->Add(o->model);
    }
    // Cleared only after the loop, because the rebuild test reads it for each overlay that shows.
    system->rebuildAll = 0;
}
