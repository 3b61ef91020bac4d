/*
 * Runs timed item assignments, ties agents in the world to item records, and keeps the context's
 * file table, market lists and book texts. An assignment sets a flag on the item and a timer in
 * assignTimers; expiry, ItemUnassign or a new assignment ends it, and the view is told if the item
 * has an agent. Market entries gather in marketPending until ItemMarketCommit moves them into a
 * list. Most functions reach the context through ItemCliGetContext, which asserts that one exists.
 */
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Item/ItemCliLocal.h"

#include <cstring>

// The timer of one assigned item: its entry ends the assignment.
struct ItemAssignTimer : ItemTimer
{
    explicit ItemAssignTimer(uint32_t item) : ItemTimer(item) {}
    // Kept so that an agent created after the assignment can still be given its assignee.
    uint32_t assignee = 0;

protected:
    void Fire(uint32_t key, uint32_t value) override;
};

namespace
{
ItemCliCompositeFilesProc s_compositeFiles;

void IAssignTimerDrop(uint32_t itemId)
{
    ItemCliContext* ctx = ItemCliGetContext();
    auto at = ctx->assignTimers.find(itemId);
    if (at == ctx->assignTimers.end())
        return;
    // The pointer is copied out because erasing the entry invalidates the iterator. The entry goes
    // first, so the map does not hold a destroyed timer.
    ItemAssignTimer* timer = at->second;
    ctx->assignTimers.erase(at);
    ItemTimer::Destroy(timer);
}

// Allocated by IItemAgentFactory, one per item agent, and deleted when the agent's destroy notice
// arrives.
struct ItemAgentState
{
    uint32_t agent;
    uint32_t item;
};

void IItemAgentNotify(const AgentNotifyData* data)
{
    ItemAgentState* state = (ItemAgentState*)data->object;
    if (!state)
        return;
    if (data->code == AGENT_NOTIFY_CREATED)
    {
        state->agent = data->agent;
        ItemRec* item = ItemFind(state->item);
        // The state stays allocated even without an item; the destroy notice still frees it.
        if (!item)
        {
            LogMsg(2, "ItemAgent (agent %u): item %u does not exist", data->agent, state->item);
            return;
        }
        item->agentId = data->agent;
        ItemViewNotify(ITEM_VIEW_CREATE, data->agent, item->id);
        if (item->IsAssigned())
        {
            ItemCliContext* ctx = ItemCliGetContext();
            // Replays the assignee to the view when the item was assigned before this agent
            // existed.
            auto at = ctx->assignTimers.find(item->id);
            if (at != ctx->assignTimers.end())
                ItemViewNotify(ITEM_VIEW_ASSIGNEE, data->agent, at->second->assignee);
        }
    }
    else if (data->code == AGENT_NOTIFY_DESTROYED)
    {
        // The item context may already be gone when an agent ends, and ItemFind would then assert.
        // The agent id is cleared only if it is still this agent's, so a newer agent of the same
        // item keeps its link.
        if (PropGetSlot(PROP_SLOT_ITEM))
            if (ItemRec* item = ItemFind(state->item))
                if (item->agentId == data->agent)
                    item->agentId = 0;
        ItemViewNotify(ITEM_VIEW_RELEASE, data->agent, 0);
        delete state;
    }
}

// The creation word is the item id; the record is looked up later, on the created notice.
void* IItemAgentFactory(uint32_t agent, uint32_t creationWord, uint32_t, AgentNotifyFunc* notify, float[3], uint32_t[3])
{
    *notify = IItemAgentNotify;
    return new ItemAgentState{agent, creationWord};
}

// Runs when downloads go idle: it announces the waiting items, marks each known file ready and
// disarms itself, so the next ItemFileRegister can arm it again.
int IItemFilesIdle()
{
    if (!PropGetSlot(PROP_SLOT_ITEM))
        return 0;
    ItemFileTable& table = ItemCliGetContext()->fileTable;
    if (table.notifyEnabled)
        for (uint32_t item : table.pending)
            ItemBroadcast(ITEM_MSG_FILES_READY, {item});
    for (auto& [file, ready] : table.files)
        ready = 1;
    table.callbackArmed = false;
    table.pending.clear();
    return 1;
}
} // namespace

void ItemAssignTimer::Fire(uint32_t, uint32_t)
{
    // The record may have gone or lost its flag by now; the timer is dropped in either case.
    ItemRec* item = ItemFind(Key());
    const uint32_t key = Key();
    if (item && item->IsAssigned())
    {
        if (item->agentId)
            ItemViewNotify(ITEM_VIEW_ASSIGNEE, item->agentId, 0);
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
    }
    IAssignTimerDrop(key); // destroys this timer
}

void ItemAssign(ItemRec* item, uint32_t assignee, uint32_t delay)
{
    // Ending the old assignment first drops its timer and clears the old assignee in the view.
    if (item->IsAssigned())
        ItemUnassign(item);
    // Set before the timer is armed, because a delay of 0 runs Fire inside Set, and Fire must find
    // the flag in order to clear it.
    item->internalFlags |= ITEM_FLAG_INTERNAL_ASSIGNED;
    ItemCliContext* ctx = ItemCliGetContext();
    ItemAssignTimer*& timer = ctx->assignTimers[item->id];
    if (!timer)
        timer = new ItemAssignTimer(item->id);
    // The reference points into the map entry, which Fire may erase during Set, so the pointer is
    // copied and the map is asked again before the timer is touched.
    ItemAssignTimer* armed = timer;
    armed->Set(0, delay, 0);
    // A delay of 0 ended the assignment inside Set (the timer is gone then).
    if (ctx->assignTimers.count(item->id))
        armed->assignee = assignee;
}

void ItemUnassign(ItemRec* item)
{
    // Makes a repeated call harmless and keeps the view from getting a second notice.
    if (!item->IsAssigned())
        return;
    IAssignTimerDrop(item->id);
    if (item->agentId)
        ItemViewNotify(ITEM_VIEW_ASSIGNEE, item->agentId, 0);
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
}

void ItemAgentRegister()
{
    AgentRegisterDef(VY_AGENTDEF_ITEM, IItemAgentFactory);
}

uint32_t ItemCliAgentGetItemId(uint32_t agent)
{
    uint32_t def = 0;
    void* object = nullptr;
    // The object is an ItemAgentState only for this agent definition, so the definition is checked
    // before the cast.
    if (!AgentGetDef(agent, &def, &object) || def != VY_AGENTDEF_ITEM || !object)
        return 0;
    return ((ItemAgentState*)object)->item;
}

// ---- File table ----

void ItemCliSetCompositeFilesProc(ItemCliCompositeFilesProc proc)
{
    s_compositeFiles = proc;
}

void ItemFileRegister(uint32_t item, unsigned count, const uint32_t* fileIds)
{
    ItemFileTable& table = ItemCliGetContext()->fileTable;
    bool added = false;
    for (unsigned at = 0; at < count; ++at)
    {
        if (!fileIds[at])
        {
            LogMsg(2, "ItemFileRegister (item %u): file id 0", item);
            continue;
        }
        // A new file enters as 0, not ready; a known one keeps its state. If 5 is known and 7 is
        // new, both are requested; if only 5 is named, the function returns below without a
        // request.
        added |= table.files.emplace(fileIds[at], 0).second;
    }
    if (!added)
        return;
    std::vector<uint32_t> ids;
    for (unsigned at = 0; at < count; ++at)
        if (fileIds[at])
            ids.push_back(fileIds[at]);
    DownloadRequestFiles((unsigned)ids.size(), ids.data(), DOWNLOAD_FLAG_NO_DEPENDENCIES | DOWNLOAD_FLAG_HIGH_PRIORITY);
    if (!table.notifyEnabled)
        return;
    // The item is pending before the callback may run (it runs at once when nothing is
    // outstanding).
    table.pending.push_back(item);
    // One armed callback serves all items that become pending before it runs.
    if (!table.callbackArmed)
    {
        table.callbackArmed = true;
        DownloadWhenIdle(IItemFilesIdle, 1);
    }
}

void ItemFileRequestComposite(uint32_t compositeItem)
{
    if (!s_compositeFiles)
        return;
    uint32_t ids[64];
    // At most 64 ids are taken; without a registered callback nothing is requested.
    const unsigned count = s_compositeFiles(compositeItem, ids, 64);
    if (count)
        DownloadRequestFiles(count, ids, DOWNLOAD_FLAG_HIGH_PRIORITY);
}

void ItemFileReset()
{
    ItemFileTable& table = ItemCliGetContext()->fileTable;
    table.files.clear();
    table.notifyEnabled = false;
    // The callback is cancelled so that it does not run later on the emptied table. Notification
    // stays off until ItemCliEnableFileNotify is called again.
    if (table.callbackArmed)
        DownloadCancelWhenIdle(IItemFilesIdle);
    table.callbackArmed = false;
    table.pending.clear();
}

void ItemCliEnableFileNotify()
{
    ItemCliGetContext()->fileTable.notifyEnabled = true;
}

// ---- Market lists ----

void ItemMarketAppend(uint32_t key, uint32_t b, uint32_t c, uint32_t age)
{
    // The age in seconds is turned into an absolute time: at time 1000, an age of 60 is stored as
    // 940.
    ItemCliGetContext()->marketPending.push_back({key, b, c, (uint32_t)TimeGetUnixTime() - age});
}

void ItemMarketCommit(uint32_t list, uint32_t tag)
{
    ItemCliContext* ctx = ItemCliGetContext();
    std::unique_ptr<ItemMarketList>& slot = ctx->market[list];
    if (!slot)
        slot = std::make_unique<ItemMarketList>();
    slot->entries.clear();
    slot->tag = 0;
    // The list was emptied just above, so the swap hands over the pending entries and leaves
    // marketPending empty for the next list. With nothing pending, the list becomes empty.
    if (!ctx->marketPending.empty())
        slot->entries.swap(ctx->marketPending);
    slot->tag = tag;
    ItemBroadcast(ITEM_MSG_MARKET_LIST, {list});
}

void ItemMarketRemoveItem(uint32_t item)
{
    ItemCliContext* ctx = ItemCliGetContext();
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list)
    {
        if (!ctx->market[list])
            continue;
        std::vector<ItemMarketEntry>& entries = ctx->market[list]->entries;
        // Removes the first matching entry per list. The break is needed because erase invalidates
        // the iterator.
        for (auto at = entries.begin(); at != entries.end(); ++at)
            if (at->key == item)
            {
                entries.erase(at);
                ItemBroadcast(ITEM_MSG_MARKET_LIST, {list});
                break;
            }
    }
}

void ItemMarketReset()
{
    ItemCliContext* ctx = ItemCliGetContext();
    // Only lists that exist are dropped and announced.
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list)
        if (ctx->market[list])
        {
            ctx->market[list].reset();
            ItemBroadcast(ITEM_MSG_MARKET_LIST, {list});
        }
    ctx->marketPending.clear();
    ctx->marketPending.shrink_to_fit();
}

// ---- Book page texts ----

void ItemBookStore(uint32_t book, uint32_t page, const uint16_t* const texts[4])
{
    ItemCliContext* ctx = ItemCliGetContext();
    // Storing book 4 first creates books 0 to 3 as empty rows, and pages are filled up in the same
    // way.
    if (ctx->bookTexts.size() <= book)
        ctx->bookTexts.resize(book + 1);
    auto& row = ctx->bookTexts[book];
    if (row.size() <= page)
        row.resize(page + 1);
    for (unsigned at = 0; at < 4; ++at)
    {
        TArray<uint16_t>& text = row[page][at];
        text.SetCount(0);
        unsigned words = 0;
        while (texts[at][words])
            ++words;
        // The closing zero is stored too, so 3 words take 4 entries. An empty text stays at count
        // 0, which ItemCliGetBookPageTexts reports as null.
        if (words)
            text.Append(texts[at], words + 1);
    }
}
