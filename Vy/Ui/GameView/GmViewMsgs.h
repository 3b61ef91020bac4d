// The game view's reactions to game-wide interface messages: what the game-state clients, the
// agent view and the windows announce becomes a speech bubble, a line in the chat, a notice in
// a HUD queue, a window opened with the event's data, a camera change or an answer. The view
// subscribes to every id it handles when it is created (GmViewRegisterMsgs) and finds each
// message's reaction in one table.
//
// Payloads are the structs below, shared with their senders; a payload's pointers and words come
// from server data, so what they name is checked before use: a record that is missing, a feature,
// behaviour or agent out of range is logged and gives no reaction. What the reactions ask of the
// game beyond the view's and the key commands' worlds goes through GmMsgWorld, which tests
// replace. Interface thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

#include <cstdint>

// Message ids the view names.
enum : uint32_t
{
    UI_MSG_ACCOUNT_FEATURE = 0x10000001,
    UI_MSG_AGENT_ADDED = 0x10000007, // wparam agent
    UI_MSG_AGENT_REMOVED = 0x10000008,
    UI_MSG_NPC_LINE = 0x1000000c,
    UI_MSG_MONOLOGUE = 0x10000017,
    UI_MSG_MONOLOGUE_END = 0x10000018,
    UI_MSG_SCREEN_OVERLAY = 0x1000001f,
    UI_MSG_TARGET_CHANGED = 0x10000020,
    UI_MSG_WALK_PLAYER = 0x10000021,
    UI_MSG_CAMERA_AGENT = 0x10000022,
    UI_MSG_SKILL_USE_FIRST = 0x10000023, // canceled, executed, used, interrupted, warming up
    UI_MSG_SKILL_USE_LAST = 0x10000027,
    UI_MSG_MISSION_LABEL = 0x10000029,
    UI_MSG_POSTPROC_PRESET = 0x10000034,
    UI_MSG_HERO_ACTIVATED = 0x10000038, // the character client's hero record
    UI_MSG_VIEW_REBUILD = 0x10000086,   // {kind}: 3 builds the view afresh
    UI_MSG_SALVAGE_OFFER = 0x100000fd,  // UiMsgSalvageOffer
    UI_MSG_SALVAGE_PAIR = 0x10000102,   // UiMsgSalvagePair
    UI_MSG_UPGRADE_OFFER = 0x10000108,  // UiMsgUpgradeOffer
    UI_MSG_UPGRADE_OPEN = 0x10000109,
    UI_MSG_UPGRADE_ITEM = 0x100001a6,   // UiMsgUpgradeItem
    UI_MSG_HERO_COMMANDER_CLOSE = 0x1000019c,  // wparam the hero's agent
    UI_MSG_HERO_COMMANDER_TOGGLE = 0x1000019e, // wparam the hero's agent
    UI_MSG_PET_COMMANDER_CLOSE = 0x100001af,   // wparam the pet
    UI_MSG_PET_COMMANDER_OPEN = 0x100001b2,    // wparam the pet
    UI_MSG_HERO_BEHAVIOUR = 0x1000003a,
    UI_MSG_CAMERA_EFFECT = 0x10000055,
    UI_MSG_CAMERA_EFFECT_END = 0x10000057,
    UI_MSG_PLAYER_BADGE = 0x10000067, // {player, ..., badge}
    UI_MSG_CAMERA_TRANSFORM = 0x1000006f,
    UI_MSG_CAMERA_MARKER = 0x10000070,
    UI_MSG_CAMERA_SHAKE = 0x10000071,
    UI_MSG_CAMERA_SHAKE_SMOOTH = 0x10000072,
    UI_MSG_CAMERA_SHAKE_AGENT = 0x10000073,
    UI_MSG_CAMERA_SHAKE_POINT = 0x10000074,
    UI_MSG_CINEMATIC_START = 0x10000076,
    UI_MSG_CINEMATIC_END = 0x1000007a,
    UI_MSG_CHAT_TEXT = 0x1000007f,
    UI_MSG_SPEECH = 0x10000080,
    UI_MSG_PLAYER_SPEECH = 0x10000082,
    UI_MSG_KEYS_CHANGED = 0x1000008c,
    UI_MSG_DEATH_START = 0x1000008d,
    UI_MSG_DEATH_END = 0x1000008e,
    UI_MSG_CONTROL_PANEL = 0x10000099, // UiMsgControlPanel
    UI_MSG_NOTIFY = 0x100000a2,
    UI_MSG_PREGAME_ONLY = 0x100000a4,
    UI_MSG_SELECT_AGENT = 0x100000b3,
    UI_MSG_SELECT_PLAYER = 0x100000b4,
    UI_MSG_UNLOCK_0 = 0x100000be,
    UI_MSG_UNLOCK_1 = 0x100000c0,
    UI_MSG_UNLOCK_2 = 0x100000c2,
    UI_MSG_UNLOCK_3 = 0x100000c3,
    UI_MSG_MISSION_STATUS_A = 0x100000cb,
    UI_MSG_MISSION_STATUS_B = 0x100000cc,
    UI_MSG_GUILD_INVITE = 0x100000d5,
    UI_MSG_HINT = 0x100000e1,
    UI_MSG_HINT_END = 0x100000e2,
    UI_MSG_SYSTEM_ERROR = 0x10000119,
    UI_MSG_PREF_FLAG = 0x10000141,
    UI_MSG_PREF_WINDOW = 0x10000143,
    UI_MSG_PROMOTION_0 = 0x10000149,
    UI_MSG_QUEST_NOTICE = 0x1000014e, // {quest}
    UI_MSG_QUEST_COMPLETE_FIRST = 0x10000155,
    UI_MSG_QUEST_COMPLETE_LAST = 0x10000159,
    UI_MSG_SCORE_SUMMARY = 0x1000015d,
    UI_MSG_TRADE_STARTED = 0x10000165,
    UI_MSG_HUD_LAYOUT_LIST = 0x1000016e,
    UI_MSG_CONTROL_DIALOG = 0x10000170, // no payload
    UI_MSG_HOVER_HOLD = 0x1000018a,
    UI_MSG_ACTIONS_SUPPRESSED = 0x100001a0,
    UI_MSG_TRADE_REQUEST = 0x100001a5,
    UI_MSG_PARTY_BATTLE_SHOW = 0x100001a8, // wparam: 1 open, 0 close
};

// Selection flags of UI_MSG_SELECT_AGENT and UI_MSG_SELECT_PLAYER.
enum : uint32_t
{
    UI_SELECT_FLAG_DBL_CLICK = 1,
    UI_SELECT_FLAG_DUE_TO_CLICK = 2,
    UI_SELECT_FLAG_NO_INTERACT = 4,
};

struct UiMsgGameSelect
{
    uintptr_t selectFlags;
    uintptr_t agentId; // a player id for UI_MSG_SELECT_PLAYER
};

// A line of speech over an agent for `milliseconds`.
struct UiMsgMonologue
{
    uintptr_t agent;
    const uint16_t* text; // coded
    uintptr_t milliseconds;
    uintptr_t flag;
};

// An agent's line said aloud, as the character client broadcasts it: into the first dialogue
// queue when `queue` is non-zero, else the second, or a bubble over the speaker. The dialogue
// item reads the same words as its create record (GmAgentDialogueCreate: agent, title, text,
// duration).
struct UiMsgNpcLine
{
    uintptr_t agent;
    const uint16_t* name; // coded
    const uint16_t* text; // coded
    uintptr_t durationMs; // 0: from the text
    uintptr_t queue;
};

// The interaction window's create record, made from an agent's dialogue text (the character
// client's words {1, agent, text}): the kind (1 a character), the agent and the coded text. The
// window (GmNpc.h) reads this layout.
struct GmViewInteraction
{
    uint32_t kind;
    uint32_t agent;
    const uint16_t* text;
};

// Speech: UI_MSG_SPEECH names an agent, UI_MSG_PLAYER_SPEECH a player.
struct UiMsgSpeech
{
    uintptr_t kind;
    const uint16_t* text;
    uintptr_t unused;
    uintptr_t agent;
    uintptr_t quiet; // non-zero: no bubble
};

struct UiMsgChatText
{
    uintptr_t channel;
    const uint16_t* text;
};

// The game's control panel asked for, with the value it is given (its control message 84).
struct UiMsgControlPanel
{
    uintptr_t value;
};

struct UiMsgAccountFeature
{
    uintptr_t feature;
};

// An agent's skill as the agent view announces it.
struct UiMsgSkillUse
{
    uint32_t agent, skill;
};

// The character client's hero record: the words the view reads.
struct UiMsgHeroActivated
{
    uint32_t hero, agent;
};

struct UiMsgHeroBehaviour
{
    uintptr_t unused0;
    uintptr_t hero;
    uintptr_t unused2;
    uintptr_t aiMode; // 0..2
};

// The guild client's record of the invitation (kind 0 invited, 1 inviter asks, 2 inviter's guild).
struct GuildCliInvite;
struct UiMsgGuildInvite
{
    const GuildCliInvite* data;
};

// UI_MSG_HINT carries the hint's own create record, `GmHintCreate` (Vy/Ui/Hud/HudHint.h).

struct UiMsgNotify
{
    const uint16_t* text;
};

struct UiMsgShake
{
    float amplitude, duration;
    uintptr_t agent;
    float x, y;
};

struct UiMsgPostProcPreset
{
    uintptr_t preset;
    float intensity;
};

// The screen's colour overlay: one ARGB colour, faded out at once.
struct UiMsgScreenOverlay
{
    uint32_t color;
};

struct UiMsgQuestNotice
{
    uintptr_t quest;
};

// The item client's salvage offer: the item and the three parts it offers.
struct UiMsgSalvageOffer
{
    uint32_t unused, item, part[3];
};

// The salvage kit's two words (the second its salvage code), kept for the next offer.
struct UiMsgSalvagePair
{
    uint32_t word0, code;
};

// An upgrade component dropped on an item: {0, confirmation kind, upgrade item, target item}.
struct UiMsgUpgradeItem
{
    uint32_t unused, kind, upgrade, target;
};

// The item client's upgrade offer: its second word completes the upgrade record.
struct UiMsgUpgradeOffer
{
    uint32_t unused, word, data[3];
};

struct UiMsgPrefFlag
{
    uintptr_t pref;
    uintptr_t value;
};

struct UiMsgTradeStarted
{
    uintptr_t prompt;
    uintptr_t partner; // player
};

// The chat channels the reactions post on.
constexpr unsigned GM_CHAT_CHANNEL_ERROR = 7;
constexpr unsigned GM_CHAT_CHANNEL_SYSTEM = 10;
constexpr unsigned GM_CHAT_CHANNEL_PARTY = 11;
constexpr unsigned GM_ACCOUNT_FEATURES = 132;
constexpr uint32_t GM_AGENT_LIMIT = 0x01000000;
constexpr uint32_t GM_VIEW_RANGE_AGENT_TEXT = 0x01000000;
constexpr uint32_t GM_VIEW_RANGE_MONOLOGUE = 0x02000000;
constexpr uint32_t GM_VIEW_CHILD_PROMOTION = 294;
constexpr uint32_t GM_VIEW_CHILD_COMPLETION = 8;
constexpr uint32_t GM_VIEW_CHILD_UNLOCK = 108;
constexpr uint32_t GM_VIEW_CHILD_OVERLAY = 9;
constexpr uint32_t GM_VIEW_CHILD_TARGET_KEY_HINT = 80, GM_VIEW_CHILD_PROXIMITY_KEY_HINT = 81;
constexpr uint32_t GM_VIEW_RANGE_PARTY_TAG = 0x04000000;
constexpr uint32_t GM_VIEW_FLAG_EXAMINE = 0x8; // a game master's examine mode
constexpr float GM_ERROR_LINE_SECONDS = 1.5f;

// How the view's sounds play: as the interface's own sounds, or as game sounds without a handle.
constexpr uint32_t GM_SOUND_INTERFACE = 0, GM_SOUND_GAME = 0x41;

// A hero of the account as the view's notices read it.
struct GmMsgHero
{
    uint32_t hero, agent;
    bool anySkill; // one of its eight skill slots holds a skill
    bool weapon;   // it holds an item in equipment slot 0
};

struct GmMsgWorld
{
    void (*chatLine)(unsigned channel, const uint16_t* coded);
    uint32_t (*featureUnits)(uint32_t feature);      // unused units the account has
    uint32_t (*featureUnlockType)(uint32_t feature); // 5: none
    uint32_t (*featureName)(uint32_t feature);       // text id
    const uint16_t* (*heroName)(uint32_t hero);      // coded; null: no such hero
    bool (*playerCharacter)(uint32_t agent);         // a player's character
    bool (*hostile)(uint32_t agent);
    bool (*character)(uint32_t agent);
    uint32_t (*playerAgent)(uint32_t player);
    bool (*agentPosition)(uint32_t agent, Vec2* xy);
    void (*hover)(uint32_t agent);
    void (*holdHover)(bool hold);
    void (*selection)(bool enabled);
    void (*sendSelect)(uint32_t agent, uint32_t player);
    bool (*missionFlag40000)();
    void (*sound)(uint32_t file, uint32_t flags); // an archive file; GM_SOUND_INTERFACE: the interface's
    void (*tradeRequest)(uint32_t agent);
    void (*tradeCancel)();
    // The agent under a screen point (-1 to 1 from the lower left) that passes the filter, or 0.
    uint32_t (*pick)(uint32_t filter, const Vec2& screenPoint);
    uint32_t (*mission)();
    const char16_t* (*searchEntryName)(uint32_t entry); // a party search entry's; null: not listed
    bool (*partyLeader)(); // the local player leads the party
    // The account's heroes in the world in the character client's order; false past the last.
    bool (*heroAt)(unsigned index, GmMsgHero* hero);
    uint32_t (*agentPlayer)(uint32_t agent); // the player whose character the agent is; 0: none
    // The party-tag record of a player: whether it names that player, and its tag kind.
    bool (*partyTag)(uint32_t player, uint32_t* kind);
    uint32_t (*world)();       // the client data's world field
    uint32_t (*missionType)();
    // Post-processing presets: whether they can be applied, and the four parameter groups.
    bool (*postProcAvailable)();
    void (*postProcFinal)(float x); // 0 switches the effect off
    void (*postProcGroup1)(float a, float b);
    void (*postProcGroup2)(float a, uint32_t rgb, float b);
    void (*postProcGroup3)(float a, float b, float c);
    void (*postProcGroup4)(float x);
    uint32_t (*worldAction)(uint32_t agent); // the action a click on the agent takes; 6: none
    // The key icon of a key action: its image list and cell; false when the action has none.
    bool (*keyIcon)(uint32_t keyAction, HFrameImageList* list, unsigned* cell);
    const uint16_t* (*questName)(uint32_t quest); // coded; null: no such quest
    void (*chatCommand)(const char16_t* text);    // a chat line as the player would send it
    const uint16_t* (*agentName)(uint32_t agent); // coded; null: no such agent
    // The attribute points an agent has not spent, and the count they are weighed against.
    void (*attributePoints)(uint32_t agent, int32_t* unspent, int32_t* total);
    const uint16_t* (*keyName)(uint32_t keyAction); // coded name of the key bound; null: unbound
    bool (*hasParty)(bool observing); // the local player's party, or the observed one
    bool (*partyLocked)();
    void (*setPrefFlag)(unsigned pref, bool value);
    uint32_t (*itemFlags)(uint32_t item);
    uint32_t (*itemFormula)(uint32_t item);
    const uint16_t* (*itemName)(uint32_t item); // coded; null: no such item
    void (*itemMessage)(uint32_t message);      // 120 cancels a salvage, 122 goes on with it
    bool (*petOwner)(uint32_t pet, uint32_t* owner); // false: no such pet
    // The agents of the agent view that pass a filter.
    void (*agents)(uint32_t filter, TArray<uint32_t>* out);
    // An upgrade of an item: the target's upgrade position asked for, then the upgrade applied
    // with its confirmation kind.
    void (*upgradeStart)(uint32_t targetItem);
    void (*upgradeApply)(uint32_t kind, uint32_t upgradeItem);
    uint32_t (*charStat)(unsigned stat);  // the character's shown value
    uint32_t (*itemType)(uint32_t item);  // the item's type; 0xFFFFFFFF for no such item
    void (*useItemOnAgent)(uint32_t agent, uint32_t item);
    // A player's character name (null: none); the friend client's list of players met (kind 3
    // in a party, 4 in a trade); the players of a party (at most max).
    const char16_t* (*playerCharName)(uint32_t player);
    void (*addRecentPlayer)(const char16_t* name, uint32_t kind);
    unsigned (*partyPlayers)(uint32_t party, uint32_t* players, unsigned max);
    uint32_t (*allegiance)(uint32_t agent); // the character client's (3 hostile)
};
const GmMsgWorld& GmMsgWorldGet();
void GmMsgWorldSetForTests(const GmMsgWorld* world); // null: the real one

// The agent whose dialogue window the player opened last: the windows stay open while the player
// stops by that agent (forgotten with the view).
void GmViewRememberDialogueTarget(uint32_t agent);

// Subscribes the view to the messages it handles, and forgets what the last view kept between
// messages (the salvage kit's words and the pending upgrade).
void GmViewRegisterMsgs(unsigned view);
// The party window (child 99): shown only while there is a party to show (the observed one for
// an observer); an open one comes forward.
void GmViewPartyWindowShow(unsigned view, bool show);
// A player in a game map opens or closes it, in an outpost only brings it forward; an observer
// hides or shows it with the spawned party windows and keeps the choice (flag preference 36).
void GmViewPartyWindowToggle(unsigned view);
// The pet commander windows (rows 31 to 38): the player's pet's, or the one of its owner hero's
// commander slot; closing closes every one that shows the pet.
void GmViewPetCommanderOpen(unsigned view, uint32_t pet);
void GmViewPetCommanderClose(unsigned view, uint32_t pet);
// A game master's switch: the view hears the agents' skill uses and posts each as a chat line.
void GmViewToggleSkillUseTexts(unsigned view);
// A player met: the character name without a bracketed or parenthesised last word goes to the
// friend client's players met with the kind (3 in a party, 4 in a trade); none without a name.
void GmViewAddRecentPlayer(uint32_t player, uint32_t kind);
// A post-processing preset at an intensity, as the preset message applies it (intensity 0: the
// effect reset; a preset past the table or an intensity that is not a number is logged and left).
void GmViewApplyPostProcPreset(uint32_t preset, float intensity);
constexpr uint32_t GM_VIEW_FLAG_SKILL_USE_TEXTS = 0x4;
// Whether the trade button offers a trade with the agent: another player's character that is not
// hostile.
bool GmViewIsTradePartner(uint32_t agent);
// The notices of the account's heroes as the player enters a map: each hero's unspent attribute
// points and, in a game map, a hero without skills or without a weapon, each naming the key that
// opens the window to mend it.
void GmViewHeroNoticesAtEntry();
// The party tags of the players already present as the player enters an outpost (later arrivals
// get theirs as their agents are added).
void GmViewPartyTagsAtEntry(unsigned view);
constexpr uint32_t GM_AGENTS_PLAYING = 0x2000100, GM_AGENTS_OBSERVING = 256;
// The reaction to one game-wide message; 0 for an id the view does not handle.
uintptr_t GmViewOnUiMsg(unsigned view, uint32_t id, uintptr_t wparam, uintptr_t lparam);
bool GmViewHandlesMsg(uint32_t id);
// The world action (GmWorldAction.h) an interaction with an agent the player selected, clicked
// or named by a key command would carry out: 6 (none) for an agent without a view, while
// observing or actions are suppressed, without a living controlled character, on the controlled
// agent itself, and for a single click while single clicks do not interact or on a character
// that is not hostile. A key command approaches instead of attacking, talking, picking up or
// using.
uint32_t GmViewCanInteract(uint32_t agent, bool forKeyCommand, uint32_t selectFlags);
// Carries that world action out (a single click as such); with none, a double click or key
// command with the chat's call key held calls the agent out to the party instead. An attack
// while automatic targeting is on goes to the automatic target when that is another agent to
// attack. Five attacks within the count's fall of one a second, in a mission of region 7 or 11
// without mission flag 0x40000, raise the attack hint (UI_MSG_HINT, unless the HUD layout
// switches hints off) and start the count again.
void GmViewInteract(uint32_t agent, bool forKeyCommand, uint32_t selectFlags);
void GmViewInteractHintDecay(float seconds);
void GmViewInteractHintReset();
void GmViewCreateMonologue(unsigned view, const UiMsgMonologue& monologue);
// A left click alone on the world at a screen point: the agent under it is selected (and, by the
// interaction rules, acted on), else the player walks there.
void GmViewOnWorldClick(unsigned view, const Vec2& screenPoint, bool doubleClick);
constexpr uint32_t GM_PICK_FILTER_PLAYING = 0x60026DB, GM_PICK_FILTER_OBSERVING = 0x40026DB;
constexpr uint32_t GM_MISSION_NO_WALK = 467;
