// The blend's values pushed to the effects that depend on them: post-processing and the water.
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Environment/EnvLight.h"

#include "Base/Rtl/Math.h"
#include "Engine/Map/Water/MapWater.h"
#include "Engine/Services/PostProc/PostProc.h"

namespace
{

// A colour channel times an intensity, rounded; content may ask for more than full intensity,
// so the result is held at 255.
uint8_t IEnvScaled(uint8_t channel, float intensity)
{
    const float v = (float)channel * intensity;
    return v >= 254.5f ? 255 : v <= 0 ? 0 : (uint8_t)MathRound(v);
}

} // namespace

void EnvPushEffects(Environment* env, MapWater* water, float seconds, const Vec3& focus)
{
    const EnvParams& c = env->envCurrent;
    PostProcSetBloom(c.postBloom, 0);
    const uint32_t tint = 0xFF000000u | (uint32_t)c.postTintColor[2] << 16 | (uint32_t)c.postTintColor[1] << 8 |
                          c.postTintColor[0];
    PostProcSetTintBase(c.postTintAmount, tint, c.postSaturation);
    PostProcUpdate(seconds);
    if (!water)
        return;

    float lengthSq = env->windDir.x * env->windDir.x + env->windDir.y * env->windDir.y;
    const float inv = MathInvSqrt(&lengthSq);
    // Names go to the water when they differ from those it was last given (also on the first
    // frame, when the blend equals the global record the water has never seen).
    if (!env->waterNamesSent || c.patternTexture != env->waterPatternSent)
        MapWaterSetPatternTexture(water, c.patternTexture ? c.patternTexture : u"");
    if (!env->waterNamesSent || c.perturbationTexture != env->waterPerturbationSent)
        MapWaterSetPerturbationTexture(water, c.perturbationTexture ? c.perturbationTexture : u"");
    env->waterPatternSent = c.patternTexture;
    env->waterPerturbationSent = c.perturbationTexture;
    env->waterNamesSent = true;

    WaterParams params = {};
    params.level = c.waterLevel;
    params.size = 33941.0f;
    params.waveAmplitude = c.waveAmplitude;
    params.patternScale = c.patternScale;
    params.pattern2Scale = c.pattern2Scale;
    params.patternSpeed = c.patternSpeed;
    params.waveScale = c.waveScale;
    params.waveSpeed = c.waveSpeed;
    params.fresnel = c.fresnel;
    params.specular = c.specular;
    params.reflectScale = c.reflectScale;
    params.windX = env->windDir.x * inv;
    params.windY = env->windDir.y * inv;
    for (int i = 0; i < 4; ++i)
    {
        params.absorption[i] = c.absorption[i];
        params.tint[i] = c.tint[i];
    }
    const uint8_t sun[3] = {IEnvScaled(c.sunColor[0], c.sunIntensity), IEnvScaled(c.sunColor[1], c.sunIntensity),
                            IEnvScaled(c.sunColor[2], c.sunIntensity)};
    MapWaterUpdate(water, seconds, focus, EnvGetSunDirection(env), sun, params, &env->waterFlag);
}
