// Game connection message ids more than one of the realm's game-server modules sends or reads.
#pragma once

#include <cstdint>

namespace Realm
{

enum GameMsg : uint32_t
{
    kPlayerInfo = 89, // server to client: {player, agent, appearance word, secondary (u8), flags, 0, name}
};

} // namespace Realm
