// The window table, creation and destruction, the window procedure, repaint and the pump.
#include "Base/Os/Window/OsWindowLocal.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <poll.h>

namespace
{
// A window is known by its index into records, kept in OsWindow::m_index and in the context of the
// X11 callback. The index stays good while the table grows, whereas a pointer or reference to a
// record can go stale whenever a client handler creates or destroys windows. Freed indices are
// reused before the table grows.
struct WindowTable
{
    TArray<OsWindowRecord> records{4};
    TArray<unsigned> freeIndices{4};
    // Set by the latest creation and cleared to 0 when that window goes. No older window takes its
    // place.
    Window current = 0;
};

// The offscreen backend: a screen of its own, a clock that only moves when told, and a queue of
// posted events.
struct OffscreenEvent
{
    unsigned index;
    // The handle is kept beside the index because a record slot can be reused. An event posted to
    // a window that has since gone must not reach its successor in the same slot.
    Window window; // the window it was posted to (dropped when that window is gone); 0: the current one
    bool close;    // the close box rather than an event
    OsMsg msg;
};

struct Offscreen
{
    bool on = false;
    unsigned screenWidth = 0;
    unsigned screenHeight = 0;
    unsigned dpi = 96;
    // Neither this clock nor nextHandle is reset by OsWindowOffscreenBegin, so time and handles
    // run on from one offscreen session to the next.
    uint32_t nowMs = 0;
    Window nextHandle = 0;
    TArray<OffscreenEvent> queue{16};
    unsigned queueHead = 0;
};

// Built on first use, so callers do not depend on the order in which static objects are
// constructed.
WindowTable& ITable()
{
    static WindowTable s_table;
    return s_table;
}

Offscreen& IOffscreen()
{
    static Offscreen s_offscreen;
    return s_offscreen;
}

// Handles of offscreen windows count down from here, far from any X resource id (those stay
// below 2^29).
constexpr Window kOffscreenHandleBase = 0x7FFFFFFF;

uint32_t INowMs()
{
    const Offscreen& o = IOffscreen();
    return o.on ? o.nowMs : ExeTimeGetMs();
}

// The face colour of dialogs.
constexpr uint32_t kFaceColour = 0xF0F0F0;

// Falls back to 96 when there is no display, no resource property, no Xft.dpi entry, or a value
// outside 24 to 960.
unsigned IScreenDpi()
{
    if (IOffscreen().on)
        return IOffscreen().dpi;
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return 96;
    // Read the resources from the server each time: the DPI may have been set after connecting.
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom resources = XInternAtom(display, "RESOURCE_MANAGER", False);
    unsigned dpi = 96;
    if (XGetWindowProperty(display, DefaultRootWindow(display), resources, 0, 65536, False,
                           XA_STRING, &type, &format, &count, &after, &data) == Success &&
        data)
    {
        XrmInitialize();
        XrmDatabase db = XrmGetStringDatabase((const char*)data);
        char* valueType = nullptr;
        XrmValue value;
        if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &valueType, &value) && value.addr)
        {
            // Fractions are rounded to the nearest whole number: "143.6" gives 144. Text that is
            // not a number parses as 0 and fails the range test, leaving 96.
            const double parsed = atof(value.addr);
            if (parsed >= 24 && parsed <= 960)
                dpi = (unsigned)(parsed + 0.5);
        }
        if (db)
            XrmDestroyDatabase(db);
        XFree(data);
    }
    return dpi;
}

// Paints at once in the caller's thread: fill the buffer with the face colour, let the owner draw,
// then copy the result to the X window. The buffer is kept between repaints and reallocated only
// when the scaled size changes.
void IRepaint(OsWindowRecord& r)
{
    // memDc marks a paint in progress, so a repaint asked for from inside OnPaint returns here
    // instead of recursing. OsWindowDestroyData asserts on the same flag, since it would free the
    // buffer being drawn into.
    if (r.memDc || !r.window || (!r.offscreen && !OsX11GetDisplay()))
        return;
    // Sizes are rounded up to a multiple of 4: a width of 302 at 120 DPI scales to 377 and gives a
    // bitmap 380 wide. The bitmap can therefore be up to 3 pixels larger than the window in each
    // direction, and the server clips the excess.
    const unsigned width = (OsWindowScale(r, (int)r.width) + 3) & ~3u;
    const unsigned height = (OsWindowScale(r, (int)r.height) + 3) & ~3u;
    if (width != r.bitmapWidth || height != r.bitmapHeight || !r.pixels)
    {
        MemFree(r.pixels);
        r.pixels = (uint8_t*)ALLOC((size_t)width * height * 3);
        r.bitmapWidth = width;
        r.bitmapHeight = height;
    }
    uint8_t* p = r.pixels;
    for (size_t i = 0, n = (size_t)width * height; i < n; ++i, p += 3)
    {
        p[0] = kFaceColour & 0xFF;
        p[1] = (kFaceColour >> 8) & 0xFF;
        p[2] = (kFaceColour >> 16) & 0xFF;
    }
    r.memDc = true;
    if (r.owner)
        r.owner->OnPaint(r.pixels, width, height);
    r.memDc = false;
    if (r.offscreen)
        return;

    // Show the buffer: 24-bit rows become the server's 32-bit pixels. The owner painted without
    // the connection's lock; the display may have gone meanwhile.
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return;
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const unsigned depth = (unsigned)DefaultDepth(display, screen);
    uint32_t* converted = (uint32_t*)ALLOC((size_t)width * height * 4);
    const uint8_t* src = r.pixels;
    // Blue lands in the low byte: the bytes 10, 20, 30 (hex) become 0x00302010.
    for (size_t i = 0, n = (size_t)width * height; i < n; ++i, src += 3)
        converted[i] = (uint32_t)src[0] | ((uint32_t)src[1] << 8) | ((uint32_t)src[2] << 16);
    XImage* image = XCreateImage(display, visual, depth, ZPixmap, 0, (char*)converted, width,
                                 height, 32, (int)width * 4);
    if (image)
    {
        XPutImage(display, r.window, r.gc, image, 0, 0, 0, 0, width, height);
        // XDestroyImage would also free the pixel data with Xlib's own allocator. This buffer came
        // from ALLOC, so it is detached first and released with MemFree.
        image->data = nullptr;
        XDestroyImage(image);
    }
    MemFree(converted);
    XFlush(display);
}

// Hands an event with positions in pixels to the window's owner in 96-DPI units. False when the
// window is gone afterwards (the client may destroy windows or grow the table).
bool IDeliver(unsigned index, OsMsg osMsg)
{
    WindowTable& t = ITable();
    OsWindowRecord* r = &t.records[index];
    switch (osMsg.type)
    {
        case OS_MSG_BUTTON_DOWN:
        case OS_MSG_MOUSE_MOVE:
        case OS_MSG_BUTTON_UP:
        case OS_MSG_WHEEL:
        case OS_MSG_TOUCH_DOWN:
        case OS_MSG_TOUCH_MOVE:
        case OS_MSG_TOUCH_UP:
            // Integer division truncates: pixel 250 at 120 DPI becomes 200. osMsg is a by-value
            // copy, so the caller's event keeps its pixel position.
            osMsg.x = osMsg.x * 96 / (int32_t)r->dpi;
            osMsg.y = osMsg.y * 96 / (int32_t)r->dpi;
            break;
        default: break;
    }
    if (r->owner)
        r->owner->OnEvent(osMsg);
    // The record is looked up afresh because r may be stale after OnEvent. The range check matters
    // too: destroying the last window clears the whole table.
    return index < t.records.Count() && t.records[index].window;
}

// The context is the record's index, as registered by OsWindowCreate. One X event can convert to
// several records, which are handled in order until the window goes away.
void IWindowProc(const XEvent& event, void* context)
{
    const unsigned index = (unsigned)(uintptr_t)context;
    WindowTable& t = ITable();
    if (index >= t.records.Count())
        return;
    OsWindowRecord* r = &t.records[index];

    OsWinMsg records[OS_X11_MAX_RECORDS];
    const unsigned count = OsInputX11Convert(event, records, OS_X11_MAX_RECORDS);
    for (unsigned i = 0; i < count; ++i)
    {
        const OsWinMsg& rec = records[i];
        // The server has already destroyed the window, so only the client side is cleaned up. The
        // graphics context is a separate X resource and needs its own free. The owner gets no
        // event, and its bitmap, fonts and record stay until OsWindowDestroyData.
        if (rec.message == OS_WM_DESTROY)
        {
            if (t.current == r->window)
                t.current = 0;
            OsX11SetWindowProc(r->window, nullptr, nullptr);
            {
                const OsX11Lock lock;
                if (Display* display = OsX11GetDisplay(); display && r->gc)
                    XFreeGC(display, r->gc);
            }
            r->gc = nullptr;
            r->window = 0;
            r->timerMs = 0;
            return;
        }
        if (rec.message == OS_WM_PAINT)
        {
            IRepaint(*r);
            continue;
        }
        OsMsg osMsg = {};
        if (!OsInputTranslate(rec, &osMsg))
            continue;
        if (!IDeliver(index, osMsg))
            return;
        // The handler may have created windows and moved the records, so the pointer is fetched
        // again before the next one.
        r = &t.records[index];
    }
}

// Events the connection holds or has ready to read; -1 when the display is absent or lost.
int IQueuedEvents()
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return -1;
    // XPending flushes pending requests and reads what has arrived without blocking. That read may
    // be what discovers a broken connection, so the lost flag is tested after it.
    const int queued = XPending(display);
    return OsX11IsDisplayLost() ? -1 : queued;
}

// The earliest due timer, or null; *waitMs receives the time until the next one (-1: none).
OsWindowRecord* IDueTimer(int* waitMs)
{
    *waitMs = -1;
    const uint32_t now = INowMs();
    for (OsWindowRecord& r : ITable().records)
    {
        if (!r.window || !r.timerMs)
            continue;
        // The signed difference keeps working when the 32-bit clock wraps: due at 5 with now at
        // 0xFFFFFFFB leaves 10 ms.
        const int32_t left = (int32_t)(r.timerDue - now);
        // The first expired timer in table order wins, even if a later record has been due for
        // longer. *waitMs may then be incomplete, so callers use it only when null is returned.
        if (left <= 0)
            return &r;
        if (*waitMs < 0 || left < *waitMs)
            *waitMs = left;
    }
    return nullptr;
}
} // namespace

// The reference holds only until the table grows or is cleared. An index of ~0u, as before
// creation and after OsWindowDestroyData, fails the assertion.
OsWindowRecord& OsWindowGetRecord(OsWindow* window)
{
    WindowTable& t = ITable();
    ASSERT(window && window->m_index < t.records.Count());
    return t.records[window->m_index];
}

unsigned OsWindowScale(const OsWindowRecord& r, int value)
{
    // Rounds down: 101 units at 144 DPI give 151 pixels.
    return (unsigned)value * r.dpi / 96;
}

void OsWindowCreate(OsWindow* window, const char* title, unsigned width, unsigned height, bool closable)
{
    // The offscreen backend never touches the X connection.
    const OsX11Lock lock;
    Display* display = IOffscreen().on ? nullptr : OsX11GetDisplay();
    WindowTable& t = ITable();
    // IScreenDpi takes the connection's lock again while it is held here, so the lock has to nest.
    const unsigned dpi = IScreenDpi();

    unsigned index;
    if (t.freeIndices.Count())
        index = t.freeIndices.Pop();
    else
    {
        index = t.records.Count();
        t.records.New();
    }
    // A reused slot still holds its predecessor's values, so the fields are set again one by one.
    OsWindowRecord& r = t.records[index];
    r.pixels = nullptr;
    r.bitmapWidth = r.bitmapHeight = 0;
    r.memDc = false;
    r.owner = window;
    r.width = width;
    r.height = height;
    // Fixed for the life of the window. A later change of the screen's DPI affects only windows
    // created afterwards.
    r.dpi = dpi;
    r.closable = closable;
    r.fonts.SetCount(0);
    r.timerMs = 0;
    r.offscreen = IOffscreen().on;
    window->m_index = index;
    if (r.offscreen)
    {
        // The first handle is 0x7FFFFFFF, the next 0x7FFFFFFE. The counter never goes back, so a
        // handle still held by a queued event does not match a newer window.
        r.window = kOffscreenHandleBase - IOffscreen().nextHandle++;
        t.current = r.window;
        return;
    }
    // Without a display the record exists but has no window: repainting does nothing, and
    // OsWindowDestroyData is still needed to give the slot back.
    if (!display)
        return;

    const unsigned pixelWidth = width * dpi / 96;
    const unsigned pixelHeight = height * dpi / 96;
    const int screen = DefaultScreen(display);
    // On a 1920-pixel screen, a width of 600 units at 120 DPI is 750 pixels and starts at 585.
    const int left = (DisplayWidth(display, screen) - (int)pixelWidth) >> 1;
    const int top = (DisplayHeight(display, screen) - (int)pixelHeight) >> 1;
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = kFaceColour;
    r.window = XCreateWindow(display, DefaultRootWindow(display), left, top, pixelWidth,
                             pixelHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel, &attributes);
    r.gc = XCreateGC(display, r.window, 0, nullptr);

    // Title, class and a fixed size.
    char16_t wide[256];
    StrFromAnsi(wide, title ? title : "", arrsize(wide));
    OsSetWindowText(r.window, wide);
    XClassHint classHint = {(char*)"Tessaryn_Dialog", (char*)"Tessaryn_Dialog_Class"};
    XSetClassHint(display, r.window, &classHint);
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = left;
    hints->y = top;
    // Equal minimum and maximum sizes ask the window manager not to let the user resize the
    // window.
    hints->min_width = hints->max_width = (int)pixelWidth;
    hints->min_height = hints->max_height = (int)pixelHeight;
    XSetWMNormalHints(display, r.window, hints);
    XFree(hints);
    if (!closable)
    {
        // Move and minimise only: no close box.
        const long motif[5] = {1, 4 | 8, 0, 0, 0};
        const Atom motifAtom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        // Xlib expects format 32 data as an array of long, even where long has 64 bits.
        XChangeProperty(display, r.window, motifAtom, motifAtom, 32, PropModeReplace,
                        (const unsigned char*)motif, 5);
    }

    OsInputX11SelectInput(r.window);
    // Input is selected and the procedure registered before mapping, so that the events mapping
    // causes, such as the first exposure, are received. The index is passed rather than the
    // record's address because the table may move.
    OsX11SetWindowProc(r.window, IWindowProc, (void*)(uintptr_t)index);
    XMapWindow(display, r.window);
    XFlush(display);
    t.current = r.window;
}

// Also works after the window was closed or destroyed by the user: the handle is then 0, and only
// the buffer, fonts and slot remain to be released.
void OsWindowDestroyData(OsWindow* window)
{
    WindowTable& t = ITable();
    OsWindowRecord& r = OsWindowGetRecord(window);
    ASSERT_TEXT(!r.memDc, "!data->memDc");
    MemFree(r.pixels);
    r.pixels = nullptr;
    r.bitmapWidth = r.bitmapHeight = 0;
    for (unsigned i = r.fonts.Count(); i-- > 0;)
        OsWindowFreeFont(&r.fonts[i]);
    r.fonts.Clear();
    const OsX11Lock lock;
    Display* display = r.offscreen ? nullptr : OsX11GetDisplay();
    if (r.window && t.current == r.window)
        t.current = 0;
    if (r.window && display && !r.offscreen)
    {
        OsX11SetWindowProc(r.window, nullptr, nullptr);
        XFreeGC(display, r.gc);
        XDestroyWindow(display, r.window);
        XFlush(display);
    }
    else if (r.gc && !r.offscreen)
        if (Display* lost = OsX11GetLostDisplay())
            XFreeGC(lost, r.gc); // the connection is gone: only the program's memory of it goes
    r.gc = nullptr;
    r.window = 0;
    r.owner = nullptr;
    r.timerMs = 0;
    r.offscreen = false;
    t.freeIndices.Add(window->m_index);
    window->m_index = ~0u;
    // When every slot is free, no index is in use any more, so the table can be emptied and the
    // font library let go. With three records this happens on the third destruction.
    if (t.freeIndices.Count() == t.records.Count())
    {
        t.records.Clear();
        t.freeIndices.Clear();
        OsWindowReleaseFontLibrary();
    }
}

void OsWindowSetTimer(OsWindow* window, unsigned ms)
{
    OsWindowRecord& r = OsWindowGetRecord(window);
    // A timerMs of 0 means no timer, so a period of 0 is raised to 1 ms. The timer repeats, as the
    // pump sets the next due time on each tick.
    r.timerMs = ms ? ms : 1;
    r.timerDue = INowMs() + r.timerMs;
}

void OsWindowKillTimer(OsWindow* window)
{
    OsWindowGetRecord(window).timerMs = 0;
}

void OsWindowRepaint(OsWindow* window)
{
    IRepaint(OsWindowGetRecord(window));
}

int OsWindowClose(OsWindow* window)
{
    OsWindowRecord& r = OsWindowGetRecord(window);
    if (r.offscreen)
    {
        if (!r.window)
            return 0;
        if (ITable().current == r.window)
            ITable().current = 0;
        r.window = 0;
        r.timerMs = 0;
        return 1;
    }
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    // With the display gone this returns 0 and leaves the record as it is. OsWindowDestroyData
    // then frees the graphics context through the lost connection.
    if (!r.window || !display)
        return 0;
    const Window handle = r.window;
    // The procedure is removed first, so events still on their way for this handle no longer reach
    // the record.
    OsX11SetWindowProc(handle, nullptr, nullptr);
    if (ITable().current == handle)
        ITable().current = 0;
    XFreeGC(display, r.gc);
    r.gc = nullptr;
    r.window = 0;
    r.timerMs = 0;
    XDestroyWindow(display, handle);
    XFlush(display);
    return 1;
}

namespace
{

// One round of the pump over the offscreen windows.
int IPumpOffscreen(int wait)
{
    WindowTable& t = ITable();
    Offscreen& o = IOffscreen();
    bool any = false;
    for (const OsWindowRecord& r : t.records)
        any = any || (r.window && r.offscreen);
    if (!any)
        return 0;
    while (o.queueHead < o.queue.Count())
    {
        // Copied out and the head advanced before delivery, because the handler may post more
        // events and so change the queue.
        const OffscreenEvent event = o.queue[o.queueHead++];
        if (o.queueHead == o.queue.Count())
        {
            o.queue.SetCount(0);
            o.queueHead = 0;
        }
        unsigned index = event.index;
        // An event without a window goes to whichever window is current now. If there is none, the
        // search runs to the end of the table and the event is dropped. Dropped events do not use
        // up the round: the loop goes on to the next one.
        if (!event.window)
            for (index = 0; index < t.records.Count() && (!t.current || t.records[index].window != t.current); ++index)
            {
            }
        else if (index < t.records.Count() && t.records[index].window != event.window)
            continue;
        if (index >= t.records.Count() || !t.records[index].window)
            continue;
        if (event.close)
        {
            // As under X11, the close box destroys the window without an event.
            if (t.current == t.records[index].window)
                t.current = 0;
            t.records[index].window = 0;
            t.records[index].timerMs = 0;
        }
        else
            IDeliver(index, event.msg);
        return 1;
    }
    int waitMs;
    OsWindowRecord* due = IDueTimer(&waitMs);
    if (!due)
    {
        for (unsigned i = 0; i < t.records.Count(); ++i)
            if (t.records[i].owner && t.records[i].window)
                t.records[i].owner->OnIdle();
        // Without a running timer even a waiting call returns 1 here rather than blocking.
        if (!wait || waitMs < 0)
            return 1;
        // Nothing else can arrive: waiting runs the clock on to the next timer.
        o.nowMs += (uint32_t)waitMs;
        // Looked up again because OnIdle may have stopped or changed the timer. With the clock at
        // 1000 and a timer due at 1016, the clock jumps to 1016 and the tick is delivered in this
        // same round.
        due = IDueTimer(&waitMs);
        if (!due)
            return 1;
    }
    due->timerDue = o.nowMs + due->timerMs;
    if (due->owner)
    {
        OsMsg osMsg = {};
        OsInputTranslate({due->window, OS_WM_TIMER, 1, 0, nullptr}, &osMsg);
        due->owner->OnEvent(osMsg);
    }
    return 1;
}

} // namespace

int OsWindowPumpMessage(int wait)
{
    if (IOffscreen().on)
        return IPumpOffscreen(wait);
    WindowTable& t = ITable();
    bool any = false;
    for (const OsWindowRecord& r : t.records)
        any = any || r.window;
    if (!any)
        return 0;

    // The library is called under the connection's lock, which is never held across the wait or
    // a window's handlers (a worker repaints meanwhile). A display that is absent or lost ends the
    // pump as a closed window: a broken connection would read as ready for ever.
    int connection;
    {
        const OsX11Lock lock;
        Display* display = OsX11GetDisplay();
        if (!display)
            return 0;
        connection = ConnectionNumber(display);
    }
    int waitMs;
    // When a timer is already due or an event is queued, OnIdle is skipped for this round.
    OsWindowRecord* due = IDueTimer(&waitMs);
    int queued = IQueuedEvents();
    if (queued < 0)
        return 0;
    if (!due && !queued)
    {
        for (unsigned i = 0; i < t.records.Count(); ++i)
            if (t.records[i].owner && t.records[i].window)
                t.records[i].owner->OnIdle();
        if (!wait)
            return 1;
        due = IDueTimer(&waitMs);
        // Xlib's own queue must be checked before each poll: events it has already read no longer
        // make the socket readable, and poll would sleep on them. A waitMs of -1 makes poll wait
        // without limit.
        while (!due && (queued = IQueuedEvents()) == 0)
        {
            pollfd p = {connection, POLLIN, 0};
            poll(&p, 1, waitMs);
            due = IDueTimer(&waitMs);
        }
        if (queued < 0)
            return 0;
    }
    // X events go first: a due timer ticks only when the queue is empty, and otherwise waits for a
    // later round.
    if (due && (queued = IQueuedEvents()) <= 0)
    {
        if (queued < 0)
            return 0;
        // Rearmed before the handler runs, so OnEvent can stop or change the timer, and because
        // due may be stale afterwards. The next tick counts from now, so missed ticks are not made
        // up: a 100 ms timer due at 1000 but served at 1250 is next due at 1350.
        due->timerDue = ExeTimeGetMs() + due->timerMs;
        if (due->owner)
        {
            OsMsg osMsg = {};
            OsInputTranslate({due->window, OS_WM_TIMER, 1, 0, nullptr}, &osMsg);
            due->owner->OnEvent(osMsg);
        }
        return 1;
    }
    XEvent event;
    {
        const OsX11Lock lock;
        Display* display = OsX11GetDisplay();
        if (!display)
            return 0;
        XNextEvent(display, &event);
        // An event taken by the input method is not dispatched, but still counts as this round's
        // work.
        if (XFilterEvent(&event, None))
            return 1;
    }
    // Dispatched after the lock is released, since this leads to IWindowProc and the owner's
    // handlers.
    OsX11Dispatch(event);
    return 1;
}

namespace
{

// The window manager's state of a window (WM_STATE): IconicState while it is minimised.
bool IIsIconic(Display* display, Window window)
{
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool iconic = false;
    if (XGetWindowProperty(display, window, wmState, 0, 1, False, wmState, &type, &format, &count, &after, &data) ==
            Success &&
        data)
    {
        // Format 32 data arrives as longs, hence the cast. Only the first item, the state, was
        // requested. A window without the property counts as not iconic.
        iconic = format == 32 && count == 1 && *(const long*)data == IconicState;
        XFree(data);
    }
    return iconic;
}

} // namespace

void OsWindowMinimize(uintptr_t window)
{
    const OsX11Lock lock;
    Display* display = IOffscreen().on ? nullptr : OsX11GetDisplay();
    if (!display || !window || IOffscreen().on || IIsIconic(display, (Window)window))
        return;
    XIconifyWindow(display, (Window)window, DefaultScreen(display));
    XFlush(display);
}

void OsWindowRestore(uintptr_t window)
{
    const OsX11Lock lock;
    Display* display = IOffscreen().on ? nullptr : OsX11GetDisplay();
    if (!display || !window || IOffscreen().on)
        return;
    XMapRaised(display, (Window)window);
    XFlush(display);
}

void OsWindowCenterOnScreen(uintptr_t window)
{
    const OsX11Lock lock;
    Display* display = IOffscreen().on ? nullptr : OsX11GetDisplay();
    XWindowAttributes a;
    if (!display || !window || IOffscreen().on || !XGetWindowAttributes(display, (Window)window, &a))
        return;
    const int screenW = DisplayWidth(display, DefaultScreen(display));
    const int screenH = DisplayHeight(display, DefaultScreen(display));
    int x = (screenW - a.width) / 2;
    int y = (screenH - a.height) / 2;
    // Matters only for a window larger than the screen. A width of 1200 on 1000 gives -100, then
    // -200, and the final clamp makes it 0, so the top left corner stays visible.
    if (x + a.width > screenW)
        x = screenW - a.width;
    if (y + a.height > screenH)
        y = screenH - a.height;
    XMoveWindow(display, (Window)window, x < 0 ? 0 : x, y < 0 ? 0 : y);
    XFlush(display);
}

void OsGetScreenSize(int32_t size[2])
{
    if (IOffscreen().on)
    {
        size[0] = (int32_t)IOffscreen().screenWidth;
        size[1] = (int32_t)IOffscreen().screenHeight;
        return;
    }
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    size[0] = display ? DisplayWidth(display, DefaultScreen(display)) : 0;
    size[1] = display ? DisplayHeight(display, DefaultScreen(display)) : 0;
}

float OsGetDpiScale()
{
    return (float)IScreenDpi() / 96.0f;
}

uintptr_t OsWindowGetCurrent()
{
    return ITable().current;
}

uintptr_t OsWindowGetHandle(OsWindow* window)
{
    return OsWindowGetRecord(window).window;
}

const uint8_t* OsWindowGetPixels(OsWindow* window, unsigned* width, unsigned* height)
{
    // The buffer still belongs to the record: it is lost when a repaint changes size or the
    // window's data is destroyed. Its dimensions are the rounded ones, so they may exceed
    // OsWindowGetPixelSize.
    const OsWindowRecord& r = OsWindowGetRecord(window);
    *width = r.pixels ? r.bitmapWidth : 0;
    *height = r.pixels ? r.bitmapHeight : 0;
    return r.pixels;
}

void OsWindowOffscreenBegin(unsigned screenWidth, unsigned screenHeight, unsigned dpi)
{
    Offscreen& o = IOffscreen();
    o.on = true;
    o.screenWidth = screenWidth;
    o.screenHeight = screenHeight;
    o.dpi = dpi ? dpi : 96;
    o.queue.SetCount(0);
    o.queueHead = 0;
}

// Records made while the backend was on keep their offscreen flag, so they can still be closed and
// destroyed without touching X.
void OsWindowOffscreenEnd()
{
    Offscreen& o = IOffscreen();
    o.on = false;
    o.queue.Clear();
    o.queueHead = 0;
}

void OsWindowOffscreenPost(OsWindow* window, const OsMsg& msg)
{
    if (!window)
    {
        // A window of 0 tells the pump to pick the current window on delivery. The index is then
        // ignored.
        IOffscreen().queue.Add({0, 0, false, msg});
        return;
    }
    const OsWindowRecord& r = OsWindowGetRecord(window);
    ASSERT(r.offscreen);
    IOffscreen().queue.Add({window->m_index, r.window, false, msg});
}

void OsWindowOffscreenCloseBox(OsWindow* window)
{
    if (!window)
    {
        IOffscreen().queue.Add({0, 0, true, {}});
        return;
    }
    const OsWindowRecord& r = OsWindowGetRecord(window);
    ASSERT(r.offscreen);
    IOffscreen().queue.Add({window->m_index, r.window, true, {}});
}

void OsWindowOffscreenAdvance(unsigned ms)
{
    // Only moves the clock; ticks are delivered by the pump. Advancing 100 ms past a 16 ms timer
    // set at 0 yields one tick, and the next is due at 116.
    IOffscreen().nowMs += ms;
}

uint32_t OsWindowGetTimeMs()
{
    return INowMs();
}

void OsWindowGetPixelSize(OsWindow* window, unsigned* width, unsigned* height)
{
    const OsWindowRecord& r = OsWindowGetRecord(window);
    *width = OsWindowScale(r, (int)r.width);
    *height = OsWindowScale(r, (int)r.height);
}
