// Model preloading: expanded streams read in the background, their records loaded and held.
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/List.h"

namespace
{

// Opens a model's expanded stream for background reading and, once the bytes are there, loads its
// geometry and skeleton and holds a reference on each. A request finds or makes an entry keyed by
// file id, then polls it; the update polls what is still pending and trims ready entries above the
// keep limit. An entry sits in the hash and the use list for its whole life, but in the pending
// list only until its load.
struct MdlPreloadRecord : THashKeyVal<uint32_t>
{
    THashLink hashLink;
    TLink useLink;
    TLink pendingLink;
    HFile file;
    // What a hidden model of the file holds: its two records, one reference each.
    MdlGeom* geom = nullptr;
    MdlSkel* skel = nullptr;

    bool Ready() const { return geom != nullptr; }
};

struct MdlPreloadState
{
    THash<MdlPreloadRecord, THashKeyVal<uint32_t>> hash{LinkOffsetOf(&MdlPreloadRecord::hashLink), 8};
    TList<MdlPreloadRecord> use{LinkOffsetOf(&MdlPreloadRecord::useLink)};         // least recently asked first
    TList<MdlPreloadRecord> pending{LinkOffsetOf(&MdlPreloadRecord::pendingLink)};
    unsigned count = 0;
};

MdlPreloadState& IMdlPreload()
{
    static TLasting<MdlPreloadState> s_state;
    return *s_state;
}

void IMdlPreloadPoll(MdlPreloadRecord* r)
{
    if (!FileIsReady(r->file))
        return;
    char16_t name[4];
    FileMakeArchivePath(r->GetValue(), name);
    MdlLoadModelFile(name, &r->geom, &r->skel, nullptr);
    MdlRecordAddRef(r->geom);
    MdlRecordAddRef(r->skel);
    // Leaving the pending list here is what stops the update from polling the entry again.
    r->pendingLink.Unlink();
    HandleClose(r->file);
    r->file = HFile();
}

// Also takes an entry whose read is unfinished: its file is still open and both records are null,
// so only the file is closed.
void IMdlPreloadDestroy(MdlPreloadRecord* r)
{
    HandleCloseSafe(r->file);
    if (r->geom)
        MdlRecordRelease(r->geom);
    if (r->skel)
        MdlRecordRelease(r->skel);
    --IMdlPreload().count;
    IMdlPreload().hash.Remove(r);
    delete r; // the links unlink themselves
}

} // namespace

bool ModelPreload(const char16_t* name)
{
    const uint32_t fileId = ExtractArchiveFileId(name, nullptr);
    // True means there is nothing to wait for, which covers a name without a file id, a cached
    // geometry and a stream that is absent or won't open.
    if (!fileId)
        return true;
    MdlPreloadState& state = IMdlPreload();
    if (MdlPreloadRecord* r = HashTableFindKey4Bytes(&state.hash, &fileId))
    {
        if (!r->Ready())
            IMdlPreloadPoll(r);
        // A repeated request moves the entry to the recent end, away from the trimming that starts
        // at the head.
        state.use.Link(r, LIST_LINK_BEFORE);
        return r->Ready();
    }
    if (MdlLoadIsCached(MDL_LOAD_GEOMETRY, name) || !FileIdExists(HArchive(), fileId, MDL_STREAM_EXPANDED))
        return true;
    MdlPreloadRecord* r = new MdlPreloadRecord;
    r->SetValue(fileId);
    r->file = FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
    if (!r->file)
    {
        // The entry is not yet counted or linked, so a plain delete is enough; the destroy
        // function would lower the count wrongly.
        delete r;
        return true;
    }
    ++state.count;
    state.hash.Add(r, HashKey4Bytes(&fileId));
    state.use.Link(r, LIST_LINK_BEFORE);
    state.pending.Link(r, LIST_LINK_BEFORE);
    IMdlPreloadPoll(r);
    return r->Ready();
}

void ModelPreloadUpdate()
{
    MdlPreloadState& state = IMdlPreload();
    for (MdlPreloadRecord* r = state.pending.Head(); r;)
    {
        // The successor is taken first because a successful poll unlinks the entry.
        MdlPreloadRecord* next = state.pending.Next(r);
        IMdlPreloadPoll(r);
        r = next;
    }
    for (MdlPreloadRecord* r = state.use.Head(); r && state.count > MODEL_PRELOAD_KEEP;)
    {
        MdlPreloadRecord* next = state.use.Next(r);
        // Pending entries count towards the limit but are skipped, so the count can stay above it
        // until their reads finish.
        if (r->Ready())
            IMdlPreloadDestroy(r);
        r = next;
    }
}

void ModelPreloadShutdown()
{
    MdlPreloadState& state = IMdlPreload();
    while (MdlPreloadRecord* r = state.hash.Head())
        IMdlPreloadDestroy(r);
}

unsigned ModelPreloadGetCount(unsigned* pending)
{
    MdlPreloadState& state = IMdlPreload();
    if (pending)
    {
        *pending = 0;
        for (MdlPreloadRecord* r = state.pending.Head(); r; r = state.pending.Next(r))
            ++*pending;
    }
    return state.count;
}
