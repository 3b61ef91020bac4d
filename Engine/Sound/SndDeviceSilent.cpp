// The two devices without a back end: `NullDevice` (sound off, every operation inert) and
// `MuteDevice` (buffers without data whose play cursors follow the clock, so that the layer's
// voice and end-of-sound logic runs as with real output).
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndClock.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <atomic>
#include <cstring>

namespace
{

// What both devices report, and the settings both ignore: no hardware, nothing placed or mixed.
class CNoOutputDevice : public CSoundDevice
{
public:
    int HasFailed() override { return 0; }
    int GetHardwareBufferCount() override { return 0; }
    const char* GetDeviceName() override { return "Unknown Device"; }
    int GetEaxLevel() override { return 0; }
    int Get2DChannelCount() override { return 0; }
    int Get3DChannelCount() override { return 0; }
    int GetSpeakerMode() override { return SND_SPEAKERS_STEREO; }
    const char* GetVendorName() override { return "Unknown Vendor"; }
    void SetEaxLimit(int) override {}
    void SetMaxHardwareBuffers(int) override {}
    void SetForceStereo(int) override {}
    void Set3DGlobals(float, float, float, float) override {}
    void ClearFailed() override {}
    void SetFrequency(SndBuffer, uint32_t) override {}
    void SetEnvironment(const SndEnvironmentRecord*) override {}
    void SetPan(SndBuffer, float) override {}
    void SetPosition(SndBuffer, const Vec3*) override {}
    void SetSourceEnvironment(SndBuffer, const SndSourceEnvRecord*) override {}
    void SetVolume(SndBuffer, int32_t) override {}
};

// Hands out no buffers at all: CreateSound and DuplicateBuffer return null, and Lock and
// GetPlayPosition return false without writing their outputs, so callers must test the result
// before using them.
class CNullDevice final : public CNoOutputDevice
{
public:
    int AddRefBuffer(SndBuffer) override { return 0; }
    SndBuffer CreateSound(uint32_t, const WAVEFORMATEX*, uint32_t, const void*) override
    {
        return nullptr;
    }
    void Shutdown() override {}
    SndBuffer DuplicateBuffer(SndBuffer) override { return nullptr; }
    bool GetPlayPosition(SndBuffer, uint32_t*) override { return false; }
    int Init() override { return 0; }
    bool Lock(SndBuffer, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override
    {
        return false;
    }
    int PlaySound(const SndPlayInfo*, const WAVEFORMATEX*, SndBuffer) override { return 0; }
    bool IsPlaying(SndBuffer) override { return false; }
    int ReleaseBuffer(SndBuffer) override { return 0; }
    void PlayToEnd(SndBuffer) override {}
    void UpdateDevice() override {}
    void UpdateListener(const Vec3*, const Vec3*) override {}
    void Unlock(SndBuffer, void*, uint32_t, void*, uint32_t, uint32_t) override {}
};

// First size of the scratch block that Lock hands out; it grows on demand and never shrinks until
// Init or Shutdown.
constexpr uint32_t kMuteScratchStart = 4410000;
constexpr uint32_t kMuteScratchSlack = 4096;

// The object behind a mute SndBuffer: no samples, just what is needed to work out a play position
// from the clock. Handles are cast straight to this type, so only buffers created by this device
// may be passed back to it.
struct MuteSound
{
    int refs;
    MuteSound* prev;
    MuteSound* next;
    WAVEFORMATEX format;
    uint32_t flags;
    uint32_t playing;
    uint32_t looping;
    uint32_t size;
    uint32_t cursor;
    uint32_t lastTime; // clock reading the cursor was last advanced to
    uint32_t carry;    // byte fraction carried between advances, in 1/1000 bytes
};

// Keeps its sounds in a doubly linked list, so that AdvanceAll can move every cursor, and lends
// one scratch block to whoever locks a buffer. Queries advance the sound they ask about first, so
// a position or playing state is current even between device updates.
class CMuteDevice final : public CNoOutputDevice
{
public:
    int AddRefBuffer(SndBuffer buffer) override { return ++((MuteSound*)buffer)->refs; }
    // The sample data is ignored and the format is copied. Zeroed memory leaves the sound stopped
    // at cursor 0 with one reference; it moves only after PlaySound.
    SndBuffer CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                          const void*) override
    {
        MuteSound* s = (MuteSound*)ALLOCZERO(sizeof(MuteSound));
        s->refs = 1;
        s->format = *format;
        s->flags = flags;
        // Streaming buffers wrap as looping ones do, because their data is refilled while they
        // play; PlayToEnd clears this when the current pass is to be the last.
        s->looping = (flags & (SND_FLAG_STREAMING | SND_FLAG_LOOP_TIME | SND_FLAG_LOOPING)) != 0;
        s->size = bytes;
        s->prev = m_tail;
        if (m_tail)
            m_tail->next = s;
        else
            m_head = s;
        m_tail = s;
        return s;
    }
    // Only the scratch block goes here. Sounds live until their own last ReleaseBuffer.
    void Shutdown() override
    {
        FREE(m_scratch);
        m_scratch = nullptr;
        m_scratchBytes = 0;
        m_locked = false;
    }
    // The duplicate is the same object with one more reference, so cursor, playing state and loop
    // flag are shared, and each duplicate needs its own ReleaseBuffer.
    SndBuffer DuplicateBuffer(SndBuffer buffer) override
    {
        AddRefBuffer(buffer);
        return buffer;
    }
    bool GetPlayPosition(SndBuffer buffer, uint32_t* position) override
    {
        MuteSound* s = (MuteSound*)buffer;
        Advance(s, SndNow());
        *position = s->cursor;
        return true;
    }
    int Init() override
    {
        // Freeing first keeps a second Init from leaking the earlier block.
        FREE(m_scratch);
        m_scratch = (uint8_t*)ALLOC(kMuteScratchStart);
        m_scratchBytes = kMuteScratchStart;
        m_locked = false;
        return 1;
    }
    bool Lock(SndBuffer, uint32_t, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
              uint32_t* bytes2) override
    {
        // All buffers share the one scratch block, so a second Lock before Unlock would hand the
        // same memory to two writers.
        ASSERT_TEXT(!m_locked, "!s_bufferLocked");
        m_locked = true;
        // The block is kept larger than the request: 4410000 bytes no longer fit the first block
        // and give one of 4414096. Old contents are not carried over, as nothing reads what was
        // written. After Shutdown the size is 0, so even an empty request allocates.
        if (bytes >= m_scratchBytes)
        {
            FREE(m_scratch);
            m_scratchBytes = bytes + kMuteScratchSlack;
            m_scratch = (uint8_t*)ALLOC(m_scratchBytes);
        }
        *part1 = m_scratch;
        *bytes1 = bytes;
        // The whole range fits in the first part, so there is never a wrapped second one; callers
        // may pass null for the second pair but not for the first.
        if (part2)
            *part2 = nullptr;
        if (bytes2)
            *bytes2 = 0;
        return true;
    }
    int PlaySound(const SndPlayInfo*, const WAVEFORMATEX*, SndBuffer buffer) override
    {
        MuteSound* s = (MuteSound*)buffer;
        // Playing always restarts from the beginning, also for a sound already running. The byte
        // fraction must go too, or it would leak into the new pass.
        s->cursor = 0;
        s->carry = 0;
        s->playing = 1;
        s->lastTime = SndNow();
        return 0;
    }
    bool IsPlaying(SndBuffer buffer) override
    {
        MuteSound* s = (MuteSound*)buffer;
        Advance(s, SndNow());
        return s->playing != 0;
    }
    int ReleaseBuffer(SndBuffer buffer) override
    {
        MuteSound* s = (MuteSound*)buffer;
        // The caller must drop its handle when this returns 0, since the sound has then been
        // unlinked and freed. A missing neighbour means the sound was at that end of the list, so
        // the head or tail is moved instead.
        int left = --s->refs;
        if (left == 0)
        {
            (s->prev ? s->prev->next : m_head) = s->next;
            (s->next ? s->next->prev : m_tail) = s->prev;
            FREE(s);
        }
        return left;
    }
    void PlayToEnd(SndBuffer buffer) override { ((MuteSound*)buffer)->looping = 0; }
    void UpdateDevice() override { AdvanceAll(); }
    // Advancing here as well as in UpdateDevice does not count time twice, because the second call
    // sees only what has passed since the first.
    void UpdateListener(const Vec3*, const Vec3*) override { AdvanceAll(); }
    void Unlock(SndBuffer, void*, uint32_t, void*, uint32_t, uint32_t) override
    {
        ASSERT_TEXT(m_locked, "s_bufferLocked");
        m_locked = false;
    }

    uint32_t ScratchBytes() const { return m_scratchBytes; }

private:
    // Cursors follow the real time elapsed since each sound's last advance, whenever it is
    // asked for, so sounds last as long as their data.
    void Advance(MuteSound* s, uint32_t now)
    {
        if (!s->playing)
            return;
        // Unsigned subtraction gives the right difference when the clock wraps past zero; a
        // reading not later than the last one changes nothing.
        uint32_t elapsed = now - s->lastTime;
        if ((int32_t)elapsed <= 0)
            return;
        s->lastTime = now;
        // Works in thousandths of a byte so that short steps lose nothing. At 176400 bytes per
        // second, 7 ms make 1234800: 1234 bytes with 800 carried; the next 7 ms make 1235600: 1235
        // bytes with 600 carried. A 32-bit product would overflow after about 24 seconds at that
        // rate.
        uint64_t milli = (uint64_t)elapsed * s->format.nAvgBytesPerSec + s->carry;
        uint64_t bytes = milli / 1000;
        s->carry = (uint32_t)(milli % 1000);
        uint64_t cursor = s->cursor + bytes;
        if (cursor >= s->size)
        {
            // The size test guards the modulus: an empty looping sound stops instead of dividing
            // by zero.
            if (s->looping && s->size)
                cursor %= s->size;
            else
            {
                // A finished sound rests on its last byte, 3999 for a size of 4000, so the
                // reported position stays inside the buffer.
                s->playing = 0;
                cursor = s->size ? s->size - 1 : 0;
            }
        }
        s->cursor = (uint32_t)cursor;
    }
    void AdvanceAll()
    {
        // One reading for the whole list brings all sounds to the same instant.
        uint32_t now = SndNow();
        for (MuteSound* s = m_head; s; s = s->next)
            Advance(s, now);
    }

    MuteSound* m_head = nullptr;
    MuteSound* m_tail = nullptr;
    uint8_t* m_scratch = nullptr;
    uint32_t m_scratchBytes = 0;
    bool m_locked = false;
};

CNullDevice s_sndNullDevice;
CMuteDevice s_sndMuteDevice;

} // namespace

CSoundDevice* SndNullDevice()
{
    return &s_sndNullDevice;
}

CSoundDevice* SndMuteDevice()
{
    return &s_sndMuteDevice;
}

uint32_t SndMuteDeviceScratchBytesForTests()
{
    return s_sndMuteDevice.ScratchBytes();
}

namespace
{

// Starts at the null device, and SndSetDevice never stores null, so callers of SndGetDevice need
// no null check.
std::atomic<CSoundDevice*> s_sndDevice{&s_sndNullDevice};

} // namespace

CSoundDevice* SndGetDevice()
{
    return s_sndDevice.load();
}

// Null selects the null device. This only swaps the pointer: Init on the new device and Shutdown
// on the old one are left to the caller.
void SndSetDevice(CSoundDevice* device)
{
    s_sndDevice = device ? device : &s_sndNullDevice;
}
