// The Direct3D 9 render back end, drawing on the Direct3D 9 layer of Engine/Gr/D3d9.
//
// Dx9DdiExecute is the back end's one entry (the contract of Engine/Gr/Ddi/DdiDispatch.h); it and
// everything it reaches run on the one thread the dispatcher pins. The back end binds Direct3D at
// the first open (or adapter probe) and keeps that binding until the last device closes or, after
// probes alone, until the process ends; it lists the adapters that pass its checks with their
// capability and compatibility flags (the latter from the vendor, family, operating-system and
// driver tables of Dx9CompatTables.cpp), and per open device keeps a device context: the device
// window (none when the layer draws off screen), the device created and reset by apply-changes with
// the 24-bit-depth to 16-bit-depth and behaviour fallbacks, the lost-device protocol (posts 0x8000
// after a driver error, 0x8001 after a reset), buffers under the shared allocator, textures with
// the memory budget, shader objects and the vertex-shader cache, draw batches, and the
// performance display.
//
// Results follow the back-end result codes (DdiDispatch.h). A Direct3D call that must not fail
// asserts "!FAILED(result), result = 0x%x"; bad data from the core's content (shader data blocks,
// token streams the device refuses) is logged and drawn with a default.
#pragma once

#include "Base/Rtl/Types.h"

unsigned Dx9DdiExecute(uint32_t deviceIndex, uint32_t bytes, const void* records);

// Tests: forgets the binding when no device context holds it, so that the next probe or open binds
// again and sees the layer's adapters as they are set now.
void Dx9ResetBindingForTests();

// ---- Driver compatibility
// ------------------------------------------------------------------------

constexpr unsigned DX9_COMPAT_RULES = 63;

struct Dx9Compat
{
    uint32_t vendorClass;    // 0 for a vendor of no class
    uint32_t family;         // 0 for a device of no family
    uint32_t windowsVersion; // 0 to 6 from the version word
    uint64_t rules;          // bit n: rule n applies
    uint32_t flags;          // the rules' flags together, and 0x1
    uint32_t familyA, familyB;
    const char* vendorName; // "" when the class has none
};

// The compatibility of an adapter from its vendor and device ids, the operating-system version
// word and the driver version (four 16-bit parts, highest first).
Dx9Compat Dx9CompatCompute(uint32_t vendorId, uint32_t deviceId, uint16_t versionWord,
                           uint64_t driverVersion);
