// A small audio kit of our own: sounds made from raw PCM in memory, played on numbered channels
// with volume, pan, frequency, looping and 3-D placement, mixed in software to 16-bit stereo and
// sent to openal-soft (one streaming source fed by a mixer thread).
//
// The operations follow the documented shape of an outside audio kit's programming interface, so
// the sound layer's kit device drives this layer as it would that kit. Results are KIT_OK or an
// error code; out values are written only on success.
//
// Threads: every call may come from any thread; the layer takes its own lock around each call
// and the mixer thread takes it around each mix. Channels are named by ids that carry a
// generation, so an id of a channel since reused answers KIT_ERR_INVALID_HANDLE.
// Cost: mixing is linear interpolation per channel, 44,100 frames per second.
#pragma once

#include <cstdint>

struct KitSystem;
struct KitSound;
using KitChannelId = uint32_t;

enum KitResult : int
{
    KIT_OK = 0,
    KIT_ERR_INVALID_PARAM = 1,
    KIT_ERR_INVALID_HANDLE = 2,
    KIT_ERR_OUTPUT = 3,
    KIT_ERR_NO_CHANNEL = 4,
    KIT_ERR_NOT_READY = 5,
};

// Sound modes.
enum : uint32_t
{
    KIT_LOOP_OFF = 0x1,
    KIT_LOOP_NORMAL = 0x2,
    KIT_2D = 0x8,
    KIT_3D = 0x10,
    KIT_SOFTWARE = 0x40,
    KIT_OPENMEMORY = 0x800,
    KIT_OPENRAW = 0x1000,
    KIT_3D_WORLDRELATIVE = 0x80000,
};

enum KitSoundFormat : int
{
    KIT_FORMAT_PCM8 = 1, // unsigned, 128 is silence
    KIT_FORMAT_PCM16 = 2,
};

enum : int
{
    KIT_OUTPUT_WINMM = 7,
    KIT_OUTPUT_ASIO = 10,
    KIT_SPEAKERMODE_STEREO = 2,
    KIT_CHANNEL_FREE = -1,
    KIT_MAX_CHANNELS = 128,
    KIT_MIX_RATE = 44100,
};

struct KitCreateSoundInfo
{
    int cbsize;      // sizeof the record as the caller knows it
    uint32_t length; // bytes of PCM
    int numchannels;
    int defaultfrequency;
    int format; // KitSoundFormat
};

struct KitVector
{
    float x, y, z;
};

// Keeps the sound libraries' own error printing off the terminal: ALSA's error handler (its
// lines when a machine has no sound card) and openal-soft's log level (unless ALSOFT_LOGLEVEL
// asks for one). A failed open is still reported by the caller, in the log. Called before the
// first device opens (KitSystemInit and the sound layer's OpenAL device do); once per process.
void KitQuietSystemLibraries();

int KitSystemCreate(KitSystem** system);
int KitSystemRelease(KitSystem* system);
int KitSystemGetNumDrivers(KitSystem* system, int* count);
int KitSystemGetDriverInfo(KitSystem* system, int id, char* name, int nameLen);
int KitSystemGetDriverCaps(KitSystem* system, int id, uint32_t* caps, int* minFrequency,
                           int* maxFrequency, int* speakerMode);
int KitSystemSetSoftwareChannels(KitSystem* system, int count);
int KitSystemSetSpeakerMode(KitSystem* system, int mode);
int KitSystemSetDSPBufferSize(KitSystem* system, uint32_t frames, int count);
int KitSystemSetOutput(KitSystem* system, int output);
int KitSystemInit(KitSystem* system, int maxChannels, uint32_t flags, void* extra);
int KitSystemGetHardwareChannels(KitSystem* system, int* num2d, int* num3d, int* total);
int KitSystemUpdate(KitSystem* system);
int KitSystemSet3DSettings(KitSystem* system, float doppler, float distanceFactor, float rolloff);
int KitSystemSet3DListenerAttributes(KitSystem* system, int listener, const KitVector* position,
                                     const KitVector* velocity, const KitVector* forward,
                                     const KitVector* up);
int KitSystemCreateSound(KitSystem* system, const void* data, uint32_t mode,
                         const KitCreateSoundInfo* info, KitSound** sound);
int KitSystemPlaySound(KitSystem* system, int channel, KitSound* sound, bool paused,
                       KitChannelId* out);

int KitSoundLock(KitSound* sound, uint32_t offset, uint32_t length, void** part1, void** part2,
                 uint32_t* len1, uint32_t* len2);
int KitSoundUnlock(KitSound* sound, void* part1, void* part2, uint32_t len1, uint32_t len2);
int KitSoundRelease(KitSound* sound);

int KitChannelSetPaused(KitSystem* system, KitChannelId channel, bool paused);
int KitChannelSetVolume(KitSystem* system, KitChannelId channel, float volume);
int KitChannelSetFrequency(KitSystem* system, KitChannelId channel, float hz);
int KitChannelSetPan(KitSystem* system, KitChannelId channel, float pan);
int KitChannelSetLoopCount(KitSystem* system, KitChannelId channel, int count); // -1 for ever
int KitChannelSet3DAttributes(KitSystem* system, KitChannelId channel, const KitVector* position,
                              const KitVector* velocity);
int KitChannelSet3DMinMaxDistance(KitSystem* system, KitChannelId channel, float minDistance,
                                  float maxDistance);
int KitChannelGetPosition(KitSystem* system, KitChannelId channel, uint32_t* bytes);
int KitChannelIsPlaying(KitSystem* system, KitChannelId channel, bool* playing);
int KitChannelStop(KitSystem* system, KitChannelId channel);

// Test seams: the next KitSystemInit renders into an openal-soft loopback device at `rate` (0: the
// default output) and starts no mixer thread; the test pulls mixed output with KitRenderForTests.
void KitUseLoopbackForTests(unsigned rate);
void KitRenderForTests(KitSystem* system, int16_t* stereo, unsigned frames);
