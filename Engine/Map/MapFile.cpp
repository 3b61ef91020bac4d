// The map-level operations over the component table: create empty, load, expand and free.
#include "Engine/Map/MapFile.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapParams.h"
#include "Engine/Map/Services/MsProgress.h"

namespace
{

// Runs the map-wide operations by walking the component list of a map type and calling the
// handlers in each component's table row. Loading and expanding both look up a component's names
// and data by chunk id, then pass them to its handler. Components may lean on what earlier ones
// left in the map or in the expansion state, so the list order matters and teardown runs
// backwards. On bad input the walk stops at the failing component, one line is logged and null or
// false is returned.
constexpr unsigned MAP_CHUNK_GROWTH = 131072;
constexpr unsigned MAP_NAMES_GROWTH = 4096;
constexpr unsigned MAP_BLOAT_NAMES_GROWTH = 128;
constexpr unsigned MAP_RESOLVED_NAME_CHARS = 260;
// An empty multi-string, handed to bloat handlers when a component has no names. Load handlers get
// a null pointer in that case instead.
constexpr char16_t s_noNames[2] = {0, 0};

// Indexed by stage number, as the next table is by chunk type, so the order of the entries must
// follow those values.
const char16_t* const s_stageText[MAP_STAGES] = {u"Raw", u"Stripped", u"Bloated"};
const char16_t* const s_typeText[MAP_CHUNK_TYPES] = {u"Data", u"Dependencies"};

bool IValidContainer(const char16_t* fileName, unsigned bytes, const void* data)
{
    // Either container type passes here; the map type asked for plays no part in the check.
    const unsigned container = RiffGetType(data, bytes);
    if (container == 1 || container == 3)
        return true;
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    FileGetDisplayName(fileName, display, FILE_DISPLAY_NAME_CHARS);
    LogMsgW(LOG_ERROR, u"Map '%s' is not a valid riff type", display);
    return false;
}

// Reads a component's Dependencies chunk, when it has one, into the list (closing 0 added):
// 1 read, 0 none, -1 corrupt.
int IReadDependencies(HRiff riff, uint32_t id, TArray<char16_t>* names)
{
    unsigned bytes = 0;
    const void* data = RiffChunkLock(riff, id, &bytes);
    if (!data)
        return 0;
    const bool ok = MapDependenciesRead(bytes, data, names);
    // Unlocked before the result is looked at, so a corrupt chunk is released too. The names have
    // already been copied into the list.
    RiffChunkUnlock(riff, id);
    if (!ok)
        return -1;
    // Turns the terminated names into a multi-string: "a" and "b" become a, 0, b, 0, 0. A chunk
    // without names leaves a single 0, which still counts as read.
    names->Add(0);
    return 1;
}

} // namespace

void MapLogChunkError(int severity, const char16_t* fileName, const char16_t* problem, const char16_t* component,
                      unsigned stage, unsigned chunkType)
{
    ASSERT_TEXT(stage < MAP_STAGES, "mapStage < arrsize(s_stageText)");
    ASSERT_TEXT(chunkType < MAP_CHUNK_TYPES, "chunkType < arrsize(s_typeText)");
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    FileGetDisplayName(fileName, display, FILE_DISPLAY_NAME_CHARS);
    LogMsgW(severity, u"Map '%s' %s chunk '%s %s %s'", display, problem, component, s_stageText[stage],
            s_typeText[chunkType]);
}

MapData* MapCreateEmpty(unsigned type, const Vec2* size, MsProgress* progress)
{
    const MapTypeInfo& info = IMapTypeInfo(type);
    MapData* map = IMapDataNew(type);
    const float share = 1.0f / (float)info.count;
    for (unsigned i = 0; i < info.count; ++i)
    {
        const MapComponentRow& row = MapGetComponentRow(info.components[i].id);
        MsProgressBeginTask(progress, share);
        // A row without a create handler is passed over, yet still uses up its share of the
        // progress.
        if (row.create)
            row.create(size, type, info.loadStage, progress, map);
        MsProgressEndTask(progress);
    }
    return map;
}

MapData* MapLoadData(unsigned type, const char16_t* fileName, unsigned flags, unsigned bytes, const void* data,
                     MsProgress* progress)
{
    ASSERT_TEXT(type < MAP_TYPES, "type < MAP_TYPES");
    ASSERT_TEXT(fileName, "filename");
    ASSERT_TEXT(bytes, "dataBytes");
    ASSERT_TEXT(data, "data");
    if (type == MAP_TYPE_EDIT || type == MAP_TYPE_FULL)
    {
        // Their editor components have no client handlers: such maps cannot load here.
        LogMsg(LOG_ERROR, "Map: map type %u cannot be loaded by the client", type);
        return nullptr;
    }
    if (!IValidContainer(fileName, bytes, data))
        return nullptr;
    const MapTypeInfo& info = IMapTypeInfo(type);
    const unsigned stage = info.loadStage;
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
    ASSERT_TEXT(riff, "riff");
    MapData* map = IMapDataNew(type);
    TArray<char16_t> names(MAP_NAMES_GROWTH);
    const float share = 1.0f / (float)info.count;
    // Doubles as the "no failure" mark: it equals the component count until something fails, then
    // holds the failing index, which ends the loop, names the component in the log and bounds the
    // cleanup.
    unsigned failed = info.count;
    const char16_t* problem = nullptr;
    unsigned failedType = MAP_CHUNK_DATA;
    for (unsigned i = 0; i < info.count && failed == info.count; ++i)
    {
        const unsigned id = info.components[i].id;
        const MapComponentRow& row = MapGetComponentRow(id);
        ASSERT_TEXT(row.load, "info.load");
        MsProgressBeginTask(progress, share);
        // The list is reused, so it must be emptied or this component would also receive the names
        // of the one before.
        names.SetCount(0);
        const int haveNames = IReadDependencies(riff, MapChunkId(id, MAP_CHUNK_DEPENDENCIES, stage), &names);
        if (haveNames < 0)
        {
            failed = i, problem = u"corrupt", failedType = MAP_CHUNK_DEPENDENCIES;
            break;
        }
        const uint32_t dataId = MapChunkId(id, MAP_CHUNK_DATA, stage);
        unsigned chunkBytes = 0;
        const void* chunk = RiffChunkLock(riff, dataId, &chunkBytes);
        // Only a component with neither chunk counts as absent. One that has names but no data
        // still goes to its load handler, with a null chunk and 0 bytes.
        if (!chunk && !haveNames)
        {
            if (!row.create)
            {
                failed = i, problem = u"missing";
                break;
            }
            const MapParams& p = map->params;
            // The size comes from the map parameters as they stand now, so whatever fills them has
            // to come earlier in the component list. A rectangle from -3072 to 3072 on both axes
            // gives 6144 by 6144.
            const Vec2 size = {p.x1 - p.x0, p.y1 - p.y0};
            row.create(&size, type, stage, progress, map);
        }
        else
        {
            const bool ok = row.load(stage, fileName, type, flags, chunk ? chunkBytes : 0, chunk,
                                     haveNames ? names.Ptr() : nullptr, progress, map);
            // The lock is released whether or not the handler succeeded; only then is the result
            // tested.
            if (chunk)
                RiffChunkUnlock(riff, dataId);
            if (!ok)
            {
                failed = i, problem = u"corrupt";
                break;
            }
        }
        MsProgressEndTask(progress);
    }
    HandleClose(riff);
    if (failed == info.count)
    {
        // The texture variant is a setting outside the map record, chosen from the parameter
        // version after all components have loaded. MapFreeData puts it back to 0.
        MapModelsApi().setTextureVariant(MapParamsGetVersion(map->params) >= 3);
        return map;
    }
    MapLogChunkError(LOG_ERROR, fileName, problem, MapGetComponentRow(info.components[failed].id).name, stage,
                     failedType);
    // The failing component freed what it made; the ones before it go last first.
    for (unsigned i = failed; i-- > 0;)
    {
        const MapComponentRow& row = MapGetComponentRow(info.components[i].id);
        if (row.free)
            row.free(stage, map);
    }
    IMapDataDelete(map);
    return nullptr;
}

bool MapBloatData(const char16_t* fileName, unsigned bytes, const void* data, unsigned type, unsigned stage,
                  MsProgress* progress, TArray<uint8_t>* out, MapNameResolver resolver, void* argument)
{
    ASSERT_TEXT(fileName, "filename");
    ASSERT_TEXT(bytes, "dataBytes");
    ASSERT_TEXT(data, "data");
    ASSERT_TEXT(type < MAP_TYPES, "mapType < MAP_TYPES");
    ASSERT_TEXT(stage < MAP_STAGES, "mapStage < MAP_STAGES");
    ASSERT_TEXT(type != MAP_TYPE_EDIT || stage == MAP_STAGE_RAW, "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
    ASSERT_TEXT(out, "buffer");
    // Sets the growth step on the caller's array, where it stays after the call even if the
    // expansion fails.
    out->m_chunk = MAP_CHUNK_GROWTH;
    if (!IValidContainer(fileName, bytes, data))
        return false;
    const MapTypeInfo& info = IMapTypeInfo(type);
    // Chunks are read at the stage below the target, except that stage 0 reads stage 0. For target
    // stage 2, the props data is read as id 0x10000004 and written as 0x20000004.
    const unsigned source = stage ? stage - 1 : 0;
    HRiff src = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
    ASSERT_TEXT(src, "srcRiff");
    HRiff dst = RiffCreate(info.containerType);
    ASSERT_TEXT(dst, "dstRiff");
    MapBloatState state;
    TArray<char16_t> names(MAP_BLOAT_NAMES_GROWTH);
    TArray<char16_t> resolved(MAP_BLOAT_NAMES_GROWTH);
    const float share = 1.0f / (float)info.count;
    // Number of components finished. After the loop it equals the component count on success;
    // otherwise it is the index of the one that failed.
    unsigned done = 0;
    const char16_t* problem = nullptr;
    unsigned failedType = MAP_CHUNK_DATA;
    for (; done < info.count; ++done)
    {
        const MapChunkRef& ref = info.components[done];
        const MapComponentRow& row = MapGetComponentRow(ref.id);
        MsProgressBeginTask(progress, share);
        names.SetCount(0);
        int haveNames = 0;
        // Bit 0 of the entry's flags leaves the names unread, so the component's Dependencies
        // chunk is not carried into the output either.
        if (!(ref.flags & 1))
        {
            haveNames = IReadDependencies(src, MapChunkId(ref.id, MAP_CHUNK_DEPENDENCIES, source), &names);
            if (haveNames < 0)
            {
                problem = u"corrupt", failedType = MAP_CHUNK_DEPENDENCIES;
                break;
            }
        }
        const uint32_t dataId = MapChunkId(ref.id, MAP_CHUNK_DATA, source);
        unsigned chunkBytes = 0;
        const void* chunk = RiffChunkLock(src, dataId, &chunkBytes);
        if (!chunk && !haveNames)
        {
            if (!row.create)
            {
                problem = u"missing";
                break;
            }
            // Nothing is written for an absent component that can be created empty; MapLoadData
            // makes it when it finds neither chunk.
            MsProgressEndTask(progress);
            continue;
        }
        const uint32_t outId = MapChunkId(ref.id, MAP_CHUNK_DATA, stage);
        TArray<uint8_t>* chunkOut = RiffChunkBeginWrite(dst, outId);
        ASSERT_TEXT(chunkOut, "dstBuffer");
        chunkOut->m_chunk = MAP_CHUNK_GROWTH;
        bool ok = true;
        if (row.bloat)
            ok = row.bloat(stage, type, chunk ? chunkBytes : 0, chunk, haveNames ? names.Ptr() : s_noNames, &state,
                           progress, chunkOut);
        // An empty output means "copy the source as it was". This serves rows without a bloat
        // handler, and also a handler that succeeds without writing anything.
        if (ok && !chunkOut->Count())
            MapCopyChunk(chunk ? chunkBytes : 0, chunk, chunkOut);
        if (chunk)
            RiffChunkUnlock(src, dataId);
        // The chunk is closed and the source unlocked on failure as well, before the loop is left.
        RiffChunkEndWrite(dst, outId);
        if (!ok)
        {
            problem = u"corrupt";
            break;
        }
        if (haveNames)
        {
            const char16_t* list = names.Ptr();
            if (resolver)
            {
                // Rebuilds the list with the resolver's answers. Each answer is appended at once
                // with its terminator, because the buffer it may point into lasts for one pass
                // only.
                resolved.SetCount(0);
                for (const char16_t* name = list; *name; name += StrLen(name) + 1)
                {
                    char16_t buffer[MAP_RESOLVED_NAME_CHARS];
                    const char16_t* stored = resolver(name, MAP_RESOLVED_NAME_CHARS, buffer, argument);
                    ASSERT_TEXT(stored, "dst");
                    resolved.Append(stored, StrLen(stored) + 1);
                }
                resolved.Add(0);
                list = resolved.Ptr();
            }
            const uint32_t namesId = MapChunkId(ref.id, MAP_CHUNK_DEPENDENCIES, stage);
            MapDependenciesWrite(list, RiffChunkBeginWrite(dst, namesId));
            RiffChunkEndWrite(dst, namesId);
        }
        MsProgressEndTask(progress);
    }
    // Runs for the whole list, even after an early failure, so a bloatFree handler must cope with
    // state that its component never filled. The pointers in the state start out null.
    for (unsigned i = info.count; i-- > 0;)
    {
        const MapComponentRow& row = MapGetComponentRow(info.components[i].id);
        if (row.bloatFree)
            row.bloatFree(&state);
    }
    const bool complete = done == info.count;
    if (complete)
    {
        // The old contents of the output are dropped only once every component has succeeded;
        // after a failure the caller still has them.
        out->SetCount(0);
        RiffSave(dst, out);
    }
    else
        MapLogChunkError(LOG_ERROR, fileName, problem, MapGetComponentRow(info.components[done].id).name, source,
                         failedType);
    HandleClose(src);
    HandleClose(dst);
    return complete;
}

void MapFreeData(MapData* map)
{
    ASSERT_TEXT(map, "map");
    // Undoes the variant chosen by MapLoadData, before the components go.
    MapModelsApi().setTextureVariant(0);
    // The type stored in the record selects the same component list and load stage that built the
    // map, so it must not change during the map's life.
    const MapTypeInfo& info = IMapTypeInfo(map->type);
    for (unsigned i = info.count; i-- > 0;)
    {
        const MapComponentRow& row = MapGetComponentRow(info.components[i].id);
        if (row.free)
            row.free(info.loadStage, map);
    }
    IMapDataDelete(map);
}
