// The vale's quests: every player entering gets two, each with a summary and a description whose
// steps are marked "{s}" (open) and "{sc}" (done), the first active with a place on the map
// (announced once more as located, which the compass flashes); and a map marker at the old well,
// drawn on the map with the well's icon.
// The description goes out when the client asks for it (18); choosing the active quest (20) or
// none (19) is noted, an abandon (17) removes the quest for that player.
// The well's quest ends when the player drives the wolf off: the first time a player kills it, it
// gets the completion notice (78 {experience, 0, 0}: a simple reward of experience alone), the
// experience itself (238 {stat 0, gain}) and the quest leaves its log (82).
// The mission status shows the time spent in the vale (a game clock, 384 {coded text, flags, elapsed,
// limit}: a running clock from the entry) and the well's quest as a progress bar (416: empty until
// the wolf is driven off, then full, 418).
#include "Tools/Realm/RealmPlay.h"

#include "Tools/Content/Content.h"

#include <cstring>
#include <utility>
#include <vector>

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kQuestAbandon = 17,     // {quest}
    kQuestDescribe = 18,    // {quest}
    kQuestClearActive = 19, // {}
    kQuestSetActive = 20,   // {quest, no marker}
    // Server to client.
    kQuestAddAt = 73,       // {quest, {x, y}, plane, map, flags, name, category, place, mission}
    kQuestCompleted = 78,   // {first, second, third}: the reward's values
    kQuestDescription = 76, // {quest, summary, description}
    kQuestLocated = 77,     // {quest, {x, y}, plane, map}: the objective is announced
    kQuestAdd = 80,         // {quest, flags, name, category, place, mission}
    kQuestRemove = 82,      // {quest}
    kMarkerSet = 141,       // {marker, {x, y}, plane, shown flags (8 bits), colour id, icon file, name}
    kStatChange = 238,      // {stat, change}
    kClockCreate = 384,     // {text, flags, elapsed ms, limit}
    kProgressAdd = 416,     // {bar, caption (coded), tooltip, orientation, rate, value, style b, style c}
    kProgressChange = 418,  // {bar, orientation, rate, value, style b, style c}
};

constexpr uint32_t kWellBar = 0;
constexpr uint32_t kBarEmpty = 0, kBarFull = 0x3F800000; // the bar's value as float bits: 0 and 1

constexpr uint32_t kStatExperience = 0;
constexpr uint32_t kWellQuest = 1, kWellQuestExperience = 250;

constexpr uint32_t kWellMarker = 1;
constexpr uint32_t kMarkerShown = 0x3; // always shown, on the compass too

constexpr uint32_t kNoMission = 877;

struct IQuest
{
    uint32_t id;
    uint32_t name, category, place; // string ids
    const char16_t* summary;
    const char16_t* description;
};

const IQuest s_quests[] = {
    {1, kRealmTextQuestWell, kRealmTextQuestVale, kRealmTextQuestPlace,
     u"The well that fed the vale has gone quiet, and the folk blame the wolf.",
     u"{sc}Speak to the folk of the vale.{s}Find the old well by the path.{s}Drive the wolf away from the well."},
    {2, kRealmTextQuestChest, kRealmTextQuestErrands, 0, u"Someone left a chest near the path.",
     u"{s}Open the chest near the path.{s}Tell the vendor what you found."},
};

// A string id as a coded text of its own (base-0x7F00 digits from 0x100, bit 15 on all but the last).
std::u16string ICodedId(uint32_t id)
{
    if (!id)
        return u"";
    std::u16string digits;
    do
    {
        digits.insert(digits.begin(), (char16_t)(0x100 + id % 0x7F00));
        id /= 0x7F00;
    } while (id);
    for (size_t at = 0; at + 1 < digits.size(); ++at)
        digits[at] = (char16_t)(digits[at] | 0x8000);
    return digits;
}

// A literal text as a coded text: the content's string that shows its first text argument as it
// is, with the text.
std::u16string ILiteral(const std::u16string& text)
{
    const std::vector<uint16_t> words = PlayCodedLiteral(text);
    return ICodedId(kRealmTextLiteral) + std::u16string(words.begin() + 1, words.end());
}

const IQuest* IFind(uint32_t id)
{
    for (const IQuest& q : s_quests)
        if (q.id == id)
            return &q;
    return nullptr;
}

} // namespace

void PlayInstance::SendQuests(unsigned conn)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return;
    const Agent& a = m_agents[player->second.agent];
    // The first is active, its place a little way along the path from the player.
    const IQuest& first = s_quests[0];
    uint32_t x = 0, y = 0;
    const float fx = a.x + 300, fy = a.y;
    memcpy(&x, &fx, 4);
    memcpy(&y, &fy, 4);
    m_send(conn, kQuestAddAt,
           {W(first.id), WS({x, y}), W(0), W(player->second.character.mission), W(0), T(ICodedId(first.name)),
            T(ICodedId(first.category)), T(ICodedId(first.place)), W(kNoMission)});
    m_send(conn, kQuestLocated, {W(first.id), WS({x, y}), W(0), W(player->second.character.mission)});
    // The old well, a map marker up the valley from the player.
    const float wx = a.x - 1200, wy = a.y + 900;
    uint32_t mx = 0, my = 0;
    memcpy(&mx, &wx, 4);
    memcpy(&my, &wy, 4);
    const std::vector<uint16_t> well = PlayCodedLiteral(u"Well");
    m_send(conn, kMarkerSet,
           {W(kWellMarker), WS({mx, my}), W(0), W(kMarkerShown), W(0), W(kContentMarkerIconWell), T(std::u16string(well.begin(), well.end()))});
    const IQuest& second = s_quests[1];
    if (m_players.count(conn))
        m_send(conn, kQuestAdd,
               {W(second.id), W(0), T(ICodedId(second.name)), T(ICodedId(second.category)), T(ICodedId(second.place)),
                W(kNoMission)});
    if (m_players.count(conn))
        m_send(conn, kClockCreate, {T(ILiteral(u"Time in the vale")), W(0), W(0), W(0)});
    if (m_players.count(conn) && !player->second.wellQuestDone)
        m_send(conn, kProgressAdd,
               {W(kWellBar), T(ICodedId(first.name)), T(u"Drive the wolf away from the well."), W(0), W(0), W(kBarEmpty),
                W(0), W(0)});
}

void PlayInstance::CompleteWellQuest(unsigned conn)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end() || player->second.wellQuestDone)
        return;
    player->second.wellQuestDone = true;
    // Settled before sending: a send that fails takes the player out of the instance.
    for (const auto& [id, values] : std::vector<std::pair<uint16_t, std::vector<Value>>>{
             {kQuestCompleted, {W(kWellQuestExperience), W(0), W(0)}},
             {kStatChange, {W(kStatExperience), W(kWellQuestExperience)}},
             {kQuestRemove, {W(kWellQuest)}},
             {kProgressChange, {W(kWellBar), W(0), W(0), W(kBarFull), W(0), W(0)}}})
        if (m_players.count(conn))
            m_send(conn, id, values);
}

bool PlayInstance::OnQuestMessage(unsigned conn, const Message& msg, std::string* note)
{
    const uint32_t quest = msg.values.empty() ? 0 : msg.values[0].words.empty() ? 0 : msg.values[0].words[0];
    switch (msg.id)
    {
        case kQuestDescribe:
            if (const IQuest* q = IFind(quest))
            {
                m_send(conn, kQuestDescription, {W(q->id), T(ILiteral(q->summary)), T(ILiteral(q->description))});
                *note = "quest " + std::to_string(quest) + " described";
            }
            else
                *note = "a description of quest " + std::to_string(quest) + ", which the vale has not; ignored";
            return true;
        case kQuestSetActive: *note = "quest " + std::to_string(quest) + " made active"; return true;
        case kQuestClearActive: *note = "no active quest"; return true;
        case kQuestAbandon:
            if (IFind(quest))
            {
                m_send(conn, kQuestRemove, {W(quest)});
                *note = "quest " + std::to_string(quest) + " abandoned";
            }
            else
                *note = "an abandon of quest " + std::to_string(quest) + ", which the vale has not; ignored";
            return true;
        default: return false;
    }
}

} // namespace Realm
