// The start-menu icon (GmStartMenuIconProc): the 24 x 24 button of one start-menu item, in the
// rows of the start menu and as a shortcut loose on the HUD. It draws the item's icon in four
// states (normal, hot, pressed, pressed and hot) from one shared list of 72 cells, carries the
// item's name as its tooltip, and while start-menu dragging is allowed can be dragged (kind 10,
// the item as data) at 8 units from where it was pressed: dropped where a start menu takes it,
// it tells its parent where (12); dragged away, that it goes (10), as it does when the dragging
// preference (105) is turned off. Hover changes are told to the parent (11). It is a game-skin
// button without a face: a click tells the parent the button's click (7).
//
// Create parameter: the item (< GM_START_MENU_ICON_ITEMS). Styles: 0x1000000 no tooltip,
// 0x2000000 the hover cursor. Message 95 (wparam -> Vec2 offset, lparam -> GmStartMenuIconModel)
// makes the picture of the icon's normal cell for a drag. Interface thread only. An item out of
// range asserts.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

constexpr unsigned GM_START_MENU_ICON_ITEMS = 17; // the start menu's items
constexpr uint32_t GM_START_MENU_ICON_STYLE_NO_TIP = 0x1000000;
constexpr uint32_t GM_START_MENU_ICON_STYLE_HOVER_CURSOR = 0x2000000;
constexpr uint32_t GM_START_MENU_ICON_MSG_MAKE_MODEL = 95;    // see GmStartMenuIconModel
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

// The cursor over what a start-menu drag (a row's or a shortcut's) is over: the drop cursor art
// where it would be taken (effects 9 and 10), the arrow with the no-drop mark where nothing is.
void GmStartMenuDragCursor(unsigned frameId, int32_t effect);

// The drag picture of message 95: in, the size asked for; out, the size drawn and the model (a
// new reference the caller closes; null without the icon list).
struct GmStartMenuIconModel
{
    Vec2 size;
    HGrModel model;
};

uintptr_t GmStartMenuIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The first of the item's four cells.
unsigned GmStartMenuIconFirstCell(unsigned item);
// The cell shown in a state.
unsigned GmStartMenuIconCell(unsigned item, bool hot, bool pressed);
// Whether a mouse at `at` has moved far enough from the press to start a drag.
bool GmStartMenuIconStartsDrag(const Vec2& press, const Vec2& at);
// The picture of a cell of the shared icon list for a drag: a quad of 0.875 of the size, in half
// grey, centred on the offset (the drag frame's hot spot); the size drawn is written back. Null
// while no icon exists.
HGrModel GmStartMenuIconMakeModel(unsigned cell, const Vec2& offset, Vec2* size);
