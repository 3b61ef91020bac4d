// Decoding 2048 x 2048 BMP, TGA (run-length coded and raw) and PSD files, ours against
// stb_image on the same files; scaling against stb_image_resize with the matching filters.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Gr/Img/ImgScale.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_resize.h>

#include <cstring>
#include <vector>

namespace
{

// Times the engine's image decoders and scaler beside stb's on identical input. Synthetic pictures
// are encoded in memory by the engine's own writers, and the resulting bytes go to both decoders;
// the scalers share one ARGB picture. Inputs sit in function-local statics, built on first use and
// then reused by both sides of a pair. Decoders report bytes per second and scalers report
// destination pixels per second.
constexpr uint32_t BENCH_SIDE = 2048;

// A picture with flat areas (runs for the coded formats) or grain everywhere.
std::vector<uint32_t> IBenchPicture(bool flat)
{
    std::vector<uint32_t> p((size_t)BENCH_SIDE * BENCH_SIDE);
    TestRng rng(0x9E3779B9);
    for (uint32_t y = 0; y < BENCH_SIDE; ++y)
        for (uint32_t x = 0; x < BENCH_SIDE; ++x)
        {
            // The sum can carry past 24 bits (x = 2047, y = 0 gives 0x10100FD); the OR with
            // 0xFF000000 absorbs the carry, so alpha stays 0xFF.
            uint32_t c = 0xFF000000u | ((x >> 3) * 0x010203u + (y >> 4) * 0x030102u);
            // Flat pictures alternate solid cells, 96 wide and 64 high, with cells holding the
            // gradient and half-transparent white rings: (96, 0) is solid, while (256, 0) falls in
            // an even cell and 65536 >> 16 is odd, so it is white. Grain instead flips the low
            // four bits of every byte, alpha included, which then ranges from 0xF0 to 0xFF.
            if (flat)
                c = ((x / 96 + y / 64) & 1) ? 0xFF2060A0u : ((x * x + y * y) >> 16 & 1 ? 0x80FFFFFFu : c);
            else
                c ^= rng.Next() & 0x0F0F0F0F;
            p[(size_t)y * BENCH_SIDE + x] = c;
        }
    return p;
}

std::vector<uint8_t> IBenchFile(ImgWriteProc write, unsigned format, bool flat)
{
    const Coord2u dims = {BENCH_SIDE, BENCH_SIDE};
    const std::vector<uint32_t> picture = IBenchPicture(flat);
    void** bits = ImgMemAlloc(format, dims, 1, nullptr);
    // Whole bytes per pixel, at most the four of a source pixel. The copy below takes the low
    // bytes of each little-endian ARGB value, so a 24-bit format receives B, G, R and loses alpha.
    const unsigned bpp = ImgFmtGetBitCount(format) / 8;
    for (size_t i = 0; i < picture.size(); ++i)
        memcpy((uint8_t*)bits[0] + i * bpp, &picture[i], bpp);
    TArray<uint8_t> array(0x10000);
    write(bits, nullptr, format, dims, 1, &array);
    MemFree(bits);
    return std::vector<uint8_t>(array.Ptr(), array.Ptr() + array.Count());
}

// This stb_image reads uncoded BMP rows only right after the headers: the same file without the
// writer's alignment gap serves both decoders.
std::vector<uint8_t> IBenchBmpFile()
{
    std::vector<uint8_t> f = IBenchFile(ImgBmpWrite, GR_FORMAT_RGB888, false);
    uint32_t offset;
    // Bytes 10 to 13 of a BMP hold the offset of the pixel data. The field is not 4-byte aligned,
    // hence memcpy.
    memcpy(&offset, &f[10], 4);
    // The headers take 14 + 40 = 54 bytes; everything from there to the pixels goes. The offset
    // has to be read before this, and must be at least 54.
    f.erase(f.begin() + 54, f.begin() + offset);
    // Taken after the erase, so that the size field at byte 2 matches the shortened file.
    const uint32_t size = (uint32_t)f.size(), start = 54;
    memcpy(&f[2], &size, 4);
    memcpy(&f[10], &start, 4);
    return f;
}

void IBenchOurs(benchmark::State& state, const std::vector<uint8_t>& file, ImgProbeProc probe, ImgReadProc read)
{
    for (auto _ : state)
    {
        unsigned format, levels;
        Coord2u dims;
        if (!probe(file.data(), file.size(), &format, &dims, &levels))
        {
            state.SkipWithError("probe failed");
            return;
        }
        // Probing and allocating stay inside the timed loop because stb_image also parses the
        // header and allocates its result on each load.
        void** bits = ImgMemAlloc(format, dims, levels, nullptr);
        // A failed read does not return here, so the buffer is still freed below.
        if (!read(file.data(), file.size(), format, dims, levels, bits, nullptr))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bits[0]);
        MemFree(bits);
    }
    // Counts four bytes per pixel whatever the file stores, 16 MiB per iteration, so the 24-bit
    // BMP's rate is not its file size over time. The cast comes first to keep the product in 64
    // bits.
    state.SetBytesProcessed((int64_t)state.iterations() * BENCH_SIDE * BENCH_SIDE * 4);
}

void IBenchTheirs(benchmark::State& state, const std::vector<uint8_t>& file)
{
    for (auto _ : state)
    {
        int w, h, n;
        // The final 0 keeps the file's own channel count, so no conversion is added to the time.
        stbi_uc* pixels = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 0);
        if (!pixels)
            state.SkipWithError(stbi_failure_reason());
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * BENCH_SIDE * BENCH_SIDE * 4);
}

const std::vector<uint8_t>& IBmp()
{
    // Built once per process, during the evaluation of the caller's argument and so before the
    // timed loop starts.
    static const std::vector<uint8_t> s_file = IBenchBmpFile();
    return s_file;
}
const std::vector<uint8_t>& ITgaRle()
{
    static const std::vector<uint8_t> s_file = IBenchFile(ImgTgaWrite, GR_FORMAT_ARGB8888, true);
    return s_file;
}
const std::vector<uint8_t>& ITgaRaw()
{
    // Same writer and format as the run-length file; only the picture differs.
    static const std::vector<uint8_t> s_file = IBenchFile(ImgTgaWrite, GR_FORMAT_ARGB8888, false);
    return s_file;
}
const std::vector<uint8_t>& IPsd()
{
    static const std::vector<uint8_t> s_file = IBenchFile(ImgPsdWrite, GR_FORMAT_ARGB8888, false);
    return s_file;
}

void BmpOurs(benchmark::State& s) { IBenchOurs(s, IBmp(), ImgBmpProbe, ImgBmpRead); }
void BmpTheirs(benchmark::State& s) { IBenchTheirs(s, IBmp()); }
void TgaRleOurs(benchmark::State& s) { IBenchOurs(s, ITgaRle(), ImgTgaProbe, ImgTgaRead); }
void TgaRleTheirs(benchmark::State& s) { IBenchTheirs(s, ITgaRle()); }
void TgaRawOurs(benchmark::State& s) { IBenchOurs(s, ITgaRaw(), ImgTgaProbe, ImgTgaRead); }
void TgaRawTheirs(benchmark::State& s) { IBenchTheirs(s, ITgaRaw()); }
void PsdOurs(benchmark::State& s) { IBenchOurs(s, IPsd(), ImgPsdProbe, ImgPsdRead); }
void PsdTheirs(benchmark::State& s) { IBenchTheirs(s, IPsd()); }

// Scaling: 2048 x 2048 ARGB 8888 with varied alpha, to half size and to an unrelated size.
const std::vector<uint32_t>& IScaleSource()
{
    static const std::vector<uint32_t> s_picture = [] {
        std::vector<uint32_t> p = IBenchPicture(false);
        // Replaces alpha with a ramp: pixel 37 gets 259 & 0xFF = 3. As 7 is odd, 256 neighbouring
        // pixels take all 256 values, and since 2048 is a multiple of 256 every row repeats the
        // same pattern.
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = (p[i] & 0xFFFFFF) | (uint32_t)((i * 7) & 0xFF) << 24;
        return p;
    }();
    return s_picture;
}

void IScaleOurs(benchmark::State& state, Coord2u dst, float sharpness)
{
    const std::vector<uint32_t>& src = IScaleSource();
    // Allocated once outside the loop and overwritten by each iteration.
    std::vector<uint32_t> out((size_t)dst.x * dst.y);
    for (auto _ : state)
    {
        ImgScale(out.data(), dst, src.data(), {BENCH_SIDE, BENCH_SIDE}, sharpness);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * dst.x * dst.y);
}

void IScaleTheirs(benchmark::State& state, Coord2u dst, stbir_filter filter)
{
    const std::vector<uint32_t>& src = IScaleSource();
    std::vector<uint32_t> out((size_t)dst.x * dst.y);
    for (auto _ : state)
    {
        // Strides are in bytes. Channel 3 is alpha, the top byte of a little-endian ARGB value;
        // with flags 0 colours are weighted by it while filtering. The linear colour space means
        // no sRGB conversion.
        stbir_resize_uint8_generic((const unsigned char*)src.data(), BENCH_SIDE, BENCH_SIDE, BENCH_SIDE * 4,
                                   (unsigned char*)out.data(), (int)dst.x, (int)dst.y, (int)dst.x * 4, 4, 3,
                                   0, STBIR_EDGE_WRAP, filter, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * dst.x * dst.y);
}

// Sharpness 0 halves with a 2 x 2 box; 0.5 is the Catmull-Rom spline.
void HalveBoxOurs(benchmark::State& s) { IScaleOurs(s, {1024, 1024}, 0.0f); }
void HalveBoxTheirs(benchmark::State& s) { IScaleTheirs(s, {1024, 1024}, STBIR_FILTER_BOX); }
void HalveCatmullRomOurs(benchmark::State& s) { IScaleOurs(s, {1024, 1024}, 0.5f); }
void HalveCatmullRomTheirs(benchmark::State& s) { IScaleTheirs(s, {1024, 1024}, STBIR_FILTER_CATMULLROM); }
// The ratios are fractional and differ per axis, about 1.37 across and 1.86 down, so unlike
// halving the filter weights vary from pixel to pixel.
void ResizeCatmullRomOurs(benchmark::State& s) { IScaleOurs(s, {1500, 1100}, 0.5f); }
void ResizeCatmullRomTheirs(benchmark::State& s) { IScaleTheirs(s, {1500, 1100}, STBIR_FILTER_CATMULLROM); }

} // namespace

// Both sides of a pair share the name before the slash, so a filter such as DecodeTgaRle selects
// the two together.
BENCHMARK(BmpOurs)->Name("DecodeBmp24/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BmpTheirs)->Name("DecodeBmp24/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(TgaRleOurs)->Name("DecodeTgaRle/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TgaRleTheirs)->Name("DecodeTgaRle/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(TgaRawOurs)->Name("DecodeTgaRaw/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TgaRawTheirs)->Name("DecodeTgaRaw/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(PsdOurs)->Name("DecodePsd/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PsdTheirs)->Name("DecodePsd/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(HalveBoxOurs)->Name("ScaleHalveBox/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(HalveBoxTheirs)->Name("ScaleHalveBox/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(HalveCatmullRomOurs)->Name("ScaleHalveCatmullRom/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(HalveCatmullRomTheirs)->Name("ScaleHalveCatmullRom/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeCatmullRomOurs)->Name("ScaleResizeCatmullRom/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeCatmullRomTheirs)->Name("ScaleResizeCatmullRom/theirs")->Unit(benchmark::kMillisecond);
