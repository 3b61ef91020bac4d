// The device's command queues and the back-end table.
//
// Each device records commands into three byte queues between flushes: queue 0 holds the
// destruction of released ids, queue 1 texture usage, texture changes and the debug display,
// queue 2 everything else in call order. A flush hands the non-empty queues, in that order, to the
// back end of the device's interface id, which executes them within the call; so every id
// destruction reaches the back end before anything that could reuse the id, and texture news
// before the drawing that uses them. A command recorded while its queue is being handed over (a
// callback re-entering the core) goes to the next queue instead: for queue 0 or 1 it still leaves
// in this flush, for queue 2 it lands in queue 0 and leaves with the next flush. A failed flush
// still empties the queues. Queues keep their storage and grow in 64 KiB steps, so a steady frame
// allocates nothing.
//
// Back ends are registered per interface id (1 and 2) by the program's start-up before the first
// device is created; interface 3 is the null back end, which refuses everything (7), and so does
// an interface with no back end registered. Everything here runs on the rendering thread.
#pragma once

#include "Engine/Gr/Ddi.h"

constexpr unsigned GR_QUEUES = 3;

enum : int
{
    GR_INTERFACE_DEFAULT = 0,
    GR_INTERFACE_DX9 = 1,
    GR_INTERFACE_GLES3 = 2,
    GR_INTERFACE_NULL = 3,
};

class CGrDevice;

// Installs the back end of interface 1 or 2 (null removes it).
void GrDeviceSetBackEnd(int interfaceId, DdiExecuteProc execute);

// A new record of `bytes` (a multiple of 4) at the end of the queue, its size word written; the
// caller writes the type and the payload. Valid until the next reservation in the same queue.
void* IGrDeviceQueueAlloc(CGrDevice* device, unsigned queue, unsigned bytes);
// The same for the device with this id; asserts "type < GR_QUEUES" on the queue.
void* IGrDeviceQueueAllocById(uint32_t deviceId, unsigned queue, unsigned bytes);
// 1 when the back end answered 0 for the last non-empty queue handed over (or none held
// anything), else 0. Asserts "m_queueFlushing == GR_QUEUES" when the device is already flushing.
int IGrDeviceFlushQueues(CGrDevice* device);
// Hands one record to a back end at once, without a queue; returns its answer.
unsigned IGrDeviceSendDirect(int interfaceId, uint32_t deviceIndex, uint32_t bytes, const void* record);

// A typed record of T (plus `extra` payload bytes) with its type written.
template <typename T>
T* IGrDeviceQueueCmd(CGrDevice* device, unsigned queue, uint32_t type, unsigned extra = 0)
{
    T* cmd = (T*)IGrDeviceQueueAlloc(device, queue, (unsigned)sizeof(T) + extra);
    if constexpr (sizeof(T) == sizeof(DdiCmd))
        ((DdiCmd*)cmd)->type = type;
    else
        cmd->hdr.type = type;
    return cmd;
}
