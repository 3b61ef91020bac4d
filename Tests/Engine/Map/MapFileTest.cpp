// The map file and the front end's loading: a stripped map expands into stream 1 and loads, bad
// maps fall back as they should (one re-expansion from stream 0, then the default map), progress
// covers the whole range, a failing component frees the ones before it, and the Dependencies chunk
// reads and writes by its layout.
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/Locations/Loc.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapParams.h"
#include "Engine/Map/Occluders/MapOccluders.h"
#include "Engine/Map/Sound/MapSounds.h"

#include "Base/Rtl/Exe/File.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/MapFileWriter.h"

#include <cmath>

namespace
{

constexpr uint32_t MAP_ID = 0x1234;
// Log lines quote an archive map by its id, padded to six hex digits, so the expected messages are
// built from this text.
const std::u16string MAP_SHOWN = u"'0x001234'";

// Progress appends to this list and nothing else empties it, so a test clears it before each run
// it wants to judge alone.
std::vector<float> s_progress;

void Progress(uint32_t, uintptr_t, float value)
{
    s_progress.push_back(value);
}

// The values may not fall by more than a rounding error of 1e-6, and the last one must reach 1. A
// fatal failure in here leaves only this helper, and the calling test goes on.
void ExpectWholeProgress()
{
    ASSERT_FALSE(s_progress.empty());
    for (size_t i = 1; i < s_progress.size(); ++i)
        EXPECT_LE(s_progress[i - 1], s_progress[i] + 1e-6f) << i;
    EXPECT_NEAR(s_progress.back(), 1.0f, 1e-5f);
}

// Replaces what the tests see in one stream of an archive file. The handle is closed before
// returning, so no writer is still open when the map code reads the stream. ASSERT_TRUE needs a
// void function, which is why failure is not reported through a return value.
void PutStream(uint32_t id, unsigned stream, const mapfile::Bytes& bytes)
{
    HFile file = FileOpenArchiveId(HArchive(), id, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
}

mapfile::Bytes Stream(uint32_t id, unsigned stream)
{
    return ReadArchiveFile(HArchive(), id, stream);
}

// The string is static so that the pointer from c_str() stays valid for as long as the map code
// may hold it.
const std::u16string& MapName()
{
    static const std::u16string name = mapfile::ArchiveName(MAP_ID);
    return name;
}

class MapFileTest : public MapTest
{
protected:
    // For use after MapCreate. Tests that call MapLoadData work on the returned pointer instead
    // and pass it to MapFreeData themselves.
    MapData* Map() { return MapGetCurrent(); }
};

// Spy rows in the stand-in slots: what was created, loaded and freed, in order.
std::vector<std::string> s_calls;
// Makes the Terrain spy's load return false. It outlives a test, so the test that sets it must
// also reset it.
bool s_failTerrain;
// Tells a null list from an empty one: null leaves s_seenNames without characters, while an empty
// list leaves a single 0 in it.
bool s_hadNames;
std::u16string s_seenNames; // the multi-string with its closing 0

// Copies the list while the handler runs, so the tests can look at it after the call without
// relying on the caller's buffer.
void SeeNames(const char16_t* names)
{
    s_hadNames = names != nullptr;
    s_seenNames.clear();
    if (!names)
        return;
    for (const char16_t* p = names;; ++p)
    {
        s_seenNames.push_back(*p);
        // The list ends at a 0 that stands first or follows another 0. For w1, 0, w2, 0, 0 the
        // loop passes the first two zeros and stops at the third, after 7 characters. Testing p ==
        // names first keeps p[-1] from reading before the list.
        if (!*p && (p == names || !p[-1]))
            break;
    }
}
unsigned s_seenBytes;
bool s_seenData;

// The handlers capture nothing, so the name has to live in a static. The template parameter gives
// each component its own copy; with a plain function, the last call would rename the rows made
// before it.
template <unsigned Id>
MapComponentRow SpyRow(const char* name)
{
    static const char* s_name;
    s_name = name;
    MapComponentRow row;
    row.create = [](const Vec2*, unsigned, unsigned, MsProgress*, MapData*) { s_calls.push_back(std::string("create ") + s_name); };
    row.free = [](unsigned, MapData*) { s_calls.push_back(std::string("free ") + s_name); };
    row.load = [](unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                  const char16_t* dependencies, MsProgress*, MapData*)
    {
        s_calls.push_back(std::string("load ") + s_name);
        s_seenBytes = bytes;
        s_seenData = data != nullptr;
        SeeNames(dependencies);
        // Only the Terrain row can fail, and only after it has recorded its call and what it was
        // given.
        return !(Id == MAP_COMPONENT_TERRAIN && s_failTerrain);
    };
    // Reports success without adding to the output array, so a test can see what becomes of a
    // chunk whose handler produces nothing.
    row.bloat = [](unsigned, unsigned, unsigned, const void*, const char16_t* dependencies, MapBloatState*,
                   MsProgress*, TArray<uint8_t>*)
    {
        s_calls.push_back(std::string("bloat ") + s_name);
        SeeNames(dependencies);
        return true;
    };
    return row;
}

} // namespace

// Goes the whole way: the stripped map is put in stream 0, MapBloatFile fills stream 1 from it,
// and MapCreate then loads the map by its archive name. The values checked afterwards come from
// the chunks that mapfile::ClientMap writes.
TEST_F(MapFileTest, AStrippedMapExpandsIntoStreamOneAndLoads)
{
    const mapfile::Bytes stripped = mapfile::ClientMap(mapfile::STAGE_STRIP).Save();
    PutStream(MAP_ID, 0, stripped);
    s_progress.clear();
    ASSERT_TRUE(MapBloatFile(MAP_ID, (unsigned)stripped.size(), stripped.data(), nullptr, Progress, 0));
    ExpectWholeProgress();
    // The chunks are compared by id and content, so their order in the file does not matter.
    EXPECT_EQ(mapfile::Chunks(Stream(MAP_ID, 1)), mapfile::Chunks(mapfile::ClientMap(mapfile::STAGE_BLOATED).Save()));

    s_progress.clear();
    ASSERT_TRUE(MapCreate(MapName().c_str(), 0, Progress, 0));
    ExpectWholeProgress();
    // Without this check a silent fall back to another expansion or to the default map could go
    // unnoticed, since MapCreate returns true in those cases as well.
    EXPECT_FALSE(Logged(u"failed to load"));
    MapData* map = Map();
    ASSERT_TRUE(map);
    Rect rect;
    MapGetRect(&rect);
    EXPECT_EQ(rect.x0, -3072.0f);
    EXPECT_EQ(rect.y1, 3072.0f);
    EXPECT_EQ(MapParamsGetVersion(map->params), 3u);
    EXPECT_EQ(MapTestDoubles().textureVariant, 1u);

    Vec3 eye, target;
    MapGetMissionCamera(&eye, &target);
    EXPECT_EQ(eye.z, -5000.0f);
    EXPECT_EQ(target.y, 300.0f);
    ASSERT_EQ(MapGetMissionStartCount(0), 2u);
    EXPECT_EQ(MapGetMissionStart(0, 1)->x, -30.0f);
    EXPECT_FLOAT_EQ(MapGetMissionStart(0, 1)->angle, -3.1415927f);
    // The expected angle is 64 steps of pi / 127, about 1.583. Mission angles thus divide by 127,
    // while the Locations chunk takes 128 as pi, so the two conversions cannot be shared.
    EXPECT_FLOAT_EQ(MapGetMissionStart(0, 0)->angle, (float)(64 * (double)3.1415927f / 127));
    // List 0 holds two starts, so index 2 is the first one past the end and must give null.
    EXPECT_EQ(MapGetMissionStart(0, 2), nullptr);
    EXPECT_EQ(MapGetMissionStartCount(1), 1u);
    EXPECT_EQ(MapGetMissionStart(2, 0)->y, 2.5f);

    ASSERT_TRUE(map->light);
    ASSERT_EQ(map->light->records.Count(), 2u);
    EXPECT_EQ(map->light->records[0].intensity, 0.0f);
    EXPECT_EQ(map->light->records[1].intensity, 16.875f);
    EXPECT_EQ(map->light->records[0].position.z, -30.0f);
    ASSERT_TRUE(map->locations);
    EXPECT_EQ(map->locations->lists[1].Count(), 2u);
    ASSERT_TRUE(map->cubeMap);
    EXPECT_EQ(map->cubeMap->samples.Count(), 1u);
    HGrTextureCube global = MapCubeMapGetGlobal(1);
    EXPECT_TRUE(global);
    // The handle from the getter belongs to the test, which has to close it. EXPECT_TRUE does not
    // stop the test, so this line may also be reached with a null handle.
    HandleCloseSafe(global);
    ASSERT_TRUE(map->occluders);
    EXPECT_EQ(map->occluders->occluders.Count(), 1u);
    ASSERT_TRUE(map->sound);
    ASSERT_EQ(map->sound->emitters.Count(), 1u);
    EXPECT_EQ(std::u16string(map->sound->emitters[0].nameA), u"Sound\\Birds.mp3");
    EXPECT_EQ(std::u16string(map->sound->global.nameA), u"Sound\\Wind.mp3");
    ASSERT_TRUE(map->visData);
    EXPECT_EQ(map->visData->chunksX, 2u);
    // Every absent component that has a create handler was made empty.
    EXPECT_TRUE(map->terrain && map->props && map->zones && map->path && map->environment);

    MapDestroy();
    EXPECT_FALSE(MapIsCreated());
    // Loading set the variant to 1, and destroying the map must put it back to 0, or the setting
    // would carry over to whatever is loaded next.
    EXPECT_EQ(MapTestDoubles().textureVariant, 0u);
}

TEST_F(MapFileTest, BadStreamsFallBackOnceThenToTheDefaultMap)
{
    const mapfile::Bytes stripped = mapfile::ClientMap(mapfile::STAGE_STRIP).Save();
    mapfile::Container badHeader = mapfile::ClientMap(mapfile::STAGE_BLOATED);
    // The header is the first chunk of the container, so index 0 reaches it here and the erase
    // below removes it.
    badHeader.chunks[0].second = mapfile::Header(4);
    mapfile::Container noHeader = mapfile::ClientMap(mapfile::STAGE_BLOATED);
    noHeader.chunks.erase(noHeader.chunks.begin());
    struct Case
    {
        const char* what;
        mapfile::Bytes stream1;
        std::u16string first; // the first attempt's line
    } cases[] = {
        {"a header of another version", badHeader.Save(), u"Map incorrect header version (found 4, expected 3)"},
        {"no header", noHeader.Save(), u"Map " + MAP_SHOWN + u" missing chunk 'Header Bloated Data'"},
        {"not a map at all", {1, 2, 3, 4, 5, 6}, u"Map " + MAP_SHOWN + u" is not a valid riff type"},
    };
    // Both streams are written anew in each round, because the round before left a good expansion
    // in stream 1 and the fault would be gone. The earlier map is not destroyed first, so
    // MapCreate also has to cope with one that is still current.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PutStream(MAP_ID, 0, stripped);
        PutStream(MAP_ID, 1, c.stream1);
        m_lines.clear();
        s_progress.clear();
        ASSERT_TRUE(MapCreate(MapName().c_str(), 0, Progress, 0));
        EXPECT_TRUE(Logged(c.first));
        EXPECT_TRUE(Logged(u"Map file " + MAP_SHOWN + u" failed to load.  Attempting to re-bloat."));
        EXPECT_FALSE(Logged(u"Creating default map"));
        EXPECT_EQ(MapGetMissionStartCount(0), 2u) << "the re-expanded map loaded";
        EXPECT_EQ(mapfile::Chunks(Stream(MAP_ID, 1)),
                  mapfile::Chunks(mapfile::ClientMap(mapfile::STAGE_BLOATED).Save()));
        // The failed attempt, the expansion and the second load share one progress range: the
        // values must not drop back when the load starts over.
        ExpectWholeProgress();
    }

    // Stream 0 that cannot be expanded either: the default map, the notice only once.
    PutStream(MAP_ID, 0, {9, 9, 9, 9, 9, 9, 9});
    // Now neither stream is usable. The expansion fails on stream 0, which leaves the default map
    // as the last resort, and MapCreate still returns true.
    PutStream(MAP_ID, 1, badHeader.Save());
    m_lines.clear();
    s_progress.clear();
    ASSERT_TRUE(MapCreate(MapName().c_str(), 0, Progress, 0));
    EXPECT_TRUE(Logged(u"Map " + MAP_SHOWN + u" failed to load"));
    EXPECT_TRUE(Logged(u"Creating default map"));
    // Counting the lines shows that the expansion is tried once and not in a loop; Logged alone
    // would accept repeats.
    unsigned notices = 0;
    for (const std::u16string& line : m_lines)
        notices += line.find(u"Attempting to re-bloat") != std::u16string::npos;
    EXPECT_EQ(notices, 1u);
    Rect rect;
    // The archive map gave the same x0 and y1, so the rectangle cannot tell the two maps apart.
    // The log lines above show that this is the default one.
    MapGetRect(&rect);
    EXPECT_EQ(rect.x0, -3072.0f);
    EXPECT_EQ(rect.x1, 3072.0f);
    EXPECT_EQ(rect.y0, -3072.0f);
    EXPECT_EQ(rect.y1, 3072.0f);
    EXPECT_NEAR(s_progress.back(), 1.0f, 1e-5f);

    // A plain file that fails is not expanded again; "(null)" is the default map without a word.
    const std::string plain = m_dir.File("plain.map");
    WriteFileBytes(plain, badHeader.Save());
    m_lines.clear();
    ASSERT_TRUE(MapCreate(FromUtf8(plain).c_str(), 0, nullptr, 0));
    EXPECT_FALSE(Logged(u"Attempting to re-bloat"));
    EXPECT_TRUE(Logged(u"Creating default map"));
    m_lines.clear();
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, 0));
    // m_lines is read directly here, so pending lines are drained into it first; otherwise an
    // empty list would prove nothing.
    DrainLog();
    EXPECT_TRUE(m_lines.empty());
    MapGetRect(&rect);
    EXPECT_EQ(rect.x1 - rect.x0, 6144.0f);
}

TEST_F(MapFileTest, AFailingComponentFreesTheOnesBeforeItLastFirst)
{
    // Props, Zones and Collision have no chunk in this map, so their create handlers run. Terrain
    // gets three bytes of data, so its load handler runs, after the other three.
    MapRegisterRow(MAP_COMPONENT_PROPS, SpyRow<MAP_COMPONENT_PROPS>("Props"));
    MapRegisterRow(MAP_COMPONENT_ZONES, SpyRow<MAP_COMPONENT_ZONES>("Zones"));
    MapRegisterCollision(SpyRow<MAP_COMPONENT_COLLISION>("Collision"));
    MapRegisterRow(MAP_COMPONENT_TERRAIN, SpyRow<MAP_COMPONENT_TERRAIN>("Terrain"));
    mapfile::Container map = mapfile::ClientMap(mapfile::STAGE_BLOATED);
    map.Data(mapfile::TERRAIN, mapfile::STAGE_BLOATED, {1, 2, 3});
    const mapfile::Bytes image = map.Save();
    s_calls.clear();
    s_failTerrain = true;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    EXPECT_EQ(MapLoadData(MAP_TYPE_CLIENT, u"test.map", 0, (unsigned)image.size(), image.data(), &progress), nullptr);
    EXPECT_TRUE(Logged(u"Map 'test.map' corrupt chunk 'Terrain Bloated Data'"));
    // Terrain gets no free call although its load was entered, so a load handler that returns
    // false must clean up what it made itself. Components without a spy row do not show up in this
    // list.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"create Props", "create Zones", "create Collision", "load Terrain",
                                                 "free Collision", "free Zones", "free Props"}));
    EXPECT_EQ(s_seenBytes, 3u);
    s_failTerrain = false;
}

TEST_F(MapFileTest, ChunkFaultsNameTheirComponent)
{
    struct Case
    {
        const char* what;
        mapfile::Container map;
        std::u16string line;
    };
    std::vector<Case> cases;
    // Swaps the data of one component in an otherwise good map, so a failure can only come from
    // that chunk. A component the map does not contain is left out: no chunk is added for it.
    auto with = [](uint32_t component, const mapfile::Bytes& data)
    {
        mapfile::Container map = mapfile::ClientMap(mapfile::STAGE_BLOATED);
        for (auto& [id, bytes] : map.chunks)
            if (id == mapfile::ChunkId(component, 0, mapfile::STAGE_BLOATED))
                bytes = data;
        return map;
    };
    // A light chunk cut short fails after the light set was made: it must not be left behind.
    mapfile::Bytes lights = mapfile::Lights({{1, 2, 3, 4, 5, {1, 2, 3}, 4}, {1, 2, 3, 4, 5, {1, 2, 3}, 4}});
    lights.resize(lights.size() - 3);
    cases.push_back({"light", with(mapfile::LIGHT, lights), u"corrupt chunk 'Light Bloated Data'"});
    // A mission start list cut short is refused, not half read.
    mapfile::Bytes mission = mapfile::Mission({0, 0, 0}, {0, 0, 0}, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {}, {}, 1);
    // Five bytes off the end reach back into start list 0, the list that the log line checked
    // below names.
    mission.resize(mission.size() - 5);
    cases.push_back({"mission", with(mapfile::MISSION, mission), u"corrupt chunk 'Mission Bloated Data'"});
    cases.push_back({"params", with(mapfile::PARAMS, mapfile::Bytes(40, 0)), u"corrupt chunk 'Map Parameters Bloated Data'"});
    mapfile::Container badNames = mapfile::ClientMap(mapfile::STAGE_BLOATED);
    // An empty name would end the list early in its multi-string form: b would be lost without
    // notice, so the whole chunk is refused.
    badNames.Dependencies(mapfile::SOUND, mapfile::STAGE_BLOATED, mapfile::Dependencies({u"a", u"", u"b"}));
    cases.push_back({"dependencies", badNames, u"corrupt chunk 'Sound Bloated Dependencies'"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const mapfile::Bytes image = c.map.Save();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        m_lines.clear();
        EXPECT_EQ(MapLoadData(MAP_TYPE_CLIENT, u"x.map", 0, (unsigned)image.size(), image.data(), &progress), nullptr);
        EXPECT_TRUE(Logged(u"Map 'x.map' " + c.line));
        // Works in both directions: the line about the start list must appear for the mission case
        // and must be absent for the others.
        EXPECT_EQ(Logged(u"Map: mission start list 0 is cut short"), std::string(c.what) == "mission");
    }

    // A mission payload with the camera alone has three empty start lists; edit and full maps are
    // refused before any handler runs.
    mapfile::Container cameraOnly = with(mapfile::MISSION, mapfile::Mission({0, 0, 0}, {0, 0, 0}, {}, {}, {}, 0));
    const mapfile::Bytes image = cameraOnly.Save();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    MapData* map = MapLoadData(MAP_TYPE_CLIENT, u"x.map", 0, (unsigned)image.size(), image.data(), &progress);
    ASSERT_TRUE(map);
    for (unsigned type = 0; type < MAP_MISSION_START_TYPES; ++type)
        EXPECT_EQ(MapMissionGetStartCount(&map->mission, type), 0u);
    MapFreeData(map);
    // This is the same image that has just loaded as a client map, so the null result comes from
    // the type alone.
    for (unsigned type : {MAP_TYPE_EDIT, MAP_TYPE_FULL})
        EXPECT_EQ(MapLoadData(type, u"x.map", 0, (unsigned)image.size(), image.data(), &progress), nullptr);
    EXPECT_TRUE(Logged(u"cannot be loaded by the client"));
}

TEST_F(MapFileTest, AbsentChunksAndDependenciesReachTheHandlers)
{
    MapRegisterRow(MAP_COMPONENT_WATER, SpyRow<MAP_COMPONENT_WATER>("Water"));
    // Water with a Dependencies chunk and no data: load with null data and the list.
    mapfile::Container map = mapfile::ClientMap(mapfile::STAGE_BLOATED);
    map.Dependencies(mapfile::WATER, mapfile::STAGE_BLOATED, mapfile::Dependencies({u"w1", u"w2"}));
    // No cube map chunk: an empty one is made from the map's size.
    std::erase_if(map.chunks, [](const auto& c) { return c.first == mapfile::ChunkId(mapfile::CUBEMAP, 0, 2); });
    const mapfile::Bytes image = map.Save();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    s_calls.clear();
    MapData* loaded = MapLoadData(MAP_TYPE_CLIENT, u"x.map", 0, (unsigned)image.size(), image.data(), &progress);
    ASSERT_TRUE(loaded);
    // The Dependencies chunk alone is enough for the component to be loaded rather than created,
    // although it has no data.
    EXPECT_EQ(s_calls, std::vector<std::string>{"load Water"});
    EXPECT_FALSE(s_seenData);
    EXPECT_EQ(s_seenBytes, 0u);
    EXPECT_TRUE(s_hadNames);
    // The length is given because the text contains zeros; without it the string would stop after
    // w1.
    EXPECT_EQ(s_seenNames, std::u16string(u"w1\0w2\0\0", 7));
    ASSERT_TRUE(loaded->cubeMap);
    EXPECT_EQ(loaded->cubeMap->samples.Count(), 0u);
    MapFreeData(loaded);
}

TEST_F(MapFileTest, ExpansionWritesTheNextStage)
{
    MapRegisterRow(MAP_COMPONENT_ZONES, SpyRow<MAP_COMPONENT_ZONES>("Zones"));
    mapfile::Container stripped = mapfile::ClientMap(mapfile::STAGE_STRIP);
    // A component without a bloat handler (water) is copied; one with a bloat handler and no
    // Dependencies chunk gets an empty list; an absent component with a create handler stays absent.
    stripped.Data(mapfile::WATER, mapfile::STAGE_STRIP, {4, 5, 6});
    stripped.Data(mapfile::ZONES, mapfile::STAGE_STRIP, {7, 8});
    const mapfile::Bytes image = stripped.Save();
    TArray<uint8_t> out;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    s_calls.clear();
    // Only the Zones spy may be called: Water has a spy row in another test but none here, so its
    // bytes are copied without a handler.
    ASSERT_TRUE(MapBloatData(u"x.map", (unsigned)image.size(), image.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED,
                             &progress, &out, nullptr, nullptr));
    EXPECT_EQ(s_calls, std::vector<std::string>{"bloat Zones"});
    EXPECT_TRUE(s_hadNames);
    // One character of value 0 is the empty list. Together with s_hadNames it shows that the
    // handler got a real pointer and not null.
    EXPECT_EQ(s_seenNames, std::u16string(1, 0));
    const auto chunks = mapfile::Chunks(mapfile::Bytes(out.begin(), out.end()));
    EXPECT_EQ(chunks.at(mapfile::ChunkId(mapfile::WATER, 0, 2)), (mapfile::Bytes{4, 5, 6}));
    // The spy added nothing to its output, yet the chunk keeps its source bytes, so a handler with
    // nothing to change need not copy them.
    EXPECT_EQ(chunks.at(mapfile::ChunkId(mapfile::ZONES, 0, 2)), (mapfile::Bytes{7, 8}));
    EXPECT_EQ(chunks.count(mapfile::ChunkId(mapfile::TERRAIN, 0, 2)), 0u);
    // The top four bits of an id hold the stage. All must be 2 now, so no chunk was carried over
    // under its old stripped id.
    for (const auto& [id, bytes] : chunks)
        EXPECT_EQ(id >> 28, 2u) << std::hex << id;
    EXPECT_EQ(out.Ptr()[4], 3) << "a client container";

    // A stripped chunk that fails to expand names the source stage.
    stripped.Data(mapfile::LOCATIONS, mapfile::STAGE_STRIP, {1, 2, 3});
    const mapfile::Bytes broken = stripped.Save();
    EXPECT_FALSE(MapBloatData(u"x.map", (unsigned)broken.size(), broken.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED,
                              &progress, &out, nullptr, nullptr));
    EXPECT_TRUE(Logged(u"Map 'x.map' corrupt chunk 'Locations Stripped Data'"));
}

TEST(MapDependencies, ReadsAndWritesTheLayout)
{
    // The longest name accepted has 259 characters, 260 with its closing 0. In the unterminated
    // row the added bytes x, 0, y make one and a half characters with no closing 0; they are
    // dropped and ab is still read.
    struct Case
    {
        const char* what;
        mapfile::Bytes payload;
        bool ok;
        std::u16string names; // the multi-string read, without the closing 0
    } cases[] = {
        {"header alone", mapfile::Dependencies({}), true, u""},
        {"two names", mapfile::Dependencies({u"ab", u"c"}), true, std::u16string(u"ab\0c\0", 5)},
        {"old signature", mapfile::Dependencies({u"ab"}, 0x76981124), true, std::u16string(u"ab\0", 3)},
        {"trailing unterminated", [] { auto b = mapfile::Dependencies({u"ab"}); b.push_back('x'); b.push_back(0); b.push_back('y'); return b; }(), true, std::u16string(u"ab\0", 3)},
        {"empty name", mapfile::Dependencies({u"ab", u"", u"c"}), false, u""},
        {"259 characters", mapfile::Dependencies({std::u16string(259, u'n')}), true, std::u16string(259, u'n') + u'\0'},
        {"260 characters", mapfile::Dependencies({std::u16string(260, u'n')}), false, u""},
        {"short", {0x30, 0x98, 0x93, 0x29}, false, u""},
        {"bad signature", mapfile::Dependencies({u"a"}, 0x12345678), false, u""},
        {"bad version", mapfile::Dependencies({u"a"}, 0x29939830, 2), false, u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TArray<char16_t> names;
        // The reader appends, so q must stay in front. On failure q must be the only entry left,
        // which means that names read before the fault was met may not remain in the list.
        names.Add(u'q'); // what the list held before is kept on failure
        EXPECT_EQ(MapDependenciesRead((unsigned)c.payload.size(), c.payload.data(), &names), c.ok);
        // Skips q. What is left has a 0 after each name but no closing one, so ab alone gives 3
        // characters; a caller that needs a full multi-string has to add the last 0.
        const std::u16string got(names.begin() + 1, names.end());
        EXPECT_EQ(got, c.ok ? c.names : u"");
        EXPECT_EQ(names[0], u'q');
    }
    // Writing: always the current signature, the names without the closing empty one.
    TArray<uint8_t> out;
    // The literal's own closing 0 follows the one written after c, and that pair marks the end of
    // the list for the writer.
    MapDependenciesWrite(u"ab\0c\0", &out);
    EXPECT_EQ(mapfile::Bytes(out.begin(), out.end()), mapfile::Dependencies({u"ab", u"c"}));
}
