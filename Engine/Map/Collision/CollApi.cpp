/*
 * Turns the collision chunk into polygons and those into the records the path expansion takes. A
 * plain map load goes through CollLoad without parsing and yields an empty component, while the
 * bloat row parses the chunk into the expansion state, from which CollExportEdges can write
 * polylines and portal end points. Polygons hold pointers into the shared vertex array, so that
 * array must not move while they live. Each row callback that frees a component also clears its
 * pointer, which the create and load callbacks rely on when they assert that the slot is empty.
 */
#include "Engine/Map/Collision/Coll.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/Services/MsChunk.h"

Collision* CollCreate()
{
    return new Collision;
}

void CollDestroy(Collision* coll)
{
    delete coll;
}

Collision* CollLoad(unsigned bytes, const void* data, bool parse)
{
    if (!parse)
        return CollCreate();
    const uint8_t* cursor = (const uint8_t*)data;
    const uint8_t* const end = cursor + bytes;
    // The null and length tests come before the reads, since the header fields are loaded without
    // further checks: signature at byte 0, version at 4, polygon count at 5, vertex total at 7.
    if (!data || bytes < COLL_HEADER_BYTES || LeLoad32(cursor) != COLL_SIGNATURE || cursor[4] != COLL_VERSION)
        return nullptr;
    const unsigned polygons = LeLoad16(cursor + 5);
    const unsigned total = LeLoad16(cursor + 7);
    cursor += COLL_HEADER_BYTES;

    Collision* coll = CollCreate();
    // The polygons point into the vertex array: it is reserved once and never grows past it.
    coll->vertices.Reserve(total);
    for (unsigned p = 0; p < polygons; ++p)
    {
        uint8_t count = 0;
        // Checked before any vertex is added: going past the total would make the array grow and
        // leave earlier polygons pointing at freed memory. With a total of 10 and 8 vertices
        // stored, a count of 3 is refused.
        if (!MsReadU8(&cursor, end, &count) || coll->vertices.Count() + count > total ||
            !MsFits(cursor, end, (uint64_t)count * COLL_VERTEX_BYTES))
        {
            CollDestroy(coll);
            return nullptr;
        }
        const unsigned first = coll->vertices.Count();
        // Coordinates are signed integers, so the bytes FF FF FF FF become -1.0 and not a huge
        // positive number.
        for (unsigned v = 0; v < count; ++v, cursor += COLL_VERTEX_BYTES)
            coll->vertices.Add({(float)(int32_t)LeLoad32(cursor), (float)(int32_t)LeLoad32(cursor + 4), cursor[8]});
        coll->polygons.Add({p, count, coll->vertices.Ptr() + first, 1});
    }
    return coll;
}

void CollExportEdges(const Collision* coll, TArray<PropCollisionPoint>* collisionPoints,
                     TArray<PropsPortalPoint>* portalPoints)
{
    ASSERT_TEXT(collisionPoints && portalPoints, "collisionPoints && portalPoints");
    if (!coll)
        return;
    // Ids run on across polygons: the first portal edge gets 0x8000, the next 0x8001, in the same
    // order as the pairs added to portalPoints.
    uint16_t portalId = COLL_FIRST_PORTAL_ID;
    for (const CollPolygon& polygon : coll->polygons)
    {
        const unsigned n = polygon.vertexCount;
        for (unsigned v = 0; v < n; ++v)
        {
            const CollVertex& vertex = polygon.vertices[v];
            PropCollisionPoint point = {vertex.x, vertex.y, 0, 0, 0, 0, 0};
            // Vertex flag 1 becomes 0x0C, flag 2 becomes 0x14, and both together 0x1C, a single
            // portal edge open on both sides with one id.
            if (vertex.flags & 3)
            {
                if (vertex.flags & 1)
                    point.flags |= COLL_POINT_PORTAL | COLL_POINT_OPEN_FIRST;
                if (vertex.flags & 2)
                    point.flags |= COLL_POINT_PORTAL | COLL_POINT_OPEN_SECOND;
                point.portal = portalId++;
                // The edge's two ends, within the polygon: the last vertex's edge closes it.
                const CollVertex& next = polygon.vertices[(v + 1) % n];
                portalPoints->Add({vertex.x, vertex.y});
                portalPoints->Add({next.x, next.y});
            }
            collisionPoints->Add(point);
        }
        // The polygons are closed: the polyline returns to its first vertex, so that the closing
        // edge is a wall (or the last vertex's portal) like every other.
        if (n > 1)
            collisionPoints->Add({polygon.vertices[0].x, polygon.vertices[0].y, 0, 0, COLL_POINT_LAST, 0, 0});
        else if (n == 1)
            (*collisionPoints)[collisionPoints->Count() - 1].flags |= COLL_POINT_LAST;
    }
}

namespace
{

void ICollRowCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->collision, "!map->collision");
    map->collision = CollCreate();
}

void ICollRowFree(unsigned, MapData* map)
{
    CollDestroy(map->collision);
    map->collision = nullptr;
}

bool ICollRowLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data, const char16_t*,
                  MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->collision, "!map->collision");
    map->collision = CollLoad(bytes, data, false);
    return true;
}

// Only client and full maps can be expanded. An absent or empty chunk succeeds with a null
// component, which CollExportEdges accepts; a damaged one fails the step.
bool ICollRowBloat(unsigned, unsigned mapType, unsigned bytes, const void* data, const char16_t*,
                   MapBloatState* state, MsProgress*, TArray<uint8_t>*)
{
    if (mapType != MAP_TYPE_CLIENT && mapType != MAP_TYPE_FULL)
    {
        LogMsg(LOG_ERROR, "Cannot bloat server collision data");
        return false;
    }
    // The chunk is kept as it is; the path expansion reads the parsed copy.
    CollDestroy(state->collision);
    // Cleared before parsing, so that the early return for an empty chunk does not leave a pointer
    // to the destroyed copy.
    state->collision = nullptr;
    if (!data || !bytes)
        return true;
    state->collision = CollLoad(bytes, data, true);
    if (!state->collision)
        LogMsg(LOG_ERROR, "Collision: the map's collision polygons are damaged");
    return state->collision != nullptr;
}

void ICollRowBloatFree(MapBloatState* state)
{
    CollDestroy(state->collision);
    state->collision = nullptr;
}

} // namespace

void CollRegister()
{
    // Starts from the present row, so fields not assigned below keep their values.
    MapComponentRow row = MapGetComponentRow(MAP_COMPONENT_COLLISION);
    row.create = ICollRowCreate;
    row.free = ICollRowFree;
    row.load = ICollRowLoad;
    row.write = nullptr;
    row.bloat = ICollRowBloat;
    row.bloatFree = ICollRowBloatFree;
    MapRegisterCollision(row);
}
