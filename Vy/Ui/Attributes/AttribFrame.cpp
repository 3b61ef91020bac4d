// The attributes window and its experience panel.
#include "Vy/Ui/Attributes/Attrib.h"
#include "Vy/Ui/Attributes/AttribLocal.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctTemplateStore.h"
#include "Vy/Char/CharData.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiCtlProgress.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Deck/Deck.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/Hud/GmAgentDoll.h"
#include "Vy/Ui/Templates/TemplatesStorageMenu.h"

#include <algorithm>

namespace
{

// Builds the attributes window and its experience panel. At creation the window takes the
// controlled agent, makes its children for either the desktop or the mobile HUD, adds the tabs and
// selects one. Later messages may change the shown agent, which the window stores and then hands
// on to the children that need it. The experience panel works alone: it reads the stats through
// AttribWorldGet at creation and whenever one of its three stats changes. The last chosen tab and
// the build frame procedure are file-wide state that outlives a window, and the build procedure
// must be set before a window is created to have an effect on it.
constexpr uint32_t TEXT_TWO_PROFESSIONS = 767;
constexpr uint32_t TEXT_EXPERIENCE = 776, TEXT_TO_GO_LOW = 774, TEXT_TO_GO = 775;
constexpr uint32_t TEXT_TAB_BUILD = 54206, TEXT_TAB_FACTIONS = 27539, TEXT_TAB_TITLES = 27540, TEXT_TAB_ACCOUNT = 61659;
constexpr uint32_t TEXT_STAT_LEVEL = 768, TEXT_STAT_POINTS = 772;
// Stat numbers as AttribWorld::stat takes them and as CHAR_MSG_STAT_CHANGED reports them in
// wparam.
constexpr uint32_t STAT_EXPERIENCE = 0, STAT_LEVEL = 9, STAT_POINTS = 13;
// The last level that gets the first of the two tip texts: level 19 still uses TEXT_TO_GO_LOW,
// level 20 uses TEXT_TO_GO.
constexpr uint32_t LEVEL_LOW_TIPS = 19;
constexpr uint32_t PAGE_MSG_SELECT = 91, PAGE_MSG_CURRENT = 87, PAGE_NOTIFY_SELECTED = 7;
constexpr uint32_t PAGE_VIEW_STYLES = 0x20000;
constexpr float WINDOW_MIN_WIDTH = 460, BUILD_MIN_WIDTH = 50, PAD = 6, STAT_LINE_WIDTH = 150, STAT_LINE_HEIGHT = 24;
constexpr float MENU_SIZE = 24, DOLL_SIZE = 96, BADGE_HEIGHT = 24;
constexpr uint32_t DOLL_STYLES = 0x2100;
// Handed to the doll by address. At namespace scope they live as long as the program, so the
// pointers stay valid after the window's creation ends.
constexpr uint32_t DOLL_POSE[2] = {0, 1}, DOLL_INPUT[3] = {0, 0, 14};
// The mobile HUD's build panels: {child code, parts}, in the order they are made.
constexpr uint32_t MOBILE_PANELS[3][2] = {{ATTRIB_CHILD_BUILD, DECK_PART_HEROES},
                                          {ATTRIB_CHILD_BUILD_ATTRIBS, DECK_PART_ATTRIBS},
                                          {ATTRIB_CHILD_BUILD_PROFESSION, DECK_PART_PROFESSION}};

// Written when the tabs report a selection and read when the next window is created.
uint32_t s_lastTab = ATTRIB_TAB_NONE;
// Null until AttribSetBuildFrameProc is called; the mobile HUD's panels and build tab are made
// only when it is set.
FrameProc s_buildProc = nullptr;

// ---- The experience panel ----------------------------------------------------------------------

class CAttribStats : public CtlInstance<CAttribStats>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned bar = FrameCreate(m_frameId, 4, ATTRIB_STATS_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr);
        FrameSetMouseFlags(bar, 17, 0);
        const uint32_t stats[2][3] = {{ATTRIB_STATS_CHILD_LEVEL, STAT_LEVEL, TEXT_STAT_LEVEL},
                                      {ATTRIB_STATS_CHILD_POINTS, STAT_POINTS, TEXT_STAT_POINTS}};
        for (const auto& s : stats)
        {
            const unsigned line = FrameCreate(m_frameId, 0, s[0], UiCtlStatFrameProc, 0, nullptr);
            // The label is sent once here. Refresh later sends only the value.
            FrameSendMsg(line, ATTRIB_STAT_MSG_LABEL, (uintptr_t)TextEncodeString(s[2]), 0);
        }
        // Refresh sends to the bar and to both lines by child code, so all three must exist by
        // now.
        Refresh();
        FrameRegisterMsg(m_frameId, CHAR_MSG_STAT_CHANGED);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 0, 1);
        layout->AddFrame(ATTRIB_STATS_CHILD_BAR, 3, 0, 1)->SetDims({0, STAT_LINE_HEIGHT}, Ui::CLayout::DIMS_TYPE_MIN);
        layout->AddSpacer(PAD, 1, 0);
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(ATTRIB_STATS_CHILD_LEVEL, 0, 0, 1)->SetDims({STAT_LINE_WIDTH, STAT_LINE_HEIGHT}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->AddSpacer(PAD, 0, 1);
        layout->AddFrame(ATTRIB_STATS_CHILD_POINTS, 0, 0, 1)->SetDims({STAT_LINE_WIDTH, STAT_LINE_HEIGHT}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // wparam is the number of the changed stat. Only the experience, the level and the points
        // show here, so other stats cause no work.
        if (hdr.msgId == CHAR_MSG_STAT_CHANGED)
            if (wparam == STAT_EXPERIENCE || wparam == STAT_LEVEL || wparam == STAT_POINTS)
                Refresh();
        return false;
    }

private:
    // Derives the bar from the total experience and the bounds of the current level, and fills the
    // three children anew without keeping any value.
    void Refresh()
    {
        const AttribWorld& w = AttribWorldGet();
        const uint32_t experience = w.stat(STAT_EXPERIENCE);
        uint64_t start = 0, end = 0;
        CharDataExperienceGetRange(experience, &start, &end);
        // The bounds come back unsigned and are passed on signed. An end with all bits set thus
        // becomes -1, the mark AttribExperienceBar knows as the last level with its full bar.
        const AttribBar b = AttribExperienceBar(experience, (int64_t)start, (int64_t)end);
        const unsigned bar = FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_BAR);
        FrameSendMsg(bar, ATTRIB_PROGRESS_MSG_MAX, b.max, 0);
        FrameSendMsg(bar, ATTRIB_PROGRESS_MSG_VALUE, b.value, 0);
        // The bar's text carries the total experience, not the part within the level that the
        // bar's length shows.
        FrameSendMsg(bar, ATTRIB_PROGRESS_MSG_TEXT, (uintptr_t)TextEncodeStringArgs(TEXT_EXPERIENCE, TEXT_PARAM_NUMBER_FIRST, experience, 0), 0);
        const uint32_t toGo = (uint32_t)(end - experience);
        const uint32_t tip = w.stat(STAT_LEVEL) <= LEVEL_LOW_TIPS ? TEXT_TO_GO_LOW : TEXT_TO_GO;
        UiTipSetText(bar, 0, TextEncodeStringArgs(tip, TEXT_PARAM_NUMBER_FIRST, toGo, 0));
        // The cast through int32_t keeps the sign when the value is widened to the message
        // parameter, so a stat word of 0xFFFFFFFF arrives as -1 and not as 4294967295.
        FrameSendMsg(FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_LEVEL), ATTRIB_STAT_MSG_VALUE, (uintptr_t)(int32_t)w.stat(STAT_LEVEL), 0);
        FrameSendMsg(FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_POINTS), ATTRIB_STAT_MSG_VALUE, (uintptr_t)(int32_t)w.stat(STAT_POINTS), 0);
    }
};

// ---- The window --------------------------------------------------------------------------------

void IAddTab(unsigned tabs, uint32_t index, uint32_t caption, FrameProc page, uintptr_t pageParam = 0)
{
    // This record lives only until IAddTab returns, and the page control gets just its address, so
    // it has to be used up within the CtlPageAddPage call.
    const CtlBtnCreateParam param = {TextEncodeString(caption)};
    // index is the tab's ATTRIB_TAB_ code, the same number that PAGE_MSG_SELECT takes and
    // PAGE_MSG_CURRENT reports, whatever the order in which tabs are added.
    CtlPageAddPage(tabs, {(uintptr_t)&param, 0, index, page, pageParam});
}

// Keeps just the shown agent and the kind of HUD. Everything else is read from AttribWorld when
// needed or lives in the children.
class CAttribFrame : public CtlInstance<CAttribFrame>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg) { msg.baseProc = CtlDefDlgProc; }

    void OnCreate(uintptr_t)
    {
        const AttribWorld& w = AttribWorldGet();
        // The window opens on the controlled agent; ATTRIB_MSG_BUILD_AGENT can switch it to
        // another one later.
        m_agent = w.controlled();
        // Read once and kept, so the children made here, the layout and the message handling agree
        // for the window's whole life.
        m_mobile = GmViewIsMobileHud() != 0;
        const unsigned doll = FrameCreate(m_frameId, DOLL_STYLES, ATTRIB_CHILD_DOLL, GmAgentDollProc, 0, nullptr);
        FrameSendMsg(doll, DOLL_MSG_SET_POSE, (uintptr_t)DOLL_POSE, 0);
        FrameSendMsg(doll, DOLL_MSG_SET_INTERACTION, (uintptr_t)DOLL_INPUT, 0);
        FrameSendMsg(doll, DOLL_MSG_SET_AGENT, m_agent, 0);
        if (m_mobile && s_buildProc)
        {
            // The build frames' chooser, attribute panel and profession line with the template
            // menu, in a column of their own; the chooser picks the controlled character, and the
            // later panels take its agent when it is told to every build frame.
            for (const uint32_t (&panel)[2] : MOBILE_PANELS)
            {
                // The record is a local of the loop body, and its address is good only during the
                // FrameCreate call. Each panel gets the same agent but its own part.
                const GmDeckBuilderCreate record = {m_agent, panel[1]};
                FrameCreate(m_frameId, 0, panel[0], s_buildProc, (uintptr_t)&record, nullptr);
            }
            // Sent after the loop, when all three panels exist, so that none of them misses the
            // agent.
            FrameBroadcastMsg(DECK_MSG_AGENT, m_agent, 0);
        }
        else if (!m_mobile)
        {
            // The desktop window holds the agent's attribute list and its skill template menu.
            FrameCreate(m_frameId, 0x1300, ATTRIB_CHILD_BUILD, AttribListProc, m_agent, nullptr);
        }
        // From here on the children are common to both HUDs, apart from the template menu and the
        // build tab.
        FrameCreate(m_frameId, 0, ATTRIB_CHILD_STATS, AttribStatsProc, 0, nullptr);
        const unsigned tabs = FrameCreate(m_frameId, 0, ATTRIB_CHILD_TABS, UiCtlPageFrameProc, 0, u"Tabs");
        FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, ATTRIB_CHILD_PROFESSIONS, CtlTextProc, 0, nullptr);
        const unsigned name = FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, ATTRIB_CHILD_NAME, CtlTextProc, 0, nullptr);
        // The window opens with the local player's name. A change of the shown agent replaces it
        // with that agent's name. A null name leaves the line empty here.
        if (const uint16_t* player = w.playerName())
            CtlTextSetCodedText(name, player);
        // The badge word is passed by value as the create parameter; later changes arrive with
        // ATTRIB_MSG_PLAYER_BADGE.
        const unsigned badge = FrameCreate(m_frameId, 0, ATTRIB_CHILD_BADGE, GmCtlBadgeListProc, w.playerBadge(), nullptr);
        FrameSendMsg(badge, GM_BADGE_MSG_TIP_PARAM, 1, 0);
        if (!m_mobile)
        {
            // The skill template menu, for the shown agent, beside the name.
            const unsigned menu = FrameCreate(m_frameId, 0, ATTRIB_CHILD_TEMPLATES, TemplatesStorageMenuProc, 0, nullptr);
            FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_AGENT, m_agent, 0);
            FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL, 0);
        }
        if (tabs)
        {
            // The tabs are added in the order factions, titles, account and, on the mobile HUD,
            // build. Their codes are 1, 2, 0 and 3, so place and code must not be mixed up.
            IAddTab(tabs, ATTRIB_TAB_FACTIONS, TEXT_TAB_FACTIONS, AttribFactionsProc);
            IAddTab(tabs, ATTRIB_TAB_TITLES, TEXT_TAB_TITLES, AttribTitlesProc);
            IAddTab(tabs, ATTRIB_TAB_ACCOUNT, TEXT_TAB_ACCOUNT, AttribAccountProc);
            if (m_mobile && s_buildProc)
            {
                // The skill deck of the shown agent.
                const GmDeckBuilderCreate record = {m_agent, DECK_PART_SKILLS};
                // record is a local of this block, so its address is good only until the block
                // ends, as with the panels above.
                IAddTab(tabs, ATTRIB_TAB_BUILD, TEXT_TAB_BUILD, s_buildProc, (uintptr_t)&record);
            }
            // The selection comes after the pages are added, because a page must exist to be
            // selected. AttribFirstTab turns the remembered tab into one that suits this HUD.
            FrameSendMsg(tabs, PAGE_MSG_SELECT, AttribFirstTab(s_lastTab, m_mobile), 0);
        }
        // Needs m_agent and the professions line, both set up above.
        Professions();
        for (uint32_t msg : {(uint32_t)ATTRIB_MSG_PROFESSIONS_CHANGED, (uint32_t)CHAR_MSG_PROFESSIONS, (uint32_t)ATTRIB_MSG_BUILD_AGENT,
                             (uint32_t)ATTRIB_MSG_PLAYER_BADGE})
            FrameRegisterMsg(m_frameId, msg);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        // Two parts side by side: the build part, then the character part. On the mobile HUD the
        // build part is 460 / 3, about 153, wide, since that is more than the least width of 50.
        // On the desktop it is 460 / 2 = 230.
        layout->BeginRow(3, 3, 1);
        if (m_mobile)
        {
            // The build panels in a column of a third of the window, the chooser at the top.
            layout->BeginColumn(0, 3, 1)->SetDims({std::max(BUILD_MIN_WIDTH, WINDOW_MIN_WIDTH / 3), 0}, Ui::CLayout::DIMS_TYPE_EXACT);
            // The order on screen is chooser, profession line, attribute panel, while
            // MOBILE_PANELS creates the attribute panel second. The child codes tie the two
            // together.
            layout->AddFrame(ATTRIB_CHILD_BUILD, 3, 0, 1);
            layout->AddSpacer(PAD, 1, 0);
            layout->AddFrame(ATTRIB_CHILD_BUILD_PROFESSION, 3, 0, 1);
            layout->AddSpacer(PAD, 1, 0);
            layout->AddFrame(ATTRIB_CHILD_BUILD_ATTRIBS, 3, 3, 1);
            layout->EndGroup();
        }
        else
            layout->AddFrame(ATTRIB_CHILD_BUILD, 0, 3, 1)->SetDims({WINDOW_MIN_WIDTH / 2, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->AddSpacer(PAD, 0, 1);
        layout->BeginColumn(3, 3, 1);
        // The doll at the left of the name, badges and professions.
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(ATTRIB_CHILD_DOLL, 0, 1, 1)->SetDims({DOLL_SIZE, DOLL_SIZE}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->AddSpacer(PAD, 0, 1);
        layout->BeginColumn(3, 0, 1);
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(ATTRIB_CHILD_NAME, 3, 0, 1);
        layout->AddFrame(ATTRIB_CHILD_TEMPLATES, 0, 0, 1)->SetDims({MENU_SIZE, MENU_SIZE}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
        layout->AddFrame(ATTRIB_CHILD_BADGE, 0, 0, 1)->SetDims({0, BADGE_HEIGHT}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->AddFrame(ATTRIB_CHILD_PROFESSIONS, 3, 0, 1);
        layout->EndGroup();
        layout->EndGroup();
        layout->AddSpacer(PAD, 1, 0);
        layout->AddFrame(ATTRIB_CHILD_STATS, 3, 0, 1);
        layout->AddSpacer(PAD, 1, 0);
        // The tabs get at least 230 by 200 and, unlike the build part's width, may grow beyond
        // that.
        layout->AddFrame(ATTRIB_CHILD_TABS, 3, 3, 1)->SetDims({WINDOW_MIN_WIDTH / 2, 200}, Ui::CLayout::DIMS_TYPE_MIN);
        layout->EndGroup();
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            // This message carries the agent itself in wparam, while CHAR_MSG_PROFESSIONS below
            // carries a pointer to a record whose first word is the agent. The two must not share
            // a handler.
            case ATTRIB_MSG_PROFESSIONS_CHANGED:
                if ((uint32_t)wparam == m_agent)
                    Professions();
                return false;
            case CHAR_MSG_PROFESSIONS:
                // The null test has to come first, since the record is read through wparam.
                // Records of other agents are ignored.
                if (wparam && ((const uint32_t*)wparam)[0] == m_agent)
                    Professions();
                return false;
            case ATTRIB_MSG_BUILD_AGENT:
                // Agent 0 and the agent already shown are ignored, so a repeated message does not
                // set the children up again.
                if (wparam && (uint32_t)wparam != m_agent)
                {
                    // Stored before anything else, because Professions and the sends below read
                    // m_agent.
                    m_agent = (uint32_t)wparam;
                    FrameSendMsg(FrameGetChild(m_frameId, ATTRIB_CHILD_DOLL), DOLL_MSG_SET_AGENT, m_agent, 0);
                    // The mobile HUD's build panels follow the build frames' agent themselves.
                    if (!m_mobile)
                    {
                        FrameSendMsg(FrameGetChild(m_frameId, ATTRIB_CHILD_BUILD), ATTRIB_LIST_MSG_SET_AGENT, m_agent, 0);
                        FrameSendMsg(FrameGetChild(m_frameId, ATTRIB_CHILD_TEMPLATES), TEMPLATES_MENU_MSG_SET_AGENT, m_agent, 0);
                    }
                    Professions();
                    // When there is no name for the agent, the line keeps the text it has.
                    if (const uint16_t* name = AttribWorldGet().agentName(m_agent))
                        CtlTextSetCodedText(FrameGetChild(m_frameId, ATTRIB_CHILD_NAME), name);
                }
                return false;
            case ATTRIB_MSG_PLAYER_BADGE:
                // The badges are the local player's, whichever agent the window shows: a player
                // id is compared with the player's id, not with the agent's.
                if (wparam && ((const uint32_t*)wparam)[0] == AttribWorldGet().playerId())
                    FrameSendMsg(FrameGetChild(m_frameId, ATTRIB_CHILD_BADGE), GM_BADGE_MSG_MASK, ((const uint32_t*)wparam)[2], 0);
                return false;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // Notifications from other children, and other notifications from the tabs, are
                // ignored.
                if (n.childCode == ATTRIB_CHILD_TABS && n.notifyId == PAGE_NOTIFY_SELECTED)
                {
                    // The tabs write their answer through the pointer in lparam. Starting from
                    // ATTRIB_TAB_NONE means that a message left unanswered fails the test below
                    // and keeps the remembered tab.
                    uint32_t current = ATTRIB_TAB_NONE;
                    FrameSendMsg(FrameGetChild(m_frameId, ATTRIB_CHILD_TABS), PAGE_MSG_CURRENT, 0, (uintptr_t)&current);
                    // ATTRIB_TAB_NONE is 4, so the codes 0 to 3 pass, which are the four real
                    // tabs.
                    if (current < ATTRIB_TAB_NONE)
                        s_lastTab = current;
                }
                return false;
            }
        }
        return false;
    }

private:
    // Shows both professions, or the primary alone when the secondary is missing. Called at
    // creation, when the shown agent changes and when its professions change.
    void Professions()
    {
        const AttribWorld& w = AttribWorldGet();
        const uint32_t primary = w.primary(m_agent), secondary = w.secondary(m_agent);
        const unsigned line = FrameGetChild(m_frameId, ATTRIB_CHILD_PROFESSIONS);
        // 0 means no profession, and a number from CHAR_PROFESSION_COUNT up has no name to look
        // up. Both are ruled out before ConstCharGetProfessionName is called.
        const bool hasPrimary = primary && primary < CHAR_PROFESSION_COUNT;
        const bool hasSecondary = secondary && secondary < CHAR_PROFESSION_COUNT;
        if (hasPrimary && hasSecondary)
        {
            // Each name is encoded into a buffer of its own, and both buffers live to the end of
            // this block, so the pointers stay good while the two are put into the combined text.
            TArray<uint16_t> first, second;
            TextEncodeIntoNoArgs(&first, ConstCharGetProfessionName(primary));
            TextEncodeIntoNoArgs(&second, ConstCharGetProfessionName(secondary));
            CtlTextSetCodedText(line, TextEncodeStringArgs(TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED_FIRST, first.Ptr(),
                                                           TEXT_PARAM_CODED_FIRST + 1, second.Ptr(), 0u));
        }
        else if (hasPrimary)
            CtlTextSetCodedText(line, TextEncodeString(ConstCharGetProfessionName(primary)));
    }

    // The agent shown, which may differ from the controlled one. Name, doll and professions follow
    // it; the badges stay the local player's.
    uint32_t m_agent = 0;
    bool m_mobile = false;
};

} // namespace

uintptr_t AttribFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAttribFrame::FrameProc(hdr, wparam, lparam);
}

uintptr_t AttribStatsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAttribStats::FrameProc(hdr, wparam, lparam);
}

// A window reads the procedure only while it is being created, so a later call changes the next
// window and not an open one.
void AttribSetBuildFrameProc(FrameProc proc)
{
    s_buildProc = proc;
}

uint32_t AttribGetLastTab()
{
    return s_lastTab;
}

void AttribResetForTests()
{
    // Resets the remembered tab alone; a registered build frame procedure stays in place.
    s_lastTab = ATTRIB_TAB_NONE;
}
