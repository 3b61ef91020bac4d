// The card selector's path, scroll limits and fade timing, its selection by the arrow keys with
// the parent's veto, and the play-style choice built on it.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/UiCardSelect.h"
#include "Vy/Ui/Controls/UiPlayStyle.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Frame/FrameGamepadLocal.h"

#include "Base/Os/OsInput.h"
#include "Engine/Gr/GrTransform.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace uitest;

class UiCardSelectTest : public UiFixture
{
protected:
    void TearDown() override
    {
        s_onNotify = nullptr;
        UiFixture::TearDown();
    }

    // A selector with V = 5 and the cards' selectable flags.
    unsigned Selector(std::vector<uint32_t> selectable)
    {
        static const UiCardSelectParams params = {0.6f, 0.6f, -0.2f, 0, 1.0f, 5};
        const unsigned selector = At(UiCardSelectFrameProc, {0, 0, 400, 300}, 0, (uintptr_t)&params);
        evtest::IRunInContext([&] {
            for (uint32_t s : selectable)
            {
                const UiCardAdd add = {s, HGrMaterial(), {0, 0, 1, 1}};
                FrameSendMsg(selector, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
            }
        });
        Step();
        return selector;
    }

    static void MoveTo(float x, float y) { PostOs({OS_MSG_MOUSE_MOVE, Px(x), Py(y), 0, 0, nullptr}); }

    static bool Logged(const std::string& prefix)
    {
        for (const std::string& line : s_log)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    int32_t Selected(unsigned selector)
    {
        int32_t selected = -2;
        evtest::IRunInContext([&] { FrameSendMsg(selector, UI_CARD_MSG_GET_SELECTED, 0, (uintptr_t)&selected); });
        Step();
        return selected;
    }
};

} // namespace

TEST(UiCardPath, PositionsLimitsAndFadeTimes)
{
    // Five cards on three places: from -0.5 to 1.5, the offset held within +-1.25.
    EXPECT_FLOAT_EQ(UiCardPathPosition(0, 5, 3, 0), -0.5f);
    EXPECT_FLOAT_EQ(UiCardPathPosition(2, 5, 3, 0), 0.5f);
    EXPECT_FLOAT_EQ(UiCardPathPosition(4, 5, 3, 0.25f), 1.75f);
    EXPECT_FLOAT_EQ(UiCardClampOffset(5, 5, 3), 1.25f);
    EXPECT_FLOAT_EQ(UiCardClampOffset(-5, 5, 3), -1.25f);
    EXPECT_FLOAT_EQ(UiCardClampOffset(0.5f, 5, 3), 0.5f);
    // Two cards fit five places: no scrolling.
    EXPECT_FLOAT_EQ(UiCardClampOffset(0.3f, 2, 5), 0);
    // 0.5 / (n - 1) seconds apart; a lone card at once.
    EXPECT_FLOAT_EQ(UiCardFadeStart(2, 5), 0.25f);
    EXPECT_FLOAT_EQ(UiCardFadeStart(0, 1), 0);

    // A square frame: factor 2, 75 degrees; points on a half circle of radius 0.3 + 1.
    const UiCardSelectParams params = {0.6f, 0.6f, -0.2f, 0, 1.0f, 4};
    Vec3 points[3];
    float fov = 0;
    ASSERT_EQ(UiCardPathLayout(params, 1.0f, points, &fov), 3u);
    EXPECT_FLOAT_EQ(fov, 1.308997f);
    EXPECT_FLOAT_EQ(points[0].x, -1.3f);
    EXPECT_FLOAT_EQ(points[0].z, -0.2f);
    EXPECT_NEAR(points[1].x, 0, 1e-6);
    EXPECT_FLOAT_EQ(points[1].z, 0.2f * 1.3f - 0.2f);
    EXPECT_FLOAT_EQ(points[2].x, 1.3f);
    // A wide frame: the factor follows the aspect.
    ASSERT_EQ(UiCardPathLayout(params, 4.0f, points, &fov), 3u);
    EXPECT_FLOAT_EQ(fov, 2 * std::atan(4.0f * 0.72f * 0.3836635f));
    EXPECT_FLOAT_EQ(points[0].x, -(0.3f + 4.0f * 0.72f / 2));

    // Two places make a path of one point, straight ahead (no division by zero).
    const UiCardSelectParams two = {0.6f, 0.6f, -0.2f, 0, 1.0f, 2};
    ASSERT_EQ(UiCardPathLayout(two, 1.0f, points, &fov), 1u);
    EXPECT_FLOAT_EQ(points[0].x, -1.3f);
    EXPECT_FLOAT_EQ(points[0].z, -0.2f);
    EXPECT_FLOAT_EQ(UiCardPathEvaluate(points, 1, 0.5f).x, -1.3f);

    // The path passes through its points.
    ASSERT_EQ(UiCardPathLayout(params, 1.0f, points, &fov), 3u);
    for (const auto& [t, index] : {std::pair{0.0f, 0}, std::pair{0.5f, 1}, std::pair{1.0f, 2}})
    {
        const Vec3 p = UiCardPathEvaluate(points, 3, t);
        EXPECT_NEAR(p.x, points[index].x, 1e-6) << t;
        EXPECT_NEAR(p.z, points[index].z, 1e-6) << t;
    }
}

TEST_F(UiCardSelectTest, ArrowKeysSkipUnselectableCardsWrapAndMayBeVetoed)
{
    const unsigned selector = Selector({1, 0, 1, 1});
    evtest::IRunInContext([&] { FrameSendMsg(selector, UI_CARD_MSG_SELECT, 0, 0); });
    Step();
    EXPECT_EQ(Selected(selector), 0);
    s_log.clear();
    Key(OS_KEY_RIGHT);
    EXPECT_EQ(Selected(selector), 2);
    Key(OS_KEY_RIGHT);
    Key(OS_KEY_RIGHT);
    EXPECT_EQ(Selected(selector), 0);
    Key(OS_KEY_LEFT);
    EXPECT_EQ(Selected(selector), 3);
    // Each change was announced, not silent.
    unsigned announced = 0;
    for (const std::string& line : s_log)
        announced += line.rfind("n8:", 0) == 0;
    EXPECT_EQ(announced, 4u);

    s_onNotify = [](const FrameNotifyMsg& n) {
        if (n.notifyId == UI_CARD_NOTIFY_SELECTING)
            ((UiCardSelectChange*)n.wparam)->veto = 1;
    };
    Key(OS_KEY_RIGHT);
    EXPECT_EQ(Selected(selector), 3);
    s_onNotify = nullptr;

    // Taking the selected card out of the choice passes the selection on.
    evtest::IRunInContext([&] { FrameSendMsg(selector, UI_CARD_MSG_DISABLE, 3, 0); });
    Step();
    EXPECT_EQ(Selected(selector), 0);
}

// Three cards on five places stand at 0.25, 0.5 and 0.75 of the path: card 1 in the middle of
// the frame, straight ahead of the camera.
TEST_F(UiCardSelectTest, AClickChoosesTheCardUnderThePointerOrReportsOneThatCannotBeChosen)
{
    const unsigned selector = Selector({1, 0, 1});
    Steps(30);
    s_log.clear();
    Click(200, 150);
    EXPECT_EQ(Selected(selector), -1);
    EXPECT_TRUE(Logged("n9:1:1")) << "card 1 cannot be chosen";
    EXPECT_FALSE(Logged("n8:"));

    evtest::IRunInContext([&] { FrameSendMsg(selector, UI_CARD_MSG_ENABLE, 1, 0); });
    Step();
    s_log.clear();
    Click(200, 150);
    EXPECT_EQ(Selected(selector), 1);
    EXPECT_TRUE(Logged("n8:1:")) << "the parent was asked";

    // Beside every card a click does nothing.
    s_log.clear();
    Click(3, 3);
    EXPECT_EQ(Selected(selector), 1);
    EXPECT_FALSE(Logged("n9:"));
    EXPECT_FALSE(Logged("n8:"));
}

TEST_F(UiCardSelectTest, ACameraAnotherViewportLeftCurrentDoesNotHideTheCards)
{
    // A scene drawn before the cards (the pregame's backdrop) leaves its camera current, one that
    // looks away from where the cards stand; the cards keep a camera of their own and all draw.
    Selector({1, 1, 1});
    Steps(40);
    m_recorder->TakeDump();
    Step();
    const size_t shown = DrawnColors().size();
    ASSERT_EQ(shown, 6u) << "three faces and three bodies";
    for (int frame = 0; frame < 3; ++frame)
    {
        evtest::IRunInContext([] {
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 500, -200}, {0, 1000, -60}, {0, 0, -1});
            GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 0.8f, 5000, 1.3f, GR_PERSPECTIVE_VERTICAL);
        });
        m_recorder->TakeDump();
        Step();
        EXPECT_EQ(DrawnColors().size(), shown);
    }
}

TEST_F(UiCardSelectTest, HoveringACardWithAButtonHeldChoosesItAndTheParentHearsOfTheHover)
{
    const unsigned selector = Selector({1, 1, 1});
    Steps(30);
    s_log.clear();
    MoveTo(200, 150);
    Steps(3);
    EXPECT_TRUE(Logged("n7:1:1")) << "the pointer came over a card";
    EXPECT_EQ(Selected(selector), -1) << "hovering alone chooses nothing";
    MoveTo(3, 3);
    Steps(3);
    EXPECT_TRUE(Logged("n7:1:0")) << "and left it";

    // Pressed beside the cards, then moved over card 1 with the button held.
    Down(3, 3);
    Step();
    MoveTo(200, 150);
    Steps(3);
    EXPECT_EQ(Selected(selector), 1);
    Up(200, 150);
    Step();
}

// Each card on the path draws its face and its body. Three cards start 0.5 / (3 - 1) = 0.25 s
// apart; a lone card shows on the first frame that advances the clock.
TEST_F(UiCardSelectTest, CardsAppearOneAfterAnotherAQuarterSecondApart)
{
    SteadySteps(20);
    static const UiCardSelectParams params = {0.6f, 0.6f, -0.2f, 0, 1.0f, 5};
    const unsigned selector = At(UiCardSelectFrameProc, {0, 0, 400, 300}, 0, (uintptr_t)&params);
    evtest::IRunInContext([&] {
        for (int i = 0; i < 3; ++i)
        {
            const UiCardAdd add = {1, HGrMaterial(), {0, 0, 1, 1}};
            FrameSendMsg(selector, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
        }
    });
    m_recorder->TakeDump();
    std::vector<unsigned> firstFrame(4, 0);
    for (unsigned frame = 1; frame <= 60; ++frame)
    {
        Steps(1, 20);
        std::istringstream in(m_recorder->TakeDump());
        unsigned geosets = 0;
        for (std::string line; std::getline(in, line);)
            geosets += line.rfind("    DRAW_GEOSET", 0) == 0;
        const unsigned cards = std::min(3u, geosets / 2);
        for (unsigned c = 1; c <= cards; ++c)
            if (!firstFrame[c])
                firstFrame[c] = frame;
    }
    ASSERT_TRUE(firstFrame[1] && firstFrame[2] && firstFrame[3]) << "every card appeared";
    EXPECT_LE(firstFrame[1], 3u) << "the first card at once";
    EXPECT_NEAR((double)(firstFrame[2] - firstFrame[1]), 0.25 / 0.02, 1.5);
    EXPECT_NEAR((double)(firstFrame[3] - firstFrame[1]), 0.5 / 0.02, 1.5);
}

// A caption is laid out once decoded and drawn with its card, whether the card may be chosen or
// not; cleared, it goes.
TEST_F(UiCardSelectTest, CaptionsAreDrawnWithTheirCards)
{
    const unsigned selector = Selector({1, 0});
    Steps(40);
    m_recorder->TakeDump();
    Step();
    const std::map<uint32_t, uint32_t> before = DrawnColors();
    ASSERT_EQ(before.size(), 4u) << "two faces and two bodies";
    const uint16_t* texts[2] = {Coded(u"Now"), Coded(u"Later")};
    evtest::IRunInContext([&] {
        for (uint32_t index : {0u, 1u})
        {
            const UiCardCaption caption = {index, 0, texts[index]};
            FrameSendMsg(selector, UI_CARD_MSG_SET_CAPTION, (uintptr_t)&caption, 0);
        }
    });
    Steps(3);
    m_recorder->TakeDump();
    Step();
    unsigned added = 0;
    for (const auto& [model, color] : DrawnColors())
        added += !before.count(model);
    EXPECT_EQ(added, 2u) << "a caption model over each card";

    // An empty caption draws nothing.
    const uint16_t* empty = Coded(u"");
    evtest::IRunInContext([&] {
        const UiCardCaption caption = {1, 0, empty};
        FrameSendMsg(selector, UI_CARD_MSG_SET_CAPTION, (uintptr_t)&caption, 0);
    });
    Steps(3);
    m_recorder->TakeDump();
    Step();
    added = 0;
    for (const auto& [model, color] : DrawnColors())
        added += !before.count(model);
    EXPECT_EQ(added, 1u) << "card 0's caption alone";
}

TEST_F(UiCardSelectTest, WithNoSelectableCardTheKeysDoNothing)
{
    const unsigned selector = Selector({0, 0});
    Key(OS_KEY_RIGHT);
    Key(OS_KEY_LEFT);
    EXPECT_EQ(Selected(selector), -1);
}

TEST_F(UiCardSelectTest, ThePlayStyleChoiceReportsCard0WithoutATouch)
{
    const unsigned choice = At(UiPlayStyleFrameProc, {0, 0, 800, 600});
    ASSERT_NE(choice, 0u);
    s_log.clear();
    evtest::IRunInContext([&] { FrameSendMsg(FrameGetChild(choice, UI_PLAY_STYLE_CHILD_NEXT), 84, 0, 0); });
    Step();
    EXPECT_NE(std::find(s_log.begin(), s_log.end(), "n8:1:0"), s_log.end());

    evtest::IRunInContext([&] { FrameSendMsg(FrameGetChild(choice, UI_PLAY_STYLE_CHILD_BACK), 84, 0, 0); });
    Step();
    EXPECT_NE(std::find(s_log.begin(), s_log.end(), "n7:1:0"), s_log.end());
    EXPECT_FALSE(FrameIsEnabled(choice));
}

namespace
{

// The interface sounds the selector plays, by archive file: 175326 a card appears, 175324 a
// card's highlight changes, 175330 a card is selected.
std::vector<uint32_t> s_sounds;

void IRecordSound(const char16_t* name, bool)
{
    for (uint32_t file : {175324u, 175326u, 175330u})
    {
        char16_t expected[UI_ART_NAME_CHARS];
        if (std::u16string(name) == UiArtName(file, expected))
        {
            s_sounds.push_back(file);
            return;
        }
    }
    s_sounds.push_back(0);
}

TEST_F(UiCardSelectTest, CardsSoundAsTheyAppearTheHighlightChangesAndOneIsSelected)
{
    s_sounds.clear();
    UiSetSoundHookForTests(IRecordSound);
    MoveTo(3, 3);
    const unsigned selector = Selector({1, 1, 1});
    Steps(40);
    EXPECT_EQ(s_sounds, (std::vector<uint32_t>{175326, 175326, 175326})) << "one appear sound a card";

    s_sounds.clear();
    MoveTo(200, 150);
    Steps(3);
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{175324}) << "the pointer came over card 1";
    s_sounds.clear();
    Click(200, 150);
    EXPECT_EQ(Selected(selector), 1);
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{175330}) << "selected; it stays highlighted";
    s_sounds.clear();
    MoveTo(3, 3);
    Steps(3);
    EXPECT_TRUE(s_sounds.empty()) << "the selected card keeps its highlight when the pointer leaves";
    Key(OS_KEY_RIGHT);
    EXPECT_EQ(Selected(selector), 2);
    // The selection, then card 2 lit and card 1 no longer.
    std::sort(s_sounds.begin(), s_sounds.end());
    EXPECT_EQ(s_sounds, (std::vector<uint32_t>{175324, 175324, 175330}));
    UiSetSoundHookForTests(nullptr);
}

// The gamepad cursor steps from the card under it to the nearest card beyond it in the flick's
// direction (the cards of the path's middle, 0.1 to 0.9); with none beyond it stays. Where it
// lands, a click chooses that card: the step and the pointer's ray test agree.
TEST_F(UiCardSelectTest, TheGamepadCursorStepsToTheNearestCardInTheFlicksDirection)
{
    evtest::IRunInContext([] { FrameGamepadEnable(); });
    Step();
    const unsigned selector = Selector({1, 1, 1});
    Steps(40);
    MoveTo(200, 150);
    Steps(3);
    // Flick directions of the frame system: 0 left, 1 right.
    const auto flick = [&](Vec2 from, uint32_t direction, Vec2* to) {
        bool handled = false;
        evtest::IRunInContext([&] {
            IFrameGamepadState& pad = IFrameGamepad();
            pad.cursorOn = true;
            FrameGamepadSetCursorPos(from);
            handled = FrameGamepadNavigate(direction);

            *to = pad.cursorPoint;
            pad.cursorOn = false;
        });
        Step();
        return handled;
    };
    Vec2 right = {0, 0}, left = {0, 0}, last = {0, 0};
    ASSERT_TRUE(flick({200, 150}, 1, &right));
    ASSERT_TRUE(flick({200, 150}, 0, &left));
    EXPECT_GT(right.x, 200);
    EXPECT_LT(left.x, 200);
    EXPECT_NEAR(right.x - 200, 200 - left.x, 2) << "cards 0 and 2 stand alike either side";
    EXPECT_FALSE(flick(right, 1, &last) && last.x > right.x + 1) << "nothing beyond the last card";

    Click(right.x, right.y);
    EXPECT_EQ(Selected(selector), 2);
    Click(left.x, left.y);
    EXPECT_EQ(Selected(selector), 0);
    evtest::IRunInContext([] { IFrameGamepad().support = false; });
    Step();
}

} // namespace
