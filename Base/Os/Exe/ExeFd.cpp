/*
 * Loops over write, read and mkdir that finish the whole job or stop at the first real error.
 * Failures are told through errno, a short count or a returned errno value.
 */
#include "Base/Os/Exe/ExeFd.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool ExeFdWriteAll(int fd, const void* data, size_t bytes)
{
    const uint8_t* p = (const uint8_t*)data;
    while (bytes)
    {
        const ssize_t n = write(fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (!n)
                errno = ENOSPC;
            return false;
        }
        p += n;
        bytes -= (size_t)n;
    }
    return true;
}

size_t ExeFdReadAll(int fd, void* buffer, size_t bytes)
{
    uint8_t* p = (uint8_t*)buffer;
    size_t done = 0;
    while (done < bytes)
    {
        const ssize_t n = read(fd, p + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    return done;
}

int ExeMakeFolders(const char* native, unsigned mode)
{
    char path[PATH_MAX];
    const size_t length = strlen(native);
    if (!length)
        return ENOENT;
    if (length >= sizeof(path))
        return ENAMETOOLONG;
    memcpy(path, native, length + 1);
    // Starting at the second character keeps a leading slash from being cut to an empty path;
    // "/a/b" makes "/a", then "/a/b".
    for (char* p = path + 1;; ++p)
    {
        if (*p && *p != '/')
            continue;
        const char saved = *p;
        *p = 0;
        // EEXIST also comes back for a plain file, so the stat after the loop decides whether the
        // last component is a folder.
        if (mkdir(path, (mode_t)mode) && errno != EEXIST)
            return errno;
        if (!saved)
            break;
        *p = saved;
    }
    struct stat st;
    if (stat(native, &st))
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}
