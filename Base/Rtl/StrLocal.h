// Internals shared by the string module's files.
#pragma once

#include "Base/Rtl/Types.h"

// One Windows-1252 byte as UTF-16; every byte has a value (the five bytes the code page leaves
// undefined map to the C1 controls of the same number).
char16_t StrAnsiCharToWide(char ch);
// One UTF-16 unit as a Windows-1252 byte, or '?' when the code page has no such character.
char StrWideCharToAnsi(char16_t ch);

// 'A'-'Z' to 'a'-'z'; nothing else.
template <typename C> inline C StrFoldAscii(C ch)
{
    return (ch >= 'A' && ch <= 'Z') ? (C)(ch + ('a' - 'A')) : ch;
}

// The value of a character as a digit of any base up to 36 ('0'-'9', then 'a'-'z' or 'A'-'Z' from
// 10), or 99 when it is none.
template <typename C> inline int StrDigitValue(C ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 10;
    return 99;
}

// Makes the "C" locale current on this thread for a scope, so that the C library's number
// conversions read and write '.' whatever locale the process has chosen.
class StrCLocaleScope
{
public:
    StrCLocaleScope();
    ~StrCLocaleScope();
    StrCLocaleScope(const StrCLocaleScope&) = delete;
    StrCLocaleScope& operator=(const StrCLocaleScope&) = delete;

private:
    void* m_previous;
};
