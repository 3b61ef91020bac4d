// Text layout against libunibreak: 1 MiB of UTF-16 text, words of Latin letters and runs of CJK
// ideographs with their punctuation, laid out into lines 400 units wide. Ours is the frame text
// layout (break search, kinsoku rules and width sums by the built-in font's measurement);
// theirs finds the break opportunities of the same text with libunibreak and fills the same lines
// greedily from a table of the same font's character widths.
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Fnt/GrFont.h"

#include "Base/Rtl/Handle.h"
#include "Tests/Support/PropScope.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <linebreak.h>

#include <string>
#include <vector>

namespace
{

constexpr size_t TEXT_CHARS = 512 * 1024; // 1 MiB of UTF-16
constexpr float LINE_WIDTH = 400;
constexpr float LINE_HEIGHT = 14; // the built-in face's line without font data

std::u16string IText()
{
    TestRng rng(0x7E47);
    std::u16string text;
    text.reserve(TEXT_CHARS + 32);
    while (text.size() < TEXT_CHARS)
    {
        if (rng.Next() % 3)
        {
            const unsigned letters = 2 + rng.Next() % 8;
            for (unsigned i = 0; i < letters; ++i)
                text += (char16_t)(u'a' + rng.Next() % 26);
            text += rng.Next() % 12 ? u' ' : u'\n';
        }
        else
        {
            const unsigned ideographs = 3 + rng.Next() % 10;
            for (unsigned i = 0; i < ideographs; ++i)
                text += (char16_t)(0x4E00 + rng.Next() % 0x5000);
            text += rng.Next() % 2 ? u'\u3002' : u'\u3001';
        }
    }
    text.resize(TEXT_CHARS);
    return text;
}

const std::u16string& ISharedText()
{
    static const std::u16string s_text = IText();
    return s_text;
}

void TextLayoutOurs(benchmark::State& state)
{
    InteractivePropScope interactive;
    FrameInitializeForTests(1920, 1080);
    FrameFontResetForTests();
    const unsigned frame = FrameCreate(0, 0, 1, FrameDefProc, 0, nullptr);
    const std::u16string& text = ISharedText();
    size_t lines = 0;
    for (auto _ : state)
    {
        lines = 0;
        const char16_t* cursor = text.data();
        unsigned left = (unsigned)text.size();
        while (left)
        {
            uint32_t chars = 0;
            FrameTextParams params = {FRAME_TEXT_PARAM_CHARS, nullptr, &chars, nullptr, nullptr};
            FrameLayoutText(frame, cursor, left, {0, 0, LINE_WIDTH, 1e7f}, 0,
                            FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
            cursor += chars;
            left -= chars;
            ++lines;
        }
        benchmark::DoNotOptimize(cursor);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size() * 2);
    FrameShutdown();
    FrameFontResetForTests();
}

void TextLayoutTheirs(benchmark::State& state)
{
    InteractivePropScope interactive;
    const std::u16string& text = ISharedText();
    // The same font's widths, one per character, at the same line height.
    const HGrFont font = GrFontCreateDefault();
    std::vector<float> widths(0x10000);
    for (unsigned ch = 1; ch < 0x10000; ++ch)
    {
        const char16_t c = (char16_t)ch;
        GrFontMeasureText(font, &c, 1, 1e6f, LINE_HEIGHT, 0, nullptr, &widths[ch]);
    }
    HandleClose(font);
    init_linebreak();
    std::vector<char> breaks(text.size());
    for (auto _ : state)
    {
        set_linebreaks_utf16((const utf16_t*)text.data(), text.size(), "ja", breaks.data());
        size_t lines = 0, lastBreak = 0;
        float lineWidth = 0, sinceBreak = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const float w = widths[text[i]];
            lineWidth += w;
            sinceBreak += w;
            if (lineWidth > LINE_WIDTH)
            {
                ++lines;
                lineWidth = sinceBreak;
            }
            if (breaks[i] == LINEBREAK_MUSTBREAK)
            {
                ++lines;
                lineWidth = 0;
            }
            if (breaks[i] != LINEBREAK_NOBREAK)
            {
                lastBreak = i;
                sinceBreak = 0;
            }
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(lastBreak);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size() * 2);
}

} // namespace

BENCHMARK(TextLayoutOurs)->Name("TextLayout/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TextLayoutTheirs)->Name("TextLayout/theirs")->Unit(benchmark::kMillisecond);
