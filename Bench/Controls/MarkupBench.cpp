// Marked-up text layout against libunibreak: 64 KiB of UTF-16 marked-up text (a tag every 40
// characters or so: bold, underline, colours, anchors, line breaks, and a floating image at the
// start) laid out 400 units wide. Ours is the marked-up text's layout walk measuring every run
// with the frame text layout (the built-in font); theirs finds the break opportunities of the
// same text without its tags with libunibreak and fills the same lines greedily with FreeType's
// advances of DejaVu Sans at the same line height.
#include "Engine/Controls/CtlTextMlLocal.h"
#include "Engine/Frame/FrameText.h"

#include "Tests/Support/PropScope.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <linebreak.h>

#include <string>
#include <vector>

namespace
{

constexpr size_t TEXT_CHARS = 32 * 1024; // 64 KiB of UTF-16
constexpr float LINE_WIDTH = 400;
constexpr unsigned LINE_PIXELS = 14; // the built-in face's line without font data
constexpr const char* FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::u16string IMarkedUp()
{
    TestRng rng(0x3A4B);
    std::u16string text = u"<img=0 size=(60,60)>";
    size_t sinceTag = 0;
    unsigned tags = 0;
    while (text.size() < TEXT_CHARS)
    {
        if (sinceTag >= 40)
        {
            sinceTag = 0;
            const std::u16string word = rng.Word(8);
            switch (tags++ % 5)
            {
                case 0:
                    text += u"<b>" + word + u"</b> ";
                    break;
                case 1:
                    text += u"<c=#FF8000>" + word + u"</c> ";
                    break;
                case 2:
                    text += u"<a=" + std::u16string(1, (char16_t)(u'1' + tags % 9)) + u">" + word +
                            u" " + rng.Word(8) + u"</a> ";
                    break;
                case 3:
                    text += u"<u>" + word + u"</u> ";
                    break;
                default:
                    text += u"<br>";
                    break;
            }
            continue;
        }
        const std::u16string word = rng.Word(8);
        text += word + u" ";
        sinceTag += word.size() + 1;
    }
    text.resize(TEXT_CHARS);
    // The cut must not leave half a tag.
    const size_t open = text.rfind(u'<');
    if (open != std::u16string::npos && text.find(u'>', open) == std::u16string::npos)
        text.resize(open);
    return text;
}

std::u16string IUntagged(const std::u16string& marked)
{
    std::u16string plain;
    bool inTag = false;
    for (char16_t ch : marked)
    {
        if (ch == u'<')
            inTag = true;
        else if (ch == u'>')
            inTag = false;
        else if (!inTag)
            plain += ch;
    }
    return plain;
}

const std::u16string& ISharedText()
{
    static const std::u16string s_text = IMarkedUp();
    return s_text;
}

class IMeasure : public CtlTextMlWalker
{
public:
    explicit IMeasure(unsigned frameId) : m_frame(frameId) {}
    CtlTextMlPlaced Run(const CtlTextMlRun& run) override
    {
        return CtlTextMlPlaceRun(m_frame, run, false, nullptr);
    }

private:
    unsigned m_frame;
};

void MarkupLayoutOurs(benchmark::State& state)
{
    InteractivePropScope interactive;
    FrameInitializeForTests(1920, 1080);
    FrameFontResetForTests();
    CtlStartup();
    const unsigned frame = FrameCreate(0, 0, 1, FrameDefProc, 0, nullptr);
    const std::u16string& text = ISharedText();
    CtlTextMlState base;
    TArray<HGrMaterial> images;
    images.Add(HGrMaterial()); // measured only: the image is placed, never drawn
    TArray<uint32_t> ids;
    TArray<HGrMaterial> materials;
    const CtlTextMlWalkSource source = {frame, &base, &images, &ids, &materials, false, false};
    IMeasure walker(frame);
    Rect bounds = {};
    for (auto _ : state)
    {
        bounds = CtlTextMlMarkup(source, text.c_str(), {0, 0, LINE_WIDTH, 1e7f}, &walker);
        benchmark::DoNotOptimize(bounds);
    }
    state.counters["lines"] = (bounds.y1 - bounds.y0) / (LINE_PIXELS + 2);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size() * 2);
    CtlShutdown();
    FrameShutdown();
    FrameFontResetForTests();
}

void MarkupLayoutTheirs(benchmark::State& state)
{
    const std::u16string text = IUntagged(ISharedText());
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, FONT_FILE, 0, &face) ||
        FT_Set_Pixel_Sizes(face, 0, LINE_PIXELS))
    {
        state.SkipWithError("no FreeType face");
        return;
    }
    init_linebreak();
    std::vector<char> breaks(text.size());
    size_t lines = 0;
    for (auto _ : state)
    {
        set_linebreaks_utf16((const utf16_t*)text.data(), text.size(), "en", breaks.data());
        lines = 0;
        float lineWidth = 0, sinceBreak = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            FT_Fixed advance = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, text[i]), FT_LOAD_NO_HINTING, &advance);
            const float w = (float)advance / 65536.0f;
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
                sinceBreak = 0;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = (double)lines;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)ISharedText().size() * 2);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

} // namespace

BENCHMARK(MarkupLayoutOurs)->Name("MarkupLayout/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MarkupLayoutTheirs)->Name("MarkupLayout/theirs")->Unit(benchmark::kMillisecond);
