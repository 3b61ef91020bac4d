// The sky: a dome on the far plane textured with a colour ramp and clouds, an outer dome with its
// own clouds (devices with the sky shaders only), and a billboard for the sun or moon.
//
// Up to two sky layers, the frame's sky selection (Env.h), are blended on the domes: by the
// built-in sky programs (EnvSkyShaders.vsa; the layer weights and scrolls in shader constants)
// where the device runs them, else by fixed-function materials with the weight in the model
// colour. Materials are rebuilt only when the selection's key list changes; a frame sets a few
// constants or one colour and texture transform. Ramp textures are cached by name for the
// environment's life. All sky models are in model layer 4. The map's thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Engine/Gr/GrFvf.h"

struct Environment;
struct EnvParams;
struct EnvSkySelect;

constexpr unsigned ENV_SKY_DOME_VERTICES = 11 * 24;
constexpr unsigned ENV_SKY_DOME_INDICES = 1380;

using EnvSkyVertex = GrVertexColorUv;

// The dome of radius r: 11 rings of 24 vertices from the horizon wall to the zenith.
void EnvSkyDomeMesh(float radius, EnvSkyVertex vertices[ENV_SKY_DOME_VERTICES],
                    uint16_t indices[ENV_SKY_DOME_INDICES]);

// Puts a ramp texture in the cache (null or cached names do nothing).
void EnvSkyPreloadTexture(EnvSkySelect* sky, const char16_t* name);
// The frame's step after the blend (blended: this frame's record; env->envCurrent still the
// last frame's): creates the domes on the first call, rebuilds the sun and the materials when
// they changed, sets the layer weights and moves the scrolls.
void EnvSkyUpdate(Environment* env, float seconds, const EnvParams& blended);
// Appends the dome, the outer dome (when a layer has outer clouds) and the sun.
void EnvSkyRender(Environment* env, TArray<HGrModel>* models);
void EnvSkyFree(EnvSkySelect* sky);
