// The mission picture: a square window showing the picture of a mission (downloaded on demand)
// with an optional caption over it. Windows create it as a child with the mission id as create
// parameter (UI_MISSION_NONE for no picture yet) and change the mission with message
// UI_MISSION_IMAGE_MSG_SET (wparam the mission). Style UI_MISSION_IMAGE_STYLE_NO_PANEL leaves out
// the panel skin under the picture, UI_MISSION_IMAGE_STYLE_NO_CAPTION the caption. The window
// takes no mouse input and measures as a square whose side is the smaller available dimension.
//
// A mission without a picture shows opaque magenta. Mission ids outside the table are logged and
// show that too. Interface thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Handles.h"

constexpr uint32_t UI_MISSION_IMAGE_MSG_SET = 84;
constexpr uint32_t UI_MISSION_IMAGE_STYLE_NO_PANEL = 0x1000;
constexpr uint32_t UI_MISSION_IMAGE_STYLE_NO_CAPTION = 0x2000;
constexpr uint32_t UI_MISSION_IMAGE_DEFAULT_FILE = 164483; // mission 0's picture
constexpr uint32_t UI_MISSION_IMAGE_MISSING_COLOR = 0xFFFF00FF;

enum : uint32_t
{
    UI_MISSION_IMAGE_CHILD_PICTURE = 0,
    UI_MISSION_IMAGE_CHILD_CAPTION = 1,
};

uintptr_t UiCtlMissionImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The picture material of an image file (0: the missing-picture colour); the caller closes it.
HGrMaterial UiMissionImageCreateMaterial(uint32_t imageFileId);
// The image file of a mission's picture; 0 for none.
uint32_t UiMissionImageGetFileId(uint32_t mission);
