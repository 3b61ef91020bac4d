// The terrain: the ground of a map, a height field sampled every 96 world units over the map's
// rectangle, cut into chunks of 32 x 32 sample intervals (3072 units), up to 4096 samples a side.
// The map keeps one terrain as a component (row "Terrain", registered by TrnRegister) and the
// camera, agents, sound and overlays ask it questions through TrnQuery.h.
//
// Axes: z grows downward; level ground has the normal (0, 0, -1) and a smaller height is higher
// ground. Sample row 0 lies at the map rectangle's y1 and rows grow towards y0; column 0 lies at x0.
//
// Data: a map file stores the terrain stripped (heights in a Huffman-coded integer Haar codec,
// packed lists) and TrnBloat expands it into the bloated form that TrnLoad reads: tagged records of
// the header, heights, tile grid, tile bytes and table, the 2-bit cell layer, the shade grid, the
// per-chunk shadow records and the optional shine parameters. Nothing in that data is trusted:
// dimensions (1..4096 per axis, multiples of 32) are checked before any product or allocation and
// against the map rectangle, every length against the bytes that hold it, codes and runs against
// their tables and rows; bad data is logged and the load or expansion fails, never asserted on.
//
// Per frame the map hands TrnUpdate the viewer's position; chunks around it are built, levelled
// (their triangles chosen by distance and roughness, without cracks between chunks), lit and
// textured in small tasks run within a work allowance (about 3000 units a frame, more while the
// viewer jumps or a chunk beside it waits for detail), and those of one request are shown
// together. TrnGetModels lists the models of the visible chunks.
//
// Costs: creation allocates the grids (about 6 bytes a sample); a frame's update spends at most its
// allowance; queries touch only the cells and chunks under them. Threads: everything runs on the
// thread that owns the map; nothing is locked. Misuse (a null terrain, a bad preference) asserts.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

struct Terrain; // the terrain object (MapData.h names it for the map's record)
struct MsProgress;
struct Coord2u;

// ---- Lifetime ---------------------------------------------------------------------------------

// The dims a map rectangle asks for: its size in samples, 0 taken as 64 and rounded up to a
// multiple of 32, and the rectangle snapped to them keeping x0 and y1. Asserts sizes above 4096.
void TrnCalcDims(const Rect& mapRect, Coord2u* dims, Rect* snapped);
// A flat terrain at height -100 over the snapped rectangle, one tile, lit by the default light.
// Creation flags: 0x1 altitude queries clamp to the water plane z = 0; 0x8 the first dependency
// name is the shine texture; 0x20 chunk textures map onto the whole terrain.
Terrain* TrnCreateEmpty(const Rect& mapRect, uint32_t flags);
// The terrain of bloated data over the map's rectangle; dependencies (a multi-string, may be null)
// name the tile textures (and, with flag 0x8, first the shine texture). Null (logged "Terrain:
// Failed to import data.") on bad data.
Terrain* TrnLoad(const Rect& mapRect, uint32_t flags, unsigned bytes, const void* data,
                 const char16_t* dependencies, MsProgress* progress);
// Appends the bloated form of stripped data to `out`; false (logged) on bad data or dimensions
// that disagree with the map rectangle.
bool TrnBloat(const Rect& mapRect, unsigned bytes, const void* data, MsProgress* progress, TArray<uint8_t>* out);
void TrnDestroy(Terrain* terrain);
// Makes the terrain the map's terrain component: its handler row and services (once, at start).
void TrnRegister();

// ---- Per frame ----------------------------------------------------------------------------------

// Moves the view; when `run`, spends this frame's allowance on queued work.
void TrnUpdate(Terrain* terrain, const Vec3& view, const Vec3& second, bool run);
// Updates on or off; returns the update manager's flags.
uint32_t TrnEnableUpdates(Terrain* terrain, bool on);
// 0 normal (3000 units a frame), 1 high (5000), 2 unlimited.
void TrnSetBudget(Terrain* terrain, unsigned budget);
// Appends the model and overlay model of every built chunk that the map's visibility set marks.
void TrnGetModels(Terrain* terrain, unsigned visibilitySet, TArray<HGrModel>* models);
// Whether the border ridges of every chunk are drawn (a debugging aid).
void TrnToggleOverlay(Terrain* terrain);

// ---- Preferences (process-wide) -----------------------------------------------------------------

enum : unsigned
{
    TRN_PREF_REFLECTIONS = 1, // 0..3
    TRN_PREF_TEX_QUALITY = 2, // 0..4
};
int TrnGetPref(unsigned pref);
void TrnSetPref(unsigned pref, int value);
// Re-textures the terrain when the texture quality changed.
void TrnApplyPrefs(Terrain* terrain);
// How many times the view radius chunks are kept loaded (0 means 1); at most 12 chunks.
void TrnSetRangeScale(unsigned scale);
// Coarser detail with a larger scale (at least 0.1); terrain may be null.
void TrnSetLodScale(Terrain* terrain, float scale);

// ---- Texturing ----------------------------------------------------------------------------------

enum : uint32_t
{
    TRN_DISPLAY_LIT = 0,
    TRN_DISPLAY_OVERLAY = 1,
    TRN_DISPLAY_LIT_OR_SOLID = 2,
    TRN_DISPLAY_SOLID = 3,
    TRN_DISPLAY_UNLIT = 4,
    TRN_DISPLAY_MODES = 5,
};

void TrnSetDisplayMode(Terrain* terrain, uint32_t mode);
void TrnSetOverlayTexture(Terrain* terrain, HGrTexture texture);
void TrnSetWholeMapping(Terrain* terrain, bool on);
void TrnSetLightLevelA(Terrain* terrain, float level);
void TrnSetLightLevelB(Terrain* terrain, float level);
void TrnSetSunElevation(Terrain* terrain, float radians);
// The colour of shadowed ground, 5-6-5.
void TrnSetLightColor(Terrain* terrain, uint16_t color);
// The same from bytes: dimmed to a brightest channel of 0.15 at most, then packed.
void TrnSetLightColorRgb(Terrain* terrain, uint8_t r, uint8_t g, uint8_t b);
void TrnSetShine(Terrain* terrain, const char16_t* textureName, float strength, float scale, float normalScale,
                 float height);
// The shading programs' light: ambient and diffuse ARGB, ambient level, light vector and factor.
void TrnSetLightConstants(Terrain* terrain, uint32_t ambient, uint32_t diffuse, float ambientLevel,
                          const Vec3& light, float factor);
void TrnSetTileTextures(Terrain* terrain, unsigned count, const char16_t* const* names);
// The light texture of the chunk holding a sample (referenced; the caller closes it) and the
// chunk's texture level; null when the chunk has none.
HGrTexture TrnGetLightTexture(Terrain* terrain, unsigned sampleX, unsigned sampleY, int* level);
// The average 5-6-5 colour of each tile texture.
const uint16_t* TrnGetTileColors(Terrain* terrain, unsigned* count);
// Converts a plain tile texture file (DXT3, 256 x 256) into the expanded form with its sheet of
// blend pieces, average colour and trailer; false when it is not one.
bool TrnConvertTileTexture(unsigned bytes, const void* data, TArray<uint8_t>* out);

// Material kinds a chunk is drawn with (TrnChunkInfo::materialKind).
enum : uint32_t
{
    TRN_MATERIAL_NONE = 0,
    TRN_MATERIAL_FAR_LIT = 427,
    TRN_MATERIAL_FAR_LIT_WHOLE = 467,
    TRN_MATERIAL_FAR_UNLIT = 571,
    TRN_MATERIAL_FAR_UNLIT_WHOLE = 611,
    TRN_MATERIAL_NEAR_LIT = 635,
    TRN_MATERIAL_NEAR_LIT_WHOLE = 675,
    TRN_MATERIAL_NEAR_UNLIT = 779,
    TRN_MATERIAL_NEAR_UNLIT_WHOLE = 819,
    TRN_MATERIAL_FAR_OVERLAY = 1001,
    TRN_MATERIAL_NEAR_OVERLAY = 1002,
    TRN_MATERIAL_FAR_SOLID = 1003,
    TRN_MATERIAL_NEAR_SOLID = 1004,
    TRN_MATERIAL_FAR_REFLECTIVE = 1005,
    TRN_MATERIAL_NEAR_REFLECTIVE = 1006,
    TRN_MATERIAL_FAR_SHINY = 1007,
    TRN_MATERIAL_NEAR_SHINY = 1008,
    TRN_MATERIAL_FAR_FIXED = 1009,  // a shading program the device could not build: plain layers
    TRN_MATERIAL_NEAR_FIXED = 1010,
};

// ---- Chunks (diagnostics) ----------------------------------------------------------------------

struct TrnChunkInfo
{
    uint32_t flags;        // 0x10 built, 0x2000 near, 0x4000 full detail, 0x800 not yet triangulated
    int32_t textureLevel;  // -1 none
    uint32_t leafCount;    // boxes of the level of detail drawn
    uint32_t triangleCount;
    uint32_t materialKind;
    HGrModel model;        // not referenced; valid while the chunk stays
    HGrMaterial material;
    HGrTexture lightTexture;
};

// False when the chunk is not loaded.
bool TrnGetChunkInfo(Terrain* terrain, unsigned chunkX, unsigned chunkY, TrnChunkInfo* info);
// The triangles a loaded chunk draws at its level of detail, three world positions each (cleared
// first); false when the chunk is not loaded.
bool TrnGetChunkTriangles(Terrain* terrain, unsigned chunkX, unsigned chunkY, TArray<Vec3>* corners);
// Chunks in the grid.
void TrnGetChunkDims(Terrain* terrain, unsigned* chunksX, unsigned* chunksY);
// Whether queued work remains.
bool TrnHasWork(Terrain* terrain);

// Process-wide settings back to their start values (tests; no terrain alive).
void TrnResetForTests();
