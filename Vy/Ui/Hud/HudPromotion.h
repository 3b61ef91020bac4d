// The store promotion message (GmPromotionProc): a small text box the game view opens when the
// server announces a store promotion, with its end time or a live countdown. The box's text is
// marked up (child 0); a click on its link asks for the in-game store (UI_MSG_STORE_OPEN with 1,
// which the root answers by offering to leave the game for the store) and closes the box, or,
// for accounts bought through the retailers of sales channels 79 and 81, opens that retailer's
// store pages (two for 79, one for 81) and leaves the box open.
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

// The game view's create parameter: the message's kind (0, 1, 2 for 0x10000149..0x1000014b) and
// its record, the account client's words (kind 0 {promotion}; 1 {promotion, seconds left, -,
// end time}; 2 {promotion, seconds left, flag}); the box reads only the words its kind carries.
struct GmPromotionCreate
{
    uintptr_t kind;
    const uint32_t* record;
};

// A message as the box reads it: {type, data words}.
struct GmPromotionMsg
{
    uint32_t type;
    uint32_t data[4];
};

struct GmPromotionState
{
    bool valid;
    uint32_t type, promotion, flag;
    uint32_t endTime; // seconds since 1970
    float secondsLeft;
};

// The message a create parameter carries (type 3, which the box refuses, without a record).
GmPromotionMsg GmPromotionRead(const GmPromotionCreate& create);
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
