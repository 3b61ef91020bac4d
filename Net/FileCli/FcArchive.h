// The file client's archive writer: what the archive holds, and every fetched file from its
// arrival to its place in the archive.
//
// One work record per file on its way (hashed by file id), in a background and a foreground
// queue, each ordered by priority (2 first) and arrival. A file arrives compressed, possibly as a
// delta against an older version the archive keeps (an id with bit 31 set names such a kept
// version; the request offered it to the server). The writer decompresses it, verifies the
// CRC-32 of the output continued over the file id's four bytes against the server's checksum,
// expands it with the bloater of its kind, writes it to stream 0 of a new entry for the file id,
// links the base id to that entry and lets the kept older version go. Nothing that fails its
// check reaches the archive: the file is fetched again. Files that must be expanded on the
// client's event context move to the foreground queue, run by FcArchivePoll. Files below the
// foreground threshold, and every unfinished file at shutdown, are saved compressed (stream 255:
// the data, zero padding to 4 bytes, then checksum, output bytes, compressed bytes) and expanded
// later, also in a later run, without downloading them again.
//
// Threads: the writer lock guards records and queues and is released while a record is
// processed; one pass runs at a time (foreground or background). The background pass runs on
// the timer thread with the file client's property context. Callers may hold the request lock.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Expansion of fetched files, registered by the download front end (nothing registered: files
// are stored as they came).
struct FcBloater
{
    // Bit 0: expand on the client's event context; bit 1: the expansion may be deferred.
    unsigned (*onContext)(unsigned bytes, const void* data);
    // Expands into `expanded`; *failed: the file is refused. A non-null *continuation after the
    // call means more steps remain.
    void (*bloat)(uint32_t fileId, unsigned bytes, const void* data, int* failed, TArray<uint8_t>* expanded,
                  void** continuation);
};
void FcArchiveSetBloater(const FcBloater* bloater);

// The foreground pass, on the client context: 1 when a file finished.
int FcArchivePoll();
// Whether the calling thread runs the writer's client context (FcArchivePoll may be called).
int FcArchiveIsClientContext();

// The saved copy's trailer: checksum, output bytes, compressed bytes (0: the copy is expanded).
constexpr unsigned FCARCHIVE_SAVED_TRAILER_BYTES = 12;
constexpr unsigned FCARCHIVE_SAVED_STREAM = 255;
constexpr uint32_t FCARCHIVE_KEPT_BIT = 0x80000000;
constexpr uint32_t FCARCHIVE_SYSTEM_IDS = 8191; // the sweep leaves these alone
