// Screen-wide services of the window layer: bringing a running copy's window forward, and the
// display modes.
#include "Engine/Gr/Window/X11/GrWindowLocal.h"

#include "Base/Os/OsX11.h"
#include "Base/Rtl/Array.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>
#include <cstring>

namespace
{

// Titles are compared over at most this many characters, so two that differ only further on count
// as the same.
constexpr unsigned TITLE_CHARS = 255;

// The top-level client windows: the manager's client list, else the root's children and their
// children (the clients inside frames).
void IGrTopLevelWindows(Display* display, TArray<Window>* windows)
{
    const Window root = DefaultRootWindow(display);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    // Xlib returns format-32 property data as an array of C longs, which is why the buffer can be
    // read as Window values. The length limit counts 32-bit units, so at most 4096 windows are
    // taken.
    if (XGetWindowProperty(display, root, IGrWindowAtoms(display).netClientList, 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success && data &&
        count)
    {
        for (unsigned long i = 0; i < count; ++i)
            windows->Add(((const Window*)data)[i]);
        XFree(data);
        return;
    }
    // Xlib can hand back a buffer even when the property holds no items, so it is freed before the
    // fallback to the window tree.
    if (data)
        XFree(data);
    Window rootOut, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, root, &rootOut, &parent, &children, &n))
        return;
    for (unsigned i = 0; i < n; ++i)
    {
        windows->Add(children[i]);
        Window* inner = nullptr;
        unsigned m = 0;
        // A child may vanish between the two queries; a failed query leaves out only that child's
        // own children.
        if (XQueryTree(display, children[i], &rootOut, &parent, &inner, &m))
        {
            for (unsigned k = 0; k < m; ++k)
                windows->Add(inner[k]);
            XFree(inner);
        }
    }
    XFree(children);
}

// Matches on the window class first, which only has to begin with the eight characters compared,
// then on the title. A window without a class hint or a name is no match. Xlib allocates the
// strings, so each is freed before the result is returned.
bool IGrIsGameWindow(Display* display, Window window, const char* title)
{
    XClassHint hint = {};
    if (!XGetClassHint(display, window, &hint))
        return false;
    const bool ours = hint.res_class && !strncmp(hint.res_class, "Tessaryn", 8);
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (!ours)
        return false;
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool same = !strncmp(name, title, TITLE_CHARS);
    XFree(name);
    return same;
}

// Viewable means that the window and all its ancestors are mapped, so a mapped client inside an
// unmapped frame answers false, as does a window whose attributes cannot be read.
bool IGrIsViewable(Display* display, Window window)
{
    XWindowAttributes attributes = {};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// A shown popup that belongs to the window (the last active popup of a dialog-owning window).
Window IGrShownPopup(Display* display, const TArray<Window>& windows, Window owner)
{
    // Looks one level deep: a popup of a popup is not found. The owner itself is the answer when
    // no candidate fits.
    for (Window candidate : windows)
    {
        Window transientFor = 0;
        if (candidate != owner && XGetTransientForHint(display, candidate, &transientFor) &&
            transientFor == owner && IGrIsViewable(display, candidate))
            return candidate;
    }
    return owner;
}

void IGrBringForward(Display* display, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = IGrWindowAtoms(display).netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // a request from an application
    event.xclient.data.l[1] = CurrentTime;
    // The message goes to the root window with the substructure masks because that is where a
    // window manager listens for such requests.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XMapRaised(display, window);
    // Without a window manager nobody answers the request: take the focus directly.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);
}

// Modes any display offers, for servers without XRandR.
constexpr GrDisplayMode s_fixedModes[] = {
    {640, 480, 32, 60},   {800, 600, 32, 60},   {1024, 768, 32, 60}, {1280, 720, 32, 60},
    {1280, 1024, 32, 60}, {1366, 768, 32, 60},  {1600, 900, 32, 60}, {1920, 1080, 32, 60},
};

// Adds nothing when the extension or the screen resources are unavailable, which leaves the caller
// to supply a fallback list.
void IGrRandrModes(Display* display, TArray<GrDisplayMode>* modes)
{
    int eventBase, errorBase;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return;
    XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display));
    if (!resources)
        return;
    const int depth = DefaultDepth(display, DefaultScreen(display));
    // A depth of 24 is reported as 32 bits, depths of 15 and 16 as 16.
    const uint32_t colorBits = depth > 16 ? 32 : 16;
    for (int i = 0; i < resources->nmode; ++i)
    {
        const XRRModeInfo& info = resources->modes[i];
        const double dots = (double)info.hTotal * info.vTotal;
        // The pixel clock divided by the whole frame, blanking included, rounded to the nearest
        // integer: 148500000 / (2200 * 1125) gives 60. A mode without totals gets 0 instead of a
        // division by zero.
        const uint32_t refresh = dots > 0 ? (uint32_t)((double)info.dotClock / dots + 0.5) : 0;
        const GrDisplayMode mode = {info.width, info.height, colorBits, refresh};
        bool known = false;
        // Modes that differ only in their timings become equal once the refresh rate is rounded,
        // and just one of them is kept.
        for (const GrDisplayMode& m : *modes)
            known |= !memcmp(&m, &mode, sizeof(mode));
        if (!known)
            modes->Add(mode);
    }
    XRRFreeScreenResources(resources);
    std::sort(modes->begin(), modes->end(), [](const GrDisplayMode& a, const GrDisplayMode& b) {
        if (a.width != b.width)
            return a.width < b.width;
        if (a.height != b.height)
            return a.height < b.height;
        return a.refreshRate < b.refreshRate;
    });
}

} // namespace

// The XSync comes first so that errors of earlier requests still reach the previous handler. From
// then on a failing request is ignored, where Xlib's default handler would end the process.
IGrWindowErrorTrap::IGrWindowErrorTrap(Display* display) : m_display(display)
{
    XSync(display, False);
    m_previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

// Waits for the errors of requests still under way before the old handler returns; without the
// XSync they would arrive at that handler later.
IGrWindowErrorTrap::~IGrWindowErrorTrap()
{
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
}

// Returns 1 as soon as a matching window is found, even if it is not viewable and therefore not
// brought forward. The lock is declared before the trap, so the trap's final XSync still runs
// under it.
int Win32WindowActivateRunning(const char* title)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return 0;
    // Other programs' windows may go at any moment.
    IGrWindowErrorTrap trap(display);
    TArray<Window> windows;
    IGrTopLevelWindows(display, &windows);
    for (Window window : windows)
    {
        if (!IGrIsGameWindow(display, window, title))
            continue;
        const Window target = IGrShownPopup(display, windows, window);
        if (IGrIsViewable(display, target))
            IGrBringForward(display, target);
        return 1;
    }
    return 0;
}

// Callers can count index up from 0 until the answer is false. The list is built anew on each
// call, and only adapter 0 exists.
bool GrDisplayModeGet(unsigned adapter, unsigned index, GrDisplayMode* mode)
{
    if (adapter)
        return false;
    TArray<GrDisplayMode> modes;
    const OsX11Lock lock;
    if (Display* display = OsX11GetDisplay())
        IGrRandrModes(display, &modes);
    if (!modes.Count())
        modes.Append(s_fixedModes, arrsize(s_fixedModes));
    if (index >= modes.Count())
        return false;
    *mode = modes[index];
    return true;
}
