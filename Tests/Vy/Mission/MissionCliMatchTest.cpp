// The match state on a map: clock, feats, configuration values and feature switches, observable
// games, progress bars, scores, teams, game-status notices and tournaments, driven through the
// loopback game server's messages.
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Tests/Support/CodedText.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Mission/MissionCliTourn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace Realm;

namespace
{
// The context clock of the session's property context, started at a chosen counter value; the
// process goes back to the OS clock afterwards.
struct MatchContextClock
{
    // ms is the raw 32-bit counter value, so a test can start just below the wrap and let Advance
    // carry the clock across it.
    explicit MatchContextClock(uint32_t ms)
    {
        // The context clock is selected before it is started. The calendar time is the same fixed
        // instant in every test that uses it; only the counter differs.
        TimeUseContextClock();
        TimeContextStart(TimeSeconds2001ToFileTime(100000000), ms);
    }
    // Going back in the destructor also covers a failed ASSERT, which returns from the test body
    // early; otherwise the next test would run on a clock that stands still.
    ~MatchContextClock() { TimeUseOsClock(); }
    void Advance(uint32_t ms) { TimeContextAdvance(ms); }
};

// Copies the 16-bit words up to the first zero word, so two coded texts compare by content and not
// by pointer. A null pointer gives an empty string, which the notice test reads as "no text".
std::u16string MatchICoded(const void* coded)
{
    std::u16string out;
    for (const uint16_t* w = (const uint16_t*)coded; w && *w; ++w)
        out.push_back((char16_t)*w);
    return out;
}

// The cast keeps one byte per character, so this suits ASCII test texts only. Null and empty both
// come out as "", so a check that must tell them apart compares the pointer with nullptr instead.
std::string MatchINarrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += (char)*text;
    return out;
}

// Message values are integer words, so a float travels as its bit pattern; W(0.5f) would convert
// the number instead of carrying its bits. memcpy reads the bits without breaking the aliasing
// rules.
uint32_t MatchIBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// Sent() hands over what was sent since the last call, so each use sees only the newer messages.
// That is why the second check in the feat test expects a single "141" again and not two.
std::vector<std::string> MatchIIdsOf(GameSession& s)
{
    std::vector<std::string> ids;
    for (const Message& m : s.Sent())
        ids.push_back(std::to_string(m.id));
    return ids;
}

// Picks a mission from the constant table by its map type, so the tests need no fixed mission
// number. MISSIONS means none was found, and callers check for it before they use the result as an
// index.
uint32_t MatchIFirstMissionOfType(uint32_t type)
{
    for (uint32_t m = 0; m < MISSIONS; ++m)
        if (ConstMissionGetClientData(m)->mapType == type)
            return m;
    return MISSIONS;
}

// Prints the first n 32-bit words of a message's record, comma separated: 7 and 3 give "7,3". n
// must not reach beyond the record, since nothing here knows its size.
std::string MatchIWords(uintptr_t w, unsigned n)
{
    const uint32_t* p = (const uint32_t*)w;
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += (i ? "," : "") + std::to_string(p[i]);
    return out;
}
} // namespace

// Each trace entry is the frame message's id in hex, a space and the text its formatter returns. A
// null formatter leaves just the id and the space, as in "10000093 ".
TEST(MissionCliClock, CountdownCountUpCorrectionsAndStop)
{
    GameSession s({{MISSION_MSG_CLOCK,
                    [](uintptr_t w)
                    {
                        const MissionClockRecord* r = (const MissionClockRecord*)w;
                        return std::to_string(r->flag0) + std::to_string(r->flag1) + " " + MatchINarrow(r->caption);
                    }},
                   {MISSION_MSG_CLOCK_REMOVED, nullptr}});
    // Started just below the counter's wrap: the clock's zero point lies past it.
    MatchContextClock clock(0xFFFFFFFF - 20000);
    // Preset to a value other than 0, so the check below proves that the failing call writes 0 and
    // does not merely leave the variable alone.
    uint32_t ms = 1;
    EXPECT_EQ(MissionCliClockGetTime(&ms), 0);
    EXPECT_EQ(ms, 0u);
    // Without a clock, the correction, the stop and the caption change have nothing to act on, and
    // none of them may broadcast.
    for (uint16_t id : {383, 385})
        ASSERT_TRUE(s.Send(id, {W(5)}));
    ASSERT_TRUE(s.Send(386, {T(u"none"), W(1)}));
    EXPECT_TRUE(s.Trace().empty());

    // 10000 ms of a 60000 ms limit have already passed, so 50000 remain. The 2 shows up as flag1
    // in the trace, "01 Hold".
    ASSERT_TRUE(s.Send(384, {T(u"Hold"), W(2), W(10000), W(60000)}));
    ASSERT_EQ(MissionCliClockGetTime(&ms), 1);
    EXPECT_EQ(ms, 50000u);
    // The counter goes from 0xFFFFFFFF - 20000 to 9999. Elapsed time must come from an unsigned
    // difference: 10000 + 30000 = 40000, which leaves 20000.
    clock.Advance(30000); // across the wrap
    MissionCliClockGetTime(&ms);
    EXPECT_EQ(ms, 20000u);
    // 383 may only move the clock towards less elapsed time, also across the wrap.
    ASSERT_TRUE(s.Send(383, {W(45000)}));
    MissionCliClockGetTime(&ms);
    EXPECT_EQ(ms, 20000u);
    // 45000 was more than the 40000 elapsed and was ignored; 35000 is less, so it is taken and
    // 60000 - 35000 = 25000 remain.
    ASSERT_TRUE(s.Send(383, {W(35000)}));
    MissionCliClockGetTime(&ms);
    EXPECT_EQ(ms, 25000u);
    // Elapsed time is now 85000, past the limit. The remaining time stops at 0 instead of wrapping
    // to a huge unsigned number.
    clock.Advance(50000);
    MissionCliClockGetTime(&ms);
    EXPECT_EQ(ms, 0u);
    // An expired countdown still exists, so its caption and flag0 can change and the change is
    // broadcast as "11 Go".
    ASSERT_TRUE(s.Send(386, {T(u"Go"), W(1)}));

    // A count-up clock replaces it; stopped, it no longer moves.
    ASSERT_TRUE(s.Send(384, {T(u"Up"), W(0), W(5000), W(0)}));
    clock.Advance(1000);
    MissionCliClockGetTime(&ms);
    EXPECT_EQ(ms, 6000u);
    // The stop carries its own time: the clock read 6000 a moment ago and shows 7000 from here on,
    // however far the counter advances.
    ASSERT_TRUE(s.Send(385, {W(7000)}));
    clock.Advance(9000);
    MissionCliClockGetTime(&ms);
    EXPECT_EQ(ms, 7000u);
    ASSERT_TRUE(s.Send(383, {W(7000)})); // stopped at the same time: no change, no broadcast
    ASSERT_TRUE(s.Send(382, {}));
    EXPECT_EQ(MissionCliClockGetTime(&ms), 0);
    // The second "Hold" is the accepted correction to 35000; the refused one left no entry. The
    // first "10000093 " comes from the count-up clock replacing the countdown, the last from
    // message 382. Stopping the clock adds nothing.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000094 01 Hold", "10000094 01 Hold", "10000094 11 Go",
                                                   "10000093 ", "10000094 00 Up", "10000093 "}));
}

// Message 402 adds one entry to a list and 403 completes the list. The first, third and fourth
// values of 402 are what MissionCliFeatGetEntry looks up, here 7, 3 and 5; the second and fifth
// are no part of the lookup.
TEST(MissionCliFeat, ListsAccumulateCompleteAndAreAskedForOnceAMinute)
{
    GameSession s({{MISSION_MSG_FEATS, [](uintptr_t w) { return MatchIWords(w, 2); }}});
    MatchContextClock clock(1000);
    std::vector<Value> texts = {W(2), T(u"one"), T(u"two")};
    std::vector<Value> entry = {W(7), W(1), W(3), W(5), W(99), T(u"Main")};
    entry.insert(entry.end(), texts.begin(), texts.end());
    ASSERT_TRUE(s.Send(402, entry));
    // An entry with no texts at all; its whole text array must read as null, not as leftovers of
    // the entry before it.
    ASSERT_TRUE(s.Send(402, {W(7), W(2), W(3), W(1), W(98), T(u"Bare"), W(0)}));
    EXPECT_EQ(MissionCliFeatGetEntry(7, 3, 0), nullptr);
    EXPECT_EQ(MissionCliFeatGetEntry(7, 3, 6), nullptr);
    const MissionFeat* f = MissionCliFeatGetEntry(7, 3, 5);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(MatchINarrow(f->text), "Main");
    EXPECT_EQ(f->textCount, 2u);
    EXPECT_EQ(MatchINarrow(f->texts[1]), "two");
    // Slots behind textCount are null, so a reader may also stop at the first null.
    EXPECT_EQ(f->texts[2], nullptr);
    const MissionFeat* bare = MissionCliFeatGetEntry(7, 3, 1);
    ASSERT_NE(bare, nullptr);
    for (const char16_t* t : bare->texts)
        EXPECT_EQ(t, nullptr);

    MissionCliFeatRequest(7, 3); // not complete yet: asked for
    EXPECT_EQ(MatchIIdsOf(s), std::vector<std::string>{"141"});
    ASSERT_TRUE(s.Send(403, {W(7), W(3)}));
    // One millisecond short of the minute, the request sends nothing and is answered by the same
    // broadcast that a completion causes.
    clock.Advance(59999);
    MissionCliFeatRequest(7, 3); // answered from the list
    EXPECT_TRUE(s.Sent().empty());
    clock.Advance(1);
    MissionCliFeatRequest(7, 3);
    EXPECT_EQ(MatchIIdsOf(s), std::vector<std::string>{"141"});

    // The next answer starts a new list; two completions in a row leave it empty.
    ASSERT_TRUE(s.Send(402, {W(7), W(4), W(3), W(0), W(1), T(u"New"), W(0)}));
    EXPECT_EQ(MissionCliFeatGetEntry(7, 3, 5), nullptr);
    EXPECT_NE(MissionCliFeatGetEntry(7, 3, 0), nullptr);
    ASSERT_TRUE(s.Send(403, {W(7), W(3)}));
    // A completion with no entry since the last one stands for an empty answer, so it must clear
    // the list and not keep the old one.
    ASSERT_TRUE(s.Send(403, {W(7), W(3)}));
    EXPECT_EQ(MissionCliFeatGetEntry(7, 3, 0), nullptr);
    // Three of the four come from the 403 messages and one from the request answered locally. The
    // two requests that went to the server broadcast nothing themselves.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000085 7,3", "10000085 7,3", "10000085 7,3",
                                                   "10000085 7,3"}));
}

TEST(MissionCliConfig, ValuesByExactNameAndFeatureDefaults)
{
    GameSession s({});
    // Nothing has been received yet, so both features show their defaults, one on and one off. The
    // messages below turn each of them round.
    EXPECT_EQ(FeatureIsEnabled(FEATURE_GAMEPAD), 1);
    EXPECT_EQ(FeatureIsEnabled(FEATURE_CAMERA_FOLLOWS_PLAYER), 0);
    EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 16u);
    ASSERT_TRUE(s.Send(387, {T(u"MsgQueueFlushMs"), W(99)})); // table A is not read
    EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 16u);
    ASSERT_TRUE(s.Send(389, {T(u"MsgQueueFlushMs"), W(40)}));
    // Names match exactly: this 0 under "hdui" leaves FEATURE_HD_UI at 1 in the check below.
    ASSERT_TRUE(s.Send(389, {T(u"hdui"), W(0)}));
    ASSERT_TRUE(s.Send(389, {T(u"Gamepad"), W(0)}));
    // A value of 7 shows that flags are normalised: both the feature and MissionCliConfigGetFlag
    // report 1, not 7.
    ASSERT_TRUE(s.Send(389, {T(u"CameraFollowsPlayer"), W(7)}));
    ASSERT_TRUE(s.Send(388, {T(u"Motd"), T(u"Hello")}));
    MissionCliReset(); // the values outlive the map
    EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 40u);
    EXPECT_EQ(FeatureIsEnabled(FEATURE_HD_UI), 1);
    EXPECT_EQ(FeatureIsEnabled(FEATURE_GAMEPAD), 0);
    EXPECT_EQ(FeatureIsEnabled(FEATURE_CAMERA_FOLLOWS_PLAYER), 1);
    EXPECT_EQ(MissionCliConfigGetFlag("CameraFollowsPlayer", 0), 1u);
    EXPECT_EQ(MatchINarrow(MissionCliConfigGetText("Motd")), "Hello");
    // A name that is sent again replaces its value, and does not add a second entry that the
    // lookup would miss.
    ASSERT_TRUE(s.Send(389, {T(u"MsgQueueFlushMs"), W(41)}));
    EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 41u);
}

// Message 413 adds a game to a list under construction and 414 publishes that list, so readers see
// either the old list or the complete new one.
TEST(MissionCliObserve, ListIsPublishedWholeAndAskedForEvery15Seconds)
{
    GameSession s({{MISSION_MSG_OBSERVE_LIST, nullptr}});
    MatchContextClock clock(5000);
    MissionCliObserveRequestList();
    // The second request comes 10000 ms after the first and is answered locally. The third comes
    // at exactly 15000 ms and is sent, hence two ids for three calls.
    clock.Advance(10000);
    MissionCliObserveRequestList();
    clock.Advance(5000);
    MissionCliObserveRequestList();
    EXPECT_EQ(MatchIIdsOf(s), (std::vector<std::string>{"143", "143"}));

    // The 3 before the emblem unpacks into flag0 and flag1. The emblem's 600 does not fit a byte,
    // so the check of emblem[5] would notice a value cut to 8 bits.
    ASSERT_TRUE(s.Send(413, {W(0xAB), W(12), W(30), W(1), W(2), W(3), W(1), W(4), W(3), W(1), W(2), W(3),
                             W(4), W(5), W(600), W(7), T(u"Reds")}));
    // The game has arrived but is not visible until 414 follows.
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
    ASSERT_TRUE(s.Send(414, {}));
    ASSERT_EQ(MissionCliObserveGetCount(), 1u);
    const MissionObserveGame* g = MissionCliObserveFind(0xAB);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g, MissionCliObserveGetByIndex(0));
    EXPECT_EQ(g->teamCount, 1u);
    EXPECT_EQ(g->teams[0].flag0 + 2 * g->teams[0].flag1, 3u);
    EXPECT_EQ(g->teams[0].emblem[5], 600u);
    EXPECT_EQ(MatchINarrow(g->teams[0].name), "Reds");
    // Team slots behind teamCount must be zero in every byte, which memcmp checks for the whole
    // struct at once.
    const MissionObserveTeam zero = {};
    EXPECT_EQ(memcmp(&g->teams[1], &zero, sizeof(zero)), 0);
    MissionCliObserveJoin(0xAB);
    MissionCliObserveJoin(0xAC); // not listed: logged, not sent
    EXPECT_EQ(MatchIIdsOf(s), std::vector<std::string>{"142"});
    // A publication with no games before it is an empty list, and it removes the game published
    // earlier.
    ASSERT_TRUE(s.Send(414, {}));
    EXPECT_EQ(MissionCliObserveFind(0xAB), nullptr);
    EXPECT_EQ(s.Trace().size(), 3u); // the local answer and two publications
}

// A bar carries a rate per second and then its value in messages 416 and 418.
// MissionCliProgressAdvance adds rate times seconds and holds the result between 0 and 1.
TEST(MissionCliProgress, BarsAnimateWithinZeroAndOne)
{
    GameSession s({{MISSION_MSG_PROGRESS_ADDED, [](uintptr_t w) { return MatchIWords(w, 1); }},
                   {MISSION_MSG_PROGRESS_REMOVED, [](uintptr_t w) { return MatchIWords(w, 1); }},
                   {MISSION_MSG_PROGRESS_CHANGED, [](uintptr_t w) { return MatchIWords(w, 1); }}});
    // Left uninitialised on purpose: a failed MissionCliProgressGet has to clear the caller's
    // struct, or these checks would read whatever was on the stack.
    MissionProgressBar bar;
    EXPECT_EQ(MissionCliProgressGet(3, &bar), 0);
    EXPECT_EQ(bar.text, nullptr);
    EXPECT_EQ(bar.id, 0u);
    // The rate is 0.5 and the value 0.9, in that order. 0xFF is a signed byte and comes out as
    // orientation -1, and the empty second text is stored as null.
    ASSERT_TRUE(s.Send(416, {W(3), T(u"Gate"), T(u""), W(0xFF), W(MatchIBits(0.5f)), W(MatchIBits(0.9f)), W(1), W(2)}));
    // 31 is the highest bar id; 32 is refused in the out-of-range test further down. The negative
    // rate makes this bar run down.
    ASSERT_TRUE(s.Send(416, {W(31), T(u""), T(u""), W(0), W(MatchIBits(-1.0f)), W(MatchIBits(0.5f)), W(0), W(0)}));
    ASSERT_EQ(MissionCliProgressGet(3, &bar), 1);
    EXPECT_EQ(MatchINarrow(bar.text), "Gate");
    EXPECT_EQ(bar.text2, nullptr);
    EXPECT_EQ(bar.orientation, -1);
    // 0.9 + 0.5 * 0.2 reaches exactly 1.0. The further second would give 1.5 and is held at 1.0,
    // while bar 31 goes from 0.5 to -0.7 and is held at 0.0.
    MissionCliProgressAdvance(0.2f);
    MissionCliProgressGet(3, &bar);
    EXPECT_FLOAT_EQ(bar.value, 1.0f);
    MissionCliProgressAdvance(1.0f);
    MissionCliProgressGet(3, &bar);
    EXPECT_FLOAT_EQ(bar.value, 1.0f);
    MissionCliProgressGet(31, &bar);
    EXPECT_FLOAT_EQ(bar.value, 0.0f);
    ASSERT_TRUE(s.Send(418, {W(3), W(1), W(0), W(MatchIBits(0.25f)), W(5), W(6)}));
    // Both texts are replaced together: the empty first one removes "Gate", it does not mean
    // "keep". The value set by 418 just before stays.
    ASSERT_TRUE(s.Send(419, {W(3), T(u""), T(u"Two")}));
    MissionCliProgressGet(3, &bar);
    EXPECT_EQ(bar.text, nullptr);
    EXPECT_EQ(MatchINarrow(bar.text2), "Two");
    EXPECT_FLOAT_EQ(bar.value, 0.25f);
    EXPECT_EQ(bar.b, 6u);
    ASSERT_TRUE(s.Send(417, {W(3)}));
    EXPECT_EQ(MissionCliProgressGet(3, &bar), 0);
    // Adding, changing and removing are broadcast, with one entry each for 418 and 419. Advancing
    // is not, so a display has to read the value itself.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000ae 3", "100000ae 31", "100000b0 3", "100000b0 3",
                                                   "100000af 3"}));
}

// A timer's reading is its limit minus the elapsed time. 425 pauses it at the elapsed time given
// in the message, and 424 lets it run on.
TEST(MissionCliScore, TimersCountDownPauseAndResume)
{
    GameSession s({{MISSION_MSG_SCORE,
                    [](uintptr_t w)
                    {
                        // The record is an array of pointer-sized words, the score id and then a
                        // pointer to the score, so it cannot be read as 32-bit words the way
                        // MatchIWords does.
                        const uintptr_t* p = (const uintptr_t*)w;
                        const MissionScoreRecord* r = (const MissionScoreRecord*)p[1];
                        return std::to_string(p[0]) + " " + MatchINarrow(r->text) + "/" + MatchINarrow(r->text2) + " " +
                               std::to_string(r->limit);
                    }},
                   {MISSION_MSG_SCORE_REMOVED, [](uintptr_t w) { return MatchIWords(w, 1); }}});
    // 256 ms below the counter's wrap, so the first advance of 5000 ms already crosses it.
    MatchContextClock clock(0xFFFFFF00);
    ASSERT_TRUE(s.Send(422, {W(4), W(0x2), W(30000), T(u"Time"), W(1), T(u"left"), W(0), W(0), W(0)}));
    EXPECT_EQ(MissionCliScoreGetTimer(4), 30000u);
    clock.Advance(5000);
    EXPECT_EQ(MissionCliScoreGetTimer(4), 25000u);
    // Paused with 10000 elapsed, the timer shows 30000 - 10000 = 20000, and the next 5000 ms do
    // not count.
    ASSERT_TRUE(s.Send(425, {W(4), W(10000)}));
    clock.Advance(5000);
    EXPECT_EQ(MissionCliScoreGetTimer(4), 20000u);
    // If a paused timer took this value, it would jump to 29999.
    ASSERT_TRUE(s.Send(425, {W(4), W(1)})); // not running: no change
    EXPECT_EQ(MissionCliScoreGetTimer(4), 20000u);
    // The timer goes on from the 20000 left, so 25000 ms later it is held at 0. Had it started
    // over from 30000, it would show 5000.
    ASSERT_TRUE(s.Send(424, {W(4), W(0)}));
    clock.Advance(25000);
    EXPECT_EQ(MissionCliScoreGetTimer(4), 0u);
    // A score without a timer reads 0, as do an expired timer and a removed score, so a reading of
    // 0 does not tell these apart.
    ASSERT_TRUE(s.Send(422, {W(5), W(0), W(0), T(u"Kills"), W(9), T(u""), W(0), W(0), W(0)}));
    EXPECT_EQ(MissionCliScoreGetTimer(5), 0u);
    ASSERT_TRUE(s.Send(423, {W(4)}));
    EXPECT_EQ(MissionCliScoreGetTimer(4), 0u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000b1 4 Time/left 30000", "100000b1 5 Kills/ 0",
                                                   "100000b2 4"}));
}

namespace
{
// The fixed 2 is the territory, which the team test reads back with MissionCliTeamGetTerritory.
std::vector<Value> MatchITeamAdd(uint32_t party, uint32_t token, uint32_t flags, uint32_t colour, const char16_t* name)
{
    return {W(party), W(token), W(flags), W(colour), W(2), T(name)};
}
// The party id source is a plain function without a context argument, so the id it returns has to
// live outside it. The notice test sets this for each case.
uint32_t Matchs_ownParty;
uint32_t MatchIOwnParty()
{
    return Matchs_ownParty;
}
} // namespace

// A token may be shared by several parties. The announcement (429) comes first and the identity
// later, 428 for an account or 430 for a guild, so the getters must also give usable answers in
// between.
TEST(MissionCliTeam, SidesByTokenNamesAndIdentity)
{
    GameSession s({});
    ASSERT_TRUE(s.Send(429, MatchITeamAdd(10, 0x77, TEAM_PARTY_FLAG_ACCOUNT, 1, u"Alpha")));
    ASSERT_TRUE(s.Send(429, MatchITeamAdd(11, 0x77, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_EMBLEM, 2, u"Beta")));
    ASSERT_TRUE(s.Send(429, MatchITeamAdd(12, 0x88, 0, 0, u"Gamma")));
    EXPECT_EQ(MissionCliTeamGetCount(), 3u);
    // The second argument counts the parties of a token in the order they were announced: 10, then
    // 11, then 0 when there are no more.
    EXPECT_EQ(MissionCliTeamGetTokenValue(0x77, 0), 10u);
    EXPECT_EQ(MissionCliTeamGetTokenValue(0x77, 1), 11u);
    EXPECT_EQ(MissionCliTeamGetTokenValue(0x77, 2), 0u);
    EXPECT_EQ(MissionCliTeamGetTerritory(12), 2u);
    // An unknown party gives TERRITORIES, the count itself and therefore no valid territory; 0
    // would look like a real one.
    EXPECT_EQ(MissionCliTeamGetTerritory(13), TERRITORIES);
    EXPECT_EQ(MissionCliValidateTeam(0x88), 1);
    EXPECT_EQ(MissionCliValidateTeam(0x99), 0);
    TArray<uint32_t> tokens;
    MissionCliTeamEnumTokens(&tokens);
    // One token per party, not per side: 0x77 is listed twice.
    EXPECT_EQ(tokens.Count(), 3u);

    // Before the identity arrives: rank 0, no emblem (a team is announced before its identity).
    EXPECT_EQ(MissionCliTeamGetRank(10), 0u);
    EXPECT_EQ(MissionCliTeamGetRating(11), 0u);
    EXPECT_EQ(MissionCliTeamGetGuildEmblem(11), nullptr);
    // Before message 428 the account name is an empty literal inside its usual text, so the name
    // is never a null pointer.
    EXPECT_EQ(MatchICoded(MissionCliTeamGetName(10)), MatchICoded(TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, u"", 0)));
    ASSERT_TRUE(s.Send(428, {W(10), W(3), W(1500), T(u"Acct")}));
    ASSERT_TRUE(s.Send(430, {W(11), W(1), W(2), W(3), W(4), W(5), W(600), W(7), W(9), W(1600),
                             T(u"Guild of Names"), T(u"ABCDE")}));
    EXPECT_EQ(MissionCliTeamGetRank(10), 3u);
    EXPECT_EQ(MissionCliTeamGetRating(11), 1600u);
    ASSERT_NE(MissionCliTeamGetGuildEmblem(11), nullptr);
    EXPECT_EQ(MissionCliTeamGetGuildEmblem(11)[5], 600u);
    // A guild's name is built from the identity, not from the announced "Beta". The tag "ABCDE" is
    // cut to four characters.
    EXPECT_EQ(MatchICoded(MissionCliTeamGetName(11)),
              MatchICoded(TextEncodeStringArgs(2654, TEXT_PARAM_LITERAL_FIRST, u"Guild of Names",
                                          TEXT_PARAM_LITERAL_FIRST + 1, u"ABCD", 0)));
    // With neither the account nor the guild flag, the announced name is used, in a text of its
    // own. A party that does not exist gets text 3.
    EXPECT_EQ(MatchICoded(MissionCliTeamGetName(12)),
              MatchICoded(TextEncodeStringArgs(2656, TEXT_PARAM_LITERAL_FIRST, u"Gamma", 0)));
    EXPECT_EQ(MatchICoded(MissionCliTeamGetName(40)), MatchICoded(TextEncodeString(3)));
}

// Each case sets the map up afresh, sends one notice (400) and compares what a listening frame
// received. The wording depends on the notice type, on whether the token belongs to the own party,
// and on whether the player observes.
TEST(MissionCliNotice, WordedForTheSideAndTheObserver)
{
    GameSession s({{MISSION_MSG_NOTICE, nullptr}});
    MissionCliSetPartyIdSource(MatchIOwnParty);
    // This 42 comes back as the number in the second text of the type 16 notice. On a mission of
    // type 3 that second text is left out.
    ASSERT_TRUE(s.Send(391, {W(42)}));
    const uint32_t type3 = MatchIFirstMissionOfType(3);
    const uint32_t type1 = MatchIFirstMissionOfType(1);
    ASSERT_LT(type3, MISSIONS);
    ASSERT_LT(type1, MISSIONS);
    // The expected colour of side 1 is taken from the colour table, so the cases do not repeat a
    // value that the table owns.
    uint32_t green = 0;
    ConstColorGetArgbSecondary(&green, 1);

    struct Capture
    {
        std::u16string text, text2;
        uint32_t colour;
        bool shown;
    };
    // Static, because the frame procedure below captures nothing and can only reach variables that
    // exist without a capture.
    static Capture s_capture;
    FrameRegisterMsg(FrameCreate(0, 0, 1,
                                 [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
                                 {
                                     if (hdr.msgId == MISSION_MSG_NOTICE)
                                     {
                                         const MissionNotice* n = (const MissionNotice*)w;
                                         // The texts are copied while the message is being
                                         // handled, so the later comparison does not depend on how
                                         // long the notice's own buffers live.
                                         s_capture = {MatchICoded(n->text), MatchICoded(n->text2), n->colour, true};
                                     }
                                     return FrameDefProc(hdr, w, l);
                                 },
                                 0, nullptr),
                     MISSION_MSG_NOTICE);

    // Builds the expected text that names a side: the colour's name is encoded first and then
    // nested as a coded argument. Colour id 0 has no name here and uses text 3 instead.
    auto argsOf = [](uint32_t id, uint32_t colourId)
    {
        TArray<uint16_t> team;
        TextEncodeIntoNoArgs(&team, colourId ? ConstColorGetName(colourId) : 3);
        return MatchICoded(TextEncodeStringArgs(id, TEXT_PARAM_CODED_FIRST, team.Ptr(), 0));
    };
    auto plain = [](uint32_t id) { return MatchICoded(TextEncodeString(id)); };
    const std::u16string none;

    // An empty text means that no notice may appear at all. Token 0x77 is party 10 with colour 1,
    // 0x88 is party 11 with colour 0, and 0x99 belongs to nobody. With ownParty 0 neither side is
    // the player's own, as in the case "type 2, observer of colour 1".
    struct Case
    {
        const char* what;
        uint32_t type, token, ownParty, mission;
        bool observer;
        std::u16string text, text2;
        uint32_t colour;
    } cases[] = {
        {"type 0, own side", 0, 0x77, 10, type1, false, plain(2628), none, 0xffff0000},
        {"type 0, other side", 0, 0x88, 10, type1, false, none, none, 0},
        {"type 0, observer", 0, 0x77, 10, type1, true, none, none, 0},
        {"type 2, token 0, player", 2, 0, 10, type1, false, plain(2631), none, 0xffff0000},
        {"type 2, token 0, observer", 2, 0, 10, type1, true, argsOf(2632, 0), none, 0xff00ff00},
        {"type 2, observer of colour 1", 2, 0x77, 0, type1, true, argsOf(2632, 1), none, green},
        {"type 4, other side", 4, 0x88, 10, type1, false, argsOf(2638, 0), none, 0xffff0000},
        {"type 4, observer, own", 4, 0x77, 10, type1, true, plain(2636), none, green},
        {"type 7, white", 7, 0x88, 10, type1, false, plain(2641), none, 0xffffffff},
        {"type 11, own side", 11, 0x77, 10, type1, false, plain(54746), none, 0xffff0000},
        {"type 11, other side", 11, 0x88, 10, type1, false, plain(54745), none,
         0xff00ff00},
        {"type 12, observer not own", 12, 0x88, 10, type1, true, plain(58608), none, 0xffffffff},
        {"type 13", 13, 0x77, 10, type1, false, none, none, 0},
        {"type 14", 14, 0x77, 10, type1, false, plain(2646), plain(2653), 0xffffffff},
        {"type 16, own side", 16, 0x77, 10, type1, false, plain(2648),
         MatchICoded(TextEncodeStringArgs(2652, TEXT_PARAM_NUMBER_FIRST, 42, 0)), 0xff00ff00},
        {"type 16 on a mission of type 3", 16, 0x77, 10, type3, false, plain(2648), none, 0xff00ff00},
        {"unknown token", 2, 0x99, 10, type1, false, none, none, 0},
        {"type 18", 18, 0x77, 10, type1, false, none, none, 0},
    };
    for (const Case& c : cases)
    {
        Matchs_ownParty = c.ownParty;
        MissionCliReset(); // leaves observing
        ASSERT_TRUE(s.Send(429, MatchITeamAdd(10, 0x77, 0, 1, u"Mine")));
        ASSERT_TRUE(s.Send(429, MatchITeamAdd(11, 0x88, 0, 0, u"Theirs")));
        // The teams are announced before this message, whose second value is the mission and whose
        // last value says whether the player observes.
        ASSERT_TRUE(s.Send(409, {W(1), W(c.mission), W(MISSION_MAP_GAME), W(1), W(0), W(c.observer)}));
        // Cleared after the setup and right before the notice, so only message 400 can fill it and
        // nothing is carried over from the previous case.
        s_capture = {};
        ASSERT_TRUE(s.Send(400, {W(c.type), W(c.token)}));
        EXPECT_EQ(s_capture.shown, !c.text.empty()) << c.what;
        EXPECT_EQ(s_capture.text, c.text) << c.what;
        EXPECT_EQ(s_capture.text2, c.text2) << c.what;
        // For the cases without a notice the colour in the table is only a filler.
        if (s_capture.shown)
        {
            EXPECT_EQ(s_capture.colour, c.colour) << c.what;
        }
    }
    MissionCliSetPartyIdSource(PartyCliGetPartyId); // as the party client registered it
}

namespace
{
// Message 369/372: index, kind, name text, value, server time, two values, start time, then the
// byte and short values, with number1 11, format 1, number2 13 and the state last.
std::vector<Value> MatchITourn(uint32_t index, uint32_t kind, uint32_t startTime, uint32_t state)
{
    // The server time is the current time, so a test can give startTime relative to
    // TimeGetUnixTime() and both refer to the same moment.
    return {W(index), W(kind), W(500), W(4), W(TimeGetUnixTime()), W(6), W(7), W(startTime), W(9), W(10), W(11),
            W(1),     W(13),   W(14),  W(15), W(16), W(17), W(18), W(19), W(20), W(21), W(22), W(state)};
}
// Fields 5 to 20 carry their own number, so a stored value tells which field it came from. Field 4
// is 0xffff, which has to be widened to 0xffffffff.
std::vector<Value> MatchIEntrant(uint32_t id, const char16_t* name)
{
    std::vector<Value> v = {W(id), T(name), T(u"TAGGY")};
    for (uint32_t f = 4; f <= 20; ++f)
        v.push_back(W(f == 4 ? 0xffff : f));
    return v;
}
} // namespace

// Between 367 and 368 tournaments and schedule entries go to a second table, and the accessors
// keep reading the first until the batch ends. The notice is worked out from the new table once it
// is in place.
TEST(MissionCliTourn, BatchesAreDoubleBufferedAndTheNoticeFollows)
{
    GameSession s({{MISSION_MSG_TOURN_TABLE, nullptr},
                   {MISSION_MSG_TOURN_SCHEDULE, nullptr},
                   {MISSION_MSG_TOURN_BRACKET, [](uintptr_t w) { return MatchIWords(w, 2); }},
                   {MISSION_MSG_TOURN_NOTICE,
                    [](uintptr_t w)
                    {
                        const MissionTournNotice* n = (const MissionTournNotice*)w;
                        return std::string(n->text ? "text " : "none ") + std::to_string(n->kind) + " " +
                               std::to_string(n->index) + " " + std::to_string(n->seconds);
                    }}});
    // On an outpost of mission type 4 the notice counts tournaments of kind 1 and others.
    const uint32_t outpost = MatchIFirstMissionOfType(4);
    ASSERT_LT(outpost, MISSIONS);
    ASSERT_TRUE(s.Send(409, {W(1), W(outpost), W(MISSION_MAP_OUTPOST), W(1), W(0), W(0)}));

    ASSERT_TRUE(s.Send(369, MatchITourn(2, 1, 0, 1))); // outside a batch: visible at once
    EXPECT_EQ(MissionCliTournGetCount(), 1u);
    ASSERT_TRUE(s.Send(367, {}));
    ASSERT_TRUE(s.Send(369, MatchITourn(5, 1, TimeGetUnixTime() - 100, 1)));
    ASSERT_TRUE(s.Send(369, MatchITourn(7, 0, 0, 1))); // kind 0 counts only on type 15
    ASSERT_TRUE(s.Send(373, {W(5), W(1), W(4), T(u"Sched")}));
    ASSERT_TRUE(s.Send(373, {W(7), W(2), W(4), T(u"Other")}));
    // During the batch the accessors keep the previous table.
    EXPECT_EQ(MissionCliTournGetCount(), 1u);
    EXPECT_NE(MissionCliTournGetItem(2), nullptr);
    EXPECT_EQ(MissionCliTournGetItem(5), nullptr);
    EXPECT_EQ(MissionCliTournIsBatching(), 1);
    // Trace() hands over its entries like Sent(), so this also empties it, and the check after the
    // batch sees only what the end of the batch caused.
    const std::vector<std::string> during = s.Trace();
    EXPECT_EQ(std::count(during.begin(), during.end(), "10000160 "), 1); // the store before the batch
    ASSERT_TRUE(s.Send(368, {}));
    EXPECT_EQ(MissionCliTournIsBatching(), 0);
    EXPECT_EQ(MissionCliTournGetCount(), 2u);
    EXPECT_EQ(MissionCliTournGetItem(2), nullptr);
    // The cursor starts at 0 and belongs to the caller; each call moves it on, and null marks the
    // end.
    uint32_t it = 0;
    EXPECT_EQ(MissionCliTournEnum(&it)->index, 5u);
    EXPECT_EQ(MissionCliTournEnum(&it)->index, 7u);
    EXPECT_EQ(MissionCliTournEnum(&it), nullptr);
    // The result is more than a yes or no: tournament 7, scheduled with 2, reads 2, and tournament
    // 5, scheduled with 1, reads 1 below.
    EXPECT_EQ(MissionCliTournIsFlagged(7), 2u);
    // The tournament that started in the past shows 0 seconds.
    const std::vector<std::string> after = s.Trace();
    ASSERT_FALSE(after.empty());
    // The start lies 100 seconds back, and the notice shows 0 rather than a negative or wrapped
    // number.
    EXPECT_EQ(after.back(), "1000013d text 4 5 0");

    // Removing the schedule entry of the shown tournament withdraws the notice.
    ASSERT_TRUE(s.Send(374, {W(5), W(9)})); // another value: no match
    EXPECT_EQ(MissionCliTournIsFlagged(5), 1u);
    ASSERT_TRUE(s.Send(374, {W(5), W(0)}));
    EXPECT_EQ(MissionCliTournIsFlagged(5), 0u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000116 ", "1000013d none 0 0 0"}));

    // Entrants: queued until 377; a missing tournament drops them.
    ASSERT_TRUE(s.Send(376, MatchIEntrant(1, u"An entrant name of forty characters, yes")));
    // Tournament 99 does not exist, so the queue is discarded. If it were kept, entrant 1 would
    // turn up in the next list, which would then count 3 and not 2.
    ASSERT_TRUE(s.Send(377, {W(99), W(0), W(1)}));
    EXPECT_EQ(MissionCliTournGetEntrantCount(99, 0), 0u);
    ASSERT_TRUE(s.Send(376, MatchIEntrant(2, u"First")));
    ASSERT_TRUE(s.Send(376, MatchIEntrant(3, u"An entrant name of forty characters, yes")));
    ASSERT_TRUE(s.Send(377, {W(5), W(2), W(8)}));
    ASSERT_EQ(MissionCliTournGetEntrantCount(5, 2), 2u);
    const MissionTournEntrant* e = MissionCliTournGetEntrant(5, 2, 1);
    ASSERT_NE(e, nullptr);
    // Positions count from 1 while the index counts from 0, so index 1 is position 2.
    EXPECT_EQ(e->position, 2u);
    // The name is cut to 31 characters and the tag to 4. Building a string from each also shows
    // that the cut text is still terminated.
    EXPECT_EQ(std::u16string(e->name), u"An entrant name of forty charac");
    EXPECT_EQ(std::u16string(e->tag), u"TAGG");
    EXPECT_EQ(e->value4, 0xffffffffu);
    EXPECT_EQ(e->values[4], 10u); // field 10 before field 9
    EXPECT_EQ(MissionCliTournGetEntrant(5, 2, 2), nullptr);
    // Only the 377 that found its tournament is broadcast; the one for 99 leaves no entry.
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"10000161 5,2"});
}

// The notice's text by the tournament's state: its name (text 500), the schedule entry's name and
// the tournament's numbers (11, 13) and format (1: text 73499 with the same numbers).
TEST(MissionCliTourn, TheNoticeNamesTheTournamentItsEntryAndItsFormat)
{
    // Holds the last notice read by the formatter, which captures nothing. A notice without text
    // resets it to an empty segment, so an old text cannot satisfy a later case.
    static CodedSegment s_text;
    GameSession s({{MISSION_MSG_TOURN_NOTICE, [](uintptr_t w)
                    {
                        const uint16_t* text = ((const MissionTournNotice*)w)->text;
                        s_text = text ? CodedReadSegment(text) : CodedSegment();
                        return std::string();
                    }}});
    const uint32_t outpost = MatchIFirstMissionOfType(4);
    ASSERT_LT(outpost, MISSIONS);
    ASSERT_TRUE(s.Send(409, {W(1), W(outpost), W(MISSION_MAP_OUTPOST), W(1), W(0), W(0)}));
    // The schedule entry is created once; each case then changes its category with 375 and sends
    // the tournament again with the new state.
    ASSERT_TRUE(s.Send(373, {W(1), W(0), W(1), T(u"Sched")}));
    using Numbers = std::map<unsigned, uint32_t>;
    using Nested = std::map<unsigned, uint32_t>;
    // numbers maps a slot to its number and nested maps a slot to the id of the text placed there.
    // For "under way", slot 10 holds the tournament's name, text 500, and slot 11 the format, text
    // 73499.
    const struct
    {
        const char* what;
        uint32_t state, category;
        uint32_t text;
        Numbers numbers;
        Nested nested;
        std::u16string entry; // the literal in slot 8
    } cases[] = {
        {"starting soon", 1, 1, 59884, {}, {{10, 500}}, u""},
        {"under way", 3, 1, 59901, {{1, 11}, {2, 13}}, {{10, 500}, {11, 73499}}, u""},
        {"open for entry, category 1", 2, 1, 63053, {{1, 11}, {2, 13}}, {{10, 500}, {12, 73499}}, u"Sched"},
        {"open for entry, outside a match", 2, 4, 61782, {{1, 11}, {2, 13}}, {{10, 500}, {12, 73499}}, u"Sched"},
    };
    for (const auto& c : cases)
    {
        // The category has to be in place before 369, because the comparison reads the notice that
        // came last.
        ASSERT_TRUE(s.Send(375, {W(1), W(0), W(c.category), T(u"Sched")}));
        ASSERT_TRUE(s.Send(369, MatchITourn(1, 2, 0, c.state)));
        EXPECT_EQ(s_text.id, c.text) << c.what;
        EXPECT_EQ(s_text.numbers, c.numbers) << c.what;
        EXPECT_EQ(s_text.nested, c.nested) << c.what;
        // A missing literal counts as empty, which is what the states that do not name the
        // schedule entry expect.
        EXPECT_EQ(s_text.literals.count(8) ? s_text.literals.at(8) : u"", c.entry) << c.what;
        for (const CodedSegment& nested : s_text.nestedSegments)
        {
            // The format text carries 11 and 13 itself, besides the outer text. Whether it is
            // present at all is already settled by the comparison of the nested ids.
            if (nested.id == 73499)
            {
                EXPECT_EQ(nested.numbers, (Numbers{{1, 11}, {2, 13}})) << c.what;
            }
        }
    }
}

// The call returns whether the request was sent, held back or had no tournament, and gives the
// time since the last answer or request separately. An elapsed time of 0 is therefore no sign of
// success.
TEST(MissionCliTourn, BracketRequestsAreThrottledAndReportedApart)
{
    GameSession s({});
    MatchContextClock clock(0xFFFFFF00); // the throttle works across the counter's wrap
    uint32_t elapsed = 7;
    EXPECT_EQ(MissionCliTournRequestBracket(3, 0, &elapsed), MISSION_TOURN_REQUEST_NO_TOURNAMENT);
    ASSERT_TRUE(s.Send(369, MatchITourn(3, 2, 0, 0)));
    // An answer without entrants still counts as an answer: it stores version 6 and starts the
    // throttle for bracket 1.
    ASSERT_TRUE(s.Send(377, {W(3), W(1), W(6)}));
    // Asked for in the same millisecond as the answer: throttled, 0 ms ago, and not "sent".
    EXPECT_EQ(MissionCliTournRequestBracket(3, 1, &elapsed), MISSION_TOURN_REQUEST_THROTTLED);
    EXPECT_EQ(elapsed, 0u);
    // Held back up to 1999 ms and sent at exactly 2000. The request itself restarts the throttle,
    // so the next call in the same millisecond is held back again.
    clock.Advance(1999);
    EXPECT_EQ(MissionCliTournRequestBracket(3, 1, &elapsed), MISSION_TOURN_REQUEST_THROTTLED);
    EXPECT_EQ(elapsed, 1999u);
    EXPECT_TRUE(s.Sent().empty());
    clock.Advance(1);
    EXPECT_EQ(MissionCliTournRequestBracket(3, 1, &elapsed), MISSION_TOURN_REQUEST_SENT);
    EXPECT_EQ(MissionCliTournRequestBracket(3, 1, &elapsed), MISSION_TOURN_REQUEST_THROTTLED);
    clock.Advance(61000);
    EXPECT_EQ(MissionCliTournRequestBracket(3, 1, &elapsed), MISSION_TOURN_REQUEST_SENT);
    EXPECT_EQ(MissionCliTournRequestBracket(3, 4, &elapsed), MISSION_TOURN_REQUEST_SENT); // no bracket yet
    // Kept in a variable, because a second call to Sent() would no longer return these messages.
    const std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The version value of the answer, then 0 for an answer older than a minute, and for none.
    EXPECT_EQ(sent[0].values[2].words[0], 6u);
    EXPECT_EQ(sent[1].values[2].words[0], 0u);
    EXPECT_EQ(sent[2].values[1].words[0], 4u);
    EXPECT_EQ(sent[2].values[2].words[0], 0u);
}

// Values a server must not send: each is logged once at severity 2 and changes nothing.
TEST(MissionCliHostile, ServerValuesOutOfRangeAreLoggedAndDropped)
{
    GameSession s({});
    ASSERT_TRUE(s.Send(416, {W(2), T(u"a"), T(u"b"), W(0), W(0), W(0), W(0), W(0)}));
    ASSERT_TRUE(s.Send(429, {W(10), W(0x77), W(TEAM_PARTY_FLAG_ACCOUNT), W(1), W(2), T(u"Acct")}));
    ASSERT_TRUE(s.Send(369, MatchITourn(1, 2, 0, 0)));
    // Called only to reset the count, so that lines logged during the setup are not charged to the
    // first case.
    s.ErrorLines();
    struct Case
    {
        const char* what;
        uint16_t id;
        std::vector<Value> values;
    } cases[] = {
        {"progress bar 32", 416, {W(32), T(u""), T(u""), W(0), W(0), W(0), W(0), W(0)}},
        {"progress bar 255", 416, {W(255), T(u""), T(u""), W(0), W(0), W(0), W(0), W(0)}},
        {"progress bar in use", 416, {W(2), T(u""), T(u""), W(0), W(0), W(0), W(0), W(0)}},
        {"change of a missing bar", 418, {W(3), W(0), W(0), W(0), W(0), W(0)}},
        {"texts of a missing bar", 419, {W(31), T(u""), T(u"")}},
        {"removal of a missing bar", 417, {W(30)}},
        {"party id in use", 429, {W(10), W(0x78), W(0), W(1), W(2), T(u"Again")}},
        {"account of a missing party", 428, {W(11), W(1), W(2), T(u"x")}},
        {"guild of an account team", 430, {W(10), W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), T(u"G"), T(u"T")}},
        {"manifest of mission 877", 407, {W(0), W(877), W(1)}},
        {"manifest of type 4", 407, {W(4), W(1), W(1)}},
        {"manifest phase 2", 408, {W(2)}},
        {"manifest bytes without a phase", 406, {B({1, 2, 3})}},
        {"manifest values of mission 877", 415, {W(1), W(877), W(1)}},
        {"redirect to mission 65535", 401, {W(0xFFFF)}},
        {"game connect to mission 877", 421, {B(std::vector<uint8_t>(24)), W(1), W(0xFD), W(877), W(1), W(0)}},
        {"tournament 4096", 369, MatchITourn(4096, 2, 0, 0)},
        {"removal of a missing tournament", 370, {W(9)}},
        {"brackets of a missing tournament", 371, {W(9)}},
        {"bracket 1024", 377, {W(1), W(1024), W(0)}},
        {"a batch that ends outside a batch", 368, {}},
    };
    for (const Case& c : cases)
    {
        // Sending still succeeds, because the message itself is well formed; it is the handler
        // that refuses the value.
        ASSERT_TRUE(s.Send(c.id, c.values)) << c.what;
        EXPECT_EQ(s.ErrorLines(), 1u) << c.what;
    }
    // The first 367 is valid and the second is the error, so one line is expected for the pair.
    ASSERT_TRUE(s.Send(367, {}));
    ASSERT_TRUE(s.Send(367, {}));
    EXPECT_EQ(s.ErrorLines(), 1u) << "a batch that begins inside a batch";
    // What was there is unchanged, and the session goes on.
    MissionProgressBar bar;
    // The message that reused bar id 2 had empty texts, so finding "a" shows that the bar was not
    // overwritten.
    ASSERT_EQ(MissionCliProgressGet(2, &bar), 1);
    EXPECT_EQ(MatchINarrow(bar.text), "a");
    EXPECT_EQ(MissionCliTeamGetCount(), 1u);
    // The repeated party id came with token 0x78; party 10 must still be found under 0x77.
    EXPECT_EQ(MissionCliTeamGetTokenValue(0x77, 0), 10u);
    // The batch begun above is still open, so this reads the table from before it, with tournament
    // 1 as its only entry.
    EXPECT_EQ(MissionCliTournGetCount(), 1u);
}
