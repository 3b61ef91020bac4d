// The sound layer: the program's single owner of audio.
//
// It picks one device at `SndInit` by the device preference, keeps the user's settings, the five
// sound types with their volumes and faders, the listener, a table of global keys and a clock,
// and once per frame `SndUpdate` drives the other sound modules in a fixed order (decode reaping,
// end check, pending cache entries, 3-D commit and voice assignment, faders, cache trim, voice
// budget, category limits, device update). Game code plays sounds by file name through `HSound`
// handles; every sound plays from a cache entry that reads and decodes its file once.
//
// Threads: everything here runs on the main thread; the decode thread (SndDecode.h) reads only
// the current device and the decode steps, which change only while it is stopped.
// Failure: a device that fails to start, or reports failure later, turns sound off (logged);
// with sound off every request still gets a handle that never plays. Out-of-range types,
// volumes and scales are assertions; missing files are logged and their sounds never start.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndTypes.h"

#include <cstdint>

enum : uint32_t
{
    SND_FLAG_IMPORTANT = 0x2000,
    SND_FLAG_LEVEL_FILTER = 0x10000,
    SND_FLAG_CATEGORY = 0x40000,
    SND_FLAG_ENVELOPE_MASK = 0x390000,
    SND_FLAG_FOLLOW = 0x800,
    SND_FLAG_STARTED = 0x20000000,
    SND_FLAG_DETACHED = 0x80000000,
    SND_FLAG_CACHE_KEY_MASK = 0x700,
    SND_PLAY_NOT_ALLOWED = 0xF0001F80,
    SND_PLAY_AT_NOT_ALLOWED = 0xF0000380,
    SND_MAX_LIVE_SOUNDS = 255,
    SND_MAX_ELAPSED_MS = 200,
};

// Keys the layer itself knows.
enum : uint32_t
{
    SND_KEY_MUSIC_STATE = 0x4DD95B92,
    SND_KEY_MUSIC_ARGUMENT = 0x9735747C,
    SND_KEY_MUSIC_AREA = 0x9F0460BA,
    SND_KEY_START = 0x30001F5E,
    SND_KEY_KIT_ASIO = 0x30027BEA,
    SND_KEY_KIT_WINMM = 0x30311CD0,
    SND_KEY_KIT_FASTBUF = 0x636FFF0F,
};

constexpr float SND_MIN_VOLUME = 0.0f;
constexpr float SND_MAX_VOLUME = 1.0f;

// ---- Start, stop, update ----

void SndInit(uint32_t seed);
void SndShutdown();
void SndUpdate();

// ---- Settings (they survive SndShutdown) ----

// The application window (set by the start-up code before SndInit; the kit device needs one).
void SndSetWindow(void* window);
void* SndGetWindow();
void SndSetDevicePref(int pref);
int SndGetDevicePref();
void SndSetHardwareMixing(int on);
int SndGetHardwareMixing();
void SndSetOpenAlPref(int on);
int SndGetOpenAlPref();
void SndSetForceStereo(int on);
int SndGetForceStereo();
void SndSetBackgroundPlay(int on);
int SndGetBackgroundPlay();
void SndSetEnvironmentEffects(int on);
int SndGetEnvironmentEffects();
void SndSetAppActive(int active);
int SndGetAppActive();
void SndSetQuality(int level); // clamped to 0..4
int SndGetQuality();
void SndResetSettings();
void SndSetTypeVolume(unsigned type, float volume); // 0..1, clamped
float SndGetTypeVolume(unsigned type);
void SndSetTypeScale(unsigned type, float scale, uint32_t ms);
void SndSetMasterVolume(float volume);
int32_t SndGetTypeMb(unsigned type);
void SndSet3DParams(float rolloff, float minFactor, float maxFactor, float defaultScale);
void SndSetListener(const Vec3* position, const Vec3* forward);

// ---- Keys and callbacks ----

void SndSetKeyValue(uint32_t key, int32_t value);
int32_t SndGetKeyValue(uint32_t key); // 0 when absent
// The music state and its argument (keys SND_KEY_MUSIC_STATE and SND_KEY_MUSIC_ARGUMENT).
void SndSetMusicState(int32_t state, int32_t argument);
int32_t SndGetMusicState();
// The adaptive-music library's state (SndArtistry.h: 0 absent, 1 installed but unusable, 2
// ready, 3 streaming), for the options window's status icon.
uint32_t SndGetMusicLibraryStatus();
using SndCallback = void (*)(void* user);
void SndRegisterCallback(SndCallback fn, uint32_t key, void* user);
void SndUnregisterCallback(uint32_t key);
void SndInvokeCallback(uint32_t key);

// ---- Queries ----

int SndIsSoundOff();
int SndGetSpeakerMode();
uint32_t SndGetTimeMs();
uint32_t SndGetElapsedMs();
Vec3 SndGetListenerPosition();
float SndGetMaxDistanceSq();
int SndGetMixMode();
// 0 live sounds not streaming, 1 streaming sounds with a buffer, 2 running scripts, 3 cache
// bytes, 4 live decode tasks; other kinds 0.
uint32_t SndGetStat(int kind);

// ---- Sounds ----

HSound SndPlay(const char16_t* name, uint32_t flags);
HSound SndPlayAt(const char16_t* name, uint32_t flags, const Vec3* position, float distanceScale);
HSound SndPlayWithInfo(const char16_t* name, const SndPlayInfo* info);
bool SndHandleIsPlaying(HSound handle);
void SndHandleStop(HSound handle, uint32_t fadeMs);
void SndHandleDetach(HSound handle);
int SndHandleSetPosition(HSound handle, const Vec3* position);
void SndHandleSetVolume(HSound handle, float volume);
// The mouth-movement level of the sound's PCM (flag SND_FLAG_LEVEL_FILTER), or of its script's
// first child with one; 0 without.
float SndHandleGetLevel(HSound handle);
// Sets a key in the script the sound runs, if any.
void SndHandleSetKeyValue(HSound handle, uint32_t key, int32_t value);
int32_t SndCalcVolume(const SndPlayInfo* info);
bool SndIsAudible(const SndPlayInfo* info, float* distanceSq);
void SndUpdateAllVolumes();
void SndFadeOutAll(uint32_t ms);
void SndStopAll(uint32_t fadeMs);
void SndDestroyAll();
int SndCountLive();

// ---- Cache ----

void SndCacheSetLimit();
uint32_t SndCacheGetLimit();
uint32_t SndCacheGetBytes();

// Test seams: the device a preference opens (null: NullDevice) and the machine's memory.
using SndDeviceFactory = CSoundDevice* (*)(int pref);
void SndSetDeviceFactoryForTests(SndDeviceFactory factory);
void SndSetMemoryMbForTests(uint32_t mb);
// The sound behind a handle's device buffer (null without sound or buffer).
SndBuffer SndHandleGetBufferForTests(HSound handle);
SndSourceEnvRecord SndHandleGetSourceEnvForTests(HSound handle);
