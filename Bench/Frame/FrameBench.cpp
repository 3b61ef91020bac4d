// Layout of a 5,000-frame tree: 50 windows of 3 panels of 32 controls (and the root), every frame
// placed by its anchors; one iteration is a full re-layout and the pass that follows. The same
// tree drawn: a full re-layout, the repaint of every frame's background it causes, the render
// cache rebuilt and its commands executed on a device whose back end accepts everything.
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrDevice.h"

#include "Base/Rtl/Handle.h"
#include "Tests/Support/PropScope.h"

#include <benchmark/benchmark.h>

namespace
{

bool s_drawn = false; // frames paint their backgrounds through the default element procedure

uintptr_t IInsetProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_GET_INSETS)
    {
        *(Rect*)lparam = {2, 2, 2, 2};
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE && s_drawn)
        ((FrameClassCreateMsg*)wparam)->baseProc = FrameDefaultElementProc;
    return FrameDefProc(hdr, wparam, lparam);
}

unsigned IAcceptAll(uint32_t, uint32_t, const void*)
{
    return 0;
}

unsigned IBuildTree()
{
    unsigned frames = 1;
    for (unsigned w = 0; w < 50; ++w)
    {
        const unsigned window = FrameCreate(0, 0, w + 1, IInsetProc, 0, nullptr);
        FrameSetRect(window, {(float)(w % 10) * 180, (float)(w / 10) * 200}, {170, 190});
        ++frames;
        for (unsigned p = 0; p < 3; ++p)
        {
            const unsigned panel = FrameCreate(window, 0, p + 1, IInsetProc, 0, nullptr);
            FrameSetRectAnchored(panel, {4, 4 + (float)p * 60}, {150, 56}, 0x1E);
            ++frames;
            for (unsigned c = 0; c < 32; ++c)
            {
                const unsigned control = FrameCreate(panel, 0, c + 1, IInsetProc, 0, nullptr);
                FrameSetRectAnchored(control, {(float)(c % 8) * 18, (float)(c / 8) * 12},
                                     {16, 10}, (c & 1) ? 0x6 : 0x18);
                ++frames;
            }
        }
    }
    return frames;
}

void FrameLayoutFullPass(benchmark::State& state)
{
    FrameInitializeForTests(1920, 1080);
    const unsigned frames = IBuildTree();
    FrameLayoutPass();
    for (auto _ : state)
    {
        FrameRelayoutAll();
        FrameLayoutPass();
    }
    state.counters["frames"] = frames;
    state.SetItemsProcessed((int64_t)state.iterations() * frames);
    FrameShutdown();
}

void FrameRedrawFullPass(benchmark::State& state)
{
    InteractivePropScope interactive;
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, IAcceptAll);
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    FrameInitializeForTests(1920, 1080);
    s_drawn = true;
    const unsigned frames = IBuildTree();
    FrameLayoutPass();
    FrameContentUpdate(0.016f);
    FrameCacheDraw(0.016f);
    GrDevicePresent(device);
    for (auto _ : state)
    {
        FrameRelayoutAll();
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
        FrameCacheDraw(0.016f);
        GrDevicePresent(device);
    }
    state.counters["frames"] = frames;
    state.SetItemsProcessed((int64_t)state.iterations() * frames);
    FrameShutdown();
    s_drawn = false;
    HandleClose(device);
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
}

} // namespace

BENCHMARK(FrameRedrawFullPass)->Name("FrameRedraw5000")->Unit(benchmark::kMillisecond);
BENCHMARK(FrameLayoutFullPass)->Name("FrameLayout5000")->Unit(benchmark::kMicrosecond);
