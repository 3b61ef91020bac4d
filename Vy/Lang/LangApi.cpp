/*
 * Builds the menu order in s_langEnumLUT once, and answers name and audio questions by
 * bounds-checked lookups in the generated tables.
 */
#include "Vy/Lang/LangLocal.h"

#include "Base/Os/OsSys.h"
#include "Base/Rtl/Err.h"

namespace
{

constexpr uint32_t LANG_NO_TEXT = 100298;

uint32_t s_langEnumLUT[LANG_MENU_COUNT];
bool s_langStarted;

} // namespace

void LangStartup()
{
    const uint32_t user = (uint32_t)OsGetUserLanguage();
    // Stays 0 when the user's language is not in the menu, so language 0 then leads.
    uint32_t first = 0;
    for (uint32_t language : g_langMenu)
    {
        if (language == user)
            first = user;
    }
    // first is itself a menu entry, so skipping it once fills the table exactly: for user language
    // 3 the order is 3, 0, 1, 2, 4 and on to 17.
    unsigned n = 0;
    s_langEnumLUT[n++] = first;
    for (uint32_t language : g_langMenu)
    {
        if (language != first)
            s_langEnumLUT[n++] = language;
    }
    s_langStarted = true;
}

unsigned LangGetEnumCount()
{
    return LANG_MENU_COUNT;
}

uint32_t LangEnumGetLanguage(unsigned index)
{
    ASSERT_TEXT(s_langStarted, "LangStartup");
    ASSERT_TEXT(index < LANG_MENU_COUNT, "index < arrsize(s_langEnumLUT)");
    return s_langEnumLUT[index];
}

uint32_t LangGetNameTextId(uint32_t language)
{
    return language < LANGUAGES ? g_langName[language] : LANG_NO_TEXT;
}

uint32_t LangGetAltNameTextId(uint32_t language)
{
    return language < LANGUAGES ? g_langAltName[language] : LANG_NO_TEXT;
}

int LangIsTextLanguage(uint32_t language)
{
    return language != 7;
}

int LangIsAudioLanguage(uint32_t language)
{
    return language < LANGUAGES && g_langAudio[language];
}

uint32_t LangGetAudioLanguage(uint32_t language)
{
    if (LangIsAudioLanguage(language))
        return language;
    // Language 6 has no audio: a user language of 2 then gives 2, while 6 gives 0.
    const uint32_t user = (uint32_t)OsGetUserLanguage();
    return LangIsAudioLanguage(user) ? user : 0;
}
