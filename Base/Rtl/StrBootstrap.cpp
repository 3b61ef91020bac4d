// Temporary stand-in used until the log module lands; to be deleted by it.
#include "Base/Rtl/Log.h"

#include <cstdio>

void LogMsg(int severity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
}
