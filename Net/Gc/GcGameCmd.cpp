/*
 * Runs the client's single game-server connection, with its state held in file-level variables.
 * GcGameCmdConnect stores the transaction id and address and passes the connect to the connection
 * manager, whose notices come back through GcGameCmdConnCallback. That callback creates the
 * MsgConn, and once the handshake is accepted IOnGameHandshake gives it to the client queue and
 * the agents. GcGameCmdDisconnect starts a delayed or immediate close, and the GC_CONN_GONE notice
 * clears the state so that another connect may begin.
 */
#include "Base/Os/Exe/OsProcess.h"
#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsSys.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/GrPerf.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/GcConn.h"
#include "Net/Gc/GcLocal.h"
#include "Net/Gc/GcTables.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgDeploy.h"

#include <cstring>

namespace
{
enum : uint32_t
{
    REASON_NONE = 0,
    REASON_NORMAL = 1,
    REASON_CONNECT_FAILED = 5,
    REASON_ERROR = 7,
    CLOSE_DELAY_MS = 4000,
};

MsgConn* s_mc;
uint32_t s_connId;
uint32_t s_transId;
uint32_t s_reason;
bool s_connected;
bool s_leavePending;
bool s_closeTimer;
uint8_t s_clientId[16];
ExeNetAddr s_address;


// Whether the gamepad is the active input, once the interface can tell.
uint32_t IGamepadIsActive()
{
    return 0;
}

// Keeps the first nonzero reason after a connect, so the cause survives its consequences: once a
// requested disconnect has stored REASON_NORMAL (1), the REASON_ERROR (7) recorded by
// GC_CONN_CLOSED is dropped.
void IRecordReason(uint32_t reason)
{
    if (!s_reason)
        s_reason = reason;
}

// Clears the flag before disconnecting, so the GC_CONN_GONE step does not try to kill a timer that
// has already fired.
void ICloseTimer(const EventHandlerHdr*, const void*)
{
    s_closeTimer = false;
    GcConnDisconnect(GC_PROTOCOL_GAME);
}

// Widens byte by byte without decoding, and cuts the text at chars - 1 units to leave room for the
// terminator. The cast through uint8_t stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
// chars must be at least 1, because the terminator is written in any case.
void IWide(char16_t* dst, const char* src, unsigned chars)
{
    unsigned at = 0;
    for (; at + 1 < chars && src[at]; ++at)
        dst[at] = (char16_t)(uint8_t)src[at];
    dst[at] = 0;
}

void ISendReports()
{
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    struct SystemReport
    {
        uint32_t id;
        uint8_t clientId[16];
        uint32_t osMajor, osMinor, osBuild;
        char vendor[12];
        uint32_t signature, processors, memoryMb, directX, adapterVendor, adapterDevice, videoMb;
        char16_t adapter[64];
        char16_t driver[20];
    } system;
    // The struct is sent as it lies in memory, so its layout is the message: 4 + 16 + 12 + 12 + 28
    // + 128 + 40 = 240 bytes, with no padding.
    static_assert(sizeof(SystemReport) == 240);
    memset(&system, 0, sizeof(system));
    system.id = 10;
    memcpy(system.clientId, s_clientId, 16);
    system.osMajor = info.osMajor;
    system.osMinor = info.osMinor;
    system.osBuild = info.osBuild;
    memcpy(system.vendor, info.cpuVendor, 12);
    system.signature = info.cpuSignature & 0xFFF;
    system.processors = info.processors;
    system.memoryMb = info.memoryMb;
    system.directX = info.directXLevel;
    system.adapterVendor = info.videoId1;
    system.adapterDevice = info.videoId2;
    system.videoMb = info.videoMemoryMb;
    // The extra zeroed byte terminates each copy even when the source fills all 64 or 20 bytes.
    // IWide then keeps at most 63 and 19 characters.
    char name[65] = {}, driver[21] = {};
    memcpy(name, info.videoName, 64);
    memcpy(driver, info.videoName2, 20);
    IWide(system.adapter, name, 64);
    IWide(system.driver, driver, 20);
    MsgConnSend(s_mc, sizeof(system), &system);

    struct PlatformReport
    {
        uint32_t id;
        uint8_t clientId[16];
        uint32_t steamDeck, gamepads, memoryMb, processors;
        char16_t platform[16];
        char16_t userAgent[128];
    } platform;
    static_assert(sizeof(PlatformReport) == 324);
    memset(&platform, 0, sizeof(platform));
    platform.id = 11;
    memcpy(platform.clientId, s_clientId, 16);
    GcPlatformInfo record;
    GcPlatformGetInfo(&record);
    platform.steamDeck = GcPlatformIsSteamDeck();
    OsGamepadState pad;
    for (unsigned slot = 0; slot < 4; ++slot)
        platform.gamepads += OsGamepadGetState(slot, &pad) ? 1 : 0;
    platform.memoryMb = record.memoryMb;
    platform.processors = record.processors;
    StrCopy(platform.platform, record.name, 16);
    StrCopy(platform.userAgent, record.userAgent, 128);
    MsgConnSend(s_mc, sizeof(platform), &platform);
}

int IOnGameHandshake(void*, unsigned code)
{
    // The handshake code goes to the waiting transaction first. If that answers 0, nothing below
    // runs, so the queue and the agents never see this connection.
    if (!IGcApiAuth_RecvTransResult(s_transId, code))
        return 0;
    MsgConnSetNagle(s_mc, 0);
    NetGameClientAttachQueue(s_mc);
    s_connected = true;
    s_leavePending = true;
    AgentSetConnection(s_mc);
    static const uint8_t s_zero[16] = {};
    // A nonzero client id means the reports have gone out, so a later game connection skips them.
    // If no GUID can be created the id stays zero, and the next handshake tries again.
    if (memcmp(s_clientId, s_zero, 16))
        return 1;
    Guid guid;
    if (OsCreateGuid(&guid))
        memcpy(s_clientId, &guid, 16);
    ISendReports();
    return 1;
}

int RecvDisconnect(uint32_t reason)
{
    IRecordReason(reason);
    return 0;
}
} // namespace

int RecvGameSrv_Disconnect(const void* msg, void*)
{
    return RecvDisconnect(((const GcMsgWord*)msg)->value);
}

int RecvGameSrv_StatusRequest(const void*, void*)
{
    if (!s_mc)
        return 1;
    const uint32_t fps = GrPerfGetCounter(4, 3);
    // The second argument is a frame time in whole milliseconds: 60 frames per second gives 1000 /
    // 60 = 16. A zero counter gives 40 and avoids the division by zero.
    const uintptr_t args[] = {9, fps ? 1000 / fps : 40, IGamepadIsActive()};
    MsgConnSendArgs(s_mc, args, 3);
    return 1;
}

int RecvGameSrv_Ping(const void* msg, void*)
{
    NetGameClientRecordPing(((const GcMsgWord*)msg)->value);
    return 1;
}

void GcGameCmdRegister()
{
    GcGameTablesRegister();
    GcAgentTablesRegister();
}

void GcGameCmdUnregister()
{
    MsgChannelUnregister(GC_PROTOCOL_GAME, nullptr);
}

void GcGameCmdConnect(uint32_t transId, const ExeNetAddr* serverAddress, unsigned bytes,
                      const void* connectRecord)
{
    // The id is cleared by GC_CONN_FAILED and GC_CONN_GONE, so a new connect has to wait until the
    // previous connection has fully ended.
    ASSERT(!s_transId);
    s_transId = transId;
    s_reason = REASON_NONE;
    s_address = *serverAddress;
    GcConnGameConnect(serverAddress, connectRecord, bytes);
}

// Remains true after the handshake as well, since the transaction id is held until the connection
// fails or is gone.
int GcGameCmdIsConnecting()
{
    return s_transId != 0;
}

uint32_t GcGameCmdGetTransId()
{
    return s_transId;
}

void GcGameCmdGetServerAddress(ExeNetAddr* out)
{
    *out = s_address;
}

uint32_t GcGameCmdGetDisconnectReason()
{
    return s_reason;
}

MsgConn* GcGameCmdGetConn()
{
    return s_mc;
}

void GcGameCmdDisconnect(uint32_t error)
{
    IRecordReason(error ? REASON_ERROR : REASON_NORMAL);
    // Clearing the flag makes the leave message go out at most once per connection, however often
    // this is called.
    if (s_leavePending)
    {
        s_leavePending = false;
        if (!error && s_mc)
        {
            const uintptr_t leave[] = {8};
            MsgConnSendArgs(s_mc, leave, 1);
            MsgConnFlush(s_mc);
        }
    }
    if (!error && s_mc)
    {
        // Repeated calls neither add a timer nor extend the running 4-second delay. With an error,
        // or before a MsgConn exists, the disconnect below happens at once.
        if (!s_closeTimer)
        {
            s_closeTimer = true;
            EventSetTimer((float)CLOSE_DELAY_MS / 1000.0f, ICloseTimer, 0);
        }
        return;
    }
    GcConnDisconnect(GC_PROTOCOL_GAME);
}

int GcGameCmdConnCallback(unsigned code, NtSock* socket, unsigned bytes, const void* data,
                          void** user)
{
    switch (code)
    {
    case GC_CONN_FAILED:
        IRecordReason(REASON_CONNECT_FAILED);
        s_transId = 0;
        s_address = {};
        return 0;
    case GC_CONN_CONNECTED:
    {
        // A disconnect requested while the socket was still connecting has already stored a
        // reason, so the late connection is refused here.
        if (s_reason)
            return 0;
        const GcConnConnected* record = (const GcConnConnected*)data;
        s_connId = record->connId;
        s_mc = MsgConnCreate(socket, GC_PROTOCOL_GAME, IOnGameHandshake, MSG_KEY_PARAM_BYTES,
                             MSG_KEY_PARAMS.bytes, sizeof(record->seed), record->seed);
        return s_mc != nullptr;
    }
    case GC_CONN_CLOSED:
        IRecordReason(REASON_ERROR);
        // Event 31 is posted only if the handshake had completed, and it carries the first
        // recorded reason.
        if (s_connected)
        {
            const uint32_t reason = s_reason;
            GcPostEvent(31, &reason, sizeof(reason));
        }
        return 0;
    case GC_CONN_GONE:
        if (s_mc)
            MsgConnDestroy(s_mc, false, 0);
        s_mc = nullptr;
        s_connId = 0;
        s_transId = 0;
        s_address = {};
        s_connected = s_leavePending = false;
        // A timer left running would later disconnect GC_PROTOCOL_GAME and could close the next
        // connection. s_reason is left alone so it can still be read until the next connect.
        if (s_closeTimer)
        {
            EventKillTimer(ICloseTimer, 0);
            s_closeTimer = false;
        }
        AgentSetConnection(nullptr);
        return 0;
    case GC_CONN_DATA:
    {
        if (!s_mc)
            return 0;
        uint8_t context[8] = {};
        return MsgConnReceive(s_mc, data, bytes, context);
    }
    default:
        ASSERT_FAIL("No valid case for switch variable 'code'");
    }
}

void GcGameCmdSetConnForTests(MsgConn* conn)
{
    s_mc = conn;
}

void GcGameCmdSetServerAddressForTests(const ExeNetAddr* address)
{
    s_address = address ? *address : ExeNetAddr{};
}

void GcGameCmdResetForTests()
{
    memset(s_clientId, 0, sizeof(s_clientId));
    s_reason = REASON_NONE;
    s_transId = 0;
    s_address = {};
}
