// Reading path chunks: what a well-formed chunk gives, and every kind of damage refused.
#include "Tests/Engine/Map/Path/PathTestMaps.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace
{

using namespace pathchunk;

// A path map of one square trapezoid.
PathMap ISquare(float x0, float y0, float size)
{
    // Top and bottom edges get the same x range, so the trapezoid is a true square. Callers place
    // squares of size 100 at steps of 200, which leaves gaps and keeps the planes from touching.
    return BandBuilder::Build({{y0 + size, y0, {{x0, x0 + size, x0, x0 + size}}}}, {});
}

// Overwrites four bytes in place, lowest byte first, so the chunk keeps its length and everything
// after the patched value stays where it was. The index is unchecked: at + 3 must lie inside the
// vector.
void IPatch32(Bytes* bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = (uint8_t)(value >> (8 * i));
}

// Each case damages one thing in a chunk that otherwise reads, so a refusal can only come from
// that damage. A refusal means both a null path and at least one log line.
TEST(PathImport, RefusesDamageWithALogLine)
{
    struct Case
    {
        const char* name;
        // Runs on the structure before it is written, so the writer itself lays out the bad value.
        // Null when the case patches bytes instead.
        std::function<void(Chunk*)> edit;
        // Runs on the finished bytes, after the writer has put in its signature, version, counts
        // and lengths. Null when the case edits the structure.
        std::function<void(Bytes*)> patch;
    };
    // The bad indices sit right at the limit. Plane 0 has eight trapezoids, 0 to 7, so 8 is the
    // first that names none; there are two planes, so otherMap 2 is the first that does not exist.
    // A check written with > where >= is needed would let these through.
    const Case cases[] = {
        {"an unfinished save's sequence", [](Chunk* c) { c->sequence = 0xFFFFFFFF; }, nullptr},
        {"a wrong signature", nullptr, [](Bytes* b) { IPatch32(b, 0, 0x12345678); }},
        {"a wrong version", nullptr, [](Bytes* b) { IPatch32(b, 4, 11); }},
        {"a sink naming no trapezoid", [](Chunk* c) { c->maps[0].sinks[0] = 8; }, nullptr},
        {"a list entry naming no trapezoid", [](Chunk* c) { c->maps[0].list[0] = 8; }, nullptr},
        {"a portal's run past the list", [](Chunk* c) { c->maps[0].portals[1].count = 2; }, nullptr},
        {"a portal toward a plane that does not exist", [](Chunk* c) { c->maps[1].portals[0].otherMap = 2; },
         nullptr},
        {"a portal paired twice", [](Chunk* c) { c->maps[1].portals[1].pairId = 1; }, nullptr},
        {"a neighbour that does not exist", [](Chunk* c) { c->maps[0].trapezoids[0].below[1] = 8; }, nullptr},
        {"a portal index past the portals", [](Chunk* c) { c->maps[0].trapezoids[0].portalLeft = 2; }, nullptr},
        {"a root of no kind", [](Chunk* c) { c->maps[0].rootKind = 3; }, nullptr},
        {"a root kind without nodes",
         [](Chunk* c)
         {
             // Kind 0 is a legal root kind, so it has to be paired with an empty X node list to be
             // damage; the case above covers a kind that is illegal by itself.
             c->maps[1].rootKind = 0;
             c->maps[1].xNodes.clear();
         },
         nullptr},
        {"a child past the X nodes",
         [](Chunk* c) { c->maps[0].yNodes[0].child[1] = (uint32_t)c->maps[0].xNodes.size(); }, nullptr},
        {"a child past the sinks", [](Chunk* c) { c->maps[0].yNodes[0].child[1] = FIRST_SINK + 8; }, nullptr},
        {"a child past the Y nodes",
         [](Chunk* c) { c->maps[0].xNodes[0].child[0] = FIRST_Y + (uint32_t)c->maps[0].yNodes.size(); }, nullptr},
        {"a vertex that does not exist",
         [](Chunk* c) { c->maps[0].xNodes[0].end = (uint32_t)c->maps[0].vertices.size(); }, nullptr},
        {"more props than planes", [](Chunk* c) { c->props = {0, 3, 4}; }, nullptr},
        {"an obstacle cell past the records", [](Chunk* c) { c->obstacles.cells[0] = {3, 0}; }, nullptr},
        {"an upside-down trapezoid", [](Chunk* c) { c->maps[0].trapezoids[2].yBottom = 1200; }, nullptr},
        {"a coordinate that is not a number", [](Chunk* c) { c->maps[1].trapezoids[0].xTopLeft = NAN; }, nullptr},
        {"a coordinate beyond the build's bound", [](Chunk* c) { c->maps[1].trapezoids[0].xTopRight = 2e6f; },
         nullptr},
        {"a trapezoid count beyond the data",
         nullptr, [](Bytes* b) { IPatch32(b, 12 + 5 + 2 + 8 + 5 + 4 + 5 + 8, 0x10000000); }},
        {"a path map record longer than its maps", nullptr,
         [](Bytes* b)
         {
             // Tag 8's length claims one byte more than its maps take.
             const size_t tag8 = 12 + 5 + 2 + 8;
             // The length follows the one-byte tag at offset 27, low byte first. Adding 1 to the
             // whole number carries properly, so 0x00FF becomes 0x0100. The fourth byte is not
             // read and is written as 0, which is right for a length below 16 MB.
             IPatch32(b, tag8 + 1, b->at(tag8 + 1) + 1 + (b->at(tag8 + 2) << 8) + (b->at(tag8 + 3) << 16));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one case's damage does not carry over into the next.
        Chunk chunk = TwoPlanesChunk();
        if (c.edit)
            c.edit(&chunk);
        Bytes bytes = Write(chunk);
        if (c.patch)
            c.patch(&bytes);
        // Opened before the import, so that the line the import writes lands in this queue. A new
        // queue per case keeps one case's line from passing for another's.
        LogQueue* log = LogQueueCreate(0);
        CPathState path(bytes);
        // These checks do not return on failure, so the queue below is still destroyed and the
        // remaining cases still run.
        EXPECT_EQ(path.Get(), nullptr);
        EXPECT_GE(CountLines(ReadLog(log), u"Path"), 1u);
        LogQueueDestroy(log);
    }
    // The unedited chunk reads.
    CPathState path(Write(TwoPlanesChunk()));
    // Without this check a reader that refused everything would pass all the cases above.
    EXPECT_NE(path.Get(), nullptr);
}

// Tries every prefix from the empty one up to one byte short of the whole, so a cut falls inside
// each header, count and record as well as between them. The full length is left out because it
// does read.
TEST(PathImport, ACutChunkNeverReads)
{
    const Bytes bytes = Write(TwoPlanesChunk());
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // A vector of its own rather than a shorter view, so the bytes after the cut do not lie
        // just behind it for the reader to pick up.
        const Bytes cut(bytes.begin(), bytes.begin() + (ptrdiff_t)length);
        CPathState path(cut);
        ASSERT_EQ(path.Get(), nullptr) << length;
    }
}

TEST(PathImport, StartPointsAreReadByTheirCountNotTheirDeclaredLength)
{
    // 200 start points declare 3200 bytes, more than the whole rest of the chunk holds.
    Chunk c;
    PathMap map = ISquare(0, 0, 100);
    // Point i is (i, 50), so a wrong stride shows most clearly in the last one. Points past x 100
    // lie outside the square and are still imported.
    for (int i = 0; i < 200; ++i)
        map.startPoints.push_back({(float)i, 50});
    c.maps = {map};
    c.obstacles = GridOf(0, 0, 1024, 1024, {});
    const Bytes bytes = Write(c);
    // The premise of the test: the declared 3200 bytes, 16 a point, must exceed the whole chunk.
    // Otherwise a reader that went by the declared length could pass too.
    ASSERT_LT(bytes.size(), 3200u);
    CPathState path(bytes);
    ASSERT_NE(path.Get(), nullptr);
    const MapPathMap& m = path->staticData->map[0];
    ASSERT_EQ(m.startPointCount, 200u);
    EXPECT_EQ(m.startPoints[199].x, 199.0f);
    EXPECT_EQ(m.startPoints[199].y, 50.0f);
}

TEST(PathImport, PropEntriesNameConsecutiveLayers)
{
    Chunk c;
    for (int i = 0; i < 5; ++i)
        c.maps.push_back(ISquare(200.0f * (float)i, 0, 100));
    // A layer counts up while an entry repeats the one before it and starts again at 0 when the
    // value changes. The two 5s in a row give layers 0 and 1; the last 5 comes after a 7 and gives
    // layer 0 again, so planes 1 and 4 share the key (5, 0).
    c.props = {9, 5, 5, 7, 5};
    c.obstacles = GridOf(0, 0, 1024, 1024, {});
    // Makes MapPathIsInSync return 0 further down.
    c.mismatch = 1;
    CPathState path(Write(c));
    ASSERT_NE(path.Get(), nullptr);
    struct Expect
    {
        int32_t prop, layer;
    };
    const Expect planes[] = {{-1, -1}, {5, 0}, {5, 1}, {7, 0}, {5, 0}};
    for (uint32_t i = 0; i < 5; ++i)
    {
        // 99 is none of the expected values, so an output left unwritten shows up as a failure.
        int32_t prop = 99, layer = 99;
        ASSERT_TRUE(PathGetProp(path.Get(), i, &prop, &layer));
        EXPECT_EQ(prop, planes[i].prop) << i;
        EXPECT_EQ(layer, planes[i].layer) << i;
    }
    // The first plane listed under a key is the one found; entry 0 names nothing.
    EXPECT_EQ(MapPathGetMapIndex(path.Get(), 5, 0), 1u);
    EXPECT_EQ(MapPathGetMapIndex(path.Get(), 5, 1), 2u);
    EXPECT_EQ(MapPathGetMapIndex(path.Get(), 7, 0), 3u);
    // Prop 9 stands only in entry 0, so looking it up gives the same 0 as prop 6, which is not
    // listed at all. A result of 0 therefore covers both plane 0 and a key not found.
    EXPECT_EQ(MapPathGetMapIndex(path.Get(), 9, 0), 0u);
    EXPECT_EQ(MapPathGetMapIndex(path.Get(), 6, 0), 0u);
    EXPECT_EQ(MapPathIsInSync(path.Get()), 0);

    LogQueue* log = LogQueueCreate(0);
    int32_t prop = 99, layer = 99;
    // Five planes have indices 0 to 4, so 5 is the first bad one. The call returns false, leaves
    // prop as it was and logs two lines.
    EXPECT_FALSE(PathGetProp(path.Get(), 5, &prop, &layer));
    EXPECT_EQ(prop, 99);
    const std::vector<std::u16string> lines = ReadLog(log);
    EXPECT_EQ(CountLines(lines, u"PathGetProp: Map=5 (guid=11111111-22222222-33333333-44444444)"), 1u);
    EXPECT_EQ(CountLines(lines, u"PathGetProp: mission=0 map=5"), 1u);
    LogQueueDestroy(log);
}

TEST(PathImport, FewerPropEntriesThanPlanesLeaveTheRestAtZero)
{
    Chunk c;
    for (int i = 0; i < 3; ++i)
        c.maps.push_back(ISquare(200.0f * (float)i, 0, 100));
    c.props = {0, 4};
    c.obstacles = GridOf(0, 0, 1024, 1024, {});
    CPathState path(Write(c));
    ASSERT_NE(path.Get(), nullptr);
    int32_t prop = 99, layer = 99;
    // Plane 2 has no entry, yet the call succeeds and gives 0, 0, unlike the -1, -1 that plane 0
    // gives in the test above. Too few entries are accepted, while too many are refused.
    ASSERT_TRUE(PathGetProp(path.Get(), 2, &prop, &layer));
    EXPECT_EQ(prop, 0);
    EXPECT_EQ(layer, 0);
}

TEST(PathImport, PortalsPairWhateverTheirOrder)
{
    // Planes 1 and 2 joined by pair id 6, listed in either order; plane 1's second portal has no
    // partner.
    for (bool reversed : {false, true})
    {
        Chunk c;
        PathMap ground = ISquare(0, 0, 100);
        // The two squares meet at x 300, with a to the left of b. The last two values tie portal 0
        // to a's right side and to b's left side; -1 stands for no portal.
        PathMap a = BandBuilder::Build({{100, 0, {{200, 300, 200, 300, -1, 0}}}}, {});
        PathMap b = BandBuilder::Build({{100, 0, {{300, 400, 300, 400, 0, -1}}}}, {});
        // Portals are numbered in the order they are added, so pair id 6 is a's portal 0 and pair
        // id 9 its portal 1.
        AddPortal(a, 2, 6, {0});
        AddPortal(a, 2, 9, {0});
        AddPortal(b, 1, 6, {0});
        c.maps = reversed ? std::vector<PathMap>{ground, b, a} : std::vector<PathMap>{ground, a, b};
        // With the order swapped, b is plane 1 and a is plane 2, so each otherMap must change too.
        // Left alone, b's portal would name plane 1, which is b itself.
        if (reversed)
            c.maps[1].portals[0].otherMap = 2, c.maps[2].portals[0].otherMap = 1, c.maps[2].portals[1].otherMap = 1;
        c.obstacles = GridOf(0, 0, 1024, 1024, {});
        CPathState path(Write(c));
        ASSERT_NE(path.Get(), nullptr);
        const MapPathMap& withTwo = path->staticData->map[reversed ? 2 : 1];
        const MapPathMap& withOne = path->staticData->map[reversed ? 1 : 2];
        // Both directions are checked in both orders, because whichever plane comes first has a
        // portal whose partner belongs to a plane listed later.
        EXPECT_EQ(withTwo.portals[0].pair, &withOne.portals[0]);
        EXPECT_EQ(withOne.portals[0].pair, &withTwo.portals[0]);
        // Pair id 9 occurs once only. That is not damage: the chunk reads and the pair stays null.
        EXPECT_EQ(withTwo.portals[1].pair, nullptr);
    }
}

TEST(PathImport, ARootOfTheSecondKindIsItsFirstNode)
{
    Chunk c = TwoPlanesChunk();
    CPathState path(Write(c));
    ASSERT_NE(path.Get(), nullptr);
    // Checks the test's own premise: should the shared chunk get another root kind, the next line
    // would no longer test this one.
    ASSERT_EQ(c.maps[0].rootKind, 1);
    EXPECT_EQ(path->staticData->map[0].root, &path->staticData->map[0].yNodes[0]);
}

} // namespace
