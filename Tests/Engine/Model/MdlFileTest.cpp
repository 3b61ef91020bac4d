// Vertex formats, the variable-length codes and the damage checksum of model files.
#include "Engine/Model/MdlFile.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Bits 0x7 are the same in both formats. In a file the texture sets start at 0x10 and the tangent
// and bitangent are 0x1000 and 0x2000. In a graphics format the tangent pair sits at 0x10 and 0x20
// and the sets start at 0x100, so the number 0x10 means different things on the two sides.
TEST(MdlFvf, FileFormatsMapToGraphicsFormats)
{
    EXPECT_EQ(MdlFvfToGr(0x1007), 0x17u); // tangent 0x1000 -> 0x10
    EXPECT_EQ(MdlFvfToGr(0x35), 0x305u);  // sets 0 and 1: 0x30 -> 0x300
    EXPECT_EQ(MdlFvfToGr(0x2001), 0x21u); // bitangent
    uint32_t fvf;
    unsigned stride;
    // This call gives a file format, not a graphics one: 0x15 is position, normal and texture set
    // 0, and 12 + 12 + 8 bytes make 32.
    MdlFvfForGeoset(true, false, false, false, 1, 1, &fvf, &stride);
    EXPECT_EQ(fvf, 0x15u);
    EXPECT_EQ(stride, 32u); // position, normal, one set
    // Only the group count differs from the call above. With two groups each vertex must name its
    // own, which adds bit 0x2 and four bytes.
    MdlFvfForGeoset(true, false, false, false, 1, 2, &fvf, &stride);
    EXPECT_EQ(fvf, 0x17u);
    EXPECT_EQ(stride, 36u);
    // One group, yet bit 0x2 is set: the flags can ask for the group word where the count alone
    // would not.
    MdlFvfForGeoset(false, true, true, true, 2, 1, &fvf, &stride);
    EXPECT_EQ(fvf, 0x3033u);
    EXPECT_EQ(stride, (unsigned)(12 + 4 + 12 + 12 + 16));
}

TEST(MdlFvf, AssembleWritesEveryAttributeAndGroups)
{
    // Position, group, normal, tangent, one texture set: 48 bytes.
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_TEXCOORD0;
    ASSERT_EQ(GrFvfGetStride(fvf), 48u);
    // Each stream has its own base (0, 100, 200, 300), so a value from the wrong stream or the
    // wrong vertex shows at once in the checks below.
    std::vector<float> pos(15), nrm(15), tan(15), uv(10);
    for (int i = 0; i < 15; ++i)
    {
        pos[i] = (float)i;
        nrm[i] = 100.0f + (float)i;
        tan[i] = 200.0f + (float)i;
    }
    for (int i = 0; i < 10; ++i)
        uv[i] = 300.0f + (float)i;
    const float* sets[1] = {uv.data()};
    // The first run covers vertices 0 to 2. The second asks for ten, but only vertices 3 and 4 are
    // left.
    const uint32_t groups[2] = {3, 10}; // clamped to the five vertices
    // The fill makes an attribute that was never written differ from the expected numbers.
    std::vector<uint8_t> out(5 * 48, 0xEE);
    MdlFvfAssemble(out.data(), fvf, 48, 5, pos.data(), nrm.data(), tan.data(), nullptr, sets, 2, groups);
    const uint32_t expectedGroups[5] = {0, 0, 0, 1, 1};
    for (int v = 0; v < 5; ++v)
    {
        float f[12];
        uint32_t group;
        // The group is an integer between the position and the normal, so the vertex is taken
        // apart in three copies: bytes 0 to 11, 12 to 15 and 16 to 47. The last fills f[3] to
        // f[10]; f[11] is not used.
        std::memcpy(f, &out[48 * v], 12);
        std::memcpy(&group, &out[48 * v + 12], 4);
        std::memcpy(f + 3, &out[48 * v + 16], 32);
        EXPECT_EQ(f[0], (float)(3 * v));
        EXPECT_EQ(group, expectedGroups[v]);
        EXPECT_EQ(f[3], 100.0f + (float)(3 * v));
        EXPECT_EQ(f[6], 200.0f + (float)(3 * v));
        EXPECT_EQ(f[9], 300.0f + (float)(2 * v));
        EXPECT_EQ(f[10], 301.0f + (float)(2 * v));
    }
}

TEST(MdlFvf, TexCoordsMatchWithinOneIn256)
{
    // Position and two texture sets: 12 + 8 + 8 = 28 bytes, the seven floats that the lambda
    // returns.
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORD0 | (GR_FVF_TEXCOORD0 << 1);
    const auto vertex = [](float u0, float v0, float u1)
    {
        std::vector<float> v = {9, 9, 9, u0, v0, u1, 0.25f};
        return v;
    };
    // The limit is 1/256 = 0.00390625. A difference of 0.0039 is still a match, while 0.0040 in
    // the next line is not.
    EXPECT_TRUE(MdlFvfTexCoordsMatch(fvf, 28, vertex(0.5f, 0.1f, 0.0f).data(), vertex(0.5039f, 0.1f, 0.0f).data()));
    EXPECT_FALSE(MdlFvfTexCoordsMatch(fvf, 28, vertex(0.5f, 0.1f, 0.0f).data(), vertex(0.5040f, 0.1f, 0.0f).data()));
    // The second set counts too.
    EXPECT_FALSE(MdlFvfTexCoordsMatch(fvf, 28, vertex(0.5f, 0.1f, 0.0f).data(), vertex(0.5f, 0.1f, 0.01f).data()));
}

// The value counts only when the code is accepted, and the logged text only when it is refused.
struct SignedCase
{
    std::vector<uint8_t> bytes;
    uint16_t previous;
    bool ok;
    uint16_t value;
    const char16_t* logged;
};

TEST(MdlVle, SignedDeltaCodes)
{
    // The first byte holds six bits of magnitude, 0x40 for minus and 0x80 for "more follows";
    // later bytes add seven bits each. 0x80 0x01 is therefore 1 << 6 = 64, and 10 + 64 = 74. Sums
    // wrap at 16 bits. In a third byte only the low three bits fit (6 + 7 + 3 = 16), which is why
    // 0x07 passes and 0x08 fails.
    const SignedCase cases[] = {
        {{0x41}, 5, true, 4, nullptr},
        {{0x80, 0x01}, 10, true, 74, nullptr},
        {{0xFF, 0xFF, 0x07}, 3, true, (uint16_t)(3 - 65535), nullptr},
        {{0x3F}, 0xFFF0, true, (uint16_t)(0xFFF0 + 63), nullptr},
        {{0x80, 0x80, 0x08}, 0, false, 0, u"ExpandSignedDeltaVLEToWord() parse error lvl(3)"},
        {{}, 0, false, 0, u"ExpandSignedDeltaVLEToWord() parse error lvl(0)"},
        {{0x80}, 0, false, 0, u"ExpandSignedDeltaVLEToWord() parse error lvl(1)"},
        {{0x80, 0x80}, 0, false, 0, u"ExpandSignedDeltaVLEToWord() parse error lvl(2)"},
    };
    LogQueue* log = LogQueueCreate(0);
    for (const SignedCase& c : cases)
    {
        const uint8_t* p = c.bytes.data();
        uint16_t value = 0;
        EXPECT_EQ(ExpandSignedDeltaVLEToWord(&p, c.bytes.data() + c.bytes.size(), &value, c.previous), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
            // An accepted code must leave the pointer just past its last byte, since the next code
            // of a stream starts there.
            EXPECT_EQ(p, c.bytes.data() + c.bytes.size());
        }
        else
            EXPECT_TRUE(ReadLogUntil(log, c.logged)) << (int)c.bytes.size();
    }
    LogQueueDestroy(log);
}

TEST(MdlVle, DeltaOfDeltaCodes)
{
    // 0x4A: +10 on a prediction of 0; then 0x40 (+0) three times on the prediction: 20, 30; 0x00
    // subtracts nothing: 40.
    const std::vector<uint8_t> bytes = {0x4A, 0x40, 0x40, 0x00};
    // Each value is predicted as the last one plus the last step, and the code corrects that. Here
    // 0x40 means plus, the reverse of the signed codes above.
    uint32_t values[4] = {};
    uint32_t* out = values;
    const uint8_t* p = bytes.data();
    ASSERT_TRUE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, bytes.data() + 4, 4));
    EXPECT_EQ(std::vector<uint32_t>(values, values + 4), (std::vector<uint32_t>{10, 20, 30, 40}));
    EXPECT_EQ(out, values + 4);

    // The writer's encoding of arbitrary rising times, large steps included, reads back.
    const std::vector<uint32_t> times = {0, 1, 1, 70000, 70001, 4000000000u, 4000000000u, 4294967295u};
    mdlfile::Out o;
    mdlfile::DeltaDelta(&o, times);
    std::vector<uint32_t> back(times.size());
    out = back.data();
    p = o.b.data();
    ASSERT_TRUE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, o.b.data() + o.b.size(), (unsigned)times.size()));
    EXPECT_EQ(back, times);
    EXPECT_EQ(p, o.b.data() + o.b.size());

    LogQueue* log = LogQueueCreate(0);
    // 10, then a step that would go down to 5: refused.
    const std::vector<uint8_t> down = {0x4A, 0x0F};
    // After 10 the prediction is 20, and 0x0F takes 15 away. The result 5 lies below 10, and these
    // values may not fall.
    p = down.data();
    out = values;
    EXPECT_FALSE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, down.data() + 2, 2));
    EXPECT_TRUE(ReadLogUntil(log, u"ExpandUnsignedDeltaDeltaVLEToDword() decomp error 5 10 0 15"));
    EXPECT_TRUE(ReadLogUntil(log, u"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(5)"));
    // A fifth byte with high bits, and a byte missing after a continuation.
    const std::vector<uint8_t> high = {0xC0, 0x80, 0x80, 0x80, 0x20};
    // Four bytes supply 6 + 3 x 7 = 27 bits, so the fifth has room for five more. Its 0x20 would
    // be bit 32.
    p = high.data();
    out = values;
    EXPECT_FALSE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, high.data() + 5, 1));
    EXPECT_TRUE(ReadLogUntil(log, u"parse error lvl(4)"));
    // Both bytes announce another one. The level reported is 1 here, while the signed codes report
    // 2 for a stream cut after two bytes.
    const std::vector<uint8_t> cut = {0xC0, 0x80};
    p = cut.data();
    out = values;
    EXPECT_FALSE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, cut.data() + 2, 1));
    EXPECT_TRUE(ReadLogUntil(log, u"parse error lvl(1)"));
    LogQueueDestroy(log);
}

TEST(MdlDamageChecksum, FollowsTheShiftXorRule)
{
    // h = 0xA20B56F5; per byte h = (h ^ (b * 4) ^ b) * 2.
    EXPECT_EQ(MdlDamageChecksum(nullptr, 0), 0xA20B56F5u);
    const uint8_t one = 0x01;
    // 0xA20B56F5 ^ 4 ^ 1 = 0xA20B56F0; doubled, the carry out of bit 31 is dropped and 0x4416ADE0
    // remains.
    EXPECT_EQ(MdlDamageChecksum(&one, 1), 0x4416ADE0u);
    const uint8_t two[2] = {0x01, 0xFF};
    // 0x4416ADE0 ^ 0x3FC ^ 0xFF = 0x4416AEE3; x 2 = 0x882D5DC6.
    EXPECT_EQ(MdlDamageChecksum(two, 2), 0x882D5DC6u);
}

} // namespace
