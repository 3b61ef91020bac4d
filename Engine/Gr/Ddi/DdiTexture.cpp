/*
 * Decides how textures fit the device and its memory budget, and prepares cursor images. The
 * memory estimate feeds the lod setter, which keeps each record's charge and the shared count of
 * reduced textures in step. The per-frame budget pass changes lods only through that setter, so
 * its early test on the count stays meaningful. It either takes levels away or gives one back in a
 * call, never both.
 */
#include "Engine/Gr/Ddi/DdiTexture.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t DDI_FORMAT_DXT1 = 15;

} // namespace

DdiFormatChoice DdiTextureChooseFormat(DdiTextureCandidateProc candidates, uint32_t textureId, bool renderTarget,
                                       const DdiFormatRules& rules)
{
    const uint32_t mask = renderTarget ? rules.renderTargetMask : rules.textureMask;
    // Only the candidate callback ends this walk without a match, by returning 0 or a format out
    // of range. The preset format makes a callback that writes nothing end it too, and the range
    // check keeps the shift below at 26 or less.
    for (uint32_t attempt = 0;; ++attempt)
    {
        uint32_t format = DDI_GR_FORMATS, bits = 0;
        if (!candidates(textureId, attempt, &format, &bits) || format >= DDI_GR_FORMATS)
            return {};
        if (format == DDI_FORMAT_DXT1 && rules.skipDxt1)
            continue;
        if (renderTarget && bits == 16 && rules.skip16BitTargets)
            continue;
        if (mask & (1u << format))
            return {format, bits};
    }
}

uint32_t DdiTextureMemSize(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t levels, uint32_t lod)
{
    // Example: 256 x 256 at 32 bits with 9 levels and lod 1 is 128 * 128 * 4 = 65536 bytes, and
    // 87381 with the mip chain. Sides stop at 1 texel, and a result beyond 32 bits is clamped.
    const uint32_t s = levels > 1 ? lod : 0;
    const uint64_t w = std::max<uint32_t>(width >> s, 1), h = std::max<uint32_t>(height >> s, 1);
    uint64_t bytes = w * h * bitsPerPixel / 8;
    if (levels > 1)
        bytes = bytes * 4 / 3;
    return (uint32_t)std::min<uint64_t>(bytes, 0xFFFFFFFFu);
}

uint32_t DdiTextureBiasedLod(uint32_t bias, uint32_t flags, uint32_t levels)
{
    // A bias of 2 gives 1 with DDI_TEXTURE_REDUCE_LESS, and a single-level texture gets 0 whatever
    // the bias.
    uint32_t lod = (bias > 0 && (flags & DDI_TEXTURE_REDUCE_LESS)) ? bias - 1 : bias;
    return levels ? std::min(lod, levels - 1) : 0;
}

bool DdiTextureLevelRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t level, DdiLevelRect* out)
{
    if (x1 <= x0 || y1 <= y0 || level >= 32)
        return false;
    // Example at level 1: x from 3 to 6 (exclusive) gives x = 1 and width = ((5 >> 1) + 1) - 1 =
    // 2, so texels 1 and 2. Shifting the last texel inside, x1 - 1, avoids taking one too many
    // when x1 is aligned.
    out->x = x0 >> level;
    out->y = y0 >> level;
    out->width = (((x1 - 1) >> level) + 1) - out->x;
    out->height = (((y1 - 1) >> level) + 1) - out->y;
    return true;
}

bool DdiTextureSetLod(DdiBudgetState* state, DdiBudgetTexture* texture, uint32_t lod)
{
    if (!texture->managed || (texture->flags & DDI_TEXTURE_NO_REDUCE) || (texture->width <= 4 && texture->height <= 4))
        return false;
    lod = std::min(lod, texture->levels ? texture->levels - 1 : 0);
    if (lod == texture->lod)
        return false;
    // The count moves only when the lod crosses the bias: with bias 0, going from 1 to 2 leaves it
    // alone. Both tests must run before texture->lod is overwritten.
    const bool wasAbove = texture->lod > state->lodBias;
    const bool isAbove = lod > state->lodBias;
    if (wasAbove && !isAbove && state->reducedCount)
        --state->reducedCount;
    else if (!wasAbove && isAbove)
        ++state->reducedCount;
    texture->lod = lod;
    texture->memSize = DdiTextureMemSize(texture->width, texture->height, texture->bitsPerPixel, texture->levels, lod);
    return true;
}

unsigned DdiTextureManageBudget(DdiBudgetState* state, DdiBudgetTexture* const* used, unsigned count,
                                uint64_t surfaceBytes, uint64_t bytesThisFrame, uint32_t frame)
{
    const uint64_t budget = state->budget;
    // A budget of 0 turns balancing off. It also stops when the surfaces alone take seven eighths
    // of the budget.
    if (!budget || surfaceBytes >= budget * 7 / 8)
        return 0;
    uint64_t demand = surfaceBytes + bytesThisFrame;
    // The list keeps its capacity between frames, so it has to be emptied on each call.
    static thread_local std::vector<DdiBudgetTexture*> s_candidates;
    s_candidates.clear();
    auto eligible = [](const DdiBudgetTexture* t) {
        return !(t->flags & (DDI_TEXTURE_NO_REDUCE | DDI_TEXTURE_OUT_OF_BUDGET)) && t->managed;
    };

    if (demand > budget)
    {
        state->lastReduceFrame = frame;
        // A texture already at its last level has nothing left to drop.
        for (unsigned i = 0; i < count; ++i)
            if (eligible(used[i]) && used[i]->lod + 1 < used[i]->levels)
                s_candidates.push_back(used[i]);
        std::stable_sort(s_candidates.begin(), s_candidates.end(), [](const DdiBudgetTexture* a, const DdiBudgetTexture* b) {
            if (a->lod != b->lod)
                return a->lod < b->lod;
            return a->minDepth > b->minDepth;
        });
        unsigned changes = 0;
        for (DdiBudgetTexture* t : s_candidates)
        {
            if (demand <= budget || changes == DDI_BUDGET_MAX_REDUCE)
                break;
            const uint32_t before = t->memSize;
            // A refused change, such as for a 4 x 4 texture, does not use up one of the four
            // reductions.
            if (!DdiTextureSetLod(state, t, t->lod + 1))
                continue;
            ++changes;
            demand -= std::min<uint64_t>(demand, before - t->memSize);
        }
        return changes;
    }

    // The unsigned frame difference stays right when the counter wraps. Testing the budget against
    // the margin first keeps the subtraction after it from wrapping.
    if (!state->reducedCount || frame - state->lastReduceFrame <= DDI_BUDGET_RESTORE_FRAMES ||
        budget < DDI_BUDGET_RESTORE_MARGIN || demand >= budget - DDI_BUDGET_RESTORE_MARGIN)
        return 0;
    for (unsigned i = 0; i < count; ++i)
        if (eligible(used[i]) && used[i]->lod > state->lodBias)
            s_candidates.push_back(used[i]);
    std::stable_sort(s_candidates.begin(), s_candidates.end(), [](const DdiBudgetTexture* a, const DdiBudgetTexture* b) {
        if (a->lod != b->lod)
            return a->lod > b->lod;
        return a->minDepth < b->minDepth;
    });
    for (DdiBudgetTexture* t : s_candidates)
    {
        // The lod is above the bias here, so it is at least 1 and lod - 1 cannot wrap.
        const uint32_t grown = DdiTextureMemSize(t->width, t->height, t->bitsPerPixel, t->levels, t->lod - 1);
        // A texture whose larger size would eat into the margin is passed over for the next one.
        // The margin keeps a regained level from pushing demand straight back over the budget.
        if (demand - t->memSize + grown >= budget - DDI_BUDGET_RESTORE_MARGIN)
            continue;
        if (DdiTextureSetLod(state, t, t->lod - 1))
            return 1;
    }
    return 0;
}

bool DdiCursorImage(const DdiCallbacks& callbacks, uint32_t textureId, bool wide, uint8_t* alpha,
                    uint8_t* color, const char* backEnd)
{
    if (!callbacks.textureBlt || !callbacks.textureGetInfo)
        return false;
    Coord2u dims = {0, 0};
    uint32_t levels = 0, flags = 0;
    callbacks.textureGetInfo(textureId, &dims, &levels, &flags);
    // The size must be checked before the blits, because the caller's buffers hold just 32 x 32
    // pixels.
    if (dims.x > 32 || dims.y > 32)
    {
        LogMsg(LOG_ERROR, "%s cursor texture %u is %ux%u, larger than 32x32", backEnd, textureId,
               dims.x, dims.y);
        return false;
    }
    const unsigned pixel = wide ? 4 : 2;
    memset(alpha, 0, 32 * 32);
    memset(color, 0, 32 * 32 * pixel);
    callbacks.textureBlt(textureId, alpha, GR_FORMAT_A8, 32, 0);
    callbacks.textureBlt(textureId, color, wide ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB565, 32 * pixel,
                         0);
    for (unsigned i = 0; i < 32 * 32; ++i)
        if (alpha[i] < 128)
            memset(color + pixel * i, 0, pixel);
    return true;
}
