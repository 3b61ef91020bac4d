// The build windows' world (the clients' queries and requests, replaceable by tests) and the rules
// that decide the profession rows and the deck.
#include "Vy/Ui/Deck/Deck.h"

#include "Base/Rtl/Log.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstSealedDeck.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/GameView/GmContext.h"

#include <algorithm>

namespace
{

// Answers what the build windows may show for an agent. The rules reach the game through the
// DeckWorld table that s_world points to, apart from the constant skill data, which they read
// directly. DeckAgentShowable is the gate: both the profession rows and the deck come back empty
// when it refuses. DeckSkills then takes its skills from one of four sources, and the sealed,
// owned and unlocked ones pass through DeckSubstitute on the way out.
constexpr uint32_t ALL_PROFESSIONS = 2047;
constexpr uint32_t SKILL_FLAG_NOT_SECONDARY = 0x4, SKILL_FLAG_KEEP_VERSION = 0x400000, SKILL_FLAGS_NOT_HEROES = 0x2080000;
constexpr uint32_t MISSION_FLAG_ALTERNATES = 0x40000, MISSION_TYPE_ALTERNATES = 4;
constexpr size_t SEALED_ALL_PROFESSIONS_MAX = 1000;
constexpr unsigned CHAT_CHANNEL_NOTICE = 10;
constexpr unsigned HERO_SLOTS = 7;

// Restarts the enumeration on every call, so an index follows the current hero order and may mean
// another hero once the list changes. Null when the index is past the last hero.
const CharHero* IHero(unsigned index)
{
    unsigned cursor = 0, at = 0;
    for (const CharHero* hero = CharCliHeroEnum(&cursor); hero; hero = CharCliHeroEnum(&cursor), ++at)
        if (at == index)
            return hero;
    return nullptr;
}

// The entries are matched to DeckWorld's members by position, so a member added or moved there
// needs the same change here.
const DeckWorld s_clients = {
    CharCliAgentGetControlled,
    [](uint32_t agent)
    {
        // Zero means no agent; without this test it would match a hero whose agent field is still
        // 0.
        if (!agent)
            return -1;
        for (unsigned i = 0; i < HERO_SLOTS; ++i)
            if (const CharHero* hero = IHero(i); hero && hero->agent == agent)
                return (int)i;
        return -1;
    },
    [](unsigned index) -> uint32_t
    {
        // The slot limit comes first, so index 7 and above give 0 even if the enumeration has more
        // heroes.
        const CharHero* hero = index < HERO_SLOTS ? IHero(index) : nullptr;
        return hero ? hero->agent : 0;
    },
    [](uint32_t agent)
    {
        const CharHero* hero = CharCliHeroFindByAgent(agent);
        const CharHeroData* data = hero ? CharCliHeroDataFind(hero->hero) : nullptr;
        // An agent that is no hero, or a hero without data, answers false.
        return data && (data->flags & 1) != 0;
    },
    CharCliAgentGetProfession,
    CharCliAgentGetSecondaryProfession,
    CharCliAgentGetSecondaryProfessionBits,
    CharCliAgentGetName,
    CharCliAttribGetPointsAvail,
    CharCliAttribGetPointsTotal,
    CharCliSendMsg65,
    MissionCliGetMap,
    MissionCliGetMission,
    MissionCliGetMissionFlags,
    MissionCliGetMissionType,
    [] { return MissionCliIsChapter5Mission() != 0; },
    [](uint32_t* cursor, uint32_t* skill, uint32_t* copies) { return CharCliSkillEnumOwned(cursor, skill, copies) != 0; },
    []() -> const std::vector<uint32_t>*
    {
        const std::vector<uint32_t>* bits = nullptr;
        AccountCliGetUnlockedSkills(&bits);
        return bits;
    },
    [](uint32_t agent, unsigned key)
    {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotKeyState(agent, key, &skill, &copy);
        return skill;
    },
    [](std::vector<uint32_t>* out, uint32_t seed, uint32_t size)
    {
        // The generator fills a TArray, so the result is copied into the caller's vector,
        // replacing what that held.
        TArray<uint32_t> deck;
        ConstSealedDeckGenerate(&deck, seed, size, CONST_SEALED_DECK_ALL, false);
        out->assign(deck.Ptr(), deck.Ptr() + deck.Count());
    },
    [](uint32_t mission) { return ConstSealedDeckIsDeckMission(mission) != 0; },
    PrefGetFlag,
    PrefSetFlag,
    PrefGetValue,
    [](unsigned entry) -> uint32_t*
    {
        // Null without a game context or for an entry past the array, so callers must test the
        // pointer before using it.
        return GmContextExists() && entry < GM_DECK_BUILDER_ENTRIES ? &GmContextGet()->deckBuilder[entry] : nullptr;
    },
    [](const uint16_t* coded) { CommCliPostCodedMessage(CHAT_CHANNEL_NOTICE, coded); },
};

const DeckWorld* s_world = &s_clients;

// Each word holds 32 bits: index 70 is bit 6 of word 2. An index past the end of the vector reads
// as not set.
bool IBit(const std::vector<uint32_t>& bits, uint32_t index)
{
    return index / 32 < bits.size() && ((bits[index / 32] >> (index % 32)) & 1);
}

} // namespace

const DeckWorld& DeckWorldGet()
{
    return *s_world;
}

// Keeps the pointer, not a copy, so the table must outlive its use. Null puts the clients' table
// back.
void DeckSetWorldForTests(const DeckWorld* world)
{
    s_world = world ? world : &s_clients;
}

bool DeckAgentShowable(uint32_t agent)
{
    const DeckWorld& w = DeckWorldGet();
    if (!agent || (agent != w.controlled() && w.heroIndex(agent) < 0))
        return false;
    const uint32_t primary = w.primary(agent), secondary = w.secondary(agent);
    // Both professions must be in range and differ, which also refuses an agent whose two
    // professions are both 0.
    return primary < CHAR_PROFESSION_COUNT && secondary < CHAR_PROFESSION_COUNT && primary != secondary;
}

std::vector<uint32_t> DeckProfessionRows(uint32_t agent)
{
    std::vector<uint32_t> rows;
    if (!DeckAgentShowable(agent))
        return rows;
    const DeckWorld& w = DeckWorldGet();
    const uint32_t primary = w.primary(agent), secondary = w.secondary(agent);
    // 2047 has bits 0 to 10 set, so a hero is offered every profession those bits cover, while the
    // player's character gets its own secondary bits.
    const uint32_t allowed = w.heroIndex(agent) >= 0 ? ALL_PROFESSIONS : w.secondaryBits(agent);
    // The current secondary is listed even if its bit is clear, and 0 is listed just when it is
    // the current secondary. With primary 1, secondary 0 and bits 2 and 3 allowed, the rows are 0,
    // 2, 3.
    for (uint32_t p = 0; p < CHAR_PROFESSION_COUNT; ++p)
        if (p == secondary || (p != 0 && p != primary && ((allowed >> p) & 1)))
            rows.push_back(p);
    return rows;
}

bool DeckProfessionListEnabled(size_t rows, uint32_t map)
{
    // A single row leaves nothing to choose, and a nonzero map locks the list.
    return map == 0 && rows > 1;
}

uint32_t DeckSubstitute(uint32_t skill)
{
    const DeckWorld& w = DeckWorldGet();
    // Either the mission flag or the mission type is enough to switch to the counterparts.
    if (!(w.missionFlags() & MISSION_FLAG_ALTERNATES) && w.missionType() != MISSION_TYPE_ALTERNATES)
        return skill;
    const ConstSkillData* data = ConstSkillGetData(skill);
    // The range test on counterpart keeps an id outside the skill table from reaching the deck;
    // such a skill stays as it is.
    if (!data || data->counterpart >= SKILLS || (data->flags & SKILL_FLAG_KEEP_VERSION))
        return skill;
    return data->counterpart;
}

// The order of the cases matters: the chapter 5 test outranks the rest, a sealed seed outranks the
// owned skills, and heroes fall through to the unlocked ones. Repeated ids are kept, since each
// entry stands for one copy.
std::vector<uint32_t> DeckSkills(uint32_t agent, const DeckSealed& sealed)
{
    std::vector<uint32_t> deck;
    const DeckWorld& w = DeckWorldGet();
    if (!DeckAgentShowable(agent))
        return deck;
    if (w.chapter5())
    {
        // Counts down from the last key to key 0; the test comes before the decrement, so the
        // unsigned counter stops without wrapping in the body. Empty keys are left out.
        for (unsigned key = CHAR_SKILL_HOTKEYS; key-- > 0;)
            if (const uint32_t skill = w.hotKeySkill(agent, key))
                deck.push_back(skill);
        return deck;
    }
    const uint32_t primary = w.primary(agent), secondary = w.secondary(agent);
    if (agent == w.controlled() && sealed.seed)
    {
        std::vector<uint32_t> drawn;
        w.sealedDeck(&drawn, sealed.seed, sealed.size);
        // A draw of exactly 1000 still opens all professions; at 1001 the profession filter below
        // applies even though the flag is set.
        const bool anyProfession = sealed.allProfessions && drawn.size() <= SEALED_ALL_PROFESSIONS_MAX;
        for (const uint32_t skill : drawn)
        {
            const ConstSkillData* data = skill ? ConstSkillGetData(skill) : nullptr;
            if (!data)
                continue;
            const uint32_t p = data->profession;
            // The filter looks at the drawn skill's own data and substitutes afterwards, so the
            // counterpart's profession plays no part.
            if (anyProfession || p == 0 || p == primary || (p == secondary && !(data->flags & SKILL_FLAG_NOT_SECONDARY)))
                deck.push_back(DeckSubstitute(skill));
        }
    }
    else if (agent == w.controlled())
    {
        uint32_t cursor = 0, skill = 0, copies = 0;
        while (w.ownedEnum(&cursor, &skill, &copies))
        {
            // Checked before the insert below, so a bad count can't grow the deck without limit.
            // The entry is logged and skipped, and the enumeration goes on.
            if (!skill || skill >= SKILLS || copies > CHAR_SKILL_COPIES_MAX)
            {
                LogMsg(LOG_ERROR, "DeckBuilder: owned skill %u in %u copies is past the table", skill, copies);
                continue;
            }
            // Three copies of a skill become three equal entries.
            deck.insert(deck.end(), copies, DeckSubstitute(skill));
        }
    }
    else
    {
        const std::vector<uint32_t>* unlocked = w.unlocked();
        if (!unlocked)
        {
            LogMsg(LOG_ERROR, "DeckBuilder: no unlocked skills known");
            return deck;
        }
        // Starts at 1 because 0 stands for no skill. A short bit vector is fine: the ids past its
        // end count as locked.
        for (uint32_t skill = 1; skill < SKILLS; ++skill)
        {
            if (!IBit(*unlocked, skill))
                continue;
            const ConstSkillData* data = ConstSkillGetData(skill);
            if (data && (data->profession == 0 || data->profession == primary || data->profession == secondary) &&
                data->title == CHAR_TITLES && !(data->flags & SKILL_FLAGS_NOT_HEROES))
                deck.push_back(DeckSubstitute(skill));
        }
    }
    return deck;
}
