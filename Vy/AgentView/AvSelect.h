// Target selection: which agent the player has targeted, and its look.
//
// Three agent ids: the manual target the player chose, the automatic target the client proposes
// and the hovered agent under the cursor; the current target is the manual one, else the
// automatic one. Changes drive the views' target, hover and auto-target flags (circles,
// highlights, the auto-target marker), go to the game server (CharCliSendTarget) and to the
// interface (UI_MSG_AGENT_TARGET). Auto-targeting runs every third frame, scoring candidates ahead
// of the camera or of the movement input and near the reference point (classic and gamepad
// modes). The target cycler (Manager* below) steps through candidates by angle and distance
// from the controlled agent: nearest, next, previous.
//
// A non-zero id given to AvSelectSet or AvSelectSetHover must have a view (assertion). While
// selection is disabled (AvManager.h) the targets are saved and cleared, and nothing changes.
// Threads: the game view's thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

class CAvAgent;

enum EAvAutoTargetMode : uint32_t
{
    AV_AUTO_TARGET_CLASSIC = 0,
    AV_AUTO_TARGET_GAMEPAD = 1,
    AV_AUTO_TARGET_MODES = 2,
};

enum : uint32_t
{
    UI_MSG_AGENT_TARGET = 0x10000020, // UiMsgAgentTarget
    AV_SELECT_ART_DASHED = 0,
    AV_SELECT_ART_DOUBLE = 1,
    AV_SELECT_ART_PLAIN = 2,
    SELECT_ART = 3,
    AV_SELECT_TEX_FILE = 9089,
    AV_SELECT_TEX_DASHED_FILE = 9091,
    AV_SELECT_CURSOR_FILE = 9097,
};

struct UiMsgAgentTarget
{
    uint32_t target, targetChanged;
    uint32_t autoTarget, autoChanged;
    uint32_t manual, manualChanged;
};
static_assert(sizeof(UiMsgAgentTarget) == 24);

void AvSelectInitialize();
void AvSelectShutdown();
void AvSelectFrame(float seconds);

void AvSelectSet(uint32_t manual, uint32_t autoTarget);
void AvSelectSetTarget(uint32_t agent);
uint32_t AvSelectGetTarget();
uint32_t AvSelectGetManualTarget();
uint32_t AvSelectGetAutoTarget();
uint32_t AvSelectGetHover();
void AvSelectSetHover(uint32_t agent);
bool AvSelectIsAutoIndicatorShown();
void AvSelectClear();

uint32_t AvSelectNearest(uint32_t query);
uint32_t AvSelectNext(uint32_t query);
uint32_t AvSelectPrev(uint32_t query);
// The next candidate on the screen to the right (left) of the current one, round to the far
// side after the last; the screen is that of the current view and projection stacks.
uint32_t AvSelectRight(uint32_t query);
uint32_t AvSelectLeft(uint32_t query);

void AvSelectSetHold(bool hold);
void AvSelectEnableMoveTarget(bool on);
void AvSelectEnableNearTarget(bool on);
void AvSelectSetMoveDirection(const Vec2& direction);
void AvSelectSetAutoTargetMode(EAvAutoTargetMode mode);
void AvSelectSetPrefs(uint32_t bits, uint32_t mask);
// Proposes the automatic target now (mode as set).
void AvSelectUpdateAuto(float seconds);

// From the manager: selection about to be disabled (true) or enabled again (false).
void AvSelectSuspend(bool suspend);
void AvSelectOnAgentAdded(uint32_t agent);
void AvSelectOnAgentRemoved(uint32_t agent, bool isChar);
void AvSelectRefreshAgent(uint32_t agent);

// Shows the target cursor on the ground at the point (replacing the last one) while selection is
// enabled.
struct AvFlagPoint;
void AvSelectShowTargetCursor(const AvFlagPoint& point);

// The selection circle of an art; null while the selection textures are absent.
HMapOverlay AvSelectCreateCircle(float radius, uint32_t art);

// The target cycler.
CAvAgent* ManagerCycleFirst(uint32_t query);
CAvAgent* ManagerCycleNext(uint32_t query);
CAvAgent* ManagerCyclePrev(uint32_t query);
CAvAgent* ManagerCycleSide(uint32_t query, bool right);
void ManagerCycleReset();
void ManagerCycleForget(CAvAgent* view);
