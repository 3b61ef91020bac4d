// The preference store: the current value of every preference of the definition tables
// (PrConst.h), with the stored-value table of the value rows that have a mapping, and the dirty
// state of each location for the saves.
//
// Everything runs on the client's event context; no lock. Reads and raw setters here serve the
// storage (server records and the local file) and the interface. A pref number out of range is an
// assertion. The raw setters store only a real change and, when asked to save, mark the row's
// location dirty.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned PREF_KEYS = 117;           // one key code per command
constexpr unsigned PREF_STRING_CHARS = 256;   // with the terminating zero
constexpr unsigned PREF_STRING_MAX_SAVED = 254; // longest string a server record can carry

// A window placement: flags (bit 0 open, bits 1-6 the frame position's placement bits) and four
// floats. The default of a row is flags 2 (3 when the row is open by default) and zeros.
struct PrefWindow
{
    uint32_t flags;
    float a, b, c, d;
};

// Equal flags and equal floats after rounding each to the nearest integer.
int PrefWindowEqual(const PrefWindow& a, const PrefWindow& b);
void PrefWindowGetDefault(unsigned pref, PrefWindow* window);

// Clears every store to the rows' defaults of zero (windows to their default records, bindings to
// the default bindings) and the dirty bits. Tests and start-up.
void PrefStoreReset();

uint32_t PrefGetEnumIndex(unsigned pref);
uint32_t PrefGetFlag(unsigned pref);
const char16_t* PrefGetString(unsigned pref);
uint32_t PrefGetValue(unsigned pref);
// The stored form of a value: for a row with a mapping, the stored value of its pair when it has
// one, else the client value.
uint32_t PrefGetStoredValue(unsigned pref);
void PrefGetWindow(unsigned pref, PrefWindow* window);
const uint32_t* PrefGetKeyMap();

void PrefSetEnumIndex(unsigned pref, uint32_t index, int save);
void PrefSetFlagRaw(unsigned pref, uint32_t value, int save);
void PrefSetStringRaw(unsigned pref, const char16_t* text, int save);
// Through the row's range procedure, then kept in step with the stored-value table.
void PrefSetValueRaw(unsigned pref, uint32_t value, int save);
// Translates a stored value to the client value of the first mapping pair that stores it (the
// first pair's client value when none does).
void PrefSetStoredValue(unsigned pref, uint32_t stored, int save);
void PrefSetWindowRaw(unsigned pref, const PrefWindow& window, int save);
void PrefWindowResetRaw(unsigned pref, int save);
void PrefSetKeyMapRaw(unsigned count, const uint32_t* keys, int save);

// The location's unsaved-change bit.
int PrefIsDirty(unsigned location);
void PrefClearDirty(unsigned location);
