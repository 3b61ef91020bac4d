// Download progress tracking: the monotone estimator and the speed ring.
#include "Vy/Download/DnTrack.h"

#include "Base/Rtl/Err.h"

namespace
{

constexpr unsigned TRACK_WAITING = 0x1;        // the request set is still being made
constexpr unsigned TRACK_LOADING_SCREEN = 0x2;
constexpr int64_t TRACK_DEFAULT_FILE_BYTES = 15360; // average file size before any arrived
constexpr int64_t TRACK_BLEND_FILES = 32;            // files before the measured average holds alone
constexpr int64_t TRACK_UNSTARTED_BYTES = 131072;    // allowance while some file has not started
constexpr uint32_t TRACK_FAST_FILE_MS = 10;          // files finished faster count as extra
constexpr unsigned TRACK_SAMPLES = 8;
static_assert((TRACK_SAMPLES & (TRACK_SAMPLES - 1)) == 0);

struct TrackSample
{
    uint32_t bytes;
    uint32_t ms;
};

unsigned s_mode;
FileCliProgress s_start;
uint32_t s_bloatSeen;
uint32_t s_readingMs;
uint32_t s_extra;
int64_t s_accounted;
uint32_t s_fraction;
uint32_t s_lastFlushMs;
TrackSample s_ring[TRACK_SAMPLES];
unsigned s_newest;
unsigned s_next;

uint32_t IBytesSinceStart(const FileCliProgress& progress)
{
    return progress.totalBytes - s_start.totalBytes;
}

uint32_t IEstimate(const FileCliProgress& p, uint32_t nowMs)
{
    if ((s_mode & TRACK_WAITING) || p.waiting)
        return s_fraction;
    // Nothing asked for yet (the total is 0 until the first request) is no progress, not done.
    if (p.totalFileCount == 0)
        return s_fraction;
    if (p.bloatIndex == p.totalFileCount)
        s_fraction = DOWNLOAD_FRACTION_ONE;
    if (s_fraction == DOWNLOAD_FRACTION_ONE)
        return s_fraction;
    const int64_t sinceStart = IBytesSinceStart(p);

    // The average size of the files downloaded since the start, blended toward the default
    // while few have arrived.
    const int64_t e = (int64_t)p.downloadIndex + s_start.countedNotArrived - p.countedNotArrived - s_start.downloadIndex;
    int64_t average = TRACK_DEFAULT_FILE_BYTES;
    if (e > 0)
    {
        average = (sinceStart - (int64_t)p.arrivingBytes) / e;
        if (average < 0)
            average = 0;
        if (e < TRACK_BLEND_FILES)
            average = (e * (average - TRACK_DEFAULT_FILE_BYTES) + TRACK_BLEND_FILES * TRACK_DEFAULT_FILE_BYTES) >> 5;
    }

    // The bytes still to come.
    const int64_t arriving = p.downloadIndex != p.totalFileCount && p.arrivingSize ? 1 : 0;
    int64_t notStarted = (int64_t)p.totalFileCount - arriving - p.downloadIndex;
    if (notStarted < 0)
        notStarted = 0; // counters from a file client in mid-update: nothing left unstarted
    int64_t remaining = (int64_t)p.arrivingSize + notStarted * average + (notStarted > 0 ? TRACK_UNSTARTED_BYTES : 0) -
                        (int64_t)p.arrivingBytes;
    if (remaining < 0)
        remaining = 0;

    // Files that finished faster than one per 10 ms were not downloads.
    const uint32_t u = (nowMs - s_readingMs) / TRACK_FAST_FILE_MS;
    const uint32_t k = p.bloatIndex - s_bloatSeen;
    if (u < k)
        s_extra += k - u;
    s_bloatSeen = p.bloatIndex;
    s_readingMs = nowMs;

    // No further than the share of files expanded (one ahead).
    const int64_t w = (int64_t)p.totalFileCount - s_extra - s_start.bloatIndex;
    const int64_t cap =
        w <= 0 ? DOWNLOAD_FRACTION_ONE
               : (((int64_t)p.bloatIndex - s_extra - s_start.bloatIndex + 1) * DOWNLOAD_FRACTION_ONE + w / 2) / w;

    // Each step of the fraction takes its share of the bytes still to come.
    uint32_t i = s_fraction;
    while (i < DOWNLOAD_FRACTION_ONE - 1)
    {
        const int64_t a = sinceStart - s_accounted;
        const int64_t b = (a + remaining - i + (DOWNLOAD_FRACTION_ONE - 2)) / (DOWNLOAD_FRACTION_ONE - 1 - i);
        if (a < b || (int64_t)i >= cap)
            break;
        s_accounted += b;
        ++i;
    }
    s_fraction = i;
    return i;
}

uint32_t ISpeed(uint32_t bytes, uint32_t nowMs)
{
    if (bytes > s_ring[s_newest].bytes)
    {
        s_newest = s_next;
        s_ring[s_newest] = {bytes, nowMs};
        s_next = (s_next + 1) & (TRACK_SAMPLES - 1);
    }
    uint64_t m = 0, l = 0, n = 0;
    for (unsigned j = s_next; j != s_newest; j = (j + 1) & (TRACK_SAMPLES - 1))
    {
        const TrackSample& first = s_ring[j];
        const TrackSample& second = s_ring[(j + 1) & (TRACK_SAMPLES - 1)];
        if (!first.bytes)
            continue;
        m += second.bytes - first.bytes;
        l += second.ms - first.ms;
        ++n;
    }
    if (!n)
        return 0;
    // A pause since the newest sample slows the figure down.
    const uint64_t age = nowMs - s_ring[s_newest].ms;
    if (2 * l / n < age)
        l += age - 2 * l / n;
    return l ? (uint32_t)((m * 1000 + l / 2) / l) : 0;
}

} // namespace

void DownloadTrackBegin(const FileCliProgress& start, bool waiting, bool loadingScreen, uint32_t nowMs)
{
    s_mode = (waiting ? TRACK_WAITING : 0) | (loadingScreen ? TRACK_LOADING_SCREEN : 0);
    s_start = start;
    s_bloatSeen = start.bloatIndex;
    s_readingMs = nowMs;
    s_extra = 0;
    s_accounted = 0;
    s_fraction = 0;
    s_lastFlushMs = nowMs;
    for (TrackSample& sample : s_ring)
        sample = {};
    s_newest = TRACK_SAMPLES - 1;
    s_next = 0;
}

void DownloadTrackEnd()
{
    s_mode = 0;
}

void DownloadTrackClearPending()
{
    s_mode &= ~TRACK_WAITING;
}

bool DownloadTrackIsLoadingScreenActive()
{
    return s_mode & TRACK_LOADING_SCREEN;
}

uint32_t DownloadTrackBytes(unsigned state, const FileCliProgress& progress)
{
    return state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_COMPLETE ? IBytesSinceStart(progress) : 0;
}

void DownloadTrackGet(unsigned state, const FileCliProgress& p, bool enabled, uint32_t nowMs, DownloadTrackInfo* info)
{
    *info = {};
    info->filesLeft = -1;
    if (!enabled)
    {
        const bool waiting = s_mode & TRACK_WAITING;
        info->percent = waiting ? 0 : 100;
        info->fraction = waiting ? 0 : DOWNLOAD_FRACTION_ONE;
        info->change = info->percent;
        info->phase = DOWNLOAD_PHASE_DONE;
        return;
    }
    if (nowMs - s_lastFlushMs >= DOWNLOAD_FLUSH_MS)
    {
        info->flushArchive = true;
        s_lastFlushMs = nowMs;
    }
    const uint32_t f = IEstimate(p, nowMs);
    info->fraction = f;
    info->percent = f * 100 >> 12;
    const uint32_t bytes = IBytesSinceStart(p);
    const uint32_t speed = ISpeed(bytes, nowMs);
    switch (state)
    {
    case FILECLI_STATE_CONNECTED:
    case FILECLI_STATE_COMPLETE:
        info->bytes = bytes;
        info->speed = speed;
        if (p.downloadIndex != p.totalFileCount)
            info->phase = DOWNLOAD_PHASE_DOWNLOADING;
        else if (p.bloatIndex != p.totalFileCount)
            info->phase = DOWNLOAD_PHASE_DECOMPRESSING;
        else
            info->phase = f == DOWNLOAD_FRACTION_ONE ? DOWNLOAD_PHASE_DONE : DOWNLOAD_PHASE_CONNECTING;
        if (!(s_mode & TRACK_WAITING) && !p.waiting)
            info->filesLeft = (int32_t)(p.totalFileCount - p.bloatIndex);
        break;
    case FILECLI_STATE_CONNECT_FAILURE:
        info->phase = DOWNLOAD_PHASE_FAILED;
        break;
    case FILECLI_STATE_LOOKUP:
    case FILECLI_STATE_CONNECT:
        info->phase = DOWNLOAD_PHASE_CONNECTING;
        break;
    default:
        ASSERT_FAIL("No valid case for switch variable 'state'");
    }
    info->change = info->phase * 0x400000u + ((f * 819200u) & 0xFE000000u) + info->bytes + info->speed +
                   (uint32_t)info->filesLeft;
}
