// The built-in chat text filter: masks listed words in chat text in place with '-', at one of
// three strictness levels (the chat filter level of the preferences: 0 off, 1 to 3), for Latin,
// Korean, Chinese and Japanese text. Matching ignores case, full-width forms and the difference
// between katakana and hiragana; punctuation counts as a space.
//
// Cheap: one pass, at most 17 words in flight, no allocation. Any thread.
#pragma once

#include "Base/Rtl/Types.h"

// Level 0 or above 3 leaves the text unchanged.
void ConstFilterChatText(char16_t* text, unsigned level);

// The normalised form of one character (a space for punctuation and symbols).
char16_t ConstFilterChatNormalize(char16_t ch);
