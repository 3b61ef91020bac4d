// The picture and cursors of an item drag.
#include "Vy/Ui/Items/GmItemDrag.h"

#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Frame/FrameInput.h"

#include <algorithm>

namespace
{

// Builds what the user sees during an item drag: one picture frame that follows the pointer, and
// the cursor of a slot. No state is kept here; whether a drag picture is already open is read from
// the frame tree, as the FRAME_CHILD_DRAG child of frame 0.
constexpr FrameCursorHotSpot ITEM_GRAB_HOT_SPOT = {7, 14};

} // namespace

unsigned GmItemDragImageOpen(uint32_t item, uint32_t stackCount)
{
    if (FrameGetChild(0, FRAME_CHILD_DRAG))
        return 0; // another's picture still follows the pointer
    const GmItemImageCreate create = {0, 0, item, GM_ITEM_KIND_ITEM};
    const unsigned image = FrameCreateDragFrame(0, GmCtlItemImageProc, (uintptr_t)&create, GM_ITEM_DRAG_IMAGE_SIZE,
                                                GM_ITEM_DRAG_IMAGE_GRAB);
    // A count above GM_ITEM_STACK_SIZE_MAX is shown as that limit, not as its real size.
    if (image && stackCount != GM_ITEM_STACK_NONE)
        FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_STACK_COUNT, std::min(stackCount, GM_ITEM_STACK_SIZE_MAX), 0);
    return image;
}

void GmItemGrabCursorSet(unsigned frameId, bool holdsItem)
{
    if (!holdsItem)
    {
        FrameClearCursor(frameId);
        return;
    }
    char16_t name[UI_ART_NAME_CHARS];
    FrameSetCursorArt(frameId, UiArtName(GM_ITEM_GRAB_CURSOR_ART, name), ITEM_GRAB_HOT_SPOT);
}

void GmItemDragCursorSet(unsigned frameId, bool accepted, HGrTexture picture)
{
    // The same cursors as a skill's drag.
    const GmSkSlotDragCursor cursor = GmSkSlotDragCursorFor(accepted ? 1 : 0);
    char16_t name[UI_ART_NAME_CHARS];
    FrameSetCursorArt(frameId, UiArtName(cursor.art, name), {0, 0});
    // The chosen cursor's own picture wins; the caller's texture is used only when that cursor has
    // none.
    if (cursor.picture)
        FrameSetCursorFile(frameId, UiArtName(cursor.picture, name));
    else if (picture)
        FrameSetCursorTexture(frameId, picture);
}
