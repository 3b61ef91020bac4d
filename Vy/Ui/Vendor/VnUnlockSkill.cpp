// The skill unlock page (service 16): a row of profession buttons, the chosen profession's
// unlockable skills as the server lists them (the unlocked ones marked), what unlocking the
// selected skill costs, and the unlock request.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace IVnUnlockSkillFile
{

enum : uint32_t
{
    CHILD_SUMMARY = 0,
    CHILD_UNLOCK = 1,
    CHILD_EXIT = 2,
    CHILD_MESSAGE_BOX = 3,
    CHILD_LIST = 4,
    CHILD_POINTS = 5,
    CHILD_COST = 6,
    CHILD_HELP = 7,
    // The profession buttons take ten consecutive codes, and code - CHILD_PROFESSION_FIRST is the
    // index into s_professions. The range and the table must keep the same length.
    CHILD_PROFESSION_FIRST = 8,
    CHILD_PROFESSION_LAST = 17,
};
// In button order, which is not numeric at the end: code 16 stands for profession 10 and code 17
// for profession 9.
constexpr uint32_t s_professions[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
// Valid professions are 0 to 10. 0 has no button and is the fallback when the player's profession
// is unknown.
constexpr uint32_t PROFESSIONS = 11;
constexpr uint32_t TEXT_UNLOCK = 1078, TEXT_EXIT = 967, TEXT_HELP = 1079, TEXT_TITLE = 58902;
// The desaturated flag is what Select and Update test to recognise a skill that is already
// unlocked.
constexpr uint32_t ENTRY_UNLOCKED = GM_SKLIST_FLAG_DESATURATED | GM_SKLIST_FLAG_MARK_B;
constexpr uint32_t LIST_KIND_UNLOCK = 4;
// Used for the cost display and the affordability test; the unlock request carries the skill but
// no price.
constexpr uint32_t COST_SKILL = 1000, COST_ELITE = 3000;
constexpr uint32_t PANEL_INSET = 8;
constexpr float BUTTON_WIDTH_MAX = 100, LIST_MIN_HEIGHT = 250;
constexpr uint32_t PLACE_TOP = 0x114, PLACE_POINTS = 0x118, PLACE_PROFESSION = 0x94, PLACE_BUTTON = 0x89,
                   PLACE_COST = 0x109, PLACE_SUMMARY = 0x121, PLACE_FILL = 0x60;

// Choosing a profession button clears the list and asks the server for that profession's skills.
// The answer arrives as a message and fills the list. Selecting a skill there sets the kind and
// cost on the cost control, and Update asks that control whether Unlock may be enabled. Unlock
// sends the request and marks the page pending until the result comes. The list control holds the
// selection; the page reads it back when needed and keeps no copy.
class CVnUnlockSkill : public CVnPage
{
public:
    CVnUnlockSkill() : CVnPage(CHAR_TRANSACTION_UNLOCK_SKILL, CHILD_MESSAGE_BOX, u"\x3876\x0102") {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // The base page sees each message first, and what it handles does not reach the switch
        // below.
        if (CVnPage::OnControlMsg(hdr, wparam, lparam, result))
            return true;
        *result = 0;
        switch (hdr.msgId)
        {
            // The layout decides whether the summary is shown, which depends on the remaining
            // unlocks, so a changed feature calls for a new layout.
            case ACCOUNT_MSG_FEATURE: FrameRequestLayout(m_frameId); return true;
            case CHAR_MSG_STAT_CHANGED:
                // More or fewer points can change whether the selected skill is affordable.
                if (wparam == VN_UNLOCK_POINTS_STAT)
                    Update();
                return true;
            case CHAR_MSG_SKILL_UNLOCK_LISTS:
                if (wparam)
                    FillList((const uintptr_t*)wparam);
                return true;
            case ACCOUNT_MSG_SKILL_SET:
                if (wparam)
                    MarkUnlocked(((const uint32_t*)wparam)[0]);
                return true;
            default: return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode >= CHILD_PROFESSION_FIRST && msg.childCode <= CHILD_PROFESSION_LAST)
        {
            // The button itself is asked for its profession. Other notices from these buttons are
            // dropped, so a button losing its check doesn't trigger a request.
            if (msg.notifyId == CTLBTN_NOTIFY_CHECKED)
                ChangeProfession((uint32_t)FrameSendMsg(Child(msg.childCode), VN_FILTER_MSG_GET, 0, 0));
            return;
        }
        switch (msg.childCode)
        {
            case CHILD_UNLOCK:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Unlock();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Exit();
                break;
            case CHILD_LIST:
                // Without an entry, an empty one is passed; its skill 0 makes Select clear the
                // cost.
                if (msg.notifyId == GM_SKLIST_NOTIFY_SELECTION)
                    Select(msg.wparam ? *(const GmSkListEntry*)msg.wparam : GmSkListEntry{});
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        // Each placed part takes its room out of m: first from the top, then from the bottom. The
        // list gets what remains, so it has to come last.
        FramePlaceInMargins(Child(CHILD_HELP), PLACE_TOP, &m, nullptr);
        FrameMarginsConsume(FrameGetTextHeight(m_frameId) / 2, FRAME_MARGIN_Y1, &m);
        FramePlaceInMargins(Child(CHILD_POINTS), PLACE_POINTS, &m, nullptr);
        FrameMarginsConsume(4, FRAME_MARGIN_Y1, &m);
        // The profession buttons in a row.
        const Rect row = m;
        // Placing the buttons eats into m from the side, so the full width is kept here and
        // restored after the row. Otherwise everything below would be squeezed into the space
        // beside the last button.
        float tallest = 0;
        for (uint32_t code = CHILD_PROFESSION_FIRST; code <= CHILD_PROFESSION_LAST; ++code)
        {
            FrameMarginsParams params = {};
            FramePlaceInMargins(Child(code), PLACE_PROFESSION, &m, &params);
            tallest = std::max(tallest, params.resultHeight);
            FrameMarginsConsume(4, FRAME_MARGIN_X0, &m);
        }
        m = row;
        FrameMarginsConsume(tallest + 12, FRAME_MARGIN_Y1, &m);
        // Exit and Unlock at the bottom.
        float buttons = 0;
        for (const uint32_t code : {CHILD_EXIT, CHILD_UNLOCK})
        {
            FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, BUTTON_WIDTH_MAX, 0, 0, 0, 0, 0};
            FramePlaceInMargins(Child(code), PLACE_BUTTON, &m, &params);
            buttons = std::max(buttons, params.resultHeight);
        }
        FrameMarginsConsume(buttons, FRAME_MARGIN_Y0, &m);
        FramePlaceInMargins(Child(CHILD_COST), PLACE_COST, &m, nullptr);
        FrameMarginsConsume(5, FRAME_MARGIN_Y0, &m);
        // The summary only while the list keeps its room.
        const unsigned summary = Child(CHILD_SUMMARY);
        // Starts as true, so the summary stays hidden if the message is not answered.
        bool depleted = true;
        FrameSendMsg(summary, VN_SUMMARY_MSG_DEPLETED, 0, (uintptr_t)&depleted);
        bool showSummary = !depleted;
        if (showSummary)
        {
            const Rect before = m;
            FramePlaceInMargins(summary, PLACE_SUMMARY, &m, nullptr);
            FrameMarginsConsume(2, FRAME_MARGIN_Y0, &m);
            // With 260 left and a summary that takes 30 plus the gap of 2, the list would get 228,
            // less than 250. The summary is then hidden and the list gets back the whole 260.
            if (m.y1 - m.y0 < LIST_MIN_HEIGHT)
            {
                m = before;
                showSummary = false;
            }
        }
        FrameShow(summary, showSummary);
        FramePlaceInMargins(Child(CHILD_LIST), PLACE_FILL, &m, nullptr);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {460, 560}; }

protected:
    void OnPageCreate(uintptr_t) override
    {
        const unsigned summary =
            FrameCreate(m_frameId, VN_SUMMARY_STYLE_UNLOCKS | 0x100, CHILD_SUMMARY, VnAccountFeaturesSummaryProc, 0, u"Summary");
        FrameAddClass(summary, UiCtlPanelFrameProc, PANEL_INSET);
        VnButton(m_frameId, CHILD_UNLOCK, TEXT_UNLOCK, true);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        const unsigned list = FrameCreate(m_frameId, 0x100, CHILD_LIST, GmCtlSkListProc, 0, u"Skills");
        FrameSendMsg(list, GM_SKLIST_MSG_SET_USER, CharCliAgentGetControlled(), 0);
        FrameSendMsg(list, GM_SKLIST_MSG_SET_PREF_TYPE, LIST_KIND_UNLOCK, 0);
        // The same control serves twice: here in points mode for the player's points, and below in
        // cost mode, coloured by whether the selected skill can be paid for.
        FrameCreate(m_frameId, VN_REWARD_STYLE_POINTS | 0x100, CHILD_POINTS, VnRewardPointsProc, 0, u"Points");
        const unsigned cost = FrameCreate(m_frameId, VN_REWARD_STYLE_COLOUR | 0x100, CHILD_COST, VnRewardPointsProc, 0, u"Cost");
        // Hidden until a skill that can be unlocked is selected. It still answers Update
        // meanwhile, and says "not affordable" because it has no kind.
        FrameShow(cost, false);
        FrameCreate(m_frameId, 0x100, CHILD_HELP, CtlTextMlProc, 0, u"TxtHelp");
        CtlTextMlSetCodedText(Child(CHILD_HELP), TextEncodeString(TEXT_HELP));
        // Created last first, so that the last button starts the radio group.
        for (uint32_t code = CHILD_PROFESSION_LAST + 1; code-- > CHILD_PROFESSION_FIRST;)
        {
            const uint32_t styles = VN_PROFESSION_BUTTON_STYLES | (code == CHILD_PROFESSION_LAST ? CTLBTN_STYLE_GROUP : 0);
            VnProfessionButtonCreate(m_frameId, code, styles, s_professions[code - CHILD_PROFESSION_FIRST], nullptr);
        }
        // The player's primary profession is chosen; its skills come when the server sends them.
        const uint32_t* info = CharCliPlayerGetInfo(MissionCliGetPlayerId());
        // Without player info the profession is 0, which matches no button, so none is checked.
        m_profession = info ? info[5] : 0;
        for (uint32_t code = CHILD_PROFESSION_FIRST; code <= CHILD_PROFESSION_LAST; ++code)
            if (s_professions[code - CHILD_PROFESSION_FIRST] == m_profession)
                FrameSendMsg(Child(code), CTLBTN_MSG_SET_CHECKED, 1, 0);
        // An out-of-range profession is reset before SetTitle looks up its name.
        if (m_profession >= PROFESSIONS)
        {
            LogMsg(2, "Skill unlock: primary profession %u", m_profession);
            m_profession = 0;
        }
        Update();
        SetTitle();
        // Registered once the children exist, since the handlers send to them.
        FrameRegisterMsg(m_frameId, ACCOUNT_MSG_FEATURE);
        FrameRegisterMsg(m_frameId, CHAR_MSG_STAT_CHANGED);
        FrameRegisterMsg(m_frameId, CHAR_MSG_SKILL_UNLOCK_LISTS);
        FrameRegisterMsg(m_frameId, ACCOUNT_MSG_SKILL_SET);
    }

    void OnPageResult(bool failed, uint32_t error) override
    {
        // Unlock() disabled the button when it sent the request, so its state has to be worked out
        // again now.
        Update();
        CVnPage::OnPageResult(failed, error);
    }

private:
    void SetTitle()
    {
        FrameSendMsg(Child(CHILD_LIST), GM_SKLIST_MSG_SET_TEXT,
                     (uintptr_t)TextEncodeStringArgs(TEXT_TITLE, TEXT_PARAM_CODED_FIRST,
                                                     TextEncodeString(ConstCharGetProfessionName(m_profession)), 0u),
                     0);
    }

    // Having no kind removes the highlight from the summary and makes the cost control answer "not
    // affordable", which in turn keeps Unlock disabled.
    void ClearCost()
    {
        FrameSendMsg(Child(CHILD_SUMMARY), VN_SUMMARY_MSG_SET_KIND, VN_COST_NONE, 0);
        FrameSendMsg(Child(CHILD_COST), VN_REWARD_MSG_SET_KIND, VN_COST_NONE, 0);
        FrameShow(Child(CHILD_COST), false);
    }

    void ChangeProfession(uint32_t profession)
    {
        ASSERT_TEXT(profession < PROFESSIONS, "profession < CHAR_PROFESSIONS");
        m_profession = profession;
        // Emptied at once, so the previous profession's skills are not on show while the server's
        // answer is awaited.
        FrameSendMsg(Child(CHILD_LIST), GM_SKLIST_MSG_CLEAR, 0, 0);
        ClearCost();
        Update();
        CharCliSendMsg59(VnUnlockSkillListWord(profession));
        SetTitle();
    }

    // The server's lists: {service, unlocked count, ids, other count, ids}.
    void FillList(const uintptr_t* lists)
    {
        // Lists for another service are ignored and leave the page's list as it is.
        if (lists[0] != CHAR_TRANSACTION_UNLOCK_SKILL)
            return;
        const unsigned list = Child(CHILD_LIST);
        FrameSendMsg(list, GM_SKLIST_MSG_CLEAR, 0, 0);
        for (unsigned part = 0; part < 2; ++part)
        {
            // Part 0 has its count in lists[1] and its ids in lists[2]; part 1 has them in
            // lists[3] and lists[4]. A null id pointer counts as an empty part.
            const uint32_t* ids = (const uint32_t*)lists[2 + 2 * part];
            for (uintptr_t at = 0; ids && at < lists[1 + 2 * part]; ++at)
            {
                // The range is checked before VnUnlockSkillShown looks the skill up. A bad id is
                // logged and skipped, and the rest are still listed.
                if (ids[at] == 0 || ids[at] >= SKILLS)
                {
                    LogMsg(2, "Skill unlock: skill %u listed", ids[at]);
                    continue;
                }
                const GmSkListEntry entry = {VnUnlockSkillShown(ids[at]), part == 0 ? ENTRY_UNLOCKED : 0u};
                FrameSendMsg(list, GM_SKLIST_MSG_ADD, (uintptr_t)&entry, 0);
            }
        }
    }

    // Marks a newly unlocked skill by removing its entry and adding it again with the unlocked
    // flags.
    void MarkUnlocked(uint32_t skill)
    {
        if (skill == 0 || skill >= SKILLS)
            return;
        const unsigned list = Child(CHILD_LIST);
        // The list holds the shown form of each skill, so the id has to be converted before it is
        // looked for.
        GmSkListEntry entry = {VnUnlockSkillShown(skill), 0};
        uint32_t copies = 0;
        FrameSendMsg(list, GM_SKLIST_MSG_COPY_COUNT, entry.skillId, (uintptr_t)&copies);
        // A skill that is not listed, such as one of another profession, must not be added by the
        // steps below.
        if (!copies)
            return;
        FrameSendMsg(list, GM_SKLIST_MSG_REMOVE, (uintptr_t)&entry, 0);
        entry.flags = ENTRY_UNLOCKED;
        FrameSendMsg(list, GM_SKLIST_MSG_ADD, (uintptr_t)&entry, 0);
    }

    void Select(const GmSkListEntry& entry)
    {
        // An unlocked skill counts as no selection here: it has no cost to show.
        if (!entry.skillId || (entry.flags & GM_SKLIST_FLAG_DESATURATED) || entry.skillId >= SKILLS)
            ClearCost();
        else
        {
            // An elite skill gets kind VN_COST_SKILL_ELITE and cost 3000, others VN_COST_SKILL and
            // 1000. If the account has an unlock of the matching type left, the cost control names
            // that unlock and the number goes unused.
            const bool elite = ConstSkillGetData(entry.skillId)->flags & SKILLFLAG_ELITE;
            const uint32_t kind = elite ? VN_COST_SKILL_ELITE : VN_COST_SKILL;
            FrameSendMsg(Child(CHILD_SUMMARY), VN_SUMMARY_MSG_SET_KIND, kind, 0);
            const unsigned cost = Child(CHILD_COST);
            FrameSendMsg(cost, VN_REWARD_MSG_SET_KIND, kind, 0);
            FrameSendMsg(cost, VN_REWARD_MSG_SET_COST, elite ? COST_ELITE : COST_SKILL, 0);
            FrameShow(cost, true);
        }
        // Comes last because Update asks the cost control, which must already have the new kind
        // and cost.
        Update();
    }

    GmSkListEntry Selection() const
    {
        // Zeroed first, so that skill 0 means "nothing selected" if the list fills nothing in.
        GmSkListEntry entry = {};
        FrameSendMsg(Child(CHILD_LIST), GM_SKLIST_MSG_GET_SELECTION, 0, (uintptr_t)&entry);
        return entry;
    }

    void Update()
    {
        const GmSkListEntry entry = Selection();
        bool affordable = false;
        FrameSendMsg(Child(CHILD_COST), VN_REWARD_MSG_AFFORDABLE, 0, (uintptr_t)&affordable);
        // Unlock needs all of these: no request under way, a selected skill, one not yet unlocked,
        // and enough unlocks or points to pay for it.
        FrameEnable(Child(CHILD_UNLOCK),
                    !Pending() && entry.skillId && !(entry.flags & GM_SKLIST_FLAG_DESATURATED) && affordable);
    }

    void Unlock()
    {
        const GmSkListEntry entry = Selection();
        ASSERT_TEXT(!Pending(), "!m_transactionPending");
        ASSERT_TEXT(entry.skillId && entry.skillId < SKILLS, "skillId");
        // The low 16 bits carry the skill in the form the server expects: skill 300 gives
        // 0x1000012C.
        CharCliSendMsg59(0x10000000 + (VnUnlockSkillSent(entry.skillId) & 0xFFFF));
        SetPending();
        // Disabled right away, so a second click cannot send another request and run into the
        // assertion above.
        FrameEnable(Child(CHILD_UNLOCK), false);
    }

    uint32_t m_profession = 0;
};

} // namespace IVnUnlockSkillFile

uint32_t VnUnlockSkillListWord(uint32_t profession)
{
    // The profession goes into bits 16 to 23 below the fixed 0x1000: profession 3 gives
    // 0x10030000. The low 16 bits, where an unlock request has its skill, stay 0.
    return ((profession & 0xFF) | 0x1000) << 16;
}

// Some skills come in pairs, each row naming the other as its counterpart; SKILLS there means
// none. The list shows the member flagged SKILLFLAG_COUNTERPART. If 100 is unflagged and paired
// with a flagged 200, both 100 and 200 give 200. The skill must be below SKILLS, which the callers
// in the page check.
uint32_t VnUnlockSkillShown(uint32_t skill)
{
    const ConstSkillData* row = ConstSkillGetData(skill);
    return row->counterpart != SKILLS && !(row->flags & SKILLFLAG_COUNTERPART) ? row->counterpart : skill;
}

// The reverse of VnUnlockSkillShown: the flagged member of a pair becomes the unflagged one. In
// the same example, 200 is sent as 100, and 100 stays 100.
uint32_t VnUnlockSkillSent(uint32_t skill)
{
    const ConstSkillData* row = ConstSkillGetData(skill);
    return row->counterpart != SKILLS && (row->flags & SKILLFLAG_COUNTERPART) ? row->counterpart : skill;
}

uintptr_t VnUnlockSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IVnUnlockSkillFile::CVnUnlockSkill>(hdr, wparam, lparam);
}
