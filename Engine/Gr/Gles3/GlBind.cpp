// The EGL binding: one display for the process, initialised on first need through the seam, and
// the two seams (window on the X11 connection, pbuffer of the surfaceless platform).
#include "Engine/Gr/Gles3/GlesLocal.h"

#include "Base/Os/OsX11.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstring>

namespace
{

EGLDisplay s_display = EGL_NO_DISPLAY;
uint32_t s_refCount = 0;
const GlSurfaceSeam* s_seam = nullptr;

EGLDisplay IGlPlatformDisplay(EGLenum platform, void* native)
{
    auto getDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getDisplay)
        return EGL_NO_DISPLAY;
    return getDisplay(platform, native, nullptr);
}

EGLDisplay IGlWindowDisplay()
{
    Display* x11 = OsX11GetDisplay();
    return x11 ? IGlPlatformDisplay(EGL_PLATFORM_X11_KHR, x11) : EGL_NO_DISPLAY;
}

EGLSurface IGlWindowSurface(EGLDisplay display, EGLConfig config, uintptr_t window, int, int)
{
    EGLNativeWindowType native = (EGLNativeWindowType)window;
    return eglCreateWindowSurface(display, config, native, nullptr);
}

EGLDisplay IGlSurfacelessDisplay()
{
    return IGlPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
}

EGLSurface IGlPbufferSurface(EGLDisplay display, EGLConfig config, uintptr_t, int width, int height)
{
    const EGLint attribs[] = {EGL_WIDTH, width > 0 ? width : 1, EGL_HEIGHT, height > 0 ? height : 1,
                              EGL_NONE};
    return eglCreatePbufferSurface(display, config, attribs);
}

// Mesa's software renderers (the renderer of virtual machines and of a server without a GPU) draw
// the frame inside the swap and then copy it to the server through the X connection.
bool IGlRendersInSoftware()
{
    static const bool s_software = []
    {
        const char* renderer = (const char*)glGetString(GL_RENDERER);
        return renderer && (!strncmp(renderer, "llvmpipe", 8) || !strncmp(renderer, "softpipe", 8));
    }();
    return s_software;
}

const GlSurfaceSeam s_windowSeam = {IGlWindowDisplay, EGL_WINDOW_BIT, true, IGlWindowSurface};
const GlSurfaceSeam s_pbufferSeam = {IGlSurfacelessDisplay, EGL_PBUFFER_BIT, false, IGlPbufferSurface};

int IGlBindInit()
{
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLDisplay display = IGlBindSeam()->getDisplay();
    if (display == EGL_NO_DISPLAY)
    {
        LogMsg(LOG_ERROR, "EGL display unavailable, error 0x%04x", (unsigned)eglGetError());
        return 0;
    }
    if (!eglInitialize(display, nullptr, nullptr))
    {
        LogMsg(LOG_ERROR, "eglInitialize failed, error 0x%04x", (unsigned)eglGetError());
        return 0;
    }
    s_display = display;
    return 1;
}

} // namespace

const GlSurfaceSeam* GlSurfaceSeamWindow() { return &s_windowSeam; }
const GlSurfaceSeam* GlSurfaceSeamPbuffer() { return &s_pbufferSeam; }

void GlDdiSetSurfaceSeam(const GlSurfaceSeam* seam)
{
    ASSERT(!s_refCount);
    if (seam != s_seam)
        s_display = EGL_NO_DISPLAY; // the next user initialises the other platform's display
    s_seam = seam;
}

const GlSurfaceSeam* IGlBindSeam() { return s_seam ? s_seam : &s_windowSeam; }

EGLDisplay IGlBindGetDisplay()
{
    if (s_display == EGL_NO_DISPLAY)
        IGlBindInit();
    return s_display;
}

int IGlBindAcquire()
{
    const int ok = IGlBindGetDisplay() != EGL_NO_DISPLAY;
    ++s_refCount;
    return ok;
}

void IGlBindRelease()
{
    ASSERT(s_refCount);
    if (!--s_refCount)
        s_display = EGL_NO_DISPLAY; // never terminated: other users of the display may remain
}

EGLDisplay GlEglAcquire()
{
    if (IGlBindAcquire())
        return IGlBindGetDisplay();
    IGlBindRelease();
    return EGL_NO_DISPLAY;
}

void GlEglRelease()
{
    IGlBindRelease();
}

const GlSurfaceSeam* GlEglSeam()
{
    return IGlBindSeam();
}

bool GlEglSwap(EGLDisplay display, EGLSurface surface)
{
    if (!IGlBindSeam()->usesWindow)
    {
        eglSwapBuffers(display, surface);
        return true;
    }
    // Nothing else calls the library on the connection meanwhile, and a server that went away
    // is found here rather than inside the swap. The frame is finished first where the swap would
    // draw it, so that the check comes right before the swap's first request.
    const OsX11Lock lock;
    if (OsX11IsDisplayLost())
        return false;
    if (IGlRendersInSoftware())
        glFinish();
    if (!OsX11CheckServer())
        return false;
    eglSwapBuffers(display, surface);
    return true;
}
