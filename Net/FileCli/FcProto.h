// The file-server protocol, one connection's side of it: the packets the client sends and the
// receive state machine that checks, assembles and dispatches what a server sends, paces the
// server with the acknowledgement window and collects an incoming file.
//
// Every packet starts with {sequence byte, type byte, u16 length including the header}. A server
// packet with a sequence byte that is neither the current one nor the next, a length outside 4 to
// 32,772, a type without a handler, or a handler's refusal (too short, wrong server, a second file
// header, sizes out of range, data beyond the file) is a protocol error: Receive answers it, logs
// it, forgets any incoming file, and the caller drops the connection. A connection object is used
// by one thread at a time (the caller holds the server lock).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

enum : unsigned
{
    FILESRV_MSG_HELLO = 0,
    FILESRV_MSG_IGNORED1 = 1,
    FILESRV_MSG_INFO = 2,
    FILESRV_MSG_REQUEST = 3,
    FILESRV_MSG_FILE_HEADER = 5,
    FILESRV_MSG_FILE_DATA = 6,
    FILESRV_MSG_ACK = 7,
    FILESRV_MSG_KEEPALIVE = 8,
    FILESRV_MSG_IGNORED9 = 9,
    FILESRV_MSG_CLEAR_QUEUE = 15,
    FILESRV_MSG_WINDOW = 16,
};

constexpr unsigned FCPROTO_HEADER_BYTES = 4;
constexpr unsigned FCPROTO_MAX_PACKET = 32772;
constexpr unsigned FCPROTO_SHORT_PACKET = 1460;   // longer packets are assembled in a buffer
constexpr unsigned FCPROTO_CONNECT_BYTES = 21;
constexpr unsigned FCPROTO_MAX_REQUESTS = 16;
constexpr uint32_t FCPROTO_MAX_FILE_BYTES = 0x3F00000;
constexpr uint32_t FCPROTO_WINDOW_MIN = 512;
constexpr uint32_t FCPROTO_WINDOW_MAX = 0x8000;
constexpr uint8_t FCPROTO_FIRST_SEQUENCE = 0xF1;
constexpr uint32_t FCPROTO_PRODUCT = 1;
static_assert(FCPROTO_WINDOW_MIN < FCPROTO_WINDOW_MAX);

struct FcRequestPair
{
    uint32_t fileId;
    uint32_t deltaFileId; // an older version the client holds; 0 for none
};

// What a connection reports to its owner.
class IFcProtoSink
{
public:
    virtual void OnInfo(uint32_t programFileId, uint32_t depFileId, uint32_t thirdId) = 0;
    // A whole file; the sink takes the data (it may swap it out). 0 refuses it.
    virtual int OnFile(uint32_t fileId, uint32_t checksum, uint32_t uncompressedBytes, TArray<uint8_t>* data) = 0;
    virtual void OnQueueCleared(uint32_t fileId) = 0;
    // The server announced a file with sizes out of range (0 bytes, or too many): its copy is
    // damaged. The packet is a protocol error as well.
    virtual void OnDamagedFile(uint32_t fileId) = 0;
    // Requests are outstanding (asked again after a file was handed over).
    virtual bool IsBusy() = 0;
    // Bytes to send on the connection.
    virtual void Send(const uint8_t* bytes, unsigned count) = 0;

protected:
    ~IFcProtoSink() = default;
};

// The 21 bytes that go out with the connect: connection kind 1, four zeros, the hello packet.
void FcProtoConnectData(uint8_t out[FCPROTO_CONNECT_BYTES]);

struct FcIncoming
{
    uint32_t fileId; // 0: none
    uint32_t uncompressedBytes;
    uint32_t compressedBytes;
    uint32_t checksum;
};

class CFcProtoConn
{
public:
    explicit CFcProtoConn(IFcProtoSink* sink) : m_sink(sink) {}

    // The state of a fresh connection: sequences 0xF1, windows 0x4000 and 512, counts cleared.
    void Connected(uint32_t nowMs);
    // Walks the received bytes: the number consumed (the rest stays with the caller), or -1 for a
    // protocol error. current: this connection is the client's current server; speed: the
    // reply-time target's index (0: 10 s, 1: 0.5 s).
    int Receive(const uint8_t* data, unsigned bytes, uint32_t nowMs, bool current, unsigned speed);

    void SendRequests(unsigned count, const FcRequestPair* pairs, uint32_t nowMs);
    void SendKeepAlive();
    void SendClearQueue();
    // Sends the window of the speed index when the server does not have it yet.
    void SendWindow(unsigned speed);

    bool IsReady() const { return m_ready; }
    uint32_t Window(unsigned speed) const { return m_window[speed]; }
    uint32_t BytesSinceAck() const { return m_bytesSinceAck; }
    const FcIncoming& Incoming() const { return m_incoming; }
    uint32_t IncomingReceived() const { return m_data.Count(); }
    uint64_t TotalReceived() const { return m_total; }
    // Forgets the incoming file (the server was dropped).
    void ForgetIncoming();

private:
    bool Dispatch(const uint8_t* packet, unsigned length, uint32_t nowMs, bool current, unsigned speed);
    bool FileData(const uint8_t* packet, unsigned length, uint32_t nowMs, unsigned speed);
    void Adapt(uint32_t nowMs, unsigned speed);
    void NextSequence(uint32_t nowMs);
    void AppendPacket(TArray<uint8_t>* out, unsigned type, const uint8_t* body, unsigned bodyBytes);
    void AppendAck(TArray<uint8_t>* out);
    bool Fail(const char* why);

    IFcProtoSink* m_sink;
    bool m_ready = false;
    uint8_t m_sendSeq = FCPROTO_FIRST_SEQUENCE;
    uint8_t m_recvSeq = FCPROTO_FIRST_SEQUENCE;
    uint32_t m_seqTime = 0;
    uint32_t m_fast = 0;
    uint32_t m_slow = 0;
    uint32_t m_windowSent = 0x4000;
    uint32_t m_window[2] = {0x4000, FCPROTO_WINDOW_MIN};
    uint32_t m_bytesSinceAck = 0;
    uint64_t m_total = 0;
    // A long packet being assembled.
    TArray<uint8_t> m_long;
    unsigned m_longEnd = 0;
    // The incoming file.
    FcIncoming m_incoming{};
    TArray<uint8_t> m_data; // grows as the data arrives
};
