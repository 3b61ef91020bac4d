// The developer view of the path data: the ground plane's walls as vertical quads and the
// obstacles as columns, one model in one colour.
#include "Engine/Map/Path/PathLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"

namespace
{

constexpr float DEBUG_HALF_HEIGHT = 100.0f;
// Compared with the index count before a quad is added. Quads add 6 indices, so the first count to
// reach the limit is 60000, after 10000 quads; the list then closes at 60006 indices and 40004
// vertices, which 16-bit indices can still address.
constexpr unsigned DEBUG_INDEX_BREAK = 59995;
constexpr unsigned DEBUG_COLUMN_RINGS = 16;
constexpr GrFvf DEBUG_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;

struct IVertex
{
    // The field order follows DEBUG_FVF: position (12 bytes), normal (12), one texture coordinate
    // pair (8), together the 32 bytes asserted below.
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(IVertex) == 32);

// Pieces are stored as consecutive point pairs, so both ends must be added together or the quad
// loop would pair the wrong points.
void IAddPiece(TArray<Vec2>* pieces, const Vec2& a, const Vec2& b)
{
    pieces->Add(a);
    pieces->Add(b);
}

// The parts of an edge from x0 to x1 at y not shared with the neighbours' edges [l, r].
void IAddUnshared(TArray<Vec2>* pieces, float y, float x0, float x1, MapPathTrapezoid* const* n, bool top)
{
    // The right end of what is covered so far, which needs the neighbours in left-to-right order.
    // With an edge from 0 to 10 and neighbours [2, 4] and [6, 12], the pieces are 0-2 and 4-6; at
    // then stands at 12, so no tail is added.
    float at = x0;
    for (unsigned i = 0; i < 2 && n[i]; ++i)
    {
        const float l = top ? n[i]->xBottomLeft : n[i]->xTopLeft, r = top ? n[i]->xBottomRight : n[i]->xTopRight;
        if (l > at)
            IAddPiece(pieces, {at, y}, {l < x1 ? l : x1, y});
        if (r > at)
            at = r;
    }
    if (at < x1)
        IAddPiece(pieces, {at, y}, {x1, y});
}

// Collects the wall pieces of one trapezoid. A side with a portal index gets no piece, whether or
// not that portal is open at the moment, and a horizontal edge with neighbours gives just its
// uncovered parts.
void IAddWalls(const MapPathTrapezoid& t, TArray<Vec2>* pieces)
{
    // Both left corners coincide, so the side has no length and would give a quad without area.
    const bool leftPoint = t.xTopLeft == t.xBottomLeft && t.yTop == t.yBottom;
    const bool rightPoint = t.xTopRight == t.xBottomRight && t.yTop == t.yBottom;
    const bool sides = t.portalLeft != MAPPATH_NO_PORTAL && t.portalRight != MAPPATH_NO_PORTAL;
    if (t.portalLeft == MAPPATH_NO_PORTAL && !leftPoint)
        IAddPiece(pieces, {t.xBottomLeft, t.yBottom}, {t.xTopLeft, t.yTop});
    if (t.portalRight == MAPPATH_NO_PORTAL && !rightPoint)
        IAddPiece(pieces, {t.xTopRight, t.yTop}, {t.xBottomRight, t.yBottom});
    if (!t.above[0])
    {
        if (t.xTopRight > t.xTopLeft)
            IAddPiece(pieces, {t.xTopLeft, t.yTop}, {t.xTopRight, t.yTop});
        else if (sides)
            IAddPiece(pieces, {t.xBottomLeft, t.yBottom}, {t.xBottomRight, t.yBottom});
    }
    else
        IAddUnshared(pieces, t.yTop, t.xTopLeft, t.xTopRight, t.above, true);
    if (!t.below[0])
    {
        if (t.xBottomRight > t.xBottomLeft)
            IAddPiece(pieces, {t.xBottomLeft, t.yBottom}, {t.xBottomRight, t.yBottom});
        else if (sides)
            IAddPiece(pieces, {t.xTopLeft, t.yTop}, {t.xTopRight, t.yTop});
    }
    else
        IAddUnshared(pieces, t.yBottom, t.xBottomLeft, t.xBottomRight, t.below, false);
}

// Without a created map the view is still built, at altitude 0.
float IAltitude(const Vec2& p)
{
    return MapIsCreated() ? MapGetAltitude({p.x, p.y, 0, 0}, 0) : 0;
}

// Turns the collected batch into a geoset and empties both lists. The caller takes its first index
// from the vertex count, so the next batch numbers from 0 again. If the creation fails, the batch
// is dropped and building goes on.
void ICloseList(TArray<IVertex>* vertices, TArray<uint16_t>* indices, TArray<HGrGeoset>* geosets)
{
    if (!indices->Count())
        return;
    HGrGeoset geoset = GrGeosetCreate(vertices->Count(), DEBUG_FVF, vertices->Ptr(), indices->Count(), indices->Ptr(), 0);
    if (geoset)
        geosets->Add(geoset);
    vertices->SetCount(0);
    indices->SetCount(0);
}

} // namespace

void IPathDebugModelFree(MapPath* path)
{
    if (path->debugModel)
        HandleClose(path->debugModel);
    // The handle is cleared because the toggle and the getter both read it to tell whether a model
    // exists.
    path->debugModel = HGrModel();
}

// The first call builds the model and the next one frees it; color matters just for the building
// call.
void MapPathToggleDebugModel(MapPath* path, uint32_t color)
{
    if (path->debugModel)
    {
        IPathDebugModelFree(path);
        return;
    }
    HGrTexture texture = GrTextureCreateSolidColor(&color);
    const int32_t op = GR_TEXOP_BLEND;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, GR_SORT_OPAQUE_DEFAULT);

    TArray<Vec2> pieces(256);
    const MapPathStaticData* data = path->staticData;
    // Map 0 is the ground plane. With no maps at all the obstacles are still drawn.
    if (data->map.Count())
        for (uint32_t i = 0; i < data->map[0].trapezoidCount; ++i)
            IAddWalls(data->map[0].trapezoids[i], &pieces);

    TArray<HGrGeoset> geosets(16);
    TArray<IVertex> vertices(1024);
    TArray<uint16_t> indices(1024);
    for (unsigned i = 0; i + 1 < pieces.Count(); i += 2)
    {
        const Vec2 p = pieces[i], q = pieces[i + 1];
        const float a = IAltitude(p), b = IAltitude(q);
        const unsigned before = indices.Count();
        const uint16_t first = (uint16_t)vertices.Count();
        vertices.Add({p.x, p.y, a + DEBUG_HALF_HEIGHT, 0, 0, -1, 0, 0});
        vertices.Add({p.x, p.y, a - DEBUG_HALF_HEIGHT, 0, 0, -1, 0, 1});
        vertices.Add({q.x, q.y, b - DEBUG_HALF_HEIGHT, 0, 0, -1, 1, 1});
        vertices.Add({q.x, q.y, b + DEBUG_HALF_HEIGHT, 0, 0, -1, 1, 0});
        // Two triangles share the diagonal from p's first vertex to q's second; the indices are
        // relative to the current batch.
        const uint16_t quad[6] = {first, (uint16_t)(first + 1), (uint16_t)(first + 2),
                                  first, (uint16_t)(first + 2), (uint16_t)(first + 3)};
        indices.Append(quad, 6);
        if (before >= DEBUG_INDEX_BREAK)
            ICloseList(&vertices, &indices, &geosets);
    }
    ICloseList(&vertices, &indices, &geosets);
    for (const MapPathObstacle& o : data->obstacles.obstacles)
    {
        const Vec2 center = {o.x, o.y};
        const float altitude = IAltitude(center);
        // Columns span 100 units to one side of the altitude, while wall quads extend 100 to both
        // sides.
        const float zRange[2] = {altitude - DEBUG_HALF_HEIGHT, altitude};
        if (HGrGeoset column = GrBuildCylinder(&center, o.radius, zRange, DEBUG_COLUMN_RINGS))
            geosets.Add(column);
    }
    if (geosets.Count())
    {
        TArray<HGrMaterial> materials(16);
        // The model takes one material per geoset, so the single material is repeated.
        materials.SetCount(geosets.Count());
        materials.Fill(material);
        path->debugModel = GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
        if (path->debugModel)
        {
            // The geometry is already in map coordinates, so the parts get their transform under
            // an identity world matrix. The push and pop leave the caller's matrix as it was.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            for (unsigned part = 0; part < geosets.Count(); ++part)
                GrModelSetTransform(path->debugModel, part);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    // These handles are released whether or not a model was made.
    for (HGrGeoset geoset : geosets)
        HandleClose(geoset);
    HandleClose(material);
    HandleClose(texture);
}

void MapPathGetDebugModel(MapPath* path, TArray<HGrModel>* models)
{
    if (path->debugModel)
        models->Add(path->debugModel);
}
