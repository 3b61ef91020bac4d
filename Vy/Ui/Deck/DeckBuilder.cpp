// The build frame and its attribute panel.
#include "Vy/Ui/Deck/DeckLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Ui/Attributes/Attrib.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"
#include "Vy/Ui/Templates/TemplatesStorageMenu.h"

#include <algorithm>

namespace
{

// The group header in the attribute panel and both drop lists in the build frame report with this
// same notify id, so the handlers also compare childCode to tell the senders apart.
constexpr uint32_t NOTIFY_SELECTION = 7;
constexpr int32_t DRAG_ANSWER_ACCEPT = 5;
constexpr uint32_t CAPTION_COLOR = 0xFFFFEAB8;
constexpr uint32_t CAPTION_EFFECTS = 16; // the text's draw flags
constexpr int32_t CAPTION_TEXT_STYLE = 8;
constexpr uint32_t PANEL_STYLES = 0x300, PANEL_STYLES_MOBILE = 0x4300;
constexpr uint32_t ATTRIB_LIST_STYLES = 0x1300, ATTRIB_HEADER_STYLES = 0x300;
constexpr uint32_t GROUP_HEADER_MSG_SET_OPEN = 86, GROUP_HEADER_MSG_SET_NAME = 87;
// FillHeroes counts from 0 up to and including this number: the controlled character first, then
// hero table entries 0 to 6, so the chooser holds at most eight rows.
constexpr unsigned HERO_ROWS = 7;
constexpr float GAP_CHOOSER = 3, GAP_MENU = 1, GAP_CAPTION = 10, GAP_LIST = 5, GAP_ATTRIBS = 6;
// Keeps the profession list's width above zero when the row has no space left. The measure calls
// in Arrange pass 0 for the side they leave open, so a real width must not become 0.
constexpr float MIN_LIST_WIDTH = 0.000001f;
constexpr float WINDOW_WIDTH = 600, WINDOW_HEIGHT = 680;

// ---- The attribute panel ------------------------------------------------------------------------

class CAttribPanel : public CtlInstance<CAttribPanel>
{
public:
    // The open state has one home, the DECK_PREF_ATTRIBS_OPEN preference. It is read here for the
    // first showing, and later changes come back through PREF_MSG_CHANGED, so the list and the
    // header start from the same value.
    void OnCreate(uintptr_t)
    {
        const DeckWorld& w = DeckWorldGet();
        const bool open = w.prefFlag(DECK_PREF_ATTRIBS_OPEN) != 0;
        const unsigned list = FrameCreate(m_frameId, ATTRIB_LIST_STYLES, DECK_ATTRIB_CHILD_LIST, AttribListProc, 0, nullptr);
        // A closed panel still owns its list. Hiding it instead of leaving it out lets
        // DECK_MSG_SET_AGENT reach it while closed, so it already has the right agent when it is
        // opened.
        FrameShow(list, open);
        const unsigned header = FrameCreate(m_frameId, ATTRIB_HEADER_STYLES, DECK_ATTRIB_CHILD_HEADER, UiCtlGroupHeaderFrameProc,
                                            (uintptr_t)TextEncodeString(DECK_TEXT_EMPTY_TEXT), nullptr);
        FrameSendMsg(header, GROUP_HEADER_MSG_SET_OPEN, open, 0);
        // Must follow the creation of the header, which receives the text. m_agent is still 0
        // here, so the first caption is the empty text.
        Caption();
        for (const uint32_t msg : {(uint32_t)CHAR_MSG_ATTRIB_POINTS, (uint32_t)CHAR_MSG_ATTRIB_TOTAL, PREF_MSG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case DECK_MSG_SET_AGENT:
                // DeckTakeAgent stores the new agent in m_agent before it returns true, so Caption
                // and the message to the list both work with the new one. A repeated agent costs
                // no refresh.
                if (DeckTakeAgent(&m_agent, wparam))
                {
                    Caption();
                    FrameSendMsg(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_LIST), ATTRIB_LIST_MSG_SET_AGENT, m_agent, 0);
                }
                return true;
            case CHAR_MSG_ATTRIB_POINTS:
            case CHAR_MSG_ATTRIB_TOTAL:
                // wparam points to a record whose first word is the agent. A null record, or one
                // about another character, leaves the caption alone.
                if (DeckRecordIs(wparam, m_agent))
                    Caption();
                return false;
            case PREF_MSG_CHANGED:
                if (wparam == DECK_PREF_ATTRIBS_OPEN)
                {
                    // lparam carries the new value of the flag, so the preference need not be read
                    // again.
                    FrameShow(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_LIST), lparam != 0);
                    FrameRequestLayout(m_frameId);
                    // The panel's height depends on whether the list is shown (see OnMeasure). The
                    // parent must lay out again too, or the pieces under this panel would keep
                    // their old places.
                    FrameRequestLayout(FrameGetParent(m_frameId));
                }
                return false;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // A click on the header only writes the preference. Showing or hiding the list is
                // left to the PREF_MSG_CHANGED case, so a change made elsewhere takes the same
                // path.
                if (n.childCode == DECK_ATTRIB_CHILD_HEADER && n.notifyId == NOTIFY_SELECTION)
                    DeckWorldGet().setPrefFlag(DECK_PREF_ATTRIBS_OPEN, n.wparam != 0);
                return false;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // Heights count upward from the bottom edge, so stacking from the top means
                // subtracting first and placing after. With a client height of 300, a header of 20
                // and a list of 200, the header goes to y 280 and the list to y 80.
                float top = l.clientHeight;
                for (const uint32_t code : {(uint32_t)DECK_ATTRIB_CHILD_HEADER, (uint32_t)DECK_ATTRIB_CHILD_LIST})
                    if (const unsigned child = FrameGetChild(m_frameId, code); child && FrameIsShown(child))
                    {
                        const float h = FrameMeasure(child, {l.clientWidth, 0}).y;
                        top -= h;
                        FrameSetRect(child, {0, top}, {l.clientWidth, h});
                    }
                return false;
            }
            default: return false;
        }
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        // Adds up the same shown children, at the same width, as the layout case places. The two
        // must stay in step: a header of 20 and a list of 200 ask for 220 when open and 20 when
        // closed.
        m->result = {m->availableWidth, 0};
        for (const uint32_t code : {(uint32_t)DECK_ATTRIB_CHILD_HEADER, (uint32_t)DECK_ATTRIB_CHILD_LIST})
            if (const unsigned child = FrameGetChild(m_frameId, code); child && FrameIsShown(child))
                m->result.y += FrameMeasure(child, {m->availableWidth, 0}).y;
    }

private:
    void Caption()
    {
        // Without an agent there are no points to ask for, so the header gets the empty text.
        // Otherwise the two point figures fill the first and second number parameters of
        // DECK_TEXT_POINTS.
        const DeckWorld& w = DeckWorldGet();
        const uint16_t* coded = m_agent ? TextEncodeStringArgs(DECK_TEXT_POINTS, TEXT_PARAM_NUMBER_FIRST, w.pointsAvail(m_agent),
                                                              TEXT_PARAM_NUMBER_FIRST + 1, w.pointsExtra(m_agent), 0u)
                                        : TextEncodeString(DECK_TEXT_EMPTY_TEXT);
        FrameSendMsg(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_HEADER), GROUP_HEADER_MSG_SET_NAME, (uintptr_t)coded, 0);
    }

    uint32_t m_agent = 0;
};

// ---- The build frame ----------------------------------------------------------------------------

class CDeckBuilder : public CtlInstance<CDeckBuilder>
{
public:
    // Creates the pieces that the part bits ask for, fills the chooser, hides what chapter 5 does
    // not show, and then settles the first agent. SetAgent sends to the children, so they have to
    // exist before it runs.
    void OnCreate(uintptr_t createParam)
    {
        // The create parameter may be null. It then counts as a record of zeros, which means no
        // starting agent and, by the next line, every part.
        const GmDeckBuilderCreate record = createParam ? *(const GmDeckBuilderCreate*)createParam : GmDeckBuilderCreate{0, 0};
        m_parts = record.parts ? record.parts : DECK_PART_ALL;
        FrameSetMouseFlags(m_frameId, 0, 8);
        const DeckWorld& w = DeckWorldGet();
        const bool chapter5 = w.chapter5();
        // Read once and kept for the frame's life. OnMeasure and Arrange both branch on it, so
        // they agree on whether the hero pieces stand in columns or in rows.
        m_mobile = GmViewIsMobileHud() != 0;
        if (m_parts & DECK_PART_ATTRIBS)
            FrameCreate(m_frameId, 0, DECK_CHILD_ATTRIBS, GmAttribPanelProc, 0, nullptr);
        if (m_parts & DECK_PART_PROFESSION)
        {
            FrameCreate(m_frameId, 0, DECK_CHILD_PROFESSION, UiCtlDropListFrameProc, 0, nullptr);
            const unsigned menu = FrameCreate(m_frameId, 0, DECK_CHILD_TEMPLATES, TemplatesStorageMenuProc, 0, nullptr);
            FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_TYPE, 0, 0);
        }
        if (m_parts & DECK_PART_HEROES)
            FrameCreate(m_frameId, m_mobile ? PANEL_STYLES_MOBILE : PANEL_STYLES, DECK_CHILD_PANEL, UiCtlPanelFrameProc, 0, nullptr);
        if (m_parts & DECK_PART_PROFESSION)
        {
            const unsigned caption = FrameCreate(m_frameId, 0, DECK_CHILD_CAPTION, CtlTextProc,
                                                 (uintptr_t)TextEncodeString(DECK_TEXT_CAPTION), nullptr);
            FrameSendMsg(caption, CTLTEXT_MSG_SET_COLOR, CAPTION_COLOR, 0);
            FrameSendMsg(caption, CTLTEXT_MSG_SET_EFFECTS, CAPTION_EFFECTS, 0);
            FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
        }
        if (m_parts & DECK_PART_HEROES)
        {
            FrameCreate(m_frameId, 0, DECK_CHILD_HEROES, UiCtlDropListFrameProc, 0, nullptr);
            // The chooser needs its rows before SelectHero and ChosenHero below can find anything
            // in it.
            FillHeroes();
        }
        if (m_parts & DECK_PART_SKILLS)
            FrameCreate(m_frameId, 0, DECK_CHILD_SKILLS, GmSkillDeckPanelProc, 0, nullptr);
        // In chapter 5 the skill deck is the one part left visible. The others are hidden but
        // still exist, so the hidden chooser goes on supplying the agent, while Arrange skips them
        // and gives their space to the skills.
        if (chapter5)
            for (const uint32_t code : {DECK_CHILD_ATTRIBS, DECK_CHILD_PROFESSION, DECK_CHILD_TEMPLATES, DECK_CHILD_PANEL,
                                        DECK_CHILD_CAPTION, DECK_CHILD_HEROES})
                if (const unsigned child = FrameGetChild(m_frameId, code))
                    FrameShow(child, false);

        if (m_parts & DECK_PART_HEROES)
        {
            // An agent without a row changes nothing in the chooser. ChosenHero then decides,
            // falling back to the first row, so with a hero part the starting agent is one the
            // chooser lists.
            if (record.agent)
                SelectHero(record.agent);
            SetAgent(ChosenHero());
        }
        else if ((m_parts & DECK_PART_SKILLS) && record.agent)
            SetAgent(record.agent);
        else
            Professions(); // the empty list, disabled
        // Tested after the chapter 5 step above, so a panel that exists but was hidden there does
        // not clear the flag.
        if (const unsigned panel = FrameGetChild(m_frameId, DECK_CHILD_ATTRIBS); panel && FrameIsShown(panel))
            w.setPrefFlag(DECK_PREF_ATTRIBS_SEEN, 0);
        for (const uint32_t msg : {(uint32_t)CHAR_MSG_PROFESSION_BITS, (uint32_t)CHAR_MSG_PROFESSIONS,
                                   (uint32_t)DECK_MSG_QUERY_AGENT, (uint32_t)DECK_MSG_AGENT,
                                   (uint32_t)CHAR_MSG_HERO_ACTIVATED, (uint32_t)CHAR_MSG_HERO_DEACTIVATED})
            FrameRegisterMsg(m_frameId, msg);
    }

    void OnDestroy()
    {
        // The agent is cleared before the broadcast, so this frame no longer holds one when other
        // frames hear of it. With m_parts at 0 the hero branches in OnMessage are closed as well.
        m_agent = 0;
        m_parts = 0;
        FrameBroadcastMsg(DECK_MSG_AGENT, 0, 0);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case CHAR_MSG_PROFESSION_BITS:
            case CHAR_MSG_PROFESSIONS:
                if (DeckRecordIs(wparam, m_agent))
                    Professions();
                return false;
            // Build frames follow one another, and the comparison with m_agent ends the exchange.
            // If frame A changes to agent 12 and broadcasts, B takes 12 and broadcasts in turn; A
            // already holds 12 and stops there.
            case DECK_MSG_AGENT:
                // Another build frame's agent; 0 (a frame going away) is no agent to follow.
                if (wparam && wparam != m_agent)
                {
                    if (m_parts & DECK_PART_HEROES)
                        SelectHero((uint32_t)wparam);
                    SetAgent((uint32_t)wparam);
                }
                return false;
            // The answer travels through a pointer in wparam. A frame being destroyed leaves the
            // word as it was, so it does not overwrite an answer with its own fading state.
            case DECK_MSG_QUERY_AGENT:
                if (!wparam)
                {
                    LogMsg(LOG_ERROR, "DeckBuilder: an agent query without its answer word");
                    return false;
                }
                if (!FrameIsDestroying(m_frameId))
                    *(uint32_t*)wparam = m_agent;
                return false;
            case CHAR_MSG_HERO_ACTIVATED:
            case CHAR_MSG_HERO_DEACTIVATED:
                if (m_parts & DECK_PART_HEROES)
                {
                    // The refill rebuilds the rows, then the former agent is looked up again. If
                    // that hero has left, ChosenHero falls back to a row that exists; if it is
                    // still chosen, SetAgent returns at once.
                    FillHeroes();
                    SelectHero(m_agent);
                    SetAgent(ChosenHero());
                }
                return false;
            // The answer is written through the drag's own acceptance pointer, and each pointer is
            // tested before it is followed. When a condition fails the word keeps the value it
            // came with.
            case FRAME_MSG_DRAG_OVER:
                // A skill dragged off a bar slot may be let go over the window in an outpost.
                if (const FrameDragMsg* drag = (const FrameDragMsg*)wparam;
                    drag && drag->kind == MOUSE_OP_DRAG_SKILL && drag->data && drag->acceptance &&
                    ((const GmSkillDrag*)drag->data)->hotKeyIndex != CHAR_SKILL_HOTKEYS_SHOWN && DeckWorldGet().map() == 0)
                    *(int32_t*)drag->acceptance = DRAG_ANSWER_ACCEPT;
                return false;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case FRAME_MSG_LAYOUT: Arrange(*(const FrameMsgLayout*)wparam); return false;
            default: (void)lparam, (void)result; return false;
        }
    }

    // Public: the control binding calls only the handlers it can see.
    void OnMeasure(FrameMsgMeasure* m)
    {
        if (!m_mobile)
        {
            // The standalone window's size; the pieces a host embeds fill what the host gives them.
            if (m_parts == DECK_PART_ALL)
                m->result = {WINDOW_WIDTH, WINDOW_HEIGHT};
            return;
        }
        // The mobile size is built from the natural sizes of the pieces. A part that was not asked
        // for adds nothing, so a frame with neither heroes nor professions reports zero.
        Vec2 size = {0, 0};
        if (m_parts & DECK_PART_HEROES)
        {
            const Vec2 chooser = FrameMeasureUnbounded(Child(DECK_CHILD_HEROES));
            const Vec2 panel = FrameMeasureUnbounded(Child(DECK_CHILD_PANEL));
            size = {chooser.x + panel.x + GAP_CHOOSER, chooser.y};
        }
        if (m_parts & DECK_PART_PROFESSION)
        {
            // The 16 is the sum of the gaps Arrange puts in this row: GAP_MENU 1, GAP_CAPTION 10
            // and GAP_LIST 5. Changing one of those constants means changing this number too.
            float w = 16, h = 0;
            for (const uint32_t code : {DECK_CHILD_TEMPLATES, DECK_CHILD_CAPTION, DECK_CHILD_PROFESSION})
            {
                const Vec2 s = FrameMeasureUnbounded(Child(code));
                w += s.x;
                h = std::max(h, s.y);
            }
            size = {std::max(size.x, w), std::max(size.y, h)};
        }
        m->result = size;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Tests the id first, so a piece that was never created counts as hidden and callers need no
    // check of their own.
    static bool Shown(unsigned frame) { return frame && FrameIsShown(frame); }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.notifyId != NOTIFY_SELECTION)
            return;
        if (n.childCode == DECK_CHILD_PROFESSION)
        {
            const unsigned list = Child(DECK_CHILD_PROFESSION);
            // An index at or past the item count means no row is selected. Without an agent there
            // is nobody to send the change for, so both cases end here.
            const uint32_t index = CtlDropListGetSelection(list);
            if (index >= CtlDropListGetItemCount(list) || !m_agent)
                return;
            // The list follows the server's answer (0x1000004E), never the click itself.
            DeckWorldGet().sendProfession(m_agent, (uint32_t)CtlDropListGetItemValue(list, index));
        }
        else if (n.childCode == DECK_CHILD_HEROES)
            SetAgent(ChosenHero());
    }

    // The hero chooser: the controlled character, then the heroes in the hero table's order.
    void FillHeroes()
    {
        const unsigned chooser = Child(DECK_CHILD_HEROES);
        FrameSendMsg(chooser, 86, 0, 0);
        const DeckWorld& w = DeckWorldGet();
        // Row 0 is the controlled character and row i asks for hero i - 1. Empty entries are
        // skipped, so a row's position does not give the hero's index: with hero 0 missing, hero 1
        // stands in row 1. The agent is therefore stored as the item's value, and lookups go by
        // that value.
        for (unsigned i = 0; i <= HERO_ROWS; ++i)
        {
            const uint32_t agent = i == 0 ? w.controlled() : w.heroAgent(i - 1);
            if (!agent)
                continue;
            // An agent whose name is not known is still added, with the empty text, so it can be
            // chosen.
            const uint16_t* name = w.name(agent);
            CtlDropListAddItem(chooser, name ? name : TextEncodeString(DECK_TEXT_EMPTY_TEXT), agent);
        }
    }

    void SelectHero(uint32_t agent)
    {
        // Looks for the row by its agent value and stops at the first match. Without a match no
        // message is sent and the chooser keeps its selection.
        const unsigned chooser = Child(DECK_CHILD_HEROES);
        for (uint32_t i = 0; i < CtlDropListGetItemCount(chooser); ++i)
            if (CtlDropListGetItemValue(chooser, i) == agent)
            {
                FrameSendMsg(chooser, 95, i, 0);
                return;
            }
    }

    // Gives the selected row's agent, else the first row's, else 0 for an empty chooser. Callers
    // can pass the result straight to SetAgent, which accepts 0 as no agent.
    uint32_t ChosenHero() const
    {
        const unsigned chooser = Child(DECK_CHILD_HEROES);
        const uint32_t index = CtlDropListGetSelection(chooser);
        if (index < CtlDropListGetItemCount(chooser))
            return (uint32_t)CtlDropListGetItemValue(chooser, index);
        return CtlDropListGetItemCount(chooser) ? (uint32_t)CtlDropListGetItemValue(chooser, 0) : 0;
    }

    void SetAgent(uint32_t agent)
    {
        // This early return makes repeated calls cheap and keeps frames that follow each other's
        // broadcasts from answering without end.
        if (agent == m_agent)
            return;
        // Stored before anything is sent, because Professions reads m_agent and another frame may
        // query it or broadcast back while the messages below are still going out.
        m_agent = agent;
        // Pieces that were not created are skipped, so the same code serves the whole window and a
        // frame with a few parts.
        for (const uint32_t code : {DECK_CHILD_ATTRIBS, DECK_CHILD_SKILLS})
            if (const unsigned child = Child(code))
                FrameSendMsg(child, DECK_MSG_SET_AGENT, agent, 0);
        if (const unsigned menu = Child(DECK_CHILD_TEMPLATES))
            FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_AGENT, agent, 0);
        Professions();
        // A frame that holds only some of the parts leaves its title alone; the title belongs to
        // the full window.
        if (m_parts == DECK_PART_ALL)
        {
            const DeckWorld& w = DeckWorldGet();
            const uint32_t title = w.chapter5() ? DECK_TEXT_TITLE_CH5 : DECK_TEXT_TITLE;
            const uint16_t* name = agent ? w.name(agent) : nullptr;
            // The name joins the title only while the chooser can be seen. In chapter 5 the
            // chooser is hidden, so the title stands alone there.
            if (Shown(Child(DECK_CHILD_HEROES)) && name)
            {
                // The title goes into the second text as a coded parameter, so it is encoded into
                // a local array that lives until that encoding is done.
                TArray<uint16_t> first;
                TextEncodeIntoNoArgs(&first, title);
                FrameSetTitle(m_frameId, TextEncodeStringArgs(DECK_TEXT_TITLE_NAME, TEXT_PARAM_CODED_FIRST, first.Ptr(),
                                                              TEXT_PARAM_CODED_FIRST + 1, name, 0u));
            }
            else
                FrameSetTitle(m_frameId, TextEncodeString(title));
        }
        // Sent last, when this frame's own pieces already show the new agent.
        FrameBroadcastMsg(DECK_MSG_AGENT, agent, 0);
    }

    // The secondary-profession rows of the agent; an agent the window cannot show leaves the list
    // empty and disabled.
    void Professions()
    {
        const unsigned list = Child(DECK_CHILD_PROFESSION);
        if (!list)
            return;
        FrameSendMsg(list, 86, 0, 0);
        const DeckWorld& w = DeckWorldGet();
        // The missing build is only logged. The steps below still run and leave the control in a
        // settled state for that agent.
        if (m_agent && !DeckAgentShowable(m_agent))
            LogMsg(LOG_ERROR, "DeckBuilder: agent %u has no build to show yet", m_agent);
        const std::vector<uint32_t> rows = DeckProfessionRows(m_agent);
        // With no rows there is no pair to build, so both professions count as 0 and the agent is
        // not asked for them.
        const uint32_t primary = rows.empty() ? 0 : w.primary(m_agent);
        const uint32_t secondary = rows.empty() ? 0 : w.secondary(m_agent);
        const bool hero = w.heroIndex(m_agent) >= 0;
        for (const uint32_t p : rows)
        {
            TArray<uint16_t> row;
            // A row value of 0 stands for no secondary profession and shows the primary's name
            // alone; other values show the pair. For primary 1 and rows 0 and 2, the first row
            // names profession 1 and the second names 1 and 2.
            if (p)
            {
                TArray<uint16_t> first, second;
                TextEncodeIntoNoArgs(&first, ConstCharGetProfessionName(primary));
                TextEncodeIntoNoArgs(&second, ConstCharGetProfessionName(p));
                TextEncodeInto(&row, DECK_TEXT_PAIR, TEXT_PARAM_CODED_FIRST, first.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                               second.Ptr(), 0u);
            }
            else
                TextEncodeIntoNoArgs(&row, primary ? ConstCharGetProfessionName(primary) : DECK_TEXT_EMPTY_TEXT);
            // Points into row, which lives for one pass of the loop, so the item must be added
            // before the pass ends. A hero's row wraps the same text in one of two hero texts.
            const uint16_t* text = row.Ptr();
            if (hero)
                text = TextEncodeStringArgs(w.heroFlag(m_agent) ? DECK_TEXT_HERO_ROW_FLAG : DECK_TEXT_HERO_ROW,
                                            TEXT_PARAM_CODED_FIRST, row.Ptr(), 0u);
            CtlDropListAddItem(list, text, p);
        }
        // Searches from the last row back. The test comes before the decrement, so three items
        // visit 2, 1, 0 and an empty list visits none, without the unsigned index wrapping. The
        // item value is compared, not the position, because a row need not stand at its
        // profession's number.
        for (uint32_t i = CtlDropListGetItemCount(list); i-- > 0;)
            if (CtlDropListGetItemValue(list, i) == secondary)
            {
                FrameSendMsg(list, 95, i, 0);
                break;
            }
        FrameEnable(list, DeckProfessionListEnabled(rows.size(), w.map()));
    }

    void Arrange(const FrameMsgLayout& l)
    {
        // top is the upper edge of the space still free and left its left edge. Each block below
        // takes its piece and moves one of them, so the order of the blocks is the order on
        // screen.
        float top = l.clientHeight, left = 0;
        const unsigned chooser = Child(DECK_CHILD_HEROES), panel = Child(DECK_CHILD_PANEL);
        for (const unsigned frame : {chooser, panel})
        {
            if (!Shown(frame))
                continue;
            if (m_mobile)
            {
                // On mobile the hero pieces are columns of full height and use up width; top stays
                // where it was.
                const float w = FrameMeasure(frame, {0, l.clientHeight}).x;
                FrameSetRect(frame, {left, 0}, {w, l.clientHeight});
                left += w + GAP_CHOOSER;
            }
            else
            {
                const float h = FrameMeasure(frame, {l.clientWidth, 0}).y;
                // On the desktop they are full-width rows from the top. In a height of 680, a
                // chooser of 24 goes to y 656 and leaves top at 653; a panel of 40 then goes to y
                // 613 and leaves 610.
                top -= h;
                FrameSetRect(frame, {0, top}, {l.clientWidth, h});
                top -= GAP_CHOOSER;
            }
        }
        const float width = std::max(l.clientWidth - left, 0.0f);
        const unsigned menu = Child(DECK_CHILD_TEMPLATES), caption = Child(DECK_CHILD_CAPTION), list = Child(DECK_CHILD_PROFESSION);
        if (Shown(menu) || Shown(caption) || Shown(list))
        {
            const Vec2 menuSize = Shown(menu) ? FrameMeasureUnbounded(menu) : Vec2{0, 0};
            const Vec2 captionSize = Shown(caption) ? FrameMeasureUnbounded(caption) : Vec2{0, 0};
            // A hidden piece counts as zero wide, but its gap stays. With left 0, a menu 20 wide
            // and a caption 80 wide, the caption starts at 1 + 20 + 10 = 31 and the list at 31 +
            // 80 + 5 = 116, leaving it 484 of a width of 600.
            float x = left + GAP_MENU + menuSize.x + GAP_CAPTION;
            const float captionX = x;
            x += captionSize.x + GAP_LIST;
            const float listWidth = std::max(left + width - x, MIN_LIST_WIDTH);
            const float listHeight = Shown(list) ? FrameMeasure(list, {listWidth, 0}).y : 0;
            // The tallest piece sets the row's height and the others are centred in it: a menu of
            // 16 in a row of 24 is raised by 4.
            const float row = std::max({menuSize.y, captionSize.y, listHeight});
            top -= row;
            if (Shown(menu))
                FrameSetRect(menu, {left + GAP_MENU, top + (row - menuSize.y) / 2}, menuSize);
            if (Shown(caption))
                FrameSetRect(caption, {captionX, top + (row - captionSize.y) / 2}, captionSize);
            if (Shown(list))
                FrameSetRect(list, {x, top + (row - listHeight) / 2}, {listWidth, listHeight});
        }
        if (const unsigned attribs = Child(DECK_CHILD_ATTRIBS); Shown(attribs))
        {
            const float h = FrameMeasure(attribs, {width, 0}).y;
            top -= h;
            FrameSetRect(attribs, {left, top}, {width, h});
            top -= GAP_ATTRIBS;
        }
        // The skills come last because they take what is left, from the bottom edge up to top.
        // When the pieces above have used all the height, the maximum keeps theirs at 0 instead of
        // a negative size.
        if (const unsigned skills = Child(DECK_CHILD_SKILLS); Shown(skills))
            FrameSetRect(skills, {left, 0}, {width, std::max(top, 0.0f)});
    }

    // An m_agent of 0 means no agent. m_parts holds the DECK_PART bits the frame was created with,
    // and its being exactly DECK_PART_ALL marks the standalone window.
    uint32_t m_agent = 0, m_parts = 0;
    bool m_mobile = false;
};

} // namespace

uintptr_t GmDeckBuilderProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CDeckBuilder::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmAttribPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAttribPanel::FrameProc(hdr, wparam, lparam);
}
