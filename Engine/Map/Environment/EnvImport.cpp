// Reading the environment's chunk payload.
#include "Engine/Map/Environment/EnvImport.h"
#include "Engine/Map/Environment/EnvLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Services/Planar.h"

#include <cstring>

namespace
{

// Turns the environment chunk into an Environment: eight tables of parameter rows, then the global
// record, the regions, the tags and optional polygons, closed by an end tag. The tables are only
// located at first; a record holds one row index per table, and IEnvImportParams decodes the rows
// it names. The order matters: regions start as copies of the global record, and tags and polygons
// refer to regions by index. The steps share one EnvImportContext and a cursor that moves forward
// through the payload. Any step that returns false makes EnvDataImport free the partly built
// environment and return null.
enum : unsigned
{
    // Each value serves as the table's chunk tag, its index in the arrays below and the position
    // of its index in a record's row.
    ENV_TABLE_CLOUDS,
    ENV_TABLE_POST,
    ENV_TABLE_FOG,
    ENV_TABLE_LIGHT,
    ENV_TABLE_EXTRA,
    ENV_TABLE_SKY,
    ENV_TABLE_WATER,
    ENV_TABLE_WIND,
    ENV_TABLES,
};
constexpr unsigned ENV_TAG_GLOBAL = 8, ENV_TAG_REGIONS = 9, ENV_TAG_TAGS = 11, ENV_TAG_POLYGONS = 12,
                   ENV_TAG_END = 255;
// A record's row is eight 16-bit table indices. A region adds x, y and two radii of 4 bytes each;
// a tag is a 16-bit id, a 16-bit region index and a flag byte.
constexpr unsigned ENV_ROW_BYTES = 16, ENV_REGION_BYTES = 32, ENV_TAG_BYTES = 5;
// Must cover every offset the row readers use, since they do no bounds checks of their own. The
// sky entry is the short form; EnvDataImport widens it to 16 for some versions.
constexpr unsigned s_tableRowBytes[ENV_TABLES] = {10, 6, 19, 8, 2, 15, 57, 4};
constexpr uint32_t s_tableGroup[ENV_TABLES] = {ENV_GROUP_CLOUDS, ENV_GROUP_POST,  ENV_GROUP_FOG,   ENV_GROUP_LIGHT,
                                               ENV_GROUP_EXTRA,  ENV_GROUP_SKY,   ENV_GROUP_WATER, ENV_GROUP_WIND};
constexpr double ENV_IMPORT_PI = 3.14159265358979323846;
// An angle byte's unit, pi / 128, as the format fixes it (not the exact quotient): the angles read
// must match those of every other reader of the format to the last bit.
constexpr double ENV_IMPORT_ANGLE_UNIT = 0.0245436933;

// State passed between the import steps. names and rows point into the caller's dependency list
// and payload, so the context must not outlive either.
struct EnvImportContext
{
    uint32_t version = 0;
    unsigned stage = MAP_STAGE_STRIP;
    Environment* environment = nullptr;
    TArray<const char16_t*> names{64};
    unsigned rowCount[ENV_TABLES] = {};
    unsigned rowBytes[ENV_TABLES] = {};
    const uint8_t* rows[ENV_TABLES] = {};
    // Stays null until the global record has been read, which is how IEnvImportRegions knows it
    // may copy from it.
    EnvRecord* envGlobal = nullptr;
};

// Maps 0..255 to 0..0.996: 128 gives 0.5, and 1 is never reached.
float IByte256(uint8_t b)
{
    return (float)(b / 256.0);
}

void IColor3(uint8_t out[3], const uint8_t* p)
{
    memcpy(out, p, 3);
}

float ILeF32(const uint8_t* p)
{
    const uint32_t bits = LeLoad32(p);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// A name field: none, or an index below the name count.
bool IEnvImportName(const EnvImportContext* c, const uint8_t* p, const char16_t** out)
{
    const unsigned index = LeLoad16(p);
    if (index == ENV_NAME_NONE)
    {
        *out = nullptr;
        return true;
    }
    if (index >= c->names.Count())
    {
        LogMsg(LOG_ERROR, "Environment name index %u past the %u dependencies", index, c->names.Count());
        return false;
    }
    *out = c->names[index];
    return true;
}

// The ramp, cloud and outer cloud names of a sky row keep the record's name when none.
bool IEnvImportKeptName(const EnvImportContext* c, const uint8_t* p, const char16_t** out)
{
    // Leaves *out as the caller filled it. For a region that is the global record's name, because
    // its parameters start as a copy.
    if (LeLoad16(p) == ENV_NAME_NONE)
        return true;
    return IEnvImportName(c, p, out);
}

bool IEnvImportSky(const EnvImportContext* c, const uint8_t* row, EnvParams* e)
{
    e->skyOuterScale = IByte256(row[0]);
    if (!IEnvImportKeptName(c, row + 1, &e->skyRamp) || !IEnvImportKeptName(c, row + 3, &e->skyCloud) ||
        !IEnvImportKeptName(c, row + 5, &e->skyOuterCloud) || !IEnvImportName(c, row + 7, &e->sunTexture))
        return false;
    e->skyHazeDistance = IByte256(row[9]);
    // Unsigned 16-bit values centred on 32768: 0 gives -1, 32768 gives 0 and 65535 just under 1.
    e->skyScrollSpeed1 = (float)(LeLoad16(row + 10) / 32768.0 - 1);
    e->skyScrollSpeed2 = (float)(LeLoad16(row + 12) / 32768.0 - 1);
    e->sunSize = IByte256(row[14]);
    // The offset byte exists only in the 16-byte row; reading it from a 15-byte row would take the
    // first byte of whatever follows.
    e->skyHazeOffset = c->rowBytes[ENV_TABLE_SKY] >= 16 ? IByte256(row[15]) : 0.0f;
    return true;
}

bool IEnvImportWater(const EnvImportContext* c, const uint8_t* row, EnvParams* e)
{
    if (row[0] > 3)
    {
        LogMsg(LOG_ERROR, "Environment water mode %u out of range", row[0]);
        return false;
    }
    e->waterMode = row[0];
    e->waterReflectFlags = row[1] & 7u;
    e->waterLevel = ILeF32(row + 5);
    float* numbers[9] = {&e->waveAmplitude, &e->patternScale, &e->pattern2Scale, &e->patternSpeed, &e->waveScale,
                         &e->waveSpeed,     &e->fresnel,      &e->specular,      &e->reflectScale};
    // Nine consecutive floats fill bytes 9 to 44, so the order of the pointers above is the order
    // in the data.
    for (unsigned i = 0; i < 9; ++i)
        *numbers[i] = ILeF32(row + 9 + 4 * i);
    memcpy(e->absorption, row + 45, 4);
    memcpy(e->tint, row + 49, 4);
    return IEnvImportName(c, row + 53, &e->patternTexture) && IEnvImportName(c, row + 55, &e->perturbationTexture);
}

// Fills the groups of an environment row; false (the record incomplete) on a bad index.
bool IEnvImportParams(const EnvImportContext* c, const uint8_t* envRow, EnvParams* e)
{
    // Collects the groups the record sets itself. Index 0 sets no flag, though the values of row 0
    // are still loaded.
    uint32_t flags = 0;
    for (unsigned t = 0; t < ENV_TABLES; ++t)
    {
        const unsigned index = LeLoad16(envRow + 2 * t);
        // Even index 0 needs a row, so an empty table makes every record fail.
        if (index >= c->rowCount[t])
        {
            LogMsg(LOG_ERROR, "Environment row %u of table %u past its %u rows", index, t, c->rowCount[t]);
            return false;
        }
        if (index)
            flags |= s_tableGroup[t];
        // Steps by the context's row size rather than the constant table, because the sky row's
        // size depends on the version.
        const uint8_t* row = c->rows[t] + (size_t)index * c->rowBytes[t];
        switch (t)
        {
        case ENV_TABLE_CLOUDS:
            e->cloudOpacity = IByte256(row[0]);
            e->cloudFade = IByte256(row[1]);
            e->cloudHeight = (float)LeLoad32(row + 2);
            // Runs from 1 to just under 16; a byte of 128 gives 8.5.
            e->cloudTiling = (float)(1 + row[6] * 15.0 / 256.0);
            e->cloudSpeed = IByte256(row[7]);
            if (!IEnvImportName(c, row + 8, &e->cloudTexture))
                return false;
            break;
        case ENV_TABLE_POST:
            e->postBloom = IByte256(row[0]);
            e->postSaturation = IByte256(row[1]);
            e->postTintAmount = IByte256(row[2]);
            IColor3(e->postTintColor, row + 3);
            break;
        case ENV_TABLE_FOG:
            IColor3(e->fogColor, row);
            e->fogStart = (float)LeLoad32(row + 3);
            e->fogEnd = (float)LeLoad32(row + 7);
            // The two fog heights are signed, unlike the distances above; without the cast a
            // negative height would become a huge positive one.
            e->heightFogLow = (float)(int32_t)LeLoad32(row + 11);
            e->heightFogHigh = (float)(int32_t)LeLoad32(row + 15);
            break;
        case ENV_TABLE_LIGHT:
            IColor3(e->ambientColor, row);
            e->ambientIntensity = IByte256(row[3]);
            IColor3(e->sunColor, row + 4);
            e->sunIntensity = IByte256(row[7]);
            break;
        case ENV_TABLE_EXTRA:
            if (!IEnvImportName(c, row, &e->extraTexture))
                return false;
            break;
        case ENV_TABLE_SKY:
            if (!IEnvImportSky(c, row, e))
                return false;
            break;
        case ENV_TABLE_WATER:
            if (!IEnvImportWater(c, row, e))
                return false;
            break;
        case ENV_TABLE_WIND:
        {
            e->windYaw = (float)(row[0] * ENV_IMPORT_ANGLE_UNIT);
            double pitch = row[1] * ENV_IMPORT_ANGLE_UNIT;
            // Angles beyond a quarter turn wrap to negative ones: byte 192 reads as about 4.71 and
            // becomes -1.57.
            if (pitch > ENV_IMPORT_PI / 2)
                pitch -= 2 * ENV_IMPORT_PI;
            e->windPitch = (float)pitch;
            e->windGust = IByte256(row[2]);
            e->windSpeed = (float)(row[3] * (1000.0 / 256.0));
            break;
        }
        }
    }
    e->flags = flags;
    return true;
}

// Records where a table's rows lie without decoding them. The whole block is checked against the
// end first, so a row index below the count can later be read without another check.
bool IEnvImportTable(EnvImportContext* c, unsigned table, const uint8_t** cursor, const uint8_t* end)
{
    uint16_t count;
    if (!MsChunkReadTag(c->stage, cursor, end, table, nullptr) || !MsReadU16(cursor, end, &count))
        return false;
    // Widened to 64 bits before multiplying, so the size check sees the true product.
    const uint64_t bytes = (uint64_t)count * c->rowBytes[table];
    if (!MsFits(*cursor, end, bytes))
        return false;
    c->rows[table] = *cursor;
    c->rowCount[table] = count;
    *cursor += bytes;
    return true;
}

bool IEnvImportGlobal(EnvImportContext* c, const uint8_t** cursor, const uint8_t* end)
{
    if (!MsChunkReadTag(c->stage, cursor, end, ENV_TAG_GLOBAL, nullptr) || !MsFits(*cursor, end, ENV_ROW_BYTES + 1))
        return false;
    EnvRecord& global = c->environment->envGlobal;
    // Works on a copy: if a row is bad, the record keeps its old parameters and no names have been
    // acquired.
    EnvParams values = global.params;
    // Only the global row carries a sun angle; regions receive it through their copy of these
    // parameters.
    values.sunAngle = (float)((*cursor)[ENV_ROW_BYTES] * ENV_IMPORT_ANGLE_UNIT);
    if (!IEnvImportParams(c, *cursor, &values))
        return false;
    *cursor += ENV_ROW_BYTES + 1;
    // Acquire before release, so that a name both records share is never freed in between.
    EnvParamsAcquire(&values);
    EnvParamsRelease(&global.params);
    global.params = values;
    // Replaces the flags gathered from the rows: the global record counts as setting every group,
    // even those with index 0.
    global.params.flags = ENV_GROUP_ALL;
    global.tag = nullptr;
    c->envGlobal = &global;
    return true;
}

bool IEnvImportRegions(EnvImportContext* c, const uint8_t** cursor, const uint8_t* end)
{
    uint16_t count;
    if (!MsChunkReadTag(c->stage, cursor, end, ENV_TAG_REGIONS, nullptr) || !MsReadU16(cursor, end, &count))
        return false;
    if (!c->envGlobal)
        return false;
    Environment* env = c->environment;
    env->envArray.Reserve(count);
    for (unsigned i = 0; i < count; ++i)
    {
        if (!MsFits(*cursor, end, ENV_REGION_BYTES))
            return false;
        const uint8_t* p = *cursor;
        // Starting from the global record supplies what a region's row does not set, such as the
        // sun angle and sky names given as none.
        EnvParams values = c->envGlobal->params;
        values.x = (float)(int32_t)LeLoad32(p + 16);
        values.y = (float)(int32_t)LeLoad32(p + 20);
        const float inner = (float)LeLoad32(p + 24), outer = (float)LeLoad32(p + 28);
        // Kept squared: a radius of 300 is stored as 90000.
        values.innerRadiusSq = inner * inner;
        values.outerRadiusSq = outer * outer;
        if (!IEnvImportParams(c, p, &values))
            return false;
        *cursor += ENV_REGION_BYTES;
        EnvRecord* r = new EnvRecord;
        r->params = values;
        // Acquires through the record's own copy, and only once the row has been read, so a
        // rejected region has nothing to release.
        EnvParamsAcquire(&r->params);
        // Equals the region's place in envArray, the number that tags and polygons use.
        r->index = (int32_t)env->envArray.Count();
        env->envArray.Add(r);
    }
    return true;
}

bool IEnvImportTags(EnvImportContext* c, const uint8_t** cursor, const uint8_t* end)
{
    uint16_t count;
    if (!MsChunkReadTag(c->stage, cursor, end, ENV_TAG_TAGS, nullptr) || !MsReadU16(cursor, end, &count) ||
        !MsFits(*cursor, end, (uint64_t)count * ENV_TAG_BYTES))
        return false;
    Environment* env = c->environment;
    for (unsigned i = 0; i < count; ++i, *cursor += ENV_TAG_BYTES)
    {
        const uint8_t* p = *cursor;
        const unsigned index = LeLoad16(p + 2);
        EnvRecord* named = nullptr;
        // The none value is not an error here: it makes the tag name the global record, stored as
        // index -1.
        if (index == ENV_NAME_NONE)
            named = c->envGlobal;
        else if (index < env->envArray.Count())
            named = env->envArray[index];
        if (!named)
        {
            LogMsg(LOG_ERROR, "Environment tag names region %u of %u", index, env->envArray.Count());
            return false;
        }
        EnvTag* tag = new EnvTag;
        tag->tagId = LeLoad16(p);
        tag->SetValue(tag->tagId);
        tag->index = index == ENV_NAME_NONE ? -1 : (int32_t)index;
        tag->disabled = p[4] & 1u;
        // The hash is computed from tagId, so the id has to be set before the tag is added.
        env->tagHash.Add(tag, HashKey4Bytes(&tag->tagId));
        // If two tags name the same record, both are in the hash but the record points at the
        // later one.
        named->tag = tag;
    }
    return true;
}

bool IEnvImportPolygons(EnvImportContext* c, const uint8_t** cursor, const uint8_t* end)
{
    // The polygon block may be absent. The cursor then goes back to where it was, so that the end
    // tag is read from the same place.
    const uint8_t* start = *cursor;
    if (!MsChunkReadTag(c->stage, cursor, end, ENV_TAG_POLYGONS, nullptr))
    {
        *cursor = start;
        return true;
    }
    uint16_t count;
    if (!MsReadU16(cursor, end, &count))
        return false;
    Environment* env = c->environment;
    for (unsigned i = 0; i < count; ++i)
    {
        if (!MsFits(*cursor, end, 3))
            return false;
        const unsigned n = (*cursor)[0];
        const unsigned envIndex = LeLoad16(*cursor + 1);
        *cursor += 3;
        // The count of points is one byte, and each point is two 4-byte floats.
        if (!MsFits(*cursor, end, (uint64_t)n * 8))
            return false;
        if (envIndex >= env->envArray.Count())
        {
            LogMsg(LOG_ERROR, "Environment polygon names region %u of %u", envIndex, env->envArray.Count());
            return false;
        }
        // An empty polygon is refused before the centroid is taken, as it has no points to
        // average.
        if (!n)
        {
            LogMsg(LOG_ERROR, "Environment polygon of region %u has no points", envIndex);
            return false;
        }
        EnvRecord* r = env->envArray[envIndex];
        // Points are appended, so two polygons naming one region merge, and the centroid below is
        // taken over both.
        for (unsigned k = 0; k < n; ++k, *cursor += 8)
            r->polygon.Add({ILeF32(*cursor), ILeF32(*cursor + 4)});
        Vec2 mean;
        float largest;
        MathPointsCentroid(r->polygon, &mean, &largest);
        // The polygon overrides the centre and outer radius from the region's row; the inner
        // radius stays.
        r->params.x = mean.x;
        r->params.y = mean.y;
        r->params.outerRadiusSq = largest;
    }
    return true;
}

// Splits a list of zero-terminated strings that ends with an empty one. A name's position is the
// index the rows use; a null list gives no names, so any index but none is then refused.
void IEnvSplitNames(const char16_t* list, TArray<const char16_t*>* names)
{
    if (!list)
        return;
    while (*list)
    {
        names->Add(list);
        list += StrLen(list) + 1;
    }
}

} // namespace

Environment* EnvDataImport(unsigned bytes, const void* data, const char16_t* dependencies)
{
    Environment* env = new Environment;
    PartitionInit(&env->partition);
    EnvImportContext c;
    c.environment = env;
    IEnvSplitNames(dependencies, &c.names);
    for (unsigned t = 0; t < ENV_TABLES; ++t)
        c.rowBytes[t] = s_tableRowBytes[t];

    const uint8_t* cursor = (const uint8_t*)data;
    const uint8_t* end = cursor ? cursor + bytes : cursor;
    // The size test comes before the load, so the signature and version are read only when all 8
    // bytes are there.
    bool ok = cursor && bytes >= 8 && LeLoad32(cursor) == ENV_CHUNK_SIGNATURE;
    if (ok)
    {
        c.version = LeLoad32(cursor + 4);
        // Only the low half must match. A non-zero high half is accepted and means that sky rows
        // have the extra byte.
        ok = (c.version & 0xFFFF) == ENV_CHUNK_VERSION;
        cursor += 8;
    }
    if (ok && c.version >> 16)
        c.rowBytes[ENV_TABLE_SKY] = 16;
    // Tables must appear in the order of the enum; the first failure ends the loop and skips every
    // later step.
    for (unsigned t = 0; ok && t < ENV_TABLES; ++t)
        ok = IEnvImportTable(&c, t, &cursor, end);
    ok = ok && IEnvImportGlobal(&c, &cursor, end) && IEnvImportRegions(&c, &cursor, end) &&
         IEnvImportTags(&c, &cursor, end) && IEnvImportPolygons(&c, &cursor, end) &&
         MsChunkReadTag(c.stage, &cursor, end, ENV_TAG_END, nullptr);
    if (!ok)
    {
        LogMsg(LOG_ERROR, "Environment data rejected (%u bytes)", bytes);
        // Also disposes of the regions and tags read before the failure, so the caller never sees
        // a partial environment.
        IEnvFree(env);
        return nullptr;
    }
    return env;
}
