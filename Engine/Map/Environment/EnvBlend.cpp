// The per-frame blend of the regions around the focus point with the global environment.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Environment/EnvCloud.h"
#include "Engine/Map/Environment/EnvFireworks.h"
#include "Engine/Map/Environment/EnvSky.h"
#include "Engine/Map/Environment/EnvLight.h"
#include "Engine/Map/Environment/EnvLocal.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/Planar.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace
{

// One blended value: a float field, or one byte channel of a colour.
struct IEnvBlendValue
{
    // Counted from the start of EnvParams. For a colour it already includes the channel, so the
    // third byte of fogColor has offsetof(fogColor) + 2.
    uint16_t offset;
    // 1 reads and writes a single uint8_t, 0 the four bytes of a float.
    uint8_t isByte;
};

// The size of the largest group, water: nine floats plus two colours of four channels. It also
// sizes the accumulator's sums, so a longer row in the table needs a larger value here.
constexpr unsigned ENV_BLEND_MAX_VALUES = 17;

// A region either takes part in a group with its own values or, when the bit is missing from its
// flags, stands in with the global record's.
struct IEnvBlendGroup
{
    uint32_t bit;
    // Must equal the number of entries listed in the row. The rest of the array is zero-filled,
    // and a zero entry would address the float at offset 0, the x of the record.
    unsigned count;
    IEnvBlendValue values[ENV_BLEND_MAX_VALUES];
};

#define ENV_F(field) IEnvBlendValue{(uint16_t)offsetof(EnvParams, field), 0}
#define ENV_B(field, channel) IEnvBlendValue{(uint16_t)(offsetof(EnvParams, field) + (channel)), 1}
#define ENV_RGB(field) ENV_B(field, 0), ENV_B(field, 1), ENV_B(field, 2)
#define ENV_RGBA(field) ENV_RGB(field), ENV_B(field, 3)

// Clouds have no row because one record's cloud values are taken whole. A field that is in no row,
// such as sunAngle or skyRamp, keeps the global value that EnvUpdate starts from unless a winner
// sets it there.
const IEnvBlendGroup s_envBlendGroups[] = {
    {ENV_GROUP_POST, 6, {ENV_F(postBloom), ENV_F(postSaturation), ENV_F(postTintAmount), ENV_RGB(postTintColor)}},
    {ENV_GROUP_FOG,
     7,
     {ENV_RGB(fogColor), ENV_F(fogStart), ENV_F(fogEnd), ENV_F(heightFogLow), ENV_F(heightFogHigh)}},
    {ENV_GROUP_LIGHT, 8, {ENV_RGB(ambientColor), ENV_F(ambientIntensity), ENV_RGB(sunColor), ENV_F(sunIntensity)}},
    {ENV_GROUP_SKY,
     6,
     {ENV_F(skyOuterScale), ENV_F(skyHazeOffset), ENV_F(skyHazeDistance), ENV_F(skyScrollSpeed1),
      ENV_F(skyScrollSpeed2), ENV_F(sunSize)}},
    {ENV_GROUP_WATER,
     17,
     {ENV_F(waveAmplitude), ENV_F(patternScale), ENV_F(pattern2Scale), ENV_F(patternSpeed), ENV_F(waveScale),
      ENV_F(waveSpeed), ENV_F(fresnel), ENV_F(specular), ENV_F(reflectScale), ENV_RGBA(absorption),
      ENV_RGBA(tint)}},
    {ENV_GROUP_WIND, 4, {ENV_F(windYaw), ENV_F(windPitch), ENV_F(windGust), ENV_F(windSpeed)}},
};
constexpr unsigned ENV_BLEND_GROUPS = sizeof(s_envBlendGroups) / sizeof(s_envBlendGroups[0]);

#undef ENV_F
#undef ENV_B
#undef ENV_RGB
#undef ENV_RGBA

// Bytes come back as 0 to 255, not scaled to 0 to 1, so IEnvWrite can store the average directly.
float IEnvRead(const EnvParams& p, const IEnvBlendValue& v)
{
    const char* at = (const char*)&p + v.offset;
    if (v.isByte)
        return (float)*(const uint8_t*)at;
    float f;
    // Copied rather than read through a cast pointer, which keeps the access valid under the
    // aliasing rules.
    memcpy(&f, at, 4);
    return f;
}

void IEnvWrite(EnvParams* p, const IEnvBlendValue& v, float value)
{
    char* at = (char*)p + v.offset;
    if (v.isByte)
    {
        // From 255.5 up, rounding can give 256, which wraps to 0 in a byte and turns a full
        // channel black. Below zero the value is clamped instead.
        ASSERT_TEXT(value < 255.5f, "color < 255.5");
        *(uint8_t*)at = (uint8_t)lrintf(value < 0 ? 0 : value);
        return;
    }
    memcpy(at, &value, 4);
}

// A running weighted sum for one group. The sums mean nothing until they are divided by the
// weight, which EnvUpdate does once the global share is in.
struct IEnvAccumulator
{
    float weight = 0;
    float sums[ENV_BLEND_MAX_VALUES] = {};
};

void IEnvAccumulate(IEnvAccumulator* a, const IEnvBlendGroup& g, const EnvParams& source, float w)
{
    a->weight += w;
    for (unsigned i = 0; i < g.count; ++i)
        a->sums[i] += w * IEnvRead(source, g.values[i]);
}

// Exact comparison is enough: an unchanged blend of unchanged inputs gives the same bits, and a
// tiny difference merely recomputes the wind.
bool ISameWind(const EnvParams& a, const EnvParams& b)
{
    return a.windYaw == b.windYaw && a.windPitch == b.windPitch && a.windGust == b.windGust &&
           a.windSpeed == b.windSpeed;
}

} // namespace

// The weight is written only when the result is true. For a polygon, innerRadiusSq is not a radius
// but the squared width of the fade band inside its edge.
bool EnvRegionWeight(const Vec2& point, const EnvRecord& region, float* weight)
{
    const EnvParams& r = region.params;
    if (!region.polygon.Count())
    {
        const float dx = point.x - r.x, dy = point.y - r.y;
        // Everything stays squared, so the fade is linear in squared distance. With inner 100 and
        // outer 400, a point at d2 = 250 weighs (400 - 250) / 300 = 0.5, although it is about 15.8
        // units out and not 15.
        const float d2 = dx * dx + dy * dy;
        if (d2 > r.outerRadiusSq)
            return false;
        // A circle without a fade band (outer radius at most the inner one) weighs 1 throughout,
        // never 0 / 0 on its rim.
        if (d2 < r.innerRadiusSq || r.outerRadiusSq <= r.innerRadiusSq)
            *weight = 1;
        else
            *weight = (r.outerRadiusSq - d2) / (r.outerRadiusSq - r.innerRadiusSq);
        return true;
    }
    // The first point is repeated at the end so that the edge loop also covers the side from the
    // last point back to the first: four corners give five entries and four edges.
    TArray<Vec2> closed(32);
    closed.Append(region.polygon.Ptr(), region.polygon.Count());
    closed.Add(region.polygon[0]);
    if (!MathPointInPolygon(point, closed))
        return false;
    // No fade band: full weight right up to the edge, and no division by zero below.
    if (r.innerRadiusSq == 0)
    {
        *weight = 1;
        return true;
    }
    float m = std::numeric_limits<float>::infinity();
    for (unsigned i = 0; i + 1 < closed.Count(); ++i)
    {
        const Vec2& a = closed[i];
        const Vec2& b = closed[i + 1];
        // A repeated point is no edge.
        const float d = a.x == b.x && a.y == b.y
                            ? (point.x - a.x) * (point.x - a.x) + (point.y - a.y) * (point.y - a.y)
                            : MathDistSqPointSegment2d(point, a, b);
        if (d < m)
            m = d;
    }
    // The squared distance to the nearest edge over the squared band width. With a band of 10
    // units, a point 5 units inside weighs 25 / 100 = 0.25, and one on the edge weighs 0.
    const float w = m / r.innerRadiusSq;
    *weight = w < 1 ? w : 1;
    return true;
}

void EnvUpdate(Environment* env, float seconds, const Vec3& focus, const Vec3& viewDirection)
{
    if (env->fireworks)
        EnvFireworksUpdate(env->fireworks, seconds, viewDirection);
    const EnvRecord* global = &env->envGlobal;
    // Below any possible weight, so that a region of weight 0 still beats the global record for
    // the groups it has.
    float bestCloud = -1, bestSky = -1, bestWater = -1;
    const EnvRecord* cloudWinner = global;
    const EnvRecord* skyWinner = global;
    const EnvRecord* waterWinner = global;
    float total = 0;
    IEnvAccumulator acc[ENV_BLEND_GROUPS];
    // Starting from the global record supplies the fields that neither the group table nor a
    // winner overwrites.
    EnvParams blended = global->params;
    TArray<EnvSelectEntry>& skySelect = env->sky.m_selectArray;
    env->cloudSelect.Clear();
    skySelect.Clear();
    env->regionQuery.Clear();

    // Without a partition the query stays empty and the frame is the global environment alone.
    if (env->partition.IsCreated())
    {
        const Rect query = {focus.x, focus.y, focus.x + 16, focus.y + 16};
        PartitionCollectCells(&env->partition, PartitionCalcTileRect(&env->partition, query));
        PartitionCollectObjects(&env->partition, &env->regionQuery);
    }
    const Vec2 point = {focus.x, focus.y};
    for (void* object : env->regionQuery)
    {
        const EnvRecord* r = (const EnvRecord*)object;
        float w;
        // The weight is tested first because w is unset when the point lies outside. The query
        // yields candidates by cell, so many of them can fail here.
        if (!EnvRegionWeight(point, *r, &w) || (r->tag && r->tag->disabled))
            continue;
        const uint32_t flags = r->params.flags;
        // Strictly greater, so among equal weights the first region in the query wins. The same
        // holds for sky and water.
        if (w > bestCloud && (flags & ENV_GROUP_CLOUDS))
        {
            cloudWinner = r;
            bestCloud = w;
        }
        if (w > bestSky && (flags & ENV_GROUP_SKY))
        {
            skyWinner = r;
            bestSky = w;
        }
        if (w > bestWater && (flags & ENV_GROUP_WATER))
        {
            waterWinner = r;
            bestWater = w;
        }
        // A region without clouds gives its weight to the global entry instead of dropping it, so
        // the cloud and sky lists both add up to the same total.
        EnvSelectAdd(&env->cloudSelect, (flags & ENV_GROUP_CLOUDS) ? r->index : -1, w);
        EnvSelectAdd(&skySelect, (flags & ENV_GROUP_SKY) ? r->index : -1, w);
        total += w;
        for (unsigned g = 0; g < ENV_BLEND_GROUPS; ++g)
        {
            const IEnvBlendGroup& group = s_envBlendGroups[g];
            // The group's weight grows even when the region lacks the group, so a fog-only region
            // still holds the light near the global values against its neighbours.
            IEnvAccumulate(&acc[g], group, (flags & group.bit) ? r->params : global->params, w);
        }
    }

    // Weights short of 1 leave the rest to the global record: one region at 0.3 gives it 0.7.
    // Overlaps beyond 1 are scaled down and leave it no extra share: 0.8 and 0.8 become 0.5 each.
    if (total < 1)
    {
        EnvSelectAdd(&env->cloudSelect, -1, 1 - total);
        EnvSelectAdd(&skySelect, -1, 1 - total);
    }
    else
    {
        const float inv = 1 / total;
        for (EnvSelectEntry& e : env->cloudSelect)
            e.weight *= inv;
        for (EnvSelectEntry& e : skySelect)
            e.weight *= inv;
    }

    for (unsigned g = 0; g < ENV_BLEND_GROUPS; ++g)
    {
        const IEnvBlendGroup& group = s_envBlendGroups[g];
        IEnvAccumulator& a = acc[g];
        // Tops the weight up to 1, so the division below never meets 0. A fogEnd of 1000 at weight
        // 0.25 over a global 3000 gives 250 + 2250 = 2500.
        if (a.weight < 1)
            IEnvAccumulate(&a, group, global->params, 1 - a.weight);
        const float inv = 1 / a.weight;
        for (unsigned i = 0; i < group.count; ++i)
            IEnvWrite(&blended, group.values[i], a.sums[i] * inv);
    }

    // Cloud values are not averaged: the strongest region's are copied as a set. The visible
    // cross-fade comes from the layer weights in cloudSelect.
    const EnvParams& c = cloudWinner->params;
    blended.cloudOpacity = c.cloudOpacity;
    blended.cloudFade = c.cloudFade;
    blended.cloudHeight = c.cloudHeight;
    blended.cloudTiling = c.cloudTiling;
    blended.cloudSpeed = c.cloudSpeed;
    blended.cloudTexture = c.cloudTexture;
    blended.sunTexture = skyWinner->params.sunTexture;
    const EnvParams& w = waterWinner->params;
    blended.waterMode = w.waterMode;
    blended.waterReflectFlags = w.waterReflectFlags;
    blended.waterLevel = w.waterLevel;
    blended.patternTexture = w.patternTexture ? w.patternTexture : global->params.patternTexture;
    blended.perturbationTexture = w.perturbationTexture ? w.perturbationTexture : global->params.perturbationTexture;

    // Fog.
    const float scale = EnvGetDistanceScale();
    // A reference to last frame's result, not a copy. The change tests and the light update below
    // depend on it, so envCurrent must not be assigned before them.
    const EnvParams& old = env->envCurrent;
    const bool fogChanged = scale != env->distanceScaleUsed || memcmp(blended.fogColor, old.fogColor, 3) != 0 ||
                            blended.fogStart != old.fogStart || blended.fogEnd != old.fogEnd;
    if (fogChanged)
        IEnvSendFog(blended, scale);
    if (blended.heightFogLow != old.heightFogLow || blended.heightFogHigh != old.heightFogHigh)
        IEnvSendHeightFog(blended);

    // Wind: a gusting direction swaying about the blended heading.
    if (blended.windGust > 0 || !ISameWind(blended, old))
    {
        env->windClock += seconds;
        // Two sines of different rates make a sway that does not soon repeat. The phase keeps a
        // away from 0 at clock 0, where b is 0, so the vector has a length to normalise.
        const float a = (float)sin(env->windClock * 3.223 + 0.1243123);
        const float b = (float)sin(env->windClock * 2.223);
        float lengthSq = a * a + b * b;
        const float r = MathInvSqrt(&lengthSq);
        const float cp = cosf(blended.windPitch);
        const Vec3 dir = {cosf(blended.windYaw) * cp, sinf(blended.windYaw) * cp, sinf(blended.windPitch)};
        env->windDir = dir;
        const float gust = blended.windGust;
        // Interpolates from the steady heading to the level sway direction: gust 0 keeps dir, gust
        // 1 leaves just the sway.
        const Vec3 g = {dir.x + gust * (r * b - dir.x), dir.y + gust * (r * a - dir.y), dir.z + gust * (0 - dir.z)};
        float gSq = g.x * g.x + g.y * g.y + g.z * g.z;
        const float s = MathInvSqrt(&gSq) * blended.windSpeed;
        env->clothWind = {g.x * s, g.y * s, g.z * s};
        ModelSetWind(env->clothWind); // what moves every model's cloth
    }

    // The frame's cloud and sky layers.
    env->cloudLayersChanged = EnvSelectResolve(&env->cloudSelect, &env->cloudBuiltKeys, env->cloudKey == -2);
    // -2 is the request for a rebuild that EnvCloudBuildMasks leaves. It is used up here, after
    // the resolve has read it.
    env->cloudKey = 0;
    env->sky.layersChanged = EnvSelectResolve(&skySelect, &env->sky.builtKeys, env->sky.forceRebuild);
    env->sky.forceRebuild = false;
    EnvCloudUpdate(env, seconds, env->windDir);

    EnvLightUpdate(&env->light, viewDirection, EnvLightGroupOf(old), EnvLightGroupOf(blended));

    // Handed the new blend directly, since envCurrent still holds the previous frame.
    EnvSkyUpdate(env, seconds, blended);

    // The texture names are copied as plain pointers with no use added, so they stay valid only as
    // long as the records they came from hold them.
    env->envCurrent = blended;
    env->distanceScaleUsed = scale;
}
