// The template save window.
#include "Vy/Ui/Templates/TemplatesWindows.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctTemplateStore.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Templates/TemplatesHelpers.h"
#include "Vy/Ui/Templates/TemplatesList.h"
#include "Vy/Ui/Templates/TemplatesSummary.h"

#include <cstring>
#include <vector>

namespace
{
namespace tsave
{

// Runs the window that saves a skill or equipment template under a typed name in the folder being
// browsed. Start finds the data: from an agent's skills at once, from an agent's equipment after a
// request answered by ITEM_MSG_EQUIP_SPEC, or from words passed by the creator. Until m_ready is
// set, saving stays disabled. The name box and the list follow each other: typing selects a
// matching entry through LookUp, and selecting a template fills the box, with m_settingName
// stopping the two from chasing each other. Update then refreshes the buttons and the summary, and
// Save writes the template and closes the window.
constexpr uint32_t TEXT_CLOSE = 24, TEXT_OPEN = 59775, TEXT_PARENT = 27, TEXT_SAVE = 50492, TEXT_RELOAD = 59046;
constexpr uint32_t TEXT_GONE = 55528, TEXT_NAME_LABEL = 50801, TEXT_OF_SOURCE_SKILL = 58904, TEXT_OF_SOURCE_EQUIP = 58903;
constexpr uint32_t TEXT_NONE = 3;
constexpr uint32_t TEXT_SAVED = 50529, TEXT_FILE_ERROR = 54103, TEXT_BAD_NAME = 54104;
constexpr uint32_t NOTIFY_CLICKED = 7, EDIT_CHANGED = CTL_EDIT_NOTIFY_CHANGED, EDIT_ENTER = CTL_EDIT_NOTIFY_ENTER, EDIT_DONE = CTL_EDIT_NOTIFY_ESCAPE;
constexpr uint32_t COLOR_LABEL = 0xFFFFEAB8, COLOR_GONE = 0xFFFC423B;
constexpr float PAD = 6, BUTTON_WIDTH = 100, LIST_HEIGHT = 200;

std::u16string IEditText(unsigned edit)
{
    std::vector<char16_t> text(TEMPLATES_LIST_PATH_CHARS + 1, 0);
    if (edit)
        CtlEditGetText(edit, text.data(), TEMPLATES_LIST_PATH_CHARS + 1);
    return text.data();
}

// Wraps raw text as coded text for the summary caption. Text that is not a plain literal becomes
// an empty one.
const uint16_t* ILiteral(const char16_t* text)
{
    return TextEncodeStringArgs(TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, TextIsPlainLiteral(text) ? text : u"", 0u);
}

// Equal ignoring the case of A-Z only.
bool ISameIgnoringCase(const char16_t* a, const char16_t* b)
{
    // 'B' becomes 'b'; characters outside A-Z come back unchanged, so accented capitals still
    // differ from their small forms.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c - u'A' + u'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    // The loop stops at the end of the shorter string. Both must have ended for a match: "Old"
    // against "Older" compares the terminator with 'e' and fails.
    return *a == *b;
}

class CTemplatesSave : public CtlInstance<CTemplatesSave>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg) { msg.baseProc = CtlDefDlgProc; }

    // create may be null, meaning the controlled agent is the source. Otherwise create[0] is the
    // type, create[1] the source agent, and if that agent is 0 the template data follows from
    // create[2] on.
    void Start(const uintptr_t* create, uint32_t rowType)
    {
        const TemplatesWorld& w = TemplatesWorldGet();
        m_type = rowType;
        if (create && create[0] < ACCOUNT_TEMPLATE_TYPES)
            m_type = (uint32_t)create[0];
        else if (create)
            LogMsg(LOG_ERROR, "Template save: type %u; the window's own type used", (unsigned)create[0]);
        // A 0 in create[1] is kept as it is, because it means the data comes with the call; it
        // does not fall back to the controlled agent.
        m_source = create ? (uint32_t)create[1] : w.controlled();
        if (m_source)
            if (const uint16_t* name = w.agentName(m_source))
                TextAppendCodedInto(&m_sourceName, name);

        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_CLOSE, TEXT_CLOSE, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_OPEN, TEXT_OPEN, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_SAVE, TEXT_SAVE, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_RELOAD, TEXT_RELOAD, nullptr);
        const unsigned name = FrameCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_NAME, UiCtlEditFrameProc, 0, u"Name");
        FrameSendMsg(name, 88, TEMPLATES_LIST_PATH_CHARS + 1, 0);
        const unsigned list = FrameCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_LIST, TemplatesListProc, 0, nullptr);
        const unsigned summary = FrameCreate(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, TEMPLATES_SAVE_CHILD_SUMMARY,
                                             TemplatesSummaryProc, 0, nullptr);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, m_source, 0);
        const unsigned label =
            FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, TEMPLATES_SAVE_CHILD_LABEL, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(label, TextEncodeString(TEXT_NAME_LABEL));
        FrameSendMsg(label, 88, COLOR_LABEL, 0);
        FrameRegisterMsg(m_frameId, TEMPLATES_MSG_HERO_GONE);
        // Registered before the equipment is requested further down, so that the answer cannot
        // arrive unheard.
        FrameRegisterMsg(m_frameId, ITEM_MSG_EQUIP_SPEC);

        if (m_source && m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
        {
            // Equipment arrives later through FillFromSpec, so m_ready stays false for now.
            // Without an inventory nothing is requested and Save remains disabled.
            if ((m_inventory = w.inventory(m_source)) != 0)
                w.requestEquipSpec(m_inventory);
            else
                LogMsg(LOG_ERROR, "Template save: agent %u has no inventory", m_source);
        }
        else if (m_source)
        {
            TemplatesSkillsFromAgent(m_source, &m_skill);
            m_ready = true;
        }
        else if (create)
        {
            uint32_t* words = m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? (uint32_t*)&m_skill : (uint32_t*)&m_equip;
            const size_t count = m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? sizeof(m_skill) / 4 : sizeof(m_equip) / 4;
            // Each 32-bit word of the data sits in its own uintptr_t, so the words are narrowed
            // one by one; a block copy would misplace them where pointers are 64 bits wide. A
            // 12-byte struct would use create[2] to create[4], and the creator must supply that
            // many.
            for (size_t k = 0; k < count; ++k)
                words[k] = (uint32_t)create[2 + k];
            m_ready = true;
        }
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, m_type, 0);
        // Run after the data is settled, so the first summary and button states already reflect
        // m_ready.
        Update();
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(TEMPLATES_SAVE_CHILD_SUMMARY, 0, 1, 1);
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(TEMPLATES_SAVE_CHILD_LIST, 3, 1, 1)->SetDims({0, LIST_HEIGHT}, Ui::CLayout::DIMS_TYPE_MIN);
        layout->AddFrame(TEMPLATES_SAVE_CHILD_RELOAD, 0, 1, 1)->SetDims({BUTTON_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(TEMPLATES_SAVE_CHILD_LABEL, 0, 1, 1);
        layout->AddFrame(TEMPLATES_SAVE_CHILD_NAME, 3, 1, 1)->SetDims({0.000001f, 0}, Ui::CLayout::DIMS_TYPE_MIN);
        layout->EndGroup();
        layout->AddSpacer(PAD, 1, 0);
        layout->BeginRow(3, 0, 1);
        for (uint32_t code : {TEMPLATES_SAVE_CHILD_OPEN, TEMPLATES_SAVE_CHILD_SAVE, TEMPLATES_SAVE_CHILD_CLOSE})
            layout->AddFrame(code, 0, 1, 1)->SetDims({BUTTON_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == ITEM_MSG_EQUIP_SPEC)
        {
            // The message's first word is the inventory it answers for. Once m_ready is set,
            // further answers are ignored, so the data to be saved does not change under the user;
            // they are also ignored after the source is gone.
            if (wparam && m_inventory && !m_ready && m_source && *(const uint32_t*)wparam == m_inventory)
                FillFromSpec();
        }
        else if (hdr.msgId == TEMPLATES_MSG_HERO_GONE)
        {
            if (wparam && m_source && ((const uint32_t*)wparam)[1] == m_source)
                SourceGone();
        }
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    TemplatesListSel Selection() const
    {
        TemplatesListSel sel = {0, 1};
        FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_SEL, (uintptr_t)&sel, 0);
        return sel;
    }

    std::u16string Folder() const
    {
        char16_t path[TEMPLATES_LIST_PATH_CHARS] = {};
        FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_PATH, (uintptr_t)path, 0);
        return path;
    }

    // Changes the box without being taken for typing: while the flag is set, the change
    // notification does not run LookUp. The flag is a plain bool, so a SetName called inside a
    // longer guarded stretch clears it on return.
    void SetName(const char16_t* text)
    {
        m_settingName = true;
        CtlEditSetText(Child(TEMPLATES_SAVE_CHILD_NAME), text);
        m_settingName = false;
    }

    void Press(uint32_t child)
    {
        // Both tests are needed, since Update hides Save for a folder without disabling it.
        if (FrameIsEnabled(Child(child)) && FrameIsShown(Child(child)))
            Clicked(child);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case TEMPLATES_SAVE_CHILD_NAME:
                if (n.notifyId == EDIT_CHANGED && !m_settingName)
                    LookUp();
                else if (n.notifyId == EDIT_ENTER)
                    Press(FrameIsShown(Child(TEMPLATES_SAVE_CHILD_SAVE)) ? TEMPLATES_SAVE_CHILD_SAVE : TEMPLATES_SAVE_CHILD_OPEN);
                else if (n.notifyId == EDIT_DONE)
                    FrameSetFocus(0);
                break;
            case TEMPLATES_SAVE_CHILD_LIST:
                if (n.notifyId == TEMPLATES_LIST_NOTIFY_ACTIVATE)
                    Press(TEMPLATES_SAVE_CHILD_SAVE);
                else if (n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED && n.wparam)
                {
                    const TemplatesListSel& sel = *(const TemplatesListSel*)n.wparam;
                    // A template puts its name in the box and a folder empties it. The ".." entry
                    // and an empty selection, both with id 0, leave the box alone.
                    if (sel.isTemplate && sel.id)
                        SetName(AccountCliTemplateGetName(sel.id));
                    else if (!sel.isTemplate && sel.id)
                        SetName(u"");
                    Update();
                }
                else if (n.notifyId == TEMPLATES_LIST_NOTIFY_LEFT)
                    Update();
                break;
            default:
                if (n.notifyId == NOTIFY_CLICKED)
                    Clicked(n.childCode);
                break;
        }
    }

    // Shared by real button clicks and by Press, which stands in for a click after Enter or a
    // double click.
    void Clicked(uint32_t child)
    {
        switch (child)
        {
            case TEMPLATES_SAVE_CHILD_CLOSE:
                FrameDestroy(m_frameId);
                break;
            case TEMPLATES_SAVE_CHILD_OPEN:
                FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_OPEN, 0, 0);
                Update();
                break;
            case TEMPLATES_SAVE_CHILD_SAVE:
                Save();
                break;
            case TEMPLATES_SAVE_CHILD_RELOAD:
                FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, 0, 0);
                break;
            default:
                break;
        }
    }

    // The typed name against the shown folder's folders and templates.
    void LookUp()
    {
        const std::u16string typed = IEditText(Child(TEMPLATES_SAVE_CHILD_NAME));
        // "\Ladder\" becomes "Ladder\", the form the store's folder walks take; at the root the
        // filter is empty.
        const std::u16string filter = TemplatesListStoreName(Folder());
        const unsigned list = Child(TEMPLATES_SAVE_CHILD_LIST);
        // A trailing backslash marks a folder name: "Old\" looks for a folder called "Old" in the
        // shown folder.
        if (!typed.empty() && typed.back() == u'\\')
        {
            const std::u16string folder = typed.substr(0, typed.size() - 1);
            uint32_t id = 0;
            // The walk starts from id 0. The code below reads a remaining 0 as "no folder
            // matched".
            while (AccountCliTemplateNextFolder(m_type, filter.c_str(), &id))
            {
                const char16_t* path = AccountCliTemplateGetFolderPath(id);
                // The store gives a folder's path, so only the part after the last backslash is
                // compared: "Ladder\Old" is matched by "Old".
                const char16_t* slash = StrRChr(path, u'\\');
                if (ISameIgnoringCase(slash ? slash + 1 : path, folder.c_str()))
                    break;
            }
            TemplatesListSel sel = {id, 0};
            // No match ends the lookup, with one exception: ".." below the root. In "\Ladder\",
            // typing "..\" leaves id 0 and selects {0, 0}, the parent entry; at the root, where
            // the filter is empty, it is ignored.
            if (!id && (folder != u".." || filter.empty()))
                return;
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&sel, 0);
            // Cleared here as well because selecting the parent entry does not empty the box in
            // OnNotify.
            SetName(u"");
        }
        else
        {
            // If no template matches, this record clears the list's selection, so Update offers
            // Save for a new name.
            TemplatesListSel sel = {0, 1};
            uint32_t id = 0;
            while (AccountCliTemplateNextInFolder(m_type, filter.c_str(), &id))
                if (ISameIgnoringCase(AccountCliTemplateGetName(id), typed.c_str()))
                {
                    sel.id = id;
                    break;
                }
            m_settingName = true; // the selection puts the template's own name into the box
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&sel, 0);
            m_settingName = false;
            // Puts the user's spelling back. Typing "build2" matches "Build2", and the selection
            // has just written "Build2" into the box.
            if (sel.id)
                SetName(typed.c_str());
        }
        Update();
    }

    void Update()
    {
        const unsigned save = Child(TEMPLATES_SAVE_CHILD_SAVE), open = Child(TEMPLATES_SAVE_CHILD_OPEN);
        const TemplatesListSel sel = Selection();
        // Until the data is ready Save is shown, disabled, even when a folder is selected.
        if (!m_ready || sel.isTemplate)
        {
            FrameShow(save, true);
            FrameShow(open, false);
            FrameEnable(save, m_ready && !IEditText(Child(TEMPLATES_SAVE_CHILD_NAME)).empty());
        }
        else
        {
            FrameShow(save, false);
            FrameShow(open, true);
            CtlBtnSetCodedText(open, TextEncodeString(sel.id ? TEXT_OPEN : TEXT_PARENT));
        }
        const unsigned summary = Child(TEMPLATES_SAVE_CHILD_SUMMARY);
        const std::u16string typed = IEditText(Child(TEMPLATES_SAVE_CHILD_NAME));
        const uint16_t* caption;
        // The summary is captioned with the typed name if there is one, otherwise with the source
        // agent's name, otherwise with a neutral text.
        if (!typed.empty())
            caption = ILiteral(typed.c_str());
        else if (m_sourceName.Count())
            caption = TextEncodeStringArgs(m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEXT_OF_SOURCE_SKILL : TEXT_OF_SOURCE_EQUIP,
                                           TEXT_PARAM_CODED_FIRST, m_sourceName.Ptr(), 0u);
        else
            caption = TextEncodeString(TEXT_NONE);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_CAPTION, (uintptr_t)caption, 0);
        // With no data yet, template id 0 is sent in place of a skill or equipment record.
        if (!m_ready)
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, 0, 0);
        else if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, (uintptr_t)&m_skill, 0);
        else
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, (uintptr_t)&m_equip, 0);
    }

    void FillFromSpec()
    {
        AccountTemplateDataEquip spec = {};
        // If the record cannot be had, the window stays as it was, not ready, and a later message
        // may still fill it.
        if (!TemplatesWorldGet().equipSpec(m_inventory, &spec))
            return;
        m_equip = TemplatesEquipFromRecord(spec);
        m_ready = true;
        Update();
    }

    // Data already taken stays valid without its agent, so a ready window carries on and can still
    // save. Otherwise clearing m_source makes OnMessage ignore a late equipment answer, and an
    // overlay says that the source is gone.
    void SourceGone()
    {
        m_source = 0;
        if (m_ready || Child(TEMPLATES_SAVE_CHILD_GONE))
            return;
        const unsigned gone = FrameCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_GONE, CtlTextProc, 0, nullptr);
        FrameAddClass(gone, UiCtlTipFrameProc, 0);
        CtlTextSetCodedText(gone, TextEncodeStringArgs(TEXT_GONE, TEXT_PARAM_CODED_FIRST,
                                                       m_sourceName.Count() ? m_sourceName.Ptr() : TextEncodeString(TEXT_NONE), 0u));
        FrameSendMsg(gone, 88, COLOR_GONE, 0);
        FrameSetMouseFlags(gone, 0, FRAME_MOUSE_ALL);
        const Rect client = FrameGetClientRect(m_frameId);
        // The overlay is not part of SetupLayout; it is laid over the whole client area by hand,
        // starting at the window's own origin.
        FrameSetRect(gone, {0, 0}, {client.x1 - client.x0, client.y1 - client.y0});
        FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT, 0, 0);
        Update();
    }

    void Save()
    {
        const std::u16string typed = IEditText(Child(TEMPLATES_SAVE_CHILD_NAME));
        if (!m_ready || typed.empty())
            return;
        const std::u16string folder = Folder();
        const TemplatesListSel sel = Selection();
        // When the typed name is the selected template's name apart from the case of A-Z, the
        // stored full name is reused, so the save goes to that template's own name rather than to
        // a second spelling of it.
        const char16_t* same = sel.isTemplate && sel.id && ISameIgnoringCase(AccountCliTemplateGetName(sel.id), typed.c_str())
                                   ? AccountCliTemplateGetFullName(sel.id)
                                   : nullptr;
        const std::u16string name = TemplatesSaveName(folder, typed, same);
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const bool saved = m_type == ACCOUNT_TEMPLATE_TYPE_SKILL
                               ? AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, name.c_str(), &m_skill, &error)
                               : AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, name.c_str(), &m_equip, &error);
        // A failed save gives text 54103 for a file error and 54104 for any other error.
        const uint32_t text = saved ? TEXT_SAVED : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_FILE_ERROR : TEXT_BAD_NAME;
        const std::u16string shown = u"\\" + name;
        TemplatesWorldGet().postSystem(TextEncodeStringArgs(
            text, TEXT_PARAM_CODED_FIRST, TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, m_type),
            TEXT_PARAM_LITERAL_FIRST + 1, TextIsPlainLiteral(shown.c_str()) ? shown.c_str() : u"", 0u));
        // The window closes after a failed save too; the posted message is what tells the user.
        FrameDestroy(m_frameId);
    }

    // m_inventory is nonzero only for equipment read from an agent. m_source becomes 0 when that
    // agent goes.
    uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL, m_source = 0, m_inventory = 0;
    TArray<uint16_t> m_sourceName;
    // Only the record that m_type names is filled and saved; the other stays zeroed.
    AccountTemplateDataSkill m_skill = {};
    AccountTemplateDataEquip m_equip = {};
    // Once m_ready is true it is not reset.
    bool m_ready = false, m_settingName = false;
};

// Type is the fallback for a creator that names no valid type. FrameProc must handle the creation
// first, since Start runs on the instance it leaves behind hdr.param.
template <uint32_t Type> uintptr_t ISaveProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const uintptr_t result = CTemplatesSave::FrameProc(hdr, wparam, lparam);
        if (hdr.param && *hdr.param)
            ((CTemplatesSave*)*hdr.param)->Start(wparam ? *(const uintptr_t* const*)wparam : nullptr, Type);
        return result;
    }
    return CTemplatesSave::FrameProc(hdr, wparam, lparam);
}

} // namespace tsave
} // namespace

uintptr_t TemplatesSaveSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return tsave::ISaveProc<ACCOUNT_TEMPLATE_TYPE_SKILL>(hdr, wparam, lparam);
}

uintptr_t TemplatesSaveEquipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return tsave::ISaveProc<ACCOUNT_TEMPLATE_TYPE_EQUIP>(hdr, wparam, lparam);
}

// sameName, when not null, is a complete store name and wins over folder and typed. Otherwise
// folder "\Ladder\Old\" and typed "Build2" give "Ladder\Old\Build2", and at the root "\" the
// result is just "Build2".
std::u16string TemplatesSaveName(const std::u16string& folder, const std::u16string& typed, const char16_t* sameName)
{
    if (sameName)
        return sameName;
    return TemplatesListStoreName(folder) + typed;
}
