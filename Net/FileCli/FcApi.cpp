// The file client's request layer: tasks, request records, the request pump, completion and the
// dependency-table load.
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/ExeTimer.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Event.h"
#include "Net/FileCli/FcArchive.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcLocal.h"
#include "Net/FileCli/FileCli.h"

#include <atomic>
#include <new>

namespace
{

constexpr unsigned FC_MAX_IN_FLIGHT = 32;
constexpr unsigned FC_BATCH = FCPROTO_MAX_REQUESTS; // a batch starts only with this many slots free
constexpr uint32_t FC_REQ_COUNTED = 0x80000000;     // counted in downloadIndex
// Set by the first FileCliRetryFile on a record. IPump then asks for the whole file instead of a
// delta, and a second retry drops the server.
constexpr uint32_t FC_REQ_RETRIED = 0x40000000;
constexpr uint32_t FC_ID_BIT31 = 0x80000000;

// Task flags.
constexpr uint32_t FC_TASK_NO_DEPS = 0x1;
constexpr uint32_t FC_TASK_POST = 0x2;
constexpr uint32_t FC_TASK_EVERYTHING = 0x4;

// State word.
constexpr uint32_t FC_STATE_CURRENT = 0x01;
constexpr uint32_t FC_STATE_HAD_SERVER = 0x02;
constexpr uint32_t FC_STATE_REQUESTED = 0x04;
constexpr uint32_t FC_STATE_LOAD_SCHEDULED = 0x08;
constexpr uint32_t FC_STATE_DEPS_LOADED = 0x10;
constexpr uint32_t FC_STATE_DEPS_PARSED = 0x40;

// A file asked for, shared by the tasks that want it. Each entry in a task's files holds one
// reference and the sent queue holds another, so a request in flight outlives a cancelled task. A
// record with file id 0 is a queue marker: it is never in s_requests and never counted.
struct FileCliFileReq : THashKeyVal<uint32_t>
{
    unsigned refCount = 0;
    THashLink hashLink;
    TLink reqLink; // in the sent queue
    uint32_t baseId = 0;
    uint32_t deltaFileId = 0;
    uint32_t flags = 0;
    unsigned serversLost = 0; // times the current server went while this was the next file

    uint32_t FileId() const { return GetValue(); }
};

// One caller's request. While baseIds has entries the task is still to be expanded; IExpand turns
// them into files, and the task ends when files is empty.
struct FileCliTask
{
    TLink link;
    unsigned priority = 0;
    uint32_t sequence = 0;
    unsigned cursor = 0;
    EventContext* eventContext = nullptr;
    PropContext* propContext = nullptr;
    uint32_t flags = 0;
    TArray<uint32_t> baseIds;
    TArray<FileCliFileReq*> files;
};

// The file client's part of a property context: its sequence counter.
struct FileCliSlot
{
    uint32_t sequence;
};

// Guards the tasks, records and counters below. It is taken before the archive writer's lock,
// since FcArchiveCheck is called with it held. IDestroySlot enters it again while FileCliShutdown
// holds it, so it has to be recursive.
CritSect s_requestLock = CRITSECT_STATIC_INIT;
TList<FileCliTask> s_tasks(LinkOffsetOf(&FileCliTask::link));
THash<FileCliFileReq, THashKeyVal<uint32_t>> s_requests;
TList<FileCliFileReq> s_sent(LinkOffsetOf(&FileCliFileReq::reqLink));
unsigned s_inFlight;
// s_indexTotal grows when a record is made, s_downloadIndex once when its file arrives, is found
// saved or is given up, and s_bloatIndex when the record is destroyed. The three agree when no
// record is left.
uint32_t s_downloadIndex;
uint32_t s_countedNotArrived;
uint32_t s_bloatIndex;
uint32_t s_indexTotal;
HArchive s_requestArchive;
HArchive s_requestStaticArchive;
PropContext* s_propContext;
uint32_t s_programFileId;
uint32_t s_dependFileId;
uint32_t s_thirdId;
ExeTimer* s_depTimer;
uint32_t s_state;
std::atomic<FileCliClockProc> s_clock{nullptr};
unsigned s_failure;        // EFileCliFailure: the first of this run
uint32_t s_failureFileId;

void IRequestsInit()
{
    if (!s_requests.SlotCount())
    {
        s_requests.Init(LinkOffsetOf(&FileCliFileReq::hashLink), 1024);
        s_requests.SetGrowLimit(1u << 16);
    }
}

FileCliFileReq* IFindRequest(uint32_t fileId)
{
    return s_requests.Find(HashKey4Bytes(&fileId), THashKeyVal<uint32_t>(fileId));
}

// Drops a reference; the last one destroys the record, which then counts as finished (and as
// downloaded, given up, when it never was).
void IRelease(FileCliFileReq* req)
{
    ASSERT(req->refCount);
    if (--req->refCount)
        return;
    ASSERT_TEXT(!req->reqLink.IsLinked(), "!reqLink.IsLinked()");
    if (req->FileId())
    {
        if (!(req->flags & FC_REQ_COUNTED))
        {
            ++s_downloadIndex;
            ++s_countedNotArrived;
        }
        ++s_bloatIndex;
        s_requests.Remove(req);
    }
    delete req;
}

// The queue's reference may be the last one, so the caller must not touch req afterwards unless it
// holds a reference of its own.
void ILeaveQueue(FileCliFileReq* req)
{
    if (!req->reqLink.IsLinked())
        return;
    s_sent.Unlink(req);
    if (req->FileId() && !--s_inFlight)
        FcSrvSetBusy(false);
    IRelease(req);
}

// Appends at the tail: the queue keeps the order of sending, which FileCliOnQueueCleared relies
// on. The queue's own reference keeps the record alive until the answer.
void IEnterQueue(FileCliFileReq* req)
{
    ++req->refCount;
    s_sent.Link(req, LIST_LINK_BEFORE);
    if (req->FileId() && s_inFlight++ == 0)
        FcSrvSetBusy(true);
}

void IClearQueue()
{
    while (FileCliFileReq* req = s_sent.Head())
        ILeaveQueue(req);
}

// Makes IPump look at all files again. Those present, pending or still in the queue are passed
// over, so nothing in flight is asked for twice.
void IRewindTasks()
{
    for (FileCliTask* task = s_tasks.Head(); task; task = s_tasks.Next(task))
        task->cursor = 0;
}

void IFreeTask(FileCliTask* task)
{
    s_tasks.Unlink(task);
    for (FileCliFileReq* req : task->files)
        IRelease(req);
    delete task;
}

void IDestroySlot(void* slot);

// The slot's destroy procedure is in place before the first slot is filled.
void IRegisterSlot()
{
    static const unsigned s_registered = PropRegisterDestroy(PROP_SLOT_FILE_CLIENT, IDestroySlot);
    (void)s_registered;
}

FileCliSlot* ISlot()
{
    IRegisterSlot();
    FileCliSlot* slot = (FileCliSlot*)PropGetSlot(PROP_SLOT_FILE_CLIENT);
    if (!slot)
    {
        slot = new FileCliSlot{0};
        PropSetSlot(PROP_SLOT_FILE_CLIENT, slot);
    }
    return slot;
}

FileCliTask* IFindTask(uint32_t sequence, PropContext* context)
{
    for (FileCliTask* task = s_tasks.Head(); task; task = s_tasks.Next(task))
        if (task->sequence == sequence && task->propContext == context)
            return task;
    return nullptr;
}

FileCliTask* INewTask(unsigned priority, uint32_t flags)
{
    FileCliTask* task = new FileCliTask();
    task->priority = priority;
    task->flags = flags;
    task->propContext = GetContextSafe();
    task->eventContext = PropContextGet() ? (EventContext*)PropGetSlot(PROP_SLOT_EVENT) : nullptr;
    FileCliSlot* slot = ISlot();
    // Sequence 0 is never handed out, because FileCliGetTaskState takes it to mean the first task.
    // After 0xFFFFFFFF comes 1, and a number still held by a live task of the same context is
    // passed over: with 1 in use the result is 2.
    do
        slot->sequence = slot->sequence == 0xFFFFFFFF ? 1 : slot->sequence + 1;
    while (IFindTask(slot->sequence, task->propContext));
    task->sequence = slot->sequence;
    return task;
}

// Finds or makes the request record of a pair and gives the task a reference to it.
void IAddPair(FileCliTask* task, FcDepContext** depContext, uint32_t fileId, uint32_t baseId)
{
    if (!fileId)
        return;
    // FcArchiveCheck asserts that both ids are positive as signed numbers, so an id such as
    // 0x80000001 is turned away here.
    if ((fileId & FC_ID_BIT31) || !baseId || (baseId & FC_ID_BIT31))
    {
        LogMsg(LOG_ERROR, "FileCli: file %#x:%#x has no valid id; not requested", fileId, baseId);
        return;
    }
    uint32_t delta;
    int pending;
    if (FcArchiveCheck(depContext, task->priority, fileId, baseId, &delta, &pending))
        return;
    FileCliFileReq* req = IFindRequest(fileId);
    if (!req)
    {
        req = new FileCliFileReq();
        req->SetValue(fileId);
        req->baseId = baseId;
        s_requests.Add(req, HashKey4Bytes(&fileId));
        ++s_indexTotal;
        if (pending)
        {
            // Already on its way (a saved copy): it will not arrive from a server.
            req->flags |= FC_REQ_COUNTED;
            ++s_downloadIndex;
            ++s_countedNotArrived;
        }
    }
    ++req->refCount;
    task->files.Add(req);
}

// Expands the task's base ids into files: false while the dependency table is not loaded.
bool IExpand(FileCliTask* task, FcDepContext** depContext)
{
    // An empty list means already expanded. A task with FC_TASK_EVERYTHING therefore needs at
    // least one base id too, although its value is not used.
    if (!task->baseIds.Count())
        return true;
    if (!(s_state & FC_STATE_DEPS_LOADED))
        return false;
    TArray<FcDepPair> pairs;
    if (task->flags & FC_TASK_EVERYTHING)
        FcDepListAll(&pairs);
    else
    {
        for (uint32_t baseId : task->baseIds)
            pairs.Add({0, baseId});
        if (!FcDepExpand(&pairs, depContext, task->flags & FC_TASK_NO_DEPS))
            LogMsg(LOG_ERROR, "FileCli: request %u failed: its dependencies cannot be resolved", task->sequence);
    }
    // Cleared even when the expansion failed, so that the task can complete instead of being
    // expanded again at every pump.
    task->baseIds.Clear();
    for (const FcDepPair& pair : pairs)
        IAddPair(task, depContext, pair.fileId, pair.baseId);
    return true;
}

void IPump()
{
    if (!(s_state & FC_STATE_CURRENT))
        return;
    // Once the archive cannot be written, nothing more is asked for: files already on their way
    // still arrive, and each arrival frees a slot that would otherwise ask for more at once,
    // long before the caller has seen the failure and cancelled its requests.
    if (FcArchiveWriteFailed())
        return;
    FcDepContext* depContext = nullptr;
    FcRequestPair batch[FC_BATCH];
    unsigned batchCount = 0;
    for (FileCliTask* task = s_tasks.Head(); task; task = s_tasks.Next(task))
    {
        // Tasks behind this one wait too. The single-file task that fetches the dependency table
        // has no base ids and sits ahead in the list, so it is reached before this stop.
        if (!IExpand(task, &depContext))
            break;
        for (; task->cursor < task->files.Count(); ++task->cursor)
        {
            FileCliFileReq* req = task->files[task->cursor];
            uint32_t delta;
            int pending;
            if (FcArchiveCheck(&depContext, task->priority, req->FileId(), req->baseId, &delta, &pending) ||
                pending || req->reqLink.IsLinked())
                continue;
            // With 20 requests in flight 12 slots are free, so a new batch starts only if FC_BATCH
            // is 12 or less. The cursor stays on this file for the next pump.
            if (s_inFlight >= FC_MAX_IN_FLIGHT || (!batchCount && FC_MAX_IN_FLIGHT - s_inFlight < FC_BATCH))
                break; // this task waits here; the next one may still have files in flight
            req->deltaFileId = (req->flags & FC_REQ_RETRIED) ? 0 : delta;
            IEnterQueue(req);
            batch[batchCount++] = {req->FileId(), req->deltaFileId};
            if (batchCount == FC_BATCH)
            {
                FcSrvSendRequests(batchCount, batch);
                batchCount = 0;
            }
        }
    }
    if (batchCount)
        FcSrvSendRequests(batchCount, batch);
    FcDepFreeContext(depContext);
}

void ISignal(FileCliTask* task)
{
    if (!task->eventContext)
        return;
    EventSetCompletion(task->eventContext, task->sequence);
    if (task->flags & FC_TASK_POST)
        EventPost(task->eventContext, 0, 0, &task->sequence, sizeof(task->sequence));
}

// Takes files that have reached the archive off each task and ends tasks with none left. Only
// files before the cursor are checked, or before bound if that is larger: 0 covers what the pump
// has passed, 0xFFFFFFFF the whole list.
void IComplete(unsigned bound)
{
    FcDepContext* depContext = nullptr;
    FileCliTask* next;
    for (FileCliTask* task = s_tasks.Head(); task; task = next)
    {
        next = s_tasks.Next(task);
        // An unexpanded task has no files yet and would look finished.
        if (task->baseIds.Count())
            continue;
        unsigned end = task->cursor > bound ? task->cursor : bound;
        if (end > task->files.Count())
            end = task->files.Count();
        for (unsigned i = 0; i < end;)
        {
            FileCliFileReq* req = task->files[i];
            uint32_t delta;
            int pending;
            if (!FcArchiveCheck(&depContext, task->priority, req->FileId(), req->baseId, &delta, &pending))
            {
                ++i;
                continue;
            }
            task->files.DeleteOrdered(i);
            // Keeps the cursor on the same file: with the cursor at 3 and entry 1 removed, the
            // file that was at 3 is now at 2.
            if (i < task->cursor)
                --task->cursor;
            --end;
            IRelease(req);
        }
        if (!task->files.Count())
        {
            ISignal(task);
            IFreeTask(task);
        }
    }
    FcDepFreeContext(depContext);
}

// The pump goes first because it moves the cursors past files that are present, which IComplete(0)
// then removes. A request for files already there can thus complete within FileCliRequest itself.
void IPumpAndComplete()
{
    IPump();
    IComplete(0);
}

void IScheduleDependLoad();

// A single-file task at the head of the list (the dependency table, the program, retries).
void INewSingleTask(uint32_t fileId, uint32_t baseId)
{
    FileCliTask* task = INewTask(2, 0);
    s_tasks.Link(task, LIST_LINK_AFTER);
    FcDepContext* depContext = nullptr;
    IAddPair(task, &depContext, fileId, baseId);
    FcDepFreeContext(depContext);
}

// The sweep runs before FC_STATE_DEPS_LOADED lets a task expand, so old versions are already
// demoted when the expanded files are checked.
void IMarkDependLoaded()
{
    s_state |= FC_STATE_DEPS_PARSED;
    FcArchiveSweep();
    s_state |= FC_STATE_DEPS_LOADED;
}

// Reads a whole file of an archive; false when it has none.
bool IReadFile(HArchive archive, uint32_t fileId, TArray<uint8_t>* bytes)
{
    unsigned error;
    HFile file = FileOpenArchiveId(archive, fileId, 0, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    unsigned count = 0;
    const void* data = FileLockData(file, &count);
    bytes->Clear();
    bytes->Append((const uint8_t*)data, count);
    FileUnlockData(file, data);
    HandleClose(file);
    return true;
}

// The first failure of the run is kept; with the request lock held.
void IFail(unsigned failure, uint32_t fileId)
{
    if (s_failure)
        return;
    s_failure = failure;
    s_failureFileId = fileId;
}

// A dependency table that does not parse is deleted (the next run fetches it again) and ends the
// fetch as a failure: nothing is requested by it. With the request lock held.
void IDependTableDamaged(uint32_t fileId, uint32_t baseId, unsigned error)
{
    LogMsg(LOG_ERROR, "File %#x:%#x corrupt (%u)", fileId, baseId, error);
    if (s_requestArchive)
    {
        FileDeleteId(s_requestArchive, fileId);
        FileDeleteId(s_requestArchive, baseId);
        FileSetAutoFlush(s_requestArchive, 1);
    }
    IFail(FILECLI_FAILURE_DEPEND_TABLE, fileId);
}

// Looks for the dependency table in the static archive, then in the primary one, and only then
// asks the server. A damaged static copy falls through to the primary; a damaged primary copy ends
// in IDependTableDamaged and is not asked for here.
int IDependLoadTimer(void*)
{
    CritSectScope lock(&s_requestLock);
    if (s_depTimer)
    {
        // Deleted without EXE_TIMER_DELETE_WAIT: this is the timer's own callback, which cannot
        // wait for itself to end.
        ExeTimerDelete(s_depTimer, 0);
        s_depTimer = nullptr;
    }
    const uint32_t d = s_dependFileId;
    if (d && !(s_state & FC_STATE_DEPS_LOADED))
    {
        TArray<uint8_t> table;
        bool done = false;
        if (s_requestStaticArchive && IReadFile(s_requestStaticArchive, d, &table))
        {
            if (!FcDepLoad(table.Count(), table.Ptr()))
            {
                IMarkDependLoaded();
                done = true;
            }
            else
                LogMsg(LOG_ERROR,
                       "Static archive contained corrupt depend table for file %u. Attempting to load from primary "
                       "archive.",
                       d);
        }
        if (!done && IReadFile(s_requestArchive, d, &table))
        {
            const unsigned error = FcDepLoad(table.Count(), table.Ptr());
            if (error)
                IDependTableDamaged(d, FILECLI_BASE_DEPEND_TABLE, error);
            else
                IMarkDependLoaded();
            done = true;
        }
        if (!done)
            INewSingleTask(d, FILECLI_BASE_DEPEND_TABLE);
    }
    IPumpAndComplete();
    return EXE_TIMER_NONE;
}

// Called for each request and each new server, since either may come last: the load needs the
// server's table id and somebody who wants files. FC_STATE_LOAD_SCHEDULED keeps it to one load per
// run.
void IScheduleDependLoad()
{
    if (!(s_state & FC_STATE_HAD_SERVER) || !(s_state & FC_STATE_REQUESTED) || (s_state & FC_STATE_LOAD_SCHEDULED))
        return;
    s_state |= FC_STATE_LOAD_SCHEDULED;
    // Running in s_propContext makes the table's task belong to the file client, not to a caller
    // whose context may go away.
    ExeTimerCreate(&s_depTimer, IDependLoadTimer, 0, nullptr, s_propContext);
}

// Property-context slot 8: the tasks of a context that goes away go with it, unsignalled.
void IDestroySlot(void* slot)
{
    {
        CritSectScope lock(&s_requestLock);
        PropContext* context = PropContextGet();
        FileCliTask* next;
        for (FileCliTask* task = s_tasks.Head(); task; task = next)
        {
            next = s_tasks.Next(task);
            if (task->propContext == context)
                IFreeTask(task);
        }
    }
    delete (FileCliSlot*)slot;
}

} // namespace

uint32_t FcNowMs()
{
    const FileCliClockProc clock = s_clock.load();
    return clock ? clock() : ExeTimeGetMs();
}

void FileCliSetClockForTests(FileCliClockProc clock)
{
    s_clock.store(clock);
}

// Call with the client's event context current, because the archive writer remembers it for
// expansions that must run there. The order matters: s_propContext is made before FcArchiveStart
// creates its timer in it, and the server connection starts last, when arrivals can be stored.
void FileCliStart(HArchive archive, HArchive staticArchive, unsigned dnsFlags)
{
    ASSERT_TEXT(archive, "archive");
    IRegisterSlot();
    FcArchiveSetClientContext();
    {
        CritSectScope lock(&s_requestLock);
        IRequestsInit();
        ASSERT_TEXT(!s_propContext, "!s_propContext");
        s_requestArchive = archive;
        s_requestStaticArchive = staticArchive;
        PropContext* previous = PropContextGet();
        s_propContext = PropContextCreate(PROP_FLAG_NO_SLOTS);
        PropContextSet(previous);
    }
    FcArchiveStart(archive, staticArchive);
    FcSrvStart(dnsFlags);
}

// Stops the sources of work first: the server connection, the table timer, then the archive
// writer, which may still call into this layer while it drains. Only then are tasks, records and
// counters cleared. EVENT_QUIT must have been handled before, as FcArchiveStop asserts.
void FileCliShutdown()
{
    FcSrvShutdown();
    ExeTimer* depTimer;
    {
        CritSectScope lock(&s_requestLock);
        // The callback takes the request lock, so waiting for it with the lock held could never
        // end. The pointer is taken under the lock and the timer deleted outside it.
        depTimer = s_depTimer;
        s_depTimer = nullptr;
    }
    if (depTimer)
        ExeTimerDelete(depTimer, EXE_TIMER_DELETE_WAIT);
    FcArchiveStop();
    {
        CritSectScope lock(&s_requestLock);
        IClearQueue();
        if (s_propContext)
        {
            PropContext* previous = PropContextGet();
            PropContextDestroy(s_propContext); // frees the file client's own tasks
            PropContextSet(previous == s_propContext ? nullptr : previous);
            s_propContext = nullptr;
        }
        while (FileCliTask* task = s_tasks.Head())
            IFreeTask(task);
        s_requestArchive = HArchive();
        s_requestStaticArchive = HArchive();
        s_programFileId = s_dependFileId = s_thirdId = 0;
        s_state = 0;
        s_failure = FILECLI_FAILURE_NONE;
        s_failureFileId = 0;
        s_inFlight = 0;
        // Cleared last, because releasing the records above still moves the counters.
        s_downloadIndex = s_countedNotArrived = s_bloatIndex = s_indexTotal = 0;
    }
    FcDepClear();
}

// Bits 0 and 1 are the archive's priority threshold, bit 30 its defer switch and bit 31 the server
// speed: 0xC0000002 gives threshold 2, defer on and speed 1.
void FileCliSetMode(uint32_t mode)
{
    FcArchiveSetMode(mode & 3, (mode & 0x40000000) != 0);
    FcSrvSetSpeed(mode >> 31);
}

uint32_t FileCliRequest(const uint32_t* baseIds, unsigned count, unsigned flags)
{
    ASSERT_TEXT(baseIds, "baseIds");
    CritSectScope lock(&s_requestLock);
    IRequestsInit();
    s_state |= FC_STATE_REQUESTED;
    IScheduleDependLoad();
    const uint32_t taskFlags = ((flags & FILECLI_FLAG_NO_DEPENDENCIES) ? FC_TASK_NO_DEPS : 0) |
                               ((flags & FILECLI_FLAG_POST_COMPLETION) ? FC_TASK_POST : 0) |
                               ((flags & FILECLI_FLAG_EVERYTHING) ? FC_TASK_EVERYTHING : 0);
    const unsigned priority = flags & 3;
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    FileCliTask* task = INewTask(priority, taskFlags);
    // The task goes behind all those of its own or a higher priority: a new 1 in the list 2, 1, 0
    // gives 2, 1, 1, 0.
    FileCliTask* before = s_tasks.Head();
    while (before && before->priority >= priority)
        before = s_tasks.Next(before);
    if (before)
        s_tasks.Link(task, LIST_LINK_BEFORE, before);
    else
        s_tasks.Link(task, LIST_LINK_BEFORE);
    task->baseIds.Append(baseIds, count);
    // Read now, because the task may complete and be freed in the pump.
    const uint32_t sequence = task->sequence;
    IPumpAndComplete();
    return sequence;
}

uint32_t FileCliRequestProgramFile()
{
    CritSectScope lock(&s_requestLock);
    ASSERT_TEXT(s_programFileId, "s_programFileId");
    INewSingleTask(s_programFileId, FILECLI_BASE_PROGRAM);
    const uint32_t sequence = s_tasks.Head()->sequence;
    IPumpAndComplete();
    return sequence;
}

void FileCliCancel(uint32_t sequence)
{
    CritSectScope lock(&s_requestLock);
    FileCliTask* task = IFindTask(sequence, GetContextSafe());
    if (!task)
        return;
    IFreeTask(task);
    if (!s_tasks.Head())
    {
        // With no task left the server is told to clear its queue. The marker separates what was
        // sent before this message from what later tasks send, so that FileCliOnQueueCleared knows
        // where to stop.
        FileCliFileReq* marker = new FileCliFileReq();
        IEnterQueue(marker);
        FcSrvSendClearQueue();
    }
    // Every work record drops to priority 0. The full IComplete then checks each file of the
    // remaining expanded tasks, and FcArchiveCheck lifts those back to their task's priority.
    FcArchiveLowerPriorities();
    IComplete(0xFFFFFFFF);
}

// Sequence 0 asks about the first task of any context. An unknown sequence counts as complete,
// since finished tasks are freed.
unsigned FileCliGetTaskState(uint32_t sequence)
{
    CritSectScope lock(&s_requestLock);
    const FileCliTask* task = sequence ? IFindTask(sequence, GetContextSafe()) : s_tasks.Head();
    return task ? FcSrvGetState() : FILECLI_STATE_COMPLETE;
}

unsigned FileCliGetProgress(FileCliProgress* progress)
{
    ASSERT_TEXT(progress, "progress");
    FcSrvGetProgress(progress);
    CritSectScope lock(&s_requestLock);
    IRequestsInit();
    progress->downloadIndex = s_downloadIndex;
    progress->countedNotArrived = s_countedNotArrived;
    progress->bloatIndex = s_bloatIndex;
    progress->totalFileCount = s_indexTotal;
    bool waiting = !s_programFileId;
    for (FileCliTask* task = s_tasks.Head(); task && !waiting; task = s_tasks.Next(task))
        waiting = task->baseIds.Count() != 0;
    progress->waiting = waiting;
    if (s_programFileId && !s_tasks.Head() && !s_requests.Head())
    {
        ASSERT_TEXT(s_downloadIndex == s_indexTotal && s_bloatIndex == s_indexTotal,
                    "downloadIndex == bloatIndex == s_indexTotal");
        return FILECLI_STATE_COMPLETE;
    }
    return FcSrvGetState();
}

unsigned FileCliGetProgramFileId(uint32_t* fileId)
{
    {
        CritSectScope lock(&s_requestLock);
        *fileId = s_programFileId;
        if (s_programFileId)
            return FILECLI_STATE_COMPLETE;
    }
    return FcSrvGetState();
}

unsigned FileCliGetClientPort()
{
    return FcSrvGetClientPort();
}

PropContext* FileCliGetPropContext()
{
    return s_propContext;
}

void FileCliKick(int complete)
{
    CritSectScope lock(&s_requestLock);
    IPump();
    if (complete)
        IComplete(0);
}

// Program id 0 means that the current server is gone: the queue is emptied, records still wanted
// stay with their tasks, and the rewound cursors have them sent again to the next server.
void FileCliOnServerChanged(uint32_t programFileId, uint32_t dependFileId, uint32_t thirdId)
{
    CritSectScope lock(&s_requestLock);
    if (!programFileId)
    {
        s_state &= ~FC_STATE_CURRENT;
        IRewindTasks();
        IClearQueue();
        return;
    }
    // The first server's ids hold for the whole run; a later server does not replace them.
    if (!s_programFileId)
    {
        s_programFileId = programFileId;
        s_dependFileId = dependFileId;
        s_thirdId = thirdId;
    }
    s_state |= FC_STATE_CURRENT | FC_STATE_HAD_SERVER;
    IScheduleDependLoad();
    IPumpAndComplete();
}

int FileCliOnFileReceived(uint32_t fileId, uint32_t checksum, uint32_t outputBytes, uint32_t compressedBytes,
                          TArray<uint8_t>* data)
{
    ASSERT_TEXT(data && outputBytes && compressedBytes, "data && outputBytes && compressedBytes");
    CritSectScope lock(&s_requestLock);
    IRequestsInit();
    FileCliFileReq* req = IFindRequest(fileId);
    if (!req || !req->reqLink.IsLinked())
    {
        LogMsg(LOG_ERROR, "FileCli: file %#x was not asked for; refused", fileId);
        return 0;
    }
    if (!FcArchiveStore(fileId, req->deltaFileId, checksum, outputBytes, compressedBytes, data))
        return 0;
    if (!(req->flags & FC_REQ_COUNTED))
    {
        // Set before ILeaveQueue: if that drops the last reference, IRelease would otherwise count
        // the file as given up. A file fetched a second time is not counted again.
        req->flags |= FC_REQ_COUNTED;
        ++s_downloadIndex;
    }
    ILeaveQueue(req);
    IPumpAndComplete();
    return 1;
}

// Drops the requests that follow fileId, up to and including the first marker. With A, B, C,
// marker, D queued and fileId naming B, C and the marker leave while A, B and D stay. If fileId is
// not found before the marker, A, B and C all leave with it.
void FileCliOnQueueCleared(uint32_t fileId)
{
    CritSectScope lock(&s_requestLock);
    FileCliFileReq* start = s_sent.Head();
    for (FileCliFileReq* req = s_sent.Head(); req && req->FileId(); req = s_sent.Next(req))
        if (req->FileId() == fileId)
        {
            start = s_sent.Next(req);
            break;
        }
    FileCliFileReq* next;
    for (FileCliFileReq* req = start; req; req = next)
    {
        next = s_sent.Next(req);
        const bool marker = !req->FileId();
        ILeaveQueue(req);
        if (marker)
            break;
    }
    IRewindTasks();
}

// Called by the archive writer when a file fails its check. The first failure asks again without a
// delta; another one on the same record drops the current server. The new task goes to the head of
// the list.
void FileCliRetryFile(uint32_t fileId, uint32_t baseId)
{
    if (!PropContextGet())
        return;
    CritSectScope lock(&s_requestLock);
    if (!s_propContext)
        return;
    if (FileCliFileReq* req = IFindRequest(fileId))
    {
        if (req->flags & FC_REQ_RETRIED)
            FcSrvDropCurrent();
        else
            req->flags |= FC_REQ_RETRIED;
    }
    INewSingleTask(fileId, baseId);
    IPumpAndComplete();
}

// Returns the parse error, or 0 when the table was loaded now or earlier, or baseId is another
// one. The archive writer passes the result straight to FileCliCorruptDependTable, which ignores
// 0.
unsigned FileCliOnDependTable(uint32_t baseId, const void* data, unsigned bytes)
{
    if (baseId != FILECLI_BASE_DEPEND_TABLE)
        return 0;
    CritSectScope lock(&s_requestLock);
    if (s_state & FC_STATE_DEPS_LOADED)
        return 0;
    const unsigned error = FcDepLoad(bytes, data);
    if (!error)
    {
        IMarkDependLoaded();
        IPumpAndComplete();
    }
    return error;
}

void FileCliCorruptDependTable(uint32_t fileId, uint32_t baseId, unsigned error)
{
    if (!error)
        return;
    CritSectScope lock(&s_requestLock);
    IDependTableDamaged(fileId, baseId, error);
    FcSrvDropCurrent(); // what the server sent cannot be used: as a protocol error
}

// Blames the first real file in the queue. The count lives in the record, so it adds up over
// several servers: with 3 servers the limit is 6, and with 0 it is 2. Once FileCliOnServerChanged
// has emptied the queue there is nothing to blame.
void FileCliOnServerLost(unsigned servers)
{
    CritSectScope lock(&s_requestLock);
    FileCliFileReq* req = s_sent.Head();
    while (req && !req->FileId())
        req = s_sent.Next(req); // a batch marker
    if (!req)
        return;
    const unsigned limit = 2 * (servers ? servers : 1);
    ++req->serversLost;
    LogMsg(LOG_ERROR, "FileCli: the server went instead of sending file %#x (%u of %u)", req->FileId(),
           req->serversLost, limit);
    if (req->serversLost >= limit)
    {
        LogMsg(LOG_ERROR, "FileCli: no server sends file %#x; giving up", req->FileId());
        IFail(FILECLI_FAILURE_REFUSED, req->FileId());
    }
}

void FileCliOnDamagedFile(uint32_t fileId)
{
    CritSectScope lock(&s_requestLock);
    IFail(FILECLI_FAILURE_DAMAGED_FILE, fileId);
}

unsigned FileCliGetFailure(uint32_t* fileId)
{
    CritSectScope lock(&s_requestLock);
    *fileId = s_failureFileId;
    return s_failure;
}
