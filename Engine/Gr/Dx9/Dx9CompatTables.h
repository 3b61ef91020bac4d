// The driver-compatibility tables of the Direct3D 9 back end. Dx9CompatTables.cpp is generated
// by Tools/DdiTables/MakeDx9Compat.py from the back ends' design document; this header declares
// what it defines. Device rows are in search order: the first row of the vendor whose range holds
// the device id gives its family.
#pragma once

#include "Engine/Gr/Dx9/Dx9.h"

struct Dx9VendorClass
{
    uint32_t vendorId;
    uint32_t vendorClass;
    const char* name;
};

struct Dx9DeviceRow
{
    uint32_t vendorId;
    uint32_t firstDevice, lastDevice;
    uint32_t family;
};

struct Dx9WindowsVersion
{
    uint16_t word;
    uint32_t version;
};

struct Dx9FamilyLevels
{
    uint32_t family;
    uint32_t levelA, levelB;
};

// 0 in the first three columns matches anything; lowest <= driver version < excluded.
struct Dx9CompatRule
{
    uint32_t vendorClass;
    uint32_t family;
    uint32_t windowsVersion;
    uint64_t lowestDriver;
    uint64_t excludedDriver;
    uint32_t flags;
};

extern const Dx9VendorClass g_dx9VendorClasses[];
extern const unsigned g_dx9VendorClassCount;
extern const Dx9DeviceRow g_dx9DeviceRows[];
extern const unsigned g_dx9DeviceRowCount;
extern const Dx9WindowsVersion g_dx9WindowsVersions[];
extern const unsigned g_dx9WindowsVersionCount;
extern const Dx9FamilyLevels g_dx9FamilyLevels[];
extern const unsigned g_dx9FamilyLevelCount;
extern const Dx9CompatRule g_dx9CompatRules[DX9_COMPAT_RULES];
