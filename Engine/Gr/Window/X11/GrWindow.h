// The main window: the one top-level window of the client, the render window of its device.
//
// A render back end creates it when it opens a device (Win32WindowCreate), drives it through the
// object's operations (mode, style, size, position, cursor, title) and receives its events
// through a callback. The window procedure turns the few window events that concern the render
// window into those events, keeps the pointer confined in full-screen mode, suspends the
// sticky-keys shortcut while the program is active, and hands every event to the OS input layer
// (Base/Os), which turns it into the client's input.
//
// Over X11: the window has the class "Tessaryn_Dx_Window_Class" and lives on the program's one
// display connection (OsX11.h). Full screen and frameless styles are asked of the window manager
// (EWMH and Motif hints); the monitors and display modes come from XRandR when the server has it.
// A window of class "MOM Class" found at creation is hidden and destroyed.
//
// The window and its procedure belong to the thread that pumps the display (the back end's);
// events are delivered synchronously on it. Creation failure returns null; a cursor image in a
// format other than ARGB 8888 or RGB 565 is refused silently (no cursor).
#pragma once

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GR_WINDOW_EVENT_CREATE = 0,         // a = the window object
    GR_WINDOW_EVENT_DESTROY = 1,
    GR_WINDOW_EVENT_MOVE = 2,           // a, b = client position (signed 16-bit values)
    GR_WINDOW_EVENT_SIZE = 3,           // a, b = client size; not while minimised, maximised or full screen
    GR_WINDOW_EVENT_DISPLAY_CHANGE = 4,
    GR_WINDOW_EVENT_MAXIMIZE = 5,       // maximise asked, or Alt+Enter in windowed mode
    GR_WINDOW_EVENT_RESTORE = 6,        // Alt+Enter in full-screen mode
    GR_WINDOW_EVENT_TAB = 7,            // a = 1 when Shift is held
    GR_WINDOW_EVENT_SYSCHAR = 8,        // a = the character (low byte) typed with Alt
};

// Creation flags.
enum : uint32_t
{
    GR_WINDOW_FLAG_OWN_CURSOR = 0x1, // the back end manages the cursor
};

struct Win32WindowEvent
{
    uint32_t event;
    intptr_t a;
    intptr_t b;
};

using Win32WindowCallback = void (*)(const Win32WindowEvent& event, void* userData);

struct Win32WindowRect
{
    int32_t left, top, right, bottom;
};

class Win32Window
{
public:
    // Destroys the cursor, then the window, tells the callback (GR_WINDOW_EVENT_DESTROY) and frees
    // the object at once, so nothing may touch it afterwards.
    void Destroy();
    uintptr_t GetHandle() const;
    // The monitor (XRandR CRTC) nearest to the window; 0 when none is known.
    uintptr_t GetMonitor() const;
    bool IsMinimized() const;
    // Full screen: {0, 0, mode size}; otherwise the client area in screen coordinates.
    void GetClientScreenRect(Win32WindowRect* out) const;
    // Where a client rectangle of the requested size goes in the current style: the work area
    // (style 1), the monitor (style 2), or the requested size fitted into the work area below the
    // frame (style 0), at the work area's corner with keepPosition.
    void FitRect(Win32WindowRect* out, const Win32WindowRect& requested, bool keepPosition) const;
    void SetModeSize(int32_t width, int32_t height);
    // mode GR_MODE_*, style GR_WINDOW_STYLE_*, parent window or 0.
    void SetStyle(uint32_t mode, uint32_t style, uintptr_t parent);
    // Places the client area (windowed, framed, top-level: the frame goes around it); full screen
    // puts the window at the screen's corner with that size (the display mode never changes here,
    // so the caller gives the screen's size) and reports the size to the input as a maximised
    // size, without a GR_WINDOW_EVENT_SIZE.
    void MoveClient(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetTitle(const char* title);
    // Hidden in GR_MODE_HIDDEN, shown otherwise.
    void Show();
    void DestroyCursor();
    // A 32 x 32 cursor: format 0 (ARGB 8888) or 5 (RGB 565) colour pixels and a 32 x 32 byte
    // mask plane (a byte below 128 makes its pixel transparent).
    void SetCursorImage(uint32_t format, const void* colorBits, const uint8_t* maskPlane,
                        int32_t hotSpotX, int32_t hotSpotY);

    uint32_t m_flags = 0;
    Win32WindowCallback m_callback = nullptr;
    void* m_userData = nullptr;
    uint32_t m_mode = 2;
    uint32_t m_style = 0;
    uintptr_t m_window = 0;
    uintptr_t m_parent = 0;
    uintptr_t m_cursor = 0;
    int32_t m_modeWidth = 0;
    int32_t m_modeHeight = 0;
    int32_t m_frameMargins[4] = {}; // left, top, right, bottom
    uint32_t m_savedStickyKeys = 0; // the shortcut was on when the program became active
    uint32_t m_dpi = 96;
    bool m_minimized = false;
    bool m_maximized = false;
};

// Null when the window cannot be created (no display, or the server refused).
Win32Window* Win32WindowCreate(const char* title, uint32_t flags, Win32WindowCallback callback,
                               void* userData);

// Brings forward a running copy's window: a top-level window whose class begins with "Tessaryn"
// and whose title is `title` (its transient popup when one is shown), through the window
// manager's active-window request. 1 when such a window exists. Installed as the single-instance
// lock's finder (OsSingleInstanceSetFindProc).
int Win32WindowActivateRunning(const char* title);

// Display modes of an adapter (the X screen is adapter 0): from XRandR when the server has it,
// else a fixed list of common modes. False past the end or for another adapter.
struct GrDisplayMode
{
    uint32_t width, height, colorBits, refreshRate;
};
bool GrDisplayModeGet(unsigned adapter, unsigned index, GrDisplayMode* mode);
