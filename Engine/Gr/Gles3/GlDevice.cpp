// The device: open and close, the surface and its re-creation, applying device changes, window
// events and the present.
#include "Engine/Gr/Gles3/GlesLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Window/X11/GrWindow.h"

#include <cstring>

namespace
{

// Set while IGlDeviceUpdate or IGlDeviceClose runs. Window events that arrive meanwhile are not
// recorded as size or position changes, and a display change is put off. The flag is shared by all
// devices of the process.
uint32_t s_updating = 0;

// Masks tested against the update's change bits; they overlap, so one bit can trigger several
// steps. GL_CHANGES_DISPLAY (0x2005) shares 0x2000 with the window, clip, cursor and viewport
// masks, so a display change runs all four, but neither the shader nor the detail steps.
constexpr uint32_t GL_CHANGES_WINDOW = 0x2B8D;
constexpr uint32_t GL_CHANGES_MOVE = 0x400;
constexpr uint32_t GL_CHANGES_CLIP = 0x2082;
constexpr uint32_t GL_CHANGES_CURSOR = 0x2080;
constexpr uint32_t GL_CHANGES_VIEWPORT = 0x42080;
constexpr uint32_t GL_CHANGES_SHADERS = 0x24000;
constexpr uint32_t GL_CHANGE_SHADER_DETAIL = 0x1000;
constexpr uint32_t GL_CHANGE_TEXTURE_DETAIL = 0x8000;
constexpr uint32_t GL_CHANGES_DISPLAY = 0x2005;

uint32_t IGlMetric(const GlDeviceContext* context, uint32_t metric, uint32_t fallback)
{
    const DdiCallbacks& callbacks = IGlCallbacks();
    uint32_t value = fallback;
    // When the callback is missing or reports failure, anything it wrote to value is dropped in
    // favour of the fallback.
    if (!callbacks.deviceGetMetric || !callbacks.deviceGetMetric(context->deviceIndex, metric, &value))
        return fallback;
    return value;
}

// Writes to the metrics of the current devMode, so the mode must be settled before this is called.
// raise is 1 for changes that come from window events and 0 for values the device sets itself.
void IGlSetMetric(const GlDeviceContext* context, uint32_t metric, uint32_t value, int raise)
{
    const DdiCallbacks& callbacks = IGlCallbacks();
    if (callbacks.deviceSetModeMetric)
        callbacks.deviceSetModeMetric(context->deviceIndex, context->devMode, metric, value, raise);
}

void IGlDeviceWindowEvent(const Win32WindowEvent& event, void* userData);

// Settles the window's rectangle and stores it in the metrics without moving anything;
// IGlMoveWindow then reads it back. With a client area at 100,100 and metrics of 1024 by 768, the
// requested rectangle is 100,100 to 1124,868.
void IGlPlaceWindow(GlDeviceContext* context)
{
    Win32WindowRect rect = {};
    context->devWindow->GetClientScreenRect(&rect);
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    if (context->devMode == GR_MODE_WINDOWED)
    {
        // Positions travel as unsigned values and are cast back, so a left edge of -8 survives the
        // trip.
        rect.left = (int32_t)IGlMetric(context, GR_METRIC_WINDOW_X, (uint32_t)rect.left);
        rect.top = (int32_t)IGlMetric(context, GR_METRIC_WINDOW_Y, (uint32_t)rect.top);
    }
    width = (int32_t)IGlMetric(context, GR_METRIC_WIDTH, (uint32_t)width);
    height = (int32_t)IGlMetric(context, GR_METRIC_HEIGHT, (uint32_t)height);
    Win32WindowRect requested = {rect.left, rect.top, rect.left + width, rect.top + height};
    if (context->devMode == GR_MODE_WINDOWED)
        context->devWindow->FitRect(&requested, requested, false);
    // FitRect may have changed the rectangle, so the adjusted one is stored; the move and the
    // surface creation both take their size from these metrics.
    IGlSetMetric(context, GR_METRIC_WINDOW_X, (uint32_t)requested.left, 0);
    IGlSetMetric(context, GR_METRIC_WINDOW_Y, (uint32_t)requested.top, 0);
    IGlSetMetric(context, GR_METRIC_WIDTH, (uint32_t)(requested.right - requested.left), 0);
    IGlSetMetric(context, GR_METRIC_HEIGHT, (uint32_t)(requested.bottom - requested.top), 0);
}

void IGlMoveWindow(GlDeviceContext* context)
{
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    const int32_t x = (int32_t)IGlMetric(context, GR_METRIC_WINDOW_X, 0);
    const int32_t y = (int32_t)IGlMetric(context, GR_METRIC_WINDOW_Y, 0);
    // A fullscreen window must sit at the origin, so other stored coordinates are a caller's
    // error.
    if (context->devMode == GR_MODE_FULLSCREEN)
    {
        ASSERT(!x);
        ASSERT(!y);
    }
    context->devWindow->MoveClient(x, y, (int32_t)IGlMetric(context, GR_METRIC_WIDTH, 0),
                                   (int32_t)IGlMetric(context, GR_METRIC_HEIGHT, 0));
}

void IGlDestroySurface(GlDeviceContext* context)
{
    if (context->devSurface == EGL_NO_SURFACE)
        return;
    EGLDisplay display = IGlBindGetDisplay();
    // EGL puts off destroying a surface that is still current, and the window could not take a new
    // one until then. The context itself survives, but GL calls have no target until a surface is
    // made current again.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(display, context->devSurface);
    context->devSurface = EGL_NO_SURFACE;
    context->surfaceWidth = context->surfaceHeight = 0;
}

bool IGlHasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = (const char*)glGetStringi(GL_EXTENSIONS, (GLuint)i);
        if (extension && !strcmp(extension, name))
            return true;
    }
    return false;
}

// False, with the EGL error logged and no surface left, when the surface cannot be created or
// made current.
bool IGlDeviceCreateSurface(GlDeviceContext* context)
{
    EGLDisplay display = IGlBindGetDisplay();
    // Buffers and vertex arrays are deleted while the old surface is still current, since
    // IGlDestroySurface unbinds the context and GL deletes would then have no effect.
    if (IGlDeviceReady(context))
        IGlBufferDestroyAll(context);
    IGlDestroySurface(context);
    const GlSurfaceSeam* seam = IGlBindSeam();
    const uintptr_t window = context->devWindow ? context->devWindow->GetHandle() : 0;
    const int width = (int)IGlMetric(context, GR_METRIC_WIDTH, 0);
    const int height = (int)IGlMetric(context, GR_METRIC_HEIGHT, 0);
    // The pbuffer seam uses the size and ignores the window handle; the window seam does the
    // reverse. The real size is therefore queried below.
    context->devSurface = seam->createSurface(display, context->config, window, width, height);
    if (context->devSurface == EGL_NO_SURFACE)
    {
        LogMsg(LOG_ERROR, "GlES surface creation failed, EGL error 0x%04x", (unsigned)eglGetError());
        return false;
    }
    if (!eglMakeCurrent(display, context->devSurface, context->devSurface, context->devContext))
    {
        LogMsg(LOG_ERROR, "GlES eglMakeCurrent failed, EGL error 0x%04x", (unsigned)eglGetError());
        eglDestroySurface(display, context->devSurface);
        context->devSurface = EGL_NO_SURFACE;
        return false;
    }
    eglQuerySurface(display, context->devSurface, EGL_WIDTH, &context->surfaceWidth);
    eglQuerySurface(display, context->devSurface, EGL_HEIGHT, &context->surfaceHeight);

    // Drains errors left by earlier calls, so that a later check, such as the one in CreateBuffer,
    // does not take them for its own.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // A limit of 1 means no anisotropic filtering and stays when the extension is absent. It must
    // be known before state.Reset, which receives it.
    context->maxAnisotropy = 1.0f;
    if (IGlHasExtension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */, &context->maxAnisotropy);
    context->boundFramebuffer = 0;

    const DdiCallbacks& callbacks = IGlCallbacks();
    // Video memory is reported for all three modes, so this bypasses IGlSetMetric, which writes
    // just the current one.
    if (callbacks.deviceSetModeMetric)
        for (uint32_t mode = 0; mode < 3; ++mode)
            callbacks.deviceSetModeMetric(context->deviceIndex, mode, 25, GL_VIDEO_MEMORY, 0);
    IGlSetMetric(context, GR_METRIC_CAPS, context->caps, 0);
    context->state.Reset(context->maxAnisotropy);
    // Created once and kept when the surface is made again, since the context outlives its
    // surfaces.
    if (!context->shaderCache)
        context->shaderCache = new CGlShaderCache;
    IGlTextureDetectFormats(context);
    context->activeUnit = 0;
    return true;
}

void IGlDeviceWindowEvent(const Win32WindowEvent& event, void* userData)
{
    GlDeviceContext* context = (GlDeviceContext*)userData;
    switch (event.event)
    {
    case GR_WINDOW_EVENT_DESTROY:
        // The window is going away by itself, so the pointer is dropped here; later updates on the
        // window seam then return early.
        context->devWindow = nullptr;
        context->devMode = GR_MODE_HIDDEN;
        break;
    case GR_WINDOW_EVENT_MOVE:
        if (!s_updating && context->devWindow && !context->devWindow->IsMinimized())
        {
            // The cast through int16_t restores the sign: 0xFFF8 is stored as -8, not 65528.
            IGlSetMetric(context, GR_METRIC_WINDOW_X, (uint32_t)(int16_t)event.a, 1);
            IGlSetMetric(context, GR_METRIC_WINDOW_Y, (uint32_t)(int16_t)event.b, 1);
        }
        break;
    case GR_WINDOW_EVENT_SIZE:
        if (!s_updating)
        {
            IGlSetMetric(context, GR_METRIC_WIDTH, (uint32_t)event.a, 1);
            IGlSetMetric(context, GR_METRIC_HEIGHT, (uint32_t)event.b, 1);
        }
        break;
    case GR_WINDOW_EVENT_DISPLAY_CHANGE:
        if (context->devMode != GR_MODE_WINDOWED)
            break;
        // IGlDeviceUpdate asserts that it is not nested, so the bits wait in pendingChanges for
        // the next update.
        if (s_updating)
            context->pendingChanges = GL_CHANGES_DISPLAY;
        else
            IGlDeviceUpdate(context, GL_CHANGES_DISPLAY);
        break;
    default:
        break;
    }
}

} // namespace

bool IGlDeviceReady(const GlDeviceContext* context)
{
    return context && context->devContext != EGL_NO_CONTEXT && context->devSurface != EGL_NO_SURFACE;
}

// Makes the window and the EGL context but no surface. The device becomes ready with the first
// IGlDeviceUpdate that carries window bits; until then draws and presents return DDI_NO_DEVICE.
unsigned IGlDeviceOpen(GlDeviceContext* context, const DdiCmdOpen& cmd)
{
    if (!IGlBindAcquire())
        return DDI_NO_API;
    if (cmd.adapter != 0)
        return DDI_NO_DEVICE;
    context->caps = GL_DEVICE_CAPS;
    const GlSurfaceSeam* seam = IGlBindSeam();
    if (seam->usesWindow)
    {
        const DdiCallbacks& callbacks = IGlCallbacks();
        const char* title = callbacks.deviceGetTitle ? callbacks.deviceGetTitle(context->deviceIndex) : "";
        context->devWindow = Win32WindowCreate(title, 0, IGlDeviceWindowEvent, context);
        if (!context->devWindow)
            return DDI_NO_DEVICE;
    }
    context->viewport[2] = context->viewport[3] = 1.0f;
    context->frameCounter = 1;
    context->frustumId = DDI_INVALID_ID;
    context->cursorTextureId = DDI_INVALID_ID;
    context->devRenderTarget = DDI_INVALID_ID;
    context->devMode = GR_MODE_WINDOWED;
    context->maxSkinningMatrices = GL_MAX_SKINNING_MATRICES;

    EGLDisplay display = IGlBindGetDisplay();
    // The sizes are minimums to EGL, and the surface type comes from the seam, so the chosen
    // config suits the surfaces that seam creates.
    const EGLint attribs[] = {EGL_SURFACE_TYPE, seam->surfaceBit,
                              EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                              EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER,
                              EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                              EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig can succeed and still find no config, hence the test of count.
    if (eglChooseConfig(display, attribs, &context->config, 1, &count) && count == 1)
    {
        const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        context->devContext = eglCreateContext(display, context->config, EGL_NO_CONTEXT, contextAttribs);
        if (context->devContext != EGL_NO_CONTEXT)
            return DDI_OK;
    }
    LogMsg(LOG_ERROR, "GlES device creation failed, EGL error 0x%04x", (unsigned)eglGetError());
    if (context->devWindow)
        context->devWindow->Destroy();
    context->devWindow = nullptr;
    return DDI_NO_DEVICE;
}

unsigned IGlDeviceUpdate(GlDeviceContext* context, uint32_t bits)
{
    // On the window seam a missing window means it was destroyed, so there is nothing to update.
    // The pbuffer seam never has one and carries on.
    if (!context->devWindow && IGlBindSeam()->usesWindow)
        return DDI_OK;
    if (context->devContext == EGL_NO_CONTEXT)
        return DDI_NO_DEVICE;
    bits |= context->pendingChanges;
    context->pendingChanges = 0;
    ASSERT(!s_updating);
    s_updating = 1;

    const DdiCallbacks& callbacks = IGlCallbacks();
    uint32_t mode = context->devMode;
    if (callbacks.deviceGetMode)
        callbacks.deviceGetMode(context->deviceIndex, &mode);
    // The mode is stored before any metric is written, because IGlSetMetric files values under it.
    context->devMode = mode;
    if (callbacks.deviceSetMode)
        callbacks.deviceSetMode(context->deviceIndex, mode, 0);

    unsigned result = DDI_OK;
    Win32Window* window = context->devWindow;
    if ((bits & GR_DIRTY_TITLE) && window && callbacks.deviceGetTitle)
        window->SetTitle(callbacks.deviceGetTitle(context->deviceIndex));
    // A minimised window keeps its surface as it is, though the move branch below can still run
    // for it.
    if ((bits & GL_CHANGES_WINDOW) && !(window && window->IsMinimized()))
    {
        if (window)
        {
            const uintptr_t parent =
                callbacks.deviceGetParentWindow ? callbacks.deviceGetParentWindow(context->deviceIndex) : 0;
            // Style, placement and move come before the surface, so that it is created on a window
            // that already has its final size.
            window->SetStyle(mode, IGlMetric(context, GR_METRIC_WINDOW_STYLE, 0), parent);
            IGlPlaceWindow(context);
            IGlMoveWindow(context);
        }
        // A failure is remembered, not returned at once: the remaining steps still run, and the
        // viewport step checks readiness itself.
        if (!IGlDeviceCreateSurface(context))
            result = DDI_NO_DEVICE;
        if (window)
            window->Show();
    }
    else if ((bits & GL_CHANGES_MOVE) && window)
    {
        IGlPlaceWindow(context);
        IGlMoveWindow(context);
    }

    if (bits & GL_CHANGES_CLIP)
    {
        context->clipPlanes = context->storedClipPlanes.Count();
        // The invalid id stops the old frustum from passing for current after the clip planes
        // change.
        context->frustumId = DDI_INVALID_ID;
    }
    if (bits & GL_CHANGES_CURSOR)
        IGlDeviceApplyCursor(context);
    if ((bits & GL_CHANGES_VIEWPORT) && IGlDeviceReady(context))
        IGlDeviceApplyViewport(context);
    if (bits & GL_CHANGES_SHADERS)
    {
        // The samplers of the compiled passes follow the filter setting: rebuilt on demand.
        context->trilinear = IGlMetric(context, 14, 0) != 0;
        IGlShaderDestroyAll(context);
    }
    if (bits & GL_CHANGE_SHADER_DETAIL)
        context->shaderDetail = IGlMetric(context, GR_METRIC_MATERIAL_LEVEL, 3);
    if (bits & GL_CHANGE_TEXTURE_DETAIL)
        context->textureDetail = IGlMetric(context, 13, 0);
    // Nothing between setting and clearing the flag returns early; a return added there would
    // leave it set, and the next update would assert.
    s_updating = 0;
    return result;
}

// Takes the full path of IGlDeviceCreateSurface, so all buffers are dropped and geosets upload
// again at their next draw.
unsigned IGlDeviceReset(GlDeviceContext* context)
{
    if (context->devSurface == EGL_NO_SURFACE)
        return DDI_NO_DEVICE;
    IGlDeviceCreateSurface(context);
    return DDI_OK;
}

unsigned IGlDevicePresent(GlDeviceContext* context, const DdiCmdPresent& cmd)
{
    if (!IGlDeviceReady(context))
        return DDI_NO_DEVICE;
    // Skipping the swap does not skip the end of the frame: buffers and counters advance either
    // way.
    if (!cmd.resetNotified)
        GlEglSwap(IGlBindGetDisplay(), context->devSurface);
    IGlBufferFrameEnd(context);
    // Zero is never a frame number: a wrap goes on to 1, the value IGlDeviceOpen starts with.
    if (++context->frameCounter == 0)
        context->frameCounter = 1;
    context->bytesThisFrame = 0;
    return DDI_OK;
}

unsigned IGlDeviceGetWindow(GlDeviceContext* context, const DdiCmdGetWindow& cmd)
{
    // A null context or a missing window yields handle 0, still with DDI_OK.
    if (cmd.window)
        *cmd.window = context && context->devWindow ? context->devWindow->GetHandle() : 0;
    return DDI_OK;
}

unsigned IGlDeviceDestroyWindow(GlDeviceContext* context)
{
    if (context && context->devWindow)
    {
        // The surface is built on the window, so it goes first.
        IGlDestroySurface(context);
        context->devWindow->Destroy();
        context->devWindow = nullptr; // the destroyed event may already have cleared it
        context->devMode = GR_MODE_HIDDEN;
    }
    return DDI_OK;
}

// Tears down in reverse order of dependence: GL objects while the context is current, then
// surface, context, window and finally the hold on the display.
unsigned IGlDeviceClose(GlDeviceContext* context)
{
    if (!context)
        return DDI_OK;
    ASSERT(!s_updating);
    s_updating = 1;
    // Fetched before the release at the end, which forgets the display when this was its last
    // user.
    EGLDisplay display = IGlBindGetDisplay();
    // GL deletes need a current context. Without a surface they are skipped, and the context,
    // which shares its objects with no other, takes its GL objects with it.
    if (IGlDeviceReady(context))
    {
        context->devRenderTarget = DDI_INVALID_ID;
        IGlTextureDestroyAll(context);
        IGlBufferDestroyAll(context);
        context->state.Destroy();
        IGlShaderDestroyAll(context);
        delete context->shaderCache;
        context->shaderCache = nullptr;
        if (context->framebuffer)
            glDeleteFramebuffers(1, &context->framebuffer);
    }
    IGlDestroySurface(context);
    if (context->devContext != EGL_NO_CONTEXT)
        eglDestroyContext(display, context->devContext);
    context->devContext = EGL_NO_CONTEXT;
    if (context->devWindow)
    {
        // Events still queued for the window must not reach the context that goes now.
        context->devWindow->m_callback = nullptr;
        context->devWindow->Destroy();
        context->devWindow = nullptr;
    }
    s_updating = 0;
    IGlBindRelease();
    return DDI_OK;
}
