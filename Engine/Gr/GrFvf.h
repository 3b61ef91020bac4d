// Vertex formats: the layout of every vertex buffer of the graphics core, and conversion of
// vertex arrays between layouts, optionally transforming positions and directions on the way
// (software skinning, baking geometry into one space).
//
// A GrFvf is a 32-bit set of field bits. Fields sit in the order of the bits below, packed with
// no padding: position (3 floats), group (u32; the converters read its first byte), normal
// (3 floats), diffuse (u32, copied whole), tangent, bitangent (3 floats each), tangent frame
// (three packed direction words: normal, tangent, bitangent), then texture-coordinate sets 0 to 7
// (2 floats each). Bit 7 adds nothing; bits 16 to 31 are ignored. Texture sets are contiguous
// from set 0 in every valid format.
//
// A packed direction word holds a unit vector as bytes: x in bits 16-23, y in bits 8-15, z in
// bits 0-7 (-1 -> 0, 0 -> 128, 1 -> 255).
//
// Conversion takes a registered fast path when one exists for the exact (dest, source, transform)
// triple, else the generic per-field path; both give identical bytes. With a transform, vertex v
// uses matrices[group index of v] when the source has a group, else matrices[0]; directions are
// multiplied by the 3x3 part and not renormalised; an existing tangent frame is copied as it is.
// Fields only in the destination are written as zero (a tangent frame is packed from the source's
// normal, tangent and bitangent when it has all three).
//
// No state beyond the fast-path registry, which is filled once on first use and only read after;
// every call may come from any thread and touches only the caller's buffers. Strides are four
// table lookups; identical formats without transform are one block copy.
#pragma once

#include "Engine/Gr/GrMatrix.h"

using GrFvf = uint32_t;

enum : uint32_t
{
    GR_FVF_POSITION = 0x0001,
    GR_FVF_GROUP = 0x0002,
    GR_FVF_NORMAL = 0x0004,
    GR_FVF_DIFFUSE = 0x0008,
    GR_FVF_TANGENT = 0x0010,
    GR_FVF_BITANGENT = 0x0020,
    GR_FVF_TANGENT_FRAME = 0x0040,
    GR_FVF_TEXCOORD0 = 0x0100, // set k is GR_FVF_TEXCOORD0 << k
};

// The vertex of GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0 (0x109, 24 bytes): position,
// ARGB colour, one texture coordinate pair; billboards, domes, discs and strips are made of it.
constexpr uint32_t GR_FVF_COLOR_UV = 0x109;
struct GrVertexColorUv
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GrVertexColorUv) == 24);

// The bits of texture sets 0 to n-1; GR_FVF_TEXCOORDS(8) tests for any set.
#define GR_FVF_TEXCOORDS(n) ((((uint32_t)1 << (n)) - 1) << 8)
// Sets up to the highest texture bit; 0 without texture coordinates.
#define GR_FVF_TEXCOORD_COUNT(fvf) GrFvfGetTexCoordCount(fvf)

constexpr unsigned GrFvfGetTexCoordCount(GrFvf fvf)
{
    const uint32_t bits = fvf & 0xFF00;
    return bits ? (unsigned)(31 - __builtin_clz(bits)) - 7 : 0;
}

unsigned GrFvfGetStride(GrFvf fvf);

// Writes count vertices of destFvf from vertex destIndex of dest on, read from count vertices of
// sourceFvf. Without transform, a grouped source going to a format without a group is transformed
// all the same (the group matrices are applied whenever the group index is dropped). A transform
// into a format with a group asserts. matrices may be null when nothing is transformed.
void ConvertFvf(void* dest, unsigned destIndex, GrFvf destFvf, const void* source, GrFvf sourceFvf,
                unsigned count, const GrMatrix* matrices, int transform);
// ConvertFvf with destIndex 0 and transform 0: the back ends' entry (callback table slot 15).
void DdiConvertFvf(void* dest, GrFvf destFvf, const void* source, GrFvf sourceFvf, unsigned count,
                   const GrMatrix* matrices);
// The generic per-field conversion alone, without the fast-path lookup or the block copy; the
// reference that every fast path equals (tests and benchmarks).
void GrFvfConvertGeneric(void* dest, GrFvf destFvf, const void* source, GrFvf sourceFvf,
                         unsigned count, const GrMatrix* matrices, int transform);
// Whether a fast path is registered for exactly this triple.
bool GrFvfHasFastPath(GrFvf destFvf, GrFvf sourceFvf, int transform);
// Limits the fast paths to vectors of at most bits (0: the portable kernels only; 512: AVX-512
// kernels where the processor has them, the default) and returns the width now in use.
// Tests and benchmarks only.
unsigned GrFvfSetWidthForTests(unsigned bits);

// Position, the first texCoordCount sets, a normal when asked and a group when groupCount > 1.
void GrFvfMake(int hasNormal, unsigned texCoordCount, unsigned groupCount, GrFvf* fvf,
               unsigned* stride);

// Transforms texture set texCoord of count vertices from firstVertex on, in place: flags 0 adds
// the translation (m[0][3], m[1][3]) only, flags exactly GR_MATRIX_SCALE scales and translates,
// anything else applies the full 2x2 part. Asserts that the set exists.
void GrFvfTransformTexCoords(void* vertices, unsigned firstVertex, GrFvf fvf, unsigned texCoord,
                             unsigned count, const GrMatrix* m);

// out[i] = plane . position of vertex i; the plane is planes[group word of the vertex] (four
// floats each) when the format has a group, else the first (callback table slot 14).
void DdiFvfPlaneDistances(float* out, const void* vertices, GrFvf fvf, unsigned count,
                          const float* planes);
