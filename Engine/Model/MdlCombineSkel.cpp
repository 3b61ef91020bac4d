// Model combination: action points and emitters, the reduced skeleton, clouds and cloths.
#include "Engine/Model/MdlCombineLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>

namespace mdlcombine
{

namespace
{

// The low byte has two meanings. In a source track it is the parent's 1-based number, 0 for a
// root; in a track rebuilt here it is how many entries to pop from the transform stack before this
// one is pushed.
constexpr uint32_t COMBINE_POP_MASK = 0xFF;
constexpr uint32_t COMBINE_NO_MATRIX = 0x10000000;
constexpr uint32_t COMBINE_VIEW_BITS = 0xC0000000;
constexpr uint32_t COMBINE_MAX_ACTION_POINTS = 30; // per transform, below 31

// One shape for the skeleton's action points and the parts' emitters, so both sort as a single
// list. The values are copies, because the skeleton's array is overwritten from this list.
struct SortRecord
{
    // Words 0 to 3 are the point's own data, word 4 its source transform and word 5 its visibility
    // track; an emitter has 0 in words 0 and 5.
    uint32_t words[6];
    uint32_t emitter; // NONE for the skeleton's own action points
    uint32_t source;  // the skeleton action point's index
};

void ISkeletonLog(const Table* t, const char* what)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    FileGetDisplayName(t->skel->name, display, FILE_DISPLAY_NAME_CHARS);
    LogMsg(LOG_ERROR, "Model combine: %s in skeleton '%S'", what, display);
}

} // namespace

// Gathers the points, counts them per transform, sorts them and writes them back. It must run
// before RemapTransforms, which drops transforms still flagged 0 and packs the counts into the new
// flags.
void CollectActionPoints(Table* t)
{
    MdlSkel* skel = t->skel;
    TArray<SortRecord> list(32);
    if (!(t->geom->geometryFlags & MODEL_GEOMETRY_FLAG_BLIT_ONLY))
        for (unsigned i = 0; i < skel->actionPoints.Count(); ++i)
        {
            const MdlActionPoint& ap = skel->actionPoints[i];
            list.Add({{ap.words[0], ap.words[1], ap.words[2], ap.words[3], ap.transform, ap.visTrack}, NONE, i});
        }
    // Emitters are numbered by walking sets, clouds and emitters in nested order. BuildClouds
    // repeats the same walk to look up emitterActPtMap, so neither the loops nor the order of the
    // sets may change in between.
    uint32_t emitter = 0;
    for (const ComboSet* set : t->sets)
        for (const CloudMember& c : set->clouds)
            for (const MdlEmitter& e : c.emitters)
                list.Add({{0, e.words[1], e.words[2], e.words[3], e.words[0], 0}, emitter++, NONE});
    for (const SortRecord& r : list)
    {
        // A transform that only carries a point is kept without a matrix; one already flagged 1
        // stays a deforming one.
        if (!t->boneFlags[r.words[4]])
            t->boneFlags[r.words[4]] = 2;
        ++t->actionPtCount[r.words[4]];
    }
    // The sort makes each transform's points one run, and stability keeps skeleton points ahead of
    // emitters on the same transform. Skeleton points on transforms 0 and 3 with one emitter on 0
    // give point, emitter, point, so emitterActPtMap[0] is 1.
    std::stable_sort(list.begin(), list.end(), [](const SortRecord& a, const SortRecord& b) { return a.words[4] < b.words[4]; });
    skel->actionPoints.SetCount(list.Count());
    t->emitterActPtMap.SetCount(emitter);
    t->actionPointRemap.SetCount(0);
    for (unsigned i = 0; i < list.Count(); ++i)
    {
        const SortRecord& r = list[i];
        MdlActionPoint& ap = skel->actionPoints[i];
        std::copy_n(r.words, 4, ap.words);
        ap.transform = r.words[4];
        ap.visTrack = r.words[5];
        if (r.emitter != NONE)
            t->emitterActPtMap[r.emitter] = i;
        else
            t->actionPointRemap.Add(i);
    }
    ASSERT_TEXT(t->emitterActPtMap.Count() == emitter, "j==emitterActionPointCount");
}

// Gives each transform two new numbers: geoAnimIndex counts all kept ones, transform only those
// with a matrix, and -1 means none. Bone flags 1, 0, 2, 1 give geoAnimIndex 0, -1, 1, 2 and
// transform 0, -1, -1, 1.
void RemapTransforms(Table* t)
{
    const MdlSkel* skel = t->skel;
    const unsigned count = skel->tracks.Count();
    // Every kept transform keeps its ancestors (without a matrix when they deform nothing).
    for (unsigned i = count; i-- > 0;)
    {
        if (!t->boneFlags[i])
        {
            t->transform[i] = -1;
            continue;
        }
        // The walk runs backwards so that a parent marked here is reached later and marks its own
        // parent in turn. If only index 4 is kept, with parent number 3, index 2 is marked first
        // and then passes the mark on to its own parent.
        const uint32_t parent = skel->tracks[i].flags & COMBINE_POP_MASK;
        if (parent && parent <= count && !t->boneFlags[parent - 1])
            t->boneFlags[parent - 1] = 2;
    }
    // The stack holds the path from a root to the last kept transform. It uses source numbers, so
    // parents compare directly without renumbering.
    TArray<uint32_t> stack(32); // 1-based numbers of kept transforms
    unsigned kept = 0, matrices = 0;
    bool orderLogged = false;
    for (unsigned i = 0; i < count; ++i)
    {
        const uint32_t source = skel->tracks[i].flags;
        uint32_t flags = 0;
        switch (t->boneFlags[i])
        {
            case 0:
                t->geoAnimIndex[i] = -1;
                t->transform[i] = -1;
                continue;
            case 1:
                t->transform[i] = (int32_t)matrices++;
                break;
            case 2:
                t->transform[i] = -1;
                flags = COMBINE_NO_MATRIX;
                break;
            default:
                ASSERT_FAIL("No valid case for switch variable 'BoneFlags'");
        }
        t->geoAnimIndex[i] = (int32_t)kept++;
        const uint32_t parent = source & COMBINE_POP_MASK;
        uint32_t popped = 0;
        if (!parent)
        {
            // A root closes the whole open path, so it pops everything that is left on the stack.
            popped = stack.Count();
            stack.SetCount(0);
        }
        else
        {
            // Pops until the parent is on top. With 1, 2, 3 on the stack and a next transform
            // whose parent is 1, entries 3 and 2 go and popped is 2.
            while (stack.Count() && stack[stack.Count() - 1] != parent)
            {
                stack.Pop();
                ++popped;
            }
            // The parent was not on the path, so the stack is now empty and the transform is
            // placed like a root. Only the first such case is logged.
            if (!stack.Count() && !orderLogged)
            {
                ISkeletonLog(t, "a transform whose parent is not an ancestor on the way");
                orderLogged = true;
            }
        }
        uint32_t points = t->actionPtCount[i];
        // Both counts share one flags word, so they are clamped; a pop count above 255 would
        // otherwise spill into the point count at bit 8.
        if (popped > COMBINE_POP_MASK || points > COMBINE_MAX_ACTION_POINTS)
        {
            ISkeletonLog(t, "a transform past the counts of its flags");
            popped = std::min(popped, COMBINE_POP_MASK);
            points = std::min(points, COMBINE_MAX_ACTION_POINTS);
        }
        // Of the source flags only the top two bits survive. Two pops and three points on a
        // transform without a matrix give 0x10000302, plus those bits.
        flags |= popped | points << 8 | (source & COMBINE_VIEW_BITS);
        t->newFlags[i] = flags;
        stack.Add(i + 1);
    }
    // The low byte of the chunk flags takes the depth still open after the last transform, capped
    // at 255; the other bits stay.
    t->skel->chunkFlags = (t->skel->chunkFlags & ~COMBINE_POP_MASK) | std::min(stack.Count(), COMBINE_POP_MASK);
    t->keptCount = kept;
    t->matrixCount = matrices;
}

// Compacts the track lists to the kept transforms and gives them the flags made by
// RemapTransforms, which must have run. The count is taken once up front, since the rebuild
// shrinks the skeleton's own list.
void RebuildGeoAnims(Table* t)
{
    MdlSkel* skel = t->skel;
    const unsigned count = skel->tracks.Count();
    const auto rebuild = [t, count](MdlSkel* record)
    {
        TArray<MdlTrack> tracks(32);
        for (unsigned i = 0; i < count; ++i)
            if (t->boneFlags[i])
            {
                MdlTrack track = record->tracks[i];
                track.flags = t->newFlags[i];
                tracks.Add(track);
            }
        ASSERT_TEXT(tracks.Count() == t->keptCount, "animCount==dstAnimCount");
        record->tracks = static_cast<TArray<MdlTrack>&&>(tracks);
    };
    for (MdlSkel* kin : skel->kin)
    {
        if (!kin)
            continue;
        // Bone flags and new flags are indexed by the main skeleton's transforms, so a record with
        // another count cannot be matched to them and keeps its tracks as they are.
        if (kin->tracks.Count() != count) // "srcAnimCount==kin->m_geoAnimCount"
        {
            ISkeletonLog(t, "a borrowed skeleton of another transform count");
            continue;
        }
        rebuild(kin);
    }
    rebuild(skel);
}

// Deformer lists hold 1-based transform numbers with 0 for none. Number 4 whose geoAnimIndex[3] is
// 2 becomes 3; a dropped or out-of-range number becomes 0. It runs after RebuildGeoAnims, because
// borrowed records are tested against the kept count.
void RemapTransformLists(Table* t)
{
    const auto remap = [t](MdlSkel* record)
    {
        for (MdlDeformer& d : record->deformers)
            for (uint32_t& number : d.transforms)
                number = number && number <= t->geoAnimIndex.Count() && t->geoAnimIndex[number - 1] >= 0
                             ? (uint32_t)t->geoAnimIndex[number - 1] + 1
                             : 0;
    };
    remap(t->skel);
    for (MdlSkel* kin : t->skel->kin)
        if (kin && kin->tracks.Count() == t->keptCount)
            remap(kin);
}

// Copies clouds, emitters and obstacles out of the sets into the geometry. It needs
// emitterActPtMap from CollectActionPoints, the matrix numbers from RemapTransforms and material
// indices already assigned to the sets.
void BuildClouds(Table* t)
{
    MdlGeom* geom = t->geom;
    TArray<MdlEmitter> emitters(16);
    TArray<uint32_t> cloudOf(16);
    uint32_t emitter = 0;
    for (const ComboSet* set : t->sets)
        for (const CloudMember& c : set->clouds)
        {
            const uint32_t cloudIndex = geom->clouds.Count();
            MdlCloud cloud = c.cloud;
            if ((int32_t)cloud.words[MDL_CLOUD_TRANSFORM] > 0)
                cloud.words[MDL_CLOUD_TRANSFORM] = (uint32_t)t->transform[cloud.words[MDL_CLOUD_TRANSFORM]];
            cloud.words[MDL_CLOUD_MATERIAL] = (uint32_t)set->mtlIndex;
            geom->clouds.Add(cloud);
            for (const MdlEmitter& e : c.emitters)
            {
                MdlEmitter copy = e;
                // Word 4 now links the emitter to its action point in the merged list; the counter
                // runs across all clouds and does not restart for each one.
                copy.words[4] = t->emitterActPtMap[emitter++];
                emitters.Add(copy);
                cloudOf.Add(cloudIndex);
            }
            // Planes, drags and types are parallel arrays, so a cloud with unequal counts would
            // shift the entries of every later cloud against each other.
            ASSERT_TEXT(c.planes.Count() == c.drags.Count(), "combo.obPlanes.Count()==combo.obDrags.Count()");
            ASSERT_TEXT(c.drags.Count() == c.types.Count(), "combo.obDrags.Count()==combo.obTypes.Count()");
            geom->obstaclePlanes.Append(c.planes.Ptr(), c.planes.Count());
            geom->obstacleDrags.Append(c.drags.Ptr(), c.drags.Count());
            geom->obstacleTypes.Append(c.types.Ptr(), c.types.Count());
        }
    ASSERT_TEXT(emitter == t->emitterActPtMap.Count(), "j==emitterActPtMap.Count()");
    // Emitters in the order of their action points, each with its place in its cloud.
    TArray<uint32_t> order(16);
    for (uint32_t i = 0; i < emitters.Count(); ++i)
        order.Add(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b)
                     { return (emitters[a].words[4] & 0xFF) < (emitters[b].words[4] & 0xFF); });
    // One counter per cloud gives an emitter's place among those of its cloud in the written
    // order, which can differ from the order in its source file.
    TArray<uint32_t> written(16);
    written.SetCountZero(geom->clouds.Count());
    for (uint32_t i : order)
    {
        geom->emitters.Add(emitters[i]);
        geom->emitterCloud.Add(cloudOf[i]);
        geom->emitterIndexInCloud.Add(written[cloudOf[i]]++);
    }
}

// Builds a separate record for each cloth and leaves the source untouched. Only the material and
// the transform references change; the rest is copied as it is.
void BuildCloths(Table* t)
{
    MdlGeom* geom = t->geom;
    for (const ComboSet* set : t->sets)
        for (const MdlCloth* source : set->cloths)
        {
            MdlCloth* c = geom->cloths.New();
            c->groupCount = source->groupCount;
            c->transCount = source->transCount;
            c->material = (uint32_t)set->mtlIndex;
            c->flags = source->flags;
            c->word13 = source->word13;
            c->rigidness = source->rigidness;
            c->bend = source->bend;
            c->uvCount = source->uvCount;
            c->vertexCount = source->vertexCount;
            c->indexCount = source->indexCount;
            c->lockCount = source->lockCount;
            c->boneCount = source->boneCount;
            c->softLockCount = source->softLockCount;
            c->constraintCount0 = source->constraintCount0;
            c->constraintCount1 = source->constraintCount1;
            c->level1VertexCount = source->level1VertexCount;
            c->level1IndexCount = source->level1IndexCount;
            c->groupTransformCounts.Append(source->groupTransformCounts.Ptr(), source->groupTransformCounts.Count());
            // Source ids are 0-based skeleton transforms and index the table directly, so they
            // must lie within it. The result is a matrix number, not a place among the kept
            // transforms.
            for (uint32_t id : source->transforms)
                c->transforms.Add((uint32_t)t->transform[id]);
            c->lockData.Append(source->lockData.Ptr(), source->lockData.Count());
            c->vertices.Append(source->vertices.Ptr(), source->vertices.Count());
            c->indices0.Append(source->indices0.Ptr(), source->indices0.Count());
            c->bones.Append(source->bones.Ptr(), source->bones.Count());
            // A bone takes nine words and the first is its transform, so bone 2 is patched at word
            // 18 and the other eight words stay.
            for (unsigned b = 0; b < c->boneCount; ++b)
                c->bones[9 * b] = (uint32_t)t->transform[c->bones[9 * b]];
            c->softLocks.Append(source->softLocks.Ptr(), source->softLocks.Count());
            c->constraints0.Append(source->constraints0.Ptr(), source->constraints0.Count());
            c->rest0.Append(source->rest0.Ptr(), source->rest0.Count());
            c->constraints1.Append(source->constraints1.Ptr(), source->constraints1.Count());
            c->rest1.Append(source->rest1.Ptr(), source->rest1.Count());
            c->indices1.Append(source->indices1.Ptr(), source->indices1.Count());
            c->barycentrics.Append(source->barycentrics.Ptr(), source->barycentrics.Count());
            c->triples.Append(source->triples.Ptr(), source->triples.Count());
        }
}

} // namespace mdlcombine
