// The HUD's tooltips as their texts, read back from the coded strings as "T<id>{args}": the
// element tooltip's two lines by the element's kind, and the upkeep tooltip's three lines.
#include "Tests/Support/CodedText.h"
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmTipItem.h"
#include "Vy/Ui/Hud/GmTipSkill.h"
#include "Vy/Ui/Hud/GmUpkeepTip.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/Controls/GmCtlSkStat.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"

#include <gtest/gtest.h>

namespace
{

using namespace uitest;

std::string ICodedForm(const TArray<char16_t>& words)
{
    if (!words.Count())
        return "";
    const uint16_t* w = (const uint16_t*)words.Ptr();
    return CodedSegmentForm(CodedReadSegment(w));
}

class GmTipsTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        evtest::IRunInContext([] { ConstStartup(); });
        Step();
    }

    unsigned MakeTip(FrameProc proc, const void* record, uint32_t code)
    {
        unsigned tip = 0;
        evtest::IRunInContext([&] {
            uintptr_t param = (uintptr_t)record;
            tip = FrameCreate(m_parent, 0, code, proc, param, nullptr);
        });
        Step();
        return tip;
    }

    static std::string MlText(unsigned tip, uint32_t code)
    {
        TArray<char16_t> words;
        CtlTextMlGetCodedText(FrameGetChild(tip, code), &words);
        return ICodedForm(words);
    }

    static std::string PlainText(unsigned tip, uint32_t code)
    {
        TArray<char16_t> words;
        FrameSendMsg(FrameGetChild(tip, code), 84, 0, (uintptr_t)&words);
        return ICodedForm(words);
    }
};

} // namespace

TEST_F(GmTipsTest, TheElementTooltipNamesTheElementAndItsKind)
{
    uint32_t code = 1;
    for (unsigned element : {1u, 7u, 20u})
    {
        const ConstItemElement* row = ConstItemGetElement(element);
        const uint32_t record = element;
        const unsigned tip = MakeTip(GmTipItemElementProc, &record, code++);
        ASSERT_NE(tip, 0u);
        std::string name, info;
        evtest::IRunInContext([&] {
            name = MlText(tip, GM_TIP_ITEM_CHILD_NAME);
            info = MlText(tip, GM_TIP_ITEM_CHILD_INFO);
        });
        Step();
        EXPECT_EQ(name, "T" + std::to_string(row->name)) << element;
        EXPECT_EQ(info, (row->flags & 1) ? "T2458" : "T2457") << element;
    }
    // An element past the table (item data come from the server) shows an empty name.
    const uint32_t bad = ITEM_ELEMENTS + 3;
    const unsigned tip = MakeTip(GmTipItemElementProc, &bad, 50);
    ASSERT_NE(tip, 0u);
    std::string name;
    evtest::IRunInContext([&] { name = MlText(tip, GM_TIP_ITEM_CHILD_NAME); });
    Step();
    EXPECT_EQ(name, "T1");
}

TEST_F(GmTipsTest, TheUpkeepTooltipNamesSkillTargetAndCaption)
{
    const uint32_t skill = 345;
    const GmUpkeepTipCreate record = {9, skill, 77}; // agent 77 has no character view
    const unsigned tip = MakeTip(GmUpkeepInfoProc, &record, 1);
    ASSERT_NE(tip, 0u);
    std::string lines[3];
    uint32_t colors[3] = {};
    evtest::IRunInContext([&] {
        for (uint32_t i = 0; i < 3; ++i)
        {
            lines[i] = PlainText(tip, i);
            FrameSendMsg(FrameGetChild(tip, i), 85, 0, (uintptr_t)&colors[i]);
        }
    });
    Step();
    EXPECT_EQ(lines[0], "T" + std::to_string(ConstSkillGetData(skill)->name));
    EXPECT_EQ(lines[1], "T704");
    EXPECT_EQ(lines[2], "T1114");
    EXPECT_EQ(colors[0], 0xFFFFFF80u);
    EXPECT_EQ(colors[1], 0xFFFFFFFFu);
    EXPECT_EQ(colors[2], 0xFFFFFFFFu);

    // A skill id past the table is logged and leaves the name empty.
    const GmUpkeepTipCreate bad = {9, SKILLS + 10, 0};
    const unsigned other = MakeTip(GmUpkeepInfoProc, &bad, 2);
    ASSERT_NE(other, 0u);
    std::string line;
    evtest::IRunInContext([&] { line = PlainText(other, 0); });
    Step();
    EXPECT_EQ(line, "T1");
}

namespace
{

// The segments of a coded string joined by CONCAT_CODED, in the "T<id>{args}" form, with "+".
std::string IJoinedForm(const uint16_t* w)
{
    std::string out;
    for (;;)
    {
        std::vector<uint16_t> segment;
        while (*w != 0 && *w != 2)
            segment.push_back(*w++);
        segment.push_back(0);
        const uint16_t* s = segment.data();
        out += CodedSegmentForm(CodedReadSegment(s));
        if (*w != 2)
            return out;
        ++w;
        out += "+";
    }
}

} // namespace

TEST_F(GmTipsTest, TheSkillTooltipNamesTheSkillAndAddsAHerosHint)
{
    const uint32_t skill = 345;
    const ConstSkillData* row = ConstSkillGetData(skill);
    const GmTipSkillCreate plain = {skill, 0, 1, 0, 0};
    const unsigned tip = MakeTip(GmTipSkillProc, &plain, 1);
    ASSERT_NE(tip, 0u);
    std::string name, text;
    bool markedUp = false;
    evtest::IRunInContext([&] {
        name = MlText(tip, GM_TIP_SKILL_CHILD_NAME);
        text = MlText(tip, GM_TIP_SKILL_CHILD_DESCRIPTION);
        // Marked-up text controls: the colour tags of a description are drawn, not shown.
        markedUp = FrameHasClass(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME), CtlTextMlProc) &&
                   FrameHasClass(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), CtlTextMlProc);
    });
    Step();
    EXPECT_EQ(name, "T" + std::to_string(row->name));
    EXPECT_EQ(text, "T" + std::to_string(row->description));
    EXPECT_TRUE(markedUp);

    // A hero's enabled skill names the key of action 208; a disabled one the other hint. No key
    // is bound in the test, so the hint names the action's own key name.
    struct Row
    {
        uint32_t flags;
        uint32_t hint;
    };
    for (const Row& r : {Row{GM_TIP_SKILL_FLAG_SHOW_KEY_HINT, 54515}, Row{GM_TIP_SKILL_FLAG_SHOW_ENABLE_AI_HINT, 56680}})
    {
        std::string joined;
        evtest::IRunInContext([&] {
            joined = IJoinedForm(GmTipSkillDescription({skill, r.flags, 1, 0, 0}));
        });
        Step();
        EXPECT_EQ(joined.rfind("T" + std::to_string(row->description) + "+T7+T" + std::to_string(r.hint) + "{", 0), 0u)
            << joined;
    }
    EXPECT_DEATH(GmTipSkillDescription({skill, 3, 1, 0, 0}), "FLAG_SHOW_ENABLE_AI_HINT");
    EXPECT_DEATH(GmTipSkillDescription({skill, 0, 3, 0, 0}), "m_powerType");
}

namespace
{

// The stats a skill row calls for, by the tooltip's rules, as a mask of stat types.
uint32_t IStatsOfRow(const ConstSkillData& row)
{
    const int32_t energy = row.energy < CONST_SKILL_ENERGY_ENTRIES ? *ConstSkillGetEnergy(row.energy) : 0;
    uint32_t mask = 0;
    mask |= row.adrenaline ? 1u << 1 : 0;
    mask |= energy ? 1u << 3 : 0;
    mask |= row.healthSacrifice ? 1u << 4 : 0;
    mask |= row.exhaustion && (row.flags & 1) ? 1u << 9 : 0;
    mask |= row.recharge && row.recharge != 0x7FFFFFFF ? 1u << 6 : 0;
    mask |= row.activation != 0 ? 1u << 5 : 0;
    mask |= row.duration0 == 0x20000 ? 1u << 7 : 0;
    return mask;
}

} // namespace

TEST_F(GmTipsTest, TheSkillTooltipShowsAStatForEachCostAndTimeBesideTheName)
{
    // Skills of the table that show each stat at least once, one with the most stats, and one
    // with none.
    std::vector<uint32_t> skills;
    uint32_t seen = 0, most = 0, mostSkill = 0, bare = 0;
    for (uint32_t s = 1; s < SKILLS; ++s)
    {
        const uint32_t mask = IStatsOfRow(*ConstSkillGetData(s));
        if (mask & ~seen)
            skills.push_back(s);
        seen |= mask;
        if ((unsigned)__builtin_popcount(mask) > most)
            most = __builtin_popcount(mask), mostSkill = s;
        if (!mask && !bare)
            bare = s;
    }
    ASSERT_GE(most, 3u);
    skills.push_back(mostSkill);
    uint32_t code = 1;
    for (const uint32_t skill : skills)
    {
        const uint32_t expected = IStatsOfRow(*ConstSkillGetData(skill));
        const GmTipSkillCreate create = {skill, 0, 1, 0, 0};
        const unsigned tip = MakeTip(GmTipSkillProc, &create, code++);
        ASSERT_NE(tip, 0u);
        uint32_t shown = 0;
        for (uint32_t type = 0; type < GM_CTL_SKILL_STAT_TYPES; ++type)
            shown |= FrameGetChild(tip, type) ? 1u << type : 0;
        EXPECT_EQ(shown, expected) << "skill " << skill;
    }

    // The skill with the most stats, laid out: the stats run leftward from the right edge in the
    // order recharge, activation, adrenaline, energy, exhaustion, sacrifice, upkeep, each in a
    // place at least 35 wide; the description starts under the name and the stats.
    const GmTipSkillCreate create = {mostSkill, 0, 1, 0, 0};
    const unsigned tip = MakeTip(GmTipSkillProc, &create, code++);
    Vec2 size = {0, 0};
    evtest::IRunInContext([&] {
        size = FrameMeasureUnbounded(tip);
        FrameSetRect(tip, {0, 0}, {size.x + 40, size.y + 40});
    });
    Steps(3);
    const Rect client = FrameGetClientRect(tip);
    const Rect name = FrameGetOuterRect(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME));
    const Rect text = FrameGetOuterRect(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION));
    float right = client.x1, lowest = name.y0;
    float statsWidth = 0;
    for (const uint32_t type : {6u, 5u, 1u, 3u, 9u, 4u, 7u})
    {
        const unsigned stat = FrameGetChild(tip, type);
        if (!stat)
            continue;
        const Rect r = FrameGetOuterRect(stat);
        EXPECT_FLOAT_EQ(r.x1, right) << "stat " << type;
        EXPECT_GE(r.x1 - r.x0, 35.0f) << "stat " << type;
        EXPECT_FLOAT_EQ(r.y1, client.y1) << "stat " << type;
        EXPECT_GE(r.x0, name.x1) << "stat " << type; // beside the name, not over it
        statsWidth += r.x1 - r.x0;
        lowest = std::min(lowest, r.y0 + 4);
        right = r.x0;
    }
    EXPECT_FLOAT_EQ(name.x0, client.x0);
    EXPECT_FLOAT_EQ(name.y1, client.y1);
    EXPECT_FLOAT_EQ(text.y1, std::min(lowest, name.y0) - 5);
    EXPECT_GE(size.x, name.x1 - name.x0 + 2 + statsWidth - 0.01f);

    // A skill without costs or times shows only its name and description.
    if (bare)
    {
        const GmTipSkillCreate plain = {bare, 0, 1, 0, 0};
        const unsigned bareTip = MakeTip(GmTipSkillProc, &plain, code++);
        for (uint32_t type = 0; type < GM_CTL_SKILL_STAT_TYPES; ++type)
            EXPECT_EQ(FrameGetChild(bareTip, type), 0u) << type;
    }
}
