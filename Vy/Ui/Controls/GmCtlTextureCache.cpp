// The game controls' texture cache.
#include "Vy/Ui/Controls/GmCtlTextureCache.h"

#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

#include <list>
#include <memory>
#include <unordered_map>

namespace
{

constexpr uint32_t CACHE_TEXTURE_FLAGS = 48;

struct ITextureRecord
{
    // Repeated from the table's key so that Trim and Destroy, which walk the list, can erase the
    // matching table entry.
    uint32_t fileId;
    // The cache's own handle, closed by Trim or Destroy; callers receive duplicates.
    HGrTexture texture;
    uint32_t referenceCount;
};

} // namespace

// The list owns the records and their order, and the table maps a file id to its list position.
// List iterators survive splices and the removal of other records, so reordering needs no table
// update. Adding or removing a record must change list, table and count together.
class CGmCtlTextureCache
{
public:
    using List = std::list<ITextureRecord>;

    List m_fullList; // head: least recently used
    std::unordered_map<uint32_t, List::iterator> m_textureTable;
    uint32_t m_textureCount = 0;
    std::unique_ptr<GmCtlTextureResize> m_resize;

    // A miss is reported as the list's end, whichever container was searched, so callers compare
    // with m_fullList.end() only.
    List::iterator Find(uint32_t fileId)
    {
        const auto at = m_textureTable.find(fileId);
        return at == m_textureTable.end() ? m_fullList.end() : at->second;
    }

    List::iterator FindOrLoad(uint32_t fileId)
    {
        const List::iterator found = Find(fileId);
        if (found != m_fullList.end())
            return found;
        char16_t name[8];
        FileMakeArchiveStreamPath(fileId, 0, name);
        HGrTexture texture = GrTextureCreateFromFile(name, CACHE_TEXTURE_FLAGS);
        // Applies only while loading; a record already in the cache keeps the size it was made
        // with.
        if (m_resize)
        {
            const HGrTexture sized = GrTextureCreateEmpty(
                m_resize->format, {m_resize->width, m_resize->height}, 0, CACHE_TEXTURE_FLAGS);
            GrTextureBlt(sized, {0, 0}, texture, 0);
            // The record keeps the resized copy, so the loaded texture's handle must be closed
            // here or it would leak.
            HandleClose(texture);
            texture = sized;
        }
        // Starts with no references: Acquire adds the first one, while after a Touch the next Trim
        // may free the record.
        m_fullList.push_back({fileId, texture, 0});
        const List::iterator added = std::prev(m_fullList.end());
        m_textureTable.emplace(fileId, added);
        ++m_textureCount;
        return added;
    }

    void MoveToTail(List::iterator record)
    {
        // Splicing relinks the node without copying it, so the iterator in the table stays valid.
        m_fullList.splice(m_fullList.end(), m_fullList, record);
    }
};

CGmCtlTextureCache* GmCtlTextureCacheCreate()
{
    return new CGmCtlTextureCache;
}

void GmCtlTextureCacheDestroy(CGmCtlTextureCache* cache)
{
    ASSERT_TEXT(cache, "m_textureTable");
    while (!cache->m_fullList.empty())
    {
        // A reference into the front node, so its handle and file id must be used before
        // pop_front.
        ITextureRecord& record = cache->m_fullList.front();
        ASSERT_TEXT(!record.referenceCount, "!imageRecord->GetReferenceCount()");
        ASSERT_TEXT(cache->m_textureCount, "m_textureCount");
        HandleClose(record.texture);
        cache->m_textureTable.erase(record.fileId);
        cache->m_fullList.pop_front();
        --cache->m_textureCount;
    }
    ASSERT_TEXT(!cache->m_textureCount, "!m_textureCount");
    delete cache;
}

// The reference and the handle are separate debts: Release drops the first but does not close the
// second.
void GmCtlTextureCacheAcquire(CGmCtlTextureCache* cache, uint32_t fileId, HGrTexture* texture)
{
    const CGmCtlTextureCache::List::iterator record = cache->FindOrLoad(fileId);
    ++record->referenceCount;
    if (texture)
    {
        *texture = HandleDuplicate(record->texture);
        cache->MoveToTail(record);
    }
}

void GmCtlTextureCacheGet(CGmCtlTextureCache* cache, uint32_t fileId, HGrTexture* texture)
{
    const CGmCtlTextureCache::List::iterator record = cache->Find(fileId);
    ASSERT_TEXT(record != cache->m_fullList.end(), "textureRecord");
    ASSERT_TEXT(record->referenceCount, "textureRecord->GetReferenceCount()");
    ASSERT_TEXT(texture, "texture");
    *texture = HandleDuplicate(record->texture);
    cache->MoveToTail(record);
}

void GmCtlTextureCacheRelease(CGmCtlTextureCache* cache, uint32_t fileId)
{
    const CGmCtlTextureCache::List::iterator record = cache->Find(fileId);
    ASSERT_TEXT(record != cache->m_fullList.end(), "textureRecord");
    // The count is unsigned, so one release too many would wrap to a huge value and keep the
    // record from being trimmed.
    ASSERT_TEXT(record->referenceCount, "m_referenceCount");
    --record->referenceCount;
}

void GmCtlTextureCacheTouch(CGmCtlTextureCache* cache, uint32_t fileId)
{
    cache->FindOrLoad(fileId);
}

// Referenced records are stepped over, so the count can stay above the limit. With five records, a
// limit of 3 and the oldest one referenced, the second and third oldest are freed if unreferenced.
void GmCtlTextureCacheTrim(CGmCtlTextureCache* cache, unsigned limit)
{
    if (cache->m_textureCount <= limit)
        return;
    // Cannot wrap below zero, because the return above has dealt with counts up to the limit.
    unsigned excess = cache->m_textureCount - limit;
    for (auto at = cache->m_fullList.begin(); excess && at != cache->m_fullList.end();)
    {
        if (at->referenceCount)
        {
            ++at;
            continue;
        }
        HandleClose(at->texture);
        // Must come before the list erase, which destroys the record that holds the file id.
        cache->m_textureTable.erase(at->fileId);
        at = cache->m_fullList.erase(at);
        --cache->m_textureCount;
        --excess;
    }
}

// Copies the setting, so the caller's struct need not outlive the call.
void GmCtlTextureCacheSetResize(CGmCtlTextureCache* cache, const GmCtlTextureResize* resize)
{
    if (!resize)
        cache->m_resize.reset();
    else if (cache->m_resize)
        *cache->m_resize = *resize;
    else
        cache->m_resize = std::make_unique<GmCtlTextureResize>(*resize);
}

unsigned GmCtlTextureCacheGetCount(const CGmCtlTextureCache* cache)
{
    return cache->m_textureCount;
}

unsigned GmCtlTextureCacheGetOrder(const CGmCtlTextureCache* cache, uint32_t* fileIds, unsigned max)
{
    unsigned n = 0;
    for (const ITextureRecord& record : cache->m_fullList)
    {
        if (n < max)
            fileIds[n] = record.fileId;
        // Counts past max as well, so a result above max tells the caller that the array was too
        // short.
        ++n;
    }
    return n;
}

// Separates a record with no references (0) from no record at all (-1).
int GmCtlTextureCacheGetReferences(const CGmCtlTextureCache* cache, uint32_t fileId)
{
    const auto at = cache->m_textureTable.find(fileId);
    return at == cache->m_textureTable.end() ? -1 : (int)at->second->referenceCount;
}
