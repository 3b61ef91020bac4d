// The effect bar of an agent (GmEffectProc: the HUD's "Effects" and "SkillUpkeep"): a row or
// column of icons for what acts on the agent, kept sorted by kind, each popping in when it comes
// or changes. A normal bar shows the mission status (the effect of skill 1912), the agent's
// morale and counter value and one icon per skill acting on it; the upkeep bar (style
// GM_EFFECT_STYLE_UPKEEP) shows the enchantments the agent keeps up on others.
//
// Icons, by child code: 1 mission status, 2 counter, 3 morale, 4 + skill a skill's effects
// (GmEffectSkillIconProc: every instance of the skill, the longest remaining time on the skill
// image, blinking as it runs out and dim when over), 0x1000004 + buff id an upkeep
// (GmEffectUpkeepIconProc). Each icon keeps its sort group as its user value (14: not sorted
// yet); an icon goes after every icon of its own group and before those of higher groups. Icons
// leave through the bar: notification GM_EFFECT_NOTIFY_GONE destroys one, GM_EFFECT_NOTIFY_CHANGED
// sorts it again and replays its pop-in.
//
// The bar takes its screen-position flags when it is placed (GmEffectGeometry.h: icons start in
// the screen's nearest corner; the icons' tooltips open towards the middle) and lays out and
// measures its icons in sibling order; an icon's tooltip, blinking, clicks and call-outs (with the
// chat-call key) are the icon's own.
//
// Buff and skill ids come from the server: a record whose skill is not in the skill table, whose
// skill or buff id is 0 or lies past the icons' codes is logged and dropped.
//
// What the bar asks of the game goes through GmEffectWorld, which tests replace. Interface thread
// only; misuse by the caller (a second icon of one code, an icon made without an agent) asserts.
#pragma once

#include "Vy/Ui/Hud/GmEffectGeometry.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Types.h"

#include <string>
#include <vector>

struct BuffSource;
struct BuffTarget;

constexpr uint32_t GM_EFFECT_STYLE_FILL = 0x1000; // the bar's measure answers the offered size
constexpr uint32_t GM_EFFECT_STYLE_UPKEEP = 0x2000;
constexpr uint32_t GM_EFFECT_STYLE_SMALL_ICONS = 0x4000; // icons get style 0x1000
constexpr uint32_t GM_EFFECT_ICON_STYLE_SMALL = 0x1000;

// Child codes of the bar.
enum : uint32_t
{
    GM_EFFECT_CODE_MISSION = 1,
    GM_EFFECT_CODE_COUNTER = 2,
    GM_EFFECT_CODE_MORALE = 3,
    GM_EFFECT_CODE_SKILL_FIRST = 4,
    GM_EFFECT_CODE_SKILL_TERM = 0x1000004,
    GM_EFFECT_CODE_UPKEEP_FIRST = 0x1000004,
    GM_EFFECT_CODE_UPKEEP_TERM = 0x2000004, // codes from here on are not icons
};

constexpr uint32_t GM_EFFECT_MISSION_SKILL = 1912;
constexpr uint32_t GM_EFFECT_GROUP_UNSORTED = 14;

// Control messages of the bar and its icons.
enum : uint32_t
{
    GM_EFFECT_MSG_SET_AGENT = 84,     // bar: wparam agent
    GM_EFFECT_MSG_SET_ICON_SIZE = 85, // bar: wparam -> float
    GM_EFFECT_ICON_MSG_ACTIVATE = 84, // icon: play the pop-in
    GM_EFFECT_ICON_MSG_PLACEMENT = 85, // icon: wparam the bar's screen-position flags
    GM_EFFECT_ICON_MSG_ADD_BUFF = 86,  // skill icon: wparam -> BuffTarget of its skill
};

// Notifications of an icon to the bar.
enum : uint32_t
{
    GM_EFFECT_NOTIFY_CHANGED = 7,
    GM_EFFECT_NOTIFY_GONE = 8,
};

// The game-wide messages the bar and its icons follow.
enum : uint32_t
{
    GM_EFFECT_UI_COUNTER = 0x10000046,      // {agent, value}
    GM_EFFECT_UI_MORALE = 0x10000047,       // {agent, morale}
    GM_EFFECT_UI_BUFF_ADDED = 0x10000055,   // uintptr_t {agent, const BuffTarget*}
    GM_EFFECT_UI_BUFF_CHANGED = 0x10000056, // {buff id, level, float duration}
    GM_EFFECT_UI_BUFF_REMOVED = 0x10000057, // wparam buff id
    GM_EFFECT_UI_UPKEEP_ADDED = 0x10000062, // uintptr_t {agent, const BuffSource*}
    GM_EFFECT_UI_UPKEEP_REMOVED = 0x10000063, // {agent, buff id}
    GM_EFFECT_UI_MISSION_PROGRESS = 0x1000006D, // {done, remaining}
    GM_EFFECT_UI_PREF_FLAG = 0x10000141,    // wparam pref, lparam value
    GM_EFFECT_UI_MISSION_NOTICE = 0x10000159,
    GM_EFFECT_UI_SELECT_AGENT = 0x100000B3, // {select flags, agent}
};

constexpr unsigned GM_EFFECT_PREF_NO_TIPS = 51;

// Coded texts of the status icons.
enum : unsigned
{
    GM_EFFECT_TEXT_NUMBER = 4,
    GM_EFFECT_TEXT_COUNTER_OTHER = 50498,
    GM_EFFECT_TEXT_COUNTER_OWN = 50499,
    GM_EFFECT_TEXT_MORALE_OTHER_UP = 50500,
    GM_EFFECT_TEXT_MORALE_OWN_UP = 50501,
    GM_EFFECT_TEXT_MORALE_OTHER_DOWN = 50502,
    GM_EFFECT_TEXT_MORALE_OWN_DOWN = 50503,
    GM_EFFECT_TEXT_MISSION_COMPLETE = 64875,
    GM_EFFECT_TEXT_MISSION_MEDALS = 64876,
    GM_EFFECT_TEXT_MISSION_OPEN = 64877,
    GM_EFFECT_TEXT_MISSION_NONE = 64878,
    GM_EFFECT_TEXT_MISSION_COUNTED_DONE = 64879,
    GM_EFFECT_TEXT_MISSION_COUNTED = 64880,
};

// Art of the status icons.
constexpr uint32_t GM_EFFECT_ART_MISSION = 293028; // 128 x 64: not done, done
constexpr uint32_t GM_EFFECT_ART_COUNTER = 193167;
constexpr uint32_t GM_EFFECT_ART_MORALE_UP = 32745;
constexpr uint32_t GM_EFFECT_ART_MORALE_DOWN = 32746;

constexpr uint32_t GM_EFFECT_MISSION_COUNTED = 0x10000000; // mission flag: counted progress
constexpr uint32_t GM_EFFECT_BAR_DONE_COLOR = 0xFFCCAA00;
constexpr uint32_t GM_EFFECT_BAR_OPEN_COLOR = 0xFFCC0000;

// Children of the icons.
enum : uint32_t
{
    GM_EFFECT_SKILL_CHILD_IMAGE = 0,
    GM_EFFECT_SKILL_CHILD_FLOATER = 1,
    GM_EFFECT_UPKEEP_CHILD_FLOATER = 0,
    GM_EFFECT_UPKEEP_CHILD_IMAGE = 1,
    GM_EFFECT_STATUS_CHILD_FLOATER = 0,
    GM_EFFECT_STATUS_CHILD_IMAGE = 1,
    GM_EFFECT_STATUS_CHILD_TEXT = 2,     // counter and morale
    GM_EFFECT_MISSION_CHILD_PROGRESS = 2,
    GM_EFFECT_MISSION_CHILD_COUNT = 3,
};

// The row of the current mission the mission status reads.
struct GmEffectMission
{
    uint32_t id;
    uint32_t type;  // the row's second word
    uint32_t kind;  // the row's fourth word
    uint32_t flags; // the row's fifth word
};

struct GmEffectWorld
{
    // Character client.
    const BuffTarget* (*enumEffects)(uint32_t agent, unsigned* cursor);
    const BuffSource* (*enumUpkeeps)(uint32_t agent, unsigned* cursor);
    uint32_t (*counter)(uint32_t agent);
    uint32_t (*morale)(uint32_t agent);
    uint32_t (*controlled)();
    const uint16_t* (*agentName)(uint32_t agent); // coded, null when unknown
    bool (*agentExists)(uint32_t agent);
    void (*progress)(uint32_t* done, uint32_t* remaining);
    uint32_t (*completion)(uint32_t mission);    // 2: first set, 1: second set, 3: both
    uint32_t (*completionAlt)(uint32_t mission); // the plain missions' pair of sets
    void (*sendCall)(uint32_t kind, uint32_t agent);     // message 35
    void (*sendSkillCall)(uint32_t agent, uint32_t skill); // message 34
    void (*sendUpkeepCall)(uint32_t agent, uint32_t buffId); // message 33
    void (*sendUpkeepDrop)(uint32_t buffId);             // message 41
    void (*setTarget)(uint32_t agent);
    // Skill table: false for a skill past it.
    bool (*skillType)(uint32_t skill, uint32_t* type);
    // The current mission's row: false without one.
    bool (*mission)(GmEffectMission* out);
    void (*helpGuideAddSkill)(uint32_t skill);
    bool (*prefFlag)(unsigned pref);
    bool (*callKeyDown)();
    uint32_t (*timeMs)();
};

const GmEffectWorld& GmEffectWorldGet();
void GmEffectWorldSetForTests(const GmEffectWorld* world); // null: the game's

uintptr_t GmEffectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmEffectSkillIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmEffectUpkeepIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmEffectMissionIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmEffectCounterIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmEffectMoraleIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Create parameters of the icons.
struct GmEffectSkillIconCreate
{
    uint32_t agent;
    uint32_t skill;
};
struct GmEffectUpkeepIconCreate
{
    uint32_t agent;
    const BuffSource* source;
};

// ---- Rules ------------------------------------------------------------------------------------

// The sort group of a skill type (1 to 29); GM_EFFECT_GROUP_UNSORTED for any other.
uint32_t GmEffectSkillTypeGroup(uint32_t skillType);
// The tooltip anchor and alignment flags of an icon on a bar with these screen-position flags.
void GmEffectGetTipPlacement(uint32_t positionFlags, uint32_t* tipFlags, uint32_t* tipValue);

struct GmEffectMissionStatus
{
    bool canBeCompleted;
    bool usesMedals;
    bool complete;
};
GmEffectMissionStatus GmEffectGetMissionStatus(const GmEffectWorld& world);
// The image and bar colour rule: not done while counted progress remains.
bool GmEffectIsMissionDone(const GmEffectWorld& world, uint32_t remaining);

// The tooltip texts (coded, in the text buffers).
const uint16_t* GmEffectMissionTipText(const GmEffectWorld& world);
const uint16_t* GmEffectCounterTipText(const GmEffectWorld& world, uint32_t agent);
const uint16_t* GmEffectMoraleTipText(const GmEffectWorld& world, uint32_t agent);
// The morale icon's text: the morale less 100 with its sign and a percent sign.
std::u16string GmEffectMoraleText(uint32_t morale);

// The instances of one skill on an agent, in ascending order of level.
class GmEffectInstances
{
public:
    struct Entry
    {
        uint32_t buffId;
        uint32_t source; // the buff record's fourth word
        uint32_t level;
    };
    void Add(uint32_t buffId, uint32_t source, uint32_t level);
    // Removes the last entry of that buff id; false when there is none.
    bool Remove(uint32_t buffId);
    // Sets the level of the entry of that buff id (order kept); false when there is none.
    bool SetLevel(uint32_t buffId, uint32_t level);
    bool Empty() const { return m_entries.empty(); }
    // The level of the highest instance, less 100 when it is 100 or more; 0 without any.
    uint32_t TopLevel() const;
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};
