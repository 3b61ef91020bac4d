// The program's connection to the X server and the X11 side of OS input.
//
// One display connection serves every window of the program (the game window, the native dialog
// windows, the input method). Each window registers a procedure; OsInputPumpMessage and
// OsWindowPumpMessage take one event from the connection and hand it to the procedure of its
// window. A window whose events should become OS input records (the game window) uses
// OsInputX11PostEvent as its procedure, or calls it from its own; a window that handles its
// records itself converts them with OsInputX11Convert and translates them with OsInputTranslate.
//
// Everything here runs on the thread that owns the windows, except repaints, which a worker may
// run too (the patcher's loop repaints its window). Every call into the library therefore runs
// under the connection's one lock (OsX11Lock) and fetches the display under it first. Without a
// reachable X server the display is null and every call does nothing.
#pragma once

#include "Base/Os/OsInput.h"

#include <X11/Xlib.h>

// The connection, opened from $DISPLAY on first use; null when no server can be reached, and
// from the moment the connection broke (the server ended or went away).
Display* OsX11GetDisplay();
// Closes the connection (exit and tests); the next OsX11GetDisplay opens a new one.
void OsX11CloseDisplay();

// A broken connection is not the end of the process: the call that found it broken returns with
// nothing, "X11: the connection to the display was lost" is logged, the display reads as absent
// (window pumps answer 0, as for a closed window) and the loss procedure runs once, on that
// thread, to start the program's orderly exit. Nothing calls the library on the broken
// connection again, so nothing waits on it for ever. The loss reads as such here only once the
// log line is written and the loss procedure has returned, so a loop that ends on it never ends
// the program before the log says why. Any thread.
bool OsX11IsDisplayLost();
// The connection's lock: recursive, taken around every call into the library on the connection
// and never held across a wait for events or a window owner's handlers. The break is recorded by
// the library call that finds it, which holds this lock, so a thread that takes the lock and then
// finds the display absent is certain that no call on the broken connection follows.
class OsX11Lock
{
public:
    OsX11Lock();
    ~OsX11Lock();
    OsX11Lock(const OsX11Lock&) = delete;
    OsX11Lock& operator=(const OsX11Lock&) = delete;
};

// Whether the server is still there, found out now without waiting or reading: a connection whose
// server closed it is recorded as lost (the log line and the loss procedure above) even when no
// library call has read from it since. For code that talks to the server on the connection
// behind the library's back: Mesa's software present, once its connection has failed, spends
// from seconds to minutes in every swap. Call it under OsX11Lock right before such a call and
// skip the call when it answers false; a server that goes in the moment between is still met
// there. Cheap (one poll); any thread.
bool OsX11CheckServer();

// The broken connection, only to free what the program holds of it (a graphics context); null
// while the connection works.
Display* OsX11GetLostDisplay();
using OsX11LostProc = void (*)();
void OsX11SetLostProc(OsX11LostProc proc);

// Procedures by window; a null procedure removes the window's entry.
using OsX11WindowProc = void (*)(const XEvent& event, void* context);
void OsX11SetWindowProc(Window window, OsX11WindowProc proc, void* context);
// Hands an event to the procedure of its window (input-extension events and windows without a
// procedure go to OsInputX11PostEvent). For pumps of their own, after XFilterEvent.
void OsX11Dispatch(const XEvent& event);

// A window's title: the window manager's UTF-8 name, else the legacy Latin-1 one. Get copies at
// most chars - 1 characters (chars must not be 0) and returns the characters written; both
// return 0 without a display. Set writes both names (characters beyond Latin-1 become '?' in the
// legacy one).
unsigned OsGetWindowText(Window window, char16_t* dst, unsigned chars);
int OsSetWindowText(Window window, const char16_t* text);

// Asks for every event OS input translates (keys, buttons, motion, crossing, focus, structure,
// exposure, touch) and for the window manager's close request.
void OsInputX11SelectInput(Window window);

// Converts one core event into window records (at most `max`; returns how many). Key presses give
// a key record followed by one character record per UTF-16 unit they type. Tracks the held keys
// (auto-repeat), double clicks and window geometry as it goes, so every event of a window must
// pass through here once, in order.
constexpr unsigned OS_X11_MAX_RECORDS = 16;
unsigned OsInputX11Convert(const XEvent& event, OsWinMsg* records, unsigned max);

// The game window's procedure: raw motion and touch go to their records, everything else is
// converted and queued with OsInputPostWindowMessage.
void OsInputX11PostEvent(const XEvent& event, void* context);

// The X keycode of a key code (0 when the key has none); for tests that inject keys.
unsigned OsInputX11KeycodeOfKey(unsigned key);
