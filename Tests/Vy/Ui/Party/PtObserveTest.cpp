// The observer party panel over the fake party world (team token 100 + n plays party n): the team
// switch's rows of 24-unit buttons with the open-window button 8 units on, the first team shown
// at first, a team picked (again) shown in a new roster, the open-window request with the
// selected team, and a token of no party passed over; the team buttons' look by state and the
// material of a team's look.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Party/PtObserve.h"
#include "Vy/Ui/Party/PtWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pttest;

namespace
{

class PtObserveTest : public PtFixture
{
protected:
    void SetUp() override
    {
        PtFixture::SetUp();
        s_observer = true;
        s_map = MISSION_MAP_GAME;
        ctltest::s_onNotify = [this](const FrameNotifyMsg& n)
        {
            if (n.notifyId == PT_OBSERVE_NOTIFY_TEAM)
                m_notes.push_back("team " + std::to_string(n.wparam));
            else if (n.notifyId == PT_OBSERVE_NOTIFY_WINDOW && n.wparam)
                m_notes.push_back("window " +
                                  std::to_string(((const PtObserveRequest*)n.wparam)->party));
        };
    }

    unsigned Panel(std::vector<uint32_t> teams, float width)
    {
        s_teams = std::move(teams);
        const unsigned panel = At(PtObserveProc, {0, 0, width, 400});
        Step();
        Step();
        return panel;
    }

    static unsigned Switch(unsigned panel) { return FrameGetChild(panel, PT_OBSERVE_CHILD_SWITCH); }

    // The child's top-left corner inside the switch (y down from the switch's top).
    static std::string Place(unsigned bar, uint32_t code)
    {
        const Rect outer = FrameGetOuterRect(bar);
        const Rect r = FrameGetOuterRect(FrameGetChild(bar, code));
        return std::to_string((int)(r.x0 - outer.x0)) + "," +
               std::to_string((int)(outer.y1 - r.y1));
    }

    static uint32_t Shown(unsigned panel)
    {
        uint32_t party = 0;
        FrameSendMsg(CtlViewGetPageFrame(FrameGetChild(panel, PT_OBSERVE_CHILD_VIEW)),
                     PT_ROSTER_MSG_PARTY, (uintptr_t)&party, 0);
        return party;
    }

    // What a frame draws now.
    std::vector<UiDrawCall> Calls(unsigned frame)
    {
        Step();
        Drawn();
        FrameClearContent(frame);
        Step();
        std::vector<UiDrawCall> out;
        for (const uitest::IDrawn& d : uitest::s_drawn)
            if (d.call.frameId == frame)
                out.push_back(d.call);
        uitest::s_drawn.clear();
        return out;
    }

    std::vector<std::string> m_notes;
};

} // namespace

TEST_F(PtObserveTest, SixTeamsInAHundredUnitsWrapAfterFour)
{
    const unsigned panel = Panel({1, 2, 3, 4, 5, 6}, 100);
    const unsigned bar = Switch(panel);
    const std::vector<std::string> want = {"0,0", "25,0", "50,0", "75,0", "0,25", "25,25"};
    for (uint32_t party = 1; party <= 6; ++party)
        EXPECT_EQ(Place(bar, party + 1), want[party - 1]) << "team " << party;
    EXPECT_EQ(Place(bar, PT_OBSERVE_SWITCH_CHILD_WINDOW), "57,25");
    EXPECT_EQ(PtObserveSwitchMeasure(6, 100).y, 49.0f);
}

TEST_F(PtObserveTest, MeasuredSizes)
{
    const struct
    {
        unsigned teams;
        float width, w, h;
    } cases[] = {
        // Measuring, the wide gap follows the open-window button, and the width is the farthest
        // running position plus a button: one team 0 and 25, the window's end 25 + 24 + 8.
        {1, 200, 81, 24},
        {2, 200, 106, 24},
        {6, 100, 124, 49}, // four in the first row, two and the window in the second
    };
    for (const auto& c : cases)
    {
        const Vec2 size = PtObserveSwitchMeasure(c.teams, c.width);
        EXPECT_EQ(size.x, c.w) << c.teams << " teams";
        EXPECT_EQ(size.y, c.h) << c.teams << " teams";
    }
}

TEST_F(PtObserveTest, OneTeamShowsItsButtonAndTheWindowButtonEightUnitsOn)
{
    const unsigned panel = Panel({4}, 200);
    const unsigned bar = Switch(panel);
    EXPECT_EQ(Place(bar, 5), "0,0");
    EXPECT_EQ(Place(bar, PT_OBSERVE_SWITCH_CHILD_WINDOW), "32,0");
    EXPECT_EQ(Shown(panel), 4u);
    EXPECT_EQ(m_notes, (std::vector<std::string>{"team 4"}));
}

TEST_F(PtObserveTest, PickingATeamShowsItsRosterAgainEvenWhenSelected)
{
    const unsigned panel = Panel({1, 2}, 200);
    m_notes.clear();
    const unsigned bar = Switch(panel);
    FrameNotifyParent(FrameGetChild(bar, 3), 8, 0, 0);
    Step();
    EXPECT_EQ(Shown(panel), 2u);
    const unsigned view = FrameGetChild(panel, PT_OBSERVE_CHILD_VIEW);
    FrameNotifyParent(FrameGetChild(bar, 3), 8, 0, 0);
    Step();
    EXPECT_EQ(Shown(panel), 2u);
    EXPECT_NE(FrameGetChild(panel, PT_OBSERVE_CHILD_VIEW), view);
    uint32_t selected = 0;
    FrameSendMsg(bar, PT_OBSERVE_SWITCH_MSG_SELECTED, (uintptr_t)&selected, 0);
    EXPECT_EQ(selected, 2u);

    FrameSendMsg(FrameGetChild(bar, PT_OBSERVE_SWITCH_CHILD_WINDOW), CTLBTN_MSG_CLICK, 0, 0);
    Step();
    EXPECT_EQ(m_notes, (std::vector<std::string>{"team 2", "team 2", "window 2"}));

    // Another window's request shows its team here too.
    const PtObserveRequest request = {0, 0, 0, 0, 1};
    FrameSendMsg(panel, PT_OBSERVE_MSG_SHOW, (uintptr_t)&request, 0);
    Step();
    EXPECT_EQ(Shown(panel), 1u);
}

TEST_F(PtObserveTest, ATokenOfNoPartyIsPassedOver)
{
    const unsigned panel = Panel({0, 3}, 200); // token 100 plays no party
    EXPECT_EQ(ErrorLines(), 1u);
    EXPECT_FALSE(FrameGetChild(Switch(panel), 1));
    EXPECT_EQ(Shown(panel), 3u);
}

TEST_F(PtObserveTest, AnObserversPartyWindowHoldsThePanelOfTheShownTeam)
{
    s_teams = {5, 6};
    const unsigned window = At(PtFrameProc, {0, 0, 200, 400});
    Step();
    const unsigned panel = FrameGetChild(window, PT_WINDOW_CHILD_OBSERVE);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(FrameGetChild(window, PT_WINDOW_CHILD_ROSTER));
    EXPECT_EQ(FrameGetUserData(panel), 5u);
    FrameNotifyParent(FrameGetChild(Switch(panel), 7), 8, 0, 0);
    Step();
    EXPECT_EQ(FrameGetUserData(panel), 6u);
    // The game view's request for a team (a spawned window's) goes to the panel.
    const PtObserveRequest request = {0, 0, 0, 0, 5};
    FrameSendMsg(window, PT_WINDOW_MSG_OBSERVE_TEAM, (uintptr_t)&request, 0);
    Step();
    EXPECT_EQ(FrameGetUserData(panel), 5u);
    uint32_t placement = 9;
    FrameSendMsg(window, PT_WINDOW_MSG_PLACEMENT, (uintptr_t)&placement, 0);
    EXPECT_EQ(placement, (uint32_t)PT_PLACEMENT_OBSERVER);
}

// A team button draws its team's plate on layer 0 (the neutral grey's colour for a team without
// one), its frame image on layer 1 (1 on, 3 under the mouse, 0 at rest) and the light on layer 8
// under the mouse; on, the drawing moves right and down by one and so does its content rectangle
// (inset 2). The open-window button draws image 4 and no frame. A press picks a team: the old
// button goes off.
TEST_F(PtObserveTest, TeamButtonsWearTheirLookByState)
{
    s_teamColors = {{2, 3}};
    const unsigned panel = Panel({2, 3}, 200);
    const unsigned bar = Switch(panel);
    const unsigned on = FrameGetChild(bar, 3), rest = FrameGetChild(bar, 4);
    const unsigned window = FrameGetChild(bar, PT_OBSERVE_SWITCH_CHILD_WINDOW);
    ASSERT_TRUE(on && rest && window);
    Move(500, 500);

    // Layer, art:index (solid quads: their colour) and the drawing's offset from the button.
    const auto look = [&](unsigned button)
    {
        std::vector<std::string> out;
        const Rect outer = FrameGetOuterRect(button);
        const Rect client = FrameGetClientRect(button);
        for (const UiDrawCall& d : Calls(button))
        {
            char line[96];
            const Rect r = d.rect;
            const float dx = r.x0 - (outer.x0 - client.x0), dy = r.y0 - (outer.y0 - client.y0);
            if (d.kind == UI_DRAW_SOLID)
                snprintf(line, sizeof(line), "%u solid #%08X %+.0f,%+.0f", d.layer, d.color, dx, dy);
            else
                snprintf(line, sizeof(line), "%u %u:%u %+.0f,%+.0f", d.layer, d.art, d.index, dx, dy);
            out.push_back(line);
        }
        return out;
    };
    uint32_t yellow = 0, grey = 0;
    ConstColorGetArgb(&yellow, 3);
    ConstColorGetArgb(&grey, 7);
    const auto solid = [](uint32_t argb, const char* offset)
    {
        char line[64];
        snprintf(line, sizeof(line), "0 solid #%08X %s", argb, offset);
        return std::string(line);
    };
    EXPECT_EQ(look(on), (std::vector<std::string>{solid(yellow, "+1,-1"), "1 919600:1 +1,-1"}));
    EXPECT_EQ(look(rest), (std::vector<std::string>{solid(grey, "+0,+0"), "1 919600:0 +0,+0"}));
    EXPECT_EQ(look(window), (std::vector<std::string>{"0 919600:4 +0,+0"}));

    // Content rectangles: inset 2, moved one right and one down while on.
    const auto inset = [](unsigned button)
    {
        const Rect o = FrameGetOuterRect(button), c = FrameGetClientRect(button);
        return std::to_string((int)(c.x0 - o.x0)) + "," + std::to_string((int)(c.y0 - o.y0)) + "," +
               std::to_string((int)(o.x1 - c.x1)) + "," + std::to_string((int)(o.y1 - c.y1));
    };
    EXPECT_EQ(inset(rest), "2,2,2,2");
    EXPECT_EQ(inset(on), "3,1,1,3");

    const Rect r = FrameGetOuterRect(rest);
    Move((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Step();
    EXPECT_EQ(look(rest), (std::vector<std::string>{solid(grey, "+0,+0"), "1 919600:3 +0,+0", "8 919602:0 +0,+0"}));

    m_notes.clear();
    ClickOn(rest);
    Step();
    EXPECT_EQ(m_notes, (std::vector<std::string>{"team 3"}));
    EXPECT_EQ(Shown(panel), 3u);
    EXPECT_NE(CtlGetMsg86(rest), 0u);
    EXPECT_EQ(CtlGetMsg86(on), 0u);
    Move(500, 500);
    Step();
    EXPECT_EQ(look(on), (std::vector<std::string>{solid(yellow, "+0,+0"), "1 919600:0 +0,+0"}));
    EXPECT_EQ(inset(on), "2,2,2,2");
}

// A team's look is one material of the interface's flags: its plate alone, or the plate under the
// guild emblem's picture. The plate takes the team's colour row; a team without a colour gets the
// neutral grey's row.
TEST_F(PtObserveTest, ATeamsLookIsItsColouredPlateUnderItsEmblem)
{
    s_teamColors = {{2, 2}, {4, 7}};
    s_teamEmblems = {{5, {0, 0, 0, 0, 0, 3, 0}}};
    struct Layers
    {
        unsigned count;
        uint32_t flags;
        uint32_t plate;
    };
    const auto layers = [&](uint32_t party)
    {
        const HGrMaterial material = PtObserveTeamMaterial(party);
        Step();
        const CGrMaterial* m = IGrMaterialFromHandle(material);
        CIGrTexture* plate = m->m_textures->m_texture[0];
        IGrTextureFlush(plate);
        uint32_t texels[16] = {};
        DdiTextureBlt(IGrTextureGetId(plate), texels, GR_FORMAT_ARGB8888, 4 * 4, 0);
        const Layers out = {(unsigned)m->m_textures->m_texture.Count(), m->m_flags, texels[5]};
        HandleClose(material);
        return out;
    };
    const Layers red = layers(2), none = layers(3), grey = layers(4), emblem = layers(5);
    for (const Layers& l : {red, none, grey, emblem})
        EXPECT_EQ(l.flags, 0x20003E0u);
    EXPECT_EQ(red.count, 1u);
    EXPECT_EQ(none.count, 1u);
    EXPECT_EQ(emblem.count, 2u);
    EXPECT_EQ(none.plate, grey.plate) << "no colour is the neutral grey";
    EXPECT_EQ(emblem.plate, grey.plate);
    // The red row keeps the plate's hue, a little darker; the grey row takes its colour away.
    const auto channel = [](uint32_t argb, unsigned shift) { return (argb >> shift) & 0xFF; };
    EXPECT_EQ(channel(red.plate, 24), 0xFFu);
    EXPECT_GT(channel(red.plate, 16), channel(red.plate, 8) + 64);
    EXPECT_LT(channel(red.plate, 16), 0xFFu);
    EXPECT_GT(channel(grey.plate, 16), 0x20u) << "the neutral plate is grey, not black";
    // Grey within the adjustment's rounding.
    EXPECT_NEAR((int)channel(grey.plate, 16), (int)channel(grey.plate, 8), 2);
    EXPECT_NEAR((int)channel(grey.plate, 8), (int)channel(grey.plate, 0), 2);
}
