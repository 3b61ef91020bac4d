/*
 * Runs a table of server lists through FcChooseServer and compares the index it returns. While a
 * data center may still answer, a slow best server has to wait; a server in use is left only for a
 * clear gain. The rows share no state, so their order is free.
 */
#include "Net/FileCli/FcChoose.h"
#include "Tests/Support/TestSupport.h"

#include <vector>

namespace
{

struct Case
{
    const char* name;
    std::vector<FcServerView> servers;
    // Index into servers of the one in use, or -1 for none.
    int current;
    // Index to switch to; -1 means no change, both while it is too early to choose and when
    // current stays.
    int expected;
};

constexpr uint32_t FRESH = 100;     // connect just started, no answer yet
constexpr uint32_t ANSWERED = 5000; // connect long enough ago to count as answered

TEST(FcChooseServer, PicksTheFastestOnceTheDataCentersHaveAnswered)
{
    // In the tie between data centers 2 and 1 at 40 the answer is index 1: the data center's
    // number counts before the place in the list.
    const Case cases[] = {
        {"nothing ready", {{0, false, 0, FRESH}, {1, false, 0, FRESH}}, -1, -1},
        {"slow best waits for two unsettled data centers",
         {{0, true, 250, 0}, {1, false, 0, FRESH}, {1, false, 0, FRESH}, {2, false, 0, FRESH}, {2, false, 0, FRESH}},
         -1, -1},
        {"fast best does not wait",
         {{0, true, 150, 0}, {1, false, 0, FRESH}, {1, false, 0, FRESH}, {2, false, 0, FRESH}, {2, false, 0, FRESH}},
         -1, 0},
        {"slow best once every data center answered",
         {{0, true, 250, 0}, {1, false, 0, ANSWERED}, {1, false, 0, ANSWERED}, {2, false, 0, ANSWERED}}, -1, 0},
        {"a connect 10 s old no longer counts as answered",
         {{0, true, 250, 0}, {1, false, 0, 10000}, {1, false, 0, ANSWERED}, {2, true, 300, 0}}, -1, -1},
        {"an empty data center is settled", {{0, true, 250, 0}, {2, true, 260, 0}}, -1, 0},
        {"lowest ping across data centers", {{0, true, 90, 0}, {1, true, 40, 0}, {2, true, 60, 0}}, -1, 1},
        {"ties go to the earlier data center", {{2, true, 40, 0}, {1, true, 40, 0}}, -1, 1},
        {"ties in a list go to the earlier server", {{0, true, 40, 0}, {0, true, 40, 0}}, -1, 0},
        {"the best is already current", {{0, true, 40, 0}, {1, true, 90, 0}}, 0, -1},
        {"current 120 stays against 80", {{0, true, 120, 0}, {1, true, 80, 0}}, 0, -1},
        {"current 120 gives way to 70", {{0, true, 120, 0}, {1, true, 70, 0}}, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FcChooseServer(c.servers.data(), (unsigned)c.servers.size(), c.current), c.expected) << c.name;
}

} // namespace
