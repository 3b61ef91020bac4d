// The frame commands: clear, clip planes, cursor, fog, height haze, read back, render target and
// viewport.
#include "Engine/Gr/Gles3/GlesLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Ddi/DdiTexture.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Window/X11/GrWindow.h"

#include <cmath>
#include <cstring>

// Carries out frame-level device commands against a GlDeviceContext. Commands that touch GL first
// check that the device is ready, while cursor, fog, haze and clip-plane commands store or forward
// state without that check. The context is the shared memory between calls: the chosen render
// target decides the size used for read back and viewport, and the framebuffer and depth fields
// record what GL currently has bound. Cursor and viewport settings are stored first and pushed by
// separate apply functions, so they can be applied again from the stored values.
unsigned IGlDeviceClear(GlDeviceContext* context, const DdiCmdClear& cmd)
{
    if (!IGlDeviceReady(context))
        return DDI_NO_DEVICE;
    GLbitfield bits = 0;
    if (cmd.flags & 1)
    {
        const uint32_t c = cmd.color;
        // The colour is packed with alpha in the top byte, then red, green and blue. For example,
        // 0x80FF0000 gives red 1.0, green 0, blue 0 and alpha 128/255, about 0.5.
        glClearColor((float)((c >> 16) & 0xFF) / 255.0f, (float)((c >> 8) & 0xFF) / 255.0f,
                     (float)(c & 0xFF) / 255.0f, (float)(c >> 24) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (cmd.flags & 2)
    {
        ASSERT(!context->depthDisabled);
        GLboolean depthWrites = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        // glClear obeys the depth write mask, so with writes off the depth clear would do nothing.
        // The mask stays on afterwards, and drawDepthWrite is set to match.
        if (!depthWrites)
            glDepthMask(GL_TRUE);
        context->drawDepthWrite = 1;
        bits |= GL_DEPTH_BUFFER_BIT;
        // Zero means the default framebuffer is bound; clearing its depth drops the remembered
        // render target depth.
        if (!context->boundFramebuffer)
            context->rtDepthTexture = context->rtDepthWidth = context->rtDepthHeight = 0;
    }
    if (cmd.flags & 4)
    {
        ASSERT(!context->depthDisabled);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    return DDI_OK;
}

unsigned IGlDeviceSetClipPlanes(GlDeviceContext* context, const DdiCmdSetClipPlanes& cmd)
{
    if (context->devContext == EGL_NO_CONTEXT)
        return DDI_NO_DEVICE;
    context->storedClipPlanes.SetCount(0);
    // The planes sit directly behind the command struct, four floats each, so the sender must
    // supply 4 * count floats there. Plane 2 starts at float 8.
    const float* planes = (const float*)(&cmd + 1);
    for (uint32_t i = 0; i < cmd.count; ++i)
    {
        GlClipPlane plane;
        memcpy(plane.plane, planes + 4 * i, sizeof(plane.plane));
        context->storedClipPlanes.Add(plane);
    }
    // Without applyNow the planes are only stored, and the active count keeps its earlier value.
    if (cmd.applyNow)
    {
        context->clipPlanes = cmd.count;
        context->frustumId = DDI_INVALID_ID;
    }
    return DDI_OK;
}

void IGlDeviceApplyCursor(GlDeviceContext* context)
{
    Win32Window* window = context->devWindow;
    if (!window)
        return;
    if (context->cursorTextureId == DDI_INVALID_ID)
    {
        window->DestroyCursor();
        return;
    }
    // Room for 32 * 32 = 1024 pixels, one alpha byte and one 32-bit colour each. The buffers are
    // static, so every call shares them.
    static uint8_t s_alpha[32 * 32];
    static uint32_t s_color[32 * 32];
    if (DdiCursorImage(IGlCallbacks(), context->cursorTextureId, true, s_alpha, (uint8_t*)s_color,
                       "GlES"))
        window->SetCursorImage(0, s_color, s_alpha, context->cursorHotSpot[0],
                               context->cursorHotSpot[1]);
    else
        window->DestroyCursor();
}

unsigned IGlDeviceSetCursor(GlDeviceContext* context, const DdiCmdSetCursor& cmd)
{
    // Stored before applying, so the choice is kept even when there is no window yet.
    context->cursorTextureId = cmd.textureId;
    context->cursorHotSpot[0] = cmd.hotSpotX;
    context->cursorHotSpot[1] = cmd.hotSpotY;
    IGlDeviceApplyCursor(context);
    return DDI_OK;
}

unsigned IGlDeviceSetFog(GlDeviceContext* context, const DdiCmdSetFog& cmd)
{
    DdiFogSet(context, cmd);
    return DDI_OK;
}

unsigned IGlDeviceSetHeightHaze(GlDeviceContext* context, const DdiCmdSetDepthRange& cmd)
{
    DdiFogSetHeightHaze(context, cmd);
    return DDI_OK;
}

void IGlDeviceTargetSize(const GlDeviceContext* context, int32_t* width, int32_t* height)
{
    // Falls back to the surface size both when no target is set and when the target's texture
    // can't be found.
    if (const GlTexture* t = context->devRenderTarget != DDI_INVALID_ID ? IGlTextureFind(context, context->devRenderTarget)
                                                                         : nullptr)
    {
        *width = (int32_t)t->width;
        *height = (int32_t)t->height;
        return;
    }
    *width = context->surfaceWidth;
    *height = context->surfaceHeight;
}

unsigned IGlDeviceReadPixels(GlDeviceContext* context, const DdiCmdReadPixels& cmd)
{
    if (!IGlDeviceReady(context))
        return DDI_NO_DEVICE;
    int32_t width = 0, height = 0;
    IGlDeviceTargetSize(context, &width, &height);
    // Widening before the multiply keeps the product out of 32-bit arithmetic on 64-bit builds. A
    // 1920 by 1080 target needs 8,294,400 bytes.
    const size_t bytes = (size_t)width * (size_t)height * 4;
    void* bits = ALLOC(bytes ? bytes : 4);
    // Each row is width * 4 bytes, already a multiple of four, so no padding is added and the
    // pitch passed to the callback holds.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bits);
    // GL's rows run bottom-up; the receiver wants the top row first.
    void* levels[1] = {bits};
    GrImageFlip(levels, GR_FORMAT_ABGR8888, Coord2u{(uint32_t)width, (uint32_t)height}, 1, GR_IMAGE_FLIP_Y);
    // The buffer is freed right after this call, so the callback must finish with the pixels
    // before it returns.
    if (cmd.copy)
        cmd.copy(cmd.bits, cmd.format, cmd.width, cmd.height, bits, GR_FORMAT_ABGR8888, (uint32_t)width,
                 (uint32_t)height, (uint32_t)width * 4);
    FREE(bits);
    return DDI_OK;
}

unsigned IGlDeviceSetRenderTarget(GlDeviceContext* context, const DdiCmdSetRenderTarget& cmd)
{
    if (!IGlDeviceReady(context))
        return DDI_NO_DEVICE;
    context->devRenderTarget = cmd.colorTextureId;
    if (cmd.colorTextureId != DDI_INVALID_ID)
    {
        GlTexture* color = nullptr;
        uint32_t depthName = 0;
        const unsigned result =
            IGlTextureGetSurface(context, cmd.colorTextureId, cmd.useDepthBuffer != 0, &color, &depthName);
        if (result != DDI_OK)
            return result;
        if (!context->framebuffer)
            glGenFramebuffers(1, &context->framebuffer);
        // Skips the bind when ours is already current; this relies on boundFramebuffer being
        // updated with every bind.
        if (context->boundFramebuffer != context->framebuffer)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, context->framebuffer);
            context->boundFramebuffer = context->framebuffer;
        }
        context->depthDisabled = cmd.useDepthBuffer == 0;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color->texture, 0);
        // A depthName of 0 detaches whatever depth and stencil texture an earlier target left on
        // this shared framebuffer.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthName, 0);
        if (cmd.useDepthBuffer)
        {
            context->rtDepthTexture = depthName;
            context->rtDepthWidth = color->width;
            context->rtDepthHeight = color->height;
        }
        // A texture target starts with its full area as viewport; the stored fractions are not
        // used here.
        glViewport(0, 0, (GLsizei)color->width, (GLsizei)color->height);
        return result;
    }
    context->depthDisabled = 0;
    if (context->boundFramebuffer)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        context->boundFramebuffer = 0;
    }
    // Back on the surface, the remembered depth survives only if its size matches. A 512 by 512
    // depth against a 1024 by 768 surface is forgotten.
    if (context->rtDepthWidth != (uint32_t)context->surfaceWidth ||
        context->rtDepthHeight != (uint32_t)context->surfaceHeight)
        context->rtDepthTexture = context->rtDepthWidth = context->rtDepthHeight = 0;
    IGlDeviceApplyViewport(context);
    return DDI_OK;
}

void IGlDeviceApplyViewport(GlDeviceContext* context)
{
    int32_t width = 0, height = 0;
    IGlDeviceTargetSize(context, &width, &height);
    if (width < 0 || height < 0)
    {
        LogMsg(LOG_ERROR, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", context->devRenderTarget,
               (unsigned)width, (unsigned)height, (unsigned)context->surfaceWidth,
               (unsigned)context->surfaceHeight);
        ASSERT((int)width >= 0);
        ASSERT((int)height >= 0);
    }
    const float* v = context->viewport;
    // The viewport holds edges as fractions of the target. Rounding each edge and then subtracting
    // makes neighbours meet exactly: at width 101, a split at 0.5 rounds to 51, giving widths of
    // 51 and 50.
    const GLint x = (GLint)lroundf(v[0] * (float)width);
    const GLint y = (GLint)lroundf(v[1] * (float)height);
    glViewport(x, y, (GLint)lroundf(v[2] * (float)width) - x, (GLint)lroundf(v[3] * (float)height) - y);
}

unsigned IGlDeviceSetViewport(GlDeviceContext* context, const DdiCmdSetViewport& cmd)
{
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    // The edges are already stored, so a deferred viewport takes effect at the next apply, such as
    // a switch back to the surface.
    if (!cmd.applyNow)
        return DDI_OK;
    if (!IGlDeviceReady(context))
        return DDI_NO_DEVICE;
    IGlDeviceApplyViewport(context);
    return DDI_OK;
}
