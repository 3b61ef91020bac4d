// The floating texts' base element and the procedures the game view's element kinds extend.
#include "Vy/Ui/AgentText/AtBase.h"

TList<CAtBase>& AtGetElements()
{
    static TList<CAtBase> s_elements(LinkOffsetOf(&CAtBase::m_masterLink));
    return s_elements;
}

CAtBase::CAtBase(unsigned frameId) : m_frameId(frameId)
{
    AtGetElements().Link(this, LIST_LINK_BEFORE);
}

void AtAvoidUpdate()
{
}

void AtLayoutUpdate()
{
    AtAvoidUpdate();
    AtBaseEdgeUpdate();
}

uintptr_t AtFloatFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t AtBaseFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t AtFloatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return AtFloatFrameProc(hdr, wparam, lparam);
}
