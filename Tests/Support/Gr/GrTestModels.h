// Models that scenes of the drawing tests are built from.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

#include <cstdint>

// A box from lo to hi in one solid colour (ARGB), with the identity world transform; the caller
// closes it.
HGrModel GrTestSolidBox(const Vec3& lo, const Vec3& hi, uint32_t argb);
