/*
 * Turns the balance of foes against the player's side into a combat flag with hysteresis, and
 * hands that flag to the sound layer. Each update first refreshes the intensity, then decides the
 * flag, then compares the flag with what the music reports and asks for a new state where they
 * differ. The sound layer's callback can end combat between updates. All of it works on one static
 * state, which AvMusicInitialize resets before registering the callback.
 */
#include "Vy/AgentView/AvMusic.h"

#include "Base/Rtl/Array.h"
#include "Engine/Sound/Snd.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/Const/ConstSmall.h"

namespace
{

struct AvMusicState
{
    // Starts at the 30 second limit, so combat cannot begin before AvMusicResetCombatTimer has
    // been called.
    float sinceAction = 30;
    float recountTimer = 0;
    float intensity = 0;
    bool inCombat = false;
};

AvMusicState s_music;
AvMusicCharProc s_charProc;

// The summed levels of the query's characters (own side only, or foes weighed by distance).
unsigned ICount(uint32_t query, bool own, bool* glow)
{
    TArray<uint32_t> agents(32);
    ManagerCollectAgents(query, &agents);
    unsigned sum = 0;
    for (uint32_t agent : agents)
    {
        uint32_t level = 0, flags = 0;
        CAvAgent* view = ManagerFindAgent(agent);
        if (!s_charProc || !view || !s_charProc(agent, &level, &flags))
            continue;
        if (own)
        {
            if (flags & AV_CHAR_FLAG_OWN_SIDE)
                sum += level;
            continue;
        }
        // At exactly 1200 a foe still counts in full. A glowing foe of level 20 at 1500 units
        // gives 80 / 3 = 26.
        const float distance = AvGetEyeDistance(&view->m_position);
        if (distance >= 2400)
            continue;
        unsigned f = level;
        if (flags & AV_CHAR_FLAG_GLOW)
        {
            f *= 4;
            *glow = true;
        }
        sum += distance > 1200 ? f / 3 : f;
    }
    return sum;
}

} // namespace

void AvMusicSetCharProc(AvMusicCharProc proc)
{
    s_charProc = proc;
}

void AvMusicInitialize()
{
    // The character procedure lives outside this state and survives the reset.
    s_music = AvMusicState();
    SndRegisterCallback(AvMusicSoundCallback, AV_MUSIC_CALLBACK_KEY, nullptr);
}

void AvMusicShutdown()
{
    SndUnregisterCallback(AV_MUSIC_CALLBACK_KEY);
}

void AvMusicUpdate(float seconds)
{
    AvMusicState& m = s_music;
    bool glow = false;
    m.recountTimer += seconds;
    if (AvMapGetKind() == 0) // an outpost
    {
        // The recount timer keeps running here, so after a second or more the first update on
        // another kind of map recounts at once.
        m.intensity = 0;
    }
    else if (m.recountTimer >= 1)
    {
        m.recountTimer = 0;
        unsigned own = ICount(AV_MUSIC_QUERY_OWN, true, &glow);
        // Keeps the divisor at 1 or more when nobody on the own side counts. Own levels of 40
        // against foes of 20 give 0.5, just enough to start combat.
        if (own < 2)
            own = 1;
        m.intensity = (float)ICount(AV_MUSIC_QUERY_FOES, false, &glow) / (float)own;
    }

    m.sinceAction += seconds;
    const bool alert = ManagerHasAlertRef();
    if (m.inCombat)
    {
        // Leaving needs a far lower intensity than the 0.5 for entering, so a value wavering
        // around 0.5 does not toggle the music.
        if ((!alert && m.sinceAction >= 30) || (m.intensity <= 0.1f && m.sinceAction >= 5))
            m.inCombat = false;
    }
    else if (alert && m.sinceAction < 30 && m.intensity >= 0.5f)
    {
        m.inCombat = true;
    }
    const int32_t value = SndGetKeyValue(AV_MUSIC_KEY_VALUE);
    if (m.inCombat && value == 0)
    {
        SndSetKeyValue(AV_MUSIC_KEY_GLOW, 0);
        SndSetKeyValue(AV_MUSIC_KEY_STRONG, 0);
        SndSetMusicState(2, 0);
    }
    else if (!m.inCombat && value == 2)
    {
        SndSetKeyValue(AV_MUSIC_KEY_GLOW, glow);
        SndSetKeyValue(AV_MUSIC_KEY_STRONG, m.intensity >= 1.5f);
        SndSetMusicState(0, 0);
    }
    SndSetKeyValue(AV_MUSIC_KEY_COMBAT, m.inCombat);
}

void AvMusicResetCombatTimer()
{
    s_music.sinceAction = 0;
}

void AvMusicPlayCue(unsigned index)
{
    if (index >= CONST_MUSIC_CUES)
        return;
    int32_t state;
    uint32_t value;
    ConstMusicGetCue(index, &state, &value);
    SndSetMusicState(state, (int32_t)value);
}

void AvMusicNoteEvent(uint32_t, const Vec3*, uint32_t)
{
    // Nothing that is heard depends on it.
}

void AvMusicForgetEvent(uint32_t) {}

void AvMusicSoundCallback(void*)
{
    AvMusicState& m = s_music;
    // Ends at a higher intensity than the update does and without its 5 second wait.
    if (m.inCombat && SndGetKeyValue(AV_MUSIC_KEY_VALUE) == 2 && m.intensity <= 0.2f)
    {
        m.inCombat = false;
        SndSetMusicState(0, 0);
    }
}

bool AvMusicIsInCombat()
{
    return s_music.inCombat;
}

float AvMusicGetIntensity()
{
    return s_music.intensity;
}
