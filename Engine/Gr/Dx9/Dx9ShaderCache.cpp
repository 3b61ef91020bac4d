// The Direct3D 9 shader cache: generated and precompiled vertex shaders by key with their
// constant maps, and the precompiled shader records shared by content.
#include "Engine/Gr/Dx9/Dx9ShaderCache.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/HashKey.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/D3d9Defs.h"
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/Ddi/DdiShaderGen.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// Finds or builds device shaders on demand and hands each out with a pointer to its constant map.
// Vertex shaders sit in IEntry objects, found by an XOR hash of the request and then by comparing
// the full key; precompiled shaders sit in IRecord objects, whose index in shaderData is the id
// that callers hold. Dx9ShaderCacheAddShader has to enter a precompiled shader before a getter may
// ask for it. A vertex record lists the entries built from it, so that its last release removes
// them as well. Returned shaders and maps stay the property of the cache; no reference is added
// for the caller.
constexpr uint32_t DX9_GENERATED = 0xFFFFFFFF;
constexpr unsigned DX9_TEXGEN_MAX = 8;

// vs_1_1 that places the vertex by grWorldViewProj (c0-c3), and ps_2_0 that paints magenta: what
// stands in for a precompiled vertex shader the device refuses.
const uint32_t s_defaultVertex[] = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x00000014,
                                    0xC00F0000, 0x90E40000, 0xA0E40000, 0x0000FFFF};
const uint32_t s_defaultPixel[] = {0xFFFF0200, 0x05000051, 0xA00F0000, 0x3F800000,
                                   0x00000000, 0x3F800000, 0x3F800000, 0x02000001,
                                   0x800F0800, 0xA0E40000, 0x0000FFFF};

struct IEntry;

// One precompiled shader, pixel or vertex. The same pointer is in shaderData under its id and in
// pixelRecords or vertexRecords under contentHash, so a record has to leave both before it is
// deleted.
struct IRecord
{
    // One for each Dx9ShaderCacheAddShader call that returned this record; the record goes when it
    // reaches zero.
    uint32_t refCount = 0;
    uint32_t id = 0;
    // Kept so that the release finds the record in its table without hashing the content again.
    uint32_t contentHash = 0;
    bool isPixelShader = false;
    std::vector<uint32_t> tokens;
    // Parallel to names: registers[i] belongs to names[i].
    std::vector<uint32_t> registers;
    std::vector<std::string> names;
    // Pixel records.
    bool made = false;
    // Null until the first request, and still null afterwards if the device refused the tokens;
    // made tells the two cases apart.
    IDirect3DPixelShader9* pixelShader = nullptr;
    TArray<uint32_t> constMap{64};
    // Vertex records: the entries made from it.
    std::vector<IEntry*> entries;
};

// One vertex shader with the key it was asked by. It is allocated on its own, so the constMap
// address given to callers stays good when the entries table rehashes.
struct IEntry
{
    // The key in the entries table, stored so that the release of a record can find this entry
    // there.
    uint32_t hash;
    uint32_t flags, fvf, vertexShaderId, texGenCount;
    // The compare reads just the first texGenCount elements; the others are zero.
    uint32_t texGen[DX9_TEXGEN_MAX];
    TArray<uint32_t> constMap{64};
    IDirect3DVertexShader9* shader = nullptr;
    bool defaulted = false; // the default stands in for a refused precompiled shader
};

} // namespace

// The state behind the free functions below. The entries table owns the IEntry objects and
// shaderData owns the records; pixelRecords and vertexRecords are a second way to reach the same
// records.
class Dx9ShaderCache
{
public:
    IDirect3DDevice9* device = nullptr;
    DdiMatConstRegisterProc registry = nullptr;
    // Token buffer for the generator. Direct3D needs the tokens only while CreateVertexShader
    // runs, so one buffer serves all generations.
    TArray<uint32_t> scratch{64};
    std::unordered_multimap<uint32_t, IEntry*> entries;
    // Indexed by shader id. A released shader leaves a null slot, so the other ids keep their
    // meaning.
    std::vector<IRecord*> shaderData;
    std::vector<uint32_t> freeIds;
    std::unordered_multimap<uint32_t, IRecord*> pixelRecords, vertexRecords;
    IDirect3DVertexShader9* defaultVertex = nullptr;
    IDirect3DPixelShader9* defaultPixel = nullptr;
    TArray<uint32_t> defaultMap{4};
    unsigned generatedCount = 0;

    void BuildMap(const IRecord& record, TArray<uint32_t>* out) const;
    void DestroyEntry(IEntry* entry);
    // Checks that the id is in range, that its slot is not empty and that the record carries the
    // same id. The text is the message of the range check, so each caller's assertion reads
    // differently.
    IRecord* Record(uint32_t id, const char* text) const
    {
        ASSERT_TEXT(id < shaderData.size(), text);
        IRecord* record = shaderData[id];
        ASSERT_TEXT(record, "data");
        ASSERT_TEXT(record->id == id, "data->id == vertexShaderId");
        return record;
    }
};

// Replaces the content of out with flat pairs of id and registers: three map entries give six
// words.
void Dx9ShaderCache::BuildMap(const IRecord& record, TArray<uint32_t>* out) const
{
    std::vector<const char*> names(record.names.size());
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = record.names[i].c_str();
    TArray<DdiConstMapEntry> map{16};
    DdiConstMapBuild((unsigned)names.size(), names.data(), record.registers.data(), registry, &map);
    out->SetCount(0);
    for (const DdiConstMapEntry& e : map)
    {
        out->Add(e.id);
        out->Add(e.registers);
    }
}

// Leaves the entries table and the record's list alone: the caller must already have removed the
// entry there or be discarding those containers.
void Dx9ShaderCache::DestroyEntry(IEntry* entry)
{
    // A defaulted entry borrows defaultVertex, whose one reference the cache releases in
    // Dx9ShaderCacheDestroy.
    if (entry->shader && !entry->defaulted)
        entry->shader->Release();
    delete entry;
}

// Takes no reference on the device, which therefore has to outlive the cache.
Dx9ShaderCache* Dx9ShaderCacheCreate(IDirect3DDevice9* device, DdiMatConstRegisterProc registry)
{
    Dx9ShaderCache* cache = new Dx9ShaderCache;
    cache->device = device;
    cache->registry = registry;
    return cache;
}

// Accepts null. Records still entered are deleted whatever their refCount.
void Dx9ShaderCacheDestroy(Dx9ShaderCache* cache)
{
    if (!cache)
        return;
    for (auto& entry : cache->entries)
        cache->DestroyEntry(entry.second);
    for (IRecord* record : cache->shaderData)
        if (record)
        {
            if (record->pixelShader)
                record->pixelShader->Release();
            delete record;
        }
    if (cache->defaultVertex)
        cache->defaultVertex->Release();
    if (cache->defaultPixel)
        cache->defaultPixel->Release();
    delete cache;
}

// On a miss the new entry goes into the table before its shader is built, so a failed build is
// remembered too. The map pointer is good until that entry is destroyed.
IDirect3DVertexShader9* Dx9ShaderCacheGetVertexShader(Dx9ShaderCache* cache,
                                                      const TArray<uint32_t>** constMap,
                                                      uint32_t vertexShaderId, uint32_t flags,
                                                      uint32_t fvf, uint32_t texGenCount,
                                                      const uint32_t* texGen, uint32_t boneCount,
                                                      bool* defaulted)
{
    // Zeroed, so a precompiled request leaves flags, fvf and texGenCount at 0. Its hash is then
    // the id itself, and a precompiled shader has one entry whatever else the caller passed.
    IEntry key = {};
    if (vertexShaderId == DX9_GENERATED)
    {
        ASSERT_TEXT(texGenCount < DX9_TEXGEN_MAX, "texGenCount < arrsize(key.texGen)");
        key.flags = flags;
        key.fvf = fvf;
        key.texGenCount = texGenCount;
        for (uint32_t i = 0; i < texGenCount; ++i)
            key.texGen[i] = texGen[i];
    }
    key.vertexShaderId = vertexShaderId;
    // XOR ignores order: texGen {1, 2} and {2, 1} give the same hash, and the memcmp below tells
    // them apart.
    uint32_t hash = key.vertexShaderId ^ key.fvf ^ key.flags;
    for (uint32_t i = 0; i < key.texGenCount; ++i)
        hash ^= key.texGen[i];
    auto range = cache->entries.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
    {
        const IEntry* e = it->second;
        if (e->flags == key.flags && e->fvf == key.fvf && e->vertexShaderId == key.vertexShaderId &&
            e->texGenCount == key.texGenCount &&
            !memcmp(e->texGen, key.texGen, key.texGenCount * 4))
        {
            *constMap = &e->constMap;
            if (defaulted)
                *defaulted = e->defaulted;
            return e->shader;
        }
    }

    IEntry* entry = new IEntry;
    entry->hash = hash;
    entry->flags = key.flags;
    entry->fvf = key.fvf;
    entry->vertexShaderId = key.vertexShaderId;
    entry->texGenCount = key.texGenCount;
    memcpy(entry->texGen, key.texGen, sizeof(entry->texGen));
    cache->entries.emplace(hash, entry);
    if (vertexShaderId == DX9_GENERATED)
    {
        ++cache->generatedCount;
        // A copy is reduced while entry->flags keeps the original flags, so the same request finds
        // this entry next time and does not repeat the failed attempts.
        uint32_t request = flags;
        // If each attempt fails, flags 0x1A go on to 0x12, 0x0A, 0x02, 0x01, 0x00 and 0x80. There
        // bits 6 and 7 hold 2 and the other fields are 0, which ends the loop.
        for (;;)
        {
            entry->constMap.SetCount(0);
            if (Dx9ShaderGenVertexShader(&cache->scratch, &entry->constMap, request, fvf,
                                         texGenCount, texGen, boneCount) &&
                !D3dFailed(cache->device->CreateVertexShader(cache->scratch.Ptr(), &entry->shader)))
                break;
            entry->shader = nullptr;
            LogMsg(LOG_ERROR, "Failed to create vertex shader, reducing complexity.\n");
            // One step less: a point light, else a directional light, else the haze.
            if (request & 0x38)
                request -= 0x8;
            else if (request & 0x7)
                request = (request & ~0x3Fu) | ((request & 0x7) - 1);
            else if (((request >> 6) & 3) != 2)
                request = (request & ~0x7Fu) | 0x80;
            else
                break; // a null shader with the map of the last attempt
        }
    }
    else
    {
        IRecord* record = cache->Record(vertexShaderId, "vertexShaderId < m_shaderData.Count()");
        ASSERT_TEXT(!record->isPixelShader, "!vsData->isPixelShader");
        // Links the entry to its record whether or not the device accepts the shader, so that the
        // release finds it either way.
        record->entries.push_back(entry);
        cache->BuildMap(*record, &entry->constMap);
        if (D3dFailed(cache->device->CreateVertexShader(record->tokens.data(), &entry->shader)))
        {
            // A shader the device refuses draws as the default, in magenta.
            LogMsg(LOG_ERROR,
                   "Failed to create precompiled vertex shader %u, drawing it with the default",
                   vertexShaderId);
            // Made at the first refusal and shared by the later ones, together with its map.
            if (!cache->defaultVertex)
            {
                cache->device->CreateVertexShader(s_defaultVertex, &cache->defaultVertex);
                cache->defaultMap.SetCount(0);
                cache->defaultMap.Add(DDI_CONST_WORLD_VIEW_PROJ);
                // First register 0 in the low half and 4 registers in the high half: 0x00040000,
                // which is c0-c3.
                cache->defaultMap.Add(0 | 4u << 16);
            }
            entry->shader = cache->defaultVertex;
            entry->defaulted = true;
            // The map built above describes the registers of the refused shader, so the default's
            // map replaces it.
            entry->constMap.SetCount(0);
            for (uint32_t word : cache->defaultMap)
                entry->constMap.Add(word);
        }
    }
    *constMap = &entry->constMap;
    if (defaulted)
        *defaulted = entry->defaulted;
    return entry->shader;
}

// Needs no key lookup: the id leads to the record, which holds the device shader and the map
// itself.
IDirect3DPixelShader9* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache,
                                                    const TArray<uint32_t>** constMap,
                                                    uint32_t pixelShaderId)
{
    ASSERT_TEXT(pixelShaderId < cache->shaderData.size(), "pixelShaderId < m_shaderData.Count()");
    IRecord* record = cache->shaderData[pixelShaderId];
    ASSERT_TEXT(record && record->id == pixelShaderId, "ptr->id == pixelShaderId");
    ASSERT_TEXT(record->isPixelShader, "ptr->isPixelShader");
    if (!record->made)
    {
        // Set before the attempt, so a refused shader gives null from then on without another
        // device call.
        record->made = true;
        if (D3dFailed(
                cache->device->CreatePixelShader(record->tokens.data(), &record->pixelShader)))
            record->pixelShader = nullptr;
        // Built after a refusal too, so the caller gets a usable map pointer even with a null
        // shader.
        cache->BuildMap(*record, &record->constMap);
    }
    *constMap = &record->constMap;
    return record->pixelShader;
}

IDirect3DPixelShader9* Dx9ShaderCacheGetDefaultPixelShader(Dx9ShaderCache* cache)
{
    if (!cache->defaultPixel)
        cache->device->CreatePixelShader(s_defaultPixel, &cache->defaultPixel);
    return cache->defaultPixel;
}

// Looks for equal content by hash and confirms it by a full compare, since different content can
// share a hash. Tokens, registers and names are copied, so the caller's arrays may go afterwards.
// Each call adds a reference that needs its own release.
uint32_t Dx9ShaderCacheAddShader(Dx9ShaderCache* cache, const Dx9ShaderData& data)
{
    ASSERT_TEXT(data.tokens && data.tokenCount, "shader && shader->tokenCount");
    uint32_t h = HashKeyContinue(HASH_KEY_SEED, data.tokens, (size_t)data.tokenCount * 4);
    h = HashKeyContinue(h, data.registers, (size_t)data.constCount * 4);
    // Nothing marks where one name ends, so the hash alone need not tell "ab", "c" from "a", "bc";
    // the compare of the strings does.
    for (uint32_t i = 0; i < data.constCount; ++i)
        h = HashKeyContinue(h, data.names[i], strlen(data.names[i]));
    // The first token is the shader version: its high half is 0xFFFF for pixel shaders and 0xFFFE
    // for vertex shaders.
    const bool isPixel = (data.tokens[0] >> 16) == 0xFFFF;
    std::unordered_multimap<uint32_t, IRecord*>& table =
        isPixel ? cache->pixelRecords : cache->vertexRecords;
    IRecord* found = nullptr;
    auto range = table.equal_range(h);
    for (auto it = range.first; it != range.second && !found; ++it)
    {
        IRecord* r = it->second;
        if (r->tokens.size() != data.tokenCount || r->names.size() != data.constCount ||
            memcmp(r->tokens.data(), data.tokens, (size_t)data.tokenCount * 4) ||
            (data.constCount &&
             memcmp(r->registers.data(), data.registers, (size_t)data.constCount * 4)))
            continue;
        bool same = true;
        for (uint32_t i = 0; i < data.constCount && same; ++i)
            same = r->names[i] == data.names[i];
        if (same)
            found = r;
    }
    if (!found)
    {
        found = new IRecord;
        found->contentHash = h;
        found->isPixelShader = isPixel;
        found->tokens.assign(data.tokens, data.tokens + data.tokenCount);
        found->registers.assign(data.registers, data.registers + data.constCount);
        for (uint32_t i = 0; i < data.constCount; ++i)
            found->names.emplace_back(data.names[i]);
        // Freed ids are used before the array grows, the last one first: after releases of 2 and
        // then 5, the next new shader gets 5.
        if (!cache->freeIds.empty())
        {
            found->id = cache->freeIds.back();
            cache->freeIds.pop_back();
        }
        else
        {
            found->id = (uint32_t)cache->shaderData.size();
            cache->shaderData.push_back(nullptr);
        }
        cache->shaderData[found->id] = found;
        table.emplace(h, found);
    }
    ++found->refCount;
    return found->id;
}

// After the last release the id may be given to another shader, and shader and map pointers
// obtained through it are dead.
void Dx9ShaderCacheReleaseShader(Dx9ShaderCache* cache, uint32_t shaderId)
{
    IRecord* record = cache->Record(shaderId, "shaderId < m_shaderData.Count()");
    ASSERT_TEXT(record->refCount, "prevCount");
    if (--record->refCount)
        return;
    cache->shaderData[shaderId] = nullptr;
    cache->freeIds.push_back(shaderId);
    for (IEntry* entry : record->entries)
    {
        // Other entries may have the same hash, so the range is searched for this very pointer;
        // erasing by hash would drop them too.
        auto range = cache->entries.equal_range(entry->hash);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == entry)
            {
                cache->entries.erase(it);
                // The erase invalidates the iterator, so the loop must not go on.
                break;
            }
        cache->DestroyEntry(entry);
    }
    std::unordered_multimap<uint32_t, IRecord*>& table =
        record->isPixelShader ? cache->pixelRecords : cache->vertexRecords;
    auto range = table.equal_range(record->contentHash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == record)
        {
            table.erase(it);
            break;
        }
    if (record->pixelShader)
        record->pixelShader->Release();
    delete record;
}

// Does not use entries.size(), which would count precompiled vertex shaders as well.
unsigned Dx9ShaderCacheEntryCount(const Dx9ShaderCache* cache)
{
    return cache->generatedCount;
}
