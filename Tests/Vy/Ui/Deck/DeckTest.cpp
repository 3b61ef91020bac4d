// The build window: the profession rows and the deck as rules over a fake world, then the live
// frames: two build frames following one agent, the saved list selection per agent, the secondary
// profession sent but never applied locally, and an agent without data shown empty and disabled.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Support/Ui/SkillWorldsQuiet.h"

#include "Vy/Ui/Deck/Deck.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace uitest;

namespace
{

constexpr uint32_t kPlayer = 10, kHero1 = 20, kHero2 = 21, kHenchman = 30;

struct IAgent
{
    uint32_t primary, secondary, bits;
};

std::map<uint32_t, IAgent> s_agents;
std::vector<uint32_t> s_heroes;
std::vector<std::pair<uint32_t, uint32_t>> s_owned;
std::vector<uint32_t> s_unlocked, s_sealed;
std::map<unsigned, uint32_t> s_prefs;
uint32_t s_saved[8];
uint32_t s_map, s_missionFlags;
bool s_sealedMission;
std::vector<std::string> s_sent;

const DeckWorld kWorld = {
    [] { return kPlayer; },
    [](uint32_t agent)
    {
        for (size_t i = 0; i < s_heroes.size(); ++i)
            if (agent && s_heroes[i] == agent)
                return (int)i;
        return -1;
    },
    [](unsigned index) { return index < s_heroes.size() ? s_heroes[index] : 0u; },
    [](uint32_t) { return false; },
    [](uint32_t agent) { return s_agents.count(agent) ? s_agents[agent].primary : 0u; },
    [](uint32_t agent) { return s_agents.count(agent) ? s_agents[agent].secondary : 0u; },
    [](uint32_t agent) { return s_agents.count(agent) ? s_agents[agent].bits : 0u; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t) { return 7; },
    [](uint32_t) { return 30; },
    [](uint32_t agent, uint32_t p) { s_sent.push_back("65 " + std::to_string(agent) + " " + std::to_string(p)); },
    [] { return s_map; },
    [] { return 1u; },
    [] { return s_missionFlags; },
    [] { return 0u; },
    [] { return false; },
    [](uint32_t* cursor, uint32_t* skill, uint32_t* copies)
    {
        if (*cursor >= s_owned.size())
            return false;
        *skill = s_owned[*cursor].first;
        *copies = s_owned[*cursor].second;
        ++*cursor;
        return true;
    },
    []() -> const std::vector<uint32_t>* { return &s_unlocked; },
    [](uint32_t, unsigned) { return 0u; },
    [](std::vector<uint32_t>* out, uint32_t, uint32_t) { *out = s_sealed; },
    [](uint32_t) { return s_sealedMission; },
    [](unsigned flag) { return s_prefs[flag]; },
    [](unsigned flag, uint32_t value)
    {
        s_prefs[flag] = value;
        // As the preferences tell it: the flag and its value, by value.
        FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, flag, value);
    },
    [](unsigned value) { return s_prefs[1000 + value]; },
    [](unsigned entry) { return entry < 8 ? &s_saved[entry] : nullptr; },
    [](const uint16_t*) { s_sent.push_back("chat"); },
};

// The first skills of the table that pass a test (learnable ones unless `any`).
std::vector<uint32_t> Find(const std::function<bool(const ConstSkillData&)>& test, size_t count = 1, bool any = false)
{
    std::vector<uint32_t> out;
    for (uint32_t s = 1; s < SKILLS && out.size() < count; ++s)
        if (const ConstSkillData* d = ConstSkillGetData(s); d && (any || d->category == 1) && test(*d))
            out.push_back(s);
    return out;
}

void Unlock(uint32_t skill)
{
    s_unlocked[skill / 32] |= 1u << (skill % 32);
}

class DeckTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_agents = {{kPlayer, {1, 2, (1u << 2) | (1u << 5)}}, {kHero1, {3, 0, 0}}, {kHero2, {4, 6, 0}}};
        s_heroes = {kHero1, kHero2};
        s_owned.clear();
        s_unlocked.assign((SKILLS + 31) / 32, 0);
        s_sealed.clear();
        s_prefs = {{12, 1}};
        std::fill(std::begin(s_saved), std::end(s_saved), 0);
        s_map = 0;
        s_missionFlags = 0;
        s_sealedMission = false;
        s_sent.clear();
        DeckSetWorldForTests(&kWorld);
        skquiet::Install(evtest::IRunInContext);
        void* character = CharCliContextCreate();
        PropSetSlot(PROP_SLOT_CHARACTER, character);
        evtest::IRunInContext([=] { PropSetSlot(PROP_SLOT_CHARACTER, character); });
    }

    void TearDown() override
    {
        evtest::IRunInContext([] { PropSetSlot(PROP_SLOT_CHARACTER, nullptr); });
        CharCliContextDestroy(PropGetSlot(PROP_SLOT_CHARACTER));
        PropSetSlot(PROP_SLOT_CHARACTER, nullptr);
        skquiet::Remove(evtest::IRunInContext);
        UiFixture::TearDown(); // the frames go with the fake world still in place
        DeckSetWorldForTests(nullptr);
    }

    void Do(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    unsigned Builder(uint32_t agent, uint32_t parts, uint32_t code)
    {
        const GmDeckBuilderCreate record = {agent, parts};
        const unsigned frame = At(GmDeckBuilderProc, {50, 50, 750, 750}, 0, (uintptr_t)&record, code);
        Steps(2);
        return frame;
    }

    static uint32_t AgentOf(unsigned builder)
    {
        uint32_t agent = 0xDEAD;
        FrameSendMsg(builder, DECK_MSG_QUERY_AGENT, (uintptr_t)&agent, 0);
        return agent;
    }

    static std::vector<uint32_t> Rows(unsigned list)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < CtlDropListGetItemCount(list); ++i)
            out.push_back((uint32_t)CtlDropListGetItemValue(list, i));
        return out;
    }

    static uint32_t Copies(unsigned list, uint32_t skill)
    {
        uint32_t count = 0;
        FrameSendMsg(list, GM_SKLIST_MSG_COPY_COUNT, skill, (uintptr_t)&count);
        return count;
    }

    static unsigned DeckList(unsigned builder)
    {
        return FrameGetChild(FrameGetChild(builder, DECK_CHILD_SKILLS), DECK_SKILLS_CHILD_LIST);
    }
};

} // namespace

// Which secondary professions each agent is offered: a hero every profession but its primary, the
// player's character those the server reported, the current secondary always; an agent the
// window cannot show gets no rows. The list takes a choice only in an outpost with two rows.
TEST_F(DeckTest, ProfessionRowsByAgent)
{
    s_agents[kHenchman] = {5, 1, 0xFFFF};
    s_agents[40] = {1, 11, 0};
    s_heroes.push_back(40);
    s_agents[41] = {0, 0, 0};
    s_heroes.push_back(41);
    s_agents[42] = {7, 0, 0};
    s_heroes.push_back(42);
    struct Case
    {
        uint32_t agent;
        std::vector<uint32_t> rows;
    } cases[] = {
        {kPlayer, {2, 5}},
        {kHero1, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}},
        {kHero2, {1, 2, 3, 5, 6, 7, 8, 9, 10}},
        {kHenchman, {}}, // neither the character nor a hero
        {40, {}},        // a secondary profession past the table
        {41, {}},        // no professions yet
        {42, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}},
        {0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeckProfessionRows(c.agent), c.rows) << c.agent;
    s_agents[kPlayer] = {1, 0, 0};
    EXPECT_EQ(DeckProfessionRows(kPlayer), std::vector<uint32_t>{0});

    EXPECT_TRUE(DeckProfessionListEnabled(2, 0));
    EXPECT_FALSE(DeckProfessionListEnabled(2, 17)); // an explorable map
    EXPECT_FALSE(DeckProfessionListEnabled(1, 0));
}

// What the deck holds for each source: copies of owned skills, the hero's unlocked skills without
// titled or hero-barred ones, and the sealed deck filtered by profession.
TEST_F(DeckTest, DeckContentBySource)
{
    const uint32_t common = Find([](const ConstSkillData& d) { return d.profession == 0; })[0];
    const uint32_t primary = Find([](const ConstSkillData& d) { return d.profession == 1 && (d.flags & 0x4); })[0];
    const uint32_t secondaryBarred = Find([](const ConstSkillData& d) { return d.profession == 2 && (d.flags & 0x4); })[0];
    const uint32_t secondary = Find([](const ConstSkillData& d) { return d.profession == 2 && !(d.flags & 0x4); })[0];
    const uint32_t other = Find([](const ConstSkillData& d) { return d.profession == 9; })[0];
    const DeckSealed none = {};

    // The character's skills, one entry per copy.
    s_owned = {{common, 3}, {primary, 1}};
    EXPECT_EQ(DeckSkills(kPlayer, none), (std::vector<uint32_t>{common, common, common, primary}));

    // A sealed deck: the secondary profession's skill with flag 0x4 and another profession's skill
    // are left out, the primary profession's stays.
    s_sealed = {common, primary, secondaryBarred, secondary, other};
    const DeckSealed sealed = {77, 20, {1, 1, 1, 1, 1}, 0};
    EXPECT_EQ(DeckSkills(kPlayer, sealed), (std::vector<uint32_t>{common, primary, secondary}));
    // With every profession allowed, a deck of 1000 is taken whole and one of 1001 filtered.
    DeckSealed all = sealed;
    all.allProfessions = 1;
    s_sealed.assign(1000, other);
    EXPECT_EQ(DeckSkills(kPlayer, all).size(), 1000u);
    s_sealed.push_back(other);
    EXPECT_EQ(DeckSkills(kPlayer, all).size(), 0u);
    // A hero never draws from the sealed deck.
    s_unlocked.assign(s_unlocked.size(), 0);
    EXPECT_EQ(DeckSkills(kHero2, sealed), std::vector<uint32_t>{});

    // A hero (primary 4, secondary 6): unlocked skills of 0, 4 or 6 without a title or flags 0x2080000.
    const uint32_t heroSkill = Find([](const ConstSkillData& d)
                                    { return d.profession == 4 && d.title == CHAR_TITLES && !(d.flags & 0x2080000); })[0];
    const std::vector<uint32_t> titled = Find([](const ConstSkillData& d) { return d.title != CHAR_TITLES; });
    const std::vector<uint32_t> barred = Find([](const ConstSkillData& d) { return (d.flags & 0x2080000) != 0; });
    for (const uint32_t s : {common, heroSkill, other})
        Unlock(s);
    for (const std::vector<uint32_t>* v : {&titled, &barred})
        for (const uint32_t s : *v)
            Unlock(s);
    const std::vector<uint32_t> got = DeckSkills(kHero2, none);
    for (const uint32_t s : titled)
        EXPECT_EQ(std::count(got.begin(), got.end(), s), 0) << s;
    for (const uint32_t s : barred)
        EXPECT_EQ(std::count(got.begin(), got.end(), s), 0) << s;
    EXPECT_EQ(std::count(got.begin(), got.end(), other), 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), common), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), heroSkill), 1);

    // No deck for an agent the window cannot show.
    EXPECT_EQ(DeckSkills(kHenchman, none), std::vector<uint32_t>{});
}

// Alternate versions: on in a mission with flag 0x40000 or of type 4; a skill without a counterpart
// or one that keeps its listed version stays itself (the table's counterparts all keep theirs).
TEST_F(DeckTest, AlternateVersionsKeepSkillsWithoutOne)
{
    const uint32_t alone = Find([](const ConstSkillData& d) { return d.counterpart >= SKILLS; }, 1, true)[0];
    const uint32_t kept = Find([](const ConstSkillData& d) { return d.counterpart < SKILLS && (d.flags & 0x400000); }, 1, true)[0];
    s_missionFlags = 0x40000;
    EXPECT_EQ(DeckSubstitute(alone), alone);
    EXPECT_EQ(DeckSubstitute(kept), kept);
    s_owned = {{alone, 1}, {kept, 1}};
    EXPECT_EQ(DeckSkills(kPlayer, {}), (std::vector<uint32_t>{alone, kept}));
}

// Two build windows show one agent: choosing a hero in one switches the other; destroying one
// leaves the other on its agent. The chosen secondary profession is sent and the list waits for
// the server.
TEST_F(DeckTest, BuildFramesFollowOneAnotherAndSendTheProfession)
{
    const unsigned a = Builder(0, 0, 70), b = Builder(0, 0, 71);
    EXPECT_EQ(AgentOf(a), kPlayer);
    EXPECT_EQ(AgentOf(b), kPlayer);
    const unsigned professions = FrameGetChild(a, DECK_CHILD_PROFESSION);
    EXPECT_EQ(Rows(professions), (std::vector<uint32_t>{2, 5}));
    EXPECT_TRUE(FrameIsEnabled(professions));
    // The row's caption is in the names' text style.
    EXPECT_EQ(IFrameGet(FrameGetChild(a, DECK_CHILD_CAPTION))->textStyle, 8);

    Do([a] {
        const unsigned chooser = FrameGetChild(a, DECK_CHILD_HEROES);
        FrameSendMsg(chooser, 95, 2, 0); // the second hero
        FrameNotifyParent(chooser, 7, 2, 0);
    });
    EXPECT_EQ(AgentOf(a), kHero2);
    EXPECT_EQ(AgentOf(b), kHero2);
    EXPECT_EQ(Rows(FrameGetChild(b, DECK_CHILD_PROFESSION)), (std::vector<uint32_t>{1, 2, 3, 5, 6, 7, 8, 9, 10}));

    // The choice goes to the server; the list keeps the old secondary until the answer.
    Do([professions, a] {
        FrameSendMsg(professions, 95, 0, 0);
        FrameNotifyParent(professions, 7, 0, 0);
    });
    EXPECT_EQ(s_sent, std::vector<std::string>{"65 21 1"});
    s_agents[kHero2].secondary = 1;
    Do([] { const uint32_t p[3] = {kHero2, 4, 1}; FrameBroadcastMsg(CHAR_MSG_PROFESSIONS, (uintptr_t)p, 0); });
    const unsigned listB = FrameGetChild(b, DECK_CHILD_PROFESSION);
    EXPECT_EQ(CtlDropListGetItemValue(listB, CtlDropListGetSelection(listB)), 1u);

    // In an explorable map the list is off.
    s_map = 17;
    Do([] { const uint32_t p[3] = {kHero2, 4, 1}; FrameBroadcastMsg(CHAR_MSG_PROFESSIONS, (uintptr_t)p, 0); });
    EXPECT_FALSE(FrameIsEnabled(listB));

    Do([a] { FrameDestroy(a); });
    EXPECT_EQ(AgentOf(b), kHero2);
}

// Each agent keeps its list selection: switching to a hero and back restores the character's.
TEST_F(DeckTest, EachAgentKeepsItsSelection)
{
    const uint32_t first = Find([](const ConstSkillData& d) { return d.profession == 0; })[0];
    const std::vector<uint32_t> hero = Find([](const ConstSkillData& d)
                                            { return d.profession == 3 && d.title == CHAR_TITLES && !(d.flags & 0x2080000); }, 2);
    s_owned = {{first, 1}};
    for (const uint32_t s : hero)
        Unlock(s);
    const unsigned panel = At(GmSkillDeckPanelProc, {50, 50, 750, 750}, 0, 0, 72);
    const unsigned list = FrameGetChild(panel, DECK_SKILLS_CHILD_LIST);
    Do([panel] { FrameSendMsg(panel, DECK_MSG_SET_AGENT, kPlayer, 0); });
    EXPECT_EQ(Copies(list, first), 1u);
    Do([list, first] { FrameSendMsg(list, GM_SKLIST_MSG_SELECT, first, 0); });
    Do([panel] { FrameSendMsg(panel, DECK_MSG_SET_AGENT, kHero1, 0); });
    EXPECT_EQ(s_saved[0], first);
    EXPECT_EQ(Copies(list, hero[1]), 1u);
    Do([list, &hero] { FrameSendMsg(list, GM_SKLIST_MSG_SELECT, hero[1], 0); });
    Do([panel] { FrameSendMsg(panel, DECK_MSG_SET_AGENT, kPlayer, 0); });
    EXPECT_EQ(s_saved[1], hero[1]);
    GmSkListEntry selection = {};
    FrameSendMsg(list, GM_SKLIST_MSG_GET_SELECTION, 0, (uintptr_t)&selection);
    EXPECT_EQ(selection.skillId, first);
    Do([panel] { FrameSendMsg(panel, DECK_MSG_SET_AGENT, kHero1, 0); });
    FrameSendMsg(list, GM_SKLIST_MSG_GET_SELECTION, 0, (uintptr_t)&selection);
    EXPECT_EQ(selection.skillId, hero[1]);
}

// An agent whose data has not arrived (no professions) shows an empty, disabled window until the
// character client's answer; a skill gained then is added; the notices follow the map.
TEST_F(DeckTest, AnAgentWithoutDataShowsEmptyUntilItArrives)
{
    const uint32_t skill = Find([](const ConstSkillData& d) { return d.profession == 0; })[0];
    s_owned = {{skill, 2}};
    s_agents[kPlayer] = {0, 0, 0};
    s_map = 17;
    const unsigned builder = Builder(0, 0, 73);
    const unsigned professions = FrameGetChild(builder, DECK_CHILD_PROFESSION);
    const unsigned panel = FrameGetChild(builder, DECK_CHILD_SKILLS);
    EXPECT_EQ(Rows(professions), std::vector<uint32_t>{});
    EXPECT_FALSE(FrameIsEnabled(professions));
    EXPECT_FALSE(FrameIsEnabled(DeckList(builder)));
    EXPECT_NE(FrameGetChild(panel, DECK_SKILLS_CHILD_EMPTY), 0u);
    EXPECT_NE(FrameGetChild(panel, DECK_SKILLS_CHILD_MAP), 0u);
    EXPECT_FALSE(FrameIsShown(DeckList(builder)));
    // The notices are tip-framed texts over the bar and the list, the toggle over them all.
    for (const uint32_t code : {DECK_SKILLS_CHILD_EMPTY, DECK_SKILLS_CHILD_MAP})
    {
        SCOPED_TRACE(code);
        EXPECT_TRUE(FrameHasClass(FrameGetChild(panel, code), UiCtlTipFrameProc));
        EXPECT_EQ(IFrameGet(FrameGetChild(panel, code))->relation.depth, 1);
    }
    EXPECT_EQ(IFrameGet(FrameGetChild(panel, DECK_SKILLS_CHILD_TOGGLE))->relation.depth, 1);
    // The map notice over the bar keeps to two lines (text message 92 with 2): in a narrow width
    // it is two lines high (and its tip frame), however long its text.
    {
        const unsigned map = FrameGetChild(panel, DECK_SKILLS_CHILD_MAP);
        const float line = FrameGetTextHeight(map);
        const float frame = FrameMeasure(map, {1, 1000}).y; // no words yet: the tip's margins
        Do([map] { CtlTextSetText(map, u"Skills change only in towns"); });
        EXPECT_FLOAT_EQ(FrameMeasure(map, {1, 1000}).y, frame + 2 * line + 2);
        Do([map] { FrameSendMsg(map, CTLTEXT_MSG_SET_LINES, 0, 0); });
        EXPECT_GT(FrameMeasure(map, {1, 1000}).y, frame + 2 * line + 2) << "without the limit";
    }

    s_agents[kPlayer] = {1, 2, 1u << 2};
    Do([] { const uint32_t p[3] = {kPlayer, 1, 2}; FrameBroadcastMsg(CHAR_MSG_PROFESSIONS, (uintptr_t)p, 0); });
    EXPECT_EQ(Rows(professions), std::vector<uint32_t>{2});
    EXPECT_TRUE(FrameIsEnabled(DeckList(builder)));
    EXPECT_EQ(Copies(DeckList(builder), skill), 2u);
    EXPECT_EQ(FrameGetChild(panel, DECK_SKILLS_CHILD_EMPTY), 0u);
    EXPECT_TRUE(FrameIsShown(DeckList(builder)));
    // The bar keeps within the panel, whatever size it would like.
    Steps(2);
    const Rect bar = FrameGetOuterRect(FrameGetChild(panel, DECK_SKILLS_CHILD_BAR)), whole = FrameGetOuterRect(panel);
    EXPECT_GE(bar.x0, whole.x0);
    EXPECT_LE(bar.x1, whole.x1);
    EXPECT_LE(bar.y1 - bar.y0, (whole.y1 - whole.y0) / 2);

    // The toggle switches to the summary and back.
    Do([panel] { FrameNotifyParent(FrameGetChild(panel, DECK_SKILLS_CHILD_TOGGLE), 7, 0, 0); });
    EXPECT_EQ(s_prefs[12], 0u);
    EXPECT_FALSE(FrameIsShown(DeckList(builder)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, DECK_SKILLS_CHILD_SUMMARY)));
}

// The standalone window measures to its own size, so a window the game view opens without a
// remembered place (placement unset, size left to the window) stays that size and its pieces stay
// inside it; the pieces a host embeds leave the size to the host.
TEST_F(DeckTest, TheStandaloneWindowTakesItsOwnSize)
{
    const unsigned builder = Builder(kPlayer, 0, 74);
    const Vec2 measured = FrameMeasure(builder, {1280, 1024});
    EXPECT_EQ(measured.x, 600.0f);
    EXPECT_EQ(measured.y, 680.0f);
    const unsigned piece = Builder(kPlayer, DECK_PART_SKILLS, 75);
    EXPECT_EQ(FrameMeasure(piece, {1280, 1024}).x, 0.0f);

    const FramePlacement unset = {FRAME_PLACE_UNSET, 0, 0, 0, 0};
    FrameSetPlacement(builder, &unset);
    FrameSetWidth(builder, 0);
    FrameSetHeight(builder, 0);
    Steps(2);
    const Rect whole = FrameGetOuterRect(builder);
    EXPECT_EQ(whole.x1 - whole.x0, 600.0f);
    EXPECT_EQ(whole.y1 - whole.y0, 680.0f);
    const Rect skills = FrameGetOuterRect(FrameGetChild(builder, DECK_CHILD_SKILLS));
    EXPECT_GT(skills.y1 - skills.y0, 0.0f);
    EXPECT_LE(skills.x1, whole.x1);
    EXPECT_LE(skills.y1, whole.y1);
}

// The summary's eight slots keep their height in a panel too low for them: the summary scrolls
// instead of squeezing its rows into what the panel leaves.
TEST_F(DeckTest, TheSummaryScrollsInALowPanel)
{
    s_prefs[12] = 0; // the summary, not the deck
    const GmDeckBuilderCreate record = {kPlayer, DECK_PART_SKILLS};
    const unsigned builder = At(GmDeckBuilderProc, {50, 50, 450, 250}, 0, (uintptr_t)&record, 76);
    Steps(3);
    const unsigned view = FrameGetChild(FrameGetChild(builder, DECK_CHILD_SKILLS), DECK_SKILLS_CHILD_SUMMARY);
    ASSERT_TRUE(FrameIsShown(view));
    const unsigned page = CtlViewGetPageFrame(view);
    ASSERT_NE(page, 0u);
    const Rect shown = FrameGetOuterRect(view), whole = FrameGetOuterRect(page);
    const float line = FrameGetTextHeight(page);
    // Eight images of three lines and 4, seven line gaps between them.
    EXPECT_GE(whole.y1 - whole.y0, 8 * (3 * line + 4) + 7 * line);
    EXPECT_LT(shown.y1 - shown.y0, whole.y1 - whole.y0);
}

// The toggle is a 64 x 12 tab whose face is one image of its art by state (pressed while the
// summary shows, lit under the pointer), reaching 5 units below the tab; it draws no caption.
TEST_F(DeckTest, TheToggleWearsTheFaceOfItsState)
{
    const unsigned builder = Builder(kPlayer, DECK_PART_SKILLS, 77);
    const unsigned toggle = FrameGetChild(FrameGetChild(builder, DECK_CHILD_SKILLS), DECK_SKILLS_CHILD_TOGGLE);
    ASSERT_TRUE(FrameHasClass(toggle, GmDeckToggleProc));
    const Rect at = FrameGetOuterRect(toggle);
    EXPECT_FLOAT_EQ(at.x1 - at.x0, 64);
    EXPECT_FLOAT_EQ(at.y1 - at.y0, 12);
    const auto faces = [this, toggle]
    {
        std::vector<std::string> out;
        for (const std::string& line : Redraw(toggle))
            if (line.rfind("image:", 0) == 0 || line.rfind("text:", 0) == 0)
            {
                // "<kind>:<art>:<image>@<layer>:<rect>[:<colour>]" without the layer and colour.
                const size_t rect = line.find(':', line.find('@'));
                out.push_back(line.substr(0, line.find('@')) + line.substr(rect, line.find(':', rect + 1) - rect));
            }
        return out;
    };
    const std::string face = ":0,-5,64,12";
    const float x = (at.x0 + at.x1) / 2, y = (at.y0 + at.y1) / 2;
    struct
    {
        const char* what;
        std::function<void()> act;
        std::string drawn;
    } steps[] = {
        {"the deck shows: at rest", [] {}, "image:919576:0" + face},
        {"under the pointer", [&] { Move(x, y); }, "image:919576:1" + face},
        {"pressed for the summary", [&] { Click(x, y); }, "image:919576:3" + face},
        {"the pointer gone", [&] { Move(x, at.y0 - 200); }, "image:919576:2" + face},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act();
        Steps(2);
        EXPECT_EQ(faces(), std::vector<std::string>{step.drawn});
    }
    EXPECT_EQ(s_prefs[12], 0u);
}
