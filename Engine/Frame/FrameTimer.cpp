// Frame timers: one-shot delays advanced by the render tick.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Pool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace
{

// FrameSetTimer asserts a finite delay, so an infinite due time marks a walk's placeholder. Code
// that goes through a frame's nodes has to test for it before treating a node as a timer.
constexpr float FRAME_TIMER_MARKER = std::numeric_limits<float>::infinity();

struct IFrameTimerGlobals
{
    TList<FrameTimerOwner> active{LinkOffsetOf(&FrameTimerOwner::link)};
    CPool pool = {};
    // Advanced once per update and stamped into new timers. A timer stamped 4 before update 5 is
    // advanced by it; one set by a handler during update 5 is stamped 5 and skipped.
    uint32_t generation = 0;
    // Counts pool nodes only; the markers live on the stack and never pass through INodeFree.
    unsigned liveNodes = 0;
};

IFrameTimerGlobals& ITimerGlobals()
{
    static IFrameTimerGlobals s_timers;
    return s_timers;
}

// Callers rely on the destructor to take the node out of its frame's list: IFrameTimersKill loops
// until the list is empty without unlinking timers itself.
void INodeFree(FrameTimerNode* node)
{
    IFrameTimerGlobals& globals = ITimerGlobals();
    node->~FrameTimerNode();
    PoolFree(&globals.pool, node);
    if (!--globals.liveNodes)
        PoolDestroy(&globals.pool);
}

// A walk's marker counts as a node, so a handler that kills the last timer leaves the owner linked
// until the walk has removed its marker.
void ILeaveIfEmpty(FrameObject* frame)
{
    if (frame->timers.nodes.IsEmpty())
        frame->timers.owner.link.Unlink();
}

// Advances one frame's timers; handlers may kill timers or destroy the frame.
void IUpdateFrame(FrameObject* frame, float dt, uint32_t generation)
{
    // Taken up front, because after a handler has run only the id can tell whether the frame still
    // exists.
    const unsigned id = IFrameId(frame);
    TList<FrameTimerNode>& nodes = frame->timers.nodes;
    FrameTimerNode marker = {0, FRAME_TIMER_MARKER, 0, generation, {}};
    nodes.Link(&marker, LIST_LINK_AFTER);
    while (marker.link.IsLinked())
    {
        FrameTimerNode* node = nodes.Next(&marker);
        if (!node)
            break;
        // The marker passes the node before the node is handled, so the walk keeps its place when
        // this node or its neighbours are freed.
        nodes.Link(&marker, LIST_LINK_AFTER, node);
        if (node->due == FRAME_TIMER_MARKER || node->generation == generation)
            continue; // another walk's marker, or set during this update
        // With a delay of 0.5 and steps of 0.2 the timer fires on the third update, reporting 0.6
        // elapsed.
        node->elapsed += dt;
        if (node->due > node->elapsed)
            continue;
        FrameMsgTimer msg = {node->timerId, node->elapsed};
        // Freed before the send: the handler may set the same id again or kill it without meeting
        // the fired node, and may destroy the frame.
        INodeFree(node);
        IFrameSend(frame, FRAME_MSG_TIMER, (uintptr_t)&msg, 0);
    }
    if (!IFrameValidate(id))
        return; // destruction took the marker out
    marker.link.Unlink();
    ILeaveIfEmpty(frame);
}

} // namespace

CFrameTimers::CFrameTimers() : nodes(LinkOffsetOf(&FrameTimerNode::link))
{
}

// Returns the shortest remaining time, or -1 when no timer is set. Overdue timers count as 0,
// which keeps them apart from -1. Timers with 1.5 and 0.75 left give 0.75.
float IFrameTimersNextDue()
{
    float next = -1;
    IFrameTimerGlobals& globals = ITimerGlobals();
    for (FrameTimerOwner* owner = globals.active.Head(); owner; owner = globals.active.Next(owner))
    {
        if (!owner->frame)
            continue;
        TList<FrameTimerNode>& nodes = owner->frame->timers.nodes;
        for (FrameTimerNode* node = nodes.Head(); node; node = nodes.Next(node))
        {
            if (node->due == FRAME_TIMER_MARKER)
                continue;
            const float left = std::max(0.0f, node->due - node->elapsed);
            if (next < 0 || left < next)
                next = left;
        }
    }
    return next;
}

// An id already in use is not replaced: setting it twice gives two timers, and FrameKillTimer
// removes both.
void FrameSetTimer(unsigned frameId, uint32_t timerId, float seconds)
{
    ASSERT_TEXT(seconds >= 0, "seconds >= 0");
    ASSERT_TEXT(seconds < (float)HUGE_VAL, "seconds < (float)HUGE_VAL");
    FrameObject* frame = IFrameGet(frameId);
    IFrameTimerGlobals& globals = ITimerGlobals();
    void* block = PoolAlloc(&globals.pool, sizeof(FrameTimerNode), "IFrame::CTimer::Node");
    ++globals.liveNodes;
    FrameTimerNode* node =
        new (block) FrameTimerNode{timerId, seconds, 0, globals.generation, {}};
    frame->timers.nodes.Link(node, LIST_LINK_BEFORE);
    frame->timers.owner.frame = frame;
    globals.active.Link(&frame->timers.owner, LIST_LINK_BEFORE);
}

void FrameKillTimer(unsigned frameId, uint32_t timerId)
{
    FrameObject* frame = IFrameGet(frameId);
    TList<FrameTimerNode>& nodes = frame->timers.nodes;
    for (FrameTimerNode* node = nodes.Head(); node;)
    {
        // Read first, since INodeFree may release the node the walk stands on.
        FrameTimerNode* next = nodes.Next(node);
        if (node->due != FRAME_TIMER_MARKER && node->timerId == timerId)
            INodeFree(node);
        node = next;
    }
    ILeaveIfEmpty(frame);
}

// Taking out a walk's marker is also what ends the loop in IUpdateFrame when a handler gets here.
void IFrameTimersKill(FrameObject* frame)
{
    TList<FrameTimerNode>& nodes = frame->timers.nodes;
    while (FrameTimerNode* node = nodes.Head())
    {
        if (node->due == FRAME_TIMER_MARKER)
            node->link.Unlink(); // a walk's marker lives on that walk's stack
        else
            INodeFree(node);
    }
    frame->timers.owner.link.Unlink();
}

void IFrameTimersUpdate(float dt)
{
    IFrameTimerGlobals& globals = ITimerGlobals();
    // Timers set by handlers during this update wait for the next one: a zero delay set again
    // from its own handler must not keep one update running.
    const uint32_t generation = ++globals.generation;
    FrameTimerOwner marker;
    globals.active.Link(&marker, LIST_LINK_AFTER);
    while (FrameTimerOwner* owner = globals.active.Next(&marker))
    {
        // Moved past the owner before its timers run, as the owner is part of the frame and a
        // handler may destroy that frame.
        globals.active.Link(&marker, LIST_LINK_AFTER, owner);
        if (owner->frame)
            IUpdateFrame(owner->frame, dt, generation);
    }
    marker.link.Unlink();
}
