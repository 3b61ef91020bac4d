// The main window: creation and the window procedure.
#include "Engine/Gr/Window/X11/GrWindowLocal.h"

#include "Engine/Gr/GrDevice.h"

#include "Base/Os/Ime/OsIme.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Str.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr char WINDOW_CLASS[] = "Tessaryn_Dx_Window_Class";
constexpr uint32_t VK_RETURN = 13;

// First event number of the RandR extension, shared by all windows; -1 while the extension is
// absent, which disables the screen-change test in IGrWindowProc.
int s_randrEventBase = -1;

// Calls the window's callback directly, so its effects, such as a changed mode, are visible to the
// code after the call. Without a callback the event is dropped.
void ISend(Win32Window* w, uint32_t event, intptr_t a = 0, intptr_t b = 0)
{
    if (w->m_callback)
        w->m_callback({event, a, b}, w->m_userData);
}

// The halves are signed because a window can lie left of or above the screen origin: 0xFFF6 is
// -10.
int16_t ILow(uint32_t value)
{
    return (int16_t)(value & 0xFFFF);
}

int16_t IHigh(uint32_t value)
{
    return (int16_t)(value >> 16);
}

// Hides and destroys a window of the class "MOM Class", which would otherwise sit over ours.
void IGrWindowRemoveMom(Display* display)
{
    // Windows of other programs can vanish between the query and the calls below, and Xlib's
    // default handling of the resulting error ends the process.
    IGrWindowErrorTrap trap(display);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i)
    {
        XClassHint hint = {};
        if (!XGetClassHint(display, children[i], &hint))
            continue;
        const bool mom = hint.res_class && !strcmp(hint.res_class, "MOM Class");
        // Xlib allocates both strings for the caller, so they are freed for every window, after
        // the comparison has read them.
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (mom)
        {
            XUnmapWindow(display, children[i]);
            XDestroyWindow(display, children[i]);
        }
    }
    XFree(children);
}

// Effective DPI: the Xft.dpi resource when the desktop sets one, else the screen's physical size;
// the smaller of the horizontal and vertical values. 96 when neither is known.
uint32_t IGrWindowDpi(Display* display)
{
    if (const char* resources = XResourceManagerString(display))
        if (const char* line = strstr(resources, "Xft.dpi:"))
        {
            // Skips the 8 characters of the resource name; strtol passes over the blanks that
            // follow. A value outside 1 to 9999 falls through to the physical size.
            const long dpi = strtol(line + 8, nullptr, 10);
            if (dpi > 0 && dpi < 10000)
                return (uint32_t)dpi;
        }
    const int screen = DefaultScreen(display);
    const int mmX = DisplayWidthMM(display, screen), mmY = DisplayHeightMM(display, screen);
    if (mmX <= 0 || mmY <= 0)
        return 96;
    // An inch is 25.4 mm, written as 254 / 10 to stay in integers: 1920 pixels over 508 mm give
    // 96.
    const uint32_t x = (uint32_t)(DisplayWidth(display, screen) * 254 / (mmX * 10));
    const uint32_t y = (uint32_t)(DisplayHeight(display, screen) * 254 / (mmY * 10));
    const uint32_t dpi = x < y ? x : y;
    return dpi ? dpi : 96;
}

// The sticky-keys shortcut (AccessX keys) is off while the program is active.
void IGrWindowActivate(Win32Window* w, Display* display, bool active)
{
    const Window window = (Window)w->m_window;
    if (active)
    {
        // Asks for no map parts, just a keyboard description for XkbGetControls to fill.
        XkbDescPtr desc = XkbGetMap(display, 0, XkbUseCoreKbd);
        if (desc && XkbGetControls(display, XkbAllControlsMask, desc) == Success && desc->ctrls &&
            (desc->ctrls->enabled_ctrls & XkbAccessXKeysMask))
        {
            // Remembers that the shortcut was on, so deactivation restores it only if it was
            // switched off here. A user who keeps it off finds it still off.
            w->m_savedStickyKeys = 1;
            XkbChangeEnabledControls(display, XkbUseCoreKbd, XkbAccessXKeysMask, 0);
        }
        if (desc)
            XkbFreeKeyboard(desc, 0, True);
        // Full screen confines the pointer to the window; owner_events is True, so pointer events
        // are still reported as usual. In other modes a grab left from full screen is released.
        if (w->m_mode == GR_MODE_FULLSCREEN)
            XGrabPointer(display, window, True, 0, GrabModeAsync, GrabModeAsync, window, None,
                         CurrentTime);
        else
            XUngrabPointer(display, CurrentTime);
        return;
    }
    if (w->m_savedStickyKeys)
    {
        XkbChangeEnabledControls(display, XkbUseCoreKbd, XkbAccessXKeysMask, XkbAccessXKeysMask);
        w->m_savedStickyKeys = 0;
    }
    XUngrabPointer(display, CurrentTime);
}

} // namespace

// Ends the record's life, in a fixed order: the callback still gets a whole w, then the window
// procedure is removed, and then w is deleted, so no later event arrives with a dead pointer. The
// caller must not touch w afterwards.
void IGrWindowDestroyed(Win32Window* w, Display* display)
{
    unsigned& visible = IGrWindowVisibleCount();
    // A hidden window is not in the visible count; setting the mode here keeps this one from being
    // subtracted twice. When the count reaches zero the program is asked to quit.
    if (w->m_mode != GR_MODE_HIDDEN)
    {
        w->m_mode = GR_MODE_HIDDEN;
        if (!--visible)
            OsInputPostQuit();
    }
    OsImeDetachWindow(w->m_window);
    ISend(w, GR_WINDOW_EVENT_DESTROY);
    if (display)
    {
        const OsX11Lock lock;
        // The connection is fetched again under the lock and may be gone by now, in which case
        // there is no grab to release.
        if (Display* live = OsX11GetDisplay())
            XUngrabPointer(live, CurrentTime);
    }
    OsX11SetWindowProc((Window)w->m_window, nullptr, nullptr);
    delete w;
}

namespace
{

// Window states the manager reports through properties: minimised (WM_STATE) and maximised
// (_NET_WM_STATE).
void IGrWindowPropertyChanged(Win32Window* w, Display* display, const XPropertyEvent& e)
{
    const GrWindowAtoms& atoms = IGrWindowAtoms(display);
    const Window window = (Window)w->m_window;
    if (e.atom == atoms.wmState)
    {
        const bool minimized = w->IsMinimized();
        // The size goes out on the change from minimised to restored, since IGrWindowMessage holds
        // back size events while m_minimized is set.
        if (w->m_minimized && !minimized)
        {
            // Restored from the task bar: the client area is back at its size.
            const Win32WindowRect r = IGrWindowClientRect(display, window);
            ISend(w, GR_WINDOW_EVENT_SIZE, r.right - r.left, r.bottom - r.top);
        }
        w->m_minimized = minimized;
    }
    else if (e.atom == atoms.netWmState)
    {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        bool vert = false, horz = false;
        if (XGetWindowProperty(display, window, atoms.netWmState, 0, 64, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success && data)
        {
            // Xlib returns 32-bit properties as an array of longs, which matches Atom, whatever
            // the size of long.
            const Atom* states = (const Atom*)data;
            for (unsigned long i = 0; i < count; ++i)
            {
                vert |= states[i] == atoms.netWmStateMaxVert;
                horz |= states[i] == atoms.netWmStateMaxHorz;
            }
            XFree(data);
        }
        // A window stretched in one direction only does not count as maximised.
        const bool maximized = vert && horz;
        // Sent on the change alone; the property also changes for other states, and those must not
        // repeat the event.
        if (maximized && !w->m_maximized)
        {
            // Mapping a minimised window is how a client asks the manager to restore it.
            if (w->m_minimized)
                XMapWindow(display, window);
            ISend(w, GR_WINDOW_EVENT_MAXIMIZE);
        }
        w->m_maximized = maximized;
    }
}

// One window record, as the classic window procedure takes it; false when the window is gone.
bool IGrWindowMessage(Win32Window* w, Display* display, const XEvent& event, const OsWinMsg& msg)
{
    switch (msg.message)
    {
        case OS_WM_DESTROY:
            IGrWindowDestroyed(w, display);
            // w has been deleted, and false tells IGrWindowProc to drop the remaining records.
            return false;
        case OS_WM_MOVE:
            ISend(w, GR_WINDOW_EVENT_MOVE, ILow(msg.lParam), IHigh(msg.lParam));
            break;
        case OS_WM_SIZE:
            // Full screen takes the screen's size, whatever the server reports on the way there.
            if (!w->m_minimized && !w->m_maximized && w->m_mode != GR_MODE_FULLSCREEN)
                ISend(w, GR_WINDOW_EVENT_SIZE, ILow(msg.lParam), IHigh(msg.lParam));
            break;
        case OS_WM_ACTIVATEAPP:
            IGrWindowActivate(w, display, msg.wParam != 0);
            break;
        case OS_WM_KEYDOWN:
            // The Tab key types a tab with or without Shift (the server names Shift+Tab
            // ISO_Left_Tab, which types nothing).
            if (event.type == KeyPress && !(event.xkey.state & ControlMask) &&
                XLookupKeysym((XKeyEvent*)&event.xkey, 0) == XK_Tab)
                ISend(w, GR_WINDOW_EVENT_TAB, (event.xkey.state & ShiftMask) ? 1 : 0);
            break;
        // The callback gets the low byte of the character, while the Enter test uses the whole
        // value. The mode is not changed here; the callback is told to do it.
        case OS_WM_SYSCHAR:
            ISend(w, GR_WINDOW_EVENT_SYSCHAR, msg.wParam & 0xFF);
            // Alt+Enter: the keyboard menu never opens; it switches between windowed and full
            // screen instead.
            if (msg.wParam == VK_RETURN)
            {
                if (w->m_mode == GR_MODE_WINDOWED)
                    ISend(w, GR_WINDOW_EVENT_MAXIMIZE);
                else if (w->m_mode == GR_MODE_FULLSCREEN)
                    ISend(w, GR_WINDOW_EVENT_RESTORE);
            }
            break;
        default:
            // Close requests are the input's to handle: the window stays.
            break;
    }
    // The mode is read after the callback has run, so a window hidden by it no longer forwards its
    // message to the input queue.
    if (w->m_mode != GR_MODE_HIDDEN)
        OsInputPostWindowMessage(msg.window, msg.message, msg.wParam, msg.lParam);
    return true;
}

// Entry point for the window's X events; context is the record given to OsX11SetWindowProc.
// Generic, property and screen-change events are handled whole and return early, while the rest
// become window messages.
void IGrWindowProc(const XEvent& event, void* context)
{
    Win32Window* w = (Win32Window*)context;
    Display* display = OsX11GetDisplay();
    if (event.type == GenericEvent)
    {
        OsInputX11PostEvent(event, nullptr);
        return;
    }
    if (event.type == PropertyNotify)
    {
        IGrWindowPropertyChanged(w, display, event.xproperty);
        return;
    }
    if (s_randrEventBase >= 0 && event.type == s_randrEventBase + RRScreenChangeNotify)
    {
        // Updates the screen size Xlib keeps for the display, and so must come before the
        // callback, which may ask for it.
        XRRUpdateConfiguration((XEvent*)&event);
        ISend(w, GR_WINDOW_EVENT_DISPLAY_CHANGE);
        return;
    }
    // One X event can turn into several messages, handled in order until one of them destroys the
    // window.
    OsWinMsg records[OS_X11_MAX_RECORDS];
    const unsigned count = OsInputX11Convert(event, records, OS_X11_MAX_RECORDS);
    for (unsigned i = 0; i < count; ++i)
        if (!IGrWindowMessage(w, display, event, records[i]))
            return;
}

void IGrWindowMeasureFrame(Win32Window* w, Display* display)
{
    long extents[4] = {};
    // Unless all four values are there, the margins keep their previous values.
    if (IGrWindowReadCardinals(display, (Window)w->m_window, IGrWindowAtoms(display).netFrameExtents,
                               extents, 4) == 4)
    {
        // _NET_FRAME_EXTENTS lists left, right, top, bottom.
        w->m_frameMargins[0] = (int32_t)extents[0];
        // The margins are stored as left, top, right, bottom, so the two middle values trade
        // places.
        w->m_frameMargins[1] = (int32_t)extents[2];
        w->m_frameMargins[2] = (int32_t)extents[1];
        w->m_frameMargins[3] = (int32_t)extents[3];
    }
}

} // namespace

// Returns a reference, so creation and destruction change the same counter.
unsigned& IGrWindowVisibleCount()
{
    static unsigned s_count = 0;
    return s_count;
}

// Creates the window over the desktop's work area and ties it to a new record. Returns null
// without a display or when the window cannot be made; otherwise the record lives until
// IGrWindowDestroyed deletes it.
Win32Window* Win32WindowCreate(const char* title, uint32_t flags, Win32WindowCallback callback,
                               void* userData)
{
    Display* display = OsX11GetDisplay();
    if (!display)
        return nullptr;
    const Window root = DefaultRootWindow(display);
    IGrWindowRemoveMom(display);
    const Win32WindowRect work = IGrWindowDesktopWorkArea(display);
    OsImeInit();

    Win32Window* w = new Win32Window();
    w->m_flags = flags;
    w->m_callback = callback;
    w->m_userData = userData;
    ++IGrWindowVisibleCount();

    // No background: the renderer paints every pixel.
    XSetWindowAttributes attributes = {};
    attributes.background_pixmap = None;
    const Window window =
        XCreateWindow(display, root, work.left, work.top, (unsigned)(work.right - work.left),
                      (unsigned)(work.bottom - work.top), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixmap, &attributes);
    if (!window)
    {
        // Takes back the count added above, or the last real window would never bring it to zero.
        --IGrWindowVisibleCount();
        delete w;
        return nullptr;
    }
    w->m_window = window;
    // XClassHint wants writable strings, hence the copy; it serves as both instance and class
    // name.
    char className[sizeof(WINDOW_CLASS)];
    memcpy(className, WINDOW_CLASS, sizeof(WINDOW_CLASS));
    XClassHint hint = {className, className};
    XSetClassHint(display, window, &hint);
    w->SetTitle(title);
    const Cursor invisible = IGrWindowInvisibleCursor(display, window);
    XDefineCursor(display, window, invisible);
    // The server keeps the cursor alive as long as the window uses it, so the handle can go at
    // once.
    XFreeCursor(display, invisible);
    OsX11SetWindowProc(window, IGrWindowProc, w);
    // Passes the record itself, because the caller has no return value yet.
    ISend(w, GR_WINDOW_EVENT_CREATE, (intptr_t)w);

    OsImeAttachWindow(window);
    OsInputX11SelectInput(window);
    // XSelectInput replaces this client's whole event mask, so the mask already selected is read
    // back and property changes are added to it.
    XWindowAttributes current = {};
    XGetWindowAttributes(display, window, &current);
    XSelectInput(display, window, current.your_event_mask | PropertyChangeMask);
    int errorBase;
    if (XRRQueryExtension(display, &s_randrEventBase, &errorBase))
        XRRSelectInput(display, window, RRScreenChangeNotifyMask);
    else
        s_randrEventBase = -1;
    OsInputRegisterRawMouse();

    IGrWindowMeasureFrame(w, display);
    w->m_dpi = IGrWindowDpi(display);
    // Both halves of the parameter carry the DPI, one per axis: 96 is sent as 0x00600060.
    OsInputPostMsg({window, OS_WM_DPICHANGED, w->m_dpi | w->m_dpi << 16, 0, nullptr});
    // Xlib buffers requests, so they are pushed out now instead of waiting for the next event
    // read.
    XFlush(display);
    return w;
}
