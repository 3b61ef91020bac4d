// The store's small controls on the recording back end: the image button's picture, click and
// glow, the panel and hover skins.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Store/StorePages.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include <string>

namespace
{

using namespace uitest;

class StoreControlsFixture : public UiFixture
{
};

// Each style picks its image list (200541, 200542, 200543, 200544 or 200547) and the edge of the
// picture's square: left for 0x1000 and 0x10000, right for the others. The cell is 0 at rest, 1
// under the mouse, 2 once a left-edged button is selected (a right-edged one stays at 0).
TEST_F(StoreControlsFixture, TheStylePicksTheListAndTheEdgeAndTheStateTheCell)
{
    const struct
    {
        uint32_t style, art;
        const char* square; // in a 200 x 40 frame
        unsigned selectedCell;
    } rows[] = {{0x1000, 200541, "0,0,40,40", 2},    {0x10000, 200547, "0,0,40,40", 2},
                {0x2000, 200542, "160,0,200,40", 0}, {0x4000, 200543, "160,0,200,40", 0},
                {0x8000, 200544, "160,0,200,40", 0}};
    for (const auto& row : rows)
    {
        const unsigned button = At(StoreImageButtonProc, {100, 100, 300, 140}, 0x300 | row.style, 38551);
        Step();
        const std::string prefix = "image:" + std::to_string(row.art) + ":";
        std::vector<std::string> drawn = Redraw(button);
        ASSERT_EQ(drawn.size(), 1u) << row.style;
        EXPECT_EQ(drawn[0], prefix + "0@0:" + row.square) << row.style;

        Move(200, 120);
        Step();
        drawn = Redraw(button);
        ASSERT_EQ(drawn.size(), 1u) << row.style;
        EXPECT_EQ(drawn[0], prefix + "1@0:" + row.square) << row.style;

        Move(500, 500);
        FrameSendMsg(button, STORE_IMAGE_BUTTON_MSG_SELECT, 1, 0);
        drawn = Redraw(button);
        ASSERT_EQ(drawn.size(), 1u) << row.style;
        EXPECT_EQ(drawn[0], prefix + std::to_string(row.selectedCell) + "@0:" + row.square) << row.style;
        FrameDestroy(button);
        Step();
    }
}

// The navigation bar's leave button relies on message 84 acting as a click: both notify the
// parent 7 and select the button.
TEST_F(StoreControlsFixture, MessageEightyFourClicksLikeTheMouse)
{
    const unsigned button = At(StoreImageButtonProc, {100, 100, 300, 140}, 0x300 | 0x1000, 38551);
    Step();
    Take();
    FrameSendMsg(button, STORE_IMAGE_BUTTON_MSG_CLICK, 0, 0);
    Step();
    EXPECT_EQ(Take({"n"}), (Log{"n7:1:0"}));
    EXPECT_EQ(Redraw(button), (std::vector<std::string>{"image:200541:2@0:0,0,40,40"}));

    FrameSendMsg(button, STORE_IMAGE_BUTTON_MSG_SELECT, 0, 0);
    Click(200, 120);
    Step();
    EXPECT_EQ(Take({"n"}), (Log{"n7:1:0"}));
}

// A glowing button adds the list's glow cell over its picture on layer 1 and pulses it: up past
// 0.9, back below 0.1, up again, never beyond full or none. Told to stop, it drops the glow.
TEST_F(StoreControlsFixture, AGlowingButtonPulsesAndStopsWhenTold)
{
    const unsigned button = At(StoreImageButtonProc, {100, 100, 300, 140}, 0x300 | 0x4000, 32947);
    Step();
    FrameSendMsg(button, STORE_IMAGE_BUTTON_MSG_GLOW, 1, 0);
    EXPECT_EQ(Redraw(button), (std::vector<std::string>{"image:200543:3@1:160,0,200,40", "image:200543:0@0:160,0,200,40"}));

    const auto glow = [&] {
        float value = -2;
        FrameSendMsg(button, STORE_IMAGE_BUTTON_MSG_GET_GLOW, 0, (uintptr_t)&value);
        return value;
    };
    unsigned phase = 0; // 0 rising to 0.9, 1 falling to 0.1, 2 rising again
    for (unsigned i = 0; i < 400 && phase < 3; ++i)
    {
        Step();
        const float g = glow();
        ASSERT_GE(g, 0.0f);
        ASSERT_LE(g, 1.0f);
        if ((phase == 0 || phase == 2) && g > 0.9f)
            ++phase;
        else if (phase == 1 && g < 0.1f)
            ++phase;
    }
    EXPECT_EQ(phase, 3u);

    FrameSendMsg(button, STORE_IMAGE_BUTTON_MSG_GLOW, 0, 0);
    EXPECT_EQ(glow(), -1.0f);
    EXPECT_EQ(Redraw(button), (std::vector<std::string>{"image:200543:0@0:160,0,200,40"}));
}

// The panel skin draws its art around the frame (its outer rectangle, 5-unit margins round the
// client) grown 13 left, 11 right, 16 down and 26 up (frames count y upward), the other art with
// class flag 1; the hover
// skin draws its frame 4 units round only while the mouse is over the frame.
TEST_F(StoreControlsFixture, PanelAndHoverSkinsDrawAroundTheFrame)
{
    for (const auto& [flags, art] : {std::pair<uint32_t, uint32_t>{0, 200552}, {1, 200554}})
    {
        const unsigned panel = At(StoreImageButtonProc, {100, 100, 300, 140}, 0x300 | 0x8000, 0);
        FrameAddClass(panel, StorePanelSkinProc, flags);
        Step();
        const std::vector<std::string> drawn = Redraw(panel);
        ASSERT_FALSE(drawn.empty());
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), "nine:" + std::to_string(art) + ":0@1:-18,-21,206,61"),
                  drawn.end())
            << ::testing::PrintToString(drawn);
        const Rect client = FrameGetClientRect(panel);
        EXPECT_EQ(client.x0, 105.0f);
        EXPECT_EQ(client.x1, 295.0f);
        FrameDestroy(panel);
        Step();
    }

    const unsigned hovered = At(StoreImageButtonProc, {100, 100, 300, 140}, 0x300 | 0x8000, 0);
    FrameAddClass(hovered, StoreHoverSkinProc, 0);
    Step();
    const auto nine = [](const std::vector<std::string>& drawn) {
        for (const std::string& line : drawn)
            if (line.rfind("nine:296963:", 0) == 0)
                return line;
        return std::string();
    };
    EXPECT_EQ(nine(Redraw(hovered)), "");
    Move(200, 120);
    Step();
    EXPECT_EQ(nine(Redraw(hovered)), "nine:296963:0@5:-4,-4,204,44");
}

} // namespace
