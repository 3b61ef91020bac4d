// The rules of the inventory's slots, as plain functions of what the item client says about the
// items involved: which drags a slot accepts and with what code, the kit rule, the visual flags
// handed to the item image, what a double click on a usable item starts, and the grid of a bag
// window. The slot control and the bag window read the items into InvItemFacts and call these.
//
// Pure; any thread.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

// Drag kinds of the inventory.
enum : uint32_t
{
    INV_DRAG_BOOK_PAGE = 1, // an item offered from a page of the book window
    INV_DRAG_ITEM = 5,
    INV_DRAG_BAG = 6,
    INV_DRAG_UPGRADE = 11,
    INV_DRAG_DYE = 12,
    INV_DRAG_TOOL = 13,
    INV_DRAG_KIT = 14,
    INV_DRAG_DYE_PLAIN = 15,
};

// Slot flags (control message 94).
enum : uint32_t
{
    INV_SLOT_EMPTY_BAGS = 0x1,
    INV_SLOT_FULL_BAGS = 0x2,
    INV_SLOT_ITEMS = 0x4,
    INV_SLOT_PLAIN = 0x8,
    INV_SLOT_SET_ITEM = 0x20,
    INV_SLOT_WEAPON = 0x80,
    INV_SLOT_NO_DRAG = 0x100,
    INV_SLOT_NO_EQUIPPED = 0x200,
    INV_SLOT_OVERLAY = 0x400,
    INV_SLOT_COUNT = 0x800,
    INV_SLOT_DRAGGING = 0x1000,
    INV_SLOT_FLAGS_BAG = 0xA05,
    INV_SLOT_FLAGS_BAG_BUTTON = 7,
};

// Acceptance codes of a drop query (0 refused).
enum : int32_t
{
    INV_DROP_REFUSED = 0,
    INV_DROP_UPGRADE = 2,
    INV_DROP_PLACE = 3,
    INV_DROP_EQUIP = 6,
    INV_DROP_DYE = 7,
    INV_DROP_SALVAGE_ASK = 11,
    INV_DROP_SALVAGE = 12,
    INV_DROP_TOOL = 13,
};

enum : uint32_t
{
    INV_BACKGROUND_NONE = 15,
    INV_FORMULA_NONE = 1498,
    INV_ITEM_TYPES_NONE = 46, // code-603 argument of an item that is no component
    INV_TOOL_KINDS = 10,      // also "no tool"
};

// What a slot needs to know of an item (id 0: no item).
struct InvItemFacts
{
    uint32_t id;
    uint32_t type;
    uint32_t flags;         // the item's data flags
    bool equippable;
    uint32_t equipSlotMask; // slots its type may be equipped in
    bool equipped;
    bool bagInUse;          // a bag item forming one of the player's bags
    uint32_t bagCount;      // items in that bag
    uint32_t toolKind;      // INV_TOOL_KINDS for none
    uint32_t formula;       // INV_FORMULA_NONE for none
    uint32_t code603;       // INV_ITEM_TYPES_NONE for none
};
// Reads the facts of an item from the item client (id 0 or an unknown id: zeros, id 0).
InvItemFacts InvReadItem(uint32_t item);

struct InvDropQuery
{
    uint32_t kind;
    InvItemFacts dragged;
    InvItemFacts slot;
    uint32_t slotFlags;
    uint32_t equipMask;    // the equip slots the slot stands for
    bool slotIsFifthBag;   // the slot shows the bag of bag slot 4
    bool canUpgrade;       // the dragged upgrade fits the slot's item
    bool slotDyeable;      // the slot's item can be dyed, or is another dye to mix with
};
// The acceptance code of a drop query; unknown kinds are refused.
int32_t InvDropCode(const InvDropQuery& query);
// Whether a kind-5 drop equips (the slot's equip rule).
bool InvDropEquips(const InvDropQuery& query);
// The kit rule: the code of a kit of kind toolKind over the slot's item (0 refused).
int32_t InvKitCode(uint32_t toolKind, const InvItemFacts& kit, const InvItemFacts& slot);

// The background image a slot draws (INV_BACKGROUND_NONE: none): under an item only 13 and 16;
// none while it drags, is in a trade or has flag 0x8, nor past the images.
uint32_t InvSlotBackground(uint32_t background, uint32_t slotFlags, bool inTrade, bool hasItem);
constexpr uint32_t INV_SLOT_BACKGROUND_IMAGES = 20;

// The item image's visual flags of a slot.
uint32_t InvSlotVisual(uint32_t slotFlags, bool highlight, bool inTrade, uint32_t background, bool hasItem);

// What a double click on a usable item does.
enum : uint32_t
{
    INV_USE_NOTHING,
    INV_USE_NOW,    // the item is used at once
    INV_USE_TARGET, // the slot enters targeting with the mode and cursor
};
enum : uint32_t
{
    INV_CURSOR_NONE,
    INV_CURSOR_TOOL1,
    INV_CURSOR_TOOL2,
    INV_CURSOR_DYE,
    INV_CURSOR_DYE_TINTED,
};
struct InvUse
{
    uint32_t action;
    uint32_t mode;   // a drag kind
    uint32_t cursor;
    uint32_t sound;  // 0 none, 1 dye pick, 2 tool pick
};
// toolKind INV_TOOL_KINDS on a tool (a kit without its kind) is logged and does nothing.
InvUse InvUseOf(uint32_t type, uint32_t toolKind);
// The sound group (0 to 6) of an upgrade dropped on an item, by the upgrade's code-603 argument:
// 2, 5, 15, 26, 27 and 32, 35 and 36 have their own; the rest share the last.
uint32_t InvUpgradeSoundGroup(uint32_t code603);

// ---- Salvage and trash ---------------------------------------------------------------------
// The chance figure (percent) of extracting a component: 0 for a kit of tool kind 6, else
// (0.5 - 0.03 x (t45 + t46)) x 100 truncated, from the maximum points of the current tiers of the
// character's titles 45 and 46 (0 without). Kept within 0..100: large tiers gave negative figures.
uint32_t InvSalvageChance(uint32_t toolKind, uint32_t t45, uint32_t t46);
// Whether a salvage offers the materials: not for a proposed item flagged 0x100 or 0x1000 or
// without a formula (1498), nor with a kit of tool kind 6.
bool InvSalvageOffersMaterials(uint32_t itemFlags, uint32_t formula, uint32_t toolKind);
// The trash's answer to a drop query (0 refused): an item 4; a bag only when it holds no items
// and is not the backpack (bag slot 0).
int32_t InvTrashCode(uint32_t kind, const InvItemFacts& dragged, uint32_t bagSlotOfBag);
constexpr int32_t INV_DROP_TRASH = 4;

// ---- The grid of a bag window --------------------------------------------------------------
enum : uint32_t
{
    INV_BAG_STYLE_WIDE = 0x2000,     // as many columns as fit
    INV_BAG_STYLE_CONTINUE = 0x4000, // continues the grid of the bags before it
};
constexpr float INV_SLOT_WIDTH = 39, INV_SLOT_HEIGHT = 48, INV_SLOT_PITCH_X = 41, INV_SLOT_PITCH_Y = 50;

struct InvBagGrid
{
    unsigned columns;
    unsigned startColumn;
};
// slotsBefore: the slots of the bags before this one (for INV_BAG_STYLE_CONTINUE).
InvBagGrid InvBagGridOf(uint32_t style, float width, float scale, unsigned slotsBefore);
// The lower-left corner of slot `index` in a frame of the given height (y up from the bottom).
Vec2 InvBagSlotOrigin(const InvBagGrid& grid, uint32_t style, float height, float scale, unsigned index);
// The measured size of a bag window of `slots` slots.
Vec2 InvBagMeasure(const InvBagGrid& grid, uint32_t style, float scale, unsigned slots, bool touchHud);

// ---- The equipment panel ---------------------------------------------------------------------
// Equip slots 0..8 (primary and secondary hand, chest, legs, helm, boots, gloves, two costume
// pieces); slot i is the panel's child i + 3 with equip mask 1 << i.
enum : uint32_t
{
    INV_EQUIP_SLOTS = 9,
    INV_EQUIP_CHILD_FIRST = 3,
    INV_EQUIP_BACKGROUND_FILLED = 16,
};
// The background of equip slot i (INV_BACKGROUND_NONE past the slots).
uint32_t InvEquipBackground(uint32_t slot, bool filled);
// The slot flags of equip slot i: 8 for an item worn but not shown, 0x80 for the hands, 0x100 (no
// drag) for a hero's armour.
uint32_t InvEquipSlotFlags(uint32_t slot, bool hasItem, bool shown, bool hero);

// The four visibility menus (cape, helm, two costume pieces): two bits of the character's display
// flags each, which read as one of the states 0..6 (7: no state).
enum : uint32_t
{
    INV_VIS_KINDS = 4,
    INV_VIS_STATES_PER_KIND = 4,
    INV_VIS_NO_STATE = 7,
};
uint32_t InvVisBits(uint32_t kind); // 0 past the kinds
uint32_t InvVisState(uint32_t kind, uint32_t displayFlags);
// The kind's states in menu order, and the display bits that choose one (0xFFFFFFFF: not a state
// of the kind).
const uint32_t* InvVisStates(uint32_t kind); // null past the kinds
uint32_t InvVisStateBits(uint32_t kind, uint32_t state);
uint32_t InvVisStateText(uint32_t state); // 100298 for no state
uint32_t InvVisTooltipText(uint32_t kind);
// The icon cell of a state's entry (checked: the first of the pair).
uint32_t InvVisIcon(uint32_t state, bool checked);
// The menus' art: eight 24 x 24 icons (five to a row, each state's pair side by side), two 24 x 24
// backgrounds (resting, open; the template menus' own) and the 32 x 32 hover highlight.
// The equipment panel's art: the player's own character's and a hero's.
constexpr uint32_t INV_PANEL_OWN_ART = 919280, INV_PANEL_HERO_ART = 919282;
constexpr uint32_t INV_VIS_ICONS_ART = 919070, INV_VIS_BACKGROUND_ART = 918734, INV_VIS_HIGHLIGHT_ART = 152636;
