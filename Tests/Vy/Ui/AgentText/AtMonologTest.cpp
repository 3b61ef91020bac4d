// Speech bubbles: the text's clean-up, the tail and the mesh, and a bubble frame on the recording
// back end (decoded text drawn cleaned, filtered again from the kept text on a level change,
// at most 256 wide, faded out and gone after its lifetime).
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/AgentText/AtAvoid.h"
#include "Vy/Ui/AgentText/AtMonolog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using namespace uitest;

std::u16string IClean(const std::u16string& in, unsigned level, bool shorten)
{
    TArray<char16_t> text;
    text.Append(in.c_str(), (unsigned)in.size() + 1);
    AtMonologClean(&text, level, shorten);
    EXPECT_EQ(text[text.Count() - 1], 0);
    return text.Ptr();
}

const AtAgentQueries s_bubbleQueries = {
    [](uint32_t) { return true; },
    [](uint32_t) { return Vec3{0, 0, 0}; },
    [](uint32_t) { return 100.0f; },
    [](uint32_t) { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return Vec3{0, 0, -500}; },
    [](unsigned) { return false; },
};

class AtMonologTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        AtSetAgentQueries(&s_bubbleQueries);
        evtest::IRunInContext([] { AtInit(); });
        Step();
    }
    void TearDown() override
    {
        evtest::IRunInContext([this] {
            if (m_bubble && FrameIsValid(m_bubble))
                FrameDestroy(m_bubble);
            AtDestroy();
        });
        Step();
        AtSetAgentQueries(nullptr);
        UiFixture::TearDown();
    }

    void Create(const std::u16string& text, uintptr_t milliseconds)
    {
        const AtMonologCreate record = {12, Coded(text), milliseconds, 0};
        evtest::IRunInContext([&] { m_bubble = FrameCreate(m_parent, 0, 0x2000000 + 12, AtMonologProc, (uintptr_t)&record, nullptr); });
        Steps(3);
        ASSERT_NE(m_bubble, 0u);
    }

    // The text the bubble draws after a redraw, and its colour.
    std::string DrawnText(uint32_t* color = nullptr)
    {
        std::string text;
        Step();
        Drawn();
        evtest::IRunInContext([&] { FrameClearContent(m_bubble); });
        Step();
        for (const IDrawn& d : s_drawn)
            if (d.call.frameId == m_bubble && d.call.kind == UI_DRAW_TEXT)
            {
                text = INarrow(d.text);
                if (color)
                    *color = d.call.color;
            }
        s_drawn.clear();
        return text;
    }

    void Level(uint32_t level)
    {
        evtest::IRunInContext([&] { FrameSendMsg(m_bubble, AT_MONOLOG_UI_MSG_FILTER_LEVEL, (uintptr_t)&level, 0); });
        Step();
    }

    unsigned m_bubble = 0;
};

} // namespace

TEST(AtMonologClean, LinksParagraphMarksFilterAndShortening)
{
    const std::u16string thirtyOne(31, u'a');
    const std::u16string thirtyTwo(32, u'b');
    struct Case
    {
        const char16_t* in;
        unsigned level;
        bool shorten;
        std::u16string out;
    } cases[] = {
        {u"buy [Sword;12ab] now", 0, false, u"buy [Sword] now"},
        {u"[a;1] and [b;2]", 0, false, u"[a] and [b]"},
        {u"one<p>two", 0, false, u"onetwo"},
        {u"<p><p>x<p>", 0, false, u"x"},
        // An empty name or code is no link: the scan stops there and the rest is left as it is.
        {u"[;1] [a;2]", 0, false, u"[;1] [a;2]"},
        {u"[a;] [b;2]", 0, false, u"[a;] [b;2]"},
        {u"[a;1] [b] [c;3]", 0, false, u"[a] [b] [c;3]"},
        {u"a<b>c<p>d", 0, false, u"a<b>c<p>d"},
        {u"darn it", 0, false, u"darn it"},
        {u"darn it", 1, false, u"---- it"},
        {thirtyOne.c_str(), 0, true, thirtyOne},
        {thirtyTwo.c_str(), 0, true, std::u16string(28, u'b') + u"..."},
        {thirtyTwo.c_str(), 0, false, thirtyTwo},
        {u"", 0, true, u""},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(IClean(c.in, c.level, c.shorten) == c.out) << INarrow(std::u16string(c.in));
}

TEST(AtMonologMesh, TheTailFollowsTheAgentWithinTheBubble)
{
    // Bubble 100 wide: an agent left of it puts the tail 4 in; far right, 12 before the edge.
    EXPECT_FLOAT_EQ(AtMonologTail(10, 50, 100, 100), 4);
    EXPECT_FLOAT_EQ(AtMonologTail(500, 50, 100, 100), 88);
    EXPECT_FLOAT_EQ(AtMonologTail(90, 50, 100, 100), 36);

    AtMonologVertex v[AT_MONOLOG_VERTICES];
    uint16_t index[AT_MONOLOG_INDICES];
    AtMonologMesh({10, 20, 110, 60}, 36, v, index);
    const float xs[6] = {10, 14, 46, 54, 106, 110}, ys[4] = {60, 56, 30, 20};
    for (unsigned i = 0; i < AT_MONOLOG_VERTICES; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].position.x, xs[i % 6]) << i;
        EXPECT_FLOAT_EQ(v[i].position.y, ys[i / 6]) << i;
    }
    // The tail cell (bottom row, middle column) maps the middle eighth of the texture's bottom.
    EXPECT_FLOAT_EQ(v[2 * 6 + 2].uv.x, 0.4375f);
    EXPECT_FLOAT_EQ(v[3 * 6 + 3].uv.x, 0.5625f);
    EXPECT_FLOAT_EQ(v[3 * 6 + 3].uv.y, 1.0f);
    // Two triangles a cell cover the bubble once: their areas add up to its area.
    float area = 0;
    for (unsigned t = 0; t < AT_MONOLOG_INDICES; t += 3)
    {
        const Vec2 a = v[index[t]].position, b = v[index[t + 1]].position, c = v[index[t + 2]].position;
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    EXPECT_FLOAT_EQ(area, 100 * 40);
}

TEST_F(AtMonologTest, TheBubbleDrawsTheCleanedTextAndFiltersItAgainOnALevelChange)
{
    Create(u"darn [Sword;77] it", 0);
    Level(0);
    EXPECT_EQ(DrawnText(), "darn [Sword] it");
    Level(1);
    EXPECT_EQ(DrawnText(), "---- [Sword] it");
    Level(0); // from the kept text, not the masked one
    EXPECT_EQ(DrawnText(), "darn [Sword] it");
    EXPECT_EQ(AtAvoidCount(), 1u);
}

TEST_F(AtMonologTest, TheTextIsDarkOnTheWhiteBubble)
{
    Create(u"well met", 0);
    uint32_t color = 0;
    ASSERT_EQ(DrawnText(&color), "well met");
    // Alpha 0 would take the frame style's colour, a light one meant for dark backgrounds.
    EXPECT_EQ(color >> 24, 0xFFu);
    for (unsigned shift : {0u, 8u, 16u})
        EXPECT_LT((color >> shift) & 0xFF, 0x60u) << std::hex << color;
}

TEST_F(AtMonologTest, ALongTextIsLaidOutInAtMost256)
{
    std::u16string words;
    for (int i = 0; i < 40; ++i)
        words += u"word ";
    Create(words, 0);
    Vec2 size = {};
    evtest::IRunInContext([&] { size = FrameMeasure(m_bubble, {1000, 500}); });
    Step();
    EXPECT_LE(size.x, AT_MONOLOG_MAX_WIDTH + 2);
    EXPECT_GT(size.x, AT_MONOLOG_MAX_WIDTH / 2);
    EXPECT_GT(size.y, 30); // several lines
}

TEST_F(AtMonologTest, TheRecordsLifetimeEndsInAOneSecondFade)
{
    Create(u"hello", 500);
    Steps(20, 20); // 0.4 s
    ASSERT_TRUE(FrameIsValid(m_bubble));
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_bubble), 1);
    Steps(30, 20); // 1 s: fading
    ASSERT_TRUE(FrameIsValid(m_bubble));
    EXPECT_LT(FrameGetOpacity(m_bubble), 1);
    Steps(40, 20);
    EXPECT_FALSE(FrameIsValid(m_bubble));
}
