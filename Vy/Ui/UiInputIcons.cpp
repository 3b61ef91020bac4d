// Input icons: key caps and gamepad buttons for actions.
#include "Vy/Ui/UiRoot.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Ui/UiDraw.h"

namespace
{

// Family 0 and numbers from here up share the list of family 1.
constexpr unsigned UI_GAMEPAD_FAMILIES = 3;
constexpr unsigned UI_GAMEPAD_CELLS = 32;

// Both kinds of list are made on the first lookup that needs them and belong to this module.
// Lookups hand out the same handle each time, good until UiInputReleaseIcons.
HFrameImageList s_keyCaps;
HFrameImageList s_gamepadLists[UI_GAMEPAD_FAMILIES];

} // namespace

// Cells 0 to 8 are the digits 1 to 9, cell 9 is zero and cells 10 to 21 are F1 to F12. Key 52 and
// its numeric pad twin 99 both give cell 3; key 34 gives 12. A key without a cap gives -1.
int UiInputGetKeyCell(uint32_t key)
{
    if (key >= 32 && key <= 43)
        return (int)(key - 32 + 10); // F1-F12
    if (key >= 49 && key <= 57)
        return (int)(key - 49); // 1-9
    if (key == 48 || key == 95)
        return 9; // 0 and the numeric pad's 0
    if (key >= 96 && key <= 104)
        return (int)(key - 96); // the numeric pad's 1-9
    return -1;
}

bool UiInputGetHotkeyIcon(uint32_t action, HFrameImageList* list, unsigned* cell, uint32_t* key, uint32_t* kind)
{
    *kind = UI_INPUT_ICON_NONE;
    if (FrameGamepadIsActive())
        return false;
    unsigned at = 0;
    uint32_t physical = 0;
    // Only the first key enumerated for the action counts: when it has no cap, the lookup fails
    // without trying a second one.
    if (!FrameEnumRemappedKeys(action, &at, &physical))
        return false;
    const int found = UiInputGetKeyCell(physical);
    if (found < 0)
        return false;
    if (!s_keyCaps)
        s_keyCaps = UiImageListCreate(UI_INPUT_KEY_CAPS, 0, UI_ART_OP, 18, {24, 24}, {128, 128}, 22);
    *list = s_keyCaps;
    *cell = (unsigned)found;
    *key = physical;
    *kind = UI_INPUT_ICON_KEY;
    return true;
}

bool UiInputGetGamepadButtonIcon(uint32_t button, HFrameImageList* list, unsigned* cell)
{
    if (button >= UI_GAMEPAD_BUTTON_COUNT)
        return false;
    uint32_t family = UiInputGetGamepadFamily();
    if (family == 0 || family >= UI_GAMEPAD_FAMILIES)
        family = 1;
    if (!s_gamepadLists[family])
        s_gamepadLists[family] =
            UiImageListCreate(UI_INPUT_GAMEPAD_BUTTONS, 0, UI_ART_OP, 18, {64, 64}, {256, 512}, UI_GAMEPAD_CELLS);
    *list = s_gamepadLists[family];
    *cell = button ? button - 1 : UI_GAMEPAD_CELLS - 1;
    return true;
}

uint32_t UiInputGetGamepadFamily()
{
    return 0;
}

void UiInputReleaseIcons()
{
    if (s_keyCaps)
        HandleClose(s_keyCaps);
    // An empty handle makes the next lookup build the list again.
    s_keyCaps = HFrameImageList();
    for (HFrameImageList& list : s_gamepadLists)
    {
        if (list)
            HandleClose(list);
        list = HFrameImageList();
    }
}
