// Times of skills as the skill windows show them: a non-negative number of seconds in quarters,
// the whole number followed by its fraction (2.5 is "2½", 0.1 is "¼", 0 the empty text).
//
// The text is coded (Engine/Text/Text.h), in the calling thread's text buffers, valid until the
// next TextRecycleBuffers. A negative value asserts.
#pragma once

#include "Base/Rtl/Types.h"

const uint16_t* GmSkFormatQuarters(float value);
