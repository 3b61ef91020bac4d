// Window titles over X11: the window manager's name as UTF-8, the legacy name in Latin-1 for
// clients that know no other.
#include "Base/Os/OsX11.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

#include <X11/Xatom.h>

namespace
{

constexpr unsigned TITLE_UTF8_BYTES = 4096;

Atom IAtom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

} // namespace

unsigned OsGetWindowText(Window window, char16_t* dst, unsigned chars)
{
    ASSERT_TEXT(chars, "chars");
    dst[0] = 0;
    Display* display = OsX11GetDisplay();
    if (!display || !window)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, IAtom(display, "_NET_WM_NAME"), 0,
                           TITLE_UTF8_BYTES / 4, False, IAtom(display, "UTF8_STRING"), &type,
                           &format, &items, &after, &data) == Success &&
        data && format == 8 && type == IAtom(display, "UTF8_STRING"))
    {
        const unsigned written = StrFromUtf8Count(dst, (const char*)data, chars, (unsigned)items);
        XFree(data);
        return written;
    }
    if (data)
        XFree(data);

    // No UTF-8 name: the legacy one, whose bytes are Latin-1 code points.
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return 0;
    unsigned n = 0;
    for (const unsigned char* p = (const unsigned char*)name; *p && n + 1 < chars; ++p)
        dst[n++] = (char16_t)*p;
    dst[n] = 0;
    XFree(name);
    return n;
}

int OsSetWindowText(Window window, const char16_t* text)
{
    Display* display = OsX11GetDisplay();
    if (!display || !window)
        return 0;
    if (!text)
        text = u"";
    char utf8[TITLE_UTF8_BYTES];
    const unsigned bytes = StrToUtf8(utf8, text, sizeof(utf8));
    XChangeProperty(display, window, IAtom(display, "_NET_WM_NAME"), IAtom(display, "UTF8_STRING"),
                    8, PropModeReplace, (const unsigned char*)utf8, (int)bytes);
    char latin1[TITLE_UTF8_BYTES];
    unsigned n = 0;
    for (const char16_t* p = text; *p && n + 1 < sizeof(latin1); ++p)
        latin1[n++] = *p <= 0xFF ? (char)*p : '?';
    latin1[n] = 0;
    XStoreName(display, window, latin1);
    XFlush(display);
    return 1;
}
