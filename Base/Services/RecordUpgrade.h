// Record version upgrades: a stored record of an older layout becomes the current layout by
// applying one upgrade function per version in turn. Costs one copy of the record per step.
// Reentrant; any thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Writes the record of version v + 1 into target (given empty) from the record of version v;
// non-zero on success.
using RecordUpgrader = int (*)(unsigned bytes, const void* data, void* context, TArray<uint8_t>* target);

// upgraders is indexed by version (at least toVersion entries; a null entry ends the chain).
// out receives the record of the version reached, which is returned: toVersion when every step
// succeeded, else the version whose upgrader was missing or failed. data must not lie in out.
unsigned RecordUpgrade(unsigned bytes, const void* data, unsigned fromVersion, unsigned toVersion,
                       const RecordUpgrader* upgraders, void* context, TArray<uint8_t>* out);
