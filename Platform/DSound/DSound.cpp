// The DirectSound-shaped layer over the audio kit's mixer.
#include "Platform/DSound/DSound.h"

#include "Platform/AudioKit/AudioKit.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{

// Offers DirectSound-style device, buffer and listener objects and carries them out with the audio
// kit. DirectSoundCreate8 starts one kit, and the device hands it to the buffers and listeners it
// makes. A buffer fills its sound through Lock, takes a kit channel when played and pushes its
// stored settings to that channel; a listener holds its values until they are committed. Many
// calls also leave a line in a log that tests read, guarded by its own mutex. Buffers must be
// released before the device, whose Release destroys the kit they use.
std::mutex s_dsLogLock;
std::vector<std::string> s_dsLog;
// The kit of the device created last, kept for DsKitSystemForTests.
KitSystem* s_dsKit;

// Cuts text past 159 characters. The list grows until DsClearCallLogForTests empties it.
void ILog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ILog(const char* format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(s_dsLogLock);
    s_dsLog.push_back(text);
}

// Owns one KitSound and refers to a channel only after its first Play. Volume, pan, frequency and
// 3-D settings are kept here and sent by Apply, so they may be set before playing and outlive the
// channel.
class IDsBufferImp final : public IDsBuffer
{
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        uint32_t left = --m_refs;
        if (!left)
        {
            if (m_hasChannel)
                KitChannelStop(m_kit, m_channel);
            if (m_sound)
                KitSoundRelease(m_sound);
            delete this;
        }
        return left;
    }
    int32_t GetCaps(uint32_t* flags, uint32_t* bytes) override
    {
        if (flags)
            *flags = m_flags;
        if (bytes)
            *bytes = m_bytes;
        return DS_OK;
    }
    int32_t GetFormat(DsWaveFormat* format) override
    {
        *format = m_format;
        return DS_OK;
    }
    // The channel id goes stale when another sound takes the channel; the last known position is
    // returned then. A sound that ran out stands at its full length, which the modulo turns into
    // 0. Play and write cursors are reported as equal.
    int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) override
    {
        uint32_t pos = 0;
        if (m_hasChannel && KitChannelGetPosition(m_kit, m_channel, &pos) != KIT_OK)
            pos = m_lastPosition;
        if (m_bytes)
            pos %= m_bytes;
        m_lastPosition = pos;
        if (play)
            *play = pos;
        if (write)
            *write = pos;
        return DS_OK;
    }
    int32_t GetStatus(uint32_t* status) override
    {
        bool playing = false;
        if (m_hasChannel)
            KitChannelIsPlaying(m_kit, m_channel, &playing);
        *status = playing ? (uint32_t)DSBSTATUS_PLAYING : 0u;
        return DS_OK;
    }
    // The second part goes through locals because the caller may pass null for it. The primary
    // buffer has no sample memory, so locking it fails.
    int32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                 uint32_t* bytes2, uint32_t) override
    {
        ILog("Lock %u %u", offset, bytes);
        if (!m_sound)
            return DSERR_INVALIDPARAM;
        void* p2 = nullptr;
        uint32_t l2 = 0;
        if (KitSoundLock(m_sound, offset, bytes, part1, &p2, bytes1, &l2) != KIT_OK)
            return DSERR_INVALIDPARAM;
        if (part2)
            *part2 = p2;
        if (bytes2)
            *bytes2 = l2;
        return DS_OK;
    }
    int32_t Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override
    {
        ILog("Unlock %u %u", bytes1, bytes2);
        return m_sound ? (KitSoundUnlock(m_sound, part1, part2, bytes1, bytes2) == KIT_OK
                              ? DS_OK
                              : DSERR_GENERIC)
                       : DS_OK;
    }
    // A fresh channel starts paused, gets its settings and loop count, and only then runs, so no
    // mix uses the default volume. If the buffer is already playing, its position is kept and only
    // the loop count changes.
    int32_t Play(uint32_t, uint32_t, uint32_t flags) override
    {
        ILog("Play %u", flags);
        if (!m_sound)
            return DS_OK; // the primary buffer
        bool playing = false;
        if (!m_hasChannel || KitChannelIsPlaying(m_kit, m_channel, &playing) != KIT_OK || !playing)
        {
            if (KitSystemPlaySound(m_kit, KIT_CHANNEL_FREE, m_sound, true, &m_channel) != KIT_OK)
                return DSERR_GENERIC;
            m_hasChannel = true;
            Apply();
        }
        // CreateSoundBuffer makes sounds with KIT_LOOP_NORMAL, so this count alone decides: 0 ends
        // after one pass, -1 repeats for ever.
        KitChannelSetLoopCount(m_kit, m_channel, (flags & DSBPLAY_LOOPING) ? -1 : 0);
        KitChannelSetPaused(m_kit, m_channel, false);
        return DS_OK;
    }
    int32_t Stop() override
    {
        ILog("Stop");
        if (m_hasChannel)
            KitChannelStop(m_kit, m_channel);
        return DS_OK;
    }
    int32_t Restore() override { return DS_OK; }
    int32_t SetVolume(int32_t millibels) override
    {
        ILog("SetVolume %d", millibels);
        m_volume = millibels;
        Apply();
        return DS_OK;
    }
    int32_t SetPan(int32_t pan) override
    {
        ILog("SetPan %d", pan);
        m_pan = pan;
        Apply();
        return DS_OK;
    }
    int32_t SetFrequency(uint32_t hz) override
    {
        ILog("SetFrequency %u", hz);
        m_frequency = hz;
        Apply();
        return DS_OK;
    }
    int32_t Set3DPosition(float x, float y, float z) override
    {
        if (!(m_flags & DSBCAPS_CTRL3D))
            return DSERR_UNSUPPORTED;
        ILog("Set3DPosition %.1f %.1f %.1f", x, y, z);
        m_position = KitVector{x, y, z};
        Apply();
        return DS_OK;
    }
    int32_t Set3DMinMaxDistance(float minDistance, float maxDistance) override
    {
        if (!(m_flags & DSBCAPS_CTRL3D))
            return DSERR_UNSUPPORTED;
        ILog("Set3DMinMaxDistance %.1f %.1f", minDistance, maxDistance);
        m_min = minDistance;
        m_max = maxDistance;
        Apply();
        return DS_OK;
    }

    void Apply()
    {
        if (!m_hasChannel)
            return;
        // Volume is in hundredths of a decibel, from -10000 to 0: -2000 gives 10^-1, or 0.1, and 0
        // gives full volume. Pan of -10000 to 10000 becomes -1 to 1.
        int32_t mb = m_volume < -10000 ? -10000 : m_volume > 0 ? 0 : m_volume;
        KitChannelSetVolume(m_kit, m_channel, powf(10.0f, (float)mb / 2000.0f));
        KitChannelSetPan(m_kit, m_channel, (float)m_pan / 10000.0f);
        // Zero sends nothing, which leaves a new channel at the sound's own rate.
        if (m_frequency)
            KitChannelSetFrequency(m_kit, m_channel, (float)m_frequency);
        if (m_flags & DSBCAPS_CTRL3D)
        {
            KitVector v{0, 0, 0};
            KitChannelSet3DAttributes(m_kit, m_channel, &m_position, &v);
            KitChannelSet3DMinMaxDistance(m_kit, m_channel, m_min, m_max);
        }
    }

    uint32_t m_refs = 1;
    KitSystem* m_kit = nullptr;
    KitSound* m_sound = nullptr; // null for the primary buffer
    KitChannelId m_channel = 0;
    bool m_hasChannel = false;
    uint32_t m_flags = 0;
    uint32_t m_bytes = 0;
    uint32_t m_lastPosition = 0;
    DsWaveFormat m_format{};
    int32_t m_volume = 0;
    int32_t m_pan = 0;
    uint32_t m_frequency = 0;
    KitVector m_position{0, 0, 0};
    float m_min = 1.0f, m_max = 1e9f;
};

// The setters only store; CommitDeferredSettings sends the whole set, including values never set,
// which go out as the defaults below.
class IDsListenerImp final : public IDsListener
{
public:
    uint32_t Release() override
    {
        delete this;
        return 0;
    }
    int32_t SetPosition(float x, float y, float z) override
    {
        m_position = KitVector{x, y, z};
        return DS_OK;
    }
    int32_t SetOrientation(const DsVector* forward, const DsVector* up) override
    {
        m_forward = KitVector{forward->x, forward->y, forward->z};
        m_up = KitVector{up->x, up->y, up->z};
        return DS_OK;
    }
    int32_t SetRolloffFactor(float rolloff) override
    {
        m_rolloff = rolloff;
        return DS_OK;
    }
    int32_t SetDistanceFactor(float metresPerUnit) override
    {
        m_distanceFactor = metresPerUnit;
        return DS_OK;
    }
    int32_t CommitDeferredSettings() override
    {
        ILog("CommitDeferredSettings");
        KitVector v{0, 0, 0};
        KitSystemSet3DListenerAttributes(m_kit, 0, &m_position, &v, &m_forward, &m_up);
        KitSystemSet3DSettings(m_kit, 1.0f, m_distanceFactor, m_rolloff);
        return DS_OK;
    }

    KitSystem* m_kit = nullptr;
    KitVector m_position{0, 0, 0};
    KitVector m_forward{0, 0, 1};
    KitVector m_up{0, 1, 0};
    float m_rolloff = 1.0f;
    float m_distanceFactor = 1.0f;
};

class IDirectSoundImp final : public IDirectSound8
{
public:
    // Destroys the device at once, with no reference count, and stops the mixer thread through
    // KitSystemRelease. s_dsKit is cleared only if no later device has replaced it.
    uint32_t Release() override
    {
        ILog("Release device");
        KitSystemRelease(m_kit);
        if (s_dsKit == m_kit)
            s_dsKit = nullptr;
        delete this;
        return 0;
    }
    int32_t SetCooperativeLevel(void*, uint32_t level) override
    {
        ILog("SetCooperativeLevel %u", level);
        return DS_OK;
    }
    int32_t GetSpeakerConfig(uint32_t* config) override
    {
        *config = m_speakers;
        return DS_OK;
    }
    int32_t SetSpeakerConfig(uint32_t config) override
    {
        ILog("SetSpeakerConfig %u", config);
        m_speakers = config;
        return DS_OK;
    }
    // A primary buffer gets no sound, size or format, and the buffer's methods recognise it by its
    // null m_sound. On failure the half-built buffer is deleted and the caller's pointer stays
    // unwritten.
    int32_t CreateSoundBuffer(const DsBufferDesc* desc, IDsBuffer** buffer) override
    {
        ILog("CreateSoundBuffer %#x %u", desc ? desc->dwFlags : 0, desc ? desc->dwBufferBytes : 0);
        if (!desc || !buffer || (desc->dwSize != 36 && desc->dwSize != 20))
            return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_LOCHARDWARE)
            return DSERR_UNSUPPORTED; // everything is mixed in software
        IDsBufferImp* b = new IDsBufferImp;
        b->m_kit = m_kit;
        b->m_flags = desc->dwFlags;
        if (!(desc->dwFlags & DSBCAPS_PRIMARYBUFFER))
        {
            const DsWaveFormat* f = desc->lpwfxFormat;
            if (!f || (f->nChannels != 1 && f->nChannels != 2) ||
                (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || !desc->dwBufferBytes)
            {
                delete b;
                return DSERR_INVALIDPARAM;
            }
            b->m_format = *f;
            b->m_bytes = desc->dwBufferBytes;
            // Unsigned 8-bit samples rest at 0x80, signed 16-bit ones at 0. The kit copies this
            // block, so it need not outlive the call.
            std::vector<uint8_t> silence(desc->dwBufferBytes, f->wBitsPerSample == 8 ? 0x80 : 0);
            KitCreateSoundInfo info{};
            info.cbsize = sizeof(info);
            info.length = desc->dwBufferBytes;
            info.numchannels = f->nChannels;
            info.defaultfrequency = (int)f->nSamplesPerSec;
            info.format = f->wBitsPerSample == 8 ? KIT_FORMAT_PCM8 : KIT_FORMAT_PCM16;
            uint32_t mode =
                KIT_OPENMEMORY | KIT_OPENRAW | KIT_SOFTWARE | KIT_LOOP_NORMAL |
                ((desc->dwFlags & DSBCAPS_CTRL3D) ? KIT_3D | KIT_3D_WORLDRELATIVE : KIT_2D);
            if (KitSystemCreateSound(m_kit, silence.data(), mode, &info, &b->m_sound) != KIT_OK)
            {
                delete b;
                return DSERR_GENERIC;
            }
        }
        *buffer = b;
        return DS_OK;
    }
    // Builds a second buffer with its own copy of the samples, so later writes to one do not reach
    // the other. Volume, pan, frequency and 3-D settings start at their defaults. The inner
    // create, lock and unlock calls appear in the log too.
    int32_t DuplicateSoundBuffer(IDsBuffer* original, IDsBuffer** duplicate) override
    {
        ILog("DuplicateSoundBuffer");
        IDsBufferImp* o = static_cast<IDsBufferImp*>(original);
        if (!o || !o->m_sound || !duplicate)
            return DSERR_INVALIDPARAM;
        DsBufferDesc desc{36, o->m_flags, o->m_bytes, &o->m_format, {}};
        IDsBuffer* copy = nullptr;
        int32_t hr = CreateSoundBuffer(&desc, &copy);
        if (hr != DS_OK)
            return hr;
        void *s1, *s2, *d1, *d2;
        uint32_t sb1, sb2, db1, db2;
        if (o->Lock(0, o->m_bytes, &s1, &sb1, &s2, &sb2, 0) == DS_OK &&
            copy->Lock(0, o->m_bytes, &d1, &db1, &d2, &db2, 0) == DS_OK)
        {
            // A lock from offset 0 over the full length does not wrap, so the first part holds all
            // the data and the second is null.
            memcpy(d1, s1, sb1);
            copy->Unlock(d1, db1, d2, db2);
            o->Unlock(s1, sb1, s2, sb2);
        }
        *duplicate = copy;
        return DS_OK;
    }
    // Each call makes a separate listener with default values, which the caller must release; the
    // last one committed wins.
    int32_t GetListener(IDsListener** listener) override
    {
        IDsListenerImp* l = new IDsListenerImp;
        l->m_kit = m_kit;
        *listener = l;
        return DS_OK;
    }
    // Changes nothing in the mix, which stays 16-bit stereo at KIT_MIX_RATE. The format must not
    // be null.
    int32_t SetPrimaryFormat(const DsWaveFormat* format) override
    {
        ILog("SetPrimaryFormat %u %u %u", format->nChannels, format->nSamplesPerSec,
             format->wBitsPerSample);
        return DS_OK;
    }

    KitSystem* m_kit = nullptr;
    uint32_t m_speakers = DSSPEAKER_STEREO;
};

} // namespace

// The caller's pointer is written only on success; if the output cannot be opened, the new kit is
// released again before returning.
int32_t DirectSoundCreate8(IDirectSound8** device)
{
    ILog("DirectSoundCreate8");
    KitSystem* kit = nullptr;
    if (KitSystemCreate(&kit) != KIT_OK)
        return DSERR_NODRIVER;
    // Raises the limit of the free-channel search from the default 64 to all 128.
    KitSystemSetSoftwareChannels(kit, KIT_MAX_CHANNELS);
    if (KitSystemInit(kit, KIT_MAX_CHANNELS, 0, nullptr) != KIT_OK)
    {
        KitSystemRelease(kit);
        return DSERR_NODRIVER;
    }
    IDirectSoundImp* ds = new IDirectSoundImp;
    ds->m_kit = kit;
    s_dsKit = kit;
    *device = ds;
    return DS_OK;
}

// Returns a copy made under the lock, so calls logged afterwards do not change the caller's list.
std::vector<std::string> DsCallLogForTests()
{
    std::lock_guard<std::mutex> lock(s_dsLogLock);
    return s_dsLog;
}

void DsClearCallLogForTests()
{
    std::lock_guard<std::mutex> lock(s_dsLogLock);
    s_dsLog.clear();
}

KitSystem* DsKitSystemForTests()
{
    return s_dsKit;
}
