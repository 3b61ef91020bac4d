// Plain TCP sockets on the loopback address, for the test servers and clients that stand in for a
// peer. Header-only, so that benchmark programs can use it without the GoogleTest support library.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A stream socket (type flags such as SOCK_NONBLOCK | SOCK_CLOEXEC) bound to a free loopback
// port, which goes to *port; -1 when that fails.
inline int LoopbackBind(int flags, unsigned* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | flags, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(fd, (sockaddr*)&addr, sizeof(addr)) || getsockname(fd, (sockaddr*)&addr, &len))
    {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

// LoopbackBind, listening with the given backlog.
inline int LoopbackListen(int flags, int backlog, unsigned* port)
{
    const int fd = LoopbackBind(flags, port);
    if (fd >= 0 && listen(fd, backlog))
    {
        close(fd);
        return -1;
    }
    return fd;
}

// A blocking connection to a loopback port; -1 when it is refused.
inline int LoopbackConnect(unsigned port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (sockaddr*)&addr, sizeof(addr)) < 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}
