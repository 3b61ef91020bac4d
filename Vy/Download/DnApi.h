// Download requests: the front of the download machinery that every module asks for content
// files. Requests are lists of base ids handed to the file client (Net/FileCli/FileCli.h) with a
// priority; while a batching mode is set they collect into one batch until the next pump or a
// request with other flags. Cancelable requests are remembered so that they can be cancelled,
// suspended and issued again; callbacks run once everything asked for has been downloaded, or
// once the file client is complete. Progress queries turn the file client's counters into the
// tracker's figures (DnTrack.h) and keep the archive flushed while tracking.
//
// Everything runs on the client's event contexts (DownloadPump only on the interactive one);
// no lock is taken here. Misuse is an assertion.
#pragma once

#include "Base/Rtl/Types.h"

// Request flags.
enum : uint32_t
{
    DOWNLOAD_FLAG_CANCELABLE = 0x1,
    DOWNLOAD_FLAG_TRACK_READY = 0x2,       // progress tracking stops waiting for its request set
    DOWNLOAD_FLAG_NO_DEPENDENCIES = 0x4,
    DOWNLOAD_FLAG_LOW_PRIORITY = 0x8,      // priority 0 instead of 1 (must be cancelable)
    DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10,    // priority 2; wins over low
    DOWNLOAD_FLAG_EVERYTHING = 0x20,       // every file of the dependency table
    DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000,
};

// The file client's sequence; the flags when the ids went into the open batch; 0 when nothing
// was asked (no ids, or downloads disabled); -1 (0xFFFFFFFF) when refused (suspended).
uint32_t DownloadRequestFiles(unsigned count, const uint32_t* baseIds, uint32_t flags);
void DownloadFlushBatch();
// Mode 0 issues requests at once; 1 to 4 batch them. Sets the file client's mode (0 and 3: 1;
// 1 and 2: 0x40000002; 4: 0xC0000002).
void DownloadSetMode(unsigned mode);
// Bit 1 of the mode: low-priority manifests are not fetched meanwhile.
int DownloadIsRestricted();
// Each frame, on the interactive context: flushes the batch and runs the archive writer's
// foreground pass.
void DownloadPump();
void DownloadCancelAll();
// Suspending cancels the unfinished remembered requests (they stay remembered) and refuses new
// cancelable ones; resuming issues every remembered request again.
void DownloadSetSuspended(int suspend);
void DownloadSetEnabled(int enable);
int DownloadIsEnabled();
int DownloadIsBusy();
// Whether an archive file the archive lacks may still come: while requests are batched or the
// file client has files outstanding. The file client's start makes it the File API's arrival procedure (FileMayArrive),
// so that a reader stops waiting for a file nothing fetches.
int DownloadMayArrive(uint32_t fileId);

// A procedure to run when idle: its result is passed through.
using DownloadIdleProc = int (*)();
// Runs proc at once when nothing is outstanding (answers its result); otherwise keeps it (once)
// until every requested file has been downloaded, or (onComplete) until the file client is
// complete, and answers 0.
int DownloadWhenIdle(DownloadIdleProc proc, int onComplete);
void DownloadCancelWhenIdle(DownloadIdleProc proc);

void DownloadRequestManifests();
void DownloadRequestMainManifest();

// ---- Progress ----
// Starts tracking from the file client's counters now. waiting: the request set is still being
// made (nothing moves until a request with DOWNLOAD_FLAG_TRACK_READY); loadingScreen: the
// interface's loading screen shows the progress.
void DownloadTrackStart(int waiting, int loadingScreen);
void DownloadTrackStop();
int DownloadIsLoadingScreenActive();
void DownloadGetBytes(uint32_t* bytes);
// change: differs whenever anything else moved; phase: DownloadPhase (DnTrack.h); filesLeft -1
// while unknown.
void DownloadGetProgress(uint32_t* change, uint32_t* percent, uint32_t* phase, uint32_t* bytes, uint32_t* speed,
                         int32_t* filesLeft);

// Tests: forgets every request, callback, mode and flag.
void DownloadApiResetForTests();
