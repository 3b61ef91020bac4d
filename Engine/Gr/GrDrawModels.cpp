/*
 * Turns a list of models into draw batches on a device's queue 2. GrDeviceDrawModels lets the
 * models put their parts into sort groups, notes the nearest depth of each shader and texture set,
 * sorts each group by its sort type and joins the groups into one walk. The walk is then cut into
 * batches whose lights fit together, and each batch is written as one block of commands. Scratch
 * arrays and depth tables are static and shared by all devices, so a draw must finish before the
 * next begins. The depth tables must cover the parts' ids before sorting, which indexes them
 * unchecked.
 */
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrCmd.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrPerf.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{

// Sort type per group: 1 for groups 1 to 3 (nearest shader first), 2 for 4 to 11 and for 15 and 16
// (farthest part first), 3 for 12 to 14 (by ids). Group 0 has type 0, which GrDrawModelsSortGroup
// rejects, and must stay empty.
constexpr uint32_t s_sortType[GR_SORTS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};
constexpr float INF = std::numeric_limits<float>::infinity();

// Outlives the call: the groups are emptied at the start of each draw, while the depth tables,
// indexed by id, only grow and may carry their values into the next call.
struct DrawState
{
    TArray<GrSubmodel*> groups[GR_SORTS] = {
        TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
        TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
        TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
        TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
        TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
        TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64)};
    std::vector<float> textureSetDepth;
    std::vector<float> shaderDepth;
};

DrawState& State()
{
    static DrawState state;
    return state;
}

// Makes `id` a valid index and leaves existing entries alone: id 7 on an empty table gives 8
// entries. The cast comes before the addition so that the sum cannot wrap at 32 bits.
void Grow(std::vector<float>* depths, uint32_t id, float fill)
{
    if (depths->size() <= id)
        depths->resize((size_t)id + 1, fill);
}

} // namespace

uint32_t GrDrawModelsGetSortType(uint32_t sortGroup)
{
    return sortGroup < GR_SORTS ? s_sortType[sortGroup] : 0;
}

namespace
{

// A part's sort keys packed into two words compared in order (hi, then lo).
struct SortKey
{
    uint64_t hi, lo;
    GrSubmodel* part;
};

// Parts with equal keys have no defined order, since SortKeys is not stable.
inline bool KeyLess(const SortKey& a, const SortKey& b)
{
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}

// Float bits that compare as unsigned in the order of the floats.
inline uint32_t Ordered(float f)
{
    // Negative floats have all bits inverted, the others get the top bit set: -1.0 (0xBF800000)
    // becomes 0x407FFFFF, 1.0 (0x3F800000) becomes 0xBF800000 and 2.0 becomes 0xC0000000.
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// In-place quicksort with its own stack instead of recursion. For n of 0 or 1 the inner loop is
// not entered.
void SortKeys(SortKey* a, int n)
{
    struct Range
    {
        // 32 entries suffice for any int count: the larger part is pushed and the smaller one
        // sorted next, so the range at hand at least halves with each push.
        int lo, hi;
    } stack[32];
    int sp = 0;
    int lo = 0, hi = n - 1;
    for (;;)
    {
        while (hi > lo)
        {
            // A copy, because the swaps may move the pivot element.
            const SortKey pivot = a[lo + (hi - lo) / 2];
            int i = lo, j = hi;
            while (i <= j)
            {
                // The scans need no bounds check: the pivot, or an element already swapped, stops
                // them. They also stop on equal keys, which keeps long runs of equal keys from
                // splitting badly.
                while (KeyLess(a[i], pivot))
                    ++i;
                while (KeyLess(pivot, a[j]))
                    --j;
                if (i <= j)
                {
                    const SortKey t = a[i];
                    a[i] = a[j];
                    a[j] = t;
                    ++i;
                    --j;
                }
            }
            if (j - lo < hi - i)
            {
                if (i < hi)
                    stack[sp++] = {i, hi};
                hi = j;
            }
            else
            {
                if (lo < j)
                    stack[sp++] = {lo, j};
                lo = i;
            }
        }
        if (!sp)
            return;
        --sp;
        lo = stack[sp].lo;
        hi = stack[sp].hi;
    }
}

// Rank of every id present, in the order of (its group depth, id): the opaque order's first and
// third keys in one word each.
void RankIds(const std::vector<float>& depth, std::vector<uint32_t>* rank, std::vector<uint32_t>* ids)
{
    // Equal depths fall back to the id, so each id gets its own rank. Ids 5, 9 and 2 with depths
    // 4, 1 and 4 sort to 9, 2, 5 and get the ranks 2, 0 and 1.
    std::sort(ids->begin(), ids->end(), [&](uint32_t a, uint32_t b) {
        return depth[a] != depth[b] ? depth[a] < depth[b] : a < b;
    });
    for (uint32_t r = 0; r < ids->size(); ++r)
        (*rank)[(*ids)[r]] = r;
}

} // namespace

// Reorders `parts` in place. The keys are computed once per part, so a comparison looks at two
// words and not at the part.
void GrDrawModelsSortGroup(GrSubmodel** parts, unsigned count, uint32_t sortType,
                           const std::vector<float>& shaderDepth,
                           const std::vector<float>& textureSetDepth)
{
    // Returns before the sort type is checked, so an invalid type goes unnoticed for groups of
    // fewer than two parts.
    if (count < 2)
        return;
    static std::vector<SortKey> keys;
    static std::vector<uint32_t> shaderRank, textureRank, shaderIds, textureIds;
    keys.resize(count);
    switch (sortType)
    {
    case 1:
    {
        // Shader ids and texture-set ids ranked by their group depths: nearest shader first,
        // its parts together, within it the nearest texture set first.
        shaderRank.assign(shaderDepth.size(), 0xFFFFFFFF);
        textureRank.assign(textureSetDepth.size(), 0xFFFFFFFF);
        shaderIds.clear();
        textureIds.clear();
        for (unsigned i = 0; i < count; ++i)
        {
            const GrSubmodel* p = parts[i];
            // 0xFFFFFFFF marks an id not yet met in this group; the 0 stored next keeps it from
            // being listed twice until RankIds writes the real rank.
            if (shaderRank[p->shaderId] == 0xFFFFFFFF)
            {
                shaderRank[p->shaderId] = 0;
                shaderIds.push_back(p->shaderId);
            }
            if (textureRank[p->textureSetId] == 0xFFFFFFFF)
            {
                textureRank[p->textureSetId] = 0;
                textureIds.push_back(p->textureSetId);
            }
        }
        RankIds(shaderDepth, &shaderRank, &shaderIds);
        RankIds(textureSetDepth, &textureRank, &textureIds);
        for (unsigned i = 0; i < count; ++i)
        {
            GrSubmodel* p = parts[i];
            // Shader rank 1 with texture rank 3 gives hi = 0x0000000100000003, so the shader
            // decides before the texture set; the frustum id breaks ties.
            keys[i] = {(uint64_t)shaderRank[p->shaderId] << 32 | textureRank[p->textureSetId],
                       p->frustumId, p};
        }
        break;
    }
    case 2:
        for (unsigned i = 0; i < count; ++i)
        {
            GrSubmodel* p = parts[i];
            // Inverting the ordered bits puts the farthest part first: depth 2.0 gives 0x3FFFFFFF,
            // depth 1.0 gives 0x407FFFFF. At equal depth the shader, texture set and frustum ids
            // decide, in that order.
            keys[i] = {(uint64_t)~Ordered(p->depth) << 32 | p->shaderId,
                       (uint64_t)p->textureSetId << 32 | p->frustumId, p};
        }
        break;
    case 3:
        for (unsigned i = 0; i < count; ++i)
        {
            GrSubmodel* p = parts[i];
            // Depth plays no part here; parts with the same shader and texture set end up side by
            // side, which saves state commands.
            keys[i] = {(uint64_t)p->shaderId << 32 | p->textureSetId, p->frustumId, p};
        }
        break;
    default:
        ASSERT_FAIL("No valid case for switch variable 's_sortType[sortGroup]'");
    }
    SortKeys(keys.data(), (int)count);
    for (unsigned i = 0; i < count; ++i)
        parts[i] = keys[i].part;
}

namespace
{

// The material values a part is drawn with: its own, or the debug object's replacement.
struct PartMaterial
{
    uint32_t shaderId, shaderFlags, textureSetId, materialFlags;
};

// Called for both the sizing and the writing of a batch, so it must give the same answer both
// times or the reserved size will not match.
PartMaterial MaterialOf(const CGrDevice* dev, const GrSubmodel* part)
{
    PartMaterial m = {part->shaderId, part->shaderFlags, part->textureSetId, part->materialFlags};
    if (dev->m_debug)
        GrDebugSelect(dev->m_debug, &m.shaderId, &m.shaderFlags, &m.textureSetId, &m.materialFlags);
    return m;
}

} // namespace

void GrDeviceDrawModels(HGrDevice device, unsigned count, const HGrModel* models, uint32_t flags)
{
    CGrDevice* dev = IGrDeviceFromHandle(device);
    ASSERT(dev);
    IGrDeviceBeginFrame(dev);
    IGrDeviceBeginSubFrame(dev);
    IGrPerfAdd(GR_COUNTER_DRAW_MODEL_CALLS, 1);
    IGrPerfAdd(GR_COUNTER_MODELS, count);

    DrawState& state = State();
    for (TArray<GrSubmodel*>& group : state.groups)
        group.SetCount(0);
    for (unsigned i = 0; i < count; ++i)
        IGrModelQueue(dev->m_id, IGrModelFromHandle(models[i]), dev->m_layerTriangles, 0xFFFFFFFF,
                      flags, state.groups);

    // Group depths: the nearest depth of every shader and texture set in this call.
    if (!(flags & 1))
    {
        // Infinity is the neutral start for the minimum taken below. With bit 0 of `flags` set,
        // the depths of earlier calls stay in force and ids new to the tables get 0.
        std::fill(state.textureSetDepth.begin(), state.textureSetDepth.end(), INF);
        std::fill(state.shaderDepth.begin(), state.shaderDepth.end(), INF);
    }
    for (int g = GR_SORTS - 1; g >= 1; --g)
        for (GrSubmodel* part : state.groups[g])
        {
            const float fill = (flags & 1) ? 0.0f : INF;
            Grow(&state.textureSetDepth, part->textureSetId, fill);
            Grow(&state.shaderDepth, part->shaderId, fill);
            if (!(flags & 1))
            {
                float& t = state.textureSetDepth[part->textureSetId];
                float& s = state.shaderDepth[part->shaderId];
                t = std::min(t, part->depth);
                s = std::min(s, part->depth);
            }
        }
    ASSERT_TEXT(!state.groups[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
    for (uint32_t g = 1; g < GR_SORTS; ++g)
        GrDrawModelsSortGroup(state.groups[g].Ptr(), state.groups[g].Count(), s_sortType[g],
                              state.shaderDepth, state.textureSetDepth);

    // The walk: groups 1 to 16 in order.
    struct Entry
    {
        GrSubmodel* part;
        uint32_t group;
    };
    // One flat list lets a batch run across group borders.
    static std::vector<Entry> walk;
    walk.clear();
    for (uint32_t g = 1; g < GR_SORTS; ++g)
        for (GrSubmodel* part : state.groups[g])
            walk.push_back({part, g});

    size_t start = 0;
    while (start < walk.size())
    {
        // Light pass: the batch ends before the first part whose lights do not fit.
        uint32_t batchMask = 0;
        size_t end = start;
        for (; end < walk.size(); ++end)
        {
            GrSubmodel* part = walk[end].part;
            // With a debug object the shader test is skipped, as the replacement shader may differ
            // from the part's own. Dynamic geometry must also have normals in its vertex format.
            const bool lit = (dev->m_debug || (part->shaderFlags & DDI_SHADER_USES_DIFFUSE)) &&
                             (part->dynamicId == DDI_INVALID_ID ||
                              (DdiDynamicGetFvf(part->dynamicId) & GR_FVF_NORMAL));
            if (!lit)
            {
                // Unlit parts join whatever batch is open and never end it.
                part->lightMask = 0;
                continue;
            }
            // batchMask gathers the lights of the batch so far. A part that does not fit is
            // collected again as the first of the next batch, with an empty mask. The first part
            // is accepted even when collecting fails; otherwise the outer loop would never
            // advance.
            if (!IGrLightCollect(dev->m_id, part->lightZone, &part->bound, &part->lightMask,
                                 &batchMask) &&
                end != start)
                break;
        }

        // Emission, sized first so that the batch is one reservation.
        unsigned bytes = sizeof(DdiCmdDrawBatch);
        {
            uint32_t shader = 0, textures = 0;
            for (size_t k = start; k < end; ++k)
            {
                const PartMaterial m = MaterialOf(dev, walk[k].part);
                // These conditions must mirror those of the writing loop. Three parts with one
                // shader and texture sets A, A, B need the header, one shader command, two
                // material commands and three draws.
                if (k == start || m.shaderId != shader)
                    bytes += sizeof(DdiCmdSetShader);
                if (k == start || m.textureSetId != textures)
                    bytes += sizeof(DdiCmdSetMaterial);
                bytes += sizeof(DdiCmdDraw);
                shader = m.shaderId;
                textures = m.textureSetId;
            }
        }
        uint8_t* out = (uint8_t*)IGrDeviceQueueAlloc(dev, 2, bytes);
        DdiCmdDrawBatch* header = (DdiCmdDrawBatch*)out;
        // The header's own size covers just the header, while batchBytes spans the whole batch,
        // header included.
        header->hdr.size = sizeof(DdiCmdDrawBatch);
        header->hdr.type = DDI_CMD_DRAW_BATCH;
        header->ambient = 0;
        header->batchBytes = bytes;
        out += sizeof(DdiCmdDrawBatch);
        uint32_t shader = 0, textures = 0, order = 0, lastGroup = 0;
        for (size_t k = start; k < end; ++k)
        {
            const GrSubmodel* part = walk[k].part;
            const PartMaterial m = MaterialOf(dev, part);
            if (k == start || m.shaderId != shader)
            {
                DdiCmdSetShader* cmd = (DdiCmdSetShader*)out;
                cmd->hdr = {sizeof(DdiCmdSetShader), DDI_CMD_SET_SHADER};
                cmd->shaderId = m.shaderId;
                cmd->shaderFlags = m.shaderFlags;
                out += sizeof *cmd;
            }
            if (k == start || m.textureSetId != textures)
            {
                DdiCmdSetMaterial* cmd = (DdiCmdSetMaterial*)out;
                cmd->hdr = {sizeof(DdiCmdSetMaterial), DDI_CMD_SET_MATERIAL};
                cmd->textureSetId = m.textureSetId;
                // Indexed by the part's own texture set, not the debug replacement, because the
                // table was grown for the parts' ids only.
                cmd->groupDepth = state.textureSetDepth[part->textureSetId];
                out += sizeof *cmd;
            }
            shader = m.shaderId;
            textures = m.textureSetId;
            const uint32_t group = walk[k].group;
            // Depth-sorted groups number each draw, other groups share one number, and each batch
            // starts again at 1. Parts of groups 1, 1, 4, 4, 12 get 1, 1, 2, 3, 4.
            if (k == start || group != lastGroup || s_sortType[group] == 2)
                ++order;
            lastGroup = group;
            DdiCmdDraw* cmd = (DdiCmdDraw*)out;
            const bool dynamic = part->dynamicId != DDI_INVALID_ID;
            cmd->hdr = {sizeof(DdiCmdDraw), dynamic ? DDI_CMD_DRAW_DYNAMIC : DDI_CMD_DRAW_GEOSET};
            DdiDrawRecord& draw = cmd->draw;
            draw.modelId = part->modelId;
            draw.part = part->index;
            draw.geometryId = dynamic ? part->dynamicId : part->geosetId;
            draw.frustumId = part->frustumId;
            draw.materialFlags = m.materialFlags;
            // Halves the four bytes at once; the mask removes the bit each byte receives from its
            // upper neighbour: 0xFF804020 becomes 0x7FC02010, then 0x7F402010. The flag is taken
            // from the part, not from the debug replacement.
            draw.color = (part->materialFlags & GR_MATERIAL_HALF_COLOR)
                             ? (part->color >> 1) & 0x7F7F7F7F
                             : part->color;
            draw.drawOrder = order;
            draw.lightMask = part->lightMask;
            // The command holds a pointer and not a copy, so the part's constants must stay in
            // place until the back end has consumed the queue.
            draw.constants = part->constants.Ptr();
            draw.constantCount = part->constants.Count();
            out += sizeof *cmd;
        }
        start = end;
    }
}
