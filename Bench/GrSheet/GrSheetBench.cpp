// Texture sheets against stb_rect_pack: 100,000 rectangles of mixed glyph-like sizes (4 to 64
// texels a side) placed on 256 x 256 sheets, a new sheet opened whenever the current one refuses.
// Ours also gives every rectangle back. The two sides alternate within one benchmark
// (Bench/Support/BenchPair.h), so that both meet the machine's same load; the counters
// "ours_area" and "theirs_area" are the share of the opened sheets' texels the rectangles cover.
// Each side makes one untimed pass first: the first pass touches every page of its memory for
// the first time, and would otherwise be measured at a rate tens of times lower.
#include "Engine/Gr/GrTextureSheet.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Bench/Support/BenchPair.h"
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

// Every rectangle allocated, a sheet opened whenever the current one refuses, then every
// rectangle and sheet closed. Answers the sheets opened.
size_t PassOurs(const std::vector<Coord2u>& sizes, std::vector<HGrTexture>& rects)
{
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
    for (HGrTextureSheet s : sheets)
        HandleClose(s);
    return sheets.size();
}

// The same sizes packed one at a time, in order, as the rectangles arrive: the first one a sheet
// refuses opens the next sheet.
size_t PassTheirs(const std::vector<Coord2u>& sizes, std::vector<stbrp_node>& nodes,
                  std::vector<stbrp_rect>& rects)
{
    size_t sheets = 0;
    size_t next = 0;
    while (next < sizes.size())
    {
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
    benchmark::DoNotOptimize(rects.data());
    return sheets;
}

void SheetAlloc(benchmark::State& state)
{
    InteractivePropScope interactive;
    const std::vector<Coord2u> sizes = Sizes();
    std::vector<HGrTexture> ourRects(sizes.size());
    std::vector<stbrp_node> nodes(BENCH_SIDE);
    std::vector<stbrp_rect> theirRects(sizes.size());
    size_t oursSheets = PassOurs(sizes, ourRects);
    size_t theirsSheets = PassTheirs(sizes, nodes, theirRects);
    BenchInterleaved(
        state, BENCH_RECTS, BenchUnit::ITEMS, [&] { oursSheets = PassOurs(sizes, ourRects); },
        [&] { theirsSheets = PassTheirs(sizes, nodes, theirRects); });
    state.counters["ours_area"] = Area(sizes, oursSheets);
    state.counters["theirs_area"] = Area(sizes, theirsSheets);
}

} // namespace

BENCHMARK(SheetAlloc)->Name("SheetAlloc")->Unit(benchmark::kMillisecond);
