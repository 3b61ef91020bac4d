// "PregameFrame": one frame of character selection's graphics on the OpenGL ES 3 back end over
// llvmpipe (a 1280 x 800 pbuffer; run it under the X server the client would use): eight card
// portraits, each a character of the realm's content (body, head and legs) drawn into its own
// 128 x 128 render target as the card selector draws a portrait, then the fourth chapter's
// backdrop scene from the realm's store seen from in front of its stand point, through the
// post-processing frame, and the present; every portrait is drawn every frame, the selector's
// worst frame. Against it, the same frame's triangles and targets drawn by a plain OpenGL ES 3
// program (PregameReplay.h). The two alternate (Bench/Support/BenchPair.h); frames per second,
// both sides waiting for the pictures (glFinish).
//
// With PREGAME_BENCH_PICTURES set to a folder, the two pictures of the captured frame are
// written there as PregameOurs.ppm and PregameTheirs.ppm, to look at.
#include "Bench/Pregame/PregameReplay.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Bench/Support/BenchArchive.h"
#include "Bench/Support/BenchPair.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/PropScope.h"
#include "Tools/Content/Content.h"
#include "Vy/Ui/Pregame/UiChCardSelector.h"
#include "Vy/Ui/UiPregameBackdrop.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t FRAME_WIDTH = 1280, FRAME_HEIGHT = 800;
constexpr uint32_t FOURTH_SCENE = 3; // the "PregameScene" value of the fourth chapter
constexpr float FRAME_SECONDS = 1.0f / 30;
constexpr unsigned WARM_FRAMES = 30;
constexpr const char* CHARACTER_PARTS[] = {"model.body", "model.head", "model.legs"};
// The selection's view: in front of the stand at a character's chest height (smaller z is higher).
constexpr Vec3 EYE_FROM_STAND = {0, -260, -90};
constexpr Vec3 LOOK_FROM_STAND = {0, 0, -50};

Vec3 IOffset(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

void IWritePpm(const std::string& path, const std::vector<uint8_t>& rgb)
{
    if (FILE* file = fopen(path.c_str(), "wb"))
    {
        fprintf(file, "P6\n%u %u\n255\n", FRAME_WIDTH, FRAME_HEIGHT);
        fwrite(rgb.data(), 1, rgb.size(), file);
        fclose(file);
    }
}

struct IPregameFrame
{
    InteractivePropScope scope;
    std::unique_ptr<BenchArchive> archive = std::make_unique<BenchArchive>();
    HGrDevice device;
    PreEnvironment* scene = nullptr;
    std::vector<HModel> characters[UI_CH_CARDS_TARGETS];
    HGrTexture targets[UI_CH_CARDS_TARGETS];
    PregameReplay replay;
    bool ready = false;

    IPregameFrame()
    {
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, PregameReplay::Execute);
        device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        if (!device || !archive->IsOpen() || !Content())
            return;
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, FRAME_WIDTH);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, FRAME_HEIGHT);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        for (HGrTexture& target : targets)
            if (!(target = GrTextureCreateRenderTarget({UI_CH_CARDS_PORTRAIT_SIZE, UI_CH_CARDS_PORTRAIT_SIZE}, 0)))
                return;
        scene = PreEnvironmentCreate(FOURTH_SCENE);
        scene->Load();
        scene->Start();
        // The models load while the first frames draw.
        for (unsigned i = 0; i < WARM_FRAMES; ++i)
            Frame();
        replay.Arm();
        Frame();
        ready = replay.Captured() && replay.Prepare(FRAME_WIDTH, FRAME_HEIGHT);
    }
    ~IPregameFrame()
    {
        if (scene)
            scene->Release();
        for (std::vector<HModel>& parts : characters)
            for (HModel& model : parts)
                HandleCloseSafe(model);
        for (HGrTexture& target : targets)
            HandleCloseSafe(target);
        ModelFlushUnused();
        ModelResetForTests();
        MdlLoadResetForTests();
        HandleCloseSafe(device);
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
        archive.reset();
        ExeIoShutdown();
    }

    // The store's backdrop and character models, expanded as a download is, and its model
    // textures; a character for each card.
    bool Content()
    {
        std::vector<ContentRow> rows;
        std::string error;
        if (!ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &rows, &error))
            return false;
        for (const ContentRow& row : rows)
        {
            std::vector<uint8_t> bytes;
            bool character = false;
            for (const char* part : CHARACTER_PARTS)
                character = character || row.name == part;
            if (row.name.rfind("model.backdrop.", 0) == 0 || character)
            {
                if (!ContentWriteModel({}, row, &bytes, &error) ||
                    !MdlBloat(row.base, (unsigned)bytes.size(), bytes.data(), nullptr))
                    return false;
                if (!character)
                    continue;
                char16_t path[8];
                FileMakeArchivePath(row.base, path);
                for (std::vector<HModel>& parts : characters)
                    parts.push_back(ModelCreateFromFile(path, {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr));
            }
            else if (row.name.rfind("picture.texture.", 0) == 0)
            {
                if (!ContentWritePicture({}, row, &bytes, &error))
                    return false;
                archive->Put(row.base, bytes);
            }
        }
        return characters[0].size() == sizeof(CHARACTER_PARTS) / sizeof(CHARACTER_PARTS[0]);
    }

    // One frame of ours; rgb: when not null, receives the picture before it is presented.
    void Frame(std::vector<uint8_t>* rgb = nullptr)
    {
        for (unsigned card = 0; card < UI_CH_CARDS_TARGETS; ++card)
        {
            TArray<HGrModel> list{16};
            for (HModel model : characters[card])
                ModelUpdate(model, FRAME_SECONDS, &list, 0);
            UiChCardRenderPortrait(&list, HGrModel(), {0, 0, -60}, targets[card]);
        }
        Vec3 stand = {0, 0, 0};
        scene->StandPoint(&stand, nullptr);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 20000, (float)FRAME_WIDTH / FRAME_HEIGHT,
                                  GR_PERSPECTIVE_HORIZONTAL);
        scene->Render(FRAME_SECONDS, IOffset(stand, EYE_FROM_STAND), IOffset(stand, LOOK_FROM_STAND));
        if (rgb)
        {
            std::vector<uint32_t> argb((size_t)FRAME_WIDTH * FRAME_HEIGHT);
            GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, FRAME_WIDTH, FRAME_HEIGHT, argb.data());
            rgb->clear();
            for (uint32_t p : argb)
                rgb->insert(rgb->end(), {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p});
        }
        GrDevicePresent(device);
        glFinish();
    }

    // Both pictures of a frame, when asked for.
    void Pictures()
    {
        const char* folder = getenv("PREGAME_BENCH_PICTURES");
        if (!folder)
            return;
        std::vector<uint8_t> ours, theirs, rgba((size_t)FRAME_WIDTH * FRAME_HEIGHT * 4);
        Frame(&ours);
        replay.Draw(rgba.data());
        for (uint32_t y = FRAME_HEIGHT; y-- > 0;)
            for (uint32_t x = 0; x < FRAME_WIDTH; ++x)
                theirs.insert(theirs.end(), &rgba[((size_t)y * FRAME_WIDTH + x) * 4],
                              &rgba[((size_t)y * FRAME_WIDTH + x) * 4 + 3]);
        IWritePpm(std::string(folder) + "/PregameOurs.ppm", ours);
        IWritePpm(std::string(folder) + "/PregameTheirs.ppm", theirs);
    }
};

void PregameFrame(benchmark::State& state)
{
    static IPregameFrame* s_frame = nullptr;
    if (!s_frame)
    {
        s_frame = new IPregameFrame;
        atexit([] { delete s_frame; });
        if (s_frame->ready)
        {
            printf("PregameFrame: %u draws, %u triangles, %u render targets, %u pre-transformed draws left out\n",
                   s_frame->replay.Draws(), s_frame->replay.Triangles(), s_frame->replay.Targets(),
                   s_frame->replay.SkippedTransformed());
            fflush(stdout);
            s_frame->Pictures();
        }
    }
    if (!s_frame->ready)
    {
        state.SkipWithError("no OpenGL ES 3 device, content or captured frame");
        return;
    }
    BenchInterleaved(
        state, 1, BenchUnit::ITEMS, [&] { s_frame->Frame(); }, [&] { s_frame->replay.Draw(); });
}

} // namespace

BENCHMARK(PregameFrame)->Name("PregameFrame")->UseManualTime()->Unit(benchmark::kMillisecond);
