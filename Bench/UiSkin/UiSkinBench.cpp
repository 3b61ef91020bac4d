// One interface frame of a dialog holding 200 controls (80 framed buttons with captions, 60 edit
// boxes with text and 60 text labels) whose content was all thrown away: laid out, painted and
// drawn on a device whose back end accepts everything. Ours is the dialog in the game's skins
// (the dialog skin, the button, edit box and text skins over the engine controls, their art
// read from the content writer's files); theirs is the same dialog of the bare engine controls,
// drawn by their own fallback look.
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/PropScope.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/Ui/UiContent.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr unsigned BENCH_BUTTONS = 80;
constexpr unsigned BENCH_EDITS = 60;
constexpr unsigned BENCH_TEXTS = 60;
constexpr unsigned BENCH_CONTROLS = BENCH_BUTTONS + BENCH_EDITS + BENCH_TEXTS;
constexpr unsigned BENCH_COLUMNS = 10;
constexpr float BENCH_CELL_W = 150;
constexpr float BENCH_CELL_H = 44;

unsigned IAcceptAll(uint32_t, uint32_t, const void*)
{
    return 0;
}

// A temporary folder with the string file ("%str1%" as string 1).
const std::string& IFolder()
{
    static const std::string s_folder = []
    {
        char folder[] = "/tmp/uiskinbenchXXXXXX";
        const char* made = mkdtemp(folder);
        const std::string path = made ? made : "/tmp";
        const strfile::Bytes bytes =
            strfile::File({strfile::EmptyRecord(), strfile::RawRecord(u"%str1%")});
        if (FILE* f = fopen((path + "/strings.str").c_str(), "wb"))
        {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return path;
    }();
    return s_folder;
}

// The default archive changes only outside any property context.
void ISetDefaultArchive(HArchive archive)
{
    PropContext* context = PropContextGet();
    PropContextSet(nullptr);
    FileSetDefaultArchive(archive);
    PropContextSet(context);
}

// The kit's art in a data archive of the folder, the program's default archive while it lives.
struct IBenchArchive
{
    HArchive archive;

    IBenchArchive()
    {
        const std::string path = IFolder() + "/Vy.dat";
        unlink(path.c_str());
        archive = FileOpenArchive(ProgramPathOf(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                  nullptr, nullptr);
        if (!archive)
            return;
        for (const uicontent::ArtSpec& art : uicontent::Arts())
        {
            const std::vector<uint8_t> bytes = uicontent::ArtFile(art);
            if (HFile file = FileOpenArchiveId(archive, art.id, 0, FILE_OPEN_WRITE, nullptr))
            {
                FileWrite(file, bytes.data(), (unsigned)bytes.size());
                HandleClose(file);
            }
        }
        ISetDefaultArchive(archive);
    }
    ~IBenchArchive()
    {
        if (!archive)
            return;
        ISetDefaultArchive(HArchive());
        HandleClose(archive);
    }
};

std::vector<uint16_t> ICoded(const char16_t* text)
{
    const uint16_t* words = TextEncodeStringArgs(1, TEXT_PARAM_LITERAL_FIRST, text, 0);
    std::vector<uint16_t> coded;
    do
        coded.push_back(*words);
    while (*words++);
    TextRecycleBuffers();
    return coded;
}

// The frame system on an accepting device with the preferences and the controls started, the
// strings named to this thread's text context.
struct IBenchScene
{
    InteractivePropScope interactive;
    HGrDevice device;
    std::vector<std::vector<uint16_t>> coded;
    std::vector<CtlBtnCreateParam> captions;
    std::vector<unsigned> frames;

    IBenchScene()
    {
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, IAcceptAll);
        device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        FrameInitializeForTests(1920, 1080);
        PrefResetForTests();
        CtlStartup();
        const std::u16string strings = ProgramPathOf(IFolder() + "/strings.str");
        const char16_t* names[] = {strings.c_str()};
        TextSetDownloadFunc(nullptr, 16);
        TextSetLanguageFiles(0, 1, names);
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
        CtlShutdown();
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

    // The dialog and its controls, skinned or bare; then frames until the texts are decoded and
    // the art has loaded.
    void Build(bool skinned)
    {
        const float width = BENCH_COLUMNS * BENCH_CELL_W + 40;
        const float height = (BENCH_CONTROLS / BENCH_COLUMNS) * BENCH_CELL_H + 80;
        const unsigned dialog = FrameCreate(0, 0, 1, CtlDefDlgProc, 0, nullptr);
        FrameSetRect(dialog, {40, 40}, {width, height});
        if (skinned)
            FrameAddClass(dialog, UiCtlDlgFrameProc, 0x41);
        frames.push_back(dialog);
        coded.reserve(BENCH_CONTROLS + 1);
        captions.reserve(BENCH_BUTTONS);
        coded.push_back(ICoded(u"Options"));
        FrameSetTitle(dialog, coded.back().data());
        for (unsigned i = 0; i < BENCH_CONTROLS; ++i)
        {
            const float x = (float)(i % BENCH_COLUMNS) * BENCH_CELL_W;
            const float y = (float)(i / BENCH_COLUMNS) * BENCH_CELL_H;
            char text[32];
            snprintf(text, sizeof(text), "Control %u", i);
            const std::u16string wide(text, text + strlen(text));
            unsigned frame;
            if (i < BENCH_BUTTONS)
            {
                coded.push_back(ICoded(wide.c_str()));
                captions.push_back({coded.back().data()});
                frame = FrameCreate(dialog, skinned ? UI_BTN_STYLE_FRAMED : 0, i + 1,
                                    skinned ? UiCtlBtnFrameProc : CtlBtnProc,
                                    (uintptr_t)&captions.back(), nullptr);
            }
            else if (i < BENCH_BUTTONS + BENCH_EDITS)
            {
                frame = FrameCreate(dialog, 0, i + 1, skinned ? UiCtlEditFrameProc : CtlEditProc, 0,
                                    nullptr);
                CtlEditSetText(frame, wide.c_str());
            }
            else
            {
                coded.push_back(ICoded(wide.c_str()));
                frame = FrameCreate(dialog, 0, i + 1, skinned ? UiCtlTextFrameProc : CtlTextProc,
                                    (uintptr_t)coded.back().data(), nullptr);
            }
            FrameSetRect(frame, {x, y}, {BENCH_CELL_W - 10, BENCH_CELL_H - 8});
            frames.push_back(frame);
        }
        for (int i = 0; i < 200; ++i)
        {
            TextUpdate(16);
            Frame();
            if (!TextGetDecodeCounts(nullptr, nullptr) && i > 20)
                break;
            usleep(1000);
        }
        if (TextGetDecodeCounts(nullptr, nullptr))
            fprintf(stderr, "SkinnedDialogFrame: %u decodes did not complete\n",
                    TextGetDecodeCounts(nullptr, nullptr));
    }

    // Every frame's content goes; the next interface frame paints it all again.
    void Run(benchmark::State& state)
    {
        for (auto _ : state)
        {
            for (unsigned frame : frames)
                FrameClearContent(frame);
            Frame();
        }
        state.counters["controls"] = BENCH_CONTROLS;
        state.SetItemsProcessed((int64_t)state.iterations());
    }
};

void SkinnedDialogFrameOurs(benchmark::State& state)
{
    IBenchArchive archive;
    IBenchScene scene;
    scene.Build(true);
    scene.Run(state);
}

void SkinnedDialogFrameTheirs(benchmark::State& state)
{
    IBenchArchive archive;
    IBenchScene scene;
    scene.Build(false);
    scene.Run(state);
}

} // namespace

BENCHMARK(SkinnedDialogFrameOurs)->Name("SkinnedDialogFrame/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(SkinnedDialogFrameTheirs)
    ->Name("SkinnedDialogFrame/theirs")
    ->Unit(benchmark::kMicrosecond);
