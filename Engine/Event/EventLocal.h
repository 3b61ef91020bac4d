// Internals of the event module: queues, handler lists, timers, the event log, the context record
// and the scheduler's shared state.
#pragma once

#include "Engine/Event/Event.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"

#include <atomic>

struct PropContext;

// ---- Queue ------------------------------------------------------------------------------------

// At the start of every queued entry; the payload follows and the next header starts on a
// multiple of 4 bytes from the chunk's data.
struct QueueHdr
{
    uint16_t id;    // SOURCE_FLAG: produced live
    uint16_t bytes; // payload length
};
static_assert(sizeof(QueueHdr) == 4);
constexpr uint16_t SOURCE_FLAG = 0x8000;

constexpr unsigned EVENT_CHUNK_BYTES = 8192;
// Chunks read through that a queue keeps for reuse, so that a run of up to this many chunks of
// posts allocates nothing.
constexpr unsigned EVENT_SPARE_CHUNKS = 4;

// Chunks of a queue form one chain from the chunk being read to the one being filled.
struct EventChunk
{
    EventChunk* next; // set before the first entry of the next chunk is published
    uint8_t* term;    // where the entries end: written once, when the posts move to the next chunk
    uint32_t dataSize;
    uint8_t* Data() { return (uint8_t*)(this + 1); }
    // Whether p lies in the data area, its end included.
    bool Holds(const uint8_t* p) { return (uintptr_t)p - (uintptr_t)Data() <= dataSize; }
};

enum : uint32_t
{
    EVENT_QUEUE_CLOSED = 0x1,  // EVENT_QUIT was put: nothing more is accepted
    EVENT_QUEUE_SOURCE = 0x2,  // every entry put is marked live
};

struct EventQueue;

// The posting threads' lock. It is held only while one entry is copied in, never across a call
// out of the queue, so a thread that finds it taken spins a little, then yields. Not recursive.
class EventQueueLock
{
public:
    void Enter()
    {
        for (unsigned spins = 0;; ++spins)
        {
            if (!m_held.load(std::memory_order_relaxed) &&
                !m_held.exchange(true, std::memory_order_acquire))
                return;
            Wait(spins);
        }
    }
    void Leave() { m_held.store(false, std::memory_order_release); }

private:
    static void Wait(unsigned spins);

    std::atomic<bool> m_held{false};
};

class EventQueueLockScope
{
public:
    explicit EventQueueLockScope(EventQueueLock* lock) : m_lock(lock) { lock->Enter(); }
    ~EventQueueLockScope() { m_lock->Leave(); }
    EventQueueLockScope(const EventQueueLockScope&) = delete;
    EventQueueLockScope& operator=(const EventQueueLockScope&) = delete;

private:
    EventQueueLock* m_lock;
};

// A run's cursor. It reads in place, in the queue's own chunks, the entries that were in the
// queue when it attached (up to `limit`), while posts go on filling the chunks after them; chunks
// read through are handed back for reuse.
struct EventReader
{
    EventQueue* queue = nullptr;
    EventChunk* chunk = nullptr; // being read; null: nothing to read
    uint8_t* curr = nullptr;
    uint8_t* stop = nullptr;     // where the readable entries of `chunk` end: limit or its term
    const uint8_t* limit = nullptr;
};

// Many posting threads, one reading thread (the one running the context). Posts append to the
// last chunk under the posting lock and publish where the entries end (`end`, a release store);
// the reader never takes the lock: it reads up to the end it saw, steps along the chunks' links,
// and hands each chunk it read through back in a spare slot, from which the next post that needs
// a chunk takes it. `taken` is where the entries not yet handed to a reader start; the queue
// holds nothing unread when it is the end. A post that must know whether the queue held nothing
// unread publishes its end and then reads `taken`, and the reader stores `taken` before it looks
// at the end again (both sequentially consistent): one of the two sees the other, so a post is
// never left unread with nobody woken. The posting side's fields, the published end and the
// reader's fields lie on cache lines of their own.
struct alignas(64) EventQueue
{
    // Posting side (under the lock). The chunk being filled and where its next entry goes; its
    // term is written only when the posts move on, so that no line the reader looks at changes
    // with every post but the entries' own and the published end.
    EventQueueLock lock;
    uint32_t flags = 0;
    uint32_t contextFlags = 0; // the owner's EVENT_CONTEXT_LIVE and _PLAYBACK, set at creation
    EventChunk* tail = nullptr;
    uint8_t* write = nullptr;
    uint8_t* tailEnd = nullptr; // the end of the tail's data area
    // Published by the posts.
    alignas(64) std::atomic<const uint8_t*> end{nullptr};
    // Reading side: the chunk `taken` lies in (set by the first post, then by the reader).
    alignas(64) EventChunk* head = nullptr;
    std::atomic<const uint8_t*> taken{nullptr};
    EventReader* reader = nullptr;
    // Chunks read through, handed from the reader to the next posts that need one.
    std::atomic<EventChunk*> spare[EVENT_SPARE_CHUNKS] = {};

    ~EventQueue();
};

struct EventRead
{
    unsigned id; // without SOURCE_FLAG
    unsigned bytes;
    bool source;
    const void* data;
};

// Puts one entry whose payload is data then data2; 0 when the queue is closed or the payload
// does not fit the 16-bit length (logged), else 1. With `first` given, *first tells whether the
// queue held nothing unread before (whoever put entries still waiting has woken the context).
int IEventQueuePut(EventQueue* queue, unsigned id, unsigned bytes, const void* data,
                   unsigned bytes2, const void* data2, bool source, bool* first = nullptr);
// Puts an EVENT_POST entry: the record, then header.bytes bytes of data (at most
// EVENT_POST_MAX_BYTES); the same entry as IEventQueuePut of the record and the data.
int IEventQueuePost(EventQueue* queue, const EventPostMsg& header, const void* data,
                    bool* first = nullptr);
// The reading thread only.
bool IEventQueueIsEmpty(EventQueue* queue);
unsigned IEventQueueBytes(EventQueue* queue);
void IEventReaderAttach(EventReader* reader, EventQueue* queue);
bool IEventReaderNext(EventReader* reader, EventRead* read);
// Steps back over the entry just read (4-byte payloads only).
void IEventReaderPutBack(EventReader* reader, const EventRead& read);
void IEventReaderDetach(EventReader* reader);

// ---- Handlers and timers ----------------------------------------------------------------------

struct EventHandlerNode
{
    EventHandler handler;
    int32_t priority;
    TLink link;
};

// A dispatch in progress, on the dispatching thread's stack: the handler it calls next. Handlers
// registered and removed while it runs move `next`, so that the dispatch calls every handler
// that lies after the running one when that one returns, as if a cursor sat behind it.
struct EventDispatchPos
{
    EventDispatchPos* outer; // the dispatch this one runs inside, if any
    unsigned id;
    EventHandlerNode* next;
};

struct EventTimer : CPriQElem<uint32_t>
{
    EventHandler handler;
    uint32_t param;
    uint32_t start; // context time when set
};

using EventTimerQueue = TPriQ<EventTimer, uint32_t, PriQOrderTick>;

// ---- Event log --------------------------------------------------------------------------------

constexpr uint32_t EVENT_LOG_MAGIC = 0x65767472; // "rtve"
constexpr unsigned EVENT_LOG_HEADER_BYTES = 8;    // magic, build id
constexpr uint32_t EVENT_LOG_LIMIT = 0x500000;
constexpr uint8_t HDR_ID_FLAG_SOURCE = 0x80;
constexpr uint32_t EVENT_SIZE_VARIABLE = 0xFFFFFFFF;

// Payload size of each id, EVENT_SIZE_VARIABLE for a stored length.
extern const uint32_t s_sizeof[EVENT_LOG_IDS];

struct EventLogChunk
{
    TLink link;
    uint32_t used;
    uint32_t capacity;
    uint8_t* Data() { return (uint8_t*)(this + 1); }
};

struct EventLog
{
    uint32_t bytes = 0;
    uint32_t limit = EVENT_LOG_LIMIT;
    TList<EventLogChunk> chunks{LinkOffsetOf(&EventLogChunk::link)};

    ~EventLog();
};

// 0 when the record would pass the log's limit.
int IEventLogAppend(EventLog* log, unsigned id, unsigned bytes, const void* data, bool source);
// Hands the header and every chunk to the file layer as the whole new contents of the file; 1
// when the file could be opened for writing. The write completes in the background: the file
// closes once it is on disk.
int IEventLogWriteFile(const EventLog* log, const char16_t* filename);

enum EventLogReadResult
{
    EVENT_LOG_READ_OK,
    EVENT_LOG_READ_INCOMPLETE, // not enough bytes for the whole record
    EVENT_LOG_READ_INVALID,    // an id out of range (logged)
};
// Reads one record at *cursor; on success moves the cursor past it.
EventLogReadResult IEventLogReadRecord(const uint8_t** cursor, const uint8_t* end, EventRead* read);
// 1 when the magic is right and the build id is the program's; *buildId receives the stored id.
int IEventLogReadHeader(const uint8_t** cursor, const uint8_t* end, uint32_t* buildId);

// ---- Playback source --------------------------------------------------------------------------

class CEventPlaybackSource
{
public:
    virtual ~CEventPlaybackSource() = default;
    virtual void Attach(EventContext* context) = 0;
    // Hands more recorded data to the context; 0 when the recording is exhausted.
    virtual int Feed(unsigned bytesQueued) = 0;
};

CEventPlaybackSource* IEventPlaybackFileCreate(const char16_t* filename);

// ---- Context ----------------------------------------------------------------------------------

// Scheduler key: due time, then sequence stamp, both compared by signed difference.
struct EventDue
{
    uint32_t due = 0;
    uint32_t stamp = 0;
};

struct PriQOrderEventDue
{
    static bool Before(const EventDue& a, const EventDue& b)
    {
        if (a.due != b.due)
            return (int32_t)(a.due - b.due) < 0;
        return (int32_t)(a.stamp - b.stamp) < 0;
    }
};

constexpr unsigned EVENT_MAX_WAIT = 600000;
constexpr unsigned EVENT_RECORD_FILENAME_CHARS = 260;

struct EventContext : CPriQElem<EventDue>
{
    // Changed by the thread that runs the context, read by EventPost on any thread.
    std::atomic<uint32_t> flags{0};
    PropContext* property = nullptr;
    TList<EventHandlerNode> handlers[EVENTS];
    EventDispatchPos* dispatching = nullptr; // the innermost dispatch in progress
    EventQueue queue;
    EventQueue stream;
    EventTimerQueue timers{64};
    EventSync sync = {};
    uint32_t maxWait = EVENT_MAX_WAIT;
    uint32_t now = 0;
    uint32_t start = 0;
    uint32_t contextTime = 0;
    uint32_t timeBase = 0;
    uint64_t lastFrameUs = 0;
    uint32_t dispatched = 0; // events dispatched other than the tick and the update
    uint32_t mapId = 0;
    CEventPlaybackSource* playback = nullptr;
    EventLog* log = nullptr;
    char16_t recordFilename[EVENT_RECORD_FILENAME_CHARS] = {};
    CritSect completionLock;
    TArray<uint32_t> completions{64};
    uint32_t awaitedCompletion = 0;
    unsigned ownerWorker = 0;

    EventContext();
    ~EventContext();
};

EventContext* IEventContextGet(); // asserts "context"

// Changes the context's flags: only the thread running the context writes them, so a load and a
// store do, without a locked instruction (other threads read only the bits fixed at creation).
inline void IEventFlagsChange(EventContext* context, uint32_t clear, uint32_t set)
{
    const uint32_t flags = context->flags.load(std::memory_order_relaxed);
    context->flags.store((flags & ~clear) | set, std::memory_order_relaxed);
}

// Appends to the context's event log; a full log stops the recording (no file is written).
void IEventRecord(EventContext* context, unsigned id, unsigned bytes, const void* data, bool source);
// Handles one event of the context: input state, per-id steps, recording, then the handlers.
void IEventHandle(EventContext* context, unsigned id, unsigned bytes, const void* data,
                  bool fromQueue, bool source);
// Calls the handlers of id (below EVENTS).
void IEventDispatch(EventContext* context, unsigned id, unsigned bytes, const void* data,
                    uint32_t hdrFlags, void* extra);
// Fires the timers due at the context time.
void IEventFireTimers(EventContext* context);
// Frees every handler node and timer.
void IEventHandlersDestroy(EventContext* context);

// Runs one context; 0 when it was destroyed.
int IEventContextRun(EventContext* context, uint32_t now);

// Crash reports during a run: while a live context runs, a failure on the running thread adds
// the "Game Context" section. Set before the run, null after it; a context destroyed inside its
// run hands over a copy of what the section needs before it is freed.
void IEventCrashContextSet(EventContext* context);
void IEventCrashContextGone(EventContext* context);

// Scheduler side; each takes the scheduler lock.
// Queues a new context due now; false when quit was already requested (it is not queued).
bool IEventSchedulerAddNew(EventContext* context);
// Makes a queued context due at `due` when that is not later than its due time.
void IEventWake(EventContext* context, uint32_t due);
bool IEventQuitRequested();
// The slot's create and destroy steps: the first context selects the context clock and
// registers the scheduler; a destroyed live context runs the render hook once and quits every
// context; the last one unregisters the scheduler, returns to the OS clock and asks the process
// to exit.
void IEventSchedulerContextCreated();
void IEventSchedulerContextDestroying(EventContext* context);
void IEventSchedulerContextGone();

// The millisecond clock of the scheduler and a microsecond counter for the frame-rate cap.
uint32_t IEventOsMs();
uint64_t IEventCounterUs();

// OS input (the live context's thread).
void IEventOsPump(EventContext* context);
void IEventInputUpdate(unsigned id, unsigned bytes, const void* data);
// Whether IEventInputUpdate keeps anything of the event id.
constexpr uint64_t EVENT_INPUT_IDS =
    1ull << EVENT_DPI | 1ull << EVENT_KEY_DOWN | 1ull << EVENT_KEY_UP | 1ull << EVENT_MOUSE_DOWN |
    1ull << EVENT_MOUSE_MOVE | 1ull << EVENT_MOUSE_UP | 1ull << EVENT_MOUSE_WHEEL |
    1ull << EVENT_CLIENT_SIZE;
inline bool IEventInputTracks(unsigned id)
{
    return id < 64 && (EVENT_INPUT_IDS >> id & 1);
}
void IEventInputResetForTests();
