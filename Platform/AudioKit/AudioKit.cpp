// The kit's software mixer and its output through openal-soft.
#include "Platform/AudioKit/AudioKit.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Mem.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include <cstdlib>
#include <mutex>

// Mixes PCM sounds held in memory into one 16-bit stereo stream and plays it through openal-soft.
// KitSystemCreate makes the system, the Set calls choose its sizes, and KitSystemInit opens the
// device, fills the buffer queue and starts IMixerThread. That thread runs IFeed, which calls IMix
// for each finished buffer; IMix reads the channel table that the public channel calls change
// under the system's lock. A sound locks through the pointer to its system, so sounds must be
// released before KitSystemRelease.
struct KitSound
{
    KitSystem* system;
    uint8_t* data;
    uint32_t bytes;
    // Whole frames only: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2 frames.
    uint32_t frames;
    int channels;
    int rate;
    int format;
    uint32_t mode;
    uint32_t frameBytes;
};

namespace
{

constexpr int kDrivers = 2;
const char* const kPrimaryDriver = "Primary Sound Driver";
constexpr int kDriverMinRate = 8000;
constexpr int kDriverMaxRate = 192000;
constexpr int kDriverSpeakerMode = KIT_SPEAKERMODE_STEREO;
constexpr int kMaxOutputBuffers = 16;

unsigned s_kitLoopbackRate;

struct IKitChannel
{
    // Goes up by one with each play on this channel and forms the upper 24 bits of the channel id.
    uint32_t generation = 0;
    KitSound* sound = nullptr;
    // Stays true while paused; cleared when the sound runs out, is stopped or is released. An
    // inactive channel may be taken by the next KIT_CHANNEL_FREE play.
    bool active = false;
    bool paused = false;
    double position = 0; // frames
    float volume = 1.0f;
    float pan = 0.0f;
    float frequency = 0;
    int loopCount = -1;
    KitVector position3d{0, 0, 0};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
};

} // namespace

struct KitSystem
{
    CritSect lock;
    IKitChannel channels[KIT_MAX_CHANNELS];
    int softwareChannels = 64;
    int speakerMode = KIT_SPEAKERMODE_STEREO;
    // The default queue of 4 buffers of 1024 frames holds about 93 ms at 44,100 Hz; larger values
    // ride out longer stalls but delay new sounds more.
    uint32_t dspFrames = 1024;
    int dspCount = 4;
    int output = 0;
    float doppler = 1.0f;
    float distanceFactor = 1.0f;
    float rolloff = 1.0f;
    KitVector listener{0, 0, 0};
    KitVector forward{0, 0, 1};
    KitVector up{0, 1, 0};
    bool initialised = false;
    bool loopback = false;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[kMaxOutputBuffers] = {};
    int16_t* mixOut = nullptr;
    float* mixAcc = nullptr;
    uint32_t mixCapacity = 0;
    ExeThread* thread = nullptr;
    // Atomic because ICloseOutput clears it without the lock while the mixer thread tests it
    // outside the lock.
    std::atomic<bool> running{false};
};

namespace
{

// Holds the system's lock until the enclosing scope ends, so an early return releases it too.
struct IKitLock
{
    explicit IKitLock(KitSystem* s) : system(s) { CritSectEnter(&s->lock); }
    ~IKitLock() { CritSectLeave(&system->lock); }
    KitSystem* system;
};

// Splits an id into channel index (low 8 bits) and generation (the rest): 0x305 is channel 5,
// generation 3. Null means the index is out of range, the channel was reused or its sound was
// released. The caller must hold the lock for as long as it uses the pointer.
IKitChannel* IChannel(KitSystem* system, KitChannelId id)
{
    if (!system)
        return nullptr;
    uint32_t index = id & 0xFF;
    if (index >= KIT_MAX_CHANNELS)
        return nullptr;
    IKitChannel* ch = &system->channels[index];
    if (ch->generation != (id >> 8) || !ch->sound)
        return nullptr;
    return ch;
}

// Both formats come back on the 16-bit scale so IMix can add them alike: an 8-bit 128 gives 0, 255
// gives 32512 and 0 gives -32768. The frame must be below s->frames, as nothing is checked here.
float ISample(const KitSound* s, uint32_t frame, int channel)
{
    const uint8_t* p = s->data + (size_t)frame * s->frameBytes;
    if (s->format == KIT_FORMAT_PCM8)
        return ((float)p[channel] - 128.0f) * 256.0f;
    int16_t v;
    memcpy(&v, p + 2 * channel, 2);
    return (float)v;
}

KitVector ISub(const KitVector& a, const KitVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Left and right gains of a channel: volume, distance attenuation and pan (constant power for
// mono sounds, balance for stereo ones).
void IGains(const KitSystem* system, const IKitChannel& ch, float* left, float* right)
{
    float gain = ch.volume;
    float pan = ch.pan;
    if (ch.sound->mode & KIT_3D)
    {
        KitVector rel = ISub(ch.position3d, system->listener);
        float d = sqrtf(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
        float minD = ch.minDistance > 0 ? ch.minDistance : 1e-6f;
        // Past the maximum distance the gain stops falling instead of dropping to silence. With
        // minimum 1, rolloff 1 and distance 3 the gain is multiplied by 1 / (1 + 2), a third;
        // inside the minimum it is untouched.
        float clamped = d < ch.maxDistance ? d : ch.maxDistance;
        if (clamped > minD)
            gain *= minD / (minD + system->rolloff * (clamped - minD));
        // Right of the listener: up x forward.
        const KitVector& u = system->up;
        const KitVector& f = system->forward;
        KitVector r{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
        float rl = sqrtf(r.x * r.x + r.y * r.y + r.z * r.z);
        // The cosine of the angle between the source and the right-hand axis replaces the
        // channel's own pan. Dividing by both lengths means forward and up need not be unit
        // vectors; a source at the listener is centred.
        pan = d > 1e-6f && rl > 1e-6f ? (rel.x * r.x + rel.y * r.y + rel.z * r.z) / (d * rl) : 0.0f;
    }
    pan = pan < -1 ? -1 : pan > 1 ? 1 : pan;
    if (ch.sound->channels == 1)
    {
        // Pan -1 to 1 maps to 0 to a quarter turn: -1 gives left only, and 0 gives 0.785, where
        // both sides get about 0.707.
        float angle = (pan + 1.0f) * 0.78539816f;
        *left = gain * cosf(angle);
        *right = gain * sinf(angle);
    }
    else
    {
        *left = gain * (pan <= 0 ? 1.0f : 1.0f - pan);
        *right = gain * (pan >= 0 ? 1.0f : 1.0f + pan);
    }
}

// Sums the audible channels in floating point, then converts to interleaved 16-bit stereo,
// advancing positions and loop counts on the way. out must hold frames * 2 samples, and the caller
// must hold the lock, since channels and the shared mixAcc are changed.
void IMix(KitSystem* system, int16_t* out, uint32_t frames)
{
    if (frames > system->mixCapacity)
    {
        FREE(system->mixAcc);
        system->mixAcc = (float*)ALLOC(frames * 2 * sizeof(float));
        system->mixCapacity = frames;
    }
    float* acc = system->mixAcc;
    memset(acc, 0, frames * 2 * sizeof(float));
    for (IKitChannel& ch : system->channels)
    {
        if (!ch.active || ch.paused || !ch.sound || !ch.sound->frames)
            continue;
        const KitSound* s = ch.sound;
        float gl, gr;
        IGains(system, ch, &gl, &gr);
        // Source frames per output frame: a 22,050 Hz sound moves 0.5 at a time. A channel
        // frequency of zero or less falls back to the sound's own rate.
        double step = (ch.frequency > 0 ? ch.frequency : (float)s->rate) / (double)KIT_MIX_RATE;
        bool loops = (s->mode & KIT_LOOP_NORMAL) != 0;
        for (uint32_t i = 0; i < frames && ch.active; ++i)
        {
            uint32_t a = (uint32_t)ch.position;
            float t = (float)(ch.position - a);
            uint32_t b = a + 1;
            // At the last frame a looping sound blends towards frame 0 so the seam is smooth,
            // while one about to end holds its last sample instead of reading past the data.
            if (b >= s->frames)
                b = loops && ch.loopCount != 0 ? 0 : a;
            float l0 = ISample(s, a, 0), l1 = ISample(s, b, 0);
            float l = l0 + (l1 - l0) * t;
            float r = l;
            if (s->channels == 2)
            {
                float r0 = ISample(s, a, 1), r1 = ISample(s, b, 1);
                r = r0 + (r1 - r0) * t;
            }
            acc[2 * i] += l * gl;
            acc[2 * i + 1] += r * gr;
            ch.position += step;
            if (ch.position >= s->frames)
            {
                // Loop count 2 plays the data three times: the first end leaves 1, the second
                // leaves 0 and the third stops. A negative count is not counted down. Subtracting
                // the length rather than setting 0 keeps the fractional overshoot.
                if (loops && ch.loopCount != 0)
                {
                    ch.position -= s->frames;
                    if (ch.loopCount > 0)
                        --ch.loopCount;
                }
                else
                {
                    // The sound stays attached, so until the channel is reused the id remains
                    // valid and KitChannelGetPosition reports the end of the data.
                    ch.active = false;
                    ch.position = s->frames;
                }
            }
        }
    }
    for (uint32_t i = 0; i < frames * 2; ++i)
    {
        // Loud channels can add up beyond 16 bits; clamping flattens such peaks, where a plain
        // conversion could wrap them to the opposite sign.
        float v = acc[i];
        out[i] = (int16_t)(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : lrintf(v));
    }
}

// Refills every finished output buffer with a fresh mix and keeps the source playing.
void IFeed(KitSystem* system)
{
    // The current context is shared by the whole process, so it is set again on each pass in case
    // another user of OpenAL has changed it.
    alcMakeContextCurrent(system->context);
    ALint processed = 0;
    alGetSourcei(system->source, AL_BUFFERS_PROCESSED, &processed);
    uint32_t frames = system->dspFrames;
    while (processed-- > 0)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(system->source, 1, &buffer);
        IMix(system, system->mixOut, frames);
        alBufferData(buffer, AL_FORMAT_STEREO16, system->mixOut, (ALsizei)(frames * 4),
                     KIT_MIX_RATE);
        alSourceQueueBuffers(system->source, 1, &buffer);
    }
    ALint state = 0;
    alGetSourcei(system->source, AL_SOURCE_STATE, &state);
    // If the mixer falls behind, the source drains its queue and stops by itself; queuing new
    // buffers does not restart it.
    if (state != AL_PLAYING)
        alSourcePlay(system->source);
}

// Wakes about twice per buffer so a finished one is refilled in good time: 1024 frames last 23,219
// microseconds, giving a sleep of 11,609. The lock is dropped before sleeping so the public calls
// can get in.
uint32_t IMixerThread(ExeThreadRec* rec)
{
    KitSystem* system = (KitSystem*)rec->param;
    unsigned sleepUs = (unsigned)(system->dspFrames * 1000000ull / KIT_MIX_RATE / 2);
    while (system->running)
    {
        {
            IKitLock lock(system);
            IFeed(system);
        }
        usleep(sleepUs ? sleepUs : 1000);
    }
    return 0;
}

// The caller must not hold the lock while the mixer thread runs, because that thread needs it to
// finish its pass and the wait here would never end. The failure path in KitSystemInit does hold
// it, but no thread exists at that point.
void ICloseOutput(KitSystem* system)
{
    if (system->thread)
    {
        system->running = false;
        ExeThreadWaitClose(system->thread);
        system->thread = nullptr;
    }
    if (system->context)
    {
        alcMakeContextCurrent(system->context);
        alSourceStop(system->source);
        // Detaches the queue first, as OpenAL refuses to delete buffers that a source still uses.
        alSourcei(system->source, AL_BUFFER, 0);
        alDeleteSources(1, &system->source);
        alDeleteBuffers(system->loopback ? 1 : system->dspCount, system->buffers);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(system->context);
    }
    if (system->device)
        alcCloseDevice(system->device);
    system->context = nullptr;
    system->device = nullptr;
    system->initialised = false;
}

} // namespace

int KitSystemCreate(KitSystem** system)
{
    if (!system)
        return KIT_ERR_INVALID_PARAM;
    KitSystem* s = new KitSystem;
    CritSectInit(&s->lock);
    *system = s;
    return KIT_OK;
}

int KitSystemRelease(KitSystem* system)
{
    if (!system)
        return KIT_ERR_INVALID_HANDLE;
    // Goes first because it joins the mixer thread, which writes to mixOut and mixAcc until then.
    ICloseOutput(system);
    FREE(system->mixOut);
    FREE(system->mixAcc);
    CritSectDestroy(&system->lock);
    delete system;
    return KIT_OK;
}

int KitSystemGetNumDrivers(KitSystem* system, int* count)
{
    if (!system || !count)
        return KIT_ERR_INVALID_PARAM;
    *count = kDrivers;
    return KIT_OK;
}

// Driver 0 is the primary driver; driver 1 is openal-soft's default output, with the same caps.
int KitSystemGetDriverInfo(KitSystem* system, int id, char* name, int nameLen)
{
    if (!system || !name || nameLen <= 0 || id < 0 || id >= kDrivers)
        return KIT_ERR_INVALID_PARAM;
    const char* text = kPrimaryDriver;
    if (id == 1)
    {
        const ALCchar* spec = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
        text = spec && spec[0] ? spec : "openal-soft";
    }
    snprintf(name, (size_t)nameLen, "%s", text);
    return KIT_OK;
}

int KitSystemGetDriverCaps(KitSystem* system, int id, uint32_t* caps, int* minFrequency,
                           int* maxFrequency, int* speakerMode)
{
    if (!system || id < 0 || id >= kDrivers)
        return KIT_ERR_INVALID_PARAM;
    if (caps)
        *caps = 0;
    if (minFrequency)
        *minFrequency = kDriverMinRate;
    if (maxFrequency)
        *maxFrequency = kDriverMaxRate;
    if (speakerMode)
        *speakerMode = kDriverSpeakerMode;
    return KIT_OK;
}

// Limits only the search for KIT_CHANNEL_FREE in KitSystemPlaySound; a play on a numbered channel
// ignores it.
int KitSystemSetSoftwareChannels(KitSystem* system, int count)
{
    if (!system || count < 0 || count > KIT_MAX_CHANNELS)
        return KIT_ERR_INVALID_PARAM;
    system->softwareChannels = count;
    return KIT_OK;
}

int KitSystemSetSpeakerMode(KitSystem* system, int mode)
{
    if (!system)
        return KIT_ERR_INVALID_HANDLE;
    system->speakerMode = mode;
    return KIT_OK;
}

// Call before KitSystemInit, which sizes mixOut and creates the buffers from these two values. At
// least two buffers are needed so that one plays while another is refilled.
int KitSystemSetDSPBufferSize(KitSystem* system, uint32_t frames, int count)
{
    if (!system || !frames || count < 2 || count > kMaxOutputBuffers)
        return KIT_ERR_INVALID_PARAM;
    system->dspFrames = frames;
    system->dspCount = count;
    return KIT_OK;
}

int KitSystemSetOutput(KitSystem* system, int output)
{
    if (!system)
        return KIT_ERR_INVALID_HANDLE;
    system->output = output; // every output type mixes to openal-soft here
    return KIT_OK;
}

namespace
{
// ALSA's error handler's shape; its lines are dropped.
void IAlsaQuiet(const char*, int, const char*, int, const char*, ...)
{
}
} // namespace

void KitQuietSystemLibraries()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // openal-soft reads its level when it configures itself, on its first call.
                       setenv("ALSOFT_LOGLEVEL", "0", 0);
                       // openal-soft loads ALSA itself; the handler set here is the one that
                       // library keeps, as it stays loaded.
                       void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NODELETE);
                       if (!alsa)
                           return;
                       using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
                       if (auto set = (int (*)(Handler))dlsym(alsa, "snd_lib_error_set_handler"))
                           set(IAlsaQuiet);
                       dlclose(alsa);
                   });
}

// A second call on a running system returns KIT_OK and changes nothing; a failed call closes what
// it opened. maxChannels is only checked, as the channel table has a fixed size.
int KitSystemInit(KitSystem* system, int maxChannels, uint32_t, void*)
{
    if (!system || maxChannels <= 0)
        return KIT_ERR_INVALID_PARAM;
    IKitLock lock(system);
    if (system->initialised)
        return KIT_OK;
    system->loopback = s_kitLoopbackRate != 0;
    KitQuietSystemLibraries();
    system->device = system->loopback ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(nullptr);
    if (!system->device)
        return KIT_ERR_OUTPUT;
    const ALCint loopbackAttrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                                    ALC_STEREO_SOFT,
                                    ALC_FORMAT_TYPE_SOFT,
                                    ALC_SHORT_SOFT,
                                    ALC_FREQUENCY,
                                    (ALCint)s_kitLoopbackRate,
                                    ALC_HRTF_SOFT,
                                    ALC_FALSE,
                                    0};
    system->context = alcCreateContext(system->device, system->loopback ? loopbackAttrs : nullptr);
    if (!system->context || !alcMakeContextCurrent(system->context))
    {
        // ICloseOutput is not used here because it would touch a source and buffers that have not
        // been made.
        if (system->context)
            alcDestroyContext(system->context);
        alcCloseDevice(system->device);
        system->context = nullptr;
        system->device = nullptr;
        return KIT_ERR_OUTPUT;
    }
    // Clears any older error, so the check below reports only the calls in between.
    alGetError();
    alGenSources(1, &system->source);
    alSourcei(system->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcei(system->source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alGenBuffers(system->loopback ? 1 : system->dspCount, system->buffers);
    if (alGetError() != AL_NO_ERROR)
    {
        ICloseOutput(system);
        return KIT_ERR_OUTPUT;
    }
    system->initialised = true;
    if (!system->loopback)
    {
        system->mixOut = (int16_t*)ALLOC(system->dspFrames * 4);
        // Fills the whole queue before playback starts, because IFeed only refills buffers that
        // have already been queued and played.
        for (int i = 0; i < system->dspCount; ++i)
        {
            IMix(system, system->mixOut, system->dspFrames);
            alBufferData(system->buffers[i], AL_FORMAT_STEREO16, system->mixOut,
                         (ALsizei)(system->dspFrames * 4), KIT_MIX_RATE);
        }
        alSourceQueueBuffers(system->source, system->dspCount, system->buffers);
        alSourcePlay(system->source);
        // Must be set before the thread starts, or its loop could see false and end at once. The
        // new thread's first pass then waits until this call releases the lock.
        system->running = true;
        system->thread = ExeThreadCreate(IMixerThread, system, u"KitMixer");
    }
    return KIT_OK;
}

int KitSystemGetHardwareChannels(KitSystem* system, int* num2d, int* num3d, int* total)
{
    if (!system || !system->initialised)
        return KIT_ERR_NOT_READY;
    // Everything is mixed in software.
    if (num2d)
        *num2d = 0;
    if (num3d)
        *num3d = 0;
    if (total)
        *total = 0;
    return KIT_OK;
}

int KitSystemUpdate(KitSystem* system)
{
    return system ? KIT_OK : KIT_ERR_INVALID_HANDLE;
}

int KitSystemSet3DSettings(KitSystem* system, float doppler, float distanceFactor, float rolloff)
{
    if (!system)
        return KIT_ERR_INVALID_HANDLE;
    IKitLock lock(system);
    system->doppler = doppler;
    system->distanceFactor = distanceFactor;
    system->rolloff = rolloff;
    return KIT_OK;
}

// Null vectors keep their former values, and velocity is ignored. One lock covers all the changes,
// so no mix sees a new position with an old orientation.
int KitSystemSet3DListenerAttributes(KitSystem* system, int listener, const KitVector* position,
                                     const KitVector*, const KitVector* forward,
                                     const KitVector* up)
{
    if (!system || listener != 0)
        return KIT_ERR_INVALID_PARAM;
    IKitLock lock(system);
    if (position)
        system->listener = *position;
    if (forward)
        system->forward = *forward;
    if (up)
        system->up = *up;
    return KIT_OK;
}

// Copies the PCM, so the caller may free its data on return. No lock is needed, as no channel can
// refer to the sound until KitSystemPlaySound attaches it.
int KitSystemCreateSound(KitSystem* system, const void* data, uint32_t mode,
                         const KitCreateSoundInfo* info, KitSound** sound)
{
    if (!system || !data || !info || !sound || !(mode & KIT_OPENMEMORY) || !(mode & KIT_OPENRAW))
        return KIT_ERR_INVALID_PARAM;
    if ((info->numchannels != 1 && info->numchannels != 2) || info->defaultfrequency <= 0 ||
        (info->format != KIT_FORMAT_PCM8 && info->format != KIT_FORMAT_PCM16))
        return KIT_ERR_INVALID_PARAM;
    KitSound* s = new KitSound;
    s->system = system;
    s->bytes = info->length;
    s->channels = info->numchannels;
    s->rate = info->defaultfrequency;
    s->format = info->format;
    s->mode = mode;
    s->frameBytes = (uint32_t)(s->channels * (s->format == KIT_FORMAT_PCM8 ? 1 : 2));
    s->frames = s->bytes / s->frameBytes;
    s->data = (uint8_t*)ALLOC(s->bytes + 8);
    memcpy(s->data, data, s->bytes);
    memset(s->data + s->bytes, s->format == KIT_FORMAT_PCM8 ? 128 : 0, 8);
    *sound = s;
    return KIT_OK;
}

// Uses the lowest inactive channel below the software limit, or the numbered channel given,
// cutting off what plays there. A free search never steals from a playing sound; it fails with
// KIT_ERR_NO_CHANNEL.
int KitSystemPlaySound(KitSystem* system, int channel, KitSound* sound, bool paused,
                       KitChannelId* out)
{
    if (!system || !sound || !out)
        return KIT_ERR_INVALID_PARAM;
    IKitLock lock(system);
    int index = -1;
    if (channel == KIT_CHANNEL_FREE)
    {
        int limit = system->softwareChannels < KIT_MAX_CHANNELS ? system->softwareChannels
                                                                : KIT_MAX_CHANNELS;
        for (int i = 0; i < limit && index < 0; ++i)
            if (!system->channels[i].active)
                index = i;
    }
    else if (channel >= 0 && channel < KIT_MAX_CHANNELS)
        index = channel;
    if (index < 0)
        return KIT_ERR_NO_CHANNEL;
    IKitChannel& ch = system->channels[index];
    // Kept to 24 bits so that it fits above the 8-bit index: channel 3 with generation 1 gives id
    // 0x103. After 0xFFFFFF it starts again at 0.
    uint32_t generation = (ch.generation + 1) & 0xFFFFFF;
    // Volume, pan, distances and position return to their defaults, so the caller must set them
    // again after each play; starting paused allows this before anything is heard.
    ch = IKitChannel();
    ch.generation = generation;
    ch.sound = sound;
    ch.active = true;
    ch.paused = paused;
    ch.frequency = (float)sound->rate;
    ch.loopCount = (sound->mode & KIT_LOOP_NORMAL) ? -1 : 0;
    *out = (KitChannelId)index | (generation << 8);
    return KIT_OK;
}

// Treats the data as a ring. With 1000 bytes, offset 900 and length 300, part1 is the last 100
// bytes and part2 the first 200. Without a wrap part2 is null and len2 is 0.
int KitSoundLock(KitSound* sound, uint32_t offset, uint32_t length, void** part1, void** part2,
                 uint32_t* len1, uint32_t* len2)
{
    if (!sound || !part1 || !len1 || offset >= sound->bytes || length > sound->bytes)
        return KIT_ERR_INVALID_PARAM;
    IKitLock lock(sound->system);
    uint32_t first = sound->bytes - offset;
    *part1 = sound->data + offset;
    *len1 = length < first ? length : first;
    if (part2)
        *part2 = length > first ? sound->data : nullptr;
    if (len2)
        *len2 = length > first ? length - first : 0;
    return KIT_OK;
}

// Nothing to copy back: KitSoundLock handed out the very memory that IMix reads.
int KitSoundUnlock(KitSound* sound, void*, void*, uint32_t, uint32_t)
{
    return sound ? KIT_OK : KIT_ERR_INVALID_HANDLE;
}

int KitSoundRelease(KitSound* sound)
{
    if (!sound)
        return KIT_ERR_INVALID_HANDLE;
    {
        // Detaches the sound under the lock, so no mix is reading the data when it is freed below.
        // Ids of those channels stop working, since IChannel wants a sound.
        IKitLock lock(sound->system);
        for (IKitChannel& ch : sound->system->channels)
            if (ch.sound == sound)
            {
                ch.active = false;
                ch.sound = nullptr;
            }
    }
    FREE(sound->data);
    delete sound;
    return KIT_OK;
}

// Expects parameters named system and channel, and holds the lock to the function's closing
// return. The body may be several statements, but a comma outside parentheses would split the
// macro argument.
#define KIT_CHANNEL_OP(body)                                                                       \
    IKitLock lock(system);                                                                         \
    IKitChannel* ch = IChannel(system, channel);                                                   \
    if (!ch)                                                                                       \
        return KIT_ERR_INVALID_HANDLE;                                                             \
    body;                                                                                          \
    return KIT_OK

int KitChannelSetPaused(KitSystem* system, KitChannelId channel, bool paused)
{
    KIT_CHANNEL_OP(ch->paused = paused);
}

int KitChannelSetVolume(KitSystem* system, KitChannelId channel, float volume)
{
    KIT_CHANNEL_OP(ch->volume = volume < 0 ? 0 : volume > 1 ? 1 : volume);
}

int KitChannelSetFrequency(KitSystem* system, KitChannelId channel, float hz)
{
    KIT_CHANNEL_OP(ch->frequency = hz);
}

// Clamped to -1..1 later, in IGains, which ignores it for KIT_3D sounds.
int KitChannelSetPan(KitSystem* system, KitChannelId channel, float pan)
{
    KIT_CHANNEL_OP(ch->pan = pan);
}

// Has an effect only on sounds created with KIT_LOOP_NORMAL, because IMix tests that flag as well.
int KitChannelSetLoopCount(KitSystem* system, KitChannelId channel, int count)
{
    KIT_CHANNEL_OP(ch->loopCount = count);
}

int KitChannelSet3DAttributes(KitSystem* system, KitChannelId channel, const KitVector* position,
                              const KitVector*)
{
    KIT_CHANNEL_OP(if (position) ch->position3d = *position);
}

int KitChannelSet3DMinMaxDistance(KitSystem* system, KitChannelId channel, float minDistance,
                                  float maxDistance)
{
    KIT_CHANNEL_OP(ch->minDistance = minDistance; ch->maxDistance = maxDistance);
}

// Drops the fraction before scaling, so the offset falls on a frame boundary: position 100.7 in
// 16-bit stereo gives 400.
int KitChannelGetPosition(KitSystem* system, KitChannelId channel, uint32_t* bytes)
{
    KIT_CHANNEL_OP(*bytes = (uint32_t)ch->position * ch->sound->frameBytes);
}

// True for a paused channel too, and false once a sound has run out.
int KitChannelIsPlaying(KitSystem* system, KitChannelId channel, bool* playing)
{
    KIT_CHANNEL_OP(*playing = ch->active);
}

int KitChannelStop(KitSystem* system, KitChannelId channel)
{
    KIT_CHANNEL_OP(ch->active = false);
}

void KitUseLoopbackForTests(unsigned rate)
{
    s_kitLoopbackRate = rate;
}

// Does by hand what IFeed does on the mixer thread: mixes one block, queues it as the only buffer
// and has the loopback device render it. Without loopback it returns and leaves stereo unwritten.
void KitRenderForTests(KitSystem* system, int16_t* stereo, unsigned frames)
{
    IKitLock lock(system);
    if (!system->initialised || !system->loopback)
        return;
    alcMakeContextCurrent(system->context);
    ALint processed = 0;
    alGetSourcei(system->source, AL_BUFFERS_PROCESSED, &processed);
    if (processed > 0)
    {
        ALuint done = 0;
        alSourceUnqueueBuffers(system->source, 1, &done);
    }
    int16_t* mix = (int16_t*)ALLOC(frames * 4);
    IMix(system, mix, frames);
    // A stopped source starts afresh, without the previous block's resampler history.
    alSourceStop(system->source);
    // Unqueues the buffer, as OpenAL refuses new data for one that is still attached to a source.
    alSourcei(system->source, AL_BUFFER, 0);
    alBufferData(system->buffers[0], AL_FORMAT_STEREO16, mix, (ALsizei)(frames * 4), KIT_MIX_RATE);
    alSourceQueueBuffers(system->source, 1, &system->buffers[0]);
    alSourcePlay(system->source);
    alcRenderSamplesSOFT(system->device, stereo, (ALCsizei)frames);
    FREE(mix);
}
