// The body step's pieces that others use or tests check: the swatch grid (the game controls'
// colour pick, a grid of colour swatches of which one may be selected) and the body-scale
// slider's placement rules.
//
// The swatch grid's create parameter is GmColorPickParam; it tells its parent 7 with the index of
// a swatch the player picked. Message 84 answers the selected index (-1 none), 85 selects one
// without telling, 86 (colour list, selected index) colours the swatches anew. Square cells of
// side min(height, width / per row), per row = ceil(count / rows), rows from the top, no
// spacing. Each cell draws the frame of the grid's art and its colour inside the frame's ring,
// at 0.85 of the cell in its middle (GmColorPickSwatchRects), growing smoothly to the whole cell
// with the highlighted frame while the swatch is selected, pressed, under the mouse or focused;
// the selected or pressed one shows the animated selection frame over it.
//
// Interface thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Engine/Frame/Frame.h"

constexpr unsigned GM_COLOR_PICK_MAX = 32;

enum : uint32_t
{
    GM_COLOR_PICK_MSG_GET = 84,
    GM_COLOR_PICK_MSG_SELECT = 85,
    GM_COLOR_PICK_MSG_SET = 86, // wparam -> the colours (count as at creation), lparam selected
};

// The swatches' art: 32 x 32 cells on 128 x 32, cell 0 the frame, 2 the highlighted frame (rings
// 2 texels wide), 3 the swatch base (white: a swatch is its colour).
constexpr uint32_t GM_COLOR_PICK_ART = 175123;
constexpr unsigned GM_COLOR_PICK_FRAME = 0, GM_COLOR_PICK_FRAME_HIGHLIGHT = 2;
constexpr float GM_COLOR_PICK_RING = 2;
constexpr float GM_COLOR_PICK_SCALE = 0.85f;
// The colour the dyes are worked on (a dye turns hues and scales chroma and grey, so its base has
// a hue): a swatch shows it as its dye turns it.
constexpr uint32_t GM_COLOR_PICK_BASE_COLOR = 0xFFB43C3C;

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
// Where a swatch of the cell draws at a scale (0.85 at rest, 1 highlighted): the frame, a square
// of the scale times the cell's side rounded to whole units and placed half the rest (rounded
// down) in from the cell's lower left corner, and its colour inside the frame's ring (2 / 32 of
// the square, rounded).
struct GmColorPickSwatch
{
    Rect frame, color;
};
GmColorPickSwatch GmColorPickSwatchRects(const Rect& cell, float scale);
// The opaque colour of a swatch: the base colour under the dye of an item colour (kind 0) or a
// packed guild colour (colour id * 16 + brightness; other kinds). A value outside its kind's range
// is logged and shows the base colour.
uint32_t GmColorPickSwatchArgb(uint32_t kind, uint32_t color);

// The character's vertical span on screen (two normalised values, top and bottom): off screen
// when both are 0, the top is above 1 or the bottom below -1.
bool CrBodySpanOffScreen(float top, float bottom);
// The slider is placed again when the span moved by more than a tenth of the last one.
bool CrBodySpanMoved(const float last[2], const float now[2]);

// The body slider's track sways its texture sideways by this share of its width after `elapsed`
// seconds of the panel: sin (elapsed x 5.737337) x 0.011021.
float CrBodyTrackSway(float elapsed);
// The track model the body-scale panel keeps (its slider's track, drawn from art 164459) and the
// panel's elapsed time, for tests.
struct CrBodyTrack
{
    HGrModel model;
    float elapsed;
};
CrBodyTrack CrBodyTrackForTests(unsigned panel);
