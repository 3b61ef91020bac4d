// Text models against FreeType: 1,000 strings of 40 characters built into text models from the
// built-in font (cell 21), against FreeType rendering the same strings at 21 pixels from its
// small-bitmap cache into an 8-bit 256 x 256 atlas (DejaVu Sans of fonts-dejavu-core).
//
// Both sides are timed warm: each makes its font and its caches, then builds or renders every
// string once before the timed loop, so that neither pays for first uses (our glyph coverage
// decoded once per glyph and colour ramps; FreeType's glyphs rendered into its cache). FreeType
// gets a library whose allocations are zero-filled: its cache manager reads memory it allocated
// without setting, and on a heap left as the other side leaves it the cache can miss on every
// lookup and render each glyph again, several times slower, depending on what the heap held.
#include "Engine/Gr/Fnt/GrFont.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/PropScope.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace
{

constexpr int BENCH_STRINGS = 1000;
constexpr int BENCH_LENGTH = 40;
constexpr int BENCH_PIXELS = 21;
constexpr int BENCH_ATLAS = 256;
const char* const BENCH_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::u16string> Strings()
{
    std::vector<std::u16string> out(BENCH_STRINGS);
    TestRng rng(0x7E47);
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
    const float clip[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
    const uint32_t color = 0xFFFFFFFF;
    const auto buildAll = [&] {
        for (const std::u16string& s : strings)
            HandleClose(GrFontBuildModel(font, s.data(), (unsigned)s.size(), (float)BENCH_PIXELS,
                                         {0, 0, 0}, clip, &color, 0));
    };
    buildAll();
    for (auto _ : state)
        buildAll();
    HandleClose(font);
    state.SetItemsProcessed(state.iterations() * BENCH_STRINGS);
}

FT_Error Requester(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face)
{
    return FT_New_Face(library, BENCH_FONT, 0, face);
}

void* ZeroAlloc(FT_Memory, long size)
{
    return calloc(1, (size_t)size);
}

void ZeroFree(FT_Memory, void* block)
{
    free(block);
}

void* ZeroRealloc(FT_Memory, long oldSize, long newSize, void* block)
{
    void* grown = realloc(block, (size_t)newSize);
    if (grown && newSize > oldSize)
        memset((char*)grown + oldSize, 0, (size_t)(newSize - oldSize));
    return grown;
}

// FT_Init_FreeType with zero-filled allocations.
FT_Error NewZeroingLibrary(FT_MemoryRec_* memory, FT_Library* library)
{
    *memory = {nullptr, ZeroAlloc, ZeroFree, ZeroRealloc};
    if (FT_Error error = FT_New_Library(memory, library))
        return error;
    FT_Add_Default_Modules(*library);
    FT_Set_Default_Properties(*library);
    return 0;
}

void TextTheirs(benchmark::State& state)
{
    TextStartClean();
    const std::vector<std::u16string> strings = Strings();
    FT_MemoryRec_ memory;
    FT_Library library;
    FTC_Manager manager;
    FTC_SBitCache sbits;
    FTC_CMapCache cmaps;
    if (NewZeroingLibrary(&memory, &library) ||
        FTC_Manager_New(library, 0, 0, 0, Requester, nullptr, &manager) ||
        FTC_SBitCache_New(manager, &sbits) || FTC_CMapCache_New(manager, &cmaps))
    {
        state.SkipWithError("FreeType");
        return;
    }
    FTC_ImageTypeRec type = {};
    type.face_id = (FTC_FaceID)1;
    type.width = 0;
    type.height = BENCH_PIXELS;
    type.flags = FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL;
    std::vector<uint8_t> atlas(BENCH_ATLAS * BENCH_ATLAS);
    const auto renderAll = [&] {
        int x = 0, y = 0;
        for (const std::u16string& s : strings)
        {
            for (char16_t ch : s)
            {
                const FT_UInt index = FTC_CMapCache_Lookup(cmaps, type.face_id, -1, ch);
                FTC_SBit sbit;
                if (FTC_SBitCache_Lookup(sbits, &type, index, &sbit, nullptr) || !sbit->buffer)
                {
                    x += BENCH_PIXELS / 4;
                    continue;
                }
                if (x + sbit->width >= BENCH_ATLAS)
                {
                    x = 0;
                    y = (y + BENCH_PIXELS + 4) % (BENCH_ATLAS - BENCH_PIXELS - 4);
                }
                for (int r = 0; r < sbit->height; ++r)
                {
                    const int row = y + BENCH_PIXELS - sbit->top + r;
                    if (row < 0 || row >= BENCH_ATLAS)
                        continue;
                    for (int c = 0; c < sbit->width && x + sbit->left + c < BENCH_ATLAS; ++c)
                    {
                        uint8_t& d = atlas[(size_t)row * BENCH_ATLAS + (size_t)(x + (sbit->left > 0 ? sbit->left : 0) + c)];
                        const uint8_t v = sbit->buffer[r * sbit->pitch + c];
                        d = v > d ? v : d;
                    }
                }
                x += sbit->xadvance;
            }
            x = 0;
            y = (y + BENCH_PIXELS + 4) % (BENCH_ATLAS - BENCH_PIXELS - 4);
        }
        benchmark::DoNotOptimize(atlas.data());
    };
    renderAll();
    for (auto _ : state)
        renderAll();
    FTC_Manager_Done(manager);
    FT_Done_Library(library);
    state.SetItemsProcessed(state.iterations() * BENCH_STRINGS);
}

} // namespace

BENCHMARK(TextOurs)->Name("TextModel/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TextTheirs)->Name("TextModel/theirs")->Unit(benchmark::kMillisecond);
