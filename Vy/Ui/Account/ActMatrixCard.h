// The matrix-card dialog (the login frame's DLG_MATRIX_CARD): a 9 x 9 card grid with three
// requested cells, a code field and a shuffled digit keypad; it hands the typed digits to its host.
//
// The create parameter points to three card cell numbers (0 to 80: row n / 9, column n % 9), in
// the order their digits are to be typed. The grid shows 10 x 10 cells: cell 0 empty, cells 1 to
// 9 the column letters "A" to "I", cells 10, 20, ..., 90 the row digits "1" to "9"; card cell n is
// grid cell (n % 9) + (n / 9) * 10 + 11, and the requested ones show "1", "2" and "3".
//
// Children: 5 the grid (256 x 256), 0 the title (text 58760), 2 Submit (text 31, usable while the
// field holds a code), 1 Cancel (text 24), 4 text 58761, 3 the code field (masked, at most 32
// characters), 6 the keypad: buttons 0 to 9 show their digits and are placed anew on every layout
// in a shuffled order (button 10, Clear, text 61655, stays). A digit from the keypad is appended
// while the field holds at most 30 characters. Submit tells the host 8 with the code (at most 31
// characters) and clears the field; Cancel tells the host 7.
//
// Grid cells: message 84 (wparam: the character) makes a heading (filled 0x7f0000ff), 85 a
// requested cell (filled 0x7f00ff00); every cell draws the overlay art 282827.
//
// Interface thread only; nothing is locked. A card cell of 81 or more is an assertion.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr uint32_t ACT_MATRIX_ROWS = 9;
constexpr uint32_t ACT_MATRIX_COLUMNS = 9;
constexpr uint32_t ACT_MATRIX_GRID_CELLS = 100;

enum : uint32_t
{
    ACT_MATRIX_TITLE = 0,
    ACT_MATRIX_CANCEL = 1,
    ACT_MATRIX_SUBMIT = 2,
    ACT_MATRIX_CODE = 3,
    ACT_MATRIX_TEXT = 4,
    ACT_MATRIX_GRID = 5,
    ACT_MATRIX_KEYPAD = 6,
};
constexpr uint32_t ACT_MATRIX_KEY_CLEAR = 10; // the keypad's Clear button; 0 to 9 the digits
enum : uint32_t
{
    ACT_MATRIX_NOTIFY_CANCEL = 7,
    ACT_MATRIX_NOTIFY_CODE = 8, // wparam: const char16_t* the code
};
enum : uint32_t
{
    ACT_MATRIX_CELL_MSG_HEADING = 84,   // wparam: the character
    ACT_MATRIX_CELL_MSG_REQUESTED = 85, // wparam: the character
    ACT_MATRIX_CELL_MSG_GET_TYPE = 86,  // lparam -> uint32_t, ACT_MATRIX_CELL_*
};
enum : uint32_t
{
    ACT_MATRIX_CELL_PLAIN = 0,
    ACT_MATRIX_CELL_HEADING = 1,
    ACT_MATRIX_CELL_REQUESTED = 2,
};

// The grid cell of a card cell (asserts card cell < 81).
uint32_t ActMatrixGridCell(uint32_t cardCell);
// The kind of a grid cell frame (ACT_MATRIX_CELL_*).
uint32_t ActMatrixCellType(unsigned cellFrame);

uintptr_t ActMatrixCardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActMatrixGridProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActMatrixCellProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActMatrixKeypadProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
