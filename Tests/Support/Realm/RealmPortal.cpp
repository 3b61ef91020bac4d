/*
 * Answers HTTP requests with canned or computed replies on one event loop. Step accepts
 * connections and appends what they send to a buffer per descriptor; Serve cuts complete requests
 * out of that buffer, asks the handler, then the reply table, and writes the answer before it
 * looks for the next request. m_mutex guards the table and the request record, which other threads
 * use, while the buffers belong to the loop and are touched by Stop only once the loop has ended.
 */
#include "Tests/Support/Realm/RealmPortal.h"
#include "Tests/Support/Realm/RealmSocket.h"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <strings.h>

namespace Realm
{

Portal::Portal() = default;

Portal::~Portal()
{
    Stop();
}

bool Portal::Start(uint32_t address, unsigned port)
{
    return m_loop.Start(address, port, 100, [this](int waitMs) { Step(waitMs); });
}

bool Portal::Start(Reactor& reactor, uint32_t address, unsigned port)
{
    return m_loop.Attach(reactor, address, port, [this](int waitMs) { Step(waitMs); });
}

void Portal::Stop()
{
    // A false result ends the call here, before the buffers are touched.
    if (!m_loop.Stop())
        return;
    // The map's keys are the open connections' descriptors, so it doubles as the list of what to
    // close.
    for (auto& [fd, buffer] : m_buffers)
        close(fd);
    m_buffers.clear();
}

void Portal::SetReply(const std::string& path, Reply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies[path] = std::move(reply);
}

std::vector<Portal::Request> Portal::Requests()
{
    // The copy is made under the lock, so the caller can read it while the loop records more.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void Portal::ScriptSuccess()
{
    SetReply("/session/create.xml", {200, "<?xml version=\"1.0\"?>\n<Reply>\n  <Session>S3SS10N-77</Session>\n</Reply>\n"});
    SetReply("/users/login.xml", {200, std::string("<Reply><UserId>") + kUserId + "</UserId></Reply>"});
    SetReply("/my_account/game_accounts.xml",
             {200, "<Reply><Row><Alias>kestrel1</Alias><Other/></Row></Reply>"});
    SetReply("/my_account/token.xml", {200, std::string("<reply><Token>") + kToken + "</Token></reply>"});
}

void Portal::Step(int waitMs)
{
    std::map<int, std::string>& buffers = m_buffers;
    epoll_event events[16];
    {
        const int n = m_loop.Wait(events, 16, waitMs);
        for (int k = 0; k < n; ++k)
        {
            const uint64_t tag = events[k].data.u64;
            if (tag == ServeLoop::kWakeTag)
            {
                m_loop.TakeWake();
                continue;
            }
            if (tag == ServeLoop::kListenTag)
            {
                const int conn = m_loop.Accept(false);
                if (conn < 0)
                    continue;
                // The descriptor itself is the tag, which is how a later event finds its
                // connection.
                m_loop.Add(conn, EPOLLIN, (uint64_t)conn);
                // Creates the empty entry at once, so that Stop also closes a connection that
                // never sent a byte.
                buffers[conn];
                continue;
            }
            const int fd = (int)tag;
            char chunk[4096];
            const ssize_t got = recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
            // Zero is the client's orderly close, a negative result an error; both drop the
            // connection. It leaves the loop before close, after which the number may be reused.
            if (got <= 0)
            {
                m_loop.Remove(fd);
                close(fd);
                buffers.erase(fd);
                continue;
            }
            std::string& buffer = buffers[fd];
            buffer.append(chunk, (size_t)got);
            Serve(fd, buffer);
        }
    }
}

void Portal::Serve(int fd, std::string& buffer)
{
    // One read may hold several requests or part of one: the loop answers the complete ones and
    // leaves the rest in the buffer.
    for (;;)
    {
        const size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return;
        const std::string head = buffer.substr(0, headEnd);
        size_t contentLength = 0;
        Request request;
        size_t lineStart = 0;
        bool first = true;
        while (lineStart < head.size())
        {
            size_t lineEnd = head.find("\r\n", lineStart);
            if (lineEnd == std::string::npos)
                lineEnd = head.size();
            const std::string line = head.substr(lineStart, lineEnd - lineStart);
            if (first)
            {
                // For "POST /a HTTP/1.1" the spaces are at 4 and 7, giving method "POST" and the
                // 2-character path "/a".
                const size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
                request.method = line.substr(0, sp1);
                request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
                first = false;
            }
            else if (!strncasecmp(line.c_str(), "Content-Length:", 15))
                contentLength = strtoul(line.c_str() + 15, nullptr, 10);
            else if (!strncasecmp(line.c_str(), "Authorization:", 14))
                request.authorization = line.substr(line.find_first_not_of(' ', 14));
            lineStart = lineEnd + 2;
        }
        // The body is still short, so nothing is consumed and the head is parsed again on the next
        // read. A head of 100 bytes with 20 of content needs 124.
        if (buffer.size() < headEnd + 4 + contentLength)
            return;
        request.body = buffer.substr(headEnd + 4, contentLength);
        buffer.erase(0, headEnd + 4 + contentLength);

        const std::string prefix = "/Spawned/WebGate";
        // Status 0 means not answered yet.
        Reply reply{0, ""};
        const bool ours = !request.path.compare(0, prefix.size(), prefix);
        const std::string path = ours ? request.path.substr(prefix.size()) : std::string();
        // The handler runs without m_mutex held, so it may itself call SetReply or Requests.
        if (ours && m_handler)
            reply = m_handler(path, request);
        {
            // The request is recorded before its answer goes out, so a test that has the answer
            // also finds the request. The reply is copied, so the lock is not held during the
            // delay or the sending.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
            if (!reply.status)
            {
                auto it = ours ? m_replies.find(path) : m_replies.end();
                reply = it != m_replies.end() ? it->second : Reply{404, ""};
            }
        }
        // This sleeps on the loop's thread, so the other connections wait too.
        if (reply.delayMs)
            usleep(reply.delayMs * 1000);
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n" +
                          "Content-Type: text/xml\r\nContent-Length: " +
                          std::to_string(reply.body.size()) + "\r\n";
        if (reply.status == 302)
            out += "Location: /elsewhere\r\n";
        out += "\r\n" + reply.body;
        size_t at = 0;
        while (at < out.size())
        {
            // A send may take only part of the bytes. MSG_NOSIGNAL turns a vanished client into an
            // error instead of SIGPIPE; closing the descriptor is left to Step, which owns the
            // buffer entry.
            const ssize_t put = send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
            if (put <= 0)
                return;
            at += (size_t)put;
        }
    }
}

} // namespace Realm
