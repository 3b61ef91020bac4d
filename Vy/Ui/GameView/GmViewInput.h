// The player's pointer on the world and the notifications of the view's children: the agent
// under the cursor hovered and its cursor art (every fourth prepare), what is dragged onto the
// world (drop queries and drops: gold and items dropped, start-menu shortcuts placed), the touch
// camera zone and joystick, the item prompts, the party windows and the other children's
// answers. What it asks of the game (cursor art, items, gold, the party, the event loop) goes
// through GmViewInputWorld and the HUD's world (HudWorld.h), which tests replace.
//
// Drag data and notification data come from other frames, and items and amounts in them from the
// server: an item that is not valid, a missing record or a zero amount is logged and does nothing.
// Interface thread only.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/FrameInput.h"

#include <cstdint>

// Cursor art over agents: a hostile character, and anything else the player can act on.
constexpr uint32_t GM_VIEW_CURSOR_HOSTILE = 9077;
constexpr uint32_t GM_VIEW_CURSOR_AGENT = 9075;
constexpr uint32_t GM_VIEW_TYPE_CHARACTER = 219, GM_VIEW_TYPE_GADGET = 512, GM_VIEW_TYPE_ITEM = 1024;
constexpr uint32_t GM_VIEW_ALLEGIANCE_HOSTILE = 3;
// Pick filters once the cursor has left the view (a drag of kind 15 over it).
constexpr uint32_t GM_PICK_FILTER_LEFT_PLAYING = 0x2000000, GM_PICK_FILTER_LEFT_OBSERVING = 0;

// Kinds of what is dragged onto the world.
enum : uint32_t
{
    GM_DRAG_COMPASS_MARKER = 0,
    GM_DRAG_GOLD = 3,
    GM_DRAG_ITEM = 5,
    GM_DRAG_BAG_ITEM = 6,
    GM_DRAG_KIND_7 = 7,
    GM_DRAG_SKILL = 8,
    GM_DRAG_START_ITEM = 9,
    GM_DRAG_START_ICON = 10,
    GM_DRAG_GADGET_ITEM = 15,
    GM_DRAG_KINDS = 16,
};
constexpr int32_t GM_DROP_ACCEPT = 5;
constexpr uint32_t GM_DRAG_SKILL_OUTSIDE_BAR = 8; // a skill's hot-key index from outside a skill bar
constexpr uint32_t GM_ITEM_FLAG_NO_DROP = 0x100;
constexpr uint32_t GM_GADGET_FLAG_TAKES_ITEM = 0x4;

// The view's prompts and the children whose notifications it answers.
enum : uint32_t
{
    GM_VIEW_CHILD_ITEM_PROMPT_DROP = 86,
    GM_VIEW_CHILD_ITEM_PROMPT_APPLY = 87,
    GM_VIEW_CHILD_ITEM_PROMPT_MOVE = 88,
    GM_VIEW_CHILD_ITEM_PROMPT_SPLIT = 89,
    GM_VIEW_CHILD_ITEM_DROP_CONFIRM = 101, // user value: the item
    GM_VIEW_CHILD_SALVAGE_CONFIRM = 109,
    GM_VIEW_CHILD_SALVAGE_RARE_CONFIRM = 110,
    GM_VIEW_CHILD_GOLD_PROMPT = 116,
    GM_VIEW_CHILD_STACK_DROP = 117,
    GM_VIEW_CHILD_STACK_SPLIT = 118,
};
constexpr uint32_t GM_TEXT_STACK_DROP_OK = 806, GM_TEXT_STACK_DROP_PROMPT = 807;
constexpr uint32_t GM_TEXT_GOLD_DROP_OK = 809, GM_TEXT_GOLD_DROP_PROMPT = 808;
constexpr uint32_t GM_TEXT_DROP_WHILE_TRADING = 1111, GM_TEXT_DROP_AFTER_TRADING = 1112;
// How long after a trade window closed a single item dropped on the world still asks first.
constexpr uint64_t GM_DROP_AFTER_TRADE_FILETIME = 60000ull * 10000; // 60 s in 100-ns units
constexpr uint32_t GM_ITEM_DROP_CONFIRM_STYLES = 0x94000;
constexpr uint32_t GM_VIEW_PREF_FLAG_PARTY_WINDOW = 36;

struct GmViewInputWorld
{
    void (*cursor)(unsigned view, uint32_t file); // the view's cursor art; 0: the default
    bool (*cursorShown)();
    uint32_t (*viewType)(uint32_t agent);   // 0 without a view
    uint32_t (*allegiance)(uint32_t agent);
    uint32_t (*gadgetFlags)(uint32_t agent);
    uint32_t (*gold)();                     // carried
    void (*dropGold)(uint32_t amount);
    bool (*itemValid)(uint32_t item);
    uint32_t (*itemQuantity)(uint32_t item);
    uint32_t (*itemFlags)(uint32_t item);
    void (*itemBagSlot)(uint32_t item, uint32_t* bagSlot, uint32_t* count);
    const uint16_t* (*itemName)(uint32_t item); // coded
    void (*dropItem)(uint32_t item, uint32_t count); // sent on game maps only
    void (*useItemOn)(uint32_t agent, uint32_t item);
    void (*moveItem)(uint32_t item, uint32_t count, uint32_t bag, uint32_t slot);
    void (*itemMsg)(uint32_t msg); // the item client's messages 120 to 122
    void (*quit)(); // the program's event loop
    FrameProc splitPrompt; // the item split dialog: how many of a stack
    uint32_t (*teamCount)(); // the observed match's teams
};

// A party window's request for a window of its own on one team (observing): the screen rect of
// the button it came from {x0, y1, x1, y0} and the team's party.
struct GmViewPartyRequest
{
    float left, top, right, bottom;
    uint32_t party;
};
static_assert(sizeof(GmViewPartyRequest) == 20);
// The party window's notification asking for that window, and the message giving a window its team.
constexpr uint32_t GM_VIEW_PARTY_NOTIFY_OWN_WINDOW = 8, GM_VIEW_PARTY_MSG_TEAM = 90;
// The party window's start answered (playing): the mission selection opens with its record.
constexpr uint32_t GM_VIEW_PARTY_NOTIFY_MISSION_CHOICE = 9;
constexpr uint32_t GM_VIEW_PARTY_SPAWNED_STYLES = 0x20;
const GmViewInputWorld& GmViewInputWorldGet();
void GmViewInputWorldSetForTests(const GmViewInputWorld* world); // null: the real one

// One hover step: the agent under the stored cursor position is hovered and sets the cursor art.
void GmViewInputHoverStep(unsigned view);
// While a cinematic plays: the default cursor, and the next agent sets its art again.
void GmViewInputClearCursor(unsigned view);
// The last pointer position over the view, in the camera's screen units.
Vec2 GmViewInputCursor();
// FRAME_MSG_DRAG_OVER and FRAME_MSG_DROP over the world.
void GmViewOnDropQuery(unsigned view, const FrameDragMsg& query);
void GmViewOnDrop(unsigned view, const FrameDragMsg& drop);
// An item dropped on the world: a stack asks how many, a single item asks while trading, else it
// is dropped at once.
void GmViewItemDropPrompt(unsigned view, uint32_t item);
// The trade window closed (the time is the view's file time).
void GmViewNoteTradeClosed();
void GmViewInputResetForTests();
// How many of a stack go to (bag, slot).
void GmViewItemSplitPrompt(unsigned view, uint32_t item, uint32_t bag, uint32_t slot);
