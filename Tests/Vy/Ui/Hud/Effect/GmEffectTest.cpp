// The effect bar's icon geometry (the cases worked from the rules: five icons in a low bar, rows
// of three then two, each screen corner, offers below one unit across) and blinking under a fake
// clock; the bar on live frames over a fake character client: icons laid out from the screen's
// nearest corner, in their sort groups, the normal and upkeep bars' messages, a skill's instances
// and timer, the status icons' morale, counter and mission rules and tooltips, and the mend that
// drops server records of skills and buffs past the tables (or 0) instead of asserting.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Tests/Vy/Ui/Hud/Effect/EffectFakeRecords.h"

#include "Vy/Ui/Hud/Effect/GmEffect.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"

#include "Base/Rtl/Prop.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace
{

using namespace uitest;

constexpr uint32_t ME = 7, OTHER = 8;

struct IFake
{
    std::vector<std::pair<uint32_t, BuffTarget>> effects;
    std::vector<std::pair<uint32_t, BuffSource>> upkeeps;
    std::map<uint32_t, uint32_t> counter, morale, skillType;
    bool hasMission = false;
    GmEffectMission mission = {};
    uint32_t completion = 0, completionAlt = 0, done = 0, remaining = 0;
    bool noTips = false;
    bool callKey = false;
    uint32_t now = 100000;
    std::vector<uint32_t> helpSkills;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};

IFake* s_fake = nullptr;

uint32_t IValue(const std::map<uint32_t, uint32_t>& map, uint32_t agent, uint32_t none)
{
    const auto at = map.find(agent);
    return at == map.end() ? none : at->second;
}

const GmEffectWorld FAKE_WORLD = {
    [](uint32_t agent, unsigned* cursor) { return effectfake::EnumOfAgent(s_fake->effects, agent, cursor); },
    [](uint32_t agent, unsigned* cursor) { return effectfake::EnumOfAgent(s_fake->upkeeps, agent, cursor); },
    [](uint32_t agent) { return IValue(s_fake->counter, agent, 0); },
    [](uint32_t agent) { return IValue(s_fake->morale, agent, 100); },
    [] { return ME; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t agent) { return agent != 0; },
    [](uint32_t* done, uint32_t* remaining) {
        *done = s_fake->done;
        *remaining = s_fake->remaining;
    },
    [](uint32_t) { return s_fake->completion; },
    [](uint32_t) { return s_fake->completionAlt; },
    [](uint32_t kind, uint32_t agent) { s_fake->calls.push_back({kind, agent}); },
    [](uint32_t agent, uint32_t skill) { s_fake->calls.push_back({agent, skill}); },
    [](uint32_t agent, uint32_t buff) { s_fake->calls.push_back({agent, buff}); },
    [](uint32_t buff) { s_fake->calls.push_back({0, buff}); },
    [](uint32_t) {},
    [](uint32_t skill, uint32_t* type) {
        const auto at = s_fake->skillType.find(skill);
        if (at == s_fake->skillType.end())
            return false;
        *type = at->second;
        return true;
    },
    [](GmEffectMission* out) {
        *out = s_fake->mission;
        return s_fake->hasMission;
    },
    [](uint32_t skill) { s_fake->helpSkills.push_back(skill); },
    [](unsigned pref) { return pref == GM_EFFECT_PREF_NO_TIPS && s_fake->noTips; },
    [] { return s_fake->callKey; },
    [] { return s_fake->now; },
};

// Skills of the fake table by type (ids of real rows, so the skill images take them).
constexpr uint32_t SK_HEX = 100, SK_SPELL = 101, SK_STANCE = 102, SK_ODD = 103, SK_HEX2 = 104;

BuffTarget IBuff(uint32_t skill, uint32_t buffId, uint32_t level = 1, float duration = 0, uint32_t start = 0)
{
    return {skill, level, buffId, 0, duration, start};
}

class GmEffectTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        Run([] {
            ConstStartup();
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
        });
        m_fake = {};
        m_fake.skillType = {{SK_HEX, 8}, {SK_SPELL, 6}, {SK_STANCE, 4}, {SK_ODD, 0}, {SK_HEX2, 8},
                            {GM_EFFECT_MISSION_SKILL, 25}};
        s_fake = &m_fake;
        GmEffectWorldSetForTests(&FAKE_WORLD);
    }
    void TearDown() override
    {
        FrameDestroyChildren(m_parent);
        Step();
        GmEffectWorldSetForTests(nullptr);
        s_fake = nullptr;
        Run([] {
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        UiFixture::TearDown();
    }

    void Run(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    unsigned Bar(uint32_t styles, uint32_t agent)
    {
        const unsigned bar = At(GmEffectProc, {100, 100, 500, 152}, styles);
        Run([&] { FrameSendMsg(bar, GM_EFFECT_MSG_SET_AGENT, agent, 0); });
        return bar;
    }

    void Broadcast(uint32_t msg, uintptr_t wparam, uintptr_t lparam = 0)
    {
        Run([&] { FrameBroadcastMsg(msg, wparam, lparam); });
    }

    void AddEffect(uint32_t agent, const BuffTarget& buff)
    {
        m_fake.effects.push_back({agent, buff});
        const uintptr_t words[2] = {agent, (uintptr_t)&m_fake.effects.back().second};
        Broadcast(GM_EFFECT_UI_BUFF_ADDED, (uintptr_t)words);
    }

    void SetValue(uint32_t msg, std::map<uint32_t, uint32_t>& map, uint32_t agent, uint32_t value)
    {
        map[agent] = value;
        const uint32_t words[2] = {agent, value};
        Broadcast(msg, (uintptr_t)words);
    }

    static std::vector<uint32_t> Codes(unsigned bar)
    {
        std::vector<uint32_t> codes;
        for (unsigned c = FrameGetRelative(bar, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(bar, FRAME_REL_NEXT_SIBLING, c))
            codes.push_back(FrameGetChildCode(c));
        return codes;
    }

    static uint32_t ImageIndex(unsigned icon)
    {
        uint32_t index = 99;
        FrameSendMsg(FrameGetChild(icon, GM_EFFECT_STATUS_CHILD_IMAGE), 85, 0, (uintptr_t)&index);
        return index;
    }

    static std::u16string Text(unsigned icon)
    {
        TArray<char16_t> text;
        CtlTextGetDecodedText(FrameGetChild(icon, GM_EFFECT_STATUS_CHILD_TEXT), &text);
        return std::u16string(text.Ptr(), text.Count() && !text[text.Count() - 1] ? text.Count() - 1 : text.Count());
    }

    IFake m_fake;
};

constexpr uint32_t SKILL_CODE(uint32_t skill)
{
    return GM_EFFECT_CODE_SKILL_FIRST + skill;
}

bool ISameCoded(const uint16_t* a, const uint16_t* b)
{
    unsigned n = 0;
    while (a[n] && b[n] && a[n] == b[n])
        ++n;
    return a[n] == b[n];
}

} // namespace

TEST(GmEffectRules, MeasureHoldsAllIconsInTheLinesThatFit)
{
    struct Row
    {
        float w, h;
        unsigned n;
        Vec2 size;
    };
    const Row rows[] = {
        {400, 52, 5, {260, 52}},  {400, 104, 5, {156, 104}}, {400, 104, 1, {52, 52}},
        {400, 104, 0, {0, 0}},    {52, 400, 5, {52, 260}},   {104, 400, 5, {104, 156}},
        {40, 40, 3, {40, 40}},    // one icon along: only one fits, the rest run past the frame
        // Less than one unit across: one line of one-unit icons, never a division by zero.
        {400, 0, 3, {3, 1}},      {400, 0.5f, 3, {3, 1}},   {400, 1, 3, {3, 1}},
        {0, 0, 3, {1, 1}},
    };
    for (const Row& r : rows)
    {
        const Vec2 got = GmEffectMeasureIcons(r.w, r.h, GM_EFFECT_DEFAULT_ICON_SIZE, r.n);
        EXPECT_EQ(got.x, r.size.x) << r.w << "x" << r.h << " n" << r.n;
        EXPECT_EQ(got.y, r.size.y) << r.w << "x" << r.h << " n" << r.n;
    }
}

TEST(GmEffectRules, IconsStartInTheCornerNearestTheScreensAndGrowInward)
{
    std::vector<Rect> r;
    // Lower left: from x = 0 rightwards at y = 0.
    GmEffectLayoutIcons(400, 52, 52, GM_EFFECT_POS_LOWER, 5, &r);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].x0, 0);
    EXPECT_EQ(r[0].y0, 0);
    EXPECT_EQ(r[4].x0, 208);

    // Upper right, two rows of three: from the top right leftwards, then the row below.
    GmEffectLayoutIcons(156, 104, 52, GM_EFFECT_POS_RIGHT, 5, &r);
    EXPECT_EQ(r[0].x0, 104);
    EXPECT_EQ(r[0].y0, 52);
    EXPECT_EQ(r[2].x0, 0);
    EXPECT_EQ(r[3].x0, 104);
    EXPECT_EQ(r[3].y0, 0);
    EXPECT_EQ(r[4].x0, 52);

    // Lower right, a vertical bar: upwards from the bottom, then the next column leftwards.
    GmEffectLayoutIcons(104, 156, 52, GM_EFFECT_POS_RIGHT | GM_EFFECT_POS_LOWER | GM_EFFECT_POS_TALL, 4, &r);
    EXPECT_EQ(r[0].x0, 52);
    EXPECT_EQ(r[0].y0, 0);
    EXPECT_EQ(r[2].y0, 104);
    EXPECT_EQ(r[3].x0, 0);
    EXPECT_EQ(r[3].y0, 0);

    // One line only: icons go on past the frame's end.
    GmEffectLayoutIcons(104, 52, 52, 0, 3, &r);
    EXPECT_EQ(r[2].x0, 104);
    EXPECT_EQ(r[2].y0, 0);

    // The flags of a bar by where its centre lies on a 1000 x 800 root: the middle counts as
    // right, as not lower.
    struct Row
    {
        Vec2 centre, size;
        uint32_t flags;
    };
    const Row rows[] = {
        {{200, 100}, {400, 52}, GM_EFFECT_POS_LOWER},
        {{800, 700}, {400, 52}, GM_EFFECT_POS_RIGHT},
        {{500, 400}, {52, 400}, GM_EFFECT_POS_RIGHT | GM_EFFECT_POS_TALL},
        {{499, 399}, {52, 52}, GM_EFFECT_POS_LOWER},
    };
    for (const Row& row : rows)
        EXPECT_EQ(GmEffectPositionFlags(row.centre, row.size, {0, 0, 1000, 800}), row.flags) << row.centre.x;
}

TEST(GmEffectRules, ATenSecondEffectBlinksFromEightSecondsFasterAndFaster)
{
    GmEffectBlink blink;
    ASSERT_TRUE(blink.Start(10));
    EXPECT_EQ(blink.nextBlink, 8.0f);
    std::vector<float> toggles;
    const float dt = 1.0f / 256; // a fake clock of exact steps
    float t = 0;
    while (blink.ticking && t < 20)
    {
        t += dt;
        const float before = blink.opacity;
        if (blink.Tick(dt) && blink.ticking)
        {
            EXPECT_NE(blink.opacity, before);
            toggles.push_back(t);
        }
        if (t < 8)
        {
            EXPECT_EQ(blink.opacity, 1.0f);
        }
    }
    ASSERT_GE(toggles.size(), 3u);
    EXPECT_NEAR(toggles[0], 8.0f, 2 * dt);
    EXPECT_NEAR(toggles[1] - toggles[0], 0.25f, 2 * dt); // (10 - 8) / 8
    const float lastGap = toggles.back() - toggles[toggles.size() - 2];
    EXPECT_NEAR(lastGap, 0.0625f, 2 * dt);
    EXPECT_NEAR(t, 10.0f, 2 * dt);
    EXPECT_EQ(blink.opacity, 0.25f); // dim until the effect is removed

    // A shorter effect does not replace a longer one still running; a longer one does.
    GmEffectBlink running;
    running.Start(30);
    running.Tick(5);
    EXPECT_FALSE(running.Start(20));
    EXPECT_TRUE(running.Start(26));
    EXPECT_EQ(running.total, 30.0f);
    EXPECT_EQ(running.nextBlink, 22.0f); // 26 - 4
}

TEST(GmEffectRules, SortGroupsAndTooltipPlacement)
{
    // Skill types to groups, as the bar orders them.
    const uint32_t groups[][2] = {{8, 4},   {4, 5},   {22, 6},  {5, 7},  {10, 8},  {3, 9},  {19, 10},
                                  {12, 11}, {6, 12},  {1, 13},  {29, 13}, {0, 14},  {30, 14}, {0xFFFFFFFF, 14}};
    for (const auto& row : groups)
        EXPECT_EQ(GmEffectSkillTypeGroup(row[0]), row[1]) << row[0];

    // Screen-position flags {tall, right, lower} to the tooltip's anchor and alignment words.
    struct Row
    {
        uint32_t position, flags, value;
    };
    const Row rows[] = {
        {7, 2 | 8, 4 | 8}, {5, 2 | 1, 4 | 1}, {6, 4 | 8, 2 | 8}, {4, 4 | 1, 2 | 1},
        {3, 2 | 8, 2 | 1}, {1, 2 | 1, 2 | 8}, {2, 4 | 8, 4 | 1}, {0, 4 | 1, 4 | 8},
    };
    for (const Row& r : rows)
    {
        uint32_t flags = 0, value = 0;
        GmEffectGetTipPlacement(r.position, &flags, &value);
        EXPECT_EQ(flags, r.flags) << r.position;
        EXPECT_EQ(value, r.value) << r.position;
    }
}

TEST(GmEffectRules, InstancesKeepLevelOrderAndTheTopLevel)
{
    GmEffectInstances instances;
    EXPECT_EQ(instances.TopLevel(), 0u);
    instances.Add(1, 0, 8);
    instances.Add(2, 0, 5);
    EXPECT_EQ(instances.TopLevel(), 8u);
    EXPECT_FALSE(instances.Remove(99)); // not held: nothing happens
    EXPECT_EQ(instances.Entries().size(), 2u);
    EXPECT_TRUE(instances.Remove(1));
    EXPECT_EQ(instances.TopLevel(), 5u);
    instances.Add(3, 0, 112); // 100 and more shows less 100
    EXPECT_EQ(instances.TopLevel(), 12u);
    instances.Add(4, 9, 5); // equal levels: the new one first
    ASSERT_EQ(instances.Entries().size(), 3u);
    EXPECT_EQ(instances.Entries()[0].buffId, 4u);
    EXPECT_EQ(instances.Entries()[1].buffId, 2u);
}

TEST(GmEffectRules, MoraleText)
{
    EXPECT_EQ(GmEffectMoraleText(110), u"+10%");
    EXPECT_EQ(GmEffectMoraleText(85), u"-15%");
    EXPECT_EQ(GmEffectMoraleText(40), u"-60%");
    EXPECT_EQ(GmEffectMoraleText(0), u"-100%");
    // A morale from the server past 2^31 is shown as sent, not overflowed.
    EXPECT_EQ(GmEffectMoraleText(0x80000000u), u"+2147483548%");
    EXPECT_EQ(GmEffectMoraleText(0xFFFFFFFFu), u"+4294967195%");
}

// The status icons' pictures are in the interface kit at the size the bar reads them (a file the
// kit lacks draws as a black square), the two mission cells and the two morale pictures apart.
TEST(GmEffectArt, TheStatusIconsPicturesAreInTheKit)
{
    const struct
    {
        uint32_t art;
        unsigned width, height, cell;
    } rows[] = {{GM_EFFECT_ART_MISSION, 128, 64, 56},
                {GM_EFFECT_ART_COUNTER, 64, 64, 0},
                {GM_EFFECT_ART_MORALE_UP, 64, 64, 0},
                {GM_EFFECT_ART_MORALE_DOWN, 64, 64, 0}};
    std::map<uint32_t, std::vector<uint32_t>> pixels;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.art);
        const uicontent::ArtSpec* art = uicontent::FindArt(row.art);
        ASSERT_TRUE(art);
        EXPECT_EQ(art->width, row.width);
        EXPECT_EQ(art->height, row.height);
        EXPECT_EQ(art->cellWidth, row.cell);
        pixels[row.art] = uicontent::ArtPixels(*art);
    }
    const std::vector<uint32_t>& mission = pixels[GM_EFFECT_ART_MISSION];
    unsigned differ = 0;
    for (unsigned y = 0; y < 56; ++y)
        for (unsigned x = 0; x < 56; ++x)
            differ += mission[y * 128 + x] != mission[y * 128 + 56 + x];
    EXPECT_GT(differ, 0u) << "open and done look alike";
    EXPECT_NE(pixels[GM_EFFECT_ART_MORALE_UP], pixels[GM_EFFECT_ART_MORALE_DOWN]);
}

TEST_F(GmEffectTest, MissionStatusTable)
{
    struct Row
    {
        bool has;
        uint32_t type, kind, flags, completion, completionAlt, remaining;
        bool canBeCompleted, usesMedals, complete, done;
        unsigned tip;
    };
    const Row rows[] = {
        // No mission, or a kind other than 5 and 6: cannot be completed, so done.
        {false, 0, 5, 0, 3, 3, 0, false, false, false, true, GM_EFFECT_TEXT_MISSION_NONE},
        {true, 0, 1, 0, 3, 3, 0, false, false, false, true, GM_EFFECT_TEXT_MISSION_NONE},
        // Type 0: both bits of the plain pair of sets.
        {true, 0, 5, 0, 0, 3, 0, true, false, true, true, GM_EFFECT_TEXT_MISSION_COMPLETE},
        {true, 0, 6, 0, 3, 2, 0, true, false, false, false, GM_EFFECT_TEXT_MISSION_OPEN},
        // Types 2, 4, 5, 6 use medals and the other pair.
        {true, 4, 5, 0, 3, 0, 0, true, true, true, true, GM_EFFECT_TEXT_MISSION_COMPLETE},
        {true, 2, 6, 0, 1, 3, 0, true, true, false, false, GM_EFFECT_TEXT_MISSION_MEDALS},
        // Counted progress left: never done, whatever the sets hold.
        {true, 4, 5, GM_EFFECT_MISSION_COUNTED, 3, 3, 2, true, true, true, false, GM_EFFECT_TEXT_MISSION_COUNTED},
        {true, 0, 1, GM_EFFECT_MISSION_COUNTED, 0, 0, 0, false, false, false, true,
         GM_EFFECT_TEXT_MISSION_COUNTED_DONE},
    };
    for (const Row r : rows)
    {
        m_fake.hasMission = r.has;
        m_fake.mission = {12, r.type, r.kind, r.flags};
        m_fake.completion = r.completion;
        m_fake.completionAlt = r.completionAlt;
        m_fake.done = 3;
        m_fake.remaining = r.remaining;
        Run([&] {
            const GmEffectMissionStatus s = GmEffectGetMissionStatus(FAKE_WORLD);
            EXPECT_EQ(s.canBeCompleted, r.canBeCompleted) << r.type << "/" << r.kind;
            EXPECT_EQ(s.usesMedals, r.usesMedals) << r.type << "/" << r.kind;
            EXPECT_EQ(s.complete, r.complete) << r.type << "/" << r.kind;
            EXPECT_EQ(GmEffectIsMissionDone(FAKE_WORLD, r.remaining), r.done) << r.type << "/" << r.kind;
            const bool counted = r.flags & GM_EFFECT_MISSION_COUNTED;
            const uint16_t* want = counted ? TextEncodeStringArgs(r.tip, 1, 3u, 0) : TextEncodeString(r.tip);
            std::vector<uint16_t> wanted;
            for (const uint16_t* at = want; *at; ++at)
                wanted.push_back(*at);
            wanted.push_back(0);
            EXPECT_TRUE(ISameCoded(GmEffectMissionTipText(FAKE_WORLD), wanted.data())) << r.tip;
        });
    }
}

TEST_F(GmEffectTest, IconsSortByGroupAndKeepArrivalOrderWithinOne)
{
    m_fake.morale[ME] = 110;
    m_fake.counter[ME] = 3;
    m_fake.effects = {{ME, IBuff(SK_SPELL, 1)},
                      {ME, IBuff(SK_ODD, 2)},
                      {ME, IBuff(SK_HEX, 3)},
                      {ME, IBuff(GM_EFFECT_MISSION_SKILL, 4)},
                      {ME, IBuff(SK_STANCE, 5)},
                      {OTHER, IBuff(SK_HEX2, 6)}};
    LogQueue* log = LogQueueCreate(0);
    const unsigned bar = Bar(GM_EFFECT_STYLE_FILL, ME);
    const std::vector<uint32_t> sorted = {GM_EFFECT_CODE_MISSION, GM_EFFECT_CODE_MORALE, GM_EFFECT_CODE_COUNTER,
                                          SKILL_CODE(SK_HEX),     SKILL_CODE(SK_STANCE), SKILL_CODE(SK_SPELL),
                                          SKILL_CODE(SK_ODD)};
    EXPECT_EQ(Codes(bar), sorted);
    // The type outside 1 to 29 was reported; a type-8 skill is not recorded for the help guide.
    bool reported = false;
    int severity = 0;
    while (const char16_t* line = LogQueueRead(log, &severity))
        reported |= std::u16string(line).find(u"Skill type 0 could not be assigned") != std::u16string::npos;
    LogQueueDestroy(log);
    EXPECT_TRUE(reported);
    EXPECT_EQ(m_fake.helpSkills, (std::vector<uint32_t>{SK_SPELL, SK_ODD, GM_EFFECT_MISSION_SKILL, SK_STANCE}));

    // A second hex arrives after the first and before the stance; another agent's does nothing.
    AddEffect(ME, IBuff(SK_HEX2, 7));
    AddEffect(OTHER, IBuff(SK_HEX, 8));
    const std::vector<uint32_t> withSecond = {GM_EFFECT_CODE_MISSION, GM_EFFECT_CODE_MORALE, GM_EFFECT_CODE_COUNTER,
                                              SKILL_CODE(SK_HEX),     SKILL_CODE(SK_HEX2),  SKILL_CODE(SK_STANCE),
                                              SKILL_CODE(SK_SPELL),   SKILL_CODE(SK_ODD)};
    EXPECT_EQ(Codes(bar), withSecond);

    // The same agent again keeps the icons; another agent rebuilds from its own effects.
    const unsigned hexIcon = FrameGetChild(bar, SKILL_CODE(SK_HEX));
    Run([&] { FrameSendMsg(bar, GM_EFFECT_MSG_SET_AGENT, ME, 0); });
    EXPECT_EQ(FrameGetChild(bar, SKILL_CODE(SK_HEX)), hexIcon);
    Run([&] { FrameSendMsg(bar, GM_EFFECT_MSG_SET_AGENT, OTHER, 0); });
    EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{SKILL_CODE(SK_HEX2), SKILL_CODE(SK_HEX)}));
}

TEST_F(GmEffectTest, ASkillIconHoldsEveryInstanceAndGoesWithTheLast)
{
    const unsigned bar = Bar(GM_EFFECT_STYLE_FILL, ME);
    AddEffect(ME, IBuff(SK_SPELL, 1, 5));
    AddEffect(ME, IBuff(SK_SPELL, 2, 8));
    EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{SKILL_CODE(SK_SPELL)}));
    Broadcast(GM_EFFECT_UI_BUFF_REMOVED, 1);
    Broadcast(GM_EFFECT_UI_BUFF_REMOVED, 99);
    EXPECT_NE(FrameGetChild(bar, SKILL_CODE(SK_SPELL)), 0u);
    Broadcast(GM_EFFECT_UI_BUFF_REMOVED, 2);
    EXPECT_EQ(FrameGetChild(bar, SKILL_CODE(SK_SPELL)), 0u);

    // A normal bar takes no upkeeps.
    m_fake.upkeeps.push_back({ME, {SK_HEX, 1, 5, OTHER}});
    const uintptr_t words[2] = {ME, (uintptr_t)&m_fake.upkeeps.back().second};
    Broadcast(GM_EFFECT_UI_UPKEEP_ADDED, (uintptr_t)words);
    EXPECT_TRUE(Codes(bar).empty());
}

TEST_F(GmEffectTest, TheUpkeepBarFollowsOnlyUpkeeps)
{
    m_fake.upkeeps = {{ME, {SK_HEX, 1, 5, OTHER}}, {OTHER, {SK_SPELL, 1, 6, ME}}};
    m_fake.morale[ME] = 120;
    m_fake.counter[ME] = 2;
    m_fake.effects = {{ME, IBuff(SK_SPELL, 1)}};
    const unsigned bar = Bar(0x3000, ME);
    EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{GM_EFFECT_CODE_UPKEEP_FIRST + 5}));

    AddEffect(ME, IBuff(SK_STANCE, 2));
    SetValue(GM_EFFECT_UI_MORALE, m_fake.morale, ME, 90);
    SetValue(GM_EFFECT_UI_COUNTER, m_fake.counter, ME, 4);
    m_fake.upkeeps.push_back({ME, {SK_SPELL, 1, 9, OTHER}});
    const uintptr_t added[2] = {ME, (uintptr_t)&m_fake.upkeeps.back().second};
    Broadcast(GM_EFFECT_UI_UPKEEP_ADDED, (uintptr_t)added);
    EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{GM_EFFECT_CODE_UPKEEP_FIRST + 5, GM_EFFECT_CODE_UPKEEP_FIRST + 9}));

    // Buff ids count per agent: another agent's end of buff 5 leaves ours.
    const uint32_t otherGone[2] = {OTHER, 5};
    Broadcast(GM_EFFECT_UI_UPKEEP_REMOVED, (uintptr_t)otherGone);
    const uint32_t gone[2] = {ME, 5};
    Broadcast(GM_EFFECT_UI_UPKEEP_REMOVED, (uintptr_t)gone);
    EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{GM_EFFECT_CODE_UPKEEP_FIRST + 9}));
}

TEST_F(GmEffectTest, ServerRecordsPastTheTablesAreLoggedAndDropped)
{
    // Skill 0 and buff 0 would make an icon without its skill or buff: dropped too.
    m_fake.effects = {{ME, IBuff(0x1000000, 1)}, {ME, IBuff(5000, 2)}, {ME, IBuff(0, 5)}, {ME, IBuff(SK_HEX, 3)}};
    m_fake.upkeeps = {{ME, {SK_HEX, 1, 0x1000000, OTHER}},
                      {ME, {5000, 1, 4, OTHER}},
                      {ME, {SK_HEX, 1, 0x1FFFFFF, 0}},
                      {ME, {SK_HEX, 1, 0, OTHER}}};
    LogQueue* log = LogQueueCreate(0);
    const unsigned bar = Bar(GM_EFFECT_STYLE_FILL, ME);
    const unsigned upkeep = At(GmEffectProc, {100, 200, 500, 252}, 0x3000);
    Run([&] { FrameSendMsg(upkeep, GM_EFFECT_MSG_SET_AGENT, ME, 0); });
    AddEffect(ME, IBuff(0xFFFFFFFF, 4));
    EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{SKILL_CODE(SK_HEX)}));
    EXPECT_TRUE(Codes(upkeep).empty());
    unsigned errors = 0;
    int severity = 0;
    while (LogQueueRead(log, &severity))
        errors += severity == LOG_ERROR;
    LogQueueDestroy(log);
    EXPECT_GE(errors, 8u);
}

TEST_F(GmEffectTest, TheTimerBlinksInItsLastFifthAndDimsWhenOver)
{
    SteadySteps(50);
    const unsigned bar = Bar(GM_EFFECT_STYLE_FILL, ME);
    struct Case
    {
        float duration, blinkAt;
    };
    // 10 s warns 2 s before; 30 s warns 4 s (a fifth would be 6).
    for (const Case c : {Case{10, 8}, Case{30, 26}})
    {
        const uint32_t skill = c.duration < 20 ? SK_SPELL : SK_STANCE;
        AddEffect(ME, IBuff(skill, (uint32_t)c.duration, 1, c.duration, m_fake.now));
        const unsigned image = FrameGetChild(FrameGetChild(bar, SKILL_CODE(skill)), GM_EFFECT_SKILL_CHILD_IMAGE);
        ASSERT_NE(image, 0u);
        unsigned waited = 50; // the broadcast's own step
        const auto waitUntil = [&](float seconds) {
            for (; (float)waited / 1000 < seconds; waited += 50)
                Step(50);
        };
        waitUntil(c.blinkAt - 0.2f);
        EXPECT_EQ(FrameGetOpacity(image), 1.0f) << c.duration;
        waitUntil(c.blinkAt + 0.2f);
        EXPECT_EQ(FrameGetOpacity(image), 0.25f) << c.duration;
        waitUntil(c.duration + 0.5f);
        EXPECT_EQ(FrameGetOpacity(image), 0.25f) << c.duration;
        m_fake.now += waited;
    }

    // A shorter second instance leaves the running timer (it would have dimmed the icon at 5 s);
    // a longer one restarts it (the old one would blink from 16 s).
    AddEffect(ME, IBuff(SK_HEX, 40, 1, 20, m_fake.now));
    const unsigned hex = FrameGetChild(FrameGetChild(bar, SKILL_CODE(SK_HEX)), GM_EFFECT_SKILL_CHILD_IMAGE);
    Steps(40, 50);
    m_fake.now += 2000;
    AddEffect(ME, IBuff(SK_HEX, 41, 1, 3, m_fake.now));
    Steps(80, 50);
    EXPECT_EQ(FrameGetOpacity(hex), 1.0f);
    m_fake.now += 4000;
    AddEffect(ME, IBuff(SK_HEX, 42, 1, 60, m_fake.now - 20000));
    Steps(220, 50);
    EXPECT_EQ(FrameGetOpacity(hex), 1.0f);
}

TEST_F(GmEffectTest, MoraleAndCounterIconsComeAndGoWithTheirValues)
{
    const unsigned bar = Bar(GM_EFFECT_STYLE_FILL, ME);
    EXPECT_TRUE(Codes(bar).empty());
    SetValue(GM_EFFECT_UI_MORALE, m_fake.morale, ME, 110);
    unsigned morale = FrameGetChild(bar, GM_EFFECT_CODE_MORALE);
    ASSERT_NE(morale, 0u);
    EXPECT_EQ(ImageIndex(morale), 0u);
    EXPECT_EQ(Text(morale), u"+10%");
    SetValue(GM_EFFECT_UI_MORALE, m_fake.morale, ME, 85);
    EXPECT_EQ(ImageIndex(morale), 1u);
    EXPECT_EQ(Text(morale), u"-15%");
    SetValue(GM_EFFECT_UI_MORALE, m_fake.morale, ME, 100);
    EXPECT_EQ(FrameGetChild(bar, GM_EFFECT_CODE_MORALE), 0u);

    SetValue(GM_EFFECT_UI_COUNTER, m_fake.counter, ME, 4);
    ASSERT_NE(FrameGetChild(bar, GM_EFFECT_CODE_COUNTER), 0u);
    SetValue(GM_EFFECT_UI_COUNTER, m_fake.counter, OTHER, 0); // another agent's: no change
    EXPECT_NE(FrameGetChild(bar, GM_EFFECT_CODE_COUNTER), 0u);
    SetValue(GM_EFFECT_UI_COUNTER, m_fake.counter, ME, 0);
    EXPECT_EQ(FrameGetChild(bar, GM_EFFECT_CODE_COUNTER), 0u);
    SetValue(GM_EFFECT_UI_COUNTER, m_fake.counter, ME, 2);
    EXPECT_NE(FrameGetChild(bar, GM_EFFECT_CODE_COUNTER), 0u);
}

TEST_F(GmEffectTest, MissionIconCountAndTooltipSwitch)
{
    m_fake.hasMission = true;
    m_fake.mission = {12, 0, 1, 0}; // kind 1: cannot be completed, so done
    m_fake.done = 2;
    m_fake.remaining = 1;
    m_fake.morale[ME] = 90;
    m_fake.counter[ME] = 1;
    m_fake.effects = {{ME, IBuff(GM_EFFECT_MISSION_SKILL, 1)}};
    const unsigned bar = Bar(GM_EFFECT_STYLE_FILL, ME);
    const unsigned mission = FrameGetChild(bar, GM_EFFECT_CODE_MISSION);
    ASSERT_NE(mission, 0u);
    Steps(20, 50); // the pop-in plays out
    EXPECT_EQ(ImageIndex(mission), 1u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(mission, GM_EFFECT_MISSION_CHILD_COUNT)));
    m_fake.done = 3;
    m_fake.remaining = 0;
    const uint32_t progress[2] = {3, 0};
    Broadcast(GM_EFFECT_UI_MISSION_PROGRESS, (uintptr_t)progress);
    Steps(20, 50);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(mission, GM_EFFECT_MISSION_CHILD_COUNT)));

    // Preference 51 takes every status icon's tooltip away at once, and gives them back.
    const unsigned icons[3] = {mission, FrameGetChild(bar, GM_EFFECT_CODE_COUNTER),
                               FrameGetChild(bar, GM_EFFECT_CODE_MORALE)};
    for (unsigned icon : icons)
        EXPECT_TRUE(FrameHasTip(icon));
    m_fake.noTips = true;
    Broadcast(GM_EFFECT_UI_PREF_FLAG, GM_EFFECT_PREF_NO_TIPS, 1);
    for (unsigned icon : icons)
        EXPECT_FALSE(FrameHasTip(icon));
    m_fake.noTips = false;
    Broadcast(GM_EFFECT_UI_PREF_FLAG, GM_EFFECT_PREF_NO_TIPS, 0);
    for (unsigned icon : icons)
        EXPECT_TRUE(FrameHasTip(icon));
}

// A bar in the lower left of the screen lays its icons from x = 0 rightwards at its foot; moved to
// the upper right it lays them from its right edge leftwards at its top.
TEST_F(GmEffectTest, TheBarLaysItsIconsFromTheScreensNearestCorner)
{
    m_fake.effects = {{ME, IBuff(SK_STANCE, 1)}, {ME, IBuff(SK_SPELL, 2)}};
    const unsigned bar = At(GmEffectProc, {0, 0, 400, 52});
    Run([&] { FrameSendMsg(bar, GM_EFFECT_MSG_SET_AGENT, ME, 0); });
    Steps(2);
    const auto offset = [&](uint32_t skill) {
        const Rect outer = FrameGetOuterRect(bar);
        const Rect icon = FrameGetOuterRect(FrameGetChild(bar, SKILL_CODE(skill)));
        return Rect{icon.x0 - outer.x0, icon.y0 - outer.y0, icon.x1 - outer.x0, icon.y1 - outer.y0};
    };
    EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{SKILL_CODE(SK_STANCE), SKILL_CODE(SK_SPELL)}));
    EXPECT_FLOAT_EQ(offset(SK_STANCE).x0, 0);
    EXPECT_FLOAT_EQ(offset(SK_STANCE).y0, 0);
    EXPECT_FLOAT_EQ(offset(SK_STANCE).x1, 52);
    EXPECT_FLOAT_EQ(offset(SK_SPELL).x0, 52);

    const Vec2 screen = FrameGetScreenDims();
    Run([&] { FrameSetRect(bar, {screen.x - 400, screen.y - 52}, {400, 52}); });
    Steps(2);
    EXPECT_FLOAT_EQ(offset(SK_STANCE).x0, 348);
    EXPECT_FLOAT_EQ(offset(SK_STANCE).y0, 0);
    EXPECT_FLOAT_EQ(offset(SK_SPELL).x0, 296);
}

// Each status icon pops in over its picture when it comes (the floater in child 0, the picture
// hidden until it lands) and again when its value changes; with the call key held a click calls
// it out with its kind (mission status 4, counter 6, morale 7) and the bar's agent, without it a
// click calls nothing.
TEST_F(GmEffectTest, StatusIconsPopInAndCallOutWithTheCallKey)
{
    m_fake.morale[ME] = 110;
    m_fake.counter[ME] = 3;
    m_fake.effects = {{ME, IBuff(GM_EFFECT_MISSION_SKILL, 1)}};
    const unsigned bar = At(GmEffectProc, {100, 100, 256, 52});
    Run([&] { FrameSendMsg(bar, GM_EFFECT_MSG_SET_AGENT, ME, 0); });
    struct Row
    {
        uint32_t code, kind;
    };
    const Row rows[] = {{GM_EFFECT_CODE_MISSION, 4}, {GM_EFFECT_CODE_COUNTER, 6}, {GM_EFFECT_CODE_MORALE, 7}};
    for (const Row& r : rows)
    {
        const unsigned icon = FrameGetChild(bar, r.code);
        ASSERT_NE(icon, 0u) << r.code;
        EXPECT_NE(FrameGetChild(icon, GM_EFFECT_STATUS_CHILD_FLOATER), 0u) << r.code;
        EXPECT_FALSE(FrameIsShown(FrameGetChild(icon, GM_EFFECT_STATUS_CHILD_IMAGE))) << r.code;
    }
    Steps(20, 50);
    for (const Row& r : rows)
    {
        const unsigned icon = FrameGetChild(bar, r.code);
        EXPECT_EQ(FrameGetChild(icon, GM_EFFECT_STATUS_CHILD_FLOATER), 0u) << r.code;
        EXPECT_TRUE(FrameIsShown(FrameGetChild(icon, GM_EFFECT_STATUS_CHILD_IMAGE))) << r.code;
    }
    // Mission progress pops the mission status in again only when it finishes: {2, 1} refreshes,
    // {3, 0} pops in.
    const unsigned mission = FrameGetChild(bar, GM_EFFECT_CODE_MISSION);
    for (const auto& [done, remaining, pops] : {std::tuple{2u, 1u, false}, std::tuple{3u, 0u, true}})
    {
        m_fake.done = done;
        m_fake.remaining = remaining;
        const uint32_t progress[2] = {done, remaining};
        Broadcast(GM_EFFECT_UI_MISSION_PROGRESS, (uintptr_t)progress);
        EXPECT_EQ(FrameGetChild(mission, GM_EFFECT_STATUS_CHILD_FLOATER) != 0, pops) << done;
        Steps(20, 50);
    }

    for (bool key : {false, true})
    {
        m_fake.callKey = key;
        for (const Row& r : rows)
        {
            m_fake.calls.clear();
            const Rect at = FrameGetOuterRect(FrameGetChild(bar, r.code));
            Click((at.x0 + at.x1) / 2, (at.y0 + at.y1) / 2);
            if (key)
                EXPECT_EQ(m_fake.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{r.kind, ME}})) << r.code;
            else
                EXPECT_TRUE(m_fake.calls.empty()) << r.code;
        }
    }
}

// The mission status lays its progress bar across its foot: 0.85 of the width, centred, on a
// whole unit at 0.04 of the height.
TEST_F(GmEffectTest, TheMissionStatusPlacesItsProgressBar)
{
    m_fake.done = 2;
    m_fake.remaining = 1;
    m_fake.effects = {{ME, IBuff(GM_EFFECT_MISSION_SKILL, 1)}};
    const unsigned bar = At(GmEffectProc, {100, 100, 400, 100}, GM_EFFECT_STYLE_FILL);
    Run([&] { FrameSendMsg(bar, GM_EFFECT_MSG_SET_AGENT, ME, 0); });
    Steps(20, 50);
    const unsigned icon = FrameGetChild(bar, GM_EFFECT_CODE_MISSION);
    ASSERT_NE(icon, 0u);
    const Rect box = FrameGetOuterRect(icon);
    const float w = box.x1 - box.x0, h = box.y1 - box.y0;
    ASSERT_EQ(w, 52.0f);
    const Rect progress = FrameGetOuterRect(FrameGetChild(icon, GM_EFFECT_MISSION_CHILD_PROGRESS));
    EXPECT_NEAR(progress.x0 - box.x0, 0.075f * w, 1e-3);
    EXPECT_NEAR(progress.x1 - progress.x0, 0.85f * w, 1e-3);
    const float scale = FrameGetScale() > 0 ? FrameGetScale() : 1;
    EXPECT_NEAR(progress.y0 - box.y0, std::floor(0.04f * h / scale) * scale, 1e-3);
}
