// Preference definitions: accessors, lookups and the range procedures of the value rows.
#include "Vy/Pref/PrConst.h"

#include "Base/Os/OsSys.h"
#include "Base/Rtl/Err.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Pref/PrConstLocal.h"

namespace
{

// Gives access to the constant tables that describe each preference row. Rows are reached by
// index, by id or by walking those of one location, and the last two ways share the templates
// below for all kinds of row. The clamp procedures bring a value into the range its row allows.
// Value mappings are not held here: PrConstGetMapping passes the question on to a source that is
// registered at run time.
constexpr unsigned PREF_LANGUAGE_NONE = 17; // kept as it is although above the last language
constexpr uint32_t PREF_MOBILE_UI_SCALE = 41;

PrefGetMappingProc s_mappingSource;

// The search includes the row at *pref, so a caller must step past a hit before asking again. If
// rows 3 and 7 match, starting at 0 finds 3, starting at 4 finds 7, and starting at 8 returns 0
// with both outputs unchanged.
template <typename T> int INext(const T* table, unsigned rows, unsigned location, unsigned* pref, T* info)
{
    for (unsigned i = *pref; i < rows; ++i)
        if (table[i].location == location)
        {
            *pref = i;
            *info = table[i];
            return 1;
        }
    return 0;
}

// On a miss *pref is set to the row count, which is not a valid index, and *info is left as it
// was. Callers must test the result before using either.
template <typename T> int IFind(const T* table, unsigned rows, unsigned id, unsigned* pref, T* info)
{
    for (unsigned i = 0; i < rows; ++i)
        if (table[i].id == id)
        {
            *pref = i;
            *info = table[i];
            return 1;
        }
    *pref = rows;
    return 0;
}

} // namespace

const PrefEnumInfo* PrConstGetEnumInfo(unsigned pref)
{
    ASSERT_TEXT(pref < arrsize(g_prEnumInfo), "pref < arrsize(s_enumInfo)");
    return &g_prEnumInfo[pref];
}

const PrefFlagInfo* PrConstGetFlagInfo(unsigned pref)
{
    ASSERT_TEXT(pref < arrsize(g_prFlagInfo), "pref < arrsize(s_flagInfo)");
    return &g_prFlagInfo[pref];
}

const PrefStringInfo* PrConstGetStringInfo(unsigned pref)
{
    ASSERT_TEXT(pref < arrsize(g_prStringInfo), "pref < arrsize(s_stringInfo)");
    return &g_prStringInfo[pref];
}

const PrefValueInfo* PrConstGetValueInfo(unsigned pref)
{
    ASSERT_TEXT(pref < arrsize(g_prValueInfo), "pref < arrsize(s_valueInfo)");
    return &g_prValueInfo[pref];
}

const PrefWindowInfo* PrConstGetWindowInfo(unsigned pref)
{
    ASSERT_TEXT(pref < arrsize(g_prWindowInfo), "pref < arrsize(s_windowInfo)");
    return &g_prWindowInfo[pref];
}

int PrConstFindFlag(unsigned id, unsigned* pref, PrefFlagInfo* info)
{
    return IFind(g_prFlagInfo, PREF_FLAGS, id, pref, info);
}

int PrConstFindValue(unsigned id, unsigned* pref, PrefValueInfo* info)
{
    return IFind(g_prValueInfo, PREF_VALUES, id, pref, info);
}

int PrConstFindWindow(unsigned id, unsigned* pref, PrefWindowInfo* info)
{
    return IFind(g_prWindowInfo, PREF_WINDOWS, id, pref, info);
}

int PrConstNextEnum(unsigned location, unsigned* pref, PrefEnumInfo* info)
{
    return INext(g_prEnumInfo, PREF_ENUMS, location, pref, info);
}

int PrConstNextFlag(unsigned location, unsigned* pref, PrefFlagInfo* info)
{
    return INext(g_prFlagInfo, PREF_FLAGS, location, pref, info);
}

int PrConstNextString(unsigned location, unsigned* pref, PrefStringInfo* info)
{
    return INext(g_prStringInfo, PREF_STRINGS, location, pref, info);
}

int PrConstNextValue(unsigned location, unsigned* pref, PrefValueInfo* info)
{
    return INext(g_prValueInfo, PREF_VALUES, location, pref, info);
}

int PrConstNextWindow(unsigned location, unsigned* pref, PrefWindowInfo* info)
{
    return INext(g_prWindowInfo, PREF_WINDOWS, location, pref, info);
}

void PrConstSetMappingSource(PrefGetMappingProc source)
{
    s_mappingSource = source;
}

uint32_t PrConstClampRange(unsigned pref, uint32_t value)
{
    if (pref >= PREF_VALUES || !g_prValueRange[pref].hasRange)
        return value;
    const PrefValueRange& range = g_prValueRange[pref];
    // A value outside the range on either side becomes the minimum, not the nearer bound: with a
    // range of 1 to 5, a 9 gives 1. Both bounds are themselves allowed.
    return value < range.min || value > range.max ? range.min : value;
}

uint32_t PrConstClampLanguage(unsigned, uint32_t value)
{
    // Values above 10 other than 17 are replaced by the system language. The result must still
    // pass the text language test, or 0 is used.
    if (value != PREF_LANGUAGE_NONE && value > 10)
        value = (uint32_t)OsGetUserLanguage();
    return LangIsTextLanguage(value) ? value : 0;
}

uint32_t PrConstClampAudioLanguage(unsigned, uint32_t value)
{
    return LangGetAudioLanguage(value);
}

uint32_t PrConstClampMobileUiScale(unsigned pref, uint32_t value)
{
    // Read as signed so that -1, held as 0xFFFFFFFF, is accepted. A 3 becomes 2 in the mobile row,
    // whose top is 2, but stays 3 in other rows, which go up to 4 and fall back to 0.
    const int32_t scale = (int32_t)value;
    if (pref == PREF_MOBILE_UI_SCALE)
        return scale >= -1 && scale <= 2 ? value : 2;
    return scale >= -1 && scale <= 4 ? value : 0;
}

void PrConstGetMapping(unsigned pref, const PrefMapping** table, unsigned* count)
{
    *table = nullptr;
    *count = 0;
    // The outputs are cleared first, so without a source the caller gets an empty table and uses
    // client and stored values as equal.
    if (s_mappingSource)
        s_mappingSource(pref, table, count);
}
