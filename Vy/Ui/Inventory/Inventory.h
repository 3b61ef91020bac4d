// The inventory window (InvProc, the game view's "Inventory" row): the character selector, the
// equipment of the shown character, the bag bar (InvBagsProc: one button per carried bag) and at
// most one open bag window (InvBagProc, create parameter its bag slot). Every slot is an
// inventory slot control (InvSlotProc). The last opened bag is kept in the preference
// InventoryBag (slot + 1).
//
// Slots report drops and double clicks to their bag window, which turns them into item-client
// requests or into the game-wide messages below; InvActionFeedProc, a child of the game view,
// carries those out through GmItemHelpers.
//
// Item messages from the server are checked before use: a slot index past the bag, a bag-bar
// index of 5 or more and a bag in use that is not empty are logged and ignored.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTexture.h"

#include <vector>

enum : uint32_t
{
    INV_MSG_ASK_AGENT = 0x100001A1, // wparam -> {agent}: the agent to equip on (the panel overwrites it)
    INV_MSG_EQUIP = 0x100001A2,     // wparam -> {item, agent}
    INV_MSG_MOVE = 0x100001A3,      // wparam -> {item, bag slot, index, split}
    INV_MSG_ITEM_UPDATED = 0x10000177,
    INV_MSG_PREF_FLAG = 0x10000141,
    INV_MSG_TRADE_ADD = 0x10000104,
    INV_MSG_TRADE_REMOVE = 0x10000105,
};

// Slot control messages.
enum : uint32_t
{
    INV_SLOT_MSG_TARGET = 91,     // wparam -> {mode, address of the cursor picture (HGrTexture) or 0}
    INV_SLOT_MSG_BACKGROUND = 92, // wparam index
    INV_SLOT_MSG_EQUIP_MASK = 93,
    INV_SLOT_MSG_FLAGS = 94,
    INV_SLOT_MSG_KEY = 95,        // wparam key label (null: none)
    INV_SLOT_MSG_ITEM = 96,
    INV_SLOT_MSG_TRADE = 97,
};
// Slot notifications to the parent.
enum : uint32_t
{
    INV_SLOT_NOTIFY_PAGE_DROP = 7,
    INV_SLOT_NOTIFY_CLICK = 8,
    INV_SLOT_NOTIFY_DOUBLE = 9,
    INV_SLOT_NOTIFY_HOVER = 10,
    INV_SLOT_NOTIFY_DROP = 11, // wparam -> {item, split}
    INV_SLOT_NOTIFY_EQUIP = 12,
    INV_SLOT_NOTIFY_DRAG_ENDED = 13,
};

enum : uint32_t
{
    INV_BAG_BUTTONS = 5,
    INV_CHILD_BAR = 6,
    INV_CHILD_EQUIPMENT = 7,
    INV_CHILD_SEPARATOR = 8,
    INV_CHILD_SELECTOR = 9,
    INV_BAR_CHILD_TRASH = 5,
    INV_BAR_MSG_SELECT = 84, // wparam the selected bag slot or ITEM_BAG_SLOTS
    INV_BAG_CHILD_FIRST_SLOT = 2,
    INV_PREF_BAG = 9, // value preference InventoryBag
    INV_KEY_BAG_FIRST = 178,
    INV_TEXT_INVENTORY = 849,
};

// The equipment panel (InvEquipmentProc, the inventory window's child 7): the nine equip slots of
// one character (the player's own or a hero), the character's doll wearing them, the carried
// gold, the guild cape slot, the four visibility menus (own character only; the cape's only from
// guild stage 20) and the equipment template menu for the shown character (shown only to
// characters of player flag 11). Control message 84 (wparam: agent) shows a character; an item
// dropped on an equip slot becomes the game-wide equip message for the shown character, and the
// panel answers the equip-target query (INV_MSG_ASK_AGENT) with it.
enum : uint32_t
{
    INV_EQUIP_MSG_SHOW = 84,
    INV_EQUIP_CHILD_SETS = 1,
    INV_EQUIP_CHILD_DOLL = 2, // an agent doll (GmAgentDollProc)
    INV_EQUIP_CHILD_GOLD = 13,
    INV_EQUIP_CHILD_PVP = 14,
    INV_EQUIP_CHILD_CAPE = 15,
    INV_EQUIP_CHILD_TEMPLATES = 16, // a template storage menu of equipment templates
    INV_EQUIP_CHILD_VIS_FIRST = 17,
    INV_EQUIP_NOTIFY_SETS = 7,
    INV_EQUIP_NOTIFY_PVP = 8,
};
uintptr_t InvEquipmentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The account storage window (InvAccountProc, the game view's "InvAccount" row; create parameter
// the storage message's words {agent, materials shown, extra pane}): a tab per storage pane (bag
// slots 7 to 20, each a bag window; panes the account may not use yet are disabled), the material
// storage (bag slot 5) with the first flag, the storage gold and the deposit and withdraw buttons
// with their gold split dialogs. Carried gold dragged onto the window is deposited, storage gold
// dragged off it withdrawn. Nothing is asked or sent while nothing may move.
enum : uint32_t
{
    INV_STORAGE_PAGES = 14,
    INV_STORAGE_FIRST_BAG = 7,
    INV_MATERIAL_BAG = 5,
    INV_ACCOUNT_CHILD_PAGES = 0,
    INV_ACCOUNT_CHILD_GOLD = 1,
    INV_ACCOUNT_CHILD_DEPOSIT = 2,
    INV_ACCOUNT_CHILD_WITHDRAW = 3,
    INV_ACCOUNT_CHILD_DEPOSIT_DIALOG = 4,
    INV_ACCOUNT_CHILD_WITHDRAW_DIALOG = 5,
};
uintptr_t InvAccountProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The panes the account may use: 13, one more with the storage message's extra-pane flag.
uint32_t InvStorageUsablePanes(bool extraPane);
// The window's answer to a drag: carried gold (kind 3) is taken, with code 5, while any may be
// deposited; nothing else.
int32_t InvStorageDropCode(uint32_t kind, uint32_t maxDeposit);

// The auxiliary bag window (InvAuxProc, the game view's "InvAuxiliary" row): the items waiting in
// bag slot 6, which can only be dragged out, and "AcceptAll" (child 0), which asks the item client
// to accept them while any remain. The window follows the items leaving bag slot 6 and closes
// itself with the last.
enum : uint32_t
{
    INV_AUX_BAG = 6,
    INV_AUX_CHILD_ACCEPT_ALL = 0,
};
uintptr_t InvAuxProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The aggregate bag view (InvAggregateProc, the game view's "InvAggregate" row): the carried bags
// 0 to 3 that hold a bag, each a bag window (child code and create parameter its bag slot), in a
// list stacked from the top inside a scrolling view (child 0). With preference flag 87 the bag
// windows join into one continuous grid without their backgrounds and without gaps, an empty bag
// giving its height back; otherwise each takes as many columns as fit and a gap of 4 follows it.
// Rebuilt from scratch when the player's bags are placed, exchanged or removed, when flag 87
// changes and when a bag window changed its size.
enum : uint32_t
{
    INV_AGGREGATE_BAGS = 4,
    INV_AGGREGATE_CHILD_VIEW = 0,
    INV_PREF_FLAG_JOINED_BAGS = 87,
};
constexpr float INV_AGGREGATE_GAP = 4;
uintptr_t InvAggregateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The upgrade confirmation (InvUpgradeProc, the game view's "InvUpgrade" row; create parameter
// four words {target item, confirmation kind, the item now in the upgrade position, upgrade
// item}): the question naming the upgrade and its target, the replaced item's picture, name and
// details, and two buttons. The replace button confirms the upgrade and destroys the window at
// once; any other close (the cancel button included) cancels it, once.
enum : uint32_t
{
    INV_UPGRADE_CHILD_CANCEL = 0,
    INV_UPGRADE_CHILD_REPLACE = 1,
    INV_UPGRADE_CHILD_QUESTION = 2,
    INV_UPGRADE_CHILD_DETAIL = 3,
    INV_UPGRADE_CHILD_IMAGE = 4,
    INV_UPGRADE_CHILD_NAME = 5,
};
uintptr_t InvUpgradeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The top of each bag window (y up) from the list's top, given their measured heights; and the
// list's measured height.
std::vector<float> InvAggregateTops(const std::vector<float>& heights, bool joined, float top);
float InvAggregateHeight(const std::vector<float>& heights, bool joined);

// The equipment set options (InvEquipSetProc, the game view's "InvEquipSet" row): an explaining
// line and a check box per equipment set of the weapon bar, each showing and setting its
// preference flag.
constexpr uint32_t INV_EQUIP_SETS = 4;
constexpr uint32_t INV_PREF_FLAG_EQUIP_SET_FIRST = 13; // set 1; sets 2 to 4 follow
enum : uint32_t
{
    INV_EQUIP_SET_CHILD_TEXT = 0, // the check boxes are 1 to 4
};
uintptr_t InvEquipSetProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// How the boxes store their flags: PrefSetFlag by default (it saves); tests store without saving
// (null restores).
void InvSetEquipSetFlagStore(void (*store)(unsigned pref, uint32_t value));

// The salvage window (InvSalvageProc, the game view's "Salvage" row; create parameter six words
// {proposed item, three upgrade components (0 none), the item the kit was dropped on, the kit}):
// the options (the components, and the materials unless the proposal or the kit rules them out)
// with the chosen one's text, the cancel and salvage buttons. Every close but a salvage cancels
// it; choosing the materials while components exist asks first (child INV_SALVAGE_CHILD_ASK).
constexpr uint32_t INV_SALVAGE_PARTS = 3, INV_SALVAGE_MATERIALS = 3; // option codes 0-2, 3
enum : uint32_t
{
    INV_SALVAGE_CHILD_ASK = 0,
    INV_SALVAGE_CHILD_CANCEL = 1,
    INV_SALVAGE_CHILD_SALVAGE = 2,
    INV_SALVAGE_CHILD_OPTION_TEXT = 3,
    INV_SALVAGE_CHILD_PROMPT = 4,
    INV_SALVAGE_CHILD_OPTIONS = 5,
    INV_SALVAGE_CHILD_ICON = 6,
};
uintptr_t InvSalvageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Its art: the window's icons (three 64 x 64 images side by side; the first the materials icon,
// shown 32 x 32 while the materials are chosen) and the options' icons (64 x 64 cells, four to a
// row; the fourth the materials option's picture when it shows no item).
constexpr uint32_t INV_SALVAGE_ICONS_ART = 919072, INV_SALVAGE_ENTRY_ICONS_ART = 919074;

uintptr_t InvSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The slots' art and sounds (archive file ids). The backgrounds: twenty 52 x 64 images, nine to a
// row of a 512 x 256 art (10 to 13 the bag buttons', 16 a filled equip slot's). The cursors of
// targeting: a used tool's and dye's pictures, laid over the targeting cursor, and the kits' two
// cursors (the second where the kit would ask first).
constexpr uint32_t INV_SLOT_BACKGROUNDS_ART = 919780;
constexpr uint32_t INV_CURSOR_TOOL1_ART = 919781, INV_CURSOR_TOOL2_ART = 919782, INV_CURSOR_DYE_ART = 919783;
constexpr uint32_t INV_CURSOR_TARGET_ART = 919784, INV_CURSOR_KIT1_ART = 919785, INV_CURSOR_KIT2_ART = 919786;
constexpr uint32_t INV_SOUND_DYE_PICK = 919787, INV_SOUND_TOOL_PICK = 919788;
constexpr uint32_t INV_SOUND_DYE_MIX = 919789, INV_SOUND_TOOL_USE = 919790;
// An upgrade's sound by its kind of component (InvUpgradeSoundGroup).
constexpr uint32_t INV_SOUND_UPGRADE_FIRST = 919791; // to 919797
void InvPlaySound(uint32_t fileId);
// The picture of a targeting cursor (one of InvRules' INV_CURSOR_... but INV_CURSOR_DYE_TINTED):
// one texture per cursor, shared by the slots and kept while any slot exists (none before the
// first slot).
HGrTexture InvSlotCursorPicture(uint32_t cursor);
uintptr_t InvBagProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The bag bar's trash can (child INV_BAR_CHILD_TRASH): an item dropped on it, or an empty bag
// other than the backpack, is destroyed after a yes/no question (child 0).
uintptr_t InvTrashProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t InvBagsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t InvProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t InvActionFeedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
constexpr uint32_t INV_ACTION_FEED_CODE = 0x7F000074;

// The store of InventoryBag: the preference by default; tests keep it in memory (null restores).
struct InvBagPref
{
    uint32_t (*get)();
    void (*set)(uint32_t value);
};
void InvSetBagPref(const InvBagPref* pref);
// The same for the storage window's last page, StorageBagPage.
void InvSetStoragePagePref(const InvBagPref* pref);

// Whether the interface is the touch-screen HUD: there the inventory window sets its parts side by
// side, the equipment panel and the bag bar grown to the window's height, and a bag window grows
// its slots to fill its place. Whoever builds the game view's HUD says (null: never).
using InvTouchHudProc = uint32_t (*)();
void InvSetTouchHudProc(InvTouchHudProc proc);
bool InvTouchHud();

// The words of an item-client inventory message (ITEM_MSG_BAG_ADD to ITEM_MSG_UNEQUIP, words
// {inventory, ...}) when it is about the player's own inventory, else null (also for any other
// message): heroes' and other agents' inventories never reach the bags.
const uint32_t* InvPlayerWords(uint32_t msgId, uintptr_t wparam);

// The bag bar's drop of an item on button `button` (payload {item, split}): swap, move, equip or
// unequip into that bag, else the move message. Exposed for tests.
void InvBagsDrop(unsigned button, uint32_t item, bool split);
