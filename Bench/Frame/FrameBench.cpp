// Layout of a 5,000-frame tree: 50 windows of 3 panels of 32 controls (and the root), every frame
// placed by its anchors; one iteration is a full re-layout and the pass that follows.
#include "Engine/Frame/Frame.h"

#include <benchmark/benchmark.h>

namespace
{

uintptr_t IInsetProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_GET_INSETS)
    {
        *(Rect*)lparam = {2, 2, 2, 2};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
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

} // namespace

BENCHMARK(FrameLayoutFullPass)->Name("FrameLayout5000")->Unit(benchmark::kMicrosecond);
