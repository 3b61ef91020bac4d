// The program's form of native paths, for the tests and benchmarks of what opens files by path.
// Header-only, as only the programs that link the path layer can use it.
#pragma once

#include "Base/Os/Exe/ExePath.h"

#include <string>

// The program's name of a native path; empty when it does not convert.
inline std::u16string ProgramPathOf(const std::string& native)
{
    char16_t path[MAX_PATH];
    return ExePathFromNative(native.c_str(), path, MAX_PATH) ? path : u"";
}
