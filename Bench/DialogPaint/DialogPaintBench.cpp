// One full repaint of the 1280 x 800 patch window with its failure view and a banner: the splash
// art scaled up, the logo blended with its alpha, a tiled BC1 banner, the image progress bar,
// the translucent failure fill, its frame and a bevelled button (texts left out: pixman draws
// none). Ours draws the dialog's controls on its 24-bit surface; theirs is pixman compositing
// the same operations onto a 32-bit surface with its bilinear filter.
#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Endian.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Vy/Download/DnCtl.h"

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <stb_image.h>

#include <memory>
#include <vector>

namespace
{

// Paints the same stack of layers twice, once through the dialog's own control objects and once as
// a hand-written sequence of pixman calls. The pixman side first decodes the pictures and the
// banner into premultiplied words and wraps them as scaled or tiled images, so that only
// compositing is timed. Its coordinates and colours repeat those of the control list by hand, so a
// change to one must be made in the other. Both sides count every pixel of the window as one item
// per pass.
constexpr int BENCH_WIDTH = 1280;
constexpr int BENCH_HEIGHT = 800;
constexpr uint32_t BENCH_PERCENT = 57;
// Left, top, right, bottom with the last two exclusive: 460 x 136 pixels.
constexpr DnRect kBannerRect = {410, 300, 870, 436};

// The list order is the paint order: splash first, then the layers that cover or blend over it.
// The pixman calls differ in order only where the rectangles do not overlap.
std::vector<std::unique_ptr<DnCtl>> IBenchControls()
{
    unsigned splashBytes, logoBytes, fillBytes;
    const uint8_t* splash = DnArtGetSplash(&splashBytes);
    const uint8_t* logo = DnArtGetLogo(&logoBytes);
    const uint8_t* fill = DnArtGetProgressFill(&fillBytes);
    std::vector<std::unique_ptr<DnCtl>> c;
    c.emplace_back(new DnCtlImage(0, {0, 0, BENCH_WIDTH, BENCH_HEIGHT}, splash, splashBytes));
    c.emplace_back(new DnCtlImage(1, {0, 20, 740, 270}, logo, logoBytes));
    c.emplace_back(new DnCtlImageProgress(2, {60, 715, 1225, 740}, 0xFF1F2433, fill, fillBytes, BENCH_PERCENT));
    c.emplace_back(new DnCtlFill(0, {60, 260, 1220, 620}, 0xC0C02040));
    c.emplace_back(new DnCtlFrame(0, {60, 260, 1220, 620}, 0xFFC02040));
    c.emplace_back(new DnCtlTiledImage(0, kBannerRect, DnCtlGetBanner()));
    c.emplace_back(new DnCtlButton(6, {1096, 564, 1204, 604}, 0xE0E0E0C0, 0x20202020, 0, ""));
    return c;
}

void DialogPaintOurs(benchmark::State& state)
{
    const auto controls = IBenchControls();
    // Three bytes a pixel, 3,072,000 in all. The surface only points at this memory, so the vector
    // has to live as long as the drawing.
    std::vector<uint8_t> pixels((size_t)BENCH_WIDTH * BENCH_HEIGHT * 3);
    const DnSurface surface = {pixels.data(), BENCH_WIDTH, BENCH_WIDTH, BENCH_HEIGHT, BENCH_WIDTH, BENCH_HEIGHT, nullptr};
    for (auto _ : state)
    {
        for (const auto& ctl : controls)
            ctl->Draw(surface);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BENCH_WIDTH * BENCH_HEIGHT);
}

// ---- pixman --------------------------------------------------------------------------------

// Premultiplied a8r8g8b8 words of a picture that stb_image decodes.
std::vector<uint32_t> IBenchDecode(const uint8_t* bytes, unsigned count, int* w, int* h)
{
    // The last argument asks stb_image for four channels whatever the file holds, so the loop can
    // rely on R, G, B, A bytes; `channels` receives the file's own count and is not used.
    int channels;
    uint8_t* rgba = stbi_load_from_memory(bytes, (int)count, w, h, &channels, 4);
    std::vector<uint32_t> out((size_t)*w * *h);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const uint32_t a = rgba[i * 4 + 3];
        // Multiplies by alpha with rounding: a channel of 200 at alpha 128 gives (25600 + 127) /
        // 255 = 100. Pixman's OVER expects colours already multiplied this way.
        auto mul = [&](int k) { return (rgba[i * 4 + k] * a + 127) / 255; };
        out[i] = a << 24 | mul(0) << 16 | mul(1) << 8 | mul(2);
    }
    stbi_image_free(rgba);
    return out;
}

// The built-in banner's BC1 blocks as premultiplied words (transparent texels zero).
std::vector<uint32_t> IBenchBanner(int* w, int* h)
{
    // The record holds width, height and packed size as little-endian words, then the packed bytes
    // at offset 12, and directly after them the unpacked size.
    const uint8_t* record = DnCtlGetBanner();
    *w = (int)LeLoad32(record);
    *h = (int)LeLoad32(record + 4);
    const uint32_t packed = LeLoad32(record + 8);
    const uint32_t unpacked = LeLoad32(record + 12 + packed);
    std::vector<uint8_t> blocks(unpacked);
    CmpDecompress(blocks.data(), unpacked, record + 12, packed, nullptr, 0);
    std::vector<uint32_t> out((size_t)*w * *h);
    for (int by = 0; by < *h / 4; ++by)
        for (int bx = 0; bx < *w / 4; ++bx)
        {
            uint32_t texels[16];
            // A BC1 block is 8 bytes for 4 x 4 texels, stored row by row. In a banner 64 wide
            // there are 16 blocks a row, so block (2, 1) starts at (16 + 2) * 8 = 144. Texel 6 of
            // a block then lands in its row 1, column 2.
            ImgDxtDecodeBlock(texels, &blocks[((size_t)by * (*w / 4) + bx) * 8], IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            for (int t = 0; t < 16; ++t)
                out[(size_t)(by * 4 + t / 4) * *w + bx * 4 + t % 4] = (texels[t] >> 24) ? texels[t] : 0;
        }
    return out;
}

// Pixman takes 16-bit premultiplied channels; multiplying by 0x101 widens 0xFF to exactly 0xFFFF.
// For 0xC0C02040 the red is (192 * 192 + 127) / 255 = 145, or 0x91, which becomes 0x9191, and the
// alpha 0xC0C0.
pixman_color_t IBenchColour(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    auto premultiplied = [&](int shift) { return (uint16_t)((((argb >> shift) & 0xFF) * a + 127) / 255 * 0x101); };
    return {premultiplied(16), premultiplied(8), premultiplied(0), (uint16_t)(a * 0x101)};
}

// Blends a colour over the pixels from (l, t) up to but not including (r, b), like the controls'
// rectangles.
void IBenchRect(pixman_image_t* dst, uint32_t argb, int l, int t, int r, int b)
{
    const pixman_color_t colour = IBenchColour(argb);
    const pixman_rectangle16_t rect = {(int16_t)l, (int16_t)t, (uint16_t)(r - l), (uint16_t)(b - t)};
    pixman_image_fill_rectangles(PIXMAN_OP_OVER, dst, &colour, 1, &rect);
}

// Opaque pictures are given to pixman as such, so that it may take its paths for them.
pixman_image_t* IBenchScaled(std::vector<uint32_t>& words, int w, int h, int dw, int dh)
{
    bool opaque = true;
    for (uint32_t word : words)
        opaque = opaque && (word >> 24) == 0xFF;
    // The image uses the words in place, so the vector must outlive it; the caller owns the
    // returned reference.
    pixman_image_t* image =
        pixman_image_create_bits(opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, w, h, words.data(), w * 4);
    pixman_transform_t t;
    // The transform maps destination to source, hence source size over destination size: 640
    // pixels stretched to 1280 give a step of 0.5 in 16.16 fixed point.
    pixman_transform_init_scale(&t, pixman_int_to_fixed(w) / dw, pixman_int_to_fixed(h) / dh);
    pixman_image_set_transform(image, &t);
    pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Bilinear samples that reach past the border take the edge pixel; without this they would
    // blend with transparent black.
    pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
    return image;
}

void DialogPaintTheirs(benchmark::State& state)
{
    unsigned splashBytes, logoBytes, fillBytes;
    int sw, sh, lw, lh, fw, fh, bw, bh;
    const uint8_t* splashFile = DnArtGetSplash(&splashBytes);
    const uint8_t* logoFile = DnArtGetLogo(&logoBytes);
    const uint8_t* fillFile = DnArtGetProgressFill(&fillBytes);
    std::vector<uint32_t> splash = IBenchDecode(splashFile, splashBytes, &sw, &sh);
    std::vector<uint32_t> logo = IBenchDecode(logoFile, logoBytes, &lw, &lh);
    std::vector<uint32_t> fill = IBenchDecode(fillFile, fillBytes, &fw, &fh);
    std::vector<uint32_t> banner = IBenchBanner(&bw, &bh);
    std::vector<uint32_t> pixels((size_t)BENCH_WIDTH * BENCH_HEIGHT);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, BENCH_WIDTH, BENCH_HEIGHT, pixels.data(), BENCH_WIDTH * 4);
    // The bar runs from 60 to 1225, 1165 pixels: (1165 * 57 + 50) / 100 = 664, so the fill ends at
    // 724 and the flat rectangle covers the rest.
    const int filled = (1165 * (int)BENCH_PERCENT + 50) / 100;
    pixman_image_t* splashImage = IBenchScaled(splash, sw, sh, BENCH_WIDTH, BENCH_HEIGHT);
    // The height follows the logo's own proportions at a width of 740.
    pixman_image_t* logoImage = IBenchScaled(logo, lw, lh, 740, 740 * lh / lw);
    pixman_image_t* fillImage = IBenchScaled(fill, fw, fh, filled, 25);
    pixman_image_t* bannerImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, bw, bh, banner.data(), bw * 4);
    // Repeating the image is what tiles the banner over its larger or smaller rectangle, starting
    // at its top left corner.
    pixman_image_set_repeat(bannerImage, PIXMAN_REPEAT_NORMAL);
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_OVER, splashImage, nullptr, dst, 0, 0, 0, 0, 0, 0, BENCH_WIDTH, BENCH_HEIGHT);
        pixman_image_composite32(PIXMAN_OP_OVER, logoImage, nullptr, dst, 0, 0, 0, 0, 0, 20, 740, 250);
        pixman_image_composite32(PIXMAN_OP_OVER, fillImage, nullptr, dst, 0, 0, 0, 0, 60, 715, filled, 25);
        IBenchRect(dst, 0xFF1F2433, 60 + filled, 715, 1225, 740);
        IBenchRect(dst, 0xC0C02040, 60, 260, 1220, 620);
        // A frame two pixels thick: top and bottom take the full width, and the sides run only
        // between them, from 262 to 618.
        IBenchRect(dst, 0xFFC02040, 60, 260, 1220, 262);
        IBenchRect(dst, 0xFFC02040, 60, 618, 1220, 620);
        IBenchRect(dst, 0xFFC02040, 60, 262, 62, 618);
        IBenchRect(dst, 0xFFC02040, 1218, 262, 1220, 618);
        pixman_image_composite32(PIXMAN_OP_OVER, bannerImage, nullptr, dst, 0, 0, 0, 0, kBannerRect.left,
                                 kBannerRect.top, kBannerRect.right - kBannerRect.left, kBannerRect.bottom - kBannerRect.top);
        // The button: face, light top and left edge, dark bottom and right edges.
        IBenchRect(dst, 0xE0E0E0C0, 1097, 565, 1202, 602);
        // These colours are translucent, so the five pieces must not overlap, or the shared pixels
        // would be blended twice. Together they cover the 108 x 40 button exactly once.
        IBenchRect(dst, 0xE0FFFFFF, 1096, 564, 1202, 565);
        IBenchRect(dst, 0xE0FFFFFF, 1096, 565, 1097, 602);
        IBenchRect(dst, 0xE0A0A080, 1096, 602, 1204, 604);
        IBenchRect(dst, 0xE0A0A080, 1202, 564, 1204, 602);
        benchmark::DoNotOptimize(pixels.data());
        // Makes the compiler treat the pixels as read, so the painting of a pass cannot be dropped
        // as overwritten by the next.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BENCH_WIDTH * BENCH_HEIGHT);
    // Released before the vectors whose memory they use go out of scope.
    for (pixman_image_t* image : {splashImage, logoImage, fillImage, bannerImage, dst})
        pixman_image_unref(image);
}

} // namespace

BENCHMARK(DialogPaintOurs)->Name("DialogPaint/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(DialogPaintTheirs)->Name("DialogPaint/theirs")->Unit(benchmark::kMicrosecond);
