// The guild registrar's pages on a game session: the tabard designer's doll framed by its zoom
// button, its colour slot buttons showing the current slot, its failure box keeping clear of its
// help text and replacing the previous one, a faction the page has no texts for shows the page
// without a donate button, the services page lists what is offered with owned ones marked, and a
// player in a guild reads which guild instead of the registration form.
#include "Tests/Support/GameSession.h"
#include "Tests/Support/Ui/FormProbe.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Guild/GuildCli.h"
#include "Engine/Agent/Agent.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Guild/GuildRules.h"
#include "Vy/Ui/Guild/GuildWindow.h"
#include "Vy/Ui/Guild/VnGuildTabard.h"
#include "Vy/Ui/Hud/GmAgentDoll.h"
#include "Vy/Ui/Hud/GmDoll.h"
#include "Vy/Ui/Vendor/Vendor.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <vector>

using namespace Realm;

namespace
{

struct PagesSession : GameSession
{
    PagesSession() : GameSession({}) {}

    // The player leads guild 4 (stage 40, a tabard of the words 0-6).
    void Join()
    {
        std::vector<uint8_t> guid(16, 0);
        guid[0] = 4;
        std::vector<Value> info = {W(4), B(guid), T(u"Wardens"), T(u"WRD"), W(40)};
        for (unsigned i = 0; i < 7; ++i)
            info.push_back(W(i));
        info.insert(info.end(), {W(1), W(50), W(2)});
        ASSERT_TRUE(Send(288, info));
        ASSERT_TRUE(Send(280, {W(4), B(guid), W(5)}));
        Trace();
        Sent();
    }
};

// A relayed service record: kind, agent, value, new, then two words.
std::vector<uintptr_t> IRecord(uint32_t kind, uint32_t value, uint32_t w4 = 0, uint32_t w5 = 0)
{
    return {kind, 2, value, 0, w4, w5};
}

unsigned IPage(FrameProc proc, const std::vector<uintptr_t>& record)
{
    const unsigned page = FrameCreate(0, 0, 0x5600, proc, (uintptr_t)record.data(), nullptr);
    if (page)
        FrameSetRect(page, {0, 0}, {560, 520});
    return page;
}

// The tabard designer of the session's player, once the player leads the guild.
unsigned ILeadersTabardPage(PagesSession& s)
{
    s.Join();
    return IPage(VnGuildTabardProc, IRecord(CHAR_TRANSACTION_GUILD_TABARD, 0));
}

} // namespace

// The doll is the controlled character's agent doll, framed whole at first; the zoom button takes
// it to the close view and back.
TEST(VnGuildPages, TabardZoomSwitchesTheDollsViewBackAndForth)
{
    PagesSession s;
    const unsigned page = ILeadersTabardPage(s);
    ASSERT_NE(page, 0u);
    const unsigned doll = FrameGetChild(page, 1), zoom = FrameGetChild(page, 5);
    ASSERT_NE(doll, 0u);
    ASSERT_NE(zoom, 0u);
    ASSERT_TRUE(FrameHasClass(doll, GmAgentDollProc));
    const auto view = [&]
    {
        GmDollStateForTests state = {};
        EXPECT_TRUE(GmDollGetStateForTests(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL), &state));
        return state.pendingPreset;
    };
    EXPECT_EQ(view(), 1u);
    for (uint32_t expected : {6u, 1u, 6u})
    {
        FrameSendMsg(zoom, 84, 0, 0);
        EXPECT_EQ(view(), expected);
    }
    FrameDestroy(page);
}

// The doll wears the design: at first (the guild's tabard, or a random design), after a random
// design and after a picker changed its part, the doll's tabard is what the three pickers write.
TEST(VnGuildPages, TheDollWearsTheDesignAsThePickersWriteIt)
{
    PagesSession s;
    // The player (5) controls agent 40, the character the doll shows.
    const auto bits = [](float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    const uint32_t inf = bits(INFINITY), team = 0x7EA3;
    AgentSetWorldRect({0, 0, 10000, 10000});
    ASSERT_TRUE(s.Send(31, {W(1000)}));
    ASSERT_TRUE(s.Send(242, {W(team)}));
    ASSERT_TRUE(s.Send(89, {W(5), W(40), W(0), W(1), W(0), W(0), T(u"Ayla Vern")}));
    ASSERT_TRUE(s.Send(32, {W(40), W(CHAR_CLASS_PLAYER_BASE + 5), W(VY_AGENTDEF_CHAR), W(0), WS({bits(1000), bits(1000)}),
                            W(0), WS({bits(1), bits(0)}), W(0), W(bits(200)), W(bits(1)), W(bits(20)), W(team), W(bits(0)),
                            W(0), W(0), W(0), W(0), WS({0, 0}), WS({inf, inf}), W(0), W(0), WS({inf, inf}), W(0)}));
    ASSERT_TRUE(s.Send(34, {W(40), W(1)}));
    ASSERT_TRUE(s.Send(420, {W(5), W(12), W(MISSION_MAP_OUTPOST), W(3), W(5), W(0), W(0x1234), WS({0, 0}), W(0),
                             W(0), W(4), T(u"Ayla Vern"), B({0, 0, 0, 0, 0, 0, 0, 0})}));
    ASSERT_EQ(CharCliAgentGetControlled(), 40u);
    const unsigned page = ILeadersTabardPage(s);
    ASSERT_NE(page, 0u);
    const unsigned doll = FrameGetChild(page, 1);
    ASSERT_NE(doll, 0u);
    const auto check = [&](const char* when)
    {
        uint32_t design[7] = {};
        for (uint32_t picker : {2u, 3u, 4u})
            FrameSendMsg(FrameGetChild(page, picker), VN_TABARD_MSG_WRITE, 0, (uintptr_t)design);
        GmDollStateForTests state = {};
        ASSERT_TRUE(GmDollGetStateForTests(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL), &state)) << when;
        ASSERT_TRUE(state.tabard) << when;
        for (unsigned w = 0; w < 7; ++w)
            EXPECT_EQ(state.tabardWords[w], design[w]) << when << ", word " << w;
    };
    check("at first");
    for (unsigned n = 0; n < 3; ++n)
    {
        FrameSendMsg(FrameGetChild(page, 7), 84, 0, 0); // the random button
        check("after a random design");
    }
    // The pattern picker's right button: the next variant.
    FrameSendMsg(FrameGetChild(FrameGetChild(page, 4), VN_TABARD_PATTERN_RIGHT), 84, 0, 0);
    check("after the pattern changed");
    FrameDestroy(page);
}

// Exactly the current colour slot's button shows pressed: the emblem slot at first, then the one
// pressed.
TEST(VnGuildPages, TabardColourSlotButtonsShowTheCurrentSlot)
{
    PagesSession s;
    const unsigned page = ILeadersTabardPage(s);
    ASSERT_NE(page, 0u);
    const unsigned colours = FrameGetChild(page, 2);
    ASSERT_NE(colours, 0u);
    const auto pressed = [&]
    {
        std::vector<bool> out;
        for (uint32_t slot = 0; slot < 3; ++slot)
            out.push_back(CtlGetMsg86(FrameGetChild(colours, slot)) != 0);
        return out;
    };
    EXPECT_EQ(pressed(), (std::vector<bool>{false, true, false}));
    for (uint32_t slot :
         {VN_TABARD_COLOR_BACKGROUND, VN_TABARD_COLOR_PATTERN, VN_TABARD_COLOR_PATTERN})
    {
        FrameSendMsg(FrameGetChild(colours, slot), 84, 0, 0);
        std::vector<bool> want(3, false);
        want[slot] = true;
        EXPECT_EQ(pressed(), want) << slot;
    }
    FrameDestroy(page);
}

TEST(VnGuildPages, TabardFailureBoxKeepsTheHelpAndReplacesTheLastBox)
{
    PagesSession s;
    const unsigned page = ILeadersTabardPage(s);
    ASSERT_NE(page, 0u);
    const unsigned help = FrameGetChild(page, 0);
    const unsigned accept = FrameGetChild(page, 6);
    ASSERT_NE(help, 0u);
    ASSERT_NE(accept, 0u);
    // The guild's own tabard: nothing to buy until the design changes.
    EXPECT_FALSE(FrameIsEnabled(accept));

    unsigned first = 0;
    for (int round = 0; round < 2; ++round)
    {
        // A design the guild does not have (the colour word past any packed colour).
        uint32_t design[7] = {0xFF, 1, 2, 3, 4, 5, 6};
        FrameSendMsg(FrameGetChild(page, 2), 86, (uintptr_t)design, 0);
        FrameNotifyParent(FrameGetChild(page, 2), 7, 0, 0);
        FrameSendMsg(accept, 84, 0, 0);
        ASSERT_TRUE(s.Send(198, {W(CHAR_TRANSACTION_GUILD_TABARD), W(5)}));
        const unsigned box = FrameGetChild(page, 10);
        ASSERT_NE(box, 0u) << round;
        if (round == 0)
            first = box;
        else
            EXPECT_TRUE(box != first || !FrameIsValid(first) || FrameIsDestroying(first));
    }
    EXPECT_EQ(FrameGetChild(page, 0), help);
    EXPECT_TRUE(FrameIsValid(help) && !FrameIsDestroying(help));
    FrameDestroy(page);
}

TEST(VnGuildPages, FactionPageWithoutTextsForItsFactionHasNoDonateButton)
{
    PagesSession s;
    s.Join();
    for (uint32_t faction : {0u, 1u, 2u, 0xFFFFFFFFu})
    {
        const std::vector<uintptr_t> record =
            IRecord(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 0, faction);
        const unsigned page = IPage(VnGuildAdjustFactionProc, record);
        ASSERT_NE(page, 0u) << faction;
        const bool known = faction < 2;
        EXPECT_EQ(FrameGetChild(page, 2) != 0, known) << faction; // donate
        EXPECT_EQ(FrameGetChild(page, 4) != 0, known) << faction; // confirmation
        EXPECT_NE(FrameGetChild(page, 3), 0u) << faction;         // exit
        FrameDestroy(page);
    }
}

TEST(VnGuildPages, ServicesListTheOfferedInOrderWithOwnedMarked)
{
    PagesSession s;
    s.Join();
    const std::vector<uintptr_t> record =
        IRecord(CHAR_TRANSACTION_GUILD_ADD_SERVICE, 0, (1u << 5) | (1u << 2), 1u << 2);
    const unsigned page = IPage(VnGuildAddServiceProc, record);
    ASSERT_NE(page, 0u);
    const unsigned list = CtlViewGetPageFrame(FrameGetChild(page, 3));
    std::vector<uint32_t> lines;
    for (unsigned e = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); e;
         e = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, e))
        lines.push_back(FrameGetChildCode(e));
    EXPECT_EQ(lines, (std::vector<uint32_t>{2, 5}));
    // The owned line shows its marker instead of a price; the other its price.
    const unsigned owned = FrameGetChild(list, 2), other = FrameGetChild(list, 5);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(owned, 1)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(owned, 4)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(other, 1)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(other, 4)));
    // The first line comes selected: the owned service, Buy disabled with a tooltip saying so;
    // the detail shows it.
    uint32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(selected, 2u);
    const unsigned buy = FrameGetChild(page, 1);
    EXPECT_FALSE(FrameIsEnabled(buy));
    EXPECT_TRUE(FrameHasTip(buy));
    const unsigned detail = FrameGetChild(page, 4);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, 1)));
    // Service 5 costs more than the player carries: still disabled, the detail priced.
    FrameSendMsg(list, 102, 5, 0);
    EXPECT_FALSE(FrameIsEnabled(buy));
    EXPECT_TRUE(FrameHasTip(buy));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(detail, 1)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, 4)));
    FrameDestroy(page);
}

// Each line shows its service's icon (the table's index into the icons' art), a service without
// one none; the detail panel the selected service's.
TEST(VnGuildPages, ServiceLinesAndDetailShowTheServicesIcon)
{
    PagesSession s;
    s.Join();
    const std::vector<uintptr_t> record =
        IRecord(CHAR_TRANSACTION_GUILD_ADD_SERVICE, 0, (1u << 0) | (1u << 12) | (1u << 13), 0);
    const unsigned page = IPage(VnGuildAddServiceProc, record);
    ASSERT_NE(page, 0u);
    const unsigned list = CtlViewGetPageFrame(FrameGetChild(page, 3)), detail = FrameGetChild(page, 4);
    // The icon shown, or -1 for none.
    const auto icon = [](unsigned entry) -> int
    {
        const unsigned image = FrameGetChild(entry, 0);
        if (!image || !FrameIsShown(image))
            return -1;
        uint32_t index = 0;
        FrameSendMsg(image, 85, 0, (uintptr_t)&index);
        return (int)index;
    };
    const struct
    {
        uint32_t service;
        int icon;
    } rows[] = {{0, -1}, {12, 13}, {13, 11}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(icon(FrameGetChild(list, row.service)), row.icon) << row.service;
        FrameSendMsg(list, 102, row.service, 0);
        EXPECT_EQ(icon(detail), row.icon) << "detail " << row.service;
    }
    FrameDestroy(page);
}

TEST(VnGuildPages, RegistrationInAGuildShowsTheGuild)
{
    PagesSession s;
    s.Join();
    const std::vector<uintptr_t> record = IRecord(CHAR_TRANSACTION_GUILD_REGISTER, 1000);
    const unsigned page = IPage(VnGuildRegisterProc, record);
    ASSERT_NE(page, 0u);
    EXPECT_NE(FrameGetChild(page, 3), 0u); // the sentence naming the guild
    EXPECT_NE(FrameGetChild(page, 1), 0u); // exit
    EXPECT_EQ(FrameGetChild(page, 0), 0u); // no register button
    EXPECT_EQ(FrameGetChild(page, 2), 0u); // no name entries
    FrameDestroy(page);
}

namespace
{

// Text styles 0-8 on faces of their own, each a line of 10 units more than its number: a frame's
// line height tells its style. Undone with the session's fonts.
struct IStylesByHeight
{
    IStylesByHeight()
    {
        FrameFontResetForTests();
        const uint32_t white = 0xFFFFFFFF;
        for (uint32_t style = 0; style <= 8; ++style)
        {
            const FrameFontExtents extents = {0, (int32_t)(10 + style)};
            FrameFontRegister(0, 0, style, 0, &extents, 0, nullptr, nullptr, 0);
            FrameTextStyleRegister(style, style, 0, &white, u"Style");
        }
        FrameFontFlushCache();
    }
    ~IStylesByHeight() { FrameFontResetForTests(); }
    static int32_t Of(unsigned frame) { return frame ? (int32_t)FrameGetTextHeight(frame) - 10 : -1; }
};

} // namespace

// The guild pages' texts in their styles: titles and help 8 (the faction page's title 3), small
// print 2, the registrar's labels and the service detail's name 7, the owned mark 4; other texts
// keep the page's.
TEST(VnGuildPages, TextsTakeTheirStyles)
{
    struct Row
    {
        const char* what;
        unsigned frame;
        int32_t style;
    };
    std::vector<Row> rows;
    std::vector<unsigned> pages;
    {
        // Without a guild: the invitations page's title over the texts on founding one.
        PagesSession s;
        IStylesByHeight styles;
        const unsigned incoming = FrameCreate(0, 0, 0x5601, GuildInviteIncomingProc, 0, nullptr);
        EXPECT_EQ(IStylesByHeight::Of(FrameGetChild(incoming, GUILD_INCOMING_CHILD_CREATE_TITLE)), 8);
        EXPECT_EQ(IStylesByHeight::Of(FrameGetChild(incoming, GUILD_INCOMING_CHILD_CREATE)), 0);
        FrameDestroy(incoming);
        // The registrar's labels over the name and the tag.
        const unsigned registrar = IPage(VnGuildRegisterProc, IRecord(CHAR_TRANSACTION_GUILD_REGISTER, 1000));
        const unsigned names = CtlViewGetPageFrame(FrameGetChild(registrar, 2));
        EXPECT_EQ(IStylesByHeight::Of(FrameGetChild(names, 2)), 7);
        EXPECT_EQ(IStylesByHeight::Of(FrameGetChild(names, 3)), 7);
        FrameDestroy(registrar);
    }
    PagesSession s;
    s.Join();
    IStylesByHeight styles;
    const unsigned status = FrameCreate(0, 0, 0x5602, GuildStatusProc, 0, nullptr);
    pages.push_back(status);
    rows.push_back({"announcement title", FrameGetChild(FrameGetChild(status, GUILD_STATUS_CHILD_MOTD), GUILD_MOTD_CHILD_TITLE), 8});
    rows.push_back({"history title", FrameGetChild(FrameGetChild(status, GUILD_STATUS_CHILD_HISTORY), GUILD_HISTORY_CHILD_TITLE), 8});

    // An alliance invitation: its inviter line in small print, the guild's name not.
    std::vector<uint8_t> guid(16, 0);
    guid[0] = 7;
    ASSERT_TRUE(s.Send(291, {B(guid), T(u"Seven"), T(u"SVN"), T(u"Ada"), W(1), W(2), W(0)}));
    const unsigned invites = FrameCreate(0, 0, 0x5603, GuildInvitationListProc, GUILD_INVITE_KIND_ALLIANCE, nullptr);
    pages.push_back(invites);
    const unsigned list = CtlViewGetPageFrame(FrameGetChild(invites, GUILD_INVITES_CHILD_LIST));
    const unsigned invite = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0);
    ASSERT_NE(invite, 0u);
    rows.push_back({"inviter", FrameGetChild(invite, GUILD_INVITATION_CHILD_INVITER), 2});
    rows.push_back({"invitation's guild", FrameGetChild(invite, GUILD_INVITATION_CHILD_GUILD), 0});

    const unsigned services = IPage(VnGuildAddServiceProc, IRecord(CHAR_TRANSACTION_GUILD_ADD_SERVICE, 0, 1u << 2, 1u << 2));
    pages.push_back(services);
    const unsigned line = FrameGetChild(CtlViewGetPageFrame(FrameGetChild(services, 3)), 2), detail = FrameGetChild(services, 4);
    rows.push_back({"detail's name", FrameGetChild(detail, 2), 7});
    rows.push_back({"line's name", FrameGetChild(line, 2), 0});
    rows.push_back({"owned mark", FrameGetChild(line, 1), 4});

    const unsigned designer = IPage(VnGuildTabardProc, IRecord(CHAR_TRANSACTION_GUILD_TABARD, 0));
    pages.push_back(designer);
    rows.push_back({"designer's help", FrameGetChild(designer, 0), 8});

    const unsigned faction = IPage(VnGuildAdjustFactionProc, IRecord(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 0, 1));
    pages.push_back(faction);
    rows.push_back({"faction title", FrameGetChild(faction, 1), 3});
    rows.push_back({"donation prompt", FrameGetChild(FrameGetChild(faction, 4), 0), 8});

    for (const Row& r : rows)
    {
        ASSERT_NE(r.frame, 0u) << r.what;
        EXPECT_EQ(IStylesByHeight::Of(r.frame), r.style) << r.what;
    }
    for (unsigned page : pages)
        FrameDestroy(page);
}

// The announcement, the history, the services' list and the donation's confirmation sit on the
// skin's bordered panel; the services scroll.
TEST(VnGuildPages, PanelsWearTheSkinsBorder)
{
    PagesSession s;
    s.Join();
    const unsigned status = FrameCreate(0, 0, 0x5604, GuildStatusProc, 0, nullptr);
    const unsigned services = IPage(VnGuildAddServiceProc, IRecord(CHAR_TRANSACTION_GUILD_ADD_SERVICE, 0, 1u << 2, 0));
    const unsigned faction = IPage(VnGuildAdjustFactionProc, IRecord(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 0, 1));
    const struct
    {
        const char* what;
        unsigned frame;
    } panels[] = {
        {"announcement", FrameGetChild(status, GUILD_STATUS_CHILD_MOTD)},
        {"history", FrameGetChild(status, GUILD_STATUS_CHILD_HISTORY)},
        {"services", FrameGetChild(services, 3)},
        {"confirmation", FrameGetChild(faction, 4)},
    };
    for (const auto& p : panels)
    {
        ASSERT_NE(p.frame, 0u) << p.what;
        EXPECT_TRUE(FrameHasClass(p.frame, UiCtlPanelFrameProc)) << p.what;
    }
    EXPECT_TRUE(FrameHasClass(FrameGetChild(services, 3), UiCtlViewFrameProc));
    for (unsigned page : {status, services, faction})
        FrameDestroy(page);
}

// The registration form: exit and register along the bottom from the right, at most 100 wide; the
// cost above them; the names in a scrolling view over the rest, label, name, label and tag down
// from its top.
TEST(VnGuildPages, RegistrationFormLaysOutFromTheBottomRight)
{
    PagesSession s;
    const unsigned page = IPage(VnGuildRegisterProc, IRecord(CHAR_TRANSACTION_GUILD_REGISTER, 1000));
    ASSERT_NE(page, 0u);
    FrameLayoutPass();
    const Rect p = FrameGetOuterRect(page), exit = FrameGetOuterRect(FrameGetChild(page, 1));
    const Rect reg = FrameGetOuterRect(FrameGetChild(page, 0)), gold = FrameGetOuterRect(FrameGetChild(page, 4));
    const unsigned view = FrameGetChild(page, 2);
    ASSERT_TRUE(FrameHasClass(view, UiCtlViewFrameProc));
    const Rect names = FrameGetOuterRect(view);
    EXPECT_EQ(exit.x1, p.x1);
    EXPECT_EQ(exit.y0, p.y0);
    EXPECT_LE(exit.x1 - exit.x0, 100.0f);
    EXPECT_EQ(reg.x1, exit.x0);
    EXPECT_EQ(reg.y0, p.y0);
    const float row = std::max(exit.y1, reg.y1);
    EXPECT_EQ(gold.y0, row);
    EXPECT_EQ(gold.x1, p.x1);
    EXPECT_EQ(names.y0, gold.y1);
    EXPECT_EQ(names.y1, p.y1);
    EXPECT_EQ(names.x0, p.x0);
    EXPECT_EQ(names.x1, p.x1);
    const unsigned panel = CtlViewGetPageFrame(view);
    const Rect label = FrameGetOuterRect(FrameGetChild(panel, 2)), name = FrameGetOuterRect(FrameGetChild(panel, 0));
    EXPECT_EQ(label.y1, FrameGetOuterRect(panel).y1);
    EXPECT_FLOAT_EQ(name.y1, label.y0 - FrameGetTextHeight(panel) / 2);
    FrameDestroy(page);
}

// Each page of the guild window and of the registrar applies its form once its children are made:
// the invitations page and the tabard designer by whether the player has a guild, an invitation
// list by the buttons it offers, the alliance page while it lists alliance invitations.
TEST(VnGuildPages, EachPageAppliesItsForm)
{
    const uitest::FormProbe forms(
        {u"GuildNav", u"GuildInviteIncoming-Guilded", u"GuildInviteIncoming-Unguilded", u"GuildRoster", u"GuildInviteEdit",
         u"GuildInvitation", u"GuildInvitationList", u"GuildInvitationList-Accept",
         u"GuildInvitationList-AcceptDecline", u"GuildAlliance", u"GuildAlliance-IncomingInvites", u"GuildStatus", u"GuildMotd",
         u"GuildHistory", u"VnGuildTabard-Empty", u"VnGuildTabard-Full", u"VnGuildTabardColor", u"VnGuildTabardEmblem",
         u"VnGuldTabardPattern"});
    struct Row
    {
        const char* what;
        unsigned frame;
        const char* form;
    };
    std::vector<Row> rows;
    std::vector<unsigned> pages;
    {
        PagesSession s;
        const unsigned incoming = FrameCreate(0, 0, 0x5610, GuildInviteIncomingProc, 0, nullptr);
        const unsigned designer = IPage(VnGuildTabardProc, IRecord(CHAR_TRANSACTION_GUILD_TABARD, 0));
        EXPECT_EQ(forms.Of(incoming), "GuildInviteIncoming-Unguilded");
        EXPECT_EQ(forms.Of(designer), "VnGuildTabard-Empty");
        FrameDestroy(incoming);
        FrameDestroy(designer);
    }
    PagesSession s;
    s.Join();
    std::vector<uint8_t> guid(16, 0);
    guid[0] = 7;
    ASSERT_TRUE(s.Send(291, {B(guid), T(u"Seven"), T(u"SVN"), T(u"Ada"), W(1), W(2), W(0)})); // an alliance invitation
    const auto page = [&](FrameProc proc, uintptr_t create)
    {
        pages.push_back(FrameCreate(0, 0, 0x5611 + (uint32_t)pages.size(), proc, create, nullptr));
        return pages.back();
    };
    rows.push_back({"navigator", page(GuildNavProc, 0), "GuildNav"});
    rows.push_back({"roster", page(GuildRosterProc, 0), "GuildRoster"});
    const uint32_t memberKind = 1; // the invite edit's kind for members, which costs gold
    rows.push_back({"invite edit", page(GuildInviteEditProc, (uintptr_t)&memberKind), "GuildInviteEdit"});
    rows.push_back({"invitations", page(GuildInviteIncomingProc, 0), "GuildInviteIncoming-Guilded"});
    const unsigned status = page(GuildStatusProc, 0);
    rows.push_back({"status", status, "GuildStatus"});
    rows.push_back({"announcement", FrameGetChild(status, GUILD_STATUS_CHILD_MOTD), "GuildMotd"});
    rows.push_back({"history", FrameGetChild(status, GUILD_STATUS_CHILD_HISTORY), "GuildHistory"});
    const unsigned alliance = page(GuildAllianceProc, 0);
    rows.push_back({"alliance", alliance, "GuildAlliance-IncomingInvites"});
    const unsigned invites = FrameGetChild(alliance, GUILD_ALLIANCE_CHILD_INVITES);
    rows.push_back({"alliance invitations", invites, "GuildInvitationList-AcceptDecline"});
    const unsigned list = CtlViewGetPageFrame(FrameGetChild(invites, GUILD_INVITES_CHILD_LIST));
    rows.push_back({"invitation", FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0), "GuildInvitation"});
    pages.push_back(IPage(VnGuildTabardProc, IRecord(CHAR_TRANSACTION_GUILD_TABARD, 0)));
    rows.push_back({"designer", pages.back(), "VnGuildTabard-Full"});
    rows.push_back({"colour picker", FrameGetChild(pages.back(), 2), "VnGuildTabardColor"});
    rows.push_back({"emblem picker", FrameGetChild(pages.back(), 3), "VnGuildTabardEmblem"});
    rows.push_back({"pattern picker", FrameGetChild(pages.back(), 4), "VnGuldTabardPattern"});
    for (const Row& r : rows)
        EXPECT_EQ(forms.Of(r.frame), r.form) << r.what;
    for (unsigned p : pages)
        FrameDestroy(p);
}

namespace
{

// Rects compared edge by edge.
void IExpectRect(const Rect& want, const Rect& got)
{
    EXPECT_FLOAT_EQ(want.x0, got.x0);
    EXPECT_FLOAT_EQ(want.y0, got.y0);
    EXPECT_FLOAT_EQ(want.x1, got.x1);
    EXPECT_FLOAT_EQ(want.y1, got.y1);
}

} // namespace

// With the content's forms the pages take the places their forms give, at any size of the window
// (y counts up from the bottom): the navigator's travel button in the top-right corner with the
// guild's name beside it, the status line under them and the pages filling the rest; the status
// page's announcement along the top over the history; the roster's tabard in the top-left corner
// with the member list beside it.
TEST(VnGuildPages, TheContentsFormsLayThePagesOut)
{
    TempDir dir;
    const std::string file = dir.File("forms.txt");
    WriteFileBytes(file, uicontent::FormFile());
    FrameLoadFormFile(std::u16string(file.begin(), file.end()).c_str());
    PagesSession s;
    s.Join();
    for (const Vec2 size : {Vec2{440, 520}, Vec2{620, 400}})
    {
        SCOPED_TRACE(size.x);
        const auto page = [&](FrameProc proc)
        {
            const unsigned frame = FrameCreate(0, 0, 0x5620, proc, 0, nullptr);
            FrameSetRect(frame, {0, 0}, {size.x, size.y});
            FrameLayoutPass();
            return frame;
        };
        const unsigned nav = page(GuildNavProc);
        const Rect travel = FrameGetOuterRect(FrameGetChild(nav, GUILD_NAV_CHILD_TRAVEL));
        const Rect title = FrameGetOuterRect(FrameGetChild(nav, GUILD_NAV_CHILD_TITLE));
        const Rect status = FrameGetOuterRect(FrameGetChild(nav, GUILD_NAV_CHILD_STATUS));
        const Rect pages = FrameGetOuterRect(FrameGetChild(nav, GUILD_NAV_CHILD_PAGES));
        IExpectRect({size.x - 104, size.y - 26, size.x, size.y}, travel);
        IExpectRect({0, size.y - 26, size.x - 108, size.y}, title);
        IExpectRect({0, size.y - 66, size.x, size.y - 28}, status);
        IExpectRect({0, 0, size.x, size.y - 70}, pages);
        FrameDestroy(nav);

        const unsigned statusPage = page(GuildStatusProc);
        IExpectRect({0, size.y - 152, size.x, size.y}, FrameGetOuterRect(FrameGetChild(statusPage, GUILD_STATUS_CHILD_MOTD)));
        IExpectRect({0, 0, size.x, size.y - 160}, FrameGetOuterRect(FrameGetChild(statusPage, GUILD_STATUS_CHILD_HISTORY)));
        FrameDestroy(statusPage);

        const unsigned roster = page(GuildRosterProc);
        IExpectRect({0, size.y - 128, 64, size.y}, FrameGetOuterRect(FrameGetChild(roster, GUILD_ROSTER_CHILD_TABARD)));
        IExpectRect({72, 0, size.x, size.y}, FrameGetOuterRect(FrameGetChild(roster, GUILD_ROSTER_CHILD_MEMBERS)));
        FrameDestroy(roster);
    }
    FrameFormResetForTests();
}

// The tabard designer with the content's forms, at its least size and a larger one: the buttons
// along the bottom, the price over them, the help along the top, the doll beside the pickers, the
// pattern picker taking what the colours and emblems leave; in each picker its children where its
// form puts them (the middle slot button kept in the middle). Without a guild the help and the
// exit button. The page measures its form's size.
TEST(VnGuildPages, TheContentsFormsLayTheTabardDesignerOut)
{
    TempDir dir;
    const std::string file = dir.File("forms.txt");
    WriteFileBytes(file, uicontent::FormFile());
    FrameLoadFormFile(std::u16string(file.begin(), file.end()).c_str());
    struct Row
    {
        const char* what;
        unsigned parent; // 0: the page
        uint32_t code;
        Rect want;       // in the parent
    };
    const auto check = [](unsigned page, const std::vector<Row>& rows)
    {
        for (const Row& r : rows)
        {
            SCOPED_TRACE(r.what);
            const unsigned parent = r.parent ? r.parent : page;
            const unsigned child = FrameGetChild(parent, r.code);
            ASSERT_NE(child, 0u);
            const Rect p = FrameGetOuterRect(parent), c = FrameGetOuterRect(child);
            IExpectRect(r.want, {c.x0 - p.x0, c.y0 - p.y0, c.x1 - p.x0, c.y1 - p.y0});
        }
    };
    {
        PagesSession s;
        const unsigned page = IPage(VnGuildTabardProc, IRecord(CHAR_TRANSACTION_GUILD_TABARD, 0));
        FrameSetRect(page, {0, 0}, {700, 600});
        FrameLayoutPass();
        check(page, {{"help", 0, 0, {6, 558, 694, 594}}, {"exit", 0, 8, {584, 6, 694, 36}}});
        FrameDestroy(page);
    }
    PagesSession s;
    s.Join();
    for (const Vec2 size : {Vec2{566, 520}, Vec2{700, 600}})
    {
        SCOPED_TRACE(size.x);
        const float W = size.x, H = size.y, PW = W - 230; // the pickers' width
        const unsigned page = IPage(VnGuildTabardProc, IRecord(CHAR_TRANSACTION_GUILD_TABARD, 0));
        const Vec2 measured = FrameMeasure(page, {0, 0});
        EXPECT_FLOAT_EQ(measured.x, 566);
        EXPECT_FLOAT_EQ(measured.y, 520);
        FrameSetRect(page, {0, 0}, {W, H});
        FrameLayoutPass();
        check(page, {{"help", 0, 0, {6, H - 42, W - 6, H - 6}},
                     {"doll", 0, 1, {6, 68, 216, H - 46}},
                     {"zoom", 0, 5, {195, 68, 216, 89}},
                     {"colours", 0, 2, {224, H - 235, W - 6, H - 46}},
                     {"emblems", 0, 3, {224, H - 387, W - 6, H - 239}},
                     {"pattern", 0, 4, {224, 68, W - 6, H - 391}},
                     {"price", 0, 9, {6, 40, W - 6, 64}},
                     {"random", 0, 7, {6, 6, 116, 36}},
                     {"accept", 0, 6, {W - 232, 6, W - 122, 36}},
                     {"exit", 0, 8, {W - 116, 6, W - 6, 36}}});
        const unsigned colours = FrameGetChild(page, 2), emblems = FrameGetChild(page, 3),
                       pattern = FrameGetChild(page, 4);
        check(page, {{"background slot", colours, VN_TABARD_COLOR_BACKGROUND, {0, 165, 110, 189}},
                     {"emblem slot", colours, VN_TABARD_COLOR_EMBLEM, {PW / 2 - 56, 165, PW / 2 + 54, 189}},
                     {"pattern slot", colours, VN_TABARD_COLOR_PATTERN, {PW - 112, 165, PW - 2, 189}},
                     {"brightness", colours, VN_TABARD_COLOR_BRIGHTNESS, {0, 141, PW, 161}},
                     {"swatches", colours, VN_TABARD_COLOR_PICK, {0, 0, PW, 137}},
                     {"emblem view", emblems, VN_TABARD_EMBLEM_VIEW, {0, 0, PW, 148}},
                     {"type back", pattern, VN_TABARD_PATTERN_LEFT_LARGE, {0, 0, 21, 21}},
                     {"variant back", pattern, VN_TABARD_PATTERN_LEFT, {23, 0, 44, 21}},
                     {"pattern's name", pattern, VN_TABARD_PATTERN_TEXT, {46, 0, PW - 46, 21}},
                     {"variant on", pattern, VN_TABARD_PATTERN_RIGHT, {PW - 46, 0, PW - 25, 21}},
                     {"type on", pattern, VN_TABARD_PATTERN_RIGHT_LARGE, {PW - 23, 0, PW - 2, 21}}});
        FrameDestroy(page);
    }
    FrameFormResetForTests();
}

// An invitation, an allied guild and a service line each show the skin's selection behind their
// content while they are selected, and only then; the alliance's entries show none selected once
// the alliance is emptied.
TEST(VnGuildPages, EntriesShowTheSkinsSelectionWhileSelected)
{
    PagesSession s;
    s.Join();
    std::vector<uint8_t> guid(16, 0);
    guid[0] = 7;
    ASSERT_TRUE(s.Send(291, {B(guid), T(u"Seven"), T(u"SVN"), T(u"Ada"), W(1), W(2), W(0)}));
    const auto state = [](unsigned entry, uint32_t code)
    {
        uint32_t bits = 0xFF;
        FrameSendMsg(FrameGetChild(entry, code), GM_SELECTION_MSG_GET_STATE, 0, (uintptr_t)&bits);
        return bits;
    };
    struct Row
    {
        const char* what;
        unsigned entry;
        uint32_t highlight; // the highlight's child code
        std::function<void(bool)> select;
    };
    std::vector<Row> rows;

    const unsigned invites = FrameCreate(0, 0, 0x5630, GuildInvitationListProc, GUILD_INVITE_KIND_ALLIANCE, nullptr);
    const unsigned inviteList = CtlViewGetPageFrame(FrameGetChild(invites, GUILD_INVITES_CHILD_LIST));
    const unsigned invite = FrameGetRelative(inviteList, FRAME_REL_FIRST_CHILD, 0);
    rows.push_back({"invitation", invite, GUILD_INVITATION_CHILD_SELECT,
                    [&](bool on) { FrameSendMsg(inviteList, on ? 102 : 100, FrameGetChildCode(invite), 0); }});

    const unsigned alliance = FrameCreate(0, 0, 0x5631, GuildAllianceProc, 0, nullptr);
    const unsigned categories = CtlViewGetPageFrame(FrameGetChild(alliance, GUILD_ALLIANCE_CHILD_LIST));
    const unsigned leaders = CtlFrameListGetItemFrameId(categories, 3);
    const unsigned ally = CtlFrameListGetItemFrameId(FrameGetChild(leaders, GUILD_CATEGORY_CHILD_ENTRIES), 4);
    rows.push_back({"allied guild", ally, GUILD_ALLY_CHILD_SELECTION,
                    [&](bool on)
                    {
                        if (on)
                            FrameSendMsg(leaders, 91, 4, 0); // the category's entry of guild 4 selected
                        else
                            FrameSendMsg(alliance, GUILD_MSG_ALLIANCE_CLEARED, 0, 0);
                    }});

    const unsigned services = IPage(VnGuildAddServiceProc, IRecord(CHAR_TRANSACTION_GUILD_ADD_SERVICE, 0, (1u << 2) | (1u << 5), 0));
    const unsigned serviceList = CtlViewGetPageFrame(FrameGetChild(services, 3));
    const unsigned line = FrameGetChild(serviceList, 5);
    rows.push_back({"service line", line, 5, [&](bool on) { FrameSendMsg(serviceList, 102, on ? 5 : 2, 0); }});

    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        ASSERT_NE(r.entry, 0u);
        const unsigned highlight = FrameGetChild(r.entry, r.highlight);
        ASSERT_NE(highlight, 0u);
        EXPECT_TRUE(FrameHasClass(highlight, GmCtlSelectionProc));
        r.select(false);
        EXPECT_EQ(state(r.entry, r.highlight), 0u);
        r.select(true);
        EXPECT_EQ(state(r.entry, r.highlight), GM_SELECTION_STATE_SELECTED);
        r.select(false);
        EXPECT_EQ(state(r.entry, r.highlight), 0u);
    }
    for (unsigned page : {invites, alliance, services})
        FrameDestroy(page);
}
