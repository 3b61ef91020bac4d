// The skill lists: stat values and which stats a skill shows, the grouping methods over the
// skill table, and the list, its groups, entries and card as live frames on the recording back
// end.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Support/Ui/SkillWorldsQuiet.h"

#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/GmCtlSkStat.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"
#include "Vy/Ui/GameView/GmSkill.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Base/Rtl/Prop.h"

#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Tests/Support/CodedText.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace uitest;

// A coded string drawn as T<id>{args}: numbers in decimal, literal texts as written (U+n past
// ASCII), nested strings drawn the same way; joined segments separated by '+'.
std::string DrawCoded(const uint16_t*& w);

// Reads one segment and leaves w on the word that stopped it: 0, 1 or 2. That word is not
// consumed, because the caller has to tell a joined segment (2) from the end of the string.
std::string DrawSegment(const uint16_t*& w)
{
    std::string out = "T" + std::to_string(CodedReadValue(w));
    std::string args;
    while (*w > 2)
    {
        // Each argument starts with a type code, and the code decides how many words follow. A
        // type sorted into the wrong branch would put the reader out of step for the rest of the
        // string.
        const unsigned type = CodedReadValue(w);
        if (!args.empty())
            args += ",";
        if ((type >= 1 && type <= 6) || (type >= 13 && type <= 15))
            args += std::to_string(CodedReadValue(w));
        else if (type >= 7 && type <= 9)
        {
            // Literal text runs up to a word of 1. A backslash makes the word after it plain text,
            // so an escaped 1 is drawn instead of ending the text.
            for (; *w != 1; ++w)
            {
                if (*w == '\\')
                    ++w;
                // The number after U+ is decimal, not the usual hexadecimal: the three-quarters
                // sign, 0xBE, is drawn as U+190.
                args += *w < 0x80 ? std::string(1, (char)*w) : "U+" + std::to_string(*w);
            }
            ++w;
        }
        else
        {
            // Every type not handled above is read as a nested string. The recursion stops on the
            // nested string's end word, which has to be skipped here, or the loop above would take
            // it for the end of the outer segment.
            args += DrawCoded(w);
            ++w;
        }
    }
    // A segment without arguments is drawn without braces, as in T886.
    return args.empty() ? out : out + "{" + args + "}";
}

std::string DrawCoded(const uint16_t*& w)
{
    std::string out = DrawSegment(w);
    // Only a 2 carries on the string. On 0 or 1 the pointer stays where it is, so a nested call
    // hands its end word back to DrawSegment.
    while (*w == 2)
    {
        ++w;
        out += "+" + DrawSegment(w);
    }
    return out;
}

std::string Draw(const uint16_t* coded)
{
    // DrawCoded advances the pointer it is given, so it works on a copy.
    const uint16_t* w = coded;
    return DrawCoded(w);
}

// A row that belongs to no attribute and no title. Both fields hold their count, one past the last
// valid value, because a zeroed field would name attribute 0 and title 0. Tests set only the
// fields they are about.
ConstSkillData Row()
{
    ConstSkillData row = {};
    row.id = 77;
    row.attribute = CHAR_ATTRIBS;
    row.title = CHAR_TITLES;
    return row;
}

// The first skill of the table that passes a test, or 0.
uint32_t FindSkill(const std::function<bool(const ConstSkillData&)>& test)
{
    // The search starts at 1, so a result of 0 can mean that nothing was found, and callers can
    // assert on the id itself.
    for (uint32_t s = 1; s < SKILLS; ++s)
        if (test(*ConstSkillGetData(s)))
            return s;
    return 0;
}

int32_t Energy(const ConstSkillData& row)
{
    // The row stores an index into the energy table, not the cost: index 12 stands for 25. An
    // index past the table counts as no energy cost, which puts the skill among the free or
    // adrenaline ones.
    return row.energy < CONST_SKILL_ENERGY_ENTRIES ? *ConstSkillGetEnergy(row.energy) : 0;
}

} // namespace

TEST(SkillStatTest, ValuesOfEachStat)
{
    // One row gathers more fields as the test goes on, so each check also shows that a stat reads
    // its own field whatever the others hold.
    ConstSkillData row = Row();
    row.adrenaline = 70;
    EXPECT_EQ(Draw(GmSkStatValueText(row, GM_SKSTAT_ADRENALINE)), "T4{3}") << "70 / 25 rounded up";
    // 75 is the exact multiple: (75 + 24) / 25 is 3, as it is for 70, so rounding up must not turn
    // it into 4.
    row.adrenaline = 75;
    EXPECT_EQ(Draw(GmSkStatValueText(row, GM_SKSTAT_ADRENALINE)), "T4{3}");
    row.energy = 12; // the energy table's 25
    EXPECT_EQ(Draw(GmSkStatValueText(row, GM_SKSTAT_ENERGY)), "T4{25}");
    row.healthSacrifice = 10;
    EXPECT_EQ(Draw(GmSkStatValueText(row, GM_SKSTAT_SACRIFICE)), "T858{10}");
    EXPECT_EQ(Draw(GmSkStatValueText(row, GM_SKSTAT_FIXED)), "T858{5}");
    // A fraction is drawn with another text (T8) that carries a literal character, here the
    // three-quarters sign. The whole number below uses T4 with a numeric argument.
    row.activation = 0.75f;
    EXPECT_EQ(Draw(GmSkStatValueText(row, GM_SKSTAT_ACTIVATION)), "T8{U+190}");
    row.activation = 2;
    EXPECT_EQ(Draw(GmSkStatValueText(row, GM_SKSTAT_ACTIVATION)), "T4{2}");
    row.recharge = 20;
    EXPECT_EQ(Draw(GmSkStatValueText(row, GM_SKSTAT_RECHARGE)), "T4{20}");
    row.exhaustion = 5;
    EXPECT_EQ(Draw(GmSkStatValueText(row, GM_SKSTAT_EXHAUSTION)), "T4{5}");
    // The upkeep text is the same whatever the skill.
    EXPECT_EQ(Draw(GmSkStatValueText(row, GM_SKSTAT_UPKEEP)), "T5{1}");
    EXPECT_EQ(Draw(GmSkStatValueText(Row(), GM_SKSTAT_UPKEEP)), "T5{1}");
}

TEST(SkillStatTest, WhichStatsASkillShows)
{
    // A case changes a bare row and names the stat expected in each of the four places: cost,
    // activation, recharge and upkeep. A 0 means the place stays empty. Cost and upkeep each have
    // several candidates, hence the cases where two fields are set and one must win.
    struct Case
    {
        const char* what;
        std::function<void(ConstSkillData&)> set;
        GmSkStats expected;
    } cases[] = {
        {"nothing", [](ConstSkillData&) {}, {0, 0, 0, 0}},
        {"adrenaline", [](ConstSkillData& r) { r.adrenaline = 100; }, {GM_SKSTAT_ADRENALINE, 0, 0, 0}},
        {"energy", [](ConstSkillData& r) { r.energy = 5; }, {GM_SKSTAT_ENERGY, 0, 0, 0}},
        {"energy wins over adrenaline", [](ConstSkillData& r) { r.energy = 5; r.adrenaline = 100; },
         {GM_SKSTAT_ENERGY, 0, 0, 0}},
        {"activation", [](ConstSkillData& r) { r.activation = 0.25f; }, {0, GM_SKSTAT_ACTIVATION, 0, 0}},
        {"recharge", [](ConstSkillData& r) { r.recharge = 8; }, {0, 0, GM_SKSTAT_RECHARGE, 0}},
        {"never recharges", [](ConstSkillData& r) { r.recharge = 0x7FFFFFFF; }, {0, 0, 0, 0}},
        {"upkeep", [](ConstSkillData& r) { r.duration0 = 0x20000; }, {0, 0, 0, GM_SKSTAT_UPKEEP}},
        {"upkeep wins over sacrifice", [](ConstSkillData& r) { r.duration0 = 0x20000; r.healthSacrifice = 5; },
         {0, 0, 0, GM_SKSTAT_UPKEEP}},
        {"sacrifice", [](ConstSkillData& r) { r.healthSacrifice = 5; }, {0, 0, 0, GM_SKSTAT_SACRIFICE}},
        {"exhaustion with flag 1", [](ConstSkillData& r) { r.exhaustion = 5; r.flags = 1; },
         {0, 0, 0, GM_SKSTAT_EXHAUSTION}},
        {"exhaustion without flag 1", [](ConstSkillData& r) { r.exhaustion = 5; }, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new row, so fields set by an earlier case cannot decide a later one.
        ConstSkillData row = Row();
        c.set(row);
        const GmSkStats s = GmSkStatsOf(row);
        EXPECT_EQ(s.cost, c.expected.cost) << c.what;
        EXPECT_EQ(s.activation, c.expected.activation) << c.what;
        EXPECT_EQ(s.recharge, c.expected.recharge) << c.what;
        EXPECT_EQ(s.upkeep, c.expected.upkeep) << c.what;
    }
}

// Fixture for tests on live frames. SetUp picks one sample skill for each kind of cost, so
// grouping by cost always puts the three into different groups. The helpers reach the group frames
// inside a list and read their child codes.
class SkillListTest : public UiFixture
{
protected:
    void TearDown() override
    {
        // The reverse of SetUp: removal runs in the live context, so it has to come before the
        // base fixture takes that context down.
        skquiet::Remove(evtest::IRunInContext);
        UiFixture::TearDown();
    }

    void SetUp() override
    {
        UiFixture::SetUp();
        // The skill images ask the mission client, on this thread and in the live context.
        skquiet::Install(evtest::IRunInContext);
        // The three tests exclude one another: no cost at all, adrenaline only, energy only.
        // Skills that have both costs are passed over.
        m_free = FindSkill([](const ConstSkillData& r) { return Energy(r) <= 0 && !r.adrenaline; });
        m_adrenaline = FindSkill([](const ConstSkillData& r) { return Energy(r) <= 0 && r.adrenaline; });
        m_energy = FindSkill([](const ConstSkillData& r) { return Energy(r) > 0 && !r.adrenaline; });
        // A fatal failure in SetUp keeps the test body from running, so no test works with skill
        // id 0.
        ASSERT_TRUE(m_free && m_adrenaline && m_energy);
    }

    // The groups child is a scrolling view, and the group frames are children of its page. Looking
    // for them directly under the view would miss them.
    static unsigned Page(unsigned list)
    {
        return CtlViewGetPageFrame(FrameGetChild(list, GM_SKLIST_CHILD_GROUPS));
    }

    // The child codes in sibling order, so one comparison checks both which children exist and how
    // they are sorted. On a list's page the codes are the group codes, in a group's entries frame
    // they are the entry codes.
    static std::vector<uint32_t> Codes(unsigned parent)
    {
        std::vector<uint32_t> codes;
        for (unsigned c = FrameGetRelative(parent, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(parent, FRAME_REL_NEXT_SIBLING, c))
            codes.push_back(FrameGetChildCode(c));
        return codes;
    }

    // Sends any message that takes an entry, removal from a list included, not just the adding
    // ones. The entry is a local, so its address is valid only until this call returns.
    static void Add(unsigned frame, uint32_t msg, uint32_t skill, uint32_t flags = 0)
    {
        const GmSkListEntry e = {skill, flags};
        FrameSendMsg(frame, msg, (uintptr_t)&e, 0);
    }

    // Lists that are open at the same time need different codes, which is why tests with several
    // pass 1, 2 and 3.
    unsigned List(const Rect& rect, uint32_t styles = 0, uint32_t code = 1)
    {
        const unsigned list = At(GmCtlSkListProc, rect, styles, 0, code);
        Step();
        return list;
    }

    uint32_t m_free = 0, m_adrenaline = 0, m_energy = 0;
};

// A key has two numbers: code identifies the group and becomes its child code on the page, while
// sortCode gives the group's place among the others. The two need not rise together, as the
// attribute groups show.
TEST_F(SkillListTest, KeysOfTheGroupingMethods)
{
    // Cost: no cost first, then adrenaline by strikes, then energy by cost.
    const uint32_t free = FindSkill([](const ConstSkillData& r) { return Energy(r) <= 0 && !r.adrenaline; });
    const uint32_t adrenaline = FindSkill([](const ConstSkillData& r) { return Energy(r) <= 0 && r.adrenaline; });
    const uint32_t energy = FindSkill([](const ConstSkillData& r) { return Energy(r) > 0 && !r.adrenaline; });
    ASSERT_TRUE(free && adrenaline && energy);
    const GmSkListGroupKey f = GmSkListGroupOf(GM_SKLIST_SORT_COST, free, 0);
    const GmSkListGroupKey a = GmSkListGroupOf(GM_SKLIST_SORT_COST, adrenaline, 0);
    const GmSkListGroupKey e = GmSkListGroupOf(GM_SKLIST_SORT_COST, energy, 0);
    EXPECT_EQ(f.code, 0u);
    // The cost kinds have separate ranges so that their codes cannot meet. An adrenaline of 70
    // makes 3 strikes and gives 0x10003, while an energy cost of 3 would give 0x20003.
    EXPECT_EQ(a.code, 0x10000u + (ConstSkillGetData(adrenaline)->adrenaline + 24u) / 25u);
    EXPECT_EQ(e.code, 0x20000u + (uint32_t)Energy(*ConstSkillGetData(energy)));
    EXPECT_LT(f.sortCode, a.sortCode);
    EXPECT_LT(a.sortCode, e.sortCode);
    EXPECT_EQ(Draw(f.title), "T892");

    // Attribute: the attribute, a title's track after the 52 first codes, or "neither".
    const uint32_t attributed = FindSkill([](const ConstSkillData& r) { return r.attribute < CHAR_ATTRIBS; });
    // A title counts only when the skill has no attribute, so the search asks for both conditions.
    const uint32_t titled =
        FindSkill([](const ConstSkillData& r) { return r.attribute == CHAR_ATTRIBS && r.title < CHAR_TITLES; });
    const uint32_t neither =
        FindSkill([](const ConstSkillData& r) { return r.attribute == CHAR_ATTRIBS && r.title == CHAR_TITLES; });
    ASSERT_TRUE(attributed && titled && neither);
    const GmSkListGroupKey ka = GmSkListGroupOf(GM_SKLIST_SORT_ATTRIBUTE, attributed, 0);
    const GmSkListGroupKey kt = GmSkListGroupOf(GM_SKLIST_SORT_ATTRIBUTE, titled, 0);
    const GmSkListGroupKey kn = GmSkListGroupOf(GM_SKLIST_SORT_ATTRIBUTE, neither, 0);
    EXPECT_EQ(ka.code, ConstSkillGetData(attributed)->attribute);
    // Code 51 is taken by the group for neither, so title tracks start right after it: track 0
    // becomes 52, track 3 becomes 55.
    EXPECT_EQ(kt.code, ConstSkillGetData(titled)->title + 52u);
    EXPECT_EQ(kn.code, 51u);
    // The group for neither comes last although its code, 51, is lower than any title's. Sorting
    // by code instead of sortCode would put it before the titles.
    EXPECT_EQ(std::vector<uint32_t>({ka.sortCode, kt.sortCode, kn.sortCode}), std::vector<uint32_t>({0, 1, 2}));
    EXPECT_EQ(Draw(kn.title), "T886");

    // Type: every group sorts 0 (by title alone); type 16 counts as type 10.
    const uint32_t type16 = FindSkill([](const ConstSkillData& r) { return r.type == 16; });
    // The skill table need not hold a skill of this type, so the check is made only when one is
    // found.
    if (type16)
    {
        const GmSkListGroupKey kt16 = GmSkListGroupOf(GM_SKLIST_SORT_TYPE, type16, 0);
        // The type shown in the code is 10, not 16. The expression works out as 0x40000A shifted
        // left by 8, with 11 in the low byte: 0x40000A0B.
        EXPECT_EQ(kt16.code, ((10u + (4u << 20)) << 8) | 11u);
        EXPECT_EQ(kt16.sortCode, 0u);
    }
    // Elite: elite skills first.
    const uint32_t elite = FindSkill([](const ConstSkillData& r) { return (r.flags & 4) != 0; });
    ASSERT_TRUE(elite);
    EXPECT_EQ(GmSkListGroupOf(GM_SKLIST_SORT_ELITE, elite, 0).code, 0u);
    // The free sample is simply the first match in the table and may be elite itself, so the
    // expected code is worked out from its flag.
    EXPECT_EQ(GmSkListGroupOf(GM_SKLIST_SORT_ELITE, free, 0).code, (ConstSkillGetData(free)->flags & 4) ? 0u : 1u);
    // Recharge: the never-recharging group has its own title.
    const uint32_t never = FindSkill([](const ConstSkillData& r) { return r.recharge == 0x7FFFFFFF; });
    if (never)
    {
        EXPECT_EQ(Draw(GmSkListGroupOf(GM_SKLIST_SORT_RECHARGE, never, 0).title), "T58918");
    }
}

TEST_F(SkillListTest, ProfessionGroupsFollowTheUsersProfessions)
{
    // Agent 5 has professions 1 and 2, and any other agent has none. The table is static because
    // only its address is handed over, and it must outlive the test body until the fixture
    // restores its own world.
    static const GmSkListWorld world = {
        [](uint32_t agent) { return agent == 5 ? 1u : 0u; },
        [](uint32_t agent) { return agent == 5 ? 2u : 0u; },
        []() { return 0u; },
    };
    GmSkListSetWorld(&world);
    // (the fixture puts its own world back)
    auto of = [](uint32_t profession) {
        return FindSkill([=](const ConstSkillData& r) { return r.profession == profession; });
    };
    const uint32_t none = of(0), primary = of(1), secondary = of(2), other = of(3);
    ASSERT_TRUE(none && primary && secondary && other);
    // The order for a user with professions 1 and 2: skills of no profession, then the primary,
    // the secondary, and the rest.
    EXPECT_EQ(GmSkListGroupOf(GM_SKLIST_SORT_PROFESSION, none, 5).sortCode, 0u);
    EXPECT_EQ(GmSkListGroupOf(GM_SKLIST_SORT_PROFESSION, primary, 5).sortCode, 1u);
    EXPECT_EQ(GmSkListGroupOf(GM_SKLIST_SORT_PROFESSION, secondary, 5).sortCode, 2u);
    EXPECT_EQ(GmSkListGroupOf(GM_SKLIST_SORT_PROFESSION, other, 5).sortCode, 3u);
    // Agent 0 has no professions in this world, so the same skill that sorted 1 for agent 5 no
    // longer counts as primary.
    EXPECT_EQ(GmSkListGroupOf(GM_SKLIST_SORT_PROFESSION, primary, 0).sortCode, 4u) << "no user";
    // The code is the profession itself, so the user changes only the order of the groups, not
    // their identity.
    EXPECT_EQ(GmSkListGroupOf(GM_SKLIST_SORT_PROFESSION, primary, 5).code, 1u);
}

TEST(SkillListGroupingTest, AGridHasAtLeastOneColumn)
{
    // 30 / 84 is 0 in whole numbers, yet a narrow or empty area still gets one column. Otherwise
    // whole columns are counted: 200 / 84 gives 2 with 32 left over, and 176 / 44 gives exactly 4.
    EXPECT_EQ(GmSkListGridColumns(30, 84), 1u);
    EXPECT_EQ(GmSkListGridColumns(0, 44), 1u);
    EXPECT_EQ(GmSkListGridColumns(200, 84), 2u);
    EXPECT_EQ(GmSkListGridColumns(176, 44), 4u);
}

TEST_F(SkillListTest, AGroupKeepsCopiesApartAndRemovesTheLast)
{
    // The 4 is the group's sort code, read back at the end of the test. The null title is what
    // leaves the group without a header.
    const GmSkListGroupCreate create = {4, nullptr, GmSkListEntryByName};
    const unsigned group = At(GmCtlSkListGroupProc, {0, 0, 400, 300}, 0, (uintptr_t)&create);
    EXPECT_EQ(FrameGetChild(group, GM_SKGROUP_CHILD_HEADER), 0u) << "no title, no header";
    const unsigned list = FrameGetChild(group, GM_SKGROUP_CHILD_ENTRIES);
    ASSERT_NE(list, 0u);
    for (int i = 0; i < 3; ++i)
        Add(group, GM_SKGROUP_MSG_ADD, m_free);
    // Copies of a skill are siblings and need codes of their own, so copy n has the skill id plus
    // 65536 * n. For skill 100 these are 100, 65636 and 131172.
    for (uint32_t copy = 0; copy < 3; ++copy)
        EXPECT_NE(FrameGetChild(list, m_free + 65536 * copy), 0u) << copy;
    uint32_t copies = 0;
    FrameSendMsg(group, GM_SKGROUP_MSG_COPY_COUNT, m_free, (uintptr_t)&copies);
    EXPECT_EQ(copies, 3u);

    // Collapsed, it keeps its entries.
    FrameSendMsg(group, GM_SKGROUP_MSG_SET_EXPANDED, 0, 0);
    // Collapsing hides the entries frame and does not destroy it, so expanding again needs no
    // rebuilding.
    EXPECT_FALSE(FrameIsShown(list));
    FrameSendMsg(group, GM_SKGROUP_MSG_SET_EXPANDED, 1, 0);
    EXPECT_TRUE(FrameIsShown(list));

    // This message takes the bare skill id, not an entry. Removing the highest copy keeps the
    // codes of the others without a gap: of three copies, those at offsets 0 and 65536 stay.
    FrameSendMsg(group, GM_SKGROUP_MSG_REMOVE, m_free, 0);
    EXPECT_EQ(FrameGetChild(list, m_free + 131072), 0u) << "the last copy goes";
    EXPECT_NE(FrameGetChild(list, m_free + 65536), 0u);
    TArray<GmSkListEntry> entries;
    FrameSendMsg(group, GM_SKGROUP_MSG_GET_ENTRIES, 0, (uintptr_t)&entries);
    EXPECT_EQ(entries.Count(), 2u);
    uint32_t sortCode = 0;
    FrameSendMsg(group, GM_SKGROUP_MSG_GET_SORT_CODE, 0, (uintptr_t)&sortCode);
    EXPECT_EQ(sortCode, 4u);
}

TEST_F(SkillListTest, TheFirstEntryMakesItsGroupAndSelectsItAndTheLastTakesItAway)
{
    evtest::IRunInContext([] { PrefSetValue(GM_SKLIST_PREF_SORT_METHOD, GM_SKLIST_SORT_COST); });
    Step();
    const unsigned list = List({0, 0, 600, 500});
    Add(list, GM_SKLIST_MSG_ADD, m_energy);
    Step();
    const unsigned page = Page(list);
    const uint32_t energyGroup = GmSkListGroupOf(GM_SKLIST_SORT_COST, m_energy, 0).code;
    EXPECT_EQ(Codes(page), std::vector<uint32_t>({energyGroup}));
    uint32_t selected = 0;
    // The page's selection is a group, named by its group code. The skill selected within it is
    // asked of the list below.
    EXPECT_TRUE(CtlFrameListGetSelection(page, &selected));
    EXPECT_EQ(selected, energyGroup);
    GmSkListEntry selection = {};
    FrameSendMsg(list, GM_SKLIST_MSG_GET_SELECTION, 0, (uintptr_t)&selection);
    EXPECT_EQ(selection.skillId, m_energy) << "a new group selects its first entry";

    // Groups in order of their costs: none, adrenaline, energy.
    Add(list, GM_SKLIST_MSG_ADD, m_adrenaline);
    // The skills were added in the order energy, adrenaline, free, the opposite of the expected
    // order, so the check fails if groups are merely appended.
    Add(list, GM_SKLIST_MSG_ADD, m_free);
    Step();
    EXPECT_EQ(Codes(page), std::vector<uint32_t>({0, GmSkListGroupOf(GM_SKLIST_SORT_COST, m_adrenaline, 0).code,
                                                  energyGroup}));

    // This is a removal in spite of the helper's name. The skill was the only one in its group, so
    // the group has to go as well.
    Add(list, GM_SKLIST_MSG_REMOVE, m_adrenaline);
    Step();
    EXPECT_EQ(Codes(page), std::vector<uint32_t>({0, energyGroup}));
    // Starts at 1, so the check passes only if the list really writes its answer.
    uint32_t empty = 1;
    FrameSendMsg(list, GM_SKLIST_MSG_IS_EMPTY, 0, (uintptr_t)&empty);
    EXPECT_EQ(empty, 0u);
}

TEST_F(SkillListTest, ChangingTheSortMethodRegroupsEveryOpenList)
{
    evtest::IRunInContext([] { PrefSetValue(GM_SKLIST_PREF_SORT_METHOD, GM_SKLIST_SORT_COST); });
    Step();
    const unsigned a = List({0, 0, 400, 500}, 0, 1), b = List({400, 0, 800, 500}, 0, 2);
    for (const unsigned list : {a, b})
        for (const uint32_t skill : {m_free, m_adrenaline, m_energy})
            Add(list, GM_SKLIST_MSG_ADD, skill);
    Step();
    EXPECT_EQ(Codes(Page(a)).size(), 3u);
    // Only the preference changes and no message goes to the lists, so each of them has to notice
    // the change by itself.
    evtest::IRunInContext([] { PrefSetValue(GM_SKLIST_PREF_SORT_METHOD, GM_SKLIST_SORT_ELITE); });
    Step();
    std::vector<uint32_t> expected;
    for (const uint32_t skill : {m_free, m_adrenaline, m_energy})
        expected.push_back(GmSkListGroupOf(GM_SKLIST_SORT_ELITE, skill, 0).code);
    // Two or all three skills may share a group, since there are only the codes 0 and 1. Sorting
    // by code matches the page order because elite skills have code 0 and come first.
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    for (const unsigned list : {a, b})
    {
        EXPECT_EQ(Codes(Page(list)), expected);
        uint32_t copies = 0;
        // Exactly one copy: a regrouping that lost the entry would give 0, and one that added it
        // twice would give 2.
        FrameSendMsg(list, GM_SKLIST_MSG_COPY_COUNT, m_energy, (uintptr_t)&copies);
        EXPECT_EQ(copies, 1u) << "every entry came along";
    }
}

TEST_F(SkillListTest, TheCardIsAbsentWithTheStyleAndHidesWithoutRoom)
{
    const unsigned plain = List({0, 0, 400, 500}, 0, 1);
    const unsigned noCard = List({400, 0, 800, 500}, GM_SKLIST_STYLE_NO_CARD, 2);
    // This list is 150 high where the others are 500, which leaves too little room for the card.
    const unsigned low = List({0, 500, 400, 650}, 0, 3);
    Step();
    ASSERT_NE(FrameGetChild(plain, GM_SKLIST_CHILD_CARD), 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(plain, GM_SKLIST_CHILD_CARD)));
    // With the style there is no card frame at all. Without room the frame exists and is only
    // hidden, so callers have to tell the two apart.
    EXPECT_EQ(FrameGetChild(noCard, GM_SKLIST_CHILD_CARD), 0u);
    ASSERT_NE(FrameGetChild(low, GM_SKLIST_CHILD_CARD), 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(low, GM_SKLIST_CHILD_CARD))) << "less than 60 left under the card";
}

TEST_F(SkillListTest, AnEntryBuildsTheChildrenOfItsViewMode)
{
    const GmSkListEntry adrenaline = {m_adrenaline, 0};
    const unsigned entry = At(GmCtlSkListEntryProc, {0, 0, 300, 26}, 0, (uintptr_t)&adrenaline);
    FrameSendMsg(entry, GM_SKENTRY_MSG_SET_VIEW, GM_SKLIST_VIEW_LARGE, 0);
    EXPECT_EQ(Codes(entry), std::vector<uint32_t>({GM_SKENTRY_CHILD_IMAGE}));
    // Changing the mode rebuilds the children on the same entry: the detailed row gains a
    // selection, a name and stats that the large icon does not have.
    FrameSendMsg(entry, GM_SKENTRY_MSG_SET_VIEW, GM_SKLIST_VIEW_DETAILED, 0);
    const unsigned cost = FrameGetChild(entry, GM_SKENTRY_CHILD_COST);
    ASSERT_NE(cost, 0u);
    EXPECT_NE(FrameGetChild(entry, GM_SKENTRY_CHILD_SELECTION), 0u);
    EXPECT_NE(FrameGetChild(entry, GM_SKENTRY_CHILD_NAME), 0u);
    CtlImageListRec icon = {};
    CtlImageListGetImage(FrameGetChild(cost, GM_SKSTAT_CHILD_ICON), &icon);
    EXPECT_EQ(icon.imageIndex, 4u) << "the adrenaline icon";
    // This value is no view of its own, and setting it leaves the entry without children.
    FrameSendMsg(entry, GM_SKENTRY_MSG_SET_VIEW, GM_SKLIST_VIEW_MODES, 0);
    EXPECT_TRUE(Codes(entry).empty());

    const GmSkListEntry energy = {m_energy, 0};
    const unsigned row = At(GmCtlSkListEntryProc, {0, 30, 300, 56}, 0, (uintptr_t)&energy, 2);
    FrameSendMsg(row, GM_SKENTRY_MSG_SET_VIEW, GM_SKLIST_VIEW_DETAILED, 0);
    CtlImageListGetImage(FrameGetChild(FrameGetChild(row, GM_SKENTRY_CHILD_COST), GM_SKSTAT_CHILD_ICON), &icon);
    EXPECT_EQ(icon.imageIndex, 1u) << "the energy icon";

    // A mark with the desaturated flag is a tag instead of the stats; a mark alone is not.
    const GmSkListEntry tagged = {m_energy, 0x3};
    const unsigned withTag = At(GmCtlSkListEntryProc, {0, 60, 300, 86}, 0, (uintptr_t)&tagged, 3);
    FrameSendMsg(withTag, GM_SKENTRY_MSG_SET_VIEW, GM_SKLIST_VIEW_DETAILED, 0);
    EXPECT_NE(FrameGetChild(withTag, GM_SKENTRY_CHILD_TAG), 0u);
    EXPECT_EQ(FrameGetChild(withTag, GM_SKENTRY_CHILD_COST), 0u);
    const GmSkListEntry marked = {m_energy, 0x2};
    const unsigned markOnly = At(GmCtlSkListEntryProc, {0, 90, 300, 116}, 0, (uintptr_t)&marked, 4);
    FrameSendMsg(markOnly, GM_SKENTRY_MSG_SET_VIEW, GM_SKLIST_VIEW_DETAILED, 0);
    EXPECT_EQ(FrameGetChild(markOnly, GM_SKENTRY_CHILD_TAG), 0u);
    EXPECT_NE(FrameGetChild(markOnly, GM_SKENTRY_CHILD_COST), 0u);
    // The 300 is the width on offer. Large entries stay 84 wide whatever is left over, and a
    // detailed row is 26 high, the height given to the entries above.
    EXPECT_EQ(GmSkListEntrySize(GM_SKLIST_VIEW_LARGE, 300).x, 84);
    EXPECT_EQ(GmSkListEntrySize(GM_SKLIST_VIEW_SMALL, 300).y, 44);
    EXPECT_EQ(GmSkListEntrySize(GM_SKLIST_VIEW_DETAILED, 300).y, 26);
}

TEST_F(SkillListTest, TheCardShowsStatsAndTagOfItsSkill)
{
    // A skill that fills none of the four stat places. The conditions follow the rules of
    // GmSkStatsOf: the never-recharging value counts as no recharge, and exhaustion counts only
    // together with flag 1.
    const uint32_t bare = FindSkill([](const ConstSkillData& r) {
        return Energy(r) <= 0 && !r.adrenaline && r.activation == 0 && (r.recharge == 0 || r.recharge == 0x7FFFFFFF) &&
               r.duration0 != 0x20000 && !r.healthSacrifice && !((r.flags & 1) && r.exhaustion);
    });
    ASSERT_NE(bare, 0u);
    const unsigned card = At(GmCtlSkCardProc, {0, 0, 400, 145});
    FrameSendMsg(card, GM_SKCARD_MSG_SET_SKILL, bare, 0);
    // Walks the stat children by code, which relies on the codes from cost to upkeep being
    // consecutive.
    for (uint32_t code = GM_SKCARD_CHILD_COST; code <= GM_SKCARD_CHILD_UPKEEP; ++code)
        EXPECT_EQ(FrameGetChild(card, code), 0u) << code;
    // The same card goes from a skill without stats to one with a cost, so the stat frame has to
    // appear on the change of skill.
    FrameSendMsg(card, GM_SKCARD_MSG_SET_SKILL, m_energy, 0);
    EXPECT_NE(FrameGetChild(card, GM_SKCARD_CHILD_COST), 0u);

    // Unlike the stats, the tag frame exists all the time and is shown or hidden by the flags.
    const unsigned tag = FrameGetChild(card, GM_SKCARD_CHILD_TAG);
    EXPECT_FALSE(FrameIsShown(tag));
    FrameSendMsg(card, GM_SKCARD_MSG_SET_FLAGS, GM_SKLIST_FLAG_MARK_A, 0);
    EXPECT_TRUE(FrameIsShown(tag));
    FrameSendMsg(card, GM_SKCARD_MSG_SET_FLAGS, 0, 0);
    EXPECT_FALSE(FrameIsShown(tag));
    EXPECT_EQ(Draw(GmSkCardDescription(0, 0)), "T1");
}

// The sort method and view mode come from the account's preferences the server keeps: values
// past their tables are logged and taken as the first method and mode.
TEST_F(SkillListTest, StoredSortMethodAndViewModeOutOfRangeFallBack)
{
    evtest::IRunInContext([] {
        PrefSetValue(GM_SKLIST_PREF_SORT_METHOD, 99);
        PrefSetValue(GM_SKLIST_PREF_VIEW_MODE, 7);
    });
    Step();
    const unsigned list = List({0, 0, 600, 500});
    Add(list, GM_SKLIST_MSG_ADD, m_energy);
    Step();
    const unsigned page = Page(list);
    // Grouping by attribute is the fallback, so 99 must give the same group code as that method.
    EXPECT_EQ(Codes(page), std::vector<uint32_t>({GmSkListGroupOf(GM_SKLIST_SORT_ATTRIBUTE, m_energy, 0).code}));
    const unsigned group = FrameGetChild(page, Codes(page)[0]);
    // The way down to an entry: page, group by its code, entries frame, then the skill id, which
    // is the code of the first copy.
    const unsigned entry = FrameGetChild(FrameGetChild(group, GM_SKGROUP_CHILD_ENTRIES), m_energy);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(Codes(entry), std::vector<uint32_t>({GM_SKENTRY_CHILD_IMAGE})) << "large icons";
}

// Each menu opened lists its values, and every entry's icon draws the image of its own value: the
// entries' icon frames read their value through a pointer to it.
TEST_F(SkillListTest, EachMenuOpensWithTheIconsOfItsValues)
{
    constexpr uint32_t kIconArt = 277156;
    for (uint32_t mode = GM_SKMENU_RARITY; mode <= GM_SKMENU_SEALED_DECK; ++mode)
    {
        SCOPED_TRACE(mode);
        // The mode goes in as the creation parameter and tells the button which menu it is.
        const unsigned button = At(GmCtlSkListMenuButtonProc, {0, 0, 40, 30}, 0, mode, 10 + mode);
        Step();
        const unsigned menu = FrameGetChild(button, 0);
        unsigned face = 0;
        FrameSendMsg(menu, UI_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&face);
        ASSERT_NE(face, 0u);
        const Rect r = FrameGetOuterRect(face);
        // A click on the middle of the menu's face opens it. The list frame is looked up only
        // after the next step.
        Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        Step();
        const unsigned list = FrameGetChild(menu, UI_DROP_MENU_CHILD_LIST);
        ASSERT_NE(list, 0u);
        const GmSkMenuValue* values = nullptr;
        const unsigned count = GmSkListMenuValues(mode, &values);
        unsigned entries = 0;
        for (unsigned e = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); e; e = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, e))
            ++entries;
        EXPECT_EQ(entries, count);
        // Lines recorded so far are taken and dropped, so images drawn before this point cannot
        // satisfy the search below.
        Drawn();
        // The list and the children of its entries are cleared so that the next step draws them
        // afresh.
        FrameClearContent(list);
        for (unsigned e = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); e; e = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, e))
            for (unsigned c = FrameGetRelative(e, FRAME_REL_FIRST_CHILD, 0); c; c = FrameGetRelative(e, FRAME_REL_NEXT_SIBLING, c))
                FrameClearContent(c);
        Step();
        std::string drawn;
        for (const std::string& line : Drawn())
            drawn += line + "\n";
        for (unsigned i = 0; i < count; ++i)
        {
            // The entry of the shown value draws the checked image (one after the plain one).
            const uint32_t image = GmSkListMenuImage(values[i].icon);
            // The closing @ belongs to the search: without it, image 4 would also be found in a
            // line for image 41.
            const bool plain = drawn.find("image:" + std::to_string(kIconArt) + ":" + std::to_string(image) + "@") != std::string::npos;
            const bool checked = drawn.find("image:" + std::to_string(kIconArt) + ":" + std::to_string(image + 1) + "@") != std::string::npos;
            EXPECT_TRUE(plain || checked) << "value " << values[i].value << "\n" << drawn;
        }
        // The button goes before the next mode, which puts its own at the same place.
        FrameDestroy(button);
        Step();
    }
}

// Groups stack by their measure: each group's header (a row of the kit's group-header form, 24
// high) takes the group's top, and its entries (large icons, 84 square) stand under it, indented
// by 10; no group reaches into the next. A header that measured nothing lay over the entries of
// the group before it.
TEST_F(SkillListTest, EachGroupsHeaderStandsAboveItsOwnEntries)
{
    // Held for the whole test, so the form is there while the list is built and laid out.
    const KitForms forms; // the group header's among them
    evtest::IRunInContext([] {
        PrefSetValue(GM_SKLIST_PREF_SORT_METHOD, GM_SKLIST_SORT_COST);
        PrefSetValue(GM_SKLIST_PREF_VIEW_MODE, GM_SKLIST_VIEW_LARGE);
    });
    Step();
    const unsigned list = List({0, 0, 600, 500}, GM_SKLIST_STYLE_NO_CARD);
    // Two groups from three entries: the free skill is in twice. Its two icons need 168 of width,
    // which fits one row, so both groups have the same height.
    for (const uint32_t skill : {m_energy, m_free, m_free})
        Add(list, GM_SKLIST_MSG_ADD, skill);
    Steps(3);
    const unsigned page = Page(list);
    const std::vector<uint32_t> codes = Codes(page);
    ASSERT_EQ(codes.size(), 2u);
    // Heights grow upwards here: y1 is the top edge and y0 the bottom. Going down the page, each
    // group's top may not lie above the bottom of the one before, starting from the page's own
    // top.
    float above = FrameGetOuterRect(page).y1;
    for (const uint32_t code : codes)
    {
        SCOPED_TRACE(code);
        const unsigned group = FrameGetChild(page, code);
        const Rect g = FrameGetOuterRect(group);
        const Rect header = FrameGetOuterRect(FrameGetChild(group, GM_SKGROUP_CHILD_HEADER));
        const Rect entries = FrameGetOuterRect(FrameGetChild(group, GM_SKGROUP_CHILD_ENTRIES));
        EXPECT_LE(g.y1, above) << "groups do not overlap";
        EXPECT_EQ(header.y1, g.y1);
        EXPECT_EQ(header.y1 - header.y0, 24.0f);
        EXPECT_EQ(entries.y1, header.y0) << "the entries start under the header";
        EXPECT_EQ(entries.x0, g.x0 + 10);
        EXPECT_EQ(g.y1 - g.y0, 24.0f + 84.0f) << "one row of icons under the header";
        for (const uint32_t entry : Codes(FrameGetChild(group, GM_SKGROUP_CHILD_ENTRIES)))
            EXPECT_LE(FrameGetOuterRect(FrameGetChild(FrameGetChild(group, GM_SKGROUP_CHILD_ENTRIES), entry)).y1,
                      header.y0);
        above = g.y0;
    }
    // Collapsed (as a character's attribute groups start), the headers alone still show.
    for (const uint32_t code : codes)
        FrameSendMsg(FrameGetChild(page, code), GM_SKGROUP_MSG_SET_EXPANDED, 0, 0);
    Steps(3);
    for (const uint32_t code : codes)
    {
        const Rect g = FrameGetOuterRect(FrameGetChild(page, code));
        // The hidden entries no longer count in the group's measure: 108 shrinks to the 24 of the
        // header.
        EXPECT_EQ(g.y1 - g.y0, 24.0f) << code;
    }
    // The list is destroyed while the forms it was built from still exist.
    FrameDestroy(list);
    Step();
}
