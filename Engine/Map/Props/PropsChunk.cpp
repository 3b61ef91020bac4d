// The props chunk: import of the bloated stage and the expansion of the stripped one.
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Props/PropsCollision.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Services/MsChunk.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

// An imported bloated chunk holds its records in ascending tag order, with 6 optional. A stripped
// chunk holds only 0, 4, optionally 6, then 255: tags 1 to 3 are derived by PropsBloat from the
// props and their models.
enum : unsigned
{
    PROPS_TAG_PROPS = 0,
    PROPS_TAG_POINTS = 1,
    PROPS_TAG_LAYERS = 2,
    PROPS_TAG_PORTALS = 3,
    PROPS_TAG_IDS = 4,
    PROPS_TAG_TEXTURES = 6,
    PROPS_TAG_END = 255,
};

// The unread part of the chunk. Readers move `at` forward and test it against `end`, which stays
// fixed.
struct IPropsCursor
{
    const uint8_t* at;
    const uint8_t* end;
};

// Splits a list of zero-terminated strings that ends with an empty string; a null list gives no
// names. "ab", "c", "" yields two entries, at characters 0 and 3. The entries point into the
// caller's buffer, which has to outlive their use.
void IPropsNames(const char16_t* names, TArray<const char16_t*>* out)
{
    for (const char16_t* n = names; n && *n; n += StrLen(n) + 1)
        out->Add(n);
}

// Two versions are accepted and the rest of the chunk is read the same way for both, so the
// version is not handed back.
bool IPropsReadHeader(IPropsCursor* c)
{
    uint32_t signature = 0;
    uint8_t version = 0;
    if (!MsReadU32(&c->at, c->end, &signature) || !MsReadU8(&c->at, c->end, &version))
    {
        LogMsg(LOG_ERROR, "Props chunk shorter than its header");
        return false;
    }
    if (signature != PROPS_SIGNATURE || (version != PROPS_VERSION && version != PROPS_VERSION_ALT))
    {
        LogMsg(LOG_ERROR, "Props chunk signature %08x version %u refused", signature, version);
        return false;
    }
    return true;
}

// Demands that the next record be `tag`. The bloated stage yields a byte length, which is read but
// not used: contents are checked against the chunk end, so a reader must consume its record
// exactly or the next tag will not be found.
bool IPropsReadTag(unsigned stage, IPropsCursor* c, unsigned tag)
{
    uint32_t bytes = 0;
    if (MsChunkReadTag(stage, &c->at, c->end, tag, stage == MAP_STAGE_STRIP ? nullptr : &bytes))
        return true;
    LogMsg(LOG_ERROR, "Props chunk lacks its record %u", tag);
    return false;
}

// Whether the next record is tag 6, without moving the cursor.
bool IPropsPeekTextures(unsigned stage, const IPropsCursor& c)
{
    // The copy takes the movement, so IPropsReadTextures can still read the same tag afterwards.
    const uint8_t* at = c.at;
    uint32_t tag = 0, bytes = 0;
    return MsChunkReadNext(stage, &at, c.end, &tag, stage == MAP_STAGE_STRIP ? nullptr : &bytes) &&
           tag == PROPS_TAG_TEXTURES;
}

// u32 count and count records of `size` bytes; the start of the records.
bool IPropsReadTable(IPropsCursor* c, unsigned size, uint32_t* count, const uint8_t** records)
{
    // The product is taken in 64 bits because the count comes from the data: 0x10000000 records of
    // 16 bytes would wrap to 0 in 32 bits and pass the check.
    if (!MsReadU32(&c->at, c->end, count) || !MsFits(c->at, c->end, (uint64_t)*count * size))
    {
        LogMsg(LOG_ERROR, "Props table of %u records of %u bytes runs past the chunk", *count, size);
        return false;
    }
    *records = c->at;
    c->at += (size_t)*count * size;
    return true;
}

// ---- Import -----------------------------------------------------------------------------------

bool IPropsImportProps(Props* props, IPropsCursor* c, const TArray<const char16_t*>& names)
{
    // Records vary in length: a fixed part, then as many 8-byte outline points as byte 47 says.
    // They can therefore only be walked in order; a prop with 3 outline points advances the cursor
    // by PROPS_RECORD_BYTES + 24.
    uint16_t count = 0;
    if (!IPropsReadTag(MAP_STAGE_BLOATED, c, PROPS_TAG_PROPS) || !MsReadU16(&c->at, c->end, &count))
        return false;
    props->propArray.Reserve(count);
    for (unsigned i = 0; i < count; ++i)
    {
        // The fixed part is checked first because the outline count inside it is needed to work
        // out the full length checked below.
        if (!MsFits(c->at, c->end, PROPS_RECORD_BYTES))
        {
            LogMsg(LOG_ERROR, "Prop %u runs past the chunk", i);
            return false;
        }
        const uint8_t* record = c->at;
        const unsigned nameIndex = LeLoad16(record);
        if (nameIndex >= names.Count())
        {
            LogMsg(LOG_ERROR, "Prop %u names model %u of %u", i, nameIndex, names.Count());
            return false;
        }
        const unsigned n = record[47];
        if (!MsFits(c->at, c->end, PROPS_RECORD_BYTES + 8ull * n))
        {
            LogMsg(LOG_ERROR, "Prop %u outline runs past the chunk", i);
            return false;
        }
        // The prop goes into propArray at the position it has in the chunk, since the id and
        // texture records refer to props by that position.
        Prop* prop = PropsAddProp(props, i, names[nameIndex], record);
        props->propArray.Add(prop);
        if (n)
        {
            // Outlines of the props share one array. The prop keeps a start index and not a
            // pointer, because later props extend the array and may move it. The start has to be
            // taken before New adds the points.
            prop->outlineCount = n;
            prop->outlineStart = props->outlines.Count();
            Vec2* out = props->outlines.New(n);
            std::memcpy(out, record + PROPS_RECORD_BYTES, 8ull * n);
        }
        c->at += PROPS_RECORD_BYTES + 8ull * n;
    }
    return true;
}

// Reads one table whose file layout equals the memory layout of T, so the records are copied
// whole. With `keep` false the table is still checked and stepped over, which leaves `out` empty
// and the cursor at the next record.
template <typename T>
bool IPropsImportTable(IPropsCursor* c, unsigned tag, bool keep, TArray<T>* out)
{
    uint32_t count = 0;
    const uint8_t* records = nullptr;
    if (!IPropsReadTag(MAP_STAGE_BLOATED, c, tag) || !IPropsReadTable(c, sizeof(T), &count, &records))
        return false;
    if (keep && count)
        std::memcpy(out->New(count), records, (size_t)count * sizeof(T));
    return true;
}

// Reads a u16 count and that many {u16 id, u16 prop index} pairs. It has to run after
// IPropsImportProps, which fills the propArray that the indices are checked against.
bool IPropsImportIds(Props* props, IPropsCursor* c)
{
    uint16_t count = 0;
    if (!IPropsReadTag(MAP_STAGE_BLOATED, c, PROPS_TAG_IDS) || !MsReadU16(&c->at, c->end, &count))
        return false;
    if (!MsFits(c->at, c->end, 4ull * count))
    {
        LogMsg(LOG_ERROR, "Prop ids run past the chunk");
        return false;
    }
    props->ids.reserve(count);
    for (unsigned i = 0; i < count; ++i, c->at += 4)
    {
        const uint32_t id = LeLoad16(c->at), index = LeLoad16(c->at + 2);
        if (index >= props->propArray.Count())
        {
            LogMsg(LOG_ERROR, "Prop id %u names prop %u of %u", id, index, props->propArray.Count());
            return false;
        }
        // A repeated id keeps the prop listed first; the later prop still carries the id.
        const auto entry = props->ids.emplace(id, PropIdRecord{id, index}).first;
        Prop* prop = props->propArray[index];
        // The prop points at the entry inside the map, so entries must not be erased while props
        // refer to them. With pairs {7, 2} and {7, 5}, props 2 and 5 both point at the record {7,
        // 2}.
        prop->idRecord = &entry->second;
        // PROP_FLAG_HAS_ID makes PropsBindModel set an infinite impostor distance;
        // PROP_FLAG_NO_ID_FLAG in the record holds that back while the id itself still works.
        if (!(prop->flags & PROP_FLAG_NO_ID_FLAG))
            prop->flags |= PROP_FLAG_HAS_ID;
    }
    return true;
}

// Tag 6, when present: {byte 0, u16 count, count {u16 prop, u16 name}}. *entries points at them.
bool IPropsReadTextures(unsigned stage, IPropsCursor* c, uint16_t* count, const uint8_t** entries)
{
    uint8_t version = 0;
    if (!IPropsReadTag(stage, c, PROPS_TAG_TEXTURES) || !MsReadU8(&c->at, c->end, &version) ||
        !MsReadU16(&c->at, c->end, count) || !MsFits(c->at, c->end, 4ull * *count))
    {
        LogMsg(LOG_ERROR, "Prop textures run past the chunk");
        return false;
    }
    if (version != 0)
    {
        LogMsg(LOG_ERROR, "Prop textures of version %u refused", version);
        return false;
    }
    *entries = c->at;
    c->at += 4ull * *count;
    return true;
}

// Assigns the texture names that PropsBindModel later loads into slot 3. If a prop is listed
// twice, the later entry wins.
bool IPropsImportTextures(Props* props, IPropsCursor* c, const TArray<const char16_t*>& names)
{
    // A missing record is not an error: the cursor stays put and the caller goes on to the end
    // tag.
    if (!IPropsPeekTextures(MAP_STAGE_BLOATED, *c))
        return true;
    uint16_t count = 0;
    const uint8_t* entries = nullptr;
    if (!IPropsReadTextures(MAP_STAGE_BLOATED, c, &count, &entries))
        return false;
    for (unsigned i = 0; i < count; ++i)
    {
        const unsigned index = LeLoad16(entries + 4 * i), name = LeLoad16(entries + 4 * i + 2);
        if (index >= props->propArray.Count())
        {
            LogMsg(LOG_ERROR, "Prop texture names prop %u of %u", index, props->propArray.Count());
            return false;
        }
        Prop* prop = props->propArray[index];
        // A name index outside the list means no texture, whereas a bad prop index above fails the
        // whole import.
        if (name < names.Count())
            prop->textureName = names[name];
        else
            prop->textureName.clear();
    }
    return true;
}

// ---- Bloat ------------------------------------------------------------------------------------

void IPropsWriteF32s(TArray<uint8_t>* out, const float* v, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        MsWriteF32(out, v[i]);
}

// Expands the stripped props in two steps: first the full records are written to `out`, then
// PropsCollisionBuild runs over them in place to fill their radius fields and produce the points,
// layers and portals for the tables that follow.
bool IPropsBloatProps(IPropsCursor* c, const TArray<const char16_t*>& names, MsProgress* progress,
                      TArray<uint8_t>* out, TArray<PropCollisionPoint>* points, TArray<uint16_t>* layers,
                      TArray<PropsPortalPoint>* portals, unsigned* missing)
{
    if (!IPropsReadTag(MAP_STAGE_STRIP, c, PROPS_TAG_PROPS))
        return false;
    // The record's length is unknown until the outlines are written, so its place is remembered
    // here and patched at the end.
    uint32_t lengthOffset = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, PROPS_TAG_PROPS, 0, &lengthOffset, out);
    uint16_t count = 0;
    if (!MsReadU16(&c->at, c->end, &count))
    {
        LogMsg(LOG_ERROR, "Props chunk ends before its prop count");
        return false;
    }
    LeAppend16(out, count);
    // Kept as an offset because `out` grows in the loop and its storage may move.
    const unsigned recordsStart = out->Count();
    for (unsigned i = 0; i < count; ++i)
    {
        if (!MsFits(c->at, c->end, PROPS_STRIP_RECORD_BYTES))
        {
            LogMsg(LOG_ERROR, "Stripped prop %u runs past the chunk", i);
            return false;
        }
        const uint8_t* r = c->at;
        const unsigned n = r[19];
        if (!MsFits(c->at, c->end, PROPS_STRIP_RECORD_BYTES + 4ull * n))
        {
            LogMsg(LOG_ERROR, "Stripped prop %u outline runs past the chunk", i);
            return false;
        }
        float position[3];
        std::memcpy(position, r + 2, 12);
        Vec3 forward, up;
        PropsAnglesToAxes(r[14], r[15], r[16], &forward, &up);
        // The order of these writes is the bloated layout that PropsAddProp and
        // PropsCollisionBuild read by offset: name index 0, position 2, up 14, forward 26, scale
        // 38, radius 42, flags 46, outline count 47. Adding or reordering a field breaks both
        // readers.
        LeAppend16(out, LeLoad16(r));
        IPropsWriteF32s(out, position, 3);
        IPropsWriteF32s(out, &up.x, 3);
        IPropsWriteF32s(out, &forward.x, 3);
        MsWriteF32(out, PropsScaleFromCode(r[17]));
        MsWriteF32(out, 0); // radius: the collision pass
        out->Add(r[18]);
        out->Add((uint8_t)n);
        for (unsigned k = 0; k < n; ++k)
        {
            // Outline points are stored as signed 16-bit offsets from the prop's position and
            // become absolute floats. With position x 100, a stored 0xFFF6 is -10 and gives 90.
            const int16_t dx = (int16_t)LeLoad16(r + 20 + 4 * k), dy = (int16_t)LeLoad16(r + 22 + 4 * k);
            MsWriteF32(out, position[0] + dx);
            MsWriteF32(out, position[1] + dy);
        }
        c->at += PROPS_STRIP_RECORD_BYTES + 4ull * n;
    }
    TArray<Vec3> pairs(64);
    // The pointer into `out` is taken only now that the last record is written; the build must not
    // cause `out` to grow while it uses it.
    if (!PropsCollisionBuild(count, out->Count() - recordsStart, out->Ptr() + recordsStart, names, progress, points,
                             layers, &pairs, missing))
        return false;
    // Portal points are kept in two dimensions, so the height is dropped. Their order stays, as
    // two neighbours form one segment.
    for (const Vec3& p : pairs)
        portals->Add({p.x, p.y});
    MsChunkPatchLength(MAP_STAGE_BLOATED, lengthOffset, out);
    return true;
}

// Writes a tag, a u32 count and the raw elements, which is the form IPropsImportTable reads back.
// An empty table still gets its record with count 0, because the import demands the record.
template <typename T>
void IPropsWriteTable(unsigned tag, const TArray<T>& table, TArray<uint8_t>* out)
{
    uint32_t lengthOffset = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, tag, 0, &lengthOffset, out);
    LeAppend32(out, table.Count());
    const size_t bytes = table.Bytes();
    uint8_t* dest = out->New((unsigned)bytes);
    if (bytes)
        std::memcpy(dest, table.Ptr(), bytes);
    MsChunkPatchLength(MAP_STAGE_BLOATED, lengthOffset, out);
}

// The id pairs have the same form in both stages, so they are copied unchanged. The prop indices
// are checked first, since IPropsImportIds would refuse a chunk with one out of range.
bool IPropsBloatIds(IPropsCursor* c, uint16_t propCount, TArray<uint8_t>* out)
{
    uint16_t count = 0;
    if (!IPropsReadTag(MAP_STAGE_STRIP, c, PROPS_TAG_IDS) || !MsReadU16(&c->at, c->end, &count) ||
        !MsFits(c->at, c->end, 4ull * count))
    {
        LogMsg(LOG_ERROR, "Prop ids run past the chunk");
        return false;
    }
    for (unsigned i = 0; i < count; ++i)
        if (LeLoad16(c->at + 4 * i + 2) >= propCount)
        {
            LogMsg(LOG_ERROR, "Prop id names prop %u of %u", LeLoad16(c->at + 4 * i + 2), propCount);
            return false;
        }
    uint32_t lengthOffset = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, PROPS_TAG_IDS, 0, &lengthOffset, out);
    LeAppend16(out, count);
    out->Append(c->at, 4u * count);
    c->at += 4ull * count;
    MsChunkPatchLength(MAP_STAGE_BLOATED, lengthOffset, out);
    return true;
}

// Copies the optional texture record, or writes nothing if there is none. Only prop indices are
// checked; an out-of-range name index is passed on, because the import takes it as no texture.
bool IPropsBloatTextures(IPropsCursor* c, uint16_t propCount, TArray<uint8_t>* out)
{
    if (!IPropsPeekTextures(MAP_STAGE_STRIP, *c))
        return true;
    uint16_t count = 0;
    const uint8_t* entries = nullptr;
    if (!IPropsReadTextures(MAP_STAGE_STRIP, c, &count, &entries))
        return false;
    for (unsigned i = 0; i < count; ++i)
        if (LeLoad16(entries + 4 * i) >= propCount)
        {
            LogMsg(LOG_ERROR, "Prop texture names prop %u of %u", LeLoad16(entries + 4 * i), propCount);
            return false;
        }
    uint32_t lengthOffset = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, PROPS_TAG_TEXTURES, 0, &lengthOffset, out);
    // The version byte can be written as a constant, since IPropsReadTextures accepts only version
    // 0.
    out->Add(0);
    LeAppend16(out, count);
    out->Append(entries, 4u * count);
    MsChunkPatchLength(MAP_STAGE_BLOATED, lengthOffset, out);
    return true;
}

} // namespace

// Turns three angles, in 256ths of a full turn, into two perpendicular unit vectors. All zero
// gives forward (0, 1, 0) and up (0, 0, -1); c8 = 64, a quarter turn, with the others zero gives
// forward (1, 0, 0).
void PropsAnglesToAxes(uint8_t a8, uint8_t b8, uint8_t c8, Vec3* forward, Vec3* up)
{
    const float step = 2.0f * std::numbers::pi_v<float> / 256.0f;
    const float a = a8 * step, b = b8 * step, c = c8 * step;
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                cc = std::cos(c);
    *forward = {sc * cb - cc * sa * sb, cc * ca, -sc * sb - cc * sa * cb};
    *up = {-ca * sb, -sa, -ca * cb};
}

// Maps a byte linearly to a scale that is never zero: 0 gives 0.0078125, 128 gives 1.00390625 and
// 255 about 1.9922. No code gives exactly 1.
float PropsScaleFromCode(uint8_t code)
{
    return code * (1.9921875f / 256.0f) + 0.0078125f;
}

// Builds a Props from a bloated chunk, or returns null. The caller owns the result. With
// keepBuildData false the collision, layer and portal tables are checked but not stored.
Props* PropsImport(const Rect& mapRect, unsigned dataBytes, const void* data, const char16_t* names,
                   bool keepBuildData)
{
    ASSERT_TEXT(dataBytes, "dataBytes");
    ASSERT_TEXT(data, "data");
    TArray<const char16_t*> nameList(64);
    IPropsNames(names, &nameList);
    IPropsCursor c = {(const uint8_t*)data, (const uint8_t*)data + dataBytes};
    Props* props = PropsCreate(mapRect);
    // The && chain fixes the reading order and stops at the first failure. Ids and textures have
    // to follow the props they index.
    const bool ok = IPropsReadHeader(&c) && IPropsImportProps(props, &c, nameList) &&
                    IPropsImportTable(&c, PROPS_TAG_POINTS, keepBuildData, &props->collisionPoints) &&
                    IPropsImportTable(&c, PROPS_TAG_LAYERS, keepBuildData, &props->layerProps) &&
                    IPropsImportTable(&c, PROPS_TAG_PORTALS, keepBuildData, &props->portalPoints) &&
                    IPropsImportIds(props, &c) && IPropsImportTextures(props, &c, nameList) &&
                    IPropsReadTag(MAP_STAGE_BLOATED, &c, PROPS_TAG_END);
    if (ok)
        return props;
    // A failure can come after props have been added, so the half-filled object is destroyed here
    // and never reaches the caller.
    PropsDestroy(props);
    return nullptr;
}

// Appends a bloated chunk to `buffer`, made from a stripped one. When it returns false the buffer
// may already hold part of a chunk, which the caller must not use.
bool PropsBloat(unsigned dataBytes, const void* data, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* buffer)
{
    ASSERT_TEXT(dataBytes, "dataBytes");
    ASSERT_TEXT(data, "data");
    ASSERT_TEXT(buffer, "buffer");
    TArray<const char16_t*> nameList(64);
    IPropsNames(names, &nameList);
    IPropsCursor c = {(const uint8_t*)data, (const uint8_t*)data + dataBytes};
    TArray<PropCollisionPoint> points(10);
    TArray<uint16_t> layers(128);
    TArray<PropsPortalPoint> portals(32);
    if (!IPropsReadHeader(&c))
        return false;
    // The output carries PROPS_VERSION, whichever accepted version the input had.
    LeAppend32(buffer, PROPS_SIGNATURE);
    buffer->Add(PROPS_VERSION);
    const unsigned propsStart = buffer->Count();
    unsigned missing = 0;
    if (!IPropsBloatProps(&c, nameList, progress, buffer, &points, &layers, &portals, &missing))
        return false;
    // The prop count is read back from the output, where it directly follows the header of the
    // props record. It bounds the indices in the id and texture records.
    const uint16_t propCount = LeLoad16(buffer->Ptr() + propsStart + MS_CHUNK_HEADER_BYTES);
    // These tables have to come between the props and the ids, where PropsImport expects them.
    IPropsWriteTable(PROPS_TAG_POINTS, points, buffer);
    IPropsWriteTable(PROPS_TAG_LAYERS, layers, buffer);
    IPropsWriteTable(PROPS_TAG_PORTALS, portals, buffer);
    if (!IPropsBloatIds(&c, propCount, buffer) || !IPropsBloatTextures(&c, propCount, buffer) ||
        !IPropsReadTag(MAP_STAGE_STRIP, &c, PROPS_TAG_END))
        return false;
    uint32_t endOffset = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, PROPS_TAG_END, 0, &endOffset, buffer);
    // Missing models are reported only after the whole expansion, so one run logs each absent file
    // and also checks the remaining records.
    if (missing)
    {
        LogMsg(LOG_ERROR, "Props expansion waits for %u model files", missing);
        return false;
    }
    return true;
}
