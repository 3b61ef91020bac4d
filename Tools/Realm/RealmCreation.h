// The creation map of the realm's game server. A game connection that names the account but no
// character is a creation game: the server enters the client's player into it (409) as the player
// of the agent being made (89), tells the client creation may start (394), answers a
// profession request (96 {chapter, profession}) with the professions of the character being made
// (183) and the general updates of its seven dressed items (0x15e), answers an equipment colour
// request (132 {slot, colour}) with that item's update, and a create request (139 {name, {appearance
// word, 0}, mode}) with the created record (392 {id, name, mission, summary of version 7}) after the
// character joined the account, or with a refusal (395 {104}) when the name is not one the realm
// accepts or the account has a character of that name already.
//
// The messages' fields are checked against their bounds; a request out of bounds is noted and
// answered with nothing. One thread: the realm's event loop.
#pragma once

#include "Tests/Support/Realm/RealmWire.h"
#include "Tools/Realm/RealmAccounts.h"

#include <array>
#include <functional>
#include <string>

namespace Realm
{

// The error a refused name is answered with.
constexpr uint32_t kCreateNameRefused = 104;
// The agent of the character being made, the one the creation game controls, and its player.
constexpr uint32_t kCreationAgent = 1;
constexpr uint32_t kCreationPlayer = 1;
// Creation's dressed slots (head, torso, legs, hands, feet and the two weapon hands) as equipment
// slots, and the item each wears: kCreationItemBase + the slot.
constexpr unsigned kCreationSlots = 7;
constexpr unsigned kEquipSlots = 9;
constexpr unsigned kItemColors = 14;
constexpr uint32_t kCreationItemBase = 0x7000;

struct CreationState
{
    unsigned chapter = 1;    // 0: a PvP character
    unsigned profession = 0; // 0 until the client asked for one
    std::array<uint8_t, kEquipSlots> colors{};
    bool created = false;
    uint16_t mission = 0; // the created character's
};

using CreationSend = std::function<void(uint16_t id, const std::vector<Value>& values)>;

// The opening of a creation game.
void CreationBegin(const CreationSend& send);

// Serves one message of a creation game; false when it is not one of creation's. *note says what
// happened for the realm's log; *stored is set when the account gained a character.
bool CreationOnMessage(CreationState& state, Account& account, const Message& msg,
                       const CreationSend& send, std::string* note, bool* stored);

} // namespace Realm
