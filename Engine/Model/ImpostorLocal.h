// Internals of impostors: the manager, target sets and impostor records.
#pragma once

#include "Engine/Model/Impostor.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"

// Describes pictures of models taken from MODEL_IMPOSTOR_ANGLES directions and shared between
// impostors. An impostor names a target set by its index, and the set, found by its key through a
// hash, holds one target per angle with that angle's rectangle, material and use figures. The
// manager holds both arrays, the sheets the rectangles are cut from and the lists of reusable ids;
// entry 0 of both arrays is reserved, so a target of 0 means no set.
struct ImpostorTarget
{
    Vec3 camera = {0, 0, 0};
    uint32_t lastUse = 0, useCount = 0;
    uint32_t width = 0, height = 0;
    HGrMaterial mtl;
    HGrTexture renderTarget;
    uint32_t status = IMP_STATUS_NOT_AVAILABLE;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int32_t maxFade = 0;
};

struct ImpSetKey
{
    MdlGeom* geom = nullptr;
    MdlSkel* skel = nullptr;
    uint32_t octant = 0;
    uint32_t variant = 0;
    bool operator==(const ImpSetKey& o) const
    {
        return geom == o.geom && skel == o.skel && octant == o.octant && variant == o.variant;
    }
};

struct ImpostorTargetSet : ImpSetKey
{
    THashLink hashLink;
    uint32_t hash = 0;
    uint32_t noLayered = 0;
    // Number of impostors sharing the set; its rectangles are freed when this falls to 0.
    uint32_t count = 0;
    uint32_t id = 0;
    uint32_t numAngles = 0;
    Vec3 centre = {0, 0, 0};
    Vec3 facing = {0, 1, 0};
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, depth = 0;
    ImpostorTarget targets[MODEL_IMPOSTOR_ANGLES];
};

struct Impostor
{
    HGrModel quad;
    HGrMaterial current; // not owned
    uint32_t numAngles = 0;
    uint32_t alpha = 0;
    uint32_t target = 0;
    Vec3 position = {0, 0, 0};
    uint32_t lastUpdate = 0;
    int32_t fade = -1; // -1 until the first update
    float tilt[2][4] = {};
    uint32_t id = 0;
    bool inUse = false;
};

struct ImpostorManager
{
    TArray<HGrTextureSheet> freeSheets{16}, fullSheets{16};
    bool enabled = false;
    // Set when sheets are created or a rectangle is allocated, so that the periodic check can skip
    // quiet periods.
    bool reorganise = false;
    TArray<Impostor*> impostors{64};
    TArray<ImpostorTargetSet*> sets{64};
    THash<ImpostorTargetSet, ImpSetKey> index;
    TArray<uint32_t> freeImpostors{64}, freeSets{64};
    uint32_t counters[IMP_COUNTERS] = {};
    uint32_t lastCheck = 0;
    uint32_t resetCount = 0;
    HGrMaterial dummyMtl;
    TArray<HGrModel> drawList{16};
    TArray<ImpostorEvictEntry> evictList{1024};
};

ImpostorManager& ImpManager();
Impostor* ImpRecord(uint32_t id);
uint32_t IImpostorTargetSetAcquire(Impostor* imp, MdlGeom* geom, MdlSkel* skel, const Vec3& position, float fx,
                                   float fy, uint32_t variant);
void IImpostorTargetSetRelease(uint32_t id);
