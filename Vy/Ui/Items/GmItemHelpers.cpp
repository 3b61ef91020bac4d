// Item moves, equipping and unequipping for the controlled character and the heroes.
#include "Vy/Ui/Items/GmItemHelpers.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <iterator>

namespace
{

// Turns item requests from the windows into client requests, choosing the controlled character's
// or the hero's variant by agent id. Equipping, unequipping and using check their ids first, then
// play a sound, then send, so a refused request makes no sound. A move plays none itself, but
// hands a worn item on to the unequip path, which does. The agent lookups here go through
// s_agents, so replacing that table redirects them together.
const GmItemAgents CHAR_AGENTS = {CharCliAgentGetControlled, CharCliHeroEnum};
// Not null at any time: GmItemHelpersSetAgents restores the default table for a null argument, so
// the lookups call through it unchecked. Only the pointer is kept, so a replacement table must
// stay alive while it is set.
const GmItemAgents* s_agents = &CHAR_AGENTS;

void IItemSound(uint32_t fileId)
{
    char16_t name[UI_ART_NAME_CHARS];
    HandleCloseSafe(UiPlaySound(UiArtName(fileId, name), false));
}

const CharHero* IHeroOfAgent(uint32_t agent)
{
    // The enumerator keeps its place in the cursor, so each search starts a new one at 0; a null
    // entry ends the walk.
    unsigned cursor = 0;
    while (const CharHero* hero = s_agents->heroEnum(&cursor))
        if (hero->agent == agent)
            return hero;
    return nullptr;
}

bool IIsControlled(uint32_t agent)
{
    // Agent 0 is ruled out first, since it would otherwise match whenever the lookup answers 0.
    return agent && agent == s_agents->controlled();
}

} // namespace

uint32_t VnBagSlotPrefFlag(uint32_t slot)
{
    // The flags are not consecutive: slot 3 gives 64 but slot 4 gives 79, so they cannot be
    // computed from the slot.
    constexpr uint32_t FLAGS[] = {61, 62, 63, 64, 79};
    return slot < std::size(FLAGS) ? FLAGS[slot] : VN_BAG_PREF_FLAG_NONE;
}

uint32_t GmItemControlledAgent()
{
    return s_agents->controlled();
}

bool GmItemIsHero(uint32_t agentId)
{
    return agentId && IHeroOfAgent(agentId) != nullptr;
}

void GmItemHelpersSetAgents(const GmItemAgents* agents)
{
    s_agents = agents ? agents : &CHAR_AGENTS;
}

bool GmItemIsArmorMask(uint32_t equipMask)
{
    ASSERT_TEXT(equipMask == (equipMask & EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    // Bits 2 to 8. With the weapon bits 0 and 1 they make up EQUIP_MASK_ALL, so a valid mask that
    // is not 0 passes at least one of the two tests, and 0x6 passes both.
    return (equipMask & 0x1FC) != 0;
}

bool GmItemIsWeaponMask(uint32_t equipMask)
{
    ASSERT_TEXT(equipMask == (equipMask & EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    return (equipMask & 0x3) != 0;
}

uint32_t GmItemInventoryGetAgent(uint32_t inventoryId)
{
    if (!inventoryId)
        return 0;
    if (ItemCliHasPlayerInventory() && inventoryId == ItemCliGetPlayerInventoryId())
        return s_agents->controlled();
    unsigned cursor = 0;
    while (const CharHero* hero = s_agents->heroEnum(&cursor))
        if (hero->inventoryId == inventoryId)
            return hero->agent;
    return 0;
}

uint32_t GmItemAgentGetInventoryId(uint32_t agentId)
{
    if (!agentId)
        return 0;
    if (IIsControlled(agentId))
        return ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
    const CharHero* hero = IHeroOfAgent(agentId);
    return hero ? hero->inventoryId : 0;
}

uint32_t GmItemCanAddGold()
{
    const uint32_t gold = ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0;
    // Compared before subtracting because the values are unsigned: 99,000 carried leaves 1,000,
    // while 100,500 would wrap to a huge number instead of giving 0.
    return gold < GM_ITEM_GOLD_CARRIED_MAX ? GM_ITEM_GOLD_CARRIED_MAX - gold : 0;
}

void GmItemEquipOnAgent(uint32_t sourceItemId, uint32_t targetAgentId)
{
    if (!sourceItemId || !targetAgentId || !ItemCliValidate(sourceItemId))
    {
        LogMsg(2, "Equip: item %u on agent %u names nothing", sourceItemId, targetAgentId);
        return;
    }
    const bool controlled = IIsControlled(targetAgentId);
    if (!controlled && !IHeroOfAgent(targetAgentId))
    {
        LogMsg(2, "Equip: agent %u is neither the controlled character nor a hero", targetAgentId);
        return;
    }
    IItemSound(GM_ITEM_SOUND_EQUIP);
    if (controlled)
        CharCliSendEquipItem(sourceItemId);
    else
        CharCliSendHeroEquipItem(targetAgentId, sourceItemId);
}

void GmItemUnequipToBag(uint32_t sourceAgentId, uint32_t equipSlot, uint32_t targetBag, uint32_t targetIndex)
{
    const bool controlled = IIsControlled(sourceAgentId);
    if (!sourceAgentId || (!controlled && !IHeroOfAgent(sourceAgentId)) || equipSlot >= ITEM_EQUIP_SLOTS)
    {
        LogMsg(2, "Unequip: agent %u slot %u names nothing", sourceAgentId, equipSlot);
        return;
    }
    IItemSound(GM_ITEM_SOUND_UNEQUIP);
    // A target bag out of range does not stop the request; it is sent with bag id 0.
    const uint32_t bagId = targetBag < ITEM_BAG_SLOTS ? ItemCliGetBagId((int)targetBag) : 0;
    if (controlled)
        CharCliSendUnequipItem(equipSlot, bagId, targetIndex);
    else
        CharCliSendHeroUnequipItem(sourceAgentId, equipSlot, bagId, targetIndex);
}

void GmItemMoveToBag(const GmItemMoveRequest& request)
{
    const uint32_t item = request.sourceItemId;
    if (!item || !ItemCliValidate(item) || !request.quantity || request.targetBag >= ITEM_BAG_SLOTS)
    {
        LogMsg(2, "Move: item %u x%u to bag %u refused", item, request.quantity, request.targetBag);
        return;
    }
    // Preset to a value no real bag slot has; if it is still there after the call, the item is
    // treated as an ordinary item and not as a bag in use.
    uint32_t bagSlot = ITEM_BAG_SLOTS, bagCount = 0;
    ItemCliGetBagSlotAndCount(item, &bagSlot, &bagCount);
    const bool bagInUse = bagSlot != ITEM_BAG_SLOTS;
    if (bagInUse && bagCount)
        return; // a bag is moved only when empty
    const int target = (int)request.targetBag;
    const uint32_t equipSlot = ItemCliGetEquipSlot(item);
    const uint32_t total = ItemCliGetQuantity(item);
    // An equip slot out of range means the item is not worn. For a stack of 20, a quantity of 20
    // moves the stack itself, while 5 splits off a new stack.
    if (equipSlot >= ITEM_EQUIP_SLOTS)
    {
        if (bagInUse)
            ItemCliRequestMoveBag(item, target, request.targetIndex);
        else if (request.quantity == total)
            ItemCliRequestMoveToBag(item, target, request.targetIndex);
        else
            ItemCliRequestSplitStack(item, request.quantity, target, request.targetIndex);
        return;
    }
    const uint32_t agent = GmItemInventoryGetAgent(ItemCliGetInventoryId(item));
    // A worn item comes off only as a whole, and the unequip request needs the agent wearing it,
    // found through the item's inventory.
    if (request.quantity != total || !agent)
    {
        LogMsg(2, "Move: equipped item %u x%u of %u, owner agent %u", item, request.quantity, total, agent);
        return;
    }
    GmItemUnequipToBag(agent, equipSlot, request.targetBag, request.targetIndex);
}

void GmItemUseOnAgent(uint32_t targetAgentId, uint32_t sourceItemId)
{
    if (!targetAgentId || !sourceItemId || !ItemCliValidate(sourceItemId))
    {
        LogMsg(2, "Use: item %u on agent %u names nothing", sourceItemId, targetAgentId);
        return;
    }
    if (!IIsControlled(targetAgentId))
    {
        LogMsg(2, "Use: item %u on agent %u: only the controlled character can be the target", sourceItemId,
               targetAgentId);
        return;
    }
    IItemSound(GM_ITEM_SOUND_USE);
    ItemCliRequestUseItem(sourceItemId);
}
