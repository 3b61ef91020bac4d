/*
 * Turns a tabard request into a cached material and paints it as an upright quad. A set message,
 * the create parameter or a guild update ends in SetTabard, which builds a zero-filled key, takes
 * a reference on the matching cache entry and drops the previous one. The control keeps just the
 * entry's id; painting looks the entry up and builds its material if it has none yet. Entries are
 * counted, so each acquire needs one release, and the destructor gives back the last one.
 * UiTabardCreateMaterial runs the same key and build steps but bypasses the cache.
 */
#include "Vy/Ui/Controls/UiTabard.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/IdMgr.h"
#include "Base/Rtl/Lasting.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <cstring>

namespace
{
// These bits are part of the cache key, so two controls that differ in one of them get separate
// entries and separate materials.
constexpr uint32_t KEY_NO_TABARD = 0x1, KEY_FULL_RES = 0x2, KEY_OVERLAY = 0x4;
constexpr uint32_t kMaterialFlags = 0x20003E0;
constexpr uint32_t kLayerFlags = 0x800;
constexpr uint32_t kOverlayTextureFlags = 16;
constexpr unsigned kContentLayer = 5;
// Bit 5, the mask form of kContentLayer: paint adds the quad to layer 5 when this bit is in the
// layers asked for.
constexpr uint32_t kPaintLayer = 0x20;
constexpr float kMaxWidth = 64, kMaxHeight = 128;
constexpr uint32_t kMsgQueryForTests = UI_TABARD_MSG_SET + 1; // wparam: CUiTabard** out

// Compared and hashed as 36 bytes: always zero-filled before it is built.
struct UiTabardKey
{
    // Zero when the request names no team colour; it still takes part in the comparison.
    uint32_t teamColorId;
    uint32_t flags;
    CompositeTabard tabard;

    // A byte comparison also sees padding, which is why IMakeKey clears the whole struct before
    // filling it.
    bool operator==(const UiTabardKey& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};
// Guards the byte-wise hash and comparison: a size change in CompositeTabard stops the build here.
static_assert(sizeof(UiTabardKey) == 36);

// Deriving from the key lets the hash table compare an entry directly with a looked-up key. The
// key part must not change while the entry is linked, or its hash would no longer match.
struct UiTabardEntry : UiTabardKey
{
    THashLink hashLink;
    // Number of holders; the entry is deleted when it drops to zero.
    uint32_t m_refCount = 0;
    HGrMaterial material; // owned; built on the first paint
    uint32_t id = 0;
};

// The same entries are reachable in two ways: by key through the hash, by id through the id
// manager. Acquire adds to both and the last release removes from both.
struct UiTabardCache
{
    THash<UiTabardEntry, UiTabardKey> hash{LinkOffsetOf(&UiTabardEntry::hashLink), 8};
    TIdMgr<UiTabardEntry> m_idMgr;
};

UiTabardCache& ICache()
{
    static TLasting<UiTabardCache> s_tabardCache;
    return *s_tabardCache;
}

uint32_t IKeyHash(const UiTabardKey& key)
{
    uint32_t h = 0;
    HashKeyFromBytes(&h, &key, sizeof(key));
    return h;
}

// Returns the id of the entry for this key and adds one reference. A known key raises the count,
// say from 1 to 2, and gives the same id; a new key gets an entry with count 1 and no material.
// The caller must pair the call with UiTabardCacheRelease.
uint32_t UiTabardCacheAcquire(const UiTabardKey& key)
{
    UiTabardCache& cache = ICache();
    const uint32_t h = IKeyHash(key);
    if (UiTabardEntry* found = cache.hash.Find(h, key))
    {
        ++found->m_refCount;
        return found->id;
    }
    UiTabardEntry* entry = new UiTabardEntry;
    static_cast<UiTabardKey&>(*entry) = key;
    cache.hash.Add(entry, h);
    entry->id = cache.m_idMgr.Add(entry);
    entry->m_refCount = 1;
    return entry->id;
}

// The pointer stays usable as long as somebody holds a reference on the id; the last release
// deletes the entry.
UiTabardEntry* UiTabardCacheGet(uint32_t tabardId)
{
    UiTabardCache& cache = ICache();
    ASSERT_TEXT(cache.m_idMgr.Validate(tabardId), "m_idMgr.Validate(tabardId)");
    return cache.m_idMgr.GetRef(tabardId);
}

void UiTabardCacheRelease(uint32_t tabardId)
{
    UiTabardEntry* entry = UiTabardCacheGet(tabardId);
    ASSERT_TEXT(entry->m_refCount, "m_refCount");
    if (--entry->m_refCount)
        return;
    // The entry is taken out of the id manager and the hash while it is still alive, because the
    // hash link lies inside it; the delete has to come last.
    ICache().m_idMgr.Remove(tabardId);
    HandleCloseSafe(entry->material);
    ICache().hash.Remove(entry);
    delete entry;
}

UiTabardKey IMakeKey(const UiTabardRequest& request, uint32_t styles)
{
    UiTabardKey key;
    // Clears padding and, for a request without a record, the tabard bytes, so equal requests give
    // equal bytes.
    std::memset(&key, 0, sizeof(key));
    if (request.tabard)
        key.tabard = *request.tabard;
    else
        key.flags |= KEY_NO_TABARD;
    // Only the two styles that alter the picture enter the key. A request without a record in a
    // full-resolution control gives 0x1 | 0x2 = 0x3.
    key.flags |= ((styles & UI_TABARD_STYLE_OVERLAY) ? KEY_OVERLAY : 0) | ((styles & UI_TABARD_STYLE_FULL_RES) ? KEY_FULL_RES : 0);
    key.teamColorId = request.teamColorId;
    return key;
}

// Renders the cape into a new texture and wraps it in a material that the caller must close. With
// the overlay it tries a one-pass, two-stage material first and falls back to the simpler creation
// call if that one fails or the device rejects it.
HGrMaterial IBuildMaterial(const UiTabardKey& entry)
{
    const unsigned resolution = (entry.flags & KEY_FULL_RES) ? COMPOSITE_RES_FULL : COMPOSITE_RES_HALF;
    HGrTexture textures[2] = {CompositeCreateTabardTexture(resolution), HGrTexture()};
    CompositeRenderTabard(textures[0], resolution, (entry.flags & KEY_NO_TABARD) ? nullptr : &entry.tabard,
                          entry.teamColorId);
    GrTextureUnpack(textures[0], 1);
    HGrMaterial material;
    const bool overlay = (entry.flags & KEY_OVERLAY) != 0;
    if (overlay)
    {
        char16_t path[8];
        FileMakeArchivePath(UI_TABARD_OVERLAY_FILE, path);
        textures[1] = GrTextureCreateFromFile(path, kOverlayTextureFlags);
        const int32_t bufferOp = 7;
        const uint32_t stageCount = 2, stageArgs[2] = {3, 3}, layerFlags[2] = {kLayerFlags, kLayerFlags};
        const int32_t colorOps[2] = {0, 13}, alphaOps[2] = {0, 13}, arrays[2] = {0, 0}, transforms[2] = {0, 0};
        material = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, stageArgs, textures, colorOps, alphaOps,
                                          layerFlags, arrays, transforms, kMaterialFlags, 0);
        // A material can be created and still be refused by the device; it is closed and reset to
        // null so the fallback below runs.
        if (material && !GrDeviceValidateMaterial(HGrDevice(), material))
        {
            HandleClose(material);
            material = HGrMaterial();
        }
    }
    if (!material)
    {
        const int32_t ops[2] = {7, 13}, transforms[2] = {0, 0};
        const uint32_t layerFlags[2] = {kLayerFlags, kLayerFlags};
        // Without the overlay a single texture is passed, so the second element of each array goes
        // unused.
        material = GrMaterialCreate(overlay ? 2 : 1, textures, ops, layerFlags, nullptr, transforms, kMaterialFlags, 0);
    }
    // The second texture is null without the overlay, hence the tolerant close; the first was
    // always created.
    HandleCloseSafe(textures[1]);
    HandleClose(textures[0]);
    return material;
}

class CUiTabard : public UiCtlInstance
{
public:
    ~CUiTabard() override
    {
        if (m_tabardId)
            UiTabardCacheRelease(m_tabardId);
    }

    // Returns true with a zero result for the messages it handles; false leaves the message to the
    // caller.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId == UI_TABARD_MSG_SET)
        {
            ASSERT_TEXT(wparam, "request");
            SetTabard(*(const UiTabardRequest*)wparam);
        }
        else if (hdr.msgId == UI_MSG_GUILD_UPDATED)
            SetOwnGuildTabard();
        else if (hdr.msgId == kMsgQueryForTests)
            *(CUiTabard**)wparam = this;
        else
            return false;
        *result = 0;
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_OWN_GUILD))
        {
            // Later changes arrive through the broadcast, but the present emblem has to be fetched
            // at once. With this style the create parameter is ignored.
            FrameRegisterMsg(m_frameId, UI_MSG_GUILD_UPDATED);
            SetOwnGuildTabard();
        }
        else if (createParam)
            SetTabard(*(const UiTabardRequest*)createParam);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!m_tabardId || !(paint.layers & kPaintLayer))
            return;
        // GetMaterial hands out a reference of its own, so it is closed here once the quad has
        // been added; the entry keeps its own handle.
        const HGrMaterial material = GetMaterial();
        HGrModel quad;
        FrameAddTextureQuad(m_frameId, UiTabardQuadRect(paint.clientWidth, paint.clientHeight), material, {1, 1},
                            {0, 0}, kContentLayer, &quad);
        HandleClose(material);
        // A quarter turn of the texture coordinates stands the 2 : 1 cape upright in the 1 : 2 quad.
        const float row0[4] = {0, -1, 0, 0}, row1[4] = {1, 0, 0, 0}, row2[4] = {0, 0, 1, 0};
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        if (quad)
        {
            GrModelSetTextureTransform(quad, 0);
            HandleClose(quad);
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = UiTabardMeasure(msg->availableWidth, msg->availableHeight);
    }

    void SetTabard(const UiTabardRequest& request)
    {
        const UiTabardKey key =
            IMakeKey(request, FrameTestStyles(m_frameId, UI_TABARD_STYLE_OVERLAY | UI_TABARD_STYLE_FULL_RES));
        const uint32_t newId = UiTabardCacheAcquire(key); // before the release: the same cape stays
        if (m_tabardId)
            UiTabardCacheRelease(m_tabardId);
        m_tabardId = newId;
        // Drops the painted content so that the next paint picks up the material of the new id.
        FrameClearContent(m_frameId);
    }

    // Returns a new reference that the caller closes. A cached material is duplicated; if there is
    // none, or the duplicate fails, the material is rendered again and replaces the cached handle.
    HGrMaterial GetMaterial()
    {
        ASSERT_TEXT(m_tabardId, "m_tabardId");
        UiTabardEntry* entry = UiTabardCacheGet(m_tabardId);
        if (entry->material)
            if (HGrMaterial again = HandleDuplicate(entry->material))
                return again;
        const HGrMaterial material = IBuildMaterial(*entry);
        ASSERT_TEXT(material, "material");
        HandleCloseSafe(entry->material);
        entry->material = HandleDuplicate(material);
        return material;
    }

    uint32_t m_tabardId = 0;

private:
    void SetOwnGuildTabard()
    {
        // The record may be passed by pointer because IMakeKey copies it into the key before
        // SetTabard returns.
        const CompositeTabard* own = (const CompositeTabard*)GuildCliGetGuildEmblem(0);
        if (own)
            SetTabard({0, own});
    }
};

CUiTabard* ITabardOf(unsigned frameId)
{
    // Starts as null, so a frame that does not answer the query yields null instead of an
    // undefined pointer.
    CUiTabard* tabard = nullptr;
    FrameSendMsg(frameId, kMsgQueryForTests, (uintptr_t)&tabard, 0);
    return tabard;
}
} // namespace

// Shrinks the axis that is too long for 1 : 2 and centres the rest. For 100 x 100 the ratio is 1,
// so fx = 0.5 and the result is {25, 0, 75, 100}; for 50 x 200 it is 0.25, so fy = 0.5 and the
// result is {0, 50, 50, 150}.
Rect UiTabardQuadRect(float w, float h)
{
    const float r = w / h;
    const float fx = r > 0.5f ? 0.5f / r : 1.0f, fy = r > 0.5f ? 1.0f : 2.0f * r;
    const float left = w / 2 * (1 - fx), top = h / 2 * (1 - fy);
    return {left, top, left + fx * w, top + fy * h};
}

// Width decides first, then height scales the box down. For 50 x 80 the first step gives 50 x 100,
// and since 80 is less than 100 the result is 40 x 80.
Vec2 UiTabardMeasure(float w, float h)
{
    Vec2 size = w < kMaxWidth ? Vec2{w, 2 * w} : Vec2{kMaxWidth, kMaxHeight};
    if (h < size.y)
        size = {size.x * h / size.y, h};
    return size;
}

uintptr_t UiTabardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Class-wide messages are answered before the instance code sees them.
    if (hdr.msgId == FRAME_MSG_CLASS_INIT || hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN)
        return 0;
    return UiCtlInstance::FrameProc<CUiTabard>(hdr, wparam, lparam);
}

HGrMaterial UiTabardCreateMaterial(const UiTabardRequest& request, uint32_t styles)
{
    ASSERT_TEXT(request.teamColorId || request.tabard, "teamColorId || tabard");
    return IBuildMaterial(IMakeKey(request, styles));
}

uint32_t UiTabardGetIdForTests(unsigned frameId)
{
    CUiTabard* tabard = ITabardOf(frameId);
    return tabard ? tabard->m_tabardId : 0;
}

uint32_t UiTabardGetRefCountForTests(uint32_t tabardId)
{
    // Validated first, so an id already released reports 0 instead of running into the assertion
    // of UiTabardCacheGet.
    return ICache().m_idMgr.Validate(tabardId) ? ICache().m_idMgr.GetRef(tabardId)->m_refCount : 0;
}

HGrMaterial UiTabardGetMaterialForTests(unsigned frameId)
{
    CUiTabard* tabard = ITabardOf(frameId);
    // Takes the same path as painting, so it can trigger the first build of the entry's material.
    return tabard && tabard->m_tabardId ? tabard->GetMaterial() : HGrMaterial();
}
