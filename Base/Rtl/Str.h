// The string library.
//
// Text inside the program is UTF-16 (char16_t, "wide"); 8-bit ("ANSI") text is char in the
// Windows-1252 code page. Sizes are counted in characters unless a name says bytes; a count of
// STR_NO_LIMIT means no limit. Bounded writers take the destination capacity in characters
// including the terminator: they always leave a terminated string when the capacity is at least 1,
// cut what does not fit, and write nothing when it is 0.
//
// Formats follow the classic printf rules with the size letters h, l, ll, I32, I64, I and w. In an
// ANSI format "%s" is an ANSI string and "%S" a wide string; in a wide format "%s" is a wide
// string and "%S" an ANSI string. "%hs" is always ANSI and "%ls"/"%ws" always wide; "%c"/"%C"
// likewise. "l" means 32 bits for integers ("%ld" takes an int32_t); 64-bit integers need "ll" or
// "I64", pointer-sized ones "I" ("%Iu" for a size_t). "%p" writes 16 upper-case hex digits.
// Floating conversions have the C library's forms. "%n" writes nothing. No compiler format
// checking applies.
//
// Wide units compare as unsigned values; ANSI units compare and hash as signed 8-bit values.
// Everything here is reentrant and may be called from any thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdarg>

constexpr unsigned STR_NO_LIMIT = (unsigned)-1;

// Length and size.
unsigned StrLen(const char16_t* str);
unsigned StrLenAnsi(const char* str);
unsigned StrBytes(const char16_t* str); // (length + 1) * 2
unsigned StrBytesAnsi(const char* str); // length + 1

// Comparison: 1 when a's first differing character is greater, -1 when smaller, 0 when equal
// within count characters. The I forms fold only 'A'-'Z'.
int StrCmp(const char16_t* a, const char16_t* b, unsigned count = STR_NO_LIMIT);
int StrCmpAnsi(const char* a, const char* b, unsigned count = STR_NO_LIMIT);
int StrCmpI(const char16_t* a, const char16_t* b, unsigned count = STR_NO_LIMIT);
int StrCmpIAnsi(const char* a, const char* b, unsigned count = STR_NO_LIMIT);

// Copy and concatenation.
void StrCopy(char16_t* dst, const char16_t* src, unsigned dstChars);
void StrCopyAnsi(char* dst, const char* src, unsigned dstChars);
unsigned StrCopyCount(char16_t* dst, const char16_t* src, unsigned dstChars);
void StrCopyLower(char16_t* dst, const char16_t* src, unsigned dstChars);
void StrCat(char16_t* dst, const char16_t* src, unsigned dstChars);
void StrCatAnsi(char* dst, const char* src, unsigned dstChars);
void StrLower(char16_t* str, unsigned count);
char16_t* StrDup(const char16_t* src); // free with MemFree
char* StrDupAnsi(const char* src);     // free with MemFree

// Search.
const char16_t* StrChr(const char16_t* str, char16_t ch, unsigned count = STR_NO_LIMIT);
const char* StrChrAnsi(const char* str, char ch, unsigned count = STR_NO_LIMIT);
const char16_t* StrRChr(const char16_t* str, char16_t ch);
const char* StrRChrAnsi(const char* str, char ch);
const char16_t* StrStr(const char16_t* str, const char16_t* pattern);
const char* StrStrAnsi(const char* str, const char* pattern);
const char16_t* StrStrI(const char16_t* str, const char16_t* pattern);
const char* StrStrIAnsi(const char* str, const char* pattern);

// Lower case for 'A'-'Z', U+00C0-U+00D6 and U+00D9-U+00DD; everything else unchanged.
char16_t StrCharLower(char16_t ch);

// Hashes; an empty string hashes to 0x325D1EAE.
uint32_t StrHash(const char16_t* str, unsigned count = STR_NO_LIMIT);
uint32_t StrHashI(const char16_t* str, unsigned count = STR_NO_LIMIT);
uint32_t StrHashAnsi(const char* str, unsigned count = STR_NO_LIMIT);

// Bounded formatting: characters written, terminator excluded; a cut text returns dstChars - 1.
unsigned StrPrintf(char16_t* dst, unsigned dstChars, const char16_t* format, ...);
unsigned StrPrintfV(char16_t* dst, unsigned dstChars, const char16_t* format, va_list args);
unsigned StrPrintfAnsi(char* dst, unsigned dstChars, const char* format, ...);
unsigned StrPrintfVAnsi(char* dst, unsigned dstChars, const char* format, va_list args);

// The counting formatter beneath, in its legacy mode: a text shorter than dstChars is written and
// terminated and its length returned; a text of exactly dstChars characters is written without a
// terminator and dstChars returned; a longer text is written as far as it fits, unterminated, and
// -1 returned.
int StrFormatCount(char16_t* dst, unsigned dstChars, const char16_t* format, va_list args);
int StrFormatCountAnsi(char* dst, unsigned dstChars, const char* format, va_list args);

// Formatting into a growing array that keeps exactly one terminator at its end.
void StrAppendf(TArray<char16_t>* array, const char16_t* format, ...);
void StrAppendfAnsi(TArray<char>* array, const char* format, ...);
void StrAppendfVAnsi(TArray<char>* array, const char* format, va_list args);

// Tokenizing: 1 when a token (possibly empty and quoted) was found, else 0. The cursor is left on
// the character that ended the token. dst may be null with dstChars 0 to skip a token.
int StrTokenize(const char16_t** cursor, char16_t* dst, unsigned dstChars,
                const char16_t* delimiters);
int StrTokenizeArray(const char16_t** cursor, TArray<char16_t>* dst, const char16_t* delimiters);

// Windows-1252 conversion. Returns the characters written without the terminator; a cut text
// returns destChars - 1; destChars 0 writes nothing and returns the characters needed.
unsigned StrToAnsi(char* dest, const char16_t* source, unsigned destChars);
unsigned StrFromAnsi(char16_t* dest, const char* source, unsigned destChars);

// UTF-8 (each UTF-16 unit encoded on its own; surrogates become 3-byte sequences).
unsigned StrToUtf8(char* dst, const char16_t* src, unsigned dstBytes);
unsigned StrUtf8Bytes(const char16_t* src, unsigned count = STR_NO_LIMIT);
unsigned StrFromUtf8(char16_t* dst, const char* src, unsigned dstChars);
unsigned StrFromUtf8Count(char16_t* dst, const char* src, unsigned dstChars, unsigned srcBytes);

// Numbers: base 0 = decimal, octal with a leading 0, hexadecimal with 0x; *end receives the first
// character not used (end may be null), the start of the text when no digit was read. Out of range
// gives the type's limit. StrToFloat reads only [sign]digits[.digits][e[sign]digits].
int32_t StrToLong(const char16_t* text, const char16_t** end, int base);
int32_t StrToLongAnsi(const char* text, const char** end, int base);
uint32_t StrToUnsigned(const char16_t* text, const char16_t** end, int base);
uint32_t StrToUnsignedAnsi(const char* text, const char** end, int base);
int64_t StrToInt64(const char16_t* text, const char16_t** end, int base);
uint64_t StrToU64(const char16_t* text, const char16_t** end, int base);
float StrToFloat(const char16_t* text, const char16_t** end);

// Hexadecimal and decimal helpers. StrParseHexBytes reads 2 * byteCount digits (after an optional
// "0x"), passing over characters of skipChars; 1 and the cursor after the last digit, or 0 with
// the cursor unmoved.
char16_t StrHexDigit(unsigned value);
int StrParseHexBytes(const char16_t** cursor, unsigned byteCount, uint8_t* out,
                     const char16_t* skipChars);

struct Guid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16);

// The written form 8-4-4-4-12 in hexadecimal, without braces; 0 and a zero GUID when unreadable.
int GuidFromString(Guid* guid, const char16_t* text);
unsigned GuidToString(const Guid* guid, unsigned dstChars, char16_t* dst);
unsigned StrFromUint64Ansi(char* dst, unsigned dstChars, uint32_t low, uint32_t high);
unsigned StrFromU64(char16_t* dst, unsigned dstChars, uint64_t value);
