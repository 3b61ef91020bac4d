// Temporary stand-ins used until the string and log modules land; to be deleted by them.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstdio>

unsigned StrLen(const char16_t* str)
{
    unsigned n = 0;
    while (str[n])
        ++n;
    return n;
}

void StrCopy(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    if (!dstChars)
        return;
    unsigned i = 0;
    for (; i + 1 < dstChars && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

unsigned StrToUtf8(char* dst, const char16_t* src, unsigned dstBytes)
{
    unsigned n = 0;
    for (; *src && n + 1 < dstBytes; ++src)
        dst[n++] = (char)*src;
    if (dstBytes)
        dst[n] = 0;
    return n;
}

unsigned StrFromUtf8(char16_t* dst, const char* src, unsigned dstChars)
{
    unsigned n = 0;
    for (; *src && n + 1 < dstChars; ++src)
        dst[n++] = (unsigned char)*src;
    if (dstChars)
        dst[n] = 0;
    return n;
}

void StrAppendfAnsi(TArray<char>* array, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (array->Count() && !*array->Top())
        array->SetCount(array->Count() - 1);
    unsigned n = 0;
    while (text[n])
        ++n;
    array->Append(text, n + 1);
}

void LogMsg(int severity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
}

unsigned StrUtf8Bytes(const char16_t* src, unsigned count)
{
    unsigned bytes = 1;
    for (unsigned i = 0; i < count && src[i]; ++i)
        bytes += src[i] < 0x80 ? 1 : (src[i] < 0x800 ? 2 : 3);
    return bytes;
}
