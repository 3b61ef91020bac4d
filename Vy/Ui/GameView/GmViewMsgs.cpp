/*
 * Turns the interface messages the game view hears into windows, HUD queue items, camera moves,
 * sounds and chat lines. GmViewRegisterMsgs clears the state kept between messages and subscribes
 * the view to the ids in s_msgRows; GmViewOnUiMsg then finds a message's row by binary search,
 * checks its payload and calls the handler. Handlers reach the game mostly through the s_msgWorld
 * function table, which tests can replace, beside GmKeyWorld and GmViewWorld. Salvage and upgrade
 * run over several messages, so s_salvagePair and s_upgrade carry earlier answers to later
 * handlers, and s_dialogueTarget ties the floating windows to one agent. The last part holds what
 * is called directly: the party window, pet commanders, recent players, and interaction and clicks
 * in the world.
 */
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Cinematic/CiScript.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvCharData.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Chat/ChatEdit.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Trade/TradeCli.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/AgentText/AtBase.h"
#include "Vy/Ui/AgentText/AtFloat.h"
#include "Vy/Ui/AgentText/AtName.h"
#include "Vy/Ui/AgentText/AtParty.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/GameView/GmApi.h"
#include "Vy/Ui/GameView/GmHeroCommander.h"
#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/Hud/Chat/GmChat.h"
#include "Vy/Ui/Hud/GmAgentDialogue.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/Hud/GmProximityList.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/Hud/GmWeaponSlot.h"
#include "Vy/Ui/Hud/GmWorldAction.h"
#include "Vy/Ui/Hud/HudHint.h"
#include "Vy/Ui/Hud/HudPromotion.h"
#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiIcon.h"
#include "Vy/Ui/UiRoot.h"
#include "Vy/Ui/UiStart.h"
#include "Vy/Ui/UiPlace.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t MSG_TEXT_HERO_NOTICE = 1643;
constexpr uint32_t MSG_TEXT_FEATURE_UNITS = 1728;
// First of three consecutive texts, one for each behaviour 0 to 2: behaviour 2 gives 56361. The
// next number, 56362, is already the attribute point text, so OnHeroBehaviour must refuse larger
// values.
constexpr uint32_t MSG_TEXT_BEHAVIOUR_FIRST = 56359;
constexpr uint32_t MSG_TEXT_GUILD_INVITED = 32919, MSG_TEXT_GUILD_ASKS = 1844, MSG_TEXT_GUILD_OTHER = 32920;
constexpr uint32_t MSG_TEXT_SEARCH_REQUEST = 57793;
constexpr uint32_t MSG_FEATURE_UNLOCK_NONE = 5;
constexpr uint32_t MSG_SPEECH_MS = 3000;
constexpr uint32_t MSG_ERROR_STYLES = 0x24020;
constexpr uint32_t MSG_ERROR_COLOR = 0xFFFC423B;
constexpr uint32_t MSG_ERROR_SOUND = 230194;
constexpr uint32_t MSG_DEATH_SOUND = 265625, MSG_REVIVE_SOUND = GM_VIEW_SOUND_LEAVE;
constexpr uint32_t MSG_TRADE_SOUND = 134899;
constexpr uint32_t MSG_TIMER_ERROR_FADE = 0;
// Amplitude lost per unit of distance between the shake and the controlled agent. A shake of
// amplitude 1 is gone after 1 / 0.0032 = 312.5 units.
constexpr float MSG_SHAKE_FALLOFF = 0.0032f;
constexpr unsigned MSG_ROW_INVENTORY = 17, MSG_ROW_TRADE = 54;
constexpr uint32_t MSG_TRADE_IS_RUNNING = 85, MSG_TRADE_PARTNER = 86, MSG_TRADE_RAISE = 84;
constexpr uint32_t QUEUE_ITEM_STYLES_SECOND = 0x1000;
constexpr uint32_t MSG_TEXT_QUEST_NOTICE = 1735;
constexpr uint32_t MSG_TAG_COLOR_KIND1 = 0xFFFFFFFF, MSG_TAG_COLOR = 0xFF00FFFF;
constexpr uint32_t MSG_MISSION_TYPE_NO_TAGS_A = 19, MSG_MISSION_TYPE_NO_TAGS_B = 13;
// 0x80000 is the same bit as MSG_MISSION_FLAG_PARTY_WAIT, so a mission whose outpost waits for the
// party's members shows no party tags.
constexpr uint32_t MSG_MISSION_FLAGS_NO_TAGS = 0x10 | 0x80000;
constexpr uint32_t MSG_KEY_ACTION_PROXIMITY = 311;
constexpr unsigned MSG_EXAMINE_CHARS = 16;
// Size of the stack array OnOwnParty collects player ids in. The real partyPlayers cuts its count
// to this limit before it writes.
constexpr unsigned MSG_PARTY_PLAYERS_MAX = 64;
constexpr uint32_t MSG_RECENT_PARTY = 3, MSG_RECENT_TRADE = 4; // the friend client's kinds of players met
constexpr uint32_t MSG_CHANNEL_SKILL_USE = 5;
constexpr uint32_t MSG_TEXT_UNKNOWN_AGENT = 3;
constexpr uint32_t MSG_TEXT_ATTRIBUTE_POINTS = 56362;
constexpr uint32_t MSG_TEXT_HERO_NO_SKILLS = 56560, MSG_TEXT_HERO_NO_WEAPON = 56561;
constexpr uint32_t MSG_TEXT_HERO_16_LINE = 82876, MSG_TEXT_HERO_16_ARG = 82779;
constexpr uint32_t MSG_HERO_16 = 16;
constexpr int32_t MSG_ATTRIBUTE_NOTICE_MIN = 9;
constexpr uint32_t MSG_REBUILD_KIND = 3;
constexpr uint32_t MSG_PARTY_STYLES = 0x20, MSG_PARTY_GAMEPAD_FLAGS = 64;
constexpr float MSG_PARTY_MOBILE_WIDTH = 192;
constexpr uint32_t MSG_PARTY_MOBILE_MSG = 88, MSG_PARTY_SELECT_MISSION_MSG = 91, MSG_PARTY_MOBILE_HEIGHT_MSG = 92;
constexpr unsigned MSG_PREF_FLAG_PARTY_SHOWN = 36;
constexpr uint32_t MSG_VIEW_CHILD_REDIRECT = 100;
constexpr uint32_t MSG_MISSION_FLAG_PARTY_WAIT = 0x80000;
constexpr uint32_t MSG_ITEM_SALVAGE_CANCEL = 120, MSG_ITEM_SALVAGE_PROCEED = 122;
constexpr uint32_t MSG_SALVAGE_KIT_FORMULA = 1498;
// Both masks are tested for a non-zero result, so one matching bit is enough to make an item a
// kit, or salvageable.
constexpr uint32_t MSG_ITEM_FLAGS_KIT = 0x1100, MSG_ITEM_FLAGS_SALVAGEABLE = 0x4110000;
constexpr uint32_t MSG_ITEM_FLAGS_PARTS = 0x420000, MSG_ITEM_FLAG_ASK = 0x800000;
constexpr uint32_t MSG_SALVAGE_CODE_PARTS = 3;
constexpr uint32_t MSG_TEXT_NOT_SALVAGEABLE = 2516, MSG_TEXT_SALVAGE_PARTS = 31618, MSG_TEXT_SALVAGE_ASK = 44178;
constexpr uint32_t MSG_VIEW_CHILD_SALVAGE_PARTS = 109, MSG_VIEW_CHILD_SALVAGE_ASK = 110;
constexpr uint32_t MSG_SALVAGE_PROMPT_STYLES = 0x254030;
constexpr unsigned MSG_ROW_SALVAGE = 41, MSG_ROW_UPGRADE = 22;
constexpr uint32_t MSG_VENDOR_BIG_CLASS_FLAG = 4, MSG_VENDOR_RECORD = 84;
constexpr uint32_t MSG_DLG_CLASS_WIDTH = 0x8, MSG_DLG_CLASS_HEIGHT = 0x10;
// Row 31 is the pet of the agent the player controls; a hero's pet takes row 32 plus the hero's
// commander slot. GmViewPetCommanderClose searches the eight rows 31 to 38.
constexpr unsigned MSG_ROW_PET_PLAYER = 31, MSG_PET_ROWS = 8;
constexpr uint32_t MSG_COMMANDER_SET_AGENT = 84, MSG_PET_GET = 84;
constexpr unsigned MSG_ROW_DECK = 10, MSG_ROW_VOTE = 57, MSG_ROW_VENDOR = 55;
constexpr uint32_t MSG_DECK_STAT = 9, MSG_DECK_STAT_OPENS = 2, MSG_DECK_NO_MISSION = 212;
constexpr unsigned MSG_PREF_FLAG_PICKUP_INVENTORY = 48;
constexpr uint32_t MSG_INVENTORY_SHOW_PICKUP = 86;
constexpr uint32_t MSG_ITEM_TYPE_NO_INVENTORY_A = 6, MSG_ITEM_TYPE_NO_INVENTORY_B = 0x14;
constexpr uint32_t MSG_WORLD_NO_PICKUP_INVENTORY = 1;
constexpr uint32_t MSG_ITEM_CONFIRM = 121;
constexpr uint32_t MSG_DISTRICT_SET = 84;
constexpr uint32_t UI_MSG_HALL_ASKED = 0x10000045, UI_MSG_HALL_OFFER = 0x10000083;

// What the view keeps between messages (forgotten with the view).
UiMsgSalvagePair s_salvagePair;
// The upgrade under way, in the order the confirmation window reads it: {target item, confirmation
// kind, the item in the upgrade position, upgrade item}.
uint32_t s_upgrade[4];
// The agent whose dialogue (merchant, skill offer, NPC window) the player opened last.
uint32_t s_dialogueTarget;

void IMsgRealChatLine(unsigned channel, const uint16_t* coded)
{
    CommCliPostCodedMessage(channel, coded);
}

// Stands in the table for feature answers this client has no data for: zero units and text 0.
uint32_t IMsgRealZero(uint32_t)
{
    return 0;
}

// With this answer OnAccountFeature returns before it asks for the units or the name, so the zeros
// from IMsgRealZero are not put into a chat line.
uint32_t IMsgRealUnlockNone(uint32_t)
{
    return MSG_FEATURE_UNLOCK_NONE;
}

const uint16_t* IMsgRealHeroName(uint32_t)
{
    // The account's heroes come with the hero panel; until then no hero is known here.
    return nullptr;
}

// A player's character is an agent with a player id (the agent display table holds the agents a
// party window lists, not the players).
bool IMsgRealPlayerCharacter(uint32_t agent)
{
    return AvValidate(agent) && AvCharGetPlayerId(agent) != 0;
}

bool IMsgRealHostile(uint32_t agent)
{
    return AvValidate(agent) && !CharCliAllegianceIsFriendly(CharCliAgentGetAllegiance(agent));
}

// Told by the agent's type alone, without a validity check first. GmViewCanInteract asks it to
// apply the single-click allegiance rule to characters and not to other agents.
bool IMsgRealCharacter(uint32_t agent)
{
    return AvGetType(agent) == 219;
}

uint32_t IMsgRealPlayerAgent(uint32_t player)
{
    return CharCliPlayerGetAgent(player);
}

// Writes xy only when it returns true. OnShake leaves on false, so its uninitialised from and to
// are not read.
bool IMsgRealPosition(uint32_t agent, Vec2* xy)
{
    if (!AvValidate(agent))
        return false;
    Vec3 p;
    AvGetPosition(&p, agent);
    *xy = {p.x, p.y};
    return true;
}

// Agent 0 is passed on without the validity check, as it means no agent; a non-zero agent without
// a view leaves the hover as it was.
void IMsgRealHover(uint32_t agent)
{
    if (!agent || AvValidate(agent))
        AvSelectSetHover(agent);
}

void IMsgRealHoldHover(bool hold)
{
    AvSelectSetHold(hold);
}

void IMsgRealSelection(bool enabled)
{
    if (enabled)
        AvSelectionEnable();
    else
        AvSelectionDisable();
}

// The selection goes to the game server by player when the player's rule allows it, else by
// agent when the agent's rule does.
void IMsgRealSendSelect(uint32_t agent, uint32_t player)
{
    // A selection made by agent arrives with player 0, so the agent's own player id is looked up
    // first. Selecting a player's character by click therefore still goes out by player when that
    // rule allows it. One message at most is sent, and none when neither rule allows it.
    if (!player)
        player = AvCharGetPlayerId(agent);
    if (GmApiCanSelectPlayer(player))
        CharCliSendWatchPlayer(player);
    else if (GmApiCanSelectAgent(agent))
        CharCliSendWatchAgent(agent);
}

bool IMsgRealFlag40000()
{
    return (MissionCliGetMissionFlags() & 0x40000) != 0;
}

void IMsgRealSound(uint32_t file, uint32_t flags)
{
    char16_t name[8];
    FileMakeArchivePath(file, name);
    // Interface sounds take the interface's own path; for the others the flags go on to the sound
    // engine unchanged.
    if (flags == GM_SOUND_INTERFACE)
        UiPlaySound(name, false);
    else
        SndPlay(name, flags);
}

void IMsgRealTradeRequest(uint32_t agent)
{
    CharCliSendTradeRequest(agent);
}

void IMsgRealTradeCancel()
{
    TradeCliCancel();
}

uint32_t IMsgRealPick(uint32_t filter, const Vec2& point)
{
    return AvPickAgent(filter, point);
}

const char16_t* IMsgRealSearchEntryName(uint32_t entry)
{
    const PartySearchEntry* found = PartyCliSearchGetEntry(entry);
    return found ? found->name : nullptr;
}

bool IMsgRealPartyLeader()
{
    return PartyCliIsLeader() != 0;
}

// Answers 0 both for an agent without a view and for one that is not a player's, so callers need a
// single test before they treat the result as a player.
uint32_t IMsgRealAgentPlayer(uint32_t agent)
{
    return AvValidate(agent) ? AvCharGetPlayerId(agent) : 0;
}

bool IMsgRealPartyTag(uint32_t player, uint32_t* kind)
{
    return CharCliPartyTagGet(player, kind);
}

// While this answers false, GmViewApplyPostProcPreset returns at its first check and none of the
// empty functions below is reached. They fill the table so that its entries can be called without
// null tests.
bool IMsgRealPostProcAvailable()
{
    // The post-processing module takes no presets on any device yet.
    return false;
}

void IMsgRealPostProcFloat(float)
{
}

void IMsgRealPostProcGroup1(float, float)
{
}

void IMsgRealPostProcGroup2(float, uint32_t, float)
{
}

void IMsgRealPostProcGroup3(float, float, float)
{
}

uint32_t IMsgRealWorldAction(uint32_t agent)
{
    return GmGetWorldAction(agent);
}

// The key and its kind are asked for because the call needs somewhere to put them, and are then
// dropped; the key hint needs the image list and the cell.
bool IMsgRealKeyIcon(uint32_t keyAction, HFrameImageList* list, unsigned* cell)
{
    uint32_t key = 0, kind = 0;
    return UiInputGetHotkeyIcon(keyAction, list, cell, &key, &kind);
}

const uint16_t* IMsgRealQuestName(uint32_t quest)
{
    if (!CharCliQuestExists(quest))
        return nullptr;
    CharChallengeInfo info = {};
    CharCliQuestGetInfo(quest, &info);
    return info.name;
}

void IMsgRealChatCommand(const char16_t* text)
{
    CommCliSendChatText(text, 0);
}

const uint16_t* IMsgRealAgentName(uint32_t agent)
{
    return AvValidate(agent) ? CharCliAgentGetName(agent) : nullptr;
}

void IMsgRealAttributePoints(uint32_t agent, int32_t* unspent, int32_t* total)
{
    *unspent = CharCliAttribGetPointsAvail(agent);
    *total = CharCliAttribGetPointsTotal(agent);
}

// Looks at the first key bound to the action only, as index starts at 0. Null covers both an
// unbound action and a key numbered CONST_KEY_ORDINARY or above; callers then print the action's
// number instead.
const uint16_t* IMsgRealKeyName(uint32_t keyAction)
{
    unsigned index = 0;
    uint32_t key = 0;
    if (FrameEnumRemappedKeys(keyAction, &index, &key) && key < CONST_KEY_ORDINARY)
        return ConstKeyGetName(key);
    return nullptr;
}

// The argument, whether the player observes, is not needed here: one party id answers for both
// cases.
bool IMsgRealHasParty(bool)
{
    // The party client holds the party the player is in, and the one an observer watches.
    return PartyCliGetPartyId() != 0;
}

bool IMsgRealPartyLocked()
{
    return PartyCliIsLocked() != 0;
}

void IMsgRealSetPrefFlag(unsigned pref, bool value)
{
    PrefSetFlag(pref, value ? 1 : 0);
}

// An item without data reads as having no flags, so the flag tests in OnSalvageOffer all fail for
// it.
uint32_t IMsgRealItemFlags(uint32_t item)
{
    const ItemCliData* data = ItemCliGetData(item);
    return data ? data->flags : 0;
}

const uint16_t* IMsgRealItemName(uint32_t item)
{
    return ItemCliValidate(item) ? ItemCliGetName(item, 0, 0) : nullptr;
}

// The numbers must stay equal to MSG_ITEM_SALVAGE_CANCEL, MSG_ITEM_CONFIRM and
// MSG_ITEM_SALVAGE_PROCEED, which the handlers pass. Another number is dropped without a log, so a
// change on one side alone would silently stop the salvage dialogue.
void IMsgRealItemMessage(uint32_t message)
{
    if (message == 120)
        ItemCliSalvageCancel();
    else if (message == 121)
        ItemCliSalvageConfirm();
    else if (message == 122)
        ItemCliSalvageProceed();
}

void IMsgRealUpgradeStart(uint32_t target)
{
    ItemCliRequestUpgradeTarget(ItemCliGetInventoryId(target), target);
}

// The owner is written only when the pet is found; on false the caller's value stays as it was.
bool IMsgRealPetOwner(uint32_t pet, uint32_t* owner)
{
    CharPet entry = {};
    if (!CharCliPetFind(pet, &entry))
        return false;
    *owner = entry.owner;
    return true;
}

// Walks the hero enumeration from its start on each call, so index 2 takes three steps. False
// means that there is no hero at that index, which is what ends the loop in
// GmViewHeroNoticesAtEntry; out is untouched then.
bool IMsgRealHeroAt(unsigned index, GmMsgHero* out)
{
    unsigned cursor = 0;
    const CharHero* hero = nullptr;
    for (unsigned i = 0; i <= index; ++i)
        if (!(hero = CharCliHeroEnum(&cursor)))
            return false;
    out->hero = hero->hero;
    out->agent = hero->agent;
    out->anySkill = false;
    // Goes from the last slot down to slot 0 and stops at the first skill found, since the notice
    // asks only whether the bar is empty.
    for (unsigned slot = CHAR_SKILL_HOTKEYS; slot-- > 0 && !out->anySkill;)
    {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotKeyState(hero->agent, slot, &skill, &copy);
        out->anySkill = skill != 0;
    }
    uint32_t shown = 0;
    // Equipment slot 0 is the one the missing weapon notice goes by.
    out->weapon = ItemCliGetEquippedItem(hero->inventoryId, 0, &shown) != 0;
    return true;
}

// No item, or one without data, gives 0xFFFFFFFF, which equals neither of the types OnItemPickedUp
// leaves out, so such a pick-up counts as an ordinary one.
uint32_t IMsgRealItemType(uint32_t item)
{
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->type : 0xFFFFFFFFu;
}

void IMsgRealAddRecentPlayer(const char16_t* name, uint32_t kind)
{
    FriendAdd(name, name, kind);
}

unsigned IMsgRealPartyPlayers(uint32_t party, uint32_t* players, unsigned max)
{
    // The party may hold more players than the caller's array, so the count is cut to max first.
    // Missing entries are skipped and the ids packed to the front, so the result can be smaller
    // than the count: entries 0 and 2 present out of three give two ids.
    const unsigned count = std::min(PartyCliGetPlayerCount(party), max);
    unsigned n = 0;
    for (unsigned i = 0; i < count; ++i)
        if (const PartyPlayer* p = PartyCliGetPlayer(party, i))
            players[n++] = p->playerId;
    return n;
}

// The entries are matched to GmMsgWorld's fields by position. Several neighbours share a
// signature, such as the three agent tests that return bool, so two swapped entries would compile
// and answer the wrong question. Add a new function at the place its field has in the struct.
const GmMsgWorld s_realMsgWorld = {IMsgRealChatLine,    IMsgRealZero,        IMsgRealUnlockNone, IMsgRealZero,
                                   IMsgRealHeroName,    IMsgRealPlayerCharacter, IMsgRealHostile, IMsgRealCharacter,
                                   IMsgRealPlayerAgent, IMsgRealPosition,    IMsgRealHover,      IMsgRealHoldHover,
                                   IMsgRealSelection,   IMsgRealSendSelect,  IMsgRealFlag40000,  IMsgRealSound,
                                   IMsgRealTradeRequest, IMsgRealTradeCancel, IMsgRealPick,
                                   MissionCliGetMission, IMsgRealSearchEntryName, IMsgRealPartyLeader, IMsgRealHeroAt,
                                   IMsgRealAgentPlayer, IMsgRealPartyTag, MissionCliGetWorld, MissionCliGetMissionType,
                                   IMsgRealPostProcAvailable, IMsgRealPostProcFloat, IMsgRealPostProcGroup1,
                                   IMsgRealPostProcGroup2, IMsgRealPostProcGroup3, IMsgRealPostProcFloat,
                                   IMsgRealWorldAction, IMsgRealKeyIcon, IMsgRealQuestName, IMsgRealChatCommand,
                                   IMsgRealAgentName, IMsgRealAttributePoints, IMsgRealKeyName,
                                   IMsgRealHasParty, IMsgRealPartyLocked, IMsgRealSetPrefFlag,
                                   IMsgRealItemFlags, ItemCliGetFormula, IMsgRealItemName, IMsgRealItemMessage,
                                   IMsgRealPetOwner, AvCollectAgents,
                                   IMsgRealUpgradeStart, ItemCliRequestUpgrade, CharCliGetStat, IMsgRealItemType,
                                   GmItemUseOnAgent, CharCliPlayerGetCharName, IMsgRealAddRecentPlayer,
                                   IMsgRealPartyPlayers, CharCliAgentGetAllegiance};
// Not null at any time: GmMsgWorldSetForTests puts the real table back when it is given null. The
// handlers rely on this and call through it unchecked.
const GmMsgWorld* s_msgWorld = &s_realMsgWorld;

// A plain cast. The null check is made in GmViewOnUiMsg, and only for rows whose record field is
// true; a handler whose row says false has to check wparam itself before it uses this.
template <typename T>
const T& IMsgPayload(uintptr_t wparam)
{
    return *(const T*)wparam;
}

// The show mask holds reasons to hide a child, not permission to show it: a child is visible when
// its mask is 0. This looks at one reason, the player's HUD layout.
bool IMsgSwitchedOff(uint32_t code)
{
    return (GmViewGetShowMask(code) & (1u << GM_SHOW_HUD_LAYOUT)) != 0;
}

// A part's frame: its procedure, or a stand-in naming it.
unsigned IMsgPart(unsigned parent, uint32_t styles, uint32_t code, GmHudPart part, uintptr_t createParam,
                     int32_t depth)
{
    const bool standIn = !GmHudPartGetProc(part);
    const unsigned frame = FrameCreate(parent, styles, code, GmHudPartProc(part), createParam, nullptr);
    if (frame && standIn)
        GmHudStandInSetPart(frame, part);
    if (frame && depth)
        FrameSetDepth(frame, depth);
    return frame;
}

// An item for a HUD queue: the part draws it, or a stand-in naming the part.
void IMsgEnqueue(unsigned queue, uint32_t styles, GmHudPart part, uintptr_t createParam)
{
    UiPlaceItem item = {styles, 0, GmHudPartProc(part), createParam};
    unsigned created = 0;
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, (uintptr_t)&created);
    if (created && !GmHudPartGetProc(part))
        GmHudStandInSetPart(created, part);
}

// A line about a hero on the party channel: the hero record's name, else its agent's.
void IMsgHeroLine(uint32_t hero, uint32_t agent, const uint16_t* notice)
{
    // The agent is only a fallback, and agent 0 means there is none, as when OnHeroBehaviour
    // calls. Without a name from either source the line is logged and not shown, because the text
    // needs a name as its first parameter.
    const uint16_t* name = s_msgWorld->heroName(hero);
    if (!name && agent)
        name = s_msgWorld->agentName(agent);
    if (!name)
    {
        LogMsg(LOG_ERROR, "Game view: a notice for hero %u, who is not the account's", hero);
        return;
    }
    s_msgWorld->chatLine(GM_CHAT_CHANNEL_PARTY,
                         TextEncodeStringArgs(MSG_TEXT_HERO_NOTICE, (unsigned)TEXT_PARAM_CODED_FIRST, name,
                                              (unsigned)TEXT_PARAM_CODED_FIRST + 1, notice, 0u));
}

// The key icon of an action over the agent a gamepad player would act on, as child `code`: only
// while the gamepad is the input and the agent has a world action (for the target's hint, one
// that is not talking, picking up or using).
void IMsgShowKeyHint(unsigned view, uint32_t agent, uint32_t code, uint32_t keyAction)
{
    // The old hint goes first, before any of the tests. Calling this with agent 0, or after the
    // player has put the gamepad away, is therefore how a hint is removed.
    GmViewRemoveChild(view, code);
    if (!agent || !GmHudWorldGet().gamepadActive())
        return;
    const uint32_t action = s_msgWorld->worldAction(agent);
    if (action >= WORLD_ACTIONS)
        return;
    // The target's hint is left out for these three actions; the hint of the proximity list, which
    // uses another child code, is shown for them too.
    if (code == GM_VIEW_CHILD_TARGET_KEY_HINT &&
        (action == WORLD_ACTION_TALK || action == WORLD_ACTION_PICK_UP || action == WORLD_ACTION_USE))
        return;
    AtImageCreate icon = {agent, {}, 0, {0, 0}, {16, 16}};
    // Fills the image list and cell of the icon record in place. An action without an icon gets no
    // frame.
    if (!s_msgWorld->keyIcon(keyAction, &icon.imageList, &icon.imageIndex))
        return;
    if (const unsigned frame = FrameCreate(view, 0, code, AtImageProc, (uintptr_t)&icon, nullptr))
        FrameSetDepth(frame, 6);
}

// A game master's look at the current target: the examine chat command with its id.
void IMsgExamineTarget()
{
    // Reads the current target itself instead of taking an agent, so the chat command and the
    // target change share one path. Nothing happens without a target or for a player who is not a
    // game master.
    const uint32_t target = GmKeyWorldGet().target();
    if (!target || !GmKeyWorldGet().gameMaster())
        return;
    char16_t text[MSG_EXAMINE_CHARS + 1] = u"/.examine ";
    unsigned length = 10;
    // Ten digits hold the largest 32-bit number, 4294967295.
    char16_t digits[10];
    unsigned count = 0;
    // The digits come out last one first and are copied back in reverse. Target 305 is stored as
    // 5, 0, 3 and gives "/.examine 305". The prefix takes 10 of the 16 characters, which leaves
    // room for six digits.
    for (uint32_t v = target; v; v /= 10)
        digits[count++] = (char16_t)(u'0' + v % 10);
    while (count && length < MSG_EXAMINE_CHARS)
        text[length++] = digits[--count];
    text[length] = 0;
    s_msgWorld->chatCommand(text);
}

// ---- Reactions --------------------------------------------------------------------------------

void OnAgentRemoved(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    GmCamOnAgentRemoved((uint32_t)w);
}

// Gives the payload to the same function that OnSpeech uses, so an agent has one bubble whichever
// message asked for it.
void OnMonologue(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    GmViewCreateMonologue(view, IMsgPayload<UiMsgMonologue>(w));
}

void OnMonologueEnd(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // Checked on the full word before it is narrowed to 32 bits; an id beyond the limit would give
    // a child code outside the monologue range and could hit another child.
    if (w >= GM_AGENT_LIMIT)
        return;
    GmViewDestroyChildren(view, GmViewCodeInRange(GM_VIEW_RANGE_MONOLOGUE, (uint32_t)w));
}

void OnTargetChanged(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const UiMsgAgentTarget& msg = IMsgPayload<UiMsgAgentTarget>(w);
    const uint32_t agent = msg.target;
    // The trade button exists on some HUDs only. It is offered when the new target could be traded
    // with and no trade is running; an open trade window is asked, since it can also stand there
    // as a mere prompt.
    if (FrameGetChild(view, GM_VIEW_CHILD_TRADE_BUTTON))
    {
        bool trading = false;
        if (const unsigned trade = DialogGetFrame(view, MSG_ROW_TRADE))
            trading = FrameSendMsg(trade, MSG_TRADE_IS_RUNNING, 0, 0) != 0;
        GmViewSetShowMask(view, GM_VIEW_CHILD_TRADE_BUTTON, GmViewIsTradePartner(agent) && !trading, GM_SHOW_GAME);
    }
    // The target and the player's own choice are reported as separate changes, and one message can
    // carry both. A new target takes the hover with it; a new manual choice ends the camera's look
    // at an agent.
    if (msg.targetChanged)
    {
        GmViewSetFlag(GM_VIEW_FLAG_HOVER_DIRTY, false);
        s_msgWorld->hover(agent);
    }
    if (msg.manualChanged)
        GmCamSetLookAtAgent(0);
    // While the examine mode is on, each message that reports a target sends the examine command,
    // without regard to which of the two change fields is set.
    if (agent && (GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE))
        IMsgExamineTarget();
    // The target's key hint: only a gamepad player has one to take away or show.
    if (GmHudWorldGet().gamepadActive() || FrameGetChild(view, GM_VIEW_CHILD_TARGET_KEY_HINT))
        IMsgShowKeyHint(view, GmKeyWorldGet().target(), GM_VIEW_CHILD_TARGET_KEY_HINT, GM_KEY_INTERACT);
}

void OnProximitySelected(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // Same hint as the target's, but under its own child code and key action, so the two can stand
    // at once and do not replace each other.
    IMsgShowKeyHint(view, IMsgPayload<GmProximityEntry>(w).agent, GM_VIEW_CHILD_PROXIMITY_KEY_HINT,
                    MSG_KEY_ACTION_PROXIMITY);
}

void OnExamine(unsigned, uint32_t, uintptr_t, uintptr_t)
{
    IMsgExamineTarget();
}

// Only a game master can switch the mode. Should the player stop being one, OnKeysChanged clears
// the flag, since this handler would no longer do so.
void OnToggleExamine(unsigned, uint32_t, uintptr_t, uintptr_t)
{
    if (GmKeyWorldGet().gameMaster())
        GmViewSetFlag(GM_VIEW_FLAG_EXAMINE, !(GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE));
}

// The floating model numbers and texts over an agent, keyed by the agent as the rising texts are.
void OnAgentFloater(unsigned view, uint32_t id, uintptr_t w, uintptr_t)
{
    // The agent is the first word of both payloads, so it can be read before the message is told
    // apart. The payload goes on whole to the part that draws it.
    const uint32_t agent = *(const uint32_t*)w;
    if (agent >= GM_AGENT_LIMIT)
    {
        LogMsg(LOG_ERROR, "Game view: a floater for agent 0x%x, beyond the agents", agent);
        return;
    }
    // The code depends on the agent alone, so numbers and texts over one agent share it. The
    // message that follows each kind clears them through OnAgentTextClear.
    IMsgPart(view, 0, GmViewCodeInRange(GM_VIEW_RANGE_AGENT_TEXT, agent),
             id == UI_MSG_AGENT_FLOAT ? GM_HUD_PART_FLOAT_NUMBER : GM_HUD_PART_FLOAT_TEXT, w, -8);
}

// Another player's party tag over the player's agent, outside game maps and the missions that
// keep their parties apart.
bool IMsgPartyTagsShown()
{
    // All conditions have to hold: an outpost, a world other than 1, neither of the two excluded
    // mission types and none of the excluding mission flags.
    const GmViewWorld& world = GmViewWorldGet();
    const uint32_t type = s_msgWorld->missionType();
    return s_msgWorld->world() != 1 && world.mapKind() == MISSION_MAP_OUTPOST && type != MSG_MISSION_TYPE_NO_TAGS_A &&
           type != MSG_MISSION_TYPE_NO_TAGS_B && !(world.missionFlags() & MSG_MISSION_FLAGS_NO_TAGS);
}

void IMsgCreatePartyNameTag(unsigned view, uint32_t player)
{
    const GmViewWorld& world = GmViewWorldGet();
    if (!IMsgPartyTagsShown())
        return;
    const uint32_t agent = s_msgWorld->playerAgent(player);
    if (!agent || agent >= GM_AGENT_LIMIT)
        return;
    // The old tag is destroyed before it is known whether a new one follows. A player whose party
    // tag is gone therefore loses the one on screen, and a changed tag is not drawn twice.
    GmViewDestroyChildren(view, GmViewCodeInRange(GM_VIEW_RANGE_PARTY_TAG, agent));
    uint32_t kind = 0;
    // The player's own character gets no tag.
    if (!GmKeyWorldGet().agentValid(agent) || !s_msgWorld->partyTag(player, &kind) || player == world.player())
        return;
    // Kind 1 has a colour of its own and all other kinds share the second. The record is on the
    // stack, so the part has to take what it needs while it is created.
    const AtPartyCreate tag = {player, kind, kind == 1 ? MSG_TAG_COLOR_KIND1 : MSG_TAG_COLOR};
    IMsgPart(view, 0x100, GmViewCodeInRange(GM_VIEW_RANGE_PARTY_TAG, agent), GM_HUD_PART_PARTY_TAG, (uintptr_t)&tag, -8);
}

void OnAgentAdded(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // The player is 0 for agents that are not a player's character, and those need no tag.
    if (const uint32_t player = s_msgWorld->agentPlayer((uint32_t)w))
        IMsgCreatePartyNameTag(view, player);
}

// A flash of colour over the screen that fades out in a quarter second; a new one replaces it.
void OnScreenOverlay(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // Removed first so that two flashes close together do not lie on top of each other.
    GmViewRemoveChild(view, GM_VIEW_CHILD_OVERLAY);
    const unsigned overlay = IMsgPart(view, 0x80, GM_VIEW_CHILD_OVERLAY, GM_HUD_PART_COLOR_OVERLAY,
                                      (uintptr_t)&IMsgPayload<UiMsgScreenOverlay>(w).color, 1);
    // Starts at half opacity, and the fade takes the frame away at its end, so no timer or later
    // message has to clean it up.
    if (overlay)
        FrameFadeOpacity(overlay, 0.5f, 0, 0.25f, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
}

// The post-processing presets: {a, b, c, d, e, f, colour}.
struct IMsgPreset
{
    // When a preset is applied, a, b, c and f are scaled with the intensity, while d, e and the
    // colour are passed on unchanged.
    float a, b, c, d, e, f;
    uint32_t rgb;
};
// Indexed by the preset number of the message, so the order matters. Nine presets, 0 to 8.
constexpr IMsgPreset s_presets[] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2.0f, 0.75f, 0x005CFF},    {0.8f, 1.02f, 0.04f, 0.7576f, 1.0f, 0.0f, 0xFFFFFF},
    {0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1.0f, 0x439500},   {0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1.0f, 0x7878FC},
    {0.8f, 1.02f, 0.04f, 1.2f, 2.0f, 1.0f, 0x1CF0F8},      {0.9f, 1.04f, 0.04f, 0.7576f, 1.0f, 0.0f, 0xFFFFFF},
    {0.7f, 1.04f, 0.02f, 1.6f, 1.0f, 0.75f, 0x125FED},     {0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1.0f, 0x439500},
    {0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1.0f, 0x7878FC},
};

void OnPostProcPreset(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const UiMsgPostProcPreset& msg = IMsgPayload<UiMsgPostProcPreset>(w);
    GmViewApplyPostProcPreset(msg.preset, msg.intensity);
}

} // namespace

void GmViewApplyPostProcPreset(uint32_t preset, float intensity)
{
    const UiMsgPostProcPreset msg = {preset, intensity};
    if (!s_msgWorld->postProcAvailable())
        return;
    // Intensity 0 switches the effect off and is handled before the preset is checked, so it works
    // with whatever number comes along.
    if (msg.intensity == 0)
    {
        s_msgWorld->postProcFinal(1.0f);
        return;
    }
    // The preset is an index into the table and may come from a message, so it is checked here. An
    // intensity that is not a number also ends here, because it does not compare equal to 0 above.
    if (msg.preset >= std::size(s_presets) || !std::isfinite(msg.intensity))
    {
        LogMsg(LOG_ERROR, "Game view: post-processing preset %u (intensity %g) ignored", (uint32_t)msg.preset,
               msg.intensity);
        return;
    }
    const IMsgPreset& p = s_presets[msg.preset];
    // Preset 0 follows the intensity directly, the others its square, which makes them rise more
    // slowly. Preset 1 at intensity 0.5 gives x = 0.25, and so 0.25 * 0.8 = 0.2 for the first
    // value.
    const float x = msg.preset ? msg.intensity * msg.intensity : msg.intensity;
    // b is a factor around 1, so only its distance from 1 is scaled. With b = 1.02 and x = 0.25
    // the result is 1.005, and it approaches 1 as the effect fades.
    s_msgWorld->postProcGroup1(x * p.a, x * (p.b - 1) + 1);
    s_msgWorld->postProcGroup2(x * p.f, p.rgb, 1.0f);
    s_msgWorld->postProcGroup3(x * p.c, p.d, p.e);
    s_msgWorld->postProcGroup4(1.0f);
}

namespace
{

// A carried bag joining an inventory {inventory, bag slot, bag item}: the merchant offers its items.
void OnBagAdd(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    // The slot is the second word of the record. Slots without a merchant preference are left
    // alone.
    const uint32_t pref = VnBagSlotPrefFlag(((const uint32_t*)w)[1]);
    if (pref != VN_BAG_PREF_FLAG_NONE)
        s_msgWorld->setPrefFlag(pref, true);
}

// A quest's notice: "<quest name>" in the notification queue, when the quest has a name.
void OnQuestNotice(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const uint16_t* name = s_msgWorld->questName((uint32_t)IMsgPayload<UiMsgQuestNotice>(w).quest);
    if (!name || !name[0])
        return;
    const UiMsgNotify notice = {
        TextEncodeStringArgs(MSG_TEXT_QUEST_NOTICE, (unsigned)TEXT_PARAM_CODED_FIRST, name, 0u)};
    // The text goes out as a message instead of straight into the queue; OnNotify then does the
    // queueing on a HUD that has one. The notice record lives on this stack only until the
    // broadcast returns.
    FrameBroadcastMsg(UI_MSG_NOTIFY, (uintptr_t)&notice, 0);
}

void OnWalkPlayer(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    // An observer has no character to steer, so walking is not switched on for one.
    if (!GmViewWorldGet().observing())
        GmWalkEnable((uint32_t)w);
}

void OnCameraAgent(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // The camera and the HUD are set together so that both show the same agent, also when an
    // observer moves to another one.
    GmCamSetAgent((uint32_t)w);
    GmViewHudSetAgent(view, (uint32_t)w);
}

void OnDeath(unsigned, uint32_t id, uintptr_t, uintptr_t)
{
    // Both death messages come here. The camera's mode flag follows them for observers as well,
    // but the sounds are for the player's own character. Auto-run is stopped when the death ends,
    // so the character does not walk off on its own afterwards.
    const bool start = id == UI_MSG_DEATH_START;
    GmCamSetModeFlag(1, start);
    if (!start)
        GmWalkStopAutoRun();
    if (!GmViewWorldGet().observing())
        s_msgWorld->sound(start ? MSG_DEATH_SOUND : MSG_REVIVE_SOUND, GM_SOUND_GAME);
}

void OnHoverHold(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    GmViewSetFlag(0x2, w != 0);
    // The hover is set before the hold is taken, so it is this agent that is held. wparam 0
    // releases the hold and leaves the hover itself untouched.
    if (w)
        s_msgWorld->hover((uint32_t)w);
    s_msgWorld->holdHover(w != 0);
}

void OnSelect(unsigned, uint32_t id, uintptr_t w, uintptr_t)
{
    const UiMsgGameSelect& msg = IMsgPayload<UiMsgGameSelect>(w);
    const uint32_t flags = (uint32_t)msg.selectFlags;
    uint32_t agent = (uint32_t)msg.agentId, player = 0;
    // A selection by player names no agent, so the agent is looked up and both are kept: the agent
    // for the selection on screen, the player for the message to the server.
    if (id == UI_MSG_SELECT_PLAYER)
    {
        player = agent;
        agent = s_msgWorld->playerAgent(player);
    }
    if (agent && GmKeyWorldGet().agentValid(agent))
        GmKeyWorldGet().select(agent);
    // With the suppress key held the selection stays on this client: the server is not told of it,
    // and GmViewCanInteract refuses the action too.
    if (!GmViewActionsSuppressed() && agent)
        s_msgWorld->sendSelect(agent, player);
    if (flags & UI_SELECT_FLAG_DUE_TO_CLICK)
        GmCamResetSelectTimer();
    // This test has to stay, because GmViewCanInteract asserts that the flag against interaction
    // is not set.
    if (!(flags & UI_SELECT_FLAG_NO_INTERACT))
        GmViewInteract(agent, false, flags);
}

void OnCameraEffect(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    struct Payload
    {
        uintptr_t agent;
        const GmCamEffect* effect;
    };
    const Payload& msg = IMsgPayload<Payload>(w);
    // Effects are posted for any agent, but the camera shows only those on the agent the player
    // controls.
    if (msg.effect && msg.agent == GmViewWorldGet().controlled())
        GmCamAddEffect(*msg.effect);
}

void OnCameraEffectEnd(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    GmCamRemoveEffect((uint32_t)w);
}

void OnCameraTransform(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    // The cinematic client's camera capture: the eye in the record itself, the look-at point and
    // the field of view where it points.
    CinematicCameraQuery& msg = *(CinematicCameraQuery*)w;
    if (!w || !msg.lookAt || !msg.fov)
        return;
    // The query's own values go in as the starting transform and the camera's answer is written
    // back over them, the field of view directly through the query's pointer. A query without a
    // look-at point or field of view is left unanswered.
    Vec3 eye = {msg.position[0], msg.position[1], msg.position[2]};
    Vec3 target = {msg.lookAt[0], msg.lookAt[1], msg.lookAt[2]};
    GmCamGetTransform(&eye, &target, msg.fov);
    msg.position[0] = eye.x, msg.position[1] = eye.y, msg.position[2] = eye.z;
    msg.lookAt[0] = target.x, msg.lookAt[1] = target.y, msg.lookAt[2] = target.z;
}

void OnCameraMarker(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    GmCamSetMarker((uint32_t)w);
}

void OnShake(unsigned, uint32_t id, uintptr_t w, uintptr_t)
{
    // Four messages share this handler and their payloads differ. Amplitude and duration are the
    // first two floats for the plain shake and the shake at a point, so msg can be used for both;
    // the smooth shake needs its own reading.
    const UiMsgShake& msg = IMsgPayload<UiMsgShake>(w);
    if (id == UI_MSG_CAMERA_SHAKE)
    {
        GmCamShake(msg.amplitude, msg.duration);
        return;
    }
    if (id == UI_MSG_CAMERA_SHAKE_SMOOTH)
    {
        // {magnitude, period, duration}
        const float* f = (const float*)w;
        GmCamShakeSmooth(f[0], f[1], f[2]);
        return;
    }
    // Shakes with a source weaken with the distance to the controlled agent. If either place is
    // unknown there is no distance to reckon with, and nothing shakes.
    Vec2 from, to;
    if (!s_msgWorld->agentPosition(GmViewWorldGet().controlled(), &to))
        return;
    if (id == UI_MSG_CAMERA_SHAKE_AGENT)
    {
        if (!s_msgWorld->agentPosition((uint32_t)msg.agent, &from))
            return;
    }
    else
    {
        // {amplitude, duration, x, y}
        const float* f = (const float*)w;
        from = {f[2], f[3]};
    }
    // Flat distance in x and y; height does not count. Amplitude 2 at 250 units loses 250 * 0.0032
    // = 0.8 and shakes with 1.2. At 625 units it has lost all 2 and the call is skipped.
    const float d = std::hypot(to.x - from.x, to.y - from.y);
    const float amplitude = msg.amplitude - d * MSG_SHAKE_FALLOFF;
    if (amplitude > 0)
        GmCamShake(amplitude, msg.duration);
}

void OnCinematicStart(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    // The view has been waiting for this cinematic; the flag is cleared first, so the layout that
    // follows no longer counts as waiting.
    if (GmViewGetFlags() & GM_VIEW_FLAG_AWAIT_CINEMATIC)
    {
        GmViewSetFlag(GM_VIEW_FLAG_AWAIT_CINEMATIC, false);
        FrameRequestLayout(view);
    }
    GmCamSetModeFlag(0, true);
    // From here to OnCinematicEnd the monologue message is not heard. What is switched off in this
    // function, the camera flag, HUD reason, selection and proximity list, must be switched back
    // there, or the player is left without it after the cinematic.
    FrameUnregisterMsg(view, UI_MSG_MONOLOGUE);
    // Input already under way would carry on during the cinematic, as the release of a key or
    // stick may not come through. Auto-run, camera rotation and the walking stick are therefore
    // all set to rest.
    GmWalkStopAutoRun();
    GmCamSetRotateRates({0, 0});
    GmWalkSetStick({0, 0});
    GmViewShowHud(view, GM_SHOW_CINEMATIC, false);
    s_msgWorld->selection(false);
    GmViewProximityUpdate(view, false);
}

void OnCinematicEnd(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    GmCamSetModeFlag(0, false);
    FrameRegisterMsg(view, UI_MSG_MONOLOGUE);
    GmViewShowHud(view, GM_SHOW_CINEMATIC, true);
    GmViewShowEntry(view);
    s_msgWorld->selection(true);
    if (GmViewGetFlags() & GM_VIEW_FLAG_ENTRY_LABEL_WAITS)
    {
        // The map's name waited for the opening cinematic (and, in a guild hall, waits on).
        GmViewSetFlag(GM_VIEW_FLAG_ENTRY_LABEL_WAITS, false);
        // Two things can hold the map's name back, the cinematic and the hall's status. Each
        // handler clears its own flag and shows the label only if the other is clear, so it
        // appears once, when the later of the two has happened.
        if (!(GmViewGetFlags() & GM_VIEW_FLAG_STATUS_LABEL_WAITS))
            if (const auto show = GmHudPartGetFns().labelShow)
                show(view, nullptr);
    }
    GmViewProximityUpdate(view, true);
}

void OnAccountFeature(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const uint32_t feature = (uint32_t)IMsgPayload<UiMsgAccountFeature>(w).feature;
    // The limit is checked before the feature number is used in any of the lookups that follow.
    if (feature >= GM_ACCOUNT_FEATURES)
    {
        LogMsg(LOG_ERROR, "Game view: account feature %u is not one of the %u", feature, GM_ACCOUNT_FEATURES);
        return;
    }
    // The questions go from general to particular: a feature with nothing to unlock, or with no
    // units, gives no line.
    if (s_msgWorld->featureUnlockType(feature) == MSG_FEATURE_UNLOCK_NONE)
        return;
    const uint32_t units = s_msgWorld->featureUnits(feature);
    if (!units)
        return;
    s_msgWorld->chatLine(GM_CHAT_CHANNEL_SYSTEM,
                         TextEncodeStringArgs(MSG_TEXT_FEATURE_UNITS, (unsigned)TEXT_PARAM_NUMBER_FIRST, units,
                                              (unsigned)TEXT_PARAM_CODED_FIRST,
                                              TextEncodeString(s_msgWorld->featureName(feature)), 0u));
}

void OnNpcLine(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const UiMsgNpcLine& msg = IMsgPayload<UiMsgNpcLine>(w);
    // Two HUD queues take such lines, chosen by the message. One the player has switched off in
    // the layout is treated as if it were missing.
    const uint32_t code = msg.queue ? GM_HUD_CHILD_NPC_DIALOGUE1 : GM_HUD_CHILD_NPC_DIALOGUE2;
    // A HUD without the dialogue queue (the observer's) shows the line over the speaker.
    if (const unsigned queue = IMsgSwitchedOff(code) ? 0 : FrameGetChild(view, code))
    {
        // The item is made while it is enqueued: the record lives long enough.
        const GmAgentDialogueCreate dialogue = {(uint32_t)msg.agent, msg.name, msg.text, (uint32_t)msg.durationMs};
        IMsgEnqueue(queue, msg.queue ? 0 : QUEUE_ITEM_STYLES_SECOND, GM_HUD_PART_DIALOGUE_ITEM, (uintptr_t)&dialogue);
        return;
    }
    // Kind 11 is one of the kinds OnSpeech lets through, and the last field, quiet, is 0, so the
    // broadcast comes back to the view and ends as a bubble over the speaker.
    const UiMsgSpeech speech = {11, msg.text, (uintptr_t)msg.name, msg.agent, 0};
    FrameBroadcastMsg(UI_MSG_SPEECH, (uintptr_t)&speech, 0);
}

void OnSpeech(unsigned view, uint32_t id, uintptr_t w, uintptr_t)
{
    const UiMsgSpeech& msg = IMsgPayload<UiMsgSpeech>(w);
    const bool playerSpeech = id == UI_MSG_PLAYER_SPEECH;
    // Kinds 1 and 11 are shown from anyone, kind 3 only from players. Quiet speech is dropped for
    // other agents but not for players.
    const bool kindShown = msg.kind == 1 || msg.kind == 11 || (playerSpeech && msg.kind == 3);
    if (!kindShown || (!playerSpeech && msg.quiet))
        return;
    // Outside an outpost, missions with flag 0x40000 show no speech bubbles at all.
    if (GmViewWorldGet().mapKind() != MISSION_MAP_OUTPOST && s_msgWorld->missionFlag40000())
        return;
    // UiMsgSpeech's third word names the player for player speech.
    const uint32_t agent = playerSpeech ? s_msgWorld->playerAgent((uint32_t)msg.agent) : (uint32_t)msg.agent;
    // The payload is rebuilt as a monologue of fixed length, 3000 ms. Its last field marks player
    // speech.
    const UiMsgMonologue monologue = {agent, msg.text, MSG_SPEECH_MS, playerSpeech ? 1u : 0u};
    GmViewCreateMonologue(view, monologue);
}

// As the communication client posts it: wparam the channel, lparam the coded text.
void OnChatText(unsigned view, uint32_t, uintptr_t w, uintptr_t l)
{
    const UiMsgChatText msg = {w, (const uint16_t*)l};
    // The other channels belong to the chat window; only errors are also drawn over the view.
    if (msg.channel != GM_CHAT_CHANNEL_ERROR || !msg.text)
        return;
    // The timer of the line being replaced is killed with it. Left running, it would fire during
    // the new line's time and end it too soon.
    if (GmViewRemoveChild(view, GM_VIEW_CHILD_ERROR))
        FrameKillTimer(view, MSG_TIMER_ERROR_FADE);
    const unsigned line =
        FrameCreate(view, MSG_ERROR_STYLES, GM_VIEW_CHILD_ERROR, CtlTextProc, (uintptr_t)msg.text, u"TxtError");
    // Without a line there is nothing to time out, so neither the timer nor the sound is started.
    if (!line)
        return;
    FrameSetDepth(line, 1);
    FrameSetTextStyle(line, 8);
    FrameSendMsg(line, CTLTEXT_MSG_SET_COLOR, MSG_ERROR_COLOR, 0);
    FrameSendMsg(line, CTLTEXT_MSG_SET_EFFECTS, 8, 0);
    FrameSetTimer(view, MSG_TIMER_ERROR_FADE, GM_ERROR_LINE_SECONDS);
    s_msgWorld->sound(MSG_ERROR_SOUND, GM_SOUND_INTERFACE);
    FrameApplyForm(view, u"GmView-Popup");
}

// "<agent> used <skill>" on the skill-use channel, while a game master listens.
void OnSkillUse(unsigned, uint32_t id, uintptr_t w, uintptr_t)
{
    // Indexed by the distance from the first skill use message, so the texts have to stay in the
    // order of the message ids: the first id reads "canceled", the third "used".
    static const char16_t* const s_verbs[] = {u" canceled ", u" executed ", u" used ", u" was interrupted while using ",
                                              u" is warming up "};
    if (!(GmViewGetFlags() & GM_VIEW_FLAG_SKILL_USE_TEXTS))
        return;
    const UiMsgSkillUse& msg = IMsgPayload<UiMsgSkillUse>(w);
    // Checked here because the skill number is used below to look up the constant skill data.
    if (msg.skill >= SKILLS)
    {
        LogMsg(LOG_ERROR, "Game view: a use of skill %u, which is not one", msg.skill);
        return;
    }
    const uint16_t* name = s_msgWorld->agentName(msg.agent);
    if (!name)
        name = TextEncodeString(MSG_TEXT_UNKNOWN_AGENT);
    // The line is joined from three coded pieces: the agent's name, the verb as a literal and the
    // skill's own name. An agent without a name gets the text for an unknown one, so the line
    // still appears.
    const uint16_t* text = TextConcatEncodedArgs(name, TEXT_ID_LITERAL, (unsigned)TEXT_PARAM_LITERAL_FIRST,
                                                 s_verbs[id - UI_MSG_SKILL_USE_FIRST], 0u);
    text = TextConcatEncoded(text, ConstSkillGetData(msg.skill)->name);
    FrameBroadcastMsg(UI_MSG_CHAT_TEXT, MSG_CHANNEL_SKILL_USE, (uintptr_t)text);
}

// A notice text naming the key bound to a key action, or the action's number when it is unbound.
const uint16_t* IMsgKeyNotice(uint32_t text, uint32_t keyAction)
{
    // A bound key goes in as a coded parameter, because its name is itself a text; the number goes
    // in as a literal. The two need different parameter kinds in the same message text.
    if (const uint16_t* key = s_msgWorld->keyName(keyAction))
        return TextEncodeStringArgs(text, (unsigned)TEXT_PARAM_CODED_FIRST, key, 0u);
    char16_t number[12];
    StrPrintf(number, arrsize(number), u"%u", keyAction);
    return TextEncodeStringArgs(text, (unsigned)TEXT_PARAM_LITERAL_FIRST, number, 0u);
}

// A hero with many attribute points unspent: a reminder naming the key of the deck window,
// where they are spent.
void IMsgHeroAttributeNotice(uint32_t hero, uint32_t agent)
{
    int32_t unspent = 0, total = 0;
    s_msgWorld->attributePoints(agent, &unspent, &total);
    // Both halves must hold: at least 10 points unspent, and more than half of the total. 10 of 19
    // is reported (20 > 19), 10 of 20 is not, and 9 of 10 is not either. The doubling is done in
    // 64 bits so that it cannot overflow.
    if (unspent > MSG_ATTRIBUTE_NOTICE_MIN && 2 * (int64_t)unspent > total)
    {
        const uint16_t* key = s_msgWorld->keyName(GM_KEY_DECK);
        // Without a bound key the text shows 143, the number of GM_KEY_DECK, as IMsgKeyNotice
        // would. Keep the literal in step with that key action.
        const uint16_t* notice =
            key ? TextEncodeStringArgs(MSG_TEXT_ATTRIBUTE_POINTS, (unsigned)TEXT_PARAM_NUMBER_FIRST, (unsigned)unspent,
                                       (unsigned)TEXT_PARAM_CODED_FIRST, key, 0u)
                : TextEncodeStringArgs(MSG_TEXT_ATTRIBUTE_POINTS, (unsigned)TEXT_PARAM_NUMBER_FIRST, (unsigned)unspent,
                                       (unsigned)TEXT_PARAM_LITERAL_FIRST, u"143", 0u);
        IMsgHeroLine(hero, agent, notice);
    }
    // Independent of the attribute points: hero 16 brings this line in a mission with flag
    // 0x40000, whether or not the reminder above was posted.
    if (hero == MSG_HERO_16 && s_msgWorld->missionFlag40000())
        s_msgWorld->chatLine(GM_CHAT_CHANNEL_SYSTEM,
                             TextEncodeStringArgs(MSG_TEXT_HERO_16_LINE, (unsigned)TEXT_PARAM_CODED_FIRST,
                                                  TextEncodeString(MSG_TEXT_HERO_16_ARG), 0u));
}

void OnHeroActivated(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const UiMsgHeroActivated& hero = IMsgPayload<UiMsgHeroActivated>(w);
    IMsgHeroAttributeNotice(hero.hero, hero.agent);
}

void OnHeroBehaviour(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const UiMsgHeroBehaviour& msg = IMsgPayload<UiMsgHeroBehaviour>(w);
    if (msg.aiMode > 2)
    {
        LogMsg(LOG_ERROR, "Game view: hero %u has behaviour %u, which has no text", (uint32_t)msg.hero,
               (uint32_t)msg.aiMode);
        return;
    }
    // Agent 0 is passed since the message names the hero only, so the line depends on the hero
    // record for the name.
    IMsgHeroLine((uint32_t)msg.hero, 0, TextEncodeString(MSG_TEXT_BEHAVIOUR_FIRST + (uint32_t)msg.aiMode));
}

// Another party of the party search asks to join ours: a line with its name. The entry may have
// left the list since, and its name is the server's.
void OnSearchRequest(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const uint32_t entry = (uint32_t)*(const uintptr_t*)w;
    const char16_t* name = s_msgWorld->searchEntryName(entry);
    // Both cases share one log line. The name is put into the text as a literal, so one with
    // control characters is refused and not cleaned up.
    if (!name || !TextIsPlainLiteral(name))
    {
        LogMsg(LOG_ERROR, "Game view: a party search request from entry %u, %s", entry,
               name ? "whose name holds control characters" : "which is not listed");
        return;
    }
    s_msgWorld->chatLine(GM_CHAT_CHANNEL_SYSTEM,
                         TextEncodeStringArgs(MSG_TEXT_SEARCH_REQUEST, (unsigned)TEXT_PARAM_LITERAL_FIRST, name, 0u));
}

// The party battle window is the leader's: the party unlocked closes it, and a request opens or
// closes it.
void OnPartyLocked(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // The payload word is the new lock state, 0 for unlocked. Locking does nothing here, and
    // neither does it for a player who is not the leader.
    if (*(const uintptr_t*)w == 0 && s_msgWorld->partyLeader())
        GmViewDialogShow(view, GM_DLG_PARTY_BATTLE, false, 0);
}

void OnPartyBattleShow(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (s_msgWorld->partyLeader())
        GmViewDialogShow(view, GM_DLG_PARTY_BATTLE, w != 0, 0);
}

// The answer to a party command that gives no reason (8) tells the leader in the party's message
// box, modal for the text of a command sent (81). The text is the party client's.
void OnJoinAnswer(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const uintptr_t* words = (const uintptr_t*)w;
    // The words are {notice, reason, text}. An answer that carries a reason is not for this box.
    if (words[1] != PARTY_REASON_NONE || !s_msgWorld->partyLeader())
        return;
    const uint16_t* text = (const uint16_t*)words[2];
    if (!text)
    {
        LogMsg(LOG_ERROR, "Game view: a party answer %u without its text", (uint32_t)words[0]);
        return;
    }
    UiMessageBoxCreate(view, GM_VIEW_CHILD_PARTY_MESSAGE, text, 0, words[0] == PARTY_NOTICE_SEND);
}

// The party's membership locked (its first lock taken): the party search window closes, and as
// it remembers being open, it is not opened again with the next map.
void OnMembershipLocked(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (*(const uintptr_t*)w)
        GmViewDialogShow(view, GM_DLG_PARTY_SEARCH, false, 0);
}

void OnMissionLabel(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (const auto show = GmHudPartGetFns().labelShow)
        show(view, (const void*)w);
}

void OnMissionStatusChanged(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    // The counterpart of OnCinematicEnd for the status that held the label back. Later status
    // messages find the flag clear and do nothing, so the label is not shown again.
    if (!(GmViewGetFlags() & GM_VIEW_FLAG_STATUS_LABEL_WAITS))
        return;
    GmViewSetFlag(GM_VIEW_FLAG_STATUS_LABEL_WAITS, false);
    if (!(GmViewGetFlags() & GM_VIEW_FLAG_ENTRY_LABEL_WAITS))
        if (const auto show = GmHudPartGetFns().labelShow)
            show(view, nullptr);
}

void OnGuildInvite(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    // The guild client's record: its names are held inline.
    const GuildCliInvite* invite = IMsgPayload<UiMsgGuildInvite>(w).data;
    if (!invite)
    {
        LogMsg(LOG_ERROR, "Game view: a guild invitation without its record");
        return;
    }
    const char16_t* guild = invite->guildName;
    const char16_t* inviter = invite->inviter;
    // Both names are checked although kind 0 prints only the guild's: they become literals inside
    // a coded text, and one bad name drops the whole invitation.
    if (!TextIsPlainLiteral(guild) || !TextIsPlainLiteral(inviter))
    {
        LogMsg(LOG_ERROR, "Game view: a guild invitation whose names hold control characters");
        return;
    }
    const unsigned literal = TEXT_PARAM_LITERAL_FIRST;
    const uint16_t* line = nullptr;
    switch (invite->kind)
    {
        case 0:
            line = TextEncodeStringArgs(MSG_TEXT_GUILD_INVITED, literal, guild, 0u);
            break;
        case 1:
            line = TextEncodeStringArgs(MSG_TEXT_GUILD_ASKS, literal, inviter, literal + 1, guild, 0u);
            break;
        case 2:
            line = TextEncodeStringArgs(MSG_TEXT_GUILD_OTHER, literal, inviter, literal + 1, guild, 0u);
            break;
        default:
            LogMsg(LOG_ERROR, "Game view: guild invitation of kind %u", invite->kind);
            return;
    }
    s_msgWorld->chatLine(GM_CHAT_CHANNEL_SYSTEM, line);
}

void OnHint(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (IMsgSwitchedOff(GM_HUD_CHILD_HINT))
        return;
    const unsigned queue = FrameGetChild(view, GM_HUD_CHILD_HINT);
    if (!queue)
        return; // a HUD without hints (the observer's)
    const GmHintCreate& hint = IMsgPayload<GmHintCreate>(w);
    unsigned existing = 0;
    // A hint already in the queue is not added a second time. The queue is asked by hint id, so
    // the same hint can be posted repeatedly without piling up.
    FrameSendMsg(queue, UI_QUEUE_MSG_GET_ITEM, hint.hintId, (uintptr_t)&existing);
    if (existing)
        return;
    // Built here and not by IMsgEnqueue because the item needs the hint's id: the check above and
    // the removal in OnHintEnd find it by that id, while IMsgEnqueue gives its items id 0.
    UiPlaceItem item = {0, (uint32_t)hint.hintId, GmHudPartProc(GM_HUD_PART_HINT_ITEM), w};
    unsigned created = 0;
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, (uintptr_t)&created);
    if (created && !GmHudPartGetProc(GM_HUD_PART_HINT_ITEM))
        GmHudStandInSetPart(created, GM_HUD_PART_HINT_ITEM);
}

void OnHintEnd(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (IMsgSwitchedOff(GM_HUD_CHILD_HINT))
        return;
    if (const unsigned queue = FrameGetChild(view, GM_HUD_CHILD_HINT))
        FrameSendMsg(queue, UI_QUEUE_MSG_DEQUEUE, w, 0);
}

void OnNotify(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // HUDs without the notification queue drop the notice.
    if (const unsigned queue = FrameGetChild(view, GM_HUD_CHILD_NOTIFY_TEXT))
        IMsgEnqueue(queue, 0, GM_HUD_PART_NOTIFY_ITEM, w);
}

void OnSystemError(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const UiMsgChatText& msg = IMsgPayload<UiMsgChatText>(w);
    if (msg.text)
        s_msgWorld->chatLine(GM_CHAT_CHANNEL_ERROR, msg.text);
}

void OnPromotion(unsigned view, uint32_t id, uintptr_t w, uintptr_t)
{
    // The kind is the distance from the first promotion message, 0 to 2 for the rows in the table.
    const uint32_t kind = id - UI_MSG_PROMOTION_0;
    const bool existed = GmViewRemoveChild(view, GM_VIEW_CHILD_PROMOTION) != 0;
    // Static so that the record handed to the frame outlives this call. The data pointer in it is
    // the sender's and is not copied.
    static GmPromotionCreate s_param;
    s_param = {kind, (const uint32_t*)w};
    const unsigned box =
        IMsgPart(view, kind == 0 ? 0x330 : 0x320, GM_VIEW_CHILD_PROMOTION, GM_HUD_PART_PROMOTION, (uintptr_t)&s_param, 0);
    if (!box)
        return;
    FrameSetMouseFlags(box, 0, 17);
    // Only the first box fades in. One that replaces a box already on screen appears at once,
    // which avoids a flicker between two promotions.
    if (!existed)
        FrameFadeOpacity(box, 0, 1, 0.5f, FRAME_FADE_FROM_SOURCE);
    float size[2];
    GmViewGetViewSize(size);
    // Kind 0 is centred: in a view of 1024 by 768 its corner is (337, 320). The other kinds sit at
    // the left, at (25, 570) in the same view.
    if (kind == 0)
        FrameSetRect(box, {(size[0] - 350) * 0.5f, (size[1] - 128) * 0.5f}, {350, 128});
    else
        FrameSetRect(box, {25, size[1] - 128 - 70}, {350, 128});
}

// A character's services (the vendor window's record): a new conversation closes the old window
// and the floating dialogs. Guild faction services have their window; the others share the vendor
// window, which is big for guild registration and tabards and small otherwise. An open window
// takes the record as it is, unless a small one must become big; a new one is titled with the
// character's name.
void OnVendorService(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const CharDialogMsg& msg = IMsgPayload<CharDialogMsg>(w);
    const uint32_t kind = (uint32_t)msg.kind;
    // Each kind has to be mapped to its window before anything is closed, since a new conversation
    // closes only the window of that kind along with the floating dialogs.
    const unsigned dialog = kind == CHAR_TRANSACTION_GUILD_ADJUST_FACTION ? GM_DLG_VENDOR_INTERACT : GM_DLG_VENDOR;
    if (msg.isNew)
    {
        GmViewDialogShow(view, dialog, false, 0);
        s_dialogueTarget = (uint32_t)msg.agent;
        GmViewClosePopups(view);
    }
    unsigned window = DialogGetFrame(view, dialog);
    const bool existed = window != 0;
    if (dialog == GM_DLG_VENDOR)
    {
        const bool big = kind == CHAR_TRANSACTION_GUILD_REGISTER || kind == CHAR_TRANSACTION_GUILD_TABARD;
        // The frame's user data remembers the size, 1 for big. This block runs for a new window
        // and for a small one that must grow; a big window stays big when a kind that needs only
        // the small one follows in the same conversation.
        if (!window || (big && !FrameGetUserData(window)))
        {
            if (!window)
                window = GmViewDialogShow(view, dialog, true, 0);
            if (!window)
                return;
            FrameSetUserData(window, big ? 1 : 0);
            if (big)
            {
                FrameApplyForm(view, u"GmView-Vendor-Big");
                FrameSetClassFlags(window, UiCtlDlgFrameProc, MSG_VENDOR_BIG_CLASS_FLAG, 0);
            }
            else
            {
                FrameApplyForm(view, u"GmView-Vendor");
                const uint32_t classFlags = GmViewDialogClassFlags(dialog);
                // Only the small window goes back to where the player left it; the big one keeps
                // the place its form gives it. Width and height are restored only as far as the
                // dialog's class flags name them.
                GmViewRestorePlacement(window, classFlags & MSG_DLG_CLASS_WIDTH, classFlags & MSG_DLG_CLASS_HEIGHT,
                                       GM_VIEW_PREF_VENDOR);
            }
        }
    }
    else if (!window)
        window = GmViewDialogShow(view, dialog, true, 0);
    if (!window)
        return;
    if (!existed)
    {
        const uint16_t* name = s_msgWorld->agentName((uint32_t)msg.agent);
        FrameSetTitle(window, name && name[0] ? name : TextEncodeString(MSG_TEXT_UNKNOWN_AGENT));
        // If neither form nor preference gave the window a width, it gets a fixed place and size,
        // so it cannot open invisibly.
        if (FrameGetRect(window).x1 <= FrameGetRect(window).x0)
            FrameSetRect(window, {40, 120}, {440, 500});
    }
    // Sent last, when the window has its size, form and title, and sent alike to a window that was
    // already open.
    FrameSendMsg(window, MSG_VENDOR_RECORD, w, 0);
}

void OnUnlock(unsigned view, uint32_t id, uintptr_t w, uintptr_t)
{
    uint32_t kind = 0;
    // Only message 2 can be void: a zero in its second word means there is nothing to announce.
    // Ids other than the first three count as kind 3.
    switch (id)
    {
        case UI_MSG_UNLOCK_0:
            kind = 0;
            break;
        case UI_MSG_UNLOCK_1:
            kind = 1;
            break;
        case UI_MSG_UNLOCK_2:
            if (!((const uintptr_t*)w)[1])
                return;
            kind = 2;
            break;
        default:
            kind = 3;
            break;
    }
    unsigned queue = FrameGetChild(view, GM_VIEW_CHILD_UNLOCK);
    // The queue is not part of the HUD and is made on the first unlock; later ones join it. The
    // form is applied once, to place the new child.
    if (!queue)
    {
        static const UiFrameQueueCreate s_unlockQueue = {0, 0};
        queue = FrameCreate(view, 0, GM_VIEW_CHILD_UNLOCK, UiFrameQueueProc, (uintptr_t)&s_unlockQueue, u"UnlockBlurb");
        if (!queue)
            return;
        FrameApplyForm(view, u"GmView");
    }
    // Static, so that the item can still read the pair after this handler returns; the next unlock
    // overwrites it.
    static uintptr_t s_param[2];
    s_param[0] = kind;
    s_param[1] = w;
    IMsgEnqueue(queue, 0, GM_HUD_PART_UNLOCK_ITEM, (uintptr_t)s_param);
}

void OnQuestComplete(unsigned view, uint32_t id, uintptr_t w, uintptr_t)
{
    // One announcement frame serves all five quest messages. It gets the original id, which is how
    // it tells them apart.
    unsigned announcement = FrameGetChild(view, GM_VIEW_CHILD_COMPLETION);
    if (!announcement)
        announcement = IMsgPart(view, 0x80, GM_VIEW_CHILD_COMPLETION, GM_HUD_PART_COMPLETION, 0, 6);
    if (announcement)
        FrameSendMsg(announcement, id, w, 0);
}

void OnScoreSummary(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // A summary already on screen is updated by message; otherwise the same record is its creation
    // parameter.
    if (const unsigned summary = FrameGetChild(view, GM_VIEW_CHILD_SCORE_SUMMARY))
        FrameSendMsg(summary, 84, w, 0);
    else
        IMsgPart(view, 0x100, GM_VIEW_CHILD_SCORE_SUMMARY, GM_HUD_PART_SCORE_SUMMARY, w, 3);
}

// ---- Windows and preferences ------------------------------------------------------------------

void IMsgSalvagePrompt(unsigned view, uint32_t code, uint32_t text, uint32_t item)
{
    const uint16_t* name = s_msgWorld->itemName(item);
    // An older prompt under this code would still name the previous item, so it is replaced.
    GmViewRemoveChild(view, code);
    GmViewConfirmBox(view, MSG_SALVAGE_PROMPT_STYLES, code,
                     TextEncodeStringArgs(text, (unsigned)TEXT_PARAM_CODED_FIRST,
                                          name ? name : TextEncodeString(MSG_TEXT_UNKNOWN_AGENT), 0u));
}

// An item offered for salvage: a kit or an item that cannot be salvaged says so and the offer is
// cancelled; the salvage window opens for what may be salvaged, and an item marked to ask first
// asks.
void OnSalvageOffer(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const UiMsgSalvageOffer& offer = IMsgPayload<UiMsgSalvageOffer>(w);
    // The cases are tried in this order: refuse a kit that is not salvageable, then the salvage by
    // parts (code 3), then the question for items marked to ask, then going on at once, else the
    // window. With code 3 the mark to ask first is not looked at. No flags, an ordinary formula
    // and another code lead straight to proceed.
    const uint32_t flags = s_msgWorld->itemFlags(offer.item);
    const bool kit = s_msgWorld->itemFormula(offer.item) == MSG_SALVAGE_KIT_FORMULA || (flags & MSG_ITEM_FLAGS_KIT);
    const bool salvageable = (flags & MSG_ITEM_FLAGS_SALVAGEABLE) != 0;
    if (kit && !salvageable)
    {
        s_msgWorld->chatLine(GM_CHAT_CHANNEL_ERROR, TextEncodeString(MSG_TEXT_NOT_SALVAGEABLE));
        s_msgWorld->itemMessage(MSG_ITEM_SALVAGE_CANCEL);
        return;
    }
    // The code comes from the pair message stored by OnSalvagePair, so that message has to arrive
    // before the offer.
    if (s_salvagePair.code == MSG_SALVAGE_CODE_PARTS)
    {
        if (!(flags & MSG_ITEM_FLAGS_PARTS))
            s_msgWorld->itemMessage(MSG_ITEM_SALVAGE_PROCEED);
        else
            IMsgSalvagePrompt(view, MSG_VIEW_CHILD_SALVAGE_PARTS, MSG_TEXT_SALVAGE_PARTS, offer.item);
        return;
    }
    if (!(flags & MSG_ITEM_FLAG_ASK))
    {
        // A plain item without parts to choose goes on at once.
        if (!kit && !salvageable && !(flags & MSG_ITEM_FLAGS_PARTS))
        {
            s_msgWorld->itemMessage(MSG_ITEM_SALVAGE_PROCEED);
            return;
        }
        // Joins the offer with the stored pair, since the window reads both from one record of six
        // words: the item, its three parts, then the pair's word and code.
        const uint32_t record[6] = {offer.item, offer.part[0], offer.part[1], offer.part[2], s_salvagePair.word0,
                                    s_salvagePair.code};
        GmViewDialogShow(view, MSG_ROW_SALVAGE, true, (uintptr_t)record);
        return;
    }
    IMsgSalvagePrompt(view, MSG_VIEW_CHILD_SALVAGE_ASK, MSG_TEXT_SALVAGE_ASK, offer.item);
}

// ---- Hero and pet commanders

// The commander slot of a hero; null (logged) for a hero without one.
const GmCommanderRecord* IMsgCommander(uint32_t hero)
{
    // The slot is added to a window row by the callers, so one beyond the commander slots would
    // reach the row of some other window.
    const GmCommanderRecord* record = GmHeroCommanderFind(hero);
    if (!record || record->slot >= GM_COMMANDER_SLOTS)
    {
        LogMsg(LOG_ERROR, "Game view: hero %u has no commander slot", hero);
        return nullptr;
    }
    return record;
}

// A hero of the local player joined the party: it takes a commander slot.
void OnHeroJoined(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const PartyHero* hero = (const PartyHero*)((const uintptr_t*)w)[1];
    // Heroes of other players in the party are reported as well; they get no commander.
    if (hero && hero->ownerPlayerId == GmViewWorldGet().player())
        GmHeroCommanderOpen(hero->agentId);
}

// A hero of the local player left: its window closes and its slot is freed.
void OnHeroLeft(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const uintptr_t* words = (const uintptr_t*)w;
    const uint32_t hero = (uint32_t)words[1];
    if ((uint32_t)words[2] != GmViewWorldGet().player())
        return;
    // The window must be closed before the slot is freed. OnHeroCommanderClose finds the window
    // through the hero's commander record, which is gone after the removal.
    FrameBroadcastMsg(UI_MSG_HERO_COMMANDER_CLOSE, hero, 0);
    GmHeroCommanderRemove(hero);
}

void OnHeroCommanderClose(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (const GmCommanderRecord* record = IMsgCommander((uint32_t)w))
        if (const unsigned window = DialogGetFrame(view, GM_DLG_AGENT_COMMANDER0 + record->slot))
            FrameClose(window);
}

void OnHeroCommanderToggle(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const GmCommanderRecord* record = IMsgCommander((uint32_t)w);
    if (!record)
        return;
    const unsigned row = GM_DLG_AGENT_COMMANDER0 + record->slot;
    // The row belongs to a slot and not to a hero, so a newly opened window is told by message
    // which hero it is for.
    if (const unsigned open = DialogGetFrame(view, row))
        FrameClose(open);
    else if (const unsigned window = GmViewDialogShow(view, row, true, 0))
        FrameSendMsg(window, MSG_COMMANDER_SET_AGENT, w, 0);
}

void OnPetCommanderClose(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    GmViewPetCommanderClose(view, (uint32_t)w);
}

void OnPetCommanderOpen(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    GmViewPetCommanderOpen(view, (uint32_t)w);
}

void OnSalvagePair(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    s_salvagePair = IMsgPayload<UiMsgSalvagePair>(w);
}

// First of three steps. The target, kind and upgrade item are kept and the game is asked about the
// target; OnUpgradeOffer fills in word 2 and sends the upgrade; OnUpgradeOpen shows the
// confirmation. Word 2 is cleared so that the answer to an earlier upgrade is not taken for this
// one.
void OnUpgradeItem(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const UiMsgUpgradeItem& upgrade = IMsgPayload<UiMsgUpgradeItem>(w);
    s_upgrade[0] = upgrade.target;
    s_upgrade[1] = upgrade.kind;
    s_upgrade[2] = 0;
    s_upgrade[3] = upgrade.upgrade;
    s_msgWorld->upgradeStart(upgrade.target);
}

// The target's upgrade position is known: the upgrade goes on with its confirmation kind.
void OnUpgradeOffer(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    s_upgrade[2] = IMsgPayload<UiMsgUpgradeOffer>(w).word;
    // Uses the kind and upgrade item stored by OnUpgradeItem, as the offer itself brings only the
    // word for the target.
    s_msgWorld->upgradeApply(s_upgrade[1], s_upgrade[3]);
}

void OnUpgradeOpen(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    const uint32_t record[4] = {s_upgrade[0], s_upgrade[1], s_upgrade[2], s_upgrade[3]};
    GmViewDialogShow(view, MSG_ROW_UPGRADE, true, (uintptr_t)record);
}

// The view built afresh (kind 3), with the party window as it was.
void OnViewRebuild(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (*(const uintptr_t*)w != MSG_REBUILD_KIND)
        return;
    // Read before the rebuild, which may leave the view without its party window. Only a window
    // that was there with no reason to be hidden is shown again.
    const bool partyShown = FrameGetChild(view, GM_VIEW_CHILD_PARTY) && GmViewGetShowMask(GM_VIEW_CHILD_PARTY) == 0;
    GmViewRebuild(view);
    if (partyShown)
        GmViewPartyWindowShow(view, true);
}

// The own party changed: its players are players met, its window is made afresh and the hero
// commanders follow the party.
void OnOwnParty(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    uint32_t players[MSG_PARTY_PLAYERS_MAX];
    // Up to 64 players. The player's own character is recognised by its agent and left out, so it
    // does not land in its own list of players met.
    const unsigned count = s_msgWorld->partyPlayers((uint32_t)IMsgPayload<uintptr_t>(w), players, MSG_PARTY_PLAYERS_MAX);
    for (unsigned i = 0; i < count; ++i)
        if (s_msgWorld->playerAgent(players[i]) != GmViewWorldGet().controlled())
            GmViewAddRecentPlayer(players[i], MSG_RECENT_PARTY);
    // Closing comes first because GmViewPartyWindowShow only brings an existing window to the
    // front; without it the old members would stay on display.
    GmViewPartyWindowShow(view, false);
    GmViewPartyWindowShow(view, true);
    GmHeroCommanderSync();
}

// An observer's party window made afresh, shown as flag preference 36 says, and the map opened.
void OnObservedParty(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    GmViewPartyWindowShow(view, false);
    // Set between closing and opening, because the new window looks at its show mask while it is
    // created and hides itself if a reason is set.
    GmViewSetShowMask(view, GM_VIEW_CHILD_PARTY, GmViewWorldGet().prefFlag(MSG_PREF_FLAG_PARTY_SHOWN), GM_SHOW_GAME);
    GmViewPartyWindowShow(view, true);
    GmViewDialogShow(view, GM_DLG_MAP, true, 0);
}

void OnPartyRedirect(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    GmViewRemoveChild(view, MSG_VIEW_CHILD_REDIRECT);
    const unsigned box =
        FrameCreate(view, 0, MSG_VIEW_CHILD_REDIRECT, GmHudPartProc(GM_HUD_PART_PARTY_REDIRECT), 0, u"DlgRedirect");
    if (!box)
        return;
    if (!GmHudPartGetProc(GM_HUD_PART_PARTY_REDIRECT))
        GmHudStandInSetPart(box, GM_HUD_PART_PARTY_REDIRECT);
    FrameAddClass(box, UiCtlTipFrameProc, 0);
    FrameSetDepth(box, 2);
    FrameApplyForm(view, u"GmView-Popup");
}

// A party that waits for its members in an outpost of a mission that gathers them: the party
// window shows while it does not wait, and a locked party's leader gets the battle window.
void OnPartyWaiting(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const GmViewWorld& world = GmViewWorldGet();
    if (world.mapKind() != MISSION_MAP_OUTPOST || !(world.missionFlags() & MSG_MISSION_FLAG_PARTY_WAIT))
        return;
    // The word is 1 for ready, 0 for still waiting. The battle window is held back while the
    // party's message box is up, so that it does not cover a message the leader has not answered.
    const bool ready = *(const uintptr_t*)w != 0;
    GmViewSetShowMask(view, GM_VIEW_CHILD_PARTY, ready, GM_SHOW_GAME);
    if (!ready && s_msgWorld->partyLocked() && !FrameGetChild(view, GM_VIEW_CHILD_PARTY_MESSAGE) &&
        s_msgWorld->partyLeader())
        GmViewDialogShow(view, GM_DLG_PARTY_BATTLE, true, 0);
}


void OnKeysChanged(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    // Everything is taken off and registered again, because both the bindings and the set of
    // actions may differ: a game master has additional keys. The shortcut buttons show key names
    // and are remade too.
    FrameUnregisterAllKeys(view);
    GmViewRegisterKeys(view);
    GmViewCreateShortcuts(view);
    if (!GmKeyWorldGet().gameMaster())
        GmViewSetFlag(GM_VIEW_FLAG_EXAMINE, false);
}

void OnPregameOnly(unsigned, uint32_t, uintptr_t, uintptr_t)
{
    // The pre-game's message arrived while a map is up: nothing of it applies here.
    LogMsg(LOG_ERROR, "Game view: message 0x100000a4 while the game view exists is ignored");
}

// A player joining a party the view hears of is a player met, unless it is the player.
void OnPartyPlayerAdded(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const PartyPlayer* entry = (const PartyPlayer*)((const uintptr_t*)w)[1];
    if (!entry)
        return;
    // A player without an agent here is not recorded, which also keeps 0 from being compared with
    // the controlled agent.
    const uint32_t agent = s_msgWorld->playerAgent(entry->playerId);
    if (agent && agent != GmViewWorldGet().controlled())
        GmViewAddRecentPlayer(entry->playerId, MSG_RECENT_PARTY);
}

void OnTradeStarted(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const UiMsgTradeStarted& msg = IMsgPayload<UiMsgTradeStarted>(w);
    // The window is tied to one trade, so a second trade is refused and does not take the window
    // over.
    if (DialogGetFrame(view, MSG_ROW_TRADE))
    {
        LogMsg(LOG_ERROR, "Game view: a second trade started while the trade window is open; ignored");
        return;
    }
    if (!s_msgWorld->playerAgent((uint32_t)msg.partner))
        return;
    GmViewAddRecentPlayer((uint32_t)msg.partner, MSG_RECENT_TRADE);
    // A prompt is a request from someone else: it sounds and uses the small form. A trade that has
    // really started opens the inventory beside it and hides the trade button. Either way the form
    // is applied after the window exists, so that it is placed.
    const char16_t* form = u"GmView-Trade-Prompt";
    if (msg.prompt)
        s_msgWorld->sound(MSG_TRADE_SOUND, GM_SOUND_INTERFACE);
    else
    {
        GmViewDialogShow(view, MSG_ROW_INVENTORY, true, 0);
        GmViewSetShowMask(view, GM_VIEW_CHILD_TRADE_BUTTON, false, GM_SHOW_GAME);
        form = u"GmView-Trade";
    }
    GmViewDialogShow(view, MSG_ROW_TRADE, true, w);
    FrameApplyForm(view, form);
}

void OnTradeRequest(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const uint32_t agent = (uint32_t)w;
    if (!GmKeyWorldGet().agentValid(agent))
    {
        LogMsg(LOG_ERROR, "Game view: a trade request for agent %u, who has no view", agent);
        return;
    }
    const unsigned trade = DialogGetFrame(view, MSG_ROW_TRADE);
    if (!trade)
    {
        s_msgWorld->tradeRequest(agent);
        return;
    }
    // A request to the present partner only brings the window forward. For somebody else the old
    // trade is ended first, window and server side, and only then the new request is sent, so two
    // trades do not overlap.
    if (FrameSendMsg(trade, MSG_TRADE_PARTNER, 0, 0) == agent)
    {
        FrameSendMsg(trade, MSG_TRADE_RAISE, 0, 0);
        return;
    }
    FrameDestroy(trade);
    s_msgWorld->tradeCancel();
    s_msgWorld->tradeRequest(agent);
}

// As the preferences post it: wparam the pref number, lparam its value.
void OnPrefFlag(unsigned, uint32_t, uintptr_t w, uintptr_t l)
{
    const UiMsgPrefFlag msg = {w, l};
    // Preferences 21 and 23 allow something while the view's flags forbid it, hence the negation:
    // value 1 clears the flag. Numbers not listed concern others and are ignored.
    switch (msg.pref)
    {
        case 21:
            GmViewSetFlag(GM_VIEW_FLAG_NO_CLICK_INTERACT, !msg.value);
            break;
        case 22:
            GmCamSetInvertPitch(msg.value != 0);
            break;
        case 23:
            GmViewSetFlag(GM_VIEW_FLAG_NO_CLICK_MOVE, !msg.value);
            break;
        case 66:
            GmWalkSetDoubleTap(msg.value != 0);
            break;
        case 89:
            GmViewSetFlag(GM_VIEW_FLAG_NAMES_A, msg.value != 0);
            GmViewApplyNameDisplay();
            break;
        case 90:
            GmViewSetFlag(GM_VIEW_FLAG_NAMES_B, msg.value != 0);
            GmViewApplyNameDisplay();
            break;
        default:
            break;
    }
}

// wparam: the window preference's number, as the preferences broadcast it (not a pointer).
void OnPrefWindow(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    GmHudLayoutList list;
    GmViewCustomizeGetList(view, &list);
    // Finds the HUD pieces kept in this preference through the layout list and applies each match;
    // a number no piece uses changes nothing.
    for (unsigned i = 0; i < list.count; ++i)
        if (list.windowPrefs[i] == (uint32_t)w)
            GmViewCustomizeApply(view, i);
}

void OnHudLayoutList(unsigned view, uint32_t, uintptr_t, uintptr_t l)
{
    if (l)
        GmViewCustomizeGetList(view, (GmHudLayoutList*)l);
}

void OnActionsSuppressed(unsigned, uint32_t, uintptr_t, uintptr_t l)
{
    // The answer is written through lparam, which the table does not check, so a sender that
    // passes none is stopped here.
    ASSERT_TEXT(l, "suppressingActions");
    *(uint32_t*)l = GmViewActionsSuppressed() ? 1 : 0;
}

// Windows opened (or re-created) with the payload, by row.
struct IMsgOpenRow
{
    // With recreate set, an open window is closed first and built again with the new payload;
    // without it the existing window is shown. 0x10000028, for example, rebuilds row 7.
    uint32_t id;
    unsigned row;
    bool recreate;
};
constexpr IMsgOpenRow s_openRows[] = {
    {0x10000028, 7, true}, {0x10000040, 18, true}, {0x10000041, 9, false}, {0x10000042, 12, false}, {0x10000043, 15, false},
    {0x10000044, 24, false}, {0x10000052, 44, true}, {0x1000019b, 16, false}, {0x10000198, 15, false},
    {0x10000195, 11, false},
};

void OnOpenRow(unsigned view, uint32_t id, uintptr_t w, uintptr_t)
{
    // The payload goes to the window as it came, and may be null: of these messages only
    // 0x10000195 is marked in s_msgRows as needing one.
    for (const IMsgOpenRow& row : s_openRows)
        if (row.id == id)
        {
            if (row.recreate)
                GmViewDialogShow(view, row.row, false, 0);
            GmViewDialogShow(view, row.row, true, w);
        }
}

// The animation monitor: made on the first report (sent to the view itself), which it gets too;
// it hears the later ones itself.
constexpr uint32_t UI_MSG_ANIM_REPORT = 0x10000015;

void OnAnimReport(unsigned view, uint32_t id, uintptr_t w, uintptr_t)
{
    // A monitor that exists hears the report itself, so passing it on here would deliver it twice.
    if (FrameGetChild(view, GM_HUD_CHILD_ANIM_MONITOR))
        return;
    const unsigned monitor =
        FrameCreate(view, 0, GM_HUD_CHILD_ANIM_MONITOR, GmHudPartProc(GM_HUD_PART_ANIM_MONITOR), 0, u"AnimMonitor");
    FrameApplyForm(view, u"GmView");
    if (monitor)
        FrameSendMsg(monitor, id, w, 0);
}

// The game's control panel: once as a panel behind the HUD with the value it was asked with, once
// as a dialog of its own; a second request while either is up changes nothing.
constexpr uint32_t MSG_VIEW_CHILD_CONTROL_PANEL = 2, MSG_VIEW_CHILD_CONTROL_DIALOG = 3;
constexpr uint32_t MSG_CONTROL_PANEL_STYLES = 0x80, MSG_CONTROL_DIALOG_STYLES = 0x1020;
constexpr int32_t MSG_CONTROL_PANEL_DEPTH = -5;
constexpr uint32_t MSG_CONTROL_DIALOG_CLASS_FLAGS = 345;
constexpr float MSG_CONTROL_DIALOG_X = 362, MSG_CONTROL_DIALOG_Y = 234, MSG_CONTROL_DIALOG_SIZE = 300;
constexpr uint32_t MSG_CONTROL_DIALOG_VALUE = 5;

void OnControlPanel(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (FrameGetChild(view, MSG_VIEW_CHILD_CONTROL_PANEL))
        return;
    // The same part serves the panel and the dialog; they differ in child code and styles, so both
    // can be open together. The panel gets the value from the message, the dialog the fixed 5.
    if (const unsigned panel = IMsgPart(view, MSG_CONTROL_PANEL_STYLES, MSG_VIEW_CHILD_CONTROL_PANEL,
                                        GM_HUD_PART_CONTROL_PANEL, 0, MSG_CONTROL_PANEL_DEPTH))
        FrameSendMsg(panel, FRAME_MSG_EX, IMsgPayload<UiMsgControlPanel>(w).value, 0);
}

void OnControlDialog(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    if (FrameGetChild(view, MSG_VIEW_CHILD_CONTROL_DIALOG))
        return;
    const unsigned dialog = IMsgPart(view, MSG_CONTROL_DIALOG_STYLES, MSG_VIEW_CHILD_CONTROL_DIALOG,
                                     GM_HUD_PART_CONTROL_PANEL, 0, 0);
    if (!dialog)
        return;
    FrameAddClass(dialog, UiCtlDlgFrameProc, MSG_CONTROL_DIALOG_CLASS_FLAGS);
    FrameSetDefaultSize(dialog, {(uint16_t)MSG_CONTROL_DIALOG_SIZE, (uint16_t)MSG_CONTROL_DIALOG_SIZE});
    FrameSetRect(dialog, {MSG_CONTROL_DIALOG_X, MSG_CONTROL_DIALOG_Y}, {MSG_CONTROL_DIALOG_SIZE, MSG_CONTROL_DIALOG_SIZE});
    FrameSendMsg(dialog, FRAME_MSG_EX, MSG_CONTROL_DIALOG_VALUE, 0);
}

// A skill gained: the floating dialogs close and the place dialog opens anew with the record.
void OnSkillPlace(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // The record is optional. Without one the dialog still opens, and the remembered agent stays
    // as it was.
    if (w)
        s_dialogueTarget = ((const uint32_t*)w)[0];
    GmViewClosePopups(view);
    GmViewDialogShow(view, GM_DLG_SKILL_PLACE, false, 0);
    GmViewDialogShow(view, GM_DLG_SKILL_PLACE, true, w);
}

// An agent's dialogue text: the floating windows close and the interaction window opens anew with
// the record, the agent remembered; a dialogue without text closes it.
void OnDialogText(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const uintptr_t* record = (const uintptr_t*)w;
    // Closing first covers both uses: text that replaces the old text, and a record without text
    // whose only purpose is to close. In the second case the remembered agent does not change.
    GmViewDialogShow(view, GM_DLG_NPC_INTERACT, false, 0);
    if (!record[2] || !*(const uint16_t*)record[2])
        return;
    GmViewClosePopups(view);
    s_dialogueTarget = (uint32_t)record[1];
    // The window reads its record's kind and agent as 32-bit fields, not the message's words.
    const GmViewInteraction interaction = {(uint32_t)record[0], (uint32_t)record[1], (const uint16_t*)record[2]};
    GmViewDialogShow(view, GM_DLG_NPC_INTERACT, true, (uintptr_t)&interaction);
}

// An item dropped on an agent's doll or weapon slot: used on that agent. A drop naming no item or
// no agent is logged and left.
void OnUseItemOnAgent(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    const uint32_t* words = (const uint32_t*)w;
    if (!words[0] || !words[1])
    {
        LogMsg(LOG_ERROR, "Game view: item %u used on agent %u: one of them is missing", words[0], words[1]);
        return;
    }
    // The record is {item, agent} while the call takes the agent first, so the words are swapped
    // here.
    s_msgWorld->useItemOnAgent(words[1], words[0]);
}

// A tome used: a new tome window replaces the open one, titled with the tome's name, while the
// tome is still in its bag.
void OnSkillTome(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    GmViewDialogShow(view, GM_DLG_SKILL_TOME, false, 0);
    const uint32_t* record = (const uint32_t*)w;
    if (!record || !ItemCliValidate(record[0]))
        return;
    // The three words are copied before the window is made, and the title is taken from the copy,
    // so it does not depend on the sender's record any more.
    const uint32_t copy[3] = {record[0], record[1], record[2]};
    if (const unsigned window = GmViewDialogShow(view, GM_DLG_SKILL_TOME, true, (uintptr_t)copy))
        if (FrameIsValid(window))
            FrameSetTitle(window, ItemCliGetName(copy[0], 0, 0));
}

// An item's picture: one whose data or files changed is dropped and the icon controls told to
// fetch it again; one that left its bag or was destroyed is dropped quietly.
void OnItemIconForget(unsigned, uint32_t, uintptr_t w, uintptr_t)
{
    if (const uint32_t item = *(const uint32_t*)w)
        UiIconForgetItem(item);
}

void OnItemIconDrop(unsigned, uint32_t id, uintptr_t w, uintptr_t)
{
    // The removal record carries the item in its second word, the destruction record in its first.
    // A zero means there is no item to drop.
    if (const uint32_t item = ((const uint32_t*)w)[id == ITEM_MSG_REMOVE ? 1 : 0])
        UiIconDropItem(item);
}

void OnCloseRow(unsigned view, uint32_t id, uintptr_t, uintptr_t)
{
    // 41 and 22 are the rows of MSG_ROW_SALVAGE and MSG_ROW_UPGRADE, the windows opened by
    // OnSalvageOffer and OnUpgradeOpen.
    GmViewDialogShow(view, id == 0x100000fe ? 41 : 22, false, 0);
}

// The template windows, by template dialog: 0 code (equipment), 1 code (skills), 2 and 3 load, 4
// manage, 5 and 6 save. Each open request's record names the type (the code window's second
// word, the others' first); the window is made afresh with it.
constexpr unsigned TEMPLATE_DIALOGS = 7;

void OnTemplateOpen(unsigned view, uint32_t id, uintptr_t w, uintptr_t)
{
    const uintptr_t* record = (const uintptr_t*)w;
    if (!record)
        return;
    // Only the code window, 0x100001be, has the type in its second word. The manage window,
    // 0x100001bc, has no type, so its value is not checked and dialog 4 stands.
    const uintptr_t type = id == 0x100001be ? record[1] : record[0];
    if (type > 1 && id != 0x100001bc)
    {
        LogMsg(LOG_ERROR, "Game view: template window 0x%x of type %u ignored", id, (unsigned)type);
        return;
    }
    unsigned dialog = 4;
    // Type 1 takes the lower number of each pair for code, load and save, type 0 the higher. A
    // save request, 0x100001bd, of type 0 opens dialog 6, and a load request, 0x100001bb, of type
    // 1 opens dialog 2.
    if (id == 0x100001be)
        dialog = type ? 0 : 1;
    else if (id == 0x100001bb)
        dialog = type ? 2 : 3;
    else if (id == 0x100001bd)
        dialog = type ? 5 : 6;
    const unsigned row = GmViewTemplateDialog(dialog);
    GmViewDialogShow(view, row, false, 0);
    GmViewDialogShow(view, row, true, w);
}

void OnTemplateClose(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // wparam is the dialog number itself here, 0 to 6, and anything beyond is ignored.
    if (w < TEMPLATE_DIALOGS)
        GmViewDialogShow(view, GmViewTemplateDialog((unsigned)w), false, 0);
}

void OnTemplateIsOpen(unsigned view, uint32_t, uintptr_t w, uintptr_t l)
{
    // Answers through lparam. For an unknown dialog nothing is written, so the sender should set
    // its variable to 0 beforehand.
    if (w < TEMPLATE_DIALOGS && l)
        *(uint32_t*)l = DialogGetFrame(view, GmViewTemplateDialog((unsigned)w)) ? 1 : 0;
}

void OnToggleAutoTourn(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    GmViewDialogToggle(view, 9, 0);
}

// A tournament to show (wparam -> its id): the tournament window opens, or comes forward, on it
// (its control message 84).
void OnShowTournament(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (const unsigned window = GmViewDialogShow(view, 9, true, 0))
        FrameSendMsg(window, 84, w, 0);
}

void OnPartySearchToggle(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    // The mobile HUD has no floating search window; the same content is tab 11 of its menu. On the
    // desktop row 30 is toggled.
    if (GmViewIsMobileHud())
        GmViewMobileMenuShow(view, true, 11);
    else
        GmViewDialogToggle(view, 30, 0);
}

void OnChatForward(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (const unsigned chat = FrameGetChild(view, GM_HUD_CHILD_CHAT))
        FrameSendMsg(chat, 89, w, 0);
}

void OnAgentText(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const UiMsgAgentText& m = *(const UiMsgAgentText*)w;
    AtFloatShow(view, {m.agent, m.kind, m.text, m.color, m.value, m.value2});
}

// The agent view's clearing messages (agent id): its rising texts and floaters go.
void OnAgentTextClear(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    AtFloatClear(view, (uint32_t)w);
}

void OnBadge(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const uint32_t* record = (const uint32_t*)w;
    // The badge record starts with a player, while labels are kept by agent, so the agent is
    // looked up and the record passed on with it.
    AtNameBadge(view, GmMsgWorldGet().playerAgent(record[0]), record);
}

// The player's character stopped: away from the agent of the open dialogue the floating windows
// close; the movement input stops running on.
void OnCharacterStopped(unsigned view, uint32_t, uintptr_t, uintptr_t)
{
    // Without a dialogue the remembered agent is 0, which equals having no target, so stopping
    // then closes nothing.
    if (GmKeyWorldGet().target() != s_dialogueTarget)
        GmViewClosePopups(view);
    GmWalkStopAutoRun();
}

// A character stat changed: the first skill point earned (stat 9 at 2) opens the build window,
// except in the mission that teaches it and in flagged missions.
void OnStatChanged(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // Opens only when the stat is exactly 2 at the change, so further points do not bring the
    // window up again.
    if (w == MSG_DECK_STAT && s_msgWorld->mission() != MSG_DECK_NO_MISSION && !s_msgWorld->missionFlag40000() &&
        s_msgWorld->charStat(MSG_DECK_STAT) == MSG_DECK_STAT_OPENS)
        GmViewDialogShow(view, MSG_ROW_DECK, true, 0);
}

// A skill slot's build button: the build window of the slot's agent opens, or closes.
void OnDeckBuilderToggle(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    // Only the agent comes with the message; the second word of the window's record is set to 0.
    const uint32_t record[2] = {*(const uint32_t*)w, 0};
    GmViewDialogToggle(view, MSG_ROW_DECK, (uintptr_t)record);
}

// A vote about a player: {leech reason allowed, name}, copied for the window's creation.
void OnVote(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const uintptr_t* words = (const uintptr_t*)w;
    const uintptr_t copy[2] = {words[0], words[1]};
    GmViewDialogShow(view, MSG_ROW_VOTE, true, (uintptr_t)copy);
}

// An item picked up while the player asked to see the next pick-up: the inventory opens on it,
// once, in worlds that have the inventory; a dye or a key does not open it.
void OnItemPickedUp(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    if (!GmViewWorldGet().prefFlag(MSG_PREF_FLAG_PICKUP_INVENTORY))
        return;
    // In world 1 the request is spent without opening anything. The two excluded item types return
    // without clearing the preference, so the next pick-up after a dye still opens the inventory.
    if (s_msgWorld->world() == MSG_WORLD_NO_PICKUP_INVENTORY)
    {
        s_msgWorld->setPrefFlag(MSG_PREF_FLAG_PICKUP_INVENTORY, false);
        return;
    }
    const uint32_t item = *(const uint32_t*)w;
    const uint32_t type = s_msgWorld->itemType(item);
    if (type == MSG_ITEM_TYPE_NO_INVENTORY_A || type == MSG_ITEM_TYPE_NO_INVENTORY_B)
        return;
    if (const unsigned inventory = GmViewDialogShow(view, MSG_ROW_INVENTORY, true, 0))
        FrameSendMsg(inventory, MSG_INVENTORY_SHOW_PICKUP, item, 0);
    s_msgWorld->setPrefFlag(MSG_PREF_FLAG_PICKUP_INVENTORY, false);
}

void OnItemConfirm(unsigned, uint32_t, uintptr_t, uintptr_t)
{
    s_msgWorld->itemMessage(MSG_ITEM_CONFIRM);
}

// The outpost's district changed: the district selector shows it.
void OnDistrict(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const unsigned selector = FrameGetChild(view, GM_HUD_CHILD_DISTRICT);
    if (!selector)
        return;
    uint32_t info[4] = {};
    // The present district is read first and only its fourth word replaced with the one from the
    // message, so the other three stay as the HUD knows them.
    GmHudWorldGet().district(info);
    info[3] = (uint32_t)w;
    FrameSendMsg(selector, MSG_DISTRICT_SET, (uintptr_t)info, 0);
}

void OnHallAsked(unsigned, uint32_t, uintptr_t, uintptr_t)
{
    FrameBroadcastMsg(UI_MSG_HALL_OFFER, 1, 0);
}

// A window of the view was moved or sized: where it stands is kept in its window preference (the
// merchant's in the vendor's, the party window's only on the desktop HUD).
void OnWindowPlaced(unsigned view, uint32_t, uintptr_t w, uintptr_t)
{
    const unsigned frame = *(const uint32_t*)w;
    // A frame may be gone by the time the message is handled, and only direct children of the view
    // have a window preference.
    if (!FrameIsValid(frame) || FrameGetParent(frame) != view)
        return;
    const uint32_t code = FrameGetChildCode(frame);
    // Starts as "no preference" and stays so for children that are neither the party window nor a
    // dialog row, as well as for rows without a preference of their own. The final comparison then
    // skips the saving.
    unsigned pref = GM_VIEW_NO_PREF;
    if (code == GM_VIEW_CHILD_PARTY)
        pref = GmViewIsMobileHud() ? GM_VIEW_NO_PREF : GM_VIEW_PREF_PARTY;
    else if (code >= GM_VIEW_CHILD_DIALOG_FIRST && code < GM_VIEW_CHILD_DIALOG_FIRST + GM_VIEW_DIALOGS)
    {
        const unsigned row = code - GM_VIEW_CHILD_DIALOG_FIRST;
        // The vendor window is given its preference here by hand, the same one OnVendorService
        // restores its place from.
        pref = row == MSG_ROW_VENDOR ? GM_VIEW_PREF_VENDOR : GmViewDialogGetInfo(row).windowPref;
    }
    if (pref < GM_VIEW_NO_PREF)
        GmViewSavePlacement(frame, pref);
}

using IMsgHandler = void (*)(unsigned view, uint32_t id, uintptr_t wparam, uintptr_t lparam);
// One row for each message. Several ids may share a handler, which then tells them apart by the id
// it is given.
struct IMsgRow
{
    uint32_t id;
    IMsgHandler handler;
    bool record; // wparam points to the payload
};

// Sorted by id.
constexpr IMsgRow s_msgRows[] = {
    {UI_MSG_ACCOUNT_FEATURE, OnAccountFeature, true},
    {UI_MSG_AGENT_ADDED, OnAgentAdded, false},
    {UI_MSG_AGENT_REMOVED, OnAgentRemoved, false},
    {UI_MSG_AGENT_STATUS, [](unsigned v, uint32_t, uintptr_t w, uintptr_t) { AtNameViewFlags(v, (const uint32_t*)w); }, true},
    {UI_MSG_NPC_LINE, OnNpcLine, true},
    {UI_MSG_AGENT_TEXT, OnAgentText, true},
    {UI_MSG_AGENT_TEXT + 1, OnAgentTextClear, false},
    {UI_MSG_AGENT_FLOAT, OnAgentFloater, true},
    {UI_MSG_AGENT_FLOAT + 1, OnAgentTextClear, false},
    {UI_MSG_AGENT_EVENT, OnAgentFloater, true},
    {UI_MSG_AGENT_EVENT + 1, OnAgentTextClear, false},
    {UI_MSG_ANIM_REPORT, OnAnimReport, true},
    {UI_MSG_MONOLOGUE, OnMonologue, true},
    {UI_MSG_MONOLOGUE_END, OnMonologueEnd, false},
    {UI_MSG_AGENT_LABEL_SHOW, [](unsigned v, uint32_t, uintptr_t w, uintptr_t) { AtNameShow(v, *(const UiMsgAgentLabel*)w); }, true},
    {UI_MSG_AGENT_LABEL_HIDE, [](unsigned v, uint32_t, uintptr_t w, uintptr_t) { AtNameRemove(v, (uint32_t)w); }, false},
    {UI_MSG_AGENT_LABEL_UPDATE, [](unsigned v, uint32_t, uintptr_t w, uintptr_t) { AtNameUpdate(v, *(const UiMsgAgentLabel*)w); }, true},
    {UI_MSG_SCREEN_OVERLAY, OnScreenOverlay, true},
    {UI_MSG_TARGET_CHANGED, OnTargetChanged, true},
    {UI_MSG_WALK_PLAYER, OnWalkPlayer, false},
    {UI_MSG_CAMERA_AGENT, OnCameraAgent, false},
    {UI_MSG_SKILL_USE_FIRST, OnSkillUse, true},
    {UI_MSG_SKILL_USE_FIRST + 1, OnSkillUse, true},
    {UI_MSG_SKILL_USE_FIRST + 2, OnSkillUse, true},
    {UI_MSG_SKILL_USE_FIRST + 3, OnSkillUse, true},
    {UI_MSG_SKILL_USE_LAST, OnSkillUse, true},
    {0x10000028, OnOpenRow, false},
    {UI_MSG_MISSION_LABEL, OnMissionLabel, false},
    {UI_MSG_POSTPROC_PRESET, OnPostProcPreset, true},
    {UI_MSG_HERO_ACTIVATED, OnHeroActivated, true},
    {UI_MSG_HERO_BEHAVIOUR, OnHeroBehaviour, true},
    {0x10000040, OnOpenRow, false},
    {0x10000041, OnOpenRow, false},
    {0x10000042, OnOpenRow, false},
    {0x10000043, OnOpenRow, false},
    {0x10000044, OnOpenRow, false},
    {UI_MSG_HALL_ASKED, OnHallAsked, false},
    {CHAR_MSG_STOPPED, OnCharacterStopped, false},
    {0x10000052, OnOpenRow, false},
    {UI_MSG_CAMERA_EFFECT, OnCameraEffect, true},
    {UI_MSG_CAMERA_EFFECT_END, OnCameraEffectEnd, false},
    {CHAR_MSG_STAT_CHANGED, OnStatChanged, false},
    {UI_MSG_PLAYER_BADGE, OnBadge, true},
    {CHAR_MSG_NAME_VALUE, OnVote, true},
    {UI_MSG_CAMERA_TRANSFORM, OnCameraTransform, true},
    {UI_MSG_CAMERA_MARKER, OnCameraMarker, false},
    {UI_MSG_CAMERA_SHAKE, OnShake, true},
    {UI_MSG_CAMERA_SHAKE_SMOOTH, OnShake, true},
    {UI_MSG_CAMERA_SHAKE_AGENT, OnShake, true},
    {UI_MSG_CAMERA_SHAKE_POINT, OnShake, true},
    {UI_MSG_CINEMATIC_START, OnCinematicStart, false},
    {UI_MSG_CINEMATIC_END, OnCinematicEnd, false},
    {UI_MSG_CHAT_TEXT, OnChatText, false},
    {UI_MSG_SPEECH, OnSpeech, true},
    {UI_MSG_PLAYER_SPEECH, OnSpeech, true},
    {UI_MSG_WINDOW_ACTIVATED, OnWindowPlaced, true},
    {UI_MSG_VIEW_REBUILD, OnViewRebuild, true},
    {UI_MSG_KEYS_CHANGED, OnKeysChanged, false},
    {UI_MSG_DEATH_START, OnDeath, false},
    {UI_MSG_DEATH_END, OnDeath, false},
    {0x10000092, OnChatForward, false},
    {UI_MSG_CONTROL_PANEL, OnControlPanel, true},
    {UI_MSG_NOTIFY, OnNotify, false},
    {UI_MSG_PREGAME_ONLY, OnPregameOnly, false},
    {CHAR_MSG_SKILL_BIT, OnSkillPlace, false},
    {CHAR_MSG_DIALOG_TEXT, OnDialogText, true},
    {UI_MSG_SELECT_AGENT, OnSelect, true},
    {UI_MSG_SELECT_PLAYER, OnSelect, true},
    {CHAR_MSG_DIALOG, OnVendorService, true},
    {UI_MSG_UNLOCK_0, OnUnlock, false},
    {UI_MSG_UNLOCK_1, OnUnlock, false},
    {UI_MSG_UNLOCK_2, OnUnlock, false},
    {UI_MSG_UNLOCK_3, OnUnlock, false},
    {MISSION_MSG_DISTRICT, OnDistrict, false},
    {UI_MSG_MISSION_STATUS_A, OnMissionStatusChanged, false},
    {UI_MSG_MISSION_STATUS_B, OnMissionStatusChanged, false},
    {UI_MSG_GUILD_INVITE, OnGuildInvite, true},
    {UI_MSG_HINT, OnHint, true},
    {UI_MSG_HINT_END, OnHintEnd, false},
    {ITEM_MSG_BAG_ADD, OnBagAdd, true},
    {ITEM_MSG_REMOVE, OnItemIconDrop, true},
    {UI_MSG_ITEM_PICKED_UP, OnItemPickedUp, true},
    {ITEM_MSG_DESTROYED, OnItemIconDrop, true},
    {UI_MSG_SALVAGE_OFFER, OnSalvageOffer, true},
    {0x100000fe, OnCloseRow, false},
    {ITEM_MSG_CONFIRM_REQUEST, OnItemConfirm, false},
    {ITEM_MSG_CONFIRM_REQUEST2, OnItemConfirm, false},
    {UI_MSG_SALVAGE_PAIR, OnSalvagePair, true},
    {ITEM_MSG_SKILL_TOME, OnSkillTome, false},
    {ITEM_MSG_CHANGED, OnItemIconForget, true},
    {ITEM_MSG_FILES_READY, OnItemIconForget, true},
    {UI_MSG_UPGRADE_OFFER, OnUpgradeOffer, true},
    {UI_MSG_UPGRADE_OPEN, OnUpgradeOpen, false},
    {0x1000010a, OnCloseRow, false},
    {PARTY_MSG_OWN_PARTY, OnOwnParty, true},
    {PARTY_MSG_LOCKED, OnPartyLocked, true},
    {UI_MSG_SYSTEM_ERROR, OnSystemError, true},
    {PARTY_MSG_HERO_ADDED, OnHeroJoined, true},
    {PARTY_MSG_HERO_REMOVED, OnHeroLeft, true},
    {PARTY_MSG_PLAYER_ADDED, OnPartyPlayerAdded, true},
    {PARTY_MSG_MEMBERSHIP_LOCK, OnMembershipLocked, true},
    {PARTY_MSG_FLAG_100, OnObservedParty, false},
    {PARTY_MSG_REDIRECT, OnPartyRedirect, false},
    {PARTY_MSG_WAITING, OnPartyWaiting, true},
    {PARTY_MSG_SEARCH_REQUEST_IN, OnSearchRequest, true},
    {PARTY_MSG_JOIN_ANSWER, OnJoinAnswer, true},
    {UI_MSG_PREF_FLAG, OnPrefFlag, false},
    {UI_MSG_PREF_WINDOW, OnPrefWindow, false},
    {GM_PROXIMITY_SELECTED, OnProximitySelected, true},
    {UI_MSG_PROMOTION_0, OnPromotion, false},
    {UI_MSG_PROMOTION_0 + 1, OnPromotion, false},
    {UI_MSG_PROMOTION_0 + 2, OnPromotion, false},
    {UI_MSG_QUEST_NOTICE, OnQuestNotice, true},
    {UI_MSG_QUEST_COMPLETE_FIRST, OnQuestComplete, false},
    {UI_MSG_QUEST_COMPLETE_FIRST + 1, OnQuestComplete, false},
    {UI_MSG_QUEST_COMPLETE_FIRST + 2, OnQuestComplete, false},
    {UI_MSG_QUEST_COMPLETE_FIRST + 3, OnQuestComplete, false},
    {UI_MSG_QUEST_COMPLETE_LAST, OnQuestComplete, false},
    {UI_MSG_SCORE_SUMMARY, OnScoreSummary, false},
    {UI_MSG_TRADE_STARTED, OnTradeStarted, true},
    {UI_MSG_HUD_LAYOUT_LIST, OnHudLayoutList, false},
    {0x1000016f, OnToggleAutoTourn, false},
    {UI_MSG_CONTROL_DIALOG, OnControlDialog, false},
    {UI_MSG_HOVER_HOLD, OnHoverHold, false},
    {0x1000018c, OnShowTournament, true},
    {UI_MSG_OPEN_DECK_BUILDER, OnDeckBuilderToggle, true},
    {0x10000195, OnOpenRow, true},
    {CHAT_UI_EXAMINE, OnExamine, false},
    {CHAT_UI_TOGGLE_EXAMINE, OnToggleExamine, false},
    {0x10000198, OnOpenRow, false},
    {0x1000019b, OnOpenRow, false},
    {UI_MSG_HERO_COMMANDER_CLOSE, OnHeroCommanderClose, false},
    {UI_MSG_HERO_COMMANDER_TOGGLE, OnHeroCommanderToggle, false},
    {UI_MSG_ACTIONS_SUPPRESSED, OnActionsSuppressed, false},
    {UI_MSG_USE_ITEM_ON_AGENT, OnUseItemOnAgent, true},
    {UI_MSG_TRADE_REQUEST, OnTradeRequest, false},
    {UI_MSG_UPGRADE_ITEM, OnUpgradeItem, true},
    {UI_MSG_PARTY_BATTLE_SHOW, OnPartyBattleShow, false},
    {0x100001ad, OnPartySearchToggle, false},
    {UI_MSG_PET_COMMANDER_CLOSE, OnPetCommanderClose, false},
    {UI_MSG_PET_COMMANDER_OPEN, OnPetCommanderOpen, false},
    {0x100001b9, OnTemplateClose, false},
    {0x100001ba, OnTemplateIsOpen, false},
    {0x100001bb, OnTemplateOpen, false},
    {0x100001bc, OnTemplateOpen, false},
    {0x100001bd, OnTemplateOpen, false},
    {0x100001be, OnTemplateOpen, false},
};

// Evaluated while compiling, so a row in the wrong place stops the build. The comparison is strict
// and refuses two rows with one id as well; IMsgFindRow could reach only the first of them.
constexpr bool IMsgRowsSorted()
{
    for (size_t i = 1; i < sizeof(s_msgRows) / sizeof(s_msgRows[0]); ++i)
        if (s_msgRows[i - 1].id >= s_msgRows[i].id)
            return false;
    return true;
}
static_assert(IMsgRowsSorted(), "the message table is sorted by id");

// Binary search: lower_bound gives the first row whose id is not smaller, which is the wanted one
// only if the ids are equal. For an id between two rows it gives the later one, hence the second
// test.
const IMsgRow* IMsgFindRow(uint32_t id)
{
    const IMsgRow* end = std::end(s_msgRows);
    const IMsgRow* row =
        std::lower_bound(std::begin(s_msgRows), end, id, [](const IMsgRow& r, uint32_t key) { return r.id < key; });
    return row != end && row->id == id ? row : nullptr;
}

} // namespace

const GmMsgWorld& GmMsgWorldGet()
{
    return *s_msgWorld;
}

// The table is not copied, so a test's table has to live until it is replaced or null restores the
// real one.
void GmMsgWorldSetForTests(const GmMsgWorld* world)
{
    s_msgWorld = world ? world : &s_realMsgWorld;
}

void GmViewRegisterMsgs(unsigned view)
{
    // The skill uses are heard only on a game master's request.
    // The skill uses are heard only on a game master's request; the own party's changes only by a
    // player, the observed party's only by an observer.
    s_salvagePair = {};
    // Values from an earlier view must not count in this one; a left-over salvage code, for
    // example, would steer the first offer wrongly.
    s_dialogueTarget = 0;
    std::fill(std::begin(s_upgrade), std::end(s_upgrade), 0u);
    const uint32_t notHeard = GmViewWorldGet().observing() ? PARTY_MSG_OWN_PARTY : PARTY_MSG_FLAG_100;
    // The rows left out are unregistered and not just skipped, so calling this again after the
    // role has changed between player and observer leaves the right set. The animation report
    // needs no registration as it is sent to the view itself.
    for (const IMsgRow& row : s_msgRows)
        if (row.id != UI_MSG_ANIM_REPORT && row.id != notHeard &&
            (row.id < UI_MSG_SKILL_USE_FIRST || row.id > UI_MSG_SKILL_USE_LAST))
            FrameRegisterMsg(view, row.id);
        else
            FrameUnregisterMsg(view, row.id);
}

// Opening is safe to repeat: a window that exists is brought to the front and not rebuilt. Callers
// that want it built afresh close it first. Without a party there is no window.
void GmViewPartyWindowShow(unsigned view, bool show)
{
    if (!show)
    {
        GmViewRemoveChild(view, GM_VIEW_CHILD_PARTY);
        return;
    }
    if (!s_msgWorld->hasParty(GmViewWorldGet().observing()))
        return;
    if (const unsigned open = FrameGetChild(view, GM_VIEW_CHILD_PARTY))
    {
        FrameActivatePopup(open);
        return;
    }
    const bool mobile = GmViewIsMobileHud();
    const GmHudPart part = mobile ? GM_HUD_PART_PARTY_WINDOW_MOBILE : GM_HUD_PART_PARTY_WINDOW;
    const unsigned window =
        FrameCreate(view, MSG_PARTY_STYLES, GM_VIEW_CHILD_PARTY, GmHudPartProc(part), 0, mobile ? nullptr : u"Party");
    if (!window)
        return;
    if (!GmHudPartGetProc(part))
        GmHudStandInSetPart(window, part);
    FrameGamepadSetFlags(window, MSG_PARTY_GAMEPAD_FLAGS, 0);
    if (mobile)
    {
        FrameSetWidth(window, MSG_PARTY_MOBILE_WIDTH);
        // The wrapper's party window is as high as the HUD's party strip.
        const float height = MSG_PARTY_MOBILE_WIDTH;
        FrameSendMsg(window, MSG_PARTY_MOBILE_HEIGHT_MSG, (uintptr_t)&height, 0);
        FrameSendMsg(window, MSG_PARTY_MOBILE_MSG, 1, 0);
    }
    // A window can be made while there is a reason to hide it, such as an observer's preference.
    // It then exists hidden, and clearing the mask shows it later.
    if (GmViewGetShowMask(GM_VIEW_CHILD_PARTY))
        FrameShow(window, false);
    // If the mission selection is already open, the new window has missed its opening and has to
    // be told.
    if (DialogGetFrame(view, GM_DLG_SELECT_MISSION))
        FrameSendMsg(window, MSG_PARTY_SELECT_MISSION_MSG, 1, 0);
    FrameApplyForm(view, u"GmView-Party");
    // The window keeps the title it gave itself (its member counts, or the observed team).
    if (!mobile)
        GmViewRestorePlacement(window, false, false, GM_VIEW_PREF_PARTY);
}

void GmViewPetCommanderOpen(unsigned view, uint32_t pet)
{
    uint32_t owner = 0;
    if (!s_msgWorld->petOwner(pet, &owner))
    {
        LogMsg(LOG_ERROR, "Game view: agent %u is no pet; no commander opens", pet);
        return;
    }
    // The pet of the controlled agent takes row 31; that of a hero in commander slot 2 takes 31 +
    // 1 + 2 = 34. An owner who has no commander slot gets no window. The pet's id itself, not a
    // pointer, is the creation parameter.
    unsigned row = MSG_ROW_PET_PLAYER;
    if (owner != GmViewWorldGet().controlled())
    {
        const GmCommanderRecord* record = IMsgCommander(owner);
        if (!record)
            return;
        row = MSG_ROW_PET_PLAYER + 1 + record->slot;
    }
    GmViewDialogShow(view, row, true, pet);
}

void GmViewPetCommanderClose(unsigned view, uint32_t pet)
{
    // The caller knows the pet but not its row, so each open window is asked which pet it shows.
    // This works even when the owner's commander slot has been freed already.
    for (unsigned i = 0; i < MSG_PET_ROWS; ++i)
        if (const unsigned window = DialogGetFrame(view, MSG_ROW_PET_PLAYER + i))
            if (FrameSendMsg(window, MSG_PET_GET, 0, 0) == pet)
                FrameClose(window);
}

void GmViewPartyWindowToggle(unsigned view)
{
    const GmViewWorld& world = GmViewWorldGet();
    const unsigned open = FrameGetChild(view, GM_VIEW_CHILD_PARTY);
    if (!world.observing())
    {
        // In an outpost a player's party window cannot be closed this way, only brought forward;
        // on other maps it opens and closes.
        if (world.mapKind() != MISSION_MAP_OUTPOST)
            GmViewPartyWindowShow(view, !open);
        else if (open)
            FrameActivatePopup(open);
        return;
    }
    // An observer's window is hidden, not destroyed. A non-zero mask means it is hidden now, so
    // the new state is to show it. The choice is stored in the preference that OnObservedParty
    // reads for the next window.
    const bool show = GmViewGetShowMask(GM_VIEW_CHILD_PARTY) != 0;
    GmViewSetShowMask(view, GM_VIEW_CHILD_PARTY, show, GM_SHOW_GAME);
    s_msgWorld->setPrefFlag(MSG_PREF_FLAG_PARTY_SHOWN, show);
    // Frames the party window has spawned are children of the view and do not follow its mask, so
    // they are found by code and switched along with it.
    for (unsigned child = FrameGetRelative(view, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(view, FRAME_REL_NEXT_SIBLING, child))
        if (FrameGetChildCode(child) == CONTROL_PARTY_SPAWNED)
            FrameShow(child, show);
    if (show && !open)
        GmViewPartyWindowShow(view, true);
}

void GmViewAddRecentPlayer(uint32_t player, uint32_t kind)
{
    const char16_t* name = s_msgWorld->playerCharName(player);
    if (!name || !name[0])
        return;
    // The name is stored without its suffix, so that the same character is not listed under
    // several forms. One that consists of a suffix only would be empty and is left out.
    char16_t met[FRIEND_NAME_CHARS + 1];
    ChatStripNameSuffix(met, name, FRIEND_NAME_CHARS + 1);
    if (met[0])
        s_msgWorld->addRecentPlayer(met, kind);
}

void GmViewToggleSkillUseTexts(unsigned view)
{
    // The flag and the registrations change together. The flag is needed besides, because
    // OnSkillUse checks it before it writes a line.
    const bool on = !(GmViewGetFlags() & GM_VIEW_FLAG_SKILL_USE_TEXTS);
    GmViewSetFlag(GM_VIEW_FLAG_SKILL_USE_TEXTS, on);
    for (uint32_t id = UI_MSG_SKILL_USE_FIRST; id <= UI_MSG_SKILL_USE_LAST; ++id)
        if (on)
            FrameRegisterMsg(view, id);
        else
            FrameUnregisterMsg(view, id);
}

void GmViewRememberDialogueTarget(uint32_t agent)
{
    s_dialogueTarget = agent;
}

bool GmViewHandlesMsg(uint32_t id)
{
    return IMsgFindRow(id) != nullptr;
}

void GmViewPartyTagsAtEntry(unsigned view)
{
    // Asked once here so that the agents are not collected for nothing; IMsgCreatePartyNameTag
    // asks again for the callers that come without this check.
    if (!IMsgPartyTagsShown())
        return;
    TArray<uint32_t> agents;
    s_msgWorld->agents(GmViewWorldGet().observing() ? GM_AGENTS_OBSERVING : GM_AGENTS_PLAYING, &agents);
    for (const uint32_t agent : agents)
        if (const uint32_t player = s_msgWorld->agentPlayer(agent))
            IMsgCreatePartyNameTag(view, player);
}

void GmViewHeroNoticesAtEntry()
{
    const bool gameMap = GmViewWorldGet().mapKind() == MISSION_MAP_GAME;
    GmMsgHero hero;
    // Heroes are taken by index until there is none. The attribute reminder comes on every kind of
    // map, while missing skills or a missing weapon are mentioned only on a game map.
    for (unsigned index = 0; s_msgWorld->heroAt(index, &hero); ++index)
    {
        IMsgHeroAttributeNotice(hero.hero, hero.agent);
        if (!gameMap)
            continue;
        if (!hero.anySkill)
            IMsgHeroLine(hero.hero, hero.agent, IMsgKeyNotice(MSG_TEXT_HERO_NO_SKILLS, GM_KEY_DECK));
        if (!hero.weapon)
            IMsgHeroLine(hero.hero, hero.agent, IMsgKeyNotice(MSG_TEXT_HERO_NO_WEAPON, GM_KEY_INVENTORY));
    }
}

// A possible partner is another player's character that is not hostile. Agent 0 is turned away
// first, so no target means no trade button.
bool GmViewIsTradePartner(uint32_t agent)
{
    return agent && s_msgWorld->playerCharacter(agent) && agent != GmViewWorldGet().controlled() &&
           !s_msgWorld->hostile(agent);
}

// Returns 1 when a handler was called and 0 when the id is unknown or its payload is missing. A
// handler that decides to do nothing still counts as handled.
uintptr_t GmViewOnUiMsg(unsigned view, uint32_t id, uintptr_t wparam, uintptr_t lparam)
{
    const IMsgRow* row = IMsgFindRow(id);
    if (!row)
        return 0;
    if (row->record && !wparam)
    {
        LogMsg(LOG_ERROR, "Game view: message 0x%x without its payload", id);
        return 0;
    }
    // This row is not marked as having a record, yet OnUnlock reads the second word of this
    // message's payload, so null must not reach it.
    if (id == UI_MSG_UNLOCK_2 && !wparam)
        return 0;
    row->handler(view, id, wparam, lparam);
    return 1;
}

// Gives the action to carry out, or WORLD_ACTIONS for none, so callers test for the range and not
// for a particular value. A target is refused when it is not valid, is the controlled agent
// itself, or when that agent is missing or dead; an observer and the suppress key refuse
// everything.
uint32_t GmViewCanInteract(uint32_t agent, bool forKeyCommand, uint32_t selectFlags)
{
    ASSERT_TEXT(!(selectFlags & UI_SELECT_FLAG_NO_INTERACT), "!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT)");
    ASSERT_TEXT(!(selectFlags & UI_SELECT_FLAG_DBL_CLICK) || (selectFlags & UI_SELECT_FLAG_DUE_TO_CLICK),
                "!(selectFlags & FLAG_DBL_CLICK) || (selectFlags & FLAG_DUE_TO_CLICK)");
    const GmViewWorld& world = GmViewWorldGet();
    const GmKeyWorld& game = GmKeyWorldGet();
    if (!game.agentValid(agent) || world.observing() || GmViewActionsSuppressed())
        return WORLD_ACTIONS;
    // A single click has the click flag without the double-click flag in the low two bits.
    // Selections by key or by message have neither, so the click rules do not apply to them.
    const bool singleClick = (selectFlags & 3) == UI_SELECT_FLAG_DUE_TO_CLICK;
    if (singleClick && (GmViewGetFlags() & GM_VIEW_FLAG_NO_CLICK_INTERACT))
        return WORLD_ACTIONS;
    const uint32_t controlled = world.controlled();
    if (!controlled || !game.agentValid(controlled) || game.dead(controlled) || agent == controlled)
        return WORLD_ACTIONS;
    // A single click reacts only on hostile characters and those of allegiances outside 1..5.
    if (singleClick && s_msgWorld->character(agent))
    {
        const uint32_t allegiance = s_msgWorld->allegiance(agent);
        // Within 1 to 5 only allegiance 3 goes on, so one click on a friendly character just
        // selects it; a double click or the key still acts.
        if (allegiance == 1 || allegiance == 2 || allegiance == 4 || allegiance == 5)
            return WORLD_ACTIONS;
    }
    uint32_t action = game.worldAction(agent);
    // A key command walks up to the agent instead of acting at once. As the action is then no
    // longer an attack, the hint and the change to the automatic target in GmViewInteract do not
    // apply to it.
    if (forKeyCommand && (action == WORLD_ACTION_ATTACK || action == WORLD_ACTION_TALK ||
                          action == WORLD_ACTION_PICK_UP || action == WORLD_ACTION_USE))
        action = WORLD_ACTION_APPROACH;
    return action;
}

namespace
{

// Attacks in a row in the missions that teach fighting raise the hint on the automatic target;
// the count falls by one a second.
float s_interactHint = 0;
constexpr float INTERACT_HINT_AT = 5;
constexpr uint32_t INTERACT_HINT_ID = 0x10000000, INTERACT_HINT_TEXT = 2243, INTERACT_HINT_MS = 15000,
                   INTERACT_HINT_TARGET = 18;
constexpr uint32_t INTERACT_HINT_NOT_IN_MISSION = 0x40000;

void IMsgInteractHint(const GmKeyWorld& game)
{
    // The hint is meant for missions of regions 7 and 11 without flag 0x40000. missionRow may be
    // missing from a test's table, so it is checked before the call.
    const ConstMissionClientData* row = game.missionRow ? game.missionRow() : nullptr;
    if (!row || (row->flags & INTERACT_HINT_NOT_IN_MISSION) || (row->region != 7 && row->region != 11))
        return;
    s_interactHint += 1;
    // Each attack adds 1 and each second takes 1 away. Attacks once a second never get past 1; two
    // a second give 1, 1.5, 2 and so on, and reach 5 with the ninth.
    if (s_interactHint < INTERACT_HINT_AT)
        return;
    // Cleared before the layout is checked, so a player who has switched hints off starts the
    // count again as well.
    s_interactHint = 0;
    if (IMsgSwitchedOff(GM_HUD_CHILD_HINT))
        return;
    GmHintCreate hint = {};
    hint.hintId = INTERACT_HINT_ID;
    hint.text = TextEncodeString(INTERACT_HINT_TEXT);
    hint.displayMs = INTERACT_HINT_MS;
    hint.target = INTERACT_HINT_TARGET;
    // Posted as a message, so it passes through OnHint, which drops it while a hint with the same
    // id is still in the queue.
    FrameBroadcastMsg(UI_MSG_HINT, (uintptr_t)&hint, 0);
}

} // namespace

void GmViewInteract(uint32_t agent, bool forKeyCommand, uint32_t selectFlags)
{
    const uint32_t action = GmViewCanInteract(agent, forKeyCommand, selectFlags);
    const GmKeyWorld& game = GmKeyWorldGet();
    const bool singleClick = (selectFlags & 3) == UI_SELECT_FLAG_DUE_TO_CLICK;
    if (action >= WORLD_ACTIONS)
    {
        // Nothing to do with it: the call key calls it out to the party instead.
        if (!singleClick && game.agentValid(agent) && game.callKeyDown())
            game.callTarget(game.dead(agent) ? 0 : 10, agent);
        return;
    }
    if (action == WORLD_ACTION_ATTACK)
        IMsgInteractHint(game);
    if (selectFlags & UI_SELECT_FLAG_DUE_TO_CLICK)
        GmCamResetInteractTimer();
    // An attack goes to the automatic target when that is another foe to attack.
    if (action == WORLD_ACTION_ATTACK && game.autoTargeting && game.autoTargeting())
    {
        // The switch needs an automatic target that is valid, differs from the chosen agent and
        // would itself be attacked; otherwise the chosen one stays. The action needs no change, as
        // it is an attack in both cases.
        const uint32_t autoTarget = game.autoTarget();
        if (autoTarget && autoTarget != agent && game.agentValid(autoTarget) &&
            game.worldAction(autoTarget) == WORLD_ACTION_ATTACK)
            agent = autoTarget;
    }
    game.performWorldAction(action, agent, singleClick);
}

void GmViewInteractHintDecay(float seconds)
{
    // Stops at 0, so a long pause does not build up a debt that later attacks would have to make
    // good.
    s_interactHint = std::max(0.0f, s_interactHint - seconds);
}

void GmViewInteractHintReset()
{
    s_interactHint = 0;
}

void GmViewCreateMonologue(unsigned view, const UiMsgMonologue& monologue)
{
    // Checked for every source of monologues, since the agent becomes part of the child code. The
    // bubble before it is removed, so an agent has one at a time and the newest text wins.
    if (monologue.agent >= GM_AGENT_LIMIT)
    {
        LogMsg(LOG_ERROR, "Game view: a monologue for agent 0x%x, beyond the agents", (uint32_t)monologue.agent);
        return;
    }
    const uint32_t code = GmViewCodeInRange(GM_VIEW_RANGE_MONOLOGUE, (uint32_t)monologue.agent);
    GmViewRemoveChild(view, code);
    IMsgPart(view, 0, code, GM_HUD_PART_MONOLOGUE, (uintptr_t)&monologue, -8);
}

void GmViewOnWorldClick(unsigned view, const Vec2& screenPoint, bool doubleClick)
{
    // A point that is not a number would go on into picking and the walk target, so such a click
    // is dropped before it closes anything.
    if (!std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y))
        return;
    GmViewClosePopups(view);
    const bool observing = GmViewWorldGet().observing();
    const uint32_t agent =
        s_msgWorld->pick(observing ? GM_PICK_FILTER_OBSERVING : GM_PICK_FILTER_PLAYING, screenPoint);
    if (agent)
    {
        // The selection is broadcast and not carried out here; it returns through OnSelect like
        // one from the HUD. The double-click flag goes along with the click flag, as
        // GmViewCanInteract asserts.
        const UiMsgGameSelect select = {UI_SELECT_FLAG_DUE_TO_CLICK | (doubleClick ? UI_SELECT_FLAG_DBL_CLICK : 0u),
                                        agent};
        FrameBroadcastMsg(UI_MSG_SELECT_AGENT, (uintptr_t)&select, 0);
        return;
    }
    // Where a click on the ground may not move the character, it is still reported to the walking
    // code as a press of the left button. This covers observers, the click-to-move preference, the
    // suppress key and the mission without walking.
    if (observing || (GmViewGetFlags() & GM_VIEW_FLAG_NO_CLICK_MOVE) || GmViewActionsSuppressed() ||
        s_msgWorld->mission() == GM_MISSION_NO_WALK)
    {
        GmWalkLeftPressed();
        return;
    }
    GmCamResetInteractTimer();
    GmWalkClickGround(screenPoint);
}
