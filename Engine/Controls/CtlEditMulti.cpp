// The multi-line edit.
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlLocal.h"

CtlEditProps* CtlEditMultiCreate(unsigned frameId, uint32_t styles)
{
    return new CtlEditProps(frameId, styles);
}
