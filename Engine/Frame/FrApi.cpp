// Frame records: the id table, creation, destruction, polite closing and the state word.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <new>

namespace
{

// An id passes through three stages. It indexes g_frameRefs while its frame lives, waits in
// pending once the frame is destroyed, and reaches freeIds only when IFrameIdRecycle runs. The
// wait keeps a released id from naming a different frame while callers still hold it and re-check
// it after a message.
struct IFrameIds
{
    TArray<unsigned> freeIds;
    TArray<unsigned> pending;
    // Zero or more means the interface is shown; each hide takes one off and each show adds one.
    int interfaceCounter = 0;
};

IFrameIds& IIds()
{
    static IFrameIds s_ids;
    return s_ids;
}

// Records of destroyed frames are kept for the next ones: a list opens and closes thousands of
// frames at a time, and a record is large enough that the C heap serves it by its slow path (and
// hands the memory back to the system between two lists). With the address checker none is
// kept, so that a stale record stays a reported fault.
#if defined(__SANITIZE_ADDRESS__)
#define FRAME_KEEP_RECORDS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FRAME_KEEP_RECORDS 0
#endif
#endif
#ifndef FRAME_KEEP_RECORDS
#define FRAME_KEEP_RECORDS 1
#endif
constexpr unsigned FRAME_RECORDS_KEPT = FRAME_KEEP_RECORDS ? 8192 : 0;

TArray<void*>& IKeptRecords()
{
    static TArray<void*> s_kept;
    return s_kept;
}

// Returns raw memory, possibly still holding bytes of an earlier frame. The caller must construct
// a FrameObject in it by placement new.
void* IFrameAlloc()
{
    TArray<void*>& kept = IKeptRecords();
    if (kept.Count())
        return kept.Pop();
    return MemAlloc(sizeof(FrameObject), 0, "Engine\\Frame\\FrApi", __LINE__);
}

// Runs the destructor by hand because the record came from placement new, so what is kept is bare
// memory. Once 8192 records are kept, further ones go back to the heap.
void IFrameFree(FrameObject* frame)
{
    frame->~FrameObject();
    TArray<void*>& kept = IKeptRecords();
    if (kept.Count() < FRAME_RECORDS_KEPT)
        kept.Add(frame);
    else
        MemFree(frame);
}

// Turns a frame on or off through the state bit that marks it off, telling it (1 on, 0 off)
// only when that changes.
void ISwitch(unsigned frameId, uint32_t offBit, uint32_t msgId, bool on)
{
    FrameObject* frame = IFrameGet(frameId);
    // The left side is whether the frame is on now. With offBit 0x200 and state 0x204 it is off,
    // so a request for off returns here, while a request for on goes on to flip the bit to 0x4 and
    // send 1.
    if (((frame->state & offBit) == 0) == on)
        return;
    FrameSetState(frame, 0, 0, offBit);
    IFrameSend(frame, msgId, on ? 1 : 0, 0);
}

} // namespace

// ---- Ids --------------------------------------------------------------------------------------

constinit TArray<FrameObject*> g_frameRefs;

// Takes the most recently recycled id first and grows the table only when none is free. The id is
// the index in g_frameRefs, so the first frame ever made gets id 1.
unsigned IFrameIdAlloc(FrameObject* frame)
{
    IFrameIds& ids = IIds();
    if (ids.freeIds.Count())
    {
        const unsigned id = ids.freeIds.Pop();
        g_frameRefs[id] = frame;
        return id;
    }
    if (!g_frameRefs.Count())
        g_frameRefs.Add(nullptr); // id 0 names no frame
    return g_frameRefs.Add(frame);
}

void IFrameIdRelease(unsigned frameId)
{
    // The marker differs from null so that the slot reads as a destroyed frame until the id is
    // recycled.
    g_frameRefs[frameId] = FRAME_ID_DESTROYED;
    IIds().pending.Add(frameId);
}

// After this call a released id may be given to a new frame, so it belongs at a point where no
// caller is still going to check an old id.
void IFrameIdRecycle()
{
    IFrameIds& ids = IIds();
    for (unsigned id : ids.pending)
    {
        g_frameRefs[id] = nullptr;
        ids.freeIds.Add(id);
    }
    ids.pending.SetCount(0);
}

unsigned FrameGetId(const FrameObject* frame)
{
    return IFrameId(frame);
}

FrameObject* FrameGetObject(unsigned frameId)
{
    return IFrameLookup(frameId);
}

// ---- State ------------------------------------------------------------------------------------

void FrameSetState(FrameObject* frame, uint32_t set, uint32_t clear, uint32_t toggle)
{
    // Clear is applied first, then set, then toggle, so a bit in both set and clear ends up set.
    // Old 0x204 with set 0x8, clear 0x4 and toggle 0x200 gives 0x8, and changed is 0x20C.
    const uint32_t old = frame->state;
    frame->state = ((old & ~clear) | set) ^ toggle;
    const uint32_t changed = old ^ frame->state;
    // These two hooks run even when no bit changed; the input hooks below do not.
    FrameCacheOnState(frame, frame->state, changed);
    FrameContentOnState(frame, frame->state, changed);
    if (!changed)
        return;
    // The input components may send messages: each hook runs only while the frame lives.
    const unsigned id = IFrameId(frame);
    IFrameGamepadOnState(frame, frame->state, changed);
    if (!IFrameValidate(id))
        return;
    IFrameKeyOnState(frame, frame->state, changed);
    if (!IFrameValidate(id))
        return;
    IFrameMouseOnState(frame, frame->state, changed);
}

// ---- Creation ---------------------------------------------------------------------------------

unsigned FrameCreateObject(FrameObject* parent, uint32_t styles, uint32_t childCode,
                           FrameProc frameProc, uintptr_t createParam, const char16_t* name)
{
    void* memory = IFrameAlloc();
    FrameObject* frame = new (memory) FrameObject;
    IFrameContentInit(frame);
    frame->msg.m_childCode = childCode;
    // The id is assigned before any class is built, so the procedures can already be reached
    // through it.
    frame->msg.m_frameId = IFrameIdAlloc(frame);
    IFrameMsgCountAdd();
    IFrameQueue(frame);
    IFrameRelationLink(frame, parent, childCode, name);
    frame->styles = styles;
    frame->textStyle = parent ? parent->textStyle : 0;
    const unsigned id = frame->msg.m_frameId;

    IFrameBuildClasses(frame, frameProc, createParam);
    FrameContentAfterClasses(frame);
    IFrameRelationAfterClasses(frame);
    // The styles as the classes left them: a class may add the hidden or disabled style.
    if (frame->styles & FRAME_STYLE_HIDDEN)
        frame->state |= FRAME_STATE_HIDDEN;
    if (frame->styles & FRAME_STYLE_DISABLED)
        frame->state |= FRAME_STATE_DISABLED;
    // The new child can alter its parent's layout. The parent's state bit is set directly here,
    // without the hooks of FrameSetState.
    if (parent)
    {
        if (styles & FRAME_STYLE_PASS_LAYOUT)
            IFrameRequestParentLayout(parent);
        if (styles & FRAME_STYLE_PARENT_LAYOUT)
        {
            parent->state |= FRAME_STATE_NEEDS_LAYOUT;
            IFrameQueue(parent);
        }
    }
    IFrameCreateClasses(frame);
    // The classes ran their own code, which may have ended the frame. The id is returned all the
    // same, so a caller that needs the frame must check it with FrameIsValid.
    if (!IFrameValidate(id))
        return id;

    // FrameDestroy asserts this bit. The parent hears of the new frame before the frame gets its
    // own FRAME_MSG_CREATED.
    FrameSetState(frame, FRAME_STATE_CREATED, 0, 0);
    IFrameNotifyParent(frame, FRAME_NOTIFY_CREATED, 0, 0);
    if (IFrameValidate(id))
        IFrameSend(frame, FRAME_MSG_CREATED, 0, 0);
    return id;
}

unsigned FrameCreate(unsigned parentId, uint32_t styles, uint32_t childCode, FrameProc frameProc,
                     uintptr_t createParam, const char16_t* name)
{
    // Id 0 makes a child of the root. A frame without a parent can only come from
    // FrameCreateObject.
    FrameObject* parent = IFrameGetOrRoot(parentId);
    ASSERT_TEXT(parent, "parent");
    return FrameCreateObject(parent, styles, childCode, frameProc, createParam, name);
}

// ---- Destruction ------------------------------------------------------------------------------

void FrameDestroy(unsigned frameId)
{
    if (!IFrameValidate(frameId))
        return;
    FrameObject* frame = g_frameRefs[frameId];
    ASSERT_TEXT(frame, "frame");
    ASSERT_TEXT(frame->state & FRAME_STATE_CREATED, "frame->state.Test(FRAME_STATE_CREATED)");
    if (frame->releasing)
        return; // called again from one of its own destroy messages

    // A handler of the destroying notification may call FrameDestroy again. That inner call skips
    // the notification and finishes the job; the outer one then finds the id invalid and returns.
    const bool wasDestroying = (frame->state & FRAME_STATE_DESTROYING) != 0;
    FrameSetState(frame, FRAME_STATE_DESTROYING, 0, 0);
    if (!wasDestroying)
    {
        IFrameNotifyParent(frame, FRAME_NOTIFY_DESTROYING, 0, 0);
        if (!IFrameValidate(frameId))
            return;
    }
    // The tail is read afresh each round because handlers may add or remove children meanwhile.
    // Children go last to first, and ones created during the loop are destroyed too.
    while (FrameObject* child = frame->relation.childList.Tail())
    {
        FrameDestroy(IFrameId(child));
        if (!IFrameValidate(frameId))
            return;
    }

    // Release.
    frame->releasing = true;
    IFrameRelationDetach(frame);
    IFrameDestroyClasses(frame);
    IFrameKeyRelease(frame);
    IFrameGamepadRelease(frame);
    IFrameMouseRelease(frame);
    IFrameTouchRelease(frame);
    IFrameTextRelease(frame);
    IFrameTipRelease(frame);
    IFrameTimersKill(frame);

    // Destroy the components.
    FrameObject* parent = frame->relation.parent;
    // The parent pointer is read before this call because the layout requests below still need it.
    IFrameRelationDestroy(frame);
    if (parent)
    {
        if (frame->styles & FRAME_STYLE_PASS_LAYOUT)
            IFrameRequestParentLayout(parent);
        if (frame->styles & FRAME_STYLE_PARENT_LAYOUT)
        {
            parent->state |= FRAME_STATE_NEEDS_LAYOUT;
            IFrameQueue(parent);
        }
    }
    // The frame was queued at its creation and perhaps since, so it must leave the queue before
    // its record is freed.
    IFrameUnqueue(frame);
    IFrameNonclientDestroy(frame);
    IFrameMsgDestroy(frame);
    IFrameLayoutDestroyAnchors(frame);
    IFrameContentDestroy(frame);
    // Must stay last: the next FrameCreateObject may be handed this very record.
    IFrameFree(frame);
}

void FrameDestroyChildren(unsigned frameId)
{
    FrameObject* frame = IFrameGetOrRoot(frameId);
    // The id is taken from the record because frameId may be 0, meaning the root, and the loop
    // needs a real id to check.
    const unsigned id = IFrameId(frame);
    while (FrameObject* child = frame->relation.childList.Tail())
    {
        FrameDestroy(IFrameId(child));
        if (id && !IFrameValidate(id))
            return;
    }
}

// Asks the frame first, then its parent; either refuses by writing a nonzero value to the word
// that lparam points to. A frame that disappears while being asked counts as closed.
int FrameClose(unsigned frameId)
{
    FrameObject* frame = IFrameGet(frameId);
    uintptr_t veto = 0;
    IFrameSend(frame, FRAME_MSG_CLOSE, 0, (uintptr_t)&veto);
    if (!IFrameValidate(frameId))
        return 1;
    if (veto)
        return 0;
    IFrameNotifyParent(frame, FRAME_NOTIFY_CLOSE, 0, (uintptr_t)&veto);
    if (!IFrameValidate(frameId))
        return 1;
    if (veto)
        return 0;
    FrameDestroy(frameId);
    return 1;
}

// ---- Queries and small setters ----------------------------------------------------------------

bool FrameIsValid(unsigned frameId)
{
    return IFrameValidate(frameId);
}

bool FrameIsDestroying(unsigned frameId)
{
    return (IFrameGet(frameId)->state & FRAME_STATE_DESTROYING) != 0;
}

uint32_t FrameTestStyles(unsigned frameId, uint32_t mask)
{
    return IFrameGet(frameId)->styles & mask;
}

uint32_t FrameGetState(unsigned frameId)
{
    return IFrameGetOrRoot(frameId)->state;
}

uintptr_t FrameGetUserData(unsigned frameId)
{
    return IFrameGet(frameId)->userData;
}

void FrameSetUserData(unsigned frameId, uintptr_t value)
{
    IFrameGet(frameId)->userData = value;
}

void FrameEnable(unsigned frameId, bool enable)
{
    ISwitch(frameId, FRAME_STATE_DISABLED, FRAME_MSG_ENABLE, enable);
}

bool FrameIsEnabled(unsigned frameId)
{
    return !(IFrameGet(frameId)->state & FRAME_STATE_DISABLED);
}

bool FrameIsEnabledInTree(unsigned frameId)
{
    for (FrameObject* frame = IFrameGet(frameId); frame; frame = frame->relation.parent)
    {
        if (frame->state & FRAME_STATE_DISABLED)
            return false;
        // A popup or overlay counts with its own state, but a disabled frame above it does not
        // disable it.
        if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return true;
}

void FrameShow(unsigned frameId, bool show)
{
    ISwitch(frameId, FRAME_STATE_HIDDEN, FRAME_MSG_SHOW, show);
}

bool FrameIsShown(unsigned frameId)
{
    return !(IFrameGet(frameId)->state & FRAME_STATE_HIDDEN);
}

// Unlike FrameIsEnabledInTree, this walk does not stop at popups or overlays: a hidden ancestor
// makes them invisible too.
bool FrameIsVisible(unsigned frameId)
{
    for (FrameObject* frame = IFrameGet(frameId); frame; frame = frame->relation.parent)
        if (frame->state & FRAME_STATE_NOT_VISIBLE)
            return false;
    return true;
}

bool FrameHasFocus(unsigned frameId)
{
    return (IFrameGet(frameId)->state & FRAME_STATE_FOCUS) != 0;
}

bool FrameIsUnderMouse(unsigned frameId)
{
    return (IFrameGet(frameId)->state & FRAME_STATE_MOUSE) != 0;
}

void FrameSetStateFlag4000(unsigned frameId, bool flag)
{
    FrameObject* frame = IFrameGet(frameId);
    FrameSetState(frame, flag ? FRAME_STATE_INTERFACE : 0, flag ? 0 : FRAME_STATE_INTERFACE, 0);
}

// Calls nest and must be balanced. From 0, two hides give -2, so one show leaves the interface
// hidden and the second brings it back. The render list is invalidated only when the count crosses
// between -1 and 0.
void FrameShowInterface(bool show)
{
    int& counter = IIds().interfaceCounter;
    const bool wasShown = counter >= 0;
    counter += show ? 1 : -1;
    if (wasShown != (counter >= 0))
        FrameCacheInvalidateList();
}

bool FrameIsInterfaceShown()
{
    return IIds().interfaceCounter >= 0;
}

void FrameSetOwnOpacity(unsigned frameId, bool flag)
{
    FrameObject* frame = IFrameGet(frameId);
    FrameSetState(frame, flag ? FRAME_STATE_OWN_OPACITY : 0, flag ? 0 : FRAME_STATE_OWN_OPACITY,
                  0);
}

void FrameSetNoRender3d(unsigned frameId, bool flag)
{
    FrameObject* frame = IFrameGet(frameId);
    FrameSetState(frame, flag ? FRAME_STATE_NO_RENDER_3D : 0, flag ? 0 : FRAME_STATE_NO_RENDER_3D,
                  0);
}

// Destroy the frames first: the table is cut down to slot 0 without touching any record still in
// it.
void IFrameIdsResetForShutdown()
{
    IFrameIds& ids = IIds();
    // Empties pending into freeIds, so it has to come before freeIds is cleared below. An id left
    // there would index past the shortened table.
    IFrameIdRecycle();
    g_frameRefs.SetCount(g_frameRefs.Count() ? 1 : 0);
    // Kept records have already been destructed, so only their memory is released.
    for (void* record : IKeptRecords())
        MemFree(record);
    IKeptRecords().Clear();
    ids.freeIds.SetCount(0);
    ids.interfaceCounter = 0;
}
