// Chunk level of detail: texture levels by distance, the choice of split boxes, predecimation,
// modeling of the triangle trees into index arrays, installs, and the border overlay.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include <cmath>

// Turns the distance from the view to a chunk into its texture level and triangle detail.
// TrnChunkUpdateDistance sets the flags that TrnChunkPredecimate reads when it picks split boxes;
// after triangulation TrnChunkModel turns the box state into indices, and TrnChunkInstall hands
// those and any pending geoset or material to the model. The steps communicate through the chunk's
// flags and pending fields, so their order matters. This reciprocal of the detail scale is shared
// by all terrains and enters both the texture distance and the geometric tolerance.
float g_trnLodReciprocal = 1.0f;

namespace
{

// Distance offsets by texture quality (0..4).
const float s_distanceOffset[5] = {1535.69287f, 1535.69287f, 3071.69287f, 3071.69287f, 3071.69287f};

// Rebuilds the chunk's current box state from the root down and compares it with the previous one.
// Each mask bit is a chunk side touched by a box whose split state differs, so the caller knows
// which neighbours share a changed border.
void IComputeSplits(TrnChunk* chunk, Vec3 view, unsigned* mask, bool* changed)
{
    const TrnTables& t = TrnGetTables();
    const float x0 = chunk->origin.x, y0 = chunk->origin.y;
    const float tTL = TrnLodTolerance(view, {x0, y0, chunk->corners[0]});
    const float tTR = TrnLodTolerance(view, {x0 + TRN_CHUNK_WORLD, y0, chunk->corners[1]});
    const float tBR = TrnLodTolerance(view, {x0 + TRN_CHUNK_WORLD, y0 - TRN_CHUNK_WORLD, chunk->corners[3]});
    const float tBL = TrnLodTolerance(view, {x0, y0 - TRN_CHUNK_WORLD, chunk->corners[2]});
    TrnBoxState* current = &chunk->current;
    const TrnBoxState* previous = &chunk->previous;
    TrnBoxStateReset(current);
    *mask = 0;
    const uint8_t* err = chunk->errorField;
    uint16_t stack[64];
    unsigned depth = 0;
    stack[depth++] = 0;
    while (depth)
    {
        const unsigned b = stack[--depth];
        const unsigned size = t.boxSize[b];
        ASSERT_TEXT(size >= 2, "boxSize >= 2");
        // The tolerance is computed exactly only at the four chunk corners and interpolated here
        // to the box's top-left corner. A box at sample (16, 8) gets weights 0.5 and 0.25.
        const float fu = (float)t.boxCorner[b].x / 32, fv = (float)t.boxCorner[b].y / 32;
        const float a = tTL + fu * (tTR - tTL), bb = tBL + fu * (tBR - tBL);
        const float tol = a + fv * (bb - a);
        float scaled = tol * 0.6666667f;
        // The wanted box size is the highest power of two not above 2d + 1. A tolerance of 7.2
        // scales to 4.8, so d is 4, 2d + 1 is 9 and the size is 8; a d of 0 gives 1.
        const unsigned d = MathFloorU(scaled > 0 ? scaled : 0.0f);
        unsigned wanted = 1u << MathHighBitPos(2 * d + 1);
        unsigned o = b;
        if (size < wanted)
            wanted = size;
        if (wanted < size)
        {
            // The first (top-left) descendant of the wanted size.
            o = b;
            // Children of box b are 4b + 1 to 4b + 4, so taking the first child at each halving
            // reaches the descendant at the top-left corner, where the tolerance was taken.
            for (unsigned s = size; s > wanted; s /= 2)
                o = 4 * o + 1;
            // Coarser while the four boxes below each parent lie 0 to 6 under its error.
            while (wanted < size)
            {
                const unsigned p = (o - 1) / 4;
                bool flat = true;
                for (unsigned c = 4 * p + 1; c <= 4 * p + 4 && flat; ++c)
                {
                    // The error field's 341 entries cover sizes 32 down to 2 (1 + 4 + 16 + 64 +
                    // 256). Boxes of size 1 have no entry and count as zero error; reading err[c]
                    // for them would run past the field.
                    const uint32_t childError = wanted == 1 ? 0 : err[c];
                    // The unsigned cast also rejects a child with a larger error than its parent:
                    // 10 - 12 wraps to a huge value, so the climb stops there.
                    flat = (uint32_t)(err[p] - childError) <= 6;
                }
                if (!flat)
                    break;
                o = p;
                wanted *= 2;
            }
        }
        // When wanted equals size, o has climbed back to b, so the error test reads the box's own
        // entry. When wanted is smaller, the first test decides and err[o] is not read, which
        // matters because o may then be a size 1 box beyond the field.
        const bool split = wanted < size || err[o] > 40;
        if (!split)
        {
            if (TrnBoxIsSplit(previous, b))
                *mask |= t.boxChunkEdges[b];
            continue;
        }
        if (!TrnBoxIsSplit(current, b))
            TrnBoxStateSplit(current, b);
        if (!TrnBoxIsSplit(previous, b))
            *mask |= t.boxChunkEdges[b];
        // Boxes of size 2 may split, but their children are not visited, which keeps the size
        // assertion above true. Pushing child 4 first makes child 1 the next one popped.
        if (size > 2)
            for (unsigned c = 4; c >= 1; --c)
                stack[depth++] = (uint16_t)(4 * b + c);
    }
    *changed = current->leafCount != previous->leafCount || current->signature != previous->signature;
}

// The box's corner sample of a node corner, in chunk samples.
inline uint16_t IVertexOf(const TrnTables& t, unsigned corner, unsigned shift, TrnPoint16 boxCorner)
{
    const TrnPoint16 p = t.vertexCoord[corner];
    const unsigned x = (p.x >> shift) + boxCorner.x, y = (p.y >> shift) + boxCorner.y;
    return t.vertexOrder[y * TRN_CHUNK_VERTEX_SIDE + x];
}

} // namespace

// Changes the scale for the whole process, but only the given terrain is flagged for a new
// evaluation. A null terrain just stores the value.
void TrnSetLodScale(Terrain* terrain, float scale)
{
    // The floor of 0.1 keeps the reciprocal at 10 or less and rules out division by zero or a
    // negative scale.
    float s = scale > 0.1f ? scale : 0.1f;
    g_trnLodReciprocal = MathReciprocal(&s);
    if (terrain)
    {
        TrnAssertClient(terrain);
        terrain->update.flags |= TRN_UPDATE_EVALUATE;
    }
}

// Grows nearly linearly close by and much faster far away, as the fourth-power term overtakes the
// linear one at about 21,500 units. With a reciprocal of 1, 5,000 units give about 1.01 and 20,000
// give (16,000 + 20,000) / 5,000 = 7.2.
float TrnLodTolerance(Vec3 view, Vec3 point)
{
    const float dx = view.x - point.x, dy = view.y - point.y, dz = view.z - point.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    float d = d2;
    MathSqrt(&d);
    float scale = 5000.0f * g_trnLodReciprocal;
    return (d2 * d2 * 1e-13f + d) * MathReciprocal(&scale);
}

// Returns 0 when nothing needs redoing, 1 when full detail was switched on or off at quality 2 or
// higher, and 2 when only the texture level changed. At qualities 0 and 1 a full detail switch is
// reported through the level change alone.
unsigned TrnChunkUpdateDistance(TrnChunk* chunk, Terrain* terrain, Vec2 view)
{
    const float x0 = chunk->origin.x, y0 = chunk->origin.y;
    // The gap to the chunk's square is zero while the view is within its span on that axis. The
    // origin is the top-left corner and world y falls towards the bottom, hence the mirrored tests
    // for dy.
    const float dx = view.x < x0 ? x0 - view.x : view.x > x0 + TRN_CHUNK_WORLD ? view.x - x0 - TRN_CHUNK_WORLD : 0;
    const float dy = view.y > y0 ? view.y - y0 : view.y < y0 - TRN_CHUNK_WORLD ? y0 - TRN_CHUNK_WORLD - view.y : 0;
    const float distance = (dx > dy ? dx : dy) * g_trnLodReciprocal;
    chunk->viewDistance = distance;
    const uint32_t quality = terrain->tex.quality < 5 ? terrain->tex.quality : 4;
    int32_t level = 0;
    if (distance != 0)
    {
        const float beyond = distance - s_distanceOffset[quality];
        // At quality 2 a distance of 4,000 leaves 928 beyond the offset, which rounds up to level
        // 1; 7,000 leaves 3,928 and gives level 2. Distances within the offset stay at level 0,
        // and level 3 is the cap.
        const unsigned l = MathCeilU((beyond > 0 ? beyond : 0.0f) / TRN_CHUNK_WORLD);
        level = (int32_t)(l < 3 ? l : 3);
    }
    const int32_t old = chunk->texLevel;
    chunk->texLevel = level;
    const bool wasFull = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);
    if (quality >= 2)
    {
        if (level == 0)
        {
            // The upgrade is marked only on entering the near range; repeated calls while already
            // near must not raise it again after an install has cleared it.
            if (!chunk->FlagTest(CHUNK_FLAG_NEAR))
                chunk->flags |= CHUNK_FLAG_UPGRADE_PENDING;
            chunk->flags |= CHUNK_FLAG_NEAR | CHUNK_FLAG_FULL_DETAIL;
            return wasFull ? 0 : 1;
        }
        chunk->flags &= ~(CHUNK_FLAG_NEAR | CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_UPGRADE_PENDING);
        if (wasFull)
            return 1;
    }
    else if (level == 0)
    {
        chunk->flags |= CHUNK_FLAG_FULL_DETAIL;
        chunk->flags &= ~(CHUNK_FLAG_NEAR | CHUNK_FLAG_UPGRADE_PENDING);
    }
    else
        chunk->flags &= ~(CHUNK_FLAG_NEAR | CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_UPGRADE_PENDING);
    return level != old ? 2 : 0;
}

// Chooses the new box state and queues the chunk for triangulation if it differs, together with
// built neighbours along changed sides. The old state is saved first because the split choice
// compares against it.
void TrnChunkPredecimate(Terrain*, TrnChunk* chunk, Vec3 view, TArray<Coord2u>* predecimated)
{
    TrnBoxStateCopy(&chunk->previous, &chunk->current);
    unsigned mask = 0;
    bool changed = false;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL))
    {
        TrnBoxStateResetToFull(&chunk->current);
        changed = chunk->current.signature != chunk->previous.signature;
        mask = changed ? 15 : 0;
    }
    else
        IComputeSplits(chunk, view, &mask, &changed);
    ASSERT_TEXT(!chunk->splitsToBeSent, "!m_splitsToBeSent");
    // A newly made geoset forces triangulation even if the boxes are the same; the flag is
    // consumed here so that this happens once.
    if (chunk->FlagTest(CHUNK_FLAG_GEOSET_MADE))
    {
        chunk->flags &= ~CHUNK_FLAG_GEOSET_MADE;
        changed = true;
    }
    // A pending chunk makes all of its built neighbours triangulate again, whichever sides
    // changed.
    if (chunk->FlagTest(CHUNK_FLAG_PENDING))
        mask = 15;
    if (changed)
    {
        // The queries read the previous, triangulated state until triangulation finishes.
        chunk->query = &chunk->previous;
        TrnUpdateListOnce(predecimated, chunk, CHUNK_FLAG_AWAITING_TRIANGULATION);
    }
    else
        TrnBoxStateTakeChain(&chunk->current, &chunk->previous);
    for (unsigned side = 0; side < TRN_SIDES; ++side)
        if (mask & (1u << side))
            if (TrnChunk* n = chunk->neighbors[side])
                if (ChunkIsBuilt(n))
                    TrnUpdateListOnce(predecimated, n, CHUNK_FLAG_AWAITING_TRIANGULATION);
}

// Writes three indices per leaf triangle, mapping each row-major chunk sample to its place in the
// vertex order. The caller must provide enough room, as no bound is checked here.
uint16_t* TrnBoxEmitTriangles(const TrnBoxState* state, unsigned box, uint16_t* out)
{
    const TrnTables& t = TrnGetTables();
    TrnForEachTriangle(
        state, box, [](const TrnPoint16*, bool) { return true; },
        [&](const TrnPoint16* p)
        {
            for (unsigned k = 0; k < 3; ++k)
                *out++ = t.vertexOrder[p[k].y * TRN_CHUNK_VERTEX_SIDE + p[k].x];
        });
    return out;
}

// Requires that the previous index array has already been installed or freed. The result stays in
// chunk->indices, owned by the chunk, until TrnChunkInstall takes it.
void TrnChunkModel(Terrain*, TrnChunk* chunk)
{
    ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING), "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    ASSERT_TEXT(!chunk->indices, "!m_indexBuffer.indices");
    chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
    // Near chunks get no index array of their own, so the box state is not walked for them.
    if (chunk->FlagTest(CHUNK_FLAG_NEAR))
    {
        chunk->indexCount = TRN_NEAR_VERTICES;
        return;
    }
    // Sized for the finest case: 32 x 32 cells x 2 triangles x 3 indices = 6144. Both work arrays
    // are static, so calls must not overlap; the used part is copied to an array of its own below.
    static uint16_t s_indices[TRN_NEAR_INDICES];
    static uint16_t s_leaves[TRN_CHUNK_SIZE * TRN_CHUNK_SIZE];
    const unsigned leaves = TrnBoxStateGetLeaves(&chunk->current, s_leaves);
    uint16_t* out = s_indices;
    for (unsigned i = 0; i < leaves; ++i)
        out = TrnBoxEmitTriangles(&chunk->current, s_leaves[i], out);
    const unsigned count = (unsigned)(out - s_indices);
    ASSERT_TEXT(count <= TRN_NEAR_INDICES, "count <= 6144");
    uint16_t highest = 0;
    for (unsigned i = 0; i < count; ++i)
        highest = s_indices[i] > highest ? s_indices[i] : highest;
    chunk->indices = (uint16_t*)ALLOC((count ? count : 1) * sizeof(uint16_t));
    MemCopy(chunk->indices, s_indices, count * sizeof(uint16_t));
    chunk->indexCount = count;
    // The vertex count is one past the highest index used: a highest index of 288 means 289
    // vertices. An empty result still reports 1.
    chunk->indexVertexCount = count ? highest + 1u : 1u;
}

// Moves pending resources into the live model. A part of the same kind, near or shared, is swapped
// in place; a change of kind needs a new model and waits until geoset and material are both
// pending and agree.
void TrnChunkInstall(Terrain* terrain, TrnChunk* chunk)
{
    bool remake = false;
    if (chunk->pendingGeoset)
    {
        // The overlay was built from the old ground, so it is dropped with the old geoset;
        // TrnChunkBuildOverlay makes a new one only when none is held.
        HandleCloseSafe(chunk->overlay);
        chunk->overlay = HGrModel();
        const uint32_t kind = chunk->flags & (CHUNK_FLAG_GEOSET_NEAR | CHUNK_FLAG_MODEL_NEAR);
        if (chunk->model && (kind == 0 || kind == (CHUNK_FLAG_GEOSET_NEAR | CHUNK_FLAG_MODEL_NEAR)))
        {
            HandleCloseSafe(chunk->geoset);
            // The handle moves from the pending field to the live one, and clearing the pending
            // field leaves a single owner to close it.
            chunk->geoset = chunk->pendingGeoset;
            chunk->pendingGeoset = HGrGeoset();
            GrModelSetGeometry(chunk->model, 0, chunk->geoset);
        }
        else
            remake = true;
    }
    if (chunk->pendingMaterial)
    {
        const uint32_t kind = chunk->flags & (CHUNK_FLAG_MATERIAL_NEAR | CHUNK_FLAG_MODEL_NEAR);
        if (chunk->model && (kind == 0 || kind == (CHUNK_FLAG_MATERIAL_NEAR | CHUNK_FLAG_MODEL_NEAR)))
        {
            HandleCloseSafe(chunk->material);
            chunk->material = chunk->pendingMaterial;
            chunk->materialKind = chunk->pendingMaterialKind;
            chunk->pendingMaterial = HGrMaterial();
            GrModelSetMaterial(chunk->model, 0, chunk->material);
        }
        else
            remake = true;
    }
    // If only one of the two has arrived, or their kinds differ, everything stays pending and the
    // old model goes on being drawn.
    const uint32_t pendingKinds = chunk->flags & (CHUNK_FLAG_GEOSET_NEAR | CHUNK_FLAG_MATERIAL_NEAR);
    if (remake && chunk->pendingGeoset && chunk->pendingMaterial &&
        (pendingKinds == 0 || pendingKinds == (CHUNK_FLAG_GEOSET_NEAR | CHUNK_FLAG_MATERIAL_NEAR)))
    {
        HandleCloseSafe(chunk->geoset);
        HandleCloseSafe(chunk->material);
        HandleCloseSafe(chunk->model);
        chunk->geoset = chunk->pendingGeoset;
        chunk->material = chunk->pendingMaterial;
        chunk->materialKind = chunk->pendingMaterialKind;
        chunk->pendingGeoset = HGrGeoset();
        chunk->pendingMaterial = HGrMaterial();
        chunk->model = GrModelCreate(1, &chunk->geoset, &chunk->material, nullptr, nullptr);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(chunk->model, 0);
        GrModelSetLayer(chunk->model, 5);
        chunk->flags = pendingKinds ? chunk->flags | CHUNK_FLAG_MODEL_NEAR : chunk->flags & ~CHUNK_FLAG_MODEL_NEAR;
    }
    // Indices without a geoset are kept for a later install. Near geometry does not use them, so
    // they are freed; otherwise a successful call passes ownership to the geoset, and a failed one
    // leaves the array to be freed here.
    if (chunk->indices && chunk->geoset)
    {
        if (chunk->FlagTest(CHUNK_FLAG_NEAR) || chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR))
            FREE(chunk->indices);
        else if (GrGeosetSetIndices(chunk->geoset, chunk->indexCount, chunk->indices, chunk->indexVertexCount,
                                    GR_GEOSET_TRANSFER_INDICES))
            chunk->triangleCount = chunk->indexCount / 3;
        else
            FREE(chunk->indices);
        chunk->indices = nullptr;
    }
    else if (chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR))
        chunk->triangleCount = TRN_NEAR_INDICES / 3;
    chunk->flags &= ~(CHUNK_FLAG_UPGRADE_PENDING | CHUNK_FLAG_AWAITING_INSTALL);
    if (chunk->model && terrain->tex.wholeMapping)
    {
        const float gx = (float)terrain->gridDims.x, gy = (float)terrain->gridDims.y;
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // Places the chunk in its share of a texture spanning the whole map, shifted back by 1/64
        // of a share, which is half a cell. In a grid 4 wide, chunk 1 starts at 0.25 - 0.25 / 64 =
        // 0.2461.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {(float)chunk->coord.x / gx - (1 / gx) / 64,
                                                    (float)chunk->coord.y / gy - (1 / gy) / 64, 0});
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {1 / gx, 1 / gy, 0});
        GrModelSetTextureTransform(chunk->model, 0);
    }
}

// ---- Border overlay ------------------------------------------------------------------------------

namespace
{

// A ridge over the line from sample (x0, y0) to (x1, y1): six vertices a cell (the border samples
// and points 12 units either side at 50 above the ground), four triangles joining them.
void IOverlayWall(const Terrain* terrain, unsigned sx, unsigned sy, bool alongX, TArray<Vec3>* vertices,
                  TArray<uint16_t>* indices)
{
    const Rect& r = terrain->mapRect;
    for (unsigned i = 0; i < TRN_CHUNK_SIZE; ++i)
    {
        const unsigned ax = alongX ? sx + i : sx, ay = alongX ? sy : sy + i;
        const unsigned bx = alongX ? ax + 1 : ax, by = alongX ? ay : ay + 1;
        const Vec3 a = {r.x0 + (float)ax * TRN_XY_DIST, r.y1 - (float)ay * TRN_XY_DIST, TrnMapHeight(&terrain->map, ax, ay)};
        const Vec3 b = {r.x0 + (float)bx * TRN_XY_DIST, r.y1 - (float)by * TRN_XY_DIST, TrnMapHeight(&terrain->map, bx, by)};
        const Vec3 side = alongX ? Vec3{0, 12, 0} : Vec3{12, 0, 0};
        // Indices count from the vertices already present, so several walls can share the same
        // arrays. A wall adds 32 x 6 = 192 vertices, well within 16 bits.
        const uint16_t base = (uint16_t)vertices->Count();
        vertices->Add(a);
        vertices->Add(b);
        vertices->Add({a.x + side.x, a.y + side.y, a.z - 50});
        vertices->Add({b.x + side.x, b.y + side.y, b.z - 50});
        vertices->Add({a.x - side.x, a.y - side.y, a.z - 50});
        vertices->Add({b.x - side.x, b.y - side.y, b.z - 50});
        const uint16_t tri[12] = {base, (uint16_t)(base + 1), (uint16_t)(base + 2), (uint16_t)(base + 2),
                                  (uint16_t)(base + 1), (uint16_t)(base + 3), base, (uint16_t)(base + 4),
                                  (uint16_t)(base + 1), (uint16_t)(base + 1), (uint16_t)(base + 4), (uint16_t)(base + 5)};
        indices->Append(tri, 12);
    }
}

// Copies both arrays because the transfer flags give the geoset ownership of what it receives,
// while the caller's arrays are reused for the next part.
HGrGeoset IOverlayGeoset(const TArray<Vec3>& vertices, const TArray<uint16_t>& indices)
{
    Vec3* v = (Vec3*)ALLOC(vertices.Bytes());
    MemCopy(v, vertices.Ptr(), vertices.Bytes());
    uint16_t* i = (uint16_t*)ALLOC(indices.Bytes());
    MemCopy(i, indices.Ptr(), indices.Bytes());
    return GrGeosetCreate(vertices.Count(), 1, v, indices.Count(), i,
                          GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
}

HGrMaterial IOverlayMaterial(uint32_t argb)
{
    const HGrTexture texture = GrTextureCreateSolidColor(&argb);
    const int32_t op = GR_TEXOP_BLEND;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 192, 0);
    HandleClose(texture);
    return material;
}

} // namespace

// Brings the overlay in line with the terrain's setting: closed when off, built once when on. Each
// chunk draws only its top and left borders, since the neighbours draw the others.
void TrnChunkBuildOverlay(Terrain* terrain, TrnChunk* chunk)
{
    if (!terrain->overlay)
    {
        HandleCloseSafe(chunk->overlay);
        chunk->overlay = HGrModel();
        return;
    }
    if (chunk->overlay)
        return;
    const unsigned x0 = chunk->coord.x * TRN_CHUNK_SIZE, y0 = chunk->coord.y * TRN_CHUNK_SIZE;
    const unsigned gx = terrain->gridDims.x, gy = terrain->gridDims.y, cx = chunk->coord.x, cy = chunk->coord.y;
    HGrGeoset geosets[3];
    HGrMaterial materials[3];
    unsigned parts = 0;
    TArray<Vec3> vertices(256);
    TArray<uint16_t> indices(512);
    IOverlayWall(terrain, x0, y0, true, &vertices, &indices);
    IOverlayWall(terrain, x0, y0, false, &vertices, &indices);
    geosets[parts] = IOverlayGeoset(vertices, indices);
    materials[parts++] = IOverlayMaterial(0x6000FF00);
    // Marks a line through the middle of the second chunk from the left and right map edges,
    // leaving out the top and bottom rows. In a grid 8 wide these are chunks 1 and 6, at samples
    // 48 and 208 of 256. Writing cx + 2 == gx avoids the unsigned wrap of gx - 2 on tiny grids.
    if ((cx == 1 || cx + 2 == gx) && cy > 0 && cy + 1 < gy)
    {
        vertices.SetCount(0), indices.SetCount(0);
        IOverlayWall(terrain, x0 + TRN_CHUNK_SIZE / 2, y0, false, &vertices, &indices);
        geosets[parts] = IOverlayGeoset(vertices, indices);
        materials[parts++] = IOverlayMaterial(0x600F0FFF);
    }
    if ((cy == 1 || cy + 2 == gy) && cx > 0 && cx + 1 < gx)
    {
        vertices.SetCount(0), indices.SetCount(0);
        IOverlayWall(terrain, x0, y0 + TRN_CHUNK_SIZE / 2, true, &vertices, &indices);
        geosets[parts] = IOverlayGeoset(vertices, indices);
        materials[parts++] = IOverlayMaterial(0x600F0FFF);
    }
    chunk->overlay = GrModelCreate(parts, geosets, materials, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(chunk->overlay, 0);
    // The local handles are released once the model has been created from them; only the overlay
    // handle stays with the chunk.
    for (unsigned i = 0; i < parts; ++i)
    {
        HandleCloseSafe(geosets[i]);
        HandleCloseSafe(materials[i]);
    }
}
