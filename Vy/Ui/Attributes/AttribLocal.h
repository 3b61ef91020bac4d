// What the attribute windows share among themselves.
#pragma once

#include <cstdint>
#include <vector>

// The skin's progress bar and stat line control messages.
constexpr uint32_t ATTRIB_PROGRESS_MSG_VALUE = 86, ATTRIB_PROGRESS_MSG_MAX = 88, ATTRIB_PROGRESS_MSG_TEXT = 90;
constexpr uint32_t ATTRIB_STAT_MSG_LABEL = 84, ATTRIB_STAT_MSG_VALUE_CODED = 85, ATTRIB_STAT_MSG_VALUE = 86;

// The position flags a page sends each shown line of its list (message 84): the first and the last.
constexpr uint32_t ATTRIB_MSG_POSITION = 84;
constexpr uint32_t ATTRIB_POSITION_FIRST = 0x1, ATTRIB_POSITION_LAST = 0x2;

// The shown items of a frame list by code, in their order.
std::vector<uint32_t> AttribShownItems(unsigned list);
// Sends the lines of `items` (list item codes in their order) their position flags.
void AttribSendPositions(unsigned list, const std::vector<uint32_t>& items);
// A line takes its position flags: a separator under it only when it is not the last; true when
// they changed (the line then lays itself out again and asks its parents to).
bool AttribTakePosition(unsigned line, uint32_t* position, uint32_t flags, uint32_t separatorCode);
// The separator under a line (the kit's divider at half opacity) made or taken away.
void AttribSetSeparator(unsigned line, uint32_t childCode, bool shown);
