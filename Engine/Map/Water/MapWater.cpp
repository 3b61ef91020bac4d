// The water object: waves, the technique choice, procedural textures, materials, the disc and
// the per-frame parameters.
#include "Engine/Map/Water/MapWater.h"
#include "Engine/Map/Water/MapWaterShaders.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Img/ImgMem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr float TWO_PI = 6.2831855f;
constexpr uint32_t CAPS_PROGRAMMABLE = 0x200;
constexpr uint32_t CAPS_MULTITEXTURE = 0x100000;
constexpr uint32_t CAPS_SHADERS_A = 0x8000;
constexpr uint32_t CAPS_SHADERS_B = 0x2000000;
constexpr uint32_t METRIC_VIDEO_MEMORY = 25;
constexpr int32_t WATER_LAYER = 7;

// Phase speeds and weights of three sine waves that lift the surface. The weights add up to 1.5,
// which MapWaterUpdate doubles, so the height stays within 3 times the wave amplitude of the
// level.
constexpr float s_waveSpeeds[3] = {0.28611958f, 0.93360859f, 2.3271058f};
constexpr float s_waveWeights[3] = {0.75f, 0.5f, 0.25f};

const WaterParams s_defaultParams = {0.0f,  28072.0f, 1.0f,      1.0f,      1.0f,
                                     1.0f,  1.0f,     1.0f,      0.5f,      0.0f,
                                     0.5f,  0.707107f, 0.707107f, {0xd0, 0xb0, 0x80, 0xc0}, {0x80, 0x80, 0x80, 0x60}};

// What each technique uses (the columns of its table row).
struct ITechniqueUse
{
    bool reflection, color, noise, perturbation, fresnel, specular, constants, patternStages, sunHighlight;
};
// Indexed by technique number. Row 0 uses none of these and serves as the fallback; IBuild drops
// the textures whose column is false.
constexpr ITechniqueUse s_uses[MAP_WATER_TECHNIQUES] = {
    {false, false, false, false, false, false, false, false, false},
    {true, true, true, false, false, false, false, true, false},
    {true, true, false, true, false, false, false, true, false},
    {true, false, false, true, true, false, true, true, false},
    {true, false, false, true, true, true, true, true, true},
};

} // namespace

// Settings and clocks live beside the graphics made from them. An empty model means that the
// graphics have to be built, which the next MapWaterUpdate does; IInvalidate brings this state
// about while names, quality and clocks stay.
struct MapWater
{
    uint32_t constIds[4] = {}; // waterAbsorption, waterFresnel, waterPattern, waterSpecularColor
    uint32_t scrollIds[2] = {}; // the built-in material's waterWaveScroll, waterPatternScroll
    bool constIdsSet = false;
    // An entry is cleared when the device lacks the capability or refuses the material. Nothing
    // here sets it back, so the choice does not fall on that technique again.
    uint32_t techniqueAllowed[MAP_WATER_TECHNIQUES] = {1, 1, 1, 1, 1};
    // The colour held by colorTexture, in the byte order blue, green, red, alpha. IFrame compares
    // against it to see whether the texture must change.
    uint8_t color[4] = {0xc0, 0xc0, 0xc0, 0xc0};
    float size = 28072.0f;
    // Technique 1 fills one entry per noise layer; the others use entry 0.
    HGrMaterial material[MAP_WATER_NOISE_LAYERS];
    HGrModel model;
    std::u16string noiseNames; // 32 names, each ended by a zero, or empty
    std::u16string patternName;
    std::u16string perturbationName;
    HGrMaterialProgram pixelPrograms[2];
    uint32_t reflectQuality = 0;
    float surfaceZ = 0;
    uint32_t technique = MAP_WATER_NO_TECHNIQUE;
    HGrTexture colorTexture;
    HGrTexture fresnelTexture;
    HGrTexture noiseTexture[MAP_WATER_NOISE_LAYERS];
    HGrTexture patternTexture;
    HGrTexture perturbationTexture;
    HGrTexture reflectionTarget;
    uint32_t reflectionWidth = 0, reflectionHeight = 0;
    HGrTexture specularTexture;
    uint32_t enabled = 1;
    HGrMaterialProgram vertexPrograms[2];

    float wavePhase[3] = {};
    float waveScroll[2] = {};
    float patternScroll[2] = {};
    // Counts in layers, from 0 up to 32, not in seconds.
    float noiseClock = 0;
    uint32_t noiseLayer = 0;
};

namespace
{

// Memory order is blue, green, red, alpha: {0xd0, 0xb0, 0x80, 0xc0} becomes 0xc080b0d0.
uint32_t IArgb(const uint8_t bgra[4])
{
    return (uint32_t)bgra[3] << 24 | (uint32_t)bgra[2] << 16 | (uint32_t)bgra[1] << 8 | bgra[0];
}

// Handles are reset after closing because IBuild asserts that several of them are empty. The
// shader programs are left alone: they depend on no setting and are closed in MapWaterDestroy.
void IFreeGraphics(MapWater* w)
{
    for (HGrMaterial& m : w->material)
    {
        HandleCloseSafe(m);
        m = HGrMaterial();
    }
    for (HGrTexture* t : {&w->colorTexture, &w->fresnelTexture, &w->patternTexture, &w->perturbationTexture,
                          &w->reflectionTarget, &w->specularTexture})
    {
        HandleCloseSafe(*t);
        *t = HGrTexture();
    }
    for (HGrTexture& t : w->noiseTexture)
    {
        HandleCloseSafe(t);
        t = HGrTexture();
    }
    w->reflectionWidth = w->reflectionHeight = 0;
}

// Closes the model, frees textures and materials: the next update builds everything anew.
void IInvalidate(MapWater* w)
{
    HandleCloseSafe(w->model);
    w->model = HGrModel();
    w->technique = MAP_WATER_NO_TECHNIQUE;
    IFreeGraphics(w);
}

unsigned IFullChain(unsigned width, unsigned height)
{
    // Counted on the longer side: 256 x 4 gives 8 + 1 = 9 levels, down to a single texel.
    return MathHighBitPos(width > height ? width : height) + 1;
}

// The fresnel ramp: 8-bit alpha, 256 x 4, every level; column i of a level w wide holds
// 255 / (1 + i / w)^8.
HGrTexture IMakeFresnel()
{
    const Coord2u dims = {256, 4};
    const unsigned levels = IFullChain(dims.x, dims.y);
    void** bits = ImgMemAlloc(GR_FORMAT_A8, dims, levels, nullptr);
    for (unsigned l = 0; l < levels; ++l)
    {
        // The 4 rows are used up after two halvings while the width goes on to level 8, so each
        // side is held at 1 or more.
        const unsigned w = std::max(dims.x >> l, 1u), h = std::max(dims.y >> l, 1u);
        uint8_t* row = (uint8_t*)bits[l];
        // The rows of a level are equal. Halfway along the top level 1.5^8 is about 25.6, and 255
        // / 25.6 is stored as 9.
        for (unsigned y = 0; y < h; ++y)
            for (unsigned i = 0; i < w; ++i)
                row[y * w + i] = (uint8_t)MathFloorU(255.0f / std::pow(1.0f + (float)i / (float)w, 8.0f));
    }
    return GrTextureCreate(bits, GR_FORMAT_A8, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The specular spot: 8-bit luminance, 256 x 256, every level; 255 (1 - d / 0.6)^8 clamped, d the
// distance from the middle in texture units.
HGrTexture IMakeSpecular()
{
    const Coord2u dims = {256, 256};
    const unsigned levels = IFullChain(dims.x, dims.y);
    void** bits = ImgMemAlloc(GR_FORMAT_L8, dims, levels, nullptr);
    for (unsigned l = 0; l < levels; ++l)
    {
        const unsigned w = std::max(dims.x >> l, 1u);
        uint8_t* texel = (uint8_t*)bits[l];
        for (unsigned j = 0; j < w; ++j)
            for (unsigned i = 0; i < w; ++i)
            {
                const float x = (float)i / (float)w - 0.5f, y = (float)j / (float)w - 0.5f;
                const float d = std::sqrt(x * x + y * y);
                // Past d = 0.6 the base is negative; the even whole exponent keeps the result
                // defined and tiny, so the corners come out 0. At d = 0.06 the value is 255 x
                // 0.43, stored as 109.
                const float v = 255.0f * std::pow(1.0f - d / 0.6f, 8.0f);
                *texel++ = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    }
    return GrTextureCreate(bits, GR_FORMAT_L8, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The generated perturbation: signed two-channel bump, 256 x 256, every level, four crossing
// waves whose amplitude falls by a quarter per level.
HGrTexture IMakePerturbation()
{
    const Coord2u dims = {256, 256};
    const unsigned levels = IFullChain(dims.x, dims.y);
    void** bits = ImgMemAlloc(GR_FORMAT_VU88, dims, levels, nullptr);
    float a = 1;
    for (unsigned l = 0; l < levels; ++l, a *= 0.75f)
    {
        const unsigned w = std::max(dims.x >> l, 1u);
        int8_t* texel = (int8_t*)bits[l];
        for (unsigned j = 0; j < w; ++j)
            for (unsigned i = 0; i < w; ++i)
            {
                const float x = (float)i / (float)w - 0.5f, y = (float)j / (float)w - 0.5f;
                // The four amplitudes add up to 32 + 32 + 24 + 24 = 112 at the top level, which
                // fits a signed byte even where the waves all peak. The cosine sum goes to the
                // first channel, the sine sum to the second.
                const float s1 = (0.85f * y - x) * 80, s2 = (y + x) * 55, s3 = (y + x) * 140,
                            s4 = (0.85f * x - y) * 150;
                *texel++ = (int8_t)MathRound(32 * a * std::cos(s2) + 32 * a * std::cos(s1) + 24 * a * std::cos(s3) +
                                             24 * a * std::cos(s4));
                *texel++ = (int8_t)MathRound(32 * a * std::sin(s2) + 32 * a * std::sin(s1) + 24 * a * std::sin(s3) +
                                             24 * a * std::sin(s4));
            }
    }
    return GrTextureCreate(bits, GR_FORMAT_VU88, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrTexture ISolid(uint32_t argb)
{
    return GrTextureCreateSolidColor(&argb);
}

// The disc: the centre, then 16 rings of 24 vertices (the first and last of a ring coincide) at
// radius (k / 15)^2 x size; a fan, then two triangles per ring cell.
HGrGeoset IMakeDisc(float size)
{
    struct Vertex
    {
        float x, y, z, nx, ny, nz;
    };
    std::vector<Vertex> vertices;
    // One centre and 16 x 24 ring vertices make 385.
    vertices.reserve(385);
    vertices.push_back({0, 0, 0, 0, 0, -1});
    for (unsigned k = 0; k < 16; ++k)
    {
        // The square crowds the rings around the centre: ring 0 lies on it, ring 1 is at size /
        // 225, and ring 14 is already at 196 / 225 of the size.
        const float r = ((float)k / 15) * ((float)k / 15) * size;
        for (unsigned i = 0; i < 24; ++i)
        {
            // Dividing by 23 instead of 24 brings the last vertex of a ring round to the first, so
            // the cells below need no wrap of their index.
            const float angle = TWO_PI * (float)i / 23;
            vertices.push_back({r * std::cos(angle), r * std::sin(angle), 0, 0, 0, -1});
        }
    }
    // Index of vertex i of ring k, after the centre at 0: ring 2, vertex 3 is 1 + 48 + 3 = 52.
    const auto v = [](unsigned k, unsigned i) { return (uint16_t)(1 + 24 * k + i); };
    std::vector<uint16_t> indices;
    // 24 fan triangles give 72 indices, and 15 x 23 cells of 6 give 2070.
    indices.reserve(2142);
    for (unsigned i = 0; i < 23; ++i)
        indices.insert(indices.end(), {0, v(0, i + 1), v(0, i)});
    indices.insert(indices.end(), {0, v(0, 0), v(0, 23)});
    for (unsigned k = 0; k < 15; ++k)
        for (unsigned i = 0; i < 23; ++i)
            indices.insert(indices.end(), {v(k, i), v(k, i + 1), v(k + 1, i + 1), v(k, i), v(k + 1, i + 1),
                                           v(k + 1, i)});
    return GrGeosetCreate((unsigned)vertices.size(), GR_FVF_POSITION | GR_FVF_NORMAL, vertices.data(),
                          (unsigned)indices.size(), indices.data(), 0);
}

// Re-makes the reflection target when its size changes; true when it did.
bool IReflectionTarget(MapWater* w)
{
    // With less video memory than the limit the low quality is used. The stored setting is not
    // touched, so MapWaterGetReflectQuality still reports what was asked for.
    uint32_t quality = w->reflectQuality;
    if (GrDeviceGetMetric(HGrDevice(), METRIC_VIDEO_MEMORY) < 0x4000000)
        quality = 0;
    uint32_t width, height;
    MapWaterReflectionSize(GrDeviceGetMetric(HGrDevice(), GR_METRIC_WIDTH),
                           GrDeviceGetMetric(HGrDevice(), GR_METRIC_HEIGHT), quality, &width, &height);
    // No target counts as settled when the size is zero; otherwise a tiny back buffer would report
    // a change on each update. A missing target of real size is tried again.
    if (width == w->reflectionWidth && height == w->reflectionHeight && (w->reflectionTarget || !width))
        return false;
    HandleCloseSafe(w->reflectionTarget);
    w->reflectionTarget = HGrTexture();
    w->reflectionWidth = width;
    w->reflectionHeight = height;
    // A back buffer under 2 x 2 gives no size: no target, and the water asks for no reflection.
    if (width && height)
        w->reflectionTarget = GrTextureCreateRenderTarget({width, height}, 0);
    return true;
}

// Material `index` of a technique (1: per noise layer; the others only 0).
HGrMaterial IMakeMaterial(MapWater* w, uint32_t technique, unsigned index)
{
    // The textures must be in place before this is called. An empty handle is how the device's
    // refusal reaches IBuild, which then tries a lower technique.
    const uint32_t caps = GrDeviceGetMetric(HGrDevice(), GR_METRIC_CAPS);
    switch (technique)
    {
    case 0:
    {
        const int32_t op = 0;
        return GrMaterialCreate(1, &w->patternTexture, &op, nullptr, nullptr, nullptr, 0, 0);
    }
    case 1:
    {
        // The order fixes the stage numbers that IFrame relies on: 1 takes the projected
        // reflection and 2 the pattern transform in the techniques that have these.
        const HGrTexture textures[4] = {w->reflectionTarget, w->colorTexture, w->patternTexture,
                                        w->noiseTexture[index]};
        const int32_t ops[4] = {0, 7, 3, 13}; // load, blend by alpha, add, modulate
        return GrMaterialCreate(4, textures, ops, nullptr, nullptr, nullptr, 0, 0);
    }
    case 2:
    {
        const HGrTexture textures[3] = {w->reflectionTarget, w->colorTexture, w->patternTexture};
        const int32_t ops[3] = {0, 7, 3};
        return GrMaterialCreate(3, textures, ops, nullptr, nullptr, nullptr, 0, 0);
    }
    case 3:
    case 4:
        if (caps & CAPS_PROGRAMMABLE)
        {
            const unsigned passes = technique == 4 ? 2 : 1;
            // The seven textures are split by pass, four for the first and three for the second.
            // Technique 3 has one pass and so uses the first four.
            const uint32_t counts[2] = {4, 3};
            const HGrTexture textures[7] = {w->perturbationTexture, w->reflectionTarget, w->fresnelTexture,
                                            w->patternTexture,      w->perturbationTexture, w->specularTexture,
                                            w->fresnelTexture};
            const int32_t frameBlend[2] = {0, 0};
            return GrMaterialCreateProgram(passes, w->pixelPrograms, w->vertexPrograms, counts, textures, nullptr,
                                           nullptr, nullptr, frameBlend, 0, 0);
        }
        else
        {
            const HGrTexture textures[4] = {w->perturbationTexture, w->reflectionTarget, w->fresnelTexture,
                                            w->patternTexture};
            static const uint32_t s_slots[4] = {0, 1, 2, 3};
            return GrMaterialCreateFromData(sizeof(g_shaderWaterMaterial), g_shaderWaterMaterial, 4, textures, 4,
                                            s_slots, 0);
        }
    }
    ASSERT_TEXT(false, "No valid case for switch variable 'm_technique'");
    return HGrMaterial();
}

void IMakePrograms(MapWater* w)
{
    // Made once and kept through IInvalidate. The first handle speaks for all four.
    if (w->pixelPrograms[0])
        return;
    w->pixelPrograms[0] = GrMaterialProgramCreate(0, sizeof(g_shaderWaterPs1), g_shaderWaterPs1,
                                                  g_shaderWaterPs1ConstCount, g_shaderWaterPs1Consts);
    w->pixelPrograms[1] = GrMaterialProgramCreate(0, sizeof(g_shaderWaterPs2), g_shaderWaterPs2,
                                                  g_shaderWaterPs2ConstCount, g_shaderWaterPs2Consts);
    w->vertexPrograms[0] = GrMaterialProgramCreate(1, sizeof(g_shaderWaterVs1), g_shaderWaterVs1,
                                                   g_shaderWaterVs1ConstCount, g_shaderWaterVs1Consts);
    w->vertexPrograms[1] = GrMaterialProgramCreate(1, sizeof(g_shaderWaterVs2), g_shaderWaterVs2,
                                                   g_shaderWaterVs2ConstCount, g_shaderWaterVs2Consts);
}

void IMakeModel(MapWater* w)
{
    const HGrGeoset disc = IMakeDisc(w->size);
    w->model = GrModelCreate(1, &disc, &w->material[0], nullptr, nullptr);
    // Our handle to the disc is closed once the model is made from it.
    HandleClose(disc);
    GrModelSetLayer(w->model, WATER_LAYER);
    // The new model starts with material 0, so the remembered layer must say so. With an old
    // number IFrame could take the right layer for already set.
    w->noiseLayer = 0;
}

void IMakeTechniqueMaterials(MapWater* w)
{
    // Fills gaps only: in IBuild the material that passed the trial is already in entry 0 and is
    // not made twice.
    if (!w->material[0])
        w->material[0] = IMakeMaterial(w, w->technique, 0);
    if (w->technique == 1)
        for (unsigned i = 1; i < MAP_WATER_NOISE_LAYERS; ++i)
            if (!w->material[i])
                w->material[i] = IMakeMaterial(w, 1, i);
}

// Expects the emptied state that IInvalidate leaves. Textures for all techniques are made first
// because it is not known which one the device will take; those the chosen one does not use are
// closed at the end.
void IBuild(MapWater* w, uint32_t wanted)
{
    const uint32_t argb = IArgb(w->color);
    w->colorTexture = GrTextureCreateSolidColorEx(&argb, 64);
    ASSERT_TEXT(!w->fresnelTexture, "!m_textureFresnel");
    w->fresnelTexture = IMakeFresnel();
    const char16_t* name = w->noiseNames.c_str();
    for (unsigned layer = 0; layer < MAP_WATER_NOISE_LAYERS; ++layer)
    {
        ASSERT_TEXT(!w->noiseTexture[layer], "!m_textureNoise[layer]");
        if (w->noiseNames.empty())
            w->noiseTexture[layer] = ISolid(0xff808080);
        else
        {
            w->noiseTexture[layer] = GrTextureCreateFromFile(name, 0);
            // Steps over the name and its closing zero. MapWaterCreate has stored exactly one name
            // per layer, so the walk ends with the string.
            name += std::char_traits<char16_t>::length(name) + 1;
        }
    }
    w->patternTexture =
        w->patternName.empty() ? ISolid(0xff000000) : GrTextureCreateFromFile(w->patternName.c_str(), 0);
    ASSERT_TEXT(!w->perturbationTexture, "!m_texturePerturbation");
    w->perturbationTexture = w->perturbationName.empty() ? IMakePerturbation()
                                                         : GrTextureCreateFromFile(w->perturbationName.c_str(), 0);
    // Comes before the trials below, since the materials of techniques 1 to 4 are made with the
    // target.
    IReflectionTarget(w);
    ASSERT_TEXT(!w->specularTexture, "!m_textureSpecular");
    w->specularTexture = IMakeSpecular();
    IMakePrograms(w);

    // The highest allowed technique up to the wanted one whose material the device takes.
    for (uint32_t t = wanted; t >= 1 && w->technique == MAP_WATER_NO_TECHNIQUE; --t)
    {
        // A reflecting technique needs the reflection target: without one (a tiny back buffer)
        // it is passed over, not disallowed.
        if (!w->techniqueAllowed[t] || (s_uses[t].reflection && !w->reflectionTarget))
            continue;
        const HGrMaterial material = IMakeMaterial(w, t, 0);
        if (material)
        {
            // The trial material is kept, and setting the technique ends the loop. If 4 is wanted
            // and the device refuses 4 and 3, both are marked not allowed and 2 is tried next.
            w->material[0] = material;
            w->technique = t;
        }
        else
            w->techniqueAllowed[t] = 0;
    }
    // Technique 0 shows the pattern texture alone, which is why that texture has no column in the
    // table and is kept in every case.
    if (w->technique == MAP_WATER_NO_TECHNIQUE)
        w->technique = 0;
    IMakeTechniqueMaterials(w);

    // Textures the chosen technique does not use.
    const ITechniqueUse& use = s_uses[w->technique];
    const auto drop = [](HGrTexture* t) {
        HandleCloseSafe(*t);
        *t = HGrTexture();
    };
    if (!use.color)
        drop(&w->colorTexture);
    if (!use.noise)
        for (HGrTexture& t : w->noiseTexture)
            drop(&t);
    if (!use.perturbation)
        drop(&w->perturbationTexture);
    if (!use.fresnel)
        drop(&w->fresnelTexture);
    if (!use.specular)
        drop(&w->specularTexture);
    if (!use.reflection)
    {
        drop(&w->reflectionTarget);
        w->reflectionWidth = w->reflectionHeight = 0;
    }
    IMakeModel(w);
}

void ISelectTechnique(MapWater* w, const WaterParams& p)
{
    // The parameters ask for the richest technique they need; 0 is not asked for and comes up as a
    // fallback.
    const uint32_t wanted = p.fresnel > 0 && p.specular != 0 ? 4 : p.fresnel > 0 ? 3 : p.pattern2Scale > 0 ? 2 : 1;
    // A technique once refused is no longer allowed, so wanting it still does not cause a rebuild
    // on every update. A new size does, because the disc is made to that size.
    if ((wanted != w->technique && w->techniqueAllowed[wanted]) || p.size != w->size)
    {
        IInvalidate(w);
        w->size = p.size;
    }
    const uint32_t caps = GrDeviceGetMetric(HGrDevice(), GR_METRIC_CAPS);
    // The capability tests stand before IBuild so that its loop passes over what the device cannot
    // do. Without both shader bits a wish for 4 or 3 ends at 2 or lower.
    if (!(caps & CAPS_MULTITEXTURE))
        for (uint32_t t = 1; t < MAP_WATER_TECHNIQUES; ++t)
            w->techniqueAllowed[t] = 0;
    if (!(caps & CAPS_SHADERS_A) || !(caps & CAPS_SHADERS_B))
        w->techniqueAllowed[3] = w->techniqueAllowed[4] = 0;

    if (w->model)
    {
        // The materials refer to the old target, and the model to the old materials, so both are
        // made again when the target changes. The other textures are kept.
        if (s_uses[w->technique].reflection && IReflectionTarget(w))
        {
            for (HGrMaterial& m : w->material)
            {
                HandleCloseSafe(m);
                m = HGrMaterial();
            }
            HandleCloseSafe(w->model);
            w->model = HGrModel();
            if (w->reflectionTarget)
                IMakeTechniqueMaterials(w);
            else
            {
                // The back buffer became too small to reflect: the pattern alone until it grows.
                w->technique = 0;
                w->material[0] = IMakeMaterial(w, 0, 0);
            }
            IMakeModel(w);
        }
        return;
    }
    IBuild(w, wanted);
}

// Projective texture transform `index`: the view window at unit depth, (-a, -b, a, b) for the
// projection's ratios, mapped onto the texture, then scaled and offset.
void IProjectiveStage(HGrModel model, unsigned index, const Vec2& offset, const Vec2& scale)
{
    float a, b;
    GrTransformGetProjectionRatios(&a, &b);
    // Written as a negated comparison so that a value that is not a number is turned away too.
    if (!(a > 0) || !(b > 0))
        return; // not a perspective: nothing to project through
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMapRect(GR_TRANSFORM_TEXTURE, {-a, -b, a, b}, {0, 0, 1, 1}, offset, scale, 1);
    GrModelSetTextureTransform(model, index);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Stage 1 looks up the reflection target where the surface point lies on the screen. With the
// sun highlight (technique 4) stage 3 centres the specular spot on the screen point of the sun's
// reflection: the point `size` units from the camera towards the sun, mirrored in the surface.
// False when there is no spot to draw: the reflection lies behind the eye (projected, it would
// land mirrored on the screen) or the spot has no size.
bool IReflectionStages(MapWater* w, const Vec3& camPos, const Vec3& sunDir, float reflectScale)
{
    // Leaves early for techniques without the highlight, after the reflection stage has been set
    // for those that reflect.
    IProjectiveStage(w->model, 1, {0, 0}, {1, 1});
    if (!s_uses[w->technique].sunHighlight)
        return false;
    Vec3 sun = {camPos.x - w->size * sunDir.x, camPos.y - w->size * sunDir.y, camPos.z - w->size * sunDir.z};
    // Mirrors the height in the surface: with the surface at 10, a point at 100 goes to -80.
    sun.z = 2 * w->surfaceZ - sun.z;
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, &sun);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, 0, 1, &sun);
    if (!(sun.z > 0) || !(reflectScale > 0))
        return false;
    const float sx = sun.x / sun.z, sy = sun.y / sun.z;
    // Reached with a positive reflectScale only, so the division holds. A scale of 0.5 gives c =
    // 1, and smaller scales give a larger c. The offset is multiplied by c to keep the spot on the
    // sun's point.
    const float c = 1 / (2 * reflectScale);
    IProjectiveStage(w->model, 3, {-c * sx / 2, -c * sy / 2}, {c, c});
    return true;
}

// The second pattern transform of the stages that read the pattern again at a finer scale.
void ISecondPattern(MapWater* w, float pattern2Scale)
{
    static const unsigned s_stages[3][3] = {{2}, {1, 0}, {1, 0, 3}};
    static const unsigned s_counts[3] = {1, 2, 3};
    // Valid from technique 2 up, which the caller checks; for a lower one the unsigned row would
    // wrap far outside the tables. Technique 3 uses row 1, stages 1 and 0.
    const unsigned row = w->technique - 2;
    const float k = 0.04f * pattern2Scale;
    GrTransformPush(GR_TRANSFORM_PERTURB);
    GrTransformSetIdentity(GR_TRANSFORM_PERTURB);
    GrTransformScaleVector(GR_TRANSFORM_PERTURB, {k, k, k});
    for (unsigned i = 0; i < s_counts[row]; ++i)
        GrModelSetPerturbationTransform(w->model, s_stages[row][i]);
    GrTransformPop(GR_TRANSFORM_PERTURB, 1);
}

void ISetConstant(uint32_t id, float x, float y, float z, float a)
{
    const float value[4] = {x, y, z, a};
    GrDeviceSetShaderConstant(HGrDevice(), id, value);
}

void IFrame(MapWater* w, float dt, const Vec3& camPos, const Vec3& sunDir, const uint8_t sun[3],
            const WaterParams& p)
{
    const ITechniqueUse& use = s_uses[w->technique];
    GrModelSetColor(w->model, IArgb(p.tint));
    // With both alphas at zero there is nothing to see. The flag keeps the model out of
    // MapWaterCollectModel and stops the request for a reflection; the scrolls and the noise clock
    // stand still meanwhile.
    if (p.absorption[3] == 0 && p.tint[3] == 0)
    {
        w->enabled = 0;
        return;
    }
    w->enabled = 1;

    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, w->surfaceZ});
    GrModelSetTransform(w->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelUpdateFrustum(w->model); // drawn in the frame's view

    // Stage 0: the wave scroll.
    w->waveScroll[0] += 0.01f * dt * p.waveSpeed * p.windX;
    // The scroll is added up frame by frame, not computed from the time, so a change of wind or
    // speed alters the pace without a jump.
    w->waveScroll[1] += 0.01f * dt * p.waveSpeed * p.windY;
    const float waveScale = 0.00025f * p.waveScale;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {w->waveScroll[0], w->waveScroll[1], 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE, waveScale);
    GrModelSetTextureTransform(w->model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

    const bool sunSpot = use.reflection && IReflectionStages(w, camPos, sunDir, p.reflectScale);

    // The pattern stages.
    float patternScale = 0.001f * p.patternScale;
    if (use.patternStages && w->technique >= 2)
    {
        // Runs against the wave scroll, with the opposite sign and twice the factor. Technique 1
        // keeps its pattern still and at the larger scale of 0.001.
        w->patternScroll[0] -= 0.02f * dt * p.patternSpeed * p.windX;
        w->patternScroll[1] -= 0.02f * dt * p.patternSpeed * p.windY;
        patternScale = 0.0005f * p.patternScale;
    }
    if (use.patternStages)
    {
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        if (w->technique >= 2)
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, {w->patternScroll[0], w->patternScroll[1], 0});
        // A scale of zero would draw all coordinates together into one point, so the transform is
        // left unscaled then.
        if (patternScale > 0)
            GrTransformScale(GR_TRANSFORM_TEXTURE, patternScale);
        GrModelSetTextureTransform(w->model, 2);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    if (use.patternStages && w->technique >= 2)
        ISecondPattern(w, p.pattern2Scale);

    // The absorption colour, alpha kept inside 1..254.
    uint8_t absorption[4] = {p.absorption[0], p.absorption[1], p.absorption[2], p.absorption[3]};
    absorption[3] = absorption[3] < 1 ? 1 : absorption[3] > 254 ? 254 : absorption[3];
    // The new colour is copied into the existing texture because the materials already refer to
    // it; replacing the handle would leave them with the old one. An unchanged colour costs
    // nothing.
    if (use.color && memcmp(absorption, w->color, 4) != 0)
    {
        memcpy(w->color, absorption, 4);
        const uint32_t argb = IArgb(absorption);
        const HGrTexture solid = GrTextureCreateSolidColorEx(&argb, 64);
        GrTextureBlt(w->colorTexture, {0, 0}, solid, 0);
        HandleClose(solid);
    }

    if (use.constants)
    {
        // The ids are looked up once, on the first frame of a technique with constants, and kept
        // for the life of the object.
        if (!w->constIdsSet)
        {
            w->constIds[0] = GrMatConstGetId("waterAbsorption");
            w->constIds[1] = GrMatConstGetId("waterFresnel");
            w->constIds[2] = GrMatConstGetId("waterPattern");
            w->constIds[3] = GrMatConstGetId("waterSpecularColor");
            w->scrollIds[0] = GrMatConstGetId("waterWaveScroll");
            w->scrollIds[1] = GrMatConstGetId("waterPatternScroll");
            w->constIdsSet = true;
        }
        // The bytes are stored blue first and the shader takes red first, hence the order 2, 1, 0.
        ISetConstant(w->constIds[0], absorption[2] / 255.0f, absorption[1] / 255.0f, absorption[0] / 255.0f,
                     absorption[3] / 255.0f);
        ISetConstant(w->constIds[2], p.tint[2] / 255.0f, p.tint[1] / 255.0f, p.tint[0] / 255.0f, p.tint[3] / 255.0f);
        ISetConstant(w->constIds[1], p.fresnel, p.fresnel, p.fresnel, p.fresnel);
        // Without a spot this frame the highlight adds nothing.
        const float specular = sunSpot ? p.specular : 0.0f;
        if (w->technique == 4)
            ISetConstant(w->constIds[3], specular * sun[2] / 255.0f, specular * sun[1] / 255.0f,
                         specular * sun[0] / 255.0f, 1);
        // The built-in material computes its coordinates from the position with these.
        ISetConstant(w->scrollIds[0], w->waveScroll[0], w->waveScroll[1], waveScale, 0);
        ISetConstant(w->scrollIds[1], w->patternScroll[0], w->patternScroll[1], patternScale, 0);
    }

    // Technique 1 cycles its 32 noise layers every 3 seconds.
    if (w->technique == 1 && p.patternScale != 0)
    {
        // At 32 / 3 layers a second, a frame of 0.5 s moves the clock by 5.33. The remainder keeps
        // it below 32, and the mask keeps the index inside the table.
        w->noiseClock = std::fmod(w->noiseClock + dt * 32 / 3, 32.0f);
        const uint32_t layer = MathFloorU(w->noiseClock) & 31;
        if (layer != w->noiseLayer)
        {
            ASSERT_TEXT(w->material[layer], "m_material[layer]");
            GrModelSetMaterial(w->model, 0, w->material[layer]);
            w->noiseLayer = layer;
        }
    }
}

} // namespace

const WaterParams& MapWaterGetDefaultParams()
{
    return s_defaultParams;
}

void MapWaterReflectionSize(uint32_t backWidth, uint32_t backHeight, uint32_t quality, uint32_t* width,
                            uint32_t* height)
{
    // The low quality halves the size, so a side of 1 would come out as 0.
    if (backWidth < 2 || backHeight < 2)
    {
        *width = *height = 0;
        return;
    }
    // Powers of two not above the back buffer: 1920 x 1080 gives 1024 x 1024, which becomes 1024 x
    // 512 in high quality and 512 x 256 in low.
    uint32_t w = 1u << MathHighBitPos(backWidth), h = 1u << MathHighBitPos(backHeight);
    if (quality)
    {
        w = std::min(w, 1024u);
        h = std::min(h, 512u);
    }
    else
    {
        w = std::min(w / 2, 512u);
        h = std::min(h / 2, 256u);
    }
    // The height is held to the width and the width to 8 times the height: 256 x 512 becomes 256 x
    // 256, and 1024 x 64 becomes 512 x 64.
    if (w < h)
        h = w;
    else if (8 * h < w)
        w = 8 * h;
    *width = w;
    *height = h;
}

MapWater* MapWaterCreateEmpty()
{
    return new MapWater;
}

// Checks the names before the object is allocated, so a short list returns null with nothing to
// free. Null for the names is allowed and gives grey noise layers.
MapWater* MapWaterCreate(unsigned bytes, const void* payload, const char16_t* noiseNames)
{
    std::u16string names;
    if (noiseNames)
    {
        const char16_t* name = noiseNames;
        for (unsigned i = 0; i < MAP_WATER_NOISE_LAYERS; ++i)
        {
            if (!*name)
            {
                LogMsg(LOG_ERROR, "Water: %u of %u noise texture names.", i, MAP_WATER_NOISE_LAYERS);
                return nullptr;
            }
            const size_t length = std::char_traits<char16_t>::length(name);
            // The closing zero is copied too, since IBuild finds the next name by it.
            names.append(name, length + 1);
            name += length + 1;
        }
    }
    MapWater* water = new MapWater;
    water->noiseNames = std::move(names);
    // No payload means high quality. Otherwise the first four bytes must read 1 in little-endian
    // order and the fifth gives the setting: 01 00 00 00 01 turns it on. Other payloads leave it
    // at 0.
    if (bytes == 0)
        water->reflectQuality = 1;
    else if (bytes >= 5 && LeLoad32((const uint8_t*)payload) == 1)
        water->reflectQuality = ((const uint8_t*)payload)[4] != 0;
    return water;
}

void MapWaterDestroy(MapWater* water)
{
    if (!water)
        return;
    IInvalidate(water);
    // IInvalidate does not close the programs, so they are closed here before the object goes.
    for (HGrMaterialProgram* p : {&water->pixelPrograms[0], &water->pixelPrograms[1], &water->vertexPrograms[0],
                                  &water->vertexPrograms[1]})
        HandleCloseSafe(*p);
    delete water;
}

void MapWaterSetPatternTexture(MapWater* water, const char16_t* name)
{
    // The texture is made from the name in IBuild, so the graphics are thrown away and the next
    // update loads the new one. A null name brings back the built-in substitute.
    IInvalidate(water);
    water->patternName = name ? name : u"";
}

void MapWaterSetPerturbationTexture(MapWater* water, const char16_t* name)
{
    IInvalidate(water);
    water->perturbationName = name ? name : u"";
}

void MapWaterSetReflectQuality(MapWater* water, uint32_t quality)
{
    // An unchanged quality returns before the invalidation, which would otherwise cost a full
    // rebuild.
    if (quality == water->reflectQuality)
        return;
    water->reflectQuality = quality;
    IInvalidate(water);
}

void MapWaterUpdate(MapWater* water, float dt, const Vec3& camPos, const Vec3& sunDir, const uint8_t sunColor[3],
                    const WaterParams& params, uint32_t* needReflection)
{
    float sum = 0;
    for (int i = 0; i < 3; ++i)
    {
        water->wavePhase[i] += dt * s_waveSpeeds[i];
        // One subtraction is enough while a step adds less than a full turn; for the fastest wave
        // that means dt under about 2.7.
        if (water->wavePhase[i] >= TWO_PI)
            water->wavePhase[i] -= TWO_PI;
        sum += s_waveWeights[i] * std::sin(water->wavePhase[i]);
    }
    // Set before IFrame, which places the model at this height. With amplitude 10, level 0 and the
    // three waves at their crest it is 2 x 1.5 x 10 = 30.
    water->surfaceZ = 2 * sum * params.waveAmplitude - params.level;

    ISelectTechnique(water, params);
    // Needs the model and technique that the line above settles, and sets the enabled flag that
    // the reflection request below reads. No reflection is asked for when the absorption alpha is
    // 0 or the tint alpha is 255.
    IFrame(water, dt, camPos, sunDir, sunColor, params);
    *needReflection = s_uses[water->technique].reflection && water->reflectionTarget && water->enabled &&
                      params.absorption[3] != 0 && params.tint[3] != 255;
}

float MapWaterGetSurfaceZ(const MapWater* water)
{
    return water->surfaceZ;
}

void MapWaterCollectModel(MapWater* water, TArray<HGrModel>* models)
{
    if (!water->enabled)
        return;
    // The model is made by MapWaterUpdate, so an update has to come before the first collection.
    ASSERT_TEXT(water->model, "m_model");
    models->Add(water->model);
}

void MapWaterRenderReflection(MapWater* water, unsigned count, const HGrModel* models)
{
    if (!water->reflectionTarget)
        return;
    // The frame may have begun on the window already (a clear after the screen changed, a draw
    // while preparing): that work is done on the window before the target changes.
    GrDeviceFlush(HGrDevice());
    GrDeviceSetRenderTarget(HGrDevice(), water->reflectionTarget, 1, HGrTexture());
    // The plane lies one unit beyond the surface, at z = surfaceZ + 1, so geometry that just
    // touches the water is not cut exactly at the surface.
    const Plane clip = {0, 0, -1, water->surfaceZ + 1};
    GrDeviceSetClipPlanes(HGrDevice(), 1, &clip);
    const uint32_t black = 0;
    GrDeviceClear(HGrDevice(), GR_CLEAR_DEPTH, &black);
    GrDeviceDrawModels(HGrDevice(), count, models, 0);
    // The window and an empty set of clip planes are put back; otherwise the rest of the frame
    // would go into the reflection and be cut at the water.
    GrDeviceSetRenderTarget(HGrDevice(), HGrTexture(), 1, HGrTexture());
    GrDeviceSetClipPlanes(HGrDevice(), 0, nullptr);
}

uint32_t MapWaterGetTechnique(const MapWater* water)
{
    // Reads MAP_WATER_NO_TECHNIQUE before the first update and after a change that discards the
    // graphics.
    return water->technique;
}

uint32_t MapWaterGetReflectQuality(const MapWater* water)
{
    return water->reflectQuality;
}

bool MapWaterIsEnabled(const MapWater* water)
{
    return water->enabled != 0;
}

void MapWaterGetReflectionSize(const MapWater* water, uint32_t* width, uint32_t* height)
{
    *width = water->reflectionWidth;
    *height = water->reflectionHeight;
}

uint32_t MapWaterGetNoiseLayer(const MapWater* water)
{
    // Stays 0 in techniques other than 1, as making the model resets it.
    return water->noiseLayer;
}
