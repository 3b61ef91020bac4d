// The sound layer's module state: settings, type volumes and faders, the listener, keys and
// callbacks, device choice, start-up, shutdown and the per-frame update.
#include "Engine/Sound/SndLocal.h"

#include "Engine/Sound/SndArtistry.h"
#include "Engine/Sound/SndClock.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndEnv.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndQuality.h"

#include "Base/Os/OsSys.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"

#include <cmath>
#include <cstring>

namespace
{

struct IKeyValue
{
    uint32_t key;
    int32_t value;
    IKeyValue* next;
};

// One registration in a singly linked list kept in order of registration; the same key may occur
// more than once.
struct ICallback
{
    uint32_t key;
    SndCallback fn;
    void* user;
    ICallback* next;
};

constexpr unsigned kKeyBuckets = 64;

// State that lives for the whole run. SndShutdown resets only the few run-time flags and frees the
// keys and callbacks, which is how the settings survive it.
struct ICore
{
    int devicePref = 0;
    int hardwareMixing = 0;
    int openAlPref = 0;
    int forceStereo = 0;
    int backgroundPlay = 0;
    int environmentEffects = 0;
    int appActive = 1;
    int mixMode = 2;
    uint32_t voiceBudget = 44;
    // The user's level for each type, stored already converted. Fades and the master volume live
    // in the faders, so they do not alter it.
    int32_t volume[SND_NUM_TYPES] = {-193, -193, -193, -193, -193};
    SndFader faders[SND_NUM_TYPES];
    Vec3 listenerPos{0, 0, 0};
    Vec3 listenerFwd{0, 1, 0};
    // Set by SndSetListener. Except on the kit device, a commit needs this and dirty3d together.
    bool listenerMoved = false;
    bool dirty3d = false;
    // Both distance limits are stored squared, so they can be compared with squared distances
    // without a square root.
    float maxDistanceFactorSq = 0;
    float audibleDistanceSq = 0;
    // The time of the current update, read once so that the whole frame shares one value.
    uint32_t clock = 0;
    uint32_t prevClock = 0;
    bool updatedOnce = false;
    uint32_t elapsed = 0;
    uint32_t lastCommit = 0;
    uint32_t lastFaderPass = 0;
    bool faderPassStarted = false;
    float freeVoiceLevel = 1.0f;
    bool running = false;
    IKeyValue* keys[kKeyBuckets] = {};
    ICallback* callbacks = nullptr;
};

ICore s_snd;
RandomGen s_sndRandom;
void* s_sndWindow;
SndDeviceFactory s_sndDeviceFactory;

// The devices built here; the others stand in as NullDevice until they exist.
CSoundDevice* IDeviceForPref(int pref, int mixMode)
{
    if (s_sndDeviceFactory)
        return s_sndDeviceFactory(pref);
    switch (pref)
    {
        case SND_DEVICE_PREF_MUTE:
            return SndMuteDevice();
        case SND_DEVICE_PREF_OPENAL:
            return SndOpenAlDevice();
        case SND_DEVICE_PREF_KIT:
            return SndKitDevice();
        case SND_DEVICE_PREF_DSOUND:
            return SndDsDevice();
        case SND_DEVICE_PREF_DEFAULT:
            // Without an explicit choice, mix mode 2 takes the kit device and the other modes take
            // DirectSound.
            return mixMode == 2 ? SndKitDevice() : SndDsDevice();
        default:
            return nullptr;
    }
}

void IRecomputeMixMode()
{
    CSoundDevice* dev = SndGetDevice();
    if (s_snd.hardwareMixing)
        s_snd.mixMode = (dev->Get2DChannelCount() >= 28 && dev->Get2DChannelCount() >= 28) ? 0 : 1;
    else
    {
        s_snd.mixMode = 2;
        s_snd.environmentEffects = s_snd.devicePref == SND_DEVICE_PREF_OPENAL ? 1 : 0;
    }
}

// Sets how many voices may play at once. Mode 0 takes the smaller of the device's 3-D channels and
// the quality table: 32 channels against a table value of 44 give 32. Mode 1 has a fixed 28, and
// mode 2 uses the table alone.
void IRecomputeVoiceBudget()
{
    uint32_t table = SndGetVoiceBudget();
    switch (s_snd.mixMode)
    {
        case 0:
        {
            uint32_t hw = (uint32_t)SndGetDevice()->Get3DChannelCount();
            s_snd.voiceBudget = hw < table ? hw : table;
            break;
        }
        case 1:
            s_snd.voiceBudget = 28;
            break;
        default:
            s_snd.voiceBudget = table;
            break;
    }
}

// Puts the listener at the origin facing +Y and marks it moved and dirty, so the next SndUpdate
// can send it to a newly opened device.
void IPlaceListener()
{
    SndSet3DParams(1.5f, 0.3f, 40.0f, 480.0f);
    Vec3 origin{0, 0, 0}, forward{0, 1, 0};
    s_snd.listenerPos = origin;
    s_snd.listenerFwd = forward;
    s_snd.listenerMoved = true;
    s_snd.dirty3d = true;
}

void IFreeKeys()
{
    for (IKeyValue*& bucket : s_snd.keys)
        while (bucket)
        {
            IKeyValue* next = bucket->next;
            delete bucket;
            bucket = next;
        }
    while (s_snd.callbacks)
    {
        ICallback* next = s_snd.callbacks->next;
        delete s_snd.callbacks;
        s_snd.callbacks = next;
    }
}

// Swaps the device while the program runs, after a setting has changed. With sound off it does
// nothing, and the stored setting waits for the next SndInit. If the new device or the decode
// thread fails, SndShutdown runs, which also frees the keys and callbacks.
void IRestartDevice()
{
    CSoundDevice* dev = SndGetDevice();
    if (dev == SndNullDevice())
        return;
    SndDestroyAll();
    SndMusicDestroyAll();
    dev->ClearFailed();
    // The decode thread reads the current device, so it must stop before the device is changed.
    SndDecodeThreadStop();
    // The decoded buffers belong to the old device and must be released before it shuts down.
    SndCacheDropSamples();
    dev->Shutdown();
    SndSetDevice(IDeviceForPref(s_snd.devicePref, s_snd.mixMode));
    dev = SndGetDevice();
    dev->SetForceStereo(s_snd.forceStereo);
    if (!dev->Init())
    {
        LogMsg(LOG_ERROR, "Sound failed to re-initialize");
        SndShutdown();
        return;
    }
    if (!SndDecodeThreadStart())
    {
        LogMsg(LOG_ERROR, "Sound decode thread failed to re-initialize");
        SndShutdown();
        return;
    }
    IRecomputeVoiceBudget();
    IPlaceListener();
}

// The music keys go on to the music module.
void IOnKeySet(uint32_t key, int32_t value)
{
    if (key == SND_KEY_MUSIC_STATE)
        SndMusicOnKeyChanged(&value, nullptr, nullptr);
    else if (key == SND_KEY_MUSIC_ARGUMENT)
        SndMusicOnKeyChanged(nullptr, &value, nullptr);
    else if (key == SND_KEY_MUSIC_AREA)
        SndMusicOnKeyChanged(nullptr, nullptr, &value);
}

// Keeps a summed level between SND_MB_SILENT and 0: a sum of 107 becomes 0.
int32_t IClampMb(int32_t mb)
{
    return mb > 0 ? 0 : mb < SND_MB_SILENT ? SND_MB_SILENT : mb;
}

} // namespace

// ---- Start, stop, update ----

void SndInit(uint32_t seed)
{
    s_snd.clock = SndNow();
    SndSetKeyValue(SND_KEY_START, 0);
    // Seed 0 asks for a random one; any other value makes the random sequence repeatable.
    RandomGenSeed(&s_sndRandom, seed ? seed : RandomUnsigned());
    SndCacheSetLimit();
    for (SndFader& f : s_snd.faders)
        SndFaderFadeTo(&f, 1.0f, 0);
    // Without a device the keys, faders and cache limit are set up all the same.
    if (s_snd.devicePref == SND_DEVICE_PREF_NONE)
        return;
    // The final mix mode needs the open device's channel counts, so the choice uses a provisional
    // 0 or 2 taken from the setting.
    CSoundDevice* dev = IDeviceForPref(s_snd.devicePref, s_snd.hardwareMixing ? 0 : 2);
    SndSetDevice(dev);
    // Read back rather than used directly, because a null choice is replaced by the silent device.
    dev = SndGetDevice();
    dev->SetForceStereo(s_snd.forceStereo);
    if (!dev->Init())
    {
        LogMsg(LOG_ERROR, "Sound failed to init");
        LogMsg(LOG_DEBUG, "Sound: no output device opened (a machine without a sound card); the "
                          "client goes on silent");
        SndShutdown();
        return;
    }
    if (!SndDecodeThreadStart())
    {
        LogMsg(LOG_ERROR, "Sound decode thread failed to init");
        SndShutdown();
        return;
    }
    s_snd.running = true;
    IRecomputeMixMode();
    IRecomputeVoiceBudget();
    IPlaceListener();
    SndEnvReset(s_snd.environmentEffects);
    OsSetSoundInfo(dev->GetDeviceName(), dev->GetVendorName(), (unsigned)dev->Get2DChannelCount(),
                   (unsigned)dev->Get3DChannelCount(), (unsigned)dev->GetEaxLevel());
    // Setting the keys to 0 also tells the music module, through IOnKeySet, so it starts from a
    // known state.
    SndSetKeyValue(SND_KEY_MUSIC_STATE, 0);
    SndSetKeyValue(SND_KEY_MUSIC_ARGUMENT, 0);
    SndSetKeyValue(SND_KEY_MUSIC_AREA, 0);
}

// Takes everything down in reverse dependence: sounds and music, the decode thread, the cache,
// then the device. The cache must go before the device, which releases its buffers. SndInit and
// IRestartDevice also call this after a failed start, so it must cope with a layer that is only
// partly up.
void SndShutdown()
{
    IFreeKeys();
    SndDestroyAll();
    SndMusicDestroyAll();
    CSoundDevice* dev = SndGetDevice();
    dev->ClearFailed();
    SndDecodeThreadStop();
    SndCacheDestroyAll();
    dev->Shutdown();
    SndEnvFreeTable();
    SndCategoryDestroyAll();
    SndSetDevice(nullptr);
    s_snd.running = false;
    s_snd.updatedOnce = false;
    s_snd.faderPassStarted = false;
}

// Runs one frame of the sound layer; call it once per frame on the main thread. The clock is read
// once at the top, and the intervals for the listener and fader passes are measured against that
// reading.
void SndUpdate()
{
    uint32_t clock = SndNow();
    // The first update after a start has no earlier one to measure from, so its elapsed time is 0.
    if (!s_snd.updatedOnce)
    {
        s_snd.prevClock = clock;
        s_snd.lastCommit = clock;
        s_snd.updatedOnce = true;
    }
    s_snd.clock = clock;
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    uint32_t elapsed = clock - s_snd.prevClock;
    // A long stall counts as 200 ms at most, so one slow frame cannot make the free-voice level
    // jump.
    s_snd.elapsed = elapsed > SND_MAX_ELAPSED_MS ? SND_MAX_ELAPSED_MS : elapsed;

    SndDecodeUpdate();
    SndSoundsEndCheck();
    SndCacheUpdatePending();
    SndSoundsRunScripts();

    const SndQualityPreset* preset = SndGetQualityPreset();
    uint32_t sinceCommit = clock - s_snd.lastCommit;
    // In mix mode 2 at quality 0 or 1, earlier dirty marks are cancelled until the preset's
    // interval has passed. At higher quality a mark from SndCoreMark3DDirty can commit at once.
    if (s_snd.mixMode == 2)
    {
        if (sinceCommit >= preset->listenerIntervalMix2Ms)
            s_snd.dirty3d = true;
        else if (SndGetQualityLevel() <= 1)
            s_snd.dirty3d = false;
    }
    else if (sinceCommit >= preset->listenerIntervalMs)
        s_snd.dirty3d = true;
    CSoundDevice* dev = SndGetDevice();
    // The kit device wants its listener every update.
    if (dev == SndKitDevice() || (s_snd.dirty3d && s_snd.listenerMoved))
    {
        dev->UpdateListener(&s_snd.listenerPos, &s_snd.listenerFwd);
        SndEnvUpdate();
        SndSoundsAssignVoices();
        // Cleared only after a commit, so a mark made while the listener has not moved can wait
        // for a later update.
        s_snd.dirty3d = false;
        s_snd.listenerMoved = false;
        s_snd.lastCommit = clock;
    }

    SndSoundsStepEnvelopes();
    SndSoundsUpdateSourceEnvironments();
    SndMusicUpdate();

    if (!s_snd.faderPassStarted)
    {
        s_snd.faderPassStarted = true;
        s_snd.lastFaderPass = clock;
    }
    // Faders run at the preset's interval rather than every frame, because each active one walks
    // all the cached sounds to refresh volumes.
    if (clock - s_snd.lastFaderPass >= preset->faderIntervalMs)
    {
        s_snd.lastFaderPass = clock;
        for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
            if (SndFaderIsActive(&s_snd.faders[type]))
            {
                SndFaderUpdate(&s_snd.faders[type]);
                SndCacheUpdateTypeVolume(type);
                SndMusicOnTypeVolume(type);
            }
    }
    // Late in the update, so an entry that lost its last sound earlier in this frame can already
    // be freed.
    SndCacheTrim();

    // The free-voice level rises slowly and falls fast.
    float load = s_snd.voiceBudget ? (float)SndCountLive() / (float)s_snd.voiceBudget : 1.0f;
    load = load < 0 ? 0 : load > 1 ? 1 : load;
    float free = 1.0f - load;
    float h = SndGetFreeVoiceLevel();
    float dt = (float)s_snd.elapsed / 1000.0f;
    // Changes within 0.1 are ignored, so the level does not flutter. For a 200 ms frame with free
    // at 0.5, a level of 0.2 rises by 0.03 * 0.2 to 0.206, while a level of 1.0 falls by 0.5 * 0.2
    // to 0.9.
    if (free > h + 0.1f)
        h += fminf(free - h, 0.03f) * dt;
    else if (free < h - 0.1f)
        h -= fminf(h - free, 0.5f) * dt;
    h = h < 0 ? 0 : h > 1 ? 1 : h;
    SndSetFreeVoiceLevel(h);
    SndCategoryUpdateLimits();

    dev->UpdateDevice();
    // Tested after the device update, so a failure reported during this frame turns sound off
    // before the next one.
    if (dev->HasFailed())
    {
        LogMsg(LOG_ERROR, "A serious sound error occurred, turning off sound.");
        SndShutdown();
        return;
    }
    s_snd.prevClock = clock;
}

// ---- Settings ----

void SndSetWindow(void* window)
{
    s_sndWindow = window;
}

void* SndGetWindow()
{
    return s_sndWindow;
}

// Only stores the choice; the running device stays until the next SndInit or a restart caused by
// another setting.
void SndSetDevicePref(int pref)
{
    s_snd.devicePref = pref;
}

int SndGetDevicePref()
{
    return s_snd.devicePref;
}

// A change reopens the device, which destroys all live sounds and music. The early return keeps a
// repeated call from interrupting playback.
void SndSetHardwareMixing(int on)
{
    if (s_snd.hardwareMixing == on)
        return;
    s_snd.hardwareMixing = on;
    IRecomputeMixMode();
    IRestartDevice();
}

int SndGetHardwareMixing()
{
    return s_snd.hardwareMixing;
}

// Also overwrites the device preference: turning it off selects the default device, not the one
// chosen before.
void SndSetOpenAlPref(int on)
{
    if (s_snd.openAlPref == on)
        return;
    s_snd.openAlPref = on;
    s_snd.devicePref = on ? SND_DEVICE_PREF_OPENAL : SND_DEVICE_PREF_DEFAULT;
    s_snd.environmentEffects = on ? 1 : 0;
    IRestartDevice();
}

int SndGetOpenAlPref()
{
    return s_snd.openAlPref;
}

void SndSetForceStereo(int on)
{
    if (s_snd.forceStereo == on)
        return;
    s_snd.forceStereo = on;
    IRecomputeMixMode();
    IRestartDevice();
}

int SndGetForceStereo()
{
    return s_snd.forceStereo;
}

// Takes part in the next volume calculation, through SndCoreAppAudible.
void SndSetBackgroundPlay(int on)
{
    s_snd.backgroundPlay = on;
}

int SndGetBackgroundPlay()
{
    return s_snd.backgroundPlay;
}

void SndSetEnvironmentEffects(int on)
{
    // The OpenAL preference keeps the effects on whatever the caller asks for.
    s_snd.environmentEffects = s_snd.devicePref == SND_DEVICE_PREF_OPENAL ? 1 : on;
    SndEnvReset(s_snd.environmentEffects);
}

int SndGetEnvironmentEffects()
{
    return s_snd.environmentEffects;
}

// Losing focus silences sounds through SndCalcVolume, so their volumes must be recalculated here.
void SndSetAppActive(int active)
{
    if (s_snd.appActive == active)
        return;
    s_snd.appActive = active;
    SndUpdateAllVolumes();
}

int SndGetAppActive()
{
    return s_snd.appActive;
}

void SndSetQuality(int level)
{
    uint32_t clamped = level < 0 ? 0 : level > 4 ? 4 : (uint32_t)level;
    if (clamped == SndGetQualityLevel())
        return;
    SndSetQualityLevel(clamped);
    IRecomputeVoiceBudget();
}

int SndGetQuality()
{
    return (int)SndGetQualityLevel();
}

// Goes through the setters, so mixing or stereo values that differ from the defaults each restart
// the device and stop what is playing.
void SndResetSettings()
{
    s_snd.backgroundPlay = 0;
    SndSetHardwareMixing(0);
    s_snd.environmentEffects = s_snd.devicePref == SND_DEVICE_PREF_OPENAL;
    SndSetQuality(SND_QUALITY_DEFAULT);
    SndSetForceStereo(0);
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
        SndSetTypeVolume(type, 0.8f);
}

void SndSetTypeVolume(unsigned type, float volume)
{
    ASSERT_TEXT(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    int32_t mb = SndVolumeToMb(volume);
    // Compared after conversion, so a change too small to alter the stored level costs no pass
    // over the sounds.
    if (mb == s_snd.volume[type])
        return;
    s_snd.volume[type] = mb;
    SndCacheUpdateTypeVolume(type);
    SndMusicOnTypeVolume(type);
}

// Converts the stored level back to 0..1 for settings screens and IMayDecode. Fades and the master
// volume are not included.
float SndGetTypeVolume(unsigned type)
{
    ASSERT_TEXT(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    float v = SndMbToVolume(s_snd.volume[type]);
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Starts a fade and returns; the playing sounds follow in the fader passes of SndUpdate.
void SndSetTypeScale(unsigned type, float scale, uint32_t ms)
{
    ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    ASSERT_TEXT(scale >= 0.0f && scale <= 1.0f, "scale >= 0.0f && scale <= 1.0f");
    SndFaderFadeTo(&s_snd.faders[type], scale, ms);
}

// Uses the faders' own scale, so the volumes the user set for each type stay as they are.
void SndSetMasterVolume(float volume)
{
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    for (SndFader& f : s_snd.faders)
        SndFaderSetScale(&f, volume);
}

// Levels add up where volumes would multiply: a type at -193 with its fader at -600 gives -793.
// The sum is not clamped here; SndCalcVolume does that.
int32_t SndGetTypeMb(unsigned type)
{
    ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    return s_snd.volume[type] + SndFaderGetValue(&s_snd.faders[type]);
}

void SndSet3DParams(float rolloff, float minFactor, float maxFactor, float defaultScale)
{
    ASSERT_TEXT(rolloff >= 0, "rolloff >= 0");
    ASSERT_TEXT(rolloff <= 10, "rolloff <= 10");
    s_snd.dirty3d = true;
    s_snd.maxDistanceFactorSq = maxFactor * maxFactor;
    // The farthest distance in world units, squared. IPlaceListener's 40 and 480 give 19200,
    // stored as 368640000.
    s_snd.audibleDistanceSq = (maxFactor * defaultScale) * (maxFactor * defaultScale);
    SndGetDevice()->Set3DGlobals(rolloff, minFactor, maxFactor, defaultScale);
}

// Keeps the new position only when it is far enough from the last one kept. Slow movement still
// adds up: with a squared threshold of 1, steps of 0.4 are held back at 0.4 and 0.8 and accepted
// at 1.2, where the square is 1.44.
void SndSetListener(const Vec3* position, const Vec3* forward)
{
    s_snd.listenerMoved = true;
    const SndQualityPreset* preset = SndGetQualityPreset();
    float dx = position->x - s_snd.listenerPos.x, dy = position->y - s_snd.listenerPos.y,
          dz = position->z - s_snd.listenerPos.z;
    float dot = forward->x * s_snd.listenerFwd.x + forward->y * s_snd.listenerFwd.y +
                forward->z * s_snd.listenerFwd.z;
    if (dx * dx + dy * dy + dz * dz > preset->moveThresholdSq ||
        fabsf(dot) < preset->turnThresholdCos)
    {
        s_snd.listenerPos = *position;
        s_snd.listenerFwd = *forward;
    }
}

// ---- Keys and callbacks ----

void SndSetKeyValue(uint32_t key, int32_t value)
{
    IKeyValue*& bucket = s_snd.keys[key % kKeyBuckets];
    for (IKeyValue* k = bucket; k; k = k->next)
        if (k->key == key)
        {
            k->value = value;
            IOnKeySet(key, value);
            return;
        }
    // A new key goes to the front of its chain; the search above has shown that it is not there
    // yet.
    bucket = new IKeyValue{key, value, bucket};
    IOnKeySet(key, value);
}

int32_t SndGetKeyValue(uint32_t key)
{
    for (IKeyValue* k = s_snd.keys[key % kKeyBuckets]; k; k = k->next)
        if (k->key == key)
            return k->value;
    return 0;
}

// Appends, so for a repeated key the oldest registration is the one invoked. A later one takes
// over once the earlier is unregistered.
void SndRegisterCallback(SndCallback fn, uint32_t key, void* user)
{
    ASSERT(fn);
    ICallback** tail = &s_snd.callbacks;
    while (*tail)
        tail = &(*tail)->next;
    *tail = new ICallback{key, fn, user, nullptr};
}

void SndUnregisterCallback(uint32_t key)
{
    // Walks the links rather than the nodes, so removing the first node needs no special case.
    for (ICallback** p = &s_snd.callbacks; *p; p = &(*p)->next)
        if ((*p)->key == key)
        {
            ICallback* gone = *p;
            *p = gone->next;
            delete gone;
            return;
        }
}

void SndInvokeCallback(uint32_t key)
{
    for (ICallback* c = s_snd.callbacks; c; c = c->next)
        if (c->key == key)
        {
            // Nothing touches the node after the call, so a callback may unregister itself.
            c->fn(c->user);
            return;
        }
}

// Makes two separate changes, state first, so the music module hears of the new state while the
// old argument still stands.
void SndSetMusicState(int32_t state, int32_t argument)
{
    SndSetKeyValue(SND_KEY_MUSIC_STATE, state);
    SndSetKeyValue(SND_KEY_MUSIC_ARGUMENT, argument);
}

int32_t SndGetMusicState()
{
    return SndGetKeyValue(SND_KEY_MUSIC_STATE);
}

// ---- Queries ----

uint32_t SndGetMusicLibraryStatus()
{
    return ArtistryGetState();
}

int SndIsSoundOff()
{
    return SndGetDevice() == SndNullDevice();
}

int SndGetSpeakerMode()
{
    return SndGetDevice()->GetSpeakerMode();
}

// The time of the last update or SndInit, so it stays the same throughout a frame, unlike SndNow.
uint32_t SndGetTimeMs()
{
    return s_snd.clock;
}

uint32_t SndGetElapsedMs()
{
    return s_snd.elapsed;
}

// The last position SndSetListener accepted, which may trail the latest one passed in by up to the
// movement threshold.
Vec3 SndGetListenerPosition()
{
    return s_snd.listenerPos;
}

float SndGetMaxDistanceSq()
{
    return s_snd.audibleDistanceSq;
}

int SndGetMixMode()
{
    return s_snd.mixMode;
}

uint32_t SndGetStat(int kind)
{
    switch (kind)
    {
        case 0:
            return (uint32_t)SndCountLive();
        case 1:
            return SndSoundsStreamingCount();
        case 2:
            return SndSoundsScriptCount();
        case 3:
            return SndCacheGetBytes();
        case 4:
            return SndDecodeTaskCount();
        default:
            return 0;
    }
}

RandomGen* SndGetRandom()
{
    return &s_sndRandom;
}

void SndSetDeviceFactoryForTests(SndDeviceFactory factory)
{
    s_sndDeviceFactory = factory;
}

// ---- For the other files ----

uint32_t SndCoreNow()
{
    return SndNow();
}

bool SndCoreAppAudible()
{
    return s_snd.appActive || s_snd.backgroundPlay;
}

float SndCoreMaxDistanceFactorSq()
{
    return s_snd.maxDistanceFactorSq;
}

void SndCoreMark3DDirty()
{
    s_snd.dirty3d = true;
}

float SndCoreMoveThresholdSq()
{
    return SndGetQualityPreset()->moveThresholdSq;
}

// Adds the type's level and fader, the sound's user and base volumes and, for a sound in a
// category, that category's volume. The clamp comes only at the end, so a boost can offset a cut:
// 300 and -193 with a further -200 give -93, not -200.
int32_t SndCalcVolume(const SndPlayInfo* info)
{
    // An application in the background without background play is silent, whatever the other
    // levels are.
    if (!SndCoreAppAudible())
        return SND_MB_SILENT;
    unsigned type = info->flags & SND_FLAG_TYPE_MASK;
    // An unknown type falls back to type 0, because SndGetTypeMb asserts on one out of range.
    if (type >= SND_NUM_TYPES)
        type = 0;
    int32_t mb = SndGetTypeMb(type) + info->userVolume + info->baseVolume;
    if (info->flags & SND_FLAG_CATEGORY)
        mb += SndCategoryFind(info->categoryId)->GetVolume();
    return IClampMb(mb);
}
