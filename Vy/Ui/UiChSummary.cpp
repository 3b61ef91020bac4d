// The character summary of the interface.
#include "Vy/Ui/UiChSummary.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Endian.h"
#include "Vy/Char/CharData.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCliSummary.h"

#include <cstring>

namespace
{

constexpr unsigned SUMMARY_APPEARANCE_ONLY_BYTES = 8;
constexpr unsigned SUMMARY_PROFESSION_SLOT = 3;
constexpr uint32_t SUMMARY_MISSION_NONE = 877;

void IResetLocation(UiChSummary* s)
{
    s->mission = 0;
    s->missionValue = UI_CH_SUMMARY_MISSION_VALUE;
    memset(s->hallId, 0, sizeof(s->hallId));
}

} // namespace

bool UiChSummaryDecode(UiChSummary* summary, unsigned bytes, const uint8_t* blob, bool* upgraded)
{
    if (upgraded)
        *upgraded = false;
    if (bytes == SUMMARY_APPEARANCE_ONLY_BYTES || (bytes == 1 && blob && blob[0] == 0))
    {
        summary->appearance = bytes == 1 ? 0 : LeLoad32(blob);
        IResetLocation(summary);
        return true;
    }
    MissionCliSummary r;
    int older = 0;
    if (!blob || !MissionCliSummaryUnpack(bytes, blob, &r, &older))
    {
        summary->appearance = 0;
        summary->chapter = 1;
        summary->level = 0;
        summary->profSecondary = 0;
        IResetLocation(summary);
        return false;
    }
    if (upgraded)
        *upgraded = older != 0;
    summary->appearance = r.w0;
    summary->chapter = r.bits0;
    summary->hallId[0] = r.w2;
    summary->hallId[1] = r.w3;
    summary->hallId[2] = r.w4;
    summary->hallId[3] = r.w5;
    summary->items.clear();
    for (unsigned i = 0; i < r.count; ++i)
        summary->items.push_back({r.entryA[i], r.entryB[i], r.entryC[i]});
    summary->level = r.bits4;
    summary->mission = r.head2;
    summary->missionValue = r.head4;
    summary->isPvp = r.bit9;
    summary->profSecondary = r.bits10;
    summary->visFlag3 = r.bit14;
    summary->badge0 = r.bit15;
    summary->badge1 = r.bit16;
    return true;
}

bool UiChSummaryGetItem(const UiChSummary& summary, unsigned index, uint32_t* compositeId, uint32_t* color,
                        uint32_t* flags)
{
    const bool has = index < summary.items.size();
    *compositeId = has ? summary.items[index].compositeId : 0;
    *color = has ? summary.items[index].color : 0;
    *flags = has ? summary.items[index].flags : 0;
    return has;
}

uint32_t UiChSummaryGetProfession(const UiChSummary& summary)
{
    return CharDataAppearanceGet(SUMMARY_PROFESSION_SLOT, summary.appearance);
}

bool UiChSummaryHasHallId(const UiChSummary& summary)
{
    return summary.hallId[0] || summary.hallId[1] || summary.hallId[2] || summary.hallId[3];
}

bool UiChSummaryUpdate(UiChSummary* summary, const UiChSummaryState& state)
{
    const unsigned count = state.itemCount < UI_CH_SUMMARY_ITEMS ? state.itemCount : UI_CH_SUMMARY_ITEMS;
    // The chapter is compared in the form it is stored in, so a PvP character of chapter 1 is not
    // sent again on every update.
    const uint32_t chapter = state.isPvp && state.chapter == 1 ? 0 : state.chapter;
    bool same = state.isPvp == summary->isPvp && state.appearance == summary->appearance &&
                state.level == summary->level && chapter == summary->chapter &&
                state.profSecondary == summary->profSecondary && state.badge0 == summary->badge0 &&
                state.badge1 == summary->badge1 && count == summary->items.size();
    if (same && state.location)
        same = !memcmp(state.hallId, summary->hallId, sizeof(summary->hallId)) && state.mission == summary->mission &&
               state.missionValue == summary->missionValue;
    for (unsigned i = 0; same && i < count; ++i)
        same = state.items[i].compositeId == summary->items[i].compositeId &&
               state.items[i].color == summary->items[i].color && state.items[i].flags == summary->items[i].flags;
    if (same)
        return false;
    if (state.location)
    {
        const ConstMissionClientData* data =
            state.mission < SUMMARY_MISSION_NONE ? ConstMissionGetClientData(state.mission) : nullptr;
        if (!data || !(data->flags & MISSION_FLAG_VIEW))
        {
            memcpy(summary->hallId, state.hallId, sizeof(summary->hallId));
            summary->mission = state.mission;
            summary->missionValue = state.missionValue;
        }
    }
    summary->appearance = state.appearance;
    summary->level = state.level;
    summary->profSecondary = state.profSecondary;
    summary->visFlag3 = state.visFlag3;
    summary->badge0 = state.badge0;
    summary->badge1 = state.badge1;
    summary->isPvp = state.isPvp;
    summary->chapter = chapter;
    summary->items.assign(state.items, state.items + count);
    return true;
}

std::vector<uint8_t> UiChSummaryPack(const UiChSummary& summary)
{
    MissionCliSummary r = {};
    r.w0 = summary.appearance;
    r.bits0 = summary.chapter;
    r.w2 = summary.hallId[0];
    r.w3 = summary.hallId[1];
    r.w4 = summary.hallId[2];
    r.w5 = summary.hallId[3];
    r.count = summary.items.size() < UI_CH_SUMMARY_ITEMS ? (uint32_t)summary.items.size() : UI_CH_SUMMARY_ITEMS;
    for (unsigned i = 0; i < r.count; ++i)
    {
        r.entryA[i] = summary.items[i].compositeId;
        r.entryB[i] = summary.items[i].color;
        r.entryC[i] = summary.items[i].flags;
    }
    r.bits4 = summary.level;
    r.head2 = summary.mission;
    r.head4 = summary.missionValue;
    r.bit9 = summary.isPvp;
    r.bits10 = summary.profSecondary;
    r.bit14 = summary.visFlag3;
    r.bit15 = summary.badge0;
    r.bit16 = summary.badge1;
    TArray<uint8_t> out;
    MissionCliSummaryPack(&r, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}
