/*
 * Translates a Direct3D 9 shader token stream into GLSL ES 3.00 source and passes the source to a
 * compiler interface. One CTranslator serves one request: Run checks the version token, feeds each
 * instruction to Instruction, and at the end joins the separately gathered texts (samplers,
 * uniforms, inputs and outputs, literals, locals, body). They are kept apart because a register's
 * declaration is often discovered only in the middle of the body. A malformed stream is logged and
 * refused, while some instructions without a translation put an #error line into the text and let
 * translation go on.
 */
#include "Engine/Gr/Ddi/DdiGlsl.h"

#include "Engine/Gr/Ddi/D3d9Defs.h"
#include "Engine/Gr/Ddi/DdiFvf.h"
#include "Engine/Gr/Ddi/DdiTables.h"

#include "Base/Rtl/Log.h"

#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

// Under std140 the members start at bytes 0, 16, 32, 64 and 192, for 208 bytes in all, so whoever
// fills the buffer has to match this order. Sampler biases are packed four to a vector, and
// bumpEnvMat has one vector for each of stages 0 to 7. The shadow sampler spells out highp because
// GLSL ES gives that type no default precision.
const char g_ddiGlslFragmentBlock[] =
    "layout (std140) uniform GlFragmentRenderState {\n"
    "    vec4  textureFactor;\n"
    "    vec4  fogColor;\n"
    "    vec4  samplerBiases[2];\n"
    "    vec4  bumpEnvMat[8];\n"
    "    vec4  discardSettings;\n"
    "} gr_fragmentRenderState;\n"
    "uniform highp sampler2DShadow s_fragmentDepth;\n";

// Appended after the translated body, when fragColor is final. Alpha testing is on when
// discardSettings.x is nonzero, with y as the reference; a negative red in fogColor turns fog off.
// A fog factor of 1 leaves the colour alone and 0 replaces it with the fog colour.
const char g_ddiGlslEpilogue[] =
    "    // Handle alpha testing\n"
    "    if (gr_fragmentRenderState.discardSettings.x != 0.0 &&\n"
    "        fragColor.a < gr_fragmentRenderState.discardSettings.y) {\n"
    "        discard;\n"
    "    }\n"
    "    // Handle fog shading\n"
    "    if (gr_fragmentRenderState.fogColor.r >= 0.0) {\n"
    "        fragColor.rgb = mix(gr_fragmentRenderState.fogColor.rgb, fragColor.rgb, clamp(v_fog.x, 0.0, 1.0));\n"
    "    }\n";

// Adds a depth test against s_fragmentDepth, switched on by discardSettings.z, between the alpha
// test and fog. The pixel position is divided by the depth texture's size, so that texture has to
// match the render target pixel for pixel. A comparison result of exactly 0 discards the fragment.
const char g_ddiGlslEpilogueDepthCompare[] =
    "    // Handle alpha testing\n"
    "    if (gr_fragmentRenderState.discardSettings.x != 0.0 &&\n"
    "        fragColor.a < gr_fragmentRenderState.discardSettings.y) {\n"
    "        discard;\n"
    "    }\n"
    "    // Handle fragment depth testing\n"
    "    if (gr_fragmentRenderState.discardSettings.z != 0.0) {\n"
    "        vec2 depthCoord = gl_FragCoord.xy / vec2(textureSize(s_fragmentDepth, 0));\n"
    "        if (texture(s_fragmentDepth, vec3(depthCoord, gl_FragCoord.z)) == 0.0) {\n"
    "            discard;\n"
    "        }\n"
    "    }\n"
    "    // Handle fog shading\n"
    "    if (gr_fragmentRenderState.fogColor.r >= 0.0) {\n"
    "        fragColor.rgb = mix(gr_fragmentRenderState.fogColor.rgb, fragColor.rgb, clamp(v_fog.x, 0.0, 1.0));\n"
    "    }\n";

// For example, "light[0].pos" becomes "u_light_0_pos": the "]" and the "." after it share one
// underscore. Different names can therefore end up equal, as "a.b" and "a_b" do. The buffer needs
// room for at least the prefix and the terminator.
void DdiGlslUniformName(const char* name, char* out, unsigned outChars)
{
    // Every constant name gets the prefix, so that no name from content can be a GLSL reserved
    // word; characters outside identifiers become '_', never two in a row (reserved in GLSL).
    unsigned n = 0;
    out[n++] = 'u';
    out[n++] = '_';
    // Stopping one short of outChars keeps a place for the terminator; a longer name is cut off.
    for (const char* p = name; *p && n + 1 < outChars; ++p)
    {
        const char c = *p;
        const bool ident = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (ident)
            out[n++] = c;
        else if (out[n - 1] != '_')
            out[n++] = '_';
    }
    out[n] = '\0';
}

namespace
{

// Indexed by the usage value of a dcl token, so the order has to follow the D3DDECLUSAGE
// numbering. Dcl puts "a" in front for vertex inputs and "v" for varyings.
const char* const s_usageNames[] = {"_position", "_blendweight", "_blendindices", "_normal", "_psize",
                                    "_texcoord", "_tangent", "_binormal", "_tessfactor", "_positiont",
                                    "_color", "_fog", "_depth", "_sample"};
constexpr unsigned USAGES = sizeof(s_usageNames) / sizeof(s_usageNames[0]);

// Looked up by instruction name after the parameters have been read, so the stream position stays
// right when one of these is replaced by an #error line.
const char* const s_notImplemented[] = {"lit", "dst", "texbeml", "texreg2ar", "texreg2gb", "texm3x2pad",
                                        "texm3x2tex", "texm3x3pad", "texm3x3tex", "texm3x3spec",
                                        "texm3x3vspec", "bem", "texldd", "setp"};

// The components of a coordinate that a texture of the declared type is sampled with.
const char* ISamplerCoord(uint32_t type) { return type == D3DSTT_CUBE || type == D3DSTT_VOLUME ? ".xyz" : ".xy"; }

// Null means that the instruction has no expression template; Instruction then writes an #error
// line.
const char* IForm(const char* name)
{
    for (const DdiGlslForm* f = g_ddiGlslForms; f->name; ++f)
        if (!strcmp(f->name, name))
            return f->form;
    return nullptr;
}

// A decoded source or destination parameter.
struct IParam
{
    // Kept whole, because the swizzle, source modifier, write mask, saturate flag and result shift
    // are taken from it later.
    uint32_t token;
    uint32_t type;
    uint32_t num;
    bool relative;
    uint32_t relToken; // shader model 2+: the register of the relative address
};

// Holds the state of a single translation and is not reset, so each stream needs a new object. The
// request is kept by reference and has to outlive it.
class CTranslator
{
public:
    explicit CTranslator(const DdiGlslRequest& request) : m_req(request) {}
    bool Run(CDdiText* out);

private:
    // Returns false so that a caller can log and leave in one statement. The flag also makes Run
    // stop if a caller were to drop that result.
    bool Fail(const char* what, uint32_t value)
    {
        LogMsg(LOG_ERROR, "GLSL translation failed: %s 0x%x", what, value);
        m_failed = true;
        return false;
    }
    // Refuses to step past the end of the stream, so a truncated instruction ends the translation
    // instead of reading beyond the tokens.
    bool Next(uint32_t* token)
    {
        if (m_pos >= m_req.tokenCount)
            return Fail("stream ends inside an instruction at word", m_pos);
        *token = m_req.tokens[m_pos++];
        return true;
    }
    bool ReadParam(IParam* p, bool dest);
    void Emit(const std::string& text);
    // One key set serves every block, so the first declaration of a name wins whichever block it
    // went to. Run also asks this set whether v_fog was ever declared.
    void Declare(CDdiText* block, const std::string& key, const std::string& text)
    {
        if (m_declared.insert(key).second)
            block->Append(text.c_str());
    }
    // The zero start value gives defined contents to a register that is read before it is written,
    // or written only in part.
    void DeclareLocal(const std::string& name)
    {
        Declare(&m_locals, name, "    vec4 " + name + " = vec4(0.0);\n");
    }
    // Serves varyings only. Vertex inputs need a location and sometimes a vec3, so Dcl writes
    // those itself.
    void DeclareIo(const std::string& name)
    {
        Declare(&m_io, name, std::string(m_fragment ? "in" : "out") + " vec4 " + name + ";\n");
    }
    bool RegName(const IParam& p, bool write, std::string* name, int offset = 0);
    bool ConstName(uint32_t num, bool relative, const IParam& p, std::string* name);
    std::string Swizzle(uint32_t token) const;
    bool Source(const IParam& p, std::string* text);
    bool Instruction(uint32_t instr);
    bool Dcl();
    bool Def(uint32_t opcode);
    bool Statement(const IParam& dest, const std::string& expr, bool scalarSources);
    bool Sample(uint32_t stage, const std::string& coordReg, bool project, bool bias,
                std::string* text);
    std::string Indent() const { return std::string((size_t)m_depth * 4, ' '); }

    const DdiGlslRequest& m_req;
    unsigned m_pos = 0;
    uint32_t m_version = 0; // major << 8 | minor
    bool m_fragment = false;
    bool m_failed = false;
    // Starts at 1 for the body of main and is raised by each open block; Run requires it to be
    // back at 1 when the stream ends.
    int m_depth = 1;
    // Open rep blocks, which both enforce the nesting limit and choose the counter's letter.
    int m_loops = 0;
    std::string m_blocks; // the open blocks, innermost last: 'i' an if, 'r' a rep
    std::set<std::string> m_declared;
    // Maps a uniform expression, index included, to the local that replaced it after a write.
    std::map<std::string, std::string> m_aliases;
    // The expression to read for each declared input, possibly with a swizzle already attached;
    // empty means not declared.
    std::string m_inputNames[32];
    std::string m_outputNames[16];
    // Zero means not seen yet: Sample then assumes a 2-D texture, while texldl fails.
    uint32_t m_samplerType[16] = {};
    // Registers set by def, which take precedence over a named constant covering the same
    // register.
    std::set<uint32_t> m_literals;
    std::set<uint32_t> m_intLiterals;
    CDdiText m_literalsText, m_uniforms, m_samplers, m_io, m_locals, m_body;
};

bool CTranslator::ReadParam(IParam* p, bool dest)
{
    if (!Next(&p->token))
        return false;
    // Parameter tokens have their top bit set. Checking it catches a stream whose parameter count
    // disagrees with the instruction table before later words are misread.
    if (!(p->token & D3DSP_TOKEN_BIT))
        return Fail("not a parameter token", p->token);
    p->type = D3dRegType(p->token);
    p->num = p->token & D3DSP_REGNUM_MASK;
    p->relative = (p->token & D3DSHADER_ADDRMODE_RELATIVE) != 0;
    p->relToken = 0;
    // From shader model 2 on (3 for destinations) the relative address is a token of its own.
    if (p->relative && m_version >= (dest ? 0x300u : 0x200u))
    {
        if (!Next(&p->relToken))
            return false;
        if (!(p->relToken & D3DSP_TOKEN_BIT))
            return Fail("not a parameter token", p->relToken);
    }
    return true;
}

// Indents each non-empty line by the depth at the time of the call, so callers change m_depth
// before or after emitting depending on which side of a brace the line belongs. A leading newline
// gives a blank line, while a trailing one adds nothing.
void CTranslator::Emit(const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty())
            m_body.Append((Indent() + line).c_str());
        m_body.Append("\n");
        start = end + 1;
    }
}

// Two bits select each component, lowest pair first: 0xE4 gives ".xyzw" and 0x00 gives ".xxxx".
std::string CTranslator::Swizzle(uint32_t token) const
{
    const uint32_t s = (token & D3DSP_SWIZZLE_MASK) >> D3DSP_SWIZZLE_SHIFT;
    std::string out = ".";
    for (int i = 0; i < 4; ++i)
        out += "xyzw"[(s >> (2 * i)) & 3];
    return out;
}

// Finds the expression for a constant register: a def literal if there is one, else the uniform
// whose register range contains it. A relative access skips the literals, since a single literal
// cannot be indexed.
bool CTranslator::ConstName(uint32_t num, bool relative, const IParam& p, std::string* name)
{
    if (!relative && m_literals.count(num))
    {
        char text[16];
        snprintf(text, sizeof(text), "c_%04u", num);
        *name = text;
        return true;
    }
    // The first entry whose range holds the register wins. An entry of 0x0004000A covers registers
    // 10 to 13, so register 12 becomes element 2 of a four-element array.
    for (unsigned i = 0; i < m_req.constCount; ++i)
    {
        const uint32_t first = m_req.registers[i] & 0xFFFF;
        const uint32_t count = m_req.registers[i] >> 16;
        if (num < first || num >= first + count || !m_req.names[i])
            continue;
        // The name up to its first "." unless a "]" follows.
        std::string base = m_req.names[i];
        // "lights.dir" is cut to "lights", whereas "a.b[2]" stays whole because a bracket closes
        // after the dot.
        const size_t dot = base.find('.');
        if (dot != std::string::npos && base.find(']', dot) == std::string::npos)
            base.resize(dot);
        char uniform[80];
        DdiGlslUniformName(base.c_str(), uniform, sizeof(uniform));
        // A one-register constant is a plain vec4 however it is addressed.
        if (count == 1)
        {
            Declare(&m_uniforms, uniform, std::string("uniform vec4 ") + uniform + ";\n");
            *name = uniform;
            return true;
        }
        Declare(&m_uniforms, uniform, std::string("uniform vec4 ") + uniform + "[" + std::to_string(count) + "];\n");
        if (relative)
        {
            // Shader model 1 has no address token, and its index is implied to be a0.x.
            std::string address = "a0.x";
            if (p.relToken)
            {
                // An a0 component is the one index that gets through: other register types fail
                // here, and the loop register fails a few lines below. The component comes from
                // the lowest swizzle pair.
                const uint32_t relType = D3dRegType(p.relToken);
                if (relType != D3DSPR_ADDR && relType != D3DSPR_LOOP)
                    return Fail("relative address register type", relType);
                address = std::string(relType == D3DSPR_ADDR ? "a0" : "aL") + "." +
                          "xyzw"[(p.relToken >> D3DSP_SWIZZLE_SHIFT) & 3];
                if (relType == D3DSPR_LOOP)
                    return Fail("loop register addressing", p.relToken);
            }
            // Without this, an index read before a0 was written would name an undeclared variable;
            // with it, the index starts at 0.
            DeclareLocal("a0");
            *name = std::string(uniform) + "[int(" + address + ") + " + std::to_string(num - first) + "]";
        }
        else
            *name = std::string(uniform) + "[" + std::to_string(num - first) + "]";
        return true;
    }
    return Fail("constant register without a name", num);
}

// Turns a register into the GLSL expression that stands for it, declaring it on first use.
// Constants break out of the switch to reach the alias step at the end; the other types return
// directly. The offset is added to the register number, which lets a matrix instruction walk
// through consecutive registers.
bool CTranslator::RegName(const IParam& p, bool write, std::string* name, int offset)
{
    const uint32_t num = p.num + (uint32_t)offset;
    char text[48];
    switch (p.type)
    {
    case D3DSPR_TEMP:
        // Pixel shaders of model 1 have no output register of their own: what r0 holds at the end
        // is the colour.
        if (m_fragment && m_version < 0x200 && num == 0)
        {
            *name = "fragColor";
            return true;
        }
        if (num >= 32)
            return Fail("temporary register", num);
        snprintf(text, sizeof(text), "r%u", num);
        *name = text;
        DeclareLocal(text);
        return true;
    case D3DSPR_INPUT:
        if (num >= 32)
            return Fail("input register", num);
        if (!m_inputNames[num].empty())
        {
            *name = m_inputNames[num];
            return true;
        }
        if (m_fragment && m_version < 0x300)
        {
            // The vertex side's colour outputs use the same v_outputN names, which is what links
            // the two stages.
            snprintf(text, sizeof(text), "v_output%u", num);
            *name = text;
            DeclareIo(text);
            return true;
        }
        return Fail("input register not declared", num);
    case D3DSPR_CONST:
        if (!ConstName(num, p.relative, p, name))
            return false;
        break;
    case D3DSPR_ADDR: // also D3DSPR_TEXTURE
        // The address and texture register types share one number, so the shader stage decides
        // which is meant.
        if (!m_fragment)
        {
            *name = "a0";
            DeclareLocal("a0");
            return true;
        }
        if (num >= 8)
            return Fail("texture register", num);
        // Before 1.4 a texture register is a local, sN, holding what the tex instruction sampled.
        // From 1.4 on it is the interpolated coordinate itself.
        if (m_version < 0x104)
        {
            snprintf(text, sizeof(text), "s%u", num);
            DeclareLocal(text);
        }
        else
        {
            snprintf(text, sizeof(text), "v_texcoord%u", num);
            DeclareIo(text);
        }
        *name = text;
        return true;
    case D3DSPR_RASTOUT:
        if (num == D3DSRO_POSITION)
            *name = "gl_Position";
        else if (num == D3DSRO_FOG)
        {
            *name = "v_fog";
            DeclareIo("v_fog");
        }
        else
            return Fail("raster output", num);
        return true;
    case D3DSPR_ATTROUT:
        if (num >= 2)
            return Fail("colour output", num);
        snprintf(text, sizeof(text), "v_output%u", num);
        *name = text;
        DeclareIo(text);
        return true;
    case D3DSPR_OUTPUT:
        // Model 3 outputs go by the name their dcl gave them; in earlier models the same register
        // type is a texture coordinate output and needs no declaration.
        if (m_version >= 0x300)
        {
            if (num >= 16 || m_outputNames[num].empty())
                return Fail("output register not declared", num);
            *name = m_outputNames[num];
            return true;
        }
        if (num >= 8)
            return Fail("texture output", num);
        snprintf(text, sizeof(text), "v_texcoord%u", num);
        *name = text;
        DeclareIo(text);
        return true;
    case D3DSPR_CONSTINT:
        // Integer registers exist here only through defi; no uniform is made for them.
        if (!m_intLiterals.count(num))
            return Fail("integer constant without a definition", num);
        snprintf(text, sizeof(text), "i%u", num);
        *name = text;
        return true;
    case D3DSPR_COLOROUT:
        if (num != 0)
            return Fail("colour output", num);
        *name = "fragColor";
        return true;
    case D3DSPR_DEPTHOUT:
        *name = "oDepth0";
        DeclareLocal("oDepth0");
        return true;
    case D3DSPR_SAMPLER:
        if (num >= 16)
            return Fail("sampler", num);
        snprintf(text, sizeof(text), "s_tex%u", num);
        *name = text;
        return true;
    default:
        return Fail("register type", p.type);
    }
    // Constants: a written uniform becomes a local copy, read from then on.
    const std::string key = *name;
    // The key is the full expression, so each array element has its own alias.
    auto alias = m_aliases.find(key);
    if (alias != m_aliases.end())
        *name = alias->second;
    else if (write)
    {
        // Uniforms cannot be assigned in GLSL. The copy starts from the uniform's value, so a
        // masked write keeps the other components. An element "u_x[2]" is copied to
        // "alias_u_x_2_".
        std::string local = "alias_" + key;
        for (char& c : local)
            if (c == '[' || c == ']' || c == ' ' || c == '(' || c == ')' || c == '.' || c == '+')
                c = '_';
        m_locals.Append(("    vec4 " + local + " = " + key + ";\n").c_str());
        m_aliases[key] = local;
        *name = local;
    }
    return true;
}

// Builds the operand text from the register, its swizzle and the source modifier. In a modifier
// template, byte 1 stands for the register and byte 2 for the swizzle; other characters are
// copied. A template of those two bytes alone gives "r0.xyzw".
bool CTranslator::Source(const IParam& p, std::string* text)
{
    std::string reg;
    if (!RegName(p, false, &reg))
        return false;
    // The position attribute is declared as a vec3, so a swizzle that reads w needs it widened
    // first.
    if (reg == "a_position")
        reg = "vec4(a_position, 1.0)";
    const uint32_t mod = (p.token & D3DSP_SRCMOD_MASK) >> D3DSP_SRCMOD_SHIFT;
    if (mod >= DDI_GLSL_MODIFIERS)
        return Fail("source modifier", mod);
    const std::string swizzle = Swizzle(p.token);
    text->clear();
    for (const char* f = g_ddiGlslModifiers[mod]; *f; ++f)
    {
        if (*f == '\1')
            *text += reg;
        else if (*f == '\2')
            *text += swizzle;
        else
            *text += *f;
    }
    return true;
}

// Writes one assignment, selecting the components the destination mask names. Adding into r0 under
// the mask xz gives "r0.xz = (...).xz;". The expression therefore has to accept the mask as a
// suffix.
bool CTranslator::Statement(const IParam& dest, const std::string& expr, bool scalarSources)
{
    std::string name;
    if (!RegName(dest, true, &name))
        return false;
    const uint32_t mask = (dest.token & D3DSP_WRITEMASK_ALL) >> D3DSP_WRITEMASK_SHIFT;
    std::string maskText = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            maskText += "xyzw"[i];
    if (maskText == ".")
        return Fail("empty write mask", dest.token);
    std::string select = maskText;
    // With replicated sources the x component stands for the result, whichever single component is
    // written.
    if (maskText.size() == 2 && scalarSources)
        select = ".x";
    const bool saturate = (dest.token & D3DSPDM_SATURATE) != 0;
    const uint32_t shift = (dest.token & D3DSP_DSTSHIFT_MASK) >> D3DSP_DSTSHIFT_SHIFT;
    std::string value = "(" + expr + ")" + select;
    // Writes to the address register round to the nearest integer, as Direct3D's do.
    if (name == "a0")
        value = "floor(" + value + " + 0.5)";
    // With a result shift the clamp has to wait until after scaling: 1.5 halved and then clamped
    // is 0.75, but clamped first it would end as 0.5.
    const bool clampNow = saturate && !shift;
    Emit(name + maskText + " = " + (clampNow ? "clamp(" : "") + value + (clampNow ? ", 0.0, 1.0)" : "") + ";");
    if (shift)
    {
        // The shift is a signed 4-bit power of two: 1 doubles, and 15, meaning -1, halves. Null
        // entries are refused, apart from 0, which never reaches this table.
        static const char* const s_scales[16] = {nullptr, "2.0", "4.0", "8.0", "16.0", "32.0", nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, "1.0/32.0", "1.0/16.0", "1.0/8.0",
                                                 "1.0/4.0", "1.0/2.0"};
        if (!s_scales[shift])
            return Fail("result shift", shift);
        const std::string scaled = name + maskText + " * " + s_scales[shift];
        Emit(name + maskText + " = " + (saturate ? "clamp(" + scaled + ", 0.0, 1.0)" : scaled) + ";");
    }
    return true;
}

// Builds a texture lookup. The coordinate text gets ".xy", ".xyz" or ".w" appended, so a compound
// expression has to arrive in parentheses, and one used with projection needs a w.
bool CTranslator::Sample(uint32_t stage, const std::string& coordReg, bool project, bool bias,
                         std::string* text)
{
    if (stage >= 16)
        return Fail("sampler", stage);
    char sampler[16];
    snprintf(sampler, sizeof(sampler), "s_tex%u", stage);
    // A sampler that no dcl described is taken as 2-D and declared on the spot, so the type also
    // holds for later uses of the stage.
    if (!m_samplerType[stage])
    {
        m_samplerType[stage] = D3DSTT_2D;
        Declare(&m_samplers, sampler, std::string("uniform sampler2D ") + sampler + ";\n");
    }
    const uint32_t type = m_samplerType[stage];
    std::string coord = coordReg + ISamplerCoord(type);
    if (project)
        coord = coord + " / " + coordReg + ".w";
    // Only 2-D textures are render targets, whose rows run the other way.
    if (type == D3DSTT_2D && (m_req.flipMask & (1u << stage)))
        coord = "vec2((" + coord + ").x, 1.0 - (" + coord + ").y) + (vec2(-0.5, 0.5) / vec2(textureSize(" +
                sampler + ", 0)))";
    std::string biasText;
    // Stage 6 reads samplerBiases[1].z, from 6 / 4 = 1 and 6 % 4 = 2.
    if (bias)
        biasText = std::string(", gr_fragmentRenderState.samplerBiases[") + std::to_string(stage / 4) + "]." +
                   "xyzw"[stage % 4];
    *text = std::string("texture(") + sampler + ", " + coord + biasText + ")";
    return true;
}

// Reads the usage token and then the register token, and records the name or sampler type for
// later lookups. A declaration therefore has to come before the first use of an input or a model 3
// output.
bool CTranslator::Dcl()
{
    uint32_t usageToken;
    if (!Next(&usageToken))
        return false;
    IParam reg;
    if (!ReadParam(&reg, true))
        return false;
    if (reg.type == D3DSPR_SAMPLER)
    {
        const uint32_t type = (usageToken & D3DSP_TEXTURETYPE_MASK) >> D3DSP_TEXTURETYPE_SHIFT;
        if (reg.num >= 16)
            return Fail("sampler", reg.num);
        char name[16];
        snprintf(name, sizeof(name), "s_tex%u", reg.num);
        const char* decl;
        switch (type)
        {
        case D3DSTT_2D: decl = "uniform sampler2D "; break;
        case D3DSTT_CUBE: decl = "uniform samplerCube "; break;
        case D3DSTT_VOLUME: decl = "uniform highp sampler3D "; break;
        case D3DSTT_1D: decl = "uniform sampler1D "; break;
        default: return Fail("sampler type", type);
        }
        m_samplerType[reg.num] = type;
        Declare(&m_samplers, name, std::string(decl) + name + ";\n");
        return true;
    }
    const uint32_t usage = usageToken & D3DSP_DCL_USAGE_MASK;
    const uint32_t index = (usageToken & D3DSP_DCL_USAGEINDEX_MASK) >> D3DSP_DCL_USAGEINDEX_SHIFT;
    // Both tokens have been consumed by now, so leaving early keeps the stream aligned.
    if (m_fragment && (reg.type == D3DSPR_TEXTURE || reg.type == D3DSPR_INPUT) && m_version < 0x300)
        return true; // named by register: v_texcoordN, v_outputN
    if (usage >= USAGES)
        return Fail("usage", usage);
    // Vertex inputs carry the index of texture coordinates and of second and later fields; the
    // varyings of shader model 3 always carry it (v_color0), so that both stages name them alike.
    // Fog 0 is the varying the fragment stage's fog reads.
    const bool input = !m_fragment && reg.type == D3DSPR_INPUT;
    // Vertex inputs come out as a_color, a_normal1 or a_texcoord0, and varyings as v_color0.
    std::string name = std::string(input ? "a" : "v") + s_usageNames[usage];
    const bool fog = !input && usage == D3DDECLUSAGE_FOG && index == 0;
    if (!fog && (!input || usage == D3DDECLUSAGE_TEXCOORD || index))
        name += std::to_string(index);

    if (!m_fragment && reg.type == D3DSPR_INPUT)
    {
        if (reg.num >= 32)
            return Fail("input register", reg.num);
        // Locations follow the vertex format in the request, by the same numbering IGlFvfSet uses
        // to point the arrays. The text is thus tied to that format, and geometry with a different
        // layout needs another translation.
        const uint32_t fvf = m_req.fvf;
        // One format bit stands for three consecutive attributes: the normal, the tangent one
        // place after it and the binormal two.
        const bool frame = (fvf & GR_FVF_TANGENT_FRAME) != 0;
        uint32_t field = 0, frameOffset = 0;
        bool swapped = false;
        switch (usage)
        {
        case D3DDECLUSAGE_POSITION: field = GR_FVF_POSITION; break;
        // Packed colours lie in memory as blue, green, red, alpha. GL fetches them in byte order,
        // and the .zyxw added below puts red first again.
        case D3DDECLUSAGE_BLENDINDICES: field = GR_FVF_GROUP; swapped = true; break;
        case D3DDECLUSAGE_COLOR: field = GR_FVF_DIFFUSE; swapped = true; break;
        case D3DDECLUSAGE_TEXCOORD: field = index < 8 ? GR_FVF_TEXCOORD0 << index : 0; break;
        case D3DDECLUSAGE_NORMAL: field = frame ? GR_FVF_TANGENT_FRAME : GR_FVF_NORMAL; swapped = frame; break;
        case D3DDECLUSAGE_TANGENT:
            field = frame ? GR_FVF_TANGENT_FRAME : GR_FVF_TANGENT;
            frameOffset = frame ? 1 : 0;
            swapped = frame;
            break;
        case D3DDECLUSAGE_BINORMAL:
            field = frame ? GR_FVF_TANGENT_FRAME : GR_FVF_BITANGENT;
            frameOffset = frame ? 2 : 0;
            swapped = frame;
            break;
        default:
            return Fail("usage", usage);
        }
        std::string layout;
        // A field the geometry lacks gets no location of its own (GL picks a free one).
        const bool present = field && (field == GR_FVF_POSITION || (fvf & field) ||
                                       (field >= GR_FVF_TEXCOORD0 && field < (GR_FVF_TEXCOORD0 << GrFvfGetTexCoordCount(fvf))));
        // With position, normal, diffuse and one texture set, a_texcoord0 gets location 3.
        if (present)
            layout = "layout(location = " + std::to_string(IGlFvfAttribIndex(fvf, field) + frameOffset) + ") ";
        Declare(&m_io, name, layout + "in " + (usage == D3DDECLUSAGE_POSITION ? "vec3 " : "vec4 ") + name + ";\n");
        // A further swizzle may follow the one stored here, since GLSL accepts
        // "a_color.zyxw.xxxx".
        m_inputNames[reg.num] = swapped ? name + ".zyxw" : name;
        return true;
    }
    if (!m_fragment && reg.type == D3DSPR_OUTPUT)
    {
        if (reg.num >= 16)
            return Fail("output register", reg.num);
        // GL needs its built-in for the clip position, so this output gets no varying.
        if (usage == D3DDECLUSAGE_POSITION && index == 0)
            name = "gl_Position";
        else
            DeclareIo(name);
        m_outputNames[reg.num] = name;
        return true;
    }
    if (m_fragment && reg.type == D3DSPR_INPUT)
    {
        if (reg.num >= 32)
            return Fail("input register", reg.num);
        DeclareIo(name);
        m_inputNames[reg.num] = name;
        return true;
    }
    return Fail("declared register type", reg.type);
}

// Turns def, defi and defb into variables at the top of main. The value words are read before the
// register type is checked, and for def they are the raw bits of four floats.
bool CTranslator::Def(uint32_t opcode)
{
    IParam dest;
    if (!ReadParam(&dest, true))
        return false;
    uint32_t v[4] = {};
    const unsigned values = opcode == D3DSIO_DEFB ? 1 : 4;
    for (unsigned i = 0; i < values; ++i)
        if (!Next(&v[i]))
            return false;
    char text[256];
    if (opcode == D3DSIO_DEF)
    {
        if (dest.type != D3DSPR_CONST)
            return Fail("literal register type", dest.type);
        float f[4];
        memcpy(f, v, sizeof(f));
        // NaN fails x == x, and infinities fall outside the limits. Neither can be written as a
        // GLSL literal.
        for (float x : f)
            if (!(x == x) || x > 3.4e38f || x < -3.4e38f)
                return Fail("literal value", (uint32_t)dest.num);
        StrPrintfAnsi(text, sizeof(text), "    vec4 c_%04u = vec4(%f, %f, %f, %f);\n", dest.num, (double)f[0],
                      (double)f[1], (double)f[2], (double)f[3]);
        m_literals.insert(dest.num);
    }
    else if (opcode == D3DSIO_DEFI)
    {
        if (dest.type != D3DSPR_CONSTINT)
            return Fail("literal register type", dest.type);
        // Integers are written as floats, 3 as "3.0", because the loop made for rep counts in
        // floats.
        snprintf(text, sizeof(text), "    vec4 i%u = vec4(%d.0, %d.0, %d.0, %d.0);\n", dest.num, (int32_t)v[0],
                 (int32_t)v[1], (int32_t)v[2], (int32_t)v[3]);
        m_intLiterals.insert(dest.num);
    }
    else
    {
        if (dest.type != D3DSPR_CONSTBOOL)
            return Fail("literal register type", dest.type);
        snprintf(text, sizeof(text), "    bool b%u = %s;\n", dest.num, v[0] ? "true" : "false");
    }
    // The whole line is the key, so an identical definition met twice is written once.
    if (m_declared.insert(text).second)
        m_literalsText.Append(text);
    return true;
}

// Translates one instruction whose first word is already consumed. Comments, declarations and
// definitions have layouts of their own and leave early; for the rest, the table gives the
// parameter count and all parameters are read before any text is made. That keeps m_pos at the
// next instruction even where the translation is just an #error line.
bool CTranslator::Instruction(uint32_t instr)
{
    const uint32_t opcode = instr & D3DSI_OPCODE_MASK;
    if (opcode == D3DSIO_COMMENT || opcode == D3DSIO_PHASE)
    {
        const uint32_t words = opcode == D3DSIO_COMMENT ? (instr & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT : 0;
        // m_pos never exceeds tokenCount, so the subtraction cannot wrap, and an oversized length
        // is refused before its bytes are touched.
        if (words > m_req.tokenCount - m_pos)
            return Fail("comment beyond the stream, words", words);
        std::string comment = "phase";
        if (opcode == D3DSIO_COMMENT)
        {
            comment.clear();
            const char* bytes = (const char*)(m_req.tokens + m_pos);
            // Copying stops at the first zero byte. Control characters become spaces, since a
            // newline would end the GLSL comment and turn the rest into code.
            for (size_t i = 0; i < (size_t)words * 4 && bytes[i]; ++i)
                comment += (bytes[i] >= 32 && bytes[i] < 127) ? bytes[i] : ' ';
        }
        m_pos += words;
        Emit("\n// " + comment + "\n");
        return true;
    }
    if (opcode == D3DSIO_DCL)
        return Dcl();
    if (opcode == D3DSIO_DEF || opcode == D3DSIO_DEFI || opcode == D3DSIO_DEFB)
        return Def(opcode);

    const D3dInstruction* row = D3dFindInstruction(opcode, m_version);
    if (!row || row->params == D3D_PARAMS_OWN)
    {
        char text[40];
        snprintf(text, sizeof(text), "#error unknown opcode 0x%08x", instr);
        Emit(text);
        return Fail("unknown opcode", instr);
    }
    // A predicated instruction carries an extra token that the table's parameter count does not
    // include.
    if (instr & 0x10000000)
        return Fail("predicated instruction", instr);
    IParam params[5];
    for (unsigned i = 0; i < row->params; ++i)
        if (!ReadParam(&params[i], row->hasDest && i == 0))
            return false;
    const IParam* src = params + (row->hasDest ? 1 : 0);
    const unsigned srcCount = row->params - (row->hasDest ? 1 : 0);
    std::string s[4];
    bool scalar = srcCount > 0;
    const char* name = row->name;

    for (const char* notDone : s_notImplemented)
        if (!strcmp(name, notDone))
        {
            Emit(std::string("#error Not implemented GLSL function ") + name + ".");
            return true;
        }

    // Sampling and flow control read their parameters in their own ways.
    switch (opcode)
    {
    case D3DSIO_NOP:
        return true;
    case D3DSIO_TEXCOORD:
        if (m_version < 0x104)
        {
            Emit("#error texcoord before model 1.4 is not translated");
            return true;
        }
        {
            std::string coord;
            // The bare register name is used, so swizzles and modifiers on this source are not
            // applied.
            if (!RegName(src[0], false, &coord))
                return false;
            return Statement(params[0], coord, false);
        }
    case D3DSIO_TEX:
    {
        std::string text;
        // The instruction has three shapes: before 1.4 the destination alone names both stage and
        // coordinate, in 1.4 the destination number is the stage, and from 2.0 a sampler parameter
        // gives it.
        if (m_version < 0x104)
        {
            // tex tN: the local sN takes stage N's sample at coordinate N.
            const uint32_t stage = params[0].num;
            if (params[0].type != D3DSPR_TEXTURE || stage >= 8)
                return Fail("tex register", params[0].token);
            char coord[24];
            snprintf(coord, sizeof(coord), "v_texcoord%u", stage);
            DeclareIo(coord);
            // These models have no projection bit in the instruction, so the request supplies it
            // per stage.
            if (!Sample(stage, coord, (m_req.projectedMask >> stage) & 1, false, &text))
                return false;
            char local[8];
            snprintf(local, sizeof(local), "s%u", stage);
            DeclareLocal(local);
            Emit(std::string(local) + " = " + text + ";");
            return true;
        }
        std::string coord;
        if (!RegName(src[0], false, &coord))
            return false;
        uint32_t stage = params[0].num;
        if (m_version >= 0x200)
        {
            if (src[1].type != D3DSPR_SAMPLER)
                return Fail("texld sampler", src[1].token);
            stage = src[1].num;
            // The swizzled source replaces the plain register name, in parentheses so that Sample
            // can append its own components.
            if (!Source(src[0], &coord))
                return false;
            coord = "(" + coord + ")";
        }
        const bool project = (instr & D3DSI_TEXLD_PROJECT) != 0;
        const bool bias = (instr & D3DSI_TEXLD_BIAS) != 0 && m_version >= 0x200;
        if (!Sample(stage, coord, project, bias, &text))
            return false;
        return Statement(params[0], text, false);
    }
    case D3DSIO_TEXLDL:
    {
        if (src[1].type != D3DSPR_SAMPLER || src[1].num >= 16)
            return Fail("texldl sampler", src[1].token);
        if (!Source(src[0], &s[0]))
            return false;
        std::string sampler = "s_tex" + std::to_string(src[1].num);
        // The declared type decides how many coordinate components are passed, and the mip level
        // comes from w.
        if (!m_samplerType[src[1].num])
            return Fail("texldl sampler not declared", src[1].num);
        return Statement(params[0], "textureLod(" + sampler + ", (" + s[0] + ")" + ISamplerCoord(m_samplerType[src[1].num]) +
                                        ", (" + s[0] + ").w)", false);
    }
    case D3DSIO_TEXBEM:
    {
        const uint32_t stage = params[0].num;
        if (params[0].type != D3DSPR_TEXTURE || stage >= 8)
            return Fail("texbem register", params[0].token);
        if (!Source(src[0], &s[0]))
            return false;
        char coord[24];
        snprintf(coord, sizeof(coord), "v_texcoord%u", stage);
        DeclareIo(coord);
        const std::string bump = "gr_fragmentRenderState.bumpEnvMat[" + std::to_string(stage) + "]";
        // Adds a matrix-weighted offset to the stage's coordinate. With source xy of (0.1, 0.2)
        // and a matrix vector of (2, 0, 3, 1), u moves by 2 * 0.1 + 3 * 0.2 = 0.8 and v by 0 * 0.1
        // + 1 * 0.2 = 0.2.
        const std::string shifted = "(" + std::string(coord) + ".xy + vec2(dot((" + s[0] + ").xy, " + bump +
                                    ".xz), dot((" + s[0] + ").xy, " + bump + ".yw)))";
        std::string text;
        if (!Sample(stage, shifted, false, false, &text))
            return false;
        const std::string local = "s" + std::to_string(stage);
        DeclareLocal(local);
        Emit(local + " = " + text + ";");
        return true;
    }
    case D3DSIO_TEXKILL:
    {
        std::string reg;
        IParam p = params[0];
        // Before 1.4 RegName would return the sampled local sN, but the test is on the coordinate,
        // so the varying is named directly.
        if (m_fragment && m_version < 0x104 && p.type == D3DSPR_TEXTURE)
            reg = "v_texcoord" + std::to_string(p.num), DeclareIo(reg);
        else if (!RegName(p, false, &reg))
            return false;
        Emit("\nif (any(lessThan(" + reg + ".xyz, vec3(0.0)))) {\n    discard;\n}\n");
        return true;
    }
    case D3DSIO_IFC:
    {
        static const char* const s_compare[8] = {nullptr, "greaterThan", "equal", "greaterThanEqual",
                                                 "lessThan", "notEqual", "lessThanEqual", nullptr};
        // The control bits run from 1 to 6: greater, equal, greater or equal, less, not equal,
        // less or equal. Values 0 and 7 have no meaning here and are refused.
        const uint32_t cmp = (instr & D3DSI_CONTROL_MASK) >> D3DSI_CONTROL_SHIFT;
        if (cmp >= 8 || !s_compare[cmp])
            return Fail("comparison", cmp);
        if (!Source(src[0], &s[0]) || !Source(src[1], &s[1]))
            return false;
        // Only the open if blocks count towards this limit; rep blocks have their own.
        if ((unsigned)std::count(m_blocks.begin(), m_blocks.end(), 'i') >= DDI_GLSL_MAX_IF_NESTING)
            return Fail("if blocks nested too deep, at word", m_pos);
        Emit("\nif (all(" + std::string(s_compare[cmp]) + "(" + s[0] + ", " + s[1] + "))) {");
        // Raised after the opening line is written, so that line stays at the outer level and the
        // block's contents move in.
        ++m_depth;
        m_blocks += 'i';
        return true;
    }
    case D3DSIO_IF:
        return Fail("comparison of a boolean if", instr);
    case D3DSIO_ELSE:
        if (m_blocks.empty() || m_blocks.back() != 'i')
            return Fail("else outside an if block", instr);
        // Drops a level for the closing brace and the else, then returns to it for the second
        // branch. The block stays on the stack because the endif is still to come.
        --m_depth;
        Emit("}\nelse {");
        ++m_depth;
        return true;
    case D3DSIO_ENDIF:
    case D3DSIO_ENDREP:
        // The innermost open block has to be of the matching kind, so an endif cannot close a rep
        // or the reverse.
        if (m_blocks.empty() || m_blocks.back() != (opcode == D3DSIO_ENDREP ? 'r' : 'i'))
            return Fail("end outside its block", instr);
        --m_depth;
        m_blocks.pop_back();
        if (opcode == D3DSIO_ENDREP)
            --m_loops;
        Emit("}");
        return true;
    case D3DSIO_REP:
    {
        if (src[0].type != D3DSPR_CONSTINT)
            return Fail("rep count register", src[0].token);
        std::string count;
        if (!RegName(src[0], false, &count))
            return false;
        if ((unsigned)m_loops >= DDI_GLSL_MAX_LOOP_NESTING)
            return Fail("rep blocks nested too deep, at word", m_pos);
        // Nested loops get i, j, k and so on, so an inner counter does not hide an outer one until
        // twelve are open.
        const char letter = (char)('i' + (m_loops % 12));
        const std::string v(1, letter);
        // The loop runs count times.
        Emit("\nfor (float " + v + " = " + count + ".x; " + v + " > 0.0; " + v + " -= 1.0) {\n");
        ++m_depth;
        ++m_loops;
        m_blocks += 'r';
        return true;
    }
    case D3DSIO_CND:
        if (!Source(src[0], &s[0]) || !Source(src[1], &s[1]) || !Source(src[2], &s[2]))
            return false;
        // mix with a boolean selector takes its second argument where the selector is true, so
        // s[1] is chosen above 0.5 and s[2] otherwise. From 1.4 each component decides for itself;
        // before that, w of the first source decides for all four.
        if (m_version >= 0x104)
            return Statement(params[0], "mix((" + s[2] + "), (" + s[1] + "), greaterThan((" + s[0] + "), vec4(0.5)))", false);
        return Statement(params[0], "mix((" + s[2] + "), (" + s[1] + "), bvec4((" + s[0] + ").w > 0.5))", false);
    case D3DSIO_M4x4:
    case D3DSIO_M4x3:
    case D3DSIO_M3x4:
    case D3DSIO_M3x3:
    case D3DSIO_M3x2:
    {
        if (!Source(src[0], &s[0]))
            return false;
        // In GLSL a vector times a matrix takes the dot product with each column, so the shader's
        // rows are supplied as columns. The type names give columns first: three rows of four
        // components are a mat3x4.
        unsigned rows = 4, width = 4;
        const char* mat = "mat4(";
        switch (opcode)
        {
        case D3DSIO_M4x3: rows = 3; mat = "mat3x4("; break;
        case D3DSIO_M3x4: width = 3; mat = "mat4x3("; break;
        case D3DSIO_M3x3: rows = 3; width = 3; mat = "mat3("; break;
        case D3DSIO_M3x2: rows = 2; width = 3; mat = "mat2x3("; break;
        default: break;
        }
        std::string expr = "(" + s[0] + ")" + (width == 3 ? ".xyz" : "") + " * " + mat;
        for (unsigned r = 0; r < rows; ++r)
        {
            std::string row;
            // Row r is the register r places after the named one, so a four-row matrix at c8 reads
            // c8 to c11.
            if (!RegName(src[1], false, &row, (int)r))
                return false;
            if (row == "a_position")
                row = "vec4(a_position, 1.0)";
            expr += (r ? ",\n    " : "") + std::string("vec") + std::to_string(width) + "(" + row + ")";
        }
        expr += ")";
        return Statement(params[0], expr, false);
    }
    default:
        break;
    }

    const char* form = IForm(name);
    if (!form || !row->hasDest)
    {
        Emit(std::string("#error Not implemented GLSL function ") + name + ".");
        return true;
    }
    // Besides building the operand texts, this finds out whether each source repeats one
    // component, which lets Statement take x for a single-component write.
    for (unsigned i = 0; i < srcCount && i < 4; ++i)
    {
        if (!Source(src[i], &s[i]))
            return false;
        const uint32_t swz = (src[i].token & D3DSP_SWIZZLE_MASK) >> D3DSP_SWIZZLE_SHIFT;
        const bool replicated = swz == 0x00 || swz == 0x55 || swz == 0xAA || swz == 0xFF;
        scalar = scalar && replicated;
    }
    // The form with a, b and c replaced where they stand alone.
    std::string expr;
    // In a form such as "max(a, b)" the a inside max is left alone because letters touch it, and a
    // component after a dot is skipped too. Only the form is scanned, so names inside an inserted
    // operand are not replaced again.
    for (const char* p = form; *p; ++p)
    {
        const bool alone = (*p == 'a' || *p == 'b' || *p == 'c') &&
                           (p == form || !(isalnum((unsigned char)p[-1]) || p[-1] == '_' || p[-1] == '.')) &&
                           !(isalnum((unsigned char)p[1]) || p[1] == '_');
        if (alone && (unsigned)(*p - 'a') < srcCount)
            expr += s[*p - 'a'];
        else
            expr += *p;
    }
    // This form yields three components, and the mask may name w, so a zero is added.
    if (opcode == D3DSIO_NRM)
        expr = "vec4(" + expr + ", 0.0)";
    return Statement(params[0], expr, scalar);
}

// Translates the whole stream and assembles the text. On failure it returns before touching out,
// so the caller's text stays as it was.
bool CTranslator::Run(CDdiText* out)
{
    if (!m_req.tokenCount)
        return Fail("empty stream", 0);
    const uint32_t version = m_req.tokens[0];
    if ((version >> 16) != D3DSHADER_TYPE_VERTEX && (version >> 16) != D3DSHADER_TYPE_PIXEL)
        return Fail("version token", version);
    // The high half of the first word tells the stage and the low half the model, so 0x0104 is
    // 1.4. Versions from 1.0 to 3.0 are accepted.
    m_fragment = (version >> 16) == D3DSHADER_TYPE_PIXEL;
    m_version = version & 0xFFFF;
    if (m_version < 0x100 || m_version > 0x300)
        return Fail("version token", version);
    m_pos = 1;
    bool ended = false;
    while (m_pos < m_req.tokenCount)
    {
        const uint32_t instr = m_req.tokens[m_pos++];
        if (instr == D3DSHADER_END)
        {
            ended = true;
            break;
        }
        if (!Instruction(instr) || m_failed)
            return false;
    }
    // Running out of words is not a normal end: without the end token the stream counts as
    // truncated.
    if (!ended)
        return Fail("stream without an end token, words", m_req.tokenCount);
    if (m_depth != 1)
        return Fail("unclosed blocks", (uint32_t)m_depth);

    // The epilogue reads v_fog whether or not the shader mentions it.
    if (m_fragment)
        DeclareIo("v_fog");
    // Can only be decided after the body, when it is known whether an instruction or dcl named the
    // fog output. A vertex shader without it still has to provide the varying the fragment stage
    // takes in, so zero is written at the end.
    const bool zeroFog = !m_fragment && !m_declared.count("v_fog");
    if (zeroFog)
        DeclareIo("v_fog");

    out->Clear();
    // GLSL requires the version directive ahead of everything else, and the default float
    // precision has to precede the declarations that rely on it.
    out->Printf("#version 300 es // %s shader\nprecision highp float;\n", m_fragment ? "fragment" : "vertex");
    if (m_fragment)
        out->Append(g_ddiGlslFragmentBlock);
    for (CDdiText* block : {&m_samplers, &m_uniforms, &m_io})
        if (!block->Empty())
        {
            out->Append(block->Str());
            out->Append("\n");
        }
    if (m_fragment)
        out->Append("out vec4 fragColor;\n");
    out->Append("void main () {\n\n");
    // Literals come before locals because the local copy of a written constant may be initialised
    // from one, and both have to precede the body that uses them.
    out->Append(m_literalsText.Str());
    out->Append("\n");
    out->Append(m_locals.Str());
    out->Append("\n");
    out->Append(m_body.Str());
    if (zeroFog)
        out->Append("    v_fog = vec4(0.0);\n");
    // Placed last because it tests and changes the final fragColor; the request picks the variant
    // with the depth comparison.
    if (m_fragment)
        out->Append(m_req.depthCompare ? g_ddiGlslEpilogueDepthCompare : g_ddiGlslEpilogue);
    out->Append("}\n");
    return true;
}

} // namespace

// Produces the text without compiling it. The request's arrays have to stay valid during the call,
// as the translator reads them in place.
bool GlShaderGlslText(const DdiGlslRequest& request, CDdiText* text)
{
    CTranslator translator(request);
    return translator.Run(text);
}

namespace
{

// Returns 0 without calling the compiler when translation fails. The length passed on is one more
// than the text's, to count the terminator.
uint32_t ICompile(IDdiShaderCompiler* compiler, const DdiGlslRequest& request, uint32_t type)
{
    CDdiText text;
    if (!GlShaderGlslText(request, &text))
        return 0;
    return compiler->Compile(type, text.Str(), text.Length() + 1);
}

} // namespace

// The shader type comes from the function chosen and is not compared with the stream's version
// token, so the caller has to pass a vertex shader here and a pixel shader to
// GlShaderGlslFragment.
uint32_t GlShaderGlslVertex(IDdiShaderCompiler* compiler, const DdiGlslRequest& request)
{
    return ICompile(compiler, request, DDI_GL_VERTEX_SHADER);
}

uint32_t GlShaderGlslFragment(IDdiShaderCompiler* compiler, const DdiGlslRequest& request)
{
    return ICompile(compiler, request, DDI_GL_FRAGMENT_SHADER);
}
