// The expansion of the stripped "Path" chunk: the walls, portals and start points gathered from the
// terrain, the collision polygons and the props, one trapezoid map built per plane, the props'
// list, the obstacle grid of the zones' placements, and the checksum compared with the one the map
// file carries.
#include "Engine/Map/Path/PathBuild.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Zones/Zones.h"

#include <algorithm>
#include <cmath>

namespace
{

// Expands a stripped path chunk into the full one by recomputing what was left out. MapPathBloat
// reads the strip through one forward cursor and appends the records to the output in a fixed
// order. MapPathCollectSegments gathers walls, portals and start points into shared arrays, and
// MapPathBuildMaps cuts these into consecutive runs, one per plane, so they must be ordered by
// plane number from 0. Lengths and counts known only afterwards are written as placeholders and
// patched. A failure returns false and may leave partial output behind.
constexpr unsigned STRIP_HEADER_BYTES = 9;
constexpr uint8_t STRIP_VERSION = 12;
constexpr unsigned ZONE_OBSTACLE_LEVEL = 2;

// Except for INPUT_START, which marks a lone start point, the flags on a vertex describe the wall
// running from it to the next record. INPUT_LAST says that there is no such wall.
enum : uint32_t
{
    INPUT_START = 0x1,
    INPUT_LAST = 0x2,
    INPUT_PORTAL = 0x4,
    INPUT_OPEN_FIRST = 0x8,
    INPUT_OPEN_SECOND = 0x10,
};

void IAddSegment(const PropCollisionPoint& r, const PropCollisionPoint& s, unsigned portalBase,
                 TArray<MapPathSegment>* segments, TArray<MapPathPortalInput>* portals)
{
    // Walls are stored from the larger y to the smaller, and at equal y from the larger x to the
    // smaller. A wall given as (0, 0) to (0, 8) is therefore stored as (0, 8) to (0, 0), with dy =
    // -8.
    const bool reversed = s.y > r.y || (s.y == r.y && s.x >= r.x);
    const PropCollisionPoint& from = reversed ? s : r;
    const PropCollisionPoint& to = reversed ? r : s;
    MapPathSegment seg = {from.x, from.y, to.x, to.y, (double)to.x - from.x, (double)to.y - from.y,
                          (uint16_t)r.layer, MAPPATH_NO_PORTAL};
    // Two equal points give a wall with no direction. It is dropped before the portal is added, so
    // no portal is left without its wall.
    if (seg.dx == 0 && seg.dy == 0)
    {
        LogMsg(LOG_DEBUG, "Degenerate pathing segment at (%g, %g)", seg.x0, seg.y0);
        return;
    }
    if (r.flags & INPUT_PORTAL)
    {
        // Portal numbers restart on each plane: with portalBase 3 and 5 portals already listed,
        // this wall gets number 2.
        seg.portal = (uint16_t)(portals->Count() - portalBase);
        uint8_t sides = 0;
        // Turning the wall round swaps its sides, so the open-side bits swap too: INPUT_OPEN_FIRST
        // gives 1 on a wall kept as given and 2 on a reversed one.
        if (r.flags & INPUT_OPEN_FIRST)
            sides |= reversed ? 2 : 1;
        if (r.flags & INPUT_OPEN_SECOND)
            sides |= reversed ? 1 : 2;
        portals->Add({(uint16_t)r.layer, r.link, r.portal, sides});
    }
    segments->Add(seg);
}

bool IReadStrip(const uint8_t** cursor, const uint8_t* end, unsigned tag)
{
    // The strip's tags are read in the stripped stage's format, while the output's tags are
    // written in the bloated stage's.
    return MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, tag, nullptr);
}

} // namespace

// Turns a flat list of records into walls, portals and start points. Each vertex that is neither a
// start point nor the last of its polyline is joined to the record after it, so a polyline of
// three vertices gives two walls.
void MapPathAddSegmentInputs(unsigned count, const PropCollisionPoint* records, TArray<MapPathSegment>* segments,
                             TArray<MapPathPortalInput>* portals, TArray<MapPathStartPoint>* starts)
{
    unsigned portalBase = portals->Count();
    uint32_t map = count ? (records[0].layer & 0xFFFF) : 0;
    for (unsigned i = 0; i < count; ++i)
    {
        const PropCollisionPoint& r = records[i];
        // A new plane begins here, and moving the base makes its portal numbers start at 0 again.
        if ((r.layer & 0xFFFF) != map)
        {
            map = r.layer & 0xFFFF;
            portalBase = portals->Count();
        }
        if (r.flags & INPUT_START)
            starts->Add({r.x, r.y, (uint16_t)r.layer});
        else if (!(r.flags & INPUT_LAST))
        {
            // A polyline still open at the end of the list has no next record to read, so the
            // walls found so far are kept and the loop stops.
            if (i + 1 == count)
            {
                LogMsg(LOG_ERROR, "Path: the last pathing vertex at (%g, %g) ends no polyline", r.x, r.y);
                break;
            }
            IAddSegment(r, records[i + 1], portalBase, segments, portals);
        }
    }
}

bool MapPathCollectSegments(const MapPathBloatSources& sources, unsigned startCount, const Vec2* strip,
                            MsProgress* progress, TArray<MapPathSegment>* segments,
                            TArray<MapPathPortalInput>* portals, TArray<MapPathStartPoint>* starts,
                            TArray<uint16_t>* propList)
{
    // Without terrain these stay 0 and the height list stays empty, so the flood is given no
    // ground.
    uint32_t cols = 0, rows = 0;
    TArray<float> heights(1024);
    if (sources.terrain)
        TrnMapCopyHeights(sources.terrain, &cols, &rows, &heights);
    TArray<PropCollisionPoint> points(64);
    TArray<PropsPortalPoint> portalPoints(32);
    CollExportEdges(sources.collision, &points, &portalPoints);
    if (sources.props)
        PropsGetCollision(sources.props, &points, &portalPoints);
    if (progress)
        MsProgressSetFraction(progress, 0.1f);

    TArray<Vec2> protectedPoints(portalPoints.Count() + 1);
    for (const PropsPortalPoint& p : portalPoints)
        protectedPoints.Add({p.x, p.y});
    // The flood is given an even number of protected points; with 7 collected, the last is dropped
    // and 6 remain.
    if (protectedPoints.Count() % 2)
        protectedPoints.SetCount(protectedPoints.Count() - 1);
    MapPathFloodInput flood;
    // The low two bits choose the slope mode and the third is the water rule, so a word of 6 means
    // mode 2 with the rule on.
    flood.slopeMode = sources.chunkWord & 3;
    flood.waterRule = (sources.chunkWord & 4) != 0;
    flood.cols = cols;
    flood.rows = rows;
    flood.heights = heights.Ptr();
    flood.origin = {sources.mapRect.x0, sources.mapRect.y1};
    flood.startCount = startCount;
    flood.starts = strip;
    flood.protectedCount = protectedPoints.Count();
    flood.protectedPoints = protectedPoints.Ptr();
    MapPathFloodBuildSegments(flood, segments);
    // Plane 0 cannot be built without walls, and MapPathBuildMaps would have no run to begin with.
    if (!segments->Count())
    {
        LogMsg(LOG_ERROR, "Path: the ground has no walls (no terrain or no start point)");
        return false;
    }
    if (progress)
        MsProgressSetFraction(progress, 0.8f);

    for (unsigned i = 0; i < startCount; ++i)
    {
        const Vec2& p = strip[i];
        // The limit keeps the quarter-unit value below within 16 bits: 131070 / 4 gives 32767.
        // Writing the test as a negated comparison rejects NaN as well.
        if (!(std::fabs(p.x) < 131071.0f) || !(std::fabs(p.y) < 131071.0f))
        {
            LogMsg(LOG_ERROR, "Path: ground start point %u (%g, %g) lies off every map; it is left out", i, p.x, p.y);
            continue;
        }
        // Rounds to a whole number and then cuts towards zero to a multiple of 4: 1001.6 becomes
        // 1002 and then 1000, while -7 becomes -4.
        auto quantise = [](float c) { return (double)((int16_t)(std::lround(c) / 4) * 4); };
        starts->Add({quantise(p.x), quantise(p.y), 0});
    }
    // The ground's walls and start points are already in the arrays, so the records of the other
    // planes follow them, as MapPathBuildMaps requires.
    MapPathAddSegmentInputs(points.Count(), points.Ptr(), segments, portals, starts);
    if (sources.props)
    {
        unsigned count = 0;
        const uint16_t* list = PropsGetLayerProps(sources.props, &count);
        propList->Append(list, count);
    }
    return true;
}

bool MapPathBuildMaps(unsigned stage, unsigned propCount, const TArray<MapPathSegment>& segments,
                      const TArray<MapPathPortalInput>& portals, const TArray<MapPathStartPoint>& starts,
                      MsProgress* progress, TArray<uint8_t>* out)
{
    const unsigned countAt = out->Count();
    // Holds the place of the map count, which is known only after the loop.
    LeAppend32(out, 0);
    MapPathBuildContext* context = MapPathBuildContextCreate();
    unsigned s = 0, p = 0, st = 0, maps = 0;
    bool ok = true, gap = false;
    // Each pass takes the run of walls, portals and start points carrying this plane number. The
    // three indices only move forward, so an entry out of order would end up in no run or cut one
    // short.
    for (unsigned map = 0;; ++map)
    {
        const unsigned s0 = s, p0 = p, st0 = st;
        while (s < segments.Count() && segments[s].map == map)
            ++s;
        while (p < portals.Count() && portals[p].map == map)
            ++p;
        while (st < starts.Count() && starts[st].map == map)
            ++st;
        // The ground takes the whole share of the progress, and the other planes count as nothing.
        MsProgressBeginTask(progress, map == 0 ? 1.0f : 0.0f);
        const bool built = MapPathBuildMap(stage, map, s - s0, segments.Ptr() + s0, p - p0, portals.Ptr() + p0,
                                           st - st0, starts.Ptr() + st0, progress, context, out);
        MsProgressEndTask(progress);
        if (!built)
        {
            LogMsg(LOG_ERROR, "Failed to build path map for map index %d", (int)map);
            ok = false;
            break;
        }
        ++maps;
        if (s == segments.Count())
            break;
        // Planes must follow one another without holes: walls on planes 0, 1 and 3 build two maps
        // and stop here.
        if (segments[s].map != map + 1)
        {
            // A plane whose walls were all dropped as degenerate leaves a gap: the props' check
            // below says so.
            gap = true;
            break;
        }
    }
    // The context is shared by all planes and is freed here on success and failure alike.
    MapPathBuildContextFree(context);
    if (!ok)
        return false;
    // The address is taken only now, because appending may have moved the output's buffer.
    LeStore32(out->Ptr() + countAt, maps);
    if (maps < propCount || gap)
    {
        LogMsg(LOG_ERROR,
               "This map has %u pathable props but only %u pathing maps were built. This can happen when there are "
               "props that have nothing but degenerate pathing segments. Check for props that have been placed in "
               "ways that would invalidate their pathing.  For example a horizontal walkable plane that has been "
               "rotated making it vertical would cause this error.Check MapEdit.log for the locations of the "
               "degenerate pathing data.",
               std::max(propCount, maps + 1), maps);
        return false;
    }
    return true;
}

bool MapPathBloat(const MapPathBloatSources& sources, unsigned bytes, const void* strip, MsProgress* progress,
                  TArray<uint8_t>* out)
{
    const unsigned stage = MAP_STAGE_BLOATED;
    const uint8_t* cursor = (const uint8_t*)strip;
    const uint8_t* const end = cursor + bytes;
    auto fail = [](const char* what) {
        LogMsg(LOG_ERROR, "Path: the stripped path data %s", what);
        return false;
    };

    // 1. Header.
    if (!MsFits(cursor, end, STRIP_HEADER_BYTES) || LeLoad32(cursor) != MAPPATH_CHUNK_SIGNATURE ||
        cursor[4] != STRIP_VERSION)
        return fail("has no header of version 12");
    // The header is a 4-byte signature, a version byte and a 4-byte sequence, which makes 9 bytes.
    // The output stores the version in 4 bytes instead.
    const uint32_t sequence = LeLoad32(cursor + 5);
    cursor += STRIP_HEADER_BYTES;
    LeAppend32(out, MAPPATH_CHUNK_SIGNATURE);
    LeAppend32(out, MAPPATH_CHUNK_VERSION);
    LeAppend32(out, sequence);

    // 2. Start points.
    uint16_t startCount = 0;
    // The size test covers all the points at once, 8 bytes each, so the two float reads in the
    // loop below cannot run past the end.
    if (!IReadStrip(&cursor, end, MAPPATH_TAG_GROUND_STARTS) || !MsReadU16(&cursor, end, &startCount) ||
        !MsFits(cursor, end, 8ull * startCount))
        return fail("has no start point record");
    TArray<Vec2> groundStarts(startCount + 1);
    MsChunkWriteTag(stage, MAPPATH_TAG_GROUND_STARTS, 2 + 8u * startCount, nullptr, out);
    LeAppend16(out, startCount);
    for (unsigned i = 0; i < startCount; ++i, cursor += 8)
    {
        float x, y;
        const uint8_t* p = cursor;
        MsReadF32(&p, end, &x);
        MsReadF32(&p, end, &y);
        groundStarts.Add({x, y});
        // The original bytes are copied, so the output keeps the full precision; only the start
        // points used for building are rounded.
        out->Append(cursor, 8);
    }

    // 3. Path maps.
    TArray<MapPathSegment> segments(4096);
    TArray<MapPathPortalInput> portals(16);
    TArray<MapPathStartPoint> starts(10);
    TArray<uint16_t> propList(128);
    MsProgressBeginTask(progress, 0.2f);
    const bool collected = MapPathCollectSegments(sources, groundStarts.Count(), groundStarts.Ptr(), progress,
                                                  &segments, &portals, &starts, &propList);
    MsProgressEndTask(progress);
    if (!collected)
        return false;
    uint32_t mapsAt = 0;
    // The length is written as 0 and its position kept in mapsAt, because the size is known only
    // once the maps are built.
    MsChunkWriteTag(stage, MAPPATH_TAG_MAPS, 0, &mapsAt, out);
    const unsigned mapsStart = out->Count();
    MsProgressBeginTask(progress, 0.8f);
    const bool built = MapPathBuildMaps(stage, propList.Count(), segments, portals, starts, progress, out);
    MsProgressEndTask(progress);
    if (!built)
        return false;
    // The checksum starts after the record's tag and length, so it covers the map count and the
    // maps but not the length patched next.
    uint32_t checksum = CrcCompute(0, out->Ptr() + mapsStart, out->Count() - mapsStart);
    MsChunkPatchLength(stage, mapsAt, out);

    // 4. Props.
    MsChunkWriteTag(stage, MAPPATH_TAG_PROPS, 2 + 2 * propList.Count(), nullptr, out);
    LeAppend16(out, (uint16_t)propList.Count());
    for (uint16_t prop : propList)
        LeAppend16(out, prop);

    // 5. Obstacles.
    uint32_t obstaclesAt = 0;
    MsChunkWriteTag(stage, MAPPATH_TAG_OBSTACLES, 0, &obstaclesAt, out);
    const unsigned obstaclesStart = out->Count();
    TArray<MapPathObstacle> obstacles(64);
    if (sources.zones)
    {
        TArray<ZnPlacement> placed(64);
        ZnCollectPlacements(sources.zones, ZONE_OBSTACLE_LEVEL, true, &placed);
        for (const ZnPlacement& z : placed)
            obstacles.Add({z.position.x, z.position.y, z.radius});
    }
    MapPathObstacleGrid grid;
    if (!MapPathObstacleGridBuild(sources.mapRect, obstacles.Count(), obstacles.Ptr(), &grid))
        return false;
    MapPathObstacleGridWrite(grid, out);
    // The obstacle grid is summed separately and combined by exclusive or. The props' list is not
    // part of the checksum.
    checksum ^= CrcCompute(0, out->Ptr() + obstaclesStart, out->Count() - obstaclesStart);
    MsChunkPatchLength(stage, obstaclesAt, out);

    // 6. Checksum.
    uint32_t expected = 0;
    // This byte is read only to move the cursor past it; the output puts the result of the
    // comparison in its place.
    uint8_t spare = 0;
    if (!IReadStrip(&cursor, end, MAPPATH_TAG_CHECKSUM) || !MsReadU32(&cursor, end, &expected) ||
        !MsReadU8(&cursor, end, &spare))
        return fail("has no checksum record");
    MsChunkWriteTag(stage, MAPPATH_TAG_CHECKSUM, 5, nullptr, out);
    LeAppend32(out, expected);
    // A mismatch is recorded as 1 and logged but does not fail the expansion, so the rebuilt data
    // are still delivered.
    out->Add(expected != checksum ? 1 : 0);
    if (expected != checksum)
        LogMsg(LOG_ERROR, "Path: the rebuilt path data differ from the map's (checksum %08x, expected %08x)", checksum,
               expected);

    // 7. End.
    if (!IReadStrip(&cursor, end, MAPPATH_TAG_END))
        return fail("has no end record");
    MsChunkWriteTag(stage, MAPPATH_TAG_END, 0, nullptr, out);
    return true;
}
