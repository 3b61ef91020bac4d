// The item moves of the game windows: moving, equipping, unequipping and using items for the
// controlled character and for the player's heroes. The player's own inventory belongs to the
// controlled character; each active hero has an inventory of its own, named in its hero entry.
// Every request goes through the item and character clients, which refuse moves that change
// nothing and ids that name nothing.
//
// Ids from windows are checked before anything is sent: an id that names nothing, or an agent
// that is neither the controlled character nor a hero, is logged and nothing is sent.
//
// Interface thread only; no state besides the agent lookups that tests replace.
#pragma once

#include "Vy/Item/ItemName.h"

#include "Base/Rtl/Types.h"

struct CharHero;

enum : uint32_t
{
    EQUIP_MASK_ALL = 0x1FF,
    GM_ITEM_INDEX_FIRST_FREE = 255,
    GM_ITEM_GOLD_CARRIED_MAX = 100000,
};

// The flag preference of a carried bag's slot (whether the merchant offers that bag's items; a bag
// joining the inventory sets it), or VN_BAG_PREF_FLAG_NONE for any other slot.
constexpr uint32_t VN_BAG_PREF_FLAG_NONE = 108;
uint32_t VnBagSlotPrefFlag(uint32_t slot);

// Sounds (archive file ids).
enum : uint32_t
{
    GM_ITEM_SOUND_EQUIP = 868000,
    GM_ITEM_SOUND_UNEQUIP = 868001,
    GM_ITEM_SOUND_USE = 868002,
};

struct GmItemMoveRequest
{
    uint32_t sourceItemId;
    uint32_t quantity;
    uint32_t targetBag;   // bag slot below ITEM_BAG_SLOTS
    uint32_t targetIndex; // GM_ITEM_INDEX_FIRST_FREE: the first free slot
};

// The agents the helpers tell apart; the character client's by default (null restores it).
struct GmItemAgents
{
    uint32_t (*controlled)();
    const CharHero* (*heroEnum)(unsigned* cursor);
};
void GmItemHelpersSetAgents(const GmItemAgents* agents);
// The controlled character, and whether an agent is one of the player's heroes, as the agents
// above tell.
uint32_t GmItemControlledAgent();
bool GmItemIsHero(uint32_t agentId);

// A mask with bits outside EQUIP_MASK_ALL is a programming error (asserted).
bool GmItemIsArmorMask(uint32_t equipMask);
bool GmItemIsWeaponMask(uint32_t equipMask);

// The agent owning an inventory: the controlled character for the player's own, else the hero
// holding it; 0 for none.
uint32_t GmItemInventoryGetAgent(uint32_t inventoryId);
// The inventory of the controlled character or of a hero; 0 for any other agent.
uint32_t GmItemAgentGetInventoryId(uint32_t agentId);

// The gold that may still be added to the character (0 at the carried maximum or above).
uint32_t GmItemCanAddGold();

void GmItemEquipOnAgent(uint32_t sourceItemId, uint32_t targetAgentId);
void GmItemMoveToBag(const GmItemMoveRequest& request);
void GmItemUnequipToBag(uint32_t sourceAgentId, uint32_t equipSlot, uint32_t targetBag, uint32_t targetIndex);
// Uses an item on the controlled character. The item protocol has no use of an item on another
// agent: for any other agent nothing is sent (logged).
void GmItemUseOnAgent(uint32_t targetAgentId, uint32_t sourceItemId);
