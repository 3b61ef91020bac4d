// CAvChar: the character view, the 3-D presentation of one character agent (player, hero,
// henchman, monster or other non-player character).
//
// The game-state clients feed a character view by agent id (AvCharEntry.h): its state changes go
// into the agent's record at once (AvCharData.h) and are queued as effects; what it does (attacks,
// hits, skills, emotes, equipping, picking up) is queued as actions. Actions play strictly in
// order; one that must wait for a moment of the running animation (the hit of a swing, the end of
// an attack) is moved aside and hung on the timed trigger of that moment. An effect queued right
// after the action that caused it is tied to that action and shows only when the action's moment
// comes; others show at the next update. So the shown copy of the record (m_dataVisible), the
// animation, damage numbers and sounds follow the server's reports in step, while the interface
// reads the latest state from the record.
//
// One animation of 63 fixed character animations plays at a time, realised by a model sequence
// found by the weapon stance (AvCharAnim.cpp). Timed triggers of the agent view's clock
// (AvTrigger.h) carry every later moment: the end of a sequence, the hit, the end of the combat
// stance, the idle timer.
//
// The model comes from the character's composite (AvCharModel.cpp), built at construction from the
// character client's composite data or the class, dressed by the equip actions, and swapped for a
// transformation's composite and back; AttachModel hands a model to the view with its animation
// set. A composite scale outside (0.05, 20) is clamped into it and logged. A placeholder view
// (agent 0) carries actions and effects addressed to no agent and has no composite.
//
// Bad data never ends the process: a dispatch stops after 500 actions and a flush after 100
// passes ("ActionChar queue congestion"), going on at the next frame; a damage report that heals
// is dropped; an attack speed of 0 is ignored and an attack without one plays at the animation's
// own length. Programming errors assert with the expression's text.
//
// Threads: the agent view's frame thread only; nothing is locked.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvCharData.h"
#include "Vy/AgentView/AvMusic.h"
#include "Vy/AgentView/AvTrigger.h"

class CAvChar;
struct ConstSkillData;
class CAvCharAnimSet;
struct MapPoint;
struct AvGhost;

// A model linked to a bone of the char's model (AvCharLink.cpp). A removed object whose particle
// emitters still live fades: it stays until they die out (trigger 21), invisible to reuse.
struct AvCharLinkObject
{
    uint32_t type;
    uint32_t key;      // the caller's identifier: aura id, prop index or 0
    uint32_t fading;   // 1 while its emitters die out
    HModel models[2];  // the second only for the two-handed types 4, 5 and 7
    TLink link;        // in m_linkObjects
};

enum : uint32_t
{
    AV_CHAR_LINK_HIT_ITEM = 0,  // shown in the hand during an attack
    AV_CHAR_LINK_AURA = 1,      // auras and single emote props
    AV_CHAR_LINK_MISSION = 2,
    AV_CHAR_LINK_BUNDLE = 3,
    AV_CHAR_LINK_PROP_PAIR = 5, // two-handed emote props
    AV_CHAR_LINK_STATUS = 6,    // the model of status 0x200
    AV_CHAR_LINK_COSTUME_7 = 7, // costume models: 7 both hands, 8 off hand, 9 main hand, 10 shield
    AV_CHAR_LINK_COSTUME_8 = 8,
    AV_CHAR_LINK_COSTUME_9 = 9,
    AV_CHAR_LINK_COSTUME_10 = 10,
    AV_CHAR_LINK_ATTACH_REUSE = 0x1,
    AV_CHAR_LINK_ATTACH_UNLOADED = 0x2,
    AV_CHAR_LINK_NONE = 0xFFFFFFFF, // DetachAllLinkObjects: no type kept
    AV_CHAR_HIT_ITEM_FILE = 8502,
    AV_CHAR_STATUS_LINK_FILE = 195371,
    AV_CHAR_MISSION_LINK_FILE = 14930,
    AV_CHAR_BONE_MAIN_HAND = 0x5F19EA9B,
    AV_CHAR_BONE_LAUNCH = 0xAFF10225, // where shots leave, when the model has it (else the main hand)
    AV_CHAR_THROWN_WEAPON = 36,       // the main-hand type whose shots of AV_CHAR_THROWN_EFFECT fly
    AV_CHAR_THROWN_EFFECT = 143,      // as the item itself
    AV_CHAR_STANCE_BOW = 4,
    AV_CHAR_DOUBLE_WEAPON = 32, // a main-hand type whose item links a second model, which streaks too
    AV_CHAR_SLOT_MAIN_HAND = 0,
    AV_CHAR_BONE_OFF_HAND = 0x932B878,
    AV_CHAR_BONE_FALLBACK = 0x8EBF,
    AV_CHAR_SEQ_MOUTH = 0x339EC012,
    // Words of the class data (CharCliGetClassData).
    CHAR_CLASS_WORD_APPEARANCE = 3,
    CHAR_CLASS_WORD_FLAGS = 4,
    CHAR_CLASS_WORD_PROFESSION = 5,
    CHAR_CLASS_WORD_LEVEL = 7, // low byte: the level of a char whose record has none yet
    // Status bits of the costumes: the form (bits 16-23) and variant (24-30), and the weapons'.
    AV_CHAR_STATUS_COSTUME = 0x7FFF0000,
    AV_CHAR_STATUS_WEAPON_COSTUME = 0x8000,
    AV_CHAR_STATUS_NO_SHADOW = 0x1000,
    AV_CHAR_STATUS_LAYERED = 0x4, // a status shown by texture layer AV_CHAR_STATUS_TEX_LAYER
    AV_CHAR_STATUS_TEX_LAYER = 3,
    AV_CHAR_HIT_FLASH_TEX_LAYER = 8, // on for a moment when a blow lands
    AV_CHAR_SWING_SOUND_KEY = 5,     // the model sound key a swing is heard by
    AV_CHAR_MODEL_NO_SHADOW = 0x20, // a model data flag: the model casts no shadow
    AV_CHAR_SEQ_CLONE_POSE = 0x8985FC38, // the pose a preview clone plays
};

// A composite's scale kept strictly inside (0.05, 20); a value outside (or not a number) is
// brought to the nearest bound (1 for not a number).
float AvCharClampScale(float scale);
// The armour sound flags of a slot's model flags: 0x1 -> 0x1, 0x800 -> 0x2, 0x400 -> 0x4,
// 0x2000 -> 0x10, 0x10 -> 0x20, 0x8 -> 0x40, 0x80 -> 0x80, 0x100 -> 0x100, 0x4000 -> 0x200; 8 for
// none of them.
uint32_t AvCharArmorFlags(uint32_t modelFlags);

// A costume: the main-hand model (0 none) with the stance it forces (0 unchanged), and the
// off-hand model with its link type. apply false: the form asks for nothing with this weapon.
struct AvCharCostume
{
    bool apply;
    uint32_t mainModel;
    uint8_t stance;
    uint32_t offModel, offLinkType;
};
// The costume of status bits 16-30 (form and variant) with the main-hand item's type.
AvCharCostume AvCharCostumeOf(uint32_t status, uint32_t mainType);
// The weapon costume of a main-hand type: its link type and model file; false for none.
bool AvCharWeaponCostumeOf(uint32_t mainType, uint32_t* linkType, uint32_t* fileId);

// A request for an effect model of a char (AvCharGhost.cpp): made at once when its file is
// loaded, else kept on the pending list and made in the first frame its file is there.
struct AvCharPendingGhost
{
    CAvChar* view;
    float duration;   // 0: the sequence's own length
    uint32_t fileId;
    bool named;       // the file's name is known (it is loaded)
    TLink link;       // in the pending list while waiting
    uint32_t mode;    // AV_CHAR_GHOST_MODE_*
    uint32_t sequenceId;
    uint32_t colorId;
    uint32_t ghostFlags;
    uint32_t modelFlags;
    float point[3];
    uint32_t target; // beam end or agent to face, 0: none
};

enum : uint32_t
{
    AV_CHAR_GHOST_MODE_LINK = 0x1,   // may be linked into the char model
    AV_CHAR_GHOST_MODE_SCALE = 0x2,  // scaled to the char
    AV_CHAR_GHOST_MODE_FOLLOW = 0x4, // follows the char
    AV_CHAR_GHOST_MODE_POINT = 0x8,  // stands at the point
};

constexpr unsigned CHAR_ANIMATIONS = 63;
constexpr unsigned AV_CHAR_TRIGGER_TYPES = 22;
constexpr unsigned AV_CHAR_DISPATCH_LIMIT = 500;
// Strings of the display name: {name} [{tag}] (own guild in an outpost and others), {name} dead.
constexpr unsigned AV_STRING_DEAD_NAME = 2027, AV_STRING_GUILD_NAME = 2067, AV_STRING_OWN_GUILD_NAME = 2068,
                   AV_STRING_ALLIED_GUILD_NAME = 32577;
// The string of a name with its guild tag: by the map kind, whether the guild is the player's own,
// in the own guild's alliance, and the allied guild's value.
unsigned AvCharGuildNameString(uint32_t mapKind, bool ownGuild, bool allied, uint32_t alliedValue);
constexpr unsigned AV_CHAR_FLUSH_LIMIT = 100;
constexpr float AV_CHAR_STEP_LIMIT = 10000.0f; // seconds of one model step
constexpr float AV_CHAR_DELAY_LIMIT = 3600.0f; // seconds a trigger may lie ahead
constexpr float AV_CHAR_DEAD_SHADOW_FADE = 5.0f; // seconds the shadow of a char that has died takes to fade

enum : uint32_t
{
    AV_CHAR_FLAG_ALERT = 0x1,
    AV_CHAR_FLAG_BUNDLE = 0x2,
    AV_CHAR_FLAG_PLAYER_SELF = 0x4,
    AV_CHAR_FLAG_DEAD = 0x8,
    AV_CHAR_FLAG_PROP = 0x40,
    AV_CHAR_FLAG_DANCER = 0x80,
    AV_CHAR_FLAG_APPEARANCE6 = 0x200,
    AV_CHAR_FLAG_TINT = 0x400,
    // AV_CHAR_FLAG_GLOW 0x800: AvMusic.h
    AV_CHAR_FLAG_NO_CAPE = 0x1000,
    AV_CHAR_FLAG_HIT_FLASH = 0x2000,
    AV_CHAR_FLAG_IN_WATER = 0x4000,
    AV_CHAR_FLAG_DEEP_WATER = 0x8000,
    AV_CHAR_FLAG_DYING = 0x10000,
    // AV_CHAR_FLAG_OWN_SIDE 0x20000: AvMusic.h
    AV_CHAR_FLAG_SEATED = 0x40000,
    AV_CHAR_FLAG_SEQ_CHANGED = 0x100000,
    AV_CHAR_FLAG_SEQ_STARTED = 0x200000,
    AV_CHAR_FLAG_CONTROLLED = 0x400000,
};

// m_animFlags: animation bits, and the bits of pending triggers (types 3, 10, 4, 5).
enum : uint32_t
{
    AV_CHAR_ANIM_ATTACK_CAST = 0x1,
    AV_CHAR_ANIM_EMOTE = 0x2,
    AV_CHAR_ANIM_LOOPING = 0x4,
    AV_CHAR_ANIM_MOVING = 0x8,
    AV_CHAR_ANIM_KNOCKED_DOWN = 0x10,
    AV_CHAR_ANIM_ATTACKING = 0x20,
    AV_CHAR_ANIM_SEQ_END_PENDING = 0x40,
    AV_CHAR_ANIM_STEP_PENDING = 0x80,
    AV_CHAR_ANIM_LATE_HIT_PENDING = 0x100,
    AV_CHAR_ANIM_CAST_LEAD_PENDING = 0x200,
    AV_CHAR_ANIM_WAITING = 0x400,
};

enum : uint32_t
{
    AV_CHAR_TRIGGER_ALERT_END = 1,
    AV_CHAR_TRIGGER_LAUNCH = 2,
    AV_CHAR_TRIGGER_SEQ_END = 3,
    AV_CHAR_TRIGGER_LATE_ATTACK = 4,
    AV_CHAR_TRIGGER_LATE_CAST = 5,
    AV_CHAR_TRIGGER_HIT = 6,
    AV_CHAR_TRIGGER_END = 7,
    AV_CHAR_TRIGGER_HIT_REACTION = 8,
    AV_CHAR_TRIGGER_IDLE = 9,
    AV_CHAR_TRIGGER_STEP = 10,
    AV_CHAR_TRIGGER_HIT_FLASH = 13,
    AV_CHAR_TRIGGER_ARRIVAL = 14,
    AV_CHAR_TRIGGER_PICK_UP = 16,
    AV_CHAR_TRIGGER_SWING = 18,
    AV_CHAR_TRIGGER_RISE = 19,
    AV_CHAR_TRIGGER_LINK_FADE = 21,
};

enum : uint32_t
{
    ACTION_CHAR_MELEE_HIT = 0,
    ACTION_CHAR_ATTACK_END = 1,
    ACTION_CHAR_ATTACK_STOP = 2,
    ACTION_CHAR_ATTACK = 3,
    ACTION_CHAR_EMOTE = 5,
    ACTION_CHAR_CLASS_EMOTE = 6,
    ACTION_CHAR_EMOTE_RANKED = 7,
    ACTION_CHAR_EMOTE_COUNTED = 8,
    ACTION_CHAR_EQUIP = 9,
    ACTION_CHAR_PROJECTILE = 11,
    ACTION_CHAR_CALLBACK = 12,
    ACTION_CHAR_PICK_UP = 13,
    ACTION_CHAR_REFRESH_PARTS = 15,
    ACTION_CHAR_DEFERRED = 16,
    ACTION_CHAR_SKILL_HIT = 17,
    ACTION_CHAR_SKILL_END = 18,
    ACTION_CHAR_SKILL_STOP = 19,
    ACTION_CHAR_SKILL = 21,
    ACTION_CHAR_SKILL_EFFECT = 22,
    ACTION_CHAR_SKILL_INTERRUPT = 23,
    ACTION_CHAR_SKILL_TIME = 24,
    ACTION_CHAR_SKILL_FINISH = 25,
    ACTION_CHAR_UNEQUIP = 27,
    ACTION_CHAR_CODES = 28,
};

enum : uint32_t
{
    EFFECT_CHAR_AURA = 0,
    EFFECT_CHAR_NOTIFY = 1,
    EFFECT_CHAR_DAMAGE = 2,
    EFFECT_CHAR_MARKER = 3,
    EFFECT_CHAR_TEXT_COUNT = 4,
    EFFECT_CHAR_TEXT_VALUE = 5,
    EFFECT_CHAR_LEVEL_UP = 6,
    EFFECT_CHAR_ATTACK_RESULT = 7,
    EFFECT_CHAR_ALLEGIANCE = 8,
    EFFECT_CHAR_EFFECT_MODEL = 9,
    EFFECT_CHAR_GROUND_EFFECT = 10,
    EFFECT_CHAR_STAT_CHANGE = 11,
    EFFECT_CHAR_STAT_LIMIT = 12,
    EFFECT_CHAR_NUMBER = 13,
    EFFECT_CHAR_STAT_MAX = 14,
    EFFECT_CHAR_STAT_RATE = 15,
    EFFECT_CHAR_ENERGY_CHANGE = 16,
    EFFECT_CHAR_STATUS_SET = 17,
    EFFECT_CHAR_STATUS_CHANGE = 18,
    EFFECT_CHAR_KNOCKDOWN = 19,
};

// Interface messages of the character view (wparam: a pointer to the payload words).
enum : uint32_t
{
    UI_MSG_AGENT_ADDED = 0x10000007,         // wparam agent
    UI_MSG_AGENT_REMOVED = 0x10000008,       // wparam agent
    UI_MSG_DAMAGE_TAKEN = 0x1000000B,        // {health lost, skill}
    UI_MSG_DAMAGE_UNSEEN = 0x1000001F,       // {colour, 1}
    // A character's interface marker, its combo stage, changed: the game-wide combo message that
    // the status dots and the skill images follow.
    UI_MSG_AGENT_MARKER = 0x1000000A,        // {agent, marker}
    UI_MSG_AGENT_SKILL_HIT = 0x10000024,     // {agent, skill}
    UI_MSG_AGENT_SKILL_END = 0x10000026,     // {agent, skill}
    UI_MSG_AGENT_SKILL_ACTIVATE = 0x10000027, // {agent, skill, time to effect (float), activation (float)}
    UI_MSG_AGENT_NOTIFY = 0x10000073,        // {float, float, agent}
    UI_MSG_AGENT_DEATH_DONE = 0x1000008D,    // no payload
};

using AvCharCallback = void (*)(uint32_t argument);

constexpr uint32_t AV_CHAR_NO_ITEM_TYPE = 46;

// The weapon stance (the row of the animation set) and the weapon sound class of the held items'
// types (46: none); the item's code 598 value and code 587 argument pick among variants.
struct AvCharWeapon
{
    uint8_t stance, sound;
};
AvCharWeapon AvCharWeaponStance(uint32_t mainType, uint32_t offType, uint32_t code598, uint32_t code587);

struct AvCharAnimRow
{
    int32_t base;     // the sequence name id without stance; < 0: only with an explicit sequence
    int32_t fallback; // -1: none
    uint32_t priority;
    uint32_t flags; // 0x1: the first attempt tries only the own stance
    uint32_t setA, setB, keep, play;
};
const AvCharAnimRow& AvCharGetAnimRow(unsigned animation);
void AvCharAnimTableFlags(unsigned from, unsigned to, uint32_t* set, uint32_t* clear);
// The sequence of an animation in the stance: from the set's cache, else by the stance's
// preferences and the fallbacks. False (id -1, index 0) when the model has none.
bool AvCharAnimLookup(CAvCharAnimSet* set, HModel model, unsigned stance, unsigned animation, uint32_t* id,
                      int32_t* index);

// The overhead bar's geometry and model and the target pointer of one char (AvCharOverhead.cpp);
// style 1 marks a hovered or targeted char's bar. Empty without the module's art.
struct AvCharOverhead
{
    HGrDynaset geometry;
    HGrModel bar;
    HGrModel pointer;
    uint32_t style = 0;
};
// Made with a char view (its bar full) and closed with it.
void AvCharOverheadCreate(AvCharOverhead* o);
void AvCharOverheadClose(AvCharOverhead* o);
// Rewrites the bar's quads for a fill of 0..1 and the current style.
void AvCharOverheadRebuild(AvCharOverhead* o, float fill);
// Places the bar over p (the top of a char: the bar 16 above, 2.25 times as large when marked)
// facing the eye's horizontal direction, and the pointer (29 above, bobbing) when marks has the
// target's flag and no gamepad is in use, both in the colour; appends them to the models. The
// style follows the marks (the bar is rewritten for the fill when it changes).
void AvCharOverheadDraw(AvCharOverhead* o, float fill, const Vec3& p, uint32_t marks, uint32_t color,
                        TArray<HGrModel>* models);

class CAvChar : public CAvAgent
{
public:
    using ActionChar = IAgentView::ActionChar;
    using EffectChar = IAgentView::EffectChar;
    using CTrigger = IAgentView::CTrigger;

    CAvChar(uint32_t agentId, uint32_t viewType, uint32_t classId, uint8_t allegiance, uint32_t playerId);
    ~CAvChar() override;

    void Update(float seconds) override;
    void Flush() override;
    bool Draw(bool culled, float time, TArray<HGrModel>* models) override;
    // The shadow of a drawn char: made, moved or closed (no shadow for a model that casts none,
    // a view that gathered no model, beyond the shadow distance or under status 0x1000). True when
    // its silhouette render advanced the model by seconds x scale.
    bool StepShadow(float seconds, float scale);
    void CloseShadow();
    // The overhead bar for the current fill and style, and the bar and pointer over p (the top of
    // the char) in the char's side colour; marks: the view flags 0x190 of the char.
    void RebuildBar();
    void DrawOverhead(const Vec3& p, uint32_t marks, TArray<HGrModel>* models);
    void OnTrigger(CTrigger* trigger) override;
    void GetSelectStyle(bool highlighted, AvSelectStyle* style) override;
    // The name label (the display name in the name colour); no title label.
    void GetLabels(AvLabel* first, AvLabel* second) override;
    bool HitTest(const Vec3& origin, const Vec3& direction, float* distance) override;
    bool MatchQuery(uint32_t query, float* penalty) override;

    // Names and picking (AvCharName.cpp). alternate: the second team-colour table.
    // The name as shown over the char: a player's with its guild's tag, a dead NPC's marked dead;
    // coded, valid until the next call.
    const uint16_t* GetDisplayName();
    const uint16_t* GetTitle(); // the title label's text, null for none
    uint32_t GetNameColor(bool alternate) const;
    void SetControlled(bool on);
    float GetVisibleHealth() const; // of the shown record: the smaller of limit and value

    // The model of the char's composite and its animation set (one reference taken).
    void AttachModel(HModel model, bool wantIdleEmotes);
    void RefreshSide();
    void UpdateWater();
    void StartWaterEffects(); // the controlled char's splash and wake as it enters the water
    // Opacity 0..1 reached over the milliseconds (0: at once).
    void FadeTo(float opacity, uint32_t milliseconds);
    CAvCharAnimSet* AnimSet() const { return m_animSetOverride ? m_animSetOverride : m_animSet; }

    // Animation state (AvCharAnim.cpp).
    void PlayAnimation(unsigned animation);
    void PlayAnimationTimed(unsigned animation, float duration);
    void SetAnimation(unsigned animation, uint32_t id, int32_t index, float duration);
    void PlaySequence(uint32_t id, int32_t index, float duration);
    void ApplySequence();
    void OnSequenceEnd(unsigned animation);
    unsigned GetMoveAnimation() const;
    unsigned GetIdleAnimation() const;
    unsigned GetRestAnimation() const;
    int32_t PlayNamedSequence(uint32_t id, bool loop, uint32_t variant);
    void StopNamedSequence();
    void TakeSeatedPose();
    void ArmIdleTimer();
    void OnIdleTimer();
    uint32_t Priority() const; // of m_animation; 0 for none

    // Triggers (AvCharTrigger.cpp).
    CTrigger* AddTrigger(float delay, uint32_t type, uintptr_t first, uintptr_t second);
    CTrigger* FindTrigger(uint32_t type) const;
    CTrigger* FindPendingTrigger(uint32_t type) const;
    void CancelTriggers(uint32_t type);
    void CancelTrigger(uint32_t type);
    void FireAllTriggers();

    // Action queue (AvCharAction.cpp).
    ActionChar* QueueAction(uint32_t code);
    void QueueMeleeHit();
    void QueueAttackEnd();
    void QueueAttackStop();
    void QueueAttack(uint32_t target, uint32_t offHand);
    void QueueEmote(uint32_t sequence, uint32_t flags, uint32_t variant);
    void QueueClassEmote(uint32_t word, uint32_t effect);
    void QueueEmoteRanked(uint32_t sequence, uint32_t rank);
    void QueueEmoteCounted(uint32_t sequence, uint32_t count);
    void QueueEquip(uint32_t slot, uint32_t item);
    void QueueUnequip(uint32_t slot);
    // A shot: it leaves at the moment of the running attack's hit (at once without one) for the
    // aim, flying the effect row's model (a thrown weapon's own), and lands after the flight time;
    // the key names that landing. Its model is read from now on, so that it is there at the
    // launch. A flight time outside (0, 3600] s is logged and nothing flies.
    void QueueProjectile(uint32_t key, float flightTime, uint32_t effect, const MapPoint& aim);
    // Waits for the landing of the shot with this key (played next when none is in flight);
    // what is queued for the char after it shows then. argument: the hit's kind.
    void QueueCallback(uintptr_t key, uint32_t argument);
    void QueuePickUp(uint32_t word);
    void QueueRefreshParts();
    void QueueSkillHit();
    void QueueSkillEnd();
    void QueueSkillStop();
    void QueueSkill(uint32_t target, uint32_t skill);
    void QueueSkillEffect();
    void QueueSkillInterrupt();
    void QueueSkillTime(float seconds);
    void QueueSkillFinish(uint32_t target, uint32_t skill);
    void ProcessActions();
    void DispatchActions();
    void SidelineAction(ActionChar* action, bool leaveGlobal);
    void FreeAction(ActionChar* action);
    void WaitOnHit(ActionChar* action);
    void WaitOnEnd(ActionChar* action);
    void DrainQueues();
    void EnterAlert();
    void LeaveAlert(bool fromTrigger);

    // Effect queue (AvCharEffect.cpp).
    EffectChar* QueueEffect(uint32_t code);
    void FreeEffect(EffectChar* effect);
    void PlayEffect(EffectChar* effect);
    void PlayFreeEffects();
    void PlayActionEffects(ActionChar* action);
    void SetMarker(uint32_t value);
    void QueueAura(uint32_t aura, uint32_t on);
    void QueueNotify();
    void QueueTextCount(uint32_t number);
    void QueueTextValue(uint32_t colorKind, uint32_t number);
    void QueueAttackResult(uint32_t agent, uint32_t outcome);
    void QueueAllegiance(uint32_t allegiance);
    void QueueEffectModel(uint32_t target, uint32_t effect);
    void QueueNumber(uint32_t word, uint32_t number);
    void QueueKnockdown(float seconds);
    void ShowStatChange(uint32_t source, float delta, float applied, uint32_t skill, uint32_t style);

    // Record updates with a view (AvCharEffect.cpp): m_data at once, the shown copy by effect.
    void SetGuild(uint16_t guild);
    void SetProfessions(uint8_t primary, uint8_t secondary);
    void SetLevel(uint8_t level);
    void LevelUp(uint8_t level);
    void SetTeamColor(uint8_t color);
    void SetPose(uint8_t pose);
    void ChangeHealth(uint32_t source, float delta, uint32_t kind, uint32_t flags);
    void ChangeStat(uint32_t source, unsigned stat, float delta, uint32_t kind, uint32_t flags);
    void ChangeEnergy(unsigned stat, float delta);
    void SetStatLimit(unsigned stat, float limit, float limitRate);
    void SetStatValue(unsigned stat, float value);
    void SetStatMax(unsigned stat, uint32_t maximum);
    void SetStatRate(unsigned stat, float rate);
    void SetStatus(uint32_t status);
    void ChangeStatus(uint32_t status);

    // Attacks, skills and emotes (AvCharAttack.cpp).
    void SetAttackSpeed(float interval, float modifier);
    void TimeAttack(unsigned animation, uint32_t id, int32_t index, bool marked, float duration, uint32_t streak,
                    uint32_t launch, float* outDuration, float* outHit, uint32_t* actionWord);
    bool PlayHitOn(uint32_t target, uint32_t flags, uint32_t kind);
    // A ribbon of the streak class behind the main hand's model for the seconds of a swing (the
    // char's own model without a weapon), once the model is usable.
    void DrawWeaponStreak(unsigned streakClass, float seconds);
    // The shot of a projectile action leaves (the hit of its attack has come).
    void LaunchProjectile(const ActionChar* action);
    // The model file a shot of the effect row flies: the main-hand item's own for a thrown weapon
    // (type 36) with row 143; 0 for none.
    uint32_t GetShotFile(uint32_t effect) const;
    void OnHitReaction(CTrigger* trigger);
    // The swing heard from the main hand's model (the char's own without a weapon), once the
    // model is usable.
    void PlaySwingSound();
    void OnHit(CTrigger* trigger);
    void OnEnd(CTrigger* trigger);
    void OnDeferredAnimation(CTrigger* trigger);
    void DoAttack(ActionChar* action);
    void DoEmote(ActionChar* action);
    // The dance of an emote with these flags: a dance ghost or a carried prop; false: no dance.
    bool StartDance(uint32_t flags, bool transformed);
    void DoClassEmote(ActionChar* action);
    // The caster's effect models of a skill starting or finishing with this activation time.
    void SpawnSkillEffects(const ConstSkillData* skill, float activation);
    void DoSkill(ActionChar* action);
    void DoSkillFinish(ActionChar* action);
    void DoSkillStop(ActionChar* action);
    void DoSkillInterrupt(ActionChar* action);
    void EndAttackOrSkill();

    // Equipment (AvCharEquip.cpp): the held items set the stance and the weapon sound and dress
    // the composite's slots, or are shown as costume models when the status asks for a costume.
    void SetWeapons(uint32_t main, uint32_t off);
    void EquipItem(uint32_t slot, uint32_t item);
    void UnequipItem(uint32_t slot);
    // The slot's item on the composite, slots 0 and 1 also on the transformation's.
    void SetSlotItem(uint32_t slot, uint32_t item);
    void ApplyCostume();
    void ApplyWeaponCostume();
    uint32_t GetSlotArmorFlags(uint32_t slot) const;
    // The armour flags of a slot a blow lands on, drawn at random: the chest three times in eight, the
    // legs twice, the head, hands and feet once each.
    uint32_t GetStruckArmorFlags() const;

    // The composite model (AvCharModel.cpp).
    void BuildComposite();
    void RebuildModel(); // a new composite wearing the same nine items
    // A player's composite at the detail it should have now: full for the player's own character,
    // on the game map or with the full-detail preference, else reduced; at most one char view
    // switches per millisecond tick.
    void UpdateDetail();
    void RefreshCape();
    void ShowCape(bool show);
    void SetGlow(uint32_t glow);
    void Transform(uint32_t classId);
    void Untransform();
    // A copy for a preview window at the origin: both handles are the caller's.
    void CloneModel(HModel* model, HComposite* composite) const;
    // A further sequence played over the animation by id.
    void PlayModelSequence(uint32_t id, bool loop);
    void StopModelSequence(uint32_t id);
    void SetModelSequenceParam(uint32_t id, float value);
    bool IsPlayerChar() const;

    // Link objects, carried bundles and held-back drops (AvCharLink.cpp).
    AvCharLinkObject* AttachLinkObject(uint32_t type, uint32_t key, uint32_t fileId, float scale, uint32_t flags);
    void DetachLinkObject(uint32_t type, uint32_t key);
    void DetachAllLinkObjects(bool atOnce, uint32_t keptType);
    uint32_t GetLinkBone(uint32_t type, HModel model, bool second) const;
    // files: the prop row's three model files (default, class flag 0x40, class flag 0x80).
    // The carried prop's row names its model; an index without a row is logged and attaches nothing.
    void AttachBundle(uint32_t propIndex);
    // A new model (a rebuild, a transformation and its end) carries the bundle again.
    void ReattachBundle();
    void RemoveBundle();
    void ReleaseHeldDrops();
    void OnLinkFaded(uint32_t type, uint32_t key); // trigger 21

    // Effect models (AvCharGhost.cpp).
    void SpawnEffectModelById(uint32_t fileId, uint32_t target);
    void SpawnHitSpark(uint32_t source, uint32_t variant);

    // Voice, lip sync and footsteps (AvCharVoice.cpp). A voice asked for while the last one plays
    // is not heard; flag 0x10000 lets it move the mouth.
    HSound PlayVoice(const char16_t* sound, uint32_t flags);
    void StartLipSync(HSound sound);
    void StopLipSync();
    void UpdateSounds(); // the voice follows the char; an ended one is let go
    void UpdateMouth();  // the mouth opens with the voice's level
    void OnFootstep(unsigned foot); // trigger 10: 0 left, 1 right
    // The shown profession (0 primary, 1 secondary); a primary of 0 falls back to the class's.
    unsigned GetProfession(unsigned which) const;

    // Status, death and knock-down.
    void PlayStatus(uint32_t status, bool set);
    void PlayKnockdown(float seconds);

    bool IsControlled() const { return m_charFlags & AV_CHAR_FLAG_CONTROLLED; }
    bool IsDead() const { return m_charFlags & AV_CHAR_FLAG_DEAD; }
    uint32_t ClassFlags() const;

    TList<ActionChar> m_actionQueue;
    TList<ActionChar> m_actionSidelineQueue;
    uint32_t m_animation = CHAR_ANIMATIONS;
    float m_animScale = 1;
    CAvCharAnimSet* m_animSet = nullptr;
    CAvCharAnimSet* m_animSetOverride = nullptr;
    float m_attackInterval = 0;
    float m_attackModifier = 1;
    uint32_t m_classId;
    uint32_t m_transformClassId = 0;
    int32_t m_detail = 2;
    HComposite m_composite = {};
    HComposite m_transformComposite = {};
    IAgentView::CCharData* m_data = nullptr;
    IAgentView::CCharData m_dataVisible;
    TList<EffectChar> m_effectQueue;
    TList<AvCharLinkObject> m_linkObjects;
    HSound m_voiceSound = {};
    HShadow m_shadow = {}; // while the char is drawn near enough to the eye (Draw)
    HSound m_lipSyncSound = {};
    float m_fade = 1;
    float m_fadeRate = 0;
    float m_fadeTarget = 1;
    uint32_t m_animFlags = 0;
    uint32_t m_charFlags = 0;
    float m_barFill = 1; // the overhead bar's fill
    AvCharOverhead m_overhead;
    uint32_t m_playerId;
    TArray<uint16_t> m_displayName;
    TArray<uint16_t> m_title; // the title label's text
    float m_seqLength = 0;
    uint32_t m_seqId = 0;
    int32_t m_seqIndex = -1;
    IAgentView::TriggerList m_triggerList;
    uint8_t m_marker = 0;
    uint8_t m_allegiance;
    uint8_t m_weaponSound = 0;
    uint8_t m_attackStreak = 0;
    uint16_t m_skillId = 0;
    uint8_t m_stance = 0;
    uint8_t m_weaponType = 46;
    uint8_t m_offhandType = 46;
    uint32_t m_bundleProp = 0; // the carried prop's index while AV_CHAR_FLAG_BUNDLE is set
    uint16_t m_weaponItem = 0;
    uint16_t m_offhandItem = 0;
    bool m_transformed = false; // a transformation model is shown
    bool m_rebuildPending = false; // the composite record changed: rebuilt at the next update
};

// The side colour of a char's name and selection circle (ARGB): grey when dead, red hostile,
// yellow-green non-combatant, else green; player characters on an outpost (map kind 0) in the
// player colours; team colours in a team mission (mission flag 0x40000), dimmed to three quarters
// when dead.
struct AvCharColorInput
{
    bool dead, player, playerSelf;
    uint8_t allegiance;
    uint32_t mapKind, missionFlags;
    unsigned playerRecordCount; // of another player's record
    uint8_t teamColor;          // 0: none
    uint32_t teamArgb;          // of teamColor
    uint32_t teamCount;         // of the mission
};
uint32_t AvCharNameColor(const AvCharColorInput& in);
// The name colour with alpha 192 highlighted, else 96; art 0 for a foe in a team mission, else 1.
AvSelectStyle AvCharSelectStyle(uint32_t nameColor, bool highlighted, uint32_t missionFlags, uint8_t allegiance);
// Query bits (each selects or excludes chars; see AvManager.h for the masks). The penalty is 0,
// or 1 for a dead char under query 0x4000000 or a non-combatant under 0x8000000.
struct AvCharQueryInput
{
    uint32_t viewType, classFlags, charFlags, status;
    uint8_t allegiance;
    bool player;
};
bool AvCharQueryMatches(const AvCharQueryInput& in, uint32_t query, float* penalty);
// The file of the puff a step of the controlled char raises on a surface type; 0: none.
uint32_t AvCharStepEffect(uint32_t surface);
// The effect model of an emote of code 7 by its rank (a step every three ranks from rank 3, the
// first below) or of code 8 by its count (1..12, the last above; none for 0); 0: none.
uint32_t AvCharEmoteEffectFile(uint32_t code, uint32_t value);
// The class emote's sequence by the class's profession (1..10) and its appearance option 6 being 1.
uint32_t AvCharClassEmoteSequence(uint32_t profession, bool appearance6);
// The dance ghost's model of professions 7 and 8 (0 for the others) and the emote prop of a class
// profession.
uint32_t AvCharDanceFile(unsigned profession, bool appearance6);
uint32_t AvCharEmotePropFile(uint32_t classProfession);
// The pick cylinder on the char's ground point: the middle 60 % of the pick height when living,
// the lowest fifth when dead (lying).
AvCylinder AvCharPickCylinder(const Vec3& position, float radius, float height, bool dead);

// The overhead bar: four quads of four vertices {x, y, z, u1, v1, u2, v2} in the model's y-z plane,
// 27 long and 3 high, drawn as the triangles 0-2-1 and 1-2-3 of each quad. The texture's rows are
// 32 of 128 pixels high and 252 of 256 pixels wide: row 2 the filled bar, row 3 the empty one
// (first coordinates); the second coordinates take row 0 (plain) or 1 (marked).
constexpr unsigned AV_CHAR_BAR_VERTEX_FLOATS = 7;
constexpr unsigned AV_CHAR_BAR_FLOATS = 16 * AV_CHAR_BAR_VERTEX_FLOATS;
// Quad q from start along the bar (0..1) over length, its first coordinates from texStart.
void AvCharWriteBarQuad(float* vertices, unsigned quad, float start, float texStart, float length,
                        unsigned secondRow, unsigned firstRow);
// The left cap, the filled body, the right cap (from the texture's right end) and the empty rest
// for a fill of 0..1; the caps are 1/63 long each, or half the fill when it is shorter than both.
void AvCharBuildBar(float* vertices, float fill, unsigned style);
// The bar's art (rows as above) and the pointer's (its fill on the right half, its rim on the
// left), both archive files.
constexpr uint32_t AV_CHAR_BAR_TEXTURE_FILE = 95099;
constexpr uint32_t AV_CHAR_POINTER_TEXTURE_FILE = 104587;
// The bar and pointer are drawn only between these eye distances.
constexpr float AV_CHAR_BAR_NEAREST = 100, AV_CHAR_BAR_FARTHEST = 3000;
// The overhead materials (both shared by every char): made at module start, closed at its end.
void AvCharOverheadInit();
void AvCharOverheadShutdown();
// The target pointer bobs at 8 radians a second; advanced once per pass.
void AvCharAdvancePointerPhase(float seconds);
float AvCharPointerPhase();

// Module start and end, and the module-wide services. AvCharInit registers the frame's character
// steps with the manager (AvManagerViewProcs); AvCharShutdown takes them back.
void AvCharInit();
void AvCharShutdown();
void AvCharFlushPlaceholder();
// True when the oldest queued action of any char is older than 5 s after the first 30 s.
bool AvCharSequenceCongested();
CAvChar* AvCharPlaceholder();
CAvChar* AvCharFind(uint32_t agent); // the char view, the placeholder for agent 0
void AvCharQueueWorldCallback(AvCharCallback callback, uint32_t argument);
void AvCharCancelWorldCallback(AvCharCallback callback);
// Runs now when nothing is queued; else after every action queued before it has played.
void AvCharQueueDeferred(AvCharCallback callback, uint32_t argument);
void AvCharQueueGroundEffect(const float point[2], uint32_t plane, uint32_t word, uint32_t effect,
                             uint32_t duration, uint8_t color);

// Dancers (chars with a dance ghost) and the items chars dropped that wait hidden until the char
// dies or its view goes (AvCharLink.cpp).
void AvCharAddDancer(uint32_t agent, AvGhost* ghost);
void AvCharRemoveDancer(uint32_t agent);
AvGhost* AvCharFindDancer(uint32_t agent);
void AvCharAddHeldDrop(uint32_t item, uint32_t character);
unsigned AvCharCountHeldDrops();

// Effect model requests (AvCharGhost.cpp). New gives a request with the defaults; the caller sets
// flags, colour, point or target, then Start makes it now or keeps it pending.
AvCharPendingGhost* AvCharEffectModelNew(CAvChar* view, uint32_t fileId, uint32_t sequenceId, float duration,
                                         uint32_t mode);
void AvCharEffectModelStart(AvCharPendingGhost* request);
void AvCharEffectModelCreate(AvCharPendingGhost* request);
void AvCharEffectModelFree(AvCharPendingGhost* request);
// Once a frame: the pending requests whose file has loaded are made, in order.
void AvCharRetryEffectModels();
unsigned AvCharCountPendingEffectModels();
// The file of an effect: its regional model in territories 5 and 6 when it has one; 0: none.
uint32_t AvCharEffectFile(uint32_t effect);
// Where a hit from the source sparks on a char at `at`: half its radius toward the source (+x when
// they stand on one spot), 0.45 of its height above its feet.
Vec3 AvCharHitSparkPoint(const Vec3& at, const Vec3& source, float radius, float height);
// Starts loading the effect models of a skill.
void AvCharPreloadSkillEffects(uint32_t skill);
unsigned AvCharGetGlobalActionCount();
