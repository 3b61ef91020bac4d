// Cube maps: samples load with their DDS cube images, the nearest sample answers a point (the
// first on ties), the global one only for which = 1 and a first sample flagged global, and bad
// payloads are refused without leaking the textures made before the fault.
#include "Engine/Map/CubeMap/CubeMap.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrTexture.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

using CubeMapTest = GrCoreTest;

mapfile::Bytes Face(uint32_t colour)
{
    return mapfile::DdsCube({colour, colour, colour, colour, colour, colour});
}

CubeMapSet* Load(const mapfile::Bytes& bytes)
{
    return CubeMapCreate((unsigned)bytes.size(), bytes.data());
}

} // namespace

TEST_F(CubeMapTest, NearestAndGlobalSamples)
{
    const mapfile::Bytes payload = mapfile::CubeMaps(
        {{0, 0, 0, 1, Face(0xFF0000FF)}, {100, 0, 0, 0, Face(0xFF00FF00)}, {-100, 0, 0, 0, Face(0xFFFF0000)}});
    CubeMapSet* set = Load(payload);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->samples.Count(), 3u);
    EXPECT_EQ(CubeMapFindNearest(set, {90, 5, 0}), set->samples[1].texture);
    EXPECT_EQ(CubeMapFindNearest(set, {-60, 0, 0}), set->samples[2].texture);
    EXPECT_EQ(CubeMapFindNearest(set, {50, 0, 0}), set->samples[0].texture) << "ties go to the first sample";
    const HGrTextureCube global = CubeMapGetGlobal(set, 1);
    EXPECT_EQ(HandleGetObject(global), HandleGetObject(set->samples[0].texture));
    HandleClose(global);
    EXPECT_FALSE(CubeMapGetGlobal(set, 0));
    EXPECT_FALSE(CubeMapGetGlobal(nullptr, 1));
    CubeMapDestroy(set);

    // Without the flag on the first sample there is no global cube map; without samples every
    // point answers the same grey fallback.
    CubeMapSet* plain = Load(mapfile::CubeMaps({{0, 0, 0, 0, Face(0xFF0000FF)}, {1, 0, 0, 1, Face(0xFF0000FF)}}));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(CubeMapGetGlobal(plain, 1));
    CubeMapDestroy(plain);
    CubeMapSet* empty = CubeMapCreateEmpty();
    const HGrTextureCube fallback = CubeMapFindNearest(empty, {0, 0, 0});
    EXPECT_TRUE(fallback);
    EXPECT_EQ(CubeMapFindNearest(empty, {5000, -5000, 7}), fallback);
    CubeMapDestroy(empty);
}

TEST_F(CubeMapTest, BadImagesAndPayloads)
{
    const unsigned before = IGrTextureCubeGetCount();
    // An image that does not decode, or decodes to faces no cube texture can have (2 x 2, 6 x 6),
    // becomes a white cube; the sample stays.
    const uint32_t grey[6] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
    CubeMapSet* set = Load(mapfile::CubeMaps({{0, 0, 0, 0, {1, 2, 3}},
                                              {1, 0, 0, 0, mapfile::DdsCube(grey, 2)},
                                              {2, 0, 0, 0, mapfile::DdsCube(grey, 6)},
                                              {3, 0, 0, 0, Face(0xFF00FF00)}}));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->samples.Count(), 4u);
    for (const CubeMapSample& sample : set->samples)
        EXPECT_TRUE(sample.texture);
    CubeMapDestroy(set);

    // Every cut-short payload fails, closing what it made.
    const mapfile::Bytes whole = mapfile::CubeMaps({{0, 0, 0, 1, Face(0xFF0000FF)}, {2, 0, 0, 0, Face(0xFF00FF00)}});
    for (size_t n = 0; n < whole.size(); n += n < 40 ? 1 : 61)
        EXPECT_EQ(CubeMapCreate((unsigned)n, whole.data()), nullptr) << n;
    // A count larger than the samples that follow.
    mapfile::Bytes counted = whole;
    counted[9] = 3;
    EXPECT_EQ(Load(counted), nullptr);
    mapfile::Bytes noEnd = mapfile::CubeMaps({{0, 0, 0, 1, Face(0xFF0000FF)}}, false);
    EXPECT_EQ(Load(noEnd), nullptr);
    EXPECT_EQ(IGrTextureCubeGetCount(), before);
}
