// The map's collision polygons: 2-D outlines drawn by the map's authors, whose vertices mark the
// edge to the next vertex as a plain wall or as a portal open on one side or the other. They are
// input to the rebuild of the ground's path map: when the map expands its path data, the polygons
// are handed over as polylines of segment input records and as the end points of their portal
// edges. A map loaded in its expanded form needs none of this, so its component stays empty; only
// the copy made while expanding is parsed.
//
// Chunk: {u32 signature 0xfa9a8550, u8 version 0, u16 polygon count, u16 total vertex count}, then
// per polygon {u8 vertex count n, n x {i32 x, i32 y, u8 flags}}. Flag bit 0 and bit 1 make the edge
// from the vertex to the next a portal edge, open on the first or the second side. A chunk that is
// short, names another signature or version, or holds more vertices than its header's total is
// refused whole.
//
// One thread: the map's (or the expansion's).
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Props/Props.h"

constexpr uint32_t COLL_SIGNATURE = 0xfa9a8550;
constexpr uint8_t COLL_VERSION = 0;
constexpr unsigned COLL_HEADER_BYTES = 9;
constexpr unsigned COLL_VERTEX_BYTES = 9;
constexpr uint16_t COLL_FIRST_PORTAL_ID = 0x8000;

// Segment input record flags (the path expansion's polyline records).
enum : uint32_t
{
    COLL_POINT_LAST = 0x2,         // last vertex of a polyline
    COLL_POINT_PORTAL = 0x4,       // the segment to the next vertex is a portal edge
    COLL_POINT_OPEN_FIRST = 0x8,   // ... open on its first side
    COLL_POINT_OPEN_SECOND = 0x10, // ... open on its second side
};

struct CollVertex
{
    float x, y;
    uint32_t flags;
};

struct CollPolygon
{
    uint32_t index;
    uint32_t vertexCount;
    const CollVertex* vertices; // into CollData::vertices, which never grows past its reserve
    uint32_t closed;            // always 1
};

struct Collision
{
    TArray<CollPolygon> polygons{64};
    TArray<CollVertex> vertices{21};
};

Collision* CollCreate();
// Without `parse` an empty component (the load of an expanded map); with it the chunk's polygons,
// or null when the chunk is refused.
Collision* CollLoad(unsigned bytes, const void* data, bool parse);
void CollDestroy(Collision* coll); // null is ignored
// Appends each polygon as a closed polyline of records (map 0): its vertices, then its first vertex
// again ending the polyline, so that the closing edge counts like the others. The end points of
// every portal edge follow in pairs: the flagged vertex, then the next vertex of its polygon (the
// first one after the last). A null component adds nothing.
void CollExportEdges(const Collision* coll, TArray<PropCollisionPoint>* collisionPoints,
                     TArray<PropsPortalPoint>* portalPoints);

// The component's map row: created empty, loaded empty, parsed while the map expands (for the
// path expansion that follows it).
void CollRegister();
