// The preference store's values, the stored-value table, the readers and the raw setters.
#include "Vy/Pref/Pref.h"
#include "Vy/Pref/PrApiLocal.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Pref/PrConst.h"

#include <cmath>

namespace
{

// Holds the current preferences in fixed arrays, one for each kind, indexed by row number. The raw
// setters bring a new value into its valid form, return early if it equals the current one, store
// it and, when asked to save, schedule a flush of the row's location. Enum, flag and window
// changes are also broadcast from here. A value row may have a mapping between the client value
// used at run time and the stored value used for saving; the sorted side table keeps the stored
// values that differ and must follow each change of such a row.
static_assert(CONST_KEY_BINDINGS == PREF_KEYS);

// The id is the one from the row's definition, not the row number used to index s_values.
struct PrefStoredPair
{
    uint32_t id;
    uint32_t stored;
};

uint32_t s_enums[PREF_ENUMS];
uint32_t s_flags[PREF_FLAGS];
char16_t s_strings[PREF_STRINGS][PREF_STRING_CHARS];
uint32_t s_values[PREF_VALUES];
PrefWindow s_windows[PREF_WINDOWS];
uint32_t s_keys[PREF_KEYS];
// Sorted by id: the stored value of every mapped value row whose stored value differs from its
// client value.
PrefStoredPair s_stored[PREF_VALUES];
// Only the first s_storedCount pairs are live; lookups do not read past them.
unsigned s_storedCount;

// 3000 ms for every kind but windows, 30000 ms for windows.
enum : unsigned
{
    PREF_VOLATILITY_VALUE = 0,
    PREF_VOLATILITY_WINDOW = 1,
};

// Callers pass 0 for save when they apply defaults, so that a default does not mark its location
// dirty.
void IMarkDirty(unsigned location, unsigned volatility, int save)
{
    if (save)
        PrefScheduleFlush(location, volatility);
}

void IGetMapping(unsigned pref, const PrefMapping** table, unsigned* count)
{
    const PrefValueInfo* info = PrConstGetValueInfo(pref);
    ASSERT_TEXT(info->getMappingProc, "info.getMappingProc");
    info->getMappingProc(pref, table, count);
}

// Binary search for the first pair whose id is not below the one asked for. On a miss the index is
// the place to insert: with ids 10, 20 and 30, looking for 25 gives index 2 and returns 0.
int IFindStored(uint32_t id, unsigned* index)
{
    unsigned lo = 0, hi = s_storedCount;
    while (lo < hi)
    {
        const unsigned mid = (lo + hi) / 2;
        if (s_stored[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    *index = lo;
    return lo < s_storedCount && s_stored[lo].id == id;
}

// Keeps the stored-value table in step with the client value of a mapped row.
void ISyncStored(unsigned pref, uint32_t clientValue)
{
    const PrefMapping* table;
    unsigned count;
    IGetMapping(pref, &table, &count);
    uint32_t stored = clientValue;
    unsigned i = 0;
    for (; table && i < count; ++i)
        if (table[i].clientValue == clientValue)
        {
            stored = table[i].storedValue;
            break;
        }
    // Without the interface's table there is nothing to translate; with one, every client value
    // of a mapped row comes from it.
    ASSERT_TEXT(!table || !count || i < count, "mappingPtr != mappingTerm");
    const uint32_t id = PrConstGetValueInfo(pref)->id;
    unsigned index;
    const int found = IFindStored(id, &index);
    // A pair is kept only when the two values differ, since PrefGetStoredValue falls back to the
    // client value without one.
    if (stored != clientValue)
    {
        if (!found)
        {
            // Moves the tail up one place to open a gap at index, which keeps the table sorted for
            // the binary search.
            MemMove(&s_stored[index + 1], &s_stored[index], (s_storedCount - index) * sizeof(s_stored[0]));
            ++s_storedCount;
        }
        s_stored[index] = {id, stored};
    }
    else if (found)
    {
        // Closes the gap: with five pairs and index 2, the two pairs after it move down.
        MemMove(&s_stored[index], &s_stored[index + 1], (s_storedCount - index - 1) * sizeof(s_stored[0]));
        --s_storedCount;
    }
}

} // namespace

bool g_prefInitialized;
unsigned g_prefDirtyFlags;

// Compares positions rounded to whole numbers, so 10.2 and 10.4 are equal but 10.4 and 10.6 are
// not. Movements that small cause neither a save nor a message.
int PrefWindowEqual(const PrefWindow& a, const PrefWindow& b)
{
    return a.flags == b.flags && lroundf(a.a) == lroundf(b.a) && lroundf(a.b) == lroundf(b.b) &&
           lroundf(a.c) == lroundf(b.c) && lroundf(a.d) == lroundf(b.d);
}

void PrefWindowGetDefault(unsigned pref, PrefWindow* window)
{
    const PrefWindowInfo* info = PrConstGetWindowInfo(pref);
    *window = {info->flags & PREF_WINDOW_OPEN ? 3u : 2u, 0, 0, 0, 0};
}

// Builds a window record from a frame placement. Bit 0, the open state, is not part of a placement
// and is taken from the current record; placement bits 0 to 5 go to window bits 1 to 6 in the
// order of the table. Placement bit 2, for instance, becomes window bit 5, or 0x20.
void PrefWindowFromPosition(unsigned pref, const FramePlacement& placement, PrefWindow* window)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    ASSERT_TEXT(window, "window");
    static const unsigned s_windowBit[6] = {1, 2, 5, 4, 3, 6};
    uint32_t flags = s_windows[pref].flags & 1;
    for (unsigned bit = 0; bit < 6; ++bit)
        if (placement.flags & (1u << bit))
            flags |= 1u << s_windowBit[bit];
    *window = {flags, placement.x1, placement.y2, placement.x2, placement.y1};
}

void PrefWindowToPosition(const PrefWindow& window, FramePlacement* placement)
{
    ASSERT_TEXT(placement, "placement");
    static const unsigned s_placementBit[6] = {0, 1, 4, 3, 2, 5}; // of window bits 1 to 6
    uint32_t flags = 0;
    // Starting at 2 skips the open bit. The table reverses the one in PrefWindowFromPosition:
    // window flag 0x20 is found at step 4 and gives back placement bit 2. The two tables must be
    // changed together.
    for (unsigned bit = 0; bit < 6; ++bit)
        if (window.flags & (2u << bit))
            flags |= 1u << s_placementBit[bit];
    *placement = {flags, window.a, window.d, window.c, window.b};
}

void PrApiClearStores()
{
    MemZero(s_enums, sizeof(s_enums));
    MemZero(s_flags, sizeof(s_flags));
    MemZero(s_strings, sizeof(s_strings));
    MemZero(s_values, sizeof(s_values));
    for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref)
        PrefWindowGetDefault(pref, &s_windows[pref]);
    // Copies PREF_KEYS bindings, a count the static assertion ties to the number of key bindings.
    MemCopy(s_keys, ConstKeyGetDefaultBindings(), sizeof(s_keys));
    s_storedCount = 0;
}

uint32_t PrefGetEnumIndex(unsigned pref)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    return s_enums[pref];
}

uint32_t PrefGetFlag(unsigned pref)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_FLAGS, "pref < PREF_FLAGS");
    return s_flags[pref];
}

const char16_t* PrefGetString(unsigned pref)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_STRINGS, "pref < PREF_STRINGS");
    return s_strings[pref];
}

uint32_t PrefGetValue(unsigned pref)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_VALUES, "pref < PREF_VALUES");
    return s_values[pref];
}

uint32_t PrefGetStoredValue(unsigned pref)
{
    const PrefValueInfo* info = PrConstGetValueInfo(pref);
    unsigned index;
    // No pair means that the stored value equals the client value.
    if (info->getMappingProc && IFindStored(info->id, &index))
        return s_stored[index].stored;
    return s_values[pref];
}

void PrefGetWindow(unsigned pref, PrefWindow* window)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    *window = s_windows[pref];
}

const uint32_t* PrefGetKeyMap()
{
    PREF_ASSERT_INIT();
    return s_keys;
}

void PrefSetEnumIndex(unsigned pref, uint32_t index, int save)
{
    const PrefEnumInfo* info = PrConstGetEnumInfo(pref);
    // An index past the row's values selects the first one, which keeps the lookup in PrefGetEnum
    // within its table.
    if (index >= info->valueCount)
        index = 0;
    if (s_enums[pref] == index)
        return;
    s_enums[pref] = index;
    IMarkDirty(info->location, PREF_VOLATILITY_VALUE, save);
    FrameBroadcastMsg(PREF_MSG_ENUM_CHANGED, pref, index);
}

void PrefSetFlagRaw(unsigned pref, uint32_t value, int save)
{
    const PrefFlagInfo* info = PrConstGetFlagInfo(pref);
    // Flags are compared as true or false: setting 5 over 1 is no change, and the 1 stays.
    if (!s_flags[pref] == !value)
        return;
    s_flags[pref] = value;
    IMarkDirty(info->location, PREF_VOLATILITY_VALUE, save);
    FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, pref, value);
}

void PrefSetStringRaw(unsigned pref, const char16_t* text, int save)
{
    const PrefStringInfo* info = PrConstGetStringInfo(pref);
    ASSERT_TEXT(text, "string");
    // The filter returns the text to use and is given this buffer to work in, so the buffer must
    // live until the copy into cut.
    char16_t scratch[PREF_STRING_CHARS];
    if (info->filterProc)
        text = info->filterProc(text, PREF_STRING_CHARS, scratch);
    // At most 254 characters, so that every stored string fits a server record's one-byte count.
    char16_t cut[PREF_STRING_MAX_SAVED + 1];
    StrCopy(cut, text, arrsize(cut));
    // Compares the shortened text, the form that is kept, so setting the same overlong text twice
    // is no change. Without the case flag, a change of letter case alone is ignored.
    const int same = info->flags & PREF_STRING_CASE ? !StrCmp(cut, s_strings[pref]) : !StrCmpI(cut, s_strings[pref]);
    if (same)
        return;
    StrCopy(s_strings[pref], cut, PREF_STRING_CHARS);
    IMarkDirty(info->location, PREF_VOLATILITY_VALUE, save);
}

void PrefSetValueRaw(unsigned pref, uint32_t value, int save)
{
    const PrefValueInfo* info = PrConstGetValueInfo(pref);
    // Clamping comes before the comparison, so a value that clamps to the current one causes no
    // save.
    if (info->clampProc)
        value = info->clampProc(pref, value);
    if (s_values[pref] == value)
        return;
    s_values[pref] = value;
    if (info->getMappingProc)
        ISyncStored(pref, value);
    IMarkDirty(info->location, PREF_VOLATILITY_VALUE, save);
}

void PrefSetStoredValue(unsigned pref, uint32_t stored, int save)
{
    const PrefValueInfo* info = PrConstGetValueInfo(pref);
    uint32_t value = stored;
    if (info->getMappingProc)
    {
        const PrefMapping* table;
        unsigned count;
        IGetMapping(pref, &table, &count);
        if (table && count)
        {
            // A stored value the table does not know becomes the first row's client value. Without
            // a table the stored value is used as it is.
            value = table[0].clientValue;
            for (unsigned i = 0; i < count; ++i)
                if (table[i].storedValue == stored)
                {
                    value = table[i].clientValue;
                    break;
                }
        }
    }
    PrefSetValueRaw(pref, value, save);
}

void PrefSetWindowRaw(unsigned pref, const PrefWindow& window, int save)
{
    const PrefWindowInfo* info = PrConstGetWindowInfo(pref);
    if (PrefWindowEqual(s_windows[pref], window))
        return;
    s_windows[pref] = window;
    IMarkDirty(info->location, PREF_VOLATILITY_WINDOW, save);
    // The message carries the address of the record in the store, not of the caller's copy, so
    // listeners see the values just written.
    FrameBroadcastMsg(PREF_MSG_WINDOW_CHANGED, pref, (uintptr_t)&s_windows[pref]);
}

void PrefWindowResetRaw(unsigned pref, int save)
{
    PrefWindow window;
    PrefWindowGetDefault(pref, &window);
    PrefSetWindowRaw(pref, window, save);
}

void PrefSetKeyMapRaw(unsigned count, const uint32_t* keys, int save)
{
    ASSERT_TEXT(count == PREF_KEYS, "count == KEYS");
    if (MemCmp(s_keys, keys, sizeof(s_keys)) == 0)
        return;
    MemCopy(s_keys, keys, sizeof(s_keys));
    // The key map is one block without a definition row, so its location is fixed to the account.
    IMarkDirty(PREF_LOCATION_ACCT, PREF_VOLATILITY_VALUE, save);
}

int PrefIsDirty(unsigned location)
{
    return (g_prefDirtyFlags >> location) & 1;
}
