// The trade client: its context slot, message tables, requests and the server's answers.
#include "Vy/Trade/TradeCli.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgFieldWords.h"

#include <initializer_list>
#include <vector>

struct TradeOffer
{
    uint32_t gold = 0;
    std::vector<TradeCliItem> items;
};

// State of the one trade. A request stores its kind in pending and its operands in argA and argB;
// the server's result message names no request, so these fields alone tell IResultDone and
// IResultRefused what was answered.
struct TradeCliContext
{
    uint32_t flags = 0;
    uint32_t pending = TRADE_PENDING_NONE;
    // The item of an add or remove request, or the gold of a submit.
    uint32_t argA = 0;
    // The quantity of an add or remove request.
    uint32_t argB = 0;
    TradeOffer playerOffer;
    TradeOffer partnerOffer; // its gold is never set by the server
    // An owned copy made by StrDup and released with MemFree. Neither the end of a trade nor
    // TradeCliReset clears it.
    char16_t* partnerName = nullptr;
};

namespace
{
// Each row is a message id followed by its fields, and ISend must pass the same words in the same
// order. Id 0 answers an invite, 1 cancels, 2 offers an item, 3 submits the gold, 4 accepts, 5
// removes an item, 6 withdraws the offer and 7 views.
const uint32_t s_trSend0[] = {0, MSGW_I4};
const uint32_t s_trSend1[] = {1};
const uint32_t s_trSend2[] = {2, MSGW_I4, MSGW_I1};
const uint32_t s_trSend3[] = {3, MSGW_I4};
const uint32_t s_trSend4[] = {4};
const uint32_t s_trSend5[] = {5, MSGW_I4, MSGW_I1};
const uint32_t s_trSend6[] = {6};
const uint32_t s_trSend7[] = {7};

const MsgSendDesc s_tradeSend[] = {
    MsgSendRow(s_trSend0), MsgSendRow(s_trSend1), MsgSendRow(s_trSend2), MsgSendRow(s_trSend3),
    MsgSendRow(s_trSend4), MsgSendRow(s_trSend5), MsgSendRow(s_trSend6), MsgSendRow(s_trSend7),
};
// The channel is registered with the constant as its count, so a row added without raising it
// stops the build.
static_assert(sizeof(s_tradeSend) / sizeof(s_tradeSend[0]) == TRADE_SEND_MESSAGES);

// Row n describes the message that entry n of s_tradeHandlers receives, so both tables must change
// together.
const uint32_t s_trRecv0[] = {0, MSGW_I4};
const uint32_t s_trRecv1[] = {1, MSGW_I1};
const uint32_t s_trRecv2[] = {2, MSGW_I1, MSGW_I4};
const uint32_t s_trRecv3[] = {3, MSGW_I4};
const uint32_t s_trRecv4[] = {4, MSGW_I4, MSGW_I1};
const uint32_t s_trRecv5[] = {5, MSGW_I4};
const uint32_t s_trRecv6[] = {6};
const uint32_t s_trRecv7[] = {7};
const uint32_t s_trRecv8[] = {8};
const uint32_t s_trRecv9[] = {9};

const MsgSendDesc s_tradeRecvDescs[] = {
    MsgSendRow(s_trRecv0), MsgSendRow(s_trRecv1), MsgSendRow(s_trRecv2), MsgSendRow(s_trRecv3),
    MsgSendRow(s_trRecv4), MsgSendRow(s_trRecv5), MsgSendRow(s_trRecv6), MsgSendRow(s_trRecv7),
    MsgSendRow(s_trRecv8), MsgSendRow(s_trRecv9),
};
static_assert(sizeof(s_tradeRecvDescs) / sizeof(s_tradeRecvDescs[0]) == TRADE_RECV_MESSAGES);

// Unpacked records: the id, then each integer field widened to a word.
struct TradeMsgWords
{
    uint32_t id;
    // b is filled only for ids 2 and 4, the rows with two fields; handlers of shorter messages
    // must not read it.
    uint32_t a, b;
};

// The slot table calls a factory without arguments and a destroyer with an untyped pointer.
void* IFactory()
{
    return TradeCliContextCreate();
}

void IDestroySlot(void* context)
{
    TradeCliContextDestroy(static_cast<TradeCliContext*>(context));
}

TradeCliContext* ITrade()
{
    TradeCliContext* ctx = TradeCliContextGet();
    ASSERT(ctx);
    return ctx;
}

// The number of words sets the size sent: {2, item, quantity} goes out as 12 bytes. The record
// holds four words, id included, and a caller must not pass more.
void ISend(std::initializer_list<uint32_t> words)
{
    uint32_t record[4] = {};
    unsigned at = 0;
    for (uint32_t w : words)
        record[at++] = w;
    if (MsgConn* conn = GcGameCmdGetConn())
        MsgConnSend(conn, at * 4, record);
}

// Payloads are pointer-sized words, as the game view and the windows read them.
void IBroadcast(uint32_t msg, std::initializer_list<uintptr_t> words)
{
    uintptr_t payload[4] = {};
    unsigned at = 0;
    for (uintptr_t w : words)
        payload[at++] = w;
    FrameBroadcastMsg(msg, at ? (uintptr_t)payload : 0, 0);
}

// The trade is over: the window gives back every item the player offered, then hears `closing`.
void IEnd(TradeCliContext* ctx, uint32_t closing)
{
    // A receiver must not change the player's offer while this loop walks it.
    for (const TradeCliItem& item : ctx->playerOffer.items)
        IBroadcast(TRADE_MSG_ITEM_WITHDRAWN, {item.item});
    IBroadcast(closing, {});
    // Cleared after the broadcasts, so a receiver that asks for the flags or offers during them
    // still gets the ended trade's state.
    ctx->flags = 0;
    ctx->pending = TRADE_PENDING_NONE;
    ctx->playerOffer = {};
    ctx->partnerOffer = {};
}

// Applies the request that the server has granted. Offered items and gold enter or leave the
// player's offer here and not when the request is sent.
void IResultDone(TradeCliContext* ctx)
{
    switch (ctx->pending)
    {
    case TRADE_PENDING_ADD_ITEM:
        // After TradeCliOfferItem(70, 5) this appends {70, 5} and the window hears {70, 0}.
        ctx->playerOffer.items.push_back({ctx->argA, ctx->argB});
        IBroadcast(TRADE_MSG_ITEM_OFFERED, {ctx->argA, 0});
        ctx->argA = ctx->argB = 0;
        break;
    case TRADE_PENDING_ACCEPT:
        // With all three flags set, 0x7 becomes 0x1: the trade stays open, but accepting again
        // needs a new view.
        ctx->flags &= ~(TRADE_FLAG_OFFER_SENT | TRADE_FLAG_VIEWING);
        break;
    case TRADE_PENDING_REMOVE_ITEM:
    {
        std::vector<TradeCliItem>& items = ctx->playerOffer.items;
        // Matches item and quantity, because the same item can stand in the offer more than once;
        // one entry goes per request.
        for (size_t at = 0; at < items.size(); ++at)
            if (items[at].item == ctx->argA && items[at].quantity == ctx->argB)
            {
                // Erasing shifts the later entries, so the loop is left right after the broadcast.
                items.erase(items.begin() + (ptrdiff_t)at);
                IBroadcast(TRADE_MSG_ITEM_WITHDRAWN, {ctx->argA});
                break;
            }
        ctx->argA = ctx->argB = 0;
        break;
    }
    case TRADE_PENDING_WITHDRAW:
        // Lets TradeCliSubmitOffer pass its check again.
        ctx->flags &= ~TRADE_FLAG_OFFER_SENT;
        break;
    case TRADE_PENDING_SUBMIT:
        ctx->playerOffer.gold = ctx->argA;
        ctx->argA = 0;
        break;
    default:
        break;
    }
    // Cleared before the broadcast, so a window that sends its next request from the handler is
    // not turned away as busy.
    ctx->pending = TRADE_PENDING_NONE;
    IBroadcast(TRADE_MSG_DONE, {});
}

// Takes back what a request set in advance: TradeCliView raises VIEWING and TradeCliSubmitOffer
// raises OFFER_SENT before the server has agreed. The offers need no undoing, as they change only
// on success.
void IResultRefused(TradeCliContext* ctx)
{
    switch (ctx->pending)
    {
    case TRADE_PENDING_VIEW:
        ctx->flags &= ~TRADE_FLAG_VIEWING;
        break;
    case TRADE_PENDING_ADD_ITEM:
    case TRADE_PENDING_REMOVE_ITEM:
        ctx->argA = ctx->argB = 0;
        break;
    case TRADE_PENDING_SUBMIT:
        ctx->argA = 0;
        ctx->flags &= ~TRADE_FLAG_OFFER_SENT;
        break;
    default:
        break;
    }
    ctx->pending = TRADE_PENDING_NONE;
    IBroadcast(TRADE_MSG_REFUSED, {});
}

// Opens the trade and returns the received value to the server in send message 0. The leading 1 in
// the broadcast tells the window this was an invite; IRecvOpened sends 0 there.
int IRecvInvite(const void* msg, void*)
{
    const uint32_t value = ((const TradeMsgWords*)msg)->a;
    ITrade()->flags |= TRADE_FLAG_OPEN;
    ISend({0, value});
    IBroadcast(TRADE_MSG_OPENED, {1, value});
    return 1;
}

// Result 0 grants the pending request, 1 refuses it, 2 closes the trade, and 3 is only passed on,
// leaving the request pending.
int IRecvResult(const void* msg, void*)
{
    TradeCliContext* ctx = ITrade();
    const uint32_t result = ((const TradeMsgWords*)msg)->a;
    if (!(ctx->flags & TRADE_FLAG_OPEN))
        return 1;
    switch (result)
    {
    case 0: IResultDone(ctx); break;
    case 1: IResultRefused(ctx); break;
    case 2: IEnd(ctx, TRADE_MSG_CLOSED); break;
    case 3: IBroadcast(TRADE_MSG_RESULT_WAIT, {}); break;
    default: LogMsg(LOG_ERROR, "Trade: result %u is not one of the protocol's", result); break;
    }
    return 1;
}

int IRecvStatus(const void* msg, void*)
{
    const TradeMsgWords* m = (const TradeMsgWords*)msg;
    if (m->a == TRADE_STATUS_PARTNER_GOLD)
    {
        // Stored without a broadcast; it is read through TradeCliGetPartnerOffer.
        ITrade()->partnerOffer.gold = m->b;
        return 1;
    }
    if (m->a != TRADE_STATUS_OFFER_COUNT)
    {
        LogMsg(LOG_ERROR, "Trade: status %u (value %u) is neither the offer count nor the partner's gold", m->a, m->b);
        return 1;
    }
    IBroadcast(TRADE_MSG_OFFER_COUNT, {m->b});
    return 1;
}

int IRecvFlags(const void* msg, void*)
{
    // Replaces the whole word instead of merging: with 0x5 held here, a message carrying 0x1 also
    // drops VIEWING.
    ITrade()->flags = ((const TradeMsgWords*)msg)->a;
    IBroadcast(TRADE_MSG_FLAGS, {});
    return 1;
}

int IRecvPartnerItem(const void* msg, void*)
{
    const TradeMsgWords* m = (const TradeMsgWords*)msg;
    // Adds to the list without telling the window. The list is emptied by the changed, cleared and
    // ended messages, by a closing result and by TradeCliReset.
    ITrade()->partnerOffer.items.push_back({m->a, m->b});
    return 1;
}

int IRecvOpened(const void* msg, void*)
{
    const uint32_t value = ((const TradeMsgWords*)msg)->a;
    ITrade()->flags |= TRADE_FLAG_OPEN;
    IBroadcast(TRADE_MSG_OPENED, {0, value});
    return 1;
}

int IRecvPartnerReady(const void*, void*)
{
    IBroadcast(TRADE_MSG_PARTNER_READY, {});
    return 1;
}

int IRecvPartnerChanged(const void*, void*)
{
    TradeCliContext* ctx = ITrade();
    ctx->partnerOffer = {};
    // With VIEWING gone, TradeCliAccept refuses until the player views again, so a changed offer
    // cannot be accepted on the strength of an earlier view.
    ctx->flags &= ~TRADE_FLAG_VIEWING;
    IBroadcast(TRADE_MSG_PARTNER_CLEARED, {});
    return 1;
}

// Empties the partner's offer like IRecvPartnerChanged, but leaves the viewing flag as it is.
int IRecvPartnerCleared(const void*, void*)
{
    ITrade()->partnerOffer = {};
    IBroadcast(TRADE_MSG_PARTNER_CLEARED, {});
    return 1;
}

int IRecvEnded(const void*, void*)
{
    IEnd(ITrade(), TRADE_MSG_ENDED);
    return 1;
}

// Indexed by receive id; TradeCliRegister pairs each entry with the description at the same index.
const MsgDispatchProc s_tradeHandlers[TRADE_RECV_MESSAGES] = {
    IRecvInvite,       IRecvResult,         IRecvStatus,         IRecvFlags,  IRecvPartnerItem,
    IRecvOpened,       IRecvPartnerReady,   IRecvPartnerChanged, IRecvPartnerCleared, IRecvEnded,
};

// Every request but the cancel waits for the one before it.
bool IBusy(const TradeCliContext* ctx)
{
    return ctx->pending != TRADE_PENDING_NONE;
}

// Each output may be null. The items pointer leads into the vector itself, so it holds only until
// that offer next changes; an empty offer gives null and a count of 0.
void IGetOffer(const TradeOffer& offer, uint32_t* gold, unsigned* count, const TradeCliItem** items)
{
    if (gold)
        *gold = offer.gold;
    if (count)
        *count = (unsigned)offer.items.size();
    if (items)
        *items = offer.items.empty() ? nullptr : offer.items.data();
}
} // namespace

void TradeCliRegister()
{
    TradeCliContextRegister();
    // Static, so the table outlives this call.
    static MsgRecvDesc recv[TRADE_RECV_MESSAGES];
    for (unsigned at = 0; at < TRADE_RECV_MESSAGES; ++at)
        recv[at] = {s_tradeRecvDescs[at].cmds, s_tradeRecvDescs[at].count, s_tradeHandlers[at]};
    MsgChannelRegister(0, nullptr, s_tradeSend, TRADE_SEND_MESSAGES, recv, TRADE_RECV_MESSAGES);
}

TradeCliContext* TradeCliContextCreate()
{
    return new TradeCliContext();
}

void TradeCliContextDestroy(TradeCliContext* context)
{
    if (!context)
        return;
    // The name is a raw pointer and must be freed apart; delete releases the two item lists.
    MemFree(context->partnerName);
    delete context;
}

TradeCliContext* TradeCliContextGet()
{
    return static_cast<TradeCliContext*>(PropGetSlot(PROP_SLOT_TRADE));
}

unsigned TradeCliContextRegister()
{
    PropRegisterFactory(PROP_SLOT_TRADE, IFactory);
    return PropRegisterDestroy(PROP_SLOT_TRADE, IDestroySlot);
}

const MsgSendDesc* TradeCliGetSendTable(unsigned* count)
{
    *count = TRADE_SEND_MESSAGES;
    return s_tradeSend;
}

const MsgSendDesc* TradeCliGetRecvDescs(unsigned* count)
{
    *count = TRADE_RECV_MESSAGES;
    return s_tradeRecvDescs;
}

int TradeCliCancel()
{
    TradeCliContext* ctx = ITrade();
    // Tested before the busy check, so with no open trade the answer is 1 even while a request is
    // pending.
    if (!(ctx->flags & TRADE_FLAG_OPEN))
        return 1;
    if (IBusy(ctx))
        return 0;
    // Nothing is cleared yet: the trade ends here only when result 2 or the ended message arrives.
    ctx->pending = TRADE_PENDING_CANCEL;
    ISend({1});
    return 1;
}

int TradeCliView()
{
    TradeCliContext* ctx = ITrade();
    if (IBusy(ctx))
        return 0;
    // Raised before the server answers; IResultRefused lowers it again.
    ctx->flags |= TRADE_FLAG_VIEWING;
    ctx->pending = TRADE_PENDING_VIEW;
    ISend({7});
    return 1;
}

int TradeCliOfferItem(uint32_t item, uint32_t quantity)
{
    TradeCliContext* ctx = ITrade();
    if (IBusy(ctx))
        return 0;
    ctx->pending = TRADE_PENDING_ADD_ITEM;
    ctx->argA = item;
    ctx->argB = quantity;
    ISend({2, item, quantity});
    return 1;
}

int TradeCliAccept()
{
    TradeCliContext* ctx = ITrade();
    // Accepting needs a view that still stands.
    if (IBusy(ctx) || !(ctx->flags & TRADE_FLAG_VIEWING))
        return 0;
    ctx->pending = TRADE_PENDING_ACCEPT;
    ISend({4});
    return 1;
}

int TradeCliRemoveItem(uint32_t item)
{
    TradeCliContext* ctx = ITrade();
    if (IBusy(ctx))
        return 0;
    // Takes the first entry with this item and removes its whole quantity. With {70, 5} and {70,
    // 2} offered, the first call asks for 5. An item that is not offered answers 0 and sends
    // nothing.
    for (const TradeCliItem& offered : ctx->playerOffer.items)
        if (offered.item == item)
        {
            ctx->pending = TRADE_PENDING_REMOVE_ITEM;
            ctx->argA = item;
            ctx->argB = offered.quantity;
            ISend({5, item, offered.quantity});
            return 1;
        }
    return 0;
}

int TradeCliWithdrawOffer()
{
    TradeCliContext* ctx = ITrade();
    // Only an offer already submitted can be withdrawn.
    if (IBusy(ctx) || !(ctx->flags & TRADE_FLAG_OFFER_SENT))
        return 0;
    ctx->pending = TRADE_PENDING_WITHDRAW;
    ISend({6});
    return 1;
}

int TradeCliSubmitOffer(uint32_t gold)
{
    TradeCliContext* ctx = ITrade();
    if (IBusy(ctx) || (ctx->flags & TRADE_FLAG_OFFER_SENT))
        return 0;
    ctx->flags |= TRADE_FLAG_OFFER_SENT;
    ctx->pending = TRADE_PENDING_SUBMIT;
    // Held aside until the result, so TradeCliGetPlayerOffer reports the old gold until the server
    // agrees.
    ctx->argA = gold;
    ISend({3, gold});
    return 1;
}

int TradeCliIsTrading()
{
    // Tells of a pending request, not of an open trade; for that, test TRADE_FLAG_OPEN in
    // TradeCliGetFlags.
    return IBusy(ITrade()) ? 1 : 0;
}

uint32_t TradeCliGetFlags()
{
    return ITrade()->flags;
}

void TradeCliGetPlayerOffer(uint32_t* gold, unsigned* count, const TradeCliItem** items)
{
    IGetOffer(ITrade()->playerOffer, gold, count, items);
}

void TradeCliGetPartnerOffer(uint32_t* gold, unsigned* count, const TradeCliItem** items)
{
    IGetOffer(ITrade()->partnerOffer, gold, count, items);
}

void TradeCliSetPartnerName(const char16_t* name)
{
    TradeCliContext* ctx = ITrade();
    // The old copy goes first, so name must not point into it.
    MemFree(ctx->partnerName);
    ctx->partnerName = name ? StrDup(name) : nullptr;
}

int TradeCliIsPartnerName(const char16_t* name)
{
    const TradeCliContext* ctx = ITrade();
    // A null argument or an unset partner name matches nothing.
    return name && ctx->partnerName && !StrCmp(ctx->partnerName, name) ? 1 : 0;
}

// Unlike IEnd this broadcasts nothing, so a window that is still up hears neither withdrawn items
// nor a closing message.
void TradeCliReset()
{
    TradeCliContext* ctx = ITrade();
    ctx->playerOffer = {};
    ctx->partnerOffer = {};
    ctx->flags = 0;
    ctx->pending = TRADE_PENDING_NONE;
    ctx->argA = 0;
}
