// The avoiding labels' layout pass over 500 labels against a plain sort-and-sweep program on the
// same rectangles: labels 80 x 16 scattered over a 1280 x 960 view, each pass starting from
// the same places. Ours is AtAvoidUpdate (each label's update, the sort by centre, the pushes and
// the frames' moves); theirs sorts the rectangles by centre (stable) and pushes each up past
// every lower one it overlaps, again until it overlaps none. The two sides alternate within one
// benchmark (Bench/Support/BenchPair.h); the line also gives our microseconds a pass.
#include "Vy/Ui/AgentText/AtAvoid.h"

#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace
{

constexpr unsigned kLabels = 500;

// A label whose every update starts again from its place.
class CBenchLabel : public CAtAvoid
{
public:
    CBenchLabel(unsigned frameId, Rect rect) : CAtAvoid(frameId), m_start(rect) {}
    void Update() override
    {
        m_rect = m_start;
        m_position = {m_start.x0, m_start.y0};
    }
    Rect m_start;
};

std::vector<Rect> Rects()
{
    TestRng rng(0xA7A7);
    std::vector<Rect> rects;
    for (unsigned i = 0; i < kLabels; ++i)
    {
        const float x = (float)(rng.Next() % 1200), y = (float)(rng.Next() % 940);
        rects.push_back({x, y, x + 80, y + 16});
    }
    return rects;
}

bool IOverlap(const Rect& a, const Rect& b)
{
    return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

void SortAndSweep(const std::vector<Rect>& start, std::vector<Rect>& rects, std::vector<unsigned>& order)
{
    rects = start;
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
        return rects[a].y0 + rects[a].y1 < rects[b].y0 + rects[b].y1;
    });
    for (size_t i = 0; i < order.size(); ++i)
    {
        Rect& e = rects[order[i]];
        for (size_t j = i; j-- > 0;)
        {
            const Rect& p = rects[order[j]];
            if (IOverlap(e, p))
            {
                const float d = p.y1 - e.y0;
                e.y0 += d;
                e.y1 += d;
                j = i; // the push may meet a label it had already passed
            }
        }
    }
    benchmark::DoNotOptimize(rects.data());
}

void AtAvoid500(benchmark::State& state)
{
    FrameInitializeForTests(1280, 960);
    AtAvoidInit();
    const std::vector<Rect> start = Rects();
    std::vector<std::unique_ptr<CBenchLabel>> labels;
    for (unsigned i = 0; i < kLabels; ++i)
        labels.push_back(std::make_unique<CBenchLabel>(FrameCreate(0, 0, i + 1, FrameDefProc, 0, nullptr), start[i]));
    std::vector<Rect> rects;
    std::vector<unsigned> order(kLabels);
    // Both sides lay the labels out alike.
    AtAvoidUpdate();
    SortAndSweep(start, rects, order);
    bool same = true;
    for (unsigned i = 0; i < kLabels; ++i)
        same = same && labels[i]->m_rect.y0 == rects[i].y0;
    if (!same)
        state.SkipWithError("the two layouts differ");
    else
        BenchInterleaved(
            state, (double)kLabels, BenchUnit::ITEMS, [&] { AtAvoidUpdate(); }, [&] { SortAndSweep(start, rects, order); });
    labels.clear();
    AtAvoidDestroy();
    FrameShutdown();
}

} // namespace

BENCHMARK(AtAvoid500)->Name("AtAvoid500")->UseManualTime()->Unit(benchmark::kMicrosecond);
