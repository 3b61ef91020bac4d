// The character client's buff and upkeep records as the effect bar's fakes keep them (the effect
// bar's tests and HudRecordFuzz): {agent, record} pairs in the order received, enumerated for one
// agent from a cursor as the client's enumerations are. Header-only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace effectfake
{

// The next record of the agent from *cursor on (which moves past it); null past the last.
template <typename T>
const T* EnumOfAgent(const std::vector<std::pair<uint32_t, T>>& list, uint32_t agent, unsigned* cursor)
{
    while (*cursor < list.size())
    {
        const auto& entry = list[(*cursor)++];
        if (entry.first == agent)
            return &entry.second;
    }
    return nullptr;
}

} // namespace effectfake
