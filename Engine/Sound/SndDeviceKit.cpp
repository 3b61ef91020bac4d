// The audio-kit device: every sound is a kit sound made from raw PCM in memory and started on a
// free kit channel. One lock is held around every kit call, so the main thread and the decode
// thread may both call in.
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndQuality.h"

#include "Platform/AudioKit/AudioKit.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Plays sounds through the kit library, giving out reference-counted handles whose duplicates
// share one kit sound. CreateSound loads the PCM, or silence for a buffer to be filled later, and
// DuplicateBuffer adds a handle without copying it. A handle gets its channel in PlaySound; until
// then the calls that steer or query a channel do nothing or answer false. ReleaseBuffer stops the
// channel with the handle's last reference and frees the kit sound with its last handle. Init has
// to succeed before sounds are created, and s_system is null after a failed Init or a Shutdown.
constexpr uint32_t kZeroBufferBytes = 1411200;
constexpr uint32_t kCapsHardwareBuffers = 0x2;
constexpr int kKitChannels = 128;

CritSect s_kitLock = CRITSECT_STATIC_INIT;
KitSystem* s_system;
bool s_kitDescriptionLogged;

struct FModSoundData
{
    int refs;
    KitSound* sound;
};

// One buffer as the caller sees it, with its own channel, so duplicates can play at the same time
// and be steered apart. Its refs counts the callers' references, while data->refs counts handles:
// after a create and one duplicate, data->refs is 2 and refs is 1 in each handle.
struct FModSound
{
    int refs;
    FModSoundData* data;
    KitChannelId channel;
    // The channel number starts at 0, so this flag, not the number, tells whether there is a
    // channel. PlaySound sets it and nothing clears it, even when the sound has ended.
    bool hasChannel;

    KitSound* GetSound() const { return data ? data->sound : nullptr; }
};

// Calls that need a channel on a buffer never played (a streaming ring parked before its first
// play) do nothing; IsPlaying answers false.
inline bool IUnplayed()
{
    return false;
}

struct IKitScope
{
    IKitScope() { CritSectEnter(&s_kitLock); }
    ~IKitScope() { CritSectLeave(&s_kitLock); }
};

class FModDevice final : public CSoundDevice
{
public:
    int AddRefBuffer(SndBuffer buffer) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s, "fmodsound");
        IKitScope scope;
        return ++s->refs;
    }

    SndBuffer CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                          const void* data) override
    {
        ASSERT_TEXT(s_system, "s_system");
        IKitScope scope;
        if (!data)
        {
            // The scratch block has a fixed size, and a larger request would make the memset run
            // past its end. Its 1411200 bytes hold 8 seconds of 16-bit stereo at 44100 Hz.
            ASSERT_TEXT(kZeroBufferBytes >= bytes, "arrsize(buffer) >= bytes");
            // Allocated at first use and refilled for later silent buffers until Shutdown, so the
            // scheme depends on the kit sound taking its own copy. The lock keeps two threads from
            // filling it at once.
            if (!m_zero)
                m_zero = (uint8_t*)ALLOC(kZeroBufferBytes);
            // 8-bit silence is 128.
            memset(m_zero, format->wBitsPerSample == 8 ? 0x80 : 0, bytes);
            data = m_zero;
        }
        // KIT_OPENRAW means the data carries no header, so length, channels, rate and sample
        // format have to be given here. A depth other than 8 is taken as 16-bit.
        KitCreateSoundInfo info{};
        info.cbsize = 108;
        info.length = bytes;
        info.numchannels = format->nChannels;
        info.defaultfrequency = (int)format->nSamplesPerSec;
        info.format = format->wBitsPerSample == 8 ? KIT_FORMAT_PCM8 : KIT_FORMAT_PCM16;
        uint32_t mode = KIT_OPENMEMORY | KIT_OPENRAW | KIT_SOFTWARE;
        // The loop mode belongs to the kit sound and so applies to its duplicates too. PlaySound
        // sets an endless loop count for looping and streaming sounds but leaves
        // SND_FLAG_LOOP_TIME sounds with the kit's own count.
        mode |= (flags & (SND_FLAG_STREAMING | SND_FLAG_LOOP_TIME | SND_FLAG_LOOPING))
                    ? KIT_LOOP_NORMAL
                    : KIT_LOOP_OFF;
        // World-relative means that positions are world coordinates, not offsets from the
        // listener.
        mode |= (flags & SND_FLAG_3D) ? (KIT_3D | KIT_3D_WORLDRELATIVE) : KIT_2D;
        KitSound* sound = nullptr;
        if (KitSystemCreateSound(s_system, data, mode, &info, &sound) != KIT_OK)
            return nullptr;
        FModSoundData* d = new FModSoundData{1, sound};
        return new FModSound{1, d, 0, false};
    }

    void Shutdown() override
    {
        IKitScope scope;
        if (s_system)
            KitSystemRelease(s_system);
        s_system = nullptr;
        FREE(m_zero);
        m_zero = nullptr;
    }

    // The duplicate refers to the same kit sound, so PCM written through Lock on one handle
    // changes what the others play. It starts without a channel, whatever the original is doing.
    SndBuffer DuplicateBuffer(SndBuffer buffer) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s && s->GetSound(), "fmodsound && fmodsound->GetSound()");
        IKitScope scope;
        s->data->refs++;
        return new FModSound{1, s->data, 0, false};
    }

    int HasFailed() override { return 0; }
    int GetHardwareBufferCount() override { return 0; }
    const char* GetDeviceName() override { return m_name; }
    int GetEaxLevel() override { return m_reportedEax; }
    int Get2DChannelCount() override { return m_channels2d; }
    int Get3DChannelCount() override { return m_channels3d; }

    bool GetPlayPosition(SndBuffer buffer, uint32_t* position) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s, "fmodsound");
        IKitScope scope;
        if (!s->hasChannel)
            return false;
        return KitChannelGetPosition(s_system, s->channel, position) == KIT_OK;
    }

    int GetSpeakerMode() override { return m_speakerMode; }
    const char* GetVendorName() override { return m_vendor; }

    int Init() override
    {
        IKitScope scope;
        if (!SndGetWindow() || KitSystemCreate(&s_system) != KIT_OK)
            return Fail();
        snprintf(m_name, sizeof(m_name), "Unknown Device");
        snprintf(m_vendor, sizeof(m_vendor), "Unknown Vendor");
        int drivers = 0;
        KitSystemGetNumDrivers(s_system, &drivers);
        uint32_t primaryCaps = 0;
        int primaryMin = 0, primaryMax = 0, primaryMode = 2;
        int capsLevel = 0;
        // Looks for the real device behind the "Primary Sound Driver" entry, which is an alias for
        // the default output. The first other driver with the same caps, frequency range and mode
        // is taken for it; if none matches, the name stays "Unknown Device". The primary entry has
        // to come before its match, because the comparison uses the values saved from it.
        for (int i = 0; i < drivers; ++i)
        {
            char name[128] = {};
            uint32_t caps = 0;
            int minF = 0, maxF = 0, mode = 0;
            KitSystemGetDriverInfo(s_system, i, name, sizeof(name));
            KitSystemGetDriverCaps(s_system, i, &caps, &minF, &maxF, &mode);
            if (strcmp(name, "Primary Sound Driver") == 0)
            {
                primaryCaps = caps, primaryMin = minF, primaryMax = maxF, primaryMode = mode;
                continue;
            }
            if (caps == primaryCaps && minF == primaryMin && maxF == primaryMax &&
                mode == primaryMode)
            {
                snprintf(m_name, sizeof(m_name), "%.47s", name);
                // The highest of the three bits wins: caps 0x300 gives level 3, and with
                // m_eaxLimit at 2 the reported level is 2.
                capsLevel = (caps & 0x400) ? 4 : (caps & 0x200) ? 3 : (caps & 0x100) ? 2 : 0;
                m_reportedEax = capsLevel < m_eaxLimit ? capsLevel : m_eaxLimit;
                break;
            }
        }
        uint32_t caps = 0;
        int driverMode = 0;
        if (KitSystemSetSoftwareChannels(s_system, kKitChannels) != KIT_OK ||
            KitSystemGetDriverCaps(s_system, 0, &caps, nullptr, nullptr, &driverMode) != KIT_OK)
            return Fail();
        // The kit and the interface number speaker modes differently: kit mode 5 becomes 3,
        // SND_SPEAKERS_5_1, and a mode not listed is reported as stereo. Forcing stereo changes
        // what the kit mixes but not the mode reported.
        m_speakerMode = driverMode == 4 ? 2 : driverMode == 5 ? 3 : driverMode == 6 ? 4 : 0;
        KitSystemSetSpeakerMode(s_system, m_forceStereo ? 2 : driverMode);
        int count;
        // More buffers ride out longer stalls but add delay. Without this caps bit or the
        // fast-buffer key, quality 0 or 1 gets 8 x 1024 = 8192 samples, quality 2 gets 6144 and
        // higher levels get 4096.
        if (caps & kCapsHardwareBuffers)
            count = 10;
        else if (SndGetKeyValue(SND_KEY_KIT_FASTBUF))
            count = 4;
        else
        {
            uint32_t q = SndGetQualityLevel();
            count = q <= 1 ? 8 : q == 2 ? 6 : 4;
        }
        KitSystemSetDSPBufferSize(s_system, 1024, count);
        // Wins over the ASIO key, and replaces the buffer count chosen above with 10.
        if (SndGetKeyValue(SND_KEY_KIT_WINMM))
        {
            KitSystemSetOutput(s_system, KIT_OUTPUT_WINMM);
            KitSystemSetDSPBufferSize(s_system, 1024, 10);
        }
        else if (SndGetKeyValue(SND_KEY_KIT_ASIO))
            KitSystemSetOutput(s_system, KIT_OUTPUT_ASIO);
        int total = 0;
        if (KitSystemInit(s_system, kKitChannels, 0, nullptr) != KIT_OK ||
            KitSystemGetHardwareChannels(s_system, &m_channels2d, &m_channels3d, &total) != KIT_OK)
            return Fail();
        if (!s_kitDescriptionLogged)
        {
            s_kitDescriptionLogged = true;
            static const char* const eax[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4"};
            char text[256];
            snprintf(text, sizeof(text),
                     "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count "
                     "= %i\r\n",
                     m_channels3d, m_channels2d, eax[capsLevel], drivers);
            ErrLogSection("DirectSound Device Info", text);
        }
        return 1;
    }

    bool Lock(SndBuffer buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
              void** part2, uint32_t* bytes2) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s && s->GetSound(), "fmodsound && fmodsound->GetSound()");
        IKitScope scope;
        // The second part goes through locals because the caller may pass null for part2 and
        // bytes2.
        void* p2 = nullptr;
        uint32_t l2 = 0;
        if (KitSoundLock(s->GetSound(), offset, bytes, part1, &p2, bytes1, &l2) != KIT_OK)
            return false;
        if (part2)
            *part2 = p2;
        if (bytes2)
            *bytes2 = l2;
        return true;
    }

    int PlaySound(const SndPlayInfo* info, const WAVEFORMATEX* format, SndBuffer buffer) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s && s->GetSound(), "fmodsound && fmodsound->GetSound()");
        {
            IKitScope scope;
            KitChannelId channel = 0;
            // The channel starts paused, so that volume, loop count, pan, pitch and position are
            // in place before anything is heard; the last kit call of this method lets it run.
            if (KitSystemPlaySound(s_system, KIT_CHANNEL_FREE, s->GetSound(), true, &channel) !=
                KIT_OK)
                return 0;
            s->channel = channel;
            s->hasChannel = true;
        }
        // SetVolume ignores a handle without a channel and takes the lock itself, so it is called
        // after hasChannel is set and between the two locked blocks.
        SetVolume(buffer, info->deviceVolume);
        IKitScope scope;
        // A count of -1 loops without end, until PlayToEnd sets it to 0 and the sound stops after
        // its current pass.
        if (info->flags & (SND_FLAG_LOOPING | SND_FLAG_STREAMING))
            KitChannelSetLoopCount(s_system, s->channel, -1);
        if (info->flags & SND_FLAG_PAN)
            KitChannelSetPan(s_system, s->channel, info->pan);
        if (info->flags & SND_FLAG_PITCH)
            KitChannelSetFrequency(s_system, s->channel,
                                   (float)format->nSamplesPerSec * info->pitch);
        if (info->flags & SND_FLAG_3D)
        {
            // With the default factors, a sound with its own scale of 200 gets a minimum distance
            // of 200 x 0.15 = 30 inches and a maximum of 200 x 15 = 3000.
            float scale = m_globals.ScaleOf(info);
            KitChannelSet3DMinMaxDistance(s_system, s->channel, scale * m_globals.minFactor,
                                          scale * m_globals.maxFactor);
            KitVector p{info->position.x, info->position.y, info->position.z}, v{0, 0, 0};
            KitChannelSet3DAttributes(s_system, s->channel, &p, &v);
        }
        KitChannelSetPaused(s_system, s->channel, false);
        return 0;
    }

    bool IsPlaying(SndBuffer buffer) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s, "fmodsound");
        if (!s->hasChannel)
            return IUnplayed();
        IKitScope scope;
        bool playing = false;
        // A kit error counts as not playing, which also covers a channel number the kit no longer
        // accepts.
        if (KitChannelIsPlaying(s_system, s->channel, &playing) != KIT_OK)
            return false;
        return playing;
    }

    int ReleaseBuffer(SndBuffer buffer) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s, "fmodsound");
        IKitScope scope;
        int left = --s->refs;
        if (left == 0)
        {
            // The channel plays from the kit sound's data, so it is stopped before that sound can
            // be released. With a duplicate still alive, data->refs drops from 2 to 1 and the kit
            // sound stays.
            if (s->hasChannel)
                KitChannelStop(s_system, s->channel);
            if (--s->data->refs == 0)
            {
                KitSoundRelease(s->data->sound);
                delete s->data;
            }
            delete s;
        }
        return left;
    }

    // This limit and the stereo flag are read in Init, so a later change waits for the next Init.
    void SetEaxLimit(int level) override { m_eaxLimit = level; }
    void SetMaxHardwareBuffers(int) override {}
    void SetForceStereo(int flag) override { m_forceStereo = flag; }

    void Set3DGlobals(float rolloff, float minFactor, float maxFactor, float defaultScale) override
    {
        m_globals.rolloff = rolloff;
        m_globals.minFactor = minFactor;
        m_globals.maxFactor = maxFactor;
        m_globals.defaultScale = defaultScale;
        // The rolloff and unit scale reach the kit here and not in Init, so a call made before
        // Init merely stores the values for PlaySound to read. 0.0254 is one inch, the world unit,
        // in metres.
        IKitScope scope;
        if (s_system)
            KitSystemSet3DSettings(s_system, 1.0f, 0.0254f, rolloff);
    }

    void ClearFailed() override {}

    void PlayToEnd(SndBuffer buffer) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s, "fmodsound");
        if (!s->hasChannel)
            return;
        IKitScope scope;
        KitChannelSetLoopCount(s_system, s->channel, 0);
    }

    void UpdateDevice() override
    {
        IKitScope scope;
        if (s_system)
            KitSystemUpdate(s_system);
    }

    void SetFrequency(SndBuffer buffer, uint32_t hz) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s, "fmodsound");
        if (!s->hasChannel)
            return;
        IKitScope scope;
        KitChannelSetFrequency(s_system, s->channel, (float)hz);
    }

    void UpdateListener(const Vec3* position, const Vec3* forward) override
    {
        IKitScope scope;
        if (!s_system)
            return;
        KitVector p{position->x, position->y, position->z}, v{0, 0, 0},
            f{forward->x, forward->y, forward->z}, u{0, 0, -1};
        KitSystemSet3DListenerAttributes(s_system, 0, &p, &v, &f, &u);
    }

    void SetEnvironment(const SndEnvironmentRecord*) override {}

    void SetPan(SndBuffer buffer, float pan) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s, "fmodsound");
        if (!s->hasChannel)
            return;
        IKitScope scope;
        KitChannelSetPan(s_system, s->channel, pan);
    }

    void SetPosition(SndBuffer buffer, const Vec3* position) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s, "fmodsound");
        if (!s->hasChannel)
            return;
        IKitScope scope;
        KitVector p{position->x, position->y, position->z}, v{0, 0, 0};
        KitChannelSet3DAttributes(s_system, s->channel, &p, &v);
    }

    void SetSourceEnvironment(SndBuffer, const SndSourceEnvRecord*) override {}

    void SetVolume(SndBuffer buffer, int32_t millibels) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s, "fmodsound");
        if (!s->hasChannel)
            return;
        millibels = millibels < SND_MB_SILENT ? SND_MB_SILENT : millibels > 0 ? 0 : millibels;
        IKitScope scope;
        // Kit volume is linear, and 2000 millibels make a factor of ten: 0 gives 1.0, -600 about
        // 0.5 and -2000 gives 0.1.
        KitChannelSetVolume(s_system, s->channel, powf(10.0f, (float)millibels / 2000.0f));
    }

    void Unlock(SndBuffer buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2,
                uint32_t) override
    {
        FModSound* s = (FModSound*)buffer;
        ASSERT_TEXT(s && s->GetSound(), "fmodsound && fmodsound->GetSound()");
        IKitScope scope;
        // The kit takes both pointers and then both lengths, whereas the interface pairs each
        // pointer with its length.
        KitSoundUnlock(s->GetSound(), part1, part2, bytes1, bytes2);
    }

private:
    // Releases a half-started system and clears s_system, so that later calls which test it see no
    // kit. Runs with the lock held by Init and supplies its result of 0.
    int Fail()
    {
        LogMsg(LOG_ERROR, "Unable to initialize FMod.");
        if (s_system)
            KitSystemRelease(s_system);
        s_system = nullptr;
        return 0;
    }

    Snd3DGlobals m_globals;
    int m_eaxLimit = 3;
    int m_forceStereo = 0;
    char m_name[48] = "Unknown Device";
    char m_vendor[48] = "Unknown Vendor";
    int m_reportedEax = 0;
    int m_speakerMode = 0;
    int m_channels2d = 0;
    int m_channels3d = 0;
    uint8_t* m_zero = nullptr;
};

FModDevice s_sndKitDevice;

} // namespace

CSoundDevice* SndKitDevice()
{
    return &s_sndKitDevice;
}

void SndKitRenderForTests(int16_t* stereo, unsigned frames)
{
    // A stereo frame is two samples, so the array needs room for 2 x frames values. Init must have
    // succeeded first, as s_system is passed on as it stands.
    KitRenderForTests(s_system, stereo, frames);
}
