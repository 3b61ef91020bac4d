// Shared by the preference store's own files only.
#pragma once

#include "Base/Rtl/Err.h"
#include "Vy/Pref/Pref.h"

extern bool g_prefInitialized;
extern unsigned g_prefDirtyFlags; // bit per location

#define PREF_ASSERT_INIT() ASSERT_TEXT(g_prefInitialized, "s_initialized")

// Zeroes every store, windows to their default records, bindings to the default bindings; no
// messages.
void PrApiClearStores();
// Drops the save state of a location (dirty, pending, delay) and kills its timer when asked.
void PrApiClearFlush(unsigned location, bool killTimer);
