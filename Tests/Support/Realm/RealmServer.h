// A server of the message protocol on 127.0.0.1 for tests (and, later, a realm program): one
// object per server with Start and Stop, a single-threaded epoll loop of its own, and scripted
// behaviour. Each accepted connection first sends its connect record (a fixed byte count), then
// the key packet; the server answers with its key (in as many writes as KeyReplySplits asks,
// 20 ms apart) and from then on decodes the client's messages and hands them to OnMessage on
// the loop thread, where handlers answer with Send, SendRaw or Close.
//
// Threads: Start, Stop, Post and the read-only accessors may be called from any thread;
// handlers run on the loop thread.
#pragma once

#include "Tests/Support/Realm/RealmSocket.h"

#include "Tests/Support/Realm/RealmPeer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Realm
{

class Server
{
public:
    struct Conn
    {
        int fd = -1;
        unsigned id = 0;
        std::vector<uint8_t> connectRecord;
        std::unique_ptr<Peer> peer;
        bool keySent = false;
        bool ready = false;
    };
    using MessageProc = std::function<void(Server&, Conn&, const Message&)>;
    using ConnProc = std::function<void(Server&, Conn&)>;

    Server(std::vector<Desc> recvTable, std::vector<Desc> sendTable, unsigned connectRecordBytes);
    ~Server();

    // Listens on address:port (host order; port 0: a free one) and serves on a thread of its own,
    // or on the reactor's thread. False when it cannot.
    bool Start(uint32_t address = 0x7F000001, unsigned port = 0);
    bool Start(Reactor& reactor, uint32_t address, unsigned port);
    void Stop();
    unsigned Port() const { return m_loop.Port(); }

    // Script (set before Start or from the loop thread).
    MessageProc onMessage;
    ConnProc onReady; // after the key went out
    ConnProc onClosed; // the connection closed (by either side); nothing may be sent on it
    unsigned keyReplySplits = 1;
    std::vector<uint8_t> beforeKey; // bytes written before the key packet (hostile)
    bool refuse = false;
    uint32_t refuseCode = 0;

    // Loop thread only.
    void Send(Conn& conn, uint16_t id, const std::vector<Value>& values);
    void SendRaw(Conn& conn, const std::vector<uint8_t>& plain);
    void Close(Conn& conn);

    // Runs fn on the loop thread with every open connection.
    void Post(std::function<void(Server&)> fn);
    // Every open connection (loop thread only).
    std::vector<Conn*> Conns();

    // Thread-safe records of what arrived.
    std::vector<Message> Received();
    std::vector<std::vector<uint8_t>> ConnectRecords();
    unsigned Accepted() const { return m_accepted; }
    unsigned Closed() const { return m_closed; }

private:
    void Step(int waitMs);
    void OnReadable(Conn& conn);
    void Write(Conn& conn, const std::vector<uint8_t>& bytes);
    void Drop(Conn& conn);

    std::vector<Desc> m_recvTable, m_sendTable;
    unsigned m_connectBytes;
    ServeLoop m_loop;
    std::mutex m_mutex;
    std::vector<std::function<void(Server&)>> m_posts;
    std::vector<Message> m_received;
    std::vector<std::vector<uint8_t>> m_connectRecords;
    std::vector<std::unique_ptr<Conn>> m_conns;
    std::atomic<unsigned> m_accepted{0}, m_closed{0};
    unsigned m_nextId = 1;
};

// The realm's own tables of the authentication protocol and the game connection level, from the
// server's side: what it receives (the client's sends) and what it sends.
extern const std::vector<Desc> kAuthServerRecv;
extern const std::vector<Desc> kAuthServerSend;
extern const std::vector<Desc> kGameServerRecv;
extern const std::vector<Desc> kGameServerSend;

// The game session: the mission, character and communication messages from the server's side,
// and the whole game protocol (connection level and session) in one table each way.
extern const std::vector<Desc> kMissionServerRecv;
extern const std::vector<Desc> kMissionServerSend;
extern const std::vector<Desc> kCharServerRecv;
extern const std::vector<Desc> kCharServerSend;
extern const std::vector<Desc> kCommServerRecv;
extern const std::vector<Desc> kCommServerSend;
extern const std::vector<Desc> kItemServerRecv;
extern const std::vector<Desc> kItemServerSend;
extern const std::vector<Desc> kAccountServerSend;
extern const std::vector<Desc> kPartyServerRecv;
extern const std::vector<Desc> kPartyServerSend;
extern const std::vector<Desc> kGuildServerRecv;
extern const std::vector<Desc> kGuildServerSend;
extern const std::vector<Desc> kTradeServerRecv;
extern const std::vector<Desc> kTradeServerSend;
extern const std::vector<Desc> kCinematicServerRecv;
extern const std::vector<Desc> kCinematicServerSend;
extern const std::vector<Desc> kGadgetServerSend;
std::vector<Desc> SessionServerRecv();
std::vector<Desc> SessionServerSend();

} // namespace Realm
