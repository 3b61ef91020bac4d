#include "Tests/Support/Realm/RealmSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Realm
{

bool ServeLoop::Start(uint32_t address, unsigned port, std::function<void()> loop)
{
    if (m_thread.joinable())
        return false;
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
    getsockname(m_listen, (sockaddr*)&addr, &len);
    m_port = ntohs(addr.sin_port);
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Add(m_listen, EPOLLIN, kListenTag);
    Add(m_wake, EPOLLIN, kWakeTag);
    m_stop = false;
    m_thread = std::thread(std::move(loop));
    return true;
}

bool ServeLoop::Stop()
{
    if (!m_thread.joinable())
        return false;
    m_stop = true;
    Wake();
    m_thread.join();
    if (m_listen >= 0)
        close(m_listen);
    close(m_epoll);
    close(m_wake);
    m_listen = m_epoll = m_wake = -1;
    return true;
}

void ServeLoop::Wake()
{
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
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
}

int ServeLoop::Accept(bool nonBlocking)
{
    if (m_listen < 0)
        return -1;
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
    m_listen = -1;
}

} // namespace Realm
