// Reads one texel's alpha from a DXT5 level at texture coordinates without decoding the level
// (alpha queries on textures). Reentrant; any thread.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Engine/Gr/Img/ImgFmt.h"

// uv in [0, 1] each; (0, 0) reads texel (0, 0), (1, 1) texel (width - 1, height - 1).
unsigned ImgSampleAlpha(const void* bits, unsigned format, Coord2u dims, Vec2 uv);
