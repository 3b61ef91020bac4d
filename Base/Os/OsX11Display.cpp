// The display connection, the window procedures and the pump of OS input.
#include "Base/Os/OsInputWait.h"
#include "Base/Os/OsX11Local.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <mutex>

// The library's internals, for the connection's own mutex only (LockDisplay); last, since it
// defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace
{
struct WindowProcRow
{
    Window window;
    OsX11WindowProc proc;
    void* context;
};

struct DisplayState
{
    Display* display = nullptr;
    bool openFailed = false;
    TArray<WindowProcRow> procs{8};
};

DisplayState& IDisplay()
{
    static DisplayState s_display;
    return s_display;
}

// Set once the connection broke: from then on nothing calls the library on it again (a call
// that waits for an event on a broken connection never comes back), and the display reads as
// absent. Any thread may see it.
std::atomic<bool> s_lost{false};
// Set once the break has been logged and the loss procedure has returned: what
// OsX11IsDisplayLost answers. A loop on another thread that ends on the loss would otherwise
// close the log before its line, or end the program before the procedure set its status.
std::atomic<bool> s_lossRecorded{false};
std::atomic<OsX11LostProc> s_lostProc{nullptr};

std::recursive_mutex& IConnectionLock()
{
    static std::recursive_mutex s_lock;
    return s_lock;
}

// The library writes to the server's socket with plain writes, so a server that went away raises
// SIGPIPE, whose default action ends the process before the library can report the break. A
// handler that does nothing (unlike an ignored signal, it is not passed on to programs the client
// starts) turns it into the write's error; one the program installed itself is kept.
void IOsX11OnBrokenPipe(int)
{
}

void IOsX11CatchBrokenPipe()
{
    struct sigaction current;
    if (sigaction(SIGPIPE, nullptr, &current) || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO))
        return;
    struct sigaction action = {};
    action.sa_handler = IOsX11OnBrokenPipe;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

// The library's own message is replaced by the log line of the exit handler below.
int IOsX11IoError(Display*)
{
    return 0;
}

// The break is recorded once, on the thread that found it: the log line, then the loss procedure.
void IOsX11RecordLoss()
{
    if (s_lost.exchange(true))
        return;
    LogMsg(LOG_ERROR, "X11: the connection to the display was lost");
    if (OsX11LostProc proc = s_lostProc.load())
        proc();
    s_lossRecorded.store(true, std::memory_order_release);
}

// Called by the library on the thread whose call found the connection broken. It returns, so the
// library does not end the process (its default handler calls exit() on whatever thread that is,
// with other threads still running): the call that found the break comes back with nothing, and
// the program leaves through its own orderly exit, which the loss procedure asks for.
void IOsX11IoErrorExit(Display* display, void*)
{
    // libX11 1.8 releases the connection's own mutex before it calls the handlers, and the call
    // that found the break releases it once more when this handler returns: taking it again here
    // keeps the pair balanced (the display-loss tests under ThreadSanitizer see an unbalanced
    // pair, and a library that kept the mutex would hang them).
    LockDisplay(display);
    IOsX11RecordLoss();
}

// A request about a window that went away meanwhile (ours just destroyed, or another program's)
// is an ordinary event on X11: log it and carry on instead of ending the process.
int IOsX11LogError(Display* display, XErrorEvent* error)
{
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text) - 1);
    LogMsg(LOG_ERROR, "X11: %s (request %u.%u, resource 0x%llx)", text,
           (unsigned)error->request_code, (unsigned)error->minor_code,
           (unsigned long long)error->resourceid);
    return 0;
}
} // namespace

OsX11Info& OsX11GetInfo()
{
    static OsX11Info s_info;
    return s_info;
}

OsX11Lock::OsX11Lock()
{
    IConnectionLock().lock();
}

OsX11Lock::~OsX11Lock()
{
    IConnectionLock().unlock();
}

Display* OsX11GetDisplay()
{
    const OsX11Lock lock;
    DisplayState& d = IDisplay();
    if (s_lost.load(std::memory_order_acquire))
        return nullptr;
    if (d.display || d.openFailed)
        return d.display;
    d.display = XOpenDisplay(nullptr);
    if (!d.display)
    {
        d.openFailed = true;
        // No display named is the ordinary headless run; a named one that fails is an error.
        const char* name = getenv("DISPLAY");
        if (name && *name)
            LogMsg(LOG_ERROR, "X11: cannot open the display %s", name);
        else
            LogMsg(LOG_DEBUG, "X11: no display (DISPLAY is not set)");
        return nullptr;
    }
    IOsX11CatchBrokenPipe();
    XSetErrorHandler(IOsX11LogError);
    XSetIOErrorHandler(IOsX11IoError);
    XSetIOErrorExitHandler(d.display, IOsX11IoErrorExit, nullptr);
    OsX11Info& info = OsX11GetInfo();
    info = OsX11Info{};
    // Held keys repeat as presses only, so auto-repeat shows as a press of a key already down.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(d.display, True, &supported);
    int event, error;
    if (XQueryExtension(d.display, "XInputExtension", &info.xiOpcode, &event, &error))
    {
        int major = 2, minor = 2;
        if (XIQueryVersion(d.display, &major, &minor) == Success)
            info.xiTouch = major > 2 || (major == 2 && minor >= 2);
        info.xiRaw = true;
    }
    info.wmProtocols = XInternAtom(d.display, "WM_PROTOCOLS", False);
    info.wmDeleteWindow = XInternAtom(d.display, "WM_DELETE_WINDOW", False);
    return d.display;
}

void OsX11CloseDisplay()
{
    const OsX11Lock lock;
    DisplayState& d = IDisplay();
    OsX11ResetInputForClose();
    OsX11ClipboardForgetWindow();
    // Closing a broken connection only frees it: the library sends nothing on it.
    if (d.display)
        XCloseDisplay(d.display);
    d.display = nullptr;
    d.openFailed = false;
    d.procs.Clear();
    s_lossRecorded.store(false);
    s_lost.store(false);
}

Display* OsX11GetLostDisplay()
{
    return s_lost.load(std::memory_order_acquire) ? IDisplay().display : nullptr;
}

bool OsX11IsDisplayLost()
{
    return s_lossRecorded.load(std::memory_order_acquire);
}

bool OsX11CheckServer()
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return false;
    // The socket tells at once that its peer closed, whether or not anything has read from it
    // since; nothing is read here, so the library's queue of events stays as it is.
    pollfd socket = {ConnectionNumber(display), POLLIN | POLLRDHUP, 0};
    if (poll(&socket, 1, 0) > 0 && (socket.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)))
        IOsX11RecordLoss();
    return !s_lost.load(std::memory_order_acquire);
}

void OsX11SetLostProc(OsX11LostProc proc)
{
    s_lostProc.store(proc);
}

void OsX11SetWindowProc(Window window, OsX11WindowProc proc, void* context)
{
    TArray<WindowProcRow>& procs = IDisplay().procs;
    for (unsigned i = 0; i < procs.Count(); ++i)
        if (procs[i].window == window)
        {
            if (proc)
                procs[i] = {window, proc, context};
            else
                procs.DeleteUnordered(i);
            return;
        }
    if (proc)
        procs.Add({window, proc, context});
}

void OsX11Dispatch(const XEvent& event)
{
    const Window window = event.type == GenericEvent ? 0 : event.xany.window;
    for (const WindowProcRow& row : IDisplay().procs)
        if (row.window == window)
        {
            row.proc(event, row.context);
            return;
        }
    // Raw motion and touch of the input extension, and events of windows without a procedure
    // of their own, go to the game window's input.
    OsInputX11PostEvent(event, nullptr);
}

int OsInputPumpMessage(int* quit)
{
    OsInputState& s = OsInputGetState();
    if (s.quitPosted)
    {
        s.quitPosted = false;
        *quit = 1;
        return 1;
    }
    XEvent event;
    {
        // The event is taken under the lock; its window's procedure runs without it.
        const OsX11Lock lock;
        Display* display = OsX11GetDisplay();
        if (!display || !XPending(display) || s_lost.load(std::memory_order_acquire))
            return 0;
        XNextEvent(display, &event);
        // The input method sees every event first and may keep it.
        if (XFilterEvent(&event, None))
            return 1;
    }
    OsX11Dispatch(event);
    return 1;
}

namespace
{

// The wake of OsInputWait: an event counter any thread may raise.
int IWakeFd()
{
    static const int s_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return s_fd;
}

} // namespace

void OsInputWake()
{
    const uint64_t one = 1;
    if (IWakeFd() >= 0)
        (void)!write(IWakeFd(), &one, sizeof(one));
}

int OsInputWait(uint32_t timeoutMs)
{
    pollfd fds[2] = {{IWakeFd(), POLLIN, 0}, {-1, POLLIN, 0}};
    {
        const OsX11Lock lock;
        Display* display = OsX11GetDisplay();
        if (display && !s_lost.load(std::memory_order_acquire))
        {
            // Events already read from the connection (by any thread) wait in Xlib's queue.
            if (XEventsQueued(display, QueuedAfterFlush) > 0)
                return 1;
            fds[1].fd = ConnectionNumber(display);
        }
    }
    const int timeout = timeoutMs > (uint32_t)INT_MAX ? INT_MAX : (int)timeoutMs;
    const int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
    uint64_t count;
    if (fds[0].revents & POLLIN)
        (void)!read(IWakeFd(), &count, sizeof(count));
    return ready > 0 ? 1 : 0;
}

void OsInputPostQuit()
{
    OsInputGetState().quitPosted = true;
}
