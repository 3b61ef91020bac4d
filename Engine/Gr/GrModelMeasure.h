// The extent of a set of render models, from the bounding spheres of their parts as the models'
// world transforms place them: what a caller needs to frame them (a shadow's projection, a
// preview's camera). Cost: one pass over every part of every model. Engine thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

// The horizontal reach of the parts from the centre (the largest distance plus radius) and the z
// range {min, max} they cover; all 0 without parts.
void GrModelsMeasure(unsigned count, const HGrModel* models, const Vec2& centre, float* reach, float zRange[2]);
