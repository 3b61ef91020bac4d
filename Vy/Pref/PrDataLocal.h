// Shared by the preference storage's own files only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vy/Pref/Pref.h"

void PrDataPackWindow(const PrefWindow& window, TArray<uint8_t>* out);
