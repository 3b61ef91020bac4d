/*
 * Turns a failed data check into one Error log line.
 */
#include "Base/Rtl/Err.h"

#include "Base/Rtl/Log.h"

void ErrCheckFailed(const char* condition, const char* path, int line)
{
    LogMsg(LOG_ERROR, "%s(%d): check failed: %s", path, line, condition);
}
