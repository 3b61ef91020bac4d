// The floating texts' overlap pass over test elements with fixed rectangles, and the floating
// image's measure.
#include "Vy/Ui/AgentText/AtBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

class CTestElement : public CAtBase
{
public:
    CTestElement(unsigned frameId, Rect rect, uint32_t flags = 0) : CAtBase(frameId), m_start(rect)
    {
        m_flags = flags;
    }
    // Every update starts again from the element's own place.
    void UpdateRect() override
    {
        ++m_updates;
        m_rect = m_start;
        m_position = {m_start.x0, m_start.y0};
    }
    Rect m_start;
    int m_updates = 0;
};

class AtLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override { FrameInitializeForTests(640, 480); }
    void TearDown() override
    {
        m_elements.clear();
        FrameShutdown();
    }

    CTestElement& Add(Rect rect, uint32_t flags = 0)
    {
        const unsigned frame = FrameCreate(0, 0, (uint32_t)m_elements.size() + 1, FrameDefProc, 0,
                                           nullptr);
        m_elements.push_back(std::make_unique<CTestElement>(frame, rect, flags));
        return *m_elements.back();
    }

    std::vector<std::unique_ptr<CTestElement>> m_elements;
};

} // namespace

TEST_F(AtLayoutTest, OverlappingTextsArePushedDownUntilTheyOverlapNone)
{
    struct Case
    {
        const char* name;
        std::vector<Rect> rects; // in master-list order
        std::vector<float> y0;   // after the pass
    };
    const Case cases[] = {
        // Equal keys keep master-list order: the later one goes below.
        {"equal keys", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {0, 10}},
        // Edges that only touch are no overlap.
        {"touching", {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}}, {0, 0, 10}},
        // Sorted by centre, not by master order: the first element sorts last and moves.
        {"by centre", {{0, 4, 10, 14}, {0, 0, 10, 6}}, {6, 0}},
        // Pushed below the second, the third then meets the first and is pushed again.
        {"push again", {{0, 0, 10, 20}, {20, 2, 30, 19}, {0, 12, 30, 16}}, {0, 2, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_elements.clear();
        for (const Rect& r : c.rects)
            Add(r);
        AtLayoutUpdate();
        for (size_t i = 0; i < c.rects.size(); ++i)
        {
            const CTestElement& e = *m_elements[i];
            EXPECT_EQ(e.m_rect.y0, c.y0[i]) << i;
            EXPECT_EQ(e.m_rect.y1 - e.m_rect.y0, c.rects[i].y1 - c.rects[i].y0) << i;
            EXPECT_EQ(e.m_position.y, c.y0[i]) << i;
        }
    }
}

TEST_F(AtLayoutTest, ExcludedTextsAreAskedButNeitherSortedNorPushed)
{
    CTestElement& shown = Add({0, 0, 10, 10});
    CTestElement& excluded = Add({0, 0, 10, 10}, AT_FLAG_EXCLUDED);
    for (int pass = 1; pass <= 3; ++pass)
    {
        AtLayoutUpdate(); // the two sorted lists alternate
        EXPECT_EQ(excluded.m_updates, pass);
        EXPECT_EQ(excluded.m_rect.y0, 0);
        EXPECT_FALSE(excluded.m_sortLink.IsLinked());
        EXPECT_TRUE(shown.m_sortLink.IsLinked());
    }
    // Leaving the pass takes the element out of its sorted list.
    excluded.m_flags = 0;
    AtLayoutUpdate();
    EXPECT_EQ(excluded.m_rect.y0, 10);
    shown.m_flags = AT_FLAG_EXCLUDED;
    AtLayoutUpdate();
    EXPECT_FALSE(shown.m_sortLink.IsLinked());
    EXPECT_EQ(excluded.m_rect.y0, 0);
}

TEST_F(AtLayoutTest, AnImageMeasuresItsSizeAndOffset)
{
    const AtImageCreate create = {7, HFrameImageList(), 2, {3, 4}, {16, 20}};
    const unsigned frame = FrameCreate(0, 0, 1, AtImageProc, (uintptr_t)&create, nullptr);
    ASSERT_NE(frame, 0u);
    const Vec2 size = FrameMeasure(frame, {300, 200});
    EXPECT_EQ(size.x, 19);
    EXPECT_EQ(size.y, 24);
    // An image element joins the elements with its flag.
    CAtBase* element = AtGetElements().Tail();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_frameId, frame);
    EXPECT_EQ(element->m_value, 7u);
    EXPECT_TRUE(element->m_flags & AT_FLAG_IMAGE);
    FrameDestroy(frame);
    EXPECT_EQ(AtGetElements().Head(), nullptr);
}
