// Patching a fresh archive with the local realm's whole store (the generated content, 8 MB and
// more) from the realm program over loopback: the file client connects, fetches the dependency
// table and every file, verifies each against its checksum, writes and links it (ours); against
// copying the same bytes through a loopback socket with sendfile into a file (theirs). The realm
// program runs on a loopback address of its own for the whole run, its files compressed before
// timing starts; the two sides alternate within every iteration (BenchPair.h).
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Bench/Support/BenchPair.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/ProgramPath.h"
#include "Tools/Content/ContentIds.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct IRealm
{
    std::string dir;
    uint32_t address = 0; // the realm's first address: its file servers
    pid_t pid = -1;
    int input = -1; // the realm's standard input: it ends when this closes
    std::vector<uint32_t> baseIds;
    uint64_t bytes = 0;
    std::string source; // every stored file back to back, for theirs
};

uint32_t s_address;

unsigned IResolveRealm(const char* name, uint32_t* addrs, unsigned)
{
    if (strncmp(name, "File1.", 6))
        return 0;
    addrs[0] = htonl(s_address);
    return 1;
}

// Starts the realm once for the whole run; it stops when the program exits.
IRealm& Realm()
{
    static IRealm& s_realm = *[]
    {
        IRealm& r = *new IRealm;
        std::string pattern = TempFolder() + "/vybench-realmpatch.XXXXXX";
        r.dir = mkdtemp(pattern.data());
        // A loopback address of this run's own, so that parallel runs and a playing realm never
        // meet.
        r.address = 0x7F000002 | (uint32_t)((getpid() % 250 + 3) << 16) |
                    (uint32_t)((getpid() / 250 % 250 + 3) << 8);
        s_address = r.address;
        std::vector<ContentRow> rows;
        std::string error;
        if (!ContentReadIds(std::string(VY_REALM_STORE) + "/ids.tsv", &rows, &error))
        {
            fprintf(stderr, "RealmPatch: %s\n", error.c_str());
            exit(1);
        }
        std::ofstream source(r.dir + "/theirs.src", std::ios::binary);
        for (const ContentRow& row : rows)
        {
            if (!row.Stored())
                continue;
            const std::string bytes =
                ReadFileBytes(std::string(VY_REALM_STORE) + "/" + std::to_string(row.file));
            source << bytes;
            r.bytes += bytes.size();
            if (row.kind != kContentKindDepend)
                r.baseIds.push_back(row.base);
        }
        r.source = r.dir + "/theirs.src";

        char address[32];
        snprintf(address, sizeof(address), "%u.%u.%u.%u", r.address >> 24, r.address >> 16 & 255,
                 r.address >> 8 & 255, r.address & 255);
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC))
            exit(1);
        r.pid = fork();
        if (!r.pid)
        {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const std::string state = r.dir + "/state";
            execl(VY_REALM, VY_REALM, "--state", state.c_str(), "--store", VY_REALM_STORE,
                  "--address", address, (char*)nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        r.input = in[1];
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        if (line.rfind("ready", 0) != 0)
        {
            fprintf(stderr, "RealmPatch: the realm did not get ready on %s\n", address);
            exit(1);
        }
        ExeAddrSetResolveProcForTests(IResolveRealm);
        atexit(
            []
            {
                close(s_realm.input);
                waitpid(s_realm.pid, nullptr, 0);
                std::filesystem::remove_all(s_realm.dir);
            });
        return &r;
    }();
    return s_realm;
}

void IOurs(IRealm& r)
{
    const std::string path = r.dir + "/ours.dat";
    std::filesystem::remove(path);
    unsigned error = 0;
    HArchive archive = FileOpenArchive(ProgramPathOf(path).c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    FileSetDefaultArchive(archive);
    FileCliStart(archive, HArchive(), 0);
    const uint32_t sequence = FileCliRequest(r.baseIds.data(), (unsigned)r.baseIds.size(), 1);
    while (FileCliGetTaskState(sequence) != FILECLI_STATE_COMPLETE)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FileCliShutdown();
    FileSetDefaultArchive(HArchive());
    HandleClose(archive);
}

void ITheirs(IRealm& r)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    bind(listener, (sockaddr*)&addr, sizeof(addr));
    listen(listener, 1);
    getsockname(listener, (sockaddr*)&addr, &length);
    std::thread sender(
        [&]
        {
            const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int file = open(r.source.c_str(), O_RDONLY | O_CLOEXEC);
            off_t at = 0;
            while (at < (off_t)r.bytes && sendfile(conn, file, &at, r.bytes - (size_t)at) > 0)
            {
            }
            close(file);
            close(conn);
        });
    const int conn = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(conn, (sockaddr*)&addr, sizeof(addr));
    const int out =
        open((r.dir + "/theirs.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(1 << 16);
    for (ssize_t got; (got = recv(conn, buffer.data(), buffer.size(), 0)) > 0;)
        (void)!write(out, buffer.data(), (size_t)got);
    close(out);
    close(conn);
    sender.join();
    close(listener);
}

void RealmPatch(benchmark::State& state)
{
    IRealm& r = Realm();
    BenchInterleaved(
        state, (double)r.bytes, BenchUnit::BYTES, [&] { IOurs(r); }, [&] { ITheirs(r); });
}

} // namespace

BENCHMARK(RealmPatch)
    ->Name("RealmPatch")
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);
