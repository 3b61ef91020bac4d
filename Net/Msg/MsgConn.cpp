/*
 * Creates, feeds and destroys client message connections. MsgConnCreate acquires the protocol's
 * channel, computes the key values and sends the public one; MsgConnReceive then passes input to
 * the handshake until the server's key arrives, and from there deciphers it piece by piece for
 * MsgDispatchStream. The mode field decides which path input takes, and it changes only once, in
 * IHandshakePacket. A failure on either path clears recvEnabled, which ends receiving for good.
 */
#include "Base/Os/Exe/IoSocket.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Net/Gm/Gm.h"
#include "Net/Msg/MsgDeploy.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Msg/MsgPerf.h"

#include <cstring>
#include <new>

namespace
{
// Sizes include the two header bytes, type and length: 22 is the header plus a 20-byte key, 6 the
// header plus a 32-bit refusal code.
enum : unsigned
{
    HANDSHAKE_CLIENT_KEY = 0,
    HANDSHAKE_SERVER_KEY = 1,
    HANDSHAKE_REFUSED = 2,
    HANDSHAKE_SERVER_KEY_BYTES = 22,
    HANDSHAKE_REFUSED_MIN_BYTES = 6,
    // Deciphered input is decoded in pieces of this size from the stack.
    DECIPHER_CHUNK_BYTES = 4096,
};

void ISendHandshakeKey(MsgConn* mc)
{
    uint8_t packet[2 + 64];
    packet[0] = HANDSHAKE_CLIENT_KEY;
    // The length byte counts its own header, so a 64-byte public value gives 66.
    packet[1] = (uint8_t)(mc->publicBytes + 2);
    memcpy(packet + 2, mc->publicValue, mc->publicBytes);
    if (mc->outputProc)
        mc->outputProc(mc->outputParam, packet, mc->publicBytes + 2);
    if (mc->socket)
        IoSocketSend(mc->socket, packet, mc->publicBytes + 2);
}

// One whole handshake packet; 0 drops the connection.
int IHandshakePacket(MsgConn* mc, const uint8_t* packet, unsigned bytes, void* context)
{
    switch (packet[0])
    {
    case HANDSHAKE_SERVER_KEY:
    {
        if (mc->mode != MSGCONN_MODE_HANDSHAKE || bytes != HANDSHAKE_SERVER_KEY_BYTES)
            break;
        // The final key is the start of the shared value XORed with the server's 20 bytes, so
        // neither is used alone.
        for (unsigned at = 0; at < MSG_KEY_BYTES; ++at)
            mc->key[at] ^= packet[2 + at];
        // Mode and ciphers are set before notify runs, so the owner's callback already sees an
        // encrypted connection.
        mc->mode = MSGCONN_MODE_ENCRYPTED;
        MsgCipherInit(&mc->recvCipher, mc->key, MSG_KEY_BYTES);
        mc->sendCipher = mc->recvCipher;
        MemZeroBytes(mc->key, sizeof(mc->key));
        if (!mc->notify || mc->notify(context, 0))
            return 1;
        LogMsg(LOG_ERROR, "MsgConn: the owner refused the connection of protocol %u", mc->protocolId);
        return 0;
    }
    case HANDSHAKE_REFUSED:
        if (mc->mode != MSGCONN_MODE_HANDSHAKE || bytes < HANDSHAKE_REFUSED_MIN_BYTES)
            break;
        // The callback's answer is ignored, because a refusal drops the connection either way.
        if (mc->notify)
            mc->notify(context, LeLoad32(packet + 2));
        LogMsg(LOG_ERROR, "MsgConn: the server refused the connection of protocol %u", mc->protocolId);
        return 0;
    default:
        break;
    }
    LogMsg(LOG_ERROR, "MsgConn: bad handshake packet (type %u, %u bytes) on protocol %u", packet[0],
           bytes, mc->protocolId);
    return 0;
}

// Takes handshake bytes while the mode is 1; *used answers how many. 0 drops the connection.
int IHandshake(MsgConn* mc, const uint8_t* data, unsigned bytes, unsigned* used, void* context)
{
    unsigned at = 0;
    // Stops as soon as the mode changes: bytes behind the server's key packet are already
    // enciphered and are left for the caller.
    while (at < bytes && mc->mode == MSGCONN_MODE_HANDSHAKE)
    {
        uint8_t* const packet = mc->handshake;
        while (mc->handshakeBytes < 2 && at < bytes)
            packet[mc->handshakeBytes++] = data[at++];
        // The type is checked as soon as its byte is there, without waiting for the length.
        if (mc->handshakeBytes >= 1 && packet[0] > HANDSHAKE_REFUSED)
        {
            LogMsg(LOG_ERROR, "MsgConn: unknown handshake packet type %u on protocol %u", packet[0],
                   mc->protocolId);
            return 0;
        }
        if (mc->handshakeBytes < 2)
            break;
        const unsigned length = packet[1];
        // A length below 2 would not cover the header, and the unsigned subtraction below would
        // wrap.
        if (length < 2)
        {
            LogMsg(LOG_ERROR, "MsgConn: handshake packet of length %u on protocol %u", length,
                   mc->protocolId);
            return 0;
        }
        // Takes what the packet still lacks or what the block still has, whichever is less. With a
        // 22-byte packet cut after 10 bytes, the first call stores 10 and breaks, and the next
        // takes 12.
        const unsigned take =
            length - mc->handshakeBytes < bytes - at ? length - mc->handshakeBytes : bytes - at;
        memcpy(packet + mc->handshakeBytes, data + at, take);
        mc->handshakeBytes += take;
        at += take;
        if (mc->handshakeBytes < length)
            break;
        // Reset before handling, so the next packet starts at the front of the buffer; the bytes
        // of this one stay readable in packet.
        mc->handshakeBytes = 0;
        if (!IHandshakePacket(mc, packet, length, context))
            return 0;
    }
    *used = at;
    return 1;
}

int IFail(MsgConn* mc)
{
    mc->recvEnabled = false;
    return 0;
}
} // namespace

MsgConn* MsgConnCreate(NtSock* socket, unsigned protocolId, MsgConnNotifyProc notify,
                       unsigned paramBytes, const void* params, unsigned seedBytes,
                       const void* seed)
{
    unsigned maxRecvBytes = 0;
    // Connections made here use channels registered without an owner, the ones whose received
    // fields have the large limit.
    MsgChannel* channel = MsgChannelAcquire(protocolId, nullptr, &maxRecvBytes);
    if (!channel)
        return nullptr;
    const unsigned bufferBytes = maxRecvBytes + 3;
    // The message buffer is the tail of the structure and its size depends on the protocol, hence
    // one raw block with placement new. MsgConnDestroy must therefore call the destructor and
    // MemFree instead of delete.
    void* block = MemAlloc(offsetof(MsgConn, msgBuffer) + bufferBytes, MEM_FLAG_ZERO, __FILE__,
                           __LINE__);
    MsgConn* mc = new (block) MsgConn;
    mc->socket = socket;
    mc->protocolId = protocolId;
    mc->channel = channel;
    mc->notify = notify;
    mc->msgBufferBytes = bufferBytes;

    uint8_t seedBlock[MSG_KEY_BYTES] = {};
    // A seed longer than 20 bytes is cut to its first 20.
    unsigned seedUsed = seedBytes < MSG_KEY_BYTES ? seedBytes : MSG_KEY_BYTES;
    if (seedUsed)
        memcpy(seedBlock, seed, seedUsed);
    else
    {
        GmEntropyFill(MSG_KEY_BYTES, seedBlock);
        seedUsed = MSG_KEY_BYTES;
    }
    uint8_t shared[64];
    unsigned sharedBytes = 0;
    MsgKeyAgreement(paramBytes, params, seedUsed, seedBlock, shared, &sharedBytes, mc->publicValue,
                    &mc->publicBytes);
    // Seed and shared value are wiped from the stack once used; what is needed later lives in
    // mc->key until the server's packet is mixed in.
    MemZeroBytes(seedBlock, sizeof(seedBlock));
    memcpy(mc->key, shared, sharedBytes < MSG_KEY_BYTES ? sharedBytes : MSG_KEY_BYTES);
    MemZeroBytes(shared, sizeof(shared));
    if (socket)
        ISendHandshakeKey(mc);
    return mc;
}

void MsgConnDestroy(MsgConn* mc, bool closeSocket, unsigned playerId)
{
    ASSERT(mc);
    // May delete the channel, if it was unregistered while this connection held the last
    // reference.
    MsgChannelRelease(mc->channel);
    if (closeSocket && mc->socket)
        IoSocketDelete(mc->socket);
    if (playerId)
        MsgPropClearConn(mc, playerId);
    mc->~MsgConn();
    // Wipes the fields ahead of outBuffer, after the destructor has finished with them and before
    // the block is returned.
    MemZeroBytes(mc, offsetof(MsgConn, outBuffer));
    MemFree(mc);
}

int MsgConnReceive(MsgConn* mc, const void* data, unsigned bytes, void* context)
{
    ASSERT(mc);
    ASSERT(data || !bytes);
    if (!mc->recvEnabled)
        return 0;
    // Each call counts as one packet, so 100 bytes are recorded as 152.
    if (PropIsInteractive())
        MsgPerfAddBytes(MSG_PERF_RECV, bytes + MSG_PERF_PACKET_OVERHEAD);
    const uint8_t* in = (const uint8_t*)data;
    if (mc->mode == MSGCONN_MODE_HANDSHAKE)
    {
        unsigned used = 0;
        if (!IHandshake(mc, in, bytes, &used, context))
        {
            mc->error = MSGCONN_ERROR_HANDSHAKE;
            return IFail(mc);
        }
        in += used;
        // An unfinished handshake has used up the whole block, leaving bytes at 0, so the loop
        // below never runs before the cipher is set up.
        bytes -= used;
    }
    uint8_t chunk[DECIPHER_CHUNK_BYTES];
    while (bytes)
    {
        // The caller's data stays unchanged, as deciphering writes to the stack piece. 10000 bytes
        // go through as 4096, 4096 and 1808, in order, since the cipher state carries over.
        const unsigned take = bytes < sizeof(chunk) ? bytes : (unsigned)sizeof(chunk);
        CptRc4Process(&mc->recvCipher, chunk, in, take);
        mc->in = chunk;
        mc->inEnd = chunk + take;
        const int ok = MsgDispatchStream(mc, context);
        // The pointers refer to this call's stack and must not outlive the dispatch.
        mc->in = mc->inEnd = nullptr;
        if (!ok)
            return IFail(mc);
        in += take;
        bytes -= take;
    }
    return 1;
}

void MsgConnSetNagle(MsgConn* mc, int enable)
{
    ASSERT(mc);
    if (mc->socket)
        IoSocketSetNagle(mc->socket, enable);
}

unsigned MsgConnGetMode(const MsgConn* mc)
{
    return mc->mode;
}

unsigned MsgConnGetError(const MsgConn* mc)
{
    return mc->error;
}

const uint8_t* MsgConnGetPublic(const MsgConn* mc, unsigned* bytes)
{
    *bytes = mc->publicBytes;
    // Points into the connection, so it is valid only until MsgConnDestroy.
    return mc->publicValue;
}

void MsgConnSetOutputForTests(MsgConn* mc, MsgConnOutputProc proc, void* param)
{
    mc->outputProc = proc;
    mc->outputParam = param;
}
