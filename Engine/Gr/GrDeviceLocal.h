// Graphics devices, private: the device object and the steps the device files share.
#pragma once

#include "Engine/Gr/GrDebug.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"

#include "Base/Rtl/Array.h"

class CGrPerfGraph;
class CIGrTexture;

// One entry of the render-state stack. The depth range is kept far first.
struct GrRenderState
{
    uint32_t fogColor;
    float fogNear;
    float fogFar;
    float depthFar;
    float depthNear;
};

struct GrShaderConstant
{
    float v[4];
};

class CGrDevice final : public CGrIdObject
{
public:
    CGrDevice();
    ~CGrDevice() override;

    bool InFrame() const { return m_inFrame != 0; }
    bool InSubFrame() const { return m_inSubFrame != 0; }

    GrDebug* m_debug = nullptr; // debug-drawing object of the current debug mode (held)
    uint32_t m_debugMode = 0;
    uint32_t m_resetNotified = 0;
    TArray<GrRenderState> m_stateStack{12};
    uint32_t m_inFrame = 0;
    uint32_t m_inSubFrame = 0;
    int32_t m_interfaceId = -1;
    TArray<GrShaderConstant> m_shaderConstants{16};
    uint32_t m_metrics[GR_MODES][GR_METRICS] = {};
    uint32_t m_metricValid[GR_MODES] = {};
    uint32_t m_mode = GR_MODES;
    uintptr_t m_parentWindow = 0;
    TArray<uint8_t> m_queue[GR_QUEUES] = {TArray<uint8_t>(65536), TArray<uint8_t>(65536),
                                          TArray<uint8_t>(65536)};
    uint32_t m_queueFlushing = GR_QUEUES;
    CIGrTexture* m_cursor = nullptr;
    CIGrTexture* m_renderTarget = nullptr;
    CIGrTexture* m_depthTarget = nullptr;
    uint32_t m_resetCount = 0;
    char* m_title = nullptr;
    uint32_t m_dirty = GR_DIRTY_ALL;
    uint64_t m_lastPresent = 0;
    CGrPerfGraph* m_frameGraph = nullptr;
    float m_layerTriangles[9] = {};
};

// Resolves a handle, or the current device for a null handle.
CGrDevice* IGrDeviceFromHandle(HGrDevice device);
CGrDevice* IGrDeviceFromId(uint32_t id);

// Frame and sub-frame boundaries.
void IGrDeviceBeginFrame(CGrDevice* device);
void IGrDeviceBeginSubFrame(CGrDevice* device);
int IGrDeviceEndSubFrame(CGrDevice* device);
// Sends the pending changes and flushes; 1 when nothing was pending.
int IGrDeviceApplyChanges(CGrDevice* device);
// The device's settings at creation (one zeroed state entry, metric 9 = 3 in every mode).
void IGrDeviceInitSettings(CGrDevice* device);
void IGrDeviceCopySettings(CGrDevice* device, const CGrDevice* source);
