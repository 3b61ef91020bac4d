// Coded strings and the text API.
//
// Text shown to the player travels as a coded string: an array of 16-bit words that names
// entries of the localised string files together with their parameters, ending with TERM_FINAL.
// The same words are the text format of server messages, so the format below is fixed:
//
//   0 TERM_FINAL          end of the whole string (always the last word)
//   1 TERM_INTERMEDIATE   end of a literal run or of a nested coded string
//   2 CONCAT_CODED        a coded segment follows
//   3 CONCAT_LITERAL      a literal run follows
//   4..9                  never valid
//   >= 10 inside a run    a literal character
//   value words           (w & 0x7FFF) >= 0x100: digit (w & 0x7FFF) - 0x100 of a base-0x7F00
//                         number, most significant first; every word but the last has 0x8000
//
// A segment is a string id (a value), an optional 64-bit key (a second value whose first word
// carries WORD_BIT_MORE), then parameters: the word 0x100 + type and its payload. Types 1-6 and
// 13-15 carry a number, 7-9 literal text ended by TERM_INTERMEDIATE ('[', ']' and '\' escaped
// with '\'), 10-12 a nested coded string ended by TERM_INTERMEDIATE.
//
// Every function works on the text context of the calling thread's property context (slot 6):
// no locks, nothing shared between threads. The building functions return words held in
// per-thread buffers that stay valid until the next TextRecycleBuffers on that thread (the
// interface calls it once per frame); callers that keep a string copy it. Building is cheap
// (pooled buffers, one validation pass per result). Invalid input to the building functions is a
// caller's fault and an assertion; data from outside is checked with TextValidateCoded, which
// never asserts.
//
// Decoding turns a coded string into display text in the current language. The texts behind
// string ids live in string files, one set per language, each file holding the records of
// `stringsPerFile` consecutive ids; the text cache keeps the records of recently used strings
// and loads missing files while TextUpdate runs (once per interface frame), asking the download
// function for a missing archive file once. A decode completes through its result function, on
// the thread that owns the context, from TextDecode itself when every string is cached, else from
// a later TextUpdate. Every decode completes exactly once unless it is cancelled: a coded string
// that is malformed (it may come from a server), an unknown string id, a string whose file holds a
// bad record, a string that nests itself and a text with control characters are all logged and
// give an empty text.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstddef>

enum : uint16_t
{
    TERM_FINAL = 0,
    TERM_INTERMEDIATE = 1,
    CONCAT_CODED = 2,
    CONCAT_LITERAL = 3,
    STRING_CHAR_FIRST = 10,
    WORD_VALUE_BASE = 0x100,
    WORD_BIT_MORE = 0x8000,
};

// Digits of a value word run are base TEXT_VALUE_RADIX.
constexpr uint32_t TEXT_VALUE_RADIX = 0x7F00;

// Parameter types (the word 0x100 + type starts a parameter).
enum : unsigned
{
    TEXT_PARAM_NUMBER_FIRST = 1, // 1-6: numbers filling placeholder slots 1-6
    TEXT_PARAM_LITERAL_FIRST = 7, // 7-9: literal text filling slots 7-9
    TEXT_PARAM_CODED_FIRST = 10,  // 10-12: nested coded strings filling slots 7-9
    TEXT_PARAM_EXTRA_FIRST = 13,  // 13-15: numbers carried without a placeholder
    TEXT_PARAM_TYPES = 16,
};

constexpr unsigned LANGUAGES = 18;

// The string files' text that is its first literal argument alone ("%str1%" in every language).
constexpr unsigned TEXT_ID_LITERAL = 8;

// True for parameter types that carry a number.
constexpr bool TextParamIsNumeric(unsigned type)
{
    return (type >= 1 && type <= 6) || (type >= 13 && type <= 15);
}

// ---- Building ---------------------------------------------------------------------------------
// Parameters are given as (type, value) pairs ended by type 0: a number (unsigned) for the
// numeric types, a const char16_t* for 7-9 and a coded string (const uint16_t*) for 10-12.
// An id marked in the encrypted-strings set is logged and encoded as id 0.

const uint16_t* TextEncodeString(unsigned id);
const uint16_t* TextEncodeStringArgs(unsigned id, ...);
// Whether a text may be a literal parameter: no character below STRING_CHAR_FIRST, which have
// meanings of their own in a coded string (a literal holding one is the caller's fault, so text
// from outside is checked with this first).
bool TextIsPlainLiteral(const char16_t* text);
// The caller's buffer is replaced by the segment; returns its words.
const uint16_t* TextEncodeInto(TArray<uint16_t>* buffer, unsigned id, ...);
const uint16_t* TextEncodeIntoNoArgs(TArray<uint16_t>* buffer, unsigned id);
// The caller's buffer (empty or a valid string) is extended by CONCAT_CODED and the segment; an
// empty buffer gets no CONCAT_CODED.
const uint16_t* TextAppendEncoded(TArray<uint16_t>* buffer, unsigned id, ...);
const uint16_t* TextAppendEncodedNoArgs(TArray<uint16_t>* buffer, unsigned id);
// The caller's buffer extended by an existing, valid, non-empty coded string.
const uint16_t* TextAppendCodedInto(TArray<uint16_t>* buffer, const uint16_t* codedString);
// A new string: existing (null, only TERM_FINAL, or valid) joined to the new part by
// CONCAT_CODED.
const uint16_t* TextConcatCoded(const uint16_t* existing, const uint16_t* codedString);
const uint16_t* TextConcatEncodedArgs(const uint16_t* existing, unsigned id, ...);
const uint16_t* TextConcatEncoded(const uint16_t* existing, unsigned id);
// The id (and key) of codedString's first segment with new parameters.
const uint16_t* TextEncodeFromLiteral(const uint16_t* codedString, ...);

// ---- Checking ---------------------------------------------------------------------------------

// True when the string can be shown: its first word is a value word and the loose check walks
// the words to their terminator. Never asserts and never logs; safe on data from the network.
bool TextValidateCoded(const uint16_t* codedString);
// The same for a string received in a bounded field of `words` words: false also when no
// TERM_FINAL lies within them.
bool TextValidateCodedBounded(const uint16_t* codedString, unsigned words);

// ---- Settings and buffers --------------------------------------------------------------------

unsigned TextGetLanguage();
void TextSetLanguage(unsigned language); // asserts "language < LANGUAGES"
void TextSetGender(unsigned gender);
// Marks the strings whose records are enciphered (bit id of the bytes); the count must not
// change once set ("!context->strCount || (context->strCount == count)").
void TextSetEncryptedStrings(unsigned count, const uint8_t* bits);
// Every buffer handed out on this thread becomes free again; at most 16 idle buffers are kept.
void TextRecycleBuffers();

// Buffers handed out and idle on this thread (tests and diagnostics).
unsigned TextGetBufferCounts(unsigned* freeCount);

// ---- Substituting parameters ----------------------------------------------------------------

// Answers the coded string that replaces a numeric parameter's number, or null for an empty one.
using TextSubstituteFunc = const uint16_t* (*)(uint32_t number);

struct TextSubstituteSpec
{
    const uint16_t* codedString;
    unsigned firstSlot; // parameter types firstSlot..lastSlot are replaced
    unsigned lastSlot;
    TextSubstituteFunc callback;
};

// A new string: the coded string with each numeric parameter of a type within [firstSlot,
// lastSlot] replaced by a nested string of type 10 + (type - firstSlot) holding the callback's
// coded string, or an empty literal parameter of type 7 + (type - firstSlot) when the callback
// answers null. Nested strings are walked the same way. When the source or the result is not a
// valid coded string the result is the string of id 0.
const uint16_t* TextEncodeSubstitute(const TextSubstituteSpec* spec);

// ---- Decoding ---------------------------------------------------------------------------------

// Called once with the display text (valid during the call); param is the caller's.
using TextResultFunc = void (*)(void* param, const char16_t* text);
// Called once for each string file named by an archive file id, when the file is first looked
// for: the file client fetches it when the archive lacks it, and later polls find it.
using TextDownloadFunc = void (*)(uint32_t fileId);

// Starts decoding (asserts "codedString" and "resultFunc"). A string that is not showable or not
// valid is logged and completes as an empty text before this returns.
void TextDecode(const uint16_t* codedString, TextResultFunc resultFunc, void* param);
// Pending decodes with this function and parameter never call it.
void TextCancelDecode(TextResultFunc resultFunc, void* param);

// The download function and the number of string ids in each string file.
void TextSetDownloadFunc(TextDownloadFunc downloadFunc, unsigned stringsPerFile);
// The string files of a language, file i holding ids [i * stringsPerFile, (i + 1) *
// stringsPerFile); each name is a path or an archive file's name. Once per language (asserts
// "language < LANGUAGES", "!m_fileArray[language].Count()" and "m_stringsPerFile").
void TextSetLanguageFiles(unsigned language, unsigned count, const char16_t* const* fileNames);
// Advances the cache clock: evicts strings unused for more than a minute (at most 128 a call),
// polls missing string files (every 32 ms for their first 256 ms, then every 128 ms) and
// completes the decodes whose strings arrived.
void TextUpdate(unsigned elapsedMs);

// Decodes waiting, string entries cached and string files waiting to be read (tests and
// diagnostics).
unsigned TextGetDecodeCounts(unsigned* cachedStrings, unsigned* pendingFiles);
