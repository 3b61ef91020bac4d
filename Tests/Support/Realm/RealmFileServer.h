// A file server of the file-client protocol on a loopback address, for tests and benchmarks: one
// object per server with Start and Stop and a single-threaded epoll loop of its own, written from
// the packet format with its own codec (the client's is not used), so that a fault on either side
// shows.
//
// Every packet is {sequence byte, type byte, u16 length with the header}. A connection opens with
// 21 bytes (kind 1, four zeros, the 16-byte hello); the server answers with its info packet and
// from then on serves request packets in order: for each file a header {file id, uncompressed
// size, compressed size, checksum} and data packets, stopping whenever the bytes not yet
// acknowledged reach the client's window (0x4000 until a window packet names another). Files go
// out compressed with the project's compressor, or stored (compressed size = size), or as a delta
// against the older version the request names when the server holds it. The checksum is zlib's
// CRC-32 of the file continued over its id's four little-endian bytes. Every packet carries the
// sequence byte of the client's latest packet.
//
// Scripted faults make it hostile; observations (requests, windows, clear-queue packets) are
// recorded for the test. Threads: everything may be called from any thread.
#pragma once

#include "Tests/Support/Realm/RealmFilePackets.h"
#include "Tests/Support/Realm/RealmSocket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Realm
{

class FileServer
{
public:
    enum class Form
    {
        Compressed, // the compressor's output (raw when it does not pay)
        Stored,     // the bytes as they are, compressed size = size
    };
    enum class Fault
    {
        None,
        ShortLength,  // a packet whose length field is 3
        LongLength,   // a packet whose length field is 40,000
        SequenceJump, // a packet two sequence steps ahead
        UnknownType,  // a packet of type 12
        Unrequested,  // a whole file that nobody asked for (id 0x7FFF0001)
        BadChecksum,  // the file's checksum with one bit flipped
        Truncated,    // the header and half the data, then the connection closes
        SecondHeader, // a second file header before the file is complete
    };

    FileServer();
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    // Listens on address:port (host order; port 0: any free one) and serves on a thread of its
    // own, or on the reactor's thread. False when it cannot.
    bool Start(uint32_t address = 0x7F000001, unsigned port = 0);
    bool Start(Reactor& reactor, uint32_t address, unsigned port);
    void Stop();
    unsigned Port() const { return m_loop.Port(); }

    // Content.
    void SetInfo(uint32_t programFileId, uint32_t dependFileId, uint32_t thirdId);
    void AddFile(uint32_t fileId, std::vector<uint8_t> bytes, Form form = Form::Compressed);
    // A file whose compressed form was made beforehand by Pack (a store written once, served by
    // many runs). False, and nothing added, when `packed` cannot be that: longer than the bytes,
    // or empty for bytes that are not.
    bool AddPackedFile(uint32_t fileId, std::vector<uint8_t> bytes, std::vector<uint8_t> packed);
    // The compressed form the server sends for these bytes (the bytes themselves when compression
    // does not pay).
    static std::vector<uint8_t> Pack(const std::vector<uint8_t>& bytes);
    bool HasFile(uint32_t fileId);
    // Compresses every file now rather than on its first request (benchmarks).
    void PrepareAll();

    // Script. A fault hits the next `times` files sent whose id is fileId (0: any file). With
    // goneAfterFault the server closes its port and every connection once a fault went out.
    void SetFault(Fault fault, uint32_t fileId = 0, unsigned times = 1, bool goneAfterFault = false);
    // Data packets carry at most this many bytes (1 to 32,768).
    void SetDataChunk(unsigned bytes);
    // Every packet goes out in this many writes, 20 ms apart.
    void SetSplitWrites(unsigned parts);
    // While held, connections get no info packet (the server is not ready for the client).
    void SetHoldInfo(bool hold);
    // Each file starts at least this long after the one before.
    void SetFileDelayMs(unsigned ms);
    // A requested file of one of these ids waits at the head of its connection's queue, and the
    // requests behind it with it, until ReleaseFiles: the test decides when files go out, rather
    // than hoping that a loaded machine keeps a pace. Files already on their way are not held.
    void HoldFiles(std::vector<uint32_t> fileIds);
    void ReleaseFiles();
    // Where the server says what it refuses (a request for a file it does not hold: it closes
    // that connection, as a server that cannot serve it). Called on the serving thread.
    void SetLogProc(std::function<void(const std::string& line)> proc);

    // Observations.
    std::vector<std::pair<uint32_t, uint32_t>> Requests(); // {file id, delta file id} in arrival order
    std::vector<unsigned> RequestPackets();                // pairs per request packet
    std::vector<uint32_t> Windows();                       // window packets' sizes
    std::vector<std::vector<uint8_t>> Hellos();            // the 21 connect bytes of each connection
    unsigned ClearQueues();
    std::vector<uint32_t> Refused(); // requested ids the server does not hold, in order
    unsigned Accepted() const { return m_accepted; }
    unsigned FaultsSent() const { return m_faultsSent; }
    uint64_t FilesSent() const { return m_filesSent; }

private:
    struct Outgoing
    {
        uint32_t fileId = 0;
        std::vector<uint8_t> payload;
        size_t sent = 0;
    };
    struct Conn
    {
        int fd = -1;
        std::vector<uint8_t> in;
        size_t helloBytes = 0;
        bool ready = false;
        bool infoPending = false;
        uint8_t echo = kFileFirstSequence;
        uint32_t window = 0x4000;
        uint64_t unacked = 0;
        std::deque<std::pair<uint32_t, uint32_t>> queue;
        Outgoing current;
        std::vector<uint8_t> out;
        bool wantWrite = false;
        bool closing = false;
    };
    struct Content
    {
        std::vector<uint8_t> bytes;
        Form form = Form::Compressed;
    };
    struct Prepared
    {
        std::vector<uint8_t> compressed;
        uint32_t size = 0;
        uint32_t checksum = 0;
    };

    void Step(int waitMs);
    void OnReadable(Conn& conn);
    bool Parse(Conn& conn);
    void Pump(Conn& conn);
    void SendInfo(Conn& conn);
    void Packet(Conn& conn, uint8_t type, const uint8_t* body, size_t bytes, int seqStep = 0, int length = -1);
    void Flush(Conn& conn);
    void Close(Conn& conn);
    bool StartFile(Conn& conn, uint32_t fileId, uint32_t deltaId);
    std::shared_ptr<Prepared> Prepare(uint32_t fileId, uint32_t deltaId);
    Fault TakeFault(uint32_t fileId);
    void GoneAfterFault();

    ServeLoop m_loop;
    std::mutex m_mutex;
    std::map<uint32_t, Content> m_files;
    std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<Prepared>> m_prepared;
    uint32_t m_info[3] = {};
    Fault m_fault = Fault::None;
    uint32_t m_faultFile = 0;
    unsigned m_faultTimes = 0;
    bool m_goneAfterFault = false;
    bool m_gone = false;
    unsigned m_dataChunk = 32768;
    unsigned m_splitWrites = 1;
    bool m_holdInfo = false;
    unsigned m_fileDelayMs = 0;
    std::set<uint32_t> m_held;
    std::chrono::steady_clock::time_point m_nextFile;
    std::vector<std::pair<uint32_t, uint32_t>> m_requests;
    std::vector<uint32_t> m_refused;
    std::function<void(const std::string&)> m_logProc;
    std::vector<unsigned> m_requestPackets;
    std::vector<uint32_t> m_windows;
    std::vector<std::vector<uint8_t>> m_hellos;
    unsigned m_clearQueues = 0;
    std::atomic<unsigned> m_accepted{0}, m_faultsSent{0};
    std::atomic<uint64_t> m_filesSent{0};
    std::vector<std::unique_ptr<Conn>> m_conns;
};

// A dependency table in its file format: a zero word, then per record the file id, the base id,
// the base ids it needs and a zero.
struct DepRecord
{
    uint32_t fileId;
    uint32_t baseId;
    std::vector<uint32_t> needs;
};
std::vector<uint8_t> MakeDependTable(const std::vector<DepRecord>& records);


} // namespace Realm
