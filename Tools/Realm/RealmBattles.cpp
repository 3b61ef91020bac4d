// The vale's battles: every player entering hears the battles its party may enter (435 {battle,
// kind, name, number, flag, tournament}): a skirmish, a named match and the Vale Cup's tournament
// battle (RealmTournaments.cpp). The leader's lock (152)
// locks the party for every member (441) and the unlock (153) frees it (442); a join (164 {battle,
// name}) from the locked party's leader names a battle it knows, or is refused.
#include "Tools/Realm/RealmPlay.h"

#include <string>

namespace Realm
{
namespace
{

enum : uint16_t
{
    kBattleEntry = 435,
    kLocked = 441,
    kUnlocked = 442,
    kLockRequest = 152,
    kUnlockRequest = 153,
    kJoinBattle = 164,
};

struct IBattle
{
    uint32_t id, kind;
    const char16_t* name;
    uint32_t number;
    uint32_t tournament;
};
constexpr IBattle s_battles[] = {
    {1, 0, u"Vale Skirmish", 0, 0},
    {2, 3, u"Wardens' Match", 0, 0},
    {3, 6, u"Vale Cup", 0, 5},
};

} // namespace

void PlayInstance::SendBattles(unsigned conn)
{
    for (const IBattle& b : s_battles)
        if (m_players.count(conn))
            m_send(conn, kBattleEntry, {W(b.id), W(b.kind), T(b.name), W(b.number), W(0), W(b.tournament)});
}

bool PlayInstance::OnBattleMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id != kLockRequest && msg.id != kUnlockRequest && msg.id != kJoinBattle)
        return false;
    const std::vector<unsigned> members = PartyMembers();
    const bool leads = !members.empty() && members.front() == conn;
    if (!leads)
    {
        *note = "battles: a request from a player who does not lead; refused";
        return true;
    }
    if (msg.id == kLockRequest || msg.id == kUnlockRequest)
    {
        m_partyLocked = msg.id == kLockRequest;
        PartySendAll(m_partyLocked ? kLocked : kUnlocked, {});
        if (!m_partyLocked)
            for (const unsigned member : members)
                SendBattles(member);
        *note = m_partyLocked ? "battles: the party is locked" : "battles: the party is unlocked";
        return true;
    }
    const uint32_t battle = msg.values[0].words[0];
    const IBattle* found = nullptr;
    for (const IBattle& b : s_battles)
        if (b.id == battle)
            found = &b;
    if (!m_partyLocked || !found)
    {
        *note = "battles: join of battle " + std::to_string(battle) + " refused";
        return true;
    }
    std::string name;
    for (const char16_t c : msg.values[1].text)
        name += c < 0x80 ? (char)c : '?';
    *note = "battles: the party joins battle " + std::to_string(battle) + (name.empty() ? "" : " as \"" + name + "\"");
    return true;
}

} // namespace Realm
