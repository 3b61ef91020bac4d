// Render performance counters and graphs.
//
// Eighteen process-wide counters count the core's work from start (never reset). A snapshot of
// all of them is kept per frame for about the last second, so a counter can be read for the frame
// in progress, the last frame, the last second, averaged per frame over the last second, or in
// total. The window starts at the newest snapshot that is at least one second old (or the oldest
// one); snapshots are recycled, so a steady frame rate allocates nothing.
//
// A performance graph (HGrPerfGraph) has a title, named and coloured series, a value range and up
// to 32 named toggles that the back end switches. Each update copies one sample per series and
// queues DDI_CMD_PERF_GRAPH on the current device; the back end reads the samples when the queue
// is executed, so a second update before the flush shows in both commands.
//
// Counters are plain additions on the rendering thread; graphs are updated and drawn there too.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GR_COUNTER_DRAW_MODEL_CALLS = 0,
    GR_COUNTER_MODEL_MATRICES = 1,
    GR_COUNTER_DRAW_CALLS = 2,
    GR_COUNTER_GLYPH_SHEETS = 3,
    GR_COUNTER_FRAMES = 4,
    GR_COUNTER_LIGHTS = 5,
    GR_COUNTER_MATERIALS = 6,
    GR_COUNTER_MATERIAL_PASSES = 7,
    GR_COUNTER_MODELS = 8,
    GR_COUNTER_CLOUD_PARTICLES = 9,
    GR_COUNTER_SUBMODELS = 10,
    GR_COUNTER_SUBMODELS_DRAWN = 11,
    GR_COUNTER_TRIANGLES = 12,
    GR_COUNTER_VERTICES = 13,
    GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14,
    GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15,
    GR_COUNTER_VIDMEM_RESOURCES = 16,
    GR_COUNTER_VIDMEM_TOTAL = 17,
    GR_COUNTERS = 18,
};

enum : uint32_t
{
    GR_PERIOD_SECOND_AVERAGE = 0, // per frame over the last second; asserts with no frame in it
    GR_PERIOD_CURRENT_FRAME = 1,
    GR_PERIOD_LAST_FRAME = 2,
    GR_PERIOD_SECOND = 3,
    GR_PERIOD_TOTAL = 4, // up to the last frame boundary
    GR_PERIODS = 5,
};

// The counters the back ends feed (draw calls, materials, passes, vertices, video memory); any
// other asserts. Returns the value. Callback table slot 20.
uint32_t GrPerfAddCount(uint32_t counter, uint32_t value);
// The counters the core feeds itself.
void IGrPerfAdd(uint32_t counter, uint32_t value);
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);
// The frame boundary (every present).
void GrPerfNewFrame();

// Copies every string and array. Asserts a title, at least one series with names and colours,
// and at most 32 toggles.
HGrPerfGraph GrPerfGraphCreate(const char16_t* title, unsigned seriesCount,
                               const char16_t* const* seriesNames, const uint32_t* seriesColors,
                               const float range[2], unsigned toggleCount,
                               const char16_t* const* toggleNames);
// One sample per series.
void GrPerfGraphUpdate(HGrPerfGraph graph, const float* values);

// Callbacks (slots 21 and 22). A released graph id gives counts of 0 and nothing else.
void DdiPerfGraphGetInfo(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                         const char16_t* const** seriesNames, const uint32_t** seriesColors,
                         float range[2], uint32_t* toggleCount, const char16_t* const** toggleNames,
                         uint32_t* toggleBits);
void DdiPerfGraphSetToggles(uint32_t graphId, uint32_t bits);

// The core's debug traces (source position, format, arguments) go to a hook that prints nothing.
void IGrTrace(const char* path, int line, const char* format, ...);
// The trace of a texture blit that needed more than one conversion step.
void IGrPerfWarnBlit(const char* path, int line, const char* operation, uint32_t sourceFormat,
                     uint32_t destFormat, uint32_t flags);

// Back to start-up: counters 0 and one snapshot of now (tests only).
void GrPerfResetForTests();
