// Model debug display models: a second render model beside a model's own showing its collision
// shapes, path walls, normals, skin weights, bounds or sound points. The geometry of the kinds
// that read the collision file or the parts is made once per file and kept with the geometry.
#include "Engine/Model/ModelCollision.h"
#include "Engine/Model/ModelLocal.h"
#include "Engine/Model/ModelMtlLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t MODEL_DEBUG_KINDS = 10;
constexpr uint32_t MODEL_DEBUG_ID = 0xD0000000;
constexpr float MODEL_DEBUG_SQUARE = 100000.0f;
constexpr uint8_t MODEL_COLLISION_POINT = 0x1;
constexpr uint8_t MODEL_COLLISION_END = 0x2;
constexpr unsigned MODEL_DEBUG_RINGS = 30;
constexpr uint32_t MODEL_DEBUG_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;

struct IDbgVertex
{
    Vec3 p, n;
    float u, v;
};

// Triangles gathered into one geoset.
struct IDbgMesh
{
    TArray<IDbgVertex> vertices{64};
    TArray<uint16_t> indices{64};

    void Polygon(const Vec3* points, unsigned count, const Vec3& normal)
    {
        if (count < 3 || vertices.Count() + count > 0xFFFF)
            return;
        const uint16_t base = (uint16_t)vertices.Count();
        for (unsigned i = 0; i < count; ++i)
            vertices.Add({points[i], normal, 0, 0});
        for (unsigned i = 1; i + 1 < count; ++i)
        {
            indices.Add(base);
            indices.Add((uint16_t)(base + i));
            indices.Add((uint16_t)(base + i + 1));
        }
    }
    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d)
    {
        const Vec3 points[4] = {a, b, c, d};
        Polygon(points, 4, {0, 0, -1});
    }
    HGrGeoset Make() const
    {
        if (!indices.Count())
            return HGrGeoset();
        return GrGeosetCreate(vertices.Count(), MODEL_DEBUG_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
    }
};

Vec3 IDbgAdd(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 IDbgScale(const Vec3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

float IDbgDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 IDbgCross(const Vec3& a, const Vec3& b)
{
    Vec3 out;
    return *MathVec3Cross(&out, a, b);
}

Vec3 IDbgUnit(const Vec3& v)
{
    Vec3 out;
    return *MathVec3Unit(&out, v);
}

uint32_t IDbgShapeColor(uint32_t flags)
{
    if (!flags)
        return 0xFF000000;
    const uint32_t a = 96u << 24;
    if (flags & 1)
        return a | 0x00FF00;
    if (flags & 2)
        return a | 0x0000FF;
    if (flags == 12)
        return a | 207u << 16 | 96u << 8 | 96u;
    if (flags & 4)
        return a | 0xFFFF00;
    if (flags & 8)
        return a | 0x00FFFF;
    return a;
}

// A convex polygon clipped to n . p + d <= 0.
void IDbgClip(TArray<Vec3>* poly, const Plane& plane)
{
    TArray<Vec3> out(16);
    const Vec3 n = {plane.nx, plane.ny, plane.nz};
    for (unsigned i = 0; i < poly->Count(); ++i)
    {
        const Vec3& a = (*poly)[i];
        const Vec3& b = (*poly)[(i + 1) % poly->Count()];
        const float da = IDbgDot(n, a) + plane.d, db = IDbgDot(n, b) + plane.d;
        if (da <= 0)
            out.Add(a);
        if ((da < 0 && db > 0) || (da > 0 && db < 0))
            out.Add(IDbgAdd(a, IDbgScale({b.x - a.x, b.y - a.y, b.z - a.z}, da / (da - db))));
    }
    *poly = static_cast<TArray<Vec3>&&>(out);
}

void IDbgCollisionGeosets(CModel* model, ModelGeomExt* ext)
{
    if (ext->collisionCount)
        return;
    ext->collisionCount = -1;
    HFile file = ModelOpenCollisionFile(model->m_skel->name, nullptr);
    if (!file)
        return;
    TArray<uint32_t> flags(8), counts(8);
    TArray<Plane> planes(64);
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    HandleClose(file);
    unsigned first = 0;
    for (unsigned s = 0; s < counts.Count(); ++s)
    {
        IDbgMesh mesh;
        for (unsigned i = 0; i < counts[s]; ++i)
        {
            const Plane& pl = planes[first + i];
            const Vec3 n = IDbgUnit({pl.nx, pl.ny, pl.nz});
            if (!(IDbgDot(n, n) > 0) || !std::isfinite(pl.d))
                continue;
            const Vec3 foot = IDbgScale(n, -pl.d / std::sqrt(pl.nx * pl.nx + pl.ny * pl.ny + pl.nz * pl.nz));
            const Vec3 helper = std::fabs(n.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
            const Vec3 u = IDbgScale(IDbgUnit(IDbgCross(n, helper)), MODEL_DEBUG_SQUARE / 2);
            const Vec3 v = IDbgScale(IDbgUnit(IDbgCross(n, u)), MODEL_DEBUG_SQUARE / 2);
            TArray<Vec3> poly(16);
            poly.Add(IDbgAdd(foot, IDbgAdd(u, v)));
            poly.Add(IDbgAdd(foot, IDbgAdd(u, IDbgScale(v, -1))));
            poly.Add(IDbgAdd(foot, IDbgAdd(IDbgScale(u, -1), IDbgScale(v, -1))));
            poly.Add(IDbgAdd(foot, IDbgAdd(IDbgScale(u, -1), v)));
            for (unsigned j = 0; j < counts[s]; ++j)
                if (j != i)
                    IDbgClip(&poly, planes[first + j]);
            mesh.Polygon(poly.Ptr(), poly.Count(), n);
        }
        first += counts[s];
        if (HGrGeoset g = mesh.Make())
        {
            ext->collisionGeosets.Add(g);
            ext->collisionColors.Add(IDbgShapeColor(flags[s]));
        }
    }
    ext->collisionCount = ext->collisionGeosets.Count() ? (int32_t)ext->collisionGeosets.Count() : -1;
}

Vec3 IDbgRecordPoint(const ModelCollisionRecord& r)
{
    float v[3];
    memcpy(v, r.bytes + 4, 12);
    return {v[0], v[1], v[2]};
}

void IDbgPathGeosets(CModel* model, ModelGeomExt* ext)
{
    if (ext->pathsTried)
        return;
    ext->pathsTried = true;
    HFile file = ModelOpenCollisionFile(model->m_skel->name, nullptr);
    if (!file)
        return;
    TArray<ModelCollisionRecord> records(64);
    ModelReadCollisionInfo(file, nullptr, nullptr, &records, nullptr);
    HandleClose(file);
    IDbgMesh walls[2], flat[3];
    for (unsigned i = 0; i < records.Count();)
    {
        const ModelCollisionRecord& r = records[i];
        const Vec3 a = IDbgRecordPoint(r);
        if (r.bytes[1] & MODEL_COLLISION_POINT)
        {
            flat[2].Quad({a.x - 20, a.y - 20, a.z}, {a.x + 20, a.y - 20, a.z}, {a.x + 20, a.y + 20, a.z},
                         {a.x - 20, a.y + 20, a.z});
            ++i;
            continue;
        }
        // A segment to the next record, which must exist and not end a run.
        if (i + 1 >= records.Count() || (r.bytes[1] & MODEL_COLLISION_END))
            break;
        const ModelCollisionRecord& next = records[i + 1];
        const Vec3 b = IDbgRecordPoint(next);
        const bool wide = r.bytes[0] == 0;
        if (wide)
            walls[0].Quad({a.x, a.y, a.z - 100}, {b.x, b.y, b.z - 100}, {b.x, b.y, b.z + 100}, {a.x, a.y, a.z + 100});
        else
            walls[1].Quad({a.x, a.y, a.z - 25}, {b.x, b.y, b.z - 25}, b, a);
        const Vec3 side = IDbgScale(IDbgUnit({b.y - a.y, a.x - b.x, 0}), wide ? 10.0f : 5.0f);
        flat[wide ? 0 : 1].Quad(IDbgAdd(a, side), IDbgAdd(b, side), IDbgAdd(b, IDbgScale(side, -1)), IDbgAdd(a, IDbgScale(side, -1)));
        i += (next.bytes[1] & MODEL_COLLISION_END) ? 2 : 1;
    }
    for (int k = 0; k < 2; ++k)
        ext->pathGeosets[k] = walls[k].Make();
    for (int k = 0; k < 3; ++k)
        ext->flatPathGeosets[k] = flat[k].Make();
}

// Per geoset with positions: normal lines, and copies coloured by bone influences.
void IDbgPartGeosets(CModel* model, ModelGeomExt* ext)
{
    if (ext->partGeosetsTried)
        return;
    ext->partGeosetsTried = true;
    for (const MdlGeoset& g : model->m_geom->geosets)
    {
        const GrFvf fvf = g.hdr.fvf;
        if (!(fvf & GR_FVF_POSITION))
            continue;
        const unsigned stride = GrFvfGetStride(fvf);
        const unsigned count = g.hdr.vertexCount;
        const unsigned normalAt = (fvf & GR_FVF_NORMAL) ? GrFvfGetStride(fvf & (GR_FVF_NORMAL - 1)) : 0;
        IDbgMesh lines;
        struct IDbgColored
        {
            Vec3 p;
            uint32_t color;
        };
        TArray<IDbgColored> colored(64);
        const uint32_t* groupCounts = g.groupTransformCounts.Ptr();
        // Vertices carry their group when the format has it; otherwise the one group.
        const unsigned groupAt = (fvf & GR_FVF_GROUP) ? GrFvfGetStride(fvf & (GR_FVF_GROUP - 1)) : 0;
        for (unsigned v = 0; v < count; ++v)
        {
            const uint8_t* p = g.vertices.Ptr() + (size_t)v * stride;
            Vec3 pos;
            memcpy(&pos, p, 12);
            Vec3 n = {0, 0, -1};
            if (fvf & GR_FVF_NORMAL)
                memcpy(&n, p + normalAt, 12);
            const Vec3 end = IDbgAdd(pos, IDbgScale(n, 4));
            const Vec3 across = IDbgScale(IDbgUnit(IDbgCross(n, std::fabs(n.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0})), 0.1f);
            lines.Quad(IDbgAdd(pos, across), IDbgAdd(end, across), IDbgAdd(end, IDbgScale(across, -1)), IDbgAdd(pos, IDbgScale(across, -1)));
            uint32_t influences = 1;
            if (fvf & GR_FVF_GROUP)
            {
                uint32_t gi;
                memcpy(&gi, p + groupAt, 4);
                if (gi < g.groupTransformCounts.Count())
                    influences = groupCounts[gi];
            }
            const uint32_t color = influences <= 1 ? 0xFFFFFFFF : influences == 2 ? 0xFFFF0000
                                                              : influences == 3   ? 0xFF00FF00
                                                                                  : 0xFF0000FF;
            colored.Add({pos, color});
        }
        ext->normalGeosets.Add(lines.Make());
        TArray<uint16_t> indices(64);
        const TArray<uint16_t>& source = g.Indices(0);
        for (uint16_t i : source)
            indices.Add(i < count ? i : 0);
        ext->weightGeosets.Add(count && indices.Count()
                                   ? GrGeosetCreate(count, GR_FVF_POSITION | GR_FVF_DIFFUSE, colored.Ptr(),
                                                    indices.Count(), indices.Ptr(), 0)
                                   : HGrGeoset());
    }
}

HGrModel IDbgSolidCylinder(const Vec2& center, float radius, float z0, float z1, uint32_t color, uint32_t mtlFlags)
{
    const float zRange[2] = {std::min(z0, z1), std::max(z0, z1)};
    HGrMaterial material = GrMaterialCreateSolidColorEx(&color, mtlFlags, 0);
    HGrModel model = GrBuildCylinderModel(&center, radius, zRange, MODEL_DEBUG_RINGS, material);
    HandleClose(material);
    return model;
}

// A model of the geosets (nulls skipped) with their materials and colours.
HGrModel IDbgModelOf(const TArray<HGrGeoset>& geosets, const TArray<HGrMaterial>& materials, const TArray<uint32_t>& colors)
{
    TArray<HGrGeoset> g(16);
    TArray<HGrMaterial> m(16);
    TArray<uint32_t> c(16);
    for (unsigned i = 0; i < geosets.Count(); ++i)
        if (geosets[i])
        {
            g.Add(geosets[i]);
            m.Add(materials[i]);
            c.Add(colors[i]);
        }
    if (!g.Count())
        return HGrModel();
    return GrModelCreate(g.Count(), g.Ptr(), m.Ptr(), nullptr, c.Ptr());
}

// The sound source points of the skeleton: position and radius.
void IDbgSoundPoints(const MdlSkel* skel, TArray<Vec3>* points, TArray<float>* radii)
{
    for (unsigned i = 0; i < skel->events.Count() && i < skel->eventSequences.Count(); ++i)
        if (skel->eventSequences[i] >= skel->sequences.Count())
        {
            const MdlSoundEvent& e = skel->events[i];
            points->Add({(float)e.x, (float)e.y, (float)e.z});
            radii->Add(e.param != 0 ? e.param : 1080.0f);
        }
}

HGrModel IDbgBuild(CModel* model, uint32_t kind)
{
    MdlGeom* g = model->m_geom;
    ModelGeomExt* ext = ModelGeomGetExt(g);
    TArray<HGrGeoset> geosets(16);
    TArray<HGrMaterial> materials(16);
    TArray<uint32_t> colors(16);
    const auto add = [&](HGrGeoset geoset, HGrMaterial material, uint32_t color) {
        geosets.Add(geoset);
        materials.Add(material);
        colors.Add(color);
    };
    // The model's parts; with `unpositioned` only those without positions (the others are drawn
    // as lines or copies already).
    const auto modelParts = [&](HGrMaterial material, uint32_t color, bool unpositioned = false) {
        for (unsigned i = 0; i < model->m_partCount && i < g->geosets.Count() && g->grGeosets.Count(); ++i)
            if (!unpositioned || !(g->geosets[i].hdr.fvf & GR_FVF_POSITION))
                add(g->grGeosets[i], material ? material : model->m_iOpaqueMtls->mtls[model->m_partMaterials[i] >= 0
                                                                                       ? (unsigned)model->m_partMaterials[i]
                                                                                       : 0],
                color);
    };
    switch (kind)
    {
        case 1:
            IDbgCollisionGeosets(model, ext);
            for (unsigned i = 0; i < ext->collisionGeosets.Count(); ++i)
                add(ext->collisionGeosets[i], ModelDefaultMaterial(MODEL_MTL_FLAT), ext->collisionColors[i]);
            break;
        case 2:
        case 3:
            IDbgPathGeosets(model, ext);
            modelParts(ModelDefaultMaterial(MODEL_MTL_TRANSLUCENT_BLUE), 0xFFFFFFFF);
            add(ext->pathGeosets[0], ModelDefaultMaterial(MODEL_MTL_TRANSLUCENT_RED), 0xFFFFFFFF);
            add(ext->pathGeosets[1], ModelDefaultMaterial(MODEL_MTL_TRANSLUCENT_GREEN), 0xFFFFFFFF);
            if (kind == 3)
            {
                IDbgCollisionGeosets(model, ext);
                for (unsigned i = 0; i < ext->collisionGeosets.Count(); ++i)
                    add(ext->collisionGeosets[i], ModelDefaultMaterial(MODEL_MTL_FLAT), ext->collisionColors[i]);
            }
            break;
        case 4:
            IDbgPathGeosets(model, ext);
            add(ext->flatPathGeosets[0], ModelDefaultMaterial(MODEL_MTL_RED), 0xFFFFFFFF);
            add(ext->flatPathGeosets[1], ModelDefaultMaterial(MODEL_MTL_GREEN), 0xFFFFFFFF);
            add(ext->flatPathGeosets[2], ModelDefaultMaterial(MODEL_MTL_WHITE), 0xFFFFFFFF);
            break;
        case 5:
        case 6:
            if (!model->m_iOpaqueMtls)
                return HGrModel();
            IDbgPartGeosets(model, ext);
            for (HGrGeoset lines : kind == 5 ? ext->normalGeosets : ext->weightGeosets)
                add(lines, ModelDefaultMaterial(kind == 5 ? MODEL_MTL_NORMALS : MODEL_MTL_ERROR), 0xFFFFFFFF);
            modelParts(HGrMaterial(), 0xFFFFFFFF, true);
            model->Flags() |= MODEL_FLAG_EFFECT_MODEL;
            break;
        case 7:
        case 8:
        {
            const MdlCylinder& c = model->m_skel->cylinders[kind - 7];
            return IDbgSolidCylinder({0, 0}, c.radius, -std::max(c.top, 0.0f), -std::max(c.bottom, 0.0f), 0x80808080, 0);
        }
        case 9:
            if (!g->keyedMeshes.Count())
                return HGrModel();
            return IDbgSolidCylinder({0, 0}, 100, -5000, 5000, 0xA8FFFF00, 256);
        case 10:
        {
            TArray<Vec3> points(8);
            TArray<float> radii(8);
            IDbgSoundPoints(model->m_skel, &points, &radii);
            if (!points.Count())
                return HGrModel();
            const uint32_t boxColor = 0xA80000FF, ringColor = 0x7F00FF00;
            HGrMaterial boxMtl = GrMaterialCreateSolidColorEx(&boxColor, 384, 0);
            HGrMaterial ringMtl = GrMaterialCreateSolidColorEx(&ringColor, 320, 0);
            for (unsigned i = 0; i < points.Count(); ++i)
            {
                const Vec3& p = points[i];
                const Vec3 lo = {p.x - 5, p.y - 5, p.z - 5}, hi = {p.x + 5, p.y + 5, p.z + 5};
                add(GrBuildBox(&lo, &hi), boxMtl, 0xFFFFFFFF);
                const Vec2 center = {p.x, p.y};
                const float zRange[2] = {p.z - 50, p.z};
                add(GrBuildCylinder(&center, radii[i], zRange, MODEL_DEBUG_RINGS), ringMtl, 0xFFFFFFFF);
            }
            HGrModel result = IDbgModelOf(geosets, materials, colors);
            for (HGrGeoset made : geosets)
                HandleClose(made);
            HandleClose(boxMtl);
            HandleClose(ringMtl);
            return result;
        }
        default:
            break;
    }
    return IDbgModelOf(geosets, materials, colors);
}

} // namespace

int IModelBuildDebugDisplay(CModel* model, uint32_t kind)
{
    if (kind < 1 || kind > MODEL_DEBUG_KINDS)
        return 0;
    ASSERT_TEXT(!model->m_grEffectModel, "!m_grEffectModel");
    model->m_grEffectModel = IDbgBuild(model, kind);
    if (model->m_grEffectModel)
    {
        model->Flags() |= MODEL_FLAG_DIRTY;
        GrModelSetDebugId(model->m_grEffectModel, ExtractArchiveFileId(model->m_skel->name, nullptr) | MODEL_DEBUG_ID);
    }
    return 1;
}

int IModelSetDebugDisplay(CModel* model, uint32_t kind)
{
    if (model->m_debugKind)
    {
        HandleCloseSafe(model->m_grEffectModel);
        model->m_grEffectModel = HGrModel();
        model->Flags() &= ~MODEL_FLAG_EFFECT_MODEL;
    }
    model->m_debugKind = kind;
    return IModelBuildDebugDisplay(model, kind);
}

int ModelRebuildEffectModel(CModel* model)
{
    if (!model->m_debugKind)
        return 0;
    HandleCloseSafe(model->m_grEffectModel);
    model->m_grEffectModel = HGrModel();
    model->Flags() &= ~MODEL_FLAG_EFFECT_MODEL;
    return IModelBuildDebugDisplay(model, model->m_debugKind);
}

unsigned ModelGetDebugPartCount(HModel handle)
{
    CModel* model = IModelFromHandle(handle);
    return model->m_grEffectModel ? IGrModelFromHandle(model->m_grEffectModel)->m_submodel.Count() : 0;
}
