// The skill tooltip.
#include "Vy/Ui/Hud/GmTipSkill.h"
#include "Vy/Ui/Hud/GmHudHooks.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/GmCtlSkStat.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiRoot.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>

namespace
{

// Builds, sizes and refreshes the tooltip of one skill. Create copies the caller's record into the
// frame's own slot and makes the stat, name and description children. Measuring and layout later
// find those children by code, so one that was not made takes no room; both work out the height
// above the description alike and must be changed together. Change messages go back to the copied
// record and replace only the description, through the builder that made the first text. That
// builder asks a file-wide hook when one is set and otherwise reads the skill table.
constexpr uint32_t TIP_TEXT_STYLES = 0x300;
constexpr uint32_t TEXT_MSG_SET_COLOR = 92; // of the marked-up text control
constexpr uint32_t TIP_CLASS_FLAGS = 0x20;
constexpr uint32_t TEXT_JOIN = 7;
constexpr uint32_t TEXT_KEY_HINT = 54515;
constexpr uint32_t TEXT_ENABLE_AI_HINT = 56680;
constexpr uint32_t KEY_ACTION_HINT = 208;
constexpr uint32_t PREF_CONCISE = 50;
constexpr uint32_t CHAR_MSG_RANK_VALUE = 0x10000065;
constexpr float TIP_GAP = 5;
constexpr float STAT_SLOT = 35;      // the least width of a stat's place in the row
constexpr float STAT_OVERHANG = 4;   // how far a stat may reach below the name
constexpr uint32_t PLACE_NAME = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_Y1 | FRAME_MARGIN_X0;
constexpr uint32_t PLACE_STAT = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_Y1 | FRAME_MARGIN_X1;
constexpr uint32_t PLACE_TEXT = FRAME_MARGIN_Y1 | FRAME_MARGIN_X0;
// The stats of the row, from the right.
constexpr uint32_t STAT_ORDER[] = {GM_SKSTAT_RECHARGE,  GM_SKSTAT_ACTIVATION, GM_SKSTAT_ADRENALINE,
                                   GM_SKSTAT_ENERGY,    GM_SKSTAT_EXHAUSTION, GM_SKSTAT_SACRIFICE,
                                   GM_SKSTAT_UPKEEP};

// Null until GmTipSkillSetDescribeProc is called; while null, descriptions come from the skill
// table and ignore power type, agent and level.
GmTipSkillDescribeProc s_describe;

// Lives in the frame's param slot from create to destroy. The record is a copy because refreshes
// read it after the create message is over.
struct ITipSkill
{
    GmTipSkillCreate create;
};

// Null when the frame has no slot, before create fills it and after destroy clears it, so handlers
// test the result.
ITipSkill* ITip(const FrameMsgHdr& hdr)
{
    return hdr.param ? (ITipSkill*)*hdr.param : nullptr;
}

// Marked-up text: the colour tags of a description are drawn as colours.
unsigned IText(unsigned tip, uint32_t code, const uint16_t* coded, uint32_t color)
{
    const CtlTextMlCreateParam create = {coded};
    const unsigned text =
        FrameCreate(tip, TIP_TEXT_STYLES, code, CtlTextMlProc, (uintptr_t)&create, nullptr);
    if (!text)
        return 0;
    FrameSetTextStyle(text, 0);
    FrameSendMsg(text, TEXT_MSG_SET_COLOR, color, 0);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    return text;
}

// The stats a skill's row shows, in the order they are made.
void IMakeStats(unsigned tip, uint32_t skill, const ConstSkillData& row)
{
    // row.energy is an index into a cost table, not the cost itself; an index past the table
    // counts as no cost and makes no icon.
    const int32_t energy = row.energy < CONST_SKILL_ENERGY_ENTRIES ? *ConstSkillGetEnergy(row.energy) : 0;
    // This order is only the creation order; STAT_ORDER decides the place in the row, and a stat
    // missing there would be made but neither measured nor placed. Exhaustion needs both a value
    // and its flag, recharge has a second value that also means none, and upkeep is recognised by
    // a marker in duration0.
    const struct
    {
        uint32_t type;
        bool shown;
    } stats[] = {
        {GM_SKSTAT_ADRENALINE, row.adrenaline != 0},
        {GM_SKSTAT_ENERGY, energy != 0},
        {GM_SKSTAT_SACRIFICE, row.healthSacrifice != 0},
        {GM_SKSTAT_EXHAUSTION, row.exhaustion != 0 && (row.flags & SKILLFLAG_EXHAUSTION)},
        {GM_SKSTAT_RECHARGE, row.recharge != 0 && row.recharge != CONST_SKILL_NO_RECHARGE},
        {GM_SKSTAT_ACTIVATION, row.activation != 0},
        {GM_SKSTAT_UPKEEP, row.duration0 == GM_SKILL_UPKEEP_MARK},
    };
    for (const auto& stat : stats)
    {
        if (!stat.shown)
            continue;
        // The stat type doubles as the child code, so types must stay clear of 11 and 12, the
        // codes of the two texts.
        const GmSkStatCreate create = {skill, stat.type};
        if (const unsigned child =
                FrameCreate(tip, TIP_TEXT_STYLES, stat.type, GmCtlSkStatProc, (uintptr_t)&create, nullptr))
            FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
    }
}

void IUpdateDescription(unsigned tip, const GmTipSkillCreate& create)
{
    if (const unsigned text = FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION))
        CtlTextMlSetCodedText(text, GmTipSkillDescription(create));
}

void ICreate(unsigned tip, const FrameMsgHdr& hdr, const GmTipSkillCreate* create)
{
    ASSERT_TEXT(create, "msg.createParam");
    ASSERT_TEXT(create->skillId, "m_skillId");
    // Filling an occupied slot would lose the record already there.
    ASSERT_TEXT(!*hdr.param, "!obj");
    ITipSkill* self = new ITipSkill{*create};
    *hdr.param = (uintptr_t)self;
    FrameSetMouseFlags(tip, 0, 0xFFFFFFFF);
    // An id past the table leaves row null: no stats are made and the name falls back to string 1.
    const ConstSkillData* row = create->skillId < SKILLS ? ConstSkillGetData(create->skillId) : nullptr;
    if (row)
        IMakeStats(tip, create->skillId, *row);
    IText(tip, GM_TIP_SKILL_CHILD_NAME, TextEncodeString(row ? row->name : 1), GM_TIP_SKILL_NAME_COLOR);
    IText(tip, GM_TIP_SKILL_CHILD_DESCRIPTION, GmTipSkillDescription(*create), GM_TIP_SKILL_TEXT_COLOR);
    // Only power type 0 follows the agent's current rank, so only it listens for attribute and
    // rank changes; the preference is watched for every type.
    if (create->powerType == 0)
    {
        FrameRegisterMsg(tip, CHAR_MSG_ATTRIB_CHANGED);
        FrameRegisterMsg(tip, CHAR_MSG_RANK_VALUE);
    }
    FrameRegisterMsg(tip, PREF_MSG_FLAG_CHANGED);
}

// The name at the top left, the stats in a row from the right beside it, and the description
// under the taller of the two (a stat may reach a little below the name).
void ILayout(unsigned tip, const FrameMsgLayout& layout)
{
    // Each placement takes its width off this rectangle, so the order counts: the name first, then
    // the stats inward from the right. With only recharge and energy, energy sits directly left of
    // recharge, as absent stats leave no gap.
    Rect row = {0, 0, layout.clientWidth, layout.clientHeight};
    float nameHeight = 0, statHeight = 0;
    if (const unsigned name = FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME))
    {
        FrameMarginsParams placed = {};
        FramePlaceInMargins(name, PLACE_NAME, &row, &placed);
        nameHeight = placed.resultHeight;
    }
    for (const uint32_t type : STAT_ORDER)
        if (const unsigned stat = FrameGetChild(tip, type))
        {
            // A stat narrower than 35 still takes a place of 35, matching what IMeasure adds for
            // it.
            FrameMarginsParams placed = {};
            placed.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
            placed.width = STAT_SLOT;
            FramePlaceInMargins(stat, PLACE_STAT, &row, &placed);
            statHeight = std::max(statHeight, placed.resultHeight);
        }
    // A name 20 high beside a stat 32 high gives max(20, 32 - 4) + 5 = 33.
    const float head = std::max({nameHeight, statHeight - STAT_OVERHANG, 0.0f}) + TIP_GAP;
    // y grows upward, so the space under the head starts at 0: a client height of 120 and a head
    // of 33 leave 0 to 87. The clamp keeps a frame shorter than its head from giving a negative
    // height.
    Rect rest = {0, 0, layout.clientWidth, std::max(0.0f, layout.clientHeight - head)};
    if (const unsigned text = FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION))
        FramePlaceInMargins(text, PLACE_TEXT, &rest, nullptr);
}

Vec2 IMeasure(unsigned tip)
{
    Vec2 name = {0, 0};
    if (const unsigned child = FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME))
        name = FrameMeasureUnbounded(child);
    // A name 90 wide with two stats 20 wide gives 92 + 2 * 35 = 162.
    float width = name.x + 2, statHeight = 0;
    for (const uint32_t type : STAT_ORDER)
        if (const unsigned stat = FrameGetChild(tip, type))
        {
            const Vec2 size = FrameMeasureUnbounded(stat);
            width += std::max(size.x, STAT_SLOT);
            statHeight = std::max(statHeight, size.y);
        }
    const unsigned text = FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION);
    // Only a row under 200 asks the description for more width: from 162, a text measuring 185
    // gives 185, and one of 120 leaves 162. A wider row keeps its width however long the text is.
    if (width < GM_TIP_SKILL_MIN_WIDTH && text)
        width = std::max(width, FrameMeasure(text, {GM_TIP_SKILL_MIN_WIDTH, 0}).x);
    // Taken only once the width is final, since the wrapped height depends on it.
    const float textHeight = text ? FrameMeasure(text, {width, 0}).y : 0;
    return {width, std::max({name.y, statHeight - STAT_OVERHANG, 0.0f}) + TIP_GAP + textHeight};
}

} // namespace

// Counts from the next description built; open tooltips keep their text until a refresh. Null goes
// back to the table's text.
void GmTipSkillSetDescribeProc(GmTipSkillDescribeProc proc)
{
    s_describe = proc;
}

const uint16_t* GmTipSkillDescription(const GmTipSkillCreate& create)
{
    ASSERT_TEXT(create.powerType <= 2, "No valid case for switch variable 'm_powerType'");
    const uint16_t* text = nullptr;
    // The hook also receives ids past the table; the range test guards only the direct lookup.
    if (s_describe)
        text = s_describe(create.skillId, create.powerType, create.agentId, create.level);
    else if (create.skillId < SKILLS)
        text = TextEncodeString(ConstSkillGetData(create.skillId)->description);
    else
        text = TextEncodeString(1);
    if (create.flags & GM_TIP_SKILL_FLAG_SHOW_KEY_HINT)
        ASSERT_TEXT(!(create.flags & GM_TIP_SKILL_FLAG_SHOW_ENABLE_AI_HINT),
                    "!(m_tipSkillFlags & FLAG_SHOW_ENABLE_AI_HINT)");
    const uint32_t hint = (create.flags & GM_TIP_SKILL_FLAG_SHOW_KEY_HINT)       ? TEXT_KEY_HINT
                          : (create.flags & GM_TIP_SKILL_FLAG_SHOW_ENABLE_AI_HINT) ? TEXT_ENABLE_AI_HINT
                                                                                  : 0;
    if (!hint)
        return text;
    HFrameImageList list = {};
    unsigned cell = 0;
    uint32_t key = 0, kind = 0;
    UiInputGetHotkeyIcon(KEY_ACTION_HINT, &list, &cell, &key, &kind);
    const uint16_t* keyName = ConstKeyGetName(key ? key : KEY_ACTION_HINT);
    // String 7 goes between the description and the hint, so it is added only when there is a
    // hint.
    text = TextConcatEncoded(text, TEXT_JOIN);
    return TextConcatEncodedArgs(text, hint, (unsigned)TEXT_PARAM_CODED_FIRST, keyName, 0u);
}

uintptr_t GmTipSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            msg->baseProc = UiCtlTipFrameProc;
            msg->baseFlags |= TIP_CLASS_FLAGS;
            return 0;
        }
        case FRAME_MSG_CREATE:
            // wparam points at a word holding the record's address; a null wparam becomes a null
            // record, which ICreate asserts on.
            ICreate(hdr.frameId, hdr, (const GmTipSkillCreate*)(wparam ? *(const uintptr_t*)wparam : 0));
            break;
        case FRAME_MSG_DESTROY:
            if (ITipSkill* self = ITip(hdr))
            {
                delete self;
                *hdr.param = 0;
            }
            break;
        case FRAME_MSG_LAYOUT: ILayout(hdr.frameId, *(const FrameMsgLayout*)wparam); break;
        case FRAME_MSG_MEASURE:
        {
            // Default handling runs first so that the size stored after it is the one that stands.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            ((FrameMsgMeasure*)wparam)->result = IMeasure(hdr.frameId);
            return result;
        }
        // wparam differs by message: a preference id, a pointer to two words, or a title to
        // compare with the skill's. Without a table row only the preference can cause a refresh.
        case CHAR_MSG_ATTRIB_CHANGED:
        case CHAR_MSG_RANK_VALUE:
        case PREF_MSG_FLAG_CHANGED:
            if (const ITipSkill* self = ITip(hdr))
            {
                const GmTipSkillCreate& c = self->create;
                const ConstSkillData* row = c.skillId < SKILLS ? ConstSkillGetData(c.skillId) : nullptr;
                bool refresh = false;
                if (hdr.msgId == PREF_MSG_FLAG_CHANGED)
                    refresh = wparam == PREF_CONCISE;
                else if (hdr.msgId == CHAR_MSG_ATTRIB_CHANGED)
                {
                    // {agent, the attribute record whose first word is the attribute}
                    const uintptr_t* words = (const uintptr_t*)wparam;
                    // The pointer tests must precede the reads. Only this record's agent and this
                    // skill's own attribute count, so other changes rebuild nothing.
                    refresh = row && words && words[0] == c.agentId && words[1] &&
                              *(const uint32_t*)words[1] == row->attribute;
                }
                else
                    refresh = row && wparam == row->title;
                if (refresh)
                    IUpdateDescription(hdr.frameId, c);
                return 0;
            }
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
