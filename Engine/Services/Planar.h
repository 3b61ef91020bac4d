// Planar geometry of point sets and polygons, for the environment's light zones.
//
// Cheap, no state, any thread. MathPointInPolygon allocates one temporary array per call.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/MathTypes.h"

// 1 when the point's winding number about the polygon (at least one vertex, closed implicitly)
// is not zero. A point whose cross product with an edge lies strictly between -1 and 1 counts as
// on that edge's line, and the edge adds nothing; larger products count by their sign however
// large they are.
int MathPointInPolygon(const Vec2& point, const TArray<Vec2>& polygon);
// The mean of the points (at least one) and the largest squared distance of a point from it.
void MathPointsCentroid(const TArray<Vec2>& points, Vec2* mean, float* largestSquaredDistance);
