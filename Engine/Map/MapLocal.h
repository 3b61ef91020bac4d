// The map module's private interface: the service tables in force, the map types' component
// lists, the built-in handlers and the module's process-wide state.
#pragma once

#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapFile.h"

struct MapChunkRef
{
    uint32_t id;
    uint32_t flags; // bit 0: the Dependencies chunk is not copied by an expansion
};

struct MapTypeInfo
{
    unsigned count;
    const MapChunkRef* components;
    unsigned loadStage;
    unsigned containerType;
};

const MapTypeInfo& IMapTypeInfo(unsigned type);

// The built-in rows: header and the components of the module's folders (MapRows.cpp), then
// parameters, mission, light and visibility heights (MapParams.cpp).
void IMapBuiltinRows(MapComponentRow* rows);
void IMapParamsRows(MapComponentRow* rows);
// The overlays' built-in services (MapOverlays.cpp).
MapOverlayServices IMapOverlayServices();

// A new zero record, counted live; its arrays and overlay system set up.
MapData* IMapDataNew(unsigned type);
// Frees the record's arrays and overlays and the record; counted.
void IMapDataDelete(MapData* map);

// The current map of the property context (slot 5), or null.
MapData* IMapGet();
// Asserts that a map exists.
MapData* IMapRequire();

// Map preferences read by the frame calls.
int IMapPrefDebugView();
int IMapPrefReflections();
