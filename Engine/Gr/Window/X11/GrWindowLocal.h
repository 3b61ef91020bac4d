// The main window, private: what the window files share about the X server.
#pragma once

#include "Engine/Gr/Window/X11/GrWindow.h"

#include <X11/Xlib.h>

// Atoms of the window-manager conventions, interned on first use.
struct GrWindowAtoms
{
    Atom netWmState, netWmStateFullscreen, netWmStateAbove, netWmStateMaxVert, netWmStateMaxHorz;
    Atom netActiveWindow, netWorkArea, netFrameExtents, netClientList;
    Atom wmState, motifWmHints;
};
const GrWindowAtoms& IGrWindowAtoms(Display* display);

// The desktop work area (_NET_WORKAREA of the current desktop, else the whole screen).
Win32WindowRect IGrWindowDesktopWorkArea(Display* display);
// The monitor nearest to a screen rectangle: false when the server lists none.
bool IGrWindowNearestMonitor(Display* display, const Win32WindowRect& rect, Win32WindowRect* monitor,
                             uintptr_t* id);
// A 32-bit CARDINAL property of four values or fewer; the count read.
unsigned IGrWindowReadCardinals(Display* display, Window window, Atom property, long* values,
                                unsigned max);
// The window is gone (its destruction arrived, or the display is: display null): it leaves the
// input, tells its callback and its record is freed.
void IGrWindowDestroyed(Win32Window* w, Display* display);
// The window's client rectangle in screen coordinates.
Win32WindowRect IGrWindowClientRect(Display* display, Window window);

// Requests about other programs' windows, which may vanish at any moment: errors are ignored
// while the trap lives.
class IGrWindowErrorTrap
{
public:
    explicit IGrWindowErrorTrap(Display* display);
    ~IGrWindowErrorTrap();

private:
    Display* m_display;
    XErrorHandler m_previous;
};

// A cursor showing nothing.
Cursor IGrWindowInvisibleCursor(Display* display, Window window);

// Non-hidden windows; the last one to go ends the program's message loop.
unsigned& IGrWindowVisibleCount();
