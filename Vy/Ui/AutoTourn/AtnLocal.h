// Shared pieces of the tournament window's frames.
#pragma once

#include "Vy/Ui/AutoTourn/AutoTourn.h"

#include "Engine/Frame/Frame.h"

namespace atn
{

enum : uint32_t
{
    // Window -> list page.
    LIST_MSG_REFRESH = 84,
    LIST_MSG_MARKS = 85,
    // Window -> party view page.
    VIEW_MSG_BACK_SHOWN = 84,
    VIEW_MSG_REBUILD = 85,
    VIEW_MSG_INSTANCE = 86,
    VIEW_MSG_SORT = 87,
    VIEW_MSG_REFRESH = 88,
    VIEW_MSG_TOURNAMENT = 89,
    // Detail panel.
    DETAIL_MSG_REFRESH = 84,
    DETAIL_MSG_SET = 85,
    // Party list.
    PARTIES_MSG_REBUILD = 84,
    PARTIES_MSG_SET = 85, // wparam -> uint32_t[2] {tournament, instance}
    PARTIES_MSG_SORT = 86,
    // Column header.
    COLUMNS_MSG_TYPE = 84,
    // Notifications of the pages to the window.
    VIEW_NOTIFY_BACK = 7,
    VIEW_NOTIFY_CLOSE = 8,
    VIEW_NOTIFY_INSTANCE = 9,
    VIEW_NOTIFY_SORT = 10,
    LIST_NOTIFY_CLOSE = 7,
    LIST_NOTIFY_VIEW = 8,
    // Engine controls and texts every page uses.
    FRAMELIST_MSG_CLEAR = 84,
    TEXT_CLOSE = 40,
    BUTTON_NOTIFY_PRESSED = 7,
    BUTTON_STYLES = 0x40100,
    VIEW_STYLES = 0x20100,
    HEADING_STYLE = 8,
};

constexpr uint32_t COLOR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t COLOR_GREY = 0xFFA0A0A0;
constexpr float BUTTON_MIN_WIDTH = 120;
constexpr float ROW_HEIGHT = 32;

uintptr_t ListPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t DetailProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PartyViewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Frame units grow upward: a child placed by its distance from the top of a parent of height H.
inline void PlaceTop(unsigned frame, float H, float x, float top, float w, float h)
{
    if (frame)
        FrameSetRect(frame, {x, H - top - h}, {w, h});
}

inline float Measured(unsigned frame, float width)
{
    return frame && FrameIsShown(frame) ? FrameMeasure(frame, {width, 10000}).y : 0;
}

// A scrolling view of the game skin with a framed border whose page is a frame of that procedure.
unsigned FramedView(unsigned parent, uint32_t code, FrameProc pageProc);

// The bottom-right buttons: `right` at the right edge, `left` to its left, each at least 120
// units wide; returns their height.
float PlaceButtons(unsigned left, unsigned right, float width, float height);

// The tournament, or false (with a log line naming who asked) when it is gone.
bool Tournament(uint32_t id, AtnTourn* out);

} // namespace atn
