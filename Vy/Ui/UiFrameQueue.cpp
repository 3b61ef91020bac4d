// The frame queue: items of the queue frames that share a registry shown one at a time by
// priority, then by their place in line.
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiPlace.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"

namespace
{

// Keeps child frames in line and lets one of them be active among the queue frames that share a
// registry. A registry lists its queue frames by priority and holds the active item and the next
// place number; an item's place is kept as its frame user data. Enqueuing activates the item at
// once when nothing is active, otherwise it waits hidden. When the active item leaves, it is taken
// out of line first and the search for the next one runs after that, so the search cannot pick the
// same item again.
struct IQueueEntry
{
    unsigned queueId;
    uint32_t key; // ~priority: the highest priority sorts first
};

struct IQueueRegistry
{
    TArray<IQueueEntry> entries{32};
    // The frame id of the active item, 0 for none; while it is 0 the next item enqueued shows at
    // once.
    unsigned active = 0;
    uint32_t sequence = 0;
};

IQueueRegistry& ISharedRegistry()
{
    static IQueueRegistry s_sharedRegistry;
    return s_sharedRegistry;
}

IQueueRegistry* IRegistryOf(const FrameMsgHdr& hdr)
{
    // ICreate stores the registry here and IDestroy writes 0 back, so messages arriving after
    // destruction get null and are left alone by the callers.
    return hdr.param ? (IQueueRegistry*)*hdr.param : nullptr;
}

uint32_t INextSequence(IQueueRegistry* registry)
{
    const uint32_t value = registry->sequence;
    // The counter skips 0xFFFFFFFF: after 0xFFFFFFFE has been handed out, the next place is 0.
    registry->sequence = value + 1 == 0xFFFFFFFF ? 0 : value + 1;
    return value;
}

bool IIsQueued(unsigned item)
{
    return FrameGetUserData(item) != UI_QUEUE_NOT_QUEUED;
}

// Out of line and last among its siblings.
void IDequeue(unsigned item)
{
    FrameSetUserData(item, UI_QUEUE_NOT_QUEUED);
    FrameReorder(item, 1, 0);
}

void IHide(unsigned item)
{
    FrameShow(item, false);
    FrameBroadcastMsg(UI_MSG_QUEUE_ACTIVE, 0, 0);
}

void IShowActive(unsigned item, unsigned queueId)
{
    FrameShow(item, true);
    // Checked again after the show, as the item may be gone by then.
    if (FrameIsValid(item))
        FrameSendMsg(item, UI_QUEUE_ITEM_ACTIVATED, 0, 0);
    FrameBroadcastMsg(UI_MSG_QUEUE_ACTIVE, 1, 0);
    if (FrameIsValid(queueId))
    {
        FrameRequestParentLayout(queueId);
        FrameRequestLayout(queueId);
    }
}

// The first item of the queue frame in line, or 0.
unsigned IFirstQueued(unsigned queueId)
{
    // Child order stands for the line within one queue frame: leaving and requeuing both move an
    // item last, so the first queued child is taken without comparing places.
    for (unsigned child = FrameGetRelative(queueId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(queueId, FRAME_REL_NEXT_SIBLING, child))
        if (IIsQueued(child))
            return child;
    return 0;
}

// The first in line of the highest priority that has one becomes the active item. Queue frames
// being destroyed offer nothing: their items go with them.
void IActivateNext(IQueueRegistry* registry)
{
    TArray<IQueueEntry>& entries = registry->entries;
    unsigned candidate = 0;
    uint32_t candidateSequence = 0;
    for (unsigned i = 0; i < entries.Count(); ++i)
    {
        // Equal priorities stand together in the sorted list, so the first change of key after a
        // find ends the search. A candidate implies i is at least 1, which keeps i - 1 in range.
        if (candidate && entries[i].key != entries[i - 1].key)
            break;
        const unsigned queueId = entries[i].queueId;
        if (FrameIsDestroying(queueId))
            continue;
        const unsigned item = IFirstQueued(queueId);
        if (!item)
            continue;
        const uint32_t sequence = (uint32_t)FrameGetUserData(item);
        // Between queue frames of equal priority the smaller place number wins: with first items
        // at places 7 and 4, the one at 4 shows.
        if (!candidate || sequence < candidateSequence)
        {
            candidate = item;
            candidateSequence = sequence;
        }
    }
    registry->active = candidate;
    if (candidate)
        IShowActive(candidate, FrameGetParent(candidate));
}

// The item left the line; the next one shows when it was the active one.
void IReleaseActive(IQueueRegistry* registry, unsigned item)
{
    if (registry->active != item)
        return;
    registry->active = 0;
    IActivateNext(registry);
}

void IEnqueue(const FrameMsgHdr& hdr, IQueueRegistry* registry, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned item = (unsigned)FrameSendMsg(hdr.frameId, UI_PLACE_MSG_ADD_ITEM, wparam, 0);
    // The caller gets the id even when the item is then refused, and 0 when none was made.
    if (lparam)
        *(unsigned*)lparam = item;
    if (!item || !FrameIsValid(item))
        return;
    FrameShow(item, false);
    if (!IIsQueued(item))
        return;
    FrameSetUserData(item, INextSequence(registry));
    if (registry->active)
    {
        if (FrameGetParent(registry->active) == hdr.frameId)
            FrameSendMsg(registry->active, UI_QUEUE_ITEM_ANOTHER_QUEUED, 0, 0);
        return;
    }
    // Set before the show, so an item that asks UI_QUEUE_NOTIFY_IS_ACTIVE while being activated is
    // told 1.
    registry->active = item;
    IShowActive(item, hdr.frameId);
}

void IDequeueByCode(const FrameMsgHdr& hdr, IQueueRegistry* registry, uint32_t childCode)
{
    const unsigned item = FrameGetChild(hdr.frameId, childCode);
    if (!item)
        return;
    // An item not on show is destroyed outright; a shown one is first told, and may choose how it
    // goes.
    if (!FrameIsShown(item))
    {
        FrameDestroy(item);
        return;
    }
    if (!IIsQueued(item))
        return;
    // The item may write 0 here to stay visible after it has left the line, and hide later with
    // UI_QUEUE_NOTIFY_HIDE_ONLY.
    uint32_t hideNow = 1;
    FrameSendMsg(item, UI_QUEUE_ITEM_DEQUEUED, 0, (uintptr_t)&hideNow);
    // The item may have destroyed itself while handling the message; its id then serves just for
    // the comparison with the active one.
    if (!FrameIsValid(item))
    {
        IReleaseActive(registry, item);
        return;
    }
    IDequeue(item);
    if (hideNow)
        IHide(item);
    IReleaseActive(registry, item);
}

void INotify(const FrameMsgHdr& hdr, IQueueRegistry* registry, const FrameNotifyMsg& n)
{
    const unsigned item = n.childId;
    switch (n.notifyId)
    {
        case FRAME_NOTIFY_DESTROYING:
        case UI_QUEUE_NOTIFY_HIDE:
        {
            IDequeue(item);
            IHide(item);
            IReleaseActive(registry, item);
            if (n.notifyId != FRAME_NOTIFY_DESTROYING || !FrameIsValid(hdr.frameId) ||
                !(hdr.styles & UI_QUEUE_STYLE_SELF_REMOVE) || FrameIsDestroying(hdr.frameId))
                break;
            // The item being destroyed still counts as a child here, so the queue frame is empty
            // when that item is first and has no sibling after it.
            const unsigned first = FrameGetRelative(hdr.frameId, FRAME_REL_FIRST_CHILD, 0);
            if (first == item && !FrameGetRelative(hdr.frameId, FRAME_REL_NEXT_SIBLING, item))
                FrameDestroy(hdr.frameId);
            break;
        }
        case UI_QUEUE_NOTIFY_LEAVE:
            IDequeue(item);
            IReleaseActive(registry, item);
            break;
        case UI_QUEUE_NOTIFY_HIDE_ONLY:
            IHide(item);
            break;
        case UI_QUEUE_NOTIFY_REQUEUE:
            // An active or waiting item keeps its place; a new number would send it to the back.
            if (registry->active == item || IIsQueued(item))
                break;
            FrameSetUserData(item, INextSequence(registry));
            FrameReorder(item, 1, 0);
            // The search decides rather than this item taking the place directly, so priority
            // still counts.
            if (!registry->active)
                IActivateNext(registry);
            break;
        case UI_QUEUE_NOTIFY_IS_ACTIVE:
            ASSERT_TEXT(n.lparam, "isActive");
            *(uint32_t*)n.lparam = registry->active == item ? 1 : 0;
            break;
        case UI_QUEUE_NOTIFY_SIBLING_QUEUED:
        {
            ASSERT_TEXT(n.lparam, "isSiblingEnqueued");
            uint32_t queued = 0;
            for (unsigned sibling = FrameGetRelative(hdr.frameId, FRAME_REL_NEXT_SIBLING, item);
                 sibling && !queued;
                 sibling = FrameGetRelative(hdr.frameId, FRAME_REL_NEXT_SIBLING, sibling))
                queued = IIsQueued(sibling) ? 1 : 0;
            *(uint32_t*)n.lparam = queued;
            break;
        }
        default:
            break;
    }
}

void ICreate(const FrameMsgHdr& hdr, uintptr_t wparam)
{
    const UiFrameQueueCreate* create = wparam ? *(const UiFrameQueueCreate* const*)wparam : nullptr;
    ASSERT_TEXT(create, "msg.createParam");
    IQueueRegistry* registry = create->privateRegistry ? new IQueueRegistry : &ISharedRegistry();
    *hdr.param = (uintptr_t)registry;
    // Numbering may restart because no queue frame, and so no waiting item, is left in the
    // registry.
    if (!registry->entries.Count())
        registry->sequence = 0;
    // The complement turns the order round: priority 5 gives 0xFFFFFFFA, which sorts before the
    // 0xFFFFFFFF of priority 0.
    const uint32_t key = ~create->priority;
    unsigned at = 0;
    while (at < registry->entries.Count() && registry->entries[at].key < key)
        ++at;
    registry->entries.Insert(at, {hdr.frameId, key});
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
}

void IDestroy(const FrameMsgHdr& hdr)
{
    IQueueRegistry* registry = IRegistryOf(hdr);
    if (!registry)
        return;
    TArray<IQueueEntry>& entries = registry->entries;
    unsigned at = 0;
    while (at < entries.Count() && entries[at].queueId != hdr.frameId)
        ++at;
    ASSERT_TEXT(at < entries.Count(), "ptr != term");
    // Out of the list before any search below, so this queue frame is not considered; the ordered
    // delete keeps the list sorted by key.
    entries.DeleteOrdered(at);
    *hdr.param = 0;
    // A private registry serves the one queue frame that made it and is freed with it.
    if (registry != &ISharedRegistry())
    {
        delete registry;
        return;
    }
    // Its active item may have gone without telling it (or be going now): the next one shows.
    const unsigned active = registry->active;
    if (active && (!FrameIsValid(active) || FrameIsDestroying(active) ||
                   FrameGetParent(active) == hdr.frameId))
    {
        registry->active = 0;
        IActivateNext(registry);
    }
}

} // namespace

uintptr_t UiFrameQueueProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiPlacementContainerProc;
            return 0;
        case FRAME_MSG_CREATE:
            ICreate(hdr, wparam);
            break;
        case FRAME_MSG_DESTROY:
            IDestroy(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            if (IQueueRegistry* registry = IRegistryOf(hdr))
                INotify(hdr, registry, *(const FrameNotifyMsg*)wparam);
            break;
        case UI_QUEUE_MSG_CLEAR:
            FrameDestroyChildren(hdr.frameId);
            return 0;
        case UI_QUEUE_MSG_DEQUEUE:
            if (IQueueRegistry* registry = IRegistryOf(hdr))
                IDequeueByCode(hdr, registry, (uint32_t)wparam);
            return 0;
        case UI_QUEUE_MSG_ENQUEUE:
            if (IQueueRegistry* registry = IRegistryOf(hdr))
                IEnqueue(hdr, registry, wparam, lparam);
            return 0;
        case UI_QUEUE_MSG_GET_ITEM:
            ASSERT_TEXT(lparam, "childFrame");
            *(unsigned*)lparam = FrameGetChild(hdr.frameId, (uint32_t)wparam);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
