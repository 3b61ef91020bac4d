// Clipboard text held in the process, under its own lock, until the X11 window layer owns the
// clipboard.
#include "Base/Os/Os.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

namespace
{

CritSect s_clipboardLock = CRITSECT_STATIC_INIT;

TArray<char16_t>& IOsClipboardText()
{
    static TArray<char16_t> s_text;
    return s_text;
}

} // namespace

const char16_t* OsClipboardGetText(unsigned maxChars, TArray<char16_t>* text)
{
    ASSERT(maxChars);
    ASSERT(text);
    ASSERT(!text->Count());
    {
        CritSectScope scope(&s_clipboardLock);
        const TArray<char16_t>& held = IOsClipboardText();
        if (held.Count())
        {
            const unsigned length = StrLen(held.Ptr());
            text->Append(held.Ptr(), length < maxChars - 1 ? length : maxChars - 1);
        }
    }
    text->Add(0);
    return text->Ptr();
}

void OsClipboardSetText(const char16_t* text)
{
    ASSERT(text);
    CritSectScope scope(&s_clipboardLock);
    TArray<char16_t>& held = IOsClipboardText();
    held.SetCount(0);
    held.Append(text, StrLen(text) + 1);
}

void OsClipboardResetForTests()
{
    CritSectScope scope(&s_clipboardLock);
    IOsClipboardText().Clear();
}
