// Debug drawing: the object a device keeps in debug modes 2 to 5, a set of replacement materials
// of flat colours (4 x 4 solid DXT1 textures) that stand in for the material of every drawn part,
// chosen by the part's material and shader flags. Modes 2 and 3 also force every clear of the
// frame (flag 1, value 128). Modes 0 and 1 make no object (mode 1 is the back end's own display).
#pragma once

#include "Base/Rtl/Handle.h"

class GrDebug;

// A new object with one reference for the caller, or null for modes without one.
GrDebug* GrDebugCreate(unsigned mode);
// Replaces the four values of a part's material with those of the record they select.
void GrDebugSelect(GrDebug* debug, uint32_t* shaderId, uint32_t* shaderFlags,
                   uint32_t* textureSetId, uint32_t* materialFlags);
// The forced clear of modes 2 and 3; other objects leave the values alone.
void GrDebugApplyClear(const GrDebug* debug, uint32_t* clearFlags, uint32_t* clearValue);
void GrDebugRelease(GrDebug* debug);
