// Fetching 2,000 files (200 MB in all, sizes spread from 1 KiB to 1 MiB, cut from the real-files
// corpus) into a fresh data archive: the file client from the loopback file server (each file
// compressed, verified against its checksum, written and linked under its base id), against
// libcurl fetching the same files from a minimal HTTP/1.1 server of this program (keep-alive,
// sendfile from files on disk, up to 32 transfers in flight like the file client's requests) into
// plain files. Both servers hold everything in memory or the page cache before timing starts;
// every iteration starts from an empty archive or an empty folder.
#include "Base/Os/DnsName.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Bench/Support/RealCorpus.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/Realm/RealmFileServer.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The scale of the data set. The raw sizes come from MIN_BYTES to MAX_BYTES and are then scaled so
// that their sum lands near TOTAL_BYTES. The raw mean is about 151,000 bytes against a target mean
// of about 104,858, so the factor is about 0.69 and the largest file ends near 0.7 MiB.
constexpr unsigned FILES = 2000;
constexpr uint64_t TOTAL_BYTES = 200ull << 20;
constexpr unsigned MIN_BYTES = 1024;
constexpr unsigned MAX_BYTES = 1u << 20;
constexpr unsigned IN_FLIGHT = 32;
// File i has base id 100000 + 2i and file id one above it, so the two never collide: the last file
// has 103998 and 103999. TABLE_FILE must stay outside that range, since the same server holds it.
constexpr uint32_t FIRST_BASE = 100000;
constexpr uint32_t TABLE_FILE = 5000;

// The one data set both sides use. Index i means the same bytes everywhere: files[i], baseIds[i],
// HttpFile(i) and, once fetched, OutFile(i).
struct Dataset
{
    std::vector<uint32_t> baseIds;
    std::vector<std::vector<uint8_t>> files; // file id = base id + 1
    uint64_t totalBytes = 0;
    std::string dir;
    // Raised before each archive is opened, so every iteration of our side gets a new file name.
    unsigned runs = 0;

    std::string Archive() const { return dir + "/run" + std::to_string(runs) + ".dat"; }
    std::string HttpFile(unsigned i) const { return dir + "/http/" + std::to_string(i); }
    std::string OutFile(unsigned i) const { return dir + "/out/" + std::to_string(i); }
};

// Never destroyed: the clean-up at exit below runs after the static destructors would have.
Dataset& Data()
{
    // Built on the first call and shared from then on. The exit handler can name s_data without
    // capturing it because it is static, and it runs long after the reference is bound.
    static Dataset& s_data = *[]
    {
        Dataset& d = *new Dataset;
        std::vector<uint8_t> pool;
        for (const std::vector<uint8_t>& block : BenchRealBlocks())
            pool.insert(pool.end(), block.begin(), block.end());
        // The pool must be well over the largest file, or the slices cut from it would nearly all
        // start at the same place.
        if (pool.size() < 2 * MAX_BYTES)
        {
            // Without the corpus: patterned bytes that compress about as well as programs do.
            pool.resize(8 * MAX_BYTES);
            // The low five bits are random and bit 6 flips every 64 bytes, so the values run 0 to
            // 31, then 64 to 95, and so on.
            TestRng rng(7);
            for (size_t i = 0; i < pool.size(); ++i)
                pool[i] = (uint8_t)((rng.Next() & 0x1F) + (i & 0x40));
        }
        // Sizes spread evenly on a log scale, then scaled to the total.
        TestRng rng(0x5EED);
        // Two passes are needed: the scale factor depends on the sum of all raw sizes, so none can
        // be used until every one is drawn.
        std::vector<double> raw(FILES);
        double sum = 0;
        for (double& v : raw)
        {
            // Interpolates between the logarithms of the limits. A draw of 50000 is halfway,
            // giving 1024 * 32 = 32768 bytes, not the arithmetic middle of about 525,000.
            v = std::exp(std::log((double)MIN_BYTES) +
                         (std::log((double)MAX_BYTES) - std::log((double)MIN_BYTES)) * (rng.Next() % 100000) / 1e5);
            sum += v;
        }
        // mkdtemp writes the unique suffix into the string it is given, so it needs a writable
        // buffer; d.dir keeps a copy of the result.
        std::string pattern = TempFolder() + "/vybench-patchfetch.XXXXXX";
        d.dir = mkdtemp(pattern.data());
        std::filesystem::create_directories(d.dir + "/http");
        std::filesystem::create_directories(d.dir + "/out");
        for (unsigned i = 0; i < FILES; ++i)
        {
            // Scaling can push a small file under the minimum: 1024 * 0.69 is about 710, which is
            // raised back to 1024. With the rounding down, this makes the real sum differ a little
            // from TOTAL_BYTES, so totalBytes is added up separately for the throughput figures.
            const size_t bytes =
                std::min<size_t>(std::max<size_t>((size_t)(raw[i] * (double)TOTAL_BYTES / sum), MIN_BYTES), pool.size());
            // The large multiplier scatters the starts over the pool. The + 1 allows the last
            // possible start and keeps the divisor above zero even when a file takes the whole
            // pool. Slices may overlap.
            const size_t at = ((size_t)i * 1000003u) % (pool.size() - bytes + 1);
            d.files.emplace_back(pool.begin() + (ptrdiff_t)at, pool.begin() + (ptrdiff_t)(at + bytes));
            d.baseIds.push_back(FIRST_BASE + 2 * i);
            d.totalBytes += bytes;
            SaveFileBytes(d.HttpFile(i), d.files.back().data(), bytes);
        }
        atexit([] { std::filesystem::remove_all(s_data.dir); });
        return &d;
    }();
    return s_data;
}

// ---- Ours ---------------------------------------------------------------------------------

unsigned IResolveLoopback(const char* name, uint32_t* addrs, unsigned)
{
    if (strncmp(name, "File1.", 6))
        return 0;
    addrs[0] = htonl(0x7F000001);
    return 1;
}

// Sets up our server once, on first use. The benchmark calls it ahead of its loop, so adding and
// preparing 2,000 files is never timed.
Realm::FileServer& OurServer()
{
    static Realm::FileServer& s_server = *[]
    {
        Dataset& d = Data();
        auto* server = new Realm::FileServer();
        std::vector<Realm::DepRecord> table;
        for (unsigned i = 0; i < FILES; ++i)
        {
            // The client asks for base ids while the server stores the bytes under file ids; these
            // records tie the two together, for example {100001, 100000} for the first file.
            table.push_back({d.baseIds[i] + 1, d.baseIds[i], {}});
            server->AddFile(d.baseIds[i] + 1, d.files[i]);
        }
        server->SetInfo(386862, TABLE_FILE, 0);
        server->AddFile(TABLE_FILE, Realm::MakeDependTable(table));
        server->PrepareAll();
        server->Start();
        DnsNameSetBase(0, "realm.test");
        ExeAddrSetResolveProcForTests(IResolveLoopback);
        return server;
    }();
    return s_server;
}

// The timer covers starting the client, the request, the wait, the shutdown and closing the
// archive. Creating the archive and writing its profile happen while it is paused.
void BM_PatchFetch_ours(benchmark::State& state)
{
    Dataset& d = Data();
    Realm::FileServer& server = OurServer();
    for (auto _ : state)
    {
        state.PauseTiming();
        // The counter has not moved yet, so this deletes the archive of the iteration before. On
        // the first pass there is none, and remove just returns false.
        std::filesystem::remove(d.Archive());
        ++d.runs;
        unsigned error = 0;
        HArchive archive =
            FileOpenArchive(ProgramPathOf(d.Archive()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(archive);
        HProfile profile = ProfileCreate();
        // The server's port is handed over through a profile saved under archive path 1. That is
        // why the default archive is set first and why the save comes before FileCliStart.
        ProfileSetUnsigned(profile, u"File", u"ClientPort", server.Port(), 0);
        char16_t name[8];
        FileMakeArchivePath(1, name);
        ProfileSave(profile, name);
        HandleClose(profile);
        state.ResumeTiming();

        FileCliStart(archive, HArchive(), 0);
        const uint32_t sequence = FileCliRequest(d.baseIds.data(), FILES, 1);
        // Completion is polled once a millisecond, so the measured time can overshoot by about
        // that much, little beside a 200 MB transfer.
        while (FileCliGetTaskState(sequence) != FILECLI_STATE_COMPLETE)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The client was given the archive handle, so it is shut down before that handle is
        // closed.
        FileCliShutdown();
        FileSetDefaultArchive(HArchive());
        HandleClose(archive);
    }
    // Counts the uncompressed bytes on both sides, so the rates compare although our server sends
    // compressed data.
    state.SetBytesProcessed((int64_t)(state.iterations() * d.totalBytes));
    std::filesystem::remove(d.Archive());
}

// ---- Theirs: a minimal HTTP/1.1 server and libcurl ----------------------------------------

class HttpServer
{
public:
    // Returns false when the port cannot be bound or listened on. The thread starts last because
    // Loop reads m_listen and m_epoll without a lock.
    bool Start()
    {
        // Non-blocking, because Loop accepts until the call fails; a blocking listener would hang
        // there and stall every open connection.
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_listen, (sockaddr*)&addr, sizeof(addr)) || listen(m_listen, 128))
            return false;
        // The address was bound with port 0, so the kernel picked a free one, and it has to be
        // read back here.
        socklen_t len = sizeof(addr);
        getsockname(m_listen, (sockaddr*)&addr, &len);
        m_port = ntohs(addr.sin_port);
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        // A null pointer marks the listener's events; those of a connection carry its Conn.
        ev.data.ptr = nullptr;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &ev);
        m_thread = std::thread([this] { Loop(); });
        return true;
    }
    unsigned Port() const { return m_port; }

private:
    // Where one connection stands between events. Only the loop's thread touches it, so it needs
    // no lock. A response is pending while head is not empty or file is not -1.
    struct Conn
    {
        int fd = -1;
        std::string in;
        std::string head;    // response header still to send
        int file = -1;       // body being sent
        off_t offset = 0, end = 0;
    };

    void Loop()
    {
        epoll_event events[64];
        for (;;)
        {
            const int n = epoll_wait(m_epoll, events, 64, -1);
            for (int k = 0; k < n; ++k)
            {
                Conn* conn = (Conn*)events[k].data.ptr;
                if (!conn)
                {
                    for (int fd; (fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
                    {
                        const int one = 1;
                        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                        Conn* c = new Conn;
                        c->fd = fd;
                        epoll_event ev{};
                        // Edge-triggered: readiness is reported once per change, so Serve must go
                        // on until the socket would block, or the connection could wait forever.
                        ev.events = EPOLLIN | EPOLLOUT | EPOLLET;
                        ev.data.ptr = c;
                        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
                    }
                    continue;
                }
                // Closing the socket also takes it out of epoll. One wait reports a descriptor at
                // most once, so no later event in this batch can point at the deleted Conn.
                if (!Serve(*conn))
                {
                    close(conn->fd);
                    if (conn->file >= 0)
                        close(conn->file);
                    delete conn;
                }
            }
        }
    }

    // Reads requests and sends responses until the socket would block; false when it closed.
    bool Serve(Conn& c)
    {
        // The order of the steps keeps responses whole: header first, then body, and only then the
        // next request. Each step either makes progress and loops, or returns.
        for (;;)
        {
            if (!c.head.empty())
            {
                // MSG_MORE lets the header share a packet with the start of the body, and
                // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE. A short
                // send leaves the rest in head.
                const ssize_t n = send(c.fd, c.head.data(), c.head.size(), MSG_NOSIGNAL | MSG_MORE);
                if (n < 0)
                    return errno == EAGAIN;
                c.head.erase(0, (size_t)n);
                continue;
            }
            if (c.file >= 0)
            {
                // sendfile advances c.offset itself, so a partly sent body resumes at the right
                // place on the next event.
                const ssize_t n = sendfile(c.fd, c.file, &c.offset, (size_t)(c.end - c.offset));
                if (n < 0)
                    return errno == EAGAIN;
                if (c.offset == c.end)
                {
                    close(c.file);
                    c.file = -1;
                }
                continue;
            }
            // A request can arrive in pieces; without the blank line that ends it, control falls
            // through to reading more.
            const size_t endOfHead = c.in.find("\r\n\r\n");
            if (endOfHead != std::string::npos)
            {
                // "GET /<index> HTTP/1.1"
                const unsigned index = (unsigned)strtoul(c.in.c_str() + 5, nullptr, 10);
                // Removes just this request, after its index was parsed, so bytes of a following
                // one stay in the buffer.
                c.in.erase(0, endOfHead + 4);
                c.file = open(Data().HttpFile(index).c_str(), O_RDONLY | O_CLOEXEC);
                struct stat st{};
                fstat(c.file, &st);
                c.offset = 0;
                c.end = st.st_size;
                // The connection stays open, so the length is what tells the client where the body
                // ends.
                c.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(st.st_size) +
                         "\r\nContent-Type: application/octet-stream\r\n\r\n";
                continue;
            }
            char buffer[4096];
            const ssize_t got = recv(c.fd, buffer, sizeof(buffer), 0);
            if (got > 0)
            {
                c.in.append(buffer, (size_t)got);
                continue;
            }
            // Zero bytes means the peer closed, which ends the connection; EAGAIN means wait for
            // the next event.
            return got < 0 && errno == EAGAIN;
        }
    }

    int m_listen = -1, m_epoll = -1;
    unsigned m_port = 0;
    std::thread m_thread;
};

HttpServer& TheirServer()
{
    static HttpServer& s_server = *[]
    {
        // Never deleted: the thread is never joined, and destroying a joinable std::thread would
        // terminate the program.
        auto* server = new HttpServer();
        server->Start();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return server;
    }();
    return s_server;
}

// The descriptor travels in the pointer value itself. libcurl aborts the transfer when the
// returned count differs from what it passed, so a failed or short write ends it.
size_t IWrite(char* data, size_t size, size_t count, void* fd)
{
    return (size_t)write((int)(intptr_t)fd, data, size * count);
}

void BM_PatchFetch_theirs(benchmark::State& state)
{
    Dataset& d = Data();
    HttpServer& server = TheirServer();
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, (long)IN_FLIGHT);
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, (long)IN_FLIGHT);
    // Handles without a transfer. All of them are back here when an iteration ends, and the next
    // one reuses them along with the connections the multi handle keeps.
    std::vector<CURL*> idle;
    for (unsigned i = 0; i < IN_FLIGHT; ++i)
        idle.push_back(curl_easy_init());
    for (auto _ : state)
    {
        unsigned next = 0, done = 0;
        std::vector<int> fds(FILES, -1);
        auto start = [&](CURL* easy, unsigned i)
        {
            // O_TRUNC empties what the previous iteration wrote, as the output files are unlinked
            // only after the last one. Opening and closing them is part of the timed work.
            fds[i] = open(d.OutFile(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/" + std::to_string(i);
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, IWrite);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, (void*)(intptr_t)fds[i]);
            // Lets the completion code find which file, and so which descriptor, a finished handle
            // served.
            curl_easy_setopt(easy, CURLOPT_PRIVATE, (void*)(uintptr_t)i);
            curl_multi_add_handle(multi, easy);
        };
        while (next < FILES && !idle.empty())
        {
            start(idle.back(), next++);
            idle.pop_back();
        }
        while (done < FILES)
        {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
            {
                if (msg->msg != CURLMSG_DONE)
                    continue;
                // Taken out first because msg is no longer valid once the handle is removed from
                // the multi handle. The removal must come before start adds the handle again.
                CURL* easy = msg->easy_handle;
                void* index = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &index);
                close(fds[(uintptr_t)index]);
                curl_multi_remove_handle(multi, easy);
                ++done;
                if (next < FILES)
                    start(easy, next++);
                else
                    idle.push_back(easy);
            }
            // Sleeps until a socket is ready or 100 ms pass, and is skipped after the last file so
            // that no idle wait is timed.
            if (done < FILES)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * d.totalBytes));
    for (CURL* easy : idle)
        curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    for (unsigned i = 0; i < FILES; ++i)
        unlink(d.OutFile(i).c_str());
}

// Wall-clock time is used because much of the work happens in other threads, which the calling
// thread's CPU time would miss. The iteration count is fixed at three for both.
BENCHMARK(BM_PatchFetch_ours)->Name("PatchFetch/ours")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PatchFetch_theirs)->Name("PatchFetch/theirs")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
