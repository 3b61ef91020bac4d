// The texture file cache shared by 2D and cube loading: one entry per (name, mipmaps) pair,
// asynchronous reads through the File API, polling within a per-frame byte budget, and the load
// failure reports.
#include "Engine/Gr/GrTextureLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cstdio>

bool IGrTextureFileKey::operator==(const IGrTextureFileKey& other) const
{
    return !StrCmpI(m_name, other.m_name) && m_mipKey == other.m_mipKey;
}

IGrTextureFiles::IGrTextureFiles(const char* kindText)
    : pending(LinkOffsetOf(&CIGrTextureFile::m_pendingLink)), kind(kindText)
{
    cache.Init(LinkOffsetOf(&CIGrTextureFile::m_hashLink), 8);
}

void IGrTextureFiles::Reset()
{
    ASSERT(!cache.Head());
    ASSERT(pending.IsEmpty());
    frame = 0;
}

CIGrTextureFile* IGrTextureFileFind(IGrTextureFiles* set, const char16_t* name, uint32_t mipKey)
{
    const IGrTextureFileKey key = {name, mipKey};
    return set->cache.Find(StrHash(name) ^ mipKey, key);
}

CIGrTextureFile* IGrTextureFileCreate(IGrTextureFiles* set, const char16_t* name, uint32_t mipKey,
                                      CIGrTextureData* data)
{
    CIGrTextureFile* file = new CIGrTextureFile();
    file->m_name = StrDup(name);
    file->m_mipKey = mipKey;
    file->m_set = set;
    file->m_lastPollFrame = set->frame;
    file->m_data = data;
    set->cache.Add(file, StrHash(name) ^ mipKey);
    set->pending.Link(file, LIST_LINK_BEFORE);
    return file;
}

void IGrTextureFileDestroy(CIGrTextureFile* file)
{
    if (file->m_file)
        HandleClose(file->m_file);
    file->m_file = HFile();
    IGrTextureFileLeaveCache(file);
    file->m_pendingLink.Unlink();
    MemFree((void*)file->m_name);
    delete file;
}

void IGrTextureFilesClose(IGrTextureFiles* set)
{
    for (CIGrTextureFile* file = set->pending.Head(); file; file = set->pending.Next(file))
        if (file->m_file)
        {
            HandleClose(file->m_file);
            file->m_file = HFile();
        }
}

void IGrTextureFileLeaveCache(CIGrTextureFile* file)
{
    if (file->m_hashLink.m_linkToFull.IsLinked())
        file->m_set->cache.Remove(file);
}

bool IGrTextureFileIsPending(const CIGrTextureFile* file)
{
    return file->m_pendingLink.IsLinked();
}

void IGrTextureFileMakePending(CIGrTextureFile* file)
{
    file->m_set->pending.Link(file, LIST_LINK_BEFORE);
}

void IGrTextureReportLoadFailure(IGrTextureFiles* set, CIGrTextureData* data, const char16_t* name,
                                 const char* what)
{
    const uint32_t fileId = ExtractArchiveFileId(name, nullptr);
    if (fileId)
    {
        char text[16];
        snprintf(text, sizeof(text), "%#08x", fileId);
        LogMsg(LOG_ERROR, "%s '%s' %s", set->kind, text, what);
    }
    else
        LogMsg(LOG_ERROR, "%s '%S' %s", set->kind, name, what);
    data->m_valid = 0;
    data->SetPlaceholder();
}

int IGrTextureFilePoll(CIGrTextureFile* file, int force, uint32_t* byteCounter)
{
    if (!IGrTextureFileIsPending(file))
        return 1;
    IGrTextureFiles* set = file->m_set;
    if (!file->m_file)
    {
        file->m_file = FileOpen(file->m_name, FILE_OPEN_READ, nullptr);
        if (!file->m_file)
        {
            // An archive file that has not arrived yet is looked for again at the next poll, for
            // as long as it may still come; one that cannot is missing.
            const uint32_t fileId = ExtractArchiveFileId(file->m_name, nullptr);
            if (fileId && FileMayArrive(fileId))
                return 1;
            IGrTextureReportLoadFailure(set, file->m_data, file->m_name, "file not found");
            return 0;
        }
        set->pending.Link(file, LIST_LINK_BEFORE);
    }
    if (!force && !FileIsReady(file->m_file))
        return 1;

    unsigned bytes = 0;
    void* contents = FileLockData(file->m_file, &bytes);
    if (byteCounter)
        *byteCounter += bytes;
    CIGrTextureData* data = file->m_data;
    void** bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    const int result = data->Decode(bytes, contents, &bits, &format, &dims, &levels);
    ASSERT_TEXT(result == (bits != nullptr), "result == (bits != NULL)");
    FileUnlockData(file->m_file, contents);
    HandleClose(file->m_file);
    file->m_file = HFile();
    file->m_pendingLink.Unlink();

    if (!bits)
        IGrTextureReportLoadFailure(set, data, file->m_name, "format unrecognized");
    else if (dims.x < 4 || dims.y < 4)
    {
        MemFree(bits);
        IGrTextureReportLoadFailure(set, data, file->m_name, "dimensions too small");
    }
    else if (!MathIsPow2(dims.x) || !MathIsPow2(dims.y))
    {
        MemFree(bits);
        IGrTextureReportLoadFailure(set, data, file->m_name, "dimensions not a power of two");
    }
    else
        data->AdoptFileBits(bits, format, dims, levels);
    return 1;
}

void IGrTextureFileFirstPoll(CIGrTextureFile* file)
{
    if (IGrTextureFilePoll(file, 0, nullptr))
    {
        CIGrTextureData* data = file->m_data;
        ASSERT_TEXT(!data->m_file, "!m_file");
        data->m_file = file;
    }
    else
        IGrTextureFileDestroy(file);
}

void IGrTextureFilesFrameUpdate(IGrTextureFiles* set)
{
    ++set->frame;
    uint32_t bytes = 0;
    while (CIGrTextureFile* file = set->pending.Head())
    {
        if (set->frame - file->m_lastPollFrame < GR_TEXTURE_FILE_POLL_FRAMES)
            break;
        file->m_lastPollFrame = set->frame;
        set->pending.Link(file, LIST_LINK_BEFORE);
        // A file not found (a plain file gone since it was first opened, for a reload of released
        // bits, or an archive file that can no longer come) is reported and leaves the list and
        // the cache with its data a placeholder, instead of stopping the program: a later request
        // for the name tries again.
        if (!IGrTextureFilePoll(file, 0, &bytes))
        {
            file->m_pendingLink.Unlink();
            IGrTextureFileLeaveCache(file);
        }
        if (bytes >= GR_TEXTURE_FILE_FRAME_BYTES)
            break;
    }
}

void IGrTextureFileForce(CIGrTextureData* data)
{
    CIGrTextureFile* file = data->m_file;
    if (file && file->m_file && !data->m_ready)
        IGrTextureFilePoll(file, 1, nullptr);
}
