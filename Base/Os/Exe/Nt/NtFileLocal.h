// Shared by the file files of the completion-queue back end (NtFile*.cpp) only.
#pragma once

#include "Base/Os/Exe/Nt/NtLocal.h"

// Transfers larger than this are split after the system refused them for lack of resources.
constexpr uint32_t FILE_PIECE_BYTES = 0x400000;
constexpr unsigned FILE_PATH_CHARS = 260;

struct NtFile
{
    NtConn conn; // first: the completion queue's key
    IoFileNotifyProc notify = nullptr;
    TLink openLink;
    TLink pendLink;          // on the retry list
    uint32_t queueWrites = 0; // flushes not yet completed; new writes queue behind them
    uint32_t sectorSizeMask = 0;
    int fd = -1;             // closed when the record is freed
    char16_t path[FILE_PATH_CHARS] = {};
};

struct NtFileRwOp : NtOp
{
    NtFileRwOp* parent = nullptr; // split operation: itself, or the operation of this piece
    uint32_t pieceBytes = 0;
    uint8_t* pieceBuffer = nullptr;
    uint32_t totalBytes = 0;
    int osError = 0;    // errno of the last transfer of this piece
    uint32_t split = 0; // 1 once split: the notice sums up its pieces
    IoFileRwNotice notice = {};
};

struct NtFileFlushOp : NtOp
{
    IoFileFlushNotice notice = {};
    uint64_t truncateSize = IO_FILE_DONT_TRUNCATE;
};

struct NtFileMarkerOp : NtOp
{
    IoFileMarkerNotice notice = {};
};

inline NtFile* NtFileOf(NtConn* conn)
{
    return (NtFile*)conn;
}

// The file-list lock guards the open-files list and the retry list.
extern CritSect g_fileListLock;
TList<NtFile>& NtFileOpenList();
TList<NtFile>& NtFileRetryList();
// Flushes and markers in flight.
extern std::atomic<int> g_fileBarriersInFlight;

// Whether the file is still open: the close marks it under the file's lock, transfers look
// without it (a transfer that starts after the close fails as closed, as under the lock).
inline bool NtFileIsOpen(NtFile* file)
{
    return __atomic_load_n(&file->conn.handle, __ATOMIC_ACQUIRE) != NT_HANDLE_NONE;
}

// Checks a file argument ("file", "file->ioType == NT_FILE").
void NtFileCheck(NtFile* file);
