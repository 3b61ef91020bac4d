// OS input: everything the windowing system tells the game's windows, turned into one small
// uniform record, OsMsg, for the event layer.
//
// Window events arrive as OsWinMsg records: the X11 side (OsInputX11.h) converts each XEvent of a
// window into records numbered like the classic window messages below, and the input-method and
// render code post private records of their own (OS_WM_APP0 ...). Records of the game window are
// queued (OsInputPostWindowMessage, OsInputPostMsg) and translated when the event layer drains the
// queue (OsInputGetMsg); native dialog windows translate theirs at once (OsInputTranslate).
//
// Keys are identified by physical position: the scan code of the key is mapped to a virtual key
// through the US English layout, and that pair {virtual key, extended} is looked up in a fixed
// table of key codes (OS_KEY_*): letters 65..90, digits 48..57, F1..F12 32..43, number pad
// 95..104; 116 for a key the table does not know.
//
// Everything here runs on the thread that owns the windows and pumps their events; the queue and
// the input state are unlocked process-wide state. Queueing does not allocate once the queue has
// grown; key lookups are binary searches.
#pragma once

#include "Base/Rtl/Types.h"

// The event record handed to the event layer. A translation writes only the fields its kind
// lists; kinds marked "cleared first" zero the record before filling it.
struct OsMsg
{
    uint32_t type;  // OsMsgType
    int32_t x;
    int32_t y;
    uint32_t code;
    uint32_t flags;
    void* data;     // payload block (input-method kinds); the receiver frees it with MemFree
};

enum OsMsgType : uint32_t
{
    OS_MSG_CHAR = 0,                    // code = UTF-16 unit, flags = 0x4000 on auto-repeat
    OS_MSG_DEVICE_CHANGE = 1,           // code = 1 arrival, 0 removal
    OS_MSG_APP0 = 2,
    OS_MSG_APP1 = 3,
    OS_MSG_DPI_CHANGED = 4,             // x, y = DPI
    OS_MSG_IME_CANDIDATES_CHANGED = 5,  // data = candidate payload
    OS_MSG_IME_CANDIDATES_OPENED = 6,   // data = candidate payload
    OS_MSG_IME_CANDIDATES_CLOSED = 7,   // code = flags = 0
    OS_MSG_IME_CHAR = 8,                // as OS_MSG_CHAR
    OS_MSG_IME_STATE = 9,               // x = source, code = on bit | indicator << 16, flags = language
    OS_MSG_IME_READING = 10,            // data = reading payload
    OS_MSG_IME_READING_CLOSED = 11,     // code = flags = 0
    OS_MSG_IME_SELECTION = 12,          // x = caret, code = selection start, flags = selection end
    OS_MSG_IME_COMPOSITION = 13,        // data = composition payload
    OS_MSG_KEY_DOWN = 14,               // code = key code, flags = 0x4000 on auto-repeat
    OS_MSG_KEY_UP = 15,                 // code = key code, flags = 0x4000
    OS_MSG_KILL_FOCUS = 16,
    OS_MSG_MOUSE_DELTA = 17,            // cleared first; x, y = relative motion
    OS_MSG_BUTTON_DOWN = 18,            // x, y = client position, code = button, flags = 1 double click
    OS_MSG_MOUSE_LEAVE = 19,            // cleared first
    OS_MSG_MOUSE_MOVE = 20,             // x, y = client position
    OS_MSG_BUTTON_UP = 21,              // x, y, code as button down, flags = 0
    OS_MSG_CAPTURE_LOST = 22,
    OS_MSG_WHEEL = 23,                  // x, y = client position, code = signed wheel delta
    OS_MSG_MOVE = 24,                   // x, y = window position
    OS_MSG_RESERVED_25 = 25,            // never produced
    OS_MSG_ACTIVATE_APP = 26,           // code = 1 activated, 0 deactivated
    OS_MSG_ACTIVATE = 27,               // code = 1 activated, 0 deactivated
    OS_MSG_SET_FOCUS = 28,
    OS_MSG_SIZE = 29,                   // x = width, y = height
    OS_MSG_TIMER = 30,
    OS_MSG_RESERVED_31 = 31,            // never produced
    OS_MSG_TOUCH_DOWN = 32,             // cleared first; x, y = client position, code = touch slot
    OS_MSG_TOUCH_MOVE = 33,
    OS_MSG_TOUCH_UP = 34,
    OS_MSG_TYPES = 35,
};

constexpr uint32_t OS_MSG_FLAG_REPEAT = 0x4000;

// Mouse buttons (OsMsg.code of the button kinds).
enum : uint32_t
{
    OS_BUTTON_LEFT = 0,
    OS_BUTTON_MIDDLE = 1,
    OS_BUTTON_RIGHT = 2,
    OS_BUTTON_X1 = 3,
    OS_BUTTON_X2 = 4,
};

// Key codes with a name of their own (the rest: letters and digits are their characters,
// OS_KEY_F1 + n, OS_KEY_NUMPAD0 + n).
enum : uint32_t
{
    OS_KEY_ALT = 0,
    OS_KEY_CTRL = 1,
    OS_KEY_SHIFT = 2,
    OS_KEY_QUOTE = 3,
    OS_KEY_BACKSLASH = 4,
    OS_KEY_CAPS_LOCK = 5,
    OS_KEY_COMMA = 6,
    OS_KEY_MINUS = 7,
    OS_KEY_EQUALS = 8,
    OS_KEY_ESCAPE = 9,
    OS_KEY_LEFT_BRACKET = 10,
    OS_KEY_NUM_LOCK = 11,
    OS_KEY_PERIOD = 12,
    OS_KEY_RIGHT_BRACKET = 13,
    OS_KEY_SEMICOLON = 14,
    OS_KEY_SLASH = 15,
    OS_KEY_PRINT_SCREEN = 16,
    OS_KEY_GRAVE = 17,
    OS_KEY_BACKSPACE = 18,
    OS_KEY_DELETE = 19,
    OS_KEY_ENTER = 20,
    OS_KEY_SPACE = 21,
    OS_KEY_TAB = 22,
    OS_KEY_END = 23,
    OS_KEY_HOME = 24,
    OS_KEY_INSERT = 25,
    OS_KEY_PAGE_DOWN = 26,
    OS_KEY_PAGE_UP = 27,
    OS_KEY_DOWN = 28,
    OS_KEY_LEFT = 29,
    OS_KEY_RIGHT = 30,
    OS_KEY_UP = 31,
    OS_KEY_F1 = 32,           // .. F12 = 43
    OS_KEY_NUMPAD_ADD = 91,
    OS_KEY_NUMPAD_DECIMAL = 92,
    OS_KEY_NUMPAD_DIVIDE = 93,
    OS_KEY_NUMPAD_MULTIPLY = 94,
    OS_KEY_NUMPAD0 = 95,      // .. NUMPAD9 = 104
    OS_KEY_NUMPAD_ENTER = 105,
    OS_KEY_NUMPAD_SUBTRACT = 106,
    OS_KEY_KANA = 112,
    OS_KEY_KANJI = 113,
    OS_KEY_RIGHT_ALT = 114,
    OS_KEY_RIGHT_CTRL = 115,
    OS_KEY_UNKNOWN = 116,
};

// The queued window record. Window events use the classic window-message numbers (OS_WM_*), so
// that every source of records, the input-method and render code included, speaks one format.
struct OsWinMsg
{
    uintptr_t window;  // native window handle
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
    void* data;        // 0 for window events; the payload of the private input-method records
};

// Window-message numbers of the records (the meaning of wParam and lParam follows the classic
// messages: positions pack x in the low and y in the high 16 bits of lParam; key records carry
// the scan code in bits 16..23, the extended flag in bit 24 and the previous-state flag in bit 30
// of lParam, and the virtual key in wParam).
enum : uint32_t
{
    OS_WM_DESTROY = 0x0002,
    OS_WM_MOVE = 0x0003,
    OS_WM_SIZE = 0x0005,
    OS_WM_ACTIVATE = 0x0006,
    OS_WM_SETFOCUS = 0x0007,
    OS_WM_KILLFOCUS = 0x0008,
    OS_WM_PAINT = 0x000F,
    OS_WM_CLOSE = 0x0010,
    OS_WM_QUIT = 0x0012,
    OS_WM_ACTIVATEAPP = 0x001C,
    OS_WM_DISPLAYCHANGE = 0x007E,
    OS_WM_INPUT = 0x00FF,
    OS_WM_KEYDOWN = 0x0100,
    OS_WM_KEYUP = 0x0101,
    OS_WM_CHAR = 0x0102,
    OS_WM_SYSKEYDOWN = 0x0104,
    OS_WM_SYSKEYUP = 0x0105,
    OS_WM_SYSCHAR = 0x0106,
    OS_WM_TIMER = 0x0113,
    OS_WM_MOUSEMOVE = 0x0200,
    OS_WM_LBUTTONDOWN = 0x0201,
    OS_WM_LBUTTONUP = 0x0202,
    OS_WM_LBUTTONDBLCLK = 0x0203,
    OS_WM_RBUTTONDOWN = 0x0204,
    OS_WM_RBUTTONUP = 0x0205,
    OS_WM_RBUTTONDBLCLK = 0x0206,
    OS_WM_MBUTTONDOWN = 0x0207,
    OS_WM_MBUTTONUP = 0x0208,
    OS_WM_MBUTTONDBLCLK = 0x0209,
    OS_WM_MOUSEWHEEL = 0x020A,
    OS_WM_XBUTTONDOWN = 0x020B,
    OS_WM_XBUTTONUP = 0x020C,
    OS_WM_XBUTTONDBLCLK = 0x020D,
    OS_WM_DEVICECHANGE = 0x0219,
    OS_WM_CAPTURECHANGED = 0x0215,
    OS_WM_TOUCH = 0x0240,
    OS_WM_MOUSELEAVE = 0x02A3,
    OS_WM_DPICHANGED = 0x02E0,

    // Private records.
    OS_WM_APP0 = 0x8000,                 // render back ends: application notice 0
    OS_WM_APP1 = 0x8001,                 // render back ends: application notice 1
    OS_WM_IME_READING_PAYLOAD = 0x8002,  // input method: reading string, data = payload
    OS_WM_IME_CHAR = 0x8003,             // input method: character (fields as OS_WM_CHAR)
    OS_WM_IME_OSMSG = 0x8004,            // data = a complete OsMsg block, delivered unchanged
    OS_WM_IME_COMPOSITION = 0x8005,      // data = composition payload
    OS_WM_IME_CANDIDATES_OPENED = 0x8006,
    OS_WM_IME_CANDIDATES_CHANGED = 0x8007,
    OS_WM_IME_CANDIDATES_CLOSED = 0x8008,
    OS_WM_IME_READING = 0x8009,          // data = reading payload
    OS_WM_IME_READING_CLOSED = 0x800A,
    OS_WM_RAW_MOTION = 0x800B,           // lParam = dx (low 16 bits), dy (high 16 bits)
    OS_WM_TOUCH_DOWN = 0x800C,           // wParam = touch slot, lParam = client x, y
    OS_WM_TOUCH_UP = 0x800D,
    OS_WM_TOUCH_MOVE = 0x800E,
};

// Device-change wParam values that translate into OS_MSG_DEVICE_CHANGE.
constexpr uint32_t OS_DEVICE_ARRIVAL = 0x8000;
constexpr uint32_t OS_DEVICE_REMOVE_COMPLETE = 0x8004;

// ---- Queue and translation ----------------------------------------------------------------

// Called for every event of the game window: the record is shown to the input-method layer and
// queued (a close record remembers its place so that compaction never loses it). Returns non-zero
// when the window must not process the event any further.
int OsInputPostWindowMessage(uintptr_t window, uint32_t message, uint32_t wParam, uint32_t lParam);
// Appends a caller-built record (private records, the window's first DPI record). Returns 1.
int OsInputPostMsg(const OsWinMsg& record);
// Pops records until one translates into an event: 1 with osMsg filled, 0 when the queue is empty.
int OsInputGetMsg(OsMsg* osMsg);
// Translates one record: 1 when an event was produced.
int OsInputTranslate(const OsWinMsg& record, OsMsg* osMsg);
// Processes at most one waiting window event (input-method filter, then the window's procedure);
// 0 when none was waiting. Sets *quit to 1 once OsInputPostQuit was called.
int OsInputPumpMessage(int* quit);
// Asks the next pump call to report quit.
void OsInputPostQuit();
// Once per presented frame: drops records already read, and records still unread two
// compactions after they were queued; a dropped close record still destroys the window. A key or
// button release whose press was delivered is never dropped, so no key stays held.
void OsInputCompactQueue(uintptr_t window);

// ---- Raw device input -----------------------------------------------------------------------

// Raw pointer motion: a relative device reports its motion, an absolute one its position scaled
// to 0..65535 over the screen; either becomes one OS_WM_RAW_MOTION record (queued), which
// produces OS_MSG_MOUSE_DELTA while relative mode is on.
void OsInputRawMotion(uintptr_t window, bool absolute, int32_t x, int32_t y);

// One touch contact report; positions are screen coordinates in hundredths of a pixel.
struct OsTouchInput
{
    uint32_t id;
    uint32_t flags;  // OS_TOUCH_*
    int32_t x;
    int32_t y;
};
enum : uint32_t
{
    OS_TOUCH_MOVE = 1,
    OS_TOUCH_DOWN = 2,
    OS_TOUCH_UP = 4,
};
// Gives each contact a slot (the lowest free one on contact) and queues a touch record per
// report; an up or move of an unknown contact is skipped. Returns 0 when count is 0.
int OsInputTouch(uintptr_t window, const OsTouchInput* inputs, unsigned count);

// ---- Mouse and keyboard state --------------------------------------------------------------

// Reads the screen size and asks for raw mouse motion. Called once when the game window exists.
void OsInputRegisterRawMouse();
// Relative (mouse-look) mode: the cursor is hidden and held inside the focused window, and motion
// arrives as OS_MSG_MOUSE_DELTA. Begin fails (0) unless one of our windows has the focus.
int OsInputBeginRelativeMouse();
void OsInputEndRelativeMouse();
int OsInputIsRelativeMouse();
// Physical state now, for OS_KEY_ALT, OS_KEY_CTRL, OS_KEY_SHIFT, OS_KEY_SPACE and OS_KEY_RIGHT.
bool OsInputIsKeyDownAsync(unsigned key);
// State as of the events pumped so far, for OS_KEY_SHIFT.
bool OsInputIsKeyDown(unsigned key);
// Toggle state, for OS_KEY_CAPS_LOCK.
bool OsInputIsKeyToggled(unsigned key);
// The character the key at that physical position produces in the current layout (upper case
// for letters), for key names; 0 when unknown.
unsigned OsInputGetKeyChar(unsigned key);

// Key-table lookups: the key code of {US virtual key, extended} (OS_KEY_UNKNOWN when absent) and
// the US virtual key of a key code (0 when absent).
unsigned OsInputKeyFromVirtualKey(unsigned virtualKey, bool extended);
unsigned OsInputVirtualKeyFromKey(unsigned key, bool* extended);

// ---- Hooks ----------------------------------------------------------------------------------

// Platform overlays that deliver events of their own and can show an on-screen keyboard.
class OsInputHook
{
public:
    using Callback = void (*)(const OsMsg& osMsg, void* context);
    virtual void Poll(Callback callback, void* context) = 0;
    virtual bool IsAvailable() = 0;
    // Shows an on-screen keyboard next to {left, top, right, bottom}; true when shown.
    virtual bool OskShow(const float rect[4]) = 0;
    virtual void OskHide() = 0;

protected:
    ~OsInputHook() = default;
};

// Hooks are kept by priority, highest first; a new hook goes after those of equal priority.
void OsInputAddHook(OsInputHook* hook, int priority);
void OsInputRemoveHook(OsInputHook* hook);
void OsInputPollHooks(OsInputHook::Callback callback, void* context);
bool OsInputOskShow(const float rect[4]);
void OsInputOskHide();

// ---- Tests ----------------------------------------------------------------------------------

// Empties the queue and clears the input state (not the hooks or the X11 connection).
void OsInputResetForTests();
// Bytes queued and the read offset, for compaction tests.
unsigned OsInputQueueBytesForTests();
