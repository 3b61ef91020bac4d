/*
 * Copies the notices out of the archive into a file beside the program. The archive's bytes stay
 * locked while the file on disk is compared with them, and the file is written only when it is
 * missing, cannot be read or differs. The data is unlocked before the handle that it belongs to is
 * closed.
 */
#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Os.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Net/Dll/GcDll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t NOTICES_FILE_ID = 382146;

// Whether the file at path holds exactly these bytes.
bool ISameFile(const char16_t* path, const void* data, unsigned bytes)
{
    const int fd = OsCreateFile(path, O_RDONLY, 0);
    if (fd < 0)
        return false;
    struct stat st;
    bool same = false;
    // Comparing sizes first spares the read: a 5000-byte file cannot match 5200 bytes. A short
    // read also counts as different.
    if (!fstat(fd, &st) && (uint64_t)st.st_size == bytes)
    {
        std::vector<uint8_t> old(bytes);
        same = ExeFdReadAll(fd, old.data(), bytes) == bytes && !memcmp(old.data(), data, bytes);
    }
    close(fd);
    return same;
}
} // namespace

void GcNoticesWrite()
{
    HFile file = FileOpenArchiveId({}, NOTICES_FILE_ID, 0, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    unsigned bytes = 0;
    const void* data = FileLockData(file, &bytes);
    if (data)
    {
        char16_t dir[MAX_PATH], path[MAX_PATH];
        PathGetProgramDir(dir, MAX_PATH);
        PathAddFilename(path, dir, u"THIRD-PARTY-LICENSES.md", MAX_PATH);
        if (!ISameFile(path, data, bytes))
        {
            const int fd = OsCreateFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
            {
                ExeFdWriteAll(fd, data, bytes);
                close(fd);
            }
        }
    }
    FileUnlockData(file, data);
    HandleClose(file);
}
