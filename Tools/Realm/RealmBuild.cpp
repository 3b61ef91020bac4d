// The character's build: every player enters with its professions (183), its attribute points
// (55 {agent, available, total}), its attribute ranks (58 {agent, ids, ranks, values}), its stats
// (233: experience, faction amounts and totals, level, skill points) and the four faction maxima
// (234-237), and the account's record (48 {account name, six statistics}, the sixth its number of
// characters), after its control. A rank change the client asks for (14 lower, 15 raise: {agent,
// sequence, attribute}) is checked against the character's professions, the rank limits and its
// points; either way the realm answers with the attribute as it now stands (59 {agent, attribute,
// rank, value}), the points (56) and the acknowledgement of the request's sequence (54), so the
// client's pending change gives way to the realm's values. The secondary professions a character
// may take (182 {agent, one bit a profession}: every one but its primary) follow its professions;
// a change of the secondary profession (65 {agent, profession}) refunds the ranks of the attributes
// the character no longer holds and sends the professions, the attribute list and the points again.
// A whole build (16 {agent, ids, ranks}, a loaded template's) replaces every rank when each
// attribute is the character's, each rank within the limit and the cost within all its points;
// the attribute list and the points follow. A build it refuses changes nothing.
#include "Tools/Realm/RealmPlay.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kAttribLower = 14, // {agent, sequence, attribute}
    kAttribRaise = 15,
    kAttribSet = 16,       // {agent, ids, ranks}: a whole build, as a template loads it
    kSecondaryChange = 65, // {agent, profession}
    // Server to client.
    kAttribAck = 54,      // {agent, sequence}
    kAttribCreate = 55,   // {agent, available (u8), total (u8)}
    kAttribPoints = 56,   // {agent, available (u8)}
    kAttribList = 58,     // {agent, ids, ranks, values (one array)}
    kAttribOne = 59,      // {agent, attribute (u8), rank (u8), value (u8)}
    kBuildSecondaries = 182,   // {agent, one bit per profession}
    kBuildProfessions = 183,   // {agent, primary, secondary, reserved}
    kBuildStats = 233,         // fifteen stats
    kFactionMaxFirst = 234, // .. 237
    kAccountRecord = 48,    // {account name, six statistics}
};

// The attributes of each profession (1 to 10) in the game's attribute table; the first is the
// profession's primary attribute, which a secondary profession does not give.
const std::vector<std::vector<uint32_t>> kProfessionAttribs = {
    {},
    {17, 18, 19, 20, 21}, {23, 22, 24, 25}, {16, 13, 14, 15}, {6, 4, 5, 7},     {0, 1, 2, 3},
    {12, 8, 9, 10, 11},   {35, 29, 30, 31}, {36, 32, 33, 34}, {40, 37, 38, 39}, {44, 41, 42, 43},
};
// Professions 1 to 10.
constexpr uint32_t kAllSecondaries = 0x7FE;
// Points to raise an attribute from rank r to r + 1.
constexpr uint32_t kRankCost[kPlayRankMax] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};


// The attribute list's words: ids, ranks, values.
std::vector<uint32_t> IAttribWords(const PlayBuild& build)
{
    std::vector<uint32_t> ids, ranks;
    for (const auto& [attrib, rank] : build.ranks)
    {
        ids.push_back(attrib);
        ranks.push_back(rank);
    }
    std::vector<uint32_t> words = ids;
    words.insert(words.end(), ranks.begin(), ranks.end());
    words.insert(words.end(), ranks.begin(), ranks.end());
    return words;
}

} // namespace

unsigned PlayPrimary(const PlayCharacter& c)
{
    return c.appearance >> 20 & 15;
}

bool PlayBuildHolds(const PlayCharacter& c, uint32_t attrib)
{
    const unsigned primary = PlayPrimary(c);
    if (primary < kProfessionAttribs.size())
        for (uint32_t a : kProfessionAttribs[primary])
            if (a == attrib)
                return true;
    if (c.secondary && c.secondary != primary && c.secondary < kProfessionAttribs.size())
    {
        const std::vector<uint32_t>& list = kProfessionAttribs[c.secondary];
        for (size_t k = 1; k < list.size(); ++k)
            if (list[k] == attrib)
                return true;
    }
    return false;
}

uint32_t PlayRankCost(uint32_t rank)
{
    return rank < kPlayRankMax ? kRankCost[rank] : 0;
}

PlayBuild PlayStartingBuild(const PlayCharacter& c)
{
    PlayBuild build;
    build.pointsTotal = kPlayAttribPoints;
    build.pointsAvail = kPlayAttribPoints;
    const unsigned primary = PlayPrimary(c);
    if (primary >= 1 && primary < kProfessionAttribs.size())
    {
        // A start of rank 3 in the primary attribute, so that both buttons show.
        const uint32_t attrib = kProfessionAttribs[primary][0];
        for (uint32_t r = 0; r < 3; ++r)
            build.pointsAvail -= kRankCost[r];
        build.ranks[attrib] = 3;
    }
    return build;
}

void PlayInstance::SendBuild(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return;
    // A failed send closes the connection; its record is kept until the next tick, so it may be
    // read on, but nothing more is sent to it.
    const Player& p = it->second;
    const uint32_t agent = p.agent;
    const auto send = [&](uint16_t id, const std::vector<Value>& values)
    {
        if (m_players.count(conn))
            m_send(conn, id, values);
    };
    send(kBuildProfessions, {W(agent), W(PlayPrimary(p.character)), W(p.character.secondary), W(0)});
    send(kBuildSecondaries, {W(agent), W(kAllSecondaries & ~(1u << PlayPrimary(p.character)))});
    send(kAttribCreate, {W(agent), W(p.build.pointsAvail), W(p.build.pointsTotal)});
    send(kAttribList, {W(agent), BW(IAttribWords(p.build))});
    std::vector<Value> stats;
    for (uint32_t s : kPlayStats)
        stats.push_back(W(s));
    send(kBuildStats, stats);
    for (unsigned f = 0; f < 4; ++f)
        send((uint16_t)(kFactionMaxFirst + f), {W(kPlayFactionMax[f])});
    // The account page's record: the account's name and its statistics, the sixth the number of
    // characters it holds.
    send(kAccountRecord, {T(p.character.account), W(0), W(0), W(0), W(0), W(0), W(p.character.accountCharacters)});
}

void PlayInstance::SetRanks(unsigned conn, const Message& msg, std::string* note)
{
    Player& p = m_players.at(conn);
    const uint32_t agent = msg.values[0].words[0];
    const std::vector<uint32_t> ids = WordsOfBytes(msg.values[1]), wanted = WordsOfBytes(msg.values[2]);
    if (agent != p.agent)
    {
        *note = "a build for agent " + std::to_string(agent) + ", not the player's own; ignored";
        return;
    }
    if (ids.size() != wanted.size())
    {
        *note = "a build of " + std::to_string(ids.size()) + " attributes and " + std::to_string(wanted.size()) +
                " ranks; refused";
        return;
    }
    // The whole build or nothing: every attribute the character's, every rank within the limit,
    // the cost within the points it has spent and has left.
    std::map<uint32_t, uint32_t> ranks;
    uint32_t cost = 0, spent = 0;
    for (const auto& [attrib, rank] : p.build.ranks)
        for (uint32_t r = 0; r < rank; ++r)
            spent += kRankCost[r];
    for (size_t k = 0; k < ids.size(); ++k)
    {
        const std::string what = "attribute " + std::to_string(ids[k]) + " at rank " + std::to_string(wanted[k]);
        if (!PlayBuildHolds(p.character, ids[k]) || wanted[k] > kPlayRankMax || ranks.count(ids[k]))
        {
            *note = "a build with " + what + ", which the character may not have; refused";
            return;
        }
        for (uint32_t r = 0; r < wanted[k]; ++r)
            cost += kRankCost[r];
        if (wanted[k])
            ranks[ids[k]] = wanted[k];
    }
    if (cost > p.build.pointsAvail + spent)
    {
        *note = "a build of " + std::to_string(cost) + " points, " + std::to_string(p.build.pointsAvail + spent) +
                " to spend; refused";
        return;
    }
    p.build.pointsAvail = p.build.pointsAvail + spent - cost;
    p.build.ranks = std::move(ranks);
    *note = "a build of " + std::to_string(ids.size()) + " attributes taken, " + std::to_string(p.build.pointsAvail) +
            " points left";
    m_send(conn, kAttribList, {W(agent), BW(IAttribWords(p.build))});
    if (m_players.count(conn))
        m_send(conn, kAttribPoints, {W(agent), W(p.build.pointsAvail)});
}

bool PlayInstance::OnBuildMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id != kAttribLower && msg.id != kAttribRaise && msg.id != kAttribSet && msg.id != kSecondaryChange)
        return false;
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return false;
    Player& p = it->second;
    if (msg.id == kAttribSet)
    {
        SetRanks(conn, msg, note);
        return true;
    }
    if (msg.id == kSecondaryChange)
    {
        const uint32_t agent = msg.values[0].words[0], profession = msg.values[1].words[0];
        const std::string what = "secondary profession " + std::to_string(profession);
        if (agent != p.agent)
            *note = what + " for agent " + std::to_string(agent) + ", not the player's own; ignored";
        else if (profession >= kProfessionAttribs.size() || (profession && profession == PlayPrimary(p.character)))
            *note = what + ": not one the character may take; refused";
        else
        {
            p.character.secondary = profession;
            for (auto r = p.build.ranks.begin(); r != p.build.ranks.end();)
                if (PlayBuildHolds(p.character, r->first))
                    ++r;
                else
                {
                    for (uint32_t rank = 0; rank < r->second; ++rank)
                        p.build.pointsAvail += kRankCost[rank];
                    r = p.build.ranks.erase(r);
                }
            *note = what + " taken";
            const uint32_t primary = PlayPrimary(p.character);
            m_send(conn, kBuildProfessions, {W(agent), W(primary), W(profession), W(0)});
            m_send(conn, kBuildSecondaries, {W(agent), W(kAllSecondaries & ~(1u << primary))});
            m_send(conn, kAttribList, {W(agent), BW(IAttribWords(p.build))});
            m_send(conn, kAttribPoints, {W(agent), W(p.build.pointsAvail)});
        }
        return true;
    }
    const uint32_t agent = msg.values[0].words[0], sequence = msg.values[1].words[0], attrib = msg.values[2].words[0];
    if (agent != p.agent)
    {
        *note = "a rank change for agent " + std::to_string(agent) + ", not the player's own; ignored";
        return true;
    }
    const bool raise = msg.id == kAttribRaise;
    const std::string what = std::string(raise ? "raise" : "lower") + " attribute " + std::to_string(attrib);
    uint32_t rank = 0;
    if (const auto r = p.build.ranks.find(attrib); r != p.build.ranks.end())
        rank = r->second;
    if (!PlayBuildHolds(p.character, attrib))
        *note = what + ": not one of the character's; refused";
    else if (raise && rank >= kPlayRankMax)
        *note = what + ": at its last rank; refused";
    else if (raise && PlayRankCost(rank) > p.build.pointsAvail)
        *note = what + ": " + std::to_string(PlayRankCost(rank)) + " points, " + std::to_string(p.build.pointsAvail) +
                " left; refused";
    else if (!raise && rank == 0)
        *note = what + ": at rank 0; refused";
    else
    {
        if (raise)
            p.build.pointsAvail -= PlayRankCost(rank++);
        else
            p.build.pointsAvail += PlayRankCost(--rank);
        p.build.ranks[attrib] = rank;
        *note = what + " to rank " + std::to_string(rank) + ", " + std::to_string(p.build.pointsAvail) + " points left";
    }
    if (attrib < kPlayAttribIds)
        m_send(conn, kAttribOne, {W(agent), W(attrib), W(rank), W(rank)});
    if (m_players.count(conn))
        m_send(conn, kAttribPoints, {W(agent), W(p.build.pointsAvail)});
    if (m_players.count(conn))
        m_send(conn, kAttribAck, {W(agent), W(sequence)});
    return true;
}

} // namespace Realm
