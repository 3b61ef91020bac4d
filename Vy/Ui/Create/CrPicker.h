// The appearance step's pickers: hair style, hair colour, face and skin colour, each a grid of up
// to 16 portraits, one per choice of its field, of the character as built so far with only that
// field replaced. One picker is open at a time (the one under the mouse); the grid fills one
// portrait per 1/32 s timer tick and refills from the start when another field, the sex or the
// profession changes; the body scale does not redraw it. The arrow keys move the selection in
// the 4-column grid, wrapping.
//
// Cells hold the appearance word of their choice (CR_PICKER_CELL_MSG_WORD) and are the class over
// a character doll (CrPickerSetDollProc), which draws the figure in that word: the picker's view
// preset frames it, the part mask -16 shows only the composite's first four parts, and its mouse
// only zooms towards the framing. Without a doll procedure the cells show their frames only.
//
// Interface thread only.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr unsigned CR_PICKER_CELLS = 16;
constexpr unsigned CR_PICKER_COLUMNS = 4;
constexpr float CR_PICKER_PITCH = 73;
constexpr float CR_PICKER_CELL = 68;
constexpr float CR_PICKER_FILL_SECONDS = 0.03125f;

enum : uint32_t
{
    CR_PICKER_MSG_EXPAND = 84,     // wparam: 1 open, 0 close
    CR_PICKER_CELL_MSG_WORD = 85,  // wparam: the appearance word the cell shows
    CR_PICKER_CELL_MSG_SELECT = 98, // wparam: selected
};

enum : uint32_t
{
    CR_KEY_DOWN = 28,
    CR_KEY_LEFT = 29,
    CR_KEY_RIGHT = 30,
    CR_KEY_UP = 31,
};

// The character doll's frame procedure the portrait cells are built on (the client sets it at
// start; null: cells without figures). Set before the appearance step opens.
void CrPickerSetDollProc(FrameProc proc);

// The index a direction key moves the selection to among n choices (n > 0, selected < n).
uint32_t CrPickerKey(uint32_t key, uint32_t selected, uint32_t n);
// Cell i's lower-left corner in a picker of that height (frame coordinates, y upward).
Vec2 CrPickerCellOrigin(unsigned cell, float panelHeight);
// The picker's size for n choices: 308 wide, ceil(n / 4) rows of 73 plus 27.
Vec2 CrPickerSize(unsigned choices);
// The word cell `choice` shows: the current word with the field replaced by that choice's value
// and the body scale's bits all set.
uint32_t CrPickerWord(uint32_t current, unsigned field, uint32_t choice, unsigned race, unsigned sex,
                      unsigned profession);

// Tests: the picker's cells filled so far, and whether it is open.
unsigned CrPickerGetFillCountForTests(unsigned pickerFrame);
bool CrPickerIsExpandedForTests(unsigned pickerFrame);
