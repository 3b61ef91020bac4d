// The device context's buffers: frame end, geoset destruction and teardown.
#include "Engine/Gr/Gles3/GlesLocal.h"

#include "Base/Rtl/Err.h"

// Runs at each present that finds the device ready, even when the swap is skipped.
void IGlBufferFrameEnd(GlDeviceContext* context)
{
    IDdiBufferFrameEnd(context->bufferAllocator, &context->bufferDevice);
}

void IGlBufferDestroyGeoset(GlDeviceContext* context, uint32_t geosetId)
{
    // Ids beyond the table were never drawn, so they have nothing to free.
    if (geosetId < context->geosetArrays.Count())
        IGlBufferFreeGeoset(context->bufferAllocator, &context->geosetArrays[geosetId]);
}

void IGlBufferDestroyAll(GlDeviceContext* context)
{
    ASSERT(!context->drawInBatch);
    IDdiBufferDestroyAll(context->bufferAllocator, &context->bufferDevice);
    // A null allocator makes the next draw's IPrepare create a new one.
    context->bufferAllocator = nullptr;
    IGlBufferDeleteArrays(&context->bufferDevice, context->geosetArrays.Ptr(), context->geosetArrays.Count());
    IGlBufferDeleteArrays(&context->bufferDevice, context->dynasetArrays.Ptr(), context->dynasetArrays.Count());
    // Emptying the tables drops the deleted names, so later draws generate new arrays.
    context->geosetArrays.SetCount(0);
    context->dynasetArrays.SetCount(0);
}
