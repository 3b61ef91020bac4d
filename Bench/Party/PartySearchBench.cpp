// PartySearchSort: 500 party search listings in one category of the listings page; 500 request
// changes (asked, answered, ended, in turn over listings picked by a fixed generator) each
// re-file one row through the page, its category and the category's frame list; theirs keeps
// the same 500 records {request flags, order key} in a vector and re-sorts all of them with
// std::stable_sort and the same comparator after each change. Both sides must end in the same
// order; the run stops when they do not.
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Vy/Ui/Party/PtFakeSearch.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"
#include "Base/Rtl/Handle.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Party/PtSearch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr uint32_t LISTINGS = 500, UPDATES = 500;

unsigned IAcceptAll(uint32_t, uint32_t, const void*)
{
    return 0;
}

struct IRecord
{
    uint32_t id, requests, key;
};

struct IUpdate
{
    uint32_t msg, id;
};

std::vector<IUpdate> IUpdates()
{
    TestRng rng(0x5EA2C4);
    std::vector<IUpdate> updates;
    const uint32_t kinds[3] = {PT_MSG_SEARCH_REQUEST_IN, PT_MSG_SEARCH_REQUEST_OUT, PT_MSG_SEARCH_REQUEST_GONE};
    for (uint32_t i = 0; i < UPDATES; ++i)
        updates.push_back({kinds[rng.Next() % 3], 1 + rng.Next() % LISTINGS});
    return updates;
}

uint32_t IApply(uint32_t requests, uint32_t msg)
{
    return msg == PT_MSG_SEARCH_REQUEST_IN ? requests | PT_REQUEST_FROM
           : msg == PT_MSG_SEARCH_REQUEST_OUT ? requests | PT_REQUEST_TO
                                              : 0;
}

std::vector<uint32_t> IRowOrder(unsigned page)
{
    const unsigned categories = CtlViewGetPageFrame(FrameGetChild(page, PT_SEARCH_LIST_CHILD_VIEW));
    const unsigned list = FrameGetChild(CtlFrameListGetItemFrameId(categories, 1), PT_SEARCH_CAT_CHILD_LIST);
    std::vector<uint32_t> order;
    for (unsigned row = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); row;
         row = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, row))
        order.push_back(FrameGetChildCode(row));
    return order;
}

void PartySearchSort(benchmark::State& state)
{
    PrefResetForTests();
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, IAcceptAll);
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    FrameInitializeForTests(1920, 1080);
    pttest::ISearchReset();
    std::vector<IRecord> records;
    for (uint32_t id = 1; id <= LISTINGS; ++id)
    {
        const uint32_t key = id * 7919 % 1009; // distinct, out of order
        pttest::s_listings[id] = pttest::IListing(id, 1, key);
        records.push_back({id, 0, key});
    }
    const unsigned page = FrameCreate(0, 0, 1, PtSearchPartyListProc, 0, nullptr);
    FrameSetRect(page, {0, 0}, {700, 600});
    FrameLayoutPass();
    const std::vector<IUpdate> updates = IUpdates();
    const auto before = [](const IRecord& a, const IRecord& b)
    { return PtSearchRowBefore(PtSearchRequestRank(b.requests), b.key, PtSearchRequestRank(a.requests), a.key); };
    BenchInterleaved(
        state, UPDATES, BenchUnit::ITEMS,
        [&]
        {
            for (const IUpdate& u : updates)
            {
                const uintptr_t payload[1] = {u.id};
                FrameSendMsg(page, u.msg, (uintptr_t)payload, 0);
            }
        },
        [&]
        {
            for (const IUpdate& u : updates)
            {
                for (IRecord& r : records)
                    if (r.id == u.id)
                    {
                        r.requests = IApply(r.requests, u.msg);
                        break;
                    }
                std::stable_sort(records.begin(), records.end(), before);
            }
            benchmark::DoNotOptimize(records.data());
        });
    std::vector<uint32_t> theirs;
    for (const IRecord& r : records)
        theirs.push_back(r.id);
    if (IRowOrder(page) != theirs)
        state.SkipWithError("the listings page and the sorted records disagree");
    FrameDestroy(page);
    FrameLayoutPass();
    FrameShutdown();
    PtSearchWorldSetForTests(nullptr);
    PtWorldSetForTests(nullptr);
    HandleClose(device);
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
}

} // namespace

BENCHMARK(PartySearchSort)->Name("PartySearchSort")->UseManualTime()->Unit(benchmark::kMillisecond);
