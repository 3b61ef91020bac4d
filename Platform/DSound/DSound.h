// A DirectSound-shaped layer of our own: a device object, secondary buffers with play cursors,
// looping play, lock and unlock of their memory, volume in millibels, pan, frequency, 3-D
// placement, and a listener with deferred settings. Buffers play through the audio kit's mixer
// (Platform/AudioKit), which feeds openal-soft. Hardware buffers and property sets (EAX) are not
// offered: asking for them fails, as on a driver without them.
//
// Every call is also written to a call log that tests read ("CreateSoundBuffer 0x80a8 4608").
// Results are DS_OK or an error code; interface objects are reference counted (AddRef/Release).
// Threads: any; the kit serialises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitSystem;

enum DsResult : int32_t
{
    DS_OK = 0,
    DSERR_GENERIC = (int32_t)0x80004005,
    DSERR_INVALIDPARAM = (int32_t)0x80070057,
    DSERR_UNSUPPORTED = (int32_t)0x80004001,
    DSERR_BUFFERLOST = (int32_t)0x88780096,
    DSERR_NODRIVER = (int32_t)0x88780078,
};

// Buffer capability flags.
enum : uint32_t
{
    DSBCAPS_PRIMARYBUFFER = 0x1,
    DSBCAPS_LOCHARDWARE = 0x4,
    DSBCAPS_LOCSOFTWARE = 0x8,
    DSBCAPS_CTRL3D = 0x10,
    DSBCAPS_CTRLFREQUENCY = 0x20,
    DSBCAPS_CTRLPAN = 0x40,
    DSBCAPS_CTRLVOLUME = 0x80,
    DSBCAPS_GLOBALFOCUS = 0x8000,
    DSBCAPS_GETCURRENTPOSITION2 = 0x10000,
    DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000,
    DSBPLAY_LOOPING = 0x1,
    DSBSTATUS_PLAYING = 0x1,
    DSSPEAKER_STEREO = 4,
    DSSCL_NORMAL = 1,
    DSSCL_PRIORITY = 2,
};

#pragma pack(push, 2)
struct DsWaveFormat
{
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(DsWaveFormat) == 18);

struct DsBufferDesc
{
    uint32_t dwSize; // 36, or 20 for the older descriptor
    uint32_t dwFlags;
    uint32_t dwBufferBytes;
    const DsWaveFormat* lpwfxFormat;
    uint8_t guid3DAlgorithm[16];
};

struct DsVector
{
    float x, y, z;
};

class IDsBuffer
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual int32_t GetCaps(uint32_t* flags, uint32_t* bytes) = 0;
    virtual int32_t GetFormat(DsWaveFormat* format) = 0;
    virtual int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual int32_t GetStatus(uint32_t* status) = 0;
    virtual int32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                         void** part2, uint32_t* bytes2, uint32_t flags) = 0;
    virtual int32_t Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
    virtual int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t Restore() = 0;
    virtual int32_t SetVolume(int32_t millibels) = 0;
    virtual int32_t SetPan(int32_t pan) = 0; // -10000 .. 10000
    virtual int32_t SetFrequency(uint32_t hz) = 0;
    // The 3-D buffer facet (DSBCAPS_CTRL3D buffers only).
    virtual int32_t Set3DPosition(float x, float y, float z) = 0;
    virtual int32_t Set3DMinMaxDistance(float minDistance, float maxDistance) = 0;

protected:
    ~IDsBuffer() = default;
};

class IDsListener
{
public:
    virtual uint32_t Release() = 0;
    virtual int32_t SetPosition(float x, float y, float z) = 0;
    virtual int32_t SetOrientation(const DsVector* forward, const DsVector* up) = 0;
    virtual int32_t SetRolloffFactor(float rolloff) = 0;
    virtual int32_t SetDistanceFactor(float metresPerUnit) = 0;
    virtual int32_t CommitDeferredSettings() = 0;

protected:
    ~IDsListener() = default;
};

class IDirectSound8
{
public:
    virtual uint32_t Release() = 0;
    virtual int32_t SetCooperativeLevel(void* window, uint32_t level) = 0;
    virtual int32_t GetSpeakerConfig(uint32_t* config) = 0;
    virtual int32_t SetSpeakerConfig(uint32_t config) = 0;
    virtual int32_t CreateSoundBuffer(const DsBufferDesc* desc, IDsBuffer** buffer) = 0;
    virtual int32_t DuplicateSoundBuffer(IDsBuffer* original, IDsBuffer** duplicate) = 0;
    // The listener of the 3-D primary buffer.
    virtual int32_t GetListener(IDsListener** listener) = 0;
    virtual int32_t SetPrimaryFormat(const DsWaveFormat* format) = 0;

protected:
    ~IDirectSound8() = default;
};

int32_t DirectSoundCreate8(IDirectSound8** device);

// The call log of this process, and the test seam that renders the mix through an openal-soft
// loopback device (the kit's own seams, for the device the layer owns).
std::vector<std::string> DsCallLogForTests();
void DsClearCallLogForTests();
KitSystem* DsKitSystemForTests();
