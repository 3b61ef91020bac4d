// The authentication server's friend lists: each account's friends and ignored players (kept
// while the realm runs), answered from the wire format of the friend requests (update by name,
// update by id, rename, own status), and the on-line notices: when an account logs in or out,
// or sets its status, every logged-in account that lists one of its characters hears it.
//
// One thread: the reactor's.
#pragma once

#include "Tests/Support/Realm/RealmServer.h"
#include "Tools/Realm/RealmAccounts.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Realm
{

enum : uint32_t
{
    kFriendNone = 0,
    kFriendFriend = 1,
    kFriendIgnored = 2,
    kFriendOffline = 0,
    kFriendOnline = 1,
};

// Sends an authentication message to a connection; logs a line.
using FriendSend = std::function<void(unsigned conn, uint16_t id, const std::vector<Value>& values)>;
using FriendLog = std::function<void(const std::string& line)>;

class Friends
{
public:
    Friends(AccountStore& accounts, FriendSend send, FriendLog log)
        : m_accounts(accounts), m_send(std::move(send)), m_log(std::move(log))
    {
    }

    // True when the message is a friend request of a logged-in account, which it answered.
    // sessions: connection id -> account name (empty: not logged in).
    bool Answer(unsigned conn, const Message& msg, const Account& account,
                const std::map<unsigned, std::string>& sessions);
    // An account logged in (on) or out: the sessions that list its characters hear it.
    void SessionChanged(const Account& account, bool on, const std::map<unsigned, std::string>& sessions);

    struct Entry
    {
        Id16 character{};
        std::u16string name;      // the name the player gave the friend
        std::u16string characterName;
        uint32_t category = kFriendNone;
    };
    const std::vector<Entry>* List(const std::string& account) const;

private:
    // The account and character of a character name (case folded A-Z), or null.
    const Account* FindCharacterByName(const std::u16string& name, const Character** character);
    const Account* FindCharacterById(const Id16& id, const Character** character);
    uint32_t StatusOf(const Account& account, const std::map<unsigned, std::string>& sessions) const;
    void SendStatus(unsigned connId, const Entry& entry, uint32_t status);
    void Log(const std::string& line) const;

    AccountStore& m_accounts;
    FriendSend m_send;
    FriendLog m_log;
    std::map<std::string, std::vector<Entry>> m_lists; // account name -> its entries
    std::map<std::string, uint32_t> m_statuses;        // account name -> its chosen status
};

} // namespace Realm
