// The sound device interface: the one way the sound layer reaches an audio back end.
//
// The layer holds one current device; every sound it plays is a device buffer, an opaque,
// reference-counted pointer made by `CreateSound` or `DuplicateBuffer` (born with one reference).
// Volumes are millibels (-10000 .. 0), positions world units of one inch, play positions and lock
// offsets bytes from the buffer's start. Until `Set3DGlobals` a device keeps the minimum-distance
// factor 0.15, the maximum-distance factor 15.0, the default distance scale 600.0 and rolloff 1.0;
// a 3-D sound uses scale x factor for its minimum and maximum distance, the scale being the
// info's own with SND_FLAG_DISTANCE_SCALE, else the default.
//
// Threads: the main thread creates, plays and steers buffers; the decode thread creates, locks,
// feeds and ends streaming buffers. The interface adds no lock; only the kit device serialises.
//
// Failure: `CreateSound` and `DuplicateBuffer` return null, `Lock`, `GetPlayPosition` and `Init`
// false/0; a fatal device error shows in `HasFailed` until `ClearFailed`.
#pragma once

#include "Engine/Sound/SndTypes.h"
#include "Engine/Sound/WaveFormat.h"

#include <cstdint>

using SndBuffer = void*;

enum : uint32_t
{
    SND_DEVICE_PREF_DEFAULT = 0,
    SND_DEVICE_PREF_KIT = 1,
    SND_DEVICE_PREF_DSOUND = 2,
    SND_DEVICE_PREF_MUTE = 3,
    SND_DEVICE_PREF_NONE = 4,
    SND_DEVICE_PREF_OPENAL = 5,
};

// Speaker modes of GetSpeakerMode.
enum : int
{
    SND_SPEAKERS_STEREO = 0,
    SND_SPEAKERS_QUAD = 1,
    SND_SPEAKERS_SURROUND = 2,
    SND_SPEAKERS_5_1 = 3,
    SND_SPEAKERS_7_1 = 4,
};

class CSoundDevice
{
public:
    virtual int AddRefBuffer(SndBuffer buffer) = 0;
    virtual SndBuffer CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                  const void* data) = 0;
    virtual void Shutdown() = 0;
    virtual SndBuffer DuplicateBuffer(SndBuffer buffer) = 0;
    virtual int HasFailed() = 0;
    virtual int GetHardwareBufferCount() = 0;
    virtual const char* GetDeviceName() = 0; // at most 47 characters
    virtual int GetEaxLevel() = 0;
    virtual int Get2DChannelCount() = 0;
    virtual int Get3DChannelCount() = 0;
    virtual bool GetPlayPosition(SndBuffer buffer, uint32_t* position) = 0;
    virtual int GetSpeakerMode() = 0;
    virtual const char* GetVendorName() = 0; // at most 47 characters
    virtual int Init() = 0;
    // Maps `bytes` from `offset` for writing; a region that wraps continues at the buffer's start
    // in part 2 (null and 0 when there is none; part2 and bytes2 may be null).
    virtual bool Lock(SndBuffer buffer, uint32_t offset, uint32_t bytes, void** part1,
                      uint32_t* bytes1, void** part2, uint32_t* bytes2) = 0;
    virtual int PlaySound(const SndPlayInfo* info, const WAVEFORMATEX* format,
                          SndBuffer buffer) = 0;
    virtual bool IsPlaying(SndBuffer buffer) = 0;
    virtual int ReleaseBuffer(SndBuffer buffer) = 0;
    virtual void SetEaxLimit(int level) = 0;
    virtual void SetMaxHardwareBuffers(int count) = 0;
    virtual void SetForceStereo(int flag) = 0;
    virtual void Set3DGlobals(float rolloff, float minFactor, float maxFactor,
                              float defaultScale) = 0;
    virtual void ClearFailed() = 0;
    // Ends looping: the buffer plays to its end once more and stops.
    virtual void PlayToEnd(SndBuffer buffer) = 0;
    virtual void UpdateDevice() = 0;
    virtual void SetFrequency(SndBuffer buffer, uint32_t hz) = 0;
    virtual void UpdateListener(const Vec3* position, const Vec3* forward) = 0;
    virtual void SetEnvironment(const SndEnvironmentRecord* env) = 0;
    virtual void SetPan(SndBuffer buffer, float pan) = 0;
    virtual void SetPosition(SndBuffer buffer, const Vec3* position) = 0;
    virtual void SetSourceEnvironment(SndBuffer buffer, const SndSourceEnvRecord* rec) = 0;
    virtual void SetVolume(SndBuffer buffer, int32_t millibels) = 0;
    // Ends the lock; `written` of the locked bytes were filled.
    virtual void Unlock(SndBuffer buffer, void* part1, uint32_t bytes1, void* part2,
                        uint32_t bytes2, uint32_t written) = 0;

protected:
    ~CSoundDevice() = default;
};

// The 3-D settings every device keeps.
struct Snd3DGlobals
{
    float rolloff = 1.0f;
    float minFactor = 0.15f;
    float maxFactor = 15.0f;
    float defaultScale = 600.0f;

    float ScaleOf(const SndPlayInfo* info) const
    {
        return (info->flags & SND_FLAG_DISTANCE_SCALE) ? info->distanceScale : defaultScale;
    }
};

// The device singletons; which one a preference selects is the sound layer's choice.
CSoundDevice* SndNullDevice();
CSoundDevice* SndMuteDevice();
CSoundDevice* SndOpenAlDevice();
CSoundDevice* SndKitDevice();
CSoundDevice* SndDsDevice();

// Test seams.
uint32_t SndMuteDeviceScratchBytesForTests();
// The OpenAL device opens a loopback device rendering 16-bit stereo at `rate` instead of the
// default output (0: the default output again); the test pulls the mix with the render call.
void SndOpenAlUseLoopbackForTests(unsigned rate);
void SndOpenAlRenderForTests(int16_t* stereo, unsigned frames);
// The kit device's mix, rendered through its loopback output (KitUseLoopbackForTests).
void SndKitRenderForTests(int16_t* stereo, unsigned frames);

// The current device every sound module calls (NullDevice until the layer picks another).
CSoundDevice* SndGetDevice();
void SndSetDevice(CSoundDevice* device);
