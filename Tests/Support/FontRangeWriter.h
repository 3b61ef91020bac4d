// Font range files written from the glyph record layout, for the font tests and the realm's
// content: a range file is one glyph record per character, back to back; a record is a stream of
// nibbles (low nibble first) holding the number of blank rows above the glyph, its width - 1 and
// height - 1, then its pixels row by row in the alternating coding (runs of transparent and
// opaque pixels; used when every pixel is 0 or 255) or the level coding (a level nibble per
// pixel, runs only for levels 0 and 15). Header-only, independent of the font code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// The coverage of each level nibble.
inline const uint8_t kFontRangeLevels[16] = {0,   102, 121, 141, 151, 165, 175, 189,
                                             198, 206, 214, 222, 231, 239, 247, 255};

struct NibbleWriter
{
    std::vector<unsigned> nibbles;

    void Number(unsigned v)
    {
        if (v < 8)
            nibbles.push_back(v);
        else if ((v >> 3) < 15)
            nibbles.insert(nibbles.end(), {8 | (v & 7), v >> 3});
        else
            nibbles.insert(nibbles.end(), {8 | (v & 7), 15, (v >> 3) & 15, v >> 7});
    }
    void Run(unsigned n)
    {
        if (n - 1 < 15)
        {
            nibbles.push_back(n - 1);
            return;
        }
        nibbles.push_back(15);
        unsigned rest = n - 16;
        for (; rest >= 15; rest -= 15)
            nibbles.push_back(15);
        nibbles.push_back(rest);
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out((nibbles.size() + 1) / 2, 0);
        for (size_t i = 0; i < nibbles.size(); ++i)
            out[i / 2] |= (uint8_t)(nibbles[i] << (4 * (i & 1)));
        return out;
    }
};

// Two-level pixels take the alternating coding, others the level coding.
inline std::vector<uint8_t> EncodeGlyph(unsigned top, unsigned w, unsigned h,
                                        const std::vector<uint8_t>& px)
{
    NibbleWriter out;
    out.Number(top);
    out.Number(w - 1);
    out.Number(h - 1);
    bool twoLevel = true;
    for (uint8_t p : px)
        twoLevel = twoLevel && (p == 0 || p == 255);
    if (twoLevel)
    {
        out.nibbles.push_back(px[0] ? 15 : 0);
        for (size_t i = 0; i < px.size();)
        {
            size_t j = i;
            while (j < px.size() && px[j] == px[i])
                ++j;
            out.Run((unsigned)(j - i));
            i = j;
        }
        return out.Bytes();
    }
    out.nibbles.push_back(1);
    for (size_t i = 0; i < px.size();)
    {
        unsigned level = 0;
        while (kFontRangeLevels[level] != px[i])
            ++level;
        if (level != 0 && level != 15)
        {
            out.nibbles.push_back(level);
            ++i;
            continue;
        }
        size_t j = i;
        while (j < px.size() && px[j] == px[i])
            ++j;
        out.nibbles.push_back(level);
        out.Run((unsigned)(j - i));
        i = j;
    }
    return out.Bytes();
}

// A solid block of ink: `rows` [r0, r1) of a w-wide bitmap starting at the cell top.
inline std::vector<uint8_t> BlockGlyph(unsigned w, unsigned h, unsigned r0, unsigned r1)
{
    std::vector<uint8_t> px((size_t)w * h, 0);
    for (unsigned y = r0; y < r1; ++y)
        for (unsigned x = 0; x < w; ++x)
            px[y * w + x] = 255;
    return EncodeGlyph(0, w, h, px);
}

inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
