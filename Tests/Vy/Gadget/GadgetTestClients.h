// The gadget and cinematic clients join the game clients once per test program, before the first
// context, as the client's start registers them; and the server's message 32 that makes a gadget
// agent.
#pragma once

#include "Tests/Support/GameClients.h"
#include "Vy/Cinematic/CinematicCli.h"
#include "Tests/Support/Realm/RealmWire.h"
#include "Vy/Gadget/GadgetCli.h"

#include <cmath>
#include <cstring>
#include <vector>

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

// Message 32 for an agent of the given definition standing at (x, y).
inline std::vector<Realm::Value> GadgetTestAgentCreate(uint32_t agent, uint32_t word, uint32_t def, float x, float y)
{
    using Realm::W;
    using Realm::WS;
    const auto bits = [](float f)
    {
        uint32_t w;
        memcpy(&w, &f, 4);
        return w;
    };
    const uint32_t inf = bits(INFINITY);
    return {W(agent), W(word), W(def), W(0), WS({bits(x), bits(y)}), W(0), WS({bits(1), bits(0)}), W(0),
            W(bits(200)), W(bits(1)), W(bits(20)), W(0), W(bits(0)), W(0), W(0), W(0), W(0), WS({0, 0}),
            WS({inf, inf}), W(0), W(0), WS({inf, inf}), W(0)};
}
