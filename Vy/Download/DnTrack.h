// Download progress tracking: turns the file client's raw counters (FileCliProgress) into a
// fraction of 4096 that never goes back, a phase, a byte count, a download speed over the last
// eight samples and the number of files left.
//
// One tracker per process, used from the client's event contexts or the patcher loop on one
// thread; no lock. The caller reads the file client's progress and state and passes them in; the
// tracker says when the archive is due for a flush (every 5 s).
#pragma once

#include "Base/Rtl/Types.h"
#include "Net/FileCli/FcProgress.h"

enum DownloadPhase : uint32_t
{
    DOWNLOAD_PHASE_CONNECTING = 0,
    DOWNLOAD_PHASE_DOWNLOADING = 2,
    DOWNLOAD_PHASE_DECOMPRESSING = 3, // every file downloaded, not every file expanded
    DOWNLOAD_PHASE_DONE = 4,
    DOWNLOAD_PHASE_FAILED = 5,
};

constexpr uint32_t DOWNLOAD_FRACTION_ONE = 4096;
constexpr uint32_t DOWNLOAD_FLUSH_MS = 5000; // archive flushes while tracking

struct DownloadTrackInfo
{
    uint32_t change;    // differs whenever anything below moved
    uint32_t percent;
    uint32_t fraction;  // 0-4096
    uint32_t phase;
    uint32_t bytes;     // received since tracking began
    uint32_t speed;     // bytes per second
    int32_t filesLeft;  // -1 while unknown
    bool flushArchive;  // more than 5 s since the last flush: the caller flushes now
};

// Starts tracking from a snapshot. waiting: the request set is still being made (nothing moves
// until DownloadTrackClearPending); loadingScreen: the interface's loading screen shows it.
void DownloadTrackBegin(const FileCliProgress& start, bool waiting, bool loadingScreen, uint32_t nowMs);
void DownloadTrackEnd();
void DownloadTrackClearPending();
bool DownloadTrackIsLoadingScreenActive();
// Bytes received since tracking began, in states 2 and 3; else 0.
uint32_t DownloadTrackBytes(unsigned state, const FileCliProgress& progress);
// The main query. enabled: downloads are enabled at all.
void DownloadTrackGet(unsigned state, const FileCliProgress& progress, bool enabled, uint32_t nowMs,
                      DownloadTrackInfo* info);
