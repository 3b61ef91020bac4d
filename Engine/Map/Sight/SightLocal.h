// What the sight data's load and its expansion share.
#pragma once

#include "Base/Rtl/MathTypes.h"

#include <cstddef>

#include <vector>

// The corners of a convex solid: every triple of its planes that meets in one point (determinant
// outside +-0.01) lying inside all of them within 0.01. False when the solid has none.
bool SightSolidCorners(const Plane* planes, size_t count, std::vector<Vec3>* corners);
