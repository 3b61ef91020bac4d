// The install context: texts, the game's identity and the registry folder; message boxes.
#include "Base/Os/Install/InLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <cstdio>

namespace
{

// Holds the caller's pointers and not copies, so the texts given to InInit must live as long as
// they are used.
const char* s_installStrings[IN_STRINGS];
char16_t s_localizedGameName[MAX_PATH];
Guid s_gameGuid;
// Also tells whether the context is set up: InInit expects it empty, and IInRegistryFolder expects
// it filled.
char16_t s_registryFolder[MAX_PATH];
std::atomic<InMessageBoxProc> s_messageBoxProc{nullptr};

// Without a window layer the message goes to the log and the console.
int IInConsoleMessageBox(uintptr_t, const char* text, const char* caption, unsigned flags)
{
    LogMsg((flags & IN_MB_ICONERROR) ? LOG_ERROR : LOG_DEBUG, "%s: %s", caption, text);
    fprintf(stderr, "%s: %s\n", caption, text);
    return 1;
}

} // namespace

void InInit(const char* const strings[IN_STRINGS], const Guid* guid)
{
    // The context is set once per run; only IInResetContextForTests empties it for another call.
    ASSERT_TEXT(!s_registryFolder[0], "!s_registryFolder[0]");
    for (unsigned i = 0; i < IN_STRINGS; ++i)
        s_installStrings[i] = strings[i];
    s_gameGuid = *guid;
    // String 0 is the game's name. It is kept in wide form as well, since folder and shortcut
    // names are built from it.
    StrFromAnsi(s_localizedGameName, strings[0] ? strings[0] : "", arrsize(s_localizedGameName));
    StrPrintf(s_registryFolder, arrsize(s_registryFolder), u"Software\\Tessaryn\\%s", ProductGetName());
}

const char16_t* IInStrGetLocalizedGameName()
{
    return s_localizedGameName;
}

const char16_t* IInRegistryFolder()
{
    ASSERT_TEXT(s_registryFolder[0], "s_registryFolder[0]");
    return s_registryFolder;
}

const Guid* IInGameGuid()
{
    return &s_gameGuid;
}

const char* InStrGet(unsigned index)
{
    ASSERT_TEXT(index < arrsize(s_installStrings), "index < arrsize(s_installStrings)");
    // A missing text comes back as an empty string, so callers can format or copy the result
    // without a null check.
    return s_installStrings[index] ? s_installStrings[index] : "";
}

char16_t* InStrGetWide(unsigned index, unsigned chars, char16_t* dst)
{
    StrFromAnsi(dst, InStrGet(index), chars);
    return dst;
}

void InSetMessageBoxProc(InMessageBoxProc proc)
{
    s_messageBoxProc.store(proc);
}

int InMessageBox(uintptr_t owner, const char* text, const char* caption, unsigned flags)
{
    // The pointer is loaded once, so the test and the call below see the same procedure even if
    // another thread changes it in between.
    InMessageBoxProc proc = s_messageBoxProc.load();
    return (proc ? proc : IInConsoleMessageBox)(owner, text, caption, flags);
}

void IInResetContextForTests()
{
    for (const char*& text : s_installStrings)
        text = nullptr;
    s_localizedGameName[0] = 0;
    s_registryFolder[0] = 0;
    s_gameGuid = Guid{};
    s_messageBoxProc.store(nullptr);
}
