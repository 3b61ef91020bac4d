// The update manager: the view, the loaded rectangle of chunks, the per-frame allowance, the
// steps of the build, predecimate, decimate, light and texture tasks, installs by key, models.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapVis.h"

#include <cmath>

namespace
{

// Chunks beside the viewer to test for a waiting upgrade, by the quadrant of its chunk it is in.
const int s_quadrantChunks[4][4][2] = {
    {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
    {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
    {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
    {{1, 0}, {0, 1}, {1, 1}, {0, 0}},
};

// Takes the place of installedKey once no task is left. The serial restarts at 0 at that point, so
// a remembered old key could equal a new one and its install would be skipped.
constexpr uint32_t TRN_INSTALLED_NONE = 0xFFFFFFFF;

// Takes signed coordinates so that callers can ask for a neighbour of an edge chunk: column -1, or
// one past the last, gives null instead of a lookup outside the grid.
TrnChunk* IChunkAt(Terrain* terrain, int x, int y)
{
    if (x < 0 || y < 0 || (unsigned)x >= terrain->gridDims.x || (unsigned)y >= terrain->gridDims.y)
        return nullptr;
    return TrnChunkGet(terrain, {(unsigned)x, (unsigned)y});
}

// ---- Queuing -------------------------------------------------------------------------------------

// Build, predecimate and texture tasks for a chunk (their flags set).
// A chunk holds at most one queued task of each type, so that unloading it cancels them all.
void IQueueOnce(Terrain* terrain, TrnChunk* chunk, uint32_t flag, uint32_t type, uint32_t key)
{
    // A repeated request is dropped together with its key: the waiting task keeps the key it was
    // first queued with.
    if (chunk->FlagTest(flag))
        return;
    chunk->flags |= flag;
    TrnTaskQueue(&terrain->tasks, type, key, chunk->coord);
}

// The three requests are guarded by separate flags, so a chunk whose texture task already waits
// still gets its build and predecimate tasks. Decimation is not queued here; callers add one task
// for the whole batch.
void IQueueRebuild(Terrain* terrain, TrnChunk* chunk, uint32_t key)
{
    IQueueOnce(terrain, chunk, CHUNK_FLAG_BUILD_QUEUED, TASK_BUILD, key);
    IQueueOnce(terrain, chunk, CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE, key);
    IQueueOnce(terrain, chunk, CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE, key);
}

// Creates the chunks of a half-open rectangle where they do not exist yet. Bit 0x1 of flags makes
// the build recompute errors and peaks, bit 0x2 adds a light task.
void IQueueRebuildRect(Terrain* terrain, TrnChunkRect rect, uint32_t flags)
{
    TrnUpdateMgr& u = terrain->update;
    bool any = false;
    for (unsigned y = rect.y0; y < rect.y1; ++y)
        for (unsigned x = rect.x0; x < rect.x1; ++x)
        {
            TrnChunk* chunk = TrnChunkGetOrCreate(terrain, {x, y});
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
                continue;
            if (flags & 0x1)
                chunk->flags |= CHUNK_FLAG_NEEDS_FIELDS;
            IQueueRebuild(terrain, chunk, u.serial);
            if (flags & 0x2)
                IQueueOnce(terrain, chunk, CHUNK_FLAG_LIGHT_QUEUED, TASK_LIGHT, u.serial);
            any = true;
        }
    // Decimation works from shared lists and not from one chunk, so one task serves the whole
    // rectangle. It is left out when no chunk was queued.
    if (any)
        TrnTaskQueueDecimate(&terrain->tasks, u.serial);
}

// Unlike IQueueRebuildRect this creates nothing and passes over chunks that are not built. With
// bit 0x1 a near chunk is rebuilt whole, which includes its texture task, while a far one gets the
// texture task alone.
void IQueueRetextureRect(Terrain* terrain, TrnChunkRect rect, uint32_t flags)
{
    TrnUpdateMgr& u = terrain->update;
    bool rebuilt = false;
    for (unsigned y = rect.y0; y < rect.y1; ++y)
        for (unsigned x = rect.x0; x < rect.x1; ++x)
        {
            TrnChunk* chunk = TrnChunkGet(terrain, {x, y});
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            if (flags & 0x2)
                IQueueOnce(terrain, chunk, CHUNK_FLAG_LIGHT_QUEUED, TASK_LIGHT, u.serial);
            if ((flags & 0x1) && chunk->FlagTest(CHUNK_FLAG_NEAR) && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
            {
                IQueueRebuild(terrain, chunk, u.serial);
                rebuilt = true;
            }
            else
                IQueueOnce(terrain, chunk, CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE, u.serial);
        }
    if (rebuilt)
        TrnTaskQueueDecimate(&terrain->tasks, u.serial);
}

// Requeues work for the built chunks after the view has moved. A distance result of 1 asks for a
// full rebuild and 2 for a new texture; predecimation takes the view as an input, so it is queued
// whatever the result.
void IEvaluateView(Terrain* terrain)
{
    TrnUpdateMgr& u = terrain->update;
    u.flags &= ~TRN_UPDATE_EVALUATE;
    bool any = false;
    const Vec2 view = {u.view.x, u.view.y};
    for (unsigned y = u.loaded.y0; y < u.loaded.y1; ++y)
        for (unsigned x = u.loaded.x0; x < u.loaded.x1; ++x)
        {
            TrnChunk* chunk = TrnChunkGet(terrain, {x, y});
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            any = true;
            const unsigned result = TrnChunkUpdateDistance(chunk, terrain, view);
            if (result == 1 && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
                IQueueRebuild(terrain, chunk, u.serial);
            else if (result == 2)
                IQueueOnce(terrain, chunk, CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE, u.serial);
            // Does nothing for a chunk that was just given a rebuild, whose predecimate flag is
            // already set.
            IQueueOnce(terrain, chunk, CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE, u.serial);
        }
    if (any)
        TrnTaskQueueDecimate(&terrain->tasks, u.serial);
}

// ---- Steps --------------------------------------------------------------------------------------

void ILinkNeighbours(Terrain* terrain, TrnChunk* chunk)
{
    const int x = (int)chunk->coord.x, y = (int)chunk->coord.y;
    // The sides are ordered in opposite pairs, -x with +x and -y with +y, so side ^ 1 is the
    // facing side: 0 and 1 swap, 2 and 3 swap. IUnloadRect relies on the same order.
    const int around[TRN_SIDES][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (unsigned side = 0; side < TRN_SIDES; ++side)
    {
        TrnChunk* n = IChunkAt(terrain, around[side][0], around[side][1]);
        if (!n || !ChunkIsBuilt(n))
            continue;
        const unsigned back = side ^ 1;
        chunk->neighbors[side] = n;
        n->neighbors[back] = chunk;
        // Edge splits found before the two chunks were linked could not be sent across. The seam
        // bit tells the receiving chunk that a list waits on that side; for side 2 the neighbour
        // gets bit 3, value 0x08.
        if (chunk->splits[side].count)
            n->seamBits |= (uint8_t)(1u << back);
        if (n->splits[back].count)
            chunk->seamBits |= (uint8_t)(1u << side);
    }
}

// Builds the head chunk in two phases, vertices and then the geoset, which may fall in different
// calls of TrnUpdateRun. It does not refuse for lack of units: the cost is taken even if the
// balance goes negative, and the caller stops after the step.
bool IBuildStep(Terrain* terrain, int64_t* units)
{
    TrnUpdateMgr& u = terrain->update;
    TrnTask* task = TrnTaskHead(&terrain->tasks, TASK_BUILD);
    ASSERT_TEXT(task, "task");
    TrnChunk* chunk = TrnChunkGet(terrain, task->coord);
    switch (task->phase)
    {
    case 0:
    {
        ASSERT_TEXT(chunk, "chunk");
        *units -= chunk->FlagTest(CHUNK_FLAG_NEAR) ? 1000 : 120;
        // First build of this chunk. Linking and the corner heights are done once, and the
        // distance update comes before the NEAR test below that picks the kind of vertices.
        if (!ChunkIsBuilt(chunk))
        {
            ILinkNeighbours(terrain, chunk);
            const TrnMap& map = terrain->map;
            const unsigned x0 = chunk->coord.x * TRN_CHUNK_SIZE, y0 = chunk->coord.y * TRN_CHUNK_SIZE;
            // Bit 0 of the corner index selects the high x edge and bit 1 the high y edge, so
            // corner 3 is the far one in both directions.
            chunk->corners[0] = TrnMapHeight(&map, x0, y0);
            chunk->corners[1] = TrnMapHeight(&map, x0 + TRN_CHUNK_SIZE, y0);
            chunk->corners[2] = TrnMapHeight(&map, x0, y0 + TRN_CHUNK_SIZE);
            chunk->corners[3] = TrnMapHeight(&map, x0 + TRN_CHUNK_SIZE, y0 + TRN_CHUNK_SIZE);
            TrnChunkUpdateDistance(chunk, terrain, {u.view.x, u.view.y});
            chunk->flags |= CHUNK_FLAG_BUILT;
        }
        if (chunk->FlagTest(CHUNK_FLAG_NEAR))
            TrnBuildNearVertices(terrain, chunk->coord);
        else
            TrnBuildSharedVertices(terrain, chunk->coord);
        // Between the phases GEOSET_DIRTY marks the chunk in place of BUILD_QUEUED. IUnloadRect
        // depends on that: a dirty chunk owns the head build task, which must be completed, not
        // cancelled. Clearing the queued flag also lets a new rebuild be queued meanwhile.
        chunk->flags &= ~CHUNK_FLAG_BUILD_QUEUED;
        chunk->flags |= CHUNK_FLAG_GEOSET_DIRTY;
        task->phase = 1;
        return true;
    }
    case 1:
    {
        ASSERT_TEXT(chunk && ChunkIsBuilt(chunk), "ChunkIsBuilt(chunk)");
        // The price follows the work of this phase: 1000 for a near chunk that needs its fields,
        // 970 for a far one, and 130 or 100 when the fields are kept.
        const bool near = chunk->FlagTest(CHUNK_FLAG_NEAR), fields = chunk->FlagTest(CHUNK_FLAG_NEEDS_FIELDS);
        *units -= near && fields ? 1000 : fields ? 970 : near ? 130 : 100;
        if (fields)
        {
            TrnChunkCalcErrors(terrain, chunk);
            TrnChunkCalcPeaks(terrain, chunk);
            chunk->flags &= ~CHUNK_FLAG_NEEDS_FIELDS;
        }
        HGrGeoset geoset;
        if (near)
        {
            // The manager holds a single near block. It is filled again if it was handed away or
            // belongs to another chunk since phase 0.
            if (!u.nearBlock || u.nearCoord.x != chunk->coord.x || u.nearCoord.y != chunk->coord.y)
                TrnBuildNearVertices(terrain, chunk->coord);
            uint16_t* indices = (uint16_t*)ALLOC(TRN_NEAR_INDICES * sizeof(uint16_t));
            for (unsigned k = 0; k < TRN_CHUNK_SIZE * TRN_CHUNK_SIZE; ++k)
            {
                // Near cells share no vertices: cell k owns vertices 4k to 4k + 3. Cell 2 thus
                // writes 8, 9, 10 and 10, 9, 11 at indices 12 to 17.
                const uint16_t v = (uint16_t)(4 * k);
                const uint16_t quad[6] = {v, (uint16_t)(v + 1), (uint16_t)(v + 2), (uint16_t)(v + 2),
                                          (uint16_t)(v + 1), (uint16_t)(v + 3)};
                MemCopy(&indices[6 * k], quad, sizeof quad);
            }
            geoset = GrGeosetCreate(TRN_NEAR_VERTICES, 0xF05, u.nearBlock, TRN_NEAR_INDICES, indices,
                                    GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
            // Both arrays now belong to the geoset through the transfer flags. Keeping the pointer
            // would make TrnUpdateMgrFree free the block a second time.
            u.nearBlock = nullptr;
        }
        else
        {
            // The staging buffer is shared between far chunks and phase 0 may have run in an
            // earlier call, so the vertices are written again right before the geoset is made from
            // them. No transfer flag is passed: the buffer stays with the manager.
            TrnBuildSharedVertices(terrain, chunk->coord);
            geoset = GrGeosetCreate(TRN_VERTICES, 0x105, u.staging, 0, nullptr, 0);
        }
        TrnChunkSetPendingGeoset(chunk, geoset);
        HandleCloseSafe(geoset);
        chunk->flags &= ~CHUNK_FLAG_GEOSET_DIRTY;
        chunk->flags |= CHUNK_FLAG_GEOSET_MADE;
        // The new geoset is only pending. IInstallAll takes it up when the active key changes,
        // along with the other chunks listed by then.
        TrnUpdateListOnce(&u.install, chunk, CHUNK_FLAG_AWAITING_INSTALL);
        TrnTaskComplete(&terrain->tasks, TASK_BUILD);
        return true;
    }
    default: ASSERT_FAIL("No valid case for switch variable 'task->phase'");
    }
}

// Costs a flat 45 units and returns false below that, leaving the task at the head for a later
// call. The chunks it handles are gathered in u.predecimated, the list that phase 0 of decimation
// walks.
bool IPredecimateStep(Terrain* terrain, int64_t* units)
{
    if (*units <= 44)
        return false;
    TrnTask* task = TrnTaskHead(&terrain->tasks, TASK_PREDECIMATE);
    ASSERT_TEXT(task, "task");
    *units -= 45;
    TrnChunk* chunk = TrnChunkGet(terrain, task->coord);
    if (chunk && ChunkIsBuilt(chunk))
    {
        chunk->flags &= ~CHUNK_FLAG_PREDECIMATE_QUEUED;
        const TrnUpdateMgr& u = terrain->update;
        TrnChunkPredecimate(terrain, chunk, u.view, &terrain->update.predecimated);
    }
    TrnTaskComplete(&terrain->tasks, TASK_PREDECIMATE);
    return true;
}

// Decimation: triangulate, send edge splits, model; resumable at its cursors.
bool IDecimateStep(Terrain* terrain, int64_t* units)
{
    // Returning false leaves the cursor on the entry that could not be paid for, so the next call
    // resumes there. The lists hold coordinates, not pointers, because a chunk may be unloaded
    // before its turn; such entries are looked up and skipped.
    TrnUpdateMgr& u = terrain->update;
    TrnTask* task = TrnTaskHead(&terrain->tasks, TASK_DECIMATE);
    ASSERT_TEXT(task, "task");
    switch (task->phase)
    {
    case 0:
        for (; u.predecimateCursor < u.predecimated.Count(); ++u.predecimateCursor)
        {
            TrnChunk* chunk = TrnChunkGet(terrain, u.predecimated[u.predecimateCursor]);
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            // About 1.4 units a leaf plus 200: 100 leaves cost 348100 / 1024 = 339. The cap is
            // reached from 572 leaves on. It matters because the smallest allowance, 1, gives 1000
            // units: a dearer chunk could never be paid for, and decimation would stop there.
            const int64_t cost = std::min<int64_t>(1000, ((int64_t)chunk->current.leafCount * 1433 + 204800) / 1024);
            if (*units < cost)
                return false;
            *units -= cost;
            if (chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
                TrnChunkTriangulate(terrain, chunk);
            TrnChunkNotifyNeighbors(terrain, chunk);
            TrnUpdateListOnce(&u.modeling, chunk, CHUNK_FLAG_AWAITING_MODELING);
            TrnUpdateListOnce(&u.install, chunk, CHUNK_FLAG_AWAITING_INSTALL);
        }
        // Reached when the list above has run out, so no edge splits are sent while a predecimated
        // chunk still waits for its triangles.
        task->phase = u.seams.Count() ? 1 : 2;
        return true;
    case 1:
        for (; u.seamCursor < u.seams.Count(); ++u.seamCursor)
        {
            const TrnSeamEntry seam = u.seams[u.seamCursor];
            TrnChunk* chunk = TrnChunkGet(terrain, {seam.x, seam.y});
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            TrnChunk* n = chunk->neighbors[seam.side];
            if (!n || !ChunkIsBuilt(n))
            {
                // No built neighbour to send to: the side no longer waits. Its list stays, and the
                // neighbour's build marks the seam so that its triangulation asks for the list.
                chunk->splitsToBeSent &= (uint8_t) ~(1u << seam.side);
                continue;
            }
            if (*units < 5)
                return false;
            *units -= 5;
            TrnChunkSendEdgeSplits(terrain, chunk, n, seam.side);
            // The splits change the receiver, so it is the neighbour that has to be modelled and
            // installed again, even if it was not predecimated itself.
            TrnUpdateListOnce(&u.modeling, n, CHUNK_FLAG_AWAITING_MODELING);
            TrnUpdateListOnce(&u.install, n, CHUNK_FLAG_AWAITING_INSTALL);
        }
        task->phase = 2;
        return true;
    case 2:
        for (; u.modelingCursor < u.modeling.Count(); ++u.modelingCursor)
        {
            TrnChunk* chunk = TrnChunkGet(terrain, u.modeling[u.modelingCursor]);
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
                continue;
            // Capped at 1000 for the same reason as in phase 0; here the cap takes hold at 900
            // leaves.
            const int64_t cost = std::min<int64_t>(1000, (int64_t)chunk->current.leafCount + 100);
            if (*units < cost)
                return false;
            *units -= cost;
            // A chunk modelled earlier and not installed yet is modelled again from its new triangles.
            FREE(chunk->indices);
            chunk->indices = nullptr;
            TrnChunkModel(terrain, chunk);
        }
        TrnTaskComplete(&terrain->tasks, TASK_DECIMATE);
        // The lists and their cursors are reset together. A cursor left behind would skip the
        // first entries of the next decimation. The install list is kept, as IInstallAll has yet
        // to use it.
        u.predecimated.SetCount(0);
        u.modeling.SetCount(0);
        u.seams.SetCount(0);
        u.predecimateCursor = u.seamCursor = u.modelingCursor = 0;
        return true;
    default: ASSERT_FAIL("No valid case for switch variable 'phase'");
    }
}

// Asks for 1000 units, the whole of an allowance of 1, so with less left over it waits for a fresh
// call. A chunk that is gone or not built is charged and its task completed without shading.
bool ILightStep(Terrain* terrain, int64_t* units)
{
    if (*units <= 999)
        return false;
    TrnTask* task = TrnTaskHead(&terrain->tasks, TASK_LIGHT);
    ASSERT_TEXT(task, "task");
    *units -= 1000;
    TrnChunk* chunk = TrnChunkGet(terrain, task->coord);
    if (chunk && ChunkIsBuilt(chunk))
    {
        chunk->flags &= ~CHUNK_FLAG_LIGHT_QUEUED;
        chunk->flags |= CHUNK_FLAG_LIGHTING;
        const unsigned x0 = task->coord.x * TRN_CHUNK_SIZE, y0 = task->coord.y * TRN_CHUNK_SIZE;
        TrnShadeRect(terrain, x0, y0, x0 + TRN_CHUNK_VERTEX_SIDE, y0 + TRN_CHUNK_VERTEX_SIDE);
        chunk->flags &= ~CHUNK_FLAG_LIGHTING;
    }
    TrnTaskComplete(&terrain->tasks, TASK_LIGHT);
    return true;
}

// One step of the active task; false when it lacked units.
bool IStep(Terrain* terrain, int64_t* units)
{
    switch (terrain->tasks.activeTask)
    {
    case TASK_BUILD: return IBuildStep(terrain, units);
    case TASK_PREDECIMATE: return IPredecimateStep(terrain, units);
    case TASK_DECIMATE: return IDecimateStep(terrain, units);
    case TASK_LIGHT: return ILightStep(terrain, units);
    case TASK_TEXTURE:
    {
        TrnTask* task = TrnTaskHead(&terrain->tasks, TASK_TEXTURE);
        ASSERT_TEXT(task, "task");
        return TrnTextureStep(terrain, task, units);
    }
    default: return true;
    }
}

void IInstallAll(Terrain* terrain)
{
    TrnUpdateMgr& u = terrain->update;
    for (const Coord2u& coord : u.install)
    {
        TrnChunk* chunk = TrnChunkGet(terrain, coord);
        // Holds because IUnloadRect takes a chunk off this list before unloading it.
        ASSERT_TEXT(chunk && ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
                    "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
        TrnChunkInstall(terrain, chunk);
    }
    u.install.SetCount(0);
}

// ---- The loaded rectangle -------------------------------------------------------------------------

void IRemoveFromInstall(TrnUpdateMgr& u, Coord2u coord)
{
    // Install order carries no meaning, so the entry may be replaced by another. One match is
    // enough, since TrnUpdateListOnce keeps the list free of duplicates; a missing entry means
    // flag and list disagree.
    for (unsigned i = 0; i < u.install.Count(); ++i)
        if (u.install[i].x == coord.x && u.install[i].y == coord.y)
        {
            u.install.DeleteUnordered(i);
            return;
        }
    ASSERT_FAIL("ptr != term");
}

// Takes the chunks of a rectangle out of everything that refers to them before they are unloaded:
// running tasks, queued tasks, the install list and the links of their neighbours.
void IUnloadRect(Terrain* terrain, TrnChunkRect rect)
{
    if (rect.Empty())
        return;
    TrnTaskMgr& tasks = terrain->tasks;
    if (tasks.activeTask == TASK_DECIMATE)
    {
        int64_t units = (int64_t)TRN_BUDGET_UNLIMITED * 1000;
        // A decimation under way is run to its end first, while its chunks still exist. A step
        // covers at most one phase, hence the loop; a change of the task total shows that the last
        // phase completed the task.
        while (tasks.activeTask == TASK_DECIMATE && TrnTaskHead(&tasks, TASK_DECIMATE))
        {
            const uint32_t before = tasks.total;
            IDecimateStep(terrain, &units);
            if (tasks.total != before)
                break;
        }
    }
    TrnTexMgrForgetChunk(terrain, rect);
    TrnUpdateMgr& u = terrain->update;
    for (unsigned y = rect.y0; y < rect.y1; ++y)
        for (unsigned x = rect.x0; x < rect.x1; ++x)
        {
            TrnChunk* chunk = TrnChunkGet(terrain, {x, y});
            if (!chunk)
                continue;
            // These two flags mean that the head task is already working on this chunk. Its queued
            // flag is gone, so the table of flags below would not find it.
            if (chunk->FlagTest(CHUNK_FLAG_GEOSET_DIRTY))
            {
                TrnTaskComplete(&tasks, TASK_BUILD);
                chunk->flags &= ~CHUNK_FLAG_GEOSET_DIRTY;
            }
            else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING))
            {
                TrnTexMgrAbort(terrain);
                TrnTaskComplete(&tasks, TASK_TEXTURE);
                chunk->flags &= ~CHUNK_FLAG_TEXTURING;
            }
            const struct
            {
                uint32_t flag, type;
            } queued[] = {{CHUNK_FLAG_BUILD_QUEUED, TASK_BUILD},
                          {CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE},
                          {CHUNK_FLAG_LIGHT_QUEUED, TASK_LIGHT},
                          {CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE}};
            for (const auto& q : queued)
                if (chunk->FlagTest(q.flag))
                {
                    TrnTaskCancel(&tasks, q.type, chunk->coord);
                    chunk->flags &= ~q.flag;
                }
            if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL))
                IRemoveFromInstall(u, chunk->coord);
            // Neighbours keep plain pointers to each other. Without clearing the far end, the
            // remaining chunk would point at unloaded memory, and its seam bit would wait for
            // splits that nobody can send.
            for (unsigned side = 0; side < TRN_SIDES; ++side)
                if (TrnChunk* n = chunk->neighbors[side])
                {
                    n->neighbors[side ^ 1] = nullptr;
                    n->seamBits &= (uint8_t)~(1u << (side ^ 1));
                    chunk->neighbors[side] = nullptr;
                }
            TrnChunkUnload(terrain, chunk->coord);
        }
}

void IQueueRebuildRectIfAny(Terrain* terrain, TrnChunkRect rect)
{
    if (!rect.Empty())
        IQueueRebuildRect(terrain, rect, 0);
}

void IMoveLoaded(Terrain* terrain, int cx, int cy)
{
    TrnUpdateMgr& u = terrain->update;
    const TrnPrefs& prefs = TrnPrefsGet();
    // A scale of 0 counts as 1. The rectangle is half-open, hence the + 1 on the high side: centre
    // 2 and radius 3 on a wide enough grid clamp to columns 0 up to 6, that is 0 to 5.
    int r = (int)(u.viewRadius * (prefs.rangeScale ? prefs.rangeScale : 1));
    r = r < (int)TRN_MAX_LOADED_RADIUS ? r : (int)TRN_MAX_LOADED_RADIUS;
    auto clampTo = [](int v, int hi) { return (unsigned)(v < 0 ? 0 : v > hi ? hi : v); };
    const int gx = (int)terrain->gridDims.x, gy = (int)terrain->gridDims.y;
    TrnChunkRect next = {clampTo(cx - r, gx), clampTo(cy - r, gy), clampTo(cx + r + 1, gx), clampTo(cy + r + 1, gy)};
    // A viewer far outside the grid clamps both edges to the same border. One fixed form for empty
    // makes the comparison below match while the viewer stays out there.
    if (next.Empty())
        next = {0, 0, 0, 0};
    const TrnChunkRect old = u.loaded;
    if (next.x0 == old.x0 && next.y0 == old.y0 && next.x1 == old.x1 && next.y1 == old.y1)
        return;
    const bool overlap = !old.Empty() && !next.Empty() && next.x0 < old.x1 && old.x0 < next.x1 &&
                         next.y0 < old.y1 && old.y0 < next.y1;
    if (overlap)
    {
        // The old columns outside the new ones (all old rows), then the old rows outside the new
        // ones within the shared columns; then the same for the new cells.
        const unsigned sx0 = std::max(old.x0, next.x0), sx1 = std::min(old.x1, next.x1);
        // Moving from columns 0..7 to 2..9 with the same rows gives sx0 = 2 and sx1 = 7. The first
        // call unloads columns 0 and 1, the next three hold no chunk, and of the queued strips
        // just columns 7 and 8 remain.
        IUnloadRect(terrain, {old.x0, old.y0, std::min(old.x1, next.x0), old.y1});
        IUnloadRect(terrain, {std::max(old.x0, next.x1), old.y0, old.x1, old.y1});
        IUnloadRect(terrain, {sx0, old.y0, sx1, std::min(old.y1, next.y0)});
        IUnloadRect(terrain, {sx0, std::max(old.y0, next.y1), sx1, old.y1});
        IQueueRebuildRectIfAny(terrain, {next.x0, next.y0, std::min(next.x1, old.x0), next.y1});
        IQueueRebuildRectIfAny(terrain, {std::max(next.x0, old.x1), next.y0, next.x1, next.y1});
        IQueueRebuildRectIfAny(terrain, {sx0, next.y0, sx1, std::min(next.y1, old.y0)});
        IQueueRebuildRectIfAny(terrain, {sx0, std::max(next.y0, old.y1), sx1, next.y1});
    }
    else
    {
        IUnloadRect(terrain, old);
        IQueueRebuildRectIfAny(terrain, next);
    }
    u.loaded = next;
}

} // namespace

// The flag stands for membership of the list, so a chunk is entered once however often it is
// reported. Whoever empties the list must see to the flag too.
void TrnUpdateListOnce(TArray<Coord2u>* list, TrnChunk* chunk, uint32_t flag)
{
    if (chunk->FlagTest(flag))
        return;
    chunk->flags |= flag;
    list->Add(chunk->coord);
}

void TrnUpdateRun(Terrain* terrain, uint32_t allowance)
{
    TrnUpdateMgr& u = terrain->update;
    TrnTaskMgr& tasks = terrain->tasks;
    if (u.flags & TRN_UPDATE_OFF)
        return;
    // With nothing queued, a waiting evaluation is done at once. Otherwise it is held back until
    // the active key changes in the loop below.
    if (!tasks.total && (u.flags & TRN_UPDATE_EVALUATE))
    {
        IEvaluateView(terrain);
        if (!tasks.total)
            return;
    }
    // Zero selects the manager's own allowance, the larger of budget and urgency. The product is
    // formed in 64 bits because an unlimited budget times 1000 may not fit in 32.
    if (!allowance)
        allowance = u.budget > u.urgency ? u.budget : u.urgency;
    int64_t units = (int64_t)allowance * 1000;
    // The 5000 of a jump is spent in one run and falls straight to 3; smaller values step down by
    // one, 10 to 9 and so on, and stop at 3.
    u.urgency = u.urgency == 5000 ? 3 : u.urgency > 3 ? u.urgency - 1 : 3;
    if (units <= 0)
        return;
    for (;;)
    {
        // A new key means that the tasks of the previous batch are through, so its chunks are
        // installed together and not one by one as they finish.
        const uint32_t key = TrnTaskActiveKey(&tasks);
        if (key != u.installedKey)
        {
            IInstallAll(terrain);
            u.installedKey = key;
            if (u.flags & TRN_UPDATE_EVALUATE)
                IEvaluateView(terrain);
            // Called for its effect on activeTask, not for the key: the evaluation above may have
            // queued tasks that should run first.
            TrnTaskActiveKey(&tasks);
        }
        if (tasks.activeTask == TASK_NONE)
            return;
        const bool done = IStep(terrain, &units);
        if (!tasks.total)
        {
            u.serial = 0;
            u.installedKey = TRN_INSTALLED_NONE;
        }
        // A step that could not pay or that used up the units ends the run. What remains stays
        // queued for the next call.
        if (!done || units < 1)
            return;
    }
}

void TrnUpdateFlush(Terrain* terrain)
{
    if (terrain->tasks.total)
        TrnUpdateRun(terrain, 5000);
}

void TrnUpdateInvalidate(Terrain* terrain, TrnChunkRect rect, uint32_t flags)
{
    TrnUpdateMgr& u = terrain->update;
    // A new serial gives this batch its own key, so it is installed apart from earlier work.
    ++u.serial;
    IQueueRebuildRect(terrain, rect, flags);
    // The two loaded columns to the right of the rectangle are refreshed as well: for columns 4..6
    // these are 6 and 7. Bit 1 makes the near ones rebuild.
    if (rect.x1 < u.loaded.x1)
        IQueueRetextureRect(terrain,
                            {std::max(u.loaded.x0, rect.x1), std::max(u.loaded.y0, rect.y0),
                             std::min(rect.x1 + 2, u.loaded.x1), std::min(rect.y1, u.loaded.y1)},
                            1);
}

void TrnUpdateRetexture(Terrain* terrain, TrnChunkRect rect, uint32_t flags)
{
    ++terrain->update.serial;
    IQueueRetextureRect(terrain, rect, flags);
}

void TrnUpdateWaitForChunk(Terrain* terrain, TrnChunk* chunk, uint32_t allowance)
{
    TrnUpdateMgr& u = terrain->update;
    const uint32_t flags = u.flags;
    // Updates are switched on for the wait even if the caller had them off. With the flag set
    // TrnUpdateRun returns at once, and the loop below would not end.
    u.flags &= ~TRN_UPDATE_OFF;
    if (u.urgency == 5000)
        TrnUpdateRun(terrain, 5000);
    else
        while (chunk->FlagTest(CHUNK_FLAG_PENDING) && terrain->tasks.total)
            TrnUpdateRun(terrain, allowance);
    u.flags = flags;
}

// Rounds to whole chunks with a minimum of 3: a distance of 2.4 chunks gives 2 and is raised to 3.
// The loaded rectangle follows when IMoveLoaded next runs.
void TrnUpdateSetViewRadius(Terrain* terrain, float distance)
{
    const unsigned r = MathRoundU(distance / TRN_CHUNK_WORLD);
    terrain->update.viewRadius = r > 3 ? r : 3;
}

void TrnUpdateMgrFree(Terrain* terrain)
{
    TrnUpdateMgr& u = terrain->update;
    u.install.Clear();
    u.modeling.Clear();
    u.seams.Clear();
    u.predecimated.Clear();
    FREE(u.nearBlock);
    u.nearBlock = nullptr;
}

// ---- Public ---------------------------------------------------------------------------------------

void TrnUpdate(Terrain* terrain, const Vec3& view, const Vec3& second, bool run)
{
    TrnAssertClient(terrain);
    TrnUpdateMgr& u = terrain->update;
    const Rect& r = terrain->mapRect;
    // Half-chunk cells, with rows counted down from the top edge y1. Floor, not truncation, keeps
    // positions left of the map from sharing cell 0.
    const int hx = (int)std::floor((view.x - r.x0) / TRN_HALF_CHUNK_WORLD);
    const int hy = (int)std::floor((r.y1 - view.y) / TRN_HALF_CHUNK_WORLD);
    u.flags &= ~TRN_UPDATE_UPGRADE_NEAR;
    if (view.x >= r.x0 && view.x < r.x1 && view.y > r.y0 && view.y <= r.y1)
    {
        // Inside the map hx and hy are not negative, so the remainders are 0 or 1. Cell (5, 2) is
        // chunk (2, 1), quadrant 1, and tests (2, 0), (3, 0), (3, 1) and (2, 1).
        const int cx = hx / 2, cy = hy / 2, quadrant = (hx % 2) + 2 * (hy % 2);
        for (const auto& d : s_quadrantChunks[quadrant])
            if (TrnChunk* c = IChunkAt(terrain, cx + d[0], cy + d[1]))
                if (c->FlagTest(CHUNK_FLAG_UPGRADE_PENDING))
                    u.flags |= TRN_UPDATE_UPGRADE_NEAR;
    }
    // Measured from the view of the previous call, so it must come before u.view is replaced. The
    // limit is 1536 squared: a longer jump gets urgency 5000.
    const float dx = view.x - u.view.x, dy = view.y - u.view.y, dz = view.z - u.view.z;
    uint32_t urgency = dx * dx + dy * dy + dz * dz > 2359296.0f ? 5000 : (u.flags & TRN_UPDATE_UPGRADE_NEAR) ? 10 : 3;
    // The previous call did not run, so its urgency was not spent. The larger of the two is kept,
    // and a jump is not lost to a quiet frame after it.
    if (u.flags & TRN_UPDATE_KEEP_URGENCY)
    {
        u.flags &= ~TRN_UPDATE_KEEP_URGENCY;
        urgency = urgency > u.urgency ? urgency : u.urgency;
    }
    u.urgency = urgency;
    if (!run)
        u.flags |= TRN_UPDATE_KEEP_URGENCY;
    // Crossing a half-chunk line asks for a new evaluation; the loaded rectangle moves when the
    // whole chunk changes.
    if (hx != u.viewHalf[0] || hy != u.viewHalf[1])
    {
        ++u.serial;
        u.viewHalf[0] = hx;
        u.viewHalf[1] = hy;
        const int cx = (int)std::floor((view.x - r.x0) / TRN_CHUNK_WORLD);
        const int cy = (int)std::floor((r.y1 - view.y) / TRN_CHUNK_WORLD);
        if (cx != u.viewChunk[0] || cy != u.viewChunk[1])
        {
            u.viewChunk[0] = cx;
            u.viewChunk[1] = cy;
            u.view = view;
            IMoveLoaded(terrain, cx, cy);
        }
        u.flags |= TRN_UPDATE_EVALUATE;
    }
    u.view = view;
    u.second = second;
    if (run)
        TrnUpdateRun(terrain, 0);
}

// Returns the flags as they are after the change. Switching off leaves queued tasks in place for
// when updates are on again.
uint32_t TrnEnableUpdates(Terrain* terrain, bool on)
{
    TrnAssertClient(terrain);
    terrain->update.flags = on ? terrain->update.flags & ~TRN_UPDATE_OFF : terrain->update.flags | TRN_UPDATE_OFF;
    return terrain->update.flags;
}

void TrnSetBudget(Terrain* terrain, unsigned budget)
{
    TrnAssertClient(terrain);
    ASSERT_TEXT(budget < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    static const uint32_t s_budgets[MAP_TERRAIN_BUDGETS] = {3000, 5000, TRN_BUDGET_UNLIMITED};
    // The budget competes with the urgency in TrnUpdateRun: at 3000 a jump still raises the
    // allowance to 5000, while urgencies of 3 or 10 make no difference.
    terrain->update.budget = s_budgets[budget];
}

void TrnGetModels(Terrain* terrain, unsigned visibilitySet, TArray<HGrModel>* models)
{
    TrnAssertClient(terrain);
    ASSERT_TEXT(models, "models");
    TrnUpdateMgr& u = terrain->update;
    const TrnChunkRect& rect = u.loaded;
    if (rect.Empty())
        return;
    const Rect bounds = {(float)rect.x0, (float)rect.y0, (float)rect.x1, (float)rect.y1};
    ASSERT_TEXT(MathRectIsValid(bounds), "MathRectIsValid(rect)");
    const uint32_t* rows = MapIsCreated() ? MapVisGetLevel(visibilitySet, 4, nullptr) : nullptr;
    models->Reserve(2 * (rect.x1 - rect.x0) * (rect.y1 - rect.y0));
    for (unsigned y = rect.y0; y < rect.y1; ++y)
        for (unsigned x = rect.x0; x < rect.x1; ++x)
        {
            TrnChunk* chunk = TrnChunkGet(terrain, {x, y});
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            if (rows)
            {
                // The visibility rows form a window of 32 by 25 chunks with the viewer's chunk at
                // (12, 12). A chunk two to the right and one row up is bit 14 of row 11. Chunks
                // outside the window are left out.
                const int bx = (int)x - u.viewChunk[0] + 12, by = (int)y - u.viewChunk[1] + 12;
                if (bx < 0 || by < 0 || bx >= 32 || by >= 25 || !(rows[by] >> bx & 1))
                    continue;
            }
            TrnChunkBuildOverlay(terrain, chunk);
            if (chunk->model)
                models->Add(chunk->model);
            if (chunk->overlay)
                models->Add(chunk->overlay);
        }
}

// ---- Preferences ------------------------------------------------------------------------------------

int TrnGetPref(unsigned pref)
{
    const TrnPrefs& p = TrnPrefsGet();
    switch (pref)
    {
    case TRN_PREF_REFLECTIONS: return (int)p.reflections;
    case TRN_PREF_TEX_QUALITY: return (int)p.texQuality;
    default: ASSERT_FAIL("No valid case for switch variable '\"Invalid pref\"'");
    }
}

void TrnSetPref(unsigned pref, int value)
{
    TrnPrefs& p = TrnPrefsGet();
    if (pref == TRN_PREF_REFLECTIONS)
    {
        // Stored unsigned before the check, so a negative value turns into a huge one and fails
        // the same test.
        p.reflections = (uint32_t)value;
        ASSERT_TEXT(p.reflections < MAP_PREF_REFLECTIONS_TERM, "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    }
    else if (pref == TRN_PREF_TEX_QUALITY)
    {
        p.texQuality = (uint32_t)value;
        ASSERT_TEXT(p.texQuality < MAP_PREF_TEX_QUALITY_TERM, "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    }
}

void TrnApplyPrefs(Terrain* terrain)
{
    TrnAssertClient(terrain);
    const uint32_t quality = TrnPrefsGet().texQuality;
    if (quality == terrain->tex.quality)
        return;
    // The new quality is set before the loaded chunks are queued, so their texture tasks run under
    // it. The flush then spends one large allowance on them at once.
    TrnTexMgrSetQuality(terrain, quality);
    TrnUpdateInvalidate(terrain, terrain->update.loaded, 0);
    terrain->update.flags |= TRN_UPDATE_EVALUATE;
    TrnUpdateFlush(terrain);
}

void TrnSetRangeScale(unsigned scale)
{
    // Zero is stored as 1. The stored scale is read the next time IMoveLoaded computes its
    // rectangle.
    TrnPrefsGet().rangeScale = scale ? scale : 1;
}

void TrnResetForTests()
{
    TrnPrefsGet() = TrnPrefs();
    g_trnLodReciprocal = 1.0f;
}
