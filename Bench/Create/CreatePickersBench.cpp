// The appearance step's portraits: the four pickers' 64 small figures (16 choices each of hair
// style, hair colour, face and skin colour, the picker's field varied on an otherwise fixed
// figure), each drawn into a 64 x 64 target of its own, as the pickers show them. Ours goes through
// the graphics core and the OpenGL ES 3 back end on llvmpipe (a pbuffer) the way a portrait is
// drawn: the target set, cleared with depth, the figure's model drawn with the portrait camera and
// the back buffer restored, the device flushed around it. Theirs is a plain OpenGL ES 3 program on
// its own context drawing the same boxes (transformed beforehand by the reference programs' camera)
// into 64 framebuffers. Both end with glFinish; portraits per second.
#include "Bench/Support/BenchPair.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/PropScope.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr unsigned kPickers = 4, kChoices = 16, kPortraits = kPickers * kChoices;
constexpr unsigned kSide = 64;
constexpr unsigned kParts = 4; // body, head, hair, brows
constexpr uint32_t kClear = 0xFF202830;
constexpr float kEye[3] = {0, -60, -68}, kTarget[3] = {0, 0, -68}, kUp[3] = {0, 0, -1};
constexpr float kFov = 0.6f, kFar = 500;

struct IBox
{
    float lo[3], hi[3];
    uint32_t argb;
};

// The figure of portrait `p`: picker p / 16 shows choice p % 16 of its field (0 hair style, 1 hair
// colour, 2 face, 3 skin colour), the other fields at their first choice. The world's z grows
// downward and the figure faces -y.
void IFigure(unsigned p, IBox out[kParts])
{
    unsigned field[kPickers] = {};
    field[p / kChoices] = p % kChoices;
    const unsigned style = field[0], hair = field[1], face = field[2], skin = field[3];
    const uint32_t hairArgb = 0xFF000000u | (40 + hair * 12) << 16 | (20 + hair * 8) << 8 | (10 + hair * 4);
    const uint32_t skinArgb = 0xFF000000u | (150 + skin * 6) << 16 | (110 + skin * 5) << 8 | (80 + skin * 4);
    const float hairTop = -80.0f - (float)(style % 5) * 1.5f;
    const float brow = 2.0f + (float)(face % 4);
    out[0] = {{-9, -4, -64}, {9, 4, -44}, 0xFF604030};
    out[1] = {{-6, -6, -78}, {6, 6, -64}, skinArgb};
    out[2] = {{-6.5f, -1, hairTop}, {6.5f, 6.5f, -72}, hairArgb};
    out[3] = {{-brow, -7, -73}, {brow, -6, -71}, 0xFF302020};
}

// ---- Ours -------------------------------------------------------------------------------------

struct IOurs
{
    InteractivePropScope scope;
    HGrDevice device;
    std::vector<HGrModel> models;
    std::vector<HGrTexture> targets;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    bool ok = false;

    IOurs()
    {
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
        device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        if (!device)
            return;
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, kSide);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, kSide);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceFlush(device);
        display = eglGetCurrentDisplay();
        surface = eglGetCurrentSurface(EGL_DRAW);
        context = eglGetCurrentContext();
        if (!(GrDeviceGetMetric(device, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS))
            return;
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        for (unsigned p = 0; p < kPortraits; ++p)
        {
            IBox boxes[kParts];
            IFigure(p, boxes);
            HGrGeoset geosets[kParts];
            HGrMaterial materials[kParts];
            for (unsigned b = 0; b < kParts; ++b)
            {
                const Vec3 lo = {boxes[b].lo[0], boxes[b].lo[1], boxes[b].lo[2]};
                const Vec3 hi = {boxes[b].hi[0], boxes[b].hi[1], boxes[b].hi[2]};
                geosets[b] = GrBuildBox(&lo, &hi);
                materials[b] = GrMaterialCreateSolidColor(&boxes[b].argb);
            }
            const HGrModel model = GrModelCreate(kParts, geosets, materials, nullptr, nullptr);
            GrModelSetTransform(model, 0);
            models.push_back(model);
            for (unsigned b = 0; b < kParts; ++b)
            {
                HandleClose(geosets[b]);
                HandleClose(materials[b]);
            }
            const HGrTexture target = GrTextureCreateRenderTarget({kSide, kSide}, 0);
            if (!target)
                return;
            targets.push_back(target);
        }
        ok = true;
    }
    ~IOurs()
    {
        for (HGrModel& m : models)
            HandleClose(m);
        for (HGrTexture& t : targets)
            HandleClose(t);
        if (device)
            HandleClose(device);
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
    }

    // One portrait into `target` (the back buffer when null), as a portrait of the interface is.
    void Portrait(unsigned p, HGrTexture target)
    {
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, kFov, kFar, 1.0f, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {kEye[0], kEye[1], kEye[2]}, {kTarget[0], kTarget[1], kTarget[2]},
                          {kUp[0], kUp[1], kUp[2]});
        GrModelUpdateFrustums(1, &models[p]);
        GrDeviceFlush(device);
        GrDeviceSetRenderTarget(device, target, 1, HGrTexture());
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &kClear);
        GrDeviceDrawModels(device, 1, &models[p], 0);
        if (target)
            GrDeviceSetRenderTarget(device, HGrTexture(), 1, HGrTexture());
        GrDeviceFlush(device);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }

    void All()
    {
        eglMakeCurrent(display, surface, surface, context);
        for (unsigned p = 0; p < kPortraits; ++p)
            Portrait(p, targets[p]);
        glFinish();
    }

    // The middle pixel of portrait p drawn into the back buffer (ARGB).
    uint32_t Middle(unsigned p)
    {
        eglMakeCurrent(display, surface, surface, context);
        Portrait(p, HGrTexture());
        std::vector<uint32_t> pixels(kSide * kSide);
        if (GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, kSide, kSide, pixels.data()) != 1)
            return 0;
        return pixels[kSide / 2 * kSide + kSide / 2];
    }
};

// ---- Theirs -----------------------------------------------------------------------------------

struct ITheirs
{
    CGlesContext gles;
    GLuint program = 0, array = 0, buffer = 0;
    GLuint framebuffers[kPortraits] = {}, textures[kPortraits] = {}, depths[kPortraits] = {};
    GLint first[kPortraits] = {};
    GLsizei count[kPortraits] = {};
    bool ok = false;

    ITheirs()
    {
        if (!gles.Ok() || !(program = GoldenLink(gles, GOLDEN_COLOUR_VERTEX, GOLDEN_COLOUR_FRAGMENT)))
            return;
        std::vector<float> all;
        for (unsigned p = 0; p < kPortraits; ++p)
        {
            CGoldenTriangles t({kEye[0], kEye[1], kEye[2]}, {kTarget[0], kTarget[1], kTarget[2]},
                               {kUp[0], kUp[1], kUp[2]}, kFov, 1.0, kFar);
            IBox boxes[kParts];
            IFigure(p, boxes);
            for (const IBox& b : boxes)
                t.Box({b.lo[0], b.lo[1], b.lo[2]}, {b.hi[0], b.hi[1], b.hi[2]}, b.argb);
            first[p] = (GLint)(all.size() / 7);
            count[p] = (GLsizei)(t.Data().size() / 7);
            all.insert(all.end(), t.Data().begin(), t.Data().end());
        }
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(all.size() * 4), all.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 28, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 28, (const void*)16);

        glGenFramebuffers(kPortraits, framebuffers);
        glGenTextures(kPortraits, textures);
        glGenRenderbuffers(kPortraits, depths);
        for (unsigned p = 0; p < kPortraits; ++p)
        {
            glBindTexture(GL_TEXTURE_2D, textures[p]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glBindRenderbuffer(GL_RENDERBUFFER, depths[p]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSide, kSide);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[p]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[p], 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depths[p]);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ok = true;
    }
    ~ITheirs()
    {
        if (!gles.MakeCurrent())
            return;
        glDeleteFramebuffers(kPortraits, framebuffers);
        glDeleteTextures(kPortraits, textures);
        glDeleteRenderbuffers(kPortraits, depths);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &array);
        glDeleteProgram(program);
    }

    void All()
    {
        gles.MakeCurrent();
        glUseProgram(program);
        glBindVertexArray(array);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glViewport(0, 0, kSide, kSide);
        glClearColor((kClear >> 16 & 0xFF) / 255.0f, (kClear >> 8 & 0xFF) / 255.0f, (kClear & 0xFF) / 255.0f, 1);
        glClearDepthf(1);
        for (unsigned p = 0; p < kPortraits; ++p)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[p]);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glDrawArrays(GL_TRIANGLES, first[p], count[p]);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }

    // The middle pixel of portrait p's framebuffer (ARGB), after All.
    uint32_t Middle(unsigned p)
    {
        gles.MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[p]);
        uint8_t rgba[4] = {};
        glReadPixels(kSide / 2, kSide / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return 0xFF000000u | (uint32_t)rgba[0] << 16 | (uint32_t)rgba[1] << 8 | rgba[2];
    }
};

// Within two steps a channel: the two sides round their colours apart.
bool ISameColour(uint32_t a, uint32_t b)
{
    for (unsigned shift = 0; shift < 24; shift += 8)
    {
        const int d = (int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF);
        if (d < -2 || d > 2)
            return false;
    }
    return true;
}

void BM_CreatePickers(benchmark::State& state)
{
    IOurs ours;
    if (!ours.ok)
    {
        state.SkipWithError("no OpenGL ES device with render targets");
        return;
    }
    ITheirs theirs;
    if (!theirs.ok)
    {
        state.SkipWithError("no plain OpenGL ES context");
        return;
    }
    // A round of each first (shaders compiled, targets touched); both must show the same head.
    ours.All();
    theirs.All();
    for (unsigned p : {0u, kPortraits - 1})
        if (!ISameColour(ours.Middle(p), theirs.Middle(p)))
        {
            state.SkipWithError("the two sides' portraits differ");
            return;
        }
    BenchInterleaved(
        state, kPortraits, BenchUnit::ITEMS, [&] { ours.All(); }, [&] { theirs.All(); });
}

} // namespace

BENCHMARK(BM_CreatePickers)->Name("CreatePickers")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
