// The mercenary roster (the game view's "MercenaryRoster" row): the account's mercenary slots as a
// row of model icons over a preview of the chosen one. An empty slot offers to make the current
// character a mercenary with a chosen chatter ("Random", then create: 31 and 86); a filled slot
// offers to dismiss its mercenary once the player types its name again (the name confirmation of
// the character deletion, with the roster's question).
// The window shows the hero data again after each request; it does not wait for the server.
//
// The slot count comes from account features 119-121 (at most 8). With no slot, the create
// controls are disabled and nothing can be sent; a click that arrives anyway is logged.
//
// Interface thread only; the rules below are pure.
#pragma once

#include "Engine/Frame/Frame.h"

struct CharHeroData;

enum : uint32_t
{
    GM_MERC_CHILD_APPLY = 0,
    GM_MERC_CHILD_CANCEL = 1,
    GM_MERC_CHILD_RANDOM = 2,
    GM_MERC_CHILD_PREVIEW = 3,
    GM_MERC_CHILD_CHATTER = 4,
    GM_MERC_CHILD_COST = 5,
    GM_MERC_CHILD_INFO = 6,
    GM_MERC_CHILD_PICKER = 7,
    GM_MERC_CHILD_CONFIRM = 8,
};

constexpr unsigned GM_MERC_SLOTS = 8;
constexpr unsigned GM_MERC_CHATTERS = 14;
constexpr uint32_t GM_MERC_FEATURES[] = {119, 120, 121};
constexpr uint32_t GM_MERC_TEXT_ALREADY = 93733, GM_MERC_TEXT_CREATE = 93734;

// The hero id of a slot (0 for a slot of 8 or more).
uint32_t GmMercenaryHeroId(unsigned slot);
// The number of slots for the features' totals.
unsigned GmMercenarySlotCount(uint32_t total119, uint32_t total120, uint32_t total121);
// The text of a chatter (0 past the list) and one step up or down, wrapping.
uint32_t GmMercenaryChatterText(int32_t chatter);
int32_t GmMercenaryChatterStep(int32_t chatter, int32_t step);

// What the roster reads and sends; tests replace it (null: the clients').
struct GmMercenaryWorld
{
    const CharHeroData* (*hero)(uint32_t heroId);
    uint32_t (*featureTotal)(uint32_t feature);
    const char16_t* (*playerName)();
    uint32_t (*appearance)(); // the current character's
    void (*create)(uint32_t heroId, uint32_t chatter);
    void (*remove)(uint32_t heroId);
};
void GmMercenarySetWorldForTests(const GmMercenaryWorld* world);

uintptr_t GmMercenaryRosterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
