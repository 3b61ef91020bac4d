/*
 * Provides the epoll plumbing under the servers: a ServeLoop owns a listener, a wake-up event and
 * an epoll set, and calls its owner's step again and again. Start does this on a new thread.
 * Attach instead nests the loop's epoll set in a Reactor's set, and Reactor::Run steps each
 * attached loop in turn on its own thread. Both paths open their descriptors through Listen and
 * give them up through Stop, after which the loop can be started again.
 */
#include "Tests/Support/Realm/RealmSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Realm
{

namespace
{
// Reactor tags: a server's set, or a watched descriptor (its index in the list).
constexpr uint64_t kLoopTag = ~0ull;
} // namespace

Reactor::Reactor() : m_epoll(epoll_create1(EPOLL_CLOEXEC))
{
}

Reactor::~Reactor()
{
    // Loops may outlive the reactor. Clearing their pointer keeps a later ServeLoop::Stop from
    // calling Remove on a destroyed object.
    for (ServeLoop* loop : m_loops)
        loop->m_reactor = nullptr;
    if (m_epoll >= 0)
        close(m_epoll);
}

void Reactor::Watch(int fd, std::function<void()> readable)
{
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    // The tag is the index the entry is about to get. Entries are never removed, so it stays valid
    // for the reactor's life.
    ev.data.u64 = m_watched.size();
    m_watched.push_back({fd, std::move(readable)});
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
}

void Reactor::Add(ServeLoop* loop)
{
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kLoopTag;
    // An epoll descriptor is itself readable while its set has events pending, so this one entry
    // stands for the loop's listener, wake-up event and connections.
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, loop->m_epoll, &ev);
    m_loops.push_back(loop);
}

void Reactor::Remove(ServeLoop* loop)
{
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, loop->m_epoll, nullptr);
    m_loops.erase(std::remove(m_loops.begin(), m_loops.end(), loop), m_loops.end());
}

void Reactor::Run()
{
    // Allows a second Run after Quit; it also means that a Quit made before Run has no effect.
    m_quit = false;
    epoll_event events[16];
    while (!m_quit)
    {
        const int n = epoll_wait(m_epoll, events, 16, kTickMs);
        // An interrupted wait is not an error: n is -1, the event loop below is skipped and the
        // sets still get their step.
        if (n < 0 && errno != EINTR)
            break;
        for (int k = 0; k < n && !m_quit; ++k)
            if (events[k].data.u64 != kLoopTag)
            {
                // Copied: the callback may watch more descriptors.
                const std::function<void()> readable = m_watched[events[k].data.u64].readable;
                readable();
            }
        // Every set gets a step, ready or not: timed work is due every tick.
        const std::vector<ServeLoop*> loops = m_loops;
        // Iterates over a copy because a step may attach another server and so change m_loops; the
        // newcomer is stepped from the next round. The wait of 0 keeps one set from holding up the
        // others.
        for (ServeLoop* loop : loops)
            if (!m_quit)
                loop->m_step(0);
    }
}

bool ServeLoop::Listen(uint32_t address, unsigned port)
{
    // Non-blocking, so that accept returns at once if the pending connection has gone since epoll
    // reported it.
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen < 0)
        return false;
    const int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    addr.sin_port = htons((uint16_t)port);
    if (bind(m_listen, (sockaddr*)&addr, sizeof(addr)) || listen(m_listen, 16))
    {
        close(m_listen);
        m_listen = -1;
        return false;
    }
    socklen_t len = sizeof(addr);
    // Reads the address back because port 0 lets the kernel choose; Port() then gives the real
    // number.
    getsockname(m_listen, (sockaddr*)&addr, &len);
    m_port = ntohs(addr.sin_port);
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Add(m_listen, EPOLLIN, kListenTag);
    Add(m_wake, EPOLLIN, kWakeTag);
    m_stop = false;
    return true;
}

bool ServeLoop::Start(uint32_t address, unsigned port, int waitMs, Step step)
{
    // Listen comes last in the condition, so a loop that is already running does not open a second
    // set of descriptors over its own.
    if (m_thread.joinable() || m_reactor || !Listen(address, port))
        return false;
    // Start returns once the thread runs its loop: a test that forks next (a death test running
    // the client) must not fork while the new thread is still inside the runtime's thread set-up,
    // whose locks the child would inherit held.
    std::atomic<bool> running{false};
    m_thread = std::thread(
        [this, waitMs, step = std::move(step), &running]
        {
            running = true;
            running.notify_one();
            while (!m_stop)
                step(waitMs);
        });
    running.wait(false);
    return true;
}

bool ServeLoop::Attach(Reactor& reactor, uint32_t address, unsigned port, Step step)
{
    if (m_thread.joinable() || m_reactor || !Listen(address, port))
        return false;
    m_step = std::move(step);
    m_reactor = &reactor;
    reactor.Add(this);
    return true;
}

bool ServeLoop::Stop()
{
    if (m_thread.joinable())
    {
        // The flag is set before the wake, so the thread finds it when its step returns and does
        // not wait again. The join means this branch has to run on another thread than the loop's.
        m_stop = true;
        Wake();
        m_thread.join();
    }
    else if (m_epoll >= 0)
    {
        m_stop = true;
        // The pointer is null if the reactor was destroyed first; the descriptors still have to be
        // closed below.
        if (m_reactor)
            m_reactor->Remove(this);
        m_reactor = nullptr;
    }
    else
        return false;
    Close();
    return true;
}

void ServeLoop::Close()
{
    if (m_listen >= 0)
        close(m_listen);
    close(m_epoll);
    close(m_wake);
    // The -1 in m_epoll is what makes a further Stop return false.
    m_listen = m_epoll = m_wake = -1;
}

void ServeLoop::Wake()
{
    // The event is a counter: several wakes before a read add up and are taken together by one
    // TakeWake, whose read sets it back to 0.
    const uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof(one));
}

void ServeLoop::TakeWake()
{
    uint64_t count;
    (void)!read(m_wake, &count, sizeof(count));
}

int ServeLoop::Wait(epoll_event* events, int most, int milliseconds)
{
    return epoll_wait(m_epoll, events, most, milliseconds);
}

void ServeLoop::Add(int fd, uint32_t events, uint64_t tag)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
}

void ServeLoop::Modify(int fd, uint32_t events, uint64_t tag)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag;
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev);
}

void ServeLoop::Remove(int fd)
{
    // Taken out explicitly because closing a descriptor ends its registration only once no
    // duplicate, such as one in a forked child, is open.
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
}

int ServeLoop::Accept(bool nonBlocking)
{
    if (m_listen < 0)
        return -1;
    // On Linux the new socket does not inherit the listener's non-blocking mode, so it is
    // non-blocking only when asked for here.
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

void ServeLoop::CloseListener()
{
    if (m_listen < 0)
        return;
    Remove(m_listen);
    close(m_listen);
    // With -1 here, Accept reports no connection and Close does not close the same descriptor
    // number twice.
    m_listen = -1;
}

} // namespace Realm
