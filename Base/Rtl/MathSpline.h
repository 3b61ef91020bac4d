// Smooth steps between points (camera paths, ribbon trails).
#pragma once

#include "Base/Rtl/MathTypes.h"

// A smooth step from p1 (t = 0) to p2 (t = 1) that leaves p1 in the direction p0 -> p2: with
// h = 0.75 t^2 - 0.25 t^3, (1 - 2h) p1 + (h - t/2) p0 + (h + t/2) p2.
// Single precision throughout; the camera's smooth shake and the ribbon trails use it.
Vec3* MathCurveThreePoint(Vec3* out, float t, const Vec3& p0, const Vec3& p1, const Vec3& p2);
inline Vec3* MathSplineStep(Vec3* out, float t, const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    return MathCurveThreePoint(out, t, p0, p1, p2);
}
