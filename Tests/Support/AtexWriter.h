// A test-side writer of ATEX and ATTX texture files, written from the file layout with no code of
// the client's: the caller lays out each level record as the format stores it (its flags, then
// each section's value field and run and class pairs in section order, then the raw words) and
// the writer packs the section bits into words from the most significant bit down, stores the
// last partly filled word whole and puts the raw words after it. Nothing is checked, so files
// that break the format's rules are written as asked. Header-only, so the fuzz seed writer uses
// it too.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class AtexWriter
{
public:
    // Level flags, as the level record stores them.
    enum : uint32_t
    {
        TRANSPARENT = 0x01,
        ALPHA_NIBBLE = 0x02,
        ALPHA_BYTE = 0x04,
        SOLID_COLOR = 0x08,
        TERRAIN_BORDERS = 0x10,
    };

    // signature "ATEX" or "ATTX", format "DXT1" .. "DXTN".
    AtexWriter(const char* signature, const char* format, uint16_t width, uint16_t height)
    {
        m_file.insert(m_file.end(), signature, signature + 4);
        m_file.insert(m_file.end(), format, format + 4);
        Put16(width);
        Put16(height);
    }

    AtexWriter& BeginLevel(uint32_t flags)
    {
        m_flags = flags;
        m_words.clear();
        m_raw.clear();
        m_bits = 0;
        return *this;
    }
    // A field of n bits, most significant bit first (a section's value field).
    AtexWriter& Bits(unsigned n, uint32_t value)
    {
        for (unsigned b = n; b-- > 0;)
        {
            if (m_bits % 32 == 0)
                m_words.push_back(0);
            if ((value >> b) & 1)
                m_words.back() |= 1u << (31 - m_bits % 32);
            ++m_bits;
        }
        return *this;
    }
    // A run of 1 to 18 blocks and its class; the alpha sections code three classes (0, 10, 11),
    // the transparent and solid-colour sections two (one bit).
    AtexWriter& Pair(unsigned run, unsigned classCode, bool threeClasses)
    {
        if (run == 1)
            Bits(1, 1);
        else if (run == 18)
            Bits(2, 1);
        else
            Bits(6, 17 - run);
        if (!threeClasses)
            Bits(1, classCode);
        else if (classCode == 0)
            Bits(1, 0);
        else
            Bits(2, classCode == 1 ? 2 : 3);
        return *this;
    }
    AtexWriter& Raw(uint32_t word)
    {
        m_raw.push_back(word);
        return *this;
    }
    AtexWriter& EndLevel()
    {
        Put32((uint32_t)(8 + 4 * (m_words.size() + m_raw.size())));
        Put32(m_flags);
        for (uint32_t w : m_words)
            Put32(w);
        for (uint32_t w : m_raw)
            Put32(w);
        return *this;
    }
    const std::vector<uint8_t>& File() const { return m_file; }

private:
    void Put16(uint32_t v)
    {
        m_file.push_back((uint8_t)v);
        m_file.push_back((uint8_t)(v >> 8));
    }
    void Put32(uint32_t v)
    {
        Put16(v);
        Put16(v >> 16);
    }

    std::vector<uint8_t> m_file;
    uint32_t m_flags = 0;
    std::vector<uint32_t> m_words, m_raw;
    unsigned m_bits = 0;
};
