// The creation context's clients on a game session, for tests and fuzz targets: a clock and a
// random counter the caller sets and moves, the character and item clients' own requests and
// equipment slots, and the frames' broadcasts; preferences, voice and music left alone.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Create/CrContext.h"

struct CreateSessionClients
{
    static inline uint32_t now = 0;
    static inline uint32_t random = 0;

    static const CrContextClients* Get()
    {
        static const CrContextClients clients = {
            [] { return now; },
            [] { return random++; },
            CharCliSendCreate96,
            ItemCliRequestEquipColor,
            ItemCliGetEquipSlot,
            [](unsigned) { return 0u; },
            [](uint32_t msg, uintptr_t wparam) { FrameBroadcastMsg(msg, wparam, 0); },
            [](unsigned, uint32_t) {},
            [](unsigned) {},
            [](uint32_t) {},
        };
        return &clients;
    }
};
