// Shared by the preference definitions' own files only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vy/Pref/PrConst.h"

// The range of a value row for the shared range procedure; a row without one passes every value.
struct PrefValueRange
{
    unsigned hasRange;
    uint32_t min;
    uint32_t max;
};

// A row's default: a number, or where start-up takes it from.
enum PrefDefaultKind : unsigned
{
    PREF_DEFAULT_NUMBER,
    PREF_DEFAULT_DETECT,        // the graphics quality guess
    PREF_DEFAULT_FIRST_MAPPING, // the client value of the first mapping pair
    PREF_DEFAULT_USER_LANGUAGE,
};

struct PrefDefault
{
    PrefDefaultKind kind;
    uint32_t value;
};

extern const PrefDefault g_prEnumDefault[PREF_ENUMS];
extern const PrefDefault g_prFlagDefault[PREF_FLAGS];
extern const PrefDefault g_prValueDefault[PREF_VALUES];
extern const PrefEnumInfo g_prEnumInfo[PREF_ENUMS];
extern const PrefFlagInfo g_prFlagInfo[PREF_FLAGS];
extern const PrefStringInfo g_prStringInfo[PREF_STRINGS];
extern const PrefValueInfo g_prValueInfo[PREF_VALUES];
extern const PrefValueRange g_prValueRange[PREF_VALUES];
extern const PrefWindowInfo g_prWindowInfo[PREF_WINDOWS];

// The range procedures of the value rows.
uint32_t PrConstClampRange(unsigned pref, uint32_t value);
uint32_t PrConstClampLanguage(unsigned pref, uint32_t value);
uint32_t PrConstClampAudioLanguage(unsigned pref, uint32_t value);
uint32_t PrConstClampMobileUiScale(unsigned pref, uint32_t value);
// The mapping procedure of the rows that have one: asks the interface's source.
void PrConstGetMapping(unsigned pref, const PrefMapping** table, unsigned* count);
