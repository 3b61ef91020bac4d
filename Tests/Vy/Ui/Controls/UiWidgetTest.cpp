// The game's small controls: the corner button's diagonal, the placement handle moving and
// sizing its client, the virtual joystick's outputs, the badge list's sizes, the selection
// frame, the mode icon, the scaled image and the selection band's scrolling texture.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/UiPlace.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Os/OsInput.h"

#include <cmath>

namespace
{

using namespace uitest;

// ---- Corner button ----------------------------------------------------------------------------

TEST(UiCtlCornerBtnHits, TheFourCornersSplitTheSquareAlongItsDiagonals)
{
    struct Case
    {
        uint32_t corner;
        float fraction, x, y;
        bool hits;
    };
    const Case cases[] = {
        // f = 0.5 on a 100 x 100 button: 0 where v > u, 1 where u + v > 1, 2 where u + v <= 1,
        // 3 where v <= u.
        {0, 0.5f, 20, 80, true},  {0, 0.5f, 80, 20, false}, {0, 0.5f, 50, 50, false},
        {3, 0.5f, 20, 80, false}, {3, 0.5f, 80, 20, true},  {3, 0.5f, 50, 50, true},
        {1, 0.5f, 80, 80, true},  {1, 0.5f, 20, 20, false}, {1, 0.5f, 30, 70, false},
        {2, 0.5f, 20, 20, true},  {2, 0.5f, 80, 80, false}, {2, 0.5f, 30, 70, true},
        // f shifts the line: at 1 every point inside hits, at 0 none does.
        {0, 1.0f, 99, 1, true},   {1, 1.0f, 1, 1, true},    {2, 1.0f, 99, 99, true},
        {3, 1.0f, 1, 99, true},   {0, 0.0f, 1, 99, false},  {1, 0.0f, 99, 99, false},
        {2, 0.0f, 1, 1, false},   {3, 0.0f, 99, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiCtlCornerBtnHits(c.corner, c.fraction, c.x, c.y, 100, 100), c.hits)
            << "corner " << c.corner << " f " << c.fraction << " at " << c.x << ", " << c.y;
    // A button twice as wide as high: the line's slope is h / w in fractions of the sides
    // (corner 0: v = u / 2).
    EXPECT_TRUE(UiCtlCornerBtnHits(0, 0.5f, 180, 50, 200, 100));
    EXPECT_FALSE(UiCtlCornerBtnHits(0, 0.5f, 180, 40, 200, 100));
}

// The owner's class on a corner button: corner 1.
uintptr_t ICornerOwnerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlCornerBtnFrameProc;
        return 0;
    }
    if (hdr.msgId == UI_CORNER_BTN_MSG_SHAPE)
    {
        ((UiCornerBtnShape*)lparam)->corner = 1;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiWidgetTest : public UiFixture
{
};

TEST_F(UiWidgetTest, TheCornerButtonTakesPressesOnItsSideOfTheDiagonalOnly)
{
    const unsigned button = At(ICornerOwnerProc, {100, 100, 200, 200});
    Step();
    EXPECT_EQ(FrameHitTest(button, {180, 180}), 1u);
    EXPECT_EQ(FrameHitTest(button, {120, 120}), 0u);
    Click(180, 180);
    EXPECT_EQ(Take({"n7"}), Log{"n7:1:0"});
    Click(120, 120);
    EXPECT_EQ(Take({"n7"}), Log{});
}

// ---- Placement handle -------------------------------------------------------------------------

// A window that keeps its measured size of 200 x 100.
uintptr_t IRigidProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        ((FrameMsgMeasure*)wparam)->result = {200, 100};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(UiWidgetTest, ThePlacementHandleFollowsNudgesAndSizesItsClient)
{
    const unsigned client = At(IRigidProc, {200, 200, 400, 300}, 0, 0, 5);
    const UiPlaceHandleCreate create = {5, 7};
    const unsigned handle = At(UiCtlPlaceFrameProc, {0, 0, 0, 0}, 0, (uintptr_t)&create, 6);
    Steps(2);
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(handle), {200, 200, 400, 300}));
    // Key 30 moves both one screen pixel toward x1 and stores the window at once: anchored at
    // x0 and y0 (the nearer edges), window bits 2 and 5 for them, a = x1, b = y2, c = x2,
    // d = y1 of the placement.
    FrameSetFocus(handle);
    Key(OS_KEY_RIGHT);
    Step();
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(client), {201, 200, 401, 300}));
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(handle), {201, 200, 401, 300}));
    PrefWindow window;
    PrefGetWindow(7, &window);
    EXPECT_EQ(window.flags & ~1u, 0x24u);
    EXPECT_EQ(IRectText({window.a, window.b, window.c, window.d}), IRectText({201, 300, 401, 200}));
    // Dragging the x0 edge out: the client refuses to grow and keeps its x1 edge.
    Down(201, 250);
    Step();
    Move(150, 250);
    Step();
    Up(150, 250);
    Steps(2);
    const Rect moved = FrameGetOuterRect(client);
    EXPECT_EQ(moved.x1, 401);
    EXPECT_EQ(moved.x1 - moved.x0, 200);
    // The layout mode's end takes the handle away.
    FrameBroadcastMsg(UI_MSG_LAYOUT_MODE_END, 0, 0);
    EXPECT_FALSE(FrameIsValid(handle));
}

// ---- Virtual joystick -------------------------------------------------------------------------

class UiJoystickTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_onNotify = [this](const FrameNotifyMsg& n)
        {
            if (n.notifyId == GM_JOYSTICK_NOTIFY_MOVE)
                m_outputs.push_back(*(const GmJoystickOutput*)n.wparam);
        };
        m_area = At(GmCtlVirtualJoystickProc, {200, 200, 600, 600});
        Step();
    }
    static void Touch(uint32_t type, uint32_t index, float x, float y)
    {
        PostOs({type, Px(x), Py(y), index, 0, nullptr});
    }
    void Enable(uint32_t on)
    {
        FrameSendMsg(m_area, GM_JOYSTICK_MSG_ENABLE, (uintptr_t)&on, 0);
    }
    unsigned m_area = 0;
    std::vector<GmJoystickOutput> m_outputs;
};

TEST_F(UiJoystickTest, ADragOfAHalfRangeGivesTheCubedOutputAndTheVectorStopsAtLengthOne)
{
    Enable(1);
    Touch(OS_MSG_TOUCH_DOWN, 3, 300, 300);
    Step();
    EXPECT_EQ(Take({"n8"}), Log{"n8:1:1"});
    EXPECT_TRUE(FrameGetChild(m_area, GM_JOYSTICK_CHILD_STICK));
    Touch(OS_MSG_TOUCH_MOVE, 3, 315, 300);
    Step();
    ASSERT_EQ(m_outputs.size(), 1u);
    EXPECT_FLOAT_EQ(m_outputs[0].vx, 0.5f);
    EXPECT_FLOAT_EQ(m_outputs[0].vy, 0);
    EXPECT_FLOAT_EQ(m_outputs[0].outputX, 0.0625f); // 0.5 x 0.5^3
    // 60 units: v and the output reach (1, 0).
    Touch(OS_MSG_TOUCH_MOVE, 3, 360, 300);
    Step();
    EXPECT_FLOAT_EQ(m_outputs.back().vx, 1);
    EXPECT_FLOAT_EQ(m_outputs.back().outputX, 1);
    // Back by 30: the accumulated drag is 30, still length 1; further back it falls below.
    Touch(OS_MSG_TOUCH_MOVE, 3, 330, 300);
    Step();
    EXPECT_FLOAT_EQ(m_outputs.back().vx, 1);
    Touch(OS_MSG_TOUCH_MOVE, 3, 315, 300);
    Step();
    EXPECT_FLOAT_EQ(m_outputs.back().vx, 0.5f);
    // A second finger is ignored, and so is the end of another touch.
    Touch(OS_MSG_TOUCH_DOWN, 4, 500, 500);
    Step();
    Touch(OS_MSG_TOUCH_UP, 4, 500, 500);
    Step();
    EXPECT_EQ(Take({"n8"}), Log{});
    EXPECT_TRUE(FrameGetChild(m_area, GM_JOYSTICK_CHILD_STICK));
    Touch(OS_MSG_TOUCH_UP, 3, 315, 300);
    Step();
    EXPECT_EQ(Take({"n8"}), Log{"n8:1:0"});
    EXPECT_FALSE(FrameGetChild(m_area, GM_JOYSTICK_CHILD_STICK));
}

TEST_F(UiJoystickTest, ADisabledAreaTakesNoInput)
{
    Down(300, 300);
    Step();
    Up(300, 300);
    Step();
    Touch(OS_MSG_TOUCH_DOWN, 3, 300, 300);
    Step();
    EXPECT_EQ(Take({"n8"}), Log{});
    Enable(1);
    Down(300, 300);
    Step();
    EXPECT_EQ(Take({"n8"}), Log{"n8:1:1"});
    Up(300, 300);
    Step();
    EXPECT_EQ(Take({"n8"}), Log{"n8:1:0"});
}

// ---- Badge list, selection frame, mode icon, scaled image, selection band ---------------------

TEST_F(UiWidgetTest, BadgesScaleToTheSpaceGiven)
{
    const unsigned none = At(GmCtlBadgeListProc, {0, 0, 10, 10}, 0, 0, 2);
    EXPECT_EQ(ISize(FrameMeasure(none, {0, 0})), "0x64");
    EXPECT_EQ(ISize(FrameMeasure(none, {500, 32})), "0x32");
    const unsigned both = At(GmCtlBadgeListProc, {100, 100, 200, 140}, 0, 3, 3);
    EXPECT_EQ(ISize(FrameMeasure(both, {0, 0})), "128x64");
    EXPECT_EQ(ISize(FrameMeasure(both, {64, 500})), "64x32");
    Steps(2);
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(FrameGetChild(both, 0)), {100, 100, 140, 140}));
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(FrameGetChild(both, 1)), {140, 100, 180, 140}));
    // Only badge 1.
    FrameSendMsg(both, GM_BADGE_MSG_MASK, 2, 0);
    Steps(2);
    EXPECT_FALSE(FrameGetChild(both, 0));
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(FrameGetChild(both, 1)), {100, 100, 140, 140}));
    // A badge with a text of its own shows it; the other the icon's own tooltip.
    const GmBadgeText text = {1, Coded(u"Champion")};
    FrameSendMsg(both, GM_BADGE_MSG_TEXT, (uintptr_t)&text, 0);
    FrameSendMsg(both, GM_BADGE_MSG_MASK, 3, 0);
    EXPECT_TRUE(FrameHasTip(FrameGetChild(both, 1)));
}

// The player label: a player's name in the colour given; a player nobody knows shows nothing, and
// a colour message without a colour leaves the colour and answers it.
TEST_F(UiWidgetTest, ThePlayerLabelShowsThePlayersNameInItsColour)
{
    GmCtlPlayerLabelSetNames([](uint32_t player) { return player == 7 ? u"Ilse Dorn" : nullptr; });
    const unsigned label = At(GmCtlPlayerLabelProc, {100, 100, 300, 130});
    const auto shown = [label] {
        TArray<char16_t> text;
        CtlTextGetDecodedText(label, &text);
        return std::u16string(text.Ptr());
    };
    const auto colour = [label] {
        uint32_t c = 0;
        FrameSendMsg(label, GM_PLAYER_LABEL_MSG_COLOUR, 0, (uintptr_t)&c);
        return c;
    };
    FrameSendMsg(label, GM_PLAYER_LABEL_MSG_PLAYER, 7, 0);
    const uint32_t cyan = 0xFF00FFFF;
    FrameSendMsg(label, GM_PLAYER_LABEL_MSG_COLOUR, (uintptr_t)&cyan, 0);
    FrameSendMsg(label, GM_PLAYER_LABEL_MSG_EFFECTS, 16, 0);
    Step();
    EXPECT_EQ(shown(), u"Ilse Dorn");
    EXPECT_EQ(colour(), cyan);
    EXPECT_GT(FrameMeasure(label, {0, 0}).x, 0);
    FrameSendMsg(label, GM_PLAYER_LABEL_MSG_PLAYER, 8, 0);
    Step();
    EXPECT_EQ(shown(), u"");
    EXPECT_EQ(colour(), cyan);
    GmCtlPlayerLabelSetNames(nullptr);
}

TEST_F(UiWidgetTest, TheSelectionFrameDrawsTheBorderOfItsStateAndRedrawsOnlyOnChange)
{
    const unsigned sel = At(GmCtlSelectionProc, {100, 100, 300, 130});
    Step();
    EXPECT_EQ(Drawn(sel), std::vector<std::string>{});
    FrameSendMsg(sel, GM_SELECTION_MSG_HIGHLIGHT, 1, 0);
    FrameSendMsg(sel, GM_SELECTION_MSG_SELECT, 1, 0);
    Step();
    EXPECT_EQ(Drawn(sel), std::vector<std::string>{"nine:122683:0@0:-2,-2,202,32"});
    FrameSendMsg(sel, GM_SELECTION_MSG_HIGHLIGHT, 1, 0);
    Step();
    EXPECT_EQ(Drawn(sel), std::vector<std::string>{});
    FrameSendMsg(sel, GM_SELECTION_MSG_SELECT, 0, 0);
    Step();
    EXPECT_EQ(Drawn(sel), std::vector<std::string>{"nine:122679:0@0:-2,-2,202,32"});
    uint32_t element = 0;
    EXPECT_NE(FrameFindAtPoint({200, 115}, FRAME_MOUSE_LEFT, &element), sel);
}

TEST_F(UiWidgetTest, TheModeIconSitsCentredAndItsTooltipFollowsTheIcon)
{
    const unsigned icon = At(UiCtlModeIconFrameProc, {100, 100, 200, 164}, 0, 0);
    Step();
    EXPECT_EQ(Drawn(icon), std::vector<std::string>{"image:386816:2@4:18,0,82,64"});
    EXPECT_EQ(ISize(FrameMeasure(icon, {0, 0})), "64x64");
    EXPECT_EQ(ISize(FrameMeasure(icon, {40, 0})), "40x64");
    FrameSendMsg(icon, 85, 1, 0);
    EXPECT_TRUE(FrameHasTip(icon));
    // Icon 4: no image, the tooltip stays.
    FrameSendMsg(icon, 84, UI_MODE_ICONS, 0);
    Step();
    EXPECT_EQ(Drawn(icon), std::vector<std::string>{});
    EXPECT_TRUE(FrameHasTip(icon));
    // Icons without a text attach no tooltip.
    const unsigned other = At(UiCtlModeIconFrameProc, {300, 100, 364, 164}, 0, 1, 2);
    FrameSendMsg(other, 85, 1, 0);
    EXPECT_FALSE(FrameHasTip(other));
}

TEST_F(UiWidgetTest, TheScaledImageFitsOrCoversTheFrame)
{
    const HFrameImageList list = UiImageListCreate(4321, 0, UI_ART_OP, 18, {256, 128},
                                                   {256, 128}, 1);
    const CtlImageListRec image = {list, 0};
    struct Case
    {
        uint32_t mode;
        const char* drawn;
    };
    const Case cases[] = {
        {UI_SCALED_IMAGE_FIT, "image:4321:0@5:0,32,128,96"},
        {UI_SCALED_IMAGE_COVER, "image:4321:0@5:-64,0,192,128"},
        {UI_SCALED_IMAGE_STRETCH, "image:4321:0@5:0,0,128,128"},
    };
    for (const Case& c : cases)
    {
        const unsigned frame = At(UiCtlScaledImageFrameProc, {100, 100, 228, 228}, 0, c.mode, 10);
        FrameSendMsg(frame, 87, (uintptr_t)&image, 0);
        Step();
        EXPECT_EQ(Drawn(frame), std::vector<std::string>{c.drawn}) << c.mode;
        EXPECT_EQ(ISize(FrameMeasure(frame, {300, 200})), "300x200");
        FrameDestroy(frame);
    }
    HandleClose(list);
}

TEST_F(UiWidgetTest, TheThinSelectionBandsTextureMovesAFifthOfItsWidthASecond)
{
    const unsigned band = At(UiCtlAnimSelectionFrameProc, {100, 100, 400, 200},
                             UI_ANIM_SELECTION_STYLE_THIN);
    Step();
    ASSERT_FALSE(s_keptModels.empty());
    const HGrModel model = s_keptModels.back();
    auto phase = [&]
    {
        const GrMatrix* matrices = nullptr;
        const unsigned count = IGrModelGetTextureTransforms(IGrModelFromHandle(model), &matrices);
        return count ? -matrices[0].m[0][3] : -1.0f;
    };
    const float start = phase();
    SteadySteps(20);
    Drawn();
    const float before = phase();
    Steps(50, 20); // one second
    const float moved = std::fmod(phase() - before + 1.0f, 1.0f);
    EXPECT_NEAR(moved, 0.2f, 0.02f);
    EXPECT_GE(phase(), 0.0f);
    EXPECT_LT(phase(), 1.0f);
    (void)start;
    (void)band;
}

} // namespace
