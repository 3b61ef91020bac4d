// ShaderAsm: assembles the engine's built-in shaders, written as text, into Direct3D 9 shader
// token streams and material files, and writes them as a C++ header of byte arrays that the
// module compiles in. The build runs it (vy_shader_asm in cmake/VyModule.cmake); the back ends'
// translator reads the streams like any content shader.
//
//   ShaderAsm <input.vsa> <output.h>
//
// The text, line by line; ';' starts a comment, blank lines are ignored:
//
//   program <Name> vs_2_0|ps_2_0   a program: g_shader<Name> (its u32 token words) and
//     const <name> [<registers>]   g_shader<Name>Consts (its constant names by register; a name
//     <instruction>...             of n registers is followed by n - 1 empty names). Constants
//   end                            take c0, c1, ... in the order declared.
//
//   material <Name>                a material file: g_shader<Name> (its bytes), an "AMAT" file
//     textures <n>                 with a "GRMT" header for n textures (slot i is the material's
//     sort <code>                  texture i) and a "DX9S" block with the techniques below.
//     cube <slot>                  Texture <slot> is a cube texture (one line per such slot).
//     technique <name>             A pass names its pixel program and, optionally, its vertex
//       pass <ps> [<vs>]           program (programs earlier in the file). Its stage lines give
//         blend alpha|add|premul|multiply|multiply2x  stages 0, 1, ... in order: the slot sampled and
//         stage <slot> [clamp|wrap] [point|linear] [mip] [projected] the sampler states; mip
//                                                                    filters between levels.
//   end
//
// Instructions are written as Direct3D assembly: "op[_sat] dst[.mask], src, ..." with registers
// r# (temporary), v# (input), c# (constant), a0, t# (pixel texture coordinate), s# (sampler),
// oPos, oFog, oD#, oT#, oC0; sources may carry a '-' in front, a swizzle (.x, .xy, .wzyx...; a
// short one repeats its last letter and, as in Direct3D, swizzle letter i feeds destination
// component i whatever the write mask) and "_bx2" (signed from unsigned) after the register.
// Declarations: dcl_position/normal/color#/texcoord#/tangent# v# (vertex), dcl t#/v# (pixel),
// dcl_2d/dcl_cube s#; literal constants: def c#, a, b, c, d. Opcodes: those of shader model 2.0
// (mov add sub mad mul rcp rsq dp3 dp4 min max slt sge exp log lrp frc pow abs nrm cmp dp2add
// texld texkill m4x4 m4x3 m3x3 crs).
//
// A mistake stops the tool with the file, line and what is wrong, so the build fails.
#include "Tests/Support/Gr/Dx9sWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::string s_file;
int s_line = 0;

[[noreturn]] void Fail(const std::string& what)
{
    fprintf(stderr, "%s:%d: %s\n", s_file.c_str(), s_line, what.c_str());
    exit(1);
}

enum : uint32_t
{
    REG_TEMP = 0, REG_INPUT = 1, REG_CONST = 2, REG_ADDR = 3, REG_TEXTURE = 3, REG_RASTOUT = 4,
    REG_ATTROUT = 5, REG_OUTPUT = 6, REG_COLOROUT = 8, REG_SAMPLER = 10,
};

uint32_t IRegister(uint32_t type, uint32_t num)
{
    return 0x80000000u | (type & 7) << 28 | (type & 0x18) << 8 | num;
}

// The type of a register token: its low three bits at 28, its high two at 11 (samplers are 10).
uint32_t IRegisterType(uint32_t token)
{
    return (token >> 28 & 7) | (token >> 8 & 0x18);
}

struct IOpcode
{
    const char* name;
    uint32_t code;
    unsigned sources;
};

constexpr IOpcode s_opcodes[] = {
    {"nop", 0, 0},    {"mov", 1, 1},    {"add", 2, 2},     {"sub", 3, 2},     {"mad", 4, 3},
    {"mul", 5, 2},    {"rcp", 6, 1},    {"rsq", 7, 1},     {"dp3", 8, 2},     {"dp4", 9, 2},
    {"min", 10, 2},   {"max", 11, 2},   {"slt", 12, 2},    {"sge", 13, 2},    {"exp", 14, 1},
    {"log", 15, 1},   {"lrp", 18, 3},   {"frc", 19, 1},    {"m4x4", 20, 2},   {"m4x3", 21, 2},
    {"m3x3", 23, 2},  {"pow", 32, 2},   {"crs", 33, 2},    {"abs", 35, 1},    {"nrm", 36, 1},
    {"texkill", 65, 0}, {"texld", 66, 2}, {"cmp", 88, 3},  {"dp2add", 90, 3},
};

std::string ITrim(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = text.find_last_not_of(" \t\r");
    return text.substr(a, b - a + 1);
}

std::vector<std::string> IWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

std::vector<std::string> ISplitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ','))
        parts.push_back(ITrim(part));
    return parts;
}

uint32_t INumber(const std::string& text, size_t at, uint32_t limit)
{
    if (at >= text.size() || !isdigit((unsigned char)text[at]))
        Fail("register number expected in '" + text + "'");
    char* end = nullptr;
    const unsigned long value = strtoul(text.c_str() + at, &end, 10);
    if (*end || value >= limit)
        Fail("bad register number in '" + text + "'");
    return (uint32_t)value;
}

bool IStarts(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// The register part of an operand (no modifier, mask or swizzle).
uint32_t IParseRegister(const std::string& name, bool pixel)
{
    if (name == "oPos")
        return IRegister(REG_RASTOUT, 0);
    if (name == "oFog")
        return IRegister(REG_RASTOUT, 1);
    if (name == "a0" && !pixel)
        return IRegister(REG_ADDR, 0);
    if (IStarts(name, "oD"))
        return IRegister(REG_ATTROUT, INumber(name, 2, 2));
    if (IStarts(name, "oT"))
        return IRegister(REG_OUTPUT, INumber(name, 2, 8));
    if (IStarts(name, "oC"))
        return IRegister(REG_COLOROUT, INumber(name, 2, 1));
    switch (name.empty() ? 0 : name[0])
    {
    case 'r':
        return IRegister(REG_TEMP, INumber(name, 1, 32));
    case 'v':
        return IRegister(REG_INPUT, INumber(name, 1, 16));
    case 'c':
        return IRegister(REG_CONST, INumber(name, 1, 256));
    case 't':
        if (pixel)
            return IRegister(REG_TEXTURE, INumber(name, 1, 8));
        break;
    case 's':
        if (pixel)
            return IRegister(REG_SAMPLER, INumber(name, 1, 16));
        break;
    }
    Fail("unknown register '" + name + "'");
}

uint32_t IComponent(char c)
{
    switch (c)
    {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    }
    Fail(std::string("bad component '") + c + "'");
}

uint32_t IDest(const std::string& operand, bool pixel, bool saturate)
{
    const size_t dot = operand.find('.');
    uint32_t mask = 0xF;
    if (dot != std::string::npos)
    {
        mask = 0;
        uint32_t last = 0;
        for (size_t i = dot + 1; i < operand.size(); ++i)
        {
            const uint32_t c = IComponent(operand[i]);
            if (mask && c <= last)
                Fail("write mask out of order in '" + operand + "'");
            mask |= 1u << c;
            last = c;
        }
    }
    return IParseRegister(operand.substr(0, dot), pixel) | mask << 16 | (saturate ? 1u << 20 : 0);
}

uint32_t ISource(std::string operand, bool pixel)
{
    uint32_t modifier = 0;
    if (!operand.empty() && operand[0] == '-')
    {
        modifier = 1;
        operand = ITrim(operand.substr(1));
    }
    const size_t dot = operand.find('.');
    std::string reg = operand.substr(0, dot);
    if (reg.size() > 4 && reg.compare(reg.size() - 4, 4, "_bx2") == 0)
    {
        modifier = modifier ? 5 : 4;
        reg.resize(reg.size() - 4);
    }
    uint32_t swizzle = 0xE4;
    if (dot != std::string::npos)
    {
        const std::string letters = operand.substr(dot + 1);
        if (letters.empty() || letters.size() > 4)
            Fail("bad swizzle in '" + operand + "'");
        swizzle = 0;
        for (unsigned i = 0; i < 4; ++i)
            swizzle |= IComponent(letters[i < letters.size() ? i : letters.size() - 1]) << (2 * i);
    }
    return IParseRegister(reg, pixel) | swizzle << 16 | modifier << 24;
}

uint32_t IFloatWord(const std::string& text)
{
    char* end = nullptr;
    const float value = strtof(text.c_str(), &end);
    if (text.empty() || *end)
        Fail("bad number '" + text + "'");
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

uint32_t IInstruction(uint32_t opcode, unsigned params)
{
    return opcode | params << 24;
}

struct IProgram
{
    std::string name;
    bool pixel = false;
    std::vector<uint32_t> tokens;
    std::vector<std::string> constNames; // one per register
    std::vector<uint32_t> constRegisters; // per declared constant: first | count << 16
    std::vector<std::string> declared;    // per declared constant
    std::vector<bool> defined;            // registers given by def
    bool ended = false;
};

constexpr struct
{
    const char* name;
    uint32_t usage;
} s_usages[] = {{"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3},
                {"psize", 4},    {"texcoord", 5},    {"tangent", 6},      {"binormal", 7},
                {"color", 10},   {"fog", 11}};

void IDeclaration(IProgram* program, const std::string& op, const std::string& operand)
{
    std::vector<uint32_t>& out = program->tokens;
    if (op == "dcl_2d" || op == "dcl_cube" || op == "dcl_volume")
    {
        if (!program->pixel)
            Fail("samplers are declared in pixel programs");
        const uint32_t type = op == "dcl_2d" ? 2 : op == "dcl_cube" ? 3 : 4;
        out.insert(out.end(), {IInstruction(31, 2), 0x80000000u | type << 27,
                               IDest(operand, true, false)});
        return;
    }
    if (op == "dcl")
    {
        if (!program->pixel)
            Fail("vertex inputs are declared with their usage (dcl_position...)");
        out.insert(out.end(), {IInstruction(31, 2), 0x80000000u, IDest(operand, true, false)});
        return;
    }
    if (program->pixel)
        Fail("pixel inputs are declared with plain dcl");
    const std::string usage = op.substr(4);
    for (const auto& known : s_usages)
    {
        const size_t n = strlen(known.name);
        if (usage.compare(0, n, known.name) != 0)
            continue;
        const uint32_t index = usage.size() > n ? INumber(usage, n, 16) : 0;
        out.insert(out.end(), {IInstruction(31, 2), 0x80000000u | known.usage | index << 16,
                               IDest(operand, false, false)});
        return;
    }
    Fail("unknown declaration '" + op + "'");
}

void IProgramLine(IProgram* program, const std::string& line)
{
    const size_t space = line.find_first_of(" \t");
    std::string op = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : ITrim(line.substr(space));
    if (op == "const")
    {
        const std::vector<std::string> words = IWords(rest);
        if (words.empty() || words.size() > 2)
            Fail("const <name> [<registers>]");
        const uint32_t count = words.size() == 2 ? (uint32_t)atoi(words[1].c_str()) : 1;
        if (count < 1 || count > 4)
            Fail("a constant takes 1 to 4 registers");
        const uint32_t first = (uint32_t)program->constNames.size();
        program->constRegisters.push_back(first | count << 16);
        program->declared.push_back(words[0]);
        program->constNames.push_back(words[0]);
        for (uint32_t i = 1; i < count; ++i)
            program->constNames.push_back("");
        return;
    }
    if (IStarts(op, "dcl"))
    {
        IDeclaration(program, op, rest);
        return;
    }
    if (op == "def")
    {
        const std::vector<std::string> parts = ISplitCommas(rest);
        if (parts.size() != 5)
            Fail("def c#, a, b, c, d");
        const uint32_t reg = IDest(parts[0], program->pixel, false);
        if (IRegisterType(reg) != REG_CONST)
            Fail("def names a constant register");
        const uint32_t num = reg & 0x7FF;
        if (num < program->constNames.size())
            Fail("def overlaps a named constant");
        if (program->defined.size() <= num)
            program->defined.resize(num + 1);
        program->defined[num] = true;
        program->tokens.push_back(IInstruction(81, 5));
        program->tokens.push_back(reg);
        for (int i = 1; i < 5; ++i)
            program->tokens.push_back(IFloatWord(parts[i]));
        return;
    }
    bool saturate = false;
    if (op.size() > 4 && op.compare(op.size() - 4, 4, "_sat") == 0)
    {
        saturate = true;
        op.resize(op.size() - 4);
    }
    for (const IOpcode& known : s_opcodes)
    {
        if (op != known.name)
            continue;
        const std::vector<std::string> parts = rest.empty() ? std::vector<std::string>() : ISplitCommas(rest);
        if (known.code == 65) // texkill: one operand, written as a destination
        {
            if (parts.size() != 1)
                Fail("texkill takes one register");
            program->tokens.push_back(IInstruction(65, 1));
            program->tokens.push_back(IDest(parts[0], program->pixel, false));
            return;
        }
        if (known.code == 0)
        {
            program->tokens.push_back(IInstruction(0, 0));
            return;
        }
        if (parts.size() != known.sources + 1)
            Fail("'" + op + "' takes " + std::to_string(known.sources + 1) + " operands");
        if (known.code == 66 && !program->pixel)
            Fail("texld in a vertex program");
        program->tokens.push_back(IInstruction(known.code, (unsigned)parts.size()));
        program->tokens.push_back(IDest(parts[0], program->pixel, saturate));
        for (size_t i = 1; i < parts.size(); ++i)
        {
            const uint32_t source = ISource(parts[i], program->pixel);
            if (IRegisterType(source) == REG_CONST && (source & 0x7FF) >= program->constNames.size())
            {
                const uint32_t num = source & 0x7FF;
                if (num >= program->defined.size() || !program->defined[num])
                    Fail("c" + std::to_string(num) + " is neither declared nor defined");
            }
            program->tokens.push_back(source);
        }
        return;
    }
    Fail("unknown instruction '" + op + "'");
}

struct IStage
{
    uint32_t slot = 0;
    bool clamp = true, linear = true, mip = false, projected = false;
};

struct IPass
{
    std::string pixel, vertex, blend;
    std::vector<IStage> stages;
};

struct ITechnique
{
    std::string name;
    std::vector<IPass> passes;
};

struct IMaterial
{
    std::string name;
    uint32_t textures = 0;
    uint32_t sort = 0;
    uint32_t cubeMask = 0;
    std::vector<ITechnique> techniques;
    bool ended = false;
};

void IMaterialLine(IMaterial* material, const std::string& line)
{
    const std::vector<std::string> words = IWords(line);
    const std::string& key = words[0];
    if (key == "textures" && words.size() == 2)
    {
        material->textures = (uint32_t)atoi(words[1].c_str());
        if (material->textures < 1 || material->textures > 8)
            Fail("a material takes 1 to 8 textures");
        return;
    }
    if (key == "sort" && words.size() == 2)
    {
        material->sort = (uint32_t)atoi(words[1].c_str());
        if (material->sort >= 12)
            Fail("sort codes are 0 to 11");
        return;
    }
    if (key == "cube" && words.size() == 2)
    {
        const uint32_t slot = (uint32_t)atoi(words[1].c_str());
        if (!material->textures || slot >= material->textures)
            Fail("a cube slot names one of the textures declared before it");
        material->cubeMask |= 1u << slot;
        return;
    }
    if (key == "technique" && words.size() == 2)
    {
        material->techniques.push_back({words[1], {}});
        return;
    }
    if (material->techniques.empty())
        Fail("'" + key + "' before any technique");
    ITechnique& technique = material->techniques.back();
    if (key == "pass" && (words.size() == 2 || words.size() == 3))
    {
        technique.passes.push_back({words[1], words.size() == 3 ? words[2] : "", "", {}});
        return;
    }
    if (technique.passes.empty())
        Fail("'" + key + "' before any pass");
    IPass& pass = technique.passes.back();
    if (key == "blend" && words.size() == 2)
    {
        if (words[1] != "alpha" && words[1] != "add" && words[1] != "premul" && words[1] != "multiply" &&
            words[1] != "multiply2x")
            Fail("blend alpha|add|premul|multiply|multiply2x");
        pass.blend = words[1];
        return;
    }
    if (key == "stage" && words.size() >= 2)
    {
        IStage stage;
        stage.slot = (uint32_t)atoi(words[1].c_str());
        for (size_t i = 2; i < words.size(); ++i)
        {
            if (words[i] == "clamp" || words[i] == "wrap")
                stage.clamp = words[i] == "clamp";
            else if (words[i] == "point" || words[i] == "linear")
                stage.linear = words[i] == "linear";
            else if (words[i] == "projected")
                stage.projected = true;
            else if (words[i] == "mip")
                stage.mip = true;
            else
                Fail("unknown stage word '" + words[i] + "'");
        }
        if (pass.stages.size() >= 7)
            Fail("a pass has at most 7 stages");
        pass.stages.push_back(stage);
        return;
    }
    Fail("unknown material line '" + line + "'");
}

void IPut32(std::vector<uint8_t>* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

void IChunk(std::vector<uint8_t>* out, const char* id, const std::vector<uint8_t>& payload)
{
    out->insert(out->end(), id, id + 4);
    IPut32(out, (uint32_t)payload.size());
    out->insert(out->end(), payload.begin(), payload.end());
}

// Render states: ALPHABLENDENABLE 27, SRCBLEND 19, DESTBLEND 20 (blend ZERO 1, ONE 2, SRCCOLOR 3,
// SRCALPHA 5, INVSRCALPHA 6, DESTCOLOR 9); a packed list of two masks (states 0-31, 32-63), then
// the values in state order. "multiply2x" gives twice the source times what lies under it (mid
// grey leaves it as it was).
std::vector<uint32_t> IBlendStates(const std::string& blend)
{
    if (blend.empty())
        return {0, 0};
    const bool multiply = blend == "multiply" || blend == "multiply2x";
    const uint32_t source = blend == "alpha" ? 5 : multiply ? 9 : 2;
    const uint32_t dest = blend == "add" ? 2 : blend == "multiply" ? 1 : blend == "multiply2x" ? 3 : 6;
    return {1u << 19 | 1u << 20 | 1u << 27, 0, source, dest, 1};
}

// Sampler states: ADDRESSU 1, ADDRESSV 2 (wrap 1, clamp 3), MAGFILTER 5, MINFILTER 6 (point 1,
// linear 2) and, for a mip-mapped stage, MIPFILTER 7 (linear 2); one mask then the values.
std::vector<uint32_t> ISamplerStates(const IStage& stage)
{
    const uint32_t address = stage.clamp ? 3 : 1, filter = stage.linear ? 2 : 1;
    if (stage.mip)
        return {1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 | 1u << 7, address, address, filter, filter, 2};
    return {1u << 1 | 1u << 2 | 1u << 5 | 1u << 6, address, address, filter, filter};
}

std::vector<uint8_t> IMaterialBytes(const IMaterial& material, const std::vector<IProgram>& programs)
{
    if (!material.textures)
        Fail("material '" + material.name + "' names no texture count");
    if (material.techniques.empty())
        Fail("material '" + material.name + "' has no technique");
    Dx9sDesc desc;
    std::map<std::string, uint32_t> shaderIndex;
    std::map<std::vector<uint32_t>, uint32_t> listIndex;
    const auto program = [&](const std::string& name, bool pixel) -> uint32_t {
        auto found = shaderIndex.find(name);
        if (found != shaderIndex.end())
            return found->second;
        for (const IProgram& p : programs)
        {
            if (p.name != name)
                continue;
            if (p.pixel != pixel)
                Fail("'" + name + "' is not a " + (pixel ? "pixel" : "vertex") + " program");
            desc.shaders.push_back({p.tokens, p.constRegisters, p.declared});
            shaderIndex[name] = (uint32_t)desc.shaders.size() - 1;
            return (uint32_t)desc.shaders.size() - 1;
        }
        Fail("no program '" + name + "' before material '" + material.name + "'");
    };
    for (const ITechnique& t : material.techniques)
    {
        Dx9sTechniqueDesc technique;
        technique.name = t.name;
        if (t.passes.empty())
            Fail("technique '" + t.name + "' has no pass");
        for (const IPass& p : t.passes)
        {
            Dx9sPassDesc pass;
            pass.renderStates = IBlendStates(p.blend);
            // Fog fades a doubled product to mid grey, which leaves the surface under it as it is.
            if (p.blend == "multiply2x")
                pass.flags = 0x100;
            pass.pixelShader = program(p.pixel, true);
            pass.vertexShader = p.vertex.empty() ? 0xFFFFFFFF : program(p.vertex, false);
            for (const IStage& stage : p.stages)
            {
                if (stage.slot >= material.textures)
                    Fail("a stage samples slot " + std::to_string(stage.slot) + " of " +
                         std::to_string(material.textures) + " textures");
                const std::vector<uint32_t> list = ISamplerStates(stage);
                auto found = listIndex.find(list);
                if (found == listIndex.end())
                {
                    desc.stateLists.push_back(list);
                    found = listIndex.emplace(list, (uint32_t)desc.stateLists.size() - 1).first;
                }
                pass.samplerLists.push_back(found->second);
                pass.stages.push_back({0});
                pass.stageTextures.push_back(stage.slot | (stage.projected ? 0x100u : 0u));
            }
            technique.passes.push_back(pass);
        }
        desc.techniques.push_back(technique);
    }

    std::vector<uint8_t> out = {'A', 'M', 'A', 'T'};
    IPut32(&out, 4);
    const uint32_t all = (1u << material.textures) - 1;
    std::vector<uint8_t> header = {1, (uint8_t)material.textures, (uint8_t)material.textures,
                                   (uint8_t)material.sort, 0, 0, (uint8_t)material.cubeMask,
                                   (uint8_t)(material.cubeMask >> 8)};
    for (int level = 0; level < 4; ++level)
        IPut32(&header, all);
    IChunk(&out, "GRMT", header);
    const std::vector<uint8_t> block = CDx9sWriter().Write(desc);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

void IWriteHeader(std::ostream& out, const std::string& input, const std::vector<IProgram>& programs,
                  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& materials)
{
    out << "// Written by Tools/ShaderAsm from " << input << "; do not edit.\n#pragma once\n\n"
        << "#include <cstdint>\n\n";
    for (const IProgram& p : programs)
    {
        out << "inline constexpr uint32_t g_shader" << p.name << "[" << p.tokens.size() << "] = {";
        for (size_t i = 0; i < p.tokens.size(); ++i)
        {
            char word[16];
            snprintf(word, sizeof(word), "0x%08X", p.tokens[i]);
            out << (i % 8 ? " " : "\n    ") << word << ",";
        }
        out << "\n};\n";
        out << "inline constexpr const char* g_shader" << p.name << "Consts[" << (p.constNames.size() + 1)
            << "] = {";
        for (const std::string& name : p.constNames)
            out << "\"" << name << "\", ";
        out << "nullptr};\n";
        out << "inline constexpr unsigned g_shader" << p.name << "ConstCount = " << p.constNames.size()
            << ";\n\n";
    }
    for (const auto& m : materials)
    {
        out << "inline constexpr uint8_t g_shader" << m.first << "[" << m.second.size() << "] = {";
        for (size_t i = 0; i < m.second.size(); ++i)
            out << (i % 16 ? " " : "\n    ") << (unsigned)m.second[i] << ",";
        out << "\n};\n\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: ShaderAsm <input.vsa> <output.h>\n");
        return 2;
    }
    s_file = argv[1];
    std::ifstream in(argv[1]);
    if (!in)
        Fail("cannot read");

    std::vector<IProgram> programs;
    std::vector<IMaterial> materials;
    IProgram* program = nullptr;
    IMaterial* material = nullptr;
    std::map<std::string, int> names;
    std::string raw;
    while (std::getline(in, raw))
    {
        ++s_line;
        const size_t comment = raw.find(';');
        const std::string line = ITrim(raw.substr(0, comment));
        if (line.empty())
            continue;
        const std::vector<std::string> words = IWords(line);
        if (words[0] == "end")
        {
            if (program)
                program->tokens.push_back(0x0000FFFF);
            else if (!material)
                Fail("'end' outside a program or material");
            program = nullptr;
            material = nullptr;
            continue;
        }
        if (program)
        {
            IProgramLine(program, line);
            continue;
        }
        if (material)
        {
            IMaterialLine(material, line);
            continue;
        }
        if (words.size() < 2 || names.count(words[1]))
            Fail("a program or material needs a name of its own");
        names[words[1]] = s_line;
        if (words[0] == "program" && words.size() == 3)
        {
            programs.push_back({});
            program = &programs.back();
            program->name = words[1];
            if (words[2] == "vs_2_0")
                program->tokens.push_back(0xFFFE0200);
            else if (words[2] == "ps_2_0")
            {
                program->pixel = true;
                program->tokens.push_back(0xFFFF0200);
            }
            else
                Fail("programs are vs_2_0 or ps_2_0");
            continue;
        }
        if (words[0] == "material" && words.size() == 2)
        {
            materials.push_back({});
            material = &materials.back();
            material->name = words[1];
            continue;
        }
        Fail("expected 'program <name> <version>' or 'material <name>'");
    }
    if (program || material)
        Fail("missing 'end' at the end of the file");

    std::vector<std::pair<std::string, std::vector<uint8_t>>> bytes;
    for (const IMaterial& m : materials)
        bytes.emplace_back(m.name, IMaterialBytes(m, programs));

    std::ostringstream text;
    const std::string input = argv[1];
    const size_t slash = input.find_last_of('/');
    IWriteHeader(text, slash == std::string::npos ? input : input.substr(slash + 1), programs, bytes);
    std::ofstream out(argv[2]);
    out << text.str();
    return out ? 0 : 1;
}
