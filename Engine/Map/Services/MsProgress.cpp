// Map load progress: a stack of ranges.
#include "Engine/Map/Services/MsProgress.h"

#include "Base/Rtl/Err.h"

namespace
{

// Without a callback `reported` keeps its old value, while the callers have already moved `value`.
void IMsReport(MsProgress* p)
{
    if (!p->callback)
        return;
    p->reported = p->value;
    p->callback(0, p->userData, p->value);
}

} // namespace

void MsProgressInit(MsProgress* p, MsProgressProc callback, uintptr_t userData)
{
    p->callback = callback;
    p->userData = userData;
    p->value = p->current = p->reported = 0;
    p->m_tasks.SetCount(0);
    p->m_tasks.Reserve(4);
    p->m_tasks.Add({0.0f, 1.0f});
}

void MsProgressBeginTask(MsProgress* p, float cost)
{
    ASSERT_TEXT(cost <= 1.0f, "cost <= 1.0f");
    ASSERT_TEXT(p->m_tasks.Count(), "m_tasks.Count()");
    const MsProgressRange top = *p->m_tasks.Top();
    // The share is taken of the parent's whole range and laid from `current`, where the previous
    // sibling ended: under {0, 1}, costs 0.25 and then 0.5 give {0, 0.25} and {0.25, 0.75}.
    p->m_tasks.Add({p->current, p->current + (top.end - top.start) * cost});
}

void MsProgressEndTask(MsProgress* p)
{
    ASSERT_TEXT(p->m_tasks.Count() > 1, "m_tasks.Count() > 1");
    // Jumps to the range's end even if the last fraction fell short; `current` moves too, which
    // places the next sibling after this task.
    p->value = p->current = p->m_tasks.Top()->end;
    p->m_tasks.Pop();
    IMsReport(p);
}

void MsProgressSetFraction(MsProgress* p, float fraction)
{
    ASSERT_TEXT(p->m_tasks.Count(), "m_tasks.Count()");
    const MsProgressRange top = *p->m_tasks.Top();
    p->value = top.start + (top.end - top.start) * fraction;
    IMsReport(p);
}
