// File read throughput: a 64 MiB file (in the page cache) read in 1 MiB blocks through the
// engine's asynchronous files against plain pread calls from a pool of as many threads as the
// engine has workers, each side with every block in flight at once. The two sides alternate
// within the benchmark (Bench/Support/BenchPair.h), so that both meet the machine's same load.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/IoFile.h"
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/ProgramPath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr size_t FILE_BYTES = 64u << 20;
constexpr size_t BLOCK_BYTES = 1u << 20;
constexpr unsigned BLOCKS = FILE_BYTES / BLOCK_BYTES;

// The file both sides read, written once.
const std::string& TestFile()
{
    // Never destroyed: the clean-up at exit below runs after the static destructors would have.
    static const std::string& s_path = *[]
    {
        std::string* path = new std::string(TempFolder() + "/vybench-io-" + std::to_string(getpid()));
        const int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char> block(BLOCK_BYTES, 'f');
        for (unsigned i = 0; i < BLOCKS; ++i)
            (void)!write(fd, block.data(), block.size());
        close(fd);
        atexit([] { unlink(s_path.c_str()); });
        return path;
    }();
    return s_path;
}

unsigned PoolThreads()
{
    return (unsigned)std::min<long>(2 * sysconf(_SC_NPROCESSORS_ONLN), 32);
}

int IgnoreNotify(NtFile*, unsigned, void*, void**)
{
    return 0;
}

// A pool of threads taking block reads from a shared queue.
class ReadPool
{
public:
    explicit ReadPool(unsigned threads)
    {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    ~ReadPool()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    void ReadAll(int fd, char* buffer)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_fd = fd;
        m_buffer = buffer;
        m_next = 0;
        m_done = 0;
        m_wake.notify_all();
        m_finished.wait(guard, [this] { return m_done == BLOCKS; });
    }

private:
    void Work()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;)
        {
            m_wake.wait(guard, [this] { return m_stop || (m_buffer && m_next < BLOCKS); });
            if (m_stop)
                return;
            const unsigned block = m_next++;
            const int fd = m_fd;
            char* buffer = m_buffer;
            guard.unlock();
            (void)!pread(fd, buffer + (size_t)block * BLOCK_BYTES, BLOCK_BYTES,
                         (off_t)block * BLOCK_BYTES);
            guard.lock();
            if (++m_done == BLOCKS)
            {
                m_buffer = nullptr;
                m_finished.notify_one();
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake, m_finished;
    std::vector<std::thread> m_threads;
    int m_fd = -1;
    char* m_buffer = nullptr;
    unsigned m_next = 0, m_done = 0;
    bool m_stop = false;
};

void FileRead(benchmark::State& state)
{
    unsigned error;
    NtFile* file = IoFileOpen(ProgramPathOf(TestFile()).c_str(), IgnoreNotify, &error, 0, nullptr,
                              nullptr, nullptr);
    if (!file)
    {
        state.SkipWithError("open failed");
        return;
    }
    const int fd = open(TestFile().c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(FILE_BYTES);
    ReadPool pool(PoolThreads());
    BenchInterleaved(
        state, (double)FILE_BYTES, BenchUnit::BYTES,
        [&]
        {
            uint32_t last = 0;
            for (unsigned i = 0; i < BLOCKS; ++i)
                last = IoFileRead(file, buffer.data() + i * BLOCK_BYTES, (uint64_t)i * BLOCK_BYTES,
                                  BLOCK_BYTES, 0, nullptr);
            // Operations retire in order: the last one done means all are.
            IoFileWait(file, last, ~0u);
        },
        [&] { pool.ReadAll(fd, buffer.data()); });
    close(fd);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    ExeIoShutdown();
}

} // namespace

BENCHMARK(FileRead)->Name("FileRead")->Unit(benchmark::kMillisecond)->UseManualTime();
