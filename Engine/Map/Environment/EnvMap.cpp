/*
 * Connects the environment to the map's component table and service table. The row functions own
 * map->environment: create and load fill it, free destroys it, and both of the former expect it to
 * be empty. A load with a payload decodes it first and then builds the cloud masks from the
 * terrain. The services mostly forward to the environment passed to them, so they hold no state
 * except the light groups returned by pointer.
 */
#include "Engine/Map/Environment/EnvMap.h"

#include "Base/Rtl/Err.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Environment/EnvCloud.h"
#include "Engine/Map/Environment/EnvLight.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/Services/MsChunk.h"

namespace
{

// The cloud masks from the terrain's vertex heights (none while the terrain has none).
void IEnvBuildCloudMasks(MapData* map)
{
    MapTileRect rect = {};
    MapTerrainApi().getVertexRect(map->terrain, &rect);
    MapHeightCursor cursor;
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0 || !MapTerrainApi().heightCursorInit(&cursor, map->terrain, rect))
        return;
    // The size is a difference of vertex coordinates: x0 = 16 and x1 = 48 give 32 columns. The
    // cursor lives on this stack frame, so the heights serve only for the call below.
    EnvCloudHeights heights = {rect.x1 - rect.x0, rect.y1 - rect.y0, &cursor, nullptr};
    heights.heightAt = [](void* user, unsigned x, unsigned y)
    {
        const MapHeightCursor* c = (const MapHeightCursor*)user;
        // Positions outside the cursor's grid read as height 0 instead of running past its data.
        return x < c->columns && y < c->rows ? c->At(x, y) : 0.0f;
    };
    EnvCloudBuildMasks(map->environment, heights);
}

void IEnvRowCreate(const Vec2* size, unsigned, unsigned, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->environment, "!map->environment");
    map->environment = EnvCreate(MapGetComponentRect(map, size));
}

void IEnvRowFree(unsigned, MapData* map)
{
    EnvDestroy(map->environment);
    // Cleared so that the assertion in the next create or load holds.
    map->environment = nullptr;
}

bool IEnvRowLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                 const char16_t* dependencies, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->environment, "!map->environment");
    const Rect rect = MapGetComponentRect(map, nullptr);
    // Only expanded maps carry a payload the client reads; others keep the default look.
    if (stage != MAP_STAGE_BLOATED || !data)
    {
        map->environment = EnvCreate(rect);
        return true;
    }
    map->environment = EnvLoad(rect, bytes, data, dependencies);
    // A refused payload fails the load and leaves map->environment null.
    if (!map->environment)
        return false;
    IEnvBuildCloudMasks(map);
    return true;
}

bool IEnvRowBloat(unsigned, unsigned, unsigned, const void*, const char16_t*, MapBloatState*, MsProgress*,
                  TArray<uint8_t>*)
{
    return true; // stored as read
}

struct IEnvLightOut
{
    EnvLightGroup groups[2];
};
// One slot for each light type, so a caller can hold both groups at once. The next request for the
// same type overwrites its slot, even for another environment.
IEnvLightOut s_envLightOut;

MapEnvServices IEnvServices()
{
    MapEnvServices s = {};
    s.update = [](Environment* env, MapWater* water, float elapsed, const Vec3& target, const Vec3& view)
    {
        EnvUpdate(env, elapsed, target, view);
        EnvPushEffects(env, water, elapsed, target);
    };
    s.getWaterLevel = [](Environment* env) { return EnvGetWaterLevel(env); };
    s.getLight = [](Environment* env, unsigned type) -> const EnvLightGroup*
    {
        if (type > 1)
            return nullptr;
        EnvGetLight(env, type, &s_envLightOut.groups[type]);
        return &s_envLightOut.groups[type];
    };
    s.getSunDirection = [](Environment* env) { return EnvGetSunDirection(env); };
    s.getDrawDistance = [](Environment* env) { return EnvGetDrawDistance(env); };
    s.getWindFactor = [](Environment* env) { return EnvGetWindFactor(env); };
    s.render = [](Environment* env, const Vec3& eye, TArray<HGrModel>* models) { EnvRender(env, eye, models); };
    // A negative zone becomes a huge unsigned value and so reaches the assertion in
    // EnvLightSelectZone.
    s.selectLightZone = [](Environment* env, int zone) { EnvLightSelectZone(&env->light, (unsigned)zone); };
    s.getFogColor = [](Environment* env)
    {
        const uint8_t* c = env->envCurrent.fogColor;
        // The first byte lands in the low bits: bytes 0x10, 0x20, 0x30 give 0x302010.
        return (uint32_t)c[2] << 16 | (uint32_t)c[1] << 8 | c[0];
    };
    s.getWaterFlag = [](Environment* env) { return env->waterFlag != 0; };
    s.getWaterReflectFlags = [](Environment* env) { return EnvGetWaterReflectFlags(env); };
    s.getWaterMode = [](Environment* env) { return EnvGetWaterMode(env); };
    s.fade = [](Environment* env, uint32_t from, uint32_t to, float) { EnvFade(env, from, to); };
    s.fireworksStop = [](Environment* env) { EnvFireworksStop(env); };
    s.fireworksStart = EnvFireworksStart;
    s.setDistanceScale = [](float scale) { EnvSetDistanceScale(scale); };
    return s;
}

} // namespace

void EnvMapRegister()
{
    // Starts from the existing row, so fields not assigned below keep their values.
    MapComponentRow row = MapGetComponentRow(MAP_COMPONENT_ENVIRONMENT);
    row.create = IEnvRowCreate;
    row.free = IEnvRowFree;
    row.load = IEnvRowLoad;
    row.bloat = IEnvRowBloat;
    MapRegisterEnvironment(row, IEnvServices());
}
