// The image entry points against stb: the full mip chain of a 2048 x 2048 ARGB 8888 image
// (against stb_image_resize building the same chain level by level with the matching filter),
// and loading a 2048 x 2048 TGA file, the last format probed (against stb_image decoding the
// same bytes).
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_resize.h>

#include <cstring>
#include <vector>

namespace
{

// Measures two image operations, each as a pair of benchmarks that differ in the library doing the
// work. One fixed-seed picture feeds all four: the mip pair copies it into level 0 of its own
// level array, and the load pair reads it from one TGA encoding held in memory. Everything before
// a state loop is untimed preparation, and both halves of a pair report rates over the same item
// or byte count, so their figures compare directly.
constexpr uint32_t BENCH_SIDE = 2048;
constexpr float BENCH_SHARPNESS = 0.5f; // Catmull-Rom

// A picture with smooth gradients, grain and a translucent band.
std::vector<uint32_t> IBenchPicture()
{
    std::vector<uint32_t> p((size_t)BENCH_SIDE * BENCH_SIDE);
    // The fixed seed makes repeated calls build the same picture, so both sides of a comparison
    // get identical pixels.
    TestRng rng(0x2545F491);
    for (uint32_t y = 0; y < BENCH_SIDE; ++y)
        for (uint32_t x = 0; x < BENCH_SIDE; ++x)
        {
            // Rows 768 to 1023 form the translucent band, because y / 256 is 3 only there.
            const uint32_t alpha = (y / 256) == 3 ? 0x80u : 0xFFu;
            // The grain mask 0x070707 flips at most the low three bits of each colour byte and
            // leaves the alpha byte alone.
            p[(size_t)y * BENCH_SIDE + x] =
                (alpha << 24 | ((x >> 3) * 0x010203u + (y >> 4) * 0x030102u)) ^ (rng.Next() & 0x070707);
        }
    return p;
}

int64_t IBenchChainTexels()
{
    int64_t n = 0;
    // Sums 2048 x 2048 down to 1 x 1, with level 0 included: (4^12 - 1) / 3 = 5,592,405 texels.
    for (uint32_t side = BENCH_SIDE; side; side /= 2)
        n += (int64_t)side * side;
    return n;
}

void MipsOurs(benchmark::State& state)
{
    const std::vector<uint32_t> picture = IBenchPicture();
    const Coord2u dims = {BENCH_SIDE, BENCH_SIDE};
    void** bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    memcpy(bits[0], picture.data(), picture.size() * 4);
    for (auto _ : state)
    {
        GrImageGenerateMips(bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0, BENCH_SHARPNESS);
        benchmark::DoNotOptimize(bits[11]);
    }
    state.SetItemsProcessed(state.iterations() * IBenchChainTexels());
    GrImageFree(bits);
}

void MipsTheirs(benchmark::State& state)
{
    const std::vector<uint32_t> picture = IBenchPicture();
    void** bits = GrImageAlloc(GR_FORMAT_ARGB8888, {BENCH_SIDE, BENCH_SIDE}, 0, nullptr);
    memcpy(bits[0], picture.data(), picture.size() * 4);
    for (auto _ : state)
    {
        // Each level is made from the one just written, so the order must run downwards. At level
        // 1 the source is 2048 wide with a stride of 8192 bytes and the result 1024 wide with
        // 4096; level 11 is 1 x 1, and then side becomes 0 and ends the loop.
        for (int level = 1, side = BENCH_SIDE / 2; side; ++level, side /= 2)
            stbir_resize_uint8_generic((const unsigned char*)bits[level - 1], side * 2, side * 2,
                                       side * 8, (unsigned char*)bits[level], side, side, side * 4,
                                       4, 3, 0, STBIR_EDGE_WRAP, STBIR_FILTER_CATMULLROM,
                                       STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(bits[11]);
    }
    state.SetItemsProcessed(state.iterations() * IBenchChainTexels());
    GrImageFree(bits);
}

const std::vector<uint8_t>& IBenchTga()
{
    // Encoded once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const std::vector<uint8_t> s_file = [] {
        const std::vector<uint32_t> picture = IBenchPicture();
        const void* const levels[1] = {picture.data()};
        TArray<uint8_t> array(0x10000);
        ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, {BENCH_SIDE, BENCH_SIDE}, 1, &array);
        return std::vector<uint8_t>(array.Ptr(), array.Ptr() + array.Count());
    }();
    return s_file;
}

void LoadOurs(benchmark::State& state)
{
    const std::vector<uint8_t>& file = IBenchTga();
    for (auto _ : state)
    {
        void** bits = nullptr;
        if (!GrImageLoadFromMemory(file.size(), file.data(), &bits, nullptr, nullptr, nullptr, nullptr))
        {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(bits[0]);
        // Freeing is inside the timed loop here and in LoadTheirs, so both figures cover decode
        // plus release.
        GrImageFree(bits);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)file.size());
}

void LoadTheirs(benchmark::State& state)
{
    const std::vector<uint8_t>& file = IBenchTga();
    for (auto _ : state)
    {
        int w, h, n;
        // The final 4 asks for four channels whatever the file holds, which matches the 32-bit
        // texels of the other side.
        stbi_uc* pixels = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 4);
        if (!pixels)
        {
            state.SkipWithError("stb_image failed");
            return;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)file.size());
}

} // namespace

BENCHMARK(MipsOurs)->Name("ImageMips/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MipsTheirs)->Name("ImageMips/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadOurs)->Name("ImageLoad/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTheirs)->Name("ImageLoad/theirs")->Unit(benchmark::kMillisecond);
