// Internals of the text module: the per-thread text context, its buffer pool, the text cache and
// its decode requests, and the walks over coded strings.
#pragma once

#include "Engine/Text/Text.h"

#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"

#include <cstdarg>

struct TextBuffer
{
    TArray<uint16_t> words{128};
    TLink link;
};

// ---- Text cache -------------------------------------------------------------------------------

// A decode in progress: the coded string in one of two buffers that substitution swaps between.
struct TextRequestKey
{
    TextResultFunc func = nullptr;
    void* param = nullptr;
    bool operator==(const TextRequestKey& other) const
    {
        return func == other.func && param == other.param;
    }
};

struct TextRequest : TextRequestKey
{
    THashLink link; // in the request table while it waits
    TLink freeLink;
    TArray<uint16_t> buffers[2] = {TArray<uint16_t>(128), TArray<uint16_t>(128)};
    TArray<char16_t> text{128}; // the display text handed to the result function
    unsigned current = 0;       // the buffer that holds the string
    unsigned language = 0;
    unsigned gender = 0;
    unsigned pending = 0;       // strings still awaited, plus one while TextDecode runs
    bool failed = false;        // completes as an empty text
};

struct TextEntryKey
{
    uint32_t index = 0;
    uint32_t language = 0;
    bool operator==(const TextEntryKey& other) const
    {
        return index == other.index && language == other.language;
    }
};

// One string of one language: its record once read, and the decodes waiting for it.
struct TextEntry : TextEntryKey
{
    THashLink hashLink;
    TLink lruLink;
    TLink readyLink;
    TArray<TextRequest*> waiting{64};
    TArray<uint8_t> record{32}; // header included
    bool hasRecord = false;
    uint32_t lastUse = 0;
};

// One string file of a language.
struct TextFile
{
    TArray<char16_t> name{16};
    HFile file;              // open while its read is in flight
    TLink pendingLink;       // in the pending-file list while a string of it is awaited
    uint32_t progress = 0;   // ms since it became pending
    uint32_t first = 0;      // string ids [first, end)
    uint32_t end = 0;
    unsigned language = 0;
    bool downloadRequested = false;
    bool polled = false;     // polled since it became pending
};

constexpr unsigned TEXT_STRING_HEADER_BYTES = 6;
constexpr uint32_t TEXT_EVICT_AFTER_MS = 60000;
constexpr unsigned TEXT_EVICT_PER_UPDATE = 128;
constexpr uint32_t TEXT_POLL_FAST_MS = 32;
constexpr uint32_t TEXT_POLL_SLOW_MS = 128;
constexpr uint32_t TEXT_POLL_FAST_UNTIL_MS = 256;
static_assert(TEXT_POLL_FAST_UNTIL_MS % TEXT_POLL_FAST_MS == 0 &&
              TEXT_POLL_FAST_UNTIL_MS % TEXT_POLL_SLOW_MS == 0);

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

    // The text cache.
    TArray<TextFile*> fileArray[LANGUAGES];
    uint32_t stringsPerFile = 0;
    TextDownloadFunc downloadFunc = nullptr;
    THash<TextEntry, TextEntryKey> entries;
    TList<TextEntry> lruList;   // oldest first
    TList<TextEntry> readyList; // entries whose waiting decodes can go on
    TList<TextFile> pendingFiles;
    uint32_t clock = 0;

    // Decode requests by result function and parameter, and the idle ones.
    THash<TextRequest, TextRequestKey> requests;
    TList<TextRequest> freeRequests;

    // Scratch of the decode steps (none is held across a call out).
    TArray<uint8_t> recordBytes{256};
    TArray<uint32_t> decodeIdArray{64};
    TArray<char16_t> textChars{128};

    TextContext();
    ~TextContext();
};

constexpr unsigned TEXT_IDLE_BUFFERS_KEPT = 16;

// The calling thread's text context (created in the current property context when missing).
TextContext* ITextGetContext();
// A cleared buffer from the pool, handed out until the next recycle.
TArray<uint16_t>* ITextGetBuffer();

// Logs a title line, then the words as "%04x " in lines of eight, at error severity.
void ITextLogWords(const char* title, const uint16_t* words, unsigned count);
void ITextLogWords(const char* title, const char16_t* words, unsigned count);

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

    // The walks below take a strictly valid string (nested at most as deep as Validate allows).

    // Appends the id of every segment whose nested strings hold no segment, nested strings first.
    static void CollectIds(const uint16_t* data, const uint16_t* term, TArray<uint32_t>* ids);
    // The key of the last segment with this id (nested ones included), 0 when it has none.
    static uint64_t FindKey(const uint16_t* data, const uint16_t* term, uint32_t id);
    // Copies the string to dest (emptied first), replacing each segment with this id whose
    // nested strings hold no segment by a literal run of text (zero-terminated) with its
    // placeholders filled; answers whether one was replaced. Ids that can be requested next are
    // appended to ids: those inside the nested strings of a segment with this id that still
    // holds segments, and the id of a segment whose nested strings this pass made literal.
    static bool Substitute(const uint16_t* data, const uint16_t* term, uint32_t id,
                           const char16_t* text, TArray<uint16_t>* dest, TArray<uint32_t>* ids);
    // Copies the string to dest (emptied first), making every segment nested inside a segment of
    // the same id an empty literal run (logged); answers how many were.
    static unsigned DropRepeatedIds(const uint16_t* data, const uint16_t* term,
                                    TArray<uint16_t>* dest);
    // Copies the string to dest (emptied first), replacing the numeric parameters whose type is
    // within [firstSlot, lastSlot] by the callback's strings.
    static void EncodeSubstitute(const uint16_t* data, const uint16_t* term, unsigned firstSlot,
                                 unsigned lastSlot, TextSubstituteFunc callback,
                                 TArray<uint16_t>* dest);
};

// ---- Cache, records and fixups ----------------------------------------------------------------

// Queues request for string index of language: it waits on the string's entry (pending must
// already count it). An id no string file of the language holds is logged and fails the request.
void ITextRequestString(TextContext* context, unsigned language, uint32_t index,
                        TextRequest* request);
// The arrival of string index for a request: record null when the string could not be read.
void ITextArrive(TextContext* context, TextRequest* request, uint32_t index, const uint8_t* record,
                 unsigned bytes);
// One awaited string is done; at none left the request completes and is freed.
void ITextComplete(TextContext* context, TextRequest* request);
void ITextFreeRequest(TextContext* context, TextRequest* request);
void ITextCacheDestroy(TextContext* context);

// A valid string record's text (deciphered with the key when it is not 0) into text, zero
// terminated; the text ends at its first zero character. scratch holds the deciphered body.
void ITextRecordToText(const uint8_t* record, unsigned bytes, uint64_t key,
                       TArray<uint8_t>* scratch, TArray<char16_t>* text);

// The display text of a fully substituted string (its words before TERM_FINAL), zero terminated.
void ITextFixup(TArray<char16_t>* dest, const uint16_t* source, unsigned count, unsigned language,
                unsigned gender);

// Builds one segment into buffer (shared by every building function): replaces a final TERM_FINAL
// by CONCAT_CODED, writes the id (or copies the id and key of `literal` when given), the
// parameters, and TERM_FINAL.
void ITextEncodeSegment(TArray<uint16_t>* buffer, unsigned id, const uint16_t* literal,
                        va_list args);
// Appends an existing coded string (joined by CONCAT_CODED when the buffer is not empty).
void ITextAppendCoded(TArray<uint16_t>* buffer, const uint16_t* codedString);
// The strict check every built string passes.
void ITextAssertValid(const TArray<uint16_t>* buffer);
