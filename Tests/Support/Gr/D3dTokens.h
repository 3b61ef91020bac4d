// A test-side encoder of Direct3D 9 shader tokens, written from the published token format: the
// register types, parameter tokens with write mask, swizzle and modifiers, instruction tokens of
// shader model 2 and above (which carry their parameter count), declarations and literal words.
// Shaders for the translator and the back ends' tests are spelled with these. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace d3dtok
{

enum : uint32_t
{
    TEMP = 0, INPUT = 1, CONST = 2, TEX = 3, ADDR = 3, RASTOUT = 4, ATTROUT = 5, OUTPUT = 6, CONSTINT = 7,
    COLOROUT = 8, DEPTHOUT = 9, SAMPLER = 10, MISC = 17,
};

inline uint32_t R(uint32_t type, uint32_t num) { return 0x80000000u | ((type & 7) << 28) | ((type & 0x18) << 8) | num; }
inline uint32_t D(uint32_t type, uint32_t num, uint32_t mask = 0xF, uint32_t mods = 0)
{
    return R(type, num) | mask << 16 | mods;
}
inline uint32_t S(uint32_t type, uint32_t num, uint32_t swizzle = 0xE4, uint32_t mod = 0)
{
    return R(type, num) | swizzle << 16 | mod << 24;
}
inline uint32_t F(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}
constexpr uint32_t END = 0xFFFF;
constexpr uint32_t REP_X = 0x00, REP_Y = 0x55, REP_W = 0xFF;

// An instruction token of shader model 2 and above carries its parameter count.
inline uint32_t I2(uint32_t opcode, uint32_t params, uint32_t control = 0)
{
    return opcode | control << 16 | params << 24;
}
// dcl of a usage (or a sampler's texture type in bits 27-30).
inline std::vector<uint32_t> Dcl(uint32_t usage, uint32_t index, uint32_t reg, bool sm2 = true)
{
    return {sm2 ? I2(31, 2) : 31u, 0x80000000u | usage | index << 16, reg};
}
inline std::vector<uint32_t> DclSampler(uint32_t textureType, uint32_t num)
{
    return {I2(31, 2), 0x80000000u | textureType << 27, D(SAMPLER, num)};
}

inline std::vector<uint32_t> Cat(std::initializer_list<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace d3dtok
