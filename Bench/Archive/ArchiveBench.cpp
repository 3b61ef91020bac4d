// The data archive against SQLite (a table of id to blob in WAL mode, one transaction per 100
// files) on the same 20,000 files of 1 to 256 KiB: writing them, reading them back in random
// order (their pages dropped from the cache first), and again hot; and sequential reads of every
// file against plain pread of the same bytes from a flat file, the two sides alternating.
//
// Our side is used the way the client uses it: streams written raw with a flush per 100 files
// (auto-flush off between), and reads kept a few files ahead (opening a stream starts its read;
// locking waits for it).
#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Times two stores filled from one Dataset, which Data() builds on first use and keeps until exit,
// so both hold the same bytes under the same ids (index + 1). WriteArchive and WriteDatabase each
// rebuild their store from nothing and then raise its flag. The read benchmarks go through
// EnsureStores first, which builds whatever has no flag yet, so they can run alone or after the
// write benchmarks. The readers fold each file's size and end bytes into a sum that the benchmarks
// hand to DoNotOptimize, and the benchmarks that use the archive end with ExeIoShutdown.
constexpr unsigned FILES = 20000;
constexpr unsigned MIN_BYTES = 1024;
constexpr unsigned MAX_BYTES = 256 * 1024;
// Must divide FILES: WriteDatabase commits only at full batches, 20000 / 100 = 200 of them, and a
// partial last one would be rolled back when the database closes.
constexpr unsigned BATCH = 100;
// Must stay above MAX_BYTES, since Offset takes a remainder by their difference.
constexpr unsigned POOL_BYTES = 1u << 20;
// Both the number of streams open at once and the size of the ring in ReadArchive.
constexpr unsigned READ_AHEAD = 128;
constexpr unsigned THROTTLE = 64u << 20;

struct Dataset
{
    std::vector<unsigned> sizes;
    // Running sum of the sizes before file i: where its bytes begin in the flat file that
    // Sequential writes in index order.
    std::vector<uint64_t> flatOffsets;
    std::vector<unsigned> randomOrder;
    std::vector<uint8_t> pool; // file i's bytes start at Offset(i) in the pool
    uint64_t totalBytes = 0;
    std::string dir;

    // The remainder is below 786432, so even a file of MAX_BYTES starting at the last offset ends
    // inside the pool. File 100 starts at 791900 % 786432 = 5468. Files overlap in the pool, which
    // keeps it at 1 MiB however many there are.
    static unsigned Offset(unsigned i) { return (i * 7919u) % (POOL_BYTES - MAX_BYTES); }
    const uint8_t* Bytes(unsigned i) const { return pool.data() + Offset(i); }
    std::string Archive() const { return dir + "/bench.dat"; }
    std::string Database() const { return dir + "/bench.sqlite"; }
    std::string Flat() const { return dir + "/bench.flat"; }
};

const Dataset& Data()
{
    // Never destroyed: the clean-up at exit below runs after the static destructors would have.
    static Dataset& s_data = *[]
    {
        Dataset& d = *new Dataset;
        TestRng rng(0x9E3779B9);
        d.pool.resize(POOL_BYTES);
        rng.Fill(d.pool.data(), d.pool.size());
        for (unsigned i = 0; i < FILES; ++i)
        {
            // The + 1 makes both ends reachable: 1024 to 262144 bytes. No file is empty, which the
            // readers need because they touch data[bytes - 1].
            d.sizes.push_back(MIN_BYTES + rng.Next() % (MAX_BYTES - MIN_BYTES + 1));
            d.flatOffsets.push_back(d.totalBytes);
            d.totalBytes += d.sizes.back();
            d.randomOrder.push_back(i);
        }
        // Fisher-Yates shuffle: i runs from FILES - 1 down to 1 and swaps with a place at or below
        // itself, so every index stays in the order exactly once.
        for (unsigned i = FILES; i-- > 1;)
            std::swap(d.randomOrder[i], d.randomOrder[rng.Next() % (i + 1)]);
        std::string pattern = TempFolder() + "/vybench-archive.XXXXXX";
        // mkdtemp replaces the X's in pattern itself, so it needs the writable buffer.
        d.dir = mkdtemp(pattern.data());
        atexit(
            []
            {
                unlink(s_data.Archive().c_str());
                unlink(s_data.Database().c_str());
                unlink((s_data.Database() + "-wal").c_str());
                unlink((s_data.Database() + "-shm").c_str());
                unlink(s_data.Flat().c_str());
                // rmdir removes only an empty folder, so the files, with SQLite's -wal and -shm
                // companions, have to go first.
                rmdir(s_data.dir.c_str());
            });
        return &d;
    }();
    return s_data;
}

// Drops a file's pages from the cache.
void Evict(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    // DONTNEED does not drop dirty pages, so they are written out first; otherwise a store just
    // built would stay partly cached. The length of 0 below means to the end of the file.
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// Our archive.

bool s_archiveWritten = false;
// Like s_archiveWritten, set only at the end of a complete write and never cleared, since a later
// rewrite leaves a full store again.
bool s_databaseWritten = false;

// Polls until the path is no longer open. Closing the handle is not taken as proof of that, and
// the callers go on to delete or reopen the same file.
void WaitClosed(const std::u16string& path)
{
    while (ExeFileIsPathOpenForTests(path.c_str()))
        usleep(100);
}

void WriteArchive()
{
    const Dataset& d = Data();
    unlink(d.Archive().c_str());
    const std::u16string path = ProgramPathOf(d.Archive());
    HArchive archive =
        FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    CExeArchive* exe = FileGetExeObject(archive);
    // Takes no archive, so it is not tied to this one; it is put back to 0 once the flush is done.
    ExeFileSetThrottle(THROTTLE);
    FileSetAutoFlush(archive, 0);
    for (unsigned i = 0; i < FILES; ++i)
    {
        CExeStream* opened = nullptr;
        ExeFileStreamWrite(exe, i + 1, 0, d.Bytes(i), d.sizes[i], 1, &opened);
        ExeFileStreamClose(exe, i + 1, 0, &opened);
        if ((i + 1) % BATCH == 0)
        {
            FileSetAutoFlush(archive, 1); // flushes this batch; the next one queues behind it
            FileSetAutoFlush(archive, 0);
        }
    }
    FileSetAutoFlush(archive, 1);
    // The wait belongs to the timed work: without it the benchmark would count files that are
    // queued but not yet flushed.
    while (!ExeFileArchiveIsFlushed(exe))
        usleep(100);
    ExeFileSetThrottle(0);
    HandleClose(archive);
    WaitClosed(path);
    s_archiveWritten = true;
}

// Reads the files in the given order, READ_AHEAD opened ahead of the one being locked.
uint64_t ReadArchive(const std::vector<unsigned>& order)
{
    const Dataset& d = Data();
    const std::u16string path = ProgramPathOf(d.Archive());
    HArchive archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
    CExeArchive* exe = FileGetExeObject(archive);
    std::vector<CExeStream*> window(READ_AHEAD, nullptr);
    uint64_t check = 0;
    // Runs READ_AHEAD steps past the end to drain the ring. File order[k] is opened at step k and
    // locked at step k + 128, both in slot k % 128: step 128 locks and closes order[0] in slot 0,
    // then opens order[128] there. The lock has to come before the open, or the slot's stream
    // would be overwritten while still in use. An order shorter than the ring works too.
    for (unsigned n = 0; n < order.size() + READ_AHEAD; ++n)
    {
        if (n >= READ_AHEAD)
        {
            const unsigned i = order[n - READ_AHEAD];
            CExeStream*& opened = window[n % READ_AHEAD];
            unsigned bytes = 0;
            const uint8_t* data = (const uint8_t*)ExeFileStreamLock(exe, i + 1, 0, opened, &bytes);
            // The same sum as in ReadDatabase and readFlat, so each side touches the first and
            // last byte of every file.
            check += bytes + data[0] + data[bytes - 1];
            ExeFileUnlock(data);
            ExeFileStreamClose(exe, i + 1, 0, &opened);
        }
        if (n < order.size())
            ExeFileStreamOpen(exe, order[n] + 1, 0, FILE_OPEN_READ, &window[n % READ_AHEAD]);
    }
    HandleClose(archive);
    WaitClosed(path);
    return check;
}

// SQLite.

void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
    {
        fprintf(stderr, "sqlite: %s\n", error);
        sqlite3_free(error);
        abort();
    }
}

void WriteDatabase()
{
    const Dataset& d = Data();
    // A database left from an earlier iteration would make CREATE TABLE fail and Exec abort.
    unlink(d.Database().c_str());
    unlink((d.Database() + "-wal").c_str());
    sqlite3* db = nullptr;
    sqlite3_open(d.Database().c_str(), &db);
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "CREATE TABLE files(id INTEGER PRIMARY KEY, data BLOB)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO files(id, data) VALUES(?, ?)", -1, &insert, nullptr);
    for (unsigned i = 0; i < FILES; ++i)
    {
        if (i % BATCH == 0)
            Exec(db, "BEGIN");
        sqlite3_bind_int(insert, 1, (int)i + 1);
        // SQLITE_STATIC tells SQLite not to copy the bytes, so they must outlive the statement's
        // use of them; the pool is never freed or changed.
        sqlite3_bind_blob(insert, 2, d.Bytes(i), (int)d.sizes[i], SQLITE_STATIC);
        sqlite3_step(insert);
        // A statement that has been stepped must be reset before it takes new bindings.
        sqlite3_reset(insert);
        if ((i + 1) % BATCH == 0)
            Exec(db, "COMMIT");
    }
    // sqlite3_close refuses to close while a prepared statement is still alive.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    s_databaseWritten = true;
}

uint64_t ReadDatabase(const std::vector<unsigned>& order)
{
    const Dataset& d = Data();
    sqlite3* db = nullptr;
    sqlite3_open_v2(d.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM files WHERE id = ?", -1, &select, nullptr);
    uint64_t check = 0;
    for (unsigned i : order)
    {
        sqlite3_bind_int(select, 1, (int)i + 1);
        if (sqlite3_step(select) == SQLITE_ROW)
        {
            // The blob belongs to SQLite and is valid only until the statement is stepped, reset
            // or finalized, so it is read before the reset below.
            const uint8_t* data = (const uint8_t*)sqlite3_column_blob(select, 0);
            const unsigned bytes = (unsigned)sqlite3_column_bytes(select, 0);
            check += bytes + data[0] + data[bytes - 1];
        }
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return check;
}

// Called before the timed loops, so building a store does not count as reading. The archive is
// opened again after the shutdown here, so its I/O has to be able to start anew.
void EnsureStores()
{
    if (!s_archiveWritten)
        WriteArchive();
    if (!s_databaseWritten)
        WriteDatabase();
    ExeIoShutdown();
}

void Finish(benchmark::State& state)
{
    // Needs 64 bits: at an average of about 128 KiB, 20,000 files come to some 2.6 GB, past the
    // range of a signed 32-bit int.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Data().totalBytes);
}

void WriteOurs(benchmark::State& state)
{
    for (auto _ : state)
        WriteArchive();
    Finish(state);
    ExeIoShutdown();
}

void WriteTheirs(benchmark::State& state)
{
    for (auto _ : state)
        WriteDatabase();
    Finish(state);
}

void ReadRandomOurs(benchmark::State& state)
{
    EnsureStores();
    for (auto _ : state)
    {
        // The clock stops for the eviction, which may have to write out dirty pages.
        state.PauseTiming();
        Evict(Data().Archive());
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadArchive(Data().randomOrder));
    }
    Finish(state);
    ExeIoShutdown();
}

void ReadRandomTheirs(benchmark::State& state)
{
    EnsureStores();
    for (auto _ : state)
    {
        state.PauseTiming();
        Evict(Data().Database());
        // Evict returns quietly if this file is absent, as it usually is once SQLite's last
        // connection has closed.
        Evict(Data().Database() + "-wal");
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadDatabase(Data().randomOrder));
    }
    Finish(state);
}

void ReadHotOurs(benchmark::State& state)
{
    EnsureStores();
    // An untimed pass that fills the page cache, so the first timed iteration is as hot as the
    // rest.
    ReadArchive(Data().randomOrder);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadArchive(Data().randomOrder));
    Finish(state);
    ExeIoShutdown();
}

void ReadHotTheirs(benchmark::State& state)
{
    EnsureStores();
    ReadDatabase(Data().randomOrder);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadDatabase(Data().randomOrder));
    Finish(state);
}

// Sequential reads: every file in the order written, hot, against pread of the same bytes from
// a flat file; the two sides alternate within the benchmark (Bench/Support/BenchPair.h), so that
// both meet the machine's same load.

void Sequential(benchmark::State& state)
{
    EnsureStores();
    const Dataset& d = Data();
    std::vector<unsigned> order(FILES);
    for (unsigned i = 0; i < FILES; ++i)
        order[i] = i;
    const int out = open(d.Flat().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Written back to back in index order, which is what makes flatOffsets right.
    for (unsigned i = 0; i < FILES; ++i)
        ExeFdWriteAll(out, d.Bytes(i), d.sizes[i]);
    close(out);
    const int fd = open(d.Flat().c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(MAX_BYTES);
    auto readFlat = [&]
    {
        uint64_t check = 0;
        for (unsigned i = 0; i < FILES; ++i)
        {
            const ssize_t got = pread(fd, buffer.data(), d.sizes[i], (off_t)d.flatOffsets[i]);
            check += (uint64_t)got + buffer[0] + buffer[d.sizes[i] - 1];
        }
        return check;
    };
    // One untimed pass of each side, so that neither starts cold.
    ReadArchive(order);
    readFlat();
    BenchInterleaved(
        state, (double)d.totalBytes, BenchUnit::BYTES,
        [&] { benchmark::DoNotOptimize(ReadArchive(order)); },
        [&] { benchmark::DoNotOptimize(readFlat()); });
    close(fd);
    ExeIoShutdown();
}

} // namespace

// Real time, because much of the work is waiting for I/O, which CPU time would leave out. One
// iteration already handles all 20,000 files.
BENCHMARK(WriteOurs)
    ->Name("ArchiveWrite/ours")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WriteTheirs)
    ->Name("ArchiveWrite/theirs")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRandomOurs)
    ->Name("ArchiveReadRandom/ours")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRandomTheirs)
    ->Name("ArchiveReadRandom/theirs")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadHotOurs)
    ->Name("ArchiveReadHot/ours")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadHotTheirs)
    ->Name("ArchiveReadHot/theirs")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The environment is read when the benchmark is registered, before main, so the variable must be
// set before the program starts. Manual time, because both sides run inside one benchmark and the
// library's own clock would add them together.
BENCHMARK(Sequential)
    ->Name("ArchiveSequentialRead")
    ->Iterations(getenv("VY_BENCH_ITERATIONS") ? atoi(getenv("VY_BENCH_ITERATIONS")) : 4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
