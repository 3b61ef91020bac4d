// The user's locale: language, country and code-page classes.
//
// The locale is named by the environment (LC_ALL, then LC_MESSAGES, then LANG), "ll_TT" with an
// optional ".codeset" and "@modifier". It is turned into the locale identifier the program's
// tables are written in: the primary language in bits 0-9, the sublanguage in bits 10-15.
#include "Base/Os/OsSys.h"

#include "Base/Rtl/Str.h"

#include <cstdlib>
#include <cstring>

namespace
{

struct IOsLanguage
{
    const char* code;
    uint16_t primary;
};

// The languages the program tells apart; every other one counts as English.
const IOsLanguage LANGUAGES[] = {
    {"en", 0x09}, {"ko", 0x12}, {"fr", 0x0C}, {"de", 0x07}, {"it", 0x10}, {"es", 0x0A}, {"ca", 0x03},
    {"eu", 0x2D}, {"gl", 0x56}, {"zh", 0x04}, {"ja", 0x11}, {"pl", 0x15}, {"ru", 0x19},
};

// Chinese sublanguages by territory: 1 Taiwan, 2 China, 3 Hong Kong, 4 Singapore, 5 Macao.
const char* const CHINESE_TERRITORIES[] = {"TW", "CN", "HK", "SG", "MO"};

struct IOsCountry
{
    const char* territory;
    int code;
};

const IOsCountry COUNTRIES[] = {{"US", 1}, {"CA", 2}, {"KR", 82}};

// The language code and the territory of a locale name.
void IOsSplitLocale(const char* locale, char language[4], char territory[4])
{
    language[0] = territory[0] = 0;
    unsigned n = 0;
    while (n < 3 && locale[n] >= 'a' && locale[n] <= 'z')
    {
        language[n] = locale[n];
        ++n;
    }
    language[n] = 0;
    if (locale[n] != '_')
        return;
    const char* t = locale + n + 1;
    unsigned m = 0;
    while (m < 3 && t[m] >= 'A' && t[m] <= 'Z')
    {
        territory[m] = t[m];
        ++m;
    }
    territory[m] = 0;
}

} // namespace

int OsCodePageClass(unsigned codePage)
{
    switch (codePage)
    {
    case 932: return 5;
    case 936: return 4;
    case 949: return 2;
    case 950: return 3;
    case 1250: return 6;
    case 1251: return 7;
    case 1252: return 1;
    default: return 0;
    }
}

int OsGetCodePageClass()
{
    // The program's 8-bit text is Windows-1252 whatever the locale.
    return OsCodePageClass(1252);
}

const char* OsLocaleName(const char* categoryVariable)
{
    for (const char* name : {"LC_ALL", categoryVariable, "LANG"})
    {
        const char* value = getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

uint32_t OsLcidFromLocale(const char* locale)
{
    char language[4], territory[4];
    IOsSplitLocale(locale, language, territory);
    for (const IOsLanguage& entry : LANGUAGES)
    {
        if (strcmp(entry.code, language))
            continue;
        uint32_t sub = 1;
        if (entry.primary == 0x04)
        {
            sub = 0;
            for (unsigned i = 0; i < arrsize(CHINESE_TERRITORIES); ++i)
                if (!strcmp(territory, CHINESE_TERRITORIES[i]))
                    sub = i + 1;
        }
        return entry.primary | sub << 10;
    }
    return 0x0409;
}

int OsLanguageFromLcid(uint32_t lcid)
{
    const uint32_t primary = lcid & 0x3FF;
    const uint32_t sub = (lcid >> 10) & 0x3F;
    switch (primary)
    {
    case 0x12: return 1;
    case 0x0C: return 2;
    case 0x07: return 3;
    case 0x10: return 4;
    case 0x0A:
    case 0x03:
    case 0x2D:
    case 0x56: return 5;
    case 0x04:
        if (sub == 1 || sub == 3 || sub == 5)
            return 6;
        if (sub == 2 || sub == 4)
            return 7;
        return 0;
    case 0x11: return 8;
    case 0x15: return 9;
    case 0x19: return 10;
    default: return 0;
    }
}

int OsGetUserLanguage()
{
    return OsLanguageFromLcid(OsLcidFromLocale(OsLocaleName("LC_MESSAGES")));
}

int OsCountryCodeFromLocale(const char* locale)
{
    char language[4], territory[4];
    IOsSplitLocale(locale, language, territory);
    for (const IOsCountry& entry : COUNTRIES)
        if (!strcmp(entry.territory, territory))
            return entry.code;
    return 0;
}

int OsGetCountryClass()
{
    const int code = OsCountryCodeFromLocale(OsLocaleName("LC_MESSAGES"));
    if (code == 1 || code == 2)
        return 0;
    return code == 82 ? 1 : -1;
}
