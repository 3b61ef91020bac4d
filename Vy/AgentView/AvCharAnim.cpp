/*
 * Chooses which animation a character plays, starts its sequence on the model and decides what
 * follows when it ends. An animation number picks a row in a static table. The row's base ids are
 * matched against the model's animation set, and the result is stored on the character with its
 * flags, length and speed. Starting is split in two: PlaySequence only records the request, and
 * ApplySequence later hands it to the model and arms the end trigger. OnSequenceEnd then maps the
 * finished animation to the next one, mostly through the rest, move and idle selectors. Animation,
 * sequence and flag fields are shared by all these steps, so flags have to be worked out before
 * the animation number is overwritten.
 */
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Random.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvMusic.h"
#include "Vy/AgentView/AvSeq.h"
#include "Vy/AgentView/AvShadow.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/Char/CharCli.h"

#include <cmath>

namespace
{

// base, fallback, priority, flags, set A, set B, keep, play; the comment says what follows the
// end of the sequence.
const AvCharAnimRow s_animRows[CHAR_ANIMATIONS] = {
    {0x33E48DF5, -1, 0, 0x0, 0x0, 0x0, 0x0, 0x0}, // 0 replay
    {0x33E48D3C, -1, 0, 0x0, 0x0, 0x0, 0x0, 0x0}, // 1 replay
    {0x33E46F23, -1, 0, 0x0, 0x0, 0x0, 0x0, 0x0}, // 2 replay
    {0x3712868A, -1, 1, 0x0, 0x0, 0x0, 0x20, 0x0}, // 3 alert:7or3,elseidle
    {0x372F7BDC, -1, 16, 0x0, 0x0, 0x0, 0x0, 0x4}, // 4 play0
    {0x370D234D, 0x33E3FEA7, 16, 0x0, 0x0, 0x0, 0x0, 0x4}, // 5 play1
    {0x33E46E31, -1, 16, 0x0, 0x0, 0x0, 0x0, 0x4}, // 6 play2
    {0x37128598, -1, 17, 0x0, 0x0, 0x0, 0x20, 0x4}, // 7 play3
    {0x31B7057B, -1, 24, 0x0, 0x0, 0x0, 0x0, 0x4}, // 8 resting
    {0x372F7CCE, -1, 24, 0x0, 0x0, 0x0, 0x0, 0x4}, // 9 resting
    {0x300025FB, -1, 24, 0x0, 0x0, 0x0, 0x0, 0x4}, // 10 resting
    {0x370D243F, -1, 24, 0x0, 0x0, 0x0, 0x0, 0x4}, // 11 resting
    {-3, -1, 32, 0x0, 0x2, 0x0, 0x0, 0x4}, // 12 idle
    {-3, -1, 32, 0x0, 0x2, 0x0, 0x0, 0x0}, // 13 replaysequence
    {0x3001CE8E, -1, 48, 0x0, 0x0, 0x0, 0x0, 0x4}, // 14 resting
    {0x30022D0D, -1, 48, 0x0, 0x0, 0x0, 0x0, 0x4}, // 15 resting
    {0x33BBD495, -1, 48, 0x0, 0x0, 0x0, 0x0, 0x4}, // 16 resting
    {0x365BE353, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 17 continuesequence
    {0x337428C9, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 18 continuesequence
    {0x3712C1C2, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 19 continuesequence
    {0x372C6088, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 20 continuesequence
    {0x365BD0E4, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 21 -
    {0x37136D6F, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 22 -
    {0x372D0C35, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 23 -
    {0x365BEA51, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 24 continuesequence
    {0x304ED229, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 25 continuesequence
    {0x304FEF53, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 26 continuesequence
    {0x371386DC, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 27 continuesequence
    {0x372D25A2, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 28 continuesequence
    {0x35A3BF31, 0, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 29 continuesequence
    {0x365BF223, 0x37316AC3, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 30 continuesequence
    {0x36FF1A97, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 31 -
    {0x304FEF10, -1, 64, 0x0, 0x8, 0x0, 0x0, 0x0}, // 32 -
    {0x35B1C59C, -1, 80, 0x0, 0x0, 0x0, 0x0, 0x4}, // 33 resting
    {0x33D7112B, 0x300F0B66, 80, 0x0, 0x400, 0x0, 0x0, 0x4}, // 34 resting
    {0x3712868A, -1, 272, 0x0, 0x0, 0x20, 0x0, 0x0}, // 35 replaycurrent
    {0x30321B82, -1, 272, 0x0, 0x1, 0x0, 0x0, 0x0}, // 36 replaycurrent
    {0x3158BD67, -1, 272, 0x0, 0x1, 0x0, 0x0, 0x0}, // 37 replaycurrent
    {0x36557AF2, -1, 272, 0x0, 0x1, 0x0, 0x0, 0x0}, // 38 replaycurrent
    {0x3719E6E0, -1, 272, 0x0, 0x1, 0x0, 0x0, 0x0}, // 39 replaycurrent
    {0x305EA15B, -1, 272, 0x0, 0x0, 0x0, 0x0, 0x0}, // 40 replaycurrent
    {0x337C96C1, -1, 288, 0x0, 0x0, 0x20, 0x0, 0x4}, // 41 alert,thenresting
    {0x3001DCFE, -1, 288, 0x0, 0x0, 0x20, 0x0, 0x4}, // 42 alert,thenresting
    {0x3011E7B1, -1, 288, 0x0, 0x0, 0x20, 0x0, 0x4}, // 43 alert,thenresting
    {0x34D2901F, -1, 288, 0x1, 0x0, 0x20, 0x0, 0x4}, // 44 alert,thenresting
    {-4, -1, 288, 0x0, 0x0, 0x0, 0x0, 0x4}, // 45 alert,thenresting
    {0x34249693, -1, 288, 0x0, 0x1, 0x0, 0x0, 0x4}, // 46 alert,thenresting
    {0x35621277, -1, 288, 0x0, 0x1, 0x0, 0x0, 0x4}, // 47 alert,thenresting
    {0x30398267, -1, 288, 0x0, 0x1, 0x0, 0x0, 0x4}, // 48 alert,thenresting
    {0x3160244C, -1, 288, 0x0, 0x1, 0x0, 0x0, 0x4}, // 49 alert,thenresting
    {0x305009BE, -1, 288, 0x0, 0x1, 0x0, 0x0, 0x4}, // 50 alert,thenresting
    {0x3176ABA3, -1, 288, 0x0, 0x1, 0x0, 0x0, 0x4}, // 51 alert,thenresting
    {0x37306E37, 0x30500FF1, 288, 0x0, 0x1, 0x0, 0x0, 0x4}, // 52 alert,thenresting
    {0x338019B5, -1, 384, 0x0, 0x0, 0x0, 0x0, 0x4}, // 53 -
    {0x36738A6D, -1, 384, 0x0, 0x0, 0x0, 0x0, 0x4}, // 54 -
    {0x338019B5, 0x36D2D133, 512, 0x0, 0x410, 0x0, 0x0, 0x4}, // 55 resting
    {0x3001EFF5, -1, 513, 0x0, 0x410, 0x0, 0x0, 0x4}, // 56 57ifallowed
    {0x33E47BF0, -1, 512, 0x0, 0x410, 0x0, 0x0, 0x0}, // 57 replay
    {0x33D7112B, 0x300F0B66, 513, 0x0, 0x410, 0x0, 0x0, 0x4}, // 58 idle
    {-2, -1, 768, 0x0, 0x0, 0x0, 0x0, 0x4}, // 59 idle
    {-2, -1, 768, 0x0, 0x0, 0x0, 0x0, 0x0}, // 60 replaysequence
    {0x30213BC4, -1, 1280, 0x0, 0x0, 0x0, 0x0, 0x7}, // 61 -
    {0x30213BC4, -1, 1280, 0x0, 0x400, 0x0, 0x0, 0x4}, // 62 endofdeath
};

// A found entry is cached as its index; 0 means "not looked up yet" (an entry 0 is simply looked
// up again) and this value, which no entry index reaches (a set has fewer than 65535 groups), means
// "the model has none".
constexpr uint16_t kCacheNone = 0xFFFF;

// Movement animations by direction (0 forward, 4 backward; 5, 6, 7 on the side where the cross
// product is >= 0).
const uint8_t s_moveStatus8[8] = {29, 29, 29, 20, 18, 19, 29, 29};
// Used for players from speed 315 up. Entries 3, 4 and 5 are 20, 18 and 19 in all five direction
// tables, so moving backward picks the same animation at any speed.
const uint8_t s_moveFast[8] = {30, 30, 26, 20, 18, 19, 25, 30};
const uint8_t s_moveRun[8] = {24, 28, 26, 20, 18, 19, 25, 27};
// Differs from s_moveRun only in entries 0, 1 and 7, the three forward directions.
const uint8_t s_moveRunAlert[8] = {21, 23, 26, 20, 18, 19, 25, 22};
const uint8_t s_moveWalk[8] = {17, 17, 17, 20, 18, 19, 17, 17};

// Indexed by pose - 1, since pose 0 means no special pose; see TakeSeatedPose.
const uint32_t s_poseSequences[5] = {0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};

// Sets *found on failure too (to null), so a caller must test the return value before using it.
bool ITryKey(const CAvCharAnimSet* set, uint32_t base, unsigned stance, const CAvCharAnimSet::Entry** found)
{
    *found = set->FindEntry(AvSeqLetterKey(base, AvCharGetStance(stance).letterValue));
    return *found != nullptr;
}

// Searches from most to least specific: the row's base before its fallback, for each of those the
// id itself before its substitutes from AvSeqFallback, and for each id the preferred stances
// before the rest. The first hit wins, so a substitute id in the right stance loses to the exact
// id in a foreign stance. Returns null when nothing matches.
const CAvCharAnimSet::Entry* IFindEntry(const CAvCharAnimSet* set, unsigned stance, unsigned animation)
{
    const AvCharAnimRow& row = s_animRows[animation];
    const int32_t bases[2] = {row.base, row.fallback};
    const AvCharStance& own = AvCharGetStance(stance);
    for (int32_t base : bases)
    {
        // Negative values are markers and not ids. Rows 12, 59 and 60 have no base to search for;
        // OnIdleTimer and PlayNamedSequence supply their sequences directly.
        if (base < 0)
            continue;
        // The bound is inclusive: attempt 0 is the first try, followed by SEQ_FALLBACKS more. A
        // SEQ_NONE result skips just that attempt, as a later one may still give an id.
        for (uint32_t attempt = 0; attempt <= SEQ_FALLBACKS; ++attempt)
        {
            const uint32_t e = AvSeqFallback((uint32_t)base, attempt);
            if (e == SEQ_NONE)
                continue;
            // Row flag 0x1, set only for animation 44, limits the first attempt to the most
            // preferred stance and also turns off the sweep over the other stances below. A miss
            // therefore moves on to a substitute id sooner than borrowing another stance's
            // version.
            const unsigned n = (attempt == 0 && (row.flags & 0x1)) ? 1 : AV_STANCE_PREFERENCES;
            bool tried[AV_CHAR_STANCES] = {};
            const CAvCharAnimSet::Entry* found = nullptr;
            for (unsigned i = 0; i < n; ++i)
            {
                tried[own.tried[i]] = true;
                if (ITryKey(set, e, own.tried[i], &found))
                    return found;
            }
            // Last resort for this id: any stance not yet tried, in numeric order. The tried array
            // keeps the preferred ones from being searched twice.
            if (n > 1)
                for (unsigned s = 0; s < AV_CHAR_STANCES; ++s)
                    if (!tried[s] && ITryKey(set, e, s, &found))
                        return found;
        }
    }
    return nullptr;
}

} // namespace

const AvCharAnimRow& AvCharGetAnimRow(unsigned animation)
{
    ASSERT_TEXT(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    return s_animRows[animation];
}

// Computes the flag change for going from one row to another. Callers clear first and set second,
// so a bit in both masks survives: from 17 to 18, clear is 0x28 and set is 0x8, which leaves 0x8
// on. Bits from the old row's setA go away with it, while 0x20 from setB stays only if the new row
// has it in keep, as 3 and 7 do. A from value outside the table adds nothing to clear.
void AvCharAnimTableFlags(unsigned from, unsigned to, uint32_t* set, uint32_t* clear)
{
    const AvCharAnimRow& row = AvCharGetAnimRow(to);
    *set = row.setA | row.setB;
    *clear = ((row.keep & 0x20) ? 0 : 0x20) | (from < CHAR_ANIMATIONS ? s_animRows[from].setA : 0);
}

// Returns false with SEQ_NONE and index 0 when there is no set, an argument is out of range or the
// model has no match. Both outputs are written in every case.
bool AvCharAnimLookup(CAvCharAnimSet* set, HModel, unsigned stance, unsigned animation, uint32_t* id,
                      int32_t* index)
{
    *id = SEQ_NONE;
    *index = 0;
    if (!set || stance >= AV_CHAR_STANCES || animation >= CHAR_ANIMATIONS)
        return false;
    // One slot for each stance and animation pair. The slot holds the entry and not the chosen
    // variant, so repeated calls can still give different variants.
    uint16_t& cached = set->m_cache[stance + AV_CHAR_STANCES * animation];
    if (cached == kCacheNone)
        return false;
    const CAvCharAnimSet::Entry* entry = nullptr;
    if (cached != 0 && cached < set->m_dataArray.Count())
        entry = &set->m_dataArray[cached];
    else
        entry = IFindEntry(set, stance, animation);
    // Remembering the miss matters because a failed search has gone through every base, substitute
    // and stance.
    if (!entry)
    {
        cached = kCacheNone;
        return false;
    }
    cached = (uint16_t)(entry - set->m_dataArray.begin());
    *id = entry->id;
    *index = (int32_t)(entry->first + (entry->count >= 2 ? RandomUnsigned() % entry->count : 0));
    // The index is one of count consecutive variants: first 40 and count 3 give 40, 41 or 42. A
    // count of 0 or 1 gives first without drawing a random number.
    return true;
}

// An animation number outside the table has priority 0, the lowest, so it blocks nothing.
uint32_t CAvChar::Priority() const
{
    return m_animation < CHAR_ANIMATIONS ? s_animRows[m_animation].priority : 0;
}

void CAvChar::PlayAnimation(unsigned animation)
{
    PlayAnimationTimed(animation, AV_CHAR_FOREVER);
}

// The lookup result is deliberately not tested here: after a miss the animation number and its
// flags still change, with SEQ_NONE and index 0 passed on.
void CAvChar::PlayAnimationTimed(unsigned animation, float duration)
{
    uint32_t id;
    int32_t index;
    AvCharAnimLookup(AnimSet(), m_model, m_stance, animation, &id, &index);
    SetAnimation(animation, id, index, duration);
}

// Switches flags, music event and animation number together, then records the sequence. The flag
// change depends on the old m_animation, so that field is overwritten only afterwards.
void CAvChar::SetAnimation(unsigned animation, uint32_t id, int32_t index, float duration)
{
    ASSERT_TEXT(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    const uint32_t emoteBefore = m_animFlags & AV_CHAR_ANIM_EMOTE;
    uint32_t set, clear;
    AvCharAnimTableFlags(m_animation, animation, &set, &clear);
    m_animFlags = (m_animFlags & ~clear) | set;
    const uint32_t emoteNow = m_animFlags & AV_CHAR_ANIM_EMOTE;
    // Only a change of the emote bit is reported, and only for players. Going from one emote to
    // another leaves the existing music event as it is.
    if (m_playerId && emoteBefore != emoteNow)
    {
        if (emoteNow)
            AvMusicNoteEvent(m_agentId, &m_position, id);
        else
            AvMusicForgetEvent(m_agentId);
    }
    m_animation = animation;
    PlaySequence(id, index, duration);
}

// Records what to play without touching the model. If it is called several times before
// ApplySequence, the last call decides the sequence and speed.
void CAvChar::PlaySequence(uint32_t id, int32_t index, float duration)
{
    m_charFlags |= AV_CHAR_FLAG_SEQ_STARTED;
    // Asking again for the index that is already looping does not mark a change, so the model
    // keeps running without a jump while the triggers are still renewed.
    if (!(index == m_seqIndex && (m_animFlags & AV_CHAR_ANIM_LOOPING)))
        m_charFlags |= AV_CHAR_FLAG_SEQ_CHANGED;
    float scale = 1;
    // Without a sequence or model the length is taken as 1 at normal speed, so an end trigger
    // still comes and the character does not get stuck in this animation.
    if (index == SEQ_INDEX_UNDEFINED || !m_model)
    {
        m_seqLength = 1;
    }
    else
    {
        m_seqLength = AvSeqGetLength(m_model, index);
        // Scale is a speed factor: a sequence of length 2 asked to last 0.5 gets 4. An infinite,
        // zero or negative duration keeps normal speed.
        if (!std::isinf(duration) && duration > 0)
            scale = m_seqLength / duration;
    }
    m_animScale = scale;
    // A very short duration would give an extreme speed. Length 2 in 0.02 gives 100, which is
    // logged and replaced by 1, so the requested duration is then ignored.
    if (scale > 50)
    {
        AvLogChar(2, CharCliAgentGetName(m_agentId), u"Animation scale limit exceeded");
        m_animScale = 1;
    }
    m_seqIndex = index;
    m_seqId = id;
}

// Carries out what PlaySequence recorded. SEQ_CHANGED decides whether the model restarts,
// SEQ_STARTED whether the looping flag and triggers are renewed; both are cleared at the end, so a
// second call without a new request does nothing.
void CAvChar::ApplySequence()
{
    uint32_t play = m_animation < CHAR_ANIMATIONS ? s_animRows[m_animation].play : 0;
    if ((m_charFlags & AV_CHAR_FLAG_SEQ_CHANGED) && m_seqIndex != SEQ_INDEX_UNDEFINED && m_model)
    {
        if (!(m_flags & AV_VIEW_FLAG_MODEL_PICK))
            play |= 0x2;
        ModelPlaySequence(m_model, (uint32_t)m_seqIndex, play);
    }
    if (m_charFlags & AV_CHAR_FLAG_SEQ_STARTED)
    {
        // Play bit 0x4 marks a sequence that runs once. PlaySequence reads the resulting flag on
        // the next request to tell a continued loop from a restart.
        if (play & 0x4)
            m_animFlags &= ~AV_CHAR_ANIM_LOOPING;
        else
            m_animFlags |= AV_CHAR_ANIM_LOOPING;
        // Triggers left from the previous sequence would otherwise fire in the middle of the new
        // one and end it early.
        if (m_animFlags & AV_CHAR_ANIM_SEQ_END_PENDING)
            CancelTriggers(AV_CHAR_TRIGGER_SEQ_END);
        if (m_animFlags & AV_CHAR_ANIM_STEP_PENDING)
            CancelTriggers(AV_CHAR_TRIGGER_STEP);
        const bool steps = AvMapGetKind() == 1 ? (m_charFlags & AV_CHAR_FLAG_OWN_SIDE) != 0
                                               : (m_charFlags & AV_CHAR_FLAG_PLAYER_SELF) != 0;
        if (steps && m_model && m_seqIndex != SEQ_INDEX_UNDEFINED)
        {
            const uint32_t kinds[2] = {2, 6};
            for (uintptr_t foot = 0; foot < 2; ++foot)
            {
                const float t = AvSeqGetTriggerTime(m_model, m_seqIndex, kinds[foot]);
                if (!std::isinf(t))
                    AddTrigger(t, AV_CHAR_TRIGGER_STEP, foot, 0);
            }
        }
        // Dividing by the scale gives the real playing time: length 2 at scale 4 ends after 0.5.
        // Looping sequences get this trigger too, once per round.
        AddTrigger(m_seqLength / m_animScale, AV_CHAR_TRIGGER_SEQ_END, m_animation, 0);
    }
    m_charFlags &= ~(AV_CHAR_FLAG_SEQ_CHANGED | AV_CHAR_FLAG_SEQ_STARTED);
}

// Picks the successor of animation a. Numbers outside the table and those without a case, such as
// 61, start nothing new.
void CAvChar::OnSequenceEnd(unsigned a)
{
    if (a >= CHAR_ANIMATIONS)
        return;
    auto resting = [this] {
        if (m_charFlags & AV_CHAR_FLAG_DEAD)
            PlayAnimation(61);
        else
            PlayAnimation(GetRestAnimation());
    };
    switch (a)
    {
    case 0: case 1: case 2: case 57:
        PlayAnimation(a);
        break;
    case 3:
        if (m_charFlags & AV_CHAR_FLAG_ALERT)
            PlayAnimation((RandomUnsigned() & 7) < 5 ? 7 : 3);
        else
            PlayAnimation(GetIdleAnimation());
        break;
    case 4: case 5: case 6: case 7:
        // Each one-shot returns to its own base animation: 4 to 0, 5 to 1, 6 to 2 and 7 to 3.
        PlayAnimation(a - 4);
        break;
    case 8: case 9: case 10: case 11: case 14: case 15: case 16: case 33: case 34:
        resting();
        break;
    case 12: case 58: case 59:
        PlayAnimation(GetIdleAnimation());
        break;
    case 13: case 60:
        // Reuses the stored id and index because rows 13 and 60 have no base id that a lookup
        // could find.
        SetAnimation(a, m_seqId, m_seqIndex, AV_CHAR_FOREVER);
        break;
    case 17: case 18: case 19: case 20: case 24: case 25: case 26: case 27: case 28: case 29: case 30:
        // Same index and still looping, so the model is not restarted; the call only serves to
        // renew the step and end triggers for the next round.
        PlaySequence(m_seqId, m_seqIndex, AV_CHAR_FOREVER);
        break;
    case 35: case 36: case 37: case 38: case 39: case 40:
        // Replays the current animation, which need not be the one that ended.
        PlayAnimation(m_animation);
        break;
    case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49: case 50: case 51: case 52:
        // GetIdleAnimation tests the alert flag, so alert is entered before the next animation is
        // chosen.
        EnterAlert();
        resting();
        break;
    case 55:
        PlayAnimation(GetRestAnimation());
        break;
    case 56:
        if (Priority() <= s_animRows[57].priority)
        {
            uint32_t id;
            int32_t index;
            if (AvCharAnimLookup(AnimSet(), m_model, m_stance, 57, &id, &index))
                SetAnimation(57, id, index, AV_CHAR_FOREVER);
        }
        break;
    case 62:
        // The loop relies on FreeAction taking the action off the queue; otherwise the head would
        // never become null.
        while (IAgentView::ActionChar* action = m_actionQueue.Head())
            FreeAction(action);
        if (IsControlled())
            AvCharBroadcast(UI_MSG_AGENT_DEATH_DONE, nullptr);
        if (m_shadow)
            AvShadowFadeOut(m_shadow, AV_CHAR_DEAD_SHADOW_FADE);
        break;
    default:
        break;
    }
}

// Turns velocity and facing into one of eight 45 degree sectors, then picks a table by status and
// speed. Returns CHAR_ANIMATIONS, which is not a valid animation, when the character neither moves
// nor turns; callers must check for it.
unsigned CAvChar::GetMoveAnimation() const
{
    const float vx = m_velocity.x, vy = m_velocity.y;
    const float speed2 = vx * vx + vy * vy;
    if (speed2 == 0)
    {
        if (m_flags & AV_VIEW_FLAG_TURN_LEFT)
            return 31;
        if (m_flags & AV_VIEW_FLAG_TURN_RIGHT)
            return 32;
        return CHAR_ANIMATIONS;
    }
    // The zero speed case has returned above, so the division is defined. m_facing must have unit
    // length for r to be the cosine of the angle between the two.
    const float len = std::sqrt(speed2);
    const float ux = vx / len, uy = vy / len;
    const float r = ux * m_facing.x + uy * m_facing.y;
    const float cross = uy * m_facing.x - m_facing.y * ux;
    const bool odd = cross >= 0;
    unsigned dir;
    // The limits are the cosines of 22.5 and 67.5 degrees, the sector borders. Facing (1, 0) with
    // velocity (0, 200) gives r 0 and cross 1, so direction 6, and s_moveRun gives 25 if not
    // alert.
    if (r > 0.92388f)
        dir = 0;
    else if (r < -0.92388f)
        dir = 4;
    else if (r > 0.382683f)
        dir = odd ? 7 : 1;
    else if (r > -0.382683f)
        dir = odd ? 6 : 2;
    else
        dir = odd ? 5 : 3;
    // Speeds are compared squared: 99225 is 315 squared and 22500 is 150 squared. Status bit 0x8
    // overrides speed, and characters that are not players stay with the run tables above 315.
    const uint8_t* table = s_moveWalk;
    if (m_dataVisible.status & 0x8)
        table = s_moveStatus8;
    else if (m_playerId && speed2 >= 99225)
        table = s_moveFast;
    else if (speed2 >= 22500)
        table = (m_charFlags & AV_CHAR_FLAG_ALERT) ? s_moveRunAlert : s_moveRun;
    return table[dir];
}

unsigned CAvChar::GetIdleAnimation() const
{
    if (m_charFlags & AV_CHAR_FLAG_DEAD)
        return 61;
    if (m_dataVisible.status & 0x4000)
        return 0;
    if (m_dataVisible.status & 0x2000)
        return 1;
    // Class flag 0x8000 gives a calm character a one in four chance of an alert idle. Among those,
    // 7 is chosen in five cases of eight and 3 in the other three.
    if ((m_charFlags & AV_CHAR_FLAG_ALERT) || ((ClassFlags() & 0x8000) && (RandomUnsigned() & 3) == 3))
        return (RandomUnsigned() & 7) < 5 ? 7 : 3;
    return 2;
}

unsigned CAvChar::GetRestAnimation() const
{
    if (m_charFlags & AV_CHAR_FLAG_DEAD)
        return 61;
    const unsigned move = GetMoveAnimation();
    return move == CHAR_ANIMATIONS ? GetIdleAnimation() : move;
}

// Returns the index played, or -1 if it was refused. Row 59 has priority 768, so only 61 and 62,
// at 1280, block it.
int32_t CAvChar::PlayNamedSequence(uint32_t id, bool loop, uint32_t variant)
{
    if (Priority() > s_animRows[59].priority || !m_model)
        return -1;
    const int32_t index = AvSeqFindIndex(m_model, id, variant);
    if (index == SEQ_INDEX_UNDEFINED)
        return -1;
    const unsigned a = loop ? 60 : 59;
    uint32_t set, clear;
    AvCharAnimTableFlags(m_animation, a, &set, &clear);
    m_animFlags = (m_animFlags & ~clear) | set;
    m_animation = a;
    PlaySequence(id, index, AV_CHAR_FOREVER);
    return index;
}

void CAvChar::StopNamedSequence()
{
    // Only the looping form needs stopping; 59 runs once and OnSequenceEnd moves it on to an idle
    // animation.
    if (m_animation != 60)
        return;
    if (m_charFlags & AV_CHAR_FLAG_DEAD)
        PlayAnimation(61);
    else
        PlayAnimation(GetRestAnimation());
}

void CAvChar::TakeSeatedPose()
{
    m_charFlags |= AV_CHAR_FLAG_SEATED;
    const uint8_t pose = m_dataVisible.pose;
    if (pose >= 1 && pose <= 5 && m_model)
    {
        const int32_t index = AvSeqFindIndex(m_model, s_poseSequences[pose - 1], 0);
        if (index != SEQ_INDEX_UNDEFINED)
        {
            // The pose sequence runs under number 16, so it takes that row's priority, play bits
            // and successor.
            m_animation = 16;
            PlaySequence(s_poseSequences[pose - 1], index, AV_CHAR_FOREVER);
            return;
        }
    }
    PlayAnimation(16);
}

// Replaces any pending idle trigger, so calling it repeatedly does not pile up timers. During a
// cinematic none is armed, and the cycle rests until this is called again.
void CAvChar::ArmIdleTimer()
{
    if (IAgentView::CTrigger* trigger = FindPendingTrigger(AV_CHAR_TRIGGER_IDLE))
        AvTriggerRemove(trigger);
    if (ManagerTestFlags(AV_MANAGER_FLAG_CINEMATIC))
        return;
    // With r at 0.5 the delay is 12.5 for a player, 230 for class flag 0x200 and 10 for the
    // others.
    const float r = RandomFloat();
    float delay;
    if (m_playerId)
        delay = 5 + 15 * r;
    else if (ClassFlags() & 0x200)
        delay = 60 + 340 * r;
    else
        delay = 5 + 10 * r;
    AddTrigger(delay, AV_CHAR_TRIGGER_IDLE, 0, 0);
}

// Adds variety to the base idles 0, 1 and 2 and leaves other animations alone. It rearms itself
// whatever was playing, which keeps the cycle going.
void CAvChar::OnIdleTimer()
{
    if (!ManagerTestFlags(AV_MANAGER_FLAG_CINEMATIC))
    {
        if (m_animation == 1)
            PlayAnimation(5);
        else if (m_animation == 0)
            PlayAnimation(4);
        else if (m_animation == 2)
        {
            CAvCharAnimSet* set = AnimSet();
            int32_t index = SEQ_INDEX_UNDEFINED;
            uint32_t emote = 0;
            if ((ClassFlags() & 0x200) && set && set->m_idleEmotes.Count() && m_model)
            {
                emote = set->m_idleEmotes[RandomUnsigned() % set->m_idleEmotes.Count()];
                index = AvSeqFindIndex(m_model, emote, 0);
            }
            if (index != SEQ_INDEX_UNDEFINED)
            {
                // Number 12 has no base id of its own, so the emote found here is passed straight
                // to PlaySequence; at its end the character returns to an idle animation.
                m_animation = 12;
                PlaySequence(emote, index, AV_CHAR_FOREVER);
            }
            else
            {
                PlayAnimation(6);
            }
        }
    }
    ArmIdleTimer();
}
