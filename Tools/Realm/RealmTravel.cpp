/*
 * Turns a client's travel command into a district and mission, and builds the game connect that
 * sends it there. TravelRead returns true for refusals too, so target->district, 0 when refused,
 * has to be looked at before the target goes to TravelConnect. Neither function sends anything or
 * keeps state.
 */
#include "Tools/Realm/RealmTravel.h"

namespace Realm
{
namespace
{

// The signed byte -3 in its unsigned form, 253.
constexpr uint32_t kCurrentTerritory = (uint8_t)-3;

} // namespace

bool TravelRead(const Message& msg, uint16_t mission, TravelTarget* target, std::string* note)
{
    *target = TravelTarget();
    const std::vector<Value>& v = msg.values;
    switch (msg.id)
    {
        case kTravelToMission:
        {
            const uint32_t to = v[0].words[0], district = v[2].words[0];
            // Checked before the narrowing below, which would turn 65537 into mission 1.
            if (to > 0xFFFF)
            {
                *note = "travel to mission " + std::to_string(to) + ", which is none; refused";
                return true;
            }
            target->mission = (uint16_t)to;
            if (to == kTravelMeadowMission)
            {
                target->district = kTravelMeadow;
                *note = "travels to the meadow (mission " + std::to_string(to) + ")";
                return true;
            }
            // 0 becomes 1 and 2 stays 2, while 3 is refused although it equals kTravelMeadow: the
            // instances numbered above kTravelDistricts cannot be reached by number.
            target->district = district ? district : 1;
            if (target->district > kTravelDistricts)
            {
                *note = "travel to district " + std::to_string(district) + " of mission " + std::to_string(to) +
                        ", which the realm does not keep; refused";
                // The mission stays set, so only the district marks this refusal.
                target->district = 0;
                return true;
            }
            *note = "travels to district " + std::to_string(target->district) + " of mission " + std::to_string(to);
            return true;
        }
        case kTravelToOutpost:
            // The meadow's mission would not fit the vale's map, so it is swapped; any other
            // mission is kept.
            target->mission = mission == kTravelMeadowMission ? kExploreValeMission : mission;
            target->district = 1;
            *note = "travels to the outpost: the vale's first district";
            return true;
        case kTravelObserveGame:
        {
            const uint32_t key = v.empty() || v[0].words.empty() ? 0 : v[0].words[0];
            // False leaves the note untouched and the message unclaimed, unlike a refusal.
            if (!ObserveOffered(key))
                return false;
            // The watched match plays on the vale's map.
            target->mission = mission == kTravelMeadowMission ? kExploreValeMission : mission;
            target->district = kTravelObserve;
            *note = "watches game " + std::to_string(key) + " in the vale's watched match";
            return true;
        }
        // The reset target already has district 0, which refuses it.
        case kTravelByKey:
            *note = "travel by a district key, which this realm never gave; refused";
            return true;
        default:
            return false;
    }
}

std::vector<Value> TravelConnect(const std::vector<uint8_t>& serverRecord, const TravelTarget& target)
{
    return {B(serverRecord), W(target.district), W(kCurrentTerritory), W(target.mission), W(0), W(0)};
}

} // namespace Realm
