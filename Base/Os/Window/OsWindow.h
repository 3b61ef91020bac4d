// Native dialog windows: small top-level windows drawn without the game's renderer, for alerts,
// the downloader and the patcher, shown when the renderer is not there or must not be relied on.
//
// A client derives from OsWindow, creates its window with a title and a client size in 96-DPI
// units, adds fonts, and draws in OnPaint into an off-screen 24-bit buffer that is then shown.
// The window is scaled for the screen's DPI (the Xft.dpi resource, 96 when absent); input
// arrives in OnEvent as the game's OsMsg events with pointer positions converted back to 96-DPI
// units. The caller drives the windows with its own loop around OsWindowPumpMessage, which also
// runs every window's OnIdle when nothing is waiting. Text is drawn with FreeType from the
// fonts fontconfig picks for the sans-serif family; strings are ANSI (Windows-1252).
//
// Everything runs on the thread that created the windows and pumps them; the window table and
// the current-window handle are unlocked process-wide state. Drawing and text measurement only
// work inside OnPaint; elsewhere they do nothing (0 for measurements).
//
// The offscreen backend serves tests that need no X server: between OsWindowOffscreenBegin and
// OsWindowOffscreenEnd new windows exist only as their records and bitmaps, the screen has the
// size and DPI given, events arrive only when posted, and timers follow a clock of the backend's
// own that moves only when advanced (or when a waiting pump has nothing else to do).
#pragma once

#include "Base/Os/OsInput.h"

class OsWindow
{
public:
    virtual void OnIdle() {}
    virtual void OnEvent(const OsMsg& osMsg) {}
    // Top-down rows of 24-bit pixels (bytes blue, green, red), width a multiple of 4.
    virtual void OnPaint(uint8_t* pixels, unsigned width, unsigned height) {}

    unsigned m_index = ~0u; // the window's record

protected:
    // Not virtual: the client's destructor calls OsWindowDestroyData itself.
    ~OsWindow() = default;
};

// Text flags of OsWindowDrawText.
enum : unsigned
{
    OS_TEXT_CENTER = 0x1,
    OS_TEXT_RIGHT = 0x2,
    OS_TEXT_VCENTER = 0x4,
    OS_TEXT_BOTTOM = 0x8,
    OS_TEXT_WRAP = 0x10,
};

struct OsWindowRect
{
    int32_t left, top, right, bottom;
};

// Creates the window, centred on the screen: title in ANSI, client size in 96-DPI units;
// `closable` gives it a close box.
void OsWindowCreate(OsWindow* window, const char* title, unsigned width, unsigned height, bool closable);
// Frees the buffer and fonts, destroys the window if it still exists and frees the record.
// Asserts "!data->memDc" when called from inside OnPaint.
void OsWindowDestroyData(OsWindow* window);

// Fonts: height in 96-DPI units, negative for the character height, positive for the cell.
unsigned OsWindowAddFont(OsWindow* window, int height, bool bold, bool underline);
// Draws one line of text (up to '\n' or the end); colour is 0x00RRGGBB; the rectangle is in
// 96-DPI units. With OS_TEXT_WRAP the line is cut to the rectangle's width at the last space
// (anywhere in East Asian locales). *next, when given, receives the rest: past the drawn part,
// its spaces and one '\n'.
void OsWindowDrawText(OsWindow* window, unsigned font, uint32_t colour, const OsWindowRect& rect,
                      unsigned flags, const char* text, const char** next);
unsigned OsWindowGetTextWidth(OsWindow* window, unsigned font, const char* text);
unsigned OsWindowGetFontHeight(OsWindow* window, unsigned font);
// The font's cell (ascent and descent) in 96-DPI units; 0 for a bad font index.
unsigned OsWindowGetLineHeight(OsWindow* window, unsigned font);
// 0 in the English locale or an unknown code page; else 1 for heights up to 11, 2 up to 17, 3.
unsigned OsWindowGetFontClass(OsWindow* window, unsigned font);

// One timer per window; each tick reaches OnEvent as OS_MSG_TIMER.
void OsWindowSetTimer(OsWindow* window, unsigned ms);
void OsWindowKillTimer(OsWindow* window);
void OsWindowRepaint(OsWindow* window);
// Destroys the window (the record stays until OsWindowDestroyData); 0 when there was none.
int OsWindowClose(OsWindow* window);

// 0 when no native window exists. Otherwise, with nothing waiting, runs every window's OnIdle
// and returns 1 at once unless `wait`; then handles one event (or timer tick) and returns 1.
int OsWindowPumpMessage(int wait);

// Asks the window manager to iconify the window, unless its state (WM_STATE) says it already is.
void OsWindowMinimize(uintptr_t window);
void OsWindowRestore(uintptr_t window);
void OsWindowCenterOnScreen(uintptr_t window);
void OsGetScreenSize(int32_t size[2]);
// The screen's DPI ÷ 96.
float OsGetDpiScale();
// The most recently created native window still alive (the owner of system dialogs), or 0.
uintptr_t OsWindowGetCurrent();
// The native handle of a window object's window, 0 when it has none.
uintptr_t OsWindowGetHandle(OsWindow* window);
// The client area in pixels: the size asked for, scaled for the window's DPI.
void OsWindowGetPixelSize(OsWindow* window, unsigned* width, unsigned* height);
// The bitmap of the last repaint (top-down 24-bit rows, blue, green, red), null before the first.
const uint8_t* OsWindowGetPixels(OsWindow* window, unsigned* width, unsigned* height);
// Extra space between the lines of a paragraph in 96-DPI units: the font class, so 0 in the
// English locale and more for the taller scripts of the East Asian and other locales.
unsigned OsWindowGetLineGap(OsWindow* window, unsigned font);

// The offscreen backend. Events posted to a window carry positions in pixels, as the X server's
// do; the pump hands out one per round, before due timers, in the order posted. A null window
// means the current window when the pump reaches the event (for windows that a modal loop makes
// itself). The close box is queued like an event and destroys the window without an event, as
// under X11.
void OsWindowOffscreenBegin(unsigned screenWidth, unsigned screenHeight, unsigned dpi);
void OsWindowOffscreenEnd();
void OsWindowOffscreenPost(OsWindow* window, const OsMsg& msg);
void OsWindowOffscreenCloseBox(OsWindow* window);
void OsWindowOffscreenAdvance(unsigned ms);
// The clock of the windows' timers in ms: the offscreen backend's while it is on, else
// ExeTimeGetMs.
uint32_t OsWindowGetTimeMs();
