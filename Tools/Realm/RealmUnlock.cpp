// The vendor's unlocks, behind its "unlock" answer: one window with the hero (service 14),
// component (15) and skill (16) pages. Every player enters with the vale's unlock points
// (stat 11) and one account skill unlock (feature 44); the realm keeps what each player unlocked.
// - Skills: message 59 with 0x10 in the top byte; a word of a profession (low 16 bits 0) asks for
//   the catalogue (224 for the unlocked and the others, then 225 {16}); any other names the skill
//   to unlock: paid with the skill unlock while one remains (15 {44, total, used}), else with 1000
//   points (238 {11, -1000}); the account learns it (28 {skill, 0}) and the page its result (204).
// - Heroes: message 59 with 0x0E in the top byte (the hero): offered with 120, paid with points.
//   Every hero shows the store's one figure of its own, the vale's wolf (the record's second
//   appearance word, the model file; the first, its geometry, is none).
// - Components: message 59 with 0x0F (the item type) lists them (detailed items with their cost,
//   code 614, and the type they fit, code 603; then 132 and 133 {15}); a trade (77, kind 15,
//   asking one component) pays its cost and replaces it by its unlocked form (206 {old, new}).
// Anything else (an unknown id, too few points, a thing already unlocked) fails with 198.
//
// As a skill trainer (service 10) it offers a few skills (132 with the ids, the top bit marking
// one, then 203 {10}); message 59 with 0x0A in the top byte learns one for a skill point (stat 13)
// and gold that rises with the skills bought (the client's table, indexed by stat 14 minus stat
// 13): the skill joins the player's skills (220 {skill, 1}), the point (238 {13, -1}) and the
// gold (0x14f) are taken. A skill not offered or owned already fails with 8, too little gold or no
// point with 5; the trainer sends no "done": the skill's arrival is the answer.
//
// The same vendor sets the account's display name (service 0): a request (78 {0, name}) naming the
// player's own character is done (204 {0}); any other name fails with error 2.
#include "Tools/Realm/RealmGameMsgs.h"
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>

namespace Realm
{
namespace
{

enum : uint16_t
{
    kUlNpcAnswer = 59,        // client: {word}
    kUlAcctName = 78,         // client: {kind, name}
    kUlTransaction = 77,      // client: {kind, given gold, given items, given counts, asked gold, asked items, asked counts}
    kUlHeroOffers = 120,      // {kind, group of {hero (u16), profession (u8), value1, value2, unlocked (u8)}}
    kUlListAppend = 132,      // {values}: list 0
    kUlList = 133,            // {kind}: list 0 goes with it
    kUlUnlockReplace = 206,   // {old item, new item}
    kUlSkillList = 224,       // {list (u8), skill ids}
    kUlSkillListsDone = 225,  // {kind}
    kUlStatChange = 238,      // {stat, delta}
    kUlAccountFeature = 15,   // {feature, total, used}
    kUlAccountSkill = 28,     // {skill, 0}
    kUlItemDetailed = 0x161,
    kUlServiceSkills = 203,   // {kind}: list 0 goes with it
    kUlSkillAdd = 220,        // {skill, copies}
};
constexpr uint32_t kUlServiceHero = 14, kUlServiceItem = 15, kUlServiceSkill = 16, kUlServiceAccountName = 0;
constexpr uint32_t kUlErrorName = 2;
constexpr uint32_t kUlErrorPoints = 5, kUlErrorItem = 8;
constexpr uint32_t kUlPointsStat = 11, kUlSkillCost = 1000, kUlSkillFeature = 44, kUlSkillUnlocks = 1;
constexpr uint32_t kUlServiceTrainer = 10, kUlTrainerPointsStat = 13, kUlTrainerEarnedStat = 14;
// The trainer's skills (the bar's 978 among them, which every player owns); the last is marked.
constexpr uint32_t kUlTrainerSkills[] = {978, 977, 980, 981};
constexpr uint32_t kUlTrainerMarked = 0x80000000;
// The gold a skill costs by the skills already bought (stat 14 minus stat 13), the last for more.
constexpr uint32_t kUlTrainerCosts[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                        300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
constexpr uint32_t kUlComponentType = 8, kUlCodeCost = 614, kUlCodeFits = 603;

// Rows of the client's skill table the vendor teaches: the vale's bar skills, and a plain skill of
// the first profession that no player owns, for the pouch's tome to teach (RealmBags.cpp).
constexpr uint32_t kUlSkills[] = {1116, 978, 979, 2962, 330, 20, 505, 2637, 168};

struct UlHero
{
    uint32_t hero, profession, cost;
    bool unlocked;
};
constexpr UlHero kUlHeroes[] = {{1, 1, 3000, false}, {2, 2, 3000, false}, {3, 6, 3000, true}};

// The components: their unlock cost and the item type they fit; their unlocked forms take ids
// beside them.
struct UlComponent
{
    const char16_t* name;
    uint32_t fits, cost;
};
constexpr UlComponent kUlComponents[] = {
    {u"Insignia of Vigour", 0, 500},
    {u"Insignia of the Warden", 0, 750},
    {u"Pommel of Fortitude", 27, 400},
};
constexpr uint32_t kUlComponentsBase = 0x30300, kUlUnlockedBase = 0x30380;
constexpr unsigned kUlComponentCount = sizeof(kUlComponents) / sizeof(kUlComponents[0]);

uint32_t UlCode(uint32_t code, uint32_t value)
{
    return code << 20 | value;
}

std::vector<uint32_t> UlWords(const Value& v)
{
    std::vector<uint32_t> words(v.bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        for (unsigned b = 0; b < 4; ++b)
            words[i] |= (uint32_t)v.bytes[4 * i + b] << (8 * b);
    return words;
}

} // namespace

void PlayInstance::OpenUnlocker(unsigned conn)
{
    Player& p = m_players.at(conn);
    m_send(conn, kDialogAgent, {W(kPlayVendorAgent)});
    m_send(conn, kUlAccountFeature, {W(kUlSkillFeature), W(kUlSkillUnlocks), W(p.unlocks.skillUnlocksUsed)});
    for (const uint32_t service : {kUlServiceHero, kUlServiceItem, kUlServiceSkill})
        m_send(conn, kServiceOpen, {W(service), W(0)});
    std::vector<Value> offers = {W(kUlServiceHero), W((uint32_t)std::size(kUlHeroes))};
    for (const UlHero& h : kUlHeroes)
    {
        const bool unlocked = h.unlocked || p.unlocks.heroes.count(h.hero);
        offers.insert(offers.end(), {W(h.hero), W(h.profession), W(0), W(m_content.monsterModel), W(unlocked ? 1 : 0)});
    }
    m_send(conn, kUlHeroOffers, offers);
}

void PlayInstance::OpenTrainer(unsigned conn)
{
    if (!m_players.count(conn))
        return;
    m_send(conn, kDialogAgent, {W(kPlayVendorAgent)});
    std::vector<uint32_t> offered;
    for (const uint32_t skill : kUlTrainerSkills)
        offered.push_back(skill == kUlTrainerSkills[std::size(kUlTrainerSkills) - 1] ? skill | kUlTrainerMarked : skill);
    m_send(conn, kUlListAppend, {BW(offered)});
    m_send(conn, kUlServiceSkills, {W(kUlServiceTrainer)});
}

void PlayInstance::OpenAccountNamer(unsigned conn)
{
    if (!m_players.count(conn))
        return;
    m_send(conn, kDialogAgent, {W(kPlayVendorAgent)});
    m_send(conn, kServiceOpen, {W(kUlServiceAccountName), W(0)});
}

bool PlayInstance::OnUnlockMessage(unsigned conn, const Message& msg, std::string* note)
{
    const auto it = m_players.find(conn);
    if (it != m_players.end() && msg.id == kUlAcctName)
    {
        if (msg.values[0].words[0] != kUlServiceAccountName)
            return false;
        const std::u16string& name = msg.values[1].text;
        if (name != it->second.character.name)
        {
            m_send(conn, kTransactionFailed, {W(kUlServiceAccountName), W(kUlErrorName)});
            *note = "the account name is refused: not the player's character";
            return true;
        }
        m_send(conn, kTransactionDone, {W(kUlServiceAccountName)});
        *note = "the account takes its character's name";
        return true;
    }
    if (it == m_players.end() || (msg.id != kUlNpcAnswer && msg.id != kUlTransaction))
        return false;
    Player& p = it->second;
    const uint32_t word = msg.values[0].words[0];
    const auto fail = [&](uint32_t service, uint32_t error, const std::string& why)
    {
        m_send(conn, kTransactionFailed, {W(service), W(error)});
        *note = "the unlock is refused: " + why;
        return true;
    };
    const auto pay = [&](uint32_t cost)
    {
        p.unlocks.points -= cost;
        m_send(conn, kUlStatChange, {W(kUlPointsStat), W(0u - cost)});
    };
    if (msg.id == kUlTransaction)
    {
        if (word != kUlServiceItem)
            return false;
        const std::vector<uint32_t> asked = UlWords(msg.values[5]);
        if (asked.size() != 1 || !UlWords(msg.values[2]).empty() || msg.values[1].words[0] || msg.values[4].words[0])
            return fail(kUlServiceItem, kUlErrorItem, "a trade of " + std::to_string(asked.size()) + " components");
        const uint32_t item = asked[0];
        if (item < kUlComponentsBase || item >= kUlComponentsBase + kUlComponentCount || p.unlocks.items.count(item))
            return fail(kUlServiceItem, kUlErrorItem, "item " + std::to_string(item) + " is no locked component");
        const UlComponent& c = kUlComponents[item - kUlComponentsBase];
        if (p.unlocks.points < c.cost)
            return fail(kUlServiceItem, kUlErrorPoints, std::to_string(p.unlocks.points) + " points for " + std::to_string(c.cost));
        pay(c.cost);
        p.unlocks.items.insert(item);
        const uint32_t unlocked = kUlUnlockedBase + (item - kUlComponentsBase);
        SendComponent(conn, unlocked, c.name, c.fits, 0);
        m_send(conn, kUlUnlockReplace, {W(item), W(unlocked)});
        m_send(conn, kTransactionDone, {W(kUlServiceItem)});
        *note = "component " + std::to_string(item) + " is unlocked";
        return true;
    }
    const uint32_t service = word >> 24;
    if (service == kUlServiceTrainer)
    {
        const uint32_t skill = word & 0xFFFFFF;
        const bool owned = p.trainer.learned.count(skill) ||
                           std::any_of(std::begin(kPlaySkillBar), std::end(kPlaySkillBar),
                                       [&](const PlaySkill& s) { return s.skill == skill; });
        if (std::find(std::begin(kUlTrainerSkills), std::end(kUlTrainerSkills), skill) == std::end(kUlTrainerSkills) || owned)
            return fail(kUlServiceTrainer, kUlErrorItem, "skill " + std::to_string(skill) + " is not to be learned");
        const uint32_t bought = p.trainer.earned > p.trainer.points ? p.trainer.earned - p.trainer.points : 0;
        const uint32_t cost = kUlTrainerCosts[std::min<size_t>(bought, std::size(kUlTrainerCosts) - 1)];
        if (!p.trainer.points || p.gold < cost)
            return fail(kUlServiceTrainer, kUlErrorPoints,
                        std::to_string(p.trainer.points) + " points and " + std::to_string(p.gold) + " gold for " +
                            std::to_string(cost));
        --p.trainer.points;
        p.gold -= cost;
        p.trainer.learned.insert(skill);
        m_send(conn, kUlStatChange, {W(kUlTrainerPointsStat), W(0u - 1)});
        m_send(conn, kGoldTake, {W(kPlayInventory), W(cost)});
        m_send(conn, kUlSkillAdd, {W(skill), W(1)});
        *note = "skill " + std::to_string(skill) + " is learned for " + std::to_string(cost) + " gold";
        return true;
    }
    if (service == kUlServiceSkill)
    {
        const uint32_t skill = word & 0xFFFF;
        if (!skill)
        {
            std::vector<uint32_t> unlocked, others;
            for (const uint32_t s : kUlSkills)
                (p.unlocks.skills.count(s) ? unlocked : others).push_back(s);
            m_send(conn, kUlSkillList, {W(0), BW(unlocked)});
            m_send(conn, kUlSkillList, {W(1), BW(others)});
            m_send(conn, kUlSkillListsDone, {W(kUlServiceSkill)});
            *note = "the skills of profession " + std::to_string((word >> 16) & 0xFF) + " are listed";
            return true;
        }
        if (std::find(std::begin(kUlSkills), std::end(kUlSkills), skill) == std::end(kUlSkills) || p.unlocks.skills.count(skill))
            return fail(kUlServiceSkill, kUlErrorItem, "skill " + std::to_string(skill) + " is not for unlocking");
        if (p.unlocks.skillUnlocksUsed < kUlSkillUnlocks)
        {
            ++p.unlocks.skillUnlocksUsed;
            m_send(conn, kUlAccountFeature, {W(kUlSkillFeature), W(kUlSkillUnlocks), W(p.unlocks.skillUnlocksUsed)});
        }
        else if (p.unlocks.points < kUlSkillCost)
            return fail(kUlServiceSkill, kUlErrorPoints, std::to_string(p.unlocks.points) + " points");
        else
            pay(kUlSkillCost);
        p.unlocks.skills.insert(skill);
        m_send(conn, kUlAccountSkill, {W(skill), W(0)});
        m_send(conn, kTransactionDone, {W(kUlServiceSkill)});
        *note = "skill " + std::to_string(skill) + " is unlocked";
        return true;
    }
    if (service == kUlServiceHero)
    {
        const uint32_t hero = word & 0xFFFFFF;
        const UlHero* h = std::find_if(std::begin(kUlHeroes), std::end(kUlHeroes), [&](const UlHero& x) { return x.hero == hero; });
        if (h == std::end(kUlHeroes) || h->unlocked || p.unlocks.heroes.count(hero))
            return fail(kUlServiceHero, kUlErrorItem, "hero " + std::to_string(hero) + " is not for unlocking");
        if (p.unlocks.points < h->cost)
            return fail(kUlServiceHero, kUlErrorPoints, std::to_string(p.unlocks.points) + " points");
        pay(h->cost);
        p.unlocks.heroes.insert(hero);
        m_send(conn, kTransactionDone, {W(kUlServiceHero)});
        *note = "hero " + std::to_string(hero) + " is unlocked";
        return true;
    }
    if (service == kUlServiceItem)
    {
        const uint32_t type = word & 0xFFFFFF;
        std::vector<uint32_t> ids;
        for (unsigned n = 0; n < kUlComponentCount; ++n)
        {
            const UlComponent& c = kUlComponents[n];
            if ((type == 0) != (c.fits == 0))
                continue;
            const uint32_t item = kUlComponentsBase + n;
            const bool unlocked = p.unlocks.items.count(item) != 0;
            const uint32_t id = unlocked ? kUlUnlockedBase + n : item;
            SendComponent(conn, id, c.name, c.fits, unlocked ? 0 : c.cost);
            ids.push_back(id);
        }
        m_send(conn, kUlListAppend, {BW(ids)});
        m_send(conn, kUlList, {W(kUlServiceItem)});
        *note = "the components of type " + std::to_string(type) + " are listed";
        return true;
    }
    return false;
}

void PlayInstance::SendComponent(unsigned conn, uint32_t item, const char16_t* name, uint32_t fits, uint32_t cost)
{
    const std::vector<uint16_t> coded = PlayCodedLiteral(name);
    m_send(conn, kUlItemDetailed, {W(item), W(m_content.dropModel), W(kUlComponentType), W(0), W(0), W(0), W(0), W(0), W(0), W(0),
                                 W(1), T(std::u16string(coded.begin(), coded.end())), W(2), W(UlCode(kUlCodeCost, cost)),
                                 W(UlCode(kUlCodeFits, fits << 8))});
}

} // namespace Realm
