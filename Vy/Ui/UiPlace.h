// Placement container and frame queue: invisible frames that hold small item frames (notices,
// blurbs, dialogue panels, hints) and keep them against the screen edge nearest to themselves.
//
// UiPlacementContainerProc: the alignment follows the container's own place (recomputed on every
// move: the nearer edge of each axis, or centred when the container's middle is nearer still);
// on layout every child is measured within the container and put against that edge or centred.
// The container takes no mouse input and measures as the size it is offered. Messages:
//   84 (UiPlaceItem*) creates an item (styles | 0x300) and answers its frame id
//   85 (child code) destroys that item         86 (child code) answers that item's frame id
// Removing or fetching an item that does not exist is an assertion ("itemFrame").
//
// UiFrameQueueProc, over the container: items wait in line and, of all queue frames sharing one
// registry, exactly one item shows, the active one: the first queued item of the queue frames of
// the highest priority that has one, the oldest of them within a priority. Queue frames share the
// process's registry unless created with a private one. An item's user word is its place in line
// (a sequence number; UI_QUEUE_NOT_QUEUED while it is not in line; an item that sets that value
// while it is created stays out of line). Messages of a queue frame:
//   87 destroys every item      88 (child code) dequeues that item (destroys it while hidden)
//   89 (UiPlaceItem*, unsigned* or null) enqueues a new item: created hidden, then shown when it
//      is the first in line, else it waits (the active item of this queue frame gets 86)
//   91 (child code, unsigned*) that item's frame id or 0
// Items tell their queue with notifications: 7 hid (dequeued), 8 left the line but stays shown,
// 9 hide but stay in line, 10 queue again, 11 (lparam uint32_t*) am I active, 12 (lparam
// uint32_t*) is a later sibling in line; an item's destruction (3) dequeues it, and a queue frame
// with UI_QUEUE_STYLE_SELF_REMOVE goes with its last item. Items receive 84 when they become
// active, 85 (lparam -> answer word, preset 1; 0 keeps them shown) when dequeued by 88, 86 when
// another item is enqueued in their queue frame while they are active. Every change of what shows
// is broadcast as UI_MSG_QUEUE_ACTIVE (1 an item showed, 0 one hid).
//
// A queue frame that goes takes its place in the registry with it; when its own item was the
// active one the next item of the registry shows (no registry keeps a destroyed frame active).
//
// Interface thread only; nothing is locked. A queue frame without its create parameter and
// missing answer words are assertions.
#pragma once

#include "Engine/Frame/Frame.h"

// Alignment bits: the frame placement anchors of the edges items keep to (neither bit of an
// axis: centred on it).
constexpr uint32_t UI_PLACE_ALIGN_X0 = FRAME_PLACE_X0;
constexpr uint32_t UI_PLACE_ALIGN_Y0 = FRAME_PLACE_Y0;
constexpr uint32_t UI_PLACE_ALIGN_X1 = FRAME_PLACE_X1;
constexpr uint32_t UI_PLACE_ALIGN_Y1 = FRAME_PLACE_Y1;

struct UiPlaceItem
{
    uint32_t styles;
    uint32_t childCode;
    FrameProc proc;
    uintptr_t createParam;
};

enum : uint32_t
{
    UI_PLACE_MSG_ADD_ITEM = 84,
    UI_PLACE_MSG_REMOVE_ITEM = 85,
    UI_PLACE_MSG_GET_ITEM = 86,
};

// The alignment of a rect (position and size in a parent of the given size): per axis the nearer
// edge (x0 / y0 on a tie), or centred when allowed and the rect's middle is nearer than both.
uint32_t UiPlaceAlignFromRect(const Vec2& position, const Vec2& size, const Vec2& parentSize,
                              bool noCentre);

uintptr_t UiPlacementContainerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
unsigned UiPlacementContainerAddItem(unsigned containerId, uint32_t styles, uint32_t childCode,
                                     FrameProc proc, uintptr_t createParam);
unsigned UiPlacementContainerGetItem(unsigned containerId, uint32_t childCode);

// ---- Frame queue ------------------------------------------------------------------------------

constexpr uint32_t UI_QUEUE_STYLE_SELF_REMOVE = 0x1000;
constexpr uintptr_t UI_QUEUE_NOT_QUEUED = ~(uintptr_t)0;

struct UiFrameQueueCreate
{
    uint32_t priority; // unsigned; higher shows first
    uint32_t privateRegistry;
};

enum : uint32_t
{
    UI_QUEUE_MSG_CLEAR = 87,
    UI_QUEUE_MSG_DEQUEUE = 88,
    UI_QUEUE_MSG_ENQUEUE = 89,
    UI_QUEUE_MSG_GET_ITEM = 91,
};

// Notifications from an item to its queue frame.
enum : uint32_t
{
    UI_QUEUE_NOTIFY_HIDE = 7,
    UI_QUEUE_NOTIFY_LEAVE = 8,
    UI_QUEUE_NOTIFY_HIDE_ONLY = 9,
    UI_QUEUE_NOTIFY_REQUEUE = 10,
    UI_QUEUE_NOTIFY_IS_ACTIVE = 11,
    UI_QUEUE_NOTIFY_SIBLING_QUEUED = 12,
};

// Messages a queue frame sends its items.
enum : uint32_t
{
    UI_QUEUE_ITEM_ACTIVATED = 84,
    UI_QUEUE_ITEM_DEQUEUED = 85,
    UI_QUEUE_ITEM_ANOTHER_QUEUED = 86,
};

uintptr_t UiFrameQueueProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
