/*
 * Answers the map window's questions about missions and the loaded map: where a mission lies, what
 * may be shown of it, what is explored and which ports can be reached. Game state is read through
 * one replaceable table at each call and nothing is cached, so an answer holds only for the moment
 * it is given. Mission data goes through GmMapGetMissionRow, which turns an unknown mission into
 * an empty row, so the other functions can read its fields without a check of their own.
 */
#include "Vy/Ui/Map/GmMapHelpers.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapQuery.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/GameView/GmApi.h"

#include <cmath>

namespace {

// Returns false for an id out of range and leaves the output untouched.
bool IDefaultRow(uint32_t mission, GmMapMissionRow* out)
{
    if (mission >= MISSIONS)
        return false;
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    out->world = row->world;
    out->type = row->mapType;
    out->flags = row->flags;
    out->factionThreshold = row->locationKey; // the key in the guild location list; 0 = none
    out->locationKind = row->faction;
    out->successor = row->successor;
    out->pinX = (int32_t)row->iconX;
    out->pinY = (int32_t)row->iconY;
    out->outpostRect = {row->outpostRect.left, row->outpostRect.top, row->outpostRect.right,
                        row->outpostRect.bottom};
    out->gameRect = {row->gameRect.left, row->gameRect.top, row->gameRect.right, row->gameRect.bottom};
    out->staticMapFile = row->mapImageFileId;
    out->nameText = row->name;
    out->challenge = row->challenge;
    return true;
}

// MISSIONS, one past the last valid id, stands for no mission here and in the functions below.
uint32_t IDefaultChapterPort(unsigned chapter)
{
    return chapter < CONST_MISSION_CHAPTER_ROWS ? ConstMissionGetChapterData(chapter)->mission[0] : MISSIONS;
}

bool IDefaultObserver()
{
    return MissionCliIsObserver() != 0;
}

CharBitSet IDefaultVisited()
{
    // The maps the character has reached: the fifth of its mission sets, which stands alone
    // beside the two completion pairs.
    return CharCliMissionCompletionSet(5);
}

uint32_t IDefaultActiveQuestMap()
{
    uint32_t map = MISSIONS;
    if (!CharCliQuestGetActive(nullptr, nullptr, &map))
        return MISSIONS;
    return map;
}

uint32_t IDefaultFactionValue()
{
    // Compared with a location's key: keys above the guild location list's last value are held
    // by the other side.
    return GuildCliGetLocationListValue();
}

// Without dimensions the grid is 0 by 0, which GmMapIsExplored takes as a map that is wholly
// explored.
CharMapDims IDefaultDims()
{
    const CharMapDims* dims = CharCliGetMapDims();
    return dims ? *dims : CharMapDims{0, 0};
}

Rect IDefaultMapRect()
{
    Rect r{0, 0, 0, 0};
    MapGetRect(&r);
    return r;
}

// The initialisers are positional, so their order must follow the fields of GmMapWorld.
constexpr GmMapWorld kDefaultWorld = {
    IDefaultRow,           IDefaultChapterPort, MissionCliGetMap, MissionCliGetWorld,
    MissionCliGetMission,  MissionCliGetMissionFlags, IDefaultObserver, IDefaultVisited,
    CharCliLocalPlayerFlag11, IDefaultActiveQuestMap, IDefaultFactionValue, IDefaultDims,
    CharCliGetMapBits,     IDefaultMapRect,    GuildCliFindLocationGuild,
};

const GmMapWorld* s_world = &kDefaultWorld;

// Prefers the rectangle of the given map kind and falls back to the other when that one is all
// zero. The result is zero only if both are.
GmMapRect IRectByKind(const GmMapMissionRow& row, uint32_t mapKind)
{
    if (mapKind == MISSION_MAP_OUTPOST)
        return GmMapRectIsZero(row.outpostRect) ? row.gameRect : row.outpostRect;
    return GmMapRectIsZero(row.gameRect) ? row.outpostRect : row.gameRect;
}

// Inverted rectangles count as empty too.
bool IAreaIsEmpty(const GmMapRect& area)
{
    return !(area.x0 < area.x1 && area.y0 < area.y1);
}

constexpr Vec2 kNoPoint = {INFINITY, INFINITY};

} // namespace

// The table is not copied and must stay alive until it is replaced.
void GmMapSetWorld(const GmMapWorld* world)
{
    s_world = world ? world : &kDefaultWorld;
}

const GmMapWorld& GmMapGetWorld()
{
    return *s_world;
}

GmMapMissionRow GmMapGetMissionRow(uint32_t mission)
{
    GmMapMissionRow row{};
    // Zero would be a valid mission id, so an empty row must name MISSIONS as its successor.
    row.successor = MISSIONS;
    if (!s_world->missionRow(mission, &row))
    {
        // Cleared again because the source may have written part of the row before it failed.
        row = {};
        row.successor = MISSIONS;
    }
    return row;
}

GmMapRect GmMapGetMissionRect(uint32_t mission)
{
    return IRectByKind(GmMapGetMissionRow(mission), s_world->mapKind());
}

// Measures from the left and top edges of the loaded map's rectangle, so world y, which grows
// upwards, becomes map y growing downwards. A point on the top left corner lands on the area's
// first corner, which is also the answer for any point when the area is empty.
Vec2 GmMapWorldToMap(const GmMapRect& area, Vec2 world)
{
    if (IAreaIsEmpty(area))
        return {(float)area.x0, (float)area.y0};
    const Rect r = s_world->mapRect();
    return {(world.x - r.x0) / GM_MAP_WORLD_PER_UNIT + (float)area.x0,
            (r.y1 - world.y) / GM_MAP_WORLD_PER_UNIT + (float)area.y0};
}

// A mission of another world has no pin. An explicit pin wins and is raised by 35 units, so (100,
// 200) gives (100, 165); otherwise the middle of the rectangle is used, in whole units: sides at
// 10 and 15 give 12.
Vec2 GmMapGetMissionPin(const GmMapRect& area, uint32_t mission)
{
    if (mission >= MISSIONS || IAreaIsEmpty(area))
        return kNoPoint;
    const GmMapMissionRow row = GmMapGetMissionRow(mission);
    if (row.world != s_world->world())
        return kNoPoint;
    if (row.pinX || row.pinY)
        return {(float)row.pinX, (float)(row.pinY - 35)};
    const GmMapRect r = IRectByKind(row, s_world->mapKind());
    if (GmMapRectIsZero(r))
        return kNoPoint;
    return {(float)((r.x0 + r.x1) / 2), (float)((r.y0 + r.y1) / 2)};
}

uint32_t GmMapGetLocationFlags(uint32_t mission)
{
    GmMapMissionRow row = GmMapGetMissionRow(mission);
    if (row.flags & GM_MAP_MISSION_SUCCESSOR)
    {
        if (row.successor < MISSIONS)
        {
            // The id changes along with the row, so the visited and active quest tests below also
            // look at the successor. Only one step is taken, even if the successor names another.
            mission = row.successor;
            row = GmMapGetMissionRow(mission);
        }
        else
            LogMsg(LOG_ERROR, "map: mission %u names no successor", mission);
    }
    // All three marks start allowed and the type takes some away: type 2 keeps only the quest tag,
    // 17 and 18 only the plain tag, 14 none.
    uint32_t travelKind = 1, tagKind = 1, questKind = 1;
    switch (row.type)
    {
    case 2:
        travelKind = tagKind = 0;
        break;
    case 14:
        travelKind = tagKind = questKind = 0;
        break;
    case 17:
    case 18:
        travelKind = questKind = 0;
        break;
    default:
        break;
    }
    const uint32_t active = GmMapGetActiveQuestMap();
    // Missions flagged as closed to travel never count as not visited.
    const bool notVisited =
        !(row.flags & GM_MAP_MISSION_NO_TRAVEL) && !CharBitSetTest(s_world->visitedMaps(), mission);
    // A missing pin hides only the types that may carry a tag; for types 2 and 14 it does not
    // matter.
    const bool noPin = tagKind && !row.pinX && !row.pinY;
    const bool hidden = (row.flags & GM_MAP_MISSION_HIDDEN) || notVisited || noPin;
    uint32_t result = 0;
    if (travelKind && !hidden)
        result |= GM_MAP_LOCATION_TRAVEL;
    if (tagKind && !hidden)
        result |= GM_MAP_LOCATION_TAG;
    // The active quest's map keeps its tag even when hidden: an unvisited type 2 mission with the
    // quest yields the quest tag and the not visited flag together.
    if (questKind && (mission == active || !hidden))
        result |= GM_MAP_LOCATION_QUEST_TAG;
    if (notVisited)
        result |= GM_MAP_LOCATION_NOT_VISITED;
    return result;
}

// Worlds other than 2 give kind 4. Within world 2, a kind 4 location with a key is decided by the
// faction value: with key 10, a value of 9 gives 1 and a value of 10 gives 0.
uint32_t GmMapGetRegionKind(uint32_t mission)
{
    const GmMapMissionRow row = GmMapGetMissionRow(mission);
    if (row.world != 2)
        return 4;
    if (row.locationKind == 4 && row.factionThreshold)
        return s_world->factionValue() < row.factionThreshold ? 1 : 0;
    return row.locationKind;
}

// Key 0 means the mission is not in the guild location list, so the lookup is not made.
const GuildCliLocation* GmMapGetLocationOwner(uint32_t mission)
{
    const uint32_t key = GmMapGetMissionRow(mission).factionThreshold;
    return key ? GmMapGetWorld().locationOwner(key) : nullptr;
}

uint32_t GmMapRegionStyle(uint32_t kind)
{
    return kind == 0 ? 1 : kind == 1 ? 2 : 5;
}

uint32_t GmMapGetActiveQuestMap()
{
    return s_world->activeQuestMap();
}

int GmMapFootprintsAllowed(uint32_t mapKind, uint32_t missionFlags)
{
    return mapKind != MISSION_MAP_OUTPOST && !(missionFlags & GM_MAP_MISSION_STATIC_IMAGE);
}

// An observer gets the image whatever the mission says. Otherwise the mission needs an image file,
// the flag must be set and the map must not be an outpost.
int GmMapUsesStaticImage()
{
    if (s_world->isObserver())
        return 1;
    const GmMapMissionRow row = GmMapGetMissionRow(s_world->mission());
    return row.staticMapFile && (s_world->missionFlags() & GM_MAP_MISSION_STATIC_IMAGE) &&
           s_world->mapKind() != MISSION_MAP_OUTPOST;
}

int GmMapIsExplored(Vec2 point)
{
    const CharMapDims dims = s_world->exploredDims();
    if (!dims.x)
        return 1;
    // A point off the grid (a server's marker may lie anywhere) is unexplored.
    const float cx = std::floor(point.x / (float)GM_MAP_CELL);
    const float cy = std::floor(point.y / (float)GM_MAP_CELL);
    // The range is tested on the floats, before the conversion, because converting a negative or
    // huge float to an unsigned integer is undefined. Written as a negated test, it turns away NaN
    // as well.
    if (!(cx >= 0 && cy >= 0 && cx < (float)dims.x && cy < (float)dims.y))
        return 0;
    // Cells are numbered row by row: on a grid 64 wide, cell (3, 2) is bit 131. The 64-bit
    // arithmetic keeps a large product from wrapping onto a wrong bit.
    const uint64_t bit = (uint64_t)cx + (uint64_t)cy * dims.x;
    if (bit > 0xFFFFFFFFu)
        return 0;
    return CharBitSetTest(s_world->exploredBits(), (uint32_t)bit) ? 1 : 0;
}

// Rebuilds the list from nothing on each call; an observer gets an empty one.
void GmMapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* ports)
{
    ASSERT(sourceWorld < WORLDS);
    ASSERT(ports);
    ports->Clear();
    if (s_world->isObserver())
        return;
    const CharBitSet visited = s_world->visitedMaps();
    // With this flag set, chapter 0's port is the only candidate, offered without a visited test
    // unless the source is world 3.
    if (s_world->localPlayerFlag11())
    {
        const uint32_t port = s_world->chapterPort(0);
        if (sourceWorld != 3 && port != MISSIONS)
            ports->Add(port);
    }
    else
    {
        // Later chapters come first. Chapter 0 is left to the code below, which adds its port last
        // and only when another port is listed.
        for (unsigned chapter = 5; chapter >= 1; --chapter)
        {
            const uint32_t port = s_world->chapterPort(chapter);
            if (port != MISSIONS && CharBitSetTest(visited, port))
                ports->Add(port);
        }
        const uint32_t first = s_world->chapterPort(0);
        if (ports->Count() && first != MISSIONS)
            ports->Add(first);
    }
    if (!CharBitSetTest(visited, GM_MAP_PORT_MISSION))
        return;
    const uint32_t world = GmMapGetMissionRow(GM_MAP_PORT_MISSION).world;
    // The extra port joins only if a listed port shares its world. Returning at the first match
    // adds it once, and the countdown handles an empty list without wrapping.
    for (unsigned i = ports->Count(); i-- > 0;)
    {
        if (GmMapGetMissionRow((*ports)[i]).world == world)
        {
            ports->Add(GM_MAP_PORT_MISSION);
            return;
        }
    }
}

uint32_t GmMapGetLocationKind(uint32_t mission, const GmMapLocationProgress& progress)
{
    const GmMapMissionRow row = GmMapGetMissionRow(mission);
    // The facts are filled by position, so this order must follow the fields of GmApiMissionFacts.
    const GmApiMissionFacts facts = {row.world,
                                     row.flags,
                                     row.challenge,
                                     row.type,
                                     {progress.completed[0], progress.completed[1]},
                                     progress.completion,
                                     progress.challengeDone};
    return GmApiMissionStatusOf(mission, facts);
}
