// The gold display (GmGoldProc): an amount of gold as platinum and gold, 1 platinum = 1,000 gold,
// each part a number beside its coin. Windows embed it for the carried gold, the storage gold and
// prices. Styles pick what it follows and how it reads:
//   0x1000   the row runs from the left edge (otherwise it is right-aligned)
//   0x2000   the platinum part shows even below 1,000
//   0x4000   the coins cannot be dragged
//   0x8000   shows the carried gold and follows its changes (0x100000EC); its coins drag the
//            carried gold (drag kind 3) unless 0x4000
//   0x10000  shows the storage gold and follows 0x100000ED; its coins drag the storage gold
//            (drag kind 4) unless 0x4000 or 0x8000
//   0x20000  red while the carried gold is below the amount
//   0x40000  red while the carried and the storage gold together are below it (not with 0x20000)
//   0x80000  one plain number, no platinum, with a label (text 31685)
// Message 84 (wparam: amount) shows an amount. A gold drag that ended is told to the parent as
// notification 7 with the drag result. The drag carries no value: the receiver reads the counter.
//
// Interface thread only. Both affordability styles at once assert.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_GOLD_STYLE_FROM_LEFT = 0x1000;
constexpr uint32_t GM_GOLD_STYLE_ALWAYS_PLATINUM = 0x2000;
constexpr uint32_t GM_GOLD_STYLE_NO_DRAG = 0x4000;
constexpr uint32_t GM_GOLD_STYLE_CARRIED = 0x8000;
constexpr uint32_t GM_GOLD_STYLE_STORAGE = 0x10000;
constexpr uint32_t GM_GOLD_STYLE_AFFORD_CARRIED = 0x20000;
constexpr uint32_t GM_GOLD_STYLE_AFFORD_ACCOUNT = 0x40000;
constexpr uint32_t GM_GOLD_STYLE_PLAIN = 0x80000;

constexpr uint32_t GM_GOLD_MSG_SET_AMOUNT = 84;
constexpr uint32_t GM_GOLD_NOTIFY_DRAG_ENDED = 7;
constexpr uint32_t GM_GOLD_DRAG_KIND_CARRIED = 3;
constexpr uint32_t GM_GOLD_DRAG_KIND_STORAGE = 4;

constexpr uint32_t GM_GOLD_COLOUR = 0xFFFFEAB8;
constexpr uint32_t GM_GOLD_COLOUR_UNAFFORDABLE = 0xFFFC423B;
constexpr uint32_t GM_GOLD_COIN_ART = 866000; // 64 x 32: platinum, gold
constexpr float GM_GOLD_COIN_SIZE = 32;
constexpr float GM_GOLD_GAP = 4;

enum : uint32_t
{
    GM_GOLD_CHILD_GOLD_COIN = 0,
    GM_GOLD_CHILD_PLATINUM_COIN = 1,
    GM_GOLD_CHILD_GOLD_NUMBER = 2,
    GM_GOLD_CHILD_PLATINUM_NUMBER = 3,
    GM_GOLD_CHILD_LABEL = 4,
};

uintptr_t GmGoldProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A coin that is not dragged (its tooltip names the coin), as other gold controls show beside a
// number.
unsigned GmGoldCreateCoin(unsigned parent, uint32_t code, bool platinum);

// What an amount shows as: the numbers and whether the platinum pair is shown.
struct GmGoldParts
{
    bool platinumShown;
    uint32_t platinum;
    uint32_t gold;
};
GmGoldParts GmGoldSplit(uint32_t amount, uint32_t styles);

// The numbers' colour for an amount given the carried and storage gold.
uint32_t GmGoldColour(uint32_t amount, uint32_t styles, uint32_t carried, uint32_t storage);
