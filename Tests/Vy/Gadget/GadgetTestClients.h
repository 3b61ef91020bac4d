// The gadget and cinematic clients join the game clients once per test program, before the first
// context, as the client's start registers them.
#pragma once

#include "Tests/Support/GameClients.h"
#include "Vy/Cinematic/CinematicCli.h"
#include "Vy/Gadget/GadgetCli.h"

inline void GadgetTestRegisterOnce()
{
    static const bool s_once = []
    {
        GameClientsRegisterOnce();
        GadgetCliRegister();
        CinematicCliRegister();
        return true;
    }();
    (void)s_once;
}
