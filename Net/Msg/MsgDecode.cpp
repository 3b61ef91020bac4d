// The decoder: received bytes go straight into the message buffer, field by field, and a field
// cut by the end of a block resumes with the next one. Only a value of up to 4 bytes that the
// block ends inside is held back, in the accumulator. A message that lies whole in the block (the
// common case) is decoded first without the resumable state; anything else goes the resumable
// way.
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Net/Msg/MsgLocal.h"

#include <cstring>

namespace
{
// Reads a little-endian value of `bytes` (1-4) bytes. Answers false when the input ends first;
// the bytes taken so far wait in the accumulator for the next block.
inline bool IRead(MsgConn* mc, unsigned bytes, uint32_t* out)
{
    // The direct read is only for an empty accumulator, since bytes held there come before the one
    // at in.
    if (!mc->accBytes && (size_t)(mc->inEnd - mc->in) >= bytes)
    {
        const uint8_t* p = mc->in;
        uint32_t value;
        switch (bytes)
        {
        case 1:
            value = p[0];
            break;
        case 2:
            value = LeLoad16(p);
            break;
        case 3:
            value = p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
            break;
        default:
            value = LeLoad32(p);
            break;
        }
        mc->in += bytes;
        *out = value;
        return true;
    }
    // The caller must ask again with the same width, because accBytes says how much of that value
    // has arrived. For 0x1234 cut in the middle, 0x34 is kept as acc with accBytes 1, and 0x12
    // from the next block is shifted by 8 and completes it.
    while (mc->accBytes < bytes)
    {
        if (mc->in == mc->inEnd)
            return false;
        mc->acc |= (uint32_t)*mc->in++ << (8 * mc->accBytes);
        ++mc->accBytes;
    }
    *out = mc->acc;
    // The next split value is ORed into acc, so both must be zero again once a value is handed
    // out.
    mc->acc = 0;
    mc->accBytes = 0;
    return true;
}

// Whatever a value's width on the wire, it takes a full 4-byte word in the message. memcpy is used
// because a preceding byte block can leave writeOffset off a 4-byte boundary.
inline void IStoreWord(MsgConn* mc, uint32_t value)
{
    memcpy(mc->msgBuffer + mc->writeOffset, &value, 4);
    mc->writeOffset += 4;
}

// Copies up to the field's remaining bytes; answers whether the field is complete.
inline bool ICopyBytes(MsgConn* mc, unsigned total)
{
    // writeOffset stays at the start of the field while recvFieldOffset counts the bytes already
    // there; the caller moves writeOffset once the field is complete. With 4 bytes left in the
    // block, a 10-byte field takes 4 and answers false, and the next call wants 6. A total of 0 is
    // complete at once, even with no input.
    const unsigned want = total - mc->recvFieldOffset;
    const size_t have = (size_t)(mc->inEnd - mc->in);
    // The comparison is made in size_t, so have is narrowed only when it is smaller than want.
    const unsigned take = have < want ? (unsigned)have : want;
    memcpy(mc->msgBuffer + mc->writeOffset + mc->recvFieldOffset, mc->in, take);
    mc->in += take;
    mc->recvFieldOffset += take;
    return mc->recvFieldOffset == total;
}

// Returns the 0 that MsgDispatchStream passes on as its failure result.
int IFail(MsgConn* mc, unsigned error, const char* what)
{
    mc->error = error;
    LogMsg(LOG_ERROR, "DispatchStream: %s in message %u of protocol %u", what, mc->msgId,
           mc->protocolId);
    return 0;
}

// Inside IDecodeFields 0 already means that the input ended, so bad input needs its own result.
int IBad(MsgConn* mc, unsigned error, const char* what)
{
    IFail(mc, error, what);
    return -1;
}

// Decodes the fields of the current message; 1 when it is complete, 0 when the input ended
// inside it, -1 on bad input.
int IDecodeFields(MsgConn* mc)
{
    const uint32_t* const cmds = mc->recvMsg->cmds;
    const unsigned count = mc->recvMsg->count;
    // Each turn of this loop is one pass to the end of the row; a repeated group adds one turn for
    // every further repetition.
    for (;;)
    {
        // A return of 0 leaves recvField where it is, so the next call enters the same case again
        // and goes on from the offsets kept in mc.
        while (mc->recvField < count)
        {
            const uint32_t cmd = cmds[mc->recvField];
            const unsigned fieldCount = MSG_FIELD_COUNT_GET(cmd);
            uint32_t value;
            switch (MSG_FIELD_TYPE_GET(cmd))
            {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_DWORD_1:
                if (!IRead(mc, 4, &value))
                    return 0;
                IStoreWord(mc, value);
                break;
            case MSG_FIELD_DWORD_2:
            case MSG_FIELD_DWORD_3:
            {
                // The type value doubles as the number of words.
                const unsigned words = MSG_FIELD_TYPE_GET(cmd);
                // Here recvFieldOffset counts words, not bytes. If the block ends inside the
                // second of three words, the first stays stored and reading resumes with the
                // second.
                while (mc->recvFieldOffset < words)
                {
                    if (!IRead(mc, 4, &value))
                        return 0;
                    IStoreWord(mc, value);
                    ++mc->recvFieldOffset;
                }
                // The next field takes a nonzero offset as progress of its own, so it has to be
                // cleared here.
                mc->recvFieldOffset = 0;
                break;
            }
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_PRIVATE:
                // fieldCount is the width on the wire; IRead fills the missing high bytes with
                // zeros.
                if (!IRead(mc, fieldCount, &value))
                    return 0;
                IStoreWord(mc, value);
                break;
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_PRIVATE:
                if (!ICopyBytes(mc, fieldCount))
                    return 0;
                mc->writeOffset += fieldCount;
                mc->recvFieldOffset = 0;
                break;
            case MSG_FIELD_VAR_COUNT:
            {
                if (!IRead(mc, 2, &value))
                    return 0;
                // The check comes before anything is derived from the count, since recvFieldBytes
                // decides how much the data field copies. A count equal to the maximum is
                // accepted.
                if (value > fieldCount)
                    return IBad(mc, MSGCONN_ERROR_RANGE, "array count above its maximum");
                IStoreWord(mc, value);
                // The index is the log2 of the element size. With index 2, a maximum of 8 and a
                // count of 3, 12 bytes are read from the wire and 32 are reserved in the message.
                mc->recvFieldBytes = value << MSG_FIELD_INDEX_GET(cmd);
                mc->recvFieldMaxBytes = fieldCount << MSG_FIELD_INDEX_GET(cmd);
                break;
            }
            case MSG_FIELD_VAR_DATA:
            case MSG_FIELD_VAR_DATA_PRIVATE:
                if (!ICopyBytes(mc, mc->recvFieldBytes))
                    return 0;
                // The array takes its maximum size whatever its count, so later fields keep fixed
                // offsets. Bytes past the received elements are not written, and a handler must go
                // by the count.
                mc->writeOffset += mc->recvFieldMaxBytes;
                mc->recvFieldOffset = mc->recvFieldBytes = mc->recvFieldMaxBytes = 0;
                break;
            case MSG_FIELD_WSTRING:
            {
                // A nonzero maximum marks the length as already read, so a string resumed in the
                // next block does not take two of its characters for a length.
                if (!mc->recvFieldMaxBytes)
                {
                    if (!IRead(mc, 2, &value))
                        return 0;
                    // A length equal to fieldCount is refused too, because the terminator needs
                    // the last place.
                    if (value >= fieldCount)
                        return IBad(mc, MSGCONN_ERROR_RANGE, "string length above its maximum");
                    mc->recvFieldBytes = value * 2;
                    mc->recvFieldMaxBytes = fieldCount * 2;
                }
                if (!ICopyBytes(mc, mc->recvFieldBytes))
                    return 0;
                ASSERT_TEXT(mc->recvFieldOffset + 2 <= mc->recvFieldMaxBytes,
                            "mc->recvFieldOffset + sizeof(wchar) <= mc->recvFieldMaxBytes");
                // The copy is complete, so recvFieldOffset is the string's byte length: 5
                // characters put the terminator at bytes 10 and 11 of the field.
                uint8_t* const end = mc->msgBuffer + mc->writeOffset + mc->recvFieldOffset;
                end[0] = end[1] = 0;
                mc->writeOffset += mc->recvFieldMaxBytes;
                mc->recvFieldOffset = mc->recvFieldBytes = mc->recvFieldMaxBytes = 0;
                break;
            }
            case MSG_FIELD_STRUCT:
                if (!IRead(mc, 1, &value))
                    return 0;
                if (value > fieldCount)
                    return IBad(mc, MSGCONN_ERROR_RANGE, "group count above its maximum");
                IStoreWord(mc, value);
                // Every field after the group word belongs to the group, so a count of zero ends
                // the message.
                if (!value)
                    return 1;
                mc->recvStructStart = mc->recvField + 1;
                // The pass that follows is not counted: a count of 3 leaves 2 here, and the end of
                // the row is reached three times.
                mc->recvStructCount = value - 1;
                break;
            default:
                ASSERT_FAIL("No valid case for switch variable 'MsgField'");
            }
            ++mc->recvField;
        }
        if (!mc->recvStructCount)
            return 1;
        --mc->recvStructCount;
        // Repetitions restart after the group word, so the count is not read again.
        mc->recvField = mc->recvStructStart;
    }
}
// A whole message at in: decoded with the cursor and the write offset in registers, none of the
// resumable state touched. Answers the bytes it took, or 0 when the message does not end before
// end or holds anything out of the ordinary (a value out of range, a field word that the
// resumable decoder alone handles); the resumable decoder then decodes the same message from its
// start, writing the same bytes and reporting the same errors.
unsigned IDecodeWhole(MsgConn* mc, const uint8_t* const in, const uint8_t* const end,
                      const MsgRecvDesc** rowOut)
{
    if (end - in < 2)
        return 0;
    // The id is only looked at here; mc->in stays put, so a return of 0 lets the resumable decoder
    // read it again.
    const unsigned id = LeLoad16(in);
    const MsgRecvDesc* const row = MsgChannelGetRecvMsg(mc->channel, id);
    if (!row)
        return 0;
    uint8_t* const buffer = mc->msgBuffer;
    const uint8_t* p = in + 2;
    unsigned w = 0;
    auto store = [&](uint32_t value) {
        memcpy(buffer + w, &value, 4);
        w += 4;
    };
    // Two bytes on the wire, but a 4-byte word in the message, as in the resumable path.
    store(id);
    // The leading words as one block.
    const MsgRecvPlan plan = mc->channel->recvPlans[id];
    // One check covers the whole leading run, so the copies below need none of their own.
    if ((size_t)(end - p) < plan.fixedBytes)
        return 0;
    // Words in pairs, inline: a library call costs more than these few bytes.
    unsigned fixed = plan.fixedBytes;
    for (; fixed >= 8; fixed -= 8, p += 8, w += 8)
        memcpy(buffer + w, p, 8);
    // fixedBytes is a multiple of 4, so at most one word is left: 20 bytes go as 8, 8 and 4.
    if (fixed)
    {
        memcpy(buffer + w, p, 4);
        p += 4;
        w += 4;
    }
    const uint32_t* const cmds = row->cmds;
    const unsigned count = row->count;
    // Word 0 stands for the id, already stored, and the planned fields are behind p, so decoding
    // goes on with the first field after them.
    unsigned field = 1 + plan.fixedFields, structStart = 0, structCount = 0, varBytes = 0,
             varMax = 0;
    for (;;)
    {
        for (; field < count; ++field)
        {
            const uint32_t cmd = cmds[field];
            const unsigned n = MSG_FIELD_COUNT_GET(cmd);
            const size_t have = (size_t)(end - p);
            switch (MSG_FIELD_TYPE_GET(cmd))
            {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_DWORD_1:
                if (have < 4)
                    return 0;
                store(LeLoad32(p));
                p += 4;
                break;
            case MSG_FIELD_DWORD_2:
            case MSG_FIELD_DWORD_3:
            {
                const unsigned words = MSG_FIELD_TYPE_GET(cmd);
                if (have < 4 * words)
                    return 0;
                for (unsigned k = 0; k < words; ++k, p += 4)
                    store(LeLoad32(p));
                break;
            }
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_PRIVATE:
            {
                // A width outside 1 to 4 is left to the resumable decoder.
                if (n < 1 || n > 4 || have < n)
                    return 0;
                uint32_t value = 0;
                for (unsigned b = 0; b < n; ++b)
                    value |= (uint32_t)p[b] << (8 * b);
                store(value);
                p += n;
                break;
            }
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_PRIVATE:
                if (have < n)
                    return 0;
                memcpy(buffer + w, p, n);
                p += n;
                w += n;
                break;
            case MSG_FIELD_VAR_COUNT:
            {
                if (have < 2)
                    return 0;
                const unsigned value = LeLoad16(p);
                // Nothing is logged and no error is set here; the resumable decoder meets the same
                // count and reports it.
                if (value > n)
                    return 0;
                store(value);
                p += 2;
                varBytes = value << MSG_FIELD_INDEX_GET(cmd);
                varMax = n << MSG_FIELD_INDEX_GET(cmd);
                break;
            }
            case MSG_FIELD_VAR_DATA:
            case MSG_FIELD_VAR_DATA_PRIVATE:
                if (have < varBytes)
                    return 0;
                memcpy(buffer + w, p, varBytes);
                p += varBytes;
                w += varMax;
                varBytes = varMax = 0;
                break;
            case MSG_FIELD_WSTRING:
            {
                // A string right after an array count that no data field took is the resumable
                // decoder's case.
                if (varMax || have < 2)
                    return 0;
                const unsigned chars = LeLoad16(p);
                // have is at least 2 here, so the subtraction cannot wrap. A length below n leaves
                // room for the terminator.
                if (chars >= n || have - 2 < 2 * chars)
                    return 0;
                memcpy(buffer + w, p + 2, 2 * chars);
                buffer[w + 2 * chars] = buffer[w + 2 * chars + 1] = 0;
                p += 2 + 2 * chars;
                w += 2 * n;
                break;
            }
            case MSG_FIELD_STRUCT:
            {
                if (have < 1 || *p > n)
                    return 0;
                const unsigned value = *p++;
                store(value);
                // An empty group ends the message, so both loops are left at once.
                if (!value)
                    goto whole;
                structStart = field + 1;
                structCount = value - 1;
                break;
            }
            default:
                return 0;
            }
        }
        if (!structCount)
            break;
        --structCount;
        field = structStart;
    }
whole:
    // msgId is set only on success, in time for IHandlerFailed to log it. The result includes the
    // 2 id bytes, so it cannot be mistaken for the 0 that means not decoded.
    mc->msgId = id;
    *rowOut = row;
    return (unsigned)(p - in);
}

int IHandlerFailed(MsgConn* mc)
{
    LogMsg(LOG_ERROR, "%S - msgId = {%u}", u"DispatchStream", mc->msgId);
    mc->error = MSGCONN_ERROR_HANDLER;
    return 0;
}

} // namespace

// Counts the unbroken run of whole-word fields after the id and stops at the first field of
// another kind. A DWORD, a DWORD_3, a 4-byte INT and then a 2-byte INT give 20 bytes and 3 fields.
// On a big-endian host the plan stays empty, and IDecodeWhole loads each word through LeLoad32
// instead.
MsgRecvPlan MsgRecvPlanMake(const MsgRecvDesc& row)
{
    MsgRecvPlan plan = {0, 0};
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The limit keeps the 16-bit sum from wrapping, as one field adds at most 12 bytes. Fields
    // beyond it are decoded one by one.
    for (unsigned field = 1; field < row.count && plan.fixedBytes < 0xFF00; ++field)
    {
        const uint32_t cmd = row.cmds[field];
        const unsigned type = MSG_FIELD_TYPE_GET(cmd);
        unsigned words;
        if (type <= MSG_FIELD_DWORD_3)
            words = type ? type : 1;
        else if ((type == MSG_FIELD_INT || type == MSG_FIELD_INT_PRIVATE) &&
                 MSG_FIELD_COUNT_GET(cmd) == 4)
            words = 1;
        else
            break;
        plan.fixedBytes = (uint16_t)(plan.fixedBytes + 4 * words);
        ++plan.fixedFields;
    }
#endif
    return plan;
}

// Returns 1 when the block is used up, even in the middle of a message, and 0 when decoding or a
// handler fails, with mc->error set.
int MsgDispatchStream(MsgConn* mc, void* context)
{
    while (mc->in != mc->inEnd || mc->accBytes)
    {
        // The whole-message path needs a true message start: neither a row in progress nor a first
        // id byte waiting in the accumulator.
        if (!mc->recvMsg && !mc->accBytes)
        {
            const MsgRecvDesc* row;
            if (const unsigned took = IDecodeWhole(mc, mc->in, mc->inEnd, &row))
            {
                // The input moves past the message before the handler runs, so a failed handler
                // leaves in at the next message.
                mc->in += took;
                if (!row->dispatch(mc->msgBuffer, context))
                    return IHandlerFailed(mc);
                continue;
            }
        }
        if (!mc->recvMsg)
        {
            uint32_t id;
            if (!IRead(mc, 2, &id))
                return 1;
            // Set before the lookup so that the log line for an unknown id names it.
            mc->msgId = id;
            mc->recvMsg = MsgChannelGetRecvMsg(mc->channel, id);
            if (!mc->recvMsg)
                return IFail(mc, MSGCONN_ERROR_UNKNOWN_ID, "unknown message id");
            // IDecodeFields clears these as each field ends; a leftover would be taken for
            // progress in the new message's first field.
            ASSERT(!mc->recvFieldOffset);
            ASSERT(!mc->recvFieldBytes);
            ASSERT(!mc->recvFieldMaxBytes);
            ASSERT(!mc->recvStructCount);
            memcpy(mc->msgBuffer, &id, 4);
            mc->writeOffset = 4;
            mc->recvField = 1;
            mc->recvStructStart = 0;
        }
        const int done = IDecodeFields(mc);
        if (done < 0)
            return 0;
        if (!done)
            return 1;
        const MsgRecvDesc* row = mc->recvMsg;
        // Cleared before the handler is called, so the decoder is between messages even when the
        // handler fails.
        mc->recvMsg = nullptr;
        mc->recvStructCount = 0;
        if (!row->dispatch(mc->msgBuffer, context))
            return IHandlerFailed(mc);
    }
    return 1;
}
