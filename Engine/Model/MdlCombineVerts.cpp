// Model combination: skinning groups per set, vertex runs, seam welding, the written vertices and
// triangles.
#include "Engine/Model/MdlCombineLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MdlFile.h"

#include <algorithm>
#include <cstring>

namespace mdlcombine
{

namespace
{

constexpr unsigned COMBINE_GROUP_OFFSET = 12; // the group word follows the position

uint32_t IVertexGroup(const uint8_t* vertex)
{
    uint32_t g;
    std::memcpy(&g, vertex + COMBINE_GROUP_OFFSET, 4);
    return g;
}

// The seam vertex of (keyA, keyB), created from `vertex` when new.
uint32_t ISeamVertex(Table* t, uint32_t keyA, uint32_t keyB, const uint8_t* vertex, uint32_t fvf, bool* created)
{
    // An open-addressed table of indices into seamVerts, with NONE for a free slot. Its size must
    // stay a power of two, since slots are found by masking.
    if (!t->seamHash.Count())
    {
        t->seamHash.SetCount(64);
        t->seamHash.Fill(NONE);
    }
    // At most half the slots are filled, so each probe loop meets a free one and ends. With 64
    // slots, the call that finds 32 seam vertices stored doubles the table.
    if (2 * (t->seamVerts.Count() + 1) > t->seamHash.Count())
    {
        TArray<uint32_t> bigger(64);
        bigger.SetCount(2 * t->seamHash.Count());
        bigger.Fill(NONE);
        const uint32_t mask = bigger.Count() - 1;
        for (uint32_t s = 0; s < t->seamVerts.Count(); ++s)
        {
            uint32_t at = (t->seamVerts[s].keyA + t->seamVerts[s].keyB) & mask;
            while (bigger[at] != NONE)
                at = (at + 1) & mask;
            bigger[at] = s;
        }
        t->seamHash = static_cast<TArray<uint32_t>&&>(bigger);
    }
    const uint32_t mask = t->seamHash.Count() - 1;
    // (3, 5) and (5, 3) start at the same slot, but the comparison is ordered, so they stay
    // separate.
    uint32_t at = (keyA + keyB) & mask;
    for (; t->seamHash[at] != NONE; at = (at + 1) & mask)
    {
        const SeamVertex& s = t->seamVerts[t->seamHash[at]];
        if (s.keyA == keyA && s.keyB == keyB)
        {
            *created = false;
            return t->seamHash[at];
        }
    }
    *created = true;
    const uint32_t index = t->seamVerts.Count();
    SeamVertex* s = t->seamVerts.New();
    s->keyA = keyA;
    s->keyB = keyB;
    // The first occurrence supplies position and normal; CopyVerts writes them over every copy it
    // emits, so the copies coincide.
    std::memcpy(s->position, vertex, 12);
    // The normal follows position and group word, so the stride of those two fields is its offset.
    std::memcpy(s->normal, vertex + GrFvfGetStride(fvf & (GR_FVF_POSITION | GR_FVF_GROUP)), 12);
    t->seamHash[at] = index;
    return index;
}

bool ITexCoordsMatch(uint32_t fvf, unsigned stride, const uint8_t* a, const uint8_t* b)
{
    // Without texture coordinates every occurrence agrees.
    return !(fvf & GR_FVF_TEXCOORDS(8)) || MdlFvfTexCoordsMatch(fvf, stride, a, b);
}

void IUnlinkFromGroup(GroupData* g, uint32_t copyVertex)
{
    for (unsigned i = 0; i < g->verts.Count(); ++i)
        if (g->verts[i] == copyVertex)
        {
            // The ordered delete keeps the remaining runs in the sequence CopyVerts writes them
            // in.
            g->verts.DeleteOrdered(i);
            return;
        }
}

} // namespace

// Finds or adds the group with these transforms. Sorting makes {7, 3} and {3, 7} one group; a
// repeated id is kept, so {3, 3} differs from {3}. A new group stays without flags until a caller
// marks it. Adding may move the array, so take references into set->groups after the call.
uint32_t GetGroup(ComboSet* set, unsigned count, const uint32_t* transforms)
{
    ASSERT_TEXT(count <= MAX_GROUP_TRANSFORMS, "transformCount <= MAX_TRANSFORM_IDS");
    uint32_t sorted[MAX_GROUP_TRANSFORMS];
    std::copy_n(transforms, count, sorted);
    std::sort(sorted, sorted + count);
    uint32_t h = 0;
    for (unsigned i = 0; i < count; ++i)
        h = Rotl3(h ^ sorted[i]);
    for (unsigned i = 0; i < set->groups.Count(); ++i)
    {
        const GroupData& g = set->groups[i];
        if (g.hash == h && g.transformCount == count && std::equal(sorted, sorted + count, g.transforms))
            return i;
    }
    GroupData* g = set->groups.New();
    g->hash = h;
    g->flags = 0;
    g->index = -1;
    g->transformCount = count;
    std::copy_n(sorted, count, g->transforms);
    return set->groups.Count() - 1;
}

// Translates the group numbers of cloths and geosets into indices of the set's shared list and
// marks the bones cloths and clouds use. CollectVerts reads groupMap, so this runs first. In a
// group's flags, 2 means used by a cloth and 1 means vertices are written for it.
void MapGroups(Table* t)
{
    for (ComboSet* set : t->sets)
    {
        for (const MdlCloth* cloth : set->cloths)
        {
            TArray<uint32_t>* map = set->clothGroups.New();
            unsigned at = 0;
            for (uint32_t n : cloth->groupTransformCounts)
            {
                const uint32_t* ids = cloth->transforms.Ptr() + at;
                for (uint32_t i = 0; i < n; ++i)
                    t->boneFlags[ids[i]] = 1;
                const uint32_t group = GetGroup(set, n, ids);
                set->groups[group].flags |= 2;
                map->Add(group);
                at += n;
            }
            ASSERT_TEXT(at == cloth->transCount, "transCount==cloth.transCount");
            for (unsigned b = 0; b < cloth->boneCount; ++b)
            {
                // A bone record is nine words long and starts with its transform id, which also
                // needs a group holding just that transform.
                const uint32_t id = cloth->bones[9 * b];
                t->boneFlags[id] = 1;
                set->groups[GetGroup(set, 1, &id)].flags |= 2;
            }
        }
        for (Member& m : set->members)
        {
            unsigned at = 0;
            for (uint32_t n : m.geoset->groupTransformCounts)
            {
                // Nothing is flagged here, so a geoset group that neither a written vertex nor a
                // cloth uses gets no number.
                m.groupMap.Add(GetGroup(set, n, m.geoset->groupTransforms.Ptr() + at));
                at += n;
            }
            ASSERT_TEXT(at == m.geoset->groupTransforms.Count(), "transforms==transTerm");
        }
        for (const CloudMember& c : set->clouds)
            if ((int32_t)c.cloud.words[MDL_CLOUD_TRANSFORM] > 0)
                t->boneFlags[c.cloud.words[MDL_CLOUD_TRANSFORM]] = 1;
    }
}

// Cuts each member's vertices into copy records: runs of ordinary vertices with one group, and
// single seam vertices. Ten vertices of one group with a seam at 4 give the records 0 to 3, 4, and
// 5 to 9. The records point into the geosets' vertices, which must stay in place until CopyVerts
// is done.
void CollectVerts(Table* t)
{
    for (unsigned s = 0; s < t->sets.Count(); ++s)
    {
        ComboSet* set = t->sets[s];
        for (unsigned g = 0; g < set->members.Count(); ++g)
        {
            Member& m = set->members[g];
            const MdlGeoset& geoset = *m.geoset;
            const uint8_t* base = geoset.vertices.Ptr();
            const uint32_t n = geoset.hdr.vertexCount;
            unsigned seam = 0;
            // Seam records are taken in order, so they must be sorted by vertex without
            // duplicates; one that is passed over trips the assertion after the loop.
            const auto nextSeam = [&] { return seam < geoset.seams.Count() ? geoset.seams[seam].vertex : NONE; };
            for (uint32_t i = 0; i < n;)
            {
                const uint8_t* vertex = base + (size_t)i * set->stride;
                const uint32_t groupIndex = IVertexGroup(vertex);
                const uint32_t group = m.groupMap[groupIndex];
                const uint32_t cv = t->copyVerts.Count();
                if (i != nextSeam())
                {
                    // Bones of ordinary vertices count as used. Those of seam vertices stay
                    // unmarked here, so that MergeSeamGroups can drop the ones nothing else needs.
                    for (uint32_t k = 0; k < set->groups[group].transformCount; ++k)
                        t->boneFlags[set->groups[group].transforms[k]] = 1;
                    uint32_t run = 1;
                    while (i + run < n && i + run != nextSeam() &&
                           IVertexGroup(base + (size_t)(i + run) * set->stride) == groupIndex)
                        ++run;
                    t->copyVerts.Add({run, vertex, i, g, group, NONE, false});
                    set->groups[group].verts.Add(cv);
                    set->groups[group].flags |= 1;
                    i += run;
                    continue;
                }
                const MdlSeam& record = geoset.seams[seam++];
                t->copyVerts.Add({1, vertex, i, g, group, NONE, false});
                bool created;
                const uint32_t sv = ISeamVertex(t, record.keyA, record.keyB, vertex, set->fvf, &created);
                t->seamVerts[sv].groups.Add((uint64_t)s << 32 | group);
                uint32_t match = NONE;
                // Looks for a vertex already emitted for this seam in the same set with matching
                // texture coordinates. The comparison is with the command's first vertex, not with
                // others welded to it.
                for (uint32_t cmd : t->seamVerts[sv].cmds)
                {
                    const SeamCopyCmd& c = t->seamCmds[cmd];
                    if (c.set == s && ITexCoordsMatch(set->fvf, set->stride, t->copyVerts[c.vertex].source, vertex))
                    {
                        match = cmd;
                        break;
                    }
                }
                // A welded vertex joins no group's list, so CopyVerts emits nothing for it and
                // points its remap entry at the command's vertex.
                if (match != NONE)
                    t->seamCmds[match].verts.Add(cv);
                else
                {
                    const uint32_t cmd = t->seamCmds.Count();
                    SeamCopyCmd* c = t->seamCmds.New();
                    c->vertex = cv;
                    c->group = group;
                    c->set = s;
                    t->seamVerts[sv].cmds.Add(cmd);
                    t->copyVerts[cv].seamVert = sv;
                    set->groups[group].verts.Add(cv);
                    set->groups[group].flags |= 1;
                }
                ++i;
            }
            ASSERT_TEXT(seam == geoset.seams.Count(), "seamTerm==currSeamVert");
        }
    }
}

// Gives the emitted copies of a seam vertex one common transform list, the union over its
// occurrences limited to used bones: {3, 7} and {7, 9} with 9 unused give {3, 7}. CollectVerts
// must have finished all sets, or bones marked later would be missed.
void MergeSeamGroups(Table* t)
{
    for (SeamVertex& sv : t->seamVerts)
    {
        uint32_t u[MAX_GROUP_TRANSFORMS];
        unsigned count = 0;
        for (uint64_t occurrence : sv.groups)
        {
            const GroupData& g = t->sets[(uint32_t)(occurrence >> 32)]->groups[(uint32_t)occurrence];
            for (unsigned k = 0; k < g.transformCount; ++k)
            {
                const uint32_t id = g.transforms[k];
                if (!t->boneFlags[id] || std::find(u, u + count, id) != u + count)
                    continue;
                if (count == MAX_GROUP_TRANSFORMS)
                {
                    LogMsg(LOG_ERROR, "too many seam groups for combine");
                    continue;
                }
                u[count++] = id;
            }
        }
        // None of this seam's bones is in use yet, so the copies keep their groups and the bones
        // become used. Later seam vertices see these marks, so the order of the loop matters.
        if (!count)
        {
            for (uint64_t occurrence : sv.groups)
            {
                const GroupData& g = t->sets[(uint32_t)(occurrence >> 32)]->groups[(uint32_t)occurrence];
                for (unsigned k = 0; k < g.transformCount; ++k)
                    t->boneFlags[g.transforms[k]] = 1;
            }
            continue;
        }
        for (uint32_t cmdIndex : sv.cmds)
        {
            SeamCopyCmd& cmd = t->seamCmds[cmdIndex];
            ComboSet* set = t->sets[cmd.set];
            const uint32_t group = GetGroup(set, count, u);
            if (group == cmd.group)
                continue;
            // Taken after GetGroup, which may have added to the array this refers to.
            GroupData& old = set->groups[cmd.group];
            IUnlinkFromGroup(&old, cmd.vertex);
            // With its last run gone the group loses bit 1, but a cloth's bit 2 still keeps it.
            if (!old.verts.Count())
                old.flags &= ~1u;
            set->groups[group].verts.Add(cmd.vertex);
            set->groups[group].flags |= 1;
            t->copyVerts[cmd.vertex].group = group;
            cmd.group = group;
        }
    }
}

// Numbers the flagged groups from 0 in list order: flags 1, 0, 2 give indices 0, -1, 1. This has
// to follow MergeSeamGroups, which can both empty and add groups.
void NumberGroups(Table* t)
{
    bool logged = false;
    for (ComboSet* set : t->sets)
    {
        int32_t next = 0;
        for (GroupData& g : set->groups)
            if (g.flags)
                g.index = next++;
        if (next > 256 && !logged)
        {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            FileGetDisplayName(t->skel->name, display, FILE_DISPLAY_NAME_CHARS);
            LogMsg(LOG_ERROR, "Too many groups for '%S'", display);
            logged = true;
        }
    }
}

// Writes the runs group by group and records in remap where each source vertex went, for CopyTris.
// NumberGroups must have run, since its index replaces the source's group word.
void CopyVerts(Table* t)
{
    for (ComboSet* set : t->sets)
    {
        const unsigned stride = set->stride;
        // Welded vertices take no slot, so this is an upper bound that Trim cuts down at the end.
        set->verts.SetCount(set->vertexCount * stride);
        for (Member& m : set->members)
        {
            m.remap.SetCount(m.geoset->hdr.vertexCount);
            m.remap.Fill(0);
        }
        uint32_t counter = 0;
        uint8_t* dest = set->verts.Ptr();
        const unsigned normalAt = GrFvfGetStride(set->fvf & (GR_FVF_POSITION | GR_FVF_GROUP));
        for (GroupData& g : set->groups)
            for (uint32_t cvIndex : g.verts)
            {
                const CopyVertex& cv = t->copyVerts[cvIndex];
                const uint32_t index = (uint32_t)g.index;
                for (uint32_t k = 0; k < cv.vertexCount; ++k)
                {
                    uint8_t* to = dest + (size_t)(counter + k) * stride;
                    std::memcpy(to, cv.source + (size_t)k * stride, stride);
                    std::memcpy(to + COMBINE_GROUP_OFFSET, &index, 4);
                    set->members[cv.member].remap[cv.sourceIndex + k] = counter + k;
                }
                if (cv.seamVert != NONE)
                {
                    ASSERT_TEXT(cv.vertexCount == 1, "1==cv->vertexCount");
                    const SeamVertex& sv = t->seamVerts[cv.seamVert];
                    uint8_t* to = dest + (size_t)counter * stride;
                    std::memcpy(to, sv.position, 12);
                    std::memcpy(to + normalAt, sv.normal, 12);
                    for (uint32_t cmdIndex : sv.cmds)
                    {
                        const SeamCopyCmd& cmd = t->seamCmds[cmdIndex];
                        if (cmd.vertex != cvIndex)
                            continue;
                        for (uint32_t other : cmd.verts)
                        {
                            const CopyVertex& o = t->copyVerts[other];
                            set->members[o.member].remap[o.sourceIndex] = counter;
                        }
                    }
                }
                counter += cv.vertexCount;
            }
        ASSERT_TEXT((size_t)counter * stride <= set->verts.Count(), "dstVert <= combo.verts.Term()");
        set->verts.Trim(counter * stride);
    }
}

// Passes the indices of three levels through remap, so CopyVerts comes first. Results are stored
// in 16 bits, so a set can address at most 65536 written vertices.
void CopyTris(Table* t)
{
    for (ComboSet* set : t->sets)
        for (unsigned level = 0; level < 3; ++level)
        {
            if (!set->indexCounts[level])
                continue;
            for (const Member& m : set->members)
                for (uint16_t i : m.geoset->Indices(level))
                    set->tris[level].Add((uint16_t)m.remap[i]);
            ASSERT(set->tris[level].Count() >= set->indexCounts[level]);
        }
}

// Groups {3, 7} and {9} give the counts 2, 1 and three matrices. Unflagged groups are skipped just
// as in NumberGroups, which makes a vertex's group word its position in groupCounts. Both arrays
// should arrive empty: earlier entries would shift the positions and break the sum check.
void GroupTables(const Table* t, const ComboSet* set, TArray<uint32_t>* groupCounts, TArray<uint32_t>* transforms)
{
    unsigned sum = 0;
    for (const GroupData& g : set->groups)
    {
        if (!g.flags)
            continue;
        groupCounts->Add(g.transformCount);
        sum += g.transformCount;
        for (unsigned k = 0; k < g.transformCount; ++k)
        {
            const int32_t matrix = t->transform[g.transforms[k]];
            ASSERT_TEXT(matrix != -1, "(unsigned)-1!=transformRemap[group->transforms[i]].transform");
            transforms->Add((uint32_t)matrix);
        }
    }
    ASSERT_TEXT(sum == transforms->Count(), "sum == transforms->Count()");
}

} // namespace mdlcombine
