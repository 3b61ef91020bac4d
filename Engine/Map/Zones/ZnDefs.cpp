// Ground-cover definitions, the texture registry and the model information cache.
#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/ModelCollision.h"

#include <algorithm>
#include <cstring>

namespace
{

// Kept at 1 or more; ZnSetDetailScale turns 0 into 1.
unsigned s_detailScale = 1;

} // namespace

// Has to agree with NameEqual: names that compare equal must hash alike, or lookups miss them.
// Change StrHashI and StrCmpI together.
size_t ZnModels::NameHash::operator()(const std::u16string& s) const
{
    return StrHashI(s.c_str());
}

bool ZnModels::NameEqual::operator()(const std::u16string& a, const std::u16string& b) const
{
    return StrCmpI(a.c_str(), b.c_str()) == 0;
}

void ZnSetDetailScale(unsigned scale)
{
    s_detailScale = scale ? scale : 1;
}

unsigned ZnGetDetailScale()
{
    return s_detailScale;
}

// The limit starts at 9.6, a tenth of a 96 unit cell, and doubles with each level. A radius of 12
// fails 9.6, passes 19.2 and gives level 1; larger radii than the last limit end up in the last
// level.
unsigned ZnLevelOfRadius(float radius)
{
    for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level)
        if (radius < (float)(1u << level) * 96.0f * 0.1f)
            return level;
    return ZONE_LEVEL_COUNT - 1;
}

unsigned ZnLevelDistance(unsigned level, unsigned detail)
{
    ASSERT_TEXT(level < ZONE_LEVEL_COUNT, "level < ZONE_LEVEL_COUNT");
    // Level 0 switches to a base distance of its own above detail 1; the other levels scale
    // linearly.
    if (level == 0 && detail > 1)
        return detail * ZN_LEVEL0_HIGH_DETAIL_BASE;
    return detail * ZN_BASE_DISTANCE[level];
}

// Gives the distance where a layer starts to fade: the level's distance less the class margin, but
// at least half the distance. For a distance of 1000, a margin of 300 gives 700 and a margin of
// 1200 gives 500. Classes above 2 use the margin of class 1.
float ZnFarDistance(unsigned level, unsigned distanceClass, unsigned detail)
{
    const unsigned v = ZnLevelDistance(level, detail);
    const unsigned margin = ZN_FADE_MARGIN[distanceClass < 3 ? distanceClass : 1];
    // Signed: a margin wider than the distance (level 0, class 2) must not wrap.
    const unsigned start = v > margin ? v - margin : 0;
    return (float)std::max(v / 2, start);
}

// Doubles per level: 96 units at level 0, 768 at level 3.
float ZnCellSize(unsigned level)
{
    return ZN_LEVEL0_CELL * (float)(1u << level);
}

// The whole cells that fit into the level's distance, rounded down, plus the level's margin.
int32_t ZnWindowRadius(unsigned level, unsigned detail)
{
    return (int32_t)(ZnLevelDistance(level, detail) / (unsigned)ZnCellSize(level) + ZN_MARGIN_CELLS[level]);
}

// Checks the id and the layers before anything is stored, and returns null on refusal. The
// definition belongs to defs and starts without references, so ZnDefPurge removes it unless
// ZnDefAddRef is called first.
ZnDef* ZnDefCreate(ZnDefs* defs, const ZnDefDesc& d, unsigned detail, bool allowFreeId)
{
    // Slot 0 stays empty because id 0 stands for no definition; the first free id is therefore 1.
    if (defs->defArray.empty())
        defs->defArray.resize(1);
    uint32_t id = d.id;
    if (id == 0)
    {
        if (!allowFreeId)
        {
            LogMsg(LOG_ERROR, "Zones: definition id 0 refused");
            return nullptr;
        }
        if (!defs->freeIds.empty())
        {
            // Ids given back by ZnDefPurge are used again before the array grows.
            id = defs->freeIds.back();
            defs->freeIds.pop_back();
        }
        else
            id = (uint32_t)defs->defArray.size();
    }
    if (id > ZN_MAX_DEF_ID || (id < defs->defArray.size() && defs->defArray[id]))
    {
        LogMsg(LOG_ERROR, "Zones: definition id %u refused (in use or above %u)", id, ZN_MAX_DEF_ID);
        return nullptr;
    }
    uint64_t files = 0;
    for (unsigned i = 0; i < d.layerCount; ++i)
    {
        // Written as a negated range so that a NaN scale is refused too.
        if (d.pattern[i] > ZN_MAX_PATTERN || !(d.scale[i] >= 0 && d.scale[i] <= ZN_MAX_SCALE_VARIATION))
        {
            LogMsg(LOG_ERROR, "Zones: definition %u layer %u has pattern %u, scale variation %g", id, i, d.pattern[i],
                   (double)d.scale[i]);
            return nullptr;
        }
        files += d.fileCounts[i];
    }
    // Only logged: a definition without files is still created.
    if (!files)
        LogMsg(LOG_PERF, "Zones: Zone id #%d has zero models", (int)id);

    auto def = std::make_unique<ZnDef>();
    def->id = id;
    def->layers.resize(d.layerCount);
    unsigned file = 0;
    for (unsigned i = 0; i < d.layerCount; ++i)
    {
        ZnDefLayer& l = def->layers[i];
        l.distanceClass = d.distanceClass[i];
        l.radius = d.radius[i];
        l.clearance = d.clearance[i];
        l.density = d.density[i];
        l.scale = d.scale[i];
        l.pattern = d.pattern[i];
        l.level = ZnLevelOfRadius(l.radius);
        // The detail is baked in here, so a later change of detail does not reach farDistance by
        // itself.
        l.farDistance = ZnFarDistance(l.level, l.distanceClass, detail);
        const unsigned n = d.fileCounts[i];
        // The file arrays of the description are flat, one layer after another. With counts 2 and
        // 3, the second layer reads entries 2 to 4.
        l.weights.assign(d.weights + file, d.weights + file + n);
        l.fileFlags.assign(d.fileFlags + file, d.fileFlags + file + n);
        for (unsigned k = 0; k < n; ++k)
            l.names.emplace_back(d.names[file + k]);
        // Both start empty, one entry per file, so that they share their index with names and
        // weights.
        l.resolved.assign(n, nullptr);
        l.fadeDistances.assign(n, 0.0f);
        file += n;
    }
    // The id may lie past the end, which leaves empty slots between. The definitions sit behind
    // unique pointers, so growing the array does not move them.
    if (defs->defArray.size() <= id)
        defs->defArray.resize(id + 1);
    defs->defArray[id] = std::move(def);
    return defs->defArray[id].get();
}

ZnDef* ZnDefFind(ZnDefs* defs, uint32_t id)
{
    return id && id < defs->defArray.size() ? defs->defArray[id].get() : nullptr;
}

void ZnDefAddRef(ZnDef* def)
{
    ++def->refCount;
}

// Reaching zero deletes nothing; the definition stays until ZnDefPurge and can be referenced again
// before that.
void ZnDefRelease(ZnDef* def)
{
    ASSERT_TEXT(def->refCount, "def->refCount");
    --def->refCount;
}

void ZnDefPurge(ZnDefs* defs)
{
    for (uint32_t id = 1; id < defs->defArray.size(); ++id)
        if (defs->defArray[id] && !defs->defArray[id]->refCount)
        {
            defs->defArray[id].reset();
            // The id becomes free for ZnDefCreate, so an id kept past this point may later name
            // another definition.
            defs->freeIds.push_back(id);
        }
}

// All references must have been released: the purge removes what is unreferenced and the assertion
// catches the rest.
void ZnDefsDestroy(ZnDefs* defs)
{
    ZnDefPurge(defs);
    for (uint32_t id = 1; id < defs->defArray.size(); ++id)
        ASSERT_TEXT(!defs->defArray[id], "!m_defArray[id]");
    defs->defArray.clear();
    defs->freeIds.clear();
}

// Appends each level-0 name once, in the order of first appearance. ZnClusterPrepareTextures uses
// that position as its index.
void ZnDefCollectTextureNames(const ZnDefs* defs, bool referencedOnly, std::vector<std::u16string>* out)
{
    std::unordered_set<std::u16string, ZnModels::NameHash, ZnModels::NameEqual> seen;
    for (const auto& def : defs->defArray)
    {
        if (!def || (referencedOnly && !def->refCount))
            continue;
        for (const ZnDefLayer& l : def->layers)
            if (l.level == 0)
                for (const std::u16string& n : l.names)
                    if (seen.insert(n).second)
                        out->push_back(n);
    }
}

// Each step of the code doubles the area, the width growing first: 0 is 8 x 8, 1 is 16 x 8, 2 is
// 16 x 16, 16 is 2048 x 2048. Odd codes are twice as wide as high, which the atlas packing relies
// on.
void ZnTextureSize(unsigned code, uint32_t* width, uint32_t* height)
{
    *width = 8u << ((code + 1) / 2);
    *height = 8u << (code / 2);
}

// Replaces the registry, so pointers from ZnModelFindTexture die here. Numbers start at 1 and
// leave no gaps, as a repeated name is skipped and keeps its first entry.
void ZnModelSetTextures(ZnModels* models, unsigned count, const char16_t* const* names, const uint32_t* sizes)
{
    models->textures.clear();
    uint32_t number = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        if (models->textures.count(names[i]))
            continue;
        auto t = std::make_unique<ZnTexture>();
        t->name = names[i];
        t->number = ++number;
        t->width = sizes[2 * i];
        t->height = sizes[2 * i + 1];
        models->textures.emplace(t->name, std::move(t));
    }
}

const ZnTexture* ZnModelFindTexture(const ZnModels* models, const char16_t* name)
{
    auto found = models->textures.find(name);
    return found == models->textures.end() ? nullptr : found->second.get();
}

void ZnModelInfoFromRecords(uint32_t flags, unsigned count, const ZnInfoRecord* records, ZnModelInfo* info)
{
    for (unsigned i = 0; i < count; ++i)
    {
        const ZnInfoRecord& r = records[i];
        if (r.kind == 0)
        {
            // Fills in only a missing height, so a nonzero height from a record of kind 1 stands
            // whichever record comes first.
            if (info->height == 0)
                info->height = r.b;
            // With a = 10 and b = 30 the larger of 30 and 20 is 30, and 30 * 5.2083335 / 0.767327
            // is about 203.6 before the clamp.
            const float fade = std::max(r.b, 2 * r.a) * 5.2083335f / 0.767327f;
            info->fadeDistance = std::clamp(fade, ZN_MIN_FADE, ZN_MAX_FADE);
        }
        else if (r.kind == 1)
        {
            info->radius = r.a;
            info->height = r.b;
        }
    }
    info->noFade = (flags & 0x40) ? 1 : 0;
}

// Reads a model's file once and answers from the cache afterwards. A file that does not open is
// cached too, with default values, so it is not tried again on every call.
const ZnModelInfo* ZnModelGetInfo(ZnModels* models, const char16_t* name)
{
    auto found = models->infos.find(name);
    if (found != models->infos.end())
        return found->second.get();
    auto info = std::make_unique<ZnModelInfo>();
    info->name = name;
    unsigned error = 0;
    HFile file = ModelOpenCollisionFile(name, &error);
    if (file)
    {
        uint32_t flags = 0, signature = 0;
        TArray<ModelCollisionRecord> records(16);
        ModelReadCollisionInfo(file, &flags, &signature, nullptr, &records);
        HandleClose(file);
        std::vector<ZnInfoRecord> list;
        for (const ModelCollisionRecord& r : records)
        {
            ZnInfoRecord z;
            // Copied byte by byte group, since the record is a plain byte array: the kind at 0,
            // then the two floats at 4 and 8.
            std::memcpy(&z.kind, r.bytes, 4);
            std::memcpy(&z.a, r.bytes + 4, 4);
            std::memcpy(&z.b, r.bytes + 8, 4);
            list.push_back(z);
        }
        ZnModelInfoFromRecords(flags, (unsigned)list.size(), list.data(), info.get());
    }
    // Taken before the move; the object stays where it is when the map takes over its ownership.
    const ZnModelInfo* result = info.get();
    models->infos.emplace(info->name, std::move(info));
    return result;
}
