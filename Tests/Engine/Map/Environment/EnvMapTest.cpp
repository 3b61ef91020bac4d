/*
 * Loads whole maps from images built in memory and checks that the environment payload reaches the
 * map's Environment through the registered component. Registration has to come before the load, so
 * the fixture does it in SetUp. One test follows a good payload from the loaded name to its
 * release, one checks that a refused payload fails the whole load, and one drives fireworks
 * through the map functions, which find the map through a property slot.
 */
#include "Engine/Map/Environment/EnvMap.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Environment/EnvFireworks.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Services/MsProgress.h"

#include "Tests/Support/EnvChunkWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>

namespace
{

class EnvMapTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        EnvMapRegister();
    }
    void TearDown() override
    {
        // Clears the component table, so the next test's SetUp registers into a fresh one.
        MapComponentsResetForTests();
        GrCoreTest::TearDown();
    }
    // Packs a header, a map rectangle, a dependency list and the given payload into one image and
    // loads it as a client map. Returns null if the load fails; otherwise the caller frees the
    // map.
    static MapData* LoadWith(const mapfile::Bytes& payload)
    {
        mapfile::Container map;
        map.Data(mapfile::HEADER, mapfile::STAGE_BLOATED, mapfile::Header());
        map.Data(mapfile::PARAMS, mapfile::STAGE_BLOATED, mapfile::Params(-3072, -3072, 3072, 3072));
        // The payload's name indices count into this list. It has a single entry, so 0 is the one
        // valid index.
        map.Dependencies(mapfile::ENVIRONMENT, mapfile::STAGE_BLOATED, mapfile::Dependencies({u"Sky\\Dusk.dds"}));
        map.Data(mapfile::ENVIRONMENT, mapfile::STAGE_BLOATED, payload);
        const mapfile::Bytes image = map.Save();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        return MapLoadData(MAP_TYPE_CLIENT, u"env.map", 0, (unsigned)image.size(), image.data(), &progress);
    }
};

} // namespace

TEST_F(EnvMapTest, TheMapLoadsItsEnvironmentThroughTheComponentTable)
{
    envchunk::Chunk chunk;
    chunk.sky.push_back({});
    chunk.sky.back().ramp = 0;
    // The sky row just added is row 1, and index 5 of the global picks it, which is how the ramp
    // name gets into the global.
    chunk.global = {0, 0, 0, 0, 0, 1, 0, 0};
    chunk.regions.push_back({{}, 100, 200, 10, 20});
    MapData* map = LoadWith(envchunk::Write(chunk));
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->environment);
    EXPECT_EQ(std::u16string(u"Sky\\Dusk.dds"), std::u16string(map->environment->envGlobal.params.skyRamp));
    ASSERT_EQ(1u, map->environment->envArray.Count());
    // The region sits in the partition over the map's rectangle: a focus at its centre finds it.
    EnvUpdate(map->environment, 0.1f, {100, 200, 0}, {1, 0, 0});
    EXPECT_EQ(1u, map->environment->regionQuery.Count());
    MapFreeData(map);
    // Freeing the map must also destroy its environment, or the ramp name would keep a use.
    EXPECT_EQ(0u, EnvNameUseCount(u"Sky\\Dusk.dds"));
}

TEST_F(EnvMapTest, ARefusedPayloadFailsTheMap)
{
    envchunk::Chunk chunk;
    // Mode 9 sits in row 0, the row a default chunk uses. The import refuses it, and the load must
    // return null instead of a map without an environment.
    chunk.water[0].mode = 9;
    EXPECT_EQ(nullptr, LoadWith(envchunk::Write(chunk)));
}

// The map's fireworks entry points reach the current map's environment: the show starts once with
// the palette asked for, the global light turns to night, and stopping gives it back.
TEST_F(EnvMapTest, TheMapStartsAndStopsItsEnvironmentsFireworks)
{
    envchunk::Chunk chunk;
    chunk.sky.push_back({});
    chunk.sky.back().ramp = 0;
    MapData* map = LoadWith(envchunk::Write(chunk));
    ASSERT_TRUE(map && map->environment);
    // The fireworks functions take no map argument, so the slot must be set before they are
    // called.
    PropSetSlot(PROP_SLOT_MAP, map);
    const float ambient = map->environment->envGlobal.params.ambientIntensity;
    // If the light were already at 0.2, the check after the start would pass without any change.
    ASSERT_NE(0.2f, ambient);

    MapEnvFireworksStart(u"Fx\\A.dds", u"Fx\\B.dds", u"Fx\\C.dds", u"Fx\\D.dds", u"Sky\\Night.dds", nullptr, 1);
    ASSERT_TRUE(map->environment->fireworks);
    EXPECT_EQ(1u, map->environment->fireworks->palette);
    EXPECT_EQ(0.2f, map->environment->envGlobal.params.ambientIntensity);
    const EnvFireworks* first = map->environment->fireworks;
    // Asks for palette 0 while the show with palette 1 runs; the same pointer must remain.
    MapEnvFireworksStart(u"Fx\\A.dds", u"Fx\\B.dds", u"Fx\\C.dds", u"Fx\\D.dds", u"Sky\\Night.dds", nullptr, 0);
    EXPECT_EQ(first, map->environment->fireworks) << "a running show is kept";

    MapEnvFireworksStop();
    EXPECT_EQ(nullptr, map->environment->fireworks);
    EXPECT_EQ(ambient, map->environment->envGlobal.params.ambientIntensity);
    // The slot is emptied before the map is freed, so it never points to freed memory.
    PropSetSlot(PROP_SLOT_MAP, nullptr);
    MapFreeData(map);
}
