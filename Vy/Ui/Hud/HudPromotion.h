// The store promotion message (GmPromotionProc): a small text box the game view opens when the
// server announces a store promotion, with its end time or a live countdown. Its link opens the
// in-game store (UI_MSG_STORE_OPEN) and closes the box, or, for accounts bought through the
// retailers of sales channels 79 and 81, that retailer's store page.
//
// A message of an unknown type or a promotion outside the table shows nothing (logged) and the
// box closes. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    GM_PROMOTION_CHANNEL_FIRST = 78,
    GM_PROMOTION_CHANNEL_TERM = 98,
    GM_PROMOTION_CHANNEL_NONE = 132,
    GM_PROMOTION_NONE = 10,
    GM_PROMOTION_WIDTH = 400,
    UI_MSG_STORE_OPEN = 0x10000183,
};

// The create parameter: {type, data words} (type 0 {promotion}; 1 {promotion, seconds left, -,
// end time}; 2 {promotion, seconds left, flag}).
struct GmPromotionMsg
{
    uint32_t type;
    uint32_t data[4];
};

struct GmPromotionState
{
    bool valid;
    uint32_t type, promotion, flag;
    uint32_t endTime;
    float secondsLeft;
};

// The sales channel: the first of 78..97 whose account feature (channel - 11) the account holds;
// GM_PROMOTION_CHANNEL_NONE without one.
uint32_t GmPromotionChannel();
// The message as the box keeps it (the flag of type 2 takes the account's current promotion).
GmPromotionState GmPromotionParse(const GmPromotionMsg& msg);
// The main text id of the box.
uint32_t GmPromotionTextId(const GmPromotionState& state, uint32_t channel);
// One tick of the countdown; true while it runs (types 1 and 2 with time left).
bool GmPromotionTick(GmPromotionState* state, float elapsed);

uintptr_t GmPromotionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
