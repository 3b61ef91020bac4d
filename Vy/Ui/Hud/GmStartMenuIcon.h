// The start-menu icon (GmStartMenuIconProc): the 24 x 24 button of one start-menu item, in the
// rows of the start menu and as a shortcut loose on the HUD. It draws the item's icon in four
// states (normal, hot, pressed, pressed and hot) from one shared list of 72 cells, carries the
// item's name as its tooltip, and while start-menu dragging is allowed can be dragged (kind 10,
// the item as data) at 8 units from where it was pressed: dropped where a start menu takes it,
// it tells its parent where (12); dragged away, that it goes (10), as it does when the dragging
// preference (105) is turned off. Hover changes are told to the parent (11).
//
// Create parameter: the item (< GM_START_MENU_ICON_ITEMS). Styles: 0x1000000 no tooltip,
// 0x2000000 the hover cursor. Interface thread only. An item out of range asserts.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/MathTypes.h"

constexpr unsigned GM_START_MENU_ICON_ITEMS = 17; // the start menu's items
constexpr uint32_t GM_START_MENU_ICON_STYLE_NO_TIP = 0x1000000;
constexpr uint32_t GM_START_MENU_ICON_STYLE_HOVER_CURSOR = 0x2000000;
constexpr uint32_t GM_START_MENU_ICON_MSG_SET_HIGHLIGHT = 96; // wparam flag
constexpr uint32_t GM_START_MENU_ICON_DRAG_KIND = 10;
constexpr uint32_t GM_START_MENU_ICON_ART = 143781; // 256 x 256: 72 cells of 24 x 24
constexpr unsigned GM_START_MENU_ICON_CELLS = 72;
constexpr uint32_t GM_START_MENU_ICON_PREF_DRAGGING = 105;

enum : uint32_t
{
    GM_START_MENU_ICON_NOTIFY_REMOVE = 10,
    GM_START_MENU_ICON_NOTIFY_HOVER = 11, // wparam: hovered
    GM_START_MENU_ICON_NOTIFY_MOVED = 12, // wparam -> Vec2 in the parent
};

uintptr_t GmStartMenuIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The first of the item's four cells.
unsigned GmStartMenuIconFirstCell(unsigned item);
// The cell shown in a state.
unsigned GmStartMenuIconCell(unsigned item, bool hot, bool pressed);
// Whether a mouse at `at` has moved far enough from the press to start a drag.
bool GmStartMenuIconStartsDrag(const Vec2& press, const Vec2& at);
// The item's name (coded) for the tooltip; the start menu registers it (null: no tooltip).
void GmStartMenuIconSetTextProc(const uint16_t* (*itemText)(unsigned item));
