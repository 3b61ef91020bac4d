// libFuzzer target: an arbitrary byte string opened as a data archive. Each input is written to a
// temporary file and opened read-only (load or repair scan in memory) and then writable (repair
// written back, or a new archive); every stream of every file is opened and read. Nothing may
// crash, assert, leak or hang.
//
// With FUZZ_ARCHIVE_SEEDS=<dir> set, the program instead writes a few valid archives there as
// seeds and exits.
#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

// The scratch file's path, here as the system calls take it and below as the archive functions
// take it. Both are set once at start-up and must name the same file.
std::string s_native;
std::u16string s_path;

// Polls with no time limit, so a path that stays open shows as a hang. Without the wait, the file
// could be rewritten or copied while still open.
void WaitClosed()
{
    while (ExeFileIsPathOpenForTests(s_path.c_str()))
        usleep(50);
}

void ReadEverything(HArchive archive)
{
    CExeArchive* exe = FileGetExeObject(archive);
    TArray<ArchiveEnumRecord> records;
    ExeFileEnumerate(exe, &records);
    for (const ArchiveEnumRecord& record : records)
    {
        // A file reachable under several ids is read through both ends of its id range.
        for (uint32_t id : {record.lowestFileId, record.highestFileId})
        {
            CExeStream* opened = nullptr;
            // Arbitrary input can list streams that do not open; those are skipped.
            if (!ExeFileStreamOpen(exe, id, record.stream, FILE_OPEN_READ, &opened) || !opened)
                continue;
            unsigned bytes = 0;
            const uint8_t* data =
                (const uint8_t*)ExeFileStreamLock(exe, id, record.stream, opened, &bytes);
            // Touching the first and last byte lets a sanitizer check both ends of the buffer, and
            // volatile keeps the reads from being optimised away. An empty stream is not touched,
            // since bytes - 1 would wrap.
            volatile uint8_t sink = bytes ? (uint8_t)(data[0] ^ data[bytes - 1]) : 0;
            (void)sink;
            ExeFileUnlock(data);
            ExeFileStreamClose(exe, id, record.stream, &opened);
        }
    }
}

void WriteInput(const uint8_t* data, size_t size)
{
    // O_TRUNC matters: a shorter input must not keep the tail of the previous contents.
    const int fd = open(s_native.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        abort();
    if (!ExeFdWriteAll(fd, data, size))
        abort();
    close(fd);
}

void WriteSeeds(const char* dir)
{
    for (int seed = 0; seed < 4; ++seed)
    {
        // Each seed starts without the previous seed's archive.
        unlink(s_native.c_str());
        HArchive archive =
            FileOpenArchive(s_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        CExeArchive* exe = FileGetExeObject(archive);
        // Seeds 0 to 3 hold 3, 6, 9 and 12 files.
        for (uint32_t id = 1; id <= 3 + (uint32_t)seed * 3; ++id)
        {
            for (unsigned stream = 0; stream < 1 + id % 3; ++stream)
            {
                std::string data;
                // File 2, stream 1 gets 40 + 194 + 13 = 247 bytes. Seed 1 repeats letters in runs
                // of seven; the others get scrambled bytes.
                for (unsigned i = 0; i < 40 + id * 97 + stream * 13; ++i)
                    data += (char)(seed == 1 ? 'a' + (i / 7) % 5 : (i * 2654435761u >> (id % 8)));
                CExeStream* opened = nullptr;
                ExeFileStreamWrite(exe, id, stream, data.data(), (unsigned)data.size(), id % 2,
                                   &opened);
                ExeFileStreamClose(exe, id, stream, &opened);
            }
            if (id % 3 == 0)
                ExeFileLink(exe, id + 1000, id);
        }
        // The copy below needs everything written out.
        while (!ExeFileArchiveIsFlushed(exe))
            usleep(50);
        HandleClose(archive);
        WaitClosed();
        const std::string target = std::string(dir) + "/seed" + std::to_string(seed);
        const std::string copy = "cp '" + s_native + "' '" + target + "'";
        if (system(copy.c_str()) != 0)
            abort();
    }
    ExeIoShutdown();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process id keeps parallel fuzzers off each other's file.
    s_native = std::string(shm) + "/vyfuzz-archive-" + std::to_string(getpid()) + ".dat";
    char16_t path[MAX_PATH];
    ExePathFromNative(s_native.c_str(), path, MAX_PATH);
    s_path = path;
    atexit([] { unlink(s_native.c_str()); });
    if (const char* seeds = getenv("FUZZ_ARCHIVE_SEEDS"))
    {
        WriteSeeds(seeds);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (unsigned flags : {(unsigned)FILE_OPEN_READ, (unsigned)(FILE_OPEN_READ | FILE_OPEN_WRITE)})
    {
        // Written anew for each pass, so the writable open starts from the exact input too.
        WriteInput(data, size);
        HArchive archive = FileOpenArchive(s_path.c_str(), flags, nullptr, nullptr);
        if (!archive)
        {
            WaitClosed();
            continue;
        }
        ReadEverything(archive);
        HandleClose(archive);
        WaitClosed();
    }
    return 0;
}
