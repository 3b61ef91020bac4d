/*
 * Serves files to clients over TCP from one event loop and can misbehave on demand. Step accepts
 * connections and reads them; Parse turns their bytes into queued requests, acknowledgements and
 * window sizes; Pump then starts queued files and sends data as far as the window allows. Output
 * gathers in each connection's buffer until Flush, except when split writes are on. Settings, the
 * store and the recorded traffic are shared with the calling threads under m_mutex, while the
 * connection list belongs to the loop and is used without it. A connection gets its info packet
 * before any file.
 */
#include "Tests/Support/Realm/RealmFileServer.h"
#include "Tests/Support/Realm/RealmSocket.h"

#include "Base/Compress/Cmp.h"
#include "Net/Msg/MsgDeploy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace Realm
{

namespace
{

// One kind byte, four more bytes and the 16-byte hello packet.
constexpr size_t kConnectBytes = 21;
constexpr unsigned kWindowOption = 4;
// The file id that the Unrequested fault announces ahead of the file that was asked for.
constexpr uint32_t kUnrequestedId = 0x7FFF0001;

uint32_t Get32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void Sleep(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Writes all bytes on a non-blocking socket, waiting while it is full; false when it failed.
bool WriteAll(int fd, const uint8_t* data, size_t bytes)
{
    while (bytes)
    {
        // MSG_NOSIGNAL makes a connection the client has closed show up as an error here instead
        // of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, data, bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            data += n;
            bytes -= (size_t)n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
    }
    return true;
}

} // namespace

FileServer::FileServer() = default;

FileServer::~FileServer()
{
    Stop();
}

bool FileServer::Start(uint32_t address, unsigned port)
{
    m_gone = false;
    return m_loop.Start(address, port, 20, [this](int waitMs) { Step(waitMs); });
}

bool FileServer::Start(Reactor& reactor, uint32_t address, unsigned port)
{
    m_gone = false;
    return m_loop.Attach(reactor, address, port, [this](int waitMs) { Step(waitMs); });
}

void FileServer::Stop()
{
    // The list is cleared without the mutex, as Step uses it, so the loop has to be stopped first.
    // The destructor comes through here again after an explicit Stop.
    if (!m_loop.Stop())
        return;
    for (auto& conn : m_conns)
        if (conn->fd >= 0)
            close(conn->fd);
    m_conns.clear();
}

void FileServer::SetInfo(uint32_t programFileId, uint32_t dependFileId, uint32_t thirdId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info[0] = programFileId;
    m_info[1] = dependFileId;
    m_info[2] = thirdId;
}

void FileServer::AddFile(uint32_t fileId, std::vector<uint8_t> bytes, Form form)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files[fileId] = Content{std::move(bytes), form};
    // Drops what was prepared from the old bytes, both of the file itself and of files packed
    // against it. Replacing file 7 erases {7, 0}, {7, 5} and {9, 7} but keeps {9, 0}.
    for (auto it = m_prepared.begin(); it != m_prepared.end();)
        it = it->first.first == fileId || it->first.second == fileId ? m_prepared.erase(it) : std::next(it);
}

bool FileServer::AddPackedFile(uint32_t fileId, std::vector<uint8_t> bytes, std::vector<uint8_t> packed)
{
    // Packed bytes longer than the file, or none for a file that has some, are refused. Beyond
    // that nothing compares the two, so the caller must pass the packed form of these very bytes.
    if (packed.size() > bytes.size() || (packed.empty() && !bytes.empty()))
        return false;
    auto prepared = std::make_shared<Prepared>();
    prepared->size = (uint32_t)bytes.size();
    prepared->checksum = FileChecksum(bytes, fileId);
    prepared->compressed = std::move(packed);
    // AddFile erases the prepared entries of this id, so the new one goes in afterwards. It also
    // takes m_mutex itself, which is why the lock below comes only after the call.
    AddFile(fileId, std::move(bytes));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_prepared[{fileId, 0}] = std::move(prepared);
    return true;
}

std::vector<uint8_t> FileServer::Pack(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> packed(bytes.size());
    unsigned size = 0;
    CmpCompress(packed.data(), &size, bytes.data(), (unsigned)bytes.size(), nullptr, 0, 0);
    packed.resize(size);
    return packed;
}

bool FileServer::HasFile(uint32_t fileId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files.count(fileId) != 0;
}

// Packs each file whole ahead of time, so that a first request need not wait for it; deltas are
// still made on request. The mutex is held throughout, so the loop's work on requests waits
// meanwhile.
void FileServer::PrepareAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& file : m_files)
        Prepare(file.first, 0);
}

void FileServer::SetFault(Fault fault, uint32_t fileId, unsigned times, bool goneAfterFault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fault = fault;
    m_faultFile = fileId;
    m_faultTimes = times;
    m_goneAfterFault = goneAfterFault;
}

void FileServer::SetLogProc(std::function<void(const std::string& line)> proc)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logProc = std::move(proc);
}

std::vector<uint32_t> FileServer::Refused()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refused;
}

void FileServer::SetDataChunk(unsigned bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // At least 1, since a chunk of 0 would let Pump go round without progress; at most 32768, so
    // that with the 4 header bytes the size still fits the 16-bit length field.
    m_dataChunk = std::clamp(bytes, 1u, 32768u);
}

void FileServer::SetSplitWrites(unsigned parts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_splitWrites = std::max(parts, 1u);
}

void FileServer::SetHoldInfo(bool hold)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdInfo = hold;
}

void FileServer::SetFileDelayMs(unsigned ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileDelayMs = ms;
}

void FileServer::HoldFiles(std::vector<uint32_t> fileIds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.insert(fileIds.begin(), fileIds.end());
}

void FileServer::ReleaseFiles()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.clear();
    }
    // Wakes the loop so that Pump looks at the queues at once instead of after the current wait.
    // The lock is released first, as the loop needs it there.
    m_loop.Wake();
}

// Pairs of file id and delta base id, in the order they arrived. Like the other getters it returns
// a copy made under the lock, which the caller can read while the loop goes on recording.
std::vector<std::pair<uint32_t, uint32_t>> FileServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<unsigned> FileServer::RequestPackets()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requestPackets;
}

std::vector<uint32_t> FileServer::Windows()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windows;
}

std::vector<std::vector<uint8_t>> FileServer::Hellos()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hellos;
}

unsigned FileServer::ClearQueues()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clearQueues;
}

void FileServer::Step(int waitMs)
{
    epoll_event events[32];
    {
        const int n = m_loop.Wait(events, 32, waitMs);
        for (int k = 0; k < n; ++k)
        {
            // The tag is one of the loop's two constants or else the address of a Conn. The list
            // holds the connections by pointer, so the address stays good when the list grows.
            const uint64_t tag = events[k].data.u64;
            if (tag == ServeLoop::kListenTag)
            {
                // One event may stand for several waiting clients, so accepting goes on until none
                // is left.
                for (;;)
                {
                    const int fd = m_loop.Accept(true);
                    if (fd < 0)
                        break;
                    auto conn = std::make_unique<Conn>();
                    conn->fd = fd;
                    m_loop.Add(fd, EPOLLIN | EPOLLRDHUP, (uint64_t)(uintptr_t)conn.get());
                    m_conns.push_back(std::move(conn));
                    ++m_accepted;
                }
            }
            else if (tag == ServeLoop::kWakeTag)
                m_loop.TakeWake();
            else
            {
                Conn* conn = (Conn*)events[k].data.ptr;
                if (events[k].events & EPOLLOUT)
                    Flush(*conn);
                // Flush may have closed the connection, hence the second look at fd. Hang-ups and
                // errors go the same way as data, because recv then reports the end and OnReadable
                // closes.
                if (conn->fd >= 0 && (events[k].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
                    OnReadable(*conn);
            }
        }
        // Visits the connections without events too: a released hold or an elapsed file delay
        // makes no socket readable, yet there is something to send.
        for (auto& conn : m_conns)
        {
            if (conn->fd >= 0 && conn->infoPending)
                SendInfo(*conn);
            if (conn->fd >= 0 && conn->ready)
                Pump(*conn);
        }
        // Closed connections are removed only here. Close just sets fd to -1, because it can run
        // while the loop above, or the one in GoneAfterFault, is still walking the list.
        m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(),
                                     [](const std::unique_ptr<Conn>& c) { return c->fd < 0; }),
                      m_conns.end());
    }
}

void FileServer::Close(Conn& conn)
{
    if (conn.fd < 0)
        return;
    // Taken out of the loop before close, since the system may hand the same descriptor number to
    // the next connection. Output still in conn.out is lost, so callers that want it sent call
    // Flush first.
    m_loop.Remove(conn.fd);
    close(conn.fd);
    conn.fd = -1;
}

void FileServer::GoneAfterFault()
{
    // The server disappears: its port closes and every client with it.
    m_gone = true;
    m_loop.CloseListener();
    for (auto& conn : m_conns)
        Close(*conn);
}

void FileServer::OnReadable(Conn& conn)
{
    uint8_t buffer[65536];
    for (;;)
    {
        const ssize_t got = recv(conn.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0)
        {
            conn.in.insert(conn.in.end(), buffer, buffer + got);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        Close(conn);
        return;
    }
    if (!Parse(conn))
        Close(conn);
}

// Consumes the complete packets in conn.in and leaves a partial one for the next read. False means
// the client broke the protocol, and OnReadable then closes the connection.
bool FileServer::Parse(Conn& conn)
{
    size_t at = 0;
    if (conn.helloBytes < kConnectBytes)
    {
        if (conn.in.size() < kConnectBytes)
            return true;
        const std::vector<uint8_t> hello(conn.in.begin(), conn.in.begin() + kConnectBytes);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Recorded before the check, so Hellos also shows the ones that are refused.
            m_hellos.push_back(hello);
        }
        conn.helloBytes = kConnectBytes;
        at = kConnectBytes;
        // Kind 1, four zeros, then the hello packet {0xF1, 0, 16} with the product number.
        if (hello[0] != 1 || hello[5] != kFileFirstSequence || hello[6] != kFileHello || hello[7] != 16 ||
            hello[8] != 0 || Get32(&hello[9]) != MSG_DEPLOY_PRODUCT)
            return false;
        conn.infoPending = true;
    }
    while (conn.in.size() - at >= 4)
    {
        const uint8_t* p = conn.in.data() + at;
        const size_t length = (size_t)p[2] | (size_t)p[3] << 8;
        // The length counts the 4 header bytes; a smaller one could keep `at` from advancing past
        // the packet.
        if (length < 4)
            return false;
        if (conn.in.size() - at < length)
            break;
        // Packet sends this byte back, so replies carry the sequence of the latest client packet.
        conn.echo = p[0];
        const uint8_t type = p[1];
        std::lock_guard<std::mutex> lock(m_mutex);
        if (type == kFileRequest)
        {
            // A length of 20 holds two pairs, at offsets 4 and 12; a remainder shorter than 8
            // bytes is ignored.
            m_requestPackets.push_back((unsigned)((length - 4) / 8));
            for (size_t k = 4; k + 8 <= length; k += 8)
            {
                const std::pair<uint32_t, uint32_t> pair{Get32(p + k), Get32(p + k + 4)};
                conn.queue.push_back(pair);
                m_requests.push_back(pair);
            }
        }
        else if (type == kFileAck && length >= 8)
        {
            const uint32_t acked = Get32(p + 4);
            // Acknowledging 500 bytes with 300 outstanding gives 0 rather than a count below zero.
            conn.unacked = acked > conn.unacked ? 0 : conn.unacked - acked;
        }
        else if (type == kFileClearQueue)
        {
            // Only waiting requests are dropped. The file under way is still sent to its end, and
            // the answer names it, or carries 0 when there is none.
            conn.queue.clear();
            ++m_clearQueues;
            uint8_t body[4];
            const uint32_t id = conn.current.fileId;
            memcpy(body, &id, 4);
            Packet(conn, kFileClearQueue, body, 4);
        }
        else if (type == kFileWindow && length >= 12 && Get32(p + 4) == kWindowOption)
        {
            conn.window = Get32(p + 8);
            m_windows.push_back(conn.window);
        }
        else if (type != kFileKeepAlive)
            return false;
        at += length;
    }
    conn.in.erase(conn.in.begin(), conn.in.begin() + (ptrdiff_t)at);
    return true;
}

void FileServer::SendInfo(Conn& conn)
{
    std::vector<uint8_t> body;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // infoPending stays set, so Step tries again on each round until the hold is lifted.
        if (m_holdInfo)
            return;
        body = FileInfoBody(m_info[0], m_info[1], m_info[2]);
    }
    Packet(conn, kFileInfo, body.data(), body.size());
    conn.infoPending = false;
    // Pump passes over the connection until this is set, which keeps files behind the info packet.
    conn.ready = true;
}

// Hands out the armed fault for a file that is starting and counts it down; the caller holds
// m_mutex. A fault file of 0 matches any file: with 0 and 2 times, the next two files started get
// the fault and then it is off.
FileServer::Fault FileServer::TakeFault(uint32_t fileId)
{
    if (m_fault == Fault::None || !m_faultTimes || (m_faultFile && m_faultFile != fileId))
        return Fault::None;
    const Fault fault = m_fault;
    if (!--m_faultTimes)
        m_fault = Fault::None;
    return fault;
}

// Finds or makes the bytes to send for a file, null when the store lacks it; the caller holds
// m_mutex. Results are cached, so several clients share one compression.
std::shared_ptr<FileServer::Prepared> FileServer::Prepare(uint32_t fileId, uint32_t deltaId)
{
    auto file = m_files.find(fileId);
    if (file == m_files.end())
        return nullptr;
    auto old = m_files.find(deltaId);
    // Without the base in the store, or for a file in stored form, the whole file is sent instead.
    // A request {7, 5} with no file 5 is then cached under {7, 0}, together with plain requests
    // for 7.
    const bool delta = deltaId && old != m_files.end() && file->second.form == Form::Compressed;
    const std::pair<uint32_t, uint32_t> key{fileId, delta ? deltaId : 0};
    if (auto cached = m_prepared.find(key); cached != m_prepared.end())
        return cached->second;
    auto prepared = std::make_shared<Prepared>();
    const std::vector<uint8_t>& bytes = file->second.bytes;
    prepared->size = (uint32_t)bytes.size();
    prepared->checksum = FileChecksum(bytes, fileId);
    if (file->second.form == Form::Stored)
        prepared->compressed = bytes;
    else if (!delta)
        prepared->compressed = Pack(bytes);
    else
    {
        prepared->compressed.resize(bytes.size());
        unsigned packed = 0;
        CmpCompress(prepared->compressed.data(), &packed, bytes.data(), (unsigned)bytes.size(),
                    old->second.bytes.data(), (unsigned)old->second.bytes.size(), 0);
        prepared->compressed.resize(packed);
    }
    m_prepared[key] = prepared;
    return prepared;
}

void FileServer::Packet(Conn& conn, uint8_t type, const uint8_t* body, size_t bytes, int seqStep, int length)
{
    const std::vector<uint8_t> packet = FilePacket((uint8_t)(conn.echo + seqStep), type, body, bytes, length);
    if (m_splitWrites <= 1)
    {
        conn.out.insert(conn.out.end(), packet.begin(), packet.end());
        return;
    }
    // Written in pieces, some time apart, so that the client reads them one by one.
    Flush(conn);
    for (unsigned part = 0; part < m_splitWrites && conn.fd >= 0; ++part)
    {
        // Ten bytes in three parts are cut at 3 and 6, giving 3, 3 and 4 bytes; the last part ends
        // exactly at the packet's size. The pauses hold up the whole loop, other clients included.
        const size_t from = packet.size() * part / m_splitWrites, to = packet.size() * (part + 1) / m_splitWrites;
        if (!WriteAll(conn.fd, packet.data() + from, to - from))
            Close(conn);
        if (part + 1 < m_splitWrites)
            Sleep(20);
    }
}

void FileServer::Flush(Conn& conn)
{
    if (conn.fd < 0)
        return;
    size_t at = 0;
    while (at < conn.out.size())
    {
        const ssize_t n = send(conn.fd, conn.out.data() + at, conn.out.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            at += (size_t)n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        Close(conn);
        return;
    }
    conn.out.erase(conn.out.begin(), conn.out.begin() + (ptrdiff_t)at);
    // Asks for EPOLLOUT only while bytes are left over; a socket with room would otherwise report
    // itself writable on every wait.
    const bool want = !conn.out.empty();
    if (want != conn.wantWrite)
    {
        conn.wantWrite = want;
        m_loop.Modify(conn.fd, EPOLLIN | EPOLLRDHUP | (want ? EPOLLOUT : 0u), (uint64_t)(uintptr_t)&conn);
    }
}

// Sends the header of a file, with any fault due, and makes it the connection's current one for
// Pump to continue. The caller holds m_mutex. True does not mean the connection is still open,
// since a fault may have closed it.
bool FileServer::StartFile(Conn& conn, uint32_t fileId, uint32_t deltaId)
{
    std::shared_ptr<Prepared> prepared = Prepare(fileId, deltaId);
    if (!prepared)
    {
        m_refused.push_back(fileId);
        if (m_logProc)
        {
            char line[128];
            snprintf(line, sizeof(line), "files: file %#x refused: the store does not hold it; its connection closes",
                     fileId);
            // Called with m_mutex held, so the callback must not call the server's locking
            // methods; it would wait for itself.
            m_logProc(line);
        }
        Close(conn);
        return false;
    }
    // Taken only once the file is known to exist, so a refused request uses up no fault.
    const Fault fault = TakeFault(fileId);
    uint32_t checksum = prepared->checksum;
    int seqStep = 0;
    // Captures seqStep by reference, so the jump set in the switch reaches the header sent after
    // it.
    auto header = [&](uint32_t id, const Prepared& p, uint32_t sum)
    {
        const std::vector<uint8_t> body = FileHeaderBody(id, p.size, (uint32_t)p.compressed.size(), sum);
        Packet(conn, kFileHeader, body.data(), body.size(), seqStep);
    };
    switch (fault)
    {
    case Fault::None: break;
    case Fault::ShortLength: Packet(conn, kFileData, nullptr, 0, 0, 3); break;
    // Four bytes that claim 40000: the real header and data behind them fall inside the claimed
    // length.
    case Fault::LongLength: Packet(conn, kFileData, nullptr, 0, 0, 40000); break;
    case Fault::SequenceJump: seqStep = 2; break;
    case Fault::UnknownType: Packet(conn, 12, nullptr, 0); break;
    case Fault::BadChecksum: checksum ^= 1; break;
    case Fault::Unrequested:
    {
        Prepared other;
        other.size = 64;
        other.compressed.assign(64, 0x5A);
        header(kUnrequestedId, other, FileChecksum(other.compressed, kUnrequestedId));
        Packet(conn, kFileData, other.compressed.data(), other.compressed.size());
        break;
    }
    case Fault::Truncated: break;
    case Fault::SecondHeader: header(fileId, *prepared, checksum); break;
    }
    header(fileId, *prepared, checksum);
    conn.current.fileId = fileId;
    // A copy, so a file replaced by AddFile during the transfer does not change what this client
    // receives.
    conn.current.payload = prepared->compressed;
    conn.current.sent = 0;
    if (fault == Fault::Truncated)
    {
        const size_t half = conn.current.payload.size() / 2;
        if (half)
            Packet(conn, kFileData, conn.current.payload.data(), half);
        // Close discards queued output, so the header and the half payload have to leave before
        // it.
        Flush(conn);
        Close(conn);
    }
    if (fault != Fault::None)
    {
        ++m_faultsSent;
        if (m_goneAfterFault)
        {
            Flush(conn);
            GoneAfterFault();
        }
    }
    return true;
}

void FileServer::Pump(Conn& conn)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Two windows may be on their way: the client acknowledges each as it fills, so the second
    // keeps the connection busy while the first acknowledgement travels.
    const uint64_t limit = 2 * (uint64_t)conn.window;
    while (conn.fd >= 0 && conn.unacked < limit)
    {
        if (!conn.current.fileId)
        {
            // Only the front of the queue is examined: a held file also blocks those behind it,
            // and one already started is not stopped by a hold.
            if (conn.queue.empty() || m_held.count(conn.queue.front().first))
                break;
            const auto now = std::chrono::steady_clock::now();
            if (m_fileDelayMs && now < m_nextFile)
                break; // the loop comes back within 20 ms
            // The time is kept for the server, not per connection, so the delay spaces out files
            // across all clients.
            m_nextFile = now + std::chrono::milliseconds(m_fileDelayMs);
            const std::pair<uint32_t, uint32_t> request = conn.queue.front();
            conn.queue.pop_front();
            StartFile(conn, request.first, request.second);
            // Goes back to the loop condition because StartFile may have closed the connection.
            continue;
        }
        Outgoing& file = conn.current;
        const size_t left = file.payload.size() - file.sent;
        const size_t room = (size_t)(limit - conn.unacked);
        // With a window of 1000 the limit is 2000; at 1800 unacknowledged bytes at most 200 more
        // go out. An empty file gets one data packet without a body and is finished.
        const size_t chunk = std::min({left, (size_t)m_dataChunk, room});
        Packet(conn, kFileData, file.payload.data() + file.sent, chunk);
        file.sent += chunk;
        // Counts payload only; packet headers and file header packets do not use up the window.
        conn.unacked += chunk;
        if (file.sent == file.payload.size())
        {
            // Back to file id 0, which marks the connection as free for its next request.
            file = Outgoing();
            ++m_filesSent;
        }
    }
    Flush(conn);
}

// Writes a zero word and then, for each record, its file id, base id, needed ids and a closing
// zero. One record {10, 4, {7, 8}} gives the words 0, 10, 4, 7, 8, 0. As zero ends the list, a
// needed id must not be 0.
std::vector<uint8_t> MakeDependTable(const std::vector<DepRecord>& records)
{
    std::vector<uint8_t> out;
    FilePut32(&out, 0);
    for (const DepRecord& record : records)
    {
        FilePut32(&out, record.fileId);
        FilePut32(&out, record.baseId);
        for (uint32_t id : record.needs)
            FilePut32(&out, id);
        FilePut32(&out, 0);
    }
    return out;
}

} // namespace Realm
