// The account web portal of the test realm in spawned mode: plain HTTP/1.1 on 127.0.0.1, paths
// under "/Spawned/WebGate", one scripted reply per path, on a single-threaded epoll loop of its
// own. Every request is recorded.
//
// Threads: Start, Stop, SetReply and Requests from any thread; replies are made on the loop.
#pragma once

#include "Tests/Support/Realm/RealmSocket.h"

#include <atomic>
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
    bool Start();
    void Stop();
    unsigned Port() const { return m_loop.Port(); }

    // The reply to a path (without the "/Spawned/WebGate" prefix); unknown paths answer 404.
    void SetReply(const std::string& path, Reply reply);
    std::vector<Request> Requests();

    // A successful road: a session, a user id, one game account and a token.
    static constexpr const char* kUserId = "6B29FC40-CA47-1067-B31D-00DD010662DA";
    static constexpr const char* kToken = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    void ScriptSuccess();

private:
    void Loop();
    void Serve(int fd, std::string& buffer);

    ServeLoop m_loop;
    std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
    std::vector<Request> m_requests;
};

} // namespace Realm
