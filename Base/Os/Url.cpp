// The page table and the browser hand-over.
#include "Base/Os/Url.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <spawn.h>
#include <sys/wait.h>

// Builds web addresses from a table of page ids and hands them to the browser. UrlBuild takes the
// row of an id, fetches hosts through IUrlEndpoint, which prefers an override to the default, and
// formats them by the row's type and the current language. UrlOpenById runs UrlBuild, UrlOpen and
// UrlOpenW in turn, ending in the installed open procedure or xdg-open. UrlSetLanguage has to run
// before addresses that carry a language abbreviation are built, since the initial value is
// asserted against. Overrides are guarded by a lock; the language and the procedure are atomics.
extern char** environ;

namespace
{

enum IUrlType : uint8_t
{
    URL_TYPE_SITE = 0,    // web site "/" text "/" language
    URL_TYPE_ACCOUNT = 1, // account site "/" text
    URL_TYPE_NEWS = 2,    // news page, no page name
    URL_TYPE_FULL = 3,    // a complete address
    URL_TYPE_HELP = 4,    // help centre "/hc/" language "/" text
    URL_TYPE_WIKI = 5,    // wiki "/wiki/" page
    URL_TYPE_SUPPORT = 6, // the publisher's support page of the language
    // Gives the same address as URL_TYPE_NEWS, but a page name is tolerated and ignored instead of
    // asserted empty.
    URL_TYPE_NEWS_ANY = 7,
};

// One past the last endpoint, because 0 is itself a valid endpoint index and cannot mean "none".
constexpr unsigned NO_ENDPOINT = URL_ENDPOINTS;

// An entry: its type and text. A complete address (type 3) is the prefix endpoint followed by the
// text; a text may itself be an endpoint.
struct IUrlData
{
    uint8_t type;
    const char* text;
    // Read for URL_TYPE_FULL alone; the other types choose their host in UrlBuild.
    unsigned prefix = NO_ENDPOINT;
    // When set, it replaces text for whichever type the row has, and it follows overrides like a
    // host does.
    unsigned textEndpoint = NO_ENDPOINT;
};

// The row position is the id, so a row put in the middle shifts all ids after it. A row missing at
// the end would compile as type 0 with a null text.
const IUrlData s_urls[URL_IDS] = {
    {URL_TYPE_FULL, ""}, // URL_ID_NONE, never valid
    {URL_TYPE_HELP, ""},
    {URL_TYPE_HELP, ""},
    {URL_TYPE_WIKI, "List_of_fansites"},
    {URL_TYPE_SITE, ""},
    {URL_TYPE_WIKI, "Category:Guides"},
    {URL_TYPE_HELP, ""},
    {URL_TYPE_HELP, ""},
    {URL_TYPE_HELP, ""},
    {URL_TYPE_HELP, ""},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT}, // 10
    {URL_TYPE_ACCOUNT, "password-reset"},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_HELP, ""},
    {URL_TYPE_HELP, ""},
    {URL_TYPE_FULL, "", URL_ENDPOINT_HELP, URL_ENDPOINT_HELP_ARTICLE},
    {URL_TYPE_HELP, ""},
    {URL_TYPE_FULL, "/hc", URL_ENDPOINT_HELP},
    {URL_TYPE_SUPPORT, ""},
    {URL_TYPE_WIKI, "Game_updates"},
    {URL_TYPE_WIKI, ""}, // 20
    {URL_TYPE_NEWS, "2"},
    {URL_TYPE_NEWS, "4"},
    {URL_TYPE_NEWS, "5"},
    {URL_TYPE_NEWS, "1"},
    {URL_TYPE_NEWS, "3"},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT}, // 30
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_ACCOUNT},
    {URL_TYPE_FULL, "", URL_ENDPOINT_OTHER_GAME},
    {URL_TYPE_HELP, "", NO_ENDPOINT, URL_ENDPOINT_LOGIN_ARTICLE},
    {URL_TYPE_NEWS_ANY, "11"}, // 40
    {URL_TYPE_NEWS_ANY, "12"},
    {URL_TYPE_NEWS_ANY, "13"},
    {URL_TYPE_NEWS_ANY, "14"},
    {URL_TYPE_NEWS_ANY, "15"},
    {URL_TYPE_NEWS_ANY, "16"},
    {URL_TYPE_NEWS_ANY, "17"},
    {URL_TYPE_NEWS_ANY, "18"},
    {URL_TYPE_FULL, "", URL_ENDPOINT_STORE},
    {URL_TYPE_NEWS_ANY, "20"},
    {URL_TYPE_NEWS_ANY, "21"}, // 50
    {URL_TYPE_NEWS_ANY, "23"},
};

// Indexed by language number. Several languages share "en": language 4 gets "en" pages although
// IUrlSupportEndpoint has an Italian support page for it.
const char* const s_languageAbbrev[URL_LANGUAGES] = {"en", "en", "fr", "de", "en", "es",
                                                     "en", "en", "en", "en", "en"};

// The program's own deployment values.
const char* const DEFAULT_ENDPOINTS[URL_ENDPOINTS] = {
    "https://www.orrendel.example",
    "https://help.orrendel.example",
    "https://wiki.orrendel.example",
    "https://account.orrendel.example",
    "https://store.orrendel.example",
    "https://www.tessaryn.example/games",
    "/hc/en-us/articles/360000000015",
    "articles/360000000045-Login-error-45",
    "https://support.tessaryn.example/fr",
    "https://support.tessaryn.example/de",
    "https://support.tessaryn.example/it",
    "https://support.tessaryn.example/es",
    "https://support.tessaryn.example/ja",
    "https://support.tessaryn.example/en",
};

// Guards s_endpoints and s_endpointsSet together, so a flag and its text are seen as a pair.
CritSect s_lock = CRITSECT_STATIC_INIT;
char s_endpoints[URL_ENDPOINTS][256];
// While a flag is false the default applies, and whatever text is left in s_endpoints is ignored.
bool s_endpointsSet[URL_ENDPOINTS];
std::atomic<int> s_language{LANGUAGE_INVALID};
std::atomic<UrlOpenProc> s_openProc{nullptr};

void IUrlEndpoint(unsigned endpoint, char* dst, unsigned dstChars)
{
    // The text is copied out under the lock, so no caller holds a pointer into s_endpoints while
    // UrlSetEndpoint rewrites it.
    CritSectScope scope(&s_lock);
    StrCopyAnsi(dst, s_endpointsSet[endpoint] ? s_endpoints[endpoint] : DEFAULT_ENDPOINTS[endpoint], dstChars);
}

const char* IUrlLanguageAbbrev(int language)
{
    ASSERT_TEXT(LANGUAGE_INVALID != language, "LANGUAGE_INVALID != language");
    // The cast turns a negative number into a huge one, so one comparison checks both ends of the
    // range.
    ASSERT_TEXT((unsigned)language < arrsize(s_languageAbbrev), "(unsigned)language < arrsize(s_languageAbbrev)");
    return s_languageAbbrev[language];
}

unsigned IUrlSupportEndpoint(int language)
{
    // The same numbering as s_languageAbbrev: 2, 3 and 5 are "fr", "de" and "es" there. Nothing is
    // asserted; a number without a case gets the default page.
    switch (language)
    {
    case 2: return URL_ENDPOINT_SUPPORT_FRENCH;
    case 3: return URL_ENDPOINT_SUPPORT_GERMAN;
    case 4: return URL_ENDPOINT_SUPPORT_ITALIAN;
    case 5: return URL_ENDPOINT_SUPPORT_SPANISH;
    case 8: return URL_ENDPOINT_SUPPORT_JAPANESE;
    default: return URL_ENDPOINT_SUPPORT_OTHER;
    }
}

// Hands the address to xdg-open through a shell that leaves it running in the background, so
// nothing is left for this process to wait for.
void IUrlOpenXdg(const char* url)
{
    // Writable arrays, because argv takes char* and string literals are const.
    char shell[] = "/bin/sh";
    char flag[] = "-c";
    // The argument after the command text becomes $0. Quoted there, the address is not parsed as
    // shell code, so a '&' in a query stays part of it. The final '&' lets the shell exit at once.
    char command[] = "xdg-open \"$0\" >/dev/null 2>&1 &";
    char* argv[] = {shell, flag, command, (char*)url, nullptr};
    pid_t pid;
    // posix_spawn returns the error number and does not search PATH, hence the full shell path. A
    // zero tells only that the shell started, not that xdg-open was found.
    const int rc = posix_spawn(&pid, shell, nullptr, nullptr, argv, environ);
    if (rc)
    {
        LogMsg(LOG_ERROR, "UrlOpen: cannot start xdg-open [%u]", (unsigned)rc);
        return;
    }
    int status;
    // Collects the shell, which would otherwise remain as a zombie process. The wait is short, as
    // the shell does not wait for xdg-open.
    waitpid(pid, &status, 0);
}

void IUrlOpenUtf8(const char* url)
{
    // Loaded once, so a UrlSetOpenProc(nullptr) on another thread cannot slip in between the test
    // and the call.
    UrlOpenProc proc = s_openProc.load();
    (proc ? proc : IUrlOpenXdg)(url);
}

// A UTF-8 copy of text; free with MemFree.
char* IUrlToUtf8(const char16_t* text)
{
    const unsigned bytes = StrUtf8Bytes(text) + 1;
    char* utf8 = (char*)MemAlloc(bytes, 0, __FILE__, __LINE__);
    StrToUtf8(utf8, text, bytes);
    return utf8;
}

} // namespace

void UrlSetEndpoint(UrlEndpoint endpoint, const char* value)
{
    ASSERT_TEXT(endpoint < URL_ENDPOINTS, "endpoint < URL_ENDPOINTS");
    CritSectScope scope(&s_lock);
    // A null value removes the override and brings the default back.
    s_endpointsSet[endpoint] = value != nullptr;
    if (value)
        StrCopyAnsi(s_endpoints[endpoint], value, sizeof(s_endpoints[endpoint]));
}

void UrlBuild(unsigned urlId, const char* pageName, unsigned chars, char* buffer)
{
    ASSERT_TEXT(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERT_TEXT(urlId < arrsize(s_urls), "urlId < arrsize(s_urls)");
    ASSERT(pageName);
    ASSERT_TEXT(chars > 0, "chars > 0");
    ASSERT(buffer);

    const IUrlData& urlData = s_urls[urlId];
    char text[256];
    if (urlData.textEndpoint != NO_ENDPOINT)
        IUrlEndpoint(urlData.textEndpoint, text, sizeof(text));
    else
        StrCopyAnsi(text, urlData.text, sizeof(text));
    // Read once, so a language change on another thread cannot mix two languages in one address.
    const int language = s_language.load();
    char host[256];

    switch (urlData.type)
    {
    case URL_TYPE_SITE:
    {
        const char* abbrev = IUrlLanguageAbbrev(language);
        IUrlEndpoint(URL_ENDPOINT_WEB, host, sizeof(host));
        // An empty text is left out with its separator, which avoids a double slash before the
        // language.
        if (text[0])
            StrPrintfAnsi(buffer, chars, "%s/%s/%s", host, text, abbrev);
        else
            StrPrintfAnsi(buffer, chars, "%s/%s", host, abbrev);
        break;
    }
    case URL_TYPE_ACCOUNT:
        IUrlEndpoint(URL_ENDPOINT_ACCOUNT, host, sizeof(host));
        StrPrintfAnsi(buffer, chars, "%s/%s", host, text);
        break;
    case URL_TYPE_NEWS:
        ASSERT_TEXT(!pageName[0], "!pageName[0]");
        [[fallthrough]];
    case URL_TYPE_NEWS_ANY:
    {
        const char* abbrev = IUrlLanguageAbbrev(language);
        IUrlEndpoint(URL_ENDPOINT_WEB, host, sizeof(host));
        // Id 21 has text "2", so with language 2 the host is followed by
        // "/herald/default.php?id=2&lang=fr".
        StrPrintfAnsi(buffer, chars, "%s/herald/default.php?id=%s&lang=%s", host, text, abbrev);
        break;
    }
    case URL_TYPE_FULL:
        ASSERT_TEXT(!pageName[0], "!pageName[0]");
        if (urlData.prefix != NO_ENDPOINT)
            IUrlEndpoint(urlData.prefix, host, sizeof(host));
        else
            host[0] = 0;
        // Nothing is put between host and text, so a text must bring its own leading slash, as
        // "/hc" does. The help format below supplies the slash itself.
        StrPrintfAnsi(buffer, chars, "%s%s", host, text);
        break;
    case URL_TYPE_HELP:
    {
        ASSERT_TEXT(!pageName[0], "!pageName[0]");
        const char* abbrev = IUrlLanguageAbbrev(language);
        IUrlEndpoint(URL_ENDPOINT_HELP, host, sizeof(host));
        // Only language 0 is written "en-us"; language 1 has the abbreviation "en" and gives
        // "/hc/en/".
        StrPrintfAnsi(buffer, chars, "%s/hc/%s/%s", host, language == 0 ? "en-us" : abbrev, text);
        break;
    }
    case URL_TYPE_WIKI:
    {
        // A page name wins over the row's text, and "Main_Page" is used when both are empty.
        // UrlBuildSearch relies on this order.
        const char* page = pageName[0] ? pageName : text[0] ? text : "Main_Page";
        IUrlEndpoint(URL_ENDPOINT_WIKI, host, sizeof(host));
        StrPrintfAnsi(buffer, chars, "%s/wiki/%s", host, page);
        break;
    }
    case URL_TYPE_SUPPORT:
        // The endpoint is the whole address here, so it goes straight to buffer; text and pageName
        // play no part.
        IUrlEndpoint(IUrlSupportEndpoint(language), buffer, chars);
        break;
    default:
        ASSERT_FAIL("No valid case for switch variable 'urlData.type'");
    }
}

// Returns the position of the terminator, so the result minus buffer is the length. "a b&" becomes
// "a+b%26". Output that does not fit is cut.
char* UrlEscape(char* buffer, const char* text, unsigned chars)
{
    ASSERT(chars);
    static const char HEX[] = "0123456789ABCDEF";
    char* out = buffer;
    char* const last = buffer + chars - 1; // room for the terminator
    // Read as unsigned bytes, since a signed char of 0x80 or more would give a negative index into
    // HEX. The two UTF-8 bytes C3 A9 become "%C3%A9".
    for (const uint8_t* p = (const uint8_t*)text; *p; ++p)
    {
        const uint8_t ch = *p;
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
        if (plain || ch == ' ')
        {
            if (out + 1 > last)
                break;
            *out++ = plain ? (char)ch : '+';
        }
        else
        {
            // An escape is written whole or not at all, so a cut does not leave a lone '%'. With
            // chars 4 exactly one escape fits.
            if (out + 3 > last)
                break;
            *out++ = '%';
            *out++ = HEX[ch >> 4];
            *out++ = HEX[ch & 15];
        }
    }
    *out = 0;
    return out;
}

unsigned UrlEscapeSize(const char* text)
{
    // The worst case, each byte becoming three, plus the terminator. "ab&" asks for 10 although
    // "ab%26" uses 6.
    return 3 * StrLenAnsi(text) + 1;
}

void UrlBuildSearch(const char16_t* searchText, unsigned chars, char* buffer)
{
    ASSERT_TEXT(searchText[0], "searchText[0]");
    char* utf8 = IUrlToUtf8(searchText);
    const unsigned escapedChars = UrlEscapeSize(utf8);
    char* escaped = (char*)MemAlloc(escapedChars, 0, __FILE__, __LINE__);
    UrlEscape(escaped, utf8, escapedChars);
    char page[256];
    StrPrintfAnsi(page, sizeof(page), "?search=%s", escaped);
    // page holds its own copy of the text by now, so both buffers can go before UrlBuild runs.
    MemFree(escaped);
    MemFree(utf8);
    // 20 is the wiki row whose page name is replaced, giving "/wiki/?search=" and the text. It
    // must change if the rows of s_urls move.
    UrlBuild(20, page, chars, buffer);
}

void UrlOpenById(unsigned urlId)
{
    char url[256];
    // The page name is empty because the news, full and help types assert that it is.
    UrlBuild(urlId, "", sizeof(url), url);
    UrlOpen(url);
}

void UrlOpen(const char* url)
{
    ASSERT_TEXT(url[0], "url[0]");
    // The address is 8-bit program text; the browser takes UTF-8.
    const unsigned chars = StrLenAnsi(url) + 1;
    char16_t* wide = (char16_t*)MemAlloc(chars * sizeof(char16_t), 0, __FILE__, __LINE__);
    StrFromAnsi(wide, url, chars);
    UrlOpenW(wide);
    MemFree(wide);
}

void UrlOpenW(const char16_t* url)
{
    ASSERT_TEXT(url[0], "url[0]");
    char* utf8 = IUrlToUtf8(url);
    // The text is freed right after this call, so an open procedure that needs it later must keep
    // a copy.
    IUrlOpenUtf8(utf8);
    MemFree(utf8);
}

void UrlSetOpenProc(UrlOpenProc proc)
{
    s_openProc.store(proc);
}

int UrlSetLanguage(int language)
{
    // A number out of range is stored as 0 and not refused; the return value tells the caller
    // which language took effect.
    const int set = language >= 0 && language < URL_LANGUAGES ? language : 0;
    s_language.store(set);
    return set;
}

void UrlResetForTests()
{
    s_language.store(LANGUAGE_INVALID);
    s_openProc.store(nullptr);
    // Needed for the flags alone, as the two values above are atomic. Clearing the flags is
    // enough, since the override texts are not read without them.
    CritSectScope scope(&s_lock);
    for (bool& set : s_endpointsSet)
        set = false;
}
