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

// The data archive's path (beside the program, or the tests' folder).
void IDownloadArchivePath(char16_t* path, unsigned chars);
// 0, or the error of the archive's first failed write (a full disk): then the 8-bit message that
// tells the user what happened and where (a heading, "\n\n", the body) is in `message`.
unsigned IDownloadArchiveWriteFailure(char* message, unsigned chars);
// Ends the patch on a write failure: logs the message, says it on the terminal when the windows
// show it otherwise, and sets the exit status (1). The caller stops its requests.
void IDownloadEndOnWriteFailure(const char* message);
// The patchers' limit for having no working file server.
uint32_t IDownloadConnectLimitMs();
// An 8-bit text of the user's code page on standard error, as UTF-8, on a line of its own.
void IDownloadPrint(const char* text);
