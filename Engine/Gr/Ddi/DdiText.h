// A growing text buffer of the shader text builders. Formats follow the
// program's own formatter (Str.h): locale-independent, so "%f" always writes a point.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdarg>

class CDdiText
{
public:
    explicit CDdiText(unsigned chunk = 256) : m_chars(chunk) { m_chars.Add('\0'); }

    void Append(const char* text);
    void Append(const char* text, unsigned chars);
    // At most 1023 characters per call: longer texts go through Append.
    void Printf(const char* format, ...);
    void PrintfV(const char* format, va_list args);
    void Clear();

    const char* Str() const { return m_chars.Ptr(); }
    // Characters, terminator excluded.
    unsigned Length() const { return m_chars.Count() - 1; }
    bool Empty() const { return Length() == 0; }

private:
    TArray<char> m_chars;
};
