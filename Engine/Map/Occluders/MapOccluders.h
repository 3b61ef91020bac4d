// Occluders: planar quads of a map behind which nothing needs drawing. Each frame the map asks
// for the occluders within 20000 units of the camera and hands their corners to the graphics
// core, which builds culling planes from them, four corners per quad.
//
// Payload (stripped records): {u32 signature "BCUF" 0x46554342, u32 version 1}; tag 0: u16 count,
// then count occluders {u8 pointCount, u32 id, pointCount x {f32 x, y, z}}; tag 255: the end. A
// truncated or mismatched payload answers null. An occluder that is not a quad (a point count
// other than 4) is logged and left out, since the culling reads four corners per occluder.
//
// The query walks a distance tree of the occluders' centres (two pivots per node, the radius of
// each pivot's subtree), built lazily after loading. One thread: the map's.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

constexpr uint32_t OCCLUDERS_SIGNATURE = 0x46554342;
constexpr uint32_t OCCLUDERS_VERSION = 1;
constexpr float OCCLUDERS_QUERY_RADIUS = 20000.0f;
constexpr unsigned OCCLUDER_CORNERS = 4;

struct Occluder
{
    uint32_t id;
    TArray<Vec3> points{21};
    Vec3 centre;
};

struct OccluderNode
{
    Occluder* pivots[2] = {};
    float radii[2] = {};
    OccluderNode* children[2] = {}; // left: nearer pivot 0, right: the others
};

struct COccluders
{
    TArray<Occluder*> occluders{64};
    OccluderNode root;
    uint32_t treeDirty = 1;
    uint32_t renderEnabled = 0; // nothing sets it: no debug models
};

COccluders* MapOccludersCreateEmpty();
COccluders* MapOccludersCreate(unsigned bytes, const void* data);
void MapOccludersDestroy(COccluders* set); // null is ignored
// The occluders whose centres lie within 20000 units of the point: their number in *count and
// their corners appended to points, occluder after occluder.
void MapOccludersGather(COccluders* set, const Vec3& point, TArray<Vec3>* points, unsigned* count);
// The occluders' debug models; none while renderEnabled is clear (always, in this build).
void MapOccludersCollectModels(COccluders* set, TArray<HGrModel>* models);
void MapOccludersRender(COccluders* set);
