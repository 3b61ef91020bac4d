// Where the client keeps what it writes: the user's data folder.
#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Vy/Main/MainLocal.h"

#include <cstdio>
#include <cstring>

unsigned MainGetDataFolder(char16_t* dst, unsigned dstChars)
{
    char native[EXE_NATIVE_PATH_BYTES];
    // Owner-only, as the crash reports' default folder is made: logs and dumps go here.
    if (ExePathUserData(native, sizeof(native)) && ExePathFromNative(native, dst, dstChars))
    {
        const int error = ExeMakeFolders(native, 0700);
        if (!error)
            return StrLen(dst);
        LogMsg(LOG_ERROR, "Main: cannot create the data folder %S (errno %d)", dst, error);
        // Said where the user looks: the log file (-log) and reports land beside the program.
        PathGetProgramDir(dst, dstChars);
        char program[EXE_NATIVE_PATH_BYTES];
        if (!ExePathToNative(dst, program, sizeof(program)))
            program[0] = 0;
        fprintf(stderr, "Vy: cannot create the data folder %s (%s); the log and reports go to %s\n",
                native, strerror(error), program);
    }
    PathGetProgramDir(dst, dstChars);
    unsigned length = StrLen(dst);
    if (length > 1 && (dst[length - 1] == u'\\' || dst[length - 1] == u'/'))
        dst[--length] = 0;
    return length;
}
