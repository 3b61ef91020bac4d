// The touch HUD's three pieces: the action cluster ("MobileActionCluster",
// GmMobileActionClusterProc), big touch targets for the eight skills, the weapon sets, the status
// and three key commands on a 4 x 5 grid; the camera swipe zone ("CameraSwipeZone",
// GmCameraSwipeZoneProc), which turns finger drags into camera deltas; and the combined status
// (GmCombinedStatusProc), one game window at a time over the whole screen, titled with that
// window's title.
//
// Cluster notifications to the game view: GM_CLUSTER_NOTIFY_STATUS when the status target was
// tapped, GM_CLUSTER_NOTIFY_KEY (wparam the key action) for a key button. Swipe zone
// notifications, each wparam -> GmSwipeNotify: 7 down, 9 a drag began (the start point), 10 a
// drag step (the scaled delta), 8 a tap (the last point), 11 the end of a drag. A second finger
// is ignored while one is tracked.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <vector>

constexpr unsigned GM_CLUSTER_COLUMNS = 4;
constexpr unsigned GM_CLUSTER_ROWS = 5;

enum : uint32_t
{
    GM_CLUSTER_CHILD_WEAPONS = 9,
    GM_CLUSTER_CHILD_STATUS = 14,
    GM_CLUSTER_CHILD_KEY_FIRST = 15, // 15, 16, 17
    GM_CLUSTER_MSG_SET_AGENT = 84,
    GM_CLUSTER_NOTIFY_STATUS = 7,
    GM_CLUSTER_NOTIFY_KEY = 8,
    GM_SWIPE_NOTIFY_DOWN = 7,
    GM_SWIPE_NOTIFY_TAP = 8,
    GM_SWIPE_NOTIFY_BEGIN = 9,
    GM_SWIPE_NOTIFY_STEP = 10,
    GM_SWIPE_NOTIFY_END = 11,
    GM_SWIPE_MSG_FIXED = 84,    // wparam -> float[2] {scale x, scale y}
    GM_SWIPE_MSG_ADAPTIVE = 85, // wparam -> float[6] {scale x, y, min ratio, min factor, max ratio, max factor}
    GM_COMBINED_PAGE_NONE = 17,
};

// The cluster's create parameter.
struct GmClusterCreate
{
    uint32_t agent; // 0: none
    uint32_t flags; // 0x2000 and 0x4000 pass into the skill slots' styles
};

void GmMobileActionClusterGetGrid(unsigned* rows, unsigned* cols);
// A child's cells: column, row (from the bottom-left), columns and rows spanned.
struct GmClusterCells
{
    unsigned column, row, columns, rows;
};
bool GmMobileActionClusterCells(uint32_t childCode, GmClusterCells* cells);
uint32_t GmMobileActionClusterKeyAction(uint32_t childCode); // 0 for other children

struct GmSwipeNotify
{
    int32_t touch;
    float x, y;
};

struct GmSwipeScaling
{
    float scaleX = 8, scaleY = 4;
    float minRatio = 0, minFactor = 1, maxRatio = 1, maxFactor = 1;
    bool adaptive = false;
};
// A delta scaled: fixed, or divided by the factor the display ratio r picks between the minimum
// and maximum (r is the smaller of the two pixel ratios; deltas are in pixels then).
void GmSwipeScaleDelta(const GmSwipeScaling& s, float ratio, float* dx, float* dy);

// The swipe zone's gesture without its frame; each call appends the notifications it makes.
struct GmSwipeEvent
{
    uint32_t notify;
    GmSwipeNotify data;
};
class GmSwipeTracker
{
public:
    bool Down(int32_t touch, float x, float y, std::vector<GmSwipeEvent>* out); // true: taken
    void Move(int32_t touch, float x, float y, float ratio, std::vector<GmSwipeEvent>* out);
    void Tick(float dt, std::vector<GmSwipeEvent>* out);
    void End(int32_t touch, std::vector<GmSwipeEvent>* out);
    bool Tracking() const { return m_touch >= 0; }

    GmSwipeScaling scaling;

private:
    void BeginDrag(std::vector<GmSwipeEvent>* out);

    int32_t m_touch = -1;
    unsigned m_state = 0; // 1 pending, 2 dragging
    float m_startX = 0, m_startY = 0;     // the gesture's start
    float m_gestureX = 0, m_gestureY = 0; // the gesture's last point
    float m_lastX = 0, m_lastY = 0;       // the zone's last point (deltas)
    float m_held = 0;
};

// The window of a combined-status page kind (null: none). Kind 15 is the deck builder, the
// mobile menu's tab 15.
const char16_t* GmCombinedStatusPageWindow(uint32_t kind);
// How the combined status finds a page's window procedure and title text (the game view's window
// registry); without one, or when it has none, the page names the window it stands for.
using GmCombinedStatusLookup = bool (*)(const char16_t* window, FrameProc* proc, uint32_t* title);
void GmCombinedStatusSetLookup(GmCombinedStatusLookup lookup);

uintptr_t GmMobileActionClusterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCameraSwipeZoneProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: the page kind.
uintptr_t GmCombinedStatusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
