// What the shadow tests stand on: an empty client map as the current map (6144 units square, no
// light record) and the shadow module started at its start level, the ShadowQuality preference
// set to that level without a save; and their end. Header-only.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Vy/AgentView/AvShadow.h"
#include "Vy/Pref/Pref.h"

// The map, or null when it could not be made (nothing started then).
inline MapData* AvShadowWorldStart()
{
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    const Vec2 size = {6144, 6144};
    MapData* map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
    if (!map)
        return nullptr;
    PropSetSlot(PROP_SLOT_MAP, map);
    PrefResetForTests();
    // The ShadowQuality preference (its values are its indexes).
    PrefSetEnumIndex(AV_SHADOW_PREF, AV_SHADOW_QUALITY_START, 0);
    AvShadowSetQuality(AV_SHADOW_QUALITY_START);
    AvShadowInitialize();
    return map;
}

inline void AvShadowWorldEnd(MapData* map)
{
    AvShadowShutdown();
    AvShadowSetQuality(AV_SHADOW_QUALITY_START);
    PropSetSlot(PROP_SLOT_MAP, nullptr);
    if (map)
        MapFreeData(map);
    MapComponentsResetForTests();
}
