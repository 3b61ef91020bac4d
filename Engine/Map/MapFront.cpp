// The map front end: the current map of a property context, its files and preferences.
#include "Engine/Map/Map.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapParams.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/MapVisDebug.h"
#include "Engine/Map/Occluders/MapOccluders.h"
#include "Engine/Map/Sound/MapSounds.h"
#include "Engine/Sound/Snd.h"

namespace
{

// Handed to SndStopAll when MapDestroy silences the map; the suffix gives the unit, milliseconds.
constexpr uint32_t MAP_STOP_SOUNDS_MS = 500;
constexpr unsigned MAP_BLOAT_GROWTH = 256;
// A map name equal to this text asks MapLoadFile for an empty map of the default size, with no
// file opened.
constexpr char16_t MAP_NULL_NAME[] = u"(null)";

// The preferences belong to the process, not to a map, so they keep their values across MapDestroy
// and the next MapCreate. Texture quality has no copy here; the terrain service holds it.
int s_prefDebugView = 0;
int s_prefReflections = 2;
bool s_prefHighDetail = false;

// Whether the event context replays a recording (its error lines are then quiet); a thread
// without an event context is not replaying.
bool IReplaying()
{
    // The order of the tests matters: the slot is read only with a property context present, and
    // EventIsPlayback is asked only once the event slot is known to be filled.
    return PropContextGet() && PropGetSlot(PROP_SLOT_EVENT) && EventIsPlayback();
}

// The caller's array must hold FILE_DISPLAY_NAME_CHARS characters, because that size is passed on
// without a parameter for it.
void IDisplayName(const char16_t* name, char16_t* out)
{
    FileGetDisplayName(name, out, FILE_DISPLAY_NAME_CHARS);
}

// Back to the task depth of a failed attempt's start, so that a retry's shares stay in place.
void IProgressRewind(MsProgress* progress, unsigned depth)
{
    // Tasks are only ever cut, not added. With a depth of 3 noted and 5 tasks left by the failed
    // load, the last two go; at 3 or fewer nothing happens.
    if (progress->m_tasks.Count() > depth)
        progress->m_tasks.Trim(depth);
}

// Loads the bloated map of a name once: null on failure.
MapData* ILoadBloated(const char16_t* name, uint32_t fileId, unsigned type, unsigned flags, TArray<uint8_t>* bytes,
                      MsProgress* progress)
{
    // A nonzero id opens stream 1 of the archive entry, the one MapBloatToArchive writes. Zero
    // means the name carries no archive id, so the name itself is opened.
    HFile file = fileId ? FileOpenArchiveId(HArchive(), fileId, 1, FILE_OPEN_READ, nullptr)
                        : FileOpen(name, FILE_OPEN_READ, nullptr);
    if (!file)
        return nullptr;
    unsigned size = 0;
    const void* data = FileLockData(file, &size);
    MapData* map = nullptr;
    // An empty file skips the load and leaves map null, but still passes through the unlock and
    // close below.
    if (size)
    {
        if (bytes)
        {
            // The copy is taken while the file is locked, since the data pointer is not to be used
            // after FileUnlockData.
            bytes->SetAlloc(size, 0);
            bytes->Append((const uint8_t*)data, size);
        }
        // The depth is noted before MapLoadData can push tasks, so that a failure can be rolled
        // back to exactly this point.
        const unsigned depth = progress->m_tasks.Count();
        map = MapLoadData(type, name, flags, size, data, progress);
        if (!map)
            IProgressRewind(progress, depth);
    }
    // Success and failure both come through here: unlock first, while the file handle is still
    // open, then close. The returned map outlives the locked data and so must not point into it.
    FileUnlockData(file, data);
    HandleClose(file);
    return map;
}

// Spreads one switch over five services. It also runs without a map: the terrain pointer passed
// for the LOD scale is then null, and the other calls take no map at all.
void ISetHighDetail(bool on)
{
    MapData* map = IMapGet();
    MapEnvApi().setDistanceScale(on ? 1.55f : 1.0f);
    MapZonesApi().setDetailScale(on ? 2 : 1);
    MapPropsApi().setDrawDistanceLevel(on ? 2 : 1);
    MapTerrainApi().setDetailLevel(on ? 2 : 1);
    MapTerrainApi().setLodScale(map ? map->terrain : nullptr, on ? 10.0f : 1.0f);
    MapModelsApi().forceAnimUpdate(on);
    MapModelsApi().forceFullAnimRate(on);
}

} // namespace

MapData* IMapGet()
{
    // The map hangs on the current property context, so the answer depends on which context the
    // calling thread has set. An empty slot gives null.
    return (MapData*)PropGetSlot(PROP_SLOT_MAP);
}

// For calls that make no sense without a map. Code that may run before MapCreate or after
// MapDestroy uses IMapGet and tests for null instead.
MapData* IMapRequire()
{
    MapData* map = IMapGet();
    ASSERT_TEXT(map, "map");
    return map;
}

int IMapPrefDebugView()
{
    return s_prefDebugView;
}

int IMapPrefReflections()
{
    return s_prefReflections;
}

MapData* MapGetCurrent()
{
    return IMapGet();
}

bool MapIsCreated()
{
    return IMapGet() != nullptr;
}

// Tries three sources in turn: bytes already in memory, the special empty-map name, then the file.
// It returns a map that is not yet current; MapCreate puts it in the slot. Null means that the
// load failed and, outside a replay, that an error line was logged.
MapData* MapLoadFile(const char16_t* fileName, unsigned type, unsigned flags, TArray<uint8_t>* bytes,
                     MsProgress* progress)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    // A filled array is the input and the file is not opened, even if its bytes fail to load. An
    // empty array is an output instead, which ILoadBloated fills from the file.
    if (bytes && bytes->Count())
    {
        if (MapData* map = MapLoadData(type, fileName, flags, bytes->Count(), bytes->Ptr(), progress))
            return map;
    }
    else if (!StrCmp(fileName, MAP_NULL_NAME))
    {
        const Vec2 size = {MAP_DEFAULT_SIZE, MAP_DEFAULT_SIZE};
        MapData* map = MapCreateEmpty(type, &size, progress);
        ASSERT_TEXT(map, "map");
        return map;
    }
    else
    {
        const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
        // At most two rounds. Attempt 0 loads stream 1; if that fails and there is an archive id,
        // stream 1 is rebuilt from stream 0 and attempt 1 loads it again. A second failure, or a
        // file without an id, leaves the loop.
        for (unsigned attempt = 0;; ++attempt)
        {
            if (MapData* map = ILoadBloated(fileName, fileId, type, flags, bytes, progress))
                return map;
            if (attempt || !fileId)
                break;
            IDisplayName(fileName, display);
            LogMsgW(LOG_PERF, u"Map file '%s' failed to load.  Attempting to re-bloat.", display);
            bool expanded = false;
            // Stream 0 holds the stripped form from which the bloated one is made. If it can't be
            // opened or is empty, expanded stays false and there is no second attempt.
            if (HFile stripped = FileOpenArchiveId(HArchive(), fileId, 0, FILE_OPEN_READ, nullptr))
            {
                unsigned size = 0;
                const void* data = FileLockData(stripped, &size);
                if (size)
                {
                    TArray<uint8_t> buffer(MAP_BLOAT_GROWTH);
                    // The expansion reports to a tracker of its own without a callback, so the
                    // caller's progress and its task stack are not disturbed between the two
                    // attempts.
                    MsProgress local;
                    MsProgressInit(&local, nullptr, 0);
                    expanded = MapBloatToArchive(fileId, type, size, data, &buffer, &local);
                }
                // The stripped file stays locked until the expansion has finished reading data.
                FileUnlockData(stripped, data);
                HandleClose(stripped);
            }
            if (!expanded)
                break;
        }
    }
    if (!IReplaying())
    {
        IDisplayName(fileName, display);
        LogMsgW(LOG_ERROR, u"Map '%s' failed to load", display);
    }
    return nullptr;
}

// A failed load is not a failure of this call: a default map takes the place of the wanted one and
// the result is still true. The new map is complete before the previous one is freed, so for a
// while both exist.
bool MapCreate(const char16_t* fileName, unsigned flags, MsProgressProc callback, uintptr_t userData)
{
    ASSERT_TEXT(fileName, "filename");
    MapVisReset();
    MsProgress progress;
    MsProgressInit(&progress, callback, userData);
    MapData* map = MapLoadFile(fileName, MAP_TYPE_CLIENT, flags, nullptr, &progress);
    if (!map)
    {
        if (!IReplaying())
            LogMsg(LOG_ERROR, "Creating default map");
        // One task is kept and whatever the failed load left above it is dropped; the fraction
        // then returns to zero, so the default map reports its progress from the start.
        IProgressRewind(&progress, 1);
        MsProgressSetFraction(&progress, 0.0f);
        const Vec2 size = {MAP_DEFAULT_SIZE, MAP_DEFAULT_SIZE};
        map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
        ASSERT_TEXT(map, "map");
    }
    // The slot still names the previous map while it is being freed, and takes the new one only
    // afterwards.
    if (MapData* previous = IMapGet())
        MapFreeData(previous);
    PropSetSlot(PROP_SLOT_MAP, map);
    return true;
}

// May be called without a map: the debug view and the sounds are still stopped, and the slot is
// set to null again.
void MapDestroy()
{
    MapVisDebugFree();
    SndStopAll(MAP_STOP_SOUNDS_MS);
    if (MapData* map = IMapGet())
        MapFreeData(map);
    // Cleared after the free, so IMapGet still finds the map while its components are torn down.
    // From here on IMapRequire asserts.
    PropSetSlot(PROP_SLOT_MAP, nullptr);
}

// Expands a stripped map into buffer and stores the result as stream 1 of the same archive id.
// False means that the expansion failed or the stream could not be opened for writing.
bool MapBloatToArchive(uint32_t fileId, unsigned type, unsigned bytes, const void* data, TArray<uint8_t>* buffer,
                       MsProgress* progress)
{
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    // Earlier content is discarded, so that the buffer, which is written out whole below, holds
    // this map alone.
    buffer->SetCount(0);
    if (!MapBloatData(name, bytes, data, type, MAP_STAGE_BLOATED, progress, buffer, nullptr, nullptr))
        return false;
    // Opened for writing only after the expansion has succeeded, so bad input leaves the stored
    // stream as it was.
    HFile file = FileOpenArchiveId(HArchive(), fileId, 1, FILE_OPEN_WRITE, nullptr);
    if (!file)
    {
        if (!IReplaying())
        {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            IDisplayName(name, display);
            LogMsgW(LOG_ERROR, u"Map '%s' could not be opened for writing", display);
        }
        return false;
    }
    FileWrite(file, buffer->Ptr(), buffer->Count());
    HandleClose(file);
    return true;
}

bool MapBloatFile(uint32_t fileId, unsigned bytes, const void* data, TArray<uint8_t>* buffer,
                  MsProgressProc callback, uintptr_t userData)
{
    MsProgress progress;
    MsProgressInit(&progress, callback, userData);
    TArray<uint8_t> local(MAP_BLOAT_GROWTH);
    // A caller that passes a buffer gets the expanded bytes back in it; with null they go to the
    // local array and last only for this call.
    return MapBloatToArchive(fileId, MAP_TYPE_CLIENT, bytes, data, buffer ? buffer : &local, &progress);
}

uint32_t MapGetMissionId()
{
    return IMapRequire()->missionId;
}

void MapSetMissionId(uint32_t missionId)
{
    IMapRequire()->missionId = missionId;
}

// ---- Modes and preferences --------------------------------------------------------------------

void MapCinematicBegin()
{
    // Needs a map, whereas MapCinematicEnd accepts that the map has gone in the meantime.
    MapData* map = IMapRequire();
    map->listenerAtEye = 1;
    MapTerrainApi().setBudget(map->terrain, 1);
    MapPropsApi().setOcclusionFade(map->props, false);
    MapZonesApi().setOcclusionFade(map->zones, false);
    // A map may have no sound component, hence the test here and in MapCinematicEnd.
    if (map->sound)
        MapSoundsEnable(map->sound, 0, 1);
}

void MapCinematicEnd()
{
    MapData* map = IMapGet();
    if (!map)
        return;
    // Nothing was saved at the beginning: the end sets fixed values, so a terrain budget chosen
    // earlier through MapSetTerrainBudget comes back as 0.
    map->listenerAtEye = 0;
    MapTerrainApi().setBudget(map->terrain, 0);
    MapTerrainApi().setStateFlag(map->terrain, true);
    MapPropsApi().setOcclusionFade(map->props, true);
    MapZonesApi().setOcclusionFade(map->zones, true);
    if (map->sound)
        MapSoundsEnable(map->sound, 1, 1);
}

void MapSetTerrainBudget(unsigned budget)
{
    ASSERT_TEXT(budget < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    MapTerrainApi().setBudget(IMapRequire()->terrain, budget);
}

void MapSetTerrainFlag(bool value)
{
    MapTerrainApi().setStateFlag(IMapRequire()->terrain, value);
}

// Values are either kept here, passed to the terrain, or both, as with reflections. An unknown
// preference is ignored, while MapGetPref asserts on one.
void MapSetPref(unsigned pref, int value)
{
    switch (pref)
    {
    case MAP_PREF_VIS_DEBUG: s_prefDebugView = value; break;
    case MAP_PREF_REFLECTIONS:
        // The cast lets one comparison cover both ends of the range: -1 becomes 4294967295 and
        // fails it just as a value that is too large does.
        ASSERT_TEXT((unsigned)value < MAP_PREF_REFLECTIONS_TERM, "value < MAP_PREF_REFLECTIONS_TERM");
        s_prefReflections = value;
        MapTerrainApi().prefsSet(MAP_PREF_REFLECTIONS, value);
        break;
    case MAP_PREF_TEX_QUALITY:
        ASSERT_TEXT((unsigned)value < MAP_PREF_TEX_QUALITY_TERM, "value < MAP_PREF_TEX_QUALITY_TERM");
        MapTerrainApi().prefsSet(MAP_PREF_TEX_QUALITY, value);
        break;
    case MAP_PREF_HIGH_DETAIL:
        // Values are reduced to on or off before the comparison, so going from 1 to 5 is no change
        // and the services are not called again.
        if ((value != 0) != s_prefHighDetail)
        {
            s_prefHighDetail = value != 0;
            ISetHighDetail(s_prefHighDetail);
        }
        break;
    default: break;
    }
}

int MapGetPref(unsigned pref)
{
    switch (pref)
    {
    case MAP_PREF_VIS_DEBUG: return s_prefDebugView;
    case MAP_PREF_REFLECTIONS: return s_prefReflections;
    case MAP_PREF_TEX_QUALITY: return MapTerrainApi().prefsGet(MAP_PREF_TEX_QUALITY);
    default: ASSERT_FAIL("No valid case for switch variable 'pref'");
    }
}

void MapApplyTerrainPrefs()
{
    // Without a map there is no terrain to apply them to, and the call does nothing.
    if (MapData* map = IMapGet())
        MapTerrainApi().prefsApply(map->terrain);
}

void MapPrefsResetForTests()
{
    // Only the variables are reset. The services are not told, so the detail settings and texture
    // quality they hold stay as they were.
    s_prefDebugView = 0;
    s_prefReflections = 2;
    s_prefHighDetail = false;
}

// ---- Forwarders -------------------------------------------------------------------------------

HGrTextureCube MapCubeMapFindNearest(const Vec3& point)
{
    MapData* map = IMapRequire();
    // A map without cube maps yields an empty handle, which the caller has to expect.
    return map->cubeMap ? CubeMapFindNearest(map->cubeMap, point) : HGrTextureCube();
}

// Unlike MapCubeMapFindNearest this may be asked before a map exists, and then returns an empty
// handle.
HGrTextureCube MapCubeMapGetGlobal(int32_t which)
{
    MapData* map = IMapGet();
    return map ? CubeMapGetGlobal(map->cubeMap, (uint32_t)which) : HGrTextureCube();
}

void MapEnvFade(uint32_t a, uint32_t b, float time)
{
    MapEnvApi().fade(IMapRequire()->environment, a, b, time);
}

void MapEnvFireworksStart(const char16_t* row0, const char16_t* row1, const char16_t* row2, const char16_t* row3,
                          const char16_t* skyRamp, const char16_t* sound, uint32_t palette)
{
    // Gathers the four names into the array form the service takes; the array lives only for the
    // duration of the call.
    const char16_t* const rows[4] = {row0, row1, row2, row3};
    MapEnvApi().fireworksStart(IMapRequire()->environment, rows, skyRamp, sound, palette);
}

void MapEnvFireworksStop()
{
    MapEnvApi().fireworksStop(IMapRequire()->environment);
}

const EnvLightGroup* MapGetEnvLight(unsigned type)
{
    // Two light groups exist, 0 and 1; a larger type stops here before the environment is asked.
    ASSERT_TEXT(type < 2, "No valid case for switch variable 'type'");
    return MapEnvApi().getLight(IMapRequire()->environment, type);
}

void MapSelectEnvLightZone(int32_t zone)
{
    MapEnvApi().selectLightZone(IMapRequire()->environment, zone);
}

uint32_t MapGetEnvWaterMode()
{
    return MapEnvApi().getWaterMode(IMapRequire()->environment);
}

float MapGetWaterSurfaceZ()
{
    return MapWaterApi().getSurfaceZ(IMapRequire()->water);
}

HGrTexture MapGetTerrainLightTexture(unsigned cellX, unsigned cellY)
{
    return MapTerrainApi().getLightTexture(IMapRequire()->terrain, cellX, cellY);
}

const uint32_t* MapGetVisLevel(unsigned visType, unsigned level, const uint32_t** end)
{
    return MapVisGetLevel(visType, level, end);
}

bool MapConvertTerrainTexture(unsigned bytes, const void* data, TArray<uint8_t>* out)
{
    return MapTerrainApi().convertTileTexture(bytes, data, out);
}

void MapToggleTerrainSwitch()
{
    MapTerrainApi().toggleDevSwitch(IMapRequire()->terrain);
}

const uint16_t* MapGetTerrainTexArray(unsigned* count)
{
    return MapTerrainApi().getTileColors(IMapRequire()->terrain, count);
}

void MapResetPropTexture(uint32_t propId, uint32_t blitId)
{
    MapData* map = IMapRequire();
    // The props service works with indices, so the id is looked up first. A negative index means
    // that the map has no such prop, and the request is dropped silently, as in the three calls
    // that follow.
    const int index = MapPropsApi().findById(map->props, propId);
    if (index >= 0)
        MapPropsApi().resetTexture(map->props, (uint32_t)index, blitId);
}

void MapPlayPropSequence(uint32_t propId, uint32_t sequenceId, uint32_t flags)
{
    MapData* map = IMapRequire();
    const int index = MapPropsApi().findById(map->props, propId);
    if (index >= 0)
        MapPropsApi().playSequence(map->props, (uint32_t)index, sequenceId, flags);
}

void MapSetPropColorAdjust(uint32_t propId, const float params[5])
{
    MapData* map = IMapRequire();
    const int index = MapPropsApi().findById(map->props, propId);
    if (index >= 0)
        MapPropsApi().setColorAdjust(map->props, (uint32_t)index, params);
}

void MapSetPropTextureCallback(uint32_t propId, uintptr_t userValue, MapPropTextureProc callback)
{
    MapData* map = IMapRequire();
    const int index = MapPropsApi().findById(map->props, propId);
    if (index >= 0)
        MapPropsApi().setTextureCallback(map->props, (uint32_t)index, userValue, callback);
}

void MapCyclePropVisMode()
{
    MapPropsApi().cycleVisMode(IMapRequire()->props);
}

// Takes the prop's index directly, not the id that the calls above look up with findById.
const char16_t* MapGetPropModelFileName(uint32_t propIndex)
{
    return MapPropsApi().getModelFileName(IMapRequire()->props, propIndex);
}

void MapGetMissionCamera(Vec3* eye, Vec3* target)
{
    MapMissionGetCamera(&IMapRequire()->mission, eye, target);
}

const MapMissionStart* MapGetMissionStart(unsigned type, unsigned index)
{
    return MapMissionGetStart(&IMapRequire()->mission, type, index);
}

unsigned MapGetMissionStartCount(unsigned type)
{
    return MapMissionGetStartCount(&IMapRequire()->mission, type);
}

void MapRenderOccluders()
{
    MapData* map = IMapRequire();
    // Occluders are optional; without them nothing is drawn.
    if (map->occluders)
        MapOccludersRender(map->occluders);
}
