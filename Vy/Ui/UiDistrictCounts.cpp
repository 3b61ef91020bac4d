// The district-count cache.
#include "Vy/Ui/UiDistrictCounts.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Const/ConstMission.h"

#include <cstring>

namespace
{

constexpr uint32_t NET_EVENT_DISTRICT_COUNTS = 27;

struct IQueryRecord
{
    uint32_t map;
    uint32_t group;
    uint32_t counts[DISTRICT_COUNT_LANGUAGES];
    bool received;    // a successful answer arrived
    bool pending;     // a request is on the way
    bool answered;    // answerMs holds the time of the last answer or failure
    uint32_t answerMs;
};

// The answer as the network client posts it.
struct IAnswer
{
    uint32_t error;
    uint32_t regionFlag;
    uint32_t map;
    uint32_t group;
    uint32_t total;
    uint32_t counts[DISTRICT_COUNT_LANGUAGES];
};
static_assert(sizeof(IAnswer) == 64);

struct IContext
{
    TArray<IQueryRecord> records{8};
};

IContext* s_context;
bool s_handlerRegistered; // only on a property context with an event context
const DistrictCountsNet* s_net;

void IRelogin()
{
    NetGameClientPortalLogin(nullptr, nullptr, nullptr);
}

constexpr DistrictCountsNet NET_CLIENT = {NetGameClientIsLoggedIn, IRelogin,
                                          NetGameClientQueryDistricts};

const DistrictCountsNet& INet()
{
    return s_net ? *s_net : NET_CLIENT;
}

IContext& IGet()
{
    ASSERT_TEXT(s_context, "DistrictCounts::s_context");
    return *s_context;
}

IQueryRecord* IFind(uint32_t map, uint32_t group)
{
    TArray<IQueryRecord>& records = IGet().records;
    for (unsigned i = 0; i < records.Count(); ++i)
        if (records[i].map == map && records[i].group == group)
            return &records[i];
    return nullptr;
}

// Maps of these types are asked for with the region flag set.
uint32_t IRegionFlag(uint32_t map)
{
    const ConstMissionClientData* data = map < MISSIONS ? ConstMissionGetClientData(map) : nullptr;
    if (!data)
        return 0;
    return data->mapType == 2 || data->mapType == 14 || data->mapType == 18;
}

} // namespace

void DistrictCountsSetNet(const DistrictCountsNet* net)
{
    s_net = net;
}

void DistrictCountsCreate()
{
    ASSERT_TEXT(!s_context, "!DistrictCounts::s_context");
    s_context = new IContext;
    s_handlerRegistered = PropContextGet() && PropGetSlot(PROP_SLOT_EVENT);
    if (s_handlerRegistered)
        EventRegisterHandler(EVENT_POST, DistrictCountsOnNetEvent, 0);
}

void DistrictCountsDestroy()
{
    ASSERT_TEXT(s_context, "DistrictCounts::s_context");
    if (s_handlerRegistered)
        EventUnregisterHandler(EVENT_POST, DistrictCountsOnNetEvent);
    s_handlerRegistered = false;
    delete s_context;
    s_context = nullptr;
}

bool DistrictCountsExists()
{
    return s_context != nullptr;
}

void DistrictCountsReset()
{
    IGet().records.Clear();
}

void DistrictCountsPurge()
{
    TArray<IQueryRecord>& records = IGet().records;
    if (!records.Count())
        return;
    const uint32_t now = TimeGetMs();
    for (unsigned i = records.Count(); i-- > 0;)
    {
        const IQueryRecord& r = records[i];
        // A record never answered counts as older than any.
        if (!r.answered || now - r.answerMs > DISTRICT_COUNTS_PURGE_MS)
            records.DeleteOrdered(i);
    }
}

void DistrictCountsRequest(uint32_t map, uint32_t group)
{
    IQueryRecord* record = IFind(map, group);
    if (!record)
    {
        IQueryRecord fresh{};
        fresh.map = map;
        fresh.group = group;
        IGet().records.Add(fresh);
        record = IFind(map, group);
    }
    if (record->pending)
        return;
    // Only an answer starts the 31 s wait: a record never answered is asked at once.
    if (record->answered && TimeGetMs() - record->answerMs < DISTRICT_COUNTS_FRESH_MS)
        return;
    const DistrictCountsNet& net = INet();
    if (!net.isLoggedIn())
        net.relogin();
    net.query(IRegionFlag(map), map, group);
    record->pending = true;
}

DistrictCountsStatus DistrictCountsGetStatus(uint32_t map, uint32_t group)
{
    const IQueryRecord* record = IFind(map, group);
    if (!record)
        return DISTRICT_COUNTS_NONE;
    if (!record->received || TimeGetMs() - record->answerMs < DISTRICT_COUNTS_FRESH_MS)
        return DISTRICT_COUNTS_FRESH;
    return DISTRICT_COUNTS_STALE;
}

uint32_t DistrictCountsGet(uint32_t map, uint32_t group, unsigned language)
{
    const IQueryRecord* record = IFind(map, group);
    ASSERT_TEXT(record, "queryRecord");
    ASSERT_TEXT(language < DISTRICT_COUNT_LANGUAGES,
                "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    return record->counts[language];
}

void DistrictCountsOnNetEvent(const EventHandlerHdr* hdr, const void* data)
{
    if (!s_context || hdr->bytes < sizeof(EventPostMsg))
        return;
    EventPostMsg post;
    memcpy(&post, data, sizeof(post));
    if (post.code != NET_EVENT_DISTRICT_COUNTS)
        return;
    if (post.bytes < sizeof(IAnswer) || hdr->bytes - sizeof(EventPostMsg) < sizeof(IAnswer))
    {
        LogMsg(LOG_ERROR, "District counts: an answer of %u bytes is too short", post.bytes);
        return;
    }
    IAnswer answer;
    memcpy(&answer, (const uint8_t*)data + sizeof(EventPostMsg), sizeof(answer));
    IQueryRecord* record = IFind(answer.map, answer.group);
    if (!record)
        return; // purged or reset while the request was on the way
    record->pending = false;
    record->answered = true;
    record->answerMs = TimeGetMs();
    if (answer.error)
    {
        // The record may be asked again once the wait is over, not only after the purge.
        LogMsg(LOG_ERROR, "District counts: map %u group %u failed with %u", answer.map,
               answer.group, answer.error);
        return;
    }
    memcpy(record->counts, answer.counts, sizeof(record->counts));
    record->received = true;
    const uint32_t args[2] = {answer.map, answer.group};
    FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, (uintptr_t)args, 0);
}
