// The render list: every drawable frame with its render order key, sorted back to front. It is
// rebuilt only after the tree, the popups, the overlays, a frame's visibility or the interface
// counter changed, and it is the z-order that input routing searches.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"

#include <algorithm>

namespace
{

struct IFrameCacheList
{
    TArray<FrameObject*> list{256};
    bool valid = false;
    TArray<unsigned> popups{16};
    TArray<unsigned> overlays{16};
    TArray<FrameObject*> sortedOverlays{16};
    unsigned cacheCount = 0;
};

IFrameCacheList& IList()
{
    static IFrameCacheList s_list;
    return s_list;
}

// Not visible when the frame or an ancestor is clipped, hidden or faded.
bool IIsVisible(const FrameObject* frame)
{
    for (; frame; frame = frame->relation.parent)
        if (frame->state & FRAME_STATE_NOT_VISIBLE)
            return false;
    return true;
}

// Appends the frame with key k and visits its children; raises *maxKey to the largest key used.
void ICollect(IFrameCacheList& s, FrameObject* frame, uint32_t key, uint32_t* maxKey)
{
    if (frame->state & FRAME_STATE_NOT_VISIBLE)
        return;
    if (FrameIsInterfaceShown() || !(frame->state & FRAME_STATE_INTERFACE))
    {
        frame->cache.order = key;
        s.list.Add(frame);
    }
    uint32_t childKey = key + 1;
    uint32_t localMax = key;
    bool first = true;
    int32_t previousDepth = 0;
    TList<FrameObject>& children = frame->relation.depthList;
    for (FrameObject* child = children.Head(); child; child = children.Next(child))
    {
        if (!first && child->relation.depth != previousDepth)
            childKey = localMax + 1;
        first = false;
        previousDepth = child->relation.depth;
        if (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            continue;
        ICollect(s, child, childKey, &localMax);
    }
    *maxKey = std::max(*maxKey, localMax);
}

void IBuild(IFrameCacheList& s)
{
    s.list.SetCount(0);
    s.valid = true;
    FrameObject* root = IFrameRoot();
    if (!root)
        return;
    s.popups.SetCount(0);
    s.overlays.SetCount(0);
    FrameEnumOverlays(&s.overlays);
    FrameEnumPopups(&s.popups);

    uint32_t maxKey = 0;
    ICollect(s, root, 0, &maxKey);
    for (unsigned id : s.popups)
    {
        FrameObject* popup = IFrameLookup(id);
        if (popup && IIsVisible(popup))
            ICollect(s, popup, maxKey + 1, &maxKey);
    }
    s.sortedOverlays.SetCount(0);
    for (unsigned id : s.overlays)
        if (FrameObject* overlay = IFrameLookup(id))
            s.sortedOverlays.Add(overlay);
    std::stable_sort(s.sortedOverlays.begin(), s.sortedOverlays.end(),
                     [](const FrameObject* a, const FrameObject* b) {
                         return a->relation.depth < b->relation.depth;
                     });
    for (FrameObject* overlay : s.sortedOverlays)
        if (IIsVisible(overlay))
            ICollect(s, overlay, maxKey + 1, &maxKey);

    // Equal keys keep the order they were collected in, so hit tests and batches are repeatable.
    std::stable_sort(s.list.begin(), s.list.end(), [](const FrameObject* a, const FrameObject* b) {
        return a->cache.order < b->cache.order;
    });
}

IFrameCacheList& IValidList()
{
    IFrameCacheList& s = IList();
    if (!s.valid)
        IBuild(s);
    return s;
}

} // namespace

CFrameCache::CFrameCache()
{
    ++IList().cacheCount;
    FrameCacheInvalidateList();
}

CFrameCache::~CFrameCache()
{
    IFrameCacheList& s = IList();
    ASSERT_TEXT(s.cacheCount, "s_cacheCount");
    FrameCacheInvalidateList();
    if (--s.cacheCount == 0)
    {
        IFrameCacheReleaseModels();
        s.list.Clear();
    }
}

void FrameCacheInvalidateList()
{
    IFrameCacheList& s = IList();
    s.valid = false;
    s.list.SetCount(0);
    // The commands name frames of the old list: they go with it, whoever rebuilds the list first.
    IFrameCacheReleaseModels();
    IFrameMouseInvalidate();
}

bool IFrameCacheListIsStale()
{
    return !IList().valid;
}

FrameObject* const* FrameCacheGetList(unsigned* count)
{
    ASSERT_TEXT(count, "count");
    IFrameCacheList& s = IValidList();
    *count = s.list.Count();
    return s.list.Count() ? &s.list[0] : nullptr;
}

uint32_t FrameCacheGetOrder(const FrameObject* frame)
{
    IValidList();
    return frame->cache.order;
}

void FrameCacheOnState(FrameObject* frame, uint32_t newState, uint32_t changed)
{
    if (changed & FRAME_STATE_NOT_VISIBLE)
        FrameCacheInvalidateList();
}
