// The root files: layout, reading and the atomic replacement on writing.
#include "Platform/Registry/RegLocal.h"

#include "Base/Os/Exe/ExeError.h"
#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace
{

constexpr uint8_t REG_MAGIC[4] = {'V', 'R', 'E', 'G'};
constexpr uint32_t REG_VERSION = 1;

// Reads fields off a byte range; every read fails once the range is short.
struct IRegReader
{
    const uint8_t* at;
    const uint8_t* end;

    bool Bytes(void* dst, size_t n)
    {
        // The length is compared with what is left instead of forming at + n, which could point
        // beyond the buffer. A failed read leaves at where it was.
        if ((size_t)(end - at) < n)
            return false;
        memcpy(dst, at, n);
        at += n;
        return true;
    }
    bool U16(uint16_t* v)
    {
        uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        *v = LeLoad16(b);
        return true;
    }
    bool U32(uint32_t* v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        *v = LeLoad32(b);
        return true;
    }
    bool Text(TArray<char16_t>* text)
    {
        // The length is checked against the remaining bytes before anything is allocated. A length
        // of 3 takes 2 + 6 bytes from the file and yields an array of 4, the last being the
        // terminator.
        uint16_t chars;
        if (!U16(&chars) || (size_t)(end - at) < (size_t)chars * 2)
            return false;
        text->SetCount(chars + 1u);
        for (unsigned i = 0; i < chars; ++i)
        {
            (*text)[i] = (char16_t)LeLoad16(at);
            at += 2;
        }
        (*text)[chars] = 0;
        return true;
    }
};

void IPutText(TArray<uint8_t>* out, const TArray<char16_t>& text)
{
    // The array must hold at least its terminator, which is counted but not written: a two-letter
    // name has count 3 and is stored as length 2 and four bytes.
    const unsigned chars = text.Count() - 1;
    LeAppend16(out, (uint16_t)chars);
    for (unsigned i = 0; i < chars; ++i)
        LeAppend16(out, (uint16_t)text[i]);
}

// Owned copies of the paths given to RegSetRootFile; null selects the default that RegGetRootFile
// works out.
const char* s_rootFiles[REG_ROOTS];

mode_t IRegFileMode(RegRoot root)
{
    return root == REG_ROOT_CURRENT_USER ? 0600 : 0644;
}

mode_t IRegFolderMode(RegRoot root)
{
    return root == REG_ROOT_CURRENT_USER ? 0700 : 0755;
}

// Makes the folder of a file with every missing parent; an error number.
uint32_t IRegMakeFolder(const char* file, mode_t mode)
{
    char path[EXE_NATIVE_PATH_BYTES];
    StrCopyAnsi(path, file, sizeof(path));
    char* slash = strrchr(path, '/');
    // A bare file name, or a file directly below "/", has no folder to make.
    if (!slash || slash == path)
        return 0;
    *slash = 0;
    const int error = ExeMakeFolders(path, mode);
    return error ? ExeErrorFromErrno(error) : 0;
}

} // namespace

void RegSetRootFile(RegRoot root, const char* nativePath)
{
    ASSERT_TEXT(root < REG_ROOTS, "root < REG_ROOTS");
    if (s_rootFiles[root])
        MemFree((void*)s_rootFiles[root]);
    // The cache needs no reset here: IRegLoad compares the path as well as the file's state, so
    // another path is decoded afresh.
    s_rootFiles[root] = nativePath ? StrDupAnsi(nativePath) : nullptr;
}

void RegGetRootFile(RegRoot root, char* dst, unsigned dstBytes)
{
    if (s_rootFiles[root])
    {
        StrCopyAnsi(dst, s_rootFiles[root], dstBytes);
        return;
    }
    if (root == REG_ROOT_LOCAL_MACHINE)
    {
        StrCopyAnsi(dst, "/var/lib/Orrendel/Registry", dstBytes);
        return;
    }
    const char* data = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    // A relative XDG_DATA_HOME is passed over in favour of HOME. With neither usable the path is
    // empty, which IRegLoad reads as an empty tree and IRegSave refuses.
    if (data && *data == '/')
        snprintf(dst, dstBytes, "%s/Orrendel/Registry", data);
    else if (home && *home)
        snprintf(dst, dstBytes, "%s/.local/share/Orrendel/Registry", home);
    else
        dst[0] = 0;
}

int IRegNameEqual(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b)
    {
        if (ExePathFoldChar(*a) != ExePathFoldChar(*b))
            return 0;
        // Testing one string for its end is enough, since both characters have just compared
        // equal.
        if (!*a)
            return 1;
    }
}

void IRegEncode(const RegTree& tree, TArray<uint8_t>* bytes)
{
    // Earlier contents of the buffer are dropped. A tree without keys encodes to 12 bytes: magic,
    // version and a zero count.
    bytes->Clear();
    bytes->Append(REG_MAGIC, 4);
    LeAppend32(bytes, REG_VERSION);
    LeAppend32(bytes, tree.keys.Count());
    for (const RegKeyRec& key : tree.keys)
    {
        IPutText(bytes, key.path);
        LeAppend32(bytes, key.values.Count());
        for (const RegValueRec& value : key.values)
        {
            IPutText(bytes, value.name);
            LeAppend32(bytes, value.type);
            LeAppend32(bytes, value.data.Count());
            if (value.data.Count())
                bytes->Append(value.data.Ptr(), value.data.Count());
        }
    }
}

// Returns 0 on the first bad field and may leave the keys decoded so far in the tree, so a caller
// must clear it after a failure, as IRegLoad does.
int IRegDecode(const uint8_t* bytes, size_t size, RegTree* tree)
{
    tree->keys.Clear();
    IRegReader in = {bytes, bytes + size};
    uint8_t magic[4];
    uint32_t version, keyCount;
    if (!in.Bytes(magic, 4) || memcmp(magic, REG_MAGIC, 4) || !in.U32(&version) || version != REG_VERSION ||
        !in.U32(&keyCount))
        return 0;
    // The count sizes no allocation. Each key takes at least 6 bytes (path length and value
    // count), so an overstated count soon runs out of input and fails.
    for (uint32_t k = 0; k < keyCount; ++k)
    {
        RegKeyRec key;
        uint32_t valueCount;
        if (!in.Text(&key.path) || !in.U32(&valueCount))
            return 0;
        for (uint32_t v = 0; v < valueCount; ++v)
        {
            RegValueRec value;
            uint32_t dataBytes;
            if (!in.Text(&value.name) || !in.U32(&value.type) || !in.U32(&dataBytes) || dataBytes > REG_MAX_DATA_BYTES ||
                (size_t)(in.end - in.at) < dataBytes)
                return 0;
            value.data.Append(in.at, dataBytes);
            in.at += dataBytes;
            key.values.Add(std::move(value));
        }
        tree->keys.Add(std::move(key));
    }
    // Bytes left over after the last key make the file damaged too.
    return in.at == in.end;
}

namespace
{

// The tree decoded last for a root and the state of the file it came from.
struct IRegCached
{
    char file[EXE_NATIVE_PATH_BYTES] = "";
    struct stat st = {};
    // False forces the next IRegLoad to read the file again, whatever its state says.
    bool valid = false;
    RegTree tree;
};

IRegCached& IRegCacheOf(RegRoot root)
{
    static IRegCached s_cached[REG_ROOTS];
    return s_cached[root];
}

bool IRegSameState(const struct stat& a, const struct stat& b)
{
    // A replacement by rename shows in the inode; the change time also catches an edit whose
    // modification time was set back.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool IRegBefore(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void IRegRemember(IRegCached* cache, const char* file, const struct stat& st)
{
    StrCopyAnsi(cache->file, file, sizeof(cache->file));
    cache->st = st;
    // Files are stamped from the coarse clock: a file changed within its current tick may change
    // again within that tick without any change of its times, so such a state is not trusted.
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // With the clock at 10.004 s, a file stamped 10.004 is not kept and the next load decodes it
    // again; once the clock has moved on, that load can keep it. A stamp in the future is not kept
    // either.
    cache->valid = IRegBefore(st.st_mtim, now) && IRegBefore(st.st_ctim, now);
}

} // namespace

RegTree* IRegLoad(RegRoot root)
{
    IRegCached& cache = IRegCacheOf(root);
    char file[EXE_NATIVE_PATH_BYTES];
    RegGetRootFile(root, file, sizeof(file));
    const int fd = file[0] ? open(file, O_RDONLY | O_CLOEXEC) : -1;
    struct stat st;
    // A file that cannot be opened reads as empty just like a missing one, and the next call tries
    // again.
    if (fd < 0 || fstat(fd, &st))
    {
        if (fd >= 0)
            close(fd);
        cache.valid = false;
        cache.tree.keys.Clear();
        return &cache.tree;
    }
    if (cache.valid && !strcmp(cache.file, file) && IRegSameState(cache.st, st))
    {
        close(fd);
        return &cache.tree;
    }
    TArray<uint8_t> bytes;
    // Checked at 64 bits, before the size is narrowed to unsigned for the buffer.
    const bool tooBig = (uint64_t)st.st_size > REG_MAX_FILE_BYTES;
    if (!tooBig)
    {
        bytes.SetCount((unsigned)st.st_size);
        // The file may have shrunk since fstat, so only the bytes really read are decoded.
        bytes.Trim((unsigned)ExeFdReadAll(fd, bytes.Ptr(), bytes.Count()));
    }
    close(fd);
    if (tooBig || !IRegDecode(bytes.Ptr(), bytes.Count(), &cache.tree))
    {
        LogMsg(LOG_ERROR, "Registry: %s is damaged and reads as empty", file);
        cache.tree.keys.Clear();
    }
    // A damaged file's state is remembered as well, so an unchanged one is not decoded and logged
    // on every call.
    IRegRemember(&cache, file, st);
    return &cache.tree;
}

void IRegForget(RegRoot root)
{
    IRegCacheOf(root).valid = false;
}

uint32_t IRegSave(RegRoot root, const RegTree& tree)
{
    char file[EXE_NATIVE_PATH_BYTES];
    RegGetRootFile(root, file, sizeof(file));
    if (!file[0])
        return EXE_ERROR_PATH_NOT_FOUND;
    if (const uint32_t error = IRegMakeFolder(file, IRegFolderMode(root)))
        return error;
    TArray<uint8_t> bytes;
    IRegEncode(tree, &bytes);

    char temp[EXE_NATIVE_PATH_BYTES + 32];
    // The temporary file lies beside the target because rename works only within one file system;
    // the process id keeps processes from sharing one.
    snprintf(temp, sizeof(temp), "%s.%d.tmp", file, (int)getpid());
    const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, IRegFileMode(root));
    if (fd < 0)
        return ExeErrorFromErrno(errno);
    fchmod(fd, IRegFileMode(root)); // whatever the umask made of it
    uint32_t error = 0;
    if (!ExeFdWriteAll(fd, bytes.Ptr(), bytes.Count()))
        error = ExeErrorFromErrno(errno);
    // The data must reach the disk before the rename, or a crash could leave the registry's name
    // on an incomplete file.
    if (!error && fsync(fd))
        error = ExeErrorFromErrno(errno);
    if (!error && rename(temp, file))
        error = ExeErrorFromErrno(errno);
    // The written file's state, read through the descriptor after the rename (which changes it):
    // a later write by another process is a file of another state.
    IRegCached& cache = IRegCacheOf(root);
    struct stat st;
    // Only the cache's own tree matches what was written. After saving another tree, or after a
    // failure, the cache may differ from the file and is dropped.
    if (!error && &tree == &cache.tree && !fstat(fd, &st))
        IRegRemember(&cache, file, st);
    else
        cache.valid = false;
    close(fd);
    // A successful rename has already used up the temporary name.
    if (error)
        unlink(temp);
    return error;
}

int IRegLockRoot(RegRoot root)
{
    char file[EXE_NATIVE_PATH_BYTES];
    RegGetRootFile(root, file, sizeof(file));
    if (!file[0] || IRegMakeFolder(file, IRegFolderMode(root)))
        return -1;
    char lock[EXE_NATIVE_PATH_BYTES + 8];
    // The lock needs a file of its own: IRegSave replaces the root file, and a lock on the
    // replaced one would not hold off a process opening the new one.
    snprintf(lock, sizeof(lock), "%s.lock", file);
    const int fd = open(lock, O_RDWR | O_CREAT | O_CLOEXEC, IRegFileMode(root));
    if (fd < 0)
        return -1;
    // A signal may interrupt the wait, which then starts again.
    while (flock(fd, LOCK_EX) && errno == EINTR)
        ;
    return fd;
}

void IRegUnlockRoot(int fd)
{
    // Closing the descriptor releases the lock; the lock file itself stays.
    if (fd >= 0)
        close(fd);
}

int IRegRootWritable(RegRoot root)
{
    char file[EXE_NATIVE_PATH_BYTES];
    RegGetRootFile(root, file, sizeof(file));
    if (!file[0])
        return 0;
    if (IRegMakeFolder(file, IRegFolderMode(root)))
        return 0;
    char folder[EXE_NATIVE_PATH_BYTES];
    StrCopyAnsi(folder, file, sizeof(folder));
    if (char* slash = strrchr(folder, '/'))
        slash[slash == folder ? 1 : 0] = 0;
    // Replacing the file needs the folder; an existing file must be ours to replace as well.
    return !access(folder, W_OK) && (access(file, F_OK) || !access(file, W_OK));
}
