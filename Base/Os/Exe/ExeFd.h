// Whole transfers on a native descriptor: a call that an interruption cut short is made again,
// and the transfer goes on until it is done or the descriptor fails; and the one way to make a
// native folder with its parents. No allocation and no locks, so the crash reporter may use them
// in a signal handler. Any thread.
#pragma once

#include "Base/Rtl/Types.h"

// Writes every byte; false when the descriptor failed first, with errno telling why (ENOSPC when
// a write took nothing).
bool ExeFdWriteAll(int fd, const void* data, size_t bytes);
// Reads until `bytes` are in or the input ends or fails; the bytes read.
size_t ExeFdReadAll(int fd, void* buffer, size_t bytes);
// Makes a native folder and every missing parent, each new one with `mode` (less the umask);
// folders already there stay as they are. 0 when the folder exists afterwards, else the errno of
// the step that failed (ENOTDIR when the path or a parent is something else, ENOENT for "").
int ExeMakeFolders(const char* native, unsigned mode);
