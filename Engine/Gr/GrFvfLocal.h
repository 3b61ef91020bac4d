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

// The wide kernel of a fast path's triple, where there is one (GrFvfWide.cpp): converts the
// first vertices and returns how many (0 when the triple has none or the build has no wide code);
// the caller converts the rest. The caller checks the processor.
unsigned IGrFvfConvertWide(GrFvf destFvf, GrFvf sourceFvf, uint32_t transform, uint8_t* dest,
                       const uint8_t* source, unsigned count, const GrMatrix* matrices);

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

// Four floats in one register; the columns of a matrix are kept this way so that a point is
// c0 x + c1 y + c2 z + c3, each lane summed in the same order as m[i][0] x + m[i][1] y +
// m[i][2] z + m[i][3].
typedef float GrFvfV4 __attribute__((vector_size(16)));
typedef double GrFvfV2d __attribute__((vector_size(16)));

struct GrFvfColumns
{
    GrFvfV4 c[4];
};

GR_FVF_INLINE void IGrFvfColumns(GrFvfColumns* out, const GrMatrix& m)
{
    for (unsigned k = 0; k < 4; ++k)
        out->c[k] = GrFvfV4{m.m[0][k], m.m[1][k], m.m[2][k], 0.0f};
}

typedef float GrFvfV2 __attribute__((vector_size(8)));

// Three floats in, three floats out, without passing through memory as a whole register.
GR_FVF_INLINE GrFvfV4 IGrFvfLoad3(const uint8_t* s)
{
    float x, y, z;
    std::memcpy(&x, s, 4);
    std::memcpy(&y, s + 4, 4);
    std::memcpy(&z, s + 8, 4);
    return GrFvfV4{x, y, z, 0.0f};
}

GR_FVF_INLINE void IGrFvfStore3(uint8_t* d, GrFvfV4 v)
{
    const GrFvfV2 xy = {v[0], v[1]};
    const float z = v[2];
    std::memcpy(d, &xy, 8);
    std::memcpy(d + 8, &z, 4);
}

GR_FVF_INLINE GrFvfV4 IGrFvfDirection(const uint8_t* s, const GrFvfColumns& m)
{
    float x, y, z;
    std::memcpy(&x, s, 4);
    std::memcpy(&y, s + 4, 4);
    std::memcpy(&z, s + 8, 4);
    return m.c[0] * x + m.c[1] * y + m.c[2] * z;
}

GR_FVF_INLINE void IGrFvfTransformPoint(uint8_t* d, const uint8_t* s, const GrFvfColumns& m)
{
    IGrFvfStore3(d, IGrFvfDirection(s, m) + m.c[3]);
}

// Each component as a byte: bits 15..22 of the single-precision value 1.5 + c * (2^20 - 1) / 2^21,
// the product and sum taken in double precision.
GR_FVF_INLINE uint32_t IGrFvfPackDirection(GrFvfV4 v)
{
    const GrFvfV2d k = {0.4999995231628418, 0.4999995231628418};
    const GrFvfV2d half = {1.5, 1.5};
    const GrFvfV2d xy = __builtin_convertvector((__attribute__((vector_size(8))) float){v[0], v[1]}, GrFvfV2d);
    const GrFvfV2d packedXy = half + k * xy;
    const float fx = (float)packedXy[0], fy = (float)packedXy[1];
    const float fz = (float)(1.5 + 0.4999995231628418 * (double)v[2]);
    uint32_t bx, by, bz;
    std::memcpy(&bx, &fx, 4);
    std::memcpy(&by, &fy, 4);
    std::memcpy(&bz, &fz, 4);
    return ((bx >> 15) & 0xFF) << 16 | ((by >> 15) & 0xFF) << 8 | ((bz >> 15) & 0xFF);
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

// The group matrix index of a source vertex: the first byte of its group field.
GR_FVF_INLINE unsigned IGrFvfGroupIndex(const uint8_t* s, GrFvf S)
{
    return (S & GR_FVF_GROUP) ? s[(S & GR_FVF_POSITION) ? 12 : 0] : 0;
}

// The formats of a conversion: fixed at compile time for the fast paths, read at run time for
// the generic path. The kernel below is written once against either.
template <GrFvf DEST, GrFvf SOURCE, bool TRANSFORM>
struct GrFvfFixedFormats
{
    static constexpr GrFvf D = DEST;
    static constexpr GrFvf S = SOURCE;
    static constexpr bool X = TRANSFORM;
};

struct GrFvfRuntimeFormats
{
    GrFvf D;
    GrFvf S;
    bool X;
};

// A direction field (normal, tangent or bitangent): copied, transformed or zero. Advances both
// cursors and returns the source field (null when the source lacks it).
template <typename F>
GR_FVF_INLINE const uint8_t* IGrFvfDirectionField(uint8_t*& d, const uint8_t*& s, const F& f,
                                                  uint32_t bit, const GrFvfColumns* m)
{
    const uint8_t* field = nullptr;
    if (f.D & bit)
    {
        if (!(f.S & bit))
            std::memset(d, 0, 12);
        else if (f.X)
            IGrFvfStore3(d, IGrFvfDirection(s, *m));
        else
            std::memcpy(d, s, 12);
        d += 12;
    }
    if (f.S & bit)
    {
        field = s;
        s += 12;
    }
    return field;
}

template <typename F, unsigned BYTES>
GR_FVF_INLINE void IGrFvfPlain(uint8_t*& d, const uint8_t*& s, const F& f, uint32_t bit)
{
    if (f.D & bit)
    {
        IGrFvfPlainField<BYTES>(d, s, f.S & bit);
        d += BYTES;
    }
    if (f.S & bit)
        s += BYTES;
}

template <typename F>
GR_FVF_INLINE void IGrFvfPackField(uint8_t*& d, const uint8_t* field, const F& f,
                                   const GrFvfColumns* m)
{
    const uint32_t word = IGrFvfPackDirection(f.X ? IGrFvfDirection(field, *m) : IGrFvfLoad3(field));
    std::memcpy(d, &word, 4);
    d += 4;
}

// Converts one vertex; m is the vertex's matrix in column form when transforming.
template <typename F>
GR_FVF_INLINE void IGrFvfConvertVertex(uint8_t* d, const uint8_t* s, const F& f, const GrFvfColumns* m)
{
    if (f.D & GR_FVF_POSITION)
    {
        if (!(f.S & GR_FVF_POSITION))
            std::memset(d, 0, 12);
        else if (f.X)
            IGrFvfTransformPoint(d, s, *m);
        else
            std::memcpy(d, s, 12);
        d += 12;
    }
    if (f.S & GR_FVF_POSITION)
        s += 12;

    IGrFvfPlain<F, 4>(d, s, f, GR_FVF_GROUP);
    const uint8_t* normal = IGrFvfDirectionField(d, s, f, GR_FVF_NORMAL, m);
    IGrFvfPlain<F, 4>(d, s, f, GR_FVF_DIFFUSE);
    const uint8_t* tangent = IGrFvfDirectionField(d, s, f, GR_FVF_TANGENT, m);
    const uint8_t* bitangent = IGrFvfDirectionField(d, s, f, GR_FVF_BITANGENT, m);

    if (f.D & GR_FVF_TANGENT_FRAME)
    {
        constexpr uint32_t NTB = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
        if (f.S & GR_FVF_TANGENT_FRAME)
        {
            std::memcpy(d, s, 12);
            d += 12;
        }
        else if ((f.S & NTB) == NTB)
        {
            IGrFvfPackField(d, normal, f, m);
            IGrFvfPackField(d, tangent, f, m);
            IGrFvfPackField(d, bitangent, f, m);
        }
        else
        {
            std::memset(d, 0, 12);
            d += 12;
        }
    }
    if (f.S & GR_FVF_TANGENT_FRAME)
        s += 12;

    IGrFvfPlain<F, 8>(d, s, f, GR_FVF_TEXCOORD0 << 0);
    IGrFvfPlain<F, 8>(d, s, f, GR_FVF_TEXCOORD0 << 1);
    IGrFvfPlain<F, 8>(d, s, f, GR_FVF_TEXCOORD0 << 2);
    IGrFvfPlain<F, 8>(d, s, f, GR_FVF_TEXCOORD0 << 3);
    IGrFvfPlain<F, 8>(d, s, f, GR_FVF_TEXCOORD0 << 4);
    IGrFvfPlain<F, 8>(d, s, f, GR_FVF_TEXCOORD0 << 5);
    IGrFvfPlain<F, 8>(d, s, f, GR_FVF_TEXCOORD0 << 6);
    IGrFvfPlain<F, 8>(d, s, f, GR_FVF_TEXCOORD0 << 7);
}
