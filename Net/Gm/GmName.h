// Checks of what players type before it is sent: names of the name-entry control (per-script rule
// sets, the name modes), e-mail addresses and chat text. Every check copies the input into the
// caller's buffer, replaces each offending character by '#', and reports the rules that failed.
//
// Pure functions over the character tables of the runtime; any thread. Null pointers and a
// mode outside 0-4 are assertion failures.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    NAME_MODE_CHS = 0,
    NAME_MODE_CHT = 1,
    NAME_MODE_ENGLISH = 2,
    NAME_MODE_JAPANESE = 3,
    NAME_MODE_KOREAN = 4,
    NAME_MODES = 5,

    NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01,
    NAME_RULE_FLAG_MINIMUM_CHARS = 0x02,
    NAME_RULE_FLAG_NATIVE_CHARS = 0x04,
    NAME_RULE_FLAG_TWO_WORDS = 0x08,
    NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10,
    NAME_RULE_FLAG_NO_DIGITS = 0x20,
    NAME_RULE_FLAG_NO_SPACES = 0x40,
    NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33,
    NAME_RULE_FLAGS_CHS_FORCE = 0x73,
    NAME_RULE_FLAGS_CHT_FORCE = 0x73,
    NAME_RULE_FLAGS_JPN_FORCE = 0x73,

    GM_NAME_INCOMPLETE = 27,
    GM_NAME_BAD_CHAR = 28,
    GM_NAME_TOO_LONG = 30,
    GM_CHAT_INVALID = 138,
};

// Collapses blanks, trims, capitalises each word; 27 when fewer than 2 non-blank characters
// remain, else 0.
unsigned GmNameNormalize(char16_t* name);
unsigned GmNameGetRules(unsigned mode);
unsigned GmNameGetTagRules(unsigned mode);
void GmNameGetLengths(unsigned mode, unsigned* cchMin, unsigned* cchMax);
void GmNameGetLengthsLong(unsigned mode, unsigned* cchMin, unsigned* cchMax);
void GmNameGetTagLengths(unsigned mode, unsigned* cchMin, unsigned* cchMax);
const unsigned* GmNameGetModes(int territory, unsigned* nameModeCount);
const unsigned* GmNameGetTagModes(int territory, unsigned* nameModeCount);

void GmNameValidate(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                    unsigned* failedRuleFlags, unsigned* vacantEnglishCount);
void GmNameValidateLong(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                        unsigned* failedRuleFlags, unsigned* vacantEnglishCount);
void GmNameValidateTag(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                       unsigned* failedRuleFlags, unsigned* vacantEnglishCount);

// Flag 2: the domain needs no '.'; flag 4: ';' and '\' allowed, '\' counting as '@'.
unsigned GmNameValidateEmail(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned flags);
int ValidateEmailChar(char16_t ch, unsigned flags);
int GmNameIsEmailChar(char16_t ch, unsigned flags);

// Failure flags: 1 cut to fit, 2 a character of no script, 8 a script the language does not take.
unsigned GmChatTextValidate(char16_t* dst, const char16_t* src, unsigned maxDstChars,
                            unsigned language, int anyScript, unsigned* failureFlags);
