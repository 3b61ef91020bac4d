/*
 * Drives the account client with server messages through a game session and checks both what it
 * broadcasts and what its getters then answer. Each test sends numbered messages with their words,
 * then compares the trace, which holds one text line per recorded broadcast: the message id in hex
 * and its formatted payload. Reading the trace also empties it, so each comparison covers just the
 * broadcasts since the one before. Messages that are refused still count as sent, and show up as
 * error lines instead.
 */
#include "Tests/Support/GameSession.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Const/ConstItem.h"

#include <gtest/gtest.h>

using namespace Realm;

namespace
{
// Here the broadcast's argument is the address of its payload. `count` must not exceed the number
// of words the payload really has, as they are read without a check.
std::string IWords(uintptr_t w, unsigned count)
{
    const uint32_t* p = (const uint32_t*)w;
    std::string text;
    for (unsigned at = 0; at < count; ++at)
        text += (at ? "," : "") + std::to_string(p[at]);
    return text;
}

std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    // Makes a formatter for a payload of `count` words. The inner lambda copies the count, because
    // it runs long after this call has returned.
    auto words = [](unsigned count) { return [count](uintptr_t w) { return IWords(w, count); }; };
    // A null formatter records the message by its id alone, which gives lines such as "100000bf "
    // with nothing after the blank.
    return {
        {ACCOUNT_MSG_FEATURE, words(3)},          {ACCOUNT_MSG_PROMOTION_REMOVED, words(1)},
        {ACCOUNT_MSG_PROMOTION_ACTIVE, words(2)}, {ACCOUNT_MSG_PROMOTION_WARNING, words(3)},
        {ACCOUNT_MSG_CONTENT_CLEAR, words(1)},    {ACCOUNT_MSG_CONTENT_SET, words(4)},
        {ACCOUNT_MSG_CONTENT_ALL, nullptr},       {ACCOUNT_MSG_SKILL_SET, words(2)},
        {ACCOUNT_MSG_SKILL_CLEAR, words(1)},      {ACCOUNT_MSG_SKILL_ALL, nullptr},
        {ACCOUNT_MSG_PVP_DELETE, words(1)},       {ACCOUNT_MSG_PVP_COMMITTED, nullptr},
        {ACCOUNT_MSG_PVP_SET, [](uintptr_t w) { return std::to_string(((const uintptr_t*)w)[0]); }},
    };
}

// A word beyond the end reads as clear. This is needed because the unlock sets drop trailing zero
// words, so a short set is a normal one.
bool IBit(const std::vector<uint32_t>& bits, uint32_t n)
{
    return n / 32 < bits.size() && ((bits[n / 32] >> (n % 32)) & 1);
}

// Builds the words of a PvP unlock message: the unlock, the silent flag if one is given, the
// number of values, then the values. IValues(9, {1, 2}, 0) gives 9, 0, 2, 1, 2. The default of -1
// leaves the flag out, as the staging message has none.
std::vector<Value> IValues(uint32_t unlock, std::vector<uint32_t> values, int silent = -1)
{
    std::vector<Value> v = {W(unlock)};
    if (silent >= 0)
        v.push_back(W((uint32_t)silent));
    v.push_back(W((uint32_t)values.size()));
    for (uint32_t value : values)
        v.push_back(W(value));
    return v;
}
} // namespace

TEST(AccountCli, FeaturesStayOneRecordPerIdInOrder)
{
    GameSession s(IRecorded());
    // The words are the id, the total and the number used.
    ASSERT_TRUE(s.Send(15, {W(9), W(5), W(2)}));
    ASSERT_TRUE(s.Send(15, {W(3), W(1), W(1)}));
    ASSERT_TRUE(s.Send(15, {W(9), W(4), W(6)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000001 9,5,2", "10000001 3,1,1", "10000001 9,4,6"}));
    EXPECT_EQ(AccountCliGetFeatureTotal(9), 4u);
    // The total is 4 and 6 are used; the unsigned difference must stop at 0 and not wrap to a huge
    // number.
    EXPECT_EQ(AccountCliGetFeatureAvailable(9), 0u); // used above total
    EXPECT_EQ(AccountCliGetFeatureAvailable(3), 0u); // used equals total
    EXPECT_EQ(AccountCliGetFeatureAvailable(7), 0u); // no record
    ASSERT_TRUE(s.Send(15, {W(3), W(8), W(1)}));
    // 8 in total less 1 used.
    EXPECT_EQ(AccountCliGetFeatureAvailable(3), 7u);
    AccountCliReset();
    EXPECT_EQ(AccountCliGetFeatureTotal(3), 0u);
}

// A promotion of 4,000 s gives no warning at its start; an update to 2,500 s left crosses 2,700
// only; an update to 250 s left crosses 1,800, 600 and 300 in one call.
TEST(AccountCli, PromotionWarningsAsTheyAreCrossed)
{
    GameSession s(IRecorded());
    // With no promotion running the getter answers the number of promotions, one past the last
    // valid id.
    EXPECT_EQ(AccountCliGetActivePromotion(), (uint32_t)ACCOUNT_PROMOTIONS);
    // The words are the promotion, the length of its phase and the seconds left of it.
    ASSERT_TRUE(s.Send(20, {W(4), W(4000), W(4000)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000014a 4,4000"}));
    ASSERT_TRUE(s.Send(21, {W(4), W(2500)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000014b 4,2500,0"}));
    ASSERT_TRUE(s.Send(21, {W(4), W(3000)})); // an update never lengthens the phase
    EXPECT_TRUE(s.Trace().empty());
    ASSERT_TRUE(s.Send(21, {W(4), W(250)}));
    // One broadcast for each threshold crossed. All three carry the 250 seconds left, not the
    // threshold, so the lines are alike.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000014b 4,250,0", "1000014b 4,250,0", "1000014b 4,250,0"}));

    // A later promotion is silent; removing the first makes it active with its phase restarted.
    ASSERT_TRUE(s.Send(20, {W(6), W(100), W(20)}));
    EXPECT_TRUE(s.Trace().empty());
    ASSERT_TRUE(s.Send(19, {W(4)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000149 4", "1000014a 6,100"}));
    EXPECT_EQ(AccountCliGetActivePromotion(), 6u);
    // 20 s left: every warning is given at the start, none is broadcast later.
    ASSERT_TRUE(s.Send(20, {W(6), W(20), W(20)}));
    // Empties the trace, so that the check after the update sees only what the update itself
    // caused.
    s.Trace();
    ASSERT_TRUE(s.Send(21, {W(6), W(10)}));
    EXPECT_TRUE(s.Trace().empty());
    ASSERT_TRUE(s.Send(19, {W(8)})); // unknown: nothing
    ASSERT_TRUE(s.Send(21, {W(8), W(10)}));
    EXPECT_TRUE(s.Trace().empty());
}

TEST(AccountCli, ContentAndSkillUnlocks)
{
    GameSession s(IRecorded());
    const std::vector<uint32_t>* content = nullptr;
    // Fetched once and read after each later message, so the pointer has to keep following the
    // live set.
    AccountCliGetContentUnlocks(&content);
    ASSERT_TRUE(s.Send(23, {W(255), W(1), W(2), W(3), W(0)}));
    // Bit 255 lies in word 255 / 32 = 7, so the set grows to eight words.
    EXPECT_EQ(content->size(), 8u);
    ASSERT_TRUE(s.Send(16, {W(255)}));
    EXPECT_TRUE(content->empty()); // trailing zero words dropped
    ASSERT_TRUE(s.Send(23, {W(4), W(0), W(0), W(0), W(1)})); // silent
    EXPECT_TRUE(IBit(*content, 4));
    // Replaces the whole set, so bit 4 goes. Bytes run from the lowest bits up: 0x01 in byte 0 is
    // bit 0, and 0x80 in byte 7 is bit 7 * 8 + 7 = 63.
    ASSERT_TRUE(s.Send(24, {B({0x01, 0, 0, 0, 0, 0, 0, 0x80})}));
    EXPECT_TRUE(IBit(*content, 0));
    EXPECT_TRUE(IBit(*content, 63));
    EXPECT_FALSE(IBit(*content, 4));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000be 255,1,2,3", "100000a7 255", "100000bf "}));

    const std::vector<uint32_t>* skills = nullptr;
    AccountCliGetUnlockedSkills(&skills);
    ASSERT_TRUE(s.Send(28, {W(100), W(0)}));
    ASSERT_TRUE(s.Send(28, {W(101), W(1)}));
    ASSERT_TRUE(s.Send(28, {W(5000), W(0)})); // past the skill table: refused
    // The send itself succeeded; the refusal is seen in the error line and in the missing
    // broadcast below.
    EXPECT_EQ(s.ErrorLines(), 1u);
    ASSERT_TRUE(s.Send(18, {W(100)}));
    EXPECT_FALSE(IBit(*skills, 100));
    EXPECT_TRUE(IBit(*skills, 101));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000c3 100,0", "100000a9 100"}));
    AccountCliReset(); // unlocks survive
    EXPECT_TRUE(IBit(*skills, 101));
}

TEST(AccountCli, PvpUnlocksSetStageAndCommit)
{
    GameSession s(IRecorded());
    const std::vector<uint32_t>* pvp = nullptr;
    AccountCliGetPvpUnlocks(&pvp);
    // Carries the highest value below the item code terminator, with the silent flag set.
    ASSERT_TRUE(s.Send(25, IValues(7, {ITEM_CODE_TERMINATOR - 1}, 1)));
    EXPECT_TRUE(IBit(*pvp, 7));
    EXPECT_TRUE(s.Trace().empty()); // silent
    ASSERT_TRUE(s.Send(25, IValues(9, {1, 2}, 0)));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000c0 9"}));
    ASSERT_TRUE(s.Send(17, {W(9)}));
    ASSERT_TRUE(s.Send(17, {W(9)})); // bit clear: nothing
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000a8 9"}));
    // Single unlocks do not count as having received the table; only the commit below turns this
    // true.
    EXPECT_FALSE(AccountCliPvpUnlocksReceived());

    // A staged table replaces the set whole on commit; a later stage out of order is refused.
    ASSERT_TRUE(s.Send(26, IValues(3, {})));
    ASSERT_TRUE(s.Send(26, IValues(12, {4})));
    // Staged unlocks must come in rising order, and 8 follows 12.
    ASSERT_TRUE(s.Send(26, IValues(8, {4})));
    EXPECT_EQ(s.ErrorLines(), 1u);
    // Staging leaves the live set alone until the commit.
    EXPECT_TRUE(IBit(*pvp, 7));
    ASSERT_TRUE(s.Send(27, {}));
    // Asked for again, since the commit puts another set in place of the one fetched before.
    AccountCliGetPvpUnlocks(&pvp);
    EXPECT_FALSE(IBit(*pvp, 7));
    EXPECT_TRUE(IBit(*pvp, 3));
    EXPECT_TRUE(IBit(*pvp, 12));
    EXPECT_TRUE(AccountCliPvpUnlocksReceived());
    // The commit is announced once, with no broadcast for each unlock it brought in.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000fc "}));
    const uint16_t *name = nullptr, *second = nullptr;
    AccountCliGetPvpUnlockName(12, 0, &name, &second);
    EXPECT_NE(name, nullptr);
    AccountCliGetPvpUnlockName(20, 0, &name, &second); // not unlocked: the table's defaults
    EXPECT_NE(name, nullptr);
}
