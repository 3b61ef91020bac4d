// The preference store: the current value of every preference of the definition tables
// (PrConst.h), with the stored-value table of the value rows that have a mapping. It answers the
// interface's reads, applies changes, tells the interface about each through a broadcast frame
// message {pref, new value} (strings and key bindings send none), and saves each location some
// time after it changed: account and character preferences go to the servers as records
// (PrData.h), local ones to the local preference file. A location is saved at the latest 3 s
// after its first unsaved change (30 s when only windows changed), however many changes follow;
// a send the servers do not take is tried again 3 s later for as long as the location is dirty.
//
// Everything runs on the client's event context, the save timers included; no lock. Every public
// call asserts that PrefInit ran and that the pref number is in range. The raw setters serve the
// storage: they store only a real change, send the message of flags, enumerations and windows,
// and schedule a save only when asked to. Nothing is saved or timed inside a playback context.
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
// The record of a frame placement: the pref's stored open bit, placement flag bits 0-5 as window
// bits 1, 2, 5, 4, 3, 6, and the floats a = x1, b = y2, c = x2, d = y1 of the placement.
struct FramePlacement;
void PrefWindowFromPosition(unsigned pref, const FramePlacement& placement, PrefWindow* window);
// The frame placement of a record, the inverse of PrefWindowFromPosition: window bits 1-6 as
// placement bits 0, 1, 4, 3, 2, 5 and x1 = a, y1 = d, x2 = c, y2 = b.
void PrefWindowToPosition(const PrefWindow& window, FramePlacement* placement);

// Broadcast messages of changes: wparam the pref number, lparam the new enumeration index, flag,
// client value or a pointer to the stored PrefWindow.
constexpr uint32_t PREF_MSG_ENUM_CHANGED = 0x10000140;
constexpr uint32_t PREF_MSG_FLAG_CHANGED = 0x10000141;
constexpr uint32_t PREF_MSG_VALUE_CHANGED = 0x10000142;
constexpr uint32_t PREF_MSG_WINDOW_CHANGED = 0x10000143;

// The graphics quality guess.
struct PrefGraphics
{
    uint32_t extra1, postProcess, extra2, reflections, shadow, terrain, textureLod;
};
// From the adapter's capability word, its video memory and the two shader levels.
void PrefGuessGraphics(uint32_t caps, uint64_t memoryBytes, uint32_t level1, uint32_t level2, PrefGraphics* out);
// The guess for the default display adapter (both shader levels taken as 1).
void PrefDetectGraphics(PrefGraphics* out);

// Start-up, on the main thread: defaults (account, character, local), then the local file, then
// the `uisizenormal` parameter.
void PrefInit();
// At the client's shutdown: writes the local file when it has unsaved changes.
void PrefShutdown();
// At logout: drops unsaved server changes, resets every window and the server defaults.
void PrefResetServerPrefs();
// A server record as the account's or the character's; data is null only with 0 bytes.
void PrefLoadAccount(unsigned bytes, const void* data);
void PrefLoadCharacter(unsigned bytes, const void* data);

// Tests: clears every store (no defaults; windows to their default records, bindings to the
// default bindings), the save state and the procedures, and marks the store initialised.
void PrefResetForTests();

uint32_t PrefGetEnum(unsigned pref); // the allowed value at the current index
int PrefWindowIsOpen(unsigned pref);
int PrefWindowGetFlag6(unsigned pref);
int PrefWindowIsDefault(unsigned pref);
// 0 to 3: 3 for accounts of territories 5 and 6; else 2 with flag 2; else 1 without flag 3; else 0.
unsigned PrefGetChatFilterLevel();
void PrefSetChatFilterLevel(unsigned level);
// The post-processing effect mask: 0x1D, plus 0x02, 0x20 and 0x40 with flags 98, 99 and 100.
uint32_t PrefGetPostProcessFlags();

// Changes that save and notify. A value that the row's range check would change is the caller's
// error (logged, then an assertion).
void PrefSetEnum(unsigned pref, uint32_t value); // a value not in the table stores index 0
void PrefSetFlag(unsigned pref, uint32_t value);
void PrefSetString(unsigned pref, const char16_t* text);
void PrefSetValue(unsigned pref, uint32_t value);
void PrefSetWindow(unsigned pref, const PrefWindow& window);
void PrefWindowSetOpen(unsigned pref, int open);
void PrefWindowReset(unsigned pref);
void PrefSetKeyMap(unsigned count, const uint32_t* keys);

// Schedules the save of location (0-2) after the delay of volatility (0: 3 s, 1: 30 s).
void PrefScheduleFlush(unsigned location, unsigned volatility);

// The account's territory as the network knows it (set by the network start-up; none: 0).
using PrefTerritoryProc = uint32_t (*)();
void PrefSetTerritoryProc(PrefTerritoryProc proc);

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
