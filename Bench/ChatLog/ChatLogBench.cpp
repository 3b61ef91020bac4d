// ChatLogRelayout: the chat log full (512 marked-up lines, each with a quoted part that holds a
// word the chat filter masks, most with a template link) takes the chat filter setting's change,
// off and on in turn: each line decodes its text again and rewrites its quoted part, and since
// the word is masked or shown again every line's text changes and every line is laid out again
// (500 units wide). Theirs shapes the same 512 lines as the player then sees them (tags gone, the
// word masked or not) with HarfBuzz over FreeType's DejaVu Sans at the built-in face's 14 pixels
// and breaks them greedily at blanks into lines of the same width. Both sides lay out every line
// on every change: neither has an unchanged line to skip.
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/Ui/ChatWorldQuiet.h"

#include "Vy/Account/AcctTemplate.h"
#include "Vy/Chat/ChatFilter.h"
#include "Vy/Const/Const.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Hud/Chat/GmChat.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Handle.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/PropScope.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <harfbuzz/hb-ft.h>
#include <harfbuzz/hb.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr unsigned LINES = 512;
constexpr float LOG_WIDTH = 500;
constexpr unsigned LINE_PIXELS = 14;
constexpr const char* FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

unsigned IAcceptAll(uint32_t, uint32_t, const void*)
{
    return 0;
}

// String 0 shows its literal, string 1 (the log's empty prefix) is empty.
const std::u16string& IStringFile()
{
    static const std::u16string s_name = [] {
        char folder[] = "/tmp/chatlogbenchXXXXXX";
        const char* made = mkdtemp(folder);
        const std::string path = std::string(made ? made : "/tmp") + "/strings.str";
        const strfile::Bytes bytes =
            strfile::File({strfile::RawRecord(u"%str1%"), strfile::RawRecord(u"")});
        if (FILE* f = fopen(path.c_str(), "wb"))
        {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return ProgramPathOf(path);
    }();
    return s_name;
}

// A word the chat filter masks from its lowest level on, and the two levels the change passes.
constexpr const char16_t* FILTERED_WORD = u"darn";
constexpr unsigned FILTER_OFF = 0, FILTER_ON = 1;
constexpr unsigned PREF_FLAG_CHAT_FILTER_OFF = 3; // the preference that turns the filter off

struct ILine
{
    std::u16string coded;    // "Sender: <quote>typed text", as the server's line decodes
    std::u16string shown[2]; // what the player sees with the filter off and on
};

std::vector<ILine> ILines(const std::u16string& code)
{
    TestRng rng(0xC4A7);
    std::vector<ILine> lines(LINES);
    for (ILine& line : lines)
    {
        const std::u16string sender = u"Player " + rng.Word(7);
        std::u16string typed = std::u16string(FILTERED_WORD) + u" ";
        const unsigned words = 5 + rng.Next() % 14;
        for (unsigned w = 0; w < words; ++w)
            typed += rng.Word(7) + u" ";
        std::u16string shown = typed;
        if (rng.Next() % 4)
        {
            const std::u16string name = rng.Word(7), after = rng.Word(7);
            typed += u"[" + name + u";" + code + u"] " + after;
            shown += u"[" + name + u"] " + after;
        }
        line.coded = sender + u": <quote>" + typed;
        line.shown[FILTER_OFF] = sender + u": " + shown;
        std::u16string masked = line.shown[FILTER_OFF];
        ChatFilterText(masked.data(), FILTER_ON);
        line.shown[FILTER_ON] = masked.c_str();
    }
    return lines;
}

void IPump()
{
    for (int i = 0; i < 100000 && TextGetDecodeCounts(nullptr, nullptr); ++i)
    {
        TextUpdate(16);
        if (i > 100)
            usleep(100);
    }
    FrameLayoutPass();
    TextRecycleBuffers();
}

// ---- Theirs --------------------------------------------------------------------------------------

struct IShaper
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = nullptr;

    IShaper()
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, FONT_FILE, 0, &face);
        FT_Set_Pixel_Sizes(face, 0, LINE_PIXELS);
        font = hb_ft_font_create_referenced(face);
        buffer = hb_buffer_create();
    }
    ~IShaper()
    {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    // The line's rows when broken at blanks into rows of the width.
    unsigned Layout(const std::u16string& text)
    {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, (const uint16_t*)text.data(), (int)text.size(), 0,
                            (int)text.size());
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        const float limit = LOG_WIDTH * 64;
        float x = 0, sinceBreak = 0;
        unsigned rows = 1;
        for (unsigned i = 0; i < count; ++i)
        {
            const float advance = (float)pos[i].x_advance;
            if (text[info[i].cluster] == u' ')
                sinceBreak = 0;
            else
                sinceBreak += advance;
            x += advance;
            if (x > limit)
            {
                ++rows;
                x = sinceBreak;
            }
        }
        return rows;
    }
};

void ChatLogRelayout(benchmark::State& state)
{
    InteractivePropScope interactive;
    ConstStartup();
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, IAcceptAll);
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    FrameInitializeForTests(1920, 1080);
    CtlStartup();
    PrefResetForTests();
    GmChatSetWorld(&CHAT_WORLD_QUIET);
    const char16_t* names[] = {IStringFile().c_str()};
    TextSetDownloadFunc(nullptr, 16);
    TextSetLanguageFiles(0, 1, names);

    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    TArray<char16_t> codeArray;
    const std::u16string code = AccountTemplateSkillToCode(&skill, &codeArray);
    const std::vector<ILine> lines = ILines(code);

    const unsigned log = FrameCreate(0, 0, CHAT_CHILD_LOG, GmChatLogProc, 0, u"Log");
    FrameSetRect(log, {100, 100}, {LOG_WIDTH, 400});
    for (const ILine& line : lines)
    {
        FrameBroadcastMsg(0x1000007f, 0,
                          (uintptr_t)TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST,
                                                          line.coded.c_str(), 0));
        TextRecycleBuffers();
    }
    IPump();

    // The lines came in with the filter on; each side turns it off first.
    IShaper shaper;
    unsigned sink = 0;
    unsigned oursLevel = FILTER_ON, theirsLevel = FILTER_ON;
    BenchInterleaved(
        state, LINES, BenchUnit::ITEMS,
        [&] {
            oursLevel = oursLevel == FILTER_ON ? FILTER_OFF : FILTER_ON;
            // As the options set it, but kept out of the saved file (no event context here).
            PrefSetFlagRaw(PREF_FLAG_CHAT_FILTER_OFF, oursLevel == FILTER_OFF, 0);
            FrameBroadcastMsg(CHAT_UI_REDECODE, 0, 0);
            IPump();
        },
        [&] {
            theirsLevel = theirsLevel == FILTER_ON ? FILTER_OFF : FILTER_ON;
            for (const ILine& line : lines)
                sink += shaper.Layout(line.shown[theirsLevel]);
            benchmark::DoNotOptimize(sink);
        });

    FrameDestroy(log);
    GmChatSetWorld(nullptr);
    CtlShutdown();
    FrameShutdown();
    HandleClose(device);
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
}

} // namespace

BENCHMARK(ChatLogRelayout)->Name("ChatLogRelayout")->UseManualTime()->Unit(benchmark::kMillisecond);
