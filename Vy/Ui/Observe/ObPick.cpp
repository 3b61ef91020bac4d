// The observer's categories, captions and entry icons, and the automatic choice of a game.
#include "Vy/Ui/Observe/Observe.h"

#include "Vy/Const/ConstMission.h"
#include "Vy/Ui/Observe/ObLocal.h"

#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Sorts observable games into categories, gives captions and icons, and chooses the next game to
// watch automatically. The choice works on an ObPickState: ObPickSetExcluded and ObPickUpdate
// bring it in line with the listed games, then ObPickNext takes unseen keys from the pool and
// moves them to the history. Once the pool offers nothing, it replays the history. A key of 0
// means no game.
enum : uint32_t
{
    TEXT_EVENTS = 2663,
    TEXT_EVENT_NUMBER = 2670,
    TEXT_OTHER_GAMES = 2669, // the caption of the games no other category takes
    TEXT_NONE = 100298,
};

// Indexed by game type. Entry 0 is never read, because ObGameCategory settles type 0 by its event
// number.
constexpr uint32_t s_typeCategory[10] = {0, 7, 3, 4, 5, 8, OB_CATEGORY_OTHER, 6, 2, 1};
constexpr uint32_t s_typeName[10] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
// Indexed by event number less one: event 14 reads entry 13, which is 34457.
constexpr uint32_t s_eventNames[24] = {2684,  2685,  2686,  2687,  2688,  2689,  2690,  2691,
                                       2692,  2693,  2694,  2695,  2696,  34457, 59961, 59960,
                                       59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962};
constexpr uint32_t s_lateEventNames[3] = {2697, 2698, 31743}; // events 100 to 102

bool IContains(const std::vector<uint32_t>& sorted, uint32_t key)
{
    // A binary search, so the vector must be in ascending order; the callers sort the keys first.
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

void IShuffle(std::vector<uint32_t>* keys, ObRandomProc random)
{
    // An empty vector never enters the loop, so the modulo by zero is not reached.
    const size_t n = keys->size();
    for (size_t i = 0; i < n; ++i)
        std::swap((*keys)[random() % n], (*keys)[n - 1 - i]);
}

// Fills the hole with the last key, which avoids shifting the rest but loses the order. The vector
// must not be empty.
void ISwapRemove(std::vector<uint32_t>* keys, size_t at)
{
    (*keys)[at] = keys->back();
    keys->pop_back();
}

} // namespace

uint32_t ObGameCategory(uint32_t type, uint32_t event)
{
    if (type == 0)
        return event == 0 ? OB_CATEGORY_NO_EVENT : event <= 24 ? OB_CATEGORY_EVENTS : OB_CATEGORY_LATE_EVENTS;
    if (type < 10)
        return s_typeCategory[type];
    return OB_CATEGORY_OTHER;
}

uint32_t ObEventName(uint32_t event)
{
    if (event >= 1 && event <= 24)
        return s_eventNames[event - 1];
    if (event >= 100 && event <= 102)
        return s_lateEventNames[event - 100];
    return TEXT_NONE;
}

ObCaption ObCategoryCaption(uint32_t category, uint32_t type, uint32_t event)
{
    if (category == OB_CATEGORY_EVENTS)
        return {TEXT_EVENTS, 0};
    if (category == OB_CATEGORY_OTHER)
        return {TEXT_OTHER_GAMES, 0};
    if (category >= OB_CATEGORY_NO_EVENT && category <= OB_CATEGORY_LATE_EVENTS)
    {
        // Event 101 has a name and gives {2698, 0}; event 30 has none and gives {2670, 30}, the
        // number being shown instead.
        const uint32_t name = ObEventName(event);
        return name == TEXT_NONE ? ObCaption{TEXT_EVENT_NUMBER, event} : ObCaption{name, 0};
    }
    if (type >= 10)
    {
        LogMsg(LOG_ERROR, "Observer: game type %u has no name", type);
        return {TEXT_OTHER_GAMES, 0};
    }
    return {s_typeName[type], 0};
}

uint32_t ObEntryIcon(uint32_t event, uint32_t mission, bool hasRow, uint32_t mapType, uint32_t iconCount)
{
    switch (event)
    {
        case 1: return 22;
        case 2: return 23;
        case 3: return 24;
        case 13: return 29;
        case 14: return 28;
        default:
            if (event >= 4 && event <= 12)
                return event;
            // Event 0 and events without an icon of their own go on to the mission's map data.
            break;
    }
    if (!hasRow)
        return OB_NO_ICON;
    if (mapType == 3)
        return 0;
    if (mapType == 16)
        return 30;
    if (mission == 75)
        return 3;
    return iconCount == 0 ? OB_NO_ICON : iconCount <= 6 ? 1 : 2;
}

uint32_t ObGameIcon(const MissionObserveGame& game)
{
    // The range check comes before the lookup; without a row only the event can supply an icon.
    const ConstMissionClientData* row = game.mission < MISSIONS ? ConstMissionGetClientData(game.mission) : nullptr;
    return ObEntryIcon(ObGameEvent(game), game.mission, row != nullptr, row ? row->mapType : 0, row ? row->partySize : 0);
}

void ObPickSetExcluded(ObPickState* state, std::vector<uint32_t> keys)
{
    std::sort(keys.begin(), keys.end());
    state->excluded = std::move(keys);
}

void ObPickUpdate(ObPickState* state, std::vector<uint32_t> keys, ObRandomProc random)
{
    std::sort(keys.begin(), keys.end());
    // After a removal the index stays put, since the former last key now sits there and is still
    // unchecked.
    for (size_t at = 0; at < state->pool.size();)
        if (!IContains(keys, state->pool[at]))
            ISwapRemove(&state->pool, at);
        else
            ++at;
    std::vector<uint32_t> kept;
    for (size_t at = 0; at < state->history.size(); ++at)
        if (IContains(keys, state->history[at]))
            kept.push_back(state->history[at]);
        else if (at < state->cursor)
            --state->cursor;
    state->history = std::move(kept);
    // A key enters the pool only if neither the pool nor the history holds it, so a game already
    // chosen does not count as new.
    for (const uint32_t key : keys)
        if (std::find(state->pool.begin(), state->pool.end(), key) == state->pool.end() &&
            std::find(state->history.begin(), state->history.end(), key) == state->history.end())
            state->pool.push_back(key);
    IShuffle(&state->pool, random);
}

uint32_t ObPickNext(ObPickState* state, ObRandomProc random)
{
    for (size_t at = 0; at < state->pool.size(); ++at)
    {
        const uint32_t key = state->pool[at];
        // Excluded keys are passed over but stay in the pool, ready for when their category is
        // expanded.
        if (IContains(state->excluded, key))
            continue;
        ISwapRemove(&state->pool, at);
        state->history.push_back(key);
        state->last = key;
        return key;
    }
    std::vector<uint32_t>& history = state->history;
    if (history.empty())
        return 0;
    state->cursor = std::min(state->cursor, history.size() - 1);
    bool reshuffled = false;
    for (;;)
    {
        // Cursor 0 ends a round. With three games it jumps to 2 after a shuffle and walks down to
        // 0; reaching the end again in the same call gives up.
        if (state->cursor == 0)
        {
            if (reshuffled)
                return 0;
            state->cursor = history.size() - 1;
            if (history.size() > 1)
                IShuffle(&history, random);
            reshuffled = true;
        }
        else
            --state->cursor;
        const uint32_t key = history[state->cursor];
        // The game chosen last is not repeated at once, so a history of just that game yields 0.
        if (key == state->last || IContains(state->excluded, key))
        {
            if (state->cursor == 0 && reshuffled)
                return 0;
            continue;
        }
        state->last = key;
        return key;
    }
}

ObPickState& ObPickGlobal()
{
    // Lives until the program ends, so the history outlasts the selection window.
    static ObPickState s_state;
    return s_state;
}
