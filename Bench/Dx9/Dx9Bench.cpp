// The Direct3D 9 back end on its layer against the OpenGL ES 3 back end, on the scene of the
// GlesScene benchmark (GlesBenchScene.h): 2,000 draws of 200 textured geosets with 8 materials, two
// directional lights and fog, into 256x256. Ours is the frame through Dx9DdiExecute, whose calls
// the layer turns into OpenGL ES, ended by the present that ends its scene (into a pbuffer: no copy
// to a window); theirs the same frame through GlDdiExecute. Each side ends its frame with glFinish
// on its own context; the sides alternate within every iteration. Frames per second.
#include "Bench/Gles/GlesBenchScene.h"
#include "Bench/Support/BenchPair.h"
#include "Engine/Gr/Dx9/Dx9.h"
#include "Engine/Gr/Gles3/Gles3.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

namespace
{

using namespace gles_scene;

struct Sides
{
    bool ok = false;
    CDdiWriter frame, dx9Frame; // the Direct3D 9 frame ends with a present, which ends its scene
    EGLDisplay glesDisplay = EGL_NO_DISPLAY;
    EGLSurface glesSurface = EGL_NO_SURFACE;
    EGLContext glesContext = EGL_NO_CONTEXT;

    Sides()
    {
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        IWriteFrame(&frame);
        IWriteFrame(&dx9Frame);
        dx9Frame.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
        CDdiWriter open;
        IWriteOpen(&open);
        // Each back end makes its textures in the first frame, in the format it takes.
        s_format = 0;
        if (Dx9DdiExecute(0, open.Bytes(), open.Data()) ||
            Dx9DdiExecute(0, dx9Frame.Bytes(), dx9Frame.Data()))
            return;
        s_format = 24;
        if (GlDdiExecute(0, open.Bytes(), open.Data()))
            return;
        glesDisplay = eglGetCurrentDisplay();
        glesSurface = eglGetCurrentSurface(EGL_DRAW);
        glesContext = eglGetCurrentContext();
        ok = GlDdiExecute(0, frame.Bytes(), frame.Data()) == DDI_RESULT_OK;
    }
    ~Sides()
    {
        CDdiWriter close;
        close.AddEmpty(DDI_CMD_CLOSE);
        Dx9DdiExecute(0, close.Bytes(), close.Data());
        GlDdiExecute(0, close.Bytes(), close.Data());
    }
};

void BM_Dx9Scene(benchmark::State& state)
{
    static Sides* s_sides = new Sides;
    if (!s_sides->ok)
    {
        state.SkipWithError("no device");
        return;
    }
    Sides& sides = *s_sides;
    BenchInterleaved(
        state, 1, BenchUnit::ITEMS,
        [&]
        {
            // The layer makes its own context current for its scene.
            Dx9DdiExecute(0, sides.dx9Frame.Bytes(), sides.dx9Frame.Data());
            glFinish();
        },
        [&]
        {
            eglMakeCurrent(sides.glesDisplay, sides.glesSurface, sides.glesSurface,
                           sides.glesContext);
            GlDdiExecute(0, sides.frame.Bytes(), sides.frame.Data());
            glFinish();
        });
}

} // namespace

BENCHMARK(BM_Dx9Scene)->Name("Dx9Scene")->UseManualTime()->Unit(benchmark::kMillisecond);
