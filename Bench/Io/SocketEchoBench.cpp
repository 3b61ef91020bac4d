// Loopback echo throughput: an echo server through the engine (a listening port whose procedure
// sends back what it receives) against a plain epoll echo loop. Both servers receive in 1460-byte
// reads, the engine's receive size, so the pair measures what the engine adds; both answer one
// client that writes from one thread and reads the echo on another.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/IoSocket.h"
#include "Tests/Support/Loopback.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr size_t ECHO_BYTES = 16u << 20;
constexpr size_t CLIENT_CHUNK = 64 * 1024;
constexpr size_t SERVER_READ = 1460;

// A client connection with Nagle's delay off.
int ConnectLoopback(unsigned port)
{
    const int fd = LoopbackConnect(port);
    const int one = 1;
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

// Writes ECHO_BYTES on one thread and reads them back on this one.
bool RunClient(int fd, const std::vector<char>& data)
{
    std::thread writer([&] {
        for (size_t sent = 0; sent < data.size();)
        {
            const ssize_t n = send(fd, data.data() + sent, std::min(CLIENT_CHUNK, data.size() - sent),
                                   MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += (size_t)n;
        }
    });
    std::vector<char> buffer(CLIENT_CHUNK);
    size_t got = 0;
    while (got < data.size())
    {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    writer.join();
    return got == data.size();
}

// Echoes ECHO_BYTES through the server on `port` in every iteration.
void RunEcho(benchmark::State& state, unsigned port)
{
    const int fd = ConnectLoopback(port);
    const std::vector<char> data(ECHO_BYTES, 'e');
    for (auto _ : state)
        if (!RunClient(fd, data))
            state.SkipWithError("echo incomplete");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)ECHO_BYTES);
    close(fd);
}

// ----- The engine's echo server.

int EngineEcho(NtSock* sock, unsigned code, void* notice, void**)
{
    switch (code)
    {
        case IO_SOCKET_NOTIFY_INCOMING:
            IoSocketSetNagle(sock, 0);
            return 1;
        case IO_SOCKET_NOTIFY_READ:
        {
            IoSocketReadNotice* n = (IoSocketReadNotice*)notice;
            IoSocketSend(sock, n->data, n->bytes);
            n->consumed = n->bytes;
            return 1;
        }
        case IO_SOCKET_NOTIFY_CLOSED:
            IoSocketDelete(sock);
            return 0;
    }
    return 1;
}

void SocketEchoOurs(benchmark::State& state)
{
    NtListenPort* port = IoSocketListen(0, EngineEcho, 0, 0, INADDR_LOOPBACK);
    RunEcho(state, IoSocketListenGetPort(port));
    while (IoPerfGetCounter(IOPERF_SOCKETS_ALIVE))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    IoSocketListenStop(port);
    ExeIoShutdown();
}

// ----- A plain epoll echo loop on one thread.

class PlainEchoServer
{
public:
    PlainEchoServer()
    {
        m_listen = LoopbackListen(SOCK_NONBLOCK | SOCK_CLOEXEC, 16, &m_port);
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = m_listen;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &ev);
        m_thread = std::thread([this] { Loop(); });
    }
    ~PlainEchoServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_epoll);
        close(m_listen);
    }
    unsigned Port() const { return m_port; }

private:
    // Sends all of it, waiting for room when the socket is full.
    static void SendAll(int fd, const char* data, size_t bytes)
    {
        while (bytes)
        {
            const ssize_t n = send(fd, data, bytes, MSG_NOSIGNAL);
            if (n > 0)
            {
                data += n;
                bytes -= (size_t)n;
            }
            else if (n < 0 && errno == EAGAIN)
            {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
            }
            else
                return;
        }
    }

    void Loop()
    {
        epoll_event events[16];
        char buffer[SERVER_READ];
        while (!m_stop)
        {
            const int n = epoll_wait(m_epoll, events, 16, 50);
            for (int i = 0; i < n; ++i)
            {
                const int fd = events[i].data.fd;
                if (fd == m_listen)
                {
                    const int conn = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (conn < 0)
                        continue;
                    const int one = 1;
                    setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                    epoll_event ev{};
                    ev.events = EPOLLIN;
                    ev.data.fd = conn;
                    epoll_ctl(m_epoll, EPOLL_CTL_ADD, conn, &ev);
                    continue;
                }
                const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
                if (got > 0)
                    SendAll(fd, buffer, (size_t)got);
                else if (got == 0 || errno != EAGAIN)
                {
                    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
                    close(fd);
                }
            }
        }
    }

    int m_listen = -1;
    int m_epoll = -1;
    unsigned m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void SocketEchoTheirs(benchmark::State& state)
{
    PlainEchoServer server;
    RunEcho(state, server.Port());
}

} // namespace

BENCHMARK(SocketEchoOurs)->Name("SocketEcho/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SocketEchoTheirs)->Name("SocketEcho/theirs")->Unit(benchmark::kMillisecond)->UseRealTime();
