// The choice of the current file server.
#include "Net/FileCli/FcChoose.h"

#include "Base/Rtl/Err.h"

namespace
{

constexpr uint32_t FC_SLOW_PING_MS = 200;    // a best server this slow waits for every data center
constexpr uint32_t FC_SWITCH_MARGIN_MS = 50; // a current server gives way only to one this much faster
constexpr uint32_t FC_ANSWER_MIN_MS = 3001;  // a connect this old without an answer counts as answered ...
constexpr uint32_t FC_ANSWER_MAX_MS = 9999;  // ... until it is this old

} // namespace

int FcChooseServer(const FcServerView* servers, unsigned count, int current)
{
    int best = -1;
    bool allSettled = true;
    for (unsigned dc = 0; dc < FC_DATA_CENTERS; ++dc)
    {
        unsigned n = 0, r = 0, l = 0;
        int dcBest = -1;
        for (unsigned i = 0; i < count; ++i)
        {
            const FcServerView& server = servers[i];
            ASSERT(server.dataCenter < FC_DATA_CENTERS);
            if (server.dataCenter != dc)
                continue;
            ++n;
            if (server.ready)
            {
                ++r;
                if (dcBest < 0 || server.pingMs < servers[dcBest].pingMs)
                    dcBest = (int)i;
            }
            else if (server.sinceAttemptMs >= FC_ANSWER_MIN_MS && server.sinceAttemptMs <= FC_ANSWER_MAX_MS)
                ++l;
        }
        l += r;
        const bool settled = r >= (n < 1 ? n : 1) || l >= (n < 2 ? n : 2);
        allSettled = allSettled && settled;
        if (dcBest >= 0 && (best < 0 || servers[dcBest].pingMs < servers[best].pingMs))
            best = dcBest;
    }
    if (best < 0 || best == current)
        return -1;
    if (servers[best].pingMs >= FC_SLOW_PING_MS && !allSettled)
        return -1;
    if (current >= 0 && servers[current].pingMs < servers[best].pingMs + FC_SWITCH_MARGIN_MS)
        return -1;
    return best;
}
