// Driver compatibility: vendor class and family from the device table, the operating-system
// version from its word, the rules that apply and the family levels.
#include "Engine/Gr/Dx9/Dx9CompatTables.h"

// Turns the ids, the system version word and the driver version into a Dx9Compat by walking the
// tables in a fixed order: vendor class, family and Windows version come first because the rules
// test all three. The flags of every matching rule are OR-ed together, and the family then picks
// the two levels. Ids that no table holds keep the initial values.
Dx9Compat Dx9CompatCompute(uint32_t vendorId, uint32_t deviceId, uint16_t versionWord,
                           uint64_t driverVersion)
{
    Dx9Compat out = {0, 0, 0, 0, 0, 2, 2, ""};
    for (unsigned i = 0; i < g_dx9VendorClassCount; ++i)
        if (g_dx9VendorClasses[i].vendorId == vendorId)
        {
            out.vendorClass = g_dx9VendorClasses[i].vendorClass;
            out.vendorName = g_dx9VendorClasses[i].name;
            break;
        }
    for (unsigned i = 0; i < g_dx9DeviceRowCount; ++i)
    {
        const Dx9DeviceRow& row = g_dx9DeviceRows[i];
        if (row.vendorId == vendorId && deviceId >= row.firstDevice && deviceId <= row.lastDevice)
        {
            out.family = row.family;
            break;
        }
    }
    for (unsigned i = 0; i < g_dx9WindowsVersionCount; ++i)
        if (g_dx9WindowsVersions[i].word == versionWord)
            out.windowsVersion = g_dx9WindowsVersions[i].version;
    for (unsigned n = 0; n < DX9_COMPAT_RULES; ++n)
    {
        const Dx9CompatRule& rule = g_dx9CompatRules[n];
        if ((rule.vendorClass && rule.vendorClass != out.vendorClass) ||
            (rule.family && rule.family != out.family) ||
            (rule.windowsVersion && rule.windowsVersion != out.windowsVersion))
            continue;
        if (driverVersion < rule.lowestDriver || driverVersion >= rule.excludedDriver)
            continue;
        // Bit n records rule n, so rule 3 sets 0x8, and the 64-bit mask has room for rules 0 to
        // 63.
        out.rules |= 1ull << n;
        out.flags |= rule.flags;
    }
    // Set even when no rule matched.
    out.flags |= 0x1;
    for (unsigned i = 0; i < g_dx9FamilyLevelCount; ++i)
        if (g_dx9FamilyLevels[i].family == out.family)
        {
            out.familyA = g_dx9FamilyLevels[i].levelA;
            out.familyB = g_dx9FamilyLevels[i].levelB;
        }
    return out;
}
