#include "Engine/Map/Environment/EnvMap.h"

#include "Engine/Map/Environment/Env.h"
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
        MapComponentsResetForTests();
        GrCoreTest::TearDown();
    }
    static MapData* LoadWith(const mapfile::Bytes& payload)
    {
        mapfile::Container map;
        map.Data(mapfile::HEADER, mapfile::STAGE_BLOATED, mapfile::Header());
        map.Data(mapfile::PARAMS, mapfile::STAGE_BLOATED, mapfile::Params(-3072, -3072, 3072, 3072));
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
    EXPECT_EQ(0u, EnvNameUseCount(u"Sky\\Dusk.dds"));
}

TEST_F(EnvMapTest, ARefusedPayloadFailsTheMap)
{
    envchunk::Chunk chunk;
    chunk.water[0].mode = 9;
    EXPECT_EQ(nullptr, LoadWith(envchunk::Write(chunk)));
}
