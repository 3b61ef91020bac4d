/*
 * Builds the item client's shared state and owns the lifetime of items and bags. ItemCliRegister
 * hooks the context's create and destroy functions to PROP_SLOT_ITEM and registers the message
 * tables; after that, code reaches the context through ItemCliGetContext. Items, bags and
 * inventories point at each other with raw pointers, so the destroy and release functions unlink a
 * record before deleting it. Changes go out by three routes: records to the server connection,
 * broadcasts to frames and notices to the view callback.
 */
#include "Vy/Item/ItemCli.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgFieldWords.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCliLocal.h"

#include <cstring>

namespace
{
// Null until ItemCliSetViewProc is called; until then ItemViewNotify drops its notices.
ItemCliViewProc s_itemView;

// Messages the item client sends, in id order.
const uint32_t s_itSend65[] = {0x65, MSGW_I4};
const uint32_t s_itSend66[] = {0x66, MSGW_I4, MSGW_I4, MSGW_I1};
const uint32_t s_itSend67[] = {0x67, MSGW_I4, MSGW_I1, MSGW_I2, MSGW_I1};
const uint32_t s_itSend68[] = {0x68, MSGW_I2};
const uint32_t s_itSend69[] = {0x69, MSGW_I4};
const uint32_t s_itSend6a[] = {0x6a, MSGW_I4, MSGW_VAR(2, 4)};
const uint32_t s_itSend6b[] = {0x6b, MSGW_I4, MSGW_I1};
const uint32_t s_itSend6c[] = {0x6c, MSGW_I4, MSGW_I4};
const uint32_t s_itSend6d[] = {0x6d, MSGW_I4, MSGW_I4};
const uint32_t s_itSend6e[] = {0x6e, MSGW_I4, MSGW_I4};
const uint32_t s_itSend6f[] = {0x6f, MSGW_I4, MSGW_I4};
const uint32_t s_itSend70[] = {0x70, MSGW_I4};
const uint32_t s_itSend71[] = {0x71, MSGW_I1, MSGW_ST(6), MSGW_I1, MSGW_I4};
const uint32_t s_itSend72[] = {0x72, MSGW_I4, MSGW_I2, MSGW_I1};
const uint32_t s_itSend73[] = {0x73, MSGW_I2};
const uint32_t s_itSend74[] = {0x74, MSGW_I1, MSGW_I1};
const uint32_t s_itSend75[] = {0x75, MSGW_I4, MSGW_I4, MSGW_I2, MSGW_I1};
const uint32_t s_itSend77[] = {0x77, MSGW_I2, MSGW_I4, MSGW_I4};
const uint32_t s_itSend78[] = {0x78};
const uint32_t s_itSend79[] = {0x79};
const uint32_t s_itSend7a[] = {0x7a};
const uint32_t s_itSend7b[] = {0x7b, MSGW_I1};
const uint32_t s_itSend7c[] = {0x7c, MSGW_I4, MSGW_I4};
const uint32_t s_itSend7d[] = {0x7d, MSGW_I4, MSGW_I2, MSGW_I1};
const uint32_t s_itSend7e[] = {0x7e, MSGW_I4};
const uint32_t s_itSend7f[] = {0x7f, MSGW_I1, MSGW_I4};
const uint32_t s_itSend80[] = {0x80, MSGW_I2, MSGW_I4};
const uint32_t s_itSend81[] = {0x81};
const uint32_t s_itSend82[] = {0x82};
const uint32_t s_itSend83[] = {0x83, MSGW_I1};
const uint32_t s_itSend84[] = {0x84, MSGW_I1, MSGW_I1};
const uint32_t s_itSend85[] = {0x85, MSGW_I2};
const uint32_t s_itSend86[] = {0x86, MSGW_I2, MSGW_I2, MSGW_VAR(1, 4), MSGW_I1, MSGW_I1, MSGW_I1};
const uint32_t s_itSend87[] = {0x87, MSGW_I1, MSGW_I1, MSGW_I1};

// Ids run upwards but 0x76 has no row, so an index is not simply id minus 0x65: 0x77 stands at 17,
// not 18.
const MsgSendDesc s_itemSend[] = {
    MsgSendRow(s_itSend65), MsgSendRow(s_itSend66), MsgSendRow(s_itSend67), MsgSendRow(s_itSend68),
    MsgSendRow(s_itSend69), MsgSendRow(s_itSend6a), MsgSendRow(s_itSend6b), MsgSendRow(s_itSend6c),
    MsgSendRow(s_itSend6d), MsgSendRow(s_itSend6e), MsgSendRow(s_itSend6f), MsgSendRow(s_itSend70),
    MsgSendRow(s_itSend71), MsgSendRow(s_itSend72), MsgSendRow(s_itSend73), MsgSendRow(s_itSend74),
    MsgSendRow(s_itSend75), MsgSendRow(s_itSend77), MsgSendRow(s_itSend78), MsgSendRow(s_itSend79),
    MsgSendRow(s_itSend7a), MsgSendRow(s_itSend7b), MsgSendRow(s_itSend7c), MsgSendRow(s_itSend7d),
    MsgSendRow(s_itSend7e), MsgSendRow(s_itSend7f), MsgSendRow(s_itSend80), MsgSendRow(s_itSend81),
    MsgSendRow(s_itSend82), MsgSendRow(s_itSend83), MsgSendRow(s_itSend84), MsgSendRow(s_itSend85),
    MsgSendRow(s_itSend86), MsgSendRow(s_itSend87),
};
// Adding or removing a row without adjusting ITEM_SEND_MESSAGES stops the build, which matters
// because the count is passed on separately from the table.
static_assert(sizeof(s_itemSend) / sizeof(s_itemSend[0]) == ITEM_SEND_MESSAGES);

// Nine fields shared by messages 0x15e, 0x15f, 0x161 and 0x162; a change here alters the layout of
// all four.
#define ITEM_GENERAL MSGW_I4, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_I2, MSGW_I2, MSGW_I1, MSGW_I4, MSGW_I4
// Five fields shared by 0x160, 0x161 and 0x162. Message 0x160 puts a single word in front of them
// in place of the general block.
#define ITEM_DETAILS MSGW_I4, MSGW_I4, MSGW_WS(64), MSGW_ST(64), MSGW_I4

// Messages the item client receives, in id order.
const uint32_t s_itRecv135[] = {0x135, MSGW_I4, MSGW_I2, MSGW_I4};
const uint32_t s_itRecv136[] = {0x136, MSGW_I4};
const uint32_t s_itRecv137[] = {0x137, MSGW_I4, MSGW_I4};
const uint32_t s_itRecv138[] = {0x138, MSGW_I4, MSGW_I1, MSGW_WS(8), MSGW_WS(8), MSGW_WS(8), MSGW_WS(8)};
const uint32_t s_itRecv139[] = {0x139, MSGW_I4, MSGW_I4};
const uint32_t s_itRecv13a[] = {0x13a, MSGW_I4, MSGW_WS(32)};
const uint32_t s_itRecv13b[] = {0x13b, MSGW_I4, MSGW_I4};
const uint32_t s_itRecv13c[] = {0x13c, MSGW_I1, MSGW_I4};
const uint32_t s_itRecv13d[] = {0x13d, MSGW_I4, MSGW_I2, MSGW_I1};
const uint32_t s_itRecv13e[] = {0x13e, MSGW_I2, MSGW_I4, MSGW_I2, MSGW_I1};
const uint32_t s_itRecv13f[] = {0x13f, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I2, MSGW_I1, MSGW_I4};
const uint32_t s_itRecv140[] = {0x140, MSGW_I2, MSGW_I4};
const uint32_t s_itRecv141[] = {0x141, MSGW_I2, MSGW_I4};
const uint32_t s_itRecv142[] = {0x142, MSGW_I2};
const uint32_t s_itRecv143[] = {0x143, MSGW_I2, MSGW_I2};
const uint32_t s_itRecv144[] = {0x144, MSGW_I2, MSGW_I1};
const uint32_t s_itRecv145[] = {0x145, MSGW_I2};
const uint32_t s_itRecv146[] = {0x146, MSGW_I2, MSGW_I1, MSGW_I2, MSGW_I1, MSGW_I4};
const uint32_t s_itRecv147[] = {0x147, MSGW_I2, MSGW_I1, MSGW_I4, MSGW_I4};
const uint32_t s_itRecv148[] = {0x148, MSGW_I2, MSGW_I1};
const uint32_t s_itRecv149[] = {0x149, MSGW_I2, MSGW_I2, MSGW_I1};
const uint32_t s_itRecv14b[] = {0x14b, MSGW_I2, MSGW_I4, MSGW_I2, MSGW_I1};
const uint32_t s_itRecv14c[] = {0x14c, MSGW_I2, MSGW_I1, MSGW_I1};
const uint32_t s_itRecv14d[] = {0x14d, MSGW_I2, MSGW_I4};
const uint32_t s_itRecv14e[] = {0x14e, MSGW_I2, MSGW_I2};
const uint32_t s_itRecv14f[] = {0x14f, MSGW_I2, MSGW_I4};
const uint32_t s_itRecv150[] = {0x150, MSGW_I2, MSGW_I4};
const uint32_t s_itRecv151[] = {0x151, MSGW_I2, MSGW_I4};
const uint32_t s_itRecv152[] = {0x152, MSGW_I2, MSGW_I4, MSGW_I4};
const uint32_t s_itRecv153[] = {0x153, MSGW_I2, MSGW_I4, MSGW_I2, MSGW_I1};
const uint32_t s_itRecv154[] = {0x154, MSGW_I4, MSGW_I1, MSGW_I1};
const uint32_t s_itRecv155[] = {0x155, MSGW_I4, MSGW_I4};
const uint32_t s_itRecv156[] = {0x156, MSGW_I4};
const uint32_t s_itRecv157[] = {0x157, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_itRecv158[] = {0x158, MSGW_I1, MSGW_I1};
const uint32_t s_itRecv159[] = {0x159, MSGW_I4, MSGW_I2};
const uint32_t s_itRecv15a[] = {0x15a, MSGW_I4, MSGW_I1};
const uint32_t s_itRecv15b[] = {0x15b, MSGW_I4, MSGW_I4};
const uint32_t s_itRecv15c[] = {0x15c, MSGW_I2, MSGW_ST(7), MSGW_I1, MSGW_I2, MSGW_I1, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I2};
const uint32_t s_itRecv15d[] = {0x15d, MSGW_I4, MSGW_I4};
const uint32_t s_itRecv15e[] = {0x15e, ITEM_GENERAL};
const uint32_t s_itRecv15f[] = {0x15f, ITEM_GENERAL};
const uint32_t s_itRecv160[] = {0x160, MSGW_I4, ITEM_DETAILS};
const uint32_t s_itRecv161[] = {0x161, ITEM_GENERAL, ITEM_DETAILS};
const uint32_t s_itRecv162[] = {0x162, ITEM_GENERAL, ITEM_DETAILS};
const uint32_t s_itRecv163[] = {0x163, MSGW_I2, MSGW_I4, MSGW_VAR(2, 3)};
const uint32_t s_itRecv164[] = {0x164};
const uint32_t s_itRecv165[] = {0x165};
const uint32_t s_itRecv166[] = {0x166};
const uint32_t s_itRecv167[] = {0x167, MSGW_I1};
const uint32_t s_itRecv168[] = {0x168, MSGW_I2, MSGW_I2};
const uint32_t s_itRecv169[] = {0x169, MSGW_I1, MSGW_I4};
const uint32_t s_itRecv16a[] = {0x16a, MSGW_I2, MSGW_I4, MSGW_VAR(2, 3)};
const uint32_t s_itRecv16b[] = {0x16b};
const uint32_t s_itRecv16c[] = {0x16c};
const uint32_t s_itRecv16d[] = {0x16d, MSGW_I1};

// There is no row for 0x14a, so 0x14b stands at index 21, not 22. ItemCliRegister finds handlers
// by the id in each row, not by position.
const MsgSendDesc s_itemRecvDescs[] = {
    MsgSendRow(s_itRecv135), MsgSendRow(s_itRecv136), MsgSendRow(s_itRecv137), MsgSendRow(s_itRecv138),
    MsgSendRow(s_itRecv139), MsgSendRow(s_itRecv13a), MsgSendRow(s_itRecv13b), MsgSendRow(s_itRecv13c),
    MsgSendRow(s_itRecv13d), MsgSendRow(s_itRecv13e), MsgSendRow(s_itRecv13f), MsgSendRow(s_itRecv140),
    MsgSendRow(s_itRecv141), MsgSendRow(s_itRecv142), MsgSendRow(s_itRecv143), MsgSendRow(s_itRecv144),
    MsgSendRow(s_itRecv145), MsgSendRow(s_itRecv146), MsgSendRow(s_itRecv147), MsgSendRow(s_itRecv148),
    MsgSendRow(s_itRecv149), MsgSendRow(s_itRecv14b), MsgSendRow(s_itRecv14c), MsgSendRow(s_itRecv14d),
    MsgSendRow(s_itRecv14e), MsgSendRow(s_itRecv14f), MsgSendRow(s_itRecv150), MsgSendRow(s_itRecv151),
    MsgSendRow(s_itRecv152), MsgSendRow(s_itRecv153), MsgSendRow(s_itRecv154), MsgSendRow(s_itRecv155),
    MsgSendRow(s_itRecv156), MsgSendRow(s_itRecv157), MsgSendRow(s_itRecv158), MsgSendRow(s_itRecv159),
    MsgSendRow(s_itRecv15a), MsgSendRow(s_itRecv15b), MsgSendRow(s_itRecv15c), MsgSendRow(s_itRecv15d),
    MsgSendRow(s_itRecv15e), MsgSendRow(s_itRecv15f), MsgSendRow(s_itRecv160), MsgSendRow(s_itRecv161),
    MsgSendRow(s_itRecv162), MsgSendRow(s_itRecv163), MsgSendRow(s_itRecv164), MsgSendRow(s_itRecv165),
    MsgSendRow(s_itRecv166), MsgSendRow(s_itRecv167), MsgSendRow(s_itRecv168), MsgSendRow(s_itRecv169),
    MsgSendRow(s_itRecv16a), MsgSendRow(s_itRecv16b), MsgSendRow(s_itRecv16c), MsgSendRow(s_itRecv16d),
};
static_assert(sizeof(s_itemRecvDescs) / sizeof(s_itemRecvDescs[0]) == ITEM_RECV_MESSAGES);

void IItemContextDestroy(void* context)
{
    ItemCliContextDestroy(context);
}

// Empties the context in dependency order: inventories, leftover bags, items, then the file and
// market tables. The helpers called here look up the slot's context themselves, so ctx must be
// that same context.
void IItemContextReset(ItemCliContext* ctx)
{
    // Takes the first entry afresh on each pass and relies on ItemInventoryDestroy removing it
    // from the map; otherwise the loop would not end.
    while (!ctx->inventories.empty())
        ItemInventoryDestroy(ctx->inventories.begin()->second);
    ctx->playerInventory = nullptr;
    for (ItemBag* bag : ctx->bags)
        if (bag)
        {
            for (ItemRec* item : bag->items)
                if (item)
                {
                    // Items are cut loose before their bag is deleted, so that ItemDestroy below
                    // does not follow parentBag into freed memory.
                    item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
                    item->parentBag = nullptr;
                    item->slot = 0;
                }
            // Sets the bag's entry to null without resizing the vector, so the loop over it can go
            // on.
            ItemBagRelease(bag);
        }
    ctx->bags.clear();
    // Cleared after the bags, because each release adds an index here that no longer fits the
    // emptied vector.
    ctx->releasedBags.clear();
    for (ItemRec* item : ctx->items)
        if (item)
            ItemDestroy(item);
    // ItemDestroy only nulls its entry, so the vector is still full length here and has to be
    // cleared.
    ctx->items.clear();
    ItemFileReset();
    ItemMarketReset();
}
} // namespace

MsgDispatchProc ItemCliHandler(uint32_t id); // ItemMsg.cpp

void ItemCliRegister()
{
    PropRegisterFactory(PROP_SLOT_ITEM, ItemCliContextCreate);
    PropRegisterDestroy(PROP_SLOT_ITEM, IItemContextDestroy);
    // Static storage keeps the table alive after the function returns.
    static MsgRecvDesc recv[ITEM_RECV_MESSAGES];
    // Joins each receive layout with its handler, looked up by the message id that forms the first
    // word of the row.
    for (unsigned at = 0; at < ITEM_RECV_MESSAGES; ++at)
        recv[at] = {s_itemRecvDescs[at].cmds, s_itemRecvDescs[at].count, ItemCliHandler(s_itemRecvDescs[at].cmds[0])};
    MsgChannelRegister(0, nullptr, s_itemSend, ITEM_SEND_MESSAGES, recv, ITEM_RECV_MESSAGES);
}

const MsgSendDesc* ItemCliGetSendTable(unsigned* count)
{
    *count = ITEM_SEND_MESSAGES;
    return s_itemSend;
}

const MsgSendDesc* ItemCliGetRecvDescs(unsigned* count)
{
    *count = ITEM_RECV_MESSAGES;
    return s_itemRecvDescs;
}

void* ItemCliContextCreate()
{
    ItemCliContext* ctx = new ItemCliContext();
    // The item agent type is registered only when the agent slot is already filled at this moment.
    if (PropGetSlot(PROP_SLOT_AGENT))
        ItemAgentRegister();
    return ctx;
}

void ItemCliContextDestroy(void* context)
{
    ItemCliContext* ctx = (ItemCliContext*)context;
    void* current = PropGetSlot(PROP_SLOT_ITEM);
    // The reset works on the slot's context; the context being destroyed is that one.
    if (current == context)
        IItemContextReset(ctx);
    // Takes the timers that the reset did not drop through ItemDestroy. ItemAssignTimer is defined
    // in ItemAssign.cpp and incomplete here, so the cast is right only while ItemTimer stays its
    // first base.
    for (auto& [key, timer] : ctx->assignTimers)
        ItemTimer::Destroy((ItemTimer*)timer);
    ctx->assignTimers.clear();
    delete ctx;
}

// Asserts rather than returning null, so code that may run without a context, such as
// IItemFilesIdle, tests the slot first.
ItemCliContext* ItemCliGetContext()
{
    ItemCliContext* ctx = (ItemCliContext*)PropGetSlot(PROP_SLOT_ITEM);
    ASSERT(ctx);
    return ctx;
}

void ItemCliReset()
{
    IItemContextReset(ItemCliGetContext());
}

void ItemCliSetViewProc(ItemCliViewProc proc)
{
    s_itemView = proc;
}

void ItemViewNotify(uint32_t op, uint32_t agent, uint32_t arg)
{
    if (s_itemView)
        s_itemView({op, agent, arg});
}

void ItemSend(const void* record, unsigned bytes)
{
    // Without a game connection the record is dropped and the caller is not told.
    if (MsgConn* conn = GcGameCmdGetConn())
        MsgConnSend(conn, bytes, record);
}

void ItemBroadcast(uint32_t msg, std::initializer_list<uint32_t> words)
{
    // Room for eight words, the most a caller may pass; unused ones stay 0. The array lives on the
    // stack, so a receiver must read it during the broadcast and not keep the pointer.
    uint32_t payload[8] = {};
    unsigned at = 0;
    for (uint32_t w : words)
        payload[at++] = w;
    FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
}

// Passes the value itself as the message argument, where ItemBroadcast passes a pointer to words.
void ItemBroadcastValue(uint32_t msg, uintptr_t value)
{
    FrameBroadcastMsg(msg, value, 0);
}

// ---- Records ----------------------------------------------------------------------------------

uint32_t ItemRec::FindCodeArg(unsigned codeId, uint32_t fallback) const
{
    // The first word with the code id wins, and words after the terminator are ignored. Bits 20 to
    // 29 hold the id and bits 8 to 17 the arg: 0x25000305 is code 592 with arg 3.
    for (uint32_t w : code)
    {
        if (w == ITEM_CODE_TERMINATOR)
            break;
        if (((w >> 20) & 0x3FF) == codeId)
            return (w >> 8) & 0x3FF;
    }
    return fallback;
}

uint32_t ItemRec::FindCodeValue(unsigned codeId, uint32_t fallback) const
{
    for (uint32_t w : code)
    {
        if (w == ITEM_CODE_TERMINATOR)
            break;
        // The value is the low 18 bits and so overlaps the arg field: 0x25000305 has arg 3 but
        // value 0x305, which is 773. Which reading applies depends on the code.
        if (((w >> 20) & 0x3FF) == codeId)
            return w & 0x3FFFF;
    }
    return fallback;
}

// The bag the item lies in takes precedence; the item's own bag is used only when there is no
// parent.
ItemInventory* ItemRec::GetInventory() const
{
    if (parentBag)
        return parentBag->inventory;
    if (bag)
        return bag->inventory;
    return nullptr;
}

ItemRec* ItemFind(uint32_t id)
{
    ItemCliContext* ctx = ItemCliGetContext();
    // Ids index the vector directly. Null comes back both for an id past the end and for a
    // position without a record.
    return id < ctx->items.size() ? ctx->items[id] : nullptr;
}

// The id's position must be free, since its pointer is overwritten. Creating id 9 in an empty
// context grows the vector to 10 entries, nine of them null.
ItemRec* ItemCreate(uint32_t id)
{
    ItemCliContext* ctx = ItemCliGetContext();
    ASSERT(id < ITEM_ID_LIMIT);
    if (ctx->items.size() <= id)
        ctx->items.resize(id + 1, nullptr);
    ItemRec* item = new ItemRec();
    item->id = id;
    ctx->items[id] = item;
    return item;
}

void ItemDestroy(ItemRec* item)
{
    ItemCliContext* ctx = ItemCliGetContext();
    // Done while the record is intact, because ItemUnassign needs its id and agent id to drop the
    // timer and inform the view.
    if (item->IsAssigned())
        ItemUnassign(item);
    ASSERT(ctx->items[item->id] == item);
    if (item->bag)
        item->bag->bagItem = nullptr;
    // No inventory keeps a pointer to a record that goes.
    for (auto& [id, inv] : ctx->inventories)
    {
        if (inv->bundleItem == item)
            inv->bundleItem = nullptr;
        for (auto& set : inv->equipSets)
            for (ItemRec*& position : set)
                if (position == item)
                    position = nullptr;
    }
    // The bag's count goes down only if the bag really holds this item at that position, so a
    // stale slot number cannot disturb another item's entry.
    if (ItemBag* parent = item->parentBag)
        if (item->slot < parent->items.size() && parent->items[item->slot] == item)
        {
            parent->items[item->slot] = nullptr;
            --parent->itemCount;
        }
    ctx->items[item->id] = nullptr;
    delete item;
}

// Refreshes the cached texts that the getters return without composing, so it has to run after a
// change to quantity, price, flags or codes. With all false, nameSingle keeps its old text.
void ItemRebuildTexts(ItemRec* item, bool all)
{
    ItemCliContext* ctx = ItemCliGetContext();
    ItemNameInput in = {};
    in.baseName = item->nameCode.Ptr();
    in.quantity = item->quantity;
    in.type = item->data.type;
    in.callerFlags = ITEM_NAME_ALL;
    in.itemFlags = item->data.flags;
    in.value = item->data.value;
    in.price = item->price;
    in.codeCount = (unsigned)item->code.size();
    in.codes = item->code.data();
    ctx->composer.Compose(in, &item->name, all ? &item->nameSingle : nullptr, &item->description);
}

void ItemNotifyChanged(ItemRec* item)
{
    // An item without an agent skips the refresh, but the broadcast and the composite notice below
    // go out regardless.
    if (item->agentId)
        ItemViewNotify(ITEM_VIEW_REFRESH, item->agentId, 0);
    ItemBroadcast(ITEM_MSG_CHANGED, {item->id});
    ItemViewNotify(ITEM_VIEW_COMPOSITE_CHANGED, 0, item->id);
}

ItemBag* ItemBagNew()
{
    ItemCliContext* ctx = ItemCliGetContext();
    ItemBag* bag = new ItemBag{};
    // Reuses the index released last, so a bag keeps its index for life and the vector does not
    // grow needlessly. With bags 0 to 2 and bag 1 released, the next new bag gets index 1.
    if (!ctx->releasedBags.empty())
    {
        bag->index = ctx->releasedBags.back();
        ctx->releasedBags.pop_back();
        ctx->bags[bag->index] = bag;
    }
    else
    {
        bag->index = (unsigned)ctx->bags.size();
        ctx->bags.push_back(bag);
    }
    return bag;
}

ItemBag* ItemBagFind(uint32_t bagId)
{
    // A bag id is not its index, so this is a linear search that skips the null entries of
    // released bags.
    for (ItemBag* bag : ItemCliGetContext()->bags)
        if (bag && bag->id == bagId)
            return bag;
    return nullptr;
}

void ItemBagRelease(ItemBag* bag)
{
    ItemCliContext* ctx = ItemCliGetContext();
    ASSERT(bag->index < ctx->bags.size() && ctx->bags[bag->index] == bag);
    // The back pointer is cleared only if the item still names this bag, so an item that has since
    // been given another one keeps it.
    if (bag->bagItem && bag->bagItem->bag == bag)
        bag->bagItem->bag = nullptr;
    // Items that still name the bag as their parent lose it.
    for (ItemRec* item : bag->items)
        if (item && item->parentBag == bag)
            item->parentBag = nullptr;
    // The index is saved for ItemBagNew before the bag that holds it is deleted.
    ctx->releasedBags.push_back(bag->index);
    ctx->bags[bag->index] = nullptr;
    delete bag;
}

ItemInventory* ItemInventoryFind(uint32_t id)
{
    ItemCliContext* ctx = ItemCliGetContext();
    // Uses find because indexing the map would insert an empty entry for an unknown id.
    auto at = ctx->inventories.find(id);
    return at != ctx->inventories.end() ? at->second : nullptr;
}
