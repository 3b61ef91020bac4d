/*
 * Turns the callbacks of an X input method into the composition messages and strings of the
 * classic back-end interface. ImeXimCreate opens the input method, Attach makes the input context
 * for a window, and the preedit callbacks then edit the stored composition and send a message to
 * the sink, which reads the strings back through GetCompositionString. Committed text takes
 * another path: it arrives through ImeXimLookup, which the key handling calls, and is stored as
 * the result. The two sides meet in s_active, the back end attached last.
 */
#include "Platform/Ime/ImeXim.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <X11/Xlocale.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <cstring>

namespace
{

class Xim;
// Set by a successful Attach and cleared by Detach; ImeXimLookup has no back end argument and
// finds its context through this.
Xim* s_active = nullptr;

// The language id of the user's locale, for the layout handle.
uint16_t ILangIdOfLocale()
{
    // LC_ALL goes before LC_CTYPE, and that before LANG; an empty variable counts as unset, so the
    // search goes on to the next.
    const char* l = getenv("LC_ALL");
    if (!l || !*l)
        l = getenv("LC_CTYPE");
    if (!l || !*l)
        l = getenv("LANG");
    if (!l)
        return 0x0409;
    if (!strncmp(l, "ja", 2))
        return 0x0411;
    if (!strncmp(l, "ko", 2))
        return 0x0412;
    // The longer names must be tested before the plain "zh" below, which would match them too.
    // "zh_TW.UTF-8" gives 0x0404, "zh_CN.UTF-8" falls through to 0x0804.
    if (!strncmp(l, "zh_TW", 5) || !strncmp(l, "zh_HK", 5))
        return 0x0404;
    if (!strncmp(l, "zh", 2))
        return 0x0804;
    return 0x0409;
}

class Xim final : public ImeBackend
{
public:
    Display* display = nullptr;
    XIM im = nullptr;
    XIC ic = nullptr;
    Window window = 0;
    ImeBackendSink* sink = nullptr;
    bool enabled = false;
    bool preedit = false;
    TArray<char16_t> composition{64}; // not terminated
    // One entry for each unit of composition, 1 for highlighted and 0 otherwise. The two arrays
    // are cleared and edited together, so that an index means the same unit in both.
    TArray<uint8_t> attributes{64};
    uint32_t cursor = 0;
    TArray<char16_t> result{64};

    bool IsTextServices() override { return false; }

    void Send(uint32_t message, uint32_t wParam, uint32_t lParam)
    {
        if (sink)
            sink->OnImeMessage(message, wParam, lParam);
    }

    // A composition starts or ends: nothing is being composed.
    void ClearComposition(bool composing)
    {
        composition.SetCount(0);
        attributes.SetCount(0);
        preedit = composing;
    }

    // Gives the input context the keyboard focus, or takes it away.
    void FocusContext(bool focused)
    {
        if (focused)
            XSetICFocus(ic);
        else
            XUnsetICFocus(ic);
    }

    // The callbacks get the Xim object as client data, registered in Attach, so the object must
    // not move or go away while the context exists.
    static int IStart(XIC, XPointer client, XPointer)
    {
        Xim* self = (Xim*)client;
        self->ClearComposition(true);
        self->cursor = 0;
        self->Send(IME_WM_IME_STARTCOMPOSITION, 0, 0);
        return -1; // no length limit
    }

    // Replaces chg_length characters from chg_first with the new text. No text means a pure
    // deletion; a length of 0 means a pure insertion. The new units and their attributes are
    // gathered first and then put in place of the old range.
    static void IDraw(XIC, XPointer client, XPointer data)
    {
        Xim* self = (Xim*)client;
        const XIMPreeditDrawCallbackStruct* draw = (const XIMPreeditDrawCallbackStruct*)data;
        TArray<char16_t> units(64);
        TArray<uint8_t> attrs(64);
        if (draw->text && draw->text->length)
        {
            char16_t buffer[512];
            unsigned n = 0;
            if (draw->text->encoding_is_wchar)
            {
                for (unsigned i = 0; i < draw->text->length && n < 511; ++i)
                    buffer[n++] = (char16_t)draw->text->string.wide_char[i];
            }
            else if (draw->text->string.multi_byte)
                n = StrFromUtf8(buffer, draw->text->string.multi_byte, 512);
            for (unsigned i = 0; i < n; ++i)
            {
                units.Add(buffer[i]);
                // The feedback array may be missing and has only text->length entries, so units
                // beyond it count as not highlighted.
                const XIMFeedback f = draw->text->feedback && i < draw->text->length ? draw->text->feedback[i] : 0;
                attrs.Add((f & XIMReverse) ? 1 : 0); // the highlighted clause is the target
            }
        }
        const uint32_t first = (uint32_t)draw->chg_first;
        uint32_t length = (uint32_t)draw->chg_length;
        const uint32_t count = self->composition.Count();
        if (first <= count)
        {
            // The range is cut to what is there: with 5 units stored, a change of 4 from position
            // 3 would end at 7, so the length becomes 2.
            if (first + length > count)
                length = count - first;
            self->composition.DeleteRange(first, length);
            self->attributes.DeleteRange(first, length < self->attributes.Count() - first ? length : self->attributes.Count() - first);
            for (unsigned i = 0; i < units.Count(); ++i)
            {
                // Inserting at first + i keeps the new units in order and pushes the old tail
                // back.
                self->composition.Insert(first + i, units[i]);
                self->attributes.Insert(first + i, attrs[i]);
            }
        }
        self->cursor = (uint32_t)(draw->caret < 0 ? 0 : draw->caret);
        // Sent after the edit is complete, because the sink may read the strings from within the
        // message. The flags name the parts that may have changed.
        self->Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_COMPSTR | IME_GCS_COMPATTR | IME_GCS_CURSORPOS);
    }

    static void ICaret(XIC, XPointer client, XPointer data)
    {
        Xim* self = (Xim*)client;
        XIMPreeditCaretCallbackStruct* caret = (XIMPreeditCaretCallbackStruct*)data;
        if (caret->direction == XIMAbsolutePosition)
            self->cursor = (uint32_t)caret->position;
        self->Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_CURSORPOS);
    }

    static void IDone(XIC, XPointer client, XPointer)
    {
        Xim* self = (Xim*)client;
        // Cleared before the message, so a sink that asks for the composition as it ends finds it
        // empty.
        self->ClearComposition(false);
        self->Send(IME_WM_IME_ENDCOMPOSITION, 0, 0);
    }

    bool Attach(uintptr_t w, ImeBackendSink* s) override
    {
        window = (Window)w;
        sink = s;
        XIMStyles* styles = nullptr;
        XGetIMValues(im, XNQueryInputStyle, &styles, nullptr);
        bool callbacks = false;
        // The style must match exactly. Without it the context is made with XIMPreeditNothing
        // below: no preedit callbacks are registered, and only committed text reaches the sink.
        for (unsigned i = 0; styles && i < styles->count_styles; ++i)
            if (styles->supported_styles[i] == (XIMPreeditCallbacks | XIMStatusNothing))
                callbacks = true;
        if (styles)
            XFree(styles);
        XICCallback start;
        start.client_data = (XPointer)this;
        start.callback = IStart;
        XIMCallback draw = {(XPointer)this, (XIMProc)IDraw};
        XIMCallback caret = {(XPointer)this, (XIMProc)ICaret};
        XIMCallback done = {(XPointer)this, (XIMProc)IDone};
        if (callbacks)
        {
            XVaNestedList list = XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDrawCallback, &draw,
                                                     XNPreeditCaretCallback, &caret, XNPreeditDoneCallback, &done,
                                                     nullptr);
            ic = XCreateIC(im, XNInputStyle, XIMPreeditCallbacks | XIMStatusNothing, XNClientWindow, window,
                           XNFocusWindow, window, XNPreeditAttributes, list, nullptr);
            // The nested list is needed only for the XCreateIC call and belongs to the caller, so
            // it is freed whether or not a context came back.
            XFree(list);
        }
        else
            ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                           XNFocusWindow, window, nullptr);
        if (!ic)
        {
            LogMsg(LOG_ERROR, "Input method: no input context for the window");
            return false;
        }
        s_active = this;
        return true;
    }

    // May be called again, or without an Attach: the context is destroyed only if there is one.
    // s_active is left alone when another back end has taken it over.
    void Detach() override
    {
        if (ic)
            XDestroyIC(ic);
        ic = nullptr;
        sink = nullptr;
        if (s_active == this)
            s_active = nullptr;
    }

    // The flag is kept even without a context; with one, enabling also gives it the focus and
    // disabling takes it away.
    void SetEnabled(bool on) override
    {
        enabled = on;
        if (ic)
            FocusContext(on);
    }

    void SetFocus(bool focused) override
    {
        // A disabled context is left alone, so that the window gaining focus does not switch the
        // input method back on.
        if (ic && enabled)
            FocusContext(focused);
    }

    // The language goes into the low 16 bits: a Japanese locale gives 0xE0010411.
    uint32_t GetLayout() override { return 0xE0010000u | ILangIdOfLocale(); }
    bool GetOpenStatus() override { return ic && enabled; }
    uint32_t GetConversionMode() override { return IME_CMODE_NATIVE; }

    int32_t GetCompositionString(uint32_t kind, void* buffer, uint32_t bytes) override
    {
        const void* source = nullptr;
        uint32_t size = 0;
        switch (kind)
        {
            case IME_GCS_CURSORPOS: return (int32_t)cursor;
            case IME_GCS_COMPSTR:
                source = composition.Ptr();
                // The stored text has no terminator, so the whole count is used, at 2 bytes a
                // unit: 3 units are 6 bytes.
                size = composition.Count() * 2;
                break;
            case IME_GCS_COMPATTR:
                source = attributes.Ptr();
                size = attributes.Count();
                break;
            case IME_GCS_RESULTSTR:
                source = result.Ptr();
                size = result.Count() * 2;
                break;
            default: return 0;
        }
        return ImeCopyCompositionBytes(source, size, buffer, bytes);
    }

    bool GetCandidateList(ImeCandidateList*) override { return false; }
    bool GetReadingString(const char16_t**, int32_t*, bool*) override { return false; }

    // The result is stored before the message goes out and stays until the next commit replaces
    // it.
    void Commit(const char16_t* text, unsigned count)
    {
        result.SetCount(0);
        result.Append(text, count);
        Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_RESULTSTR);
    }

    // Only requests about the composition string do anything. Completing and cancelling both reset
    // the context; they differ in whether the returned text is committed.
    void Notify(uint32_t action, uint32_t index, uint32_t value) override
    {
        if (!ic || action != IME_NI_COMPOSITIONSTR)
            return;
        // Resetting the context returns what was being composed: kept on completion only.
        char* pending = XmbResetIC(ic);
        if (pending && index == IME_CPS_COMPLETE)
        {
            char16_t text[512];
            Commit(text, StrFromUtf8(text, pending, 512));
        }
        // The string from XmbResetIC belongs to the caller and is freed on both paths, after
        // Commit has used its converted copy.
        if (pending)
            XFree(pending);
        // If the reset has not already led to the done callback, preedit is still set and the
        // composition is ended here. This way the sink gets one end message, and gets it after the
        // result.
        if (preedit)
            IDone(ic, (XPointer)this, nullptr);
    }
};

} // namespace

ImeBackend* ImeXimCreate(Display* display)
{
    if (!display)
        return nullptr;
    // Xlib works with the locale of the process, so it must be set before XSupportsLocale, the
    // modifiers and XOpenIM below.
    if (!setlocale(LC_CTYPE, "") || !XSupportsLocale())
        return nullptr;
    // The empty string makes Xlib take the modifiers from XMODIFIERS, which XOpenIM then uses to
    // choose the input method.
    XSetLocaleModifiers("");
    XIM im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (!im)
        return nullptr;
    Xim* xim = new Xim;
    xim->display = display;
    xim->im = im;
    return xim;
}

// Takes only a back end from ImeXimCreate, or null. Detach destroys the input context first, since
// a context must not outlive its input method. The display stays open, as it belongs to the
// caller.
void ImeXimDestroy(ImeBackend* backend)
{
    Xim* xim = (Xim*)backend;
    if (!xim)
        return;
    xim->Detach();
    if (xim->im)
        XCloseIM(xim->im);
    delete xim;
}

bool ImeXimLookup(XKeyEvent* key, char16_t* out, unsigned max, unsigned* count)
{
    Xim* xim = s_active;
    *count = 0;
    if (!xim || !xim->ic || !xim->enabled)
        return false;
    char buffer[256];
    KeySym keysym = NoSymbol;
    Status status = 0;
    // One byte is held back for the terminator written below, which StrFromUtf8 needs.
    const int bytes = Xutf8LookupString(xim->ic, key, buffer, sizeof(buffer) - 1, &keysym, &status);
    // No characters came with this key. The answer is still true, so the caller does not fall back
    // to the plain lookup and type the key a second time.
    if ((status != XLookupChars && status != XLookupBoth) || bytes <= 0)
        return true;
    buffer[bytes] = 0;
    char16_t text[256];
    const unsigned n = StrFromUtf8(text, buffer, 256);
    // The input method's commits arrive as presses of no key.
    if (key->keycode == 0)
    {
        xim->Commit(text, n);
        return true;
    }
    // Units beyond max are dropped; count is the number actually written.
    for (unsigned i = 0; i < n && i < max; ++i)
        out[(*count)++] = text[i];
    return true;
}
