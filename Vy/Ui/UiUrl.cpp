// Web addresses handed to the interface root, which opens them.
#include "Vy/Ui/Ui.h"

#include "Base/Os/Url.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

namespace
{

// Brings an address given by id, as narrow text or as UTF-16 into one form, a narrow string, and
// broadcasts it with UI_MSG_OPEN_URL.
constexpr unsigned URL_BUFFER_CHARS = 256;

} // namespace

// Matches the text anywhere in the address, not just at the start of the host name.
bool UiUrlIsWiki(const char* url)
{
    ASSERT_TEXT(url, "url");
    return StrStrAnsi(url, "wiki.") != nullptr;
}

void UiOpenUrlById(unsigned urlId)
{
    ASSERT_TEXT(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERT_TEXT(urlId < URL_IDS, "urlId < URL_IDS");
    char url[URL_BUFFER_CHARS];
    UrlBuild(urlId, "", URL_BUFFER_CHARS, url);
    ASSERT_TEXT(url[0], "url[0]");
    FrameBroadcastMsg(UI_MSG_OPEN_URL, (uintptr_t)url, 0);
}

void UiOpenUrl(const char* url)
{
    ASSERT_TEXT(url, "url");
    ASSERT_TEXT(url[0], "url[0]");
    FrameBroadcastMsg(UI_MSG_OPEN_URL, (uintptr_t)url, 0);
}

void UiOpenUrlString(const char16_t* url)
{
    ASSERT_TEXT(url, "url");
    ASSERT_TEXT(url[0], "url[0]");
    // One byte more for the terminator: three ASCII characters need 4.
    const unsigned bytes = StrUtf8Bytes(url) + 1;
    TArray<char> narrow;
    narrow.SetCount(bytes);
    StrToUtf8(narrow.Ptr(), url, bytes);
    ASSERT_TEXT(narrow[0], "url[0]");
    // The receivers get a pointer into this local array, which is freed on return.
    FrameBroadcastMsg(UI_MSG_OPEN_URL, (uintptr_t)narrow.Ptr(), 0);
}
