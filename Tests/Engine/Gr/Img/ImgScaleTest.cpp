#include "Engine/Gr/Img/ImgScale.h"

#include "Tests/Engine/Gr/Img/ImgTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// The filter as the cubic convolution kernel states it, in double precision: four taps per
// axis at i - 1 .. i + 2 around the sample, wrapped, alpha-weighted colours unless the rounded
// alpha is 0 or 255.
std::vector<uint32_t> Reference(const std::vector<uint32_t>& src, Coord2u sd, Coord2u dd, double s)
{
    auto w = [s](int tap, double t) {
        switch (tap)
        {
        case 0: return s * (-t * t * t + 2 * t * t - t);
        case 1: return (2 - s) * t * t * t + (s - 3) * t * t + 1;
        case 2: return (s - 2) * t * t * t + (3 - 2 * s) * t * t + s * t;
        default: return s * t * t * t - s * t * t;
        }
    };
    auto wrap = [](long v, unsigned n) { return (unsigned)(((v % (long)n) + n) % n); };
    auto clampRound = [](double v) { return (uint32_t)std::floor((v < 0 ? 0 : v > 255 ? 255 : v) + 0.5); };
    std::vector<uint32_t> out(dd.x * dd.y);
    for (unsigned y = 0; y < dd.y; ++y)
        for (unsigned x = 0; x < dd.x; ++x)
        {
            const double v = (y + 0.5) * sd.y / dd.y - 0.5, u = (x + 0.5) * sd.x / dd.x - 0.5;
            const long iy = (long)std::floor(v), ix = (long)std::floor(u);
            double A = 0, C[3] = {}, AC[3] = {};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                {
                    const uint32_t p = src[wrap(iy - 1 + j, sd.y) * sd.x + wrap(ix - 1 + i, sd.x)];
                    const double wt = w(j, v - iy) * w(i, u - ix), a = p >> 24;
                    A += wt * a;
                    for (int c = 0; c < 3; ++c)
                    {
                        C[c] += wt * (p >> (8 * c) & 0xFF);
                        AC[c] += wt * a * (p >> (8 * c) & 0xFF);
                    }
                }
            const double Ac = A < 0 ? 0 : A > 255 ? 255 : A;
            const uint32_t a = clampRound(Ac);
            uint32_t texel = a << 24;
            for (int c = 0; c < 3; ++c)
                texel |= clampRound(a == 0 || a == 255 ? C[c] : AC[c] / Ac) << (8 * c);
            out[y * dd.x + x] = texel;
        }
    return out;
}

void ExpectNear(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& ref, unsigned tolerance)
{
    ASSERT_EQ(ours.size(), ref.size());
    for (size_t i = 0; i < ours.size(); ++i)
        for (unsigned c = 0; c < 32; c += 8)
            ASSERT_LE(abs((int)(ours[i] >> c & 0xFF) - (int)(ref[i] >> c & 0xFF)), (int)tolerance)
                << "texel " << i << " channel " << c / 8 << ": " << std::hex << ours[i] << " vs " << ref[i];
}

std::vector<uint32_t> Scaled(const std::vector<uint32_t>& src, Coord2u sd, Coord2u dd, float s)
{
    std::vector<uint32_t> out(dd.x * dd.y, 0xDEADBEEF);
    ImgScale(out.data(), dd, src.data(), sd, s);
    return out;
}

} // namespace

TEST(ImgScale, BothPathsFollowTheCubicKernel)
{
    struct Case
    {
        Coord2u src, dst;
    };
    // Halving to powers of two, other sizes, growth, one-texel sides and sides of 3 (whose wrap
    // draws the first row's upper taps from the last rows).
    const Case cases[] = {{{16, 16}, {8, 8}}, {{64, 8}, {32, 4}}, {{2, 2}, {1, 1}},  {{13, 7}, {5, 11}},
                          {{3, 3}, {7, 2}},   {{20, 12}, {10, 6}}, {{1, 9}, {4, 3}}, {{32, 32}, {13, 13}}};
    for (float s : {0.0f, 0.5f, 1.0f})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.src.x << "x" << c.src.y << " -> " << c.dst.x << "x"
                                            << c.dst.y << " sharpness " << s);
            const std::vector<uint32_t> src = TestMakeImage(TEST_IMAGE_SHAPES, c.src.x, c.src.y, true, 5);
            ExpectNear(Scaled(src, c.src, c.dst, s), Reference(src, c.src, c.dst, s), 1);
        }
}

TEST(ImgScale, HalvingWithoutSharpnessIsTheMeanOfEachBlock)
{
    // Opaque blocks: plain means. A block of mixed alpha: alpha-weighted colours.
    std::vector<uint32_t> src(16, 0xFF000000);
    src[0] = 0xFF102030, src[1] = 0xFF304050, src[4] = 0xFF506070, src[5] = 0xFF708090;
    src[2] = 0x80FF0000, src[3] = 0x00000000, src[6] = 0x8000FF00, src[7] = 0x00000000;
    const std::vector<uint32_t> out = Scaled(src, {4, 4}, {2, 2}, 0.0f);
    EXPECT_EQ(out[0], 0xFF405060u);
    // Alpha (128 + 128) / 4 = 64; red 255 * 128 / 256, green the same.
    EXPECT_EQ(out[1], 0x40808000u);
    EXPECT_EQ(out[2], 0xFF000000u);
}

TEST(ImgScale, EdgeCasesOfTheFilter)
{
    // Scaling to the same size samples every texel at t = 0: the image itself.
    const std::vector<uint32_t> src = TestMakeImage(TEST_IMAGE_GRAIN, 9, 5, true, 3);
    EXPECT_EQ(Scaled(src, {9, 5}, {9, 5}, 1.0f), src);

    // A hard black-white edge overshoots with sharpness 0.5 and is clamped.
    std::vector<uint32_t> edge(8 * 8);
    for (unsigned i = 0; i < edge.size(); ++i)
        edge[i] = (i % 8) < 4 ? 0xFF000000 : 0xFFFFFFFF;
    const std::vector<uint32_t> half = Scaled(edge, {8, 8}, {4, 4}, 0.5f);
    EXPECT_EQ(half[1], 0xFF000000u); // below 0 before the clamp
    EXPECT_EQ(half[2], 0xFFFFFFFFu); // above 255 before the clamp

    // Taps that are all transparent: alpha 0 and the plainly weighted colours.
    std::vector<uint32_t> clear(4 * 4, 0x00204060);
    EXPECT_EQ(Scaled(clear, {4, 4}, {2, 2}, 0.0f)[0], 0x00204060u);
}
