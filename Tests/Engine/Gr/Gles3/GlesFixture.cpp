#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

#include "Engine/Gr/GrDevice.h"

#include <cstring>

namespace
{

GlesPixels* s_target = nullptr;

int IFakeGetMetric(uint32_t, uint32_t metric, uint32_t* value)
{
    switch (metric)
    {
    case GR_METRIC_WIDTH:
        *value = GlesDeviceTest::kWidth;
        return 1;
    case GR_METRIC_HEIGHT:
        *value = GlesDeviceTest::kHeight;
        return 1;
    default:
        return 0;
    }
}

int IFakeGetMode(uint32_t, uint32_t* mode)
{
    *mode = GR_MODE_WINDOWED;
    return 1;
}

const char* IFakeGetTitle(uint32_t) { return "Gles test"; }

void IFakeSetModeMetric(uint32_t, uint32_t, uint32_t, uint32_t, int) {}
void IFakeSetMode(uint32_t, uint32_t, int) {}

const DdiCallbacks& IFakeCallbacks()
{
    static DdiCallbacks callbacks = [] {
        DdiCallbacks c = {};
        c.deviceGetMetric = IFakeGetMetric;
        c.deviceGetMode = IFakeGetMode;
        c.deviceGetTitle = IFakeGetTitle;
        c.deviceSetModeMetric = IFakeSetModeMetric;
        c.deviceSetMode = IFakeSetMode;
        return c;
    }();
    return callbacks;
}

void ICapture(void*, uint32_t, uint32_t, uint32_t, const void* sourceBits, uint32_t sourceFormat,
              uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourcePitch)
{
    s_target->width = sourceWidth;
    s_target->height = sourceHeight;
    s_target->pitch = sourcePitch;
    s_target->format = sourceFormat;
    const uint8_t* bytes = (const uint8_t*)sourceBits;
    s_target->bytes.assign(bytes, bytes + (size_t)sourcePitch * sourceHeight);
}

} // namespace

void GlesDeviceTest::SetUp() {}

void GlesDeviceTest::TearDown() { Close(); }

unsigned GlesDeviceTest::Open(const GlSurfaceSeam* seam, uint32_t adapter)
{
    GlDdiSetSurfaceSeam(seam ? seam : GlSurfaceSeamPbuffer());
    CDdiWriter writer;
    DdiCmdOpen* open = writer.Add<DdiCmdOpen>(DDI_CMD_OPEN);
    open->callbacks = &IFakeCallbacks();
    open->adapter = adapter;
    const unsigned opened = Run(writer);
    m_open = true;
    if (opened)
        return opened;
    writer.Clear();
    writer.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = GR_DIRTY_ALL;
    return Run(writer);
}

unsigned GlesDeviceTest::Clear(uint32_t flags, uint32_t argb)
{
    CDdiWriter writer;
    DdiCmdClear* clear = writer.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    clear->flags = flags;
    clear->color = argb;
    return Run(writer);
}

bool GlesDeviceTest::ReadPixels(GlesPixels* pixels, unsigned* result)
{
    *pixels = GlesPixels();
    s_target = pixels;
    CDdiWriter writer;
    writer.Add<DdiCmdReadPixels>(DDI_CMD_READ_PIXELS)->copy = ICapture;
    const unsigned r = Run(writer);
    s_target = nullptr;
    if (result)
        *result = r;
    return pixels->width != 0;
}

void GlesDeviceTest::Close()
{
    if (!m_open)
        return;
    CDdiWriter writer;
    writer.AddEmpty(DDI_CMD_CLOSE);
    Run(writer);
    m_open = false;
}
