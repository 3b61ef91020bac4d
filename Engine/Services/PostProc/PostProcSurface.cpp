// The surfaces: render-target textures sized from the back buffer, their verification, and the
// binding rule every pass and scene draw shares.
#include "Engine/Services/PostProc/PostProcLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <algorithm>

namespace
{

// Keeps the textures that the post-processing passes render into and tracks which colour and depth
// pair is bound on the device. One record holds the textures, the back buffer size they were made
// for and the device reset count at their last check; the create path compares these with the
// device and then returns at once, verifies again or rebuilds. Passes, scene clears and model
// draws name surfaces by number, resolve them to handles and bind them through one shared helper
// that skips a pair already bound.
struct IPostSurfaces
{
    uint32_t failed = 0;
    uint32_t width = 0, height = 0;
    HGrTexture texture[POST_SURFACES];
    uint32_t resetCount = 0;
    uint32_t mask = 0;
};

IPostSurfaces s_surfaces;
// The bound pair; null, null is the back buffer with its own depth.
HGrTexture s_activeRenderTarget;
HGrTexture s_activeDepth;

// The order surfaces are made in, and verified in.
constexpr uint32_t s_makeOrder[] = {POST_SURFACE_SCENE, POST_SURFACE_FULL_B, POST_SURFACE_DEPTH,
                                    POST_SURFACE_HALF_A, POST_SURFACE_HALF_B, POST_SURFACE_QUARTER_A,
                                    POST_SURFACE_QUARTER_B};
constexpr uint32_t s_verifyOrder[] = {POST_SURFACE_SCENE, POST_SURFACE_FULL_B, POST_SURFACE_QUARTER_A,
                                      POST_SURFACE_QUARTER_B};

uint32_t IShift(uint32_t number)
{
    if (number == POST_SURFACE_HALF_A || number == POST_SURFACE_HALF_B)
        return 1;
    if (number == POST_SURFACE_QUARTER_A || number == POST_SURFACE_QUARTER_B)
        return 2;
    return 0;
}

// Binds the made surfaces of the list in turn and takes the flush after each bind as the verdict,
// stopping at the first failure. With none of them made the answer is 1.
int IVerifySurfaces()
{
    int result = 1;
    for (uint32_t number : s_verifyOrder)
    {
        if (!s_surfaces.texture[number])
            continue;
        // Work still queued goes out to the previous target first, so that the flush after the
        // bind answers for this surface.
        GrDeviceFlush(HGrDevice());
        GrDeviceSetRenderTarget(HGrDevice(), s_surfaces.texture[number], 0, HGrTexture());
        result = GrDeviceFlush(HGrDevice());
        if (!result)
            break;
    }
    // The back buffer is bound again on success and failure alike. The tracked pair is not updated
    // here, so callers must arrive with the back buffer bound.
    GrDeviceSetRenderTarget(HGrDevice(), HGrTexture(), 1, HGrTexture());
    return result;
}

int ICreateSurfaces()
{
    // A failed build is not repeated on every call; IPostProcCreateSurfaces clears the flag to
    // allow another try.
    if (s_surfaces.failed)
        return 0;
    const uint32_t resets = GrDeviceGetResetCount(HGrDevice());
    const uint32_t width = GrDeviceGetMetric(HGrDevice(), GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(HGrDevice(), GR_METRIC_HEIGHT);
    if (width == s_surfaces.width && height == s_surfaces.height && width && height)
    {
        if (resets == s_surfaces.resetCount)
            return 1;
        // After a device reset at an unchanged size, textures that still bind are kept; otherwise
        // control falls through to the rebuild.
        if (IVerifySurfaces())
        {
            s_surfaces.resetCount = resets;
            return 1;
        }
    }
    // Stored before the loop below, because PostProcGetSurfaceDims derives the size of each
    // surface from these two fields.
    s_surfaces.width = width;
    s_surfaces.height = height;
    s_surfaces.resetCount = resets;
    // With a zero side nothing is made, and the failed flag stays clear, so a later call tries
    // again.
    if (!width || !height)
        return 0;
    for (uint32_t number : s_makeOrder)
    {
        if (!(s_surfaces.mask & (1u << number)))
            continue;
        Coord2u dims;
        PostProcGetSurfaceDims(number, &dims.x, &dims.y);
        const unsigned format = number == POST_SURFACE_DEPTH ? GR_FORMAT_INTZ : GR_FORMAT_XRGB8888;
        if (s_surfaces.texture[number])
            GrTextureResizeRenderTarget(s_surfaces.texture[number], dims, format);
        else
            s_surfaces.texture[number] = GrTextureCreateRenderTargetEx(dims, format, 0);
    }
    if (IVerifySurfaces())
    {
        GrDeviceReset(HGrDevice());
        // Read again after the reset, so that the next call does not take this reset for a new one
        // and verify once more.
        s_surfaces.resetCount = GrDeviceGetResetCount(HGrDevice());
        return 1;
    }
    s_surfaces.failed = 1;
    IPostProcReleaseSurfaces();
    return 0;
}

// Binds a pass's destination: only when it differs from the bound colour texture or a depth
// texture is bound.
void IBind(HGrTexture color, int depth, HGrTexture depthTexture)
{
    if (color == s_activeRenderTarget && depthTexture == s_activeDepth)
        return;
    // Queued draws belong to the old target and must go out before the switch.
    GrDeviceFlush(HGrDevice());
    GrDeviceSetRenderTarget(HGrDevice(), color, depth, depthTexture);
    s_activeRenderTarget = color;
    s_activeDepth = depthTexture;
}

} // namespace

// Zeroing the stored size keeps the size test in ICreateSurfaces from matching, so the next build
// starts afresh. The mask and the failed flag are kept.
void IPostProcReleaseSurfaces()
{
    for (HGrTexture& texture : s_surfaces.texture)
    {
        HandleCloseSafe(texture);
        texture = HGrTexture();
    }
    s_surfaces.width = s_surfaces.height = 0;
}

void IPostProcResetSurfacesForTests()
{
    // The handles are closed before the record is overwritten, which would otherwise lose them.
    IPostProcReleaseSurfaces();
    s_surfaces = IPostSurfaces();
    s_activeRenderTarget = s_activeDepth = HGrTexture();
}

int IPostProcCreateSurfaces(uint32_t mask)
{
    s_surfaces.mask |= mask;
    s_surfaces.failed = 0;
    return ICreateSurfaces();
}

int PostProcEnsureSurfaces()
{
    ASSERT_TEXT(!s_activeRenderTarget, "!s_activeRenderTarget");
    return ICreateSurfaces();
}

// A number out of range or a surface not made gives the null handle, which the binding code takes
// for the back buffer.
HGrTexture PostProcGetSurface(uint32_t number)
{
    return number < POST_SURFACES ? s_surfaces.texture[number] : HGrTexture();
}

// A back buffer of fewer than four pixels a side still has surfaces of one pixel, so that no
// pass divides by a zero size.
void PostProcGetSurfaceDims(uint32_t number, uint32_t* width, uint32_t* height)
{
    // For a quarter surface the shift is 2: a width of 1366 gives 341, and a width of 3 gives 0,
    // raised to 1. A stored size of 0 stays 0.
    const uint32_t shift = IShift(number);
    *width = s_surfaces.width ? std::max(s_surfaces.width >> shift, 1u) : 0;
    *height = s_surfaces.height ? std::max(s_surfaces.height >> shift, 1u) : 0;
}

void IPostProcBindDest(uint32_t dest)
{
    const HGrTexture color = PostProcGetSurface(dest);
    // The device's own depth goes along only with the back buffer; a pass into a texture runs
    // without depth.
    IBind(color, color ? 0 : 1, HGrTexture());
}

void PostProcBeginScene(uint32_t color, uint32_t depth, uint32_t clearFlags, const uint32_t* clearValue)
{
    const HGrTexture colorTexture = PostProcGetSurface(color);
    const HGrTexture depthTexture = (clearFlags & GR_CLEAR_DEPTH) ? PostProcGetSurface(depth) : HGrTexture();
    IBind(colorTexture, (clearFlags & GR_CLEAR_DEPTH) || !colorTexture ? 1 : 0, depthTexture);
    GrDeviceClear(HGrDevice(), clearFlags, clearValue);
}

void PostProcDrawModels(uint32_t color, uint32_t depth, unsigned count, const HGrModel* models,
                        uint32_t drawFlags)
{
    IBind(PostProcGetSurface(color), 1, PostProcGetSurface(depth));
    GrDeviceDrawModels(HGrDevice(), count, models, drawFlags);
}

void PostProcEndTargets()
{
    if (!s_activeRenderTarget && !s_activeDepth)
        return;
    GrDeviceSetRenderTarget(HGrDevice(), HGrTexture(), 1, HGrTexture());
    s_activeRenderTarget = s_activeDepth = HGrTexture();
}

int PostProcCopy(uint32_t source, uint32_t dest)
{
    ASSERT_TEXT(source != POST_SURFACE_BACK_BUFFER_DEPTH, "source != POST_SURFACE_BACK_BUFFER_DEPTH");
    if (source != POST_SURFACE_BACK_BUFFER)
    {
        IPostProcCopyPass(source, dest);
        return 1;
    }
    uint32_t sw, sh, dw, dh;
    PostProcGetSurfaceDims(source, &sw, &sh);
    PostProcGetSurfaceDims(dest, &dw, &dh);
    ASSERT_TEXT(sw == dw && sh == dh, "s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)");
    // The device copy reads the back buffer itself, so the draws still queued for it must land
    // first.
    GrDeviceFlush(HGrDevice());
    return GrDeviceCopyToTexture(HGrDevice(), PostProcGetSurface(dest));
}
