// The template summary, its two sub-summaries and the template tooltip.
#include "Vy/Ui/Templates/TemplatesSummary.h"

#include "Base/Rtl/Err.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctTemplateStore.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/GmTipSkill.h"
#include "Vy/Ui/Templates/TemplatesCode.h"
#include "Vy/Ui/Templates/TemplatesHelpers.h"
#include "Vy/Ui/Templates/TemplatesList.h"

#include <algorithm>
#include <cstring>

namespace
{
namespace tsummary
{

// Shows a template as a title, a skill or equipment sub-summary, an error line and a code button,
// and wraps the same view as a tooltip. Messages to the summary change its caption, name, agent,
// data or template id and end in one common refresh, which rereads a stored template, settles
// which sub-summary exists and hands it the agent and the data. The sub-summary compares these
// with its own copies and rebuilds on a difference. Its profession line depends on agent and data
// together, so it is also redone when the agent alone changes. Heights are measured and laid out
// by matching rules, from the top edge down, with y growing upwards.
constexpr uint32_t TEXT_CODE_BUTTON = 59953, TEXT_NOT_A_CODE = 47349, TEXT_FILE_MISSING = 47351, TEXT_UNREADABLE = 47350;
constexpr uint32_t TEXT_ATTRIB_ITEM = 47348, TEXT_JOIN = 9, TEXT_TWO_PROFESSIONS = 767, TEXT_NO_PROFESSION = 3;
constexpr uint32_t TITLE_COLOR = 0xFFFFEAB8, TITLE_TEXT_STYLE = 7;
constexpr uint32_t SKILL_FLAG_PAIRED = 0x400000, SKILL_STORED_FROM = 3068, SKILL_STORED_AS = 411;
constexpr uint32_t MISSION_FLAG_PVP = 0x40000, MISSION_TYPE_PVP = 4;
// A skill whose attribute number is above 50 gets rank 0 in its tip, even if the template lists
// that attribute.
constexpr uint32_t TIP_KIND_LEVEL = 2, ATTRIB_RANKED_LAST = 50;
constexpr uint32_t SUB_STYLE_NO_MOUSE = 0x1000, SUB_STYLES = 0x300;
constexpr uint32_t ITEM_KIND_PVP = 1, ITEM_KIND_UPGRADE = 2;
// An equipment item k has child code k + 1, and its upgrades follow in steps of 10. The second
// upgrade of item 1 is therefore 2 + 2 * 10 = 22. The codes stay distinct as long as there are no
// more than ten items.
constexpr unsigned SLOT_FIRST_HIDDEN = 7, UPGRADE_CHILD_STEP = 10;
constexpr float HALF_LINE = 8, CELL = 36, TIP_SKILL = 32, TITLE_GAP = 2, TIP_EQUIP_MIN_WIDTH = 400;
constexpr uint32_t NOTIFY_CLICKED = 7;
constexpr uint32_t SUB_MSG_AGENT = 84, SUB_MSG_DATA = 85;
// One past the two real types, so "type < TYPE_NONE" tests whether there is a sub-summary at all.
constexpr unsigned TYPE_NONE = 2;

// "<c=@Warning>" text "</c>" as one coded text.
const uint16_t* IWarning(const uint16_t* coded)
{
    TArray<uint16_t> text;
    TextEncodeInto(&text, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"<c=@Warning>", 0u);
    TextAppendCodedInto(&text, coded);
    TextAppendEncoded(&text, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u);
    // The array ends with this function, so the caller is given the result of TextConcatCoded and
    // not a pointer into the array.
    return TextConcatCoded(nullptr, text.Ptr());
}

const uint16_t* IProfessionName(uint32_t profession, bool warn)
{
    // A number at or above TEMPLATE_PROFESSION_ANY is no single profession and takes the name of
    // profession 0, which keeps the lookup within range.
    const uint16_t* name = TextEncodeString(ConstCharGetProfessionName(profession < TEMPLATE_PROFESSION_ANY ? profession : 0));
    return warn ? IWarning(name) : name;
}

// Agent 0 means "whoever is controlled now". The result can still be 0, which is why callers test
// it before asking whether a template can be applied.
uint32_t IControlledIfNone(uint32_t agent)
{
    return agent ? agent : TemplatesWorldGet().controlled();
}

// Children stacked from the top down, each at its measured height.
float IStack(unsigned parent, const uint32_t* codes, unsigned count, float width, float height, const float* gaps)
{
    // y is the lower edge of the last child placed. With height 100, gaps 0 and 2 and children 20
    // and 30 high, the children land at y 80 and 48 and the function returns 52.
    float y = height;
    for (unsigned k = 0; k < count; ++k)
    {
        const unsigned child = FrameGetChild(parent, codes[k]);
        // A missing or hidden child takes neither its height nor its gap, so the next one moves
        // up. gaps runs parallel to codes and must have as many elements.
        if (!child || !FrameIsShown(child))
            continue;
        y -= gaps[k];
        const float h = FrameMeasure(child, {width, 0}).y;
        y -= h;
        FrameSetRect(child, {0, y}, {width, h});
    }
    return height - y;
}

// The images, tips and attribute line follow from the data alone. The profession line also needs
// the agent, so it has its own method, and a new agent does not touch the images.
class CSkillSummary : public CtlInstance<CSkillSummary>
{
public:
    void OnCreate(uintptr_t)
    {
        m_tip = FrameTestStyles(m_frameId, SUB_STYLE_NO_MOUSE) != 0;
        for (uint32_t k = 0; k < ACCOUNT_TEMPLATE_SKILLS; ++k)
            FrameCreate(m_frameId, 0, k, GmCtlSkImageProc, 0, nullptr);
        FrameCreate(m_frameId, 0, TEMPLATES_SKILL_CHILD_ATTRIBS, CtlTextMlProc, 0, nullptr);
        FrameCreate(m_frameId, 0, TEMPLATES_SKILL_CHILD_PROFESSIONS, CtlTextMlProc, 0, nullptr);
        // Nothing is known about attributes yet. Rebuild shows the line once the data has some,
        // and until then it adds no height.
        FrameShow(Child(TEMPLATES_SKILL_CHILD_ATTRIBS), false);
        if (m_tip)
            for (uint32_t k = 0; k <= TEMPLATES_SKILL_CHILD_PROFESSIONS; ++k)
                if (const unsigned child = Child(k))
                    FrameSetMouseFlags(child, 0, FRAME_MOUSE_ALL);
        FrameRegisterMsg(m_frameId, TEMPLATES_MSG_SECONDARY_BITS);
        // Gives the profession line a text before any data has come.
        Professions();
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // With no width offered the row falls back to 8 * 32 = 256. In a tip a cell stays 32 wide;
        // elsewhere the cells share the width. The layout case repeats this formula and must stay
        // in step, or the lines would not fit under the row.
        const float w = msg->availableWidth > 0 ? msg->availableWidth : 8 * TIP_SKILL;
        const float cell = m_tip ? TIP_SKILL : w / ACCOUNT_TEMPLATE_SKILLS;
        float h = cell;
        for (uint32_t code : {TEMPLATES_SKILL_CHILD_PROFESSIONS, TEMPLATES_SKILL_CHILD_ATTRIBS})
            if (FrameIsShown(Child(code)))
                h += FrameMeasure(Child(code), {w, 0}).y;
        msg->result = {m_tip ? std::max(w, 8 * TIP_SKILL) : w, h};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case SUB_MSG_AGENT:
                if ((uint32_t)wparam != m_agent)
                {
                    m_agent = (uint32_t)wparam;
                    Professions();
                }
                break;
            case SUB_MSG_DATA:
                // The parent sends its data on every refresh, so equal data is dropped here. Data
                // that equals the zeroed start state causes no rebuild either.
                if (wparam && memcmp(&m_data, (const void*)wparam, sizeof(m_data)))
                {
                    m_data = *(const AccountTemplateDataSkill*)wparam;
                    Rebuild();
                }
                break;
            case TEMPLATES_MSG_SECONDARY_BITS:
                // The message points at an agent number. A summary without an agent of its own
                // shows the controlled character, so it must react when that one is named.
                if (wparam && *(const uint32_t*)wparam == IControlledIfNone(m_agent))
                    Professions();
                break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
                const float w = layout.clientWidth;
                const float cell = m_tip ? TIP_SKILL : w / ACCOUNT_TEMPLATE_SKILLS;
                // The skill row sits along the top edge, as y grows upwards.
                for (uint32_t k = 0; k < ACCOUNT_TEMPLATE_SKILLS; ++k)
                    FrameSetRect(Child(k), {k * cell, layout.clientHeight - cell}, {cell, cell});
                const uint32_t lines[] = {TEMPLATES_SKILL_CHILD_PROFESSIONS, TEMPLATES_SKILL_CHILD_ATTRIBS};
                const float gaps[] = {0, 0};
                // The height left below the row is passed as the top, so the lines start right
                // under the skills.
                IStack(m_frameId, lines, 2, w, layout.clientHeight - cell, gaps);
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Turns the data into images, tips and lines. m_data keeps the stored skill numbers; the
    // changed forms go to the images and tips alone, so switching forms loses nothing.
    void Rebuild()
    {
        const TemplatesWorld& w = TemplatesWorldGet();
        // The world's queries may be unset. Without them the mission counts as not PvP and the
        // deck as not sealed.
        const bool pvp = (w.missionFlags && (w.missionFlags() & MISSION_FLAG_PVP)) ||
                         (w.missionType && w.missionType() == MISSION_TYPE_PVP);
        const bool sealed = w.sealedDeck && w.sealedDeck();
        for (uint32_t k = 0; k < ACCOUNT_TEMPLATE_SKILLS; ++k)
        {
            uint32_t skill = TemplatesSkillShownForm(m_data.skill[k], pvp, sealed);
            // A number outside the skill table becomes 0, the empty slot. This must come before
            // ConstSkillGetData, which is asked about skill just below.
            if (skill >= SKILLS)
                skill = 0;
            FrameSendMsg(Child(k), GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
            if (skill && !m_tip)
            {
                const uint32_t attrib = ConstSkillGetData(skill)->attribute;
                uint32_t rank = 0;
                // Looks for the rank the template gives the skill's attribute. If it is not listed
                // the rank stays 0; if it is listed twice the later entry counts. The second bound
                // keeps a too large count inside the arrays.
                for (unsigned a = 0; a < m_data.attribCount && a < ACCOUNT_TEMPLATE_ATTRIBS; ++a)
                    if (m_data.attrib[a] == attrib && attrib <= ATTRIB_RANKED_LAST)
                        rank = m_data.attribValue[a];
                const GmTipSkillCreate tip = {skill, 0, TIP_KIND_LEVEL, 0, rank};
                FrameSetTip(Child(k), 0, GmTipSkillProc, (uintptr_t)&tip, sizeof(tip));
            }
            else
                FrameClearTip(Child(k));
        }
        const std::vector<unsigned> order = TemplatesSummaryAttribOrder(m_data);
        const unsigned line = Child(TEMPLATES_SKILL_CHILD_ATTRIBS);
        FrameShow(line, !order.empty());
        TArray<uint16_t> text;
        for (unsigned k = 0; k < order.size(); ++k)
        {
            // The joining text goes between items, so the first gets none before it.
            if (k)
                TextAppendEncodedNoArgs(&text, TEXT_JOIN);
            const unsigned a = order[k];
            TextAppendEncoded(&text, TEXT_ATTRIB_ITEM, TEXT_PARAM_NUMBER_FIRST, (unsigned)m_data.attribValue[a],
                              TEXT_PARAM_CODED_FIRST, TextEncodeString(ConstAttribGetNameTextId(m_data.attrib[a])), 0u);
        }
        // With no attributes the line is hidden and its old text is left alone.
        if (!order.empty())
            CtlTextMlSetCodedText(line, text.Ptr());
        Professions();
        // Lines may have appeared or gone, which changes the height this frame asks of its parent.
        FrameRequestParentLayout(m_frameId);
    }

    void Professions()
    {
        uint32_t flags = 0;
        const uint32_t target = IControlledIfNone(m_agent);
        // Without a target or a primary profession nothing is checked. The flags stay 0 and the
        // names appear without the warning colour.
        if (target && m_data.profPrimary)
            TemplatesSkillsCanApply(target, m_data, &flags);
        const uint16_t* line;
        const uint16_t* primary = m_data.profPrimary
                                      ? IProfessionName(m_data.profPrimary, flags & TEMPLATE_APPLY_ERROR_PROFESSION)
                                      : nullptr;
        if (AccountTemplateSkillUsesSecondary(&m_data))
        {
            const uint16_t* secondary = IProfessionName(m_data.profSecondary, flags & TEMPLATE_APPLY_ERROR_SECONDARY);
            // The two-profession text needs both parts, so a missing primary is filled with the
            // "no profession" text.
            line = TextEncodeStringArgs(TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED_FIRST,
                                        primary ? primary : TextEncodeString(TEXT_NO_PROFESSION),
                                        TEXT_PARAM_CODED_FIRST + 1, secondary, 0u);
        }
        else
            line = primary ? primary : TextEncodeString(TEXT_NO_PROFESSION);
        CtlTextMlSetCodedText(Child(TEMPLATES_SKILL_CHILD_PROFESSIONS), line);
    }

    AccountTemplateDataSkill m_data = {};
    uint32_t m_agent = 0;
    bool m_tip = false;
};

// Shows one row per item, the item's image first and its upgrades to the right. The image frames
// are made once and then shown or hidden, so new data creates no frames.
class CEquipSummary : public CtlInstance<CEquipSummary>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameCreate(m_frameId, 0, TEMPLATES_EQUIP_CHILD_PROFESSION, CtlTextMlProc, 0, nullptr);
        for (uint32_t k = 0; k < ACCOUNT_TEMPLATE_ITEMS; ++k)
            for (uint32_t u = 0; u <= ACCOUNT_TEMPLATE_UNLOCKS; ++u)
            {
                // u = 0 is the item itself and u = 1 and up its upgrades. They stay hidden until
                // Rebuild has given them something to show.
                const unsigned image = FrameCreate(m_frameId, 0, k + 1 + u * UPGRADE_CHILD_STEP, GmCtlItemImageProc, 0, nullptr);
                FrameShow(image, false);
            }
        Professions();
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        float w = 0, h = 0;
        for (uint32_t k = 0; k < ACCOUNT_TEMPLATE_ITEMS; ++k)
            if (FrameIsShown(Child(k + 1)))
            {
                h += CELL;
                // The widest row decides. Two shown items with 2 and 0 upgrades give a width of 3
                // * 36 = 108 and 72 of height, before the profession line and the gap of 2 are
                // added.
                w = std::max(w, (m_data.item[k].unlockCount + 1) * CELL);
            }
        const unsigned line = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
        if (FrameIsShown(line))
            h += FrameMeasure(line, {std::max(w, msg->availableWidth), 0}).y;
        msg->result = {w, h + TITLE_GAP};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case SUB_MSG_AGENT:
                if ((uint32_t)wparam != m_agent)
                {
                    m_agent = (uint32_t)wparam;
                    Professions();
                }
                break;
            case SUB_MSG_DATA:
                if (wparam && memcmp(&m_data, (const void*)wparam, sizeof(m_data)))
                {
                    m_data = *(const AccountTemplateDataEquip*)wparam;
                    Rebuild();
                }
                break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
                float y = layout.clientHeight;
                for (uint32_t k = 0; k < ACCOUNT_TEMPLATE_ITEMS; ++k)
                {
                    // Hidden items take no row, so the rows close up and an item's row need not
                    // match its index.
                    if (!FrameIsShown(Child(k + 1)))
                        continue;
                    y -= CELL;
                    for (uint32_t u = 0; u <= ACCOUNT_TEMPLATE_UNLOCKS; ++u)
                        FrameSetRect(Child(k + 1 + u * UPGRADE_CHILD_STEP), {u * CELL, y}, {CELL, CELL});
                }
                const unsigned line = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
                const float h = FrameMeasure(line, {layout.clientWidth, 0}).y;
                // If the frame is too low for everything, the line is held at the bottom edge and
                // does not slide below it.
                FrameSetRect(line, {0, std::max(y - h, 0.0f)}, {layout.clientWidth, h});
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void Rebuild()
    {
        // The count comes with the data, so it is capped before it is compared with indices.
        const unsigned count = std::min<unsigned>(m_data.itemCount, ACCOUNT_TEMPLATE_ITEMS);
        for (uint32_t k = 0; k < ACCOUNT_TEMPLATE_ITEMS; ++k)
        {
            const AccountTemplateDataEquipItem& item = m_data.item[k];
            // An item needs a slot below 7 and an item index other than 0; otherwise its row
            // disappears together with its upgrades.
            const bool shown = k < count && item.slot < SLOT_FIRST_HIDDEN && item.pvpItemIndex;
            FrameShow(Child(k + 1), shown);
            if (shown)
            {
                const GmItemImageItem image = {item.color, item.pvpItemIndex, ITEM_KIND_PVP};
                FrameSendMsg(Child(k + 1), GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&image, 0);
            }
            // Goes through all upgrade frames and not just the used ones, so those left from
            // earlier data are hidden.
            for (uint32_t u = 0; u < ACCOUNT_TEMPLATE_UNLOCKS; ++u)
            {
                const unsigned upgrade = Child(k + 1 + (u + 1) * UPGRADE_CHILD_STEP);
                const bool has = shown && u < item.unlockCount;
                FrameShow(upgrade, has);
                if (has)
                {
                    const GmItemImageItem image = {0, item.unlockId[u], ITEM_KIND_UPGRADE};
                    FrameSendMsg(upgrade, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&image, 0);
                }
            }
        }
        Professions();
        FrameRequestParentLayout(m_frameId);
    }

    void Professions()
    {
        // TEMPLATE_PROFESSION_ANY is the starting value and means that no profession is required.
        // It stays if there is no target, and the line is then hidden.
        uint32_t flags = 0, profession = TEMPLATE_PROFESSION_ANY;
        if (const uint32_t target = IControlledIfNone(m_agent))
            TemplatesEquipmentCanApply(target, m_data, &flags, &profession);
        const unsigned line = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
        FrameShow(line, profession < TEMPLATE_PROFESSION_ANY);
        if (profession < TEMPLATE_PROFESSION_ANY)
            CtlTextMlSetCodedText(line, IProfessionName(profession, flags & TEMPLATE_APPLY_ERROR_PROFESSION));
    }

    AccountTemplateDataEquip m_data = {};
    uint32_t m_agent = 0;
};

uintptr_t ISkillSummaryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CSkillSummary::FrameProc(hdr, wparam, lparam);
}

uintptr_t IEquipSummaryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CEquipSummary::FrameProc(hdr, wparam, lparam);
}

// Holds the data, the title's sources and the type on show. Its children exist only while they
// have something to show, so code that looks one up must expect 0.
class CTemplatesSummary : public CtlInstance<CTemplatesSummary>
{
public:
    void OnCreate(uintptr_t)
    {
        m_codeButton = FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) != 0;
        m_tip = FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_TIP) != 0;
        // The button is for clicking, while a tip has its mouse flags changed for the whole frame,
        // so the two styles exclude each other.
        ASSERT_TEXT(!(m_codeButton && m_tip), "!(CODE_BUTTON && TIP)");
        if (m_tip)
            FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameRegisterMsg(m_frameId, ACCOUNT_TEMPLATE_MSG_CHANGED);
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        float w = msg->availableWidth, h = 0;
        // A tip may grow beyond the width offered. Offered 300, an equipment tip whose rows need
        // 108 ends at 400. This has to be settled before the heights are measured, as wrapped
        // lines depend on the width.
        if (m_tip)
        {
            if (const unsigned sub = ActiveSub())
                w = std::max(w, FrameMeasure(sub, {w, 0}).x);
            if (m_active == ACCOUNT_TEMPLATE_TYPE_EQUIP)
                w = std::max(w, TIP_EQUIP_MIN_WIDTH);
        }
        for (uint32_t code : kOrder)
            if (const unsigned child = Child(code); child && FrameIsShown(child))
                h += FrameMeasure(child, {w, 0}).y + Gap(code);
        msg->result = {w, h};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case TEMPLATES_SUMMARY_MSG_CAPTION:
            {
                TArray<uint16_t> caption;
                if (wparam)
                    TextAppendCodedInto(&caption, (const uint16_t*)wparam);
                // The counts are compared first, so memcmp never reads past the shorter text and
                // is not called for two empty ones. The factor 2 turns 16-bit units into bytes.
                const bool same = caption.Count() == m_caption.Count() &&
                                  (!caption.Count() || !memcmp(caption.Ptr(), m_caption.Ptr(), caption.Count() * 2));
                if (!same)
                {
                    m_caption = std::move(caption);
                    Refresh();
                }
                break;
            }
            case TEMPLATES_SUMMARY_MSG_NAME:
                m_name = wparam ? (const char16_t*)wparam : u"";
                Refresh();
                break;
            case TEMPLATES_SUMMARY_MSG_AGENT:
                if ((uint32_t)wparam != m_agent)
                {
                    m_agent = (uint32_t)wparam;
                    Refresh();
                }
                break;
            case TEMPLATES_SUMMARY_MSG_EQUIP:
                // Data given directly replaces a stored template. If the id were kept, Refresh
                // would read the stored data over it again.
                m_templateId = 0;
                m_equip = *(const AccountTemplateDataEquip*)wparam;
                SetActive(ACCOUNT_TEMPLATE_TYPE_EQUIP);
                Refresh();
                break;
            case TEMPLATES_SUMMARY_MSG_SKILL:
                m_templateId = 0;
                m_skill = *(const AccountTemplateDataSkill*)wparam;
                SetActive(ACCOUNT_TEMPLATE_TYPE_SKILL);
                Refresh();
                break;
            case TEMPLATES_SUMMARY_MSG_TEMPLATE:
                m_templateId = (uint32_t)wparam;
                // Id 0 empties the summary. For any other id Refresh chooses the type, since that
                // is known only after reading.
                if (!m_templateId)
                    SetActive(TYPE_NONE);
                Refresh();
                break;
            case ACCOUNT_TEMPLATE_MSG_CHANGED:
                // The id is tested first, so a summary without a stored template does not react to
                // a change message that carries 0.
                if (m_templateId && (uint32_t)wparam == m_templateId)
                    Refresh();
                break;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode == TEMPLATES_SUMMARY_CHILD_CODE && n.notifyId == NOTIFY_CLICKED)
                    OpenCode();
                break;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
                float gaps[std::size(kOrder)];
                for (unsigned k = 0; k < std::size(kOrder); ++k)
                    gaps[k] = Gap(kOrder[k]);
                IStack(m_frameId, kOrder, (unsigned)std::size(kOrder), layout.clientWidth, layout.clientHeight, gaps);
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    // The order from top to bottom, used for measuring and for layout. Codes without a child are
    // skipped by both.
    static constexpr uint32_t kOrder[] = {TEMPLATES_SUMMARY_CHILD_TITLE, TEMPLATES_SUMMARY_CHILD_SKILL,
                                          TEMPLATES_SUMMARY_CHILD_EQUIP, TEMPLATES_SUMMARY_CHILD_ERROR,
                                          TEMPLATES_SUMMARY_CHILD_CODE};

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // A sub-summary's child code is its type plus 1, the same rule SetActive uses when it creates
    // one.
    unsigned ActiveSub() const { return m_active < TYPE_NONE ? Child(m_active + 1) : 0; }

    float Gap(uint32_t code) const
    {
        if (code == TEMPLATES_SUMMARY_CHILD_ERROR || code == TEMPLATES_SUMMARY_CHILD_CODE)
            return HALF_LINE;
        return code == TEMPLATES_SUMMARY_CHILD_SKILL || code == TEMPLATES_SUMMARY_CHILD_EQUIP ? TITLE_GAP : 0;
    }

    void SetActive(unsigned type)
    {
        if (type == m_active)
            return;
        // The old frame must be looked up before m_active changes, because ActiveSub finds it
        // through that field.
        if (const unsigned old = ActiveSub())
            FrameDestroy(old);
        m_active = type;
        if (type < TYPE_NONE)
        {
            const uint32_t styles = SUB_STYLES | (m_tip ? SUB_STYLE_NO_MOUSE : 0);
            // The new sub-summary starts with no agent and zeroed data, so a SetActive call has to
            // be followed by the part of Refresh that sends both.
            const unsigned sub = FrameCreate(m_frameId, styles, type + 1,
                                             type == ACCOUNT_TEMPLATE_TYPE_SKILL ? ISkillSummaryProc : IEquipSummaryProc,
                                             0, nullptr);
            if (m_tip)
                FrameSetMouseFlags(sub, 0, FRAME_MOUSE_ALL);
        }
        // The button lives just as long as a sub-summary does. OpenCode relies on this, since it
        // asserts that a type is active.
        if (m_codeButton)
        {
            const unsigned button = Child(TEMPLATES_SUMMARY_CHILD_CODE);
            if (type < TYPE_NONE && !button)
                UiCtlBtnCreate(m_frameId, 0, TEMPLATES_SUMMARY_CHILD_CODE, TEXT_CODE_BUTTON, nullptr);
            else if (type == TYPE_NONE && button)
                FrameDestroy(button);
        }
    }

    // Brings the children in line with the fields. The template is read first because that settles
    // the type, and the sub-summary must exist before it can be sent anything.
    void Refresh()
    {
        const uint16_t* error = nullptr;
        TArray<uint16_t> title;
        if (m_templateId)
        {
            TextEncodeInto(&title, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, AccountCliTemplateGetName(m_templateId), 0u);
            unsigned readError = ACCOUNT_TEMPLATE_ERROR_NONE;
            const unsigned type = AccountCliTemplateGetType(m_templateId);
            // Every type other than skill is read as equipment. The result lands in m_skill or
            // m_equip, the same fields that direct data uses, so the steps below need not know
            // where it came from.
            const bool read = type == ACCOUNT_TEMPLATE_TYPE_SKILL ? AccountCliTemplateGetSkillData(m_templateId, &m_skill, &readError)
                                                                 : AccountCliTemplateGetEquipData(m_templateId, &m_equip, &readError);
            if (read)
                SetActive(type);
            else
            {
                error = TextEncodeString(readError == ACCOUNT_TEMPLATE_ERROR_INVALID ? TEXT_NOT_A_CODE
                                         : readError == ACCOUNT_TEMPLATE_ERROR_FILE  ? TEXT_FILE_MISSING
                                                                                     : TEXT_UNREADABLE);
                // After a failed read the sub-summary and the code button go, and the error line
                // takes their place.
                SetActive(TYPE_NONE);
            }
        }
        // A name that is not plain literal text is ignored, and the title found so far stays.
        if (!m_name.empty() && TextIsPlainLiteral(m_name.c_str()))
            TextEncodeInto(&title, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, m_name.c_str(), 0u);
        // A caption wins over both the template's name and the name set by message.
        if (m_caption.Count())
        {
            title.Clear();
            TextAppendCodedInto(&title, m_caption.Ptr());
        }
        if (const unsigned sub = ActiveSub())
        {
            // The sub-summary ignores an agent or data it already has, so a refresh for a new
            // title alone rebuilds no images.
            FrameSendMsg(sub, SUB_MSG_AGENT, m_agent, 0);
            FrameSendMsg(sub, SUB_MSG_DATA,
                         m_active == ACCOUNT_TEMPLATE_TYPE_SKILL ? (uintptr_t)&m_skill : (uintptr_t)&m_equip, 0);
        }
        SetText(TEMPLATES_SUMMARY_CHILD_ERROR, error, true);
        // An empty title is passed as null, which makes SetText remove the child and free its
        // space.
        SetText(TEMPLATES_SUMMARY_CHILD_TITLE, title.Count() ? title.Ptr() : nullptr, false);
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }

    // Child 4 (marked-up) or 5 (the title) while there is a text.
    void SetText(uint32_t code, const uint16_t* text, bool markup)
    {
        unsigned child = Child(code);
        if (!text)
        {
            if (child)
                FrameDestroy(child);
            return;
        }
        if (!child)
        {
            child = markup ? FrameCreate(m_frameId, 0, code, CtlTextMlProc, 0, nullptr)
                           : FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, code, CtlTextProc, 0, nullptr);
            // Colour and style are set once, when the title frame is made; later texts go into the
            // same frame.
            if (!markup)
            {
                FrameSendMsg(child, 88, TITLE_COLOR, 0);
                FrameSetTextStyle(child, TITLE_TEXT_STYLE);
            }
            if (m_tip)
                FrameSetMouseFlags(child, 0, FRAME_MOUSE_ALL);
        }
        if (markup)
            CtlTextMlSetCodedText(child, text);
        else
            CtlTextSetCodedText(child, text);
    }

    // Makes the code from the data on show, so it works for a stored template and for data given
    // directly. Code and title are local arrays, so a listener must take them over during the
    // broadcast.
    void OpenCode()
    {
        ASSERT_TEXT(m_active < TYPE_NONE, "m_activeSummaryType < ACCOUNT_TEMPLATE_TYPES");
        TArray<char16_t> code;
        if (m_active == ACCOUNT_TEMPLATE_TYPE_SKILL)
            AccountTemplateSkillToCode(&m_skill, &code);
        else
            AccountTemplateEquipToCode(&m_equip, &code);
        TArray<char16_t> title;
        if (const unsigned text = Child(TEMPLATES_SUMMARY_CHILD_TITLE))
            CtlTextGetDecodedText(text, &title);
        // Without a title a lone terminator is added, so that the request still carries a valid,
        // empty string.
        if (!title.Count())
            title.Add(0);
        const TemplatesCodeCreate create = {0, m_active, code.Ptr(), {}, title.Ptr()};
        FrameBroadcastMsg(TEMPLATES_MSG_OPEN_CODE, (uintptr_t)&create, 0);
    }

    // m_templateId 0 means that the data was given directly or that there is none.
    uint32_t m_agent = 0, m_templateId = 0;
    unsigned m_active = TYPE_NONE;
    bool m_codeButton = false, m_tip = false;
    AccountTemplateDataSkill m_skill = {};
    AccountTemplateDataEquip m_equip = {};
    std::u16string m_name;
    TArray<uint16_t> m_caption;
};

// A tip frame around one summary, child 0, which fills it and decides its size. The create
// parameter is read at once and must name a template.
class CTemplatesTip : public CtlInstance<CTemplatesTip>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const TemplatesTipCreate& create = *(const TemplatesTipCreate*)createParam;
        ASSERT_TEXT(create.templateId, "templateId");
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameAddClass(m_frameId, UiCtlTipFrameProc, 0);
        const unsigned summary = FrameCreate(m_frameId, TEMPLATES_SUMMARY_STYLE_TIP | 0x200 | 0x80, 0,
                                             TemplatesSummaryProc, 0, nullptr);
        // The agent goes first, so when the template is read its professions are checked against
        // the right character from the start.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, create.agent, 0);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, create.templateId, 0);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = FrameMeasure(FrameGetChild(m_frameId, 0), {msg->availableWidth, 0}); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {layout.clientWidth, layout.clientHeight});
        }
        return false;
    }
};

} // namespace tsummary
} // namespace

uintptr_t TemplatesSummaryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return tsummary::CTemplatesSummary::FrameProc(hdr, wparam, lparam);
}

uintptr_t TemplatesTipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return tsummary::CTemplatesTip::FrameProc(hdr, wparam, lparam);
}

// Returns indices into the attribute arrays, lowest value first. Values 9, 12, 9, 3 sort stably
// downwards to 1, 0, 2, 3 and are then reversed to 3, 2, 0, 1, so of two equal values the later
// one comes first.
std::vector<unsigned> TemplatesSummaryAttribOrder(const AccountTemplateDataSkill& data)
{
    std::vector<unsigned> order;
    for (unsigned k = 0; k < data.attribCount && k < ACCOUNT_TEMPLATE_ATTRIBS; ++k)
        order.push_back(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return data.attribValue[a] > data.attribValue[b]; });
    std::reverse(order.begin(), order.end());
    return order;
}

// Picks the skill number to show for a stored one. Skill 0 and numbers outside the table pass the
// PvP step unchanged.
uint32_t TemplatesSkillShownForm(uint32_t skill, bool pvp, bool sealedDeck)
{
    if (pvp && skill && skill < SKILLS)
    {
        const ConstSkillData* row = ConstSkillGetData(skill);
        // A counterpart equal to SKILLS means there is none. A row with the paired flag also keeps
        // its own number.
        if (row->counterpart != SKILLS && !(row->flags & tsummary::SKILL_FLAG_PAIRED))
            skill = row->counterpart;
    }
    // Runs after the PvP step and so sees its result: in a sealed deck 411 is shown as 3068, even
    // if 411 came from a counterpart.
    if (sealedDeck && skill == tsummary::SKILL_STORED_AS)
        skill = tsummary::SKILL_STORED_FROM;
    return skill;
}
