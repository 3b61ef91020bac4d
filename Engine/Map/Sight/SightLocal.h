// What the sight data's load and its expansion share.
#pragma once

#include "Base/Rtl/MathTypes.h"

#include <cstddef>

#include <vector>

// The corners of a convex solid: every triple of its planes that meets in one point (determinant
// outside +-0.01) lying inside all of them within 0.01. False when the solid has none.
bool SightSolidCorners(const Plane* planes, size_t count, std::vector<Vec3>* corners);

// The inverse of an affine 3 x 4 transform (rows x' = a x + b y + c z + d), worked in double;
// false, with `out` untouched, when the 3 x 3 part's determinant is within +-minDeterminant.
bool SightInvertAffine(const float m[3][4], double minDeterminant, float out[3][4]);
