/*
 * Keeps one handle for each loaded texture in two hash tables, one keyed by file id and size and
 * one by monster class, and hands out duplicates of it. A texture request works out its key and
 * asks the archive whether the file is there, then answers from the table or loads the texture and
 * adds it. A stored placeholder is dropped and loaded anew once its file is present. The tables
 * are made on first use and deleted by a flush, after which the next request starts them again.
 */
#include "Vy/Composite/CompositeCache.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"

#include <cstddef>

namespace
{
// Marks the key of a half-size texture: file 0x1234 is stored under 0x80001234. File ids must stay
// below this bit or the two kinds of key would collide.
constexpr uint32_t kHalfKeyBit = 0x80000000u;

struct CompositeCacheEntry : THashKeyVal<uint32_t>
{
    CompositeCacheEntry(uint32_t key, bool placeholder, HGrTexture texture)
        : THashKeyVal<uint32_t>(key), placeholder(placeholder), texture(texture)
    {
        ASSERT(texture);
    }
    uint32_t Key() const { return m_value; }
    bool placeholder;
    HGrTexture texture;
    THashLink link;
};

using ICpsTable = THash<CompositeCacheEntry, THashKeyVal<uint32_t>>;

struct ICpsCacheState
{
    ICpsTable textures;
    ICpsTable skins;
};
ICpsCacheState* s_cache;

ICpsCacheState& ICpsCache()
{
    if (!s_cache)
    {
        s_cache = new ICpsCacheState;
        // Init tells the table where the link sits inside an entry, so it must run before the
        // first lookup or add.
        s_cache->textures.Init(LinkOffsetOf(&CompositeCacheEntry::link), 64);
        s_cache->skins.Init(LinkOffsetOf(&CompositeCacheEntry::link), 8);
    }
    return *s_cache;
}

CompositeCacheEntry* ICpsFind(ICpsTable& table, uint32_t key)
{
    return HashTableFindKey4Bytes(&table, &key);
}

// The entry takes over the caller's handle. Nothing here looks for an existing key, so callers
// find and drop the old entry first.
void ICpsAdd(ICpsTable& table, uint32_t key, bool placeholder, HGrTexture texture)
{
    CompositeCacheEntry* entry = new CompositeCacheEntry(key, placeholder, texture);
    table.Add(entry, HashKey4Bytes(&key));
}

// Closes the cache's own handle only; duplicates given out earlier keep the texture alive. The
// entry must leave the table before it is deleted.
void ICpsDrop(ICpsTable& table, CompositeCacheEntry* entry)
{
    HandleClose(entry->texture);
    table.Remove(entry);
    delete entry;
}

bool ICpsExists(uint32_t fileId)
{
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    return FileNameIdExists(HArchive{}, name) != 0;
}

// The companion at file id + 1 doubled in size, with one level more; null when it does not load.
HGrTexture ICpsDoubledCompanion(uint32_t fileId)
{
    char16_t name[8];
    FileMakeArchivePath(fileId + 1, name);
    void** src = nullptr;
    uint32_t* srcPalette = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageLoadFromFile(name, &src, &srcPalette, &format, &dims, &levels))
        return {};
    ASSERT_TEXT(src, "srcBits");
    const Coord2u doubled{dims.x * 2, dims.y * 2};
    uint32_t* palette = nullptr;
    // A companion of 128 by 128 with 8 levels becomes 256 by 256 with 9. A palette is requested
    // only if the source has one.
    void** img = GrImageAlloc(format, doubled, levels + 1, srcPalette ? &palette : nullptr);
    ASSERT_TEXT(img, "imgBits");
    // Only the new top level is scaled up. The source levels fit unchanged from img[1] on, since
    // its top is half the doubled size.
    GrImageResample(img[0], palette, format, doubled, src[0], srcPalette, format, dims, 0.0f);
    GrImageConvert(img + 1, palette, format, src, srcPalette, format, dims, levels, 0);
    HGrTexture texture = GrTextureCreate(img, format, doubled, levels + 1, COMPOSITE_CACHE_TEXTURE_FLAGS);
    ASSERT(texture);
    GrImageFree(img);
    GrImageFree(src);
    return texture;
}
} // namespace

HGrTexture CompositeCacheGetTexture(uint32_t fileId, unsigned mode, bool* placeholder)
{
    ASSERT(fileId);
    ICpsTable& table = ICpsCache().textures;
    const uint32_t key = (mode & 1) ? fileId | kHalfKeyBit : fileId;
    // For file 100, half mode reads 101 and drop-top mode reads 100, yet both use the same key, so
    // whichever is asked for first answers later requests of either kind.
    const uint32_t target = mode == COMPOSITE_CACHE_HALF ? fileId + 1 : fileId;
    const bool present = ICpsExists(target);

    if (CompositeCacheEntry* entry = ICpsFind(table, key))
    {
        // An entry is replaced only if it is a placeholder, a full-size texture is wanted and the
        // file is now there. Until then the placeholder is returned, in mode 0 as well, and the
        // flag tells the caller.
        if (!(entry->placeholder && !(mode & 1) && present))
        {
            if (placeholder)
                *placeholder = entry->placeholder;
            return HandleDuplicate(entry->texture);
        }
        ICpsDrop(table, entry); // the full file has arrived
    }

    HGrTexture texture;
    bool isPlaceholder = false;
    if (mode == COMPOSITE_CACHE_PREFER && !present)
    {
        texture = ICpsDoubledCompanion(fileId);
        isPlaceholder = (bool)texture;
    }
    // Also reached when the companion could not be loaded; the file itself is then tried and must
    // load.
    if (!texture)
    {
        char16_t name[8];
        FileMakeArchivePath(target, name);
        texture = GrTextureCreateFromFile(name, COMPOSITE_CACHE_TEXTURE_FLAGS);
        ASSERT(texture);
        if (mode == COMPOSITE_CACHE_DROP_TOP)
            GrTextureRemoveLevel(texture, 0);
    }
    // The table keeps this handle, which is why the caller gets a duplicate below.
    ICpsAdd(table, key, isPlaceholder, texture);
    if (placeholder)
        *placeholder = isPlaceholder;
    return HandleDuplicate(texture);
}

void CompositeCacheFlush()
{
    if (!s_cache)
        return;
    // Each drop removes the head, so asking for the head again walks the whole table without
    // stepping through a deleted entry.
    for (ICpsTable* table : {&s_cache->textures, &s_cache->skins})
        while (CompositeCacheEntry* entry = table->Head())
            ICpsDrop(*table, entry);
    delete s_cache;
    s_cache = nullptr;
}

HGrTexture CompositeCacheGetSkin(uint32_t classId)
{
    CompositeCacheEntry* entry = ICpsFind(ICpsCache().skins, classId);
    return entry ? HandleDuplicate(entry->texture) : HGrTexture{};
}

// A newer skin replaces the class's old one, so a class has at most one entry.
void CompositeCacheAddSkin(uint32_t classId, HGrTexture texture)
{
    ICpsTable& table = ICpsCache().skins;
    if (CompositeCacheEntry* old = ICpsFind(table, classId))
        ICpsDrop(table, old);
    ICpsAdd(table, classId, false, HandleDuplicate(texture));
}

unsigned CompositeCacheGetCount()
{
    unsigned n = 0;
    if (s_cache)
        for (ICpsTable* table : {&s_cache->textures, &s_cache->skins})
            for (CompositeCacheEntry* e = table->Head(); e; e = table->Next(e))
                ++n;
    return n;
}
