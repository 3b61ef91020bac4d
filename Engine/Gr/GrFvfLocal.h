// Vertex formats, private: the per-vertex conversion kernel shared by the generic path and the
// fast paths, and the converter registry.
//
// The fast paths are the kernel instantiated with constant formats: every field test and offset
// folds away and each leaves a fixed sequence of loads, stores and products per vertex. Sharing
// one kernel is what keeps them equal to the generic path, bit for bit.
#pragma once

#include "Engine/Gr/GrFvf.h"

#include "Base/Rtl/Hash.h"

#include <cstring>

#define GR_FVF_INLINE inline __attribute__((always_inline))

struct GrFvfKey
{
    GrFvf destFvf;
    GrFvf sourceFvf;
    uint32_t transform;

    bool operator==(const GrFvfKey& other) const
    {
        return destFvf == other.destFvf && sourceFvf == other.sourceFvf &&
               transform == other.transform;
    }
};

constexpr uint32_t GrFvfHashKey(GrFvf destFvf, GrFvf sourceFvf, uint32_t transform)
{
    return (destFvf >> 4) ^ (sourceFvf << 1) ^ transform ^ destFvf;
}

// A registered fast path for one (dest, source, transform) triple.
class CGrFvfConverter : public GrFvfKey
{
public:
    // Asserts that a non-transforming converter from a grouped source keeps the group.
    CGrFvfConverter(GrFvf destFvf, GrFvf sourceFvf, uint32_t transform);
    virtual ~CGrFvfConverter() = default;
    CGrFvfConverter(const CGrFvfConverter&) = delete;
    CGrFvfConverter& operator=(const CGrFvfConverter&) = delete;

    // Writes count vertices from dest on; asserts that it stopped exactly at destTerm.
    virtual void Convert(uint8_t* dest, uint8_t* destTerm, const uint8_t* source, unsigned count,
                         const GrMatrix* matrices) const = 0;

    uint32_t m_hashKey;
    THashLink m_link;
};

using GrFvfConverterHash = THash<CGrFvfConverter, GrFvfKey>;

// Adds the fast paths to the registry in their fixed order (GrFvfConverters.cpp).
void IGrFvfRegisterConverters(GrFvfConverterHash* hash);

constexpr unsigned GrFvfStrideOf(GrFvf fvf)
{
    unsigned bytes = 0;
    if (fvf & GR_FVF_POSITION)
        bytes += 12;
    if (fvf & GR_FVF_GROUP)
        bytes += 4;
    if (fvf & GR_FVF_NORMAL)
        bytes += 12;
    if (fvf & GR_FVF_DIFFUSE)
        bytes += 4;
    if (fvf & GR_FVF_TANGENT)
        bytes += 12;
    if (fvf & GR_FVF_BITANGENT)
        bytes += 12;
    if (fvf & GR_FVF_TANGENT_FRAME)
        bytes += 12;
    for (unsigned k = 0; k < 8; ++k)
        if (fvf & (GR_FVF_TEXCOORD0 << k))
            bytes += 8;
    return bytes;
}

// ---- The kernel ------------------------------------------------------------------------------

GR_FVF_INLINE void IGrFvfTransformPoint(uint8_t* d, const uint8_t* s, const GrMatrix& m)
{
    float p[3], r[3];
    std::memcpy(p, s, 12);
    for (unsigned i = 0; i < 3; ++i)
        r[i] = m.m[i][0] * p[0] + m.m[i][1] * p[1] + m.m[i][2] * p[2] + m.m[i][3];
    std::memcpy(d, r, 12);
}

GR_FVF_INLINE void IGrFvfTransformDirection(float* r, const uint8_t* s, const GrMatrix& m)
{
    float v[3];
    std::memcpy(v, s, 12);
    for (unsigned i = 0; i < 3; ++i)
        r[i] = m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2];
}

// One component as a byte: bits 15..22 of the single-precision value 1.5 + c * (2^20 - 1) / 2^21,
// the product and sum taken in double precision.
GR_FVF_INLINE uint32_t IGrFvfPackComponent(float c)
{
    const float f = (float)(1.5 + 0.4999995231628418 * (double)c);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return (bits >> 15) & 0xFF;
}

GR_FVF_INLINE uint32_t IGrFvfPackDirection(const float* v)
{
    return (IGrFvfPackComponent(v[0]) << 16) | (IGrFvfPackComponent(v[1]) << 8) |
           IGrFvfPackComponent(v[2]);
}

// A direction field of the destination (normal, tangent or bitangent): copied, transformed or
// zero.
GR_FVF_INLINE void IGrFvfDirectionField(uint8_t* d, const uint8_t* s, bool inSource, bool transform,
                                        const GrMatrix* m)
{
    if (!inSource)
        std::memset(d, 0, 12);
    else if (transform)
    {
        float r[3];
        IGrFvfTransformDirection(r, s, *m);
        std::memcpy(d, r, 12);
    }
    else
        std::memcpy(d, s, 12);
}

// A plain field of the destination: copied when the source has it, else zero.
template <unsigned BYTES>
GR_FVF_INLINE void IGrFvfPlainField(uint8_t* d, const uint8_t* s, bool inSource)
{
    if (inSource)
        std::memcpy(d, s, BYTES);
    else
        std::memset(d, 0, BYTES);
}

// Converts one vertex. With constant formats every test folds; the generic path calls it with
// the formats of the call.
GR_FVF_INLINE void IGrFvfConvertVertex(uint8_t* d, const uint8_t* s, GrFvf D, GrFvf S, bool X,
                                       const GrMatrix* matrices)
{
    const GrMatrix* m = nullptr;
    if (X)
    {
        unsigned index = 0;
        if (S & GR_FVF_GROUP)
            index = s[(S & GR_FVF_POSITION) ? 12 : 0];
        m = &matrices[index];
    }

    if (D & GR_FVF_POSITION)
    {
        if (!(S & GR_FVF_POSITION))
            std::memset(d, 0, 12);
        else if (X)
            IGrFvfTransformPoint(d, s, *m);
        else
            std::memcpy(d, s, 12);
        d += 12;
    }
    if (S & GR_FVF_POSITION)
        s += 12;

    if (D & GR_FVF_GROUP)
    {
        IGrFvfPlainField<4>(d, s, S & GR_FVF_GROUP);
        d += 4;
    }
    if (S & GR_FVF_GROUP)
        s += 4;

    const uint8_t* sourceDirections[3] = {};
    const uint32_t directionBits[3] = {GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT};
    for (unsigned k = 0; k < 3; ++k)
    {
        const uint32_t bit = directionBits[k];
        if (D & bit)
        {
            IGrFvfDirectionField(d, s, S & bit, X, m);
            d += 12;
        }
        if (S & bit)
        {
            sourceDirections[k] = s;
            s += 12;
        }
        if (k == 0)
        {
            // Diffuse sits between the normal and the tangent.
            if (D & GR_FVF_DIFFUSE)
            {
                IGrFvfPlainField<4>(d, s, S & GR_FVF_DIFFUSE);
                d += 4;
            }
            if (S & GR_FVF_DIFFUSE)
                s += 4;
        }
    }

    if (D & GR_FVF_TANGENT_FRAME)
    {
        constexpr uint32_t NTB = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
        if (S & GR_FVF_TANGENT_FRAME)
            std::memcpy(d, s, 12);
        else if ((S & NTB) == NTB)
        {
            uint32_t words[3];
            for (unsigned k = 0; k < 3; ++k)
            {
                float v[3];
                if (X)
                    IGrFvfTransformDirection(v, sourceDirections[k], *m);
                else
                    std::memcpy(v, sourceDirections[k], 12);
                words[k] = IGrFvfPackDirection(v);
            }
            std::memcpy(d, words, 12);
        }
        else
            std::memset(d, 0, 12);
        d += 12;
    }
    if (S & GR_FVF_TANGENT_FRAME)
        s += 12;

    for (unsigned k = 0; k < 8; ++k)
    {
        const uint32_t bit = GR_FVF_TEXCOORD0 << k;
        if (D & bit)
        {
            IGrFvfPlainField<8>(d, s, S & bit);
            d += 8;
        }
        if (S & bit)
            s += 8;
    }
}
