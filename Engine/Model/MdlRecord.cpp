// Geometry and skeleton records: creation, references, emptying and the graphics geosets.
#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Model/MdlLoadLocal.h"

#include <new>

// Creates, counts references on, empties and destroys the geometry and skeleton records, and
// builds the graphics geosets of a geometry. A record starts with no references and owns a copy of
// its name; releasing the last reference frees nothing, only destruction does. Emptying closes
// graphics handles and drops references to borrowed skeletons, leaving a record that can be filled
// again. The kind field decides which concrete type a record is cast to, so it must match the type
// that was allocated.
bool MdlRecordKey::operator==(const MdlRecordKey& other) const
{
    return kind == other.kind && !StrCmpI(name, other.name);
}

void MdlNames::Add(const char16_t* name)
{
    // The offset is taken before the append, and the terminator is stored too: adding "ab" and
    // then "c" gives offsets 0 and 3.
    offsets.Add(text.Count());
    text.Append(name, StrLen(name) + 1);
}

namespace
{

void IMdlCloseGeosets(TArray<HGrGeoset>* geosets)
{
    for (HGrGeoset& g : *geosets)
        HandleCloseSafe(g);
    geosets->Clear();
}

void IMdlFreeGeometry(MdlGeom* g)
{
    // Clearing this array also lets MdlGeometryPrepare run again for a refilled record, since it
    // returns early when the array has entries.
    IMdlCloseGeosets(&g->grGeosets);
    for (TArray<MdlPosMesh>* meshes : {&g->posMeshes, &g->keyedMeshes})
    {
        for (MdlPosMesh& m : *meshes)
            HandleCloseSafe(m.geoset);
        meshes->Clear();
    }
    g->geometryFlags = g->fileFlags = g->sections = g->headerWord4 = g->headerWord20 = 0;
    g->lodRatios[0] = g->lodRatios[1] = 0;
    g->blitWord = g->matrixCount = 0;
    g->modelSig = g->visSig = 0;
    g->lights.Clear();
    g->lightAnims.Clear();
    // Destroying and rebuilding in place resets the counters together with the arrays, so no count
    // is left describing an emptied array.
    g->layered.~MdlLayeredMtls();
    new (&g->layered) MdlLayeredMtls();
    g->binary.~MdlBinaryMtls();
    new (&g->binary) MdlBinaryMtls();
    g->cloths.Clear();
    g->lightningSystems.Clear();
    g->lightningSources.Clear();
    g->lightningTargets.Clear();
    g->geosets.Clear();
    g->streakEmitters.Clear();
    g->streakSystems.Clear();
    g->visLists.Clear();
    g->clouds.Clear();
    g->emitters.Clear();
    g->emitterCloud.Clear();
    g->emitterIndexInCloud.Clear();
    g->obstaclePlanes.Clear();
    g->obstacleDrags.Clear();
    g->obstacleTypes.Clear();
    g->texturePaths.Clear();
    g->amatPaths.Clear();
}

void IMdlFreeSkeleton(MdlSkel* s)
{
    for (MdlSkel* kin : s->kin)
        if (kin)
            MdlRecordRelease(kin);
    s->kin.Clear();
    s->skeletonFlags = s->sections = s->headerWord0 = s->headerWord4 = s->signature = 0;
    s->modelSig = s->visSig = 0;
    s->visDistance = s->linkScale = 0;
    s->attachId = s->chunkFlags = s->texAnimWord = 0;
    // These are the same defaults MdlSkeletonRecordCreate sets, so an emptied skeleton matches a
    // new one.
    for (MdlCylinder& c : s->cylinders)
        c = {36.0f, 72.0f, 0.0f};
    s->actionPoints.Clear();
    s->tracks.Clear();
    s->trackKeys.Clear();
    s->visTracks.Clear();
    s->seqKeys.Clear();
    s->sequences.Clear();
    s->deformers.Clear();
    s->eventSequences.Clear();
    s->events.Clear();
    s->keyedSounds.Clear();
    s->texAnims.Clear();
    for (TArray<MdlValueTrack>* t : {&s->colorTracks, &s->cloudScaleTracks, &s->scalarTracks, &s->byteTracks, &s->vectorTracks})
        t->Clear();
    s->attached.Clear();
    s->soundPaths.Clear();
    s->borrowedNames.Clear();
    s->attachedNames.Clear();
    s->cameras.Clear();
    s->camerasLoaded = false;
}

template <typename T>
T* IMdlRecordCreate(uint32_t kind, const char16_t* name)
{
    T* record = new T;
    record->kind = kind;
    // The record owns this copy; MdlRecordDestroy frees it.
    record->name = StrDup(name);
    return record;
}

} // namespace

MdlGeom* MdlGeometryRecordCreate(const char16_t* name)
{
    return IMdlRecordCreate<MdlGeom>(MDL_RECORD_GEOMETRY, name);
}

MdlSkel* MdlSkeletonRecordCreate(const char16_t* name)
{
    MdlSkel* s = IMdlRecordCreate<MdlSkel>(MDL_RECORD_SKELETON, name);
    for (MdlCylinder& c : s->cylinders)
        c = {36.0f, 72.0f, 0.0f};
    return s;
}

void MdlRecordAddRef(MdlRecord* record)
{
    ++record->refs;
}

void MdlRecordRelease(MdlRecord* record)
{
    // The count is unsigned, so a release too many would wrap it to a huge value instead of going
    // below 0.
    ASSERT_TEXT(record->refs, "record->refs");
    --record->refs;
}

void MdlRecordFreeContents(MdlRecord* record)
{
    if (record->kind == MDL_RECORD_GEOMETRY)
        IMdlFreeGeometry(static_cast<MdlGeom*>(record));
    else
        IMdlFreeSkeleton(static_cast<MdlSkel*>(record));
}

void MdlRecordReset(MdlRecord* record)
{
    MdlRecordFreeContents(record);
}

void MdlRecordDestroy(MdlRecord* record)
{
    // The record leaves the cache first, while its name, half of the cache key, still exists.
    MdlLoadForget(record);
    MdlRecordFreeContents(record);
    MemFree(const_cast<char16_t*>(record->name));
    // The base has no virtual destructor, so the delete must go through the concrete type.
    if (record->kind == MDL_RECORD_GEOMETRY)
        delete static_cast<MdlGeom*>(record);
    else
        delete static_cast<MdlSkel*>(record);
}

void MdlGeometryPrepare(MdlGeom* geom)
{
    // One run is final: handles that came out null are not tried again until the geometry is
    // emptied.
    if (geom->grGeosets.Count() || !geom->geosets.Count())
        return;
    const unsigned count = geom->geosets.Count();
    // Slots are ordered by level, then geoset: with 2 geosets, level 1 of geoset 1 is slot 1 * 2 +
    // 1 = 3. Slots start as null handles, which is what a skipped level keeps.
    geom->grGeosets.SetCountZero(3 * count);
    for (unsigned i = 0; i < count; ++i)
    {
        const MdlGeoset& g = geom->geosets[i];
        HGrGeoset level0 = GrGeosetCreateGroups(g.hdr.vertexCount, g.hdr.fvf, g.vertices.Ptr(), g.hdr.indexCounts[0],
                                                g.indices[0].Ptr(), g.hdr.groupCount, g.groupTransformCounts.Ptr(),
                                                g.groupTransforms.Count(), g.groupTransforms.Ptr(), 0);
        geom->grGeosets[i] = level0;
        for (unsigned level = 1; level < 3; ++level)
        {
            HGrGeoset& slot = geom->grGeosets[level * count + i];
            const HGrGeoset before = geom->grGeosets[(level - 1) * count + i];
            // A refused level leaves the later levels of that geoset null as well.
            if (!before)
                continue;
            // Index counts of 300, 300 and 120 give level 1 a duplicate of level 0's handle and
            // level 2 a geoset with its own index list. Duplicating gives each slot its own
            // handle, because emptying closes every slot separately.
            if (g.hdr.indexCounts[level] == g.hdr.indexCounts[level - 1])
                slot = HandleDuplicate(before);
            else
            {
                const TArray<uint16_t>& list = g.Indices(level);
                slot = GrGeosetCreateCopy(level0, list.Count(), list.Ptr(), 0);
            }
        }
    }
}
