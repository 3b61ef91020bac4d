// The tournament window: the phase, instance choice, row planning (phase x sort, pairing and the
// opponent index naming no party), the month and wording tables with their neutral texts; and
// the window on a fake source: list order and marks, the party view's instance and requests,
// the 5 s refresh, and a tournament gone or listed without id.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/AutoTourn/AutoTourn.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtlGame.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Builds a party for the planning and window tests: one-letter name, active, status 1, and the
// rest zero. The opponent is an index into the same party vector, with -1 for none, so moving an
// entry in a test's list changes who is paired with whom.
AtnParty IParty(int32_t opponent, uint32_t active = 1, uint32_t status = 1)
{
    AtnParty p = {};
    p.name[0] = u'P';
    p.opponent = opponent;
    p.active = active;
    p.status = status;
    return p;
}

using Rows = std::vector<AtnRowPlan>;

// ---- Rules ------------------------------------------------------------------------------------

TEST(AtnRules, PhaseFollowsPeriodAndRounds)
{
    struct Case
    {
        uint32_t period, round, rounds, phase;
    };
    // Period 1 gives phase 0 whatever the round. For the other periods tried here the round
    // decides: 0 gives phase 1, a round below the number of rounds gives 2, and one that has
    // reached it gives 3, so 3 of 3 and 4 of 3 both count as over.
    for (const Case& c : {Case{1, 0, 3, 0}, Case{1, 2, 3, 0}, Case{0, 0, 3, 1}, Case{2, 0, 3, 1}, Case{2, 1, 3, 2},
                          Case{3, 2, 3, 2}, Case{3, 3, 3, 3}, Case{5, 4, 3, 3}})
    {
        AtnTourn t = {};
        t.period = c.period;
        t.round = c.round;
        t.rounds = c.rounds;
        EXPECT_EQ(AtnPhase(t), c.phase) << c.period << " " << c.round << "/" << c.rounds;
    }
}

TEST(AtnRules, InstanceIsTheRememberedOneThenTheRegisteredOneThenTheFirst)
{
    struct Case
    {
        uint32_t remembered, count, joined, chosen;
    };
    // Instances count from 1 and 0 means none. A remembered 4 of 3 instances is out of range, so
    // the registered 2 is taken, or 1 without a registration. With no instances at all the answer
    // is still 1, even though 1 was remembered.
    for (const Case& c : {Case{0, 3, 2, 2}, Case{0, 3, 0, 1}, Case{3, 3, 1, 3}, Case{4, 3, 2, 2}, Case{4, 3, 0, 1},
                          Case{1, 0, 0, 1}})
        EXPECT_EQ(AtnChooseInstance(c.remembered, c.count, c.joined), c.chosen)
            << c.remembered << " of " << c.count << ", joined " << c.joined;
}

// Parties 0 and 1 name each other; 2 names 0, which does not name it back; 3 has no opponent;
// 4 is no longer active.
std::vector<AtnParty> IField()
{
    // The defaults matter here: the first four are active with status 1, and the second argument
    // of the last one makes it inactive.
    return {IParty(1), IParty(0), IParty(0), IParty(-1), IParty(-1, 0)};
}

TEST(AtnRules, RowsByPhaseAndSort)
{
    struct Case
    {
        uint32_t phase, sort;
        Rows rows;
    };
    // A planned row reads {category, kind, party index}. Kind 4 is a row outside a pair, while 0
    // to 3 mark the two rows of a pair. Category 0 takes the inactive party 4 as well.
    const Rows single0 = {{0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}};
    // Parties 0 and 1 form the pair. Party 2 names 0, but 0 names 1, so it stays single, and the
    // inactive party 4 has no row in category 1.
    const Rows pairs1 = {{1, 0, 0}, {1, 1, 1}, {1, 4, 2}, {1, 4, 3}};
    const Rows single1 = {{1, 4, 0}, {1, 4, 1}, {1, 4, 2}, {1, 4, 3}};
    // Category 2 differs from category 1 in that the inactive party 4 keeps its row.
    const Rows all2 = {{2, 4, 0}, {2, 4, 1}, {2, 4, 2}, {2, 4, 3}, {2, 4, 4}};
    const Rows pairs2 = {{2, 0, 0}, {2, 1, 1}, {2, 4, 2}, {2, 4, 3}, {2, 4, 4}};
    // Takes its first list by value, so the expected rows it is built from stay unchanged for the
    // later cases.
    auto join = [](Rows a, const Rows& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Sort 0 pairs and sort 1 does not. Phase 0 ignores the sort; phase 1 plans category 1 alone;
    // phase 2 plans category 1 by the sort and then category 2 unpaired under either sort; phase 3
    // plans category 2 alone, and there the sort counts again.
    for (const Case& c : {Case{0, 0, single0}, Case{0, 1, single0}, Case{1, 0, pairs1}, Case{1, 1, single1},
                          Case{2, 0, join(pairs1, all2)}, Case{2, 1, join(single1, all2)}, Case{3, 0, pairs2},
                          Case{3, 1, all2}})
        EXPECT_EQ(AtnPlanRows(c.phase, c.sort, IField()), c.rows) << "phase " << c.phase << " sort " << c.sort;
    // Phase 2 plans two categories, yet without parties neither leaves a row behind.
    EXPECT_TRUE(AtnPlanRows(2, 0, {}).empty());
}

TEST(AtnRules, PairsAlternateTheirLookAndFollowTheStatusAndActiveRules)
{
    // Three pairs alternate kinds 0/1 and 2/3; a pair whose parties both have status 5 is none.
    std::vector<AtnParty> parties = {IParty(1), IParty(0), IParty(3), IParty(2), IParty(5), IParty(4)};
    // The third pair comes back to kinds 0 and 1, so neighbouring pairs differ in look.
    EXPECT_EQ(AtnPlanRows(1, 0, parties),
              (Rows{{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 0, 4}, {1, 1, 5}}));
    // With status 5 on both sides, parties 2 and 3 lose their pair and move behind the pairs as
    // kind 4. Parties 4 and 5 now take kinds 2 and 3, because the alternation counts the pairs
    // formed, not the positions in the list.
    parties[2].status = parties[3].status = 5;
    EXPECT_EQ(AtnPlanRows(1, 0, parties),
              (Rows{{1, 0, 0}, {1, 1, 1}, {1, 2, 4}, {1, 3, 5}, {1, 4, 2}, {1, 4, 3}}));
    // In category 1 an active party keeps its inactive opponent as its pair; an inactive party
    // without an active partner is left out.
    parties = {IParty(1, 0), IParty(0, 1), IParty(-1, 0)};
    // Party 1 is the active one, so it leads the pair and its inactive opponent 0 follows,
    // although 0 stands first in the list. Party 2 is inactive with no partner and gets no row.
    EXPECT_EQ(AtnPlanRows(1, 0, parties), (Rows{{1, 0, 1}, {1, 1, 0}}));
}

TEST(AtnRules, AnOpponentNamingNoPartyLeavesThePartyUnpaired)
{
    // Opponent 7 of three parties, a party naming itself, an index beyond the signed range.
    const std::vector<AtnParty> parties = {IParty(7), IParty(1), IParty(-5)};
    // Phase 3 with sort 0 would pair if it could. Index 7 lies past the three parties, party 1
    // names itself and -5 is negative without being the usual -1. Each must end as a kind 4 row,
    // without a read outside the list.
    EXPECT_EQ(AtnPlanRows(3, 0, parties), (Rows{{2, 4, 0}, {2, 4, 1}, {2, 4, 2}}));
}

TEST(AtnRules, DescriptionMonthTable)
{
    // The two month checks list the members in different orders, so an expected id belongs to the
    // member at the same position in its own list, not to the one at that position in the other
    // check.
    const AtnMonthTexts march = AtnDescriptionMonth(3);
    EXPECT_EQ((std::vector<uint32_t>{march.b, march.c, march.q, march.p, march.r}),
              (std::vector<uint32_t>{10660, 10666, 41564, 39732, 10690}));
    const AtnMonthTexts november = AtnDescriptionMonth(11);
    EXPECT_EQ((std::vector<uint32_t>{november.r, november.p, november.q, november.b, november.c}),
              (std::vector<uint32_t>{22084, 22072, 10678, 41160, 22078}));
    // 0 and 13 lie just outside the months 1 to 12. Both give one and the same text id in every
    // member, so a bad month still yields a usable entry.
    for (const unsigned month : {0u, 13u})
    {
        const AtnMonthTexts none = AtnDescriptionMonth(month);
        EXPECT_EQ((std::vector<uint32_t>{none.r, none.p, none.q, none.b, none.c}),
                  (std::vector<uint32_t>(5, 10666)));
    }
    // 2024-02-29 23:59:59 and 2024-03-01 00:00:00 UTC; 2026-12-31 12:00 UTC.
    EXPECT_EQ(AtnMonthOf(1709251199), 2u);
    // One second after the previous value. The pair pins the change of month to midnight UTC and
    // needs the leap day of 2024 counted: without it the earlier second would already fall in
    // March.
    EXPECT_EQ(AtnMonthOf(1709251200), 3u);
    EXPECT_EQ(AtnMonthOf(1798718400), 12u);
}

TEST(AtnRules, WordingsWithNeutralTextsForUnknownValues)
{
    EXPECT_EQ(AtnEntryLineText(0), 59856u);
    EXPECT_EQ(AtnEntryLineText(1), 61748u);
    EXPECT_EQ(AtnEntryLineText(2), ATN_TEXT_NONE);
    // Periods 2 and 3 share one wording. 6 is the first value past the known ones, and 0xFFFFFFFF
    // shows that a huge value also ends at the neutral text instead of indexing a table.
    const std::vector<std::pair<uint32_t, uint32_t>> periods = {{0, 59861}, {1, 59862}, {2, 73510}, {3, 73510},
                                                                {4, 73511}, {5, 59879}, {6, ATN_TEXT_NONE},
                                                                {0xFFFFFFFF, ATN_TEXT_NONE}};
    for (const auto& [period, text] : periods)
        EXPECT_EQ(AtnPeriodText(period), text) << period;
    // The ids do not rise with the status (5 gives 63121, 6 gives 63126, 9 gives 63123), so they
    // cannot be had by adding an offset. 0, 11 and 14 are values without a wording, 11 being a gap
    // between known ones.
    const std::vector<std::pair<uint32_t, uint32_t>> statuses = {
        {0, ATN_TEXT_NONE}, {1, 61760}, {4, 61763}, {5, 63121}, {6, 63126}, {9, 63123},
        {10, 63122},        {11, ATN_TEXT_NONE}, {12, 63125}, {13, 63247}, {14, ATN_TEXT_NONE}};
    for (const auto& [status, text] : statuses)
        EXPECT_EQ(AtnStatusText(status), text) << status;
    EXPECT_EQ(AtnHeadingText(0), 59860u);
    EXPECT_EQ(AtnHeadingText(5), 59860u);
    EXPECT_EQ(AtnHeadingText(1), 59858u);
    EXPECT_EQ(AtnHeadingText(3), 73505u);
    EXPECT_EQ(AtnSortTipText(0), 64052u);
    EXPECT_EQ(AtnSortTipText(1), 64054u);
    EXPECT_EQ(AtnSortTipText(2), ATN_TEXT_NONE);
    // For instance 2 the flag picks between two wordings; instance 0 with the flag set has a third
    // one.
    EXPECT_EQ(AtnInstanceText(0, true), 63454u);
    EXPECT_EQ(AtnInstanceText(2, true), 63060u);
    EXPECT_EQ(AtnInstanceText(2, false), 63059u);
    // The sort menu's icons: value 0 cells 2 and 3, value 1 cells 0 and 1.
    EXPECT_EQ(AtnSortIconCell(0, 5), 2u);
    // The second argument picks the cell within the value's pair: 5 gives the first of the two and
    // 4 the one after it.
    EXPECT_EQ(AtnSortIconCell(0, 4), 3u);
    EXPECT_EQ(AtnSortIconCell(1, 5), 0u);
    EXPECT_EQ(AtnSortIconCell(1, 4), 1u);
}

TEST(AtnRules, ColumnsFromBothSides)
{
    AtnColumn c[ATN_ROW_CHILDREN];
    // At width 600 the status column starts 104 from the right edge, and wins and rating follow
    // leftwards in steps of 82: 496, 414, 332. The name gets what is left between the sides: from
    // 46, 284 wide, it ends at 330, 2 short of the rating.
    AtnColumnsPlace(600, c);
    EXPECT_EQ(c[ATN_ROW_CHILD_POSITION].x, 4);
    EXPECT_EQ(c[ATN_ROW_CHILD_STATUS].x, 496);
    EXPECT_EQ(c[ATN_ROW_CHILD_WINS].x, 414);
    EXPECT_EQ(c[ATN_ROW_CHILD_RATING].x, 332);
    EXPECT_EQ(c[ATN_ROW_CHILD_NAME].x, 46);
    EXPECT_EQ(c[ATN_ROW_CHILD_NAME].width, 284);
}

TEST(AtnContext, RemembersInstancesUntilReset)
{
    AtnContextCreate();
    // 0 is the answer for a tournament without a remembered instance, which AtnChooseInstance
    // reads as no choice.
    EXPECT_EQ(AtnContextGetInstance(200), 0u);
    AtnContextSetInstance(200, 3);
    // A smaller id set after a larger one must leave the larger one's value alone, which the next
    // two checks confirm.
    AtnContextSetInstance(5, 2);
    EXPECT_EQ(AtnContextGetInstance(200), 3u);
    EXPECT_EQ(AtnContextGetInstance(5), 2u);
    AtnContextSetInstance(0xFFFFFFFF, 1); // no such tournament: nothing grows
    AtnContextReset();
    EXPECT_EQ(AtnContextGetInstance(200), 0u);
    AtnContextDestroy();
    EXPECT_FALSE(AtnContextExists());
    // Destroying a context that is already gone has to be harmless.
    AtnContextDestroy();
}

// ---- Window -----------------------------------------------------------------------------------

std::map<uint32_t, AtnTourn> s_tourns;
// The registered instance by tournament id. A missing entry means not registered and is reported
// as 0.
std::map<uint32_t, uint32_t> s_joined;
// Keyed by tournament id and instance, so a test that fills {7, 1} leaves the other instances of 7
// empty.
std::map<std::pair<uint32_t, uint32_t>, std::vector<AtnParty>> s_parties;
// The requests in the order the window made them; the tests read both their number and the last
// one.
std::vector<std::pair<uint32_t, uint32_t>> s_requests;
// Puts a record with id 0 in front of the enumeration and adds it to the count, so that the two
// agree.
bool s_listZeroId = false;

bool IFakeTournament(uint32_t id, AtnTourn* out)
{
    const auto it = s_tourns.find(id);
    if (it == s_tourns.end())
        return false;
    *out = it->second;
    return true;
}

uint32_t IFakeCount()
{
    return (uint32_t)s_tourns.size() + (s_listZeroId ? 1 : 0);
}

// The cursor holds the lowest id still to be looked at. With tournaments 3, 7 and 9 it goes to 4,
// 8 and 10, and the next call returns false. Records therefore come in id order, not by start
// time, and sorting them is left to the window.
bool IFakeEnumerate(uint32_t* cursor, AtnTourn* out)
{
    if (s_listZeroId && *cursor == 0)
    {
        *out = {};
        *cursor = 1;
        return true;
    }
    // The floor of 1 keeps id 0 out of the search; that record comes from the branch above or not
    // at all.
    const auto it = s_tourns.lower_bound(std::max(*cursor, 1u));
    if (it == s_tourns.end())
        return false;
    *out = it->second;
    *cursor = it->first + 1;
    return true;
}

uint32_t IFakeJoined(uint32_t id)
{
    // The count is checked first because operator[] would add an entry for an unknown id.
    return s_joined.count(id) ? s_joined[id] : 0;
}

uint32_t IFakePartyCount(uint32_t id, uint32_t instance)
{
    const auto it = s_parties.find({id, instance});
    return it == s_parties.end() ? 0 : (uint32_t)it->second.size();
}

bool IFakeParty(uint32_t id, uint32_t instance, uint32_t index, AtnParty* out)
{
    const auto it = s_parties.find({id, instance});
    if (it == s_parties.end() || index >= it->second.size())
        return false;
    *out = it->second[index];
    return true;
}

// Only records the request. No party list arrives in answer, so a test that needs an arrival
// broadcasts it itself.
void IFakeRequest(uint32_t id, uint32_t instance)
{
    s_requests.push_back({id, instance});
}

constexpr AtnSource kFakeSource = {IFakeTournament, IFakeCount,      IFakeEnumerate, IFakeJoined,
                                   IFakePartyCount, IFakeParty,       IFakeRequest};

// With period 2 and round 1 of 3 the tournament is in phase 2 by AtnPhase, so its party view shows
// two categories unless a test changes the period.
AtnTourn ITourn(uint32_t id, uint32_t start, uint32_t instances = 3)
{
    AtnTourn t = {};
    t.id = id;
    t.nameText = 1000 + id;
    t.description = ATN_TEXT_NONE;
    t.startTime = start;
    t.instanceCount = instances;
    t.period = 2;
    t.rounds = 3;
    t.round = 1;
    return t;
}

class AtnWindowTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // 7 and 9 start at the same time, and 3, the lowest id, starts last. The expected order 7,
        // 9, 3 thus needs the start time first and the id to settle the tie.
        s_tourns = {{7, ITourn(7, 5000)}, {3, ITourn(3, 9000)}, {9, ITourn(9, 5000)}};
        s_joined = {{9, 2}};
        s_parties.clear();
        s_requests.clear();
        s_listZeroId = false;
        AtnSourceSetForTests(&kFakeSource);
        AtnContextCreate();
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse order: context, source, then the base fixture. Passing null
        // takes the fake source off again, so it does not stay behind for later tests.
        AtnContextDestroy();
        AtnSourceSetForTests(nullptr);
        UiFixture::TearDown();
    }

    unsigned Open() { return At(AtnMainProc, {0, 0, 700, 600}); }

    static unsigned ListPage(unsigned w) { return FrameGetChild(w, ATN_CHILD_LIST_PAGE); }
    static unsigned PartyView(unsigned w) { return FrameGetChild(w, ATN_CHILD_PARTY_VIEW); }
    static unsigned Pane(unsigned w) { return FrameGetChild(ListPage(w), ATN_LIST_CHILD_PANE); }
    static unsigned Entries(unsigned w)
    {
        // The entries are children of the view's page frame, not of the view, so walks and lookups
        // by code have to start there.
        return CtlViewGetPageFrame(FrameGetChild(Pane(w), ATN_PANE_CHILD_LIST));
    }

    // The entries' codes in list order.
    static std::vector<uint32_t> Listed(unsigned w)
    {
        std::vector<uint32_t> codes;
        // An entry taken off the list can still be a child while it is being destroyed. Such
        // frames are skipped, or a tournament that has left would still be counted.
        const unsigned list = Entries(w);
        for (unsigned item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
            if (!FrameIsDestroying(item))
                codes.push_back(FrameGetChildCode(item));
        return codes;
    }

    // The mark counts by its existence as a child frame. An entry that is not in the list also
    // gives false.
    static bool Marked(unsigned w, uint32_t id)
    {
        const unsigned entry = CtlFrameListGetItemFrameId(Entries(w), id);
        return entry && FrameGetChild(entry, ATN_ENTRY_CHILD_MARK) != 0;
    }

    static bool PartiesUp(unsigned w) { return FrameIsShown(PartyView(w)) && !FrameIsShown(ListPage(w)); }

    // Passes the address of its own parameter, which is gone once the call returns, so the
    // receiver has to read the id while it handles the message.
    static void ShowTournament(unsigned w, uint32_t id) { FrameSendMsg(w, ATN_MSG_SHOW_PARTIES, (uintptr_t)&id, 0); }

    // The categories of the party list with their rows' kinds.
    static std::vector<std::pair<uint32_t, std::vector<uint32_t>>> Categories(unsigned w)
    {
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> out;
        const unsigned parties = FrameGetChild(PartyView(w), ATN_VIEW_CHILD_PARTIES);
        const unsigned list = CtlViewGetPageFrame(FrameGetChild(parties, ATN_PARTIES_CHILD_VIEW));
        for (unsigned c = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, c))
        {
            if (FrameIsDestroying(c))
                continue;
            // Each row adds a 1, so the size of this vector is what carries information, not its
            // values.
            std::vector<uint32_t> rows;
            const unsigned rowList = FrameGetChild(c, ATN_CATEGORY_CHILD_ROWS);
            for (unsigned r = FrameGetRelative(rowList, FRAME_REL_FIRST_CHILD, 0); r;
                 r = FrameGetRelative(rowList, FRAME_REL_NEXT_SIBLING, r))
                rows.push_back(1);
            out.push_back({FrameGetChildCode(c), rows});
        }
        return out;
    }
};

TEST_F(AtnWindowTest, TheListIsInStartTimeOrderWithMarksAndTheFirstSelected)
{
    s_listZeroId = true; // a record without id is left out
    const unsigned w = Open();
    Step();
    EXPECT_TRUE(FrameIsShown(ListPage(w)));
    EXPECT_FALSE(FrameIsShown(PartyView(w)));
    EXPECT_EQ(Listed(w), (std::vector<uint32_t>{7, 9, 3}));
    EXPECT_TRUE(Marked(w, 9));
    EXPECT_FALSE(Marked(w, 7));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(ListPage(w), ATN_LIST_CHILD_VIEW)));
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(Entries(w), &selected));
    EXPECT_EQ(selected, 7u);

    // A tournament leaves, a new one arrives between the others; the selection stays.
    s_tourns.erase(3);
    // Start time 6000 puts the new tournament behind 7 and 9 at 5000. By id alone it would come
    // first.
    s_tourns[4] = ITourn(4, 6000);
    s_joined[4] = 1;
    // The fake source announces nothing, so a changed map reaches the window through a broadcast.
    // The second message is sent only here, where a registration changes as well.
    FrameBroadcastMsg(0x10000160, 0, 0);
    FrameBroadcastMsg(0x10000116, 0, 0);
    Step();
    EXPECT_EQ(Listed(w), (std::vector<uint32_t>{7, 9, 4}));
    EXPECT_TRUE(Marked(w, 4));
    EXPECT_TRUE(CtlFrameListGetSelection(Entries(w), &selected));
    EXPECT_EQ(selected, 7u);
}

TEST_F(AtnWindowTest, TheSelectedTournamentGoneEmptiesTheDetail)
{
    const unsigned w = Open();
    Step();
    const unsigned detail = FrameGetChild(Pane(w), ATN_PANE_CHILD_DETAIL);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, ATN_DETAIL_CHILD_NAME)));
    // Erased without a broadcast, so the list still holds 7 and the detail is the one to find its
    // id unknown.
    s_tourns.erase(7);
    FrameSendMsg(detail, 84, 0, 0); // a refresh with the stale id
    Step();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(detail, ATN_DETAIL_CHILD_NAME)));
    FrameBroadcastMsg(0x10000160, 0, 0);
    Step();
    EXPECT_EQ(Listed(w), (std::vector<uint32_t>{9, 3}));
}

TEST_F(AtnWindowTest, ATournamentOpensOnTheRegisteredInstanceThenTheRememberedOne)
{
    const unsigned w = Open();
    Step();
    ShowTournament(w, 9);
    Step();
    ASSERT_TRUE(PartiesUp(w));
    // Opened by message rather than from the list, so there is no back button.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(PartyView(w), ATN_VIEW_CHILD_BACK)));
    // Comparing the whole list also proves that opening asked exactly once. Nothing is remembered
    // for 9 yet, so its registered instance 2 is used.
    EXPECT_EQ(s_requests, (std::vector<std::pair<uint32_t, uint32_t>>{{9, 2}}));
    // The player picks instance 3 (list index 2); opened again, the window remembers it.
    FrameNotifyParent(PartyView(w), 9, 3, 0);
    Step();
    EXPECT_EQ(s_requests.back(), (std::pair<uint32_t, uint32_t>{9, 3}));
    FrameNotifyParent(PartyView(w), 7, 0, 0); // back
    Step();
    EXPECT_FALSE(PartiesUp(w));
    ShowTournament(w, 9);
    Step();
    // The remembered 3 wins over the registered 2 after the view was left and opened again.
    EXPECT_EQ(s_requests.back(), (std::pair<uint32_t, uint32_t>{9, 3}));
    // The tournament lost instances: the registered one again.
    s_tourns[9].instanceCount = 2;
    // The remembered 3 is now beyond the two instances left, so the choice falls through to the
    // registered 2.
    ShowTournament(w, 9);
    Step();
    EXPECT_EQ(s_requests.back(), (std::pair<uint32_t, uint32_t>{9, 2}));
    // Never chosen and not registered: the first.
    ShowTournament(w, 7);
    Step();
    EXPECT_EQ(s_requests.back(), (std::pair<uint32_t, uint32_t>{7, 1}));
}

TEST_F(AtnWindowTest, ThePartyListIsAskedForEveryFiveSeconds)
{
    const unsigned w = Open();
    Step();
    // Eight seconds is longer than the refresh interval, so a timer running on the list page would
    // show up as a request.
    Steps(8, 1000);
    EXPECT_TRUE(s_requests.empty()); // the list page asks for nothing
    ShowTournament(w, 7);
    Step();
    ASSERT_EQ(s_requests.size(), 1u);
    // Opening asks at once. After 4 s nothing more is due; two seconds later the 5 s mark has
    // passed and the second request is there.
    Steps(4, 1000);
    EXPECT_EQ(s_requests.size(), 1u);
    Steps(2, 1000);
    EXPECT_EQ(s_requests.size(), 2u);
    // Another instance's list arriving restarts nothing.
    Steps(3, 1000);
    // Tournament 7 is shown on instance 1, and this names instance 2. It arrives about 9 s after
    // opening, with the third request due near 10 s. Had it restarted the interval, the request
    // would slip to about 14 s and the count at 11 s would still be 2.
    const uint32_t other[2] = {7, 2};
    FrameBroadcastMsg(0x10000161, (uintptr_t)other, 0);
    Steps(2, 1000);
    EXPECT_EQ(s_requests.size(), 3u);
}

TEST_F(AtnWindowTest, PartiesFillTheirCategoriesByPhase)
{
    s_parties[{7, 1}] = IField();
    const unsigned w = Open();
    Step();
    ShowTournament(w, 7); // phase 2: active parties in pairs, then all
    Step();
    auto cats = Categories(w);
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[0].first, 1u);
    // The inactive party of the five is missing from category 1 and present in category 2.
    EXPECT_EQ(cats[0].second.size(), 4u);
    EXPECT_EQ(cats[1].first, 2u);
    EXPECT_EQ(cats[1].second.size(), 5u);

    // Registration: one category without heading, the name column alone.
    s_tourns[7].period = 1;
    // Period 1 means phase 0, so the two categories give way to category 0, which lists the
    // inactive party too.
    FrameBroadcastMsg(0x10000160, 0, 0);
    Step();
    cats = Categories(w);
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_EQ(cats[0].first, 0u);
    EXPECT_EQ(cats[0].second.size(), 5u);

    // No parties: the text instead of the list.
    s_parties.clear();
    FrameBroadcastMsg(0x10000160, 0, 0);
    Step();
    const unsigned parties = FrameGetChild(PartyView(w), ATN_VIEW_CHILD_PARTIES);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(parties, ATN_PARTIES_CHILD_VIEW)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(parties, ATN_PARTIES_CHILD_EMPTY)));
}

TEST_F(AtnWindowTest, ACollapsedCategoryStaysCollapsedAcrossRebuilds)
{
    s_parties[{7, 1}] = IField();
    const unsigned w = Open();
    Step();
    ShowTournament(w, 7);
    Step();
    const unsigned parties = FrameGetChild(PartyView(w), ATN_VIEW_CHILD_PARTIES);
    // Looks the category up by its code on each use instead of keeping a frame id, since a rebuild
    // may replace the frame.
    auto category = [&](uint32_t code)
    { return CtlFrameListGetItemFrameId(CtlViewGetPageFrame(FrameGetChild(parties, ATN_PARTIES_CHILD_VIEW)), code); };
    // Closed (the preference is stored on the interface's clock).
    evtest::IRunInContext([&] { FrameNotifyParent(FrameGetChild(category(1), ATN_CATEGORY_CHILD_HEADER), 7, 0, 0); });
    Step();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(category(1), ATN_CATEGORY_CHILD_ROWS)));
    FrameBroadcastMsg(0x10000160, 0, 0);
    Step();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(category(1), ATN_CATEGORY_CHILD_ROWS)));
    // The collapsed state belongs to one category: closing 1 leaves 2 open.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(category(2), ATN_CATEGORY_CHILD_ROWS)));
}

TEST_F(AtnWindowTest, ATournamentGoneSendsTheWindowBackToTheList)
{
    const unsigned w = Open();
    Step();
    // Chosen from the list, then gone: back to the list.
    FrameNotifyParent(ListPage(w), 8, 9, 0);
    Step();
    ASSERT_TRUE(PartiesUp(w));
    FrameSendMsg(PartyView(w), 84, 1, 0); // the back button shown, as when chosen from the list
    s_tourns.erase(9);
    FrameBroadcastMsg(0x10000160, 0, 0);
    Step();
    EXPECT_FALSE(PartiesUp(w));
    EXPECT_EQ(Listed(w), (std::vector<uint32_t>{7, 3}));
    // A tournament unknown when asked for: the window stays on the list.
    ShowTournament(w, 42);
    // The source returns false for 42, so there is no tournament to show. The window must stay
    // alive as well as stay on the list.
    Step();
    EXPECT_FALSE(PartiesUp(w));
    EXPECT_TRUE(FrameIsValid(w));
}

TEST_F(AtnWindowTest, TheWindowAnswersWhetherItIsShown)
{
    uint32_t shown = 0;
    // Without a window nobody writes the answer, and shown keeps its 0. Its address travels with
    // the broadcast, so the variable has to live past the Step that follows.
    FrameBroadcastMsg(ATN_MSG_IS_SHOWN, 0, (uintptr_t)&shown);
    Step();
    EXPECT_EQ(shown, 0u);
    Open();
    Step();
    FrameBroadcastMsg(ATN_MSG_IS_SHOWN, 0, (uintptr_t)&shown);
    Step();
    EXPECT_EQ(shown, 1u);
}

} // namespace

namespace
{

TEST_F(AtnWindowTest, TheFirstRowOfAPairDrawsTheBandAndBracketOfBoth)
{
    // Two pairs and a single party give the kinds 0, 1, 2, 3 and 4 in category 1, as long as the
    // list is sorted by pairs.
    s_parties[{7, 1}] = {IParty(1), IParty(0), IParty(3), IParty(2), IParty(-1)};
    const unsigned w = Open();
    Step();
    ShowTournament(w, 7);
    Step();
    const unsigned parties = FrameGetChild(PartyView(w), ATN_VIEW_CHILD_PARTIES);
    const unsigned category =
        CtlFrameListGetItemFrameId(CtlViewGetPageFrame(FrameGetChild(parties, ATN_PARTIES_CHILD_VIEW)), 1);
    const unsigned rows = FrameGetChild(category, ATN_CATEGORY_CHILD_ROWS);
    std::vector<unsigned> row;
    for (unsigned r = FrameGetRelative(rows, FRAME_REL_FIRST_CHILD, 0); r; r = FrameGetRelative(rows, FRAME_REL_NEXT_SIBLING, r))
        row.push_back(r);
    ASSERT_EQ(row.size(), 5u);
    auto drawn = [&](unsigned r)
    {
        // Joins the lines of one redraw, so a search covers everything the row drew and a failure
        // prints it whole.
        std::string all;
        for (const std::string& line : Redraw(r))
            all += line + "\n";
        return all;
    };
    const std::string first = drawn(row[0]), second = drawn(row[1]), third = drawn(row[2]), single = drawn(row[4]);
    // The first row of each pair draws the band, and the two pairs differ in its opacity (40
    // against 20). The second row and the single party draw no solid area of their own.
    EXPECT_NE(first.find("#40FFFFFF"), std::string::npos) << first;
    EXPECT_NE(first.find("art:294240"), std::string::npos) << first;
    EXPECT_NE(third.find("#20FFFFFF"), std::string::npos) << third;
    EXPECT_EQ(second.find("solid"), std::string::npos) << second;
    EXPECT_EQ(single.find("solid"), std::string::npos) << single;
}

} // namespace

namespace
{

TEST_F(AtnWindowTest, TheSortMenuOffersBothWaysAndAChoiceRebuildsTheList)
{
    s_parties[{7, 1}] = {IParty(1), IParty(0), IParty(-1)};
    const unsigned w = Open();
    Step();
    ShowTournament(w, 7);
    Step();
    const unsigned parties = FrameGetChild(PartyView(w), ATN_VIEW_CHILD_PARTIES);
    auto rowsOfCategory1 = [&]
    {
        const unsigned category =
            CtlFrameListGetItemFrameId(CtlViewGetPageFrame(FrameGetChild(parties, ATN_PARTIES_CHILD_VIEW)), 1);
        unsigned n = 0;
        const unsigned rows = FrameGetChild(category, ATN_CATEGORY_CHILD_ROWS);
        // Rows on their way out after a rebuild are left out; otherwise old and new rows could be
        // counted together.
        for (unsigned r = FrameGetRelative(rows, FRAME_REL_FIRST_CHILD, 0); r; r = FrameGetRelative(rows, FRAME_REL_NEXT_SIBLING, r))
            n += FrameIsDestroying(r) ? 0 : 1;
        return n;
    };
    const unsigned menu = FrameGetChild(PartyView(w), ATN_VIEW_CHILD_SORT);
    evtest::IRunInContext([&] { FrameNotifyParent(menu, 8, ATN_SORT_SINGLE, 0); });
    Step();
    EXPECT_EQ(PrefGetValue(ATN_PREF_PARTY_SORT), (uint32_t)ATN_SORT_SINGLE);
    // Two paired parties and one single give three rows under either sort, so the count shows that
    // no row was lost or doubled, while the preference shows which sort was taken.
    EXPECT_EQ(rowsOfCategory1(), 3u);
    // Opened, the menu lists both ways with their icons.
    unsigned button = 0;
    FrameSendMsg(menu, UI_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
    ASSERT_NE(button, 0u);
    const Rect r = FrameGetOuterRect(button);
    // Opens the menu with a click in the middle of its button, as a player would, and the list
    // child is looked up after that.
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Step();
    const unsigned list = FrameGetChild(menu, UI_DROP_MENU_CHILD_LIST);
    ASSERT_NE(list, 0u);
    unsigned items = 0;
    for (unsigned i = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); i; i = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, i))
        ++items;
    EXPECT_EQ(items, 2u);
    evtest::IRunInContext([&] { FrameNotifyParent(menu, 8, ATN_SORT_PAIRS, 0); });
    Step();
    EXPECT_EQ(PrefGetValue(ATN_PREF_PARTY_SORT), (uint32_t)ATN_SORT_PAIRS);
    EXPECT_EQ(rowsOfCategory1(), 3u); // now a pair and the party without a match
}

} // namespace
