// Event contexts: where all engine work runs.
//
// An event context owns a property context, one handler list per event id, a queue of posted
// and OS events, a one-shot timer queue and what it needs to record its events or replay a
// recording. One scheduler, registered as an idle procedure of the I/O layer while any context
// exists, picks the context to run and tells the calling worker how long it may sleep. Each run
// of a context drains its queue into the handler lists, ticks the context's clock, fires its
// due timers and sends the update event; the live (interactive) context also turns pending OS
// input into events first and always runs on the worker that first ran it.
//
// Threads: EventPost, EventPostStream and EventSetCompletion may be called from any thread;
// everything else belongs to the thread running the context (the context must be current).
// Posting copies the payload once into pooled chunks; a run reads them in place.
//
// Failure: misuse (no current context, null handlers, ids out of range) is an assertion. A crash
// report written while the live context runs (an assertion or a fatal signal on its worker)
// carries a "Game Context" section: its map id, flags and running time.
// Posting to a closed queue, or a payload too large for the queue's 16-bit length, returns 0.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

struct EventContext;

// Event ids. Ids below EVENTS may carry handlers (all but EVENT_TIMER); EVENT_COMPLETION and
// EVENT_SYNC are recorded but never dispatched.
enum EventId : unsigned
{
    EVENT_ACTIVATE_APP = 0,        // u32 active
    EVENT_TICK = 1,                // u32 elapsed ms (0..600000)
    EVENT_UPDATE = 2,              // u32 elapsed ms; hdr.extra -> EventSync
    EVENT_CHAR = 3,                // EventCharMsg
    EVENT_START = 4,               // EventStartMsg, then the create data
    EVENT_MOUSE_LOCK = 5,          // u32 0 lock began, 1 lock ended
    EVENT_QUIT = 6,                // none; the context closes after it
    EVENT_OUT_OF_SYNC = 7,         // u32 recorded value, counter, current value, counter
    EVENT_DRIVER_ERROR = 8,        // none
    EVENT_DEVICE_RESET = 9,        // none
    EVENT_DPI = 10,                // u32 dpi x, dpi y
    EVENT_GAMEPAD_CONNECTED = 11,  // u32 pad
    EVENT_GAMEPAD_DISCONNECTED = 12,
    EVENT_GAMEPAD_AXIS = 13,       // EventGamepadAxisMsg
    EVENT_GAMEPAD_BUTTON_DOWN = 14, // u32 pad, u32 button bit
    EVENT_GAMEPAD_BUTTON_UP = 15,
    EVENT_IME_CANDIDATE_CHANGE = 16, // 32-byte block, then text
    EVENT_IME_CANDIDATE_CLOSE = 17,
    EVENT_IME_CANDIDATE_OPEN = 18,   // 32-byte block, then text
    EVENT_IME_CHAR = 19,             // EventCharMsg
    EVENT_IME_MODE = 20,             // u32 a, b, state
    EVENT_IME_READING = 21,          // 16-byte header, then text
    EVENT_IME_READING_CLOSE = 22,
    EVENT_IME_CURSOR = 23,           // three u32
    EVENT_IME_COMPOSITION = 24,      // 36-byte header, then data
    EVENT_RESERVED_25 = 25,
    EVENT_KEY_DOWN = 26,             // EventKeyMsg
    EVENT_KEY_UP = 27,               // EventKeyMsg
    EVENT_FOCUS_LOST = 28,
    EVENT_MOUSE_DELTA = 29,          // EventMouseMsg (relative motion while locked)
    EVENT_MOUSE_DOWN = 30,           // EventMouseMsg
    EVENT_MOUSE_LEAVE = 31,
    EVENT_MOUSE_MOVE = 32,           // EventMouseMsg
    EVENT_MOUSE_UP = 33,             // EventMouseMsg
    EVENT_MOUSE_WHEEL = 34,          // EventMouseMsg, button field = wheel delta (float)
    EVENT_WINDOW_MOVED = 35,         // u32 x, y
    EVENT_POST = 36,                 // EventPostMsg, then the bytes
    EVENT_IME_NOTIFY = 37,
    EVENT_FOCUS_GAINED = 38,
    EVENT_CLIENT_SIZE = 39,          // u32 width, height
    EVENT_RESERVED_40 = 40,
    EVENT_TIMER = 41,                // header of timer callbacks: EventTimerMsg
    EVENT_TOUCH_CANCEL = 42,         // EventTouchMsg
    EVENT_TOUCH_DOWN = 43,           // EventTouchMsg
    EVENT_TOUCH_MOVE = 44,
    EVENT_TOUCH_UP = 45,
    EVENTS = 46,
    EVENT_COMPLETION = 46,           // u32 completion number
    EVENT_SYNC = 47,                 // EventSync
    EVENT_LOG_IDS = 48,
};

// Handler header flags.
constexpr uint32_t EVENT_HDR_FROM_QUEUE = 0x1; // the event came from the queue or a recording
constexpr uint32_t EVENT_HDR_LIVE = 0x2;       // the event was produced live (not replayed)

struct EventHandlerHdr
{
    uint32_t flags;
    uint32_t id;
    uint32_t bytes;
    uint32_t* stop; // a handler stores non-zero to stop the handlers after it
    void* extra;    // EVENT_UPDATE: the context's EventSync; else null
};

// Handlers check hdr->bytes against the payload they expect.
using EventHandler = void (*)(const EventHandlerHdr* hdr, const void* data);
using EventRenderHook = void (*)();

// ---- Payload records (byte images: u32, float and u16 fields only, 4-byte aligned) ------------

struct EventSync
{
    uint32_t value;
    uint32_t counter;
};

struct EventStartMsg
{
    uint32_t realTimeLo; // 100-ns units since 1601
    uint32_t realTimeHi;
    uint32_t ms;
    uint32_t createBytes;
};

struct EventPostMsg
{
    uint32_t code;
    uint32_t target;
    uint32_t bytes;
};

struct EventMouseMsg
{
    uint32_t button;      // 5 = none; the wheel event keeps its delta here as a float
    uint32_t doubleClick; // 1 for a double-click button down
    float x;              // 0..1 across the client area
    float y;              // 0..1 from the bottom
    uint32_t buttons;     // pressed buttons
    uint32_t modifiers;   // EVENT_MOD_*
};

struct EventKeyMsg
{
    uint32_t key;
    uint32_t repeat;
    uint32_t modifiers;
};

struct EventCharMsg
{
    uint16_t ch;
    uint16_t unused;
    uint32_t repeat;
    uint32_t modifiers;
};

struct EventTouchMsg
{
    uint32_t index;
    float x;
    float y;
    uint32_t reserved;
    uint32_t active; // bit per active touch
};

struct EventGamepadAxisMsg
{
    uint32_t pad;
    uint32_t axis; // 0 left stick, 1 right stick, 2 left trigger, 3 right trigger
    float x;
    float y;
};

struct EventTimerMsg
{
    uint32_t param;
    float elapsed; // seconds since the timer was set
};

static_assert(sizeof(EventStartMsg) == 16);
static_assert(sizeof(EventPostMsg) == 12);
static_assert(sizeof(EventMouseMsg) == 24);
static_assert(sizeof(EventKeyMsg) == 12);
static_assert(sizeof(EventCharMsg) == 12);
static_assert(sizeof(EventTouchMsg) == 20);
static_assert(sizeof(EventGamepadAxisMsg) == 16);
static_assert(sizeof(EventTimerMsg) == 8);
static_assert(sizeof(EventSync) == 8);

// Keys, buttons and modifiers as the input events carry them.
constexpr unsigned KEYS = 117;
constexpr unsigned BUTTONS = 5;
constexpr uint32_t EVENT_BUTTON_NONE = 5;
constexpr uint32_t EVENT_MOD_ALT = 0x1;
constexpr uint32_t EVENT_MOD_CTRL = 0x2;
constexpr uint32_t EVENT_MOD_SHIFT = 0x4;

// The largest payload EventPost accepts: the queue's 16-bit length less the 12-byte header.
constexpr unsigned EVENT_POST_MAX_BYTES = 0xFFFF - sizeof(EventPostMsg);

// ---- Contexts ---------------------------------------------------------------------------------

// Context flags.
constexpr uint32_t EVENT_CONTEXT_LIVE = 0x1;         // interactive: runs on every pass, on one worker
constexpr uint32_t EVENT_CONTEXT_PLAYBACK = 0x4;
constexpr uint32_t EVENT_CONTEXT_QUIT_AT_END = 0x10; // quits when the recording is exhausted
constexpr uint32_t EVENT_CONTEXT_STARTED = 0x40;     // EVENT_START handled
constexpr uint32_t EVENT_CONTEXT_QUITTING = 0x80;    // EVENT_QUIT handled
constexpr uint32_t EVENT_CONTEXT_FROM_QUEUE = 0x100; // the event being dispatched came from the queue
constexpr uint32_t EVENT_CONTEXT_SOURCE = 0x200;     // the event being dispatched is live
constexpr uint32_t EVENT_CONTEXT_WAIT_TIME = 0x400;  // playback waits for recorded time
constexpr uint32_t EVENT_CONTEXT_UNPACED = 0x1000;   // playback runs as fast as it can

class CEventPlaybackSource;

struct EventCreateRecord
{
    uint32_t flags;
    EventHandler createHandler; // registered for EVENT_START
    unsigned createBytes;
    const void* createData;
    CEventPlaybackSource* playback; // owned by the context; null for none
    const char16_t* recordFilename; // null or empty: no recording
};

// The body shared by the creators: builds a context in a new property context (current while
// its slots are made) and returns it, not yet queued with the scheduler.
EventContext* EventContextCreateImpl(const EventCreateRecord& record);
// Queues a context made by EventContextCreateImpl; when quit was already requested it is
// destroyed instead and null returned.
EventContext* EventContextQueue(EventContext* context);

// A live context; its create handler receives EVENT_START with the create data after the start
// header. A record file name makes the context write its events there when it closes. Requires
// that no property context is current ("!PropContextGet()").
EventContext* EventCreateContext(EventHandler createHandler, unsigned createBytes,
                                 const void* createData, const char16_t* recordFilename);
// A context replaying the event log in the file; it quits when the recording ends.
EventContext* EventCreatePlaybackContext(EventHandler createHandler,
                                         const char16_t* recordFilename);
EventContext* EventContextGetActive();
bool EventIsPlayback();
void EventSetMapId(unsigned mapId);
// Quits every context (one-way); ignored inside a playback context.
void EventQuit();
// Closes the current context after its queued events.
void EventCloseContext();
// Frames per second of the live context; 0 removes the cap.
void EventSetFrameRateCap(unsigned fps);
// Runs once when the live context is destroyed.
void EventSetGrHook(EventRenderHook hook);
// Keeps a second handle to the render device until the live context is destroyed (the render
// hook closes it) and validates the device; a device that does not validate is fatal. Once.
void EventSetGrDevice(HGrDevice device);
// Marks completion n of a request the context made: playback waits for the same completion at
// the place the recording holds it.
void EventSetCompletion(EventContext* context, unsigned n);
void EventSetPlaybackUnpaced();

// ---- Posting, handlers and timers -----------------------------------------------------------

// Queues EVENT_POST {code, target, bytes} and the bytes. 0 when the queue is closed or the
// payload exceeds EVENT_POST_MAX_BYTES (logged).
int EventPost(EventContext* context, unsigned target, unsigned code, const void* data,
              unsigned bytes);
// Splits raw event-log records into the context's playback stream; *streamBytes becomes the
// bytes consumed (a cut record at the end stays for the next call). 0 when a record was refused.
int EventPostStream(EventContext* context, const void* streamData, unsigned* streamBytes);

// Higher priorities run first; equal priorities in registration order.
void EventRegisterHandler(unsigned id, EventHandler handler, int priority);
void EventUnregisterHandler(unsigned id, EventHandler handler);

// A one-shot timer on the context clock; the handler receives EventTimerMsg.
void EventSetTimer(float seconds, EventHandler handler, unsigned param);
void EventKillTimer(EventHandler handler, unsigned param);

// ---- Input state (the live context's thread) ------------------------------------------------

bool EventIsKeyDown(unsigned key);
bool EventIsKeyToggled(unsigned key);
bool EventIsMouseButtonDown(unsigned button);
// Starts the mouse lock held by a pressed button.
void EventLockMouse(unsigned button);
struct EventPair
{
    uint32_t x;
    uint32_t y;
};
EventPair EventGetDpi();
EventPair EventGetClientSize();
struct EventImeValues
{
    uint32_t value;
    uint32_t state;
};
uint32_t EventGetImeValue();
uint32_t EventGetImeState();
void EventSetImeValues(const EventImeValues& values);

// ---- Scheduler --------------------------------------------------------------------------------

// The idle procedure of the I/O workers: runs the due contexts and answers how long the calling
// worker may sleep (0xFFFFFFFF: no limit; never more than 16 while a context is queued).
// worker must not be 0 ("threadId").
uint32_t EventSchedule(uint32_t nowMs, unsigned worker);

// Tests: the scheduler's clocks (null members: the real ones). In test mode the scheduler is not
// registered with the I/O layer (it runs when the test calls EventSchedule) and exit requests are
// counted instead of sent.
struct EventTestClock
{
    uint32_t (*ms)();
    uint64_t (*us)();
};
void EventSetTestModeForTests(const EventTestClock* clock);
unsigned EventGetExitRequestsForTests();
// Clears the quit flag, the frame cap, the render hook and the input state. No context may
// exist.
void EventResetForTests();
