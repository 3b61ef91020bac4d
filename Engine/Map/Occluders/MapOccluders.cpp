// Occluders: quads read from the component's records, found by distance through a pivot tree.
#include "Engine/Map/Occluders/MapOccluders.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Services/MsChunk.h"

#include <cmath>

namespace
{

// Parses a block of occluder quads and finds those whose centre is near a point.
// MapOccludersCreate fills the set's list, which owns the occluders, and marks the tree dirty; the
// next MapOccludersGather builds the tree, so gathering can change the set. Each tree node borrows
// up to two occluders as pivots, and further ones go down the side of the nearer pivot.
constexpr unsigned OCCLUDERS_LIST_TAG = 0;
constexpr unsigned OCCLUDERS_END_TAG = 255;

float IOccDistSq(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Deletes everything below the node but not the node itself, since the root is a member of the
// set.
void IOccFreeNodes(OccluderNode* node)
{
    for (OccluderNode*& child : node->children)
        if (child)
        {
            IOccFreeNodes(child);
            delete child;
            child = nullptr;
        }
}

void IOccInsert(OccluderNode* node, Occluder* occluder)
{
    for (;;)
    {
        if (!node->pivots[0])
        {
            node->pivots[0] = occluder;
            return;
        }
        if (!node->pivots[1])
        {
            node->pivots[1] = occluder;
            return;
        }
        const float d0 = IOccDistSq(occluder->centre, node->pivots[0]->centre);
        const float d1 = IOccDistSq(occluder->centre, node->pivots[1]->centre);
        // A tie goes to side 1. The radius grows before the descent, so radii[side] bounds the
        // distance from that pivot to every centre below it, which IOccQuery relies on.
        const unsigned side = d1 > d0 ? 0 : 1;
        const float d = std::sqrt(side ? d1 : d0);
        if (d > node->radii[side])
            node->radii[side] = d;
        if (!node->children[side])
            node->children[side] = new OccluderNode;
        node = node->children[side];
    }
}

void IOccRebuild(COccluders* set)
{
    IOccFreeNodes(&set->root);
    set->root = OccluderNode();
    for (Occluder* occluder : set->occluders)
        IOccInsert(&set->root, occluder);
    set->treeDirty = 0;
}

void IOccQuery(const OccluderNode* node, const Vec3& point, TArray<Vec3>* points, unsigned* count)
{
    const float radius = OCCLUDERS_QUERY_RADIUS;
    for (unsigned i = 0; i < 2; ++i)
    {
        const Occluder* pivot = node->pivots[i];
        if (!pivot)
            continue;
        const float d = IOccDistSq(pivot->centre, point);
        if (d <= radius * radius)
        {
            points->Append(pivot->points.Ptr(), pivot->points.Count());
            ++*count;
        }
        // By the triangle inequality, a centre within the query radius lies at most radius +
        // radii[i] from the pivot. With radii[i] = 500, the subtree is skipped once the pivot is
        // more than radius + 500 away.
        if (node->children[i] && std::sqrt(d) <= radius + node->radii[i])
            IOccQuery(node->children[i], point, points, count);
    }
}

bool IOccRead(COccluders* set, const uint8_t** p, const uint8_t* end)
{
    uint16_t count;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, p, end, OCCLUDERS_LIST_TAG, nullptr) || !MsReadU16(p, end, &count))
        return false;
    for (unsigned i = 0; i < count; ++i)
    {
        uint8_t pointCount;
        uint32_t id;
        // Checks the room for all the points at once, so the reads below need no checks; nothing
        // is allocated for this record yet if it fails.
        if (!MsReadU8(p, end, &pointCount) || !MsReadU32(p, end, &id) ||
            !MsFits(*p, end, (uint64_t)pointCount * 12))
            return false;
        Occluder* occluder = new Occluder;
        occluder->id = id;
        Vec3 sum = {0, 0, 0};
        for (unsigned k = 0; k < pointCount; ++k)
        {
            Vec3 v;
            MsReadF32(p, end, &v.x);
            MsReadF32(p, end, &v.y);
            MsReadF32(p, end, &v.z);
            occluder->points.Add(v);
            sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
        }
        // Tested after the points are read, so the next record starts at the right byte; it also
        // keeps a count of 0 away from the division below.
        if (pointCount != OCCLUDER_CORNERS)
        {
            LogMsg(LOG_ERROR, "Occluders: occluder %u has %u points, not a quad; left out", id, pointCount);
            delete occluder;
            continue;
        }
        const float n = (float)pointCount;
        occluder->centre = {sum.x / n, sum.y / n, sum.z / n};
        set->occluders.Add(occluder);
        set->treeDirty = 1;
    }
    return true;
}

} // namespace

COccluders* MapOccludersCreateEmpty()
{
    return new COccluders;
}

COccluders* MapOccludersCreate(unsigned bytes, const void* data)
{
    COccluders* set = MapOccludersCreateEmpty();
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* end = p + bytes;
    uint32_t signature = 0, version = 0;
    // The reads advance p, so the conditions must follow the order of the data. A failure at any
    // step, even after some occluders were added, drops the whole set.
    if (data && MsReadU32(&p, end, &signature) && MsReadU32(&p, end, &version) && signature == OCCLUDERS_SIGNATURE &&
        version == OCCLUDERS_VERSION && IOccRead(set, &p, end) &&
        MsChunkReadTag(MAP_STAGE_STRIP, &p, end, OCCLUDERS_END_TAG, nullptr))
        return set;
    MapOccludersDestroy(set);
    return nullptr;
}

void MapOccludersDestroy(COccluders* set)
{
    if (!set)
        return;
    IOccFreeNodes(&set->root);
    for (Occluder* occluder : set->occluders)
        delete occluder;
    delete set;
}

// Appends to points without clearing it, while count starts again from 0.
void MapOccludersGather(COccluders* set, const Vec3& point, TArray<Vec3>* points, unsigned* count)
{
    if (set->treeDirty)
        IOccRebuild(set);
    *count = 0;
    IOccQuery(&set->root, point, points, count);
}

void MapOccludersCollectModels(COccluders* set, TArray<HGrModel>*)
{
    ASSERT(set);
}

void MapOccludersRender(COccluders*)
{
    LogMsg(LOG_DEBUG, "Occlusion plane rendering is only enabled for Dev. build versions.");
}
