// The environment object: defaults, interned names, creation and destruction, fades and getters.
#include "Engine/Map/Environment/Env.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/Environment/EnvCloud.h"
#include "Engine/Map/Environment/EnvFireworks.h"
#include "Engine/Map/Environment/EnvSky.h"
#include "Engine/Map/Environment/EnvImport.h"
#include "Engine/Map/Environment/EnvLight.h"
#include "Engine/Map/Environment/EnvLocal.h"

#include <atomic>
#include <cstring>

namespace
{

constexpr float ENV_PI = 3.14159265358979f;

// Fields not named here stay zero, including the texture names. The defaults can therefore be
// copied without EnvParamsAcquire, and a later release finds only null names to skip.
EnvParams IEnvMakeDefaults()
{
    EnvParams p = {};
    p.flags = ENV_GROUP_ALL;
    p.cloudOpacity = 1.0f;
    p.cloudHeight = 1600.0f;
    p.cloudTiling = 4.0f;
    p.cloudSpeed = 0.5f;
    p.postSaturation = 1.0f;
    memset(p.postTintColor, 0xFF, 3);
    const uint8_t fog[3] = {0x80, 0x80, 0x60};
    memcpy(p.fogColor, fog, 3);
    p.fogStart = 5000.0f;
    p.fogEnd = 15000.0f;
    p.heightFogLow = -1000.0f;
    p.heightFogHigh = -1000.0f;
    const uint8_t ambient[3] = {0xFF, 0xC8, 0xC8};
    memcpy(p.ambientColor, ambient, 3);
    p.ambientIntensity = 0.7f;
    const uint8_t sun[3] = {0x80, 0xFF, 0xFF};
    memcpy(p.sunColor, sun, 3);
    p.sunIntensity = 0.8f;
    p.sunAngle = ENV_PI / 4;
    p.skyOuterScale = 1.0f;
    p.waterMode = 1;
    p.waterReflectFlags = 7;
    p.waveAmplitude = p.patternScale = p.pattern2Scale = p.patternSpeed = p.waveScale = p.waveSpeed = 1.0f;
    p.fresnel = 0.5f;
    p.reflectScale = 0.5f;
    const uint8_t absorption[4] = {0xD0, 0xB0, 0x80, 0xC0};
    memcpy(p.absorption, absorption, 4);
    const uint8_t tint[4] = {0x80, 0x80, 0x80, 0x60};
    memcpy(p.tint, tint, 4);
    return p;
}

// ---- The name table ----------------------------------------------------------------------------

struct IEnvNameKey
{
    const char16_t* text = nullptr;
    // Ignores case, which has to agree with the StrHashI hash used for both lookup and insertion;
    // otherwise equal names could land under different hashes.
    bool operator==(const IEnvNameKey& other) const { return StrCmpI(text, other.text) == 0; }
};

// Derives from the key so that the table can compare an entry with a search key directly. The
// entry owns its text, and uses counts the interned references.
struct IEnvName : IEnvNameKey
{
    std::atomic<uint32_t> uses{0};
    THashLink link;
};

struct IEnvNames
{
    THash<IEnvName, IEnvNameKey> table{LinkOffsetOf(&IEnvName::link), 8};
};

// Built on first use, so code that interns names early does not depend on the order in which files
// are initialised.
IEnvNames& INames()
{
    static TLasting<IEnvNames> s_names;
    return *s_names;
}

IEnvName* IEnvNameFind(const char16_t* name)
{
    IEnvNameKey key;
    key.text = name;
    return INames().table.Find(StrHashI(name), key);
}

float s_distanceScale = 1.0f;

} // namespace

// Made once and shared; callers copy it before changing anything.
const EnvParams& EnvDefaultParams()
{
    static const EnvParams s_defaults = IEnvMakeDefaults();
    return s_defaults;
}

// Repeated keys are merged by adding their weights, so a key appears once in the list however
// often it is selected.
void EnvSelectAdd(TArray<EnvSelectEntry>* list, int32_t key, float weight)
{
    for (EnvSelectEntry& e : *list)
        if (e.key == key)
        {
            e.weight += weight;
            return;
        }
    list->Add({key, weight});
}

// Orders the layers by weight, cuts the list to the limit and tells whether the layers must be
// built again. Only the keys and their order are compared with the last build: a change in weights
// alone answers false, while two layers trading places answers true. The list must not be empty.
bool EnvSelectResolve(TArray<EnvSelectEntry>* list, TArray<int32_t>* built, bool force)
{
    ASSERT_TEXT(list->Count(), "m_selectArray.Count()");
    EnvSelectEntry* e = list->Ptr();
    // Insertion sort, heaviest first. The strict comparison leaves entries of equal weight in the
    // order they were added, so ties do not swap layers from call to call.
    for (unsigned i = 1; i < list->Count(); ++i)
        for (unsigned j = i; j > 0 && e[j].weight > e[j - 1].weight; --j)
        {
            const EnvSelectEntry t = e[j];
            e[j] = e[j - 1];
            e[j - 1] = t;
        }
    if (list->Count() > ENV_MAX_LAYERS)
    {
        list->SetCount(ENV_MAX_LAYERS);
        // The two layers that remain are scaled to sum to 1 again: weights 0.5, 0.3 and 0.2 become
        // 0.625 and 0.375.
        const float sum = e[0].weight + e[1].weight;
        e[0].weight /= sum;
        e[1].weight /= sum;
    }
    bool same = !force && built->Count() == list->Count();
    for (unsigned i = 0; same && i < list->Count(); ++i)
        same = (*built)[i] == e[i].key;
    if (same)
        return false;
    built->SetCount(0);
    for (const EnvSelectEntry& entry : *list)
        built->Add(entry.key);
    return true;
}

// Returns the table's own copy, so names equal but for case share one pointer while in use,
// spelled as first interned. Interning "Sky" and then "SKY" gives the same pointer with a count of
// 2. Each non-null call needs one EnvNameRelease.
const char16_t* EnvNameIntern(const char16_t* name)
{
    if (!name)
        return nullptr;
    IEnvName* entry = IEnvNameFind(name);
    if (!entry)
    {
        entry = new IEnvName;
        entry->text = StrDup(name);
        INames().table.Add(entry, StrHashI(name));
    }
    entry->uses.fetch_add(1);
    return entry->text;
}

// Finds the entry by its text, not by its pointer. The last release frees the text, and a pointer
// obtained from EnvNameIntern is invalid from then on.
void EnvNameRelease(const char16_t* name)
{
    if (!name)
        return;
    IEnvName* entry = IEnvNameFind(name);
    ASSERT_TEXT(entry, "obj");
    const uint32_t prevCount = entry->uses.fetch_sub(1);
    ASSERT_TEXT(prevCount, "prevCount");
    if (prevCount == 1)
    {
        // The entry leaves the table before its text is freed, because lookups compare that text.
        INames().table.Remove(entry);
        MemFree((void*)entry->text);
        delete entry;
    }
}

unsigned EnvNameUseCount(const char16_t* name)
{
    IEnvName* entry = name ? IEnvNameFind(name) : nullptr;
    return entry ? entry->uses.load() : 0;
}

// Gives a plain copy of a parameter block its own count on every name and swaps in the table's
// pointers. A copy that skips this only borrows the names of its source. The fields must match
// those in EnvParamsRelease, or counts would leak or drop too far.
void EnvParamsAcquire(EnvParams* p)
{
    p->patternTexture = EnvNameIntern(p->patternTexture);
    p->perturbationTexture = EnvNameIntern(p->perturbationTexture);
    p->cloudTexture = EnvNameIntern(p->cloudTexture);
    p->extraTexture = EnvNameIntern(p->extraTexture);
    p->sunTexture = EnvNameIntern(p->sunTexture);
    p->skyRamp = EnvNameIntern(p->skyRamp);
    p->skyCloud = EnvNameIntern(p->skyCloud);
    p->skyOuterCloud = EnvNameIntern(p->skyOuterCloud);
}

// The pointers stay in the block, so the caller has to overwrite or discard them before anything
// releases the block again.
void EnvParamsRelease(const EnvParams* p)
{
    EnvNameRelease(p->patternTexture);
    EnvNameRelease(p->perturbationTexture);
    EnvNameRelease(p->cloudTexture);
    EnvNameRelease(p->extraTexture);
    EnvNameRelease(p->sunTexture);
    EnvNameRelease(p->skyRamp);
    EnvNameRelease(p->skyCloud);
    EnvNameRelease(p->skyOuterCloud);
}

// ---- Life ----------------------------------------------------------------------------------------

void IEnvSendFog(const EnvParams& p, float scale)
{
    if (!GrDeviceExists())
        return;
    // The first colour byte goes into the lowest bits: the default fog of 80 80 60 becomes
    // 0xFF608080.
    const uint32_t color = 0xFF000000u | (uint32_t)p.fogColor[2] << 16 | (uint32_t)p.fogColor[1] << 8 | p.fogColor[0];
    // The distance scale stretches only the far end. With the default range and a scale of 2, fog
    // still starts at 5000 but ends at 30000.
    GrDeviceSetFog(HGrDevice(), &color, p.fogStart, p.fogEnd * scale);
}

void IEnvSendHeightFog(const EnvParams& p)
{
    if (GrDeviceExists())
        GrDeviceSetDepthRange(HGrDevice(), -p.heightFogLow, -p.heightFogHigh);
}

// The second half of both creation and loading. The global parameters and the record array must be
// filled in beforehand, since the light, the partition and the device fog are derived from them.
void EnvInit(Environment* env, const Rect& mapRect)
{
    env->windDir = {1, 0, 0};
    env->mapRect = mapRect;
    // A plain copy that takes no name counts; IEnvFree accordingly releases none for envCurrent.
    env->envCurrent = env->envGlobal.params;
    env->distanceScaleUsed = s_distanceScale;
    env->waterFlag = 0;
    EnvLightCreate(&env->light, mapRect, EnvLightGroupOf(env->envGlobal.params));
    env->sky.farDist = ENV_SKY_FAR_DISTANCE;

    // The offset tells the partition where an EnvRecord keeps its partition data, so it is set
    // before any record is entered.
    env->partition.m_recordOffset = (int32_t)offsetof(EnvRecord, partitionRecord);
    PartitionCreate(&env->partition, mapRect, 16);
    for (unsigned i = 0; i < env->envArray.Count(); ++i)
    {
        EnvRecord* r = env->envArray[i];
        float outer = r->params.outerRadiusSq;
        // The stored radius is squared, so 250000 is entered as 500. Zero or negative values
        // become a radius of 0 and never reach the square root.
        PartitionUpdateCircle(&env->partition, r, {r->params.x, r->params.y}, outer > 0 ? MathSqrt(&outer) : 0);
        r->index = (int32_t)i;
    }
    env->initialised = true;
    IEnvSendFog(env->envGlobal.params, s_distanceScale);
    IEnvSendHeightFog(env->envGlobal.params);
}

Environment* EnvCreate(const Rect& mapRect)
{
    Environment* env = new Environment;
    PartitionInit(&env->partition);
    env->envGlobal.params = EnvDefaultParams();
    EnvInit(env, mapRect);
    return env;
}

// Returns null after logging when the import refuses the chunk; otherwise the caller owns the
// result and frees it with EnvDestroy.
Environment* EnvLoad(const Rect& mapRect, unsigned bytes, const void* data, const char16_t* dependencies)
{
    Environment* env = EnvDataImport(bytes, data, dependencies);
    if (!env)
    {
        LogMsg(LOG_ERROR, "Environment chunk refused");
        return nullptr;
    }
    EnvInit(env, mapRect);
    return env;
}

void IEnvFree(Environment* env)
{
    EnvCloudFree(env);
    EnvSkyFree(&env->sky);
    if (env->fireworks)
    {
        EnvFireworksDestroy(env->fireworks);
        env->fireworks = nullptr;
        // The saved parameters hold name counts only while fireworks run, so they are released
        // only in that case.
        EnvParamsRelease(&env->envSaved);
    }
    while (EnvTag* tag = env->tagHash.Head())
    {
        env->tagHash.Remove(tag);
        delete tag;
    }
    // Emptied while the records still exist, because their partition data lies inside them and
    // goes with the delete below.
    PartitionClear(&env->partition);
    EnvParamsRelease(&env->envGlobal.params);
    for (EnvRecord* r : env->envArray)
    {
        EnvParamsRelease(&r->params);
        delete r;
    }
    env->envArray.Clear();
    PartitionDestroy(&env->partition);
    EnvLightFree(&env->light);
    delete env;
}

void EnvDestroy(Environment* env)
{
    if (!env)
        return;
    // Read before IEnvFree deletes the object. Fog and depth range are then reset on the device
    // only if EnvInit had finished for this environment.
    const bool initialised = env->initialised;
    IEnvFree(env);
    if (initialised && GrDeviceExists())
    {
        const uint32_t black = 0;
        GrDeviceSetFog(HGrDevice(), &black, 0, 0);
        GrDeviceSetDepthRange(HGrDevice(), 0, 0);
    }
}

// ---- Operations ----------------------------------------------------------------------------------

void EnvFireworksStart(Environment* env, const char16_t* const textures[4], const char16_t* skyRamp,
                       const char16_t* sound, uint32_t palette)
{
    (void)skyRamp; // loaded by the sky when it draws the night ramp
    // A second start must not get through: it would overwrite envSaved with the night values and
    // lose the name counts it holds.
    if (env->fireworks)
        return;
    env->fireworks = EnvFireworksCreate(textures, sound, palette);
    env->envSaved = env->envGlobal.params;
    // The saved block takes its own counts, so dropping the cloud names from the global block
    // below cannot free names that EnvFireworksStop puts back.
    EnvParamsAcquire(&env->envSaved);
    EnvParams& g = env->envGlobal.params;
    const uint32_t sunBits = 0x3F65666B;
    g.ambientIntensity = 0.2f;
    // The value is given as a bit pattern and copied in unchanged, so no decimal rounding can
    // alter it.
    memcpy(&g.sunIntensity, &sunBits, 4);
    g.sunSize = 0;
    const uint8_t ambient[3] = {0x76, 0x74, 0x69}, sun[3] = {0xFF, 0x7F, 0x76};
    memcpy(g.ambientColor, ambient, 3);
    memcpy(g.sunColor, sun, 3);
    g.skyHazeDistance = 1.0f;
    memset(g.fogColor, 0, 3);
    g.postBloom = 0.6f;
    EnvNameRelease(g.skyCloud);
    EnvNameRelease(g.skyOuterCloud);
    // Both names were just released, and null keeps the later EnvParamsRelease from releasing them
    // a second time.
    g.skyCloud = nullptr;
    g.skyOuterCloud = nullptr;
    env->sky.forceRebuild = true;
}

void EnvFireworksStop(Environment* env)
{
    if (env->fireworks)
    {
        EnvFireworksDestroy(env->fireworks);
        env->fireworks = nullptr;
        // The night values give up their names first. The saved block then moves back together
        // with its counts, and envSaved is cleared without a release because it no longer owns
        // them.
        EnvParamsRelease(&env->envGlobal.params);
        env->envGlobal.params = env->envSaved; // with the names acquired at the start
        env->envSaved = {};
    }
    env->sky.forceRebuild = true;
}

void EnvRender(Environment* env, const Vec3& eye, TArray<HGrModel>* models)
{
    EnvCloudRender(env, eye, env->mapRect, models);
    EnvSkyRender(env, models);
    if (env->fireworks)
        EnvFireworksRender(env->fireworks, models);
}

// Copies the look of the toTag environment over the one tagged fromTag. An unknown toTag is logged
// and changes nothing, while an unknown fromTag makes the global record the destination.
void EnvFade(Environment* env, uint32_t fromTag, uint32_t toTag)
{
    EnvTag* to = HashTableFindKey4Bytes(&env->tagHash, &toTag);
    if (!to)
    {
        LogMsg(LOG_ERROR, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    EnvTag* from = HashTableFindKey4Bytes(&env->tagHash, &fromTag);
    if (from != to)
    {
        const unsigned count = env->envArray.Count();
        // An index that is negative or past the array also leads to the global record, so no
        // lookup goes out of range.
        EnvRecord* dest = from && from->index >= 0 && (unsigned)from->index < count ? env->envArray[from->index]
                                                                                   : &env->envGlobal;
        // A tag of the global record supplies the global values.
        const EnvRecord* source = to->index >= 0 && (unsigned)to->index < count ? env->envArray[to->index]
                                                                               : &env->envGlobal;
        if (dest != source)
        {
            EnvParams values = source->params;
            // Source and destination each release their names when freed, so the copy needs counts
            // of its own; sharing them would release the same use twice.
            EnvParamsAcquire(&values);
            EnvParamsRelease(&dest->params);
            EnvParams& d = dest->params;
            // Position, radii and flags stay with the destination. Its circle in the partition
            // therefore remains correct and needs no update.
            const float x = d.x, y = d.y, inner = d.innerRadiusSq, outer = d.outerRadiusSq;
            const uint32_t flags = d.flags;
            d = values;
            d.x = x;
            d.y = y;
            d.innerRadiusSq = inner;
            d.outerRadiusSq = outer;
            d.flags = flags;
        }
    }
    // Reached even when both tags name the same record and nothing was copied.
    env->cloudKey = -2;
    env->sky.forceRebuild = true;
}

void EnvSetDistanceScale(float scale)
{
    // The scale is held at 0.1 or more: 0.05 becomes 0.1, and so does NaN, because its comparison
    // is false.
    s_distanceScale = scale > 0.1f ? scale : 0.1f;
}

float EnvGetDistanceScale()
{
    return s_distanceScale;
}

// Uses the scale stored in the environment, not the value last set. Up to 1 the fog end is simply
// scaled, above 1 the factor is the scale plus 0.5: for a fog end of 15000, a scale of 0.5 gives
// 7500, 1 gives 15000 and 1.5 gives 30000.
float EnvGetDrawDistance(const Environment* env)
{
    const float s = env->distanceScaleUsed, e = env->envCurrent.fogEnd;
    return s <= 1 ? s * e : e * (s + 0.5f);
}

// Type 0 reads the current blended parameters; every other value reads the global ones.
void EnvGetLight(const Environment* env, unsigned type, EnvLightGroup* out)
{
    *out = EnvLightGroupOf(type == 0 ? env->envCurrent : env->envGlobal.params);
}

Vec3 EnvGetSunDirection(const Environment* env)
{
    return env->light.sunDir;
}

float EnvGetWaterLevel(const Environment* env)
{
    return env->envCurrent.waterLevel;
}

uint32_t EnvGetWaterMode(const Environment* env)
{
    return env->envCurrent.waterMode;
}

uint32_t EnvGetWaterReflectFlags(const Environment* env)
{
    return env->envCurrent.waterReflectFlags;
}

// A wind speed of 400 gives 0.5. The result is not clamped, so speeds above 800 exceed 1.
float EnvGetWindFactor(const Environment* env)
{
    return env->envCurrent.windSpeed / 800.0f;
}
