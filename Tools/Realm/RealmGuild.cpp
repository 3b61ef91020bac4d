// The vale's guild: its roster, announcement, history and alliance, and the guild commands
// (RealmPlay.h).
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>

namespace Realm
{
namespace
{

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

constexpr uint32_t kGuildId = 1;
constexpr uint32_t kAllyId = 2;
constexpr uint32_t kHallStage = 40;
constexpr uint32_t kFaction = 1;
constexpr uint32_t kToday = 46369; // 2026-12-15, days since 1900-01-01
constexpr uint32_t kCodeRank = 25, kCodeNoMember = 19, kCodeLeaderStays = 10, kCodeNoAlliance = 20,
                   kCodeTaken = 14;

uint32_t IDate(uint32_t daysAgo, uint32_t minute)
{
    return (kToday - daysAgo) | (minute << 16);
}

std::vector<uint8_t> IGuid(uint32_t guildId)
{
    std::vector<uint8_t> guid(16, 0);
    guid[0] = 0x47;
    guid[1] = (uint8_t)guildId;
    return guid;
}

std::string IGuildNarrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? (char)c : '?';
    return out;
}

std::u16string ITrim(const std::u16string& text)
{
    const size_t end = text.find(u'\0');
    return end == std::u16string::npos ? text : text.substr(0, end);
}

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

void PlayInstance::GuildPopulate()
{
    m_guild.members = {
        {u"Aren Vale", 5, 0, 0, IDate(400, 600)},     {u"Ansel Morrow", 4, 1, 0, IDate(380, 700)},
        {u"Brisa Kell", 3, 0, 180, IDate(200, 60)},   {u"Corin Tallow", 3, 2, 0, IDate(150, 900)},
        {u"Dagny Fells", 3, 0, 3000, IDate(90, 300)}, {u"Hale Orrin", 4, 0, 45, IDate(300, 20)},
        {u"Evra Lusk", 1, 0, 0, IDate(3, 800)},       {u"Fenn Oake", 2, 0, 0, IDate(1, 1000)},
    };
    m_guild.allies = {{kGuildId, u"Wardens of the Vale", u"WARD", 3, IDate(120, 0)},
                      {kAllyId, u"Keepers of Dawn", u"DAWN", 2, IDate(60, 540)}};
    m_guild.motd = u"Muster at the vale gate at dusk. Bring a friend!";
    m_guild.motdAuthor = u"Ansel Morrow";
    m_guild.history = {{IDate(400, 600), u"Aren Vale founded the guild."},
                       {IDate(120, 0), u"The Keepers of Dawn joined the alliance."},
                       {IDate(3, 800), u"Evra Lusk was invited as a guest."}};
}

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
    for (const auto& [conn, player] : m_players)
        if (const GuildMember* m = GuildFind(player.character.name);
            m && m->rank >= 3 && player.entered)
            m_send(conn, id, values);
}

void PlayInstance::GuildEnter(unsigned conn)
{
    if (m_guild.members.empty())
        GuildPopulate();
    const std::u16string name = m_players[conn].character.name;
    const std::vector<uint32_t> wardens = {0x0E08, 0x0408, 0x0F0F, 0, 2, 17, 0};
    const std::vector<uint32_t> keepers = {0x0308, 0x0A08, 0x0F0F, 0, 5, 40, 0};
    m_send(conn, kShortInfo,
           IShortInfo(kGuildId, u"Wardens of the Vale", u"WARD", kHallStage, 1200, wardens));
    GuildMember* self = GuildFind(name);
    if (!self || self->rank < 3)
    {
        // Not in the guild: an invitation to join it.
        m_send(conn, kInvitation,
               {B(IGuid(kGuildId)), T(u"Wardens of the Vale"), T(u"WARD"), T(u"Aren Vale"),
                W(IDate(0, 600)), W(0), W(2)});
        m_send(conn, kRosterDone, {});
        return;
    }
    self->status = 1;
    self->offlineMinutes = 0;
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
    for (size_t at = 0; at < m_guild.history.size(); ++at)
        m_send(conn, kEvent, {W(m_guild.history[at].first), T(m_guild.history[at].second)});
    m_send(conn, kValueA, {W(kGuildId), W(12)});
    m_send(conn, kValueB, {W(kGuildId), W(2400)});
    m_send(conn, kValueC, {W(kGuildId), W(31)});
    m_send(conn, kRosterDone, {});
}

bool PlayInstance::OnGuildMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id < kDemote || msg.id > kCancelInvite || msg.values.empty() || !m_players.count(conn))
        return false;
    if (m_guild.members.empty())
        GuildPopulate();
    const uint32_t trans = msg.values[0].words.empty() ? 0 : msg.values[0].words[0];
    const std::u16string player = m_players[conn].character.name;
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
    const auto setRank = [&](GuildMember& m, uint32_t r)
    {
        m.rank = r;
        GuildToMembers(kMemberRank, {W(r)});
        GuildToMembers(kMemberApply, {T(m.name)});
    };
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
                setRank(*target, 5);
                setRank(*self, 4);
                m_send(conn, kRank, {W(4)});
            }
            else
            {
                if (target->rank >= rank || (msg.id == kCancelMember) != (target->rank == 2))
                    return result(kCodeRank), true;
                GuildToMembers(kMemberGone, {T(name)});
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
                GuildAlly ally = {m_guild.nextGuildId++, name, u"NEW", 1, IDate(0, 720)};
                m_guild.allies.push_back(ally);
                GuildToMembers(kShortInfo, IShortInfo(ally.id, ally.name, ally.tag, 20, 100,
                                                      {0, 0, 0, 0, 0, 0, 0}));
                GuildToMembers(kAlliance, {W(ally.id), B(IGuid(ally.id)), W(1), W(ally.date)});
                return result(0), true;
            }
            if (rank < 4)
                return result(kCodeRank), true;
            if (GuildFind(name))
                return result(kCodeTaken), true;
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
            const uint32_t mode = word(1);
            const std::u16string name = text(2);
            if (rank < 4)
                return result(kCodeRank), true;
            if (mode == 0)
            {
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
            if (!target || target->rank != 1)
                return result(17), true;
            GuildToMembers(kMemberGone, {T(name)});
            m_guild.members.erase(m_guild.members.begin() + (target - m_guild.members.data()));
            return result(0), true;
        }
        case kRemoveGuild:
        {
            const uint32_t id = word(1);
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
            m_guild.motdAuthor = m_guild.motd.empty() ? u"" : player;
            GuildToMembers(kMotd, {T(m_guild.motd), T(m_guild.motdAuthor)});
            return true;
        default:
            return false;
    }
}

} // namespace Realm
