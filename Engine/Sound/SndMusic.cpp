// The music queue and its streams.
#include "Engine/Sound/SndMusic.h"

#include "Engine/Sound/SndArtistry.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace
{

// A stream moves through these in order as IUpdate steps it. IStop can cut in at any point: with a
// decode task the stream waits in MUSIC_STOPPING for IOnTaskGone, without one it goes straight to
// MUSIC_STOPPED.
enum : uint32_t
{
    MUSIC_OPEN = 0,
    MUSIC_LOADING = 1,
    MUSIC_PLAYING = 2,
    MUSIC_STOPPING = 3,
    MUSIC_STOPPED = 4,
};

class IMusicHandle;

// Owned by the queue and freed only by IDestroy. The stream and its handle object point at each
// other, and whichever goes first clears the other's pointer.
struct SndMusicStream
{
    SndLink link;
    IMusicHandle* handle = nullptr;
    HDecodeTask task;
    SndPlayInfo info{};
    SndBuffer m_buffer = nullptr;
    uint32_t m_state = MUSIC_OPEN;
    HFile file;
    uint32_t bufferBytes = 0;
    const void* fileData = nullptr;
    unsigned fileBytes = 0;
    uint32_t envelopeStamp = 0;
    uint32_t fadeOutMs = SND_MUSIC_FADE_MS;
    SndEnvelopeKey keys[SND_MUSIC_MAX_ENVELOPE_KEYS] = {};
    uint32_t keyCount = 0;
    // Index of the envelope key at or before the present position; it only moves forward.
    uint32_t cursor = 0;
    uint32_t elapsed = 0;
    WAVEFORMATEX format{};
    char16_t name[260] = {};
};

class IMusicHandle final : public CRefObject
{
public:
    ~IMusicHandle() override;
    SndMusicStream* stream = nullptr;
};

// Passed to ArtistryOpen when a stream opens; the setters and the key callback below fill it in
// beforehand.
struct SndMusicContext
{
    int32_t kind = 1;
    int32_t state = 0;
    int32_t area = 0;
    int32_t params[3] = {};
};

SndList s_musicQueue;
SndMusicContext s_musicContext;

SndMusicStream* IStreamOf(SndLink* l)
{
    return (SndMusicStream*)l->owner;
}

SndMusicStream* IHead()
{
    return s_musicQueue.Empty() ? nullptr : IStreamOf(s_musicQueue.head.next);
}

// Callback of a stopping stream's decode task. The head test comes first, so the state of a stream
// that is not the head is never read.
void* IOnTaskGone(void* param)
{
    SndMusicStream* s = (SndMusicStream*)param;
    if (s == IHead() && s->m_state == MUSIC_STOPPING)
        s->m_state = MUSIC_STOPPED;
    return nullptr;
}

// Safe to repeat: a stream already stopping or stopped is left alone. It does not free the stream;
// a later SndMusicUpdate does that once the state is MUSIC_STOPPED.
void IStop(SndMusicStream* s)
{
    if (s->m_state == MUSIC_STOPPING || s->m_state == MUSIC_STOPPED)
        return;
    CSoundDevice* dev = SndGetDevice();
    if (s->m_buffer)
    {
        if (dev->IsPlaying(s->m_buffer))
            SndDecodeFadeOut(s->m_buffer, s->fadeOutMs, s->info.deviceVolume);
        dev->ReleaseBuffer(s->m_buffer);
        s->m_buffer = nullptr;
    }
    if (s->task)
    {
        // The state is set before the callback is registered, because IOnTaskGone ignores a stream
        // that is not yet in MUSIC_STOPPING.
        s->m_state = MUSIC_STOPPING;
        SndDecodeSetCallback(s->task, IOnTaskGone, s);
    }
    else
        s->m_state = MUSIC_STOPPED;
}

void IUnlockFile(SndMusicStream* s)
{
    if (s->fileData)
        FileUnlockData(s->file, s->fileData);
    s->fileData = nullptr;
}

// Order matters: the callback is cleared before the task is closed, so it cannot reach a deleted
// stream, and the file data is unlocked only after the task that was created on it is closed.
void IDestroy(SndMusicStream* s)
{
    if (s->handle)
        s->handle->stream = nullptr;
    if (s->task)
    {
        SndDecodeSetCallback(s->task, nullptr, nullptr);
        HandleClose(s->task);
    }
    IUnlockFile(s);
    if (s->file)
        HandleClose(s->file);
    if (s->m_buffer)
        SndGetDevice()->ReleaseBuffer(s->m_buffer);
    SndList::Remove(&s->link);
    delete s;
}

// The result is stored even without a buffer; IStop later hands the stored value to the fade-out.
void ISetDeviceVolume(SndMusicStream* s)
{
    int32_t mb = SndCalcVolume(&s->info);
    s->info.deviceVolume = mb;
    if (s->m_buffer)
        SndGetDevice()->SetVolume(s->m_buffer, mb);
}

void IEnvelopeStep(SndMusicStream* s)
{
    uint32_t now = SndCoreNow();
    // Unsigned subtraction stays right when the millisecond clock wraps.
    uint32_t d = now - s->envelopeStamp;
    if (d < SND_MUSIC_ENVELOPE_STEP_MS)
        return;
    s->envelopeStamp = now;
    if (!(s->info.flags & SND_FLAG_VOLUME_ENVELOPE) || !s->keyCount)
        return;
    s->elapsed += d;
    // One late step may pass several keys. The loop stops at the last key, whose value then holds.
    while (s->cursor + 1 < s->keyCount && s->elapsed >= s->keys[s->cursor + 1].time)
        ++s->cursor;
    int32_t value;
    if (s->cursor + 1 < s->keyCount)
    {
        const SndEnvelopeKey& a = s->keys[s->cursor];
        const SndEnvelopeKey& b = s->keys[s->cursor + 1];
        // Linear between two keys: from -1000 at 0 ms to 0 at 1000 ms, an elapsed time of 250
        // gives t = 0.25 and a value of -750.
        float t = (float)(s->elapsed - a.time) / (float)(b.time - a.time);
        value = (int32_t)((float)a.value + (float)(b.value - a.value) * t);
    }
    else
        value = s->keys[s->keyCount - 1].value;
    if (value != s->info.baseVolume)
    {
        s->info.baseVolume = value;
        ISetDeviceVolume(s);
    }
    // Once the last key is reached the flag goes, so later steps return early and the base volume
    // stays where it is.
    if (s->cursor + 1 >= s->keyCount)
        s->info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
}

// One step of a stream; 0 once it has ended.
int IUpdate(SndMusicStream* s)
{
    switch (s->m_state)
    {
        case MUSIC_OPEN:
        {
            // Artistry is asked first unless the info demands a file. A zero stream falls through
            // to opening the file by name.
            if (!(s->info.flags & SND_FLAG_FILE_ONLY))
            {
                if (uint32_t stream = ArtistryOpen(&s_musicContext))
                {
                    s->task = SndDecodeCreateArtistry(stream);
                    s->info.baseVolume = ArtistryQueryVolume(stream);
                    s->m_state = MUSIC_LOADING;
                    return 1;
                }
            }
            unsigned error = 0;
            s->file = FileOpen(s->name, FILE_OPEN_READ, &error);
            if (!s->file)
            {
                LogMsgW(LOG_ERROR, u"Music '%s' failed to open (%d)", s->name, (int)error);
                return 0;
            }
            s->m_state = MUSIC_LOADING;
            return 1;
        }
        case MUSIC_LOADING:
            // A file stream passes here twice: first without a task, until the file is ready and a
            // task is made, then polling that task. An artistry stream arrives with its task
            // already set.
            if (s->task)
            {
                SndBuffer buffer = nullptr;
                uint32_t bytes = 0;
                if (!SndDecodeGetResult(&s->task, &buffer, &bytes, &s->format))
                    return 1;
                if (!buffer)
                    return 0;
                s->m_buffer = buffer;
                s->bufferBytes = bytes;
                s->info.deviceVolume = SndCalcVolume(&s->info);
                SndGetDevice()->PlaySound(&s->info, &s->format, buffer);
                // Envelope time counts from the start of playback, not from the time spent
                // loading.
                s->envelopeStamp = SndCoreNow();
                s->m_state = MUSIC_PLAYING;
                return 1;
            }
            if (FileIsReady(s->file))
            {
                s->fileData = FileLockData(s->file, &s->fileBytes);
                if (!s->fileData || !s->fileBytes || RiffGetType(s->fileData, s->fileBytes) == 8u)
                    return 0;
                s->task = SndDecodeCreate(
                    s->file.rec, s->fileData, s->fileBytes,
                    s->info.flags & (SND_FLAG_STREAMING | SND_FLAG_LOOPING | SND_FLAG_LOOP_TIME),
                    nullptr, s->name);
                ASSERT_TEXT(s->task, "m_decodeTask");
            }
            return 1;
        case MUSIC_PLAYING:
            if (!s->m_buffer)
                return 1;
            IEnvelopeStep(s);
            // The device no longer playing the buffer is what ends a stream by itself; IStop then
            // releases the buffer, and a later update reports the end.
            if (!SndGetDevice()->IsPlaying(s->m_buffer))
                IStop(s);
            return 1;
        case MUSIC_STOPPING:
            return 1;
        case MUSIC_STOPPED:
            return 0;
        default:
            ASSERT_FAIL("No valid case for switch variable 'm_state'");
    }
}

// Dropping the last reference to the handle stops the music. The stream stays queued until an
// update removes it; one still waiting has no task, so it becomes MUSIC_STOPPED and never starts.
IMusicHandle::~IMusicHandle()
{
    if (SndMusicStream* s = stream)
    {
        s->handle = nullptr;
        stream = nullptr;
        IStop(s);
    }
}

IMusicHandle* IHandleOf(HMusic handle)
{
    return static_cast<IMusicHandle*>(HandleGetObject(handle));
}

} // namespace

HMusic SndMusicPlay(const char16_t* name, const SndPlayInfo* info, const SndEnvelopeKey* envelope,
                    uint32_t count)
{
    ASSERT_TEXT(!(info->flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    IMusicHandle* object = new IMusicHandle;
    HMusic handle = HandleCreate<HMusic>(object);
    if (SndIsSoundOff())
        return handle;
    SndMusicStream* s = new SndMusicStream;
    s->info = *info;
    // A null envelope copies nothing, and keys past SND_MUSIC_MAX_ENVELOPE_KEYS are dropped.
    for (uint32_t i = 0; envelope && i < count && i < SND_MUSIC_MAX_ENVELOPE_KEYS; ++i)
        s->keys[s->keyCount++] = envelope[i];
    if (!s->keyCount)
        s->info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
    ASSERT_TEXT(!s->m_buffer, "!m_buffer");
    s->handle = object;
    object->stream = s;
    StrCopy(s->name, name, 260);
    s->info.categoryId = SndGetMusicCategory();
    s->info.flags |= (uint32_t)SND_FLAG_STREAMING | (uint32_t)SND_FLAG_CATEGORY;
    // The old head is looked up before the new stream is queued; with an empty queue the new
    // stream would otherwise be found as head and stopped.
    SndMusicStream* head = IHead();
    if (head && !(head->info.flags & SND_FLAG_MUSIC))
        IStop(head);
    s_musicQueue.PushTail(&s->link, s);
    return handle;
}

// Steps the head alone. With A, B and C queued, the end of A destroys A and B, and C becomes head
// and opens on the next update.
void SndMusicUpdate()
{
    SndMusicStream* head = IHead();
    if (!head || IUpdate(head))
        return;
    IDestroy(head);
    if (s_musicQueue.Empty())
        return;
    SndMusicStream* newest = IStreamOf(s_musicQueue.head.prev);
    // Unlinking the newest stream first lets the loop empty the list without destroying it.
    SndList::Remove(&newest->link);
    while (!s_musicQueue.Empty())
        IDestroy(IStreamOf(s_musicQueue.head.next));
    s_musicQueue.PushTail(&newest->link, newest);
}

// Waiting streams are destroyed from the tail backwards; the head is only stopped, so that it can
// fade, and leaves the queue in a later update.
void SndMusicStopAll()
{
    SndMusicStream* head = IHead();
    if (!head)
        return;
    while (s_musicQueue.head.prev != &head->link)
        IDestroy(IStreamOf(s_musicQueue.head.prev));
    IStop(head);
}

void SndMusicFadeOutAll(uint32_t ms)
{
    // The fade time must be on the head before SndMusicStopAll, since IStop reads it there. 3499
    // is kept, and 3500 or more becomes 3500.
    if (SndMusicStream* head = IHead())
        head->fadeOutMs = ms > SND_MUSIC_MAX_FADE_MS - 1 ? SND_MUSIC_MAX_FADE_MS : ms;
    SndMusicStopAll();
}

// Ends everything at once without a fade. Handles held elsewhere stay valid but have no stream
// afterwards.
void SndMusicDestroyAll()
{
    while (!s_musicQueue.Empty())
        IDestroy(IStreamOf(s_musicQueue.head.next));
}

// Waiting and fading streams count as alive too, until IDestroy or the handle's end cuts the link.
int SndMusicIsAlive(HMusic handle)
{
    if (!handle)
        return 0;
    return IHandleOf(handle)->stream != nullptr;
}

void SndMusicSetVolume(HMusic handle, float volume)
{
    ASSERT(handle);
    SndMusicStream* s = IHandleOf(handle)->stream;
    if (!s)
        return;
    // Kept in the info, so a volume set on a waiting stream takes effect when it starts to play.
    s->info.userVolume = SndVolumeToMb(volume);
    ISetDeviceVolume(s);
}

void SndMusicOnTypeVolume(unsigned type)
{
    if (type != 3)
        return;
    // Only the head can have a buffer; waiting streams work out their volume when they start.
    if (SndMusicStream* head = IHead())
        ISetDeviceVolume(head);
}

int32_t SndMusicGetStateValue()
{
    return SndGetKeyValue(SND_KEY_MUSIC_ARGUMENT);
}

void SndMusicSetArea(int32_t value)
{
    s_musicContext.area = value;
    SndSetKeyValue(SND_KEY_MUSIC_AREA, value);
}

void SndMusicSetParams(int32_t first, int32_t second, int32_t third)
{
    s_musicContext.params[0] = first;
    s_musicContext.params[1] = second;
    s_musicContext.params[2] = third;
}

void SndMusicOnKeyChanged(const int32_t* state, const void*, const int32_t* area)
{
    // A null pointer means that key did not change.
    if (state)
        s_musicContext.state = *state;
    if (area)
        s_musicContext.area = *area;
}

uint32_t SndMusicQueueLengthForTests()
{
    uint32_t n = 0;
    for (SndLink* l = s_musicQueue.head.next; l != &s_musicQueue.head; l = l->next)
        ++n;
    return n;
}

int SndMusicHeadStateForTests()
{
    SndMusicStream* head = IHead();
    return head ? (int)head->m_state : -1;
}

SndBuffer SndMusicHeadBufferForTests()
{
    SndMusicStream* head = IHead();
    return head ? head->m_buffer : nullptr;
}

int32_t SndMusicHeadBaseVolumeForTests()
{
    SndMusicStream* head = IHead();
    return head ? head->info.baseVolume : 0;
}
