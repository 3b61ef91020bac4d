// Helpers shared by the files of the OS wrappers and path routines. Private to Base/Os.
#pragma once

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Types.h"

#include <ctime>

inline bool IOsIsSlash(char16_t ch)
{
    return ch == u'\\' || ch == u'/';
}

// The native form of a program path for an OS call; on failure the last error is set (3 for a
// path without a native form, 206 for one that is too long) and false returned.
bool IOsToNative(const char16_t* path, char* native, unsigned nativeBytes);

// FILETIME of a POSIX time.
uint64_t IOsFileTime(const timespec& time);

// Win32 attribute bits of a native path (lstat and, for a link, stat); OS_INVALID_ATTRIBUTES
// and the last error set when it does not exist. Optionally its size and times.
struct OsFindData;
uint32_t IOsStatAttributes(const char* native, OsFindData* data);

// Copies src (length n, no terminator needed) by the Win32 buffer rule.
unsigned IOsCopyOut(const char16_t* src, unsigned n, unsigned chars, char16_t* dst);
