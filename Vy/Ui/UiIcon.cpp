/*
 * Loads item, unlock and skill icon textures on demand, keeps them in one bounded cache per kind,
 * and draws skill and file icons into frame image lists. A request becomes a key, ICache picks the
 * kind's cache, and a miss loads the texture and may push out the entry used longest ago. The
 * UiIconGet functions hand out duplicates, while the image code blits from the cached handle
 * itself. Image lists get the art first and overlay cells after it; the overlays exist only
 * between UiIconInit and UiIconShutdown.
 */
#include "Vy/Ui/UiIcon.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/UiStart.h"

namespace
{
constexpr uint32_t kIconTextureFlags = 80;

// An entry sits in the hash and in the use-order list at once and owns its texture handle, so it
// has to leave both before it is deleted.
struct IconCacheEntry : THashKeyVal<uint32_t>
{
    explicit IconCacheEntry(uint32_t key) : THashKeyVal<uint32_t>(key) {}
    HGrTexture texture;
    THashLink hashLink;
    TLink lruLink;
};

HGrTexture IIconFromFile(uint32_t fileId)
{
    char16_t path[8];
    FileMakeArchivePath(fileId, path);
    return GrTextureCreateFromFile(path, kIconTextureFlags);
}

// The variant matters only to PvP items, where it goes into the dyed load; the other kinds ignore
// it.
HGrTexture IIconLoad(UiIconCacheKind kind, uint32_t id, uint32_t variant)
{
    switch (kind)
    {
    case UI_ICON_CACHE_ITEM:
        return CompositeLoadItemUiTexture(id);
    case UI_ICON_CACHE_PVP_ITEM: {
        const ConstItemPvpItem* row = ConstItemPvpGetItem(id);
        return CompositeLoadUiTextureDyed(row->fileId, row->itemFlags, variant, row->material);
    }
    case UI_ICON_CACHE_UNLOCK: {
        const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(id);
        return CompositeLoadUiTextureFlags(row->fileId, row->itemFlags);
    }
    default:
        return IIconFromFile(UiSkillGetIconFileId(id, false));
    }
}

// One kind's cache: entries by key, and in order of use (least recently used first).
struct IconCache
{
    unsigned maxCount;
    unsigned count = 0;
    TList<IconCacheEntry> lru{LinkOffsetOf(&IconCacheEntry::lruLink)};
    THash<IconCacheEntry, THashKeyVal<uint32_t>> hash{LinkOffsetOf(&IconCacheEntry::hashLink), 8};

    explicit IconCache(unsigned max) : maxCount(max) { ASSERT(maxCount); }

    // Leaves count alone: Get swaps one entry for another, while Drop and Clear correct the count
    // themselves.
    void Destroy(IconCacheEntry* entry)
    {
        HandleClose(entry->texture);
        hash.Remove(entry);
        entry->lruLink.Unlink();
        delete entry;
    }
    // Returns the cache's own handle, good only until the entry is evicted, dropped or cleared; a
    // caller that keeps it must duplicate it.
    HGrTexture Get(UiIconCacheKind kind, uint32_t id, uint32_t variant, uint32_t key)
    {
        IconCacheEntry* entry = HashTableFindKey4Bytes(&hash, &key);
        if (!entry)
        {
            entry = new IconCacheEntry(key);
            entry->texture = IIconLoad(kind, id, variant);
            // With room left the count grows; when full, the head of the list goes and the count
            // stays. With maxCount 2 and keys 5, then 6 used, asking for 7 destroys 5 and leaves 6
            // and 7, count still 2. The new entry is not linked yet, so it cannot be the one
            // evicted.
            if (count < maxCount)
                ++count;
            else if (IconCacheEntry* oldest = lru.Head())
                Destroy(oldest);
            hash.Add(entry, HashKey4Bytes(&key));
        }
        // A hit moves to the end as well, which keeps the entry used longest ago at the head.
        entry->lruLink.Unlink();
        lru.Link(entry, LIST_LINK_BEFORE);
        return entry->texture;
    }
    void Drop(uint32_t key)
    {
        if (IconCacheEntry* entry = HashTableFindKey4Bytes(&hash, &key))
        {
            Destroy(entry);
            --count;
        }
    }
    void Clear()
    {
        while (IconCacheEntry* entry = lru.Head())
            Destroy(entry);
        count = 0;
    }
};

// The array is indexed by kind, so its order must follow the values of UiIconCacheKind.
IconCache& ICache(UiIconCacheKind kind)
{
    ASSERT(kind < UI_ICON_CACHES);
    // Made on first use and kept to the end (textures are closed by UiIconShutdown).
    static IconCache* s_caches[UI_ICON_CACHES] = {
        new IconCache(UI_ICON_ITEMS), new IconCache(UI_ICON_ITEMS), new IconCache(UI_ICON_ITEMS),
        new IconCache(UI_ICON_SKILLS)};
    return *s_caches[kind];
}
} // namespace

HGrTexture IconCacheGet(UiIconCacheKind cache, uint32_t id)
{
    ASSERT(id);
    return ICache(cache).Get(cache, id, 0, id);
}

// Packs id and variant into one key. Keys stay distinct only while variant is below
// UI_ICON_VARIANTS: id 3 with variant UI_ICON_VARIANTS would give the key of id 4 with variant 0.
HGrTexture IconCacheGetVariant(UiIconCacheKind cache, uint32_t id, uint32_t variant)
{
    ASSERT(id);
    return ICache(cache).Get(cache, id, variant, id * UI_ICON_VARIANTS + variant);
}

unsigned IconCacheGetCount(UiIconCacheKind cache)
{
    return ICache(cache).count;
}

// The duplicate belongs to the caller, who closes it; it does not depend on the entry staying in
// the cache.
HGrTexture UiIconGetItem(uint32_t itemId)
{
    ASSERT(itemId);
    return HandleDuplicate(IconCacheGet(UI_ICON_CACHE_ITEM, itemId));
}

HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t variant)
{
    ASSERT(pvpIndex);
    return HandleDuplicate(IconCacheGetVariant(UI_ICON_CACHE_PVP_ITEM, pvpIndex, variant));
}

HGrTexture UiIconGetUnlock(uint32_t unlockIndex)
{
    ASSERT(unlockIndex);
    return HandleDuplicate(IconCacheGet(UI_ICON_CACHE_UNLOCK, unlockIndex));
}

HGrTexture UiIconGetSkill(uint32_t skillId)
{
    ASSERT(skillId);
    return HandleDuplicate(IconCacheGet(UI_ICON_CACHE_SKILL, skillId));
}

// Drops first and broadcasts second, so a frame that asks for the icon again while handling the
// message gets a fresh load.
void UiIconForgetItem(uint32_t itemId)
{
    UiIconDropItem(itemId);
    FrameBroadcastMsg(UI_MSG_ICON_FORGET, itemId, 0);
}

void UiIconDropItem(uint32_t itemId)
{
    ICache(UI_ICON_CACHE_ITEM).Drop(itemId);
}

// ---- Icon images ----

namespace
{

constexpr uint32_t kIconLayerFlags = 0x12;
constexpr uint32_t kSkillFlagFramed = 0x4; // constant data: the skill's own frame (overlay 2)

enum : uint32_t
{
    ICON_COPY_INTO_FRAME = 2,  // layer 0 of the overlay into layer 1
    ICON_BLEND_OVER_FRAME = 3, // ... drawn over what layer 1 holds
};

enum : unsigned
{
    ICON_OVERLAY_NORMAL,
    ICON_OVERLAY_EMPTY,
    ICON_OVERLAY_FRAMED,
    ICON_OVERLAY_STATE_A,
    ICON_OVERLAY_STATE_B,
};

HFrameImageList s_overlaysSkills;
HGrTexture s_placeholder;

// Loaded at first need and kept until UiIconShutdown; callers must not close it.
HGrTexture IPlaceholder()
{
    if (!s_placeholder)
        s_placeholder = IIconFromFile(UI_ICON_PLACEHOLDER_ART);
    return s_placeholder;
}

// Does nothing while the overlay list is absent, so the icon is then drawn without its frame.
void IOverlay(HFrameImageList list, unsigned index, unsigned overlay, uint32_t how)
{
    if (s_overlaysSkills)
        FrameImageListCopy(list, index, s_overlaysSkills, overlay, how);
}

} // namespace

void UiIconInit()
{
    ASSERT_TEXT(!s_overlaysSkills, "!s_overlaysSkills");
    char16_t path[8];
    FileMakeArchivePath(UI_ICON_OVERLAY_ART, path);
    s_overlaysSkills = FrameImageListCreate(GR_FORMAT_ARGB8888, GR_TEXOP_BLEND, kIconLayerFlags,
                                            {UI_ICON_SIZE, UI_ICON_SIZE}, {256, 128}, path, UI_ICON_OVERLAYS);
}

// Clearing the handles lets UiIconInit run again, as it asserts that no overlay list exists.
void UiIconShutdown()
{
    HandleCloseSafe(s_overlaysSkills);
    HandleCloseSafe(s_placeholder);
    s_overlaysSkills = {};
    s_placeholder = {};
    UiIconCacheFree();
}

void UiIconCacheFree()
{
    for (unsigned kind = 0; kind < UI_ICON_CACHES; ++kind)
        ICache((UiIconCacheKind)kind).Clear();
}

// Layer 0 takes the icon art and layer 1 the overlays. The grey flag only chooses formats here;
// UiIconSetSkillImage does the greying.
HFrameImageList UiIconCreateImage(unsigned, uint32_t flags)
{
    const bool greyed = flags & UI_ICON_GREYED;
    const HFrameImageList list =
        greyed ? FrameImageListCreateEmpty(GR_FORMAT_DXT1, GR_TEXOP_BLEND, kIconLayerFlags, {UI_ICON_SIZE, UI_ICON_SIZE})
               : FrameImageListCreateEmpty(GR_FORMAT_DXTL, GR_TEXOP_LOAD, GR_TEXFLAG_DXTL, {UI_ICON_SIZE, UI_ICON_SIZE});
    if (list)
        FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, GR_TEXOP_BLEND, greyed ? kIconLayerFlags : 0);
    return list;
}

void UiIconSetSkillImage(HFrameImageList list, unsigned index, uint32_t skillId, uint32_t flags)
{
    // Skill 0 means an empty slot and is not logged; an id outside the table is logged and drawn
    // as empty too.
    const ConstSkillData* data = skillId && skillId < SKILLS ? ConstSkillGetData(skillId) : nullptr;
    if (skillId && !data)
        LogMsg(LOG_ERROR, "Icon of skill %u: no such skill", skillId);
    if (flags & UI_ICON_PLACEHOLDER)
    {
        FrameImageListBlit(list, index, IPlaceholder(), {0, 0}, 0, 0);
        IOverlay(list, index, ICON_OVERLAY_NORMAL, ICON_COPY_INTO_FRAME);
    }
    else if (data)
    {
        FrameImageListBlit(list, index, IconCacheGet(UI_ICON_CACHE_SKILL, skillId), {4, 4}, 0, 0);
        IOverlay(list, index, ICON_OVERLAY_NORMAL, ICON_COPY_INTO_FRAME);
        if (data->flags & kSkillFlagFramed)
            IOverlay(list, index, ICON_OVERLAY_FRAMED, ICON_BLEND_OVER_FRAME);
    }
    else
    {
        IOverlay(list, index, ICON_OVERLAY_EMPTY, ICON_COPY_INTO_FRAME);
    }
    // Blended after the base overlay, whose copy would replace them in layer 1; with both flags
    // set, A lies over B.
    if (flags & UI_ICON_STATE_B)
        IOverlay(list, index, ICON_OVERLAY_STATE_B, ICON_BLEND_OVER_FRAME);
    if (flags & UI_ICON_STATE_A)
        IOverlay(list, index, ICON_OVERLAY_STATE_A, ICON_BLEND_OVER_FRAME);
    // Greying comes last because it works on the image as drawn so far; the extracted texture is
    // closed here after it is blitted back.
    if (flags & UI_ICON_GREYED)
    {
        const HGrTexture image = FrameImageListExtractImage(list, index, nullptr, nullptr);
        GrTextureAdjust(image, 0, 1, 0, 0.25f, 1);
        FrameImageListBlit(list, index, image, {0, 0}, 0, 0);
        HandleClose(image);
    }
}

// Bypasses the caches: the file is loaded on each call and its texture closed after the blit.
void UiIconSetFileImage(HFrameImageList list, unsigned index, const char16_t* fileName)
{
    ASSERT_TEXT(fileName && fileName[0], "filename && filename[0]");
    const HGrTexture texture = GrTextureCreateFromFile(fileName, kIconTextureFlags);
    FrameImageListBlit(list, index, texture, {0, 0}, 0, 0);
    HandleClose(texture);
    IOverlay(list, index, ICON_OVERLAY_NORMAL, ICON_COPY_INTO_FRAME);
}
