// Device settings: modes, metrics, the render-state stack, clip planes, viewport, title, shader
// constants, the pending-change bits and the callbacks through which back ends read them.
#include "Engine/Gr/GrDeviceLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace
{

// Pending bits raised by a change of each metric of the current mode.
constexpr uint32_t s_metricDirty[GR_METRICS] = {
    0x1,     0x4,    0x8,    0x10,    0x20,   0x100,   0x400, 0x400, 0x800,
    0x1000,  0x2000, 0x2000, 0x4000,  0x8000, 0x20000, 0x800, 0x82400,
    0,       0,      0,      0,       0,      0,       0,     0,     0,
};
// A new window style also raises 0x400, the bit of the two window position metrics, and 0x2000,
// the bit of width and height: 0x80000 | 0x2400 = 0x82400. The zero entries that follow belong to
// metrics whose change the back end is not told about.
static_assert(s_metricDirty[GR_METRIC_WINDOW_STYLE] == (GR_DIRTY_WINDOW_STYLE | 0x2400));

// Stored in every mode by IGrDeviceInitSettings, and the fallback of IGrDeviceGetMaterialLevel.
constexpr uint32_t MATERIAL_LEVEL_DEFAULT = 3;

// The valid bit tells a stored 0 from a metric that was never set; 26 metrics fit the 32-bit mask.
// Pending bits rise only for the current mode, so while m_mode is GR_MODES a store raises none.
void IGrDeviceStoreMetric(CGrDevice* device, uint32_t mode, uint32_t metric, uint32_t value,
                          bool raiseBits)
{
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    device->m_metrics[mode][metric] = value;
    device->m_metricValid[mode] |= 1u << metric;
    if (raiseBits && mode == device->m_mode)
        device->m_dirty |= s_metricDirty[metric];
}

// Accepts GR_MODES as the mode, so callers can pass m_mode unchecked. A result of 0 may be a
// stored 0 or a missing value.
uint32_t IGrDeviceReadMetric(const CGrDevice* device, uint32_t mode, uint32_t metric)
{
    ASSERT(metric < GR_METRICS);
    if (mode >= GR_MODES || !(device->m_metricValid[mode] & (1u << metric)))
        return 0;
    return device->m_metrics[mode][metric];
}

// The flush lets the back end write metrics or the mode back through the Ddi callbacks, so a
// getter calls this before it reads. The result is dropped: after a refused apply the getter
// returns what the device holds.
void IGrDeviceApplyOutsideFrame(CGrDevice* device)
{
    if (!device->InFrame() && device->m_dirty)
        IGrDeviceApplyChanges(device);
}

// The in-frame rule: 1 inside a frame, else 0 with the setting's pending bit raised.
uint32_t IGrDeviceApplyNow(CGrDevice* device, uint32_t dirtyBit)
{
    if (device->InFrame())
        return 1;
    device->m_dirty |= dirtyBit;
    return 0;
}

// Fog and depth range share GR_DIRTY_RENDER_STATE, so a change of either outside a frame marks
// both as pending.
void IGrDeviceSendFog(CGrDevice* device, const GrRenderState& state)
{
    auto* cmd = IGrDeviceQueueCmd<DdiCmdSetFog>(device, 2, DDI_CMD_SET_FOG);
    cmd->color = state.fogColor;
    cmd->nearDist = state.fogNear;
    cmd->farDist = state.fogFar;
    cmd->applyNow = IGrDeviceApplyNow(device, GR_DIRTY_RENDER_STATE);
}

void IGrDeviceSendDepthRange(CGrDevice* device, const GrRenderState& state)
{
    auto* cmd = IGrDeviceQueueCmd<DdiCmdSetDepthRange>(device, 2, DDI_CMD_SET_DEPTH_RANGE);
    cmd->nearDist = state.depthNear;
    cmd->farDist = state.depthFar;
    cmd->applyNow = IGrDeviceApplyNow(device, GR_DIRTY_RENDER_STATE);
}

} // namespace

// The zeroed entry is the base of the state stack. The setters and GrDevicePushState read Top()
// without a check, so the stack must never become empty.
void IGrDeviceInitSettings(CGrDevice* device)
{
    device->m_mode = GR_MODES;
    device->m_dirty = GR_DIRTY_ALL;
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
        IGrDeviceStoreMetric(device, mode, GR_METRIC_MATERIAL_LEVEL, MATERIAL_LEVEL_DEFAULT, false);
    *device->m_stateStack.New() = GrRenderState{};
}

// Takes over metrics, mode and title only; the state stack, shader constants and pending bits of
// the target stay as they are.
void IGrDeviceCopySettings(CGrDevice* device, const CGrDevice* source)
{
    MemCopy(device->m_metrics, source->m_metrics, sizeof(device->m_metrics));
    MemCopy(device->m_metricValid, source->m_metricValid, sizeof(device->m_metricValid));
    device->m_mode = source->m_mode;
    if (source->m_title)
    {
        // The target must not have a title yet, because the assignment below would drop the old
        // string without freeing it.
        ASSERT_TEXT(!device->m_title, "!m_title");
        device->m_title = StrDupAnsi(source->m_title);
    }
}

// With nothing pending this returns 1 without flushing, so commands already in the queues stay
// there.
int IGrDeviceApplyChanges(CGrDevice* device)
{
    if (!device->m_dirty)
        return 1;
    IGrDeviceQueueCmd<DdiCmdApplyChanges>(device, 2, DDI_CMD_APPLY_CHANGES)->dirty = device->m_dirty;
    // The mask is cleared only after a successful flush; on failure the same bits go out again
    // with the next apply.
    const int result = IGrDeviceFlushQueues(device);
    if (result)
        device->m_dirty = 0;
    return result;
}

uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    IGrDeviceApplyOutsideFrame(ptr);
    return IGrDeviceReadMetric(ptr, ptr->m_mode, metric);
}

// Reads the stored value as it is; unlike GrDeviceGetMetric it never applies pending changes
// first.
uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric)
{
    ASSERT(mode < GR_MODES);
    return IGrDeviceReadMetric(IGrDeviceFromHandle(device), mode, metric);
}

// The back end writes its two texture limits through DdiDeviceSetModeMetric, which does not have
// these asserts.
void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value)
{
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    IGrDeviceStoreMetric(IGrDeviceFromHandle(device), mode, metric, value, true);
}

// Pending changes go first because the back end may switch the mode during the flush
// (DdiDeviceSetMode).
uint32_t GrDeviceGetMode(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    IGrDeviceApplyOutsideFrame(ptr);
    return ptr->m_mode;
}

void GrDeviceSetMode(HGrDevice device, uint32_t mode)
{
    ASSERT(mode < GR_MODES);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (mode == ptr->m_mode)
        return;
    ptr->m_mode = mode;
    // Or-ed in, so that a window-style change still pending is not lost.
    ptr->m_dirty |= GR_DIRTY_ALL;
}

int GrDeviceValidate(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    ASSERT_TEXT(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    return IGrDeviceApplyChanges(ptr);
}

// Overwrites the top entry in place, so a change made after GrDevicePushState is undone by the
// matching pop.
void GrDeviceSetFog(HGrDevice device, const uint32_t* color, float nearDist, float farDist)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    GrRenderState* top = ptr->m_stateStack.Top();
    top->fogColor = *color;
    top->fogNear = nearDist;
    top->fogFar = farDist;
    IGrDeviceSendFog(ptr, *top);
}

void GrDeviceSetDepthRange(HGrDevice device, float nearDist, float farDist)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    GrRenderState* top = ptr->m_stateStack.Top();
    top->depthNear = nearDist;
    top->depthFar = farDist;
    IGrDeviceSendDepthRange(ptr, *top);
}

void GrDevicePushState(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    // Copied to a local first: Add may move the array's storage, and a reference into it would
    // then dangle. No command is sent, since the new top equals the old one.
    const GrRenderState top = *ptr->m_stateStack.Top();
    ptr->m_stateStack.Add(top);
}

void GrDevicePopState(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    // Two entries are needed so that the base entry remains after the pop.
    ASSERT_TEXT(ptr->m_stateStack.Count() >= 2, "m_count");
    ptr->m_stateStack.Pop();
    const GrRenderState top = *ptr->m_stateStack.Top();
    // The back end is not told of the stack, so the uncovered entry is sent again in full, even if
    // nothing in it differs.
    IGrDeviceSendFog(ptr, top);
    IGrDeviceSendDepthRange(ptr, top);
}

// The planes travel behind the command in the same reservation and are not kept in the device.
// With count 0 the command stands alone and `planes` is not read.
void GrDeviceSetClipPlanes(HGrDevice device, unsigned count, const Plane* planes)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    auto* cmd = IGrDeviceQueueCmd<DdiCmdSetClipPlanes>(ptr, 2, DDI_CMD_SET_CLIP_PLANES,
                                                       count * (unsigned)sizeof(Plane));
    cmd->applyNow = IGrDeviceApplyNow(ptr, GR_DIRTY_CLIP_PLANES);
    cmd->count = count;
    if (count)
        MemCopy(cmd + 1, planes, count * sizeof(Plane));
}

void GrDeviceSetViewport(HGrDevice device, const Rect& viewport)
{
    // Together the six checks bound all four coordinates: x0 <= 1 follows from x0 <= x1 <= 1. A
    // NaN fails as well, because comparisons with it are false.
    ASSERT(viewport.x0 >= 0);
    ASSERT(viewport.y0 >= 0);
    ASSERT(viewport.x1 >= viewport.x0);
    ASSERT(viewport.y1 >= viewport.y0);
    ASSERT(viewport.x1 <= 1);
    ASSERT(viewport.y1 <= 1);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    auto* cmd = IGrDeviceQueueCmd<DdiCmdSetViewport>(ptr, 2, DDI_CMD_SET_VIEWPORT);
    cmd->x0 = viewport.x0;
    cmd->y0 = viewport.y0;
    cmd->x1 = viewport.x1;
    cmd->y1 = viewport.y1;
    cmd->applyNow = IGrDeviceApplyNow(ptr, GR_DIRTY_VIEWPORT);
}

// Queues no command: the text is kept in the device and the back end fetches it with
// DdiDeviceGetTitle. The bit is raised inside a frame too and then waits for the next apply.
void GrDeviceSetTitle(HGrDevice device, const char16_t* title)
{
    ASSERT(title);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    // Counts the terminator.
    const unsigned chars = StrLen(title) + 1;
    char* ansi = (char*)MemAlloc(chars, 0, __FILE__, __LINE__);
    StrToAnsi(ansi, title, chars);
    MemFree(ptr->m_title);
    ptr->m_title = ansi;
    ptr->m_dirty |= GR_DIRTY_TITLE;
}

// Neither queues a command nor raises a bit; the back end reads the array through
// DdiDeviceGetShaderConstants. The array grows to the highest index used: index 5 on an empty
// array gives a count of 6.
void GrDeviceSetShaderConstant(HGrDevice device, unsigned index, const float value[4])
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    TArray<GrShaderConstant>& constants = ptr->m_shaderConstants;
    if (index >= constants.Count())
        constants.SetCountZero(index + 1);
    for (unsigned i = 0; i < 4; ++i)
        constants[index].v[i] = value[i];
}

// Falls back to 3 where IGrDeviceReadMetric would give 0, and does not apply pending changes.
uint32_t IGrDeviceGetMaterialLevel(uint32_t deviceId)
{
    const CGrDevice* ptr = IGrDeviceFromId(deviceId);
    if (ptr->m_mode < GR_MODES && (ptr->m_metricValid[ptr->m_mode] & (1u << GR_METRIC_MATERIAL_LEVEL)))
        return ptr->m_metrics[ptr->m_mode][GR_METRIC_MATERIAL_LEVEL];
    return MATERIAL_LEVEL_DEFAULT;
}

// The count is in constants of four floats each. The pointer leads into the device's own array, so
// a later GrDeviceSetShaderConstant that grows it may invalidate it.
void DdiDeviceGetShaderConstants(uint32_t device, uint32_t* count, const float** constants)
{
    const CGrDevice* ptr = IGrDeviceFromId(device);
    *count = ptr->m_shaderConstants.Count();
    *constants = ptr->m_shaderConstants.Count() ? ptr->m_shaderConstants.Ptr()->v : nullptr;
}

int DdiDeviceGetMetric(uint32_t device, uint32_t metric, uint32_t* value)
{
    const CGrDevice* ptr = IGrDeviceFromId(device);
    const uint32_t mode = ptr->m_mode;
    // A mode must be selected here, whereas DdiDeviceGetMode answers 0 without one. When the
    // metric holds no value, *value is left untouched.
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    if (!(ptr->m_metricValid[mode] & (1u << metric)))
        return 0;
    *value = ptr->m_metrics[mode][metric];
    return 1;
}

int DdiDeviceGetMode(uint32_t device, uint32_t* mode)
{
    const CGrDevice* ptr = IGrDeviceFromId(device);
    if (ptr->m_mode >= GR_MODES)
        return 0;
    *mode = ptr->m_mode;
    return 1;
}

uintptr_t DdiDeviceGetParentWindow(uint32_t device)
{
    return IGrDeviceFromId(device)->m_parentWindow;
}

// The string stays the device's property and is freed by the next GrDeviceSetTitle.
const char* DdiDeviceGetTitle(uint32_t device)
{
    const CGrDevice* ptr = IGrDeviceFromId(device);
    return ptr->m_title ? ptr->m_title : "Untitled";
}

// With raiseBits 0 the back end can record a value without causing another apply.
void DdiDeviceSetModeMetric(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value,
                            int raiseBits)
{
    IGrDeviceStoreMetric(IGrDeviceFromId(device), mode, metric, value, raiseBits != 0);
}

// With markAll 0 the mode changes without raising pending bits, unlike GrDeviceSetMode.
void DdiDeviceSetMode(uint32_t device, uint32_t mode, int markAll)
{
    ASSERT(mode < GR_MODES);
    CGrDevice* ptr = IGrDeviceFromId(device);
    if (mode == ptr->m_mode)
        return;
    ptr->m_mode = mode;
    if (markAll)
        ptr->m_dirty |= GR_DIRTY_ALL;
}
