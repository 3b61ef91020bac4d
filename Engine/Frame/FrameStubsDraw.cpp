// Stand-ins for the calls the drawing facets make into facets that are not here yet.
#include "Engine/Frame/FrameLocal.h"

void FrameNonclientGetElements(FrameObject*, uint32_t* clickElement, uint32_t* trackElement)
{
    *clickElement = 0;
    *trackElement = 0;
}

uintptr_t FrameSetFocus(unsigned)
{
    return 0;
}
