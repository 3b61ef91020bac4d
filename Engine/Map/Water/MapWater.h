// The map's water: one disc centred on the world origin at the altitude and with the look that
// the environment hands it each frame (WaterParams). The water chooses one of five techniques by
// what the look asks for and what the device can do (capability metric 19), builds its
// procedural textures, materials and disc model through the graphics core, animates the surface
// height with three sine waves and says whether a reflection pass is needed.
//
// Techniques: 0 the pattern alone; 1 reflection, absorption colour, pattern and 32 animated noise
// layers; 2 reflection, colour, pattern and perturbation; 3 and 4 programmable (fresnel ramp, and
// for 4 a specular spot where the sun is reflected). A technique the device refuses is disallowed
// for the life of the water and the next lower one is tried; technique 0 always works. Devices
// without programmable materials (bit 0x200) draw 3 and 4 with a built-in material.
//
// Costs: textures, materials and the model are built on the first update after a change of
// size, technique, texture name or reflection quality; every other update sets a few transforms
// and constants. The reflection target follows the back buffer: a power of two at most 1024 x 512
// (half at low quality); back buffers under 2 pixels a side get no target and no reflection.
//
// Failures: a chunk payload of another shape keeps the defaults; a noise-name list with fewer
// than 32 names is logged and refused. Map thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

struct MapWater;

// The look, owned by the environment. Colours are B, G, R, A.
struct WaterParams
{
    float level;
    float size;
    float waveAmplitude;
    float patternScale;
    float pattern2Scale;
    float patternSpeed;
    float waveScale;
    float waveSpeed;
    float fresnel;
    float specular;
    float reflectScale;
    float windX, windY;
    uint8_t absorption[4];
    uint8_t tint[4];
};

constexpr unsigned MAP_WATER_NOISE_LAYERS = 32;
constexpr unsigned MAP_WATER_TECHNIQUES = 5;
constexpr unsigned MAP_WATER_NO_TECHNIQUE = 5;

MapWater* MapWaterCreateEmpty();
// The component's load: the payload (empty, or {u32 version 1, u8 highQuality}) and the noise
// names (32 zero-terminated names back to back; null for none). Null, logged, when the list
// holds fewer than 32 names.
MapWater* MapWaterCreate(unsigned bytes, const void* payload, const char16_t* noiseNames);
void MapWaterDestroy(MapWater* water); // null ignored

void MapWaterSetPatternTexture(MapWater* water, const char16_t* name);
void MapWaterSetPerturbationTexture(MapWater* water, const char16_t* name);
void MapWaterSetReflectQuality(MapWater* water, uint32_t quality);

// The frame step: waves, technique, textures and model, frame parameters. sunColor is B, G, R.
void MapWaterUpdate(MapWater* water, float dt, const Vec3& camPos, const Vec3& sunDir, const uint8_t sunColor[3],
                    const WaterParams& params, uint32_t* needReflection);
float MapWaterGetSurfaceZ(const MapWater* water);
void MapWaterCollectModel(MapWater* water, TArray<HGrModel>* models);
// Draws the mirrored scene into the reflection target, clipped at the surface.
void MapWaterRenderReflection(MapWater* water, unsigned count, const HGrModel* models);
const WaterParams& MapWaterGetDefaultParams();

// State for tests and diagnostics.
uint32_t MapWaterGetTechnique(const MapWater* water);
uint32_t MapWaterGetReflectQuality(const MapWater* water);
bool MapWaterIsEnabled(const MapWater* water);
void MapWaterGetReflectionSize(const MapWater* water, uint32_t* width, uint32_t* height);
// The noise layer material 0 shows (technique 1).
uint32_t MapWaterGetNoiseLayer(const MapWater* water);

// The reflection target's size for a back buffer and quality (0 low, 1 high); 0 x 0 under 2 x 2.
void MapWaterReflectionSize(uint32_t backWidth, uint32_t backHeight, uint32_t quality, uint32_t* width,
                            uint32_t* height);

// Joins the water to the map's component table (the client's start-up).
void MapWaterRegister();
