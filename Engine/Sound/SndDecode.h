// The decode thread "DsDecodeThread" and its tasks: decoding whole MP3 samples into device
// buffers, streaming long MP3 files into looping device rings, and fading stopped buffers out.
//
// The main thread creates tasks, polls their results through `HDecodeTask` handles and reaps
// finished tasks in `SndDecodeUpdate`; the decode thread runs every task's steps. One critical
// section guards the task lists only; tasks are destroyed only on the main thread.
//
// Failure: a sample that decodes to nothing, or a stream that cannot start, yields a null buffer
// from `SndDecodeGetResult`; decoder errors inside a stream end its data (silence follows); a
// cut file ends where it was cut, logged once with its name; trim counts beyond the decoded PCM
// are logged and clamped.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Engine/Sound/SndDevice.h"

#include <cstddef>
#include <cstdint>

class SndFilter;
struct HandleRec;

enum : uint32_t
{
    SND_STREAM_MIN_BYTES = 0x40001, // compressed samples from this size on are streamed
    SND_AMP_HEADER_BYTES = 11,
    SND_STREAM_RING_CHUNKS = 152,
    SND_STREAM_GAP_BYTES = 32,
    SND_DECODE_REAP_MS = 166,
};

using SndDecodeCallback = void* (*)(void* param);

// Runs the decoder start-up and starts the thread; 1.
int SndDecodeThreadStart();
// Stops the thread and destroys every task (callbacks are not called).
void SndDecodeThreadStop();

// `dataHandle` (may be null) is duplicated and held with the data until the task ends; the data
// must stay valid that long. With SND_FLAG_STREAMING a stream task, else a sample decode. `name`
// (may be null) is the file's, for the log: a file cut inside a frame keeps the frames before
// the cut and is logged once by name.
HDecodeTask SndDecodeCreate(HandleRec* dataHandle, const void* data, size_t bytes, uint32_t flags,
                            SndFilter* filter, const char16_t* name);
// 0 while the result is not ready; 1 when it is (buffer with one reference for the caller, or
// null) or when the task is gone. Closes and clears the handle unless it is a running stream.
// A stream task over an open stream of the adaptive-music library (SndArtistry.h).
HDecodeTask SndDecodeCreateArtistry(uint32_t stream);
int SndDecodeGetResult(HDecodeTask* handle, SndBuffer* buffer, uint32_t* bytes,
                       WAVEFORMATEX* format);
void* SndDecodeSetCallback(HDecodeTask handle, SndDecodeCallback callback, void* param);
// Fades the buffer to silence over `ms` and releases it (takes its own reference).
void SndDecodeFadeOut(SndBuffer buffer, uint32_t ms, int32_t volumeOffset);
int SndDecodeShouldStream(const void* data, size_t bytes, uint32_t flags);
// Main thread, each sound update: frees finished tasks (at most every 166 ms).
void SndDecodeUpdate();
// Tasks alive (queued, running or finished and not yet reaped).
uint32_t SndDecodeTaskCount();
// Sample decode tasks alive (the cache keeps this below `SndGetDecodeLimit`).
uint32_t SndDecodeSamplesInFlight();

// Test seams: wake the thread for a pass, count completed passes, hold the thread between passes.
void SndDecodeWakeForTests();
uint32_t SndDecodePassCountForTests();
void SndDecodeHoldForTests(bool hold);
