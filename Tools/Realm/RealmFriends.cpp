// The authentication server's friend lists.
#include "Tools/Realm/RealmFriends.h"

#include <algorithm>

namespace Realm
{

namespace
{

// Client to authentication server.
enum : uint16_t
{
    kRecvFriendUpdateById = 12, // {trans, state, character id}
    kRecvFriendStatus = 14,     // {status}
    kRecvFriendUpdate = 26,     // {trans, state, character name, friend name}
    kRecvFriendRename = 27,     // {trans, character id, name}
};

// Authentication server to client.
enum : uint16_t
{
    kSendResult = 3,     // {trans, error}
    kSendTransText = 4,  // {trans, text}
    kSendFriendInfo = 10, // {trans, state, character id, name}
    kSendNamePair = 11,  // {status, character id, friend name, character name}
};

constexpr uint32_t kFriendErrorRefused = 5;
constexpr uint32_t kFriendStatuses = 4;
// Names from the client are cut to this many UTF-16 units before they are stored or looked up as a
// friend name.
constexpr size_t kFriendNameChars = 19;

// Folds a to z only; any other letter, accented ones included, must match exactly.
char16_t IFriendFold(char16_t c)
{
    return c >= u'a' && c <= u'z' ? (char16_t)(c - u'a' + u'A') : c;
}

bool IFriendSameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (IFriendFold(a[i]) != IFriendFold(b[i]))
            return false;
    return true;
}

// For log lines only: each UTF-16 unit beyond ASCII becomes one '?', so a surrogate pair shows as
// two.
std::string IFriendNarrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 128 ? (char)c : '?';
    return out;
}

// Takes no more bytes than an id holds. A shorter field leaves the rest of the id zero and a
// longer one is cut, so a wrong length simply gives an id to look up.
Id16 IFriendIdOf(const std::vector<uint8_t>& bytes)
{
    Id16 id{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), id.size()), id.begin());
    return id;
}

Value IFriendIdValue(const Id16& id)
{
    return B(std::vector<uint8_t>(id.begin(), id.end()));
}

} // namespace

// Null when the account has no list. Unlike Answer, asking here does not create one.
const std::vector<Friends::Entry>* Friends::List(const std::string& account) const
{
    const auto it = m_lists.find(account);
    return it == m_lists.end() ? nullptr : &it->second;
}

// Walks the accounts by index until At gives null; the first match wins. *character is written
// only on a match and points into that account's own characters, so it must not be kept across a
// change to them.
const Account* Friends::FindCharacterByName(const std::u16string& name, const Character** character)
{
    for (size_t i = 0; Account* a = m_accounts.At(i); ++i)
        for (const Character& c : a->characters)
            if (IFriendSameName(c.name, name))
            {
                *character = &c;
                return a;
            }
    return nullptr;
}

const Account* Friends::FindCharacterById(const Id16& id, const Character** character)
{
    for (size_t i = 0; Account* a = m_accounts.At(i); ++i)
        for (const Character& c : a->characters)
            if (c.id == id)
            {
                *character = &c;
                return a;
            }
    return nullptr;
}

// A session under the account's name is needed before the chosen status counts. The choice
// outlives the session: an account that chose 2 shows as off line while away and as 2 again once
// it is back.
uint32_t Friends::StatusOf(const Account& account, const std::map<unsigned, std::string>& sessions) const
{
    const bool on = std::any_of(sessions.begin(), sessions.end(),
                                [&](const auto& s) { return s.second == account.name; });
    if (!on)
        return kFriendOffline;
    const auto chosen = m_statuses.find(account.name);
    // A player who chose "off line" shows as off line.
    return chosen == m_statuses.end() ? kFriendOnline : chosen->second;
}

void Friends::SendStatus(unsigned connId, const Entry& entry, uint32_t status)
{
    m_send(connId, kSendNamePair, {W(status), IFriendIdValue(entry.character), T(entry.name), T(entry.characterName)});
}

void Friends::Log(const std::string& line) const
{
    if (m_log)
        m_log("friends: " + line);
}

// False only for a message that is not one of the friend list's. A refused request still returns
// true, since it has been dealt with.
bool Friends::Answer(unsigned conn, const Message& msg, const Account& account,
                     const std::map<unsigned, std::string>& sessions)
{
    if (msg.id == kRecvFriendStatus)
    {
        const uint32_t status = msg.values[0].words[0];
        // This message carries no transaction number, so a status out of range is logged and gets
        // no reply.
        if (status >= kFriendStatuses)
        {
            Log(account.name + " chose status " + std::to_string(status) + ", which is none");
            return true;
        }
        // Stored before SessionChanged, which reads it back through StatusOf to tell the others.
        m_statuses[account.name] = status;
        Log(account.name + " is now status " + std::to_string(status));
        SessionChanged(account, true, sessions);
        return true;
    }
    if (msg.id != kRecvFriendUpdate && msg.id != kRecvFriendUpdateById && msg.id != kRecvFriendRename)
        return false;
    const uint32_t trans = msg.values[0].words[0];
    // Creates an empty list on an account's first request, even one that is then refused.
    std::vector<Entry>& list = m_lists[account.name];
    // Returns true so that each check below can log, answer with the error and leave in one
    // statement.
    auto refuse = [&](const char* why)
    {
        Log(account.name + ": " + why);
        m_send(conn, kSendResult, {W(trans), W(kFriendErrorRefused)});
        return true;
    };

    if (msg.id == kRecvFriendRename)
    {
        const Id16 id = IFriendIdOf(msg.values[1].bytes);
        const std::u16string name = msg.values[2].text.substr(0, kFriendNameChars);
        auto entry = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.character == id; });
        if (entry == list.end() || name.empty())
            return refuse("a rename of no listed character");
        // Only the name shown to this player changes. The character's own name stays in the entry,
        // and status messages carry both.
        entry->name = name;
        Log(account.name + " renamed a friend to " + IFriendNarrow(name));
        m_send(conn, kSendTransText, {W(trans), T(name)});
        m_send(conn, kSendResult, {W(trans), W(0)});
        return true;
    }

    const uint32_t state = msg.values[1].words[0];
    if (state > kFriendIgnored)
        return refuse("a friend state beyond the categories");
    const Character* character = nullptr;
    const Account* owner = nullptr;
    std::u16string given;
    // The character name is tried first and the friend name second, so a player who fills in only
    // the latter still finds someone. By id, the given name stays empty and a new entry takes the
    // character's own name.
    if (msg.id == kRecvFriendUpdate)
    {
        given = msg.values[3].text.substr(0, kFriendNameChars);
        owner = FindCharacterByName(msg.values[2].text, &character);
        if (!owner)
            owner = FindCharacterByName(given, &character);
    }
    else
        owner = FindCharacterById(IFriendIdOf(msg.values[2].bytes), &character);
    if (!owner)
        return refuse("no character of that name or id");
    // Compared by address, so the caller must pass the account object that m_accounts holds, not a
    // copy of it.
    if (owner == &account)
        return refuse("a character of the player's own account");

    // Entries are matched by character id, which keeps a character to one entry per list whatever
    // name it was asked for by.
    auto entry = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.character == character->id; });
    if (state == kFriendNone)
    {
        if (entry == list.end())
            return refuse("a removal of no listed character");
        // The reply and the log line read the entry, so the erase has to come after them.
        m_send(conn, kSendFriendInfo, {W(trans), W(kFriendNone), IFriendIdValue(entry->character), T(entry->name)});
        m_send(conn, kSendResult, {W(trans), W(0)});
        Log(account.name + " removed " + IFriendNarrow(entry->name));
        list.erase(entry);
        return true;
    }
    if (entry == list.end())
    {
        // An entry that already exists keeps its name, and only its category changes below. The
        // iterator is taken anew because push_back may move the vector's elements.
        list.push_back({character->id, given.empty() ? character->name : given, character->name, state});
        entry = list.end() - 1;
    }
    entry->category = state;
    Log(account.name + " lists " + IFriendNarrow(entry->name) + " (" + IFriendNarrow(character->name) + ") as " +
        (state == kFriendFriend ? "a friend" : "ignored"));
    m_send(conn, kSendFriendInfo, {W(trans), W(state), IFriendIdValue(entry->character), T(entry->name)});
    m_send(conn, kSendResult, {W(trans), W(0)});
    // An ignored character's status is not sent. A friend's follows the entry itself, so the
    // client already has the entry when the status arrives.
    if (state == kFriendFriend)
        SendStatus(conn, *entry, StatusOf(*owner, sessions));
    return true;
}

// Tells the sessions that list one of this account's characters as a friend. With on false the
// status is off line without a look at sessions, so the leaving connection may still be in the
// map.
void Friends::SessionChanged(const Account& account, bool on, const std::map<unsigned, std::string>& sessions)
{
    const uint32_t status = on ? StatusOf(account, sessions) : kFriendOffline;
    for (const auto& [connId, name] : sessions)
    {
        // Passes over sessions with no account name yet and the account's own.
        if (name.empty() || name == account.name)
            continue;
        const auto list = m_lists.find(name);
        if (list == m_lists.end())
            continue;
        for (const Entry& e : list->second)
        {
            if (e.category != kFriendFriend)
                continue;
            // Matched per entry: a player who lists two characters of this account gets two
            // messages with the same status, one for each.
            const bool ours = std::any_of(account.characters.begin(), account.characters.end(),
                                          [&](const Character& c) { return c.id == e.character; });
            if (ours)
                SendStatus(connId, e, status);
        }
    }
}

} // namespace Realm
