// The build and product identity that crash reports, file headers and window titles carry.
// Constant values; any thread.
#pragma once

#include "Base/Rtl/Types.h"

unsigned BuildGetId();                // 38024
unsigned ProductGetId();              // 1
const char16_t* ProductGetShortName(); // "Vy": the base of the log, archive and snapshot names
const char16_t* ProductGetName();      // "Orrendel": window captions, the stored login's name
const char16_t* ProductGetCode();      // "vy1": the short name in lower case followed by "1"
const char* ProductGetCodeAnsi();      // "vy1"
