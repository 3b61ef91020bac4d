// The listening side the loopback servers share: an epoll set that holds a non-blocking listening
// socket and a wake-up event, beside the connections its owner adds. A server runs its set one
// step at a time (wait, then handle what came): either on a thread of its own (Start), or on a
// Reactor that steps several servers' sets on the thread that runs it (Attach), so that one
// program serves every protocol from one event loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

struct epoll_event;

namespace Realm
{

class ServeLoop;

// One thread's loop over the epoll sets of several servers and over plain descriptors (standard
// input, a signal descriptor): each set is stepped when it has events and at least every
// kTickMs, so that servers with timed work (a held file, a file delay) get to it. Run, Quit and
// every callback belong to the thread that runs the reactor; Quit may also come from a callback.
class Reactor
{
public:
    static constexpr int kTickMs = 20;

    Reactor();
    ~Reactor();
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    // Calls `readable` whenever `fd` can be read (or has hung up).
    void Watch(int fd, std::function<void()> readable);
    // Runs until Quit.
    void Run();
    void Quit() { m_quit = true; }

private:
    friend class ServeLoop;
    void Add(ServeLoop* loop);
    void Remove(ServeLoop* loop);

    struct Watched
    {
        int fd;
        std::function<void()> readable;
    };
    int m_epoll = -1;
    std::vector<ServeLoop*> m_loops;
    std::vector<Watched> m_watched;
    bool m_quit = false;
};

class ServeLoop
{
public:
    // The epoll tags of the listening socket and of the wake-up event; connections take others.
    static constexpr uint64_t kListenTag = ~0ull;
    static constexpr uint64_t kWakeTag = ~0ull - 1;

    // One step of the owner: wait at most `waitMs` for events, handle them, do timed work.
    using Step = std::function<void(int waitMs)>;

    ServeLoop() = default;
    ServeLoop(const ServeLoop&) = delete;
    ServeLoop& operator=(const ServeLoop&) = delete;
    ~ServeLoop() { Stop(); }

    // Listens on `address` (host order) and `port` (0: a free one) and runs `step` with `waitMs`
    // on a thread of its own until Stop. False when the socket cannot be bound.
    bool Start(uint32_t address, unsigned port, int waitMs, Step step);
    // The same without a thread: the reactor's thread runs `step`.
    bool Attach(Reactor& reactor, uint32_t address, unsigned port, Step step);
    // Stops the thread (asks, wakes and joins it) or leaves the reactor, then closes the
    // listener, the set and the event. False when it was not running; the owner's connections
    // stay the owner's.
    bool Stop();
    bool Stopping() const { return m_stop; }
    // Wakes the step: its wait returns an event tagged kWakeTag.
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
    // Closes the listener while the loop goes on: the port refuses from then on.
    void CloseListener();
    unsigned Port() const { return m_port; }

private:
    friend class Reactor;
    bool Listen(uint32_t address, unsigned port);
    void Close();

    int m_listen = -1, m_epoll = -1, m_wake = -1;
    unsigned m_port = 0;
    std::thread m_thread;
    Reactor* m_reactor = nullptr;
    Step m_step;
    std::atomic<bool> m_stop{false};
};

} // namespace Realm
