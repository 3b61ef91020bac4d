// The main window's operations: geometry, style, visibility, title and cursor; and the screen
// facts they need (work area, monitors).
#include "Engine/Gr/Window/X11/GrWindowLocal.h"

#include "Engine/Gr/GrDevice.h"

#include "Base/Os/OsX11.h"
#include "Base/Rtl/Str.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <cstring>

namespace
{

constexpr uint32_t GR_FORMAT_ARGB8888 = 0;
constexpr uint32_t GR_FORMAT_RGB565 = 5;
constexpr unsigned CURSOR_SIDE = 32;

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr long MOTIF_HINTS_DECORATIONS = 2;

// Signed on purpose: the geometry below passes through negative values, such as a left edge off
// the screen, before it is limited.
int32_t IMin(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

int32_t IMax(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

// Adds or removes window-manager states: by request to the manager once the window is mapped,
// and in the property as well, which a manager reads when it maps the window.
void ISetNetStates(Display* display, Window window, bool on, Atom first, Atom second)
{
    // The message layout is the window manager's: 1 adds and 0 removes, then up to two state atoms
    // (0 when there is no second), then 1 to mark the sender as an ordinary application.
    const GrWindowAtoms& atoms = IGrWindowAtoms(display);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms.netWmState;
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0;
    event.xclient.data.l[1] = (long)first;
    event.xclient.data.l[2] = (long)second;
    event.xclient.data.l[3] = 1;
    // It goes to the root window with the substructure masks because that is where a window
    // manager listens; sent to the window itself, it would not reach the manager.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // The property is written whole, not merged: setting leaves exactly the atoms passed here, and
    // clearing deletes the entire list, whichever atoms were named. Format 32 data is handed to
    // Xlib as an array of longs, which is what Atom is, so the array needs no conversion.
    if (on)
    {
        const Atom states[2] = {first, second};
        XChangeProperty(display, window, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                        (const unsigned char*)states, second ? 2 : 1);
    }
    else
        XDeleteProperty(display, window, atoms.netWmState);
}

void ISetDecorations(Display* display, Window window, bool framed)
{
    // Only the decorations flag is raised, so the manager ignores the other fields. A decorations
    // value of 1 asks for the full frame, 0 for none.
    const long hints[5] = {MOTIF_HINTS_DECORATIONS, 0, framed ? 1 : 0, 0, 0};
    const Atom atom = IGrWindowAtoms(display).motifWmHints;
    XChangeProperty(display, window, atom, atom, 32, PropModeReplace, (const unsigned char*)hints, 5);
}

// A 565 pixel as 8-bit channels, the top bits repeated into the low ones.
uint32_t IRgb565ToRgb(uint16_t p)
{
    // Repeating the top bits makes full intensity reach 255: red 31 gives 248 | 7 = 255, where a
    // plain shift would stop at 248. Green 32 gives 128 | 2 = 130.
    const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

} // namespace

const GrWindowAtoms& IGrWindowAtoms(Display* display)
{
    // Atoms belong to a server connection, so the cache is keyed by the display and filled again
    // if another one is passed. Interning costs a round trip per name, hence once only.
    static Display* s_display = nullptr;
    static GrWindowAtoms s_atoms;
    if (s_display != display)
    {
        s_display = display;
        auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
        // Filled by position: this order must match the field order of GrWindowAtoms, since every
        // field has the same type and a swap would still compile.
        s_atoms = {atom("_NET_WM_STATE"),        atom("_NET_WM_STATE_FULLSCREEN"),
                   atom("_NET_WM_STATE_ABOVE"),  atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                   atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
                   atom("_NET_ACTIVE_WINDOW"),
                   atom("_NET_WORKAREA"),        atom("_NET_FRAME_EXTENTS"),
                   atom("_NET_CLIENT_LIST"),     atom("WM_STATE"),
                   atom("_MOTIF_WM_HINTS")};
    }
    return s_atoms;
}

unsigned IGrWindowReadCardinals(Display* display, Window window, Atom property, long* values,
                                unsigned max)
{
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so max is also the number of values asked for. An
    // absent property still returns Success but leaves data null, which is why both are tested.
    if (XGetWindowProperty(display, window, property, 0, max, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success || !data)
        return 0;
    unsigned n = 0;
    // Xlib returns format 32 items as longs, 8 bytes each on 64-bit Linux, so they are read
    // through a long pointer and not as uint32_t.
    if (format == 32)
        for (; n < count && n < max; ++n)
            values[n] = ((const long*)data)[n];
    XFree(data);
    return n;
}

Win32WindowRect IGrWindowDesktopWorkArea(Display* display)
{
    long area[4];
    // The first four values are x, y, width and height, turned into edges here: 0, 27, 1920, 1053
    // becomes {0, 27, 1920, 1080}. A short read or an empty area falls back to the whole screen.
    if (IGrWindowReadCardinals(display, DefaultRootWindow(display), IGrWindowAtoms(display).netWorkArea,
                               area, 4) == 4 && area[2] > 0 && area[3] > 0)
        return {(int32_t)area[0], (int32_t)area[1], (int32_t)(area[0] + area[2]), (int32_t)(area[1] + area[3])};
    const int screen = DefaultScreen(display);
    return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

// On false, monitor and id are left as the caller set them; FitRect and GetMonitor rely on that
// for their defaults.
bool IGrWindowNearestMonitor(Display* display, const Win32WindowRect& rect, Win32WindowRect* monitor,
                             uintptr_t* id)
{
    int eventBase, errorBase;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return false;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (!resources)
        return false;
    const int32_t cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    // -1 means no monitor accepted yet, so the first usable one is taken whatever its distance.
    int64_t best = -1;
    for (int i = 0; i < resources->ncrtc; ++i)
    {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!crtc)
            continue;
        // A CRTC that drives no output reports a zero size and must not win.
        if (crtc->width && crtc->height)
        {
            const Win32WindowRect r = {crtc->x, crtc->y, crtc->x + (int32_t)crtc->width,
                                       crtc->y + (int32_t)crtc->height};
            // Distance from the rectangle's centre to the monitor, 0 inside it.
            const int64_t dx = cx < r.left ? r.left - cx : cx > r.right ? cx - r.right : 0;
            const int64_t dy = cy < r.top ? r.top - cy : cy > r.bottom ? cy - r.bottom : 0;
            // Squared distance is enough for comparing. With monitors spanning 0..1920 and
            // 1920..3840 and a centre at x = 2000, the first scores 80 * 80 = 6400 and the second
            // 0, so the second wins. On a tie the earlier CRTC stays.
            const int64_t distance = dx * dx + dy * dy;
            if (best < 0 || distance < best)
            {
                best = distance;
                *monitor = r;
                *id = resources->crtcs[i];
            }
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return best >= 0;
}

Win32WindowRect IGrWindowClientRect(Display* display, Window window)
{
    XWindowAttributes attributes = {};
    XGetWindowAttributes(display, window, &attributes);
    int x = 0, y = 0;
    Window child;
    // The attributes' own x and y are relative to the parent, which is the manager's frame once it
    // has reparented the window. Translating the window's origin to the root gives true screen
    // coordinates.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, x + attributes.width, y + attributes.height};
}

Cursor IGrWindowInvisibleCursor(Display* display, Window window)
{
    const char empty[8] = {};
    const Pixmap pixmap = XCreateBitmapFromData(display, window, empty, 8, 8);
    XColor black = {};
    // The blank bitmap serves as both shape and mask, and a zero mask bit draws nothing. The
    // pixmap can be freed straight after; the returned cursor is the caller's to free.
    const Cursor cursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(display, pixmap);
    return cursor;
}

void Win32Window::Destroy()
{
    // Must come first: it sets a cursor on the window, which therefore has to exist still.
    DestroyCursor();
    // The record goes now, not when the server reports the destruction: the program may end (or
    // the display may be gone) before anything pumps that report.
    Display* display = nullptr;
    {
        // The inner block releases this lock before IGrWindowDestroyed runs the callback. That
        // call also frees the object, so it has to be the last statement.
        const OsX11Lock lock;
        display = OsX11GetDisplay();
        if (display)
        {
            XDestroyWindow(display, (Window)m_window);
            XFlush(display);
        }
    }
    IGrWindowDestroyed(this, display);
}

uintptr_t Win32Window::GetHandle() const
{
    return m_window;
}

uintptr_t Win32Window::GetMonitor() const
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    Win32WindowRect monitor;
    uintptr_t id = 0;
    if (!display || !IGrWindowNearestMonitor(display, IGrWindowClientRect(display, (Window)m_window),
                                             &monitor, &id))
        return 0;
    return id;
}

bool Win32Window::IsMinimized() const
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return false;
    const Atom wmState = IGrWindowAtoms(display).wmState;
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    bool iconic = false;
    // WM_STATE is written by the window manager and begins with the state. Without a manager the
    // property is absent and the window counts as not minimised.
    if (XGetWindowProperty(display, (Window)m_window, wmState, 0, 2, False, wmState, &type, &format,
                           &count, &after, &data) == Success && data)
    {
        iconic = count >= 1 && format == 32 && ((const long*)data)[0] == IconicState;
        XFree(data);
    }
    return iconic;
}

void Win32Window::GetClientScreenRect(Win32WindowRect* out) const
{
    // Answered from the stored size without asking the server, so the result is only as current as
    // the last SetModeSize.
    if (m_mode == GR_MODE_FULLSCREEN)
    {
        *out = {0, 0, m_modeWidth, m_modeHeight};
        return;
    }
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    *out = display ? IGrWindowClientRect(display, (Window)m_window) : Win32WindowRect{};
}

void Win32Window::FitRect(Win32WindowRect* out, const Win32WindowRect& requested,
                          bool keepPosition) const
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    const int32_t width = requested.right - requested.left;
    const int32_t height = requested.bottom - requested.top;
    const Win32WindowRect desktopWork = display ? IGrWindowDesktopWorkArea(display) : Win32WindowRect{};
    // Kept when no monitor is found: the mode size then stands in for the monitor, and the whole
    // desktop work area for its share.
    Win32WindowRect monitor = {0, 0, m_modeWidth, m_modeHeight};
    Win32WindowRect work = desktopWork;
    uintptr_t id = 0;
    const bool known = display && IGrWindowNearestMonitor(display, requested, &monitor, &id);
    if (known)
    {
        // The monitor's share of the desktop work area.
        work = {IMax(monitor.left, desktopWork.left), IMax(monitor.top, desktopWork.top),
                IMin(monitor.right, desktopWork.right), IMin(monitor.bottom, desktopWork.bottom)};
    }
    if (m_style == GR_WINDOW_STYLE_WORK_AREA)
    {
        *out = work;
        return;
    }
    if (m_style == GR_WINDOW_STYLE_MONITOR)
    {
        *out = monitor;
        return;
    }
    // The top frame margin, room for the title bar above the client area. A child window has no
    // frame, so it needs none.
    const int32_t margin = m_parent ? 0 : m_frameMargins[1];
    // The width may reach that of the whole desktop work area, so a window can span monitors side
    // by side; the height is held to one monitor, less the title bar.
    const int32_t fitWidth =
        IMin(width, IMax(work.right - work.left, desktopWork.right - desktopWork.left));
    const int32_t fitHeight = IMin(height, work.bottom - work.top - margin);
    int32_t left = requested.left, top = requested.top;
    if (keepPosition)
    {
        left = work.left;
        top = work.top + margin;
    }
    else if (known)
    {
        // Keeps a strip as wide as the margin within reach at either side. With a work area of
        // 0..1920, margin 24 and width 800, left stays within -776..1896, so a request of -1000
        // becomes -776 and 24 pixels remain visible.
        left = IMin(IMax(left, work.left + margin - fitWidth), work.right - margin);
        // The client top stays at least a margin below the work area's top and no lower than its
        // bottom, so the title bar above it remains reachable.
        top = IMin(IMax(top, work.top + margin), work.bottom);
    }
    *out = {left, top, left + fitWidth, top + fitHeight};
}

void Win32Window::SetModeSize(int32_t width, int32_t height)
{
    m_modeWidth = width;
    m_modeHeight = height;
}

void Win32Window::SetStyle(uint32_t mode, uint32_t style, uintptr_t parent)
{
    unsigned& visible = IGrWindowVisibleCount();
    // Counts only a change between hidden and not hidden, so repeating a mode leaves the count
    // alone. It must run before m_mode is overwritten; adding -1u wraps round to subtract one.
    if ((m_mode == GR_MODE_HIDDEN) != (mode == GR_MODE_HIDDEN))
        visible += mode == GR_MODE_HIDDEN ? -1u : 1u;
    m_mode = mode;
    m_style = style;
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
    {
        m_parent = parent;
        return;
    }
    const Window window = (Window)m_window;
    const GrWindowAtoms& atoms = IGrWindowAtoms(display);
    if (parent != m_parent)
    {
        // Reparenting puts the window at 0, 0 of its new parent, so a caller wanting another place
        // has to move it afterwards.
        XReparentWindow(display, window, parent ? (Window)parent : DefaultRootWindow(display), 0, 0);
        m_parent = parent;
    }
    if (parent)
        ISetNetStates(display, window, false, atoms.netWmStateAbove, 0);
    else if (mode == GR_MODE_FULLSCREEN)
    {
        // The frame goes before full screen is requested; the windowed branch works in reverse,
        // leaving full screen before the frame is restored.
        ISetDecorations(display, window, false);
        ISetNetStates(display, window, true, atoms.netWmStateFullscreen, atoms.netWmStateAbove);
    }
    else if (mode == GR_MODE_WINDOWED)
    {
        // Releases the pointer that full-screen mode keeps confined, which would otherwise stay
        // held in the window.
        XUngrabPointer(display, CurrentTime);
        ISetNetStates(display, window, false, atoms.netWmStateFullscreen, atoms.netWmStateAbove);
        ISetDecorations(display, window, style == GR_WINDOW_STYLE_FRAMED);
    }
    XFlush(display);
}

void Win32Window::MoveClient(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return;
    if (m_mode == GR_MODE_FULLSCREEN)
    {
        // The window covers the screen (a window manager keeps it there by its full-screen state;
        // without one it is placed here); the input learns the size as a maximised one.
        XMoveResizeWindow(display, (Window)m_window, 0, 0, (unsigned)IMax(width, 1), (unsigned)IMax(height, 1));
        XFlush(display);
        // Size packed as height in the high 16 bits and width in the low: 1920 x 1080 is
        // 0x04380780.
        OsInputPostWindowMessage(m_window, OS_WM_SIZE, 2,
                                 ((uint32_t)height & 0xFFFF) << 16 | ((uint32_t)width & 0xFFFF));
        return;
    }
    if (m_mode == GR_MODE_WINDOWED && !m_parent && m_style == GR_WINDOW_STYLE_FRAMED)
    {
        // The window manager places the frame's corner: move it out by the frame.
        x -= m_frameMargins[0];
        // With margins of 4 left and 24 top, a client position of 100, 100 asks for the frame
        // corner at 96, 76.
        y -= m_frameMargins[1];
    }
    // A window that already has the size hears nothing from the server: the input learns the
    // size all the same (a window created at the monitor's size and placed there, for one).
    XWindowAttributes attributes;
    // Has to be read before the move below, or the comparison would see the new size. Both sides
    // use the same minimum of 1, because X rejects a window of zero width or height.
    const bool sameSize = XGetWindowAttributes(display, (Window)m_window, &attributes) &&
                          attributes.width == IMax(width, 1) && attributes.height == IMax(height, 1);
    XMoveResizeWindow(display, (Window)m_window, x, y, (unsigned)IMax(width, 1), (unsigned)IMax(height, 1));
    XFlush(display);
    if (sameSize)
        OsInputPostWindowMessage(m_window, OS_WM_SIZE, 0,
                                 ((uint32_t)height & 0xFFFF) << 16 | ((uint32_t)width & 0xFFFF));
}

void Win32Window::SetTitle(const char* title)
{
    // The title is in the program's code page.
    char16_t wide[256];
    StrFromAnsi(wide, title, arrsize(wide));
    OsSetWindowText((Window)m_window, wide);
}

void Win32Window::Show()
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return;
    // Follows the mode stored by SetStyle, so that call comes first; its state property is then in
    // place when the manager maps the window.
    if (m_mode == GR_MODE_HIDDEN)
        XUnmapWindow(display, (Window)m_window);
    else
        XMapWindow(display, (Window)m_window);
    XFlush(display);
}

void Win32Window::DestroyCursor()
{
    if (!m_cursor)
        return;
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return;
    const Window window = (Window)m_window;
    // The window gets the invisible cursor before the old one is freed, so the pointer does not
    // fall back to the parent's. Freeing a cursor only drops its id; the server keeps the image
    // while a window still uses it.
    const Cursor invisible = IGrWindowInvisibleCursor(display, window);
    XDefineCursor(display, window, invisible);
    XFreeCursor(display, invisible);
    XFreeCursor(display, (Cursor)m_cursor);
    m_cursor = 0;
}

void Win32Window::SetCursorImage(uint32_t format, const void* colorBits, const uint8_t* maskPlane,
                                 int32_t hotSpotX, int32_t hotSpotY)
{
    // Runs before any check, so a refused format or a later failure still removes the previous
    // image.
    DestroyCursor();
    if (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_RGB565)
        return;
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return;
    XcursorImage* image = XcursorImageCreate(CURSOR_SIDE, CURSOR_SIDE);
    if (!image)
        return;
    // Limits the hot spot to 0..31, since X refuses one outside the image: 40 becomes 31 and -3
    // becomes 0.
    image->xhot = (XcursorDim)IMin(IMax(hotSpotX, 0), CURSOR_SIDE - 1);
    image->yhot = (XcursorDim)IMin(IMax(hotSpotY, 0), CURSOR_SIDE - 1);
    // One index walks colours, mask and result, so rows must be packed without padding: 4096 bytes
    // of ARGB or 2048 of 565, and 1024 of mask. Transparent pixels are written as 0, colour
    // included, because Xcursor expects colours premultiplied by alpha.
    for (unsigned i = 0; i < CURSOR_SIDE * CURSOR_SIDE; ++i)
    {
        uint32_t rgb;
        if (format == GR_FORMAT_ARGB8888)
        {
            // Copied bytewise so colorBits needs no alignment. The source alpha is dropped, as the
            // mask plane alone decides opacity.
            memcpy(&rgb, (const uint8_t*)colorBits + 4 * i, 4);
            rgb &= 0xFFFFFF;
        }
        else
        {
            uint16_t p;
            memcpy(&p, (const uint8_t*)colorBits + 2 * i, 2);
            rgb = IRgb565ToRgb(p);
        }
        // The mask decides: opaque where its byte is 128 or more, fully transparent elsewhere.
        image->pixels[i] = maskPlane[i] >= 128 ? 0xFF000000u | rgb : 0;
    }
    const Cursor cursor = XcursorImageLoadCursor(display, image);
    XcursorImageDestroy(image);
    if (!cursor)
        return;
    // Owned by the window object from here until DestroyCursor frees it.
    m_cursor = cursor;
    XDefineCursor(display, (Window)m_window, cursor);
    XFlush(display);
}
