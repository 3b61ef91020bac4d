// The environment: how the world looks around the camera.
//
// A map carries one global environment, which applies everywhere, and any number of region
// environments, each a circle or a polygon on the ground plane that overrides some groups of
// values (clouds, post-processing, fog, light, the extra texture name, sky, water, wind) near it.
// Once a frame EnvUpdate weighs the regions around the focus point, blends them with the global
// environment into envCurrent, pushes the result to the device fog and height fog and to the
// lights (EnvLight.h), and picks the up to two sky and cloud layers of the frame with their
// weights. Tagged environments (EnvTag) name records for EnvFade, which copies one
// record's values into another at once.
//
// Texture names are interned in one process-wide table (case-insensitive, the first spelling
// kept): every name field of a record is null or the text of one table entry, and each field of
// the global record, of the regions and of the saved fireworks record holds one use of it, so
// names are compared by identity, never by text.
//
// The chunk payload is read by EnvDataImport (EnvImport.h). A load that fails frees what it
// built. Bad data is logged and refused, never asserted on.
//
// Costs: EnvUpdate examines only the regions in the partition cells of a 16-unit square at the
// focus point; fog, height fog and light colours go to the graphics core only when they change.
// Threads: the map's thread only; nothing locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Services/Partition.h"

// Record groups, the bits of EnvParams::flags.
enum : uint32_t
{
    ENV_GROUP_CLOUDS = 0x1,
    ENV_GROUP_POST = 0x2,
    ENV_GROUP_FOG = 0x4,
    ENV_GROUP_LIGHT = 0x8,
    ENV_GROUP_EXTRA = 0x20,
    ENV_GROUP_SKY = 0x40,
    ENV_GROUP_WATER = 0x80,
    ENV_GROUP_WIND = 0x100,
    ENV_GROUP_ALL = 0xFFFFFFFFu,
};

constexpr float ENV_SKY_FAR_DISTANCE = 33941.0f;

// Colours are stored blue, green, red (then alpha).
struct EnvLightGroup
{
    uint8_t ambientColor[3];
    float ambientIntensity;
    uint8_t sunColor[3];
    float sunIntensity;
    float sunAngle;
};

struct EnvParams
{
    float x, y, innerRadiusSq, outerRadiusSq;
    uint32_t flags;
    // clouds
    float cloudOpacity, cloudFade, cloudHeight, cloudTiling, cloudSpeed;
    const char16_t* cloudTexture;
    // post-processing
    float postBloom, postSaturation, postTintAmount;
    uint8_t postTintColor[3];
    // fog
    uint8_t fogColor[3];
    float fogStart, fogEnd, heightFogLow, heightFogHigh;
    // light
    uint8_t ambientColor[3];
    float ambientIntensity;
    uint8_t sunColor[3];
    float sunIntensity;
    float sunAngle;
    const char16_t* extraTexture;
    // sky
    float skyOuterScale, skyHazeOffset, skyHazeDistance;
    const char16_t* skyRamp;
    const char16_t* skyCloud;
    const char16_t* skyOuterCloud;
    float skyScrollSpeed1, skyScrollSpeed2, sunSize;
    const char16_t* sunTexture;
    // water
    uint32_t waterMode, waterReflectFlags;
    float waterLevel;
    float waveAmplitude, patternScale, pattern2Scale, patternSpeed, waveScale, waveSpeed, fresnel, specular,
        reflectScale;
    uint8_t absorption[4];
    uint8_t tint[4];
    const char16_t* patternTexture;
    const char16_t* perturbationTexture;
    // wind
    float windYaw, windPitch, windGust, windSpeed;
};

// The values a new map's global environment starts with.
const EnvParams& EnvDefaultParams();

struct EnvTag : THashKeyVal<uint32_t>
{
    uint32_t tagId = 0;
    int32_t index = -1; // in envArray, -1 for the global record
    uint32_t disabled = 0;
    THashLink link;
};

struct EnvRecord
{
    EnvParams params = {};
    int32_t index = -1;
    PartitionRecord partitionRecord;
    EnvTag* tag = nullptr; // the last tag naming the record
    TArray<Vec2> polygon{32};
};

struct EnvSelectEntry
{
    int32_t key; // -1 the global record, else a region's index
    float weight;
};

// Adds the weight to the key's entry, or appends one.
void EnvSelectAdd(TArray<EnvSelectEntry>* list, int32_t key, float weight);

// The layers of a frame's selection (sky or clouds): sorts the list by weight, largest first
// (equal weights keep their order), keeps the first two and divides both weights by their sum.
// True when the layers must be rebuilt: when forced, or when the key list (count and each key in
// order) differs from `built`, which then takes it.
bool EnvSelectResolve(TArray<EnvSelectEntry>* list, TArray<int32_t>* built, bool force);
constexpr unsigned ENV_MAX_LAYERS = 2;
constexpr unsigned ENV_CLOUD_MASKS = 5;

struct EnvLight
{
    HGrLight fillLight;
    HGrLightZone fillZone;
    HGrLight sunLight;
    Vec3 sunDir = {1, 0, 0};
    HGrLight sunLight2;
    HGrLightZone sunZone2;
};

// The sky's frame state the blend fills: the layer weights of the frame and the key list its
// materials were built for (an empty list with forceRebuild set means "rebuild").
struct EnvSkySelect
{
    TArray<EnvSelectEntry> m_selectArray{32};
    TArray<int32_t> builtKeys{2}; // the keys the layers were last built for
    bool forceRebuild = true;
    bool layersChanged = false; // this frame's selection asked for a rebuild
    float farDist = 0;
    // The domes, the sun and their textures (EnvSky.h), made on the first update.
    bool created = false;
    uint32_t useShaders = 0;
    uint32_t hasOuterCloud = 1;
    float domeRadius = 0;
    HGrModel dome, outerDome, sun;
    HGrTexture placeholder; // transparent black, for a layer without a texture
    HGrMaterialProgram domePrograms[2], outerPrograms[2], domeVertexProgram, outerVertexProgram;
    uint32_t hazeConstant = 0, weightConstants[2] = {}, scrollConstants[2] = {};
    float scroll1 = 0, scroll2 = 1.57079633f; // radians
    struct CacheEntry
    {
        const char16_t* name; // an interned name or the caller's; not a copy
        HGrTexture texture;
    };
    TArray<CacheEntry> cache{8}; // ramp textures by name (case-sensitive)
};

struct EnvFireworks;
struct MapWater;

struct Environment
{
    EnvFireworks* fireworks = nullptr; // the running show (EnvFireworks.h), or none
    // Cloud layers (EnvCloud.h): one model per selected layer over the shared disc, the
    // terrain masks by height, the wind's texture scroll.
    HGrGeoset cloudDisc;
    HGrModel cloudModel[ENV_MAX_LAYERS];
    uint32_t cloudUsesMask[ENV_MAX_LAYERS] = {};
    Vec2 cloudScroll = {0, 0};
    Rect mapRect = {};
    HGrTexture cloudAlpha[ENV_CLOUD_MASKS];
    float cloudAlphaHeight[ENV_CLOUD_MASKS] = {};
    int32_t cloudKey = -2;
    TArray<EnvSelectEntry> cloudSelect{32};
    TArray<int32_t> cloudBuiltKeys{2};
    bool cloudLayersChanged = false;
    EnvLight light;
    EnvSkySelect sky;
    EnvParams envCurrent = {};
    uint32_t waterFlag = 0;
    // The texture names last handed to the water (compared by identity: names are interned).
    const char16_t* waterPatternSent = nullptr;
    const char16_t* waterPerturbationSent = nullptr;
    bool waterNamesSent = false;
    float distanceScaleUsed = 1;
    Vec3 windDir = {1, 0, 0};
    Vec3 clothWind = {0, 0, 0}; // the wind for cloth, last computed
    float windClock = 0;
    TArray<void*> regionQuery{64};
    EnvRecord envGlobal;
    TArray<EnvRecord*> envArray{64};
    EnvParams envSaved = {};
    CPartition partition;
    THash<EnvTag, THashKeyVal<uint32_t>> tagHash{LinkOffsetOf(&EnvTag::link), 8};
    bool initialised = false; // lights and partition made
};

// ---- Names -------------------------------------------------------------------------------------

// The interned copy of the name (one use added), or null for null.
const char16_t* EnvNameIntern(const char16_t* name);
// Takes one use of an interned name away (null does nothing); the last use frees it.
void EnvNameRelease(const char16_t* name);
// Uses of the interned name equal to `name` ignoring case; 0 when absent.
unsigned EnvNameUseCount(const char16_t* name);
// Interns or releases the eight names of a record.
void EnvParamsAcquire(EnvParams* params);
void EnvParamsRelease(const EnvParams* params);

// ---- The component -----------------------------------------------------------------------------

// An empty environment with the default global record, its lights and partition over the map.
Environment* EnvCreate(const Rect& mapRect);
// From the chunk payload; null (and a log line) when it is refused.
Environment* EnvLoad(const Rect& mapRect, unsigned bytes, const void* data, const char16_t* dependencies);
void EnvDestroy(Environment* env);
// Lights and partition over the map rectangle, first fog (used by EnvCreate and EnvLoad).
void EnvInit(Environment* env, const Rect& mapRect);

// The per-frame blend (EnvBlend.cpp).
void EnvUpdate(Environment* env, float seconds, const Vec3& focus, const Vec3& viewDirection);
// After the blend: its post-processing values to the manager (then the manager's update) and its
// water look to the water (null: none), whose reflection request lands in waterFlag.
void EnvPushEffects(Environment* env, MapWater* water, float seconds, const Vec3& focus);
// Whether the point lies in the region, and its weight there.
bool EnvRegionWeight(const Vec2& point, const EnvRecord& region, float* weight);

// Gives the record named by fromTag the values of the one named by toTag (a missing fromTag, or
// one naming the global record, names the global record).
void EnvFade(Environment* env, uint32_t fromTag, uint32_t toTag);
// Starts a fireworks show (nothing when one runs) from the four row textures, the sound (may be
// null) and the palette, saves the global record and turns it to night. The ramp name is the
// sky's for the night, kept for the sky module's texture cache.
void EnvFireworksStart(Environment* env, const char16_t* const textures[4], const char16_t* skyRamp,
                       const char16_t* sound, uint32_t palette);
// Ends the show and gives the global record back exactly as it was; the sky rebuilds its layers
// either way.
void EnvFireworksStop(Environment* env);
// Appends the frame's sky-pass models: the cloud layers, the sky, then the fireworks. eye: the camera's
// world position.
void EnvRender(Environment* env, const Vec3& eye, TArray<HGrModel>* models);
// Process-wide: max(scale, 0.1); scales the fog end and the draw distance.
void EnvSetDistanceScale(float scale);
float EnvGetDistanceScale();
float EnvGetDrawDistance(const Environment* env);
// type 0 the blend of the last update, 1 the global record.
void EnvGetLight(const Environment* env, unsigned type, EnvLightGroup* out);
Vec3 EnvGetSunDirection(const Environment* env);
float EnvGetWaterLevel(const Environment* env);
uint32_t EnvGetWaterMode(const Environment* env);
uint32_t EnvGetWaterReflectFlags(const Environment* env);
float EnvGetWindFactor(const Environment* env);
