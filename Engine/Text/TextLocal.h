// Internals of the text module: the per-thread text context, its buffer pool and the walks over
// coded strings.
#pragma once

#include "Engine/Text/Text.h"

#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/List.h"

#include <cstdarg>

struct TextBuffer
{
    TArray<uint16_t> words{128};
    TLink link;
};

// One per property context (slot 6), created on first use.
struct TextContext
{
    // Buffer pool: handed out since the last recycle, and idle.
    unsigned usedCount = 0;
    TList<TextBuffer> usedList;
    unsigned freeCount = 0;
    TList<TextBuffer> freeList;

    // The string being walked, dumped when a strict walk fails.
    const uint16_t* parserDebugDataStart = nullptr;
    const uint16_t* parserDebugDataTerm = nullptr;

    unsigned strCount = 0;
    BitArray encryptedStrings;

    unsigned language = 0;
    unsigned gender = 0;

    TextContext();
    ~TextContext();
};

constexpr unsigned TEXT_IDLE_BUFFERS_KEPT = 16;

// The calling thread's text context (created in the current property context when missing).
TextContext* ITextGetContext();
// A cleared buffer from the pool, handed out until the next recycle.
TArray<uint16_t>* ITextGetBuffer();

// Words up to and including the first TERM_FINAL.
unsigned ITextCodedLen(const uint16_t* codedString);

// Value words.
void ITextWriteValue(TArray<uint16_t>* buffer, uint64_t value);
// Reads a value run at *cursor (before term) and moves the cursor past it; false (cursor
// unchanged) when a word is not a value word or the run is cut by term.
bool ITextReadValue(const uint16_t** cursor, const uint16_t* term, uint64_t* value);

inline bool ITextIsValueWord(uint16_t word)
{
    return (word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE;
}

// Walks over coded strings. All take the words from data to term (just past the last word).
class CParser
{
public:
    // The position after the coded string that starts at data: term for a valid whole string.
    // Loose: null at the first fault. Strict: a fault dumps the words and is an assertion.
    static const uint16_t* Validate(const uint16_t* data, const uint16_t* term, bool strict);

    static bool IsParam(const uint16_t* data) { return *data >= 0x101 && *data <= 0x10F; }
    static bool IsParamSegment(const uint16_t* data) { return *data >= 0x10A && *data <= 0x10C; }
    static bool IsParamNumeric(const uint16_t* data)
    {
        return (*data >= 0x101 && *data <= 0x106) || (*data >= 0x10D && *data <= 0x10F);
    }
    static bool IsParamLiteral(const uint16_t* data) { return *data >= 0x107 && *data <= 0x109; }
};

// Builds one segment into buffer (shared by every building function): replaces a final TERM_FINAL
// by CONCAT_CODED, writes the id (or copies the id and key of `literal` when given), the
// parameters, and TERM_FINAL.
void ITextEncodeSegment(TArray<uint16_t>* buffer, unsigned id, const uint16_t* literal,
                        va_list args);
// Appends an existing coded string (joined by CONCAT_CODED when the buffer is not empty).
void ITextAppendCoded(TArray<uint16_t>* buffer, const uint16_t* codedString);
// The strict check every built string passes.
void ITextAssertValid(const TArray<uint16_t>* buffer);
