// The vale's guild: its roster, announcement, history and alliance, and the guild commands; the
// guild registrar behind the vendor: registration, guild services, faction donation and tabards
// (RealmPlay.h).
#include "Tools/Realm/RealmGameMsgs.h"
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>

namespace Realm
{
namespace
{

// The client's requests run without a gap from 179 to 191, and OnGuildMessage tests just the two
// ends, kDemote and kCancelInvite. A request added outside those ends would never reach its
// switch.
enum : uint16_t
{
    // Client to server: {transaction, ...}.
    kDemote = 179,
    kTransfer = 180,
    kInvite = 181, // {transaction, name, mode: 0 guild, 1 member, 2 guest}
    kAccept = 182,
    kDecline = 183,
    kCancelMember = 184,
    kRemoveGuild = 185,
    kKick = 186,
    kLeave = 187,
    kLeaveAlliance = 188,
    kPromote = 189,
    kSetMotd = 190,
    kCancelInvite = 191, // {transaction, mode: 0 guild, 2 guest, name}
                         // Server to client.
    kAlliance = 278,
    kAllianceGone = 279,
    kOwnGuild = 280,
    kLocation = 282, // {key (u16), value (u8), kind (u8), value B, name, tag, the emblem group}
    kLocationsDone = 283, // {value A, value B (u8)}
    kRosterDone = 284,
    kRank = 285,
    kValueC = 286,
    kEvent = 287,
    kShortInfo = 288,
    kInvitation = 291,
    kInvitationGone = 292,
    kValueA = 293,
    kMember = 295,
    kMemberGone = 296,
    kMemberApply = 298,
    kMemberRank = 301,
    kMotd = 303,
    kValueB = 304,
    kResult = 306,
};

// The ids of the two guilds GuildPopulate sets up. Guilds invited or founded later draw theirs
// from m_guild.nextGuildId.
constexpr uint32_t kGuildId = 1;
constexpr uint32_t kAllyId = 2;
constexpr uint32_t kHallStage = 40;
constexpr uint32_t kTabardStage = 20;
constexpr uint32_t kFaction = 1;
constexpr uint32_t kWatchKey = 10; // the watch-post's key in the guild location list (its mission row's)
constexpr uint32_t kWatchValue = 3;
constexpr uint32_t kToday = 46369; // 2026-12-15, days since 1900-01-01
// Answer codes for kResult, where 0 means the request was done. The switch also answers with the
// bare numbers 13 and 17 when an ally or an invitation isn't found.
constexpr uint32_t kCodeRank = 25, kCodeNoMember = 19, kCodeLeaderStays = 10, kCodeNoAlliance = 20,
                   kCodeTaken = 14;

// The registrar: its services (game messages) and prices.
enum : uint16_t
{
    // The requests take 52 to 56 without 55, which OnRegistrarMessage leaves to others.
    kBuyService = 52,  // {service, byte, items}
    kDonate = 53,      // {0, faction, amount}
    kRegister = 54,    // {gold, name, tag}
    kBuyTabard = 56,   // {gold, the 7 tabard words}
    kServiceMasks = 200, // {kind, offered, owned}
    kServiceFaction = 201, // {kind, faction}
};
// The transaction kind heads each registrar reply, so a success or a refusal names the service it
// belongs to.
constexpr uint32_t kKindService = 5, kKindFaction = 6, kKindRegister = 8, kKindTabard = 9;
constexpr uint32_t kRegisterCost = 100, kTabardPrice = 100;
// One bit for each service on sale: 0, 1, 9 and 11, which makes 0xA03.
constexpr uint32_t kOffered = (1u << 0) | (1u << 1) | (1u << 9) | (1u << 11);
// Indexed by service number, so its length must match the bound of 15 tested before a purchase. Of
// the services on sale, 0 costs 1000 and 1, 9 and 11 cost 10000 each.
constexpr uint32_t kServicePrices[15] = {1000,  10000, 100000, 50000, 100000, 100000, 25000, 50000,
                                         100000, 10000, 25000, 10000, 10000, 10000, 10000};
constexpr uint32_t kRefuseGold = 5, kRefuseRank = 2, kRefuseOwned = 12, kRefuseTaken = 14, kRefuseOther = 3;
constexpr uint32_t kDonation = 5000;

// Packs a day and a minute into one word: the day in the low 16 bits, the minute in the high 16.
// IDate(120, 0) gives day 46249; IDate(0, 720) gives 46369 + 720 * 65536 = 47232289. daysAgo must
// not exceed kToday, or the subtraction wraps into the minute's bits.
uint32_t IDate(uint32_t daysAgo, uint32_t minute)
{
    return (kToday - daysAgo) | (minute << 16);
}

// The same id always gives the same 16 bytes, so a guild can be named again later without storing
// them. Only the low 8 bits of the id enter, so the results are distinct for ids 0 to 255.
std::vector<uint8_t> IGuid(uint32_t guildId)
{
    std::vector<uint8_t> guid(16, 0);
    guid[0] = 0x47;
    guid[1] = (uint8_t)guildId;
    return guid;
}

// Makes text fit for the log notes: a UTF-16 unit of 128 or more becomes '?', so a surrogate pair
// shows as two.
std::string IGuildNarrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? (char)c : '?';
    return out;
}

// Cuts the text at its first NUL. Names are compared whole, so a trailing NUL left in place would
// make GuildFind miss.
std::u16string ITrim(const std::u16string& text)
{
    const size_t end = text.find(u'\0');
    return end == std::u16string::npos ? text : text.substr(0, end);
}

// The emblem's words are spliced in between the stage and the faction, so their count sets the
// message's length. Callers pass seven words, also for a guild without a tabard, which gives 5 + 7
// + 3 = 15 values.
std::vector<Value> IShortInfo(uint32_t id, const std::u16string& name, const std::u16string& tag,
                              uint32_t stage, uint32_t points, const std::vector<uint32_t>& emblem)
{
    std::vector<Value> v = {W(id), B(IGuid(id)), T(name), T(tag), W(stage)};
    for (uint32_t word : emblem)
        v.push_back(W(word));
    v.insert(v.end(), {W(kFaction), W(points), W(0)});
    return v;
}

} // namespace

// Runs on first need: the entry points call it while the roster is empty. The removals below need
// a remover of higher rank, who stays, so they can't empty the roster and bring these rows back.
void PlayInstance::GuildPopulate()
{
    // The number after the name is the rank: 5 leader, 4 officer, 3 member, 2 invited, 1 guest.
    // Rank 3 is the line the code draws for belonging to the guild; lower ranks are listed but get
    // no guild messages.
    m_guild.members = {
        {u"Aren Vale", 5, 0, 0, IDate(400, 600)},     {u"Ansel Morrow", 4, 1, 0, IDate(380, 700)},
        {u"Brisa Kell", 3, 0, 180, IDate(200, 60)},   {u"Corin Tallow", 3, 2, 0, IDate(150, 900)},
        {u"Dagny Fells", 3, 0, 3000, IDate(90, 300)}, {u"Hale Orrin", 4, 0, 45, IDate(300, 20)},
        {u"Evra Lusk", 1, 0, 0, IDate(3, 800)},       {u"Fenn Oake", 2, 0, 0, IDate(1, 1000)},
    };
    // The guild's own row sits among its allies with relation 3. Relation 2 is a standing ally and
    // 1 a guild only invited; the removal commands pick their rows by these numbers.
    m_guild.allies = {{kGuildId, u"Wardens of the Vale", u"WARD", 3, IDate(120, 0)},
                      {kAllyId, u"Keepers of Dawn", u"DAWN", 2, IDate(60, 540)}};
    m_guild.motd = u"Muster at the vale gate at dusk. Bring a friend!";
    m_guild.motdAuthor = u"Ansel Morrow";
    m_guild.history = {{IDate(400, 600), u"Aren Vale founded the guild."},
                       {IDate(120, 0), u"The Keepers of Dawn joined the alliance."},
                       {IDate(3, 800), u"Evra Lusk was invited as a guest."}};
}

// The match is exact, case included. The pointer leads into the roster's vector, so adding or
// erasing a member makes it stale; look the name up again afterwards.
PlayInstance::GuildMember* PlayInstance::GuildFind(const std::u16string& name)
{
    for (GuildMember& m : m_guild.members)
        if (m.name == name)
            return &m;
    return nullptr;
}

void PlayInstance::GuildSendMember(unsigned conn, const GuildMember& m)
{
    m_send(conn, kMember,
           {T(m.name), T(m.name), T(u""), T(m.rank >= 3 ? u"Keeps the vale watch" : u""), W(0),
            W(m.offlineMinutes), W(m.joined), W(m.status), W(m.rank)});
}

// Every connection whose character is in the roster at member rank or above.
void PlayInstance::GuildToMembers(uint16_t id, const std::vector<Value>& values)
{
    // A player who has not entered yet is passed over, and so is a founder of another guild who
    // has no roster row. Recipients are judged by the roster as it stands now, so send before
    // erasing a member who should hear it too.
    for (const auto& [conn, player] : m_players)
        if (const GuildMember* m = GuildFind(player.character.name);
            m && m->rank >= 3 && player.entered)
            m_send(conn, id, values);
}

// The guild location list: the one location a guild holds in the vale's world, the watch-post
// (kExploreWatchMission), held by the Wardens, whose emblem its world map tag shows.
void PlayInstance::GuildSendLocations(unsigned conn)
{
    // The emblem words come from m_guild.tabard at the time of sending, so a newly bought tabard
    // shows here the next time the list is sent.
    std::vector<Value> location = {W(kWatchKey), W(kWatchValue), W(kFaction), W(0), T(u"Wardens of the Vale"), T(u"WARD")};
    for (uint32_t word : m_guild.tabard)
        location.push_back(W(word));
    m_send(conn, kLocation, location);
    // A connection without a player gets the location but not the closing message.
    if (m_players.count(conn))
        m_send(conn, kLocationsDone, {W(0), W(0)});
}

// Sends one of three pictures: a founder's own guild, an invitation for an outsider, or the full
// roster for a member. Each ends with kRosterDone. The connection must already be in m_players,
// since the lookup by [] would otherwise add an empty player.
void PlayInstance::GuildEnter(unsigned conn)
{
    if (m_guild.members.empty())
        GuildPopulate();
    const std::u16string name = m_players[conn].character.name;
    const std::vector<uint32_t>& wardens = m_guild.tabard;
    const std::vector<uint32_t> keepers = {0x0308, 0x0A08, 0x0F0F, 0, 5, 40, 0};
    // Goes out before the cases part, so founders and outsiders get this guild's record as well.
    m_send(conn, kShortInfo,
           IShortInfo(kGuildId, u"Wardens of the Vale", u"WARD", kHallStage, 1200, wardens));
    GuildMember* self = GuildFind(name);
    // Tested before the roster, so a founder sees the founded guild even when the roster also
    // lists the name.
    if (const auto founded = m_guild.founded.find(name); founded != m_guild.founded.end())
    {
        // The founder of a guild of its own.
        const GuildState::Founded& f = founded->second;
        // Until a tabard is bought the stage is 1 and the emblem seven zeros, which keeps the
        // message the same length.
        m_send(conn, kShortInfo, IShortInfo(f.id, f.name, f.tag, f.tabard.empty() ? 1 : kTabardStage, 0,
                                            f.tabard.empty() ? std::vector<uint32_t>(7, 0) : f.tabard));
        m_send(conn, kOwnGuild, {W(f.id), B(IGuid(f.id)), W(5)});
        m_send(conn, kMember, {T(name), T(name), T(u""), T(u""), W(0), W(0), W(IDate(0, 720)), W(1), W(5)});
        m_send(conn, kRosterDone, {});
        return;
    }
    // Guests and invited players, ranks 1 and 2, have a row but still land here with those who
    // have none.
    if (!self || self->rank < 3)
    {
        // Not in the guild: an invitation to join it.
        m_send(conn, kInvitation,
               {B(IGuid(kGuildId)), T(u"Wardens of the Vale"), T(u"WARD"), T(u"Aren Vale"),
                W(IDate(0, 600)), W(0), W(2)});
        m_send(conn, kRosterDone, {});
        return;
    }
    // Set before the rows are sent, so the player's own row already shows the new status. Nothing
    // here tells the other members.
    self->status = 1;
    self->offlineMinutes = 0;
    // The own guild is skipped because its record went out above.
    for (const GuildAlly& ally : m_guild.allies)
        if (ally.id != kGuildId)
            m_send(conn, kShortInfo,
                   IShortInfo(ally.id, ally.name, ally.tag, kHallStage, 800, keepers));
    m_send(conn, kOwnGuild, {W(kGuildId), B(IGuid(kGuildId)), W(self->rank)});
    for (const GuildAlly& ally : m_guild.allies)
        m_send(conn, kAlliance, {W(ally.id), B(IGuid(ally.id)), W(ally.relation), W(ally.date)});
    for (const GuildMember& m : m_guild.members)
        GuildSendMember(conn, m);
    m_send(conn, kMotd, {T(m_guild.motd), T(m_guild.motdAuthor)});
    // New events are appended, so this sends the oldest first.
    for (size_t at = 0; at < m_guild.history.size(); ++at)
        m_send(conn, kEvent, {W(m_guild.history[at].first), T(m_guild.history[at].second)});
    m_send(conn, kValueA, {W(kGuildId), W(12)});
    m_send(conn, kValueB, {W(kGuildId), W(2400)});
    m_send(conn, kValueC, {W(kGuildId), W(31)});
    m_send(conn, kRosterDone, {});
}

// False leaves the message to another handler; true means it was dealt with, refusals included.
// "return result(code), true" sends the answer and then returns true. Each request is answered by
// kResult except kSetMotd.
bool PlayInstance::OnGuildMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id < kDemote || msg.id > kCancelInvite || msg.values.empty() || !m_players.count(conn))
        return false;
    if (m_guild.members.empty())
        GuildPopulate();
    // Echoed in the answer, so the client can match it to its request; 0 when the first value
    // holds no word.
    const uint32_t trans = msg.values[0].words.empty() ? 0 : msg.values[0].words[0];
    const std::u16string player = m_players[conn].character.name;
    // Null when the player has no row, and the rank is then 0, which fails each rank test below. A
    // case that has passed such a test may therefore use self without checking it.
    GuildMember* self = GuildFind(player);
    const uint32_t rank = self ? self->rank : 0;
    const auto text = [&](size_t at)
    { return at < msg.values.size() ? ITrim(msg.values[at].text) : std::u16string(); };
    const auto word = [&](size_t at) -> uint32_t {
        return at < msg.values.size() && !msg.values[at].words.empty() ? msg.values[at].words[0]
                                                                       : 0;
    };
    const auto result = [&](uint32_t code)
    {
        m_send(conn, kResult, {W(trans), W(code)});
        *note += " -> " + std::to_string(code);
    };
    // A rank change takes two messages in this order: first the new rank, then the name it applies
    // to.
    const auto setRank = [&](GuildMember& m, uint32_t r)
    {
        m.rank = r;
        GuildToMembers(kMemberRank, {W(r)});
        GuildToMembers(kMemberApply, {T(m.name)});
    };
    // Stores the line and sends it, so members on line see now what later arrivals read from the
    // history.
    const auto event = [&](const std::u16string& line)
    {
        m_guild.history.push_back({IDate(0, 720), line});
        GuildToMembers(kEvent, {W(IDate(0, 720)), T(line)});
    };
    *note = "guild " + std::to_string(msg.id) + " from " + IGuildNarrow(player);
    switch (msg.id)
    {
        case kPromote:
        case kDemote:
        case kKick:
        case kCancelMember:
        case kTransfer:
        {
            const std::u16string name = text(1);
            *note += " on " + IGuildNarrow(name);
            GuildMember* target = GuildFind(name);
            // Transfer and demotion need the leader; promotion, kicking and cancelling need an
            // officer at least.
            const uint32_t needed = msg.id == kTransfer || msg.id == kDemote ? 5 : 4;
            if (rank < needed)
                return result(kCodeRank), true;
            if (!target)
                return result(kCodeNoMember), true;
            if (msg.id == kPromote)
            {
                if (target->rank != 3)
                    return result(kCodeRank), true;
                setRank(*target, 4);
                event(name + u" was promoted to officer.");
            }
            else if (msg.id == kDemote)
            {
                if (target->rank != 4)
                    return result(kCodeRank), true;
                setRank(*target, 3);
            }
            else if (msg.id == kTransfer)
            {
                // The new leader is raised before the old one steps down to officer. The requester
                // then hears the new rank of their own through kRank.
                setRank(*target, 5);
                setRank(*self, 4);
                m_send(conn, kRank, {W(4)});
            }
            else
            {
                // The target must rank below the requester, so an officer (4) can remove a member
                // (3) but not another officer. Rank 2 can only be removed by kCancelMember, and
                // the other ranks only by kKick.
                if (target->rank >= rank || (msg.id == kCancelMember) != (target->rank == 2))
                    return result(kCodeRank), true;
                // Sent before the erase, while the removed member still counts as a recipient.
                GuildToMembers(kMemberGone, {T(name)});
                // The pointer's distance from the start of the vector gives the index to erase.
                // After this, target and perhaps self are stale; the event below uses name, which
                // is a copy.
                m_guild.members.erase(m_guild.members.begin() + (target - m_guild.members.data()));
                if (msg.id == kKick)
                    event(name + u" was removed from the guild.");
            }
            result(0);
            return true;
        }
        case kInvite:
        {
            const std::u16string name = text(1);
            const uint32_t mode = word(2);
            *note += " invites " + IGuildNarrow(name) + " (mode " + std::to_string(mode) + ")";
            if (name.empty())
                return result(kCodeNoMember), true;
            if (mode == 0)
            {
                if (rank < 5)
                    return result(kCodeRank), true;
                // Relation 1 marks the guild as invited, so kCancelInvite can withdraw it while
                // kRemoveGuild passes it over.
                GuildAlly ally = {m_guild.nextGuildId++, name, u"NEW", 1, IDate(0, 720)};
                m_guild.allies.push_back(ally);
                GuildToMembers(kShortInfo, IShortInfo(ally.id, ally.name, ally.tag, 20, 100,
                                                      {0, 0, 0, 0, 0, 0, 0}));
                GuildToMembers(kAlliance, {W(ally.id), B(IGuid(ally.id)), W(1), W(ally.date)});
                return result(0), true;
            }
            if (rank < 4)
                return result(kCodeRank), true;
            // Keeps names unique in the roster, since the commands find their target by name
            // alone.
            if (GuildFind(name))
                return result(kCodeTaken), true;
            // Mode 2 adds a guest at rank 1; another nonzero mode adds an invited player at rank
            // 2. Neither rank receives guild messages.
            m_guild.members.push_back({name, mode == 2 ? 1u : 2u, 0, 0, IDate(0, 720)});
            for (const auto& [c, p] : m_players)
                if (const GuildMember* m = GuildFind(p.character.name);
                    m && m->rank >= 3 && p.entered)
                    GuildSendMember(c, m_guild.members.back());
            event(name + (mode == 2 ? u" was invited as a guest." : u" was invited to join."));
            return result(0), true;
        }
        case kCancelInvite:
        {
            // Here the mode comes before the name, the reverse of kInvite.
            const uint32_t mode = word(1);
            const std::u16string name = text(2);
            if (rank < 4)
                return result(kCodeRank), true;
            if (mode == 0)
            {
                // Relation 1 is part of the match, so a standing ally of that name can't be
                // dropped this way.
                auto it = std::find_if(m_guild.allies.begin(), m_guild.allies.end(),
                                       [&](const GuildAlly& a)
                                       { return a.name == name && a.relation == 1; });
                if (it == m_guild.allies.end())
                    return result(17), true;
                GuildToMembers(kAllianceGone, {B(IGuid(it->id))});
                m_guild.allies.erase(it);
                return result(0), true;
            }
            GuildMember* target = GuildFind(name);
            // Only guests are withdrawn here; an invited player of rank 2 goes through
            // kCancelMember.
            if (!target || target->rank != 1)
                return result(17), true;
            GuildToMembers(kMemberGone, {T(name)});
            m_guild.members.erase(m_guild.members.begin() + (target - m_guild.members.data()));
            return result(0), true;
        }
        case kRemoveGuild:
        {
            const uint32_t id = word(1);
            // Asking for relation 2 protects the guild's own row, which has relation 3, and leaves
            // invited guilds to kCancelInvite.
            auto it =
                std::find_if(m_guild.allies.begin(), m_guild.allies.end(),
                             [&](const GuildAlly& a) { return a.id == id && a.relation == 2; });
            if (rank < 5)
                return result(kCodeRank), true;
            if (it == m_guild.allies.end())
                return result(13), true;
            GuildToMembers(kAllianceGone, {B(IGuid(id))});
            m_guild.allies.erase(it);
            return result(0), true;
        }
        case kLeave:
            return result(self && self->rank == 5 ? kCodeLeaderStays : kCodeNoMember), true;
        case kLeaveAlliance:
            return result(kCodeNoAlliance), true;
        case kAccept:
        case kDecline:
        {
            // The invitation to join the guild (kind 2): accepting makes the player a member.
            m_send(conn, kInvitationGone, {B(IGuid(kGuildId)), W(2)});
            // Only a player without a roster row is added, at rank 3. The loop skips this
            // connection because GuildEnter then sends it the whole picture, the new row included.
            if (msg.id == kAccept && !self)
            {
                m_guild.members.push_back({player, 3, 1, 0, IDate(0, 720)});
                for (const auto& [c, p] : m_players)
                    if (const GuildMember* m = GuildFind(p.character.name);
                        c != conn && m && m->rank >= 3 && p.entered)
                        GuildSendMember(c, m_guild.members.back());
                result(0);
                GuildEnter(conn);
                return true;
            }
            return result(0), true;
        }
        case kSetMotd:
            if (rank < 4)
                return true;
            m_guild.motd = ITrim(msg.values.size() > 1 ? msg.values[1].text : u"");
            // Clearing the announcement clears its author too.
            m_guild.motdAuthor = m_guild.motd.empty() ? u"" : player;
            GuildToMembers(kMotd, {T(m_guild.motd), T(m_guild.motdAuthor)});
            return true;
        default:
            return false;
    }
}

void PlayInstance::OpenRegistrar(unsigned conn)
{
    if (m_guild.members.empty())
        GuildPopulate();
    const std::u16string name = m_players[conn].character.name;
    uint32_t owned = 0;
    // The roster comes first: a member of rank 3 or more sees the services of the shared guild, a
    // founder those of the founded one, and others see none owned.
    if (const GuildMember* m = GuildFind(name); m && m->rank >= 3)
        owned = m_guild.services;
    else if (const auto f = m_guild.founded.find(name); f != m_guild.founded.end())
        owned = f->second.services;
    m_send(conn, kDialogAgent, {W(kPlayVendorAgent)});
    m_send(conn, kServiceOpen, {W(kKindRegister), W(kRegisterCost)});
    m_send(conn, kServiceMasks, {W(kKindService), W(kOffered), W(owned)});
    m_send(conn, kServiceFaction, {W(kKindFaction), W(kFaction)});
    m_send(conn, kServiceOpen, {W(kKindTabard), W(kTabardPrice)});
}

bool PlayInstance::OnRegistrarMessage(unsigned conn, const Message& msg, std::string* note)
{
    if ((msg.id < kBuyService || msg.id > kBuyTabard || msg.id == 55) || !m_players.count(conn) ||
        msg.values.empty())
        return false;
    if (m_guild.members.empty())
        GuildPopulate();
    Player& p = m_players[conn];
    const std::u16string name = p.character.name;
    GuildMember* member = GuildFind(name);
    // Exactly one source backs inGuild: with warden set, member is valid; without it, founded
    // points at an entry. The cases below rely on this when they pick a guild's data. A guest
    // counts as outside with rank 0, a founder as leader with rank 5.
    const bool warden = member && member->rank >= 3;
    auto founded = m_guild.founded.find(name);
    const bool inGuild = warden || founded != m_guild.founded.end();
    const uint32_t rank = warden ? member->rank : inGuild ? 5 : 0;
    const auto word = [&](size_t at) -> uint32_t
    { return at < msg.values.size() && !msg.values[at].words.empty() ? msg.values[at].words[0] : 0; };
    const uint32_t kind = msg.id == kBuyService ? kKindService
                          : msg.id == kDonate   ? kKindFaction
                          : msg.id == kRegister ? kKindRegister
                                                : kKindTabard;
    const auto fail = [&](uint32_t error, const std::string& why)
    {
        m_send(conn, kTransactionFailed, {W(kind), W(error)});
        *note = "the registrar refuses: " + why;
        return true;
    };
    // Callers must have checked the gold and finished their other tests, as nothing is checked
    // here. The amount is the realm's own price; the gold figure in the request is not consulted.
    const auto pay = [&](uint32_t gold)
    {
        p.gold -= gold;
        m_send(conn, kGoldTake, {W(kPlayInventory), W(gold)});
        m_send(conn, kTransactionDone, {W(kind)});
    };
    switch (msg.id)
    {
        case kRegister:
        {
            const std::u16string guild = ITrim(msg.values[1].text), tag = ITrim(msg.values.size() > 2 ? msg.values[2].text : u"");
            if (inGuild)
                return fail(kRefuseOther, "the player is in a guild");
            if (guild.size() < 3 || tag.size() < 2)
                return fail(kRefuseOther, "name or tag too short");
            if (p.gold < kRegisterCost)
                return fail(kRefuseGold, "too little gold");
            bool taken = false;
            // The own guild is in the allies list too, so its name counts as taken. Only names are
            // compared, not tags.
            for (const GuildAlly& a : m_guild.allies)
                taken = taken || a.name == guild;
            for (const auto& [founder, f] : m_guild.founded)
                taken = taken || f.name == guild;
            if (taken)
                return fail(kRefuseTaken, IGuildNarrow(guild) + " is taken");
            GuildState::Founded f;
            // Founded and invited guilds share one counter, so their ids don't clash.
            f.id = m_guild.nextGuildId++;
            f.name = guild;
            f.tag = tag;
            // Stored before GuildEnter, which looks the founder up here to send the new guild.
            m_guild.founded[name] = f;
            pay(kRegisterCost);
            GuildEnter(conn);
            *note = IGuildNarrow(name) + " founds " + IGuildNarrow(guild) + " [" + IGuildNarrow(tag) + "]";
            return true;
        }
        case kBuyService:
        {
            const uint32_t service = word(0);
            if (!inGuild)
                return fail(kRefuseOther, "no guild");
            // The bound comes first because the service is used as a shift and as an index into
            // the prices. Service 9 passes, as 0xA03 >> 9 is 5 with its low bit set; service 2
            // gives 640 and is refused.
            if (service >= 15 || !(kOffered >> service & 1))
                return fail(kRefuseOther, "service " + std::to_string(service) + " is not offered");
            // A reference, so setting the bit below changes the guild's stored mask and a second
            // purchase is refused as owned.
            uint32_t& owned = warden ? m_guild.services : founded->second.services;
            if (owned >> service & 1)
                return fail(kRefuseOwned, "owned already");
            if (p.gold < kServicePrices[service])
                return fail(kRefuseGold, "too little gold");
            owned |= 1u << service;
            pay(kServicePrices[service]);
            *note = "the guild buys service " + std::to_string(service);
            return true;
        }
        case kDonate:
            // The vale keeps no faction points to take: a donation is refused.
            if (word(2) != kDonation)
                return fail(kRefuseOther, "a donation of " + std::to_string(word(2)));
            return fail(kRefuseOther, "no faction points to take");
        case kBuyTabard:
        {
            if (!inGuild || rank < 5)
                return fail(kRefuseRank, "only a leader buys a tabard");
            if (p.gold < kTabardPrice)
                return fail(kRefuseGold, "too little gold");
            std::vector<uint32_t> design;
            // The design is the seven words after the gold; a missing one reads as 0.
            for (size_t at = 1; at < 8; ++at)
                design.push_back(word(at));
            // The first three words must lie in 0 to 255: 0xFF >> 4 is 15 and passes, 0x100 >> 4
            // is 16 and fails. This runs before the payment, so a refused design costs nothing.
            if ((design[0] >> 4) >= 16 || (design[1] >> 4) >= 16 || (design[2] >> 4) >= 16 || design[3] >= 9 ||
                design[4] >= 32 || design[5] >= 172)
                return fail(kRefuseOther, "a design out of range");
            pay(kTabardPrice);
            // A new tabard for the shared guild goes to its members on line; a founder's goes to
            // the founder alone, with the stage now kTabardStage instead of 1.
            if (warden)
            {
                m_guild.tabard = design;
                GuildToMembers(kShortInfo, IShortInfo(kGuildId, u"Wardens of the Vale", u"WARD", kHallStage, 1200, design));
            }
            else
            {
                GuildState::Founded& f = founded->second;
                f.tabard = design;
                m_send(conn, kShortInfo, IShortInfo(f.id, f.name, f.tag, kTabardStage, 0, design));
            }
            *note = "the guild buys a tabard";
            return true;
        }
        default: return false;
    }
}

} // namespace Realm
