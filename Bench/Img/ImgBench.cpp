// DXT coding and pixel conversion against outside libraries on one 2048x2048 image. Encoders
// report the RMSE of their result against the image as counters (rmse_ours, rmse_theirs). Every
// conversion between ARGB 8888 and a format pixman also has runs against pixman's SRC composite.
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <cstring>
#include <vector>

namespace
{

// Times block compression, block decompression and pixel-layout conversion, each as an "ours" run
// and a "theirs" run over the same generated pixels. The source images are built once and cached
// in function statics, then shared by the benchmarks, which treat them as read-only. Encoders
// share one timing template and are scored after the loop by decoding their blocks with the same
// decoder. Decoders start from identical blocks made before timing. Conversions first bring the
// source into its format, then time only the blit or composite. Registrations at the end pair the
// runs through the "/ours" and "/theirs" name suffixes.
constexpr unsigned SIDE = 2048;

// Both images are built on the first call, whichever one is asked for, so one call before a timing
// loop is enough to keep generation out of it. The returned reference stays valid until program
// exit, which lets callers keep raw pointers into it.
const std::vector<uint32_t>& Image(bool alpha)
{
    static const std::vector<uint32_t> s_opaque = TestMakeImage(TEST_IMAGE_GRAIN, SIDE, SIDE, false);
    static const std::vector<uint32_t> s_alpha = TestMakeImage(TEST_IMAGE_GRAIN, SIDE, SIDE, true);
    return alpha ? s_alpha : s_opaque;
}

// The image as bytes R, G, B, A (the outside libraries' order).
const std::vector<uint8_t>& ImageRgba(bool alpha)
{
    // One cache per alpha choice, indexed by the bool and filled on first use; an empty vector
    // means not built yet.
    static std::vector<uint8_t> s_rgba[2];
    std::vector<uint8_t>& rgba = s_rgba[alpha];
    if (rgba.empty())
    {
        const std::vector<uint32_t>& image = Image(alpha);
        rgba.resize(image.size() * 4);
        for (size_t i = 0; i < image.size(); ++i)
        {
            // The shifts take channels from the 32-bit value, so the result does not depend on
            // byte order: 0x80402010 becomes the bytes 40 20 10 80.
            rgba[4 * i] = (uint8_t)(image[i] >> 16);
            rgba[4 * i + 1] = (uint8_t)(image[i] >> 8);
            rgba[4 * i + 2] = (uint8_t)image[i];
            rgba[4 * i + 3] = (uint8_t)(image[i] >> 24);
        }
    }
    return rgba;
}

// A 4 x 4 block takes 8 bytes in DXT1 and 16 in DXT5. With SIDE 2048 there are 512 x 512 = 262,144
// blocks, so 2,097,152 or 4,194,304 bytes. The divisions are exact only while SIDE is a multiple
// of 4.
size_t BlockBytes(bool dxt5)
{
    return (size_t)SIDE / 4 * SIDE / 4 * (dxt5 ? 16 : 8);
}

// Our encoding through the registered converter; the decoding through ours too.
void EncodeOurs(bool dxt5, std::vector<uint8_t>* blocks)
{
    // Does nothing when the caller has already sized the vector, as the encoding benchmark does,
    // so no allocation falls inside the timing.
    blocks->resize(BlockBytes(dxt5));
    void* dest[1] = {blocks->data()};
    // The format flag also picks the image: DXT1 reads the opaque one, DXT5 the one with alpha.
    // The scoring makes the same choice and must stay in step.
    const void* source[1] = {Image(dxt5).data()};
    ImgBltLevels(dest, nullptr, dxt5 ? GR_FORMAT_DXT5 : GR_FORMAT_DXT1, nullptr, source, nullptr,
                 GR_FORMAT_ARGB8888, nullptr, {SIDE, SIDE}, 1, 0, nullptr);
}

// Returns a new buffer of ARGB 8888 words, the same layout as the source image, so the two can be
// compared without reordering channels.
std::vector<uint32_t> DecodeOurs(bool dxt5, const std::vector<uint8_t>& blocks)
{
    std::vector<uint32_t> out((size_t)SIDE * SIDE);
    void* dest[1] = {out.data()};
    const void* source[1] = {blocks.data()};
    ImgBltLevels(dest, nullptr, GR_FORMAT_ARGB8888, nullptr, source, nullptr,
                 dxt5 ? GR_FORMAT_DXT5 : GR_FORMAT_DXT1, nullptr, {SIDE, SIDE}, 1, 0, nullptr);
    return out;
}

// Blocks from each encoder go through our decoder, so differences between scores come from the
// encoders and not from how each library decodes.
double Rmse(bool dxt5, const std::vector<uint8_t>& blocks)
{
    const std::vector<uint32_t> decoded = DecodeOurs(dxt5, blocks);
    return TestRmse(decoded.data(), Image(dxt5).data(), decoded.size(), true, dxt5);
}

// The library's image calls spread the work over threads; every side here runs on one thread, so
// the outside library is driven block by block.
// encodeTile(tile, block) over the image, tile by tile in row order: each 4 x 4 tile copied out
// as RGBA, its block written to the next place of *blocks.
template <typename EncodeTile>
void EncodeByTiles(bool dxt5, std::vector<uint8_t>* blocks, EncodeTile encodeTile)
{
    blocks->resize(BlockBytes(dxt5));
    const uint8_t* rgba = ImageRgba(dxt5).data();
    uint8_t* out = blocks->data();
    // 16 pixels of 4 bytes each.
    uint8_t tile[64];
    for (unsigned by = 0; by < SIDE; by += 4)
        for (unsigned bx = 0; bx < SIDE; bx += 4)
        {
            for (unsigned row = 0; row < 4; ++row)
                memcpy(tile + 16 * row, rgba + 4 * ((size_t)(by + row) * SIDE + bx), 16);
            encodeTile(tile, out);
            // The step must equal the block size used to size the output, or the blocks would
            // leave gaps or run past its end.
            out += dxt5 ? 16 : 8;
        }
}

// squish takes the source pixels first and the block second, the reverse of stb's order below.
void EncodeSquish(bool dxt5, std::vector<uint8_t>* blocks)
{
    EncodeByTiles(dxt5, blocks,
                  [dxt5](uint8_t* tile, uint8_t* block)
                  { squish::Compress(tile, block, dxt5 ? squish::kDxt5 : squish::kDxt1); });
}

// The bool serves as stb's alpha argument: nonzero writes a 16-byte block with an alpha half, zero
// writes the 8-byte colour block alone.
void EncodeStb(bool dxt5, std::vector<uint8_t>* blocks)
{
    EncodeByTiles(dxt5, blocks,
                  [dxt5](uint8_t* tile, uint8_t* block)
                  { stb_compress_dxt_block(block, tile, dxt5, STB_DXT_NORMAL); });
}

// The encoder is a template argument, so each one runs under the same loop, the same byte count
// and the same scoring.
template <void (*ENCODE)(bool, std::vector<uint8_t>*)>
void BmEncode(benchmark::State& state, bool dxt5)
{
    // The images are made and the output sized before timing.
    Image(dxt5);
    // The tile encoders read this copy; without the call here, their first iteration would also
    // pay for building it.
    ImageRgba(dxt5);
    std::vector<uint8_t> blocks(BlockBytes(dxt5));
    for (auto _ : state)
    {
        ENCODE(dxt5, &blocks);
        benchmark::DoNotOptimize(blocks.data());
    }
    // Counts uncompressed input, 2048 * 2048 * 4 = 16,777,216 bytes an iteration, for DXT1 and
    // DXT5 alike. The cast comes first so that the whole product is computed in 64 bits.
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * 4);
    // Runs after the loop, so decoding and comparing are not timed. It scores the blocks left by
    // the last iteration.
    state.counters["rmse"] = Rmse(dxt5, blocks);
}

void BmDecodeOurs(benchmark::State& state, bool dxt5)
{
    std::vector<uint8_t> blocks;
    // squish makes the input for both decoding benchmarks, so the two decoders read the same
    // blocks.
    EncodeSquish(dxt5, &blocks);
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeOurs(dxt5, blocks).data());
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * 4);
}

void BmDecodeSquish(benchmark::State& state, bool dxt5)
{
    std::vector<uint8_t> blocks, rgba((size_t)SIDE * SIDE * 4);
    EncodeSquish(dxt5, &blocks);
    for (auto _ : state)
    {
        const uint8_t* block = blocks.data();
        uint8_t tile[64];
        for (unsigned by = 0; by < SIDE; by += 4)
            for (unsigned bx = 0; bx < SIDE; bx += 4)
            {
                // Walks the blocks in the order they were written, unpacking each into 64 RGBA
                // bytes; the row copies then put them at their place in the full image, the mirror
                // of the encoding loop. The output stays in RGBA order.
                squish::Decompress(tile, block, dxt5 ? squish::kDxt5 : squish::kDxt1);
                for (unsigned row = 0; row < 4; ++row)
                    memcpy(rgba.data() + 4 * ((size_t)(by + row) * SIDE + bx), tile + 16 * row, 16);
                block += dxt5 ? 16 : 8;
            }
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * 4);
}

void BmTo565Ours(benchmark::State& state)
{
    // Two bytes a pixel, though the throughput below counts the four bytes of the source pixel.
    std::vector<uint16_t> out((size_t)SIDE * SIDE);
    void* dest[1] = {out.data()};
    const void* source[1] = {Image(false).data()};
    for (auto _ : state)
    {
        ImgBltLevels(dest, nullptr, GR_FORMAT_RGB565, nullptr, source, nullptr, GR_FORMAT_ARGB8888, nullptr,
                     {SIDE, SIDE}, 1, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * 4);
}

void BmTo565Pixman(benchmark::State& state)
{
    std::vector<uint16_t> out((size_t)SIDE * SIDE);
    // PIXMAN_a8r8g8b8 describes a native 32-bit word, so the ARGB image is passed directly and not
    // through the RGBA copy. The const cast is there because pixman's constructor takes a mutable
    // pointer; a composite only reads its source.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE,
                                                   (uint32_t*)Image(false).data(), SIDE * 4);
    // Strides are in bytes: 4,096 here against 8,192 for the source.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, SIDE, SIDE, (uint32_t*)out.data(), SIDE * 2);
    for (auto _ : state)
    {
        // SRC with no mask replaces the destination pixels without blending, which makes the
        // composite a plain format conversion.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
        benchmark::DoNotOptimize(out.data());
    }
    // Releases only the pixman wrappers. The pixels belong to the vectors, which must outlive both
    // images.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * 4);
}

// The source image in a format: the ARGB 8888 image converted by us, outside the timing.
std::vector<uint8_t> ImageIn(unsigned format, unsigned bytesPerPixel)
{
    // bytesPerPixel is not derived from the format, so the caller has to pass a matching pair or
    // the buffer has the wrong size.
    std::vector<uint8_t> out((size_t)SIDE * SIDE * bytesPerPixel);
    void* dest[1] = {out.data()};
    const void* source[1] = {Image(true).data()};
    ImgBltLevels(dest, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB8888, nullptr, {SIDE, SIDE}, 1, 0,
                 nullptr);
    return out;
}

// The byte counts size the buffers and must agree with their formats. Throughput is counted at 4
// bytes a pixel whatever the formats, so an A8 run and an XRGB 8888 run with equal times report
// equal rates.
template <unsigned DEST, unsigned DEST_BYTES, unsigned SOURCE, unsigned SOURCE_BYTES>
void BmCvtOurs(benchmark::State& state)
{
    const std::vector<uint8_t> in = ImageIn(SOURCE, SOURCE_BYTES);
    std::vector<uint8_t> out((size_t)SIDE * SIDE * DEST_BYTES);
    void* dest[1] = {out.data()};
    const void* source[1] = {in.data()};
    for (auto _ : state)
    {
        ImgBltLevels(dest, nullptr, DEST, nullptr, source, nullptr, SOURCE, nullptr, {SIDE, SIDE}, 1, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * 4);
}

// Rows of pixman images are whole 32-bit words: the 2048-pixel rows of every format here are.
template <pixman_format_code_t DEST, unsigned DEST_BYTES, unsigned SOURCE, pixman_format_code_t SOURCE_PIXMAN,
          unsigned SOURCE_BYTES>
void BmCvtPixman(benchmark::State& state)
{
    // SOURCE and SOURCE_PIXMAN must name the same pixel layout: the first fills this buffer, the
    // second tells pixman how to read it.
    std::vector<uint8_t> in = ImageIn(SOURCE, SOURCE_BYTES);
    std::vector<uint8_t> out((size_t)SIDE * SIDE * DEST_BYTES);
    pixman_image_t* src =
        pixman_image_create_bits(SOURCE_PIXMAN, SIDE, SIDE, (uint32_t*)in.data(), SIDE * SOURCE_BYTES);
    // DEST_BYTES sets both the buffer size and the row stride, so a wrong value would misplace
    // every row after the first.
    pixman_image_t* dst = pixman_image_create_bits(DEST, SIDE, SIDE, (uint32_t*)out.data(), SIDE * DEST_BYTES);
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
        benchmark::DoNotOptimize(out.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * 4);
}

// ARGB 8888 to a format and back, ours and pixman's.
#define IMG_CVT_PAIR(NAME, FORMAT, PIXMAN, BYTES)                                                  \
    BENCHMARK(BmCvtOurs<GR_FORMAT_##FORMAT, BYTES, GR_FORMAT_ARGB8888, 4>)                          \
        ->Name("Argb8888To" NAME "/ours")                                                          \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK(BmCvtPixman<PIXMAN, BYTES, GR_FORMAT_ARGB8888, PIXMAN_a8r8g8b8, 4>)                  \
        ->Name("Argb8888To" NAME "/theirs")                                                        \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK(BmCvtOurs<GR_FORMAT_ARGB8888, 4, GR_FORMAT_##FORMAT, BYTES>)                          \
        ->Name(NAME "ToArgb8888/ours")                                                             \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK(BmCvtPixman<PIXMAN_a8r8g8b8, 4, GR_FORMAT_##FORMAT, PIXMAN, BYTES>)                  \
        ->Name(NAME "ToArgb8888/theirs")                                                           \
        ->Unit(benchmark::kMillisecond)

// Each of these lines registers four benchmarks: to the format and back, ours and pixman's. This
// one gives Argb8888ToXrgb8888 and Xrgb8888ToArgb8888, each with both suffixes.
IMG_CVT_PAIR("Xrgb8888", XRGB8888, PIXMAN_x8r8g8b8, 4);
IMG_CVT_PAIR("Argb4444", ARGB4444, PIXMAN_a4r4g4b4, 2);
IMG_CVT_PAIR("Argb1555", ARGB1555, PIXMAN_a1r5g5b5, 2);
// Three-byte pixels still meet pixman's whole-word rows: 2048 * 3 = 6,144 bytes, or 1,536 words.
IMG_CVT_PAIR("Rgb888", RGB888, PIXMAN_r8g8b8, 3);
IMG_CVT_PAIR("Rgb555", RGB555, PIXMAN_x1r5g5b5, 2);
IMG_CVT_PAIR("A8", A8, PIXMAN_a8, 1);
IMG_CVT_PAIR("Abgr8888", ABGR8888, PIXMAN_a8b8g8r8, 4);
// Written out because only the direction from RGB565 is needed here; the opposite one has its own
// functions and is registered last, as Argb8888To565.
BENCHMARK(BmCvtOurs<GR_FORMAT_ARGB8888, 4, GR_FORMAT_RGB565, 2>)
    ->Name("Rgb565ToArgb8888/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BmCvtPixman<PIXMAN_a8r8g8b8, 4, GR_FORMAT_RGB565, PIXMAN_r5g6b5, 2>)
    ->Name("Rgb565ToArgb8888/theirs")
    ->Unit(benchmark::kMillisecond);
// BGR888 is measured as a destination only.
BENCHMARK(BmCvtOurs<GR_FORMAT_BGR888, 3, GR_FORMAT_ARGB8888, 4>)
    ->Name("Argb8888ToBgr888/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BmCvtPixman<PIXMAN_b8g8r8, 3, GR_FORMAT_ARGB8888, PIXMAN_a8r8g8b8, 4>)
    ->Name("Argb8888ToBgr888/theirs")
    ->Unit(benchmark::kMillisecond);

// These wrappers fix the DXT choice, leaving functions that take just the state, the form
// BENCHMARK registers.
void BmDxt1EncodeOurs(benchmark::State& state) { BmEncode<EncodeOurs>(state, false); }
void BmDxt5EncodeOurs(benchmark::State& state) { BmEncode<EncodeOurs>(state, true); }
void BmDxt1EncodeStb(benchmark::State& state) { BmEncode<EncodeStb>(state, false); }
void BmDxt5EncodeStb(benchmark::State& state) { BmEncode<EncodeStb>(state, true); }
void BmDxt1EncodeSquish(benchmark::State& state) { BmEncode<EncodeSquish>(state, false); }
void BmDxt5EncodeSquish(benchmark::State& state) { BmEncode<EncodeSquish>(state, true); }
void BmDxt1DecodeOurs(benchmark::State& state) { BmDecodeOurs(state, false); }
void BmDxt5DecodeOurs(benchmark::State& state) { BmDecodeOurs(state, true); }
void BmDxt1DecodeSquish(benchmark::State& state) { BmDecodeSquish(state, false); }
void BmDxt5DecodeSquish(benchmark::State& state) { BmDecodeSquish(state, true); }

} // namespace

BENCHMARK(BmDxt1EncodeOurs)->Name("Dxt1EncodeVsStb/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BmDxt1EncodeStb)->Name("Dxt1EncodeVsStb/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(BmDxt5EncodeOurs)->Name("Dxt5EncodeVsStb/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BmDxt5EncodeStb)->Name("Dxt5EncodeVsStb/theirs")->Unit(benchmark::kMillisecond);
// Our encoders are registered a second time under another name, so the comparison with squish has
// an "ours" run of its own beside it.
BENCHMARK(BmDxt1EncodeOurs)->Name("Dxt1EncodeVsSquish/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BmDxt1EncodeSquish)->Name("Dxt1EncodeVsSquish/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(BmDxt5EncodeOurs)->Name("Dxt5EncodeVsSquish/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BmDxt5EncodeSquish)->Name("Dxt5EncodeVsSquish/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(BmDxt1DecodeOurs)->Name("Dxt1Decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BmDxt1DecodeSquish)->Name("Dxt1Decode/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(BmDxt5DecodeOurs)->Name("Dxt5Decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BmDxt5DecodeSquish)->Name("Dxt5Decode/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(BmTo565Ours)->Name("Argb8888To565/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BmTo565Pixman)->Name("Argb8888To565/theirs")->Unit(benchmark::kMillisecond);
