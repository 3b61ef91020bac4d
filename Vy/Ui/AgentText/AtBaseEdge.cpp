// The overlap pass: visible elements sorted by vertical centre, each pushed down until it
// overlaps none of the elements before it.
#include "Vy/Ui/AgentText/AtBase.h"

#include "Base/Rtl/Err.h"

#include <algorithm>

namespace
{

TList<CAtBase>& ISortedList(unsigned index)
{
    static TList<CAtBase> s_lists[2] = {TList<CAtBase>(LinkOffsetOf(&CAtBase::m_sortLink)),
                                        TList<CAtBase>(LinkOffsetOf(&CAtBase::m_sortLink))};
    return s_lists[index];
}

unsigned s_current = 1;

float IKey(const CAtBase& e)
{
    return e.m_rect.y0 + (e.m_rect.y1 - e.m_rect.y0) * 0.5f;
}

// Overlap by more than zero on both axes: touching edges do not count.
bool IOverlap(const CAtBase& a, const CAtBase& b)
{
    return std::max(a.m_rect.x0, b.m_rect.x0) < std::min(a.m_rect.x1, b.m_rect.x1) &&
           std::max(a.m_rect.y0, b.m_rect.y0) < std::min(a.m_rect.y1, b.m_rect.y1);
}

} // namespace

void AtBaseEdgeUpdate()
{
    s_current ^= 1;
    TList<CAtBase>& sorted = ISortedList(s_current);
    ASSERT_TEXT(!sorted.Head(), "!s_sortedList->Head()");

    TList<CAtBase>& elements = AtGetElements();
    for (CAtBase* e = elements.Head(); e; e = elements.Next(e))
    {
        e->UpdateRect();
        e->m_sortLink.Unlink();
        if (e->m_flags & AT_FLAG_EXCLUDED)
            continue;
        // Before the first element with a larger key: equal keys keep master-list order.
        const float key = IKey(*e);
        CAtBase* before = sorted.Head();
        while (before && !(IKey(*before) > key))
            before = sorted.Next(before);
        sorted.Link(e, LIST_LINK_BEFORE, before);
    }

    for (CAtBase* e = sorted.Head(); e; e = sorted.Next(e))
    {
        CAtBase* p = sorted.Prev(e);
        while (p)
        {
            if (IOverlap(*e, *p))
            {
                const float d = p->m_rect.y1 - e->m_rect.y0;
                e->m_rect.y0 += d;
                e->m_rect.y1 += d;
                e->m_position.y += d;
                p = sorted.Prev(e); // the push may meet an element further up
            }
            else
                p = sorted.Prev(p);
        }
        FrameMoveTo(e->m_frameId, e->m_position);
    }
}
