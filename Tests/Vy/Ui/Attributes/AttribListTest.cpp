// The attribute list on a fake character: a row per attribute of its agent, the buttons shown and
// enabled as the points and ranks allow, a press asking the character client, a change of agent
// rebuilding the rows, an agent the server sent no attributes for showing none, and the window's
// tab remembered between openings.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Attributes/Attrib.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Base/Rtl/Prop.h"
#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Deck/Deck.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/Hud/GmAgentDoll.h"
#include "Tests/Support/Ui/QuietDollWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{

std::map<uint32_t, std::vector<CharAttrib>> s_attribs; // by agent
int32_t s_points = 0;
std::vector<std::string> s_asked;

const CharAttrib* IFind(uint32_t agent, unsigned attrib)
{
    auto it = s_attribs.find(agent);
    if (it == s_attribs.end())
        return nullptr;
    for (const CharAttrib& a : it->second)
        if (a.attrib == attrib)
            return &a;
    return nullptr;
}

constexpr uint32_t kPlayer = 5; // the local player; its controlled agent is 70
uint32_t s_badge = 0;
std::map<unsigned, uint32_t> s_stats; // character stats by index
std::map<uint32_t, CharTitle> s_titles; // by title index

const AttribWorld kWorld = {
    [] { return 70u; },
    [](uint32_t agent) { return s_attribs.count(agent) != 0; },
    IFind,
    [](uint32_t agent, unsigned* cursor) -> const CharAttrib*
    {
        const std::vector<CharAttrib>& list = s_attribs.at(agent);
        return *cursor < list.size() ? &list[(*cursor)++] : nullptr;
    },
    [](uint32_t) { return s_points; },
    [](uint32_t agent, unsigned attrib) { s_asked.push_back("raise " + std::to_string(agent) + " " + std::to_string(attrib)); },
    [](uint32_t agent, unsigned attrib) { s_asked.push_back("lower " + std::to_string(agent) + " " + std::to_string(attrib)); },
    [] { return AttribPlace{true, false, false}; },
    [](unsigned stat) { return s_stats.count(stat) ? s_stats.at(stat) : 0u; },
    [](unsigned) { return 0u; },
    [] { return 0u; },
    [](uint32_t) { return 1u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    []() -> const uint16_t* { return nullptr; },
    []() -> const CharAcctNameData* { return nullptr; },
    [](unsigned* cursor)
    {
        auto it = s_titles.begin();
        std::advance(it, std::min<size_t>(*cursor, s_titles.size()));
        ++*cursor;
        return it == s_titles.end() ? 0xFFFFFFFFu : it->first;
    },
    [](uint32_t title) -> const CharTitle* { return s_titles.count(title) ? &s_titles.at(title) : nullptr; },
    [](uint32_t) -> const CharTitleTier* { return nullptr; },
    [] { return 0u; },
    [] { return kPlayer; },
    [] { return s_badge; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t title) { s_asked.push_back("show title " + std::to_string(title)); },
    [] { s_asked.push_back("hide title"); },
};

class AttribListTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_attribs = {{70, {{17, 0, 0, 0, 1}, {18, 5, 5, 3, 4}, {19, 12, 14, 3, -1}}}, {71, {{29, 1, 1, 1, 1}}}};
        s_points = 3;
        s_badge = 0;
        s_stats.clear();
        s_titles.clear();
        s_asked.clear();
        AttribSetWorldForTests(&kWorld);
        GmAgentDollSetWorldForTests(&uitest::kQuietDollWorld);
        evtest::IRunInContext([] { AttribResetForTests(); });
    }
    void TearDown() override
    {
        // The window's doll closes its models on the frame system's clock.
        Do([this] { FrameDestroyChildren(m_parent); });
        AttribSetWorldForTests(nullptr);
        GmAgentDollSetWorldForTests(nullptr);
        UiFixture::TearDown();
    }

    void Do(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    // "id:dec/inc" with each button as - (hidden), d (disabled) or e (enabled).
    static std::string Rows(unsigned list, const std::vector<unsigned>& attribs)
    {
        std::string out;
        for (unsigned attrib : attribs)
        {
            const unsigned row = AttribListGetRow(list, attrib);
            if (!row)
                continue;
            out += (out.empty() ? "" : " ") + std::to_string(attrib) + ":";
            for (uint32_t code : {(uint32_t)ATTRIB_ROW_CHILD_DEC, (uint32_t)ATTRIB_ROW_CHILD_INC})
            {
                const unsigned b = FrameGetChild(row, code);
                out += !FrameIsShown(b) ? "-" : FrameIsEnabled(FrameGetChild(b, 0)) ? "e" : "d";
            }
        }
        return out;
    }
};

} // namespace

TEST_F(AttribListTest, RowsAndButtonsFollowTheAgentsRanksAndPoints)
{
    const unsigned list = At(AttribListProc, {100, 100, 500, 500}, 0, 70);
    Steps(2);
    // 17 at rank 0 cannot be lowered; 18 costs 4 of the 3 points; 19 is at its last rank.
    EXPECT_EQ(Rows(list, {17, 18, 19, 29}), "17:-e 18:ed 19:e-");

    // More points enable the raise once the client says so.
    s_points = 4;
    Do([] {
        const uint32_t payload[2] = {70, 4};
        FrameBroadcastMsg(CHAR_MSG_ATTRIB_POINTS, (uintptr_t)payload, 0);
    });
    EXPECT_EQ(Rows(list, {17, 18, 19}), "17:-e 18:ee 19:e-");

    // Pressing asks the character client for the agent's attribute.
    Do([list] { FrameNotifyParent(FrameGetChild(FrameGetChild(AttribListGetRow(list, 18), ATTRIB_ROW_CHILD_INC), 0), 7, 0, 0); });
    Do([list] { FrameNotifyParent(FrameGetChild(FrameGetChild(AttribListGetRow(list, 19), ATTRIB_ROW_CHILD_DEC), 0), 7, 0, 0); });
    EXPECT_EQ(s_asked, (std::vector<std::string>{"raise 70 18", "lower 70 19"}));

    // An attribute taken away loses its row; one the list never showed changes nothing.
    for (const uint32_t attrib : {99u, 18u})
        Do([attrib] {
            const uint32_t payload[2] = {70, attrib};
            FrameBroadcastMsg(CHAR_MSG_ATTRIB_LEFT, (uintptr_t)payload, 0);
        });
    EXPECT_EQ(Rows(list, {17, 18, 19}), "17:-e 19:e-");

    // Another agent: every row again.
    Do([list] { FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, 71, 0); });
    EXPECT_EQ(Rows(list, {17, 18, 19, 29}), "29:ee");

    // An agent the server sent no attributes for has no rows.
    Do([list] { FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, 99, 0); });
    EXPECT_EQ(Rows(list, {17, 18, 19, 29}), "");
}

// The skin has no framed-border style for the list and the level boxes: both wear the panel
// border art, the list's view only when the list frame lacks style 0x1000 (the deck builder's).
TEST_F(AttribListTest, TheListsViewAndLevelBoxesWearThePanelBorder)
{
    for (const bool unframed : {false, true})
    {
        SCOPED_TRACE(unframed);
        const unsigned list = At(AttribListProc, {100, 100, 500, 500}, unframed ? 0x1300 : 0, 70);
        Steps(2);
        EXPECT_EQ(FrameHasClass(FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW), UiCtlPanelFrameProc), !unframed);
        const unsigned row = AttribListGetRow(list, 18);
        ASSERT_NE(row, 0u);
        EXPECT_TRUE(FrameHasClass(FrameGetChild(row, ATTRIB_ROW_CHILD_LEVEL), UiCtlPanelFrameProc));
        Do([list] { FrameDestroy(list); });
    }
}

TEST_F(AttribListTest, ARaisedAttributeGetsItsRowAndTheLevelItsColour)
{
    const unsigned list = At(AttribListProc, {100, 100, 500, 500}, 0, 70);
    Steps(2);
    s_attribs[70].push_back({23, 0, 2, 0, 1});
    Do([] {
        const uintptr_t payload[2] = {70, (uintptr_t)&s_attribs[70].back()};
        FrameBroadcastMsg(CHAR_MSG_ATTRIB_CHANGED, (uintptr_t)payload, 0);
    });
    ASSERT_NE(AttribListGetRow(list, 23), 0u);
    uint32_t color = 0;
    Do([&] {
        const unsigned text = FrameGetChild(FrameGetChild(AttribListGetRow(list, 23), ATTRIB_ROW_CHILD_LEVEL), 0);
        FrameSendMsg(text, 85, 0, (uintptr_t)&color);
    });
    EXPECT_EQ(color, ATTRIB_COLOR_ABOVE); // level 2 over rank 0: a bonus

    // The server's acknowledgement takes a pending raise back and tells only the points: the level
    // follows.
    s_attribs[70].back().value = 0;
    Do([] {
        const uint32_t payload[2] = {70, 3};
        FrameBroadcastMsg(CHAR_MSG_ATTRIB_POINTS, (uintptr_t)payload, 0);
    });
    Do([&] {
        const unsigned text = FrameGetChild(FrameGetChild(AttribListGetRow(list, 23), ATTRIB_ROW_CHILD_LEVEL), 0);
        FrameSendMsg(text, 85, 0, (uintptr_t)&color);
    });
    EXPECT_EQ(color, ATTRIB_COLOR_EVEN);

    // The number keeps a unit free above and below it within its level display.
    const unsigned level = FrameGetChild(AttribListGetRow(list, 23), ATTRIB_ROW_CHILD_LEVEL);
    const Rect outer = FrameGetOuterRect(level), number = FrameGetOuterRect(FrameGetChild(level, 0));
    EXPECT_FLOAT_EQ(number.y0 - outer.y0, 1);
    EXPECT_FLOAT_EQ(outer.y1 - number.y1, 1);
    EXPECT_FLOAT_EQ(number.x0, outer.x0);
}

TEST_F(AttribListTest, TheWindowReopensOnTheTabChosenLast)
{
    unsigned window = At(AttribFrameProc, {0, 0, 700, 500});
    Steps(2);
    const auto current = [&window] {
        uint32_t page = 99;
        FrameSendMsg(FrameGetChild(window, ATTRIB_CHILD_TABS), 87, 0, (uintptr_t)&page);
        return page;
    };
    EXPECT_EQ(current(), (uint32_t)ATTRIB_TAB_FACTIONS);
    EXPECT_NE(AttribListGetRow(FrameGetChild(window, ATTRIB_CHILD_BUILD), 18), 0u);
    // The player picks the titles: the tab control tells the window.
    Do([&window] {
        const unsigned tabs = FrameGetChild(window, ATTRIB_CHILD_TABS);
        FrameSendMsg(tabs, 91, ATTRIB_TAB_TITLES, 0);
        FrameNotifyParent(tabs, 7, ATTRIB_TAB_TITLES, 0);
    });
    EXPECT_EQ(AttribGetLastTab(), (uint32_t)ATTRIB_TAB_TITLES);
    Do([&window] { FrameDestroy(window); });
    window = At(AttribFrameProc, {0, 0, 700, 500});
    Steps(2);
    EXPECT_EQ(current(), (uint32_t)ATTRIB_TAB_TITLES);
}

// A build frame of the game's: what it was made with, and the agents it was told.
struct IBuildFrame
{
    uint32_t code, agent, parts;
    std::vector<uint32_t> told;
};
std::map<unsigned, IBuildFrame> s_builds; // by frame

uintptr_t IBuildProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const GmDeckBuilderCreate& record = **(const GmDeckBuilderCreate* const*)wparam;
        s_builds[hdr.frameId] = {FrameGetChildCode(hdr.frameId), record.agent, record.parts, {}};
        FrameRegisterMsg(hdr.frameId, DECK_MSG_AGENT);
    }
    else if (hdr.msgId == DECK_MSG_AGENT && s_builds.count(hdr.frameId))
        s_builds[hdr.frameId].told.push_back((uint32_t)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(AttribListTest, OnTheMobileHudTheWindowHoldsTheBuildPanelsAndOpensOnTheBuildTab)
{
    s_builds.clear();
    // The HUD's switch asks the mission client whether the player observes.
    void* mission = MissionCliContextCreate();
    Do([mission] {
        PropSetSlot(PROP_SLOT_MISSION, mission);
        AttribSetBuildFrameProc(IBuildProc);
        GmViewSetMobileHud(true);
    });
    const unsigned window = At(AttribFrameProc, {0, 0, 900, 600});
    Steps(2);
    // The chooser, attribute and profession panels, each of the controlled character, all told
    // its agent once they exist; the build tab's page shows that agent's skill deck.
    std::map<uint32_t, std::string> made; // by child code: "parts agent told..."
    unsigned page = 0;
    Do([&] { FrameSendMsg(FrameGetChild(window, ATTRIB_CHILD_TABS), 88, ATTRIB_TAB_BUILD, (uintptr_t)&page); });
    for (const auto& [frame, b] : s_builds)
    {
        std::string line = std::to_string(b.parts) + " " + std::to_string(b.agent);
        for (uint32_t agent : b.told)
            line += " " + std::to_string(agent);
        made[frame == page ? 100 : FrameGetParent(frame) == window ? b.code : 200] = line;
    }
    EXPECT_EQ(made, (std::map<uint32_t, std::string>{{0, "1 70 70"}, {1, "16 70 70"}, {2, "8 70 70"}, {100, "2 70"}}));
    uint32_t current = 99;
    FrameSendMsg(FrameGetChild(window, ATTRIB_CHILD_TABS), 87, 0, (uintptr_t)&current);
    EXPECT_EQ(current, (uint32_t)ATTRIB_TAB_BUILD);
    EXPECT_FALSE(FrameGetChild(window, ATTRIB_CHILD_TEMPLATES)); // the profession panel holds the menu
    Do([window] {
        FrameDestroy(window);
        GmViewSetMobileHud(false);
        AttribSetBuildFrameProc(nullptr);
        PropSetSlot(PROP_SLOT_MISSION, nullptr);
    });
    MissionCliContextDestroy(mission);
}

TEST_F(AttribListTest, TheWindowShowsTheAgentsDollAndFollowsThePlayersBadges)
{
    s_badge = 1;
    const unsigned window = At(AttribFrameProc, {0, 0, 700, 500});
    Steps(2);
    const unsigned doll = FrameGetChild(window, ATTRIB_CHILD_DOLL);
    ASSERT_NE(doll, 0u);
    EXPECT_TRUE(FrameHasClass(doll, GmAgentDollProc));
    // One icon per badge bit, as the badge list shows them.
    const auto badges = [&window] {
        const unsigned list = FrameGetChild(window, ATTRIB_CHILD_BADGE);
        std::string out;
        for (uint32_t i = 0; i < 2; ++i)
            out += FrameGetChild(list, i) ? "1" : "0";
        return out;
    };
    EXPECT_EQ(badges(), "10");
    const auto badgeChanged = [this](uint32_t player, uint32_t badge) {
        Do([player, badge] {
            const uint32_t record[3] = {player, 0, badge};
            FrameBroadcastMsg(ATTRIB_MSG_PLAYER_BADGE, (uintptr_t)record, 0);
        });
    };
    badgeChanged(kPlayer + 1, 3); // another player's
    EXPECT_EQ(badges(), "10");
    badgeChanged(70, 3); // the shown agent's id is no player's
    EXPECT_EQ(badges(), "10");
    badgeChanged(kPlayer, 2);
    EXPECT_EQ(badges(), "01");
}

TEST_F(AttribListTest, FactionRowsShowTheirIconsAndSeparatorsBetweenShownRows)
{
    const unsigned page = At(AttribFactionsProc, {0, 0, 400, 400});
    Steps(2);
    // Each shown row by faction, in the list's order: "<faction><s if it has a separator>".
    const auto rows = [&page] {
        const unsigned list = CtlViewGetPageFrame(FrameGetChild(page, 0));
        std::vector<std::pair<float, std::string>> shown;
        for (uint32_t faction = 0; faction < 4; ++faction)
        {
            const unsigned row = CtlFrameListGetItemFrameId(list, faction);
            if (!row || !FrameIsShown(row))
                continue;
            EXPECT_EQ(FrameGetUserData(FrameGetChild(row, 1)), ATTRIB_FACTION_ICONS[faction]) << faction;
            shown.push_back({-FrameGetOuterRect(row).y1, std::to_string(faction) + (FrameGetChild(row, 0) ? "s" : "")});
        }
        std::sort(shown.begin(), shown.end());
        std::string out;
        for (const auto& [top, row] : shown)
            out += (out.empty() ? "" : " ") + row;
        return out;
    };
    // Neither the region nor any total: the always shown row alone, with nothing under it.
    EXPECT_EQ(rows(), "2");
    // The first point of the first total: every row, the always shown one first, the last bare.
    s_stats[2] = 1;
    Do([] { FrameBroadcastMsg(CHAR_MSG_STAT_CHANGED, 2, 0); });
    Steps(2);
    EXPECT_EQ(rows(), "2s 0s 1s 3");
}

TEST_F(AttribListTest, TitleLinesShowTheirBadgesSeparatorsAndTickOnAPress)
{
    constexpr uint32_t LAST = 0xFFFFFFFF;
    // {flags, points, tier, tier start, badge, next tier, next tier points, least shown tier, ...}
    s_titles[4] = {0, 50, 1, 0, 0, 2, 100, 0, 3, nullptr, nullptr}; // climbing
    s_titles[3] = {0, 900, 5, 800, 2, 0, LAST, 0, 5, nullptr, nullptr}; // at its last tier, badge 1
    // The lines format their points and tier names through the character client.
    void* chars = CharCliContextCreate();
    PropSetSlot(PROP_SLOT_CHARACTER, chars);
    Do([chars] {
        ConstStartup();
        PropSetSlot(PROP_SLOT_CHARACTER, chars);
    });
    const unsigned page = At(AttribTitlesProc, {0, 0, 400, 400});
    Steps(2);
    const unsigned list = CtlViewGetPageFrame(FrameGetChild(page, 0));
    // The shown lines in order: "<title><s with a separator>:<badge icons>".
    const auto lines = [&list] {
        std::vector<std::pair<float, std::string>> shown;
        for (const auto& [title, record] : s_titles)
        {
            const unsigned line = CtlFrameListGetItemFrameId(list, title);
            const unsigned badge = FrameGetChild(line, 4);
            std::string icons;
            for (uint32_t i = 0; i < 2; ++i)
                icons += FrameGetChild(badge, i) ? "1" : "0";
            shown.push_back({-FrameGetOuterRect(line).y1, std::to_string(title) + (FrameGetChild(line, 1) ? "s" : "") + ":" + icons});
        }
        std::sort(shown.begin(), shown.end());
        std::string out;
        for (const auto& [top, line] : shown)
            out += (out.empty() ? "" : " ") + line;
        return out;
    };
    EXPECT_EQ(lines(), "3s:01 4:00");
    // A line's tip opens 32 units right of its top right corner.
    const unsigned first = CtlFrameListGetItemFrameId(list, 3);
    Do([first] { UiTipSetText(first, 0, TextEncodeString(1)); });
    const Rect top = FrameGetOuterRect(first);
    Move((top.x0 + top.x1) / 2, (top.y0 + top.y1) / 2);
    Steps(2);
    const unsigned tip = FrameGetChild(0, FRAME_CHILD_TIP);
    ASSERT_NE(tip, 0u);
    EXPECT_FLOAT_EQ(FrameGetOuterRect(tip).x0, top.x1 + 32);
    EXPECT_FLOAT_EQ(FrameGetOuterRect(tip).y0, top.y1);
    Move(900, 700);
    Steps(2);
    // A primary press on a line ticks its check box: the display request goes out, and the mark
    // waits for the server.
    const Rect line = FrameGetOuterRect(CtlFrameListGetItemFrameId(list, 4));
    Click(line.x1 - 10, (line.y0 + line.y1) / 2);
    EXPECT_EQ(s_asked, std::vector<std::string>{"show title 4"});
    uint32_t checked = 1;
    Do([&] { FrameSendMsg(FrameGetChild(CtlFrameListGetItemFrameId(list, 4), 0), 86, 0, (uintptr_t)&checked); });
    EXPECT_EQ(checked, 0u);
    Do([page] {
        FrameDestroy(page);
        PropSetSlot(PROP_SLOT_CHARACTER, nullptr);
    });
    PropSetSlot(PROP_SLOT_CHARACTER, nullptr);
    CharCliContextDestroy(chars);
}

TEST_F(AttribListTest, TheAccountPagesNameFollowsTheNameMessagesAndItsStatisticsHaveAHeading)
{
    const unsigned page = At(AttribAccountProc, {0, 0, 400, 400});
    Steps(2);
    const unsigned name = FrameGetChild(page, 1), stats = FrameGetChild(page, 4);
    EXPECT_FALSE(FrameIsShown(name)); // no record yet
    ASSERT_NE(FrameGetChild(stats, 0), 0u);
    EXPECT_NE(CtlFrameListGetItemFrameId(FrameGetChild(stats, 1), 2), 0u);
    const auto send = [this](uint32_t msg, const char16_t* accountName) {
        Do([msg, accountName] {
            const CharAcctNameData record = {accountName, {0, 0, 0, 0, 0, 7}};
            FrameBroadcastMsg(msg, (uintptr_t)&record, 0);
        });
    };
    send(CHAR_MSG_ACCT_CREATED, u"Ardent");
    EXPECT_TRUE(FrameIsShown(name));
    send(CHAR_MSG_ACCT_NAME, u""); // an empty name hides the line
    EXPECT_FALSE(FrameIsShown(name));
    send(CHAR_MSG_ACCT_VALUES, u"Ardent"); // the statistics alone leave the name line as it is
    EXPECT_FALSE(FrameIsShown(name));
}
