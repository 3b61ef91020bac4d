// The sound cache: one entry per file name and buffer kind, which reads the file once, decodes it
// on the decode thread (or sets it up for streaming) and hands each sound its playable copy.
#include "Engine/Sound/SndLocal.h"

#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndQuality.h"
#include "Engine/Sound/SndScript.h"

#include "Base/Os/OsSys.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace
{

constexpr unsigned kCacheBuckets = 128;
constexpr uint32_t kRiffTypeScript = 8;

// Hash chains; an entry stays in the bucket hash % 128 from its creation until IDestroyEntry, for
// example hash 300 in bucket 44.
SndList s_cacheBuckets[kCacheBuckets];
// Entries to dispatch again on the next update: their file, their decode task or a sound's stream
// is not ready yet.
SndList s_pending;
// Entries whose last sound has left, longest idle at the head. An entry with sounds is not on this
// list, which is what protects it from SndCacheTrim.
SndList s_lru;
// The sum of m_cacheBytes over the entries. Each change to one must be made to the other, or the
// assertions on release fire.
uint32_t s_cacheBytes;
uint32_t s_cacheLimit = 16u << 20;
uint32_t s_memoryMbForTests;

CSndCacheImp* IEntryOf(SndLink* l)
{
    return (CSndCacheImp*)l->owner;
}

// Unlocks the data before closing the handle it came from. Both members are reset, so a second
// call does nothing.
void ICloseFile(CSndCacheImp* e)
{
    if (e->m_fileData)
    {
        FileUnlockData(e->m_file, e->m_fileData);
        e->m_fileData = nullptr;
        e->m_fileBytes = 0;
    }
    if (e->m_file)
    {
        HandleClose(e->m_file);
        e->m_file = HFile();
    }
}

void IOpenFile(CSndCacheImp* e)
{
    unsigned error = 0;
    e->m_file = FileOpen(e->m_name, FILE_OPEN_READ, &error);
    if (!e->m_file)
    {
        LogMsgW(LOG_ERROR, u"Sound '%s' not found", e->m_name);
        // An invalid entry skips the loading half of Dispatch, so the missing file is not tried
        // again for it.
        e->m_valid = 0;
    }
}

// Gives back all the entry owns and unlinks it from the three lists before deleting it. The sounds
// must be gone already, because they point back at the entry.
void IDestroyEntry(CSndCacheImp* e)
{
    ASSERT_TEXT(e->m_sounds.Empty(), "!m_sounds.Head()");
    if (e->m_buffer)
        SndGetDevice()->ReleaseBuffer(e->m_buffer);
    ASSERT_TEXT(s_cacheBytes >= e->m_cacheBytes, "s_cacheBytes >= m_cacheBytes");
    s_cacheBytes -= e->m_cacheBytes;
    ICloseFile(e);
    if (e->m_task)
        HandleClose(e->m_task);
    if (e->m_script)
        HandleClose(e->m_script);
    if (e->m_filter)
        SndFilterRelease(e->m_filter);
    SndList::Remove(&e->m_hashLink);
    SndList::Remove(&e->m_lruLink);
    SndList::Remove(&e->m_pendingLink);
    delete e;
}

// Whether a request may be decoded: unimportant one-shots only while audible and while the
// decode limit allows.
bool IMayDecode(uint32_t flags)
{
    unsigned type = flags & SND_FLAG_TYPE_MASK;
    // Looping sounds and types 3 and 4 skip both the volume test and the decode limit.
    if ((flags & (SND_FLAG_LOOPING | SND_FLAG_LOOP_TIME)) || type == 3 || type == 4)
        return true;
    return SndGetTypeVolume(type < SND_NUM_TYPES ? type : 0) >= 0.01f &&
           SndDecodeSamplesInFlight() < SndGetDecodeLimit();
}

} // namespace

void CSndCacheImp::AddSound(CSoundImp* sound)
{
    m_sounds.PushTail(&sound->m_cacheLink, sound);
    // An entry in use must not be trimmed, so it leaves the idle list with its first sound.
    SndList::Remove(&m_lruLink);
}

void CSndCacheImp::RemoveSound(CSoundImp* sound)
{
    SndList::Remove(&sound->m_cacheLink);
    sound->m_entry = nullptr;
    // Going to the tail makes this the most recently idle entry and so the last to be trimmed.
    if (m_sounds.Empty())
        s_lru.PushTail(&m_lruLink, this);
}

// Takes one stream buffer's size out of the entry's and the cache's totals together and returns
// it; AddStreamBytes is the exact reverse.
uint32_t CSndCacheImp::ReleaseStreamBytes()
{
    ASSERT_TEXT(s_cacheBytes >= m_bufferSize, "s_cacheBytes >= m_bufferSize");
    ASSERT_TEXT(m_cacheBytes >= m_bufferSize, "m_cacheBytes >= m_bufferSize");
    s_cacheBytes -= m_bufferSize;
    m_cacheBytes -= m_bufferSize;
    return m_bufferSize;
}

void CSndCacheImp::AddStreamBytes()
{
    m_cacheBytes += m_bufferSize;
    s_cacheBytes += m_bufferSize;
}

// Duplicates the entry's decoded buffer for one sound, so that each sound can play on its own
// while the entry keeps the original. Returns null when there is nothing to copy. Streaming
// entries have no such original and must not come here.
SndBuffer CSndCacheImp::CreatePlayBuffer()
{
    if (!m_valid)
        return nullptr;
    ASSERT(!(m_flags & SND_FLAG_STREAMING));
    if (!m_buffer)
        return nullptr;
    CSoundDevice* dev = SndGetDevice();
    SndBuffer copy = dev->DuplicateBuffer(m_buffer);
    if (copy)
        return copy;
    // The device could not duplicate the buffer, so the original is released and its bytes leave
    // the totals.
    dev->ReleaseBuffer(m_buffer);
    ASSERT_TEXT(s_cacheBytes >= m_cacheBytes, "s_cacheBytes >= m_cacheBytes");
    s_cacheBytes -= m_cacheBytes;
    m_cacheBytes = 0;
    m_buffer = nullptr;
    return nullptr;
}

// Makes a decode task that reads the entry's locked file data, which is why a streaming entry
// keeps its file open after loading.
HDecodeTask CSndCacheImp::StartStream()
{
    return SndDecodeCreate(m_file.rec, m_fileData, m_fileBytes, m_flags, m_filter, m_name);
}

void CSndCacheImp::UpdateFilter(uint32_t ms)
{
    if (!m_filter)
        return;
    SndFilterChainSetSteps(m_filter, ms);
    m_filter->ReadLevel(&m_level);
}

// Moves the entry as far as it can go without waiting. The first half turns the file into a
// script, a decoded buffer or a streaming entry; the second serves the sounds that have not
// started. When something is not ready the entry goes onto s_pending and SndCacheUpdatePending
// calls again, so each step must bear being entered repeatedly.
void CSndCacheImp::Dispatch()
{
    // Loading.
    if (!m_buffer && !m_script && !(m_flags & SND_FLAG_STREAMING) && m_valid)
    {
        if (!m_task)
        {
            if (!m_file)
                m_valid = 0;
            else if (!FileIsReady(m_file))
            {
                s_pending.PushTail(&m_pendingLink, this);
                return;
            }
            else
            {
                unsigned bytes = 0;
                m_fileData = FileLockData(m_file, &bytes);
                m_fileBytes = bytes;
                if (m_fileData && RiffGetType(m_fileData, bytes) == kRiffTypeScript)
                {
                    // The RIFF handle reads from the locked file data, so it is closed before
                    // ICloseFile unlocks that data.
                    HRiff riff = RiffOpen(0, bytes, m_fileData);
                    m_script = SndScriptLoad(m_name, riff);
                    HandleClose(riff);
                    m_cacheBytes += bytes;
                    s_cacheBytes += bytes;
                    ICloseFile(this);
                }
                else if (!IMayDecode(m_flags))
                {
                    // Refused for now: the waiting sounds fail; the next request reads the file
                    // again rather than finding the entry without a file for good.
                    ICloseFile(this);
                    IOpenFile(this);
                    for (SndLink* l = m_sounds.head.next; l != &m_sounds.head;)
                    {
                        CSoundImp* s = (CSoundImp*)l->owner;
                        // Step on before destroying the sound, because its link goes with it.
                        l = l->next;
                        SndSoundDestroy(s);
                    }
                    SndList::Remove(&m_pendingLink);
                    return;
                }
                else
                {
                    if (m_flags & SND_FLAG_LEVEL_FILTER)
                        m_filter = SndFilterCreate(0);
                    // Setting the flag ends loading for good: later calls skip this half, and each
                    // sound polls a stream of its own.
                    if (SndDecodeShouldStream(m_fileData, m_fileBytes, m_flags))
                        m_flags |= SND_FLAG_STREAMING;
                    else
                        m_task = SndDecodeCreate(m_file.rec, m_fileData, m_fileBytes, m_flags,
                                                 m_filter, m_name);
                }
            }
        }
        if (m_task)
        {
            // False means the task is still running. A task made just above is asked in the same
            // call, then again on later updates.
            if (!SndDecodeGetResult(&m_task, &m_buffer, &m_bufferSize, &m_format))
            {
                s_pending.PushTail(&m_pendingLink, this);
                return;
            }
            // A finished task without a buffer means decoding failed, so the entry becomes
            // invalid.
            m_valid = m_buffer != nullptr;
            m_cacheBytes += m_bufferSize;
            s_cacheBytes += m_bufferSize;
            ICloseFile(this);
        }
    }

    // Hand-out.
    bool waiting = false;
    for (SndLink* l = m_sounds.head.next; l != &m_sounds.head;)
    {
        CSoundImp* s = (CSoundImp*)l->owner;
        l = l->next;
        // Leaves out sounds already served: those with a buffer, a virtual voice or a script
        // context, and those already started.
        if (s->m_buffer || s->m_virtual || s->m_context || (s->m_info.flags & SND_FLAG_STARTED))
            continue;
        if (m_script)
        {
            s->AttachScript(m_script);
            continue;
        }
        if (m_flags & SND_FLAG_STREAMING)
        {
            if (!s->PollStream())
            {
                waiting = true;
                continue;
            }
            // The poll is over but brought no buffer, so the stream failed and the sound is given
            // up.
            if (!s->m_buffer)
            {
                SndSoundDestroy(s);
                continue;
            }
        }
        if (!s->Start())
            SndSoundDestroy(s);
    }
    // Only a stream that is not ready keeps the entry pending; otherwise it needs no further
    // visits.
    if (!waiting)
        SndList::Remove(&m_pendingLink);
    else if (!SndList::Linked(&m_pendingLink))
        s_pending.PushTail(&m_pendingLink, this);
    if (m_filter)
        SndFilterChainReset(m_filter);
}

// Finds or makes the entry for a name, attaches a new sound to it and dispatches at once, so a
// sound whose data is already decoded can start within the call. Names match without regard to
// case, and the flags in SND_FLAG_CACHE_KEY_MASK must agree too, so one file may have several
// entries.
void SndCacheCreateSound(const char16_t* name, CSoundHandle* handle, uint32_t flags,
                         const SndPlayInfo* info, const SndEnvelope* const* envelopes)
{
    uint32_t hash = StrHashI(name);
    SndList& bucket = s_cacheBuckets[hash % kCacheBuckets];
    for (SndLink* l = bucket.head.next; l != &bucket.head; l = l->next)
    {
        CSndCacheImp* e = IEntryOf(l);
        if (e->m_hash == hash &&
            (e->m_flags & SND_FLAG_CACHE_KEY_MASK) == (flags & SND_FLAG_CACHE_KEY_MASK) &&
            StrCmpI(e->m_name, name) == 0)
        {
            // A single sound is dropped while the entry still holds any sound; no new sound is
            // attached to the handle.
            if ((flags & SND_FLAG_SINGLE) && !e->m_sounds.Empty())
                return;
            SndSoundCreate(e, handle, info, flags, envelopes);
            e->Dispatch();
            return;
        }
    }
    CSndCacheImp* e = new CSndCacheImp;
    // The first request's flags stay with the entry and settle whether it may decode, stream or
    // have a level filter.
    e->m_flags = flags;
    e->m_hash = hash;
    StrCopy(e->m_name, name, 260);
    bucket.PushTail(&e->m_hashLink, e);
    IOpenFile(e);
    s_pending.PushTail(&e->m_pendingLink, e);
    // The sound must be on the entry before Dispatch, which serves only the sounds in its list.
    SndSoundCreate(e, handle, info, flags, envelopes);
    e->Dispatch();
}

void SndCacheUpdatePending()
{
    // Entries may leave the list (or be re-appended) while they dispatch: walk a snapshot count.
    unsigned n = 0;
    for (SndLink* l = s_pending.head.next; l != &s_pending.head; l = l->next)
        ++n;
    for (unsigned i = 0; i < n && !s_pending.Empty(); ++i)
    {
        CSndCacheImp* e = IEntryOf(s_pending.head.next);
        // Taken off first, so an entry that still waits goes back to the tail and the next turn
        // meets a different one.
        SndList::Remove(&e->m_pendingLink);
        e->Dispatch();
    }
}

// Destroys idle entries, longest idle first, until the total is below the limit. It stops when
// none is idle, so sounds in use can hold the cache above its limit.
void SndCacheTrim()
{
    while (s_cacheBytes >= s_cacheLimit && !s_lru.Empty())
        IDestroyEntry(IEntryOf(s_lru.head.next));
}

// Recalculates the volume of each sound of one type and calls the device only where it changed.
// Sounds without a buffer still store the new value.
void SndCacheUpdateTypeVolume(unsigned type)
{
    CSoundDevice* dev = SndGetDevice();
    for (SndList& bucket : s_cacheBuckets)
        for (SndLink* l = bucket.head.next; l != &bucket.head; l = l->next)
        {
            CSndCacheImp* e = IEntryOf(l);
            for (SndLink* sl = e->m_sounds.head.next; sl != &e->m_sounds.head; sl = sl->next)
            {
                CSoundImp* s = (CSoundImp*)sl->owner;
                if ((s->m_info.flags & SND_FLAG_TYPE_MASK) != type)
                    continue;
                int32_t mb = SndCalcVolume(&s->m_info);
                if (mb != s->m_info.deviceVolume)
                {
                    s->m_info.deviceVolume = mb;
                    if (s->m_buffer)
                        dev->SetVolume(s->m_buffer, mb);
                }
            }
        }
}

// Removes the entries tied to the current device, with their sounds, and keeps script entries. The
// device must still be running, because their buffers are released through it.
void SndCacheDropSamples()
{
    for (SndList& bucket : s_cacheBuckets)
        for (SndLink* l = bucket.head.next; l != &bucket.head;)
        {
            CSndCacheImp* e = IEntryOf(l);
            l = l->next;
            if (e->m_script)
                continue;
            while (!e->m_sounds.Empty())
                SndSoundDestroy((CSoundImp*)e->m_sounds.head.next->owner);
            IDestroyEntry(e);
        }
}

void SndCacheDestroyAll()
{
    for (SndList& bucket : s_cacheBuckets)
        while (!bucket.Empty())
        {
            CSndCacheImp* e = IEntryOf(bucket.head.next);
            // Sounds still on the entry go first.
            while (!e->m_sounds.Empty())
                SndSoundDestroy((CSoundImp*)e->m_sounds.head.next->owner);
            IDestroyEntry(e);
        }
    ASSERT_TEXT(s_pending.Empty(), "!s_pending.Head()");
    ASSERT_TEXT(s_lru.Empty(), "!s_lru.Head()");
}

// Picks the limit from the machine's memory: 271 MB gives 16 MB, 272 gives 32 MB and 400 or more
// gives 64 MB. The OpenAL preference gives 16 MB whatever the memory.
void SndCacheSetLimit()
{
    uint32_t mb = s_memoryMbForTests;
    if (!mb)
    {
        OsSystemInfo info{};
        OsGetSystemInfo(&info);
        mb = info.memoryMb;
    }
    if (mb < 272 || SndGetDevicePref() == SND_DEVICE_PREF_OPENAL)
        s_cacheLimit = 16u << 20;
    else if (mb < 400)
        s_cacheLimit = 32u << 20;
    else
        s_cacheLimit = 64u << 20;
}

uint32_t SndCacheGetLimit()
{
    return s_cacheLimit;
}

uint32_t SndCacheGetBytes()
{
    return s_cacheBytes;
}

void SndSetMemoryMbForTests(uint32_t mb)
{
    s_memoryMbForTests = mb;
}
