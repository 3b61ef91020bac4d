// Shared by the preference storage's own files only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vy/Pref/Pref.h"

// The most bytes of value bits one record may carry.
constexpr unsigned PREF_DATA_MAX_VALUE_BYTES = 252;

void PrDataPackWindow(const PrefWindow& window, TArray<uint8_t>* out);
