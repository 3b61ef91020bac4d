// The zones chunk: import of the bloated payload and conversion of the stripped one.
#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Services/MsChunk.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Reads a zones payload into a Zones object and converts the stripped form into the bloated one.
// Both ways pass one cursor through a fixed chain of steps, each starting where the last one
// stopped, and the first failure ends the chain. On import, the definitions build the table of
// file names that the textures index, and the zones list the raster ranges that are checked once
// the raster record arrives. The conversion copies what has the same layout in both forms and
// passes the zones through a temporary set, from which it writes their records and raster.
enum : unsigned
{
    ZN_TAG_DEFS = 1,
    ZN_TAG_TEXTURES = 2,
    ZN_TAG_ZONES = 3,
    // The conversion reads no raster record from the stripped payload; it writes this one from the
    // temporary set.
    ZN_TAG_RASTER = 4,
    ZN_TAG_END = 255,
};

// A 16-bit water code spans 50000 units in 65536 steps: code 0 is -25000, 32768 is 0 and 65535 is
// just under 25000.
constexpr float ZN_WATER_STEP = 0.762939453125f;
constexpr float ZN_WATER_BASE = -25000.0f;

// The unread bytes from at up to, but not including, end. Readers move at forward past what they
// take.
struct ICursor
{
    const uint8_t* at;
    const uint8_t* end;
};

// Copies count elements and moves the cursor past them. The size is checked before the resize, so
// a count larger than the payload allocates nothing and leaves cursor and output alone. memcpy is
// used because the data may be unaligned, as after a byte array of odd length.
template <typename T>
bool IReadArray(ICursor* c, uint64_t count, std::vector<T>* out)
{
    if (!MsFits(c->at, c->end, count * sizeof(T)))
        return false;
    out->resize((size_t)count);
    if (count)
        std::memcpy(out->data(), c->at, (size_t)count * sizeof(T));
    c->at += (size_t)count * sizeof(T);
    return true;
}

// Expects the given record next and logs its absence. A length is asked for only in the bloated
// stage, so for the stripped one bytes receives 0.
bool ITag(unsigned stage, ICursor* c, unsigned tag, uint32_t* bytes = nullptr)
{
    uint32_t length = 0;
    if (MsChunkReadTag(stage, &c->at, c->end, tag, stage == MAP_STAGE_STRIP ? nullptr : &length))
    {
        if (bytes)
            *bytes = length;
        return true;
    }
    LogMsg(LOG_ERROR, "Zones payload lacks its record %u", tag);
    return false;
}

// A zone's claim on the raster, held back because the raster's size is known only when its record
// is reached, after the zones.
struct IPendingRaster
{
    uint32_t offset;
    ZnCellRect rect;
};

// ---- Import -------------------------------------------------------------------------------------

bool IImportHeader(ICursor* c)
{
    // Both fields are 32 bits wide here, while the stripped header read by ZnBloat has a version
    // of one byte.
    uint32_t signature = 0, version = 0;
    if (!MsReadU32(&c->at, c->end, &signature) || !MsReadU32(&c->at, c->end, &version) ||
        signature != ZN_SIGNATURE || version != ZN_VERSION)
    {
        LogMsg(LOG_ERROR, "Zones payload header refused");
        return false;
    }
    return true;
}

// Reads the definitions and gives each file the next name from the caller's list, a row of
// zero-terminated strings closed by an empty one. The names also go into one table across
// definitions: if the first has 2 files, the second's first file is entry 2.
bool IImportDefs(Zones* zones, ICursor* c, const char16_t** names, std::vector<const char16_t*>* table)
{
    uint32_t count = 0;
    if (!ITag(MAP_STAGE_BLOATED, c, ZN_TAG_DEFS) || !MsReadU32(&c->at, c->end, &count))
        return false;
    for (uint32_t d = 0; d < count; ++d)
    {
        uint32_t id = 0, n = 0, m = 0;
        // A layer takes 25 bytes, six 4-byte values and a pattern byte, and a file takes 8. With 2
        // layers and 3 files that is 74 bytes. This one check covers the array reads below, so
        // their results are not tested.
        if (!MsReadU32(&c->at, c->end, &id) || !MsReadU32(&c->at, c->end, &n) || !MsReadU32(&c->at, c->end, &m) ||
            !MsFits(c->at, c->end, 25ull * n + 8ull * m))
        {
            LogMsg(LOG_ERROR, "Zones definition %u runs past the payload", d);
            return false;
        }
        std::vector<uint32_t> distanceClass, fileCounts, fileFlags;
        std::vector<float> radius, clearance, density, scale, weights;
        std::vector<uint8_t> pattern;
        IReadArray(c, n, &distanceClass);
        IReadArray(c, n, &radius);
        IReadArray(c, n, &clearance);
        IReadArray(c, n, &density);
        IReadArray(c, n, &scale);
        IReadArray(c, n, &pattern);
        IReadArray(c, n, &fileCounts);
        IReadArray(c, m, &weights);
        IReadArray(c, m, &fileFlags);
        // Summed in 64 bits, so large counts cannot wrap around and match m by chance.
        uint64_t files = 0;
        for (uint32_t k : fileCounts)
            files += k;
        if (files != m)
        {
            LogMsg(LOG_ERROR, "Zones definition %u: layer file counts add up to %llu, not %u", id,
                   (unsigned long long)files, m);
            return false;
        }
        std::vector<const char16_t*> defNames(m);
        for (uint32_t k = 0; k < m; ++k)
        {
            // A missing list and a list that has run out are both refused, since stepping on from
            // the closing empty string would leave the list.
            if (!*names || !**names)
            {
                LogMsg(LOG_ERROR, "Zones definition %u names more files than the dependencies hold", id);
                return false;
            }
            defNames[k] = *names;
            table->push_back(*names);
            *names += StrLen(*names) + 1;
        }
        // The descriptor only points into vectors that end with this turn of the loop, so it is
        // good for the ZnDefCreate call and no longer.
        ZnDefDesc desc;
        desc.id = id;
        desc.layerCount = n;
        desc.distanceClass = distanceClass.data();
        desc.radius = radius.data();
        desc.clearance = clearance.data();
        desc.density = density.data();
        desc.scale = scale.data();
        desc.pattern = pattern.data();
        desc.fileCounts = fileCounts.data();
        desc.weights = weights.data();
        desc.fileFlags = fileFlags.data();
        desc.names = defNames.data();
        if (!ZnDefCreate(&zones->defs, desc, zones->map.detail, false))
            return false;
    }
    return true;
}

// Resolves each texture's file through the name table, so the definitions must be read first. A
// count of 0 is valid and leaves the texture settings alone.
bool IImportTextures(Zones* zones, ICursor* c, const std::vector<const char16_t*>& table)
{
    uint8_t count = 0;
    if (!ITag(MAP_STAGE_BLOATED, c, ZN_TAG_TEXTURES) || !MsReadU8(&c->at, c->end, &count))
        return false;
    if (!count)
        return true;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> codes;
    // Two size codes share a byte, rounded up: 5 textures have 3 bytes of codes.
    if (!IReadArray(c, count, &indices) || !IReadArray(c, (count + 1u) / 2, &codes))
    {
        LogMsg(LOG_ERROR, "Zones textures run past the payload");
        return false;
    }
    std::vector<const char16_t*> names(count);
    std::vector<uint32_t> sizes(2u * count);
    for (unsigned i = 0; i < count; ++i)
    {
        if (indices[i] >= table.size())
        {
            LogMsg(LOG_ERROR, "Zones texture %u names file %u of %u", i, indices[i], (unsigned)table.size());
            return false;
        }
        names[i] = table[indices[i]];
        // Even textures use the low half of the byte and odd ones the high half: 0x52 gives code 2
        // to texture 0 and code 5 to texture 1.
        const unsigned code = (codes[i / 2] >> (4 * (i & 1))) & 0xF;
        ZnTextureSize(code, &sizes[2 * i], &sizes[2 * i + 1]);
    }
    ZnModelSetTextures(&zones->models, count, names.data(), sizes.data());
    return true;
}

// Adds the zones to the set and notes their raster ranges. Definitions must already be there,
// because a zone naming an unknown one fails the import, as does one with fewer than 3 vertices.
bool IImportZones(Zones* zones, ICursor* c, std::vector<IPendingRaster>* rasters)
{
    uint32_t count = 0;
    if (!ITag(MAP_STAGE_BLOATED, c, ZN_TAG_ZONES) || !MsReadU32(&c->at, c->end, &count))
        return false;
    for (uint32_t z = 0; z < count; ++z)
    {
        uint32_t defId = 0, vertexCount = 0, offset = 0, r[4] = {};
        uint8_t seed = 0;
        float water = 0;
        // The check covers 8 bytes a vertex and the 20 bytes of raster offset and rectangle behind
        // them, so the reads that follow are not tested.
        if (!MsReadU32(&c->at, c->end, &defId) || !MsReadU8(&c->at, c->end, &seed) ||
            !MsReadF32(&c->at, c->end, &water) || !MsReadU32(&c->at, c->end, &vertexCount) ||
            !MsFits(c->at, c->end, 8ull * vertexCount + 20))
        {
            LogMsg(LOG_ERROR, "Zone %u runs past the payload", z);
            return false;
        }
        std::vector<Vec2> vertices;
        IReadArray(c, vertexCount, &vertices);
        MsReadU32(&c->at, c->end, &offset);
        for (uint32_t& v : r)
            MsReadU32(&c->at, c->end, &v);
        // Too many vertices drop only this zone, not the import. The test comes after the whole
        // record is read, so the cursor already stands at the next zone.
        if (vertexCount > ZN_MAX_VERTICES)
        {
            LogMsg(LOG_ERROR, "Zone vertex count exceeded 100");
            continue;
        }
        ZnDef* def = ZnDefFind(&zones->defs, defId);
        if (!def || vertexCount < 3)
        {
            LogMsg(LOG_ERROR, "Zone %u: definition %u, %u vertices refused", z, defId, vertexCount);
            return false;
        }
        const ZnCellRect rect = {(int32_t)r[0], (int32_t)r[1], (int32_t)r[2], (int32_t)r[3]};
        rasters->push_back({offset, rect});
        if (!ZnZoneAdd(&zones->set, def, vertexCount, vertices.data(), seed, std::round(water), offset, rect,
                       zones->map.rect))
            return false;
    }
    // Called once, after the last zone is added and before the raster is loaded.
    ZnSetFinish(&zones->set);
    return true;
}

// Checks each pending range against the record's length before any of it is stored, then takes the
// record over whole.
bool IImportRaster(Zones* zones, ICursor* c, const std::vector<IPendingRaster>& rasters)
{
    uint32_t bytes = 0;
    if (!ITag(MAP_STAGE_BLOATED, c, ZN_TAG_RASTER, &bytes))
        return false;
    for (const IPendingRaster& p : rasters)
    {
        const int64_t width = (int64_t)p.rect.x1 - p.rect.x0, height = (int64_t)p.rect.y1 - p.rect.y0;
        // A raster byte holds 4 cells, so the width must be a multiple of 4 for rows to fill whole
        // bytes. A rectangle of 8 by 6 cells takes 12 bytes from its offset.
        if (width < 0 || height < 0 || (width & 3) || (uint64_t)p.offset + (uint64_t)(width * height / 4) > bytes)
        {
            LogMsg(LOG_ERROR, "Zone raster at %u of %u bytes refused", p.offset, bytes);
            return false;
        }
    }
    // The zones' offsets count from the start of this record, so the array must be empty before
    // the bytes are appended.
    zones->set.raster.SetCount(0);
    zones->set.raster.Append(c->at, bytes);
    c->at += bytes;
    return true;
}

// ---- Conversion ---------------------------------------------------------------------------------

bool ICopyRecord(ICursor* c, TArray<uint8_t>* out)
{
    // Remembered before the tag is read, so the record's head is copied along with its body.
    const uint8_t* start = c->at;
    uint32_t tag = 0, bytes = 0;
    if (!MsChunkReadNext(MAP_STAGE_BLOATED, &c->at, c->end, &tag, &bytes) || !MsFits(c->at, c->end, bytes))
    {
        LogMsg(LOG_ERROR, "Zones record runs past the payload");
        return false;
    }
    c->at += bytes;
    out->Append(start, (unsigned)(c->at - start));
    return true;
}

bool ISkipName(ICursor* c)
{
    // Reads 16-bit units up to and including the zero. It fails if the payload ends first.
    for (;;)
    {
        uint16_t ch = 0;
        if (!MsReadU16(&c->at, c->end, &ch))
            return false;
        if (!ch)
            return true;
    }
}

// Rewrites the definitions without the value ahead of their count and without their names, which
// the bloated form does not have.
bool IBloatDefs(ICursor* c, TArray<uint8_t>* out)
{
    uint32_t ignored = 0, count = 0;
    if (!ITag(MAP_STAGE_STRIP, c, ZN_TAG_DEFS) || !MsReadU32(&c->at, c->end, &ignored) ||
        !MsReadU32(&c->at, c->end, &count))
        return false;
    uint32_t lengthOffset = 0;
    // The length is not known yet, so 0 is written and its place remembered. MsChunkPatchLength
    // fills it in once the body is complete.
    MsChunkWriteTag(MAP_STAGE_BLOATED, ZN_TAG_DEFS, 0, &lengthOffset, out);
    LeAppend32(out, count);
    for (uint32_t d = 0; d < count; ++d)
    {
        uint32_t id = 0, n = 0, m = 0;
        // The name stands between the id and the counts, so it must be skipped to reach them.
        if (!MsReadU32(&c->at, c->end, &id) || !ISkipName(c) || !MsReadU32(&c->at, c->end, &n) ||
            !MsReadU32(&c->at, c->end, &m) || !MsFits(c->at, c->end, 25ull * n + 8ull * m))
        {
            LogMsg(LOG_ERROR, "Zones definition %u runs past the stripped payload", d);
            return false;
        }
        LeAppend32(out, id);
        LeAppend32(out, n);
        LeAppend32(out, m);
        // The arrays have the same layout in both forms, so they are copied as one block of the
        // size IImportDefs expects.
        const size_t bytes = (size_t)(25ull * n + 8ull * m);
        out->Append(c->at, (unsigned)bytes);
        c->at += bytes;
    }
    MsChunkPatchLength(MAP_STAGE_BLOATED, lengthOffset, out);
    return true;
}

// Works in two passes: all polygons go into the temporary set, and only after ZnSetFinish are the
// zones and the raster written from it.
bool IBloatZones(Zones* temp, ICursor* c, TArray<uint8_t>* out)
{
    uint32_t ignored = 0, count = 0;
    if (!ITag(MAP_STAGE_STRIP, c, ZN_TAG_ZONES) || !MsReadU32(&c->at, c->end, &ignored) ||
        !MsReadU32(&c->at, c->end, &count))
        return false;
    std::vector<uint32_t> defIds;
    for (uint32_t z = 0; z < count; ++z)
    {
        uint32_t defId = 0, vertexCount = 0;
        uint8_t seed = 0;
        uint16_t code = 0;
        if (!MsReadU32(&c->at, c->end, &defId) || !MsReadU8(&c->at, c->end, &seed) ||
            !MsReadU16(&c->at, c->end, &code) || !MsReadU32(&c->at, c->end, &vertexCount))
        {
            LogMsg(LOG_ERROR, "Zone %u runs past the stripped payload", z);
            return false;
        }
        std::vector<Vec2> vertices;
        if (!IReadArray(c, vertexCount, &vertices))
        {
            LogMsg(LOG_ERROR, "Zone %u polygon runs past the stripped payload", z);
            return false;
        }
        const float water = (float)code * ZN_WATER_STEP + ZN_WATER_BASE;
        // The stripped form has no raster, so the zone goes in with offset -1 and an empty
        // rectangle, and without a definition. The ids are therefore kept in defIds.
        if (!ZnZoneAdd(&temp->set, nullptr, vertexCount, vertices.data(), seed, water, -1, {}, temp->map.rect))
            return false;
        defIds.push_back(defId);
    }
    ZnSetFinish(&temp->set);
    uint32_t lengthOffset = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, ZN_TAG_ZONES, 0, &lengthOffset, out);
    LeAppend32(out, count);
    for (uint32_t z = 0; z < count; ++z)
    {
        // Pairs zone z of the set with id z, which relies on the set holding the zones in the
        // order they were added.
        const ZnZone* zone = temp->set.zones[z];
        LeAppend32(out, defIds[z]);
        out->Add((uint8_t)zone->seed);
        MsWriteF32(out, zone->waterLevel);
        LeAppend32(out, zone->vertexCount);
        for (unsigned i = 0; i < zone->vertexCount; ++i)
        {
            MsWriteF32(out, temp->set.vertices[zone->firstVertex + i].x);
            MsWriteF32(out, temp->set.vertices[zone->firstVertex + i].y);
        }
        // Offset and rectangle are taken from the zone in the finished set, not from the values
        // passed to ZnZoneAdd.
        LeAppend32(out, zone->rasterOffset);
        LeAppend32(out, (uint32_t)zone->rx0);
        LeAppend32(out, (uint32_t)zone->ry0);
        LeAppend32(out, (uint32_t)zone->rx1);
        LeAppend32(out, (uint32_t)zone->ry1);
    }
    MsChunkPatchLength(MAP_STAGE_BLOATED, lengthOffset, out);
    uint32_t rasterOffset = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, ZN_TAG_RASTER, 0, &rasterOffset, out);
    // Written in one piece as a record of its own, whose patched length is the bound IImportRaster
    // tests the offsets against.
    out->Append(temp->set.raster.Ptr(), temp->set.raster.Count());
    MsChunkPatchLength(MAP_STAGE_BLOATED, rasterOffset, out);
    return true;
}

} // namespace

// Returns a new Zones for the caller to destroy, or null when a step fails, in which case the
// partly filled object is destroyed here.
Zones* ZnImport(const Rect& mapRect, uint32_t mapFlags, unsigned bytes, const void* data, const char16_t* names)
{
    ASSERT_TEXT(!bytes || data, "!bloatDataLength || bloatData");
    Zones* zones = ZnCreate(mapRect, mapFlags);
    ICursor c = {(const uint8_t*)data, (const uint8_t*)data + bytes};
    std::vector<const char16_t*> table;
    std::vector<IPendingRaster> rasters;
    const char16_t* cursor = names;
    // The order is that of the records, and && stops at the first failure. The end tag is required
    // too, so a payload cut off after the raster is refused.
    const bool ok = IImportHeader(&c) && IImportDefs(zones, &c, &cursor, &table) &&
                    IImportTextures(zones, &c, table) && IImportZones(zones, &c, &rasters) &&
                    IImportRaster(zones, &c, rasters) && ITag(MAP_STAGE_BLOATED, &c, ZN_TAG_END);
    if (!ok)
    {
        ZnDestroy(zones);
        return nullptr;
    }
    // Comes last, because filling cells needs the definitions and zones in place.
    ZnMapFinishImport(zones);
    return zones;
}

// Appends the bloated payload to out. On failure it returns false, but bytes written up to then
// stay in out, so the caller must discard them.
bool ZnBloat(const Rect& mapRect, uint32_t mapFlags, unsigned bytes, const void* data, TArray<uint8_t>* out)
{
    ASSERT_TEXT(!bytes || data, "!stripDataLength || stripData");
    ASSERT_TEXT(out, "buffer");
    Zones* temp = new Zones;
    // The temporary object only has to hold the set and the map rectangle, so it is made without
    // grids.
    ZnMapInit(temp, mapRect, mapFlags, false);
    ZnSetInit(&temp->set, mapRect, false);
    ICursor c = {(const uint8_t*)data, (const uint8_t*)data + bytes};
    uint32_t signature = 0;
    uint8_t version = 0;
    bool ok = MsReadU32(&c.at, c.end, &signature) && MsReadU8(&c.at, c.end, &version) &&
              signature == ZN_SIGNATURE && version == ZN_VERSION;
    if (!ok)
        LogMsg(LOG_ERROR, "Zones stripped payload header refused");
    else
    {
        LeAppend32(out, ZN_SIGNATURE);
        LeAppend32(out, ZN_VERSION);
        // The two copied records stand between definitions and zones and after the zones; the
        // raster record has by then been written by IBloatZones, so it comes before the last copy.
        ok = IBloatDefs(&c, out) && ICopyRecord(&c, out) && IBloatZones(temp, &c, out) && ICopyRecord(&c, out);
    }
    // Reached on success and failure alike, so the temporary object is released either way.
    ZnDestroy(temp);
    return ok;
}
