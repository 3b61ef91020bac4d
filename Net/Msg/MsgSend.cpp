/*
 * Packs outgoing messages into a connection's output buffer, encrypts it and passes it on.
 * MsgConnSend reads a message from a struct and MsgConnSendArgs from an array of pointer-sized
 * arguments; both look up the field description of the id and write the same wire forms through
 * MsgConnWriteBytes. A full buffer is flushed at once, and a partly filled one waits for
 * MsgConnFlushIfPending or for MsgQueueFlush on the queue that the send linked the connection
 * into. A message with the wrong size or argument count for its description ends in an assertion.
 */
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/IoSocket.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Msg/MsgPerf.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Travels in the top bit of the byte or argument count given to the send functions, which strip it
// before using the count. It keeps bit 0x8000 out of the wire id of that one message.
constexpr unsigned SEND_NO_ID_FLAG = 0x80000000u;

[[noreturn]] void IDefErr(unsigned id)
{
    static char s_text[32];
    snprintf(s_text, sizeof(s_text), "MsgDefErr: %u", id & ~0x8000u);
    ASSERT_FAIL(s_text);
}

// Writes the low bytes of value, lowest first, whatever the host's byte order; bytes may be at
// most 4. For example 0x1234 with bytes 2 goes out as 34 12.
void IWriteValue(MsgConn* mc, uint32_t value, unsigned bytes)
{
    uint8_t le[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16),
                     (uint8_t)(value >> 24)};
    MsgConnWriteBytes(mc, le, bytes);
}

unsigned IWideLength(const uint8_t* str, unsigned maxChars)
{
    unsigned length = 0;
    for (; length < maxChars; ++length)
    {
        // Copied out with memcpy because a string inside a packed message struct may start at an
        // odd address.
        uint16_t ch;
        memcpy(&ch, str + 2 * length, 2);
        if (!ch)
            break;
    }
    // Without a terminator the result is maxChars, which the caller's strLen check then refuses.
    return length;
}

bool ISendBegin(MsgConn* mc, uint32_t id, bool noIdFlag, const MsgSendDesc** row)
{
    // A connection that is not encrypted yet or has sending disabled drops the message without an
    // error; nothing has been written at this point.
    if (mc->mode != MSGCONN_MODE_ENCRYPTED || !mc->sendEnabled)
        return false;
    *row = MsgChannelGetSendMsg(mc->channel, id);
    // The first id on a connection goes out plain and later ones carry 0x8000 unless the caller
    // suppresses it: id 5 is sent as 0x0005, then as 0x8005. Only the low 16 bits of the id reach
    // the wire.
    const uint16_t wireId = (uint16_t)((mc->idFlag && !noIdFlag ? 0x8000 : 0) | (id & 0xFFFF));
    mc->idFlag = true;
    IWriteValue(mc, wireId, 2);
    return true;
}

void ISendEnd(MsgConn* mc)
{
    if (mc->queue)
    {
        // Unlinked first because an earlier send may have left the connection in the list.
        // MsgQueueFlush visits only linked connections, so without this step the buffered bytes
        // would wait for a full buffer or an explicit flush.
        mc->queueLink.Unlink();
        mc->queue->conns.Link(mc, LIST_LINK_BEFORE);
    }
}
} // namespace

void MsgConnWriteBytes(MsgConn* mc, const void* data, unsigned bytes)
{
    const uint8_t* src = (const uint8_t*)data;
    while (bytes)
    {
        // Room is at least 1 here, because a buffer that becomes full is flushed before the next
        // turn and MsgConnFlush sets outBytes back to 0. A message may therefore be split over
        // several flushes.
        unsigned room = MSG_OUTPUT_BUFFER_BYTES - mc->outBytes;
        const unsigned take = bytes < room ? bytes : room;
        memcpy(mc->outBuffer + mc->outBytes, src, take);
        mc->outBytes += take;
        src += take;
        bytes -= take;
        if (mc->outBytes == MSG_OUTPUT_BUFFER_BYTES)
            MsgConnFlush(mc);
    }
}

namespace
{
// Packs fields first.. of the row from the struct at `at`; answers the position after them.
const uint8_t* IPackFields(MsgConn* mc, const MsgSendDesc* row, unsigned first, const uint8_t* at,
                           const uint8_t* end, uint32_t id)
{
    // Set by a VAR_COUNT field and used by the VAR_DATA field after it: the first is the space
    // reserved in the struct, the second the part in use.
    unsigned maxVarBytes = 0, varBytes = 0;
    for (unsigned field = first; field < row->count; ++field)
    {
        const uint32_t cmd = row->cmds[field];
        const unsigned fieldCount = MSG_FIELD_COUNT_GET(cmd);
        const unsigned type = MSG_FIELD_TYPE_GET(cmd);
        // Bytes each field type takes in the caller's struct, which can differ from what is sent.
        // The branches below replace the value for types whose size depends on the field's count.
        static const uint8_t s_structBytes[MSG_FIELD_TYPES] = {4, 4, 8, 12, 4, 0, 0, 0, 4, 0, 0, 4, 4};
        unsigned need = s_structBytes[type];
        if (type == MSG_FIELD_BYTES || type == MSG_FIELD_BYTES_PRIVATE)
            need = fieldCount;
        else if (type == MSG_FIELD_WSTRING)
            need = fieldCount * 2;
        else if (type == MSG_FIELD_VAR_DATA || type == MSG_FIELD_VAR_DATA_PRIVATE)
            need = maxVarBytes;
        // Checked before the field is read, so a struct shorter than its description stops here
        // and not in a read past its end.
        if ((size_t)(end - at) < need)
            IDefErr(id);
        switch (type)
        {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_1:
        case MSG_FIELD_DWORD_2:
        case MSG_FIELD_DWORD_3:
            MsgConnWriteBytes(mc, at, need);
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_PRIVATE:
            // The struct holds 4 bytes but only the first fieldCount are sent, which are the low
            // ones on a little-endian host.
            MsgConnWriteBytes(mc, at, fieldCount);
            break;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_PRIVATE:
            MsgConnWriteBytes(mc, at, fieldCount);
            break;
        case MSG_FIELD_VAR_COUNT:
        {
            uint32_t n;
            memcpy(&n, at, 4);
            ASSERT(n <= fieldCount);
            // The index part of the command is the shift from elements to bytes. With a limit of
            // 10, a shift of 2 and n = 3, the struct reserves 40 bytes and 12 are sent.
            maxVarBytes = fieldCount << MSG_FIELD_INDEX_GET(cmd);
            varBytes = n << MSG_FIELD_INDEX_GET(cmd);
            ASSERT(varBytes <= maxVarBytes);
            IWriteValue(mc, n, 2);
            break;
        }
        case MSG_FIELD_VAR_DATA:
        case MSG_FIELD_VAR_DATA_PRIVATE:
            MsgConnWriteBytes(mc, at, varBytes);
            break;
        case MSG_FIELD_WSTRING:
        {
            const unsigned strLen = IWideLength(at, fieldCount);
            // The length must stay below the field's count, so that the terminator fits in the
            // field too. The terminator itself is not sent.
            ASSERT(strLen < MSG_FIELD_COUNT_GET(cmd));
            IWriteValue(mc, strLen, 2);
            MsgConnWriteBytes(mc, at, strLen * 2);
            break;
        }
        case MSG_FIELD_STRUCT:
        {
            uint32_t structCount;
            memcpy(&structCount, at, 4);
            ASSERT(structCount <= MSG_FIELD_COUNT_GET(cmd));
            IWriteValue(mc, structCount, 1);
            at += 4;
            // The group's fields measured as a description of their own (the group word standing
            // for the id); they passed validation when the table was registered.
            const unsigned itemBytes =
                MsgFieldsGetSize(row->cmds + field, row->count - field, MSG_FIELD_LIMIT_LARGE) - 4;
            const uint8_t* const items = at;
            for (unsigned item = 0; item < structCount; ++item)
                at = IPackFields(mc, row, field + 1, at, end, id);
            // The fields after the group word belong to the group, so the recursion has consumed
            // the rest of the row. The struct reserves fieldCount items even when fewer are used,
            // and the position returned is behind all of them.
            return items + (size_t)itemBytes * fieldCount;
        }
        default:
            ASSERT_FAIL("No valid case for switch variable 'MsgField'");
        }
        at += need;
    }
    return at;
}
} // namespace

void MsgConnSend(MsgConn* mc, unsigned bytes, const void* msgData)
{
    ASSERT(mc);
    ASSERT_TEXT(msgData, "msg");
    const bool noIdFlag = (bytes & SEND_NO_ID_FLAG) != 0;
    bytes &= ~SEND_NO_ID_FLAG;
    ASSERT_TEXT(bytes >= 4, "bytes >= sizeof(dword)");
    const uint8_t* const msg = (const uint8_t*)msgData;
    uint32_t id;
    memcpy(&id, msg, 4);
    const MsgSendDesc* row;
    if (!ISendBegin(mc, id, noIdFlag, &row))
        return;
    // Packing starts at field 1 because field 0 stands for the id, which ISendBegin has already
    // written. The struct must end exactly where the description does.
    if (IPackFields(mc, row, 1, msg + 4, msg + bytes, id) != msg + bytes)
        IDefErr(id);
    ISendEnd(mc);
}

void MsgConnSendArgs(MsgConn* mc, const uintptr_t* args, unsigned count)
{
    ASSERT(mc);
    ASSERT(args);
    const bool noIdFlag = (count & SEND_NO_ID_FLAG) != 0;
    count &= ~SEND_NO_ID_FLAG;
    ASSERT(count);
    const uint32_t id = (uint32_t)args[0];
    const MsgSendDesc* row;
    if (!ISendBegin(mc, id, noIdFlag, &row))
        return;
    const uintptr_t* arg = args + 1;
    const uintptr_t* const end = args + count;
    unsigned varCount = 0;
    unsigned structStart = 0, structCount = 0, structIndex = 0;
    for (unsigned field = 1;;)
    {
        // At the end of the row an open group starts again at its first field until structCount
        // items are written. With 3 items of 2 fields, six arguments follow the count. A
        // structStart of 0 means no group, since field 0 is the id.
        if (field == row->count)
        {
            if (structStart && ++structIndex < structCount)
            {
                field = structStart;
                continue;
            }
            break;
        }
        const uint32_t cmd = row->cmds[field++];
        const unsigned fieldCount = MSG_FIELD_COUNT_GET(cmd);
        const unsigned type = MSG_FIELD_TYPE_GET(cmd);
        const unsigned words = type == MSG_FIELD_DWORD_2 ? 2 : type == MSG_FIELD_DWORD_3 ? 3 : 1;
        // Each field takes one argument, or two or three for the multi-dword types, and they must
        // be present before they are read.
        if (arg + words > end)
            IDefErr(id);
        switch (type)
        {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_1:
        case MSG_FIELD_DWORD_2:
        case MSG_FIELD_DWORD_3:
            for (unsigned w = 0; w < words; ++w)
                IWriteValue(mc, (uint32_t)*arg++, 4);
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_PRIVATE:
            IWriteValue(mc, (uint32_t)*arg++, fieldCount);
            break;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_PRIVATE:
            MsgConnWriteBytes(mc, (const void*)*arg++, fieldCount);
            break;
        case MSG_FIELD_VAR_COUNT:
            ASSERT_TEXT(*arg <= fieldCount, "*msg <= MSG_FIELD_COUNT_GET(*cmd)");
            // Kept in bytes for the data field that follows, then shifted back for the wire: 3
            // elements with a shift of 2 give 12 here and 3 on the wire.
            varCount = (unsigned)*arg++ << MSG_FIELD_INDEX_GET(cmd);
            IWriteValue(mc, varCount >> MSG_FIELD_INDEX_GET(cmd), 2);
            break;
        case MSG_FIELD_VAR_DATA:
        case MSG_FIELD_VAR_DATA_PRIVATE:
            MsgConnWriteBytes(mc, (const void*)*arg++, varCount);
            break;
        case MSG_FIELD_WSTRING:
        {
            const char16_t* str = (const char16_t*)*arg++;
            const unsigned strLen = StrLen(str);
            ASSERT(strLen < MSG_FIELD_COUNT_GET(cmd));
            IWriteValue(mc, strLen, 2);
            for (unsigned at = 0; at < strLen; ++at)
                IWriteValue(mc, str[at], 2);
            break;
        }
        case MSG_FIELD_STRUCT:
            structCount = (unsigned)*arg++;
            ASSERT(structCount <= MSG_FIELD_COUNT_GET(cmd));
            IWriteValue(mc, structCount, 1);
            structStart = field;
            structIndex = 0;
            // An empty group skips its fields; the end test then computes 1 < 0 and leaves the
            // loop.
            if (!structCount)
                field = row->count;
            break;
        default:
            ASSERT_FAIL("No valid case for switch variable 'MsgField'");
        }
    }
    if (arg != end)
        IDefErr(id);
    ISendEnd(mc);
}

void MsgConnFlush(MsgConn* mc)
{
    ASSERT(mc);
    ASSERT(mc->mode == MSGCONN_MODE_ENCRYPTED);
    const unsigned bytes = mc->outBytes;
    // Encrypts in place. RC4 is a stream cipher whose state moves on with each byte, so the bytes
    // must pass through once and in sending order.
    CptRc4Process(&mc->sendCipher, mc->outBuffer, mc->outBuffer, bytes);
    if (mc->outputProc)
        mc->outputProc(mc->outputParam, mc->outBuffer, bytes);
    if (mc->socket)
        IoSocketSend(mc->socket, mc->outBuffer, bytes);
    mc->outBytes = 0;
    if (PropIsInteractive())
        MsgPerfAddBytes(MSG_PERF_SEND, bytes + MSG_PERF_PACKET_OVERHEAD);
}

void MsgConnFlushIfPending(MsgConn* mc)
{
    ASSERT(mc);
    if (mc->outBytes)
        MsgConnFlush(mc);
}

void MsgConnSetQueue(MsgConn* mc, MsgQueue* queue)
{
    ASSERT(mc);
    // Only leaves the old queue's list; the next send links the connection into the new one.
    if (mc->queue != queue)
        mc->queueLink.Unlink();
    mc->queue = queue;
}

MsgQueue* MsgQueueCreate(unsigned flushMs)
{
    MsgQueue* queue = new MsgQueue;
    queue->conns.SetLinkOffset(offsetof(MsgConn, queueLink));
    queue->flushMs = flushMs;
    // Makes a new queue due at once: the wait works out as -1 ms.
    queue->lastFlush = ExeTimeGetMs() - flushMs - 1;
    return queue;
}

void MsgQueueDestroy(MsgQueue* queue)
{
    if (!queue)
        return;
    queue->conns.UnlinkAll();
    delete queue;
}

void MsgQueueSetFlushMs(MsgQueue* queue, unsigned ms)
{
    ASSERT(queue);
    queue->flushMs = ms;
}

// Seconds until the next flush is due, negative when overdue and infinite when no connection is
// linked. With flushMs 100 and a flush 30 ms ago it gives 0.07. The signed difference stays right
// when the millisecond clock wraps.
float MsgQueueGetFlushWait(const MsgQueue* queue)
{
    ASSERT(queue);
    if (queue->conns.IsEmpty())
        return std::numeric_limits<float>::infinity();
    const int32_t wait = (int32_t)(queue->lastFlush + queue->flushMs - ExeTimeGetMs());
    return (float)wait * 0.001f;
}

void MsgQueueFlush(MsgQueue* queue)
{
    ASSERT_TEXT(queue, "msgQ");
    if (queue->conns.IsEmpty())
        return;
    queue->lastFlush = ExeTimeGetMs();
    // Unlinking the head is what ends the loop. A connection comes back into the list with its
    // next send.
    while (MsgConn* mc = queue->conns.Head())
    {
        MsgConnFlushIfPending(mc);
        queue->conns.Unlink(mc);
    }
}
