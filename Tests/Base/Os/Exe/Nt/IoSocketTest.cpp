/*
 * Tests the engine's connecting sockets, and their reading, writing and closing, against an echo
 * server on the engine's own listener or against plain descriptors that the test controls. Each
 * connection's state travels as the connect's parameter, is put in the user slot by the connected
 * notice and is found there by later notices. Those run on engine threads, so tests poll atomics
 * or take the state's lock. A socket is deleted in its closed notice, and the state must outlive
 * that notice. Test hooks replace the system connect or step in as a queued write starts; TearDown
 * removes them.
 */
#include "Base/Os/Exe/ExeIdle.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/IoSocket.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Tests/Support/Loopback.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// Takes the port in host order and stores port and address in network order, as the sockets API
// expects.
ExeNetAddr Loopback(unsigned port)
{
    ExeNetAddr addr{};
    addr.family = EXE_NET_AF_INET;
    addr.port = htons((uint16_t)port);
    addr.addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// One end of a connection made with IoSocketConnect.
struct Client
{
    // Guards received and sock. sendOnConnect and answerConnected need no lock because tests set
    // them before connecting and do not change them afterwards.
    std::mutex lock;
    std::string received;
    std::string sendOnConnect;
    int answerConnected = 1;
    std::atomic<bool> connected{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> closed{false};
    std::atomic<uint32_t> protocol{0};
    std::atomic<int> sendResult{-1}; // of the send made on connecting
    NtSock* sock = nullptr;

    size_t Received()
    {
        std::lock_guard<std::mutex> guard(lock);
        return received.size();
    }
    // The socket while it is open (the owner deletes it on close).
    template <typename F>
    void WithSock(F f)
    {
        // Holding the lock while f runs keeps the socket alive, since the closed notice needs the
        // same lock before it deletes the socket. f must not call Received() or WithSock() on this
        // client, as the mutex is not recursive. After the close f is not called at all, nor are
        // any checks inside it.
        std::lock_guard<std::mutex> guard(lock);
        if (sock)
            f(sock);
    }
};

int ClientNotify(NtSock* sock, unsigned code, void* notice, void** userSlot)
{
    switch (code)
    {
        case IO_SOCKET_NOTIFY_CONNECT_FAILED:
        {
            // No socket exists after a failed connect, so there is no user slot either and the
            // client is reached through the notice's parameter.
            EXPECT_EQ(sock, nullptr);
            EXPECT_EQ(userSlot, nullptr);
            Client* client = (Client*)((IoSocketConnectNotice*)notice)->param;
            client->failed = true;
            return 0;
        }
        case IO_SOCKET_NOTIFY_CONNECTED:
        {
            IoSocketConnectNotice* n = (IoSocketConnectNotice*)notice;
            // Only the connect notices carry the parameter; the read and closed notices rely on
            // the slot filled here.
            Client* client = (Client*)n->param;
            *userSlot = client;
            client->protocol = n->protocol;
            {
                std::lock_guard<std::mutex> guard(client->lock);
                client->sock = sock;
            }
            // Sent before connected is set, so a test that has seen connected can also rely on
            // sendResult and on the send having been made.
            if (!client->sendOnConnect.empty())
                client->sendResult = IoSocketSend(sock, client->sendOnConnect.data(),
                                                  (unsigned)client->sendOnConnect.size());
            client->connected = true;
            // An answer of 0 declines the connection, and the engine then closes it.
            return client->answerConnected;
        }
        case IO_SOCKET_NOTIFY_READ:
        {
            IoSocketReadNotice* n = (IoSocketReadNotice*)notice;
            Client* client = (Client*)*userSlot;
            std::lock_guard<std::mutex> guard(client->lock);
            client->received.append((const char*)n->data, n->bytes);
            n->consumed = n->bytes;
            return 1;
        }
        case IO_SOCKET_NOTIFY_CLOSED:
        {
            Client* client = (Client*)*userSlot;
            {
                // The pointer is cleared under the lock before the delete, so WithSock() either
                // finishes with a live socket first or finds null.
                std::lock_guard<std::mutex> guard(client->lock);
                client->sock = nullptr;
            }
            IoSocketDelete(sock);
            // Set last, because a test may destroy the client as soon as it sees this flag.
            client->closed = true;
            return 0;
        }
    }
    return 0;
}

// An echo server on the engine's listener: every accepted connection sends back what it gets.
std::atomic<int> s_serverClosed;
std::atomic<int> s_serverAccepted;
// Bytes one connection must have sent before the server disconnects it. SIZE_MAX in effect turns
// this off.
std::atomic<size_t> s_serverDisconnectAfter{SIZE_MAX};

// Keeps a running byte total for each connection in the user slot, allocated on the incoming
// notice and freed on the closed one.
int EchoNotify(NtSock* sock, unsigned code, void* notice, void** userSlot)
{
    switch (code)
    {
        case IO_SOCKET_NOTIFY_INCOMING:
            ++s_serverAccepted;
            *userSlot = new size_t(0);
            return 1;
        case IO_SOCKET_NOTIFY_READ:
        {
            IoSocketReadNotice* n = (IoSocketReadNotice*)notice;
            size_t* total = (size_t*)*userSlot;
            *total += n->bytes;
            // The echo is sent before the total is checked, so the bytes that reach the limit are
            // also handed to the socket before the disconnect.
            IoSocketSend(sock, n->data, n->bytes);
            n->consumed = n->bytes;
            if (*total >= s_serverDisconnectAfter)
                IoSocketDisconnect(sock);
            return 1;
        }
        case IO_SOCKET_NOTIFY_CLOSED:
            delete (size_t*)*userSlot;
            IoSocketDelete(sock);
            ++s_serverClosed;
            return 0;
    }
    return 1;
}

class IoSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These are globals shared by all tests in the file, so each test must start them afresh.
        s_serverClosed = 0;
        s_serverAccepted = 0;
        s_serverDisconnectAfter = SIZE_MAX;
        m_reader = LogQueueCreate(0);
    }
    void TearDown() override
    {
        // The hooks are global too and would otherwise affect the next test.
        IoSocketSetConnectProcForTests(nullptr);
        IoSocketSetStartWriteProcForTests(nullptr);
        if (m_port)
            IoSocketListenStop(m_port);
        // The raw peers are still open during this wait, so an engine socket that a test failed to
        // close is reported here and not hidden by its peer going away.
        EXPECT_TRUE(WaitUntil([] { return IoPerfGetCounter(IOPERF_SOCKETS_ALIVE) == 0; }, 10000))
            << IoPerfGetCounter(IOPERF_SOCKETS_ALIVE) << " sockets left";
        ExeIoShutdown();
        LogQueueDestroy(m_reader);
        for (int fd : m_raw)
            close(fd);
    }

    unsigned StartEchoServer()
    {
        m_port = IoSocketListen(0, EchoNotify, 0, 0, INADDR_LOOPBACK);
        EXPECT_TRUE(m_port);
        return m_port ? IoSocketListenGetPort(m_port) : 0;
    }

    // The first bytes travel with the connect and reach the peer ahead of anything in
    // sendOnConnect. The client must live until its failed or closed notice, since the engine
    // keeps its address.
    void Connect(Client* client, unsigned port, const void* first, unsigned firstBytes,
                 unsigned timeLimitMs = 5000, unsigned sendBuffer = 0, unsigned* id = nullptr)
    {
        unsigned cancelId = 0;
        const ExeNetAddr addr = Loopback(port);
        IoSocketConnect(&cancelId, &addr, ClientNotify, 0, client, first, firstBytes,
                        timeLimitMs, 0, sendBuffer, 0);
        // Ids are odd and therefore never 0, the value that cancels every connect of a procedure.
        EXPECT_EQ(cancelId & 1, 1u);
        if (id)
            *id = cancelId;
    }

    // A plain listening socket whose connections the test accepts and reads (or not) itself.
    int RawListener(unsigned* port, int recvBuffer = 0)
    {
        const int fd = LoopbackBind(SOCK_CLOEXEC, port);
        EXPECT_GE(fd, 0);
        // Set before listen() so that accepted sockets start out with the small buffer.
        if (recvBuffer)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &recvBuffer, sizeof(recvBuffer));
        EXPECT_EQ(listen(fd, 16), 0);
        m_raw.push_back(fd);
        return fd;
    }

    int Accept(int listener)
    {
        // Blocks until a connection arrives. m_raw owns the descriptor, and TearDown closes it.
        const int fd = accept(listener, nullptr, nullptr);
        m_raw.push_back(fd);
        return fd;
    }

    NtListenPort* m_port = nullptr;
    LogQueue* m_reader = nullptr;
    std::vector<int> m_raw;
};

TEST_F(IoSocketTest, EchoesTenMegabytesByteForByte)
{
    const unsigned port = StartEchoServer();
    const std::string data = TestPattern(10u << 20, 1);
    Client client;
    // The first 1000 bytes go with the connect and the other 10,484,760 in a single send from the
    // connected notice, so the echo also proves that the two parts stay in order.
    client.sendOnConnect = data.substr(1000);
    Connect(&client, port, data.data(), 1000);
    ASSERT_TRUE(WaitUntil([&] { return client.Received() >= data.size(); }, 60000))
        << client.Received();
    EXPECT_EQ(client.sendResult, 1);
    EXPECT_TRUE(client.received == data);
    // The protocol is the first byte, or the second after a zero (at least 12 bytes went first).
    EXPECT_EQ(client.protocol, (uint32_t)(uint8_t)(data[0] ? data[0] : data[1]));
    client.WithSock(IoSocketDisconnect);
    ASSERT_TRUE(WaitUntil([&] { return client.closed && s_serverClosed == 1; }));
}

TEST_F(IoSocketTest, SendsCoalesceBehindTheWriteInFlight)
{
    unsigned port;
    // With 4096-byte buffers at both ends the kernel can hold only a little, so a 1 MB send cannot
    // complete until the peer reads.
    const int listener = RawListener(&port, 4096);
    Client client;
    Connect(&client, port, nullptr, 0, 5000, 4096);
    ASSERT_TRUE(WaitUntil([&] { return client.connected.load(); }));
    const int peer = Accept(listener);

    // The peer reads nothing, so most of a large send stays in flight.
    const std::string big = TestPattern(1u << 20, 2);
    const std::string a = TestPattern(1000, 3), b = TestPattern(100, 4), c = TestPattern(10000, 5);
    unsigned caps[4], used[4];
    // A failed ASSERT inside the lambda leaves only the lambda; the test goes on after it.
    client.WithSock([&](NtSock* sock) {
        ASSERT_EQ(IoSocketSend(sock, big.data(), (unsigned)big.size()), 1);
        EXPECT_EQ(IoSocketGetQueueForTests(sock, caps, used, 4), 0u);
        // The large send went straight into flight and left the queue empty. This one has to wait
        // behind it and opens a block of 4096 bytes, which later small sends fill.
        ASSERT_EQ(IoSocketSend(sock, a.data(), 1000), 1);
        ASSERT_EQ(IoSocketGetQueueForTests(sock, caps, used, 4), 1u);
        EXPECT_EQ(caps[0], 4096u);
        EXPECT_EQ(used[0], 1000u);
        ASSERT_EQ(IoSocketSend(sock, b.data(), 100), 1);
        ASSERT_EQ(IoSocketGetQueueForTests(sock, caps, used, 4), 1u);
        EXPECT_EQ(used[0], 1100u);
        // The first block has 4096 - 1100 = 2996 bytes free, which this send fills. The remaining
        // 10000 - 2996 = 7004 are more than 4096 and get a block of exactly their size.
        ASSERT_EQ(IoSocketSend(sock, c.data(), 10000), 1);
        ASSERT_EQ(IoSocketGetQueueForTests(sock, caps, used, 4), 2u);
        EXPECT_EQ(caps[0], 4096u);
        EXPECT_EQ(used[0], 4096u);
        EXPECT_EQ(caps[1], 7004u);
        EXPECT_EQ(used[1], 7004u);
        // 1000 + 100 + 10000 bytes. The large send is not part of it, as bytes in flight have
        // their own counter.
        EXPECT_EQ(IoPerfGetCounter(IOPERF_SOCKET_BYTES_QUEUED), 11100u);
    });

    // Everything arrives, in order, once the peer reads.
    const std::string expected = big + a + b + c;
    std::string got;
    char buffer[65536];
    while (got.size() < expected.size())
    {
        const ssize_t n = recv(peer, buffer, sizeof(buffer), 0);
        ASSERT_GT(n, 0);
        got.append(buffer, (size_t)n);
    }
    EXPECT_TRUE(got == expected);
    // The peer can hold the last byte before the engine has handled that write's completion, so
    // the counters may lag a little.
    EXPECT_TRUE(WaitUntil([] { return IoPerfGetCounter(IOPERF_SOCKET_BYTES_QUEUED) == 0 &&
                                      IoPerfGetCounter(IOPERF_SOCKET_BYTES_WRITING) == 0; }));
    client.WithSock(IoSocketDisconnect);
    ASSERT_TRUE(WaitUntil([&] { return client.closed.load(); }));
}

// The queued and in-flight byte counters stay exact while one thread keeps appending small sends
// and the workers start writes behind it: once everything arrived they are both back at 0.
TEST_F(IoSocketTest, ByteCountersReturnToZeroAfterAConcurrentBurst)
{
    unsigned port;
    // Small buffers on both ends keep a write in flight most of the time, so that the workers
    // start queued writes while the sender appends to them.
    const int listener = RawListener(&port, 4096);
    Client client;
    Connect(&client, port, nullptr, 0, 5000, 4096);
    ASSERT_TRUE(WaitUntil([&] { return client.connected.load(); }));
    const int peer = Accept(listener);

    const std::string data = TestPattern(4u << 20, 7);
    // The thread holds the client's lock until everything is sent, so the main thread must not use
    // the client before the join and only reads from the peer.
    std::thread sender([&] {
        TestRng rng{8};
        client.WithSock([&](NtSock* sock) {
            for (size_t at = 0; at < data.size();)
            {
                // Pieces are 1 to 200 bytes, cut to what is left: with 37 bytes to go, a draw of
                // 150 sends 37.
                const unsigned piece = (unsigned)std::min<size_t>(1 + rng.Next() % 200, data.size() - at);
                ASSERT_EQ(IoSocketSend(sock, data.data() + at, piece), 1);
                at += piece;
            }
        });
    });
    std::string got;
    char buffer[1024];
    while (got.size() < data.size())
    {
        const ssize_t n = recv(peer, buffer, sizeof(buffer), 0);
        ASSERT_GT(n, 0);
        got.append(buffer, (size_t)n);
    }
    sender.join();
    EXPECT_TRUE(got == data);
    client.WithSock(IoSocketDisconnect);
    ASSERT_TRUE(WaitUntil([&] { return client.closed.load(); }));
    // Cast to signed so that a counter taken below zero shows as a small negative number and not
    // as one near four billion.
    EXPECT_EQ((int)IoPerfGetCounter(IOPERF_SOCKET_BYTES_QUEUED), 0);
    EXPECT_EQ((int)IoPerfGetCounter(IOPERF_SOCKET_BYTES_WRITING), 0);
}

// A send that lands while a queued send starts writing, before the start takes the socket's lock,
// still joins that send and is counted once: its bytes arrive and both counters end at 0.
std::string s_lateBytes;
std::atomic<int> s_lateSends;

void SendLate(NtSock* sock)
{
    // Only the first call sends. The hook runs again for later write starts, and a send from each
    // of those would add bytes the test does not expect.
    if (s_lateSends.fetch_add(1) == 0)
    {
        EXPECT_EQ(IoSocketSend(sock, s_lateBytes.data(), (unsigned)s_lateBytes.size()), 1);
    }
}

TEST_F(IoSocketTest, SendLandingAsAQueuedSendStartsIsCountedOnce)
{
    unsigned port;
    const int listener = RawListener(&port, 4096);
    Client client;
    Connect(&client, port, nullptr, 0, 5000, 4096);
    ASSERT_TRUE(WaitUntil([&] { return client.connected.load(); }));
    const int peer = Accept(listener);

    const std::string big = TestPattern(1u << 20, 9), queued = TestPattern(100, 10);
    // Filled in before the hook is installed, because a worker may call SendLate at any moment
    // after that.
    s_lateBytes = TestPattern(50, 11);
    s_lateSends = 0;
    client.WithSock([&](NtSock* sock) {
        ASSERT_EQ(IoSocketSend(sock, big.data(), (unsigned)big.size()), 1); // stays in flight
        ASSERT_EQ(IoSocketSend(sock, queued.data(), (unsigned)queued.size()), 1);
    });
    // Installed while the large write is still in flight and the peer has read nothing, so the
    // next start it sees is that of the 100 queued bytes.
    IoSocketSetStartWriteProcForTests(SendLate);

    const std::string expected = big + queued + s_lateBytes;
    std::string got;
    char buffer[65536];
    while (got.size() < expected.size())
    {
        const ssize_t n = recv(peer, buffer, sizeof(buffer), 0);
        ASSERT_GT(n, 0);
        got.append(buffer, (size_t)n);
    }
    // The three patterns use different seeds, so equality also shows that the late bytes came
    // after the queued ones.
    EXPECT_TRUE(got == expected);
    EXPECT_GE(s_lateSends.load(), 1);
    EXPECT_TRUE(WaitUntil([] { return IoPerfGetCounter(IOPERF_SOCKET_BYTES_WRITING) == 0; }));
    client.WithSock(IoSocketDisconnect);
    ASSERT_TRUE(WaitUntil([&] { return client.closed.load(); }));
    IoSocketSetStartWriteProcForTests(nullptr);
    EXPECT_EQ((int)IoPerfGetCounter(IOPERF_SOCKET_BYTES_QUEUED), 0);
    EXPECT_EQ((int)IoPerfGetCounter(IOPERF_SOCKET_BYTES_WRITING), 0);
}

TEST_F(IoSocketTest, BacklogDropReportsTheSendAsNotSent)
{
    unsigned port;
    const int listener = RawListener(&port, 4096);
    Client client;
    const char first = 7; // names protocol 7
    Connect(&client, port, &first, 1, 5000, 4096);
    ASSERT_TRUE(WaitUntil([&] { return client.connected.load(); }));
    Accept(listener);
    const std::string big = TestPattern(1u << 20, 6);
    const uint32_t dropped = IoPerfGetCounter(IOPERF_SOCKETS_BACKLOG_DROPPED);
    client.WithSock([&](NtSock* sock) {
        // Goes into flight and stays there, as the accepted peer is never read. The next send is
        // therefore queued and can grow old.
        ASSERT_EQ(IoSocketSend(sock, big.data(), (unsigned)big.size()), 1);
        ASSERT_EQ(IoSocketSend(sock, big.data(), 1000), 1); // queued behind it
        // The queued send has waited 200 s on a socket as old: the next send drops it.
        IoSocketAgeForTests(sock, 200000);
        EXPECT_EQ(IoSocketSend(sock, big.data(), 100), 0);
        // The socket is already dropped, so this send answers 0 as well but must not raise the
        // drop counter a second time.
        EXPECT_EQ(IoSocketSend(sock, big.data(), 100), 0);
    });
    EXPECT_EQ(IoPerfGetCounter(IOPERF_SOCKETS_BACKLOG_DROPPED), dropped + 1);
    // c is the protocol from the first byte, 7, and q is the age of the queue in seconds: 200000
    // ms gives 200.
    EXPECT_TRUE(ReadLogUntil(m_reader, u"Backlog, c:7 q:200"));
    EXPECT_TRUE(WaitUntil([&] { return client.closed.load(); }));
}

// Stands in for the system connect and leaves the connect to end by its time limit or by a cancel.
int NeverConnect(int fd, const void*, unsigned)
{
    // A listening socket is never writable: the connect stays pending until its handle closes.
    listen(fd, 1);
    // Set after listen(), which may itself change errno. EINPROGRESS is how a non-blocking connect
    // says that it is still under way.
    errno = EINPROGRESS;
    return -1;
}

TEST_F(IoSocketTest, ConnectTimesOut)
{
    IoSocketSetConnectProcForTests(NeverConnect);
    Client client;
    const uint32_t started = IoPerfGetCounter(IOPERF_CONNECTS_STARTED);
    const auto begin = std::chrono::steady_clock::now();
    // The hook never contacts port 1; only the 300 ms limit can end this connect.
    Connect(&client, 1, nullptr, 0, 300);
    // Checked straight after the call, so the connect must be counted as pending before
    // IoSocketConnect returns.
    EXPECT_EQ(IoPerfGetCounter(IOPERF_CONNECTS_PENDING), 1u);
    ASSERT_TRUE(WaitUntil([&] { return client.failed.load(); }));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - begin)
                             .count();
    // The 10 ms below the limit allow for timer rounding, and the upper bound is loose for busy
    // machines.
    EXPECT_GE(elapsed, 290);
    EXPECT_LT(elapsed, 3000);
    EXPECT_FALSE(client.connected);
    EXPECT_EQ(IoPerfGetCounter(IOPERF_CONNECTS_STARTED), started + 1);
    EXPECT_TRUE(WaitUntil([] { return IoPerfGetCounter(IOPERF_CONNECTS_PENDING) == 0; }));
}

// Behaves like ClientNotify but has a different address, and a cancel selects connects by that
// address.
int OtherNotify(NtSock* sock, unsigned code, void* notice, void** userSlot)
{
    return ClientNotify(sock, code, notice, userSlot);
}

TEST_F(IoSocketTest, CancelFailsTheChosenConnects)
{
    IoSocketSetConnectProcForTests(NeverConnect);
    Client one, two, other;
    unsigned idOne, idTwo, idOther;
    // The limit of 60 s keeps a timeout from passing for a cancel.
    Connect(&one, 1, nullptr, 0, 60000, 0, &idOne);
    Connect(&two, 1, nullptr, 0, 60000, 0, &idTwo);
    const ExeNetAddr addr = Loopback(1);
    IoSocketConnect(&idOther, &addr, OtherNotify, 0, &other, nullptr, 0, 60000, 0, 0, 0);
    EXPECT_NE(idOne, idTwo);

    IoSocketConnectCancel(ClientNotify, idTwo);
    ASSERT_TRUE(WaitUntil([&] { return two.failed.load(); }));
    // Gives a wrongly cancelled connect time to report before the check that it did not.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(one.failed);
    // Id 0 takes all remaining connects of this procedure and must leave the one made with
    // OtherNotify alone.
    IoSocketConnectCancel(ClientNotify, 0);
    ASSERT_TRUE(WaitUntil([&] { return one.failed.load(); }));
    EXPECT_FALSE(other.failed);
    IoSocketConnectCancel(OtherNotify, 0);
    ASSERT_TRUE(WaitUntil([&] { return other.failed.load(); }));
}

// Fails with a final error and not EINPROGRESS, so the connect is over before IoSocketConnect
// returns.
int RefuseAtOnce(int, const void*, unsigned)
{
    errno = ECONNREFUSED;
    return -1;
}

// Connects before it returns, as sockets emulated over local ones do.
int ConnectAtOnce(int fd, const void* addr, unsigned bytes)
{
    // Without O_NONBLOCK connect() returns only when the connection is made or has failed. The old
    // flags are put back because the engine goes on using the descriptor.
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const int result = connect(fd, (const sockaddr*)addr, (socklen_t)bytes);
    // Saved because the fcntl() below may overwrite the error that the caller looks at.
    const int err = errno;
    fcntl(fd, F_SETFL, flags);
    errno = err;
    return result;
}

// The connect that an idle procedure starts and then waits on, as the program's shutdown does on
// its connections from the event scheduler's idle procedure.
struct IdleConnect
{
    IoSocketConnectProc proc = nullptr;
    unsigned port = 1;
    bool cancel = false;
    Client client;
    // Lets one run of the idle procedure take the job; later runs, or runs on other workers,
    // return at once.
    std::atomic<bool> claimed{false};
    std::atomic<bool> done{false};
    // Not atomic: it is written before done is set and must be read only after done has been seen.
    bool reportedInTime = false;
};
// An idle procedure gets no parameter for its own data, so the job is passed through this global,
// set before the procedure is added.
IdleConnect* s_idleConnect;

uint32_t ConnectAndWaitInIdle(uint32_t, unsigned)
{
    IdleConnect* job = s_idleConnect;
    if (job->claimed.exchange(true))
        return EXE_IDLE_NO_DEADLINE;
    IoSocketSetConnectProcForTests(job->proc);
    unsigned cancelId = 0;
    const ExeNetAddr addr = Loopback(job->port);
    IoSocketConnect(&cancelId, &addr, ClientNotify, 0, &job->client, nullptr, 0, 60000, 0, 0, 0);
    if (job->cancel)
        IoSocketConnectCancel(ClientNotify, cancelId);
    const auto begin = std::chrono::steady_clock::now();
    // Blocks the idle procedure on purpose. If the notice had to wait for this procedure to
    // return, the loop would run its full 3 s and reportedInTime would be false.
    while (!job->client.failed && !job->client.connected &&
           std::chrono::steady_clock::now() - begin < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    job->reportedInTime = job->client.failed || job->client.connected;
    job->done = true;
    return EXE_IDLE_NO_DEADLINE;
}

// A connect that ends before IoSocketConnect returns (refused or made at once, as on an emulated
// network) or that is cancelled there reports while the idle procedure that started it still
// runs: a worker's idle procedure may block, and the notice must not wait for it to return.
TEST_F(IoSocketTest, AConnectStartedInAnIdleProcedureReportsWhileItWaits)
{
    const unsigned echoPort = StartEchoServer();
    const struct
    {
        const char* name;
        IoSocketConnectProc proc;
        bool cancel;
        bool connects;
    } cases[] = {
        {"refused at once", RefuseAtOnce, false, false},
        {"made at once", ConnectAtOnce, false, true},
        {"cancelled while pending", NeverConnect, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lives on the stack for one case, so the case must not end before the idle procedure is
        // removed and the client has had its last notice.
        IdleConnect job;
        job.proc = c.proc;
        // Only the case that really connects needs a listening port; the other two hooks never use
        // the number.
        job.port = c.connects ? echoPort : 1;
        job.cancel = c.cancel;
        s_idleConnect = &job;
        ExeIdleProcAdd(ConnectAndWaitInIdle);
        ExeIoPostCall(nullptr, nullptr); // a worker runs the idle procedures after a packet
        ASSERT_TRUE(WaitUntil([&] { return job.done.load(); }, 20000));
        ExeIdleProcRemove(ConnectAndWaitInIdle);
        EXPECT_TRUE(job.reportedInTime);
        // Waits again even if the notice was late, since the engine still holds the address of the
        // job's client until then.
        EXPECT_TRUE(WaitUntil([&] { return job.client.failed || job.client.connected; }));
        EXPECT_EQ(job.client.connected.load(), c.connects);
        // Does nothing for the two cases that fail, because their client never got a socket.
        job.client.WithSock(IoSocketDisconnect);
        EXPECT_TRUE(WaitUntil([&] { return job.client.closed || !c.connects; }));
        IoSocketSetConnectProcForTests(nullptr);
        EXPECT_TRUE(WaitUntil([] { return IoPerfGetCounter(IOPERF_CONNECTS_PENDING) == 0; }));
    }
}

TEST_F(IoSocketTest, RefusedConnectFails)
{
    unsigned port;
    const int listener = RawListener(&port);
    close(listener); // nothing listens there any more
    // TearDown must not close this number again, as it may by then belong to another descriptor.
    m_raw.clear();
    Client client;
    Connect(&client, port, "x", 1);
    EXPECT_TRUE(WaitUntil([&] { return client.failed.load(); }));
}

TEST_F(IoSocketTest, DecliningTheConnectionClosesIt)
{
    const unsigned port = StartEchoServer();
    Client client;
    client.answerConnected = 0;
    Connect(&client, port, nullptr, 0);
    // A declined connection still gets its closed notice, which relies on the slot that
    // ClientNotify filled before answering 0.
    ASSERT_TRUE(WaitUntil([&] { return client.closed.load(); }));
    EXPECT_TRUE(client.connected);
}

TEST_F(IoSocketTest, PeerClosingMidStreamClosesBothEnds)
{
    // The server disconnects after receiving 65,536 bytes of the 4,194,304 sent, so most of the
    // echo never comes back.
    s_serverDisconnectAfter = 64 * 1024;
    const unsigned port = StartEchoServer();
    Client client;
    client.sendOnConnect = TestPattern(4u << 20, 7);
    Connect(&client, port, nullptr, 0);
    ASSERT_TRUE(WaitUntil([&] { return client.closed && s_serverClosed == 1; }, 10000));
    EXPECT_LT(client.Received(), client.sendOnConnect.size());
    // The amount that arrives varies from run to run, so it is compared with the same length of
    // what was sent.
    EXPECT_TRUE(client.received == client.sendOnConnect.substr(0, client.received.size()))
        << "what arrived before the close is intact";
}

// A reader with a rule for what it consumes; records every offer.
struct Reader
{
    enum Rule
    {
        WHOLE_FOURS, // consumes whole 4-byte messages
        NOTHING,
        TOO_MUCH,
    };
    Rule rule = WHOLE_FOURS;
    // Guards offers. The write notice is copied without it and is read only once closed has been
    // seen.
    std::mutex lock;
    std::vector<std::string> offers;
    std::atomic<bool> closed{false};
    std::atomic<int> writes{0};
    IoSocketWriteNotice write{};
    // Not cleared when the connection closes, so it may be used only while the connection is known
    // to be open.
    std::atomic<NtSock*> sock{nullptr};

    size_t Offers()
    {
        std::lock_guard<std::mutex> guard(lock);
        return offers.size();
    }
};

// Records each offer before deciding how much to consume, so a test can see exactly what the
// engine presented. A failed connect has no case here and leaves the reader unchanged.
int ReaderNotify(NtSock* sock, unsigned code, void* notice, void** userSlot)
{
    switch (code)
    {
        case IO_SOCKET_NOTIFY_CONNECTED:
            *userSlot = ((IoSocketConnectNotice*)notice)->param;
            ((Reader*)*userSlot)->sock = sock;
            return 1;
        case IO_SOCKET_NOTIFY_READ:
        {
            Reader* reader = (Reader*)*userSlot;
            IoSocketReadNotice* n = (IoSocketReadNotice*)notice;
            std::lock_guard<std::mutex> guard(reader->lock);
            reader->offers.emplace_back((const char*)n->data, n->bytes);
            // WHOLE_FOURS rounds down: 3 bytes consume 0, 4 consume 4 and 7 consume 4. TOO_MUCH
            // answers 5 for an offer of 4, and NOTHING answers 0.
            n->consumed = reader->rule == Reader::WHOLE_FOURS ? n->bytes / 4 * 4
                          : reader->rule == Reader::TOO_MUCH  ? n->bytes + 1
                                                              : 0;
            return 1;
        }
        case IO_SOCKET_NOTIFY_WRITE:
        {
            Reader* reader = (Reader*)*userSlot;
            reader->write = *(IoSocketWriteNotice*)notice;
            ++reader->writes;
            return 0; // and close
        }
        case IO_SOCKET_NOTIFY_CLOSED:
        {
            Reader* reader = (Reader*)*userSlot;
            IoSocketDelete(sock);
            reader->closed = true;
            return 0;
        }
    }
    return 0;
}

class IoSocketReadTest : public IoSocketTest
{
protected:
    // Connects a reader to a plain peer; answers the peer's descriptor.
    int Connect(Reader* reader)
    {
        unsigned port;
        const int listener = RawListener(&port);
        unsigned cancelId;
        const ExeNetAddr addr = Loopback(port);
        IoSocketConnect(&cancelId, &addr, ReaderNotify, 0, reader, nullptr, 0, 5000, 0, 0, 0);
        // The peer's side may be accepted before the engine has delivered the connected notice, so
        // a test that needs reader->sock has to wait for it.
        return Accept(listener);
    }
};

TEST_F(IoSocketReadTest, UnconsumedBytesAreOfferedAgainWithWhatFollows)
{
    Reader reader;
    const int peer = Connect(&reader);
    ASSERT_EQ(send(peer, "abc", 3, 0), 3);
    // The second send waits for the first offer; otherwise TCP could deliver both at once as
    // "abcd".
    ASSERT_TRUE(WaitUntil([&] { return reader.Offers() == 1; }));
    ASSERT_EQ(send(peer, "d", 1, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return reader.Offers() == 2; }));
    EXPECT_EQ(reader.offers[0], "abc");
    EXPECT_EQ(reader.offers[1], "abcd") << "the message completes at the start of the buffer";
    // Ends the peer's stream, which the engine sees as the end of input and answers by closing.
    shutdown(peer, SHUT_WR);
    EXPECT_TRUE(WaitUntil([&] { return reader.closed.load(); }));
}

TEST_F(IoSocketReadTest, AFullBufferThatNothingConsumesStopsReading)
{
    Reader reader;
    reader.rule = Reader::NOTHING;
    const int peer = Connect(&reader);
    const std::string data = TestPattern(4000, 8);
    ASSERT_EQ(send(peer, data.data(), data.size(), 0), (ssize_t)data.size());
    // Offers grow until the 1460-byte buffer is full; then the socket stops and, with nothing
    // else in flight, reports itself closed.
    ASSERT_TRUE(WaitUntil([&] { return reader.closed.load(); }));
    std::lock_guard<std::mutex> guard(reader.lock);
    // Nothing is ever consumed, so every offer starts at the first byte and the last one is the
    // whole buffer: 1460 of the 4000 bytes.
    EXPECT_EQ(reader.offers.back(), data.substr(0, 1460));
    EXPECT_FALSE(ReadLogUntil(m_reader, u"SocketDispatchRead error"));
}

TEST_F(IoSocketReadTest, ConsumingMoreThanOfferedIsLoggedAndStopsReading)
{
    Reader reader;
    reader.rule = Reader::TOO_MUCH;
    const int peer = Connect(&reader);
    ASSERT_EQ(send(peer, "abcd", 4, 0), 4);
    ASSERT_TRUE(WaitUntil([&] { return reader.closed.load(); }));
    // Claiming 5 of 4 bytes ends reading, so no second offer may follow.
    EXPECT_EQ(reader.Offers(), 1u);
    EXPECT_TRUE(ReadLogUntil(m_reader, u"SocketDispatchRead error"));
}

TEST_F(IoSocketReadTest, AWriteWithANoticeReportsItsCompletion)
{
    Reader reader;
    const int peer = Connect(&reader);
    ASSERT_TRUE(WaitUntil([&] { return reader.sock.load() != nullptr; }));
    // IoSocketWrite works from this memory without copying it, as the pointer check below shows,
    // so it must stay valid until the write notice. Static storage sees to that.
    static const char message[] = "written from the caller's buffer";
    // The notice's answer 0 closes the connection.
    ASSERT_EQ(IoSocketWrite(reader.sock, message, sizeof(message), (void*)11), 1);
    ASSERT_TRUE(WaitUntil([&] { return reader.closed.load(); }));
    EXPECT_EQ(reader.writes, 1);
    EXPECT_EQ(reader.write.param, (void*)11);
    EXPECT_NE(reader.write.ioId, 0u);
    EXPECT_EQ(reader.write.data, (const void*)message);
    EXPECT_EQ(reader.write.bytes, sizeof(message));
    char got[sizeof(message)] = {};
    // The connection is already closed, but bytes the kernel accepted before the close can still
    // be read. The size includes the terminating zero, so the string comparison is bounded.
    EXPECT_EQ(recv(peer, got, sizeof(got), MSG_WAITALL), (ssize_t)sizeof(got));
    EXPECT_STREQ(got, message);
}

TEST_F(IoSocketTest, ThousandConcurrentConnectionsEachEchoSixtyFourKilobytes)
{
    // Each engine socket holds two descriptors; both ends are ours.
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    // 1000 connections with two ends of two descriptors each, plus 256 for everything else: 4256.
    const rlim_t needed = 4 * 1000 + 256;
    if (limit.rlim_cur < needed)
    {
        // An ordinary process may raise its soft limit only as far as the hard one. If that is
        // still too low, the test is skipped.
        limit.rlim_cur = std::min<rlim_t>(needed, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < needed)
        GTEST_SKIP() << "the descriptor limit is below " << needed;

    const unsigned port = StartEchoServer();
    const unsigned count = 1000, bytes = 64 * 1024;
    // The engine holds each client's address, so the clients must not move when the vector grows;
    // their mutex makes them immovable anyway.
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::string> payloads;
    for (unsigned i = 0; i < count; ++i)
    {
        // Every connection has its own seed, so data delivered to the wrong connection would not
        // match.
        payloads.push_back(TestPattern(bytes, 100 + i));
        clients.push_back(std::make_unique<Client>());
        // The first byte goes with the connect and the other 65,535 follow from the connected
        // notice.
        clients.back()->sendOnConnect = payloads.back().substr(1);
    }
    // A separate loop, so that the connects follow each other without payload generation in
    // between and overlap in time.
    for (unsigned i = 0; i < count; ++i)
        Connect(clients[i].get(), port, payloads[i].data(), 1, 30000);
    ASSERT_TRUE(WaitUntil(
        [&] {
            // One failed client keeps this false until the time runs out, so the test cannot pass
            // with fewer than all the connections.
            for (auto& client : clients)
                if (client->failed || client->Received() < bytes)
                    return false;
            return true;
        },
        60000));
    for (unsigned i = 0; i < count; ++i)
        ASSERT_TRUE(clients[i]->received == payloads[i]) << i;
    EXPECT_EQ(s_serverAccepted, (int)count);
    for (auto& client : clients)
        client->WithSock(IoSocketDisconnect);
    EXPECT_TRUE(WaitUntil([&] { return s_serverClosed == (int)count; }, 20000));
    // The clients are freed only after their own closed notices.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (auto& client : clients)
                if (!client->closed)
                    return false;
            return true;
        },
        20000));
}

} // namespace
