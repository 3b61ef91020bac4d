// The store's skill list over a small skill table: which groups a pack shows, the counts the
// details page reads, rows filled in name order once a group's names have all arrived, and names
// of an earlier fill dropped.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Store/StorePages.h"
#include "Vy/Ui/Store/StoreSkillList.h"

#include "Engine/Controls/CtlList.h"

#include <map>
#include <string>

namespace
{

using namespace uitest;

// {id, chapter, profession, flags, name}: chapter 0 and chapter 1 skills of professions 1-3;
// 12 and 22 carry the flags the store never lists.
struct ISkill
{
    uint32_t id, chapter, profession, flags;
    const char16_t* name;
};
const ISkill s_skills[] = {
    {10, 0, 1, 0, u"Zeal"},   {11, 0, 1, 0, u"Anchor"}, {12, 0, 1, SKILLFLAG_LIMITED, u"Limited"},
    {20, 1, 1, 0, u"Mend"},   {21, 1, 1, SKILLFLAG_ELITE, u"Bolt"},
    {22, 1, 1, SKILLFLAG_NOT_PVP, u"Duel"},    {30, 0, 2, 0, u"Ward"}, {40, 1, 3, 0, u"Echo"},
};

struct IFakeSkills
{
    static inline std::map<uint32_t, ConstSkillData> s_data;
    static inline std::vector<std::pair<uint32_t, uint32_t>> s_asked; // {skill, key}

    static uint32_t Next(uint32_t chapter, uint32_t profession, uint32_t cursor)
    {
        for (const ISkill& s : s_skills)
            if (s.id > cursor && s.chapter == chapter && s.profession == profession)
                return s.id;
        return 0;
    }
    static const ConstSkillData* Data(unsigned skill)
    {
        auto it = s_data.find(skill);
        return it == s_data.end() ? nullptr : &it->second;
    }
    static void Decode(unsigned, uint32_t skill, uint32_t key) { s_asked.push_back({skill, key}); }
    static uint32_t NoIcon(uint32_t) { return 0; }
};
const StoreSkillSource s_fakeSkills = {IFakeSkills::Next, IFakeSkills::Data, IFakeSkills::Decode, IFakeSkills::NoIcon};

class StoreSkillListFixture : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        IFakeSkills::s_asked.clear();
        IFakeSkills::s_data.clear();
        for (const ISkill& s : s_skills)
        {
            ConstSkillData data = {};
            data.id = s.id, data.chapter = s.chapter, data.profession = (uint8_t)s.profession, data.flags = s.flags;
            IFakeSkills::s_data[s.id] = data;
        }
        StoreSkillListSetSource(&s_fakeSkills);
        m_list = At(StoreSkillListProc, {0, 0, 600, 400});
    }
    void TearDown() override
    {
        StoreSkillListSetSource(nullptr);
        UiFixture::TearDown();
    }

    StoreSkillCounts Fill(uint32_t item)
    {
        StoreSkillCounts counts = {99, 99};
        FrameSendMsg(m_list, STORE_SKILL_MSG_FILL, item, (uintptr_t)&counts);
        return counts;
    }

    void Name(uint32_t chapter, uint32_t profession, uint32_t skill)
    {
        const char16_t* name = u"";
        for (const ISkill& s : s_skills)
            if (s.id == skill)
                name = s.name;
        StoreSkillListOnName(m_list, chapter << 24 | profession << 16 | skill, name);
    }

    std::vector<uint32_t> Row(uint32_t entry)
    {
        uint32_t skills[2];
        EXPECT_TRUE(StoreSkillListRowSkills(m_list, entry, skills)) << entry;
        return {skills[0], skills[1]};
    }

    unsigned Entry(uint32_t entry) { return CtlFrameListGetItemFrameId(FrameGetChild(m_list, 0), entry); }

    unsigned m_list = 0;
};

TEST_F(StoreSkillListFixture, APackCountsItsCoreAndOtherSkillsAndAsksForEveryName)
{
    const struct
    {
        uint32_t item, core, other;
        std::vector<uint32_t> asked;
    } cases[] = {
        // Chapter 1 with core skills: per profession the chapter-0 skills, then chapter 1's.
        {27, 3, 3, {10, 11, 20, 21, 30, 40}},
        // Chapter 1 alone.
        {50, 0, 3, {20, 21, 40}},
        // Chapter 0 alone: its skills are the "other" ones.
        {49, 0, 3, {10, 11, 30}},
        // Not a skill pack.
        {26, 0, 0, {}},
        {100, 0, 0, {}},
    };
    for (const auto& c : cases)
    {
        IFakeSkills::s_asked.clear();
        const StoreSkillCounts counts = Fill(c.item);
        EXPECT_EQ(counts.core, c.core) << c.item;
        EXPECT_EQ(counts.other, c.other) << c.item;
        std::vector<uint32_t> asked;
        for (const auto& [skill, key] : IFakeSkills::s_asked)
        {
            asked.push_back(skill);
            // The key names the group: the pack's chapter, also for core skills.
            uint32_t chapter = 0, last = 0;
            bool core = false;
            ASSERT_TRUE(StoreSkillPackOf(c.item, &chapter, &last, &core));
            EXPECT_EQ(key >> 24, chapter) << skill;
            EXPECT_EQ(key & 0xFFFF, skill);
        }
        EXPECT_EQ(asked, c.asked) << c.item;
    }
}

TEST_F(StoreSkillListFixture, RowsShowTheGroupInNameOrderOnceEveryNameHasArrived)
{
    Fill(27);
    // Entries: 0 header of profession 0 (no skills), 1 header of profession 1 and its rows 2, 3,
    // 4 header of profession 2 and row 5, 6 header of profession 3 and row 7, headers 8-10.
    EXPECT_TRUE(FrameIsShown(Entry(0))) << "a group with core skills keeps its header";
    for (uint32_t header : {0u, 1u, 4u, 6u, 8u, 9u, 10u})
    {
        uint32_t skills[2];
        EXPECT_FALSE(StoreSkillListRowSkills(m_list, header, skills)) << header;
    }
    Name(1, 1, 10);
    Name(1, 1, 11);
    Name(1, 1, 20);
    EXPECT_EQ(Row(2), (std::vector<uint32_t>{0, 0})) << "one name still missing";
    Name(1, 1, 21);
    // Anchor, Bolt, Mend, Zeal: the core skills mixed in by name.
    EXPECT_EQ(Row(2), (std::vector<uint32_t>{11, 21}));
    EXPECT_EQ(Row(3), (std::vector<uint32_t>{20, 10}));
    // An odd group's last skill stands alone.
    Name(1, 3, 40);
    EXPECT_EQ(Row(7), (std::vector<uint32_t>{40, 0}));
    Name(1, 2, 30);
    EXPECT_EQ(Row(5), (std::vector<uint32_t>{30, 0}));
}

TEST_F(StoreSkillListFixture, AProfessionWithoutSkillsHidesItsHeaderAndOldNamesAreDropped)
{
    Fill(27);
    Fill(50);
    // Professions 0 and 2 have no chapter-1 skills: hidden headers (entries 0 and 3); 1 and 3 keep
    // theirs (entries 1 and 4).
    EXPECT_FALSE(FrameIsShown(Entry(0)));
    EXPECT_TRUE(FrameIsShown(Entry(1)));
    EXPECT_FALSE(FrameIsShown(Entry(3)));
    EXPECT_TRUE(FrameIsShown(Entry(4)));
    // A header is the store mark (16 x 16) with the profession's name beside it.
    const unsigned mark = FrameGetChild(Entry(1), 1);
    ASSERT_TRUE(mark);
    EXPECT_TRUE(FrameHasClass(mark, StoreMarkProc));
    const Vec2 header = FrameMeasure(Entry(1), {0, 0});
    EXPECT_GE(header.x, STORE_MARK_SIDE);
    EXPECT_GE(header.y, STORE_MARK_SIDE);
    EXPECT_TRUE(FrameGetChild(Entry(1), 0));
    // A core name of the earlier fill completes nothing.
    Name(1, 1, 10);
    Name(1, 1, 20);
    EXPECT_EQ(Row(2), (std::vector<uint32_t>{0, 0}));
    Name(1, 1, 21);
    EXPECT_EQ(Row(2), (std::vector<uint32_t>{21, 20}));
    // Out-of-range keys are dropped.
    StoreSkillListOnName(m_list, 0xFF010014u, u"A");
    EXPECT_EQ(Row(2), (std::vector<uint32_t>{21, 20}));
}

TEST(StoreSkillDecodeKey, PacksChapterProfessionAndSkillWithinTheirBounds)
{
    const struct
    {
        uint32_t chapter, profession, skill, key;
    } cases[] = {{1, 2, 3, 0x01020003},
                 {254, 254, 0xFFFE, 0xFEFEFFFE},
                 {255, 0, 1, STORE_SKILL_KEY_NONE},
                 {0, 255, 1, STORE_SKILL_KEY_NONE},
                 {0, 0, 0xFFFF, STORE_SKILL_KEY_NONE}};
    for (const auto& c : cases)
        EXPECT_EQ(StoreSkillDecodeKey(c.chapter, c.profession, c.skill), c.key) << c.chapter << " " << c.skill;
}

} // namespace
