// The listening side the loopback servers share: one thread serving an epoll set that holds a
// non-blocking listening socket and a wake-up event, beside the connections its owner adds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

struct epoll_event;

namespace Realm
{

class ServeLoop
{
public:
    // The epoll tags of the listening socket and of the wake-up event; connections take others.
    static constexpr uint64_t kListenTag = ~0ull;
    static constexpr uint64_t kWakeTag = ~0ull - 1;

    ServeLoop() = default;
    ServeLoop(const ServeLoop&) = delete;
    ServeLoop& operator=(const ServeLoop&) = delete;
    ~ServeLoop() { Stop(); }

    // Listens on `address` (host order) and `port` (0: a free one) and runs `loop` on the thread.
    // False when the socket cannot be bound.
    bool Start(uint32_t address, unsigned port, std::function<void()> loop);
    // Asks the thread to stop, wakes and joins it, then closes the listener, the set and the
    // event. False when it was not running; the owner's connections stay the owner's.
    bool Stop();
    bool Stopping() const { return m_stop; }
    // Wakes the thread: its wait returns an event tagged kWakeTag.
    void Wake();
    // Takes a wake-up, so that the event does not fire again.
    void TakeWake();
    int Wait(epoll_event* events, int most, int milliseconds);
    // Registers `fd` for `events` with `tag`; Remove takes it out.
    void Add(int fd, uint32_t events, uint64_t tag);
    void Modify(int fd, uint32_t events, uint64_t tag);
    void Remove(int fd);
    // Accepts one pending connection, non-blocking with Nagle's delay off as asked; -1 when none.
    int Accept(bool nonBlocking);
    // Closes the listener while the thread goes on: the port refuses from then on.
    void CloseListener();
    unsigned Port() const { return m_port; }

private:
    int m_listen = -1, m_epoll = -1, m_wake = -1;
    unsigned m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

} // namespace Realm
