// The choice of the current file server among the known ones. Servers are grouped in three data
// centers; each keeps its servers in a list (round-robin order). A data center is settled once
// its servers have answered or had time to: any ready server, or (when it has two or more
// servers) two that are ready or whose connect started 3,001 to 9,999 ms ago. The best server is
// the ready one with the lowest ping (the earlier in its list, then the earlier data center, on
// a tie). A best server slower than 200 ms waits until every data center is settled; a current
// server is only replaced by one at least 50 ms faster.
//
// A pure function over a snapshot; the caller holds the server lock.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned FC_DATA_CENTERS = 3;

struct FcServerView
{
    unsigned dataCenter;   // 0-2
    bool ready;            // its info packet arrived on the current connection
    uint32_t pingMs;       // connect start to info packet
    uint32_t sinceAttemptMs; // since its last connect attempt or drop
};

// The server (an index into servers, which lists each data center's servers in list order) to
// make current, or -1 to leave things as they are. current is the current server's index or -1.
int FcChooseServer(const FcServerView* servers, unsigned count, int current);
