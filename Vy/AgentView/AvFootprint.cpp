/*
 * Turns footsteps into ground-hugging triangles, batched by square chunks of the map, and
 * separately records where travel has been. AvFootprintInitialize chooses the vertex format and
 * makes the material, without which AvFootprintAdd does nothing. An added step is filtered,
 * assigned to the chunk under the foot, cut along the ground grid by AvFootprintBuild and written
 * to the chunk's buffers by IUpload. AvFootprintCollect passes the models of the chunks around the
 * eye to the draw list. Adding and collecting both mark chunks as recently used, and the least
 * recently used one gives way when the chunk limit is reached.
 */
#include "Vy/AgentView/AvFootprint.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Fifo.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapData.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvFootprintShaders.h"
#include "Vy/AgentView/AvWorld.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{

constexpr float AV_FOOT_HALF = 7.0f;       // half the footprint's length, times the size
constexpr float AV_FOOT_HALF_WIDTH = 3.5f; // half its width
// The squared distance a foot must have moved since the last accepted step: 3 units.
constexpr float AV_FOOT_MIN_STEP_SQ = 9.0f;
constexpr float AV_FOOT_Z_MARGIN = 7.0f;
// Tolerance of the cut: a vertex this close to a plane counts as lying on it, belongs to both
// pieces and causes no split by itself.
constexpr float AV_FOOT_SIDE = 1e-8f;
// One over the square root of two, which gives the diagonal planes a normal of length 1, so
// AV_FOOT_SIDE means the same distance for them as for the axis planes.
constexpr float AV_DIAGONAL = 0.70710677f;
constexpr uint32_t AV_FOOT_TEXTURE_FLAGS = 16;
constexpr int32_t AV_FOOT_TEXOP = 14;
constexpr uint32_t AV_FOOT_TEXFLAGS = 384;
constexpr uint32_t AV_FOOT_MATERIAL_FLAGS = 64;
constexpr uint32_t AV_FOOT_SORT = 4;
constexpr int32_t AV_FOOT_LAYER = 2;
constexpr float AV_TRAVEL_MIN_SQ = AV_TRAVEL_CELL * AV_TRAVEL_CELL;
// The detailed format is for devices with vertex shaders and the first pixel shaders that do not
// take shader programs: those read material files.
constexpr uint32_t AV_FOOT_CAPS_MASK = GR_CAPS_VERTEX_SHADERS | GR_CAPS_PIXEL_SHADER_1_1 | GR_CAPS_PROGRAMS;
constexpr uint32_t AV_FOOT_CAPS_DETAILED = GR_CAPS_VERTEX_SHADERS | GR_CAPS_PIXEL_SHADER_1_1;
static_assert(AV_FOOT_CAPS_MASK == 0x2008200 && AV_FOOT_CAPS_DETAILED == 0x2008000);
constexpr uint32_t AV_FOOT_FVF_SIMPLE = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t AV_FOOT_FVF_DETAILED =
    GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT | GR_FVF_TEXCOORD0;
static_assert(AV_FOOT_FVF_SIMPLE == 257 && AV_FOOT_FVF_DETAILED == 309);

// What the surface under the foot does to a print in the detailed format, by surface code / 4
// below 52: the scale of its tangent frame and the atlas row.
struct FootprintSurface
{
    float scale;
    unsigned row;
};
// Surface 24 is entry 6 with scale 0.1, surface 44 is entry 11 with 0.15, and surface 48 is entry
// 12, the one that takes the second atlas row.
constexpr FootprintSurface s_footSurfaces[13] = {
    {0.0f, 0}, {1.0f, 0}, {1.0f, 0}, {4.0f, 0}, {4.0f, 0}, {1.0f, 0},  {0.1f, 0},
    {4.0f, 0}, {1.0f, 0}, {1.0f, 0}, {2.0f, 0}, {0.15f, 0}, {4.0f, 1},
};

struct FootprintEntry
{
    uint32_t indices, vertices;
};

// The prints of one square of ground, with a copy in memory of what its dynaset holds. The
// footprints queue and the index list run in the same order, oldest first, so dropping the oldest
// print means deleting its indexes from the front of the list.
struct CFootprintChunk
{
    int32_t cellX, cellY;
    HGrDynaset dynaset;
    HGrModel model;
    TFifo<FootprintEntry> footprints;
    TArray<FootprintDetailedVertex> vertices{AV_FOOTPRINT_MAX_VERTICES};
    TArray<uint16_t> indices{256};
    uint32_t freeVertices = 0;
    // Where the next overwriting print begins. It stays 0 while prints are only appended, as the
    // oldest print starts at vertex 0.
    uint32_t writePosition = 0;
    float zMin = INFINITY, zMax = -INFINITY;
    TLink usageLink; // least recently used first
};

// A polygon of the cut: `count` indexes into the scratch vertices, from `first` in the pool.
struct FootprintPoly
{
    uint32_t first, count;
};

struct CutPlane
{
    float nx, ny, d; // distance = nx x + ny y - d
};

struct FootprintState
{
    TList<CFootprintChunk> usage{LinkOffsetOf(&CFootprintChunk::usageLink)};
    unsigned chunkCount = 0;
    HGrMaterial material;
    bool detailed = false;
    // Infinity makes the distance to the first step infinite, so that step passes the minimum
    // distance test.
    Vec3 lastFoot = {INFINITY, INFINITY, INFINITY};
    TArray<FootprintVertex> vertices{64};
    TArray<uint16_t> indices{128};
    TArray<CutPlane> planes{16};
    TArray<FootprintPoly> polys{16};
    // Vertex numbers of the polygons, one run after another. Splitting only appends runs; the run
    // of a polygon that was split stays behind unused until the next build empties the pool.
    TArray<uint32_t> pool{128};
    TArray<FootprintVertex> built{64}; // the footprint being added
    TArray<FootprintDetailedVertex> framed{64};
    TArray<uint16_t> builtIndices{128};
    uint16_t* travelMarks = nullptr;
    int travelWidth = 0, travelHeight = 0;
    Rect travelRect = {};
};

FootprintState* s_state;
bool s_capsForTests = false;
uint32_t s_capsOverride = 0;

// The scratch arrays live across calls: the benchmark and tests build without a start.
FootprintState& IScratch()
{
    if (!s_state)
        s_state = new FootprintState;
    return *s_state;
}

// A point far outside any map, or not a number, falls in an outermost cell whose neighbours are
// still representable.
int32_t IChunkCell(float v)
{
    constexpr float kLimit = 1 << 30;
    // Rounding down, not towards zero, keeps cells the same size across the origin: a point just
    // below 0 is in cell -1, not in cell 0.
    const float cell = std::floor(v / AV_FOOTPRINT_CHUNK);
    // Written as a negated test so that a value that is not a number, which fails every
    // comparison, also ends here and never reaches the integer cast.
    if (!(cell > -kLimit))
        return -(1 << 30);
    if (cell > kLimit)
        return 1 << 30;
    return (int32_t)cell;
}

CFootprintChunk* IFindChunk(int32_t x, int32_t y)
{
    if (!s_state)
        return nullptr;
    for (CFootprintChunk* c = s_state->usage.Head(); c; c = s_state->usage.Next(c))
        if (c->cellX == x && c->cellY == y)
            return c;
    return nullptr;
}

void IDeleteChunk(CFootprintChunk* chunk)
{
    HandleCloseSafe(chunk->model);
    HandleCloseSafe(chunk->dynaset);
    chunk->usageLink.Unlink();
    delete chunk;
    --s_state->chunkCount;
}

CFootprintChunk* ICreateChunk(int32_t x, int32_t y)
{
    FootprintState& s = *s_state;
    // At the limit the head of the usage list is deleted, so a chunk pointer held across this call
    // may no longer be valid. AvFootprintAdd calls it only when it has found no chunk.
    if (s.chunkCount >= AV_FOOTPRINT_MAX_CHUNKS)
        IDeleteChunk(s.usage.Head());
    auto* chunk = new CFootprintChunk;
    chunk->cellX = x;
    chunk->cellY = y;
    chunk->dynaset = GrDynasetCreate(s.detailed ? AV_FOOT_FVF_DETAILED : AV_FOOT_FVF_SIMPLE, 0);
    const HGrGeoset geometry(chunk->dynaset.rec);
    chunk->model = GrModelCreate(1, &geometry, &s.material, nullptr, nullptr);
    // A chunk without a model is kept all the same: it still collects prints, and
    // AvFootprintCollect leaves it out of the draw list.
    if (chunk->model)
    {
        // The vertices are stored in world coordinates, so the model needs no transform of its
        // own.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(chunk->model, 0);
        GrModelSetLayer(chunk->model, AV_FOOT_LAYER);
    }
    s.usage.Link(chunk, LIST_LINK_BEFORE);
    ++s.chunkCount;
    return chunk;
}

void ITouch(CFootprintChunk* chunk)
{
    s_state->usage.Link(chunk, LIST_LINK_BEFORE); // to the recent end
}

// A new vertex on the ground where the edge a-b crosses the plane at t.
uint32_t ICrossing(FootprintState& s, uint32_t a, uint32_t b, float t)
{
    // Copies, not references, because the Add at the end may move the array. Height is asked of
    // the ground again while u and v are interpolated: from x = 10 to x = 20 at t = 0.25 the new
    // vertex has x = 12.5 and the ground's height there.
    const FootprintVertex va = s.vertices[a], vb = s.vertices[b];
    const float xy[2] = {va.x + (vb.x - va.x) * t, va.y + (vb.y - va.y) * t};
    Vec3 ground;
    AvMapGroundPoint(&ground, xy);
    return s.vertices.Add({xy[0], xy[1], ground.z, va.u + (vb.u - va.u) * t, va.v + (vb.v - va.v) * t});
}

// Splits polygon `index` by the plane: one piece stays at the index, the other is appended.
void ISplit(FootprintState& s, unsigned index, const CutPlane& plane)
{
    // Copied because the entry is overwritten and the array may grow before the function ends.
    const FootprintPoly poly = s.polys[index];
    ASSERT_TEXT(poly.count, "poly.Count()");
    constexpr unsigned kInline = 32;
    float distanceInline[kInline];
    uint32_t crossingInline[kInline];
    // Up to 32 corners the work arrays are on the stack; a larger polygon takes them from the
    // heap, and the pointer comparisons at the end tell which of them to free.
    float* d = poly.count <= kInline ? distanceInline : new float[poly.count];
    uint32_t* crossing = poly.count <= kInline ? crossingInline : new uint32_t[poly.count];
    bool front = false, back = false;
    for (uint32_t i = 0; i < poly.count; ++i)
    {
        const FootprintVertex& v = s.vertices[s.pool[poly.first + i]];
        d[i] = plane.nx * v.x + plane.ny * v.y - plane.d;
        front |= d[i] > AV_FOOT_SIDE;
        back |= d[i] < -AV_FOOT_SIDE;
    }
    // A polygon wholly on one side, or one that only touches the plane, stays as it is.
    if (front && back)
    {
        for (uint32_t i = 0; i < poly.count; ++i)
        {
            const uint32_t j = i + 1 == poly.count ? 0 : i + 1;
            const bool crosses = (d[i] > AV_FOOT_SIDE && d[j] < -AV_FOOT_SIDE) || (d[i] < -AV_FOOT_SIDE && d[j] > AV_FOOT_SIDE);
            // The distances have opposite signs, so the divisor cannot be zero: 3 and -1 give t =
            // 3 / 4, three quarters of the way to the next corner. The new vertex is made once and
            // used by both pieces, so they meet without a gap.
            crossing[i] = crosses ? ICrossing(s, s.pool[poly.first + i], s.pool[poly.first + j], d[i] / (d[i] - d[j]))
                                  : UINT32_MAX;
        }
        // The front piece (with the vertices on the plane), then the back piece.
        FootprintPoly pieces[2];
        for (int side = 0; side < 2; ++side)
        {
            pieces[side].first = s.pool.Count();
            for (uint32_t i = 0; i < poly.count; ++i)
            {
                const uint32_t vertex = s.pool[poly.first + i];
                if ((side ? -d[i] : d[i]) >= -AV_FOOT_SIDE)
                    s.pool.Add(vertex);
                // Putting the crossing right after the corner that starts its edge keeps the
                // corners in their original order round the piece, which the fans in IFan depend
                // on.
                if (crossing[i] != UINT32_MAX)
                    s.pool.Add(crossing[i]);
            }
            pieces[side].count = s.pool.Count() - pieces[side].first;
        }
        s.polys[index] = pieces[0];
        s.polys.Add(pieces[1]);
    }
    if (d != distanceInline)
        delete[] d;
    if (crossing != crossingInline)
        delete[] crossing;
}

// The fans of every polygon from its first vertex.
void IFan(FootprintState& s, unsigned indexBase, TArray<uint16_t>* indices)
{
    indices->SetCount(0);
    for (const FootprintPoly& poly : s.polys)
        for (uint32_t i = 2; i < poly.count; ++i)
        {
            indices->Add((uint16_t)(indexBase + s.pool[poly.first]));
            indices->Add((uint16_t)(indexBase + s.pool[poly.first + i - 1]));
            indices->Add((uint16_t)(indexBase + s.pool[poly.first + i]));
        }
}

// The new footprint into the chunk: appended while the chunk has room, else over its oldest
// footprints in the ring.
void IUpload(CFootprintChunk* chunk, const TArray<FootprintDetailedVertex>& vertices, const TArray<uint16_t>& indices)
{
    const uint32_t k = vertices.Count();
    // Must equal the index base given to AvFootprintBuild, as the incoming indexes already include
    // it. Nothing may add vertices to the chunk between the two calls.
    const uint32_t base = chunk->vertices.Count();
    if (base + k <= AV_FOOTPRINT_MAX_VERTICES)
    {
        for (const FootprintDetailedVertex& v : vertices)
            chunk->vertices.Add(v);
        for (uint16_t index : indices)
            chunk->indices.Add(index);
    }
    else
    {
        uint32_t drop = 0;
        // Whole prints are given up, oldest first, until enough vertices are free. Their indexes
        // are counted here and deleted in one go afterwards, so no triangle keeps using a vertex
        // about to be overwritten by this loop's caller.
        while (chunk->freeVertices < k && chunk->footprints.Count())
        {
            const FootprintEntry oldest = chunk->footprints.Pop();
            chunk->freeVertices += oldest.vertices;
            drop += oldest.indices;
        }
        if (chunk->freeVertices < k)
        {
            // Only a footprint larger than the whole ring gets here: it is left out.
            LogMsg(LOG_ERROR, "Footprint of %u vertices does not fit its chunk", k);
            chunk->indices.DeleteRange(0, drop < chunk->indices.Count() ? drop : chunk->indices.Count());
            return;
        }
        const uint32_t count = chunk->vertices.Count();
        const uint32_t start = chunk->writePosition;
        // A print may wrap round the end: with 1000 vertices and a start of 990, twenty new ones
        // fill 990 to 999 and then 0 to 9.
        for (uint32_t i = 0; i < k; ++i)
            chunk->vertices[(start + i) % count] = vertices[i];
        chunk->writePosition = (start + k) % count;
        chunk->indices.DeleteRange(0, drop < chunk->indices.Count() ? drop : chunk->indices.Count());
        // Taking off the base leaves the vertex's number within the print, which is then placed in
        // the ring the same way as the vertices: number 12 from start 990 of 1000 becomes 2.
        for (uint16_t index : indices)
            chunk->indices.Add((uint16_t)((start + (index - base)) % count));
        chunk->freeVertices -= k;
    }
    chunk->footprints.Push({indices.Count(), k});
    // Without a dynaset the copy in memory is still complete, so the chunk queries keep working.
    if (!chunk->dynaset)
        return;
    const Vec3 lo = {(float)chunk->cellX * AV_FOOTPRINT_CHUNK, (float)chunk->cellY * AV_FOOTPRINT_CHUNK, chunk->zMin};
    const Vec3 hi = {lo.x + AV_FOOTPRINT_CHUNK, lo.y + AV_FOOTPRINT_CHUNK, chunk->zMax};
    // The whole chunk is written again for each print, not just the part that changed. The simple
    // format has a smaller vertex, so its position and texture coordinates are picked out one by
    // one.
    void* out = GrDynasetLockVertices(chunk->dynaset, chunk->vertices.Count());
    if (s_state->detailed)
        memcpy(out, chunk->vertices.Ptr(), chunk->vertices.Count() * sizeof(FootprintDetailedVertex));
    else
        for (unsigned i = 0; i < chunk->vertices.Count(); ++i)
        {
            const FootprintDetailedVertex& v = chunk->vertices[i];
            static_cast<FootprintVertex*>(out)[i] = {v.position.x, v.position.y, v.position.z, v.u, v.v};
        }
    GrDynasetUnlockVertices(chunk->dynaset, &lo, &hi);
    GrDynasetSetIndices(chunk->dynaset, chunk->indices.Count(), chunk->indices.Ptr());
}

// The scale and atlas row for a surface. The simple format takes the second row but on the few
// surfaces that take the first, at scale 1.
FootprintSurface ISurface(uint32_t surface, bool detailed)
{
    // The bound matches the table: 13 entries of 4 codes each end at 52. Codes above that get
    // scale 1 and the first row.
    if (detailed)
        return surface < 52 ? s_footSurfaces[surface / 4] : FootprintSurface{1.0f, 0};
    return {1.0f, (surface == 24 || surface == 44 || surface == 48) ? 0u : 1u};
}

bool ISurfaceExcluded(uint32_t surface)
{
    return surface == 8 || surface == 12 || surface == 28 || surface == 40;
}

} // namespace

// Lays a rectangle along f and across it, then cuts it by the ground grid and returns the number
// of polygons, not triangles. It expects f and n to have length 1 and to be at right angles, since
// the rectangle's size comes straight from them. The scratch arrays are shared, so each call
// discards the previous cut.
unsigned AvFootprintBuild(const Vec3& c, const Vec3& f, const Vec3& n, float size, int kind, unsigned row,
                          unsigned indexBase, TArray<FootprintVertex>* vertices, TArray<uint16_t>* indices)
{
    FootprintState& s = IScratch();
    Vec3 side;
    MathVec3Cross(&side, n, f);
    const Vec3 r = {side.x * AV_FOOT_HALF_WIDTH * size, side.y * AV_FOOT_HALF_WIDTH * size,
                    side.z * AV_FOOT_HALF_WIDTH * size};
    const Vec3 fw = {f.x * AV_FOOT_HALF * size, f.y * AV_FOOT_HALF * size, f.z * AV_FOOT_HALF * size};
    // The texture has four columns: kind chooses the half and a random bit one of two variants in
    // it. For kind 1 with the bit set, u runs from 0.75 to 1, and the swap below turns it round to
    // mirror the print.
    float uA = 0.25f * (float)(RandomUnsigned() & 1) + (kind < 2 ? 0.5f : 0.0f), uB = uA + 0.25f;
    if (kind & 1)
    {
        const float t = uA;
        uA = uB;
        uB = t;
    }
    const float vA = 0.5f * (float)row, vB = vA + 0.5f;
    const float corners[4][4] = {{c.x - r.x + fw.x, c.y - r.y + fw.y, uA, vA},
                                 {c.x + r.x + fw.x, c.y + r.y + fw.y, uB, vA},
                                 {c.x + r.x - fw.x, c.y + r.y - fw.y, uB, vB},
                                 {c.x - r.x - fw.x, c.y - r.y - fw.y, uA, vB}};
    s.vertices.SetCount(0);
    s.pool.SetCount(0);
    s.polys.SetCount(0);
    s.planes.SetCount(0);
    float xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
    for (const auto& k : corners)
    {
        Vec3 ground;
        // Only x and y of the corners are used; the height comes from the ground under each one.
        AvMapGroundPoint(&ground, k);
        s.pool.Add(s.vertices.Add({k[0], k[1], ground.z, k[2], k[3]}));
        xmin = std::fmin(xmin, k[0]);
        xmax = std::fmax(xmax, k[0]);
        ymin = std::fmin(ymin, k[1]);
        ymax = std::fmax(ymax, k[1]);
    }
    s.polys.Add({0, 4});
    const int gx0 = (int)std::floor(xmin / AV_FOOTPRINT_CELL), gy0 = (int)std::floor(ymin / AV_FOOTPRINT_CELL);
    const int gx1 = (int)std::ceil(xmax / AV_FOOTPRINT_CELL), gy1 = (int)std::ceil(ymax / AV_FOOTPRINT_CELL);
    // A difference below 2 both ways means that the print lies within one cell, where no grid line
    // crosses it and the cell's diagonal is the only cut.
    if (gx1 - gx0 >= 2 || gy1 - gy0 >= 2)
    {
        for (int i = gx0; i <= gx1; ++i)
            s.planes.Add({1, 0, (float)i * AV_FOOTPRINT_CELL});
        for (int j = gy0; j <= gy1; ++j)
            s.planes.Add({0, 1, (float)j * AV_FOOTPRINT_CELL});
        // Plane k is the line y - x = k cells, the diagonal of each cell whose row minus column is
        // k. For columns 2 to 4 and rows 5 to 6 the loop goes from 2 to 4, which takes in the
        // cells' own values 2 and 3.
        for (int k = gy0 - gx0 - (gx1 - gx0) + 1; k <= gy0 - gx0 + (gy1 - gy0); ++k)
            s.planes.Add({-AV_DIAGONAL, AV_DIAGONAL, (float)k * AV_FOOTPRINT_CELL * AV_DIAGONAL});
    }
    else
    {
        s.planes.Add({-AV_DIAGONAL, AV_DIAGONAL, (float)(gy0 - gx0) * AV_FOOTPRINT_CELL * AV_DIAGONAL});
    }
    for (const CutPlane& plane : s.planes)
    {
        // Counted before the loop because the pieces appended by it already lie on one side of
        // this plane and need no second look.
        const unsigned present = s.polys.Count();
        for (unsigned p = 0; p < present; ++p)
            ISplit(s, p, plane);
    }
    IFan(s, indexBase, indices);
    vertices->SetCount(0);
    for (const FootprintVertex& v : s.vertices)
        vertices->Add(v);
    return s.polys.Count();
}

void AvFootprintInitialize()
{
    FootprintState& s = IScratch();
    const uint32_t caps = s_capsForTests     ? s_capsOverride
                          : GrDeviceExists() ? GrDeviceGetMetric(HGrDevice(), GR_METRIC_CAPS)
                                             : 0;
    s.detailed = (caps & AV_FOOT_CAPS_MASK) == AV_FOOT_CAPS_DETAILED;
    char16_t name[8];
    FileMakeArchivePath(s.detailed ? AV_FOOTPRINT_DETAILED_TEXTURE_FILE : AV_FOOTPRINT_TEXTURE_FILE, name);
    HGrTexture texture = GrTextureCreateFromFile(name, AV_FOOT_TEXTURE_FLAGS);
    // If the texture is missing the material stays empty and no prints are made, but the travel
    // marks below still work.
    if (texture)
    {
        if (s.detailed)
        {
            static const uint32_t s_slot = 0;
            s.material = GrMaterialCreateFromData(sizeof(g_shaderAvFootprintMaterial), g_shaderAvFootprintMaterial, 1,
                                                  &texture, 1, &s_slot, AV_FOOT_MATERIAL_FLAGS);
        }
        else
            s.material = GrMaterialCreate(1, &texture, &AV_FOOT_TEXOP, &AV_FOOT_TEXFLAGS, nullptr, nullptr,
                                          AV_FOOT_MATERIAL_FLAGS, AV_FOOT_SORT);
        HandleClose(texture);
    }
    const Rect map = AvWorldGet().mapRect();
    s.travelRect = map;
    // The extra column takes points exactly on the far edge: a map ten cells wide gets 11 columns,
    // and x1 falls in column 10.
    s.travelWidth = (int)std::floor((map.x1 - map.x0) / AV_TRAVEL_CELL) + 1;
    s.travelHeight = (int)std::floor((map.y1 - map.y0) / AV_TRAVEL_CELL) + 1;
    delete[] s.travelMarks;
    // The empty parentheses clear the array, and a mark of 0 means an unvisited cell.
    s.travelMarks = new uint16_t[(size_t)s.travelWidth * (size_t)s.travelHeight]();
    s.lastFoot = {INFINITY, INFINITY, INFINITY};
}

// Takes effect at the next AvFootprintInitialize, where the capabilities are read; null goes back
// to those of the device.
void AvFootprintSetCapsForTests(const uint32_t* caps)
{
    s_capsForTests = caps != nullptr;
    s_capsOverride = caps ? *caps : 0;
}

void AvFootprintShutdown()
{
    if (!s_state)
        return;
    // Ends because IDeleteChunk unlinks each head. The chunks go first, since that function still
    // uses s_state.
    while (CFootprintChunk* chunk = s_state->usage.Head())
        IDeleteChunk(chunk);
    HandleCloseSafe(s_state->material);
    delete[] s_state->travelMarks;
    delete s_state;
    s_state = nullptr;
}

void AvFootprintAdd(const MapPoint& point, const Vec3* foot, const float* facing, float size, int kind)
{
    if (!s_state || !s_state->material)
        return;
    FootprintState& s = *s_state;
    const float half = AV_FOOT_HALF * size;
    const Rect map = AvWorldGet().mapRect();
    // The half length is kept clear on all sides: at size 1 a foot 5 units from the edge would
    // reach 2 units beyond it and is rejected.
    if (foot->x - half < map.x0 || foot->x + half > map.x1 || foot->y - half < map.y0 || foot->y + half > map.y1)
        return;
    const float dx = foot->x - s.lastFoot.x, dy = foot->y - s.lastFoot.y, dz = foot->z - s.lastFoot.z;
    if (dx * dx + dy * dy + dz * dz < AV_FOOT_MIN_STEP_SQ)
        return;
    // Stored before the plane and surface tests, so a step that leaves no print still counts for
    // the next distance. There is one such position for all callers, not one for each char.
    s.lastFoot = *foot;
    if (point.plane != 0)
        return;
    const AvWorld& world = AvWorldGet();
    const uint32_t surface = world.surfaceType(point);
    if (ISurfaceExcluded(surface))
        return;
    const int32_t cx = IChunkCell(foot->x), cy = IChunkCell(foot->y);
    CFootprintChunk* chunk = IFindChunk(cx, cy);
    if (!chunk)
        chunk = ICreateChunk(cx, cy);
    ITouch(chunk);
    Vec3 n = {0, 0, -1};
    float altitude = 0;
    world.queryAltitude(point, 0, &altitude, &n);
    const Vec3 f0 = {facing[0], facing[1], 0};
    Vec3 r, f;
    // The two cross products take out the part of the facing that points along the normal, so the
    // print lies in the slope. On flat ground with n = (0, 0, -1), a facing of (1, 0, 0) comes out
    // unchanged.
    MathVec3Cross(&r, f0, n);
    MathVec3Cross(&f, n, r);
    MathVec3Unit(&f, f);
    const FootprintSurface look = ISurface(surface, s.detailed);
    AvFootprintBuild(*foot, f, n, size, kind, look.row, chunk->vertices.Count(), &s.built, &s.builtIndices);
    if (!s.built.Count())
        return;
    // The print's frame on the ground: the tangent across it (mirrored for odd kinds), the binormal
    // against the walk, both scaled by the surface's scale; the simple format leaves them out.
    Vec3 tangent = {}, binormal = {};
    if (s.detailed)
    {
        Vec3 side;
        MathVec3Cross(&side, n, f);
        // At size 1 and scale 4, an odd kind gives 3.5 * 4 * -1 = -14 across and -28 along.
        const float across = AV_FOOT_HALF_WIDTH * size * look.scale * ((kind & 1) ? -1.0f : 1.0f);
        const float along = -AV_FOOT_HALF * size * look.scale;
        tangent = {side.x * across, side.y * across, side.z * across};
        binormal = {f.x * along, f.y * along, f.z * along};
    }
    s.framed.SetCount(0);
    for (const FootprintVertex& v : s.built)
        s.framed.Add({{v.x, v.y, v.z}, s.detailed ? n : Vec3{}, tangent, binormal, v.u, v.v});
    // The height range only widens while the chunk lives; dropping old prints does not shrink it.
    chunk->zMin = std::fmin(chunk->zMin, foot->z - AV_FOOT_Z_MARGIN);
    chunk->zMax = std::fmax(chunk->zMax, foot->z + AV_FOOT_Z_MARGIN);
    IUpload(chunk, s.framed, s.builtIndices);
}

// Looks at the nine cells around the eye. Touching them keeps nearby chunks from being the first
// to be evicted. The list gets the chunk's own handle without a duplicate, so the chunk still owns
// it.
void AvFootprintCollect(TArray<HGrModel>* drawList)
{
    if (!s_state)
        return;
    const Vec3* eye = AvGetEyePoint();
    const int32_t cx = IChunkCell(eye->x), cy = IChunkCell(eye->y);
    for (int32_t y = cy - 1; y <= cy + 1; ++y)
        for (int32_t x = cx - 1; x <= cx + 1; ++x)
            if (CFootprintChunk* chunk = IFindChunk(x, y))
            {
                if (chunk->model)
                    drawList->Add(chunk->model);
                ITouch(chunk);
            }
}

unsigned AvFootprintGetChunkCount()
{
    return s_state ? s_state->chunkCount : 0;
}

bool AvFootprintGetChunk(int32_t cellX, int32_t cellY, AvFootprintChunkInfo* out)
{
    const CFootprintChunk* chunk = IFindChunk(cellX, cellY);
    if (!chunk)
        return false;
    *out = {chunk->vertices.Count(), chunk->indices.Count(), chunk->footprints.Count(), s_state->detailed};
    return true;
}

// The detailed layout is returned for either format; in the simple one the normal, tangent and
// binormal are zero.
bool AvFootprintGetVertex(int32_t cellX, int32_t cellY, unsigned index, FootprintDetailedVertex* out)
{
    const CFootprintChunk* chunk = IFindChunk(cellX, cellY);
    if (!chunk || index >= chunk->vertices.Count())
        return false;
    *out = chunk->vertices[index];
    return true;
}

void AvMarkTravel(const float* point)
{
    if (!s_state || !s_state->travelMarks)
        return;
    FootprintState& s = *s_state;
    const Rect& map = s.travelRect;
    if (point[0] < map.x0 || point[0] > map.x1 || point[1] < map.y0 || point[1] > map.y1)
        return;
    const float gx = (point[0] - map.x0) / AV_TRAVEL_CELL, gy = (point[1] - map.y0) / AV_TRAVEL_CELL;
    const int cx = (int)std::floor(gx), cy = (int)std::floor(gy);
    // A cell holds one mark at most, and the first one stays.
    if (cx < 0 || cy < 0 || cx >= s.travelWidth || cy >= s.travelHeight || s.travelMarks[cy * s.travelWidth + cx])
        return;
    // A new mark must be at least one cell size away from the others. A mark two cells off is
    // already that far, so the neighbouring cells are enough to check.
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
        {
            if (x < 0 || y < 0 || x >= s.travelWidth || y >= s.travelHeight)
                continue;
            const uint16_t mark = s.travelMarks[y * s.travelWidth + x];
            if (!mark)
                continue;
            const float mx = map.x0 + ((float)x + (float)(mark & 63) / 63.0f) * AV_TRAVEL_CELL;
            const float my = map.y0 + ((float)y + (float)((mark >> 6) & 63) / 63.0f) * AV_TRAVEL_CELL;
            const float dx = mx - point[0], dy = my - point[1];
            if (dx * dx + dy * dy < AV_TRAVEL_MIN_SQ)
                return;
        }
    const unsigned fx = (unsigned)std::floor((gx - (float)cx) * 63), fy = (unsigned)std::floor((gy - (float)cy) * 63);
    // Bits 0 to 5 hold x within the cell and bits 6 to 11 hold y; the top bit keeps a mark at the
    // cell's corner from reading as empty. A point at gx = 4.5, gy = 2.25 gives 31 and 15, stored
    // as 0x83DF.
    s.travelMarks[cy * s.travelWidth + cx] = (uint16_t)(0x8000 | (fy << 6) | fx);
}

// The marks are stored row by row, width entries each, and still belong to the footprint state:
// the pointer is valid until the next AvFootprintInitialize or AvFootprintShutdown.
const uint16_t* AvGetTravelMarks(int* width, int* height)
{
    if (!s_state || !s_state->travelMarks)
    {
        *width = *height = 0;
        return nullptr;
    }
    *width = s_state->travelWidth;
    *height = s_state->travelHeight;
    return s_state->travelMarks;
}
