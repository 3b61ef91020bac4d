// The agent view manager: the owner of every agent view.
//
// Views live in a table indexed by agent id, in two lists (character views; all others) and in a
// spatial partition of the map (8 tiles per cell). Once per frame ManagerUpdate runs every view's
// Update and moves it in the partition; ManagerGatherModels collects the model handles of the
// views the map's visibility marks around the eye for the renderer; ManagerPickAgent answers which
// view lies under the cursor. Lookups by agent id are O(1); a missing view is null. The manager
// also keeps the controlled agent or observed marker, the reference point ranges are measured
// from, two highlight queries (flags 0x400 and 0x1000 of the views they match) and the nestable
// selection switch.
//
// A query is a 32-bit mask that each view class's MatchQuery reads (the base rule: it shares a bit
// with the view type).
//
// Module statics, created by ManagerInitialize when a map is entered and torn down by
// ManagerShutdown. Threads: the game view's thread only; no locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

class CAvAgent;
struct CPartition;

enum : uint32_t
{
    AV_MANAGER_FLAG_CINEMATIC = 0x1,
    AV_MANAGER_FLAG_FOREIGN_CONTROL = 0x4, // the controlled agent is not the player's own, or a marker
};

constexpr float AV_PICK_MAX_DISTANCE = 5000.0f;
constexpr unsigned AV_PARTITION_TILES = 8;
constexpr unsigned AV_PARTITION_VIS_LEVEL = 2;

// What the manager asks of the character and item views' modules. They register it when they
// start (ManagerSetViewProcs; null or a null entry: that step is skipped), so the manager does not
// depend on them.
struct AvManagerViewProcs
{
    void (*charTickData)(float seconds); // advances the stats of every character record
    bool (*charCongested)();             // the oldest queued character action waited too long
    void (*charFlushPlaceholder)();      // flushes the placeholder character view
    // Tells a character view whether it is the controlled one.
    void (*charSetControlled)(CAvAgent* view, bool controlled);
    void (*charPassTime)(float time);  // the time of the render pass about to be gathered
    // A character view at the end of a cinematic: stops its named sequence and queues its hand
    // items again.
    void (*charCinematicEnd)(CAvAgent* view);
};
void ManagerSetViewProcs(const AvManagerViewProcs* procs);
const AvManagerViewProcs* ManagerGetViewProcs(); // null when none

void ManagerInitialize();
void ManagerShutdown();
bool ManagerIsStarted(); // between the two

void ManagerAddAgent(CAvAgent* view);
void ManagerDestroyAgent(CAvAgent* view);
CAvAgent* ManagerFindAgent(uint32_t agent);
CAvAgent* ManagerFindChar(uint32_t agent);
CAvAgent* ManagerFindGadget(uint32_t agent);
CAvAgent* ManagerFindItem(uint32_t agent);
unsigned ManagerGetCount(); // one past the highest agent id with a view

void ManagerUpdate(float seconds);
// The handles stay the manager's: the caller draws them in this pass and does not close them.
void ManagerGatherModels(float time, TArray<HGrModel>* out);
// The view under the screen point: the ray from the near to the far plane through it.
CAvAgent* ManagerPickAgent(uint32_t query, const Vec2& screenPoint);
// The same for a world ray from the near plane (unit direction). Cylinder hits nearer than 0.9 x
// the distance to the controlled view (500 without one) are refused; a model hit counts only
// beyond 20 and only while no cylinder was hit; the terrain ends the ray. Keeps the cursor-near
// set (flag 0x8) of the views the widened cylinders touch.
CAvAgent* ManagerPickAgentAlongRay(uint32_t query, const Vec3& nearPoint, const Vec3& direction);
void ManagerCollectAgents(uint32_t query, TArray<uint32_t>* out);
// The same for the views within a squared distance of a point (of its x and y alone when flat),
// in table order; the distance, tested first, spares the query of the views beyond.
void ManagerCollectAgentsNear(uint32_t query, const Vec3& point, float rangeSq, bool flat, TArray<uint32_t>* out);
void ManagerCollectAgentsInRect(const Rect& rect, uint32_t query, TArray<uint32_t>* out);
void ManagerReleaseLater(HModel model);
// Clears the cursor-near flag of every view in the cursor-near set and empties it.
void ManagerClearCursorNear();

void ManagerSetControlledAgent(uint32_t agent);
void ManagerSetObservedMarker(uint32_t marker);
uint32_t ManagerGetControlledAgent();
uint32_t ManagerGetObservedMarker();
void ManagerSetReferencePoint(const Vec3& point);
const Vec3* ManagerGetReferencePoint();

void ManagerSetHighlightQueryA(uint32_t query);
void ManagerSetHighlightQueryB(uint32_t query);
void ManagerRefreshHighlight(CAvAgent* view);

void ManagerDisableSelection();
void ManagerEnableSelection();
bool AvSelectionIsEnabled();

void ManagerSetFlags(uint32_t mask);
void ManagerClearFlags(uint32_t mask);
uint32_t ManagerTestFlags(uint32_t mask);
bool ManagerIsObserving();

void ManagerAddAlertRef();
void ManagerReleaseAlertRef();
bool ManagerHasAlertRef();
void ManagerSetTextStyle(uint32_t style);
uint32_t ManagerGetTextStyle();

// The partition (its pass counter orders the views' stamps).
CPartition* ManagerGetPartition();
