// The map module's small components: the parameters' rectangle, version and guid mask, the light
// intensity code, and the visibility heights' run-length streams.
#include "Engine/Map/MapParams.h"
#include "Engine/Map/MapVis.h"

#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/MapFileWriter.h"

#include <limits>

namespace
{

using MapParamsTest = MapTest;

} // namespace

// Init lays the rectangle out from a size and Load reads one from a file's bytes. Both pass a
// texture variant on to the models' service, which is where the test reads it back.
TEST_F(MapParamsTest, RectangleVersionAndGuid)
{
    MapParams params;
    // 9216 is three chunks of 3072, and the odd one goes to the positive side: one chunk below
    // zero gives -3072, two above give 6144. A single chunk, as in y, lies wholly in 0 to 3072.
    MapParamsInit(&params, {9216, 3072});
    EXPECT_EQ(params.x0, -3072.0f);
    EXPECT_EQ(params.x1, 6144.0f);
    EXPECT_EQ(params.y0, 0.0f);
    EXPECT_EQ(params.y1, 3072.0f);
    EXPECT_EQ(MapParamsGetVersion(params), 3u);
    EXPECT_TRUE(params.flags & MAP_PARAMS_FLAG_V3);
    EXPECT_EQ(MapTestDoubles().textureVariant, 1u);

    const mapfile::Bytes full = mapfile::Params(-3072, -3072, 3072, 3072, 0, {1, 2, 3, 4});
    ASSERT_EQ(full.size(), 41u);
    // The buffer holds all 41 bytes, so it is the stated size of 40 alone that makes the load
    // fail.
    EXPECT_FALSE(MapParamsLoad(&params, u"a.map", 40, full.data()));
    ASSERT_TRUE(MapParamsLoad(&params, u"a.map", 41, full.data()));
    EXPECT_EQ(MapParamsGetVersion(params), 1u) << "version 0 reads as 1";
    EXPECT_FALSE(params.flags & MAP_PARAMS_FLAG_V3);
    EXPECT_EQ(MapTestDoubles().textureVariant, 0u);
    const uint32_t first = params.guid[0];
    MapParams other;
    ASSERT_TRUE(MapParamsLoad(&other, u"b.map", 41, full.data()));
    EXPECT_NE(other.guid[0], first) << "the stored guid is masked by the file's name";
    // The mask is one word for all four: the words keep their differences.
    EXPECT_EQ(other.guid[0] ^ other.guid[1], 1u ^ 2u);
    // With m as the mask, (3 ^ m) ^ (4 ^ m) is 3 ^ 4 = 7, so the check holds whatever m is.
    EXPECT_EQ(params.guid[2] ^ params.guid[3], 3u ^ 4u);
}

TEST_F(MapParamsTest, RectanglesThatNoMapCanBeAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // In order: not a number, infinite, reversed, empty, 3000 units where a chunk takes 3072, one
    // chunk wide but 100 off the grid, 128 chunks wide, and two million units from the origin.
    const float rects[][4] = {
        {nan, 0, 3072, 3072}, {0, 0, inf, 3072}, {3072, 0, 0, 3072}, {0, 0, 0, 3072},
        {0, 0, 3000, 3072},   {100, 0, 3172, 3072}, {0, 0, 128 * 3072.0f, 3072}, {-2e6f, 0, -2e6f + 3072, 3072},
    };
    for (const auto& r : rects)
    {
        const mapfile::Bytes bytes = mapfile::Params(r[0], r[1], r[2], r[3]);
        MapParams params;
        EXPECT_FALSE(MapParamsLoad(&params, u"a.map", (unsigned)bytes.size(), bytes.data())) << r[0] << " " << r[2];
    }
    EXPECT_TRUE(Logged(u"Map: parameters rectangle"));
    // From -64 to 63 is 127 chunks, which still loads, while the 128 chunks in the table above do
    // not.
    const mapfile::Bytes widest = mapfile::Params(-64 * 3072.0f, 0, 63 * 3072.0f, 3072);
    MapParams params;
    EXPECT_TRUE(MapParamsLoad(&params, u"a.map", (unsigned)widest.size(), widest.data()));
}

TEST_F(MapParamsTest, LightIntensityCodes)
{
    MapLight* light = MapLightCreate();
    // The last number of each light is its intensity code. 128 has to come out as 0 and 0 as -30,
    // so a stored zero is not an intensity of zero.
    const mapfile::Bytes bytes = mapfile::Lights({{1, -2, 3, 10, 20, {9, 8, 7}, 128}, {0, 0, 0, 0, 0, {0, 0, 0}, 0}});
    ASSERT_TRUE(MapLightLoad(light, (unsigned)bytes.size(), bytes.data()));
    ASSERT_EQ(light->records.Count(), 2u);
    EXPECT_EQ(light->records[0].intensity, 0.0f);
    EXPECT_EQ(light->records[1].intensity, -30.0f);
    EXPECT_EQ(light->records[0].position.y, -2.0f);
    EXPECT_EQ(light->records[0].outerRange, 20.0f);
    EXPECT_EQ(light->records[0].color[0], 9);
    EXPECT_EQ(light->handles.Count(), 2u);
    MapLightFree(light);
}

// A code seen twice in a row is followed by a count of further repeats: 5, 5, 3 is 2 + 3 = 5
// cells. Code 0 leaves its cells as they are, so 0, 0, 10, 4 skips 12 cells and changes the
// thirteenth. Cells beyond the end of the stream keep their top.
TEST_F(MapParamsTest, VisibilityHeightStreams)
{
    MapParams params;
    MapParamsInit(&params, {6144, 3072}); // 2 x 1 chunks
    auto cells = []
    {
        // One chunk has 256 cells. Their tops start at 0 and the heights in the table are
        // negative, so counting tops below 0 counts the cells that were written.
        std::vector<MapVisCell> c(256, MapVisCell{0.0f, 0.0f});
        return c;
    };
    struct Case
    {
        const char* what;
        mapfile::Bytes stream;
        unsigned lowered; // cells whose top became base + code x step
    } cases[] = {
        {"5, 5, 3: five cells", {5, 5, 3}, 5},
        {"0, 0, 10: twelve cells left alone", {0, 0, 10, 4}, 1},
        {"a run past the last cell", {7, 7, 255, 7, 7, 255}, 256},
        {"a stream cut short", {7, 8}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const mapfile::Bytes payload = mapfile::VisData(120.0f, 2, 1, {{-1000, -10, c.stream}, {0, 0, {}}});
        MapVisData* data = MapVisDataLoad(params, (unsigned)payload.size(), payload.data());
        ASSERT_TRUE(data);
        std::vector<MapVisCell> heights = cells();
        MapVisDataApplyHeights(data, 0, 0, heights.data());
        unsigned lowered = 0;
        for (const MapVisCell& cell : heights)
            lowered += cell.top < 0;
        // In the case with the 255 runs, 2 + 255 = 257 is already one more than the buffer holds,
        // so writing has to stop inside the first run.
        EXPECT_EQ(lowered, c.lowered);
        // Code 5 gives -1000 - 10 x 5 = -1050, while a leading 0 means the first cell keeps its 0.
        EXPECT_EQ(heights[0].top, c.stream[0] ? -1000.0f - 10.0f * c.stream[0] : 0.0f);
        // The chunk without data and the chunks outside the counts change nothing.
        std::vector<MapVisCell> untouched = cells();
        MapVisDataApplyHeights(data, 1, 0, untouched.data());
        MapVisDataApplyHeights(data, 0, 1, untouched.data());
        MapVisDataApplyHeights(data, 5, 0, untouched.data());
        for (const MapVisCell& cell : untouched)
            EXPECT_EQ(cell.top, 0.0f);
        MapVisDataFree(data);
    }
    // A top already higher than the stored height stays.
    const mapfile::Bytes payload = mapfile::VisData(0, 2, 1, {{-10, -1, {5}}, {0, 0, {}}});
    MapVisData* data = MapVisDataLoad(params, (unsigned)payload.size(), payload.data());
    // Up is negative z. The stored height is -10 - 1 x 5 = -15, which lies below the -100 already
    // there and must not replace it.
    std::vector<MapVisCell> heights(256, MapVisCell{-100.0f, 0.0f});
    MapVisDataApplyHeights(data, 0, 0, heights.data());
    EXPECT_EQ(heights[0].top, -100.0f);
    MapVisDataFree(data);
    // An offset past the data and a short head are refused or ignored, never read beyond.
    mapfile::Bytes wild = mapfile::VisData(0, 2, 1, {{-10, -1, {5}}, {0, 0, {}}});
    wild[16] = 0xF0; // the first chunk's offset
    data = MapVisDataLoad(params, (unsigned)wild.size(), wild.data());
    // The load accepts the wild offset, so it is MapVisDataApplyHeights that has to cope with it.
    ASSERT_TRUE(data);
    MapVisDataApplyHeights(data, 0, 0, heights.data());
    MapVisDataFree(data);
    // The offsets start at byte 16, so 15 bytes cannot even hold what comes before them.
    EXPECT_EQ(MapVisDataLoad(params, 15, payload.data()), nullptr);
}
