// The overhead health bar and the target pointer: their shared materials, the bar's geometry,
// their placing over a char each pass, and the pointer's clock.
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/AgentView/AvEye.h"

#include <algorithm>
#include <cmath>

namespace
{

float s_pointerPhase;
HGrMaterial s_barMaterial;
HGrModel s_pointerModel; // cloned by every char

// Both overheads: x, y, z and two texture coordinate sets; two stages of one texture, the first
// (tinted by the model's colour) on the first set, the second blended over it on the second.
constexpr GrFvf kOverheadFvf = (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0 | (GR_FVF_TEXCOORD0 << 1));
const int32_t s_overheadOps[2] = {GR_TEXOP_BLEND, GR_TEXOP_BLEND};
const uint32_t s_overheadTexFlags[2] = {GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V | GR_TEXFLAG_ARG_COLOR_CONSTANT |
                                            GR_TEXFLAG_MODULATE_ARG,
                                        GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V};
const int32_t s_overheadTexSets[2] = {0, 1};
// The bar's corners: two triangles a quad.
const uint16_t s_quadTriangles[6] = {0, 2, 1, 1, 2, 3};

constexpr float kPointerHalf = 4;
constexpr float kBarRise = 16, kPointerRise = 29, kPointerBob = 2.5f;
constexpr float kMarkedBarScale = 2.25f, kPointerScale = 1.5f;

HGrMaterial IOverheadMaterial(uint32_t fileId)
{
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    const HGrTexture texture = GrTextureCreateFromFile(name, GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIPMAP);
    if (!texture)
        return {};
    const HGrTexture stages[2] = {texture, texture};
    const HGrMaterial material = GrMaterialCreate(2, stages, s_overheadOps, s_overheadTexFlags, s_overheadTexSets,
                                                  nullptr, GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT);
    HandleClose(texture);
    return material;
}

// The pointer: a square 8 on a side in the y-z plane, its fill from the texture's right half and
// its rim from the left, the top of the picture at +z (up, once placed).
HGrModel IPointerModel()
{
    const HGrMaterial material = IOverheadMaterial(AV_CHAR_POINTER_TEXTURE_FILE);
    if (!material)
        return {};
    const float h = kPointerHalf;
    const float vertices[4][7] = {{0, -h, h, 0.5f, 0, 0, 0},
                                  {0, h, h, 1, 0, 0.5f, 0},
                                  {0, -h, -h, 0.5f, 1, 0, 1},
                                  {0, h, -h, 1, 1, 0.5f, 1}};
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    const HGrGeoset geoset = GrGeosetCreate(4, kOverheadFvf, vertices, 6, triangles, 0);
    HGrModel model;
    if (geoset)
        model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleCloseSafe(geoset);
    HandleClose(material);
    return model;
}

// The place of an overhead: facing the eye's horizontal direction v, its y axis across the view,
// its z up, at origin, scaled.
void IPlaceOverhead(HGrModel model, const Vec2& v, const Vec3& origin, float scale)
{
    const float row0[4] = {-v.x, v.y, 0, origin.x};
    const float row1[4] = {-v.y, -v.x, 0, origin.y};
    const float row2[4] = {0, 0, -1, origin.z};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
    if (scale != 1)
        GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrModelUpdateFrustum(model);
}

constexpr float kBarLength = 27, kBarHalfHeight = 1.5f;
constexpr float kUsable = 252.0f / 256.0f; // of the texture's width
constexpr float kRowHeight = 0.21875f;     // one row of the texture without its borders

} // namespace

void AvCharWriteBarQuad(float* vertices, unsigned quad, float start, float texStart, float length,
                        unsigned secondRow, unsigned firstRow)
{
    const float y0 = kBarLength * start - kBarLength / 2, y1 = y0 + kBarLength * length;
    const float u1 = kUsable * texStart + 2.0f / 256, u2 = kUsable * start + 2.0f / 256, du = kUsable * length;
    const float v1 = (32.0f * firstRow + 2) / 128, v2 = (32.0f * secondRow + 2) / 128;
    float* v = vertices + quad * 4 * AV_CHAR_BAR_VERTEX_FLOATS;
    for (unsigned corner = 0; corner < 4; ++corner, v += AV_CHAR_BAR_VERTEX_FLOATS)
    {
        const bool end = corner >= 2, low = corner & 1;
        v[0] = 0;
        v[1] = end ? y1 : y0;
        v[2] = low ? -kBarHalfHeight : kBarHalfHeight;
        v[3] = u1 + (end ? du : 0);
        v[4] = v1 + (low ? kRowHeight : 0);
        v[5] = u2 + (end ? du : 0);
        v[6] = v2 + (low ? kRowHeight : 0);
    }
}

void AvCharBuildBar(float* vertices, float fill, unsigned style)
{
    const float cap = fill >= 2.0f / 63 ? 1.0f / 63 : fill / 2;
    AvCharWriteBarQuad(vertices, 0, 0, 0, cap, style, 2);
    AvCharWriteBarQuad(vertices, 1, cap, cap, fill - 2 * cap, style, 2);
    AvCharWriteBarQuad(vertices, 2, fill - cap, 1 - cap, cap, style, 2);
    AvCharWriteBarQuad(vertices, 3, fill, fill, 1 - fill, style, 3);
}

void AvCharOverheadInit()
{
    if (!s_barMaterial)
        s_barMaterial = IOverheadMaterial(AV_CHAR_BAR_TEXTURE_FILE);
    if (!s_pointerModel)
        s_pointerModel = IPointerModel();
    s_pointerPhase = 0;
}

void AvCharOverheadShutdown()
{
    HandleCloseSafe(s_barMaterial);
    HandleCloseSafe(s_pointerModel);
    s_barMaterial = {};
    s_pointerModel = {};
}

void AvCharOverheadCreate(AvCharOverhead* o)
{
    // Without its art (a store without it) the char simply shows no bar.
    if (!s_barMaterial || !s_pointerModel)
        return;
    o->geometry = GrDynasetCreate(kOverheadFvf, 0);
    if (!o->geometry)
        return;
    uint16_t indices[24];
    for (unsigned q = 0; q < 4; ++q)
        for (unsigned i = 0; i < 6; ++i)
            indices[q * 6 + i] = (uint16_t)(s_quadTriangles[i] + 4 * q);
    GrDynasetSetIndices(o->geometry, 24, indices);
    AvCharOverheadRebuild(o, 1);
    const HGrGeoset geometry(o->geometry.rec);
    o->bar = GrModelCreate(1, &geometry, &s_barMaterial, nullptr, nullptr);
    o->pointer = GrModelClone(s_pointerModel);
}

void AvCharOverheadClose(AvCharOverhead* o)
{
    HandleCloseSafe(o->pointer);
    HandleCloseSafe(o->bar);
    HandleCloseSafe(o->geometry);
    o->pointer = {};
    o->bar = {};
    o->geometry = {};
}

void AvCharOverheadRebuild(AvCharOverhead* o, float fill)
{
    if (!o->geometry)
        return;
    void* out = GrDynasetLockVertices(o->geometry, 16);
    if (!out)
        return;
    AvCharBuildBar(static_cast<float*>(out), fill, o->style);
    const Vec3 lo = {0, -kBarLength / 2, -kBarHalfHeight}, hi = {0, kBarLength / 2, kBarHalfHeight};
    GrDynasetUnlockVertices(o->geometry, &lo, &hi);
}

void AvCharOverheadDraw(AvCharOverhead* o, float fill, const Vec3& p, uint32_t marks, uint32_t color,
                        TArray<HGrModel>* models)
{
    if (!o->bar)
        return;
    const Vec2 v = *AvGetViewDir2D();
    const uint32_t style = marks ? 1 : 0;
    if (style != o->style)
    {
        o->style = style;
        AvCharOverheadRebuild(o, fill);
    }
    GrModelSetColor(o->bar, color);
    IPlaceOverhead(o->bar, v, {p.x, p.y, p.z - kBarRise}, marks ? kMarkedBarScale : 1);
    models->Add(o->bar);
    if ((marks & AV_VIEW_FLAG_TARGET) && o->pointer && !FrameGamepadIsActive())
    {
        GrModelSetColor(o->pointer, color);
        const float rise = kPointerRise - kPointerBob * std::sin(s_pointerPhase);
        IPlaceOverhead(o->pointer, v, {p.x, p.y, p.z - rise}, kPointerScale);
        models->Add(o->pointer);
    }
}

void CAvChar::RebuildBar()
{
    AvCharOverheadRebuild(&m_overhead, m_barFill);
}

void CAvChar::DrawOverhead(const Vec3& p, uint32_t marks, TArray<HGrModel>* models)
{
    // The side's colour, as the name's: it changes with death and allegiance.
    AvCharOverheadDraw(&m_overhead, m_barFill, p, marks, GetNameColor(false), models);
}

void AvCharAdvancePointerPhase(float seconds)
{
    s_pointerPhase = std::fmod(s_pointerPhase + 8 * seconds, 2 * (float)M_PI);
}

float AvCharPointerPhase()
{
    return s_pointerPhase;
}

float CAvChar::GetVisibleHealth() const
{
    const AvCharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    return std::min(health.limit, health.value);
}
