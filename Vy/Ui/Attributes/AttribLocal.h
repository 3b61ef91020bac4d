// What the attribute windows share among themselves.
#pragma once

#include <cstdint>

// The skin's progress bar and stat line control messages.
constexpr uint32_t ATTRIB_PROGRESS_MSG_VALUE = 86, ATTRIB_PROGRESS_MSG_MAX = 88, ATTRIB_PROGRESS_MSG_TEXT = 90;
constexpr uint32_t ATTRIB_STAT_MSG_LABEL = 84, ATTRIB_STAT_MSG_VALUE_CODED = 85, ATTRIB_STAT_MSG_VALUE = 86;
