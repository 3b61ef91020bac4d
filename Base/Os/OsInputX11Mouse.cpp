// The X11 side of capture, relative mode, coordinates and key state.
#include "Base/Os/OsX11Local.h"
#include "Base/Rtl/Array.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

namespace
{
// Keeps one shared record of which window wants the pointer and turns it into a single X pointer
// grab. Capture and relative mode only change the record's window fields; IApplyGrab then brings
// the server into line, so it has to run after each such change. Relative mode needs its two calls
// paired: the position handed out at the start is given back at the end. The remaining functions
// ask the server about coordinates, keys and device axes, and the axes are cached in the same
// record until the reset for close.
struct PointerState
{
    Window captureWindow = 0;  // held while any button is down
    Window relativeWindow = 0; // confines the hidden cursor in relative mode
    Cursor blankCursor = 0;
    // Set once a grab has been requested, so that an ungrab is sent only when there is something
    // to give up.
    bool grabbed = false;
    struct DeviceAxes
    {
        int id;
        OsX11Axes axes;
    };
    // Filled on the first question about each device id, and emptied at close.
    TArray<DeviceAxes> devices{4};
};

PointerState& IPointer()
{
    static PointerState s_pointer;
    return s_pointer;
}

Cursor IBlankCursor(Display* display, Window window)
{
    PointerState& p = IPointer();
    // Made on first use and then shared by the grab and the window's own cursor;
    // OsX11ResetInputForClose frees it.
    if (!p.blankCursor)
    {
        // The one zero bit serves as both shape and mask. A zero mask bit draws nothing, so the
        // cursor is invisible and its colour does not matter.
        static const char bits[1] = {0};
        Pixmap pixmap = XCreateBitmapFromData(display, window, bits, 1, 1);
        XColor black = {};
        p.blankCursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
        // The cursor does not need the pixmap once it has been created.
        XFreePixmap(display, pixmap);
    }
    return p.blankCursor;
}

// One pointer grab serves both capture and relative mode.
void IApplyGrab()
{
    // OsX11BeginRelative and OsX11EndRelative call this with the lock already held, so the lock
    // must be re-entrant.
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return;
    PointerState& p = IPointer();
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                          LeaveWindowMask;
    // Relative mode wins when both windows are set, so a button press during it cannot show or
    // release the cursor. When it ends with a button still down, the next call takes the capture
    // branch, and that grab replaces the confining one.
    if (p.relativeWindow)
    {
        XGrabPointer(display, p.relativeWindow, False, mask, GrabModeAsync, GrabModeAsync,
                     p.relativeWindow, IBlankCursor(display, p.relativeWindow), CurrentTime);
        p.grabbed = true;
    }
    else if (p.captureWindow)
    {
        // No confining window here: the pointer may leave the window during a drag while its
        // events still go there.
        XGrabPointer(display, p.captureWindow, False, mask, GrabModeAsync, GrabModeAsync, None,
                     None, CurrentTime);
        p.grabbed = true;
    }
    else if (p.grabbed)
    {
        XUngrabPointer(display, CurrentTime);
        p.grabbed = false;
    }
    // Xlib buffers requests; without the flush the change could wait until some later call.
    XFlush(display);
}
} // namespace

void OsX11SetCapture(uintptr_t window)
{
    // A window of 0 has the same effect as OsX11ReleaseCapture.
    IPointer().captureWindow = (Window)window;
    IApplyGrab();
}

void OsX11ReleaseCapture()
{
    IPointer().captureWindow = 0;
    IApplyGrab();
}

bool OsX11ScreenToClient(uintptr_t window, int32_t* x, int32_t* y)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display || !window)
        return false;
    // The results go to locals first, so the caller's point is unchanged on failure.
    int cx, cy;
    Window child;
    if (!XTranslateCoordinates(display, DefaultRootWindow(display), (Window)window, *x, *y, &cx,
                               &cy, &child))
        return false;
    *x = cx;
    *y = cy;
    return true;
}

void OsX11DestroyWindow(uintptr_t window)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display || !window)
        return;
    XDestroyWindow(display, (Window)window);
    XFlush(display);
}

bool OsX11GetScreenSize(int32_t* width, int32_t* height)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return false;
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
    return true;
}

bool OsX11IsScanDown(unsigned scanExt)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    // Keycode 0 stands for a key without a mapping; real X keycodes start at 8.
    const unsigned keycode = OsX11KeycodeOfScanExt(scanExt);
    if (!display || !keycode)
        return false;
    char keys[32];
    XQueryKeymap(display, keys);
    // The map holds one bit per keycode, lowest bit first: keycode 38 is bit 6 of byte 4.
    return (keys[keycode >> 3] >> (keycode & 7)) & 1;
}

bool OsX11IsCapsLockOn()
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return false;
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return false;
    // Tests the locked modifiers, so the answer does not depend on whether the key is held at the
    // moment.
    return (state.locked_mods & LockMask) != 0;
}

unsigned OsX11GetScanChar(unsigned scanExt)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    const unsigned keycode = OsX11KeycodeOfScanExt(scanExt);
    if (!display || !keycode)
        return 0;
    XkbStateRec state;
    // The active layout group decides the character; if the state cannot be read, the first group
    // is used.
    const unsigned group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    const KeySym keysym = XkbKeycodeToKeysym(display, (KeyCode)keycode, (int)group, 0);
    unsigned ch = 0;
    // Latin-1 keysyms equal their character codes, and Unicode keysyms are 0x01000000 plus the
    // code point, so 0x010020AC gives 0x20AC. Other keysyms, such as function keys, leave 0.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        ch = (unsigned)keysym;
    else if ((keysym & 0xFF000000) == 0x01000000)
        ch = (unsigned)(keysym & 0x00FFFFFF);
    // Letters are named by their capital.
    if (ch >= 'a' && ch <= 'z')
        ch -= 'a' - 'A';
    return ch;
}

bool OsX11BeginRelative(int32_t now[2], int32_t saved[2])
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    const Window window = OsX11FocusWindow();
    if (!display || !window)
        return false;
    // Our window must still hold the focus as the server sees it.
    Window focus;
    int revert;
    XGetInputFocus(display, &focus, &revert);
    if (focus != window)
        return false;
    Window root, child;
    int rootX, rootY, winX, winY;
    unsigned buttons;
    if (!XQueryPointer(display, window, &root, &child, &rootX, &rootY, &winX, &winY, &buttons))
        return false;
    // Taken before the grab, because confining the pointer can move it.
    saved[0] = rootX;
    saved[1] = rootY;
    PointerState& p = IPointer();
    p.relativeWindow = window;
    XDefineCursor(display, window, IBlankCursor(display, window));
    IApplyGrab();
    // The server moves a pointer outside the confining window to its nearest edge. With a window
    // spanning x 100 to 899 and a saved x of 950, this second query reads 899, the right base for
    // later movement.
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &winX, &winY, &buttons);
    now[0] = rootX;
    now[1] = rootY;
    return true;
}

void OsX11EndRelative(int32_t savedX, int32_t savedY)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    PointerState& p = IPointer();
    // A second call does nothing, so it cannot warp the pointer again.
    if (!display || !p.relativeWindow)
        return;
    // The field must be 0 before IApplyGrab, or the confining grab would be renewed; the window is
    // still needed to remove its cursor.
    const Window window = p.relativeWindow;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, savedX, savedY);
    p.relativeWindow = 0;
    IApplyGrab();
    XUndefineCursor(display, window);
    XFlush(display);
}

bool OsX11GetPointerAxes(int deviceId, OsX11Axes* axes)
{
    PointerState& p = IPointer();
    for (const PointerState::DeviceAxes& d : p.devices)
        if (d.id == deviceId)
        {
            *axes = d.axes;
            return true;
        }
    // The query is a round trip to the server, so it is made only for an id not yet cached. A
    // failed query is not cached and will be tried again.
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return false;
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display, deviceId, &count);
    if (!info)
        return false;
    // An axis the device does not report keeps the range 0 to 0, and without axis 0 the device
    // counts as relative.
    OsX11Axes found = {false, {0, 0}, {0, 0}};
    for (int i = 0; i < info[0].num_classes; ++i)
    {
        const XIAnyClassInfo* any = info[0].classes[i];
        if (any->type != XIValuatorClass)
            continue;
        const XIValuatorClassInfo* v = (const XIValuatorClassInfo*)any;
        // Valuators 0 and 1 are x and y; wheels and other axes are skipped.
        if (v->number < 0 || v->number > 1)
            continue;
        found.min[v->number] = v->min;
        found.max[v->number] = v->max;
        if (v->number == 0)
            found.absolute = v->mode == XIModeAbsolute;
    }
    // The class pointers lead into this block, so it is freed only after their values are copied.
    XIFreeDeviceInfo(info);
    p.devices.Add({deviceId, found});
    *axes = found;
    return true;
}

void OsX11SelectRawMotion()
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display || !OsX11GetInfo().xiRaw)
        return;
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawMotion);
    // Raw events are selected on the root window. Choosing master devices avoids receiving a
    // movement again from the physical device behind the master.
    XIEventMask eventMask = {XIAllMasterDevices, (int)sizeof(mask), mask};
    XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1);
    XFlush(display);
}

void OsX11ResetInputForClose()
{
    PointerState& p = IPointer();
    const OsX11Lock lock;
    // The display is fetched only if there is a cursor to free.
    Display* display = IPointer().blankCursor ? OsX11GetDisplay() : nullptr;
    if (display)
        XFreeCursor(display, p.blankCursor);
    p.blankCursor = 0;
    p.captureWindow = p.relativeWindow = 0;
    p.grabbed = false;
    // Device ids and the cursor belong to one display connection, so nothing cached may outlive
    // it.
    p.devices.Clear();
    OsX11ResetConvert();
    OsInputState& s = OsInputGetState();
    s.relative = false;
    s.buttonMask = 0;
}
