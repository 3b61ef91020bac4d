// X11 state shared by the files of Base/Os. Private to Base/Os.
#pragma once

#include "Base/Os/OsInputLocal.h"
#include "Base/Os/OsX11.h"

struct OsX11Info
{
    int xiOpcode = 0;
    bool xiRaw = false;
    bool xiTouch = false;
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
};
OsX11Info& OsX11GetInfo();

// The window of ours that has the keyboard focus, as the converted events tell; 0 when none.
Window OsX11FocusWindow();
void OsX11ResetConvert();
unsigned OsX11KeycodeOfScanExt(unsigned scanExt);

// The first two axes of a pointer device of the input extension.
struct OsX11Axes
{
    bool absolute;
    double min[2];
    double max[2];
};
bool OsX11GetPointerAxes(int deviceId, OsX11Axes* axes);
// Asks for raw motion of every pointer device (on the root window).
void OsX11SelectRawMotion();

// Forgets grabs, cursors and per-window tracking before the connection closes.
void OsX11ResetInputForClose();
// Forgets the clipboard's window, which goes with the connection.
void OsX11ClipboardForgetWindow();
