// The message box: a dialog frame with an optional icon, a scrolling marked-up message text, one
// to three push buttons and an optional check box, laid out with fixed gaps. It tells its parent
// which button was pressed (or which link of the text was clicked) and then destroys itself
// unless told to stay. Its icons come from one image list that every message box shares.
//
// Create parameter: a DlgMsgCreateParam or null. Styles choose the buttons, left to right:
// none of the button bits: 2; 0x8000: 5; 0x8000 | 0x1000: 5, 2; 0x10000 | 0x4000: 6, 4;
// 0x10000 | 0x4000 | 0x1000: 6, 4, 2. Messages (wparam, lparam):
//   84 (-, DlgMsgSkin*) asked of itself after creation: classes to stack on buttons and text
//   85 (-, uint32_t*) the check box's state        86 (coded text) the message
//   87 / 90 / 91 / 92 (coded text) the caption of button 2 / 4 / 5 / 6
//   88 (state) the check box's state                89 (coded text) the check box's caption
//   93 (CtlImgRec*) the icon's texture
// Notifications: 7 a link was clicked (wparam its anchor id), 8 / 10 / 11 / 12 button 2 / 4 / 5 /
// 6 was pressed, 9 the check box changed (wparam its state). After 7, 8, 10, 11 and 12 the box
// destroys itself unless it has DLG_MSG_STYLE_STAY.
//
// Interface thread only. Misuse asserts.
#pragma once

#include "Engine/Controls/Ctl.h"

#include "Base/Rtl/Handles.h"

constexpr uint32_t DLG_MSG_STYLE_THIRD_BUTTON = 0x1000;
constexpr uint32_t DLG_MSG_STYLE_BTN_CHECK = 0x2000;
constexpr uint32_t DLG_MSG_STYLE_PAIR = 0x4000;
constexpr uint32_t DLG_MSG_STYLE_BUTTON5 = 0x8000;
constexpr uint32_t DLG_MSG_STYLE_PAIR_TOO = 0x10000;
constexpr uint32_t DLG_MSG_STYLE_ICON2 = 0x20000;
constexpr uint32_t DLG_MSG_STYLE_ICON1 = 0x40000;
constexpr uint32_t DLG_MSG_STYLE_ICON0 = 0x80000;
constexpr uint32_t DLG_MSG_STYLE_STAY = 0x100000;
constexpr uint32_t DLG_MSG_STYLE_WIDE = 0x400000;

enum : uint32_t
{
    DLG_MSG_CHILD_ICON = 0,
    DLG_MSG_CHILD_TEXT = 1,
    DLG_MSG_CHILD_BUTTON2 = 2,
    DLG_MSG_CHILD_CHECK = 3,
    DLG_MSG_CHILD_BUTTON4 = 4,
    DLG_MSG_CHILD_BUTTON5 = 5,
    DLG_MSG_CHILD_BUTTON6 = 6,
};

struct DlgMsgCreateParam
{
    const uint16_t* codedText;
};

struct DlgMsgSkin
{
    FrameProc buttonClass;
    FrameProc textClass;
};

uintptr_t DlgMsgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The icon list every message box shares (a duplicate is kept until event 6, the shutdown).
void DlgMsgSetImageList(HFrameImageList imageList);
// Releases it before the frame system that made it goes (boxes made later show no icon).
void DlgMsgReleaseImageList();
