// Download requests: batching, remembered requests, suspension, idle callbacks and the progress
// queries.
#include "Vy/Download/DnApi.h"

#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Install/Install.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Net/FileCli/FcArchive.h"
#include "Net/FileCli/FileCli.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Download/DnArchive.h"
#include "Vy/Download/DnBloat.h"
#include "Vy/Download/DnLocal.h"
#include "Vy/Download/DnPatch.h"

#include <algorithm>

namespace
{

// Hands lists of file ids to the file client and keeps enough state to batch, cancel, suspend and
// repeat them. A request goes from DownloadRequestFiles either straight to IDownloadRequestFiles
// or into the shared batch, which DownloadFlushBatch sends later; IRecord then remembers the
// cancelable ones. An accepted request raises s_busy, and outside the test reset only IOnProgress
// lowers it, once a progress query finds nothing outstanding. The idle callbacks run from that
// same query, so they wait until somebody asks for progress.
struct DownloadRequest
{
    TArray<uint32_t> baseIds;
    uint32_t flags = 0;
    TLink link;
    uint32_t sequence = 0; // 0xFFFFFFFF: refused
};

constexpr uint32_t DOWNLOAD_REFUSED = 0xFFFFFFFF;
constexpr unsigned DOWNLOAD_MODES = 5;

// The lists own their records. The link sits inside the record, so a request is in one list at a
// time and must be unlinked before it is deleted.
TList<DownloadRequest> s_cancelableRequests(LinkOffsetOf(&DownloadRequest::link));
TList<DownloadRequest> s_extraRequests(LinkOffsetOf(&DownloadRequest::link));
bool s_disabled;
bool s_suspended;
bool s_busy;
unsigned s_batchMode;
TArray<uint32_t> s_batch;
// Holds for the whole batch and means something only while s_batch has ids; a request with other
// flags sends the batch off first.
uint32_t s_batchFlags;
TArray<DownloadIdleProc> s_onDownloaded; // sorted by address
TArray<DownloadIdleProc> s_onComplete;
bool s_fileClientStarted;

void IFreeList(TList<DownloadRequest>& list)
{
    while (DownloadRequest* request = list.Head())
    {
        list.Unlink(request);
        delete request;
    }
}

// A request with both cancelable flags goes to the extra list; one with neither is not remembered.
// A refused request is recorded too, with sequence 0xFFFFFFFF, so that resuming can issue it for
// the first time.
void IRecord(unsigned count, const uint32_t* baseIds, uint32_t flags, uint32_t sequence)
{
    TList<DownloadRequest>* list = (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA) ? &s_extraRequests
                                   : (flags & DOWNLOAD_FLAG_CANCELABLE)     ? &s_cancelableRequests
                                                                            : nullptr;
    if (!list)
        return;
    DownloadRequest* request = new DownloadRequest();
    request->baseIds.Append(baseIds, count);
    request->flags = flags;
    request->sequence = sequence;
    list->Link(request, LIST_LINK_AFTER);
}

uint32_t IDownloadRequestFiles(unsigned count, const uint32_t* baseIds, uint32_t flags)
{
    ASSERT_TEXT(count && DownloadIsEnabled(), "count && DownloadIsEnabled()");
    ASSERT_TEXT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) ||
                    (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)),
                "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | "
                "DOWNLOAD_FLAG_CANCELABLE_EXTRA))");
    ASSERT_TEXT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !DownloadTrackIsLoadingScreenActive(),
                "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive()");
    // Only cancelable requests are held back by suspension; the others still go out, because
    // nothing would remember them for later.
    if (s_suspended && (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)))
        return DOWNLOAD_REFUSED;
    // The priority is the base value and the option bits are added to it. High is tested first, so
    // flags 0x19 (cancelable, low and high) give 2, not 0.
    unsigned fileFlags = (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)  ? 2
                         : (flags & DOWNLOAD_FLAG_LOW_PRIORITY) ? 0
                                                                : 1;
    if (flags & DOWNLOAD_FLAG_NO_DEPENDENCIES)
        fileFlags |= FILECLI_FLAG_NO_DEPENDENCIES;
    if (flags & DOWNLOAD_FLAG_EVERYTHING)
        fileFlags |= FILECLI_FLAG_EVERYTHING;
    const uint32_t sequence = FileCliRequest(baseIds, count, fileFlags);
    s_busy = true;
    return sequence;
}

// Keeps the array sorted and free of duplicates: lower_bound finds the first entry not below proc,
// which is either proc itself or the place to insert it. Adding the same procedure twice therefore
// runs it once.
void IAddCallback(TArray<DownloadIdleProc>* callbacks, DownloadIdleProc proc)
{
    DownloadIdleProc* at = std::lower_bound(callbacks->begin(), callbacks->end(), proc,
                                            [](DownloadIdleProc a, DownloadIdleProc b)
                                            { return (uintptr_t)a < (uintptr_t)b; });
    if (at != callbacks->end() && *at == proc)
        return;
    callbacks->Insert((unsigned)(at - callbacks->begin()), proc);
}

void IRemoveCallback(TArray<DownloadIdleProc>* callbacks, DownloadIdleProc proc)
{
    // Walks from the end, so that a deletion shifts only entries already looked at.
    for (unsigned i = callbacks->Count(); i-- > 0;)
        if ((*callbacks)[i] == proc)
            callbacks->DeleteOrdered(i);
}

// Runs and removes the callbacks, the last first; each is gone before it runs.
void IRunCallbacks(TArray<DownloadIdleProc>* callbacks)
{
    while (callbacks->Count())
    {
        const DownloadIdleProc proc = (*callbacks)[callbacks->Count() - 1];
        callbacks->SetCount(callbacks->Count() - 1);
        proc();
    }
}

// Files not yet known (the table or the program's id still missing) are outstanding too.
bool IFilesOutstanding(const FileCliProgress& progress)
{
    // Before the table is known both counters can be equal, for example 0 of 0; the waiting flag
    // alone then keeps this from reading as finished.
    return progress.downloadIndex != progress.totalFileCount || progress.waiting;
}

// Works in two stages: all files downloaded runs s_onDownloaded, and a complete file client also
// drops the remembered requests and runs s_onComplete.
void IOnProgress(unsigned state, const FileCliProgress& progress)
{
    if (IFilesOutstanding(progress))
        return;
    // Cleared before the callbacks run: a callback that requests files raises it again, and one
    // that calls DownloadWhenIdle is not queued behind work that is already done.
    s_busy = false;
    IRunCallbacks(&s_onDownloaded);
    if (state != FILECLI_STATE_COMPLETE)
        return;
    // While suspended the records must survive, since they are the only list of what to issue
    // again on resuming.
    if (!s_suspended)
        IDownloadFreeRequests();
    IRunCallbacks(&s_onComplete);
}

void IFlushArchive(int final)
{
    if (DownloadArchiveGetInterface())
        DownloadArchiveFlush(final);
}

// The batch goes out first, so that the counters read afterwards take its ids into account and a
// waiting batch is not mistaken for an idle client.
unsigned IReadProgress(FileCliProgress* progress)
{
    DownloadFlushBatch();
    IDownloadPassWriter();
    return FileCliGetProgress(progress);
}

// Whether the file client still holds the task: it may read "no server found" (4) and still be
// waiting for one.
bool IUnfinished(const DownloadRequest* request)
{
    return FileCliGetTaskState(request->sequence) != FILECLI_STATE_COMPLETE;
}

// Leaves the records in the list; the caller decides whether to free them or keep them for a later
// resume.
void ICancelUnfinished(TList<DownloadRequest>& list)
{
    for (DownloadRequest* request = list.Head(); request; request = list.Next(request))
        if (IUnfinished(request))
            FileCliCancel(request->sequence);
}

void IRequestManifest(unsigned manifest, uint32_t flags)
{
    unsigned count = 0;
    const uint32_t* ids = ConstManifestGet(manifest, &count);
    DownloadRequestFiles(count, ids, flags);
}

} // namespace

void IDownloadFreeRequests()
{
    IFreeList(s_cancelableRequests);
    IFreeList(s_extraRequests);
}

// Does nothing when already started. The archive should be open and referenced by now, because
// without a reference the two getters hand over empty handles.
void IDownloadStartFileClient(int fqdn)
{
    if (s_fileClientStarted)
        return;
    s_fileClientStarted = true;
    static const FcBloater s_bloater = {DownloadBloatOnContext, DownloadBloat};
    FcArchiveSetBloater(&s_bloater);
    FileCliStart(DownloadArchiveGetInterface(), DownloadArchiveGetSnapshot(), fqdn ? 1 : 0);
    FileSetArrivalProc(DownloadMayArrive);
}

bool IDownloadFileClientStarted()
{
    return s_fileClientStarted;
}

void IDownloadStopFileClient()
{
    if (!s_fileClientStarted)
        return;
    // Withdrawn before the shutdown, so that no reader asks DownloadMayArrive about a client that
    // is going away.
    FileSetArrivalProc(nullptr);
    FileCliShutdown();
    s_fileClientStarted = false;
}

void IDownloadPassWriter()
{
    if (s_fileClientStarted && FcArchiveIsClientContext())
        FcArchivePoll();
}

unsigned IDownloadTrackQuery(DownloadTrackInfo* info)
{
    FileCliProgress progress;
    const unsigned state = IReadProgress(&progress);
    // The figures are made from the counters just read, before IOnProgress runs callbacks that may
    // request more files.
    DownloadTrackGet(state, progress, DownloadIsEnabled(), ExeTimeGetMs(), info);
    if (info->flushArchive)
        IFlushArchive(0);
    IOnProgress(state, progress);
    return state;
}

// With a batch mode set, ids collect as long as the flags stay the same. In mode 1, two requests
// with flags 1 share a batch; a third with flags 0 sends that batch and starts a new one.
uint32_t DownloadRequestFiles(unsigned count, const uint32_t* baseIds, uint32_t flags)
{
    uint32_t sequence = 0;
    if (count && !s_disabled)
    {
        if (s_batch.Count() && (!s_batchMode || flags != s_batchFlags))
            DownloadFlushBatch();
        if (s_batchMode)
        {
            s_batch.Append(baseIds, count);
            s_batchFlags = flags;
            // The early return leaves the track-ready flag to DownloadFlushBatch, so tracking
            // stops waiting only when the ids have really been handed on.
            return flags;
        }
        sequence = IDownloadRequestFiles(count, baseIds, flags);
        IRecord(count, baseIds, flags, sequence);
    }
    if (flags & DOWNLOAD_FLAG_TRACK_READY)
        DownloadTrackClearPending();
    return sequence;
}

void DownloadFlushBatch()
{
    if (!s_batch.Count())
        return;
    const uint32_t flags = s_batchFlags;
    // A batch collected before downloads were disabled is dropped here, but its track-ready flag
    // still counts below, so that tracking does not wait forever.
    if (!s_disabled)
    {
        const uint32_t sequence = IDownloadRequestFiles(s_batch.Count(), s_batch.Ptr(), flags);
        IRecord(s_batch.Count(), s_batch.Ptr(), flags, sequence);
    }
    s_batch.Clear();
    if (flags & DOWNLOAD_FLAG_TRACK_READY)
        DownloadTrackClearPending();
}

void DownloadSetMode(unsigned mode)
{
    // Sent before the switch, so that ids collected under the old mode are requested under the old
    // mode.
    DownloadFlushBatch();
    switch (mode)
    {
    case 0:
    case 3: FileCliSetMode(1); break;
    case 1:
    case 2: FileCliSetMode(0x40000002); break;
    case 4: FileCliSetMode(0xC0000002); break;
    default: ASSERT_FAIL("No valid case for switch variable 'mode'");
    }
    static_assert(DOWNLOAD_MODES == 5);
    s_batchMode = mode;
}

int DownloadIsRestricted()
{
    // True for modes 2 and 3; mode 4 has bit 1 clear and does not count.
    return (s_batchMode & 2) != 0;
}

void DownloadPump()
{
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    DownloadFlushBatch();
    IDownloadPassWriter();
}

void DownloadCancelAll()
{
    // Batched ids have no sequence and no record yet. Flushing gives them both, so that the
    // cancelable ones are cancelled along with the rest.
    DownloadFlushBatch();
    ICancelUnfinished(s_cancelableRequests);
    ICancelUnfinished(s_extraRequests);
    IDownloadFreeRequests();
}

void DownloadSetSuspended(int suspend)
{
    // Set before the lists are walked: on resuming, IDownloadRequestFiles would refuse every
    // cancelable request if the flag were still up.
    s_suspended = suspend != 0;
    if (s_suspended)
    {
        for (TList<DownloadRequest>* list : {&s_cancelableRequests, &s_extraRequests})
        {
            DownloadRequest* next;
            for (DownloadRequest* request = list->Head(); request; request = next)
            {
                // Taken first, because the request may be deleted in this pass.
                next = list->Next(request);
                if (IUnfinished(request))
                    FileCliCancel(request->sequence);
                else
                {
                    // Finished requests are forgotten, so that resuming does not ask for them
                    // again.
                    list->Unlink(request);
                    delete request;
                }
            }
        }
        return;
    }
    // Reissues in place: each record gets its new sequence and keeps its ids and flags. The
    // requests are not recorded a second time.
    for (TList<DownloadRequest>* list : {&s_cancelableRequests, &s_extraRequests})
        for (DownloadRequest* request = list->Head(); request; request = list->Next(request))
            request->sequence = IDownloadRequestFiles(request->baseIds.Count(), request->baseIds.Ptr(), request->flags);
}

// Disabling forgets the remembered requests without cancelling them in the file client. As nothing
// is recorded while disabled, a resume in that state finds empty lists and never reaches the
// assertion that downloads are enabled.
void DownloadSetEnabled(int enable)
{
    s_disabled = !enable;
    if (s_disabled)
        IDownloadFreeRequests();
}

int DownloadIsEnabled()
{
    return !s_disabled;
}

int DownloadIsBusy()
{
    return s_busy;
}

// Answers for the downloads as a whole, not for the file asked about: 1 means only that something
// is still under way.
int DownloadMayArrive(uint32_t)
{
    if (s_batch.Count())
        return 1;
    if (!s_busy)
        return 0;
    // Read as IOnProgress decides, without its side effects (the reader is a texture poll).
    FileCliProgress progress;
    FileCliGetProgress(&progress);
    return IFilesOutstanding(progress) ? 1 : 0;
}

// The batch is flushed first, so that files still waiting in it count as outstanding. An answer of
// 0 can mean either that proc was kept or that it ran and returned 0.
int DownloadWhenIdle(DownloadIdleProc proc, int onComplete)
{
    DownloadFlushBatch();
    if (!s_busy)
        return proc();
    IAddCallback(onComplete ? &s_onComplete : &s_onDownloaded, proc);
    return 0;
}

void DownloadCancelWhenIdle(DownloadIdleProc proc)
{
    IRemoveCallback(&s_onDownloaded, proc);
    IRemoveCallback(&s_onComplete, proc);
}

void DownloadRequestManifests()
{
    // Cancelling needs the sequences in the records, so it comes before they are freed.
    ICancelUnfinished(s_extraRequests);
    IFreeList(s_extraRequests);
    IRequestManifest(1, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    IRequestManifest(2, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

void DownloadRequestMainManifest()
{
    ICancelUnfinished(s_extraRequests);
    IFreeList(s_extraRequests);
    // Without a cancelable flag this request is not remembered, so neither DownloadCancelAll nor a
    // suspension touches it.
    IRequestManifest(1, 0);
}

void DownloadTrackStart(int waiting, int loadingScreen)
{
    // Everything asked for so far is sent before the counters are read, so that the starting point
    // includes it.
    DownloadFlushBatch();
    IFlushArchive(0);
    FileCliProgress progress;
    IReadProgress(&progress);
    DownloadTrackBegin(progress, waiting != 0, loadingScreen != 0, ExeTimeGetMs());
}

void DownloadTrackStop()
{
    DownloadTrackEnd();
    IFlushArchive(1);
}

int DownloadIsLoadingScreenActive()
{
    return DownloadTrackIsLoadingScreenActive();
}

void DownloadGetBytes(uint32_t* bytes)
{
    FileCliProgress progress;
    const unsigned state = IReadProgress(&progress);
    *bytes = DownloadTrackBytes(state, progress);
    IOnProgress(state, progress);
}

// More than a read: it flushes the batch, may flush the archive, and may run idle callbacks before
// it returns.
void DownloadGetProgress(uint32_t* change, uint32_t* percent, uint32_t* phase, uint32_t* bytes, uint32_t* speed,
                         int32_t* filesLeft)
{
    DownloadTrackInfo info;
    IDownloadTrackQuery(&info);
    *change = info.change;
    *percent = info.percent;
    *phase = info.phase;
    *bytes = info.bytes;
    *speed = info.speed;
    *filesLeft = info.filesLeft;
}

void DownloadApiResetForTests()
{
    IDownloadFreeRequests();
    s_disabled = s_suspended = s_busy = false;
    s_batchMode = 0;
    s_batch.Clear();
    s_batchFlags = 0;
    s_onDownloaded.Clear();
    s_onComplete.Clear();
    s_fileClientStarted = false;
    FileSetArrivalProc(nullptr);
}
