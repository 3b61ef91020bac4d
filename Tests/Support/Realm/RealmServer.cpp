/*
 * Runs a scripted test server whose work all passes through Step, called by the serve loop. Step
 * accepts connections, runs posted functions and passes readable sockets to OnReadable, which
 * strips the connect record, feeds the rest to the connection's Peer, writes the key reply and
 * then hands decoded messages to the script. Closing has two stages: Drop closes the socket and
 * sets fd to -1, and the sweep after each event in Step frees the Conn, so references held by
 * handlers last until then. m_mutex guards the posts and the arrival records; m_conns has no lock
 * and belongs to the loop thread while the loop runs.
 */
#include "Tests/Support/Realm/RealmServer.h"
#include "Tests/Support/Realm/RealmSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Realm
{

Server::Server(std::vector<Desc> recvTable, std::vector<Desc> sendTable, unsigned connectRecordBytes)
    : m_recvTable(std::move(recvTable)), m_sendTable(std::move(sendTable)),
      m_connectBytes(connectRecordBytes)
{
}

Server::~Server()
{
    // The step callback captures this, so the loop has to end before the members go. After an
    // explicit Stop this call does nothing.
    Stop();
}

bool Server::Start(uint32_t address, unsigned port)
{
    return m_loop.Start(address, port, 100, [this](int waitMs) { Step(waitMs); });
}

bool Server::Start(Reactor& reactor, uint32_t address, unsigned port)
{
    return m_loop.Attach(reactor, address, port, [this](int waitMs) { Step(waitMs); });
}

void Server::Stop()
{
    if (!m_loop.Stop())
        return;
    // The loop no longer runs Step here, so m_conns can be used without a lock. These closes
    // bypass Drop: onClosed is not called and Closed() does not count them.
    for (auto& conn : m_conns)
        if (conn->fd >= 0)
            close(conn->fd);
    m_conns.clear();
}

void Server::Post(std::function<void(Server&)> fn)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posts.push_back(std::move(fn));
    }
    // The function is queued before the wake, so the step that takes the wake finds it.
    m_loop.Wake();
}

std::vector<Server::Conn*> Server::Conns()
{
    std::vector<Conn*> out;
    for (auto& conn : m_conns)
        out.push_back(conn.get());
    return out;
}

std::vector<Message> Server::Received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<std::vector<uint8_t>> Server::ConnectRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectRecords;
}

void Server::Step(int waitMs)
{
    epoll_event events[16];
    {
        const int n = m_loop.Wait(events, 16, waitMs);
        for (int k = 0; k < n; ++k)
        {
            const uint64_t tag = events[k].data.u64;
            if (tag == ServeLoop::kListenTag)
            {
                // The accepted socket stays blocking: Write relies on send waiting for room, while
                // OnReadable asks for MSG_DONTWAIT on its own.
                const int fd = m_loop.Accept(false);
                if (fd < 0)
                    continue;
                auto conn = std::make_unique<Conn>();
                conn->fd = fd;
                conn->id = m_nextId++;
                conn->peer = std::make_unique<Peer>(m_recvTable, m_sendTable, 0x5EED0000 + conn->id);
                if (refuse)
                    conn->peer->RefuseWith(refuseCode);
                // The id is the epoll tag. Ids count up from 1 in 32 bits, so they cannot meet the
                // two reserved tags at the top of the 64-bit range.
                m_loop.Add(fd, EPOLLIN | EPOLLRDHUP, conn->id);
                m_conns.push_back(std::move(conn));
                ++m_accepted;
            }
            else if (tag == ServeLoop::kWakeTag)
            {
                // The wake is taken before the queue is swapped out. A post that arrives after the
                // swap signals again; in the other order its signal could be swallowed and the
                // post left waiting.
                m_loop.TakeWake();
                std::vector<std::function<void(Server&)>> posts;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // Swapping lets the functions run without the lock, so one of them may call
                    // Post itself; that post runs on a later wake.
                    posts.swap(m_posts);
                }
                for (auto& fn : posts)
                    fn(*this);
            }
            else
            {
                const unsigned id = (unsigned)tag;
                for (auto& conn : m_conns)
                    if (conn->id == id)
                    {
                        OnReadable(*conn);
                        break;
                    }
            }
        }
        // Connections closed by handlers or by the peer.
        m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(),
                                     [](const std::unique_ptr<Conn>& c) { return c->fd < 0; }),
                      m_conns.end());
    }
}

void Server::OnReadable(Conn& conn)
{
    uint8_t buffer[4096];
    // One read of at most 4096 bytes per event. The set is level-triggered, so whatever is left is
    // reported again at the next wait.
    const ssize_t got = recv(conn.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got <= 0)
    {
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        Drop(conn);
        return;
    }
    size_t at = 0;
    if (conn.connectRecord.size() < m_connectBytes)
    {
        // The record may arrive in pieces or together with later bytes. With 16 record bytes, a
        // first read of 10 is taken whole; a second read of 20 gives 6 to the record and 14 to the
        // Peer.
        const size_t take = std::min<size_t>(m_connectBytes - conn.connectRecord.size(), (size_t)got);
        conn.connectRecord.insert(conn.connectRecord.end(), buffer, buffer + take);
        at = take;
        if (conn.connectRecord.size() == m_connectBytes)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connectRecords.push_back(conn.connectRecord);
        }
    }
    if (at == (size_t)got)
        return;
    conn.peer->Input(buffer + at, (size_t)got - at);
    if (!conn.keySent && !conn.peer->KeyReply().empty())
    {
        conn.keySent = true;
        if (!beforeKey.empty())
            Write(conn, beforeKey);
        const std::vector<uint8_t>& reply = conn.peer->KeyReply();
        const size_t parts = std::max(1u, keyReplySplits);
        for (size_t p = 0; p < parts; ++p)
        {
            // Integer bounds make the parts adjoin and cover the reply exactly: 22 bytes in 3
            // parts give 0-7, 7-14 and 14-22. The pause between parts holds up the whole loop
            // thread.
            const size_t from = reply.size() * p / parts, to = reply.size() * (p + 1) / parts;
            Write(conn, std::vector<uint8_t>(reply.begin() + (ptrdiff_t)from, reply.begin() + (ptrdiff_t)to));
            if (p + 1 < parts)
                usleep(20000);
        }
        if (conn.peer->GetState() == Peer::State::Encrypted)
        {
            conn.ready = true;
            if (onReady)
                onReady(*this, conn);
        }
    }
    // Only a connection that had become ready is dropped on failure; one whose Peer failed earlier
    // stays open.
    if (conn.peer->GetState() == Peer::State::Failed && conn.fd >= 0 && conn.keySent && conn.ready)
    {
        Drop(conn);
        return;
    }
    std::vector<Message> messages;
    messages.swap(conn.peer->Received());
    for (const Message& msg : messages)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back(msg);
        }
        // A handler may close the connection partway through the batch. The remaining messages are
        // still recorded but no longer handed over.
        if (onMessage && conn.fd >= 0)
            onMessage(*this, conn, msg);
    }
}

void Server::Write(Conn& conn, const std::vector<uint8_t>& bytes)
{
    size_t at = 0;
    while (conn.fd >= 0 && at < bytes.size())
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error, handled by Drop,
        // instead of a SIGPIPE that would end the process.
        const ssize_t put = send(conn.fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (put <= 0)
        {
            if (put < 0 && errno == EINTR)
                continue;
            Drop(conn);
            return;
        }
        at += (size_t)put;
    }
}

void Server::Send(Conn& conn, uint16_t id, const std::vector<Value>& values)
{
    std::vector<uint8_t> wire;
    if (conn.peer->Send(id, values, &wire))
        Write(conn, wire);
}

void Server::SendRaw(Conn& conn, const std::vector<uint8_t>& plain)
{
    std::vector<uint8_t> wire;
    conn.peer->SendRaw(plain, &wire);
    Write(conn, wire);
}

void Server::Close(Conn& conn)
{
    Drop(conn);
}

void Server::Drop(Conn& conn)
{
    // Makes a repeated Drop harmless. Since fd is already -1 when onClosed runs, a Close from that
    // handler returns here and onClosed fires once per connection.
    if (conn.fd < 0)
        return;
    m_loop.Remove(conn.fd);
    close(conn.fd);
    conn.fd = -1;
    ++m_closed;
    if (onClosed)
        onClosed(*this, conn);
}

} // namespace Realm
