// Web addresses of the game's pages, and opening addresses in the user's browser.
//
// UrlBuild turns a page id (1-51) into an address for the current interface language. The hosts
// (the game's web site, help centre, wiki, account site, store, the publisher's support pages and
// a page of the maker's other game) belong to the deployment: the values here are the program's
// own defaults and can be replaced with UrlSetEndpoint before use; paths and query keys are fixed.
// Opening goes through a procedure that by default hands the address to xdg-open, detached.
//
// Building is cheap and reentrant; the language and the endpoints are process-wide settings made
// at start-up. Wrong ids, empty buffers and the like are assertion failures.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned URL_ID_NONE = 0;
constexpr unsigned URL_IDS = 52; // ids 1-51
constexpr int LANGUAGE_INVALID = -1;
constexpr int URL_LANGUAGES = 11;

// Deployment values of the address table.
enum UrlEndpoint : unsigned
{
    URL_ENDPOINT_WEB,             // the game's web site
    URL_ENDPOINT_HELP,            // the help centre
    URL_ENDPOINT_WIKI,            // the game's wiki
    URL_ENDPOINT_ACCOUNT,         // the account web site
    URL_ENDPOINT_STORE,           // the online store's start page
    URL_ENDPOINT_OTHER_GAME,      // a page of the maker's other game
    URL_ENDPOINT_HELP_ARTICLE,    // help-centre article path of id 15 ("/hc/en-us/articles/...")
    URL_ENDPOINT_LOGIN_ARTICLE,   // help-centre page of id 39 ("articles/..."), the login error 45
    URL_ENDPOINT_SUPPORT_FRENCH,  // the publisher's support page for language 2
    URL_ENDPOINT_SUPPORT_GERMAN,  // language 3
    URL_ENDPOINT_SUPPORT_ITALIAN, // language 4
    URL_ENDPOINT_SUPPORT_SPANISH, // language 5
    URL_ENDPOINT_SUPPORT_JAPANESE, // language 8
    URL_ENDPOINT_SUPPORT_OTHER,   // every other language, and no language
    URL_ENDPOINTS
};

// Replaces an endpoint (copied; at most 255 characters). Null restores the default.
void UrlSetEndpoint(UrlEndpoint endpoint, const char* value);

// Writes the address of a page id into buffer (chars characters), cut to fit. pageName is a wiki
// page (id types that take none assert that it is empty).
void UrlBuild(unsigned urlId, const char* pageName, unsigned chars, char* buffer);
// The wiki's search address for a text (not empty): UTF-8, escaped.
void UrlBuildSearch(const char16_t* searchText, unsigned chars, char* buffer);
// Letters, digits and '_' are copied, a space becomes '+', every other byte "%XX". The output is
// cut to chars characters and always terminated; returns the end of the output.
char* UrlEscape(char* buffer, const char* text, unsigned chars);
unsigned UrlEscapeSize(const char* text); // 3 × length + 1

// Opening: the address of an id (built into 256 characters), or an address; asserts "url[0]".
void UrlOpenById(unsigned urlId);
void UrlOpen(const char* url);
void UrlOpenW(const char16_t* url);
// The procedure that opens an address (null: xdg-open). Tests replace it.
using UrlOpenProc = void (*)(const char* url);
void UrlSetOpenProc(UrlOpenProc proc);

// Sets the current language: 0-10, anything else gives 0. Returns the language set.
int UrlSetLanguage(int language);

// Back to no language, the default endpoints and xdg-open. Tests only.
void UrlResetForTests();
