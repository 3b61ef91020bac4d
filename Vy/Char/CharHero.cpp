// Heroes, pets and minions, morale and the party-search agent list.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharObject.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Null until a procedure is registered; a mercenary request then works with the value 0.
CharCliCompositeSummaryProc s_compositeSummary;

CharCliTables& IHeroTables()
{
    return CharCliGetContext()->tables;
}

// Binary search, which relies on the pool being sorted by hero id. The pointer is good only until
// the pool next grows, since an insertion can move the entries.
CharHeroData* IPoolFind(uint32_t hero)
{
    std::vector<CharHeroData>& pool = IHeroTables().heroPool;
    auto at = std::lower_bound(pool.begin(), pool.end(), hero,
                               [](const CharHeroData& h, uint32_t id) { return h.hero < id; });
    return at != pool.end() && at->hero == hero ? &*at : nullptr;
}

// When the agent is missing, the result is the place where its entry belongs, so it can go
// straight to insert and keep the order. Any insertion or removal makes it stale.
std::vector<CharHero>::iterator IActiveAt(uint32_t agent, bool* found)
{
    std::vector<CharHero>& heroes = IHeroTables().heroes;
    auto at = std::lower_bound(heroes.begin(), heroes.end(), agent,
                               [](const CharHero& h, uint32_t a) { return h.agent < a; });
    *found = at != heroes.end() && at->agent == agent;
    return at;
}

// Works like IActiveAt, for the pets: check found before reading through the result, which may be
// the end of the list.
std::vector<CharPetRec>::iterator IPetAt(uint32_t agent, bool* found)
{
    std::vector<CharPetRec>& pets = IHeroTables().pets;
    auto at = std::lower_bound(pets.begin(), pets.end(), agent,
                               [](const CharPetRec& p, uint32_t a) { return p.pet.agent < a; });
    *found = at != pets.end() && at->pet.agent == agent;
    return at;
}

// Each pet's name pointer refers to the string in its own record. Inserting or erasing moves
// records, and a short string may keep its characters inside the object, so the pointers must be
// set again after either.
void IPetsRelink()
{
    for (CharPetRec& rec : IHeroTables().pets)
        rec.pet.name = rec.name.c_str();
}

// Takes at most eight words; unused ones stay 0. The payload lives on the stack, so receivers must
// not keep its address.
void IBroadcastWords(uint32_t msg, std::initializer_list<uint32_t> words)
{
    uint32_t payload[8] = {};
    unsigned at = 0;
    for (uint32_t w : words)
        payload[at++] = w;
    FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
}

// Unlinks the pool entry, which itself stays in the pool, and removes the active one. The copy is
// taken first because erasing invalidates the iterator, and the broadcast comes last so that
// receivers already find the hero gone.
void IHeroRemove(std::vector<CharHero>::iterator at)
{
    if (CharHeroData* data = IPoolFind(at->hero))
        data->agent = 0;
    const CharHero copy = *at;
    IHeroTables().heroes.erase(at);
    FrameBroadcastMsg(CHAR_MSG_HERO_DEACTIVATED, (uintptr_t)&copy, 0);
}

void IPetRemove(std::vector<CharPetRec>::iterator at)
{
    // Read before the erase, after which the iterator is no longer valid. The broadcast carries
    // the bare agent id, not a pointer to a record.
    const uint32_t agent = at->pet.agent;
    IHeroTables().pets.erase(at);
    IPetsRelink();
    FrameBroadcastMsg(CHAR_MSG_PET_REMOVED, agent, 0);
}

// The 16-bit string of a record, at most max - 1 characters.
std::u16string IName(const char16_t* text, unsigned max)
{
    // Stops at the terminator or after max - 1 characters, so a field without a terminator is not
    // overrun: with max 32 at most 31 are taken.
    unsigned n = 0;
    while (n + 1 < max && text[n])
        ++n;
    return std::u16string(text, n);
}

// Gives a pool entry the look of the player's own character: worn equipment first, then costume
// and hat over it, then the name. A value of 0 clears the files and dyes but leaves the name.
// Nothing is sent or broadcast from here.
void IMercenaryLook(uint32_t hero, uint32_t value)
{
    CharHeroData* data = IPoolFind(hero);
    if (!data)
    {
        LogMsg(2, "HeroMercenary (hero %u): Hero not in hero pool", hero);
        return;
    }
    // Stored before the inventory is looked up, so the value is set even when no inventory exists
    // and the look stays as it was.
    data->mercenary = value;
    if (!value)
    {
        memset(data->compositeFileIds, 0, sizeof(data->compositeFileIds));
        memset(data->compositeDyes, 0, sizeof(data->compositeDyes));
        return;
    }
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    if (!inventory)
        return;
    // Equipment slots 2 to 6 fill look entries 0 to 4, so entry 2 comes from slot 4.
    static const unsigned kSlots[5] = {2, 3, 4, 5, 6};
    for (unsigned at = 0; at < 5; ++at)
    {
        // Zeroed first, so a slot without item data ends up empty instead of keeping its earlier
        // look.
        data->compositeFileIds[at] = data->compositeDyes[at] = 0;
        const ItemCliData* item = ItemCliGetData(ItemCliGetEquippedItem(inventory, kSlots[at], nullptr));
        if (item)
        {
            // The extension fills the upper half of the word: file 0x1234 with extension 1 gives
            // 0x00011234.
            data->compositeFileIds[at] = item->fileId | ((uint32_t)item->fileIdExt << 16);
            data->compositeDyes[at] = item->dye;
        }
    }
    const uint32_t controlled = CharCliAgentGetControlled();
    const uint32_t profession = controlled ? CharCliAgentGetProfession(controlled) : 0;
    // The costume tables count professions from 1 (their first row is the profession index 0).
    const bool costumes = profession >= 1 && profession < CHAR_PROFESSIONS;
    // Without a usable profession the flags count as 0, which skips both costume steps and leaves
    // the plain equipment.
    const uint32_t flags = costumes ? CharCliGetDisplayFlags() : 0;
    if (flags & 0x10)
        if (const ItemCliData* costume = ItemCliGetData(ItemCliGetEquippedItem(inventory, 7, nullptr)))
        {
            // A set of 0 means that the item belongs to no known set; the equipment entries then
            // stand.
            const unsigned set = ConstCostumeFindBodySet(costume->fileId, 1);
            if (set)
            {
                // Pairs of look entry and costume part. Entry 2 is absent because the hat step
                // below is the one that replaces it.
                static const unsigned kParts[4][2] = {{0, 3}, {1, 1}, {3, 0}, {4, 2}};
                for (unsigned i = 0; i < 4; ++i)
                {
                    const unsigned slot = kParts[i][0], part = kParts[i][1];
                    data->compositeFileIds[slot] =
                        ConstCostumeGetBodyPart(set, part, profession) | ((uint32_t)costume->fileIdExt << 16);
                    data->compositeDyes[slot] = costume->dye;
                }
            }
        }
    if (flags & 0x40)
        if (const ItemCliData* hat = ItemCliGetData(ItemCliGetEquippedItem(inventory, 8, nullptr)))
        {
            const unsigned set = ConstCostumeFindHatSet(hat->fileId, 1);
            if (set)
            {
                data->compositeFileIds[2] = ConstCostumeGetHat(set, profession) | ((uint32_t)hat->fileIdExt << 16);
                data->compositeDyes[2] = hat->dye;
            }
        }
    const char16_t* name = CharCliPlayerGetCharName(MissionCliGetPlayerId());
    // Cleared before the copy, so a missing player name leaves an empty name and not the previous
    // one.
    memset(data->name, 0, sizeof(data->name));
    if (name)
        StrCopy(data->name, name, 20);
}

// Checks only the id range; a hero that is not in the pool still passes.
bool IHeroRequestValid(uint32_t hero, const char* what)
{
    if (hero >= CHAR_HEROES)
    {
        LogMsg(2, "%s (hero %u): hero id out of range", what, hero);
        return false;
    }
    return true;
}

void IHeroSend(std::initializer_list<uint32_t> words)
{
    // Holds at most eight words, message id first. Only the words given are sent: three words make
    // 12 bytes.
    uint32_t msg[8] = {};
    unsigned at = 0;
    for (uint32_t w : words)
        msg[at++] = w;
    CharCliSend(msg, at * 4);
}

// ---- Handlers ----

struct CharMsgHero
{
    // The words are read by position, and their meaning depends on the id: w[0] is a hero in 118
    // but an agent in 117.
    uint32_t id, w[12];
};

// Makes a pool hero active under an agent. The hero must already have been added by message 115 or
// 116; a repeated agent or a bad value is logged and changes nothing.
int ICharRecvHeroActivate(const void* msg, void*)
{
    const CharMsgHero* m = (const CharMsgHero*)msg;
    const uint32_t hero = m->w[0], agent = m->w[1], inventory = m->w[2], aiMode = m->w[3];
    bool found = false;
    auto at = IActiveAt(agent, &found);
    if (found)
    {
        LogMsg(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated", (int)hero,
               (int)agent, (int)inventory, (int)aiMode);
        return 1;
    }
    CharHeroData* data = IPoolFind(hero);
    if (!data || aiMode >= CHAR_AI_MODES || !agent || agent >= CHAR_AGENT_LIMIT)
    {
        LogMsg(2, "HeroActivate (hero %d, agent %d): Hero not in hero pool or values out of range", (int)hero,
               (int)agent);
        return 1;
    }
    // Links the pool entry to its agent; IHeroRemove sets it back to 0.
    data->agent = agent;
    const float inf = std::numeric_limits<float>::infinity();
    CharHero entry = {hero, agent, inventory, aiMode, {}, 0};
    // The point words hold float bits, so infinity is copied bit for bit and not converted. It
    // stands until message 102 supplies a point.
    memcpy(&entry.point[0], &inf, 4);
    memcpy(&entry.point[1], &inf, 4);
    // The insert returns a fresh iterator, needed because the old one may be stale; the broadcast
    // then points at the stored entry.
    at = IHeroTables().heroes.insert(at, entry);
    FrameBroadcastMsg(CHAR_MSG_HERO_ACTIVATED, (uintptr_t)&*at, 0);
    return 1;
}

// Serves messages 115 and 116, which share the leading fields. The first entry for a hero wins: a
// second one is logged and dropped, not merged.
int ICharRecvHeroAdd(const void* msg, void*)
{
    struct Rec
    {
        uint32_t id, hero, level, primary, secondary, value1, value2, value3, disabled;
        uint32_t mercenary, files[5], dyes[5];
        char16_t name[32];
    };
    const Rec* m = (const Rec*)msg;
    if (IPoolFind(m->hero))
    {
        LogMsg(2, "HeroDataAdd (hero %d, level %d): Hero already added", (int)m->hero, (int)m->level);
        return 1;
    }
    if (m->hero >= CHAR_HEROES)
    {
        LogMsg(2, "HeroDataAdd (hero %d, level %d): hero id out of range", (int)m->hero, (int)m->level);
        return 1;
    }
    CharHeroData data = {};
    data.hero = m->hero;
    data.level = m->level;
    data.primaryProfession = m->primary;
    data.secondaryProfession = m->secondary;
    data.value1 = m->value1;
    data.value2 = m->value2;
    data.value3 = m->value3;
    data.flags = m->disabled ? 1 : 0;
    // The mercenary fields are read only for message 116; for 115 they stay zero from the
    // initialiser.
    if (m->id == 116)
    {
        data.mercenary = m->mercenary;
        if (m->mercenary)
        {
            // The name is cut twice, to 31 characters by the field and then by the copy limit of
            // 20. It is taken only for a nonzero mercenary value, while files and dyes are copied
            // in either case.
            const std::u16string name = IName(m->name, 32);
            StrCopy(data.name, name.c_str(), 20);
        }
        memcpy(data.compositeFileIds, m->files, sizeof(data.compositeFileIds));
        memcpy(data.compositeDyes, m->dyes, sizeof(data.compositeDyes));
    }
    std::vector<CharHeroData>& pool = IHeroTables().heroPool;
    auto at = std::lower_bound(pool.begin(), pool.end(), m->hero,
                               [](const CharHeroData& h, uint32_t id) { return h.hero < id; });
    at = pool.insert(at, data);
    FrameBroadcastMsg(CHAR_MSG_HERO_ADDED, (uintptr_t)&*at, 0);
    return 1;
}

// Handles the messages made of plain words. An unknown hero or agent is logged and the state left
// alone, yet the result is still 1.
int ICharRecvHeroMisc(const void* msg, void*)
{
    const CharMsgHero* m = (const CharMsgHero*)msg;
    switch (m->id)
    {
    case 117:
    {
        bool found = false;
        auto at = IActiveAt(m->w[0], &found);
        if (!found)
        {
            LogMsg(2, "HeroDeactivate (agent %d): Hero not activated", (int)m->w[0]);
            break;
        }
        IHeroRemove(at);
        break;
    }
    case 118:
    case 119:
    {
        CharHeroData* data = IPoolFind(m->w[0]);
        if (!data)
        {
            LogMsg(2, m->id == 118 ? "HeroDisable (hero %d): Hero not in hero pool"
                                   : "HeroEnable (hero %d): Hero not in hero pool",
                   (int)m->w[0]);
            break;
        }
        // Touches bit 0 alone, so the other flag bits survive both messages.
        if (m->id == 118)
            data->flags |= 1;
        else
            data->flags &= ~1u;
        FrameBroadcastMsg(m->id == 118 ? CHAR_MSG_HERO_DISABLED : CHAR_MSG_HERO_ENABLED, (uintptr_t)data, 0);
        break;
    }
    case 121:
    {
        CharHeroData* data = IPoolFind(m->w[0]);
        if (!data)
        {
            LogMsg(2, "HeroValue (hero %d): Hero not in hero pool", (int)m->w[0]);
            break;
        }
        data->value2 = m->w[1];
        FrameBroadcastMsg(CHAR_MSG_HERO_VALUE, (uintptr_t)data, 0);
        break;
    }
    case 98:
    case 99:
    {
        const uint32_t agent = m->w[0], value = m->w[1];
        // Only the mode of message 98 has a range; the target of message 99 is stored as it comes.
        if (m->id == 98 && value >= CHAR_AI_MODES)
        {
            LogMsg(2, "Behaviour (agent %d, aiMode %d): mode out of range", (int)agent, (int)value);
            break;
        }
        // The agent is looked up among the heroes and then the pets, and whichever holds it is
        // updated. An agent in neither list is passed over without a log entry.
        bool found = false;
        auto at = IActiveAt(agent, &found);
        if (found)
        {
            (m->id == 98 ? at->aiMode : at->target) = value;
            FrameBroadcastMsg(m->id == 98 ? CHAR_MSG_HERO_AI_MODE : CHAR_MSG_HERO_TARGET, (uintptr_t)&*at, 0);
        }
        auto pet = IPetAt(agent, &found);
        if (found)
        {
            (m->id == 98 ? pet->pet.aiMode : pet->pet.target) = value;
            // Pets announce plain words, while the hero broadcast above passes a pointer to its
            // entry.
            IBroadcastWords(m->id == 98 ? CHAR_MSG_PET_AI_MODE : CHAR_MSG_PET_TARGET, {agent, value});
        }
        break;
    }
    case 102:
    {
        const uint32_t agent = m->w[0];
        bool found = false;
        auto at = IActiveAt(agent, &found);
        if (!found)
        {
            // The floats are decoded only for the log; the entry and the broadcast keep the raw
            // words.
            float x, y;
            memcpy(&x, &m->w[1], 4);
            memcpy(&y, &m->w[2], 4);
            LogMsg(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", (int)agent, (double)x,
                   (double)y);
            break;
        }
        at->point[0] = m->w[1];
        at->point[1] = m->w[2];
        at->point[2] = m->w[3];
        at->point[3] = 0;
        IBroadcastWords(CHAR_MSG_HERO_MOVE_TO, {agent, m->w[1], m->w[2], m->w[3], 0});
        break;
    }
    case 113:
    {
        std::vector<uint32_t>& list = IHeroTables().partySearchAgents;
        auto at = std::lower_bound(list.begin(), list.end(), m->w[0]);
        // An agent already listed is not inserted or announced again, which keeps the list free of
        // duplicates.
        if (at != list.end() && *at == m->w[0])
            break;
        list.insert(at, m->w[0]);
        IBroadcastWords(CHAR_MSG_PARTY_SEARCH_ADD, {m->w[0]});
        break;
    }
    case 156:
    {
        auto& morale = IHeroTables().morale;
        auto at = std::lower_bound(morale.begin(), morale.end(), m->w[0],
                                   [](const std::pair<uint32_t, uint32_t>& e, uint32_t a) { return e.first < a; });
        // The first value for an agent creates its record at the sorted position; later ones
        // overwrite it. Both are broadcast.
        if (at == morale.end() || at->first != m->w[0])
            at = morale.insert(at, {m->w[0], 0});
        at->second = m->w[1];
        IBroadcastWords(CHAR_MSG_MORALE, {m->w[0], m->w[1]});
        break;
    }
    default: break;
    }
    return 1;
}

// Adds (178), removes (179) or renames (180) a pet. Adding needs an agent that is not yet listed,
// the other two need one that is.
int ICharRecvPet(const void* msg, void*)
{
    struct Rec
    {
        uint32_t id, agent, owner;
        char16_t name[32];
        uint32_t value1, value2, aiMode;
    };
    struct Rename
    {
        uint32_t id, agent;
        char16_t name[32];
    };
    const uint32_t id = *(const uint32_t*)msg;
    // The agent is the second word in all three layouts, so the lookup can be done before the id
    // is examined.
    const uint32_t agent = ((const uint32_t*)msg)[1];
    bool found = false;
    auto at = IPetAt(agent, &found);
    if (id == 178)
    {
        const Rec* m = (const Rec*)msg;
        if (found)
        {
            LogMsg(2, "PetAdd (agent %d, aiMode %d): Pet already added", (int)agent, (int)m->aiMode);
            return 1;
        }
        if (m->aiMode >= CHAR_AI_MODES || agent >= CHAR_AGENT_LIMIT)
        {
            LogMsg(2, "PetAdd (agent %d, aiMode %d): values out of range", (int)agent, (int)m->aiMode);
            return 1;
        }
        // The name pointer starts as null because the string has not reached its final place;
        // IPetsRelink sets it after the insertion.
        CharPetRec rec = {{agent, m->owner, nullptr, m->value1, m->value2, m->aiMode, 0}, IName(m->name, 32)};
        IHeroTables().pets.insert(at, std::move(rec));
        IPetsRelink();
        IBroadcastWords(CHAR_MSG_PET_ADDED, {agent, m->aiMode});
    }
    else if (id == 179)
    {
        if (!found)
        {
            LogMsg(2, "PetRemove (agent %d): Pet not added", (int)agent);
            return 1;
        }
        IPetRemove(at);
    }
    else
    {
        if (!found)
        {
            LogMsg(2, "PetRename (agent %d): Pet data not reported", (int)agent);
            return 1;
        }
        at->name = IName(((const Rename*)msg)->name, 32);
        // Assigning the string can move its characters, so this pointer is renewed. No record
        // moves, so the other pets need no relinking.
        at->pet.name = at->name.c_str();
        FrameBroadcastMsg(CHAR_MSG_PET_RENAMED, agent, 0);
    }
    return 1;
}

// Several ids share a handler, which tells them apart by the id in the message; a new case there
// also needs a row here.
const CharRecvHandler s_charHeroRows[] = {
    {98, ICharRecvHeroMisc},  {99, ICharRecvHeroMisc},      {102, ICharRecvHeroMisc}, {113, ICharRecvHeroMisc},
    {114, ICharRecvHeroActivate}, {115, ICharRecvHeroAdd}, {116, ICharRecvHeroAdd},  {117, ICharRecvHeroMisc},
    {118, ICharRecvHeroMisc}, {119, ICharRecvHeroMisc},     {121, ICharRecvHeroMisc}, {156, ICharRecvHeroMisc},
    {178, ICharRecvPet},      {179, ICharRecvPet},          {180, ICharRecvPet},
};
} // namespace

const CharRecvHandlers g_charHeroHandlers = {s_charHeroRows, sizeof(s_charHeroRows) / sizeof(s_charHeroRows[0])};

// Does nothing for an agent that is neither hero nor pet, so it can be called for any released
// agent. The hero's pool entry remains, with its agent set to 0.
void CharCliHeroRelease(uint32_t agent)
{
    bool found = false;
    auto at = IActiveAt(agent, &found);
    if (found)
        IHeroRemove(at);
    auto pet = IPetAt(agent, &found);
    if (found)
        IPetRemove(pet);
}

void CharCliHeroSetLevel(uint32_t agent, uint32_t level)
{
    bool found = false;
    auto at = IActiveAt(agent, &found);
    if (!found)
        return;
    // The level belongs to the pool entry, so it outlasts the activation. The change is not
    // broadcast.
    if (CharHeroData* data = IPoolFind(at->hero))
        data->level = level;
}

void CharCliPartySearchForget(uint32_t agent)
{
    std::vector<uint32_t>& list = IHeroTables().partySearchAgents;
    auto at = std::lower_bound(list.begin(), list.end(), agent);
    if (at == list.end() || *at != agent)
        return;
    list.erase(at);
    // Sent only if the agent was listed, so receivers see no removal without an entry.
    IBroadcastWords(CHAR_MSG_PARTY_SEARCH_REMOVE, {agent});
}

// Start the cursor at 0 and call until null. The cursor is a plain index: removing an entry during
// the walk shifts the later ones down, and one can be skipped.
const CharHero* CharCliHeroEnum(unsigned* cursor)
{
    const std::vector<CharHero>& heroes = IHeroTables().heroes;
    return *cursor < heroes.size() ? &heroes[(*cursor)++] : nullptr;
}

// Walks the pool in order of hero id, whether or not the heroes are active; same cursor rules as
// CharCliHeroEnum.
const CharHeroData* CharCliHeroDataEnum(unsigned* cursor)
{
    const std::vector<CharHeroData>& pool = IHeroTables().heroPool;
    return *cursor < pool.size() ? &pool[(*cursor)++] : nullptr;
}

unsigned CharCliHeroCount()
{
    return (unsigned)IHeroTables().heroes.size();
}

unsigned CharCliHeroDataCount()
{
    return (unsigned)IHeroTables().heroPool.size();
}

// Null for a hero outside the pool. The pointer leads into the pool, so it should not be kept
// across a message that adds a hero.
const CharHeroData* CharCliHeroDataFind(uint32_t hero)
{
    return IPoolFind(hero);
}

const CharHero* CharCliHeroFindByAgent(uint32_t agent)
{
    bool found = false;
    auto at = IActiveAt(agent, &found);
    return found ? &*at : nullptr;
}

// A hero that is not in the pool gives 0, the same answer as an enabled one.
uint32_t CharCliHeroIsDisabled(uint32_t hero)
{
    const CharHeroData* data = IPoolFind(hero);
    return data ? data->flags & 1 : 0;
}

// Returns 0 at the end of the list.
uint32_t CharCliPartySearchEnum(unsigned* cursor)
{
    const std::vector<uint32_t>& list = IHeroTables().partySearchAgents;
    return *cursor < list.size() ? list[(*cursor)++] : 0;
}

// Only sends the request; the stored mode changes when message 98 arrives.
void CharCliHeroSetAiMode(uint32_t agent, uint32_t mode)
{
    ASSERT_TEXT(mode < CHAR_AI_MODES, "mode < CHAR_AI_MODES");
    IHeroSend({21, agent, mode});
}

// As with the mode, the stored target waits for message 99.
void CharCliHeroSetTarget(uint32_t agent, uint32_t target)
{
    IHeroSend({22, agent, target});
}

void CharCliSendMsg23(uint32_t agent)
{
    IHeroSend({23, agent});
}

// Sent only on an outpost map; elsewhere the call does nothing and logs nothing.
void CharCliHeroAdd(uint32_t hero)
{
    if (IHeroRequestValid(hero, "HeroAdd") && MissionCliGetMap() == MISSION_MAP_OUTPOST)
        IHeroSend({30, hero});
}

void CharCliHeroRemove(uint32_t hero)
{
    // CHAR_HEROES asks for every hero of the player.
    if ((hero == CHAR_HEROES || IHeroRequestValid(hero, "HeroRemove")) && MissionCliGetMap() == MISSION_MAP_OUTPOST)
        IHeroSend({31, hero});
}

void CharCliSetCompositeSummaryProc(CharCliCompositeSummaryProc proc)
{
    s_compositeSummary = proc;
}

void CharCliHeroMercenarySet(uint32_t hero, uint32_t chatter)
{
    if (!IHeroRequestValid(hero, "HeroMercenarySet"))
        return;
    // Without a registered procedure the value is 0, and the look is cleared instead of being
    // copied from the player.
    IMercenaryLook(hero, s_compositeSummary ? s_compositeSummary() : 0);
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
        IHeroSend({31, hero});
    // The chatter is sent one higher because 0 is what CharCliHeroMercenaryClear sends: chatter 0
    // goes out as 1. Unlike message 31 before it, this one is sent on every map.
    IHeroSend({86, hero, chatter + 1});
}

// Marks the hero disabled and clears its look at once, without waiting for an answer, then sends
// the same two messages as the set call.
void CharCliHeroMercenaryClear(uint32_t hero)
{
    if (!IHeroRequestValid(hero, "HeroMercenaryClear"))
        return;
    if (CharHeroData* data = IPoolFind(hero))
    {
        data->flags |= 1;
        FrameBroadcastMsg(CHAR_MSG_HERO_DISABLED, (uintptr_t)data, 0);
    }
    IMercenaryLook(hero, 0);
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
        IHeroSend({31, hero});
    IHeroSend({86, hero, 0});
}

void CharCliSendMsg83(uint32_t value)
{
    // Sends nothing when no character is controlled or when it is dead.
    CCharacter* c = (CCharacter*)CharCliGetContext()->playerControlledChar;
    if (c && c->IsAlive())
        IHeroSend({83, value});
}

// Yields agent ids in ascending order, and 0 at the end.
uint32_t CharCliPetEnum(unsigned* cursor)
{
    const std::vector<CharPetRec>& pets = IHeroTables().pets;
    return *cursor < pets.size() ? pets[(*cursor)++].pet.agent : 0;
}

// The record is copied but its name still points into the pet table, so the caller must use or
// copy the name before the pets change. On failure, out is left untouched.
int CharCliPetFind(uint32_t agent, CharPet* out)
{
    bool found = false;
    auto at = IPetAt(agent, &found);
    if (!found)
        return 0;
    *out = at->pet;
    return 1;
}

const uint32_t* CharCliMinionGetClassData(uint32_t agent)
{
    const uint32_t classId = CharCliAgentGetDisplayClass(agent);
    // Only monster classes have this data. Removing the base bits leaves the index into the
    // monster table.
    if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        return nullptr;
    return CharCliMonsterGetClassData(classId & ~CHAR_CLASS_BASE_MASK);
}

namespace
{
// The agent's morale record, or `none`.
uint32_t IMoraleOr(uint32_t agent, uint32_t none)
{
    // The binary search relies on message 156 inserting each new agent at its sorted position.
    const auto& morale = IHeroTables().morale;
    auto at = std::lower_bound(morale.begin(), morale.end(), agent,
                               [](const std::pair<uint32_t, uint32_t>& e, uint32_t a) { return e.first < a; });
    return at != morale.end() && at->first == agent ? at->second : none;
}
} // namespace

// An agent without a record reads 0 here but 100 in CharCliAgentGetMorale, so only this call lets
// the caller notice a missing record.
uint32_t CharCliMoraleGet(uint32_t agent)
{
    return IMoraleOr(agent, 0);
}

uint32_t CharCliAgentGetMorale(uint32_t agent)
{
    return IMoraleOr(agent, 100);
}
