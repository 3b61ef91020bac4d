// The performance display over a 1024 x 768 back buffer, read back as the frame shows it: the graph
// rectangle, grid and axis labels where the layout puts them (labels compared with the layer's text
// rasteriser), samples clamped to the rectangle, the toggle keys, and graphs the core no longer
// knows.
#include "Tests/Engine/Gr/Dx9/Dx9Fixture.h"

#include "Engine/Gr/D3d9/D3d9Text.h"
#include "Engine/Gr/Dx9/Dx9Local.h"
#include "Engine/Gr/GrDevice.h"

#include <map>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kW = 1024, kH = 768;
constexpr int kTop = 154, kBottom = 614, kLeft = 4, kRight = 836;
constexpr uint32_t kSeriesColor = 0xFF20E040;

struct FakeGraph
{
    float minimum = 0, maximum = 50;
    uint32_t toggles = 0;
};
std::map<uint32_t, FakeGraph> s_graphs;
std::vector<uint32_t> s_marked;
std::vector<std::pair<uint32_t, uint32_t>> s_toggleCalls;

void IGraphInfo(uint32_t id, const char16_t** title, uint32_t* seriesCount,
                const char16_t* const** names, const uint32_t** colors, float range[2],
                uint32_t* toggleCount, const char16_t* const** toggleNames, uint32_t* toggleBits)
{
    static const char16_t* const s_names[] = {u"frame ms"};
    static const uint32_t s_colors[] = {kSeriesColor};
    static const char16_t* const s_toggles[] = {u"sync", u"cull"};
    const auto found = s_graphs.find(id);
    *seriesCount = *toggleCount = 0;
    if (found == s_graphs.end())
        return;
    *title = u"Frame";
    *seriesCount = 1;
    *names = s_names;
    *colors = s_colors;
    range[0] = found->second.minimum;
    range[1] = found->second.maximum;
    *toggleCount = 2;
    *toggleNames = s_toggles;
    *toggleBits = found->second.toggles;
}

void ISetToggles(uint32_t id, uint32_t bits)
{
    s_toggleCalls.push_back({id, bits});
}

void IMarkUsed(uint32_t, uint32_t kind, uint32_t id)
{
    if (kind == DDI_DESTROY_PERF_GRAPH)
        s_marked.push_back(id);
}

const DdiCallbacks& ICallbacks()
{
    static DdiCallbacks callbacks = []
    {
        DdiCallbacks c = GlesFakeCallbacks();
        c.perfGraphGetInfo = IGraphInfo;
        c.perfGraphSetToggles = ISetToggles;
        c.markUsed = IMarkUsed;
        return c;
    }();
    return callbacks;
}

} // namespace

class Dx9PerfTest : public Dx9DeviceTest
{
protected:
    void SetUp() override
    {
        Dx9DeviceTest::SetUp();
        s_graphs.clear();
        s_marked.clear();
        s_toggleCalls.clear();
        SetSize(kW, kH);
        CDdiWriter w;
        w.Add<DdiCmdOpen>(DDI_CMD_OPEN)->callbacks = &ICallbacks();
        w.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = GR_DIRTY_ALL;
        w.Add<DdiCmdDebug>(DDI_CMD_DEBUG)->on = 1;
        ASSERT_EQ(Run(w), DDI_OK);
        m_open = true;
    }
    void Sample(uint32_t id, float value)
    {
        m_value = value;
        CDdiWriter w;
        DdiCmdPerfGraph* cmd = w.Add<DdiCmdPerfGraph>(DDI_CMD_PERF_GRAPH);
        cmd->graphId = id;
        cmd->samples = &m_value;
        ASSERT_EQ(Run(w), DDI_OK);
    }
    // A black frame with the display over it.
    GlesPixels Frame()
    {
        EXPECT_EQ(Clear(3, 0xFF000000), DDI_OK);
        GlesPixels pixels;
        EXPECT_TRUE(ReadPixels(&pixels));
        return pixels;
    }
    static uint32_t At(const GlesPixels& p, int x, int y)
    {
        const uint8_t* at = &p.bytes[(size_t)y * p.pitch + 4 * (size_t)x];
        return (uint32_t)at[2] << 16 | at[1] << 8 | at[0];
    }
    // Whether the text's 16-pixel row at (x, y) shows it white on black, as the rasteriser draws
    // it (as far as the text reaches: the label column runs under the legend).
    static bool ShowsText(const GlesPixels& p, int x, int y, const char16_t* text)
    {
        uint8_t coverage[16 * 128] = {};
        D3d9TextDraw(coverage, 128, 128, 16, 0, 0, text);
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < (int)D3d9TextWidth(text); ++column)
                if (At(p, x + column, y + row) != (coverage[row * 128 + column] ? 0xFFFFFFu : 0u))
                    return false;
        return true;
    }

    float m_value = 0;
};

TEST_F(Dx9PerfTest, TheGraphIsLaidOutOverTheBackBufferWithItsGridAndLabels)
{
    struct Case
    {
        float maximum;
        const char16_t* top;
        const char16_t* lowest; // the label of the lowest grid line: minimum + 10 %
    };
    const Case cases[] = {{50, u"50", u"5"}, {1, u"1.00", u"0.10"}};
    uint32_t id = 1;
    for (const Case& c : cases)
    {
        s_graphs[id].maximum = c.maximum;
        Sample(id, 0);
        const GlesPixels p = Frame();
        EXPECT_EQ(At(p, kLeft, 300), 0xFFFFFFu);
        EXPECT_EQ(At(p, kRight, 300), 0xFFFFFFu);
        EXPECT_EQ(At(p, 300, kTop), 0xFFFFFFu);
        EXPECT_EQ(At(p, 300, kTop + (kBottom - kTop) / 10), 0x7F7F7Fu); // the first grid line
        EXPECT_EQ(At(p, 300, kTop - 30), 0u);
        EXPECT_TRUE(ShowsText(p, kRight + 1, kTop - 8, c.top)) << c.maximum;
        EXPECT_TRUE(ShowsText(p, kRight + 1, kTop + (kBottom - kTop) * 9 / 10 - 8, c.lowest))
            << c.maximum;
        EXPECT_TRUE(ShowsText(p, kLeft + 1, kTop - 16, u"Frame"));
        // The next graph replaces this one on screen.
        CDdiWriter w;
        DdiCmdDestroyObject* destroy = w.Add<DdiCmdDestroyObject>(DDI_CMD_DESTROY_OBJECT);
        destroy->idType = DDI_DESTROY_PERF_GRAPH;
        destroy->id = id++;
        ASSERT_EQ(Run(w), DDI_OK);
    }
    EXPECT_EQ(s_marked, (std::vector<uint32_t>{1, 2}));
}

TEST_F(Dx9PerfTest, SamplesBeyondTheRangeAreDrawnAtItsEdges)
{
    s_graphs[3] = {};
    Sample(3, 0); // dropped: the graph is not laid out yet
    Frame();
    Sample(3, 80);  // column 0 at the top
    Sample(3, -20); // column 1 and on at the bottom
    const GlesPixels p = Frame();
    const uint32_t series = kSeriesColor & 0xFFFFFF;
    // From the top of column 0 (x 4) steeply down to column 1 (x 6), then along the bottom.
    bool steep = false;
    for (int x = kLeft; x <= kLeft + 2; ++x)
        steep |= At(p, x, kTop + 10) == series;
    EXPECT_TRUE(steep);
    EXPECT_EQ(At(p, 20, kBottom), series);
    EXPECT_EQ(At(p, 20, kBottom - 5), 0u);
}

TEST_F(Dx9PerfTest, AltKeysFlipTogglesAndUnknownGraphsCreateNothing)
{
    s_graphs[2] = {};
    Sample(7, 1); // no such graph in the core
    EXPECT_TRUE(s_marked.empty());
    Sample(2, 1);
    Frame();
    Dx9DeviceContext* context = IDx9Context(0);
    ASSERT_NE(context, nullptr);
    IDx9PerfKey(context, 'w'); // toggle 0, like '0'
    IDx9PerfKey(context, '0');
    IDx9PerfKey(context, 'b'); // toggle 11
    IDx9PerfKey(context, 'W'); // nothing
    EXPECT_EQ(s_toggleCalls,
              (std::vector<std::pair<uint32_t, uint32_t>>{{2, 1}, {2, 0}, {2, 1u << 11}}));
    // The checked box shows after the relayout.
    const GlesPixels before = Frame();
    IDx9PerfKey(context, '1');
    const GlesPixels after = Frame();
    EXPECT_NE(before.bytes, after.bytes);
}
