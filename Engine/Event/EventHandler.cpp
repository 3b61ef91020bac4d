// Handler lists by event id, dispatch that survives handlers changing the list, and the
// context's one-shot timers.
#include "Engine/Event/EventLocal.h"

#include "Base/Rtl/Err.h"

namespace
{

// The header every timer callback receives.
constexpr EventHandlerHdr s_timerHdr = {0, EVENT_TIMER, sizeof(EventTimerMsg), nullptr, nullptr};

// Keeps a priority-ordered handler list for each event id and a queue of one-shot timers ordered
// by due time, both owned by the context. Each running dispatch puts its position on a stack of
// EventDispatchPos records, and registering or unregistering corrects those positions, so handlers
// may change the lists they are called from. Timers are called directly when an update is handled,
// not through the lists, which is why EVENT_TIMER cannot be registered.
void ICheckHandlerId(unsigned id, EventHandler handler)
{
    ASSERT_TEXT(id < EVENTS, "id < EVENTS");
    ASSERT_TEXT(id != EVENT_TIMER, "id != EVENT_TIMER");
    ASSERT_TEXT(handler, "handler");
}

} // namespace

void EventRegisterHandler(unsigned id, EventHandler handler, int priority)
{
    EventContext* context = IEventContextGet();
    ICheckHandlerId(id, handler);
    TList<EventHandlerNode>& list = context->handlers[id];
    // Higher priorities come first and equal ones keep their order of registration: with 5, 3, 3,
    // 1 in the list, a new 3 goes right before the 1.
    EventHandlerNode* before = list.Head();
    while (before && before->priority >= priority)
        before = list.Next(before);
    EventHandlerNode* node = new EventHandlerNode{handler, priority, {}};
    list.Link(node, LIST_LINK_BEFORE, before);
    // Right before what a dispatch calls next (the end included): it is called next.
    for (EventDispatchPos* pos = context->dispatching; pos; pos = pos->outer)
        if (pos->id == id && pos->next == before)
            pos->next = node;
}

void EventUnregisterHandler(unsigned id, EventHandler handler)
{
    EventContext* context = IEventContextGet();
    ICheckHandlerId(id, handler);
    TList<EventHandlerNode>& list = context->handlers[id];
    // Removes only the first match, so a handler registered twice for an id stays registered once.
    for (EventHandlerNode* node = list.Head(); node; node = list.Next(node))
        if (node->handler == handler)
        {
            // A dispatch about to call this node is moved on to the one after it, or it would
            // follow a freed pointer. The node now running needs no such care, because
            // IEventDispatch does not touch it after the call.
            for (EventDispatchPos* pos = context->dispatching; pos; pos = pos->outer)
                if (pos->id == id && pos->next == node)
                    pos->next = list.Next(node);
            delete node;
            return;
        }
}

void IEventDispatch(EventContext* context, unsigned id, unsigned bytes, const void* data,
                    uint32_t hdrFlags, void* extra)
{
    ASSERT_TEXT(id < arrsize(context->handlers), "id < arrsize(m_handler)");
    if (id != EVENT_TICK && id != EVENT_UPDATE)
        ++context->dispatched;
    TList<EventHandlerNode>& list = context->handlers[id];
    EventHandlerNode* node = list.Head();
    if (!node)
        return;
    uint32_t stop = 0;
    const EventHandlerHdr hdr = {hdrFlags, id, bytes, &stop, extra};
    // The position lives on this stack frame and is linked to the dispatch around it, so it must
    // be unlinked before returning.
    EventDispatchPos pos = {context->dispatching, id, nullptr};
    context->dispatching = &pos;
    // A dispatch of the same id running inside another stops where that one goes on: it reaches
    // only the handlers up to the one now running there.
    const auto outerGoesOn = [&pos](const EventHandlerNode* at)
    {
        // With handlers A, B and C, suppose B dispatches the same id again. The outer dispatch
        // goes on at C, so the inner one calls A and B and stops there; C is then called once, by
        // the outer one.
        for (const EventDispatchPos* outer = pos.outer; outer; outer = outer->outer)
            if (outer->id == pos.id && outer->next == at)
                return true;
        return false;
    };
    while (node && !(pos.outer && outerGoesOn(node)))
    {
        // The next node is stored before the call, where registering and unregistering can correct
        // it, and read back afterwards.
        pos.next = list.Next(node);
        node->handler(&hdr, data);
        if (stop)
            break;
        node = pos.next;
    }
    context->dispatching = pos.outer;
}

void IEventHandlersDestroy(EventContext* context)
{
    // The loop relies on delete taking the node off its list, which brings up a new head.
    for (TList<EventHandlerNode>& list : context->handlers)
        while (EventHandlerNode* node = list.Head())
            delete node;
    while (context->timers.Count())
        delete context->timers.RemoveAt(0);
}

void EventSetTimer(float seconds, EventHandler handler, unsigned param)
{
    EventContext* context = IEventContextGet();
    ASSERT_TEXT(handler, "handler");
    EventTimer* timer = new EventTimer;
    timer->handler = handler;
    timer->param = param;
    timer->start = context->contextTime;
    // The due time is in context milliseconds: 1.5 seconds at contextTime 10000 gives 11500. Going
    // through int64_t lets a small negative delay wrap to a time already past, so the timer is due
    // at the next update.
    timer->SetPriority(context->contextTime + (uint32_t)(int64_t)(seconds * 1000.0f));
    context->timers.Add(timer);
    // A context that is neither live nor playback is woken for its earliest timer, which may be an
    // older one than the timer just added.
    if (!(context->flags & (EVENT_CONTEXT_LIVE | EVENT_CONTEXT_PLAYBACK)))
    {
        EventTimer* first = context->timers.Root();
        ASSERT_TEXT(first, "timerValid");
        IEventWake(context, first->GetPriority());
    }
}

void EventKillTimer(EventHandler handler, unsigned param)
{
    EventContext* context = IEventContextGet();
    for (unsigned i = 0; i < context->timers.Count(); ++i)
    {
        EventTimer* timer = context->timers.At(i);
        if (timer->handler == handler && timer->param == param)
        {
            // Only one timer with this handler and param is removed, and the search ends there, so
            // the shifted indices do no harm.
            delete context->timers.RemoveAt(i);
            return;
        }
    }
}

void IEventFireTimers(EventContext* context)
{
    for (;;)
    {
        EventTimer* timer = context->timers.Root();
        // The root is the earliest timer, so the first one not yet due ends the loop. The signed
        // difference keeps this right across a wrap of the clock.
        if (!timer || (int32_t)(timer->GetPriority() - context->contextTime) > 0)
            return;
        // The timer is removed and deleted before its handler runs, with what the call needs
        // copied out, so the handler may set or kill timers. One it sets with no delay is due at
        // once and fires in this same loop.
        context->timers.RemoveAt(0);
        const EventHandler handler = timer->handler;
        const EventTimerMsg msg = {timer->param,
                                   (float)(int32_t)(context->contextTime - timer->start) / 1000.0f};
        delete timer;
        ASSERT_TEXT(handler, "handler");
        handler(&s_timerHdr, &msg);
    }
}
