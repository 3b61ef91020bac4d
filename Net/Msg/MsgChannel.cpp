/*
 * Keeps the process-wide list of message channels, found by protocol id and owner. Registration
 * copies rows into tables indexed directly by message id and checks each description on the way; a
 * connection later acquires the channel and looks its rows up by id. One lock guards the list and
 * the reference counts. Row lookups take no lock, which relies on the tables changing only while
 * no connection holds a reference.
 */
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Err.h"
#include "Net/Msg/MsgLocal.h"

namespace
{
CritSect s_channelLock = CRITSECT_STATIC_INIT;
TList<MsgChannel>* s_channels;

MsgChannel* IMsgChannelFind(unsigned protocolId, const void* owner)
{
    if (!s_channels)
        return nullptr;
    for (MsgChannel* channel = s_channels->Head(); channel; channel = s_channels->Next(channel))
        if (channel->protocolId == protocolId && channel->owner == owner)
            return channel;
    return nullptr;
}

MsgChannel* IMsgChannelFindOrCreate(unsigned protocolId, const void* owner)
{
    if (!s_channels)
        s_channels = new TList<MsgChannel>(LinkOffsetOf(&MsgChannel::link));
    if (MsgChannel* channel = IMsgChannelFind(protocolId, owner))
    {
        // Only the registration's own reference may exist here: growing the tables could move rows
        // a connection points to, or raise maxRecvBytes past the buffer it has already allocated.
        ASSERT_TEXT(channel->refCount == 1, "channel->GetRefCount() == 1");
        return channel;
    }
    MsgChannel* channel = new MsgChannel;
    channel->protocolId = protocolId;
    channel->owner = owner;
    channel->recvLimit = MsgChannelFieldLimit(protocolId, owner, true);
    channel->sendLimit = MsgChannelFieldLimit(protocolId, owner, false);
    s_channels->Link(channel, LIST_LINK_BEFORE);
    return channel;
}

// Ids are used as indexes, so a table for ids 2 and 7 needs 8 rows, six of them empty.
template <typename Row>
unsigned ILargestId(const Row* rows, unsigned count)
{
    unsigned largest = 0;
    for (unsigned at = 0; at < count; ++at)
    {
        ASSERT_TEXT(rows[at].cmds, "cmds");
        ASSERT_TEXT(rows[at].count, "msgs[i].count");
        if (rows[at].cmds[0] > largest)
            largest = rows[at].cmds[0];
    }
    return largest;
}

template <typename Row>
void IGrow(TArray<Row>* table, unsigned rows)
{
    // A table never shrinks, so a second registration with lower ids keeps the earlier rows. New
    // rows are cleared because a count of 0 marks an id as unregistered.
    const unsigned old = table->Count();
    if (rows <= old)
        return;
    table->SetCount(rows);
    for (unsigned at = old; at < rows; ++at)
        (*table)[at] = Row{};
}

// Copies the rows but not the words behind cmds, so the caller's description arrays must outlive
// the channel.
void IMsgChannelSetSendMsgs(MsgChannel* channel, const MsgSendDesc* msgs, unsigned count)
{
    const unsigned largest = ILargestId(msgs, count);
    IGrow(&channel->sendMsgs, largest + 1);
    for (unsigned at = 0; at < count; ++at)
    {
        MsgSendDesc* dst = &channel->sendMsgs[msgs[at].cmds[0]];
        // Trips when an id repeats, whether within this call or from an earlier registration.
        ASSERT_TEXT(!dst->count, "!dst->count");
        *dst = msgs[at];
        const unsigned bytes = MsgFieldsGetSize(dst->cmds, dst->count, channel->sendLimit);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }
}

void IMsgChannelSetRecvMsgs(MsgChannel* channel, const MsgRecvDesc* msgs, unsigned count)
{
    const unsigned largest = ILargestId(msgs, count);
    IGrow(&channel->recvMsgs, largest + 1);
    IGrow(&channel->recvPlans, largest + 1);
    for (unsigned at = 0; at < count; ++at)
    {
        MsgRecvDesc* dst = &channel->recvMsgs[msgs[at].cmds[0]];
        ASSERT_TEXT(!dst->count, "!dst->count");
        ASSERT_TEXT(msgs[at].dispatch, "src->dispatch");
        *dst = msgs[at];
        channel->recvPlans[msgs[at].cmds[0]] = MsgRecvPlanMake(*dst);
        const unsigned bytes = MsgFieldsGetSize(dst->cmds, dst->count, channel->recvLimit);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
        // MsgConnCreate sizes the connection's message buffer from this maximum.
        if (bytes > channel->maxRecvBytes)
            channel->maxRecvBytes = bytes;
    }
}

void IMsgChannelDrop(MsgChannel* channel)
{
    // fetch_sub answers the count before the decrement, so 1 means the last reference has just
    // gone.
    const unsigned prevCount = channel->refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete channel;
}
} // namespace

unsigned MsgChannelFieldLimit(unsigned protocolId, const void* owner, bool received)
{
    // Protocol ids with bit 7 set get 4096 both ways. For the others the owner decides: without
    // one, received fields may reach 4096 and sent ones 512; with one it is the reverse.
    if (protocolId & 0x80)
        return MSG_FIELD_LIMIT_LARGE;
    const bool large = owner ? !received : received;
    return large ? MSG_FIELD_LIMIT_LARGE : MSG_FIELD_LIMIT_SMALL;
}

void MsgChannelRegister(unsigned protocolId, const void* owner, const MsgSendDesc* sendMsgs,
                        unsigned sendCount, const MsgRecvDesc* recvMsgs, unsigned recvCount)
{
    CritSectScope lock(&s_channelLock);
    MsgChannel* channel = IMsgChannelFindOrCreate(protocolId, owner);
    if (sendCount)
        IMsgChannelSetSendMsgs(channel, sendMsgs, sendCount);
    if (recvCount)
        IMsgChannelSetRecvMsgs(channel, recvMsgs, recvCount);
}

void MsgChannelUnregister(unsigned protocolId, const void* owner)
{
    CritSectScope lock(&s_channelLock);
    MsgChannel* channel = IMsgChannelFind(protocolId, owner);
    if (!channel)
        return;
    // Unlinking first hides the channel from new lookups; connections that still hold it keep it
    // alive until they release it.
    channel->link.Unlink();
    IMsgChannelDrop(channel);
    if (s_channels->IsEmpty())
    {
        delete s_channels;
        s_channels = nullptr;
    }
}

MsgChannel* MsgChannelAcquire(unsigned protocolId, const void* owner, unsigned* maxRecvBytes)
{
    CritSectScope lock(&s_channelLock);
    MsgChannel* channel = IMsgChannelFind(protocolId, owner);
    if (!channel)
    {
        if (maxRecvBytes)
            *maxRecvBytes = 0;
        return nullptr;
    }
    // Counted under the same lock as the lookup, so an unregister cannot delete the channel in
    // between.
    channel->refCount.fetch_add(1);
    if (maxRecvBytes)
        *maxRecvBytes = channel->maxRecvBytes;
    return channel;
}

void MsgChannelRelease(MsgChannel* channel)
{
    ASSERT(channel);
    CritSectScope lock(&s_channelLock);
    IMsgChannelDrop(channel);
}

const MsgSendDesc* MsgChannelGetSendMsg(MsgChannel* channel, unsigned messageId)
{
    ASSERT_TEXT(messageId < channel->sendMsgs.Count(), "messageId < channel->m_sendMsgs.Count()");
    const MsgSendDesc* sendMsg = &channel->sendMsgs[messageId];
    ASSERT(sendMsg->count);
    return sendMsg;
}

const MsgRecvDesc* MsgChannelGetRecvMsg(MsgChannel* channel, unsigned messageId)
{
    // A received id is the peer's choice, so one past the table or in a gap answers null, where
    // the send lookup asserts.
    if (messageId >= channel->recvMsgs.Count())
        return nullptr;
    const MsgRecvDesc* row = &channel->recvMsgs[messageId];
    return row->count ? row : nullptr;
}
