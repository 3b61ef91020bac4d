// A quiet game for the HUD the game view builds and the messages it hears: no feature switch, no "perf" flag, no district,
// no auxiliary bag, not a chapter-5 mission, no gamepad. Tests that create a game view for other
// reasons install it (the real one reads the mission and item clients); QuietParts makes every
// HUD part draw nothing, for pictures of the world alone.
#pragma once

#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Ui/Hud/GmHudParts.h"

inline const GmHudWorld& HudWorldQuiet()
{
    static const GmHudWorld s_world = {
        [](unsigned) { return false; },
        []() { return false; },
        [](uint32_t info[4]) { info[0] = info[1] = info[2] = info[3] = 0; },
        []() { return false; },
        []() { return false; },
        []() { return false; },
        [](uint32_t, bool) {},
        []() { return 40.0f; },
        [](bool) {},
    };
    return s_world;
}

// The messages' game without agents, heroes or trades: nothing under the cursor, mission 0.
inline const GmMsgWorld& MsgWorldQuiet()
{
    static const GmMsgWorld s_world = {
        [](unsigned, const uint16_t*) {},
        [](uint32_t) { return 0u; },
        [](uint32_t) { return 5u; },
        [](uint32_t) { return 0u; },
        [](uint32_t) -> const uint16_t* { return nullptr; },
        [](uint32_t) { return false; },
        [](uint32_t) { return false; },
        [](uint32_t) { return false; },
        [](uint32_t) { return 0u; },
        [](uint32_t, Vec2*) { return false; },
        [](uint32_t) {},
        [](bool) {},
        [](bool) {},
        [](uint32_t, uint32_t) {},
        []() { return false; },
        [](uint32_t, uint32_t) {},
        [](uint32_t) {},
        []() {},
        [](uint32_t, const Vec2&) { return 0u; },
        []() { return 0u; },
        [](uint32_t) -> const char16_t* { return nullptr; },
        []() { return false; },
        [](unsigned, GmMsgHero*) { return false; },
    };
    return s_world;
}

inline void HudQuietParts()
{
    for (unsigned part = 0; part < GM_HUD_PARTS; ++part)
        GmHudPartSetProc((GmHudPart)part, FrameDefProc);
}
