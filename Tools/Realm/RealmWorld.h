// The local realm: the file server, the portal in spawned mode, the authentication server and
// the game server of the realm library, attached to one reactor and sharing one account store,
// so that the portal's token, the authentication server's character list and the game server's
// hello agree. It serves well-formed data only; every step it takes is logged.
//
// Addresses: four consecutive loopback addresses from the first one given: the file servers,
// the authentication server, the portal (on 6601) and the game server, the others on the client's
// port (6112). The host names the client looks up are written to <state>/hosts for the name
// wrapper.
//
// One thread: the reactor's.
#pragma once

#include "Tests/Support/Realm/RealmFileServer.h"
#include "Tests/Support/Realm/RealmPortal.h"
#include "Tests/Support/Realm/RealmServer.h"
#include "Tests/Support/Realm/RealmShop.h"
#include "Tools/Realm/RealmAccounts.h"
#include "Tools/Realm/RealmCreation.h"
#include "Tools/Realm/RealmFriends.h"
#include "Tools/Realm/RealmPlay.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace Realm
{

struct TravelTarget;

// A line of the realm's log (standard error), prefixed with the time since start.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

class World
{
public:
    // The client's port: it finds the file servers on it, and the authentication and game servers
    // too (a game server's record names an address; the port is always this one).
    static constexpr unsigned kClientPort = 6112;
    static constexpr unsigned kPortalPort = 6601;

    World(Reactor& reactor, AccountStore& accounts);
    ~World() { Stop(); }

    // Loads the store, starts listening and writes <state>/hosts. False with the reason when a
    // file cannot be read or an address cannot be bound.
    bool Start(uint32_t firstAddress, const std::string& store, const std::string& state,
               std::string* error);
    void Stop();
    // Folk walking in the vale besides its own characters (a load for the client's frame rate);
    // set before Start.
    void SetCrowd(unsigned crowd) { m_crowd = crowd; }
    // What the client needs on its command line to reach this realm.
    std::string ClientArguments() const;
    // Logs what the file server sent since the last report.
    void Report();
    // The game server's clock: the world's agents move on by the time since the last tick.
    void Tick();

private:
    struct Upload
    {
        uint32_t trans = 0;
        uint32_t total = 0;
        std::vector<uint8_t> bytes;
    };
    struct AuthSession
    {
        std::string account; // empty until logged in
        Upload upload;
    };
    struct Ticket
    {
        Id16 account;
        Id16 character;
        unsigned district = 1; // of the vale, where a played character enters
    };

    Shop m_shop;
    Friends m_friends;

    bool LoadStore(const std::string& store, std::string* error);
    Portal::Reply OnPortal(const std::string& path, const Portal::Request& request);
    void OnAuthMessage(Server& server, Server::Conn& conn, const Message& msg);
    void OnAuthClosed(Server& server, Server::Conn& conn);
    void SendAuth(unsigned conn, uint16_t id, const std::vector<Value>& values);
    std::map<unsigned, std::string> SessionAccounts() const; // auth connection -> account name
    void OnGameReady(Server& server, Server::Conn& conn);
    void OnGameMessage(Server& server, Server::Conn& conn, const Message& msg);
    void OnGameClosed(Server::Conn& conn);
    void SendGame(unsigned conn, uint16_t id, const std::vector<Value>& values);
    PlayInstance* InstanceOf(unsigned conn);
    // A travel command of a creation game or a played character: the game connect, a ticket for
    // the connection that follows, and this one closed. False when msg is none.
    bool Travel(Server& server, Server::Conn& conn, const Message& msg, uint16_t mission);
    void TravelTo(Server& server, Server::Conn& conn, const TravelTarget& target);
    // The party's enter in the outpost: every member travels to the vale's mission.
    void PartyTravel(Server& server, Server::Conn& conn, PlayInstance& instance, uint32_t chosen);
    // The connection closes at the next tick, once the client had the last messages sent on it.
    void CloseSoon(unsigned conn);
    void Login(Server& server, Server::Conn& conn, uint32_t trans, const Message& msg);
    void SendAccountInfo(Server& server, Server::Conn& conn, uint32_t trans, const Account& account,
                         const Id16& character);
    std::vector<uint8_t> GameServerRecord() const;
    void Save();

    Reactor& m_reactor;
    AccountStore& m_accounts;
    FileServer m_files;
    Portal m_portal;
    Server m_auth, m_game;
    uint32_t m_address = 0;
    unsigned m_crowd = 0;
    std::map<std::string, std::string>
        m_sessions;                       // portal session -> account name (empty: none yet)
    std::map<Id16, std::string> m_tokens; // login token -> account name, used once
    std::map<unsigned, AuthSession> m_authSessions;
    std::vector<Ticket> m_tickets;   // characters sent to the game server (none: creation)
    struct CreationGame
    {
        std::string account;
        CreationState state;
    };
    std::map<unsigned, CreationGame> m_creations; // game connection -> its creation game
    std::map<unsigned, std::unique_ptr<PlayInstance>> m_districts; // the vale's, by district
    struct WaitingPlay
    {
        PlayCharacter character;
        unsigned district = 1;
    };
    std::map<unsigned, WaitingPlay> m_waitingPlays; // game connection -> its character, until
                                                    // the client answers the status request
    std::map<unsigned, Id16> m_gameAccounts;        // game connection -> its account
    std::map<unsigned, bool> m_closing;             // game connections closed at the next tick
    std::chrono::steady_clock::time_point m_lastTick;
    std::vector<uint8_t> m_authFile; // {size, CRC-32, stored bytes}
    uint32_t m_authFileCrc = 0;
    uint64_t m_filesReported = 0;
};

} // namespace Realm
