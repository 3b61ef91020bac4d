// The score chart: time labels, the label cache, the line's geometry, the scroll range that
// follows the newest slices, the remembered kind and team switches on the chart.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Score/ScoreChart.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Vy/Char/CharCli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

std::vector<std::vector<uint32_t>> s_chartSeries; // [team][slice], kind 0 only; team 0 unused

uint32_t IChartEnum(unsigned* cursor)
{
    for (; *cursor < s_chartSeries.size(); ++*cursor)
        if (*cursor && !s_chartSeries[*cursor].empty())
            return (*cursor)++;
    return 0;
}

void IChartColumn(uint32_t series, unsigned, std::vector<uint32_t>* out)
{
    if (series < s_chartSeries.size())
        out->insert(out->end(), s_chartSeries[series].begin(), s_chartSeries[series].end());
}

const ScoreChartSource s_chartSource = {IChartEnum, IChartColumn};

std::u16string ILabel(uint32_t seconds)
{
    char16_t text[SCORE_LABEL_CHARS];
    ScoreChartFormatLabel(seconds, text);
    return text;
}

} // namespace

TEST(ScoreChartModelTest, TimeLabels)
{
    const std::pair<uint32_t, std::u16string> cases[] = {
        {0, u"00:00"}, {30, u"00:30"}, {1800, u"30:00"}, {3599, u"59:59"}, {3600, u"1:00:00"}, {45296, u"12:34:56"},
    };
    for (const auto& [seconds, label] : cases)
        EXPECT_EQ(ILabel(seconds), label) << seconds;
}

TEST(ScoreChartModelTest, TheLabelCacheKeepsEveryKeyAcrossGrowth)
{
    ScoreLabelCache<uint32_t> cache;
    std::unordered_map<uint32_t, uint32_t> reference;
    for (uint32_t i = 0; i < 5000; ++i)
    {
        const uint32_t key = i * 30 + (i % 7) * 3; // label seconds and a few near them
        if (reference.count(key))
            continue;
        reference[key] = i;
        ASSERT_EQ(cache.Find(key), nullptr);
        cache.Add(key, i);
    }
    EXPECT_EQ(cache.Count(), reference.size());
    for (const auto& [key, value] : reference)
    {
        const uint32_t* found = cache.Find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value);
    }
    EXPECT_EQ(cache.Find(7), nullptr);
}

TEST(ScoreChartModelTest, TheLineLiesAlongTheValuesAndIsThreeUnitsThick)
{
    const float height = 267; // 12 + 255: one unit a value step
    std::vector<ScoreLineVertex> v;
    std::vector<uint16_t> idx;
    // Flat, then a rise: plain offsets on the flat part, a mitre at the corner.
    const uint32_t values[] = {0, 0, 0, 100, 300};
    ScoreChartBuildLine(values, 5, 1, 100, height, &v, &idx);
    ASSERT_EQ(v.size(), 8u); // slices 1 to 4
    EXPECT_EQ(idx.size(), 18u);
    EXPECT_FLOAT_EQ(v[0].x, SCORE_SLICE_STEP);
    EXPECT_FLOAT_EQ(v[0].y, 12 + 1.5f);
    EXPECT_FLOAT_EQ(v[1].y, 12 - 1.5f);
    // The last slice holds 300: drawn as 255, the top of the chart.
    const float topMid = (v[6].y + v[7].y) / 2;
    EXPECT_NEAR(topMid, 267, 0.01);
    // Every vertex pair is 3 units apart where the line runs straight.
    EXPECT_NEAR(std::hypot(v[0].x - v[1].x, v[0].y - v[1].y), 3, 1e-4);
    // The mitred corner at slice 2 (flat in, steep out) keeps both edges 1.5 units from both
    // segments: its outer vertex lies below the flat line's lower edge no higher than 10.5.
    EXPECT_LE(v[3].y, 12 - 1.5f + 1e-3f);
    // At most maxSlices slices; fewer than two draw nothing.
    ScoreChartBuildLine(values, 5, 0, 3, height, &v, &idx);
    EXPECT_EQ(v.size(), 6u);
    ScoreChartBuildLine(values, 5, 4, 100, height, &v, &idx);
    EXPECT_TRUE(v.empty());
    ScoreChartBuildLine(values, 5, 9, 100, height, &v, &idx);
    EXPECT_TRUE(idx.empty());
}

TEST(ScoreChartModelTest, TheViewFollowsTheNewestSlicesOnlyFromTheEnd)
{
    // A chart 64 units wide shows 30 slices: the extent counts the slices beyond them.
    EXPECT_EQ(ScoreChartExtent(10, 64), 0u);
    EXPECT_EQ(ScoreChartExtent(30, 64), 0u);
    EXPECT_EQ(ScoreChartExtent(45, 64), 15u);
    ScoreChartScroll s;
    EXPECT_FALSE(s.SetExtent(0));
    EXPECT_TRUE(s.SetExtent(5)); // at the end: follows
    EXPECT_EQ(s.position, 5);
    EXPECT_TRUE(s.SetExtent(9));
    EXPECT_EQ(s.position, 9);
    EXPECT_TRUE(s.Move(-4)); // scrolled back: stays while the range grows
    EXPECT_FALSE(s.SetExtent(20));
    EXPECT_EQ(s.position, 5);
    EXPECT_EQ(s.max, 20);
    EXPECT_TRUE(s.Move(100)); // never past the range
    EXPECT_EQ(s.position, 20);
    EXPECT_TRUE(s.MoveTo(-3));
    EXPECT_EQ(s.position, 0);
    s.MoveTo(18);
    EXPECT_TRUE(s.SetExtent(12)); // a smaller range clamps the position into it
    EXPECT_EQ(s.position, 12);
}

class ScoreChartTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_chartSeries.assign(3, {});
        ScoreChartSetSource(&s_chartSource);
        ScoreChartSetLastKindForTests(2);
    }

    void TearDown() override
    {
        ScoreChartSetSource(nullptr);
        ScoreChartSetLastKindForTests(2);
        UiFixture::TearDown();
    }
};

TEST_F(ScoreChartTest, TheChosenKindOutlivesTheWindow)
{
    unsigned window = At(ScoreChartProc, {0, 0, 512, 320});
    Steps(2);
    const unsigned kinds = FrameGetChild(window, SCORE_CHART_CHILD_KIND);
    EXPECT_EQ(CtlDropListGetSelection(kinds), 0u); // the row of kind 2
    // The player picks the third row (kind 1).
    FrameSendMsg(kinds, 95, 2, 0);
    FrameNotifyParent(kinds, 7, 2, 0);
    EXPECT_EQ(ScoreChartLastKind(), 1u);
    FrameDestroy(window);
    Steps(1);
    window = At(ScoreChartProc, {0, 0, 512, 320});
    Steps(2);
    EXPECT_EQ(CtlDropListGetSelection(FrameGetChild(window, SCORE_CHART_CHILD_KIND)), 2u);
}

TEST_F(ScoreChartTest, SlicesMoveTheScrollBarAlongAtTheEnd)
{
    s_chartSeries[1].assign(10, 100);
    s_chartSeries[2].assign(10, 50);
    const unsigned window = At(ScoreChartProc, {0, 0, 512, 320});
    Steps(2);
    const unsigned bar = FrameGetChild(window, SCORE_CHART_CHILD_SCROLL);
    auto range = [&] {
        CtlScrollRange r = {};
        FrameSendMsg(bar, 88, 0, (uintptr_t)&r);
        return r.max;
    };
    auto position = [&] {
        int32_t p = -1;
        FrameSendMsg(bar, 87, 0, (uintptr_t)&p);
        return p;
    };
    EXPECT_EQ(range(), 0);
    // Enough slices to scroll: the view stood at the end, so it moves along.
    s_chartSeries[1].assign(600, 100);
    s_chartSeries[2].assign(600, 50);
    uint32_t slices = 600;
    const unsigned chart = FrameGetChild(window, SCORE_CHART_CHILD_HISTORY);
    const float width = FrameGetOuterRect(chart).x1 - FrameGetOuterRect(chart).x0;
    const int32_t extent = (int32_t)ScoreChartExtent(600, width);
    ASSERT_GT(extent, 0);
    FrameBroadcastMsg(CHAR_MSG_SCORE_SLICE, (uintptr_t)&slices, 0);
    Steps(1);
    EXPECT_EQ(range(), extent);
    EXPECT_EQ(position(), extent);
    // The team switch reaches the chart; team 0 and unknown teams are refused, not asserted.
    EXPECT_EQ(FrameSendMsg(window, SCORE_CHART_MSG_TEAM, 2, 0), 0u);
    FrameSendMsg(window, SCORE_CHART_MSG_TEAM, 0, 0);
    FrameSendMsg(window, SCORE_CHART_MSG_TEAM, 9, 1);
    Steps(2);
}
