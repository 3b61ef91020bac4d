// The body step's pieces that others use or tests check: the swatch grid (the game controls'
// colour pick, a grid of colour swatches of which one may be selected) and the body-scale
// slider's placement rules.
//
// The swatch grid's create parameter is GmColorPickParam; it tells its parent 7 with the index of
// a swatch the player picked. Message 84 answers the selected index (-1 none), 85 selects one
// without telling. Square cells of side min(height, width / per row), per row = ceil(count /
// rows), rows from the top, no spacing.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr unsigned GM_COLOR_PICK_MAX = 32;

enum : uint32_t
{
    GM_COLOR_PICK_MSG_GET = 84,
    GM_COLOR_PICK_MSG_SELECT = 85,
};

struct GmColorPickParam
{
    const uint32_t* colors;
    uint32_t kind; // 0 item dye colours, else guild colours
    uint32_t extra;
    uint32_t count;
    uint32_t rows;
    int32_t selected; // -1 none
};

struct GmColorPickCell
{
    float side;
};

uintptr_t GmCtlColorPickProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
GmColorPickCell GmColorPickLayout(unsigned count, unsigned rows, float width, float height);

// The character's vertical span on screen (two normalised values, top and bottom): off screen
// when both are 0, the top is above 1 or the bottom below -1.
bool CrBodySpanOffScreen(float top, float bottom);
// The slider is placed again when the span moved by more than a tenth of the last one.
bool CrBodySpanMoved(const float last[2], const float now[2]);
