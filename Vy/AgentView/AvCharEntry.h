// The character view's entry points: what the character client and the interface ask of
// character views, by agent id. Each finds the agent's char view and forwards to it; without a
// view, state changes go to the agent's record (AvCharData.h) and the rest does nothing.
// AvCharOnCharCli is the procedure the character client's agent notifications reach the views
// through (CharCliSetAgentViewProc; AvInitialize registers it, AvShutdown clears it); a shot and
// its landing go to the agent's gadget view when it has no char view.
//
// Threads: the game's main thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"
#include "Vy/AgentView/AvCharData.h"

class CAvChar;
struct CharAgentViewCall;
struct MapPoint;

void AvCharCreate(uint32_t agent, uint32_t classId);
void AvCharCreatePlayer(uint32_t agent, uint32_t classId, uint32_t playerId);
// Always tells the interface the agent is gone, also without a view.
void AvCharDestroy(uint32_t agent);
void AvCharResetData(uint32_t agent);
void AvCharOnCharCli(const CharAgentViewCall& call);

uint8_t AvGetLevel(uint32_t agent);
uint32_t AvGetFlags(uint32_t agent);
uint32_t AvGetAllegiance(uint32_t agent); // 7 without a view
void AvGetEnergy(uint32_t agent, AvCharStatBar* bar);
void AvGetStat(uint32_t agent, AvCharStatBar* bar);
uint32_t AvCharGetPlayerId(uint32_t agent);
bool AvCharExists(uint32_t agent);
// The shown professions (a primary of 0 is the class's own where the class has one); the record's
// without a view.
void AvGetProfessions(uint32_t agent, uint8_t* primary, uint8_t* secondary);
// The name's colour (ARGB) and the team colour: 0 without a character view. The agent id may not
// be 0.
uint32_t AvGetNameColor(uint32_t agent, bool alternate);
uint8_t AvGetTeamColor(uint32_t agent);
bool AvCharHasBundle(uint32_t agent);
bool AvCharHasClassFlag(uint32_t agent); // flag 0x10 of the char's class
bool AvIsPlayer(uint32_t agent);
// The combo stage the interface shows for the agent (its marker, 0..255 as the server sent it); 0
// without a character view. The agent id may not be 0.
uint8_t AvGetComboStage(uint32_t agent);
// A new marker (combo stage): 0 at once, others in turn with the view's effects.
void AvCharSetMarker(uint32_t agent, uint32_t value);

void AvCharFadeTo(uint32_t agent, float opacity, uint32_t milliseconds);
void AvCharSetAttackSpeed(uint32_t agent, float interval, float modifier);
void AvCharQueueAttack(uint32_t agent, uint32_t target, uint32_t offHand);
// A shot of the agent toward the aim and what waits for its landing (CAvChar::QueueProjectile,
// CAvChar::QueueCallback).
void AvCharQueueProjectile(uint32_t agent, const MapPoint& aim, float flightTime, uint32_t effect, uint32_t key);
void AvCharQueueCallback(uint32_t agent, uint32_t key, uint32_t argument);
void AvCharQueueMeleeHit(uint32_t agent);
void AvCharQueueAttackEnd(uint32_t agent);
void AvCharQueueAttackStop(uint32_t agent);
void AvCharQueueSkill(uint32_t agent, uint32_t target, uint32_t skill);
void AvCharQueueSkillFinish(uint32_t agent, uint32_t target, uint32_t skill);
void AvCharQueueSkillStop(uint32_t agent);
void AvCharQueueSkillInterrupt(uint32_t agent);
void AvCharQueueEquip(uint32_t agent, uint32_t slot, uint32_t item);
void AvCharQueueUnequip(uint32_t agent, uint32_t slot);
void AvCharQueueKnockdown(uint32_t agent, float seconds);
void AvCharQueueAllegiance(uint32_t agent, uint32_t allegiance);
// Emotes: the sequence with its flags and variant; the class emote's word and effect; a sequence
// with its rank or its count.
void AvCharQueueEmote(uint32_t agent, uint32_t sequence, uint32_t flags, uint32_t variant);
void AvCharQueueClassEmote(uint32_t agent, uint32_t word, uint32_t effect);
void AvCharQueueEmoteRanked(uint32_t agent, uint32_t sequence, uint32_t rank);
void AvCharQueueEmoteCounted(uint32_t agent, uint32_t sequence, uint32_t count);
void AvCharQueuePickUp(uint32_t agent, uint32_t word);
void AvCharQueueRefreshParts(uint32_t agent);
void AvCharQueueSkillHit(uint32_t agent);
void AvCharQueueSkillEnd(uint32_t agent);
void AvCharQueueSkillEffect(uint32_t agent);
void AvCharQueueSkillTime(uint32_t agent, float seconds);
// Effects that play in turn with the char's actions.
void AvCharQueueAura(uint32_t agent, uint32_t aura, uint32_t on);
void AvCharQueueNotify(uint32_t agent);
void AvCharQueueTextCount(uint32_t agent, uint32_t number);
void AvCharQueueTextValue(uint32_t agent, uint32_t colorKind, uint32_t number);
void AvCharQueueAttackResult(uint32_t agent, uint32_t other, uint32_t outcome);
void AvCharQueueEffectModel(uint32_t agent, uint32_t value, uint32_t effect);
void AvCharQueueNumber(uint32_t agent, uint32_t word, uint32_t number);
// The next attack or skill queued by any char is marked; only for an agent with a char view.
void AvCharMarkNextAction(uint32_t agent);
// hide: both hands are emptied; else each hand takes again the item the character client reports
// for it (nothing for an empty hand, or when the client has no character behind the agent).
void AvCharRefreshWeapons(uint32_t agent, bool hide);

// The composite model (an agent without a view: nothing; the clone's outs stay null).
void AvCharShowCape(uint32_t agent, bool show);
void AvCharCloneModel(uint32_t agent, HModel* model, HComposite* composite);
void AvCharPlayModelSequence(uint32_t agent, uint32_t id, bool loop);
void AvCharStopModelSequence(uint32_t agent, uint32_t id);
void AvCharSetModelSequenceParam(uint32_t agent, uint32_t id, float value);
void AvCharRebuildModel(uint32_t agent);
// As AvCharRebuildModel; the word is not read.
void AvCharReloadModel(uint32_t agent, uint32_t unused);
void AvCharTransform(uint32_t agent, uint32_t classId);
void AvCharUntransform(uint32_t agent);
void AvCharSetGlow(uint32_t agent, uint32_t glow);
void AvCharSetGuild(uint32_t agent, uint16_t guild); // refreshes the cape when it changed
void AvCharApplyGuild(uint32_t agent, uint16_t guild); // refreshes the cape always
void AvCharSetTeamColor(uint32_t agent, uint8_t color);
// The side colours again, outside outposts only; for one char or every char.
void AvCharRefreshSide(uint32_t agent);
void AvCharRefreshSideAll();
void AvCharAttachBundle(uint32_t agent, uint32_t propIndex);
void AvCharRemoveBundle(uint32_t agent);

// Sequences, voice and lip sync (an agent without a view: nothing; a result is 0 or null).
int32_t AvCharPlayNamedSequence(uint32_t agent, uint32_t id, bool loop, uint32_t variant);
void AvCharStopNamedSequence(uint32_t agent);
HSound AvCharPlayVoice(uint32_t agent, const char16_t* sound, uint32_t flags);
void AvCharStartLipSync(uint32_t agent, HSound sound);
void AvCharStopLipSync(uint32_t agent);

void AvCharSetProfessions(uint32_t agent, uint8_t primary, uint8_t secondary);
void AvCharSetLevel(uint32_t agent, uint8_t level);
void AvCharLevelUp(uint32_t agent, uint8_t level);
void AvCharChangeHealth(uint32_t agent, uint32_t source, float delta, uint32_t kind, uint32_t flags);
void AvCharChangeStat(uint32_t agent, uint32_t source, unsigned stat, float delta, uint32_t kind, uint32_t flags);
void AvCharChangeEnergy(uint32_t agent, unsigned stat, float delta);
void AvCharSetStatLimit(uint32_t agent, unsigned stat, float limit, float limitRate);
void AvCharSetStatValue(uint32_t agent, unsigned stat, float value);
void AvCharSetStatMax(uint32_t agent, unsigned stat, uint32_t maximum);
void AvCharSetStatRate(uint32_t agent, unsigned stat, float rate);
void AvCharSetStatus(uint32_t agent, uint32_t status);
void AvCharChangeStatus(uint32_t agent, uint32_t status);
void AvCharSetPose(uint32_t agent, uint8_t pose);
