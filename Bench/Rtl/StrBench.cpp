// The formatter against the C library's snprintf on a typical log line, and UTF-8 encoding
// against iconv on mixed Latin and other BMP text.
#include "Base/Rtl/Str.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <iconv.h>
#include <string>

namespace
{

// A typical log line through PRINTF(buffer, size, format, ...).
template <auto PRINTF> void StrPrintf(benchmark::State& state)
{
    char line[256];
    unsigned i = 0;
    for (auto _ : state)
    {
        // The multiplication wraps modulo 2^32, so the hex field changes widely between passes:
        // 00000000 for i = 0, 9E3779B1 for i = 1. The longest line is 80 characters, so nothing is
        // cut at 256.
        benchmark::DoNotOptimize(
            PRINTF(line, sizeof(line), "%s(%d): check failed: %s [%08X] %u/%-6s|",
                   "Base/Rtl/Some.cpp", 123, "count <= max", i * 2654435761u, i, "end"));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// One draw picks both the class and the character: x = 15 gives pick 7 and U+4E0F. The classes
// take one, two and three bytes in UTF-8, and none yields a surrogate.
const std::u16string& IBenchText()
{
    static const std::u16string s_text = []
    {
        std::u16string text;
        TestRng rng(0x2545F491);
        while (text.size() < 4096)
        {
            const uint32_t x = rng.Next();
            const unsigned pick = x % 8;
            text += pick < 5   ? (char16_t)(u'a' + x % 26)
                    : pick < 7 ? (char16_t)(0xC0 + x % 64)
                               : (char16_t)(0x4E00 + x % 512);
        }
        return text;
    }();
    return s_text;
}

void StrToUtf8Ours(benchmark::State& state)
{
    const std::u16string& text = IBenchText();
    // Three bytes per UTF-16 unit is the worst case here, plus one for the terminator.
    static char out[3 * 4096 + 1];
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToUtf8(out, text.c_str(), sizeof(out)));
    // Counts the UTF-16 input, 8,192 bytes a pass, not the UTF-8 written.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size() * 2);
}

void StrToUtf8Theirs(benchmark::State& state)
{
    const std::u16string& text = IBenchText();
    static char out[3 * 4096 + 1];
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    for (auto _ : state)
    {
        // iconv advances both pointers and lowers both counts, so all four are set anew each pass;
        // otherwise the second would find no input left.
        char* in = (char*)text.data();
        size_t inLeft = text.size() * 2;
        char* outPtr = out;
        // Holds back one byte for the terminating zero.
        size_t outLeft = sizeof(out) - 1;
        benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &outPtr, &outLeft));
        *outPtr = 0;
    }
    iconv_close(cd);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size() * 2);
}

} // namespace

BENCHMARK(StrPrintf<StrPrintfAnsi>)->Name("StrPrintf/ours");
BENCHMARK(StrPrintf<snprintf>)->Name("StrPrintf/theirs");
BENCHMARK(StrToUtf8Ours)->Name("StrToUtf8/ours");
BENCHMARK(StrToUtf8Theirs)->Name("StrToUtf8/theirs");
