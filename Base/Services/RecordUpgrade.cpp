/*
 * Runs a record through a chain of upgrade functions, alternating between the caller's array and a
 * scratch array so that no step writes over the record it reads.
 */
#include "Base/Services/RecordUpgrade.h"

#include "Base/Rtl/Err.h"

unsigned RecordUpgrade(unsigned bytes, const void* data, unsigned fromVersion, unsigned toVersion,
                       const RecordUpgrader* upgraders, void* context, TArray<uint8_t>* out)
{
    ASSERT(data || !bytes);
    ASSERT(out);
    ASSERT(upgraders || fromVersion >= toVersion);
    TArray<uint8_t> scratch;
    TArray<uint8_t>* targets[2] = {out, &scratch};
    unsigned next = 0;
    const void* current = data;
    unsigned currentBytes = bytes;
    const TArray<uint8_t>* currentArray = nullptr;

    unsigned version = fromVersion;
    for (; version < toVersion; ++version)
    {
        if (!upgraders[version])
            break;
        TArray<uint8_t>* target = targets[next];
        target->SetCount(0);
        if (!upgraders[version](currentBytes, current, context, target))
            break;
        current = target->Ptr();
        currentBytes = target->Count();
        currentArray = target;
        next ^= 1;
    }

    // Taken when the last good step wrote to scratch, as after two steps, or when none succeeded
    // and the original bytes are the result. Clearing first drops anything a failed step left in
    // out.
    if (currentArray != out)
    {
        out->SetCount(0);
        out->Append((const uint8_t*)current, currentBytes);
    }
    return version;
}
