// Mouse input. Not built yet: only the hook the render cache calls when the z-order changes.
#include "Engine/Frame/FrameLocal.h"

void IFrameMouseInvalidate()
{
}
