// The path state's life and the import of a bloated "Path" chunk.
#include "Engine/Map/Path/PathLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include <cmath>
#include <cstring>

namespace
{

// Builds the path state from a chunk, or a state without planes from bare start points, and tears
// it down again. An import runs fixed steps over one byte cursor: a step that succeeds leaves the
// cursor at the next record, and the first refusal ends the import and destroys the half-built
// state. Within a path map, the counts come first because they size the one block into which later
// records decode as direct pointers. IImport carries ids and portal partners from map to map. Both
// ways of making a state end in MapPathPrepareState.
constexpr unsigned IMPORT_PAIR_SLOTS = 8;
constexpr unsigned IMPORT_PROP_SLOTS = 8;

// A portal waiting for (or found by) its partner: key = map << 16 | pair id.
struct IPairRef : THashKeyVal<uint32_t>
{
    THashLink link;
    MapPathPortal* portal = nullptr;
};

// Working state of one import, gone once the path maps are read. The map fields and vertices are
// set anew for each path map, while the counters and portal pairs run on across all of them.
struct IImport
{
    MapPath* path = nullptr;
    const uint8_t* end = nullptr; // of the records being read
    MapPathMap* map = nullptr;
    uint32_t mapIndex = 0;
    uint32_t mapCount = 0;
    // Runs across all path maps and is raised before use, so node ids start at 1.
    uint32_t nodeCounter = 0;
    // Runs across all path maps and is raised after use, so ids are 0 to total - 1 and the final
    // value is the trapezoid total.
    uint32_t trapezoidCounter = 0;
    uint32_t vertexCount = 0;
    // Scratch for the current path map: nodes copy the coordinates they need, so nothing points in
    // here afterwards.
    TArray<Vec2> vertices{64};
    THash<IPairRef, THashKeyVal<uint32_t>> pairs;
    // Owns the refs; the hash table only links them through IPairRef::link.
    TArray<IPairRef*> pairRefs{16};

    IImport() : pairs(LinkOffsetOf(&IPairRef::link), IMPORT_PAIR_SLOTS) {}
    ~IImport()
    {
        // The table must let go first, as its links lie inside the refs deleted below.
        pairs.Destroy();
        for (IPairRef* ref : pairRefs)
            delete ref;
    }
};

// Logs the reason and returns false in every case, so that a reader can refuse and leave in one
// statement.
bool IFail(const char* what, uint32_t a = 0, uint32_t b = 0)
{
    LogMsg(LOG_ERROR, "Path: chunk refused: %s (%u, %u)", what, a, b);
    return false;
}

// A record header of the expected tag whose declared length equals `bytes`.
bool IRecord(const uint8_t** cursor, const uint8_t* end, unsigned tag, uint64_t bytes)
{
    uint32_t length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, cursor, end, tag, &length))
        return IFail("record missing or cut", tag, length);
    if (length != bytes)
        return IFail("record length", tag, length);
    return true;
}

float LeLoadF32(const uint8_t* p)
{
    const uint32_t bits = LeLoad32(p);
    float value;
    // Copies the bits rather than casting the pointer, which would break the aliasing rules;
    // 0x3F800000 gives 1.0.
    memcpy(&value, &bits, 4);
    return value;
}

// Rounds up to a multiple of 16, so that each array in a map's block starts at a 16-byte offset:
// 40 becomes 48, while 0 and 16 stay as they are.
size_t IAlign(size_t bytes)
{
    return (bytes + 15) & ~(size_t)15;
}

// Trapezoids and start points lie within the build's bound; a vertex need only be a number, as the
// Y nodes' vertices stand anywhere on their line.
bool IInBound(float v)
{
    // A NaN fails too, since any comparison with it is false; no separate finiteness test is
    // needed.
    return std::fabs(v) <= MAPPATH_COORD_LIMIT + 1;
}

bool IFinite(float v)
{
    return std::isfinite(v);
}

// All arrays of a path map share one block, so one free releases them. The reset then clears the
// pointers that led into it.
void IMapFree(MapPathMap* map)
{
    FREE(map->block);
    *map = MapPathMap();
}

// Tag 0: the counts, checked against the bytes left, and the block.
bool IReadCounts(IImport* im, const uint8_t** cursor)
{
    if (!IRecord(cursor, im->end, MAPPATH_TAG_COUNTS, MAPPATH_COUNTS_BYTES))
        return false;
    uint32_t c[8];
    for (uint32_t& v : c)
    {
        v = LeLoad32(*cursor);
        *cursor += 4;
    }
    const uint32_t starts = c[0], vertices = c[1], trapezoids = c[2], xNodes = c[3], yNodes = c[4],
                   sinks = c[5], portals = c[6], list = c[7];
    // Every element takes bytes of the records that follow: a count cannot exceed what is left.
    const uint64_t need = (uint64_t)starts * MAPPATH_START_POINT_BYTES + (uint64_t)vertices * MAPPATH_VERTEX_BYTES +
                          (uint64_t)trapezoids * MAPPATH_TRAPEZOID_BYTES + (uint64_t)xNodes * MAPPATH_X_NODE_BYTES +
                          (uint64_t)yNodes * MAPPATH_Y_NODE_BYTES + (uint64_t)sinks * MAPPATH_SINK_BYTES +
                          (uint64_t)portals * MAPPATH_PORTAL_BYTES + (uint64_t)list * MAPPATH_LIST_ENTRY_BYTES;
    // Must pass before anything is allocated, as this is what ties the allocation sizes to the
    // bytes really present. The sum is taken in 64 bits, and the value logged is capped to fit 32.
    if (!MsFits(*cursor, im->end, need))
        return IFail("counts exceed the chunk", im->mapIndex, (uint32_t)std::min<uint64_t>(need, 0xFFFFFFFF));
    // The largest index is then MAPPATH_NO_PORTAL - 1, so the "no portal" mark can never name a
    // real portal.
    if (portals > MAPPATH_NO_PORTAL)
        return IFail("portal count", im->mapIndex, portals);
    // Keeps the running ids from wrapping across path maps, which would give two trapezoids or two
    // nodes the same id.
    if ((uint64_t)im->trapezoidCounter + trapezoids >= 0xFFFFFFFFull ||
        (uint64_t)im->nodeCounter + xNodes + yNodes + sinks >= 0xFFFFFFFFull)
        return IFail("too many trapezoids or nodes", im->mapIndex, trapezoids);
    MapPathMap* map = im->map;
    map->startPointCount = starts;
    map->trapezoidCount = trapezoids;
    map->xNodeCount = xNodes;
    map->yNodeCount = yNodes;
    map->sinkNodeCount = sinks;
    map->trapezoidListCount = list;
    map->portalCount = portals;
    im->vertexCount = vertices;
    // Resized for each path map; vertex indices are local to their map.
    im->vertices.SetCount(vertices);

    // Each offset is the previous one plus that array's padded size. An empty array adds nothing
    // and shares its offset with the next, so its pointer is set but must not be read: the counts
    // decide.
    const size_t offStarts = 0;
    const size_t offTraps = offStarts + IAlign((size_t)starts * sizeof(Vec2));
    const size_t offX = offTraps + IAlign((size_t)trapezoids * sizeof(MapPathTrapezoid));
    const size_t offY = offX + IAlign((size_t)xNodes * sizeof(MapPathXNode));
    const size_t offSinks = offY + IAlign((size_t)yNodes * sizeof(MapPathYNode));
    const size_t offList = offSinks + IAlign((size_t)sinks * sizeof(MapPathSinkNode));
    const size_t offPortals = offList + IAlign((size_t)list * sizeof(MapPathTrapezoid*));
    const size_t total = offPortals + IAlign((size_t)portals * sizeof(MapPathPortal));
    uint8_t* block = (uint8_t*)ALLOC(total ? total : 16);
    // Stored at once, so that a refusal in any later record still frees the block when the state
    // is destroyed.
    map->block = block;
    map->startPoints = (Vec2*)(block + offStarts);
    map->trapezoids = (MapPathTrapezoid*)(block + offTraps);
    map->xNodes = (MapPathXNode*)(block + offX);
    map->yNodes = (MapPathYNode*)(block + offY);
    map->sinkNodes = (MapPathSinkNode*)(block + offSinks);
    map->trapezoidList = (MapPathTrapezoid**)(block + offList);
    map->portals = (MapPathPortal*)(block + offPortals);
    return true;
}

// Reads x, then y, and applies the caller's test to both. The cursor moves 8 bytes even when the
// test fails, which does no harm as a failure ends the import.
bool IReadPoint(const uint8_t** cursor, Vec2* point, bool (*check)(float))
{
    point->x = LeLoadF32(*cursor);
    point->y = LeLoadF32(*cursor + 4);
    *cursor += 8;
    return check(point->x) && check(point->y);
}

// Tag 11 declares 16 bytes a point and holds 8: it is read by its count, never skipped by its
// length, so that its declared length is neither trusted nor held against the chunk.
bool IReadStartPoints(IImport* im, const uint8_t** cursor)
{
    // Works on a copy of the cursor, which is handed back only after the last point has passed.
    const uint8_t* p = *cursor;
    if (!MsFits(p, im->end, MS_CHUNK_HEADER_BYTES) || p[0] != MAPPATH_TAG_START_POINTS)
        return IFail("start point record missing", im->mapIndex);
    p += MS_CHUNK_HEADER_BYTES;
    const uint32_t count = im->map->startPointCount;
    if (!MsFits(p, im->end, (uint64_t)count * MAPPATH_START_POINT_BYTES))
        return IFail("start points cut", im->mapIndex, count);
    for (uint32_t i = 0; i < count; ++i)
        if (!IReadPoint(&p, &im->map->startPoints[i], IInBound))
            return IFail("start point not finite", im->mapIndex, i);
    *cursor = p;
    return true;
}

bool IReadVertices(IImport* im, const uint8_t** cursor)
{
    if (!IRecord(cursor, im->end, MAPPATH_TAG_VERTICES, (uint64_t)im->vertexCount * MAPPATH_VERTEX_BYTES))
        return false;
    for (uint32_t i = 0; i < im->vertexCount; ++i)
        if (!IReadPoint(cursor, &im->vertices[i], IFinite))
            return IFail("vertex not finite", im->mapIndex, i);
    return true;
}

// Turns an index into a pointer within the current map; 0xFFFFFFFF stands for no neighbour and
// gives null. The target may be a trapezoid not read yet, since only its address is taken and the
// block is already laid out.
bool INeighbour(IImport* im, uint32_t index, MapPathTrapezoid** out)
{
    if (index == 0xFFFFFFFF)
    {
        *out = nullptr;
        return true;
    }
    if (index >= im->map->trapezoidCount)
        return IFail("neighbour index", im->mapIndex, index);
    *out = &im->map->trapezoids[index];
    return true;
}

// The portal records come later in the chunk, so the index is checked against the declared count
// and kept as an index. MAPPATH_NO_PORTAL passes unchanged.
bool IPortalIndex(IImport* im, uint16_t index, uint16_t* out)
{
    if (index != MAPPATH_NO_PORTAL && index >= im->map->portalCount)
        return IFail("portal index", im->mapIndex, index);
    *out = index;
    return true;
}

bool IReadTrapezoids(IImport* im, const uint8_t** cursor)
{
    MapPathMap* map = im->map;
    if (!IRecord(cursor, im->end, MAPPATH_TAG_TRAPEZOIDS, (uint64_t)map->trapezoidCount * MAPPATH_TRAPEZOID_BYTES))
        return false;
    for (uint32_t i = 0; i < map->trapezoidCount; ++i)
    {
        const uint8_t* p = *cursor;
        MapPathTrapezoid& t = map->trapezoids[i];
        // The id is unique over all path maps, not an index into this one: if the first map has 10
        // trapezoids, the second map's first gets id 10.
        t.id = im->trapezoidCounter++;
        if (!INeighbour(im, LeLoad32(p), &t.above[0]) || !INeighbour(im, LeLoad32(p + 4), &t.above[1]) ||
            !INeighbour(im, LeLoad32(p + 8), &t.below[0]) || !INeighbour(im, LeLoad32(p + 12), &t.below[1]) ||
            !IPortalIndex(im, LeLoad16(p + 16), &t.portalLeft) || !IPortalIndex(im, LeLoad16(p + 18), &t.portalRight))
            return false;
        t.yTop = LeLoadF32(p + 20);
        t.yBottom = LeLoadF32(p + 24);
        t.xTopLeft = LeLoadF32(p + 28);
        t.xTopRight = LeLoadF32(p + 32);
        t.xBottomLeft = LeLoadF32(p + 36);
        t.xBottomRight = LeLoadF32(p + 40);
        *cursor += MAPPATH_TRAPEZOID_BYTES;
        // Walks and searches rely on the shape: finite, top not below bottom, edges not reversed.
        if (!IInBound(t.yTop) || !IInBound(t.yBottom) || !IInBound(t.xTopLeft) || !IInBound(t.xTopRight) ||
            !IInBound(t.xBottomLeft) || !IInBound(t.xBottomRight) || t.yTop < t.yBottom || t.xTopRight < t.xTopLeft ||
            t.xBottomRight < t.xBottomLeft)
            return IFail("trapezoid shape", im->mapIndex, i);
    }
    return true;
}

// The root is given only by its kind and is the first node of that kind's array. The nodes
// themselves are read later, so just the address is taken here. A kind whose array is empty is
// refused, save for the sink kind on a map with no trapezoids and no nodes.
bool IReadRoot(IImport* im, const uint8_t** cursor)
{
    if (!IRecord(cursor, im->end, MAPPATH_TAG_ROOT, 1))
        return false;
    const uint8_t kind = **cursor;
    *cursor += 1;
    MapPathMap* map = im->map;
    switch (kind)
    {
    case MAPPATH_X_NODE: map->root = map->xNodeCount ? &map->xNodes[0] : nullptr; break;
    case MAPPATH_Y_NODE: map->root = map->yNodeCount ? &map->yNodes[0] : nullptr; break;
    case MAPPATH_SINK_NODE: map->root = map->sinkNodeCount ? &map->sinkNodes[0] : nullptr; break;
    default: return IFail("root kind", im->mapIndex, kind);
    }
    // A plane whose start points reach nothing is written without nodes and loads empty.
    const bool empty = kind == MAPPATH_SINK_NODE && !map->trapezoidCount && !map->xNodeCount && !map->yNodeCount &&
                       !map->sinkNodeCount;
    if (!map->root && !empty)
        return IFail("root node missing", im->mapIndex, kind);
    return true;
}

// MapPathDecodeNode returns null both for "no node" and for an index out of range; comparing the
// reference tells the two apart, and only the second is refused. Children may lie further on in
// the arrays, as the counts alone bound them.
bool IChild(IImport* im, uint32_t reference, const MapPathNode** out)
{
    *out = MapPathDecodeNode(*im->map, reference);
    if (!*out && reference != MAPPATH_NO_NODE)
        return IFail("node reference", im->mapIndex, reference);
    return true;
}

bool IVertex(IImport* im, uint32_t index, Vec2* out)
{
    if (index >= im->vertexCount)
        return IFail("vertex index", im->mapIndex, index);
    *out = im->vertices[index];
    return true;
}

bool IReadXNodes(IImport* im, const uint8_t** cursor)
{
    MapPathMap* map = im->map;
    if (!IRecord(cursor, im->end, MAPPATH_TAG_X_NODES, (uint64_t)map->xNodeCount * MAPPATH_X_NODE_BYTES))
        return false;
    for (uint32_t i = 0; i < map->xNodeCount; ++i)
    {
        const uint8_t* p = *cursor;
        MapPathXNode& n = map->xNodes[i];
        n.type = MAPPATH_X_NODE;
        // X, Y and sink nodes draw on the same counter in the order they are read. With 2 X nodes
        // and 1 Y node in the first map, the ids are 1, 2 and 3.
        n.id = ++im->nodeCounter;
        Vec2 a, b;
        if (!IVertex(im, LeLoad32(p), &a) || !IVertex(im, LeLoad32(p + 4), &b) ||
            !IChild(im, LeLoad32(p + 8), &n.child[0]) || !IChild(im, LeLoad32(p + 12), &n.child[1]))
            return false;
        // The segment is kept as its first vertex and the direction to the second: from (1, 2) to
        // (4, 6) gives x 1, y 2, dx 3, dy 4. Swapping the vertices would reverse the direction.
        n.x = a.x;
        n.y = a.y;
        n.dx = b.x - a.x;
        n.dy = b.y - a.y;
        *cursor += MAPPATH_X_NODE_BYTES;
    }
    return true;
}

bool IReadYNodes(IImport* im, const uint8_t** cursor)
{
    MapPathMap* map = im->map;
    if (!IRecord(cursor, im->end, MAPPATH_TAG_Y_NODES, (uint64_t)map->yNodeCount * MAPPATH_Y_NODE_BYTES))
        return false;
    for (uint32_t i = 0; i < map->yNodeCount; ++i)
    {
        const uint8_t* p = *cursor;
        MapPathYNode& n = map->yNodes[i];
        n.type = MAPPATH_Y_NODE;
        n.id = ++im->nodeCounter;
        Vec2 a;
        // A Y node is given by one vertex, where an X node needs two, so its child references
        // start 4 bytes into the record.
        if (!IVertex(im, LeLoad32(p), &a) || !IChild(im, LeLoad32(p + 4), &n.child[0]) ||
            !IChild(im, LeLoad32(p + 8), &n.child[1]))
            return false;
        n.x = a.x;
        n.y = a.y;
        *cursor += MAPPATH_Y_NODE_BYTES;
    }
    return true;
}

bool IReadSinks(IImport* im, const uint8_t** cursor)
{
    MapPathMap* map = im->map;
    if (!IRecord(cursor, im->end, MAPPATH_TAG_SINKS, (uint64_t)map->sinkNodeCount * MAPPATH_SINK_BYTES))
        return false;
    for (uint32_t i = 0; i < map->sinkNodeCount; ++i)
    {
        MapPathSinkNode& n = map->sinkNodes[i];
        n.type = MAPPATH_SINK_NODE;
        n.id = ++im->nodeCounter;
        const uint32_t index = LeLoad32(*cursor);
        *cursor += 4;
        // A sink has no "none" value: each must name a trapezoid of this map, so the pointer is
        // never null after a successful import.
        if (index >= map->trapezoidCount)
            return IFail("sink trapezoid index", im->mapIndex, index);
        n.trapezoid = &map->trapezoids[index];
    }
    return true;
}

// Fills the table of trapezoid pointers from which portals take their runs, and so must be read
// before them. An entry may repeat, as only its range is checked.
bool IReadList(IImport* im, const uint8_t** cursor)
{
    MapPathMap* map = im->map;
    if (!IRecord(cursor, im->end, MAPPATH_TAG_TRAPEZOID_LIST,
                 (uint64_t)map->trapezoidListCount * MAPPATH_LIST_ENTRY_BYTES))
        return false;
    for (uint32_t i = 0; i < map->trapezoidListCount; ++i)
    {
        const uint32_t index = LeLoad32(*cursor);
        *cursor += 4;
        if (index >= map->trapezoidCount)
            return IFail("trapezoid list entry", im->mapIndex, index);
        map->trapezoidList[i] = &map->trapezoids[index];
    }
    return true;
}

// Reads the portals and joins each to its partner, whichever of the two comes first. The pointers
// stored in both directions hold because the map blocks do not move once allocated. A portal whose
// partner does not turn up keeps a null pair.
bool IReadPortals(IImport* im, const uint8_t** cursor)
{
    MapPathMap* map = im->map;
    if (!IRecord(cursor, im->end, MAPPATH_TAG_PORTALS, (uint64_t)map->portalCount * MAPPATH_PORTAL_BYTES))
        return false;
    for (uint32_t i = 0; i < map->portalCount; ++i)
    {
        const uint8_t* p = *cursor;
        *cursor += MAPPATH_PORTAL_BYTES;
        const uint32_t count = LeLoad16(p), first = LeLoad16(p + 2), otherMap = LeLoad16(p + 4), pairId = LeLoad16(p + 6);
        MapPathPortal& portal = map->portals[i];
        portal.map = (uint16_t)im->mapIndex;
        portal.otherMap = (uint16_t)otherMap;
        portal.flags = p[8];
        portal.pair = nullptr;
        portal.trapezoidCount = count;
        // Both values come from 16 bits, so their sum cannot overflow 32. The run must end within
        // the list: first 6 and count 4 need at least 10 entries.
        if (count >= MAPPATH_MAX_PORTAL_TRAPEZOIDS || first + count > map->trapezoidListCount)
            return IFail("portal trapezoid run", im->mapIndex, i);
        if (otherMap >= im->mapCount)
            return IFail("portal map", im->mapIndex, otherMap);
        // The portal borrows a slice of the map's list and owns nothing.
        portal.trapezoids = map->trapezoidList + first;

        // The partner's key holds the other map and the same pair id. A portal in map 2 leading to
        // map 5 with id 7 looks for 0x00050007 and enters itself as 0x00020007, which is what its
        // partner in map 5 will look for.
        const uint32_t wanted = otherMap << 16 | pairId;
        // The search comes before this portal is entered, or a portal leading to its own map would
        // find itself.
        IPairRef* found = im->pairs.Find(wanted, THashKeyVal<uint32_t>(wanted));
        IPairRef* ref = new IPairRef;
        ref->SetValue(im->mapIndex << 16 | pairId);
        ref->portal = &portal;
        // Ownership is taken before any later return, so that a refusal does not leak the ref.
        im->pairRefs.Add(ref);
        im->pairs.Add(ref, ref->GetValue());
        if (found)
        {
            // A partner already joined would lose its first link if a third portal claimed it.
            if (found->portal->pair)
                return IFail("portal paired twice", im->mapIndex, pairId);
            found->portal->pair = &portal;
            portal.pair = found->portal;
        }
    }
    return true;
}

// The order is that of the chunk and also what the readers depend on: counts before all else,
// vertices before the nodes that copy them, the list before the portals that slice it. The first
// failure stops the chain.
bool IReadMap(IImport* im, const uint8_t** cursor)
{
    return IReadCounts(im, cursor) && IReadStartPoints(im, cursor) && IReadVertices(im, cursor) &&
           IReadTrapezoids(im, cursor) && IReadRoot(im, cursor) && IReadXNodes(im, cursor) &&
           IReadYNodes(im, cursor) && IReadSinks(im, cursor) && IReadList(im, cursor) && IReadPortals(im, cursor);
}

// Looks at the sequence first, so that an unfinished save is reported as such rather than as a
// wrong signature or version.
bool IReadHeader(const uint8_t** cursor, const uint8_t* end)
{
    if (!MsFits(*cursor, end, MAPPATH_HEADER_BYTES))
        return IFail("header cut");
    const uint32_t signature = LeLoad32(*cursor), version = LeLoad32(*cursor + 4), sequence = LeLoad32(*cursor + 8);
    *cursor += MAPPATH_HEADER_BYTES;
    if (sequence == MAPPATH_SEQUENCE_FAST_SAVE)
        return IFail("sequence of an unfinished save", sequence);
    if (signature != MAPPATH_CHUNK_SIGNATURE || version != MAPPATH_CHUNK_VERSION)
        return IFail("signature or version", signature, version);
    return true;
}

// Reads the record that holds all path maps. The maps must fill its declared length exactly; bytes
// left over are refused as a sign that the cursor and the data disagree.
bool IReadMaps(MapPath* path, const uint8_t** cursor, const uint8_t* end, MsProgress* progress)
{
    uint32_t length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, cursor, end, MAPPATH_TAG_MAPS, &length))
        return IFail("path map record missing or cut", length);
    IImport im;
    im.path = path;
    // Bounds the reads by this record rather than by the whole chunk, so a map cannot run on into
    // the props.
    im.end = *cursor + length;
    uint32_t mapCount = 0;
    if (!MsReadU32(cursor, im.end, &mapCount))
        return IFail("path map count cut");
    // Every path map takes at least its ten record headers; portals name maps in 16 bits.
    if (mapCount > MAPPATH_NO_PORTAL || !MsFits(*cursor, im.end, (uint64_t)mapCount * 10 * MS_CHUNK_HEADER_BYTES))
        return IFail("path map count", mapCount);
    im.mapCount = mapCount;
    MapPathStaticData* data = path->staticData;
    // Sized once before the loop, since im.map points into this array while a map is read.
    data->map.SetCount(mapCount);
    for (uint32_t i = 0; i < mapCount; ++i)
    {
        im.map = &data->map[i];
        im.mapIndex = i;
        if (!IReadMap(&im, cursor))
            return false;
        if (progress)
            MsProgressSetFraction(progress, (float)(i + 1) / (float)mapCount);
    }
    if (*cursor != im.end)
        return IFail("path map record length", length);
    data->trapezoidTotal = im.trapezoidCounter;
    return true;
}

// Gives path maps their prop index and layer and enters them in the lookup by that pair. Equal
// entries next to each other are layers of one prop: entries 0, 5, 5, 7 give map 1 prop 5 layer 0,
// map 2 prop 5 layer 1 and map 3 prop 7 layer 0.
bool IReadProps(MapPath* path, const uint8_t** cursor, const uint8_t* end)
{
    uint32_t length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, cursor, end, MAPPATH_TAG_PROPS, &length))
        return IFail("prop record missing or cut", length);
    const uint8_t* recordEnd = *cursor + length;
    uint16_t count = 0;
    if (!MsReadU16(cursor, recordEnd, &count) || !MsFits(*cursor, recordEnd, 2ull * count))
        return IFail("prop record cut", count);
    MapPathStaticData* data = path->staticData;
    // Entry i belongs to path map i, so a surplus entry would index past the maps. Fewer entries
    // are accepted, and the maps beyond them are not touched here.
    if (count > data->map.Count())
        return IFail("more props than path maps", count, data->map.Count());
    // Map 0 gets -1 for both and is not entered in the lookup; the loop starts at 1 and does not
    // use entry 0 as a prop.
    if (data->map.Count())
        data->map[0].propIndex = data->map[0].propLayer = -1;
    // Allocated at full size before any entry is added, because the lookup links the entries in
    // place and they must not move.
    data->propEntries.reset(new MapPathPropEntry[count ? count : 1]);
    for (uint32_t i = 1; i < count; ++i)
    {
        const uint16_t entry = LeLoad16(*cursor + 2 * i);
        const uint16_t previous = LeLoad16(*cursor + 2 * (i - 1));
        MapPathMap& map = data->map[i];
        map.propIndex = entry;
        // For i == 1 the layer is 0 even if entry 0 holds the same value, as map 0 is no prop and
        // its layer is -1.
        map.propLayer = (i == 1 || entry != previous) ? 0 : data->map[i - 1].propLayer + 1;
        MapPathPropEntry& prop = data->propEntries[i];
        // Index in the high 16 bits, layer in the low: prop 5 layer 1 is 0x00050001.
        const uint32_t key = (uint32_t)map.propIndex << 16 | (uint32_t)map.propLayer;
        prop.SetValue(key);
        prop.map = i;
        data->props.Add(&prop, key);
    }
    *cursor = recordEnd;
    return true;
}

// The grid is parsed within its own record, and the cursor then goes to the record's declared end
// wherever the parser stopped.
bool IReadObstacles(MapPath* path, const uint8_t** cursor, const uint8_t* end)
{
    uint32_t length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, cursor, end, MAPPATH_TAG_OBSTACLES, &length))
        return IFail("obstacle record missing or cut", length);
    const uint8_t* recordEnd = *cursor + length;
    if (!MapPathObstacleGridRead(cursor, recordEnd, &path->staticData->obstacles))
        return IFail("obstacle grid", length);
    *cursor = recordEnd;
    return true;
}

bool IReadChecksum(MapPath* path, const uint8_t** cursor, const uint8_t* end)
{
    if (!IRecord(cursor, end, MAPPATH_TAG_CHECKSUM, 5))
        return false;
    // Of the five bytes only the last is kept, as a flag: any value but 0 becomes 1. The first
    // four are passed over without a comparison.
    path->staticData->outOfSync = (*cursor)[4] ? 1 : 0;
    *cursor += 5;
    return true;
}

bool IReadEnd(const uint8_t** cursor, const uint8_t* end)
{
    return IRecord(cursor, end, MAPPATH_TAG_END, 0);
}

// The blocks are raw pointers that no destructor here is relied on to free, so they go first. The
// lookup is emptied before the delete because its links lie in propEntries, which the static data
// owns.
void IStaticDataDestroy(MapPathStaticData* data)
{
    for (MapPathMap& map : data->map)
        IMapFree(&map);
    data->props.Destroy();
    delete data;
}

// Makes a state that MapPathDestroy can take at any point of an import: the lookup and the node
// pool are set up before any record is read. A null mapId leaves the id as constructed.
MapPath* IStateNew(const uint32_t mapId[4])
{
    MapPath* path = new MapPath;
    path->staticData = new MapPathStaticData;
    if (mapId)
        memcpy(path->staticData->mapId, mapId, sizeof(path->staticData->mapId));
    path->staticData->props.Init(LinkOffsetOf(&MapPathPropEntry::link), IMPORT_PROP_SLOTS);
    PoolInit(&path->nodePool);
    return path;
}

} // namespace

// References share one number space split by kind: X nodes from 0, then Y nodes, then sinks, each
// less its range's base. MAPPATH_FIRST_Y_NODE_INDEX + 3 is yNodes[3], or null if the map has three
// Y nodes or fewer. "No node" is tested first, so that it is not taken for an index.
const MapPathNode* MapPathDecodeNode(const MapPathMap& map, uint32_t reference)
{
    if (reference == MAPPATH_NO_NODE)
        return nullptr;
    if (reference >= MAPPATH_FIRST_SINK_NODE_INDEX)
    {
        const uint32_t index = reference - MAPPATH_FIRST_SINK_NODE_INDEX;
        return index < map.sinkNodeCount ? &map.sinkNodes[index] : nullptr;
    }
    if (reference >= MAPPATH_FIRST_Y_NODE_INDEX)
    {
        const uint32_t index = reference - MAPPATH_FIRST_Y_NODE_INDEX;
        return index < map.yNodeCount ? &map.yNodes[index] : nullptr;
    }
    return reference < map.xNodeCount ? &map.xNodes[reference] : nullptr;
}

// Makes a state with start points but no path maps read from a chunk. The caller owns the result
// and frees it with MapPathDestroy; startPoints may be null only when startCount is 0.
MapPath* MapPathCreate(const uint32_t mapId[4], unsigned startCount, const Vec2* startPoints)
{
    ASSERT_TEXT(!startCount || startPoints, "!startCount || startPoints");
    MapPath* path = IStateNew(mapId);
    path->staticData->startPoints.Append(startPoints, startCount);
    MapPathPrepareState(path);
    return path;
}

// Returns a state the caller must free with MapPathDestroy, or null if any step refuses the data.
// Progress is optional.
MapPath* MapPathImport(const uint32_t mapId[4], unsigned bytes, const void* data, MsProgress* progress)
{
    ASSERT_TEXT(data || !bytes, "bloatData || !bloatDataLength");
    MapPath* path = IStateNew(mapId);
    const uint8_t* cursor = (const uint8_t*)data;
    const uint8_t* end = cursor + bytes;
    struct Step
    {
        float weight;
        int kind;
    };
    // The weights are shares of the progress and add up to 1, with 0.9 for the path maps; the
    // order is that of the records in the chunk.
    static const Step steps[] = {{0, 0}, {0, 1}, {0.9f, 2}, {0.1f, 3}, {0, 4}, {0, 5}, {0, 6}};
    bool ok = true;
    for (const Step& step : steps)
    {
        if (progress)
            MsProgressBeginTask(progress, step.weight);
        switch (step.kind)
        {
        case 0: ok = IReadHeader(&cursor, end); break;
        // The chunk's own start points are stepped over, not loaded, so the static data's
        // startPoints get nothing from an import.
        case 1: ok = MsChunkSkip(MAP_STAGE_BLOATED, &cursor, end) || IFail("start point record cut"); break;
        case 2: ok = IReadMaps(path, &cursor, end, progress); break;
        case 3: ok = IReadProps(path, &cursor, end); break;
        case 4: ok = IReadObstacles(path, &cursor, end); break;
        case 5: ok = IReadChecksum(path, &cursor, end); break;
        default: ok = IReadEnd(&cursor, end); break;
        }
        // Ends the task before the result is looked at, so that begin and end stay matched on
        // failure too.
        if (progress)
            MsProgressEndTask(progress);
        if (!ok)
            break;
    }
    if (!ok)
    {
        MapPathDestroy(path);
        return nullptr;
    }
    MapPathPrepareState(path);
    return path;
}

// Sizes and clears the working arrays: one flag per path map and one search node per trapezoid id
// over all maps. It must run after the static data is filled, as both sizes come from there. The
// node cache is reserved only while empty, so a repeated call does not reserve it again.
void MapPathPrepareState(MapPath* path)
{
    path->mapFlags.SetCount(path->staticData->map.Count());
    path->mapFlags.Zero();
    path->searchNodes.SetCount(path->staticData->trapezoidTotal);
    path->searchNodes.Zero();
    if (path->nodeCache.IsEmpty())
        IdCacheReserve(&path->nodeCache, MAPPATH_NODE_CACHE_RESERVE);
}

// Also takes a state whose import stopped halfway. The static data and the pool are released by
// hand before the state that holds them is deleted; path must not be null.
void MapPathDestroy(MapPath* path)
{
    ASSERT_TEXT(path, "path");
    IPathDebugModelFree(path);
    IStaticDataDestroy(path->staticData);
    PoolDestroy(&path->nodePool);
    delete path;
}
