// The message box: its button sets, results and closing, the check box, links of its text, the
// skin's classes, its icon from the shared list, its layout and its least size.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

using namespace ctltest;

uintptr_t IButtonSkin(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t ITextSkin(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

// A window's class over the message box: it answers the skin query with the classes above.
uintptr_t ISkinnedBox(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = DlgMsgProc;
        return 0;
    }
    if (hdr.msgId == 84)
    {
        *(DlgMsgSkin*)lparam = {IButtonSkin, ITextSkin};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class DlgMsgTest : public CtlFixture
{
protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }

    unsigned Box(uint32_t styles, const uint16_t* coded = nullptr, Rect rect = {100, 100, 500, 300})
    {
        const DlgMsgCreateParam param = {coded};
        const unsigned id =
            FrameCreate(m_parent, styles, 9, DlgMsgProc, (uintptr_t)&param, nullptr);
        Place(id, rect);
        return id;
    }

    // The buttons left to right after a layout, as child codes.
    std::vector<uint32_t> Buttons(unsigned box)
    {
        std::vector<std::pair<float, uint32_t>> found;
        for (uint32_t code : {2u, 4u, 5u, 6u})
            if (const unsigned b = FrameGetChild(box, code))
                found.push_back({FrameGetOuterRect(b).x0, code});
        std::sort(found.begin(), found.end());
        std::vector<uint32_t> codes;
        for (const auto& f : found)
            codes.push_back(f.second);
        return codes;
    }

    // The centre of a child, in root coordinates.
    static Vec2 Centre(unsigned frameId)
    {
        const Rect r = FrameGetOuterRect(frameId);
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }

    unsigned m_parent = 0;
};

TEST_F(DlgMsgTest, ButtonSetsByStyle)
{
    struct Case
    {
        uint32_t styles;
        std::vector<uint32_t> buttons;
    } cases[] = {
        {0, {2}},
        {DLG_MSG_STYLE_BUTTON5, {5}},
        {DLG_MSG_STYLE_BUTTON5 | DLG_MSG_STYLE_THIRD_BUTTON, {5, 2}},
        {DLG_MSG_STYLE_PAIR_TOO | DLG_MSG_STYLE_PAIR, {6, 4}},
        {DLG_MSG_STYLE_PAIR_TOO | DLG_MSG_STYLE_PAIR | DLG_MSG_STYLE_THIRD_BUTTON, {6, 4, 2}},
        // 0x8000 with 0x1000 wins over the 0x10000 and 0x4000 set.
        {DLG_MSG_STYLE_BUTTON5 | DLG_MSG_STYLE_THIRD_BUTTON | DLG_MSG_STYLE_PAIR_TOO |
             DLG_MSG_STYLE_PAIR,
         {5, 2}},
    };
    for (const Case& c : cases)
    {
        const unsigned box = Box(c.styles);
        Step();
        EXPECT_EQ(Buttons(box), c.buttons) << std::hex << c.styles;
        // Each button at least 120 wide, at the bottom right, the last one at the right edge.
        const Rect last = FrameGetOuterRect(FrameGetChild(box, c.buttons.back()));
        EXPECT_FLOAT_EQ(last.x1, 500);
        EXPECT_FLOAT_EQ(last.y0, 100);
        EXPECT_GE(last.x1 - last.x0, 120);
        FrameDestroy(box);
    }
    // The buttons' own styles: one alone, or left, middle and right of a row.
    const unsigned three =
        Box(DLG_MSG_STYLE_PAIR_TOO | DLG_MSG_STYLE_PAIR | DLG_MSG_STYLE_THIRD_BUTTON);
    EXPECT_EQ(FrameTestStyles(FrameGetChild(three, 6), 0xFFFFFF00), 0x444300u);
    EXPECT_EQ(FrameTestStyles(FrameGetChild(three, 4), 0xFFFFFF00), 0x440300u);
    EXPECT_EQ(FrameTestStyles(FrameGetChild(three, 2), 0xFFFFFF00), 0x442300u);
    const unsigned one = Box(0);
    EXPECT_EQ(FrameTestStyles(FrameGetChild(one, 2), 0xFFFFFF00), 0x446300u);
}

TEST_F(DlgMsgTest, AResultClosesTheBoxUnlessItStays)
{
    const unsigned box = Box(0, Coded(u"Delete it?"));
    Step();
    const Vec2 ok = Centre(FrameGetChild(box, 2));
    EXPECT_EQ(Only(Click(ok.x, ok.y), "9:"), Trace{"9:n8:0"});
    EXPECT_FALSE(FrameIsValid(box));

    const unsigned stays = Box(DLG_MSG_STYLE_STAY | DLG_MSG_STYLE_BTN_CHECK);
    Step();
    const Vec2 button = Centre(FrameGetChild(stays, 2));
    EXPECT_EQ(Only(Click(button.x, button.y), "9:"), Trace{"9:n8:0"});
    EXPECT_TRUE(FrameIsValid(stays));
    // The check box reports its state and the box stays open.
    const Vec2 check = Centre(FrameGetChild(stays, 3));
    EXPECT_EQ(Only(Click(check.x, check.y), "9:"), Trace{"9:n9:1"});
    EXPECT_EQ(CtlGetMsg85(stays), 1u);
    CtlSendMsg88(stays, 0);
    EXPECT_EQ(CtlGetMsg85(stays), 0u);
    EXPECT_ASSERT(CtlSendMsg88(Box(0), 1), "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
}

TEST_F(DlgMsgTest, ALinkOfTheTextIsAResult)
{
    const unsigned box = Box(0, Coded(u"See <a=42>the rules</a>."));
    Step();
    Step();
    // The anchor's piece lies in the text view's page.
    unsigned piece = 0;
    std::vector<unsigned> stack = {FrameGetChild(box, 1)};
    while (!stack.empty() && !piece)
    {
        const unsigned f = stack.back();
        stack.pop_back();
        for (unsigned c = FrameGetRelative(f, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(f, FRAME_REL_NEXT_SIBLING, c))
        {
            if (FrameHasClass(c, CtlTextBtn))
                piece = c;
            stack.push_back(c);
        }
    }
    ASSERT_TRUE(piece);
    const Vec2 link = Centre(piece);
    EXPECT_EQ(Only(Click(link.x, link.y), "9:"), Trace{"9:n7:42"});
    EXPECT_FALSE(FrameIsValid(box));
}

TEST_F(DlgMsgTest, SkinsIconsAndSizes)
{
    const HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {32, 32});
    for (int i = 0; i < 3; ++i)
        FrameImageListAllocIndex(list);
    evtest::IRunInContext([list] { DlgMsgSetImageList(list); });
    Step();
    HandleClose(list); // the message boxes keep their own

    // After creation the box asks its top class for the skin's classes and stacks them.
    const DlgMsgCreateParam param = {nullptr};
    const unsigned box = FrameCreate(m_parent, DLG_MSG_STYLE_ICON0 | DLG_MSG_STYLE_BTN_CHECK, 9,
                                     ISkinnedBox, (uintptr_t)&param, nullptr);
    Place(box, {100, 100, 500, 300});
    Step();
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, 2), IButtonSkin));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, 3), IButtonSkin));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, 1), ITextSkin));
    const unsigned icon = FrameGetChild(box, 0);
    ASSERT_TRUE(icon);
    // The icon: 56 x 56 at the top left, showing image 0 of the list stretched over it (it maps
    // points only once it drew an image).
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(icon), {100, 244, 156, 300}));
    Vec2 corner;
    CtlImgPointMsg point = {1, 1, &corner};
    FrameSendMsg(icon, 84, (uintptr_t)&point, 0);
    EXPECT_EQ(ISize(corner), "56x0");
    // Never smaller than 330 x 130.
    const Vec2 size = FrameMeasure(Box(0), {1000, 1000});
    EXPECT_GE(size.x, 330);
    EXPECT_GE(size.y, 130);
    EXPECT_EQ(ISize(FrameMeasure(Box(0), {1000, 1000})), "330x130");
}

} // namespace
