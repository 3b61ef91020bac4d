// A texture's level 0 read back as ARGB 8888 texels (rows packed, top first) once its pending
// data is flushed: how tests check pictures made on the CPU side of the graphics core.
// Header-only; graphics-core tests only.
#pragma once

#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <vector>

inline std::vector<uint32_t> GrTestReadTexels(HGrTexture texture, Coord2u* dims)
{
    CIGrTexture* object = IGrTextureFromHandle(texture);
    IGrTextureFlush(object);
    uint32_t levels = 0, flags = 0;
    DdiTextureGetInfo(IGrTextureGetId(object), dims, &levels, &flags);
    std::vector<uint32_t> texels((size_t)dims->x * dims->y);
    DdiTextureBlt(IGrTextureGetId(object), texels.data(), GR_FORMAT_ARGB8888, dims->x * 4, 0);
    return texels;
}
