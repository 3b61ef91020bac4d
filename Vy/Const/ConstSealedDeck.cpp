/*
 * Rebuilds sealed decks from a seed, so that equal inputs give equal decks. A master generator
 * turns the seed into one regular and one elite sub-seed per profession, and IDraw runs each draw
 * from its own sub-seed. Generate collects the drawn skills, while Contains replays the same draw
 * and stops at a match. The results depend on the order of the tables and of the random calls, so
 * changing either changes existing decks.
 */
#include "Vy/Const/ConstSealedDeck.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Random.h"
#include "Vy/Const/ConstLocal.h"

namespace
{

constexpr unsigned DECK_PROFESSIONS = CHAR_PROFESSIONS - 1;
constexpr unsigned DECK_SUB_SEEDS = 2 * DECK_PROFESSIONS;
constexpr unsigned DECK_POOL_MAX = 256;

// The 20 sub-seeds of a deck seed: regular draws of the professions in drawing order, then their
// elite draws.
void ISubSeeds(uint32_t seed, uint32_t subSeeds[DECK_SUB_SEEDS])
{
    // The whole sequence is generated even when one profession is wanted, because a sub-seed's
    // value depends on its place in the sequence.
    RandomGen master;
    RandomGenSeed(&master, seed);
    for (unsigned i = 0; i < DECK_SUB_SEEDS; ++i)
        subSeeds[i] = RandomGenUnsigned(&master);
}

// Draws as the servers do; `pick` is called with each drawn skill and ends the draw by returning
// true.
template <typename Pick>
bool IDraw(const ConstIdList& a, const ConstIdList& b, const ConstIdList& c, uint32_t seed,
           unsigned n, Pick pick)
{
    RandomGen gen;
    RandomGenSeed(&gen, seed);
    uint32_t pool[DECK_POOL_MAX];
    unsigned poolCount = 0;
    unsigned picks = 0;
    for (const ConstIdList* oneOf : {&b, &c})
    {
        // An empty list must use up no random number, and the test also prevents a modulo by zero.
        if (!oneOf->count)
            continue;
        const unsigned k = RandomGenUnsigned(&gen) % oneOf->count;
        if (pick(oneOf->ids[k]))
            return true;
        ++picks;
        for (unsigned i = 0; i < oneOf->count; ++i)
        {
            if (i != k)
                pool[poolCount++] = oneOf->ids[i];
        }
    }
    ASSERT(poolCount + a.count <= DECK_POOL_MAX);
    for (unsigned i = 0; i < a.count; ++i)
        pool[poolCount++] = a.ids[i];
    // Unsigned on purpose, as on the servers: fewer wanted than the one-of picks draws the whole
    // pool.
    unsigned remaining = n - picks;
    while (remaining && poolCount)
    {
        const unsigned k = RandomGenUnsigned(&gen) % poolCount;
        const uint32_t skill = pool[k];
        // Closing the gap keeps the pool in order. Moving the last entry into the hole would be
        // quicker but would make later indices pick other skills.
        for (unsigned i = k + 1; i < poolCount; ++i)
            pool[i - 1] = pool[i];
        --poolCount;
        --remaining;
        if (pick(skill))
            return true;
    }
    return false;
}

unsigned IFixedCount(const ConstSealedDeckLists& lists)
{
    unsigned count = 0;
    // The comparison adds 1 for each slot in use and 0 for one holding SKILLS.
    for (uint32_t skill : lists.fixed)
        count += skill != SKILLS;
    return count;
}

// Position of the profession in the drawing order.
unsigned IDeckIndex(unsigned profession)
{
    for (unsigned i = 0; i < DECK_PROFESSIONS; ++i)
    {
        if (g_constSealedDeck[i].profession == profession)
            return i;
    }
    ASSERT_FAIL("profession");
}

} // namespace

// Adds to out without clearing it; seed 0 adds nothing. For each chosen profession the order is
// fixed, regular, then elite skills.
void ConstSealedDeckGenerate(TArray<uint32_t>* out, uint32_t seed, unsigned size,
                             unsigned profession, bool noElite)
{
    if (!seed)
        return;
    ASSERT(profession <= CONST_SEALED_DECK_ALL);
    uint32_t subSeeds[DECK_SUB_SEEDS];
    ISubSeeds(seed, subSeeds);
    const ConstIdList none = {0, nullptr};
    auto append = [out](uint32_t skill)
    {
        out->Add(skill);
        return false;
    };
    for (unsigned i = 0; i < DECK_PROFESSIONS; ++i)
    {
        const ConstSealedDeckLists& lists = g_constSealedDeck[i];
        // Skipped rows still advance i, so a profession gets the same sub-seeds alone as in a full
        // run.
        if (profession != CONST_SEALED_DECK_ALL && profession != lists.profession)
            continue;
        // A size of 10 gives 10 / 4 = 2 elite and 8 regular; the standard size takes its split
        // from the table instead.
        unsigned elite = size / 4;
        unsigned regular = size - elite;
        if (size == CONST_SEALED_DECK_SIZE)
        {
            elite = lists.elite;
            regular = lists.regular;
        }
        for (uint32_t skill : lists.fixed)
        {
            if (skill != SKILLS)
                out->Add(skill);
        }
        IDraw(lists.a, lists.b, lists.c, subSeeds[i], regular - IFixedCount(lists), append);
        // Leaving out the elite draw makes the deck smaller; no regular skills replace it.
        if (!noElite)
            IDraw(lists.e, none, none, subSeeds[DECK_PROFESSIONS + i], elite, append);
    }
    if (profession == 0 || profession == CONST_SEALED_DECK_ALL)
    {
        for (uint32_t skill : g_constSealedDeckCommon)
            out->Add(skill);
    }
}

// Answers for decks of the standard size only, since the counts come from the table. Seed 0 means
// no restriction, so every skill counts as contained.
int ConstSealedDeckContains(uint32_t skill, uint32_t seed, unsigned profession, bool elite)
{
    if (!seed)
        return 1;
    ASSERT(profession < CHAR_PROFESSIONS);
    // Profession 0 owns just the common skills and is answered before IDeckIndex, which looks for
    // a profession's own row.
    if (!profession)
    {
        for (uint32_t common : g_constSealedDeckCommon)
        {
            if (common == skill)
                return 1;
        }
        return 0;
    }
    uint32_t subSeeds[DECK_SUB_SEEDS];
    ISubSeeds(seed, subSeeds);
    const unsigned i = IDeckIndex(profession);
    const ConstSealedDeckLists& lists = g_constSealedDeck[i];
    auto found = [skill](uint32_t drawn) { return drawn == skill; };
    if (elite)
    {
        const ConstIdList none = {0, nullptr};
        return IDraw(lists.e, none, none, subSeeds[DECK_PROFESSIONS + i], lists.elite, found);
    }
    if (IDraw(lists.a, lists.b, lists.c, subSeeds[i], lists.regular - IFixedCount(lists), found))
        return 1;
    // Fixed skills are never reported by the draw, so they need their own test.
    for (uint32_t fixed : lists.fixed)
    {
        if (fixed != SKILLS && fixed == skill)
            return 1;
    }
    return 0;
}

int ConstSealedDeckIsDeckMission(unsigned mission)
{
    // Mission 796 stands apart; the range 823 to 836 includes both ends.
    return mission == 796 || (mission >= 823 && mission <= 836);
}

int ConstSealedDeckIsUnrestrictedMission(unsigned mission)
{
    return mission >= 721 && mission <= 725;
}
