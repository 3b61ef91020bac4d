// The compass: the HUD's round mini-map (the game view's "Compass" part). Around the player's
// character it shows a disc of the world 4500 units in radius: agents as coloured dots (the
// current target ringed), the active quest's objective as a spinning star inside the disc or an
// arrow on its rim, the command flags, and what party members draw: strokes dragged on the disc
// and pings made by a click. The disc turns with the camera unless the compass lock preference
// (92) is set. The frame keeps height = 1.1 x width; the disc sits in the bottom square.
//
// What the compass reads of the game and sends goes through CompassWorld (the agent view's,
// camera's and character client's by default; tests replace it).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Compass/CompassGeom.h"
#include "Vy/Ui/Compass/CompassMap.h"

#include <vector>

constexpr unsigned COMPASS_PREF_LOCK = 92;

enum : uint32_t
{
    COMPASS_UI_MSG_DRAW = 0x1000009E,       // CharMinimapDrawMsg
    COMPASS_UI_MSG_PING = 0x1000009F,       // {knot x, knot y, colour}
    COMPASS_UI_MSG_HERO_FLAG = 0x100000A0,  // {hero agent, x, y, plane}
    COMPASS_UI_MSG_PARTY_FLAG = 0x100000A1, // {x, y, plane}
    COMPASS_UI_MSG_PARTY_CALL = 0x10000115, // {cleared agent, agent, player}
    COMPASS_UI_MSG_QUEST_CLEARED = 0x10000150,
    COMPASS_UI_MSG_QUEST_REMOVED = 0x10000152, // {quest id}
};

// Messages other frames send: the flag being placed goes where a click on the view hits the
// ground (wparam points to the view point's x and y, lparam to the answer whether a flag was being
// placed) or to a world point (wparam a CharMapPoint, from the map window); a command key (wparam
// the flag, 8 cancel), clear every flag, the queries of the flag being placed (86, 90) and of a
// placed flag (91), and a guide path to show (87).
enum : uint32_t
{
    COMPASS_MSG_GROUND_CLICK = 84,
    COMPASS_MSG_WORLD_POINT = 85,
    COMPASS_MSG_PLACING = 86,
    COMPASS_MSG_GUIDE_PATH = 87, // wparam a CompassGuidePath: shown as a faint yellow stroke
    COMPASS_MSG_COMMAND = 88,
    COMPASS_MSG_CLEAR_FLAGS = 89,
    COMPASS_MSG_COMMAND_FLAG = 90,
    COMPASS_MSG_FLAG_PLACED = 91,
};

// A path of world points another frame shows on the compass (a new one replaces it; no points
// takes it away).
struct CompassGuidePath
{
    uint32_t count;
    const Vec2* points;
};

struct CompassWorld
{
    uint32_t (*controlled)(); // 0 for none
    bool (*validate)(uint32_t agent);
    Vec2 (*position)(uint32_t agent);
    Vec2 (*cameraDirection)(); // horizontal part of the look vector
    bool (*locked)();
    void (*collect)(uint32_t query, std::vector<uint32_t>* out);
    uint32_t (*nameColour)(uint32_t agent); // ARGB
    uint32_t (*target)();                  // the current target, 0 for none
    bool (*quest)(uint32_t* id, Vec2* objective); // the active quest with an objective
    void (*send)(uint32_t strokeId, unsigned count, const CompassKnot* knots);
    uint32_t (*nowMs)();
    int (*marker)(unsigned* cursor, CharMarker* out); // the map markers in turn, 0 after the last
    // The command flags and the observer (a replacement's null member answers none, does nothing):
    uint32_t (*mapKind)();                                   // MISSION_MAP_OUTPOST or _GAME
    bool (*groundHit)(Vec2 screen, CharMapPoint* out);       // the world under a point of the view
    uint32_t (*heroAgent)(unsigned k);                       // the agent of hero k (1-7), 0 none
    void (*sendFlag)(uint32_t heroAgent, const CharMapPoint& point); // 0: the party flag
    void (*groundFlag)(unsigned flag, const CharMapPoint* point);    // the flag on the map; null removes
    void (*flagSound)();
    bool (*observing)();
    bool (*leadsFollowers)(); // the player leads a party with henchmen or heroes
    const CompassMapSource* map; // the map under the disc; a replacement's null: a black disc
    // The markers' explored test (a replacement's null: no static map, everything explored):
    bool (*staticMap)();          // the map is a static image: every marker shown on the compass shows
    bool (*explored)(Vec2 world); // the explored grid holds the point (true without a grid)
    // What the compass finds when it is made and what its buttons' tips name (a replacement's
    // null: no flag placed, no marker followed, not the leader, no name):
    bool (*placedFlag)(unsigned flag, Vec2* at); // the party flag (0) or hero k's, already placed
    uint32_t (*focusMarker)();               // the marker the agent view follows, 0 for none
    bool (*leader)();                        // the player leads its party
    const uint16_t* (*heroName)(unsigned k); // coded name of hero k (1-7), null for none
    void (*sound)(uint32_t file);            // an interface sound (a replacement's null: silence)
};
// Null restores the game's.
void CompassSetWorld(const CompassWorld* world);

uintptr_t CompassFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// What the compass draws this frame, for tests: frame points of the square.
struct CompassDot
{
    uint32_t agent;
    Vec2 at;
    uint32_t colour;
};
struct CompassSnapshot
{
    Rect square;
    CompassView view;
    std::vector<CompassDot> dots;
    std::vector<CompassDot> markers; // {marker id, at, colour with its opacity}
    std::vector<CompassDot> flags;   // {flag, at, colour: white when highlighted}
    bool ringShown;
    Vec2 ringAt;
    bool questShown, questOnRim;
    Vec2 questAt;
    bool arrowShown; // the player's arrow (under the lock)
    Vec2 arrowAt;
    unsigned tipKind; // the command buttons' tooltip: 0 clear, 1 placed, 2-3 party, 4-6 heroes, 7 none
    unsigned pings, strokes, waitingKnots;
};
bool CompassGetSnapshot(unsigned frameId, CompassSnapshot* out);
