// A sound device for tests that keeps every buffer in memory and records what the layer does:
// buffer contents, every byte a stream writes in order, volumes, plays, releases. Play positions
// are set by the test. Safe to call from the decode thread and the test thread at once.
#pragma once

#include "Engine/Sound/SndDevice.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// What the device knows about one buffer. The SndBuffer handle given to callers is a pointer to
// this record, so a test can cast it back and look at the fields.
struct RecordedBuffer
{
    // The creator holds the first reference.
    int refs = 1;
    uint32_t flags = 0;
    WAVEFORMATEX format{};
    std::vector<uint8_t> data;
    std::vector<uint8_t> streamed; // every byte written through Lock/Unlock, in order
    // Set by PlaySound and cleared by no device method, so a buffer counts as playing from its
    // first play on.
    bool playing = false;
    bool playedToEnd = false;
    uint32_t playPos = 0;
    int32_t volume = 0;
    unsigned plays = 0;
    uint32_t playFlags = 0; // the info flags of the last PlaySound
    float playPan = 0;
    bool locked = false;
    uint32_t lockOffset = 0;
    // The direct source of a copy, even if that is itself a copy; null for a buffer from
    // CreateSound.
    RecordedBuffer* duplicateOf = nullptr;
};

class RecordingDevice final : public CSoundDevice
{
public:
    // Public so that a test can hold it while it reads fields the decode thread may be changing.
    // It is not recursive: calling a locking device method while holding it would deadlock.
    std::mutex mutex;
    std::vector<RecordedBuffer*> buffers; // every buffer ever made, freed ones included
    unsigned releasedToZero = 0;
    unsigned inits = 0;

    // Records are freed here and not at their last release, so a test can still check the counters
    // and contents of a released buffer as long as the device lives.
    ~RecordingDevice()
    {
        for (RecordedBuffer* b : buffers)
            delete b;
    }
    RecordedBuffer* Rec(SndBuffer b) { return (RecordedBuffer*)b; }

    int AddRefBuffer(SndBuffer b) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ++Rec(b)->refs;
    }
    SndBuffer CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                          const void* data) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        RecordedBuffer* b = new RecordedBuffer;
        b->flags = flags;
        b->format = *format;
        // Starts as silence, which is what remains when no initial data is given.
        b->data.assign(bytes, 0);
        if (data)
            memcpy(b->data.data(), data, bytes);
        buffers.push_back(b);
        return b;
    }
    void Shutdown() override {}
    SndBuffer DuplicateBuffer(SndBuffer b) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copies the sample bytes too, so later writes to one buffer don't show in the other. The
        // recorded history, volume and play position come along as well; only the reference count
        // starts afresh, because the new handle has a single owner.
        RecordedBuffer* copy = new RecordedBuffer(*Rec(b));
        copy->refs = 1;
        copy->duplicateOf = Rec(b);
        buffers.push_back(copy);
        return copy;
    }
    int HasFailed() override { return 0; }
    int GetHardwareBufferCount() override { return 0; }
    const char* GetDeviceName() override { return "Recording"; }
    int GetEaxLevel() override { return 0; }
    int Get2DChannelCount() override { return 32; }
    int Get3DChannelCount() override { return 32; }
    bool GetPlayPosition(SndBuffer b, uint32_t* position) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        *position = Rec(b)->playPos;
        return true;
    }
    int GetSpeakerMode() override { return 0; }
    const char* GetVendorName() override { return "Tests"; }
    int Init() override
    {
        ++inits;
        return 1;
    }
    // Hands out a range of the buffer treated as a ring, in two parts when it passes the end. With
    // 1000 bytes, offset 900 and length 300, part 1 is the 100 bytes at 900 and part 2 the 200
    // bytes at the start.
    bool Lock(SndBuffer b, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
              void** part2, uint32_t* bytes2) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        RecordedBuffer* r = Rec(b);
        // One lock at a time per buffer. A range may wrap once but not exceed the whole buffer,
        // and an empty buffer fails for every offset. On refusal the outputs are left untouched.
        if (r->locked || offset >= r->data.size() || bytes > r->data.size())
            return false;
        r->locked = true;
        r->lockOffset = offset;
        uint32_t first = (uint32_t)r->data.size() - offset;
        *part1 = r->data.data() + offset;
        *bytes1 = bytes < first ? bytes : first;
        if (part2)
            *part2 = bytes > first ? r->data.data() : nullptr;
        if (bytes2)
            *bytes2 = bytes > first ? bytes - first : 0;
        return true;
    }
    int PlaySound(const SndPlayInfo* info, const WAVEFORMATEX*, SndBuffer b) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        Rec(b)->playing = true;
        Rec(b)->plays++;
        // Shares the field with SetVolume, so it shows whichever call came last.
        Rec(b)->volume = info->deviceVolume;
        Rec(b)->playFlags = info->flags;
        Rec(b)->playPan = info->pan;
        return 0;
    }
    bool IsPlaying(SndBuffer b) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return Rec(b)->playing;
    }
    int ReleaseBuffer(SndBuffer b) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns the references left; reaching zero is only counted, and the record stays in the
        // list.
        int left = --Rec(b)->refs;
        if (left == 0)
            releasedToZero++;
        return left;
    }
    void SetEaxLimit(int) override {}
    void SetMaxHardwareBuffers(int) override {}
    void SetForceStereo(int) override {}
    void Set3DGlobals(float, float, float, float) override {}
    void ClearFailed() override {}
    void PlayToEnd(SndBuffer b) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        Rec(b)->playedToEnd = true;
    }
    void UpdateDevice() override {}
    void SetFrequency(SndBuffer, uint32_t) override {}
    void UpdateListener(const Vec3*, const Vec3*) override {}
    void SetEnvironment(const SndEnvironmentRecord*) override {}
    void SetPan(SndBuffer, float) override {}
    void SetPosition(SndBuffer, const Vec3*) override {}
    void SetSourceEnvironment(SndBuffer, const SndSourceEnvRecord*) override {}
    void SetVolume(SndBuffer b, int32_t mb) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        Rec(b)->volume = mb;
    }
    // The parts point straight into the buffer, so the data is already in place and only the
    // history has to be extended. The written count runs across both parts: 300 written with a
    // first part of 100 appends 100 bytes from part 1, then 200 from part 2.
    void Unlock(SndBuffer b, void* part1, uint32_t bytes1, void* part2, uint32_t,
                uint32_t written) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        RecordedBuffer* r = Rec(b);
        r->locked = false;
        uint32_t first = written < bytes1 ? written : bytes1;
        r->streamed.insert(r->streamed.end(), (uint8_t*)part1, (uint8_t*)part1 + first);
        if (written > bytes1)
            r->streamed.insert(r->streamed.end(), (uint8_t*)part2,
                               (uint8_t*)part2 + (written - bytes1));
    }

    // Stands in for playback moving on; the position is stored as given, without wrapping it to
    // the buffer size.
    void SetPlayPos(SndBuffer b, uint32_t pos)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Rec(b)->playPos = pos;
    }
};
