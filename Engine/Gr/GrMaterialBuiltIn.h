// Built-in materials: numbered material kinds that the engine carries with their programs (shader
// texts assembled at build time), made over the caller's textures like a material file. The
// kinds and the textures each takes, in order:
//
//   427, 467  terrain, far, lit: colour, light map
//   571, 611  terrain, far, unlit: colour, light map (not drawn)
//   635, 675  terrain, near, lit: tile atlas three times, light map
//   779, 819  terrain, near, unlit: tile atlas three times, light map (not drawn)
//   1005      terrain, far, reflective: colour, light map, environment cube
//   1006      terrain, near, reflective: tile atlas three times, light map, environment cube
//   1007      terrain, far, shiny: colour, light map, shine texture, environment cube
//   1008      terrain, near, shiny: tile atlas three times, light map, shine texture, cube
//
// The second kind of each terrain pair serves terrains mapped as a whole and draws like the first.
// The reflective and shiny kinds read the material constants trnShinyScale, trnShinyStrength,
// trnShinyHeight, trnNScale, trnConst0 and trnShinyStep.
#pragma once

#include "Base/Rtl/Handles.h"

#include <cstdint>

enum : uint32_t
{
    GR_BUILTIN_TERRAIN_FAR_LIT = 427,
    GR_BUILTIN_TERRAIN_FAR_LIT_WHOLE = 467,
    GR_BUILTIN_TERRAIN_FAR_UNLIT = 571,
    GR_BUILTIN_TERRAIN_FAR_UNLIT_WHOLE = 611,
    GR_BUILTIN_TERRAIN_NEAR_LIT = 635,
    GR_BUILTIN_TERRAIN_NEAR_LIT_WHOLE = 675,
    GR_BUILTIN_TERRAIN_NEAR_UNLIT = 779,
    GR_BUILTIN_TERRAIN_NEAR_UNLIT_WHOLE = 819,
    GR_BUILTIN_TERRAIN_FAR_REFLECTIVE = 1005,
    GR_BUILTIN_TERRAIN_NEAR_REFLECTIVE = 1006,
    GR_BUILTIN_TERRAIN_FAR_SHINY = 1007,
    GR_BUILTIN_TERRAIN_NEAR_SHINY = 1008,
};

// The material of a kind over `textureCount` textures (2-D or cube handles as the kind wants);
// null, logged, for a kind the engine does not carry. Fewer textures than the kind takes leave
// the material disabled, more are logged and ignored.
HGrMaterial GrMaterialCreateBuiltIn(uint32_t kind, unsigned textureCount, const HGrTexture* texture,
                                    uint32_t materialFlags);
// The pixel (pixel true) or vertex program a kind draws with, for program materials
// (GrMaterialCreateProgram); null, logged, for an unknown kind.
HGrMaterialProgram GrMaterialProgramCreateBuiltIn(uint32_t kind, bool pixel);
// The number of textures a kind takes; 0 for an unknown kind.
unsigned GrMaterialBuiltInTextureCount(uint32_t kind);
