// OS input: the live context's run turns pending OS input records into engine events and keeps
// the input state that the query functions read.
#include "Engine/Event/EventLocal.h"

#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsInput.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <initializer_list>
#include <limits>

namespace
{

// Input state is kept twice because events wait in the queue between translation and handling.
// IMapOsMsg and IPollGamepads update the second group as they read the OS, and use it to drop
// duplicates and fill in event payloads. IEventInputUpdate later brings the first group up to date
// from the events themselves, and the query functions answer from that group, so a handler sees
// the state that belongs to the events handled so far.
struct IEventInputState
{
    // As dispatched.
    BitArray keysHeld;
    uint32_t keyModifiers = 0;
    uint32_t buttonState = 0;
    float lastX = 0, lastY = 0;
    EventPair dpi = {};
    EventPair clientSize = {};
    EventImeValues ime = {};

    // As seen in the OS input.
    BitArray osKeysHeld;
    // One bit for each key code from 0 to OS_KEY_SHIFT, the code being the bit number.
    uint32_t modifiers = 0;
    uint32_t pressed = 0;
    // The buttons that hold the relative mouse mode, one bit each; while it is not zero, mouse
    // moves are taken as displacements.
    uint32_t lockMask = 0;
    // The last mouse position in normalised coordinates, against which a new move is compared.
    float normX = 0, normY = 0;
    uint32_t width = 0, height = 0;
    uint32_t activeTouches = 0;
    // The state at the previous poll; events are made from the difference to the current one.
    OsGamepadState pads[OS_INPUT_MAX_GAMEPADS] = {};
    bool padConnected[OS_INPUT_MAX_GAMEPADS] = {};
};

IEventInputState& IState()
{
    static IEventInputState s_asyncState;
    return s_asyncState;
}

// Marks the entry as live and ignores the result, so what is posted after the queue has closed is
// dropped silently.
void IPost(EventContext* context, unsigned id, unsigned bytes = 0, const void* data = nullptr,
           unsigned bytes2 = 0, const void* data2 = nullptr)
{
    IEventQueuePut(&context->queue, id, bytes, data, bytes2, data2, true);
}

// Posts a record of 32-bit words.
void IPostWords(EventContext* context, unsigned id, std::initializer_list<uint32_t> words)
{
    IPost(context, id, (unsigned)(words.size() * sizeof(uint32_t)), words.begin());
}

// Maps client pixels to 0..1 with y pointing up. The added 1 puts the bottom row at exactly 0: in
// an 800 by 600 window, pixel (400, 299) gives (0.5, 0.5) and row 599 gives y = 0. Before a size
// is known, or when it is zero, the result is (0, 0), which avoids a division by zero.
void INormalise(const IEventInputState& s, int32_t px, int32_t py, float* x, float* y)
{
    if (!s.width || !s.height)
    {
        *x = *y = 0;
        return;
    }
    *x = (float)px / (float)s.width;
    *y = 1.0f - (float)(py + 1) / (float)s.height;
}

void IPostMouse(EventContext* context, unsigned id, uint32_t button, uint32_t doubleClick,
                float x, float y, uint32_t pressed)
{
    const EventMouseMsg msg = {button, doubleClick, x, y, pressed, IState().modifiers};
    IPost(context, id, sizeof(msg), &msg);
}

// A displacement is scaled by the window size but not offset, and y changes sign: 80 right and 60
// down in an 800 by 600 window give (0.1, -0.1).
void IPostRelative(EventContext* context, int32_t dx, int32_t dy)
{
    IEventInputState& s = IState();
    const float x = s.width ? (float)dx / (float)s.width : 0;
    const float y = s.height ? -(float)dy / (float)s.height : 0;
    IPostMouse(context, EVENT_MOUSE_DELTA, EVENT_BUTTON_NONE, 0, x, y, s.pressed);
}

// Modifiers are read at this moment, so IKeyDown and IKeyUp change them first: the down event of a
// modifier key includes its own bit, and the up event does not.
void IPostKey(EventContext* context, unsigned id, uint32_t key, uint32_t repeat)
{
    const EventKeyMsg msg = {key, repeat, IState().modifiers};
    IPost(context, id, sizeof(msg), &msg);
}

void IPostChar(EventContext* context, unsigned id, const OsMsg& msg)
{
    const EventCharMsg ch = {(uint16_t)msg.code, 0, (msg.flags & OS_MSG_FLAG_REPEAT) ? 1u : 0u,
                             IState().modifiers};
    IPost(context, id, sizeof(ch), &ch);
}

// The event carries the mask of active touches as it stands, so callers update the mask before
// they post.
void IPostTouch(EventContext* context, unsigned id, uint32_t index, float x, float y)
{
    const EventTouchMsg msg = {index, x, y, 0, IState().activeTouches};
    IPost(context, id, sizeof(msg), &msg);
}

// Copied bytewise, so the block need not be aligned for 32-bit reads.
uint32_t IBlockWord(const void* block, unsigned index)
{
    uint32_t value;
    MemCopy(&value, (const uint8_t*)block + index * 4, sizeof(value));
    return value;
}

// The lock ends once no button holds it.
void IUnlockButton(EventContext* context, uint32_t button)
{
    IEventInputState& s = IState();
    s.lockMask &= ~(1u << button);
    if (!s.lockMask)
        OsInputEndRelativeMouse();
    IPostWords(context, EVENT_MOUSE_LOCK, {1});
}

// Unlike a mouse button, a key that is already held is posted again, with `repeat` telling the
// handlers so. Codes from KEYS up are dropped before they can index the bit array.
void IKeyDown(EventContext* context, uint32_t key, uint32_t repeat)
{
    IEventInputState& s = IState();
    if (key >= KEYS)
        return;
    ArrayBitSet(&s.osKeysHeld, key);
    if (key <= OS_KEY_SHIFT)
        s.modifiers |= 1u << key;
    IPostKey(context, EVENT_KEY_DOWN, key, repeat);
}

void IKeyUp(EventContext* context, uint32_t key, uint32_t repeat)
{
    IEventInputState& s = IState();
    if (key >= KEYS)
        return;
    BitArrayClearBit(&s.osKeysHeld, key);
    if (key <= OS_KEY_SHIFT)
        s.modifiers &= ~(1u << key);
    IPostKey(context, EVENT_KEY_UP, key, repeat);
}

// Turns one OS record into zero or more queued events, updating the OS-side state on the way. It
// takes over msg.data and frees it at the end, so a case must leave by break; a return would leak
// the payload. Freeing it there is fine because the queue has copied the bytes by then.
void IMapOsMsg(EventContext* context, const OsMsg& msg)
{
    IEventInputState& s = IState();
    const uint32_t repeat = (msg.flags & OS_MSG_FLAG_REPEAT) ? 1 : 0;
    switch (msg.type)
    {
        case OS_MSG_CHAR:
            IPostChar(context, EVENT_CHAR, msg);
            break;
        case OS_MSG_APP0:
            IPost(context, EVENT_DRIVER_ERROR);
            break;
        case OS_MSG_APP1:
            IPost(context, EVENT_DEVICE_RESET);
            break;
        case OS_MSG_DPI_CHANGED:
            IPostWords(context, EVENT_DPI, {(uint32_t)msg.x, (uint32_t)msg.y});
            break;
        case OS_MSG_IME_CANDIDATES_CHANGED:
        case OS_MSG_IME_CANDIDATES_OPENED:
            // Header of eight words, the last the byte count of the strings that follow.
            if (msg.data)
                IPost(context,
                      msg.type == OS_MSG_IME_CANDIDATES_CHANGED ? EVENT_IME_CANDIDATE_CHANGE
                                                                : EVENT_IME_CANDIDATE_OPEN,
                      32, msg.data, IBlockWord(msg.data, 7), (const uint8_t*)msg.data + 32);
            break;
        case OS_MSG_IME_CANDIDATES_CLOSED:
            IPost(context, EVENT_IME_CANDIDATE_CLOSE);
            break;
        case OS_MSG_IME_CHAR:
            IPostChar(context, EVENT_IME_CHAR, msg);
            break;
        case OS_MSG_IME_STATE:
            // The input method values change here, at translation, and not when the event is
            // handled; IEventInputUpdate does not touch them.
            s.ime = {msg.code, msg.flags};
            IPostWords(context, EVENT_IME_MODE, {(uint32_t)msg.x, msg.code, msg.flags});
            break;
        case OS_MSG_IME_READING:
            // Header of four words, the last the byte count of the text that follows.
            if (msg.data)
                IPost(context, EVENT_IME_READING, 16, msg.data, IBlockWord(msg.data, 3),
                      (const uint8_t*)msg.data + 16);
            break;
        case OS_MSG_IME_READING_CLOSED:
            IPost(context, EVENT_IME_READING_CLOSE);
            break;
        case OS_MSG_IME_SELECTION:
            IPostWords(context, EVENT_IME_CURSOR, {(uint32_t)msg.x, msg.code, msg.flags});
            break;
        case OS_MSG_IME_COMPOSITION:
            // Header of eight words; text and clause bytes (the last two) follow.
            if (msg.data)
            {
                // The event's header is the eight words of the record plus a ninth, the number of
                // bytes that follow. With 10 bytes of text and 4 of clauses the ninth word is 14
                // and the whole payload 50 bytes.
                uint8_t header[36];
                MemCopy(header, msg.data, 32);
                const uint32_t dataBytes = IBlockWord(msg.data, 6) + IBlockWord(msg.data, 7);
                MemCopy(header + 32, &dataBytes, 4);
                IPost(context, EVENT_IME_COMPOSITION, sizeof(header), header, dataBytes,
                      (const uint8_t*)msg.data + 32);
            }
            break;
        case OS_MSG_KEY_DOWN:
            IKeyDown(context, msg.code, repeat);
            break;
        case OS_MSG_KEY_UP:
            // An up without a known down is dropped, which also covers keys already released by
            // the loss of activation below. Print Screen is the exception: it gets a down first,
            // so that handlers still see a pair.
            if (msg.code < KEYS && !BitArrayTestBit(&s.osKeysHeld, msg.code))
            {
                if (msg.code != OS_KEY_PRINT_SCREEN)
                    break;
                IKeyDown(context, msg.code, 0);
            }
            IKeyUp(context, msg.code, repeat);
            break;
        case OS_MSG_KILL_FOCUS:
            IPost(context, EVENT_FOCUS_LOST);
            break;
        case OS_MSG_MOUSE_DELTA:
            IPostRelative(context, msg.x, msg.y);
            break;
        case OS_MSG_BUTTON_DOWN:
        {
            // The range test comes first because it also bounds the shift. A second down of a
            // pressed button is ignored.
            if (msg.code >= BUTTONS || (s.pressed & (1u << msg.code)))
                break;
            // A locked mouse has no position. Infinity equals no normalised position, so the first
            // absolute move after the lock is posted wherever the pointer is.
            if (s.lockMask)
                s.normX = std::numeric_limits<float>::infinity();
            else
                INormalise(s, msg.x, msg.y, &s.normX, &s.normY);
            s.pressed |= 1u << msg.code;
            IPostMouse(context, EVENT_MOUSE_DOWN, msg.code, (msg.flags & 1) ? 1 : 0, s.normX,
                       s.normY, s.pressed);
            break;
        }
        case OS_MSG_MOUSE_LEAVE:
            IPost(context, EVENT_MOUSE_LEAVE);
            break;
        case OS_MSG_MOUSE_MOVE:
        {
            // Under the lock, x and y of the record are displacements and must not be normalised
            // as a position or stored as one.
            if (s.lockMask)
            {
                IPostRelative(context, msg.x, msg.y);
                break;
            }
            float x, y;
            INormalise(s, msg.x, msg.y, &x, &y);
            // Moves that end on the same position are dropped, which keeps them from filling the
            // queue.
            if (x == s.normX && y == s.normY)
                break;
            s.normX = x;
            s.normY = y;
            IPostMouse(context, EVENT_MOUSE_MOVE, EVENT_BUTTON_NONE, 0, x, y, s.pressed);
            break;
        }
        case OS_MSG_BUTTON_UP:
        {
            if (msg.code >= BUTTONS || !(s.pressed & (1u << msg.code)))
                break;
            if (s.lockMask & (1u << msg.code))
                IUnlockButton(context, msg.code);
            else
                INormalise(s, msg.x, msg.y, &s.normX, &s.normY);
            // Cleared before the post, so the up event's mask shows only the buttons still down:
            // with buttons 0 and 1 pressed, releasing 0 posts a mask of 2.
            s.pressed &= ~(1u << msg.code);
            IPostMouse(context, EVENT_MOUSE_UP, msg.code, 0, s.normX, s.normY, s.pressed);
            break;
        }
        case OS_MSG_CAPTURE_LOST:
            // The whole lock ends at once, whichever buttons held it, with a single event.
            if (s.lockMask)
            {
                s.lockMask = 0;
                OsInputEndRelativeMouse();
                IPostWords(context, EVENT_MOUSE_LOCK, {1});
            }
            // Every pressed button gets its up event, each with an empty mask, as if they were
            // released together. With `pressed` zero afterwards, a late up from the OS is ignored.
            for (uint32_t button = 0; button < BUTTONS; ++button)
                if (s.pressed & (1u << button))
                    IPostMouse(context, EVENT_MOUSE_UP, button, 0, s.normX, s.normY, 0);
            s.pressed = 0;
            break;
        case OS_MSG_WHEEL:
        {
            if (s.lockMask)
                break;
            INormalise(s, msg.x, msg.y, &s.normX, &s.normY);
            // The code holds a signed amount in an unsigned word, and the event carries it as the
            // bits of a float in its button field: 0xFFFFFF88 becomes -120.0, stored as
            // 0xC2F00000. A handler must read the bits back as a float, not convert the integer.
            const float delta = (float)(int32_t)msg.code;
            uint32_t deltaWord;
            MemCopy(&deltaWord, &delta, sizeof(deltaWord));
            IPostMouse(context, EVENT_MOUSE_WHEEL, deltaWord, 0, s.normX, s.normY, s.pressed);
            break;
        }
        case OS_MSG_MOVE:
            IPostWords(context, EVENT_WINDOW_MOVED, {(uint32_t)msg.x, (uint32_t)msg.y});
            break;
        case OS_MSG_RESERVED_25:
            IPost(context, EVENT_IME_NOTIFY);
            break;
        case OS_MSG_ACTIVATE_APP:
            IPostWords(context, EVENT_ACTIVATE_APP, {msg.code});
            break;
        case OS_MSG_ACTIVATE:
            // On deactivation each held key is released with no modifiers, so that none stays down
            // while the window is inactive. Activation itself posts nothing here.
            if (!msg.code)
            {
                for (unsigned key = 0; key < KEYS; ++key)
                    if (BitArrayTestBit(&s.osKeysHeld, key))
                    {
                        const EventKeyMsg up = {key, 0, 0};
                        IPost(context, EVENT_KEY_UP, sizeof(up), &up);
                    }
                s.osKeysHeld.SetCount(0);
                s.modifiers = 0;
            }
            break;
        case OS_MSG_SET_FOCUS:
            IPost(context, EVENT_FOCUS_GAINED);
            break;
        case OS_MSG_SIZE:
        {
            // Stored at once, so that later records of the same pump are normalised with the new
            // size although its event has not been handled yet.
            s.width = (uint32_t)msg.x;
            s.height = (uint32_t)msg.y;
            IPostWords(context, EVENT_CLIENT_SIZE, {s.width, s.height});
            break;
        }
        case OS_MSG_RESERVED_31:
            // Ends each active touch. The positions of touches are not kept, so the last mouse
            // position stands in for them. Each bit is cleared before its post: with touches 0 and
            // 2 active, the first event carries a mask of 4 and the second 0.
            for (uint32_t index = 0; index < 32; ++index)
                if (s.activeTouches & (1u << index))
                {
                    s.activeTouches &= ~(1u << index);
                    IPostTouch(context, EVENT_TOUCH_UP, index, s.normX, s.normY);
                }
            break;
        case OS_MSG_TOUCH_DOWN:
        case OS_MSG_TOUCH_MOVE:
        case OS_MSG_TOUCH_UP:
        {
            // The touch index is a bit number in a 32-bit mask, and a shift by 32 or more is
            // undefined.
            if (msg.code >= 32)
                break;
            const uint32_t bit = 1u << msg.code;
            float x, y;
            INormalise(s, msg.x, msg.y, &x, &y);
            if (msg.type == OS_MSG_TOUCH_DOWN)
            {
                // A repeated down is dropped, as is an up without a down; moves are posted without
                // a look at the mask.
                if (s.activeTouches & bit)
                    break;
                s.activeTouches |= bit;
                IPostTouch(context, EVENT_TOUCH_DOWN, msg.code, x, y);
            }
            else if (msg.type == OS_MSG_TOUCH_MOVE)
                IPostTouch(context, EVENT_TOUCH_MOVE, msg.code, x, y);
            else if (s.activeTouches & bit)
            {
                s.activeTouches &= ~bit;
                IPostTouch(context, EVENT_TOUCH_UP, msg.code, x, y);
            }
            break;
        }
        default:
            break; // device changes, timers and unknown kinds carry nothing
    }
    MemFree(msg.data);
}

void IPostAxis(EventContext* context, uint32_t pad, uint32_t axis, float x, float y)
{
    const EventGamepadAxisMsg msg = {pad, axis, x, y};
    IPost(context, EVENT_GAMEPAD_AXIS, sizeof(msg), &msg);
}

// Posts an event for each difference between two states. Axis 0 is the left stick, 1 the right
// stick, 2 and 3 the left and right triggers, which use x only.
void IPadChanges(EventContext* context, uint32_t pad, const OsGamepadState& old,
                 const OsGamepadState& now)
{
    if (old.leftX != now.leftX || old.leftY != now.leftY)
        IPostAxis(context, pad, 0, now.leftX, now.leftY);
    if (old.rightX != now.rightX || old.rightY != now.rightY)
        IPostAxis(context, pad, 1, now.rightX, now.rightY);
    if (old.leftTrigger != now.leftTrigger)
        IPostAxis(context, pad, 2, now.leftTrigger, 0);
    if (old.rightTrigger != now.rightTrigger)
        IPostAxis(context, pad, 3, now.rightTrigger, 0);
    // Walks the changed buttons from the lowest bit up. For a change of 6 (binary 110), `bit` is 2
    // and then 4; clearing the lowest set bit each time ends the loop.
    for (uint32_t changed = old.buttons ^ now.buttons; changed; changed &= changed - 1)
    {
        const uint32_t bit = changed & (0u - changed);
        IPostWords(context,
                   (now.buttons & bit) ? EVENT_GAMEPAD_BUTTON_DOWN : EVENT_GAMEPAD_BUTTON_UP,
                   {pad, bit});
    }
}

void IPollGamepads(EventContext* context)
{
    IEventInputState& s = IState();
    for (uint32_t pad = 0; pad < OS_INPUT_MAX_GAMEPADS; ++pad)
    {
        OsGamepadState now = {};
        if (OsGamepadGetState(pad, &now))
        {
            if (!s.padConnected[pad])
            {
                // A new gamepad is compared with an empty state, so buttons already held are
                // reported as pressed, after the connected event.
                s.pads[pad] = {};
                IPostWords(context, EVENT_GAMEPAD_CONNECTED, {pad});
                s.padConnected[pad] = true;
            }
            IPadChanges(context, pad, s.pads[pad], now);
            s.pads[pad] = now;
        }
        else
        {
            // Comparing with an empty state releases whatever was held before the disconnected
            // event is posted. For a slot that stays empty both states are zero, and nothing is
            // posted.
            const OsGamepadState zero = {};
            IPadChanges(context, pad, s.pads[pad], zero);
            s.pads[pad] = zero;
            if (s.padConnected[pad])
            {
                IPostWords(context, EVENT_GAMEPAD_DISCONNECTED, {pad});
                s.padConnected[pad] = false;
            }
        }
    }
}

void IMapHookMsg(const OsMsg& msg, void* context)
{
    OsMsg copy = msg;
    IMapOsMsg((EventContext*)context, copy);
}

} // namespace

// Drains the OS messages into input records, translates those in order, then polls the gamepads
// and the hooks. The quit event goes last because the queue accepts nothing once it has been put;
// posted earlier, it would cut off the input gathered in the same pump.
void IEventOsPump(EventContext* context)
{
    int quit = 0;
    while (OsInputPumpMessage(&quit))
    {
    }
    // The translation fills only the fields of each kind: every record starts empty, so that no
    // payload of an earlier one (already freed) is taken for this one's.
    for (OsMsg msg = {}; OsInputGetMsg(&msg); msg = {})
        IMapOsMsg(context, msg);
    IPollGamepads(context);
    OsInputPollHooks(IMapHookMsg, context);
    if (quit)
        IPost(context, EVENT_QUIT);
}

// Works from the event alone, without asking the OS. A payload of the wrong size is ignored and
// leaves the state as it was. The ids handled here are those in EVENT_INPUT_IDS, so a case added
// here needs its bit there for IEventInputTracks to report it.
void IEventInputUpdate(unsigned id, unsigned bytes, const void* data)
{
    IEventInputState& s = IState();
    switch (id)
    {
        case EVENT_DPI:
            if (bytes == sizeof(s.dpi))
                MemCopy(&s.dpi, data, sizeof(s.dpi));
            break;
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP:
        {
            if (bytes != sizeof(EventKeyMsg))
                break;
            EventKeyMsg key;
            MemCopy(&key, data, sizeof(key));
            // A key out of range changes no bit, but its modifiers are still taken below.
            if (key.key < KEYS)
            {
                if (id == EVENT_KEY_DOWN)
                    ArrayBitSet(&s.keysHeld, key.key);
                else
                    BitArrayClearBit(&s.keysHeld, key.key);
            }
            s.keyModifiers = key.modifiers;
            break;
        }
        case EVENT_MOUSE_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_MOUSE_UP:
        case EVENT_MOUSE_WHEEL:
        {
            if (bytes != sizeof(EventMouseMsg))
                break;
            EventMouseMsg mouse;
            MemCopy(&mouse, data, sizeof(mouse));
            // Taken from the mask of pressed buttons, not from the `button` field, which for the
            // wheel holds the amount.
            s.buttonState = mouse.buttons;
            s.lastX = mouse.x;
            s.lastY = mouse.y;
            break;
        }
        case EVENT_CLIENT_SIZE:
            if (bytes == sizeof(s.clientSize))
                MemCopy(&s.clientSize, data, sizeof(s.clientSize));
            break;
        default:
            break;
    }
}

void IEventInputResetForTests()
{
    IEventInputState& s = IState();
    // Destroyed and rebuilt in place: the object is a function-local static, so its address must
    // stay the same, and the destructor has to run before the bit arrays are constructed anew.
    s.~IEventInputState();
    new (&s) IEventInputState;
}

// Answers from the handled events: a key whose down event is still queued does not count as down
// yet.
bool EventIsKeyDown(unsigned key)
{
    ASSERT_TEXT(key < KEYS, "key < KEYS");
    return BitArrayTestBit(&IState().keysHeld, key);
}

// Asks the OS directly, so unlike EventIsKeyDown the answer is not tied to the events handled so
// far.
bool EventIsKeyToggled(unsigned key)
{
    ASSERT_TEXT(key < KEYS, "key < KEYS");
    return OsInputIsKeyToggled(key);
}

bool EventIsMouseButtonDown(unsigned button)
{
    ASSERT_TEXT(button < BUTTONS, "button < BUTTONS");
    return (IState().buttonState >> button) & 1;
}

// Starts relative mouse mode on behalf of a pressed button; it lasts until the buttons holding it
// are released or the capture is lost. During playback it returns before it touches the OS mouse.
void EventLockMouse(unsigned button)
{
    IEventInputState& s = IState();
    ASSERT_TEXT(s.buttonState, "s_asyncState.buttonState");
    ASSERT_TEXT(button < BUTTONS, "button < BUTTONS");
    EventContext* context = IEventContextGet();
    if (context->flags & EVENT_CONTEXT_PLAYBACK)
        return;
    // The assert above looks at the handled state, this test at the OS side: the button may be up
    // already with its up event still queued, and a lock taken then would have no release to end
    // it. If the OS refuses the mode, the mask stays unchanged.
    if (!(s.pressed & (1u << button)) || !OsInputBeginRelativeMouse())
        return;
    // Only the first button announces the lock; a second one just adds its bit, taking the mask
    // from 1 to 3 for buttons 0 and 1.
    const bool wasEmpty = !s.lockMask;
    s.lockMask |= 1u << button;
    if (wasEmpty)
        IPostWords(context, EVENT_MOUSE_LOCK, {0});
}

EventPair EventGetDpi()
{
    return IState().dpi;
}

// The size from the last handled size event, zero before the first. It can lag behind the width
// and height used to normalise positions.
EventPair EventGetClientSize()
{
    return IState().clientSize;
}

uint32_t EventGetImeValue()
{
    return IState().ime.value;
}

uint32_t EventGetImeState()
{
    return IState().ime.state;
}

// Replaces both values without posting an event; the next input method state record from the OS
// overwrites them.
void EventSetImeValues(const EventImeValues& values)
{
    IState().ime = values;
}
