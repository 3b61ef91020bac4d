/*
 * Checks vertex format conversion by comparing output bytes, and covers strides, packed tangent
 * frames, group matrices, texture coordinate transforms and plane distances. RandomVertices builds
 * source bytes in the field order that the expected offsets rely on, and Word and Float read
 * results back by those offsets. The fastPaths table drives two comparisons with
 * GrFvfConvertGeneric: one at a shifted destination index, one repeated over kernel widths and
 * vertex counts. The other tests use small hand-made inputs whose results can be worked out on
 * paper. The kernel width outlives a call, so the test that changes it sets it again at its end.
 */
#include "Engine/Gr/GrFvf.h"

#include "Tests/Support/Gr/GrTestMath.h"
#include "Tests/Support/TestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// Fixed, so that a failure repeats with the same vertices and matrices; the width test adds 1 to
// get a different stream.
constexpr uint32_t FVF_SEED = 0x12345678;

constexpr GrFvf P = GR_FVF_POSITION, G = GR_FVF_GROUP, N = GR_FVF_NORMAL, D = GR_FVF_DIFFUSE,
                T = GR_FVF_TANGENT, B = GR_FVF_BITANGENT, F = GR_FVF_TANGENT_FRAME;
// Each texture set has its own bit from 0x100 upward, and n sets use the lowest n bits: three sets
// are 0x100 + 0x200 + 0x400 = 0x700.
constexpr GrFvf UV1 = 0x100, UV2 = 0x300, UV3 = 0x700, UV4 = 0xF00;

// Fills vertices of a format with random floats; group words get an index below groups with the
// upper bytes zero, diffuse and frame words random bits.
std::vector<uint8_t> RandomVertices(TestRng& rng, GrFvf fvf, unsigned count, unsigned groups)
{
    // The buffer is sized by the engine's stride, while the code below advances by its own field
    // sizes with no bounds check. The two must agree, or the writes run past the end.
    std::vector<uint8_t> bytes((size_t)GrFvfGetStride(fvf) * count);
    uint8_t* p = bytes.data();
    auto floats = [&](int n) {
        for (int i = 0; i < n; ++i, p += 4)
        {
            const float f = rng.Range(-1.5f, 1.5f);
            std::memcpy(p, &f, 4);
        }
    };
    auto word = [&](uint32_t w) {
        std::memcpy(p, &w, 4);
        p += 4;
    };
    // The order of these tests is the memory layout. A vertex of P | G | N | UV1 has its position
    // at 0, group at 12, normal at 16 and texture set at 28, 36 bytes in all.
    for (unsigned v = 0; v < count; ++v)
    {
        if (fvf & P)
            floats(3);
        // The group word later indexes the matrix array, so it must stay below groups, and groups
        // must not be 0.
        if (fvf & G)
            word(rng.Next() % groups);
        if (fvf & N)
            floats(3);
        if (fvf & D)
            word(rng.Next());
        if (fvf & T)
            floats(3);
        if (fvf & B)
            floats(3);
        // A packed frame takes three words, one per vector, with the top byte left zero as Pack
        // leaves it.
        if (fvf & F)
            for (int i = 0; i < 3; ++i)
                word(rng.Next() & 0xFFFFFF);
        for (int k = 0; k < 8; ++k)
            if (fvf & (0x100u << k))
                floats(2);
    }
    return bytes;
}

// Copies the bytes out instead of casting the pointer, since a vertex field has no guaranteed
// alignment in a byte buffer. The caller keeps offset + 4 within the buffer.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t w;
    std::memcpy(&w, bytes.data() + offset, 4);
    return w;
}

float Float(const std::vector<uint8_t>& bytes, size_t offset)
{
    float f;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
}

// The expected packed word of a unit vector: floor(128 + 127.99988 c) per component.
uint32_t Pack(float x, float y, float z)
{
    // The factor just under 128 keeps 1 inside a byte: c = 1 gives floor(255.99988) = 255, c = 0
    // gives 128 and c = -1 gives floor(0.00012) = 0. With a full 128, c = 1 would give 256 and
    // spill into the next component.
    auto byte = [](float c) { return (uint32_t)std::floor(128.0 + 127.99988 * c); };
    return byte(x) << 16 | byte(y) << 8 | byte(z);
}

struct Triple
{
    // Formats and transform flag as passed to ConvertFvf. Entries that drop the source's group
    // word are listed with transform 1, because the group matrices must then be applied; entries
    // that keep it have 0.
    GrFvf dest, source;
    int transform;
};
// Every registered fast path.
const Triple fastPaths[] = {
    {P, P | N, 0},         {P | N, P, 0},         {P | N, P | G | N, 1},
    {P | UV1, P | N | UV1, 0}, {P | N | UV1, P | UV1, 0}, {P | N | UV1, P | N | UV1, 1},
    {P | UV1, P | G | UV1, 1}, {P | N | UV1, P | G | N | UV1, 1},
    {P | UV2, P | N | UV2, 0}, {P | N | UV2, P | UV2, 0}, {P | N | UV2, P | N | UV2, 1},
    {P | N | UV2, P | G | N | UV2, 1},
    {P | UV3, P | N | UV3, 0}, {P | N | UV3, P | UV3, 0}, {P | N | UV3, P | N | UV3, 1},
    {P | N | UV3, P | G | N | UV3, 1},
    {P | UV4, P | N | UV4, 0}, {P | N | UV4, P | UV4, 0}, {P | N | UV4, P | N | UV4, 1},
    {P | N | UV4, P | G | N | UV4, 1},
    {P | N, P | N | UV1, 0}, {P | N, P | N | UV2, 0}, {P | N, P | N | UV3, 0},
    {P | N, P | N | UV4, 0}, {P | N, P | G | N | UV1, 1}, {P | N, P | G | N | UV2, 1},
    {P | N, P | G | N | UV3, 1}, {P | N, P | G | N | UV4, 1},
    {P | N | UV3, P | N | UV1, 0}, {P | N | UV3, P | N | UV2, 0}, {P | N | UV1, P | N | UV2, 0},
    {P | N | UV3, P | N | UV1, 1}, {P | N | UV3, P | N | UV2, 1}, {P | N | UV1, P | N | UV2, 1},
    {P | F | UV1, P | N | T | B | UV1, 0}, {P | F | UV2, P | N | T | B | UV2, 0},
    {P | F | UV2, P | G | N | T | B | UV2, 1}, {P | G | F | UV2, P | G | N | T | B | UV2, 0},
    {P | F | UV3, P | N | T | B | UV3, 0}, {P | F | UV3, P | G | N | T | B | UV3, 1},
    {P | G | F | UV3, P | G | N | T | B | UV3, 0}, {P | F | UV4, P | G | N | T | B | UV4, 1},
    {P | G | F | UV4, P | G | N | T | B | UV4, 0}, {P | F | UV4, P | N | T | B | UV4, 0},
};
} // namespace

TEST(GrFvf, StridesAndMadeFormats)
{
    // 0x105 is position, normal and one texture set: 12 + 12 + 8 = 32 bytes.
    EXPECT_EQ(GrFvfGetStride(0x105), 32u);
    EXPECT_EQ(GrFvfGetStride(0x0F37), 84u);
    // Bit 0x80 stands for no field and adds nothing; the next check shows that bits above the low
    // 16 are ignored as well.
    EXPECT_EQ(GrFvfGetStride(0x80), 0u);
    EXPECT_EQ(GrFvfGetStride(0xFFFF0105), 32u);
    EXPECT_EQ(GrFvfGetStride(0xFF7F), 12 + 4 + 12 + 4 + 12 + 12 + 12 + 64u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0F05), 4u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0005), 0u);
    EXPECT_EQ(GR_FVF_TEXCOORDS(8), 0xFF00u);

    GrFvf fvf;
    unsigned stride;
    // A third argument of 1 adds no group word, so two sets give 12 + 16 = 28 bytes. The call with
    // 3 below does add it: 12 + 4 + 12 + 8 = 36.
    GrFvfMake(0, 2, 1, &fvf, &stride);
    EXPECT_EQ(fvf, 0x301u);
    EXPECT_EQ(stride, 28u);
    GrFvfMake(1, 1, 3, &fvf, &stride);
    EXPECT_EQ(fvf, 0x107u);
    EXPECT_EQ(stride, 36u);
}

TEST(GrFvf, EveryFastPathEqualsTheGenericPath)
{
    // Ties the table to a known size, so an entry lost or added by mistake is noticed. Change the
    // number together with the table.
    ASSERT_EQ(std::size(fastPaths), 44u);

    TestRng rng(FVF_SEED);
    // 97 is prime, so kernels that take several vertices at a time are left with a remainder. The
    // nonzero destIndex checks that the output offset is counted in destination strides.
    const unsigned count = 97, groups = 5, destIndex = 3;
    const std::vector<GrMatrix> matrices =
        RandomMatrices(rng, groups, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
    for (const Triple& t : fastPaths)
    {
        SCOPED_TRACE(testing::Message() << std::hex << "dest 0x" << t.dest << " source 0x" << t.source
                                        << " transform " << t.transform);
        // Without this, ConvertFvf might fall back to the generic path and the comparison below
        // would prove nothing.
        EXPECT_TRUE(GrFvfHasFastPath(t.dest, t.source, t.transform));
        const std::vector<uint8_t> source = RandomVertices(rng, t.source, count, groups);
        const size_t destStride = GrFvfGetStride(t.dest);
        // Room for three vertices before the written range and one after it, which serve as guard
        // bytes.
        std::vector<uint8_t> fast((count + destIndex + 1) * destStride, 0xCD);
        // The fill differs from the one above, so a byte that both paths fail to write still shows
        // up as a mismatch.
        std::vector<uint8_t> generic(count * destStride, 0xEE);
        ConvertFvf(fast.data(), destIndex, t.dest, source.data(), t.source, count, matrices.data(),
                   t.transform);
        GrFvfConvertGeneric(generic.data(), t.dest, source.data(), t.source, count,
                            matrices.data(), t.transform);
        EXPECT_EQ(std::memcmp(fast.data() + destIndex * destStride, generic.data(), generic.size()), 0);
        // Nothing outside the destination range is touched.
        EXPECT_EQ(fast[destIndex * destStride - 1], 0xCD);
        EXPECT_EQ(fast[(count + destIndex) * destStride], 0xCD);
    }
}

TEST(GrFvf, GenericPathFillsCopiesAndTransformsFields)
{
    // Position and diffuse copied, a normal the source lacks is zero.
    const float pd[4] = {1, 2, 3, 0};
    std::vector<uint8_t> source(16);
    std::memcpy(source.data(), pd, 12);
    const uint32_t colour = 0x80FF2010;
    std::memcpy(source.data() + 12, &colour, 4);
    // Makes sure the call below takes the generic path.
    EXPECT_FALSE(GrFvfHasFastPath(P | N | D, P | D, 0));
    // The nonzero fill proves that the missing normal is written as zero and not just left alone.
    // The destination has its position at 0, normal at 12 and diffuse at 24.
    std::vector<uint8_t> dest(GrFvfGetStride(P | N | D), 0xAA);
    ConvertFvf(dest.data(), 0, P | N | D, source.data(), P | D, 1, nullptr, 0);
    EXPECT_EQ(Float(dest, 0), 1.0f);
    EXPECT_EQ(Float(dest, 8), 3.0f);
    EXPECT_EQ(Word(dest, 12), 0u);
    EXPECT_EQ(Word(dest, 16), 0u);
    EXPECT_EQ(Word(dest, 20), 0u);
    EXPECT_EQ(Word(dest, 24), colour);

    // A texture set the source lacks is (0, 0); a frame from a source without N, T and B is zero.
    const float puv[5] = {1, 2, 3, 0.25f, 0.75f};
    // Here the frame takes bytes 12 to 23, the first texture set starts at 24 and the second,
    // which the source lacks, at 32.
    std::vector<uint8_t> dest2(GrFvfGetStride(P | F | UV2), 0xAA);
    ConvertFvf(dest2.data(), 0, P | F | UV2, puv, P | UV1, 1, nullptr, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Word(dest2, 12 + 4 * i), 0u);
    EXPECT_EQ(Float(dest2, 24), 0.25f);
    EXPECT_EQ(Float(dest2, 28), 0.75f);
    EXPECT_EQ(Float(dest2, 32), 0.0f);
    EXPECT_EQ(Float(dest2, 36), 0.0f);
}

TEST(GrFvf, PacksTangentFrames)
{
    struct Case
    {
        float n[3], t[3], b[3];
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        {{0.6f, -0.8f, 0}, {-1, 0, 0}, {0, 0.28f, -0.96f}},
    };
    // Checks the helper against fixed words first, since the expected values below come from it.
    // For (0, 0, 1) the bytes are 0x80, 0x80 and 0xFF.
    EXPECT_EQ(Pack(0, 0, 1), 0x008080FFu);
    EXPECT_EQ(Pack(1, 0, 0), 0x00FF8080u);
    EXPECT_EQ(Pack(0, -1, 0), 0x00800080u);
    for (const Case& c : cases)
    {
        // Fourteen floats match the 56-byte source stride: position, normal, tangent and bitangent
        // of three floats each, then one texture set of two.
        float source[12 + 2] = {1, 2, 3};
        std::memcpy(source + 3, c.n, 12);
        std::memcpy(source + 6, c.t, 12);
        std::memcpy(source + 9, c.b, 12);
        source[12] = 0.5f;
        source[13] = 0.5f;
        std::vector<uint8_t> dest(GrFvfGetStride(P | F | UV1));
        ConvertFvf(dest.data(), 0, P | F | UV1, source, P | N | T | B | UV1, 1, nullptr, 0);
        // The words follow in the order normal, tangent, bitangent. The second case's normal (0.6,
        // -0.8, 0) gives the bytes 204, 25 and 128, so 0x00CC1980.
        EXPECT_EQ(Word(dest, 12), Pack(c.n[0], c.n[1], c.n[2]));
        EXPECT_EQ(Word(dest, 16), Pack(c.t[0], c.t[1], c.t[2]));
        EXPECT_EQ(Word(dest, 20), Pack(c.b[0], c.b[1], c.b[2]));
    }

    // With a transform, an existing frame keeps its words while the position moves.
    GrMatrix shift;
    GrMatrixSetIdentity(&shift);
    // The translation sits in the fourth column, so x = 1 becomes 11 below.
    shift.m[0][3] = 10;
    const uint32_t words[3] = {0x123456, 0xABCDEF, 0x808080};
    std::vector<uint8_t> framed(24);
    const float pos[3] = {1, 1, 1};
    std::memcpy(framed.data(), pos, 12);
    std::memcpy(framed.data() + 12, words, 12);
    std::vector<uint8_t> out(24);
    ConvertFvf(out.data(), 0, P | F, framed.data(), P | F, 1, &shift, 1);
    EXPECT_EQ(Float(out, 0), 11.0f);
    EXPECT_EQ(std::memcmp(out.data() + 12, words, 12), 0);
}

TEST(GrFvf, GroupsForceTheTransformWhenDropped)
{
    // P+G+N -> P+N with transform 0 applies the group matrices (the fast path's triple has 1).
    GrMatrix matrices[2];
    GrMatrixSetIdentity(&matrices[0]);
    GrMatrixSetIdentity(&matrices[1]);
    // With these elements the matrix maps (x, y, z) to (-y, x, z + 5), a quarter turn about z and
    // a shift along it.
    matrices[1].m[0][0] = 0;
    matrices[1].m[0][1] = -1;
    matrices[1].m[1][0] = 1;
    matrices[1].m[1][1] = 0;
    matrices[1].m[2][3] = 5;
    std::vector<uint8_t> source(2 * 28);
    const float p[3] = {1, 0, 0}, n[3] = {0, 1, 0};
    // The loop index doubles as the group word, so vertex 0 uses the identity and vertex 1 the
    // turned matrix.
    for (uint32_t v = 0; v < 2; ++v)
    {
        std::memcpy(source.data() + 28 * v, p, 12);
        std::memcpy(source.data() + 28 * v + 12, &v, 4);
        std::memcpy(source.data() + 28 * v + 16, n, 12);
    }
    std::vector<uint8_t> dest(2 * 24);
    // This entry point takes neither a transform flag nor a start index; dropping the group word
    // is enough to bring the matrices in.
    DdiConvertFvf(dest.data(), P | N, source.data(), P | G | N, 2, matrices);
    EXPECT_EQ(Float(dest, 0), 1.0f);                      // vertex 0: identity
    EXPECT_EQ(Float(dest, 24 + 0), 0.0f);                 // vertex 1: rotated point (0, 1, 5)
    EXPECT_EQ(Float(dest, 24 + 4), 1.0f);
    EXPECT_EQ(Float(dest, 24 + 8), 5.0f);
    EXPECT_EQ(Float(dest, 24 + 12), -1.0f);               // rotated normal (-1, 0, 0), no shift
    EXPECT_EQ(Float(dest, 24 + 20), 0.0f);

    // Keeping the group is a plain copy; count 0 writes nothing.
    std::vector<uint8_t> copy(source.size());
    // Null matrices are allowed here because the group word is kept and nothing is transformed.
    ConvertFvf(copy.data(), 0, P | G | N, source.data(), P | G | N, 2, nullptr, 0);
    EXPECT_EQ(copy, source);
    std::vector<uint8_t> untouched(24, 0x5A);
    // The two empty calls cover both routes: the first pair of formats is in the fast path table,
    // the second is not.
    ConvertFvf(untouched.data(), 0, P | N, source.data(), P | G | N, 0, matrices, 0);
    ConvertFvf(untouched.data(), 0, P | N | D, source.data(), P, 0, nullptr, 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(24, 0x5A));
}

TEST(GrFvfDeathTest, TransformIntoAGroupedFormatAsserts)
{
    std::vector<uint8_t> buffer(64);
    GrMatrix m;
    GrMatrixSetIdentity(&m);
    // A grouped destination still expects its matrices to be applied later, so transforming into
    // one is refused.
    EXPECT_ASSERT(ConvertFvf(buffer.data(), 0, P | G, buffer.data() + 32, P | G, 1, &m, 1),
                  "!transform || !(destFvf & GR_FVF_GROUP)");
    // P | N has no texture sets, so even set 0 is out of range.
    EXPECT_ASSERT(GrFvfTransformTexCoords(buffer.data(), 0, P | N, 0, 1, &m),
                  "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
}

TEST(GrFvf, TransformsTextureCoordinates)
{
    struct Case
    {
        // The flags decide which matrix elements are read. The value 9 marks elements that must be
        // ignored in a case, so using one by mistake spoils the result.
        uint32_t flags;
        float m0, m1, m3, m4, m5, m7;
        float u, v; // expected for the input (0.5, 0.25)
    };
    const Case cases[] = {
        {0, 9, 9, 0, 9, 9, 0, 0.5f, 0.25f},                 // no translation: untouched
        {0, 9, 9, 1, 9, 9, 2, 1.5f, 2.25f},                 // translation only
        {GR_MATRIX_SCALE, 2, 9, 1, 9, 4, 0, 2.0f, 1.0f},    // scale ignores m1 and m4
        {GR_MATRIX_ROTATION, 0, -1, 0, 1, 0, 0, -0.25f, 0.5f},
    };
    for (const Case& c : cases)
    {
        GrMatrix m = {};
        m.m[0][0] = c.m0;
        m.m[0][1] = c.m1;
        m.m[0][3] = c.m3;
        m.m[1][0] = c.m4;
        m.m[1][1] = c.m5;
        m.m[1][3] = c.m7;
        // Set by hand, because the elements are written directly and nothing here derives the
        // flags from them.
        m.flags = c.flags;
        // Two vertices of P+N+UV2; the second set of the second vertex is transformed.
        float vertices[2][10] = {};
        // A vertex is 3 + 3 + 2 + 2 = 10 floats, so its second texture set starts at float 8. In
        // the scale case 0.5 becomes 2 * 0.5 + 1 = 2.
        vertices[1][8] = 0.5f;
        vertices[1][9] = 0.25f;
        GrFvfTransformTexCoords(vertices, 1, P | N | UV2, 1, 1, &m);
        EXPECT_FLOAT_EQ(vertices[1][8], c.u);
        EXPECT_FLOAT_EQ(vertices[1][9], c.v);
        // The start index must skip the first vertex.
        EXPECT_EQ(vertices[0][8], 0.0f);
    }
}

TEST(GrFvf, PlaneDistancesFollowTheGroupWord)
{
    const float planes[2][4] = {{0, 0, 1, -1}, {1, 0, 0, 0}};
    std::vector<uint8_t> grouped(2 * 16);
    const float p[3] = {3, 4, 5};
    for (uint32_t v = 0; v < 2; ++v)
    {
        std::memcpy(grouped.data() + 16 * v, p, 12);
        std::memcpy(grouped.data() + 16 * v + 12, &v, 4);
    }
    float out[2];
    DdiFvfPlaneDistances(out, grouped.data(), P | G, 2, &planes[0][0]);
    // Group 0 selects the plane z - 1, giving 5 - 1 = 4; group 1 selects the plane x, giving 3.
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 3.0f);
    // Without a group word the first plane passed is used, so the pointer itself selects the
    // second one.
    DdiFvfPlaneDistances(out, p, P, 1, &planes[1][0]);
    EXPECT_EQ(out[0], 3.0f);
}

// The wide kernels against the portable ones and the generic path on every fast path: counts
// around the kernels' stopping points, buffers that end exactly where the vertices do (the
// sanitizer build catches any read or write past them), odd alignments, and source floats that
// include signed zeros, infinities and NaNs.
TEST(GrFvf, WideAndPortableKernelsWriteTheSameBytes)
{
    // The returned width is tested next to 0. If it is 0, only the portable kernels are compared.
    const unsigned widest = GrFvfSetWidthForTests(512);
    std::vector<unsigned> widths = {0};
    if (widest)
        widths.push_back(widest);
    TestRng rng(FVF_SEED + 1);
    const unsigned groups = 7;
    const std::vector<GrMatrix> matrices =
        RandomMatrices(rng, groups, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
    // 1e-40f is a denormal and -3e38f is close to the float limit, so scaling it can overflow.
    // Stepping v by 3 through seven values reaches each of them once there are enough vertices.
    const float specials[] = {-0.0f, 0.0f, INFINITY, -INFINITY, NAN, 1e-40f, -3e38f};
    for (const Triple& t : fastPaths)
        for (const unsigned count : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 64u, 131u})
        {
            SCOPED_TRACE(testing::Message() << std::hex << "dest 0x" << t.dest << " source 0x"
                                            << t.source << " transform " << t.transform
                                            << std::dec << " count " << count);
            const size_t destBytes = (size_t)GrFvfGetStride(t.dest) * count;
            std::vector<uint8_t> source = RandomVertices(rng, t.source, count, groups);
            // Specials in float fields only: the group word stays a valid index.
            const unsigned sourceStride = GrFvfGetStride(t.source);
            for (size_t v = 0; v < count; v += 3)
            {
                // With a group word the offset starts at 16, past the position at 0 to 11 and the
                // group at 12 to 15.
                const size_t at = v * sourceStride + ((t.source & G) ? 16 : 0) + 4 * (v % 3);
                std::memcpy(source.data() + at, &specials[v % std::size(specials)], 4);
                // Rounded down to a whole float. For P | G | N the stride is 28, so 14 becomes 12,
                // which is the group word; that case is skipped, as a special value there would be
                // a wild matrix index.
                const size_t middle = (sourceStride / 2) & ~3u;
                if (!(t.source & G) || middle != 12)
                    std::memcpy(source.data() + v * sourceStride + middle,
                                &specials[(v + 3) % std::size(specials)], 4);
                std::memcpy(source.data() + (v + 1) * sourceStride - 4,
                            &specials[(v + 5) % std::size(specials)], 4);
            }
            std::vector<uint8_t> expected(destBytes);
            // Computed once per count and used as the reference for each width.
            GrFvfConvertGeneric(expected.data(), t.dest, source.data(), t.source, count,
                                matrices.data(), t.transform);
            for (const unsigned width : widths)
            {
                SCOPED_TRACE(testing::Message() << "width " << width);
                GrFvfSetWidthForTests(width);
                // The source copied to an exact, oddly aligned heap block; the destination too.
                std::unique_ptr<uint8_t[]> in(new uint8_t[source.size() + 4]);
                std::unique_ptr<uint8_t[]> out(new uint8_t[destBytes + 4]);
                uint8_t* const s = in.get() + 4;
                uint8_t* const d = out.get() + 4;
                // With no vertices the source vector's pointer may be null, which memcpy does not
                // allow even for zero bytes; the comparison below avoids the same case.
                if (count)
                    std::memcpy(s, source.data(), source.size());
                std::memset(d, 0xCD, destBytes);
                ConvertFvf(d, 0, t.dest, s, t.source, count, matrices.data(), t.transform);
                // Compares bytes, not floats: a NaN would never equal itself, and -0 would pass
                // for 0.
                EXPECT_EQ(destBytes ? std::memcmp(d, expected.data(), destBytes) : 0, 0);
            }
        }
    // The last width tried stays in force, so the widest is requested again for the tests that
    // follow.
    GrFvfSetWidthForTests(512);
}
