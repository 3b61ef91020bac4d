// File vertex formats, variable-length codes and the damage checksum of model files.
#include "Engine/Model/MdlFile.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"

#include <cmath>
#include <cstring>

// The low four bits stay, the texture bits move up by four, and tangent and bitangent move down by
// eight: 0x1015 becomes 0x115.
uint32_t MdlFvfToGr(uint32_t fileFvf)
{
    return ((fileFvf & 0xFF0) << 4) | ((fileFvf >> 8) & 0x30) | (fileFvf & 0xF);
}

void MdlFvfForGeoset(bool normals, bool tangents, bool bitangents, bool forceGroup, unsigned setCount,
                     unsigned groupCount, uint32_t* fileFvf, unsigned* stride)
{
    ASSERT(setCount <= 8);
    // Two sets give 0x30, the bits of sets 0 and 1. The additions below use bits not yet set, so
    // += acts as an or.
    uint32_t fvf = ((1u << setCount) - 1) * MDL_FVF_TEXCOORD0;
    fvf += normals ? MDL_FVF_POSITION | MDL_FVF_NORMAL : MDL_FVF_POSITION;
    if (tangents)
        fvf += MDL_FVF_TANGENT;
    if (bitangents)
        fvf += MDL_FVF_BITANGENT;
    if (forceGroup || groupCount > 1)
        fvf += MDL_FVF_GROUP;
    *fileFvf = fvf;
    *stride = GrFvfGetStride(MdlFvfToGr(fvf));
}

namespace
{

void IMdlFvfCopy(uint8_t* dest, unsigned stride, unsigned count, unsigned offset, const float* source,
                 unsigned floats)
{
    const unsigned size = floats * 4;
    ASSERT_TEXT(offset + size <= stride, "destOffset + sourceSize <= destStride");
    for (unsigned v = 0; v < count; ++v)
        std::memcpy(dest + (size_t)v * stride + offset, source + (size_t)v * floats, size);
}

} // namespace

// A field's offset is the stride of a format holding just the fields before it, so the masks must
// follow the order position, group, normal, diffuse, tangent, bitangent, texture sets.
void MdlFvfAssemble(void* dest, uint32_t grFvf, unsigned stride, unsigned vertexCount,
                    const float* positions, const float* normals, const float* tangents,
                    const float* bitangents, const float* const* texCoords, unsigned groupCount,
                    const uint32_t* groupVertexCounts)
{
    uint8_t* out = (uint8_t*)dest;
    if (grFvf & GR_FVF_POSITION)
        IMdlFvfCopy(out, stride, vertexCount, 0, positions, 3);
    if (grFvf & GR_FVF_NORMAL)
        IMdlFvfCopy(out, stride, vertexCount, GrFvfGetStride(grFvf & 0x3), normals, 3);
    if (grFvf & GR_FVF_TEXCOORD0)
    {
        const unsigned base = GrFvfGetStride(grFvf & 0xFF);
        // Stops at the first set the format lacks, so sets have to be numbered from 0 without
        // gaps.
        for (unsigned k = 0; k < 8 && (grFvf & (GR_FVF_TEXCOORD0 << k)); ++k)
            IMdlFvfCopy(out, stride, vertexCount, base + 8 * k, texCoords[k], 2);
    }
    // Without a tangent array the field keeps its place and its old bytes.
    if ((grFvf & GR_FVF_TANGENT) && tangents)
        IMdlFvfCopy(out, stride, vertexCount, GrFvfGetStride(grFvf & 0xF), tangents, 3);
    if ((grFvf & GR_FVF_BITANGENT) && bitangents)
        IMdlFvfCopy(out, stride, vertexCount, GrFvfGetStride(grFvf & 0x1F), bitangents, 3);
    if (grFvf & GR_FVF_GROUP)
    {
        const unsigned offset = GrFvfGetStride(grFvf & 0x1);
        ASSERT_TEXT(offset + 4 <= stride, "destOffset + sourceSize <= destStride");
        unsigned index = 0;
        // Counts {2, 3} write 0, 0, 1, 1, 1; both loops stop at vertexCount when the counts add up
        // to more.
        for (uint32_t g = 0; g < groupCount && index < vertexCount; ++g)
            for (uint32_t n = 0; n < groupVertexCounts[g] && index < vertexCount; ++n, ++index)
                std::memcpy(out + (size_t)index * stride + offset, &g, 4);
    }
}

bool MdlFvfTexCoordsMatch(uint32_t grFvf, unsigned stride, const void* a, const void* b)
{
    ASSERT_TEXT(GR_FVF_TEXCOORDS(8) & grFvf, "GR_FVF_TEXCOORDS(8) & grFvf");
    const uint8_t* pa = (const uint8_t*)a;
    const uint8_t* pb = (const uint8_t*)b;
    // Walks 8-byte pairs to the end of the vertex, which relies on texture coordinates being the
    // last fields.
    for (unsigned offset = GrFvfGetStride(grFvf & 0xFF); offset + 8 <= stride; offset += 8)
    {
        float ua, va, ub, vb;
        std::memcpy(&ua, pa + offset, 4);
        std::memcpy(&va, pa + offset + 4, 4);
        std::memcpy(&ub, pb + offset, 4);
        std::memcpy(&vb, pb + offset + 4, 4);
        // Written as a negated <= so that a NaN difference counts as a mismatch.
        if (!(std::fabs(ua - ub) <= 0.00390625f) || !(std::fabs(va - vb) <= 0.00390625f))
            return false;
    }
    return true;
}

// The first byte has six magnitude bits, 0x40 to subtract and 0x80 for more; the second adds seven
// bits and the third three, 16 in all. Bytes 0xC1 0x02 mean minus 129, so 200 becomes 71. On
// failure neither the cursor nor the output changes.
bool ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* out,
                                uint16_t previous)
{
    const uint8_t* p = *cursor;
    const auto fail = [](int level)
    {
        LogMsg(LOG_ERROR, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
        return false;
    };
    if (p >= end)
        return fail(0);
    const uint8_t b0 = *p++;
    uint32_t magnitude = b0 & 0x3F;
    if (b0 & 0x80)
    {
        if (p >= end)
            return fail(1);
        const uint8_t b1 = *p++;
        magnitude |= (uint32_t)(b1 & 0x7F) << 6;
        if (b1 & 0x80)
        {
            if (p >= end)
                return fail(2);
            const uint8_t b2 = *p++;
            if (b2 & 0xF8)
                return fail(3);
            magnitude |= (uint32_t)b2 << 13;
        }
    }
    *out = (uint16_t)((b0 & 0x40) ? previous - magnitude : previous + magnitude);
    *cursor = p;
    return true;
}

// The first byte is laid out as in the signed decoder, but here 0x40 means add. Three more bytes
// of seven bits and one of five fill up 32 bits. Bytes 0x4A 0x07 0x41 decode to 10, 13, 17 from
// the predictions 0, 20 and 16. On failure both cursors stay put, though values already decoded
// have been written.
bool ExpandUnsignedDeltaDeltaVLEToDword(uint32_t** out, const uint8_t** cursor, const uint8_t* end,
                                        unsigned count)
{
    const uint8_t* p = *cursor;
    uint32_t* dest = *out;
    uint32_t last1 = 0, last2 = 0;
    const auto fail = [](int level)
    {
        LogMsg(LOG_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
        return false;
    };
    for (unsigned i = 0; i < count; ++i)
    {
        if (p >= end)
            return false;
        const uint8_t b0 = *p++;
        uint32_t magnitude = b0 & 0x3F;
        uint8_t more = b0 & 0x80;
        for (unsigned k = 1; k <= 3 && more; ++k)
        {
            if (p >= end)
                return fail((int)k - 1);
            const uint8_t b = *p++;
            magnitude |= (uint32_t)(b & 0x7F) << (6 + 7 * (k - 1));
            more = b & 0x80;
        }
        if (more)
        {
            if (p >= end)
                return fail(3);
            const uint8_t b4 = *p++;
            if (b4 & 0xE0)
                return fail(4);
            magnitude |= (uint32_t)b4 << 27;
        }
        // The last value plus the last step; the check below keeps that step from being negative.
        const uint32_t predicted = last1 + (last1 - last2);
        const uint32_t value = (b0 & 0x40) ? predicted + magnitude : predicted - magnitude;
        if (value < last1)
        {
            LogMsg(LOG_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value,
                   last1, last2, magnitude);
            return fail(5);
        }
        dest[i] = value;
        last2 = last1;
        last1 = value;
    }
    *out = dest + count;
    *cursor = p;
    return true;
}

// Each round mixes in one byte and doubles in 32-bit arithmetic, so byte order matters; zero bytes
// of input return the start value.
uint32_t MdlDamageChecksum(const void* data, unsigned bytes)
{
    const uint8_t* p = (const uint8_t*)data;
    uint32_t h = 0xA20B56F5;
    for (unsigned i = 0; i < bytes; ++i)
        h = (h ^ ((uint32_t)p[i] * 4) ^ p[i]) * 2;
    return h;
}
