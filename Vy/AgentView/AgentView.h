// The agent view's front door: its start and end on a map, the per-frame update and draw list,
// and the queries and controls the interface and the game-state clients reach views by agent id
// through.
//
// The Game frame calls AvInitialize when a map is entered and AvShutdown when it is left (before
// the map goes); the game view calls AvSetCamera (AvEye.h), AvUpdate and AvBuildDrawList once per
// frame in that order. Triggers fire in AvUpdate before the views move. Entry points that need a
// view assert one ("ptr"); the others answer 0 or false without one.
//
// Threads: the game's main thread only; no locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

class CAvChar;

void AvInitialize();
void AvShutdown();
// Nothing happens for 0 seconds.
void AvUpdate(float seconds);
// Appends the views' model handles (the manager's for this pass: not closed by the caller);
// *first and *count give the range the views themselves added.
void AvBuildDrawList(float seconds, TArray<HGrModel>* drawList, uint32_t* first, uint32_t* count);
void AvLogSaved();
// The music cue the mission client receives; 23 and more are ignored.
void AvPlayMusicCue(unsigned cue);

Vec3* AvGetPosition(Vec3* out, uint32_t agent);
Vec2* AvGetDirection(Vec2* out, uint32_t agent);
float AvGetHeight(uint32_t agent);
Vec3* AvGetVelocity(Vec3* out, uint32_t agent);
uint32_t AvGetType(uint32_t agent); // 0 without a view
bool AvValidate(uint32_t agent);
bool AvMatchQuery(uint32_t agent, uint32_t query);
uint32_t AvPickAgent(uint32_t query, const Vec2& screenPoint);
void AvCollectAgents(uint32_t query, TArray<uint32_t>* out);
void AvCollectAgentsInRect(const Rect& rect, uint32_t query, TArray<uint32_t>* out);
uint32_t AvGetControlledAgent();
uint32_t AvGetObservedMarker();
Vec3* AvGetReferencePoint(Vec3* out);
bool AvIsCinematic();
// The travel marks of the player's own character, row by row (AvFootprint.h); null before the start.
const uint16_t* AvGetTravelMarks(int* width, int* height);
// The character view of an agent, null when it has none; the character client reaches views with it.
CAvChar* AvFindChar(uint32_t agent);

// Game-wide interface messages of the controls below.
enum : uint32_t
{
    UI_MSG_AGENT_CONTROLLED = 0x10000022,     // wparam agent
    UI_MSG_AGENT_OBSERVE_MARKER = 0x10000070, // AvMsgObserveMarker (the Game frame's UI_MSG_AGENT_SET)
};
struct AvMsgObserveMarker
{
    uint32_t marker;
    float x, y; // both +infinity when the character client does not know the marker
    uint32_t plane;
    uint32_t word;
};

// The view follows the agent; broadcasts UI_MSG_AGENT_CONTROLLED.
void AvSetControlledAgent(uint32_t agent);
// The view follows the map marker (no agent is controlled); broadcasts UI_MSG_AGENT_OBSERVE_MARKER.
// A marker the character client does not know is logged and still observed.
void AvObserveMarker(uint32_t marker);
// Runs the callback now when no character action is queued, else once every queued one has played.
void AvQueueDeferred(void (*callback)(uint32_t argument), uint32_t argument);
// A ground effect at a point, needing no view (the character views' effect 10).
void AvQueueGroundEffect(const float point[2], uint32_t plane, uint32_t word, uint32_t effect, uint32_t duration,
                         uint8_t color);

void AvSetHighlightQueryA(uint32_t query);
void AvSetHighlightQueryB(uint32_t query);
void AvSelectionDisable();
void AvSelectionEnable();
void AvClearCursorNear();
void AvSetTextStyle(uint32_t style);
void AvSetOpacity(uint32_t agent, uint8_t opacity);

// A cinematic shows the agents: the manager's cinematic flag, selection off and the simplest
// shadows until its end, which gives the characters their hand items back and the shadow quality
// they had. The two do not nest (a second begin forgets the first's quality); nothing happens
// while the agent view is not started.
void AvCinematicBegin();
void AvCinematicEnd();

enum : uint32_t
{
    AV_PREF_SHADOW_QUALITY = 0,
};
// Preference 0 is the shadow quality; any other is an assertion.
uint32_t AvGetPref(uint32_t pref);
void AvSetPref(uint32_t pref, uint32_t value);
