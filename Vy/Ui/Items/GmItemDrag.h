// What an item dragged out of a slot looks like: the picture that follows the pointer and the
// cursors of the slot it came from (the grab cursor over a slot holding an item, the drop or
// refused cursor while a drag of it is over a possible target). The inventory's slots and the
// trade cart's share them. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/MathTypes.h"

constexpr Vec2 GM_ITEM_DRAG_IMAGE_SIZE = {39, 48};
constexpr Vec2 GM_ITEM_DRAG_IMAGE_GRAB = {19.5f, 24};
constexpr uint32_t GM_ITEM_GRAB_CURSOR_ART = 134684;

// Opens the drag frame with the item's picture (and the stack count, unless GM_ITEM_STACK_NONE);
// 0 when it could not be made or another drag frame is open. FrameDestroyDragFrame closes it.
unsigned GmItemDragImageOpen(uint32_t item, uint32_t stackCount);
// The grab cursor over a frame that holds an item, the default cursor over one that holds none.
void GmItemGrabCursorSet(unsigned frameId, bool holdsItem);
// The cursor at the source of an item drag: the drop cursor when the target under the pointer
// would take it, else the plain drag cursor with the refusal mark. A picture (a targeting mode's
// texture) is laid over an accepted drag's cursor in place of nothing.
void GmItemDragCursorSet(unsigned frameId, bool accepted, HGrTexture picture = {});
