// A 4-column list of 10,000 rows scrolled one row per interface frame, each frame laid out,
// painted and drawn on a device whose back end accepts everything; against a plain frame whose
// paint lays out and draws the texts of the same rows in view with the frame system's text
// drawing. Then the list's frame with 1,000 and with 100,000 rows: the pair line "ListFrameRows"
// has the 100,000-row list as "ours" and the 1,000-row list as "theirs", so its ratio is how
// much of the 1,000-row speed the larger list keeps.
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Handle.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/PropScope.h"
#include "Tests/Support/StringFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr unsigned BENCH_COLUMNS = 4;
constexpr float BENCH_WIDTH = 800;
constexpr float BENCH_HEIGHT = 600;

unsigned IAcceptAll(uint32_t, uint32_t, const void*)
{
    return 0;
}

// The string file of the texts ("%str1%" as string 1), written once into a temporary folder.
const std::u16string& IStringFile()
{
    static const std::u16string s_name = []
    {
        char folder[] = "/tmp/listbenchXXXXXX";
        const char* made = mkdtemp(folder);
        const std::string path = std::string(made ? made : "/tmp") + "/strings.str";
        const strfile::Bytes bytes =
            strfile::File({strfile::EmptyRecord(), strfile::RawRecord(u"%str1%")});
        if (FILE* f = fopen(path.c_str(), "wb"))
        {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return ProgramPathOf(path);
    }();
    return s_name;
}

std::u16string ICellText(unsigned row, unsigned column)
{
    char text[48];
    snprintf(text, sizeof(text), "Row %u column %u", row, column);
    return std::u16string(text, text + strlen(text));
}

// The frame system on an accepting device, the strings named to this thread's text context.
struct IBenchScene
{
    InteractivePropScope interactive;
    HGrDevice device;

    IBenchScene()
    {
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, IAcceptAll);
        device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        FrameInitializeForTests(1920, 1080);
        const char16_t* names[] = {IStringFile().c_str()};
        TextSetDownloadFunc(nullptr, 16);
        TextSetLanguageFiles(0, 1, names);
        // The string is read once; then every decode completes as it is asked.
        bool done = false;
        TextDecode(
            TextEncodeStringArgs(1, TEXT_PARAM_LITERAL_FIRST, u"warm", 0),
            [](void* param, const char16_t*) { *(bool*)param = true; }, &done);
        for (int i = 0; i < 1000 && !done; ++i)
        {
            TextUpdate(16);
            usleep(1000);
        }
        TextRecycleBuffers();
    }
    ~IBenchScene()
    {
        FrameShutdown();
        HandleClose(device);
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
    }
    void Frame()
    {
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
        FrameCacheDraw(0.016f);
        GrDevicePresent(device);
    }
};

unsigned IMakeList(unsigned rows)
{
    const float widths[] = {0.4f, 0.2f, 0.2f};
    const CtlListCreate create = {BENCH_COLUMNS, widths, nullptr};
    const unsigned list = FrameCreate(0, 0, 1, CtlList, (uintptr_t)&create, nullptr);
    FrameSetRect(list, {100, 100}, {BENCH_WIDTH, BENCH_HEIGHT});
    std::vector<uint16_t> coded[BENCH_COLUMNS];
    CtlListItem items[BENCH_COLUMNS] = {};
    for (unsigned r = 0; r < rows; ++r)
    {
        for (unsigned c = 0; c < BENCH_COLUMNS; ++c)
        {
            const uint16_t* words =
                TextEncodeStringArgs(1, TEXT_PARAM_LITERAL_FIRST, ICellText(r, c).c_str(), 0);
            coded[c].clear();
            do
                coded[c].push_back(*words);
            while (*words++);
            items[c].fieldMask = CtlListItem::FIELD_TEXT;
            items[c].text.coded = coded[c].data();
            items[c].column = c;
        }
        TextRecycleBuffers();
        FrameSendMsg(list, 84, (uintptr_t)items, 0);
    }
    if (TextGetDecodeCounts(nullptr, nullptr))
        fprintf(stderr, "ListFrame: %u decodes did not complete\n",
                TextGetDecodeCounts(nullptr, nullptr));
    return list;
}

void IScrollList(benchmark::State& state, unsigned rows)
{
    IBenchScene scene;
    const unsigned list = IMakeList(rows);
    scene.Frame();
    uint32_t top = 0;
    for (auto _ : state)
    {
        top = top + 1 < rows - 40 ? top + 1 : 0;
        FrameSendMsg(list, 100, top, 0);
        scene.Frame();
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed((int64_t)state.iterations());
}

void ListFrameOurs(benchmark::State& state)
{
    IScrollList(state, 10000);
}

// ---- The plain loop ---------------------------------------------------------------------------

struct IPlainList
{
    std::vector<std::u16string> texts; // row-major
    unsigned rows = 0;
    unsigned top = 0;
};

IPlainList* s_plain = nullptr;

uintptr_t IPlainListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId != FRAME_MSG_PAINT || !s_plain)
        return FrameDefProc(hdr, wparam, lparam);
    const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
    if (!(content.layers & (1u << FRAME_CONTENT_TEXT_LAYER)))
        return 0;
    static const float s_fractions[BENCH_COLUMNS] = {0.4f, 0.2f, 0.2f, 0.2f};
    const float line = FrameGetTextHeight(hdr.frameId);
    const float width = content.clientWidth;
    float y = content.clientHeight;
    for (unsigned r = s_plain->top; r < s_plain->rows && y - line >= 0; ++r, y -= line)
    {
        float x = 0;
        for (unsigned c = 0; c < BENCH_COLUMNS; ++c)
        {
            const float w = s_fractions[c] * width;
            const std::u16string& text = s_plain->texts[r * BENCH_COLUMNS + c];
            FrameDrawText(hdr.frameId, text.c_str(), (unsigned)text.size(), {x, y - line, x + w, y},
                          0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr,
                          FRAME_CONTENT_TEXT_LAYER);
            x += w;
        }
    }
    return 0;
}

void ListFrameTheirs(benchmark::State& state)
{
    IBenchScene scene;
    IPlainList plain;
    plain.rows = 10000;
    for (unsigned r = 0; r < plain.rows; ++r)
        for (unsigned c = 0; c < BENCH_COLUMNS; ++c)
            plain.texts.push_back(ICellText(r, c));
    s_plain = &plain;
    const unsigned frame = FrameCreate(0, 0, 1, IPlainListProc, 0, nullptr);
    FrameSetRect(frame, {100, 100}, {BENCH_WIDTH, BENCH_HEIGHT});
    scene.Frame();
    for (auto _ : state)
    {
        plain.top = plain.top + 1 < plain.rows - 40 ? plain.top + 1 : 0;
        FrameClearContent(frame);
        scene.Frame();
    }
    s_plain = nullptr;
    state.SetItemsProcessed((int64_t)state.iterations());
}

void ListFrameRows100000(benchmark::State& state)
{
    IScrollList(state, 100000);
}

void ListFrameRows1000(benchmark::State& state)
{
    IScrollList(state, 1000);
}

} // namespace

BENCHMARK(ListFrameOurs)->Name("ListFrame/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListFrameTheirs)->Name("ListFrame/theirs")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListFrameRows100000)->Name("ListFrameRows/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListFrameRows1000)->Name("ListFrameRows/theirs")->Unit(benchmark::kMicrosecond);
