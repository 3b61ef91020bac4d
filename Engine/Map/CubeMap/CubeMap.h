// Cube maps: environment cube textures sampled at points of a map. Props and terrain take the
// texture of the nearest sample; composite models take the map's global one.
//
// Payload (stripped records, a tag byte and no length): {u32 signature "CUBE" 0x45425543, u32
// version 2}; tag 0: u16 count, then count samples {u32 bytes, f32 x, y, z, u32 flags} each
// followed by `bytes` bytes of a DDS cube image; tag 255: the end. Flag bit 0 marks the global
// cube map (looked for in the first sample only). A truncated or mismatched payload answers null
// (textures made so far are closed); an image that does not decode is logged and replaced by a
// white cube.
//
// One thread: the map's (it creates graphics handles).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

constexpr uint32_t CUBEMAP_SIGNATURE = 0x45425543;
constexpr uint32_t CUBEMAP_VERSION = 2;
constexpr uint32_t CUBEMAP_FLAG_GLOBAL = 1;

struct CubeMapSample
{
    float x, y, z;
    HGrTextureCube texture;
    uint32_t flags;
};

struct CubeMapSet
{
    TArray<CubeMapSample> samples{12};
    HGrTextureCube fallback; // grey, made on first need
};

CubeMapSet* CubeMapCreateEmpty();
CubeMapSet* CubeMapCreate(unsigned bytes, const void* data);
void CubeMapDestroy(CubeMapSet* set);
// The nearest sample's texture (the first on ties; not duplicated); without samples a grey cube.
HGrTextureCube CubeMapFindNearest(CubeMapSet* set, const Vec3& point);
// A duplicated handle of the global cube map for which = 1, else null; null for a null set.
HGrTextureCube CubeMapGetGlobal(CubeMapSet* set, uint32_t which);
