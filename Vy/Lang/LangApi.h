// The game's languages for the interface: menu order, names and which languages have voice audio.
// Languages are ids 0 to 17; LANGUAGES (18) is also "none". Twelve are offered in menus, the
// user's own language (from the locale) first.
//
// LangStartup builds the menu order once at start-up; everything else is a pure lookup. Any
// thread after start-up.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned LANG_MENU_COUNT = 12;

// Builds the menu order for the user's language of the locale.
void LangStartup();

unsigned LangGetEnumCount();
uint32_t LangEnumGetLanguage(unsigned index);  // needs LangStartup
uint32_t LangGetNameTextId(uint32_t language); // 100298 (no text) for languages not offered
uint32_t LangGetAltNameTextId(uint32_t language);
// Every language has interface text but 7.
int LangIsTextLanguage(uint32_t language);
int LangIsAudioLanguage(uint32_t language);
// The language when it has voice audio, else the user's language when that has, else 0.
uint32_t LangGetAudioLanguage(uint32_t language);
