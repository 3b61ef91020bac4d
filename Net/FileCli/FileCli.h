// The file client: fetches content files by id from the file servers into the data archive.
//
// Callers ask for sets of base ids (an id that names a content item in every version); each
// request becomes a task. A task's base ids are expanded through the dependency table (FcDep.h,
// loaded once per run from the servers' table) into {file id, base id} pairs, every file after
// the files it needs; files the archive already holds are dropped at once. The missing ones are
// requested from the current file server, at most 32 in flight and in batches of up to 16, in
// task priority order (2 first). Each file that arrives goes to the archive writer (FcArchive.h),
// which verifies, expands and stores it; a task completes when every one of its files is in the
// archive. Once a write of the archive has failed (a full disk), nothing more is requested: the
// files already asked for still arrive, the tasks stay until their callers cancel them. Base ids
// 4097 (the dependency table) and 4102 (the program's executable) are reserved.
//
// Completion is signalled to the creator's event context (EventSetCompletion with the task's
// sequence) and, for requests with FILECLI_FLAG_POST_COMPLETION, posted there as code 0 with the
// 4-byte sequence. Sequences are unique per property context (slot 8 keeps the counter), never 0.
//
// Server data is hostile: a file that was never requested or is not outstanding is refused and
// the server dropped; a file that fails its check is fetched again without a delta, and a second
// failure drops the server first. What fetching again cannot mend is the run's failure
// (FileCliGetFailure), logged, with nothing of it written: a dependency table that does not
// parse (deleted, so that the next run fetches it again; the server that sent it is dropped), a
// file whose announced sizes are out of range, a file that passes its check but does not expand,
// a file that every known server, twice each, went silent or closed the connection instead of
// sending (a server that does not hold it).
//
// Threads: every call may come from any thread; one lock, the request lock, guards the tasks and
// requests. Lock order: the request lock, then the archive writer's, the dependency table's or
// the server's lock; those modules release their own lock before they call back here.
//
// Servers (FcSrv.cpp): the twelve host names "File<n>" of three data centers are looked up every
// 30 s while no server is current; connects go to port 6112, or 80 after a failure; a 300 ms
// server timer sends keep-alives and times out silent servers; the current server is chosen
// among the data centers (FcChoose.h). Lookup answers arrive on "ExeLookup", socket notices on
// I/O workers; the server timer, the dependency-table load and the archive writer's background
// passes run on "ExeTimer" with the file client's own property context; arrivals are verified in
// an idle procedure of the I/O workers; the writer's foreground pass and the patcher run on the
// client's context. The server lock is released around every call into the request layer.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"
#include "Net/FileCli/FcProgress.h"

struct PropContext;

constexpr uint32_t FILECLI_BASE_DEPEND_TABLE = 4097;
constexpr uint32_t FILECLI_BASE_PROGRAM = 4102;
constexpr unsigned FILECLI_NUM_PRIORITY = 3;

// Request flags: bits 0-1 the priority (0-2, 2 served first) and these.
enum : unsigned
{
    FILECLI_FLAG_POST_COMPLETION = 0x10,
    FILECLI_FLAG_NO_DEPENDENCIES = 0x20, // only the named base ids, not what they need
    FILECLI_FLAG_EVERYTHING = 0x40,      // every file of the dependency table
};

// Starts the file client on the data archive (and an optional read-only archive that may hold
// a prebuilt dependency table; null for none). The calling event context, when there is one,
// becomes the archive writer's client context. dnsFlags bit 0: fully qualified host names.
void FileCliStart(HArchive archive, HArchive staticArchive, unsigned dnsFlags);
// Ends everything: connections, timers, the writer (unfinished files are saved compressed),
// tasks and the dependency table. No property context may be current.
void FileCliShutdown();
// Bits 0-1: the archive writer's foreground threshold; bit 30: expansions may be deferred;
// bit 31: the server's reply-time target (0: 10 s, 1: 0.5 s).
void FileCliSetMode(uint32_t mode);

uint32_t FileCliRequest(const uint32_t* baseIds, unsigned count, unsigned flags);
// The server's executable under base id 4102; the program file id must be known.
uint32_t FileCliRequestProgramFile();
// Frees the caller's task of that sequence (nothing when there is none).
void FileCliCancel(uint32_t sequence);
// EFileCliState of the task (sequence 0: the first task); 3 when it is gone.
unsigned FileCliGetTaskState(uint32_t sequence);
unsigned FileCliGetProgress(FileCliProgress* progress);
// 3 and the server's program file id when known; else the servers' state and 0.
unsigned FileCliGetProgramFileId(uint32_t* fileId);
// The file-server port in use (6112 unless another worked).
unsigned FileCliGetClientPort();
PropContext* FileCliGetPropContext();
enum EFileCliFailure : unsigned
{
    FILECLI_FAILURE_NONE = 0,
    FILECLI_FAILURE_DEPEND_TABLE = 1, // the servers' dependency table is damaged
    FILECLI_FAILURE_DAMAGED_FILE = 2, // the servers' copy of a file is damaged
    FILECLI_FAILURE_REFUSED = 3,      // every server went (silent, or closed) instead of sending a file
};
// The first failure of the run, and the file id it names.
unsigned FileCliGetFailure(uint32_t* fileId);
// Runs the request pump and, when asked, the completion scan (after archive work).
void FileCliKick(int complete);

// Tests: the millisecond clock of the server choice, time-outs and lookups (null: the real one).
using FileCliClockProc = uint32_t (*)();
void FileCliSetClockForTests(FileCliClockProc clock);
