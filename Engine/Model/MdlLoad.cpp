// The model loader: the record cache, opening (and expanding) a model's file, the skeleton with
// its one re-expansion and borrowed files, and the geometry.
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoadLocal.h"
#include "Engine/Model/MdlRecord.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace
{

// Finds or makes the cached geometry and skeleton records of a model name and fills the new ones
// from its expanded file. MdlLoadModelFile drives the work: new records enter the cache before the
// file is read, the file's data is locked and its container opened in place, and the skeleton is
// read before the geometry. The chunk readers return 0 or a code, and a record that fails is reset
// but stays cached. Borrowed skeletons are loaded by calling MdlLoadModelFile again, and because
// of the early caching a circle of borrowing files ends at a cached record.
constexpr float MDL_IMPOSTOR_MIN_HEIGHT = 2.0f;
constexpr uint32_t MDL_IMPOSTOR_MIN_INDICES = 300;

THash<MdlRecord, MdlRecordKey>& IMdlCache()
{
    // Built on the first call. The table links records through their own cacheLink field, so a
    // record must be taken out before its memory goes.
    static TLasting<THash<MdlRecord, MdlRecordKey>> s_cache(LinkOffsetOf(&MdlRecord::cacheLink), 8u);
    return *s_cache;
}

MdlRecord* IMdlCacheFind(uint32_t kind, const char16_t* name)
{
    // The hash covers the name alone, so the geometry and skeleton records of one name share a
    // hash and only the key's kind tells them apart.
    MdlRecordKey key;
    key.kind = kind;
    key.name = name;
    return IMdlCache().Find(StrHashI(name), key);
}

void IMdlLogFailure(const char16_t* name, unsigned code)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    FileGetDisplayName(name, display, FILE_DISPLAY_NAME_CHARS);
    LogMsg(LOG_ERROR, "Model: load failed on '%S' (%u)", display, code);
}

// Expands stream 0 of an archive model; false when it cannot be read.
bool IMdlBloatFromPacked(uint32_t fileId)
{
    HFile packed = FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_PACKED, FILE_OPEN_READ, nullptr);
    if (!packed)
        return false;
    unsigned bytes = 0;
    const void* data = FileLockData(packed, &bytes);
    MdlBloat(fileId, bytes, data, nullptr);
    FileUnlockData(packed, data);
    HandleClose(packed);
    // True means only that stream 0 opened. Callers learn whether the expansion worked by opening
    // stream 2 again.
    return true;
}

// The file's data locked and its container opened in place.
struct MdlOpenFile
{
    HFile file;
    const void* data = nullptr;
    unsigned bytes = 0;
    HRiff riff;

    bool Open(HFile opened)
    {
        // Stored before the type check, because Close needs the handle to unlock the data after a
        // failed Open too.
        file = opened;
        data = FileLockData(file, &bytes);
        const unsigned type = RiffGetType(data, bytes);
        if (type != MDL_CONTAINER_MODEL && type != MDL_CONTAINER_MODEL_UI)
            return false;
        // The container works on the locked bytes themselves, so they must stay locked while it is
        // open.
        riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
        return true;
    }
    void Close()
    {
        // The container goes before the lock it reads through. The file handle is kept for the
        // caller to reuse, hand on or close, and the cleared riff marks that no container is open.
        if (riff)
            HandleClose(riff);
        riff = HRiff();
        if (file)
            FileUnlockData(file, data);
        data = nullptr;
    }
};

struct MdlChunkView
{
    const uint8_t* data;
    unsigned bytes;
};

MdlChunkView IMdlChunk(HRiff riff, uint32_t id)
{
    MdlChunkView view = {nullptr, 0};
    view.data = (const uint8_t*)RiffChunkLock(riff, id, &view.bytes);
    if (!view.data)
        view.bytes = 0;
    return view;
}

void IMdlReadNameChunk(HRiff riff, uint32_t id, MdlNames* names)
{
    MdlChunkView c = IMdlChunk(riff, id);
    // The result is dropped on purpose of the flow: a malformed list is left empty, just like an
    // absent one, and range checks against its count then refuse what refers to it.
    IMdlReadNames(c.data, c.bytes, names);
    if (c.data)
        RiffChunkUnlock(riff, id);
}

// Reads a versioned chunk with `read`: 6 unless it holds at least 4 bytes starting with the
// format version; an absent chunk is no error.
template <typename READ>
unsigned IMdlReadVersioned(HRiff riff, uint32_t id, READ read)
{
    MdlChunkView c = IMdlChunk(riff, id);
    if (!c.data)
        return MDL_LOAD_OK;
    // The length is tested first so that the version word can be read. The reader gets the chunk
    // from its first byte, so its header offsets count the version word.
    const unsigned code = c.bytes < 4 || LeLoad32(c.data) != MDL_FORMAT_VERSION ? MDL_LOAD_VERSION : read(c.data, c.bytes);
    // The bytes are given back here, so `read` must have copied whatever the record keeps.
    RiffChunkUnlock(riff, id);
    return code;
}

void IMdlDefaultCylinders(MdlSkel* s)
{
    for (MdlCylinder& c : s->cylinders)
        c = {36.0f, 72.0f, 0.0f};
}

// The skeleton's name lists and chunk into the record: a code. The borrowed files are not loaded.
unsigned IMdlReadSkeleton(MdlSkel* s, HRiff riff)
{
    IMdlReadNameChunk(riff, MDL_CHUNK_SOUND_PATHS, &s->soundPaths);
    IMdlReadNameChunk(riff, MDL_CHUNK_BORROWED, &s->borrowedNames);
    IMdlReadNameChunk(riff, MDL_CHUNK_ATTACHED_NAMES, &s->attachedNames);
    // One null entry per borrowed name; IMdlLoadSkeleton fills them by the same index.
    s->kin.SetCountZero(s->borrowedNames.Count());
    unsigned code = IMdlReadVersioned(riff, MDL_CHUNK_SKELETON,
                                      [s](const uint8_t* d, unsigned b) { return IMdlLoadSkeletonChunk(s, d, b); });
    // Sequences of borrowed files name them by position.
    for (const MdlSequence& q : s->sequences)
        if (!code && q.source > s->borrowedNames.Count())
            code = MDL_LOAD_SEQUENCES;
    // A source may run from 0 up to and including the borrowed count: with two borrowed files, 2
    // passes and 3 gives the sequences code. A code from the chunk itself is not replaced.
    return code;
}

// The geometry's name lists and chunk into the record: a code. `handles`: make the graphics
// objects and constant ids the geometry needs (the loader's thread only).
unsigned IMdlReadGeometry(MdlGeom* geom, HRiff riff, bool handles)
{
    IMdlReadNameChunk(riff, MDL_CHUNK_TEXTURE_PATHS, &geom->texturePaths);
    IMdlReadNameChunk(riff, MDL_CHUNK_AMAT_PATHS, &geom->amatPaths);
    return IMdlReadVersioned(riff, MDL_CHUNK_GEOMETRY, [geom, handles](const uint8_t* d, unsigned b)
                             { return IMdlLoadGeometry(geom, d, b, handles); });
}

// Reads the skeleton, then loads the files it borrows. Each failure takes the same way out: log,
// reset the record, put back the default cylinders and return a nonzero code, which makes
// MdlLoadModelFile try once more.
unsigned IMdlLoadSkeleton(MdlSkel* s, const char16_t* name, HRiff riff)
{
    const unsigned code = IMdlReadSkeleton(s, riff);
    if (code)
    {
        IMdlLogFailure(name, code);
        MdlRecordReset(s);
        IMdlDefaultCylinders(s);
        return code;
    }
    for (unsigned i = 0; i < s->borrowedNames.Count(); ++i)
    {
        const char16_t* borrowed = s->borrowedNames.Get(i);
        char16_t path[MAX_PATH];
        if (ExtractArchiveFileId(borrowed, nullptr))
            StrCopy(path, borrowed, MAX_PATH);
        else
        {
            // A relative name joined to the model's folder; anything else is damage.
            char16_t folder[MAX_PATH];
            PathRemoveFilename(folder, name, MAX_PATH);
            // The 2 leaves room for a separator and the closing zero, so two lengths that add up
            // to MAX_PATH - 2 still fit.
            if (!PathIsRelative(borrowed) || StrLen(folder) + StrLen(borrowed) + 2 > MAX_PATH)
            {
                IMdlLogFailure(name, MDL_LOAD_LEFT_OVER);
                MdlRecordReset(s);
                IMdlDefaultCylinders(s);
                return MDL_LOAD_LEFT_OVER;
            }
            PathAddFilename(path, folder, borrowed, MAX_PATH);
        }
        MdlSkel* kin = nullptr;
        // Only the skeleton is asked for, so the borrowed file's geometry is not loaded and its
        // file is closed inside the call.
        MdlLoadModelFile(path, nullptr, &kin, nullptr);
        if (!kin || !kin->IsValid())
        {
            IMdlLogFailure(name, MDL_LOAD_BORROWED_EMPTY);
            MdlRecordReset(s);
            IMdlDefaultCylinders(s);
            return MDL_LOAD_LEFT_OVER;
        }
        // The loader hands out records without a reference, so one is taken here for as long as
        // `kin` points at the record.
        MdlRecordAddRef(kin);
        s->kin[i] = kin;
    }
    return MDL_LOAD_OK;
}

} // namespace

void MdlLoadForget(MdlRecord* record)
{
    // Records made by MdlLoadCheck are not put in the cache, so the link is tested before removal.
    if (record->cacheLink.m_linkToFull.IsLinked())
        IMdlCache().Remove(record);
}

bool MdlLoadIsCached(unsigned kind, const char16_t* name)
{
    return IMdlCacheFind(kind, name) != nullptr;
}

HFile MdlLoadOpenFile(const char16_t* name, unsigned flags)
{
    const uint32_t fileId = ExtractArchiveFileId(name, nullptr);
    if (!fileId)
        return FileOpen(name, flags, nullptr);
    HFile file = FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_EXPANDED, flags, nullptr);
    if (!file && !(flags & FILE_OPEN_WRITE) && IMdlBloatFromPacked(fileId))
        file = FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_EXPANDED, flags, nullptr);
    return file;
}

void MdlLoadModelFile(const char16_t* name, MdlGeom** geometrySlot, MdlSkel** skeletonSlot, HFile* fileSlot)
{
    if (fileSlot)
        *fileSlot = HFile();
    // These two stay null for records found in the cache; only a record made by this call is
    // filled below.
    MdlGeom* geom = nullptr;
    MdlSkel* skel = nullptr;
    if (geometrySlot)
    {
        *geometrySlot = static_cast<MdlGeom*>(IMdlCacheFind(MDL_RECORD_GEOMETRY, name));
        if (!*geometrySlot)
        {
            geom = *geometrySlot = MdlGeometryRecordCreate(name);
            // Added before the file is opened, so a missing or damaged file leaves an empty record
            // that later calls find.
            IMdlCache().Add(geom, StrHashI(name));
        }
    }
    if (skeletonSlot)
    {
        *skeletonSlot = static_cast<MdlSkel*>(IMdlCacheFind(MDL_RECORD_SKELETON, name));
        if (!*skeletonSlot)
        {
            skel = *skeletonSlot = MdlSkeletonRecordCreate(name);
            IMdlCache().Add(skel, StrHashI(name));
        }
    }
    // With nothing new to fill the file is not opened, and a caller that asked for it gets the
    // null handle set above.
    if (!geom && !skel)
        return;

    const uint32_t fileId = ExtractArchiveFileId(name, nullptr);
    HFile opened = MdlLoadOpenFile(name, FILE_OPEN_READ);
    if (!opened)
        return;
    MdlOpenFile f;
    if (!f.Open(opened))
    {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        FileGetDisplayName(name, display, FILE_DISPLAY_NAME_CHARS);
        LogMsg(LOG_ERROR, "Model: invalid model file '%S'", display);
        f.Close();
    }
    else
    {
        if (skel && IMdlLoadSkeleton(skel, name, f.riff))
        {
            // Once: expand the file again and read the new stream.
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            FileGetDisplayName(name, display, FILE_DISPLAY_NAME_CHARS);
            LogMsg(LOG_PERF, "Model: rebloating '%S'", display);
            MdlRecordReset(skel);
            f.Close();
            if (fileId && IMdlBloatFromPacked(fileId))
            {
                if (HFile reopened = FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr))
                {
                    HandleClose(f.file);
                    f.file = reopened;
                }
            }
            // A loose file, or one that could not be expanded again, is read a second time through
            // the handle it already has. A second skeleton failure is final and leaves the record
            // reset.
            if (!f.Open(f.file))
                f.Close();
            else
                IMdlLoadSkeleton(skel, name, f.riff);
        }
        // The riff is null when the second Open failed, and the geometry then stays empty.
        if (geom && f.riff)
        {
            const unsigned code = IMdlReadGeometry(geom, f.riff, true);
            if (code)
            {
                IMdlLogFailure(name, code);
                MdlRecordReset(geom);
            }
            // Set after a possible reset, so that a loose file's record carries the flag even when
            // its geometry was refused.
            if (!fileId)
                geom->geometryFlags |= MODEL_GEOMETRY_FLAG_LOOSE;
        }
        // A small model, or a flat one, is not drawn as an impostor.
        MdlGeom* shown = geometrySlot ? *geometrySlot : nullptr;
        // Judged only when the skeleton is new, though its geometry may come from the cache.
        if (skel && shown && shown->geosets.Count() && (skel->skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
        {
            uint64_t indices = 0;
            for (const MdlGeoset& g : shown->geosets)
                indices += g.hdr.indexCounts[2];
            const unsigned sum = shown->streakEmitters.Count() + shown->lightningSystems.Count() +
                                 shown->cloths.Count() + shown->clouds.Count() + shown->geosets.Count();
            // Counts the indices of the last detail level. One geoset with 299 indices and no
            // effects is small; with 300 indices, or with a cloth beside it, it is not.
            const bool small = indices < MDL_IMPOSTOR_MIN_INDICES && sum <= 1;
            if (small || skel->cylinders[0].top - skel->cylinders[0].bottom < MDL_IMPOSTOR_MIN_HEIGHT)
                skel->skeletonFlags &= ~MODEL_SKELETON_FLAG_IMPOSTOR;
        }
        f.Close();
    }
    if (fileSlot)
        *fileSlot = f.file;
    else if (f.file)
        HandleClose(f.file);
}

void MdlLoadCheck(HRiff expanded, unsigned* skeletonCode, unsigned* geometryCode)
{
    // Scratch records, kept out of the cache and destroyed at once. Borrowed files are not loaded,
    // and the false below keeps graphics objects from being made.
    MdlSkel* s = MdlSkeletonRecordCreate(u"");
    *skeletonCode = IMdlReadSkeleton(s, expanded);
    MdlRecordDestroy(s);
    MdlGeom* g = MdlGeometryRecordCreate(u"");
    *geometryCode = IMdlReadGeometry(g, expanded, false);
    MdlRecordDestroy(g);
}

void MdlLoadResetForTests()
{
    THash<MdlRecord, MdlRecordKey>& cache = IMdlCache();
    // The head is fetched anew each time because destroying a record has to unlink it, which is
    // also what ends the loop.
    while (MdlRecord* record = cache.Head())
    {
        record->refs = 0;
        MdlRecordDestroy(record);
    }
}
