// The frames the book kinds are made of: the sheet (a spread), its page and contents halves, and
// the small controls (close and contents buttons, page state icon, shade). Book module only.
#pragma once

#include "Vy/Ui/Book/Book.h"

constexpr float BK_BUTTON_WIDTH = 64, BK_BUTTON_HEIGHT = 36;
constexpr float BK_ICON_SIZE = 22;
constexpr float BK_HALF_WIDTH = 256;

enum : uint32_t
{
    BK_BOOK_MSG_TURN = 87,   // book frame: answers its BkTurn*
    BK_SHEET_MSG_PLACE = 84, // wparam -> BkSheetState
    BK_SHEET_MSG_PAGE = 85,  // wparam page index, -1 none
    BK_HALF_MSG_SHOW = 86,   // page half: wparam page; contents half: wparam -> BkTocRange
    BK_SHADE_MSG_MIRROR = 84,
    BK_ICON_MSG_STATE = 95,
    BK_ICON_MSG_ROW = 96,
};
// Notifications of the controls, the halves and the sheets.
enum : uint32_t
{
    BK_CTL_NOTIFY_CLICK = 7,
    BK_HALF_NOTIFY_PUT_IN = 7, // right half and contents row icon: wparam page
    BK_HALF_NOTIFY_ACTION = 8, // left half
    BK_HALF_NOTIFY_TAKE_OUT = 9,
    BK_TOC_NOTIFY_PUT_IN = 7, // wparam page
    BK_TOC_NOTIFY_GO_TO = 8,  // wparam page
    BK_SHEET_NOTIFY_ACTION = 7,
    BK_SHEET_NOTIFY_PUT_IN = 10,
    BK_SHEET_NOTIFY_TAKE_OUT = 11,
    BK_SHEET_NOTIFY_TOC_PUT_IN = 13,
    BK_SHEET_NOTIFY_GO_TO = 14,
};
constexpr uint32_t BK_ICON_STATE_FOLLOW = 3;
constexpr uint32_t BK_ICON_ROW_NONE = 5;

struct BkSheetState
{
    float position;
    bool front;
    uint32_t direction;
};

struct BkTocRange
{
    unsigned first, end; // page indices, end exclusive
    unsigned half;       // 0 left, 1 right
};

// The contents halves' ranges for a book of `pageCount` pages (pages 1..9 left, 10..18 right).
BkTocRange BkTocLeftRange(unsigned pageCount);
BkTocRange BkTocRightRange(unsigned pageCount);
// The cell of the page state icon (past 14: nothing drawn); `pressedOrDisabled` and `hover` are
// the button's state, used when `state` is BK_ICON_STATE_FOLLOW.
unsigned BkIconCell(uint32_t state, uint32_t row, bool pressedOrDisabled, bool hover);
// The art file of a page background: half 0 left, 1 right.
unsigned BkBackgroundArt(uint32_t kind, unsigned half, bool variant);

uintptr_t BkSheetProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkShadeProc(const FrameMsgHdr& hdr, uintptr_t wparam,
                      uintptr_t lparam); // create param: art file
uintptr_t BkPageLeftProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkPageRightProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkTocProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
