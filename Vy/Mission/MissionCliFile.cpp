// Whole archive files of the mission client (the resume record and the manifest record).
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Vy/Mission/MissionCliLocal.h"

namespace
{
// While non-null it takes over MissionCliFileWrite alone; reads and deletes still go to the
// archive.
MissionFileWriteProc s_writer;
} // namespace

void MissionCliSetFileWriter(MissionFileWriteProc proc)
{
    s_writer = proc;
}

bool MissionCliFileRead(uint32_t fileId, std::vector<uint8_t>* out)
{
    out->clear();
    unsigned error = 0;
    HFile file = FileOpenId(fileId, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    unsigned bytes = 0;
    const void* data = FileLockData(file, &bytes);
    // A file that opens but holds no data still answers true with an empty vector, so callers have
    // to check the size, as MissionCliResumeParse does.
    if (data && bytes)
        out->assign((const uint8_t*)data, (const uint8_t*)data + bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    return true;
}

bool MissionCliFileWrite(uint32_t fileId, const void* data, unsigned bytes)
{
    if (s_writer)
        return s_writer(fileId, data, bytes);
    if (!FileHasDefaultArchive())
        return false;
    unsigned error = 0;
    HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    FileWrite(file, data, bytes);
    HandleClose(file);
    return true;
}

void MissionCliFileDelete(uint32_t fileId)
{
    // An id that does not exist is passed over, so callers need not know whether the file was ever
    // written.
    if (FileIdExists(HArchive{}, fileId, 0))
        FileDeleteId(HArchive{}, fileId);
}
