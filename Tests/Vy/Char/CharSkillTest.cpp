/*
 * Drives the client's skill bar, skill inventory, hero, pet and morale code by feeding it numbered
 * server messages and checking what comes out. A test builds a session, sends messages or calls
 * CharCli functions, then compares the getters with four outputs: messages sent back,
 * notifications traced as text, error lines, and callbacks queued for later. Reading Sent, Trace
 * or ErrorLines empties it, so a bare call discards the noise of the setup before the step under
 * test. The payload printers registered with the session decide how a notification reads in the
 * trace, so expected strings must change along with them.
 */
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Realm;

namespace
{
// Lives at file level because the queue hook is a plain function pointer, which a lambda with
// captures cannot become.
std::vector<void (*)()> s_charSkillQueued;

// Messages carry floats as raw 32-bit words. Copying the bytes keeps the exact bit pattern where a
// cast would convert the number: 1.0f gives 0x3F800000, not 1.
uint32_t ICharSkillBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// Treats w as the address of a payload, which must hold at least count 32-bit words. The comma
// goes before every word but the first, so 40, 5, 1 reads "40,5,1".
std::string ICharSkillWords(uintptr_t w, unsigned count)
{
    const uint32_t* p = (const uint32_t*)w;
    std::string text;
    for (unsigned at = 0; at < count; ++at)
        text += (at ? "," : "") + std::to_string(p[at]);
    return text;
}

// Pairs a notification id with the printer for its payload. The printer must match the payload's
// real shape: words and recharge follow a pointer, while value prints the parameter itself and
// would show an address if used for a pointer payload.
std::map<uint32_t, GameSession::Formatter> ICharSkillRecorded()
{
    auto words = [](unsigned count) { return [count](uintptr_t w) { return ICharSkillWords(w, count); }; };
    auto value = [](uintptr_t w) { return std::to_string(w); };
    // Words 3 and 4 are floats, so they are copied out as such. Infinity is printed by name
    // because converting it to int is undefined; finite values lose their fraction.
    auto recharge = [](uintptr_t w)
    {
        const uint32_t* p = (const uint32_t*)w;
        float a, b;
        memcpy(&a, &p[3], 4);
        memcpy(&b, &p[4], 4);
        auto text = [](float f) { return std::isinf(f) ? std::string("inf") : std::to_string((int)f); };
        return ICharSkillWords(w, 3) + "," + text(a) + "," + text(b);
    };
    return {
        {CHAR_MSG_ADRENALINE_GAIN, words(1)}, {CHAR_MSG_ADRENALINE, words(1)},    {CHAR_MSG_HOTKEY_DISABLED, words(3)},
        {CHAR_MSG_SKILL_PENDING, words(4)},   {CHAR_MSG_SKILL_ACTIVE, words(4)},  {CHAR_MSG_SKILL_RECHARGE, recharge},
        {CHAR_MSG_SKILLBAR, words(1)},        {CHAR_MSG_SKILL_COPY_ADDED, words(2)}, {CHAR_MSG_SKILL_COPY_REMOVED, words(2)},
        {CHAR_MSG_SKILL_REPLACED, value},     {CHAR_MSG_SKILL_UNLOCK_LISTS, [](uintptr_t w)
                                               {
                                                   // The fields here are pointer-sized, so a 32-bit
                                                   // read would split them on a 64-bit build. Index 2
                                                   // is left out, and the trace shows fields 0, 1 and
                                                   // 3.
                                                   const uintptr_t* p = (const uintptr_t*)w;
                                                   return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                                                          std::to_string(p[3]);
                                               }},
        {CHAR_MSG_HERO_ADDED, [](uintptr_t w) { return std::to_string(((const CharHeroData*)w)->hero); }},
        {CHAR_MSG_HERO_ACTIVATED, [](uintptr_t w) { return std::to_string(((const CharHero*)w)->agent); }},
        {CHAR_MSG_HERO_DEACTIVATED, [](uintptr_t w) { return std::to_string(((const CharHero*)w)->agent); }},
        {CHAR_MSG_HERO_AI_MODE, [](uintptr_t w) { return std::to_string(((const CharHero*)w)->aiMode); }},
        {CHAR_MSG_PET_ADDED, words(2)},       {CHAR_MSG_PET_REMOVED, value},      {CHAR_MSG_PET_AI_MODE, words(2)},
        {CHAR_MSG_MORALE, words(2)},
    };
}

// Map entry (420) of player 5 into an outpost or a game map.
std::vector<Value> ICharSkillEnter(uint32_t map)
{
    return {W(5), W(12), W(map), W(3), W(5), W(0), W(0x1234), WS({0, 0}), W(0), W(0), W(4), T(u"Ayla Vern"),
            B({0, 0, 0, 0, 0, 0, 0, 0})};
}

// Message 218: a bar load.
std::vector<Value> ICharSkillLoad(uint32_t agent, std::vector<uint32_t> skills, std::vector<uint32_t> copies,
                                  uint32_t reset)
{
    // The two lists run in parallel: copies[i] tells which copy of skills[i] sits on key i. With
    // reset 1 a bar is made or starts afresh; with 0 an existing bar keeps the state of skills
    // that stay, and an agent without a bar gets none.
    return {W(agent), BW(skills), BW(copies), W(reset)};
}

// Message 32 for a character agent standing at (x, y) on plane 0.
std::vector<Value> ICharSkillAgent(uint32_t agent, uint32_t classId, uint32_t team, float x, float y)
{
    // Positions, speeds and the infinite pairs below travel as float bits inside integer words, so
    // a plain W(1) and W(ICharSkillBits(1)) are different values.
    const uint32_t inf = ICharSkillBits(INFINITY);
    return {W(agent), W(classId), W(VY_AGENTDEF_CHAR), W(0), WS({ICharSkillBits(x), ICharSkillBits(y)}), W(0),
            WS({ICharSkillBits(1), ICharSkillBits(0)}), W(0), W(ICharSkillBits(200)), W(ICharSkillBits(1)),
            W(ICharSkillBits(20)), W(team), W(ICharSkillBits(0)), W(0), W(0), W(0), W(0), WS({0, 0}), WS({inf, inf}),
            W(0), W(0), WS({inf, inf}), W(0)};
}

// The first skill with an adrenaline cost that a bar can use.
uint32_t ICharSkillWithAdrenaline(uint32_t* cost)
{
    // Skill 0 means no skill, so the search starts at 1. A cost of at least 8 keeps cost - 3
    // positive for the caller, and a gain of 10 on top of it is sure to pass the cost.
    for (uint32_t skill = 1; skill < SKILLS; ++skill)
        if (const ConstSkillData* row = ConstSkillGetData(skill); row && row->adrenaline >= 8 && row->type != 0)
        {
            *cost = row->adrenaline;
            return skill;
        }
    // On failure cost is left unwritten, so the caller must test the returned skill before using
    // it.
    return 0;
}

// Adds to the plain session the trace printers and a hook that collects deferred updates instead
// of running them, so a test can look at the state before and after the update.
struct CharSkillSession : GameSession
{
    CharSkillSession() : GameSession(ICharSkillRecorded())
    {
        // The list outlives a session. Callbacks left by an earlier test would upset the count of
        // queued updates in the next one.
        s_charSkillQueued.clear();
        CharCliSetQueueProc([](void (*callback)()) { s_charSkillQueued.push_back(callback); });
    }
    // Takes the hook out again, so that code running after this session does not add to the list.
    ~CharSkillSession() { CharCliSetQueueProc(nullptr); }

    // Covers messages made of plain words. Those with text, byte or word arrays need their values
    // spelled out with the other helpers.
    std::vector<Value> Words(std::vector<uint32_t> words)
    {
        std::vector<Value> out;
        for (uint32_t w : words)
            out.push_back(W(w));
        return out;
    }
};

// Hot-key state of agent 40 as "skill/copy".
std::vector<std::string> IBar(uint32_t agent)
{
    std::vector<std::string> keys;
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
    {
        // Neither variable has a starting value, so the getter has to fill both even when the
        // agent has no bar; the tests expect "0/0" then.
        uint32_t skill, copy;
        CharCliSkillGetHotKeyState(agent, k, &skill, &copy);
        keys.push_back(std::to_string(skill) + "/" + std::to_string(copy));
    }
    return keys;
}
} // namespace

TEST(CharSkillBar, CopiesAdrenalineAndSwaps)
{
    CharSkillSession s;
    ASSERT_TRUE(s.Send(420, ICharSkillEnter(MISSION_MAP_OUTPOST)));
    ASSERT_TRUE(s.Send(218, ICharSkillLoad(40, {}, {}, 0))); // no bar and no reset: nothing
    EXPECT_EQ(IBar(40)[0], "0/0");
    ASSERT_TRUE(s.Send(218, ICharSkillLoad(40, {}, {}, 1)));
    s.Sent();
    s.Trace();

    const uint32_t skills[4] = {5, 7, 5, 5};
    // Copy numbers are handed out in key order per skill: the 5s on keys 0, 2 and 3 become copies
    // 0, 1 and 2, while 7 starts at 0. The keys past the four given end up empty.
    CharCliHotKeySetAll(40, 4, skills);
    EXPECT_EQ(IBar(40), (std::vector<std::string>{"5/0", "7/0", "5/1", "5/2", "0/0", "0/0", "0/0", "0/0"}));
    std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 93);

    // Messages for (5, 1) reach the third key only; 210 for (5, 0) lowers the others by 25.
    ASSERT_TRUE(s.Send(209, s.Words({40, 5, 1, 30})));
    ASSERT_TRUE(s.Send(209, s.Words({40, 7, 0, 20})));
    EXPECT_EQ(CharCliHotKeyGetAdrenaline(40, 2), 30u);
    EXPECT_EQ(CharCliHotKeyGetAdrenaline(40, 0), 0u);
    // The third key drops from 30 to 5. The second holds only 20, less than the 25 taken, and must
    // stop at 0 rather than wrap to a huge unsigned number.
    ASSERT_TRUE(s.Send(210, s.Words({40, 5, 0})));
    EXPECT_EQ(CharCliHotKeyGetAdrenaline(40, 2), 5u);
    EXPECT_EQ(CharCliHotKeyGetAdrenaline(40, 1), 0u);

    // Swapping a full key with an empty one names the empty key and moves the state.
    s.Sent();
    // The state follows the skill: the 5 points of adrenaline and copy number 1 leave key 2 and
    // turn up on key 6.
    CharCliHotKeySwap(40, 2, 6);
    sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 95);
    EXPECT_EQ(sent[0].values[3].words[0], 6u);
    EXPECT_EQ(CharCliHotKeyGetAdrenaline(40, 6), 5u);
    EXPECT_EQ(IBar(40)[6], "5/1");

    // A skill 0 in 209 is refused.
    s.ErrorLines();
    // Send returns true for a refused message as well, so the refusal shows in the error count and
    // not in the ASSERT.
    ASSERT_TRUE(s.Send(209, s.Words({40, 0, 0, 9})));
    EXPECT_EQ(s.ErrorLines(), 1u);
}

TEST(CharSkillBar, AdrenalineGainIsShownByTheDeferredUpdate)
{
    CharSkillSession s;
    uint32_t cost = 0;
    const uint32_t skill = ICharSkillWithAdrenaline(&cost);
    ASSERT_NE(skill, 0u);
    ASSERT_TRUE(s.Send(218, ICharSkillLoad(40, {skill, skill}, {0, 1}, 1)));
    // Leaves the first copy 3 points short of its cost, so that the gain of 10 overshoots and the
    // cap becomes visible.
    ASSERT_TRUE(s.Send(209, s.Words({40, skill, 0, cost - 3})));
    ASSERT_TRUE(s.Send(229, s.Words({40, skill, 1, 5}))); // recharging: gains nothing
    s.Trace();
    ASSERT_TRUE(s.Send(207, s.Words({40, 10})));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000058 40"}));
    EXPECT_EQ(CharCliHotKeyGetAdrenaline(40, 0), cost - 3); // shown after the view's queue
    // One gain queues one update, although two keys hold the skill.
    ASSERT_EQ(s_charSkillQueued.size(), 1u);
    // Running the callback by hand applies the gain: cost - 3 + 10 is cut to cost on the first
    // key, and the recharging second key stays at 0.
    s_charSkillQueued[0]();
    EXPECT_EQ(CharCliHotKeyGetAdrenaline(40, 0), cost);
    EXPECT_EQ(CharCliHotKeyGetAdrenaline(40, 1), 0u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000059 40"}));
}

TEST(CharSkillBar, RechargeAcrossTheClockWrapAndReloads)
{
    CharSkillSession s;
    TimeUseContextClock();
    // The clock starts 4096 ms before the 32-bit wrap. A 10 s recharge therefore ends at tick 5904
    // after it, a smaller number than the start, which a plain comparison would take for already
    // past.
    TimeContextStart(TimeSeconds2001ToFileTime(0), 0xFFFFF000);
    ASSERT_TRUE(s.Send(218, ICharSkillLoad(40, {5, 7, 9}, {0, 0, 0}, 1)));
    s.Trace();
    ASSERT_TRUE(s.Send(229, s.Words({40, 7, 0, 10})));
    // The deadline lies past the wrap: 10 s left, not "passed".
    EXPECT_EQ(CharCliHotKeyGetRecharge(40, 1), 10000u);
    TimeContextAdvance(6000);
    EXPECT_EQ(CharCliHotKeyGetRecharge(40, 1), 4000u);
    // 11000 ms have now gone by on a 10000 ms recharge. The getter answers 1 instead of 0 until
    // message 230 reports the skill ready, so a key never looks usable ahead of that report.
    TimeContextAdvance(5000);
    EXPECT_EQ(CharCliHotKeyGetRecharge(40, 1), 1u); // passed, not yet reported ready
    ASSERT_TRUE(s.Send(229, s.Words({40, 5, 0, 0})));
    // Message 231 carries no duration: the recharge is open-ended, traced as "inf" and read back
    // as 0x7FFFFFFF.
    ASSERT_TRUE(s.Send(231, s.Words({40, 9, 0})));
    EXPECT_EQ(CharCliHotKeyGetRecharge(40, 2), 0x7FFFFFFFu);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000005d 40,7,0,10,10", "1000005d 40,5,0,0,0",
                                                   "1000005d 40,9,0,inf,inf"}));

    // A reload without reset keeps the state of the skills that stay, at their new keys.
    ASSERT_TRUE(s.Send(218, ICharSkillLoad(40, {9, 7}, {0, 0}, 0)));
    EXPECT_EQ(CharCliHotKeyGetRecharge(40, 0), 0x7FFFFFFFu);
    EXPECT_EQ(CharCliHotKeyGetRecharge(40, 1), 1u);
    ASSERT_TRUE(s.Send(230, s.Words({40, 7, 0})));
    EXPECT_EQ(CharCliHotKeyGetRecharge(40, 1), 0u);
    // A remainder that is not a number is refused.
    s.ErrorLines();
    // 0x7FC00000 is the bit pattern of a quiet NaN. The last word is the time left in seconds, so
    // the valid 2.5 sent next reads back as 2500 ms.
    ASSERT_TRUE(s.Send(232, s.Words({40, 7, 0, 8, 0x7FC00000})));
    EXPECT_EQ(s.ErrorLines(), 1u);
    ASSERT_TRUE(s.Send(232, s.Words({40, 7, 0, 8, ICharSkillBits(2.5f)})));
    EXPECT_EQ(CharCliHotKeyGetRecharge(40, 1), 2500u);
    TimeUseOsClock();
}

TEST(CharSkillBar, PendingUsesAndActivation)
{
    CharSkillSession s;
    ASSERT_TRUE(s.Send(218, ICharSkillLoad(40, {5, 7}, {0, 0}, 1)));
    s.Trace();
    // Pending uses are counted. Two 228s need two 227s to clear, and a third 227 finds the count
    // at zero and is logged.
    ASSERT_TRUE(s.Send(228, s.Words({40, 5, 0})));
    ASSERT_TRUE(s.Send(228, s.Words({40, 5, 0})));
    EXPECT_EQ(CharCliHotKeyIsPending(40, 0), 1u);
    ASSERT_TRUE(s.Send(227, s.Words({40, 5, 0})));
    ASSERT_TRUE(s.Send(227, s.Words({40, 5, 0})));
    s.ErrorLines();
    ASSERT_TRUE(s.Send(227, s.Words({40, 5, 0})));
    EXPECT_EQ(s.ErrorLines(), 1u);
    // Only the changes from none to some and back are announced, so four accepted messages leave
    // two lines.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000005b 40,5,0,1", "1000005b 40,5,0,0"}));

    // Activation: a key that no key holds changes nothing and asserts nothing.
    ASSERT_TRUE(s.Send(104, s.Words({40, 9, 0})));
    ASSERT_TRUE(s.Send(104, s.Words({40, 5, 0})));
    ASSERT_TRUE(s.Send(104, s.Words({40, 7, 0})));
    EXPECT_EQ(CharCliHotKeyIsActive(40, 1), 1u);
    ASSERT_TRUE(s.Send(105, s.Words({40})));
    // One skill is active at a time: activating 7 first announces the end of 5. Message 105 then
    // ends whichever is active without naming it.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000005c 40,5,0,1", "1000005c 40,5,0,0", "1000005c 40,7,0,1",
                                                   "1000005c 40,7,0,0"}));
    // The mask 0x05 has bits 0 and 2 set and disables those two keys. Message 100 then changes a
    // single key, so key 2 is enabled again while key 0 stays disabled.
    ASSERT_TRUE(s.Send(101, s.Words({40, 0x05})));
    ASSERT_TRUE(s.Send(100, s.Words({40, 2, 0})));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000005a 40,0,1", "1000005a 40,2,1", "1000005a 40,2,0"}));
    EXPECT_EQ(CharCliHotKeyIsDisabled(40, 0), 1u);

    // The bar goes with its agent.
    ASSERT_TRUE(s.Send(248, s.Words({40})));
    EXPECT_EQ(IBar(40)[0], "0/0");
}

TEST(CharSkillInventory, CopiesReplacementAndLists)
{
    CharSkillSession s;
    ASSERT_TRUE(s.Send(220, s.Words({5, 2})));
    ASSERT_TRUE(s.Send(221, s.Words({5, 1})));
    EXPECT_EQ(CharCliSkillGetCopies(5), 1u);
    ASSERT_TRUE(s.Send(220, s.Words({6, 3})));
    ASSERT_TRUE(s.Send(222, s.Words({6})));
    EXPECT_EQ(CharCliSkillGetCopies(6), 0u);
    // Adding announces one line with the highest copy number, 2 for three copies. Message 221 adds
    // no line, while 222 announces each copy it removes from the highest down to 0.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000051 5,1", "10000051 6,2", "10000060 6,2", "10000060 6,1",
                                                   "10000060 6,0"}));
    EXPECT_EQ(CharCliSkillGetLearnPrice(25), 1000u);
    EXPECT_EQ(CharCliSkillGetLearnPrice(0), 50u);

    // Replacing copy 0 of a skill held twice on the controlled character's bar.
    AgentSetWorldRect({0, 0, 10000, 10000});
    ASSERT_TRUE(s.Send(420, ICharSkillEnter(MISSION_MAP_OUTPOST))); // player 5
    ASSERT_TRUE(s.Send(31, {W(1000)}));
    ASSERT_TRUE(s.Send(242, {W(0x7EA3)}));
    ASSERT_TRUE(s.Send(89, {W(5), W(40), W(0), W(1), W(0), W(0), T(u"Ayla Vern")}));
    // Agent 40 is tied to player 5 through its class id, CHAR_CLASS_PLAYER_BASE + 5, and through
    // message 89 above, which names both.
    ASSERT_TRUE(s.Send(32, ICharSkillAgent(40, CHAR_CLASS_PLAYER_BASE + 5, 0x7EA3, 1000, 1000)));
    ASSERT_TRUE(s.Send(34, {W(40), W(1)}));
    // Message 214 below has no agent id and acts on the controlled character's bar, so the rest of
    // the test depends on this.
    ASSERT_EQ(CharCliAgentGetControlled(), 40u);
    ASSERT_TRUE(s.Send(220, s.Words({8, 2})));
    ASSERT_TRUE(s.Send(218, ICharSkillLoad(40, {8, 8}, {0, 1}, 1)));
    s.Trace();
    // Key 0 turns from 8 to 9. The remaining 8 was copy 1 and is renumbered to 0, since copy
    // numbers run without gaps from 0.
    ASSERT_TRUE(s.Send(214, s.Words({9, 8, 0})));
    EXPECT_EQ(IBar(40)[0], "9/0");
    EXPECT_EQ(IBar(40)[1], "8/0");
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000051 9,0", "10000060 8,0", "1000005e 40", "10000054 9"}));
    EXPECT_EQ(CharCliSkillGetCopies(8), 1u);
    EXPECT_EQ(CharCliSkillGetCopies(9), 1u);

    // An owned set with bit 0 (no skill) set is kept without it.
    s.ErrorLines();
    // 0x03 sets bits 0 and 1. Bit 0 costs one error line but does not void the message, and the
    // enumeration then gives skill 1 alone.
    ASSERT_TRUE(s.Send(219, {B({0x03, 0, 0, 0})}));
    EXPECT_EQ(s.ErrorLines(), 1u);
    uint32_t cursor = 0, skill = 0, copies = 0;
    ASSERT_EQ(CharCliSkillEnumOwned(&cursor, &skill, &copies), 1);
    EXPECT_EQ(skill, 1u);
    EXPECT_EQ(CharCliSkillEnumOwned(&cursor, &skill, &copies), 0);

    s.Trace();
    ASSERT_TRUE(s.Send(225, s.Words({3})));
    ASSERT_TRUE(s.Send(224, {W(1), B({7, 0, 0, 0})}));
    ASSERT_TRUE(s.Send(225, s.Words({4})));
    // Message 224 announces nothing by itself. Its effect shows in the next 225, whose last number
    // has gone from 0 to 1.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000ba 3,0,0", "100000ba 4,0,1"}));
}

// A skill is held in at most as many copies as a skill bar has keys: more are logged and refused,
// so that a removal announces at most one copy per key.
TEST(CharSkillInventory, CopiesPastTheKeysAreRefused)
{
    CharSkillSession s;
    // Exactly as many copies as keys is the largest count taken; the first refused case below is
    // one more.
    ASSERT_TRUE(s.Send(220, s.Words({10, CHAR_SKILL_HOTKEYS})));
    EXPECT_EQ(CharCliSkillGetCopies(10), (uint32_t)CHAR_SKILL_HOTKEYS);
    s.Trace();
    ASSERT_TRUE(s.Send(222, s.Words({10})));
    EXPECT_EQ(s.Trace().size(), (size_t)CHAR_SKILL_HOTKEYS);

    s.ErrorLines();
    // The cases cover one past the limit and counts large enough to wrap or to loop for very long.
    // Skills 11 to 13 are not held beforehand, so zero copies afterwards proves that nothing was
    // stored.
    const std::vector<std::pair<uint16_t, std::vector<uint32_t>>> refused = {
        {220, {11, CHAR_SKILL_HOTKEYS + 1}}, {220, {12, 0x10000000}}, {221, {13, 0xFFFFFFFF}}, {221, {13, 9}},
    };
    for (const auto& [id, words] : refused)
    {
        ASSERT_TRUE(s.Send(id, s.Words(words))) << id << " " << words[1];
        EXPECT_EQ(s.ErrorLines(), 1u) << id << " " << words[1];
        EXPECT_EQ(CharCliSkillGetCopies(words[0]), 0u) << id << " " << words[1];
    }
    EXPECT_TRUE(s.Trace().empty());
}

TEST(CharHeroes, PoolActivationAndCommands)
{
    CharSkillSession s;
    ASSERT_TRUE(s.Send(115, s.Words({3, 10, 1, 2, 11, 12, 13, 0})));
    // The run 101 to 105 holds the composite file ids, which is why index 4 is expected to read
    // 105.
    std::vector<Value> look = s.Words({4, 12, 2, 0, 0, 0, 0, 0, 0, 101, 102, 103, 104, 105, 1, 2, 3, 4, 5});
    look.push_back(T(u"Mercenary Name Long Enough"));
    ASSERT_TRUE(s.Send(116, look));
    ASSERT_TRUE(s.Send(115, s.Words({3, 10, 1, 2, 0, 0, 0, 0}))); // already added
    ASSERT_TRUE(s.Send(115, s.Words({38, 1, 1, 1, 0, 0, 0, 0}))); // no such hero
    // Nothing was drained before this, so the count also proves that the first 115 and the 116
    // were accepted without a log line.
    EXPECT_EQ(s.ErrorLines(), 2u);
    const CharHeroData* plain = CharCliHeroDataFind(3);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->compositeFileIds[0], 0u);
    EXPECT_EQ(plain->name[0], 0);
    const CharHeroData* merc = CharCliHeroDataFind(4);
    ASSERT_NE(merc, nullptr);
    EXPECT_EQ(merc->mercenary, 0u); // mercenary 0: file ids kept, no name
    EXPECT_EQ(merc->compositeFileIds[4], 105u);
    EXPECT_EQ(merc->name[0], 0);

    ASSERT_TRUE(s.Send(114, s.Words({3, 60, 900, 1})));
    // An agent can stand for one hero only: hero 4 is refused although it is in the pool and not
    // active itself.
    ASSERT_TRUE(s.Send(114, s.Words({4, 60, 901, 2}))); // the agent is active already
    EXPECT_EQ(s.ErrorLines(), 1u);
    const CharHero* hero = CharCliHeroFindByAgent(60);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->inventoryId, 900u);
    EXPECT_EQ(CharCliHeroDataFind(3)->agent, 60u);
    // The agent's name is the hero's name from the hero table.
    const uint16_t* name = CharCliAgentGetName(60);
    const uint16_t* expected = TextEncodeString(ConstHeroGetClientData(3)->name);
    // Compares the first two code units, so both encoded strings must be at least that long.
    EXPECT_EQ(std::vector<uint16_t>(name, name + 2), std::vector<uint16_t>(expected, expected + 2));

    // A pet of the same agent: behaviour reaches both tables.
    ASSERT_TRUE(s.Send(178, {W(60), W(1), T(u"Rex"), W(0), W(0), W(0)}));
    ASSERT_TRUE(s.Send(178, {W(61), W(1), T(u"Bo"), W(0), W(0), W(1)}));
    ASSERT_TRUE(s.Send(178, {W(62), W(1), T(u"Kai"), W(0), W(0), W(2)}));
    ASSERT_TRUE(s.Send(178, {W(61), W(1), T(u"Again"), W(0), W(0), W(2)}));
    EXPECT_EQ(s.ErrorLines(), 1u);
    s.Trace();
    // Agent 60 is a hero and a pet owner id at once, so one message gives two notifications, the
    // hero's first.
    ASSERT_TRUE(s.Send(98, s.Words({60, 2})));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000003a 2", "1000004b 60,2"}));
    // An agent in neither table is passed over without an error line; the next error count, after
    // the deactivations, would show it otherwise.
    ASSERT_TRUE(s.Send(98, s.Words({70, 2}))); // neither
    EXPECT_TRUE(s.Trace().empty());
    // Takes out the pet added between the other two, so the lookups after it prove that both
    // neighbours keep their own data.
    ASSERT_TRUE(s.Send(179, s.Words({61})));
    CharPet pet;
    ASSERT_EQ(CharCliPetFind(62, &pet), 1);
    EXPECT_EQ(std::u16string(pet.name), u"Kai");
    ASSERT_EQ(CharCliPetFind(60, &pet), 1);
    EXPECT_EQ(std::u16string(pet.name), u"Rex");
    ASSERT_TRUE(s.Send(180, {W(62), T(u"Kairo")}));
    ASSERT_EQ(CharCliPetFind(62, &pet), 1);
    EXPECT_EQ(std::u16string(pet.name), u"Kairo");

    // Deactivation clears the pool entry's agent.
    s.Trace();
    ASSERT_TRUE(s.Send(117, s.Words({60})));
    EXPECT_EQ(CharCliHeroFindByAgent(60), nullptr);
    EXPECT_EQ(CharCliHeroDataFind(3)->agent, 0u);
    ASSERT_TRUE(s.Send(117, s.Words({60})));
    EXPECT_EQ(s.ErrorLines(), 1u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000003b 60"}));

    // Morale: one record per agent, every report announced.
    ASSERT_TRUE(s.Send(156, s.Words({60, 90})));
    ASSERT_TRUE(s.Send(156, s.Words({60, 110})));
    EXPECT_EQ(CharCliMoraleGet(60), 110u);
    EXPECT_EQ(CharCliMoraleGet(61), 0u);
    // The two getters differ when no record exists: CharCliMoraleGet gives 0, this one 100, so one
    // cannot stand in for the other.
    EXPECT_EQ(CharCliAgentGetMorale(60), 110u);
    EXPECT_EQ(CharCliAgentGetMorale(61), 100u); // none sent: neutral, no morale icon
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000047 60,90", "10000047 60,110"}));
}

// There are three behaviour modes (0 to 2); a hero, a behaviour change or a pet with a higher one
// is logged and dropped.
TEST(CharHeroes, BehaviourModesPastTheLastAreDropped)
{
    CharSkillSession s;
    ASSERT_TRUE(s.Send(115, s.Words({3, 10, 1, 2, 0, 0, 0, 0})));
    ASSERT_TRUE(s.Send(115, s.Words({5, 10, 1, 2, 0, 0, 0, 0})));
    ASSERT_TRUE(s.Send(114, s.Words({3, 60, 900, 1})));
    ASSERT_TRUE(s.Send(178, {W(61), W(1), T(u"Bo"), W(0), W(0), W(1)}));
    s.ErrorLines();
    s.Trace();
    // 0xFFFFFFFF is included because it would read as -1 in a signed comparison and slip under the
    // upper limit.
    const struct
    {
        const char* what;
        uint16_t id;
        std::vector<Value> values;
    } cases[] = {
        {"hero activated in mode 3", 114, s.Words({5, 62, 901, 3})},
        {"hero set to mode 3", 98, s.Words({60, 3})},
        {"pet set to mode 0xFFFFFFFF", 98, s.Words({61, 0xFFFFFFFF})},
        {"pet added in mode 3", 178, {W(63), W(1), T(u"Cy"), W(0), W(0), W(3)}},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(s.Send(c.id, c.values)) << c.what;
        EXPECT_EQ(s.ErrorLines(), 1u) << c.what;
    }
    EXPECT_TRUE(s.Trace().empty());
    EXPECT_EQ(CharCliHeroFindByAgent(62), nullptr);
    ASSERT_NE(CharCliHeroFindByAgent(60), nullptr);
    // Still the mode given at activation, so the refused change did not touch the record before it
    // was dropped.
    EXPECT_EQ(CharCliHeroFindByAgent(60)->aiMode, 1u);
    CharPet pet;
    ASSERT_EQ(CharCliPetFind(61, &pet), 1);
    EXPECT_EQ(pet.aiMode, 1u);
    EXPECT_EQ(CharCliPetFind(63, &pet), 0);
    ASSERT_TRUE(s.Send(98, s.Words({60, 2}))); // the last mode is taken
    EXPECT_EQ(CharCliHeroFindByAgent(60)->aiMode, 2u);
}

// Hero requests: adding refuses the "no hero" id 38, removing takes it (every hero of the player,
// as the party window's leave button asks); outside an outpost nothing goes.
TEST(CharHeroes, RequestsRefuseNoHero)
{
    CharSkillSession s;
    CharCliHeroAdd(3);
    EXPECT_TRUE(s.Sent().empty()); // no outpost
    ASSERT_TRUE(s.Send(420, ICharSkillEnter(MISSION_MAP_OUTPOST)));
    s.Sent();
    CharCliHeroAdd(CHAR_HEROES);
    // The count is 1 for the id 38 alone: the earlier request outside an outpost was dropped
    // without a log line.
    EXPECT_EQ(s.ErrorLines(), 1u);
    CharCliHeroRemove(CHAR_HEROES);
    // Hero ids run from 0 to 37, and these two calls try both ends. Together with the removal of
    // id 38 they make the three messages checked below.
    CharCliHeroAdd(0);
    CharCliHeroRemove(37);
    std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, 31);
    EXPECT_EQ(sent[0].values[0].words[0], (uint32_t)CHAR_HEROES);
    EXPECT_EQ(sent[1].id, 30);
    EXPECT_EQ(sent[2].id, 31);
    EXPECT_EQ(sent[2].values[0].words[0], 37u);
}

// A mercenary takes the look of the player's equipped items from the item client.
TEST(CharHeroes, MercenaryLookFromTheInventory)
{
    CharSkillSession s;
    ASSERT_TRUE(s.Send(115, s.Words({5, 10, 1, 2, 0, 0, 0, 0})));
    // Ids link these messages: 7 is the inventory, 200 the item, and the last message puts that
    // item into slot 5.
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(2), W(0), W(2), W(9), W(0)}));
    // A chest piece (type 4, equip slot 5) with file 0x2345, extension 3 and dye 0x77.
    ASSERT_TRUE(s.Send(0x15e, {W(200), W(0x2345), W(4), W(3), W(0x77), W(0), W(0), W(0), W(1)}));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(200), W(2), W(5)}));
    // The hook stands in for the composite summary, and its 9 must come back as the hero's
    // mercenary value.
    CharCliSetCompositeSummaryProc([]() { return 9u; });
    CharCliHeroMercenarySet(5, 1);
    CharCliSetCompositeSummaryProc(nullptr);
    const CharHeroData* data = CharCliHeroDataFind(5);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->mercenary, 9u);
    // The file id and the extension are packed into one number, with the extension above the low
    // 16 bits: 3 << 16 | 0x2345 is 0x32345.
    EXPECT_EQ(data->compositeFileIds[3], 0x32345u); // composite slot 3 is equipment slot 5
    EXPECT_EQ(data->compositeDyes[3], 0x77u);
    EXPECT_EQ(data->compositeFileIds[0], 0u);
    std::vector<Message> sent = s.Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().id, 86);
    EXPECT_EQ(sent.back().values[1].words[0], 2u);
    // Clearing wipes the look copied from the items, and the hero counts as disabled from then on.
    CharCliHeroMercenaryClear(5);
    EXPECT_EQ(CharCliHeroDataFind(5)->compositeFileIds[3], 0u);
    EXPECT_EQ(CharCliHeroIsDisabled(5), 1u);
}
