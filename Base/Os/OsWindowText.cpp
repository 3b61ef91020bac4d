// Window titles over X11: the window manager's name as UTF-8, the legacy name in Latin-1 for
// clients that know no other.
#include "Base/Os/OsX11Local.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

#include <X11/Xatom.h>

namespace
{

// Stores and fetches a window's title as X properties, holding the connection's lock from the
// fetch of the display to the last library call. Writing puts the same text into the UTF-8 and the
// legacy property; reading takes the legacy one only when the UTF-8 one is absent or of another
// type. This size bounds both the bytes read and the buffers written.
constexpr unsigned TITLE_UTF8_BYTES = 4096;

} // namespace

unsigned OsGetWindowText(Window window, char16_t* dst, unsigned chars)
{
    ASSERT_TEXT(chars, "chars");
    dst[0] = 0;
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display || !window)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is given in 32-bit units, so 4096 bytes are 1024 units. Success is also returned
    // for a missing property or one of another type, hence the checks of data, format and type.
    if (XGetWindowProperty(display, window, OsX11Atom(display, "_NET_WM_NAME"), 0,
                           TITLE_UTF8_BYTES / 4, False, OsX11Atom(display, "UTF8_STRING"),
                           &type, &format, &items, &after, &data) == Success &&
        data && format == 8 && type == OsX11Atom(display, "UTF8_STRING"))
    {
        // With format 8 an item is one byte, so items is the byte count.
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
    const unsigned n = OsX11FromLatin1(dst, name, SIZE_MAX, chars);
    XFree(name);
    return n;
}

int OsSetWindowText(Window window, const char16_t* text)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display || !window)
        return 0;
    // A null text empties the title.
    if (!text)
        text = u"";
    char utf8[TITLE_UTF8_BYTES];
    const unsigned bytes = StrToUtf8(utf8, text, sizeof(utf8));
    XChangeProperty(display, window, OsX11Atom(display, "_NET_WM_NAME"),
                    OsX11Atom(display, "UTF8_STRING"), 8, PropModeReplace,
                    (const unsigned char*)utf8, (int)bytes);
    char latin1[TITLE_UTF8_BYTES];
    OsX11ToLatin1(latin1, text, sizeof(latin1));
    XStoreName(display, window, latin1);
    // Sends the requests now; otherwise they could sit in the library's output buffer until a
    // later call.
    XFlush(display);
    return 1;
}
