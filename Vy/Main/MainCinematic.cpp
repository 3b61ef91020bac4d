// The cinematic scripts' host in the running client: sounds, post-processing, the map's
// environment, terrain altitude, downloads and the agent view's cinematic presentation. The
// agent view's characters, the map's cinematic mode and the terrain's cinematic detail are not
// built yet: those operations do nothing.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Sound/Snd.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/Cinematic/CiScript.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Main/MainLocal.h"

#include <vector>

namespace
{
// Sounds the scripts play, by id (index + 1); a stopped sound's slot is reused.
std::vector<HSound> s_mainCineSounds;

// Turns a script's id back into a handle. Id 0, an id past the end and a stopped sound's slot all
// give an empty handle, so callers test the result before using it.
HSound IMainCineSound(uint32_t id)
{
    return id && id <= s_mainCineSounds.size() ? s_mainCineSounds[id - 1] : HSound{};
}

void IMainCineSoundCallback(void*)
{
    CiScriptSpeechCallback();
}

void IMainCineOp(const CinematicOp& op)
{
    switch (op.op)
    {
    case CINE_OP_SOUND_TYPE_SCALE: SndSetTypeScale(op.i[0], op.f[0], op.i[1]); break;
    case CINE_OP_SOUND_TYPE_VOLUME: SndSetTypeVolume(op.i[0], op.f[0]); break;
    case CINE_OP_SOUND_KEY: SndSetKeyValue(op.i[0], (int32_t)op.i[1]); break;
    // A nonzero first integer registers the callback, zero removes it. Both calls use the same
    // key, which is how the removal finds the registration.
    case CINE_OP_SOUND_CALLBACK:
        if (op.i[0])
            SndRegisterCallback(IMainCineSoundCallback, CINE_SOUND_CALLBACK_KEY, nullptr);
        else
            SndUnregisterCallback(CINE_SOUND_CALLBACK_KEY);
        break;
    case CINE_OP_SOUND_VOLUME:
        if (HSound sound = IMainCineSound(op.i[0]))
            SndHandleSetVolume(sound, op.f[0]);
        break;
    case CINE_OP_SOUND_STOP:
        if (HSound sound = IMainCineSound(op.i[0]))
        {
            SndHandleStop(sound, op.i[1]);
            HandleClose(sound);
            // The lookup above succeeded, so the id is in range for this index. Emptying the slot
            // makes later operations on the id do nothing until IMainCinePlay gives the slot to a
            // new sound.
            s_mainCineSounds[op.i[0] - 1] = HSound{};
        }
        break;
    case CINE_OP_ENV_FADE: MapEnvFade(op.i[0], op.i[1], op.f[0]); break;
    case CINE_OP_POST_FADE_IN: PostProcFadeIn(op.f[0]); break;
    case CINE_OP_POST_FADE_OUT: PostProcFadeOut(op.f[0]); break;
    case CINE_OP_POST_VALUE1: PostProcSetBloomTarget(op.f[0]); break;
    case CINE_OP_POST_VALUE4: PostProcSetMotionBlurTarget(op.f[0], op.f[1]); break;
    case CINE_OP_POST_VALUE8:
        // Packs three integers under a full top byte: 255, 128, 0 becomes 0xFFFF8000. Nothing is
        // masked, so each must be 0 to 255 or it spills into the byte above.
        PostProcSetTintTarget(op.f[0], 0xFF000000u | op.i[0] << 16 | op.i[1] << 8 | op.i[2], op.f[1]);
        break;
    case CINE_OP_DOWNLOADS_SUSPEND: DownloadSetSuspended((int)op.i[0]); break;
    case CINE_OP_VIEW_CINEMATIC: op.i[0] ? AvCinematicBegin() : AvCinematicEnd(); break;
    default: break; // the map's cinematic mode, the terrain's detail
    }
}

float IMainCineAltitude(float x, float y)
{
    return MapQueryTerrainAltitude(Vec2{x, y}, 0.0f);
}

float IMainCineTypeVolume(unsigned type)
{
    return SndGetTypeVolume(type);
}

// Starts a sound, at a point when position (three floats) is given, and returns the id that the
// volume and stop operations take. Returns 0, which is no valid id, when the sound does not start.
uint32_t IMainCinePlay(uint32_t fileId, uint32_t flags, const float* position)
{
    char16_t name[16];
    FileMakeArchivePath(fileId, name);
    Vec3 at = {};
    if (position)
        at = {position[0], position[1], position[2]};
    const HSound sound = position ? SndPlayAt(name, flags, &at, 1.0f) : SndPlay(name, flags);
    if (!sound)
        return 0;
    // The lowest empty slot wins: with ids 1 and 3 held and 2 stopped, the next sound gets id 2. A
    // sound that ends by itself keeps its slot until a stop operation.
    for (size_t slot = 0; slot < s_mainCineSounds.size(); ++slot)
        if (!s_mainCineSounds[slot])
        {
            s_mainCineSounds[slot] = sound;
            return (uint32_t)slot + 1;
        }
    // No slot was empty, so the list grows and its new size is the id: the first sound gets 1.
    s_mainCineSounds.push_back(sound);
    return (uint32_t)s_mainCineSounds.size();
}

uint32_t IMainCineMission()
{
    return MapGetMissionId();
}

const CinematicHost s_mainCineHost = {IMainCineOp, nullptr, IMainCineAltitude, IMainCineTypeVolume, IMainCinePlay,
                                      IMainCineMission};
} // namespace

void MainCinematicHostInstall()
{
    // The host gets a pointer to a table with static storage, so it stays valid after this
    // function returns.
    CinematicSetHost(&s_mainCineHost);
}
