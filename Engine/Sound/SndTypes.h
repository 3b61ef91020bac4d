// Value types shared by the sound layer and its devices: the sound flags, the parameter record of
// a sound request and the two environment records. Kept apart so that devices need no more.
#pragma once

#include "Base/Rtl/MathTypes.h"

#include <cstdint>

enum : uint32_t
{
    SND_NUM_TYPES = 5,
    SND_FLAG_TYPE_MASK = 0xF,
    SND_FLAG_LOOPING = 0x10,
    SND_FLAG_SINGLE = 0x20,
    SND_FLAG_NO_HANDLE = 0x40,
    SND_FLAG_BASE_VOLUME = 0x80,
    SND_FLAG_PAN = 0x100,
    SND_FLAG_PITCH = 0x200,
    SND_FLAG_3D = 0x400,
    SND_FLAG_DISTANCE_SCALE = 0x1000,
    SND_FLAG_LOOP_TIME = 0x4000,
    SND_FLAG_MUSIC = 0x8000,
    SND_FLAG_STREAMING = 0x40000000,
};

// Volumes are integer millibels from SND_MB_SILENT to SND_MB_FULL.
enum : int32_t
{
    SND_MB_SILENT = -10000,
    SND_MB_FULL = 0,
};

// The parameter record of a sound request (zero-filled before use).
struct SndPlayInfo
{
    uint32_t flags;
    int32_t baseVolume;   // mB, with SND_FLAG_BASE_VOLUME
    int32_t userVolume;   // mB
    int32_t deviceVolume; // mB: the last result of the volume rule
    float pan;            // -1 .. 1, with SND_FLAG_PAN
    float pitch;          // rate factor, with SND_FLAG_PITCH
    float distanceScale;  // with SND_FLAG_DISTANCE_SCALE
    uint32_t loopTime;    // ms, with SND_FLAG_LOOP_TIME
    Vec3 position;        // with SND_FLAG_3D
    uint32_t categoryId;
};

// The listener's reverb environment; mB fields are integers, the rest floats.
struct SndEnvironmentRecord
{
    int32_t roomEffect;
    int32_t roomEffectHF;
    int32_t roomEffectLF;
    float roomRolloffFactor;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float environmentDiffusion;
    float airAbsorptionHF;
};
static_assert(sizeof(SndEnvironmentRecord) == 92);

// A sound's source environment.
struct SndSourceEnvRecord
{
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float occlusionRoomRatio;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    int32_t exclusion;
    float exclusionLFRatio;
};
static_assert(sizeof(SndSourceEnvRecord) == 48);
