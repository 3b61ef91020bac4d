// A map chunk tile made ready to draw, against libsquish: one 512 x 512 DXT1 chunk file (a
// map-like picture of soft fields, roads and a number, as the content writes them) read from its
// DDS file and decoded to ARGB 8888 by the engine's converter, and the chunk's geometry of 16 x 16
// explored cells filled; theirs decodes the same blocks with squish::Decompress, block by block.
// The two sides alternate within one benchmark (Bench/Support/BenchPair.h).
#include "Vy/Ui/Map/View/MapExplored.h"

#include "Bench/Support/BenchPair.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

constexpr unsigned kSide = 512;
constexpr unsigned kBlocksAcross = kSide / 4;
constexpr size_t kDdsHeader = 128;

uint32_t ChunkTexel(TestRng& rng, unsigned x, unsigned y)
{
    const float field = std::sin((float)x * 0.023f) * std::cos((float)y * 0.031f);
    unsigned r = 90 + (unsigned)(50 * field) + rng.Next() % 10,
             g = 120 + (unsigned)(40 * field) + rng.Next() % 10, b = 60 + rng.Next() % 8;
    if ((x + 3 * y) % 97 < 4) // a road
        r = 160, g = 140, b = 100;
    if (x < 8 || y < 8 || x >= kSide - 8 || y >= kSide - 8) // the dark edge
        r /= 3, g /= 3, b /= 3;
    if (x / 48 % 3 == 1 && y > 200 && y < 320 && (x / 24 + y / 24) % 2 == 0) // digits
        r = g = b = 30;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

std::vector<uint8_t> ChunkFile()
{
    TestRng rng(0x3C4A);
    std::vector<uint32_t> argb(kSide * kSide);
    for (unsigned y = 0; y < kSide; ++y)
        for (unsigned x = 0; x < kSide; ++x)
            argb[y * kSide + x] = ChunkTexel(rng, x, y);
    std::vector<uint8_t> blocks(8 * kBlocksAcross * kBlocksAcross);
    uint32_t tile[16], words[2];
    for (unsigned by = 0; by < kBlocksAcross; ++by)
        for (unsigned bx = 0; bx < kBlocksAcross; ++bx)
        {
            for (unsigned row = 0; row < 4; ++row)
                std::memcpy(tile + 4 * row, &argb[(4 * by + row) * kSide + 4 * bx], 16);
            ImgDxtEncodeDxt1Quick(words, tile);
            std::memcpy(&blocks[8 * (by * kBlocksAcross + bx)], words, 8);
        }
    return ddsfile::Dxt1(kSide, kSide, blocks);
}

struct OursOut
{
    void** argb;
    uint32_t pitch;
    std::vector<uint32_t> explored;
    std::vector<MapChunkVertex> vertices = std::vector<MapChunkVertex>(MAP_CHUNK_VERTICES);
    std::vector<uint16_t> indices = std::vector<uint16_t>(MAP_CHUNK_INDICES);
};

void PassOurs(const std::vector<uint8_t>& file, OursOut& out)
{
    void** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageLoadFromMemory(file.size(), file.data(), &bits, nullptr, &format, &dims, &levels))
        return;
    uint32_t sourcePitch = 0;
    ImgBltCalcPitches(format, dims.x, 1, &sourcePitch);
    ImgBltLevels(out.argb, nullptr, GR_FORMAT_ARGB8888, &out.pitch, bits, nullptr, format,
                 &sourcePitch, dims, 1, 0, nullptr);
    GrImageFree(bits);
    // Chunk (1, 1) of a grid of 3 x 3 chunks, every other cell explored.
    const MapExploredGrid grid{out.explored.data(), (unsigned)out.explored.size(), 64, 48};
    MapGeoChunkFill(1, 1, grid, out.vertices.data(), out.indices.data());
    benchmark::DoNotOptimize(out.argb[0]);
    benchmark::DoNotOptimize(out.vertices.data());
}

// Block by block on one thread: the library's whole-image call spreads the blocks over a thread
// team, which on a loaded machine measures the waits of the team rather than the decoding.
void PassTheirs(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgba)
{
    uint8_t block[64];
    const uint8_t* source = file.data() + kDdsHeader;
    for (unsigned by = 0; by < kBlocksAcross; ++by)
        for (unsigned bx = 0; bx < kBlocksAcross; ++bx, source += 8)
        {
            squish::Decompress(block, source, squish::kDxt1);
            for (unsigned row = 0; row < 4; ++row)
                std::memcpy(&rgba[4 * ((4 * by + row) * kSide + 4 * bx)], block + 16 * row, 16);
        }
    benchmark::DoNotOptimize(rgba.data());
}

void MapChunkDecode(benchmark::State& state)
{
    const std::vector<uint8_t> file = ChunkFile();
    OursOut ours;
    ours.argb = ImgMemAlloc(GR_FORMAT_ARGB8888, {kSide, kSide}, 1, nullptr);
    ImgBltCalcPitches(GR_FORMAT_ARGB8888, kSide, 1, &ours.pitch);
    ours.explored.assign(64 / 32 * 48, 0x55555555u);
    std::vector<uint8_t> theirs(4 * kSide * kSide);
    PassOurs(file, ours);
    PassTheirs(file, theirs);
    // Both sides must read the same picture (the interpolated colours may round apart by a step).
    const uint32_t* a = (const uint32_t*)ours.argb[0];
    for (size_t i = 0; i < (size_t)kSide * kSide; ++i)
        if (std::abs((int)(a[i] >> 16 & 0xFF) - theirs[4 * i]) > 2 ||
            std::abs((int)(a[i] >> 8 & 0xFF) - theirs[4 * i + 1]) > 2 ||
            std::abs((int)(a[i] & 0xFF) - theirs[4 * i + 2]) > 2)
        {
            state.SkipWithError("the two decoders disagree");
            GrImageFree(ours.argb);
            return;
        }
    BenchInterleaved(
        state, 1, BenchUnit::ITEMS, [&] { PassOurs(file, ours); },
        [&] { PassTheirs(file, theirs); });
    GrImageFree(ours.argb);
}

} // namespace

BENCHMARK(MapChunkDecode)->Name("MapChunkDecode")->UseManualTime()->Unit(benchmark::kMicrosecond);
