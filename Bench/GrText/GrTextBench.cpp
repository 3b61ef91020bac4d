// Text models against FreeType: 1,000 strings of 40 characters built into text models from the
// built-in font (cell 21), against FreeType rendering the same strings at 21 pixels from its
// small-bitmap cache into an 8-bit 256 x 256 atlas (DejaVu Sans of fonts-dejavu-core).
#include "Engine/Gr/Fnt/GrFont.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/PropScope.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <malloc.h>
#include <string>
#include <vector>

namespace
{

// Compares the cost of turning strings into something drawable. Both sides take the same seeded
// strings, trim the heap first and report strings per second. One builds a text model for each
// string and closes it at once; the other looks up each character in FreeType's caches and blends
// its bitmap into an atlas, moving a pen through wrapping lines. The font, the library and the
// caches are set up before the loops, while the bitmap cache itself fills during the first pass.
constexpr int BENCH_STRINGS = 1000;
constexpr int BENCH_LENGTH = 40;
constexpr int BENCH_PIXELS = 21;
constexpr int BENCH_ATLAS = 256;
const char* const BENCH_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::u16string> Strings()
{
    std::vector<std::u16string> out(BENCH_STRINGS);
    TestRng rng(0x7E47);
    // About one character in six is a space; the others run from 33 to 126, the visible ASCII
    // characters.
    for (std::u16string& s : out)
        for (int i = 0; i < BENCH_LENGTH; ++i)
            s += rng.Next() % 6 == 0 ? u' ' : (char16_t)(33 + rng.Next() % 94);
    return out;
}

// Each side starts from a trimmed heap: after one side has built and freed thousands of objects
// the other's allocations can run several times slower, which would measure the order of the
// benchmarks rather than either side.
void TextStartClean()
{
    malloc_trim(0);
}

void TextOurs(benchmark::State& state)
{
    TextStartClean();
    InteractivePropScope interactive;
    const std::vector<std::u16string> strings = Strings();
    const HGrFont font = GrFontCreateDefault();
    // The limits lie far beyond a line of 40 characters at 21 pixels, so clipping does not shorten
    // the text.
    const float clip[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
    const uint32_t color = 0xFFFFFFFF;
    for (auto _ : state)
        for (const std::u16string& s : strings)
            HandleClose(GrFontBuildModel(font, s.data(), (unsigned)s.size(), (float)BENCH_PIXELS,
                                         {0, 0, 0}, clip, &color, 0));
    HandleClose(font);
    state.SetItemsProcessed(state.iterations() * BENCH_STRINGS);
}

FT_Error Requester(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face)
{
    // The cache manager calls this when it needs the face and owns the result, so nothing here
    // closes it. The id is ignored because there is a single font.
    return FT_New_Face(library, BENCH_FONT, 0, face);
}

void TextTheirs(benchmark::State& state)
{
    TextStartClean();
    const std::vector<std::u16string> strings = Strings();
    FT_Library library;
    FTC_Manager manager;
    FTC_SBitCache sbits;
    FTC_CMapCache cmaps;
    // The order matters: the manager needs the library, and both caches need the manager. The
    // first failure stops the chain.
    if (FT_Init_FreeType(&library) || FTC_Manager_New(library, 0, 0, 0, Requester, nullptr, &manager) ||
        FTC_SBitCache_New(manager, &sbits) || FTC_CMapCache_New(manager, &cmaps))
    {
        state.SkipWithError("FreeType");
        return;
    }
    FTC_ImageTypeRec type = {};
    // An opaque, non-null token that is handed back to Requester and never dereferenced here.
    type.face_id = (FTC_FaceID)1;
    type.width = 0;
    type.height = BENCH_PIXELS;
    type.flags = FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL;
    std::vector<uint8_t> atlas(BENCH_ATLAS * BENCH_ATLAS);
    for (auto _ : state)
    {
        int x = 0, y = 0;
        for (const std::u16string& s : strings)
        {
            for (char16_t ch : s)
            {
                // The index -1 selects the face's current character map.
                const FT_UInt index = FTC_CMapCache_Lookup(cmaps, type.face_id, -1, ch);
                FTC_SBit sbit;
                // A space has no pixels and so no buffer; the pen then moves 21 / 4 = 5 pixels.
                // With no node requested, sbit is only good until the next lookup, so its pixels
                // are used straight away.
                if (FTC_SBitCache_Lookup(sbits, &type, index, &sbit, nullptr) || !sbit->buffer)
                {
                    x += BENCH_PIXELS / 4;
                    continue;
                }
                if (x + sbit->width >= BENCH_ATLAS)
                {
                    x = 0;
                    // Lines are 25 pixels apart, modulo 231: y runs 0, 25, up to 225, and then 250
                    // wraps to 19.
                    y = (y + BENCH_PIXELS + 4) % (BENCH_ATLAS - BENCH_PIXELS - 4);
                }
                for (int r = 0; r < sbit->height; ++r)
                {
                    // The baseline is 21 rows below y and top counts upwards from it, so the row
                    // can leave the atlas and is checked.
                    const int row = y + BENCH_PIXELS - sbit->top + r;
                    if (row < 0 || row >= BENCH_ATLAS)
                        continue;
                    for (int c = 0; c < sbit->width && x + sbit->left + c < BENCH_ATLAS; ++c)
                    {
                        // A negative left bearing counts as 0, which keeps the column from falling
                        // before x.
                        uint8_t& d = atlas[(size_t)row * BENCH_ATLAS + (size_t)(x + (sbit->left > 0 ? sbit->left : 0) + c)];
                        const uint8_t v = sbit->buffer[r * sbit->pitch + c];
                        // Keeping the brighter value lets overlapping glyphs merge instead of
                        // erasing each other.
                        d = v > d ? v : d;
                    }
                }
                x += sbit->xadvance;
            }
            x = 0;
            y = (y + BENCH_PIXELS + 4) % (BENCH_ATLAS - BENCH_PIXELS - 4);
        }
        benchmark::DoNotOptimize(atlas.data());
    }
    // Closes the cached face and both caches, so it must precede the release of the library.
    FTC_Manager_Done(manager);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * BENCH_STRINGS);
}

} // namespace

BENCHMARK(TextOurs)->Name("TextModel/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TextTheirs)->Name("TextModel/theirs")->Unit(benchmark::kMillisecond);
