// Travel on the realm's game server: a client already on a game connection asks for another map
// or district with a travel command, and the realm answers with a game connect (421) that names
// the game server and the district, then closes the connection the client travelled from. The
// client connects again; that connection's hello carries the district as its connect value, and
// the realm puts the character into that district's instance of the vale.
//
// The commands: 177 {mission, territory, district number (u8), language, flags} travels to a
// mission's map in a district (district 0: the first); the meadow's mission goes to the meadow,
// an instance of its own kept as district kTravelMeadow (one district, whatever is asked), every
// other mission to the vale; 178 {flags} travels back to the outpost,
// which on this realm is the vale's first district (the realm keeps no outpost map of its own);
// 176 {district key (16 bytes), flags} names a district by a key this realm never hands out, so
// it is refused. A district the realm does not keep is refused too; a refusal is logged and the
// client stays where it is. A request to watch one of the games the vale offers (142 {game key})
// travels too: to the watched match, an instance of the vale of its own (kTravelObserve) whose
// players enter as observers; a game the vale does not offer is not a travel.
//
// The game connect: 421 {server record (24 bytes), connect value = the district, territory
// (signed byte, -3: the current one), mission (u16), flag (u8) 0, value 0}.
#pragma once

#include "Tests/Support/Realm/RealmWire.h"
#include "Tools/Realm/RealmExplore.h"

#include <string>

namespace Realm
{

// The vale's districts: each an instance of its own.
constexpr unsigned kTravelDistricts = 2;
constexpr unsigned kTravelMeadow = kTravelDistricts + 1;
constexpr unsigned kTravelObserve = kTravelMeadow + 1;
// The vale's mission: the vale again, an instance of its own that every player plays as a game
// map, which a party enters together from the outpost (the leader's enter, 165).
constexpr unsigned kTravelMission = kTravelObserve + 1;
constexpr uint16_t kTravelMeadowMission = kExploreMeadowMission;

enum : uint16_t
{
    kTravelByKey = 176,
    kTravelToMission = 177,
    kTravelToOutpost = 178,
    kTravelObserveGame = 142,
    kGameConnect = 421,
    kTravelPartyEnter = 165, // {value}: the party's leader enters the outpost's mission
    kTravelPartyEnterChosen = 166, // {mission, value, value}: the one it chose from the offer
};

struct TravelTarget
{
    unsigned district = 0; // 1..kTravelDistricts; 0: refused
    uint16_t mission = 0;
};

// Reads a travel command of a character on `mission`: false when msg is none. *target says
// where it goes (district 0 when refused), *note what happened for the realm's log.
bool TravelRead(const Message& msg, uint16_t mission, TravelTarget* target, std::string* note);

// Whether the vale offers the game of that key to watch (RealmObserve.cpp).
bool ObserveOffered(uint32_t gameKey);

// The game connect that sends the client to the target on the game server of serverRecord.
std::vector<Value> TravelConnect(const std::vector<uint8_t>& serverRecord, const TravelTarget& target);

} // namespace Realm
