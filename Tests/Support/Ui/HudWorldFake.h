// A quiet game for the HUD the game view builds and the messages it hears: no feature switch, no "perf" flag, no district,
// no auxiliary bag, not a chapter-5 mission, no gamepad. Tests that create a game view for other
// reasons install it (the real one reads the mission and item clients); QuietParts makes every
// HUD part draw nothing, for pictures of the world alone.
#pragma once

#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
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

// The keys' real world for a player, without the developer keys: the real one asks the mission
// client whether the player is a game master, and tests of the game view run without one.
inline const GmKeyWorld& KeyWorldPlayer()
{
    static const GmKeyWorld s_world = []
    {
        GmKeyWorldSetForTests(nullptr);
        GmKeyWorld world = GmKeyWorldGet();
        world.gameMaster = [] { return false; };
        return world;
    }();
    return s_world;
}

// The messages' game without agents, heroes, items or trades: nothing under the cursor, mission 0
// (a game map's world and type 0), no party, no key bound, no post-processing.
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
        [](uint32_t) { return 0u; },
        [](uint32_t, uint32_t*) { return false; },
        []() { return 0u; },
        []() { return 0u; },
        []() { return false; },
        [](float) {},
        [](float, float) {},
        [](float, uint32_t, float) {},
        [](float, float, float) {},
        [](float) {},
        [](uint32_t) { return 6u; },
        [](uint32_t, HFrameImageList*, unsigned*) { return false; },
        [](uint32_t) -> const uint16_t* { return nullptr; },
        [](const char16_t*) {},
        [](uint32_t) -> const uint16_t* { return nullptr; },
        [](uint32_t, int32_t* unspent, int32_t* total) { *unspent = *total = 0; },
        [](uint32_t) -> const uint16_t* { return nullptr; },
        [](bool) { return false; },
        []() { return false; },
        [](unsigned, bool) {},
        [](uint32_t) { return 0u; },
        [](uint32_t) { return 0u; },
        [](uint32_t) -> const uint16_t* { return nullptr; },
        [](uint32_t) {},
        [](uint32_t, uint32_t*) { return false; },
        [](uint32_t, TArray<uint32_t>*) {},
        [](uint32_t) {},
        [](uint32_t, uint32_t) {},
        [](unsigned) { return 0u; },
        [](uint32_t) { return 0xFFFFFFFFu; },
        [](uint32_t, uint32_t) {},
        [](uint32_t) -> const char16_t* { return nullptr; },
        [](const char16_t*, uint32_t) {},
        [](uint32_t, uint32_t*, unsigned) { return 0u; },
        [](uint32_t) { return 1u; },
    };
    return s_world;
}

inline void HudQuietParts()
{
    for (unsigned part = 0; part < GM_HUD_PARTS; ++part)
        GmHudPartSetProc((GmHudPart)part, FrameDefProc);
}
