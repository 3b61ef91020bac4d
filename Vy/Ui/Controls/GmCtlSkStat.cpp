// The skill stat icon.
#include "Vy/Ui/Controls/GmCtlSkStat.h"
#include "Vy/Ui/Controls/GmSkFormat.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"

#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

enum : uint32_t
{
    TEXT_MISSING = 3,
    TEXT_NUMBER = 4,
    TEXT_UPKEEP = 5,
    TEXT_PERCENT = 858,
    TIP_PARAM_VALUE = TEXT_PARAM_CODED_FIRST,
    ICON_STYLES = 768,
    VALUE_STYLES = 0x88300,
    VALUE_TEXT_STYLE = 1,
    PLACE_RIGHT = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X1 | FRAME_MARGIN_CENTER, // 138
    // A recharge of this value counts as no recharge in GmSkStatsOf, so the number itself is not
    // offered as a stat.
    RECHARGE_NEVER = 0x7FFFFFFF,
};
constexpr float VALUE_DROP = 4;

struct IStatRow
{
    uint32_t icon;
    uint32_t tip;
};
// Indexed by the GM_SKSTAT_ value, so the order must follow that enum: GM_SKSTAT_ENERGY (3) picks
// icon 1 and tip text 907. A type added to the enum needs its row here, because a missing row
// would be zero-filled without a compile error.
constexpr IStatRow STAT_ROWS[GM_CTL_SKILL_STAT_TYPES] = {
    {8, 3}, {4, 905}, {5, 906}, {1, 907}, {7, 73188}, {2, 910}, {3, 908}, {0, 909}, {6, 3}, {10, 3},
};

// One image list shared by the controls of the class; it must exist before OnCreate hands it to an
// icon child.
HFrameImageList s_iconImageList;

// Checks the id before the table is read, so callers may pass an id straight from a create record.
const ConstSkillData& IRow(uint32_t skill)
{
    ASSERT_TEXT(skill < SKILLS, "skillId < SKILLS");
    return *ConstSkillGetData(skill);
}

// The row holds an index into the energy table, not the cost itself. An index past the table gives
// 0, which GmSkStatsOf treats as no energy cost.
int32_t IEnergy(const ConstSkillData& row)
{
    return row.energy < CONST_SKILL_ENERGY_ENTRIES ? *ConstSkillGetEnergy(row.energy) : 0;
}

const uint16_t* INumber(uint32_t n)
{
    return TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, n, 0u);
}

// A tip whose text names the stat with its value.
struct IStatTipCreate
{
    // Must stay the first member: Make receives a pointer to this part and casts it back to the
    // whole record.
    UiTipSourceCreate source; // value: the skill
    uint32_t statType;
};

// Keeps only the two ids and looks the skill row up again whenever the text is asked for, so it
// holds no pointer into the control.
class CStatTip : public CUiTipSource
{
public:
    CStatTip(uint32_t skill, uint32_t type) : m_skill(skill), m_type(type) {}
    // The cast holds only for a record built as an IStatTipCreate, as OnCreate does; a plain
    // UiTipSourceCreate would have no statType to read.
    static CUiTipSource* Make(const UiTipSourceCreate* record)
    {
        const IStatTipCreate* create = (const IStatTipCreate*)record;
        return new CStatTip(create->source.value, create->statType);
    }
    const uint16_t* GetText() override
    {
        // The value text is itself coded, so it goes in as a coded parameter of the tip's text
        // rather than as a number.
        return TextEncodeStringArgs(GmSkStatTipText(m_type), TIP_PARAM_VALUE,
                                    GmSkStatValueText(IRow(m_skill), m_type), 0u);
    }
    bool OnFrameMsg(const FrameMsgHdr&, uintptr_t, uintptr_t) override { return false; }
    void GetMsgIds(TArray<uint32_t>*) override {}

private:
    uint32_t m_skill, m_type;
};

// Builds its icon, value text and tooltip once in OnCreate from a skill and a stat type. Later
// messages only measure and place the two children, so showing another skill or stat takes a new
// control.
class CGmSkStat : public CtlInstance<CGmSkStat>
{
public:
    static void OnClassInit()
    {
        ASSERT_TEXT(!s_iconImageList, "!s_iconImageList");
        // The highest icon index in STAT_ROWS is 10, so the list needs the eleven images asked for
        // here.
        s_iconImageList = UiImageListCreate(GM_SKSTAT_ART, 19, UI_ART_OP, 18, {16, 16}, {128, 32}, 11);
    }
    static void OnClassShutdown()
    {
        ASSERT_TEXT(s_iconImageList, "s_iconImageList");
        HandleClose(s_iconImageList);
        // Clears the closed handle, so that the assert in OnClassInit holds if the class is set up
        // again.
        s_iconImageList = HFrameImageList();
    }

    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GmSkStatCreate& create = *(const GmSkStatCreate*)createParam;
        ASSERT_TEXT(create.statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
        m_skill = create.skillId;
        // Called for its range assert alone: a bad skill id stops here, before a child or the tip
        // is made.
        IRow(m_skill);
        m_type = create.statType;
        const CtlImageListRec image = {s_iconImageList, GmSkStatIcon(m_type)};
        FrameCreate(m_frameId, ICON_STYLES, GM_SKSTAT_CHILD_ICON, CtlImageListProc, (uintptr_t)&image, nullptr);
        // A zero frame id means there is no value child, and the text calls are skipped.
        if (const unsigned value =
                FrameCreate(m_frameId, VALUE_STYLES, GM_SKSTAT_CHILD_VALUE, UiCtlTextFrameProc, 0, nullptr))
        {
            FrameSetTextStyle(value, VALUE_TEXT_STYLE);
            CtlTextSetCodedText(value, GmSkStatValueText(IRow(m_skill), m_type));
        }
        // The size passed below covers the whole record, so the stat type goes along with the
        // source part that names Make and the skill.
        const IStatTipCreate tip = {{CStatTip::Make, m_skill}, m_type};
        FrameSetTip(m_frameId, 0, UiTipSourceFrameProc, (uintptr_t)&tip, sizeof tip);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != FRAME_MSG_LAYOUT)
            return false;
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
        // The one margins rect is handed from the icon to the value, so the order of the two
        // placements matters: the icon takes its room at the right edge and the value gets what is
        // left.
        Rect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        if (const unsigned icon = FrameGetChild(m_frameId, GM_SKSTAT_CHILD_ICON))
            FramePlaceInMargins(icon, PLACE_RIGHT, &margins, nullptr);
        // Taken off after the icon is placed, so only the value moves down.
        FrameMarginsConsume(VALUE_DROP, FRAME_MARGIN_Y1, &margins);
        if (const unsigned value = FrameGetChild(m_frameId, GM_SKSTAT_CHILD_VALUE))
            FramePlaceInMargins(value, PLACE_RIGHT, &margins, nullptr);
        *result = 0;
        return true;
    }

    // A child that is not there counts as 0 x 0. An icon of 16 x 16 with a value of 20 x 12 gives
    // 36 x 16.
    void OnMeasure(FrameMsgMeasure* msg)
    {
        Vec2 icon = {0, 0}, value = {0, 0};
        if (const unsigned f = FrameGetChild(m_frameId, GM_SKSTAT_CHILD_ICON))
            icon = FrameMeasureUnbounded(f);
        if (const unsigned f = FrameGetChild(m_frameId, GM_SKSTAT_CHILD_VALUE))
            value = FrameMeasureUnbounded(f);
        msg->result = {icon.x + value.x, std::max(icon.y, value.y)};
    }

private:
    uint32_t m_skill = 0, m_type = 0;
};

} // namespace

uint32_t GmSkStatIcon(uint32_t statType)
{
    ASSERT_TEXT(statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    return STAT_ROWS[statType].icon;
}

uint32_t GmSkStatTipText(uint32_t statType)
{
    ASSERT_TEXT(statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    return STAT_ROWS[statType].tip;
}

// Turns one stat of the row into coded text. It does not check that the skill has the stat;
// GmSkStatsOf decides that, and a caller that skips it can get a plain 0 or an empty text.
const uint16_t* GmSkStatValueText(const ConstSkillData& row, uint32_t statType)
{
    switch (statType)
    {
        // Rounds up to whole steps of 25: 80 gives 104 / 25 = 4, 100 gives 124 / 25 = 4 and 101
        // gives 5.
        case GM_SKSTAT_ADRENALINE: return INumber((row.adrenaline + 24u) / 25u);
        // The 5 is fixed and does not depend on the row.
        case GM_SKSTAT_FIXED: return TextEncodeStringArgs(TEXT_PERCENT, TEXT_PARAM_NUMBER_FIRST, 5u, 0u);
        // The clamp comes before the cast, since a negative energy turned unsigned would show as a
        // huge number.
        case GM_SKSTAT_ENERGY: return INumber((uint32_t)std::max(0, IEnergy(row)));
        case GM_SKSTAT_SACRIFICE:
            return TextEncodeStringArgs(TEXT_PERCENT, TEXT_PARAM_NUMBER_FIRST, (uint32_t)row.healthSacrifice, 0u);
        // GmSkFormatQuarters asserts on a negative value, so anything below 0 is passed as 0 and
        // gives the empty text.
        case GM_SKSTAT_ACTIVATION: return GmSkFormatQuarters(row.activation > 0 ? row.activation : 0);
        case GM_SKSTAT_RECHARGE: return INumber(row.recharge);
        case GM_SKSTAT_UPKEEP: return TextEncodeStringArgs(TEXT_UPKEEP, TEXT_PARAM_NUMBER_FIRST, 1u, 0u);
        case GM_SKSTAT_EXHAUSTION: return INumber(row.exhaustion);
        case GM_SKSTAT_NONE:
        case GM_SKSTAT_UNUSED: return TextEncodeString(TEXT_MISSING);
        default: ASSERT_TEXT(false, "statType < GM_CTL_SKILL_STAT_TYPES"); return TextEncodeString(TEXT_MISSING);
    }
}

GmSkStats GmSkStatsOf(const ConstSkillData& row)
{
    // Zeroed slots equal GM_SKSTAT_NONE, so a row with id 0 returns with nothing to show.
    GmSkStats stats = {};
    const uint32_t skillId = row.id;
    if (!skillId)
        return stats;
    // Zero, negative and out-of-table energies all count as no energy cost, which leaves the slot
    // to adrenaline.
    const bool energy = IEnergy(row) > 0;
    if (energy && row.adrenaline)
        LogMsg(LOG_ERROR, "Skill %u has an energy and an adrenaline cost; its energy shows", skillId);
    stats.cost = energy ? GM_SKSTAT_ENERGY : row.adrenaline ? GM_SKSTAT_ADRENALINE : GM_SKSTAT_NONE;
    stats.activation = row.activation != 0 ? GM_SKSTAT_ACTIVATION : GM_SKSTAT_NONE;
    stats.recharge = row.recharge != 0 && row.recharge != RECHARGE_NEVER ? GM_SKSTAT_RECHARGE : GM_SKSTAT_NONE;
    // An exact comparison: the field marks an upkeep skill only when it holds this one value.
    const bool upkeep = row.duration0 == GM_SKILL_UPKEEP_MARK;
    if (upkeep && row.healthSacrifice)
        LogMsg(LOG_ERROR, "Skill %u has an energy upkeep and a health sacrifice; its upkeep shows", skillId);
    // One slot for three stats, taken in this order. Exhaustion comes last and also needs bit 0 of
    // the flags, so a row with an exhaustion value but without that bit shows nothing here.
    stats.upkeep = upkeep                           ? GM_SKSTAT_UPKEEP
                   : row.healthSacrifice            ? GM_SKSTAT_SACRIFICE
                   : row.exhaustion && (row.flags & 1) ? GM_SKSTAT_EXHAUSTION
                                                    : GM_SKSTAT_NONE;
    return stats;
}

uintptr_t GmCtlSkStatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGmSkStat::FrameProc(hdr, wparam, lparam);
}
