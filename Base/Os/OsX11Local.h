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
// An atom by name (interned when new).
Atom OsX11Atom(Display* display, const char* name);
// UTF-16 to Latin-1, the encoding of STRING properties, with '?' for what it lacks; at most
// dstBytes - 1 bytes and a terminator (dstBytes must not be 0). Returns the bytes written.
unsigned OsX11ToLatin1(char* dst, const char16_t* src, unsigned dstBytes);
// Latin-1 bytes (up to srcBytes or a zero byte) to UTF-16; at most dstChars - 1 characters and a
// terminator (dstChars must not be 0). Returns the characters written.
unsigned OsX11FromLatin1(char16_t* dst, const char* src, size_t srcBytes, unsigned dstChars);

// Forgets the clipboard's window, which goes with the connection.
void OsX11ClipboardForgetWindow();
