// The mission progress bars: the HUD container (GmMissionProgressProc, child 90 of the game view)
// with one entry per progress meter of the mission client, a bar with a caption and a tooltip.
// Entries fade in when the mission client adds a meter (MISSION_MSG_PROGRESS_ADDED) and fade out
// when it removes one; they follow its changes. The container arranges its entries towards the
// nearest screen edges: rows with horizontal bars in a wide container, columns of vertical bars
// (without captions) in a tall one. On mission 467 the bars ease to the server's value by a
// critically damped spring; elsewhere they jump.
//
// A change for a meter the mission client has already removed (while its entry fades out) keeps
// the entry's last values. What the bars read goes through HudWorld. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr unsigned MISSION_PROGRESS_ORIENTATIONS = 2;
constexpr uint32_t GM_PROGRESS_EASED_MISSION = 467;
constexpr float GM_PROGRESS_SMOOTHING = 0.5f;
constexpr float GM_PROGRESS_SCALE = 2048;
constexpr float GM_PROGRESS_MIN_LENGTH = 150;
constexpr float GM_PROGRESS_THICKNESS = 16;

enum : uint32_t
{
    GM_PROGRESS_CHILD_CODE = 90,
    GM_PROGRESS_TITLE = 742,
    GM_PROGRESS_ENTRY_BAR = 0,
    GM_PROGRESS_ENTRY_CAPTION = 1,
    GM_PROGRESS_BAR_SKIN = 0,
    GM_PROGRESS_MSG_ORIENTATION = 84,
};

// The eased bar: shown value, target and rate.
struct GmProgressSpring
{
    float shown, target, rate;
};
// One step of the critically damped spring towards the target.
void GmProgressSpringStep(GmProgressSpring* spring, float smoothing, float dt);

// The value and range the skin bar gets for a current value (negative shows as 0) and maximum.
uint32_t GmProgressBarValue(float current);

uintptr_t GmMissionProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
