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
