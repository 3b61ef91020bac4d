// libFuzzer target of what character selection reads from the server: character records (name,
// summary blob and its byte count) and the saved slot order. Byte 0 is the number of records (0-15)
// and byte 1 the saved order's length; then the order's bytes; then each record: a 20-character
// name (40 bytes), a byte count (1 byte, any value, so counts beyond the blob's 64 bytes come too)
// and 64 summary bytes, as far as the input reaches. Each summary is decoded as the selection, the
// info panel and the card selector decode it; a decoded summary packs to a blob that decodes to
// the same fields; the info panel's texts and the card's art are chosen for it. The list is sorted
// by name and PvP first (the comparator must be a consistent order) and the saved order applied:
// every entry gets a distinct position below the list's length, and the order saved from it applies
// again unchanged. Nothing may read out of bounds, assert, leak or hang.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Vy/Ui/Pregame/UiChCardSelector.h"
#include "Vy/Ui/Pregame/UiChInfo.h"
#include "Vy/Ui/Pregame/UiChSelect.h"
#include "Vy/Ui/UiChSummary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr unsigned NAME_CHARS = 20, BLOB_BYTES = 64;

bool ISame(const UiChSummary& a, const UiChSummary& b)
{
    if (a.appearance != b.appearance || a.chapter != b.chapter || a.level != b.level || a.mission != b.mission ||
        a.missionValue != b.missionValue || a.isPvp != b.isPvp || a.profSecondary != b.profSecondary ||
        a.visFlag3 != b.visFlag3 || a.badge0 != b.badge0 || a.badge1 != b.badge1 ||
        memcmp(a.hallId, b.hallId, sizeof a.hallId) || a.items.size() != b.items.size())
        return false;
    for (size_t i = 0; i < a.items.size(); ++i)
        if (a.items[i].compositeId != b.items[i].compositeId || a.items[i].color != b.items[i].color ||
            a.items[i].flags != b.items[i].flags)
            return false;
    return true;
}

UiChSelectEntry IRecord(const uint8_t* at, size_t left)
{
    char16_t name[NAME_CHARS + 1] = {};
    uint8_t blob[BLOB_BYTES] = {};
    unsigned bytes = 0;
    for (unsigned i = 0; i < NAME_CHARS && 2 * i + 1 < left; ++i)
        name[i] = (char16_t)(at[2 * i] | at[2 * i + 1] << 8);
    if (left > 2 * NAME_CHARS)
        bytes = at[2 * NAME_CHARS];
    const size_t have = left > 2 * NAME_CHARS + 1 ? std::min<size_t>(left - 2 * NAME_CHARS - 1, BLOB_BYTES) : 0;
    memcpy(blob, at + 2 * NAME_CHARS + 1, have);

    // As the selection decodes a record: a count beyond the record's blob is no summary.
    UiChSummary summary;
    bool upgraded = false;
    const bool valid = bytes <= BLOB_BYTES && UiChSummaryDecode(&summary, bytes, blob, &upgraded);
    if (valid)
    {
        const std::vector<uint8_t> packed = UiChSummaryPack(summary);
        UiChSummary again;
        if (packed.size() > BLOB_BYTES || !UiChSummaryDecode(&again, (unsigned)packed.size(), packed.data(), nullptr) ||
            !ISame(summary, again))
            abort();
        const UiChInfoTexts texts = UiChInfoTextsFor(summary);
        if (texts.mode != 456 && texts.mode != 457)
            abort();
    }
    if (!UiChCardArt(valid, summary.mission))
        abort();
    unsigned length = 0;
    while (length < NAME_CHARS && name[length])
        ++length;
    return {(uint32_t)-1, std::u16string(name, length), valid && summary.isPvp != 0, valid};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_started = false;
    if (!s_started)
    {
        s_started = true;
        static PropContext* s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(s_context);
        atexit([] {
            PropContextSet(nullptr);
            PropContextDestroy(s_context);
        });
    }
    if (size < 2)
        return 0;
    const unsigned count = data[0] % 16, orderBytes = data[1];
    size_t at = 2;
    std::u16string saved;
    for (unsigned i = 0; i < orderBytes && at < size; ++i, ++at)
        if (data[at])
            saved.push_back((char16_t)data[at]);
    std::vector<UiChSelectEntry> list;
    for (unsigned i = 0; i < count && at < size; ++i)
    {
        list.push_back(IRecord(data + at, size - at));
        at += 2 * NAME_CHARS + 1 + BLOB_BYTES;
    }
    // By name, then the empty slots after the characters, as the selection builds its list.
    std::stable_sort(list.begin(), list.end(),
                     [](const UiChSelectEntry& a, const UiChSelectEntry& b) { return StrCmp(a.name.c_str(), b.name.c_str()) < 0; });
    for (unsigned i = 0; i < data[0] / 16; ++i)
        list.push_back({(uint32_t)-1, u"", false, false});
    std::vector<UiChSelectEntry> byPvp = list;
    std::stable_sort(byPvp.begin(), byPvp.end(),
                     [](const UiChSelectEntry& a, const UiChSelectEntry& b) { return UiChSelectPvpCompare(a, b) < 0; });
    for (size_t i = 0; i < byPvp.size(); ++i)
        for (size_t j = 0; j < byPvp.size(); ++j)
            if (UiChSelectPvpCompare(byPvp[i], byPvp[j]) != -UiChSelectPvpCompare(byPvp[j], byPvp[i]) ||
                (i < j && UiChSelectPvpCompare(byPvp[i], byPvp[j]) > 0))
                abort();

    UiChSelectApplyOrder(&list, saved);
    std::vector<bool> used(list.size(), false);
    for (const UiChSelectEntry& e : list)
    {
        if (e.index >= list.size() || used[e.index])
            abort();
        used[e.index] = true;
    }
    const std::u16string resaved = UiChSelectSavedOrder(list);
    std::vector<UiChSelectEntry> again = list;
    UiChSelectApplyOrder(&again, resaved);
    for (size_t i = 0; i < list.size() && i < resaved.size(); ++i)
        if (again[i].index != list[i].index)
            abort();
    return 0;
}
