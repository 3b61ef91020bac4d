// The skill bar (GmSkBarProc) and its eight skill slots (GmSkSlotProc).
//
// The bar fits its slots into the space it is given as a grid of 1 x 8, 2 x 4, 4 x 2 or 8 x 1
// square cells (the count whose aspect is nearest the space's, ties to the fewer columns), the
// first row at the top; with a gamepad active the two halves of a single row or column stand 6
// units apart and two markers name the gamepad's modifier buttons over slots 0 and 4. Its
// background art follows the screen edge it sits nearest (from every placement) and whether the
// bar's skills may be changed (an outpost, decided at creation). The bar passes its styles
// 0x1000, 0x2000 and 0x4000 on to its slots and tells them its agent and edge.
//
// A slot mirrors one hot key of its agent as the character client reports it: it reads the hot
// key again on every refresh, so a change not yet broadcast is taken as it is. The character
// client's skill-bar broadcast reaches the bar, which passes it on to its slots in hot-key order
// (one subscriber for the eight); a slot under no bar subscribes itself. It shows the skill
// through a skill image child (GmCtlSkImage.h) kept in step with the hot key's adrenaline,
// recharge, disabled, pending and active states, the not-usable-here mark and the key label, and
// owns the skill tooltip. A click uses the skill on a game map (a hero's use, cancel or toggle
// for a hero's slot), opens the deck builder from a deck-builder button, or starts a drag; the
// deck builder may darken its slots. On a sealed-deck mission the character may place one copy
// of each skill of its deck; a placed skill that clears a limited skill says so in the chat. Dropping a skill
// from a list places a copy the character owns (the first free copy, or moves copy 0 when all
// are on the bar), clearing the hot keys that conflict with it in hot-key order; dropping one
// of the bar's own skills swaps the two hot keys; dragging a skill off the bar clears its hot key.
// Drags of another kind are ignored. What the slots ask of the game goes through GmSkBarWorld, which
// tests replace.
//
// Interface thread only.
#pragma once

#include "Vy/Ui/Hud/HudHint.h" // UI_MSG_HINT_HIGHLIGHT: wparam target id (6 + hot key: a slot)

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/MathTypes.h"

constexpr unsigned CHAR_SKILL_HOTKEYS_SHOWN = 8;

enum : uint32_t
{
    SKILL_BAR_MSG_GET_ICON_DIMS = 84, // lparam -> Vec2
    SKILL_BAR_MSG_SET_AGENT = 85,     // wparam agent
    SKILL_SLOT_MSG_SET_AGENT = 84,    // wparam agent
    SKILL_SLOT_MSG_SET_MODE = 85,     // wparam -> GmSkBarMode
    // Between a bar and the slots under it: wparam the slot's hot key, lparam the slot.
    SKILL_BAR_MSG_ADD_SLOT = 86,    // answers 1 when the bar takes the slot on
    SKILL_BAR_MSG_REMOVE_SLOT = 87,
};

enum : uint32_t
{
    SKILL_SLOT_STYLE_ALWAYS_TIP = 0x1000,
    SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000,
    SKILL_SLOT_STYLE_USABLE = 0x4000,
    SKILL_SLOT_STYLE_NO_KEY_LABEL = 0x8000,
    SKILL_BAR_STYLE_BACKGROUND = 0x8000,
    SKILL_BAR_STYLE_SINGLE_ROW = 0x10000,
};

enum : uint32_t
{
    SKILL_BAR_EDGE_BOTTOM = 0,
    SKILL_BAR_EDGE_LEFT = 1,
    SKILL_BAR_EDGE_RIGHT = 2,
    SKILL_BAR_EDGE_TOP = 3,
    SKILL_BAR_MODE_EDGES = 4,
    SKILL_BAR_MODE_TYPES = 2, // 0 locked, 1 unlocked
};

constexpr uint32_t SKILL_BAR_CHILD_MARKER_FIRST = 9; // 9 and 10, while a gamepad is active
constexpr uint32_t SKILL_SLOT_CHILD_DARKENER = 0;     // while the deck builder darkens the slot
constexpr uint32_t SKILL_SLOT_CHILD_IMAGE = 2;        // the skill image, always

// Game-wide messages of the slots.
enum : uint32_t
{
    UI_MSG_DECK_BUILDER_DARKEN = 0x10000190,       // wparam darken
    UI_MSG_DECK_BUILDER_QUERY_DARKEN = 0x10000191, // wparam -> reply word
    UI_MSG_OPEN_DECK_BUILDER = 0x10000192,         // wparam -> {agent}
    UI_MSG_QUERY_SUPPRESSING_ACTIONS = 0x100001A0, // wparam -> reply word
};
constexpr uint32_t SKILL_SLOT_LIMITED_TEXT = 72196; // "<skill> was removed from your bar" kind
constexpr unsigned SKILL_SLOT_CHAT_CHANNEL = 10;
constexpr uint32_t MOUSE_OP_DRAG_SKILL = 8;
constexpr uint32_t SKILL_BAR_MARKER_ART = 382148;

struct GmSkBarMode
{
    uint32_t modeEdge;
    uint32_t modeType;
};

struct GmSkBarLayout
{
    uint32_t art; // archive file id
    uint32_t artWidth, artHeight;
    float marginLeft, marginBottom, marginRight, marginTop;
    uint32_t tipFlags, tipValue;
    Vec2 tipOffset;
    uint32_t flags; // bit 0 mirror horizontally, bit 1 vertically
};

struct GmSkBarGrid
{
    unsigned columns, rows;
    float cell;
};

// The drag data of a skill drag (MOUSE_OP_DRAG_SKILL); hotKeyIndex 8: from outside the bar.
struct GmSkillDrag
{
    uint32_t skillId;
    uint32_t agentId;
    uint32_t hotKeyIndex;
};

const GmSkBarLayout* GmSkBarGetLayout(uint32_t modeType, uint32_t modeEdge);
GmSkBarGrid GmSkBarCalcGrid(float width, float height, bool singleRow, bool gamepad);
// The edge of a bar placed at (x, y) with its size inside a parent of the size given.
uint32_t GmSkBarEdgeOf(float x, float y, float width, float height, float parentWidth,
                       float parentHeight);
// The rects of the eight slots for the grid in a bar of height H (slot 0 top left).
void GmSkBarSlotRects(const GmSkBarGrid& grid, float height, bool gamepad, Rect rects[8]);

uintptr_t GmSkBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- What the slots ask of the game ----------------------------------------------------------

// One hot key as the character client shows it: all a slot's refresh reads.
enum : uint32_t
{
    GM_SK_HOTKEY_DISABLED = 0x1,
    GM_SK_HOTKEY_PENDING = 0x2, // at the server
    GM_SK_HOTKEY_ACTIVE = 0x4,  // the agent's skill in use
};

struct GmSkHotKeyState
{
    uint32_t skill;
    uint32_t copy;
    uint32_t adrenaline;
    uint32_t rechargeMs; // 0x7FFFFFFF: without end
    uint32_t marks;      // GM_SK_HOTKEY_*
};

struct GmSkBarWorld
{
    uint32_t (*mapKind)(); // MISSION_MAP_OUTPOST or MISSION_MAP_GAME
    uint32_t (*controlledAgent)();
    bool (*isHero)(uint32_t agent);
    void (*getHotKey)(uint32_t agent, unsigned hotKey, uint32_t* skill, uint32_t* copy);
    void (*setHotKey)(uint32_t agent, unsigned hotKey, uint32_t skill, uint32_t copy);
    void (*swapHotKeys)(uint32_t agent, unsigned from, unsigned to);
    uint32_t (*copiesOwned)(uint32_t skill);   // of the controlled character
    bool (*heroUnlocked)(uint32_t skill);      // the account's unlocked skills
    // The hot key's state as the character client shows it.
    uint32_t (*adrenaline)(uint32_t agent, unsigned hotKey);
    bool (*disabled)(uint32_t agent, unsigned hotKey);
    bool (*pending)(uint32_t agent, unsigned hotKey);
    bool (*active)(uint32_t agent, unsigned hotKey);
    uint32_t (*rechargeMs)(uint32_t agent, unsigned hotKey); // 0x7FFFFFFF: without end
    // Using: the controlled character's hot key; a hero's use on a target, cancel and toggle.
    void (*use)(uint32_t agent, unsigned hotKey);
    void (*heroUse)(uint32_t agent, unsigned hotKey, uint32_t target);
    void (*heroCancel)(uint32_t agent, unsigned hotKey);
    void (*heroToggle)(uint32_t agent, unsigned hotKey);
    uint32_t (*mission)();
    uint32_t (*deckSeed)(); // the sealed-deck seed preference, 0 none
    void (*postChat)(const uint16_t* coded, unsigned channel);
    // The hot keys of the mask's bits (bit k: hot key k), all of each at once; the others are
    // left as they are (left null: gathered from the entries above).
    void (*hotKeyStates)(uint32_t agent, uint32_t mask, GmSkHotKeyState out[CHAR_SKILL_HOTKEYS_SHOWN]);
    // The chat's call key, and the call request it makes of a slot's agent (game-server message
    // 35 {kind, agent}).
    bool (*callKeyDown)();
    void (*sendCall)(uint32_t kind, uint32_t agent);
};


class UiCtlInstance;
// What a bar's last pass of the skill-bar broadcast gave its slots: the agent, the mask of the
// slots of that agent, the hot keys, map and mission read, and the slots' count of forgetting then
// (see GmSkSlotsOnSkillBarMsg).
struct GmSkBarMemo
{
    bool known;
    uint32_t agent;
    uint32_t mask;
    uint32_t forgotten;
    uint32_t map;
    uint32_t mission;
    GmSkHotKeyState keys[CHAR_SKILL_HOTKEYS_SHOWN];
};
// The skill-bar broadcast (CHAR_MSG_SKILLBAR, wparam -> {agent}) as the bar passes it to the
// slots it took on (null: none), in hot-key order. A pass that reads what the memo holds, while no
// slot has forgotten what it read since, reaches no slot; the memo is the bar's own, cleared
// (known false) when its slots change.
void GmSkSlotsOnSkillBarMsg(UiCtlInstance* const slots[CHAR_SKILL_HOTKEYS_SHOWN], const uint32_t* words,
                            GmSkBarMemo* memo);

// The character client's (the default); tests pass their own (entries left null do nothing and
// answer 0); null restores the default.
void GmSkSetWorld(const GmSkBarWorld* world);
const GmSkBarWorld& GmSkGetWorld();

// Places a skill from outside the bar into a hot key of the agent by the rules above; false
// when the agent may not have it.
bool GmSkSlotPlaceSkill(uint32_t agent, unsigned hotKey, uint32_t skill);
// How many copies of a skill the agent may have on its bar: the character's owned copies (one of
// each skill of its sealed deck on a deck mission; one of any skill on the free-deck missions),
// one of a hero's unlocked skill, none for anyone else.
uint32_t GmSkSlotCopiesAllowed(uint32_t agent, uint32_t skill);
// The recharge the skill image shows for a hot key's remaining milliseconds (0x7FFFFFFF:
// without end) and the skill's recharge time in seconds (0x7FFFFFFF: none).
struct GmSkImageTime;
GmSkImageTime GmSkSlotRecharge(uint32_t remainingMs, uint32_t skillRechargeSeconds);
// The cursor a slot shows at the source of its skill drag: an art file, and the picture laid over
// it (0: none), by the effect the target under the pointer offers (0: it would not take the skill).
struct GmSkSlotDragCursor
{
    uint32_t art, picture;
};
GmSkSlotDragCursor GmSkSlotDragCursorFor(int32_t effect);
// The darkener the deck builder lays over a slot: a translucent black quad.
uintptr_t GmSkSlotDarkenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
