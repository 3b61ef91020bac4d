// The string ids of the vale's quests: their names, categories and place, which the realm sends
// as coded texts and the content tool writes into the string files (ContentQuestText.cpp).
// Header-only constants.
#pragma once

#include <cstdint>

inline constexpr uint32_t kRealmTextQuestWell = 87200;
inline constexpr uint32_t kRealmTextQuestChest = 87201;
inline constexpr uint32_t kRealmTextQuestVale = 87202;
inline constexpr uint32_t kRealmTextQuestErrands = 87203;
inline constexpr uint32_t kRealmTextQuestPlace = 87204;
// Shows its first text argument as it is (%str1%).
inline constexpr uint32_t kRealmTextLiteral = 2729;
