// Hero commander slots: which of the seven commander windows each of the player's heroes uses,
// and its place in the player's hero roster (the order of the player's own heroes in the party).
// The records and slots live in the game interface context (GmContext.h), so they survive the
// windows and map changes. The game view syncs them when the party's heroes change; the
// commander windows look records up.
//
// The party, the player and the window preferences are reached through GmHeroCommanderWorld,
// which tests replace. The party comes from the server: more than seven heroes of the player
// keep the first seven (logged), never an assertion. Interface thread only.
#pragma once

#include "Vy/Ui/GameView/GmContext.h"

// Sent when a commander window should open (wparam the hero agent) and when a hero's roster
// index changed (wparam the hero agent).
constexpr uint32_t UI_MSG_OPEN_HERO_COMMANDER = 0x1000019D;
constexpr uint32_t UI_MSG_HERO_ROSTER_INDEX_CHANGED = 0x10000189;

struct GmHeroCommanderWorld
{
    unsigned (*heroCount)();                           // heroes of the player's party
    bool (*hero)(unsigned index, uint32_t* agent, uint32_t* owner);
    uint32_t (*playerId)();
    bool (*windowIsOpen)(unsigned pref);
    void (*broadcast)(uint32_t msg, uintptr_t wparam);
};
const GmHeroCommanderWorld& GmHeroCommanderWorldGet();
void GmHeroCommanderWorldSetForTests(const GmHeroCommanderWorld* world); // null: the real one

// The window preference of a commander slot: 54, 55, 56, then 97 to 100.
unsigned GmHeroCommanderSlotPref(unsigned slot);

GmCommanderRecord* GmHeroCommanderFind(uint32_t heroAgent);
GmCommanderRecord* GmHeroCommanderGetBySlot(unsigned slot); // null above 6 or when free
// The hero's record, or a new one in the lowest free slot (roster index -1). With every slot
// taken it asserts: callers pass at most seven heroes.
GmCommanderRecord* GmHeroCommanderAlloc(uint32_t heroAgent);
// Allocates with the hero's roster index; null (logged) when the hero is not the player's in
// the party.
GmCommanderRecord* GmHeroCommanderOpen(uint32_t heroAgent);
// The next used slot's record from *cursor on (the cursor moves past it), or null.
GmCommanderRecord* GmHeroCommanderEnum(unsigned* cursor);
void GmHeroCommanderSync();
void GmHeroCommanderRemove(uint32_t heroAgent);
