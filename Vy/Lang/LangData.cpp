// Written by Tools/ConstGen/MakeConstTables.py; do not edit. The generator makes the same
// rows from the same notes.
#include "Vy/Lang/LangLocal.h"

const uint32_t g_langMenu[LANG_MENU_COUNT] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17,
};

const uint32_t g_langName[LANGUAGES] = {
    2563, 2564, 2565, 2566, 2567, 2568, 2569, 2570, 57795,
    44179, 58781, 100298, 100298, 100298, 100298, 100298, 100298, 2572,
};

const uint32_t g_langAltName[LANGUAGES] = {
    57796, 57797, 57798, 57799, 57800, 57801, 57802, 57803, 57804,
    57805, 58782, 100298, 100298, 100298, 100298, 100298, 100298, 57806,
};

const uint8_t g_langAudio[LANGUAGES] = {
    1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
