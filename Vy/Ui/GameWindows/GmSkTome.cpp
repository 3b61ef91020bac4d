// The skill tome window.
#include "Vy/Ui/GameWindows/GmSkOffer.h"
#include "Vy/Ui/GameWindows/GmSkOfferList.h"
#include "Vy/Ui/GameWindows/GmWindow.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <algorithm>

namespace
{

// Shows a window that lists the unlocked skills a tome can teach and sends the chosen one with the
// tome's item. Creation copies the item, profession and elite kind out of the caller's record,
// builds the child controls and fills the list; those three values then stay fixed. Skill messages
// refill the list, and each refill or selection change decides again whether the Use button is
// enabled. The window closes on Use, on Cancel, when its item is removed, or when the controlled
// character no longer has the tome's profession.
constexpr uint32_t TOME_TEXT_USE = 58763, TOME_TEXT_CANCEL = 24, TOME_TEXT_INFO = 58764;
constexpr uint32_t TOME_TEXT_ELITE = 58898, TOME_TEXT_PLAIN = 58899;
constexpr uint32_t TOME_BUTTON_STYLES = 0x40100, TOME_INFO_STYLES = 0x100;
constexpr uint32_t TOME_NOTIFY_CLICKED = 7;
constexpr uint32_t TOME_LIST_KIND = 2;
constexpr uint32_t TOME_SKILL_FLAG_ELITE = 0x4;
constexpr float TOME_BUTTON_MIN_WIDTH = 100;

class CSkillTomeWindow : public CGmWindow<CSkillTomeWindow>
{
public:
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = GM_SKOFFER_DIALOG_SIZE; }

    // The createParam points to a GmSkTomeRecord. Its values are copied into members, so the
    // record isn't read again after creation. A null record, an item of 0 or a profession outside
    // the table ends creation before any child control exists.
    void OnCreate(uintptr_t createParam)
    {
        const GmSkTomeRecord* record = (const GmSkTomeRecord*)createParam;
        if (!record || !record->item)
            return CloseAtNextTick("SkillTome: a window without its tome closes");
        // Checked before the profession is used for the name lookup and for filtering skills.
        if (record->profession >= CHAR_PROFESSION_COUNT)
            return CloseAtNextTick("SkillTome: the tome's profession is past the table");
        m_item = record->item;
        m_profession = record->profession;
        m_elite = record->elite != 0;
        UiCtlBtnCreate(m_frameId, TOME_BUTTON_STYLES, GM_SKTOME_CHILD_USE, TOME_TEXT_USE, nullptr);
        UiCtlBtnCreate(m_frameId, TOME_BUTTON_STYLES, GM_SKTOME_CHILD_CANCEL, TOME_TEXT_CANCEL, nullptr);
        const unsigned skills = FrameCreate(m_frameId, 0, GM_SKTOME_CHILD_SKILLS, GmCtlSkListProc, 0, nullptr);
        FrameSendMsg(skills, GM_SKLIST_MSG_SET_REBUILD, (uintptr_t)-3, 0);
        FrameSendMsg(skills, GM_SKLIST_MSG_SET_USER, GmSkOfferGetWorld().controlled(), 0);
        FrameSendMsg(skills, GM_SKLIST_MSG_SET_PREF_TYPE, TOME_LIST_KIND, 0);
        // The heading is a coded text with another coded text as its argument: the profession's
        // name goes into the elite or the plain sentence.
        FrameSendMsg(skills, GM_SKLIST_MSG_SET_TEXT,
                     (uintptr_t)TextEncodeStringArgs(m_elite ? TOME_TEXT_ELITE : TOME_TEXT_PLAIN, TEXT_PARAM_CODED_FIRST,
                                                     TextEncodeString(ConstCharGetProfessionName(m_profession)), 0),
                     0);
        // A local struct passed by address, so it holds only for the duration of this creation
        // call.
        const CtlTextMlCreateParam info = {TextEncodeString(TOME_TEXT_INFO)};
        FrameCreate(m_frameId, TOME_INFO_STYLES, GM_SKTOME_CHILD_INFO, CtlTextMlProc, (uintptr_t)&info, nullptr);
        UpdateUse();
        // Needs the list child and the three members, so it comes after both are set up.
        Fill();
        for (const uint32_t msg : {(uint32_t)CHAR_MSG_PROFESSIONS, (uint32_t)CHAR_MSG_SKILL_COPY_ADDED,
                                   (uint32_t)CHAR_MSG_SKILL_COPY_REMOVED, (uint32_t)CHAR_MSG_SKILLS_OWNED,
                                   (uint32_t)ACCOUNT_MSG_SKILL_SET, (uint32_t)ACCOUNT_MSG_SKILL_ALL, (uint32_t)ITEM_MSG_REMOVE})
            FrameRegisterMsg(m_frameId, msg);
    }

    // Skill and account changes all lead to a full refill instead of an edit of single rows, so
    // the list can't drift from the unlocked set.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case CHAR_MSG_PROFESSIONS:
                if (wparam)
                {
                    const uint32_t* w = (const uint32_t*)wparam;
                    // Word 0 is the character, words 1 and 2 its two professions. One match is
                    // enough to keep the window: a tome of profession 3 stays open for the pair 5
                    // and 3, and closes for 5 and 1.
                    if (w[0] == GmSkOfferGetWorld().controlled() && w[1] != m_profession && w[2] != m_profession)
                        FrameDestroy(m_frameId);
                }
                return false;
            case ITEM_MSG_REMOVE:
                if (wparam && ((const uint32_t*)wparam)[1] == m_item)
                    FrameDestroy(m_frameId);
                return false;
            case CHAR_MSG_SKILL_COPY_ADDED:
            case CHAR_MSG_SKILL_COPY_REMOVED:
            case CHAR_MSG_SKILLS_OWNED:
            case ACCOUNT_MSG_SKILL_SET:
            case ACCOUNT_MSG_SKILL_ALL: Fill(); return false;
            default: return CGmWindow::OnMessage(hdr, wparam, lparam, result);
        }
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // Tested before the click filter, because a selection change carries its own notify id and
        // would be dropped by the next branch.
        if (n.childCode == GM_SKTOME_CHILD_SKILLS && n.notifyId == GM_SKLIST_NOTIFY_SELECTION)
            UpdateUse();
        else if (n.notifyId != TOME_NOTIFY_CLICKED)
            return;
        else if (n.childCode == GM_SKTOME_CHILD_CANCEL)
            FrameDestroy(m_frameId);
        else if (n.childCode == GM_SKTOME_CHILD_USE)
        {
            // The selection is read again at the click instead of being remembered from the last
            // UpdateUse.
            const GmSkListEntry selection = GmSkOfferSelection(FrameGetChild(m_frameId, GM_SKTOME_CHILD_SKILLS));
            if (!Usable(selection))
                return; // the button is disabled then
            const GmSkOfferWorld& world = GmSkOfferGetWorld();
            // The item is asked for once more just before sending. Whether or not it is still
            // valid, the window closes afterwards.
            if (world.itemValid(m_item))
                world.useTome(m_item, selection.skillId);
            else
                LogMsg(LOG_ERROR, "SkillTome: tome %u is gone; nothing sent", m_item);
            FrameDestroy(m_frameId);
        }
    }

    // The buttons at the bottom right, the information text at the top, half a line apart, the
    // skill list between them.
    void Arrange(const FrameMsgLayout& l)
    {
        // The vertical axis runs upwards: 0 is the bottom edge and clientHeight the top. With a
        // height of 300, buttons 20 high, a text 40 high and e at 12, the list runs from 26 to
        // 254.
        const float e = FrameGetTextHeight(m_frameId);
        float right = l.clientWidth, bottom = 0, top = l.clientHeight, rowHeight = 0;
        for (const uint32_t code : {GM_SKTOME_CHILD_CANCEL, GM_SKTOME_CHILD_USE})
            if (const unsigned button = FrameGetChild(m_frameId, code))
            {
                const Vec2 s = FrameMeasureUnbounded(button);
                // Cancel is placed first and so ends up rightmost. In a width of 400, a Cancel
                // measuring 80 is widened to 100 and starts at 300; a Use measuring 130 then
                // starts at 170.
                const float w = std::max(s.x, TOME_BUTTON_MIN_WIDTH);
                right -= w;
                FrameSetRect(button, {right, 0}, {w, s.y});
                rowHeight = std::max(rowHeight, s.y);
            }
        bottom += rowHeight;
        if (const unsigned info = FrameGetChild(m_frameId, GM_SKTOME_CHILD_INFO))
        {
            const float h = FrameMeasure(info, {l.clientWidth, 0}).y;
            top -= h;
            FrameSetRect(info, {0, top}, {l.clientWidth, h});
        }
        top -= e / 2;
        bottom += e / 2;
        // A window too low for all three parts gives the list a height of 0, not a negative one.
        if (const unsigned skills = FrameGetChild(m_frameId, GM_SKTOME_CHILD_SKILLS))
            FrameSetRect(skills, {0, bottom}, {l.clientWidth, std::max(top - bottom, 0.0f)});
    }

private:
    // Skill id 0 means nothing is selected. OnNotify and UpdateUse share this test, so the
    // button's state and the click follow the same rule.
    static bool Usable(const GmSkListEntry& selection)
    {
        return selection.skillId && !(selection.flags & GM_SKLIST_FLAG_MARK_A);
    }

    void UpdateUse()
    {
        const GmSkListEntry selection = GmSkOfferSelection(FrameGetChild(m_frameId, GM_SKTOME_CHILD_SKILLS));
        FrameEnable(FrameGetChild(m_frameId, GM_SKTOME_CHILD_USE), Usable(selection));
    }

    // The account's unlocked skills of the tome's profession and kind, the selection kept.
    void Fill()
    {
        const unsigned skills = FrameGetChild(m_frameId, GM_SKTOME_CHILD_SKILLS);
        // Read before the list is cleared, so that the same skill can be selected again at the
        // end.
        const uint32_t selected = GmSkOfferSelection(skills).skillId;
        FrameSendMsg(skills, GM_SKLIST_MSG_CLEAR, 0, 0);
        const std::vector<uint32_t>* unlocked = GmSkOfferGetWorld().unlocked();
        if (!unlocked)
        {
            LogMsg(LOG_ERROR, "SkillTome: no unlocked skills known");
            return;
        }
        // Each word of the set holds 32 skills, so 3 words cover ids below 96. SKILLS caps the
        // range when the set has spare bits.
        const uint32_t end = std::min<uint32_t>((uint32_t)unlocked->size() * 32, SKILLS);
        // Starts at 1 because id 0 stands for no skill.
        for (uint32_t skill = 1; skill < end; ++skill)
        {
            // Skill 37 is bit 5 of word 1.
            if (!(((*unlocked)[skill / 32] >> (skill % 32)) & 1))
                continue;
            const ConstSkillData* data = ConstSkillGetData(skill);
            // The flag test is turned into a bool first, so that it compares correctly with
            // m_elite; the raw masked value would be 4, not 1.
            if (data && data->profession == m_profession && ((data->flags & TOME_SKILL_FLAG_ELITE) != 0) == m_elite)
                GmSkOfferAdd(skills, skill);
        }
        if (selected)
            FrameSendMsg(skills, GM_SKLIST_MSG_SELECT, selected, 0);
        // Runs after the reselection, so the button follows the final state of the list.
        UpdateUse();
    }

    uint32_t m_item = 0, m_profession = 0;
    bool m_elite = false;
};

} // namespace

uintptr_t GmSkillTomeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CSkillTomeWindow::FrameProc(hdr, wparam, lparam);
}
