// The district-count cache on a stepped clock with a stand-in authentication client, fed the
// answers the network client posts; and the account unlock kinds with a stand-in counter.
#include "Vy/Ui/UiAccountUnlock.h"
#include "Vy/Ui/UiDistrictCounts.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Const/ConstStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

struct IQuery
{
    uint32_t regionFlag, map, group;
};

// Shared by the fake client, the recording frame and the tests. SetUp resets them, so counts never
// carry over from one test to the next.
std::vector<IQuery> s_queries;
std::vector<std::pair<uint32_t, uint32_t>> s_broadcasts;
int s_loggedIn;
int s_relogins;

// The lambdas capture nothing and reach the file's statics directly. In order they report the
// login state, count a relogin and log a query. No answer comes back by itself; a test delivers it
// with Answer.
const DistrictCountsNet FAKE_NET = {
    [] { return s_loggedIn; },
    [] { ++s_relogins; },
    [](uint32_t regionFlag, uint32_t map, uint32_t group) {
        s_queries.push_back({regionFlag, map, group});
    },
};

uintptr_t IRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_DISTRICT_COUNTS)
    {
        // wparam points to two words, map then group. They are copied out here, so the tests can
        // compare them after the send has returned.
        const uint32_t* args = (const uint32_t*)wparam;
        s_broadcasts.push_back({args[0], args[1]});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class DistrictCountsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_queries.clear();
        s_broadcasts.clear();
        s_loggedIn = 1;
        s_relogins = 0;
        // The context has to be current before the clock calls, and the clock has to run before
        // the cache is created, because the cache's ages are measured on it. From then on time
        // moves only through TimeContextAdvance.
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClock();
        TimeContextStart(TIME_FILETIME_2001, 1000);
        FrameInitializeForTests(640, 480);
        // Registering the frame is what brings the broadcast to IRecorder; the cache knows nothing
        // of this frame.
        FrameRegisterMsg(FrameCreate(0, 0, 1, IRecorder, 0, nullptr), UI_MSG_DISTRICT_COUNTS);
        DistrictCountsSetNet(&FAKE_NET);
        DistrictCountsCreate();
    }

    void TearDown() override
    {
        // Taken down in reverse: the cache goes while its client, the frames and the clock still
        // exist, and the property context goes last.
        DistrictCountsDestroy();
        DistrictCountsSetNet(nullptr);
        FrameShutdown();
        TimeUseOsClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    // The network client's posted answer: {error, region flag, map, group, total, counts[11]}.
    static void Answer(uint32_t map, uint32_t group, uint32_t error,
                       std::vector<uint32_t> counts = {}, unsigned bytes = 64)
    {
        // Three leading words, the third holding the payload size in bytes, then the payload from
        // the error on. A full payload is 5 words and 11 counts, 16 words or 64 bytes, so the
        // whole message has 19 words.
        std::vector<uint32_t> words = {27, 0, bytes, error, 0, map, group, 0};
        // Pads missing languages with zero: {4, 0, 2} becomes those three counts and eight zeros.
        counts.resize(DISTRICT_COUNT_LANGUAGES);
        words.insert(words.end(), counts.begin(), counts.end());
        // Cuts the message to the stated size, so size and data agree even for a short answer: 40
        // bytes leave 13 words, with only five of the counts.
        words.resize(3 + bytes / 4);
        EventHandlerHdr hdr = {0, EVENT_POST, (uint32_t)(words.size() * 4), nullptr, nullptr};
        DistrictCountsOnNetEvent(&hdr, words.data());
    }

    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(DistrictCountsTest, RequestsWithin31SecondsOfAnAnswerSendOneTransaction)
{
    EXPECT_EQ(DistrictCountsGetStatus(10, 0), DISTRICT_COUNTS_NONE);
    DistrictCountsRequest(10, 0);
    DistrictCountsRequest(10, 0); // still on the way
    ASSERT_EQ(s_queries.size(), 1u);
    EXPECT_EQ(s_queries[0].map, 10u);
    EXPECT_EQ(s_queries[0].group, 0u);
    // A record whose first request is still pending already reads as fresh, which is also why the
    // second request above sent nothing.
    EXPECT_EQ(DistrictCountsGetStatus(10, 0), DISTRICT_COUNTS_FRESH);

    TimeContextAdvance(500);
    Answer(10, 0, 0, {4, 0, 2});
    EXPECT_EQ(DistrictCountsGet(10, 0, 0), 4u);
    EXPECT_EQ(DistrictCountsGet(10, 0, 2), 2u);
    EXPECT_EQ(s_broadcasts, (std::vector<std::pair<uint32_t, uint32_t>>{{10, 0}}));

    // The wait runs from the answer, not from the request: 30999 ms after it the record is still
    // fresh, and the 1 ms added further down makes it stale at exactly 31000.
    TimeContextAdvance(30999);
    DistrictCountsRequest(10, 0);
    EXPECT_EQ(s_queries.size(), 1u);
    EXPECT_EQ(DistrictCountsGetStatus(10, 0), DISTRICT_COUNTS_FRESH);
    // Another group of the same map is a record of its own.
    DistrictCountsRequest(10, 1);
    EXPECT_EQ(s_queries.size(), 2u);

    TimeContextAdvance(1);
    EXPECT_EQ(DistrictCountsGetStatus(10, 0), DISTRICT_COUNTS_STALE);
    DistrictCountsRequest(10, 0);
    EXPECT_EQ(s_queries.size(), 3u);
    // The old counts stay readable while the new request is on the way.
    EXPECT_EQ(DistrictCountsGet(10, 0, 0), 4u);
}

// An error answer broadcasts nothing and leaves the counts at 0, yet it starts the same wait as a
// good one, so a failing server is not asked again at once.
TEST_F(DistrictCountsTest, AFailedAnswerEndsThePendingRequest)
{
    DistrictCountsRequest(20, 3);
    Answer(20, 3, 7);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(DistrictCountsGetStatus(20, 3), DISTRICT_COUNTS_FRESH);
    EXPECT_EQ(DistrictCountsGet(20, 3, 0), 0u);
    DistrictCountsRequest(20, 3);
    EXPECT_EQ(s_queries.size(), 1u);
    // Asked again after the usual wait, long before the 300 s purge.
    TimeContextAdvance(DISTRICT_COUNTS_FRESH_MS);
    DistrictCountsRequest(20, 3);
    EXPECT_EQ(s_queries.size(), 2u);
}

TEST_F(DistrictCountsTest, ServerAnswersThatFitNoRequestAreDropped)
{
    DistrictCountsRequest(30, 0);
    Answer(31, 0, 0, {9});    // never asked
    // The count 9 does fit into the 40 bytes, but the answer is dropped whole: count 0 stays 0 and
    // nothing is broadcast.
    Answer(30, 0, 0, {9}, 40); // cut short
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(DistrictCountsGet(30, 0, 0), 0u);
    EXPECT_EQ(DistrictCountsGetStatus(31, 0), DISTRICT_COUNTS_NONE);
}

TEST_F(DistrictCountsTest, PurgeDropsRecordsWithoutARecentAnswer)
{
    DistrictCountsRequest(1, 0);
    DistrictCountsRequest(2, 0);
    DistrictCountsRequest(3, 0); // never answered
    Answer(1, 0, 0, {1});
    TimeContextAdvance(1000);
    Answer(2, 0, 0, {2});
    // Record 1 is now exactly DISTRICT_COUNTS_PURGE_MS old and survives, since only a greater age
    // is purged. Record 3 is dropped at the same moment because it has no answer at all.
    TimeContextAdvance(DISTRICT_COUNTS_PURGE_MS - 1000);
    DistrictCountsPurge();
    EXPECT_EQ(DistrictCountsGetStatus(1, 0), DISTRICT_COUNTS_STALE);
    EXPECT_EQ(DistrictCountsGetStatus(3, 0), DISTRICT_COUNTS_NONE);
    // One more millisecond takes record 1 over the limit. Record 2 was answered 1000 ms later, so
    // it is 999 ms short of it and stays.
    TimeContextAdvance(1);
    DistrictCountsPurge();
    EXPECT_EQ(DistrictCountsGetStatus(1, 0), DISTRICT_COUNTS_NONE);
    EXPECT_EQ(DistrictCountsGetStatus(2, 0), DISTRICT_COUNTS_STALE);

    DistrictCountsReset();
    EXPECT_EQ(DistrictCountsGetStatus(2, 0), DISTRICT_COUNTS_NONE);
}

TEST_F(DistrictCountsTest, WithoutALoginTheSavedCredentialsLogInFirst)
{
    s_loggedIn = 0;
    DistrictCountsRequest(5, 0);
    EXPECT_EQ(s_relogins, 1);
    // The query goes out in the same call, right after the relogin, although the fake still
    // reports no login.
    EXPECT_EQ(s_queries.size(), 1u);
}

TEST(UiAccountUnlock, KindsAndTheFeaturesThatCountThem)
{
    // Each feature counts as 100 times its number, so a sum shows which features went in: kind 3
    // gives 200 + 4400 from features 2 and 44, kind 4 gives 300 + 4500 from 3 and 45.
    UiAccountSetFeatureCounter([](unsigned feature) { return feature * 100; });
    struct Row
    {
        unsigned kind, nameFeature, unused;
    };
    // Kinds 3 and 4 count two features.
    for (const Row& row : {Row{0, 5, 500}, Row{1, 36, 3600}, Row{2, 4, 400}, Row{3, 2, 4600},
                           Row{4, 3, 4800}})
    {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(UiAccountUnlockGetNameTextId(row.kind), ConstAccountGetFeatureName(row.nameFeature));
        EXPECT_EQ(UiAccountFeatureGetUnusedCount(row.kind), row.unused);
    }
    // Without a counter the count is 0. Clearing it also keeps the lambda from staying installed
    // after this test.
    UiAccountSetFeatureCounter(nullptr);
    EXPECT_EQ(UiAccountFeatureGetUnusedCount(3), 0u);

    // The way back from feature to kind: both features of a pair lead to the same kind, and 0, 1
    // and 37, which belong to none of the kinds 0 to 4, give 5.
    const unsigned features[][2] = {{2, 3}, {44, 3}, {3, 4}, {45, 4}, {4, 2}, {5, 0},
                                    {36, 1}, {0, 5}, {1, 5}, {37, 5}};
    for (const auto& [feature, kind] : features)
        EXPECT_EQ(UiAccountUnlockKindFromFeature(feature), kind) << feature;
}
