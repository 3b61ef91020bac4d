// Value tracks of model effects: colours linear per byte with the alpha scaled by the caller's
// factor, floats linear, the first value before the first key and the last after the last, and a
// single key everywhere.
#include "Engine/Model/ModelLocal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace
{

// Times and values pair up by position, so both lists need the same length; the callers here give
// times in ascending order. Values are raw 32-bit words: packed colours, or float bits from
// EffectsBits.
MdlValueTrack EffectsTrack(std::initializer_list<uint32_t> times, std::initializer_list<uint32_t> values)
{
    MdlValueTrack track;
    track.id = 1;
    for (uint32_t t : times)
        track.times.Add(t);
    for (uint32_t v : values)
        track.values.Add(v);
    return track;
}

// Copies the bit pattern, so 1.0f becomes 0x3F800000; a numeric cast would give 1.
uint32_t EffectsBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

TEST(ModelValueTracks, ColoursAreLinearPerByteWithTheAlphaScaled)
{
    const MdlValueTrack track = EffectsTrack({1000, 3000, 5000}, {0x80102030, 0xC0302010, 0x40000000});
    // At 2000, halfway between two keys, alpha 0x80 and 0xC0 give 0xA0. Factor 0.5 makes that
    // 0x50, and factor 4 must stop at 0xFF instead of wrapping; the other three bytes ignore the
    // factor.
    const struct
    {
        uint32_t t;
        float alphaFactor;
        uint32_t want;
    } cases[] = {
        {0, 1, 0x80102030},    {1000, 1, 0x80102030}, {2000, 1, 0xA0202020}, {2000, 0.5f, 0x50202020},
        {3000, 1, 0xC0302010}, {4000, 1, 0x80181008}, {5000, 1, 0x40000000}, {0xFFFFFFFF, 0.25f, 0x10000000},
        {2000, 4, 0xFF202020},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelEvalColor(track, c.t, c.alphaFactor), c.want) << "at " << c.t << " factor " << c.alphaFactor;

    const MdlValueTrack single = EffectsTrack({7000}, {0x12223344});
    EXPECT_EQ(ModelEvalColor(single, 0, 1), 0x12223344u);
    // The factor applies without interpolation too: 0x12 halved is 0x09.
    EXPECT_EQ(ModelEvalColor(single, 99999, 0.5f), 0x09223344u);
}

TEST(ModelValueTracks, FloatsAreLinearBetweenTheirKeys)
{
    const MdlValueTrack track =
        EffectsTrack({1000, 3000, 5000}, {EffectsBits(1.0f), EffectsBits(3.0f), EffectsBits(-1.0f)});
    // 4500 lies three quarters of the way from 3 to -1: 3 - 4 * 0.75 = 0.
    const struct
    {
        uint32_t t;
        float want;
    } cases[] = {{0, 1}, {1000, 1}, {1500, 1.5f}, {3000, 3}, {4000, 1}, {4500, 0}, {5000, -1}, {60000, -1}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ModelEvalScalar(track, c.t), c.want) << "at " << c.t;
    EXPECT_FLOAT_EQ(ModelEvalScalar(EffectsTrack({5}, {EffectsBits(2.5f)}), 0), 2.5f);
}

} // namespace
