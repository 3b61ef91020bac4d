// Locations: point lists read from and expanded into their chunk records.
#include "Engine/Map/Locations/Loc.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Engine/Map/Services/MsChunk.h"

namespace
{

constexpr unsigned LOC_END_TAG = 255;
// Just under one, so a packed 32768 expands to 32767.5 and 0 stays 0.
constexpr double LOC_VALUE_SCALE = 65535.0 / 65536.0;
// pi / 128 as the format fixes it (not the exact quotient): expanded angles are compared by
// checksum, so each must be the same float to the last bit.
constexpr double LOC_ANGLE_SCALE = 0.0245436933;

// Moves the cursor past the eight header bytes, so both callers go on at the first record tag.
bool ILocHeader(const uint8_t** cursor, const uint8_t* end)
{
    uint32_t signature, version;
    return MsReadU32(cursor, end, &signature) && MsReadU32(cursor, end, &version) && signature == LOC_SIGNATURE &&
           version == LOC_VERSION;
}

// Succeeds only on reaching the end tag; bytes after it are not looked at. On failure the points
// already added stay in the lists, so the caller must discard the object.
bool ILocImport(LocData* loc, unsigned bytes, const void* data)
{
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* end = p + bytes;
    if (!data || !ILocHeader(&p, end))
        return false;
    for (;;)
    {
        uint32_t tag, length;
        if (!MsChunkReadNext(MAP_STAGE_BLOATED, &p, end, &tag, &length))
            return false;
        if (tag == LOC_END_TAG)
            return true;
        if (tag >= LOC_LISTS)
            return false;
        // The record's own length bounds it; its points must fill it.
        const uint8_t* recordEnd = p + length;
        uint16_t count;
        // This one check covers the whole array, which is why the reads in the loop ignore their
        // results. A count of 3 asks for 48 bytes after the count.
        if (!MsReadU16(&p, recordEnd, &count) || !MsFits(p, recordEnd, (uint64_t)count * LOC_POINT_BYTES))
            return false;
        TArray<LocPoint>& list = loc->lists[tag];
        list.Reserve(count);
        for (unsigned i = 0; i < count; ++i)
        {
            LocPoint point;
            MsReadF32(&p, recordEnd, &point.x);
            MsReadF32(&p, recordEnd, &point.y);
            MsReadF32(&p, recordEnd, &point.value);
            MsReadF32(&p, recordEnd, &point.angle);
            list.Add(point);
        }
        // Uses the list's total, not this record's count, because an earlier record with the same
        // tag may have added points.
        list.SetAlloc(list.Count(), list.Count());
        p = recordEnd;
    }
}

} // namespace

LocData* LocCreate()
{
    return new LocData;
}

void LocDestroy(LocData* loc)
{
    ASSERT_TEXT(loc, "locations");
    delete loc;
}

LocData* LocLoad(unsigned bytes, const void* data)
{
    LocData* loc = LocCreate();
    if (ILocImport(loc, bytes, data))
        return loc;
    LocDestroy(loc);
    return nullptr;
}

// Writes to out as it reads, so a false answer can leave a partial chunk there for the caller to
// drop.
bool LocBloat(unsigned bytes, const void* data, TArray<uint8_t>* out)
{
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* end = p + bytes;
    if (!data || !ILocHeader(&p, end))
        return false;
    out->Append((const uint8_t*)data, 8);
    for (;;)
    {
        uint32_t tag;
        // Stripped records carry no length, so the points are bounded by the end of the chunk
        // instead, and an unknown tag cannot be skipped.
        if (!MsChunkReadNext(MAP_STAGE_STRIP, &p, end, &tag, nullptr))
            return false;
        if (tag >= LOC_LISTS && tag != LOC_END_TAG)
            return false;
        uint32_t lengthOffset = 0;
        // The length goes in as 0 and is patched once the points are written; the end tag returns
        // first and keeps 0.
        MsChunkWriteTag(MAP_STAGE_BLOATED, tag, 0, &lengthOffset, out);
        if (tag == LOC_END_TAG)
            return true;
        uint16_t count;
        if (!MsReadU16(&p, end, &count) || !MsFits(p, end, (uint64_t)count * LOC_PACKED_POINT_BYTES))
            return false;
        LeAppend16(out, count);
        for (unsigned i = 0; i < count; ++i)
        {
            float x, y;
            uint8_t angle;
            uint16_t value;
            MsReadF32(&p, end, &x);
            MsReadF32(&p, end, &y);
            // Packed points hold the angle before the value; the bloated order below is the
            // reverse.
            MsReadU8(&p, end, &angle);
            MsReadU16(&p, end, &value);
            MsWriteF32(out, x);
            MsWriteF32(out, y);
            MsWriteF32(out, (float)(value * LOC_VALUE_SCALE));
            MsWriteF32(out, (float)(angle * LOC_ANGLE_SCALE));
        }
        MsChunkPatchLength(MAP_STAGE_BLOATED, lengthOffset, out);
    }
}
