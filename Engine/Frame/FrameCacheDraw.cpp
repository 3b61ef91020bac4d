// The command half of the render cache: the models of every frame's content layers in drawing
// order, with the viewport changes and render-3D callbacks between them. Built from the render
// list after a change of content, executed once per drawn frame.
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Flattens the render list into draw, viewport and render-3D commands and replays them every drawn
// frame. IBuildCommands gathers layer models in slots, and IFlushSlots turns each filled slot into
// one draw command over a run of the model list. IExecuteCommands walks the commands and stops
// when their generation changes. IFrameCacheReleaseModels empties everything and is the way other
// code makes the cache let go of models and frames, after which FrameCacheDraw builds again on its
// next call.
enum : uint32_t
{
    CMD_DRAW = 0,
    CMD_RENDER_3D = 1,
    CMD_CLIENT_VIEWPORT = 2,
    CMD_OUTER_VIEWPORT = 3,
};

struct ICommand
{
    uint32_t type;
    // For a draw it is the start of a run of count models; the other commands leave count at 0.
    uint32_t index; // into the model list (draws) or the frame references
    uint32_t count;
};

// The layers of each pass, in drawing order.
struct IPass
{
    unsigned first, last;
};
// Bounds are inclusive. They have to agree with FRAME_OUTER_LAYERS in FrameContent.cpp: passes 0
// and 2 cover layers 0 to 3 and 9, which are the bits 0x20F.
constexpr IPass s_passes[3] = {{0, 3}, {4, 8}, {9, 9}};

struct IDrawCache
{
    TArray<FrameObject*> refs{64};
    TArray<HGrModel> models{256};
    TArray<ICommand> commands{64};
    // Slot n collects the n-th filled layer of frames that share an order key and a viewport, so
    // their models go out in one draw.
    TArray<TArray<HGrModel>> slots{16};
    bool built = false;
    // Bumped whenever the commands are emptied, so that execution notices a change made by a
    // render-3D handler.
    uint32_t generation = 0;
};

IDrawCache& IDraw()
{
    static IDrawCache s_draw;
    return s_draw;
}

void IFlushSlots(IDrawCache& d)
{
    for (TArray<HGrModel>& slot : d.slots)
    {
        if (!slot.Count())
            continue;
        // The run starts at the current end of the model list, so the command must be added before
        // the append: with 10 models cached, a slot of 3 becomes index 10, count 3.
        d.commands.Add({CMD_DRAW, d.models.Count(), slot.Count()});
        d.models.Append(slot.Ptr(), slot.Count());
        // Paired with GrModelReleaseCached in IFrameCacheReleaseModels, which covers the whole
        // model list.
        GrModelAddCached(slot.Count(), slot.Ptr());
        slot.SetCount(0);
    }
}

// The viewport rect of a pass: the frame's client clip for pass 1, else its outer clip.
Rect IPassRect(FrameObject* frame, unsigned pass)
{
    return pass == 1 ? FrameSnapRectOutward(frame->rect.visible) : IFrameClipRect(frame);
}

bool IOnScreen(const Rect& r, const Vec2& screen)
{
    // The comparison is strict, so a rect of zero area or one that only touches the screen edge
    // counts as off screen.
    return std::max(r.x0, 0.0f) < std::min(r.x1, screen.x) &&
           std::max(r.y0, 0.0f) < std::min(r.y1, screen.y);
}

bool ISameRect(const Rect& a, const Rect& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

uint32_t IRef(IDrawCache& d, FrameObject* frame)
{
    ASSERT_TEXT(frame, "frame");
    return d.refs.Add(frame);
}

void IBuildCommands(IDrawCache& d)
{
    unsigned count = 0;
    FrameObject* const* list = FrameCacheGetList(&count);
    const Vec2 screen = IFrameScreenSize();
    uint32_t key = 0;
    bool haveKey = false;
    Rect viewport = {};
    bool haveViewport = false;
    bool onScreen = false;
    for (unsigned i = 0; i < count; ++i)
    {
        FrameObject* frame = list[i];
        // Slots must not mix order keys, or models of a frame in front could be drawn before those
        // of a frame behind it.
        if (haveKey && frame->cache.order != key)
            IFlushSlots(d);
        key = frame->cache.order;
        haveKey = true;
        // Restarts for each frame but runs on through its passes, so a later layer never lands in
        // an earlier slot of the same frame.
        unsigned slot = 0;
        const bool wants3d = (frame->styles & FRAME_STYLE_VIEWPORT) != 0;
        bool done3d = false;
        for (unsigned pass = 0; pass < 3; ++pass)
        {
            const Rect rect = IPassRect(frame, pass);
            if (!haveViewport || !ISameRect(rect, viewport))
            {
                viewport = rect;
                haveViewport = true;
                onScreen = IOnScreen(rect, screen);
                if (onScreen)
                {
                    // Models gathered so far belong to the previous viewport and must be drawn
                    // before it changes.
                    IFlushSlots(d);
                    d.commands.Add(
                        {pass == 1 ? CMD_CLIENT_VIEWPORT : CMD_OUTER_VIEWPORT, IRef(d, frame), 0});
                }
            }
            if (!onScreen)
                continue;
            if (wants3d && pass == 1 && !done3d)
            {
                d.commands.Add({CMD_RENDER_3D, IRef(d, frame), 0});
                done3d = true;
            }
            bool ended = false;
            for (unsigned layer = s_passes[pass].first; layer <= s_passes[pass].last; ++layer)
            {
                if (slot >= d.slots.Count())
                    d.slots.SetCount(slot + 1);
                // An empty layer does not use up a slot; the next filled layer takes it.
                const unsigned before = d.slots[slot].Count();
                if (!FrameContentGetLayerModels(frame, layer, &d.slots[slot]))
                {
                    ended = true;
                    break;
                }
                if (d.slots[slot].Count() > before)
                    ++slot;
            }
            // A missing layer means that there are no higher ones either, so the remaining passes
            // are skipped, unless a viewport frame still has to reach pass 1 for its render-3D
            // command.
            if (ended && !(wants3d && !done3d))
                break;
        }
    }
    if (onScreen)
        IFlushSlots(d);
    d.built = true;
}

// The rect as fractions of the screen, lower corner at least 0, upper at most 1.
Rect IFraction(const Rect& r)
{
    const Vec2 screen = IFrameScreenSize();
    return {std::max(r.x0 / screen.x, 0.0f), std::max(r.y0 / screen.y, 0.0f),
            std::min(r.x1 / screen.x, 1.0f), std::min(r.y1 / screen.y, 1.0f)};
}

void IExecuteCommands(IDrawCache& d, float elapsed)
{
    const uint32_t generation = d.generation;
    Rect viewport = {0, 0, 1, 1};
    for (unsigned i = 0; i < d.commands.Count() && d.generation == generation; ++i)
    {
        // Copied, because a render-3D handler may empty the command array while this one is being
        // executed.
        const ICommand cmd = d.commands[i];
        switch (cmd.type)
        {
            case CMD_DRAW:
                GrDeviceDrawModels(HGrDevice(), cmd.count, &d.models[cmd.index], 1);
                break;
            case CMD_RENDER_3D:
            {
                FrameObject* frame = d.refs[cmd.index];
                if (frame->state & FRAME_STATE_NO_RENDER_3D)
                    break;
                FrameMsgRender3d msg = {elapsed, viewport};
                IFrameSend(frame, FRAME_MSG_RENDER_3D, (uintptr_t)&msg, 0);
                break;
            }
            default:
            {
                FrameObject* frame = d.refs[cmd.index];
                const bool client = cmd.type == CMD_CLIENT_VIEWPORT;
                // The rect is computed from the frame again here; the command stores only the
                // reference.
                viewport = IFraction(IPassRect(frame, client ? 1 : 0));
                // Clamping in IFraction turns a rect beyond an edge inside out: on a screen 800
                // wide, -80 to -40 becomes 0 to -0.05.
                if (viewport.x1 < viewport.x0 || viewport.y1 < viewport.y0)
                {
                    LogMsg(LOG_PERF,
                           client ? "FrCache: ignored invalid client viewport rect "
                                    "(%0.6f,%0.6f,%0.6f,%0.6f)"
                                  : "FrCache: ignored invalid frame viewport rect "
                                    "(%0.6f,%0.6f,%0.6f,%0.6f)",
                           viewport.x0, viewport.y0, viewport.x1, viewport.y1);
                    break;
                }
                GrDeviceSetViewport(HGrDevice(), viewport);
                break;
            }
        }
    }
}

} // namespace

void IFrameCacheReleaseModels()
{
    IDrawCache& d = IDraw();
    if (d.models.Count())
        GrModelReleaseCached(d.models.Count(), d.models.Ptr());
    d.models.SetCount(0);
    d.refs.SetCount(0);
    d.commands.SetCount(0);
    for (TArray<HGrModel>& slot : d.slots)
        slot.SetCount(0);
    d.built = false;
    // Raised even if there was nothing to empty, which ends a running IExecuteCommands before it
    // indexes the cleared arrays.
    ++d.generation;
}

void FrameCacheInvalidateModels()
{
    IFrameCacheReleaseModels();
}

void FrameCacheDraw(float elapsed)
{
    IDrawCache& d = IDraw();
    if (IFrameCacheListIsStale())
    {
        unsigned count;
        // Called for its side effect of rebuilding the list; the count is not used.
        FrameCacheGetList(&count);
        IFrameCacheReleaseModels();
        IBuildCommands(d);
    }
    else if (!d.built)
        IBuildCommands(d);
    IExecuteCommands(d, elapsed);
    // Gives the device back the whole screen, since the last command may have left a frame's clip
    // rect set.
    GrDeviceSetViewport(HGrDevice(), {0, 0, 1, 1});
}
