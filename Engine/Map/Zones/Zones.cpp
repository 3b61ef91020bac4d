// The zones component: creation, destruction and the settings the map passes on.
#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Err.h"

// Makes and frees the component and stores the terrain, environment and fade switch that the map
// passes on to it.
Zones* ZnCreate(const Rect& mapRect, uint32_t mapFlags)
{
    Zones* zones = new Zones;
    ZnMapInit(zones, mapRect, mapFlags, true);
    ZnSetInit(&zones->set, mapRect, true);
    return zones;
}

void ZnDestroy(Zones* zones)
{
    // A null component is accepted here, while the setters below assert.
    if (!zones)
        return;
    ZnMapDestroy(zones);
    // Takes the definitions as an argument, so it runs before ZnDefsDestroy.
    ZnSetDestroy(&zones->set, &zones->defs);
    zones->models.textures.clear();
    zones->models.infos.clear();
    ZnDefsDestroy(&zones->defs);
    delete zones;
}

void ZnSetTerrain(Zones* zones, Terrain* terrain)
{
    ASSERT_TEXT(zones, "zones");
    zones->set.terrain = terrain;
}

void ZnSetEnvironment(Zones* zones, Environment* environment)
{
    ASSERT_TEXT(zones, "zones");
    zones->set.environment = environment;
}

void ZnSetOcclusionFade(Zones* zones, bool enable)
{
    ASSERT_TEXT(zones, "zones");
    // Stored inverted: enable true writes 0.
    zones->map.occlusionFadeOff = enable ? 0 : 1;
}
