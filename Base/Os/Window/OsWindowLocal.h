// The window table of the native dialog windows. Private to Base/Os/Window.
#pragma once

#include "Base/Os/Window/OsWindow.h"
#include "Base/Rtl/Array.h"

#include <X11/Xlib.h>

typedef struct FT_FaceRec_* FT_Face;

struct OsWindowFont
{
    FT_Face face;
    int height; // 96-DPI units, negative = character height
    bool bold;
    bool underline;
    int ascent;  // pixels at the window's DPI
    int descent;
    int16_t advances[256]; // per ANSI character, -1 until measured
};

struct OsWindowRecord
{
    uint8_t* pixels = nullptr; // top-down 24-bit rows of the last repaint
    unsigned bitmapWidth = 0;
    unsigned bitmapHeight = 0;
    TArray<OsWindowFont> fonts{16};
    bool memDc = false; // a repaint is running
    OsWindow* owner = nullptr;
    unsigned width = 0; // client size in 96-DPI units
    unsigned height = 0;
    unsigned dpi = 96;
    bool closable = false;
    Window window = 0;
    GC gc = nullptr;
    unsigned timerMs = 0; // 0 = no timer
    uint32_t timerDue = 0;
    bool offscreen = false; // made by the offscreen backend: no X window behind `window`
};

OsWindowRecord& OsWindowGetRecord(OsWindow* window);
unsigned OsWindowScale(const OsWindowRecord& r, int value);

// Fonts (OsWindowText.cpp).
bool OsWindowCreateFont(OsWindowFont* font, int height, bool bold, bool underline, unsigned dpi);
void OsWindowFreeFont(OsWindowFont* font);
void OsWindowReleaseFontLibrary();

// The user's locale, as the Windows locale classes the layout rules use.
unsigned OsWindowCodePageClass();
unsigned OsWindowUserLanguage();
