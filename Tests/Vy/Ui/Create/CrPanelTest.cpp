// The creation panels on the recording back end: picker keys and grid, the swatch grid (its
// layout, its swatches drawn in their colours), the body-scale slider's rules, the mode options
// after a rebuild, the preview's download wait and the sex cards' live portraits.
#include "Tests/Vy/Ui/Pregame/UiChTestSupport.h"

#include "Tests/Engine/Frame/FrameDeviceSupport.h"

#include "Base/Os/OsInput.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Gr/GrDevice.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Ui/Create/CrBody.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrDoll.h"
#include "Vy/Ui/Create/CrFrame.h"
#include "Vy/Ui/Create/CrPanels.h"
#include "Vy/Ui/Create/CrPicker.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiNameCreator.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiPregame.h"
#include "Vy/Ui/UiStart.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace uitest;

TEST(CrPickerKeys, DirectionKeysWrapInAGridOfFourColumns)
{
    struct Case
    {
        uint32_t key, from, n, to;
    };
    const Case cases[] = {
        {CR_KEY_DOWN, 1, 7, 5},  {CR_KEY_DOWN, 5, 7, 1}, {CR_KEY_UP, 1, 7, 5},    {CR_KEY_UP, 2, 7, 6},
        {CR_KEY_UP, 3, 7, 3},    {CR_KEY_LEFT, 0, 7, 6}, {CR_KEY_RIGHT, 6, 7, 0}, {CR_KEY_RIGHT, 2, 7, 3},
        {CR_KEY_DOWN, 0, 16, 4}, {CR_KEY_UP, 0, 16, 12}, {CR_KEY_DOWN, 13, 16, 1}, {CR_KEY_UP, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrPickerKey(c.key, c.from, c.n), c.to) << c.key << " from " << c.from << " of " << c.n;
}

TEST(CrPickerGrid, CellsSitInFourColumnsFromTheTopAndTheSizeFollowsTheRows)
{
    const Vec2 first = CrPickerCellOrigin(0, 400);
    EXPECT_FLOAT_EQ(first.x, 8);
    EXPECT_FLOAT_EQ(first.y, 400 - 73 - 23);
    const Vec2 sixth = CrPickerCellOrigin(5, 400);
    EXPECT_FLOAT_EQ(sixth.x, 73 + 8);
    EXPECT_FLOAT_EQ(sixth.y, 400 - 2 * 73 - 23);
    EXPECT_FLOAT_EQ(CrPickerSize(7).y, 2 * 73 + 27);
    EXPECT_FLOAT_EQ(CrPickerSize(16).y, 4 * 73 + 27);
    EXPECT_FLOAT_EQ(CrPickerSize(30).y, 4 * 73 + 27); // at most 16 shown
    EXPECT_FLOAT_EQ(CrPickerSize(1).x, 308);
}

TEST(CrBodyRules, TheSliderHidesOffScreenAndMovesOnATenthOfTheSpan)
{
    EXPECT_TRUE(CrBodySpanOffScreen(0, 0));
    EXPECT_TRUE(CrBodySpanOffScreen(1.2f, 0.1f));
    EXPECT_TRUE(CrBodySpanOffScreen(0.5f, -1.5f));
    EXPECT_FALSE(CrBodySpanOffScreen(0.6f, -0.6f));
    const float last[2] = {0.5f, -0.5f};
    const float small[2] = {0.54f, -0.5f}, large[2] = {0.62f, -0.5f};
    EXPECT_FALSE(CrBodySpanMoved(last, small));
    EXPECT_TRUE(CrBodySpanMoved(last, large));
    // The swatch grid: eight dyes in two rows, square cells limited by the smaller side.
    EXPECT_FLOAT_EQ(GmColorPickLayout(8, 2, 200, 30).side, 30);
    EXPECT_FLOAT_EQ(GmColorPickLayout(8, 2, 100, 60).side, 25);
}

struct IPanelWorld
{
    static inline uint32_t s_now = 90000;
    static inline uint32_t s_random = 0;
    static inline uint32_t s_equipped[9];
    static inline std::vector<uint32_t> s_channels; // item, equip slot pairs to the scene
    static inline unsigned s_polls = 0;
    static inline int s_fileState = 0;
    static inline float s_span[2] = {0, 0}; // the creation model's span on screen

    static const CrContextClients* Clients()
    {
        static const CrContextClients clients = {
            [] { return s_now; },
            [] { return s_random++; },
            [](uint32_t, uint32_t) {},
            [](uint32_t, uint32_t) {},
            [](uint32_t item) { return item >= 100 && item < 109 ? item - 100 : 9u; },
            [](unsigned slot) { return slot < 9 ? s_equipped[slot] : 0u; },
            [](uint32_t msg, uintptr_t wparam) { FrameBroadcastMsg(msg, wparam, 0); },
            [](unsigned, uint32_t) {},
            [](unsigned) {},
            [](uint32_t) {},
        };
        return &clients;
    }
    static const CrDollFiles* Files()
    {
        static const CrDollFiles files = {
            [](uint32_t) {
                ++s_polls;
                return s_fileState;
            },
            [](uint32_t item, uint32_t* out, unsigned, unsigned* count) {
                out[0] = item * 10;
                *count = 1;
                return true;
            },
            [](uint32_t) { return true; },
        };
        return &files;
    }
};

uintptr_t IPanelOwnerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_PREGAME_MSG_CREATE_SET_CHANNEL && wparam)
    {
        IPanelWorld::s_channels.push_back(((const uint32_t*)wparam)[0]);
        IPanelWorld::s_channels.push_back(((const uint32_t*)wparam)[1]);
        return 1;
    }
    if (hdr.msgId == UI_PREGAME_MSG_CREATE_GET_SCREEN_SPAN && lparam)
    {
        memcpy((float*)lparam, IPanelWorld::s_span, sizeof(IPanelWorld::s_span));
        return 1;
    }
    if (hdr.msgId >= FRAME_MSG_EX)
        return 0;
    return FrameDefProc(hdr, wparam, lparam);
}

// A stand-in for the character doll beneath each portrait cell: what each cell's doll was told.
struct IDollSeen
{
    uint32_t view[2] = {~0u, ~0u};
    uint32_t mask = 0;
    uint32_t mode[3] = {~0u, ~0u, ~0u};
    uint32_t look = 0;
    unsigned looks = 0;
    float freeze = -1;
};
std::map<unsigned, IDollSeen> s_dollSeen;

uintptr_t IFakeDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case 84: s_dollSeen[hdr.frameId].freeze = *(const float*)wparam; return 0;
        case 85:
            s_dollSeen[hdr.frameId].look = (uint32_t)wparam;
            ++s_dollSeen[hdr.frameId].looks;
            return 0;
        case 87: s_dollSeen[hdr.frameId].mask = (uint32_t)wparam; return 0;
        case 91: memcpy(s_dollSeen[hdr.frameId].mode, (const void*)wparam, sizeof(IDollSeen::mode)); return 0;
        case 96: memcpy(s_dollSeen[hdr.frameId].view, (const void*)wparam, sizeof(IDollSeen::view)); return 0;
        default: break;
    }
    if (hdr.msgId >= FRAME_MSG_EX)
        return 0;
    return FrameDefProc(hdr, wparam, lparam);
}

class CrPanelTest : public UiChFixture
{
protected:
    void SetUp() override
    {
        UiChFixture::SetUp();
        IPanelWorld::s_random = 0;
        IPanelWorld::s_channels.clear();
        IPanelWorld::s_polls = 0;
        IPanelWorld::s_fileState = 0;
        IPanelWorld::s_span[0] = IPanelWorld::s_span[1] = 0;
        memset(IPanelWorld::s_equipped, 0, sizeof(IPanelWorld::s_equipped));
        CrContextSetClients(IPanelWorld::Clients());
        CrDollSetFiles(IPanelWorld::Files());
        Do([&] {
            m_owner = FrameCreate(0, 0, 0x7EEE0101, IPanelOwnerProc, 0, nullptr);
            m_context = CrContextCreate(m_owner);
            CrContextSetPve(m_context);
        });
    }
    void TearDown() override
    {
        Do([&] {
            if (m_panel && FrameIsValid(m_panel))
                FrameDestroy(m_panel);
            FrameDestroy(m_owner);
        });
        Step();
        CrContextDestroy(m_context);
        CrDollSetFiles(nullptr);
        CrPickerSetDollProc(nullptr);
        CrContextSetClients(nullptr);
        UiChFixture::TearDown();
    }
    bool Checked(uint32_t code)
    {
        const unsigned button = FrameGetChild(m_panel, code);
        EXPECT_TRUE(button) << code;
        uint32_t checked = 0;
        if (button)
            FrameSendMsg(button, CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked != 0;
    }

    unsigned m_owner = 0;
    unsigned m_panel = 0;
    CrContext* m_context = nullptr;
};

TEST_F(CrPanelTest, RebuiltModeButtonsShowTheirFlagsAndOptionBNeedsChapterOne)
{
    Do([&] {
        CrContextSetChapter(m_context, 1);
        m_panel = At(CrModesProc, {100, 100, 400, 300}, 0, (uintptr_t)m_context, 6);
    });
    ASSERT_TRUE(FrameGetChild(m_panel, 0));
    ASSERT_TRUE(FrameGetChild(m_panel, 1));
    // Each button shows its mode's icon (A icon 0, B icon 3: images 2 and 1 of the mode icons'
    // list) in a square beside its label and carries its tooltip.
    for (uint32_t code = 0; code < 2; ++code)
    {
        const unsigned button = FrameGetChild(m_panel, code);
        EXPECT_TRUE(FrameHasTip(button)) << code;
        const unsigned icon = FrameGetChild(button, 0);
        ASSERT_TRUE(icon) << code;
        const std::vector<std::string> drawn = Redraw(icon);
        ASSERT_EQ(drawn.size(), 1u) << code;
        EXPECT_EQ(drawn[0].rfind(code ? "image:386816:1@" : "image:386816:2@", 0), 0u) << drawn[0];
        const Rect b = FrameGetClientRect(button), i = FrameGetClientRect(icon);
        EXPECT_EQ(i.y1 - i.y0, i.x1 - i.x0) << code;
        EXPECT_GT(i.x0, b.x0) << code;
    }
    Do([&] { FrameSendMsg(FrameGetChild(m_panel, 0), CTLBTN_MSG_CLICK, 0, 0); });
    EXPECT_TRUE(CrContextTestFlags(m_context, CR_FLAG_MODE_A));
    EXPECT_EQ(CrContextGetMode(m_context), 2u);
    // Another chapter rebuilds the panel: B's button goes with its flag, A's shows its flag.
    Do([&] { CrContextSetChapter(m_context, 2); });
    EXPECT_FALSE(FrameGetChild(m_panel, 1));
    EXPECT_TRUE(Checked(0));
    EXPECT_TRUE(CrContextTestFlags(m_context, CR_FLAG_MODE_A));
    // A PvP character has no buttons.
    Do([&] { CrContextSetPvp(m_context); });
    Do([&] { CrContextSetChapter(m_context, 1); });
    EXPECT_FALSE(FrameGetChild(m_panel, 0));
    EXPECT_FALSE(FrameGetChild(m_panel, 1));
}

TEST_F(CrPanelTest, TheDollStopsWaitingForAnItemThatWentOrWhoseFileWillNotCome)
{
    IPanelWorld::s_equipped[2] = 102; // the torso's item equip slot holds item 102
    Do([&] {
        CrContextSetState(m_context, CR_STATE_APPEARANCE);
        m_panel = At(CrDollProc, {0, 0, 640, 480}, 0, (uintptr_t)m_context, 4);
    });
    Steps(3);
    const unsigned waiting = IPanelWorld::s_polls;
    EXPECT_GT(waiting, 1u); // asked again each frame while the file comes
    // The torso's download icon: cell 2 of the download row's image list.
    const unsigned icon = FrameGetChild(FrameGetChild(m_panel, 0), 2 + 1);
    ASSERT_TRUE(icon);
    CtlImageListRec shown = {};
    FrameSendMsg(icon, 84, 0, (uintptr_t)&shown);
    EXPECT_TRUE(shown.imageList);
    EXPECT_EQ(shown.imageIndex, 2u);
    if (shown.imageList)
        HandleClose(shown.imageList);
    // The row's text at its origin in its measured size, the icon 4 beyond its end once slid in.
    // (The doll's form places the row; here the test does.)
    const unsigned row = FrameGetChild(m_panel, 0), text = FrameGetChild(row, 0);
    Do([&] { FrameSetRect(row, Vec2{10, 20}, Vec2{300, 40}); });
    Steps(70);
    const Vec2 measured = FrameMeasureUnbounded(text);
    const Rect rowRect = FrameGetClientRect(row), textRect = FrameGetOuterRect(text);
    EXPECT_FLOAT_EQ(textRect.x0, rowRect.x0);
    EXPECT_FLOAT_EQ(textRect.y0, rowRect.y0);
    EXPECT_FLOAT_EQ(textRect.x1 - textRect.x0, measured.x);
    EXPECT_FLOAT_EQ(textRect.y1 - textRect.y0, measured.y);
    EXPECT_FLOAT_EQ(FrameGetClientRect(icon).x0, rowRect.x0 + measured.x + 4);
    // The item went: the slot is cleared once and then left alone.
    IPanelWorld::s_equipped[2] = 0;
    Steps(2);
    const unsigned after = IPanelWorld::s_polls;
    const size_t sent = IPanelWorld::s_channels.size();
    Steps(5);
    EXPECT_EQ(IPanelWorld::s_polls, after);
    EXPECT_EQ(IPanelWorld::s_channels.size(), sent);
    // An item whose file will not come is dropped after one failed poll.
    IPanelWorld::s_equipped[3] = 103;
    Do([&] { FrameBroadcastMsg(CR_MSG_SLOT_ITEM, 2, 0); }); // creation slot 2: the legs
    IPanelWorld::s_fileState = -1;
    Steps(2);
    const unsigned failed = IPanelWorld::s_polls;
    Steps(5);
    EXPECT_EQ(IPanelWorld::s_polls, failed);
    // A file that is here puts the item on at once.
    IPanelWorld::s_fileState = 1;
    IPanelWorld::s_channels.clear();
    Do([&] { FrameBroadcastMsg(CR_MSG_SLOT_ITEM, 2, 0); });
    ASSERT_GE(IPanelWorld::s_channels.size(), 2u);
    EXPECT_EQ(IPanelWorld::s_channels[IPanelWorld::s_channels.size() - 2], 103u);
    EXPECT_EQ(IPanelWorld::s_channels.back(), 3u);
}

TEST_F(CrPanelTest, TheDollShowsWeaponsAndTheHeadOnlyInTheBodyStep)
{
    IPanelWorld::s_fileState = 1;
    IPanelWorld::s_equipped[0] = 100; // a weapon
    IPanelWorld::s_equipped[4] = 104; // a helm
    Do([&] {
        CrContextSetState(m_context, CR_STATE_APPEARANCE);
        m_panel = At(CrDollProc, {0, 0, 640, 480}, 0, (uintptr_t)m_context, 4);
    });
    auto shown = [](uint32_t slot) {
        uint32_t item = 0xFFFFFFFF;
        for (size_t i = 0; i + 1 < IPanelWorld::s_channels.size(); i += 2)
            if (IPanelWorld::s_channels[i + 1] == slot)
                item = IPanelWorld::s_channels[i];
        return item;
    };
    EXPECT_EQ(shown(0), 0u);
    EXPECT_EQ(shown(4), 0u);
    Do([&] { CrContextSetState(m_context, CR_STATE_BODY); });
    EXPECT_EQ(shown(0), 100u);
    EXPECT_EQ(shown(4), 0u); // the head waits for "show head"
    Do([&] { CrContextSetFlags(m_context, CR_FLAG_SHOW_HEAD); });
    EXPECT_EQ(shown(4), 104u);
    Do([&] { CrContextSetState(m_context, CR_STATE_NAME); });
    EXPECT_EQ(shown(0), 0u);
    EXPECT_EQ(shown(4), 0u);
}

// The state bar on the interface's bar art: the current step's button is a tab (its art's caps and
// middle) with its label shown, the others 32-unit step marks, the steps before the current one ticked; a plain
// click on a button goes to its step, another button's click does nothing.
TEST_F(CrPanelTest, TheStateBarShowsATabForTheCurrentStepAndTicksTheStepsBeforeIt)
{
    Do([&] {
        CrContextSetState(m_context, CR_STATE_APPEARANCE);
        m_panel = At(CrStateBarProc, {0, 0, 800, 40}, 0, (uintptr_t)m_context, 10);
    });
    auto prefixes = [](const std::vector<std::string>& lines)
    {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            out.push_back(line.substr(0, line.find('@')));
        return out;
    };
    const std::vector<std::string> tab = {"art:164424:0", "art:164424:0", "art:164424:0"};
    const std::vector<std::string> done = {"image:144533:2", "image:144533:1"};
    const std::vector<std::string> ahead = {"image:144533:2"};
    const std::vector<std::string> expected[6] = {done, done, done, tab, ahead, ahead};
    for (uint32_t i = 0; i < 6; ++i)
    {
        const unsigned button = FrameGetChild(m_panel, i);
        ASSERT_TRUE(button) << i;
        EXPECT_EQ(prefixes(Redraw(button)), expected[i]) << i;
        EXPECT_EQ(FrameIsShown(FrameGetChild(button, 1)), i == 3) << i;
        if (i != 3)
        {
            const Rect r = FrameGetClientRect(button);
            EXPECT_EQ(r.x1 - r.x0, 32.0f) << i;
        }
    }
    // The bar stands on the interface's bar art over its whole rectangle (drawn from the client
    // area's origin, inside the art's margins of 6 and 4), the buttons inside those margins.
    const std::vector<std::string> bar = Redraw(m_panel);
    ASSERT_EQ(bar.size(), 1u) << ::testing::PrintToString(bar);
    EXPECT_EQ(bar[0].rfind("nine:134698:0@0:-6,-4,794,36", 0), 0u) << bar[0];
    const Rect client = FrameGetClientRect(m_panel);
    EXPECT_FLOAT_EQ(client.y1 - client.y0, 32);
    EXPECT_FLOAT_EQ(client.x1 - client.x0, 788);
    const Rect second = FrameGetClientRect(FrameGetChild(m_panel, 1));
    const float x = (second.x0 + second.x1) / 2, y = (second.y0 + second.y1) / 2;
    Down(x, y, false, 2); // the right button
    Step();
    Up(x, y, 2);
    Step();
    EXPECT_EQ(CrContextGetState(m_context), (uint32_t)CR_STATE_APPEARANCE);
    Click(x, y);
    EXPECT_EQ(CrContextGetState(m_context), (uint32_t)CR_STATE_PROFESSION);
    EXPECT_EQ(prefixes(Redraw(FrameGetChild(m_panel, 0))), done);
    EXPECT_EQ(prefixes(Redraw(FrameGetChild(m_panel, 1))), tab);
    EXPECT_EQ(prefixes(Redraw(FrameGetChild(m_panel, 3))), ahead);
}

// The slider stands beside the model's span on screen, the marker beside it, and the panel's strip
// behind it: the end pieces and the middle; the slider's track is the panel's swaying model.
TEST_F(CrPanelTest, TheBodyScaleSliderFollowsTheModelsSpanOnItsStripWithItsMarker)
{
    IPanelWorld::s_span[0] = 0.5f, IPanelWorld::s_span[1] = -0.5f;
    Do([&] { m_panel = At(CrBodyScaleProc, {0, 0, 200, 400}, 0, (uintptr_t)m_context, 1); });
    Steps(3);
    // Spans run from -1 (bottom) to 1 (top): y0 = 100, y1 = 300; h = half the width.
    const Rect panel = FrameGetClientRect(m_panel);
    const Rect slider = FrameGetClientRect(FrameGetChild(m_panel, 1));
    EXPECT_FLOAT_EQ(slider.y0 - panel.y0, 100 - 48);
    EXPECT_FLOAT_EQ(slider.y1 - slider.y0, 200 + 32);
    EXPECT_FLOAT_EQ(slider.x1 - slider.x0, 100);
    const unsigned marker = FrameGetChild(m_panel, 2);
    const std::vector<std::string> drawn = Redraw(marker);
    ASSERT_EQ(drawn.size(), 1u) << ::testing::PrintToString(drawn);
    EXPECT_EQ(drawn[0].rfind("nine:164463:", 0), 0u) << drawn[0];
    const std::vector<std::string> strip = Redraw(m_panel);
    EXPECT_EQ(std::count_if(strip.begin(), strip.end(), [](const std::string& l) { return l.rfind("art:164461:", 0) == 0; }),
              3)
        << ::testing::PrintToString(strip);
    // The slider's track is a model of art 164459 that the slider draws and the panel keeps; its
    // texture sways by sin (t x 5.737337) x 0.011021 of its width, t the panel's time.
    const unsigned sliderFrame = FrameGetChild(m_panel, 1);
    const std::vector<std::string> track = Redraw(sliderFrame);
    EXPECT_EQ(std::count_if(track.begin(), track.end(), [](const std::string& l) { return l.rfind("models:", 0) == 0; }),
              1)
        << ::testing::PrintToString(track);
    const CrBodyTrack kept = CrBodyTrackForTests(m_panel);
    EXPECT_TRUE(kept.model);
    EXPECT_GT(kept.elapsed, 0.0f);
    for (const auto& [t, sway] : {std::pair{0.0f, 0.0f}, {0.2737866f, 0.011021f}, {0.5475732f, 0.0f},
                                  {0.8213598f, -0.011021f}})
        EXPECT_NEAR(CrBodyTrackSway(t), sway, 1e-6f) << t;
    // Off screen the slider fades out and stays where it was.
    IPanelWorld::s_span[0] = 0, IPanelWorld::s_span[1] = 0;
    Steps(90);
    EXPECT_LT(FrameGetOpacity(FrameGetChild(m_panel, 1)), 0.05f);
    IPanelWorld::s_span[0] = 0.5f, IPanelWorld::s_span[1] = -0.5f;
    Steps(90);
    EXPECT_GT(FrameGetOpacity(FrameGetChild(m_panel, 1)), 0.95f);
}

// The name step: the label along the top, the entry under it in the rest; the camera help shows
// its picture.
TEST_F(CrPanelTest, TheNameEntryStandsUnderItsLabelAndTheCameraHelpShowsItsPicture)
{
    Do([&] { m_panel = At(CrNameProc, {100, 100, 500, 200}, 0, (uintptr_t)m_context, 7); });
    Step();
    const Rect panel = FrameGetClientRect(m_panel);
    const Rect label = FrameGetClientRect(FrameGetChild(m_panel, 0));
    const Rect entry = FrameGetClientRect(FrameGetChild(m_panel, 1));
    EXPECT_FLOAT_EQ(label.y1, panel.y1); // frames count y upward: the top
    EXPECT_FLOAT_EQ(label.x0, panel.x0);
    EXPECT_FLOAT_EQ(entry.y1, label.y0 - 4);
    EXPECT_FLOAT_EQ(entry.y0, panel.y0);
    EXPECT_FLOAT_EQ(entry.x1 - entry.x0, panel.x1 - panel.x0);

    unsigned help = 0;
    Do([&] { help = At(CrCameraHelpProc, {0, 0, 300, 300}, 0, (uintptr_t)m_context, 2); });
    Step();
    const unsigned picture = FrameGetChild(help, 1);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(FrameHasClass(picture, CtlImgProc));
    const Vec2 size = FrameMeasure(picture, {1000, 1000});
    EXPECT_EQ(size.x, 64.0f);
    EXPECT_EQ(size.y, 128.0f);
}

// The name panel is a dialog: the creation focuses it on the name step, the user clicks its
// entry's field and types, and the name reaches the creation; while the panel is disabled (the
// create request is out) the entry takes no keys, and enabled again it does.
TEST_F(CrPanelTest, ANameTypedIntoThePanelsEntryReachesTheCreationAndTheDisabledPanelTakesNone)
{
    Do([&] { m_panel = At(CrNameProc, {100, 100, 500, 300}, 0, (uintptr_t)m_context, 7); });
    Step();
    EXPECT_TRUE(FrameHasClass(m_panel, CtlDefDlgProc));
    const unsigned entry = FrameGetChild(m_panel, 1);
    ASSERT_TRUE(entry);
    const unsigned edit = FrameGetChild(entry, UI_NAME_CHILD_EDIT);
    ASSERT_TRUE(edit);
    const auto name = [&] {
        char16_t text[CR_NAME_CHARS + 1] = {};
        FrameSendMsg(m_panel, UI_NAME_MSG_GET_NAME, CR_NAME_CHARS, (uintptr_t)text); // the panel forwards it
        return std::u16string(text);
    };
    const auto clickEdit = [&] {
        const Rect field = FrameGetClientRect(edit);
        Click((field.x0 + field.x1) / 2, (field.y0 + field.y1) / 2);
    };
    // The OS hands characters over while a key is down.
    const auto type = [&](const std::u16string& text) {
        KeyDown(OS_KEY_F1 + 11);
        Type(text);
        KeyUp(OS_KEY_F1 + 11);
        Step();
    };

    Do([&] { FrameSetFocus(m_panel); });
    clickEdit();
    type(u"Mira");
    EXPECT_EQ(name(), u"Mira");

    Do([&] { FrameEnable(m_panel, false); });
    EXPECT_FALSE(FrameIsEnabled(entry));
    EXPECT_FALSE(FrameIsEnabledInTree(edit));
    clickEdit();
    type(u"x");
    EXPECT_EQ(name(), u"Mira");

    Do([&] { FrameEnable(m_panel, true); });
    EXPECT_TRUE(FrameIsEnabledInTree(edit));
    clickEdit();
    type(u" Quill");
    EXPECT_EQ(name(), u"Mira Quill");
}

TEST_F(CrPanelTest, TheProfessionsDescriptionStandsCentredAtHalfTheWidthOverTheBottom)
{
    Do([&] { m_panel = At(CrProfessionProc, {100, 50, 900, 650}, 0, (uintptr_t)m_context, 8); });
    Step();
    const Rect panel = FrameGetClientRect(m_panel);
    const Rect text = FrameGetClientRect(FrameGetChild(m_panel, 1));
    EXPECT_FLOAT_EQ(text.x1 - text.x0, 400.0f);
    EXPECT_FLOAT_EQ(text.x0 - panel.x0, 200.0f);
    EXPECT_FLOAT_EQ(text.y0 - panel.y0, 68.0f); // frames count y upward
}

} // namespace

// The appearance step opens the hair style picker first; an open picker fills one portrait each
// 1/32 s tick up to its choices; each shown cell is framed 2.5 pixels outside it and the picker
// draws its backing and its label's.
TEST_F(CrPanelTest, TheOpenPickerFillsAPortraitATickAndFramesEachCell)
{
    Do([&] {
        CrContextSetProfession(m_context, 1);
        CrContextSetState(m_context, CR_STATE_APPEARANCE);
        m_panel = At(CrAppearanceProc, {0, 0, 1024, 700}, 0, (uintptr_t)m_context, 0);
    });
    EXPECT_TRUE(CrPickerIsExpandedForTests(FrameGetChild(m_panel, 0)));
    for (unsigned i = 1; i < 4; ++i)
        EXPECT_FALSE(CrPickerIsExpandedForTests(FrameGetChild(m_panel, i))) << i;
    // The hair colours (their count is the colour table's).
    const unsigned colours = FrameGetChild(m_panel, 1);
    Do([&] {
        FrameSendMsg(FrameGetChild(m_panel, 0), CR_PICKER_MSG_EXPAND, 0, 0);
        FrameSendMsg(colours, CR_PICKER_MSG_EXPAND, 1, 0);
    });
    const uint32_t word = CrContextGetAppearance(m_context);
    const unsigned choices =
        std::min(CrAppearanceChoiceCount(CharCliAppearanceGet(CR_FIELD_RACE, word), CrContextGetSex(m_context),
                                         CrContextGetProfession(m_context), CR_FIELD_HAIR_COLOR),
                 CR_PICKER_CELLS);
    ASSERT_GE(choices, 3u);
    const unsigned first = CrPickerGetFillCountForTests(colours);
    EXPECT_LE(first, 2u);
    Steps(2, 32);
    EXPECT_EQ(CrPickerGetFillCountForTests(colours), first + 2);
    Steps(40, 32);
    EXPECT_EQ(CrPickerGetFillCountForTests(colours), choices);

    const unsigned cell = FrameGetChild(colours, 3);
    EXPECT_TRUE(FrameIsShown(cell));
    const std::vector<std::string> framed = Redraw(cell);
    ASSERT_EQ(framed.size(), 1u);
    EXPECT_EQ(framed[0].rfind("art:164435:", 0), 0u) << framed[0];
    const std::vector<std::string> backing = Redraw(FrameGetChild(colours, 0));
    ASSERT_FALSE(backing.empty());
    EXPECT_EQ(backing[0].rfind("nine:164437:", 0), 0u) << backing[0];
    const std::vector<std::string> label = Redraw(colours);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].rfind("art:164439:", 0), 0u) << label[0];

    // The selected portrait grows from 68 to 78.2 as a critically damped spring of 0.075 s and the
    // one it replaces shrinks back: both part of the way a frame on, there after half a second
    // (the size in thousandths, message 100). Cell 0 holds the first choice, the selected one.
    const auto size = [&](unsigned index) { return (float)FrameSendMsg(FrameGetChild(colours, 3 + index), 100, 0, 0) / 1000; };
    SteadySteps(16);
    EXPECT_FLOAT_EQ(size(0), 78.2f);
    EXPECT_FLOAT_EQ(size(2), 68.0f);
    Do([&] { CrContextSetAppearanceField(m_context, CR_FIELD_HAIR_COLOR, 2); });
    Steps(1, 16);
    for (unsigned index : {0u, 2u})
    {
        EXPECT_GT(size(index), 68.1f) << index;
        EXPECT_LT(size(index), 78.1f) << index;
    }
    Steps(30, 16);
    EXPECT_NEAR(size(0), 68.0f, 0.001f);
    EXPECT_NEAR(size(2), 78.2f, 0.001f);
}

// Each portrait is the cell's class over a character doll, in a viewport so that the figure is
// drawn: every cell's doll gets its picker's
// framing (hair 5, face 4, skin 3), the part mask -16 and a mode that only zooms towards the
// framing when made, a standing-still time under 2 s as its picker opens and, as the fill reaches
// it, its choice's word: the current word with only the picker's field replaced. A click on a
// portrait still picks its choice through the doll beneath.
TEST_F(CrPanelTest, EachPortraitIsADollInItsChoicesWord)
{
    s_dollSeen.clear();
    CrPickerSetDollProc(IFakeDollProc);
    Do([&] {
        CrContextSetProfession(m_context, 1);
        CrContextSetState(m_context, CR_STATE_APPEARANCE);
        m_panel = At(CrAppearanceProc, {0, 0, 1024, 700}, 0, (uintptr_t)m_context, 0);
    });
    const unsigned colours = FrameGetChild(m_panel, 1);
    Do([&] {
        FrameSendMsg(FrameGetChild(m_panel, 0), CR_PICKER_MSG_EXPAND, 0, 0);
        FrameSendMsg(colours, CR_PICKER_MSG_EXPAND, 1, 0);
    });
    Steps(40, 32);
    const uint32_t word = CrContextGetAppearance(m_context);
    const unsigned race = CharCliAppearanceGet(CR_FIELD_RACE, word), sex = CrContextGetSex(m_context),
                   profession = CrContextGetProfession(m_context);
    const unsigned choices = std::min(CrAppearanceChoiceCount(race, sex, profession, CR_FIELD_HAIR_COLOR), CR_PICKER_CELLS);
    ASSERT_GE(choices, 3u);
    for (unsigned i = 0; i < choices; ++i)
    {
        const IDollSeen& seen = s_dollSeen[FrameGetChild(colours, 3 + i)];
        EXPECT_TRUE(FrameTestStyles(FrameGetChild(colours, 3 + i), FRAME_STYLE_VIEWPORT)) << i;
        EXPECT_EQ(seen.view[0], 5u) << i;
        EXPECT_EQ(seen.view[1], 1u) << i;
        EXPECT_EQ(seen.mask, 0xFFFFFFF0u) << i;
        EXPECT_EQ(seen.mode[0], 0u) << i;
        EXPECT_EQ(seen.mode[1], 0u) << i;
        EXPECT_EQ(seen.mode[2], 5u) << i;
        EXPECT_GE(seen.freeze, 0.0f) << i;
        EXPECT_LT(seen.freeze, 2.0f) << i;
        ASSERT_GE(seen.looks, 1u) << i;
        EXPECT_EQ(CharCliAppearanceGet(CR_FIELD_HAIR_COLOR, seen.look),
                  CrAppearanceIndexToValue(CR_FIELD_HAIR_COLOR, i, race, sex, profession))
            << i;
        for (unsigned field : {CR_FIELD_FACE, CR_FIELD_HAIR_STYLE, CR_FIELD_PROFESSION, CR_FIELD_RACE,
                               CR_FIELD_SEX, CR_FIELD_SKIN_COLOR})
            EXPECT_EQ(CharCliAppearanceGet(field, seen.look), CharCliAppearanceGet(field, word)) << i << " " << field;
    }
    const uint32_t presets[4] = {5, 5, 4, 3};
    for (unsigned picker = 0; picker < 4; ++picker)
        EXPECT_EQ(s_dollSeen[FrameGetChild(FrameGetChild(m_panel, picker), 3)].view[0], presets[picker]) << picker;

    const Rect r = FrameGetClientRect(FrameGetChild(colours, 3 + 2));
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Steps(3);
    EXPECT_EQ(CharCliAppearanceGet(CR_FIELD_HAIR_COLOR, CrContextGetAppearance(m_context)),
              CrAppearanceIndexToValue(CR_FIELD_HAIR_COLOR, 2, race, sex, profession));
}

// The picker the mouse comes over opens and the others close (the broadcast names the frame under
// the mouse and the one before it).
TEST_F(CrPanelTest, ThePickerUnderTheMouseOpensAndTheOthersClose)
{
    Do([&] {
        CrContextSetProfession(m_context, 1);
        CrContextSetState(m_context, CR_STATE_APPEARANCE);
        m_panel = At(CrAppearanceProc, {0, 0, 1024, 700}, 0, (uintptr_t)m_context, 0);
    });
    Step();
    for (unsigned target : {3u, 2u})
    {
        const Rect r = FrameGetClientRect(FrameGetChild(m_panel, target));
        Move((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        Steps(3);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(CrPickerIsExpandedForTests(FrameGetChild(m_panel, i)), i == target) << target << " " << i;
    }
}

// The equipment colours: the slot under the mouse shows fully while the others fade to a tenth.
TEST_F(CrPanelTest, TheColourSlotUnderTheMouseStandsOut)
{
    Do([&] {
        CrContextSetState(m_context, CR_STATE_BODY);
        m_panel = At(CrItemColorProc, {0, 0, 1024, 700}, 0, (uintptr_t)m_context, 5);
    });
    Step();
    // The slots stand where the test puts them (the group's form is the kit's).
    for (unsigned slot = 0; slot < 5; ++slot)
        FrameSetRect(FrameGetChild(m_panel, slot), {10.0f + 200 * slot, 100}, {180, 120});
    Step();
    const Rect legs = FrameGetClientRect(FrameGetChild(m_panel, 2));
    Move((legs.x0 + legs.x1) / 2, (legs.y0 + legs.y1) / 2);
    Steps(40);
    for (unsigned slot = 0; slot < 5; ++slot)
        EXPECT_NEAR(FrameGetOpacity(FrameGetChild(m_panel, slot)), slot == 2 ? 1.0f : 0.1f, 0.01f) << slot;
}

// The swatch grid draws each swatch as a frame with the swatch's colour inside its ring, at 0.85
// of its cell and centred, the selected one (once grown) over the whole cell; new colours (message 86) colour
// every swatch anew and move the selection; a click selects its swatch (the selected one too) and
// tells the parent once. Guild colours differ by colour id and by brightness.
TEST_F(CrPanelTest, SwatchesShowTheirColoursAndTheSelectedOneFillsItsCell)
{
    struct Swatch
    {
        uint32_t tint = 0;
        Rect base = {}, frame = {};
        unsigned lines = 0;
    };
    const auto swatches = [&](unsigned grid)
    {
        std::vector<Swatch> out(4);
        Steps(30); // the swatches grow and shrink to their sizes
        Drawn();
        Do([&] {
            for (uint32_t i = 0; i < 4; ++i)
                FrameClearContent(FrameGetChild(grid, i));
        });
        Step();
        for (const IDrawn& d : s_drawn)
            for (uint32_t i = 0; i < 4; ++i)
                if (d.call.frameId == FrameGetChild(grid, i))
                {
                    Swatch& s = out[i];
                    if (d.call.kind == UI_DRAW_ART && d.call.art == GM_COLOR_PICK_ART)
                        s.frame = d.call.rect, ++s.lines;
                    else if (d.call.kind == UI_DRAW_SOLID)
                        s.base = d.call.rect, s.tint = d.call.color, ++s.lines;
                }
        s_drawn.clear();
        return out;
    };
    // Side of a cell: 80 wide in two per row, 80 high in two rows.
    const auto expectCell = [](const Swatch& s, bool selected, unsigned i)
    {
        // 0.85 of 40 is 34, 3 in from each side; its ring 2 (2 / 32 of 34, rounded), 3 at 40.
        const float side = 40, inset = selected ? 0 : 3;
        EXPECT_EQ(s.lines, 2u) << i;
        // The frame over the shown square, the colour inside its ring (2 of 32 texels).
        const float ring = selected ? 3 : 2;
        EXPECT_NEAR(s.frame.x0, inset, 0.01) << i;
        EXPECT_NEAR(s.frame.x1, side - inset, 0.01) << i;
        EXPECT_NEAR(s.frame.y0, inset, 0.01) << i;
        EXPECT_NEAR(s.frame.y1, side - inset, 0.01) << i;
        EXPECT_NEAR(s.base.x0, inset + ring, 0.01) << i;
        EXPECT_NEAR(s.base.y1, side - inset - ring, 0.01) << i;
        EXPECT_EQ(s.tint >> 24, 0xFFu) << i;
    };
    const uint32_t first[4] = {0 * 16 + 15, 5 * 16 + 15, 9 * 16 + 0, 9 * 16 + 15};
    const GmColorPickParam param = {first, 1, 0, 4, 2, 1};
    unsigned grid = 0;
    Do([&] { grid = At(GmCtlColorPickProc, {0, 0, 80, 80}, 0, (uintptr_t)&param, 0x7EEE0102); });
    ASSERT_NE(grid, 0u);
    const std::vector<Swatch> before = swatches(grid);
    for (unsigned i = 0; i < 4; ++i)
        expectCell(before[i], i == 1, i);
    EXPECT_NE(before[0].tint, before[1].tint);
    EXPECT_NE(before[2].tint, before[3].tint); // one colour id at brightness 0 and 15

    // Every swatch at a new brightness: all four tints change, and the selection moves.
    const uint32_t second[4] = {0 * 16 + 4, 5 * 16 + 4, 9 * 16 + 4, 9 * 16 + 8};
    Do([&] { FrameSendMsg(grid, GM_COLOR_PICK_MSG_SET, (uintptr_t)second, 3); });
    const std::vector<Swatch> after = swatches(grid);
    for (unsigned i = 0; i < 4; ++i)
    {
        expectCell(after[i], i == 3, i);
        EXPECT_NE(after[i].tint, before[i].tint) << i;
    }
    EXPECT_EQ(FrameSendMsg(grid, GM_COLOR_PICK_MSG_GET, 0, 0), 3u);
    // A click on the selected swatch keeps it selected and drawn so; a click on another moves it.
    // Each click tells the parent once.
    Take();
    for (uint32_t clicked : {3u, 3u, 0u})
    {
        Do([&] { FrameSendMsg(FrameGetChild(grid, clicked), CTLBTN_MSG_CLICK, 0, 0); });
        EXPECT_EQ(FrameSendMsg(grid, GM_COLOR_PICK_MSG_GET, 0, 0), clicked);
        EXPECT_EQ(Take({"n7:"}), Log{"n7:" + std::to_string(0x7EEE0102) + ":" + std::to_string(clicked)});
        const std::vector<Swatch> shown = swatches(grid);
        for (unsigned i = 0; i < 4; ++i)
            expectCell(shown[i], i == clicked, i);
    }
    Do([&] { FrameDestroy(grid); });
}

// A swatch grows smoothly: a selected one is part of the way from 0.85 of its cell to the whole
// cell a few frames on (a critically damped spring of 0.075 s: about a fifth of the way after 32
// ms, a third after 48) and there after half a second, and shows the animated selection frame
// over its cell while checked; the one that lost the selection shrinks back the same way and
// hides its frame.
TEST_F(CrPanelTest, ASelectedSwatchGrowsSmoothlyAndShowsTheSelectionFrameWhileChecked)
{
    const uint32_t colors[2] = {2, 5};
    const GmColorPickParam param = {colors, 0, 0, 2, 1, -1};
    unsigned grid = 0;
    Do([&] { grid = At(GmCtlColorPickProc, {0, 0, 200, 100}, 0, (uintptr_t)&param, 0x7EEE0103); });
    Steps(200, 16);
    // The frame's width drawn by a swatch now (cells are 100 wide).
    const auto width = [&](uint32_t cell) {
        Drawn();
        Do([&] { FrameClearContent(FrameGetChild(grid, cell)); });
        float w = 0;
        for (const IDrawn& d : s_drawn)
            if (d.call.frameId == FrameGetChild(grid, cell) && d.call.kind == UI_DRAW_ART &&
                d.call.art == GM_COLOR_PICK_ART)
                w = d.call.rect.x1 - d.call.rect.x0;
        s_drawn.clear();
        return w;
    };
    const auto selectionShown = [&](uint32_t cell) {
        const unsigned selection = FrameGetChild(FrameGetChild(grid, cell), 0);
        EXPECT_TRUE(selection && FrameHasClass(selection, UiCtlAnimSelectionFrameProc)) << cell;
        return selection && FrameIsShown(selection);
    };
    EXPECT_EQ(width(0), 85.0f);
    EXPECT_FALSE(selectionShown(0));

    Do([&] { FrameSendMsg(grid, GM_COLOR_PICK_MSG_SELECT, 0, 0); });
    Steps(1, 16);
    const float growing = width(0);
    EXPECT_GT(growing, 86.0f);
    EXPECT_LT(growing, 96.0f);
    EXPECT_TRUE(selectionShown(0));
    const Rect cell = FrameGetClientRect(FrameGetChild(grid, 0));
    const Rect frame = FrameGetClientRect(FrameGetChild(FrameGetChild(grid, 0), 0));
    EXPECT_FLOAT_EQ(frame.x1 - frame.x0, cell.x1 - cell.x0);
    EXPECT_FLOAT_EQ(frame.y1 - frame.y0, cell.y1 - cell.y0);
    Steps(30, 16);
    EXPECT_EQ(width(0), 100.0f);

    Do([&] { FrameSendMsg(grid, GM_COLOR_PICK_MSG_SELECT, 1, 0); });
    Steps(1, 16);
    const float shrinking = width(0);
    EXPECT_GT(shrinking, 89.0f);
    EXPECT_LT(shrinking, 99.0f);
    EXPECT_FALSE(selectionShown(0));
    EXPECT_TRUE(selectionShown(1));
    Steps(30, 16);
    EXPECT_EQ(width(0), 85.0f);
    EXPECT_EQ(width(1), 100.0f);
    Do([&] { FrameDestroy(grid); });
}

// A swatch colour outside its kind's range is logged and shows the undyed base colour; a real
// colour does not.
TEST(CrSwatchColor, ValuesOutsideTheirKindShowTheBaseColour)
{
    const struct
    {
        uint32_t kind, color;
        bool base;
    } rows[] = {
        {1, 256, true}, {1, 0xFFFFFFFF, true}, {0, 0, true}, {0, ITEM_COLORS, true}, {1, 9 * 16 + 15, false},
        {0, 5, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GmColorPickSwatchArgb(row.kind, row.color) == GM_COLOR_PICK_BASE_COLOR, row.base)
            << row.kind << " " << row.color;
}

// The body step and the name entry sound: the slider while it moves (175332), a colour or the
// show-head box in the body step (175330), every change of the name (175334).
TEST_F(CrPanelTest, TheSliderTheSwatchesAndTheNameEachPlayTheirSound)
{
    static std::vector<std::u16string> s_played;
    s_played.clear();
    UiSetSoundHookForTests([](const char16_t* name, bool) { s_played.push_back(name); });
    const auto sound = [](uint32_t file) {
        char16_t name[UI_ART_NAME_CHARS];
        return std::u16string(UiArtName(file, name));
    };
    const uint32_t pick[2] = {1, 2};
    const struct
    {
        FrameProc proc;
        uint32_t child, notify;
        uintptr_t wparam;
        uint32_t sound;
    } rows[] = {{CrBodyScaleProc, 1, FRAME_NOTIFY_EX + 1, 3, 175332},
                {CrBodyScaleProc, 1, FRAME_NOTIFY_EX + 2, 5, 175332},
                {CrItemColorProc, 1, FRAME_NOTIFY_EX + 1, (uintptr_t)pick, 175330},
                {CrItemColorProc, 0, FRAME_NOTIFY_EX, 1, 175330},
                {CrNameProc, 1, FRAME_NOTIFY_EX, 0, 175334}};
    Do([&] { CrContextSetState(m_context, CR_STATE_BODY); });
    for (const auto& row : rows)
    {
        Do([&] { m_panel = At(row.proc, {100, 100, 400, 300}, 0, (uintptr_t)m_context, 6); });
        s_played.clear();
        Do([&] {
            const unsigned child = FrameGetChild(m_panel, row.child);
            ASSERT_TRUE(child);
            FrameNotifyParent(child, row.notify, row.wparam, 0);
        });
        EXPECT_EQ(s_played, std::vector<std::u16string>{sound(row.sound)}) << row.sound;
        Do([&] { FrameDestroy(m_panel); });
        m_panel = 0;
    }
    UiSetSoundHookForTests(nullptr);
}

// The sex cards: live portraits of both figures where the device renders to textures, drawn
// while the panel shows and made again after a device reset; the cards' art elsewhere. With no
// chapter chosen the figures are dressed for chapter 1.
TEST_F(CrPanelTest, TheSexCardsArePortraitsOfBothFiguresWhereTheDeviceRendersToTextures)
{
    for (const bool targets : {false, true})
    {
        SCOPED_TRACE(targets);
        Do([&] {
            // A new character each time: no chapter chosen yet.
            CrContextDestroy(m_context);
            m_context = CrContextCreate(m_owner);
            CrContextSetPve(m_context);
            GrDeviceSetModeMetric(frtest::s_device, GR_MODE_WINDOWED, GR_METRIC_CAPS,
                                  targets ? (uint32_t)GR_CAPS_RENDER_TARGETS : 0u);
            GrDeviceSetMode(frtest::s_device, GR_MODE_WINDOWED);
            GrDeviceValidate(frtest::s_device);
            CrContextSetState(m_context, CR_STATE_SEX);
            m_panel = At(CrSexProc, {0, 0, 640, 480}, 0, (uintptr_t)m_context, 9);
        });
        Step();
        Step();
        CrSexPortraits seen = CrSexPortraitsForTests(m_panel);
        EXPECT_EQ(seen.live, targets);
        EXPECT_EQ(seen.campaign, 1u);
        for (uint32_t sex = 0; sex < 2; ++sex)
        {
            EXPECT_EQ(seen.word[sex], CrContextGetAppearanceForSex(m_context, sex)) << sex;
            EXPECT_EQ((bool)seen.target[sex], targets) << sex;
        }
        EXPECT_EQ(seen.renders > 0, targets);
        if (targets)
        {
            // Hidden, nothing is drawn; a reset makes the targets again and the cards show them.
            const unsigned renders = seen.renders;
            Do([&] { FrameShow(m_panel, false); });
            Step();
            EXPECT_EQ(CrSexPortraitsForTests(m_panel).renders, renders);
            Do([&] {
                GrDeviceReset(frtest::s_device);
                FrameShow(m_panel, true);
            });
            Step();
            seen = CrSexPortraitsForTests(m_panel);
            EXPECT_TRUE(seen.live);
            EXPECT_GT(seen.renders, renders);
            EXPECT_TRUE(seen.target[0] && seen.target[1]);
        }
        // A chapter and another profession dress both figures again, for that chapter.
        Do([&] {
            CrContextSetChapter(m_context, 2);
            CrContextSetProfession(m_context, 3);
        });
        seen = CrSexPortraitsForTests(m_panel);
        EXPECT_EQ(seen.campaign, 2u);
        EXPECT_EQ(seen.word[1], CrContextGetAppearanceForSex(m_context, 1));
        Do([&] { FrameDestroy(m_panel); });
        Step();
    }
}
