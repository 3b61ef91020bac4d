// The preference definitions: one constant table per kind (enumerations, flags, strings, numeric
// values, window placements). A preference is addressed by its kind and its row index (its pref
// number); a row also carries its persistent id, the key under which the servers store it (ids
// are unique within a kind and never reused), and its location.
//
// Pure lookups over constant tables; any thread. A pref number out of range is an assertion. The
// rows are written by Tools/PrefGen/MakePrefTables.py into PrConstData.cpp.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    PREF_LOCATION_ACCT = 0,  // kept by the server per account
    PREF_LOCATION_CHAR = 1,  // kept by the server per character
    PREF_LOCATION_LOCAL = 2, // kept on this computer, under the row's name
    PREF_LOCATION_COUNT = 3,

    PREF_ENUMS = 8,
    PREF_FLAGS = 108,
    PREF_STRINGS = 3,
    PREF_VALUES = 45,
    PREF_WINDOWS = 105,

    PREF_STRING_CASE = 0x1,     // string rows: compared with case
    PREF_VALUE_CHECK = 0x1,     // value rows: the setter checks the range
    PREF_WINDOW_OPEN = 0x1,     // window rows: open by default
};

// A value row's mapping: pairs {client value, stored value}; the first is the default.
struct PrefMapping
{
    uint32_t clientValue;
    uint32_t storedValue;
};

using PrefClampProc = uint32_t (*)(unsigned pref, uint32_t value);
using PrefGetMappingProc = void (*)(unsigned pref, const PrefMapping** table, unsigned* count);
using PrefStringFilterProc = const char16_t* (*)(const char16_t* text, unsigned capacity, char16_t* scratch);

struct PrefEnumInfo
{
    const char16_t* name;
    unsigned valueCount;
    const uint32_t* values; // the allowed values
    unsigned id;
    unsigned location;
};

struct PrefFlagInfo
{
    const char16_t* name; // null for most server rows
    unsigned id;
    unsigned location;
};

struct PrefStringInfo
{
    const char16_t* name;
    unsigned flags;
    PrefStringFilterProc filterProc; // null: stored as given
    unsigned id;
    unsigned location;
};

struct PrefValueInfo
{
    const char16_t* name;
    unsigned flags;
    unsigned id;
    unsigned location;
    PrefClampProc clampProc;           // null: any value
    PrefGetMappingProc getMappingProc; // null: stored as the client value
};

struct PrefWindowInfo
{
    const char16_t* name; // null in every row
    unsigned id;
    unsigned location;
    unsigned flags;
};

const PrefEnumInfo* PrConstGetEnumInfo(unsigned pref);
const PrefFlagInfo* PrConstGetFlagInfo(unsigned pref);
const PrefStringInfo* PrConstGetStringInfo(unsigned pref);
const PrefValueInfo* PrConstGetValueInfo(unsigned pref);
const PrefWindowInfo* PrConstGetWindowInfo(unsigned pref);

// Row by id: 1 and the row, or 0 with *pref set to the row count.
int PrConstFindFlag(unsigned id, unsigned* pref, PrefFlagInfo* info);
int PrConstFindValue(unsigned id, unsigned* pref, PrefValueInfo* info);
int PrConstFindWindow(unsigned id, unsigned* pref, PrefWindowInfo* info);

// The first row at or after *pref whose location matches: 1 with *pref and the row, else 0.
int PrConstNextEnum(unsigned location, unsigned* pref, PrefEnumInfo* info);
int PrConstNextFlag(unsigned location, unsigned* pref, PrefFlagInfo* info);
int PrConstNextString(unsigned location, unsigned* pref, PrefStringInfo* info);
int PrConstNextValue(unsigned location, unsigned* pref, PrefValueInfo* info);
int PrConstNextWindow(unsigned location, unsigned* pref, PrefWindowInfo* info);

// The mapping tables belong to the interface, which sets the procedure that answers them (null:
// no interface yet, every mapping is empty).
void PrConstSetMappingSource(PrefGetMappingProc source);
