// The district-count cache: how many districts of each language (0-10) a map has, asked of the
// authentication server per {map, district group} and kept for a short time, so that the
// district selector, which offers district numbers 1 to that count, does not ask on every redraw.
//
// A request goes out when the record has no request on the way and its last answer (or failure)
// is at least 31 s old; a record that was never answered is asked at once. A failed answer ends
// the pending request, so the next request after 31 s asks again. Each successful answer
// broadcasts UI_MSG_DISTRICT_COUNTS {map, group}. When a game is left, records without an answer
// in the last 301 s go (DistrictCountsPurge); a new account empties the cache (DistrictCountsReset).
//
// The cache lives with the UI context (created and destroyed with it). Using it outside that is
// a programming error (assertion), as is a language above 10 or a Get for a map never requested.
// Interface thread; answers arrive as the network client's posted events (EVENT_POST, code 27).
#pragma once

#include "Base/Rtl/Types.h"

struct EventHandlerHdr;

constexpr uint32_t UI_MSG_DISTRICT_COUNTS = 0x10000173;
constexpr unsigned DISTRICT_COUNT_LANGUAGES = 11;
constexpr uint32_t DISTRICT_COUNTS_FRESH_MS = 31000;
constexpr uint32_t DISTRICT_COUNTS_PURGE_MS = 300999;

enum DistrictCountsStatus : unsigned
{
    DISTRICT_COUNTS_NONE = 0,  // never requested
    DISTRICT_COUNTS_FRESH = 1, // on the way, or answered within 31 s
    DISTRICT_COUNTS_STALE = 2, // answered longer ago
};

// What the cache asks of the authentication client; tests give their own.
struct DistrictCountsNet
{
    int (*isLoggedIn)();
    void (*relogin)(); // with the saved portal credentials
    void (*query)(uint32_t regionFlag, uint32_t map, uint32_t group);
};
// Null: the authentication client's own.
void DistrictCountsSetNet(const DistrictCountsNet* net);

void DistrictCountsCreate();
void DistrictCountsDestroy();
void DistrictCountsReset();
void DistrictCountsPurge();
bool DistrictCountsExists();

void DistrictCountsRequest(uint32_t map, uint32_t group);
DistrictCountsStatus DistrictCountsGetStatus(uint32_t map, uint32_t group);
uint32_t DistrictCountsGet(uint32_t map, uint32_t group, unsigned language);

// The EVENT_POST handler the cache registers; code 27 carries {error, region flag, map, group,
// total, counts[11]}.
void DistrictCountsOnNetEvent(const EventHandlerHdr* hdr, const void* data);
