// The skill deck panel and its summary page.
#include "Vy/Ui/Deck/DeckLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include <algorithm>

namespace
{

constexpr uint32_t CHAR_MSG_ATTRIB_CHANGED = 0x10000030; // {agent, attribute}
constexpr uint32_t CHAR_MSG_DESCRIPTIONS = 0x10000065;
constexpr uint32_t BAR_STYLES = 0x11100, LIST_STYLES = 0x1100, NOTICE_STYLES = 0x24100;
constexpr uint32_t LIST_KIND_DECK = 1;
constexpr float GAP_OVER_BAR = 2, GAP_SUMMARY = 4, TOGGLE_RAISE = 2;
constexpr uint32_t DECK_MAP_NOTICE_LINES = 2;
constexpr int32_t OVER_DEPTH = 1; // the toggle and the notices stand over the bar and the list

// Read afresh at each call and not kept in a member, so the panel has no second copy that could
// fall behind the preference.
uint32_t IPref(unsigned flag)
{
    return DeckWorldGet().prefFlag(flag);
}

// The saved list selection of an agent: word 0 the controlled character, 1-7 the heroes.
uint32_t* ISavedSelection(uint32_t agent)
{
    // Returns the storage word itself, so the caller can read or write through it. The result is
    // null for no agent and for one that is neither the controlled character nor a hero, so
    // callers must test it.
    const DeckWorld& w = DeckWorldGet();
    if (!agent)
        return nullptr;
    if (agent == w.controlled())
        return w.savedSelection(0);
    const int hero = w.heroIndex(agent);
    // Word 0 belongs to the controlled character, so heroes are moved up by one: hero index 3 uses
    // word 4. A negative index means the agent is no hero.
    return hero >= 0 ? w.savedSelection(1 + (unsigned)hero) : nullptr;
}

// A notice over the panel: a text framed as a tip.
unsigned INotice(unsigned panel, uint32_t code, uint32_t text)
{
    // The caller places the notice and decides when it shows; this helper only builds it at a
    // depth above its neighbours. The frame id is returned for further settings, such as the line
    // limit in MapNotice.
    const unsigned notice = FrameCreate(panel, NOTICE_STYLES, code, CtlTextProc, (uintptr_t)TextEncodeString(text), nullptr);
    FrameAddClass(notice, UiCtlTipFrameProc, 0);
    FrameSetDepth(notice, OVER_DEPTH);
    return notice;
}

// ---- The summary page ---------------------------------------------------------------------------

class CSkillSummary : public CtlInstance<CSkillSummary>
{
public:
    void OnCreate(uintptr_t)
    {
        // A slot's image and text are found later as their base code plus the slot number, so both
        // loops must run over the same range as Refresh, the layout and OnMeasure.
        for (unsigned i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
            FrameCreate(m_frameId, 0, DECK_SUMMARY_CHILD_IMAGE + i, GmCtlSkImageProc, 0, nullptr);
        for (unsigned i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
        {
            const CtlTextMlCreateParam text = {TextEncodeString(DECK_TEXT_EMPTY_TEXT)};
            FrameCreate(m_frameId, 0, DECK_SUMMARY_CHILD_TEXT + i, CtlTextMlProc, (uintptr_t)&text, nullptr);
        }
        // Needs all the images and texts to exist. With no agent yet, it gives each slot the
        // empty-slot text.
        Refresh();
        for (const uint32_t msg : {CHAR_MSG_ATTRIB_CHANGED, (uint32_t)CHAR_MSG_SKILLBAR, CHAR_MSG_DESCRIPTIONS, PREF_MSG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case DECK_MSG_SET_AGENT:
                if (DeckTakeAgent(&m_agent, wparam))
                {
                    Refresh();
                }
                return true;
            case CHAR_MSG_ATTRIB_CHANGED:
            case CHAR_MSG_SKILLBAR:
                // The record's first word is the agent, so changes to other characters do not
                // rebuild the page. An attribute change matters here because the descriptions are
                // made for the agent.
                if (DeckRecordIs(wparam, m_agent))
                    Refresh();
                return false;
            // This message is not matched against an agent: any change to the descriptions
            // rebuilds the page.
            case CHAR_MSG_DESCRIPTIONS: Refresh(); return false;
            case PREF_MSG_CHANGED:
                if (wparam == DECK_PREF_CONCISE)
                    Refresh();
                return false;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // This kind of notification from a slot's text switches back to the deck view.
                // Only the preference is set here; the deck panel hides this page when it hears of
                // the change.
                if (n.childCode >= DECK_SUMMARY_CHILD_TEXT && n.notifyId == 8 && n.wparam == 1)
                    DeckWorldGet().setPrefFlag(DECK_PREF_DECK_VIEW, 1);
                return false;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // Rows are laid from the top edge down, with y counting upward. Each row first
                // lowers top by its height and afterwards by the spacing to the next row.
                float top = l.clientHeight;
                for (unsigned i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
                {
                    const Row row = Measure(i, l.clientWidth);
                    top -= row.height;
                    // Image and text share their upper edge, whichever is taller. For a client
                    // height of 200, an image of 40 and a text of 52, the row's base is y 148: the
                    // image goes to 160 and the text to 148, and both end at 200.
                    FrameSetRect(Child(DECK_SUMMARY_CHILD_IMAGE + i), {0, top + row.height - row.image}, {row.image, row.image});
                    FrameSetRect(Child(DECK_SUMMARY_CHILD_TEXT + i), {row.image + row.gap, top + row.height - row.text},
                                 {std::max(l.clientWidth - row.image - row.gap, 0.0f), row.text});
                    top -= row.spacing;
                }
                return false;
            }
            default: return false;
        }
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        float height = 0;
        for (unsigned i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
        {
            const Row row = Measure(i, m->availableWidth);
            // The last row adds no spacing. Eight rows of 40 with a spacing of 12 need 320 + 84 =
            // 404.
            height += row.height + (i + 1 < CHAR_SKILL_HOTKEYS ? row.spacing : 0);
        }
        m->result = {m->availableWidth, height};
    }

private:
    struct Row
    {
        float image, gap, text, height, spacing;
    };

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // A slot's row: the image a square of three lines and 4, a quarter line before the text.
    Row Measure(unsigned slot, float width) const
    {
        // Both the layout and OnMeasure use this, so the height asked for fits the rows placed.
        // With a line height of 12 the image is 40, the gap 3 and the spacing 12; a width of 243
        // then leaves 200 for the text, whose wrapped height may exceed the image's.
        const float h = FrameGetTextHeight(m_frameId);
        Row row = {3 * h + 4, 0.25f * h, 0, 0, h};
        row.text = FrameMeasure(Child(DECK_SUMMARY_CHILD_TEXT + slot), {std::max(width - row.image - row.gap, 0.0f), 0}).y;
        row.height = std::max(row.image, row.text);
        return row;
    }

    void Refresh()
    {
        const DeckWorld& w = DeckWorldGet();
        const bool chapter5 = w.chapter5();
        for (unsigned i = CHAR_SKILL_HOTKEYS; i-- > 0;)
        {
            // Without an agent, or with an id outside the skill table, the slot counts as empty.
            // The range check comes before the id is used for the image or the skill data.
            uint32_t skill = m_agent ? w.hotKeySkill(m_agent, i) : 0;
            if (skill >= SKILLS)
                skill = 0;
            const unsigned image = Child(DECK_SUMMARY_CHILD_IMAGE + i);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, m_agent, 0);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
            TArray<uint16_t> slot;
            if (const ConstSkillData* data = skill ? ConstSkillGetData(skill) : nullptr)
            {
                // Name and description are encoded on their own, joined into the slot text, and
                // that is wrapped in the summary text below. The arrays keep each inner text alive
                // while the outer one is built.
                TArray<uint16_t> name, description;
                TextEncodeIntoNoArgs(&name, data->name);
                TextAppendCodedInto(&description, GmSkCardDescription(skill, m_agent));
                TextEncodeInto(&slot, DECK_TEXT_SLOT, TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                               description.Ptr(), 0u);
            }
            else
                TextEncodeIntoNoArgs(&slot, chapter5 ? DECK_TEXT_SLOT_EMPTY_CH5 : DECK_TEXT_SLOT_EMPTY);
            CtlTextMlSetCodedText(Child(DECK_SUMMARY_CHILD_TEXT + i),
                                  TextEncodeStringArgs(DECK_TEXT_SUMMARY, TEXT_PARAM_CODED_FIRST, slot.Ptr(), 0u));
        }
        // New texts can have other heights, and the rows below each slot depend on them, so the
        // page must be laid out again.
        FrameRequestLayout(m_frameId);
    }

    uint32_t m_agent = 0;
};

// ---- The deck panel -----------------------------------------------------------------------------

class CSkillDeckPanel : public CtlInstance<CSkillDeckPanel>
{
public:
    // Builds both views at once, the summary and the bar with its list. Later switches only show
    // and hide them, so both stay up to date with the agent whichever one is on screen.
    void OnCreate(uintptr_t)
    {
        const DeckWorld& w = DeckWorldGet();
        const unsigned toggle = FrameCreate(m_frameId, 0, DECK_SKILLS_CHILD_TOGGLE, GmDeckToggleProc, 0, nullptr);
        // The toggle is checked when the summary shows, so it takes the opposite of the deck view
        // flag. The PREF_MSG_CHANGED case uses the same inversion.
        FrameSendMsg(toggle, CTLBTN_MSG_SET_CHECKED, !IPref(DECK_PREF_DECK_VIEW), 0);
        FrameSetDepth(toggle, OVER_DEPTH);
        // The summary scrolls when its eight slots are taller than the panel leaves it.
        const CtlViewCreate summary = {0, GmSkillSummaryProc, 0};
        FrameCreate(m_frameId, 0, DECK_SKILLS_CHILD_SUMMARY, UiCtlViewFrameProc, (uintptr_t)&summary, nullptr);
        FrameCreate(m_frameId, BAR_STYLES, DECK_SKILLS_CHILD_BAR, GmSkBarProc, 0, nullptr);
        const unsigned list = FrameCreate(m_frameId, LIST_STYLES, DECK_SKILLS_CHILD_LIST, GmCtlSkListProc, 0, nullptr);
        FrameSendMsg(list, GM_SKLIST_MSG_SET_PREF_TYPE, LIST_KIND_DECK, 0);
        // Outside a sealed mission m_sealed keeps its zeros. This must be settled before Fill,
        // which hands the record to DeckSkills to choose the list's contents.
        if (w.sealedMission(w.mission()))
        {
            m_sealed.seed = w.prefValue(DECK_PREF_SEED);
            m_sealed.size = w.prefValue(DECK_PREF_SIZE);
            for (unsigned i = 0; i < 5; ++i)
                m_sealed.switches[i] = IPref(DECK_PREF_SWITCH_FIRST + i);
        }
        if (m_sealed.seed)
            w.postChat(TextEncodeString(DECK_TEXT_SEALED));
        // Fill may create the empty notice and MapNotice the map one. MapNotice does not set
        // visibility itself, so Visibility has to run after both.
        Fill();
        MapNotice();
        Visibility();
        for (const uint32_t msg : {(uint32_t)CHAR_MSG_PROFESSIONS, (uint32_t)CHAR_MSG_SKILL_COPY_ADDED, (uint32_t)CHAR_MSG_SKILLBAR,
                                   (uint32_t)CHAR_MSG_SKILLS_OWNED, (uint32_t)CHAR_MSG_SKILL_COPY_REMOVED,
                                   (uint32_t)ACCOUNT_MSG_SKILL_SET, (uint32_t)ACCOUNT_MSG_SKILL_ALL, PREF_MSG_CHANGED,
                                   (uint32_t)CHAR_MSG_SKILL_PREF, (uint32_t)DECK_MSG_SEALED_DECK})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        const DeckWorld& w = DeckWorldGet();
        // Only some messages carry a record in wparam. For CHAR_MSG_SKILL_PREF and
        // PREF_MSG_CHANGED it is a plain value, so words must not be followed in those cases.
        const uint32_t* words = (const uint32_t*)wparam;
        // The two flags choose the source that concerns the agent: the character's own skill
        // messages matter for the controlled character, the account's for a hero. Both are false
        // without an agent.
        const bool mine = m_agent && m_agent == w.controlled();
        const bool hero = m_agent && w.heroIndex(m_agent) >= 0;
        switch (hdr.msgId)
        {
            case DECK_MSG_SET_AGENT: SetAgent((uint32_t)wparam); return true;
            case CHAR_MSG_PROFESSIONS:
                // The agent's professions decide the deck of a hero, and whether any agent shows.
                if (words && words[0] == m_agent)
                    Fill();
                return false;
            case CHAR_MSG_SKILLBAR:
                // A change to the skill bar refills the list in chapter 5 alone; elsewhere the
                // list stays as it is.
                if (words && words[0] == m_agent && w.chapter5())
                    Fill();
                return false;
            case CHAR_MSG_SKILLS_OWNED:
                if (mine)
                    Fill();
                return false;
            case ACCOUNT_MSG_SKILL_ALL:
                if (hero)
                    Fill();
                return false;
            case CHAR_MSG_SKILL_COPY_ADDED:
            case ACCOUNT_MSG_SKILL_SET:
                // Two sources share this case, so the message id picks the flag to test: a skill
                // copy concerns the controlled character, an account skill the heroes.
                if (words && (hdr.msgId == CHAR_MSG_SKILL_COPY_ADDED ? mine : hero))
                    Add(words[0]);
                return false;
            case CHAR_MSG_SKILL_COPY_REMOVED:
                if (words && mine && words[0] && words[0] < SKILLS)
                {
                    // The id goes through DeckSubstitute just as in Add, so the entry taken out is
                    // the one that was put in.
                    const GmSkListEntry entry = {DeckSubstitute(words[0]), 0};
                    FrameSendMsg(Child(DECK_SKILLS_CHILD_LIST), GM_SKLIST_MSG_REMOVE, (uintptr_t)&entry, 0);
                    EmptyNotice();
                }
                return false;
            case CHAR_MSG_SKILL_PREF:
                // Here wparam is the seed itself. The size and the five switches get fixed values,
                // 20 and 1, in place of any earlier settings.
                m_sealed.seed = (uint32_t)wparam;
                m_sealed.size = 20;
                std::fill(std::begin(m_sealed.switches), std::end(m_sealed.switches), 1u);
                Fill();
                return false;
            case DECK_MSG_SEALED_DECK:
                // A message with a record replaces all the sealed settings; one without keeps
                // them. The list is refilled either way.
                if (words)
                    m_sealed = *(const DeckSealed*)words;
                Fill();
                return false;
            case PREF_MSG_CHANGED:
                if (wparam == DECK_PREF_DECK_VIEW)
                {
                    FrameSendMsg(Child(DECK_SKILLS_CHILD_TOGGLE), CTLBTN_MSG_SET_CHECKED, !lparam, 0);
                    // Runs before the layout request, because Arrange looks at which children are
                    // shown to decide what to place.
                    Visibility();
                    FrameRequestLayout(m_frameId);
                }
                return false;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case FRAME_MSG_LAYOUT: Arrange(*(const FrameMsgLayout*)wparam); return false;
            default: return false;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Answers the toggle and the list. A click on the toggle only writes the reversed preference,
    // and the views change when PREF_MSG_CHANGED arrives.
    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == DECK_SKILLS_CHILD_TOGGLE && n.notifyId == CTLBTN_NOTIFY_CLICK)
            DeckWorldGet().setPrefFlag(DECK_PREF_DECK_VIEW, !IPref(DECK_PREF_DECK_VIEW));
        else if (n.childCode != DECK_SKILLS_CHILD_LIST)
            return;
        else if (n.notifyId == GM_SKLIST_NOTIFY_SELECTION && !m_filling)
            SaveSelection(); // the player's choice, not the list emptied for a refill
        else if (n.notifyId == GM_SKLIST_NOTIFY_DRAG_SIZE)
        {
            // The list asks how large a dragged icon should be, and the question goes on to the
            // bar with the same record, so the bar fills in the answer.
            if (!n.lparam)
                return LogMsg(LOG_ERROR, "DeckPanel: a drag without its size record");
            FrameSendMsg(Child(DECK_SKILLS_CHILD_BAR), SKILL_BAR_MSG_GET_ICON_DIMS, 0, n.lparam);
        }
        else if (n.notifyId == GM_SKLIST_NOTIFY_DRAG_ALLOWED && n.lparam && DeckWorldGet().map() == 0)
            *(uint32_t*)n.lparam = 1; // skills move only in an outpost
    }

    void SaveSelection()
    {
        // An agent without a storage word has nothing to save. The entry starts zeroed, so if the
        // list fills in no selection, 0 is saved, which Fill reads as no choice.
        if (uint32_t* saved = ISavedSelection(m_agent))
        {
            GmSkListEntry selection = {};
            FrameSendMsg(Child(DECK_SKILLS_CHILD_LIST), GM_SKLIST_MSG_GET_SELECTION, 0, (uintptr_t)&selection);
            *saved = selection.skillId;
        }
    }

    void SetAgent(uint32_t agent)
    {
        if (agent == m_agent)
            return;
        // Must come before m_agent changes: the storage word is looked up by m_agent, and the list
        // still holds the old agent's selection. Later, the old choice would be saved under the
        // new agent.
        SaveSelection();
        m_agent = agent;
        const DeckWorld& w = DeckWorldGet();
        // The summary child is a scrolling view, so the message goes to the page inside it.
        FrameSendMsg(CtlViewGetPageFrame(Child(DECK_SKILLS_CHILD_SUMMARY)), DECK_MSG_SET_AGENT, agent, 0);
        FrameSendMsg(Child(DECK_SKILLS_CHILD_BAR), SKILL_BAR_MSG_SET_AGENT, agent, 0);
        const unsigned list = Child(DECK_SKILLS_CHILD_LIST);
        FrameSendMsg(list, GM_SKLIST_MSG_SET_USER, agent, 0);
        const uint16_t* name = agent ? w.name(agent) : nullptr;
        FrameSendMsg(list, GM_SKLIST_MSG_SET_TEXT,
                     (uintptr_t)(name ? TextEncodeStringArgs(DECK_TEXT_LIST_TITLE, TEXT_PARAM_CODED_FIRST, name, 0u)
                                      : TextEncodeString(DECK_TEXT_EMPTY_TEXT)),
                     0);
        // Comes after the list has its new user and title. It builds the deck for the new m_agent
        // and brings back that agent's own saved choice.
        Fill();
    }

    void Add(uint32_t skill)
    {
        // Id 0 and ids outside the skill table are dropped, and so are skills for an agent that
        // cannot be shown, whose list Fill keeps disabled.
        if (!skill || skill >= SKILLS || !DeckAgentShowable(m_agent))
            return;
        const GmSkListEntry entry = {DeckSubstitute(skill), 0};
        FrameSendMsg(Child(DECK_SKILLS_CHILD_LIST), GM_SKLIST_MSG_ADD, (uintptr_t)&entry, 0);
        EmptyNotice();
    }

    void Fill()
    {
        const unsigned list = Child(DECK_SKILLS_CHILD_LIST);
        // While this is set, OnNotify does not save selections. Otherwise clearing the list could
        // write an empty choice over the saved one that the end of this method needs.
        m_filling = true;
        FrameSendMsg(list, GM_SKLIST_MSG_CLEAR, 0, 0);
        for (const uint32_t skill : DeckSkills(m_agent, m_sealed))
        {
            const GmSkListEntry entry = {skill, 0};
            FrameSendMsg(list, GM_SKLIST_MSG_ADD, (uintptr_t)&entry, 0);
        }
        m_filling = false;
        // A list with nothing to show (no agent, or one whose data has not arrived) takes no choice.
        FrameEnable(list, DeckAgentShowable(m_agent));
        // Runs when the list has its final contents, so the notice is judged once for the whole
        // refill and not for each entry.
        EmptyNotice();
        if (const uint32_t* saved = ISavedSelection(m_agent); saved && *saved)
            FrameSendMsg(list, GM_SKLIST_MSG_SELECT, *saved, 0);
    }

    void EmptyNotice()
    {
        // Starts as 1, so a list that gives no answer counts as empty. The notice is then created
        // or destroyed only when its state differs, and an unchanged state returns without
        // touching visibility.
        uint32_t empty = 1;
        FrameSendMsg(Child(DECK_SKILLS_CHILD_LIST), GM_SKLIST_MSG_IS_EMPTY, 0, (uintptr_t)&empty);
        const unsigned notice = Child(DECK_SKILLS_CHILD_EMPTY);
        if (empty && !notice)
            INotice(m_frameId, DECK_SKILLS_CHILD_EMPTY, DECK_TEXT_EMPTY);
        else if (!empty && notice)
            FrameDestroy(notice);
        else
            return;
        Visibility();
    }

    void MapNotice()
    {
        const DeckWorld& w = DeckWorldGet();
        const unsigned notice = Child(DECK_SKILLS_CHILD_MAP);
        // The notice exists only when map() is not 0, the opposite of the condition under which
        // OnNotify allows skills to be dragged.
        if (w.map() && !notice)
        {
            // It stands over the bar, so it keeps to the lines the bar's height holds.
            const unsigned map = INotice(m_frameId, DECK_SKILLS_CHILD_MAP, w.chapter5() ? DECK_TEXT_MAP_CH5 : DECK_TEXT_MAP);
            FrameSendMsg(map, CTLTEXT_MSG_SET_LINES, DECK_MAP_NOTICE_LINES, 0);
        }
        else if (!w.map() && notice)
            FrameDestroy(notice);
    }

    void Visibility()
    {
        const bool deck = IPref(DECK_PREF_DECK_VIEW) != 0;
        const unsigned empty = Child(DECK_SKILLS_CHILD_EMPTY);
        FrameShow(Child(DECK_SKILLS_CHILD_SUMMARY), !deck);
        FrameShow(Child(DECK_SKILLS_CHILD_BAR), deck);
        // The list gives way to the empty notice. EmptyNotice calls this right after destroying
        // the notice, which may still be found as a child, so one that is being destroyed no
        // longer counts and the list comes back.
        FrameShow(Child(DECK_SKILLS_CHILD_LIST), deck && !(empty && !FrameIsDestroying(empty)));
        // Both notices belong to the deck view and go away with it; those not created are skipped.
        for (const uint32_t code : {DECK_SKILLS_CHILD_EMPTY, DECK_SKILLS_CHILD_MAP})
            if (const unsigned notice = Child(code))
                FrameShow(notice, deck);
    }

    void Arrange(const FrameMsgLayout& l)
    {
        const unsigned toggle = Child(DECK_SKILLS_CHILD_TOGGLE), bar = Child(DECK_SKILLS_CHILD_BAR);
        const Vec2 toggleSize = FrameMeasureUnbounded(toggle);
        // The height already used, counted from the lower edge. It stays 0 when the bar is hidden,
        // which lets the summary start at the very bottom.
        float bottom = 0;
        if (FrameIsShown(bar))
        {
            // The bar may use the full width and at most half the height. It is measured within
            // those limits and then cut to them, so a bar that asks for more still leaves room for
            // the list.
            Vec2 s = FrameMeasure(bar, {l.clientWidth, l.clientHeight / 2});
            s = {std::min(s.x, l.clientWidth), std::min(s.y, l.clientHeight / 2)};
            const Vec2 at = {(l.clientWidth - s.x) / 2, 0};
            FrameSetRect(bar, at, s);
            if (const unsigned notice = Child(DECK_SKILLS_CHILD_MAP))
                FrameSetRect(notice, at, s);
            // In the deck view the toggle sits centred on the bar's upper edge. With a bar of 50
            // and a toggle of 16, bottom becomes 66.
            FrameSetRect(toggle, {(l.clientWidth - toggleSize.x) / 2, s.y}, toggleSize);
            bottom = s.y + toggleSize.y;
        }
        const unsigned list = Child(DECK_SKILLS_CHILD_LIST), empty = Child(DECK_SKILLS_CHILD_EMPTY);
        if (FrameIsShown(list) || (empty && FrameIsShown(empty)))
        {
            bottom += GAP_OVER_BAR;
            // The list takes the rest of the height, and the empty notice gets the same rectangle
            // because it stands in for the list. In a height of 400 with bottom at 66, the gap of
            // 2 puts them at y 68, 332 high.
            const Vec2 at = {0, bottom}, size = {l.clientWidth, std::max(l.clientHeight - bottom, 0.0f)};
            FrameSetRect(list, at, size);
            if (empty)
                FrameSetRect(empty, at, size);
        }
        if (const unsigned summary = Child(DECK_SKILLS_CHILD_SUMMARY); FrameIsShown(summary))
        {
            // In the summary view the toggle moves to the top and stands 2 over the edge. In a
            // height of 400 a toggle of 16 goes to y 386, and the summary ends 4 below it, at 382.
            const float top = l.clientHeight + TOGGLE_RAISE;
            FrameSetRect(toggle, {(l.clientWidth - toggleSize.x) / 2, top - toggleSize.y}, toggleSize);
            const float summaryTop = top - toggleSize.y - GAP_SUMMARY;
            FrameSetRect(summary, {0, bottom}, {l.clientWidth, std::max(summaryTop - bottom, 0.0f)});
        }
    }

    uint32_t m_agent = 0;
    // Given whole to DeckSkills at each Fill, so a change to it shows in the list only after a
    // refill.
    DeckSealed m_sealed = {};
    bool m_filling = false;
};

} // namespace

uintptr_t GmSkillDeckPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CSkillDeckPanel::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmSkillSummaryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CSkillSummary::FrameProc(hdr, wparam, lparam);
}
