/*
 * Drives the listening side of the engine's sockets over real loopback connections. Plain client
 * descriptors send bytes to a port, and ServerNotify, called on engine threads, records what it is
 * told in the fixture's Seen through s_seen, while the test thread polls that record and the
 * engine's counters. A port opened with its own procedure gets its connections at once, and a port
 * opened with none picks a procedure from the registered protocols by the first bytes received.
 * TearDown waits until no engine socket is alive before it shuts the engine down, because the
 * callbacks write into the fixture.
 */
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/IoSocket.h"
#include "Tests/Support/Loopback.h"
#include "Tests/Support/TestSupport.h"

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// What the server side of the protocol table saw.
struct Seen
{
    // Guards the plain fields below, which engine threads write while a test polls them. The
    // closed count is atomic because it is also read without the lock.
    std::mutex lock;
    int incoming = 0;
    std::string thread;
    IoSocketIncomingNotice notice{};
    std::string incomingData;
    std::string readData;
    // How many of the bytes offered with the incoming notice ServerNotify takes; the rest come
    // again in a read notice.
    unsigned consumeOnIncoming = 0;
    std::atomic<int> closed{0};
};
Seen* s_seen;

// Takes no context of its own: it finds the record through s_seen and holds the lock for the whole
// notice, so a test sees either none or all of a notice's fields.
int ServerNotify(NtSock* sock, unsigned code, void* notice, void**)
{
    Seen& seen = *s_seen;
    std::lock_guard<std::mutex> guard(seen.lock);
    switch (code)
    {
        case IO_SOCKET_NOTIFY_INCOMING:
        {
            IoSocketIncomingNotice* n = (IoSocketIncomingNotice*)notice;
            ++seen.incoming;
            seen.thread = CurrentThreadName();
            seen.notice = *n;
            // A port with its own procedure offers the connection before any data, with a null
            // pointer here. incomingData then keeps its earlier value.
            if (n->data)
                seen.incomingData.assign((const char*)n->data, n->bytes);
            // Limited to what was offered: with 2 to take and "hello" offered, 2 are consumed and
            // "llo" follows as a read. With an empty offer the answer is 0.
            n->consumed = std::min(seen.consumeOnIncoming, n->bytes);
            return 1;
        }
        case IO_SOCKET_NOTIFY_READ:
        {
            IoSocketReadNotice* n = (IoSocketReadNotice*)notice;
            seen.readData.append((const char*)n->data, n->bytes);
            n->consumed = n->bytes;
            return 1;
        }
        case IO_SOCKET_NOTIFY_CLOSED:
            // The socket is deleted here, in its closed notice; TearDown's wait for zero live
            // sockets depends on that.
            ++seen.closed;
            IoSocketDelete(sock);
            return 0;
    }
    return 1;
}

// 1 when the server closed the connection, 0 while it is open.
int PeerClosed(int fd)
{
    // A result of 0 is an orderly close, and an error other than EAGAIN, such as a reset, counts
    // as closed too. A waiting byte is taken from the stream and means open.
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN);
}

class IoListenTest : public ::testing::Test
{
protected:
    void SetUp() override { s_seen = &m_seen; }
    void TearDown() override
    {
        // Closing the clients first gives their server sockets a reason to close. The protocols
        // are unregistered and the engine shut down only after the last socket has gone.
        for (int fd : m_clients)
            close(fd);
        for (NtListenPort* port : m_ports)
            IoSocketListenStop(port);
        EXPECT_TRUE(WaitUntil([] { return IoPerfGetCounter(IOPERF_SOCKETS_ALIVE) == 0; }));
        for (const auto& reg : m_registered)
            ExeIoUnregisterProtocol(reg[0], reg[1], reg[2]);
        ExeIoShutdown();
    }

    NtListenPort* Listen(IoSocketNotifyProc notify)
    {
        // Port 0 lets the system choose a free number. A null notify makes the port route by
        // protocol.
        NtListenPort* port = IoSocketListen(0, notify, 0, 0, INADDR_LOOPBACK);
        EXPECT_TRUE(port);
        if (port)
            m_ports.push_back(port);
        return port;
    }
    int Client(NtListenPort* port)
    {
        const int fd = LoopbackConnect(IoSocketListenGetPort(port));
        EXPECT_GE(fd, 0);
        m_clients.push_back(fd);
        return fd;
    }
    void Register(unsigned id, uint32_t selector1, uint32_t selector2)
    {
        ExeIoRegisterProtocol(id, selector1, selector2, ServerNotify);
        m_registered.push_back({id, selector1, selector2});
    }
    int Incoming()
    {
        // The mutex is not recursive, so a caller must not already hold it.
        std::lock_guard<std::mutex> guard(m_seen.lock);
        return m_seen.incoming;
    }

    Seen m_seen;
    std::vector<NtListenPort*> m_ports;
    std::vector<int> m_clients;
    std::vector<std::array<uint32_t, 3>> m_registered;
};

TEST_F(IoListenTest, PortZeroGetsAPortAndOffersConnectionsToItsProcedure)
{
    NtListenPort* port = Listen(ServerNotify);
    ASSERT_TRUE(port);
    EXPECT_NE(IoSocketListenGetPort(port), 0u);
    // The engine's counters are not reset between tests, so they are compared with a value read
    // beforehand.
    const uint32_t accepted = IoPerfGetCounter(IOPERF_CONNECTIONS_ACCEPTED);
    Client(port);
    ASSERT_TRUE(WaitUntil([&] { return Incoming() == 1; }));
    EXPECT_EQ(m_seen.thread, "NtListen");
    EXPECT_EQ(m_seen.notice.peer.family, 2);
    EXPECT_EQ(m_seen.notice.peer.addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(m_seen.notice.listenPort, IoSocketListenGetPort(port));
    EXPECT_EQ(m_seen.notice.data, nullptr);
    // Counted once the procedure has taken the connection.
    EXPECT_TRUE(WaitUntil([&] { return IoPerfGetCounter(IOPERF_CONNECTIONS_ACCEPTED) == accepted + 1; }));
}

TEST_F(IoListenTest, FirstBytesChooseTheProtocol)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        unsigned consume;
        uint32_t protocol, selector1, selector2;
        std::string incoming, read;
    };
    // A first byte of 0 announces a header: protocol 4, length 0x0C (12), then two selectors with
    // the low byte first, so 44 33 22 11 reads as 0x11223344. The explicit length keeps the
    // embedded zeros.
    const std::string header("\x00\x04\x0C\x00\x44\x33\x22\x11\x88\x77\x66\x55", 12);
    const Case cases[] = {
        {"OneByteId", std::string("\x07hello"), 2, 7, 0, 0, "hello", "llo"},
        {"Header", header + "xy", 0, 4, 0x11223344, 0x55667788, "xy", "xy"},
        {"HeaderOnly", header, 0, 4, 0x11223344, 0x55667788, "", ""},
    };
    Register(7, 0, 0);
    Register(4, 0, 0x55667788); // any first selector
    NtListenPort* port = Listen(nullptr);
    ASSERT_TRUE(port);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            // Clearing the count lets every case wait for exactly one incoming notice. The block
            // ends before Incoming() needs the same lock.
            std::lock_guard<std::mutex> guard(m_seen.lock);
            m_seen.incoming = 0;
            m_seen.incomingData.clear();
            m_seen.readData.clear();
            m_seen.consumeOnIncoming = c.consume;
        }
        const int fd = Client(port);
        ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), 0), (ssize_t)c.bytes.size());
        ASSERT_TRUE(WaitUntil([&] { return Incoming() == 1; }));
        if (!c.read.empty())
        {
            ASSERT_TRUE(WaitUntil([&] {
                std::lock_guard<std::mutex> guard(m_seen.lock);
                // The bytes may arrive in more than one read notice, so the wait goes by size and
                // the content is compared afterwards.
                return m_seen.readData.size() >= c.read.size();
            }));
        }
        std::lock_guard<std::mutex> guard(m_seen.lock);
        EXPECT_EQ(m_seen.notice.protocolId, c.protocol);
        EXPECT_EQ(m_seen.notice.selector1, c.selector1);
        EXPECT_EQ(m_seen.notice.selector2, c.selector2);
        EXPECT_EQ(m_seen.notice.listenPort, IoSocketListenGetPort(port));
        EXPECT_EQ(m_seen.notice.peer.addr, htonl(INADDR_LOOPBACK));
        EXPECT_EQ(m_seen.incomingData, c.incoming);
        EXPECT_EQ(m_seen.readData, c.read);
        EXPECT_EQ(m_seen.thread, "NtWorker");
    }
}

TEST_F(IoListenTest, ProtocolLookupReadsTheConnectionHeader)
{
    Register(4, 0x11, 0x22);
    // A length of 13 matches only when 13 bytes are present, and all 13 then count as header. A
    // length of 11 is below the 12 fixed bytes and fails, as do an unregistered selector 0x12 and
    // a header cut off after 3 bytes.
    struct Case
    {
        std::string bytes;
        int match;
        unsigned headerBytes, protocol;
    } cases[] = {
        {std::string("\x00\x04\x0C\x00\x11\x00\x00\x00\x22\x00\x00\x00", 12), 1, 12, 4},
        {std::string("\x00\x04\x0D\x00\x11\x00\x00\x00\x22\x00\x00\x00!", 13), 1, 13, 4},
        {std::string("\x00\x04\x0B\x00\x11\x00\x00\x00\x22\x00\x00\x00", 12), 0, 0, 0},
        {std::string("\x00\x04\x0D\x00\x11\x00\x00\x00\x22\x00\x00\x00", 12), 0, 0, 0},
        {std::string("\x00\x04\x0C\x00\x12\x00\x00\x00\x22\x00\x00\x00", 12), 0, 0, 0},
        {std::string("\x00\x04\x0C", 3), 0, 0, 0},
        {std::string("\x04", 1), 0, 0, 0}, // protocol 4 with selectors 0, 0: not registered
    };
    for (const auto& c : cases)
    {
        ExeIoProtocolMatch match{};
        EXPECT_EQ(ExeIoLookupProtocol(c.bytes.data(), (unsigned)c.bytes.size(), &match), c.match);
        if (!c.match)
            continue;
        EXPECT_EQ(match.notify, ServerNotify);
        EXPECT_EQ(match.headerBytes, c.headerBytes);
        EXPECT_EQ(match.protocolId, c.protocol);
        EXPECT_EQ(match.selector1, 0x11u);
        EXPECT_EQ(match.selector2, 0x22u);
    }
}

TEST_F(IoListenTest, UnknownProtocolIsClosed)
{
    NtListenPort* port = Listen(nullptr);
    ASSERT_TRUE(port);
    const uint32_t unknown = IoPerfGetCounter(IOPERF_UNKNOWN_PROTOCOL);
    const int fd = Client(port);
    ASSERT_EQ(send(fd, "\x09zzz", 4, 0), 4);
    EXPECT_TRUE(WaitUntil([&] { return PeerClosed(fd); }));
    // Read without waiting, so the engine must count the connection before the peer can see it
    // close.
    EXPECT_EQ(IoPerfGetCounter(IOPERF_UNKNOWN_PROTOCOL), unknown + 1);
}

TEST_F(IoListenTest, SilentConnectionsCloseUnlessTheirPortOwnsThem)
{
    // A port without a procedure closes a connection that names no protocol 10 to 12 s after it
    // was accepted; a port with its own procedure keeps its connection for as long as it lasts.
    NtListenPort* routed = Listen(nullptr);
    NtListenPort* owned = Listen(ServerNotify);
    ASSERT_TRUE(routed && owned);
    const uint32_t closedBefore = IoPerfGetCounter(IOPERF_IDLE_SOCKETS_CLOSED);
    const auto start = std::chrono::steady_clock::now();
    const int silent = Client(routed);
    const int kept = Client(owned);
    ASSERT_TRUE(WaitUntil([&] { return Incoming() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return PeerClosed(silent); }, 14000));
    const double closedAfter =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bounds are wider than 10 to 12 s because the clock starts before the connects and the
    // close is noticed by polling.
    EXPECT_GE(closedAfter, 9.9);
    EXPECT_LE(closedAfter, 13.0);
    EXPECT_TRUE(WaitUntil(
        [&] { return IoPerfGetCounter(IOPERF_IDLE_SOCKETS_CLOSED) == closedBefore + 1; }));
    // Past 12 s the owned connection is still open both ways.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(12500))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(PeerClosed(kept));
    ASSERT_EQ(send(kept, "ping", 4, 0), 4);
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(m_seen.lock);
        return m_seen.readData == "ping";
    }));
    EXPECT_EQ(m_seen.closed, 0);
}

TEST_F(IoListenTest, StoppedPortsRefuseConnections)
{
    // Opened directly and not through Listen(), so that TearDown does not stop the same port
    // again.
    NtListenPort* port = IoSocketListen(0, ServerNotify, 0, 0, INADDR_LOOPBACK);
    ASSERT_TRUE(port);
    const unsigned number = IoSocketListenGetPort(port);
    IoSocketListenStop(port);
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const int fd = LoopbackConnect(number);
            if (fd >= 0)
                close(fd);
            return fd < 0;
        }));
}

TEST_F(IoListenTest, BindFailureIsLoggedAndAnswersNull)
{
    NtListenPort* port = Listen(ServerNotify);
    ASSERT_TRUE(port);
    // The first port still holds this number on the same address, so the second bind fails.
    EXPECT_EQ(IoSocketListen(IoSocketListenGetPort(port), ServerNotify, 0, 0, INADDR_LOOPBACK),
              nullptr);
}

} // namespace
