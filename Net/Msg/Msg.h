// The message layer: protocols declared as data, and enciphered message connections that encode
// and decode by those declarations.
//
// A protocol is a channel (protocol id, owner) holding a send table and a receive table indexed by
// message id; each row is a description, an array of 32-bit words: word 0 the message id, then one
// field word per field in wire order (type in bits 0-3, log2 element size in bits 4-7, count in
// bits 8-31; see EMsgField). Registration validates every description (a bad one is a programming
// error, an assertion). A message in memory ("unpacked") is its 32-bit id followed by each field
// in its unpacked form, fields packed without padding.
//
// A MsgConn carries one protocol over one socket of the I/O layer: a plain handshake agrees on a
// 20-byte key, after which both directions run through the stream cipher. MsgConnReceive takes
// whatever blocks the socket delivers: a message or handshake packet cut anywhere resumes with
// the next block, and no received input is kept beyond a 32-bit accumulator (a partial handshake
// packet, at most 255 bytes, is the one exception). Complete messages go to their handlers, which
// see the connection's one message buffer and must copy what they keep. Output collects in a
// 1460-byte buffer written on a flush of the connection or its queue.
//
// Threads: channels may be registered from any thread before their first connection; a
// connection has no lock and is used by one thread at a time (the client's event context).
//
// Failure: wrong use is an assertion. Bad input from the peer never is: MsgConnReceive answers 0
// (and every later call does too) and MsgConnGetError tells why; the owner drops the connection.
#pragma once

#include "Base/Rtl/Types.h"

struct NtSock;

enum EMsgField : unsigned
{
    MSG_FIELD_DWORD = 0,
    MSG_FIELD_DWORD_1 = 1,
    MSG_FIELD_DWORD_2 = 2,
    MSG_FIELD_DWORD_3 = 3,
    MSG_FIELD_INT = 4,
    MSG_FIELD_BYTES = 5,
    MSG_FIELD_VAR_DATA = 6,
    MSG_FIELD_WSTRING = 7,
    MSG_FIELD_INT_PRIVATE = 8,
    MSG_FIELD_BYTES_PRIVATE = 9,
    MSG_FIELD_VAR_DATA_PRIVATE = 10,
    MSG_FIELD_VAR_COUNT = 11,
    MSG_FIELD_STRUCT = 12,
    MSG_FIELD_TYPES = 13,
};

enum : unsigned
{
    MSG_FIELD_MAX_STRUCT_COUNT = 128,
    MSG_MAX_BUFFER_SIZE = 8192,
    MSG_FIELD_LIMIT_LARGE = 4096,
    MSG_FIELD_LIMIT_SMALL = 512,
    MSG_OUTPUT_BUFFER_BYTES = 1460,
    MSG_PERF_PACKET_OVERHEAD = 52,
};

constexpr unsigned MSG_FIELD_TYPE_GET(uint32_t field)
{
    return field & 0xF;
}
constexpr unsigned MSG_FIELD_INDEX_GET(uint32_t field)
{
    return (field >> 4) & 0xF;
}
constexpr unsigned MSG_FIELD_COUNT_GET(uint32_t field)
{
    return field >> 8;
}
constexpr uint32_t MSG_FIELD(unsigned type, unsigned index, unsigned count)
{
    return type | (index << 4) | (count << 8);
}

// Handler of a received message: the unpacked message and the connection's context value;
// non-zero to go on, 0 to fail the connection.
using MsgDispatchProc = int (*)(const void* msg, void* context);

struct MsgSendDesc
{
    const uint32_t* cmds;
    unsigned count;
};

struct MsgRecvDesc
{
    const uint32_t* cmds;
    unsigned count;
    MsgDispatchProc dispatch;
};

// Rows of a static table: the word count is taken from the array.
template <unsigned N>
constexpr MsgSendDesc MsgSendRow(const uint32_t (&cmds)[N])
{
    return {cmds, N};
}
template <unsigned N>
constexpr MsgRecvDesc MsgRecvRow(const uint32_t (&cmds)[N], MsgDispatchProc dispatch)
{
    return {cmds, N, dispatch};
}

struct MsgChannel;

void MsgChannelRegister(unsigned protocolId, const void* owner, const MsgSendDesc* sendMsgs,
                        unsigned sendCount, const MsgRecvDesc* recvMsgs, unsigned recvCount);
void MsgChannelUnregister(unsigned protocolId, const void* owner);
// A reference to the channel and its largest received unpacked size; null and 0 when none.
MsgChannel* MsgChannelAcquire(unsigned protocolId, const void* owner, unsigned* maxRecvBytes);
void MsgChannelRelease(MsgChannel* channel);
// The send row of a registered id (an unregistered one is an assertion).
const MsgSendDesc* MsgChannelGetSendMsg(MsgChannel* channel, unsigned messageId);
// The receive row of an id, or null.
const MsgRecvDesc* MsgChannelGetRecvMsg(MsgChannel* channel, unsigned messageId);
// Validates one description against a field limit and answers its unpacked size.
unsigned MsgFieldsGetSize(const uint32_t* cmds, unsigned count, unsigned maxFieldBytes);
// Field limits of a channel for received and sent messages.
unsigned MsgChannelFieldLimit(unsigned protocolId, const void* owner, bool received);

// Connections -------------------------------------------------------------------------------

struct MsgConn;
struct MsgQueue;

enum : unsigned
{
    MSGCONN_MODE_HANDSHAKE = 1,
    MSGCONN_MODE_ENCRYPTED = 2,
};

// Decode errors (MsgConnGetError).
enum : unsigned
{
    MSGCONN_ERROR_NONE = 0,
    MSGCONN_ERROR_HANDLER = 1,
    MSGCONN_ERROR_RANGE = 2,
    MSGCONN_ERROR_UNKNOWN_ID = 3,
    MSGCONN_ERROR_HANDSHAKE = 4, // a bad or refused handshake packet
};

// Called with the context of MsgConnReceive and 0 when the key is agreed (non-zero to go on), or
// with a server's refusal code.
using MsgConnNotifyProc = int (*)(void* context, unsigned code);

// A connection over socket (null: nothing is written or closed). seedBytes 0 takes the key seed
// from the entropy pool. When there is a socket, the client's key packet goes out at once. Null
// when the protocol is not registered.
MsgConn* MsgConnCreate(NtSock* socket, unsigned protocolId, MsgConnNotifyProc notify,
                       unsigned paramBytes, const void* params, unsigned seedBytes,
                       const void* seed);
void MsgConnDestroy(MsgConn* mc, bool closeSocket, unsigned playerId);
int MsgConnReceive(MsgConn* mc, const void* data, unsigned bytes, void* context);
// Top bit of bytes (or count) set: this message's id goes out without bit 15.
void MsgConnSend(MsgConn* mc, unsigned bytes, const void* msg);
void MsgConnSendArgs(MsgConn* mc, const uintptr_t* args, unsigned count);
void MsgConnFlush(MsgConn* mc);
void MsgConnFlushIfPending(MsgConn* mc);
void MsgConnSetNagle(MsgConn* mc, int enable);
void MsgConnSetQueue(MsgConn* mc, MsgQueue* queue);
unsigned MsgConnGetMode(const MsgConn* mc);
unsigned MsgConnGetError(const MsgConn* mc);
// The client's public value as sent in the key packet (for servers of tests and tools).
const uint8_t* MsgConnGetPublic(const MsgConn* mc, unsigned* bytes);

// Test seam: flushed output, enciphered, is appended to a callback instead of (or without) the
// socket.
using MsgConnOutputProc = void (*)(void* param, const void* data, unsigned bytes);
void MsgConnSetOutputForTests(MsgConn* mc, MsgConnOutputProc proc, void* param);

MsgQueue* MsgQueueCreate(unsigned flushMs);
void MsgQueueDestroy(MsgQueue* queue);
void MsgQueueSetFlushMs(MsgQueue* queue, unsigned ms);
// Seconds until the next flush (negative when overdue); infinity with no pending connection.
float MsgQueueGetFlushWait(const MsgQueue* queue);
void MsgQueueFlush(MsgQueue* queue);
