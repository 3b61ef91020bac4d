// Translation of one window record into an event, and relative mouse mode.
#include "Base/Os/OsX11Local.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"


// Turns one window record into at most one event: a result of 1 means that osMsg was filled, 0
// that the record was used up without an event. OsInputGetMsg calls OsInputTranslate on records in
// queue order, so the state kept here follows what has been read, not what has been queued. Button
// records drive the pointer capture through buttonMask, and display changes update the screen size
// used to scale raw motion. Relative mode decides which of two motion sources gets through: raw
// deltas while it is on, pointer positions while it is off. OsInputBeginRelativeMouse and
// OsInputEndRelativeMouse switch it and carry the saved cursor position between them.
static int16_t ILow(uint32_t v)
{
    return (int16_t)(v & 0xFFFF);
}
// The cast restores the sign: 0xFFFE0005 unpacks to x 5 and y -2.
static int16_t IHigh(uint32_t v)
{
    return (int16_t)(v >> 16);
}

// Makes the fields that an event does not set read as 0. Branches that skip this leave such fields
// as the caller passed them.
static void IClear(OsMsg* osMsg)
{
    MemZero(osMsg, sizeof(*osMsg));
}

// An event of `type` at the point packed as two signed 16-bit halves (x low, y high).
static int IPoint(OsMsg* osMsg, uint32_t type, uint32_t packed)
{
    osMsg->type = type;
    osMsg->x = ILow(packed);
    osMsg->y = IHigh(packed);
    return 1;
}

// IConvertKey sets the previous-state bit on releases as well as on repeated presses, so a key-up
// event made from its record also carries the repeat flag.
static uint32_t IRepeatFlag(const OsWinMsg& r)
{
    return (r.lParam & OS_KEY_LPARAM_PREVIOUS) ? OS_MSG_FLAG_REPEAT : 0;
}

// Records that become an event of a type alone.
static int ITranslatePlain(const OsWinMsg& r, OsMsg* osMsg)
{
    static const struct
    {
        uint32_t message, type;
    } kPlain[] = {
        {OS_WM_APP0, OS_MSG_APP0},
        {OS_WM_APP1, OS_MSG_APP1},
        {OS_WM_SETFOCUS, OS_MSG_SET_FOCUS},
        {OS_WM_KILLFOCUS, OS_MSG_KILL_FOCUS},
        {OS_WM_TIMER, OS_MSG_TIMER},
    };
    for (const auto& row : kPlain)
        if (row.message == r.message)
        {
            osMsg->type = row.type;
            return 1;
        }
    // Records with no event, such as OS_WM_PAINT, end here and are dropped.
    return 0;
}

// The private records of the input-method layer.
static int ITranslatePrivate(const OsWinMsg& r, OsMsg* osMsg)
{
    uint32_t type;
    switch (r.message)
    {
        case OS_WM_IME_OSMSG:
            if (!r.data)
                return 0;
            // The record owns a heap copy of a complete event. It is copied out whole and then
            // freed, so the poster must allocate it to suit MemFree and must not touch it after
            // posting.
            MemCopy(osMsg, r.data, sizeof(*osMsg));
            MemFree(r.data);
            return 1;
        case OS_WM_IME_CANDIDATES_CLOSED:
        case OS_WM_IME_READING_CLOSED:
            osMsg->type = r.message == OS_WM_IME_CANDIDATES_CLOSED ? OS_MSG_IME_CANDIDATES_CLOSED
                                                                   : OS_MSG_IME_READING_CLOSED;
            osMsg->code = 0;
            osMsg->flags = 0;
            return 1;
        case OS_WM_IME_COMPOSITION: type = OS_MSG_IME_COMPOSITION; break;
        case OS_WM_IME_CANDIDATES_OPENED: type = OS_MSG_IME_CANDIDATES_OPENED; break;
        case OS_WM_IME_CANDIDATES_CHANGED: type = OS_MSG_IME_CANDIDATES_CHANGED; break;
        case OS_WM_IME_READING:
        case OS_WM_IME_READING_PAYLOAD: type = OS_MSG_IME_READING; break;
        default: return 0;
    }
    // OsInputPostWindowMessage leaves data null, so these records give an event only when they
    // come through OsInputPostMsg with a payload.
    if (!r.data)
        return 0;
    osMsg->type = type;
    // The pointer itself moves into the event and is not freed here, unlike the copied event
    // above.
    osMsg->data = r.data;
    return 1;
}

static int IButton(const OsWinMsg& r, OsMsg* osMsg, uint32_t button, bool down, bool doubleClick)
{
    OsInputState& s = OsInputGetState();
    if (down)
    {
        // Capture spans the whole time that some button is down, so this test must come before the
        // bit is set. With left down, right down, left up, right up, the first record takes the
        // capture and the last one gives it back.
        if (!s.buttonMask)
            OsX11SetCapture(r.window);
        s.buttonMask |= 1u << button;
    }
    else
    {
        // The bit is cleared before the test, so that the last release sees an empty mask.
        s.buttonMask &= ~(1u << button);
        if (!s.buttonMask)
            OsX11ReleaseCapture();
    }
    IPoint(osMsg, down ? OS_MSG_BUTTON_DOWN : OS_MSG_BUTTON_UP, r.lParam);
    osMsg->code = button;
    osMsg->flags = doubleClick ? 1 : 0;
    return 1;
}

static uint32_t IXButton(const OsWinMsg& r)
{
    return (r.wParam >> 16) == 1 ? OS_BUTTON_X1 : OS_BUTTON_X2;
}

int OsInputTranslate(const OsWinMsg& r, OsMsg* osMsg)
{
    ASSERT(osMsg);
    OsInputState& s = OsInputGetState();
    switch (r.message)
    {
        case OS_WM_CLOSE:
            // The window is destroyed when the close record is read; the caller gets no event for
            // it.
            OsX11DestroyWindow(r.window);
            return 0;
        case OS_WM_DISPLAYCHANGE:
            // The size is packed as two unsigned halves, unlike the signed points, and replaces
            // the cached size that OsInputRawMotion scales by.
            s.screen[0] = (int32_t)(r.lParam & 0xFFFF);
            s.screen[1] = (int32_t)(r.lParam >> 16);
            return 0;

        case OS_WM_CHAR:
        case OS_WM_IME_CHAR:
        {
            const uint32_t unit = r.wParam & 0xFFFF;
            // Enter (13), Backspace (8), Tab (9) and other control characters reach the caller as
            // key events alone. Input-method characters are not filtered.
            if (r.message == OS_WM_CHAR && (unit < 32 || unit == 127))
                return 0;
            osMsg->type = r.message == OS_WM_CHAR ? OS_MSG_CHAR : OS_MSG_IME_CHAR;
            osMsg->code = unit;
            osMsg->flags = IRepeatFlag(r);
            return 1;
        }

        case OS_WM_KEYDOWN:
        case OS_WM_KEYUP:
        case OS_WM_SYSKEYDOWN:
        case OS_WM_SYSKEYUP:
        {
            // This virtual key marks a press that an input method has taken, so it must not act as
            // a key too.
            if (r.wParam == OS_VK_PROCESSKEY)
                return 0;
            const unsigned key = OsInputKeyFromRecord(r.wParam, r.lParam);
            // Alt+Enter and Alt+F4 keep their system meaning.
            if (r.message == OS_WM_SYSKEYDOWN && (key == OS_KEY_ENTER || key == OS_KEY_F1 + 3))
                return 0;
            // Just the press is held back for the two Alt combinations above; their release still
            // becomes a key-up event.
            const bool down = r.message == OS_WM_KEYDOWN || r.message == OS_WM_SYSKEYDOWN;
            osMsg->type = down ? OS_MSG_KEY_DOWN : OS_MSG_KEY_UP;
            osMsg->code = key;
            osMsg->flags = IRepeatFlag(r);
            return 1;
        }

        case OS_WM_DEVICECHANGE:
            if (r.wParam != OS_DEVICE_ARRIVAL && r.wParam != OS_DEVICE_REMOVE_COMPLETE)
                return 0;
            osMsg->type = OS_MSG_DEVICE_CHANGE;
            osMsg->code = r.wParam == OS_DEVICE_ARRIVAL ? 1 : 0;
            return 1;
        // The packed pair is in wParam here, not in lParam as for the other points.
        case OS_WM_DPICHANGED: return IPoint(osMsg, OS_MSG_DPI_CHANGED, r.wParam);

        case OS_WM_RAW_MOTION:
            // Raw motion is queued whether or not relative mode is on, and is dropped here while
            // it is off.
            if (!s.relative)
                return 0;
            IClear(osMsg);
            return IPoint(osMsg, OS_MSG_MOUSE_DELTA, r.lParam);

        case OS_WM_LBUTTONDOWN: return IButton(r, osMsg, OS_BUTTON_LEFT, true, false);
        case OS_WM_LBUTTONDBLCLK: return IButton(r, osMsg, OS_BUTTON_LEFT, true, true);
        case OS_WM_MBUTTONDOWN: return IButton(r, osMsg, OS_BUTTON_MIDDLE, true, false);
        case OS_WM_MBUTTONDBLCLK: return IButton(r, osMsg, OS_BUTTON_MIDDLE, true, true);
        case OS_WM_RBUTTONDOWN: return IButton(r, osMsg, OS_BUTTON_RIGHT, true, false);
        case OS_WM_RBUTTONDBLCLK: return IButton(r, osMsg, OS_BUTTON_RIGHT, true, true);
        case OS_WM_XBUTTONDOWN: return IButton(r, osMsg, IXButton(r), true, false);
        case OS_WM_XBUTTONDBLCLK: return IButton(r, osMsg, IXButton(r), true, true);
        case OS_WM_LBUTTONUP: return IButton(r, osMsg, OS_BUTTON_LEFT, false, false);
        case OS_WM_MBUTTONUP: return IButton(r, osMsg, OS_BUTTON_MIDDLE, false, false);
        case OS_WM_RBUTTONUP: return IButton(r, osMsg, OS_BUTTON_RIGHT, false, false);
        case OS_WM_XBUTTONUP: return IButton(r, osMsg, IXButton(r), false, false);

        case OS_WM_CAPTURECHANGED:
            // Without a held button there was no capture to lose. Clearing the mask makes the next
            // press take the capture again.
            if (!s.buttonMask)
                return 0;
            s.buttonMask = 0;
            osMsg->type = OS_MSG_CAPTURE_LOST;
            return 1;

        case OS_WM_MOUSELEAVE:
            s.leaveTracking = false;
            IClear(osMsg);
            osMsg->type = OS_MSG_MOUSE_LEAVE;
            return 1;
        case OS_WM_MOUSEMOVE:
            if (s.relative)
                return 0;
            // The X server reports leaving on its own; the flag keeps the arming rule visible.
            s.leaveTracking = true;
            return IPoint(osMsg, OS_MSG_MOUSE_MOVE, r.lParam);
        case OS_WM_MOUSEWHEEL:
        {
            int32_t x = ILow(r.lParam);
            int32_t y = IHigh(r.lParam);
            // Wheel records carry a screen position, while the event gives one relative to the
            // window.
            if (!OsX11ScreenToClient(r.window, &x, &y))
                return 0;
            osMsg->type = OS_MSG_WHEEL;
            osMsg->x = x;
            osMsg->y = y;
            // The sign is widened into the unsigned field: -120 is stored as 0xFFFFFF88, and a
            // reader must cast it back to int32_t.
            osMsg->code = (uint32_t)(int32_t)IHigh(r.wParam);
            return 1;
        }

        case OS_WM_MOVE: return IPoint(osMsg, OS_MSG_MOVE, r.lParam);
        case OS_WM_ACTIVATEAPP:
            osMsg->type = OS_MSG_ACTIVATE_APP;
            osMsg->code = r.wParam;
            return 1;
        case OS_WM_ACTIVATE:
            osMsg->type = OS_MSG_ACTIVATE;
            // The low half may hold different nonzero activation kinds, which all become 1.
            osMsg->code = (r.wParam & 0xFFFF) ? 1 : 0;
            return 1;
        case OS_WM_SIZE: return IPoint(osMsg, OS_MSG_SIZE, r.lParam);

        case OS_WM_TOUCH_DOWN:
        case OS_WM_TOUCH_MOVE:
        case OS_WM_TOUCH_UP:
            IClear(osMsg);
            IPoint(osMsg,
                   r.message == OS_WM_TOUCH_DOWN   ? OS_MSG_TOUCH_DOWN
                   : r.message == OS_WM_TOUCH_MOVE ? OS_MSG_TOUCH_MOVE
                                                   : OS_MSG_TOUCH_UP,
                   r.lParam);
            // This is the slot number that OsInputTouch assigned, so it can be reused once the
            // contact ends.
            osMsg->code = r.wParam;
            return 1;

        default:
            // The test relies on the input-method record numbers lying together between these two;
            // a new one must fall inside the range to reach ITranslatePrivate.
            if (r.message >= OS_WM_IME_READING_PAYLOAD && r.message <= OS_WM_IME_READING_CLOSED)
                return ITranslatePrivate(r, osMsg);
            return ITranslatePlain(r, osMsg);
    }
}

// Raw motion selected here still gives no events until relative mode begins.
void OsInputRegisterRawMouse()
{
    OsInputState& s = OsInputGetState();
    OsX11GetScreenSize(&s.screen[0], &s.screen[1]);
    OsX11SelectRawMotion();
}

int OsInputBeginRelativeMouse()
{
    OsInputState& s = OsInputGetState();
    if (s.relative)
        return 1;
    int32_t cursor[2];
    // Nothing is switched on if the X11 side refuses, so the caller can simply try again once a
    // window has the focus.
    if (!OsX11BeginRelative(cursor, s.savedCursor))
        return 0;
    if (!s.screen[0])
        OsX11GetScreenSize(&s.screen[0], &s.screen[1]);
    // The first absolute raw motion is measured from where the cursor is now.
    for (int i = 0; i < 2; ++i)
        s.lastAbsolute[i] =
            s.screen[i] ? MathRound((float)cursor[i] / (float)s.screen[i] * 65535.0f) : 0;
    s.relative = true;
    return 1;
}

void OsInputEndRelativeMouse()
{
    OsInputState& s = OsInputGetState();
    // The saved position is meaningful only after a successful begin, so an unmatched end must not
    // restore it.
    if (!s.relative)
        return;
    s.relative = false;
    OsX11EndRelative(s.savedCursor[0], s.savedCursor[1]);
}

int OsInputIsRelativeMouse()
{
    return OsInputGetState().relative ? 1 : 0;
}
