// Shared by the file client's request layer (FcApi), server connections (FcSrv) and archive
// writer (FcArchive) only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"
#include "Net/FileCli/FcProgress.h"
#include "Net/FileCli/FcProto.h"

struct FcDepContext;

// The file client's clock (a test seam).
uint32_t FcNowMs();

// ---- Server connections (server lock) ----
void FcSrvStart(unsigned dnsFlags);
void FcSrvShutdown();
unsigned FcSrvGetState();
// Fields 1, 2 and 7 of the progress record.
void FcSrvGetProgress(FileCliProgress* progress);
void FcSrvSetBusy(bool busy);
void FcSrvSendRequests(unsigned count, const FcRequestPair* pairs);
void FcSrvSendClearQueue();
void FcSrvSetSpeed(unsigned index);
void FcSrvDropCurrent();
unsigned FcSrvGetClientPort();

// ---- Archive writer (writer lock) ----
void FcArchiveSetClientContext();
void FcArchiveStart(HArchive archive, HArchive staticArchive);
void FcArchiveStop();
void FcArchiveSetMode(unsigned threshold, bool defer);
// 1 when the file is in the archive (and no work is queued for it). Otherwise a work record now
// exists: *deltaFileId is the older version it offers, *pending whether the record already has
// its data (or a saved copy). depContext is the caller's expansion context (may start null).
int FcArchiveCheck(FcDepContext** depContext, unsigned priority, uint32_t fileId, uint32_t baseId,
                   uint32_t* deltaFileId, int* pending);
// Takes the data. 0 when no record is waiting for this file's data (refused, logged).
int FcArchiveStore(uint32_t fileId, uint32_t deltaFileId, uint32_t checksum, uint32_t outputBytes,
                   uint32_t compressedBytes, TArray<uint8_t>* data);
void FcArchiveLowerPriorities();
// Whether a write of the archive has failed (a full disk): nothing fetched can be kept any more.
bool FcArchiveWriteFailed();
void FcArchiveSweep();

// ---- Request layer, called back without the callers' own locks ----
void FileCliOnServerChanged(uint32_t programFileId, uint32_t dependFileId, uint32_t thirdId);
// Takes the data when it accepts the file (1); 0 refuses it.
int FileCliOnFileReceived(uint32_t fileId, uint32_t checksum, uint32_t outputBytes, uint32_t compressedBytes,
                          TArray<uint8_t>* data);
void FileCliOnQueueCleared(uint32_t fileId);
void FileCliRetryFile(uint32_t fileId, uint32_t baseId);
// The dependency table was stored: 0, or the parse error.
unsigned FileCliOnDependTable(uint32_t baseId, const void* data, unsigned bytes);
// A dependency table that does not parse (error not 0): deleted, and the run's failure.
void FileCliCorruptDependTable(uint32_t fileId, uint32_t baseId, unsigned error);
// The current server went (silent, or closed) while the client waited for the next file, out of
// `servers` known: once every one has done so twice for the same file, the run fails on it.
void FileCliOnServerLost(unsigned servers);
// A file the servers hold damaged (sizes out of range, or it does not expand): the run's failure.
void FileCliOnDamagedFile(uint32_t fileId);
