// The credits frame: the list of credits categories of one chapter (1 to 5). In chooser mode
// (style UI_CREDITS_STYLE_CHOOSER) a drop list of the chapters sits above a scrolling view of the
// list and the player picks the chapter; in roll mode the list alone moves up through the frame
// at 16 units a second from below its lower edge, and the frame destroys itself on the first
// update tick after the list has gone by. Control message UI_CREDITS_MSG_SHOW_CHAPTER (wparam the
// chapter) shows a chapter.
//
// What a chapter's list holds comes from the procedure the credits' content registers
// (UiCreditsSetChapterProc); without one the list stays empty. A chapter outside 1-5 is logged
// and ignored. Interface thread.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr uint32_t UI_CREDITS_STYLE_CHOOSER = 0x1000;
constexpr uint32_t UI_CREDITS_MSG_SHOW_CHAPTER = 84;
constexpr unsigned UI_CREDITS_CHAPTERS = 5;
constexpr float UI_CREDITS_SPEED = 16.0f; // units per second

// Children: in chooser mode the view (its content the category list) and the chapter drop list;
// in roll mode the category list alone.
enum : uint32_t
{
    UI_CREDITS_CHILD_LIST = 0,
    UI_CREDITS_CHILD_CHAPTERS = 1,
};

// Fills the category list (a frame list) with the chapter's categories.
using UiCreditsChapterProc = void (*)(unsigned listFrameId, unsigned chapter);
void UiCreditsSetChapterProc(UiCreditsChapterProc proc);

uintptr_t UiCreditsFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
