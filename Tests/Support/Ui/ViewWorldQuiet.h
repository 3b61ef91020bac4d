// A game view world in which nothing happens: a game map at a fixed time, no deck, no observing, no
// cinematic, no agents to draw, no local player, every preference flag off and every floating window
// docked. Tests copy it and set what their case needs.
#pragma once

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/GameView/GmView.h"

inline GmViewWorld ViewWorldQuiet()
{
    return {
        []() { return (uint64_t)1000000000; },
        []() { return false; },
        [](uint32_t) {},
        []() { return false; },
        []() { return false; },
        []() { return 1u; },
        [](float) {},
        []() {},
        []() {},
        [](float) {},
        [](float, TArray<HGrModel>*) {},
        []() { return 0u; },
        []() { return 0u; },
        [](unsigned) { return false; },
        [](unsigned) { return false; },
        [](unsigned, bool) {},
        [](unsigned, PrefWindow* w) { *w = {2, 0, 0, 0, 0}; },
        [](unsigned, const PrefWindow&) {},
        []() { return 0u; },
        [](uint32_t, uint32_t) {},
        []() {},
        [](bool) {},
    };
}
