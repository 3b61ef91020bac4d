// DDS images written from the file layout for tests: one level of 32-bit ARGB texels (the
// uncompressed DDS header, the pixel format's masks for A8R8G8B8), rows from the top, or of DXT5
// blocks. Header-only,
// standard C++ alone.
#pragma once

#include <cstdint>
#include <functional>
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

// A 4 x 4 image all of one colour.
inline std::vector<uint8_t> OneColour(uint32_t argb)
{
    return Argb(4, 4, [argb](unsigned, unsigned) { return argb; });
}

} // namespace ddsfile
