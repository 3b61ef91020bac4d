// Device object ids: how render back ends name the core's objects.
//
// Every core object a back end may need is a CGrIdObject: it registers itself in the id manager
// of its type and is known to the back ends by the pair (type, id). Ids start at 1 per type (0 is
// never used) and are reused last-freed-first. Releasing an id tells exactly the back ends that
// hold an object for it to drop it: each device has a bit set per type, set by the back end
// through GrIdMarkUsed, and a release queues DDI_CMD_DESTROY_OBJECT in queue 0 of every device
// whose bit is set. A second bit set per device records the textures drawn since the last flush
// (DDI_CMD_TEXTURES_USED).
//
// Id managers are locked (one lock per type, never two held), so ids may be registered and
// released on any thread. The per-device tables are not locked: they are touched only by the
// rendering thread (drawing, flushing, answering callbacks). Lookups are an array index under a
// short lock; misuse is an assertion.
#pragma once

#include "Base/Rtl/Handle.h"

enum DdiIdType : uint32_t
{
    DDI_ID_MATERIAL = 0, // texture sets of materials
    DDI_ID_DEVICE = 1,
    DDI_ID_DYNAMIC = 2,
    DDI_ID_FRUSTUM = 3,
    DDI_ID_GEOSET = 4,
    DDI_ID_MODEL = 5,
    DDI_ID_PERF_GRAPH = 6,
    DDI_ID_SHADER = 7,
    DDI_ID_PIXEL_PROGRAM = 8,
    DDI_ID_VERTEX_PROGRAM = 9,
    DDI_ID_TEXTURE = 10,
    DDI_IDS = 11,
};

constexpr uint32_t DDI_INVALID_ID = 0xFFFFFFFF;

// Base of every object a back end can address. An object built without a type has no id
// (m_id DDI_INVALID_ID, m_type DDI_IDS) until it takes one late; m_id is valid exactly when
// m_type < DDI_IDS. Destruction releases the id.
class CGrIdObject : public CRefObject
{
public:
    CGrIdObject() = default;
    explicit CGrIdObject(uint32_t type);
    ~CGrIdObject() override;

    // Takes an id for an object built without one.
    void AssignId(uint32_t type);
    // Gives the id back (telling the back ends that hold it) and leaves the object without one.
    void ReleaseId();

    uint32_t GetId() const { return m_id; }
    uint32_t GetType() const { return m_type; }
    int32_t GetRefCount() const { return m_refCount.load(); }

    uint32_t m_id = DDI_INVALID_ID;
    uint32_t m_type = DDI_IDS;
};

// The object behind a handle, checked against the expected type (logs and asserts on another).
CGrIdObject* GrIdObjectFromHandle(HandleRec* handle, uint32_t accessKey, uint32_t type);
template <typename K>
CGrIdObject* GrIdObjectFromHandle(THandle<K> handle, uint32_t type)
{
    return GrIdObjectFromHandle(handle.rec, K::KEY, type);
}
// The object of a live id (logs and asserts on an empty id or another type).
CGrIdObject* GrIdObjectFromId(uint32_t type, uint32_t id);
// Whether the id names a live object (no assertion; for ids that may have been released).
bool GrIdValidate(uint32_t type, uint32_t id);

// ---- Per-device tables ------------------------------------------------------------------------

// The back end created its object for (type, id) on the device (callback table slot 18).
void GrIdMarkUsed(uint32_t device, uint32_t type, uint32_t id);
// Every device holding an object for the id gets DDI_CMD_DESTROY_OBJECT in queue 0.
void GrIdInvalidate(uint32_t type, uint32_t id);
// Every device holding the texture gets DDI_CMD_TEXTURE_DIRTY_RECT in queue 1.
void GrIdUpdateRect(uint32_t textureId, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
// Marks textures drawn on the device: entries of -1 are skipped; below 32 entries only those
// whose mask bit is set count, from 32 on every entry does. Asserts "depth >= 0".
void GrIdMarkUsedList(uint32_t device, unsigned count, const uint32_t* ids, uint32_t mask,
                      float depth);
// Before a flush: DDI_CMD_TEXTURES_USED in queue 1 once the device ever used a texture.
void GrIdSendUsedTextures(uint32_t device);
// After a flush: zeroes the used-texture words (their count stays).
void GrIdClearUsedTextures(uint32_t device);
// At device destruction: forgets everything the device held.
void GrIdDeviceDestroy(uint32_t device);

// Empties the managers and the tables (tests only; no id object may be alive).
void GrIdResetForTests();
