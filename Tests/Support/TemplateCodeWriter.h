// A test-side writer of template code text, from the code's layout and independent of the
// client's coder: fields appended lowest bit first, padded to whole bytes, then read as 6-bit
// groups over the code alphabet. Header-only, so the fuzz seed writer uses it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TemplateCodeBits
{
    std::vector<int> bits;

    TemplateCodeBits& Field(unsigned width, uint32_t value)
    {
        for (unsigned i = 0; i < width; ++i)
            bits.push_back((value >> i) & 1);
        return *this;
    }

    std::u16string Text() const
    {
        static const char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::vector<int> padded = bits;
        while (padded.size() % 8)
            padded.push_back(0);
        std::u16string text;
        for (size_t pos = 0; pos < padded.size(); pos += 6)
        {
            unsigned group = 0;
            for (unsigned b = 0; b < 6 && pos + b < padded.size(); ++b)
                group |= (unsigned)padded[pos + b] << b;
            text += (char16_t)alphabet[group];
        }
        return text;
    }
};
