/*
 * Runs the client's side of the authentication connection and sends its requests.
 * GcAuthCmdConnCallback creates a GcAuthConn when a socket connects, the handshake sends user,
 * build and language, and GcAuthCmdOnHello makes the connection current. After that the senders
 * build an argument array, message number first, and ISend passes it to s_current; with no current
 * connection the message is dropped silently. A lost connection goes through IDropState, which
 * ends its keep-alive and login state. The code also maintains the client GUID and the stored
 * authentication file.
 */
#include "Base/Compress/Cmp.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/OsProcess.h"
#include "Base/Os/OsSys.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/GcConn.h"
#include "Net/Gc/GcLocal.h"
#include "Net/Gc/GcTables.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/Gm.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgDeploy.h"

#include <cstring>

// Created at GC_CONN_CONNECTED and deleted at GC_CONN_GONE; between the two, the callback's slot
// carries the pointer. The file array collects the chunks of a running transfer, and serverValue
// goes into the proofs made by IProof.
struct GcAuthConn
{
    uint32_t connId = 0;
    TLink link;
    NtSock* socket = nullptr;
    MsgConn* mc = nullptr;
    uint32_t serverValue = 0;
    unsigned flags = 0;
    TArray<uint8_t> file{256};
};

namespace
{
enum : unsigned
{
    AUTH_FLAG_CONNECTING = 1,
    AUTH_FLAG_LOGGED_IN = 4,
    KEEP_ALIVE_SECONDS = 120,
    LANGUAGE_NONE = ~0u,
};

TList<GcAuthConn> s_conns(LinkOffsetOf(&GcAuthConn::link));
// Null until a hello arrives, so a connected socket alone is not enough for ISend.
GcAuthConn* s_current;
// Number of connections that carry AUTH_FLAG_CONNECTING. Flag and count must change together, or
// GcAuthCmdQueryServerError would report a connect that is not there.
unsigned s_connecting;
HFile s_authFile;
uint32_t s_authFileCrc;
// Remembered without a connection too, so that the handshake can send it. LANGUAGE_NONE means that
// none was chosen and the handshake leaves the message out.
unsigned s_language = LANGUAGE_NONE;
uint8_t s_clientGuid[16];
bool s_clientGuidLoaded;

void IKeepAlive(const EventHandlerHdr*, const void* data)
{
    const EventTimerMsg* timer = (const EventTimerMsg*)data;
    // The timer carries its connection's id, so one left over from an earlier connection ends here
    // and is not set again.
    if (!s_current || s_current->connId != timer->param)
        return;
    GcAuthCmdSendHeartbeat();
    EventSetTimer((float)KEEP_ALIVE_SECONDS, IKeepAlive, s_current->connId);
}

void IStopBeingCurrent(GcAuthConn* conn)
{
    if (s_current != conn)
        return;
    EventKillTimer(IKeepAlive, conn->connId);
    s_current = nullptr;
}

// Can run twice for one connection, when it closes and when it is gone. Each flag is cleared as it
// is handled, so the count drops once and the lost login is posted once.
void IDropState(GcAuthConn* conn, bool log)
{
    if (conn->flags & AUTH_FLAG_CONNECTING)
    {
        conn->flags &= ~AUTH_FLAG_CONNECTING;
        --s_connecting;
    }
    IStopBeingCurrent(conn);
    if (conn->flags & AUTH_FLAG_LOGGED_IN)
    {
        conn->flags &= ~AUTH_FLAG_LOGGED_IN;
        if (log)
            LogMsg(LOG_DEBUG, "Login server connection lost");
        NetGameClientPostLoginState();
    }
}

MsgConn* ICurrentMc()
{
    return s_current ? s_current->mc : nullptr;
}

void ISend(const uintptr_t* args, unsigned count)
{
    MsgConn* mc = ICurrentMc();
    if (mc)
        MsgConnSendArgs(mc, args, count);
}

int IOnHandshake(void* context, unsigned code);

// Takes the client GUID from a stored 24-byte record: the GUID at 0, the number of GUIDs made so
// far at 16 and a hash of the computer name at 20. The loaded flag is set first, so the work is
// done once per run whatever its outcome.
void IReadGuid()
{
    if (s_clientGuidLoaded)
        return;
    s_clientGuidLoaded = true;
    char16_t computer[257];
    OsGetComputerName(computer, 257);
    const uint32_t hash = StrHashI(computer);
    uint32_t count = 0;
    if (HFile file = FileOpenArchiveId({}, 2, 1, FILE_OPEN_READ, nullptr))
    {
        unsigned bytes = 0;
        const uint8_t* data = (const uint8_t*)FileLockData(file, &bytes);
        if (data && bytes == 24)
        {
            count = LeLoad32(data + 16);
            // A record made under another computer name is replaced only until its count reaches
            // 3. The first GUID is stored with count 1, two changes of computer store 2 and 3, and
            // from then on the GUID stays whatever the name is.
            if (LeLoad32(data + 20) == hash || count >= 3)
            {
                memcpy(s_clientGuid, data, 16);
                FileUnlockData(file, data);
                HandleClose(file);
                return;
            }
        }
        FileUnlockData(file, data);
        HandleClose(file);
    }
    Guid guid;
    if (!OsCreateGuid(&guid))
    {
        memset(s_clientGuid, 0, sizeof(s_clientGuid));
        return;
    }
    static_assert(sizeof(Guid) == 16);
    memcpy(s_clientGuid, &guid, 16);
    uint8_t record[24];
    memcpy(record, s_clientGuid, 16);
    LeStore32(record + 16, count + 1);
    LeStore32(record + 20, hash);
    if (HFile file = FileOpenArchiveId({}, 2, 1, FILE_OPEN_WRITE, nullptr))
    {
        FileWrite(file, record, sizeof(record));
        HandleClose(file);
    }
}

// Has an effect once, because it closes and clears the handle. Later connections send the CRC
// already held, which a transfer may have updated meanwhile. Closing also releases the file before
// GcAuthCmdOnAuthFileChunk writes it. No data gives 0, the same value an empty transfer has.
void IReadAuthFileCrc()
{
    if (!s_authFile)
        return;
    unsigned bytes = 0;
    const void* data = FileLockData(s_authFile, &bytes);
    s_authFileCrc = data && bytes ? CrcCompute(0, data, bytes) : 0;
    FileUnlockData(s_authFile, data);
    HandleClose(s_authFile);
    s_authFile = {};
}

int IOnHandshake(void* context, unsigned code)
{
    GcAuthConn* conn = (GcAuthConn*)context;
    if (code)
        return 0;
    char16_t user[32], computer[32];
    OsGetUserName(user, 32);
    OsGetComputerName(computer, 32);
    user[31] = computer[31] = 0;
    const uintptr_t hello[] = {1, (uintptr_t)user, (uintptr_t)computer};
    // This connection is not current yet, so the opening messages go straight to conn->mc; ISend
    // would drop them or use another connection.
    MsgConnSendArgs(conn->mc, hello, 3);
    IReadGuid();
    const uintptr_t build[] = {2, BuildGetId(), (uintptr_t)s_clientGuid};
    MsgConnSendArgs(conn->mc, build, 3);
    if (s_language != LANGUAGE_NONE)
    {
        const uintptr_t language[] = {22, s_language};
        MsgConnSendArgs(conn->mc, language, 2);
    }
    // The opening messages are flushed before the queue is attached, so that its delay does not
    // hold them back.
    MsgConnFlush(conn->mc);
    MsgConnSetNagle(conn->mc, 0);
    NetGameClientAttachQueue(conn->mc);
    return 1;
}
} // namespace

void GcAuthCmdRegister()
{
    GcAuthTablesRegister();
    // Opened here but read only at the first hello, by IReadAuthFileCrc.
    s_authFile = FileOpenArchiveId({}, GC_AUTH_FILE_ID, 0, FILE_OPEN_READ, nullptr);
}

void GcAuthCmdUnregister()
{
    MsgChannelUnregister(GC_PROTOCOL_AUTH, nullptr);
    // The handle is still open only if no hello came to use it up.
    if (s_authFile)
        HandleClose(s_authFile);
    s_authFile = {};
    s_current = nullptr;
    s_connecting = 0;
    s_authFileCrc = 0;
    s_language = LANGUAGE_NONE;
}

// The slot belongs to the connection and holds its GcAuthConn once GC_CONN_CONNECTED was accepted.
// A refused or failed connect leaves none there, so the later cases test for null.
int GcAuthCmdConnCallback(unsigned code, NtSock* socket, unsigned bytes, const void* data,
                          void** slot)
{
    GcAuthConn* conn = (GcAuthConn*)*slot;
    switch (code)
    {
    case GC_CONN_FAILED:
    {
        const ExeNetAddr zero{};
        // Overwrites the remembered address with zeros, so that the one that failed is not kept
        // for the next connect.
        GcAuthCmdSaveServerAddr(&zero);
        return 0;
    }
    case GC_CONN_CONNECTED:
    {
        // A second connection is turned down while one is current, before anything is allocated.
        // GcAuthCmdReconnect therefore has to make the old one step down.
        if (s_current)
            return 0;
        const GcConnConnected* record = (const GcConnConnected*)data;
        conn = new GcAuthConn;
        conn->connId = record->connId;
        conn->socket = socket;
        conn->mc = MsgConnCreate(socket, GC_PROTOCOL_AUTH, IOnHandshake, MSG_KEY_PARAM_BYTES,
                                 MSG_KEY_PARAMS.bytes, sizeof(record->seed), record->seed);
        s_conns.Link(conn, LIST_LINK_BEFORE);
        conn->flags |= AUTH_FLAG_CONNECTING;
        ++s_connecting;
        *slot = conn;
        GcAuthCmdSaveServerAddr(&record->address);
        return 1;
    }
    // Closing ends only the state. The object and its message connection stay until GC_CONN_GONE
    // frees them.
    case GC_CONN_CLOSED:
        if (conn)
            IDropState(conn, true);
        return 0;
    case GC_CONN_GONE:
        if (!conn)
            return 0;
        IDropState(conn, false);
        if (conn->mc)
            MsgConnDestroy(conn->mc, false, 0);
        conn->link.Unlink();
        delete conn;
        *slot = nullptr;
        return 0;
    case GC_CONN_DATA:
        if (!conn || !conn->mc)
            return 0;
        if (MsgConnReceive(conn->mc, data, bytes, conn))
            return 1;
        IDropState(conn, true);
        return 0;
    default:
        ASSERT_FAIL("No valid case for switch variable 'code'");
    }
}

// Gives 0 and the id when a connection is current, -1 while one waits between connect and hello,
// and otherwise the connection layer's state. That state must not be 0, because callers take 0 as
// leave to send. Without a current connection the id is 0.
int GcAuthCmdQueryServerError(uint32_t* connId)
{
    if (s_current)
    {
        *connId = s_current->connId;
        return 0;
    }
    *connId = 0;
    if (s_connecting)
        return -1;
    const int state = GcConnQueryAuthState();
    ASSERT_TEXT(state, "error");
    if (state != -1)
        LogMsgW(LOG_PERF, u"%s returned %u", u"Gc::GcAuthCmdQueryServerError", state);
    return state;
}

int GcAuthCmdIsLoggedIn()
{
    return s_current && (s_current->flags & AUTH_FLAG_LOGGED_IN) ? 1 : 0;
}

void GcAuthCmdMarkLoginComplete(GcAuthConn* conn)
{
    if (conn)
        conn->flags |= AUTH_FLAG_LOGGED_IN;
}

void GcAuthCmdOnHello(GcAuthConn* conn, uint32_t serverValue)
{
    conn->serverValue = serverValue;
    // While a connection is current, a further hello only refreshes serverValue. The keep-alive
    // timer and the CRC message belong to the hello that makes a connection current; starting them
    // again would double them.
    if (s_current)
        return;
    s_current = conn;
    GcAuthCmdSendHeartbeat();
    EventSetTimer((float)KEEP_ALIVE_SECONDS, IKeepAlive, conn->connId);
    IReadAuthFileCrc();
    const uintptr_t crc[] = {35, s_authFileCrc};
    MsgConnSendArgs(conn->mc, crc, 2);
    if (conn->flags & AUTH_FLAG_CONNECTING)
    {
        conn->flags &= ~AUTH_FLAG_CONNECTING;
        --s_connecting;
    }
}

// Collects a file sent in pieces; a call with 0 bytes marks the end and starts the check. The
// first 8 bytes are a header of two little-endian words, the unpacked size and its CRC-32. A
// transfer shorter than that is discarded without a log line.
int GcAuthCmdOnAuthFileChunk(GcAuthConn* conn, unsigned bytes, const uint8_t* data)
{
    TArray<uint8_t>& file = conn->file;
    if (bytes)
    {
        // The stored file is at most 32 KB; a transfer beyond its header and that is refused
        // before it grows further.
        if (file.Count() + bytes > 8 + GC_AUTH_FILE_MAX_BYTES)
        {
            LogMsg(LOG_ERROR, "Gc::RecvAuthSrv_AuthFileChunk: transfer over %u bytes",
                   8 + GC_AUTH_FILE_MAX_BYTES);
            file.Clear();
            return 0;
        }
        const unsigned old = file.Count();
        file.SetCount(old + bytes);
        memcpy(file.Ptr() + old, data, bytes);
        return 1;
    }
    if (file.Count() >= 8)
    {
        const uint32_t size = LeLoad32(file.Ptr());
        const uint32_t crc = LeLoad32(file.Ptr() + 4);
        if (size <= GC_AUTH_FILE_MAX_BYTES)
        {
            TArray<uint8_t> out;
            out.SetCount(size);
            // The payload's length tells how it is stored: for a size of 100, a payload of 100
            // bytes is copied as it is, while one of 60 bytes is decompressed into 100.
            const unsigned packed = file.Count() - 8;
            bool ok;
            if (!size)
                ok = packed == 0; // an empty file: no stored file, CRC-32 0
            else if (packed == size)
            {
                memcpy(out.Ptr(), file.Ptr() + 8, size);
                ok = true;
            }
            else
                ok = CmpDecompress(out.Ptr(), size, file.Ptr() + 8, packed, nullptr, 0);
            // Nothing is written before the CRC of the unpacked bytes matches, so a damaged
            // transfer leaves the stored file and s_authFileCrc as they were.
            if (ok && (size ? CrcCompute(0, out.Ptr(), size) : 0u) == crc)
            {
                if (size)
                {
                    if (HFile f = FileOpenArchiveId({}, GC_AUTH_FILE_ID, 0, FILE_OPEN_WRITE, nullptr))
                    {
                        FileWrite(f, out.Ptr(), size);
                        HandleClose(f);
                    }
                }
                else
                    FileDeleteId({}, GC_AUTH_FILE_ID);
                s_authFileCrc = crc;
            }
            else
                LogMsg(LOG_ERROR, "Gc::RecvAuthSrv_AuthFileChunk: bad authentication file");
        }
    }
    file.Clear();
    // Also runs after a rejected file, since the transfer has ended either way.
    IGcApiAuth_RecvAuthFileDone();
    return 1;
}

void GcAuthCmdReconnect(unsigned dnsIndex)
{
    ExeNetAddr addr;
    GcAuthCmdLoadServerAddr(&addr);
    // The old connection steps down only if a new attempt was started, and it is not closed here.
    // GcAuthCmdIsLoggedIn then reports 0 although the old connection keeps its flag, because it
    // looks through s_current.
    if (GcConnAuthConnect(dnsIndex, &addr) && s_current)
        IStopBeingCurrent(s_current);
}

void GcAuthCmdGetClientGuid(uint8_t out[16])
{
    IReadGuid();
    memcpy(out, s_clientGuid, 16);
}

void GcAuthCmdSendHeartbeat()
{
    // Setting the low bit keeps the time from being 0: 1000 goes out as 1001, and 1001 stays.
    const uintptr_t args[] = {0, ExeTimeGetMs() | 1};
    ISend(args, 2);
}

void GcAuthCmdSendLogin(uint32_t trans, const uint8_t userId[16], const uint8_t token[16],
                        const char16_t* characterName, const char16_t* provider)
{
    const uintptr_t args[] = {56, trans, (uintptr_t)userId, (uintptr_t)token,
                              (uintptr_t)characterName, (uintptr_t)provider};
    ISend(args, 6);
}

void GcAuthCmdSendCharacterPlay(uint32_t trans, const char16_t* name)
{
    const uintptr_t args[] = {10, trans, (uintptr_t)name};
    ISend(args, 3);
}

void GcAuthCmdSendCharacterDelete(uint32_t trans, const char16_t* name)
{
    const uintptr_t args[] = {7, trans, (uintptr_t)name};
    ISend(args, 3);
}

void GcAuthCmdSendLogout(uint32_t code)
{
    if (!s_current)
    {
        uint32_t connId;
        // Asked only for the log line it may write; the result is not used, as there is nothing to
        // log out from.
        GcAuthCmdQueryServerError(&connId);
        return;
    }
    const uintptr_t args[] = {13, code};
    ISend(args, 2);
    // Cleared without waiting for an answer, so that IDropState does not post another login state
    // when this connection closes later.
    s_current->flags &= ~AUTH_FLAG_LOGGED_IN;
}

void GcAuthCmdSendFriendStatus(uint32_t status)
{
    const uintptr_t args[] = {14, status};
    ISend(args, 2);
}

void GcAuthCmdSendText(const char16_t* text)
{
    const uintptr_t args[] = {17, (uintptr_t)text};
    ISend(args, 2);
}

int GcAuthCmdSendChatText(const char16_t* text)
{
    uint32_t connId;
    const int state = GcAuthCmdQueryServerError(&connId);
    if (state == 0)
        GcAuthCmdSendText(text);
    return state;
}

void GcAuthCmdSendLoginAnswer(uint8_t answer)
{
    const uintptr_t args[] = {38, answer};
    ISend(args, 2);
}

void GcAuthCmdSetLanguage(unsigned language)
{
    if (language == s_language)
        return;
    // Stored before the send, since ISend drops the message when no connection is current; the
    // next handshake then delivers the language.
    s_language = language;
    const uintptr_t args[] = {22, language};
    ISend(args, 2);
}

void GcAuthCmdSendAuthData(uint32_t trans, unsigned bytes, const void* data)
{
    const uintptr_t header[] = {33, trans, bytes};
    ISend(header, 3);
    const uint8_t* at = (const uint8_t*)data;
    // Runs at least once, so 0 bytes still produce one empty chunk after the header. Longer data
    // goes out in full chunks with the rest in the last one: for a limit of L, 2L + 1 bytes give
    // chunks of L, L and 1.
    do
    {
        const unsigned chunk = bytes < GC_AUTH_DATA_CHUNK_BYTES ? bytes : GC_AUTH_DATA_CHUNK_BYTES;
        const uintptr_t args[] = {32, trans, chunk, (uintptr_t)at};
        ISend(args, 4);
        at += chunk;
        bytes -= chunk;
    } while (bytes);
}

void GcAuthCmdSendDistrictCounts(uint32_t trans, uint32_t a, uint32_t b, uint32_t c)
{
    // The message carries c before b, unlike the parameter order.
    const uintptr_t args[] = {11, trans, a, c, b};
    ISend(args, 5);
}

void GcAuthCmdSendMapTravel(uint32_t trans, int32_t travelCode, uint32_t value1, uint32_t value2,
                            uint32_t territory, uint32_t extra, const uint8_t targetId[16])
{
    // The low five bits of the code choose the message. 34 is 32 + 2 and goes as 37 with the
    // target id, while 11 goes as 41 with extra in its place. The sign test is needed because -30
    // & 31 is 2 as well, yet a negative code takes the second form.
    if (travelCode >= 0 && (travelCode & 31) == 2)
    {
        const uintptr_t args[] = {37, trans, (uint32_t)travelCode, value1, value2, territory,
                                  (uintptr_t)targetId};
        ISend(args, 7);
        return;
    }
    const uintptr_t args[] = {41, trans, (uint32_t)travelCode, value1, value2, territory, extra};
    ISend(args, 7);
}

// Senders of the account, character, friend and store requests --------------------------------

namespace
{
void ILogTrans(const char16_t* name, uint32_t trans)
{
    LogMsgW(LOG_DEBUG, u"%s transId %u", name, trans);
}

// The client nonce and the proof made with the current connection's server value.
void IProof(const uint8_t loginHash[20], uint32_t* nonce, uint8_t proof[20])
{
    GmEntropyGetUnsigned(nonce);
    // With no current connection the proof is computed from 0, but ISend then drops the message it
    // was made for.
    GmComputeLoginProof(*nonce, s_current ? s_current->serverValue : 0, loginHash, proof);
}
} // namespace

void GcAuthCmdSendAccountChangeName(uint32_t trans, const uint8_t currentHash[20],
                                    const uint8_t newHash[20], const char16_t* currentName,
                                    const char16_t* newName)
{
    ILogTrans(u"Gc::GcAuthCmdSendAccountChangeName", trans);
    uint32_t nonce;
    uint8_t proof[20];
    IProof(currentHash, &nonce, proof);
    // The current name is not sent; it only decides whether the new one is, so the password hash
    // can change while the name stays.
    const char16_t* sent = StrCmp(currentName, newName) ? newName : u"";
    const uintptr_t args[] = {5, trans, nonce, (uintptr_t)proof, (uintptr_t)newHash, (uintptr_t)sent};
    ISend(args, 6);
}

void GcAuthCmdSendAccountChangePass(uint32_t trans, const uint8_t currentHash[20],
                                    const uint8_t newHash[20])
{
    ILogTrans(u"Gc::GcAuthCmdSendAccountChangePass", trans);
    uint32_t nonce;
    uint8_t proof[20];
    IProof(currentHash, &nonce, proof);
    const uintptr_t args[] = {25, trans, nonce, (uintptr_t)proof, (uintptr_t)newHash};
    ISend(args, 5);
}

void GcAuthCmdSendAccountResendEmail(uint32_t trans)
{
    ILogTrans(u"Gc::GcAuthCmdSendAccountResendEmail", trans);
    const uintptr_t args[] = {23, trans};
    ISend(args, 2);
}

void GcAuthCmdSendAccountResetPass(uint32_t trans, const char16_t* name)
{
    ILogTrans(u"Gc::GcAuthCmdSendAccountResetPass", trans);
    const uintptr_t args[] = {24, trans, (uintptr_t)name};
    ISend(args, 3);
}

void GcAuthCmdSendAccountCreate(uint32_t trans, const uint8_t loginHash[20], const char16_t* name)
{
    ILogTrans(u"Gc::GcAuthCmdSendAccountCreate", trans);
    const uintptr_t args[] = {57, trans, (uintptr_t)loginHash, (uintptr_t)name};
    ISend(args, 4);
}

void GcAuthCmdSendCharacterCreate(uint32_t trans, const char16_t* name, unsigned bytes, const void* data)
{
    const uintptr_t args[] = {9, trans, (uintptr_t)name, bytes, (uintptr_t)data};
    ISend(args, 5);
}

void GcAuthCmdSendCharacterRename(uint32_t trans, const char16_t* oldName, const char16_t* newName)
{
    ILogTrans(u"Gc::GcAuthCmdSendCharacterRename", trans);
    const uintptr_t args[] = {42, trans, (uintptr_t)oldName, (uintptr_t)newName};
    ISend(args, 4);
}

void GcAuthCmdSendCharacterPaidRename(uint32_t trans, const char16_t* oldName, const char16_t* newName)
{
    ILogTrans(u"Gc::GcAuthCmdSendCharacterPaidRename", trans);
    const uintptr_t args[] = {55, trans, (uintptr_t)oldName, (uintptr_t)newName};
    ISend(args, 4);
}

void GcAuthCmdSendFriendUpdate(uint32_t trans, uint32_t state, const uint8_t friendId[16])
{
    // Room for the 36 characters of a GUID's text and the terminator. The text is for the log; the
    // message carries the 16 raw bytes.
    char16_t idText[37];
    Guid guid;
    memcpy(&guid, friendId, 16);
    GuidToString(&guid, 37, idText);
    LogMsgW(LOG_DEBUG, u"GcAuthCmdSendFriendUpdate trans %u; user you; friend %s; new state %u", trans,
            idText, state);
    const uintptr_t args[] = {12, trans, state, (uintptr_t)friendId};
    ISend(args, 4);
}

void GcAuthCmdSendFriendUpdateByName(uint32_t trans, uint32_t state, const char16_t* character,
                                     const char16_t* friendName)
{
    const uintptr_t args[] = {26, trans, state, (uintptr_t)character, (uintptr_t)friendName};
    ISend(args, 5);
}

void GcAuthCmdSendFriendRename(uint32_t trans, const uint8_t friendId[16], const char16_t* name)
{
    const uintptr_t args[] = {27, trans, (uintptr_t)friendId, (uintptr_t)name};
    ISend(args, 4);
}

void GcAuthCmdSendShopInit(uint32_t trans)
{
    const uintptr_t args[] = {4, trans};
    ISend(args, 2);
}

void GcAuthCmdSendShopCatalog(uint32_t trans)
{
    const uintptr_t args[] = {39, trans};
    ISend(args, 2);
}

void GcAuthCmdSendShopCheckout(uint32_t trans, uint64_t platformUser, uint32_t value, unsigned count,
                               const uint32_t* itemIds, const uint32_t* seconds)
{
    ILogTrans(u"Gc::GcAuthCmdSendShopCheckout", trans);
    uint8_t user[8];
    LeStore64(user, platformUser);
    // The count appears twice because each array is preceded by its own length, so itemIds and
    // seconds must both hold count values. The platform user goes as 8 little-endian bytes, which
    // keeps it whole where uintptr_t has only 32 bits.
    const uintptr_t args[] = {44, trans, (uintptr_t)user, value, count, (uintptr_t)itemIds, count,
                              (uintptr_t)seconds};
    ISend(args, 8);
}

void GcAuthCmdSendShopEnd(uint32_t trans)
{
    LogMsgW(LOG_DEBUG, u"%s", u"Gc::GcAuthCmdSendShopEnd");
    const uintptr_t args[] = {45, trans};
    ISend(args, 2);
}

void GcAuthCmdSendShopPromotionBits(uint32_t trans)
{
    const uintptr_t args[] = {53, trans};
    ISend(args, 2);
}
