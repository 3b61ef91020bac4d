// Fuzz target of font range files: arbitrary bytes are a range file serving the characters 33 to
// 126 of a font with every setting derived; a string is measured and built into a text model with
// each effect. Corrupt files must be refused (logged) and their characters drawn as blanks. Any
// fault shows as a sanitizer report. Run with FUZZ_FONT_SEEDS=<dir> it writes seed files there
// (the built-in glyph set, whole and cut) instead.
#include "Engine/Gr/Fnt/FntLocal.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// A plain buffer: it must outlive the exit handler that removes the file.
const char* RangePath()
{
    static char path[64];
    if (!path[0])
        snprintf(path, sizeof(path), "/tmp/GrFontRangeFuzz.%d", (int)getpid());
    return path;
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    atexit([] {
        remove(RangePath());
        PropContextSet(nullptr);
    });
    done = true;
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
}

void WriteSeeds(const char* folder)
{
    const std::string base = std::string(folder) + "/";
    WriteFile(base + "builtin", g_fntBuiltinGlyphs, g_fntBuiltinBytes);
    WriteFile(base + "builtin-half", g_fntBuiltinGlyphs, g_fntBuiltinBytes / 2);
    WriteFile(base + "builtin-head", g_fntBuiltinGlyphs, 64);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* seeds = getenv("FUZZ_FONT_SEEDS"))
    {
        WriteSeeds(seeds);
        exit(0);
    }
    Setup();
    WriteFile(RangePath(), data, size);
    std::u16string path;
    for (const char* c = RangePath(); *c; ++c)
        path += (char16_t)*c;

    const HGrFont font = GrFontCreate(1, {18, 21});
    GrFontAddRange(font, 33, 127, path.c_str());
    const std::u16string text = u"Hello, _world! {~} 0123 __x";
    unsigned chars = 0;
    float width = 0;
    GrFontMeasureText(font, text.data(), (unsigned)text.size(), 300.0f, 21.0f, GR_FONT_MNEMONIC,
                      &chars, &width);
    const float clip[4] = {-1000, -1000, 1000, 1000};
    const uint32_t color = 0xFFC08040;
    const uint32_t effects[] = {0, GR_FONT_BOLD, GR_FONT_INVERT | GR_FONT_UNDERLINE, GR_FONT_OUTLINE,
                                GR_FONT_SHADOW | GR_FONT_STRIKE, GR_FONT_SHADOW_UP, GR_FONT_GLOW | GR_FONT_MNEMONIC};
    for (uint32_t flags : effects)
        HandleCloseSafe(GrFontBuildModel(font, text.data(), (unsigned)text.size(), 21.0f, {0, 0, 0},
                                         clip, &color, flags));
    HandleClose(font);
    return 0;
}
