// The item client: the game server's items as the player sees them (on the ground, in the
// player's bags, equipment and storage, on heroes and other characters, and in windows), kept in
// one context per property context (slot PROP_SLOT_ITEM).
//
// ItemCliRegister, once at start-up, registers the slot's factory and destroyer and the item
// messages of the game channel (send ids 101-135, receive ids 309-365). Every received message is
// applied to the current context and answers 1; changes reach the windows as interface messages
// (ITEM_MSG_*, payloads of 32-bit words valid during the broadcast). Windows read the state with
// the accessors below, by item id, inventory id and bag slot.
//
// Items carry code words (see ItemName.h) that the composer turns into names and descriptions;
// every item with details keeps its composed name, single-unit name and description.
//
// Nothing from the server is trusted: ids, slots, sets, counts and texts that break the
// protocol's invariants are logged at severity 2 and the message is dropped with the state
// unchanged. Accessors given an id that names nothing answer their "none" value.
//
// Costs: a message costs a table lookup and its record work; composing a name runs once per
// details message. Threads: the thread of the game client's event context; no locks.
#pragma once

#include "Base/Rtl/Types.h"

struct AccountTemplateDataEquip;
struct MsgSendDesc;

enum : unsigned
{
    ITEM_BAG_SLOTS = 21, // also "no bag slot"
    ITEM_BAG_SLOT_BASIC_FIRST = 0,
    ITEM_BAG_SLOT_BASIC_LAST = 4,
    ITEM_BAG_SLOT_AUX = 6,
    ITEM_PLAYER_EQUIP_SETS = 4,
    ITEM_MARKET_LISTS = 6,
    ITEM_DYE_MIX_MAX = 4,
    ITEM_UPGRADE_SLOTS = 3,
    ITEM_TYPE_BAG = 3,
    ITEM_TYPE_BOOK = 43,
    ITEM_BOOK_PAGES_MAX = 256,
    ITEM_SEND_MESSAGES = 34,
    ITEM_RECV_MESSAGES = 56,
};

// Interface messages.
enum : uint32_t
{
    ITEM_MSG_BAG_ADD = 0x100000e3,          // {inventory, bag slot, bag item or 0}
    ITEM_MSG_BAG_COMPACT = 0x100000e4,      // {inventory, bag slot}
    ITEM_MSG_BAG_SWAP = 0x100000e5,         // {inventory, slot1, slot2}
    ITEM_MSG_BAG_REMOVE = 0x100000e6,       // {inventory, bag slot}
    ITEM_MSG_BAG_RESIZE = 0x100000e7,       // {inventory, bag slot, capacity}
    ITEM_MSG_EQUIP_SET_ACTIVE = 0x100000e9, // {inventory, set}
    ITEM_MSG_EQUIP_SET_RESET = 0x100000ea,  // {0, value}
    ITEM_MSG_EQUIP_SET = 0x100000eb,        // {inventory, set}
    ITEM_MSG_GOLD = 0x100000ec,             // {inventory, gold}
    ITEM_MSG_STORAGE_GOLD = 0x100000ed,     // {inventory, storage gold}
    ITEM_MSG_ADD = 0x100000ee,              // {inventory, item, bag slot, slot}
    ITEM_MSG_EQUIP = 0x100000ef,            // {inventory, item, equip slot, shown}
    ITEM_MSG_EQUIP_SET_MASK = 0x100000f0,   // {inventory, item, mask}
    ITEM_MSG_REMOVE = 0x100000f1,           // {inventory, item, bag slot, slot}
    ITEM_MSG_UNEQUIP = 0x100000f2,          // {inventory, item, equip slot}
    ITEM_MSG_BOOK_CLOSE = 0x100000f3,       // {file}
    ITEM_MSG_BOOK_OPEN = 0x100000f4,        // {book item, file}
    ITEM_MSG_MARKET_LIST = 0x100000f5,      // {list}
    ITEM_MSG_PREVIEW_UPDATE = 0x100000f7,   // {item}
    ITEM_MSG_PREVIEW_ADD = 0x100000f8,      // {item}
    ITEM_MSG_DESTROYED = 0x100000f9,        // {item}
    ITEM_MSG_EQUIP_SPEC = 0x100000fa,       // {inventory}
    ITEM_MSG_PREVIEW_KEEP = 0x100000fb,     // {item}
    ITEM_MSG_SALVAGE_OFFER = 0x100000fd,    // {a, item, part0, part1, part2}
    ITEM_MSG_SALVAGE_CLOSE = 0x100000fe,
    ITEM_MSG_SIGNAL1 = 0x100000ff,
    ITEM_MSG_CONFIRM_REQUEST = 0x10000100,
    ITEM_MSG_CONFIRM_REQUEST2 = 0x10000101, // {value}
    ITEM_MSG_SKILL_TOME = 0x10000103,       // {item, b, c}
    ITEM_MSG_CHANGED = 0x10000106,          // {item}
    ITEM_MSG_FILES_READY = 0x10000107,      // {item}
    ITEM_MSG_UPGRADE_OFFER = 0x10000108,    // {a, b, data0, data1, data2}
    ITEM_MSG_UPGRADE_OPEN = 0x10000109,     // {a, b}
    ITEM_MSG_UPGRADE_CLOSE = 0x1000010a,
    ITEM_MSG_SIGNAL2 = 0x1000010b,
    ITEM_MSG_BYTE = 0x1000010c, // {value}
};

void ItemCliRegister();
void* ItemCliContextCreate();
void ItemCliContextDestroy(void* context);
void ItemCliReset();

const MsgSendDesc* ItemCliGetSendTable(unsigned* count);
const MsgSendDesc* ItemCliGetRecvDescs(unsigned* count);

// What the agent view and the composite models are told (a recorder in tests; null: nothing).
enum : uint32_t
{
    ITEM_VIEW_CREATE = 1,    // agent, {item}
    ITEM_VIEW_ASSIGNEE,      // agent, {assignee or 0}
    ITEM_VIEW_REFRESH,       // agent
    ITEM_VIEW_RELEASE,       // agent
    ITEM_VIEW_HAND_OVER,     // item agent, {agent}
    ITEM_VIEW_QUEUE,         // item agent, {agent}
    ITEM_VIEW_COMPOSITE_CHANGED, // 0, {item}
};
struct ItemViewCall
{
    uint32_t op;
    uint32_t agent;
    uint32_t arg;
};
using ItemCliViewProc = void (*)(const ItemViewCall& call);
void ItemCliSetViewProc(ItemCliViewProc proc);
// The model file ids of a composite item (at most max); null: none.
using ItemCliCompositeFilesProc = unsigned (*)(uint32_t compositeItem, uint32_t* ids, unsigned max);
void ItemCliSetCompositeFilesProc(ItemCliCompositeFilesProc proc);

// The public data of an item, read as one record.
struct ItemCliData
{
    uint32_t fileId;
    uint8_t type;
    uint8_t fileIdExt;
    uint16_t dye;
    uint32_t value;
    uint32_t flags;
};
static_assert(sizeof(ItemCliData) == 16);

// ---- Item fields ----
bool ItemCliValidate(uint32_t item);
const ItemCliData* ItemCliGetData(uint32_t item); // null for no item
uint32_t ItemCliGetType(uint32_t item);           // 0 for no item
uint32_t ItemCliGetQuantity(uint32_t item);
uint32_t ItemCliGetSlot(uint32_t item);
bool ItemCliIsInInventory(uint32_t item);
bool ItemCliIsDetailed(uint32_t item);
bool ItemCliIsAssigned(uint32_t item); // an assignment timer runs for the item
uint32_t ItemCliGetEquipSetMask(uint32_t item);
uint32_t ItemCliGetFormula(uint32_t item);
uint32_t ItemCliGetFormulaArg(uint32_t item);
uint32_t ItemCliGetBagSlot(uint32_t item);
void ItemCliGetBagSlotAndCount(uint32_t item, uint32_t* bagSlot, uint32_t* count);
uint32_t ItemCliGetEquipSlot(uint32_t item);
uint32_t ItemCliGetInventoryId(uint32_t item);
uint32_t ItemCliGetProfession(uint32_t item);
bool ItemCliHasCustomText(uint32_t item);
bool ItemCliIsCustomizable(uint32_t item);
bool ItemCliIsEquippable(uint32_t item);
uint32_t ItemCliGetEquipSlotMask(uint32_t item);
int ItemCliGetValue(uint32_t item, uint32_t* value);
int ItemCliGetFlaggedValue(uint32_t item, uint32_t* value);
uint32_t ItemCliTypeGetEquipSlot(uint32_t type);
uint32_t ItemCliGetPrice(uint32_t item);
uint32_t ItemCliGetAgentId(uint32_t item);

// ---- Code words (default when the item has no details or no such word) ----
uint32_t ItemCliGetCode587Arg(uint32_t item);                     // 14
uint32_t ItemCliGetComponents(uint32_t item, uint32_t* components); // writes 0, returns 14
uint32_t ItemCliGetElement(uint32_t item);                        // 41
uint32_t ItemCliGetCode598Value(uint32_t item);                   // 0
uint32_t ItemCliGetCode603Arg(uint32_t item);                     // 46
uint32_t ItemCliGetCode606Arg(uint32_t item);                     // 10
uint32_t ItemCliGetCode614Value(uint32_t item);                   // 0
uint32_t ItemCliGetPvpItemIndex(uint32_t item);                   // 0
uint32_t ItemCliGetBookIndex(uint32_t item);                      // ITEM_BOOKS
uint32_t ItemCliGetCode648Value(uint32_t item);                   // 0
// The four coded texts of a book page of the item's book; 0 and nulls when absent.
int ItemCliGetBookPageTexts(uint32_t item, unsigned page, const uint16_t* texts[4]);

// ---- Texts (coded; valid until the item's next change or the next call) ----
const uint16_t* ItemCliGetName(uint32_t item, uint32_t flags, uint32_t quantity);
void ItemCliGetNameAndInfo(uint32_t item, uint32_t flags, uint32_t quantity, uint32_t arg,
                           const uint16_t** name, const uint16_t** description);
void ItemCliGetNameAndInfoSimple(uint32_t item, uint32_t flags, uint32_t quantity, const uint16_t** name,
                                 const uint16_t** description);
const uint16_t* ItemCliGetInfoText(uint32_t item, uint32_t flags, uint32_t arg);
const uint16_t* ItemCliGetElementName(uint32_t element);
const uint16_t* ItemCliFormatGold(uint32_t amount, uint32_t flag);
void ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t flags, const uint16_t** name,
                           const uint16_t** description);
int ItemCliGetPvpItemRequirement(uint32_t pvpItemIndex, uint32_t* attribute, uint32_t* level);
void ItemCliGetPvpUnlockName(uint32_t unlockIndex, uint32_t flags, unsigned codeCount, const uint32_t* codes,
                             const uint16_t** name, const uint16_t** description);

// ---- The player's inventory and bags (none: 0) ----
bool ItemCliHasPlayerInventory();
uint32_t ItemCliGetPlayerInventoryId();
uint32_t ItemCliGetGold();
uint32_t ItemCliGetStorageGold();
uint32_t ItemCliGetStoragePaneCount();
uint32_t ItemCliGetActiveEquipSet(); // ITEM_PLAYER_EQUIP_SETS without the player's inventory
void ItemCliGetEquipSetWeapons(unsigned set, uint32_t pair[2]);
uint32_t ItemCliGetBagId(int bagSlot); // 0 for slot -1 or an empty slot
uint32_t ItemCliGetBagItemCount(unsigned bagSlot);
uint32_t ItemCliGetBagCapacity(unsigned bagSlot);
uint32_t ItemCliGetBagItemId(unsigned bagSlot);
// The ids of the bag's slots (0 where empty); false (and ids untouched) for an empty bag slot.
bool ItemCliGetBagItems(unsigned bagSlot, uint32_t* ids, unsigned max, unsigned* count);
bool ItemCliIsCarriedBagSlot(unsigned bagSlot);
uint32_t ItemCliGetEquippedItem(uint32_t inventory, unsigned slot, uint32_t* shown);
void ItemCliGetCarriedItems(uint32_t inventory, unsigned max, uint32_t* ids, unsigned* count);
uint32_t ItemCliFindItemByAuxValue(uint32_t auxValue, uint32_t previousItem);
int ItemCliGetEquipSpec(uint32_t inventory, AccountTemplateDataEquip* out);
bool ItemCliIsEquipSpecReady(uint32_t inventory);

// ---- Other ----
uint32_t ItemCliAgentGetItemId(uint32_t agent); // 0 when the agent shows no item
bool ItemCliCanApplyComponent(uint32_t baseItem, uint32_t componentItem);
// Downloads going idle then tell the windows which items' files have arrived.
void ItemCliEnableFileNotify();

// ---- Requests (nothing is sent without a game connection or for ids that name nothing) ----
int ItemCliRequestMoveToBag(uint32_t item, int bagSlot, uint32_t slot);
int ItemCliRequestSplitStack(uint32_t item, uint32_t quantity, int bagSlot, uint32_t slot);
void ItemCliRequestEquipSpec(uint32_t inventory);
void ItemCliSendBookItem(uint32_t item);
void ItemCliRequestBookInsert(uint32_t sourceItem, uint32_t targetItem, uint32_t page);
void ItemCliRequestMoveItem(uint32_t item, uint32_t page, int bagSlot, uint32_t slot);
void ItemCliRequestDestroyItem(uint32_t item);
void ItemCliRequestDyeMix(uint32_t dstItem, unsigned count, const uint32_t* dyeItems);
void ItemCliRequestEquipBag(uint32_t item, uint32_t bagSlot);
void ItemCliRequestApplyItem(uint32_t srcItem, uint32_t dstItem);
void ItemCliRequestUseTome(uint32_t item, uint32_t skill);
void ItemCliRequestUseItem(uint32_t item);
void ItemCliRequestAcceptAux(uint32_t bagSlot);
void ItemCliRequestSwapBags(int bagSlot, int otherBagSlot);
void ItemCliRequestEquipItem(uint32_t sourceItem, uint32_t targetInventory, uint32_t targetItem);
void ItemCliSalvageCancel();
void ItemCliSalvageConfirm();
void ItemCliSalvageProceed();
void ItemCliSalvageChoose(uint32_t part);
void ItemCliRequestSetGold(uint32_t gold, uint32_t storageGold);
void ItemCliRequestMoveBag(uint32_t item, int bagSlot, uint32_t slot);
void ItemCliRequestOpenItem(uint32_t item);
void ItemCliRequestUpgrade(uint32_t choice, uint32_t upgradeItem);
void ItemCliRequestUpgradeTarget(uint32_t targetInventory, uint32_t targetItem);
void ItemCliUpgradeClose();
void ItemCliSendMsg82();
void ItemCliRequestEquipColor(uint32_t equipSlot, uint32_t color);
void ItemCliRequestPvpItem(uint32_t inventory, uint32_t pvpItemIndex, unsigned unlockCount, const uint32_t* unlockIds,
                           uint32_t color, uint32_t equipSlot, uint32_t extra);
