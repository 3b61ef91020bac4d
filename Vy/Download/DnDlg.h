// The download dialog: a native window of the OS layer (OsWindow.h) that owns a list of controls
// (DnCtl.h), paints them in software into the window's 24-bit bitmap, handles keyboard focus,
// mouse hover and presses, and reports button commands to its owner through OnCommand.
//
// Controls are kept in insertion order, which is also the painting order (later ones on top) and
// the order of focus movement. Every change that needs a repaint makes the dialog dirty; it is
// repainted only through RepaintIfDirty, which the dialog runs after each message it handles and
// when its window is idle. Keys: Enter presses the focused button, or the highlighted default
// button when no button has the focus; Space presses the focused button; releasing either
// activates the pressed button. Tab, Shift+Tab and the arrow keys move the focus. A press with
// the mouse activates its button when released over it. A control that reacts to hovering takes
// the focus after the pointer rests on it for 500 ms.
//
// Everything runs on the thread that pumps the window; nothing here locks.
#pragma once

#include "Vy/Download/DnCtl.h"

#include <initializer_list>

enum : unsigned
{
    DN_DLG_FONT_SIZES = 4,
    DN_DLG_FONT_STYLES = 3, // normal, bold, underlined
    DN_DLG_FONTS = DN_DLG_FONT_SIZES * DN_DLG_FONT_STYLES,
    DN_DLG_HOVER_MS = 500,
};

// The third argument of DnDlgCreate.
enum : unsigned
{
    DN_DLG_CLOSE_BOX = 0x1, // the window has a close box (the window manager may close it anyway)
};

class DnDlg : public OsWindow
{
public:
    DnDlg();
    // Not virtual in OsWindow: owners destroy a dialog through DnDlgDestroy or their destructor.
    virtual ~DnDlg();

    virtual void RepaintIfDirty();
    virtual void HandleMessage(const OsMsg& msg);
    virtual void Paint(const DnSurface& s);
    virtual void OnDeviceArrival() {}
    virtual void OnCommand(uint32_t id) {}

    // OsWindow
    void OnIdle() override;
    void OnEvent(const OsMsg& msg) override;
    void OnPaint(uint8_t* pixels, unsigned width, unsigned height) override;

    DnDlg(const DnDlg&) = delete;
    DnDlg& operator=(const DnDlg&) = delete;

    DnCtl** m_controls = nullptr;
    unsigned m_count = 0;
    unsigned m_capacity = 0;
    bool m_dirty = false;
    bool m_created = false;
    bool m_shift = false; // a Shift key is down, as the window's own key events say
    unsigned m_baseWidth = 0;
    unsigned m_baseHeight = 0;
    unsigned m_fonts[DN_DLG_FONTS] = {};
};

// Creates the native window and the 12 fonts (character heights 15, 18, 22 and 36 in normal,
// bold and underlined); the list starts empty and the dialog dirty.
void DnDlgCreate(DnDlg* dlg, const char* title, unsigned width, unsigned height, unsigned options);
// Appends the controls (the dialog owns them), then gives the focus to the first focusable one.
void DnDlgAddControls(DnDlg* dlg, std::initializer_list<DnCtl*> controls);
// Deletes every control, last first.
void DnDlgClearControls(DnDlg* dlg);
// Deletes the controls and destroys the native window; the object may be created again.
void DnDlgDestroy(DnDlg* dlg);
// The first control with that id gets the bytes (or the text with its terminator); an id not in
// the dialog is an assertion ("control").
void DnDlgSetControlData(DnDlg* dlg, uint32_t id, const void* bytes, unsigned count);
void DnDlgSetControlText(DnDlg* dlg, uint32_t id, const char* text);
// The first control whose state has every bit of the mask, or null.
DnCtl* DnDlgFindByState(DnDlg* dlg, uint32_t mask);
// The topmost control whose rectangle holds the point (left and top inclusive), or null.
DnCtl* DnDlgFindAt(DnDlg* dlg, int32_t x, int32_t y);
// A rectangle of the size centred in the area, then moved or clipped into (0, 0)-(window size).
void DnDlgCenterRect(DnRect* out, const DnRect& area, int32_t width, int32_t height, int32_t windowWidth,
                     int32_t windowHeight);
// The font index of the text flags' size and style.
unsigned DnDlgGetFont(DnDlg* dlg, uint32_t textFlags);
// Moves the focus: start 0 keeps it where it is (or gives it to the first focusable control),
// otherwise to the next focusable control, or the previous one when `backwards`.
void DnDlgMoveFocus(DnDlg* dlg, int start, bool backwards);
