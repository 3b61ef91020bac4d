// The world map: the whole world (continent) the player is in, drawn by a GmMapView with the
// player's arrow, a tag for every location the player may travel to, the active quest's marker
// and, on request, the current area's own map in a small embedded map window beside its pin. The
// player zooms between the whole world and a close view (1 map unit a pixel), drags the map, picks
// a location for its information panel and travels from there (or by a double click on its tag):
// the panel broadcasts the travel request for the interface's state machine and closes itself
// half a second later through its close button.
//
// The game view creates it as its child (styles 0xA0) with the world index as create parameter
// and shows or hides it with control message 84 (1 shown, 0 hidden). Coordinates: map units as
// the map window's (x right, y down); frame pixels from the frame's bottom-left corner (x right,
// y up). What it reads of the game beyond the location queries comes through GmMapPanelGame,
// which tests replace. Interactive thread.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Ui/Map/GmMapHelpers.h"
#include "Vy/Ui/Map/View/GmMapView.h"
#include "Vy/Ui/Ui.h"

#include <cstdint>

enum : uint32_t
{
    GM_MAP_WORLD_CHILD_CLOSE = 0,
    GM_MAP_WORLD_CHILD_LEAVE_HALL = 1,
    GM_MAP_WORLD_CHILD_EMBED_BUTTON = 2,
    GM_MAP_WORLD_CHILD_DIALOG = 3, // created by others; its notification 12 travels
    GM_MAP_WORLD_CHILD_ARROW = 4,
    GM_MAP_WORLD_CHILD_INFO = 5,
    GM_MAP_WORLD_CHILD_GUIDE = 6,
    GM_MAP_WORLD_CHILD_EMBED = 7,
    GM_MAP_WORLD_CHILD_TITLE = 8,
    GM_MAP_WORLD_CHILD_TAG_FIRST = 9, // + mission id
    GM_MAP_WORLD_CHILD_TAG_LAST = GM_MAP_WORLD_CHILD_TAG_FIRST + 876,
    GM_MAP_WORLD_MSG_SHOW = 84, // wparam 1 shown, 0 hidden
};

// States of the panel.
enum : uint32_t
{
    GM_MAP_WORLD_DRAGGING = 0,
    GM_MAP_WORLD_CLOSE = 2,
    GM_MAP_WORLD_WHOLE = 3,
    GM_MAP_WORLD_ZOOMING_IN = 4,
    GM_MAP_WORLD_ZOOMING_OUT = 5,
    GM_MAP_WORLD_CREATED = 6,
};

constexpr float GM_MAP_WORLD_ZOOM_SECONDS = 0.4f;
constexpr float GM_MAP_WORLD_HOLD_SECONDS = 0.2f;    // a held left press zooms out
constexpr float GM_MAP_WORLD_CLOSE_SECONDS = 0.5f;   // after a travel request
constexpr float GM_MAP_WORLD_ZOOMABLE_SIDE = 2048;   // map units; wider bounds zoom
constexpr float GM_MAP_WORLD_TAG_REACH_X = 200, GM_MAP_WORLD_TAG_REACH_Y = 100; // pixels
constexpr float GM_MAP_WORLD_INFO_GAP = 28;          // pixels from the pin

// The panel's camera: where it looks and how close. t is 1 for the close view (one map unit a
// frame pixel) and 0 for the whole world (the bounds fill the frame along one axis).
struct GmMapWorldCamera
{
    UiSpring2 centre{0.25f, {0, 0}, {0, 0}, {0, 0}};
    Vec2 viewSize{1, 1};
    float t = 0;
    GmMapRectF visible{0, 0, 0, 0};
    bool valid = false;
    GmMapRect bounds{0, 0, 0, 0};

    // The visible rectangle, recomputed after a change (cached otherwise).
    const GmMapRectF& Visible();
    // Keeps the target centre where the view stays inside the bounds (the bounds' centre along
    // an axis narrower than the view); with snap the current centre jumps there too.
    void Clamp(bool snap);
    void Invalidate() { valid = false; }
};

// Map units to frame pixels over the visible rectangle, and back. The rectangle must be valid.
Vec2 GmMapWorldMapToFrame(const GmMapRectF& visible, Vec2 frameSize, Vec2 point);
Vec2 GmMapWorldFrameToMap(const GmMapRectF& visible, Vec2 frameSize, Vec2 point);

// Where a location lies on the world map: its pin, else the centre of its rectangle.
Vec2 GmMapWorldMissionPoint(uint32_t mission);

// Whether a mission of the world gets a tag. hall: the guild's hall mission (MISSIONS for none);
// hallOnly: the world shows only the hall; grown: the visible rectangle grown by the tag reach,
// tested only when filter is set.
struct GmMapWorldTagFilter
{
    uint32_t hall;
    bool hallOnly;
    bool portsEmpty;
    bool filter;
    GmMapRectF grown;
};
bool GmMapWorldTagShows(uint32_t mission, const GmMapWorldTagFilter& f);

// Control message 85's compact flag and the tags' enabled flag for a state and transition phase.
bool GmMapWorldTagCompact(uint32_t state, uint32_t phase);
bool GmMapWorldTagEnabled(uint32_t state);

// The information panel's corner with the smaller coordinates: on the side of the pin toward the
// frame's centre, GM_MAP_WORLD_INFO_GAP from it along both axes.
Vec2 GmMapWorldInfoCorner(Vec2 pin, Vec2 panelSize, Vec2 frameSize);

// What the panel reads of the game and does to it; every entry must be set.
struct GmMapPanelGame
{
    bool (*playerPosition)(Vec2* world); // the controlled character's, when it has a view
    Vec2 (*cameraDirection)();           // the game camera's, in world x and y
    bool (*isGameMaster)();
    uint32_t (*missionType)();
    uint32_t (*hallMission)(); // MISSIONS for none
    const uint8_t* (*guildMember)();
    void (*preferredDistrict)(uint32_t mission, int32_t* territory, uint32_t* language);
    bool (*activeQuest)(uint32_t* id, Vec2* world, uint32_t* map);
    uint32_t (*prefFlag)(unsigned pref);
    void (*setPrefFlag)(unsigned pref, uint32_t value);
    void (*sendMapMove)(Vec2 world);
    const GmMapViewEnv* viewEnv;
};

// The game's (the default); tests pass their own, null restores the default.
void GmMapPanelSetGame(const GmMapPanelGame* game);

uintptr_t GmMapWorldProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
