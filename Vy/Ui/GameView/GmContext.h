// The game interface context: window state that outlives a game window and a map change (the
// deck builder's list positions, the hero commander slots, the world map's zoom, the party battle
// guide's filter and texts, the party search tab). One record for the logged-in account: the
// interface context creates it, resets it and destroys it; everything else reads it through
// GmContextGet. Creating, resetting and destroying also run the context procedures of the game
// interface modules registered with GmContextSetModule, in slot order.
//
// Interface thread only. Creating twice, or reading or resetting before creation, asserts.
#pragma once

#include "Base/Rtl/Types.h"

#include <string>
#include <vector>

constexpr unsigned GM_COMMANDER_SLOTS = 7;
constexpr unsigned GM_DECK_BUILDER_ENTRIES = 8; // the controlled character, then seven heroes
constexpr float GM_CONTEXT_MAP_ZOOM = 1.0f;
constexpr uint32_t GM_CONTEXT_BATTLE_KIND = 11;

// One open hero commander: its roster index (-1 until known), window slot and hero agent.
struct GmCommanderRecord
{
    int32_t rosterIndex;
    uint32_t slot;
    uint32_t heroAgent;
};

struct GmContext
{
    uint32_t deckBuilder[GM_DECK_BUILDER_ENTRIES];
    std::vector<GmCommanderRecord> commanders; // sorted by hero agent
    uint32_t heroCommanderSlot[GM_COMMANDER_SLOTS]; // hero agent per slot, 0 = free
    float mapZoom;
    uint32_t battleGuideKind;
    std::u16string battleGuideText1;
    std::u16string battleGuideText2;
    uint32_t partySearchTab;
};

// The modules whose contexts live as long as this one, in the order they are created, reset and
// destroyed. A slot nobody registered is passed over.
enum GmContextModule : unsigned
{
    GM_CONTEXT_MODULE_TOURNAMENT,
    GM_CONTEXT_MODULE_GUILD_WINDOW,
    GM_CONTEXT_MODULE_HELP_GUIDE,
    GM_CONTEXT_MODULE_OBSERVER,
    GM_CONTEXT_MODULE_ANNOUNCEMENT,
    GM_CONTEXT_MODULES,
};

struct GmContextModuleProcs
{
    void (*create)();
    void (*reset)();
    void (*destroy)();
};
// Registration at start-up, before any context exists; null clears a slot.
void GmContextSetModule(GmContextModule module, const GmContextModuleProcs* procs);
// Run by GmContextReset after the modules' resets (the skill list's free list).
void GmContextSetResetHook(void (*hook)());

void GmContextCreate();
void GmContextDestroy(); // also when none exists: the modules' destroys still run
void GmContextReset();
GmContext* GmContextGet();
bool GmContextExists();
// Every field to its start value; the arrays keep their storage.
void GmContextClear(GmContext* context);
