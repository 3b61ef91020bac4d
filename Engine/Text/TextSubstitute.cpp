// Walks over valid coded strings: the ids a decode must request, segment keys, substitution of
// arrived texts with their placeholders, and the parameter replacement of TextEncodeSubstitute.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace
{

// Placeholder names are hashed over the five characters after the opening '%'.
constexpr unsigned TEXT_PLACEHOLDER_HASHED = 5;

struct ISlotHash
{
    uint32_t hash;
    unsigned slot;
};

constexpr ISlotHash s_slotHashes[] = {
    {0x5829E095, 1}, {0x7C9A0264, 2}, {0xA8306315, 3}, {0x7D560162, 4}, {0x24A97EA7, 5},
    {0xA9970028, 6}, {0x91B35395, 7}, {0xEE949334, 8}, {0x11325663, 9},
};

// A segment as the walks see it: its id and key, and where its parameters lie.
struct ISegment
{
    const uint16_t* start;
    const uint16_t* params; // first parameter word
    const uint16_t* end;    // the word after the last parameter
    uint32_t id;
    uint64_t key;
};

const uint16_t* ISkipValue(const uint16_t* p)
{
    while (*p++ & WORD_BIT_MORE)
        ;
    return p;
}

// A value run of a valid string (any length; wider values wrap).
uint64_t IReadValue(const uint16_t** cursor)
{
    uint64_t value = 0;
    for (const uint16_t* p = *cursor;; ++p)
    {
        const uint64_t digit = (uint64_t)((*p & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(*p & WORD_BIT_MORE))
        {
            *cursor = p + 1;
            return value + digit;
        }
        value = (value + digit) * TEXT_VALUE_RADIX;
    }
}

// The word after a literal run (its TERM_INTERMEDIATE included).
const uint16_t* ISkipRun(const uint16_t* p)
{
    while (*p++ != TERM_INTERMEDIATE)
        ;
    return p;
}

const uint16_t* ISkipString(const uint16_t* p);

// The word after a parameter's payload; p at its type word.
const uint16_t* ISkipParam(const uint16_t* p)
{
    if (CParser::IsParamSegment(p))
        return ISkipString(p + 1);
    if (CParser::IsParamLiteral(p))
        return ISkipRun(p + 1);
    return ISkipValue(p + 1);
}

ISegment IReadSegment(const uint16_t* p)
{
    ISegment seg;
    seg.start = p;
    seg.id = (uint32_t)IReadValue(&p);
    seg.key = 0;
    if (*p & WORD_BIT_MORE)
        seg.key = IReadValue(&p);
    seg.params = p;
    while (*p > CONCAT_LITERAL)
        p = ISkipParam(p);
    seg.end = p;
    return seg;
}

// The word after a whole or nested string that starts at p (its end word included).
// Steps *p over what stands between segments (concatenation words and literal runs), copying it
// to `copy` when one is given. True when *p is then at a segment; false once the string's end word
// is passed (and copied).
bool IToSegment(const uint16_t** at, TArray<uint16_t>* copy)
{
    const uint16_t* p = *at;
    for (;;)
    {
        const uint16_t* from = p;
        const bool end = *p == TERM_FINAL || *p == TERM_INTERMEDIATE;
        if (end || *p == CONCAT_CODED)
            ++p;
        else if (*p == CONCAT_LITERAL)
            p = ISkipRun(p + 1);
        else
            break;
        if (copy)
            copy->Append(from, (unsigned)(p - from));
        if (end)
        {
            *at = p;
            return false;
        }
    }
    *at = p;
    return true;
}

const uint16_t* ISkipString(const uint16_t* p)
{
    while (IToSegment(&p, nullptr))
        p = IReadSegment(p).end;
    return p;
}

// True when the string at p has a segment at its own level (literal runs nest nothing).
bool IHoldsSegment(const uint16_t* p)
{
    return IToSegment(&p, nullptr);
}

bool INestedHoldsSegment(const ISegment& seg)
{
    for (const uint16_t* p = seg.params; p < seg.end; p = ISkipParam(p))
        if (CParser::IsParamSegment(p) && IHoldsSegment(p + 1))
            return true;
    return false;
}

// ---- Collecting ids ---------------------------------------------------------------------------

const uint16_t* ICollect(const uint16_t* p, TArray<uint32_t>* ids)
{
    while (IToSegment(&p, nullptr))
    {
        const ISegment seg = IReadSegment(p);
        bool nestedSegments = false;
        for (const uint16_t* q = seg.params; q < seg.end; q = ISkipParam(q))
            if (CParser::IsParamSegment(q) && IHoldsSegment(q + 1))
            {
                nestedSegments = true;
                ICollect(q + 1, ids);
            }
        if (!nestedSegments)
            ids->Add(seg.id);
        p = seg.end;
    }
    return p;
}

const uint16_t* IFindKey(const uint16_t* p, uint32_t id, uint64_t* key)
{
    while (IToSegment(&p, nullptr))
    {
        const ISegment seg = IReadSegment(p);
        if (seg.id == id)
            *key = seg.key;
        for (const uint16_t* q = seg.params; q < seg.end; q = ISkipParam(q))
            if (CParser::IsParamSegment(q))
                IFindKey(q + 1, id, key);
        p = seg.end;
    }
    return p;
}

// ---- Filling placeholders ---------------------------------------------------------------------

void IAddAscii(TArray<uint16_t>* dest, const char* text)
{
    while (*text)
        dest->Add((uint16_t)*text++);
}

// Digits with a separator token where a group of three follows, then the number's plural marker.
void IWriteNumber(TArray<uint16_t>* dest, uint32_t value)
{
    char digits[12];
    const unsigned count = StrPrintfAnsi(digits, sizeof(digits), "%u", value);
    for (unsigned i = 0; i < count; ++i)
    {
        dest->Add((uint16_t)digits[i]);
        const unsigned after = count - 1 - i;
        if (after && after % 3 == 0)
            IAddAscii(dest, "[sep]");
    }
    IAddAscii(dest, value == 1 ? "[sing]" : "[plur]");
}

// The payload of the segment's first parameter of this type, or null.
const uint16_t* IFindParam(const ISegment& seg, unsigned type)
{
    for (const uint16_t* p = seg.params; p < seg.end; p = ISkipParam(p))
        if (*p == WORD_VALUE_BASE + type)
            return p + 1;
    return nullptr;
}

void IFillSlot(TArray<uint16_t>* dest, const ISegment& seg, unsigned slot)
{
    if (const uint16_t* payload = IFindParam(seg, slot))
    {
        if (TextParamIsNumeric(slot))
        {
            const uint16_t* p = payload;
            IWriteNumber(dest, (uint32_t)IReadValue(&p));
        }
        else
            for (const uint16_t* p = payload; *p != TERM_INTERMEDIATE; ++p)
                dest->Add(*p);
        return;
    }
    if (slot < TEXT_PARAM_LITERAL_FIRST)
        return;
    const uint16_t* p = IFindParam(seg, slot + 3);
    if (!p)
        return;
    // A nested string made literal: runs, perhaps joined by CONCAT_CODED.
    for (; *p != TERM_INTERMEDIATE; ++p)
    {
        if (*p == CONCAT_CODED)
            continue;
        ASSERT_TEXT(*p == CONCAT_LITERAL, "*data == CONCAT_LITERAL");
        for (++p; *p != TERM_INTERMEDIATE; ++p)
            dest->Add(*p);
    }
}

unsigned ISlotOf(const char16_t* name)
{
    const uint32_t hash = StrHashI(name, TEXT_PLACEHOLDER_HASHED);
    for (const ISlotHash& entry : s_slotHashes)
        if (entry.hash == hash)
            return entry.slot;
    return 0;
}

// The literal run that replaces a segment: its text with the placeholders filled.
void IWriteReplacement(TArray<uint16_t>* dest, const ISegment& seg, const char16_t* text)
{
    dest->Add(CONCAT_LITERAL);
    for (const char16_t* p = text; *p;)
    {
        if (*p != u'%')
        {
            dest->Add((uint16_t)*p++);
            continue;
        }
        const char16_t* close = StrChr(p + 1, u'%');
        if (!close)
            break; // the rest of a text with an open placeholder is dropped
        if (close == p + 1)
            dest->Add(u'%');
        else if (const unsigned slot = ISlotOf(p + 1))
            IFillSlot(dest, seg, slot);
        p = close + 1;
    }
    dest->Add(TERM_INTERMEDIATE);
}

// ---- Substitution -----------------------------------------------------------------------------

struct ISubst
{
    uint32_t id;
    const char16_t* text;
    TArray<uint16_t>* dest;
    TArray<uint32_t>* ids;
    unsigned replaced;
};

// Copies one string (through its end word); *holds tells whether the copy still has a segment at
// its own level.
const uint16_t* ISubstString(ISubst* s, const uint16_t* p, bool* holds)
{
    *holds = false;
    while (IToSegment(&p, s->dest))
    {
        const ISegment seg = IReadSegment(p);
        p = seg.end;
        const bool nestedSegments = INestedHoldsSegment(seg);
        if (seg.id == s->id && !nestedSegments)
        {
            IWriteReplacement(s->dest, seg, s->text);
            ++s->replaced;
            continue;
        }
        *holds = true;
        if (seg.id == s->id)
        {
            // Its nested strings wait for other strings: those are requested (again).
            s->dest->Append(seg.start, (unsigned)(seg.end - seg.start));
            for (const uint16_t* q = seg.params; q < seg.end; q = ISkipParam(q))
                if (CParser::IsParamSegment(q) && IHoldsSegment(q + 1))
                    ICollect(q + 1, s->ids);
            continue;
        }
        s->dest->Append(seg.start, (unsigned)(seg.params - seg.start));
        const unsigned replacedBefore = s->replaced;
        bool nestedHolds = false;
        for (const uint16_t* q = seg.params; q < seg.end;)
        {
            const uint16_t* next = ISkipParam(q);
            if (CParser::IsParamSegment(q))
            {
                s->dest->Add(*q);
                bool nested = false;
                ISubstString(s, q + 1, &nested);
                nestedHolds = nestedHolds || nested;
            }
            else
                s->dest->Append(q, (unsigned)(next - q));
            q = next;
        }
        if (s->replaced != replacedBefore && !nestedHolds)
            s->ids->Add(seg.id);
    }
    return p;
}

// ---- Repeated ids -----------------------------------------------------------------------------

const uint16_t* IDropRepeats(const uint16_t* p, TArray<uint16_t>* dest, TArray<uint32_t>* outer,
                             unsigned* dropped)
{
    while (IToSegment(&p, dest))
    {
        const ISegment seg = IReadSegment(p);
        p = seg.end;
        bool repeated = false;
        for (uint32_t id : *outer)
            repeated = repeated || id == seg.id;
        if (repeated)
        {
            // It would wait for itself forever.
            LogMsg(LOG_ERROR, "Text: String %u is nested inside itself; it decodes as empty",
                   seg.id);
            dest->Add(CONCAT_LITERAL);
            dest->Add(TERM_INTERMEDIATE);
            ++*dropped;
            continue;
        }
        dest->Append(seg.start, (unsigned)(seg.params - seg.start));
        outer->Add(seg.id);
        for (const uint16_t* q = seg.params; q < seg.end;)
        {
            const uint16_t* next = ISkipParam(q);
            if (CParser::IsParamSegment(q))
            {
                dest->Add(*q);
                IDropRepeats(q + 1, dest, outer, dropped);
            }
            else
                dest->Append(q, (unsigned)(next - q));
            q = next;
        }
        outer->Pop();
    }
    return p;
}

// ---- Encode-substitute ------------------------------------------------------------------------

struct IEncodeSubst
{
    unsigned first;
    unsigned last;
    TextSubstituteFunc callback;
    TArray<uint16_t>* dest;
};

const uint16_t* IEncodeString(const IEncodeSubst* s, const uint16_t* p)
{
    while (IToSegment(&p, s->dest))
    {
        const ISegment seg = IReadSegment(p);
        p = seg.end;
        s->dest->Append(seg.start, (unsigned)(seg.params - seg.start));
        for (const uint16_t* q = seg.params; q < seg.end;)
        {
            const uint16_t* next = ISkipParam(q);
            const unsigned slot = *q - WORD_VALUE_BASE;
            if (CParser::IsParamSegment(q))
            {
                s->dest->Add(*q);
                IEncodeString(s, q + 1);
            }
            else if (CParser::IsParamNumeric(q) && slot >= s->first && slot <= s->last)
            {
                const uint16_t* value = q + 1;
                const uint16_t* coded = s->callback((uint32_t)IReadValue(&value));
                if (coded)
                {
                    s->dest->Add((uint16_t)(WORD_VALUE_BASE + slot - s->first + TEXT_PARAM_CODED_FIRST));
                    s->dest->Append(coded, ITextCodedLen(coded) - 1);
                }
                else
                    s->dest->Add(
                        (uint16_t)(WORD_VALUE_BASE + slot - s->first + TEXT_PARAM_LITERAL_FIRST));
                s->dest->Add(TERM_INTERMEDIATE);
            }
            else
                s->dest->Append(q, (unsigned)(next - q));
            q = next;
        }
    }
    return p;
}

} // namespace

void CParser::CollectIds(const uint16_t* data, const uint16_t* term, TArray<uint32_t>* ids)
{
    ASSERT_TEXT(data < term, "data < term");
    ICollect(data, ids);
}

uint64_t CParser::FindKey(const uint16_t* data, const uint16_t* term, uint32_t id)
{
    ASSERT_TEXT(data < term, "data < term");
    uint64_t key = 0;
    IFindKey(data, id, &key);
    return key;
}

bool CParser::Substitute(const uint16_t* data, const uint16_t* term, uint32_t id,
                         const char16_t* text, TArray<uint16_t>* dest, TArray<uint32_t>* ids)
{
    ASSERT_TEXT(data < term, "data < term");
    dest->SetCount(0);
    ISubst s = {id, text, dest, ids, 0};
    bool holds = false;
    ISubstString(&s, data, &holds);
    return s.replaced != 0;
}

unsigned CParser::DropRepeatedIds(const uint16_t* data, const uint16_t* term,
                                  TArray<uint16_t>* dest)
{
    ASSERT_TEXT(data < term, "data < term");
    dest->SetCount(0);
    TArray<uint32_t> outer(16);
    unsigned dropped = 0;
    IDropRepeats(data, dest, &outer, &dropped);
    return dropped;
}

void CParser::EncodeSubstitute(const uint16_t* data, const uint16_t* term, unsigned firstSlot,
                               unsigned lastSlot, TextSubstituteFunc callback,
                               TArray<uint16_t>* dest)
{
    ASSERT_TEXT(data < term, "data < term");
    dest->SetCount(0);
    const IEncodeSubst s = {firstSlot, lastSlot, callback, dest};
    IEncodeString(&s, data);
}

const uint16_t* TextEncodeSubstitute(const TextSubstituteSpec* spec)
{
    ASSERT_TEXT(spec, "spec");
    ASSERT_TEXT(spec->codedString, "codedString");
    ASSERT_TEXT(spec->callback, "callback");
    TArray<uint16_t>* buffer = ITextGetBuffer();
    const uint16_t* source = spec->codedString;
    const unsigned len = ITextCodedLen(source);
    if (TextValidateCoded(source))
    {
        CParser::EncodeSubstitute(source, source + len, spec->firstSlot, spec->lastSlot,
                                  spec->callback, buffer);
        const uint16_t* term = buffer->Ptr() + buffer->Count();
        if (CParser::Validate(buffer->Ptr(), term, false) == term)
            return buffer->Ptr();
    }
    return TextEncodeIntoNoArgs(buffer, 0);
}
