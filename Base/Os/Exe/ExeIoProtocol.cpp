// The protocol table: which notify procedure takes an accepted connection, by its first bytes.
#include "Base/Os/Exe/ExeIo.h"

#include "Base/Os/Exe/ExeIoLocal.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Lasting.h"

namespace
{

// The shortest connection header of a connection whose first byte is 0.
constexpr unsigned CONN_HEADER_MIN = 12;

enum : unsigned
{
    CONNHASH_FLAGS_IGNORE = 1,
};

// Equality is false for every pair because a match is not plain equality: a registered selector1
// of 0 accepts any value. ExeIoLookupProtocol and ExeIoUnregisterProtocol compare the fields
// themselves.
struct IProtoKey
{
    bool operator==(const IProtoKey&) const { return false; } // lookups walk the slot
};

// One registration, allocated by ExeIoRegisterProtocol and deleted by ExeIoUnregisterProtocol. It
// is linked through hashLink, so the table holds no copy.
struct IProtoReg : IProtoKey
{
    THashLink hashLink;
    unsigned protocolId = 0;
    uint32_t selector1 = 0;
    uint32_t selector2 = 0;
    unsigned flags = 0;
    IoSocketNotifyProc notify = nullptr;
};

struct IProtoTable
{
    CLock lock;
    THash<IProtoReg, IProtoKey> table{offsetof(IProtoReg, hashLink), 8};
};

// Built on the first call, so a registration does not depend on the order in which static objects
// are constructed.
IProtoTable& ITable()
{
    static TLasting<IProtoTable> s_table;
    return *s_table;
}

// selector1 stays out of the hash: a registration that accepts any selector1 must land in the slot
// the lookup walks. Id 5 with selector2 0x10 gives 0x15, whatever selector1 is.
uint32_t IHash(unsigned protocolId, uint32_t selector2)
{
    return protocolId ^ selector2;
}

} // namespace

// The id is cut to its low byte because the lookup reads it from one byte. Duplicates are not
// refused; the lookup takes the first match in the slot.
void ExeIoRegisterProtocol(unsigned protocolId, uint32_t selector1, uint32_t selector2,
                           IoSocketNotifyProc notify)
{
    ASSERT(notify);
    IProtoReg* reg = new IProtoReg;
    reg->protocolId = protocolId & 0xFF;
    reg->selector1 = selector1;
    reg->selector2 = selector2;
    reg->flags = CONNHASH_FLAGS_IGNORE;
    reg->notify = notify;
    IProtoTable& t = ITable();
    CLockEnterWrite(&t.lock);
    t.table.Add(reg, IHash(reg->protocolId, selector2));
    CLockLeaveWrite(&t.lock);
}

// Removes at most one registration, and only on an exact match: a selector1 of 0 here means the
// one registered with 0, not any.
void ExeIoUnregisterProtocol(unsigned protocolId, uint32_t selector1, uint32_t selector2)
{
    IProtoTable& t = ITable();
    IProtoReg* found = nullptr;
    CLockEnterWrite(&t.lock);
    for (IProtoReg* reg = t.table.Head(); reg; reg = t.table.Next(reg))
    {
        if (reg->protocolId == (protocolId & 0xFF) && reg->selector1 == selector1 &&
            reg->selector2 == selector2)
        {
            found = reg;
            t.table.Remove(reg);
            break;
        }
    }
    CLockLeaveWrite(&t.lock);
    // The record is already unlinked, and lookups keep no pointer to it after they leave the lock.
    // With no match this deletes null, which does nothing.
    delete found;
}

void IExeIoProtocolCheckEmpty()
{
    IProtoTable& t = ITable();
    CLockEnterRead(&t.lock);
    const bool empty = !t.table.Head();
    CLockLeaveRead(&t.lock);
    ASSERT_TEXT(empty, "NotifyProc");
}

// A nonzero first byte is the whole header, and both selectors are 0. After a zero byte come the
// id, a 16-bit length and the two selectors: 00 05 10 00 means id 5 and a 16-byte header. On a 0
// result match is left untouched.
int ExeIoLookupProtocol(const void* data, unsigned bytes, ExeIoProtocolMatch* match)
{
    const uint8_t* p = (const uint8_t*)data;
    if (!bytes)
        return 0;
    unsigned protocolId, headerBytes;
    uint32_t selector1 = 0, selector2 = 0;
    if (p[0])
    {
        protocolId = p[0];
        headerBytes = 1;
    }
    else
    {
        if (bytes < CONN_HEADER_MIN)
            return 0;
        protocolId = p[1];
        headerBytes = LeLoad16(p + 2);
        // The stated length must cover both selectors and lie within the data at hand, since the
        // caller gets it as headerBytes.
        if (headerBytes < CONN_HEADER_MIN || headerBytes > bytes)
            return 0;
        selector1 = LeLoad32(p + 4);
        selector2 = LeLoad32(p + 8);
    }

    IoSocketNotifyProc notify = nullptr;
    IProtoTable& t = ITable();
    CLockEnterRead(&t.lock);
    const TList<IProtoReg>& slot = t.table.SlotList(IHash(protocolId, selector2) & (t.table.SlotCount() - 1));
    for (IProtoReg* reg = slot.Head(); reg; reg = slot.Next(reg))
    {
        // The first fit in slot order wins, even if a later registration names this selector1
        // exactly.
        if (reg->protocolId == protocolId && reg->selector2 == selector2 &&
            (!reg->selector1 || reg->selector1 == selector1))
        {
            notify = reg->notify;
            break;
        }
    }
    CLockLeaveRead(&t.lock);

    if (!notify)
    {
        IoPerfAdd(IOPERF_UNKNOWN_PROTOCOL, 1);
        return 0;
    }
    match->notify = notify;
    match->headerBytes = headerBytes;
    match->protocolId = protocolId;
    match->selector1 = selector1;
    match->selector2 = selector2;
    return 1;
}
