// Performance graphs, private: the graph object, which the device keeps for its frame time.
#pragma once

#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrPerf.h"

#include "Base/Rtl/Array.h"

class CGrPerfGraph final : public CGrIdObject
{
public:
    CGrPerfGraph() : CGrIdObject(DDI_ID_PERF_GRAPH) {}
    ~CGrPerfGraph() override;

    char16_t* m_title = nullptr;
    TArray<char16_t*> m_seriesNames;
    TArray<uint32_t> m_seriesColors;
    float m_range[2] = {};
    TArray<char16_t*> m_toggleNames;
    uint32_t m_toggleBits = 0xFFFFFFFF;
    TArray<float> m_samples;
};

// The graph itself, with one reference for the caller.
CGrPerfGraph* IGrPerfGraphCreate(const char16_t* title, unsigned seriesCount,
                                 const char16_t* const* seriesNames, const uint32_t* seriesColors,
                                 const float range[2], unsigned toggleCount,
                                 const char16_t* const* toggleNames);
void IGrPerfGraphUpdate(CGrPerfGraph* graph, const float* values);
