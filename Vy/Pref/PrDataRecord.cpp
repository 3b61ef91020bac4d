// Server preference records: writing, reading and the upgrade of older versions.
#include "Vy/Pref/PrData.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/PrDataLocal.h"
#include "Vy/Pref/Pref.h"

#include <cmath>

namespace
{

// Writes the store's account or character preferences as a record of the current version and hands
// it to the servers. PrefDataBuild frames each section with ISectionBegin and ISectionEnd and lets
// one writer per kind append the payload between them. Flags, values and windows start with a bit
// set of the ids present, sized by ISetBytes, and values and windows then follow in ascending id
// order, as the reader expects. PrefDataSend passes the result to the procedure kept in s_sendProc
// and returns 0 while none is set.
constexpr uint8_t PREF_WINDOW_SKIP_BITS = 0x03; // open with its placement: not written ...
constexpr uint8_t PREF_WINDOW_KEEP_BIT = 0x40;  // ... unless placement bit 5 says otherwise

PrefDataSendProc s_sendProc;

// Appends bits to the end of out, lowest bit first. It changes the last byte of out, so nothing
// else may append there between two writes.
struct PrBitWriter
{
    TArray<uint8_t>* out;
    unsigned pos = 0;

    void Write(unsigned count, uint32_t value)
    {
        for (unsigned i = 0; i < count; ++i, ++pos)
        {
            if (!(pos & 7))
                out->Add(0);
            if ((value >> i) & 1)
                (*out)[out->Count() - 1] |= (uint8_t)(1u << (pos & 7));
        }
    }
};

bool BitTest(const uint8_t* set, unsigned id)
{
    return (set[id >> 3] >> (id & 7)) & 1;
}

// The bit-set length of a kind in a location: the smallest multiple of 4 bytes holding its
// highest id (0 when the location has no row of the kind).
template <typename Info, typename Next> unsigned ISetBytes(unsigned location, Next next)
{
    Info info;
    // Starting at -1 tells a location without rows apart from one whose highest id is 0.
    int highest = -1;
    for (unsigned pref = 0; next(location, &pref, &info); ++pref)
        highest = (int)info.id > highest ? (int)info.id : highest;
    if (highest < 0)
        return 0;
    // A highest id of 31 gives 4 bytes, one of 32 gives 8.
    return ((unsigned)highest / 8 + 1 + 3) & ~3u;
}

// ---- Writing ----------------------------------------------------------------------------------

unsigned ISectionBegin(TArray<uint8_t>* out, char tag)
{
    out->Add((uint8_t)tag);
    LeAppend16(out, 0);
    return out->Count();
}

void ISectionEnd(TArray<uint8_t>* out, unsigned start)
{
    // The start index lies just behind the 16-bit size field, hence the 2 bytes back when the size
    // is filled in.
    const unsigned size = out->Count() - start;
    ASSERT(size <= 0xFFFF);
    LeStore16(out->Ptr() + start - 2, (uint16_t)size);
}

void IWriteFlags(unsigned location, TArray<uint8_t>* out)
{
    const unsigned n = ISetBytes<PrefFlagInfo>(location, PrConstNextFlag);
    out->Add((uint8_t)n);
    const unsigned present = out->Count();
    // Room for two sets of n bytes, present bits and then values. Every row of the location is
    // marked present, so a flag that is off is sent as off, not left out.
    out->SetCountZero(present + 2 * n);
    PrefFlagInfo info;
    for (unsigned pref = 0; PrConstNextFlag(location, &pref, &info); ++pref)
    {
        (*out)[present + info.id / 8] |= (uint8_t)(1u << (info.id & 7));
        if (PrefGetFlag(pref))
            (*out)[present + n + info.id / 8] |= (uint8_t)(1u << (info.id & 7));
    }
}

void IWriteKeys(TArray<uint8_t>* out)
{
    const uint32_t* keys = PrefGetKeyMap();
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    // The count is known only after the loop, so its place is reserved here and filled in at the
    // end. A binding equal to its default gets no entry.
    const unsigned countAt = out->Count();
    LeAppend16(out, 0);
    unsigned count = 0;
    for (unsigned i = 0; i < PREF_KEYS; ++i)
        if (keys[i] != defaults[i])
        {
            ASSERT_TEXT(keys[i] <= 0xFFFF, "*keyPtr <= (word)-1");
            LeAppend16(out, (uint16_t)i);
            LeAppend16(out, (uint16_t)keys[i]);
            ++count;
        }
    LeStore16(out->Ptr() + countAt, (uint16_t)count);
}

void IWriteStrings(unsigned location, TArray<uint8_t>* out)
{
    PrefStringInfo info;
    for (unsigned pref = 0; PrConstNextString(location, &pref, &info); ++pref)
    {
        const char16_t* text = PrefGetString(pref);
        const unsigned chars = StrLen(text);
        ASSERT(chars <= PREF_STRING_MAX_SAVED); // the store keeps no longer string
        // The count includes the terminating zero, so the longest string, 254 units, gives 255 and
        // still fits the byte.
        out->Add((uint8_t)(chars + 1));
        for (unsigned i = 0; i <= chars; ++i)
            LeAppend16(out, text[i]);
    }
}

unsigned IBitLength(uint32_t value)
{
    // Zero counts as one bit long. The test against 32 comes first because a shift by 32 is
    // undefined.
    unsigned length = 1;
    while (length < 32 && (value >> length))
        ++length;
    return length;
}

void IWriteValues(unsigned location, TArray<uint8_t>* out)
{
    const unsigned n = ISetBytes<PrefValueInfo>(location, PrConstNextValue);
    ASSERT(n <= PREF_DATA_MAX_VALUE_BYTES);
    out->Add((uint8_t)n);
    const unsigned present = out->Count();
    out->SetCountZero(present + n);
    // The stored value of each row by id, so that the stream runs in ascending id order.
    uint32_t valueOfId[PREF_DATA_MAX_VALUE_BYTES * 8];
    PrefValueInfo info;
    for (unsigned pref = 0; PrConstNextValue(location, &pref, &info); ++pref)
    {
        (*out)[present + info.id / 8] |= (uint8_t)(1u << (info.id & 7));
        valueOfId[info.id] = PrefGetStoredValue(pref);
    }
    PrBitWriter bits{out};
    for (unsigned id = 0; id < n * 8; ++id)
        if (BitTest(out->Ptr() + present, id))
        {
            // Only ids marked present are looked up, as the other entries of the array were never
            // set.
            const uint32_t value = valueOfId[id];
            const unsigned length = IBitLength(value);
            // The limits are one below the field widths 4, 8 and 16, so the top bit of those
            // fields stays clear. 5 is 3 bits long and takes a 4-bit field; 8 is 4 bits long and
            // already takes 8.
            const unsigned k = length <= 3 ? 0 : length <= 7 ? 1 : length <= 15 ? 2 : 3;
            bits.Write(2, k);
            bits.Write(4u << k, value);
        }
}

// Flags 0x03 are left out, while 0x02 and 0x43 are written.
int IWindowWritten(const PrefWindow& window)
{
    return (window.flags & PREF_WINDOW_SKIP_BITS) != PREF_WINDOW_SKIP_BITS || (window.flags & PREF_WINDOW_KEEP_BIT);
}

void IWritePair(TArray<uint8_t>* out, int32_t first, int32_t second, bool isShort)
{
    if (isShort)
    {
        out->Add((uint8_t)(int8_t)first);
        out->Add((uint8_t)second);
    }
    else
    {
        LeAppend16(out, (uint16_t)(int16_t)first);
        LeAppend16(out, (uint16_t)second);
    }
}

} // namespace

// Packs one window: flags byte, then the X and Y pairs, each short when it fits.
void PrDataPackWindow(const PrefWindow& window, TArray<uint8_t>* out)
{
    const uint32_t f = window.flags;
    const int32_t a = (int32_t)lroundf(window.a), b = (int32_t)lroundf(window.b);
    const int32_t c = (int32_t)lroundf(window.c), d = (int32_t)lroundf(window.d);
    int32_t x, w, y, h;
    // The inverse of IUnpackWindow: a = 10 and c = 210 with bit 0x04 give x = 10 and w = 200.
    if (f & 0x04)
        x = a, w = c - a;
    else if (f & 0x10)
        x = c, w = a - c;
    else
        x = a, w = a + c;
    if (f & 0x08)
        y = b, h = d - b;
    else if (f & 0x20)
        y = d, h = b - d;
    else
        y = b, h = d + b;
    // An extent that is negative or above 32767 has bit 15 set in its low word and is stored as 0,
    // as -5 is; one beyond 16 bits is cut to its low word first.
    w = (uint16_t)w & 0x8000 ? 0 : (uint16_t)w;
    h = (uint16_t)h & 0x8000 ? 0 : (uint16_t)h;
    const bool xShort = w <= 254 && x >= -126 && x <= 126;
    const bool yShort = h <= 254 && y >= -126 && y <= 126;
    // Window bits 2 to 5 go to packed bits 1 to 4 and bit 6 to bit 7: 0x49 with two short pairs
    // gives 0xE5.
    out->Add((uint8_t)((f & 1) | ((f >> 1) & 0x1E) | (xShort ? 0x20 : 0) | (yShort ? 0x40 : 0) |
                       ((f & 0x40) << 1)));
    IWritePair(out, x, w, xShort);
    IWritePair(out, y, h, yShort);
}

namespace
{

void IWriteWindows(unsigned location, TArray<uint8_t>* out)
{
    const unsigned n = ISetBytes<PrefWindowInfo>(location, PrConstNextWindow);
    out->Add((uint8_t)n);
    const unsigned present = out->Count();
    out->SetCountZero(present + n);
    // Maps ids back to pref numbers for the second pass, since table order need not be id order.
    // Window ids must stay below 256.
    int prefOfId[256];
    for (int& pref : prefOfId)
        pref = -1;
    PrefWindowInfo info;
    for (unsigned pref = 0; PrConstNextWindow(location, &pref, &info); ++pref)
    {
        PrefWindow window;
        PrefGetWindow(pref, &window);
        // A window left out gets no present bit, so a reader of the record leaves its own
        // placement alone.
        if (!IWindowWritten(window))
            continue;
        (*out)[present + info.id / 8] |= (uint8_t)(1u << (info.id & 7));
        prefOfId[info.id] = (int)pref;
    }
    for (unsigned id = 0; id < n * 8; ++id)
        if (prefOfId[id] >= 0)
        {
            PrefWindow window;
            PrefGetWindow((unsigned)prefOfId[id], &window);
            PrDataPackWindow(window, out);
        }
}

} // namespace

void PrefDataBuild(unsigned location, TArray<uint8_t>* record)
{
    ASSERT_TEXT(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
                "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    record->Clear();
    LeAppend16(record, location == PREF_LOCATION_ACCT ? PREF_DATA_VERSION_ACCT : PREF_DATA_VERSION_CHAR);
    unsigned start = ISectionBegin(record, 'f');
    IWriteFlags(location, record);
    ISectionEnd(record, start);
    // Key bindings belong to the account; the character record has no such section.
    if (location == PREF_LOCATION_ACCT)
    {
        start = ISectionBegin(record, 'K');
        IWriteKeys(record);
        ISectionEnd(record, start);
    }
    start = ISectionBegin(record, 's');
    IWriteStrings(location, record);
    ISectionEnd(record, start);
    start = ISectionBegin(record, 'v');
    IWriteValues(location, record);
    ISectionEnd(record, start);
    start = ISectionBegin(record, 'w');
    IWriteWindows(location, record);
    ISectionEnd(record, start);
}

void PrefDataSetSendProc(PrefDataSendProc proc)
{
    s_sendProc = proc;
}

int PrefDataSend(unsigned location)
{
    TArray<uint8_t> record;
    PrefDataBuild(location, &record);
    if (!s_sendProc)
        return 0;
    // The bytes belong to the local array and are gone after the return, so the procedure must
    // copy what it keeps.
    return s_sendProc(location, record.Ptr(), record.Count());
}
