// Frame procedures: class chains, sending, notifications, subscriptions and broadcasts, and the
// process-wide class registry.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"

#include <iterator>

#define FRAME_MSG_INLINE inline __attribute__((always_inline))

namespace
{

struct IFrameSubEntry;

}

struct FrameSubNode
{
    FrameObject* frame;
    uint32_t msgId;
    uint64_t serial; // order of subscribing: new subscriptions go to the end of the message's list
    TLink entryLink; // in the message's list
    TLink frameLink; // in the frame's own list
};

namespace
{

struct IFrameSubEntry : THashKeyVal<uint32_t>
{
    THashLink hashLink;
    TList<FrameSubNode> nodes{LinkOffsetOf(&FrameSubNode::entryLink)};
};

// A broadcast under way: the subscriber it serves next. Broadcasts sent during delivery nest.
struct IFrameBroadcastWalk
{
    IFrameSubEntry* entry;
    FrameSubNode* next;
    IFrameBroadcastWalk* outer;
};

struct IFrameMsgGlobals
{
    TArray<FrameProc> registry; // sorted by address
    THash<IFrameSubEntry, THashKeyVal<uint32_t>> subscriptions;
    TArray<IFrameSubEntry*> entries; // owned
    unsigned liveCount = 0;
    uint64_t nextSerial = 0;
    IFrameBroadcastWalk* walks = nullptr; // innermost first

    IFrameMsgGlobals() { subscriptions.Init(LinkOffsetOf(&IFrameSubEntry::hashLink), 64); }
    ~IFrameMsgGlobals();
};

// The entries last found, by the low bits of their message: a broadcast's lookup is mostly one of
// these. Outside the globals, so that a broadcast reads it with no guard of their construction;
// entries live as long as the globals, which empty it when they go.
IFrameSubEntry* s_recentEntries[256] = {};

IFrameMsgGlobals::~IFrameMsgGlobals()
{
    std::fill(std::begin(s_recentEntries), std::end(s_recentEntries), nullptr);
    subscriptions.Destroy();
    for (IFrameSubEntry* entry : entries)
        delete entry;
}

FRAME_MSG_INLINE IFrameMsgGlobals& IGlobals()
{
    static IFrameMsgGlobals s_globals;
    return s_globals;
}

// Removes a subscription; a broadcast about to serve it serves the one after it instead.
void IDeleteSubNode(FrameSubNode* node)
{
    for (IFrameBroadcastWalk* walk = IGlobals().walks; walk; walk = walk->outer)
        if (walk->next == node)
            walk->next = walk->entry->nodes.Next(node);
    delete node;
}

uint32_t IMsgHash(uint32_t msgId)
{
    return msgId * 0x9E3779B1u;
}

IFrameSubEntry* IFindEntryInHash(IFrameMsgGlobals& globals, uint32_t msgId)
{
    IFrameSubEntry* entry = globals.subscriptions.Find(IMsgHash(msgId), THashKeyVal<uint32_t>(msgId));
    if (entry)
        s_recentEntries[msgId % std::size(s_recentEntries)] = entry;
    return entry;
}

// Broadcasts come by the hundred thousand: the recent entry is checked in line, the hash only
// when it misses.
FRAME_MSG_INLINE IFrameSubEntry* IFindEntry(IFrameMsgGlobals& globals, uint32_t msgId)
{
    IFrameSubEntry* recent = s_recentEntries[msgId % std::size(s_recentEntries)];
    if (recent && recent->GetValue() == msgId)
        return recent;
    return IFindEntryInHash(globals, msgId);
}

// Inserts proc into the registry; true when it is new there.
bool IRegistryInsert(FrameProc proc)
{
    ASSERT_TEXT(proc, "proc");
    TArray<FrameProc>& registry = IGlobals().registry;
    unsigned lo = 0, hi = registry.Count();
    while (lo < hi)
    {
        const unsigned mid = (lo + hi) / 2;
        if ((uintptr_t)registry[mid] < (uintptr_t)proc)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < registry.Count() && registry[lo] == proc)
        return false;
    registry.Insert(lo, proc);
    return true;
}

uintptr_t IClassMessage(FrameProc proc, uint32_t msgId, uintptr_t wparam)
{
    const FrameMsgHdr hdr = {0, msgId, nullptr, 0, 0, 0};
    return proc(hdr, wparam, 0);
}

void IRegistryAdd(FrameProc proc)
{
    if (IRegistryInsert(proc))
        IClassMessage(proc, FRAME_MSG_CLASS_INIT, 0);
}

FRAME_MSG_INLINE uintptr_t ICallClass(FrameObject* frame, unsigned index, uint32_t msgId,
                                      uintptr_t wparam, uintptr_t lparam, uint32_t flags,
                                      uint32_t reserved)
{
    FrameClass& cls = frame->msg.m_classes.Ptr()[index];
    const FrameMsgHdr hdr = {frame->msg.m_frameId, msgId, &cls.param, frame->styles, flags,
                             reserved};
    return cls.proc(hdr, wparam, lparam);
}

// The message to the frame's topmost dispatchable class.
FRAME_MSG_INLINE uintptr_t IFrameDispatch(FrameObject* frame, uint32_t msgId, uintptr_t wparam,
                                          uintptr_t lparam)
{
    const FrameClass* classes = frame->msg.m_classes.Ptr();
    for (unsigned i = frame->msg.m_classes.Count(); i--;)
        if (classes[i].proc && (classes[i].flags & CLASS_FLAG_DISPATCHABLE))
            return ICallClass(frame, i, msgId, wparam, lparam, classes[i].flags, i);
    return 0;
}

} // namespace

CFrameMsg::CFrameMsg() : m_subscriptions(LinkOffsetOf(&FrameSubNode::frameLink)) {}

void IFrameMsgCountAdd()
{
    ++IGlobals().liveCount;
}

// ---- Class chains -----------------------------------------------------------------------------

constexpr unsigned FRAME_CLASSES_ADDED_ROOM = 8;

void IFrameBuildClasses(FrameObject* frame, FrameProc proc, uintptr_t createParam)
{
    TArray<FrameClass>& classes = frame->msg.m_classes;
    // One block for the usual chain of a few classes and the room kept below.
    classes.Reserve(FRAME_CLASSES_ADDED_ROOM + 4);
    uint32_t baseFlags = 0;
    while (proc)
    {
        IRegistryAdd(proc);
        classes.Add({proc, 0, baseFlags, createParam});
        FrameClassCreateMsg record = {IFrameId(frame->relation.parent), &frame->styles,
                                      createParam, nullptr, 0, createParam};
        IClassMessage(proc, FRAME_MSG_CLASS_CREATE, (uintptr_t)&record);
        ASSERT_TEXT(!(record.baseFlags & CLASS_FLAG_DISPATCHABLE),
                    "!(baseFlags & CLASS_FLAG_DISPATCHABLE)");
        ASSERT_TEXT(record.baseProc != proc, "baseProc != proc");
        baseFlags = record.baseFlags;
        proc = record.baseProc;
        createParam = record.baseCreateParam;
    }
    // Room for the classes added later (FrameAddClass), so that adding one from inside a class's
    // own message never moves the instance slot that message is using.
    classes.Reserve(FRAME_CLASSES_ADDED_ROOM);
    for (unsigned i = 0, j = classes.Count(); i + 1 < j; ++i, --j)
    {
        FrameClass swap = classes[i];
        classes[i] = classes[j - 1];
        classes[j - 1] = swap;
    }
}

void IFrameCreateClasses(FrameObject* frame)
{
    const unsigned id = frame->msg.m_frameId;
    // A class added while the chain is created (FrameAddClass from a FRAME_MSG_CREATE) received
    // its own FRAME_MSG_CREATE when it was added: only the chain built by FrameCreate is walked.
    const unsigned chain = frame->msg.m_classes.Count();
    for (unsigned i = 0; i < chain && i < frame->msg.m_classes.Count(); ++i)
    {
        FrameClass& cls = frame->msg.m_classes[i];
        const uint32_t flags = cls.flags;
        cls.flags |= CLASS_FLAG_DISPATCHABLE;
        if (!cls.proc)
            continue;
        uintptr_t createParam = cls.createParam;
        ICallClass(frame, i, FRAME_MSG_CREATE, (uintptr_t)&createParam, 0, flags, 0);
        if (!IFrameValidate(id))
            return;
    }
}

void IFrameDestroyClasses(FrameObject* frame)
{
    TArray<FrameClass>& classes = frame->msg.m_classes;
    for (unsigned i = classes.Count(); i--;)
    {
        if (i >= classes.Count())
            continue;
        if (classes[i].proc)
            ICallClass(frame, i, FRAME_MSG_DESTROY, 0, 0, classes[i].flags, 0);
        if (i < classes.Count())
            classes[i].flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
    classes.Clear();
}

void IFrameMsgDestroy(FrameObject* frame)
{
    IFrameIdRelease(frame->msg.m_frameId);
    while (FrameSubNode* node = frame->msg.m_subscriptions.Head())
        IDeleteSubNode(node);
    IFrameMsgGlobals& globals = IGlobals();
    ASSERT(globals.liveCount);
    if (--globals.liveCount)
        return;
    // The last frame is gone: the registry starts empty again.
    for (unsigned i = globals.registry.Count(); i--;)
        IClassMessage(globals.registry[i], FRAME_MSG_CLASS_SHUTDOWN, 0);
    globals.registry.SetCount(0);
}

// ---- Sending ----------------------------------------------------------------------------------

uintptr_t IFrameSend(FrameObject* frame, uint32_t msgId, uintptr_t wparam, uintptr_t lparam)
{
    ASSERT_TEXT(msgId != FRAME_MSG_CREATE, "msgId != FRAME_MSG_CREATE");
    ASSERT_TEXT(msgId != FRAME_MSG_DESTROY, "msgId != FRAME_MSG_DESTROY");
    return IFrameDispatch(frame, msgId, wparam, lparam);
}

uintptr_t FrameDefProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE || hdr.msgId == FRAME_MSG_DESTROY)
        return 0;
    FrameObject* frame = IFrameLookup(hdr.frameId);
    if (!frame)
        return 0;
    ASSERT_TEXT(hdr.reserved < frame->msg.m_classes.Count(),
                "hdr.reserved < frame->msg.m_classes.Count()");
    for (unsigned i = hdr.reserved; i--;)
    {
        FrameClass& cls = frame->msg.m_classes[i];
        if (cls.proc)
            return ICallClass(frame, i, hdr.msgId, wparam, lparam, cls.flags, i);
    }
    return 0;
}

uintptr_t FrameSendMsg(unsigned frameId, uint32_t msgId, uintptr_t wparam, uintptr_t lparam)
{
    ASSERT_TEXT(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    return IFrameSend(IFrameGet(frameId), msgId, wparam, lparam);
}

uintptr_t FrameSendTextMsg(unsigned frameId, uint32_t msgId, const char16_t* text, uint32_t value,
                           const Rect& rect, uint32_t value0, uint32_t value1, uint32_t value2,
                           uintptr_t data, uintptr_t extra)
{
    ASSERT_TEXT(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    ASSERT_TEXT(text, "text");
    FrameTextMsg record = {text, value, rect, {value0, value1, value2}, data, extra};
    return IFrameSend(IFrameGet(frameId), msgId, (uintptr_t)&record, 0);
}

uintptr_t FrameSendElementMsg(unsigned frameId, uint32_t element, uint32_t value, const Rect& rect,
                              uint32_t layer, uintptr_t data)
{
    FrameElementMsg record = {element, value, rect, layer, data};
    return IFrameSend(IFrameGet(frameId), FRAME_MSG_ELEMENT, (uintptr_t)&record, 0);
}

uintptr_t IFrameNotifyParent(FrameObject* child, uint32_t notifyId, uintptr_t wparam,
                             uintptr_t lparam)
{
    FrameObject* parent = child->relation.parent;
    if (!parent)
        return 0;
    const unsigned childId = IFrameId(child);
    const unsigned parentId = IFrameId(parent);
    FrameNotifyMsg record = {childId, child->msg.m_childCode, notifyId, wparam, lparam, 0};
    IFrameSend(child, FRAME_MSG_NOTIFY_SELF, (uintptr_t)&record, (uintptr_t)&record.handled);
    if (!IFrameValidate(childId) || record.handled)
        return 0;
    if (parentId && !IFrameValidate(parentId))
        return 0;
    return IFrameSend(parent, FRAME_MSG_NOTIFY, (uintptr_t)&record, 0);
}

uintptr_t FrameNotifyParent(unsigned childId, uint32_t notifyId, uintptr_t wparam,
                            uintptr_t lparam)
{
    ASSERT_TEXT(childId, "childId");
    ASSERT_TEXT(notifyId >= FRAME_NOTIFY_EX, "notifyId >= FRAME_NOTIFY_EX");
    return IFrameNotifyParent(IFrameGet(childId), notifyId, wparam, lparam);
}

// ---- Subscriptions ----------------------------------------------------------------------------

void FrameRegisterMsg(unsigned frameId, uint32_t msgId)
{
    FrameObject* frame = IFrameGet(frameId);
    TList<FrameSubNode>& own = frame->msg.m_subscriptions;
    for (FrameSubNode* node = own.Head(); node; node = own.Next(node))
        if (node->msgId == msgId)
            return;
    IFrameMsgGlobals& globals = IGlobals();
    IFrameSubEntry* entry = IFindEntry(globals, msgId);
    if (!entry)
    {
        entry = new IFrameSubEntry;
        entry->SetValue(msgId);
        globals.entries.Add(entry);
        globals.subscriptions.Add(entry, IMsgHash(msgId));
    }
    FrameSubNode* node = new FrameSubNode{frame, msgId, globals.nextSerial++, {}, {}};
    entry->nodes.Link(node, LIST_LINK_BEFORE);
    own.Link(node, LIST_LINK_BEFORE);
}

void FrameUnregisterMsg(unsigned frameId, uint32_t msgId)
{
    FrameObject* frame = IFrameGet(frameId);
    TList<FrameSubNode>& own = frame->msg.m_subscriptions;
    for (FrameSubNode* node = own.Head(); node; node = own.Next(node))
        if (node->msgId == msgId)
        {
            IDeleteSubNode(node);
            return;
        }
}

namespace
{

// The subscribers of the moment, in order, in one walk of the list: a subscription removed
// meanwhile moves the walk past itself (IDeleteSubNode), one added meanwhile lies past the end (a
// later serial).
__attribute__((noinline)) void IFrameBroadcastAll(IFrameSubEntry* entry, FrameSubNode* node,
                                                  uint32_t msgId, uintptr_t wparam,
                                                  uintptr_t lparam)
{
    IFrameMsgGlobals& globals = IGlobals();
    const uint64_t end = globals.nextSerial;
    struct Scope
    {
        IFrameMsgGlobals& globals;
        IFrameBroadcastWalk walk;
        ~Scope() { globals.walks = walk.outer; }
    } scope = {globals, {entry, nullptr, globals.walks}};
    globals.walks = &scope.walk;
    do
    {
        scope.walk.next = entry->nodes.Next(node);
        IFrameDispatch(node->frame, msgId, wparam, lparam);
        node = scope.walk.next;
    } while (node && node->serial < end);
}

// Most messages have one subscriber: nothing is read after its delivery, so there is no walk
// for the subscription changes made meanwhile to move.
FRAME_MSG_INLINE void IFrameBroadcastTo(IFrameSubEntry* entry, uint32_t msgId, uintptr_t wparam,
                                        uintptr_t lparam)
{
    FrameSubNode* node = entry->nodes.Head();
    if (!node)
        return;
    if (!entry->nodes.Next(node))
    {
        IFrameDispatch(node->frame, msgId, wparam, lparam);
        return;
    }
    IFrameBroadcastAll(entry, node, msgId, wparam, lparam);
}

__attribute__((noinline)) void IFrameBroadcastLookUp(uint32_t msgId, uintptr_t wparam,
                                                     uintptr_t lparam)
{
    if (IFrameSubEntry* entry = IFindEntryInHash(IGlobals(), msgId))
        IFrameBroadcastTo(entry, msgId, wparam, lparam);
}

} // namespace

void IFrameBroadcast(uint32_t msgId, uintptr_t wparam, uintptr_t lparam)
{
    // The recent entry in line, the hash apart: this path keeps nothing across a call but the
    // delivery.
    IFrameSubEntry* entry = s_recentEntries[msgId % std::size(s_recentEntries)];
    if (!entry || entry->GetValue() != msgId)
        return IFrameBroadcastLookUp(msgId, wparam, lparam);
    IFrameBroadcastTo(entry, msgId, wparam, lparam);
}

void FrameBroadcastMsg(uint32_t msgId, uintptr_t wparam, uintptr_t lparam)
{
    ASSERT_TEXT(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    IFrameBroadcast(msgId, wparam, lparam);
}

// ---- Class editing ----------------------------------------------------------------------------

uintptr_t FrameSetClass(unsigned frameId, unsigned index, FrameProc proc, uint32_t flags)
{
    FrameObject* frame = IFrameGet(frameId);
    TArray<FrameClass>& classes = frame->msg.m_classes;
    ASSERT_TEXT(index < classes.Count(), "index < m_classes.Count()");
    ASSERT_TEXT(!classes[index].param, "!m_classes[index].param");
    if (classes[index].proc)
        ICallClass(frame, index, FRAME_MSG_DESTROY, 0, 0, classes[index].flags, index);
    classes[index].proc = proc;
    classes[index].flags = flags | CLASS_FLAG_DISPATCHABLE;
    classes[index].createParam = 0;
    if (!proc)
        return 0;
    IRegistryAdd(proc);
    uintptr_t createParam = 0;
    return ICallClass(frame, index, FRAME_MSG_CREATE, (uintptr_t)&createParam, 0,
                      classes[index].flags, index);
}

unsigned FrameAddClass(unsigned frameId, FrameProc proc, uint32_t flags)
{
    FrameObject* frame = IFrameGet(frameId);
    const unsigned index = frame->msg.m_classes.Add({nullptr, 0, 0, 0});
    FrameSetClass(frameId, index, proc, flags);
    return index;
}

void FrameRemoveClass(unsigned frameId, unsigned index)
{
    FrameObject* frame = IFrameGet(frameId);
    ASSERT_TEXT(index == frame->msg.m_classes.Count() - 1, "index == m_classes.Count() - 1");
    frame->msg.m_classes.Pop();
}

void FrameSetClassFlags(unsigned frameId, FrameProc proc, uint32_t set, uint32_t clear)
{
    ASSERT_TEXT(proc, "subclassFrameProc");
    ASSERT_TEXT(!(set & CLASS_FLAG_DISPATCHABLE), "!(set & CLASS_FLAG_DISPATCHABLE)");
    ASSERT_TEXT(!(clear & CLASS_FLAG_DISPATCHABLE), "!(clear & CLASS_FLAG_DISPATCHABLE)");
    for (FrameClass& cls : IFrameGet(frameId)->msg.m_classes)
        if (cls.proc == proc)
            cls.flags = (cls.flags & ~clear) | set;
}

bool FrameHasClass(unsigned frameId, FrameProc proc)
{
    for (const FrameClass& cls : IFrameGet(frameId)->msg.m_classes)
        if (cls.proc == proc)
            return true;
    return false;
}
