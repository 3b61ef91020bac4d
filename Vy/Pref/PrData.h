// Preference storage: the servers' account and character records and the local preference file.
//
// A server record is a 16-bit version (8 for the account, 5 for the character) followed by tagged
// sections {tag byte, 16-bit payload size, payload}: 'f' flags, 'K' key bindings (account only),
// 's' strings, 'v' values, 'w' windows. Records of older clients are upgraded step by step before
// they are read; newer, damaged or truncated records are read no further than their end and what
// was read so far stays applied. Records go to the servers through the procedure the network
// start-up sets (PrefDataSetSendProc).
//
// Runs on the client's event context with the store (Pref.h); no lock.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr uint16_t PREF_DATA_VERSION_ACCT = 8;
constexpr uint16_t PREF_DATA_VERSION_CHAR = 5;
constexpr unsigned PREF_DATA_ACCT_MAX_BYTES = 2048;

// Applies a server record of location 0 (account) or 1 (character) to the store through the raw
// setters, without saving.
void PrefDataApply(unsigned location, unsigned bytes, const void* data);
// The record of location 0 or 1 as the store holds it now.
void PrefDataBuild(unsigned location, TArray<uint8_t>* record);

// Hands a record to the servers: 1 when it was taken (or equals the last one handed over), 0 when
// it cannot be sent now.
using PrefDataSendProc = int (*)(unsigned location, const uint8_t* record, unsigned bytes);
void PrefDataSetSendProc(PrefDataSendProc proc);
// Builds the location's record and hands it over; 0 without a send procedure.
int PrefDataSend(unsigned location);

// The local preference file: archive file 3, section "Prefs", one key per local row named after
// it. Loading is skipped with the `prefresetlocal` parameter; a failed save is logged.
void PrefDataLoadLocal();
void PrefDataSaveLocal();
