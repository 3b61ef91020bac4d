// The command half of the render cache: the models of every frame's content layers in drawing
// order, with the viewport changes and render-3D callbacks between them. Not built yet: nothing
// is cached and nothing is drawn.
#include "Engine/Frame/FrameLocal.h"

void IFrameCacheReleaseModels()
{
}

void FrameCacheInvalidateModels()
{
    IFrameCacheReleaseModels();
}

void FrameCacheDraw(float elapsed)
{
}
