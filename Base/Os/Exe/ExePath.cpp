#include "Base/Os/Exe/ExePath.h"

#include "Base/Rtl/Str.h"

int ExePathToNative(const char16_t* path, char* native, unsigned nativeBytes)
{
    if (!nativeBytes)
        return 0;
    const unsigned n = StrToUtf8(native, path, nativeBytes);
    if (StrUtf8Bytes(path) > nativeBytes)
    {
        native[0] = 0;
        return 0;
    }
    for (unsigned i = 0; i < n; ++i)
        if (native[i] == '\\')
            native[i] = '/';
    return 1;
}

int ExePathFromNative(const char* native, char16_t* path, unsigned pathChars)
{
    if (!pathChars)
        return 0;
    StrFromUtf8(path, native, pathChars);
    return 1;
}
