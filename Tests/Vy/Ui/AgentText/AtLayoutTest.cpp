// The label populations' layout pass over test labels with fixed rectangles, run for each
// population, the two populations side by side, and the picture label's measure.
#include "Vy/Ui/AgentText/AtAvoid.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// A label whose every update starts again from its own place; hidden while `hide` is set.
template <typename TPopulation>
class CTestLabel : public TPopulation
{
public:
    CTestLabel(unsigned frameId, Rect rect) : TPopulation(frameId), m_start(rect) {}
    void Update() override
    {
        ++m_updates;
        if (m_hide)
        {
            this->m_flags |= AT_FLAG_HIDDEN;
            return;
        }
        this->m_flags &= ~AT_FLAG_HIDDEN;
        this->m_rect = m_start;
        this->m_position = {m_start.x0, m_start.y0};
    }
    Rect m_start;
    bool m_hide = false;
    int m_updates = 0;
};

struct IAvoidKind
{
    using Label = CTestLabel<CAtAvoid>;
    static unsigned Count() { return AtAvoidCount(); }
};
struct IEdgeKind
{
    using Label = CTestLabel<CAtBaseEdge>;
    static unsigned Count() { return AtBaseEdgeCount(); }
};

template <typename TKind>
class AtLayoutTest : public ::testing::Test
{
protected:
    using Label = typename TKind::Label;
    void SetUp() override { FrameInitializeForTests(640, 480); }
    void TearDown() override
    {
        m_labels.clear();
        FrameShutdown();
    }

    Label& Add(Rect rect)
    {
        const unsigned frame = FrameCreate(0, 0, (uint32_t)m_labels.size() + 1, FrameDefProc, 0, nullptr);
        m_labels.push_back(std::make_unique<Label>(frame, rect));
        return *m_labels.back();
    }

    std::vector<std::unique_ptr<Label>> m_labels;
};

using Kinds = ::testing::Types<IAvoidKind, IEdgeKind>;
TYPED_TEST_SUITE(AtLayoutTest, Kinds);

} // namespace

TYPED_TEST(AtLayoutTest, OverlappingLabelsArePushedUpUntilTheyOverlapNone)
{
    struct Case
    {
        const char* name;
        std::vector<Rect> rects; // in creation order
        std::vector<float> y0;   // after the pass
    };
    const Case cases[] = {
        // Equal centres keep creation order: the later one ends on top of the earlier.
        {"identical", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {0, 10}},
        {"three equal centres", {{0, 0, 10, 10}, {2, 0, 12, 10}, {4, 0, 14, 10}}, {0, 10, 20}},
        // Edges that only touch are no overlap.
        {"touching", {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}}, {0, 0, 10}},
        // Sorted by centre, not by creation: the first label sorts last and moves.
        {"by centre", {{0, 4, 10, 14}, {0, 0, 10, 6}}, {6, 0}},
        // Pushed above the second, the third then meets the first and is pushed again.
        {"chain push", {{0, 0, 10, 20}, {20, 2, 30, 19}, {0, 12, 30, 16}}, {0, 2, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        this->m_labels.clear();
        for (const Rect& r : c.rects)
            this->Add(r);
        EXPECT_EQ(TypeParam::Count(), c.rects.size());
        AtUpdate();
        FrameLayoutPass();
        for (size_t i = 0; i < c.rects.size(); ++i)
        {
            const auto& e = *this->m_labels[i];
            EXPECT_EQ(e.m_rect.y0, c.y0[i]) << i;
            EXPECT_EQ(e.m_rect.y1 - e.m_rect.y0, c.rects[i].y1 - c.rects[i].y0) << i;
            EXPECT_EQ(e.m_rect.x0, c.rects[i].x0) << i; // never moved sideways
            EXPECT_EQ(e.m_position.y, c.y0[i]) << i;
            EXPECT_EQ(FrameGetBottomLeftOffset(e.m_frameId).x, c.rects[i].x0) << i;
        }
    }
    this->m_labels.clear();
    EXPECT_EQ(TypeParam::Count(), 0u);
}

TYPED_TEST(AtLayoutTest, HiddenLabelsAreUpdatedButNeitherSortedNorPushing)
{
    auto& shown = this->Add({0, 0, 10, 10});
    auto& hidden = this->Add({0, 0, 10, 10});
    hidden.m_hide = true;
    for (int pass = 1; pass <= 3; ++pass)
    {
        AtUpdate(); // the two sorted lists alternate
        EXPECT_EQ(hidden.m_updates, pass);
        EXPECT_FALSE(hidden.m_sortLink.IsLinked());
        EXPECT_TRUE(shown.m_sortLink.IsLinked());
        EXPECT_EQ(shown.m_rect.y0, 0);
    }
    hidden.m_hide = false;
    AtUpdate();
    EXPECT_EQ(hidden.m_rect.y0, 10);
    // Hidden again, it keeps its last place and no longer pushes the other.
    shown.m_hide = true;
    AtUpdate();
    EXPECT_FALSE(shown.m_sortLink.IsLinked());
    EXPECT_EQ(shown.m_rect.y0, 0);
    EXPECT_EQ(hidden.m_rect.y0, 0);
}

namespace
{

class AtPopulationsTest : public ::testing::Test
{
protected:
    void SetUp() override { FrameInitializeForTests(640, 480); }
    void TearDown() override { FrameShutdown(); }
    static unsigned NewFrame() { return FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr); }
};

// A rising text: in neither population; its place is its own.
class CTestFloat : public CAtBase
{
public:
    explicit CTestFloat(unsigned frameId) : CAtBase(frameId) {}
    void Update() override { ++m_updates; }
    int m_updates = 0;
};

} // namespace

TEST_F(AtPopulationsTest, ThePopulationsAreLaidOutApartAndFloatsAreLeftAlone)
{
    CTestLabel<CAtAvoid> avoid(NewFrame(), {0, 0, 10, 10});
    CTestLabel<CAtBaseEdge> edge(NewFrame(), {0, 0, 10, 10});
    CTestFloat rising(NewFrame());
    rising.m_rect = {0, 0, 10, 10};
    EXPECT_FALSE(avoid.m_flags & AT_FLAG_EDGE);
    EXPECT_TRUE(edge.m_flags & AT_FLAG_EDGE);
    AtUpdate();
    EXPECT_EQ(avoid.m_updates, 1);
    EXPECT_EQ(edge.m_updates, 1);
    EXPECT_EQ(avoid.m_rect.y0, 0);
    EXPECT_EQ(edge.m_rect.y0, 0); // may overlap a label of the other population
    EXPECT_EQ(rising.m_updates, 0);
    EXPECT_EQ(rising.m_rect.y0, 0);
    EXPECT_EQ(AtAvoidCount(), 1u);
    EXPECT_EQ(AtBaseEdgeCount(), 1u);
}

TEST_F(AtPopulationsTest, DestroyDeletesWhatIsLeftOfBothPopulations)
{
    AtInit();
    new CTestLabel<CAtAvoid>(NewFrame(), {0, 0, 1, 1});
    new CTestLabel<CAtBaseEdge>(NewFrame(), {0, 0, 1, 1});
    new CTestLabel<CAtBaseEdge>(NewFrame(), {0, 0, 1, 1});
    EXPECT_EQ(AtBaseEdgeCount(), 2u);
    AtDestroy();
    EXPECT_EQ(AtAvoidCount(), 0u);
    EXPECT_EQ(AtBaseEdgeCount(), 0u);
    EXPECT_FALSE(AtIsInitialised());
}

TEST_F(AtPopulationsTest, APictureIsAnEdgeLabelOfItsAgent)
{
    const AtImageCreate create = {0x1000000, HFrameImageList(), 2, {3, 4}, {16, 20}};
    const unsigned frame = FrameCreate(0, 0, 1, AtImageProc, (uintptr_t)&create, nullptr);
    ASSERT_NE(frame, 0u);
    const Vec2 size = FrameMeasure(frame, {300, 200});
    EXPECT_EQ(size.x, 19);
    EXPECT_EQ(size.y, 24);
    EXPECT_EQ(AtBaseEdgeCount(), 1u);
    EXPECT_EQ(AtAvoidCount(), 0u);
    FrameDestroy(frame);
    EXPECT_EQ(AtBaseEdgeCount(), 0u);
}
