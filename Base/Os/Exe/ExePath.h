// The boundary between the program's paths and the file system's.
//
// Inside the program paths are UTF-16 in the Windows grammar ('\' or '/' separators, an optional
// drive "X:" or server-and-share prefix). The file system takes UTF-8 POSIX paths. Every OS call
// on a path goes through ExePathToNative.
#pragma once

#include "Base/Rtl/Types.h"

// Converts a program path to a native one; 0 (and an empty result) when it does not fit.
int ExePathToNative(const char16_t* path, char* native, unsigned nativeBytes);
// Converts a native path to a program path; 0 (and an empty result) when it does not fit.
int ExePathFromNative(const char* native, char16_t* path, unsigned pathChars);
