// What a player meets as it enters the vale, and the lantern.
//
// Notices: every entering player's notice list is emptied (186) and given the vale's notices (185
// {coded text, flags}): a heading that starts a new batch and two lines.
//
// The opening scene: a character's first entry in this realm's run plays a short cinematic three
// seconds after it entered (the client has its view by then): the script (260 in chunks, then an
// empty 260) of a caption and two subtitles on track 1, which it starts (259, 256 {1}) and marks
// to end once its last action ran (261). A skip (99) from a player watching it finishes it (254).
//
// The lantern: a bundle item (type 6) lies near the spawn point. A player picking it up (63)
// carries it in its hands (111 {agent, 0, item}, to everyone) and the item agent goes; dropping
// it (46) lays it down again where the player stands (111 with no item, then the item agent). A
// carrier that leaves drops it. A newcomer hears who carries it.
#include "Tools/Realm/RealmPlay.h"
#include "Tools/Realm/RealmGameMsgs.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kSkipScene = 99,  // {}
    kDropBundle = 46, // {}
    kScenePickUp = 63,    // {agent, flag}
    // Server to client.
    kHeldItem = 111,      // {agent, prop, item}
    kNoticeAdd = 185,     // {coded text, flags}
    kNoticeClear = 186,   // {}
    kSceneFinish = 254,   // {}
    kSceneTrack = 256,    // {track}
    kSceneStart = 259,    // {}
    kSceneData = 260,     // {bytes}
    kSceneEndFlag = 261,  // {}
};

constexpr uint32_t kNoticeHeading = 0x1, kNoticeBatch = 0x2;
constexpr uint32_t kSceneDelayMs = 3000;
constexpr size_t kSceneChunk = 1024;
constexpr uint32_t kSceneItemDef = 4;

std::u16string ISceneUnits(const std::vector<uint16_t>& words)
{
    return std::u16string(words.begin(), words.end());
}

// The script's statements: id, track 1, time in ms, then the arguments.
struct IScript
{
    std::vector<uint8_t> bytes = {0}; // header: no group bytes

    void Head(uint8_t id, uint32_t ms)
    {
        bytes.push_back(id);
        bytes.push_back(1);
        Word(ms);
    }
    void Word(uint32_t v)
    {
        for (unsigned b = 0; b < 4; ++b)
            bytes.push_back((uint8_t)(v >> (8 * b)));
    }
    void Half(uint16_t v)
    {
        bytes.push_back((uint8_t)v);
        bytes.push_back((uint8_t)(v >> 8));
    }
    // A wide string with its terminator, of a literal text in its coded form.
    void Coded(const std::u16string& text)
    {
        for (uint16_t unit : PlayCodedLiteral(text))
            Half(unit);
        Half(0);
    }
};

std::vector<uint8_t> IOpeningScript()
{
    IScript s;
    // 76: a caption {title, subtitle, ms}.
    s.Head(76, 200);
    s.Coded(u"The Vale");
    s.Coded(u"Where the road ends");
    s.Half(4000);
    // 34: a subtitle {text, seconds}.
    s.Head(34, 1500);
    s.Coded(u"The vendor waits by the well, and the wolf waits beyond.");
    s.bytes.push_back(3);
    s.Head(34, 4800);
    s.Coded(u"A lantern lies near the path. Take it if you like.");
    s.bytes.push_back(3);
    // 28 at the end: the last action, so the scene lasts until then.
    s.Head(28, 8000);
    return s.bytes;
}

} // namespace

void PlayInstance::PlaceBundle(std::pair<float, float> at)
{
    Agent lantern;
    lantern.id = kPlayBundleAgent;
    lantern.classId = kPlayBundleItem;
    lantern.def = kSceneItemDef;
    lantern.item = kPlayBundleItem;
    lantern.x = at.first;
    lantern.y = at.second;
    m_agents[lantern.id] = lantern;
}

void PlayInstance::SceneEnter(unsigned conn)
{
    Player& player = m_players[conn];
    m_send(conn, kNoticeClear, {});
    const std::pair<std::u16string, uint32_t> notices[] = {
        {u"News of the Vale", kNoticeHeading | kNoticeBatch},
        {u"Welcome, " + player.character.name + u". The vendor trades by the well.", 0},
        {u"A wolf prowls the far meadow: take care.", 0},
    };
    for (const auto& [text, flags] : notices)
        if (m_players.count(conn))
            m_send(conn, kNoticeAdd, {T(ISceneUnits(PlayCodedLiteral(text))), W(flags)});
    for (const auto& [otherConn, other] : m_players)
        if (otherConn != conn && other.carriesBundle && m_players.count(conn))
            m_send(conn, kHeldItem, {W(other.agent), W(0), W(kPlayBundleItem)});
    if (!m_players.count(conn) || m_sceneSeen.count(player.character.name))
        return;
    m_sceneSeen.insert(player.character.name);
    m_players[conn].sceneDue = m_clock + kSceneDelayMs;
}

void PlayInstance::SceneTick()
{
    std::vector<unsigned> due;
    for (auto& [conn, player] : m_players)
        if (player.sceneDue && (int32_t)(m_clock - player.sceneDue) >= 0)
        {
            player.sceneDue = 0;
            due.push_back(conn);
        }
    const std::vector<uint8_t> script = IOpeningScript();
    for (const unsigned conn : due)
    {
        for (size_t at = 0; at < script.size() && m_players.count(conn); at += kSceneChunk)
            m_send(conn, kSceneData,
                   {B(std::vector<uint8_t>(script.begin() + (ptrdiff_t)at,
                                           script.begin() + (ptrdiff_t)std::min(script.size(), at + kSceneChunk)))});
        for (const auto& [id, values] : std::vector<std::pair<uint16_t, std::vector<Value>>>{
                 {kSceneData, {B({})}}, {kSceneStart, {}}, {kSceneTrack, {W(1)}}, {kSceneEndFlag, {}}})
            if (m_players.count(conn))
                m_send(conn, id, values);
    }
}

void PlayInstance::DropBundle(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end() || !it->second.carriesBundle)
        return;
    it->second.carriesBundle = false;
    const Agent* me = FindAgent(it->second.agent);
    PlaceBundle(me ? std::make_pair(me->x, me->y) : std::make_pair(0.0f, 0.0f));
    SendToAll(kHeldItem, {W(it->second.agent), W(0), W(0)});
    SendDrop(m_agents[kPlayBundleAgent], [&](uint16_t id, const std::vector<Value>& values) { SendToAll(id, values); });
}

bool PlayInstance::OnSceneMessage(unsigned conn, const Message& msg, std::string* note)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return false;
    switch (msg.id)
    {
        case kSkipScene:
            m_send(conn, kSceneFinish, {});
            *note = "a skip of the opening scene: finished";
            return true;
        case kScenePickUp:
        {
            if (msg.values.empty() || msg.values[0].words.empty() || msg.values[0].words[0] != kPlayBundleAgent ||
                !m_agents.count(kPlayBundleAgent))
                return false; // another item: the fight's pick-up
            if (player->second.carriesBundle)
            {
                *note = "a second lantern for a carrier; ignored";
                return true;
            }
            player->second.carriesBundle = true;
            m_agents.erase(kPlayBundleAgent);
            SendToAll(kAgentRemove, {W(kPlayBundleAgent)});
            SendToAll(kHeldItem, {W(player->second.agent), W(0), W(kPlayBundleItem)});
            *note = "agent " + std::to_string(player->second.agent) + " takes up the lantern";
            return true;
        }
        case kDropBundle:
            if (!player->second.carriesBundle)
            {
                *note = "a drop of a bundle by a player that carries none; ignored";
                return true;
            }
            DropBundle(conn);
            *note = "agent " + std::to_string(player->second.agent) + " puts the lantern down";
            return true;
        default: return false;
    }
}

} // namespace Realm
