// The texture manager: the terrain's light and texture settings, the per-chunk corner table, the
// texture task's stages and the chunk materials of each display mode.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialBuiltIn.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"

#include <cmath>

namespace
{

// One value for the whole process, not one per terrain: the last TrnTexMgrInit or
// TrnTexMgrSetQuality call decides it for the materials made afterwards.
uint32_t s_stageFlags = 0x180;

// Charges of the far material by texture level: the stage waits for the capped value and charges
// the whole one.
const int64_t s_farMaterialCost[TRN_TEXTURE_LEVELS] = {1300, 900, 90, 50};
// Near chunks are built at level 0 only, so one cost serves them where the far ones need a table.
constexpr int64_t NEAR_MATERIAL_COST = 500;

void ISetConstant(const char* name, float x, float y, float z, float w)
{
    // Without a device the value is dropped, not kept for later, so a constant set too early has
    // to be set again.
    if (!GrDeviceExists())
        return;
    const float v[4] = {x, y, z, w};
    GrDeviceSetShaderConstant(HGrDevice(), GrMatConstGetId(name), v);
}

// The whole loaded rectangle retextured with flags (1 texture, 2 light and texture).
void IRetexture(Terrain* terrain, uint32_t flags)
{
    // Flag 2 is for settings that go into the light texture, flag 1 for those that change only the
    // tiles or the material.
    TrnUpdateRetexture(terrain, terrain->update.loaded, flags);
}

// Decides per chunk whether the shine is wanted. Zero strength turns it off everywhere; otherwise
// the shine height is held against the negated largest height. With heightMax -50, a shine height
// of 20 is below 50 and fails, while 60 passes.
bool IShineApplies(const Terrain* terrain, const TrnChunk* chunk)
{
    const TrnTexMgr& tex = terrain->tex;
    return tex.shineStrength != 0 && !(tex.shineHeight < -chunk->heightMax);
}

// A material of layers: atlas coordinates 0..2 then the last texture over coordinates 3 (near),
// or the colour texture and the last texture over coordinates 0 (far).
HGrMaterial IMakeLayered(const TrnTexMgr& tex, bool nearChunk, HGrTexture colour, HGrTexture last, int32_t lastOp,
                         uint32_t lastFlags)
{
    // The near form samples the one atlas three times through different coordinate sets and
    // ignores colour; the far form has the ground already merged in colour, so two layers do.
    if (nearChunk)
    {
        const HGrTexture textures[4] = {tex.atlas.texture, tex.atlas.texture, tex.atlas.texture, last};
        const int32_t ops[4] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND, GR_TEXOP_BLEND, lastOp};
        const uint32_t flags[4] = {s_stageFlags, s_stageFlags, s_stageFlags, lastFlags};
        const int32_t arrays[4] = {0, 1, 2, 3};
        return GrMaterialCreate(4, textures, ops, flags, arrays, nullptr, 0, 0);
    }
    const HGrTexture textures[2] = {colour, last};
    const int32_t ops[2] = {GR_TEXOP_LOAD, lastOp};
    const uint32_t flags[2] = {s_stageFlags, lastFlags};
    const int32_t arrays[2] = {0, 0};
    return GrMaterialCreate(2, textures, ops, flags, arrays, nullptr, 0, 0);
}

// A chunk's kind is the built-in kind it is drawn with, where it has one.
constexpr uint32_t s_sameKinds[][2] = {
    {TRN_MATERIAL_FAR_LIT, GR_BUILTIN_TERRAIN_FAR_LIT},
    {TRN_MATERIAL_FAR_LIT_WHOLE, GR_BUILTIN_TERRAIN_FAR_LIT_WHOLE},
    {TRN_MATERIAL_NEAR_LIT, GR_BUILTIN_TERRAIN_NEAR_LIT},
    {TRN_MATERIAL_NEAR_LIT_WHOLE, GR_BUILTIN_TERRAIN_NEAR_LIT_WHOLE},
    {TRN_MATERIAL_FAR_UNLIT, GR_BUILTIN_TERRAIN_FAR_UNLIT},
    {TRN_MATERIAL_FAR_UNLIT_WHOLE, GR_BUILTIN_TERRAIN_FAR_UNLIT_WHOLE},
    {TRN_MATERIAL_NEAR_UNLIT, GR_BUILTIN_TERRAIN_NEAR_UNLIT},
    {TRN_MATERIAL_NEAR_UNLIT_WHOLE, GR_BUILTIN_TERRAIN_NEAR_UNLIT_WHOLE},
};
// Stops the build if a pair drifts apart. IMakePlainLit stores a built-in kind as the chunk's
// kind, and the unlit case of IMakeMaterial passes the chunk's kind as a built-in one, so both
// rely on equal numbers.
constexpr bool IKindsAgree()
{
    for (const auto& pair : s_sameKinds)
        if (pair[0] != pair[1])
            return false;
    return true;
}
static_assert(IKindsAgree());

// Device capabilities: shading programs, the program path of the plain lit material and the
// reflections of the shiny and reflective materials.
constexpr uint32_t CAPS_PROGRAM_PATH = GR_CAPS_PIXEL_SHADER_1_1 | GR_CAPS_VERTEX_SHADER_PAIRED;
// A mask of several bits that must all be present, so callers compare the masked value with the
// mask instead of testing for non-zero.
constexpr uint32_t CAPS_REFLECTION = GR_CAPS_PIXEL_SHADER_1_1 | GR_CAPS_VERTEX_SHADERS;

uint32_t ICaps()
{
    // No device reads as no capabilities, which sends each choice below down its plainest path.
    return GrDeviceExists() ? GrDeviceGetMetric(HGrDevice(), GR_METRIC_CAPS) : 0;
}

// The textures of a chunk's lit ground: the atlas three times and the light texture (near), or
// the colour and light textures (far); their count.
unsigned IGroundTextures(const TrnTexMgr& tex, bool nearChunk, HGrTexture colour, HGrTexture light,
                         HGrTexture* out)
{
    // out needs room for four handles here. They are copied without taking references, so the
    // caller must not close them through the array.
    if (nearChunk)
    {
        out[0] = out[1] = out[2] = tex.atlas.texture;
        out[3] = light;
        return 4;
    }
    out[0] = colour;
    out[1] = light;
    return 2;
}

// The shading program of the built-in kind over the ground textures; the device builds it once to
// learn whether it can (the flag's bit 0 cleared, bit 1 set when it could). Null when it cannot.
HGrMaterial IMakeProgramMaterial(uint32_t builtIn, bool nearChunk, unsigned count, const HGrTexture* textures,
                                 uint32_t* programFlag)
{
    const HGrMaterialProgram pixel = GrMaterialProgramCreateBuiltIn(builtIn, true);
    const HGrMaterialProgram vertex = GrMaterialProgramCreateBuiltIn(builtIn, false);
    const uint32_t flags[4] = {s_stageFlags, s_stageFlags, s_stageFlags, s_stageFlags};
    const int32_t nearArrays[4] = {0, 1, 2, 3}, farArrays[2] = {0, 0};
    const int32_t frameBlend = 0;
    HGrMaterial material;
    // Both programs must exist; if one is missing, the material stays empty and the null path
    // below is taken.
    if (pixel && vertex)
        material = GrMaterialCreateProgram(1, &pixel, &vertex, &count, textures, flags,
                                           nearChunk ? nearArrays : farArrays, nullptr, &frameBlend, 0, 0);
    // The material has been created by now, so this function's own program handles are given up
    // whether or not that worked.
    HandleCloseSafe(pixel);
    HandleCloseSafe(vertex);
    // The check runs while bit 0 is set and overwrites the whole flag: 1 becomes 2 when the device
    // accepts the material and 0 when it refuses. If no material could be made, bit 0 stays and a
    // later chunk tries again.
    if (material && (*programFlag & 1))
        *programFlag = GrDeviceValidateMaterial(HGrDevice(), material) ? 2 : 0;
    // A refused material is closed here, so the caller gets either one it owns or null.
    if (!(*programFlag & 2))
    {
        HandleCloseSafe(material);
        return HGrMaterial();
    }
    return material;
}

// The plain lit material (see IMakeMaterial).
HGrMaterial IMakePlainLit(TrnTexMgr& tex, bool nearChunk, HGrTexture colour, HGrTexture light, uint32_t* kind)
{
    const bool whole = tex.wholeMapping != 0;
    const uint32_t builtIn = nearChunk ? (whole ? GR_BUILTIN_TERRAIN_NEAR_LIT_WHOLE : GR_BUILTIN_TERRAIN_NEAR_LIT)
                                       : (whole ? GR_BUILTIN_TERRAIN_FAR_LIT_WHOLE : GR_BUILTIN_TERRAIN_FAR_LIT);
    HGrTexture textures[4];
    const unsigned count = IGroundTextures(tex, nearChunk, colour, light, textures);
    const uint32_t caps = ICaps();
    if (!(caps & GR_CAPS_PROGRAMS))
    {
        *kind = builtIn;
        return GrMaterialCreateBuiltIn(builtIn, count, textures, 0);
    }
    // Near chunks have one flag for each mapping, slots 0 and 1; both far kinds share slot 2, so a
    // check made for one far kind also decides the other.
    uint32_t& programFlag = tex.programFlags[nearChunk ? (whole ? 1 : 0) : 2];
    // A flag of 0 means the device has already refused the program, so it is not built again for
    // each chunk.
    if ((programFlag & 3) && (caps & CAPS_PROGRAM_PATH) == CAPS_PROGRAM_PATH)
        if (const HGrMaterial program = IMakeProgramMaterial(builtIn, nearChunk, count, textures, &programFlag))
        {
            *kind = builtIn;
            return program;
        }
    // The layers alone, lit by the vertices.
    const uint32_t flags = s_stageFlags | GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE |
                           GR_TEXFLAG_ARG_ALPHA_DIFFUSE;
    const uint32_t stageFlags[3] = {flags, flags, flags};
    const int32_t ops[3] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND, GR_TEXOP_BLEND};
    const int32_t arrays[3] = {0, 1, 2};
    *kind = nearChunk ? TRN_MATERIAL_NEAR_FIXED : TRN_MATERIAL_FAR_FIXED;
    // The counts leave the light texture out: near uses the three atlas entries, far just the
    // colour texture in slot 0. The same op and coordinate arrays serve both, as far reads only
    // their first entries.
    return GrMaterialCreate(nearChunk ? 3 : 1, textures, ops, stageFlags, arrays, nullptr, 0, 0);
}

// The environment cube the ground reflects: the map's nearest to the chunk's origin at its largest
// height, or a grey one without a map. Not referenced.
HGrTextureCube IReflectionCube(TrnTexMgr& tex, const TrnChunk* chunk)
{
    // A map that has no cube to offer also falls through to the grey one.
    if (MapIsCreated())
        if (const HGrTextureCube cube = MapCubeMapFindNearest({chunk->origin.x, chunk->origin.y, chunk->heightMax}))
            return cube;
    // Made on first need and kept in the manager, which closes it in TrnTexMgrFree. That is why
    // the caller must not close what it gets.
    if (!tex.greyCube)
    {
        const uint32_t grey = 0xFF808080;
        tex.greyCube = GrTextureCubeCreateSolidColor(&grey, 0);
    }
    return tex.greyCube;
}

// The shiny material (from quality 3) or else the reflective one; null when neither can be made.
HGrMaterial IMakeReflecting(TrnTexMgr& tex, const TrnChunk* chunk, bool nearChunk, HGrTexture colour,
                            HGrTexture light, uint32_t* kind)
{
    // Six is the largest case: four near ground textures, the shine texture and the cube.
    HGrTexture textures[6];
    const unsigned ground = IGroundTextures(tex, nearChunk, colour, light, textures);
    // Wraps the borrowed cube as a plain texture handle so it fits the array; no reference is
    // taken, so it is not closed below.
    const HGrTexture cube(IReflectionCube(tex, chunk).rec);
    if (tex.quality >= 3)
    {
        HGrTexture shine = tex.shineTexture;
        // A loaded shine texture serves near and far alike. Without one, each gets its own solid
        // texture, made once and shared by later chunks.
        if (!shine)
        {
            HGrTexture& solid = tex.shinySolid[nearChunk ? 0 : 1];
            if (!solid)
            {
                const uint32_t argb = nearChunk ? 0xFF0000FF : 0xFF8080FF;
                solid = GrTextureCreateSolidColor(&argb);
            }
            shine = solid;
        }
        textures[ground] = shine;
        textures[ground + 1] = cube;
        const uint32_t builtIn = nearChunk ? GR_BUILTIN_TERRAIN_NEAR_SHINY : GR_BUILTIN_TERRAIN_FAR_SHINY;
        if (const HGrMaterial shiny = GrMaterialCreateBuiltIn(builtIn, ground + 2, textures, 0))
        {
            *kind = nearChunk ? TRN_MATERIAL_NEAR_SHINY : TRN_MATERIAL_FAR_SHINY;
            return shiny;
        }
    }
    // The cube moves into the slot the shine texture had: near, it goes from index 5 to 4. The
    // count passed below is one less, so the leftover entry is not read.
    textures[ground] = cube;
    const uint32_t builtIn = nearChunk ? GR_BUILTIN_TERRAIN_NEAR_REFLECTIVE : GR_BUILTIN_TERRAIN_FAR_REFLECTIVE;
    *kind = nearChunk ? TRN_MATERIAL_NEAR_REFLECTIVE : TRN_MATERIAL_FAR_REFLECTIVE;
    // The kind is already set even if this gives null; that does no harm, because IMakeMaterial
    // then goes on to IMakePlainLit, which sets it again.
    return GrMaterialCreateBuiltIn(builtIn, ground + 1, textures, 0);
}

// The chunk's material for the display mode; its kind in *kind.
HGrMaterial IMakeMaterial(Terrain* terrain, TrnChunk* chunk, bool nearChunk, HGrTexture colour, HGrTexture light,
                          uint32_t* kind)
{
    TrnTexMgr& tex = terrain->tex;
    const bool whole = tex.wholeMapping != 0;
    // A local copy, because the mixed mode is settled for each chunk and the terrain's setting
    // must stay mixed for the next one.
    uint32_t mode = tex.displayMode;
    if (mode == TRN_DISPLAY_LIT_OR_SOLID)
        mode = IShineApplies(terrain, chunk) ? TRN_DISPLAY_SOLID : TRN_DISPLAY_LIT;
    switch (mode)
    {
    case TRN_DISPLAY_LIT:
        // Shine is an extra on the lit mode: when the chunk does not qualify, the device lacks a
        // capability or the material cannot be made, the plain lit material is used.
        if (IShineApplies(terrain, chunk) && (ICaps() & CAPS_REFLECTION) == CAPS_REFLECTION)
            if (const HGrMaterial reflecting = IMakeReflecting(tex, chunk, nearChunk, colour, light, kind))
                return reflecting;
        return IMakePlainLit(tex, nearChunk, colour, light, kind);
    case TRN_DISPLAY_OVERLAY:
        // The overlay texture must be set before chunks are textured in this mode.
        ASSERT_TEXT(tex.overlayTexture, "m_overlayTexture");
        *kind = nearChunk ? TRN_MATERIAL_NEAR_OVERLAY : TRN_MATERIAL_FAR_OVERLAY;
        return IMakeLayered(tex, nearChunk, colour, tex.overlayTexture, GR_TEXOP_BLEND, 2432);
    case TRN_DISPLAY_SOLID:
        *kind = nearChunk ? TRN_MATERIAL_NEAR_SOLID : TRN_MATERIAL_FAR_SOLID;
        return IMakeLayered(tex, nearChunk, colour, tex.solidTexture, GR_TEXOP_BLEND, 4194688);
    case TRN_DISPLAY_UNLIT:
    {
        *kind = nearChunk ? (whole ? TRN_MATERIAL_NEAR_UNLIT_WHOLE : TRN_MATERIAL_NEAR_UNLIT)
                          : (whole ? TRN_MATERIAL_FAR_UNLIT_WHOLE : TRN_MATERIAL_FAR_UNLIT);
        HGrTexture textures[4];
        const unsigned count = IGroundTextures(tex, nearChunk, colour, light, textures);
        // The chunk's kind serves directly as the built-in kind, which s_sameKinds guarantees for
        // the four unlit kinds.
        return GrMaterialCreateBuiltIn(*kind, count, textures, 0);
    }
    default: ASSERT_FAIL("No valid case for switch variable 'm_displayMode'");
    }
    return HGrMaterial();
}

// Phase 5: the chunk's textures and material.
bool IMaterialStage(Terrain* terrain, TrnTask* task, TrnChunk* chunk, int64_t* units)
{
    TrnTexMgr& tex = terrain->tex;
    const bool nearChunk = chunk->FlagTest(CHUNK_FLAG_NEAR);
    // A negative level would index outside the cost table, so it counts as level 0 here; the chunk
    // still gets the original value back at the end.
    const int level = chunk->texLevelBuilding < 0 ? 0 : chunk->texLevelBuilding;
    int64_t cost = NEAR_MATERIAL_COST;
    int64_t wait = cost;
    if (!nearChunk)
    {
        cost = s_farMaterialCost[level];
        // The cap lets a level 0 far chunk start with 1000 units although it costs 1300. The units
        // can then end at -300, a debt left in the caller's count. Levels 1 to 3 cost less than
        // 1000, so they wait for their full price.
        wait = cost < 1000 ? cost : 1000;
    }
    if (*units < wait)
        return false;
    *units -= cost;
    (void)task;
    HGrTexture light, colour;
    if (tex.lightMap)
    {
        // Near light maps have the full side; far ones halve it per level, so level 2 has a
        // quarter of it.
        const unsigned side = TRN_INTENSITY_SIDE >> (nearChunk ? 0 : level);
        light = GrTextureCreate(tex.lightMap, GR_FORMAT_DXT5, {side, side}, GrImageCalcLevelCount({side, side}),
                                GR_TEXTURE_TRANSFER_OWNERSHIP);
        // The texture has taken the image over, so the pointer must go, or TrnTexMgrAbort would
        // free it a second time.
        tex.lightMap = nullptr;
    }
    if (tex.loResBuffer)
    {
        ASSERT_TEXT(!nearChunk, "level == 0 || !near");
        // Level 0 gives 1024 texels a side and level 3 gives 128.
        const unsigned side = 1024u >> level;
        colour = GrTextureCreate(tex.loResBuffer, GR_FORMAT_DXT1, {side, side}, GrImageCalcLevelCount({side, side}),
                                 GR_TEXTURE_TRANSFER_OWNERSHIP);
        tex.loResBuffer = nullptr;
    }
    if (nearChunk)
        ASSERT_TEXT(level == 0, "level == 0");
    uint32_t kind = TRN_MATERIAL_NONE;
    HGrMaterial material;
    // A material needs the light texture and, for a far chunk, the colour texture. Failing that,
    // the chunk is given an empty material with TRN_MATERIAL_NONE, and the stage still counts as
    // done.
    if (tex.interactive && light && (nearChunk || colour))
        material = IMakeMaterial(terrain, chunk, nearChunk, colour, light, &kind);
    TrnChunkSetTexture(chunk, light);
    TrnChunkSetPendingMaterial(chunk, material, kind);
    chunk->texLevel = chunk->texLevelBuilding;
    // These are the stage's own references, closed once the chunk has been given the textures and
    // the material.
    HandleCloseSafe(light);
    HandleCloseSafe(colour);
    HandleCloseSafe(material);
    return true;
}

} // namespace

// ---- Life ---------------------------------------------------------------------------------------

void TrnTexMgrInit(Terrain* terrain)
{
    TrnTexMgr& tex = terrain->tex;
    tex.interactive = PropIsInteractive() != 0;
    tex.displayMode = TRN_DISPLAY_LIT;
    tex.wholeMapping = 0;
    tex.quality = (uint32_t)TrnGetPref(TRN_PREF_TEX_QUALITY);
    s_stageFlags = tex.quality < 3 ? 0x180 : 0x2180;
    // Without an interactive client no material is drawn, so the solid texture and the intensity
    // buffer are not made.
    if (!tex.interactive)
        return;
    const uint32_t clear = 0;
    tex.solidTexture = GrTextureCreateSolidColor(&clear);
    tex.intensity = (uint8_t*)ALLOCZERO(TRN_INTENSITY_SIDE * TRN_INTENSITY_SIDE);
}

void TrnTexMgrFree(Terrain* terrain)
{
    TrnTexMgr& tex = terrain->tex;
    // Images waiting between two stages belong to the manager, so they go before the rest.
    TrnTexMgrAbort(terrain);
    for (TrnTileTexture* tile : tex.tiles)
        TrnTileFree(tile);
    tex.tiles.Clear();
    TrnTileAtlasFree(&tex.atlas);
    HandleCloseSafe(tex.overlayTexture);
    HandleCloseSafe(tex.solidTexture);
    HandleCloseSafe(tex.shineTexture);
    for (HGrTexture& t : tex.shinySolid)
        HandleCloseSafe(t);
    HandleCloseSafe(tex.greyCube);
    FREE(tex.intensity);
    tex.intensity = nullptr;
}

// Only records the setting: no retexturing is started here, so chunks keep their materials until
// something else retextures them.
void TrnTexMgrSetQuality(Terrain* terrain, uint32_t quality)
{
    terrain->tex.quality = quality;
    s_stageFlags = quality < 3 ? 0x180 : 0x2180;
}

uint32_t TrnTexMgrStageFlags(const Terrain*)
{
    return s_stageFlags;
}

// Drops the images a half-finished texture task has left behind. The pointers are cleared
// together, so calling it again is harmless.
void TrnTexMgrAbort(Terrain* terrain)
{
    TrnTexMgr& tex = terrain->tex;
    if (tex.lightMap)
        GrImageFree(tex.lightMap);
    if (tex.loResBuffer)
        GrImageFree(tex.loResBuffer);
    tex.lightMap = tex.loResBuffer = nullptr;
}

void TrnTexMgrForgetChunk(Terrain* terrain, TrnChunkRect rect)
{
    const Coord2u c = terrain->tex.cornersCoord;
    // The rectangle is half open: a chunk at x1 or y1 is outside it. The all-ones coordinate
    // matches no chunk, so the next TrnTexMgrCorners call builds its table afresh.
    if (c.x >= rect.x0 && c.x < rect.x1 && c.y >= rect.y0 && c.y < rect.y1)
        terrain->tex.cornersCoord = {0xFFFFFFFF, 0xFFFFFFFF};
}

// Gives one byte per cell of the chunk: its four corner numbers, two bits each, sorted by tile
// type with the lowest type in the low bits. One chunk's table is kept, so the pointer holds good
// only until another chunk is asked for.
const uint8_t* TrnTexMgrCorners(Terrain* terrain, Coord2u coord)
{
    TrnTexMgr& tex = terrain->tex;
    if (tex.cornersCoord.x == coord.x && tex.cornersCoord.y == coord.y)
        return tex.corners;
    const TrnMap& map = terrain->map;
    const unsigned x0 = coord.x * TRN_CHUNK_SIZE, y0 = coord.y * TRN_CHUNK_SIZE;
    for (unsigned r = 0; r < TRN_CHUNK_SIZE; ++r)
        for (unsigned c = 0; c < TRN_CHUNK_SIZE; ++c)
        {
            uint32_t type[4];
            // Corners 0 and 1 lie on the cell's own row, 2 and 3 on the next. The last row and
            // column of cells therefore read one vertex past the chunk.
            const unsigned sx[4] = {c, c + 1, c, c + 1}, sy[4] = {r, r, r + 1, r + 1};
            for (unsigned k = 0; k < 4; ++k)
            {
                const uint8_t id = map.tiles.Cell(x0 + sx[k], y0 + sy[k]);
                // An id outside the tile table counts as type 0 instead of reading past its end.
                type[k] = id < map.tileTable.Count() ? map.tileTable[id] : 0;
            }
            // The corners in ascending tile type; equal types keep corner order.
            uint8_t order[4] = {0, 1, 2, 3};
            // An insertion sort; the strict comparison is what keeps equal types in corner order.
            // Types 5, 2, 5, 1 give the order 3, 1, 0, 2, packed as 3 + (1 << 2) + (0 << 4) + (2
            // << 6) = 135.
            for (unsigned i = 1; i < 4; ++i)
                for (unsigned j = i; j > 0 && type[order[j - 1]] > type[order[j]]; --j)
                {
                    const uint8_t t = order[j];
                    order[j] = order[j - 1];
                    order[j - 1] = t;
                }
            tex.corners[r * TRN_CHUNK_SIZE + c] =
                (uint8_t)(order[0] | order[1] << 2 | order[2] << 4 | order[3] << 6);
        }
    tex.cornersCoord = coord;
    return tex.corners;
}

void TrnTexMgrSeed(Terrain* terrain, Coord2u coord)
{
    // The seed depends on the coordinate alone, so a chunk textured again gets the same random
    // sequence. The shift binds tighter than the exclusive or: chunk (3, 5) seeds with 196608 ^ 5
    // = 196613.
    RandomGenSeed(&terrain->tex.random, coord.x << 16 ^ coord.y);
}

// ---- The texture task ---------------------------------------------------------------------------

bool TrnTextureStep(Terrain* terrain, TrnTask* task, int64_t* units)
{
    ASSERT_TEXT(task, "task");
    TrnChunk* chunk = TrnChunkGet(terrain, task->coord);
    switch (task->phase)
    {
    case 0:
        // The chunk may have gone, or not be built, by the time its task comes up; the task is
        // then dropped without charge.
        if (!chunk || !ChunkIsBuilt(chunk))
        {
            TrnTaskComplete(&terrain->tasks, TASK_TEXTURE);
            return true;
        }
        // The level is fixed for the whole run, since the material stage sizes its textures by it
        // and writes it back to texLevel at the end.
        chunk->texLevelBuilding = chunk->texLevel;
        chunk->flags &= ~CHUNK_FLAG_TEXTURE_QUEUED;
        chunk->flags |= CHUNK_FLAG_TEXTURING;
        task->phase = 1;
        task->work = 0;
        return true;
    case 1: return TrnShadowStage(terrain, task, units);
    case 2: return TrnLightStage(terrain, task, units);
    case 3: return TrnBlendStage(terrain, task, units);
    case 4: return TrnMipStage(terrain, task, units);
    case 5:
        ASSERT_TEXT(chunk, "chunk");
        if (!IMaterialStage(terrain, task, chunk, units))
            return false;
        // The new material is only pending, so the chunk joins the install list to have it put in
        // place.
        TrnUpdateListOnce(&terrain->update.install, chunk, CHUNK_FLAG_AWAITING_INSTALL);
        chunk->flags &= ~CHUNK_FLAG_TEXTURING;
        TrnTaskComplete(&terrain->tasks, TASK_TEXTURE);
        return true;
    default: ASSERT_FAIL("No valid case for switch variable 'task->phase'");
    }
    return false;
}

// ---- Settings -----------------------------------------------------------------------------------

void TrnSetDisplayMode(Terrain* terrain, uint32_t mode)
{
    TrnAssertClient(terrain);
    if (terrain->tex.displayMode == mode)
        return;
    // IMakeMaterial reads the mode when a chunk reaches its last phase, so the change is made
    // between two flushes, and an unchanged mode returns early to spare both.
    TrnUpdateFlush(terrain);
    terrain->tex.displayMode = mode;
    IRetexture(terrain, 1);
    TrnUpdateFlush(terrain);
}

void TrnSetOverlayTexture(Terrain* terrain, HGrTexture texture)
{
    TrnAssertClient(terrain);
    HandleCloseSafe(terrain->tex.overlayTexture);
    // The terrain holds its own duplicate, so the caller keeps and closes its own handle. An empty
    // handle removes the overlay.
    terrain->tex.overlayTexture = texture ? HandleDuplicate(texture) : HGrTexture();
    IRetexture(terrain, 1);
}

void TrnSetWholeMapping(Terrain* terrain, bool on)
{
    TrnAssertClient(terrain);
    // The stored value is reduced to true or false before it is compared, so a call that changes
    // nothing costs no flush.
    if ((terrain->tex.wholeMapping != 0) == on)
        return;
    TrnUpdateFlush(terrain);
    terrain->tex.wholeMapping = on;
    IRetexture(terrain, 1);
    TrnUpdateFlush(terrain);
}

void TrnSetLightLevelA(Terrain* terrain, float level)
{
    TrnAssertClient(terrain);
    terrain->tex.lightA = level;
    IRetexture(terrain, 2);
}

void TrnSetLightLevelB(Terrain* terrain, float level)
{
    TrnAssertClient(terrain);
    terrain->tex.lightB = level;
    IRetexture(terrain, 2);
}

void TrnSetSunElevation(Terrain* terrain, float radians)
{
    TrnAssertClient(terrain);
    TrnTexMgr& tex = terrain->tex;
    tex.sunAngle = radians;
    // A unit vector in the x-z plane: 0 radians gives (1, 0, 0) and a quarter turn gives very
    // nearly (0, 0, 1).
    tex.lightDir = {std::cos(radians), 0.0f, std::sin(radians)};
    IRetexture(terrain, 2);
}

void TrnSetLightColor(Terrain* terrain, uint16_t color)
{
    TrnAssertClient(terrain);
    // The 16-bit colour fills both halves of the word: 0x1234 becomes 0x12341234.
    terrain->tex.lightColor = (uint32_t)color | (uint32_t)color << 16;
    IRetexture(terrain, 2);
}

void TrnSetLightColorRgb(Terrain* terrain, uint8_t r, uint8_t g, uint8_t b)
{
    const unsigned top = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float m = (float)top / 255.0f;
    unsigned c[3] = {r, g, b};
    // Colours whose largest channel is above 0.15 are scaled down to it, which keeps their
    // proportions; darker ones pass unchanged. The test also keeps black away from a division by
    // zero.
    if (m > 0.15f)
        for (unsigned& v : c)
            v = MathRoundU((float)v * (0.15f / m));
    const uint16_t packed =
        (uint16_t)(((c[0] * 31 + 128) / 255) << 11 | ((c[1] * 63 + 128) / 255) << 5 | (c[2] * 31 + 128) / 255);
    // Adding 128 before dividing by 255 rounds to the nearest step of 5, 6 and 5 bits. For 255,
    // 128, 0 the scaled channels are 38, 19, 0, which pack as 5, 5, 0, or 0x28A0.
    TrnSetLightColor(terrain, packed);
}

void TrnSetShine(Terrain* terrain, const char16_t* textureName, float strength, float scale, float normalScale,
                 float height)
{
    TrnAssertClient(terrain);
    TrnTexMgr& tex = terrain->tex;
    HandleCloseSafe(tex.shineTexture);
    tex.shineStrength = strength;
    tex.shineScale = scale;
    tex.normalScale = normalScale;
    tex.shineHeight = height;
    if (textureName && *textureName && tex.interactive)
        tex.shineTexture = GrTextureCreateFromFile(textureName, 0);
    // A zero scale gives a zero constant instead of a division by zero; height is guarded the same
    // way below, where a height of 10 gives -0.05.
    const float inverse = scale != 0 ? 1.0f / scale : 0.0f;
    ISetConstant("trnShinyScale", inverse, inverse, inverse, inverse);
    ISetConstant("trnShinyStrength", strength, strength, strength, strength);
    ISetConstant("trnShinyHeight", height != 0 ? -1.0f / (2.0f * height) : 0.0f, 0, 0, 0);
    ISetConstant("trnNScale", normalScale, 0, 0, 0);
    ISetConstant("trnConst0", 1, 0, 0, 0);
    ISetConstant("trnShinyStep", -0.472f, 17.857141f, -2.0f, 3.0f);
}

void TrnSetLightConstants(Terrain* terrain, uint32_t ambient, uint32_t diffuse, float ambientLevel, const Vec3& light,
                          float factor)
{
    TrnAssertClient(terrain);
    float a[3], d[3];
    for (unsigned k = 0; k < 3; ++k)
    {
        // The channels are taken from bits 16, 8 and 0 in turn.
        const unsigned shift = 16 - 8 * k;
        a[k] = (float)(ambient >> shift & 0xFF) / 255.0f * ambientLevel;
        const float v = a[k] + light.z * factor * (float)(diffuse >> shift & 0xFF) / 255.0f;
        // Only the sum is capped, and only from above. With an ambient of 0.2 and a full diffuse
        // of 1 the sum of 1.2 becomes 1.
        d[k] = v < 1.0f ? v : 1.0f;
    }
    ISetConstant("lightAmbient", a[0], a[1], a[2], 1);
    ISetConstant("lightDiffusePlusAmbient", d[0], d[1], d[2], 1);
}

void TrnSetTileTextures(Terrain* terrain, unsigned count, const char16_t* const* names)
{
    TrnAssertClient(terrain);
    TrnTexMgr& tex = terrain->tex;
    static const char16_t* const s_solid[1] = {u"SolidWhite"};
    // An empty list still yields one solid tile, so the atlas and the colour table are not left
    // without an entry.
    const bool solid = count == 0;
    if (solid)
    {
        count = 1;
        names = s_solid;
    }
    if (count > TRN_TILE_MAX_COUNT)
        count = TRN_TILE_MAX_COUNT;
    TArray<TrnTileTexture*> kept(16);
    for (unsigned i = 0; i < count; ++i)
    {
        TrnTileTexture* found = nullptr;
        for (TrnTileTexture*& tile : tex.tiles)
            if (tile && StrCmpI(tile->name.Ptr(), names[i]) == 0)
            {
                found = tile;
                // Taking the tile out of the old list saves it from the freeing loop below. A name
                // listed twice finds its tile once and gets a new one the second time, so no tile
                // stands in two slots.
                tile = nullptr;
                break;
            }
        if (!found)
            found = solid || !tex.interactive ? TrnTileMakeSolid(names[i]) : TrnTileLoad(names[i]);
        kept.Add(found);
    }
    // What remains here are tiles no longer wanted, and nulls where one was kept.
    for (TrnTileTexture* tile : tex.tiles)
        TrnTileFree(tile);
    tex.tiles.Clear();
    // The atlas is set up anew for the new count, so kept tiles have to be placed again along with
    // the new ones.
    TrnTileAtlasSetUp(terrain, count);
    tex.tileColors.SetCount(0);
    for (TrnTileTexture* tile : kept)
    {
        TrnTileAtlasPlace(&tex.atlas, tile);
        tex.tiles.Add(tile);
        // Added in step with tiles, so one index serves both arrays.
        tex.tileColors.Add(tile->averageColor);
    }
    IRetexture(terrain, 1);
}

// Finds the chunk that holds the sample and returns a duplicate of its light texture, which the
// caller must close. The result is empty while the chunk is absent or has no texture yet.
HGrTexture TrnGetLightTexture(Terrain* terrain, unsigned sampleX, unsigned sampleY, int* level)
{
    TrnAssertClient(terrain);
    ASSERT_TEXT(sampleX < terrain->dims.x && sampleY < terrain->dims.y,
                "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    const TrnChunk* chunk = TrnChunkGet(terrain, {sampleX / TRN_CHUNK_SIZE, sampleY / TRN_CHUNK_SIZE});
    // Set before the texture is checked, so the level is given even when the result is empty; -1
    // stands for no chunk.
    if (level)
        *level = chunk ? chunk->texLevel : -1;
    if (!chunk || !chunk->texture)
        return HGrTexture();
    return HandleDuplicate(chunk->texture);
}

const uint16_t* TrnGetTileColors(Terrain* terrain, unsigned* count)
{
    TrnAssertClient(terrain);
    *count = terrain->tex.tileColors.Count();
    // Points into the terrain's own array, so it should not be kept across TrnSetTileTextures,
    // which refills it.
    return terrain->tex.tileColors.Ptr();
}
