/*
 * Builds small frame trees and checks how children are looked up, how siblings are ordered and
 * which popup is on top. Orders are compared as lists of the codes given to Create, gathered by
 * the fixture's walkers, so an expectation reads without knowing any id. The child list and the
 * depth order are separate sequences over the same siblings. Popup activation is also checked
 * through s_trace, the shared message log, which has to be cleared before each step because it
 * accumulates.
 */
#include "FrameTestSupport.h"

#include "Base/Rtl/Str.h"
#include "Tests/Support/TestSupport.h"

using namespace frtest;

namespace
{

class FrameTreeTest : public FrameFixture
{
protected:
    // Asks for `first` with reference 0, then for `next` relative to the frame just found, until
    // an id of 0 ends the walk. An empty parent gives an empty list.
    static std::vector<uint32_t> Codes(unsigned parent, unsigned first, unsigned next)
    {
        std::vector<uint32_t> codes;
        for (unsigned id = FrameGetRelative(parent, first, 0); id;
             id = FrameGetRelative(parent, next, id))
            codes.push_back(FrameGetChildCode(id));
        return codes;
    }
    static std::vector<uint32_t> ChildOrder(unsigned parent)
    {
        return Codes(parent, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_SIBLING);
    }
    static std::vector<uint32_t> DepthOrder(unsigned parent)
    {
        return Codes(parent, FRAME_REL_FIRST_BY_DEPTH, FRAME_REL_NEXT_BY_DEPTH);
    }
    // Codes from the bottom popup to the top one, so the last entry is the active popup.
    static std::vector<uint32_t> Popups()
    {
        TArray<unsigned> ids;
        FrameEnumPopups(&ids);
        std::vector<uint32_t> codes;
        for (unsigned id : ids)
            codes.push_back(FrameGetChildCode(id));
        return codes;
    }
};

TEST_F(FrameTreeTest, ChildrenAreFoundByCodeAndFirstName)
{
    // Both frames share code 7 and a name that differs only in case, which StrHashI ignores. The
    // older frame wins both lookups; once it is destroyed the code finds the second, but the name
    // finds nothing.
    const unsigned first = Create(0, 7, 0, u"Panel");
    const unsigned second = Create(0, 7, 0, u"panel");
    EXPECT_EQ(FrameGetChild(0, 7), first); // the root's children
    EXPECT_EQ(FrameGetChild(0, 8), 0u);
    FrameObject* root = FrameGetObject(FrameGetParent(first));
    EXPECT_EQ(FrameFindChildByName(root, StrHashI(u"PANEL")), FrameGetObject(first));
    FrameDestroy(first);
    // The second frame never owned the name.
    EXPECT_EQ(FrameFindChildByName(root, StrHashI(u"PANEL")), nullptr);
    EXPECT_EQ(FrameGetChild(0, 7), second);
    EXPECT_TRUE(FrameIsAncestor(0, second));
    // A frame counts as its own ancestor, and 0 stands for the root.
    EXPECT_TRUE(FrameIsAncestor(second, second));
    EXPECT_FALSE(FrameIsAncestor(second, 0));
}

TEST_F(FrameTreeTest, DepthOrderKeepsCreationOrderAmongEquals)
{
    const unsigned parent = Create(0, 1);
    const unsigned a = Create(parent, 10);
    Create(parent, 11);
    Create(parent, 12);
    EXPECT_EQ(DepthOrder(parent), (std::vector<uint32_t>{10, 11, 12}));
    // Higher depths come later, so 10 moves behind 11 and 12, which keep their starting depth.
    // Frame 13, created next, starts level with those two and lands after them but ahead of 10.
    FrameSetDepth(a, 5);
    EXPECT_EQ(DepthOrder(parent), (std::vector<uint32_t>{11, 12, 10}));
    const unsigned d = Create(parent, 13);
    EXPECT_EQ(DepthOrder(parent), (std::vector<uint32_t>{11, 12, 13, 10}));
    // Now equal to 10 at depth 5, 13 goes behind it: a frame given a new depth joins the end of
    // its equals.
    FrameSetDepth(d, 5);
    EXPECT_EQ(DepthOrder(parent), (std::vector<uint32_t>{11, 12, 10, 13}));
    // Depth changes leave the child list in creation order.
    EXPECT_EQ(ChildOrder(parent), (std::vector<uint32_t>{10, 11, 12, 13}));
    EXPECT_EQ(FrameGetChildCode(FrameGetRelative(parent, FRAME_REL_LAST_BY_DEPTH, 0)), 13u);
    EXPECT_EQ(FrameGetChildCode(FrameGetRelative(parent, FRAME_REL_PREV_BY_DEPTH, d)), 10u);
    // Below every sibling: to the front.
    FrameSetDepth(Create(parent, 14), -1);
    EXPECT_EQ(DepthOrder(parent), (std::vector<uint32_t>{14, 11, 12, 10, 13}));
    EXPECT_ASSERT(FrameGetRelative(parent, 8, 0), "No valid case for switch variable 'relation'");
}

TEST_F(FrameTreeTest, ReorderMovesWithinTheChildList)
{
    const unsigned parent = Create(0, 1);
    const unsigned a = Create(parent, 10);
    const unsigned b = Create(parent, 11);
    const unsigned c = Create(parent, 12);
    // The second argument picks the side of the reference frame: 0 puts the frame right after it,
    // 1 right before it. With no reference (0), "after" means the start of the list and "before"
    // the end, so 12 goes first here and last in the next call.
    FrameReorder(c, 0, 0);
    EXPECT_EQ(ChildOrder(parent), (std::vector<uint32_t>{12, 10, 11}));
    FrameReorder(c, 1, 0);
    EXPECT_EQ(ChildOrder(parent), (std::vector<uint32_t>{10, 11, 12}));
    FrameReorder(a, 0, b);
    EXPECT_EQ(ChildOrder(parent), (std::vector<uint32_t>{11, 10, 12}));
    FrameReorder(c, 1, b);
    EXPECT_EQ(ChildOrder(parent), (std::vector<uint32_t>{12, 11, 10}));
    EXPECT_EQ(FrameGetChildCode(FrameGetRelative(parent, FRAME_REL_LAST_CHILD, 0)), 10u);
    EXPECT_EQ(FrameGetChildCode(FrameGetRelative(parent, FRAME_REL_PREV_SIBLING, b)), 12u);
}

TEST_F(FrameTreeTest, PopupsActivateAndHandOver)
{
    const unsigned plain = Create(0, 1);
    const unsigned p1 = Create(0, 2, FRAME_STYLE_POPUP);
    const unsigned p2 = Create(0, 3, FRAME_STYLE_POPUP);
    const unsigned inside = Create(p1, 4);
    // Keeps only the popup messages of the whole trace: "3:popup:0" tells popup 3 it lost the top
    // place, "3:popup:1" that it has it.
    auto popupLines = [] {
        Trace lines;
        for (const std::string& line : s_trace)
            if (line.find(":popup:") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    // A new popup goes on top without anyone being told.
    EXPECT_EQ(popupLines(), Trace{});
    EXPECT_EQ(Popups(), (std::vector<uint32_t>{2, 3}));

    s_trace.clear();
    FrameActivatePopup(plain); // no popup around it: the top one is only told it lost
    EXPECT_EQ(popupLines(), (Trace{"3:popup:0"}));
    EXPECT_EQ(Popups(), (std::vector<uint32_t>{2, 3}));

    s_trace.clear();
    // Activation does not skip the popup already on top: it is told it lost and then that it won,
    // and the order stays.
    FrameActivatePopup(p2); // already on top
    EXPECT_EQ(popupLines(), (Trace{"3:popup:0", "3:popup:1"}));

    s_trace.clear();
    FrameActivatePopup(inside); // activates the popup that holds it
    EXPECT_EQ(popupLines(), (Trace{"3:popup:0", "2:popup:1"}));
    EXPECT_EQ(Popups(), (std::vector<uint32_t>{3, 2}));

    s_trace.clear();
    // The top popup hears its loss while being destroyed, then the one below takes over.
    FrameDestroy(p1);
    EXPECT_EQ(popupLines(), (Trace{"2:popup:0", "3:popup:1"}));
    EXPECT_EQ(Popups(), (std::vector<uint32_t>{3}));

    EXPECT_ASSERT(Create(0, 9, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY),
                  "A frame cannot be both a popup and an overlay.");
    const unsigned o1 = Create(0, 5, FRAME_STYLE_OVERLAY);
    Create(0, 6, FRAME_STYLE_OVERLAY);
    // The single entry left shows that destroying an overlay unlists it, and that popup 3, still
    // alive, is not counted among overlays.
    FrameDestroy(o1);
    TArray<unsigned> overlays;
    FrameEnumOverlays(&overlays);
    ASSERT_EQ(overlays.Count(), 1u);
    EXPECT_EQ(FrameGetChildCode(overlays[0]), 6u);
}

} // namespace
