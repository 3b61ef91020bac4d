// The DirectSound device: every device buffer is a secondary buffer of the DirectSound-shaped
// layer (Platform/DSound); 3-D sounds go through the primary buffer's listener and the buffers'
// 3-D facet. The layer offers no property sets, so no EAX level is found and the environment
// operations do nothing.
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndQuality.h"

#include "Platform/DSound/DSound.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <cstdio>
#include <cstring>

namespace
{

// Implements the sound device interface on DirectSound buffers, from the choice of hardware or
// software mixing to volume, pan, pitch and 3-D distance. Init has to succeed before buffers can
// be made: it creates the DirectSound object, the primary buffer and, where possible, a listener,
// and a null m_listener turns 3-D handling off. A buffer then goes from CreateSound or
// DuplicateBuffer through PlaySound and the steering calls to ReleaseBuffer. Creation and release
// share a count of hardware buffers, which DuplicateBuffer checks before it tries for another. One
// particular driver error sets a failure flag that stays until ClearFailed.
constexpr uint32_t kBaseFlags = 0x8080;
constexpr uint32_t kMaxHardwareBuffers = 256;
constexpr int32_t kMissingDriver = (int32_t)0x88780078;

// {C241333F-1C1B-11D2-94F5-00C04FC28ACA}: no virtualisation, in its in-memory byte order.
const uint8_t s_dsNoVirtualisation[16] = {0x3F, 0x33, 0x41, 0xC2, 0x1B, 0x1C, 0xD2, 0x11,
                                          0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA};

bool s_dsDescriptionLogged;

// Copies byte for byte, so both structs need the same field layout; the static_assert catches a
// difference in size but not in field order.
DsWaveFormat IFormat(const WAVEFORMATEX* f)
{
    DsWaveFormat d;
    static_assert(sizeof(d) == sizeof(*f));
    memcpy(&d, f, sizeof(d));
    return d;
}

class DsDevice final : public CSoundDevice
{
public:
    int AddRefBuffer(SndBuffer buffer) override
    {
        ASSERT_TEXT(buffer, "dsb");
        return (int)((IDsBuffer*)buffer)->AddRef();
    }

    SndBuffer CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                          const void* data) override
    {
        if (!m_ds)
            return nullptr;
        DsBufferDesc desc{};
        desc.dwSize = m_descSize;
        desc.dwFlags = kBaseFlags;
        bool hardware = false;
        // Only a streaming buffer under mix mode 0 asks for hardware here; other sounds are
        // created in software, and DuplicateBuffer may later make a hardware copy of them.
        // GETCURRENTPOSITION2 asks for the more accurate play cursor, which matters for a ring
        // that is filled while it plays.
        if (flags & SND_FLAG_STREAMING)
        {
            desc.dwFlags |= DSBCAPS_GETCURRENTPOSITION2;
            hardware = SndGetMixMode() == 0;
            desc.dwFlags |= hardware ? DSBCAPS_LOCHARDWARE : DSBCAPS_LOCSOFTWARE;
        }
        else
            desc.dwFlags |= DSBCAPS_LOCSOFTWARE;
        // DirectSound refuses SetFrequency and SetPan on a buffer created without the matching
        // control flag, so the flags given here decide what can be changed later.
        if (flags & SND_FLAG_PITCH)
            desc.dwFlags |= DSBCAPS_CTRLFREQUENCY;
        // DirectSound does not allow 3-D and pan control on one buffer, so pan is considered only
        // when the sound is not made 3-D. Without a listener a 3-D sound becomes a plain buffer.
        bool is3d = (flags & SND_FLAG_3D) && m_listener;
        if (is3d)
            desc.dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
        else if (flags & SND_FLAG_PAN)
            desc.dwFlags |= DSBCAPS_CTRLPAN;
        if (is3d && !hardware && SndGetQualityLevel() <= 2)
            memcpy(desc.guid3DAlgorithm, s_dsNoVirtualisation, 16);
        desc.dwBufferBytes = bytes;
        DsWaveFormat f = IFormat(format);
        desc.lpwfxFormat = &f;
        IDsBuffer* buffer = nullptr;
        int32_t hr = m_ds->CreateSoundBuffer(&desc, &buffer);
        if (hr != DS_OK)
        {
            Failed(hr);
            LogMsg(LOG_ERROR, "DsDevice::CreateSound() failed %#x", (unsigned)hr);
            return nullptr;
        }
        // With null data the buffer is returned unfilled, and the caller has to write it through
        // Lock before playing it.
        if (data)
        {
            void *p1, *p2;
            uint32_t b1, b2;
            hr = buffer->Lock(0, bytes, &p1, &b1, &p2, &b2, 0);
            if (hr != DS_OK)
            {
                LogMsg(LOG_ERROR, "DsDev::CreateSound() lock failed %#x", (unsigned)hr);
                buffer->Release();
                return nullptr;
            }
            memcpy(p1, data, b1);
            if (p2)
                memcpy(p2, (const uint8_t*)data + b1, b2);
            hr = buffer->Unlock(p1, b1, p2, b2);
            if (hr != DS_OK)
                LogMsg(LOG_DEBUG, "DsDev::CreateSound() unlock failed %#x", (unsigned)hr);
        }
        // Pairs with the decrement in ReleaseBuffer. Streaming buffers count towards m_maxHardware
        // but are not refused by it, as DuplicateBuffer alone tests that limit.
        if (desc.dwFlags & DSBCAPS_LOCHARDWARE)
            ++m_hardwareCount;
        return buffer;
    }

    void Shutdown() override
    {
        if (m_listener)
            m_listener->Release();
        if (m_primary)
            m_primary->Release();
        if (m_ds)
            m_ds->Release();
        m_listener = nullptr;
        m_primary = nullptr;
        m_ds = nullptr;
    }

    SndBuffer DuplicateBuffer(SndBuffer buffer) override
    {
        ASSERT_TEXT(buffer, "old_dsb");
        IDsBuffer* old = (IDsBuffer*)buffer;
        uint32_t flags = 0, bytes = 0;
        old->GetCaps(&flags, &bytes);
        int mixMode = SndGetMixMode();
        // Mix mode 2 rules hardware out, mode 1 allows it for 3-D buffers alone, and any mode
        // stops at m_maxHardware. In mode 1 with 10 of 256 in use, a 3-D buffer tries hardware
        // while a panned one goes straight to DuplicateSoundBuffer.
        bool tryHardware = !(mixMode == 2 || (mixMode == 1 && !(flags & DSBCAPS_CTRL3D)) ||
                             m_hardwareCount >= m_maxHardware);
        if (tryHardware)
        {
            DsWaveFormat f;
            old->GetFormat(&f);
            DsBufferDesc desc{
                m_descSize, (flags & ~DSBCAPS_LOCSOFTWARE) | DSBCAPS_LOCHARDWARE, bytes, &f, {}};
            // The hardware copy is a new buffer, so the PCM has to be copied across. If it cannot
            // be created, control falls through to the mix mode test below without a log entry.
            IDsBuffer* copy = nullptr;
            if (m_ds->CreateSoundBuffer(&desc, &copy) == DS_OK)
            {
                void *n1, *n2, *o1, *o2;
                uint32_t nb1, nb2, ob1, ob2;
                int32_t hr = copy->Lock(0, bytes, &n1, &nb1, &n2, &nb2, 0);
                if (hr == DS_OK && (hr = old->Lock(0, bytes, &o1, &ob1, &o2, &ob2, 0)) == DS_OK)
                {
                    // Both locks start at 0 and span the buffer, so one part each is expected;
                    // taking the smaller length keeps the copy inside both.
                    memcpy(n1, o1, ob1 < nb1 ? ob1 : nb1);
                    if ((hr = old->Unlock(o1, ob1, o2, ob2)) != DS_OK)
                        LogMsg(LOG_ERROR, "DsUnlock failed %#x", (unsigned)hr);
                    if ((hr = copy->Unlock(n1, nb1, n2, nb2)) != DS_OK)
                        LogMsg(LOG_ERROR, "DsUnlock failed %#x", (unsigned)hr);
                    ++m_hardwareCount;
                    return copy;
                }
                LogMsg(LOG_ERROR, "DsDev::DsLock() failed %#x", (unsigned)hr);
                copy->Release();
            }
        }
        // Mode 0 has no software fallback: when the hardware is full or refuses, the caller gets
        // null.
        if (mixMode == 0)
            return nullptr;
        IDsBuffer* dup = nullptr;
        int32_t hr = m_ds->DuplicateSoundBuffer(old, &dup);
        if (hr != DS_OK)
        {
            Failed(hr);
            return nullptr;
        }
        return dup;
    }

    int HasFailed() override { return m_failed; }
    int GetHardwareBufferCount() override { return (int)m_hardwareCount; }
    const char* GetDeviceName() override { return m_name; }
    int GetEaxLevel() override { return m_eaxDetected; }
    int Get2DChannelCount() override { return m_voices2d; }
    int Get3DChannelCount() override { return m_voices3d; }

    bool GetPlayPosition(SndBuffer buffer, uint32_t* position) override
    {
        uint32_t write = 0;
        return ((IDsBuffer*)buffer)->GetCurrentPosition(position, &write) == DS_OK;
    }

    int GetSpeakerMode() override { return m_speakerMode; }
    const char* GetVendorName() override { return m_vendor; }

    int Init() override
    {
        m_hardwareCount = 0;
        if (!SndGetWindow())
            return 0;
        if (DirectSoundCreate8(&m_ds) != DS_OK || !m_ds)
        {
            m_ds = nullptr;
            return 0;
        }
        m_descSize = 36;
        uint32_t speakers = 0;
        m_ds->GetSpeakerConfig(&speakers);
        // The low byte holds the speaker code and higher bits the stereo geometry, hence the mask.
        // Code 6 becomes 3, SND_SPEAKERS_5_1; a code not listed is reported as stereo.
        switch (speakers & 0xFF)
        {
            case 3:
                m_speakerMode = 1;
                break;
            case 5:
                m_speakerMode = 2;
                break;
            case 6:
                m_speakerMode = 3;
                break;
            case 7:
                m_speakerMode = 4;
                break;
            default:
                m_speakerMode = 0;
                break;
        }
        // Comes after the mode was read, so GetSpeakerMode still reports the system's own setup
        // when stereo is forced.
        if (m_forceStereo)
            m_ds->SetSpeakerConfig(DSSPEAKER_STEREO);
        // Setting the primary format further down needs the priority level; with the normal level
        // as fallback, the format is left alone.
        bool priority = m_ds->SetCooperativeLevel(SndGetWindow(), DSSCL_PRIORITY) == DS_OK;
        if (!priority)
            m_ds->SetCooperativeLevel(SndGetWindow(), DSSCL_NORMAL);
        DsBufferDesc primary{m_descSize, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr, {}};
        if (m_ds->CreateSoundBuffer(&primary, &m_primary) != DS_OK)
        {
            primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
            if (m_ds->CreateSoundBuffer(&primary, &m_primary) != DS_OK)
            {
                Shutdown();
                return 0;
            }
        }
        else if (m_ds->GetListener(&m_listener) == DS_OK && m_listener)
        {
            // World units are inches and DirectSound works in metres, so 100 units become 2.54 m.
            // The rolloff comes from m_globals, so a Set3DGlobals call made before Init takes
            // effect here.
            m_listener->SetDistanceFactor(0.0254f);
            m_listener->SetRolloffFactor(m_globals.rolloff);
        }
        if (priority)
        {
            DsWaveFormat f{1, 2, 44100, 176400, 4, 16, 0};
            m_ds->SetPrimaryFormat(&f);
        }
        // A looping primary buffer keeps the mixer running while nothing plays, which avoids
        // stopping and restarting it between sounds.
        m_primary->Play(0, 0, DSBPLAY_LOOPING);
        m_voices3d = MeasureVoices(true);
        m_voices2d = MeasureVoices(false);
        // No property sets in this layer: no probe buffer, no EAX.
        m_eaxDetected = 0;
        m_eaxInUse = 0;
        if (!s_dsDescriptionLogged)
        {
            s_dsDescriptionLogged = true;
            char text[256];
            snprintf(text, sizeof(text),
                     "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count "
                     "= %i\r\n",
                     m_voices3d, m_voices2d, "None", 1);
            ErrLogSection("DirectSound Device Info", text);
        }
        return 1;
    }

    bool Lock(SndBuffer buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
              void** part2, uint32_t* bytes2) override
    {
        IDsBuffer* b = (IDsBuffer*)buffer;
        int32_t hr = b->Lock(offset, bytes, part1, bytes1, part2, bytes2, 0);
        // A lost buffer must be restored before it can be locked. Restore brings back the memory
        // but not the PCM, so the old contents cannot be relied on.
        if (hr == DSERR_BUFFERLOST)
        {
            b->Restore();
            hr = b->Lock(offset, bytes, part1, bytes1, part2, bytes2, 0);
        }
        return hr == DS_OK;
    }

    int PlaySound(const SndPlayInfo* info, const WAVEFORMATEX* format, SndBuffer buffer) override
    {
        IDsBuffer* b = (IDsBuffer*)buffer;
        SetVolume(buffer, info->deviceVolume);
        if (info->flags & SND_FLAG_PAN)
            b->SetPan((int32_t)(info->pan * 10000.0f));
        if (info->flags & SND_FLAG_PITCH)
            b->SetFrequency((uint32_t)((float)format->nSamplesPerSec * info->pitch));
        if (!m_failed && (info->flags & SND_FLAG_3D) && m_listener)
        {
            // With the default globals the scale is 600, which gives a minimum distance of 600 x
            // 0.15 = 90 inches and a maximum of 600 x 15 = 9000.
            float scale = m_globals.ScaleOf(info);
            b->Set3DMinMaxDistance(scale * m_globals.minFactor, scale * m_globals.maxFactor);
            b->Set3DPosition(info->position.x, info->position.y, info->position.z);
        }
        bool looping =
            (info->flags & (SND_FLAG_STREAMING | SND_FLAG_LOOP_TIME | SND_FLAG_LOOPING)) != 0;
        int32_t hr = b->Play(0, 0, looping ? (uint32_t)DSBPLAY_LOOPING : 0u);
        Failed(hr);
        return (int)hr;
    }

    bool IsPlaying(SndBuffer buffer) override
    {
        // Stays 0 when GetStatus fails, so an error reads as not playing.
        uint32_t status = 0;
        Failed(((IDsBuffer*)buffer)->GetStatus(&status));
        return (status & DSBSTATUS_PLAYING) != 0;
    }

    int ReleaseBuffer(SndBuffer buffer) override
    {
        IDsBuffer* b = (IDsBuffer*)buffer;
        uint32_t flags = 0;
        // The caps are read first because Release may destroy the buffer. The test for a nonzero
        // count keeps it from wrapping when a hardware buffer outlives the reset in Init; a
        // wrapped count would look like a full card to DuplicateBuffer.
        b->GetCaps(&flags, nullptr);
        uint32_t left = b->Release();
        if ((flags & DSBCAPS_LOCHARDWARE) && !left && m_hardwareCount)
            --m_hardwareCount;
        return (int)left;
    }

    void SetEaxLimit(int level) override { m_eaxLimit = level; }
    void SetMaxHardwareBuffers(int count) override { m_maxHardware = (uint32_t)count; }
    void SetForceStereo(int flag) override { m_forceStereo = flag; }

    // The rolloff reaches the listener at once. The factors and the default scale are read at the
    // next PlaySound, so sounds already playing keep their distances.
    void Set3DGlobals(float rolloff, float minFactor, float maxFactor, float defaultScale) override
    {
        m_globals.rolloff = rolloff;
        m_globals.minFactor = minFactor;
        m_globals.maxFactor = maxFactor;
        m_globals.defaultScale = defaultScale;
        if (m_listener)
            m_listener->SetRolloffFactor(rolloff);
    }

    void ClearFailed() override { m_failed = 0; }
    // Play without the looping flag on a buffer that is already playing ends its looping and
    // leaves the play position alone.
    void PlayToEnd(SndBuffer buffer) override { ((IDsBuffer*)buffer)->Play(0, 0, 0); }
    void UpdateDevice() override {}
    void SetFrequency(SndBuffer buffer, uint32_t hz) override
    {
        ((IDsBuffer*)buffer)->SetFrequency(hz);
    }

    void UpdateListener(const Vec3* position, const Vec3* forward) override
    {
        if (!m_listener)
            return;
        m_listener->SetPosition(position->x, position->y, position->z);
        // The kit device passes the same up vector. Reversing it would swap left and right, so the
        // two have to change together.
        DsVector f{forward->x, forward->y, forward->z}, up{0, 0, -1};
        m_listener->SetOrientation(&f, &up);
        m_listener->CommitDeferredSettings();
    }

    void SetEnvironment(const SndEnvironmentRecord*) override {}
    void SetPan(SndBuffer buffer, float pan) override
    {
        ((IDsBuffer*)buffer)->SetPan((int32_t)(pan * 10000.0f));
    }

    void SetPosition(SndBuffer buffer, const Vec3* position) override
    {
        // Without a listener CreateSound gave the buffer no 3-D control, so there is no position
        // to set.
        if (m_listener)
            ((IDsBuffer*)buffer)->Set3DPosition(position->x, position->y, position->z);
    }

    void SetSourceEnvironment(SndBuffer, const SndSourceEnvRecord*) override {}

    void SetVolume(SndBuffer buffer, int32_t millibels) override
    {
        ASSERT_TEXT(millibels <= 0, "volume <= DSBVOLUME_MAX");
        ((IDsBuffer*)buffer)->SetVolume(millibels < SND_MB_SILENT ? SND_MB_SILENT : millibels);
    }

    void Unlock(SndBuffer buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2,
                uint32_t) override
    {
        ((IDsBuffer*)buffer)->Unlock(part1, bytes1, part2, bytes2);
    }

private:
    // Other errors leave the flag as it is. While it is set, PlaySound also skips the 3-D
    // settings.
    void Failed(int32_t hr)
    {
        if (hr == kMissingDriver)
            m_failed = 1;
    }

    // Finds how many voices can exist at once by making 16-byte buffers and holding them until
    // creation fails or 256 exist, then releasing them. Init measures 3-D and 2-D in separate runs
    // with nothing held in between, so the two results may describe the same voices and should not
    // be added up. The probes do not touch m_hardwareCount.
    int MeasureVoices(bool check3D)
    {
        DsWaveFormat f{1, 1, 44100, 88200, 2, 16, 0};
        IDsBuffer* made[kMaxHardwareBuffers];
        int count = 0;
        while (count < (int)kMaxHardwareBuffers)
        {
            DsBufferDesc desc{
                m_descSize, 0x100A4u | (check3D ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN), 16, &f, {}};
            if (m_ds->CreateSoundBuffer(&desc, &made[count]) != DS_OK)
                break;
            ++count;
        }
        for (int i = 0; i < count; ++i)
            made[i]->Release();
        return count;
    }

    IDirectSound8* m_ds = nullptr;
    IDsBuffer* m_primary = nullptr;
    IDsListener* m_listener = nullptr;
    uint32_t m_descSize = 36;
    int m_failed = 0;
    uint32_t m_hardwareCount = 0;
    uint32_t m_maxHardware = kMaxHardwareBuffers;
    int m_eaxLimit = 5;
    int m_eaxDetected = 0;
    int m_eaxInUse = 0;
    int m_forceStereo = 0;
    int m_voices2d = 0;
    int m_voices3d = 0;
    int m_speakerMode = 0;
    char m_name[48] = "Unknown Device";
    char m_vendor[48] = "Unknown Vendor";
    Snd3DGlobals m_globals;
};

DsDevice s_sndDsDevice;

} // namespace

CSoundDevice* SndDsDevice()
{
    return &s_sndDsDevice;
}
