// Texture rules shared by both back ends, free of any graphics API: the choice of a device format
// among the core's candidates, the memory a texture is charged at a level of detail, the level of
// detail a global bias gives, the rectangle a modification touches in each level, and the
// texture-memory budget's decisions (which textures lose or regain a level).
//
// Pure functions on plain values; any thread. The caller owns the records the budget looks at.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Ddi.h"

constexpr uint32_t DDI_GR_FORMATS = 27; // no format
constexpr uint32_t DDI_TEXTURE_KEEP_RESIDENT = 0x200;
constexpr uint32_t DDI_TEXTURE_NO_REDUCE = 0x10;
constexpr uint32_t DDI_TEXTURE_OUT_OF_BUDGET = 0x20;
constexpr uint32_t DDI_TEXTURE_REDUCE_LESS = 0x8;
constexpr uint32_t DDI_TEXTURE_AVOID_DXT1 = 0x80;

// One candidate of the core: its format and bits per texel.
using DdiTextureCandidateProc = int (*)(uint32_t textureId, uint32_t attempt, uint32_t* format, uint32_t* bitCount);

struct DdiFormatChoice
{
    uint32_t format = DDI_GR_FORMATS;
    uint32_t bitsPerPixel = 0;
};

// Rules of the format walk beyond the masks.
struct DdiFormatRules
{
    uint32_t textureMask = 0;      // bit i: GrFormat i can be a texture
    uint32_t renderTargetMask = 0; // bit i: GrFormat i can be a render target
    bool skipDxt1 = false;         // the texture avoids DXT1 and the device asks it
    // Whether a 16-bit render-target candidate is skipped.
    bool skip16BitTargets = false;
};

// The first candidate in the mask of its kind; DDI_GR_FORMATS when none is.
DdiFormatChoice DdiTextureChooseFormat(DdiTextureCandidateProc candidates, uint32_t textureId, bool renderTarget,
                                       const DdiFormatRules& rules);

// Bytes charged for a texture sampled from level `lod` (a single-level texture from level 0), with
// a third more for the mip chain when it has one.
uint32_t DdiTextureMemSize(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t levels, uint32_t lod);

// The level a global bias gives a texture: one less with DDI_TEXTURE_REDUCE_LESS when the bias is
// above 0, at most levels - 1.
uint32_t DdiTextureBiasedLod(uint32_t bias, uint32_t flags, uint32_t levels);

// The texels of level `level` that a change of the level-0 rectangle [x0, x1) x [y0, y1) touches:
// from x0 >> level to ((x1 - 1) >> level) + 1, and the same for y, so edges that are not aligned
// to the level still cover every texel they reach. False for an empty rectangle.
struct DdiLevelRect
{
    uint32_t x, y, width, height;
};
bool DdiTextureLevelRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t level, DdiLevelRect* out);

// ---- Budget -------------------------------------------------------------------------------------

// What the budget knows of one texture used in the frame.
struct DdiBudgetTexture
{
    uint32_t width, height, bitsPerPixel, levels;
    uint32_t lod;
    uint32_t flags;
    uint32_t managed; // its level can change
    float minDepth;
    uint32_t memSize;
};

struct DdiBudgetState
{
    uint64_t budget = 0;
    uint32_t lodBias = 0;
    uint32_t reducedCount = 0; // textures whose lod is above lodBias
    uint32_t lastReduceFrame = 0;
};

constexpr unsigned DDI_BUDGET_MAX_REDUCE = 4;
constexpr uint32_t DDI_BUDGET_RESTORE_FRAMES = 600;
constexpr uint64_t DDI_BUDGET_RESTORE_MARGIN = 1048576;

// Sets a texture's lod through the budget's rules (refused for textures that cannot change: not
// managed, DDI_TEXTURE_NO_REDUCE, at most 4 x 4); keeps reducedCount and memSize. True when the
// lod changed.
bool DdiTextureSetLod(DdiBudgetState* state, DdiBudgetTexture* texture, uint32_t lod);

// One frame's decision: over budget, up to four textures lose a level (lowest lod first, then the
// farthest); well under budget 600 frames after the last reduction, one texture regains a level.
// `used` are the textures used in the frame; surfaceBytes the device's own surfaces. Returns the
// number of lod changes made.
unsigned DdiTextureManageBudget(DdiBudgetState* state, DdiBudgetTexture* const* used, unsigned count,
                                uint64_t surfaceBytes, uint64_t bytesThisFrame, uint32_t frame);

// ---- Cursor -------------------------------------------------------------------------------------

// The 32 x 32 cursor image of a texture of the core: level 0 as alpha (A 8, 32 bytes a row) and
// colour (ARGB 8888 at 128 bytes a row, or RGB 565 at 64 when not wide), the colour of every pixel
// whose alpha is below 128 cleared. False when the core offers no blit, and, with the log line
// "<backEnd> cursor texture %u is %ux%u, larger than 32x32", for a larger texture (the core writes
// level 0 whole).
bool DdiCursorImage(const DdiCallbacks& callbacks, uint32_t textureId, bool wide, uint8_t* alpha,
                    uint8_t* color, const char* backEnd);
