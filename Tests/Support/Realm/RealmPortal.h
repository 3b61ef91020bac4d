// The account web portal of the test realm in spawned mode: plain HTTP/1.1 on a loopback address,
// paths under "/Spawned/WebGate", answered by the owner's request handler or by one scripted reply
// per path, on a single-threaded epoll loop of its own or on a reactor's. Every request is
// recorded.
//
// Threads: Start, Stop, SetReply and Requests from any thread; replies are made on the loop.
#pragma once

#include "Tests/Support/Realm/RealmSocket.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Realm
{

class Portal
{
public:
    struct Request
    {
        std::string method;
        std::string path;
        std::string authorization;
        std::string body;
    };
    struct Reply
    {
        int status;
        std::string body;
        unsigned delayMs = 0; // the loop waits this long before answering
    };

    Portal();
    ~Portal();
    // Listens on address:port (host order; port 0: a free one) and serves on a thread of its own,
    // or on the reactor's thread. False when it cannot.
    bool Start(uint32_t address = 0x7F000001, unsigned port = 0);
    bool Start(Reactor& reactor, uint32_t address, unsigned port);
    void Stop();
    unsigned Port() const { return m_loop.Port(); }

    // The reply to a path (without the "/Spawned/WebGate" prefix); unknown paths answer 404.
    void SetReply(const std::string& path, Reply reply);
    // Answers requests on the loop before the scripted replies are looked at (set before Start):
    // it gets the path without the prefix; a reply of status 0 leaves the request to them.
    using Handler = std::function<Reply(const std::string& path, const Request& request)>;
    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    std::vector<Request> Requests();

    // A successful road: a session, a user id, one game account and a token.
    static constexpr const char* kUserId = "6B29FC40-CA47-1067-B31D-00DD010662DA";
    static constexpr const char* kToken = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    void ScriptSuccess();

private:
    void Step(int waitMs);
    void Serve(int fd, std::string& buffer);

    ServeLoop m_loop;
    Handler m_handler;
    std::map<int, std::string> m_buffers; // loop only: what each connection sent so far
    std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
    std::vector<Request> m_requests;
};

} // namespace Realm
