/*
 * Keeps two linked views of the player's hero commanders in the interface context: the slot array,
 * holding a hero agent per window slot, and the record vector, sorted by agent for binary search.
 * Adding or removing a hero changes both together. Roster indices count the player's own heroes,
 * read from the party through the replaceable world table; syncing drops departed heroes, adds new
 * ones and renumbers the rest, while removing one hero closes the gap it leaves. Record pointers
 * point into the vector, so an insertion or erasure makes them stale.
 */
#include "Vy/Ui/GameView/GmHeroCommander.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Pref/Pref.h"

#include <algorithm>

namespace
{

unsigned ICmdHeroCount()
{
    return PartyCliGetHeroCount(0);
}

bool ICmdHero(unsigned index, uint32_t* agent, uint32_t* owner)
{
    const PartyHero* hero = PartyCliGetHero(0, index);
    if (!hero)
        return false;
    *agent = hero->agentId;
    *owner = hero->ownerPlayerId;
    return true;
}

bool ICmdWindowIsOpen(unsigned pref)
{
    return PrefWindowIsOpen(pref) != 0;
}

void ICmdBroadcast(uint32_t msg, uintptr_t wparam)
{
    FrameBroadcastMsg(msg, wparam, 0);
}

const GmHeroCommanderWorld s_realCmdWorld = {ICmdHeroCount, ICmdHero, MissionCliGetPlayerId, ICmdWindowIsOpen,
                                             ICmdBroadcast};
const GmHeroCommanderWorld* s_cmdWorld = &s_realCmdWorld;

// Gives the first record whose agent is not less than heroAgent, which may be another hero's or
// the end: a lookup must compare the agent, an insertion uses the position as it is.
std::vector<GmCommanderRecord>::iterator ICmdLowerBound(GmContext* context, uint32_t heroAgent)
{
    return std::lower_bound(context->commanders.begin(), context->commanders.end(), heroAgent,
                            [](const GmCommanderRecord& r, uint32_t agent) { return r.heroAgent < agent; });
}

// The player's heroes in party order, at most seven.
unsigned ICmdPlayerHeroes(uint32_t heroes[GM_COMMANDER_SLOTS])
{
    const GmHeroCommanderWorld& world = *s_cmdWorld;
    const uint32_t player = world.playerId();
    unsigned kept = 0;
    const unsigned count = world.heroCount();
    for (unsigned i = 0; i < count; ++i)
    {
        uint32_t agent = 0, owner = 0;
        // Agent 0 is skipped because 0 marks a free slot.
        if (!world.hero(i, &agent, &owner) || owner != player || !agent)
            continue;
        // Tested after the filter, so other players' heroes don't count and exactly seven of the
        // player's pass without a log line.
        if (kept == GM_COMMANDER_SLOTS)
        {
            LogMsg(LOG_ERROR, "Hero commanders: the party lists more than %u heroes of the player; the first %u are kept",
                   GM_COMMANDER_SLOTS, GM_COMMANDER_SLOTS);
            break;
        }
        heroes[kept++] = agent;
    }
    return kept;
}

} // namespace

const GmHeroCommanderWorld& GmHeroCommanderWorldGet()
{
    return *s_cmdWorld;
}

void GmHeroCommanderWorldSetForTests(const GmHeroCommanderWorld* world)
{
    s_cmdWorld = world ? world : &s_realCmdWorld;
}

unsigned GmHeroCommanderSlotPref(unsigned slot)
{
    ASSERT_TEXT(slot < GM_COMMANDER_SLOTS, "slot < arrsize(context->heroCommanderSlot)");
    return slot <= 2 ? 54 + slot : 94 + slot;
}

GmCommanderRecord* GmHeroCommanderFind(uint32_t heroAgent)
{
    GmContext* context = GmContextGet();
    const auto at = ICmdLowerBound(context, heroAgent);
    return at != context->commanders.end() && at->heroAgent == heroAgent ? &*at : nullptr;
}

GmCommanderRecord* GmHeroCommanderGetBySlot(unsigned slot)
{
    if (slot >= GM_COMMANDER_SLOTS)
        return nullptr;
    const uint32_t agent = GmContextGet()->heroCommanderSlot[slot];
    return agent ? GmHeroCommanderFind(agent) : nullptr;
}

GmCommanderRecord* GmHeroCommanderAlloc(uint32_t heroAgent)
{
    if (GmCommanderRecord* record = GmHeroCommanderFind(heroAgent))
        return record;
    GmContext* context = GmContextGet();
    unsigned slotIndex = 0;
    while (slotIndex < GM_COMMANDER_SLOTS && context->heroCommanderSlot[slotIndex])
        ++slotIndex;
    ASSERT_TEXT(slotIndex < GM_COMMANDER_SLOTS, "slotIndex < arrsize(context->heroCommanderSlot)");
    context->heroCommanderSlot[slotIndex] = heroAgent;
    // Inserting at the lower bound keeps the vector sorted, which the binary search relies on.
    const auto at = context->commanders.insert(ICmdLowerBound(context, heroAgent),
                                               GmCommanderRecord{-1, slotIndex, heroAgent});
    return &*at;
}

GmCommanderRecord* GmHeroCommanderOpen(uint32_t heroAgent)
{
    uint32_t heroes[GM_COMMANDER_SLOTS];
    const unsigned count = ICmdPlayerHeroes(heroes);
    unsigned rosterIndex = 0;
    while (rosterIndex < count && heroes[rosterIndex] != heroAgent)
        ++rosterIndex;
    if (rosterIndex == count)
    {
        // The window asks for a hero the party no longer lists (the server changed the party).
        LogMsg(LOG_ERROR, "Hero commanders: hero %u is not one of the player's heroes in the party", heroAgent);
        return nullptr;
    }
    GmCommanderRecord* record = GmHeroCommanderAlloc(heroAgent);
    record->rosterIndex = (int32_t)rosterIndex;
    return record;
}

GmCommanderRecord* GmHeroCommanderEnum(unsigned* cursor)
{
    ASSERT_TEXT(cursor, "enumIndex");
    // Start with *cursor at 0. It advances before the record is returned, so the next call resumes
    // one slot further: with slots 0 and 2 used, the calls give slot 0, slot 2, then null with the
    // cursor at 7.
    while (*cursor < GM_COMMANDER_SLOTS)
        if (GmCommanderRecord* record = GmHeroCommanderGetBySlot((*cursor)++))
            return record;
    return nullptr;
}

void GmHeroCommanderSync()
{
    uint32_t heroes[GM_COMMANDER_SLOTS];
    const unsigned count = ICmdPlayerHeroes(heroes);
    GmContext* context = GmContextGet();
    // Departed heroes go first so that their slots are free for the newcomers below; with seven
    // slots full and one hero replaced, the allocation would otherwise assert. Walking backwards
    // keeps an erase from shifting records not yet visited.
    for (size_t i = context->commanders.size(); i-- > 0;)
    {
        const GmCommanderRecord record = context->commanders[i];
        if (std::find(heroes, heroes + count, record.heroAgent) != heroes + count)
            continue;
        context->heroCommanderSlot[record.slot] = 0;
        context->commanders.erase(context->commanders.begin() + (ptrdiff_t)i);
    }
    for (unsigned i = 0; i < count; ++i)
    {
        GmCommanderRecord* record = GmHeroCommanderAlloc(heroes[i]);
        record->rosterIndex = (int32_t)i;
        // The record is not touched after the broadcast, since a receiver may change the vector.
        if (s_cmdWorld->windowIsOpen(GmHeroCommanderSlotPref(record->slot)))
            s_cmdWorld->broadcast(UI_MSG_OPEN_HERO_COMMANDER, heroes[i]);
    }
}

void GmHeroCommanderRemove(uint32_t heroAgent)
{
    GmContext* context = GmContextGet();
    const auto at = ICmdLowerBound(context, heroAgent);
    if (at == context->commanders.end() || at->heroAgent != heroAgent)
        return;
    // Read before the erase, which invalidates the iterator.
    const int32_t removedIndex = at->rosterIndex;
    context->heroCommanderSlot[at->slot] = 0;
    context->commanders.erase(at);
    // A hero whose roster index was never known held no place in the roster: the others keep
    // theirs. Collect first: a receiver of the broadcast may change the records.
    std::vector<uint32_t> changed;
    for (GmCommanderRecord& record : context->commanders)
        if (removedIndex >= 0 && record.rosterIndex > removedIndex)
        {
            // With index 2 removed, 0 and 1 stay, 3 becomes 2 and 4 becomes 3; a record still at
            // -1 is never greater and stays.
            --record.rosterIndex;
            changed.push_back(record.heroAgent);
        }
    for (const uint32_t agent : changed)
        s_cmdWorld->broadcast(UI_MSG_HERO_ROSTER_INDEX_CHANGED, agent);
}
