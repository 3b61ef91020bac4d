// The trade window (the game view's "DlgTrade" row): the invitation prompt when the partner opened
// the session, then the two offers (the partner's on top: label, gold, cart, status; the player's
// below: label, gold edit, cart) and the buttons modify, accept and cancel.
//
// All trade state is the trade client's; the window keeps its view state, sends one request at a
// time and locks its controls until the server's answer (GmTradeClient, which tests replace).
// States: NONE (prompt), OFFER, SUBMITTED, ACCEPTED, LOCKED (the server locked the trade),
// CLOSED (the cancel was confirmed; the window goes at once). Items that must leave the player's
// offer wait in a queue, worked off one request at a time; an item that cannot leave any more is
// dropped from it. The window goes only through the cancel's answer or the end of the session,
// never directly by a close request.
//
// The carts are the inventory's trade carts (GmTradeCart.h), the partner's frozen; the gold is a
// stand-in until the inventory's gold controls exist: a number and a numeric edit.
//
// Interface thread only. Data that does not fit (no create parameter, a partner without a name,
// an answer to no request) is logged and survived.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Vy/Trade/TradeCli.h"
#include "Vy/Ui/Items/GmTradeCart.h"

// The record the game view creates the window with (the trade-started message's payload, in
// pointer-sized words).
struct GmTradeStart
{
    uintptr_t invited; // 1: the partner opened the session
    uintptr_t partnerPlayerId;
};

enum : uint32_t
{
    TRADE_STATE_NONE = 0,
    TRADE_STATE_OFFER = 1,
    TRADE_STATE_SUBMITTED = 2,
    TRADE_STATE_ACCEPTED = 3,
    TRADE_STATE_LOCKED = 4,
    TRADE_STATE_CLOSED = 5,
};

enum : uint32_t
{
    TRADE_CHILD_MODIFY = 0,
    TRADE_CHILD_CANCEL = 1,
    TRADE_CHILD_ACCEPT = 2,
    TRADE_CHILD_PARTNER_OFFER = 3,
    TRADE_CHILD_PARTNER_MODIFYING = 4,
    TRADE_CHILD_WARN_MODIFIED = 5,
    TRADE_CHILD_PLAYER_OFFER = 6,
    TRADE_CHILD_CART_PARTNER = 7,
    TRADE_CHILD_CART_PLAYER = 8,
    TRADE_CHILD_GOLD_PARTNER = 9,
    TRADE_CHILD_GOLD_PLAYER = 10,
    TRADE_CHILD_WARNING_BOX = 11,
    TRADE_CHILD_PROMPT = 12,
    TRADE_CHILD_DECLINE = 13,
    TRADE_CHILD_VIEW = 14,
};

// Window messages.
enum : uint32_t
{
    TRADE_MSG_CLICK_VIEW = 84,     // clicks "BtnView" when it exists
    TRADE_MSG_GET_STARTED = 85,    // answers (and writes lparam -> uint32_t when given) 1 outside the prompt
    TRADE_MSG_GET_PARTNER = 86,    // answers (and writes lparam -> uint32_t) the partner's player id
    TRADE_MSG_GET_STATE = 87,      // lparam -> uint32_t: the state (for tests and the view)
    TRADE_NOTIFY_CLOSED = 7,       // to the parent: the window goes after the prompt was left
    TRADE_NOTIFY_VIEWED = 8,       // to the parent: the invitation was accepted
};

// Cart messages (the inventory's trade cart, GmTradeCart.h) and gold messages.
enum : uint32_t
{
    TRADE_CART_MSG_SHOW = GM_TRADE_CART_MSG_SHOW,           // wparam -> TradeCliItem
    TRADE_CART_MSG_CONFIRM = GM_TRADE_CART_MSG_CONFIRM,     // the last item put in stays
    TRADE_CART_MSG_EMPTY = GM_TRADE_CART_MSG_EMPTY,
    TRADE_CART_MSG_TAKE_BACK = GM_TRADE_CART_MSG_TAKE_BACK, // the last item put in goes back out
    TRADE_CART_MSG_LOCK = GM_TRADE_CART_MSG_LOCK,           // wparam: locked
    TRADE_CART_MSG_FREEZE = GM_TRADE_CART_MSG_FREEZE,       // wparam: frozen
    TRADE_CART_NOTIFY_PUT = GM_TRADE_CART_NOTIFY_PUT,       // wparam -> TradeCliItem
    TRADE_CART_NOTIFY_TAKEN = GM_TRADE_CART_NOTIFY_TAKEN,   // wparam -> TradeCliItem
    TRADE_GOLD_MSG_SET = 84,      // the display's amount; the edit: 0 stops following the gold
    TRADE_GOLD_MSG_GET = 85,      // lparam -> uint32_t: the amount
    TRADE_GOLD_NOTIFY_CHANGED = 7, // wparam: the new amount
};

// Item-data flags the window reads.
constexpr uint32_t TRADE_ITEM_FLAG_WARN = 0x40000000;
constexpr uint32_t TRADE_ITEM_FLAG_STACKS = 0x80000;

struct GmTradeClient
{
    bool (*pending)();
    int (*cancel)();
    int (*accept)();
    int (*unaccept)();
    int (*addItem)(uint32_t item, uint32_t quantity);
    int (*removeItem)(uint32_t item);
    int (*submit)(uint32_t gold);
    int (*withdraw)();
    void (*view)(); // the offers are shown: the client opens the trade for accepting
    void (*playerOffer)(uint32_t* gold, unsigned* count, const TradeCliItem** items);
    void (*partnerOffer)(uint32_t* gold, unsigned* count, const TradeCliItem** items);
    void (*setPartnerName)(const char16_t* name);
    const char16_t* (*playerName)(uint32_t playerId); // null when unknown
    uint32_t (*itemFlags)(uint32_t item);
    bool (*itemHasCustomText)(uint32_t item);
    const uint16_t* (*itemName)(uint32_t item, uint32_t flags, uint32_t quantity);
    const uint16_t* (*formatGold)(uint32_t amount);
    void (*post)(const uint16_t* coded); // a chat line on channel 10
    void (*sound)(uint32_t fileId);
};
const GmTradeClient& GmTradeClientGet();
void GmTradeClientSetForTests(const GmTradeClient* client); // null: the real one

constexpr uint32_t TRADE_SOUND_COMPLETED = 134909;
constexpr uint32_t TRADE_SOUND_ENDED = 134907;

uintptr_t GmTradeWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTradeGoldProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTradeGoldEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
