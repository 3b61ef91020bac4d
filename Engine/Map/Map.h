// The map front end: the one current map of a property context (slot 5), made from a map file
// or as the default empty map, destroyed when the game is left; the expansion of downloaded
// maps into the archive; the map display preferences and the cinematic mode; and the entry
// points through which the game, the interface, agents, sound and cinematics reach the current
// map's components. Queries are MapQuery.h, the per-frame calls MapFrame.h.
//
// Loading (MapCreate): the bloated map (stream 1 of its archive file id, or a plain file) is
// loaded; a stream 1 that fails is expanded again once from stream 0 (the stripped map as
// downloaded) and loaded anew; when that fails too, the default map of 6144 x 6144 units is
// created empty. Messages: "Creating default map", "Map file '%s' failed to load.  Attempting to
// re-bloat.", "Map '%s' failed to load", "Map '%s' could not be opened for writing" (files by
// their display name); all but the re-bloat notice are quiet while a recording plays back.
//
// Every entry point but MapCreate, MapDestroy, MapIsCreated, MapCinematicEnd, MapCubeMapGetGlobal,
// MapApplyTerrainPrefs and the preference calls needs a map (assertion). All run on the thread of
// the event context that owns the property context; nothing here is locked.
#pragma once

#include "Engine/Map/MapComponent.h"
#include "Engine/Map/Services/MsProgress.h"

// Map preferences.
enum : unsigned
{
    MAP_PREF_VIS_DEBUG = 0,
    MAP_PREF_REFLECTIONS = 1,   // 0..3
    MAP_PREF_TEX_QUALITY = 2,   // 0..4
    MAP_PREF_HIGH_DETAIL = 3,   // set only
    MAP_PREF_REFLECTIONS_TERM = 4,
    MAP_PREF_TEX_QUALITY_TERM = 5,
};
constexpr unsigned MAP_TERRAIN_BUDGETS = 3;

// ---- Lifetime and files -------------------------------------------------------------------------

bool MapCreate(const char16_t* fileName, unsigned flags, MsProgressProc callback, uintptr_t userData);
void MapDestroy();
bool MapIsCreated();
// The current map's record (null without one), for the components' own entry points.
MapData* MapGetCurrent();
// bytes, when given, receives the bloated image that was loaded.
MapData* MapLoadFile(const char16_t* fileName, unsigned type, unsigned flags, TArray<uint8_t>* bytes,
                     MsProgress* progress);
// Expands a downloaded stripped client map into stream 1 of its archive file id.
bool MapBloatFile(uint32_t fileId, unsigned bytes, const void* data, TArray<uint8_t>* buffer,
                  MsProgressProc callback, uintptr_t userData);
bool MapBloatToArchive(uint32_t fileId, unsigned type, unsigned bytes, const void* data, TArray<uint8_t>* buffer,
                       MsProgress* progress);
uint32_t MapGetMissionId();
void MapSetMissionId(uint32_t missionId);

// ---- Modes and preferences --------------------------------------------------------------------

void MapCinematicBegin();
void MapCinematicEnd();
void MapSetTerrainBudget(unsigned budget);
void MapSetTerrainFlag(bool value);
void MapSetPref(unsigned pref, int value);
int MapGetPref(unsigned pref);
void MapApplyTerrainPrefs();
// Process-wide preferences back to their start values (tests).
void MapPrefsResetForTests();

// ---- Forwarders to the current map's components -------------------------------------------------

HGrTextureCube MapCubeMapFindNearest(const Vec3& point);
HGrTextureCube MapCubeMapGetGlobal(int32_t which);
void MapEnvFade(uint32_t a, uint32_t b, float time);
// Starts the environment's fireworks show, unless one runs, and turns its global light to night:
// the textures of the four particle rows, the sky's night ramp, the show's sound (may be null)
// and the palette (0 the first, any other value the second). The names are the environment's to
// load (archive names or paths). Stop ends the show and gives the light back.
void MapEnvFireworksStart(const char16_t* row0, const char16_t* row1, const char16_t* row2, const char16_t* row3,
                          const char16_t* skyRamp, const char16_t* sound, uint32_t palette);
void MapEnvFireworksStop();
// type 0 the current light group, 1 the global one.
const EnvLightGroup* MapGetEnvLight(unsigned type);
void MapSelectEnvLightZone(int32_t zone);
uint32_t MapGetEnvWaterMode();
float MapGetWaterSurfaceZ();
HGrTexture MapGetTerrainLightTexture(unsigned cellX, unsigned cellY);
const uint32_t* MapGetVisLevel(unsigned visType, unsigned level, const uint32_t** end);
bool MapConvertTerrainTexture(unsigned bytes, const void* data, TArray<uint8_t>* out);
void MapToggleTerrainSwitch();
const uint16_t* MapGetTerrainTexArray(unsigned* count);
void MapResetPropTexture(uint32_t propId, uint32_t blitId);
void MapPlayPropSequence(uint32_t propId, uint32_t sequenceId, uint32_t flags);
void MapSetPropColorAdjust(uint32_t propId, const float params[5]);
void MapSetPropTextureCallback(uint32_t propId, uintptr_t userValue, MapPropTextureProc callback);
void MapCyclePropVisMode();
const char16_t* MapGetPropModelFileName(uint32_t propIndex);
void MapGetMissionCamera(Vec3* eye, Vec3* target);
const MapMissionStart* MapGetMissionStart(unsigned type, unsigned index);
unsigned MapGetMissionStartCount(unsigned type);
void MapRenderOccluders();
