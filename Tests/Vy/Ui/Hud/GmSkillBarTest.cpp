// The skill bar and its slots: the grid for each shape, edges and layout rects, the slots' hot
// keys through a fake world (placing copies, conflicts, swaps, drags off the bar, the skill-bar
// broadcast), and the mend that re-reads a hot key the character client changed before its
// broadcast.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmHudHooks.h"
#include "Vy/Ui/Hud/GmSkillBar.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSealedDeck.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/UiRoot.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

namespace
{

// Skill rows as the rules need them, found in the table: a plain skill that may stand twice on
// a bar, or an elite one.
uint32_t IFindSkill(bool elite)
{
    constexpr uint32_t ELITE = 0x4, LINKED = 0x400000;
    for (uint32_t s = 1; s < SKILLS; ++s)
    {
        const ConstSkillData* row = ConstSkillGetData(s);
        // Rows with special handling are passed over. 3068, for one, is placed on a bar as 411, so
        // a test that searched the bar for the id it had placed would not find it.
        if ((row->flags & LINKED) || s == 3068 || s == 411 || row->title == 5 || row->title == 6)
            continue;
        if (elite)
        {
            if (row->flags & ELITE)
                return s;
            continue;
        }
        // Asks what would conflict if s went onto hot key 1 while it already stands on hot key 0.
        // An answer of 0 means that the skill may stand on the bar twice.
        const uint32_t bar[8] = {s, 0, 0, 0, 0, 0, 0, 0};
        if (!(row->flags & ELITE) && ConstSkillGetBarConflicts(s, 1, bar) == 0)
            return s;
    }
    // Id 0 stands for no skill, so it can report that no row matched; the callers assert on it
    // before using the result.
    return 0;
}

// One bar of eight hot keys together with everything the slots ask the game about. Tests change
// the fields directly, which acts like a change in the game that nobody has been told of until a
// broadcast is sent.
struct IFakeWorld
{
    uint32_t map = MISSION_MAP_OUTPOST;
    uint32_t controlled = 7;
    uint32_t hero = 0;
    // 0 is an empty hot key. This array and the next are read in pairs: copies[k] says which owned
    // copy of skills[k] sits there, counted from 0, not how many there are.
    uint32_t skills[8] = {};
    uint32_t copies[8] = {};
    uint32_t rechargeMs[8] = {};
    // Counted per hot key, so a test can tell one refresh of a slot from two, or from none.
    unsigned reads[8] = {}; // hot-key reads
    std::map<uint32_t, uint32_t> owned;
    std::set<uint32_t> unlocked;
    // Requests in the order they arrive, written as text such as "set 3 100 0" for hot key, skill
    // and copy. Comparing the whole list checks the order and also that nothing else was asked
    // for.
    std::vector<std::string> calls;
    uint32_t active = 8; // the hot key in use, 8 none
    uint32_t mission = 0;
    uint32_t seed = 0;
    std::vector<std::u16string> chat;
    bool callKey = false;
};

// Set only while a GmSkWorldScope is alive. The callbacks below use it without a null check, so
// they must not be called outside such a scope.
IFakeWorld* s_fake = nullptr;

// Entries match the fields of GmSkBarWorld by position. Setting and swapping change the fake bar
// besides being logged, so later reads see the result. The bar is the same for whichever agent is
// named; most callbacks ignore that argument.
const GmSkBarWorld FAKE_WORLD = {
    [] { return s_fake->map; },
    [] { return s_fake->controlled; },
    [](uint32_t agent) { return agent == s_fake->hero; },
    [](uint32_t, unsigned k, uint32_t* skill, uint32_t* copy) {
        ++s_fake->reads[k];
        *skill = s_fake->skills[k];
        *copy = s_fake->copies[k];
    },
    [](uint32_t agent, unsigned k, uint32_t skill, uint32_t copy) {
        s_fake->calls.push_back("set " + std::to_string(k) + " " + std::to_string(skill) + " " +
                                std::to_string(copy));
        s_fake->skills[k] = skill;
        s_fake->copies[k] = copy;
    },
    [](uint32_t agent, unsigned a, unsigned b) {
        s_fake->calls.push_back("swap " + std::to_string(a) + " " + std::to_string(b));
        std::swap(s_fake->skills[a], s_fake->skills[b]);
        std::swap(s_fake->copies[a], s_fake->copies[b]);
    },
    [](uint32_t skill) {
        // Looked up with find because the index operator would add an entry for each skill asked
        // about. A skill without an entry counts as owned zero times.
        const auto it = s_fake->owned.find(skill);
        return it == s_fake->owned.end() ? 0u : it->second;
    },
    [](uint32_t skill) { return s_fake->unlocked.count(skill) != 0; },
    [](uint32_t, unsigned) { return 0u; },
    [](uint32_t, unsigned) { return false; },
    [](uint32_t, unsigned) { return false; },
    [](uint32_t, unsigned k) { return k == s_fake->active; },
    [](uint32_t, unsigned k) { return s_fake->rechargeMs[k]; },
    [](uint32_t, unsigned k) { s_fake->calls.push_back("use " + std::to_string(k)); },
    [](uint32_t, unsigned k, uint32_t) { s_fake->calls.push_back("hero use " + std::to_string(k)); },
    [](uint32_t, unsigned k) { s_fake->calls.push_back("hero cancel " + std::to_string(k)); },
    [](uint32_t, unsigned k) { s_fake->calls.push_back("hero toggle " + std::to_string(k)); },
    [] { return s_fake->mission; },
    [] { return s_fake->seed; },
    [](const uint16_t* coded, unsigned channel) {
        s_fake->calls.push_back("chat " + std::to_string(channel));
    },
    nullptr,
    [] { return s_fake->callKey; },
    [](uint32_t kind, uint32_t agent) {
        s_fake->calls.push_back("call " + std::to_string(kind) + " " + std::to_string(agent));
    },
};

// Installs the fake world for as long as the object lives. s_fake points into this object, so it
// has to stay where it was constructed.
class GmSkWorldScope
{
public:
    GmSkWorldScope()
    {
        // The pointer is set before the world is installed and cleared after it is removed, so no
        // callback can run while s_fake is null.
        s_fake = &fake;
        GmSkSetWorld(&FAKE_WORLD);
    }
    ~GmSkWorldScope()
    {
        GmSkSetWorld(nullptr);
        s_fake = nullptr;
    }
    IFakeWorld fake;
};

} // namespace

TEST(GmSkBarGrid, TheColumnCountNearestTheSpacesAspect)
{
    struct Row
    {
        float w, h;
        bool singleRow, gamepad;
        unsigned columns;
        float cell;
    };
    // With a gamepad a single row or column gives up 6 units for a gap: (400 - 6) / 8 = 49.25 and
    // (80 - 6) / 8 = 9.25. The shape goes by aspect, not by the largest cell: 125x100 has aspect
    // 1.25, midway between 2x4 (0.5) and 4x2 (2), and stays at two columns with cells of 25,
    // though four columns would allow 31.25.
    const Row rows[] = {
        {400, 50, false, false, 8, 50},    {50, 400, false, false, 1, 50},
        {100, 100, false, false, 2, 25},   {125, 100, false, false, 2, 25},
        {400, 50, false, true, 8, 49.25f}, {50, 400, false, true, 1, 49.25f},
        {100, 100, false, true, 2, 25},    {400, 0, false, false, 8, 0},
        {800, 30, true, false, 8, 30},     {80, 300, true, true, 8, 9.25f},
        {3, 30, true, true, 8, 0},         {5, 0.5f, false, true, 8, 0}, // narrower than the gap
    };
    for (const Row& r : rows)
    {
        const GmSkBarGrid grid = GmSkBarCalcGrid(r.w, r.h, r.singleRow, r.gamepad);
        EXPECT_EQ(grid.columns, r.columns) << r.w << "x" << r.h;
        // The column counts in the table are 1, 2 and 8, which divide the eight slots evenly, so
        // the number of rows follows from the columns.
        EXPECT_EQ(grid.rows, 8 / r.columns) << r.w << "x" << r.h;
        EXPECT_FLOAT_EQ(grid.cell, r.cell) << r.w << "x" << r.h;
    }
}

TEST(GmSkBarGrid, SlotsRunFromTheTopLeftAndAGamepadSplitsOnlyASingleRowOrColumn)
{
    Rect rects[8];
    // (406 - 6) / 8 gives cells of 50. Slot 3 starts at 3 * 50 = 150, slot 4 after the gap at 4 *
    // 50 + 6 = 206, and slot 7 ends exactly at 406.
    GmSkBarSlotRects(GmSkBarCalcGrid(406, 50, false, true), 50, true, rects);
    EXPECT_FLOAT_EQ(rects[0].x0, 0);
    EXPECT_FLOAT_EQ(rects[3].x0, 150);
    EXPECT_FLOAT_EQ(rects[4].x0, 206);
    EXPECT_FLOAT_EQ(rects[7].x1, 406);

    // Vertical coordinates grow upwards, so the first row hangs from the height passed in, here
    // 200, and each further row lies 50 lower. The last one ends at 0.
    GmSkBarSlotRects(GmSkBarCalcGrid(100, 200, false, true), 200, true, rects); // 2 x 4
    EXPECT_FLOAT_EQ(rects[0].y1, 200);
    EXPECT_FLOAT_EQ(rects[1].x0, 50);
    EXPECT_FLOAT_EQ(rects[2].y1, 150);
    EXPECT_FLOAT_EQ(rects[4].y1, 100); // no gap in a 2 x 4 grid
    EXPECT_FLOAT_EQ(rects[7].y0, 0);

    // The same gap, now vertical: slot 3 ends at 406 - 4 * 50 = 206, and slot 4 begins 6 lower, at
    // 200.
    GmSkBarSlotRects(GmSkBarCalcGrid(50, 406, false, true), 406, true, rects); // one column
    EXPECT_FLOAT_EQ(rects[0].y1, 406);
    EXPECT_FLOAT_EQ(rects[3].y0, 206);
    EXPECT_FLOAT_EQ(rects[4].y1, 200);
}

TEST(GmSkBarGrid, EdgesAndTheirLayoutRows)
{
    // The arguments are the bar's position and size, then the size of the space around it. A wide
    // bar is judged by its height in the space and a tall one by its side. At 375 with height 50
    // the centre is 400, exactly half of 800, and the tie goes to the bottom.
    EXPECT_EQ(GmSkBarEdgeOf(100, 10, 400, 50, 1000, 800), SKILL_BAR_EDGE_BOTTOM);
    EXPECT_EQ(GmSkBarEdgeOf(100, 700, 400, 50, 1000, 800), SKILL_BAR_EDGE_TOP);
    EXPECT_EQ(GmSkBarEdgeOf(100, 375, 400, 50, 1000, 800), SKILL_BAR_EDGE_BOTTOM); // centred
    EXPECT_EQ(GmSkBarEdgeOf(10, 100, 50, 400, 1000, 800), SKILL_BAR_EDGE_LEFT);
    EXPECT_EQ(GmSkBarEdgeOf(900, 100, 50, 400, 1000, 800), SKILL_BAR_EDGE_RIGHT);
    EXPECT_EQ(GmSkBarEdgeOf(900, 100, 60, 60, 1000, 800), SKILL_BAR_EDGE_BOTTOM); // square

    // The margin lies on the side the bar clings to, right for a right-hand bar and top for a top
    // one, while the tip is shifted 18 to the left, away from the right edge.
    const GmSkBarLayout* right = GmSkBarGetLayout(0, SKILL_BAR_EDGE_RIGHT);
    EXPECT_EQ(right->art, 143022u);
    EXPECT_EQ(right->flags, 1u);
    EXPECT_EQ(right->marginRight, 11.0f);
    EXPECT_EQ(right->tipOffset.x, -18.0f);
    EXPECT_EQ(GmSkBarGetLayout(1, SKILL_BAR_EDGE_TOP)->art, 143023u);
    EXPECT_EQ(GmSkBarGetLayout(1, SKILL_BAR_EDGE_TOP)->marginTop, 11.0f);
}

TEST(GmSkSlotPlace, CopiesConflictsAndTheSkillsOthersStandFor)
{
    // Must come before IFindSkill, which reads the skill table.
    ConstStartup();
    GmSkWorldScope scope;
    IFakeWorld& w = scope.fake;
    const uint32_t plain = IFindSkill(false);
    const uint32_t elite = IFindSkill(true);
    ASSERT_TRUE(plain && elite);

    // Both owned copies already on the bar: copy 0 moves to the target, copy 1 stays.
    w.owned[plain] = 2;
    w.skills[1] = plain;
    w.copies[1] = 0;
    w.skills[5] = plain;
    w.copies[5] = 1;
    // Copy 0 is taken off hot key 1 before it goes onto hot key 3, so one copy is at no moment on
    // two hot keys. Copy 1 on hot key 5 is not touched.
    EXPECT_TRUE(GmSkSlotPlaceSkill(7, 3, plain));
    EXPECT_EQ(w.calls, (std::vector<std::string>{"set 1 0 0", "set 3 " + std::to_string(plain) + " 0"}));
    EXPECT_EQ(w.skills[5], plain);
    EXPECT_EQ(w.copies[5], 1u);

    // None owned: nothing placed. Another agent (neither the character nor a hero): nothing.
    w.calls.clear();
    w.owned.clear();
    EXPECT_FALSE(GmSkSlotPlaceSkill(7, 0, elite));
    w.owned[elite] = 1;
    // Owning the skill is not enough: 99 is neither the controlled agent 7 nor the hero, so the
    // request ends before anything on the bar changes.
    EXPECT_FALSE(GmSkSlotPlaceSkill(99, 0, elite));
    EXPECT_TRUE(w.calls.empty());

    // A second elite clears the first, in hot-key order before the new one goes in.
    const uint32_t otherElite = [&] {
        // The search starts after the first elite skill, so the two differ and are in conflict by
        // being elite.
        for (uint32_t s = elite + 1; s < SKILLS; ++s)
            if ((ConstSkillGetData(s)->flags & 0x4) && !(ConstSkillGetData(s)->flags & 0x400000))
                return s;
        return 0u;
    }();
    ASSERT_NE(otherElite, 0u);
    w.skills[6] = otherElite;
    w.copies[6] = 0;
    // Only hot key 6 is cleared. The plain skill still standing on hot keys 3 and 5 does not
    // conflict with an elite one.
    EXPECT_TRUE(GmSkSlotPlaceSkill(7, 2, elite));
    EXPECT_EQ(w.calls, (std::vector<std::string>{"set 6 0 0", "set 2 " + std::to_string(elite) + " 0"}));

    // 3068 goes in as 411; a hero takes only unlocked skills (others are logged, not asserted).
    w.calls.clear();
    // Only 411 is entered as owned, so the request for 3068 can succeed only if the id is replaced
    // before the copies are counted.
    w.owned[411] = 1;
    EXPECT_TRUE(GmSkSlotPlaceSkill(7, 7, 3068));
    EXPECT_EQ(w.skills[7], 411u);
    w.hero = 12;
    EXPECT_FALSE(GmSkSlotPlaceSkill(12, 0, plain));
    // The owned list has no entry for this skill, so the success that follows shows that a hero's
    // skills are checked against the unlocked set alone.
    w.unlocked.insert(plain);
    EXPECT_TRUE(GmSkSlotPlaceSkill(12, 0, plain));
    // An id beyond the end of the table is refused, not looked up.
    EXPECT_FALSE(GmSkSlotPlaceSkill(7, 0, SKILLS + 5));
}

namespace
{

using namespace uitest;

// The same id as the fake world's controlled agent, so the bar counts as the player's own.
constexpr uint32_t BAR_AGENT = 7;

// Fixture for bars on live frames. Tests make a bar with MakeBar, act on it with the pointer or
// with broadcasts, and then compare the calls and reads recorded by m_world.
class GmSkillBarTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        evtest::IRunInContext([] {
            ConstStartup();
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
        });
        Step();
        // Hot keys 0 and 1 hold skills from the start and the other six are empty. MakeBar runs
        // after this, so a new bar shows them without a broadcast.
        m_world.fake.skills[0] = 100;
        m_world.fake.skills[1] = 200;
    }

    // The rectangle is 400 by 50, which gives one row of eight cells 50 wide. The slots show an
    // agent's hot keys only once the bar has been told the agent, and the extra steps let that
    // settle before a test looks.
    unsigned MakeBar(uint32_t styles)
    {
        unsigned bar = At(GmSkBarProc, {100, 100, 500, 150}, styles, 0, 3);
        evtest::IRunInContext([&] { FrameSendMsg(bar, SKILL_BAR_MSG_SET_AGENT, BAR_AGENT, 0); });
        Steps(3);
        return bar;
    }

    static Vec2 Centre(unsigned slot)
    {
        const Rect r = FrameGetOuterRect(slot);
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }

    // Each pointer event gets a frame of its own. The way is covered in two moves, so the drag is
    // under way before the pointer reaches the target, and two frames after the release let the
    // drop be handled.
    void Drag(const Vec2& from, const Vec2& to)
    {
        Move(from.x, from.y);
        Step();
        Down(from.x, from.y);
        Step();
        Move((from.x + to.x) / 2, (from.y + to.y) / 2);
        Step();
        Move(to.x, to.y);
        Step();
        Up(to.x, to.y);
        Steps(2);
    }

    void TearDown() override
    {
        evtest::IRunInContext([] {
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        Step();
        UiFixture::TearDown();
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the world is in
    // place for as long as frames that might call it exist.
    GmSkWorldScope m_world;
};

} // namespace

TEST_F(GmSkillBarTest, ItsSlotsFillTheGridAndFollowTheBar)
{
    const unsigned bar = MakeBar(0xE000);
    ASSERT_NE(bar, 0u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        const Rect r = FrameGetOuterRect(FrameGetChild(bar, i));
        EXPECT_FLOAT_EQ(r.x0, 100 + 50.0f * i) << i;
        EXPECT_FLOAT_EQ(r.y0, 100) << i;
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 50) << i;
        // The bar passes a style of its own down to its slots: 0xE000 on the bar becomes 0x6000
        // within this mask on each slot.
        EXPECT_EQ(FrameTestStyles(FrameGetChild(bar, i), 0xF000), 0x6000u) << i;
    }
    Vec2 dims = {0, 0};
    evtest::IRunInContext([&] { FrameSendMsg(bar, SKILL_BAR_MSG_GET_ICON_DIMS, 0, (uintptr_t)&dims); });
    Step();
    EXPECT_EQ(dims.x, 50);
    EXPECT_EQ(dims.y, 50);
    Vec2 size = {0, 0};
    // Measuring asks what the bar would take of a 100 by 100 space, whatever its present size. The
    // answer covers only the cells, so half of the width offered is left over.
    evtest::IRunInContext([&] { size = FrameMeasure(bar, {100, 100}); });
    Step();
    EXPECT_EQ(size.x, 50); // 2 x 4 cells of 25
    EXPECT_EQ(size.y, 100);
}

TEST_F(GmSkillBarTest, TheSkillBarBroadcastRefreshesEachSlotOfItsAgentOnce)
{
    const unsigned bar = MakeBar(0);
    ASSERT_NE(bar, 0u);
    // A slot under no bar (hot key 5) hears the broadcast by itself.
    const unsigned loose = At(GmSkSlotProc, {600, 300, 650, 350}, 0, 5);
    ASSERT_NE(loose, 0u);
    evtest::IRunInContext([&] { FrameSendMsg(loose, SKILL_SLOT_MSG_SET_AGENT, BAR_AGENT, 0); });
    Step();
    IFakeWorld& w = m_world.fake;
    const auto broadcast = [&](uint32_t agent) {
        // Making the bar has already read the hot keys, so the counts are set to zero to leave
        // only the reads this broadcast causes.
        std::fill(std::begin(w.reads), std::end(w.reads), 0u);
        const uint32_t words[1] = {agent};
        evtest::IRunInContext([&] { FrameBroadcastMsg(CHAR_MSG_SKILLBAR, (uintptr_t)words, 0); });
        Step();
        return std::vector<unsigned>(std::begin(w.reads), std::end(w.reads));
    };
    // Hot key 5 is read twice, once by the bar's slot and once by the loose one. The ones
    // elsewhere show that a slot reads only its own hot key and that the bar does not pass the
    // broadcast on twice.
    EXPECT_EQ(broadcast(BAR_AGENT), (std::vector<unsigned>{1, 1, 1, 1, 1, 2, 1, 1}));
    EXPECT_EQ(broadcast(BAR_AGENT + 1), (std::vector<unsigned>(8, 0))) << "another agent's bar";

    // A slot destroyed under its bar hears no more of it; the others still do.
    evtest::IRunInContext([&] { FrameDestroy(FrameGetChild(bar, 3)); });
    Step();
    // The 0 at index 3 belongs to the destroyed slot. The other counts are as before, so its
    // removal did not disturb the delivery to its neighbours.
    EXPECT_EQ(broadcast(BAR_AGENT), (std::vector<unsigned>{1, 1, 1, 0, 1, 2, 1, 1}));
}

namespace
{

// The skill-image messages (84-101) a spy class on top of an image hears before passing them on.
std::vector<std::pair<unsigned, uint32_t>> s_imageMsgs;

uintptr_t IImageSpyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId >= GM_CTL_SKILL_IMAGE_MSG_FLASH && hdr.msgId <= GM_CTL_SKILL_IMAGE_MSG_SET_SKILL)
        s_imageMsgs.emplace_back(hdr.frameId, hdr.msgId);
    // The message goes on to the image's own class, so the image still changes as usual and its
    // children can be checked too.
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

TEST_F(GmSkillBarTest, ARefreshTellsTheImageOnlyWhatChanged)
{
    const unsigned bar = MakeBar(0);
    ASSERT_NE(bar, 0u);
    unsigned image[2] = {};
    for (unsigned k = 0; k < 2; ++k)
    {
        image[k] = FrameGetChild(FrameGetChild(bar, k), SKILL_SLOT_CHILD_IMAGE);
        ASSERT_NE(image[k], 0u);
        // The frame id is copied into the lambda, so the callback does not depend on the loop
        // variable.
        evtest::IRunInContext([frame = image[k]] { FrameAddClass(frame, IImageSpyProc, 0); });
    }
    Step();
    IFakeWorld& w = m_world.fake;
    using Heard = std::vector<std::pair<unsigned, uint32_t>>;
    const auto broadcast = [&] {
        // Emptied first, so the returned list holds only what this one broadcast caused.
        s_imageMsgs.clear();
        const uint32_t words[1] = {BAR_AGENT};
        evtest::IRunInContext([&] { FrameBroadcastMsg(CHAR_MSG_SKILLBAR, (uintptr_t)words, 0); });
        Step();
        return s_imageMsgs;
    };
    // Making the bar has already told the images their skills; a slot that finds the same values
    // again sends nothing.
    EXPECT_EQ(broadcast(), Heard{}) << "nothing changed";

    w.skills[0] = 300; // a new skill on hot key 0
    EXPECT_EQ(broadcast(), (Heard{{image[0], GM_CTL_SKILL_IMAGE_MSG_SET_SKILL}}));
    EXPECT_EQ(broadcast(), Heard{});

    w.rechargeMs[1] = 5000; // hot key 1 starts recharging
    EXPECT_EQ(broadcast(), (Heard{{image[1], GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE}}));
    EXPECT_NE(FrameGetChild(image[1], GM_SKIMG_CHILD_RECHARGE), 0u);
    // The hot key still reports 5000 ms, the value already passed on, so the recharge is not
    // started again.
    EXPECT_EQ(broadcast(), Heard{});
    w.rechargeMs[1] = 0; // and ends
    EXPECT_EQ(broadcast(), (Heard{{image[1], GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE}}));
    EXPECT_EQ(FrameGetChild(image[1], GM_SKIMG_CHILD_RECHARGE), 0u);

    // The recharge went back to 0 in the step before, so only the skill differs now and one
    // message is enough.
    w.skills[1] = 0; // an emptied slot clears what the skill showed
    EXPECT_EQ(broadcast(), (Heard{{image[1], GM_CTL_SKILL_IMAGE_MSG_SET_SKILL}}));
    EXPECT_EQ(broadcast(), Heard{});

    // The character client's own recharge message reaches hot key 0's image apart from a
    // refresh; the next broadcast, though no hot key changed since the last, sets it to what the
    // hot key holds (no recharge) again, and the one after says nothing.
    const float ten = 10.0f;
    // The payload is the agent, the skill, a word left at 0, and two times in seconds. The times
    // are copied in as float bits, 0x41200000 for 10, because the array holds integers.
    uint32_t started[5] = {BAR_AGENT, w.skills[0], 0, 0, 0};
    memcpy(&started[3], &ten, 4);
    memcpy(&started[4], &ten, 4);
    s_imageMsgs.clear();
    evtest::IRunInContext([&] { FrameBroadcastMsg(CHAR_MSG_SKILL_RECHARGE, (uintptr_t)started, 0); });
    Step();
    EXPECT_EQ(s_imageMsgs, (Heard{{image[0], GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE}}));
    EXPECT_NE(FrameGetChild(image[0], GM_SKIMG_CHILD_RECHARGE), 0u);
    EXPECT_EQ(broadcast(), (Heard{{image[0], GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE}}));
    EXPECT_EQ(FrameGetChild(image[0], GM_SKIMG_CHILD_RECHARGE), 0u);
    EXPECT_EQ(broadcast(), Heard{});

    // The bar's agent changes: its old agent's broadcast reaches no slot any more.
    evtest::IRunInContext([&] { FrameSendMsg(bar, SKILL_BAR_MSG_SET_AGENT, BAR_AGENT + 1, 0); });
    Step();
    // Puts a different skill on hot key 0, from 300 to 100. A slot still listening for the old
    // agent would send its image a skill message, so silence shows that none is.
    w.skills[0] = 100;
    EXPECT_EQ(broadcast(), Heard{});
}

TEST_F(GmSkillBarTest, DraggingOntoAnotherSlotSwapsAndOffTheBarClears)
{
    const unsigned bar = MakeBar(0); // slots neither usable nor deck-builder buttons
    ASSERT_NE(bar, 0u);
    IFakeWorld& w = m_world.fake;
    // Hot key 2 is empty here, and the drop is still a swap: skill 100 moves to hot key 2 and hot
    // key 0 becomes empty.
    Drag(Centre(FrameGetChild(bar, 0)), Centre(FrameGetChild(bar, 2)));
    EXPECT_EQ(w.calls, (std::vector<std::string>{"swap 0 2"}));

    // The character client changed hot key 1 and has not told anyone yet: the slot reads it.
    w.calls.clear();
    w.skills[1] = 300;
    Drag(Centre(FrameGetChild(bar, 1)), Centre(FrameGetChild(bar, 2)));
    EXPECT_EQ(w.calls, (std::vector<std::string>{"swap 1 2"}));
    // The fake world holds 300 here whatever the slot last displayed; the earlier swap had left
    // 100 on hot key 2, and that now sits on hot key 1.
    EXPECT_EQ(w.skills[2], 300u);

    // Onto empty space: the hot key is cleared.
    w.calls.clear();
    Drag(Centre(FrameGetChild(bar, 2)), {900, 700});
    EXPECT_EQ(w.calls, (std::vector<std::string>{"set 2 0 0"}));

    // A drop on a slot holding the same skill is refused, and nothing changes.
    w.calls.clear();
    // Hot key 1 holds skill 100 since the last swap. Hot key 4 gets the same skill as another
    // copy, so the refusal depends on the skill and not on the copy number.
    w.skills[4] = w.skills[1];
    w.copies[4] = 1;
    Drag(Centre(FrameGetChild(bar, 1)), Centre(FrameGetChild(bar, 4)));
    EXPECT_EQ(w.calls, (std::vector<std::string>{}));
}

// While a skill is dragged from a slot, a skill image of the slot image's size follows the
// pointer, held at its centre; the drag's end closes it.
TEST_F(GmSkillBarTest, ADraggedSkillFollowsThePointerUntilItIsDropped)
{
    const unsigned bar = MakeBar(0);
    ASSERT_NE(bar, 0u);
    const unsigned slot = FrameGetChild(bar, 1);
    const Rect image = FrameGetOuterRect(FrameGetChild(slot, SKILL_SLOT_CHILD_IMAGE));
    const Vec2 from = Centre(slot), to = {700, 400};
    Move(from.x, from.y);
    Step();
    Down(from.x, from.y);
    Step();
    Move(to.x, to.y);
    Steps(2);
    // The dragged image is a child of the root frame and not of the slot, so it is looked up
    // there. The button is still held at this point.
    const unsigned dragged = FrameGetChild(0, FRAME_CHILD_DRAG);
    ASSERT_NE(dragged, 0u);
    EXPECT_TRUE(FrameHasClass(dragged, GmCtlSkImageProc));
    const Rect r = FrameGetOuterRect(dragged);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, image.x1 - image.x0);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, image.y1 - image.y0);
    // The size must match exactly, but the position may be off by up to one unit.
    EXPECT_NEAR((r.x0 + r.x1) / 2, to.x, 1);
    EXPECT_NEAR((r.y0 + r.y1) / 2, to.y, 1);
    Up(to.x, to.y);
    Steps(2);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_DRAG), 0u);
    EXPECT_FALSE(FrameIsValid(dragged));
}

// The source's cursor: the accepting art over a place that takes the skill; over one that does
// not, the arrow's art with the refusal mark laid over it. Archive ids 0x0100xxxx and 0x0101xxxx
// are the files xxxx + b * 65280 - 0xFF00FF, b the id's upper half.
TEST(GmSkSlotDragCursor, TheArtOfAcceptedAndRefusedDrops)
{
    // For example, 0x01002472 has the lower half 0x2472 = 9330 and the upper half 256: 9330 + 256
    // * 65280 - 16711935 = 9075.
    const auto file = [](uint32_t id) { return (id & 0xFFFF) + (id >> 16) * 65280u - 0xFF00FFu; };
    // Each of these non-zero effects, the negative one included, counts as accepted. Only 0 stands
    // for a refusal.
    for (const int32_t effect : {1, 3, 5, -1})
    {
        const GmSkSlotDragCursor c = GmSkSlotDragCursorFor(effect);
        EXPECT_EQ(c.art, file(0x01002472)) << effect;
        EXPECT_EQ(c.picture, 0u) << effect;
    }
    const GmSkSlotDragCursor refused = GmSkSlotDragCursorFor(0);
    EXPECT_EQ(refused.art, file(0x010023FC));
    EXPECT_EQ(refused.picture, file(0x010160DB));
}

TEST_F(GmSkillBarTest, DropsOfAnotherKindAreIgnored)
{
    const unsigned bar = MakeBar(0xE000);
    ASSERT_NE(bar, 0u);
    IFakeWorld& w = m_world.fake;
    const Vec2 from = {50, 500}, to = Centre(FrameGetChild(bar, 3));
    Move(from.x, from.y);
    Step();
    Down(from.x, from.y);
    Step();
    // The payload is a proper skill drag from the bar's own agent, so the kind passed to
    // FrameDragStart is what makes the slot ignore the drop.
    const GmSkillDrag data = {100, BAR_AGENT, 8};
    // Started by hand from a point outside the bar with the button already down, because dragging
    // from a slot would start a drag of the slot's own kind.
    evtest::IRunInContext([&] { FrameDragStart(m_parent, 0, 0, 5, &data, sizeof(data)); });
    Step();
    Move(to.x, to.y);
    Step();
    Up(to.x, to.y);
    Steps(2);
    EXPECT_EQ(w.calls, (std::vector<std::string>{}));
}

TEST(GmSkSlotRecharge, RemainingAndTotalSecondsForTheSkillImage)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        uint32_t remainingMs, skillSeconds;
        float remaining, total;
    };
    // The total is never below the remaining time: 12 s left of a 10 s skill gives 12 and 12, and
    // 1 ms left of a 0 s skill gives 0.001 twice. The largest value, 0x7FFFFFFF, means endless as
    // remaining time, but as a skill's own time it falls back to the remaining 5 s.
    const Row rows[] = {
        {0, 10, 0, 0},          {0x7FFFFFFF, 10, inf, inf}, {5000, 10, 5, 10},
        {12000, 10, 12, 12},    {5000, 0x7FFFFFFF, 5, 5},   {1, 0, 0.001f, 0.001f},
    };
    for (const Row& row : rows)
    {
        const GmSkImageTime t = GmSkSlotRecharge(row.remainingMs, row.skillSeconds);
        EXPECT_FLOAT_EQ(t.remaining, row.remaining) << row.remainingMs;
        EXPECT_FLOAT_EQ(t.total, row.total) << row.remainingMs;
    }
}

TEST(GmSkSlotPlace, SealedDeckAndFreeDeckMissionsAllowOneCopy)
{
    ConstStartup();
    GmSkWorldScope scope;
    IFakeWorld& w = scope.fake;
    uint32_t deckMission = 0;
    for (uint32_t m = 1; m < MISSIONS && !deckMission; ++m)
        if (ConstSealedDeckIsDeckMission(m))
            deckMission = m;
    ASSERT_NE(deckMission, 0u);
    // Fixed, so the deck and the two skills found below are the same on each run.
    const uint32_t seed = 12345;
    uint32_t inDeck = 0, notInDeck = 0;
    for (uint32_t s = 1; s < SKILLS && (!inDeck || !notInDeck); ++s)
    {
        const ConstSkillData* row = ConstSkillGetData(s);
        const bool elite = row->flags & 0x4;
        // A skill counts as part of the deck if it is found under its own profession or under
        // profession 0; asking for one alone could put a skill of the deck into notInDeck.
        const bool has = ConstSealedDeckContains(s, seed, row->profession, elite) ||
                         ConstSealedDeckContains(s, seed, 0, elite);
        uint32_t& found = has ? inDeck : notInDeck;
        if (!found)
            found = s;
    }
    ASSERT_TRUE(inDeck && notInDeck);
    struct Row
    {
        const char* what;
        uint32_t mission, seed, skill, owned, copies;
    };
    // The deck rows own no copies, so a result of 1 must come from the deck or the free-deck rule
    // and not from the owned count. A seed of 0 leaves even a skill of the deck without copies.
    const Row rows[] = {
        {"ordinary mission: the copies owned", 1, seed, inDeck, 2, 2},
        {"deck mission, skill of the deck", deckMission, seed, inDeck, 0, 1},
        {"deck mission, skill not in the deck", deckMission, seed, notInDeck, 0, 0},
        {"deck mission without a seed", deckMission, 0, inDeck, 0, 0},
        {"free-deck mission", 723, 0, notInDeck, 0, 1},
    };
    for (const Row& row : rows)
    {
        // The ordinary and free-deck rows name fixed missions. Should the table list one of them
        // as a deck mission, its expectation would not apply, so the row is passed over.
        if (ConstSealedDeckIsDeckMission(row.mission) && row.mission != deckMission)
            continue;
        w.mission = row.mission;
        w.seed = row.seed;
        w.owned.clear();
        w.owned[row.skill] = row.owned;
        EXPECT_EQ(GmSkSlotCopiesAllowed(7, row.skill), row.copies) << row.what;
    }
}

TEST(GmSkSlotPlace, ClearingALimitedSkillSaysSoInTheChat)
{
    ConstStartup();
    GmSkWorldScope scope;
    IFakeWorld& w = scope.fake;
    // Two elite skills conflict; the one cleared is limited.
    uint32_t limited = 0, other = 0;
    for (uint32_t s = 1; s < SKILLS && (!limited || !other); ++s)
    {
        const ConstSkillData* row = ConstSkillGetData(s);
        if (!(row->flags & 0x4) || (row->flags & 0x400000) || s == 3068)
            continue;
        // Takes the first elite skill with the 0x80000 flag and the first one without it. Both
        // being elite is what makes them conflict.
        if ((row->flags & 0x80000) && !limited)
            limited = s;
        else if (!(row->flags & 0x80000) && !other)
            other = s;
    }
    ASSERT_TRUE(limited && other);
    w.owned[other] = 1;
    w.skills[4] = limited;
    EXPECT_TRUE(GmSkSlotPlaceSkill(7, 1, other));
    // The order counts: the limited skill is cleared, the chat line goes to channel 10, and only
    // then does the new skill go in.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"set 4 0 0", "chat 10", "set 1 " + std::to_string(other) + " 0"}));

    // A plain skill cleared says nothing.
    w.calls.clear();
    // The roles are now reversed: the skill on hot key 1 has no limit and is the one cleared, so
    // the chat entry is missing even though a limited skill is being placed.
    w.owned[limited] = 1;
    EXPECT_TRUE(GmSkSlotPlaceSkill(7, 6, limited));
    EXPECT_EQ(w.calls, (std::vector<std::string>{"set 1 0 0", "set 6 " + std::to_string(limited) + " 0"}));
}

TEST_F(GmSkillBarTest, AClickOnAGameMapUsesTheSkillAndAHerosSlotCancelsOrUses)
{
    IFakeWorld& w = m_world.fake;
    // Set before the bar is made, so its slots find themselves on a game map from the start.
    w.map = MISSION_MAP_GAME;
    const unsigned bar = MakeBar(0xC000); // the HUD bar on a game map: usable slots
    ASSERT_NE(bar, 0u);
    const Vec2 slot0 = Centre(FrameGetChild(bar, 0)), slot1 = Centre(FrameGetChild(bar, 1));
    Click(slot1.x, slot1.y);
    Steps(2);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"use 1"}));
    EXPECT_NE(FrameGetChild(FrameGetChild(bar, 1), SKILL_SLOT_CHILD_IMAGE), 0u);

    // The bar shows a hero's skills: its active hot key is cancelled, another one used.
    w.calls.clear();
    // Both skills are unlocked because a hero's bar goes by the unlocked set. The agent of the bar
    // has to be changed as well, since naming a hero in the world does not alter whom the bar
    // shows.
    w.hero = 12;
    w.unlocked = {100, 200};
    evtest::IRunInContext([&] { FrameSendMsg(bar, SKILL_BAR_MSG_SET_AGENT, 12, 0); });
    Steps(2);
    // Hot key 0 now counts as in use, so the same kind of click has two outcomes: cancelling on
    // slot 0 and using on slot 1.
    w.active = 0;
    Click(slot0.x, slot0.y);
    Steps(2);
    Click(slot1.x, slot1.y);
    Steps(2);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"hero cancel 0", "hero use 1"}));
}

TEST_F(GmSkillBarTest, TheCallKeyOnAnOutpostCallsTheAgentsBarInsteadOfOpeningTheDeckBuilder)
{
    IFakeWorld& w = m_world.fake;
    w.callKey = true;
    // Static because the listener is passed as a plain frame procedure and cannot capture a local.
    // It keeps its value between runs of the test, hence the explicit reset.
    static unsigned opened;
    opened = 0;
    const unsigned outpost = MakeBar(0xE000); // deck-builder buttons
    ASSERT_NE(outpost, 0u);
    const unsigned listener = At(
        [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam) -> uintptr_t {
            if (hdr.msgId == UI_MSG_OPEN_DECK_BUILDER)
                ++opened;
            return FrameDefProc(hdr, wparam, lparam);
        },
        {0, 0, 1, 1}, 0, 0, 20);
    // The listener has to register for the message; otherwise opened would stay 0 even if the deck
    // builder were asked for.
    evtest::IRunInContext([&] { FrameRegisterMsg(listener, UI_MSG_OPEN_DECK_BUILDER); });
    Step();
    const Vec2 slot0 = Centre(FrameGetChild(outpost, 0)), slot5 = Centre(FrameGetChild(outpost, 5));
    Click(slot0.x, slot0.y);
    Steps(2);
    Click(slot5.x, slot5.y); // an empty slot calls too: the request names the agent, not a skill
    Steps(2);
    // Both entries are the same, kind 9 and agent 7, although one slot holds a skill and the other
    // is empty.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"call 9 7", "call 9 7"}));
    EXPECT_EQ(opened, 0u);

    // Without the key the button opens the deck builder.
    w.calls.clear();
    w.callKey = false;
    Click(slot0.x, slot0.y);
    Steps(2);
    EXPECT_TRUE(w.calls.empty());
    EXPECT_EQ(opened, 1u);

    // On a game map the key changes nothing: the click uses the skill.
    evtest::IRunInContext([&] { FrameDestroy(outpost); });
    Step();
    w.map = MISSION_MAP_GAME;
    w.callKey = true;
    const unsigned game = MakeBar(0xC000);
    ASSERT_NE(game, 0u);
    const Vec2 slot1 = Centre(FrameGetChild(game, 1));
    Click(slot1.x, slot1.y);
    Steps(2);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"use 1"}));
}

TEST_F(GmSkillBarTest, WithAGamepadTheMarkersShowTheButtonsThatHoldTheModifiers)
{
    // The left shoulder (button 7) holds modifier 1; nothing holds modifier 2's key.
    constexpr uint32_t KEY_MODIFIER_1 = 307, KEY_MODIFIER_2 = 308;
    evtest::IRunInContext([] {
        FrameGamepadEnable();
        FrameGamepadBinding buttons[GAMEPAD_BUTTON_COUNT] = {};
        buttons[7] = {KEY_MODIFIER_1, 0, 0};
        const uint32_t axes[GAMEPAD_AXIS_COUNT] = {};
        FrameGamepadSetBindings(FRAME_GAMEPAD_MODIFIER_NONE, GAMEPAD_BUTTON_COUNT, buttons, GAMEPAD_AXIS_COUNT, axes);
        // Indexed by modifier, with entry 0 for none. Modifier 1 uses key 307, which button 7 is
        // bound to; modifier 2 uses key 308, which no button sends, so its marker has nothing to
        // show.
        const uint32_t keys[OS_GAMEPAD_MODIFIER_COUNT] = {0, KEY_MODIFIER_1, KEY_MODIFIER_2};
        FrameGamepadSetModifierKeys(OS_GAMEPAD_MODIFIER_COUNT, keys);
        FrameGamepadSetActive(true, 0);
    });
    Step();
    const unsigned bar = MakeBar(0xC000);
    ASSERT_NE(bar, 0u);
    const unsigned first = FrameGetChild(bar, SKILL_BAR_CHILD_MARKER_FIRST);
    const unsigned second = FrameGetChild(bar, SKILL_BAR_CHILD_MARKER_FIRST + 1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // Keeps only the image lines of the draw log. Searching backwards from position 0 matches at
    // the very start of a line or not at all, so it works as a prefix test.
    const auto images = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind("image:", 0) == 0)
                out.push_back(line);
        return out;
    };
    // Button 7's icon is cell 6 of the gamepad list, drawn from (-2, -2) to (26, 26) in layer 2.
    const std::vector<std::string> firstImages = images(Redraw(first));
    ASSERT_EQ(firstImages.size(), 1u);
    // Buttons count from 1 and cells from 0, so button 7 gives cell 6. The check covers only the
    // start of the line; the rectangle is looked for separately.
    EXPECT_EQ(firstImages[0].rfind("image:" + std::to_string(UI_INPUT_GAMEPAD_BUTTONS) + ":6@2:", 0), 0u)
        << firstImages[0];
    EXPECT_NE(firstImages[0].find(IRectText({-2, -2, 26, 26})), std::string::npos) << firstImages[0];
    // The second marker exists as a frame, as asserted above, but draws no image.
    EXPECT_TRUE(images(Redraw(second)).empty());

    // The gamepad is switched off here because this fixture's own TearDown does not touch it.
    evtest::IRunInContext([] { FrameGamepadSetActive(false, 0); });
    Step();
}

TEST_F(GmSkillBarTest, TheDeckBuilderDarkensOnlyItsButtonsAndThePreferenceHidesHudTips)
{
    const unsigned deck = MakeBar(0xE000); // an outpost bar: deck-builder buttons
    ASSERT_NE(deck, 0u);
    // The first parameter switches the darkening: 1 gives the slot a darkener child, and the 0
    // sent below takes it away again.
    evtest::IRunInContext([] { FrameBroadcastMsg(UI_MSG_DECK_BUILDER_DARKEN, 1, 0); });
    Steps(2);
    EXPECT_NE(FrameGetChild(FrameGetChild(deck, 0), SKILL_SLOT_CHILD_DARKENER), 0u);
    evtest::IRunInContext([] { FrameBroadcastMsg(UI_MSG_DECK_BUILDER_DARKEN, 0, 0); });
    Steps(2);
    EXPECT_EQ(FrameGetChild(FrameGetChild(deck, 0), SKILL_SLOT_CHILD_DARKENER), 0u);

    // A slot with a skill has its tooltip; with preference 52 only the always-tip slots keep it.
    EXPECT_TRUE(FrameHasTip(FrameGetChild(deck, 0)));
    EXPECT_FALSE(FrameHasTip(FrameGetChild(deck, 5))); // empty
    evtest::IRunInContext([] { PrefSetFlag(52, 1); });
    Steps(2);
    // Skill 100 is still on this slot, so only the preference can have removed the tip.
    EXPECT_FALSE(FrameHasTip(FrameGetChild(deck, 0)));
}

TEST_F(GmSkillBarTest, ASkillNotUsableHereIsDimmed)
{
    // Set before the bar is made, so the images start out with the answer. It refuses only skill
    // 200, which SetUp put on hot key 1, and leaves skill 100 on hot key 0 as the undimmed
    // counterpart.
    GmSkSetUsableHereProc([](unsigned skill) { return skill != 200; });
    const unsigned bar = MakeBar(0xE000);
    ASSERT_NE(bar, 0u);
    const unsigned image0 = FrameGetChild(FrameGetChild(bar, 0), SKILL_SLOT_CHILD_IMAGE);
    const unsigned image1 = FrameGetChild(FrameGetChild(bar, 1), SKILL_SLOT_CHILD_IMAGE);
    EXPECT_EQ(FrameGetChild(image0, GM_SKIMG_CHILD_DIMMED), 0u);
    EXPECT_NE(FrameGetChild(image1, GM_SKIMG_CHILD_DIMMED), 0u);
    // The procedure is not tied to the fixture, so it is removed here; otherwise skill 200 would
    // stay dimmed in tests that run later.
    GmSkSetUsableHereProc(nullptr);
}
