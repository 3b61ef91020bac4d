// Device object ids: the eleven id managers, lookups, and the per-device tables of ids held and
// textures used.
#include "Engine/Gr/GrId.h"

#include "Engine/Gr/GrCmd.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/IdMgr.h"
#include "Base/Rtl/Log.h"

#include <new>

namespace
{

// What one device's back end holds: a bit set per id type, and the textures used since the last
// flush.
struct IGrDeviceIds
{
    // Each set is packed 32 ids to a word: texture id 70 is bit 6 of word 2 in
    // held[DDI_ID_TEXTURE]. The sets grow on demand, so an id past the end counts as not held.
    TArray<uint32_t> held[DDI_IDS];
    TArray<uint32_t> used;
};

struct IGrIdTables
{
    TIdMgr<CGrIdObject> managers[DDI_IDS];
    TArray<IGrDeviceIds> devices;
    // Set by the first GrIdMarkUsed of a type and left set when ids are released. While it is
    // false no device can hold an id of that type, so GrIdInvalidate and GrIdUpdateRect skip the
    // device walk.
    bool typeMarked[DDI_IDS] = {};
};

IGrIdTables& IGrIds()
{
    // Built on the first call, so an id object constructed during static initialization already
    // finds its manager.
    static IGrIdTables s_tables;
    return s_tables;
}

// The device's record, growing the table to hold it.
IGrDeviceIds& IGrDeviceRecord(uint32_t device)
{
    TArray<IGrDeviceIds>& devices = IGrIds().devices;
    // Growing comes before the reference is taken. Don't keep a returned record across another
    // call that may grow the table.
    if (device >= devices.Count())
        devices.SetCount(device + 1);
    return devices[device];
}

void IGrBitSet(TArray<uint32_t>* bits, uint32_t id)
{
    const unsigned word = id / 32;
    // The added words must start at zero, or ids that were never marked would read as set.
    if (word >= bits->Count())
        bits->SetCountZero(word + 1);
    (*bits)[word] |= 1u << (id % 32);
}

// Clears the bit and reports whether it was set.
bool IGrBitTake(TArray<uint32_t>* bits, uint32_t id)
{
    const unsigned word = id / 32;
    if (word >= bits->Count())
        return false;
    const uint32_t mask = 1u << (id % 32);
    if (!((*bits)[word] & mask))
        return false;
    (*bits)[word] &= ~mask;
    return true;
}

bool IGrBitTest(const TArray<uint32_t>& bits, uint32_t id)
{
    const unsigned word = id / 32;
    return word < bits.Count() && (bits[word] & (1u << (id % 32)));
}

void IGrIdCheckType(CGrIdObject* ptr, uint32_t type)
{
    if (ptr->m_type != type)
    {
        LogMsg(LOG_ERROR, "Unexpected type on id object.  Expected %u, got %u.\n", type,
               ptr->m_type);
        ASSERT_TEXT(ptr->m_type == type, "ptr->m_type == type");
    }
}

} // namespace

CGrIdObject::CGrIdObject(uint32_t type)
{
    AssignId(type);
}

CGrIdObject::~CGrIdObject()
{
    // Both fields change together in AssignId and ReleaseId. An object that never took an id, or
    // already released it, has nothing to give back here.
    ASSERT_TEXT((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS),
                "(m_id != DDI_INVALID_ID) == (m_type < DDI_IDS)");
    if (m_id != DDI_INVALID_ID)
        ReleaseId();
}

void CGrIdObject::AssignId(uint32_t type)
{
    ASSERT_TEXT(type < DDI_IDS, "type < DDI_IDS");
    ASSERT_TEXT(m_id == DDI_INVALID_ID, "m_id == DDI_INVALID_ID");
    ASSERT_TEXT(m_type == DDI_IDS, "m_type == DDI_IDS");
    m_type = type;
    m_id = IGrIds().managers[type].Add(this);
}

void CGrIdObject::ReleaseId()
{
    ASSERT_TEXT(m_id != DDI_INVALID_ID, "m_id != DDI_INVALID_ID");
    ASSERT_TEXT(m_type < DDI_IDS, "m_type < DDI_IDS");
    // Devices are told before the manager frees the id. The other way round, another thread could
    // take the same id and its new object would receive the destroy command.
    GrIdInvalidate(m_type, m_id);
    IGrIds().managers[m_type].Remove(m_id);
    m_id = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

CGrIdObject* GrIdObjectFromHandle(HandleRec* handle, uint32_t accessKey, uint32_t type)
{
    // The cast itself checks nothing; the comparison of m_type below is what catches a handle to
    // another kind of id object.
    CGrIdObject* ptr = static_cast<CGrIdObject*>(HandleGetObject(handle, accessKey));
    ASSERT(ptr);
    IGrIdCheckType(ptr, type);
    return ptr;
}

CGrIdObject* GrIdObjectFromId(uint32_t type, uint32_t id)
{
    ASSERT_TEXT(type < DDI_IDS, "type < DDI_IDS");
    CGrIdObject* ptr = IGrIds().managers[type].GetRef(id);
    if (!ptr)
    {
        LogMsg(LOG_ERROR, "Dereferenced id object of type %u is null.\n", type);
        ASSERT(ptr);
    }
    IGrIdCheckType(ptr, type);
    return ptr;
}

bool GrIdValidate(uint32_t type, uint32_t id)
{
    // The range test runs first and keeps an unknown type from indexing past the managers.
    return type < DDI_IDS && IGrIds().managers[type].Validate(id);
}

void GrIdMarkUsed(uint32_t device, uint32_t type, uint32_t id)
{
    ASSERT_TEXT(type < DDI_IDS, "type < DDI_IDS");
    IGrBitSet(&IGrDeviceRecord(device).held[type], id);
    IGrIds().typeMarked[type] = true;
}

void GrIdInvalidate(uint32_t type, uint32_t id)
{
    ASSERT_TEXT(type < DDI_IDS, "type < DDI_IDS");
    IGrIdTables& tables = IGrIds();
    if (!tables.typeMarked[type])
        return;
    // Walks from the highest device down to 1; device 0 is not visited. With three records it
    // handles 2, then 1.
    for (uint32_t device = tables.devices.Count(); device-- > 1;)
    {
        // Taking the bit gives one destroy command per mark. When the id is reused, the back end
        // has to mark it again before it is told of another release.
        if (!IGrBitTake(&tables.devices[device].held[type], id))
            continue;
        auto* cmd = (DdiCmdDestroyObject*)IGrDeviceQueueAllocById(device, 0, sizeof(DdiCmdDestroyObject));
        cmd->hdr.type = DDI_CMD_DESTROY_OBJECT;
        cmd->idType = type;
        cmd->id = id;
    }
}

void GrIdUpdateRect(uint32_t textureId, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    IGrIdTables& tables = IGrIds();
    if (!tables.typeMarked[DDI_ID_TEXTURE])
        return;
    for (uint32_t device = tables.devices.Count(); device-- > 1;)
    {
        // Tests without clearing, because the device still holds the texture after the update.
        if (!IGrBitTest(tables.devices[device].held[DDI_ID_TEXTURE], textureId))
            continue;
        auto* cmd = (DdiCmdTextureDirtyRect*)IGrDeviceQueueAllocById(device, 1, sizeof(DdiCmdTextureDirtyRect));
        cmd->hdr.type = DDI_CMD_TEXTURE_DIRTY_RECT;
        cmd->textureId = textureId;
        cmd->x0 = x0;
        cmd->y0 = y0;
        cmd->x1 = x1;
        cmd->y1 = y1;
    }
}

void GrIdMarkUsedList(uint32_t device, unsigned count, const uint32_t* ids, uint32_t mask,
                      float depth)
{
    ASSERT(depth >= 0);
    TArray<uint32_t>& used = IGrDeviceRecord(device).used;
    for (unsigned i = 0; i < count; ++i)
    {
        // Without this skip, an id of 0xFFFFFFFF would grow the set to 134217728 words.
        if (ids[i] == DDI_INVALID_ID)
            continue;
        // Testing count first also keeps the shift below 32.
        if (count < 32 && !(mask & (1u << i)))
            continue;
        IGrBitSet(&used, ids[i]);
    }
}

void GrIdSendUsedTextures(uint32_t device)
{
    TArray<IGrDeviceIds>& devices = IGrIds().devices;
    if (device >= devices.Count())
        return;
    const TArray<uint32_t>& used = devices[device].used;
    const unsigned words = used.Count();
    if (!words)
        return;
    // The bit words follow the command header directly, so three words add 12 bytes. The receiver
    // reads an id as word index * 32 + bit.
    auto* cmd = (DdiCmdTexturesUsed*)IGrDeviceQueueAllocById(device, 1, sizeof(DdiCmdTexturesUsed) + 4 * words);
    cmd->hdr.type = DDI_CMD_TEXTURES_USED;
    cmd->count = words;
    MemCopy(cmd + 1, used.Ptr(), 4 * (size_t)words);
}

void GrIdClearUsedTextures(uint32_t device)
{
    TArray<IGrDeviceIds>& devices = IGrIds().devices;
    // Keeping the word count means later flushes still send the command, even with all bits clear.
    if (device < devices.Count())
        devices[device].used.Zero();
}

void GrIdDeviceDestroy(uint32_t device)
{
    TArray<IGrDeviceIds>& devices = IGrIds().devices;
    if (device >= devices.Count())
        return;
    // Only the records are dropped; no destroy commands are queued.
    for (TArray<uint32_t>& held : devices[device].held)
        held.Clear();
    devices[device].used.Clear();
}

void GrIdResetForTests()
{
    IGrIdTables& tables = IGrIds();
    // Rebuilt in place, so references from IGrIds stay at the same address and typeMarked returns
    // to false.
    tables.~IGrIdTables();
    new (&tables) IGrIdTables();
}
