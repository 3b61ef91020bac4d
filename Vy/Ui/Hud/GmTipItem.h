// Item tooltips: the frames the frame system opens over item pictures (FrameSetTip with one of
// the procedures below and its create record, copied by the frame system). Each sits over the
// game skin's tooltip box and holds marked-up text children that never take the mouse: 1 the
// name (text style 7) and 0 the information (string 1, empty, when the item has none); the
// compare tooltip adds 3 and 2 for the second item, the stack tooltip 2 for the stack line.
// Every kind but the element's rebuilds its texts when the item client reports a change of its
// item (ITEM_MSG_CHANGED).
//
// GmTipItemProc, GmTipItemPvpProc, GmTipItemAccountProc: {itemId, flags}: an item of the item
// client, a PvP item row, an account upgrade. GmTipItemExtraProc: {itemId, extra, flags}, the
// extra value handed to the item's text. GmTipItemCompareProc: {item 1, item 2, flags}, one above
// the other. GmTipItemStackProc: {itemId, stack size, flags}, with the line "q / s stacks of s"
// (string 1060) or "stacks of s" (1061). GmTipItemElementProc: an element id: its name and the
// kind line 2457 or 2458.
//
// Width at most 400 units. Interface thread only. A tooltip without its record, item 0, or a
// stack size 0 are assertions.
#pragma once

#include "Engine/Frame/Frame.h"

struct GmTipItemCreate
{
    uint32_t itemId;
    uint32_t flags;
};

struct GmTipItemExtraCreate
{
    uint32_t itemId;
    uint32_t extra;
    uint32_t flags;
};

struct GmTipItemCompareCreate
{
    uint32_t itemId1;
    uint32_t itemId2;
    uint32_t flags;
};

struct GmTipItemStackCreate
{
    uint32_t itemId;
    uint32_t stackSize;
    uint32_t flags;
};

enum : uint32_t
{
    GM_TIP_ITEM_CHILD_INFO = 0,
    GM_TIP_ITEM_CHILD_NAME = 1,
    GM_TIP_ITEM_CHILD_INFO2 = 2, // the stack line in the stack tooltip
    GM_TIP_ITEM_CHILD_NAME2 = 3,
};

constexpr float GM_TIP_ITEM_WIDTH_MAX = 400;
constexpr float GM_TIP_ITEM_GAP = 5;

uintptr_t GmTipItemElementProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipItemPvpProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipItemAccountProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipItemExtraProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipItemCompareProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTipItemStackProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Measures a name over its information in the offered size: the wider of the two (within the
// offer) and the name's height + 5 + the information's (just the name's without information).
Vec2 GmTipItemMeasurePair(unsigned nameFrame, unsigned infoFrame, bool hasInfo, const Vec2& offer);
