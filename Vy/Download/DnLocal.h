// Shared by the download front end's files only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vy/Download/DnTrack.h"

// Starts the file client on the archives once per run (nothing when downloads are disabled).
void IDownloadStartFileClient(int fqdn);
bool IDownloadFileClientStarted();
void IDownloadStopFileClient();
// The file client's state and the tracker's figures now; flushes the archive when due and runs
// the idle callbacks.
unsigned IDownloadTrackQuery(DownloadTrackInfo* info);
// The archive writer's foreground pass, when the caller runs its client context.
void IDownloadPassWriter();
// Forgets the remembered requests (shutdown).
void IDownloadFreeRequests();
// Where the headless patcher writes a new executable: the default install folder's program.
void IDownloadHeadlessTarget(char16_t* target, unsigned chars);

// A self-install failed: when this run made the archive's file, it is deleted once the archive
// closes, so that nothing is left beside a program that never installed.
void IDownloadArchiveDiscardIfNew();
// The data archive's path (beside the program, or the tests' folder).
void IDownloadArchivePath(char16_t* path, unsigned chars);
// The status of a run that ended on a failure: no server, a failed write, damaged server data.
constexpr int DOWNLOAD_EXIT_FAILURE = 1;
// 0, or the failure that ends the patch: the archive's first failed write (a full disk; its
// error), else the file client's failure (damaged server data). Then the 8-bit message that
// tells the user what happened and where (a heading, "\n\n", the body) is in `message`.
unsigned IDownloadFailure(char* message, unsigned chars);
// Ends the patch on such a failure: logs the message, says it on the terminal when the windows
// show it otherwise, and sets the exit status (1). The caller stops its requests.
void IDownloadEndOnFailure(const char* message);
// The patchers' limit for having no working file server.
uint32_t IDownloadConnectLimitMs();
// The patchers' watch over the file servers: a server works while the file client is done, or
// connected and receiving. A connection on which nothing arrives counts as no server, so a server
// that stops answering on an open connection ends the patch once the limit has passed, as one
// that refuses or is gone does; one that answers again before it is used.
struct DnServerWatch
{
    uint32_t lastWorkingMs = 0; // the last time a server worked
    uint32_t lastBytes = 0;     // the file client's received bytes then
};
void IDownloadWatchBegin(DnServerWatch* watch);
// Whether the file client's state `state` (a task's or the servers') means no working server for
// the limit; logged when it does.
bool IDownloadNoServerForTooLong(DnServerWatch* watch, unsigned state);
// An 8-bit text of the user's code page on standard error, as UTF-8, on a line of its own.
void IDownloadPrint(const char* text);
