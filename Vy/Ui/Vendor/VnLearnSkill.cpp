// The skill trainer's page (service 10): the skills the trainer offers (those the player has
// marked and not learnable), what learning the selected one costs (one skill point and gold that
// rises with the skills already bought) and the learn request. Success is the skill's arrival in
// the player's skills; the trainer's "done" result is not used.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace IVnLearnSkillFile
{

// Child codes of the page's frames. The same numbers create the controls, find them again through
// Child() and arrive as childCode in OnFrameNotify, so a changed value must hold in all three
// places.
enum : uint32_t
{
    CHILD_ACCEPT = 0,
    CHILD_CANCEL = 1,
    CHILD_MESSAGE_BOX = 2,
    CHILD_LIST = 3,
    CHILD_COST = 4,
};
constexpr uint32_t TEXT_LEARN = 1039, TEXT_EXIT = 967, TEXT_COST = 1047, TEXT_TITLE_TWO = 58900, TEXT_TITLE_ONE = 58901;
constexpr uint32_t TEXT_POINTS = 2507, TEXT_SEPARATOR = 9;
constexpr uint32_t COST_COLOUR = 0xFFF0F0F0, CTLTEXTML_MSG_SET_COLOUR = 92;
constexpr uint32_t ENTRY_OFFER_MARK = GM_SKLIST_FLAG_MARK_B;
constexpr uint32_t MISSION_FLAG_PVP = 0x40000, MISSION_TYPE_PVP = 4;
constexpr uint32_t SKILL_NOT_LISTED = 3; // a skill added that no trainer lists
// Index of the stat that holds the unspent skill points. It both filters CHAR_MSG_STAT_CHANGED and
// reads the amount in Update(), so the two uses have to stay on one index.
constexpr uint32_t POINTS_STAT = 13;
const char16_t* const SOUND_LEARNED = u"\x3876\x0102";

// Whether the current area shows skills in their PvP form.
bool IPvpArea()
{
    // Either sign is enough: the flag bit covers missions of other types that carry it, the type
    // covers those without the bit.
    return (MissionCliGetMissionFlags() & MISSION_FLAG_PVP) || MissionCliGetMissionType() == MISSION_TYPE_PVP;
}

// The form a skill is listed in here.
uint32_t IShown(uint32_t skill, bool pvp)
{
    return pvp ? VnUnlockSkillShown(skill) : skill;
}

// One page object holds the whole exchange: the offer fills the list once, a click on accept sends
// a request and records it as pending, and the arrival of the skill or a refusal ends the wait.
// Nothing else is remembered, since gold, points and cost are read afresh by each Update().
class CVnLearnSkill : public CVnPage
{
public:
    CVnLearnSkill() : CVnPage(CHAR_TRANSACTION_LEARN_SKILL, CHILD_MESSAGE_BOX, nullptr) {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case CHAR_MSG_DIALOG_VALUE:
                // The payload is {transaction type, error}. Refusals for other transaction types
                // are swallowed here without opening a box.
                if (wparam && ((const uint32_t*)wparam)[0] == CHAR_TRANSACTION_LEARN_SKILL)
                    Failed(((const uint32_t*)wparam)[1]);
                return true;
            case CHAR_MSG_DIALOG_KIND: return true; // the skill's arrival is the success
            case CHAR_MSG_SKILL_COPY_ADDED:
                if (wparam)
                    Learned(((const uint32_t*)wparam)[0]);
                return true;
            case CHAR_MSG_PROFESSIONS:
                if (wparam && ((const uint32_t*)wparam)[0] == CharCliAgentGetControlled())
                    Update();
                return true;
            case CHAR_MSG_STAT_CHANGED:
                // Here wparam is the stat index itself, not a pointer to a payload as in the cases
                // above.
                if (wparam == POINTS_STAT)
                    Update();
                return true;
            case ITEM_MSG_GOLD: Update(); return true;
            default: return CVnPage::OnControlMsg(hdr, wparam, lparam, result);
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_ACCEPT:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Learn();
                break;
            case CHILD_CANCEL:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Exit();
                break;
            case CHILD_LIST:
                if (msg.notifyId == GM_SKLIST_NOTIFY_SELECTION)
                    Update();
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // At the measured width of 460, cancel spans x 342 to 452 and accept 226 to 336, which
        // leaves a gap of 6 between them. The rows run from 6 to 36, 42 to 78 and 84 onwards. The
        // clamps keep positions and sizes from going negative in a small frame.
        const float w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(Child(CHILD_CANCEL), {std::max(0.0f, w - 118), 6}, {110, 30});
        FrameSetRect(Child(CHILD_ACCEPT), {std::max(0.0f, w - 234), 6}, {110, 30});
        FrameSetRect(Child(CHILD_COST), {8, 42}, {std::max(0.0f, w - 16), 36});
        FrameSetRect(Child(CHILD_LIST), {4, 84}, {std::max(0.0f, w - 8), std::max(0.0f, h - 88)});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {460, 560}; }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        VnButton(m_frameId, CHILD_ACCEPT, TEXT_LEARN, true);
        VnButton(m_frameId, CHILD_CANCEL, TEXT_EXIT, false);
        const unsigned list = FrameCreate(m_frameId, 0x100, CHILD_LIST, GmCtlSkListProc, 0, u"ListStock");
        FrameSendMsg(list, GM_SKLIST_MSG_SET_USER, CharCliAgentGetControlled(), 0);
        FrameSendMsg(list, GM_SKLIST_MSG_SET_REBUILD, (uint32_t)-3, 0);
        FrameSendMsg(list, GM_SKLIST_MSG_SET_PREF_TYPE, 3, 0);
        const unsigned cost = FrameCreate(m_frameId, 0x100, CHILD_COST, CtlTextMlProc, 0, u"TxtCost");
        FrameSendMsg(cost, CTLTEXTML_MSG_SET_COLOUR, COST_COLOUR, 0);
        FrameApplyForm(m_frameId, u"VnLearnSkill");
        // Fill() and SetTitle() send to the list through its child code, so they have to come
        // after the list is created.
        Fill(record);
        SetTitle();
        for (uint32_t msg : {(uint32_t)CHAR_MSG_PROFESSIONS, (uint32_t)CHAR_MSG_SKILL_COPY_ADDED,
                             (uint32_t)CHAR_MSG_STAT_CHANGED, (uint32_t)ITEM_MSG_GOLD})
            FrameRegisterMsg(m_frameId, msg);
        // Sets the button and the price for the first time; after this they change only on a
        // message, a new selection or a request.
        Update();
    }

private:
    // The offer: word 4 the count, word 5 that many {skill, marked} pairs.
    void Fill(uintptr_t record)
    {
        const uintptr_t count = VnServiceWord(record, 4);
        const uint32_t* pairs = (const uint32_t*)VnServiceWord(record, 5);
        // An empty offer may come with a null list, as the loop then never reads it. Only a count
        // without pairs is an error.
        if (count && !pairs)
        {
            LogMsg(2, "Skill trainer: %u skills offered without a list", (unsigned)count);
            return;
        }
        const bool pvp = IPvpArea();
        const unsigned list = Child(CHILD_LIST);
        for (uintptr_t at = 0; at < count; ++at)
        {
            const uint32_t skill = pairs[2 * at];
            // A bad id drops just its own entry, and the rest of the offer is still listed. The
            // check also has to precede VnLearnSkillOwned(), which looks the id up without testing
            // it.
            if (skill == 0 || skill >= SKILLS)
            {
                LogMsg(2, "Skill trainer: skill %u offered", skill);
                continue;
            }
            uint32_t flags = pairs[2 * at + 1] ? ENTRY_OFFER_MARK : 0u;
            // Ownership is asked for the id as offered, while the list entry below gets the form
            // shown in this area.
            if (VnLearnSkillOwned(skill))
                flags |= VN_LEARN_ENTRY_OWNED;
            const GmSkListEntry entry = {IShown(skill, pvp), flags};
            FrameSendMsg(list, GM_SKLIST_MSG_ADD, (uintptr_t)&entry, 0);
        }
    }

    void SetTitle()
    {
        const uint32_t agent = CharCliAgentGetControlled();
        const uint32_t primary = agent ? CharCliAgentGetProfession(agent) : CHAR_PROFESSION_COUNT;
        const uint32_t secondary = agent ? CharCliAgentGetSecondaryProfession(agent) : CHAR_PROFESSION_COUNT;
        // Without a controlled agent the profession is CHAR_PROFESSION_COUNT, which is out of
        // range and so falls back to the name of profession 0.
        const auto name = [](uint32_t p)
        { return TextEncodeString(ConstCharGetProfessionName(p < CHAR_PROFESSION_COUNT ? p : 0)); };
        const uint16_t* title = secondary != 0 && secondary < CHAR_PROFESSION_COUNT
                                    ? TextEncodeStringArgs(TEXT_TITLE_TWO, TEXT_PARAM_CODED_FIRST, name(primary),
                                                           TEXT_PARAM_CODED_FIRST + 1, name(secondary), 0u)
                                    : TextEncodeStringArgs(TEXT_TITLE_ONE, TEXT_PARAM_CODED_FIRST, name(primary), 0u);
        FrameSendMsg(Child(CHILD_LIST), GM_SKLIST_MSG_SET_TEXT, (uintptr_t)title, 0);
    }

    GmSkListEntry Selection() const
    {
        // Zeroed first, so if the list writes nothing the skill id stays 0, which
        // VnLearnSkillCanLearn() refuses.
        GmSkListEntry entry = {};
        FrameSendMsg(Child(CHILD_LIST), GM_SKLIST_MSG_GET_SELECTION, 0, (uintptr_t)&entry);
        return entry;
    }

    void Update()
    {
        const GmSkListEntry entry = Selection();
        const uint32_t cost = CharCliGetSkillGoldCost(), gold = ItemCliGetGold(), points = CharCliGetStat(POINTS_STAT);
        FrameEnable(Child(CHILD_ACCEPT),
                    VnLearnSkillCanLearn(entry.skillId, entry.flags, m_transactionSkillId != 0, gold, cost, points));
        // The price does not depend on the selection, so it is shown even when nothing is
        // selected. With 1 point, 900 gold and a cost of 1000, the button is disabled and only the
        // gold part takes the warning markup.
        CtlTextMlSetCodedText(Child(CHILD_COST), TextEncodeStringArgs(TEXT_COST, TEXT_PARAM_CODED_FIRST,
                                                                      VnCostText(1, cost, points < 1, gold < cost), 0u));
    }

    void Learn()
    {
        const GmSkListEntry entry = Selection();
        // Both asserts rest on Update() having disabled the button while a request is pending or
        // no skill is selected. Only one request may be open at a time.
        ASSERT_TEXT(!m_transactionSkillId, "!m_transactionSkillId");
        ASSERT_TEXT(entry.skillId && entry.skillId < SKILLS, "skillId");
        CharCliSendMsg59(VnLearnSkillWord(entry.skillId));
        m_transactionSkillId = entry.skillId;
        FrameEnable(Child(CHILD_ACCEPT), false);
    }

    // A skill joined the player's skills: its entry shows it owned; the pending one is learned.
    void Learned(uint32_t skill)
    {
        if (skill == SKILL_NOT_LISTED || skill == 0 || skill >= SKILLS)
            return;
        const unsigned list = Child(CHILD_LIST);
        GmSkListEntry entry = {IShown(skill, IPvpArea()), 0};
        uint32_t copies = 0;
        // The count stays 0 for a skill this trainer does not list, and then no entry is added for
        // it.
        FrameSendMsg(list, GM_SKLIST_MSG_COPY_COUNT, entry.skillId, (uintptr_t)&copies);
        if (copies)
        {
            // The flags change by taking the entry out and adding it again; the new one carries
            // only the owned flag, so the offer mark is gone.
            FrameSendMsg(list, GM_SKLIST_MSG_REMOVE, (uintptr_t)&entry, 0);
            entry.flags = VN_LEARN_ENTRY_OWNED;
            FrameSendMsg(list, GM_SKLIST_MSG_ADD, (uintptr_t)&entry, 0);
        }
        if (m_transactionSkillId && skill == m_transactionSkillId)
        {
            // Cleared before the Update() below, which would otherwise still see a pending request
            // and leave the button disabled.
            m_transactionSkillId = 0;
            HandleCloseSafe(UiPlaySound(SOUND_LEARNED, false));
        }
        // Runs for other skills' arrivals too, since any new skill may change the cost.
        Update();
    }

    // A refusal opens its box even when nothing was asked.
    void Failed(uint32_t error)
    {
        if (m_transactionSkillId)
        {
            // Cleared before Update(), so the same skill can be asked for again if gold and points
            // still allow it.
            m_transactionSkillId = 0;
            Update();
        }
        ShowFailure(TextEncodeString(VnTransactionErrorText(CHAR_TRANSACTION_LEARN_SKILL, error)));
    }

    // Skill id of the open request, 0 when there is none. Learn() sets it, Learned() and Failed()
    // clear it, and Update() keeps the button disabled while it is set.
    uint32_t m_transactionSkillId = 0;
};

} // namespace IVnLearnSkillFile

// A skill with SKILLFLAG_TWICE_PER_BAR never counts as owned, however many copies the player has.
// The id must be in range, because the skill's data is read without a check.
bool VnLearnSkillOwned(uint32_t skill)
{
    return !(ConstSkillGetData(skill)->flags & SKILLFLAG_TWICE_PER_BAR) && CharCliSkillGetCopies(skill) != 0;
}

// Works only from its arguments. Gold equal to the cost is enough: 500 against 500 passes, 499
// does not.
bool VnLearnSkillCanLearn(uint32_t skill, uint32_t entryFlags, bool pending, uint32_t gold, uint32_t cost, uint32_t points)
{
    return skill && !pending && !(entryFlags & GM_SKLIST_FLAG_DESATURATED) && gold >= cost && points != 0;
}

// The transaction type fills the top byte and the skill the lower 24 bits: type 10 with a sent id
// of 0x123 gives 0x0A000123. An id that needed more than 24 bits would corrupt the type.
uint32_t VnLearnSkillWord(uint32_t skill)
{
    return (uint32_t)CHAR_TRANSACTION_LEARN_SKILL << 24 | VnUnlockSkillSent(skill);
}

// Joins the points part, a separator and the gold part into one coded string. Each part is
// coloured by its own flag, so either, both or neither can show as lacking.
const uint16_t* VnCostText(uint32_t points, uint32_t gold, bool lacksPoints, bool lacksGold)
{
    TArray<uint16_t> text;
    VnAppendColoured(&text, TextEncodeStringArgs(IVnLearnSkillFile::TEXT_POINTS, TEXT_PARAM_NUMBER_FIRST, points, 0u),
                     lacksPoints ? VN_MARKUP_WARNING : nullptr);
    TextAppendEncodedNoArgs(&text, IVnLearnSkillFile::TEXT_SEPARATOR);
    VnAppendColoured(&text, ItemCliFormatGold(gold, 0), lacksGold ? VN_MARKUP_WARNING : nullptr);
    return TextConcatCoded(nullptr, text.Ptr());
}

uintptr_t VnLearnSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IVnLearnSkillFile::CVnLearnSkill>(hdr, wparam, lparam);
}
