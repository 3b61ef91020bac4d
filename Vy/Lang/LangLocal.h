// Tables of the language module, written by Tools/ConstGen/MakeConstTables.py into LangData.cpp.
#pragma once

#include "Engine/Text/Text.h"
#include "Vy/Lang/LangApi.h"

extern const uint32_t g_langMenu[LANG_MENU_COUNT];
extern const uint32_t g_langName[LANGUAGES];
extern const uint32_t g_langAltName[LANGUAGES];
extern const uint8_t g_langAudio[LANGUAGES];
