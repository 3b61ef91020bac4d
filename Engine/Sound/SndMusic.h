// Music streams: one music file at a time, streamed by a decode task into a looping device ring.
// A queue keeps the streams: the head plays, later ones wait; starting a stream fades the current
// one out unless it carries SND_FLAG_MUSIC. When the head ends only the newest queued stream
// follows. A volume envelope can shape a stream's volume over time.
//
// Threads: main thread only. Failure: a file that cannot be opened is logged and its stream ends;
// empty data, a script file or a decode without buffer end it silently.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Engine/Sound/SndDevice.h"

#include <cstdint>

// Keys of a volume envelope: millibels at times in ms (times never decrease).
struct SndEnvelopeKey
{
    int32_t value;
    uint32_t time;
};

enum : uint32_t
{
    SND_MUSIC_FADE_MS = 1000,
    SND_MUSIC_MAX_FADE_MS = 3500,
    SND_MUSIC_ENVELOPE_STEP_MS = 50,
    SND_MUSIC_MAX_ENVELOPE_KEYS = 64,
    SND_FLAG_VOLUME_ENVELOPE = 0x80000,
    SND_FLAG_FILE_ONLY = 0x10000000,
};

// With `envelope` (count keys) and SND_FLAG_VOLUME_ENVELOPE in the info, the envelope drives the
// base volume. With sound off the handle never has a stream.
HMusic SndMusicPlay(const char16_t* name, const SndPlayInfo* info,
                    const SndEnvelopeKey* envelope = nullptr, uint32_t count = 0);
void SndMusicUpdate();
void SndMusicStopAll();
void SndMusicFadeOutAll(uint32_t ms);
void SndMusicDestroyAll();
int SndMusicIsAlive(HMusic handle);
void SndMusicSetVolume(HMusic handle, float volume);
void SndMusicOnTypeVolume(unsigned type);
int32_t SndMusicGetStateValue();
void SndMusicSetArea(int32_t value);
void SndMusicSetParams(int32_t first, int32_t second, int32_t third);
// The layer's key setter reports changes of the state and area keys here.
void SndMusicOnKeyChanged(const int32_t* state, const void* argument, const int32_t* area);

// Test seams: the queue length and the head's state (-1 without head) and device buffer.
uint32_t SndMusicQueueLengthForTests();
int SndMusicHeadStateForTests();
SndBuffer SndMusicHeadBufferForTests();
int32_t SndMusicHeadBaseVolumeForTests();
