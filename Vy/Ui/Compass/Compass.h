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
    bool ringShown;
    Vec2 ringAt;
    bool questShown, questOnRim;
    Vec2 questAt;
    unsigned pings, strokes, waitingKnots;
};
bool CompassGetSnapshot(unsigned frameId, CompassSnapshot* out);
