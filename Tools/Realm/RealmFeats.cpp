// The vale's feat board: opening the chest also shows the board of the vale's treasure hunts
// (the character message 131 of kind 2 {the chest, board}); a ranking asked for (141 {board,
// ranking type}) is answered with its five best entries (402), each with the names of everyone
// who shares it, and its end (403).
#include "Tools/Realm/RealmPlay.h"

#include <string>

namespace Realm
{
namespace
{

enum : uint16_t
{
    kAgentKindValue = 131,  // {agent, kind, value}; kind 2: a board used
    kFeatAsk = 141,     // client to server: {board, ranking type}
    kFeatEntry = 402,   // {board, details, ranking type, place, score, name, name count, names}
    kFeatDone = 403,    // {board, ranking type}
};

constexpr uint32_t kBoardUsed = 2;
constexpr uint32_t kValeBoard = 3;
constexpr uint32_t kBoards = 13, kRankings = 3;

struct IFeatRow
{
    const char16_t* name;
    uint32_t score;
    std::vector<std::u16string> party;
};

const IFeatRow kRows[] = {
    {u"Orla Windmere", 4820, {u"Orla Windmere", u"Tamsin Reed", u"Corwin Ashby", u"Ilse Marrow"}},
    {u"Bram Holloway", 4410, {u"Bram Holloway", u"Wren Tallis"}},
    {u"Sefa Quill", 3975, {}},
    {u"Dunstan Vale", 3120, {u"Dunstan Vale", u"Maeve Corrigan", u"Edric Thorn", u"Lio Fenwick", u"Rowan Pike",
                             u"Halden Frost", u"Isolde Grey", u"Piers Ambrose"}},
    {u"Nell Ashcombe", 2860, {}},
};

} // namespace

void PlayInstance::SendFeatBoard(unsigned conn, uint32_t board)
{
    m_send(conn, kAgentKindValue, {W(board), W(kBoardUsed), W(kValeBoard)});
}

bool PlayInstance::OnFeatMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id != kFeatAsk)
        return false;
    const uint32_t board = msg.values[0].words[0], type = msg.values[1].words[0];
    if (board >= kBoards || type >= kRankings)
    {
        *note = "a ranking of board " + std::to_string(board) + " type " + std::to_string(type) + ", which is none; ignored";
        return true;
    }
    uint32_t place = 0;
    for (const IFeatRow& row : kRows)
    {
        if (!m_players.count(conn))
            return true;
        // The rankings differ: each type's scores are a share of the first's.
        std::vector<Value> values = {W(board), W(row.party.empty() ? 0u : 1u), W(type), W(place),
                                     W(row.score * (3 - type) / 3), T(row.name), W((uint32_t)row.party.size())};
        for (const std::u16string& name : row.party)
            values.push_back(T(name));
        m_send(conn, kFeatEntry, values);
        ++place;
    }
    if (m_players.count(conn))
        m_send(conn, kFeatDone, {W(board), W(type)});
    *note = "the ranking of board " + std::to_string(board) + " type " + std::to_string(type);
    return true;
}

} // namespace Realm
