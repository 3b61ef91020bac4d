// Performance counters with their per-frame snapshots, and performance graphs.
#include "Engine/Gr/GrPerfLocal.h"

#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

#include <new>

namespace
{

// A copy of the running totals at a frame boundary. Both lists thread through the one link member,
// so a record sits in one list at a time.
struct IGrFrameRecord
{
    uint32_t counter[GR_COUNTERS];
    uint32_t time; // ms
    TLink link;
};

struct IGrPerfState
{
    uint32_t counter[GR_COUNTERS] = {};
    TList<IGrFrameRecord> frameList{LinkOffsetOf(&IGrFrameRecord::link)}; // oldest first
    TList<IGrFrameRecord> spareList{LinkOffsetOf(&IGrFrameRecord::link)};

    // Starts with one all-zero snapshot stamped now, so Head and Tail are non-null from the start
    // and the first frame has something to be measured against.
    IGrPerfState()
    {
        IGrFrameRecord* first = new IGrFrameRecord{};
        first->time = TimeGetMs();
        frameList.Link(first, LIST_LINK_BEFORE);
    }
    ~IGrPerfState()
    {
        // Records belong to the state whichever list holds them, so both lists are drained.
        for (TList<IGrFrameRecord>* list : {&frameList, &spareList})
            while (IGrFrameRecord* record = list->Head())
            {
                list->Unlink(record);
                delete record;
            }
    }
};

IGrPerfState& IGrPerf()
{
    static IGrPerfState s_state;
    return s_state;
}

// Fills the array with copies that must be released with MemFree. With a count of 0 the source is
// not read, so it may be null.
char16_t** IGrDupStrings(TArray<char16_t*>* array, unsigned count, const char16_t* const* strings)
{
    array->SetCount(count);
    for (unsigned i = 0; i < count; ++i)
        (*array)[i] = StrDup(strings[i]);
    return array->Ptr();
}

CGrPerfGraph* IGrPerfGraphFromId(uint32_t graphId)
{
    return static_cast<CGrPerfGraph*>(GrIdObjectFromId(DDI_ID_PERF_GRAPH, graphId));
}

} // namespace

uint32_t GrPerfAddCount(uint32_t counter, uint32_t value)
{
    ASSERT_TEXT((counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) ||
                    (counter == GR_COUNTER_MATERIAL_PASSES) ||
                    (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) ||
                    (counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) ||
                    (counter == GR_COUNTER_VIDMEM_RESOURCES) || (counter == GR_COUNTER_VIDMEM_TOTAL),
                "(counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) || "
                "(counter == GR_COUNTER_MATERIAL_PASSES) || "
                "(counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || "
                "(counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || "
                "(counter == GR_COUNTER_VIDMEM_RESOURCES) || (counter == GR_COUNTER_VIDMEM_TOTAL)");
    IGrPerf().counter[counter] += value;
    return value;
}

// GR_COUNTER_FRAMES must not be raised here: GrPerfNewFrame asserts that it grew by exactly one
// since the last snapshot.
void IGrPerfAdd(uint32_t counter, uint32_t value)
{
    ASSERT(counter < GR_COUNTERS);
    IGrPerf().counter[counter] += value;
}

// Works on differences of running totals, so nothing is reset between periods, and unsigned
// subtraction stays right when a total wraps once past 32 bits.
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period)
{
    ASSERT(counter < GR_COUNTERS);
    ASSERT(period < GR_PERIODS);
    IGrPerfState& perf = IGrPerf();
    const IGrFrameRecord* head = perf.frameList.Head();
    const IGrFrameRecord* tail = perf.frameList.Tail();
    const IGrFrameRecord* previous = perf.frameList.Prev(tail);
    // Before the first frame there is a single snapshot, so last-frame figures come out as 0.
    if (!previous)
        previous = tail;
    switch (period)
    {
        case GR_PERIOD_SECOND_AVERAGE:
        {
            const uint32_t frames =
                tail->counter[GR_COUNTER_FRAMES] - head->counter[GR_COUNTER_FRAMES];
            ASSERT(frames);
            // Adding half the divisor rounds to nearest: 10 over 4 frames is (10 + 2) / 4 = 3.
            return (tail->counter[counter] - head->counter[counter] + frames / 2) / frames;
        }
        case GR_PERIOD_CURRENT_FRAME:
            // The live totals minus the newest snapshot: what has been counted since the last
            // boundary.
            return perf.counter[counter] - tail->counter[counter];
        case GR_PERIOD_LAST_FRAME:
            return tail->counter[counter] - previous->counter[counter];
        case GR_PERIOD_SECOND:
            return tail->counter[counter] - head->counter[counter];
        default:
            return tail->counter[counter];
    }
}

void GrPerfNewFrame()
{
    IGrPerfState& perf = IGrPerf();
    // The frame is counted before the copy, so the snapshot includes it and neighbouring snapshots
    // differ by one frame.
    perf.counter[GR_COUNTER_FRAMES] += 1;
    ASSERT_TEXT(perf.counter[GR_COUNTER_FRAMES] ==
                    perf.frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1,
                "counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1");

    const uint32_t now = TimeGetMs();
    IGrFrameRecord* record = perf.spareList.Head();
    if (!record)
        record = new IGrFrameRecord{};
    perf.frameList.Link(record, LIST_LINK_BEFORE);
    MemCopy(record->counter, perf.counter, sizeof(record->counter));
    record->time = now;

    // Drops the head while its successor is already a second old. With ages of 1500, 1010, 990 and
    // 0 ms, the 1500 goes and the 1010 stays as the start of the window. The record just added has
    // age 0, so the loop stops before running out and at least two snapshots remain.
    for (;;)
    {
        IGrFrameRecord* first = perf.frameList.Head();
        IGrFrameRecord* next = perf.frameList.Next(first);
        ASSERT(next);
        if (now - next->time < 1000)
            break;
        perf.spareList.Link(first, LIST_LINK_BEFORE);
    }
}

// Callers still evaluate the arguments although nothing is printed.
void IGrTrace(const char*, int, const char*, ...)
{
}

void IGrPerfWarnBlit(const char* path, int line, const char* operation, uint32_t sourceFormat,
                     uint32_t destFormat, uint32_t flags)
{
    IGrTrace(path, line, "%s: No direct blitter for conversion from %S to %S%s%s%s", operation,
             ImgFmtGetName(sourceFormat), ImgFmtGetName(destFormat),
             (flags & 1) ? " (blending)" : "", (flags & 2) ? " (preserve alpha)" : "",
             (flags & 4) ? " (preserve rgb)" : "");
}

void GrPerfResetForTests()
{
    IGrPerfState& perf = IGrPerf();
    // Rebuilt in place, so references from IGrPerf stay good; the destructor frees the old
    // snapshots before the constructor adds a new one.
    perf.~IGrPerfState();
    new (&perf) IGrPerfState();
}

// ---- Graphs -----------------------------------------------------------------------------------

CGrPerfGraph::~CGrPerfGraph()
{
    // The arrays hold raw pointers from StrDup, so their strings must be freed one by one.
    MemFree(m_title);
    for (char16_t* name : m_seriesNames)
        MemFree(name);
    for (char16_t* name : m_toggleNames)
        MemFree(name);
}

CGrPerfGraph* IGrPerfGraphCreate(const char16_t* title, unsigned seriesCount,
                                 const char16_t* const* seriesNames, const uint32_t* seriesColors,
                                 const float range[2], unsigned toggleCount,
                                 const char16_t* const* toggleNames)
{
    ASSERT(title);
    ASSERT(seriesCount);
    ASSERT(seriesNames);
    ASSERT_TEXT(seriesColors, "seriesColor");
    // Each toggle is one bit of the 32-bit m_toggleBits.
    ASSERT(toggleCount <= 32);
    CGrPerfGraph* graph = new CGrPerfGraph();
    graph->m_title = StrDup(title);
    IGrDupStrings(&graph->m_seriesNames, seriesCount, seriesNames);
    graph->m_seriesColors.Append(seriesColors, seriesCount);
    graph->m_range[0] = range[0];
    graph->m_range[1] = range[1];
    IGrDupStrings(&graph->m_toggleNames, toggleCount, toggleNames);
    // Samples start at 0, one per series; this count later fixes how many values an update reads.
    graph->m_samples.SetCountZero(seriesCount);
    graph->IncRef();
    return graph;
}

HGrPerfGraph GrPerfGraphCreate(const char16_t* title, unsigned seriesCount,
                               const char16_t* const* seriesNames, const uint32_t* seriesColors,
                               const float range[2], unsigned toggleCount,
                               const char16_t* const* toggleNames)
{
    CGrPerfGraph* graph = IGrPerfGraphCreate(title, seriesCount, seriesNames, seriesColors, range,
                                             toggleCount, toggleNames);
    ASSERT(PropIsInteractive());
    const HGrPerfGraph handle = HandleCreate<HGrPerfGraph>(graph);
    graph->DecRef(); // the handle holds the object now
    return handle;
}

void IGrPerfGraphUpdate(CGrPerfGraph* graph, const float* values)
{
    // Reads as many floats as the graph has series, so the caller's array must be at least that
    // long.
    MemCopy(graph->m_samples.Ptr(), values, graph->m_samples.Bytes());
    // A graph updated while no device is current keeps its samples; the next update after a
    // device becomes current sends them.
    const uint32_t deviceId = IGrDeviceGetCurrentId();
    if (deviceId == DDI_INVALID_ID)
        return;
    auto* cmd = IGrDeviceQueueCmd<DdiCmdPerfGraph>(IGrDeviceFromId(deviceId), 2, DDI_CMD_PERF_GRAPH);
    cmd->graphId = graph->m_id;
    // The command points at the graph's own samples instead of copying them, so the graph must
    // live until the queue has been executed.
    cmd->samples = graph->m_samples.Ptr();
}

void GrPerfGraphUpdate(HGrPerfGraph graph, const float* values)
{
    IGrPerfGraphUpdate(static_cast<CGrPerfGraph*>(GrIdObjectFromHandle(graph, DDI_ID_PERF_GRAPH)),
                       values);
}

void DdiPerfGraphGetInfo(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                         const char16_t* const** seriesNames, const uint32_t** seriesColors,
                         float range[2], uint32_t* toggleCount, const char16_t* const** toggleNames,
                         uint32_t* toggleBits)
{
    // Only the two counts are written for a dead id, so callers must look at them before using the
    // other outputs.
    if (!GrIdValidate(DDI_ID_PERF_GRAPH, graphId))
    {
        *seriesCount = 0;
        *toggleCount = 0;
        return;
    }
    // The pointers handed out are the graph's own storage and last no longer than the graph.
    const CGrPerfGraph* graph = IGrPerfGraphFromId(graphId);
    *title = graph->m_title;
    *seriesCount = graph->m_seriesNames.Count();
    *seriesNames = graph->m_seriesNames.Ptr();
    *seriesColors = graph->m_seriesColors.Ptr();
    range[0] = graph->m_range[0];
    range[1] = graph->m_range[1];
    *toggleCount = graph->m_toggleNames.Count();
    *toggleNames = graph->m_toggleNames.Ptr();
    *toggleBits = graph->m_toggleBits;
}

// Replaces the whole mask, so the caller passes the state of all toggles.
void DdiPerfGraphSetToggles(uint32_t graphId, uint32_t bits)
{
    IGrPerfGraphFromId(graphId)->m_toggleBits = bits;
}
