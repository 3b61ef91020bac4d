// The file-server protocol: packets out, the receive state machine in.
#include "Net/FileCli/FcProto.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

namespace
{

// Adapt calls a reply fast up to the target and slow from twice the target on.
constexpr uint32_t FCPROTO_TARGET_MS[] = {10000, 500}; // reply-time target by speed index
constexpr uint32_t FCPROTO_FIRST_WINDOW = 0x4000;
constexpr unsigned FCPROTO_STREAK = 4; // replies in a row that move the window
constexpr uint32_t FCPROTO_WINDOW_OPTION = 4;

} // namespace

// The hello starts at offset 5 and carries the first sequence byte, the value Connected gives both
// counters.
void FcProtoConnectData(uint8_t out[FCPROTO_CONNECT_BYTES])
{
    out[0] = 1; // connection kind: file server
    LeStore32(out + 1, 0);
    out[5] = FCPROTO_FIRST_SEQUENCE;
    out[6] = FILESRV_MSG_HELLO;
    // The length counts the 4-byte header and three words, 16 in all; with the 5 bytes before the
    // packet that makes 21.
    LeStore16(out + 7, 16);
    LeStore32(out + 9, FCPROTO_PRODUCT);
    LeStore32(out + 13, 0);
    LeStore32(out + 17, 0);
}

// Must run before the first Receive of each connection, since the object is reused. m_total is
// left alone on purpose of its reader: it runs on across connections, and the owner takes
// differences.
void CFcProtoConn::Connected(uint32_t nowMs)
{
    m_ready = false;
    m_sendSeq = m_recvSeq = FCPROTO_FIRST_SEQUENCE;
    m_seqTime = nowMs;
    m_fast = m_slow = 0;
    // Equal to the window of speed 0, so SendWindow stays quiet for that speed until Adapt changes
    // it, while speed 1 with 512 is sent at once.
    m_windowSent = FCPROTO_FIRST_WINDOW;
    m_window[0] = FCPROTO_FIRST_WINDOW;
    m_window[1] = FCPROTO_WINDOW_MIN;
    m_bytesSinceAck = 0;
    m_long.Clear();
    m_longEnd = 0;
    ForgetIncoming();
}

// Drops only the file. A long packet in assembly stays, so the bytes that follow on the stream are
// still cut at the right places.
void CFcProtoConn::ForgetIncoming()
{
    m_incoming = {};
    m_data.Clear();
}

// Returns false so that a handler can log, clean up and refuse in one statement; Receive turns
// that into -1.
bool CFcProtoConn::Fail(const char* why)
{
    LogMsg(LOG_ERROR, "FcSrv: protocol error: %s", why);
    ForgetIncoming();
    m_longEnd = 0;
    m_long.Clear();
    return false;
}

// Stamps the current sequence byte, so NextSequence has to come first when a packet is to carry a
// new one. Several packets may share one byte.
void CFcProtoConn::AppendPacket(TArray<uint8_t>* out, unsigned type, const uint8_t* body, unsigned bodyBytes)
{
    out->Add(m_sendSeq);
    out->Add((uint8_t)type);
    LeAppend16(out, (uint16_t)(FCPROTO_HEADER_BYTES + bodyBytes));
    out->Append(body, bodyBytes);
}

// Reports the file bytes taken since the last acknowledgement, without packet headers, and starts
// the count again.
void CFcProtoConn::AppendAck(TArray<uint8_t>* out)
{
    uint8_t body[4];
    LeStore32(body, m_bytesSinceAck);
    AppendPacket(out, FILESRV_MSG_ACK, body, sizeof(body));
    m_bytesSinceAck = 0;
}

// Keeps the client at most one step ahead. Receive accepts only the current byte or the next, so a
// second step before the echo would turn the server's answer into a sequence jump.
void CFcProtoConn::NextSequence(uint32_t nowMs)
{
    // Only once the server has echoed the current byte.
    if (m_sendSeq != m_recvSeq)
        return;
    ++m_sendSeq;
    // Starts the clock that Adapt reads when the new byte comes back.
    m_seqTime = nowMs;
}

void CFcProtoConn::SendRequests(unsigned count, const FcRequestPair* pairs, uint32_t nowMs)
{
    ASSERT(count >= 1 && count <= FCPROTO_MAX_REQUESTS);
    NextSequence(nowMs);
    TArray<uint8_t> out;
    // A due acknowledgement travels in the same send, ahead of the request and under the same
    // sequence byte.
    if (m_bytesSinceAck)
        AppendAck(&out);
    uint8_t body[8 * FCPROTO_MAX_REQUESTS];
    for (unsigned i = 0; i < count; ++i)
    {
        LeStore32(body + 8 * i, pairs[i].fileId);
        LeStore32(body + 8 * i + 4, pairs[i].deltaFileId);
    }
    AppendPacket(&out, FILESRV_MSG_REQUEST, body, 8 * count);
    m_sink->Send(out.Ptr(), out.Count());
}

void CFcProtoConn::SendKeepAlive()
{
    TArray<uint8_t> out;
    AppendPacket(&out, FILESRV_MSG_KEEPALIVE, nullptr, 0);
    m_sink->Send(out.Ptr(), out.Count());
}

void CFcProtoConn::SendClearQueue()
{
    TArray<uint8_t> out;
    AppendPacket(&out, FILESRV_MSG_CLEAR_QUEUE, nullptr, 0);
    m_sink->Send(out.Ptr(), out.Count());
}

void CFcProtoConn::SendWindow(unsigned speed)
{
    ASSERT(speed < 2);
    if (m_window[speed] == m_windowSent)
        return;
    uint8_t body[8];
    LeStore32(body, FCPROTO_WINDOW_OPTION);
    LeStore32(body + 4, m_window[speed]);
    TArray<uint8_t> out;
    AppendPacket(&out, FILESRV_MSG_WINDOW, body, sizeof(body));
    m_windowSent = m_window[speed];
    m_sink->Send(out.Ptr(), out.Count());
}

// Runs once for each new sequence byte echoed. At speed 1 a reply after 500 ms or less is fast and
// one after 1000 ms or more is slow; anything between clears both streaks. Only the window of the
// given speed moves.
void CFcProtoConn::Adapt(uint32_t nowMs, unsigned speed)
{
    const uint32_t d = nowMs - m_seqTime;
    const uint32_t target = FCPROTO_TARGET_MS[speed];
    uint32_t& window = m_window[speed];
    if (d >= 2 * target)
    {
        // A slow reply that breaks a fast streak only clears it and is not counted itself, so four
        // more slow ones are needed to halve the window.
        if (m_fast)
            m_fast = m_slow = 0;
        else if (++m_slow == FCPROTO_STREAK)
        {
            window = window / 2 < FCPROTO_WINDOW_MIN ? FCPROTO_WINDOW_MIN : window / 2;
            SendWindow(speed);
            m_fast = m_slow = 0;
        }
    }
    else if (d <= target)
    {
        if (m_slow)
            m_fast = m_slow = 0;
        else if (++m_fast == FCPROTO_STREAK)
        {
            // 0x4000 becomes 0x8000 and then stays there; SendWindow sends nothing for an
            // unchanged value.
            window = window * 2 > FCPROTO_WINDOW_MAX ? FCPROTO_WINDOW_MAX : window * 2;
            SendWindow(speed);
            m_fast = m_slow = 0;
        }
    }
    else
        m_fast = m_slow = 0;
}

int CFcProtoConn::Receive(const uint8_t* data, unsigned bytes, uint32_t nowMs, bool current, unsigned speed)
{
    ASSERT(speed < 2);
    unsigned pos = 0;
    for (;;)
    {
        if (m_longEnd)
        {
            const unsigned need = m_longEnd - m_long.Count();
            // A packet of 4000 bytes whose first 1460 have come takes them all and leaves the
            // loop; the next call needs 2540 more, and bytes after those belong to the next
            // packet.
            const unsigned take = need < bytes - pos ? need : bytes - pos;
            m_long.Append(data + pos, take);
            pos += take;
            if (m_long.Count() < m_longEnd)
                break;
            const unsigned length = m_longEnd;
            m_longEnd = 0;
            if (!Dispatch(m_long.Ptr(), length, nowMs, current, speed))
                return -1;
            m_long.SetCount(0); // the buffer stays for the connection's next long packet
            continue;
        }
        if (bytes - pos < FCPROTO_HEADER_BYTES)
            break;
        const uint8_t* packet = data + pos;
        if (packet[0] != m_recvSeq)
        {
            // The cast lets 0xFF be followed by 0; without it the sum would be 256 and match no
            // byte.
            if (packet[0] != (uint8_t)(m_recvSeq + 1))
                return Fail("sequence jump"), -1;
            // Stored before the whole packet is there. If the rest is missing, the next call sees
            // this header again with an equal byte, and the reply is not timed twice.
            m_recvSeq = packet[0];
            Adapt(nowMs, speed);
        }
        const unsigned length = LeLoad16(packet + 2);
        if (length < FCPROTO_HEADER_BYTES || length > FCPROTO_MAX_PACKET)
            return Fail("packet length"), -1;
        if (length > FCPROTO_SHORT_PACKET)
        {
            // The position stays on the header, which is copied into the buffer with the rest, so
            // Dispatch sees the same layout for short and long packets.
            m_longEnd = length;
            m_long.SetCount(0);
            continue;
        }
        if (bytes - pos < length)
            break;
        if (!Dispatch(packet, length, nowMs, current, speed))
            return -1;
        pos += length;
    }
    return (int)pos;
}

bool CFcProtoConn::Dispatch(const uint8_t* packet, unsigned length, uint32_t nowMs, bool current, unsigned speed)
{
    switch (packet[1])
    {
    case FILESRV_MSG_IGNORED1:
        return length >= 8 || Fail("short packet 1");
    case FILESRV_MSG_INFO:
    {
        if (length < 32)
            return Fail("short info");
        // A nonzero word here takes the place of the program file id at offset 12.
        const uint32_t override = LeLoad32(packet + 28);
        m_ready = true;
        m_sink->OnInfo(override ? override : LeLoad32(packet + 12), LeLoad32(packet + 8), LeLoad32(packet + 4));
        return true;
    }
    case FILESRV_MSG_FILE_HEADER:
    {
        if (!current || length < 20)
            return Fail("file header");
        // A header is accepted only when the file before it is complete, as the data packets do
        // not name their file.
        if (m_incoming.fileId)
            return Fail("second file header");
        const uint32_t uncompressed = LeLoad32(packet + 8);
        const uint32_t compressed = LeLoad32(packet + 12);
        const uint32_t fileId = LeLoad32(packet + 4);
        if (!fileId)
            return Fail("file sizes");
        if (!uncompressed || uncompressed > FCPROTO_MAX_FILE_BYTES || !compressed || compressed > FCPROTO_MAX_FILE_BYTES)
        {
            LogMsg(LOG_ERROR, "FcSrv: file %#x has sizes %u and %u", fileId, uncompressed, compressed);
            // Reported before Fail, which knows nothing of the file id.
            m_sink->OnDamagedFile(fileId);
            return Fail("file sizes");
        }
        m_incoming = {LeLoad32(packet + 4), uncompressed, compressed, LeLoad32(packet + 16)};
        m_data.Clear();
        return true;
    }
    case FILESRV_MSG_FILE_DATA:
        if (!current || length < 5)
            return Fail("file data");
        return FileData(packet, length, nowMs, speed);
    case FILESRV_MSG_IGNORED9:
        return current || Fail("packet 9");
    case FILESRV_MSG_CLEAR_QUEUE:
        if (!current || length < 8)
            return Fail("clear queue");
        m_sink->OnQueueCleared(LeLoad32(packet + 4));
        return true;
    default:
        return Fail("packet type");
    }
}

bool CFcProtoConn::FileData(const uint8_t* packet, unsigned length, uint32_t nowMs, unsigned speed)
{
    const unsigned count = length - FCPROTO_HEADER_BYTES;
    // The received count never exceeds the announced size, so the difference cannot wrap: with 90
    // of 100 bytes here, a packet of 11 is refused before it is stored.
    if (!m_incoming.fileId || count > m_incoming.compressedBytes - m_data.Count())
        return Fail("data beyond the file");
    m_data.Append(packet + FCPROTO_HEADER_BYTES, count);
    m_bytesSinceAck += count;
    m_total += count;
    bool ackNow = false;
    if (m_data.Count() == m_incoming.compressedBytes)
    {
        // The file leaves the members before the sink hears of it. The sink may release the
        // owner's lock, and a drop during that time calls ForgetIncoming, which must not clear the
        // data being handed over.
        const FcIncoming file = m_incoming;
        TArray<uint8_t> data(static_cast<TArray<uint8_t>&&>(m_data));
        m_incoming = {};
        if (!m_sink->OnFile(file.fileId, file.checksum, file.uncompressedBytes, &data))
            return Fail("file refused");
        // Asked after the hand-over, which may have sent new requests and the acknowledgement with
        // them. With nothing outstanding no request will carry it, so it goes out now.
        ackNow = !m_sink->IsBusy();
    }
    if (!ackNow && m_bytesSinceAck >= m_window[speed])
    {
        // A new sequence byte makes the server's next data a timed reply, which feeds Adapt.
        NextSequence(nowMs);
        ackNow = true;
    }
    if (ackNow)
    {
        TArray<uint8_t> out;
        AppendAck(&out);
        m_sink->Send(out.Ptr(), out.Count());
    }
    return true;
}
