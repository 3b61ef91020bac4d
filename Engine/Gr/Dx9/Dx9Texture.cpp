// Textures and render targets: one device texture per texture id of the core, made on first use
// and filled through the core's texture callbacks; format detection, binding, marking used,
// modification rectangles through a system-memory staging texture, surfaces for the frame
// commands, the memory budget and the release and rebuild around resets.
#include "Engine/Gr/Dx9/Dx9Local.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Keeps one Dx9Texture record per core texture id in context->texArray and ties it to a device
// texture. IDxTextureDetectFormats has to fill the format masks first, because IDxTextureCreate
// chooses from them; binding, marking and surface requests create missing records through it. Uses
// are noted in lastUsedFrame and texBytesThisFrame, from which IDxTextureManageBudget adjusts the
// levels of detail before it starts the count anew. Around a reset IDxTextureReleaseAll drops the
// default-pool objects but can keep the records, and IDxTextureRecreate then replaces the records
// that have no device texture.
struct IFormat
{
    uint32_t d3d; // 0: none
    // Decides whether support as a render target also sets DX9_CAPS_RENDER_TARGET_ALPHA.
    bool alpha;
};

// By GrFormat.
const IFormat s_formats[DDI_GR_FORMATS] = {
    {D3DFMT_A8R8G8B8, true},
    {D3DFMT_X8R8G8B8, false},
    {D3DFMT_A4R4G4B4, true},
    {D3DFMT_A1R5G5B5, true},
    {D3DFMT_R8G8B8, false},
    {D3DFMT_R5G6B5, false},
    {D3DFMT_X1R5G5B5, false},
    {D3DFMT_R32F, false},
    {D3DFMT_A8L8, true},
    {D3DFMT_A4L4, true},
    {0, false},
    {D3DFMT_L8, false},
    {D3DFMT_A8, true},
    {0, false},
    {D3DFMT_V8U8, false},
    {D3DFMT_DXT1, true},
    {D3DFMT_DXT2, true},
    {D3DFMT_DXT3, true},
    {D3DFMT_DXT4, true},
    {D3DFMT_DXT5, true},
    {0, true},
    {D3DFMT_DXT5, false},
    {D3DFMT_DXT5, false},
    {D3DFMT_INTZ, false},
    {0, true},
    {0, false},
    {0, false},
};

// Passes the core's callback on in the form DdiTextureChooseFormat takes. Without a callback it
// returns 0 and leaves format and bits as they were.
int ICandidate(uint32_t textureId, uint32_t attempt, uint32_t* format, uint32_t* bits)
{
    const DdiCallbacks& callbacks = IDx9Callbacks();
    if (!callbacks.textureGetDeviceFormat)
        return 0;
    return callbacks.textureGetDeviceFormat(textureId, attempt, format, bits);
}

// The record holds the base interface and the cast is unchecked, so m_type has to be looked at
// first; the same goes for ICube.
IDirect3DTexture9* I2d(Dx9Texture* t)
{
    return static_cast<IDirect3DTexture9*>(t->texture);
}
IDirect3DCubeTexture9* ICube(Dx9Texture* t)
{
    return static_cast<IDirect3DCubeTexture9*>(t->texture);
}

// Nulls both pointers because the record can outlive its objects: IDxTextureRecreate recognises
// what it has to rebuild by a null texture.
void IReleaseObjects(Dx9Texture* t)
{
    if (t->texture)
        t->texture->Release();
    if (t->m_bufferStaging)
        t->m_bufferStaging->Release();
    t->texture = nullptr;
    t->m_bufferStaging = nullptr;
}

// The texture as the budget's rules change its level of detail.
bool ISetLod(Dx9DeviceContext* context, Dx9Texture* t, uint32_t lod)
{
    if (!t->texture)
        return false;
    if (!DdiTextureSetLod(&context->budget, &t->budget, lod))
        return false;
    // The device is given the level that the budget now records, not the argument, so that the two
    // agree.
    t->texture->SetLOD(t->budget.lod);
    return true;
}

// Charges a texture's size once per frame however often it is used, and keeps the smallest depth
// of the frame. Uses at depths 30, 12 and 50 add memSize once and leave minDepth at 12.
void IChargeUse(Dx9DeviceContext* context, Dx9Texture* t, float depth)
{
    if (t->lastUsedFrame != context->frameCounter)
    {
        t->lastUsedFrame = context->frameCounter;
        context->texBytesThisFrame += t->budget.memSize;
        t->budget.minDepth = depth;
    }
    else
        t->budget.minDepth = std::min(t->budget.minDepth, depth);
    context->texList.Link(t, LIST_LINK_BEFORE);
}

// The device texture of a record: creation with the render-target retry.
HRESULT IMakeDeviceTexture(Dx9DeviceContext* context, Dx9Texture* t, uint32_t width,
                           uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                           uint32_t pool)
{
    IDirect3DDevice9* device = context->device;
    // Called twice at most, so both attempts have the same arguments. A cube takes width as its
    // edge and ignores height.
    auto make = [&]() -> HRESULT
    {
        if (t->m_type == DDI_TEXTURE_CUBE)
            return device->CreateCubeTexture(width, levels, usage, format, pool,
                                             (IDirect3DCubeTexture9**)&t->texture, nullptr);
        return device->CreateTexture(width, height, levels, usage, format, pool,
                                     (IDirect3DTexture9**)&t->texture, nullptr);
    };
    HRESULT result = make();
    // Default-pool targets need video memory at once, so managed resources are evicted before the
    // second attempt. The context's buffers are given up too, but not while drawInBatch is set.
    if (D3dFailed(result) && (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    {
        device->EvictManagedResources();
        if (!context->drawInBatch)
            IDxBufferDestroyAll(context);
        result = make();
    }
    if (D3dFailed(result))
        t->texture = nullptr;
    return result;
}

// Lets the core write straight into the locked memory, level by level and for a cube face by face.
// The pitch goes along because a device row can be longer than its pixels. Render targets must not
// come here: their default-pool memory cannot be locked like this.
void IUpload(Dx9DeviceContext* context, Dx9Texture* t)
{
    const DdiCallbacks& callbacks = IDx9Callbacks();
    const uint32_t levels = t->budget.levels;
    for (uint32_t face = 0; face < (t->m_type == DDI_TEXTURE_CUBE ? 6u : 1u); ++face)
        for (uint32_t level = 0; level < levels; ++level)
        {
            D3DLOCKED_RECT locked = {};
            const HRESULT result = t->m_type == DDI_TEXTURE_CUBE
                                       ? ICube(t)->LockRect(face, level, &locked, nullptr, 0)
                                       : I2d(t)->LockRect(level, &locked, nullptr, 0);
            // A level that cannot be locked is left out, and the others are still filled.
            if (D3dFailed(result))
                continue;
            if (t->m_type == DDI_TEXTURE_CUBE)
            {
                if (callbacks.textureCubeBlt)
                    callbacks.textureCubeBlt(t->m_textureId, face, locked.pBits, t->m_format,
                                             (uint32_t)locked.Pitch, level);
                ICube(t)->UnlockRect(face, level);
            }
            else
            {
                if (callbacks.textureBlt)
                    callbacks.textureBlt(t->m_textureId, locked.pBits, t->m_format,
                                         (uint32_t)locked.Pitch, level);
                I2d(t)->UnlockRect(level);
            }
        }
    (void)context;
}

} // namespace

// Searches s_formats from the start, so D3DFMT_DXT5, which is listed three times, gives the first
// of its positions. DDI_GR_FORMATS as the result means that no entry matched.
uint32_t IDxGrFormat(uint32_t d3dFormat)
{
    for (uint32_t i = 0; i < DDI_GR_FORMATS; ++i)
        if (s_formats[i].d3d == d3dFormat)
            return i;
    return DDI_GR_FORMATS;
}

// Asks Direct3D about each format and records the answers as masks in which bit i stands for
// GrFormat i. D3DFMT_R5G6B5 at index 5, for instance, sets 0x20. Run it again after the display
// mode or the depth surface changes, as both enter the questions.
void IDxTextureDetectFormats(Dx9DeviceContext* context)
{
    IDirect3D9* d3d = IDx9BindGetD3D();
    IDx9DeviceFetchSurfaces(context);
    // Stays zero without a depth surface. The test of depthDesc.Format below then fails, and no
    // colour format counts as a render target.
    D3DSURFACE_DESC depthDesc = {};
    if (context->deviceDepth)
        context->deviceDepth->GetDesc(&depthDesc);
    const uint32_t display = context->displayMode.Format;
    const uint32_t ordinal = context->adapter.ordinal, type = context->adapter.deviceType;
    context->texSupportedFormats = context->texSupportedRenderTargets = 0;
    // This also runs when textures are rebuilt, so the answers of an earlier run have to go first;
    // the other capability bits stay.
    context->adapter.caps &= ~(uint32_t)(DX9_CAPS_RENDER_TARGETS | DX9_CAPS_RENDER_TARGET_ALPHA |
                                         DX9_CAPS_DEPTH_TEXTURES);
    // Direct3D answers these questions with yes or not available; another result means the
    // question itself was wrong, hence the assertion.
    auto check = [](HRESULT r)
    {
        ASSERT_TEXT(r == D3D_OK || r == D3DERR_NOTAVAILABLE,
                    "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        return r == D3D_OK;
    };
    for (uint32_t i = 0; i < DDI_GR_FORMATS; ++i)
    {
        const uint32_t format = s_formats[i].d3d;
        if (!format)
            continue;
        // With this flag the three formats enter neither mask, so textures fall to other
        // candidates.
        if ((context->adapter.compatFlags & 0x8000) &&
            (i == GR_FORMAT_ARGB8888 || i == GR_FORMAT_XRGB8888 || i == GR_FORMAT_RGB888))
            continue;
        // INTZ is a depth texture: it is asked for with depth-stencil usage and entered in the
        // render-target mask alone.
        if (format == D3DFMT_INTZ)
        {
            if (!(context->adapter.compatFlags & 0x1000) &&
                check(d3d->CheckDeviceFormat(ordinal, type, display, D3DUSAGE_DEPTHSTENCIL,
                                             D3DRTYPE_TEXTURE, format)))
            {
                context->adapter.caps |= DX9_CAPS_DEPTH_TEXTURES;
                context->texSupportedRenderTargets |= 1u << i;
            }
            continue;
        }
        if (check(d3d->CheckDeviceFormat(ordinal, type, display, 0, D3DRTYPE_TEXTURE, format)))
            context->texSupportedFormats |= 1u << i;
        // This flag rules out render targets, but the plain texture support found just above stays
        // recorded.
        if (context->adapter.compatFlags & 0x1000)
            continue;
        // A colour target has to work together with the current depth surface as well, so support
        // for the format alone is not enough.
        if (check(d3d->CheckDeviceFormat(ordinal, type, display, D3DUSAGE_RENDERTARGET,
                                         D3DRTYPE_TEXTURE, format)) &&
            depthDesc.Format &&
            check(d3d->CheckDepthStencilMatch(ordinal, type, display, format, depthDesc.Format)))
        {
            context->texSupportedRenderTargets |= 1u << i;
            context->adapter.caps |= DX9_CAPS_RENDER_TARGETS;
            if (s_formats[i].alpha)
                context->adapter.caps |= DX9_CAPS_RENDER_TARGET_ALPHA;
        }
    }
}

// Gives null for an id beyond the array as well as for an empty slot, so callers need no range
// check of their own.
Dx9Texture* IDxTextureFind(const Dx9DeviceContext* context, uint32_t textureId)
{
    return textureId < context->texArray.Count() ? context->texArray[textureId] : nullptr;
}

// Asks the core for type, size and format, makes the device texture and enters the record. A
// record comes back even when the device refuses; its texture is then null, which users have to
// check. Lookups find that record and do not try again, but IDxTextureRecreate does. The id must
// not have a record yet.
Dx9Texture* IDxTextureCreate(Dx9DeviceContext* context, uint32_t textureId)
{
    if (textureId >= context->texArray.Count())
        context->texArray.SetCountZero(textureId + 1);
    ASSERT_TEXT(!context->texArray[textureId], "!context->texArray[textureId]");
    const DdiCallbacks& callbacks = IDx9Callbacks();

    Dx9Texture* t = new Dx9Texture{};
    t->m_context = context;
    t->m_format = DDI_GR_FORMATS;
    t->pool = D3DPOOL_MANAGED;
    // The start value for the minimum in IChargeUse: a texture made in this frame takes the branch
    // with std::min, where the first real depth replaces infinity.
    t->budget.minDepth = INFINITY;
    t->lastUsedFrame = context->frameCounter;
    t->m_textureId = textureId;
    t->m_type = callbacks.textureGetType ? callbacks.textureGetType(textureId) : DDI_TEXTURE_2D;
    if (t->m_type != DDI_TEXTURE_2D && t->m_type != DDI_TEXTURE_CUBE)
        ASSERT_FAIL("0");
    Coord2u dims = {1, 1};
    uint32_t levels = 1, flags = 0;
    if (callbacks.textureGetInfo)
        callbacks.textureGetInfo(textureId, &dims, &levels, &flags);
    const uint32_t width = std::max<uint32_t>(dims.x, 1), height = std::max<uint32_t>(dims.y, 1);
    // Direct3D takes a level count of 0 as a request for the whole chain, while IUpload would then
    // fill nothing.
    levels = std::max<uint32_t>(levels, 1);
    // Without this capability bit a cube gets its top level alone.
    if (t->m_type == DDI_TEXTURE_CUBE && !(context->adapter.caps & 0x1))
        levels = 1;
    bool renderTarget = (flags & DDI_TEXTURE_RENDER_TARGET) != 0;

    DdiFormatRules rules;
    rules.textureMask = context->texSupportedFormats;
    rules.renderTargetMask = context->texSupportedRenderTargets;
    rules.skipDxt1 = (flags & DDI_TEXTURE_AVOID_DXT1) && (context->adapter.compatFlags & 0x200000);
    const uint32_t back = context->backBufferDesc.Format;
    // Takes effect when the flag is set and the back buffer has none of the five 16-bit formats
    // listed here.
    rules.skip16BitTargets = (context->adapter.compatFlags & 0x4) && back != D3DFMT_R5G6B5 &&
                             back != D3DFMT_X1R5G5B5 && back != D3DFMT_A1R5G5B5 &&
                             back != D3DFMT_A4R4G4B4 && back != D3DFMT_X4R4G4B4;
    const DdiFormatChoice choice =
        DdiTextureChooseFormat(ICandidate, textureId, renderTarget, rules);
    t->m_format = choice.format;

    // DDI_GR_FORMATS is the value for no format: the choice found no candidate that can be used.
    if (t->m_format == DDI_GR_FORMATS)
    {
        // A placeholder the core never fills.
        flags &= ~DDI_TEXTURE_RENDER_TARGET;
        // The target flag goes as well, so IDxTextureGetSurface does not treat the placeholder as
        // a render target.
        renderTarget = false;
        levels = 1;
        IMakeDeviceTexture(context, t, 4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED);
        // Width and height are the core's although the device texture is 4x4, so IDxTextureGetDims
        // still reports the size the core knows.
        t->budget = {width, height, 0, 1, 0, flags, 1, INFINITY, 0};
    }
    else
    {
        const uint32_t format = s_formats[t->m_format].d3d;
        uint32_t usage = 0;
        if (renderTarget)
        {
            // Direct3D does not allow managed render targets. The pool also marks them for
            // IDxTextureReleaseAll, which has to drop default-pool objects before a reset.
            t->pool = D3DPOOL_DEFAULT;
            usage = format == D3DFMT_INTZ ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET;
        }
        t->budget = {width, height, choice.bitsPerPixel,        levels,
                     0,     flags,  t->pool == D3DPOOL_MANAGED, INFINITY,
                     0};
        IMakeDeviceTexture(context, t, width, height, levels, usage, format, t->pool);
        if (t->texture)
        {
            if (flags & DDI_TEXTURE_KEEP_RESIDENT)
            {
                t->texture->SetPriority(1);
                t->texture->PreLoad();
            }
            // Direct3D honours SetLOD for managed textures only. A texture of 4x4 or less keeps
            // its full detail, while one of 8x4 can be reduced.
            if (context->budget.lodBias && t->pool == D3DPOOL_MANAGED &&
                !(flags & DDI_TEXTURE_NO_REDUCE) && (width > 4 || height > 4))
            {
                t->budget.lod = DdiTextureBiasedLod(context->budget.lodBias, flags, levels);
                if (t->budget.lod > context->budget.lodBias)
                    ++context->budget.reducedCount;
                t->texture->SetLOD(t->budget.lod);
            }
            // The upload fills all levels even when the level of detail was just reduced, so more
            // detail can be shown later without asking the core again.
            if (!renderTarget)
            {
                IUpload(context, t);
                // Has to follow the upload, which still gets the pixels from the core.
                if ((flags & DDI_TEXTURE_TRANSFER_DEVICE) && callbacks.textureReleaseBits)
                    callbacks.textureReleaseBits(textureId);
            }
        }
        // Worked out even when the creation failed, since IDxTextureRecreate sorts by it. It comes
        // after the bias because the level of detail enters the size.
        t->budget.memSize =
            DdiTextureMemSize(width, height, choice.bitsPerPixel, levels, t->budget.lod);
    }
    context->texArray[textureId] = t;
    context->texList.Link(t, LIST_LINK_BEFORE);
    if (callbacks.markUsed)
        callbacks.markUsed(context->deviceIndex, DDI_ID_TEXTURE, textureId);
    return t;
}

// ids[i] is the texture for stage i, and DDI_INVALID_ID leaves that stage empty. The work is done
// by comparing with boundId, so a stage that already has its texture costs no device call.
void IDxTextureBind(Dx9DeviceContext* context, unsigned count, const uint32_t* ids, float depth)
{
    ASSERT_TEXT(count <= SHADER_MAX_STAGES, "samplerCount <= SHADER_MAX_STAGES");
    IDirect3DDevice9* device = context->device;
    // Clears the stages that the new set leaves empty. With three stages bound and ids {7,
    // DDI_INVALID_ID}, stages 2 and 1 are cleared here and stage 0 is left to the last loop.
    for (int stage = (int)context->boundCount - 1; stage >= 0; --stage)
    {
        const bool keep = (unsigned)stage < count && ids[stage] != DDI_INVALID_ID;
        if (!keep && context->boundId[stage] != DDI_INVALID_ID)
        {
            device->SetTexture((uint32_t)stage, nullptr);
            context->boundId[stage] = DDI_INVALID_ID;
        }
    }
    // Slots from boundCount up can hold old ids, because IDxTextureReleaseAll resets just the
    // count. They must be invalid before the next loop compares with them, or a stage could be
    // skipped as already bound.
    for (uint32_t stage = context->boundCount; stage < count; ++stage)
        context->boundId[stage] = DDI_INVALID_ID;
    for (int stage = (int)count - 1; stage >= 0; --stage)
    {
        const uint32_t id = ids[stage];
        if (id == DDI_INVALID_ID || id == context->boundId[stage])
            continue;
        Dx9Texture* t = IDxTextureFind(context, id);
        if (!t)
            t = IDxTextureCreate(context, id);
        ASSERT_TEXT(t, "texture");
        IChargeUse(context, t, depth);
        // The texture the device draws into is never sampled by the same draw.
        if (t->texture && id != context->devRenderTarget)
            DX9_CHECK(device->SetTexture((uint32_t)stage, t->texture));
        else if (context->boundId[stage] != DDI_INVALID_ID)
            device->SetTexture((uint32_t)stage, nullptr);
        context->boundId[stage] = id;
    }
    // Does not shrink with a smaller set, as the stages above it are already marked empty;
    // IDxTextureUnbindAll takes it back to 0.
    context->boundCount = std::max(context->boundCount, count);
}

// Goes by boundId, so stages that hold no texture cause no device call.
void IDxTextureUnbindAll(Dx9DeviceContext* context)
{
    for (int stage = (int)context->boundCount - 1; stage >= 0; --stage)
    {
        if (context->boundId[stage] == DDI_INVALID_ID)
            continue;
        context->device->SetTexture((uint32_t)stage, nullptr);
        context->boundId[stage] = DDI_INVALID_ID;
    }
    context->boundCount = 0;
}

// The command is followed by a bit set with one bit per texture id: bit 3 of word 1 is id 32 * 1 +
// 3 = 35. A marked texture is created if needed and charged to the frame once, as in IChargeUse,
// but its minDepth is left alone because the command carries no depth.
void IDxTextureMarkUsed(Dx9DeviceContext* context, const DdiCmdTexturesUsed& cmd)
{
    const uint32_t* words = (const uint32_t*)(&cmd + 1);
    // Limited to the words that the command's size covers, so a larger cmd.count does not read on
    // into what follows.
    const uint32_t count =
        std::min<uint32_t>(cmd.count, (cmd.hdr.size - (uint32_t)sizeof(cmd)) / 4);
    // Grown once for all ids that the words can name, to 65 slots for two words, instead of step
    // by step in IDxTextureCreate.
    if (context->texArray.Count() < 32 * count + 1)
        context->texArray.SetCountZero(32 * count + 1);
    for (uint32_t w = 0; w < count; ++w)
        for (int bit = 31; bit >= 0; --bit)
        {
            if (!(words[w] & (1u << bit)))
                continue;
            const uint32_t id = 32 * w + (uint32_t)bit;
            Dx9Texture* t = IDxTextureFind(context, id);
            if (!t)
                t = IDxTextureCreate(context, id);
            if (t->lastUsedFrame != context->frameCounter)
            {
                t->lastUsedFrame = context->frameCounter;
                context->texBytesThisFrame += t->budget.memSize;
            }
            context->texList.Link(t, LIST_LINK_BEFORE);
        }
}

// Has the core rewrite one rectangle in all levels. Nothing is done for a texture without a device
// object, because its creation will fetch the whole content anyway.
void IDxTextureModify(Dx9DeviceContext* context, const DdiCmdTextureDirtyRect& cmd)
{
    Dx9Texture* t = IDxTextureFind(context, cmd.textureId);
    if (!t || !t->texture)
        return;
    ASSERT_TEXT(t->m_type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    if (t->m_format == DDI_GR_FORMATS || (t->budget.flags & DDI_TEXTURE_RENDER_TARGET))
        return; // a placeholder or a render target holds no bits of the core
    IDirect3DDevice9* device = context->device;
    // A default-pool texture is changed through a copy in system memory. UpdateTexture needs the
    // same format and matching levels on both sides, so the copy is made like the texture and kept
    // in the record.
    if (t->pool == D3DPOOL_DEFAULT && !t->m_bufferStaging)
        if (D3dFailed(device->CreateTexture(t->budget.width, t->budget.height, t->budget.levels, 0,
                                            s_formats[t->m_format].d3d, D3DPOOL_SYSTEMMEM,
                                            &t->m_bufferStaging, nullptr)))
        {
            t->m_bufferStaging = nullptr;
            return;
        }
    // Clipped to the texture: with a width of 256 an x1 of 300 becomes 256, and a rectangle that
    // starts at 256 is empty and ends the call below.
    const uint32_t x1 = std::min(cmd.x1, t->budget.width), y1 = std::min(cmd.y1, t->budget.height);
    if (cmd.x0 >= x1 || cmd.y0 >= y1)
        return;
    IDirect3DTexture9* target = t->m_bufferStaging ? t->m_bufferStaging : I2d(t);
    // The limit is the size of the two arrays that follow.
    const uint32_t levels = std::min<uint32_t>(t->budget.levels, 32);
    void* bits[32] = {};
    uint32_t pitches[32] = {};
    for (uint32_t level = 0; level < levels; ++level)
    {
        D3DLOCKED_RECT locked = {};
        // These locks cover whole levels, which would mark all of the texture as changed. With
        // this flag they mark nothing, and AddDirtyRect below names the part to transfer.
        DX9_CHECK(target->LockRect(level, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE));
        ASSERT_TEXT(locked.pBits, "lock.pBits");
        bits[level] = locked.pBits;
        pitches[level] = (uint32_t)locked.Pitch;
    }
    const DdiCallbacks& callbacks = IDx9Callbacks();
    // One call writes all levels, which is why they are locked together and unlocked only
    // afterwards.
    if (callbacks.textureBltRect)
        callbacks.textureBltRect(t->m_textureId, bits, t->m_format, Coord2u{cmd.x0, cmd.y0},
                                 Coord2u{t->budget.width, t->budget.height}, pitches,
                                 ImgRect{cmd.x0, cmd.y0, x1, y1}, levels);
    for (uint32_t level = 0; level < levels; ++level)
        target->UnlockRect(level);
    const RECT rect = {(int32_t)cmd.x0, (int32_t)cmd.y0, (int32_t)x1, (int32_t)y1};
    // The rectangle is in pixels of level 0; Direct3D scales it for the smaller levels.
    target->AddDirtyRect(&rect);
    if (t->m_bufferStaging)
        device->UpdateTexture(t->m_bufferStaging, t->texture);
}

// Ignores an id without a record. The current render target must not be destroyed, so
// IDxTextureReleaseAll and IDxTextureRecreate clear devRenderTarget before they call this.
void IDxTextureDestroy(Dx9DeviceContext* context, uint32_t textureId)
{
    Dx9Texture* t = IDxTextureFind(context, textureId);
    if (!t)
        return;
    ASSERT_TEXT(textureId != context->devRenderTarget,
                "textureId != IDxDeviceGetRenderTarget(context)");
    ASSERT_TEXT(t == context->texArray[textureId], "this == m_context->texArray[m_textureId]");
    // Empties the slot, which IDxTextureCreate insists on when the id is made again.
    context->texArray[textureId] = nullptr;
    // Takes back this texture's share of the count: at a bias of 1, a texture at level 2 was
    // counted and one at level 1 was not.
    if (t->budget.lod > context->budget.lodBias && context->budget.reducedCount)
        --context->budget.reducedCount;
    // A stage that samples it lets go first.
    for (uint32_t stage = 0; stage < context->boundCount; ++stage)
        if (context->boundId[stage] == textureId)
        {
            if (context->device)
                context->device->SetTexture(stage, nullptr);
            context->boundId[stage] = DDI_INVALID_ID;
        }
    IReleaseObjects(t);
    delete t; // leaves the list
}

// Gives a surface for the frame commands, with a reference that the caller has to release. For the
// read-back of a render target that surface is a system-memory copy, otherwise it is level 0
// itself. On failure surface is null, while format, width and height are still filled in.
unsigned IDxTextureGetSurface(Dx9DeviceContext* context, uint32_t textureId, bool readBack,
                              bool renderTarget, uint32_t* format, uint32_t* width,
                              uint32_t* height, IDirect3DSurface9** surface)
{
    *surface = nullptr;
    Dx9Texture* t = IDxTextureFind(context, textureId);
    if (!t)
        t = IDxTextureCreate(context, textureId);
    ASSERT_TEXT(t, "texture");
    *format = t->m_format;
    *width = t->budget.width;
    *height = t->budget.height;
    const bool isTarget = (t->budget.flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    // A texture that was not made as a render target cannot serve as one, and a cube has no single
    // top surface to return.
    if ((renderTarget && !isTarget) || t->m_type != DDI_TEXTURE_2D)
        return DDI_UNSUPPORTED;
    if (!t->texture)
        return DDI_OUT_OF_VIDEO_MEMORY;
    IDirect3DSurface9* level0 = nullptr;
    DX9_CHECK(I2d(t)->GetSurfaceLevel(0, &level0));
    ASSERT_TEXT(level0, "textureSurface");
    if (!readBack || !isTarget)
    {
        *surface = level0;
        return DDI_OK;
    }
    IDirect3DDevice9* device = context->device;
    // Kept in the record, so later read-backs use it again. One level is enough because only level
    // 0 is copied.
    if (!t->m_bufferStaging &&
        D3dFailed(device->CreateTexture(t->budget.width, t->budget.height, 1, 0,
                                        s_formats[t->m_format].d3d, D3DPOOL_SYSTEMMEM,
                                        &t->m_bufferStaging, nullptr)))
    {
        t->m_bufferStaging = nullptr;
        level0->Release();
        return DDI_OUT_OF_VIDEO_MEMORY;
    }
    IDirect3DSurface9* staging = nullptr;
    DX9_CHECK(t->m_bufferStaging->GetSurfaceLevel(0, &staging));
    ASSERT_TEXT(staging, "stagingSurface");
    const HRESULT result = device->GetRenderTargetData(level0, staging);
    // Not needed once the copy was tried, whatever the result; the staging surface passes to the
    // caller on success.
    level0->Release();
    if (result == D3DERR_DRIVERINTERNALERROR || result == D3DERR_DEVICELOST ||
        result == D3DERR_NOTAVAILABLE)
    {
        staging->Release();
        // A driver error asks for a device reset and reports the target as invalid. A lost device
        // gets its own code, and D3DERR_NOTAVAILABLE becomes DDI_UNSUPPORTED.
        if (result == D3DERR_DRIVERINTERNALERROR)
        {
            IDx9DeviceSetResetRequested(context);
            return DDI_TARGET_INVALID;
        }
        return result == D3DERR_DEVICELOST ? DDI_DEVICE_LOST : DDI_UNSUPPORTED;
    }
    DX9_CHECK(result);
    *surface = staging;
    return DDI_OK;
}

// Does not create a missing texture, unlike IDxTextureGetSurface; it returns false and leaves
// width and height alone.
bool IDxTextureGetDims(Dx9DeviceContext* context, uint32_t textureId, uint32_t* width,
                       uint32_t* height)
{
    const Dx9Texture* t = IDxTextureFind(context, textureId);
    if (!t)
        return false;
    *width = t->budget.width;
    *height = t->budget.height;
    return true;
}

// The bias is stored for textures created later and, unless the device is lost, applied to the
// existing ones at once.
void IDxTextureSetLodBias(Dx9DeviceContext* context, uint32_t bias)
{
    if (bias == context->budget.lodBias)
        return;
    context->budget.lodBias = bias;
    context->budget.reducedCount = 0;
    if (context->devLost)
        return;
    for (Dx9Texture* t : context->texArray)
        if (t)
            ISetLod(context, t, DdiTextureBiasedLod(bias, t->budget.flags, t->budget.levels));
}

// Gives the textures used in this frame to DdiTextureManageBudget and passes the levels it changed
// on to the device. It belongs at the end of a frame, since both exits set texBytesThisFrame to 0
// for the next one.
void IDxTextureManageBudget(Dx9DeviceContext* context, uint64_t surfaceBytes)
{
    // Static so that the vectors keep their capacity from frame to frame. Their pointers lead into
    // the records and are used during one call only.
    static std::vector<DdiBudgetTexture*> s_used;
    static std::vector<std::pair<Dx9Texture*, uint32_t>> s_before;
    s_used.clear();
    s_before.clear();
    for (Dx9Texture* t = context->texList.Head(); t; t = context->texList.Next(t))
        if (t->lastUsedFrame == context->frameCounter && t->texture)
        {
            s_used.push_back(&t->budget);
            // The level before the budget runs, since DdiTextureManageBudget works on the records
            // themselves and the old value would be gone.
            s_before.push_back({t, t->budget.lod});
        }
    if (!DdiTextureManageBudget(&context->budget, s_used.data(), (unsigned)s_used.size(),
                                surfaceBytes, context->texBytesThisFrame, context->frameCounter))
    {
        context->texBytesThisFrame = 0;
        return;
    }
    // SetLOD is called just for textures whose level differs from the one noted before.
    for (const auto& entry : s_before)
        if (entry.first->budget.lod != entry.second)
            entry.first->texture->SetLOD(entry.first->budget.lod);
    context->texBytesThisFrame = 0;
}

// With destroy false this prepares a reset: default-pool objects go, because Direct3D refuses to
// reset while they exist, and the records and managed textures stay. With destroy true all records
// go as well.
void IDxTextureReleaseAll(Dx9DeviceContext* context, bool destroy)
{
    if (!destroy)
    {
        for (Dx9Texture* t : context->texArray)
            if (t && t->pool == D3DPOOL_DEFAULT)
                IReleaseObjects(t);
        // boundId keeps its old values here; IDxTextureBind invalidates them before it reads them
        // again.
        context->boundCount = 0;
        return;
    }
    for (uint32_t id = 0; id < context->texArray.Count(); ++id)
        if (context->texArray[id])
        {
            // IDxTextureDestroy asserts that its texture is not the current target, so the target
            // is forgotten first.
            if (context->devRenderTarget == id)
                context->devRenderTarget = DDI_INVALID_ID;
            IDxTextureDestroy(context, id);
        }
    context->texArray.Clear();
    context->boundCount = 0;
}

// Rebuilds each record that has no device texture, whether it was released for a reset or its
// creation had failed before. The formats are detected first because the creation chooses from the
// new masks.
void IDxTextureRecreate(Dx9DeviceContext* context)
{
    IDxTextureDetectFormats(context);
    // The ids are collected before anything is rebuilt, so that the order can be settled while all
    // the old records still exist.
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id < context->texArray.Count(); ++id)
        if (context->texArray[id] && !context->texArray[id]->texture)
            ids.push_back(id);
    // Render targets first, then the ones kept resident, then the larger first.
    std::stable_sort(ids.begin(), ids.end(),
                     [context](uint32_t a, uint32_t b)
                     {
                         const Dx9Texture* x = context->texArray[a];
                         const Dx9Texture* y = context->texArray[b];
                         const bool xt = x->budget.flags & DDI_TEXTURE_RENDER_TARGET,
                                    yt = y->budget.flags & DDI_TEXTURE_RENDER_TARGET;
                         if (xt != yt)
                             return xt;
                         const bool xr = x->budget.flags & DDI_TEXTURE_KEEP_RESIDENT,
                                    yr = y->budget.flags & DDI_TEXTURE_KEEP_RESIDENT;
                         if (xr != yr)
                             return xr;
                         // memSize stays in the record after its object is released, so the old
                         // size is still known. Textures of equal size keep the order of their
                         // ids, as the sort is stable.
                         return x->budget.memSize > y->budget.memSize;
                     });
    for (uint32_t id : ids)
    {
        // The target is set aside because IDxTextureDestroy asserts against it. It is put back
        // afterwards and then means the new texture, since the id is the same.
        const uint32_t target = context->devRenderTarget;
        if (target == id)
            context->devRenderTarget = DDI_INVALID_ID;
        IDxTextureDestroy(context, id);
        IDxTextureCreate(context, id);
        context->devRenderTarget = target;
    }
}

// Bytes of one surface, without padding of its rows. A 1024x768 surface at 32 bits gives 3145728,
// and 256x256 in DXT1 at 4 bits per pixel gives 32768.
uint32_t IDxSurfaceCalcSize(const D3DSURFACE_DESC& desc)
{
    uint32_t bits = 0;
    switch (desc.Format)
    {
        case D3DFMT_R8G8B8:
            bits = 24;
            break;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_G16R16:
        case D3DFMT_V16U16:
            bits = 32;
            break;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8R3G3B2:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8P8:
        case D3DFMT_V8U8:
            bits = 16;
            break;
        case D3DFMT_R3G3B2:
        case D3DFMT_A8:
            bits = 8;
            break;
        case D3DFMT_DXT1:
            bits = 4;
            break;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            bits = 8;
            break;
        // Formats not listed, depth formats among them, count as 0 bytes.
        default:
            bits = 0;
            break;
    }
    // Multiplied in 64 bits because the bit count can pass 32 bits before the division:
    // 16384x16384 at 32 bits is 8589934592 bits, but 1073741824 bytes.
    return (uint32_t)((uint64_t)bits * desc.Width * desc.Height / 8);
}
