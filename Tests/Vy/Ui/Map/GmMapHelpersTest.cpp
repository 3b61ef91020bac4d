/*
 * Checks the map helpers' answers (location flags, kinds and regions, port lists, rectangles and
 * pins, explored cells) against a game state the tests write themselves. A test fills the
 * fixture's fake, calls a helper, and the helper reads the state back through the function table
 * installed with GmMapSetWorld. The table's lambdas capture nothing, so they find the fake through
 * one file-wide pointer, which has to be set for as long as the table is installed. The last test
 * does without the fixture: it copies the game's own table, replaces one entry and has to put the
 * default back itself.
 */
#include "Vy/Ui/Map/GmMapHelpers.h"

#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace
{

// A game of the test's own: mission rows, the chapters' ports of the real tables (248, 55, 194,
// 449, none, none), the visited maps and the explored grid.
struct MapHelpersFake
{
    // Keyed by mission; a mission without an entry makes the table's row lookup return false.
    std::map<uint32_t, GmMapMissionRow> rows;
    uint32_t kind = MISSION_MAP_GAME;
    uint32_t world = 1;
    uint32_t mission = 0;
    uint32_t flags = 0;
    bool observer = false;
    uint32_t flag11 = 0;
    // MISSIONS lies one past the last mission, so by default no map is the quest's map.
    uint32_t active = MISSIONS;
    uint32_t faction = 0;
    std::vector<uint32_t> visited;
    // Zero dimensions mean there is no explored grid, and then each point counts as explored.
    CharMapDims dims{0, 0};
    std::vector<uint32_t> bits;
    Rect mapRect{0, 0, 0, 0};
};

// Points into the running test's fixture and is null between tests, so the table below may be
// called only from SetUp's assignment to TearDown's reset.
MapHelpersFake* s_helpersFake = nullptr;

// Sets the mission's bit in the visited set, 32 missions to a word: mission 300 is bit 12 of word
// 9, so the vector grows to ten words. Growing adds zero words and keeps the earlier visits.
void Visit(uint32_t mission)
{
    auto& v = s_helpersFake->visited;
    if (v.size() <= mission / 32)
        v.resize(mission / 32 + 1);
    v[mission / 32] |= 1u << (mission % 32);
}

// The entries are matched to GmMapWorld's members by position, so a member added or moved there
// has to be added or moved here too. Bit sets are built anew on each call, because a Visit may
// have moved the vector's storage since the last one.
const GmMapWorld kHelpersWorld = {
    [](uint32_t mission, GmMapMissionRow* out) {
        auto it = s_helpersFake->rows.find(mission);
        if (it == s_helpersFake->rows.end())
            return false;
        *out = it->second;
        return true;
    },
    [](unsigned chapter) -> uint32_t {
        // Chapters 4 and 5 answer MISSIONS, meaning no port, as does a chapter past the array.
        const uint32_t ports[6] = {248, 55, 194, 449, MISSIONS, MISSIONS};
        return chapter < 6 ? ports[chapter] : MISSIONS;
    },
    [] { return s_helpersFake->kind; },
    [] { return s_helpersFake->world; },
    [] { return s_helpersFake->mission; },
    [] { return s_helpersFake->flags; },
    [] { return s_helpersFake->observer; },
    [] { return CharBitSet{s_helpersFake->visited.data(), (unsigned)s_helpersFake->visited.size()}; },
    [] { return s_helpersFake->flag11; },
    [] { return s_helpersFake->active; },
    [] { return s_helpersFake->faction; },
    [] { return s_helpersFake->dims; },
    [] { return CharBitSet{s_helpersFake->bits.data(), (unsigned)s_helpersFake->bits.size()}; },
    [] { return s_helpersFake->mapRect; },
    [](uint32_t) -> const GuildCliLocation* { return nullptr; },
};

// Builds a row from the fields most tests vary; the rest keep their value-initialised state until
// a test sets them.
GmMapMissionRow Row(uint32_t world, uint32_t type, uint32_t flags, int32_t pinX, int32_t pinY)
{
    GmMapMissionRow row{};
    row.world = world;
    row.type = type;
    row.flags = flags;
    row.pinX = pinX;
    row.pinY = pinY;
    // Zero would name map 0, which is a real map, so "no successor" has to be an index outside the
    // table.
    row.successor = MISSIONS;
    return row;
}

class GmMapHelpers : public testing::Test
{
protected:
    void SetUp() override
    {
        // The pointer comes before the table, so the installed lambdas never meet a null fake;
        // TearDown undoes the two in reverse order.
        s_helpersFake = &m_fake;
        GmMapSetWorld(&kHelpersWorld);
    }
    void TearDown() override
    {
        // Null brings back the game's own table, so no later test reads this fixture's fake after
        // it is destroyed.
        GmMapSetWorld(nullptr);
        s_helpersFake = nullptr;
    }
    // gtest constructs a new fixture for each test, so changes to the fake last for one test and
    // not beyond it.
    MapHelpersFake m_fake;
};

// In the results 0x10000 marks an unvisited map and takes the place of the town's 0x7, while 0x4
// belongs to the quest's map and is added even to a hidden or unvisited one, giving 0x10004. Types
// 14 and 17 ignore the quest. The 0x10000 in the flags column is a row flag, unrelated to the
// result bit of the same value.
TEST_F(GmMapHelpers, LocationFlagsFollowTypeVisitPinAndQuest)
{
    struct Case
    {
        const char* name;
        uint32_t type, flags;
        int32_t pinX, pinY;
        bool visited, active;
        uint32_t expected;
    };
    const Case cases[] = {
        {"a visited town with a pin", 0, 0, 40, 50, true, false, 0x7},
        {"not yet visited", 0, 0, 40, 50, false, false, 0x10000},
        {"not yet visited, the quest's map", 0, 0, 40, 50, false, true, 0x10004},
        {"hidden", 0, 0x20, 40, 50, true, false, 0},
        {"hidden, the quest's map", 0, 0x20, 40, 50, true, true, 0x4},
        {"no pin", 0, 0, 0, 0, true, false, 0},
        {"not a travel target counts as visited", 0, 0x10000, 40, 50, false, false, 0x7},
        {"type 2: quests only, no pin needed", 2, 0, 0, 0, true, false, 0x4},
        {"type 2 not visited but the quest's map", 2, 0, 0, 0, false, true, 0x10004},
        {"type 14: nothing", 14, 0, 40, 50, true, true, 0},
        {"type 17: a tag only", 17, 0, 40, 50, true, true, 0x2},
        {"type 18 without a pin", 18, 0, 0, 0, true, false, 0},
        {"a pin on one axis only", 0, 0, 0, 7, true, false, 0x7},
    };
    for (const Case& c : cases)
    {
        // The cases share one fixture, so a visit left from the case before would turn "not yet
        // visited" into visited.
        m_fake.rows.clear();
        m_fake.visited.clear();
        m_fake.rows[300] = Row(1, c.type, c.flags, c.pinX, c.pinY);
        if (c.visited)
            Visit(300);
        m_fake.active = c.active ? 300 : MISSIONS;
        EXPECT_EQ(GmMapGetLocationFlags(300), c.expected) << c.name;
    }
}

TEST_F(GmMapHelpers, AReplacedMissionReportsItsSuccessor)
{
    // The two rows differ in type, so the result tells which one was read: a visited town gives
    // 0x7, a visited type 17 gives 0x2.
    GmMapMissionRow replaced = Row(1, 0, GM_MAP_MISSION_SUCCESSOR, 40, 50);
    replaced.successor = 301;
    m_fake.rows[300] = replaced;
    m_fake.rows[301] = Row(1, 17, 0, 60, 70);
    Visit(300);
    // The successor is not visited: its flags, not the visited town's.
    EXPECT_EQ(GmMapGetLocationFlags(300), 0x10000u);
    Visit(301);
    EXPECT_EQ(GmMapGetLocationFlags(300), 0x2u);
    // A successor beyond the table is logged; the row stands for itself.
    m_fake.rows[300].successor = 5000;
    // Row 300 is still a visited town with a pin, hence 0x7 again.
    EXPECT_EQ(GmMapGetLocationFlags(300), 0x7u);
}

// Visited chapter ports are listed from the last chapter down, and 248, chapter 0's port, closes
// them without a visit of its own; visited alone it lists nothing. Flag 11 yields 248 from source
// 1 with nothing visited, but an empty list from source 3 even with 55 visited. 857 comes last, if
// visited and in the same world as a port already listed.
TEST_F(GmMapHelpers, PortListsFromChaptersAndTheVisitedMaps)
{
    struct Case
    {
        const char* name;
        bool observer;
        uint32_t flag11;
        uint32_t source;
        std::vector<uint32_t> visited;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"observer", true, 1, 1, {55, 194, 449, 857}, {}},
        {"nothing visited", false, 0, 1, {248}, {}},
        {"two chapters, from the last", false, 0, 1, {55, 449}, {449, 55, 248}},
        {"all chapters", false, 0, 1, {55, 194, 449}, {449, 194, 55, 248}},
        {"flag 11", false, 1, 1, {}, {248}},
        {"flag 11 from world 3", false, 1, 3, {55}, {}},
        {"857 in the world of a listed port", false, 0, 1, {194, 857}, {194, 248, 857}},
        {"857 not visited", false, 0, 1, {194}, {194, 248}},
        {"857 in no listed world", false, 0, 1, {55, 857}, {55, 248}},
        {"857 with flag 11", false, 1, 1, {857}, {248}},
    };
    // 194 and 857 share world 2, while 248 and 55 are in world 1. So visiting 194 lets 857 in, and
    // visiting 55 does not.
    m_fake.rows[248] = Row(1, 0, 0, 1, 1);
    m_fake.rows[55] = Row(1, 0, 0, 1, 1);
    m_fake.rows[194] = Row(2, 0, 0, 1, 1);
    m_fake.rows[449] = Row(3, 0, 0, 1, 1);
    m_fake.rows[857] = Row(2, 0, 0, 1, 1);
    for (const Case& c : cases)
    {
        m_fake.observer = c.observer;
        m_fake.flag11 = c.flag11;
        m_fake.visited.clear();
        for (uint32_t v : c.visited)
            Visit(v);
        TArray<uint32_t> ports;
        ports.Add(12345); // emptied first
        GmMapGetPortList(c.source, &ports);
        EXPECT_EQ(std::vector<uint32_t>(ports.begin(), ports.end()), c.expected) << c.name;
    }
    // With flag 11 and 857 visited, 857 joins when chapter 0's port lies in its world.
    m_fake.rows[857].world = 1;
    m_fake.flag11 = 1;
    m_fake.visited.clear();
    Visit(857);
    TArray<uint32_t> ports;
    GmMapGetPortList(1, &ports);
    EXPECT_EQ(std::vector<uint32_t>(ports.begin(), ports.end()), (std::vector<uint32_t>{248, 857}));
}

// Each map kind prefers its own rectangle and falls back to the other when its own is all zero. In
// the game kind a row's pin wins over the rectangle's centre; with neither pin nor rectangle, or
// in another world, the answer is the infinite point.
TEST_F(GmMapHelpers, RectanglesAndPinsByTheMapKind)
{
    GmMapMissionRow row = Row(1, 0, 0, 0, 0);
    row.outpostRect = {10, 20, 31, 41};
    row.gameRect = {100, 200, 301, 401};
    m_fake.rows[300] = row;
    GmMapMissionRow noOutpost = row;
    noOutpost.outpostRect = {0, 0, 0, 0};
    m_fake.rows[301] = noOutpost;
    GmMapMissionRow noGame = row;
    noGame.gameRect = {0, 0, 0, 0};
    m_fake.rows[302] = noGame;
    GmMapMissionRow none = row;
    none.outpostRect = none.gameRect = {0, 0, 0, 0};
    m_fake.rows[303] = none;
    GmMapMissionRow pinned = row;
    pinned.pinX = 500;
    pinned.pinY = 600;
    m_fake.rows[304] = pinned;
    GmMapMissionRow elsewhere = pinned;
    elsewhere.world = 2;
    m_fake.rows[305] = elsewhere;
    const GmMapRect area{0, 0, 100, 100};
    // No width although it has height: one empty axis is enough to make the area empty.
    const GmMapRect empty{0, 0, 0, 100};
    auto same = [](Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; };
    // Infinity equals itself, so the plain == in same can recognise it; a NaN marker would fail
    // each comparison.
    const Vec2 none2{INFINITY, INFINITY};

    struct Case
    {
        uint32_t kind, mission;
        GmMapRect rect;
        Vec2 pin;
    };
    // The odd sums show the rounding: (10 + 31) / 2 is 20 and (20 + 41) / 2 is 30, not 20.5 and
    // 30.5. For mission 304 the pin's 600 becomes 600 - 35 = 565. Mission 305 still returns its
    // rectangle; the world affects the pin alone.
    const Case cases[] = {
        {MISSION_MAP_OUTPOST, 300, {10, 20, 31, 41}, {20, 30}},     // integer halving
        {MISSION_MAP_OUTPOST, 301, {100, 200, 301, 401}, {200, 300}}, // outpost rect all zero
        {MISSION_MAP_GAME, 300, {100, 200, 301, 401}, {200, 300}},
        {MISSION_MAP_GAME, 302, {10, 20, 31, 41}, {20, 30}},        // game rect all zero
        {MISSION_MAP_GAME, 303, {0, 0, 0, 0}, none2},
        {MISSION_MAP_GAME, 304, {100, 200, 301, 401}, {500, 565}},  // the pin, 35 up
        {MISSION_MAP_GAME, 305, {100, 200, 301, 401}, none2},       // another world
    };
    for (const Case& c : cases)
    {
        m_fake.kind = c.kind;
        const GmMapRect r = GmMapGetMissionRect(c.mission);
        EXPECT_TRUE(r.x0 == c.rect.x0 && r.y0 == c.rect.y0 && r.x1 == c.rect.x1 && r.y1 == c.rect.y1)
            << c.mission;
        const Vec2 pin = GmMapGetMissionPin(area, c.mission);
        EXPECT_TRUE(same(pin, c.pin)) << c.mission << ": " << pin.x << ", " << pin.y;
    }
    EXPECT_TRUE(same(GmMapGetMissionPin(area, MISSIONS), none2));
    // Mission 304 has a pin of its own, so here the empty area alone causes the infinite answer.
    EXPECT_TRUE(same(GmMapGetMissionPin(empty, 304), none2));
}

TEST_F(GmMapHelpers, WorldToMapCountsNinetySixWorldUnitsAMapUnitFromTheTopLeft)
{
    // The map's top left is (-1000, 4000): world y grows upwards and map y downwards, so y is
    // measured from the largest y.
    m_fake.mapRect = {-1000, -2000, 3000, 4000};
    // Ten map units right of the left edge and five below the top, added to the rectangle's corner
    // (100, 200), give (110, 205).
    const Vec2 p = GmMapWorldToMap({100, 200, 500, 700}, {-1000 + 96 * 10, 4000 - 96 * 5});
    EXPECT_FLOAT_EQ(p.x, 110);
    EXPECT_FLOAT_EQ(p.y, 205);
    // This rectangle has no width, so its corner comes back whatever the point is.
    const Vec2 corner = GmMapWorldToMap({100, 200, 100, 700}, {12345, -999});
    EXPECT_EQ(corner.x, 100);
    EXPECT_EQ(corner.y, 200);
}

TEST_F(GmMapHelpers, ExploredCellsAndPointsOffTheGrid)
{
    EXPECT_EQ(GmMapIsExplored({-5000, 1e9f}), 1); // no grid: everything explored
    // 64 columns by 3 rows take two words a row, six in all. Cell (33, 1) is bit 1 * 64 + 33 = 97,
    // which is bit 1 of word 3.
    m_fake.dims = {64, 3};
    m_fake.bits.assign(6, 0);
    m_fake.bits[3] = 1u << 1; // cell (33, 1)
    m_fake.bits[0] = 1u;      // cell (0, 0)
    struct Case
    {
        Vec2 p;
        int expected;
    };
    // A cell is 32 units wide, so the first two points lie on either side of column 33's left
    // edge. 64 * 32 and 3 * 32 are the first coordinates past the last column and row.
    const Case cases[] = {
        {{33 * 32 + 5, 32 + 31.5f}, 1},
        {{33 * 32 - 0.5f, 40}, 0},
        {{0, 0}, 1},
        {{31.9f, 31.9f}, 1},
        {{-0.5f, 3}, 0}, // floors to cell -1: off the grid, not a huge unsigned
        {{3, -1}, 0},
        {{-1e9f, -1e9f}, 0},
        {{64 * 32, 0}, 0},
        {{0, 3 * 32}, 0},
        {{NAN, 0}, 0},
        {{INFINITY, INFINITY}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmMapIsExplored(c.p), c.expected) << c.p.x << ", " << c.p.y;
    // A grid whose bits were not all sent reads the missing words as clear.
    m_fake.bits.resize(2);
    // Bit 97 needs word 3, and two words are left.
    EXPECT_EQ(GmMapIsExplored({33 * 32 + 5, 40}), 0);
}

TEST_F(GmMapHelpers, RegionKindsStylesStaticImagesAndFootprints)
{
    // Row 1, in world 1 with no location kind set, gives 4. Rows 3 and 4 share location kind 4 and
    // differ in threshold: row 3 goes from 1 to 0 once the faction value reaches 10, while row 4,
    // whose threshold is zero, stays 4.
    m_fake.rows[1] = Row(1, 0, 0, 0, 0);
    m_fake.rows[2] = Row(2, 0, 0, 0, 0);
    m_fake.rows[2].locationKind = 1;
    m_fake.rows[3] = Row(2, 0, 0, 0, 0);
    m_fake.rows[3].locationKind = 4;
    m_fake.rows[3].factionThreshold = 10;
    m_fake.rows[4] = Row(2, 0, 0, 0, 0);
    m_fake.rows[4].locationKind = 4;
    EXPECT_EQ(GmMapGetRegionKind(1), 4u);
    EXPECT_EQ(GmMapGetRegionKind(2), 1u);
    m_fake.faction = 9;
    EXPECT_EQ(GmMapGetRegionKind(3), 1u);
    m_fake.faction = 10;
    EXPECT_EQ(GmMapGetRegionKind(3), 0u);
    EXPECT_EQ(GmMapGetRegionKind(4), 4u);
    EXPECT_EQ(GmMapRegionStyle(0), 1u);
    EXPECT_EQ(GmMapRegionStyle(1), 2u);
    EXPECT_EQ(GmMapRegionStyle(4), 5u);

    m_fake.rows[5] = Row(1, 0, 0, 0, 0);
    m_fake.rows[5].staticMapFile = 862100;
    // The image test takes the file from the current mission's row but the flag from the table's
    // separate flags entry; row 5's own flags stay 0.
    m_fake.mission = 5;
    m_fake.flags = GM_MAP_MISSION_STATIC_IMAGE;
    m_fake.kind = MISSION_MAP_GAME;
    EXPECT_EQ(GmMapUsesStaticImage(), 1);
    m_fake.kind = MISSION_MAP_OUTPOST;
    EXPECT_EQ(GmMapUsesStaticImage(), 0);
    // An observer gets the static image in an outpost too, where a player just got none.
    m_fake.observer = true;
    EXPECT_EQ(GmMapUsesStaticImage(), 1);
    m_fake.observer = false;
    m_fake.kind = MISSION_MAP_GAME;
    m_fake.flags = 0;
    EXPECT_EQ(GmMapUsesStaticImage(), 0);
    m_fake.flags = GM_MAP_MISSION_STATIC_IMAGE;
    // The flag alone is not enough: without a file there is no image to use.
    m_fake.rows[5].staticMapFile = 0;
    EXPECT_EQ(GmMapUsesStaticImage(), 0);

    EXPECT_EQ(GmMapFootprintsAllowed(MISSION_MAP_GAME, 0), 1);
    EXPECT_EQ(GmMapFootprintsAllowed(MISSION_MAP_OUTPOST, 0), 0);
    // 0x40000 turns footprints off even in the game kind, which allows them without it.
    EXPECT_EQ(GmMapFootprintsAllowed(MISSION_MAP_GAME, 0x40000), 0);
}

// A location's kind is its row's type, but mission 38 is a mission only once each of the bits 116
// to 118 is set in one of the two completion sets, and a location of world 4 or 5 with flag 0x100
// shows as unfinished (10) until completed or its quest (unless quest 1452) is done.
TEST_F(GmMapHelpers, LocationKindsOfGatedAndUnfinishedLocations)
{
    // Mission 38 shows as 5 once its bits are set, not as its row's type 3, so the two cannot be
    // mistaken for each other.
    m_fake.rows[38] = Row(2, 3, 0, 0, 0);
    // Row 60 meets the conditions for being unfinished; rows 61 to 63 each escape in another way:
    // quest 1452, world 3 and the missing flag.
    m_fake.rows[60] = Row(4, 7, 0x100, 0, 0);
    m_fake.rows[60].challenge = 200;
    m_fake.rows[61] = Row(5, 7, 0x100, 0, 0);
    m_fake.rows[61].challenge = 1452;
    m_fake.rows[62] = Row(3, 7, 0x100, 0, 0);
    m_fake.rows[63] = Row(5, 7, 0, 0, 0);
    // Eight words hold bits 0 to 255, enough for the quests 200 and 201. Bit 116 is bit 20 of word
    // 3.
    const auto bits = [](std::initializer_list<uint32_t> set) {
        std::vector<uint32_t> words(8, 0);
        for (uint32_t b : set)
            words[b / 32] |= 1u << (b % 32);
        return words;
    };
    struct Case
    {
        const char* name;
        uint32_t mission;
        std::vector<uint32_t> a, b, done;
        uint32_t completion, expected;
    };
    // Three full words end at bit 95, so bits 116 to 118 lie past that set and have to read as
    // clear. Quest 1452 is not in the empty done set either, so row 61 gets its 7 from the
    // exception and not from a finished quest.
    const Case cases[] = {
        {"38 without its bits", 38, {}, {}, {}, 0, 10},
        {"38 with two of three", 38, bits({116, 117}), {}, {}, 0, 10},
        {"38 with the three across both sets", 38, bits({116, 117}), bits({118}), {}, 0, 5},
        {"38 with its bits past a short set", 38, {~0u, ~0u, ~0u}, {}, {}, 0, 10},
        {"unfinished in world 4", 60, {}, {}, {}, 0, 10},
        {"completed", 60, {}, {}, {}, 2, 7},
        {"its quest done", 60, {}, {}, bits({200}), 0, 7},
        {"another quest done", 60, {}, {}, bits({201}), 0, 10},
        {"quest 1452 never holds it back", 61, {}, {}, {}, 0, 7},
        {"world 3 is never unfinished", 62, {}, {}, {}, 0, 7},
        {"without the flag", 63, {}, {}, {}, 0, 7},
    };
    for (const Case& c : cases)
    {
        // The bit sets refer to the case's vectors, which live longer than this progress value.
        const GmMapLocationProgress progress{
            {CharBitSet{c.a.data(), (unsigned)c.a.size()}, CharBitSet{c.b.data(), (unsigned)c.b.size()}},
            c.completion,
            CharBitSet{c.done.data(), (unsigned)c.done.size()}};
        EXPECT_EQ(GmMapGetLocationKind(c.mission, progress), c.expected) << c.name;
    }
}

// The game's own rows: a location's threshold is its key in the guild location list. Map 30 lies in
// world 2 without a side of its own and has key 11; map 0 lies there too but has no key; map 2 is
// in world 0. The list's value is the test's.
uint32_t s_listValue = 0;

TEST(GmMapHelpersTables, TheGuildLocationKeyDecidesTheSideOfAnOpenLocation)
{
    // Selects the game's own table first, so that the copy taken next holds the real rows.
    GmMapSetWorld(nullptr);
    GmMapWorld game = GmMapGetWorld();
    // Replaces just the list value; the rows and thresholds still come from the game. The value
    // sits at namespace scope because the lambda captures nothing.
    game.factionValue = [] { return s_listValue; };
    GmMapSetWorld(&game);
    EXPECT_EQ(GmMapGetMissionRow(30).factionThreshold, 11u);
    EXPECT_EQ(GmMapGetMissionRow(0).factionThreshold, 0u);
    struct Case
    {
        uint32_t mission, listValue, kind;
    };
    // Map 30's threshold is 11 and the comparison includes it: 10 gives 1, 11 gives 0. Maps 0 and
    // 2 give 4, and map 0 does so at 20 as well as at 0.
    const Case cases[] = {{30, 0, 1}, {30, 10, 1}, {30, 11, 0}, {30, 400, 0}, {0, 0, 4}, {0, 20, 4}, {2, 0, 4}};
    for (const Case& c : cases)
    {
        s_listValue = c.listValue;
        EXPECT_EQ(GmMapGetRegionKind(c.mission), c.kind) << c.mission << " at " << c.listValue;
    }
    // The table was installed by the address of a local, so it has to be taken out before the test
    // returns.
    GmMapSetWorld(nullptr);
}

} // namespace
