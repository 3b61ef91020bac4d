// Text in the encodings of X11 properties: Latin-1 for STRING, atoms by name.
#include "Base/Os/OsX11Local.h"

Atom OsX11Atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

unsigned OsX11ToLatin1(char* dst, const char16_t* src, unsigned dstBytes)
{
    unsigned n = 0;
    for (; *src && n + 1 < dstBytes; ++src)
        dst[n++] = *src <= 0xFF ? (char)*src : '?';
    dst[n] = 0;
    return n;
}

unsigned OsX11FromLatin1(char16_t* dst, const char* src, size_t srcBytes, unsigned dstChars)
{
    unsigned n = 0;
    for (size_t i = 0; i < srcBytes && src[i] && n + 1 < dstChars; ++i)
        dst[n++] = (char16_t)(unsigned char)src[i];
    dst[n] = 0;
    return n;
}
