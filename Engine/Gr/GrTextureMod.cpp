// The texture modification queue: adjustments, blits, level removal, unpacking and copy-on-write
// copies, run at once when they can, else queued on every texture they touch and run in order
// within the frame budget or when a texture is needed.
//
// A texture made empty has no bits until its first blit. Records that need those bits (an
// adjustment, unpacking or level removal of it, a blit reading it) wait at the head of its queue;
// a blit into it may then run ahead of them, the rest of the queue keeping its order.
#include "Engine/Gr/GrTextureLocal.h"

#include "Engine/Gr/Img/ImgAdj.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Gr/Img/ImgUnpack.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace
{

// Blits from sources wider or taller than this cost more when they blend.
constexpr uint32_t GR_TEXTURE_SMALL_BLEND_SIDE = 64;
// Charged against modifyBudget; a blend from a source of at most 64 by 64, an adjustment or an
// unpacking costs 1.
constexpr uint32_t GR_TEXTURE_LARGE_BLEND_COST = 10;

// The record's link in d's queue.
IGrTextureModLink* IGrModLinkOf(CIGrTextureMod* m, CIGrTexture2dData* d)
{
    // One record can sit in two queues, with a separate link for each. A texture is never both
    // source and target of a record, so comparing the data pointer settles which link belongs to
    // d's queue.
    if (m->m_linkSource.data == d)
        return &m->m_linkSource;
    ASSERT_TEXT(m->m_linkTarget.data == d, "prev->m_linkTarget.data == data");
    return &m->m_linkTarget;
}

// Appends at the tail, so records run in the order they were queued. link->data must already be
// set, as it names the queue, and d goes on the modified list so that the frame update finds it.
void IGrModAppend(CIGrTextureMod* m, IGrTextureModLink* link)
{
    CIGrTexture2dData* d = link->data;
    IGrTexture2d().modified.Link(d, LIST_LINK_BEFORE);
    link->prev = d->m_modTail;
    link->next = nullptr;
    if (!d->m_modTail)
    {
        ASSERT_TEXT(!d->m_modHead, "!data->m_modHead");
        d->m_modHead = m;
    }
    else
        IGrModLinkOf(d->m_modTail, d)->next = m;
    d->m_modTail = m;
}

// A record with a source goes on both queues, which keeps it in order with the other work on
// either texture: IGrTextureProcessMods does not run it before it heads the source's queue too.
// Adjustments, unpacking and level removal have no source and join the target's queue alone.
void IGrModQueue(CIGrTextureMod* m)
{
    if (m->m_linkSource.data)
        IGrModAppend(m, &m->m_linkSource);
    IGrModAppend(m, &m->m_linkTarget);
}

// Takes the record out of one queue, from any position. Each neighbour's link is looked up through
// IGrModLinkOf, because the same d may be the source of one record and the target of the next. d
// stays on the modified list even when its queue becomes empty; that is left to the callers.
void IGrModUnlinkOne(IGrTextureModLink* link)
{
    CIGrTexture2dData* d = link->data;
    // The source link of a record without a source, which was never queued.
    if (!d)
    {
        ASSERT_TEXT(!link->prev, "!prev");
        ASSERT_TEXT(!link->next, "!next");
        return;
    }
    if (link->prev)
        IGrModLinkOf(link->prev, d)->next = link->next;
    else
        d->m_modHead = link->next;
    if (link->next)
        IGrModLinkOf(link->next, d)->prev = link->prev;
    else
        d->m_modTail = link->prev;
    ASSERT_TEXT(!d->m_modHead || d->m_modTail, "!data->m_modHead || data->m_modTail");
    link->prev = link->next = nullptr;
}

// Unlinks the record from both queues, then drops its source reference (which may destroy the
// source) and frees it.
void IGrModFree(CIGrTextureMod* m)
{
    // Both queues must let go of the record before the source reference is dropped: if that
    // destroys the source, its own clean-up walks its queue and must not meet a freed record.
    IGrModUnlinkOne(&m->m_linkSource);
    IGrModUnlinkOne(&m->m_linkTarget);
    CIGrTexture2dData* source = m->m_source;
    delete m;
    if (source)
        source->DecRef();
}

// A copy is the one record that may run on a target that is not ready, since ProcessCopy is what
// makes it ready.
bool IGrModIsCopyInto(const CIGrTextureMod* m, const CIGrTexture2dData* d)
{
    return m->m_modType == GR_TEXTURE_MOD_COPY && m->m_linkTarget.data == d;
}

// The record needs bits of d that d, ready but empty, does not have yet.
bool IGrModNeedsBits(const CIGrTextureMod* m, const CIGrTexture2dData* d)
{
    if (d->m_bits || !d->m_ready || d->IsRenderTarget())
        return false;
    // A blit or copy into d is not held back, since ProcessBlt allocates missing bits itself and
    // ProcessCopy replaces whatever is there.
    if (m->m_linkTarget.data == d)
        return m->m_modType == GR_TEXTURE_MOD_ADJUST || m->m_modType == GR_TEXTURE_MOD_UNPACK ||
               m->m_modType == GR_TEXTURE_MOD_REMOVE_LEVEL;
    // With d as the source, only a blit has to read texels. A copy of empty data is fine:
    // ProcessCopy then takes over format and size and leaves the target empty too.
    return m->m_modType == GR_TEXTURE_MOD_BLT;
}

// The first blit into d behind records that all wait for d's bits, or null.
CIGrTextureMod* IGrModFindBlitAhead(CIGrTexture2dData* d)
{
    // With the queue "adjust d, blit X into d" this answers the blit. With "adjust d, copy d into
    // Y, blit X into d" it answers null, because the copy must still see d as it was before the
    // blit.
    for (CIGrTextureMod* m = d->m_modHead; m; m = IGrModLinkOf(m, d)->next)
    {
        if (m->m_modType == GR_TEXTURE_MOD_BLT && m->m_linkTarget.data == d)
            return m;
        if (!IGrModNeedsBits(m, d))
            return nullptr;
    }
    return nullptr;
}

// Also true for an empty queue.
bool IGrModOnlyWaitingForBits(CIGrTexture2dData* d)
{
    for (CIGrTextureMod* m = d->m_modHead; m; m = IGrModLinkOf(m, d)->next)
        if (!IGrModNeedsBits(m, d))
            return false;
    return true;
}

// Tested before work starts and not against the cost of that work, so a blend costing 10 may still
// begin with 1 unit left and overshoot the budget.
bool IGrModBudgetSpent()
{
    const IGrTexture2dState& state = IGrTexture2d();
    return state.modifyCost >= state.modifyBudget;
}

// Runs the record without unlinking or freeing it. The caller has already checked that both
// textures are in a state to run it.
void IGrModExecute(CIGrTextureMod* m)
{
    CIGrTexture2dData* target = m->m_linkTarget.data;
    switch (m->m_modType)
    {
    case GR_TEXTURE_MOD_ADJUST:
        target->ProcessAdjust(m->m_adjust[0], m->m_adjust[1], m->m_adjust[2], m->m_adjust[3], m->m_adjust[4]);
        break;
    case GR_TEXTURE_MOD_BLT:
        target->ProcessBlt(m->m_linkSource.data, m->m_pos, m->m_rect, m->m_levelOffset, m->m_bltFlags);
        break;
    case GR_TEXTURE_MOD_COPY:
        target->ProcessCopy(m->m_linkSource.data);
        break;
    case GR_TEXTURE_MOD_REMOVE_LEVEL:
        target->ProcessRemoveLevel(m->m_markDirty);
        break;
    case GR_TEXTURE_MOD_UNPACK:
        target->ProcessUnpack(m->m_variant);
        break;
    default:
        ASSERT_FAIL("No valid case for switch variable 'm_modType'");
    }
}

struct IGrModTarget
{
    CIGrTexture* texture;
    CIGrTexture2dData* data;
};

// Steps 1 to 3 of every public call: resolve, copy-on-write, check modifiability.
IGrModTarget IGrModResolveTarget(HGrTexture texture, const char* text, const char* typeText,
                                 const char* flagText)
{
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT_TEXT(texturePtr, text);
    ASSERT_TEXT(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D, typeText);
    // This may give the texture object data of its own, so m_data must be read after it and not
    // before; otherwise the change would land in data shared with other textures.
    IGrTextureMakeWritable(texturePtr);
    CIGrTexture2dData* data = static_cast<CIGrTexture2dData*>(texturePtr->m_data);
    ASSERT_TEXT(data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION, flagText);
    return {texturePtr, data};
}

IGrModTarget IGrModResolve(HGrTexture texture)
{
    return IGrModResolveTarget(texture, "texturePtr", "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D",
                               "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
}

// Ready, with bits, nothing queued.
bool IGrModCanRunOn(const CIGrTexture2dData* d)
{
    // An empty queue is required because running at once would overtake changes queued earlier.
    return d->m_ready && d->m_bits && !d->m_modHead;
}

// Queues a record on the target alone and invalidates the target's device copies, so that a
// device needing it runs the queue.
void IGrModQueueOnTarget(CIGrTextureMod* m, CIGrTexture2dData* target)
{
    ASSERT_TEXT(!target->IsRenderTarget(), "!target->IsRenderTarget()");
    m->m_linkTarget.data = target;
    IGrModQueue(m);
    target->MarkDirty();
}

// Each side stops at 1: 8x1 becomes 4x1.
Coord2u IGrModHalve(Coord2u dims)
{
    return {dims.x > 1 ? dims.x / 2 : 1, dims.y > 1 ? dims.y / 2 : 1};
}

} // namespace

void IGrTextureModAddCost(uint32_t cost)
{
    IGrTexture2d().modifyCost += cost;
}

// Only queues the copy, even if the source could be read now. The target is not marked dirty here;
// ProcessCopy does that when it fills it.
void IGrTextureModQueueCopy(CIGrTexture2dData* target, CIGrTexture2dData* source)
{
    ASSERT_TEXT(target != source, "target != source");
    ASSERT_TEXT(!target->IsRenderTarget(), "!target->IsRenderTarget()");
    ASSERT_TEXT(!source->IsRenderTarget(), "!source || !source->IsRenderTarget()");
    CIGrTextureMod* m = new CIGrTextureMod();
    m->m_modType = GR_TEXTURE_MOD_COPY;
    // The record keeps the source alive until IGrModFree drops this reference. The target is not
    // counted: when it is destroyed, IGrTextureModCancelAll removes the record.
    source->IncRef();
    m->m_source = source;
    m->m_linkSource.data = source;
    m->m_linkTarget.data = target;
    IGrModQueue(m);
}

namespace
{
constexpr unsigned kForcedDepthMax = 8;
// Counts how deep forced runs are nested through the call for a blocked texture below; one counter
// per thread.
thread_local unsigned s_forcedDepth;
} // namespace

// Runs records from the head until the queue is empty, the budget is spent (unless forced) or the
// next record is blocked. A record shared with another texture also needs to be runnable on that
// one, and once it has run, the other queue is continued as well.
void IGrTextureProcessMods(CIGrTexture2dData* d, int force)
{
    if (!d->m_modHead || (!d->m_ready && !IGrModIsCopyInto(d->m_modHead, d)))
        return;
    if (!force && IGrModBudgetSpent())
        return;
    // d may be the source of a record, and freeing that record could drop the last reference while
    // the loop still uses d.
    d->IncRef();
    while (CIGrTextureMod* m = d->m_modHead)
    {
        if (!force && IGrModBudgetSpent())
            break;
        if (!d->m_ready && !IGrModIsCopyInto(m, d))
            break;
        // The head waits for bits, so the blit that will bring them is taken out of turn. Once it
        // has run, the loop starts at the head again and the waiting records follow.
        if (IGrModNeedsBits(m, d))
        {
            m = IGrModFindBlitAhead(d);
            if (!m)
                break;
        }
        // Null for a record that has no source.
        CIGrTexture2dData* other = m->m_linkTarget.data == d ? m->m_linkSource.data : m->m_linkTarget.data;
        if (other)
        {
            // Only a source is read, so only then are released bits brought back before the test
            // below looks at them.
            if (m->m_linkSource.data == other)
                other->ReloadIfReleased();
            // The record must head the other queue too, or it would overtake earlier work there.
            // The other texture must also be ready, unless this is the copy that makes it so, and
            // must not be a blit source that is still empty.
            const bool may = other->m_modHead == m && (other->m_ready || IGrModIsCopyInto(m, other)) &&
                             !IGrModNeedsBits(m, other);
            if (!may)
            {
                CIGrTextureFile* file = other->m_file;
                if (force && file && file->m_file && !other->m_ready)
                {
                    // Finishes the open read, then judges the record afresh, as the other texture
                    // may now be ready.
                    IGrTextureFilePoll(file, 1, nullptr);
                    continue;
                }
                // A forced run first runs what the other texture has queued ahead of this
                // record (a blit from a source still waiting for its own adjustment), within a
                // bounded depth so that two queues waiting on each other cannot recurse for ever.
                if (force && other->m_modHead && other->m_modHead != m && s_forcedDepth < kForcedDepthMax)
                {
                    const CIGrTextureMod* ahead = other->m_modHead;
                    other->IncRef();
                    ++s_forcedDepth;
                    IGrTextureProcessMods(other, force);
                    --s_forcedDepth;
                    // A changed head means that the other queue made progress, so this record is
                    // tried again. With the same head a retry would meet the same obstacle, and
                    // the loop gives up.
                    const bool moved = other->m_modHead != ahead;
                    other->DecRef();
                    if (moved)
                        continue;
                }
                break;
            }
            // Freeing the record drops its reference on the source, which may be this texture, and
            // its queue is still to be run below.
            other->IncRef();
        }
        ASSERT_TEXT(!m->m_linkSource.data || m->m_linkSource.data->m_modHead == m,
                    "!m_linkSource.data || (m_linkSource.data->m_modHead == this)");
        IGrModExecute(m);
        IGrModFree(m);
        // The record just freed may have been all that held back the other texture's queue.
        if (other)
        {
            IGrTextureProcessMods(other, force);
            other->DecRef();
        }
    }
    // With records left, d stays on the modified list and a later frame update tries it again.
    if (!d->m_modHead)
        d->m_modifiedLink.Unlink();
    d->DecRef();
}

void IGrTextureModFrameUpdate()
{
    TList<CIGrTexture2dData>& modified = IGrTexture2d().modified;
    TList<CIGrTexture2dData> blocked(modified.LinkOffset());
    while (CIGrTexture2dData* d = modified.Head())
    {
        // This can also run other textures' queues and take them off the list, so the loop asks
        // for the head each time instead of walking the links.
        IGrTextureProcessMods(d, 0);
        if (IGrModBudgetSpent())
            break;
        // Still at the head with budget left means that d is blocked. Both lists use the same link
        // member, so linking d here takes it off the modified list and lets the loop reach the
        // next texture.
        if (modified.Head() == d)
            blocked.Link(d, LIST_LINK_BEFORE);
    }
    // Blocked textures are tried first in the next frame, in the order they were met.
    if (!blocked.IsEmpty())
        modified.Splice(&blocked, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
}

// Works backwards because a late record can be dropped without affecting earlier ones. Take
// "adjust d, blit d into X, adjust d" with X owned: the last adjustment goes, the blit stays
// because X shows its result, and the first adjustment stays because the blit reads it.
void IGrTextureModDropUnseen(CIGrTexture2dData* d)
{
    CIGrTextureMod* m = d->m_modTail;
    while (m)
    {
        // Read first, as the record is gone after IGrModFree.
        CIGrTextureMod* prev = IGrModLinkOf(m, d)->prev;
        CIGrTexture2dData* target = m->m_linkTarget.data;
        // A record into another texture can go only if it is the last one there and that texture
        // has no owners either.
        if (target != d && (target->m_modTail != m || target->m_ownerCount))
            break;
        IGrModFree(m);
        m = prev;
    }
    if (!d->m_modHead)
        d->m_modifiedLink.Unlink();
}

// Freeing unlinks the record, so the head moves on each time. Each record counts its source, so
// those still left at destruction have d as their target.
void IGrTextureModCancelAll(CIGrTexture2dData* d)
{
    while (CIGrTextureMod* m = d->m_modHead)
        IGrModFree(m);
}

// ---- Public calls -----------------------------------------------------------------------------

void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue,
                     float saturation, float lightness)
{
    CIGrTexture2dData* d = IGrModResolve(texture).data;
    // Runs at once only if nothing is queued ahead and there is budget; otherwise the values wait
    // in a record.
    if (IGrModCanRunOn(d) && !IGrModBudgetSpent())
    {
        d->ProcessAdjust(brightness, contrast, hue, saturation, lightness);
        return;
    }
    CIGrTextureMod* m = new CIGrTextureMod();
    m->m_modType = GR_TEXTURE_MOD_ADJUST;
    // The order must match the arguments that IGrModExecute takes out of m_adjust.
    const float values[5] = {brightness, contrast, hue, saturation, lightness};
    MemCopy(m->m_adjust, values, sizeof(values));
    IGrModQueueOnTarget(m, d);
}

void GrTextureUnpack(HGrTexture texture, unsigned variant)
{
    CIGrTexture2dData* d = IGrModResolve(texture).data;
    if (IGrModCanRunOn(d) && !IGrModBudgetSpent())
    {
        d->ProcessUnpack(variant);
        return;
    }
    CIGrTextureMod* m = new CIGrTextureMod();
    m->m_modType = GR_TEXTURE_MOD_UNPACK;
    m->m_variant = variant != 0;
    IGrModQueueOnTarget(m, d);
}

void GrTextureRemoveLevel(HGrTexture texture, int markDirty)
{
    CIGrTexture2dData* d = IGrModResolve(texture).data;
    // The budget is not asked, and ProcessRemoveLevel adds no cost.
    if (IGrModCanRunOn(d))
    {
        d->ProcessRemoveLevel(markDirty);
        return;
    }
    CIGrTextureMod* m = new CIGrTextureMod();
    m->m_modType = GR_TEXTURE_MOD_REMOVE_LEVEL;
    // Applies when the record runs. Queueing marks the target dirty whatever this says.
    m->m_markDirty = markDirty;
    IGrModQueueOnTarget(m, d);
}

void GrTextureBltRect(HGrTexture dest, Coord2u destPos, HGrTexture source, ImgRect sourceRect,
                      unsigned levelOffset, unsigned bltFlags)
{
    CIGrTexture* sourcePtr = IGrTextureFromHandle(source);
    ASSERT_TEXT(sourcePtr, "sourcePtr");
    ASSERT_TEXT(IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D,
                "IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D");
    CIGrTexture2dData* target =
        IGrModResolveTarget(dest, "destPtr", "IGrTextureGetType(destPtr) == DDI_TEXTURE_2D",
                            "destData.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION")
            .data;
    // Read after the destination was made writable: if both textures shared their data, the
    // destination may only now have its own, which the next check requires.
    CIGrTexture2dData* sourceData = static_cast<CIGrTexture2dData*>(sourcePtr->m_data);
    ASSERT_TEXT(target != sourceData, "target != source");
    ASSERT_TEXT(!target->IsRenderTarget(), "!target->IsRenderTarget()");
    ASSERT_TEXT(!sourceData->IsRenderTarget(), "!source || !source->IsRenderTarget()");
    // Without this a source whose bits were released would look empty to IGrModCanRunOn.
    sourceData->ReloadIfReleased();

    // Records waiting for an empty target's bits do not hold back the blit that brings them.
    const bool targetFree = !target->m_modHead || (!target->m_bits && IGrModOnlyWaitingForBits(target));
    if (target->m_ready && targetFree && IGrModCanRunOn(sourceData) && !IGrModBudgetSpent())
    {
        target->ProcessBlt(sourceData, destPos, sourceRect, levelOffset, bltFlags);
        // The blit has brought the bits that the queued records were waiting for, so they can run
        // now, as far as the budget goes.
        if (target->m_modHead)
            IGrTextureProcessMods(target, 0);
        return;
    }
    CIGrTextureMod* m = new CIGrTextureMod();
    m->m_modType = GR_TEXTURE_MOD_BLT;
    m->m_pos = destPos;
    m->m_rect = sourceRect;
    m->m_levelOffset = levelOffset;
    m->m_bltFlags = bltFlags;
    // Given back by IGrModFree.
    sourceData->IncRef();
    m->m_source = sourceData;
    m->m_linkSource.data = sourceData;
    IGrModQueueOnTarget(m, target);
}

void GrTextureBlt(HGrTexture dest, Coord2u destPos, HGrTexture source, unsigned bltFlags)
{
    // The huge far corner is cut down to the source's size in ProcessBlt, so this means the whole
    // source.
    GrTextureBltRect(dest, destPos, source, {0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0, bltFlags);
}

void GrTextureSetModifyThrottle(int enable)
{
    // Turning the throttle off sets the largest possible budget rather than skipping the test.
    IGrTexture2d().modifyBudget = enable ? GR_TEXTURE_MODIFY_BUDGET : 0xFFFFFFFF;
}

void GrTextureResetModifyCost()
{
    // Until this is called, a spent budget stays spent: public calls that check it queue their
    // work, and only forced runs go on.
    IGrTexture2d().modifyCost = 0;
}

// ---- The modifications ------------------------------------------------------------------------

void CIGrTexture2dData::ProcessAdjust(float brightness, float contrast, float hue, float saturation,
                                      float lightness)
{
    if (!m_valid)
        return;
    ASSERT_TEXT(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_TEXT(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ImgAdjMatrix matrix;
    ImgAdjMatrixIdentity(&matrix);
    // 0 and 1 are the neutral values here, and 0, 1, 1 for hue, saturation and lightness; a
    // neutral group leaves the matrix as it is.
    if (brightness != 0.0f || contrast != 1.0f)
        ImgAdjMatrixBrightnessContrast(brightness, contrast, &matrix);
    if (hue != 0.0f || saturation != 1.0f || lightness != 1.0f)
        ImgAdjMatrixHueSaturation(hue, saturation, lightness, &matrix);
    ImgAdjApply(m_bits, m_format, m_dims, m_levels, &matrix);
    MarkDirtyRect({0, 0, m_dims.x, m_dims.y});
    IGrTextureModAddCost(1);
}

void CIGrTexture2dData::ProcessUnpack(unsigned variant)
{
    if (!m_valid)
        return;
    ASSERT_TEXT(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_TEXT(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    // The format comes from the texture's file: one whose alpha cannot carry two masks (no
    // unpacker serves it) is the file's fault and keeps its texels.
    if (!ImgUnpackerFind(m_format, variant))
    {
        LogMsg(LOG_ERROR, "ProcessUnpack(): No unpacker for format %u, variant %u", m_format,
               variant);
        return;
    }
    // All levels are unpacked in place, so none has to be rebuilt from the first.
    ImgUnpack(m_bits, m_format, m_dims, m_levels, variant);
    MarkDirtyRect({0, 0, m_dims.x, m_dims.y});
    IGrTextureModAddCost(1);
}

void CIGrTexture2dData::ProcessRemoveLevel(int markDirty)
{
    if (!m_valid)
        return;
    ASSERT_TEXT(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_TEXT(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    const Coord2u block = ImgFmtGetBlockSize(m_format);
    // A side already down to one block also ends it, even if the other could still shrink: with
    // 4x4 blocks, 64x4 is refused.
    if (m_levels <= 1 || m_dims.x == block.x || m_dims.y == block.y)
    {
        LogMsg(LOG_ERROR, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    // The block may hold more levels than the texture uses; every one moves up by one.
    unsigned held = 0;
    // The level table ends with a null pointer.
    while (m_bits[held])
        ++held;
    --m_levels;
    m_dims = IGrModHalve(m_dims);
    // The new size must be set first, as it describes the level that becomes the top one. For
    // 64x32 with 7 levels used and held, m_levels is now 6, the size 32x16, and 6 levels are kept.
    m_bits = ImgMemSetLevels(m_bits, m_format, m_dims, held - 1);
    if (markDirty)
        MarkDirty();
}

void CIGrTexture2dData::ProcessCopy(CIGrTexture2dData* source)
{
    ASSERT_TEXT(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_TEXT(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    // The copy replaces everything, including the size, so nothing of the old bits is kept.
    MemFree(m_bits);
    m_bits = nullptr;
    m_format = source->m_format;
    m_dims = source->m_dims;
    m_valid = source->m_valid;
    // Follows the target's own flags, so it may differ from the source's level count.
    m_levels = (m_flags & GR_TEXTURE_NO_MIPMAP) ? 1 : ImgCalcLevelCount(m_dims);
    // An empty source leaves the target empty, but ready, with the same format and size.
    if (source->m_bits)
    {
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        ASSERT(m_bits);
        // If the source has 1 level and the target wants 7, n is 1 and the other 6 are generated
        // below. A format whose mips cannot be generated ends with the 1 level, which is why the
        // count is taken from the result.
        const unsigned n = m_levels < source->m_levels ? m_levels : source->m_levels;
        ImgBltLevels(m_bits, nullptr, m_format, nullptr, source->m_bits, nullptr, m_format, nullptr,
                     m_dims, n, 0, nullptr);
        m_levels = IGrTextureFillMips(m_bits, m_format, m_dims, n, m_levels);
    }
    // From here on other records on this texture may run.
    m_ready = 1;
    MarkDirty();
}

void CIGrTexture2dData::ProcessBlt(CIGrTexture2dData* source, Coord2u pos, ImgRect rect,
                                   unsigned levelOffset, unsigned bltFlags)
{
    if (!m_valid)
        return;
    ASSERT_TEXT(m_ready, "m_ready");
    bool newBits = false;
    if (!m_bits)
    {
        // Zeroed whatever the rectangle: a blit refused below must not leave stray memory showing.
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        ASSERT(m_bits);
        for (unsigned level = 0; level < m_levels; ++level)
            MemZero(m_bits[level], ImgCalcFormatLevelSize(m_format, m_dims, level));
        newBits = true;
    }
    ASSERT_TEXT(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_TEXT(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ASSERT_TEXT(source->m_bits, "source.m_bits");
    ASSERT_TEXT(source->m_ready, "source.m_ready");
    // Done before the checks that may refuse the blit, because the new zeroed bits have to reach
    // the devices either way.
    if (newBits)
        MarkDirty();
    if (!source->m_valid)
        return;
    // The source's format comes from its file: a pair no converter serves is the file's fault.
    if (!ImgBltHasRoute(m_format, source->m_format, bltFlags))
    {
        LogMsg(LOG_ERROR, "ProcessBlt(): No conversion from format %u to format %u with flags %u",
               source->m_format, m_format, bltFlags);
        return;
    }
    if (!m_levels || levelOffset >= source->m_levels)
    {
        LogMsg(LOG_ERROR, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    const uint32_t tw = m_dims.x ? m_dims.x : 1, th = m_dims.y ? m_dims.y : 1;
    // Size of the source level that is read: 64 at offset 2 gives 16, and a side that shifts down
    // to 0 counts as 1.
    uint32_t sw = source->m_dims.x >> levelOffset, sh = source->m_dims.y >> levelOffset;
    sw = sw ? sw : 1;
    sh = sh ? sh : 1;
    // A position beyond the target is pulled back to its edge, where no room is left, and the test
    // below refuses the rectangle.
    const uint32_t x = pos.x < tw ? pos.x : tw, y = pos.y < th ? pos.y : th;
    // The far edge is cut to the source, then to the room left in the target. With a target 64
    // wide, x 48, x0 8, x1 0xFFFFFFFF and a source 32 wide, x1 becomes 32 and then 64 - 48 + 8 =
    // 24, so 16 texels land at 48 to 64.
    uint32_t x1 = rect.x1 < sw ? rect.x1 : sw;
    x1 = x1 < tw - x + rect.x0 ? x1 : tw - x + rect.x0;
    uint32_t y1 = rect.y1 < sh ? rect.y1 : sh;
    y1 = y1 < th - y + rect.y0 ? y1 : th - y + rect.y0;
    if (rect.x0 >= x1 || rect.y0 >= y1)
    {
        LogMsg(LOG_ERROR, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    const unsigned sourceLevels = source->m_levels - levelOffset;
    // Levels that both sides have, counted on the source from levelOffset.
    const unsigned n = sourceLevels < m_levels ? sourceLevels : m_levels;
    void* const* sourceBits = source->m_bits + levelOffset;
    // Whole levels can be converted in one go. The position needs no test: after the clipping
    // above, a width and height equal to the source's are possible only with x, y, x0 and y0 all
    // 0.
    if (tw == sw && th == sh && x1 - rect.x0 == sw && y1 - rect.y0 == sh)
        ImgBltLevels(m_bits, nullptr, m_format, nullptr, sourceBits, nullptr, source->m_format,
                     nullptr, {tw, th}, n, bltFlags, nullptr);
    else
        ImgBltRect(m_bits, nullptr, m_format, {x, y}, {tw, th}, nullptr, sourceBits, nullptr,
                   source->m_format, {rect.x0, rect.y0, x1, y1}, {sw, sh}, nullptr, n, bltFlags,
                   nullptr);
    // Levels the source cannot give are rebuilt from the last one it gave.
    if (n < m_levels)
        m_levels = IGrTextureFillMips(m_bits, m_format, m_dims, n, m_levels);

    // New bits make everything dirty, since the zeroed area around the rectangle is new as well.
    // Otherwise only the written part is: in the example above, 48 to 48 + 24 - 8 = 64.
    if (newBits)
        MarkDirty();
    else if (!levelOffset)
        MarkDirtyRect({x, y, x + x1 - rect.x0, y + y1 - rect.y0});
    else
        MarkDirtyRect({0, 0, m_dims.x, m_dims.y});
    // Plain copies add no cost. The size tested is the source's full size, not the rectangle or
    // the level read: 64x64 costs 1, 65x1 costs 10.
    if (bltFlags & GR_BLT_BLEND)
        IGrTextureModAddCost(source->m_dims.x > GR_TEXTURE_SMALL_BLEND_SIDE ||
                                     source->m_dims.y > GR_TEXTURE_SMALL_BLEND_SIDE
                                 ? GR_TEXTURE_LARGE_BLEND_COST
                                 : 1);
}
