// Event contexts: creation in their own property context, the run step and destruction.
#include "Engine/Event/EventLocal.h"
#include "Engine/Event/EventIdle.h"

#include "Base/Os/OsInputWait.h"

#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

namespace
{

// Runs an event context from creation to destruction. A context sits in a slot of its own property
// context, so code reaches it by making that property context current. The run step,
// IEventContextRun, either replays records from the stream queue or makes a tick, drains posted
// events and makes an update. Both paths meet in IEventHandle, which applies built-in effects,
// appends to the log and dispatches to handlers, so a recording replays through the code that made
// it. A quit event only sets a flag; the run step destroys the context at its end, and the pointer
// must not be used after that.
uint32_t IReadU32(const void* data)
{
    uint32_t value;
    MemCopy(&value, data, sizeof(value));
    return value;
}

void* IEventSlotCreate()
{
    IEventSchedulerContextCreated();
    return new EventContext;
}

void IEventSlotDestroy(void* slot)
{
    EventContext* context = (EventContext*)slot;
    // The scheduler is told while the context is still whole, and told again once the memory has
    // been released.
    IEventSchedulerContextDestroying(context);
    delete context;
    IEventSchedulerContextGone();
}

void IEventStartup()
{
    // The initializer of a local static runs once even if several threads arrive together, so the
    // factory and destroy callbacks are registered a single time.
    static const bool s_registered = [] {
        PropRegisterFactory(PROP_SLOT_EVENT, IEventSlotCreate);
        PropRegisterDestroy(PROP_SLOT_EVENT, IEventSlotDestroy);
        return true;
    }();
    (void)s_registered;
}

} // namespace

EventContext* EventContextCreateImpl(const EventCreateRecord& record)
{
    IEventStartup();
    PropContext* property =
        PropContextCreate((record.flags & EVENT_CONTEXT_LIVE) ? (unsigned)PROP_FLAG_INTERACTIVE : 0u);
    ASSERT_TEXT(property, "property");
    // The new property context has to be current from here on: PropGetSlot builds the EventContext
    // in it, and EventRegisterHandler finds its context through it. The caller's own one is put
    // back at the end.
    PropContext* previous = PropContextGet();
    PropContextSet(property);
    EventContext* context = (EventContext*)PropGetSlot(PROP_SLOT_EVENT);
    ASSERT_TEXT(context, "context");
    context->property = property;
    context->maxWait = EVENT_MAX_WAIT;
    context->flags = record.flags;
    // A copy of the two kind bits that stays put while context->flags changes during event
    // handling.
    context->queue.contextFlags = record.flags & (EVENT_CONTEXT_LIVE | EVENT_CONTEXT_PLAYBACK);
    context->now = context->start = IEventOsMs();
    context->mapId = 0;
    if (!(record.flags & EVENT_CONTEXT_PLAYBACK))
        context->queue.flags |= EVENT_QUEUE_SOURCE;
    if (record.recordFilename && record.recordFilename[0])
    {
        StrCopy(context->recordFilename, record.recordFilename, EVENT_RECORD_FILENAME_CHARS);
        // The presence of a log is what turns recording on: IEventHandle appends to it whenever it
        // is not null.
        context->log = new EventLog;
    }
    if (record.playback)
    {
        context->playback = record.playback;
        context->playback->Attach(context);
    }
    if (record.createHandler)
        EventRegisterHandler(EVENT_START, record.createHandler, 0);
    // The start event is queued, not handled here, so the create handler runs in the first run
    // step. A playback context queues none; a start record read from its stream has the same
    // effect in IEventHandle.
    if (!(record.flags & EVENT_CONTEXT_PLAYBACK))
    {
        const uint64_t realTime = ExeTimeGetFileTime();
        // The 64-bit file time travels as a low and a high half, which IEventHandle joins again.
        const EventStartMsg start = {(uint32_t)realTime, (uint32_t)(realTime >> 32), context->now,
                                     record.createBytes};
        IEventQueuePut(&context->queue, EVENT_START, sizeof(start), &start, record.createBytes,
                       record.createData, true);
    }
    PropContextSet(previous);
    return context;
}

namespace
{

// Destroys a context whose run ended it (its property context is current).
void IEventContextDestroy(EventContext* context)
{
    // A file is written only for a live context that still has its log and name; IEventRecord
    // drops both when an append fails, so a broken recording leaves no file.
    if ((context->flags & EVENT_CONTEXT_LIVE) && context->log && context->recordFilename[0])
        if (!IEventLogWriteFile(context->log, context->recordFilename))
            LogMsg(LOG_ERROR, "Event log file '%S' could not be written", context->recordFilename);
    // Copies the values a crash report needs, so it must come before the property context, and the
    // EventContext in its slot, are destroyed.
    IEventCrashContextGone(context);
    PropContextDestroy(context->property);
}

} // namespace

// Hands the context to the scheduler. If the scheduler refuses it, the context is destroyed and
// null is returned, so callers must keep only the returned pointer.
EventContext* EventContextQueue(EventContext* context)
{
    if (IEventSchedulerAddNew(context))
        return context;
    PropContext* previous = PropContextGet();
    // The property context is made current for its own destruction, the same state
    // IEventContextDestroy works in.
    PropContextSet(context->property);
    PropContextDestroy(context->property);
    PropContextSet(previous);
    return nullptr;
}

namespace
{

void IEventDrain(EventContext* context)
{
    EventReader reader;
    IEventReaderAttach(&reader, &context->queue);
    EventRead read;
    while (IEventReaderNext(&reader, &read))
        IEventHandle(context, read.id, read.bytes, read.data, true, read.source);
    IEventReaderDetach(&reader);
}

// Has completion n been signalled? If not, it becomes the awaited one.
bool IEventCompletionReached(EventContext* context, uint32_t n)
{
    // The test and the store of the awaited number form one step under the lock. Otherwise
    // EventSetCompletion could set the bit between them, see no one waiting, and the context would
    // not be woken.
    CritSectScope lock(&context->completionLock);
    if (BitArrayTestBit(&context->completions, n))
    {
        context->awaitedCompletion = 0;
        return true;
    }
    context->awaitedCompletion = n;
    return false;
}

// Replays recorded events from the stream queue until one must wait.
void IEventRunStream(EventContext* context, uint32_t now)
{
    // The second argument holds the flags to clear and the third those to set. The wait flag is
    // cleared first and comes back only if a tick turns out to be early.
    IEventFlagsChange(context, EVENT_CONTEXT_WAIT_TIME, 0);
    EventReader reader;
    IEventReaderAttach(&reader, &context->stream);
    EventRead read;
    bool reading = true;
    while (reading && IEventReaderNext(&reader, &read))
    {
        switch (read.id)
        {
            case EVENT_TICK:
                if (!(context->flags & EVENT_CONTEXT_UNPACED))
                {
                    // Both times count from the start of their own clock, so a recording made at
                    // another time can be compared. With start 1000, now 1220, timeBase 500000,
                    // contextTime 500200 and a tick of 50, real is 220 and recorded is 250: the
                    // tick is 30 ms early, maxWait becomes 30 and the tick is put back for a later
                    // run.
                    const uint32_t real = now - context->start;
                    const uint32_t recorded =
                        context->contextTime + IReadU32(read.data) - context->timeBase;
                    // The signed difference keeps the comparison right when the 32-bit millisecond
                    // values wrap.
                    if ((int32_t)(real - recorded) < 0)
                    {
                        context->maxWait = recorded - real;
                        IEventFlagsChange(context, 0, EVENT_CONTEXT_WAIT_TIME);
                        IEventReaderPutBack(&reader, read);
                        reading = false;
                        break;
                    }
                }
                IEventHandle(context, read.id, read.bytes, read.data, true, read.source);
                break;
            case EVENT_UPDATE:
                // Events posted to the context during playback go first.
                IEventDrain(context);
                // A drained event may have been a quit. The update then goes back unread, since
                // the run step is about to destroy the context.
                if (context->flags & EVENT_CONTEXT_QUITTING)
                    IEventReaderPutBack(&reader, read);
                else
                    IEventHandle(context, read.id, read.bytes, read.data, true, read.source);
                // An update ends the pass, so one run step replays at most one recorded frame.
                reading = false;
                break;
            // Recorded quits are skipped. A replay ends through a quit request, a quit posted to
            // the context, or EVENT_CONTEXT_QUIT_AT_END once the stream is used up.
            case EVENT_QUIT:
            case EVENT_RESERVED_25:
            case EVENT_RESERVED_40:
                break;
            case EVENT_COMPLETION:
                if (IEventCompletionReached(context, IReadU32(read.data)))
                    IEventHandle(context, read.id, read.bytes, read.data, true, read.source);
                else
                {
                    // The work this record stands for has not finished in the replay, so the
                    // record stays first in the stream until EventSetCompletion signals its number
                    // and wakes the context.
                    IEventReaderPutBack(&reader, read);
                    reading = false;
                }
                break;
            default:
                IEventHandle(context, read.id, read.bytes, read.data, true, read.source);
                break;
        }
    }
    IEventReaderDetach(&reader);
    // Feed is told how many bytes are still unread. When it returns false the source is deleted,
    // but records left in the stream are still replayed by later runs.
    if (context->playback && !context->playback->Feed(IEventQueueBytes(&context->stream)))
    {
        delete context->playback;
        context->playback = nullptr;
    }
}

} // namespace

EventContext::EventContext() : CPriQElem<EventDue>()
{
    // The lists must know where the link lies inside a node before the first handler is linked.
    for (TList<EventHandlerNode>& list : handlers)
        list.SetLinkOffset(LinkOffsetOf(&EventHandlerNode::link));
    CritSectInit(&completionLock);
    lastFrameUs = IEventCounterUs();
}

EventContext::~EventContext()
{
    delete playback;
    delete log;
    CritSectDestroy(&completionLock);
    IEventHandlersDestroy(this);
}

EventContext* IEventContextGet()
{
    EventContext* context = PropContextGet() ? (EventContext*)PropGetSlot(PROP_SLOT_EVENT) : nullptr;
    ASSERT_TEXT(context, "context");
    return context;
}

// Creates the live context. It must be called with no property context current, and returns null
// if the scheduler does not take the context.
EventContext* EventCreateContext(EventHandler createHandler, unsigned createBytes,
                                 const void* createData, const char16_t* recordFilename)
{
    ASSERT_TEXT(!PropContextGet(), "!PropContextGet()");
    ASSERT_TEXT(createHandler, "createHandler");
    const EventCreateRecord record = {EVENT_CONTEXT_LIVE, createHandler, createBytes,
                                      createData, nullptr,       recordFilename};
    return EventContextQueue(EventContextCreateImpl(record));
}

// Creates a live context fed from a recording. It keeps no log of its own, and quits by itself
// when both the playback source and the stream are exhausted.
EventContext* EventCreatePlaybackContext(EventHandler createHandler,
                                         const char16_t* recordFilename)
{
    ASSERT_TEXT(PropIsDefault(), "PropIsDefault()");
    ASSERT_TEXT(createHandler, "createHandler");
    ASSERT_TEXT(recordFilename, "recordFilename");
    const EventCreateRecord record = {
        EVENT_CONTEXT_LIVE | EVENT_CONTEXT_PLAYBACK | EVENT_CONTEXT_QUIT_AT_END,
        createHandler,
        0,
        nullptr,
        IEventPlaybackFileCreate(recordFilename),
        nullptr};
    return EventContextQueue(EventContextCreateImpl(record));
}

EventContext* EventContextGetActive()
{
    ASSERT_TEXT(PropContextGet(), "PropContextGet()");
    return (EventContext*)PropGetSlot(PROP_SLOT_EVENT);
}

bool EventIsPlayback()
{
    return (IEventContextGet()->flags & EVENT_CONTEXT_PLAYBACK) != 0;
}

uint32_t EventGetDispatchCount()
{
    return IEventContextGet()->dispatched;
}

void EventSetMapId(unsigned mapId)
{
    IEventContextGet()->mapId = mapId;
}

// Lets IEventRunStream handle ticks without comparing them to real time, so a replay runs as fast
// as the updates allow.
void EventSetPlaybackUnpaced()
{
    IEventFlagsChange(IEventContextGet(), 0, EVENT_CONTEXT_UNPACED);
}

// Only queues the quit, so the context is still valid on return and a handler may call this. The
// context goes in a later step of its run, once the queue has been drained.
void EventCloseContext()
{
    EventContext* context = IEventContextGet();
    IEventQueuePut(&context->queue, EVENT_QUIT, 0, nullptr, 0, nullptr, false);
    IEventWake(context, IEventOsMs());
}

void EventSetCompletion(EventContext* context, unsigned n)
{
    ASSERT_TEXT(context, "context");
    // During playback the number is only marked as reached, and the recorded completion event
    // decides when handlers see it. Otherwise it is queued as an event, which puts its place in
    // the order into the log.
    if (context->flags & EVENT_CONTEXT_PLAYBACK)
    {
        bool wake;
        {
            CritSectScope lock(&context->completionLock);
            ArrayBitSet(&context->completions, n);
            wake = n == context->awaitedCompletion;
        }
        if (wake)
            IEventWake(context, IEventOsMs());
    }
    else
    {
        const uint32_t number = n;
        IEventQueuePut(&context->queue, EVENT_COMPLETION, sizeof(number), &number, 0, nullptr,
                       false);
    }
}

// Returns 0 when the data is too large or the queue does not take it, and 1 otherwise, including
// for a post that playback skips.
int EventPost(EventContext* context, unsigned target, unsigned code, const void* data,
              unsigned bytes)
{
    ASSERT_TEXT(context, "context");
    if (bytes > EVENT_POST_MAX_BYTES)
    {
        LogMsg(LOG_ERROR, "EventPost: %u bytes for code %u exceed the %u a posted event holds",
               bytes, code, EVENT_POST_MAX_BYTES);
        return 0;
    }
    // Posting threads read the context's kind from the queue: the context's own flags change
    // with every event dispatched.
    const uint32_t kind = context->queue.contextFlags;
    if ((kind & EVENT_CONTEXT_PLAYBACK) && !target)
        return 1; // replayed from the recording instead
    const EventPostMsg header = {code, target, bytes};
    // The live context runs on every pass of the scheduler, unless it waits idle for input:
    // the post ends that wait.
    const bool live = (kind & EVENT_CONTEXT_LIVE) != 0;
    bool first = false;
    if (!IEventQueuePost(&context->queue, header, data, live ? nullptr : &first))
        return 0;
    if (live)
        OsInputWake();
    // Behind events still unread, the post that queued the first of them wakes the context.
    if (first)
        IEventWake(context, IEventOsMs());
    return 1;
}

// On entry *streamBytes is the size of the data, on return the part consumed. The result is 0 only
// if the queue refused a record; running out of readable records still returns 1.
int EventPostStream(EventContext* context, const void* streamData, unsigned* streamBytes)
{
    ASSERT_TEXT(context, "context");
    ASSERT_TEXT(streamData, "streamData");
    ASSERT_TEXT(streamBytes, "streamBytes");
    const uint8_t* begin = (const uint8_t*)streamData;
    const uint8_t* cursor = begin;
    const uint8_t* end = begin + *streamBytes;
    int result = 1;
    EventRead read;
    for (;;)
    {
        const uint8_t* at = cursor;
        if (IEventLogReadRecord(&cursor, end, &read) != EVENT_LOG_READ_OK)
            break;
        if (!IEventQueuePut(&context->stream, read.id, read.bytes, read.data, 0, nullptr,
                            read.source))
        {
            // Steps back over the refused record so the caller can offer it again. If 100 bytes
            // hold records of 40 and 60 and the second is refused, *streamBytes becomes 40.
            cursor = at;
            result = 0;
            break;
        }
    }
    *streamBytes = (unsigned)(cursor - begin);
    IEventWake(context, IEventOsMs());
    return result;
}

void IEventRecord(EventContext* context, unsigned id, unsigned bytes, const void* data, bool source)
{
    if (context->log && !IEventLogAppend(context->log, id, bytes, data, source))
    {
        delete context->log;
        context->log = nullptr;
        context->recordFilename[0] = 0;
    }
}

// The order matters: input state and built-in effects first, then the log, then the handlers.
// Handlers therefore see the new time and flags, and events handled from inside a handler are
// logged after the one that caused them.
void IEventHandle(EventContext* context, unsigned id, unsigned bytes, const void* data,
                  bool fromQueue, bool source)
{
    if (IEventInputTracks(id))
        IEventInputUpdate(id, bytes, data);
    void* extra = nullptr;
    switch (id)
    {
        case EVENT_TICK:
            context->contextTime = TimeContextAdvance(IReadU32(data));
            break;
        case EVENT_UPDATE:
            // Due timers fire before the update handlers. The sync value is cleared after them and
            // passed to the handlers through extra, so it holds only what this update puts in.
            IEventFireTimers(context);
            context->maxWait = EVENT_MAX_WAIT;
            context->sync = {};
            extra = &context->sync;
            break;
        case EVENT_START:
        {
            EventStartMsg start;
            ASSERT_TEXT(bytes >= sizeof(start), "bytes >= sizeof(EventStartMsg)");
            MemCopy(&start, data, sizeof(start));
            TimeContextStart((uint64_t)start.realTimeHi << 32 | start.realTimeLo, start.ms);
            IEventFlagsChange(context, 0, EVENT_CONTEXT_STARTED);
            // timeBase keeps the starting time for good, while contextTime moves on with each
            // tick; their difference is the time the context has played.
            context->contextTime = context->timeBase = start.ms;
            break;
        }
        case EVENT_QUIT:
            IEventFlagsChange(context, 0, EVENT_CONTEXT_QUITTING);
            break;
        case EVENT_SYNC:
        {
            EventSync recorded;
            MemCopy(&recorded, data, sizeof(recorded));
            // The recorded values are compared with those of the update just replayed. A
            // difference is reported to handlers as recorded pair first, own pair second, and the
            // replay goes on.
            if (recorded.value != context->sync.value || recorded.counter != context->sync.counter)
            {
                const uint32_t out[4] = {recorded.value, recorded.counter, context->sync.value,
                                         context->sync.counter};
                IEventDispatch(context, EVENT_OUT_OF_SYNC, sizeof(out), out, 0, nullptr);
            }
            break;
        }
        default:
            break;
    }
    if (context->log)
        IEventRecord(context, id, bytes, data, source);
    // Ids from EVENTS up have no handlers to call; they end with their built-in effect and the
    // log.
    if (id < EVENTS)
    {
        IEventFlagsChange(context, EVENT_CONTEXT_FROM_QUEUE | EVENT_CONTEXT_SOURCE,
                          (fromQueue ? EVENT_CONTEXT_FROM_QUEUE : 0) |
                              (source ? EVENT_CONTEXT_SOURCE : 0));
        IEventDispatch(context, id, bytes, data,
                       (fromQueue ? EVENT_HDR_FROM_QUEUE : 0) | (source ? EVENT_HDR_LIVE : 0),
                       extra);
    }
}

// Runs one step and leaves the context's property context current. Returns 1 while the context
// lives and 0 once it has been destroyed.
int IEventContextRun(EventContext* context, uint32_t now)
{
    // The signed difference survives a wrap of the clock: from 0xFFFFFFFB to 5 gives 10. A clock
    // that stands still or steps back counts as 0, and a gap of 600000 ms or more becomes
    // EVENT_MAX_WAIT.
    const int32_t diff = (int32_t)(now - context->now);
    const uint32_t elapsed = diff < 1 ? 0 : diff > 599999 ? EVENT_MAX_WAIT : (uint32_t)diff;
    context->now = now;
    PropContextSet(context->property);
    if (context->flags & EVENT_CONTEXT_LIVE)
        IEventOsPump(context);

    // The order of the cases sets their rank: a quit request beats replay, and replay must be
    // exhausted before the quit at its end. Until a start event has been handled there are no
    // ticks or updates, only draining, which is how the queued start gets through.
    if (IEventQuitRequested())
        IEventHandle(context, EVENT_QUIT, 0, nullptr, false, true);
    else if (context->playback || !IEventQueueIsEmpty(&context->stream))
        IEventRunStream(context, now);
    else if (context->flags & EVENT_CONTEXT_QUIT_AT_END)
        IEventHandle(context, EVENT_QUIT, 0, nullptr, false, true);
    else if (context->flags & EVENT_CONTEXT_STARTED)
    {
        const uint32_t ms = elapsed;
        IEventHandle(context, EVENT_TICK, sizeof(ms), &ms, false, true);
        // Draining between tick and update lets posted events see the new time and the update see
        // their results. If one of them was a quit, the update is left out.
        IEventDrain(context);
        if (!(context->flags & EVENT_CONTEXT_QUITTING))
        {
            IEventHandle(context, EVENT_UPDATE, sizeof(ms), &ms, false, true);
            // The sync values go straight to the log: IEventHandle would compare them with
            // themselves. They follow their update, which is the order playback needs.
            IEventRecord(context, EVENT_SYNC, sizeof(context->sync), &context->sync, true);
        }
    }
    else
        IEventDrain(context);

    if (context->flags & EVENT_CONTEXT_QUITTING)
    {
        IEventContextDestroy(context);
        return 0;
    }
    return 1;
}
