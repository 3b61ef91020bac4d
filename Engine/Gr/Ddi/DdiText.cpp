/*
 * Keeps a character array that ends in a single terminator, which an append takes off and puts
 * back and a clear restores, so that Str() gives a complete C string between any two calls.
 */
#include "Engine/Gr/Ddi/DdiText.h"

#include "Base/Rtl/Str.h"

#include <cstring>

void CDdiText::Append(const char* text, unsigned chars)
{
    m_chars.Pop(); // the terminator
    m_chars.Append(text, chars);
    m_chars.Add('\0');
}

void CDdiText::Append(const char* text)
{
    Append(text, (unsigned)strlen(text));
}

void CDdiText::PrintfV(const char* format, va_list args)
{
    char buffer[1024];
    const unsigned chars = StrPrintfVAnsi(buffer, sizeof(buffer), format, args);
    Append(buffer, chars);
}

void CDdiText::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintfV(format, args);
    va_end(args);
}

void CDdiText::Clear()
{
    m_chars.SetCount(0);
    m_chars.Add('\0');
}
