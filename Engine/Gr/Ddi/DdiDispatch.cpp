/*
 * Walks a buffer of variable-length command records and routes each to the shared back end,
 * together with the context of the addressed device. Opening and closing change the context table
 * during the walk, so the context is looked up again after every record. The table and the thread
 * pin share one lifetime: the first call pins the thread, and trimming the table to empty releases
 * it. Unsynchronised state is workable only because of that pin.
 */
#include "Engine/Gr/Ddi/DdiDispatch.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>

CDdiDispatcher::~CDdiDispatcher()
{
    // Contexts still open are deleted without going through the back end's Close; empty entries
    // are null, which delete ignores.
    for (DdiContext* context : m_contexts)
        delete context;
}

void CDdiDispatcher::TrimAndUnpin()
{
    // Only trailing empty entries are removed, because a context's position is its device index:
    // {A, null, null} shrinks to {A}, while {null, B} stays as it is.
    while (m_contexts.Count() && !*m_contexts.Top())
        m_contexts.Pop();
    if (!m_contexts.Count())
        m_threadId = std::thread::id();
}

unsigned CDdiDispatcher::Execute(uint32_t deviceIndex, uint32_t bytes, const void* records)
{
    const std::thread::id threadId = std::this_thread::get_id();
    // A default-constructed id belongs to no running thread, so it serves as the unpinned state.
    if (m_threadId == std::thread::id())
        m_threadId = threadId;
    else
        ASSERT_TEXT(m_threadId == threadId, "s_threadId == threadId");

    // Fills gaps with null: index 2 on an empty table adds three entries. Dispatch relies on the
    // entry existing when it handles an open.
    while (deviceIndex + 1 > m_contexts.Count())
        m_contexts.Add(nullptr);
    DdiContext* context = m_contexts[deviceIndex];

    // Floats are single precision throughout on this target (SSE), so the precision control
    // that an x87 unit would need set for the walk has nothing to do here.
    unsigned result = DDI_OK;
    uint32_t remaining = bytes;
    const uint8_t* position = (const uint8_t*)records;
    while (remaining)
    {
        ASSERT(remaining >= sizeof(DdiCmd));
        uint32_t consumed = 0;
        result = Dispatch(deviceIndex, context, (const DdiCmd*)position, &consumed);
        // Cleared for each record, so these two codes neither stop the walk nor reach the caller.
        if (result == DDI_DEVICE_LOST || result == DDI_TARGET_INVALID)
            result = DDI_OK;
        // The context may have been opened or closed by the record.
        context = Context(deviceIndex);
        // A record that claimed size zero would otherwise keep the loop on the same spot forever.
        ASSERT(consumed >= sizeof(DdiCmd));
        position += consumed;
        remaining -= std::min(consumed, remaining);
    }
    return result;
}

unsigned CDdiDispatcher::Dispatch(uint32_t deviceIndex, DdiContext* context, const DdiCmd* cmd,
                                  uint32_t* consumed)
{
    *consumed = cmd->size;
    const uint32_t type = cmd->type;
    switch (type)
    {
    case DDI_CMD_OPEN:
    {
        const DdiCmdOpen& open = *(const DdiCmdOpen*)cmd;
        // Copied before the back end is called, so Callbacks() is already current inside
        // CreateContext and Open. There is one set for all devices; the latest open replaces it.
        memcpy(&m_callbacks, open.callbacks, sizeof(m_callbacks));
        DdiContext* created = m_backEnd->CreateContext();
        ASSERT(deviceIndex < m_contexts.Count());
        delete m_contexts[deviceIndex];
        // Stored before Open runs, so the context stays in the table even when Open reports a
        // failure.
        m_contexts[deviceIndex] = created;
        created->deviceIndex = deviceIndex;
        return m_backEnd->Open(created, open);
    }
    case DDI_CMD_CLOSE:
    {
        // The back end closes first, while the context still exists; the entry is then cleared so
        // that trimming can drop it.
        const unsigned result = m_backEnd->Close(context);
        if (deviceIndex < m_contexts.Count())
        {
            delete m_contexts[deviceIndex];
            m_contexts[deviceIndex] = nullptr;
        }
        TrimAndUnpin();
        return result;
    }
    case DDI_CMD_ADAPTER_IDENTIFIER:
    {
        const unsigned result = m_backEnd->AdapterIdentifier(*(const DdiCmdAdapterIdentifier*)cmd);
        // Execute has already added an empty entry for the probed index and pinned the thread;
        // trimming undoes both if no device is open.
        TrimAndUnpin();
        return result;
    }
    case DDI_CMD_DISPLAY_MODE:
        return m_backEnd->DisplayMode(*(const DdiCmdDisplayMode*)cmd);
    case DDI_CMD_DRAW_BATCH:
    {
        // The header's own size is replaced by the whole batch, so the walk steps over the nested
        // records that the back end has consumed.
        const DdiCmdDrawBatch& batch = *(const DdiCmdDrawBatch*)cmd;
        *consumed = batch.batchBytes;
        return m_backEnd->DrawBatch(context, batch);
    }
    case DDI_CMD_SET_MATERIAL:
    case DDI_CMD_DRAW_DYNAMIC:
    case DDI_CMD_DRAW_GEOSET:
        ASSERT_FAIL("Encountered draw command outside of draw batch");
    case DDI_CMD_DESTROY_OBJECT:
    {
        const DdiCmdDestroyObject& destroy = *(const DdiCmdDestroyObject*)cmd;
        switch (destroy.idType)
        {
        case DDI_DESTROY_GEOSET:
        case DDI_DESTROY_PERF_GRAPH:
        case DDI_DESTROY_SHADER:
        case DDI_DESTROY_TEXTURE:
            m_backEnd->DestroyObject(context, destroy.idType, destroy.id);
            return DDI_OK;
        default:
            ASSERT_FAIL("No valid case for switch variable 'cmd.type'");
        }
    }
    default:
        break;
    }

    // 19, 25 (outside a batch), 31 and above 34 have no handler on either back end.
    const bool none = type == 19 || type == DDI_CMD_SET_SHADER || type == 31 || type > DDI_CMD_TEXTURE_DIRTY_RECT;
    if (none || !m_backEnd->Handles(type))
    {
        if (m_backEnd->LogsUnhandled())
            LogMsg(LOG_DEBUG, "GlES DDI command not implemented: %d", (int)type);
        return DDI_NOT_IMPLEMENTED;
    }
    const unsigned result = m_backEnd->Command(context, *cmd);
    // These two report success whatever the back end returned.
    if (type == DDI_CMD_TEXTURES_USED || type == DDI_CMD_TEXTURE_DIRTY_RECT)
        return DDI_OK;
    return result;
}
