// Where the client keeps what it writes: the user's data folder.
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Vy/Main/MainLocal.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// The native base of the user's data folders; 0 when neither variable is set or it does not fit.
int IMainNativeDataBase(char* dst, unsigned bytes)
{
    const char* data = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    int length;
    if (data && *data)
        length = snprintf(dst, bytes, "%s", data);
    else if (home && *home)
        length = snprintf(dst, bytes, "%s/.local/share", home);
    else
        return 0;
    return length > 0 && (unsigned)length < bytes;
}

} // namespace

unsigned MainGetDataFolder(char16_t* dst, unsigned dstChars)
{
    char native[EXE_NATIVE_PATH_BYTES];
    char16_t base[MAX_PATH];
    if (IMainNativeDataBase(native, sizeof(native)) && ExePathFromNative(native, base, MAX_PATH))
    {
        PathAddFilename(dst, base, ProductGetName(), dstChars);
        const unsigned result = PathCreateDirectory(dst, PATH_CREATE_PARENTS);
        if (result == PATH_CREATE_OK)
            return StrLen(dst);
        LogMsg(LOG_ERROR, "Main: cannot create the data folder %S (%u)", dst, result);
    }
    PathGetProgramDir(dst, dstChars);
    unsigned length = StrLen(dst);
    if (length > 1 && (dst[length - 1] == u'\\' || dst[length - 1] == u'/'))
        dst[--length] = 0;
    return length;
}
