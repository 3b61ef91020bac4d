// The File API: handles over loose files, archives and files inside archives.
#include "Base/Rtl/Exe/File.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"

#include <atomic>

namespace
{

// Puts one kind of object behind every handle: a loose file, an archive, or a stream inside an
// archive. Exactly one of m_archive and m_standalone is set, and m_fileId is 0 for an archive
// itself. Names that decode to a file id go to the archives, other paths to the disk. Without an
// archive handle, lookups try the default archive first and then the added ones, whereas writes
// and deletes by id use the default archive alone. Both registrations are plain pointers, which
// the destructor withdraws.
class CFile : public CRefObject
{
public:
    ~CFile() override;

    CExeArchive* m_archive = nullptr;
    CExeFile* m_standalone = nullptr;
    uint32_t m_fileId = 0;
    uint8_t m_stream = 0;
    // The open flags. Reads, locks and writes assert against them, and files opened from an
    // archive may not ask for more access than the archive has.
    unsigned m_flags = 0;
    // The hold on the archive stream. It stays null on a write-only handle until the first write
    // fills it.
    CExeStream* m_opened = nullptr;
    // Locks not yet undone; it must be 0 when the object is destroyed.
    int32_t m_lockCount = 0;
};

// Held without a reference, so closing the archive's last handle clears it through the destructor.
CFile* s_defaultArchive = nullptr;
std::atomic<FileArrivalProc> s_arrivalProc{nullptr}; // set by the downloader, read by readers
// Archives in the order they were added, also without references. Being a local static, the list
// is built at its first use.
TArray<CFile*>& IAdded()
{
    static TArray<CFile*> s_added;
    return s_added;
}

CFile::~CFile()
{
    ASSERT_TEXT(!m_lockCount, "!m_lockCount");
    if (s_defaultArchive == this)
    {
        ASSERT_TEXT(PropIsDefault(), "PropIsDefault()");
        s_defaultArchive = nullptr;
    }
    TArray<CFile*>& added = IAdded();
    for (unsigned i = 0; i < added.Count(); ++i)
    {
        if (added[i] == this)
        {
            ASSERT_TEXT(PropIsDefault(), "PropIsDefault()");
            // Keeps the order of the rest, since lookups depend on which archive was added last.
            added.DeleteOrdered(i);
            break;
        }
    }
    if (m_archive)
    {
        // Only a stream handle has a stream to close, and that must happen while this object still
        // holds its archive reference.
        if (m_fileId)
            ExeFileStreamClose(m_archive, m_fileId, m_stream, &m_opened);
        ExeFileArchiveRelease(m_archive);
    }
    else if (m_standalone)
        ExeFileRelease(m_standalone);
}

// Asserts that the handle is valid and that its object is either archive-based or a loose file, so
// callers may test just one of the two pointers.
CFile* IGet(HFile file)
{
    CFile* object = static_cast<CFile*>(HandleGetObject(file));
    ASSERT_TEXT(object, "filePtr");
    ASSERT_TEXT((object->m_archive != nullptr) != (object->m_standalone != nullptr),
                "(m_archive != NULL) != (m_standalone != NULL)");
    return object;
}

// A null handle gives null, which most callers take as the default archive. A handle to a file
// inside an archive is refused by the m_fileId test.
CFile* IGet(HArchive archive)
{
    if (!archive)
        return nullptr;
    CFile* object = static_cast<CFile*>(HandleGetObject(archive));
    ASSERT_TEXT(object && object->m_archive && !object->m_fileId, "archivePtr");
    return object;
}

// Lets the caller write an error code without testing for null, and clears any old code first. The
// dummy must live as long as the slot is used.
unsigned* IErrorSlot(unsigned* error, unsigned* dummy)
{
    unsigned* slot = error ? error : dummy;
    *slot = FILE_SUCCESS;
    return slot;
}

// `full` must have room for MAX_PATH characters.
bool IMakeFull(const char16_t* path, char16_t* full)
{
    return PathFromString(full, path, MAX_PATH) != 0;
}

// Opens a loose file or an archive by its path, made full, into a new file object; `open`
// takes the full path and the error slot and gives the opened object or null.
template <typename H, typename T, typename Open>
H IOpenPath(const char16_t* path, unsigned flags, unsigned* error, T* CFile::*slot, Open open)
{
    unsigned dummy;
    error = IErrorSlot(error, &dummy);
    char16_t full[MAX_PATH];
    if (!IMakeFull(path, full))
    {
        *error = FILE_ERROR_BAD_PATH;
        return H();
    }
    T* opened = open(full, error);
    if (!opened)
        return H();
    // Created only after the open succeeded, so no object exists with both pointers null.
    CFile* file = new CFile;
    file->*slot = opened;
    file->m_flags = flags;
    return HandleCreate<H>(file);
}

// Gives a null handle when the stream cannot be opened and sets no error, so FileOpenArchiveId can
// go on to the next archive.
HFile ITryOpen(CFile* source, uint32_t fileId, unsigned stream, unsigned flags)
{
    CExeStream* opened = nullptr;
    if (!ExeFileStreamOpen(source->m_archive, fileId, stream, flags, &opened))
        return HFile();
    ASSERT_TEXT(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags),
                "!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags)");
    CFile* file = new CFile;
    file->m_archive = source->m_archive;
    // The file's own reference, which keeps the archive alive even if its handle is closed first.
    ExeFileArchiveAddRef(source->m_archive);
    file->m_fileId = fileId;
    file->m_stream = (uint8_t)stream;
    file->m_flags = flags;
    file->m_opened = opened;
    return HandleCreate<HFile>(file);
}

} // namespace

// Writes the id as two characters, low part first, each offset by FILE_ARCHIVE_NAME_BASE so
// neither is a terminator. Id 1 gives the base twice, and id FILE_ARCHIVE_NAME_RANGE + 1 gives the
// base and then the base plus one. Id 0 has no name. `out` needs three characters.
void FileMakeArchivePath(uint32_t fileId, char16_t* out)
{
    ASSERT_TEXT(fileId, "fileId");
    out[0] = (char16_t)((fileId - 1) % FILE_ARCHIVE_NAME_RANGE + FILE_ARCHIVE_NAME_BASE);
    out[1] = (char16_t)((fileId - 1) / FILE_ARCHIVE_NAME_RANGE + FILE_ARCHIVE_NAME_BASE);
    out[2] = 0;
}

// Adds a third character for a stream other than 0, so `out` needs four. Stream 5 becomes 0x105;
// only the low 8 bits are kept. Stream 0 has the same name as the plain id.
void FileMakeArchiveStreamPath(uint32_t fileId, unsigned stream, char16_t* out)
{
    FileMakeArchivePath(fileId, out);
    if (stream)
    {
        out[2] = (char16_t)(0x100 | (stream & 0xFF));
        out[3] = 0;
    }
}

// Undoes the two functions above and returns 0 for any text that is not such a name. *stream is 0
// in that case too.
uint32_t ExtractArchiveFileId(const char16_t* text, unsigned* stream)
{
    if (stream)
        *stream = 0;
    // The tests run left to right, so an empty string ends at its first character and nothing past
    // the terminator is read.
    if (!text || text[0] < FILE_ARCHIVE_NAME_BASE || text[1] < FILE_ARCHIVE_NAME_BASE)
        return 0;
    unsigned streamNumber = 0;
    if (text[2])
    {
        // A third character must be a stream mark and the last one; anything longer is an ordinary
        // path.
        if (text[2] < 0x100 || text[3])
            return 0;
        streamNumber = text[2] & 0xFF;
    }
    // 0xFF00FF has to equal FILE_ARCHIVE_NAME_BASE * (FILE_ARCHIVE_NAME_RANGE + 1) - 1 for this to
    // reverse FileMakeArchivePath, so the three values change together.
    const uint32_t fileId =
        (uint32_t)text[0] + (uint32_t)text[1] * FILE_ARCHIVE_NAME_RANGE - 0xFF00FF;
    if (!fileId)
        return 0;
    if (stream)
        *stream = streamNumber;
    return fileId;
}

// An id name is shown as a hexadecimal number, since its raw characters mean nothing to a reader.
// A null name gives an empty string.
void FileGetDisplayName(const char16_t* name, char16_t* out, unsigned outChars)
{
    if (const uint32_t fileId = ExtractArchiveFileId(name, nullptr))
        StrPrintf(out, outChars, u"%#08x", fileId);
    else
        StrCopy(out, name ? name : u"", outChars);
}

HFile FileOpenArchiveId(HArchive archive, uint32_t fileId, unsigned stream, unsigned flags,
                        unsigned* error)
{
    unsigned dummy;
    error = IErrorSlot(error, &dummy);
    CFile* source = archive ? IGet(archive) : s_defaultArchive;
    // The added archives are searched only for a read without a given archive. A write must not
    // land in one of them merely because it holds the id.
    const bool search = !archive && !(flags & FILE_OPEN_WRITE);
    ASSERT_TEXT(source || search, "archivePtr");
    ASSERT_TEXT(fileId, "fileId");
    if (source)
        if (HFile file = ITryOpen(source, fileId, stream, flags))
            return file;
    if (search)
    {
        const TArray<CFile*>& added = IAdded();
        // Newest first, so an archive added later overrides the earlier ones.
        for (unsigned i = added.Count(); i-- > 0;)
            if (HFile file = ITryOpen(added[i], fileId, stream, flags))
                return file;
    }
    *error = FILE_ERROR_NOT_FOUND;
    return HFile();
}

HFile FileOpenId(uint32_t fileId, unsigned flags, unsigned* error)
{
    return FileOpenArchiveId(HArchive(), fileId, 0, flags, error);
}

HFile FileOpen(const char16_t* path, unsigned flags, unsigned* error)
{
    ASSERT_TEXT(path, "path");
    unsigned stream;
    // A path that decodes to an id is looked up in the archives and does not fall back to the
    // disk.
    if (const uint32_t fileId = ExtractArchiveFileId(path, &stream))
        return FileOpenArchiveId(HArchive(), fileId, stream, flags, error);
    return IOpenPath<HFile>(path, flags, error, &CFile::m_standalone,
                            [flags](const char16_t* full, unsigned* error)
                            { return ExeFileOpen(full, flags, error); });
}

HArchive FileOpenArchive(const char16_t* path, unsigned flags, unsigned* error,
                         ArchiveProgressProc progress)
{
    ASSERT_TEXT(path, "path");
    // An archive must be a file on disk, not one stored inside another archive.
    ASSERT_TEXT(!ExtractArchiveFileId(path, nullptr), "!ExtractArchiveFileId(path, nullptr)");
    return IOpenPath<HArchive>(path, flags, error, &CFile::m_archive,
                               [flags, progress](const char16_t* full, unsigned* error)
                               { return ExeFileArchiveOpen(full, flags, error, progress); });
}

void FileAddArchive(HArchive archive)
{
    ASSERT_TEXT(PropIsDefault(), "PropIsDefault()");
    IAdded().Add(IGet(archive));
}

// A null handle clears the default.
void FileSetDefaultArchive(HArchive archive)
{
    ASSERT_TEXT(PropIsDefault(), "PropIsDefault()");
    s_defaultArchive = IGet(archive);
}

void FileSetArrivalProc(FileArrivalProc proc)
{
    // Pairs with the acquire load in FileMayArrive, so a reader that sees the proc also sees what
    // was written before it was set.
    s_arrivalProc.store(proc, std::memory_order_release);
}

int FileMayArrive(uint32_t fileId)
{
    const FileArrivalProc proc = s_arrivalProc.load(std::memory_order_acquire);
    // With no proc set, any file counts as one that may arrive.
    return proc ? proc(fileId) : 1;
}

int FileIsReady(HFile handle)
{
    CFile* file = IGet(handle);
    ASSERT_TEXT(file->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    if (file->m_standalone)
        return ExeFileIsReady(file->m_standalone);
    return ExeFileStreamIsReady(file->m_archive, file->m_fileId, file->m_stream, file->m_opened);
}

// Each call needs its own FileUnlockData. For a loose file and an archive stream alike the data
// stays locked until then.
void* FileLockData(HFile handle, unsigned* bytes)
{
    CFile* file = IGet(handle);
    ASSERT_TEXT(file->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    ASSERT_TEXT(bytes, "bytes");
    ++file->m_lockCount;
    if (file->m_standalone)
        return ExeFileLock(file->m_standalone, bytes);
    ASSERT_TEXT(file->m_fileId, "m_fileId");
    return ExeFileStreamLock(file->m_archive, file->m_fileId, file->m_stream, file->m_opened,
                             bytes);
}

const char16_t* FileLockText(HFile handle, unsigned* bytes)
{
    unsigned raw = 0;
    // Goes through FileLockData, so it adds to the handle's lock count and must be undone as well.
    void* data = FileLockData(handle, &raw);
    return ExeFileLockText(data, raw, bytes);
}

// The buffer is found from the pointer alone, so pass the one the lock gave. The handle serves
// only for its count and flags.
void FileUnlockData(HFile handle, const void* data)
{
    CFile* file = IGet(handle);
    ASSERT_TEXT(file->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    ASSERT_TEXT(data, "data");
    ASSERT_TEXT(file->m_lockCount > 0, "m_lockCount");
    --file->m_lockCount;
    ExeFileUnlock(data);
}

void FileWrite(HFile handle, const void* data, unsigned bytes)
{
    CFile* file = IGet(handle);
    ASSERT_TEXT(file->m_flags & FILE_OPEN_WRITE, "m_flags & FILE_OPEN_WRITE");
    ASSERT_TEXT(data || !bytes, "data");
    if (file->m_standalone)
        ExeFileWrite(file->m_standalone, data, bytes,
                     (file->m_flags & FILE_OPEN_ORDERED_WRITE) != 0);
    else
    {
        ASSERT_TEXT(file->m_fileId, "m_fileId");
        // The 0 asks for compression where it saves space. The first write on a write-only handle
        // fills m_opened, and later ones reuse that stream.
        ExeFileStreamWrite(file->m_archive, file->m_fileId, file->m_stream, data, bytes, 0,
                           &file->m_opened);
    }
}

// A file inside an archive has no time of its own here and reports the archive's.
uint64_t FileGetWriteTime(HFile handle)
{
    CFile* file = IGet(handle);
    return file->m_standalone ? ExeFileGetWriteTime(file->m_standalone)
                              : ExeFileArchiveGetWriteTime(file->m_archive);
}

uint64_t FileGetWriteTime(HArchive handle)
{
    return ExeFileArchiveGetWriteTime(IGet(handle)->m_archive);
}

CExeArchive* FileGetExeObject(HArchive archive)
{
    CFile* file = IGet(archive);
    ASSERT_TEXT(file, "archivePtr");
    return file->m_archive;
}

// One of the two outputs is null. No reference is added, so the pointer is good only while the
// handle keeps the object alive.
void FileGetExeObject(HFile handle, CExeArchive** archive, CExeFile** standalone)
{
    CFile* file = IGet(handle);
    *archive = file->m_archive;
    *standalone = file->m_standalone;
}

int FileDelete(const char16_t* path, unsigned* error)
{
    ASSERT_TEXT(path, "path");
    unsigned dummy;
    error = IErrorSlot(error, &dummy);
    // An id name deletes from the default archive only. Its stream part is ignored, as the
    // deletion is by file id.
    if (const uint32_t fileId = ExtractArchiveFileId(path, nullptr))
    {
        if (s_defaultArchive && ExeFileDelete(s_defaultArchive->m_archive, fileId))
            return 1;
        *error = FILE_ERROR_NOT_FOUND;
        return 0;
    }
    char16_t full[MAX_PATH];
    if (!IMakeFull(path, full))
    {
        *error = FILE_ERROR_BAD_PATH;
        return 0;
    }
    return ExeFileDeletePath(full, error);
}

int FileHasDefaultArchive()
{
    return s_defaultArchive != nullptr;
}

// A null handle means the default archive, and with none set the answer is 0.
int FileDeleteId(HArchive archive, uint32_t fileId)
{
    CFile* source = archive ? IGet(archive) : s_defaultArchive;
    if (!source)
        return 0;
    return ExeFileDelete(source->m_archive, fileId);
}

// A given archive is the only one asked. Otherwise the default comes first and then the added
// ones, newest first, as in FileOpenArchiveId.
int FileIdExists(HArchive archive, uint32_t fileId, unsigned stream)
{
    if (archive)
        return ExeFileIdExists(IGet(archive)->m_archive, fileId, stream);
    if (s_defaultArchive && ExeFileIdExists(s_defaultArchive->m_archive, fileId, stream))
        return 1;
    const TArray<CFile*>& added = IAdded();
    for (unsigned i = added.Count(); i-- > 0;)
        if (ExeFileIdExists(added[i]->m_archive, fileId, stream))
            return 1;
    return 0;
}

int FileNameIdExists(HArchive archive, const char16_t* archiveName)
{
    unsigned stream;
    const uint32_t fileId = ExtractArchiveFileId(archiveName, &stream);
    // A name that is not an id gives 0, even if a loose file of that name exists.
    return fileId ? FileIdExists(archive, fileId, stream) : 0;
}

// Returns 1 from the first archive that knows the id; the range covers that archive's links alone.
int FileGetLinkRange(HArchive archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest)
{
    ASSERT_TEXT(lowest, "lowestFileId");
    ASSERT_TEXT(highest, "highestFileId");
    if (archive)
        return ExeFileGetLinkRange(IGet(archive)->m_archive, fileId, lowest, highest);
    if (s_defaultArchive &&
        ExeFileGetLinkRange(s_defaultArchive->m_archive, fileId, lowest, highest))
        return 1;
    for (CFile* added : IAdded())
        if (ExeFileGetLinkRange(added->m_archive, fileId, lowest, highest))
            return 1;
    return 0;
}

void FileSetAutoFlush(HArchive archive, int on)
{
    CFile* source = archive ? IGet(archive) : s_defaultArchive;
    ASSERT_TEXT(source, "archivePtr");
    ExeFileSetAutoFlush(source->m_archive, on);
}

void FileOnCrash()
{
    MemSkipLeakReport();
}
