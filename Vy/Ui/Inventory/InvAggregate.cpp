// The aggregate bag view: the carried bags 0 to 3 stacked in one scrolling window, each a bag
// window, as one continuous grid while preference flag 87 is set. Rebuilt from scratch on every
// bag change.
#include "Vy/Ui/Inventory/InvRules.h"
#include "Vy/Ui/Inventory/Inventory.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"

#include <algorithm>

namespace
{

constexpr uint32_t VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr uint32_t LIST_MSG_CLEAR = 84, LIST_MSG_LAYOUT = 96, LIST_MSG_MEASURE = 97;
constexpr uint32_t BAG_STYLES_JOINED = 0x7000; // continuous grid, flexible columns, no background
constexpr uint32_t BAG_STYLES_APART = INV_BAG_STYLE_WIDE;
constexpr uint32_t BAG_NOTIFY_RESIZED = 8;
constexpr uint32_t REBUILD_TIMER = 0;
constexpr FrameSize16 SIZE_HINT = {240, 200}, DEFAULT_SIZE = {665, 765};

// Read afresh by the layout, the measuring and the rebuild. The bags' styles are fixed when they
// are created, so a change of the flag has to end in Rebuild for all three to agree.
bool IJoined()
{
    return PrefGetFlag(INV_PREF_FLAG_JOINED_BAGS) != 0;
}

// The bag windows' heights in the list's order as it places them.
std::vector<float> IHeights(const TArray<unsigned>& items, float width)
{
    std::vector<float> heights;
    // Measured at the given width with the height left at 0, because a bag's height depends on how
    // many columns fit.
    for (unsigned i = 0; i < items.Count(); ++i)
        heights.push_back(FrameMeasure(items[i], {width, 0}).y);
    return heights;
}

void ILayout(const TArray<unsigned>& items, const FrameMsgLayout& layout)
{
    const std::vector<float> heights = IHeights(items, layout.clientWidth);
    const std::vector<float> tops = InvAggregateTops(heights, IJoined(), layout.clientHeight);
    // Tops are upper edges and a frame is placed by its lower one, so the height comes off. A bag
    // 100 high with its top at 300 is placed at 200.
    for (unsigned i = 0; i < items.Count(); ++i)
        FrameSetRect(items[i], {0, tops[i] - heights[i]}, {layout.clientWidth, heights[i]});
}

void IMeasure(const TArray<unsigned>& items, FrameMsgMeasure* measure)
{
    const std::vector<float> heights = IHeights(items, measure->availableWidth);
    float width = 0;
    for (unsigned i = 0; i < items.Count(); ++i)
        width = std::max(width, FrameMeasure(items[i], {measure->availableWidth, 0}).x);
    measure->result = {width, InvAggregateHeight(heights, IJoined())};
}

// A scroll view holds a list, and the list holds one bag window for each carried bag. Bag messages
// and the joined flag rebuild the list at once; a bag's own change of size does so through a
// timer. The list calls ILayout and IMeasure to stack its items, and these leave the arithmetic to
// InvAggregateTops and InvAggregateHeight.
class CInvAggregate : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case ITEM_MSG_BAG_ADD:
            case ITEM_MSG_BAG_SWAP:
            case ITEM_MSG_BAG_REMOVE:
                // Changes to another inventory come here too and count as handled, but do not cost
                // a rebuild.
                if (InvPlayerWords(hdr.msgId, wparam))
                    Rebuild();
                return true;
            case INV_MSG_PREF_FLAG:
                if (wparam == INV_PREF_FLAG_JOINED_BAGS)
                    Rebuild();
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_ALL, 0);
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        const unsigned view =
            FrameCreate(m_frameId, VIEW_STYLES, INV_AGGREGATE_CHILD_VIEW, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        // Handed over before the first Rebuild, so the first bags are already stacked by these
        // functions.
        FrameSendMsg(view, LIST_MSG_LAYOUT, (uintptr_t)&ILayout, 0);
        FrameSendMsg(view, LIST_MSG_MEASURE, (uintptr_t)&IMeasure, 0);
        FrameSetSizeHint(m_frameId, SIZE_HINT);
        FrameSetDefaultSize(m_frameId, DEFAULT_SIZE);
        for (const uint32_t msg : {(uint32_t)ITEM_MSG_BAG_ADD, (uint32_t)ITEM_MSG_BAG_SWAP, (uint32_t)ITEM_MSG_BAG_REMOVE,
                                   (uint32_t)INV_MSG_PREF_FLAG})
            FrameRegisterMsg(m_frameId, msg);
        Rebuild();
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        FrameSetRect(View(), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = FrameMeasure(View(), {msg->availableWidth, 0}); }

    // A bag window that changed its size comes through the list as its notification 7.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != INV_AGGREGATE_CHILD_VIEW || n.notifyId != 7 || !n.wparam)
            return;
        if (((const CtlFrameListNotify*)n.wparam)->notifyId == BAG_NOTIFY_RESIZED)
            LaterRebuild();
    }

    void OnFrameTimer(const FrameMsgTimer&) override
    {
        // Stopped first so that one request leads to one rebuild and the timer does not fire
        // again.
        FrameKillTimer(m_frameId, REBUILD_TIMER);
        Rebuild();
    }

private:
    unsigned View() const { return FrameGetChild(m_frameId, INV_AGGREGATE_CHILD_VIEW); }

    // A bag window is not destroyed while it is telling its news: that rebuild waits for the next
    // timer pass.
    void LaterRebuild() { FrameSetTimer(m_frameId, REBUILD_TIMER, 0); }

    void Rebuild()
    {
        const unsigned view = View();
        // Everything goes before the bags are made again, so slot numbers can be reused as item
        // codes without meeting old ones.
        FrameSendMsg(view, LIST_MSG_CLEAR, 0, 0);
        const uint32_t styles = IJoined() ? BAG_STYLES_JOINED : BAG_STYLES_APART;
        // Ascending order puts bag 0 on top. A slot without a bag is skipped and takes no room,
        // not even a gap.
        for (uint32_t bag = 0; bag < INV_AGGREGATE_BAGS; ++bag)
            if (ItemCliGetBagId((int)bag))
                CtlFrameListCreateItem(view, styles, bag, InvBagProc, bag);
        FrameRequestLayout(m_frameId);
    }
};

} // namespace

// Heights of 100, 1 and 50 under a top of 300 give 300, 200 and 200 when joined: the empty bag
// takes no room and the third starts where it did. Apart, each step also takes off the gap.
std::vector<float> InvAggregateTops(const std::vector<float>& heights, bool joined, float top)
{
    std::vector<float> tops;
    float y = top;
    for (const float h : heights)
    {
        tops.push_back(y);
        // Joined, an empty bag (measured 1 unit) gives its height back to the next.
        if (!joined)
            y -= h + INV_AGGREGATE_GAP;
        else if (h > 1.0001f)
            y -= h;
    }
    return tops;
}

float InvAggregateHeight(const std::vector<float>& heights, bool joined)
{
    float sum = 0;
    for (const float h : heights)
        sum += h + (joined ? 0 : INV_AGGREGATE_GAP);
    // Apart, the loop adds a gap after the last bag too, and one is taken back here: 100 and 50
    // give 150 plus one gap. With no bags that would be negative, so the result stops at 0.
    return std::max(joined ? sum : sum - INV_AGGREGATE_GAP, 0.0f);
}

uintptr_t InvAggregateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CInvAggregate>(hdr, wparam, lparam);
}
