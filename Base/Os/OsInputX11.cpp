// X11 events into window records.
#include "Base/Os/OsX11Local.h"
#include "Base/Rtl/Array.h"
#include "Platform/Ime/ImeXim.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

namespace
{

// X keycodes are Linux input codes + 8. Codes 1..88 are the set-1 scan codes themselves; the
// rest that the key table knows are listed with their scan code (extended in bit 8).
struct CodeRow
{
    uint8_t linuxCode;
    // Sixteen bits wide because the extended flag sits above the scan byte: 0x11C is scan 0x1C
    // plus 0x100.
    uint16_t scanExt;
};
// Both lookups search this table before falling back to the identity range, which matters for Num
// Lock: its code 69 lies within 1..88, but scan 0x45 without the flag belongs to Pause.
constexpr CodeRow kLinuxExtra[] = {
    {69, 0x145},  // Num Lock: extended 0x45
    {93, 0x070},  // Katakana/Hiragana
    {96, 0x11C},  // number-pad Enter
    {97, 0x11D},  // right Ctrl
    {98, 0x135},  // number-pad divide
    {99, 0x137},  // Print Screen
    {100, 0x138}, // right Alt
    {102, 0x147}, {103, 0x148}, {104, 0x149}, {105, 0x14B}, {106, 0x14D},
    {107, 0x14F}, {108, 0x150}, {109, 0x151}, {110, 0x152}, {111, 0x153},
    {119, 0x045}, // Pause: 0x45 without the extended flag
    {122, 0x0F2}, // Hangul
    {123, 0x0F1}, // Hanja
    {125, 0x15B}, {126, 0x15C}, {127, 0x15D}, // Windows keys, menu key
};

constexpr unsigned LINUX_KEY_SYSRQ = 99;
constexpr unsigned LINUX_KEY_PAUSE = 119;

// Keycode 36 is code 28 and gives 0x1C, while keycode 104 is code 96 and gives 0x11C from the
// table. The test for values under 8 stops the subtraction from wrapping; 0 means no scan code.
unsigned IScanExtOfKeycode(unsigned keycode)
{
    if (keycode < 8)
        return 0;
    const unsigned code = keycode - 8;
    for (const CodeRow& row : kLinuxExtra)
        if (row.linuxCode == code)
            return row.scanExt;
    return (code >= 1 && code <= 88) ? code : 0;
}

// The inverse of IScanExtOfKeycode: 0x11C gives 104. An extended code that is not in the table
// gives 0, because the identity range holds plain codes alone.
unsigned IKeycodeOfScanExt(unsigned scanExt)
{
    for (const CodeRow& row : kLinuxExtra)
        if (row.scanExt == scanExt)
            return row.linuxCode + 8u;
    return (scanExt >= 1 && scanExt <= 88) ? scanExt + 8 : 0;
}

// Per-window tracking: geometry (to report only changes) and the last click (double clicks).
struct WindowTrack
{
    Window window;
    int x, y, width, height;
};

struct ConvertState
{
    // Four words cover keycodes 0..255. The bit helpers allow for eight words, so callers must
    // mask the keycode to eight bits first.
    uint64_t keysHeld[4] = {}; // by X keycode
    TArray<WindowTrack> windows{8};
    // Zero means that there is no earlier click to pair with.
    Window clickWindow = 0;
    unsigned clickButton = 0;
    Time clickTime = 0;
    int clickX = 0, clickY = 0;
    // Raw motion names no window of its own, so IPostInputExtension sends it to this one.
    Window focusWindow = 0;
};

ConvertState& IConvert()
{
    static ConvertState s_convert;
    return s_convert;
}

// The reference points into the array, so do not hold it across another call that may add a
// window.
WindowTrack& ITrack(Window window)
{
    TArray<WindowTrack>& windows = IConvert().windows;
    for (WindowTrack& t : windows)
        if (t.window == window)
            return t;
    // These starting values match no real geometry, so the first configure event reports both a
    // size and a position.
    windows.Add({window, INT32_MIN, INT32_MIN, -1, -1});
    return *windows.Top();
}

// Packs two signed 16-bit halves, which ILow and IHigh unpack. Narrowing x first keeps its sign
// bits out of y: x -1 and y 5 give 0x0005FFFF.
uint32_t IPack(int x, int y)
{
    return ((uint32_t)(uint16_t)(int16_t)y << 16) | (uint16_t)(int16_t)x;
}

// X numbers the middle button 2 and the right button 3, hence the crossed bits. X reports the
// state from just before the event, so a press does not include its own button.
uint32_t IMouseKeys(unsigned state)
{
    uint32_t keys = 0;
    if (state & Button1Mask)
        keys |= 0x1;
    if (state & Button3Mask)
        keys |= 0x2;
    if (state & ShiftMask)
        keys |= 0x4;
    if (state & ControlMask)
        keys |= 0x8;
    if (state & Button2Mask)
        keys |= 0x10;
    return keys;
}

// Characters a key press types, as UTF-16 units.
unsigned ILookupChars(const XKeyEvent& key, char16_t* out, unsigned max)
{
    // The lookups take a non-const event, so they work on a copy.
    XKeyEvent copy = key;
    // An input method's context looks the key up first.
    unsigned fromInputMethod = 0;
    // When the input method handles the key its count is final, even 0, and the plain lookup must
    // not type the key a second time.
    if (ImeXimLookup(&copy, out, max, &fromInputMethod))
        return fromInputMethod;
    char buffer[32];
    KeySym keysym = NoSymbol;
    const int bytes = XLookupString(&copy, buffer, sizeof(buffer), &keysym, nullptr);
    unsigned n = 0;
    if (bytes > 0)
    {
        // XLookupString gives Latin-1, which is the first block of Unicode.
        for (int i = 0; i < bytes && n < max; ++i)
            out[n++] = (char16_t)(uint8_t)buffer[i];
    }
    else if (keysym == XK_ISO_Left_Tab && n < max)
        out[n++] = u'\t'; // Shift+Tab still types a tab
    else if ((keysym & 0xFF000000) == 0x01000000)
    {
        // Keysyms of the form 0x01xxxxxx hold a Unicode code point in the low 24 bits. U+1F600
        // leaves 0xF600 after the subtraction and becomes the pair 0xD83D, 0xDE00. A pair is
        // written only if both units fit.
        const uint32_t ucs = (uint32_t)keysym & 0x00FFFFFF;
        if (ucs < 0x10000 && n < max)
            out[n++] = (char16_t)ucs;
        else if (ucs < 0x110000 && n + 1 < max)
        {
            out[n++] = (char16_t)(0xD800 + ((ucs - 0x10000) >> 10));
            out[n++] = (char16_t)(0xDC00 + ((ucs - 0x10000) & 0x3FF));
        }
    }
    return n;
}

// Writes the key record first and then, for a press, one record per typed UTF-16 unit, so a
// key-down comes ahead of its characters.
unsigned IConvertKey(const XKeyEvent& key, bool press, OsWinMsg* records, unsigned max)
{
    ConvertState& c = IConvert();
    const unsigned keycode = key.keycode & 0xFF;
    const unsigned scanExt = IScanExtOfKeycode(keycode);
    const unsigned code = keycode >= 8 ? keycode - 8 : 0;
    unsigned virtualKey;
    // Print Screen and Pause are told apart by key code because the lookup below sees just the low
    // scan byte, which they share with number-pad multiply (0x37) and Num Lock (0x45).
    if (code == LINUX_KEY_SYSRQ)
        virtualKey = OS_VK_SNAPSHOT;
    else if (code == LINUX_KEY_PAUSE)
        virtualKey = OS_VK_PAUSE;
    else
        virtualKey = OsInputScanToVirtualKey(scanExt & 0xFF);

    // Read before the bit is overwritten: a press that finds it already set is a repeat.
    const bool held = OsInputBitTest(c.keysHeld, keycode);
    OsInputBitSet(c.keysHeld, keycode, press);

    const bool alt = (key.state & Mod1Mask) != 0;
    const bool ctrl = (key.state & ControlMask) != 0;
    // Alt combinations and F10 are system keys, as the game's key rules expect.
    const bool system = !ctrl && (alt || virtualKey == OS_VK_MENU || virtualKey == OS_VK_F10);

    // The low bits hold a repeat count of 1 and bits 16..23 the scan byte. Pressing number-pad
    // Enter (0x11C) gives 0x011C0001, and releasing it gives 0xC11C0001.
    uint32_t lParam = 1 | ((scanExt & 0xFF) << 16) | ((scanExt & 0x100) ? OS_KEY_LPARAM_EXTENDED : 0);
    if (alt)
        lParam |= OS_KEY_LPARAM_ALT;
    if (!press)
        lParam |= OS_KEY_LPARAM_PREVIOUS | OS_KEY_LPARAM_RELEASE;
    else if (held)
        lParam |= OS_KEY_LPARAM_PREVIOUS;

    unsigned n = 0;
    const Window window = key.window;
    if (press)
        records[n++] = {window, system ? OS_WM_SYSKEYDOWN : OS_WM_KEYDOWN, virtualKey, lParam, nullptr};
    else
        records[n++] = {window, system ? OS_WM_SYSKEYUP : OS_WM_KEYUP, virtualKey, lParam, nullptr};
    if (press)
    {
        char16_t chars[OS_X11_MAX_RECORDS];
        // One record is already used, so at most max - 1 characters are asked for. The local
        // buffer fits as long as max is no more than OS_X11_MAX_RECORDS + 1.
        const unsigned count = ILookupChars(key, chars, max > 1 ? max - 1 : 0);
        for (unsigned i = 0; i < count && n < max; ++i)
            records[n++] = {window, system ? OS_WM_SYSCHAR : OS_WM_CHAR, chars[i], lParam, nullptr};
    }
    return n;
}

unsigned IConvertButton(const XButtonEvent& b, bool press, OsWinMsg* records)
{
    ConvertState& c = IConvert();
    const uint32_t keys = IMouseKeys(b.state);
    uint32_t message;
    uint32_t wParam = keys;
    switch (b.button)
    {
        case Button1: message = press ? OS_WM_LBUTTONDOWN : OS_WM_LBUTTONUP; break;
        case Button2: message = press ? OS_WM_MBUTTONDOWN : OS_WM_MBUTTONUP; break;
        case Button3: message = press ? OS_WM_RBUTTONDOWN : OS_WM_RBUTTONUP; break;
        case 8:
        case 9:
            message = press ? OS_WM_XBUTTONDOWN : OS_WM_XBUTTONUP;
            // Both side buttons share one message, and the high half of wParam says which it is: 1
            // for button 8, 2 for button 9.
            wParam |= (b.button == 8 ? 1u : 2u) << 16;
            break;
        case Button4:
        case Button5:
            // X reports a wheel notch as a press and a release of button 4 or 5; ignoring the
            // release counts it once.
            if (!press)
                return 0;
            // One wheel notch is 120 units; the point is in screen coordinates.
            records[0] = {b.window, OS_WM_MOUSEWHEEL,
                          ((uint32_t)(uint16_t)(int16_t)(b.button == Button4 ? 120 : -120) << 16) | keys,
                          IPack(b.x_root, b.y_root), nullptr};
            return 1;
        default:
            return 0;
    }
    if (press)
    {
        // A second press of the same button soon and near enough is a double click.
        const bool doubleClick = c.clickWindow == b.window && c.clickButton == b.button &&
                                 b.time - c.clickTime <= 500 && b.x - c.clickX <= 2 &&
                                 c.clickX - b.x <= 2 && b.y - c.clickY <= 2 && c.clickY - b.y <= 2;
        if (doubleClick)
        {
            // Depends on the down, up and double-click numbers of a button being consecutive.
            message += 2; // the double-click number follows the up number
            // Forgetting the click stops a third press from pairing with the second: presses at 0,
            // 200 and 400 ms give down, double click, down.
            c.clickWindow = 0;
        }
        else
        {
            c.clickWindow = b.window;
            c.clickButton = b.button;
            c.clickTime = b.time;
            c.clickX = b.x;
            c.clickY = b.y;
        }
    }
    records[0] = {b.window, message, wParam, IPack(b.x, b.y), nullptr};
    return 1;
}

// Compares the event with the tracked geometry and reports only what differs, with size before
// position. An unchanged configure event gives no records.
unsigned IConvertConfigure(const XConfigureEvent& e, OsWinMsg* records, unsigned max)
{
    WindowTrack& t = ITrack(e.window);
    unsigned n = 0;
    if (e.width != t.width || e.height != t.height)
    {
        t.width = e.width;
        t.height = e.height;
        records[n++] = {e.window, OS_WM_SIZE, 0, IPack(e.width, e.height), nullptr};
    }
    // The client area's screen position, whatever frame a window manager put around it.
    int x = e.x, y = e.y;
    Window child;
    // The lock is held until the method returns, so it covers the display lookup and the
    // coordinate request.
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    // Once a window manager has put the window inside a frame, the event's own x and y can be
    // relative to that frame. They serve just when there is no display.
    if (display)
        XTranslateCoordinates(display, e.window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    if ((x != t.x || y != t.y) && n < max)
    {
        t.x = x;
        t.y = y;
        records[n++] = {e.window, OS_WM_MOVE, 0, IPack(x, y), nullptr};
    }
    return n;
}

} // namespace

unsigned OsInputX11Convert(const XEvent& event, OsWinMsg* records, unsigned max)
{
    // A focus change writes three records without checking for room, so a smaller buffer is
    // refused for all events.
    if (max < 3)
        return 0;
    ConvertState& c = IConvert();
    const OsX11Info& info = OsX11GetInfo();
    switch (event.type)
    {
        case KeyPress:
        case KeyRelease:
            return IConvertKey(event.xkey, event.type == KeyPress, records, max);
        case ButtonPress:
        case ButtonRelease:
            return IConvertButton(event.xbutton, event.type == ButtonPress, records);
        case MotionNotify:
            records[0] = {event.xmotion.window, OS_WM_MOUSEMOVE, IMouseKeys(event.xmotion.state),
                          IPack(event.xmotion.x, event.xmotion.y), nullptr};
            return 1;
        case LeaveNotify:
            // Another client taking the pointer ends our capture; otherwise the pointer left.
            records[0] = {event.xcrossing.window,
                          event.xcrossing.mode == NotifyGrab ? OS_WM_CAPTURECHANGED : OS_WM_MOUSELEAVE,
                          0, 0, nullptr};
            return 1;
        case FocusIn:
        case FocusOut:
        {
            const XFocusChangeEvent& f = event.xfocus;
            // Grabs move the focus for a moment, and the other two details concern the pointer or
            // a child window. Reporting them would show activation changes that did not happen for
            // this window.
            if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyPointer ||
                f.detail == NotifyInferior)
                return 0;
            const uint32_t on = event.type == FocusIn ? 1 : 0;
            if (on)
            {
                c.focusWindow = f.window;
                records[0] = {f.window, OS_WM_ACTIVATEAPP, 1, 0, nullptr};
                records[1] = {f.window, OS_WM_ACTIVATE, 1, 0, nullptr};
                records[2] = {f.window, OS_WM_SETFOCUS, 0, 0, nullptr};
            }
            else
            {
                // A late focus-out of an old window must not erase the window that has gained the
                // focus since.
                if (c.focusWindow == f.window)
                    c.focusWindow = 0;
                records[0] = {f.window, OS_WM_ACTIVATE, 0, 0, nullptr};
                records[1] = {f.window, OS_WM_ACTIVATEAPP, 0, 0, nullptr};
                records[2] = {f.window, OS_WM_KILLFOCUS, 0, 0, nullptr};
            }
            return 3;
        }
        case ConfigureNotify:
            // An event that a parent receives about its child has different event and window
            // fields and is skipped.
            if (event.xconfigure.event != event.xconfigure.window)
                return 0;
            return IConvertConfigure(event.xconfigure, records, max);
        case Expose:
            // A nonzero count means that more expose events follow, so a run of them ends in a
            // single paint record.
            if (event.xexpose.count)
                return 0;
            records[0] = {event.xexpose.window, OS_WM_PAINT, 0, 0, nullptr};
            return 1;
        case ClientMessage:
            // This is the window manager's request to close. The window still exists and goes when
            // the resulting OS_WM_CLOSE record is translated.
            if (event.xclient.message_type == info.wmProtocols && event.xclient.format == 32 &&
                (Atom)event.xclient.data.l[0] == info.wmDeleteWindow)
            {
                records[0] = {event.xclient.window, OS_WM_CLOSE, 0, 0, nullptr};
                return 1;
            }
            return 0;
        case DestroyNotify:
        {
            if (event.xdestroywindow.event != event.xdestroywindow.window)
                return 0;
            const Window window = event.xdestroywindow.window;
            TArray<WindowTrack>& windows = c.windows;
            for (unsigned i = 0; i < windows.Count(); ++i)
                if (windows[i].window == window)
                {
                    // The server can use a window id again, and stale geometry would then hide the
                    // new window's first size or move. The loop must stop here because the removal
                    // changes the array being walked.
                    windows.DeleteUnordered(i);
                    break;
                }
            if (c.focusWindow == window)
                c.focusWindow = 0;
            records[0] = {window, OS_WM_DESTROY, 0, 0, nullptr};
            return 1;
        }
        default:
            return 0;
    }
}

// Gives the focus as of the last converted event without asking the server; 0 means that no
// tracked window has it.
Window OsX11FocusWindow()
{
    return IConvert().focusWindow;
}

void OsX11ResetConvert()
{
    ConvertState& c = IConvert();
    MemZero(c.keysHeld, sizeof(c.keysHeld));
    c.windows.Clear();
    // Clearing the window is enough, since a double click needs it to match before the other click
    // fields count.
    c.clickWindow = 0;
    c.focusWindow = 0;
}

unsigned OsX11KeycodeOfScanExt(unsigned scanExt)
{
    return IKeycodeOfScanExt(scanExt);
}

unsigned OsInputX11KeycodeOfKey(unsigned key)
{
    // Print Screen skips the scan tables and gives keycode 107 directly.
    if (key == OS_KEY_PRINT_SCREEN)
        return LINUX_KEY_SYSRQ + 8;
    const unsigned scanExt = OsInputScanExtOfKey(key);
    return scanExt ? IKeycodeOfScanExt(scanExt) : 0;
}

// Raw motion and touch of the input extension.
static void IPostInputExtension(const XEvent& event)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    const OsX11Info& info = OsX11GetInfo();
    // Generic events are shared by several extensions, so the opcode must match before the cookie
    // can be read as input-extension data.
    if (!display || event.xcookie.extension != info.xiOpcode)
        return;
    XGenericEventCookie cookie = event.xcookie;
    // Data that is already present belongs to the caller. Just data fetched here is freed at the
    // end.
    const bool fetched = cookie.data != nullptr;
    if (!fetched && !XGetEventData(display, &cookie))
        return;

    if (cookie.evtype == XI_RawMotion)
    {
        const XIRawEvent* raw = (const XIRawEvent*)cookie.data;
        const Window window = OsX11FocusWindow();
        double v[2] = {0, 0};
        const double* value = raw->raw_values;
        // raw_values is packed and holds entries for the set axes alone, so the pointer advances
        // only on a set bit. If just axis 1 is set, the first value goes to v[1].
        for (int axis = 0; axis < 2 && axis < raw->valuators.mask_len * 8; ++axis)
            if (XIMaskIsSet(raw->valuators.mask, axis))
                v[axis] = *value++;
        OsX11Axes axes;
        if (window && OsX11GetPointerAxes(raw->sourceid, &axes))
        {
            // Relative deltas are rounded away from zero by adding or subtracting 0.5 before the
            // truncating cast, so -1.6 becomes -2.
            if (axes.absolute)
            {
                int32_t scaled[2];
                for (int i = 0; i < 2; ++i)
                {
                    // Maps the device range to 0..65535: 1024 in a range of 0..4095 gives 16388.
                    // An empty range gives 0 instead of a division by zero.
                    const double range = axes.max[i] - axes.min[i];
                    scaled[i] = range > 0 ? (int32_t)((v[i] - axes.min[i]) / range * 65535.0 + 0.5) : 0;
                }
                OsInputRawMotion(window, true, scaled[0], scaled[1]);
            }
            else
                OsInputRawMotion(window, false, (int32_t)(v[0] < 0 ? v[0] - 0.5 : v[0] + 0.5),
                                 (int32_t)(v[1] < 0 ? v[1] - 0.5 : v[1] + 0.5));
        }
    }
    else if (cookie.evtype == XI_TouchBegin || cookie.evtype == XI_TouchUpdate ||
             cookie.evtype == XI_TouchEnd)
    {
        const XIDeviceEvent* touch = (const XIDeviceEvent*)cookie.data;
        OsTouchInput input;
        input.id = (uint32_t)touch->detail;
        input.flags = cookie.evtype == XI_TouchBegin    ? OS_TOUCH_DOWN
                      : cookie.evtype == XI_TouchUpdate ? OS_TOUCH_MOVE
                                                        : OS_TOUCH_UP;
        // OsInputTouch expects hundredths of a pixel in screen coordinates and divides them out
        // again.
        input.x = (int32_t)(touch->root_x * 100.0);
        input.y = (int32_t)(touch->root_y * 100.0);
        OsInputTouch(touch->event, &input, 1);
    }
    if (!fetched)
        XFreeEventData(display, &cookie);
}

void OsInputX11PostEvent(const XEvent& event, void* context)
{
    // Generic events take their own path because OsInputX11Convert has no case for them and would
    // drop them.
    if (event.type == GenericEvent)
    {
        IPostInputExtension(event);
        return;
    }
    OsWinMsg records[OS_X11_MAX_RECORDS];
    const unsigned count = OsInputX11Convert(event, records, OS_X11_MAX_RECORDS);
    // Posting in array order keeps a key ahead of its characters and the focus records in
    // sequence. The data pointer is not passed on; converted records leave it null.
    for (unsigned i = 0; i < count; ++i)
        OsInputPostWindowMessage(records[i].window, records[i].message, records[i].wParam,
                                 records[i].lParam);
}

void OsInputX11SelectInput(Window window)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return;
    // The mask must cover the event types that OsInputX11Convert handles. StructureNotifyMask, for
    // one, brings the configure and destroy events that maintain the window tracking.
    XSelectInput(display, window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                     StructureNotifyMask | ExposureMask);
    const OsX11Info& info = OsX11GetInfo();
    Atom protocols[1] = {info.wmDeleteWindow};
    // Announcing the delete protocol makes the window manager send a message when the user closes
    // the window, instead of cutting the connection.
    XSetWMProtocols(display, window, protocols, 1);
    if (info.xiTouch)
    {
        unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
        // The input extension requires begin, update and end to be selected together.
        XISetMask(mask, XI_TouchBegin);
        XISetMask(mask, XI_TouchUpdate);
        XISetMask(mask, XI_TouchEnd);
        XIEventMask eventMask = {XIAllMasterDevices, (int)sizeof(mask), mask};
        XISelectEvents(display, window, &eventMask, 1);
    }
}
