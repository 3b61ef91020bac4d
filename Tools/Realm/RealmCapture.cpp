// Skill capture in the vale: when the monster dies, every player in the vale is offered three
// skills of the slain boss (216 the bosses, 215 the skills, then 212). A player takes one (91
// {skill}): the offer ends (213) and the skill is the player's to place on its bar (130 {agent,
// skill}); the place answer (60 {slot}) puts it on that hot key (217), -1 puts it off. A decline
// (90) ends the offer. Answers without an offer, skills not offered and slots past the bar are
// refused and change nothing.
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kPlaceSkill = 60,     // {slot, -1 for none}
    kCaptureDecline = 90, // no data
    kCaptureChoose = 91,  // {skill}
    // Server to client.
    kSkillGained = 130,   // {agent, skill}: the place dialog opens
    kOfferShow = 212,     // the lists below as one offer
    kOfferEnd = 213,
    kOfferSkills = 215,   // {skills}
    kOfferBosses = 216,   // {agents}
    kHotKeySet = 217,     // {agent, hot key, skill, copy}
};

} // namespace

// Skills of the client's table near the bar's, none of them on it.
const uint32_t kPlayCaptureSkills[kPlayCaptureOffered] = {977, 980, 981};

void PlayInstance::OfferCapture(uint32_t boss)
{
    for (auto& [conn, p] : m_players)
    {
        if (!p.entered)
            continue;
        p.capture = {true, 0};
        m_send(conn, kOfferBosses, {BW({boss})});
        m_send(conn, kOfferSkills, {BW(std::vector<uint32_t>(std::begin(kPlayCaptureSkills), std::end(kPlayCaptureSkills)))});
        m_send(conn, kOfferShow, {});
    }
}

bool PlayInstance::OnCaptureMessage(unsigned conn, const Message& msg, std::string* note)
{
    Player& p = m_players[conn];
    const std::vector<Value>& v = msg.values;
    switch (msg.id)
    {
        case kCaptureDecline:
            if (!p.capture.offered)
                *note = "a capture declined without an offer; ignored";
            else
            {
                p.capture.offered = false;
                m_send(conn, kOfferEnd, {});
                *note = "the capture offer is declined";
            }
            return true;
        case kCaptureChoose:
        {
            const uint32_t skill = v[0].words[0];
            const bool offered = std::find(std::begin(kPlayCaptureSkills), std::end(kPlayCaptureSkills), skill) !=
                                 std::end(kPlayCaptureSkills);
            if (!p.capture.offered || !offered)
            {
                *note = "a capture of skill " + std::to_string(skill) + " that was not offered; refused";
                return true;
            }
            p.capture = {false, skill};
            m_send(conn, kOfferEnd, {});
            m_send(conn, kSkillGained, {W(p.agent), W(skill)});
            *note = "skill " + std::to_string(skill) + " captured";
            return true;
        }
        case kPlaceSkill:
        {
            const uint32_t slot = v[0].words[0];
            if (!p.capture.placing)
                *note = "a skill placed with none to place; ignored";
            else if (slot == 0xFFFFFFFF)
            {
                *note = "skill " + std::to_string(p.capture.placing) + " is put off";
                p.capture.placing = 0;
            }
            else if (slot >= kPlayBarSkills)
                *note = "skill " + std::to_string(p.capture.placing) + " placed on slot " + std::to_string(slot) +
                        ", past the bar; refused";
            else
            {
                m_send(conn, kHotKeySet, {W(p.agent), W(slot), W(p.capture.placing), W(0)});
                *note = "skill " + std::to_string(p.capture.placing) + " goes on hot key " + std::to_string(slot);
                p.capture.placing = 0;
            }
            return true;
        }
        default: return false;
    }
}

} // namespace Realm
