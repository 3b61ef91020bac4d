// The terrain object: dims, creation and destruction, the chunk manager and its records, peak
// fields, the queries' work stacks and the process-wide preferences.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Space.h"

#include <cmath>

namespace
{

// Creates and destroys terrains and runs the life of their chunk records. TrnCreateEmpty takes its
// size from TrnCalcDims, has TrnAllocate set up the managers and then fills the grids with flat
// ground. A chunk record sits in a grid cell or, once unloaded, on the destroyed list, from which
// TrnChunkGetOrCreate takes it again with its peak block and box states still allocated;
// TrnDestroy frees the records of both places. The scratch slots declared here are process-wide
// and go through take, get and give in that order.
void* s_stack[TRN_SCRATCH_SLOTS];

// Set-up of a new or reused record: everything to its start state.
void IChunkSetUp(Terrain* terrain, TrnChunk* chunk)
{
    chunk->coord = {};
    chunk->origin = {};
    for (TrnChunk*& n : chunk->neighbors)
        n = nullptr;
    chunk->viewDistance = 0;
    for (float& c : chunk->corners)
        c = 0;
    chunk->indexCount = chunk->indexVertexCount = 0;
    chunk->indices = nullptr;
    // Peaks (two bytes a box) and errors (one byte a box) share one block, so IChunkFree frees
    // only peakField. A reused record keeps its block, whose old contents are not cleared here.
    if (!chunk->peakField)
    {
        ASSERT_TEXT(!chunk->errorField, "!m_errorField");
        chunk->peakField = (uint16_t*)ALLOCZERO(TRN_SPLIT_BOXES * 2 + TRN_SPLIT_BOXES);
        chunk->errorField = (uint8_t*)(chunk->peakField + TRN_SPLIT_BOXES);
    }
    // A reused record only resets its box states. Its chains can be overwritten because
    // IChunkRelease already gave their blocks back to the store.
    if (!chunk->current.boxMap)
    {
        TrnBoxStateCreate(&chunk->current, &terrain->chunks.store);
        TrnBoxStateCreate(&chunk->previous, &terrain->chunks.store);
    }
    else
    {
        TrnBoxStateReset(&chunk->current);
        TrnBoxStateReset(&chunk->previous);
        chunk->current.chain = TrnChain();
        chunk->previous.chain = TrnChain();
        chunk->current.chain.count = 1;
    }
    chunk->query = &chunk->current;
    chunk->flags = CHUNK_FLAGS_START;
    chunk->texLevel = chunk->texLevelBuilding = -1;
    chunk->triangleCount = 0;
    // Unloading leaves the split lists alone, so a reused record may still hold those of its
    // former place.
    for (TrnEdgeSplitList& list : chunk->splits)
        TrnEdgeSplitListFree(&list);
    chunk->seamBits = chunk->splitsToBeSent = 0;
    chunk->materialKind = chunk->pendingMaterialKind = 0;
}

// Closes the handles, frees the pending indices, gives the chain blocks back.
void IChunkRelease(Terrain* terrain, TrnChunk* chunk)
{
    HandleCloseSafe(chunk->geoset);
    HandleCloseSafe(chunk->pendingGeoset);
    HandleCloseSafe(chunk->material);
    HandleCloseSafe(chunk->pendingMaterial);
    HandleCloseSafe(chunk->overlay);
    HandleCloseSafe(chunk->model);
    HandleCloseSafe(chunk->texture);
    // Cleared because an unloaded record comes through here again when TrnDestroy frees it; stale
    // handles would then be closed twice.
    chunk->geoset = chunk->pendingGeoset = HGrGeoset();
    chunk->material = chunk->pendingMaterial = HGrMaterial();
    chunk->overlay = chunk->model = HGrModel();
    chunk->texture = HGrTexture();
    FREE(chunk->indices);
    chunk->indices = nullptr;
    chunk->indexCount = 0;
    for (TrnBoxState* state : {&chunk->current, &chunk->previous})
    {
        TrnChainRelease(&terrain->chunks.store, state->chain.first);
        state->chain = TrnChain();
        state->leafCount = 0;
    }
    chunk->flags |= CHUNK_FLAG_DESTROYED;
}

void IChunkFree(Terrain* terrain, TrnChunk* chunk)
{
    IChunkRelease(terrain, chunk);
    ASSERT_TEXT(chunk->peakField, "m_peakField");
    FREE(chunk->peakField);
    // The last loop of TrnDestroy frees the list's head until none is left, so the record must
    // leave the list before it is deleted.
    terrain->chunks.destroyed.Unlink(chunk);
    for (TrnEdgeSplitList& list : chunk->splits)
        TrnEdgeSplitListFree(&list);
    // The unsigned wrap subtracts, undoing the TRN_SIDES added when TrnChunkGetOrCreate allocated
    // the record.
    TrnEdgeSplitAddLists(0u - TRN_SIDES);
    TrnBoxStateRelease(&chunk->current);
    TrnBoxStateRelease(&chunk->previous);
    delete chunk;
}

} // namespace

void TrnAssertClient(const Terrain* terrain)
{
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

TrnPrefs& TrnPrefsGet()
{
    static TrnPrefs s_prefs;
    return s_prefs;
}

void TrnCalcDims(const Rect& mapRect, Coord2u* dims, Rect* snapped)
{
    ASSERT_TEXT(mapRect.x1 - mapRect.x0 >= 0, "mapRect.x1 - mapRect.x0 >= 0");
    ASSERT_TEXT(mapRect.y1 - mapRect.y0 >= 0, "mapRect.y1 - mapRect.y0 >= 0");
    // With 96 units between samples and 32 intervals to a chunk, a width of 3200 gives 33.3,
    // rounds to 33 and goes up to 64. A width of 40 rounds to 0 and also becomes 64, while 50
    // rounds to 1 and becomes 32.
    unsigned d[2] = {MathRoundU((mapRect.x1 - mapRect.x0) / TRN_XY_DIST),
                     MathRoundU((mapRect.y1 - mapRect.y0) / TRN_XY_DIST)};
    for (unsigned& v : d)
    {
        if (!v)
            v = 64;
        v = (v + TRN_CHUNK_SIZE - 1) / TRN_CHUNK_SIZE * TRN_CHUNK_SIZE;
    }
    ASSERT_TEXT(d[0] <= TRN_MAX_SIDE, "adjDims->x <= 4096");
    ASSERT_TEXT(d[1] <= TRN_MAX_SIDE, "adjDims->y <= 4096");
    *dims = {d[0], d[1]};
    *snapped = {mapRect.x0, mapRect.y1 - (float)d[1] * TRN_XY_DIST, mapRect.x0 + (float)d[0] * TRN_XY_DIST, mapRect.y1};
}

Terrain* TrnAllocate(Coord2u dims, const Rect& mapRect, uint32_t flags)
{
    Terrain* terrain = new Terrain;
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims = dims;
    // Exact only for dims that are multiples of the chunk size, as TrnCalcDims returns them; a
    // remainder would leave samples that no chunk covers.
    terrain->gridDims = {dims.x / TRN_CHUNK_SIZE, dims.y / TRN_CHUNK_SIZE};
    terrain->createFlags = flags;
    terrain->mapRect = mapRect;
    TrnMapInit(&terrain->map, dims);
    terrain->overlay = 0;
    TrnChunkMgr& chunks = terrain->chunks;
    TrnChainStoreInit(&chunks.store);
    chunks.gridDims = terrain->gridDims;
    chunks.cells.SetCount(chunks.gridDims.x * chunks.gridDims.y);
    // A null cell means that the chunk is not loaded, so the grid has to start out null.
    chunks.cells.Zero();
    chunks.destroyed.SetLinkOffset(LinkOffsetOf(&TrnChunk::link));
    TrnTaskMgrInit(&terrain->tasks);
    TrnTexMgrInit(terrain);
    TrnApplyPrefs(terrain);
    if (flags & TRN_CREATE_WHOLE_MAPPING)
        TrnSetWholeMapping(terrain, true);
    return terrain;
}

Terrain* TrnCreateEmpty(const Rect& mapRect, uint32_t flags)
{
    Coord2u dims;
    Rect snapped;
    TrnCalcDims(mapRect, &dims, &snapped);
    Terrain* terrain = TrnAllocate(dims, snapped, flags);
    TrnMap& map = terrain->map;
    // Every sample, the border's included, at the empty height.
    for (uint32_t y = 0; y <= dims.y; ++y)
        for (uint32_t x = 0; x <= dims.x; ++x)
        {
            map.heights.Cell(x, y) = TRN_EMPTY_HEIGHT;
            map.tiles.Cell(x, y) = 0;
        }
    TrnMapCalcChunkRanges(&map, 0, 0, terrain->gridDims.x, terrain->gridDims.y);
    const uint8_t zero = 0;
    const uint32_t zeroValue = 0;
    TrnMapSetTileBytes(&map, 1, &zero);
    TrnMapSetTileTable(&map, 1, &zeroValue);
    const TrnTexMgr& tex = terrain->tex;
    // On level ground the sine of the sun's elevation gives the direct light, so one value serves
    // all samples. The cap at 1 keeps the byte within 255: with lightA 0.25, lightB 0.5 and a sine
    // of 1, 0.75 * 255 = 191.25 is stored as 191.
    float shade = tex.lightA + tex.lightB * std::sin(tex.sunAngle);
    shade = shade < 1.0f ? shade : 1.0f;
    TrnShadowRecordsMakeEmpty(&map);
    const uint8_t shadeByte = (uint8_t)MathRoundU(shade * 255);
    for (uint32_t y = 0; y <= dims.y; ++y)
        for (uint32_t x = 0; x <= dims.x; ++x)
            map.shade.Cell(x, y) = shadeByte;
    TrnSetTileTextures(terrain, 0, nullptr);
    TrnSetLightColorRgb(terrain, 0, 0, 0);
    return terrain;
}

void TrnDestroy(Terrain* terrain)
{
    ASSERT_TEXT(terrain, "terrain");
    if (terrain->tasks.total)
        TrnUpdateRun(terrain, 5000);
    TrnUpdateMgrFree(terrain);
    TrnTexMgrFree(terrain);
    TrnTaskMgrFree(&terrain->tasks);
    TrnChunkMgr& chunks = terrain->chunks;
    for (TrnChunk*& chunk : chunks.cells)
        if (chunk)
        {
            IChunkFree(terrain, chunk);
            chunk = nullptr;
        }
    // Unloaded records are in no cell, so the loop above does not reach them.
    while (TrnChunk* chunk = chunks.destroyed.Head())
        IChunkFree(terrain, chunk);
    chunks.cells.Clear();
    // Freed after both loops, because IChunkRelease returns the records' chain blocks to this
    // store.
    TrnChainStoreFree(&chunks.store);
    TrnMapFree(&terrain->map);
    delete terrain;
    TrnEdgeSplitReleaseAll();
    TrnQueryScratchFree();
}

void TrnToggleOverlay(Terrain* terrain)
{
    TrnAssertClient(terrain);
    terrain->overlay ^= 1;
}

void TrnGetChunkDims(Terrain* terrain, unsigned* chunksX, unsigned* chunksY)
{
    TrnAssertClient(terrain);
    *chunksX = terrain->gridDims.x;
    *chunksY = terrain->gridDims.y;
}

bool TrnHasWork(Terrain* terrain)
{
    TrnAssertClient(terrain);
    return terrain->tasks.total != 0;
}

bool TrnGetChunkInfo(Terrain* terrain, unsigned chunkX, unsigned chunkY, TrnChunkInfo* info)
{
    TrnAssertClient(terrain);
    *info = {};
    info->textureLevel = -1;
    // Tested here because TrnChunkSlot asserts on a coordinate outside the grid; the caller gets
    // false and a cleared info with texture level -1.
    if (chunkX >= terrain->gridDims.x || chunkY >= terrain->gridDims.y)
        return false;
    const TrnChunk* chunk = TrnChunkGet(terrain, {chunkX, chunkY});
    if (!chunk)
        return false;
    info->flags = chunk->flags;
    info->textureLevel = chunk->texLevel;
    info->leafCount = chunk->query->leafCount;
    info->triangleCount = chunk->triangleCount;
    info->materialKind = chunk->materialKind;
    // The handles are copied without taking a reference, so they last only while the chunk holds
    // them.
    info->model = chunk->model;
    info->material = chunk->material;
    info->lightTexture = chunk->texture;
    return true;
}

// ---- Chunk manager ----------------------------------------------------------------------------

TrnChunk** TrnChunkSlot(Terrain* terrain, unsigned x, unsigned y)
{
    TrnChunkMgr& m = terrain->chunks;
    ASSERT_TEXT(x < m.gridDims.x, "coord.x < m_gridDims.x");
    ASSERT_TEXT(y < m.gridDims.y, "coord.y < m_gridDims.y");
    // Cells are stored row by row: in a grid 4 chunks wide, (1, 2) is cell 1 + 2 * 4 = 9.
    return &m.cells[x + y * m.gridDims.x];
}

TrnChunk* TrnChunkGet(Terrain* terrain, Coord2u coord)
{
    return *TrnChunkSlot(terrain, coord.x, coord.y);
}

TrnChunk* TrnChunkGetOrCreate(Terrain* terrain, Coord2u coord)
{
    TrnChunk** slot = TrnChunkSlot(terrain, coord.x, coord.y);
    if (*slot)
        return *slot;
    TrnChunk* chunk = terrain->chunks.destroyed.Head();
    if (chunk)
    {
        ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_DESTROYED), "chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
        terrain->chunks.destroyed.Unlink(chunk);
    }
    else
    {
        chunk = new TrnChunk;
        // Counted for new records only; a reused one has stayed counted since it was allocated.
        TrnEdgeSplitAddLists(TRN_SIDES);
    }
    IChunkSetUp(terrain, chunk);
    // Set after IChunkSetUp, which zeroes both fields. Rows run down from y1: with x0 = 0, y1 =
    // 6144 and chunks of 3072 units, chunk (2, 1) starts at (6144, 3072).
    chunk->coord = coord;
    chunk->origin = {terrain->mapRect.x0 + (float)coord.x * TRN_CHUNK_WORLD,
                     terrain->mapRect.y1 - (float)coord.y * TRN_CHUNK_WORLD};
    *slot = chunk;
    return chunk;
}

void TrnChunkUnload(Terrain* terrain, Coord2u coord)
{
    TrnChunk** slot = TrnChunkSlot(terrain, coord.x, coord.y);
    TrnChunk* chunk = *slot;
    ASSERT_TEXT(chunk, "chunk");
    // The record is kept for reuse, not deleted, so a pointer held from before may later belong to
    // a chunk at another place.
    IChunkRelease(terrain, chunk);
    terrain->chunks.destroyed.Link(chunk, LIST_LINK_BEFORE);
    *slot = nullptr;
}

void TrnChunkSetPendingGeoset(TrnChunk* chunk, HGrGeoset geoset)
{
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    HandleCloseSafe(chunk->pendingGeoset);
    // The chunk holds its own duplicate, closed on replacement or release, so the caller keeps its
    // handle. A null geoset empties the slot.
    chunk->pendingGeoset = geoset ? HandleDuplicate(geoset) : HGrGeoset();
    // Records the near state of this moment, so a later change of CHUNK_FLAG_NEAR does not alter
    // what the pending geoset was set for.
    chunk->flags = chunk->FlagTest(CHUNK_FLAG_NEAR) ? chunk->flags | CHUNK_FLAG_GEOSET_NEAR
                                                     : chunk->flags & ~CHUNK_FLAG_GEOSET_NEAR;
}

void TrnChunkSetTexture(TrnChunk* chunk, HGrTexture texture)
{
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    HandleCloseSafe(chunk->texture);
    chunk->texture = texture ? HandleDuplicate(texture) : HGrTexture();
}

void TrnChunkSetPendingMaterial(TrnChunk* chunk, HGrMaterial material, uint32_t kind)
{
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    HandleCloseSafe(chunk->pendingMaterial);
    chunk->pendingMaterial = material ? HandleDuplicate(material) : HGrMaterial();
    chunk->pendingMaterialKind = kind;
    // Separate from the geoset's bit, since the near state may change between the two calls.
    chunk->flags = chunk->FlagTest(CHUNK_FLAG_NEAR) ? chunk->flags | CHUNK_FLAG_MATERIAL_NEAR
                                                     : chunk->flags & ~CHUNK_FLAG_MATERIAL_NEAR;
}

void TrnChunkCalcPeaks(Terrain* terrain, TrnChunk* chunk)
{
    const TrnTables& t = TrnGetTables();
    const TrnMap& map = terrain->map;
    // A chunk reads 33 samples a side; the last row and column are the first of the next chunks,
    // or the grid's border at the map's edge, so neighbours agree along a shared side.
    const unsigned x0 = chunk->coord.x * TRN_CHUNK_SIZE, y0 = chunk->coord.y * TRN_CHUNK_SIZE;
    float h[TRN_VERTICES]; // local sample (x, y) at y * 33 + x
    float lo = INFINITY, hi = -INFINITY;
    for (unsigned y = 0; y < TRN_CHUNK_VERTEX_SIDE; ++y)
    {
        MapGridRowCursor<float> cursor;
        cursor.Begin(&map.heights, x0, y0 + y, x0 + TRN_CHUNK_VERTEX_SIDE, y0 + y + 1);
        for (unsigned x = 0; x < TRN_CHUNK_VERTEX_SIDE; ++x, cursor.Next())
        {
            const float z = *cursor.cell;
            h[y * TRN_CHUNK_VERTEX_SIDE + x] = z;
            lo = z < lo ? z : lo;
            hi = z > hi ? z : hi;
        }
    }
    // Heights grow downward, so heightMin is the highest ground, and the peaks below look for the
    // smallest value.
    chunk->heightMin = lo;
    chunk->heightMax = hi;
    auto heightOf = [&](uint16_t vertex)
    {
        const TrnPoint16 p = t.vertexCoord[vertex];
        return h[p.y * TRN_CHUNK_VERTEX_SIDE + p.x];
    };
    // The boxes form a four-way tree: levels of 1, 4, 16 and 64 boxes take indices 0 to 84, so the
    // finest level starts at 85. Each of its boxes spans 2 x 2 intervals, hence 3 x 3 samples. On
    // equal heights the first sample found stays.
    for (unsigned b = 85; b < TRN_SPLIT_BOXES; ++b)
    {
        const TrnPoint16 c = t.boxCorner[b];
        unsigned best = c.y * TRN_CHUNK_VERTEX_SIDE + c.x;
        for (unsigned y = c.y; y <= c.y + 2u; ++y)
            for (unsigned x = c.x; x <= c.x + 2u; ++x)
                if (h[y * TRN_CHUNK_VERTEX_SIDE + x] < h[best])
                    best = y * TRN_CHUNK_VERTEX_SIDE + x;
        chunk->peakField[b] = t.vertexOrder[best];
    }
    // Runs from 84 down to 0 so that the children 4b + 1 to 4b + 4 are done before their parent:
    // box 84 takes the best of 337 to 340, and box 0 ends with the peak of the whole chunk.
    for (unsigned b = 85; b-- > 0;)
    {
        uint16_t best = chunk->peakField[4 * b + 1];
        for (unsigned k = 2; k <= 4; ++k)
            if (heightOf(chunk->peakField[4 * b + k]) < heightOf(best))
                best = chunk->peakField[4 * b + k];
        chunk->peakField[b] = best;
    }
}

// ---- Work stacks -------------------------------------------------------------------------------

void* TrnScratchTake(unsigned index)
{
    ASSERT_TEXT(index < TRN_SCRATCH_SLOTS, "index < arrsize(s_stack)");
    // A slot has one user at a time; nested work has to take another index.
    ASSERT_TEXT(!s_stack[index], "!s_stack[index]");
    s_stack[index] = SpaceAlloc(TRN_SCRATCH_BYTES, 0);
    return s_stack[index];
}

void* TrnScratchGet(unsigned index)
{
    ASSERT_TEXT(index < TRN_SCRATCH_SLOTS, "index < arrsize(s_stack)");
    ASSERT_TEXT(s_stack[index], "s_stack[index]");
    return s_stack[index];
}

void TrnScratchGive(unsigned index)
{
    ASSERT_TEXT(index < TRN_SCRATCH_SLOTS, "index < arrsize(s_stack)");
    ASSERT_TEXT(s_stack[index], "s_stack[index]");
    SpaceFree(s_stack[index]);
    // Cleared so that the next take passes its assert and a get without a take fails.
    s_stack[index] = nullptr;
}
