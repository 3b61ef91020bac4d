// The decode thread, its task lists and the three kinds of task (sample decode, MP3 stream, fade).
#include "Engine/Sound/SndDecode.h"

#include "Engine/Sound/Mp3.h"
#include "Engine/Sound/SndArtistry.h"
#include "Engine/Sound/SndClock.h"
#include "Engine/Sound/SndMix.h"
#include "Engine/Sound/SndQuality.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeEvent.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace
{

// The link type below needs only a pointer to this class, while the task class embeds a link by
// value, so the name is declared first.
class ISndDecodeTask;

// A task carries its own link, so moving it between lists allocates nothing. A null `prev` means
// the link is in no list.
struct IDecodeLink
{
    IDecodeLink* prev = nullptr;
    IDecodeLink* next = nullptr;
    ISndDecodeTask* task = nullptr; // null for list heads and pass markers
};

// A circular list whose head is itself a link, so insertion and removal have no end cases. The
// head points at its own address, so a list must not be copied or moved.
struct IDecodeList
{
    IDecodeLink head;
    IDecodeList() { head.prev = head.next = &head; }
    bool Empty() const { return head.next == &head; }
};

// Does nothing for a link that is in no list, so the task destructor can call it whatever state
// the task is in. A link in a shared list may only be removed with `s_decodeLock` held.
void IUnlink(IDecodeLink* l)
{
    if (!l->prev)
        return;
    l->prev->next = l->next;
    l->next->prev = l->prev;
    l->prev = l->next = nullptr;
}

// Passing a list's head as `pos` appends at the tail, because the list is circular. `l` must not
// be linked anywhere, since its old neighbours would keep pointing at it.
void IInsertBefore(IDecodeLink* pos, IDecodeLink* l)
{
    l->prev = pos->prev;
    l->next = pos;
    pos->prev->next = l;
    pos->prev = l;
}

// The handle object of a task: each points at the other while both live; neither frees the other.
class IDecodeOwner final : public CRefObject
{
public:
    // Clearing the back pointer tells the rest of the code that nobody waits for the task: a
    // stream stops at its next update, and a finished task may be deleted.
    ~IDecodeOwner() override;
    ISndDecodeTask* task = nullptr;
};

class ISndDecodeTask
{
public:
    virtual ~ISndDecodeTask();
    // Returns non-zero to stay on the active list and zero to move to the finished list. The
    // decode thread calls it without `s_decodeLock`.
    virtual int Update() = 0;
    // The longest the task can wait for its next update. The pass asks only tasks that stay active
    // and sleeps for the smallest answer.
    virtual unsigned GetWakeMs() = 0;

    // A cut file: logged once by name (the decode goes on as at the end of the data).
    void OnCut()
    {
        if (cutLogged)
            return;
        cutLogged = true;
        LogMsgW(LOG_ERROR,
                u"Sound '%s' is cut inside a frame: it ends with the frames before the cut",
                name[0] ? name : u"(unnamed)");
    }

    IDecodeLink link;
    std::atomic<IDecodeOwner*> owner{nullptr};
    uint32_t flags = 0;
    // The task holds one reference of its own, given back in its destructor.
    SndBuffer buffer = nullptr;
    // Set only after `buffer`, `bufferBytes` and `format` have their results, because another
    // thread reads those three once it sees this flag.
    std::atomic<uint32_t> done{0};
    uint32_t bufferBytes = 0;
    WAVEFORMATEX format{};
    SndFilter* filter = nullptr;
    // Run from the task's destructor, not when decoding ends. Its presence also stops a stream and
    // lets a finished task be deleted while its handle is still open.
    std::atomic<SndDecodeCallback> callback{nullptr};
    void* callbackParam = nullptr;
    char16_t name[260] = {};
    bool cutLogged = false;
};

CritSect s_decodeLock = CRITSECT_STATIC_INIT;
ExeEvent s_decodeEvent = EXE_EVENT_STATIC_INIT(0);
ExeThread* s_decodeThread;
// Cleared to stop the thread. It also gates the callbacks, so tasks destroyed during shutdown do
// not run theirs.
std::atomic<bool> s_decodeRunning;
std::atomic<bool> s_decodeHold;
std::atomic<uint32_t> s_decodePasses;
// Counts live sample tasks, including finished ones that have not been deleted yet.
std::atomic<uint32_t> s_samplesInFlight;
uint32_t s_lastReap;
bool s_reapedOnce;

// The list is built on first use, so no static initialisation order has to be right.
IDecodeList& IActive()
{
    static IDecodeList s_list;
    return s_list;
}

IDecodeList& IFinished()
{
    static IDecodeList s_list;
    return s_list;
}

IDecodeOwner::~IDecodeOwner()
{
    if (task)
        task->owner = nullptr;
}

// The derived destructor has already run here, so a music stream is closed before its buffer is
// released. The callback runs after the owner is detached and before the lock is taken, so it may
// itself call functions here that lock.
ISndDecodeTask::~ISndDecodeTask()
{
    if (filter)
        SndFilterRelease(filter);
    if (buffer)
        SndGetDevice()->ReleaseBuffer(buffer);
    if (IDecodeOwner* o = owner.load())
    {
        o->task = nullptr;
        owner = nullptr;
    }
    if (s_decodeRunning)
        if (SndDecodeCallback cb = callback.load())
            cb(callbackParam);
    CritSectScope scope(&s_decodeLock);
    IUnlink(&link);
}

// The link gets its task before it becomes visible in the list. The event is needed because the
// thread waits without a timeout when no task is active.
void IEnqueue(ISndDecodeTask* task)
{
    task->link.task = task;
    {
        CritSectScope scope(&s_decodeLock);
        IInsertBefore(&IActive().head, &task->link);
    }
    ExeEventSet(&s_decodeEvent);
}

// ---- Fade ----

class ISndFadeTask final : public ISndDecodeTask
{
public:
    // The level falls in a straight line from 1 to 0. With `fadeMs` 200, 50 ms after the start
    // gives 1 - 50/200 = 0.75. A zero `fadeMs` skips the division and goes straight to 0.
    int Update() override
    {
        float f = 0.0f;
        if (fadeMs)
        {
            f = 1.0f - (float)(SndNow() - start) / (float)fadeMs;
            if (f < 0.0f)
                f = 0.0f;
            if (f > 1.0f)
                f = 1.0f;
        }
        SndGetDevice()->SetVolume(buffer, SndVolumeToMb(f) + volumeOffset);
        // The final level of 0 has already been sent to the device when this ends the task.
        return f != 0.0f;
    }
    unsigned GetWakeMs() override { return 50; }

    uint32_t fadeMs = 0;
    uint32_t start = 0;
    int32_t volumeOffset = 0;
};

// ---- Sample decode ----

class ISndMp3SampleTask final : public ISndDecodeTask
{
public:
    ISndMp3SampleTask(HandleRec* dataHandle, const void* data, size_t bytes)
        : m_dataHandle(dataHandle ? HandleDuplicate(dataHandle) : nullptr),
          m_data((const uint8_t*)data), m_bytes(bytes)
    {
        Mp3Open(&m_mp, data, bytes, &format);
        // Reserves sixteen times the input, up to 32 MiB: 1,000,000 bytes reserve 16,000,000,
        // while 3,000,000 would need 48,000,000 and get 33,554,432. This is only a first size, as
        // `DecodeStep` grows the block when needed.
        size_t reserve = bytes * 16;
        m_capacity = reserve < (32u << 20) ? reserve : (32u << 20);
        m_out = (uint8_t*)ALLOC(m_capacity ? m_capacity : 1);
        // The tag takes 3 bytes and the two counts 4 each, so at least 11 bytes are needed before
        // both can be read.
        if (bytes > 10 && memcmp(data, "AMP", 3) == 0)
        {
            m_lead = LeLoad32((const uint8_t*)data + 3);
            m_trail = LeLoad32((const uint8_t*)data + 7);
            m_data += SND_AMP_HEADER_BYTES;
            m_bytes -= SND_AMP_HEADER_BYTES;
        }
        s_samplesInFlight++;
    }
    ~ISndMp3SampleTask() override
    {
        HandleCloseSafe(m_dataHandle);
        FREE(m_out);
        s_samplesInFlight--;
    }

    int Update() override
    {
        // Limits the work of one pass so that other tasks get their turn. Zero steps leaves the
        // task waiting without decoding.
        uint32_t steps = SndGetDecodeSteps();
        if (!steps)
            return 1;
        int more = 1;
        for (uint32_t i = 0; i < steps && more; ++i)
            more = DecodeStep();
        if (more)
            return 1;
        bufferBytes = (uint32_t)m_count;
        // With no PCM there is no buffer, yet the task still reports done, so the caller gets a
        // null buffer instead of waiting forever.
        if (m_count)
        {
            buffer = SndGetDevice()->CreateSound(flags, &format, bufferBytes, m_out);
            if (filter)
            {
                // One ring entry per millisecond of the sample.
                uint32_t perMs =
                    format.nSamplesPerSec / 1000 * (format.nBlockAlign ? format.nBlockAlign : 2);
                // At 44100 Hz with 4-byte blocks, `perMs` is 44 * 4 = 176, so 176,400 bytes give
                // 1002 + 2 = 1004 entries. Below 1000 Hz `perMs` is 0, and the test avoids
                // dividing by it.
                uint32_t ring = perMs ? bufferBytes / perMs + 2 : 2;
                for (SndFilter* f = filter; f; f = f->m_next)
                    f->Init(&format, ring);
                SndFilterChainProcess(filter, (const int16_t*)m_out, bufferBytes);
            }
        }
        done = 1;
        return 0;
    }
    unsigned GetWakeMs() override { return 1; }

    // Decodes one step and returns 1 while more may follow. On the last step it trims the PCM and
    // returns 0.
    int DecodeStep()
    {
        // Makes room for the largest possible frame before decoding, so the decoder never runs
        // short of space.
        if (m_count + MP3_MAX_FRAME_PCM_BYTES > m_capacity)
        {
            size_t capacity = (m_capacity + MP3_MAX_FRAME_PCM_BYTES) * 2;
            uint8_t* grown = (uint8_t*)ALLOC(capacity);
            memcpy(grown, m_out, m_count);
            FREE(m_out);
            m_out = grown;
            m_capacity = capacity;
        }
        uint8_t* dst = m_out + m_count;
        unsigned room = MP3_MAX_FRAME_PCM_BYTES;
        int rc = Mp3Decode(&m_mp, &dst, &room);
        // The decoder lowers `room` by what it wrote. The count is updated before `rc` is tested,
        // so output from the final call is kept too.
        m_count += MP3_MAX_FRAME_PCM_BYTES - room;
        if (rc > 0)
            return 1;
        if (rc == MP3_DECODE_CUT)
            OnCut();
        // Drop the samples the trim header names; counts from the file are clamped to the PCM.
        uint64_t bytesPerSample = format.wBitsPerSample ? format.wBitsPerSample / 8u : 2u;
        // The products are 64-bit because a 32-bit count from the file could overflow when
        // multiplied. For 16-bit samples a count of 1105 drops 2210 bytes.
        uint64_t lead = (uint64_t)m_lead * bytesPerSample;
        uint64_t trail = (uint64_t)m_trail * bytesPerSample;
        if (lead + trail > m_count)
        {
            LogMsg(LOG_ERROR, "Sound: trim counts %u and %u exceed the %u decoded bytes", m_lead,
                   m_trail, (unsigned)m_count);
            // The lead is clamped first so that `m_count - lead` cannot go below zero. With 1000
            // bytes, a lead of 800 and a trail of 400, the trail becomes 200 and nothing is kept.
            if (lead > m_count)
                lead = m_count;
            if (trail > m_count - lead)
                trail = m_count - lead;
        }
        size_t keep = m_count - (size_t)(lead + trail);
        if (keep != m_count)
        {
            // The two ranges can overlap, which `memcpy` does not allow.
            memmove(m_out, m_out + lead, keep);
            m_count = keep;
        }
        return 0;
    }

private:
    HandleRec* m_dataHandle;
    const uint8_t* m_data;
    size_t m_bytes;
    Mp3Decoder m_mp;
    uint8_t* m_out = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
    uint32_t m_lead = 0;
    uint32_t m_trail = 0;
};

// ---- Streams ----

class ISndStreamTask : public ISndDecodeTask
{
public:
    // The first call starts the stream and later calls refill it. `done` is set even if the start
    // fails, so the caller learns of it through a null buffer.
    int Update() override
    {
        int cont;
        if (!buffer)
        {
            cont = Start();
            done = 1;
        }
        else
            cont = Refill();
        // A stream has no natural end when it loops, so closing its handle or setting a callback
        // is what ends it.
        return cont && owner.load() && !callback.load();
    }
    unsigned GetWakeMs() override { return 166; }

    // Must set `format`, `bufferBytes` and `m_chunk` before it calls `CommonStart`.
    virtual int Start() = 0;
    // Fills `bytes` at `dest`; non-zero while the source has more.
    virtual int Fill(uint8_t* dest, uint32_t bytes, uint32_t* written) = 0;
    virtual void OnEnd() {}

protected:
    // Creates the ring and fills it from offset 0 before anyone can see the buffer.
    int CommonStart()
    {
        CSoundDevice* dev = SndGetDevice();
        buffer = dev->CreateSound(flags, &format, bufferBytes, nullptr);
        if (!buffer)
            return 0;
        for (SndFilter* f = filter; f; f = f->m_next)
            f->Init(&format, bufferBytes);
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t b1 = 0, b2 = 0;
        if (!dev->Lock(buffer, 0, bufferBytes, &p1, &b1, &p2, &b2))
        {
            dev->ReleaseBuffer(buffer);
            // Cleared so that the destructor does not release it a second time and callers see the
            // start as failed.
            buffer = nullptr;
            return 0;
        }
        uint32_t written = 0;
        Fill((uint8_t*)p1, b1, &written);
        if (filter)
            SndFilterChainProcess(filter, (const int16_t*)p1, written);
        memset((uint8_t*)p1 + written, 0, b1 - written);
        dev->Unlock(buffer, p1, b1, p2, b2, written);
        // The whole ring is filled, so the next write goes back to offset 0, once playback has
        // moved on from there.
        m_writePos = 0;
        return 1;
    }

    // Tops up the part of the ring that has already been played. Returns zero when the stream is
    // over or the buffer cannot be locked.
    int Refill()
    {
        if (!buffer)
            return 0;
        CSoundDevice* dev = SndGetDevice();
        uint32_t play = 0;
        if (!dev->GetPlayPosition(buffer, &play))
            return 1;
        // The distance from the write position forward to the play position, around the ring. With
        // a 16,000-byte ring, play at 2000 and write at 12,000, it is 2000 - 12,000 + 16,000 =
        // 6000; the unsigned wrap in between cancels out.
        uint32_t free = play - m_writePos + (play < m_writePos ? bufferBytes : 0);
        if (m_chunk + SND_STREAM_GAP_BYTES >= free)
            return 1;
        // Writes whole chunks and leaves the gap unwritten, so the write position does not catch
        // up with the play position; equal positions would read as no free space. If 6000 bytes
        // were free, with chunks of 1000 and a gap of 500, `n` would be 5000.
        uint32_t n = (free - SND_STREAM_GAP_BYTES) / m_chunk * m_chunk;
        if (n > bufferBytes)
            return 1;
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t b1 = 0, b2 = 0;
        if (!dev->Lock(buffer, m_writePos, n, &p1, &b1, &p2, &b2))
            return 0;
        uint32_t w1 = 0, w2 = 0;
        int more = Fill((uint8_t*)p1, b1, &w1);
        if (filter)
            SndFilterChainProcess(filter, (const int16_t*)p1, w1);
        // The second part is the piece that wrapped to the start of the ring. It is skipped once
        // the source has ended.
        if (p2 && b2 && more)
        {
            more = Fill((uint8_t*)p2, b2, &w2);
            if (filter)
                SndFilterChainProcess(filter, (const int16_t*)p2, w2);
        }
        dev->Unlock(buffer, p1, b1, p2, b2, w1 + w2);
        // An ended source does not finish the stream until a write reaches the end of the ring. In
        // a 16,000-byte ring, a 5000-byte write at 8000 goes on, while one at 12,000 finishes.
        if (more || m_writePos + n < bufferBytes)
        {
            m_writePos = (m_writePos + w1 + w2) % bufferBytes;
            return 1;
        }
        dev->PlayToEnd(buffer);
        OnEnd();
        return 0;
    }

    uint32_t m_writePos = 0;
    // Size in bytes of the unit that refills are rounded down to. It must not be zero, because
    // `Refill` divides by it.
    uint32_t m_chunk = 0;
};

class ISndMp3StreamTask final : public ISndStreamTask
{
public:
    // Only stores the pointer, so the data must stay valid while the stream runs; looping reads it
    // again from the beginning. The duplicated handle is closed in the destructor.
    ISndMp3StreamTask(HandleRec* dataHandle, const void* data, size_t bytes)
        : m_dataHandle(dataHandle ? HandleDuplicate(dataHandle) : nullptr), m_data(data),
          m_bytes(bytes)
    {
    }
    ~ISndMp3StreamTask() override { HandleCloseSafe(m_dataHandle); }

    int Start() override
    {
        if (!Mp3Open(&m_mp, m_data, m_bytes, &format))
            return 0;
        flags |= SND_FLAG_STREAMING;
        // One chunk is the PCM of one MP3 frame, so the ring holds a whole number of frames.
        m_chunk = Mp3FrameBytes(format.nSamplesPerSec, format.nChannels, format.wBitsPerSample / 8);
        bufferBytes = SND_STREAM_RING_CHUNKS * m_chunk;
        return CommonStart();
    }

    // Reports the full size as written even at the end, because the rest is zeroed. The write
    // position therefore moves on over silence as it does over sound.
    int Fill(uint8_t* dest, uint32_t bytes, uint32_t* written) override
    {
        ASSERT(dest);
        *written = bytes;
        uint8_t* p = dest;
        unsigned left = bytes;
        bool restarted = false;
        bool stopped = false;
        while (left && !stopped)
        {
            int rc = Mp3Decode(&m_mp, &p, &left);
            if (rc > 0)
            {
                // A decoded frame allows another restart, so a very short sound can loop several
                // times within one fill.
                restarted = false;
                continue;
            }
            if (rc == MP3_DECODE_CUT)
                OnCut();
            // At the end (or the cut) a looping stream starts over, unless its data yields
            // nothing at all.
            if ((rc == 0 || rc == MP3_DECODE_CUT) &&
                (flags & (SND_FLAG_LOOPING | SND_FLAG_LOOP_TIME)) && !restarted &&
                Mp3Open(&m_mp, m_data, m_bytes, nullptr))
            {
                restarted = true;
                continue;
            }
            stopped = true;
        }
        if (stopped)
        {
            memset(p, 0, left);
            return 0;
        }
        return 1;
    }

private:
    HandleRec* m_dataHandle;
    const void* m_data;
    size_t m_bytes;
    Mp3Decoder m_mp;
};

// A stream from the adaptive-music library: four seconds of ring, refilled in hundredths.
class ISndArtistryStreamTask final : public ISndStreamTask
{
public:
    // Takes over the stream id and closes it when the task is destroyed.
    explicit ISndArtistryStreamTask(uint32_t stream) : m_stream(stream) {}
    ~ISndArtistryStreamTask() override { ArtistryClose(m_stream); }

    int Start() override
    {
        if (!ArtistryQueryFormat(m_stream, &format) || !format.nBlockAlign)
            return 0;
        // Rounds four seconds down to whole blocks. At 176,400 bytes per second and 4-byte blocks
        // this gives 705,600, and a chunk of 7056.
        bufferBytes =
            format.nAvgBytesPerSec * 4000 / 1000 / format.nBlockAlign * format.nBlockAlign;
        m_chunk = bufferBytes / 100;
        if (!m_chunk)
            return 0;
        return CommonStart();
    }

    // May deliver fewer bytes than asked for, and then reports just those. A read of nothing
    // counts as the end and leaves silence.
    int Fill(uint8_t* dest, uint32_t bytes, uint32_t* written) override
    {
        ASSERT(dest);
        uint32_t n = ArtistryRead(m_stream, dest, bytes);
        if (n)
        {
            *written = n;
            return (int)n;
        }
        memset(dest, 0, bytes);
        *written = bytes;
        return 0;
    }

private:
    uint32_t m_stream;
};

// Updates the active tasks once and returns how long the thread may sleep: 50 if a fade and a
// stream remain, or no limit if nothing does. The marker separates updated tasks from those still
// to come, so tasks queued during the pass go behind it and get their turn too.
unsigned IRunPass()
{
    CritSectEnter(&s_decodeLock);
    unsigned result = EXE_WAIT_INFINITE;
    IDecodeList& active = IActive();
    IDecodeLink marker;
    IInsertBefore(active.head.next, &marker);
    while (marker.next != &active.head)
    {
        IDecodeLink* l = marker.next;
        ISndDecodeTask* task = l->task;
        // Decoding can be slow, so the lock is dropped to let other threads queue tasks. The task
        // cannot vanish meanwhile: deletion takes tasks from the finished list, or from the active
        // list only after the thread has ended.
        CritSectLeave(&s_decodeLock);
        int keep = task->Update();
        CritSectEnter(&s_decodeLock);
        IUnlink(l);
        if (keep)
        {
            unsigned wake = task->GetWakeMs();
            if (wake < result)
                result = wake;
            // Going in front of the marker keeps the tasks in their order and out of the rest of
            // this pass.
            IInsertBefore(&marker, l);
        }
        else
            IInsertBefore(&IFinished().head, l);
    }
    // The marker lives on this stack frame, so it must leave the list before the function returns.
    IUnlink(&marker);
    CritSectLeave(&s_decodeLock);
    return result;
}

uint32_t IThreadProc(ExeThreadRec*)
{
    unsigned wait = EXE_WAIT_INFINITE;
    for (;;)
    {
        ExeEventWait(&s_decodeEvent, wait);
        // Also tests the running flag, so a stop gets through while a hold is on.
        while (s_decodeHold && s_decodeRunning)
            usleep(1000);
        if (!s_decodeRunning)
            break;
        wait = IRunPass();
        s_decodePasses++;
        if (!s_decodeRunning || SndGetDevice()->HasFailed())
            break;
    }
    return 0;
}

IDecodeOwner* IOwnerOf(HDecodeTask handle)
{
    return static_cast<IDecodeOwner*>(HandleGetObject(handle));
}

// The lock covers only the look at the first link, because the destructor takes it itself. That
// destructor also unlinks the task, which is what moves the loop on. The decode thread must have
// ended, or it could be using a task.
void IDestroyList(IDecodeList& list)
{
    for (;;)
    {
        ISndDecodeTask* task;
        {
            CritSectScope scope(&s_decodeLock);
            if (list.Empty())
                return;
            task = list.head.next->task;
        }
        delete task;
    }
}

} // namespace

int SndDecodeThreadStart()
{
    Mp3Startup();
    ArtistryInit();
    // Set before the thread is created, since the thread leaves as soon as it finds this false.
    s_decodeRunning = true;
    ASSERT_TEXT(!s_decodeThread, "!s_decodeThread");
    s_decodeThread = ExeThreadCreate(IThreadProc, nullptr, u"DsDecodeThread");
    return 1;
}

// The order matters: the thread is woken and waited for before its tasks are deleted, and the
// music library is shut down last because stream tasks close their streams in it.
void SndDecodeThreadStop()
{
    s_decodeRunning = false;
    if (s_decodeThread)
    {
        ExeEventSet(&s_decodeEvent);
        ExeThreadWaitClose(s_decodeThread);
        s_decodeThread = nullptr;
    }
    IDestroyList(IActive());
    IDestroyList(IFinished());
    s_reapedOnce = false;
    ArtistryShutdown();
}

namespace
{

// Gives the task an owner behind a new handle and queues it.
HDecodeTask IStart(ISndDecodeTask* task)
{
    // The owner is attached before the task is queued, because a stream that finds no owner ends
    // after its first update.
    IDecodeOwner* owner = new IDecodeOwner;
    owner->task = task;
    task->owner = owner;
    HDecodeTask handle = HandleCreate<HDecodeTask>(owner);
    IEnqueue(task);
    return handle;
}

} // namespace

HDecodeTask SndDecodeCreateArtistry(uint32_t stream)
{
    ASSERT_TEXT(stream, "m_context");
    ISndDecodeTask* task = new ISndArtistryStreamTask(stream);
    task->flags = SND_FLAG_STREAMING;
    return IStart(task);
}

HDecodeTask SndDecodeCreate(HandleRec* dataHandle, const void* data, size_t bytes, uint32_t flags,
                            SndFilter* filter, const char16_t* name)
{
    ASSERT_TEXT(data, "fileDataPtr");
    ISndDecodeTask* task;
    if (flags & SND_FLAG_STREAMING)
        task = new ISndMp3StreamTask(dataHandle, data, bytes);
    else
        task = new ISndMp3SampleTask(dataHandle, data, bytes);
    // Everything must be filled in before `IStart`, as the decode thread may run the task at once.
    task->flags = flags;
    task->filter = filter;
    if (name)
        StrCopy(task->name, name, 260);
    // Balanced by the release in the task destructor.
    if (filter)
        SndFilterAddRef(filter);
    return IStart(task);
}

// Returns 0 while the result is pending and 1 once it is settled, with a null buffer if there is
// no sound. `*format` is written only along with a buffer.
int SndDecodeGetResult(HDecodeTask* handle, SndBuffer* buffer, uint32_t* bytes,
                       WAVEFORMATEX* format)
{
    ASSERT_TEXT(handle && *handle, "handle");
    ASSERT_TEXT(format, "wfx");
    IDecodeOwner* owner = IOwnerOf(*handle);
    *buffer = nullptr;
    *bytes = 0;
    ISndDecodeTask* task = owner->task;
    if (!task)
    {
        HandleClose(*handle);
        *handle = HDecodeTask();
        return 1;
    }
    if (!task->done.load())
        return 0;
    if (task->buffer)
    {
        // The caller gets a reference of its own, so the buffer outlives the task.
        SndGetDevice()->AddRefBuffer(task->buffer);
        *buffer = task->buffer;
        *bytes = task->bufferBytes;
        *format = task->format;
    }
    // A running stream keeps its handle, since closing it would stop the refills. In the other
    // cases the handle is finished with, so it is closed and cleared.
    if (!(task->flags & SND_FLAG_STREAMING) || !task->buffer)
    {
        HandleClose(*handle);
        *handle = HDecodeTask();
    }
    return 1;
}

void* SndDecodeSetCallback(HDecodeTask handle, SndDecodeCallback callback, void* param)
{
    IDecodeOwner* owner = IOwnerOf(handle);
    if (ISndDecodeTask* task = owner->task)
    {
        // The parameter is stored first, so whoever sees the callback also sees its parameter.
        task->callbackParam = param;
        task->callback = callback;
        return param;
    }
    // The task is already gone, so its destructor can no longer make the call; it is made here,
    // and its result returned.
    return callback ? callback(param) : nullptr;
}

// The fade has no owner or handle, so it is deleted by `SndDecodeUpdate` once finished. It takes
// its own reference to keep the buffer alive until then.
void SndDecodeFadeOut(SndBuffer buffer, uint32_t ms, int32_t volumeOffset)
{
    ASSERT(buffer);
    ISndFadeTask* task = new ISndFadeTask;
    task->fadeMs = ms;
    task->start = SndNow();
    task->volumeOffset = volumeOffset;
    SndGetDevice()->AddRefBuffer(buffer);
    task->buffer = buffer;
    IEnqueue(task);
}

int SndDecodeShouldStream(const void* data, size_t bytes, uint32_t flags)
{
    if (bytes < SND_STREAM_MIN_BYTES)
        return 0;
    const uint8_t* p = (const uint8_t*)data;
    // Only the sample task applies the trim counts. A looping sound with a non-zero count is
    // therefore decoded whole, while one that plays once may stream.
    if (memcmp(p, "AMP", 3) == 0 && (LeLoad32(p + 3) || LeLoad32(p + 7)))
        return (flags & (SND_FLAG_LOOPING | SND_FLAG_LOOP_TIME)) ? 0 : 1;
    return 1;
}

void SndDecodeUpdate()
{
    uint32_t now = SndNow();
    // The signed difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (s_reapedOnce && (int32_t)(now - s_lastReap) < (int32_t)SND_DECODE_REAP_MS)
        return;
    s_reapedOnce = true;
    s_lastReap = now;
    IDecodeList reap;
    {
        CritSectScope scope(&s_decodeLock);
        IDecodeList& finished = IFinished();
        while (!finished.Empty())
        {
            IDecodeLink* l = finished.head.next;
            ISndDecodeTask* task = l->task;
            IUnlink(l);
            if (!task->owner.load() || task->callback.load())
                IInsertBefore(&reap.head, l);
            else
            {
                // A task still in use goes to the back and ends the search, so the next call
                // begins with another one. Without the break, a list of tasks in use would turn
                // round forever.
                IInsertBefore(&finished.head, l);
                break;
            }
        }
    }
    // Runs outside the lock because each destructor takes it and may run a callback, here on the
    // caller's thread. The destructor unlinks the task, so the list shrinks.
    while (!reap.Empty())
        delete reap.head.next->task;
}

// Finished tasks still count until they are deleted.
uint32_t SndDecodeTaskCount()
{
    CritSectScope scope(&s_decodeLock);
    uint32_t n = 0;
    for (IDecodeList* list : {&IActive(), &IFinished()})
        for (IDecodeLink* l = list->head.next; l != &list->head; l = l->next)
            ++n;
    return n;
}

uint32_t SndDecodeSamplesInFlight()
{
    return s_samplesInFlight;
}

void SndDecodeWakeForTests()
{
    ExeEventSet(&s_decodeEvent);
}

uint32_t SndDecodePassCountForTests()
{
    return s_decodePasses;
}

// Takes effect between passes; one that is already running completes.
void SndDecodeHoldForTests(bool hold)
{
    s_decodeHold = hold;
}
