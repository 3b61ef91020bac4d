// Streaks: a ribbon fed ends moving one unit per update, whose segments land where the ends were
// at each drop (the curve through evenly spaced points is the straight line), worked out by hand
// update by update; a streak too long for 16-bit indices is
// cut and logged.
#include "Engine/Gr/GrStreak.h"

#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrMaterialVocab.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Engine/Gr/GrEffectDump.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using GrStreakTest = GrCoreTest;

struct StreakVertex
{
    Vec3 pos;
    uint32_t color;
    float u, v;
};

struct StreakOutput
{
    std::vector<StreakVertex> vertices;
    std::vector<uint16_t> indices;
};

StreakOutput Draw(HGrStreak streak, unsigned flags = 0)
{
    CGrDynamic* d = IGrDynamicFromHandle(streak.rec);
    StreakOutput out;
    out.vertices.resize(d->GetVertexCount());
    out.indices.resize(d->GetIndexCount());
    int transformed = 1;
    d->OutputVertices((unsigned)out.vertices.size(), out.vertices.data(), d->GetVertexFvf(),
                      (unsigned)out.indices.size(), out.indices.data(), nullptr, nullptr,
                      &transformed, flags);
    EXPECT_EQ(transformed, 0);
    return out;
}

TEST_F(GrStreakTest, RibbonOfFourUpdates)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        float dt;
        std::vector<float> u;
    };
    // Life 1, period 0.25, updates of 0.125.
    const Case cases[] = {
        {"sliding", 0, 0.125f, {0.625f, 0.75f, 1, 1}},
        {"absolute", GR_STREAK_ABSOLUTE_TEXCOORD, 0.125f, {0.125f, 0.25f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HGrStreak streak = GrStreakCreate(0);
        const unsigned e = GrStreakAddEmitter(streak, 1.0f, 0.25f, 1.0f, c.flags);
        GrStreakSetEmitterColor(streak, e, 0x80FF2010);
        const Vec3 still = {0, 0, 0};
        for (int k = 1; k <= 4; ++k)
        {
            GrStreakUpdateEmitter(streak, e, c.dt, {(float)k, 0, 0}, still, {(float)k, 1, 0}, still);
            if (k == 1)
            {
                // One segment: the provisional one at the given ends.
                const StreakOutput first = Draw(streak);
                ASSERT_EQ(first.vertices.size(), 2u);
                EXPECT_TRUE(first.indices.empty());
                EXPECT_FLOAT_EQ(first.vertices[0].pos.x, 1);
                EXPECT_FLOAT_EQ(first.vertices[1].pos.y, 1);
            }
        }
        // Segments at x = 1 (the first provisional, never replaced), 2 and 4 (dropped), and the
        // provisional head at 4; lives 0.625, 0.75, 1, 1 scale the alpha of 128.
        const StreakOutput out = Draw(streak);
        ASSERT_EQ(out.vertices.size(), 8u);
        const float xs[4] = {1, 2, 4, 4};
        const uint32_t alphas[4] = {80, 96, 128, 128};
        for (int s = 0; s < 4; ++s)
            for (int end = 0; end < 2; ++end)
            {
                const StreakVertex& v = out.vertices[2 * s + end];
                EXPECT_FLOAT_EQ(v.pos.x, xs[s]) << s;
                EXPECT_FLOAT_EQ(v.pos.y, (float)end) << s;
                EXPECT_EQ(v.color, alphas[s] << 24 | 0xFF2010) << s;
                EXPECT_FLOAT_EQ(v.u, c.u[s]) << s;
                EXPECT_FLOAT_EQ(v.v, (float)end) << s;
            }
        const std::vector<uint16_t> quads = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
        EXPECT_EQ(out.indices, quads);
        // Half colour for materials that ask for it.
        EXPECT_EQ(Draw(streak, GR_MATERIAL_HALF_COLOR).vertices[0].color, (80u << 24 | 0xFF2010) >> 1 & 0x7F7F7F7F);
        HandleClose(streak);
    }
}

TEST_F(GrStreakTest, DistanceModeCountsTheWayTravelled)
{
    // Period 1 and life 4 in units of distance; end A moves 0.5 per update and the time steps
    // given are ignored. The third update reaches a travelled distance of 1 and drops there.
    const HGrStreak streak = GrStreakCreate(0);
    const unsigned e = GrStreakAddEmitter(streak, 4.0f, 1.0f, 1.0f, GR_STREAK_DISTANCE);
    GrStreakSetEmitterColor(streak, e, 0x80000000);
    for (int k = 0; k < 3; ++k)
        GrStreakUpdateEmitter(streak, e, 99.0f, {0.5f * k, 0, 0}, {0, 0, 0}, {0.5f * k, 1, 0}, {0, 0, 0});
    const StreakOutput out = Draw(streak);
    ASSERT_EQ(out.vertices.size(), 6u);
    const float xs[3] = {0, 1, 1};
    const uint32_t alphas[3] = {96, 128, 128}; // lives 0.75, 1, 1
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_FLOAT_EQ(out.vertices[2 * s].pos.x, xs[s]) << s;
        EXPECT_EQ(out.vertices[2 * s].color >> 24, alphas[s]) << s;
    }
    HandleClose(streak);
}

TEST_F(GrStreakTest, NoFadeKeepsFullAlpha)
{
    const HGrStreak streak = GrStreakCreate(0);
    const unsigned e = GrStreakAddEmitter(streak, 1.0f, 0.25f, 1.0f, GR_STREAK_NO_FADE);
    GrStreakSetEmitterColor(streak, e, 0x10FFFFFF);
    for (int k = 1; k <= 6; ++k)
        GrStreakUpdateEmitter(streak, e, 0.125f, {(float)k, 0, 0}, {0, 1, 0}, {(float)k, 1, 0}, {0, 1, 0});
    for (const StreakVertex& v : Draw(streak).vertices)
        EXPECT_EQ(v.color >> 24, 255u);
    HandleClose(streak);
}

TEST_F(GrStreakTest, OutputStopsAtWhat16BitIndicesAddress)
{
    LogQueue* log = LogQueueCreate(0);
    const HGrStreak streak = GrStreakCreate(0);
    // About 40,000 drops in one update.
    const unsigned e = GrStreakAddEmitter(streak, 1.0f, 1.0f / 40000, 1.0f, 0);
    GrStreakUpdateEmitter(streak, e, 0.0f, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0});
    GrStreakUpdateEmitter(streak, e, 0.9f, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0});
    const StreakOutput out = Draw(streak);
    EXPECT_EQ(out.vertices.size(), 65536u);
    EXPECT_EQ(out.indices.size(), 6u * 32767);
    EXPECT_EQ(*std::max_element(out.indices.begin(), out.indices.end()), 65535);
    EXPECT_TRUE(ReadLogUntil(log, u"segments: drawing the first 32768"));
    HandleClose(streak);
    LogQueueDestroy(log);
}

TEST_F(GrStreakTest, BuffersMatchTheirDump)
{
    GrMatrix identity;
    GrMatrixSetIdentity(&identity);
    const HGrStreak streak = GrStreakCreate(0);
    // Emitter 0, worked out by hand: life 1, period 0.25, ends one unit further each update of
    // 0.125. After four updates its oldest segment is the first provisional one at x = 0
    // (distance 0.125, life 1 - 3 x 0.125 = 0.625), then drops at x = 1 (0.25, life 0.75) and
    // x = 3 (0.5, life 1), and the provisional head at x = 3.
    const unsigned e0 = GrStreakAddEmitter(streak, 1.0f, 0.25f, 1.0f, 0);
    GrStreakSetEmitterColor(streak, e0, 0x80FF0000);
    // Emitter 1 curves, drifts and counts distance: the dump guards it.
    const unsigned e1 = GrStreakAddEmitter(streak, 3.0f, 0.4f, 0.5f, GR_STREAK_DISTANCE | GR_STREAK_ABSOLUTE_TEXCOORD);
    GrStreakSetEmitterColor(streak, e1, 0xC0204080);
    const Vec3 still = {0, 0, 0}, drift = {0, 0, 0.5f};
    for (int k = 0; k < 4; ++k)
    {
        GrStreakUpdateEmitter(streak, e0, 0.125f, {(float)k, 0, 0}, still, {(float)k, 1, 0}, still);
        const float a = 0.7f * (float)k;
        GrStreakUpdateEmitter(streak, e1, 0.125f, {std::cos(a) * 2, std::sin(a) * 2, 0}, drift,
                              {std::cos(a) * 3, std::sin(a) * 3, 0}, still);
    }
    const EffectBuffers b = EffectDraw(streak.rec, identity, identity);
    EXPECT_EQ(b.transformed, 0);
    ASSERT_GE(b.vertices.size(), 6u);
    const EffectVertex first[6] = {{{0, 0, 0}, 0x50FF0000, 0.625f, 0}, {{0, 1, 0}, 0x50FF0000, 0.625f, 1},
                                   {{1, 0, 0}, 0x60FF0000, 0.75f, 0},  {{1, 1, 0}, 0x60FF0000, 0.75f, 1},
                                   {{3, 0, 0}, 0x80FF0000, 1, 0},      {{3, 1, 0}, 0x80FF0000, 1, 1}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(b.vertices[i].pos.x, first[i].pos.x) << i;
        EXPECT_FLOAT_EQ(b.vertices[i].pos.y, first[i].pos.y) << i;
        EXPECT_EQ(b.vertices[i].color, first[i].color) << i;
        EXPECT_FLOAT_EQ(b.vertices[i].u, first[i].u) << i;
        EXPECT_EQ(b.vertices[i].v, first[i].v) << i;
    }
    EXPECT_EQ(std::vector<uint16_t>(b.indices.begin(), b.indices.begin() + 18),
              (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5}));
    EffectDump dump;
    dump.Add("streak of two emitters", b);
    dump.Check("StreakBuffers.txt");
    HandleClose(streak);
}

} // namespace
