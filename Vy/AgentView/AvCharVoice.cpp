// A char's voice, the lip sync that moves its mouth while a voice plays, and its footsteps: the
// step sound by surface, the step effect of the controlled char and the footprint.
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Map/MapData.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Snd.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvFootprint.h"
#include "Vy/AgentView/AvSound.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Mission/MissionCli.h"

#include <algorithm>

namespace
{

constexpr uint32_t kVoiceFlagNoRepeat = 0x40;
constexpr uint32_t kVoiceFlagPlayer = 0x2000;
constexpr uint32_t kVoiceFlagLipSync = 0x10000;
constexpr uint32_t kMissionNoWaterSteps = 677;
constexpr uint32_t kSurfaceShallowWater = 32, kSurfaceDeepWater = 36;
constexpr float kStepLead = 0.06f; // seconds of velocity the step effect lies ahead
constexpr uint32_t kFootKeys[2] = {0x932A411, 0x5F19F6F2};

} // namespace

// Returns 0 for a surface without a step effect, and OnFootstep relies on that to skip the effect
// model.
uint32_t AvCharStepEffect(uint32_t surface)
{
    switch (surface)
    {
    case 4: return 9167;
    case 24: return 74041;
    case 44: return 51367;
    case 48: return 153614;
    default: return 0;
    }
}

// Starts a voice unless one is still playing; then the playing sound is returned and neither the
// new sound nor its lip sync starts. The handle returned is the one kept in m_voiceSound, not a
// duplicate, and UpdateSounds or the next call closes it once the sound has ended.
HSound CAvChar::PlayVoice(const char16_t* sound, uint32_t flags)
{
    if (m_voiceSound)
    {
        if (SndHandleIsPlaying(m_voiceSound))
            return m_voiceSound; // one voice at a time: this line is not heard
        HandleClose(m_voiceSound);
        m_voiceSound = {};
    }
    flags &= ~kVoiceFlagNoRepeat;
    if (m_playerId)
        flags |= kVoiceFlagPlayer;
    m_voiceSound = SndPlayAt(sound, flags, &m_position, 0.0f);
    if ((flags & kVoiceFlagLipSync) && m_voiceSound)
        StartLipSync(m_voiceSound);
    return m_voiceSound;
}

void CAvChar::StartLipSync(HSound sound)
{
    // Closes the handle of an earlier lip sync and stops its sound, which leaves m_lipSyncSound
    // empty as the assertion demands.
    StopLipSync();
    ASSERT_TEXT(!m_lipSyncSound, "!m_lipSyncSound");
    if (!sound)
        return;
    // The lip sync needs a reference of its own because PlayVoice and UpdateSounds close
    // m_voiceSound separately; with a shared one the same reference would be closed twice.
    m_lipSyncSound = HandleDuplicate(sound);
    if (m_model)
        ModelPlaySequenceByIdEx(m_model, AV_CHAR_SEQ_MOUTH, 1.0f, 0);
}

// Ends the sound as well as the mouth movement, so a voice with lip sync falls silent here.
// m_voiceSound stays open until UpdateSounds finds that it no longer plays.
void CAvChar::StopLipSync()
{
    if (!m_lipSyncSound)
        return;
    if (SndHandleIsPlaying(m_lipSyncSound))
        SndHandleStop(m_lipSyncSound, 0);
    HandleClose(m_lipSyncSound);
    m_lipSyncSound = {};
    if (m_model)
        ModelStopSequenceById(m_model, AV_CHAR_SEQ_MOUTH);
}

void CAvChar::UpdateSounds()
{
    if (!m_voiceSound)
        return;
    if (SndHandleIsPlaying(m_voiceSound))
    {
        SndHandleSetPosition(m_voiceSound, &m_position);
        return;
    }
    HandleClose(m_voiceSound);
    m_voiceSound = {};
}

void CAvChar::UpdateMouth()
{
    if (!m_lipSyncSound)
        return;
    if (!SndHandleIsPlaying(m_lipSyncSound))
    {
        StopLipSync();
        return;
    }
    // The sound's level is the weight of the mouth sequence, capped at 1: a level of 0.4 gives 0.4
    // and one of 1.7 gives 1.
    if (m_model)
        ModelSetSequenceWeightById(m_model, AV_CHAR_SEQ_MOUTH, std::min(SndHandleGetLevel(m_lipSyncSound), 1.0f));
}

// Only the primary (which = 0) has a fallback: when the visible data holds 0, the class data
// supplies it, provided the class has a flag bit of 0x2030. A secondary of 0 is returned as it is.
unsigned CAvChar::GetProfession(unsigned which) const
{
    const uint8_t shown = which ? m_dataVisible.secondary : m_dataVisible.primary;
    if (which || shown)
        return shown;
    const uint32_t* data = CompositeGetClassData(m_classId);
    return data && (data[CHAR_CLASS_WORD_FLAGS] & 0x2030) ? data[CHAR_CLASS_WORD_PROFESSION] : 0;
}

void CAvChar::OnFootstep(unsigned foot)
{
    foot &= 1;
    float x, y;
    uint32_t plane;
    AvWorldGet().agentPoint(m_agentId, &x, &y, &plane);
    const MapPoint ground = {m_position.x, m_position.y, plane, 0};
    uint32_t surface;
    if ((m_charFlags & AV_CHAR_FLAG_IN_WATER) && MissionCliGetMission() != kMissionNoWaterSteps)
        surface = (m_charFlags & AV_CHAR_FLAG_DEEP_WATER) ? kSurfaceDeepWater : kSurfaceShallowWater;
    else
        surface = AvWorldGet().surfaceType(ground);

    const bool controlled = IsControlled();
    // This has to stay ahead of the replacement of surface 0 below: there 0 becomes 4 on plane 0,
    // and 4 has a step effect.
    if (controlled)
        if (const uint32_t effect = AvCharStepEffect(surface))
        {
            AvCharPendingGhost* r = AvCharEffectModelNew(this, effect, 0, 0, AV_CHAR_GHOST_MODE_POINT);
            // At 300 units per second the effect lies 0.06 * 300 = 18 units ahead.
            r->point[0] = m_position.x + kStepLead * m_velocity.x;
            r->point[1] = m_position.y + kStepLead * m_velocity.y;
            r->point[2] = m_position.z;
            AvCharEffectModelStart(r);
        }
    if (surface == 0)
        surface = plane ? 12 : 4;

    if (m_model)
        AvSoundPlayFootstep(m_model, foot, GetProfession(0), surface / 4, &m_position, controlled);
    // The armour of the chest and legs sounds its layer over the step.
    AvSoundPlayStepLayer(0, GetSlotArmorFlags(3) | GetSlotArmorFlags(2), &m_position, controlled);

    Vec3 point = m_position;
    if (!(m_modelCount && m_model && AvUtilGetActionPoint(m_model, kFootKeys[foot], &point)))
        point = m_position;
    const float facing[2] = {m_facing.x, m_facing.y};
    // The low bit is the foot, by which AvFootprintBuild mirrors the print; kinds 0 and 1 take the
    // right half of the texture, 2 and 3 the left.
    const int kind = (m_charFlags & AV_CHAR_FLAG_APPEARANCE6) ? (int)foot : 2 + (int)foot;
    AvFootprintAdd(ground, &point, facing, m_model ? ModelGetScale(m_model) : 1.0f, kind);
}
