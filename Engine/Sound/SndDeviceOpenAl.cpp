// The OpenAL device over openal-soft: one-shot sounds are AL buffers played by AL sources,
// streaming sounds a ring in memory fed to their source as a queue of pooled AL buffers. The
// listener's reverb goes to an EAX reverb effect of the EFX extension on effect slot 0, each
// source's environment to its direct filter and its send to that slot.
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndOpenAlLoad.h"
#include "Platform/AudioKit/AudioKit.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// The kind decides which pointer of a CSource is set: staticBuffer for BUFFER_TYPE_STATIC, stream
// for BUFFER_TYPE_STREAMING. Code that follows one of them must test m_bufferType first.
enum : int
{
    BUFFER_TYPE_STATIC = 0,
    BUFFER_TYPE_STREAMING = 1,
};

// Reported by both channel count getters. It is not a cap: EnsureSource asks AL for sources until
// AL itself refuses.
constexpr int kAlChannels = 28;

// Sample rate of the loopback device; 0 means that the real default output is opened. Init reads
// it, so a change has no effect on a device that is already open.
unsigned s_alLoopbackRate;

// alGetError hands out the recorded error and clears it, so an error left behind by an unchecked
// call is reported at the next AL_CHECK, with that later path and line. This is why several places
// call alGetError just to empty it.
void IAlCheck(const char* path, int line)
{
    ALenum result = alGetError();
    if (result != AL_NO_ERROR)
    {
        static char s_text[64];
        snprintf(s_text, sizeof(s_text), "result != AL_NO_ERROR, result = 0x%04x",
                 (unsigned)result);
        ErrAssertFail(s_text, path, line);
    }
}
#define AL_CHECK() IAlCheck(__FILE__, __LINE__)

// Millibels are hundredths of a decibel, and 20 dB is a factor of ten in amplitude. So 0 gives
// 1.0, -600 (-6 dB) gives about 0.5 and -2000 gives 0.1.
float IMbToGain(int32_t mb)
{
    return powf(10.0f, (float)mb / 100.0f / 20.0f);
}

class COpenALDevice;

// Sample data shared by a sound and its duplicates. refs counts the CSource objects that point
// here, not the references held on those objects, and the last Destroy deletes the AL buffer.
struct CStaticBuffer
{
    int refs;
    ALuint buffer;
};

struct CSource;

// State of one streaming sound. The feeder writes into the ring through Lock and Unlock, and
// Unlock copies the written bytes into pooled AL buffers, so AL does not read from the ring
// itself.
struct CStreamBuffer
{
    CSource* owner;
    // Ring size in bytes, also the modulus that turns the running play count into a ring position.
    // It may be 0.
    uint32_t m_bufferSize;
    ALenum format;
    uint32_t frequency;
    // Total bytes of the queue buffers already taken back from the source. It grows past the ring
    // size and is reduced to a ring position in GetPlayPosition.
    uint64_t bytesPlayed;
    uint8_t* m_buffer;
    // Start of the range now locked, null when there is none. It lets Lock refuse a second lock
    // and Unlock check that it gets the same pointer back.
    uint8_t* m_lock;
};

// The object behind an SndBuffer handle. The AL source is made on first need, so a sound that was
// created but not yet played or adjusted has hasSource false and a source name that means nothing.
struct CSource
{
    int refs;
    bool hasSource;
    ALuint source;
    int m_bufferType;
    CStaticBuffer* staticBuffer;
    CStreamBuffer* stream;
    // Set by PlaySound for sounds without SND_FLAG_3D. Their position is then taken relative to
    // the listener, and SetSourceEnvironment leaves them alone.
    bool relative;
    bool started; // played and not yet ended: a drained stream restarts when fed again
};

// A pool entry. m_owner is null while the entry is free; otherwise it names the stream whose data
// the AL buffer holds, even when that data has not been queued yet.
struct CQueueBuffer
{
    ALuint m_buffer;
    uint32_t bytes;
    CStreamBuffer* m_owner;
};

// EFX entry points, bound at Init.
struct IEfx
{
    LPALAUXILIARYEFFECTSLOTI alAuxiliaryEffectSloti;
    LPALDELETEAUXILIARYEFFECTSLOTS alDeleteAuxiliaryEffectSlots;
    LPALDELETEEFFECTS alDeleteEffects;
    LPALEFFECTF alEffectf;
    LPALEFFECTFV alEffectfv;
    LPALEFFECTI alEffecti;
    LPALGENAUXILIARYEFFECTSLOTS alGenAuxiliaryEffectSlots;
    LPALGENEFFECTS alGenEffects;
    LPALGENFILTERS alGenFilters;
    LPALDELETEFILTERS alDeleteFilters;
    LPALFILTERI alFilteri;
    LPALFILTERF alFilterf;
};

class COpenALDevice final : public CSoundDevice
{
public:
    // Shares the same object, with one source and one play state. DuplicateBuffer instead gives a
    // new object that can play the same samples independently.
    int AddRefBuffer(SndBuffer buffer) override { return ++((CSource*)buffer)->refs; }

    // The data pointer chooses the kind: with data, the samples are uploaded at once into a static
    // AL buffer; with null, an empty ring of the given size is made for Lock and Unlock to fill.
    // The new sound has one reference, and null is returned for a format or upload that fails.
    SndBuffer CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                          const void* data) override
    {
        (void)flags;
        if (format->nChannels != 1 && format->nChannels != 2)
        {
            LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() failed (unsupported channel count %d)",
                   format->nChannels);
            return nullptr;
        }
        if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16)
        {
            LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() failed (unsupported bitrate %d)",
                   format->wBitsPerSample);
            return nullptr;
        }
        ALenum alFormat =
            format->nChannels == 1
                ? (format->wBitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                : (format->wBitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
        CSource* src = (CSource*)ALLOCZERO(sizeof(CSource));
        src->refs = 1;
        if (data)
        {
            ALuint name = 0;
            alGenBuffers(1, &name);
            ALenum err = alGetError();
            if (err != AL_NO_ERROR)
            {
                LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() failed %#x", (unsigned)err);
                FREE(src);
                return nullptr;
            }
            alBufferData(name, alFormat, data, (ALsizei)bytes, (ALsizei)format->nSamplesPerSec);
            err = alGetError();
            if (err != AL_NO_ERROR)
            {
                LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() alBufferData failed %#x",
                       (unsigned)err);
                // The AL buffer exists by now, so this exit must delete it as well as the CSource.
                // The error is then cleared so that the next AL_CHECK does not report it.
                alDeleteBuffers(1, &name);
                alGetError();
                FREE(src);
                return nullptr;
            }
            CStaticBuffer* sb = (CStaticBuffer*)ALLOCZERO(sizeof(CStaticBuffer));
            sb->refs = 1;
            sb->buffer = name;
            src->m_bufferType = BUFFER_TYPE_STATIC;
            src->staticBuffer = sb;
        }
        else
        {
            CStreamBuffer* st = (CStreamBuffer*)ALLOCZERO(sizeof(CStreamBuffer));
            st->owner = src;
            st->m_bufferSize = bytes;
            st->format = alFormat;
            st->frequency = format->nSamplesPerSec;
            // A zero size still gets a one-byte block, so m_buffer has something to point at.
            // GetPlayPosition tests for the zero size before it divides by it.
            st->m_buffer = (uint8_t*)ALLOCZERO(bytes ? bytes : 1);
            src->m_bufferType = BUFFER_TYPE_STREAMING;
            src->stream = st;
        }
        ++m_liveCount;
        return src;
    }

    // Everything that belongs to the context goes first, while the context is still current; then
    // the context, then the device. All names and pointers are zeroed, so a second call finds
    // nothing to delete and a later Init starts with an empty pool and creates its effect and
    // filters anew.
    void Shutdown() override
    {
        for (uint32_t i = 0; i < m_poolCount; ++i)
            alDeleteBuffers(1, &m_pool[i].m_buffer);
        alGetError();
        FREE(m_pool);
        m_pool = nullptr;
        m_poolCount = m_poolCapacity = 0;
        // The EFX pointers are complete only when BindEfx succeeded, so they may be called only
        // under this flag.
        if (m_efxOn)
        {
            if (m_slot)
                m_efx.alDeleteAuxiliaryEffectSlots(1, &m_slot);
            if (m_effect)
                m_efx.alDeleteEffects(1, &m_effect);
            // Both filters are created in the same step, so the direct one stands for the pair.
            if (m_directFilter)
            {
                m_efx.alDeleteFilters(1, &m_directFilter);
                m_efx.alDeleteFilters(1, &m_sendFilter);
            }
            alGetError();
        }
        m_slot = m_effect = m_directFilter = m_sendFilter = 0;
        m_efxOn = false;
        if (m_context)
        {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(m_context);
        }
        if (m_device)
            alcCloseDevice(m_device);
        m_context = nullptr;
        m_device = nullptr;
    }

    // Makes a second sound over the same samples with its own source, so both can play at once at
    // different positions and volumes. Streams are refused because their ring and queue belong to
    // a single owner.
    SndBuffer DuplicateBuffer(SndBuffer buffer) override
    {
        CSource* orig = (CSource*)buffer;
        ASSERT_TEXT(orig->m_bufferType == BUFFER_TYPE_STATIC, "m_bufferType == BUFFER_TYPE_STATIC");
        CSource* src = (CSource*)ALLOCZERO(sizeof(CSource));
        src->refs = 1;
        src->m_bufferType = BUFFER_TYPE_STATIC;
        src->staticBuffer = orig->staticBuffer;
        src->staticBuffer->refs++;
        ++m_liveCount;
        return src;
    }

    int HasFailed() override { return 0; }
    // Counts live CSource objects, duplicates included, whether or not they hold an AL source yet.
    int GetHardwareBufferCount() override { return m_liveCount; }
    const char* GetDeviceName() override { return m_name; }
    int GetEaxLevel() override
    {
        if (!m_efxOn)
            return 0;
        // With EFX on, the level is at least 3: a limit of 5 reports 5, a limit of 2 reports 3. A
        // limit of 0 keeps Init from turning EFX on, so it reports 0 above.
        return m_eaxLimit > 3 ? m_eaxLimit : 3;
    }
    int Get2DChannelCount() override { return kAlChannels; }
    int Get3DChannelCount() override { return kAlChannels; }

    // For a static sound this is the byte offset in its buffer. For a stream it is the total
    // played modulo the ring size, which matches a place in the ring as long as the feeder writes
    // without gaps from offset 0. A sound without a source reports 0.
    bool GetPlayPosition(SndBuffer buffer, uint32_t* position) override
    {
        CSource* src = (CSource*)buffer;
        if (!src->hasSource)
        {
            *position = 0;
            return true;
        }
        // Finished queue buffers are given back first, so that a stream that ran dry (its
        // offset reads 0 once stopped) still reports how far it played.
        if (src->m_bufferType == BUFFER_TYPE_STREAMING)
            ReclaimProcessed(src);
        // For a queue, AL counts this offset from the start of the first buffer still queued. With
        // the finished ones removed, adding it to bytesPlayed counts no byte twice.
        ALint offset = 0;
        alGetSourcei(src->source, AL_BYTE_OFFSET, &offset);
        AL_CHECK();
        if (src->m_bufferType == BUFFER_TYPE_STREAMING)
        {
            CStreamBuffer* st = src->stream;
            if (!st->m_bufferSize)
            {
                *position = 0;
                return true;
            }
            // With a ring of 1000 bytes, 2400 bytes taken back and an offset of 100, the total is
            // 2500 and the position 500.
            uint64_t played = st->bytesPlayed + (uint64_t)offset;
            // A stream that played everything queued stands just behind its write position, so
            // the feeder sees the whole ring free (not none) and refills it.
            ALint queued = 0, state = 0;
            alGetSourcei(src->source, AL_BUFFERS_QUEUED, &queued);
            alGetSourcei(src->source, AL_SOURCE_STATE, &state);
            AL_CHECK();
            // Adding the size less one is the same as stepping back one byte modulo the ring. With
            // a ring of 1000 and 3000 bytes played, 3999 gives position 999, one byte behind the
            // write position 0.
            if (src->started && !queued && state != AL_PLAYING)
                played += st->m_bufferSize - 1;
            *position = (uint32_t)(played % st->m_bufferSize);
        }
        else
            *position = (uint32_t)offset;
        return true;
    }

    int GetSpeakerMode() override { return SND_SPEAKERS_STEREO; }
    const char* GetVendorName() override { return m_vendor; }

    // Returns 1 on success and 0 on failure. SetEaxLimit and the loopback rate must be set before
    // this call, since both are read here. On a failed context the device is closed and both
    // pointers are cleared, so Shutdown and Render then do nothing with them.
    int Init() override
    {
        // The library has to be loaded before the first AL or ALC call below.
        if (!SndOpenAlLibraryLoad())
        {
            LogMsg(LOG_ERROR, "OpenAL: failed to open default device");
            return 0;
        }
        KitQuietSystemLibraries();
        if (s_alLoopbackRate)
            m_device = alcLoopbackOpenDeviceSOFT(nullptr);
        else
            m_device = alcOpenDevice(nullptr);
        if (!m_device)
        {
            LogMsg(LOG_ERROR, "OpenAL: failed to open default device");
            return 0;
        }
        // A loopback device has no output of its own to take a format from, so it is given here:
        // 16-bit stereo, which must agree with the int16_t pairs that Render fills. HRTF is
        // switched off, so the mix is plain stereo panning. A real device gets no attributes and
        // picks its own.
        const ALCint loopbackAttrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                                        ALC_STEREO_SOFT,
                                        ALC_FORMAT_TYPE_SOFT,
                                        ALC_SHORT_SOFT,
                                        ALC_FREQUENCY,
                                        (ALCint)s_alLoopbackRate,
                                        ALC_HRTF_SOFT,
                                        ALC_FALSE,
                                        0};
        m_context = alcCreateContext(m_device, s_alLoopbackRate ? loopbackAttrs : nullptr);
        if (!m_context || !alcMakeContextCurrent(m_context))
        {
            LogMsg(LOG_ERROR, "OpenAL: failed to create and select a context");
            if (m_context)
                alcDestroyContext(m_context);
            alcCloseDevice(m_device);
            m_context = nullptr;
            m_device = nullptr;
            return 0;
        }
        m_efxOn = false;
        if (m_eaxLimit)
            m_efxOn = BindEfx();
        // Gain falls as reference / (reference + rolloff * (distance - reference)), with the
        // distance held between reference and maximum. With reference 2 and rolloff 1, a sound 10
        // units away plays at 2 / (2 + 8) = 0.2.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        const ALCchar* spec = alcGetString(m_device, ALC_DEVICE_SPECIFIER);
        const ALchar* vendor = alGetString(AL_VENDOR);
        snprintf(m_name, sizeof(m_name), "%s", spec ? spec : "");
        snprintf(m_vendor, sizeof(m_vendor), "%s", vendor ? vendor : "");
        // Drops any error left by the setup calls, so that the first AL_CHECK afterwards does not
        // report it.
        alGetError();
        return 1;
    }

    // Gives the caller direct access to the ring in one or two pieces. With a ring of 1000, offset
    // 800 and 500 bytes, part1 is 200 bytes at 800 and part2 is 300 bytes at the start. A stream
    // can have one lock at a time, and part2 and bytes2 may be null.
    bool Lock(SndBuffer buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
              void** part2, uint32_t* bytes2) override
    {
        CSource* src = (CSource*)buffer;
        ASSERT(src->m_bufferType == BUFFER_TYPE_STREAMING);
        CStreamBuffer* st = src->stream;
        ASSERT_TEXT(!st->m_lock, "!m_lock");
        ASSERT_TEXT(bytes <= st->m_bufferSize, "size <= m_bufferSize");
        ASSERT_TEXT(offset < st->m_bufferSize, "position < m_bufferSize");
        st->m_lock = st->m_buffer + offset;
        *part1 = st->m_lock;
        uint32_t first = st->m_bufferSize - offset;
        *bytes1 = bytes < first ? bytes : first;
        bool wraps = bytes > first;
        if (part2)
            *part2 = wraps ? st->m_buffer : nullptr;
        if (bytes2)
            *bytes2 = wraps ? bytes - first : 0;
        return true;
    }

    // Creates the source if needed, applies the settings of info and starts it. The settings are
    // made before alSourcePlay so that the first samples are already heard with them.
    int PlaySound(const SndPlayInfo* info, const WAVEFORMATEX*, SndBuffer buffer) override
    {
        CSource* src = (CSource*)buffer;
        if (!EnsureSource(src))
            return 0;
        SetVolume(buffer, info->deviceVolume);
        // Pan is expressed as a source position, so for a sound that also has SND_FLAG_3D the
        // position set further down replaces it.
        if (info->flags & SND_FLAG_PAN)
            SetPan(buffer, info->pan);
        if (info->flags & SND_FLAG_PITCH)
        {
            alSourcef(src->source, AL_PITCH, info->pitch);
            AL_CHECK();
        }
        if (info->flags & SND_FLAG_3D)
        {
            // A distance scale from a script file may be negative: AL takes no negative distance.
            float scale = m_globals.ScaleOf(info);
            // With a scale of 2, minFactor 1 and maxFactor 10 the distances are 2 and 20. A scale
            // of -2 gives 0 for both, and the maximum is never below the reference.
            float refDistance = fmaxf(0.0f, scale * m_globals.minFactor);
            float maxDistance = fmaxf(refDistance, scale * m_globals.maxFactor);
            alSourcei(src->source, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcef(src->source, AL_REFERENCE_DISTANCE, refDistance);
            alSourcef(src->source, AL_MAX_DISTANCE, maxDistance);
            alSourcef(src->source, AL_ROLLOFF_FACTOR, m_globals.rolloff);
            alSource3f(src->source, AL_POSITION, info->position.x, info->position.y,
                       info->position.z);
            AL_CHECK();
            src->relative = false;
        }
        else
        {
            alSourcei(src->source, AL_SOURCE_RELATIVE, AL_TRUE);
            AL_CHECK();
            src->relative = true;
        }
        // Streams are not looped by AL: a looping queue would never mark its buffers as processed,
        // so ReclaimProcessed would get none back. Their repetition is up to whoever feeds them.
        bool loop = src->m_bufferType != BUFFER_TYPE_STREAMING &&
                    (info->flags & (SND_FLAG_LOOPING | SND_FLAG_LOOP_TIME)) != 0;
        alSourcei(src->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        AL_CHECK();
        alSourcePlay(src->source);
        // Set even if a stream has nothing queued yet. The source then stops at once, but
        // IsPlaying still answers true and the next Unlock starts it.
        src->started = true;
        // AL_NO_ERROR is 0, so a nonzero value is the AL error code of the start.
        return (int)alGetError();
    }

    bool IsPlaying(SndBuffer buffer) override
    {
        CSource* src = (CSource*)buffer;
        if (!src->hasSource)
            return false;
        ALint state = 0;
        alGetSourcei(src->source, AL_SOURCE_STATE, &state);
        AL_CHECK();
        if (state == AL_PLAYING)
            return true;
        // A stream that ran dry but was not ended still counts as playing: it restarts when fed.
        return src->m_bufferType == BUFFER_TYPE_STREAMING && src->started;
    }

    // Returns the references left. At 0 the object has been freed and the handle must not be used
    // again.
    int ReleaseBuffer(SndBuffer buffer) override
    {
        CSource* src = (CSource*)buffer;
        if (src->refs == 1)
            --m_liveCount;
        int left = --src->refs;
        if (left == 0)
            Destroy(src);
        return left;
    }

    void SetEaxLimit(int level) override { m_eaxLimit = level; }
    void SetMaxHardwareBuffers(int) override {}
    void SetForceStereo(int) override {}
    // Stored for later: PlaySound reads these values when it starts a 3D sound, so sources already
    // playing keep the distances they were started with.
    void Set3DGlobals(float rolloff, float minFactor, float maxFactor, float defaultScale) override
    {
        m_globals.rolloff = rolloff;
        m_globals.minFactor = minFactor;
        m_globals.maxFactor = maxFactor;
        m_globals.defaultScale = defaultScale;
    }
    void ClearFailed() override {}

    // Stops the sound at once. started must be cleared, or a stream would still count as playing
    // and the next Unlock would start it again.
    void PlayToEnd(SndBuffer buffer) override
    {
        CSource* src = (CSource*)buffer;
        if (!EnsureSource(src))
            return;
        src->started = false;
        alSourceStop(src->source);
        AL_CHECK();
    }

    void UpdateDevice() override {}

    // Expressed as a pitch relative to the rate of the samples: 44100 Hz for a 22050 Hz sound
    // gives 2.0. It replaces a pitch set by PlaySound, and an unknown native rate of 0 leaves the
    // pitch as it is.
    void SetFrequency(SndBuffer buffer, uint32_t hz) override
    {
        CSource* src = (CSource*)buffer;
        if (!EnsureSource(src))
            return;
        ALint native = 0;
        if (src->m_bufferType == BUFFER_TYPE_STREAMING)
            native = (ALint)src->stream->frequency;
        else
        {
            alGetBufferi(src->staticBuffer->buffer, AL_FREQUENCY, &native);
            AL_CHECK();
        }
        if (native > 0)
        {
            alSourcef(src->source, AL_PITCH, (float)hz / (float)native);
            AL_CHECK();
        }
    }

    void UpdateListener(const Vec3* position, const Vec3* forward) override
    {
        alListener3f(AL_POSITION, position->x, position->y, position->z);
        // AL takes the forward vector followed by the up vector; up is fixed to the z axis.
        const ALfloat orientation[6] = {forward->x, forward->y, forward->z, 0.0f, 0.0f, 1.0f};
        alListenerfv(AL_ORIENTATION, orientation);
        AL_CHECK();
    }

    // Fills the single reverb effect from env and loads it into the slot. The effect and slot are
    // created on the first call, and until then SetSourceEnvironment has no slot to send to and
    // returns early.
    void SetEnvironment(const SndEnvironmentRecord* env) override
    {
        if (!m_efxOn)
            return;
        if (!m_effect)
        {
            m_efx.alGenEffects(1, &m_effect);
            m_efx.alEffecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
            m_efx.alGenAuxiliaryEffectSlots(1, &m_slot);
            AL_CHECK();
        }
        // AL rejects an effect value outside its range with an error, which AL_CHECK would turn
        // into an assertion. So values that come from the record are first forced into the range
        // of their property, apart from the two pan vectors, which are passed on unchanged.
        auto clampf = [](float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; };
        ALuint e = m_effect;
        m_efx.alEffectf(e, AL_EAXREVERB_DENSITY, 1.0f);
        m_efx.alEffectf(e, AL_EAXREVERB_DIFFUSION, clampf(env->environmentDiffusion, 0, 1));
        m_efx.alEffectf(e, AL_EAXREVERB_GAIN, clampf(IMbToGain(env->roomEffect), 0, 1));
        m_efx.alEffectf(e, AL_EAXREVERB_GAINHF, clampf(IMbToGain(env->roomEffectHF), 0, 1));
        m_efx.alEffectf(e, AL_EAXREVERB_GAINLF, clampf(IMbToGain(env->roomEffectLF), 0, 1));
        m_efx.alEffectf(e, AL_EAXREVERB_DECAY_TIME, clampf(env->decayTime, 0.1f, 20.0f));
        m_efx.alEffectf(e, AL_EAXREVERB_DECAY_HFRATIO, clampf(env->decayHFRatio, 0.1f, 2.0f));
        m_efx.alEffectf(e, AL_EAXREVERB_DECAY_LFRATIO, clampf(env->decayLFRatio, 0.1f, 2.0f));
        // Reflections may be louder than the source: the limit of 3.16 is about +10 dB, or 1000
        // millibels, and the 10.0 for late reverb is +20 dB.
        m_efx.alEffectf(e, AL_EAXREVERB_REFLECTIONS_GAIN,
                        clampf(IMbToGain(env->reflections), 0, 3.16f));
        m_efx.alEffectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, clampf(env->reflectionsDelay, 0, 0.3f));
        m_efx.alEffectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, env->reflectionsPan);
        m_efx.alEffectf(e, AL_EAXREVERB_LATE_REVERB_GAIN, clampf(IMbToGain(env->reverb), 0, 10.0f));
        m_efx.alEffectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, clampf(env->reverbDelay, 0, 0.1f));
        m_efx.alEffectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, env->reverbPan);
        m_efx.alEffectf(e, AL_EAXREVERB_ECHO_TIME, clampf(env->echoTime, 0.075f, 0.25f));
        m_efx.alEffectf(e, AL_EAXREVERB_ECHO_DEPTH, clampf(env->echoDepth, 0, 1));
        m_efx.alEffectf(e, AL_EAXREVERB_MODULATION_TIME, clampf(env->modulationTime, 0.04f, 4.0f));
        m_efx.alEffectf(e, AL_EAXREVERB_MODULATION_DEPTH, clampf(env->modulationDepth, 0, 1));
        // The allowed range is narrow. -5 millibels gives about 0.994 and passes; -200 gives about
        // 0.794 and is raised to 0.892.
        m_efx.alEffectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF,
                        clampf(IMbToGain((int32_t)env->airAbsorptionHF), 0.892f, 1.0f));
        m_efx.alEffectf(e, AL_EAXREVERB_HFREFERENCE, 5000.0f);
        m_efx.alEffectf(e, AL_EAXREVERB_LFREFERENCE, 250.0f);
        m_efx.alEffectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, clampf(env->roomRolloffFactor, 0, 10));
        // The slot keeps its own copy of the effect's settings, taken when the effect is attached.
        // Without attaching it again after each change, the new values would not be heard.
        m_efx.alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, (ALint)e);
        AL_CHECK();
    }

    // Places the source on a unit circle around the origin, up to 30 degrees to either side. Pan
    // -1 gives an angle of -0.524 and x = -0.5, pan 0 gives x = 0, pan 1 gives x = 0.5 and z =
    // 0.866. The distance stays 1 for pan values from -1 to 1.
    void SetPan(SndBuffer buffer, float pan) override
    {
        CSource* src = (CSource*)buffer;
        if (!EnsureSource(src))
            return;
        float u = pan * 0.5f + 0.5f;
        float angle = u * 1.0471976f - 0.5235988f;
        float s = sinf(angle);
        alSource3f(src->source, AL_POSITION, s, 0.0f, sqrtf(1.0f - s * s));
        AL_CHECK();
    }

    // The coordinates are in the world for a sound played with SND_FLAG_3D, and relative to the
    // listener for one played without it.
    void SetPosition(SndBuffer buffer, const Vec3* position) override
    {
        CSource* src = (CSource*)buffer;
        if (!EnsureSource(src))
            return;
        alSource3f(src->source, AL_POSITION, position->x, position->y, position->z);
        AL_CHECK();
    }

    // Needs EFX, an existing source that is not listener-relative, and the slot made by an earlier
    // SetEnvironment; otherwise it does nothing.
    void SetSourceEnvironment(SndBuffer buffer, const SndSourceEnvRecord* rec) override
    {
        CSource* src = (CSource*)buffer;
        if (!m_efxOn || !src->hasSource || src->relative || !m_slot)
            return;
        // Direct path: direct level, obstruction and occlusion; the send to the reverb slot: room
        // level and occlusion weighted by its room ratio.
        if (!m_directFilter)
        {
            m_efx.alGenFilters(1, &m_directFilter);
            m_efx.alGenFilters(1, &m_sendFilter);
            m_efx.alFilteri(m_directFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
            m_efx.alFilteri(m_sendFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
            AL_CHECK();
        }
        auto unit = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
        float direct = IMbToGain(rec->direct + rec->obstruction + rec->occlusion);
        float directHF = IMbToGain(rec->directHF);
        // Occlusion dampens the reverb send by its room ratio. With room -500, occlusion -2000 and
        // a ratio of 0.25 the sum is -1000 millibels, a gain of about 0.316.
        float room =
            IMbToGain(rec->room + (int32_t)((float)rec->occlusion * rec->occlusionRoomRatio));
        float roomHF = IMbToGain(rec->roomHF);
        m_efx.alFilterf(m_directFilter, AL_LOWPASS_GAIN, unit(direct));
        m_efx.alFilterf(m_directFilter, AL_LOWPASS_GAINHF, unit(directHF));
        m_efx.alFilterf(m_sendFilter, AL_LOWPASS_GAIN, unit(room));
        m_efx.alFilterf(m_sendFilter, AL_LOWPASS_GAINHF, unit(roomHF));
        // Attaching a filter copies its current settings into the source. That is why one pair of
        // filters can serve all sources, and why the gains must be set before these two calls.
        alSourcei(src->source, AL_DIRECT_FILTER, (ALint)m_directFilter);
        alSource3i(src->source, AL_AUXILIARY_SEND_FILTER, (ALint)m_slot, 0, (ALint)m_sendFilter);
        AL_CHECK();
    }

    void SetVolume(SndBuffer buffer, int32_t millibels) override
    {
        CSource* src = (CSource*)buffer;
        if (!EnsureSource(src))
            return;
        // Levels below SND_MB_SILENT are treated as that level.
        if (millibels < SND_MB_SILENT)
            millibels = SND_MB_SILENT;
        alSourcef(src->source, AL_GAIN, IMbToGain(millibels));
        AL_CHECK();
    }

    // Turns the first written bytes of the locked range into one or two queue buffers and appends
    // them to the source. part1 and part2 must be the pointers that Lock returned. Writing 0 bytes
    // just ends the lock.
    void Unlock(SndBuffer buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2,
                uint32_t written) override
    {
        CSource* src = (CSource*)buffer;
        ASSERT_TEXT(src->m_bufferType == BUFFER_TYPE_STREAMING,
                    "m_bufferType == BUFFER_TYPE_STREAMING");
        CStreamBuffer* st = src->stream;
        ASSERT_TEXT(st->m_lock, "m_lock");
        ASSERT_TEXT(part1 == st->m_lock, "dest1 == m_lock");
        ASSERT_TEXT(!part2 || part2 == st->m_buffer, "!dest2 || dest2 == m_buffer");
        uint32_t offset = (uint32_t)((uint8_t*)part1 - st->m_buffer);
        ASSERT_TEXT(offset + bytes1 <= st->m_bufferSize, "offset + size1 <= m_bufferSize");
        ASSERT_TEXT(bytes2 <= st->m_bufferSize, "size2 <= m_bufferSize");
        ASSERT_TEXT(written <= bytes1 + bytes2, "bytesWritten <= size1 + size2");
        st->m_lock = nullptr;
        if (!written)
            return;

        // Two buffers are needed when the written data runs on past the ring's end. With bytes1
        // 200, bytes2 300 and 350 written, the first holds 200 bytes and the second 150; with 150
        // written, one buffer is enough.
        unsigned need = written > bytes1 ? 2 : 1;
        CQueueBuffer* qb[2] = {};
        TakeQueueBuffers(st, need, qb);
        uint32_t first = written < bytes1 ? written : bytes1;
        // alBufferData copies the samples, so the feeder may overwrite this part of the ring as
        // soon as Unlock returns.
        alBufferData(qb[0]->m_buffer, st->format, part1, (ALsizei)first, (ALsizei)st->frequency);
        qb[0]->bytes = first;
        if (need == 2)
        {
            alBufferData(qb[1]->m_buffer, st->format, part2, (ALsizei)(written - bytes1),
                         (ALsizei)st->frequency);
            qb[1]->bytes = written - bytes1;
        }
        AL_CHECK();
        if (!EnsureSource(src))
            return;
        // Finished buffers go back first: a stopped source counts everything queued on it as
        // finished, so reclaiming after queueing would drop the new data.
        ReclaimProcessed(src);
        ALuint names[2] = {qb[0]->m_buffer, need == 2 ? qb[1]->m_buffer : 0};
        alSourceQueueBuffers(src->source, (ALsizei)need, names);
        AL_CHECK();
        // A stream that ran dry stopped by itself; fed again, it plays on.
        if (src->started)
        {
            ALint state = 0;
            alGetSourcei(src->source, AL_SOURCE_STATE, &state);
            // A stream that has not been played yet skips this, so data can be queued ahead and
            // waits for PlaySound.
            if (state != AL_PLAYING)
                alSourcePlay(src->source);
            AL_CHECK();
        }
    }

    // Mixes the next frames of a loopback device into stereo, which must have room for two int16_t
    // per frame. Without an open device the memory is left untouched.
    void Render(int16_t* stereo, unsigned frames)
    {
        if (m_device)
            alcRenderSamplesSOFT(m_device, stereo, (ALCsizei)frames);
    }

private:
    // Looks up the EFX functions by name and stores them in m_efx. A single missing one fails the
    // whole binding, and Init then keeps m_efxOn false so that a partly filled table is not
    // called.
    bool BindEfx()
    {
        if (!alcIsExtensionPresent(m_device, "ALC_EXT_EFX"))
        {
            LogMsg(LOG_ERROR, "OpenAL: EFX not supported on this device");
            return false;
        }
        struct
        {
            const char* name;
            void** slot;
        } entries[] = {
            {"alAuxiliaryEffectSloti", (void**)&m_efx.alAuxiliaryEffectSloti},
            {"alDeleteAuxiliaryEffectSlots", (void**)&m_efx.alDeleteAuxiliaryEffectSlots},
            {"alDeleteEffects", (void**)&m_efx.alDeleteEffects},
            {"alEffectf", (void**)&m_efx.alEffectf},
            {"alEffectfv", (void**)&m_efx.alEffectfv},
            {"alEffecti", (void**)&m_efx.alEffecti},
            {"alGenAuxiliaryEffectSlots", (void**)&m_efx.alGenAuxiliaryEffectSlots},
            {"alGenEffects", (void**)&m_efx.alGenEffects},
            {"alGenFilters", (void**)&m_efx.alGenFilters},
            {"alDeleteFilters", (void**)&m_efx.alDeleteFilters},
            {"alFilteri", (void**)&m_efx.alFilteri},
            {"alFilterf", (void**)&m_efx.alFilterf},
        };
        for (auto& entry : entries)
        {
            *entry.slot = alGetProcAddress(entry.name);
            if (!*entry.slot)
            {
                LogMsg(LOG_ERROR, "OpenAL: failed to bind EFX function %s", entry.name);
                LogMsg(LOG_ERROR, "OpenAL: EFX not supported on this device");
                return false;
            }
        }
        return true;
    }

    // Creates the AL source on first need. On failure hasSource stays false, so a later call tries
    // again.
    bool EnsureSource(CSource* src)
    {
        if (src->hasSource)
            return true;
        alGenSources(1, &src->source);
        ALenum err = alGetError();
        if (err != AL_NO_ERROR)
        {
            LogMsg(LOG_ERROR, "COpenALDevice::CSource::Duplicate() alGenSources failed %#x",
                   (unsigned)err);
            return false;
        }
        src->hasSource = true;
        // A stream's source is left without a buffer, because AL refuses to queue onto a source
        // that has a static buffer attached.
        if (src->m_bufferType == BUFFER_TYPE_STATIC)
        {
            alSourcei(src->source, AL_BUFFER, (ALint)src->staticBuffer->buffer);
            AL_CHECK();
        }
        return true;
    }

    // Fills out with need pool entries marked as owned by st: free ones first, then newly
    // generated ones. need may be at most 2, the size of the local arrays. Since the pool may
    // move, pointers to entries must not be kept across a call.
    void TakeQueueBuffers(CStreamBuffer* st, unsigned need, CQueueBuffer** out)
    {
        unsigned got = 0;
        for (uint32_t i = 0; i < m_poolCount && got < need; ++i)
            if (!m_pool[i].m_owner)
                out[got++] = &m_pool[i];
        if (got < need)
        {
            unsigned missing = need - got;
            // With 15 of 16 entries in use and two missing, 17 exceeds the capacity and the pool
            // grows to 32. Doubling from at least 16 makes room for the one or two entries that
            // can be missing.
            if (m_poolCount + missing > m_poolCapacity)
            {
                // Entries move: re-find the ones already taken after growing.
                uint32_t taken[2] = {};
                for (unsigned k = 0; k < got; ++k)
                    taken[k] = (uint32_t)(out[k] - m_pool);
                uint32_t capacity = m_poolCapacity ? m_poolCapacity * 2 : 16;
                CQueueBuffer* grown = (CQueueBuffer*)ALLOCZERO(capacity * sizeof(CQueueBuffer));
                if (m_pool)
                    memcpy(grown, m_pool, m_poolCount * sizeof(CQueueBuffer));
                FREE(m_pool);
                m_pool = grown;
                m_poolCapacity = capacity;
                for (unsigned k = 0; k < got; ++k)
                    out[k] = &m_pool[taken[k]];
            }
            ALuint names[2] = {};
            alGenBuffers((ALsizei)missing, names);
            AL_CHECK();
            for (unsigned k = 0; k < missing; ++k)
            {
                CQueueBuffer& q = m_pool[m_poolCount++];
                q.m_buffer = names[k];
                q.bytes = 0;
                q.m_owner = nullptr;
                out[got++] = &q;
            }
        }
        // Ownership is set at the end, when the entries have their final addresses.
        for (unsigned k = 0; k < need; ++k)
            out[k]->m_owner = st;
    }

    CQueueBuffer* FindQueueBuffer(ALuint name)
    {
        for (uint32_t i = 0; i < m_poolCount; ++i)
            if (m_pool[i].m_buffer == name)
                return &m_pool[i];
        return nullptr;
    }

    // Takes the buffers that the source has finished off its queue, adds their sizes to
    // bytesPlayed and frees their pool entries. src must be a stream with a source. After a stop
    // AL reports the whole queue as processed, so data that was not heard is counted as played
    // too.
    void ReclaimProcessed(CSource* src)
    {
        ALint processed = 0;
        alGetSourcei(src->source, AL_BUFFERS_PROCESSED, &processed);
        AL_CHECK();
        while (processed > 0)
        {
            ALuint names[16];
            // Names are fetched in batches of the array's size: 20 finished buffers take one round
            // of 16 and one of 4.
            ALsizei n = processed < 16 ? processed : 16;
            alSourceUnqueueBuffers(src->source, n, names);
            AL_CHECK();
            for (ALsizei i = 0; i < n; ++i)
            {
                CQueueBuffer* q = FindQueueBuffer(names[i]);
                ASSERT_TEXT(
                    q && q->m_buffer == names[i] && q->m_owner == src->stream,
                    "buffer && buffer->m_buffer == processed[i] && buffer->m_owner == this");
                src->stream->bytesPlayed += q->bytes;
                // Clearing the owner is what frees the entry: the AL buffer stays in the pool and
                // is filled again by a later Unlock.
                q->m_owner = nullptr;
                q->bytes = 0;
            }
            processed -= n;
        }
    }

    // The source goes first: AL will not delete or refill a buffer that is still attached or
    // queued, and setting AL_BUFFER to 0 on the stopped source also empties a stream's queue.
    void Destroy(CSource* src)
    {
        if (src->hasSource)
        {
            alSourceStop(src->source);
            alSourcei(src->source, AL_BUFFER, 0);
            alDeleteSources(1, &src->source);
            AL_CHECK();
        }
        if (src->m_bufferType == BUFFER_TYPE_STATIC)
        {
            CStaticBuffer* sb = src->staticBuffer;
            if (--sb->refs == 0)
            {
                alDeleteBuffers(1, &sb->buffer);
                AL_CHECK();
                FREE(sb);
            }
        }
        else
        {
            CStreamBuffer* st = src->stream;
            // The whole pool is searched, which also finds entries that were filled but never
            // queued. Their AL buffers are kept for other streams.
            for (uint32_t i = 0; i < m_poolCount; ++i)
                if (m_pool[i].m_owner == st)
                {
                    m_pool[i].m_owner = nullptr;
                    m_pool[i].bytes = 0;
                }
            FREE(st->m_buffer);
            FREE(st);
        }
        FREE(src);
    }

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    // Highest EAX level allowed; 0 turns EFX off at the next Init.
    int m_eaxLimit = 5;
    bool m_efxOn = false;
    IEfx m_efx{};
    // The effect and its slot are 0 until the first SetEnvironment, and the two filters are 0
    // until the first SetSourceEnvironment that gets past its checks.
    ALuint m_effect = 0;
    ALuint m_slot = 0;
    ALuint m_directFilter = 0;
    ALuint m_sendFilter = 0;
    char m_name[48] = "";
    char m_vendor[48] = "";
    int m_liveCount = 0;
    Snd3DGlobals m_globals;
    // Grows on demand and does not shrink; its AL buffers are deleted in Shutdown.
    CQueueBuffer* m_pool = nullptr;
    uint32_t m_poolCount = 0;
    uint32_t m_poolCapacity = 0;
};

// The single device object. It exists for the life of the program, but the AL device is not opened
// before Init.
COpenALDevice s_sndOpenAlDevice;

} // namespace

CSoundDevice* SndOpenAlDevice()
{
    return &s_sndOpenAlDevice;
}

// Must be called before Init. A rate other than 0 selects the loopback device, whose sound is then
// fetched with SndOpenAlRenderForTests instead of being played; 0 returns to the real output.
void SndOpenAlUseLoopbackForTests(unsigned rate)
{
    s_alLoopbackRate = rate;
}

void SndOpenAlRenderForTests(int16_t* stereo, unsigned frames)
{
    s_sndOpenAlDevice.Render(stereo, frames);
}
