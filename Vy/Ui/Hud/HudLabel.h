// Area labels (GmLabelProc): the large centred captions over the game view, the map's name with
// a subtitle on arrival and the announcements the game view and the cinematic effects ask for.
// A label waits its delay, fades its main text in, one second later its subtitle, and fades away
// once its show time (counted from the main text's fade-in) has passed. Opening a label fades out
// every label still on screen within a second.
//
// The open labels are one process-wide list of frame ids kept sorted. Interface thread only; a
// missing create record asserts.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr float GM_LABEL_DEFAULT_SHOW = 4;
constexpr float GM_LABEL_FADE = 2;
constexpr float GM_LABEL_GAP = 12;
constexpr uint32_t GM_LABEL_MISSION_NO_LABEL = 646;

enum : uint32_t
{
    GM_LABEL_CHILD_MAIN = 0,
    GM_LABEL_CHILD_SUB = 1,
    GM_LABEL_TIMER_MAIN = 0,
    GM_LABEL_TIMER_SUB = 1,
    GM_LABEL_TIMER_END = 2,
};

// What GmLabelShow is asked for.
struct GmLabelRequest
{
    const uint16_t* mainText; // coded
    const uint16_t* subText;  // coded or null
    uint32_t subFlag;         // the subtitle in the larger style 8
    float showTime;           // 0 or less: 4 s
    uint32_t color;
};

// The create parameter of a label.
struct GmLabelCreate
{
    const uint16_t* mainText;
    const uint16_t* subText;
    int32_t subStyle; // 8 or 9
    uint32_t color;
    float delay, showTime, fadeTime;
};

// The map-name subtitle of a mission status kind: whether the map gets a label at all, the
// subtitle's text id (0: none) and its style. Kind 4 (a guild hall) names the hall's guild and
// is built by the caller.
struct GmLabelMapSubtitle
{
    bool labelled;
    uint32_t textId;
    int32_t style;
};
GmLabelMapSubtitle GmLabelGetMapSubtitle(uint32_t mission, uint32_t statusKind, bool outpost);

// The create record of a request: style 8 for a non-empty subtitle with its flag, else 9; show
// time 4 for 0 or less; no delay; fade 2.
GmLabelCreate GmLabelMakeCreate(const GmLabelRequest& request);
// Show time in the high 16 bits, fade time in the low, each rounded.
uint32_t GmLabelPackTimes(float showTime, float fadeTime);

unsigned GmLabelShow(unsigned parent, uint32_t childCode, const GmLabelRequest& request);
// The current map's label (child code 0) when its kind gets one; 0 when none.
unsigned GmLabelShowMapName(unsigned parent);
void GmLabelCloseAll();
unsigned GmLabelOpenCount();
uintptr_t GmLabelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
