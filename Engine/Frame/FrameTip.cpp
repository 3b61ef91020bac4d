// Tooltips: each frame may carry the settings of a tip frame and where to put it; at most one
// tooltip is active, and while it is its tip frame exists as a popup child of the root. The mouse
// activates the tooltip of the frame under the pointer; the tip frame appears at once (a delayed
// appearance is its own procedure's business).
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <new>

struct FrameTip
{
    uint32_t styles;
    FrameProc frameProc; // null: no tooltip
    uintptr_t createParam;
    uint32_t createBytes; // 0: createParam is the caller's pointer
    uint32_t capacity;    // bytes of the inline copy that follows the record
    uint32_t anchorFlags;
    uint32_t alignFlags;
    Vec2 offset;

    uint8_t* Inline() { return (uint8_t*)(this + 1); }
};

namespace
{

constexpr uint32_t TIP_DEFAULT_ANCHOR = FRAME_TIP_RIGHT | FRAME_TIP_TOP;
constexpr uint32_t TIP_DEFAULT_ALIGN = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT;

struct IFrameTipState
{
    FrameObject* active = nullptr; // the owner whose tooltip is active
    unsigned tipFrame = 0;         // its tip frame, while shown
};

IFrameTipState& ITips()
{
    static IFrameTipState s_tips;
    return s_tips;
}

FrameTip* IAllocTip(uint32_t capacity, const FrameTip* old)
{
    void* memory = MemAlloc(sizeof(FrameTip) + capacity, MEM_FLAG_ZERO, __FILE__, __LINE__);
    FrameTip* tip = new (memory) FrameTip{};
    tip->capacity = capacity;
    tip->anchorFlags = old ? old->anchorFlags : TIP_DEFAULT_ANCHOR;
    tip->alignFlags = old ? old->alignFlags : TIP_DEFAULT_ALIGN;
    tip->offset = old ? old->offset : Vec2{0, 0};
    return tip;
}

FrameObject* IShownTipFrame()
{
    return IFrameLookup(ITips().tipFrame);
}

void IDestroyTipFrame()
{
    IFrameTipState& s = ITips();
    const unsigned id = s.tipFrame;
    s.tipFrame = 0;
    if (IFrameValidate(id))
        FrameDestroy(id);
}

// The size the tip frame asked for (its placement), or its laid-out size; a tip that asks for
// no size gets the one it measures, as the layout will give it, so that a tip aligned by its
// right or top edge is placed by the size it is going to have.
Vec2 ITipSize(FrameObject* frame)
{
    Rect rect = frame->rect.outer;
    if (!(frame->rect.placement.flags & FRAME_PLACE_UNSET))
    {
        const Vec2 parent = IFrameParentClientSize(frame);
        rect = IFramePlacementRect(frame->rect.placement, parent.x, parent.y);
    }
    Vec2 size = {rect.x1 - rect.x0, rect.y1 - rect.y0};
    if (size.x == 0 || size.y == 0)
    {
        const Vec2 screen = IFrameScreenSize();
        const Vec2 measured = FrameMeasure(IFrameId(frame), {size.x ? size.x : screen.x, size.y ? size.y : screen.y});
        size = {size.x ? size.x : measured.x, size.y ? size.y : measured.y};
    }
    return size;
}

void ITipPlace()
{
    IFrameTipState& s = ITips();
    ASSERT_TEXT(s.active, "this == s_active");
    const FrameTip* tip = s.active->tip;
    ASSERT_TEXT(tip, "m_tip");
    FrameObject* frame = IShownTipFrame();
    if (!frame)
        return;
    const Rect& owner = s.active->rect.outer;
    // An owner without a rect is waiting for the layout pass (the whole tree is laid out again
    // when the screen changes size, and the tip frame may come first): it is placed when the
    // owner gets its rect.
    if (owner.x0 == owner.x1 || owner.y0 == owner.y1)
        return;
    const Vec2 size = ITipSize(frame);
    float x = (tip->anchorFlags & FRAME_TIP_LEFT)    ? owner.x0
              : (tip->anchorFlags & FRAME_TIP_RIGHT) ? owner.x1
                                                     : (owner.x0 + owner.x1) / 2;
    float y = (tip->anchorFlags & FRAME_TIP_BOTTOM) ? owner.y0
              : (tip->anchorFlags & FRAME_TIP_TOP)  ? owner.y1
                                                    : (owner.y0 + owner.y1) / 2;
    if (!(tip->alignFlags & FRAME_TIP_LEFT))
        x -= (tip->alignFlags & FRAME_TIP_RIGHT) ? size.x : size.x / 2;
    if (!(tip->alignFlags & FRAME_TIP_BOTTOM))
        y -= (tip->alignFlags & FRAME_TIP_TOP) ? size.y : size.y / 2;
    FrameMoveTo(s.tipFrame, {x + tip->offset.x, y + tip->offset.y});
}

void IOpen()
{
    IFrameTipState& s = ITips();
    FrameObject* owner = s.active;
    ASSERT_TEXT(owner, "this == s_active");
    const FrameTip* tip = owner->tip;
    const unsigned id =
        FrameCreateObject(IFrameRoot(), tip->styles | FRAME_STYLE_POPUP, FRAME_CHILD_TIP,
                          tip->frameProc, tip->createParam, nullptr);
    ASSERT_TEXT(id, "frame");
    if (!IFrameValidate(id) || s.active != owner)
        return; // the tip frame's own handlers closed it or moved the tooltip on
    s.tipFrame = id;
    FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
    ITipPlace();
}

// Rebuilds the tip frame of the active owner after its settings changed.
void IReopen()
{
    IDestroyTipFrame();
    FrameObject* owner = ITips().active;
    if (owner && owner->tip && owner->tip->frameProc)
        IOpen();
}

} // namespace

void FrameSetTip(unsigned frameId, uint32_t styles, FrameProc frameProc, uintptr_t createParam,
                 uint32_t createBytes)
{
    FrameObject* frame = IFrameGet(frameId);
    ASSERT_TEXT(frameProc, "frameProc");
    ASSERT_TEXT(!createBytes || createParam, "!createBytes || createParam");
    FrameTip* tip = frame->tip;
    if (!tip || tip->capacity < createBytes)
    {
        FrameTip* replacement = IAllocTip(createBytes, tip);
        MemFree(tip);
        frame->tip = tip = replacement;
    }
    tip->styles = styles;
    tip->frameProc = frameProc;
    tip->createBytes = createBytes;
    if (createBytes)
    {
        MemCopy(tip->Inline(), (const void*)createParam, createBytes);
        tip->createParam = (uintptr_t)tip->Inline();
    }
    else
        tip->createParam = createParam;
    if (ITips().active == frame)
        IReopen();
}

void FrameSetTipPosition(unsigned frameId, uint32_t anchorFlags, uint32_t alignFlags,
                         const Vec2* offset)
{
    FrameObject* frame = IFrameGet(frameId);
    if (!frame->tip)
        frame->tip = IAllocTip(0, nullptr);
    frame->tip->anchorFlags = anchorFlags;
    frame->tip->alignFlags = alignFlags;
    frame->tip->offset = offset ? *offset : Vec2{0, 0};
    if (ITips().active == frame)
        IReopen();
}

void FrameClearTip(unsigned frameId)
{
    FrameObject* frame = IFrameGet(frameId);
    if (FrameTip* tip = frame->tip)
    {
        tip->styles = 0;
        tip->frameProc = nullptr;
        tip->createParam = 0;
        tip->createBytes = 0;
    }
    if (ITips().active == frame)
        IDestroyTipFrame();
}

bool FrameHasTip(unsigned frameId)
{
    const FrameTip* tip = IFrameGet(frameId)->tip;
    return tip && tip->frameProc;
}

void FrameTipActivate(FrameObject* owner)
{
    IFrameTipState& s = ITips();
    if (owner == s.active)
        return;
    // Hovering the tip frame keeps it.
    if (FrameObject* shown = IShownTipFrame())
        if (owner && IFrameIsInside(owner, shown))
            return;
    IDestroyTipFrame();
    s.active = owner;
    if (!owner)
        return;
    ASSERT_TEXT(IFrameValidate(IFrameId(owner)), "CMsg::Validate(id)");
    if (owner->tip && owner->tip->frameProc)
        IOpen();
}

void FrameTipOnApplied(const FrameObject* frame, bool resized)
{
    IFrameTipState& s = ITips();
    if (!s.active || !s.active->tip || !IShownTipFrame())
        return;
    if ((resized && FrameTipIsTipFrame(frame)) || frame == s.active)
        ITipPlace();
}

bool FrameTipIsTipFrame(const FrameObject* frame)
{
    return frame && IFrameId(frame) == ITips().tipFrame;
}

void IFrameTipRelease(FrameObject* frame)
{
    IFrameTipState& s = ITips();
    if (frame == s.active)
    {
        IDestroyTipFrame();
        s.active = nullptr;
    }
    if (IFrameId(frame) == s.tipFrame)
        s.tipFrame = 0;
    MemFree(frame->tip);
    frame->tip = nullptr;
}
