// The explored map of a character in the vale: the world map's cells of 32 map units the character
// has seen. The vale's mission lies on world 2 of the map (256 x 192 cells); its area starts at map
// point (225, 724), and the vale's world rectangle (-6144, -3072) to (6144, 3072) lies there at 96
// world units a map unit, north (world y up) at the top.
//
// Entering, a character gets the explored map's size with nothing explored (139 {x, y, 0 bytes})
// and the cell it stands in (140 {x, y}); the client marks that cell and its eight neighbours.
// Each move to another cell sends that cell. The map window's move order (72 {point, plane}) is
// a move to the point; its marker message (67 {value}) is noted and needs no answer.
//
// The maps a character has reached, which the world map shows as places to travel to, are the
// fifth of the mission sets (148 {five word arrays}; the first four, the completion pairs, stay
// empty): the vale's mission and the meadow's, on world 2 of the map, the watch-post the vale's
// guild holds there (a location of the guild location list, RealmGuild.cpp), whose tag shows the
// guild's emblem, and the harbour of world 0 (mission 55, the port of the first chapter). A port
// shows its tag once the character has reached a port of some chapter: so the harbour of world 2
// (mission 194) shows too, and its panel lists the ports of the other worlds, 55 and the port of
// the starting chapter (mission 248, on world 3). The realm keeps no map of those worlds: a travel
// to either lands in the vale.
#pragma once

#include <cstdint>
#include <vector>

namespace Realm
{

constexpr uint32_t kExploreCellsX = 256, kExploreCellsY = 192;
constexpr uint32_t kExploreCell = 32;              // map units
constexpr float kExploreWorldPerUnit = 96;
constexpr float kExploreAreaX = 225, kExploreAreaY = 724; // the vale's area on the world map
constexpr float kExploreMapX0 = -6144, kExploreMapY1 = 3072;

enum : uint16_t
{
    kExploreMapMove = 72,   // client to server: {point {x, y}, plane}
    kExploreMapMarker = 67, // client to server: {value}
    kExploreStart = 139,    // server to client: {cells x, cells y, coded bytes}
    kExploreCellSeen = 140, // server to client: {cell x, cell y}
    kExploreMissionSets = 148, // server to client: {five word arrays}
};

constexpr uint16_t kExploreValeMission = 0, kExploreMeadowMission = 79;
constexpr uint16_t kExploreWatchMission = 791; // its key in the guild location list: 10
constexpr uint16_t kExploreFarPortMission = 55;  // a port on world 0

// The fifth mission set: a bit for each map the character has reached.
std::vector<uint32_t> ExploreReachedMaps();

// The cell a vale position lies in; false off the explored map (or not a number).
bool ExploreCell(float x, float y, uint32_t* cx, uint32_t* cy);

} // namespace Realm
