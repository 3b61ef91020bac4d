// The template load window.
#include "Vy/Ui/Templates/TemplatesWindows.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctTemplateStore.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Templates/TemplatesHelpers.h"
#include "Vy/Ui/Templates/TemplatesList.h"
#include "Vy/Ui/Templates/TemplatesSummary.h"

namespace
{
namespace tload
{

// Runs the window that loads a saved skill or equipment template onto one target agent. ILoadProc
// lets the frame class build the instance and then calls Start, which settles type and target and
// creates the list, the summary and the buttons. The list holds the selection; its notifications
// drive Update, which asks the list again and decides whether Load or Open is shown and whether
// Load is enabled. Apply reads the chosen template, puts it on the target, posts a system message
// and destroys the window. If the target leaves first, TargetGone clears m_target, and nothing can
// be loaded from then on.
constexpr uint32_t TEXT_CLOSE = 24, TEXT_LOAD = 50491, TEXT_OPEN = 59775, TEXT_PARENT = 27, TEXT_RELOAD = 59046;
constexpr uint32_t TEXT_GONE = 54099, TEXT_LOADED = 50524, TEXT_NOT_A_CODE = 54096, TEXT_FILE_ERROR = 54097;
constexpr uint32_t TEXT_UNREADABLE = 54098, TEXT_NONE = 3;
// NOTIFY_CLICKED has the same value, 7, as TEMPLATES_LIST_NOTIFY_LEFT, so a notification id means
// nothing until the child that sent it is known.
constexpr uint32_t NOTIFY_CLICKED = 7, BUTTON_PRESS = 84;
constexpr uint32_t COLOR_GONE = 0xFFFC423B;
constexpr float BUTTON_WIDTH = 100, LIST_WIDTH = 220, LIST_HEIGHT = 240, PAD = 6;

class CTemplatesLoad : public CtlInstance<CTemplatesLoad>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg) { msg.baseProc = CtlDefDlgProc; }

    // create may be null; otherwise create[0] is the template type and create[1] the target agent.
    // For example {1, 0} opens for equipment with the controlled agent as target, while {5, 0}
    // logs an error and falls back to rowType. A null create takes rowType without logging.
    void Start(const uintptr_t* create, uint32_t rowType)
    {
        const TemplatesWorld& w = TemplatesWorldGet();
        m_type = rowType;
        if (create && create[0] < ACCOUNT_TEMPLATE_TYPES)
            m_type = (uint32_t)create[0];
        else if (create)
            LogMsg(LOG_ERROR, "Template load: type %u; the window's own type used", (unsigned)create[0]);
        m_target = create && create[1] ? (uint32_t)create[1] : w.controlled();
        // The name is gathered now because it is still needed once the agent is gone: TargetGone
        // puts it into the overlay text.
        if (m_target)
            if (const uint16_t* name = w.agentName(m_target))
                TextAppendCodedInto(&m_targetName, name);

        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_LOAD_CHILD_CLOSE, TEXT_CLOSE, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_LOAD_CHILD_LOAD, TEXT_LOAD, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_LOAD_CHILD_OPEN, TEXT_OPEN, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_LOAD_CHILD_RELOAD, TEXT_RELOAD, nullptr);
        const unsigned list = FrameCreate(m_frameId, 0, TEMPLATES_LOAD_CHILD_LIST, TemplatesListProc, 0, nullptr);
        const unsigned summary = FrameCreate(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, TEMPLATES_LOAD_CHILD_SUMMARY,
                                             TemplatesSummaryProc, 0, nullptr);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, m_target, 0);
        // The list learns its agent before its type, so the target is known by the time the type's
        // templates are asked for.
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, m_target, 0);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, m_type, 0);
        FrameRegisterMsg(m_frameId, TEMPLATES_MSG_HERO_GONE);
        FrameRegisterMsg(m_frameId, PARTY_MSG_MEMBERSHIP_LOCK);
        Update();
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(TEMPLATES_LOAD_CHILD_LIST, 3, 1, 1)->SetDims({LIST_WIDTH, LIST_HEIGHT}, Ui::CLayout::DIMS_TYPE_MIN);
        layout->AddFrame(TEMPLATES_LOAD_CHILD_SUMMARY, 3, 1, 1);
        layout->EndGroup();
        layout->AddSpacer(PAD, 1, 0);
        layout->BeginRow(3, 0, 1);
        // Load and Open both have a place in the row although Update shows just one of them at a
        // time.
        for (uint32_t code : {TEMPLATES_LOAD_CHILD_LOAD, TEMPLATES_LOAD_CHILD_OPEN, TEMPLATES_LOAD_CHILD_RELOAD,
                              TEMPLATES_LOAD_CHILD_CLOSE})
            layout->AddFrame(code, 0, 1, 1)->SetDims({BUTTON_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == TEMPLATES_MSG_HERO_GONE)
        {
            // The second word of the message is the agent id. Testing m_target first keeps a
            // window that has already lost its target from matching an id of 0.
            if (wparam && m_target && ((const uint32_t*)wparam)[1] == m_target)
                TargetGone();
        }
        else if (hdr.msgId == PARTY_MSG_MEMBERSHIP_LOCK)
            Update();
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        return false;
    }

private:
    static constexpr uint32_t PARTY_MSG_MEMBERSHIP_LOCK = 0x1000012A;

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    TemplatesListSel Selection() const
    {
        // Starts as "nothing selected", so callers see that state if the list leaves the record
        // unfilled.
        TemplatesListSel sel = {0, 1};
        FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_GET_SEL, (uintptr_t)&sel, 0);
        return sel;
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // List notifications are handled and returned here, before the click test below; otherwise
        // a folder change (7) would pass as a button click (also 7).
        if (n.childCode == TEMPLATES_LOAD_CHILD_LIST)
        {
            const unsigned summary = Child(TEMPLATES_LOAD_CHILD_SUMMARY);
            if (n.notifyId == TEMPLATES_LIST_NOTIFY_LEFT)
            {
                Update();
                FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, 0, 0);
            }
            else if (n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED && n.wparam)
            {
                Update();
                const TemplatesListSel& sel = *(const TemplatesListSel*)n.wparam;
                // Picking a folder sends the summary nothing here. The summary is emptied by the
                // LEFT notification, which the list sends when a template loses its selection.
                if (sel.isTemplate)
                    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, sel.id, 0);
            }
            else if (n.notifyId == TEMPLATES_LIST_NOTIFY_ACTIVATE)
            {
                // A double click goes through the Load button, so it obeys the conditions Update
                // worked out. Apply may destroy the window during this call, so nothing after it
                // uses the instance.
                if (FrameIsEnabled(Child(TEMPLATES_LOAD_CHILD_LOAD)))
                    FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LOAD), BUTTON_PRESS, 0, 0);
            }
            return;
        }
        if (n.notifyId != NOTIFY_CLICKED)
            return;
        switch (n.childCode)
        {
            case TEMPLATES_LOAD_CHILD_CLOSE:
                FrameDestroy(m_frameId);
                break;
            case TEMPLATES_LOAD_CHILD_LOAD:
                Apply();
                break;
            case TEMPLATES_LOAD_CHILD_OPEN:
                FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_OPEN, 0, 0);
                Update();
                break;
            case TEMPLATES_LOAD_CHILD_RELOAD:
                FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, 0, 0);
                break;
            default:
                break;
        }
    }

    void Update()
    {
        const TemplatesWorld& w = TemplatesWorldGet();
        const unsigned load = Child(TEMPLATES_LOAD_CHILD_LOAD), open = Child(TEMPLATES_LOAD_CHILD_OPEN);
        const TemplatesListSel sel = Selection();
        if (!sel.isTemplate)
        {
            FrameShow(load, false);
            // Hiding alone would not be enough: the double-click path in OnNotify tests whether
            // Load is enabled, not whether it is shown.
            FrameEnable(load, false);
            FrameShow(open, true);
            // Id 0 with isTemplate 0 is the ".." entry and gets the parent caption; a real folder
            // gets the open caption.
            CtlBtnSetCodedText(open, TextEncodeString(sel.id ? TEXT_OPEN : TEXT_PARENT));
            return;
        }
        FrameShow(load, true);
        FrameShow(open, false);
        bool enable = false;
        uint32_t flags = 0, primary = 0, secondary = 0;
        // With no template, no target or a template of another type, enable stays false and flags
        // stays 0, so Load is disabled and carries no tip.
        if (sel.id && m_target && AccountCliTemplateGetType(sel.id) == m_type)
        {
            unsigned error = 0;
            if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            {
                AccountTemplateDataSkill data;
                if (AccountCliTemplateGetSkillData(sel.id, &data, &error))
                {
                    // The party lock is tested after TemplatesSkillsCanApply so that flags is
                    // filled in even while the party is locked. The lock itself sets no flag and
                    // therefore gives no tip of its own.
                    enable = TemplatesSkillsCanApply(m_target, data, &flags) && !w.partyLocked();
                    primary = data.profPrimary;
                    secondary = data.profSecondary;
                }
            }
            else
            {
                AccountTemplateDataEquip data;
                uint32_t required = TEMPLATE_PROFESSION_ANY;
                if (AccountCliTemplateGetEquipData(sel.id, &data, &error))
                {
                    enable = TemplatesEquipmentCanApply(m_target, data, &flags, &required);
                    primary = required;
                }
            }
        }
        FrameEnable(load, enable);
        // The tip needs a profession error and professions below TEMPLATE_PROFESSION_ANY. For
        // equipment, secondary stays 0 and primary is the required profession, which starts as
        // ANY; if it is left so, no tip is shown.
        const bool explained = !enable && (flags & (TEMPLATE_APPLY_ERROR_PROFESSION | TEMPLATE_APPLY_ERROR_SECONDARY)) &&
                               primary < TEMPLATE_PROFESSION_ANY && secondary < TEMPLATE_PROFESSION_ANY;
        const uint16_t* why = explained ? TemplatesGetApplyErrorText(m_target, flags, primary, secondary) : nullptr;
        if (why)
            UiTipSetText(load, 0, why);
        else
            FrameClearTip(load);
    }

    // Reads the template from the store again instead of relying on what Update saw, since Update
    // keeps none of the data it reads.
    void Apply()
    {
        const TemplatesListSel sel = Selection();
        if (!sel.isTemplate || !sel.id || !m_target)
            return;
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        bool read;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        {
            AccountTemplateDataSkill data;
            read = AccountCliTemplateGetSkillData(sel.id, &data, &error);
            if (read && TemplatesSkillsCanApply(m_target, data, nullptr))
                TemplatesSkillsApply(m_target, data);
        }
        else
        {
            AccountTemplateDataEquip data;
            read = AccountCliTemplateGetEquipData(sel.id, &data, &error);
            if (read && TemplatesEquipmentCanApply(m_target, data, nullptr, nullptr))
                TemplatesEquipmentApply(m_target, data);
        }
        // When the read fails, the store's error picks the text: INVALID gives 54096, FILE gives
        // 54097 and any other error 54098.
        const uint32_t text = read                                      ? TEXT_LOADED
                              : error == ACCOUNT_TEMPLATE_ERROR_INVALID ? TEXT_NOT_A_CODE
                              : error == ACCOUNT_TEMPLATE_ERROR_FILE    ? TEXT_FILE_ERROR
                                                                        : TEXT_UNREADABLE;
        const char16_t* name = AccountCliTemplateGetName(sel.id);
        TemplatesWorldGet().postSystem(TextEncodeStringArgs(
            text, TEXT_PARAM_CODED_FIRST, m_targetName.Count() ? m_targetName.Ptr() : TextEncodeString(TEXT_NONE),
            TEXT_PARAM_CODED_FIRST + 1, TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, m_type),
            TEXT_PARAM_LITERAL_FIRST + 2, TextIsPlainLiteral(name) ? name : u"", 0u));
        // Destroying the window comes last because the message above is built from m_targetName
        // and m_type.
        FrameDestroy(m_frameId);
    }

    void TargetGone()
    {
        m_target = 0;
        // The overlay is made once; a child with this code means it is already there.
        if (!Child(TEMPLATES_LOAD_CHILD_GONE))
        {
            const unsigned gone = FrameCreate(m_frameId, 0, TEMPLATES_LOAD_CHILD_GONE, CtlTextProc, 0, nullptr);
            FrameAddClass(gone, UiCtlTipFrameProc, 0);
            CtlTextSetCodedText(gone, TextEncodeStringArgs(TEXT_GONE, TEXT_PARAM_CODED_FIRST,
                                                           m_targetName.Count() ? m_targetName.Ptr()
                                                                                : TextEncodeString(TEXT_NONE),
                                                           0u));
            FrameSendMsg(gone, 88, COLOR_GONE, 0);
            FrameSetMouseFlags(gone, 0, FRAME_MOUSE_ALL);
            // SetupLayout does not place the overlay, so it is sized here in the window's own
            // coordinates. A client area from (4, 20) to (504, 320) gives an overlay at (0, 0)
            // measuring 500 by 300.
            const Rect client = FrameGetClientRect(m_frameId);
            FrameSetRect(gone, {0, 0}, {client.x1 - client.x0, client.y1 - client.y0});
        }
        FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT, 0, 0);
        FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_AGENT, 0, 0);
        Update();
    }

    // An m_target of 0 means no target: Update keeps Load disabled and Apply returns at once.
    uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL, m_target = 0;
    TArray<uint16_t> m_targetName;
};

// Type is the fallback Start uses when the creator names no valid type. On creation FrameProc has
// to run first, because it stores the instance pointer that hdr.param leads to; Start is skipped
// if there is none. wparam points to a block whose first word is the create pointer.
template <uint32_t Type> uintptr_t ILoadProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const uintptr_t result = CTemplatesLoad::FrameProc(hdr, wparam, lparam);
        if (hdr.param && *hdr.param)
            ((CTemplatesLoad*)*hdr.param)->Start(wparam ? *(const uintptr_t* const*)wparam : nullptr, Type);
        return result;
    }
    return CTemplatesLoad::FrameProc(hdr, wparam, lparam);
}

} // namespace tload
} // namespace

uintptr_t TemplatesLoadSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return tload::ILoadProc<ACCOUNT_TEMPLATE_TYPE_SKILL>(hdr, wparam, lparam);
}

uintptr_t TemplatesLoadEquipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return tload::ILoadProc<ACCOUNT_TEMPLATE_TYPE_EQUIP>(hdr, wparam, lparam);
}
