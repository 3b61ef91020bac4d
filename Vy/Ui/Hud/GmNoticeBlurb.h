// The notice blurb (GmNoticeBlurbProc): the item of the game view's "Blurb" queue that shows the
// notices the game server sends the character, a heading and bullet lines in a tooltip box at
// most 500 wide. Made with the notices the character client holds already (it leaves the queue at
// once when there are none), it adds each new notice (GM_NOTICE_MSG_ADD) to its list: a notice
// with GM_NOTICE_FLAG_BATCH, or the first after a dismissal (GM_NOTICE_MSG_DISMISS), starts a new
// list. A lone line has no bullet; every line of a longer list has one; headings never do.
// Shown, it fades in over a second, plays the notice sound for the first notice of a batch,
// stays 21 seconds and fades out over one; each new notice shows it again from the start. A
// close request or a double click hides it at once.
//
// The game is reached through GmNoticeWorld (the real character client by default). Interface
// thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t
{
    GM_NOTICE_MSG_ADD = 0x1000014C,     // wparam -> {coded text, flags} as uintptr_t words
    GM_NOTICE_MSG_DISMISS = 0x1000014D,
    GM_NOTICE_FLAG_HEADING = 0x1,
    GM_NOTICE_FLAG_BATCH = 0x2,
    GM_NOTICE_CHILD_LIST = 0,
    GM_NOTICE_ROW_CHILD_TEXT = 0,
    GM_NOTICE_ROW_CHILD_BULLET = 1,
    GM_NOTICE_ROW_MSG_BULLET = 84, // wparam: show the bullet
    GM_NOTICE_TIMER_SHOW = 0,
    GM_NOTICE_TIMER_FADE = 1,
    GM_NOTICE_HEADING_COLOR = 0xFFFFEAB8,
    GM_NOTICE_SOUND = 898003,
};

constexpr float GM_NOTICE_SHOW_SECONDS = 21, GM_NOTICE_FADE_SECONDS = 1, GM_NOTICE_WIDTH = 500;

struct GmNotice
{
    const uint16_t* codedText;
    uint32_t flags;
};

struct GmNoticeWorld
{
    // The notices the character client holds, from *cursor on; false past the last.
    bool (*enumNotices)(unsigned* cursor, GmNotice* out);
    void (*playSound)();
};

void GmNoticeSetWorld(const GmNoticeWorld* world); // null: the real client

uintptr_t GmNoticeBlurbProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// One line of the list; create parameter -> GmNotice.
uintptr_t GmNoticeRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
