// Floating numbers on the recording back end under a fixed camera: the glyph material by kind,
// value and source, the starting scale, the width of the digits and sign, the run along the
// curves to the end of the set, the push off the float list, and the model in its layer. Floating
// texts: started once decoded, on the text curves.
#include "Tests/Vy/Ui/AgentText/AtFixture.h"

#include "Vy/Ui/AgentText/AtCurve.h"
#include "Vy/Ui/AgentText/AtModelFloat.h"

#include "Engine/Gr/GrTransform.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{

using namespace uitest;

constexpr uint32_t kAgent = 8, kFoe = 9, kGone = 77;

const AtAgentQueries s_numberQueries = {
    [](uint32_t agent) { return agent == kAgent || agent == kFoe; },
    [](uint32_t) { return Vec3{0, 0, 100}; }, // 100 from the camera, at the view's centre
    [](uint32_t) { return 0.0f; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [] { return Vec3{0, 0, 0}; },
    nullptr,
    [](uint32_t agent) { return agent == kFoe ? 3u : 1u; },
    [](unsigned pref) { return pref == 7 ? 100u : 0u; },
};

class AtModelNumberTest : public AtFixture
{
protected:
    AtModelNumberTest() : AtFixture(&s_numberQueries) {}
    void TearDown() override
    {
        TearDownWith([this] {
            for (uint32_t agent : {kAgent, kFoe, kGone})
                AtFloatClear(m_parent, agent);
        });
    }

    // A number started over an agent; its element. The test ticks it itself.
    CAtModelNumber* Start(uint32_t agent, int32_t value, uint32_t kind = 0)
    {
        CAtModelNumber* started = nullptr;
        evtest::IRunInContext([&] {
            AtNumberCreate record = {};
            record.agent = agent;
            record.kind = kind;
            record.value = value;
            const unsigned frame =
                FrameCreate(m_parent, 0, AT_FLOAT_CHILD_BASE + agent, AtModelNumberProc, (uintptr_t)&record, nullptr);
            ASSERT_NE(frame, 0u);
            FrameUnregisterMsg(frame, FRAME_MSG_RENDER_TICK);
            started = (CAtModelNumber*)AtGetFloats().Tail();
        });
        Step();
        return started;
    }

    // A text created over an agent; its element once its text is decoded and it started (null
    // when it did not). The test ticks it itself.
    CAtModelText* StartText(uint32_t agent, const uint16_t* coded)
    {
        const unsigned before = Floats();
        evtest::IRunInContext([&] {
            AtTextCreate record = {};
            record.agent = agent;
            record.kind = 2;
            record.text = coded;
            record.colour = 0xFFFFFF00;
            ASSERT_NE(FrameCreate(m_parent, 0, AT_FLOAT_CHILD_BASE + agent, AtModelTextProc, (uintptr_t)&record, nullptr),
                      0u);
        });
        Step();
        if (Floats() == before)
            return nullptr;
        CAtModelText* text = (CAtModelText*)AtGetFloats().Tail();
        // Run at the next step, after this call: the frame is captured by value.
        evtest::IRunInContext([frame = text->m_frameId] { FrameUnregisterMsg(frame, FRAME_MSG_RENDER_TICK); });
        return text;
    }
};

} // namespace

TEST(AtNumberMaterialTest, KindValueAndSourcePickTheGlyphMaterial)
{
    const struct
    {
        uint32_t kind;
        int32_t value;
        bool sourceValid;
        uint32_t allegiance;
        unsigned material;
    } cases[] = {
        {0, 1, false, 7, 0},  {0, 250, true, 3, 0},  {0, 0, true, 1, 4},  {0, -40, true, 1, 4},
        {0, -40, true, 3, 3}, {0, -40, false, 1, 3}, {2, -40, true, 1, 1}, {2, 40, false, 7, 1},
        {1, 40, true, 1, 2},  {7, -40, true, 3, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtNumberMaterial(c.kind, c.value, c.sourceValid, c.allegiance), c.material)
            << c.kind << " " << c.value << " " << c.sourceValid << " " << c.allegiance;
}

TEST(AtFloaterScaleTest, ThePreferenceAndTheCamerasDistanceScaleAFloaterNeverBelowAHalf)
{
    const struct
    {
        uint32_t percent;
        bool valid;
        float d2;
        float scale;
    } cases[] = {
        {100, true, 0, 1.5f * 1.1f},         {100, false, 1e9f, 1.5f},
        {100, true, 3000000, 1.5f * 0.8f},   {50, true, 0, 1.1f * 1.1f},
        {0, true, 10000000, 0.5f},           {100, true, 20000000, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AtFloaterBaseScale(c.percent, c.valid, c.d2), c.scale, 1e-5f) << c.percent << " " << c.d2;
}

TEST_F(AtModelNumberTest, DigitsAndSignSetTheWidthAndAPositiveNumberFadesOutBy125)
{
    EXPECT_TRUE(AtModelNumberReady());
    const struct
    {
        int32_t value;
        float glyphs;
        unsigned spline;
    } sizes[] = {{0, 1, 1}, {7, 2, 0}, {-120, 4, 1}, {123456, 6, 0}, {INT_MIN, 6, 1}};
    // 100 units from the camera (squared 10000), the preference at 100 percent.
    const float scale = 1.5f * (1.1f - 10000.0f / 3000000.0f * 0.3f);
    for (const auto& c : sizes)
    {
        CAtModelNumber* n = Start(kAgent, c.value);
        ASSERT_NE(n, nullptr);
        EXPECT_FLOAT_EQ(n->m_width, 16 * c.glyphs) << c.value;
        EXPECT_FLOAT_EQ(n->m_height, 52);
        EXPECT_EQ(n->m_spline, c.spline) << c.value;
        EXPECT_NEAR(n->m_baseScale, scale, 1e-5f);
        EXPECT_TRUE(n->m_model);
        evtest::IRunInContext([&] { AtFloatClear(m_parent, kAgent); });
        Step();
    }
    // Shown from its first tick at the set's opacity; gone on the tick that reaches 1.25 s,
    // where the opacity curve reaches 0.
    const CAtModelNumber* n = Start(kAgent, 250);
    const unsigned frame = n->m_frameId;
    EXPECT_EQ(ModelsAdded(frame, AT_MODEL_LAYER).size(), 0u);
    EXPECT_EQ(Redraw(frame).size(), 0u); // hidden until its first tick
    for (unsigned i = 0; i < 4; ++i)
        Tick(0.25f);
    ASSERT_EQ(Floats(), 1u);
    EXPECT_FALSE(n->m_flags & AT_FLAG_HIDDEN);
    EXPECT_GT(n->m_opacity, 0.3f);
    // The offset curve: 42.1 at the start to 150 at 1.25 s, times the base scale, from -20.
    EXPECT_NEAR(n->m_offset.y, -20 + (42.102146f + (150 - 42.102146f) * 0.8f) * scale, 0.01f);
    Step();
    Drawn();
    evtest::IRunInContext([&] { FrameClearContent(frame); });
    Step();
    EXPECT_EQ(ModelsAdded(frame, AT_MODEL_LAYER).size(), 1u);
    // At 1.25 s the opacity curve is 0 up to single-precision rounding: nothing shows; the
    // next tick lies past the set's duration and ends it.
    Tick(0.25f);
    if (Floats())
    {
        EXPECT_LT(n->m_opacity * 255, 0.5f);
    }
    Tick(0.01f);
    EXPECT_EQ(Floats(), 0u);
    EXPECT_EQ(FrameGetChild(m_parent, AT_FLOAT_CHILD_BASE + kAgent), 0u);
}

TEST_F(AtModelNumberTest, ASecondNumberStartsBesideTheFirst)
{
    // Two numbers over one agent: the second is pushed off the first (to the left, the first push
    // of the module) by the first's width and the gap of 10.
    CAtModelNumber* a = Start(kAgent, -35);
    CAtModelNumber* b = Start(kAgent, -35);
    const float width = a->m_rect.x1 - a->m_rect.x0;
    ASSERT_GT(width, 0);
    EXPECT_FLOAT_EQ(a->m_offset.x, 0);
    EXPECT_FLOAT_EQ(b->m_offset.x, -width - 10);
    evtest::IRunInContext([&] { AtFloatClear(m_parent, kAgent); });
    Step();
    // The only member never placed (its agent gone: its rectangle all zero): the new one goes
    // right by its own width and the gap.
    Start(kGone, 5);
    CAtModelNumber* c = Start(kAgent, 5);
    EXPECT_FLOAT_EQ(c->m_offset.x, c->m_width * c->m_baseScale + 10);
}

// A text (the outcome of an attack) starts once its coded text is decoded, laid out in one line:
// then on the text curves, 22.1 above its start times the base scale at full opacity until 1.12 s,
// and gone past 1.25 s.
TEST_F(AtModelNumberTest, ATextStartsOnceDecodedAndRunsTheTextCurves)
{
    CAtModelText* t = StartText(kAgent, Coded(u"Missed"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_text, u"Missed");
    EXPECT_EQ(t->m_spline, (unsigned)AT_SPLINE_TEXT);
    EXPECT_TRUE(t->m_model);
    EXPECT_GT(t->m_width, 0);
    EXPECT_LE(t->m_width, 32 * 6);
    EXPECT_GT(t->m_height, 0);
    Tick(0.5f);
    ASSERT_EQ(Floats(), 1u);
    EXPECT_NEAR(t->m_offset.y, 22.102146f * t->m_baseScale, 0.01f);
    EXPECT_FLOAT_EQ(t->m_opacity, 1);
    EXPECT_FALSE(t->m_flags & AT_FLAG_HIDDEN);
    Tick(0.5f);
    EXPECT_EQ(Floats(), 1u);
    Tick(0.3f);
    EXPECT_EQ(Floats(), 0u);
    EXPECT_EQ(FrameGetChild(m_parent, AT_FLOAT_CHILD_BASE + kAgent), 0u);
}
