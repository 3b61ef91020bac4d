// A chat world where nothing answers: a player (not observing, no game master's rights) on a game
// map, any character allowed, no territory, no target, sending, pages, dumps and posted notices
// going nowhere, no player known by id or name. Tests and benchmarks that only show the chat use it.
#pragma once

#include "Vy/Ui/Hud/Chat/GmChat.h"

inline const GmChatWorld CHAT_WORLD_QUIET = {
    [] { return false; },
    [] { return false; },
    [] { return 1u; },
    [] { return true; },
    [] { return 0; },
    [] { return 0u; },
    [] { return 0u; },
    [](const char16_t*, uint32_t) {},
    [](const char*) {},
    [] {},
    [](unsigned, const uint16_t*) {},
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](const char16_t*) { return 0u; },
    [](uint32_t) {},
};
