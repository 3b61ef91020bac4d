// The command queues, the flush, the back-end table with the null back end, and the callback
// table handed to back ends.
#include "Engine/Gr/GrCmd.h"

#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Err.h"

namespace
{

// The null back end: refuses everything, so it is never chosen as the default and a device on it
// cannot be opened.
unsigned IGrNullExecute(uint32_t, uint32_t, const void*)
{
    return DDI_RESULT_NOT_SUPPORTED;
}

// Indexed by interface id. Entries 1 and 2 stay null until a back end is installed, and entry 0 is
// not reachable because the lookup asserts on the default id.
DdiExecuteProc s_backEnds[4] = {nullptr, nullptr, nullptr, IGrNullExecute};

// Turns an interface id into something callable: an empty entry yields the null back end, so
// callers need no null test and see its refusal as an ordinary answer.
DdiExecuteProc IGrBackEnd(int interfaceId)
{
    if (interfaceId < 1 || interfaceId > 3)
        ASSERT_FAIL("No valid case for switch variable 'interfaceId'");
    DdiExecuteProc execute = s_backEnds[interfaceId];
    return execute ? execute : IGrNullExecute;
}

// Initialised by position, so an entry's place must match the member order of DdiCallbacks;
// inserting or swapping one shifts what a back end calls. Entry 1 is a placeholder that keeps the
// later numbers in place. Entries cast to DdiProc must be cast back to their own signature before
// the call.
const DdiCallbacks s_callbacks = {
    (DdiProc)(DdiMaterialGetTexturesProc)DdiMaterialGetTextures, // 0
    EmptyProc,                   // 1
    DdiDeviceGetShaderConstants, // 2
    DdiDeviceGetMetric,          // 3
    DdiDeviceGetMode,            // 4
    DdiDeviceGetParentWindow,    // 5
    DdiDeviceGetTitle,           // 6
    DdiDeviceSetModeMetric,      // 7
    DdiDeviceSetMode,            // 8
    DdiDeviceNotifyReset,        // 9
    (DdiProc)(DdiDynamicGetFvfProc)DdiDynamicGetFvf,         // 10
    (DdiProc)(DdiDynamicGetCountProc)DdiDynamicGetIndexCount, // 11
    (DdiProc)(DdiDynamicGetCountProc)DdiDynamicGetVertexCount, // 12
    (DdiProc)(DdiDynamicFillProc)DdiDynamicFill,             // 13
    DdiFvfPlaneDistances,        // 14
    DdiConvertFvf,               // 15
    (DdiProc)(DdiGeosetGetCountsProc)DdiGeosetGetCounts, // 16
    (DdiProc)(DdiGeosetGetDataProc)DdiGeosetGetData,     // 17
    GrIdMarkUsed,                // 18
    (DdiProc)(DdiModelGetDebugIdProc)IGrModelGetDebugIdById, // 19
    GrPerfAddCount,              // 20
    DdiPerfGraphGetInfo,         // 21
    DdiPerfGraphSetToggles,      // 22
    (DdiProc)(DdiShaderGetPassProc)DdiShaderGetPass,       // 23
    (DdiProc)(DdiMatConstRegisterProc)GrMatConstRegister,  // 24
    (DdiProc)(DdiMatConstGetNameProc)GrMatConstGetName,    // 25
    (DdiProc)(DdiShaderGetBinaryProc)DdiShaderGetBinary,   // 26
    (DdiProc)(DdiProgramGetProc)DdiPixelProgramGet,        // 27
    (DdiProc)(DdiProgramGetProc)DdiVertexProgramGet,       // 28
    (DdiProc)(DdiShaderIsBinaryProc)DdiShaderIsBinary,     // 29
    DdiTextureReleaseBits,       // 30
    DdiTextureBlt,               // 31
    DdiTextureBltRect,           // 32
    DdiTextureCubeBlt,           // 33
    DdiTextureGetInfo,           // 34
    DdiTextureGetDeviceFormat,   // 35
    DdiTextureGetType,           // 36
    DdiTextureIsValid,           // 37
    DdiFrustumGetMatrices,       // 38
    (DdiProc)(DdiFrustumGetDepthRowsProc)DdiFrustumGetDepthRows,             // 39
    (DdiProc)(DdiModelGetPartTransformProc)DdiModelGetPartTransform,         // 40
    (DdiProc)(DdiModelGetPartMatricesProc)DdiModelGetPartMatrices,           // 41
    (DdiProc)(DdiModelGetPerturbationProc)DdiModelGetPerturbation,           // 42
    (DdiProc)(DdiModelGetTextureTransformsProc)DdiModelGetTextureTransforms, // 43
};

} // namespace

const DdiCallbacks* DdiGetCallbacks()
{
    return &s_callbacks;
}

// The table is consulted at each flush and direct send rather than cached per device, so a change
// applies from the next hand-over.
void GrDeviceSetBackEnd(int interfaceId, DdiExecuteProc execute)
{
    ASSERT(interfaceId == GR_INTERFACE_DX9 || interfaceId == GR_INTERFACE_GLES3);
    s_backEnds[interfaceId] = execute;
}

void* IGrDeviceQueueAlloc(CGrDevice* device, unsigned queue, unsigned bytes)
{
    ASSERT(!(bytes & 3) && bytes >= sizeof(DdiCmd));
    // The back end is reading this queue's storage, which growth could move, and the flush empties
    // the array afterwards, which would drop the new record. When idle, m_queueFlushing is
    // GR_QUEUES and matches no queue.
    if (queue == device->m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    TArray<uint8_t>& array = device->m_queue[queue];
    const unsigned offset = array.Count();
    array.SetCount(offset + bytes);
    // The address is taken after growing, since SetCount may move the storage. The size written
    // below covers header and payload together.
    DdiCmd* cmd = (DdiCmd*)(array.Ptr() + offset);
    cmd->size = bytes;
    return cmd;
}

void* IGrDeviceQueueAllocById(uint32_t deviceId, unsigned queue, unsigned bytes)
{
    const unsigned type = queue;
    // Checked here because the call below indexes m_queue without a test of its own.
    ASSERT(type < GR_QUEUES);
    return IGrDeviceQueueAlloc(IGrDeviceFromId(deviceId), queue, bytes);
}

int IGrDeviceFlushQueues(CGrDevice* device)
{
    ASSERT_TEXT(device->m_queueFlushing == GR_QUEUES, "m_queueFlushing == GR_QUEUES");
    // Both calls come before the loop, while no queue is marked as flushing, so whatever they
    // record still leaves in this flush.
    GrIdSendUsedTextures(device->m_id);
    GrTextureFlushDirtyRects();

    const DdiExecuteProc execute = IGrBackEnd(device->m_interfaceId);
    int result = 1;
    for (unsigned queue = 0; queue < GR_QUEUES; ++queue)
    {
        device->m_queueFlushing = queue;
        TArray<uint8_t>& array = device->m_queue[queue];
        if (!array.Count())
            continue;
        const unsigned answer = execute(device->m_id, array.Count(), array.Ptr());
        // Emptied whatever the answer was, so a refused batch is not sent again with the next
        // flush.
        array.SetCount(0);
        result = answer == DDI_RESULT_OK ? 1 : 0;
    }
    // Back to the idle value before the clean-up, so a later record goes to the queue it names and
    // the next flush passes its assert.
    device->m_queueFlushing = GR_QUEUES;
    GrIdClearUsedTextures(device->m_id);
    IGrLightResetSlots(device->m_id);
    IGrModelReleaseRenderQueue(device->m_id);
    return result;
}

// The record goes out ahead of anything still queued, and its header is not filled in here: the
// caller must have written size and type.
unsigned IGrDeviceSendDirect(int interfaceId, uint32_t deviceIndex, uint32_t bytes, const void* record)
{
    return IGrBackEnd(interfaceId)(deviceIndex, bytes, record);
}
