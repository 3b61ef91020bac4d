// Game connection message ids more than one of the realm's game-server modules sends or reads.
#pragma once

#include <cstdint>

namespace Realm
{

enum GameMsg : uint32_t
{
    kPlayerInfo = 89, // server to client: {player, agent, appearance word, secondary (u8), flags, 0, name}
    kAgentCreate = 32, // server to client: an agent with its class, definition, place and movement
    kAgentRemove = 33, // server to client: {agent}
    kAgentStatus = 240, // server to client: {agent, status}
    kAttackSpeed = 53,  // server to client: {agent, swing interval (float bits), modifier (float bits)}
    kAgentEventValue = 159, // server to client: {event type, agent, value}
    kAgentEventFrom = 160,  // server to client: {event type, agent, source agent, value}
    kFloatEvent = 162,      // server to client: {channel, agent, float bits}
    kFloatEventFrom = 163,  // server to client: {channel, agent, source agent, float bits}
    kServiceOpen = 195,       // server to client: {kind, value}: a vendor's service
    kDialogAgent = 196,       // server to client: {agent}: the vendor the services come from
    kTransactionFailed = 198, // server to client: {kind, error}
    kTransactionDone = 204,   // server to client: {kind}
    kPartyHeroAdded = 450,    // server to client: {party, owner player id, agent, value A, value B}
    kPartyHeroRemoved = 451,  // server to client: {party, value, agent}
    kItemToBag = 0x13e,       // server to client: {inventory, item, bag, slot}
    kGoldTake = 0x14f,        // server to client: {inventory, gold}
    kItemGeneral = 0x15e, // server to client: {item, file, type, file ext, dye, formula + 1, formula arg,
                          // flags, value}
};

// The player info's flag of a PvP character (bit 11).
constexpr uint32_t kPlayerFlagPvp = 1u << 11;

// Agent event types: the composite's appearance word (0), and the composite item (14) and dye (15)
// of one of its five entries, the entry in the source field.
constexpr uint32_t kEventComposite = 0, kEventCompositeItem = 14, kEventCompositeDye = 15;
// Agent event type: a character carries the prop of the value's carried-prop index (the client's
// table of "model.prop.<what>" rows).
constexpr uint32_t kEventCarryProp = 11;

// A character's energy and health: the maximum points (agent events), the fractions, the energy's
// change a second and a change of health by a source (float events).
constexpr uint32_t kEventEnergyMax = 41, kEventHealthMax = 42;
constexpr uint32_t kChannelEnergy = 33, kChannelHealth = 34, kChannelEnergyRate = 43, kChannelHealthChange = 55;

// The item types held in the hands, and the weapon position (equipment slot) of a type: 0 the
// main hand, 1 the off hand, kNoHand neither.
constexpr uint32_t kItemTypeWeapon = 2, kItemTypeOffHand = 12;
constexpr uint32_t kNoHand = 9;
constexpr uint32_t ItemHandOf(uint32_t type)
{
    return type == kItemTypeWeapon ? 0 : type == kItemTypeOffHand ? 1 : kNoHand;
}

// An item's flag: a weapon the character attacks with (the client offers attacking a foe only with
// one in the main hand); the flags its type gives an item the realm makes.
constexpr uint32_t kItemFlagAttacks = 0x02000000;
constexpr uint32_t ItemFlagsOf(uint32_t type)
{
    return type == kItemTypeWeapon ? kItemFlagAttacks : 0;
}

// A character's status bit: it is dead.
constexpr uint32_t kStatusDead = 0x10;

} // namespace Realm
