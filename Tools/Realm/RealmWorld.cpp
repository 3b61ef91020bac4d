/*
 * Runs the realm's file, authentication, portal and game servers on four consecutive addresses and
 * carries a player from one to the next. A portal login yields a token, the authentication server
 * trades it for a session, and a play or travel request there leaves a ticket that the next game
 * connection's hello has to match. The game side then runs a character creation or, once the
 * client has answered the status request, admits the character into a district's instance. Start
 * loads the store before it listens, and Tick moves the instances on and closes the connections
 * marked as leaving.
 */
#include "Tools/Realm/RealmWorld.h"

#include "Net/Msg/MsgDeploy.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/Realm/RealmAccountCreate.h"
#include "Tests/Support/Realm/RealmCharacters.h"
#include "Tools/Content/ContentIds.h"
#include "Tools/Realm/RealmTravel.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace Realm
{
namespace
{

// The authentication protocol's message ids, as the server sees them.
enum : uint16_t
{
    kAuthKeepAlive = 0,
    kAuthClientNames = 1,
    kAuthClientBuild = 2,
    kAuthCharacterDelete = 7,
    kAuthCharacterCreate = 9,
    kAuthCharacterPlay = 10,
    kAuthLogout = 13,
    kAuthLanguage = 22,
    kAuthLoginAnswer = 38, // the player accepted the user agreement of this version
    kAuthDataUpload = 32,
    kAuthDataHeader = 33,
    kAuthFileCrc = 35,
    kAuthTravelTarget = 37,
    kAuthTravel = 41,
    kAuthRename = 42,
    kAuthPaidRename = 55,
    kAuthLogin = 56,
};
// The server's own messages are numbered apart from the client's, so one number means different
// things by direction: 7 is a delete request coming in and a character going out, 22 a language
// coming in and account data going out.
enum : uint16_t
{
    kAuthHello = 1,
    kAuthResult = 3,
    kAuthCharacter = 7,
    kAuthGameServer = 8,
    kAuthAccountInfo = 17,
    kAuthAccountValue = 20,
    kAuthData = 22,
    kAuthFileChunk = 23,
    kAuthResultValues = 27,
};
// Client messages that carry a transaction id first, which every request is answered with.
const uint16_t s_transMessages[] = {4,  5,  7,  9,  10, 11, 12, 23, 24, 25, 26, 27,
                                    32, 33, 37, 39, 41, 42, 44, 45, 53, 55, 56, 57};

// Game connection messages.
enum : uint16_t
{
    kGameStatusAnswer = 9,
    kGameSystemReport = 10,
    kGamePlatformReport = 11,
    kGameStatusRequest = 12,
    kGamePing = 13,
    kGameLeave = 8, // the client leaves the game server (logout, or back to the selection)
};

// Every account of the realm is of territory 0 and its e-mail address counts as validated.
constexpr uint32_t kAccountTerritory = 0;
constexpr uint32_t kNoTerritory = 0xFFFFFFFF;

// The account info and the game server answer both take the territory from here, so the client is
// told the same one in both.
uint32_t ITerritory(const Account& account)
{
    return account.noTerritory ? kNoTerritory : kAccountTerritory;
}
constexpr uint32_t kEmailValidated = 0;

// Errors of the realm's own choosing in transaction results.
constexpr uint32_t kErrorRefused = 5;     // no such account, token, character or name
constexpr uint32_t kErrorUnsupported = 6; // a request this realm does not serve

constexpr uint32_t kConnectAuth = 0x000C0400, kConnectGame = 0x000C0500;
constexpr const char* kPortalHost = "portal";
// The largest piece of the authentication file in one message; the last piece may be shorter, and
// an empty one ends the file.
constexpr unsigned kAuthFileChunkBytes = 4096;

// The zero point of the times that Log prints.
const std::chrono::steady_clock::time_point s_start = std::chrono::steady_clock::now();

// Lowest byte first: 01 02 00 00 reads as 0x201. The size is not checked here, so a caller must
// have four bytes from that offset on.
uint32_t ILe32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
           (uint32_t)b[at + 3] << 24;
}

// Bytes that are too few give the all-zero id, which the tickets and the game hello use for "no
// character".
Id16 IId(const std::vector<uint8_t>& bytes, size_t at = 0)
{
    Id16 id{};
    if (bytes.size() >= at + 16)
        memcpy(id.data(), bytes.data() + at, 16);
    return id;
}

std::vector<uint8_t> IBytes(const Id16& id)
{
    return std::vector<uint8_t>(id.begin(), id.end());
}

// The text of a GUID whose wire form is {u32, u16, u16 little-endian, 8 bytes}.
std::string IGuidText(const Id16& g)
{
    // The text takes 36 characters and its closing zero: 32 digits and four dashes.
    char text[40];
    // The first three fields are stored lowest byte first and so are turned round, while the last
    // eight bytes print in order: bytes 78 56 34 12 at the front print as 12345678.
    snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
             (unsigned)(g[0] | g[1] << 8 | g[2] << 16 | (uint32_t)g[3] << 24),
             (unsigned)(g[4] | g[5] << 8), (unsigned)(g[6] | g[7] << 8), g[8], g[9], g[10], g[11],
             g[12], g[13], g[14], g[15]);
    return text;
}

// Used for log lines. Each UTF-16 unit outside ASCII becomes one question mark, so a character
// made of a surrogate pair shows as two.
std::string IAnsi(const std::u16string& text)
{
    std::string out;
    for (char16_t ch : text)
        out += ch < 0x80 ? (char)ch : '?';
    return out;
}

// The text of the first element of that name in an XML body (no entities, no nesting).
std::string ITag(const std::string& body, const std::string& name)
{
    // Looks for the bare tag, so an element written with attributes is not found. A missing
    // opening or closing tag gives the same empty text as an empty element.
    const size_t open = body.find("<" + name + ">");
    if (open == std::string::npos)
        return "";
    // The 2 stands for the angle brackets around the name.
    const size_t from = open + name.size() + 2;
    const size_t close = body.find("</" + name + ">", from);
    return close == std::string::npos ? "" : body.substr(from, close - from);
}

// Base64 comes in groups of four characters, so text of another length is turned away before
// OpenSSL sees it. A failure and an empty input both come back as an empty string.
std::string IBase64Decode(const std::string& text)
{
    if (text.empty() || text.size() % 4)
        return "";
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock((unsigned char*)out.data(), (const unsigned char*)text.data(),
                                  (int)text.size());
    if (n < 0)
        return "";
    // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here: "QQ=="
    // decodes to three bytes, two of them padding, which leaves the single letter A.
    size_t padding = 0;
    for (size_t i = text.size(); i && text[i - 1] == '='; --i)
        ++padding;
    out.resize((size_t)n - padding);
    return out;
}

Portal::Reply IXml(const std::string& inner)
{
    return {200, "<?xml version=\"1.0\"?>\n<Reply>\n" + inner + "</Reply>\n"};
}

// A portal failure: a 4xx reply whose Error element carries the code.
Portal::Reply IPortalError(unsigned code)
{
    return {400, "<Reply><Error code=\"" + std::to_string(code) +
                     "\" server=\"0\" module=\"0\" line=\"0\"/></Reply>"};
}

} // namespace

// Formats into a fixed buffer, so a message longer than 1023 characters is cut short. Text from
// elsewhere belongs in an argument for %s and not in the format, where a percent sign in it would
// be read as a conversion.
void Log(const char* format, ...)
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - s_start).count();
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    fprintf(stderr, "realm %8.3f %s\n", seconds, line);
}

// The friends part is handed two callbacks: one sends by connection number through SendAuth, the
// other writes to the log. Both servers are given their message tables here but do not listen
// until Start.
World::World(Reactor& reactor, AccountStore& accounts)
    : m_friends(accounts, [this](unsigned conn, uint16_t id, const std::vector<Value>& values) { SendAuth(conn, id, values); },
                [](const std::string& line) { Log("%s", line.c_str()); }),
      m_reactor(reactor), m_accounts(accounts), m_auth(kAuthServerRecv, kAuthServerSend, 16),
      m_game(SessionServerRecv(), SessionServerSend(), 64)
{
}

// Reads the id table, hands every stored file and its packed form to the file server, then builds
// the game instances from the same rows. It stops at the first problem with the reason in error,
// and what was added before that stays in place. The crowd setting is read here, so it has to be
// set before Start to have an effect.
bool World::LoadStore(const std::string& store, std::string* error)
{
    std::vector<ContentRow> rows;
    if (!ContentReadIds(store + "/ids.tsv", &rows, error))
        return false;
    const ContentRow* program = ContentFindKind(rows, kContentKindProgram);
    const ContentRow* depend = ContentFindKind(rows, kContentKindDepend);
    if (!program || !depend)
    {
        *error = store + "/ids.tsv names no program or no dependency table";
        return false;
    }
    size_t bytes = 0, files = 0;
    for (const ContentRow& row : rows)
    {
        // A row that is not stored has no file of its own to serve; it still counts for the
        // content loads below, which get all rows.
        if (!row.Stored())
            continue;
        const std::string path = store + "/" + std::to_string(row.file);
        std::ifstream exists(path), packedExists(path + ".packed");
        // Each file needs both forms. The error names the plain file when that is missing, even if
        // the packed one is missing too, and the .packed file when only that is.
        if (!exists || !packedExists)
        {
            *error = "cannot read " + path + (exists ? ".packed" : "") +
                     " (the content tool writes the store: build the RealmStore target)";
            return false;
        }
        const std::string data = ReadFileBytes(path), packed = ReadFileBytes(path + ".packed");
        if (!m_files.AddPackedFile(row.file, std::vector<uint8_t>(data.begin(), data.end()),
                                   std::vector<uint8_t>(packed.begin(), packed.end())))
        {
            *error = path + ".packed is not a compressed form of " + path +
                     " (build the RealmStore target again)";
            return false;
        }
        bytes += data.size();
        ++files;
    }
    PlayContent play;
    if (!PlayContentLoad(store, rows, &play, error))
        return false;
    // Set before play is copied, so the watched match and the mission carry the same crowd. The
    // meadow is loaded afresh and is not given it here.
    play.crowd = m_crowd;
    // Every district gets an instance of its own built from the same content. The key in
    // m_districts is the district number that a ticket carries, and a number without an entry gets
    // its connection closed in OnGameReady.
    for (unsigned district = 1; district <= kTravelDistricts; ++district)
        m_districts[district] = std::make_unique<PlayInstance>(
            play, [this](unsigned conn, uint16_t id, const std::vector<Value>& values) { SendGame(conn, id, values); });
    // The watched match: the vale again, its players entering as observers.
    PlayContent watched = play;
    watched.observers = true;
    m_districts[kTravelObserve] = std::make_unique<PlayInstance>(
        watched, [this](unsigned conn, uint16_t id, const std::vector<Value>& values) { SendGame(conn, id, values); });
    // The vale's mission: the vale again, a game map for every player.
    PlayContent mission = play;
    mission.gameMap = true;
    m_districts[kTravelMission] = std::make_unique<PlayInstance>(
        mission, [this](unsigned conn, uint16_t id, const std::vector<Value>& values) { SendGame(conn, id, values); });
    // The meadow: the store's second map, reached by travel from the world map.
    PlayContent meadow;
    if (!PlayContentLoad(store, rows, &meadow, error, "map.meadow"))
        return false;
    meadow.mission = kTravelMeadowMission;
    m_districts[kTravelMeadow] = std::make_unique<PlayInstance>(
        meadow, [this](unsigned conn, uint16_t id, const std::vector<Value>& values) { SendGame(conn, id, values); });
    // The program the servers carry is the client's own, so it never replaces itself here.
    m_files.SetInfo(program->file, depend->file, 0);
    m_files.SetLogProc([](const std::string& line) { Log("%s", line.c_str()); });
    Log("files: %zu files of %zu bytes from %s", files, bytes, store.c_str());
    return true;
}

// The servers take consecutive addresses: files on the first, authentication on the next, then the
// portal, then the game. GameServerRecord counts on the game server being at the first plus three,
// so the order here and the sum there have to change together. Returns false with the reason in
// error.
bool World::Start(uint32_t firstAddress, const std::string& store, const std::string& state,
                  std::string* error)
{
    m_address = firstAddress;
    if (!LoadStore(store, error))
        return false;
    // The authentication server's file: the message of the day the content tool wrote.
    const std::string news = ReadFileBytes(store + "/news");
    if (news.empty())
    {
        *error = "cannot read " + store + "/news (build the RealmStore target)";
        return false;
    }
    // The checksum covers the news text alone, not the eight bytes put before it. The client sends
    // the checksum it knows, and OnAuthMessage sends the file only when the two differ.
    m_authFileCrc = (uint32_t)crc32(crc32(0, nullptr, 0), (const Bytef*)news.data(), (uInt)news.size());
    // The file is the size, the checksum and the text, both words lowest byte first. Five bytes of
    // news give 05 00 00 00, four bytes of checksum and the five bytes, 13 in all.
    m_authFile.clear();
    for (uint32_t word : {(uint32_t)news.size(), m_authFileCrc})
        for (unsigned b = 0; b < 4; ++b)
            m_authFile.push_back((uint8_t)(word >> (8 * b)));
    m_authFile.insert(m_authFile.end(), news.begin(), news.end()); // stored: as many bytes as the size

    // The handlers are in place before any server listens, so no connection can arrive without
    // one. They hold this, so the World has to stay where it is for as long as the servers run.
    m_portal.SetHandler([this](const std::string& path, const Portal::Request& r)
                        { return OnPortal(path, r); });
    m_auth.onMessage = [this](Server& s, Server::Conn& c, const Message& m)
    { OnAuthMessage(s, c, m); };
    m_auth.onReady = [](Server&, Server::Conn& c)
    { Log("auth: connection %u agreed its key", c.id); };
    m_auth.onClosed = [this](Server& s, Server::Conn& c) { OnAuthClosed(s, c); };
    m_game.onReady = [this](Server& s, Server::Conn& c) { OnGameReady(s, c); };
    m_game.onMessage = [this](Server& s, Server::Conn& c, const Message& m)
    { OnGameMessage(s, c, m); };
    m_game.onClosed = [this](Server&, Server::Conn& c) { OnGameClosed(c); };
    // Taken after the store is loaded, so the loading time does not count towards the first tick.
    m_lastTick = std::chrono::steady_clock::now();
    auto address = [](uint32_t a)
    {
        return std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 255) + "." +
               std::to_string(a >> 8 & 255) + "." + std::to_string(a & 255);
    };
    // Starts them in order and gives up at the first that fails, which is why the message names
    // the whole range. The error text is built before Stop, since closing sockets could change
    // errno.
    if (!m_files.Start(m_reactor, m_address, kClientPort) ||
        !m_auth.Start(m_reactor, m_address + 1, kClientPort) ||
        !m_portal.Start(m_reactor, m_address + 2, kPortalPort) ||
        !m_game.Start(m_reactor, m_address + 3, kClientPort))
    {
        *error = "cannot listen on " + address(m_address) + " to " + address(m_address + 3) + ": " +
                 strerror(errno);
        Stop();
        return false;
    }

    // The names the client looks up, for the name wrapper.
    std::string hosts = address(m_address);
    // A line of the hosts file is one address followed by its names, so File1 to File12 all share
    // the file server's line.
    for (unsigned n = 1; n <= 12; ++n)
        hosts += " File" + std::to_string(n) + "." + MSG_DEPLOY_DNS_BASE_NAMES[0];
    hosts += "\n" + address(m_address + 1) + " Auth1." + MSG_DEPLOY_DNS_BASE_NAMES[0] + "\n";
    hosts += address(m_address + 2) + " " + kPortalHost + "." + MSG_DEPLOY_DNS_BASE_NAMES[0] + "\n";
    // The servers are already listening at this point, so a failed write has to stop them again
    // before Start reports failure.
    if (!SaveFileBytes(state + "/hosts", hosts.data(), hosts.size()))
    {
        *error = "cannot write " + state + "/hosts";
        Stop();
        return false;
    }
    Log("files: File1-12.%s (%s:%u)", MSG_DEPLOY_DNS_BASE_NAMES[0], address(m_address).c_str(),
        kClientPort);
    Log("auth: Auth1.%s (%s:%u)", MSG_DEPLOY_DNS_BASE_NAMES[0], address(m_address + 1).c_str(),
        kClientPort);
    Log("portal: %s.%s (%s:%u)", kPortalHost, MSG_DEPLOY_DNS_BASE_NAMES[0],
        address(m_address + 2).c_str(), kPortalPort);
    Log("game: %s:%u", address(m_address + 3).c_str(), kClientPort);
    return true;
}

// Start also calls this when only some of the servers came up, so each server's Stop has to cope
// with one that never started.
void World::Stop()
{
    m_files.Stop();
    m_auth.Stop();
    m_portal.Stop();
    m_game.Stop();
}

// The host is put together from the same two parts as the portal's line in the hosts file; if one
// changes without the other, the client asks for a name that the file does not hold.
std::string World::ClientArguments() const
{
    return std::string("-portal ") + kPortalHost + "." + MSG_DEPLOY_DNS_BASE_NAMES[0];
}

// Logs the running total, and only if it has grown or changed since the last call, so it can be
// called often without filling the log.
void World::Report()
{
    const uint64_t sent = m_files.FilesSent();
    if (sent != m_filesReported)
        Log("files: %llu files sent", (unsigned long long)sent);
    m_filesReported = sent;
}

// Measures the time since the last tick that counted. When less than a millisecond has passed it
// returns without moving m_lastTick, so that calls in quick succession add up instead of each
// being rounded down to nothing. Pending closes wait for the next tick that counts as well.
void World::Tick()
{
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastTick).count();
    if (elapsed <= 0)
        return;
    m_lastTick = now;
    // One step is at most a second: after a pause of five seconds the instances move on by 1000
    // ms, not 5000.
    for (auto& [district, instance] : m_districts)
        instance->Tick((uint32_t)std::min<long long>(elapsed, 1000));
    // The marks are taken out of the member first, because closing a connection may lead back to
    // OnGameClosed, which erases from m_closing and would disturb a loop over it. The clear is
    // there because a map that was moved from is not promised to be empty.
    const std::map<unsigned, bool> closing = std::move(m_closing);
    m_closing.clear();
    for (const auto& [id, unused] : closing)
        for (Server::Conn* c : m_game.Conns())
            if (c->id == id && c->fd >= 0)
                m_game.Close(*c);
}

// A failed write is logged and not passed on. The change stays in the accounts in memory, so the
// next Save has it to write again.
void World::Save()
{
    std::string error;
    if (!m_accounts.Save(&error))
        Log("accounts: %s", error.c_str());
}

// ---- Portal ------------------------------------------------------------------------------------

Portal::Reply World::OnPortal(const std::string& path, const Portal::Request& request)
{
    const std::string prefix = "Ostrel ";
    // A search from the end limited to position 0 is a test for the prefix: only a header that
    // begins with it yields a session id.
    const std::string session = request.authorization.rfind(prefix, 0) == 0
                                    ? request.authorization.substr(prefix.size())
                                    : "";
    // Handled before the session lookup, since this is the request that makes a session. The new
    // entry has no account name until a login fills it in.
    if (path == "/session/create.xml")
    {
        const std::string id = IGuidText(AccountStore::NewId());
        m_sessions[id] = "";
        Log("portal: session %s opened", id.c_str());
        return IXml("  <Session>" + id + "</Session>\n");
    }
    const auto found = m_sessions.find(session);
    if (found == m_sessions.end())
    {
        Log("portal: %s without a session refused", path.c_str());
        return IPortalError(1);
    }
    if (path == "/users/login.xml")
    {
        const std::string name = ITag(request.body, "LoginName"),
                          provider = ITag(request.body, "Provider");
        const std::string password = IBase64Decode(ITag(request.body, "Password"));
        Account* account = m_accounts.Find(name);
        // A wrong provider, an unknown name and a wrong password share one answer, so the reply
        // does not tell which it was. The account is tested before the password check, which needs
        // one.
        if (provider != "Portal" || !account || !m_accounts.CheckPassword(*account, password))
        {
            Log("portal: login of \"%s\" refused", name.c_str());
            return IPortalError(kErrorRefused);
        }
        // Ties the session to the account by name. Later requests look the account up again by
        // that name, so no pointer into the store is kept between requests.
        found->second = account->name;
        Log("portal: %s logged in", account->name.c_str());
        return IXml("  <UserId>" + IGuidText(account->userId) + "</UserId>\n");
    }
    Account* account = found->second.empty() ? nullptr : m_accounts.Find(found->second);
    if (!account)
    {
        Log("portal: %s before a login refused", path.c_str());
        return IPortalError(1);
    }
    if (path == "/my_account/game_accounts.xml")
    {
        Log("portal: %s has one game account", account->name.c_str());
        return IXml("  <Row><Alias>" + account->name + "</Alias></Row>\n");
    }
    if (path == "/my_account/token.xml")
    {
        const Id16 token = AccountStore::NewId();
        // World::Login looks the token up here and erases it, so a token is good for one
        // successful login on the authentication server.
        m_tokens[token] = account->name;
        Log("portal: login token for %s", account->name.c_str());
        return IXml("  <Token>" + IGuidText(token) + "</Token>\n");
    }
    Log("portal: %s is not served", path.c_str());
    return {404, ""};
}

// ---- Authentication server ---------------------------------------------------------------------

std::vector<uint8_t> World::GameServerRecord() const
{
    // An IPv4 socket address: family 2, port and address in network order, then zeros.
    std::vector<uint8_t> record(24, 0);
    record[0] = 2;
    // Network order puts the high byte first: a port of 0x1234 is stored as 12 34.
    record[2] = (uint8_t)(kClientPort >> 8);
    record[3] = (uint8_t)kClientPort;
    const uint32_t game = m_address + 3;
    // The shifts run 24, 16, 8, 0, so the address also goes out highest byte first, the reverse of
    // the words in the authentication file.
    for (unsigned b = 0; b < 4; ++b)
        record[4 + b] = (uint8_t)(game >> (24 - 8 * b));
    return record;
}

// Sent at the end of a login and again when a character is played, each time naming the character
// that is now current. The paid renames bought and those used travel separately; the rename
// request compares the same two numbers.
void World::SendAccountInfo(Server& server, Server::Conn& conn, uint32_t trans,
                            const Account& account, const Id16& character)
{
    server.Send(conn, kAuthAccountInfo,
                {W(trans), W(ITerritory(account)), W(0), B(std::vector<uint8_t>(8)),
                 B(std::vector<uint8_t>(8)), B(IBytes(account.accountId)), B(IBytes(character)),
                 W(0),
                 B(FeatureCounts({{kFeatureCharacterSlots, account.extraSlots},
                                  {kFeaturePaidRenames, account.renamesBought}})),
                 W(account.agreement), W(account.renamesUsed)});
}

// Trades a portal token for a session on this connection. The user id in the message has to belong
// to the account the token was given for. The character list goes out before the account info,
// which refers to one of those characters by id, and the result comes last to complete the
// transaction.
void World::Login(Server& server, Server::Conn& conn, uint32_t trans, const Message& msg)
{
    const Id16 userId = IId(msg.values[1].bytes), token = IId(msg.values[2].bytes);
    const auto granted = m_tokens.find(token);
    Account* account = granted == m_tokens.end() ? nullptr : m_accounts.Find(granted->second);
    if (!account || account->userId != userId)
    {
        Log("auth: login with an unknown token refused");
        server.Send(conn, kAuthResult, {W(trans), W(kErrorRefused)});
        return;
    }
    // Only a login that succeeds uses up the token; a refused one leaves it in place.
    m_tokens.erase(granted);
    m_authSessions[conn.id].account = account->name;
    // Comes after the session has its account, so the list handed over already includes this
    // connection.
    m_friends.SessionChanged(*account, true, SessionAccounts());
    Log("auth: %s logged in with a portal token (%s), %zu characters", account->name.c_str(),
        IAnsi(msg.values[4].text).c_str(), account->characters.size());
    server.Send(conn, kAuthAccountValue, {W(trans), W(kEmailValidated)});
    for (const Character& c : account->characters)
        server.Send(conn, kAuthCharacter,
                    {W(trans), B(IBytes(c.id)), W(c.playError), T(c.name), B(c.data)});
    // The character the client asks for, or else the first of the account; an account without
    // characters gets the zero id.
    const Character* current = FindCharacter(*account, msg.values[3].text);
    if (!current && !account->characters.empty())
        current = &account->characters.front();
    SendAccountInfo(server, conn, trans, *account, current ? current->id : Id16{});
    server.Send(conn, kAuthData, {W(trans), B(account->authData)});
    server.Send(conn, kAuthResultValues, {W(trans), W(0), W(0), W(0)});
}

// Messages that need no login are dealt with in the switch. Of the rest, the friends part is
// offered each one first, then the shop those with a transaction id, and what neither takes is
// handled by the chain below. A branch that falls out of the chain is answered by the result at
// the very end; one that returns has sent its own answer or will do so later.
void World::OnAuthMessage(Server& server, Server::Conn& conn, const Message& msg)
{
    const bool hasTrans = std::find(std::begin(s_transMessages), std::end(s_transMessages),
                                    msg.id) != std::end(s_transMessages);
    // Messages outside the list have no transaction id, so their first value is something else and
    // is not read as one.
    const uint32_t trans = hasTrans ? msg.values[0].words[0] : 0;
    // The first message of a connection makes its session here, with no account until Login sets
    // one.
    AuthSession& session = m_authSessions[conn.id];
    Account* account = session.account.empty() ? nullptr : m_accounts.Find(session.account);
    switch (msg.id)
    {
        case kAuthKeepAlive:
            return;
        case kAuthClientNames:
        {
            const uint32_t kind = ILe32(conn.connectRecord, 0);
            Log("auth: connection %u (%s) from build %u, product %u", conn.id,
                kind == kConnectAuth ? "login" : "unknown", ILe32(conn.connectRecord, 4),
                ILe32(conn.connectRecord, 8));
            return;
        }
        case kAuthClientBuild:
            Log("auth: hello to connection %u", conn.id);
            // Echoes the first four bytes of the client's value combined with a fixed constant: a
            // value of 1 goes back as 0x5EA0.
            server.Send(conn, kAuthHello, {W(ILe32(msg.values[1].bytes, 0) ^ 0x5EA1u), W(0)});
            return;
        case kAuthFileCrc:
            if (msg.values[0].words[0] != m_authFileCrc)
            {
                Log("auth: sending the authentication file");
                // A file of 10000 bytes goes out as pieces of 4096, 4096 and 1808.
                for (size_t at = 0; at < m_authFile.size(); at += kAuthFileChunkBytes)
                    server.Send(
                        conn, kAuthFileChunk,
                        {B(std::vector<uint8_t>(
                            m_authFile.begin() + (ptrdiff_t)at,
                            m_authFile.begin() + (ptrdiff_t)std::min(m_authFile.size(),
                                                                     at + kAuthFileChunkBytes)))});
            }
            // Sent whether or not the file was, so a client that is up to date gets just this end
            // mark.
            server.Send(conn, kAuthFileChunk, {B({})});
            return;
        case kAuthLanguage:
            Log("auth: language %u", msg.values[0].words[0]);
            return;
        case kAuthLogin:
            Login(server, conn, trans, msg);
            return;
        case kAuthAccountCreate:
        {
            // A new account, made before any login: refused for an implausible address or a
            // name taken; it starts with the demo characters.
            AccountRequest request;
            // Starts as a refusal, so the two failing branches only have to log; making the
            // account is the one path that sets it to 0.
            uint32_t result = kErrorRefused;
            if (!ReadAccountRequest(msg, &request) || !AccountNamePlausible(request.name))
                Log("auth: an account request for an unusable address refused");
            else if (m_accounts.Find(request.name))
                Log("auth: an account request for %s refused: it exists", request.name.c_str());
            else
            {
                Account& made = m_accounts.CreateHashed(request.name, request.loginHash);
                // The count already includes the account just made, so one less is its position:
                // the third account passes 2.
                AddDemoCharacters(made, (unsigned)m_accounts.Count() - 1);
                Save();
                Log("auth: account %s made", made.name.c_str());
                result = 0;
            }
            server.Send(conn, kAuthResult, {W(trans), W(result)});
            return;
        }
        case kAuthLoginAnswer:
            if (!account)
            {
                Log("auth: an agreement answer without a login ignored");
                return;
            }
            account->agreement = (uint8_t)msg.values[0].words[0];
            Save();
            Log("auth: %s accepted agreement %u", account->name.c_str(), account->agreement);
            return;
        case kAuthLogout:
            Log("auth: %s logged out", session.account.c_str());
            // Cleared before the friends part is told, so this connection no longer counts as one
            // of the account's sessions. The account pointer was found earlier and does not depend
            // on the session's name.
            session.account.clear();
            if (account)
                m_friends.SessionChanged(*account, false, SessionAccounts());
            return;
        default:
            break;
    }
    if (account && m_friends.Answer(conn.id, msg, *account, SessionAccounts()))
        return;
    if (!hasTrans)
    {
        Log("auth: message %u", msg.id);
        return;
    }
    if (account && m_shop.Answer(server, conn, msg))
        return;
    // Stays 0 for success; each branch below changes it only to refuse.
    uint32_t error = 0;
    if (!account)
        error = kErrorRefused;
    else if (msg.id == kAuthCharacterCreate)
    {
        const std::u16string& name = msg.values[1].text;
        // The name has to be free within this account; other accounts are not looked at here.
        if (!CharacterNameValid(name) || FindCharacter(*account, name))
            error = kErrorRefused;
        else
        {
            account->characters.push_back({name, AccountStore::NewId(), msg.values[2].bytes});
            Save();
            Log("auth: %s created %s", account->name.c_str(), IAnsi(name).c_str());
        }
    }
    else if (msg.id == kAuthCharacterDelete)
    {
        const Character* c = FindCharacter(*account, msg.values[1].text);
        if (!c)
            error = kErrorRefused;
        else
        {
            // Logged first, because c points into the list and no longer refers to this character
            // after the erase.
            Log("auth: %s deleted %s", account->name.c_str(), IAnsi(c->name).c_str());
            // The distance from the start of the list gives the index: a pointer to the third
            // character is 2 on.
            account->characters.erase(account->characters.begin() +
                                      (c - account->characters.data()));
            Save();
        }
    }
    else if (msg.id == kAuthRename || msg.id == kAuthPaidRename)
    {
        Character* c = FindCharacter(*account, msg.values[1].text);
        const std::u16string& name = msg.values[2].text;
        // The new name may not belong to any character of the account, the renamed one included. A
        // paid rename also needs one left over: with two bought and two used it is refused.
        if (!c || !CharacterNameValid(name) || FindCharacter(*account, name) ||
            (msg.id == kAuthPaidRename && account->renamesUsed >= account->renamesBought))
            error = kErrorRefused;
        else
        {
            Log("auth: %s renamed %s to %s%s", account->name.c_str(), IAnsi(c->name).c_str(),
                IAnsi(name).c_str(), msg.id == kAuthPaidRename ? " (a paid rename)" : "");
            c->name = name;
            // A character with a play error is refused by the play request below; the rename is
            // what lifts that.
            c->playError = 0;
            if (msg.id == kAuthPaidRename)
                ++account->renamesUsed;
            Save();
        }
    }
    else if (msg.id == kAuthCharacterPlay || msg.id == kAuthTravel || msg.id == kAuthTravelTarget)
    {
        const Character* c =
            msg.id == kAuthCharacterPlay ? FindCharacter(*account, msg.values[1].text) : nullptr;
        // An unknown character gets the general refusal, while a blocked one gets its own error
        // code, which tells the client why.
        if (msg.id == kAuthCharacterPlay && (!c || c->playError))
        {
            if (c)
                Log("auth: %s may not play %s before it is renamed (error %u)",
                    account->name.c_str(), IAnsi(c->name).c_str(), c->playError);
            server.Send(conn, kAuthResult, {W(trans), W(c ? c->playError : kErrorRefused)});
            return;
        }
        if (c)
        {
            SendAccountInfo(server, conn, trans, *account, c->id);
            // The ticket is stored before the game server's address goes out, so it is waiting
            // when the client connects there.
            m_tickets.push_back({account->accountId, c->id});
            Log("auth: %s plays %s on the game server", account->name.c_str(),
                IAnsi(c->name).c_str());
        }
        else
        {
            // A travel names no character: the game connection's hello does (none: the
            // creation map). A travel to a mission (41 {trans, game type, mission, ...}) to the
            // meadow's goes to the meadow's instance.
            const bool meadow = msg.id == kAuthTravel && msg.values.size() > 2 &&
                                msg.values[2].words.size() && msg.values[2].words[0] == kTravelMeadowMission;
            m_tickets.push_back({account->accountId, Id16{}, meadow ? kTravelMeadow : 1u});
            Log("auth: %s travels%s", account->name.c_str(), meadow ? " to the meadow" : "");
        }
        server.Send(conn, kAuthGameServer,
                    {W(trans), W(ITerritory(*account)), B(GameServerRecord()), W(0)});
        return;
    }
    else if (msg.id == kAuthDataHeader)
    {
        // Each header starts an upload afresh and drops whatever an earlier one had gathered. The
        // 2048 byte limit is checked against the announced size, before any data is taken.
        session.upload = {trans, msg.values[1].words[0], {}};
        if (session.upload.total > 2048)
            error = kErrorRefused;
        else
            return; // answered when the last chunk is in
    }
    else if (msg.id == kAuthDataUpload)
    {
        Upload& upload = session.upload;
        // A chunk has to carry the transaction id of the header it belongs to, so one from another
        // transaction is refused without touching the upload.
        if (upload.trans != trans)
            error = kErrorRefused;
        else
        {
            upload.bytes.insert(upload.bytes.end(), msg.values[1].bytes.begin(),
                                msg.values[1].bytes.end());
            if (upload.bytes.size() < upload.total)
                return;
            // The chunks must add up exactly. With 100 bytes announced, 60 and 40 are stored, but
            // 60 and 60 make 120 and are refused. Either way the upload is reset afterwards.
            if (upload.bytes.size() > upload.total)
                error = kErrorRefused;
            else
            {
                account->authData = upload.bytes;
                Save();
                Log("auth: %s stored %zu bytes of preferences", account->name.c_str(),
                    upload.bytes.size());
            }
            upload = Upload();
        }
    }
    else
    {
        Log("auth: request %u is not served", msg.id);
        error = kErrorUnsupported;
    }
    // The client waits for an answer to every transaction, so unsupported requests end here as
    // well, with an error of their own.
    server.Send(conn, kAuthResult, {W(trans), W(error)});
}

// A copy made for the friends part. Connections that have not logged in, or have logged out, are
// listed with an empty name.
std::map<unsigned, std::string> World::SessionAccounts() const
{
    std::map<unsigned, std::string> names;
    for (const auto& [id, session] : m_authSessions)
        names[id] = session.account;
    return names;
}

// Finds the connection by number; if it has gone in the meantime, the message is dropped.
void World::SendAuth(unsigned connId, uint16_t id, const std::vector<Value>& values)
{
    for (Server::Conn* c : m_auth.Conns())
        if (c->id == connId)
            m_auth.Send(*c, id, values);
}

// A connection that never sent a message has no session and nothing to undo. The name is copied
// out before the erase, and the erase comes before the friends part is told, so the closed
// connection is not in the list it gets. Tickets are left alone, so one already given still admits
// the player to the game server.
void World::OnAuthClosed(Server&, Server::Conn& conn)
{
    const auto session = m_authSessions.find(conn.id);
    if (session == m_authSessions.end())
        return;
    const std::string name = session->second.account;
    m_authSessions.erase(session);
    if (Account* account = name.empty() ? nullptr : m_accounts.Find(name))
        m_friends.SessionChanged(*account, false, SessionAccounts());
}

// ---- Game server
// ---------------------------------------------------------------------------------

void World::OnGameReady(Server& server, Server::Conn& conn)
{
    const std::vector<uint8_t>& hello = conn.connectRecord;
    // In the hello, bytes 24 to 39 are the account's id and bytes 40 to 55 the character's.
    const Id16 accountId = IId(hello, 24), characterId = IId(hello, 40);
    // The newest ticket of the character, or of a travel, which names no character: the hello then
    // names the character the client travels with (none: the creation map). The newest, so that
    // a travel to a district wins over the play that came before it.
    const auto newest = std::find_if(m_tickets.rbegin(), m_tickets.rend(),
                                     [&](const Ticket& t) {
                                         return t.account == accountId &&
                                                (t.character == characterId || t.character == Id16{});
                                     });
    // The base of a reverse iterator is one place after the element it stands for, so it is
    // stepped back. With three tickets and a match on the second, base gives the third and prev
    // the second, which erase needs as a forward iterator.
    const auto ticket = newest == m_tickets.rend() ? m_tickets.end() : std::prev(newest.base());
    if (ILe32(hello, 0) != kConnectGame || ticket == m_tickets.end())
    {
        Log("game: connection %u names no character the authentication server sent here; closed",
            conn.id);
        server.Close(conn);
        return;
    }
    // Copied out because the erase ends the ticket's life. One ticket admits one connection.
    const unsigned district = ticket->district;
    m_tickets.erase(ticket);
    m_gameAccounts[conn.id] = accountId;
    // Set only when the hello names no character and the account exists. If the account is unknown
    // this stays null too, and the branch below then finds no character and closes the connection.
    const Account* creator = characterId == Id16{} ? m_accounts.FindByAccountId(accountId) : nullptr;
    Log("game: connection %u from build %u, product %u, values %u %u %u %u %u", conn.id,
        ILe32(hello, 4), ILe32(hello, 8), ILe32(hello, 12), ILe32(hello, 16), ILe32(hello, 20),
        ILe32(hello, 56), ILe32(hello, 60));
    server.Send(conn, kGamePing, {W(1)});
    // The answer to this request is what admits a waiting character, in OnGameMessage.
    server.Send(conn, kGameStatusRequest, {});
    if (!creator)
    {
        // A character plays: it enters the vale.
        const Account* account = m_accounts.FindByAccountId(accountId);
        const Character* played = nullptr;
        if (account)
            for (const Character& c : account->characters)
                if (c.id == characterId)
                    played = &c;
        // The district is checked here so that the later lookup in m_districts finds an instance.
        if (!played || !m_districts.count(district))
        {
            Log("game: connection %u names a character the account no longer has; closed", conn.id);
            server.Close(conn);
            return;
        }
        PlayCharacter character;
        character.name = played->name;
        character.account = std::u16string(account->name.begin(), account->name.end());
        character.accountCharacters = (uint32_t)account->characters.size();
        const std::vector<uint8_t>& summary = played->data;
        // The fields below reach up to byte 31. A shorter summary leaves the character's defaults,
        // and it still enters.
        if (summary.size() >= 32)
        {
            character.mission = (uint16_t)(summary[2] | summary[3] << 8);
            character.appearance = ILe32(summary, 8);
            // Both values share the word at byte 28: bits 10 to 13 are the secondary and bit 9 the
            // pvp mark. A word of 0x0E00 gives a secondary of 3 and pvp true.
            character.secondary = ILe32(summary, 28) >> 10 & 15;
            character.pvp = (ILe32(summary, 28) >> 9 & 1) != 0;
            // The items it wears: {composite id (u16), dye (u16), flags (u8)} from byte 37.
            const size_t count = summary.size() > 32 ? summary[32] : 0;
            // At most five items, and only those that are there in full. The second starts at byte
            // 42 and needs a summary of 47 bytes; with 46 the loop ends after the first. The flags
            // byte is not passed on.
            for (size_t i = 0; i < count && i < 5 && 37 + 5 * i + 5 <= summary.size(); ++i)
            {
                const size_t at = 37 + 5 * i;
                character.outfit.push_back({(uint16_t)(summary[at] | summary[at + 1] << 8),
                                            (uint16_t)(summary[at + 2] | summary[at + 3] << 8)});
            }
        }
        // It enters once the client has answered the status request: its reports go first.
        m_waitingPlays[conn.id] = {character, district};
    }
    if (creator)
    {
        m_creations[conn.id] = {creator->name, CreationState()};
        Log("game: connection %u is %s's creation game", conn.id, creator->name.c_str());
        // The callback refers to this call's connection, so it is meant to be used during the call
        // and not kept.
        CreationBegin([&](uint16_t id, const std::vector<Value>& values)
                      { server.Send(conn, id, values); });
    }
}

void World::OnGameMessage(Server& server, Server::Conn& conn, const Message& msg)
{
    // A message is offered in turn to the connection's creation game, to the instance it plays in
    // and to the general messages at the end. What one does not take falls through to the next, so
    // the order decides who sees a message first.
    const std::vector<Value>& v = msg.values;
    // A connection stays open until the next tick after it is marked. Its messages are dropped
    // until then, so it cannot travel or act a second time.
    if (m_closing.count(conn.id))
    {
        Log("game: message %u from connection %u, which is closing; ignored", msg.id, conn.id);
        return;
    }
    if (const auto creation = m_creations.find(conn.id); creation != m_creations.end())
        if (Account* account = m_accounts.Find(creation->second.account))
        {
            // The created character travels into the world.
            if (creation->second.state.created && Travel(server, conn, msg, creation->second.state.mission))
                return;
            std::string note;
            bool stored = false;
            if (CreationOnMessage(
                    creation->second.state, *account, msg,
                    [&](uint16_t id, const std::vector<Value>& values) { server.Send(conn, id, values); },
                    &note, &stored))
            {
                Log("game: creation of connection %u: %s", conn.id, note.c_str());
                if (stored)
                    Save();
                return;
            }
        }
    if (PlayInstance* instance = InstanceOf(conn.id))
    {
        if (msg.id == kTravelPartyEnter || msg.id == kTravelPartyEnterChosen)
        {
            // The plain form of the message, or one without a value, passes the marker for no
            // chosen mission.
            const uint32_t chosen = msg.id == kTravelPartyEnterChosen && !msg.values.empty() && !msg.values[0].words.empty()
                                        ? msg.values[0].words[0]
                                        : (uint32_t)kPlayNoMission;
            PartyTravel(server, conn, *instance, chosen);
            return;
        }
        // Comes before the instance's own handling, with the mission the player is in as the place
        // the journey starts from.
        if (Travel(server, conn, msg, instance->MissionOf(conn.id)))
            return;
        std::string note;
        if (instance->OnMessage(conn.id, msg, &note))
        {
            Log("game: connection %u: %s", conn.id, note.c_str());
            return;
        }
    }
    switch (msg.id)
    {
        case kGameSystemReport:
            // The processor name is a byte field that need not end in a zero, so the format reads
            // twelve bytes at most.
            Log("game: system report of connection %u: OS %u.%u build %u, %.12s processor, %u "
                "processors, %u MB, video %04X:%04X",
                conn.id, v[1].words[0], v[2].words[0], v[3].words[0],
                (const char*)v[4].bytes.data(), v[6].words[0], v[7].words[0], v[9].words[0],
                v[10].words[0]);
            break;
        case kGamePlatformReport:
            Log("game: platform report of connection %u: %s, %u gamepads, %s", conn.id,
                IAnsi(v[5].text).c_str(), v[2].words[0], IAnsi(v[6].text).c_str());
            break;
        case kGameStatusAnswer:
            Log("game: status of connection %u: %u, %u", conn.id, v[0].words[0], v[1].words[0]);
            // The entry is removed below, so a second status answer finds nothing and does not
            // admit the player again.
            if (const auto waiting = m_waitingPlays.find(conn.id); waiting != m_waitingPlays.end())
            {
                // Copied before the erase, which destroys the entry both values come from.
                const PlayCharacter character = waiting->second.character;
                const unsigned district = waiting->second.district;
                PlayInstance& vale = *m_districts[district];
                m_waitingPlays.erase(waiting);
                // The server time: 100 ns units since 1601.
                const uint64_t unixNs = (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count();
                // The added number is the time from 1601 to 1970 in units of 100 ns: one second
                // into 1970 gives 116444736010000000.
                const uint64_t serverTime = unixNs / 100 + 116444736000000000ull;
                // Admit makes the player known to the instance, so it has to come before AgentOf
                // and Enter, which ask by connection number.
                const uint32_t player = vale.Admit(conn.id, character);
                Log("game: connection %u: %s enters the vale%s as player %u, agent %u", conn.id,
                    IAnsi(character.name).c_str(),
                    district == 1 ? "" : (" (district " + std::to_string(district) + ")").c_str(), player,
                    vale.AgentOf(conn.id));
                if (!vale.Enter(conn.id, serverTime))
                    Log("game: connection %u closed while it entered the vale", conn.id);
            }
            break;
        case kGameLeave:
            Log("game: connection %u leaves the game", conn.id);
            // Out of the instance at once, though the connection itself closes only at a later
            // tick.
            if (PlayInstance* instance = InstanceOf(conn.id))
                instance->Leave(conn.id);
            m_creations.erase(conn.id);
            CloseSoon(conn.id);
            break;
        default:
            Log("game: message %u from connection %u", msg.id, conn.id);
            break;
    }
}

// Null for a connection that is still waiting to enter, is creating a character or has already
// left.
PlayInstance* World::InstanceOf(unsigned conn)
{
    for (auto& [district, instance] : m_districts)
        if (instance->Has(conn))
            return instance.get();
    return nullptr;
}

// False means the message is not a travel and the caller should offer it elsewhere. True means it
// was one, even if TravelTo then finds no district to go to.
bool World::Travel(Server& server, Server::Conn& conn, const Message& msg, uint16_t mission)
{
    TravelTarget target;
    std::string note;
    if (!TravelRead(msg, mission, &target, &note))
        return false;
    Log("game: connection %u %s", conn.id, note.c_str());
    TravelTo(server, conn, target);
    return true;
}

// Moves a player by having the client connect again: a ticket for the new district is stored, the
// client is told where to connect, and this connection is then taken out of its instance and
// marked for closing. A target without a district leaves the player where they are.
void World::TravelTo(Server& server, Server::Conn& conn, const TravelTarget& target)
{
    const auto account = m_gameAccounts.find(conn.id);
    if (!target.district || account == m_gameAccounts.end())
        return;
    // The next connection's hello names the character the client travels with.
    m_tickets.push_back({account->second, Id16{}, target.district});
    server.Send(conn, kGameConnect, TravelConnect(GameServerRecord(), target));
    if (PlayInstance* instance = InstanceOf(conn.id))
        instance->Leave(conn.id);
    m_creations.erase(conn.id);
    CloseSoon(conn.id);
}

void World::PartyTravel(Server& server, Server::Conn& conn, PlayInstance& instance, uint32_t chosen)
{
    std::string note;
    const std::vector<unsigned> members = instance.PartyEntering(conn.id, &note, chosen);
    Log("game: connection %u: %s", conn.id, note.c_str());
    // Built before the loop because TravelTo takes each traveller out of the instance, and the one
    // who asked may be among them.
    const TravelTarget target = {kTravelMission, instance.MissionOf(conn.id)};
    for (const unsigned member : members)
        for (Server::Conn* c : server.Conns())
            if (c->id == member && c->fd >= 0 && !m_closing.count(member))
            {
                TravelTo(server, *c, target);
                break;
            }
}

// Only marks the connection. Tick does the closing, so a handler can finish with the connection it
// was called for.
void World::CloseSoon(unsigned conn)
{
    m_closing[conn] = true;
}

// Clears everything kept under the connection's number. The tickets stay, since after a travel the
// next connection needs the one left for it.
void World::OnGameClosed(Server::Conn& conn)
{
    m_creations.erase(conn.id);
    m_waitingPlays.erase(conn.id);
    m_gameAccounts.erase(conn.id);
    m_closing.erase(conn.id);
    // A player who travelled or left was taken out of the instance before, so this is for
    // connections that end without either.
    if (PlayInstance* instance = InstanceOf(conn.id))
    {
        Log("game: connection %u left the vale", conn.id);
        instance->Leave(conn.id);
    }
}

// The instances send through here by number. A connection that has closed in the meantime is
// skipped, and the message is dropped without an error.
void World::SendGame(unsigned conn, uint16_t id, const std::vector<Value>& values)
{
    for (Server::Conn* c : m_game.Conns())
        if (c->id == conn && c->fd >= 0)
        {
            m_game.Send(*c, id, values);
            return;
        }
}

} // namespace Realm
