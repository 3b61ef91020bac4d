// The sky: domes, sun, layer materials and the frame's constants.
#include "Engine/Map/Environment/EnvSky.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Environment/EnvSkyShaders.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr double ENV_SKY_PI = 3.14159265358979323846;
constexpr int32_t ENV_SKY_LAYER = 4;
// ENV_SKY_CAPS_SHADERS holds two bits and both must be present, hence the comparison with the
// whole mask in IEnvSkyCreate; ENV_SKY_CAPS_PROGRAMS is a single bit.
constexpr uint32_t ENV_SKY_CAPS_SHADERS = 0x2008000, ENV_SKY_CAPS_PROGRAMS = 0x200;
constexpr uint32_t ENV_SKY_METRIC_CAPS = 19;
constexpr unsigned ENV_SKY_SLOTS = 3; // ramp, cloud, outer cloud
// The built-in material files' texture slots are their textures in order.
const uint32_t s_skySlotMap[4] = {0, 1, 2, 3};

// One ring of the dome: h is its height and r its horizontal radius, both as shares of the dome
// radius; v is the texture row, which also decides the vertex brightness.
struct EnvSkyRing
{
    float h, r, v;
};
// The first six rings form an upright wall and the rest a flat lid at full height, closing to a
// point where r is 0. The order matters, since EnvSkyDomeMesh joins each ring to the next.
const EnvSkyRing s_skyRings[11] = {{0, 1, 1},         {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},
                                   {0.125f, 1, 0.875f}, {0.25f, 1, 0.75f},       {1, 1, 0.25f},
                                   {1, 0.5f, 0.125f}, {1, 0.25f, 0.0625f},     {1, 0.125f, 0.03125f},
                                   {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f}};

uint32_t IEnvSkyCaps()
{
    // Without a device the caps are 0, which selects the fixed material path and leaves out the
    // outer dome.
    return GrDeviceExists() ? GrDeviceGetMetric(HGrDevice(), ENV_SKY_METRIC_CAPS) : 0;
}

// Returns the cache's own handle, not a duplicate; a caller that will close it must duplicate it
// first, as IEnvSkyBuildMaterials does.
HGrTexture IEnvSkyCached(const EnvSkySelect* sky, const char16_t* name)
{
    for (const EnvSkySelect::CacheEntry& e : sky->cache)
        if (!StrCmp(e.name, name))
            return e.texture;
    return HGrTexture();
}

// A negative key means the global record, and a key past the end of the array falls back to it as
// well, so the result can always be used for a valid environment.
const EnvRecord* IEnvSkyRecord(const Environment* env, int32_t key)
{
    if (key < 0)
        return &env->envGlobal;
    return (unsigned)key < env->envArray.Count() ? env->envArray[(unsigned)key] : &env->envGlobal;
}

HGrModel IEnvSkyDomeModel(float radius)
{
    EnvSkyVertex vertices[ENV_SKY_DOME_VERTICES];
    uint16_t indices[ENV_SKY_DOME_INDICES];
    EnvSkyDomeMesh(radius, vertices, indices);
    HGrGeoset geoset = GrGeosetCreate(ENV_SKY_DOME_VERTICES, GR_FVF_COLOR_UV, vertices, ENV_SKY_DOME_INDICES, indices, 0);
    const uint32_t black = 0;
    // The black material only lets the model be created; IEnvSkyBuildMaterials replaces it once
    // layers are chosen.
    HGrTexture solid = GrTextureCreateSolidColor(&black);
    const int32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, &solid, &op, nullptr, nullptr, nullptr, 0, 3);
    HGrModel model = geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : HGrModel();
    // The local handles are closed whether or not the model was made. The caller owns the returned
    // model, which is empty if the geoset or material failed.
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    HandleCloseSafe(solid);
    if (model)
    {
        GrModelSetLayer(model, ENV_SKY_LAYER);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
    }
    return model;
}

HGrMaterialProgram IEnvSkyProgram(uint32_t kind, const uint32_t* words, size_t bytes, const char* const* names)
{
    return GrMaterialProgramCreate(kind, (unsigned)bytes, words, 8, names);
}

// Rebuilds the sun as a textured quad on the dome, facing its centre. The old model goes first, so
// a record with no sun texture or a size of 0 ends with no sun at all.
void IEnvSkyBuildSun(EnvSkySelect* sky, const EnvParams& p, const Vec3& sunDirection)
{
    HandleCloseSafe(sky->sun);
    sky->sun = HGrModel();
    if (!p.sunTexture || p.sunSize == 0)
        return;
    // Half the side of the quad: a size of 0.1 gives 2500, so the quad is 5000 across.
    const float a = p.sunSize * 25000;
    // The light travels along sunDirection, so the sun stands on the opposite side, at P times the
    // dome radius.
    const Vec3 P = {-sunDirection.x, -sunDirection.y, -sunDirection.z};
    const Vec3 c = {P.x * sky->domeRadius, P.y * sky->domeRadius, P.z * sky->domeRadius};
    // e1 is horizontal and square to P; e2 is square to both. Its z is negative, and negative z is
    // up in this sky, so the corners with +e2 are the upper ones and take texture row 0.
    Vec3 e1 = {P.y, -P.x, 0};
    Vec3 e2 = {P.z * P.x, P.z * P.y, -P.x * P.x - P.y * P.y};
    for (Vec3* e : {&e1, &e2})
    {
        const float len = std::sqrt(e->x * e->x + e->y * e->y + e->z * e->z);
        // With P exactly vertical both edges have length 0; k = 0 then avoids the division and the
        // quad shrinks to a point.
        const float k = len > 0 ? a / len : 0;
        *e = {e->x * k, e->y * k, e->z * k};
    }
    const EnvSkyVertex v[4] = {
        {c.x - e1.x + e2.x, c.y - e1.y + e2.y, c.z - e1.z + e2.z, 0xFFFFFFFF, 0, 0},
        {c.x + e1.x + e2.x, c.y + e1.y + e2.y, c.z + e1.z + e2.z, 0xFFFFFFFF, 1, 0},
        {c.x - e1.x - e2.x, c.y - e1.y - e2.y, c.z - e1.z - e2.z, 0xFFFFFFFF, 0, 1},
        {c.x + e1.x - e2.x, c.y + e1.y - e2.y, c.z + e1.z - e2.z, 0xFFFFFFFF, 1, 1},
    };
    // Two triangles sharing the edge between corners 1 and 2, wound the same way.
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_COLOR_UV, v, 6, idx, 0);
    HGrTexture texture = GrTextureCreateFromFile(p.sunTexture, 0);
    const int32_t op = 7;
    const uint32_t word = 0x180;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &word, nullptr, nullptr, 0x1C0, 4);
    if (geoset && material)
        sky->sun = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (sky->sun)
    {
        GrModelSetLayer(sky->sun, ENV_SKY_LAYER);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(sky->sun, 0);
    }
    HandleCloseSafe(geoset);
    HandleCloseSafe(texture);
    HandleCloseSafe(material);
}

// Runs from the first EnvSkyUpdate. The order matters: the radius is needed by the domes and the
// sun, and the placeholder must exist before EnvSkyPreloadTexture, which asserts it.
void IEnvSkyCreate(Environment* env, const EnvParams& blended)
{
    EnvSkySelect* sky = &env->sky;
    sky->domeRadius = sky->farDist;
    sky->created = true;
    const uint32_t clear = 0;
    sky->placeholder = GrTextureCreateSolidColor(&clear);
    sky->useShaders = (IEnvSkyCaps() & ENV_SKY_CAPS_SHADERS) == ENV_SKY_CAPS_SHADERS ? 1 : 0;
    sky->dome = IEnvSkyDomeModel(sky->domeRadius);
    // The outer dome is made only in shader mode, so without shaders an outer cloud is not drawn.
    if (sky->useShaders)
    {
        sky->outerDome = IEnvSkyDomeModel(sky->domeRadius);
        sky->domeVertexProgram = IEnvSkyProgram(1, g_shaderSkyDomeVs, sizeof g_shaderSkyDomeVs, g_shaderSkyDomeVsConsts);
        sky->outerVertexProgram =
            IEnvSkyProgram(1, g_shaderSkyOuterVs, sizeof g_shaderSkyOuterVs, g_shaderSkyOuterVsConsts);
        // Indexed by layer count minus one: [0] draws a single layer, [1] blends two.
        sky->domePrograms[0] = IEnvSkyProgram(0, g_shaderSkyDome1Ps, sizeof g_shaderSkyDome1Ps, g_shaderSkyDome1PsConsts);
        sky->domePrograms[1] = IEnvSkyProgram(0, g_shaderSkyDome2Ps, sizeof g_shaderSkyDome2Ps, g_shaderSkyDome2PsConsts);
        sky->outerPrograms[0] =
            IEnvSkyProgram(0, g_shaderSkyOuter1Ps, sizeof g_shaderSkyOuter1Ps, g_shaderSkyOuter1PsConsts);
        sky->outerPrograms[1] =
            IEnvSkyProgram(0, g_shaderSkyOuter2Ps, sizeof g_shaderSkyOuter2Ps, g_shaderSkyOuter2PsConsts);
        sky->hazeConstant = GrMatConstGetId("skyHazeScale");
        sky->weightConstants[0] = GrMatConstGetId("skyBlendWeights0");
        sky->weightConstants[1] = GrMatConstGetId("skyBlendWeights1");
        sky->scrollConstants[0] = GrMatConstGetId("skyCloudScroll1");
        sky->scrollConstants[1] = GrMatConstGetId("skyCloudScroll2");
    }
    // Reads env->light.sunDir, so the lights must have been given this frame's sun angle already.
    IEnvSkyBuildSun(sky, blended, env->light.sunDir);
    // Only ramps are preloaded: the global one and those of records that override the sky group.
    // Cloud textures are loaded when a material is built.
    EnvSkyPreloadTexture(sky, env->envGlobal.params.skyRamp);
    for (const EnvRecord* r : env->envArray)
        if (r->params.flags & ENV_GROUP_SKY)
            EnvSkyPreloadTexture(sky, r->params.skyRamp);
}

// Picks one of four texture stage layouts by layer count and by whether there are clouds, using 1,
// 2, 2 or 4 textures. Leaving out the clouds saves a stage for each layer. With two layers and
// clouds the order is ramp, cloud, ramp, cloud.
HGrMaterial IEnvSkyFixedMaterial(unsigned n, const HGrTexture* ramps, const HGrTexture* clouds, bool cloudless)
{
    if (n == 1 && cloudless)
    {
        const int32_t op = 0;
        const uint32_t word = 0x300;
        return GrMaterialCreate(1, ramps, &op, &word, nullptr, nullptr, 0x1C0, 3);
    }
    if (n == 1)
    {
        const HGrTexture t[2] = {ramps[0], clouds[0]};
        const int32_t ops[2] = {0, 7}, second[2] = {0, 0};
        const uint32_t words[2] = {0x300, 0xB00};
        return GrMaterialCreate(2, t, ops, words, second, nullptr, 0x1C0, 3);
    }
    if (cloudless)
    {
        const int32_t ops[2] = {0, 7}, second[2] = {0, 0};
        const uint32_t words[2] = {0x300, 0x312};
        return GrMaterialCreate(2, ramps, ops, words, second, nullptr, 0x1C0, 3);
    }
    const HGrTexture t[4] = {ramps[0], clouds[0], ramps[1], clouds[1]};
    const int32_t ops[4] = {0, 7, 7, 7}, second[4] = {0, 0, 0, 0}, third[4] = {-1, 0, -1, 0};
    const uint32_t words[4] = {0x300, 0xB00, 0x312, 0xB12};
    return GrMaterialCreate(4, t, ops, words, second, third, 0x1C0, 3);
}

HGrMaterial IEnvSkyCreateMaterial(EnvSkySelect* sky, unsigned n, const HGrTexture* ramps, const HGrTexture* clouds)
{
    ASSERT_TEXT(n, "count");
    ASSERT_TEXT(ramps[0], "ramps[0]");
    // Ramp and cloud alternate by layer, so a material takes the first 2 * n entries; with one
    // layer the last two are empty and lie beyond the count.
    const HGrTexture t[4] = {ramps[0], clouds[0], n > 1 ? ramps[1] : HGrTexture(), n > 1 ? clouds[1] : HGrTexture()};
    if (sky->useShaders)
    {
        const uint32_t words[4] = {0x300, 0x300, 0x300, 0x300};
        if (IEnvSkyCaps() & ENV_SKY_CAPS_PROGRAMS)
        {
            const uint32_t count = 2 * n;
            const int32_t frameBlend = 0;
            const HGrMaterial m = GrMaterialCreateProgram(1, &sky->domePrograms[n - 1], &sky->domeVertexProgram, &count,
                                                          t, words, nullptr, nullptr, &frameBlend, 192, 3);
            // If the program material cannot be made, control falls through to the fixed material
            // below. The branch for material files returns its result even when that is empty.
            if (m)
                return m;
        }
        else
        {
            const uint8_t* file = n > 1 ? g_shaderSkyDome2Material : g_shaderSkyDome1Material;
            const unsigned bytes = n > 1 ? sizeof g_shaderSkyDome2Material : sizeof g_shaderSkyDome1Material;
            return GrMaterialCreateFromData(bytes, file, 2 * n, t, 2 * n, s_skySlotMap, 192);
        }
    }
    bool cloudless = true;
    for (unsigned i = 0; i < n; ++i)
        cloudless = cloudless && clouds[i].rec == sky->placeholder.rec;
    return IEnvSkyFixedMaterial(n, ramps, clouds, cloudless);
}

// Collects the textures of the selected layers and puts new materials on both domes. slots[j][i]
// holds texture kind j of layer i, and each entry is a handle owned by this function, which is why
// the loop at the end can close them all alike.
void IEnvSkyBuildMaterials(Environment* env)
{
    EnvSkySelect* sky = &env->sky;
    const unsigned n = sky->m_selectArray.Count();
    ASSERT_TEXT(n >= 1 && n <= ENV_MAX_LAYERS, "count");
    HGrTexture slots[ENV_SKY_SLOTS][ENV_MAX_LAYERS];
    // Set again below if at least one selected layer has an outer cloud; EnvSkyRender skips the
    // outer dome while it is 0.
    sky->hasOuterCloud = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        const EnvParams& p = IEnvSkyRecord(env, sky->m_selectArray[i].key)->params;
        const char16_t* names[ENV_SKY_SLOTS] = {p.skyRamp, p.skyCloud, p.skyOuterCloud};
        for (unsigned j = 0; j < ENV_SKY_SLOTS; ++j)
        {
            // Only the ramps (j == 0) are looked up in the cache, matching what IEnvSkyCreate
            // preloads.
            const HGrTexture cached = j == 0 && names[j] ? IEnvSkyCached(sky, names[j]) : HGrTexture();
            slots[j][i] = !names[j] ? HandleDuplicate(sky->placeholder)
                          : cached  ? HandleDuplicate(cached)
                                    : GrTextureCreateFromFile(names[j], 0);
        }
        if (p.skyOuterCloud)
            sky->hasOuterCloud = 1;
    }
    if (sky->dome)
    {
        HGrMaterial material = IEnvSkyCreateMaterial(sky, n, slots[0], slots[1]);
        // If no material could be made, the dome keeps its previous one.
        if (material)
            GrModelSetAllMaterials(sky->dome, material);
        HandleCloseSafe(material);
    }
    if (sky->outerDome)
    {
        // There is no fixed fallback here, since an outer dome exists only in shader mode. It
        // takes one texture for each layer.
        HGrMaterial material;
        const uint32_t words[2] = {0x300, 0x300};
        if (IEnvSkyCaps() & ENV_SKY_CAPS_PROGRAMS)
        {
            const uint32_t count = n;
            const int32_t frameBlend = 11;
            material = GrMaterialCreateProgram(1, &sky->outerPrograms[n - 1], &sky->outerVertexProgram, &count,
                                               slots[2], words, nullptr, nullptr, &frameBlend, 449, 7);
        }
        else
        {
            const uint8_t* file = n > 1 ? g_shaderSkyOuter2Material : g_shaderSkyOuter1Material;
            const unsigned bytes = n > 1 ? sizeof g_shaderSkyOuter2Material : sizeof g_shaderSkyOuter1Material;
            material = GrMaterialCreateFromData(bytes, file, n, slots[2], n, s_skySlotMap, 449);
        }
        if (material)
            GrModelSetAllMaterials(sky->outerDome, material);
        HandleCloseSafe(material);
    }
    for (unsigned j = 0; j < ENV_SKY_SLOTS; ++j)
        for (unsigned i = 0; i < n; ++i)
            HandleCloseSafe(slots[j][i]);
}

} // namespace

// Fills 11 rings of 24 vertices (264) and 10 * 23 quads of 6 indices (1380); the caller's arrays
// must have room for that.
void EnvSkyDomeMesh(float radius, EnvSkyVertex v[ENV_SKY_DOME_VERTICES], uint16_t idx[ENV_SKY_DOME_INDICES])
{
    for (unsigned k = 0; k < 11; ++k)
    {
        EnvSkyRing ring = s_skyRings[k];
        if (k == 10)
        {
            // The last ring's v is set from its exact bits, replacing the rounded decimal in the
            // table; memcpy does this without aliasing trouble.
            const uint32_t bits = 0x3AFFFBCE;
            memcpy(&ring.v, &bits, 4);
        }
        // Brightness rises with height: v = 1 gives 0, raised to 1, v = 0.75 gives 15 and v = 0.25
        // gives 143. The same value fills red, green and blue.
        const float grey = std::fmax(1.0f, (1 - ring.v) * (1 - ring.v) * 255);
        const uint32_t g = (uint32_t)grey;
        for (unsigned i = 0; i < 24; ++i)
        {
            // Dividing by 23 puts vertices 0 and 23 in the same place, one with u = 1 and the
            // other with u = 0, so the texture closes at the seam instead of running backwards
            // across the last quad.
            const double a = (double)i / 23 * 2 * ENV_SKY_PI;
            v[24 * k + i] = {(float)std::cos(a) * radius * ring.r, (float)std::sin(a) * radius * ring.r,
                             -radius * ring.h, 0xFF000000u | g << 16 | g << 8 | g, 1 - (float)i / 23, ring.v};
        }
    }
    unsigned n = 0;
    for (unsigned k = 0; k < 10; ++k)
        for (unsigned i = 0; i < 23; ++i)
        {
            // Adding 24 moves to the same column of the next ring. The first quad has m = 0 and l
            // = 1 and gives 0, 25, 1 and 0, 24, 25. Against the last ring, whose radius is 0, the
            // second triangle of each quad has no area.
            const uint16_t m = (uint16_t)(24 * k + i), l = (uint16_t)(24 * k + i + 1);
            const uint16_t tri[6] = {m, (uint16_t)(l + 24), l, m, (uint16_t)(m + 24), (uint16_t)(l + 24)};
            memcpy(idx + n, tri, sizeof tri);
            n += 6;
        }
    ASSERT(n == ENV_SKY_DOME_INDICES);
}

void EnvSkyPreloadTexture(EnvSkySelect* sky, const char16_t* name)
{
    ASSERT_TEXT(sky->placeholder, "m_placeHolderTexture");
    if (!name || IEnvSkyCached(sky, name))
        return;
    // Textures load in the background; one that cannot be read draws as the placeholder.
    const HGrTexture texture = GrTextureCreateFromFile(name, 0);
    // A failed texture is still entered, with its own duplicate of the placeholder, so the name is
    // not tried again and EnvSkyFree can close every entry in the same way.
    sky->cache.Add({name, texture ? texture : HandleDuplicate(sky->placeholder)});
}

// Must be called while envCurrent still holds the previous values: the sun is rebuilt only where
// blended differs from it, so copying the new record over first would hide the change.
void EnvSkyUpdate(Environment* env, float seconds, const EnvParams& blended)
{
    EnvSkySelect* sky = &env->sky;
    if (!sky->created)
    {
        ASSERT_TEXT(sky->farDist != 0, "m_farDist != 0");
        IEnvSkyCreate(env, blended);
    }
    const EnvParams& current = env->envCurrent;
    // Textures are compared by pointer, which works because the names are interned.
    if (blended.sunSize != current.sunSize || blended.sunTexture != current.sunTexture ||
        blended.sunAngle != current.sunAngle)
        IEnvSkyBuildSun(sky, blended, env->light.sunDir);
    ASSERT_TEXT(sky->m_selectArray.Count(), "m_selectArray.Count()");
    // The flag is read but not cleared here; while it stays set, the materials are rebuilt on each
    // update.
    if (sky->layersChanged)
        IEnvSkyBuildMaterials(env);
    if (sky->m_selectArray.Count() == 2)
    {
        if (sky->useShaders)
        {
            for (unsigned i = 0; i < 2; ++i)
            {
                // Each layer's weight travels in the fourth component of its own constant.
                const float w[4] = {0, 0, 0, sky->m_selectArray[i].weight};
                if (GrDeviceExists())
                    GrDeviceSetShaderConstant(HGrDevice(), sky->weightConstants[i], w);
            }
        }
        else if (sky->dome)
        {
            // The fixed path has one vertex colour for the blend, so it carries what the first
            // layer leaves over: a weight of 0.25 gives 255 - 63 = 192, repeated in all four
            // channels.
            const uint32_t t = 255 - (uint32_t)(sky->m_selectArray[0].weight * 255);
            GrModelSetColor(sky->dome, t << 24 | t << 16 | t << 8 | t);
        }
    }
    // The scroll is an angle in radians. A speed of 1 adds 1/32 a second, so a full turn takes
    // about 201 seconds.
    sky->scroll1 += seconds * current.skyScrollSpeed1 * 0.03125f;
    sky->scroll2 += seconds * current.skyScrollSpeed2 * 0.03125f;
}

void EnvSkyRender(Environment* env, TArray<HGrModel>* models)
{
    EnvSkySelect* sky = &env->sky;
    if (!sky->created)
        return;
    const EnvParams& p = env->envCurrent;
    const bool device = GrDeviceExists();
    // Turns the angle into a texture offset and drops whole turns: 3 pi becomes 1.5 and then 0.5.
    // A negative scroll keeps its sign, giving an offset between -1 and 0.
    const float u1 = (float)std::fmod(sky->scroll1 / (2 * ENV_SKY_PI), 1.0);
    if (sky->useShaders && device)
    {
        const float d = p.skyHazeDistance;
        // The first value is the inverse square of the haze distance: 100 gives 0.0001. A distance
        // of 0 takes a very large constant instead of dividing by zero.
        const float haze[4] = {d != 0 ? 1 / (d * d) : 100000000.0f, -p.skyHazeOffset, 0, 0};
        GrDeviceSetShaderConstant(HGrDevice(), sky->hazeConstant, haze);
        const float s1[4] = {u1, 0, 0, 0};
        GrDeviceSetShaderConstant(HGrDevice(), sky->scrollConstants[0], s1);
        if (sky->outerDome)
        {
            const float s2[4] = {(float)std::fmod(sky->scroll2 / (2 * ENV_SKY_PI), 1.0), 0, 0, 0};
            GrDeviceSetShaderConstant(HGrDevice(), sky->scrollConstants[1], s2);
        }
    }
    else if (sky->dome)
    {
        // Without shader constants the scroll goes through the texture transform, which must be
        // set before the model takes it.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {u1, 0, 0});
        GrModelSetTextureTransform(sky->dome, 0);
    }
    // The list gets the sky's own handles, not duplicates, in the order dome, outer dome, sun.
    if (sky->dome)
        models->Add(sky->dome);
    if (sky->outerDome && sky->hasOuterCloud)
    {
        // Both domes are built with the same radius, so the outer one is shrunk to lie inside the
        // main one: a scale of 0 gives 0.5, 0.5 gives 0.75, and 0.95 or more gives 0.975.
        const float scale = std::fmin(p.skyOuterScale, 0.95f) * 0.5f + 0.5f;
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformScale(GR_TRANSFORM_WORLD, scale);
        GrModelSetTransform(sky->outerDome, 0);
        models->Add(sky->outerDome);
    }
    if (sky->sun)
        models->Add(sky->sun);
}

void EnvSkyFree(EnvSkySelect* sky)
{
    // The loop closes copies of the handles, so the model members are emptied separately below.
    for (HGrModel m : {sky->dome, sky->outerDome, sky->sun})
        HandleCloseSafe(m);
    for (HGrMaterialProgram p : {sky->domePrograms[0], sky->domePrograms[1], sky->outerPrograms[0],
                                 sky->outerPrograms[1], sky->domeVertexProgram, sky->outerVertexProgram})
        HandleCloseSafe(p);
    HandleCloseSafe(sky->placeholder);
    for (EnvSkySelect::CacheEntry& e : sky->cache)
        HandleCloseSafe(e.texture);
    sky->cache.Clear();
    sky->dome = sky->outerDome = sky->sun = HGrModel();
    sky->placeholder = HGrTexture();
    // EnvSkyRender now returns early, and the next EnvSkyUpdate would create the sky again.
    sky->created = false;
}
