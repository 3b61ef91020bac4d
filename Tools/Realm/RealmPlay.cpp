#include "Tools/Realm/RealmPlay.h"
#include "Tools/Realm/RealmAccounts.h"
#include "Tools/Realm/RealmExplore.h"
#include "Tools/Realm/RealmGameMsgs.h"

#include "Tests/Support/FileBytes.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kCancelAction = 40,  // {}
    kMoveDirection = 61, // {point {x, y}, plane, direction {x, y}, facing code}
    kMoveToPoint = 62,   // {point {x, y}, plane}
    kReportPosition = 71, // {point {x, y}, plane}
    kChatText = 100,     // {target agent, text}
    // Server to client.
    kAgentTick = 30,     // {elapsed ms}
    kAgentSetTime = 31,  // {time ms}
    kAgentEvent = 34,    // {agent, value}: value 1 gives the player control
    kAgentStop = 40,     // {agent}
    kAgentMove = 41,     // {agent, target {x, y}, target plane, current plane}
    kAgentSays = 165,    // {agent, coded text}: a speech bubble over the agent
    kAgentTeleport = 44, // {agent, position {x, y}, plane}
    kMonsterClass = 86,  // {index, model file, skin file, class code, value, flags, byte, byte, name}
    kTextPiece = 93,     // {coded text piece}
    kPlayerLine = 94,    // {player, channel}
    kControlReset = 171, // {}
    kTeamToken = 242,    // {team}
    kEntered = 393,
    kPartyModeChoice = 112, // {flag}: the character may choose the party's mode
    kMapReady = 398,
    kMapEnter = 420,
};

// The monster classes: the monster (index 0) and the figure the vendor and the walker are shown as
// (index 1). Word 4's 0x200 makes one of the players' team a non-combatant. Neither wears
// composite parts (0x10): the client loads a class's model file as it stands.
constexpr uint32_t kClassMonster = 0, kClassFigure = 1;
constexpr uint32_t kFlagNonCombatant = 0x200;
// A PvP character plays the vale as its outpost (the realm keeps no outpost map of its own), but
// for the vale's mission, which its party enters from there.
constexpr uint32_t kMapKindGame = 1, kMapKindOutpost = 0;
constexpr uint32_t kDistrict = 1;
constexpr float kMaxSpeed = 288.0f;
constexpr float kRadius = 20.0f;
// A coded piece holds fewer than 122 units (the wire string's capacity with its terminator).
constexpr size_t kPieceUnits = 121;
constexpr uint16_t kLiteralString = 8;

uint32_t IPlayBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

Value IPlayPoint(float x, float y)
{
    return WS({IPlayBits(x), IPlayBits(y)});
}

std::u16string IPlayUnits(const std::vector<uint16_t>& words)
{
    return std::u16string(words.begin(), words.end());
}

std::string IPlayNarrow(const std::u16string& text)
{
    std::string out;
    for (char16_t ch : text)
        out += ch < 0x80 ? (char)ch : '?';
    return out;
}

std::string IPlayPointText(float x, float y)
{
    char text[64];
    snprintf(text, sizeof(text), "(%.0f, %.0f)", x, y);
    return text;
}

} // namespace

std::vector<uint16_t> PlayCodedLiteral(const std::u16string& text)
{
    std::vector<uint16_t> words = {(uint16_t)(0x100 + kLiteralString), 0x100 + 7};
    for (char16_t ch : text)
    {
        if (ch < 10)
            continue; // no control words inside a literal run
        if (ch == u'[' || ch == u']' || ch == u'\\')
            words.push_back(u'\\');
        words.push_back(ch);
    }
    words.push_back(1);
    return words;
}

namespace
{
// The coded literal of the longest front of the line that fits one wire string (a speech bubble's
// text is one string, not pieces); a pair of surrogates is kept or dropped whole.
std::vector<uint16_t> IPlayCodedBubble(std::u16string line)
{
    std::vector<uint16_t> coded = PlayCodedLiteral(line);
    while (coded.size() > kPieceUnits && !line.empty())
    {
        line.pop_back();
        if (!line.empty() && line.back() >= 0xD800 && line.back() < 0xDC00)
            line.pop_back();
        coded = PlayCodedLiteral(line);
    }
    return coded;
}
} // namespace

std::vector<uint16_t> PlayCodedString(uint32_t id)
{
    // A value is a run of base-0x7F00 digits from 0x100, bit 15 marking that more follow.
    std::vector<uint16_t> digits;
    do
    {
        digits.insert(digits.begin(), (uint16_t)(0x100 + id % 0x7F00));
        id /= 0x7F00;
    } while (id);
    for (size_t at = 0; at + 1 < digits.size(); ++at)
        digits[at] |= 0x8000;
    return digits;
}

bool PlayContentLoad(const std::string& store, const std::vector<ContentRow>& rows, PlayContent* out,
                     std::string* error, const std::string& map)
{
    const auto base = [&](const char* name, uint32_t* id)
    {
        for (const ContentRow& row : rows)
            if (row.name == name)
            {
                *id = row.base;
                return true;
            }
        *error = store + "/ids.tsv has no row " + name;
        return false;
    };
    if (!base(map.c_str(), &out->mapFile) || !base("model.body", &out->figureModel) ||
        !base("model.wolf", &out->monsterModel) ||
        !base("model.crate", &out->dropModel) || !base("model.gadget.chest", &out->chestModel))
        return false;
    const char* const itemModels[std::extent_v<decltype(PlayContent::itemModels)>] = {"model.item.satchel", "model.item.pouch", "model.item.book",
                                                                "model.item.ore", "model.item.blade"};
    for (size_t i = 0; i < std::size(out->itemModels); ++i)
        for (const ContentRow& row : rows)
            if (row.name == itemModels[i])
                out->itemModels[i] = row.base;
    for (const ContentRow& row : rows)
        if (row.name == "model.gadget.launcher")
            out->launcherModel = row.base;
    // The client's carried-prop table holds the store's "model.prop.<what>" rows in the store's
    // order: the bundle's index is its place among them.
    int32_t prop = 0;
    for (const ContentRow& row : rows)
        if (row.name.rfind("model.prop.", 0) == 0)
        {
            if (row.name == "model.prop.bundle")
                out->bundleProp = prop;
            ++prop;
        }
    const std::string path = store + "/" + map + ".walk";
    std::string text = ReadFileBytes(path);
    // A map without path data has no walkable area in the store (the meadow): all of its ground,
    // the map writer's 2 x 2 chunks of 3072 units round the origin, is walkable.
    if (text.empty() && map != "map.vale")
        text = "start 0 0\ntrapezoid -3072 3072 -3072 3072 -3072 3072\n";
    if (text.empty())
    {
        *error = "cannot read " + path + " (build the RealmStore target)";
        return false;
    }
    if (!out->walk.Parse(text, error))
    {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

void PlayInstance::Populate()
{
    const std::pair<float, float> spawn = m_content.walk.Spawn();
    const float sx = spawn.first, sy = spawn.second;
    // A place near the spawn point, on the walkable area (else the spawn point itself).
    const auto place = [&](float dx, float dy) -> std::pair<float, float>
    {
        if (m_content.walk.Contains(sx + dx, sy + dy))
            return {sx + dx, sy + dy};
        return {sx, sy};
    };
    const auto add = [&](uint32_t id, uint32_t classIndex, uint32_t team, std::pair<float, float> at)
    {
        Agent a;
        a.id = id;
        a.classId = kPlayClassMonster + classIndex;
        a.team = team;
        a.x = at.first;
        a.y = at.second;
        m_agents[id] = a;
    };
    // A player enters facing +x, the way the game camera first looks from behind it: the realm's
    // characters and the chest stand ahead of the spawn point, in that first view, the monster
    // and the vendor facing the newcomer and the walker crossing in front of it.
    add(kPlayMonsterAgent, kClassMonster, kPlayTeamMonsters, place(390, 0));
    add(kPlayVendorAgent, kClassFigure, kPlayTeamPlayers, place(250, -140));
    for (const uint32_t id : {kPlayMonsterAgent, kPlayVendorAgent})
        m_agents[id].facingX = -1;
    m_walker.agent = kPlayWalkerAgent;
    m_walker.points[0] = place(330, -190);
    m_walker.points[1] = place(330, 190);
    add(kPlayWalkerAgent, kClassFigure, kPlayTeamPlayers, m_walker.points[0]);
    m_agents[kPlayWalkerAgent].facingX = 0; // along its path
    m_agents[kPlayWalkerAgent].facingY = 1;
    // The vendor and the walker are dressed as the players are: a body of their own in the
    // starter outfit.
    const auto dress = [&](uint32_t id, unsigned profession, unsigned sex, unsigned hair)
    {
        Appearance look;
        look.profession = profession;
        look.sex = sex;
        look.hairColor = hair;
        m_agents[id].appearance = AppearanceWord(look);
        for (const SummaryItem& item : StarterOutfit(profession))
            m_agents[id].outfit.push_back({item.compositeId, item.color});
    };
    dress(kPlayVendorAgent, 5, 1, 8);
    dress(kPlayWalkerAgent, 2, 0, 3);
    m_agents[kPlayWalkerAgent].prop = m_content.bundleProp; // the walker carries the bundle
    // The crowd: rows of folk ahead of the spawn point, in the first view, each walking across
    // it and back.
    for (unsigned i = 0; i < m_content.crowd; ++i)
    {
        const float dx = 250.0f + 70.0f * (float)(i % 7), dy = -240.0f + 80.0f * (float)(i / 7 % 7);
        Pacer w;
        w.agent = kPlayFirstCrowdAgent + i;
        w.points[0] = place(dx, dy);
        w.points[1] = place(dx + 60.0f, -dy);
        add(w.agent, kClassFigure, kPlayTeamPlayers, w.points[0]);
        m_agents[w.agent].facingX = 0;
        m_agents[w.agent].facingY = 1;
        dress(w.agent, 1 + i % 10, i % 2, i % 9);
        m_crowd.push_back(w);
    }
    PlaceBundle(place(140, 80));
    const auto gadget = [&](uint32_t id, uint32_t kind, std::pair<float, float> at)
    {
        Agent a;
        a.id = id;
        a.classId = kind;
        a.def = kPlayGadgetDef;
        a.x = at.first;
        a.y = at.second;
        m_agents[id] = a;
    };
    // Content without a chest or launcher model has no chest or launcher.
    if (m_content.chestModel)
        gadget(kPlayChestAgent, kPlayChestKind, place(250, 150));
    if (m_content.launcherModel)
        gadget(kPlayLauncherAgent, kPlayLauncherKind, place(420, 150));
}

const PlayInstance::Agent* PlayInstance::FindAgent(uint32_t id) const
{
    const auto it = m_agents.find(id);
    return it == m_agents.end() ? nullptr : &it->second;
}

uint32_t PlayInstance::AgentOf(unsigned conn) const
{
    const auto it = m_players.find(conn);
    return it == m_players.end() ? 0 : it->second.agent;
}

uint32_t PlayInstance::TargetOf(unsigned conn) const
{
    const auto it = m_players.find(conn);
    return it == m_players.end() ? 0 : it->second.target;
}

uint16_t PlayInstance::MissionOf(unsigned conn) const
{
    const auto it = m_players.find(conn);
    return it == m_players.end() ? 0 : it->second.character.mission;
}

void PlayInstance::SendToAll(uint16_t id, const std::vector<Value>& values)
{
    // A send that fails closes its connection, which leaves the instance: walk a copy.
    std::vector<unsigned> conns;
    for (const auto& [conn, player] : m_players)
        if (player.entered)
            conns.push_back(conn);
    for (unsigned conn : conns)
        if (m_players.count(conn))
            m_send(conn, id, values);
}

std::vector<Value> PlayInstance::Create(const Agent& a) const
{
    const uint32_t inf = IPlayBits(INFINITY);
    return {W(a.id), W(a.classId), W(a.def), W(0), IPlayPoint(a.x, a.y), W(0), IPlayPoint(a.facingX, a.facingY), W(0),
            W(IPlayBits(kMaxSpeed)), W(IPlayBits(1.0f)), W(IPlayBits(kRadius)), W(a.team), W(IPlayBits(0)), W(0), W(0), W(0), W(0),
            IPlayPoint(0, 0), WS({inf, inf}), W(0), W(0), WS({inf, inf}), W(0)};
}

std::vector<Value> PlayInstance::PlayerInfo(const Player& p) const
{
    return {W(p.playerId), W(p.agent), W(p.character.appearance), W(p.character.secondary),
            W(p.character.pvp ? kPlayerFlagPvp : 0), W(0), T(p.character.name)};
}

std::vector<std::pair<uint16_t, std::vector<Value>>>
PlayInstance::Outfit(uint32_t agent, uint32_t appearance, const std::vector<std::pair<uint16_t, uint16_t>>& items)
{
    std::vector<std::pair<uint16_t, std::vector<Value>>> out;
    out.push_back({kAgentEventValue, {W(kEventComposite), W(agent), W(appearance)}});
    for (uint32_t entry = 0; entry < items.size() && entry < 5; ++entry)
    {
        const auto [item, dye] = items[entry];
        out.push_back({kAgentEventFrom, {W(kEventCompositeItem), W(agent), W(entry), W(item)}});
        out.push_back({kAgentEventFrom, {W(kEventCompositeDye), W(agent), W(entry), W(dye)}});
    }
    return out;
}

uint32_t PlayInstance::Admit(unsigned conn, const PlayCharacter& character)
{
    Leave(conn);
    Player player;
    player.playerId = m_nextPlayer++;
    player.agent = m_nextAgent++;
    player.character = character;
    if (m_content.mission >= 0)
        player.character.mission = (uint16_t)m_content.mission;
    player.build = PlayStartingBuild(character);
    player.entered = false;
    // In an outpost a party is formed by invitation: a newcomer there starts in a party of its own.
    // Where players cannot invite (a game map, the watched match) they share the vale's party.
    player.alone = player.character.pvp && !m_content.observers && !m_content.gameMap;
    player.partyOrder = m_nextPartyOrder++;
    const auto [sx, sy] = m_content.walk.Spawn();
    Agent agent;
    agent.id = player.agent;
    agent.classId = kPlayClassPlayer + player.playerId;
    agent.team = kPlayTeamPlayers;
    agent.x = sx;
    agent.y = sy;
    agent.conn = conn;
    m_agents[agent.id] = agent;
    m_players[conn] = player;
    return player.playerId;
}

bool PlayInstance::Enter(unsigned conn, uint64_t serverTime)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end() || it->second.entered)
        return false;
    const Player player = it->second;
    const Agent agent = m_agents[player.agent];
    AddCompanions(conn);
    // A send that fails closes the connection, which leaves the instance: the rest is not sent.
    const auto send = [&](uint16_t id, const std::vector<Value>& values)
    {
        if (m_players.count(conn))
            m_send(conn, id, values);
    };
    std::vector<uint8_t> time(8);
    for (unsigned b = 0; b < 8; ++b)
        time[b] = (uint8_t)(serverTime >> (8 * b));
    const bool outpost = player.character.pvp && !m_content.observers && !m_content.gameMap;
    const uint32_t mapKind = outpost ? kMapKindOutpost : kMapKindGame;
    send(kMapEnter, {W(player.playerId), W(player.character.mission), W(mapKind), W(kDistrict), W(0),
                     W(m_content.observers ? 1 : 0),
                  W(m_content.mapFile), IPlayPoint(agent.x, agent.y), W(0), W(0), W(0), T(player.character.name),
                  B(time)});
    send(kControlReset, {});
    send(kAgentSetTime, {W(m_clock)});
    send(kTeamToken, {W(kPlayTeamPlayers)});
    const std::vector<uint16_t> monsterName = PlayCodedLiteral(u"Wolf");
    const std::vector<uint16_t> figureName = PlayCodedLiteral(u"Folk");
    send(kMonsterClass, {W(kClassMonster), W(m_content.monsterModel), W(0), W(0x444E4F48), W(0), W(0), W(0), W(0),
                         T(IPlayUnits(monsterName))});
    send(kMonsterClass, {W(kClassFigure), W(m_content.figureModel), W(0), W(0x4B4C4F46), W(0), W(kFlagNonCombatant),
                         W(0), W(0), T(IPlayUnits(figureName))});
    // The players' heroes (named by the hero table) and pets.
    send(kMonsterClass, {W(kPlayClassHero), W(m_content.figureModel), W(0), W(0x4F524548), W(0), W(0), W(0), W(0),
                         T(IPlayUnits(PlayCodedLiteral(u"Hero")))});
    send(kMonsterClass, {W(kPlayClassPet), W(m_content.monsterModel), W(0), W(0x54455000), W(0), W(0), W(0), W(0),
                         T(IPlayUnits(PlayCodedLiteral(u"Pet")))});
    // Who heads which party, before the players' agents.
    PartySendTags(conn, send);
    // The players already there, then the realm's own characters.
    std::vector<Player> others;
    for (const auto& [otherConn, other] : m_players)
        if (otherConn != conn && other.entered)
            others.push_back(other);
    for (const Player& other : others)
    {
        send(kPlayerInfo, PlayerInfo(other));
        if (const Agent* a = FindAgent(other.agent))
        {
            send(kAgentCreate, Create(*a));
            for (const auto& [id, values] : Outfit(other))
                send(id, values);
        }
    }
    for (const auto& [id, a] : std::map<uint32_t, Agent>(m_agents))
        if (!a.conn && a.def == 1)
        {
            send(kAgentCreate, Create(a));
            SendCompanionName(a, send);
            if (a.appearance)
                for (const auto& [id, values] : Outfit(a.id, a.appearance, a.outfit))
                    send(id, values);
            if (a.prop >= 0)
                send(kAgentEventValue, {W(kEventCarryProp), W(a.id), W((uint32_t)a.prop)});
            if (a.dead)
                send(kAgentStatus, {W(a.id), W(kStatusDead)});
            // The monster swings every two seconds.
            if (a.team == kPlayTeamMonsters)
                send(kAttackSpeed, {W(a.id), W(IPlayBits(2.0f)), W(IPlayBits(1.0f))});
        }
    SendLying(send);
    SendGadgets(send);
    const auto sendPace = [&](const Pacer& pacer)
    {
        const auto [tx, ty] = pacer.To();
        send(kAgentMove, {W(pacer.agent), IPlayPoint(tx, ty), W(0), W(0)});
    };
    sendPace(m_walker);
    for (const Pacer& pacer : m_crowd)
        sendPace(pacer);
    // The newcomer to itself with its inventory and control, then to everyone already there.
    SendInventory(conn);
    SendBags(conn);
    send(kPlayerInfo, PlayerInfo(player));
    send(kAgentCreate, Create(agent));
    for (const auto& [id, values] : Outfit(player))
        send(id, values);
    send(kAgentEvent, {W(agent.id), W(1)});
    if (m_players.count(conn))
        SendSkillBar(conn);
    if (m_players.count(conn))
        SendStats(conn);
    if (m_players.count(conn))
        SendBuild(conn);
    if (m_players.count(conn))
        SendStyleServices(conn);
    if (m_players.count(conn))
        SendOwnCompanions(conn);
    send(kPartyModeChoice, {W(1)}); // the party window offers the party's mode
    if (m_players.count(conn))
        SendTitles(conn);
    if (m_players.count(conn))
        SendPvpUnlocks(conn);
    send(kEntered, {});
    send(kMapReady, {});
    send(kExploreStart, {W(kExploreCellsX), W(kExploreCellsY), W(0)});
    send(kExploreMissionSets, {BW({}), BW({}), BW({}), BW({}), BW(ExploreReachedMaps())});
    if (!m_players.count(conn))
        return false;
    GuildSendLocations(conn);
    if (!m_players.count(conn))
        return false;
    SendExplored(conn, agent.x, agent.y);
    if (!m_players.count(conn))
        return false;
    m_players[conn].entered = true;
    // The others learn the newcomer (its name) before they find it in their party: a roster entry
    // reads the player's name when it is made.
    for (const Player& other : others)
    {
        const auto there = std::find_if(m_players.begin(), m_players.end(),
                                        [&](const auto& p) { return p.second.playerId == other.playerId; });
        if (there == m_players.end())
            continue;
        const unsigned otherConn = there->first;
        PartySendTags(conn, [&](uint16_t id, const std::vector<Value>& values)
                      {
                          if (m_players.count(otherConn))
                              m_send(otherConn, id, values);
                      });
        if (!m_players.count(otherConn))
            continue;
        m_send(otherConn, kPlayerInfo, PlayerInfo(player));
        if (m_players.count(otherConn) && m_agents.count(agent.id))
        {
            const auto toOther = [&](uint16_t id, const std::vector<Value>& values)
            {
                if (m_players.count(otherConn))
                    m_send(otherConn, id, values);
            };
            toOther(kAgentCreate, Create(agent));
            for (const auto& [id, values] : Outfit(player))
                toOther(id, values);
            SendCompanionAgents(conn, toOther);
            // Its health and its companions', which the others' bars read.
            if (const Agent* a = FindAgent(agent.id))
                SendHealth(*a, toOther);
            for (const uint32_t id : CompanionsOf(conn))
                SendHealth(m_agents.at(id), toOther);
        }
    }
    if (m_players.count(conn))
        PartyEnter(conn);
    if (m_players.count(conn))
        PartyPets(conn);
    if (m_players.count(conn))
        EffectsEnter(conn);
    if (m_players.count(conn))
        GuildEnter(conn);
    if (m_players.count(conn))
        SendQuests(conn);
    if (m_players.count(conn))
        SendScores(conn);
    if (m_players.count(conn))
        TournamentsEnter(conn, serverTime); // the tournament table and then the battles, a second on
    if (m_players.count(conn))
        SceneEnter(conn);
    return m_players.count(conn) != 0;
}

uint32_t PlayInstance::Join(unsigned conn, const PlayCharacter& character, uint64_t serverTime)
{
    const uint32_t player = Admit(conn, character);
    return Enter(conn, serverTime) ? player : 0;
}

void PlayInstance::Leave(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return;
    DropBundle(conn);
    TradeEnd(conn);
    const uint32_t agent = it->second.agent;
    const bool entered = it->second.entered;
    const bool member = entered && !it->second.alone;
    const uint32_t playerId = it->second.playerId;
    const std::vector<unsigned> members = PartyMembers();
    const bool led = !members.empty() && members.front() == conn;
    SearchEnd(conn);
    m_playersGone.push_back(m_players.extract(it));
    m_bagsGone.push_back(m_bags.extract(conn));
    m_agentsGone.push_back(m_agents.extract(agent));
    RemoveCompanions(conn, entered, member);
    if (entered) // the others know its agent only once it entered
        SendToAll(kAgentRemove, {W(agent)});
    if (member)
        PartyLeave(playerId, led);
    InvitesPrune();
    EffectsLeave(agent);
}

void PlayInstance::SendExplored(unsigned conn, float x, float y)
{
    const auto it = m_players.find(conn);
    uint32_t cx = 0, cy = 0;
    if (it == m_players.end() || !ExploreCell(x, y, &cx, &cy) ||
        (cx == it->second.exploredX && cy == it->second.exploredY))
        return;
    it->second.exploredX = cx;
    it->second.exploredY = cy;
    m_send(conn, kExploreCellSeen, {W(cx), W(cy)});
}

bool PlayInstance::Move(unsigned conn, float x, float y, std::string* note)
{
    Agent& a = m_agents[AgentOf(conn)];
    if (!m_content.walk.Contains(x, y))
    {
        SendToAll(kAgentStop, {W(a.id)});
        SendToAll(kAgentTeleport, {W(a.id), IPlayPoint(a.x, a.y), W(0)});
        *note = "refused: " + IPlayPointText(x, y) + " is off the walkable area; agent " + std::to_string(a.id) +
                " stays at " + IPlayPointText(a.x, a.y);
        return false;
    }
    a.x = x;
    a.y = y;
    SendToAll(kAgentMove, {W(a.id), IPlayPoint(x, y), W(0), W(0)});
    FollowOwner(conn, x, y);
    SendExplored(conn, x, y);
    *note = "agent " + std::to_string(a.id) + " moves to " + IPlayPointText(x, y);
    return true;
}

// Each companion keeps the place beside its owner it took on entering; one whose place would be
// off the walkable area, or that is dead, stays where it is.
void PlayInstance::FollowOwner(unsigned conn, float x, float y)
{
    for (const uint32_t id : CompanionsOf(conn))
    {
        Agent& c = m_agents[id];
        const float cx = x + c.followX, cy = y + c.followY;
        if (c.dead || !m_content.walk.Contains(cx, cy) || (c.x == cx && c.y == cy))
            continue;
        c.x = cx;
        c.y = cy;
        SendToAll(kAgentMove, {W(id), IPlayPoint(cx, cy), W(0), W(0)});
    }
}

bool PlayInstance::OnMessage(unsigned conn, const Message& msg, std::string* note)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return false;
    const std::vector<Value>& v = msg.values;
    const auto f = [](const Value& value, unsigned at)
    {
        float out;
        memcpy(&out, &value.words[at], 4);
        return out;
    };
    switch (msg.id)
    {
        case kMoveToPoint:
        case kMoveDirection:
        case kReportPosition:
        {
            float x = f(v[0], 0), y = f(v[0], 1);
            // A direction moves the agent one step of a second at its speed from the point.
            if (msg.id == kMoveDirection)
            {
                const float dx = f(v[2], 0), dy = f(v[2], 1);
                const float length = std::sqrt(dx * dx + dy * dy);
                if (std::isfinite(length) && length > 0)
                    x += dx / length * kMaxSpeed, y += dy / length * kMaxSpeed;
            }
            Move(conn, x, y, note);
            *note = (msg.id == kMoveToPoint ? "move to a point: " : msg.id == kMoveDirection ? "move along a direction: "
                                                                                               : "position report: ") +
                    *note;
            return true;
        }
        case kExploreMapMove:
        {
            Move(conn, f(v[0], 0), f(v[0], 1), note);
            *note = "a move ordered on the map: " + *note;
            return true;
        }
        case kExploreMapMarker:
            *note = "the map's marker message, value " + std::to_string(v[0].words.empty() ? 0 : v[0].words[0]);
            return true;
        case kCancelAction:
        {
            const Agent& a = m_agents[player->second.agent];
            SendToAll(kAgentStop, {W(a.id)});
            *note = "agent " + std::to_string(a.id) + " stops";
            return true;
        }
        case kChatText:
        {
            const std::u16string& text = v[1].text;
            uint32_t channel = 0;
            if (!text.empty() && text[0] == u'!')
                channel = kPlayChatChannel;
            else if (!text.empty() && text[0] == u'#')
                channel = kPlayPartyChannel;
            if (!channel)
            {
                *note = "a chat line on a channel the realm does not serve: " + IPlayNarrow(text.substr(0, 1));
                return true;
            }
            const std::u16string line = text.substr(1);
            const std::vector<uint16_t> coded = PlayCodedLiteral(line);
            // A party line reaches the speaker's party only: the vale's party, or the speaker alone
            // once removed from it.
            const bool party = channel == kPlayPartyChannel;
            const std::vector<unsigned> hearers =
                !party ? std::vector<unsigned>{} : player->second.alone ? std::vector<unsigned>{conn} : PartyMembers();
            const auto send = [&](uint16_t id, const std::vector<Value>& values)
            {
                if (!party)
                    return SendToAll(id, values);
                for (const unsigned hearer : hearers)
                    if (m_players.count(hearer))
                        m_send(hearer, id, values);
            };
            for (size_t at = 0; at < coded.size(); at += kPieceUnits)
            {
                const size_t end = std::min(coded.size(), at + kPieceUnits);
                send(kTextPiece, {T(std::u16string(coded.begin() + (ptrdiff_t)at, coded.begin() + (ptrdiff_t)end))});
            }
            send(kPlayerLine, {W(player->second.playerId), W(channel)});
            // A line said aloud also shows over the speaker, as far of it as one string carries.
            if (channel == kPlayChatChannel)
                SendToAll(kAgentSays, {W(m_agents[player->second.agent].id), T(IPlayUnits(IPlayCodedBubble(line)))});
            *note = IPlayNarrow(player->second.character.name) + (party ? " tells the party \"" : " says \"") +
                    IPlayNarrow(line) + "\" to " + std::to_string(party ? hearers.size() : m_players.size()) +
                    (party ? " of its party" : " in the vale");
            return true;
        }
        default:
            return OnTradeMessage(conn, msg, note) || OnSceneMessage(conn, msg, note) || OnFightMessage(conn, msg, note) || OnSkillMessage(conn, msg, note) ||
                   OnUnlockMessage(conn, msg, note) || OnTalkMessage(conn, msg, note) ||
                   OnMerchantMessage(conn, msg, note) || OnTraderMessage(conn, msg, note) ||
                   OnCrafterMessage(conn, msg, note) || OnCollectorMessage(conn, msg, note) || OnGadgetMessage(conn, msg, note) || OnFeatMessage(conn, msg, note) ||
                   OnGuildMessage(conn, msg, note) || OnRegistrarMessage(conn, msg, note) || OnBagMessage(conn, msg, note) ||
                   OnStorageMessage(conn, msg, note) || OnSalvageMessage(conn, msg, note) || OnWeaponSetMessage(conn, msg, note) || OnBookMessage(conn, msg, note) ||
                   OnPartyMessage(conn, msg, note) || OnQuestMessage(conn, msg, note) ||
                   OnBuildMessage(conn, msg, note) || OnCaptureMessage(conn, msg, note) || OnCompassMessage(conn, msg, note) ||
                   OnBattleMessage(conn, msg, note) || OnObserveMessage(conn, msg, note) ||
                   OnStyleMessage(conn, msg, note) || OnTournamentMessage(conn, msg, note) ||
                   OnPvpMessage(conn, msg, note) || OnTitleMessage(conn, msg, note) ||
                   OnHeroMessage(conn, msg, note);
    }
}

void PlayInstance::Tick(uint32_t elapsedMs)
{
    m_playersGone.clear();
    m_bagsGone.clear();
    m_agentsGone.clear();
    m_clock += elapsedMs;
    SendToAll(kAgentTick, {W(elapsedMs)});
    FightTick();
    EffectsTick();
    ScoresTick();
    SceneTick();
    TournamentsTick();
    for (Pacer& pacer : m_crowd)
        PaceTick(pacer);
    if (!PaceTick(m_walker))
        return;
    // The walker says something at each turn.
    static const char16_t* const s_lines[2] = {u"What a fine day for a walk.", u"Mind the [Old Bridge;7] on your way."};
    const std::vector<uint16_t> line = PlayCodedLiteral(s_lines[m_walker.leg % 2]);
    SendToAll(kAgentSays, {W(m_walker.agent), T(std::u16string(line.begin(), line.end()))});
}

bool PlayInstance::PaceTick(Pacer& pacer)
{
    const auto [fx, fy] = pacer.From();
    const auto [tx, ty] = pacer.To();
    if (!pacer.due)
        pacer.due = m_clock + (uint32_t)(std::hypot(tx - fx, ty - fy) / kMaxSpeed * 1000.0f) + 1000;
    if ((int32_t)(m_clock - pacer.due) < 0)
        return false;
    Agent& agent = m_agents[pacer.agent];
    agent.x = tx;
    agent.y = ty;
    ++pacer.leg;
    pacer.due = 0;
    const auto [nx, ny] = pacer.To();
    SendToAll(kAgentMove, {W(pacer.agent), IPlayPoint(nx, ny), W(0), W(0)});
    return true;
}

} // namespace Realm
