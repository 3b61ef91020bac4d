// Device object ids and the performance counters and graphs.
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrPerf.h"

#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{

// Exercises per-type id allocation for device objects, then the frame counters and the performance
// graphs. TestModel takes a model id when constructed and returns it when destroyed, so object
// lifetimes drive the id tests. The counter tests depend on order: counts are added, the clock is
// advanced, and GrPerfNewFrame closes the frame before the period totals change. The graph test
// follows one graph from creation through its info query and toggles to the commands that a flush
// sends to the recorder.
struct TestModel final : CGrIdObject
{
    TestModel() : CGrIdObject(DDI_ID_MODEL) {}
};

using GrIds = GrCoreTest;
using GrIdsDeathTest = GrCoreTest;
using GrPerf = GrCoreTest;
using GrPerfDeathTest = GrCoreTest;

} // namespace

TEST_F(GrIds, StartAtOnePerTypeAndReuseTheLastFreed)
{
    std::vector<std::unique_ptr<TestModel>> models;
    for (int i = 0; i < 6; ++i)
        models.push_back(std::make_unique<TestModel>());
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(models[i]->GetId(), i + 1);
    EXPECT_EQ(GrIdObjectFromId(DDI_ID_MODEL, 4), models[3].get());

    models[1].reset(); // id 2
    models[4].reset(); // id 5
    // Validation is a query that answers false for a freed id and for one far beyond those handed
    // out, whereas GrIdObjectFromId asserts on such ids.
    EXPECT_FALSE(GrIdValidate(DDI_ID_MODEL, 5));
    EXPECT_TRUE(GrIdValidate(DDI_ID_MODEL, 6));
    EXPECT_FALSE(GrIdValidate(DDI_ID_MODEL, 700));
    // Freed ids come back last in, first out. After 2 and then 5 are freed, each temporary takes 5
    // and returns it at the end of its statement, so the two models pushed next get 5 and then 2.
    EXPECT_EQ(TestModel().GetId(), 5u);
    EXPECT_EQ(std::make_unique<TestModel>()->GetId(), 5u); // freed again by the temporary
    models.push_back(std::make_unique<TestModel>());
    models.push_back(std::make_unique<TestModel>());
    // The reset slots stay in the vector as null pointers, so the new models sit at indices 6 and
    // 7.
    EXPECT_EQ(models[6]->GetId(), 5u);
    EXPECT_EQ(models[7]->GetId(), 2u);

    // An object without an id takes one late and gives it back.
    struct Late final : CGrIdObject
    {
    } late;
    EXPECT_EQ(late.GetType(), (uint32_t)DDI_IDS);
    late.AssignId(DDI_ID_GEOSET);
    // Each type numbers its own objects: a geoset gets 1 although a model holding id 1 is still
    // alive.
    EXPECT_EQ(late.GetId(), 1u);
    late.ReleaseId();
    EXPECT_EQ(late.GetId(), DDI_INVALID_ID);
}

TEST_F(GrIdsDeathTest, LookupsOfMissingOrMistypedObjectsAssert)
{
    TestModel model;
    delete new TestModel(); // id 2, released
    // Zero passes the `!index` half of the table's check and is stopped by the pointer check. Id 2
    // is nonzero with an emptied slot, so it fails the table's check itself.
    EXPECT_ASSERT(GrIdObjectFromId(DDI_ID_MODEL, 0), "ptr");
    EXPECT_ASSERT(GrIdObjectFromId(DDI_ID_MODEL, 2), "!index || m_refArray[index]");
    // A model put behind a device handle is refused by its type.
    const HGrDevice wrong = HandleCreate<HGrDevice>(new TestModel());
    EXPECT_ASSERT(GrDeviceGetResetCount(wrong), "ptr->m_type == type");
    HandleClose(wrong);
    // The constructor already gave this model an id, and an object must release its id before
    // taking another.
    EXPECT_ASSERT(model.AssignId(DDI_ID_MODEL), "m_id == DDI_INVALID_ID");
}

TEST_F(GrPerf, CountersOverPeriodsBeforeAndAfterFrames)
{
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME), 0u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL), 0u);
    GrPerfAddCount(GR_COUNTER_DRAW_CALLS, 7);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT_FRAME), 7u);
    // Counts of the open frame stay out of the total until GrPerfNewFrame closes it.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL), 0u);
    Advance(100);
    GrPerfNewFrame();
    GrPerfAddCount(GR_COUNTER_DRAW_CALLS, 3);
    Advance(100);
    GrPerfNewFrame();
    GrPerfAddCount(GR_COUNTER_DRAW_CALLS, 2);
    // The closed frames hold 7 and 3, and 2 is still pending. Both closed frames fall inside the
    // last second, so its sum is 10 and its average is 10 / 2 = 5 per frame.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT_FRAME), 2u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME), 3u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_SECOND), 10u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_SECOND_AVERAGE), 5u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL), 10u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), 2u);
}

TEST_F(GrPerf, WindowHoldsAboutOneSecondOfFrames)
{
    struct Case
    {
        std::vector<uint32_t> pattern; // frame times in ms, repeated
        unsigned frames;
        uint32_t framesInWindow; // tail minus head of the frame counter
    };
    // With 400 ms frames the snapshots are 0, 400, 800 and 1200 ms old; the one at 1200 is the
    // head, three frames back. The pattern 17, 17, 16 adds up to 50 ms, so 60 frames make exactly
    // 1000 ms.
    const Case cases[] = {
        {{17, 17, 16}, 180, 60}, // 60 per second: the window holds 61 snapshots
        {{2000}, 4, 1},          // 0.5 per second: the newest and the one before it
        {{400}, 10, 3},          // the head is the newest snapshot at least 1 s old
    };
    for (const Case& c : cases)
    {
        // Snapshots outlive a loop pass, so without the reset the previous case's frames would
        // leak into this window.
        GrPerfResetForTests();
        for (unsigned i = 0; i < c.frames; ++i)
        {
            Advance(c.pattern[i % c.pattern.size()]);
            GrPerfAddCount(GR_COUNTER_MATERIALS, 4);
            GrPerfNewFrame();
        }
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND), c.framesInWindow)
            << c.frames << " frames of " << c.pattern[0] << " ms";
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_SECOND), 4 * c.framesInWindow);
        // The average divides by frames, not by time: 240 / 60 and 12 / 3 both give 4.
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_SECOND_AVERAGE), 4u);
    }
}

TEST_F(GrPerf, GraphsDescribeThemselvesAndFollowTheirToggles)
{
    const char16_t* series[2] = {u"Draws", u"Tris"};
    const uint32_t colors[2] = {0xFF00FF00, 0xFFFF0000};
    const char16_t* toggles[1] = {u"Log"};
    const float range[2] = {0, 50};
    const HGrPerfGraph graph = GrPerfGraphCreate(u"Counts", 2, series, colors, range, 1, toggles);

    const char16_t* title;
    uint32_t seriesCount, toggleCount, bits;
    const char16_t* const* names;
    const char16_t* const* toggleNames;
    const uint32_t* seriesColors;
    float outRange[2];
    DdiPerfGraphGetInfo(1, &title, &seriesCount, &names, &seriesColors, outRange, &toggleCount,
                        &toggleNames, &bits);
    EXPECT_EQ(std::u16string(title), u"Counts");
    EXPECT_EQ(seriesCount, 2u);
    EXPECT_EQ(std::u16string(names[1]), u"Tris");
    EXPECT_EQ(seriesColors[0], 0xFF00FF00u);
    EXPECT_EQ(outRange[1], 50.0f);
    EXPECT_EQ(toggleCount, 1u);
    EXPECT_EQ(std::u16string(toggleNames[0]), u"Log");
    // A new graph starts with all 32 toggle bits set, however few toggles it has;
    // DdiPerfGraphSetToggles then replaces the whole mask.
    EXPECT_EQ(bits, 0xFFFFFFFFu);
    DdiPerfGraphSetToggles(1, 0x1);
    DdiPerfGraphGetInfo(1, &title, &seriesCount, &names, &seriesColors, outRange, &toggleCount,
                        &toggleNames, &bits);
    EXPECT_EQ(bits, 1u);

    // Two updates before a flush: the back end reads the later samples for both commands.
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    GrDeviceValidate(device);
    // Discards what device creation and validation recorded, so the next dump holds the flush
    // alone.
    m_recorder->TakeDump();
    const float first[2] = {1, 2}, second[2] = {3, 4};
    GrPerfGraphUpdate(graph, first);
    GrPerfGraphUpdate(graph, second);
    GrDeviceFlush(device);
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 40 bytes\n"
                                      "  PERF_GRAPH 20 graph=1 samples=ptr [3 4]\n"
                                      "  PERF_GRAPH 20 graph=1 samples=ptr [3 4]\n");

    // A released graph's id answers with empty counts.
    HandleClose(graph);
    // Nonzero values show that the query really writes the zeros.
    seriesCount = toggleCount = 9;
    DdiPerfGraphGetInfo(1, &title, &seriesCount, &names, &seriesColors, outRange, &toggleCount,
                        &toggleNames, &bits);
    EXPECT_EQ(seriesCount, 0u);
    EXPECT_EQ(toggleCount, 0u);
    HandleClose(device);
}

TEST_F(GrPerfDeathTest, MisuseAsserts)
{
    // No frame has been closed yet, so there is no frame count to divide by.
    EXPECT_ASSERT(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_SECOND_AVERAGE), "frames");
    EXPECT_ASSERT(GrPerfGetCounter(GR_COUNTERS, GR_PERIOD_TOTAL), "counter < GR_COUNTERS");
    EXPECT_ASSERT(GrPerfGetCounter(0, GR_PERIODS), "period < GR_PERIODS");
    const char16_t* series[1] = {u"x"};
    const uint32_t colors[1] = {0};
    const float range[2] = {0, 1};
    // Toggle states live in one 32-bit mask, so a 33rd toggle would have no bit.
    const char16_t* toggles[33] = {};
    EXPECT_ASSERT(GrPerfGraphCreate(u"t", 1, series, colors, range, 33, toggles), "toggleCount <= 32");
    EXPECT_ASSERT(GrPerfGraphCreate(u"t", 0, series, colors, range, 0, nullptr), "seriesCount");
}
