// Clipboard text over the X11 CLIPBOARD selection.
//
// Setting the text makes a hidden window of ours the selection's owner; its procedure answers
// other programs' requests when the window thread pumps the connection. Getting the text reads
// our own text while we own the selection, and otherwise asks the owner for it and waits a short
// while for the answer. Without an X server the text is held in the process.
#include "Base/Os/Os.h"
#include "Base/Os/OsX11Local.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <X11/Xatom.h>
#include <poll.h>

namespace
{

// How long a request to another program may take before the clipboard reads as empty.
constexpr uint32_t CLIPBOARD_WAIT_MS = 1000;

CritSect s_clipboardLock = CRITSECT_STATIC_INIT;

struct IClipboard
{
    TArray<char16_t> text; // ours, with its terminator; empty when none was set
    Window window = 0;     // the hidden owner and requestor window on the program's display
};

IClipboard& IState()
{
    static IClipboard s_clipboard;
    return s_clipboard;
}

// Our text, cut to maxChars - 1 characters, appended to the array.
void ICopyHeld(unsigned maxChars, TArray<char16_t>* out)
{
    CritSectScope scope(&s_clipboardLock);
    const TArray<char16_t>& held = IState().text;
    if (!held.Count())
        return;
    const unsigned length = StrLen(held.Ptr());
    out->Append(held.Ptr(), length < maxChars - 1 ? length : maxChars - 1);
}

// Our text in a selection target's encoding: UTF-8, or Latin-1 with '?' for the rest.
void IEncodeHeld(bool utf8, TArray<char>* bytes)
{
    CritSectScope scope(&s_clipboardLock);
    const TArray<char16_t>& held = IState().text;
    const char16_t* text = held.Count() ? held.Ptr() : u"";
    if (utf8)
    {
        bytes->SetCount(StrUtf8Bytes(text));
        bytes->SetCount(StrToUtf8(bytes->Ptr(), text, bytes->Count()));
        return;
    }
    bytes->SetCount(StrLen(text) + 1);
    bytes->SetCount(OsX11ToLatin1(bytes->Ptr(), text, bytes->Count()));
}

// Answers another program's request for our text.
void IAnswerRequest(Display* display, const XSelectionRequestEvent& request)
{
    XSelectionEvent reply = {};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Clients of the old conventions name no property: the target names it.
    const Atom property = request.property ? request.property : request.target;
    const Atom utf8 = OsX11Atom(display, "UTF8_STRING");
    const Atom targets = OsX11Atom(display, "TARGETS");
    if (request.target == targets)
    {
        const Atom offered[] = {targets, utf8, XA_STRING, OsX11Atom(display, "TEXT")};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        (const unsigned char*)offered, (int)arrsize(offered));
        reply.property = property;
    }
    else if (request.target == utf8 || request.target == XA_STRING ||
             request.target == OsX11Atom(display, "TEXT"))
    {
        TArray<char> bytes;
        IEncodeHeld(request.target != XA_STRING, &bytes);
        // A text too large for one request would need the incremental protocol: refused.
        if (bytes.Count() < XMaxRequestSize(display) * 4 - 256)
        {
            XChangeProperty(display, request.requestor, property,
                            request.target == XA_STRING ? XA_STRING : utf8, 8, PropModeReplace,
                            (const unsigned char*)bytes.Ptr(), (int)bytes.Count());
            reply.property = property;
        }
        else
            LogMsg(LOG_ERROR, "Clipboard: %u bytes are too many for one answer", bytes.Count());
    }
    XSendEvent(display, request.requestor, False, NoEventMask, (XEvent*)&reply);
    XFlush(display);
}

void IClipboardProc(const XEvent& event, void*)
{
    if (event.type == SelectionRequest)
        IAnswerRequest(event.xselectionrequest.display, event.xselectionrequest);
}

// The hidden window, made on first use.
Window IWindow(Display* display)
{
    IClipboard& c = IState();
    if (!c.window)
    {
        c.window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0,
                                       0);
        OsX11SetWindowProc(c.window, IClipboardProc, nullptr);
    }
    return c.window;
}

// Waits for the answer to our request; false when none came in time.
bool IWaitForAnswer(Display* display, Window window, XEvent* answer)
{
    const uint32_t start = ExeTimeGetMs();
    for (;;)
    {
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, answer))
            return true;
        const int32_t left = (int32_t)(start + CLIPBOARD_WAIT_MS - ExeTimeGetMs());
        if (left <= 0)
            return false;
        pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, left);
    }
}

// Asks the selection's owner for its text as one target; false when it gave none.
bool IRequest(Display* display, Atom target, unsigned maxChars, TArray<char16_t>* out)
{
    const Window window = IWindow(display);
    const Atom property = OsX11Atom(display, "VY_CLIPBOARD");
    XConvertSelection(display, OsX11Atom(display, "CLIPBOARD"), target, property, window,
                      CurrentTime);
    XFlush(display);
    XEvent answer;
    if (!IWaitForAnswer(display, window, &answer))
    {
        LogMsg(LOG_ERROR, "Clipboard: the owner did not answer");
        return false;
    }
    if (answer.xselection.property == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const long longs = ((long)maxChars * 3 + 3) / 4; // UTF-8 takes up to 3 bytes a character
    const bool read = XGetWindowProperty(display, window, property, 0, longs, True,
                                         AnyPropertyType, &type, &format, &items, &after,
                                         &data) == Success;
    bool got = false;
    if (read && data && format == 8)
    {
        // The text goes straight into the caller's empty array, with room for the terminator
        // the converters write; the caller appends its own.
        const bool utf8 = type == OsX11Atom(display, "UTF8_STRING");
        got = utf8 || type == XA_STRING;
        out->SetCount(maxChars);
        unsigned chars = 0;
        if (utf8)
            chars = StrFromUtf8Count(out->Ptr(), (const char*)data, maxChars, (unsigned)items);
        else if (got)
            chars = OsX11FromLatin1(out->Ptr(), (const char*)data, items, maxChars);
        else
            LogMsg(LOG_ERROR, "Clipboard: an answer of an unexpected kind was ignored");
        out->SetCount(chars);
    }
    if (data)
        XFree(data);
    if (after)
        XDeleteProperty(display, window, property);
    return got;
}

} // namespace

const char16_t* OsClipboardGetText(unsigned maxChars, TArray<char16_t>* text)
{
    ASSERT(maxChars);
    ASSERT(text);
    ASSERT(!text->Count());
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    const Atom clipboard = display ? OsX11Atom(display, "CLIPBOARD") : None;
    const Window owner = display ? XGetSelectionOwner(display, clipboard) : None;
    if (!display || (owner && owner == IState().window))
        ICopyHeld(maxChars, text);
    else if (owner && maxChars > 1 &&
             !IRequest(display, OsX11Atom(display, "UTF8_STRING"), maxChars, text))
        IRequest(display, XA_STRING, maxChars, text);
    text->Add(0);
    return text->Ptr();
}

void OsClipboardSetText(const char16_t* text)
{
    ASSERT(text);
    {
        CritSectScope scope(&s_clipboardLock);
        TArray<char16_t>& held = IState().text;
        held.SetCount(0);
        held.Append(text, StrLen(text) + 1);
    }
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display)
        return;
    const Window window = IWindow(display);
    const Atom clipboard = OsX11Atom(display, "CLIPBOARD");
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        LogMsg(LOG_ERROR, "Clipboard: the selection could not be taken");
    XFlush(display);
}

void OsX11ClipboardForgetWindow()
{
    IState().window = 0;
}

void OsClipboardResetForTests()
{
    {
        CritSectScope scope(&s_clipboardLock);
        IState().text.Clear();
    }
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    IClipboard& c = IState();
    if (display && c.window)
    {
        if (XGetSelectionOwner(display, OsX11Atom(display, "CLIPBOARD")) == c.window)
            XSetSelectionOwner(display, OsX11Atom(display, "CLIPBOARD"), None, CurrentTime);
        OsX11SetWindowProc(c.window, nullptr, nullptr);
        XDestroyWindow(display, c.window);
        XFlush(display);
    }
    c.window = 0;
}
