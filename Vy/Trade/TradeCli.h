// The trade client: the current trade between the player and one partner, both offers, and the
// one request at a time that the player has sent and the server has not yet answered.
//
// The state lives in one context per property context (slot PROP_SLOT_TRADE). TradeCliRegister,
// once at start-up, registers the slot and the trade messages of the game channel (send ids 0-7,
// receive ids 0-9). Requests answer 1 when sent and 0 when refused (nothing is sent then); the
// server answers each with its result message, which the client applies and tells the trade
// window as interface messages (TRADE_MSG_*; payloads are pointer-sized words valid during the
// broadcast; messages without a payload carry a null record).
//
// Threads: the game client's event-context thread; no locks. Failure: sends are dropped without a
// game connection; server values outside the protocol are logged at severity 2 and dropped.
#pragma once

#include "Base/Rtl/Types.h"

struct TradeCliContext;
struct MsgSendDesc;

enum : unsigned
{
    TRADE_SEND_MESSAGES = 8,
    TRADE_RECV_MESSAGES = 10,
};

enum : uint32_t
{
    TRADE_FLAG_OPEN = 0x1,
    TRADE_FLAG_OFFER_SENT = 0x2,
    TRADE_FLAG_VIEWING = 0x4,
};

// Requests that wait for the server's result.
enum : uint32_t
{
    TRADE_PENDING_NONE = 0,
    TRADE_PENDING_CANCEL = 1,
    TRADE_PENDING_VIEW = 2,
    TRADE_PENDING_ADD_ITEM = 3,
    TRADE_PENDING_ACCEPT = 4,
    TRADE_PENDING_REMOVE_ITEM = 5,
    TRADE_PENDING_WITHDRAW = 6,
    TRADE_PENDING_SUBMIT = 7,
};

// Interface messages.
enum : uint32_t
{
    TRADE_MSG_ITEM_OFFERED = 0x10000104,   // {item, 0}
    TRADE_MSG_ITEM_WITHDRAWN = 0x10000105, // {item}
    TRADE_MSG_CLOSED = 0x10000162,
    TRADE_MSG_FLAGS = 0x10000163,
    TRADE_MSG_ENDED = 0x10000164,
    TRADE_MSG_OPENED = 0x10000165,         // {0 opened by the player's side, 1 invited; value}
    TRADE_MSG_PARTNER_READY = 0x10000166,
    TRADE_MSG_PARTNER_CLEARED = 0x10000167,
    TRADE_MSG_RESULT_WAIT = 0x10000168,
    TRADE_MSG_OFFER_COUNT = 0x10000169,    // {value}
    TRADE_MSG_REFUSED = 0x1000016a,
    TRADE_MSG_DONE = 0x1000016b,
};

// What a status message (receive id 2) carries: the partner's offer count (told to the window),
// or the gold of the offer the partner submits (kept as the partner offer's gold; the protocol
// has no other way to tell it).
enum : uint32_t
{
    TRADE_STATUS_OFFER_COUNT = 0,
    TRADE_STATUS_PARTNER_GOLD = 1,
};

struct TradeCliItem
{
    uint32_t item;
    uint32_t quantity;
};

// Registers the slot (TradeCliContextRegister) and the trade messages; once, at start-up.
void TradeCliRegister();

// A zero-filled context; never null (the allocator ends the process on exhaustion).
TradeCliContext* TradeCliContextCreate();
// A null context is ignored.
void TradeCliContextDestroy(TradeCliContext* context);
// The trade context of the current property context (null in a context without slots).
TradeCliContext* TradeCliContextGet();
// Binds the slot to the create and destroy functions; returns the slot index.
unsigned TradeCliContextRegister();

// Message tables (for servers of tests and tools): descriptions in ascending id order.
const MsgSendDesc* TradeCliGetSendTable(unsigned* count);
const MsgSendDesc* TradeCliGetRecvDescs(unsigned* count);

// Requests.
int TradeCliCancel(); // 1 without sending when no trade is open
int TradeCliView();
int TradeCliOfferItem(uint32_t item, uint32_t quantity);
int TradeCliAccept();
int TradeCliRemoveItem(uint32_t item);
int TradeCliWithdrawOffer();
int TradeCliSubmitOffer(uint32_t gold);

// State.
int TradeCliIsTrading(); // a request waits for its result
uint32_t TradeCliGetFlags();
void TradeCliGetPlayerOffer(uint32_t* gold, unsigned* count, const TradeCliItem** items);
void TradeCliGetPartnerOffer(uint32_t* gold, unsigned* count, const TradeCliItem** items);
// Null forgets the name.
void TradeCliSetPartnerName(const char16_t* name);
int TradeCliIsPartnerName(const char16_t* name);
// Both offers emptied, no trade open, no request waiting (leaving a game server).
void TradeCliReset();
