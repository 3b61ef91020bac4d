// The entry and dispatcher that every render back end shares: one walk over a buffer of command
// records (Ddi.h), the table of device contexts indexed by the core's device index, the pin to
// the one thread that drives the back end, and the commands whose handling is the same for every
// back end (open and close around the back end's own routines, the adapter probes with their
// table trim, the draw-batch skip, destroy-object kinds, unhandled types).
//
// A back end is an IDdiBackEnd (its device work) plus a CDdiDispatcher it owns for its life; its
// DdiExecuteProc calls Execute. The walk runs every record, a failing one included, and returns
// the result of the last; 2 (device lost) and 3 (target invalid) never leave the entry. The
// dispatcher is pinned to the first thread that calls it until its last context closes (or an
// adapter probe leaves the table empty); a call from another thread while pinned asserts
// "s_threadId == threadId". Nothing is locked. Misuse (a draw record outside a batch, an unknown
// destroy kind, a record shorter than its header) is an assertion.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Ddi.h"

#include <thread>

// Result codes of the back ends beyond those of Ddi.h.
enum : unsigned
{
    DDI_OK = DDI_RESULT_OK,
    DDI_NOT_APPLIED = 1,
    DDI_DEVICE_LOST = 2,
    DDI_TARGET_INVALID = 3,
    DDI_NO_DEVICE = DDI_RESULT_NO_DEVICE,
    DDI_NO_API = DDI_RESULT_NO_DRIVER,
    DDI_NO_MODE = DDI_RESULT_BAD_MODE,
    DDI_UNSUPPORTED = DDI_RESULT_NOT_SUPPORTED,
    DDI_OUT_OF_VIDEO_MEMORY = 8,
    DDI_NOT_IMPLEMENTED = DDI_RESULT_UNKNOWN_COMMAND,
};

// Id kinds of DDI_CMD_DESTROY_OBJECT that a back end handles.
enum : uint32_t
{
    DDI_DESTROY_GEOSET = 4,
    DDI_DESTROY_PERF_GRAPH = 6,
    DDI_DESTROY_SHADER = 7,
    DDI_DESTROY_TEXTURE = 10,
};

// What the dispatcher reads of a context; back ends derive their contexts from it.
struct DdiContext
{
    uint32_t deviceIndex = 0;
    virtual ~DdiContext() = default;
};

class IDdiBackEnd
{
public:
    // Whether the back end carries out this command type (one of 0-34 that the dispatcher does
    // not handle itself: not 5, 12, 19, 21-28, 31); the others answer DDI_NOT_IMPLEMENTED.
    virtual bool Handles(uint32_t type) const = 0;
    // Whether an unhandled type is logged ("GlES DDI command not implemented: %d").
    virtual bool LogsUnhandled() const = 0;

    virtual DdiContext* CreateContext() = 0; // zero-filled and constructed
    virtual unsigned Open(DdiContext* context, const DdiCmdOpen& cmd) = 0;
    virtual unsigned Close(DdiContext* context) = 0; // context may be null
    virtual unsigned AdapterIdentifier(const DdiCmdAdapterIdentifier& cmd) = 0;
    virtual unsigned DisplayMode(const DdiCmdDisplayMode& cmd) = 0;
    // A draw batch (the header and its nested records, batchBytes in all).
    virtual unsigned DrawBatch(DdiContext* context, const DdiCmdDrawBatch& batch) = 0;
    virtual unsigned DestroyObject(DdiContext* context, uint32_t kind, uint32_t id) = 0;
    // Every other handled command.
    virtual unsigned Command(DdiContext* context, const DdiCmd& cmd) = 0;

protected:
    ~IDdiBackEnd() = default;
};

class CDdiDispatcher
{
public:
    explicit CDdiDispatcher(IDdiBackEnd* backEnd) : m_backEnd(backEnd) {}
    ~CDdiDispatcher();
    CDdiDispatcher(const CDdiDispatcher&) = delete;
    CDdiDispatcher& operator=(const CDdiDispatcher&) = delete;

    // The entry: runs `bytes` of records for the device with this index.
    unsigned Execute(uint32_t deviceIndex, uint32_t bytes, const void* records);

    // One record; *consumed receives how far the walk advances.
    unsigned Dispatch(uint32_t deviceIndex, DdiContext* context, const DdiCmd* cmd, uint32_t* consumed);

    const DdiCallbacks& Callbacks() const { return m_callbacks; }
    unsigned ContextCount() const { return m_contexts.Count(); }
    DdiContext* Context(uint32_t deviceIndex) const
    {
        return deviceIndex < m_contexts.Count() ? m_contexts[deviceIndex] : nullptr;
    }
    bool IsPinned() const { return m_threadId != std::thread::id(); }

private:
    void TrimAndUnpin();

    IDdiBackEnd* m_backEnd;
    std::thread::id m_threadId;
    TArray<DdiContext*> m_contexts;
    DdiCallbacks m_callbacks = {};
};
