// The frame commands: clear, clip planes, copy to texture, hardware cursor, fog, height haze,
// input-method control, read back, render targets and viewport.
#include "Engine/Gr/Dx9/Dx9Local.h"

#include "Base/Os/Ime/OsIme.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Window/X11/GrWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Scratch images for a 32 by 32 cursor, with one byte of alpha and room for four bytes of colour
// per pixel. IDx9DeviceApplyCursor passes them to DdiCursorImage on each call, and they are shared
// by all contexts.
uint8_t s_cursorAlpha[32 * 32];
uint8_t s_cursorColor[32 * 32 * 4];

} // namespace

// Clears the parts asked for that the current target has. Nothing left to clear still counts as
// success, and the scene stays open for the draws that follow.
unsigned IDx9DeviceClear(Dx9DeviceContext* context, const DdiCmdClear& cmd)
{
    if (!context->device)
    {
        ASSERT_FAIL("context->device");
        return DDI_NO_DEVICE;
    }
    if (IDx9DeviceBeginScene(context) != DDI_OK)
        return DDI_DEVICE_LOST;
    uint32_t flags = 0;
    // With the adapter flag 0x80000 the back buffer's colour is cleared even when the command did
    // not ask for it; texture targets keep to the command.
    if ((cmd.flags & 1) ||
        (context->devRenderTarget == DDI_INVALID_ID && (context->adapter.compatFlags & 0x80000)))
        flags |= D3DCLEAR_TARGET;
    if (cmd.flags & 2)
    {
        ASSERT_TEXT(!context->depthDisabled, "!context->depthDisabled");
        // Direct3D refuses the whole clear, colour included, when depth or stencil is named and no
        // depth surface is bound. IDx9DeviceSetRenderTarget keeps depthBound up to date for this
        // test.
        if (context->depthBound)
            flags |= D3DCLEAR_ZBUFFER;
    }
    if ((cmd.flags & 4) && context->stencilAvailable)
    {
        ASSERT_TEXT(!context->depthDisabled, "!context->depthDisabled");
        if (context->depthBound)
            flags |= D3DCLEAR_STENCIL;
    }
    if (flags)
        context->device->Clear(0, nullptr, flags, cmd.color, 1.0f, 0);
    return DDI_OK;
}

// Replaces the stored planes. With applyNow they also go to the device, still untransformed; the
// next batch that draws puts them into clip space for its frustum.
unsigned IDx9DeviceSetClipPlanes(Dx9DeviceContext* context, const DdiCmdSetClipPlanes& cmd)
{
    if (!context->device)
    {
        ASSERT_FAIL("context->device");
        return DDI_NO_DEVICE;
    }
    // The planes follow the record; a count the record cannot hold is cut to what it holds.
    const uint32_t room = (cmd.hdr.size - (uint32_t)sizeof(cmd)) / 16;
    const uint32_t count = std::min(cmd.count, room);
    context->storedClipPlanes.SetCount(0);
    const float* planes = (const float*)(&cmd + 1);
    for (uint32_t i = 0; i < count; ++i)
    {
        Dx9ClipPlane plane;
        // Copied out of the raw command bytes, so the stored planes do not depend on the command's
        // memory afterwards.
        memcpy(plane.plane, planes + 4 * i, sizeof(plane.plane));
        context->storedClipPlanes.Add(plane);
    }
    if (cmd.applyNow && !context->devLost)
        IDx9DeviceApplyClipPlanes(context, nullptr);
    return DDI_OK;
}

// Sends the stored planes to the device, through the matrix if there is one.
// IDx9DeviceSetClipFrustum supplies it from the draw code; without it the planes go out as they
// were given.
unsigned IDx9DeviceApplyClipPlanes(Dx9DeviceContext* context, const float* matrix)
{
    // Set before the early return, because the draw code reads this count to decide whether there
    // is a plane to fold.
    context->clipPlanes = context->storedClipPlanes.Count();
    // The draw code folds the plane into the projection instead.
    if (context->adapter.compatFlags & 0x1)
        return DDI_OK;
    // Untransformed planes belong to no frustum. The invalid id makes IFrameMatrices transform
    // them at the next batch, whichever frustum it draws with.
    if (!matrix)
        context->frustumId = DDI_INVALID_ID;
    bool ok = true;
    const uint32_t count = std::min<uint32_t>(context->clipPlanes, context->adapter.maxClipPlanes);
    for (uint32_t i = 0; i < count; ++i)
    {
        float plane[4];
        const float* p = context->storedClipPlanes[i].plane;
        if (matrix)
            for (int j = 0; j < 4; ++j)
                plane[j] = p[0] * matrix[j] + p[1] * matrix[4 + j] + p[2] * matrix[8 + j] +
                           p[3] * matrix[12 + j];
        else
            memcpy(plane, p, sizeof(plane));
        // A plane that fails does not stop the others; the failure is gathered and reported at the
        // end.
        ok &= !D3dFailed(context->device->SetClipPlane(i, plane));
    }
    // One bit per plane: 2 planes give 3, binary 11, and no planes give 0, which turns plane
    // clipping off.
    ok &= !D3dFailed(context->device->SetRenderState(D3DRS_CLIPPLANEENABLE, (1u << count) - 1));
    return ok ? DDI_OK : DDI_UNSUPPORTED;
}

void IDx9DeviceSetClipFrustum(Dx9DeviceContext* context, const float* matrix, uint32_t frustumId)
{
    ASSERT_TEXT(frustumId == DDI_INVALID_ID || matrix, "frustumId == DDI_INVALID_ID || matrix");
    // Set before the planes are applied, since applying with a null matrix makes the id invalid
    // again. That is the outcome wanted for an invalid frustum, the one case in which the
    // assertion allows a null matrix.
    context->frustumId = frustumId;
    IDx9DeviceApplyClipPlanes(context, matrix);
}

// Copies the back buffer into a texture of exactly the same size. Another size, or a texture
// without a surface, gives DDI_UNSUPPORTED, as there is no scaling here. The scene is ended first
// and is opened again by the next clear or batch.
unsigned IDx9DeviceCopyToTexture(Dx9DeviceContext* context, const DdiCmdCopyToTexture& cmd)
{
    if (context->devLost || !context->device)
        return DDI_DEVICE_LOST;
    IDx9DeviceEndScene(context);
    ASSERT_TEXT(context->devRenderTarget == DDI_INVALID_ID,
                "context->devRenderTarget == DDI_INVALID_ID");
    IDx9DeviceFetchSurfaces(context);
    IDirect3DSurface9* back = context->backBuffer;
    // A reference of its own for the length of the copy, matched by the release at the end, so the
    // context's reference is left as it was.
    back->AddRef();
    uint32_t format = 0, width = 0, height = 0;
    IDirect3DSurface9* surface = nullptr;
    IDxTextureGetSurface(context, cmd.textureId, false, false, &format, &width, &height, &surface);
    unsigned result = DDI_UNSUPPORTED;
    if (surface && width == context->backBufferDesc.Width &&
        height == context->backBufferDesc.Height)
    {
        const HRESULT copied =
            context->device->StretchRect(back, nullptr, surface, nullptr, D3DTEXF_NONE);
        // Loss of the device is told apart from other failures, which are logged and leave the
        // result at DDI_UNSUPPORTED.
        if (copied == D3DERR_DEVICELOST)
            result = DDI_DEVICE_LOST;
        else if (D3dFailed(copied))
        {
            LogMsg(LOG_ERROR, "Failed to copy %u to %u.\n", context->displayMode.Format, format);
            DX9_CHECK(copied);
        }
        else
            result = DDI_OK;
    }
    IDx9Release(&surface);
    IDx9Release(&back);
    return result;
}

unsigned IDx9DeviceSetCursor(Dx9DeviceContext* context, const DdiCmdSetCursor& cmd)
{
    if (!(context->adapter.caps & DX9_CAPS_HARDWARE_CURSOR))
        return DDI_UNSUPPORTED;
    // Texture and hot spot are kept in the context, so IDx9DeviceApplyCursor can build the cursor
    // again without a new command.
    context->cursorTextureId = cmd.textureId;
    context->cursorHotSpot[0] = cmd.hotSpotX;
    context->cursorHotSpot[1] = cmd.hotSpotY;
    IDx9DeviceApplyCursor(context);
    return DDI_OK;
}

// Builds the window's cursor from the stored texture id. With no texture, or with an image that
// cannot be had, the cursor is destroyed, so an old image does not linger.
void IDx9DeviceApplyCursor(Dx9DeviceContext* context)
{
    Win32Window* window = context->devWindow;
    if (!window)
        return;
    if (context->cursorTextureId == DDI_INVALID_ID)
    {
        window->DestroyCursor();
        return;
    }
    // Whether the display mode has eight bits per channel decides the layout of the colour image,
    // and the same choice is passed on to the window so that both agree.
    const bool wide = context->displayMode.Format == D3DFMT_R8G8B8 ||
                      context->displayMode.Format == D3DFMT_A8R8G8B8 ||
                      context->displayMode.Format == D3DFMT_X8R8G8B8;
    if (DdiCursorImage(IDx9Callbacks(), context->cursorTextureId, wide, s_cursorAlpha,
                       s_cursorColor, "Direct3D 9"))
        window->SetCursorImage(wide ? 0 : 5, s_cursorColor, s_cursorAlpha,
                               context->cursorHotSpot[0], context->cursorHotSpot[1]);
    else
        window->DestroyCursor();
}

unsigned IDx9DeviceSetFog(Dx9DeviceContext* context, const DdiCmdSetFog& cmd)
{
    DdiFogSet(context, cmd);
    return DDI_OK;
}

unsigned IDx9DeviceSetHeightHaze(Dx9DeviceContext* context, const DdiCmdSetDepthRange& cmd)
{
    // Adapters with flag 0x8 get no height haze. The command still succeeds, so the caller need
    // not know, and the haze values in the context stay as they were.
    if (context->adapter.compatFlags & 0x8)
        return DDI_OK;
    DdiFogSetHeightHaze(context, cmd);
    return DDI_OK;
}

// Passes input-method commands on to the system layer. Without a window there is nothing to
// control and the command succeeds quietly; an unknown command number asserts.
unsigned IDx9DeviceWindowCommand(Dx9DeviceContext* context, const DdiCmdWindowCommand& cmd)
{
    if (!context->devWindow)
        return DDI_OK;
    switch (cmd.command)
    {
        case 0:
            OsImeDisable();
            break;
        case 1:
            OsImeEnable();
            break;
        case 2:
            OsImeCloseCandidates(cmd.value0);
            break;
        case 3:
            OsImeSelectCandidate(cmd.value0, cmd.value1);
            break;
        case 4:
            // The candidate is selected first and the page after it, both with the same two
            // values.
            OsImeSelectCandidate(cmd.value0, cmd.value1);
            OsImeSelectCandidatePage(cmd.value0, cmd.value1);
            break;
        case 5:
            OsImeCancelComposition();
            break;
        case 6:
            OsImeCompleteComposition();
            break;
        default:
            ASSERT_FAIL("No valid case for switch variable 'command'");
    }
    return DDI_OK;
}

// Hands the pixels of the current target to the caller's copy function. A texture target supplies
// its own readable surface; the back buffer is copied into a system-memory surface kept in the
// context. Both ways end with one owned reference in surface, so the lock, the copy and the
// release are shared.
unsigned IDx9DeviceReadPixels(Dx9DeviceContext* context, const DdiCmdReadPixels& cmd)
{
    if (!context->device)
    {
        ASSERT_FAIL("context->device");
        return DDI_NO_DEVICE;
    }
    if (context->devLost)
        return DDI_DEVICE_LOST;
    IDx9DeviceEndScene(context);
    // The performance display is drawn over the finished image, so it shows in what is read back.
    // The shadow is told to forget the vertex format afterwards, so the next draw sets its own
    // again.
    if (context->perfDisplay)
    {
        IDxShaderSet2dStatesOf(context);
        IDx9PerfDraw(context);
        IDxDrawForgetVertexFormat(context);
    }
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* surface = nullptr;
    uint32_t grFormat = DDI_GR_FORMATS, width = 0, height = 0;
    unsigned result = DDI_OK;
    if (context->devRenderTarget != DDI_INVALID_ID)
    {
        result = IDxTextureGetSurface(context, context->devRenderTarget, true, true, &grFormat,
                                      &width, &height, &surface);
        if (result != DDI_OK)
            return result;
        // An empty target is a success with nothing to hand over, so the copy function is not
        // called; the surface fetched above must still be released.
        if (!width || !height)
        {
            IDx9Release(&surface);
            return DDI_OK;
        }
    }
    else
    {
        IDx9DeviceFetchSurfaces(context);
        width = context->backBufferDesc.Width;
        height = context->backBufferDesc.Height;
        if (!width || !height)
            return DDI_OK;
        // Translates the display format for the copy function. Formats with and without alpha
        // share one entry, as their bits are laid out alike.
        const uint32_t format = context->displayMode.Format;
        switch (format)
        {
            case D3DFMT_R8G8B8:
                grFormat = GR_FORMAT_RGB888;
                break;
            case D3DFMT_A8R8G8B8:
            case D3DFMT_X8R8G8B8:
                grFormat = GR_FORMAT_ARGB8888;
                break;
            case D3DFMT_R5G6B5:
                grFormat = GR_FORMAT_RGB565;
                break;
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5:
                grFormat = GR_FORMAT_ARGB1555;
                break;
            case D3DFMT_A4R4G4B4:
            case D3DFMT_X4R4G4B4:
                grFormat = GR_FORMAT_ARGB4444;
                break;
            default:
                ASSERT_FAIL("No valid case for switch variable 'mode.Format'");
        }
        const uint32_t surfaceFormat = context->backBufferDesc.Format;
        // The surface is reused as long as size and format match. GetRenderTargetData needs both
        // to equal those of the source, so a change of either makes a new one.
        if (!context->readBack || context->readBackWidth != width ||
            context->readBackHeight != height || context->readBackFormat != surfaceFormat)
        {
            IDx9Release(&context->readBack);
            const HRESULT made = device->CreateOffscreenPlainSurface(
                width, height, surfaceFormat, D3DPOOL_SYSTEMMEM, &context->readBack, nullptr);
            if (made == D3DERR_INVALIDCALL)
                LogMsg(LOG_ERROR, "(%u, %u, %u)\n", width, height, surfaceFormat);
            DX9_CHECK(made);
            context->readBackWidth = width;
            context->readBackHeight = height;
            context->readBackFormat = surfaceFormat;
        }
        IDirect3DSurface9* back = nullptr;
        DX9_CHECK(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        IDirect3DSurface9* resolve = nullptr;
        // GetRenderTargetData does not accept a multisampled source, so the back buffer is first
        // resolved into a plain target of the same size and format.
        if (context->multiSampleType)
        {
            HRESULT made = device->CreateRenderTarget(width, height, surfaceFormat, 0, 0, 0,
                                                      &resolve, nullptr);
            if (D3dFailed(made))
            {
                // Evicting managed resources gives back video memory, and the creation is tried
                // once more; the runtime loads those resources again when they are used.
                device->EvictManagedResources();
                made = device->CreateRenderTarget(width, height, surfaceFormat, 0, 0, 0, &resolve,
                                                  nullptr);
            }
            if (D3dFailed(made))
            {
                LogMsg(LOG_ERROR,
                       "Unable to create temp resolving surface for anti-aliased back buffer. (%u, "
                       "%u) %u 0x%08x",
                       width, height, surfaceFormat, (unsigned)made);
                resolve = nullptr;
            }
            else
            {
                const HRESULT stretched =
                    device->StretchRect(back, nullptr, resolve, nullptr, D3DTEXF_POINT);
                if (D3dFailed(stretched))
                {
                    LogMsg(LOG_ERROR, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x",
                           width, height, surfaceFormat, (unsigned)stretched);
                    // Releasing it leaves resolve null, so the call below falls back to the back
                    // buffer itself and its result reports the failure.
                    IDx9Release(&resolve);
                }
            }
        }
        const HRESULT copied =
            device->GetRenderTargetData(resolve ? resolve : back, context->readBack);
        if (copied == D3DERR_DEVICELOST)
            result = DDI_DEVICE_LOST;
        else if (copied == D3DERR_NOTAVAILABLE)
            result = DDI_UNSUPPORTED;
        else if (D3dFailed(copied))
            result = DDI_NOT_IMPLEMENTED;
        IDx9Release(&resolve);
        IDx9Release(&back);
        surface = context->readBack;
        // The context keeps its own reference for the next read back; this one pays for the
        // release at the end.
        surface->AddRef();
    }
    D3DLOCKED_RECT locked = {};
    if (!D3dFailed(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        // The caller's buffer, format and size go in first, then the locked source. The pitch is
        // passed because rows may be padded: a row of 100 pixels at 4 bytes can take more than
        // 400.
        if (cmd.copy)
            cmd.copy(cmd.bits, cmd.format, cmd.width, cmd.height, locked.pBits, grFormat, width,
                     height, (uint32_t)locked.Pitch);
        DX9_CHECK(surface->UnlockRect());
    }
    else if (cmd.copy)
        cmd.copy(cmd.bits, cmd.format, cmd.width, cmd.height, nullptr, grFormat, width, height, 0);
    IDx9Release(&surface);
    return result;
}

// Binds a texture or, for DDI_INVALID_ID, the back buffer, along with a depth surface that fits.
// Depth comes from the command's texture, the device's own surface, or a larger one kept for big
// targets, in that order.
unsigned IDx9DeviceSetRenderTarget(Dx9DeviceContext* context, const DdiCmdSetRenderTarget& cmd)
{
    if (!context->device)
    {
        ASSERT_FAIL("context->device");
        return DDI_NO_DEVICE;
    }
    if (context->devLost)
        return DDI_DEVICE_LOST;
    IDirect3DDevice9* device = context->device;
    // Fetched before anything is rebound, because the back buffer and its size are needed in both
    // branches below.
    IDx9DeviceFetchSurfaces(context);
    context->devRenderTarget = cmd.colorTextureId;
    IDirect3DSurface9* depthTarget = nullptr;
    uint32_t unused = 0;
    if (cmd.depthTextureId != DDI_INVALID_ID)
    {
        IDxTextureGetSurface(context, cmd.depthTextureId, false, true, &unused, &unused, &unused,
                             &depthTarget);
        ASSERT_TEXT(depthTarget, "depthTarget");
    }
    if (cmd.colorTextureId == DDI_INVALID_ID)
    {
        context->depthDisabled = 0;
        DX9_CHECK(device->SetRenderTarget(0, context->backBuffer));
        DX9_CHECK(device->SetDepthStencilSurface(depthTarget ? depthTarget : context->deviceDepth));
        context->depthBound = (depthTarget || context->deviceDepth) ? 1 : 0;
        IDx9Release(&depthTarget);
        // Direct3D resets the viewport to the whole target when the target changes, so the stored
        // fractions are applied anew. The texture path leaves it at the whole target.
        IDx9DeviceApplyViewport(context);
        return DDI_OK;
    }
    uint32_t format = 0, width = 0, height = 0;
    IDirect3DSurface9* color = nullptr;
    unsigned result = IDxTextureGetSurface(context, cmd.colorTextureId, false, true, &format,
                                           &width, &height, &color);
    if (!color)
    {
        IDx9Release(&depthTarget);
        return result;
    }
    // Draws read this too: IDrawItem passes it on when it works out the depth states.
    context->depthDisabled = cmd.useDepthBuffer == 0;
    IDirect3DSurface9* depth = nullptr;
    // The adapter flag 0x800000 has a depth surface bound even when the command turns depth off.
    if (!context->depthDisabled || (context->adapter.compatFlags & 0x800000))
    {
        if (depthTarget)
        {
            // Each branch takes a reference of its own, even on a surface the context owns, so the
            // releases at the end are the same for all of them.
            depth = depthTarget;
            depth->AddRef();
        }
        else if (width <= context->backBufferDesc.Width &&
                 height <= context->backBufferDesc.Height && !context->multiSampleType)
        {
            depth = context->deviceDepth;
            if (depth)
                depth->AddRef();
        }
        else if (context->largeDepth && context->largeDepthWidth >= width &&
                 context->largeDepthHeight >= height)
        {
            depth = context->largeDepth;
            depth->AddRef();
        }
        else
        {
            // Grows in both directions, so that targets already served still fit: after 1024 by
            // 512, a target of 512 by 1024 leads to 1024 by 1024. The maxima must be taken before
            // the old sizes are zeroed.
            const uint32_t w = std::max(width, context->largeDepthWidth);
            const uint32_t h = std::max(height, context->largeDepthHeight);
            // The old surface is released and managed resources are evicted before the new one is
            // made, so that both need not fit in video memory together.
            IDx9Release(&context->largeDepth);
            context->largeDepthWidth = context->largeDepthHeight = 0;
            device->EvictManagedResources();
            const HRESULT made = device->CreateDepthStencilSurface(
                w, h, context->depthFormat, 0, 0, 1, &context->largeDepth, nullptr);
            if (made == D3DERR_OUTOFVIDEOMEMORY)
            {
                // Not fatal: the colour target is still bound, without depth, and the caller
                // learns of it from the result.
                result = DDI_OUT_OF_VIDEO_MEMORY;
                context->largeDepth = nullptr;
            }
            else
            {
                DX9_CHECK(made);
                context->largeDepthWidth = w;
                context->largeDepthHeight = h;
                depth = context->largeDepth;
                depth->AddRef();
            }
        }
    }
    const HRESULT set = device->SetRenderTarget(0, color);
    // The driver cannot go on with this device. The references are dropped, a reset is requested,
    // and later batches return DDI_TARGET_INVALID while the request stands.
    if (set == D3DERR_DRIVERINTERNALERROR)
    {
        IDx9Release(&color);
        IDx9Release(&depth);
        IDx9Release(&depthTarget);
        IDx9DeviceSetResetRequested(context);
        return DDI_TARGET_INVALID;
    }
    DX9_CHECK(set);
    // Without a depth surface (depth off, or video memory ran out) clears leave depth alone.
    context->depthBound = depth != nullptr;
    DX9_CHECK(device->SetDepthStencilSurface(depth));
    IDx9Release(&color);
    IDx9Release(&depth);
    IDx9Release(&depthTarget);
    return result;
}

// Stores the rectangle as fractions of the target. It is kept without applyNow and on a lost
// device too, and is used when the viewport is next applied.
unsigned IDx9DeviceSetViewport(Dx9DeviceContext* context, const DdiCmdSetViewport& cmd)
{
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    if (!cmd.applyNow)
        return DDI_OK;
    if (!context->device)
    {
        ASSERT_FAIL("context->device");
        return DDI_NO_DEVICE;
    }
    if (context->devLost)
        return DDI_OK;
    return IDx9DeviceApplyViewport(context);
}

// Turns the stored fractions into pixels of the current target. If a texture target's size cannot
// be had, the back buffer's size is used.
unsigned IDx9DeviceApplyViewport(Dx9DeviceContext* context)
{
    uint32_t width = 0, height = 0;
    if (context->devRenderTarget == DDI_INVALID_ID ||
        !IDxTextureGetDims(context, context->devRenderTarget, &width, &height))
    {
        IDx9DeviceFetchSurfaces(context);
        width = context->backBufferDesc.Width;
        height = context->backBufferDesc.Height;
    }
    if ((int)width < 0 || (int)height < 0)
    {
        LogMsg(LOG_ERROR, "rt 0x%x, width %u, height %u, bb width %u, bb height %u",
               context->devRenderTarget, width, height, context->backBufferDesc.Width,
               context->backBufferDesc.Height);
        ASSERT((int)width >= 0);
        ASSERT((int)height >= 0);
    }
    // Fractions are clamped into the target: the core passes 0..1, anything else is cut there.
    const float* v = context->viewport;
    // The test f == f fails for a NaN, which becomes 0; std::clamp would let it through, and
    // rounding it has no defined result.
    auto clamp = [](float f) { return f == f ? std::clamp(f, 0.0f, 1.0f) : 0.0f; };
    // Stored y runs upwards and the device's runs downwards, so top and bottom swap. For 800 by
    // 600 and fractions 0.25, 0.5, 0.75, 1.0, x runs from 200 to 600 and y from 0 to 300, giving a
    // viewport of 400 by 300 at (200, 0).
    const int32_t x = (int32_t)lroundf(clamp(v[0]) * (float)width);
    const int32_t y = (int32_t)lroundf((1.0f - clamp(v[3])) * (float)height);
    // Edges are rounded, not sizes, so neighbours meet without gap or overlap: at width 801 a
    // split at 0.5 ends one viewport and starts the next at 401.
    const int32_t x1 = (int32_t)lroundf(clamp(v[2]) * (float)width);
    const int32_t y1 = (int32_t)lroundf((1.0f - clamp(v[1])) * (float)height);
    // An empty or inverted rectangle is refused, and the device keeps the viewport it had.
    if (x1 <= x || y1 <= y)
        return DDI_UNSUPPORTED;
    const D3DVIEWPORT9 viewport = {(uint32_t)x,        (uint32_t)y, (uint32_t)(x1 - x),
                                   (uint32_t)(y1 - y), 0.0f,        1.0f};
    return D3dFailed(context->device->SetViewport(&viewport)) ? DDI_UNSUPPORTED : DDI_OK;
}
