// DDS images written from the file layout for tests: one level of 32-bit ARGB texels (the
// uncompressed DDS header, the pixel format's masks for A8R8G8B8), rows from the top, of DXT5
// blocks as given, or of DXT3 blocks encoded from texels. Header-only, standard C++ alone.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace ddsfile
{

// texel(x, y) gives the ARGB word of each texel.
inline std::vector<uint8_t> Argb(unsigned width, unsigned height, const std::function<uint32_t(unsigned, unsigned)>& texel)
{
    std::vector<uint8_t> out;
    const auto u32 = [&out](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    };
    u32(0x20534444); // "DDS "
    for (uint32_t v : {124u, 0x1u | 0x2 | 0x4 | 0x8 | 0x1000, height, width, 4 * width, 0u, 1u})
        u32(v);
    for (int i = 0; i < 11; ++i)
        u32(0);
    for (uint32_t v : {32u, 0x41u, 0u, 32u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0x1000u, 0u, 0u, 0u,
                       0u})
        u32(v);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            u32(texel(x, y));
    return out;
}

// One level of DXT5 blocks (16 bytes each, rows of blocks from the top) as they stand.
inline std::vector<uint8_t> Dxt5(unsigned width, unsigned height, const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> out;
    const auto u32 = [&out](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    };
    u32(0x20534444); // "DDS "
    for (uint32_t v : {124u, 0x1u | 0x2 | 0x4 | 0x1000 | 0x80000, height, width, (uint32_t)blocks.size(), 0u, 1u})
        u32(v);
    for (int i = 0; i < 11; ++i)
        u32(0);
    for (uint32_t v : {32u, 0x4u, 0x35545844u, 0u, 0u, 0u, 0u, 0u, 0x1000u, 0u, 0u, 0u, 0u}) // "DXT5"
        u32(v);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

// One level of DXT3 blocks encoded from texel(x, y) (ARGB words; width and height multiples of 4):
// per block the alpha as 4-bit steps, the two colour ends the darkest and brightest texels in
// 5:6:5, each texel the nearest of the four colours between them.
inline std::vector<uint8_t> Dxt3(unsigned width, unsigned height, const std::function<uint32_t(unsigned, unsigned)>& texel)
{
    std::vector<uint8_t> blocks;
    const auto to565 = [](uint32_t c)
    { return (uint16_t)(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31)); };
    const auto from565 = [](uint16_t c, int* rgb)
    {
        const int r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
        rgb[0] = r << 3 | r >> 2;
        rgb[1] = g << 2 | g >> 4;
        rgb[2] = b << 3 | b >> 2;
    };
    for (unsigned by = 0; by < height / 4; ++by)
        for (unsigned bx = 0; bx < width / 4; ++bx)
        {
            uint32_t px[16];
            for (unsigned t = 0; t < 16; ++t)
                px[t] = texel(bx * 4 + t % 4, by * 4 + t / 4);
            uint64_t alpha = 0;
            for (unsigned t = 0; t < 16; ++t)
                alpha |= (uint64_t)((px[t] >> 24) * 15 / 255) << (4 * t);
            const auto luma = [](uint32_t c) { return 2 * (c >> 16 & 255) + 5 * (c >> 8 & 255) + (c & 255); };
            uint32_t lo = px[0], hi = px[0];
            for (uint32_t c : px)
            {
                lo = luma(c) < luma(lo) ? c : lo;
                hi = luma(c) > luma(hi) ? c : hi;
            }
            uint16_t c0 = to565(hi), c1 = to565(lo);
            if (c0 < c1)
                std::swap(c0, c1);
            int ends[2][3], palette[4][3];
            from565(c0, ends[0]);
            from565(c1, ends[1]);
            for (int k = 0; k < 3; ++k)
            {
                palette[0][k] = ends[0][k];
                palette[1][k] = ends[1][k];
                palette[2][k] = (2 * ends[0][k] + ends[1][k]) / 3;
                palette[3][k] = (ends[0][k] + 2 * ends[1][k]) / 3;
            }
            uint32_t indices = 0;
            for (unsigned t = 0; t < 16; ++t)
            {
                const int rgb[3] = {(int)(px[t] >> 16 & 255), (int)(px[t] >> 8 & 255), (int)(px[t] & 255)};
                unsigned best = 0;
                int bestDistance = 1 << 30;
                for (unsigned i = 0; i < 4; ++i)
                {
                    int d = 0;
                    for (int k = 0; k < 3; ++k)
                        d += (rgb[k] - palette[i][k]) * (rgb[k] - palette[i][k]);
                    if (d < bestDistance)
                        bestDistance = d, best = i;
                }
                indices |= best << (2 * t);
            }
            for (int i = 0; i < 8; ++i)
                blocks.push_back((uint8_t)(alpha >> (8 * i)));
            for (uint32_t v : {(uint32_t)c0, (uint32_t)c0 >> 8, (uint32_t)c1, (uint32_t)c1 >> 8})
                blocks.push_back((uint8_t)v);
            for (int i = 0; i < 4; ++i)
                blocks.push_back((uint8_t)(indices >> (8 * i)));
        }
    std::vector<uint8_t> out = Dxt5(width, height, blocks);
    out[87] = '3'; // the pixel format's four characters: "DXT3"
    return out;
}

// One level of DXT1 blocks (8 bytes each, rows of blocks from the top) as they stand.
inline std::vector<uint8_t> Dxt1(unsigned width, unsigned height, const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> out = Dxt5(width, height, blocks);
    out[87] = '1'; // the pixel format's four characters: "DXT1"
    return out;
}

// A 4 x 4 image all of one colour.
inline std::vector<uint8_t> OneColour(uint32_t argb)
{
    return Argb(4, 4, [argb](unsigned, unsigned) { return argb; });
}

} // namespace ddsfile
