// Point searches over the render list, topmost first, for the frames that take pointer input;
// nothing below a modal frame is found.
#include "Engine/Frame/FrameLocal.h"

#include <cfloat>

namespace
{

// The render list from the top down, as ids: hit-test handlers may change the tree meanwhile.
void ITopDown(TArray<unsigned>* ids)
{
    unsigned count = 0;
    FrameObject* const* list = FrameCacheGetList(&count);
    ids->SetCount(0);
    ids->Reserve(count);
    // The test reads i before the decrement, so the body sees count - 1 down to 0, and an empty
    // list adds nothing.
    for (unsigned i = count; i--;)
        ids->Add(IFrameId(list[i]));
}

bool IHasAll(uint32_t flags, uint32_t mask)
{
    // All bits of the mask must be set: flags 5 with mask 3 gives 1 and fails. A zero mask passes
    // for any flags.
    return (flags & mask) == mask;
}

bool IRectInside(const Rect& inner, const Rect& outer)
{
    // Shared edges count as inside, so a rectangle lies inside itself.
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 &&
           inner.y1 <= outer.y1;
}

} // namespace

bool IFrameIsShown(const FrameObject* frame)
{
    for (; frame; frame = frame->relation.parent)
        if (frame->state & FRAME_STATE_NOT_VISIBLE)
            return false;
    return true;
}

// A popup or overlay ends the walk after its own disabled bit is tested, so a disabled ancestor
// above it has no effect.
bool IFrameIsEnabledInTree(const FrameObject* frame)
{
    for (; frame; frame = frame->relation.parent)
    {
        if (frame->state & FRAME_STATE_DISABLED)
            return false;
        if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return true;
}

// A frame counts as inside itself; a null frame is inside nothing.
bool IFrameIsInside(const FrameObject* frame, const FrameObject* ancestor)
{
    for (; frame; frame = frame->relation.parent)
        if (frame == ancestor)
            return true;
    return false;
}

FrameObject* IFrameFindAtPoint(const Vec2& point, uint32_t mouseMask, uint32_t* result)
{
    *result = 0;
    TArray<unsigned> ids;
    ITopDown(&ids);
    for (unsigned id : ids)
    {
        FrameObject* frame = IFrameLookup(id);
        if (!frame)
            continue;
        // Read before the hit test, whose handlers may destroy the frame and leave the pointer
        // stale.
        const bool modal = (frame->styles & FRAME_STYLE_MODAL) != 0;
        if (IHasAll(frame->mouse.flags, mouseMask))
            if (const uint32_t hit = FrameHitTest(id, point))
            {
                *result = hit;
                return IFrameLookup(id);
            }
        if (modal)
            break;
    }
    return nullptr;
}

// Returns the topmost frame that takes either input, trying mouse before touch on each. A mouse
// match leaves *element at 0, while a touch match stores its nonzero hit result.
FrameObject* IFrameFindInputTarget(const Vec2& point, uint32_t touchMask, uint32_t mouseMask,
                                   uint32_t* element)
{
    *element = 0;
    TArray<unsigned> ids;
    ITopDown(&ids);
    for (unsigned id : ids)
    {
        FrameObject* frame = IFrameLookup(id);
        if (!frame)
            continue;
        const bool modal = (frame->styles & FRAME_STYLE_MODAL) != 0;
        // Without the test for zero, an empty mouse mask would match every frame.
        if (mouseMask && IHasAll(frame->mouse.flags, mouseMask) && FrameHitTest(id, point))
            return IFrameLookup(id);
        // The mouse hit test may have changed the tree, so the pointer is fetched again before its
        // touch flags are read.
        frame = IFrameLookup(id);
        if (frame && IHasAll(frame->touch.flags, touchMask))
        {
            *element = FrameHitTest(id, point);
            if (*element)
                return IFrameLookup(id);
        }
        if (modal)
            break;
    }
    return nullptr;
}

// Keeps the closest hit while walking down and stops after a modal frame. If a button was hit at
// squared distance 9, a panel below that encloses it is skipped even at distance 0.
FrameObject* IFrameFindNearest(FrameFindNearestParams* params)
{
    params->result = 0;
    // Distances are compared squared: a limit of 5 becomes 25.
    const float max2 = params->maxDistance * params->maxDistance;
    float bestDistance = FLT_MAX;
    uint32_t bestLayer = 0;
    unsigned bestId = 0;
    Rect bestClient = {};
    TArray<unsigned> ids;
    ITopDown(&ids);
    for (unsigned id : ids)
    {
        FrameObject* frame = IFrameLookup(id);
        if (!frame)
            continue;
        const bool modal = (frame->styles & FRAME_STYLE_MODAL) != 0;
        const uint32_t layer = FrameCacheGetOrder(frame);
        // A container drawn below the best frame never takes the selection from it.
        const bool behindBest =
            bestId && layer < bestLayer && IRectInside(bestClient, frame->rect.client);
        if (!behindBest && IHasAll(frame->mouse.flags, params->mouseMask))
        {
            float distance2 = FLT_MAX;
            const uint32_t result = FrameHitTestNear(id, params->point, max2, &distance2);
            frame = IFrameLookup(id);
            // The strict comparison leaves a tie with the frame found first, which is the upper
            // one.
            if (frame && result && distance2 < bestDistance)
            {
                bestDistance = distance2;
                bestId = id;
                bestLayer = layer;
                // A copy, because later hit tests may remove the best frame while its rectangle is
                // still compared.
                bestClient = frame->rect.client;
                params->result = result;
            }
        }
        if (modal)
            break;
    }
    return IFrameLookup(bestId);
}

unsigned FrameFindAtPoint(const Vec2& point, uint32_t mouseMask, uint32_t* result)
{
    // The search writes 0 through this pointer before it visits a frame, so it must not be null.
    ASSERT_TEXT(result, "result");
    return IFrameId(IFrameFindAtPoint(point, mouseMask, result));
}

unsigned FrameFindInputTarget(const Vec2& point, uint32_t touchMask, uint32_t mouseMask,
                              uint32_t* element)
{
    ASSERT_TEXT(element, "element");
    return IFrameId(IFrameFindInputTarget(point, touchMask, mouseMask, element));
}

unsigned FrameFindNearest(FrameFindNearestParams* params)
{
    ASSERT_TEXT(params, "params");
    return IFrameId(IFrameFindNearest(params));
}
