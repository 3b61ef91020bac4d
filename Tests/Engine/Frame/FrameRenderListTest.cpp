// The render list: which frames are drawn and hit, back to front, with their order keys.
#include "Tests/Engine/Frame/FrameTestSupport.h"

namespace
{

using namespace frtest;

class FrameRenderList : public FrameFixture
{
protected:
    // "code:key" for each frame of the list, back to front (the root is "root").
    static std::string List()
    {
        FrameLayoutPass();
        unsigned count = 0;
        FrameObject* const* list = FrameCacheGetList(&count);
        std::string text;
        for (unsigned i = 0; i < count; ++i)
        {
            const unsigned id = FrameGetId(list[i]);
            if (!text.empty())
                text += " ";
            text += (FrameGetParent(id) ? std::to_string(FrameGetChildCode(id)) : "root") + ":" +
                    std::to_string(FrameCacheGetOrder(list[i]));
        }
        return text;
    }

    static unsigned Box(unsigned parent, uint32_t code, uint32_t styles = 0, int32_t depth = 0)
    {
        const unsigned id = CreateAt(parent, code, {10, 10, 200, 200}, styles);
        if (depth)
            FrameSetDepth(id, depth);
        return id;
    }
};

TEST_F(FrameRenderList, KeysFollowDepthThenPopupsThenOverlaysByDepth)
{
    const unsigned a = Box(0, 1);
    Box(a, 11);
    Box(0, 2);
    Box(0, 3, 0, 1);
    const unsigned p = Box(0, 4, FRAME_STYLE_POPUP);
    Box(p, 41);
    Box(0, 5, FRAME_STYLE_OVERLAY, 5);
    Box(0, 6, FRAME_STYLE_OVERLAY, 2);
    // Siblings of equal depth share a key; a deeper sibling comes after the shallower ones'
    // whole subtrees; popups and overlays are not drawn with their parent's tree.
    EXPECT_EQ(List(), "root:0 1:1 2:1 11:2 3:3 4:4 41:5 6:6 5:7");
}

TEST_F(FrameRenderList, PopupsDrawInPopupOrder)
{
    const unsigned p = Box(0, 1, FRAME_STYLE_POPUP);
    Box(0, 2, FRAME_STYLE_POPUP);
    EXPECT_EQ(List(), "root:0 1:1 2:2");
    FrameActivatePopup(p);
    EXPECT_EQ(List(), "root:0 2:1 1:2");
}

TEST_F(FrameRenderList, HiddenSubtreesAndHiddenInterface)
{
    const unsigned a = Box(0, 1);
    const unsigned a1 = Box(a, 11);
    const unsigned b = Box(0, 2);
    const unsigned p = Box(a, 3, FRAME_STYLE_POPUP);
    EXPECT_EQ(List(), "root:0 1:1 2:1 11:2 3:3");

    // A hidden frame hides its children, even a popup below it.
    FrameShow(a, false);
    EXPECT_EQ(List(), "root:0 2:1");
    FrameShow(a, true);
    EXPECT_EQ(List(), "root:0 1:1 2:1 11:2 3:3");

    // With the interface hidden only frames that left it are listed, but their parents' children
    // are still visited.
    FrameSetStateFlag4000(a1, false);
    FrameSetStateFlag4000(p, false);
    FrameShowInterface(false);
    EXPECT_EQ(List(), "11:2 3:3");
    FrameShowInterface(true);
    EXPECT_EQ(List(), "root:0 1:1 2:1 11:2 3:3");

    FrameDestroy(b);
    EXPECT_EQ(List(), "root:0 1:1 11:2 3:3");
}

TEST_F(FrameRenderList, ClippedFramesAreLeftOut)
{
    const unsigned a = Box(0, 1);
    Box(a, 11);
    EXPECT_EQ(List(), "root:0 1:1 11:2");
    FrameMoveTo(a, {5000, 5000});
    EXPECT_EQ(List(), "root:0");
}

} // namespace
