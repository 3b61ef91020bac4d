#include "Vy/Ui/UiIcon.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTexture.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Ui/UiStart.h"

namespace
{
constexpr uint32_t kIconTextureFlags = 80;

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

    void Destroy(IconCacheEntry* entry)
    {
        HandleClose(entry->texture);
        hash.Remove(entry);
        entry->lruLink.Unlink();
        delete entry;
    }
    HGrTexture Get(UiIconCacheKind kind, uint32_t id, uint32_t variant, uint32_t key)
    {
        IconCacheEntry* entry = HashTableFindKey4Bytes(&hash, &key);
        if (!entry)
        {
            entry = new IconCacheEntry(key);
            entry->texture = IIconLoad(kind, id, variant);
            if (count < maxCount)
                ++count;
            else if (IconCacheEntry* oldest = lru.Head())
                Destroy(oldest);
            hash.Add(entry, HashKey4Bytes(&key));
        }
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

HGrTexture IconCacheGetVariant(UiIconCacheKind cache, uint32_t id, uint32_t variant)
{
    ASSERT(id);
    return ICache(cache).Get(cache, id, variant, id * UI_ICON_VARIANTS + variant);
}

unsigned IconCacheGetCount(UiIconCacheKind cache)
{
    return ICache(cache).count;
}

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

void UiIconForgetItem(uint32_t itemId)
{
    UiIconDropItem(itemId);
    FrameBroadcastMsg(UI_MSG_ICON_FORGET, itemId, 0);
}

void UiIconDropItem(uint32_t itemId)
{
    ICache(UI_ICON_CACHE_ITEM).Drop(itemId);
}

void UiIconShutdown()
{
    for (unsigned kind = 0; kind < UI_ICON_CACHES; ++kind)
        ICache((UiIconCacheKind)kind).Clear();
}
