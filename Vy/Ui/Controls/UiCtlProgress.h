// The game's progress bars: four skins over the engine progress control (CtlProgress), each with
// a small object of its own in the class's instance slot, answering the control's draw request
// (message 92, CtlProgressDraw) with the game's fills, borders, texts, rate arrows and overlays:
//
//   UiCtlProgressActionProc  loading bar and skill progress: five skins (0-3 art, 4 a two-colour
//                            bar) cross-faded over 0.3 s, a value text, a border, a pulse of two
//                            overlays (0.2 s up, 1 s down); margins {4, 2, 4, 2}.
//   UiCtlProgressFillProc    plain bars: a white fill and a border whose colours change over
//                            0.5 s along the smoothstep curve, a marker, rate arrows; {2, 2, 2, 2}.
//   UiCtlProgressFlashProc   thin effect bars 3 screen pixels high: a coloured bar that flashes
//                            white and settles back by a critically damped spring; no margins.
//   UiCtlProgressStatProc    health, energy and the like: the skin and team colour pick one of
//                            18 fills (cross-faded over 0.2 s), a second fill value, a border, a
//                            text that keeps its widest width, rate arrows, overlays; margins
//                            {2, 2, 2, 2} (none with UI_STAT_STYLE_FRAMED).
//
// Bars taller than wide are built turned into the horizontal and turned back. Every bar measures
// the width it is offered and its text line height + 2 (the flash bar 3 screen pixels). The
// shared art (fill sources, rate arrows) is made on a procedure's first frame and released with
// the process's last.
//
// Interface thread only. Skins and colour ids out of range are assertions.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

constexpr uint32_t UI_CTL_PROGRESS_ACTION_SKINS = 4; // skin 4: the two-colour bar
constexpr uint32_t UI_CTL_PROGRESS_STAT_SKINS = 9;   // skin 9: no fill
constexpr uint32_t UI_PROGRESS_COLOR_NONE = 8;       // team colour id of no team
constexpr uint32_t UI_PROGRESS_FILL_NONE = 18;

// Control messages (wparam unless said).
enum : uint32_t
{
    UI_PROGRESS_MSG_REBUILD = 93,      // bits 0x3 the bar layers, 0x4 the text (action, stat: 0x4
                                       // the text and arrows)
    UI_PROGRESS_MSG_PULSE0 = 94,       // action: pulse with overlay 0
    UI_PROGRESS_MSG_PULSE1 = 95,       // action: pulse with overlay 1
    UI_PROGRESS_MSG_ACTION_SKIN = 96,  // action: skin 0-4
    UI_PROGRESS_MSG_BORDER_COLOR = 94, // fill: const uint32_t* ARGB
    UI_PROGRESS_MSG_FILL_COLOR = 95,   // fill: const uint32_t* ARGB
    UI_PROGRESS_MSG_ARROWS = 96,       // fill, stat: signed rate-arrow count
    UI_PROGRESS_MSG_FLASH = 94,        // flash
    UI_PROGRESS_MSG_FLASH_COLOR = 95,  // flash: ARGB
    UI_PROGRESS_MSG_OPTION1 = 94,      // stat: overlay bit 0x1
    UI_PROGRESS_MSG_SECOND_VALUE = 95, // stat: second fill value (-1 none)
    UI_PROGRESS_MSG_OPTION2 = 97,      // stat: overlay bit 0x2
    UI_PROGRESS_MSG_STAT_SKIN = 98,    // stat: skin 0-9
    UI_PROGRESS_MSG_TEAM_COLOR = 99,   // stat: team colour id 0-8
};

// Stat bar styles.
constexpr uint32_t UI_STAT_STYLE_TEXT_ALWAYS = 0x8000; // text drawn unclipped, even vertically
constexpr uint32_t UI_STAT_STYLE_FRAMED = 0x10000;     // the wide border, no margins
constexpr uint32_t UI_STAT_STYLE_FAINT = 0x20000;      // no cross-fade, every model alpha 60
constexpr uint32_t UI_STAT_STYLE_OPEN_X1 = 0x40000;    // with FRAMED: the border open at x1
constexpr uint32_t UI_STAT_STYLE_OPEN_X0 = 0x80000;    // with FRAMED: the border open at x0

uintptr_t UiCtlProgressActionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlProgressFillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlProgressFlashProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlProgressStatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// 1 when duration <= 0; else the smoothstep of 1 - remaining / duration, within [0, 1].
float UiCtlProgressEase(float remaining, float duration);
// The colour of a 0.5 s transition from old to new with `remaining` seconds left: new at 0, old
// at 0.5, else each channel old + ease x (new - old), rounded.
uint32_t UiCtlProgressLerpColor(uint32_t oldColor, uint32_t newColor, float remaining);
// |arrows| rate arrows beside a centred text of the given width: at the x1 end for a positive
// count, the x0 end for a negative one, none outside the rect; each `arrowHeight` high in the
// art's aspect. The models are appended to the array when one is given.
void UiCtlProgressDrawRateArrows(unsigned frameId, unsigned layer, const Rect& rect, int32_t arrows,
                                 float arrowHeight, float textWidth, TArray<HGrModel>* models);
