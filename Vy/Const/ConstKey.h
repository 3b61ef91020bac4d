// Key names and the default key bindings. Names are coded text built from string ids; the
// characters of ordinary keys come from the keyboard layout.
#pragma once

#include "Vy/Const/Const.h"

constexpr unsigned CONST_KEY_ORDINARY = 117; // codes 0 to 116; 116 = no key
constexpr unsigned CONST_KEY_NONE = 116;
constexpr unsigned CONST_KEY_FIRST = 128;
constexpr unsigned CONST_KEY_TERM = 298;
constexpr unsigned CONST_KEY_BINDINGS = 117;

// The character a key gives in the current layout (0 when none); the OS layer's answer unless a
// test replaced it.
void ConstKeySetCharSource(unsigned (*keyToChar)(unsigned key));

const uint16_t* ConstKeyGetName(unsigned key);
const uint16_t* ConstKeyGetShortName(unsigned key);
const uint32_t* ConstKeyGetDefaultBindings();
