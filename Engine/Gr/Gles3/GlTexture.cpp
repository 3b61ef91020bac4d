// Textures and render targets: one GL texture per texture id of the core, made on first use and
// filled through the core's texture callbacks; modifiable 2D textures keep a system copy of all
// levels that command 34 updates and re-uploads; render targets share one depth-stencil texture
// per size.
#include "Engine/Gr/Gles3/GlesLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Ddi/DdiTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t GL_FORMAT_COMPRESSED = 0x2;
constexpr uint32_t GL_FORMAT_RENDER_TARGET = 0x4;

struct GlFormat
{
    // An internalFormat of NONE means no texture is made in that format, even where the other
    // columns are filled in. The flags are the GL_FORMAT_ bits above.
    uint32_t internalFormat, format, type, bits, flags;
};

// An error code is never a valid internal format, so it cannot be mistaken for a real entry.
constexpr uint32_t NONE = GL_INVALID_ENUM;

// By GrFormat.
const GlFormat s_formats[DDI_GR_FORMATS] = {
    {NONE, GL_RGBA, GL_UNSIGNED_BYTE, 32, 0x4},                                  // ARGB 8888
    {NONE, GL_RGBA, GL_UNSIGNED_BYTE, 32, 0x4},                                  // XRGB 8888
    {NONE, NONE, NONE, 16, 0x4},                                                 // ARGB 4444
    {NONE, NONE, NONE, 16, 0x4},                                                 // ARGB 1555
    {NONE, GL_RGB, GL_UNSIGNED_BYTE, 24, 0x4},                                   // RGB 888
    {NONE, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, 0x4},                            // RGB 565
    {NONE, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, 0x4},                         // RGB 555
    {GL_R32F, GL_RED, GL_FLOAT, 32, 0},                                          // R 32F
    {NONE, NONE, NONE, 16, 0},                                                   // AL 88
    {NONE, NONE, NONE, 8, 0},                                                    // AL 44
    {NONE, NONE, NONE, 8, 0},                                                    // AL 8
    {NONE, NONE, NONE, 8, 0},                                                    // L 8
    {NONE, NONE, NONE, 8, 0},                                                    // A 8
    {NONE, NONE, NONE, 8, 0},                                                    // P 8
    {NONE, NONE, NONE, 16, 0},                                                   // VU 88
    {NONE, GL_RGB, NONE, 4, 0x2},                                                // DXT1
    {NONE, GL_RGBA, NONE, 8, 0x2},                                               // DXT2
    {NONE, GL_RGBA, NONE, 8, 0x2},                                               // DXT3
    {NONE, GL_RGBA, NONE, 8, 0x2},                                               // DXT4
    {NONE, GL_RGBA, NONE, 8, 0x2},                                               // DXT5
    {NONE, NONE, NONE, 8, 0x2},                                                  // DXTA
    {NONE, GL_RGBA, NONE, 8, 0x2},                                               // DXTL
    {NONE, GL_RGBA, NONE, 8, 0x2},                                               // DXTN
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 32, 0x4},      // INTZ
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 32, 0x4},                              // ABGR 8888
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 24, 0x4},                                // BGR 888
    {GL_RG8_SNORM, GL_RG, GL_BYTE, 16, 0},                                       // UV 88
};

// Halves per level but never drops below 1, as GL sizes its mip chain: a width of 8 gives 8, 4, 2,
// 1, and stays at 1.
uint32_t ILevelDim(uint32_t size, uint32_t level) { return std::max<uint32_t>(size >> level, 1); }

// Rows are packed without padding, so a 5-texel row at 24 bits takes 15 bytes. The uploads set the
// unpack alignment to 1 to match.
uint32_t IPitch(const GlTexture* t, uint32_t level) { return ILevelDim(t->width, level) * t->bitsPerPixel / 8; }

// The system copy stores its levels back to back at these sizes. Allocation, upload and
// modification each add them up on their own, so all three depend on this one formula.
size_t ILevelBytes(const GlTexture* t, uint32_t level)
{
    return (size_t)IPitch(t, level) * ILevelDim(t->height, level);
}

GLenum ITarget(uint32_t type) { return type == DDI_TEXTURE_CUBE ? GL_TEXTURE_CUBE_MAP : type == 1 ? GL_TEXTURE_3D : GL_TEXTURE_2D; }

// A stage whose unit's binding was moved by other work: bound again on its next use.
constexpr uint32_t GL_BOUND_STALE = DDI_INVALID_ID - 1;

// Called around a glBindTexture that bypasses IGlTextureBind. It replaces the recorded id of the
// active unit, so that a later bind of the same texture is not skipped as already done. A unit at
// or above boundCount has no record to correct.
void IStaleActive(GlDeviceContext* context)
{
    if (context->activeUnit < context->boundCount)
        context->boundId[context->activeUnit] = GL_BOUND_STALE;
}

// Passed as a function to DdiTextureChooseFormat, so it takes no device context and reads the
// callbacks itself. Without the core's callback it reports 0 and offers no candidate.
int ICandidate(uint32_t textureId, uint32_t attempt, uint32_t* format, uint32_t* bits)
{
    const DdiCallbacks& callbacks = IGlCallbacks();
    if (!callbacks.textureGetDeviceFormat)
        return 0;
    return callbacks.textureGetDeviceFormat(textureId, attempt, format, bits);
}

// Avoids redundant unit switches. It relies on activeUnit matching GL, so a glActiveTexture call
// made elsewhere has to update that field too.
void IActiveUnit(GlDeviceContext* context, uint32_t stage)
{
    if (context->activeUnit == stage)
        return;
    glActiveTexture(GL_TEXTURE0 + stage);
    context->activeUnit = stage;
}

void IChargeUse(GlDeviceContext* context, GlTexture* t, float depth)
{
    // The texture's size counts once per frame, however many stages or draws use it. The first use
    // in a frame replaces the depth of the previous one and later uses keep the nearest: depths 9,
    // 4 and 7 leave 4.
    if (t->lastUsedFrame != context->frameCounter)
    {
        t->lastUsedFrame = context->frameCounter;
        context->texBytesThisFrame += t->memSize;
        t->minDepth = depth;
    }
    else
        t->minDepth = std::min(t->minDepth, depth);
    context->texList.Link(t, LIST_LINK_BEFORE);
}

void IReleaseDepth(GlDeviceContext* context, GlDepthTexture* depth)
{
    // Each render target holding the depth texture owns one reference, and the last one to go
    // deletes it.
    ASSERT_TEXT(depth->refCount, "m_refCount.count");
    if (--depth->refCount)
        return;
    for (unsigned i = 0; i < context->depthTextures.Count(); ++i)
        if (context->depthTextures[i] == depth)
        {
            // Fills the gap with the last entry and drops that entry, so the order of the list is
            // not preserved.
            context->depthTextures[i] = *context->depthTextures.Top();
            context->depthTextures.Pop();
            break;
        }
    // Forgets the cached depth attachment as well, since GL may hand out the same name again for a
    // texture of another size.
    if (context->rtDepthTexture == depth->name)
        context->rtDepthTexture = context->rtDepthWidth = context->rtDepthHeight = 0;
    glDeleteTextures(1, &depth->name);
    delete depth;
}

// Uploads every level (and face) from the core.
void IUpload(GlTexture* t, const GlFormat& format)
{
    const DdiCallbacks& callbacks = IGlCallbacks();
    const bool keep = t->m_buffer != nullptr;
    // Level 0 is the largest, so one scratch buffer serves every level and face. With a system
    // copy the core writes into that copy instead, and it stays there for later modifications.
    uint8_t* scratch = keep ? nullptr : (uint8_t*)ALLOC(std::max<size_t>(ILevelBytes(t, 0), 4));
    const uint32_t faces = t->m_type == DDI_TEXTURE_CUBE ? 6 : 1;
    // The default alignment of 4 would make GL expect 16 bytes for a 15-byte row and skew the
    // image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (uint32_t face = 0; face < faces; ++face)
    {
        uint8_t* at = t->m_buffer;
        for (uint32_t level = 0; level < t->levels; ++level)
        {
            uint8_t* bits = keep ? at : scratch;
            if (t->m_type == DDI_TEXTURE_CUBE)
            {
                if (callbacks.textureCubeBlt)
                    callbacks.textureCubeBlt(t->m_textureId, face, bits, t->m_format, IPitch(t, level), level);
                // GL numbers the six face targets consecutively from positive X, so the face index
                // can be added.
                glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, 0, 0, ILevelDim(t->width, level),
                                ILevelDim(t->height, level), format.format, format.type, bits);
            }
            else
            {
                if (callbacks.textureBlt)
                    callbacks.textureBlt(t->m_textureId, bits, t->m_format, IPitch(t, level), level);
                glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, ILevelDim(t->width, level), ILevelDim(t->height, level),
                                format.format, format.type, bits);
            }
            // Moves on to the next level in the system copy; the scratch buffer is simply
            // overwritten.
            if (keep)
                at += ILevelBytes(t, level);
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    FREE(scratch);
}

} // namespace

// Builds the two masks that format selection works from, one bit per table index. R 32F, index 7,
// carries no render-target flag and enters only the first mask, while ABGR 8888, index 24, enters
// both.
void IGlTextureDetectFormats(GlDeviceContext* context)
{
    context->texSupportedFormats = context->texSupportedRenderTargets = 0;
    for (uint32_t i = 0; i < DDI_GR_FORMATS; ++i)
    {
        if (s_formats[i].internalFormat == NONE)
            continue;
        context->texSupportedFormats |= 1u << i;
        if (s_formats[i].flags & GL_FORMAT_RENDER_TARGET)
            context->texSupportedRenderTargets |= 1u << i;
    }
}

// Returns null both for an id beyond the array and for an id with no texture yet, and callers
// create the texture in either case or give up.
GlTexture* IGlTextureFind(const GlDeviceContext* context, uint32_t textureId)
{
    return textureId < context->texArray.Count() ? context->texArray[textureId] : nullptr;
}

GlTexture* IGlTextureCreate(GlDeviceContext* context, uint32_t textureId)
{
    // Grows the array on demand. The new entries have to be null, as the check below and
    // IGlTextureFind read them as not created.
    if (textureId >= context->texArray.Count())
        context->texArray.SetCountZero(textureId + 1);
    ASSERT_TEXT(!context->texArray[textureId], "!context->texArray[textureId]");
    const DdiCallbacks& callbacks = IGlCallbacks();

    GlTexture* t = new GlTexture{};
    t->m_context = context;
    // The format count lies one past the last real format and stands for none chosen.
    t->m_format = DDI_GR_FORMATS;
    // The frame is already set to the current one, so the first charged use in this frame takes
    // the minimum branch of IChargeUse. Starting at infinity lets the depth of that use win.
    t->minDepth = INFINITY;
    t->lastUsedFrame = context->frameCounter;
    t->m_textureId = textureId;
    t->m_type = callbacks.textureGetType ? callbacks.textureGetType(textureId) : DDI_TEXTURE_2D;
    Coord2u dims = {1, 1};
    t->levels = 1;
    if (callbacks.textureGetInfo)
        callbacks.textureGetInfo(textureId, &dims, &t->levels, &t->flags);
    // A core that reports 0 for a size or level count still gets a valid texture of at least one
    // texel and one level.
    t->width = std::max<uint32_t>(dims.x, 1);
    t->height = std::max<uint32_t>(dims.y, 1);
    t->levels = std::max<uint32_t>(t->levels, 1);
    const bool renderTarget = (t->flags & DDI_TEXTURE_RENDER_TARGET) != 0;

    DdiFormatRules rules;
    rules.textureMask = context->texSupportedFormats;
    rules.renderTargetMask = context->texSupportedRenderTargets;
    rules.skip16BitTargets = true;
    const DdiFormatChoice choice = DdiTextureChooseFormat(ICandidate, textureId, renderTarget, rules);
    t->m_format = choice.format;
    t->bitsPerPixel = choice.bitsPerPixel;

    if (t->m_type != DDI_TEXTURE_2D && t->m_type != DDI_TEXTURE_CUBE && t->m_type != 1)
        ASSERT_FAIL("No valid case for switch variable 'type'");
    const GLenum target = ITarget(t->m_type);
    if (t->m_format == DDI_GR_FORMATS)
    {
        // A placeholder the core never fills.
        ASSERT_TEXT(t->m_type != 1, "0");
        // Without a usable format it cannot be rendered to. Dropping the flag makes
        // IGlTextureGetSurface answer DDI_UNSUPPORTED.
        t->flags &= ~DDI_TEXTURE_RENDER_TARGET;
        glGenTextures(1, &t->texture);
        glBindTexture(target, t->texture);
        if (t->m_type == DDI_TEXTURE_CUBE)
            for (uint32_t face = 0; face < 6; ++face)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA4, 4, 4, 0, GL_RGBA,
                             GL_UNSIGNED_SHORT_4_4_4_4, nullptr);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, nullptr);
        t->levels = 1;
    }
    else
    {
        const GlFormat& format = s_formats[t->m_format];
        // Only an ordinary 2D texture gets a system copy. Render targets are filled by drawing,
        // and textures with the transfer flag give up their source bits after the upload, so
        // neither can go through IGlTextureModify.
        if (!renderTarget && t->m_type == DDI_TEXTURE_2D && !(t->flags & DDI_TEXTURE_TRANSFER_DEVICE))
        {
            size_t bytes = 0;
            for (uint32_t level = 0; level < t->levels; ++level)
                bytes += ILevelBytes(t, level);
            t->m_buffer = (uint8_t*)ALLOCZERO(bytes);
        }
        // Drains errors left by earlier calls, so the one read after the storage call belongs to
        // this texture.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        glGenTextures(1, &t->texture);
        glBindTexture(target, t->texture);
        if (t->m_type != 1)
            glTexStorage2D(target, (GLsizei)t->levels, format.internalFormat, (GLsizei)t->width, (GLsizei)t->height);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
        {
            LogMsg(LOG_ERROR, "GlES texture %u: storage failed, GL error 0x%04x", textureId, (unsigned)error);
            // A failed texture stays registered with name 0. Later finds therefore return it
            // instead of trying the allocation again, and callers test the name before using it.
            glDeleteTextures(1, &t->texture);
            t->texture = 0;
        }
        else if (!renderTarget && t->m_type != 1)
            IUpload(t, format);
        // The core may drop its bits only once they are in GL, so this follows the upload and is
        // skipped when the storage failed.
        if (t->texture && !renderTarget && (t->flags & DDI_TEXTURE_TRANSFER_DEVICE) && callbacks.textureReleaseBits)
            callbacks.textureReleaseBits(textureId);
        if (t->levels > 1)
        {
            // Limits sampling to the levels that exist: 5 levels give a maximum of 4.
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, (GLint)t->levels - 1);
        }
        else
        {
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
        }
    }
    // The creation left its own binding on the active unit.
    IStaleActive(context);

    // Placeholders and textures no larger than 4 by 4 are left out of the detail reduction.
    if (t->m_format != DDI_GR_FORMATS && !(t->flags & DDI_TEXTURE_NO_REDUCE) && (t->width > 4 || t->height > 4))
        t->lod = DdiTextureBiasedLod(context->texLodBias, t->flags, t->levels);
    // Computed after lod, which goes into the size, and this is the amount IChargeUse adds per
    // frame. A placeholder counts as 0.
    t->memSize = t->m_format == DDI_GR_FORMATS ? 0
                                               : DdiTextureMemSize(t->width, t->height, t->bitsPerPixel, t->levels, t->lod);
    context->texArray[textureId] = t;
    context->texList.Link(t, LIST_LINK_BEFORE);
    if (callbacks.markUsed)
        callbacks.markUsed(context->deviceIndex, DDI_ID_TEXTURE, textureId);
    return t;
}

// Compares the wanted ids with the recorded ones and touches only units that differ. With 5, 6, 7
// recorded and 5, 9 wanted, stage 2 is unbound, stage 1 gets 9 and stage 0 is skipped. The
// recorded count stays 3, with stage 2 marked empty.
void IGlTextureBind(GlDeviceContext* context, unsigned count, const uint32_t* ids, float depth)
{
    ASSERT_TEXT(count <= SHADER_MAX_STAGES, "samplerCount <= SHADER_MAX_STAGES");
    for (int stage = (int)context->boundCount - 1; stage >= 0; --stage)
    {
        const bool keep = (unsigned)stage < count && ids[stage] != DDI_INVALID_ID;
        if (!keep && context->boundId[stage] != DDI_INVALID_ID)
        {
            IActiveUnit(context, (uint32_t)stage);
            glBindTexture(GL_TEXTURE_2D, 0);
            context->boundId[stage] = DDI_INVALID_ID;
        }
    }
    // Entries at or above boundCount can hold ids from before the count was reset, so they are
    // cleared before being compared.
    for (uint32_t stage = context->boundCount; stage < count; ++stage)
        context->boundId[stage] = DDI_INVALID_ID;
    for (int stage = (int)count - 1; stage >= 0; --stage)
    {
        const uint32_t id = ids[stage];
        if (id == DDI_INVALID_ID || id == context->boundId[stage])
            continue;
        GlTexture* t = IGlTextureFind(context, id);
        if (!t)
            t = IGlTextureCreate(context, id);
        ASSERT_TEXT(t, "texture");
        IChargeUse(context, t, depth);
        if (t->texture)
        {
            IActiveUnit(context, (uint32_t)stage);
            glBindTexture(ITarget(t->m_type), t->texture);
        }
        context->boundId[stage] = id;
    }
    context->boundCount = std::max(context->boundCount, count);
}

// A stale entry is unbound too, because only DDI_INVALID_ID is taken to mean an empty unit.
void IGlTextureUnbindAll(GlDeviceContext* context)
{
    for (int stage = (int)context->boundCount - 1; stage >= 0; --stage)
    {
        if (context->boundId[stage] == DDI_INVALID_ID)
            continue;
        IActiveUnit(context, (uint32_t)stage);
        glBindTexture(GL_TEXTURE_2D, 0);
        context->boundId[stage] = DDI_INVALID_ID;
    }
    context->boundCount = 0;
}

// The words after the command form a bitmap of texture ids: bit 3 of word 2 is id 67. Marked
// textures that do not exist yet are created here, so their cost falls before the draw that needs
// them.
void IGlTextureMarkUsed(GlDeviceContext* context, const DdiCmdTexturesUsed& cmd)
{
    const uint32_t* words = (const uint32_t*)(&cmd + 1);
    // The count is limited to the words that fit in the command's own size.
    const uint32_t count = std::min<uint32_t>(cmd.count, (cmd.hdr.size - sizeof(cmd)) / 4);
    // Grows the array once for the whole bitmap, so creating its textures does not enlarge it step
    // by step.
    if (context->texArray.Count() < 32 * count + 1)
        context->texArray.SetCountZero(32 * count + 1);
    for (uint32_t w = 0; w < count; ++w)
        for (int bit = 31; bit >= 0; --bit)
        {
            if (!(words[w] & (1u << bit)))
                continue;
            const uint32_t id = 32 * w + (uint32_t)bit;
            GlTexture* t = IGlTextureFind(context, id);
            if (!t)
                t = IGlTextureCreate(context, id);
            // Shares lastUsedFrame with IChargeUse, so a texture both marked and bound in one
            // frame is counted once.
            if (t->lastUsedFrame != context->frameCounter)
            {
                t->lastUsedFrame = context->frameCounter;
                context->texBytesThisFrame += t->memSize;
            }
            context->texList.Link(t, LIST_LINK_BEFORE);
        }
}

void IGlTextureModify(GlDeviceContext* context, const DdiCmdTextureDirtyRect& cmd)
{
    GlTexture* t = IGlTextureFind(context, cmd.textureId);
    // A texture not created yet needs no update, as its creation fetches the bits from the core.
    // One whose storage failed has nothing to update.
    if (!t || !t->texture)
        return;
    ASSERT_TEXT(t->m_buffer, "m_buffer");
    ASSERT_TEXT(t->m_type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    const GlFormat& format = s_formats[t->m_format];
    ASSERT_TEXT(!(format.flags & GL_FORMAT_COMPRESSED), "!(format.flags & FORMAT_COMPRESSED)");
    // The far edges are exclusive and cut to the texture: x from 250 to 300 on a width of 256
    // leaves 6 columns. A rectangle that is empty or wholly outside stops here.
    const uint32_t x1 = std::min(cmd.x1, t->width), y1 = std::min(cmd.y1, t->height);
    if (cmd.x0 >= x1 || cmd.y0 >= y1)
        return;

    void* levels[32] = {};
    uint32_t pitches[32] = {};
    uint8_t* at = t->m_buffer;
    for (uint32_t level = 0; level < t->levels; ++level)
    {
        // Finds each level's start in the system copy by the same sums that sized the allocation,
        // so the core can refresh the rectangle in all levels with one call.
        levels[level] = at;
        pitches[level] = IPitch(t, level);
        at += ILevelBytes(t, level);
    }
    const DdiCallbacks& callbacks = IGlCallbacks();
    if (callbacks.textureBltRect)
        callbacks.textureBltRect(t->m_textureId, levels, t->m_format, Coord2u{cmd.x0, cmd.y0},
                                 Coord2u{t->width, t->height}, pitches, ImgRect{cmd.x0, cmd.y0, x1, y1}, t->levels);

    IStaleActive(context);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    const uint32_t bytesPerTexel = t->bitsPerPixel / 8;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (uint32_t level = 0; level < t->levels; ++level)
    {
        DdiLevelRect rect;
        if (!DdiTextureLevelRect(cmd.x0, cmd.y0, x1, y1, level, &rect))
            break;
        // The source is a window inside a full level, so GL has to step by the width of the level,
        // in texels, and not by the width of the rectangle.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)ILevelDim(t->width, level));
        // For a 32-bit texture 64 wide, level 1 has a pitch of 128, so a rectangle at 8, 4 starts
        // 4 * 128 + 8 * 4 = 544 bytes in.
        const uint8_t* bits = (const uint8_t*)levels[level] + (size_t)rect.y * pitches[level] + (size_t)rect.x * bytesPerTexel;
        glTexSubImage2D(GL_TEXTURE_2D, (GLint)level, (GLint)rect.x, (GLint)rect.y, (GLsizei)rect.width,
                        (GLsizei)rect.height, format.format, format.type, bits);
    }
    // IUpload sets only the alignment and expects rows as long as the level, so a leftover row
    // length would break its uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The texture must not be the current render target; IGlTextureDestroyAll clears that field first
// for this reason.
void IGlTextureDestroy(GlDeviceContext* context, uint32_t textureId)
{
    GlTexture* t = IGlTextureFind(context, textureId);
    if (!t)
        return;
    ASSERT_TEXT(textureId != context->devRenderTarget, "textureId != IGlDeviceGetRenderTarget(context)");
    ASSERT_TEXT(t == context->texArray[textureId], "this == m_context->texArray[m_textureId]");
    context->texArray[textureId] = nullptr;
    for (uint32_t stage = 0; stage < context->boundCount; ++stage)
        if (context->boundId[stage] == textureId)
            context->boundId[stage] = GL_BOUND_STALE;
    if (t->texture)
        glDeleteTextures(1, &t->texture);
    FREE(t->m_buffer);
    // The depth texture may still serve other render targets of this size, so only this texture's
    // reference is given up.
    if (t->depth)
        IReleaseDepth(context, t->depth);
    delete t;
}

void IGlTextureDestroyAll(GlDeviceContext* context)
{
    for (unsigned id = 0; id < context->texArray.Count(); ++id)
        if (context->texArray[id])
        {
            if (context->devRenderTarget == id)
                context->devRenderTarget = DDI_INVALID_ID;
            IGlTextureDestroy(context, id);
        }
    context->texArray.SetCount(0);
    // GL unbinds deleted textures itself, so forgetting the records is enough.
    context->boundCount = 0;
}

// Creates the texture on first use and, when asked, attaches a depth texture. A texture that is no
// render target and one whose storage failed give different errors, and in both cases the texture
// pointer has already been set.
unsigned IGlTextureGetSurface(GlDeviceContext* context, uint32_t textureId, bool depth, GlTexture** texture,
                              uint32_t* depthName)
{
    GlTexture* t = IGlTextureFind(context, textureId);
    if (!t)
        t = IGlTextureCreate(context, textureId);
    ASSERT_TEXT(t, "texture");
    *texture = t;
    if (!(t->flags & DDI_TEXTURE_RENDER_TARGET))
        return DDI_UNSUPPORTED;
    if (!t->texture)
        return DDI_OUT_OF_VIDEO_MEMORY;
    if (depth)
    {
        if (!t->depth)
        {
            // Sharing needs exact equality of width and height. A new depth texture is made only
            // when this search finds none, so there is one per size.
            for (GlDepthTexture* shared : context->depthTextures)
                if (shared->width == t->width && shared->height == t->height)
                    t->depth = shared;
            if (!t->depth)
            {
                GlDepthTexture* made = new GlDepthTexture{t->width, t->height, 0, 0};
                glGenTextures(1, &made->name);
                // Binding the new depth texture replaces whatever the active unit held.
                IStaleActive(context);
                glBindTexture(GL_TEXTURE_2D, made->name);
                glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH24_STENCIL8, (GLsizei)t->width, (GLsizei)t->height);
                context->depthTextures.Add(made);
                t->depth = made;
            }
            // Counted only when the texture first gets its depth, so repeated calls add no
            // references and the single release in IGlTextureDestroy balances it.
            ++t->depth->refCount;
        }
        *depthName = t->depth->name;
    }
    return DDI_OK;
}
