// A small disassembler of Direct3D 9 shader tokens for the tests, written from the published
// token format on its own (it decodes the bits itself rather than through the module's header),
// so that golden listings read as assembly: "m4x4 oPos, v0, c0", "mad oFog.x, -r0.z, c4.z, c4.w".
// Covers the instructions the vertex shader generator emits. Header-only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace disasm
{

// Turns the register part of a parameter token into its name. Type numbers follow the vertex
// shader meaning, so a pixel shader's t0 (type 3) would read as a0. Unknown types print as
// "?type_number" instead of failing.
inline std::string Reg(uint32_t t)
{
    // The type is split in the token: its low three bits sit at 28 to 30, its high two at 11 and
    // 12. Shifting the latter by 8 lands them at bits 3 and 4. A sampler, type 10, has 2 in the
    // first field and bit 11 set: 2 | 8 = 10.
    const uint32_t type = ((t >> 28) & 7) | ((t >> 8) & 0x18);
    const uint32_t num = t & 0x7FF;
    const bool rel = (t & 0x2000) != 0;
    char text[32];
    switch (type)
    {
    case 0: snprintf(text, sizeof(text), "r%u", num); break;
    case 1: snprintf(text, sizeof(text), "v%u", num); break;
    case 2:
        if (rel)
            snprintf(text, sizeof(text), "c[a0.x + %u]", num);
        else
            snprintf(text, sizeof(text), "c%u", num);
        break;
    case 3: snprintf(text, sizeof(text), "a%u", num); break;
    // Type 4 holds the three special outputs, told apart by number; numbers above 1 all read as
    // oPts.
    case 4: snprintf(text, sizeof(text), "%s", num == 0 ? "oPos" : num == 1 ? "oFog" : "oPts"); break;
    case 5: snprintf(text, sizeof(text), "oD%u", num); break;
    case 6: snprintf(text, sizeof(text), "oT%u", num); break;
    default: snprintf(text, sizeof(text), "?%u_%u", type, num); break;
    }
    return text;
}

// Adds the write mask to the register name. A full mask, 0xF, is left out, so mask 1 on oFog gives
// "oFog.x" and mask 0xF on oPos gives "oPos".
inline std::string Dest(uint32_t t)
{
    std::string out = Reg(t);
    const uint32_t mask = (t >> 16) & 0xF;
    if (mask != 0xF)
    {
        out += '.';
        for (int i = 0; i < 4; ++i)
            if (mask & (1u << i))
                out += "xyzw"[i];
    }
    return out;
}

// Writes a source with its sign and swizzle. Modifier 1 is negation; other modifiers show as
// "?modN?", so that they stand out in a listing.
inline std::string Source(uint32_t t)
{
    const uint32_t swz = (t >> 16) & 0xFF;
    const uint32_t mod = (t >> 24) & 0xF;
    std::string out = (mod == 1 ? "-" : mod ? "?mod" + std::to_string(mod) + "?" : "") + Reg(t);
    // 0xE4 is binary 11 10 01 00: two bits per component, x lowest, each choosing itself. This
    // plain order is not printed.
    if (swz == 0xE4)
        return out;
    const char c[4] = {"xyzw"[swz & 3], "xyzw"[(swz >> 2) & 3], "xyzw"[(swz >> 4) & 3], "xyzw"[(swz >> 6) & 3]};
    out += '.';
    // Four equal choices shrink to one letter: 0xAA is 10 four times and prints ".z".
    if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3])
        out += c[0];
    else
        out.append(c, 4);
    return out;
}

// One line per instruction (the version token first), ending at the end token.
inline std::vector<std::string> Listing(const std::vector<uint32_t>& tokens)
{
    struct Op
    {
        uint32_t code;
        const char* name;
        unsigned sources;
    };
    // The last number is the count of source tokens, not of registers read: m4x4 reads four matrix
    // rows but names just the first, so it has 2.
    static const Op s_ops[] = {{1, "mov", 1}, {2, "add", 2}, {4, "mad", 3}, {5, "mul", 2}, {6, "rcp", 1},
                               {7, "rsq", 1}, {8, "dp3", 2}, {9, "dp4", 2}, {10, "min", 2}, {11, "max", 2},
                               {12, "slt", 2}, {20, "m4x4", 2}, {21, "m4x3", 2}, {23, "m3x3", 2}};
    static const char* const s_usages[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                           "texcoord", "tangent", "binormal", "tessfactor", "positiont",
                                           "color"};
    std::vector<std::string> lines;
    if (tokens.empty())
        return lines;
    char text[96];
    snprintf(text, sizeof(text), "%s_%u_%u", (tokens[0] >> 16) == 0xFFFE ? "vs" : "ps", (tokens[0] >> 8) & 0xFF,
             tokens[0] & 0xFF);
    lines.push_back(text);
    size_t i = 1;
    while (i < tokens.size())
    {
        // The opcode is the low 16 bits. Shader model 2 puts the instruction length higher up, and
        // the mask drops it.
        const uint32_t op = tokens[i++] & 0xFFFF;
        if (op == 0xFFFF)
            break;
        if (op == 31) // dcl usage, register
        {
            const uint32_t usage = tokens[i] & 0x1F, index = (tokens[i] >> 16) & 0xF;
            std::string line = std::string("dcl_") + (usage < 11 ? s_usages[usage] : "?");
            // Texture coordinates show their index even when it is 0, as in "dcl_texcoord0"; other
            // usages show it from 1 up.
            if (index || usage == 5)
                line += std::to_string(index);
            lines.push_back(line + " " + Reg(tokens[i + 1]));
            i += 2;
            continue;
        }
        if (op == 81) // def register, four floats
        {
            float f[4];
            // The floats are stored as raw bits in the tokens, so they are copied as bytes and not
            // converted. With the register that makes five words to skip.
            memcpy(f, &tokens[i + 1], 16);
            snprintf(text, sizeof(text), "def %s, %g, %g, %g, %g", Reg(tokens[i]).c_str(), f[0], f[1], f[2], f[3]);
            lines.push_back(text);
            i += 5;
            continue;
        }
        const Op* found = nullptr;
        for (const Op& o : s_ops)
            if (o.code == op)
                found = &o;
        // At this point i stands on the destination, so 1 + sources tokens must remain. An unknown
        // opcode also ends the listing, since its length is not in the table and the next
        // instruction could not be found.
        if (!found || i + 1 + found->sources > tokens.size())
        {
            lines.push_back("?op" + std::to_string(op));
            break;
        }
        std::string line = std::string(found->name) + " " + Dest(tokens[i++]);
        for (unsigned s = 0; s < found->sources; ++s)
            line += ", " + Source(tokens[i++]);
        lines.push_back(line);
    }
    return lines;
}

// Ends each line with a newline, the last one included; a golden text has to do the same.
inline std::string Join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

} // namespace disasm
