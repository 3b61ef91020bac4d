// Length, comparison, copy, search, case and hashing. Each operation is written once for both
// unit types; the ANSI forms compare and hash their units as signed 8-bit values.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/StrLocal.h"

namespace
{

// The comparison value of a unit: wide units unsigned, ANSI units signed.
inline int IStrUnit(char16_t ch)
{
    return ch;
}
inline int IStrUnit(char ch)
{
    // The cast fixes the sign whatever the platform's plain char is: 0xE9 becomes -23 and sorts
    // before all ASCII.
    return (signed char)ch;
}

// Counts units, not characters: a surrogate pair counts as two. The terminator is left out.
template <typename C> unsigned IStrLen(const C* str)
{
    const C* p = str;
    while (*p)
        ++p;
    return (unsigned)(p - str);
}

// Compares at most count units and stops early at a common terminator; a count of 0 gives equal.
// The terminator takes part as 0, so "ab" sorts before "abc", but in the ANSI form it sorts after
// "ab" followed by a unit of 0x80 or more, which is negative.
template <bool FOLD, typename C> int IStrCmp(const C* a, const C* b, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
    {
        int ca = IStrUnit(a[i]);
        int cb = IStrUnit(b[i]);
        if (FOLD)
        {
            ca = StrFoldAscii(ca);
            cb = StrFoldAscii(cb);
        }
        if (ca != cb)
            return ca > cb ? 1 : -1;
        if (!ca)
            break;
    }
    return 0;
}

// dstChars is the room in dst including the terminator, and the return value is the number of
// units copied without it: "hello" into 4 units gives "hel" and 3. Units after the terminator are
// not touched, and with no room nothing is written.
template <bool LOWER, typename C> unsigned IStrCopy(C* dst, const C* src, unsigned dstChars)
{
    if (!dstChars)
        return 0;
    unsigned i = 0;
    for (; i + 1 < dstChars && src[i]; ++i)
        dst[i] = LOWER ? StrFoldAscii(src[i]) : src[i];
    dst[i] = 0;
    return i;
}

// dstChars is the size of the whole buffer, not the room left: appending "cdef" to "ab" in 5 units
// gives "abcd". If dst has no terminator within that size, its last unit becomes one.
template <typename C> void IStrCat(C* dst, const C* src, unsigned dstChars)
{
    if (!dstChars)
        return;
    unsigned end = 0;
    while (end + 1 < dstChars && dst[end])
        ++end;
    IStrCopy<false>(dst + end, src, dstChars - end);
}

template <typename C> C* IStrDup(const C* src)
{
    // The terminator is copied too: a wide "abc" takes (3 + 1) * 2 = 8 bytes.
    const size_t bytes = ((size_t)IStrLen(src) + 1) * sizeof(C);
    return (C*)MemDup(src, bytes, 0, "Base/Rtl/Str", 252);
}

template <typename C> const C* IStrChr(const C* str, C ch, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
    {
        // The match is tested before the end, so searching for 0 finds the terminator if it lies
        // within count.
        if (str[i] == ch)
            return str + i;
        if (!str[i])
            break;
    }
    return nullptr;
}

template <typename C> const C* IStrRChr(const C* str, C ch)
{
    const C* found = nullptr;
    // The loop ends before the terminator is compared, so here searching for 0 gives null.
    for (; *str; ++str)
        if (*str == ch)
            found = str;
    return found;
}

// Tries every start position in turn, so the cost can reach the product of both lengths. An empty
// pattern matches at once, even in an empty string.
template <bool FOLD, typename C> const C* IStrStr(const C* str, const C* pattern)
{
    for (;; ++str)
    {
        unsigned i = 0;
        for (; pattern[i]; ++i)
        {
            const C a = FOLD ? StrFoldAscii(str[i]) : str[i];
            const C b = FOLD ? StrFoldAscii(pattern[i]) : pattern[i];
            if (a != b)
                break;
        }
        // Reaching the pattern's end means that every unit before it matched.
        if (!pattern[i])
            return str;
        if (!*str)
            return nullptr;
    }
}

constexpr uint32_t s_hashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// The terminator is not hashed, and count cuts the text: "abcd" with count 2 hashes like "ab".
template <bool UPPER, typename C> uint32_t IStrHash(const C* str, unsigned count)
{
    uint32_t h = 0xE2C15C9D;
    uint32_t a = 0x2170A28A;
    uint32_t r = 0x325D1EAE;
    for (unsigned i = 0; i < count && str[i]; ++i)
    {
        // ANSI units are sign-extended: 0xE9 enters as 0xFFFFFFE9, while the wide unit 0x00E9
        // enters as 0xE9, so the two forms agree only on units below 0x80.
        uint32_t c = (uint32_t)IStrUnit(str[i]);
        if (UPPER && c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        // The order of these steps is part of the hash value: the unit enters h first, the low
        // four bits of the new h pick the table entry, and r takes in the updated sum.
        h = c ^ (h << 3);
        a += s_hashTable[h & 15];
        r ^= a + h;
    }
    return r;
}

} // namespace

unsigned StrLen(const char16_t* str)
{
    return IStrLen(str);
}

unsigned StrLenAnsi(const char* str)
{
    return IStrLen(str);
}

unsigned StrBytes(const char16_t* str)
{
    // The size in bytes with the terminator: 8 for "abc".
    return (IStrLen(str) + 1) * 2;
}

unsigned StrBytesAnsi(const char* str)
{
    return IStrLen(str) + 1;
}

int StrCmp(const char16_t* a, const char16_t* b, unsigned count)
{
    return IStrCmp<false>(a, b, count);
}

int StrCmpAnsi(const char* a, const char* b, unsigned count)
{
    return IStrCmp<false>(a, b, count);
}

int StrCmpI(const char16_t* a, const char16_t* b, unsigned count)
{
    return IStrCmp<true>(a, b, count);
}

int StrCmpIAnsi(const char* a, const char* b, unsigned count)
{
    return IStrCmp<true>(a, b, count);
}

void StrCopy(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    IStrCopy<false>(dst, src, dstChars);
}

void StrCopyAnsi(char* dst, const char* src, unsigned dstChars)
{
    IStrCopy<false>(dst, src, dstChars);
}

unsigned StrCopyCount(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    return IStrCopy<false>(dst, src, dstChars);
}

void StrCopyLower(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    IStrCopy<true>(dst, src, dstChars);
}

void StrCat(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    IStrCat(dst, src, dstChars);
}

void StrCatAnsi(char* dst, const char* src, unsigned dstChars)
{
    IStrCat(dst, src, dstChars);
}

void StrLower(char16_t* str, unsigned count)
{
    // count is a buffer size as in the copy functions, so the last place is left for the
    // terminator: with count 4 at most three units change.
    for (unsigned i = 0; i + 1 < count && str[i]; ++i)
        str[i] = StrFoldAscii(str[i]);
}

char16_t* StrDup(const char16_t* src)
{
    return IStrDup(src);
}

char* StrDupAnsi(const char* src)
{
    return IStrDup(src);
}

const char16_t* StrChr(const char16_t* str, char16_t ch, unsigned count)
{
    return IStrChr(str, ch, count);
}

const char* StrChrAnsi(const char* str, char ch, unsigned count)
{
    return IStrChr(str, ch, count);
}

const char16_t* StrRChr(const char16_t* str, char16_t ch)
{
    return IStrRChr(str, ch);
}

const char* StrRChrAnsi(const char* str, char ch)
{
    return IStrRChr(str, ch);
}

const char16_t* StrStr(const char16_t* str, const char16_t* pattern)
{
    return IStrStr<false>(str, pattern);
}

const char* StrStrAnsi(const char* str, const char* pattern)
{
    return IStrStr<false>(str, pattern);
}

const char16_t* StrStrI(const char16_t* str, const char16_t* pattern)
{
    return IStrStr<true>(str, pattern);
}

const char* StrStrIAnsi(const char* str, const char* pattern)
{
    return IStrStr<true>(str, pattern);
}

char16_t StrCharLower(char16_t ch)
{
    // Latin-1 capitals move by the same distance as ASCII ones: 0x41 becomes 0x61 and 0xC4 becomes
    // 0xE4. Units outside the three ranges come back unchanged.
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xD6) || (ch >= 0xD9 && ch <= 0xDD))
        return (char16_t)(ch + 0x20);
    return ch;
}

uint32_t StrHash(const char16_t* str, unsigned count)
{
    return IStrHash<false>(str, count);
}

uint32_t StrHashI(const char16_t* str, unsigned count)
{
    return IStrHash<true>(str, count);
}

uint32_t StrHashAnsi(const char* str, unsigned count)
{
    return IStrHash<false>(str, count);
}
