// The template code window.
#include "Vy/Ui/Templates/TemplatesCode.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Templates/TemplatesHelpers.h"
#include "Vy/Ui/Templates/TemplatesSummary.h"

#include <cstring>
#include <vector>

namespace
{

// Keeps a template's data and its text code in step and lets the user act on the result. ICodeProc
// makes the instance and then calls Start, which takes one of two paths: DataBecameValid turns an
// agent's data into code text, or Decode turns given text into data. An agent's equipment arrives
// later, through an item message and FillFromSpec. Edits run Decode, which refreshes the buttons
// and the summary, and clicks act on m_skill or m_equip. m_starting is up while the window fills
// its own boxes, so that this is not taken for an edit.
constexpr uint32_t TEXT_CLOSE = 24, TEXT_LOAD = 50491, TEXT_SAVE = 50492, TEXT_LINK = 59954;
constexpr uint32_t TEXT_CODE_LABEL = 59956, TEXT_NAME_LABEL = 50801;
constexpr uint32_t TEXT_OWN_SKILLS = 44160, TEXT_OWN_EQUIP = 59955, TEXT_OF_SKILLS = 58904, TEXT_OF_EQUIP = 58903;
constexpr uint32_t NOTIFY_CLICKED = 7, NOTIFY_CHANGED = 7;
constexpr uint32_t PARTY_MSG_MEMBERSHIP_LOCK = 0x1000012A;
constexpr unsigned CODE_CHARS = 512;
constexpr float BOX_MAX_WIDTH = 300, BUTTON_WIDTH = 100, LABEL_WIDTH = 100, PAD = 6;

// The buffer is one character longer than asked for, to hold the terminator, and starts zeroed, so
// a missing edit control (0) gives an empty string. The result ends at the first zero.
std::u16string IEditText(unsigned edit, unsigned chars)
{
    std::vector<char16_t> text(chars + 1, 0);
    if (edit)
        CtlEditGetText(edit, text.data(), chars + 1);
    return text.data();
}

// One instance serves either kind of template: m_type picks m_skill or m_equip and stays fixed
// after Start. Code that changes the data must also call UpdateButtons and UpdateSummary, or the
// window shows a state that a click no longer matches.
class CTemplatesCode : public CtlInstance<CTemplatesCode>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg) { msg.baseProc = CtlDefDlgProc; }

    // Needs m_frameId, so it runs after the base create handling. createParam is 0 or points to a
    // TemplatesCodeCreate; this class keeps no pointer to the record.
    void Start(uintptr_t createParam, uint32_t rowType)
    {
        const TemplatesCodeCreate* create = (const TemplatesCodeCreate*)createParam;
        m_type = rowType;
        if (create && create->type <= 1)
            m_type = (uint32_t)create->type;
        else if (create)
            LogMsg(LOG_ERROR, "Template code: type %u; the window's own type shown", (unsigned)create->type);
        const TemplatesWorld& w = TemplatesWorldGet();
        // A record with sourceAgent 0 means no source, even while a character is controlled; only
        // a missing record falls back to the controlled one.
        m_source = create ? (uint32_t)create->sourceAgent : w.controlled();

        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_CODE_CHILD_CLOSE, TEXT_CLOSE, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_CODE_CHILD_LOAD, TEXT_LOAD, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_CODE_CHILD_SAVE, TEXT_SAVE, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_CODE_CHILD_LINK, TEXT_LINK, nullptr);
        FrameCreate(m_frameId, 0, TEMPLATES_CODE_CHILD_CODE, UiCtlEditFrameProc, 0, u"Code");
        FrameCreate(m_frameId, 0, TEMPLATES_CODE_CHILD_NAME, UiCtlEditFrameProc, 0, u"Name");
        const unsigned codeLabel = FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, TEMPLATES_CODE_CHILD_CODE_LABEL,
                                               CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(codeLabel, TextEncodeString(TEXT_CODE_LABEL));
        const unsigned nameLabel = FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, TEMPLATES_CODE_CHILD_NAME_LABEL,
                                               CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(nameLabel, TextEncodeString(TEXT_NAME_LABEL));
        const unsigned summary = FrameCreate(m_frameId, 0, TEMPLATES_CODE_CHILD_SUMMARY, TemplatesSummaryProc, 0, nullptr);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, m_source, 0);
        // The name is copied now because the title and the caption are built from it later, when
        // the data is in.
        if (m_source)
            if (const uint16_t* name = w.agentName(m_source))
                TextAppendCodedInto(&m_sourceName, name);
        // Registered before requestEquipSpec is called below, so the answer cannot come before the
        // window listens for it.
        FrameRegisterMsg(m_frameId, ITEM_MSG_EQUIP_SPEC);
        FrameRegisterMsg(m_frameId, PARTY_MSG_MEMBERSHIP_LOCK);

        // Filling the name box below can report a change before the code box has its text. With
        // the flag up OnMessage does not decode then, and Decode runs once at the end.
        m_starting = true;
        if (m_source)
        {
            // Skills can be read at once. Equipment has to be requested and follows with
            // ITEM_MSG_EQUIP_SPEC, so nothing is filled in here for it.
            if (m_type == ACCOUNT_TEMPLATE_KIND_SKILL)
            {
                TemplatesSkillsFromAgent(m_source, &m_skill);
                DataBecameValid();
            }
            else if ((m_inventory = w.inventory(m_source)) != 0)
                w.requestEquipSpec(m_inventory);
            else
                LogMsg(LOG_ERROR, "Template code: agent %u has no inventory", m_source);
        }
        else
        {
            if (create && create->name)
            {
                CtlEditSetText(Child(TEMPLATES_CODE_CHILD_NAME), create->name);
                FrameSendMsg(Child(TEMPLATES_CODE_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_NAME, (uintptr_t)create->name, 0);
            }
            if (create && create->code)
                CtlEditSetText(Child(TEMPLATES_CODE_CHILD_CODE), create->code);
            // Called with or without a given code, as this is what gives the buttons and the
            // summary their first state when there is no source.
            Decode();
        }
        m_starting = false;
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(TEMPLATES_CODE_CHILD_SUMMARY, 0, 1, 1);
        AddRow(layout, TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_CODE);
        AddRow(layout, TEMPLATES_CODE_CHILD_NAME_LABEL, TEMPLATES_CODE_CHILD_NAME);
        layout->AddSpacer(PAD, 1, 0);
        layout->BeginRow(3, 0, 1);
        for (uint32_t code : {TEMPLATES_CODE_CHILD_LOAD, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_LINK,
                              TEMPLATES_CODE_CHILD_CLOSE})
            layout->AddFrame(code, 0, 1, 1)->SetDims({BUTTON_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == ITEM_MSG_EQUIP_SPEC)
        {
            // wparam points to the id of the inventory the spec belongs to. m_inventory stays 0
            // unless Start looked one up, so answers meant for others are passed over.
            if (wparam && m_inventory && *(const uint32_t*)wparam == m_inventory && m_type == ACCOUNT_TEMPLATE_KIND_EQUIP)
                FillFromSpec();
        }
        else if (hdr.msgId == PARTY_MSG_MEMBERSHIP_LOCK)
            Decode();
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Both notify ids are 7, so the child code has to tell an edit from a click. An edit
            // reported while m_starting is up falls through to Clicked, which has no case for the
            // boxes and does nothing.
            if ((n.childCode == TEMPLATES_CODE_CHILD_CODE || n.childCode == TEMPLATES_CODE_CHILD_NAME) &&
                n.notifyId == NOTIFY_CHANGED && !m_starting)
                Decode();
            else if (n.notifyId == NOTIFY_CLICKED)
                Clicked(n.childCode);
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    static void AddRow(Ui::CLayout* layout, uint32_t label, uint32_t box)
    {
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(label, 0, 1, 1)->SetDims({LABEL_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_MIN);
        layout->AddFrame(box, 3, 1, 1)->SetDims({BOX_MAX_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_MAX);
        layout->EndGroup();
    }

    // Without a spec for the inventory the window stays as it was. Otherwise the record goes
    // through TemplatesEquipFromRecord first, so that entries it refuses reach neither the code
    // text nor the summary.
    void FillFromSpec()
    {
        AccountTemplateDataEquip spec = {};
        if (!TemplatesWorldGet().equipSpec(m_inventory, &spec))
            return;
        m_equip = TemplatesEquipFromRecord(spec);
        DataBecameValid();
    }

    // The source's data is in: the code box shows its code.
    void DataBecameValid()
    {
        TArray<char16_t> code;
        const char16_t* text = m_type == ACCOUNT_TEMPLATE_KIND_SKILL ? AccountTemplateSkillToCode(&m_skill, &code)
                                                                     : AccountTemplateEquipToCode(&m_equip, &code);
        m_valid = true;
        // Must be true here: false would clear the data that has just come in.
        UpdateButtons(true);
        // Only the controlled character's own build changes the title; for another agent the name
        // appears in the summary's caption alone.
        if (m_source && m_source == TemplatesWorldGet().controlled() && m_sourceName.Count())
            FrameSetTitle(m_frameId, TextEncodeStringArgs(m_type == ACCOUNT_TEMPLATE_KIND_SKILL ? TEXT_OWN_SKILLS : TEXT_OWN_EQUIP,
                                                          TEXT_PARAM_CODED_FIRST, m_sourceName.Ptr(), 0u));
        UpdateSummary();
        // The old value is put back, not false, because Start can call this with the flag already
        // up and relies on it until its own end.
        const bool starting = m_starting;
        m_starting = true;
        CtlEditSetText(Child(TEMPLATES_CODE_CHILD_CODE), text);
        m_starting = starting;
    }

    // The order matters: after a failed decode UpdateButtons clears the data, and UpdateSummary
    // then shows a cleared template, not a partly read one. It also runs for name edits and for
    // the party lock message, since the link and load buttons depend on those.
    void Decode()
    {
        const std::u16string code = IEditText(Child(TEMPLATES_CODE_CHILD_CODE), CODE_CHARS);
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const bool decoded = m_type == ACCOUNT_TEMPLATE_KIND_SKILL ? AccountTemplateSkillFromCode(code.c_str(), &m_skill, &error)
                                                                   : AccountTemplateEquipFromCode(code.c_str(), &m_equip, &error);
        UpdateButtons(decoded);
        m_valid = true;
        UpdateSummary();
    }

    void UpdateSummary()
    {
        const unsigned summary = Child(TEMPLATES_CODE_CHILD_SUMMARY);
        if (m_source && m_sourceName.Count())
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_CAPTION,
                         (uintptr_t)TextEncodeStringArgs(m_type == ACCOUNT_TEMPLATE_KIND_SKILL ? TEXT_OF_SKILLS : TEXT_OF_EQUIP,
                                                         TEXT_PARAM_CODED_FIRST, m_sourceName.Ptr(), 0u),
                         0);
        if (!m_valid)
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, 0, 0);
        else if (m_type == ACCOUNT_TEMPLATE_KIND_SKILL)
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, (uintptr_t)&m_skill, 0);
        else
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, (uintptr_t)&m_equip, 0);
    }

    // Has a side effect beyond the buttons: with decoded false it clears both templates, so call
    // it before the data is shown.
    void UpdateButtons(bool decoded)
    {
        const TemplatesWorld& w = TemplatesWorldGet();
        bool load = false;
        if (decoded)
        {
            // Loading is judged for the controlled character, not for m_source, so a build read
            // from another agent can be loaded onto the own character. The party lock holds back
            // skills only.
            const uint32_t own = w.controlled();
            if (m_type == ACCOUNT_TEMPLATE_KIND_SKILL)
                load = own && TemplatesSkillsCanApply(own, m_skill, nullptr) && !w.partyLocked();
            else
                load = own && TemplatesEquipmentCanApply(own, m_equip, nullptr, nullptr);
        }
        else
        {
            m_skill = {};
            m_equip = {};
        }
        m_decoded = decoded;
        FrameEnable(Child(TEMPLATES_CODE_CHILD_LOAD), load);
        FrameEnable(Child(TEMPLATES_CODE_CHILD_SAVE), decoded);
        FrameEnable(Child(TEMPLATES_CODE_CHILD_LINK),
                    decoded && !IEditText(Child(TEMPLATES_CODE_CHILD_NAME), TEMPLATES_CODE_NAME_CHARS).empty());
    }

    void Clicked(uint32_t child)
    {
        const TemplatesWorld& w = TemplatesWorldGet();
        switch (child)
        {
            case TEMPLATES_CODE_CHILD_CLOSE:
                // The frame goes away here, so no member is touched after this call.
                FrameDestroy(m_frameId);
                return;
            case TEMPLATES_CODE_CHILD_LOAD:
            {
                const uint32_t own = w.controlled();
                // Without a controlled character the checks below would assert on agent 0.
                if (!m_decoded || !own)
                    return;
                // Asked again because the map or the professions may have changed since the button
                // was enabled, and the Apply functions assert this same check.
                if (m_type == ACCOUNT_TEMPLATE_KIND_SKILL && TemplatesSkillsCanApply(own, m_skill, nullptr))
                    TemplatesSkillsApply(own, m_skill);
                else if (m_type == ACCOUNT_TEMPLATE_KIND_EQUIP && TemplatesEquipmentCanApply(own, m_equip, nullptr, nullptr))
                    TemplatesEquipmentApply(own, m_equip);
                return;
            }
            case TEMPLATES_CODE_CHILD_SAVE:
            {
                if (!m_decoded)
                    return;
                // Two leading words, the type and source 0, then the template as 32-bit words,
                // each widened to pointer size. The vector is local, so a receiver must copy what
                // it wants to keep after the broadcast.
                std::vector<uintptr_t> record = {m_type, 0};
                const uint32_t* words = m_type == ACCOUNT_TEMPLATE_KIND_SKILL ? (const uint32_t*)&m_skill : (const uint32_t*)&m_equip;
                const size_t count = m_type == ACCOUNT_TEMPLATE_KIND_SKILL ? sizeof(m_skill) / 4 : sizeof(m_equip) / 4;
                record.insert(record.end(), words, words + count);
                FrameBroadcastMsg(TEMPLATES_MSG_OPEN_SAVE, (uintptr_t)record.data(), 0);
                return;
            }
            case TEMPLATES_CODE_CHILD_LINK:
            {
                if (!m_decoded)
                    return;
                TArray<char16_t> code;
                if (m_type == ACCOUNT_TEMPLATE_KIND_SKILL)
                {
                    // Works on a copy: the stored forms go into the link only, while m_skill keeps
                    // its ids for the summary and for loading.
                    AccountTemplateDataSkill stored = m_skill;
                    for (uint32_t& skill : stored.skill)
                        skill = TemplatesSkillStoredForm(skill);
                    AccountTemplateSkillToCode(&stored, &code);
                }
                else
                    AccountTemplateEquipToCode(&m_equip, &code);
                const std::u16string name = IEditText(Child(TEMPLATES_CODE_CHILD_NAME), TEMPLATES_CODE_NAME_CHARS);
                const std::u16string link = TemplatesCodeLinkText(name.c_str(), code.Ptr());
                FrameBroadcastMsg(TEMPLATES_MSG_CHAT_LINK, (uintptr_t)link.c_str(), 0);
                return;
            }
        }
    }

    uint32_t m_type = ACCOUNT_TEMPLATE_KIND_SKILL;
    // Agent whose build is shown, or 0 for a window opened from a code; m_inventory is set only
    // for an agent's equipment.
    uint32_t m_source = 0, m_inventory = 0;
    AccountTemplateDataSkill m_skill = {};
    AccountTemplateDataEquip m_equip = {};
    // m_decoded holds the last result given to UpdateButtons and gates load, save and link.
    bool m_valid = false, m_decoded = false, m_starting = false;
    TArray<uint16_t> m_sourceName;
};

// Type is the kind used when the create record names none or an unknown one.
template <uint32_t Type> uintptr_t ICodeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const uintptr_t result = CTemplatesCode::FrameProc(hdr, wparam, lparam);
        // The instance pointer exists only after FrameProc has handled the create message; if it
        // is null, Start is skipped. wparam points to the create parameter, hence the extra read.
        if (hdr.param && *hdr.param)
            ((CTemplatesCode*)*hdr.param)->Start(wparam ? *(const uintptr_t*)wparam : 0, Type);
        return result;
    }
    return CTemplatesCode::FrameProc(hdr, wparam, lparam);
}

} // namespace

uintptr_t TemplatesCodeSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ICodeProc<ACCOUNT_TEMPLATE_KIND_SKILL>(hdr, wparam, lparam);
}

uintptr_t TemplatesCodeEquipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ICodeProc<ACCOUNT_TEMPLATE_KIND_EQUIP>(hdr, wparam, lparam);
}

// Name "a;b]" with code "XY" gives "[ab;XY]", and a null name gives "[;XY]". The limit counts the
// characters read, dropped ones included.
std::u16string TemplatesCodeLinkText(const char16_t* name, const char16_t* code)
{
    std::u16string link = u"[";
    unsigned kept = 0;
    for (; name && *name && kept < TEMPLATES_CODE_NAME_CHARS; ++name, ++kept)
        if (*name != u';' && *name != u']')
            link += *name;
    link += u';';
    link += code ? code : u"";
    link += u']';
    return link;
}
