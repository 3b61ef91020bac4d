// Sounds, their handles and the voice policy: the cap of live sounds with eviction by importance,
// per-category voice limits and distance culling of positioned sounds.
#include "Engine/Sound/SndLocal.h"

#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndEnv.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndQuality.h"
#include "Engine/Sound/SndScript.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <cstring>

namespace
{

// Sounds that go virtual or get a script are taken off this list, so the live count, volume
// updates, fades and source environments pass them by.
SndList s_playing;    // every live sound (the top is found by scanning for the largest priority)
SndList s_endCheck;   // one-shot sounds that started
// Joined in Start and left only in SndSoundDestroy; a loop stays here whether or not it has a
// voice at the moment.
SndList s_positional; // looping sounds positioned in 3-D
SndList s_wake;       // sounds running a script
SndList s_envelopes;  // sounds with envelopes or a level filter
// Raised in PollStream when a stream delivers its buffer, lowered in SndSoundDestroy when that
// sound goes.
uint32_t s_streamingCount;

CSoundImp* ISoundOf(SndLink* l)
{
    return (CSoundImp*)l->owner;
}

// The two outputs run in opposite directions: rank is -priority - 1, so a looping sound gets -7
// and 6, a plain one -1 and 0. The first match wins: a looping sound of type 1 gets rank 6, an
// important sound of type 1 gets rank 2.
void IPriorityOf(uint32_t flags, int* priority, int* rank)
{
    unsigned type = flags & SND_FLAG_TYPE_MASK;
    if (flags & SND_FLAG_LOOPING)
        *priority = -7, *rank = 6;
    else if (type == 4)
        *priority = -6, *rank = 5;
    else if (type == 3)
        *priority = -5, *rank = 4;
    else if (type == 2)
        *priority = -4, *rank = 3;
    else if (flags & SND_FLAG_IMPORTANT)
        *priority = -3, *rank = 2;
    else if (type == 1)
        *priority = -2, *rank = 1;
    else
        *priority = -1, *rank = 0;
}

unsigned IPlayingCount()
{
    unsigned n = 0;
    for (SndLink* l = s_playing.head.next; l != &s_playing.head; l = l->next)
        ++n;
    return n;
}

// The least important live sound: the largest priority value (the oldest among equals).
CSoundImp* IPlayingTop()
{
    CSoundImp* top = nullptr;
    // The strict comparison keeps the first of equals, and sounds join at the tail, so that is the
    // one that joined earliest. A loop returning from virtual joins at the tail again and counts
    // as the newest. The result is null when the list is empty.
    for (SndLink* l = s_playing.head.next; l != &s_playing.head; l = l->next)
        if (!top || ISoundOf(l)->m_priority > top->m_priority)
            top = ISoundOf(l);
    return top;
}

// A handle outlives its sound: the object stays and its m_sound becomes null. The object is stored
// in out even when the result is false.
bool ISoundHandleValid(HSound handle, CSoundHandle** out)
{
    ASSERT(handle);
    *out = static_cast<CSoundHandle*>(HandleGetObject(handle));
    return (*out)->m_sound != nullptr;
}

} // namespace

CSoundHandle::~CSoundHandle()
{
    if (CSoundImp* s = m_sound)
    {
        // Both pointers are cleared first because SndSoundDestroy calls DetachHandle, which would
        // otherwise write into this object while it is being destroyed. A plain one-shot sound is
        // left to play to its end, and SndSoundsEndCheck removes it.
        s->m_handle = nullptr;
        m_sound = nullptr;
        // A looping or scripted sound needs its handle to ever stop; it goes with it.
        if ((s->m_info.flags & (SND_FLAG_LOOPING | SND_FLAG_LOOP_TIME)) || s->m_context)
            SndSoundDestroy(s);
    }
}

// Cuts the link on both sides, so neither object is left pointing at the other. The sound itself
// goes on.
void CSoundImp::DetachHandle()
{
    if (m_handle)
        m_handle->m_sound = nullptr;
    m_handle = nullptr;
}

// Builds a sound and puts it on the play list, but does not start it; Start does that. The flags
// argument replaces the flags in info, and handle and envelopes may both be null.
CSoundImp* SndSoundCreate(CSndCacheImp* entry, CSoundHandle* handle, const SndPlayInfo* info,
                          uint32_t flags, const SndEnvelope* const* envelopes)
{
    CSoundImp* s = new CSoundImp;
    s->m_entry = entry;
    s->m_info = *info;
    s->m_info.flags = flags;
    SndEnvDefaultSource(&s->m_sourceEnv);
    s->m_handle = handle;
    if (handle)
        handle->m_sound = s;
    entry->AddSound(s);
    if (!(s->m_info.flags & SND_FLAG_CATEGORY))
    {
        s->m_info.categoryId = SndGetDefaultCategory();
        s->m_info.flags |= SND_FLAG_CATEGORY;
    }
    if (!(s->m_info.flags & SND_FLAG_BASE_VOLUME))
        s->m_info.baseVolume = 0;
    // Bit k belongs to envelope k, and SndSoundsStepEnvelopes has the same table, so both must
    // keep the same order. Together the bits make 0x380000, the mask tested there.
    static const uint32_t envelopeFlags[SND_ENVELOPES] = {0x80000, 0x100000, 0x200000};
    for (unsigned k = 0; k < SND_ENVELOPES; ++k)
        if ((s->m_info.flags & envelopeFlags[k]) && envelopes && envelopes[k] &&
            envelopes[k]->count)
        {
            // Each sound gets its own envelope object, since cursor and elapsed move as it plays;
            // SndSoundDestroy deletes it. The count was tested above, so values[0] exists and sets
            // the starting volume, pitch or pan. An envelope that is absent or empty has its flag
            // cleared instead.
            s->m_envelopes[k] = new SndEnvelope(*envelopes[k]);
            s->m_envelopes[k]->cursor = s->m_envelopes[k]->elapsed = 0;
            float v = s->m_envelopes[k]->values[0];
            if (k == SND_ENVELOPE_VOLUME)
                s->m_info.baseVolume = (int32_t)v;
            else if (k == SND_ENVELOPE_PITCH)
                s->m_info.pitch = v;
            else
                s->m_info.pan = v;
        }
        else
            s->m_info.flags &= ~envelopeFlags[k];
    if (s->m_info.flags & SND_FLAG_ENVELOPE_MASK)
        s_envelopes.PushTail(&s->m_envelopeLink, s);
    // The default category id was filled in above, so the lookup has an id even when the caller
    // gave none.
    s->m_category = SndCategoryFind(s->m_info.categoryId);
    // The category's type is used only when the caller set none. This must come before
    // IPriorityOf, which ranks by type.
    if ((s->m_info.flags & SND_FLAG_TYPE_MASK) == 0)
        s->m_info.flags |= s->m_category->GetSoundType() & SND_FLAG_TYPE_MASK;
    s->m_info.deviceVolume = SndCalcVolume(&s->m_info);
    IPriorityOf(s->m_info.flags, &s->m_priority, &s->m_rank);
    // The sound is on the list before Start runs, so the count taken there includes the sound
    // itself.
    s_playing.PushTail(&s->m_playLink, s);
    return s;
}

// Takes the sound's voice away but keeps the sound, so that SndSoundsAssignVoices can bring it
// back. A second call does nothing.
void CSoundImp::MakeVirtual()
{
    if (m_virtual)
        return;
    m_virtual = 1;
    SndList::Remove(&m_playLink);
    // A sample's buffer can be made again from the cache entry, so it is released. A streaming
    // sound keeps its buffer, because that one came from the decoder task.
    if (m_buffer && !(m_info.flags & SND_FLAG_STREAMING))
    {
        SndGetDevice()->ReleaseBuffer(m_buffer);
        m_buffer = nullptr;
        m_played = false;
    }
}

// Returns 1 when the sound stays, either playing or as a virtual loop, and 0 when it was refused.
// A refused sound is not destroyed here, and it has not been added to the category's playing
// count.
int CSoundImp::Start()
{
    ASSERT(m_category);
    m_startTime = SndCoreNow();
    m_envelopeTime = m_startTime;
    m_filterTime = m_startTime;
    CSoundDevice* dev = SndGetDevice();
    // Sounds with more than one channel are not positioned: they lose both flags here, before the
    // distance tests, and so are never culled by distance.
    const uint32_t placed = (uint32_t)SND_FLAG_3D | (uint32_t)SND_FLAG_FOLLOW;
    if ((m_info.flags & placed) && m_entry->m_format.nChannels > 1)
        m_info.flags &= ~placed;
    bool looping = (m_info.flags & (SND_FLAG_LOOPING | SND_FLAG_LOOP_TIME)) != 0;
    if (m_info.flags & SND_FLAG_3D)
    {
        // A positioned loop always begins virtual, even next to the listener.
        // SndSoundsAssignVoices gives it a buffer when it is near enough and its category has
        // room, so the cap and category tests below do not apply to it.
        if (looping)
        {
            s_positional.PushTail(&m_loopLink, this);
            MakeVirtual();
            return 1;
        }
        // A one-shot sample out of range is dropped for good, not kept until the listener comes
        // nearer. Streaming sounds skip this test.
        if (!(m_info.flags & SND_FLAG_STREAMING) && !SndIsAudible(&m_info, &m_distanceSq))
            return 0;
    }
    // The count includes this sound, so the test is "greater than": with a cap of N, the sound
    // that makes N + 1 must evict another or give way.
    if (IPlayingCount() > SND_MAX_LIVE_SOUNDS)
    {
        CSoundImp* top = IPlayingTop();
        // Only a strictly lower rank is evicted. A newcomer of rank 4 replaces a top of rank 0,
        // but against a top of rank 4 it is refused, so equals do not cut each other off.
        if (top == this || top->m_rank >= m_rank)
            return 0;
        SndSoundDestroy(top);
    }
    // Tested after the eviction, since destroying the top lowers its category's count and may have
    // made room in this one.
    if ((int32_t)m_category->GetNumPlaying() >= m_category->GetLimit())
        return 0;
    // A streaming sound already has its buffer from PollStream.
    if (!(m_info.flags & SND_FLAG_STREAMING))
    {
        ASSERT(!m_buffer);
        m_buffer = m_entry->CreatePlayBuffer();
        if (!m_buffer)
            return 0;
    }
    // The flag and the count go together: SndSoundDestroy lowers the category's count only for
    // sounds that carry this flag.
    m_info.flags |= SND_FLAG_STARTED;
    m_category->AddPlaying();
    if (!looping)
        s_endCheck.PushTail(&m_endLink, this);
    // Computed again because volumes may have changed since SndSoundCreate, for example while a
    // stream was being prepared.
    m_info.deviceVolume = SndCalcVolume(&m_info);
    if (m_info.flags & SND_FLAG_3D)
        SndCoreMark3DDirty();
    dev->PlaySound(&m_info, &m_entry->m_format, m_buffer);
    m_played = true;
    return 1;
}

// The first call starts the decoder task and returns 0; later calls return 0 until there is a
// result. A return of 1 means finished, not successful: when decoding failed, m_buffer is null and
// the entry is marked invalid.
int CSoundImp::PollStream()
{
    if (!m_task)
    {
        ASSERT(!(m_info.flags & SND_FLAG_STREAMING));
        m_task = m_entry->StartStream();
        m_info.flags |= SND_FLAG_STREAMING;
        return 0;
    }
    uint32_t bytes = 0;
    if (!SndDecodeGetResult(&m_task, &m_buffer, &bytes, &m_entry->m_format))
        return 0;
    // SndSoundDestroy looks at this size to decide whether stream bytes have to be given back.
    m_entry->m_bufferSize = bytes;
    if (!m_buffer)
    {
        m_entry->m_valid = 0;
        return 1;
    }
    m_entry->AddStreamBytes();
    ++s_streamingCount;
    return 1;
}

// Virtual and scripted sounds count as alive without a buffer of their own; for the rest, the
// device decides.
bool CSoundImp::IsAlive()
{
    return m_virtual || m_context || (m_buffer && SndGetDevice()->IsPlaying(m_buffer));
}

// Must run before the sound has a buffer. The sound leaves the play list, so a script does not
// count against the cap of live sounds. Its wake time is now, so the next SndSoundsRunScripts runs
// it.
void CSoundImp::AttachScript(HSndScriptCode code)
{
    ASSERT_TEXT(!m_buffer, "!m_buffer");
    ASSERT_TEXT(!m_context, "!m_context");
    m_context = SndScriptContextCreate(code, &m_info.position, m_info.distanceScale, m_info.flags);
    SndList::Remove(&m_playLink);
    m_wakeTime = SndCoreNow();
    s_wake.PushTail(&m_wakeLink, this);
}

// Runs the due scripts in order of wake time. The list is scanned from its head after each run,
// because a run may create or destroy sounds and a saved link could be stale.
void SndSoundsRunScripts()
{
    uint32_t now = SndCoreNow();
    for (;;)
    {
        // The sound whose wake time comes first, when it has come.
        CSoundImp* due = nullptr;
        for (SndLink* l = s_wake.head.next; l != &s_wake.head; l = l->next)
        {
            CSoundImp* s = ISoundOf(l);
            // The signed difference survives the clock wrapping. With now at 5 and a wake time of
            // 0xFFFFFFFB, the difference is -10, so the sound is due.
            if ((int32_t)(s->m_wakeTime - now) <= 0 &&
                (!due || (int32_t)(s->m_wakeTime - due->m_wakeTime) < 0))
                due = s;
        }
        if (!due)
            return;
        uint32_t delay = SndScriptRun(due->m_context);
        if (SndScriptTakeEnvRequest(due->m_context))
            SndEnvAddSource(due);
        // A delay of 0 means the script ended with nothing left playing, so its sound goes too.
        if (!delay)
        {
            SndSoundDestroy(due);
            continue;
        }
        // Counted from the time read once at the top. With now at 1000 and a delay of 20 the sound
        // wakes at 1020, which is no longer due, so the loop comes to an end.
        due->m_wakeTime = now + delay;
    }
}

// The one place where a sound is deleted; it works for a sound in any state, started or not. The
// handle is detached first, so that it reads as not playing and its destructor will not destroy
// the sound again.
void SndSoundDestroy(CSoundImp* s)
{
    s->DetachHandle();
    // The streaming flag is set before the buffer arrives, so the buffer and size are tested too;
    // otherwise a sound destroyed while still waiting would lower a count it never raised. This
    // needs m_buffer and the entry, so it comes before both are let go.
    if ((s->m_info.flags & SND_FLAG_STREAMING) && s->m_buffer && s->m_entry->m_bufferSize)
    {
        s->m_entry->ReleaseStreamBytes();
        --s_streamingCount;
    }
    if (s->m_entry)
        s->m_entry->RemoveSound(s);
    if (s->m_buffer)
        SndGetDevice()->ReleaseBuffer(s->m_buffer);
    s->m_buffer = nullptr;
    if (s->m_info.flags & SND_FLAG_STARTED)
    {
        ASSERT_TEXT(s->m_category->GetNumPlaying(), "m_category->GetNumPlaying()");
        s->m_category->RemovePlaying();
    }
    if (s->m_task)
        HandleClose(s->m_task);
    if (s->m_context)
        HandleClose(s->m_context);
    // The links are removed whether or not the sound is on the list in question, so Remove has to
    // accept a link that is on none.
    SndList::Remove(&s->m_wakeLink);
    SndList::Remove(&s->m_envelopeLink);
    for (SndEnvelope*& e : s->m_envelopes)
    {
        delete e;
        e = nullptr;
    }
    SndEnvRemoveSource(s);
    SndList::Remove(&s->m_playLink);
    SndList::Remove(&s->m_endLink);
    SndList::Remove(&s->m_loopLink);
    delete s;
}

// Destroys ended sounds from the head until it meets a live one, moves that to the tail and stops.
// The cost of a call stays small: with ten live sounds, it takes ten calls to look at each once.
void SndSoundsEndCheck()
{
    uint32_t now = SndCoreNow();
    while (!s_endCheck.Empty())
    {
        CSoundImp* s = ISoundOf(s_endCheck.head.next);
        bool alive = (s->m_info.flags & SND_FLAG_LOOP_TIME)
                         ? (int32_t)(now - s->m_startTime) < (int32_t)s->m_info.loopTime
                         : s->IsAlive();
        if (!alive)
        {
            SndSoundDestroy(s);
            continue;
        }
        s_endCheck.PushTail(&s->m_endLink, s);
        break;
    }
}

// Gives voices to the nearest audible loops of each category, up to its limit, and makes the
// others virtual. With a limit of 2 and squared distances of 4, 9 and 25, the first two play and
// the third goes virtual.
void SndSoundsAssignVoices()
{
    struct IVoice
    {
        CSoundImp* sound;
        uint32_t category;
        float distanceSq;
    };
    unsigned n = 0;
    for (SndLink* l = s_positional.head.next; l != &s_positional.head; l = l->next)
        ++n;
    if (!n)
        return;
    IVoice* voices = (IVoice*)ALLOC(n * sizeof(IVoice));
    unsigned count = 0;
    for (SndLink* l = s_positional.head.next; l != &s_positional.head;)
    {
        CSoundImp* s = ISoundOf(l);
        l = l->next;
        float d2 = 0;
        // Loops out of range are left out of the array, so they do not use up a place in their
        // category.
        if (!SndIsAudible(&s->m_info, &d2))
        {
            s->MakeVirtual();
            continue;
        }
        s->m_distanceSq = d2;
        voices[count++] = IVoice{s, s->m_info.categoryId, d2};
    }
    // Sorting by category first puts each category in one run, nearest first, so one pass with a
    // single counter is enough.
    std::sort(voices, voices + count,
              [](const IVoice& a, const IVoice& b) {
                  return a.category != b.category ? a.category < b.category
                                                  : a.distanceSq < b.distanceSq;
              });
    CSoundDevice* dev = SndGetDevice();
    int32_t inCategory = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        if (i == 0 || voices[i].category != voices[i - 1].category)
            inCategory = 0;
        CSoundImp* s = voices[i].sound;
        int32_t limit = s->m_category->GetLimit();
        if (inCategory < limit)
        {
            ++inCategory;
            if (s->m_virtual)
            {
                s->m_virtual = 0;
                s_playing.PushTail(&s->m_playLink, s);
                // A streaming loop keeps its ring while virtual and may never have been played:
                // it starts here like a sound that gets a new buffer.
                if (s->m_buffer && s->m_played)
                    dev->IsPlaying(s->m_buffer);
                else
                {
                    if (!s->m_buffer)
                        s->m_buffer = s->m_entry->CreatePlayBuffer();
                    if (s->m_buffer)
                    {
                        // Virtual sounds are off the play list and miss SndUpdateAllVolumes, so
                        // the volume is computed afresh here.
                        s->m_info.deviceVolume = SndCalcVolume(&s->m_info);
                        SndCoreMark3DDirty();
                        dev->PlaySound(&s->m_info, &s->m_entry->m_format, s->m_buffer);
                        s->m_played = true;
                    }
                }
            }
        }
        else if (!s->m_virtual)
            s->MakeVirtual();
    }
    FREE(voices);
}

void SndSoundsStepEnvelopes()
{
    uint32_t now = SndCoreNow();
    uint32_t interval = SndGetQualityPreset()->faderIntervalMs;
    CSoundDevice* dev = SndGetDevice();
    static const uint32_t envelopeFlags[SND_ENVELOPES] = {0x80000, 0x100000, 0x200000};
    for (SndLink* l = s_envelopes.head.next; l != &s_envelopes.head;)
    {
        CSoundImp* s = ISoundOf(l);
        // The next link is read first because the sound may leave the list at the end of this
        // pass.
        l = l->next;
        if ((s->m_info.flags & SND_FLAG_LEVEL_FILTER) && s->m_entry && s->IsAlive())
        {
            uint32_t ms = now - s->m_filterTime;
            // Two calls within the same millisecond give 0, so the filter gets a step of at least
            // 1.
            s->m_entry->UpdateFilter(ms ? ms : 1);
            s->m_filterTime = now;
        }
        uint32_t dt = now - s->m_envelopeTime;
        // When the step is skipped, m_envelopeTime stays put and the time adds up. With an
        // interval of 50 and a call every 20 ms, the step comes on the third call with dt at 60.
        if (!s->m_buffer || dt < interval || !(s->m_info.flags & 0x380000))
            continue;
        s->m_envelopeTime = now;
        for (unsigned k = 0; k < SND_ENVELOPES; ++k)
        {
            SndEnvelope* e = s->m_envelopes[k];
            if (!e || !(s->m_info.flags & envelopeFlags[k]))
                continue;
            float v = SndEnvelopeAdvance(e, dt);
            if (k == SND_ENVELOPE_VOLUME)
            {
                s->m_info.baseVolume = (int32_t)v;
                int32_t mb = SndCalcVolume(&s->m_info);
                if (mb != s->m_info.deviceVolume)
                {
                    s->m_info.deviceVolume = mb;
                    dev->SetVolume(s->m_buffer, mb);
                }
            }
            else if (k == SND_ENVELOPE_PITCH)
            {
                s->m_info.pitch = v;
                // Pitch is a factor on the sample rate: 1.5 at 22050 Hz gives 33075 Hz.
                dev->SetFrequency(s->m_buffer,
                                  (uint32_t)(v * (float)s->m_entry->m_format.nSamplesPerSec));
            }
            else
            {
                s->m_info.pan = v;
                dev->SetPan(s->m_buffer, v);
            }
            // Clearing the flag ends the stepping; the last value stays in m_info and goes on
            // applying.
            if (SndEnvelopeDone(e))
                s->m_info.flags &= ~envelopeFlags[k];
        }
        if (!(s->m_info.flags & SND_FLAG_ENVELOPE_MASK))
            SndList::Remove(&s->m_envelopeLink);
    }
}

void SndSoundsOnTypeVolume(unsigned type)
{
    (void)type;
}

void SndSoundsUpdateSourceEnvironments()
{
    SndEnvBeginFrame();
    CSoundDevice* dev = SndGetDevice();
    for (SndLink* l = s_playing.head.next; l != &s_playing.head; l = l->next)
    {
        CSoundImp* s = ISoundOf(l);
        // The environment is set on a device buffer, so sounds without one are skipped. The
        // occlusion target and next test time are kept in the sound from one call to the next.
        if (!s->m_buffer)
            continue;
        SndEnvUpdateSource(&s->m_info.position, s->m_category->GetEffects(), &s->m_sourceEnv,
                           &s->m_occlusionTarget, &s->m_nextOcclusionTest);
        dev->SetSourceEnvironment(s->m_buffer, &s->m_sourceEnv);
    }
}

SndSourceEnvRecord SndHandleGetSourceEnvForTests(HSound handle)
{
    CSoundHandle* h = static_cast<CSoundHandle*>(HandleGetObject(handle));
    // A handle whose sound is gone gives an empty record.
    return h->m_sound ? h->m_sound->m_sourceEnv : SndSourceEnvRecord{};
}

uint32_t SndSoundsStreamingCount()
{
    return s_streamingCount;
}

// A sound is on the wake list from AttachScript until it is destroyed, so the length of the list
// is the number of scripted sounds.
uint32_t SndSoundsScriptCount()
{
    uint32_t n = 0;
    for (SndLink* l = s_wake.head.next; l != &s_wake.head; l = l->next)
        ++n;
    return n;
}

// ---- Public operations ----

HSound SndPlay(const char16_t* name, uint32_t flags)
{
    ASSERT_TEXT(!(flags & SND_PLAY_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info{};
    info.flags = flags;
    return SndPlayWithInfo(name, &info);
}

// A distanceScale of 0 is allowed: SndPlayWithEnvelopes then drops the flag, and the general
// maximum distance applies.
HSound SndPlayAt(const char16_t* name, uint32_t flags, const Vec3* position, float distanceScale)
{
    ASSERT_TEXT(!(flags & SND_PLAY_AT_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info{};
    info.distanceScale = distanceScale;
    info.flags = flags | SND_FLAG_3D | SND_FLAG_DISTANCE_SCALE;
    info.position = *position;
    return SndPlayWithInfo(name, &info);
}

HSound SndPlayWithInfo(const char16_t* name, const SndPlayInfo* infoIn)
{
    return SndPlayWithEnvelopes(name, infoIn, nullptr);
}

// The other play functions end up here. Without SND_FLAG_NO_HANDLE the caller gets a handle even
// when no sound comes of it; that handle simply reads as not playing.
HSound SndPlayWithEnvelopes(const char16_t* name, const SndPlayInfo* infoIn,
                            const SndEnvelope* const* envelopes)
{
    ASSERT_TEXT(name, "filename");
    SndPlayInfo info = *infoIn;
    HSound handle;
    CSoundHandle* object = nullptr;
    if (info.flags & SND_FLAG_NO_HANDLE)
    {
        // A loop without a handle could not be stopped by its caller, so the combination is
        // refused.
        ASSERT_TEXT((info.flags & SND_FLAG_LOOPING) == 0, "(info.flags & SND_FLAG_LOOPING) == 0");
        info.flags |= SND_FLAG_DETACHED;
    }
    else
    {
        object = new CSoundHandle;
        handle = HandleCreate<HSound>(object);
    }
    // Tested after the handle is made, so callers need no special case while sound is off.
    if (SndIsSoundOff())
        return handle;
    if ((info.flags & SND_FLAG_DISTANCE_SCALE) && info.distanceScale == 0.0f)
        info.flags &= ~SND_FLAG_DISTANCE_SCALE;
    // A fixed pan and a 3-D position exclude each other; the pan wins.
    if ((info.flags & SND_FLAG_PAN) && (info.flags & SND_FLAG_3D))
        info.flags &= ~SND_FLAG_3D;
    SndCacheCreateSound(name, object, info.flags, &info, envelopes);
    return handle;
}

// True as long as a sound is attached, which includes a virtual loop that cannot be heard at the
// moment.
bool SndHandleIsPlaying(HSound handle)
{
    CSoundHandle* h;
    return ISoundHandleValid(handle, &h);
}

void SndHandleStop(HSound handle, uint32_t fadeMs)
{
    CSoundHandle* h;
    if (!ISoundHandleValid(handle, &h))
        return;
    CSoundImp* s = h->m_sound;
    // The script and the fade come before SndSoundDestroy, which closes the context and releases
    // the buffer that they need.
    if (s->m_context)
        SndScriptStop(s->m_context, fadeMs);
    if (fadeMs && s->m_buffer)
        SndDecodeFadeOut(s->m_buffer, fadeMs, s->m_info.deviceVolume);
    SndSoundDestroy(s);
}

// The sound goes on, but this handle can no longer stop or change it, and closing the handle no
// longer ends a loop.
void SndHandleDetach(HSound handle)
{
    CSoundHandle* h;
    if (ISoundHandleValid(handle, &h))
        h->m_sound->DetachHandle();
}

// Returns 0 only when the sound is gone. A sound that does not follow, or a move that is too
// small, still gives 1.
int SndHandleSetPosition(HSound handle, const Vec3* p)
{
    CSoundHandle* h;
    if (!ISoundHandleValid(handle, &h))
        return 0;
    CSoundImp* s = h->m_sound;
    if (!(s->m_info.flags & SND_FLAG_FOLLOW))
        return 1;
    float dx = p->x - s->m_info.position.x, dy = p->y - s->m_info.position.y,
          dz = p->z - s->m_info.position.z;
    // Measured from the last accepted position, so small moves add up. With a squared threshold of
    // 0.25 and steps of 0.3 in one direction, the first gives 0.09 and is ignored, the second
    // gives 0.36 and is taken.
    if (dx * dx + dy * dy + dz * dz >= SndCoreMoveThresholdSq())
    {
        s->m_info.position = *p;
        SndCoreMark3DDirty();
        if (s->m_buffer)
            SndGetDevice()->SetPosition(s->m_buffer, p);
        if (s->m_context)
            SndScriptSetPosition(s->m_context, p);
    }
    return 1;
}

void SndHandleSetVolume(HSound handle, float volume)
{
    CSoundHandle* h;
    ASSERT_TEXT(volume >= SND_MIN_VOLUME, "volume >= SND_MIN_VOLUME");
    ASSERT_TEXT(volume <= SND_MAX_VOLUME, "volume <= SND_MAX_VOLUME");
    if (!ISoundHandleValid(handle, &h))
        return;
    CSoundImp* s = h->m_sound;
    s->m_info.userVolume = SndVolumeToMb(volume);
    int32_t mb = SndCalcVolume(&s->m_info);
    if (mb != s->m_info.deviceVolume)
    {
        // Stored even without a buffer, and the device is called only when the value has changed.
        s->m_info.deviceVolume = mb;
        if (s->m_buffer)
            SndGetDevice()->SetVolume(s->m_buffer, mb);
    }
    // The script gets the volume as the caller gave it, not the converted value.
    if (s->m_context)
        SndScriptSetVolume(s->m_context, volume);
}

bool SndIsAudible(const SndPlayInfo* info, float* distanceSq)
{
    // distanceSq is not written on this path, so a caller that reads it must set it beforehand.
    if (!(info->flags & SND_FLAG_3D))
        return true;
    Vec3 l = SndGetListenerPosition();
    float dx = info->position.x - l.x, dy = info->position.y - l.y, dz = info->position.z - l.z;
    float d2 = dx * dx + dy * dy + dz * dz;
    if (distanceSq)
        *distanceSq = d2;
    // The scale is squared because the comparison is between squares: a squared factor of 100 and
    // a scale of 3 give 900, a reach of 30. A sound exactly at the limit is not audible.
    float limit = (info->flags & SND_FLAG_DISTANCE_SCALE) && info->distanceScale != 0.0f
                      ? SndCoreMaxDistanceFactorSq() * info->distanceScale * info->distanceScale
                      : SndGetMaxDistanceSq();
    return d2 < limit;
}

void SndUpdateAllVolumes()
{
    CSoundDevice* dev = SndGetDevice();
    for (SndLink* l = s_playing.head.next; l != &s_playing.head; l = l->next)
    {
        CSoundImp* s = ISoundOf(l);
        int32_t mb = SndCalcVolume(&s->m_info);
        if (mb != s->m_info.deviceVolume)
        {
            s->m_info.deviceVolume = mb;
            if (s->m_buffer)
                dev->SetVolume(s->m_buffer, mb);
        }
    }
}

// Only starts the fades; no sound is destroyed or taken off a list here.
void SndFadeOutAll(uint32_t ms)
{
    for (SndLink* l = s_playing.head.next; l != &s_playing.head; l = l->next)
    {
        CSoundImp* s = ISoundOf(l);
        if (!s->m_virtual && s->m_buffer)
            SndDecodeFadeOut(s->m_buffer, ms, s->m_info.deviceVolume);
    }
}

// The fades must start first, while the sounds still hold their buffers.
void SndStopAll(uint32_t fadeMs)
{
    SndFadeOutAll(fadeMs);
    SndMusicStopAll();
    SndDestroyAll();
    SndMusicDestroyAll();
}

// Three lists are needed: scripted sounds are off the play list, and virtual loops are only on the
// positional one. Each loop takes the head afresh, since destroying one sound may remove others.
void SndDestroyAll()
{
    while (!s_wake.Empty())
        SndSoundDestroy(ISoundOf(s_wake.head.next));
    while (!s_playing.Empty())
        SndSoundDestroy(ISoundOf(s_playing.head.next));
    while (!s_positional.Empty())
        SndSoundDestroy(ISoundOf(s_positional.head.next));
}

float SndHandleGetLevel(HSound handle)
{
    CSoundHandle* h;
    if (!ISoundHandleValid(handle, &h))
        return 0.0f;
    CSoundImp* s = h->m_sound;
    if (s->m_context)
        return SndScriptGetLevel(s->m_context);
    return s->m_entry ? s->m_entry->m_level : 0.0f;
}

void SndHandleSetKeyValue(HSound handle, uint32_t key, int32_t value)
{
    CSoundHandle* h;
    // Keys belong to scripts, so the call does nothing for a plain sound.
    if (!ISoundHandleValid(handle, &h) || !h->m_sound->m_context)
        return;
    SndScriptSetKey(h->m_sound->m_context, key, value);
}

int SndCountLive()
{
    return (int)IPlayingCount() - (int)s_streamingCount;
}

// The buffer still belongs to the sound. The result is also null for a live sound that has no
// buffer yet or is a virtual sample.
SndBuffer SndHandleGetBufferForTests(HSound handle)
{
    CSoundHandle* h;
    if (!ISoundHandleValid(handle, &h))
        return nullptr;
    return h->m_sound->m_buffer;
}
