// The skill card: icon, name, tag line, stat icons and the description of one skill.
#include "Vy/Ui/SkillList/GmCtlSkList.h"
#include "Vy/Ui/SkillList/SkListLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/GmCtlSkStat.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/GameView/GmSkill.h"

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

namespace skcard
{

// Shows one skill for one agent: the children are made once, then SetSkill, SetFlags and the agent
// message store new state and bring the children in line with it. Refresh is the common end of
// these paths and rewrites the description, the name and the tag from the stored skill, agent and
// flags, so state has to be stored before it is called. Stat icons are the exception, being
// destroyed and rebuilt for a new skill. Broadcasts about attributes, titles and preferences lead
// to Refresh when they concern what is shown, and a mouse press can start a drag once the parent
// allows it.
enum : uint32_t
{
    TEXT_EMPTY = 1,
    DESC_STYLES = 0x20000,
    NAME_STYLES = 0x80000,
    NAME_TEXT_STYLE = 8,
    TAG_STYLES = 0x88000,
    TAG_TEXT_STYLE = 2,
    PREF_CONCISE = 50,
};
constexpr const char16_t* FORM_TAG = u"GmCtlSkList-Description-Tag";
constexpr const char16_t* FORM_NO_TAG = u"GmCtlSkList-Description-NoTag";

class CGmSkCard : public CtlInstance<CGmSkCard>
{
public:
    void OnCreate(uintptr_t)
    {
        if (const unsigned icon = FrameCreate(m_frameId, 0, GM_SKCARD_CHILD_ICON, GmCtlSkImageProc, 0, u"ImgIcon"))
            FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        // The description sits in a scrolling view whose page is the multi-line text; Refresh
        // therefore writes to the page, not to this child.
        const CtlViewCreate page = {0, CtlTextMlProc, 0};
        FrameCreate(m_frameId, DESC_STYLES, GM_SKCARD_CHILD_DESCRIPTION, UiCtlViewFrameProc, (uintptr_t)&page,
                    u"TxtDesc");
        if (const unsigned name =
                FrameCreate(m_frameId, NAME_STYLES, GM_SKCARD_CHILD_NAME, UiCtlTextFrameProc, 0, u"TxtName"))
            FrameSetTextStyle(name, NAME_TEXT_STYLE);
        if (const unsigned tag = FrameCreate(m_frameId, TAG_STYLES, GM_SKCARD_CHILD_TAG, UiCtlTextFrameProc, 0, u"TxtTag"))
        {
            FrameSetTextStyle(tag, TAG_TEXT_STYLE);
            // Hidden tag and form without tag match m_tagShown, which starts false; Refresh
            // switches both only when that flag changes.
            FrameShow(tag, false);
        }
        FrameApplyForm(m_frameId, FORM_NO_TAG);
        for (const uint32_t msg : {(uint32_t)CHAR_MSG_ATTRIB_CHANGED, (uint32_t)CHAR_MSG_TITLE, PREF_MSG_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
        // Fills the name and description for skill 0, so the card starts out empty rather than
        // unset.
        Refresh();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case GM_SKCARD_MSG_SET_AGENT:
                // Setting the same agent again is skipped, which saves building the description
                // anew.
                if ((uint32_t)wparam != m_agent)
                {
                    m_agent = (uint32_t)wparam;
                    Refresh();
                }
                break;
            case GM_SKCARD_MSG_SET_FLAGS: SetFlags((uint32_t)wparam); break;
            case GM_SKCARD_MSG_SET_SKILL: SetSkill((uint32_t)wparam); break;
            // Mouse, drag and broadcast cases return false, so the message is not marked as
            // handled; the card's own messages end in result 0 and true.
            case FRAME_MSG_MOUSE_DOWN: DragStart(*(const FrameMouseMsg*)wparam); return false;
            case FRAME_MSG_DRAG_END: FrameDestroyDragFrame(); return false;
            case CHAR_MSG_ATTRIB_CHANGED:
            {
                // {agent, the attribute record whose first word is the attribute}
                const uintptr_t* words = (const uintptr_t*)wparam;
                // The tests run from left to right and guard the reads: no skill, no data, another
                // agent or a null record stops before the attribute is read and compared with the
                // skill's own.
                if (m_skill && words && words[0] == m_agent && words[1] &&
                    *(const uint32_t*)words[1] == ConstSkillGetData(m_skill)->attribute)
                    Refresh();
                return false;
            }
            case CHAR_MSG_TITLE:
                // Skills tied to a title are redrawn when that title changes; the others ignore
                // the message.
                if (m_skill && (uint32_t)wparam == ConstSkillGetData(m_skill)->title)
                    Refresh();
                return false;
            case PREF_MSG_FLAG_CHANGED:
                if (wparam == PREF_CONCISE)
                    Refresh();
                return false;
            default: return false;
        }
        *result = 0;
        return true;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void SetFlags(uint32_t flags)
    {
        // Other bits are dropped first, so a change in them alone does not count as a change.
        flags &= GM_SKLIST_FLAG_DESATURATED | GM_SKLIST_FLAG_MARK_A | GM_SKLIST_FLAG_MARK_B;
        if (flags == m_flags)
            return;
        // The exclusive or leaves the bits that differ. Going from MARK_A to MARK_A with
        // DESATURATED leaves DESATURATED, so the icon gets a message and the texts stay untouched.
        const uint32_t changed = flags ^ m_flags;
        m_flags = flags;
        if (changed & GM_SKLIST_FLAG_DESATURATED)
            FrameSendMsg(Child(GM_SKCARD_CHILD_ICON), GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                         flags & GM_SKLIST_FLAG_DESATURATED, 0);
        if (changed & (GM_SKLIST_FLAG_MARK_A | GM_SKLIST_FLAG_MARK_B))
            Refresh();
    }

    void SetSkill(uint32_t skill)
    {
        if (skill == m_skill)
            return;
        ASSERT_TEXT(skill < SKILLS, "skillId < SKILLS");
        // Stored before the rest because Stat and Refresh both read m_skill.
        m_skill = skill;
        const unsigned icon = Child(GM_SKCARD_CHILD_ICON);
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
        // A skill that is not available is dimmed; skill 0 is not, since there is nothing to dim.
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SHOW_DIMMED, skill && !GmSkIsAvailable(skill) ? 1 : 0, 0);
        // The old stat icons go first, as the new skill may lack some of them and their child
        // codes are used again. The loop needs the stat codes to run without a gap from COST to
        // UPKEEP.
        for (uint32_t code = GM_SKCARD_CHILD_UPKEEP; code >= GM_SKCARD_CHILD_COST; --code)
            if (const unsigned stat = Child(code))
                FrameDestroy(stat);
        if (skill)
        {
            const GmSkStats stats = GmSkStatsOf(*ConstSkillGetData(skill));
            Stat(GM_SKCARD_CHILD_COST, stats.cost, u"SkillStat2");
            Stat(GM_SKCARD_CHILD_ACTIVATION, stats.activation, u"SkillStat3");
            Stat(GM_SKCARD_CHILD_RECHARGE, stats.recharge, u"SkillStat4");
            Stat(GM_SKCARD_CHILD_UPKEEP, stats.upkeep, u"SkillStat1");
        }
        Refresh();
        // A new skill is read from the top, even if the last description was scrolled down.
        CtlViewSetScrollBar3Pos(Child(GM_SKCARD_CHILD_DESCRIPTION), 0);
    }

    void Stat(uint32_t code, uint32_t type, const char16_t* name)
    {
        // A stat the skill does not have gets no child at all, which is why SetSkill checks for
        // each one before destroying it.
        if (type == GM_SKSTAT_NONE)
            return;
        const GmSkStatCreate create = {m_skill, type};
        FrameCreate(m_frameId, 0, code, GmCtlSkStatProc, (uintptr_t)&create, name);
    }

    void Refresh()
    {
        if (const unsigned view = Child(GM_SKCARD_CHILD_DESCRIPTION))
            if (const unsigned page = CtlViewGetPageFrame(view))
                CtlTextMlSetCodedText(page, GmSkCardDescription(m_skill, m_agent));
        CtlTextSetCodedText(Child(GM_SKCARD_CHILD_NAME),
                            TextEncodeString(m_skill ? ConstSkillGetData(m_skill)->name : TEXT_EMPTY));
        uint32_t tag = 0;
        // MARK_A wins when both marks are set, as there is room for one tag.
        if (m_flags & GM_SKLIST_FLAG_MARK_A)
            tag = GM_SKENTRY_TEXT_MARK_A;
        else if (m_flags & GM_SKLIST_FLAG_MARK_B)
            tag = GM_SKENTRY_TEXT_MARK_B;
        const unsigned tagFrame = Child(GM_SKCARD_CHILD_TAG);
        // Without a tag the old text stays in place, because the frame is hidden just below.
        if (tag)
            CtlTextSetCodedText(tagFrame, TextEncodeString(tag));
        // Changing from one mark to the other replaces the text but needs no new form, so the form
        // is applied only when the tag appears or goes.
        if ((tag != 0) != m_tagShown)
        {
            m_tagShown = tag != 0;
            FrameShow(tagFrame, m_tagShown);
            FrameApplyForm(m_frameId, m_tagShown ? FORM_TAG : FORM_NO_TAG);
        }
    }

    void DragStart(const FrameMouseMsg& mouse)
    {
        // Dragging needs a skill and mouse button 0.
        if (!m_skill || mouse.button != 0)
            return;
        // The parent answers by writing through the pointer; if nobody answers, the value stays 0
        // and no drag starts.
        uint32_t allowed = 0;
        FrameNotifyParent(m_frameId, GM_SKCARD_NOTIFY_DRAG_ALLOWED, 0, (uintptr_t)&allowed);
        // The parent's handler may have destroyed this card, so the frame is checked before it is
        // used again.
        if (!allowed || !FrameIsValid(m_frameId))
            return;
        // The size used unless the parent writes another one.
        Vec2 size = {56, 56};
        FrameNotifyParent(m_frameId, GM_SKCARD_NOTIFY_DRAG_SIZE, 0, (uintptr_t)&size);
        SkListStartDrag(m_frameId, m_skill, m_agent, mouse.button, size, nullptr);
    }

    uint32_t m_skill = 0, m_flags = 0, m_agent = 0;
    bool m_tagShown = false;
};

} // namespace skcard

// Picks one of three texts: the empty one for skill 0, the description at the agent's own
// attribute rank when an agent is given, and otherwise the one covering a range of ranks.
const uint16_t* GmSkCardDescription(uint32_t skillId, uint32_t agentId)
{
    if (!skillId)
        return TextEncodeString(skcard::TEXT_EMPTY);
    if (agentId)
        return GmSkGetDescriptionAt(skillId, GmSkGetAttributeRank(skillId, agentId));
    return GmSkGetDescriptionRange(skillId);
}

uintptr_t GmCtlSkCardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return skcard::CGmSkCard::FrameProc(hdr, wparam, lparam);
}
