// Texture sheets against stb_rect_pack: 100,000 rectangles of mixed glyph-like sizes (4 to 64
// texels a side) placed on 256 x 256 sheets, a new sheet opened whenever the current one refuses.
// Ours also gives every rectangle back; the counter "area" is the share of the opened sheets'
// texels the rectangles cover. Each side makes one untimed pass first: the first pass touches
// every page of its memory for the first time, and when that pass alone outlasted the minimum
// time it was the one measured, at a rate tens of times lower.
#include "Engine/Gr/GrTextureSheet.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/PropScope.h"

#include <benchmark/benchmark.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>

#include <vector>

namespace
{

constexpr int BENCH_RECTS = 100000;
constexpr int BENCH_SIDE = 256;

std::vector<Coord2u> Sizes()
{
    std::vector<Coord2u> sizes(BENCH_RECTS);
    TestRng rng(0x5EE7);
    for (Coord2u& s : sizes)
        s = {4 + rng.Next() % 61, 4 + rng.Next() % 61};
    return sizes;
}

double Area(const std::vector<Coord2u>& sizes, size_t sheets)
{
    double covered = 0;
    for (const Coord2u& s : sizes)
        covered += (double)s.x * s.y;
    return covered / ((double)sheets * BENCH_SIDE * BENCH_SIDE);
}

void SheetOurs(benchmark::State& state)
{
    InteractivePropScope interactive;
    const std::vector<Coord2u> sizes = Sizes();
    std::vector<HGrTexture> rects(sizes.size());
    size_t sheetsUsed = 0;
    const auto pass = [&] {
        std::vector<HGrTextureSheet> sheets = {GrTextureSheetCreate({BENCH_SIDE, BENCH_SIDE})};
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            ImgRect r;
            rects[i] = GrTextureSheetAlloc(sheets.back(), sizes[i], &r);
            if (!rects[i])
            {
                sheets.push_back(GrTextureSheetCreate({BENCH_SIDE, BENCH_SIDE}));
                rects[i] = GrTextureSheetAlloc(sheets.back(), sizes[i], &r);
            }
        }
        for (HGrTexture t : rects)
            HandleClose(t);
        sheetsUsed = sheets.size();
        for (HGrTextureSheet s : sheets)
            HandleClose(s);
    };
    pass();
    for (auto _ : state)
        pass();
    state.SetItemsProcessed(state.iterations() * BENCH_RECTS);
    state.counters["area"] = Area(sizes, sheetsUsed);
}

void SheetTheirs(benchmark::State& state)
{
    const std::vector<Coord2u> sizes = Sizes();
    std::vector<stbrp_node> nodes(BENCH_SIDE);
    std::vector<stbrp_rect> rects(sizes.size());
    size_t sheetsUsed = 0;
    const auto pass = [&] {
        size_t sheets = 0;
        size_t next = 0;
        while (next < sizes.size())
        {
            // One sheet at a time, in order, as the rectangles arrive: the first it refuses opens
            // the next sheet.
            stbrp_context ctx;
            stbrp_init_target(&ctx, BENCH_SIDE, BENCH_SIDE, nodes.data(), (int)nodes.size());
            ++sheets;
            for (; next < sizes.size(); ++next)
            {
                stbrp_rect& r = rects[next];
                r.id = (int)next;
                r.w = (int)sizes[next].x;
                r.h = (int)sizes[next].y;
                stbrp_pack_rects(&ctx, &r, 1);
                if (!r.was_packed)
                    break;
            }
        }
        sheetsUsed = sheets;
        benchmark::DoNotOptimize(rects.data());
    };
    pass();
    for (auto _ : state)
        pass();
    state.SetItemsProcessed(state.iterations() * BENCH_RECTS);
    state.counters["area"] = Area(sizes, sheetsUsed);
}

} // namespace

BENCHMARK(SheetOurs)->Name("SheetAlloc/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SheetTheirs)->Name("SheetAlloc/theirs")->Unit(benchmark::kMillisecond);
