// States, shaders, vertex layouts and draws: the device's state calls with their checks, the GL
// state they become when a draw needs it, the GL programs of the shaders (translated from their
// tokens, or built from the texture stages) and the draw calls.
#include "Engine/Gr/D3d9/D3d9Local.h"

#include "Base/Os/OsX11.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/DdiFvf.h"
#include "Engine/Gr/GrFvf.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

constexpr uint32_t D3DDECLTYPE_UBYTE4 = 5;
// Bounds the search for the end token to 1048576 words, so a stream without one is refused instead
// of being read on without limit.
constexpr unsigned D3D_MAX_SHADER_WORDS = 1u << 20;
constexpr GLuint D3D_DEPTH_SAMPLER_UNIT = 16;

// Classes of permitted values. IRenderStateRange assigns a state to its class and IInRange holds
// the bounds, so a new class needs an entry in both; one missing from IInRange falls to its
// default and refuses every value.
enum IRange : uint8_t
{
    R_ANY,   // any value
    R_BOOL,  // 0 or 1
    R_BLEND, // 1 to 15
    R_CMP,   // 1 to 8
    R_STENCILOP,
    R_CULL,
    R_FILL,
    R_SHADE,
    R_ZB,
    R_FOGMODE,
    R_MATSRC,
    R_BLENDOP,
    R_BYTE,
    R_WRAP,
    R_MASK4,
    // The one class whose bound depends on the adapter, through its number of user clip planes.
    R_CLIPPLANES,
    R_VERTEXBLEND,
    R_DEGREE,
    R_NONE, // not a render state
};

// Decides both whether a state exists and what it may hold. SetRenderState and GetRenderState
// refuse a state that comes out as R_NONE, so a state left out here can be neither written nor
// read.
IRange IRenderStateRange(uint32_t state)
{
    switch (state)
    {
        case D3DRS_ZENABLE:
            return R_ZB;
        case D3DRS_FILLMODE:
            return R_FILL;
        case D3DRS_SHADEMODE:
            return R_SHADE;
        case D3DRS_ZWRITEENABLE:
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_LASTPIXEL:
        case D3DRS_DITHERENABLE:
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_FOGENABLE:
        case D3DRS_SPECULARENABLE:
        case D3DRS_RANGEFOGENABLE:
        case D3DRS_STENCILENABLE:
        case D3DRS_CLIPPING:
        case D3DRS_LIGHTING:
        case D3DRS_COLORVERTEX:
        case D3DRS_LOCALVIEWER:
        case D3DRS_NORMALIZENORMALS:
        case 156:
        case 157:
        case D3DRS_MULTISAMPLEANTIALIAS:
        case 167:
        case D3DRS_SCISSORTESTENABLE:
        case 176:
        case 184:
        case D3DRS_TWOSIDEDSTENCILMODE:
        case D3DRS_SRGBWRITEENABLE:
        case D3DRS_SEPARATEALPHABLENDENABLE:
        case 163:
            return R_BOOL;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
        case 207:
        case 208:
            return R_BLEND;
        case D3DRS_CULLMODE:
            return R_CULL;
        case D3DRS_ZFUNC:
        case D3DRS_ALPHAFUNC:
        case D3DRS_STENCILFUNC:
        case 189:
            return R_CMP;
        case D3DRS_ALPHAREF:
            return R_BYTE;
        case D3DRS_FOGTABLEMODE:
        case D3DRS_FOGVERTEXMODE:
            return R_FOGMODE;
        case D3DRS_STENCILFAIL:
        case D3DRS_STENCILZFAIL:
        case D3DRS_STENCILPASS:
        case 186:
        case 187:
        case 188:
            return R_STENCILOP;
        case D3DRS_DIFFUSEMATERIALSOURCE:
        case 146:
        case 147:
        case D3DRS_EMISSIVEMATERIALSOURCE:
            return R_MATSRC;
        case D3DRS_VERTEXBLEND:
            return R_VERTEXBLEND;
        case D3DRS_CLIPPLANEENABLE:
            return R_CLIPPLANES;
        case D3DRS_COLORWRITEENABLE:
        case 190:
        case 191:
        case 192:
            return R_MASK4;
        case D3DRS_BLENDOP:
        case D3DRS_BLENDOPALPHA:
            return R_BLENDOP;
        case 172:
        case 173:
            return R_DEGREE;
        case D3DRS_FOGCOLOR:
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
        case D3DRS_STENCILREF:
        case D3DRS_STENCILMASK:
        case D3DRS_STENCILWRITEMASK:
        case D3DRS_TEXTUREFACTOR:
        case D3DRS_AMBIENT:
        case D3DRS_POINTSIZE:
        case 155:
        case 158:
        case 159:
        case 160:
        case D3DRS_MULTISAMPLEMASK:
        case 165:
        case 166:
        case 170:
        case D3DRS_SLOPESCALEDEPTHBIAS:
        case 178:
        case 179:
        case 180:
        case 181:
        case 182:
        case 183:
        case D3DRS_BLENDFACTOR:
        case D3DRS_DEPTHBIAS:
            // Colours, masks and floats passed as raw bits can hold any 32-bit pattern, so there
            // is nothing to check.
            return R_ANY;
        default:
            // The wrap states lie in two separate runs of eight, which are tested as ranges.
            if ((state >= D3DRS_WRAP0 && state <= D3DRS_WRAP0 + 7) ||
                (state >= D3DRS_WRAP8 && state <= D3DRS_WRAP8 + 7))
                return R_WRAP;
            return R_NONE;
    }
}

bool IInRange(IRange range, uint32_t value, uint32_t clipPlanes)
{
    switch (range)
    {
        case R_ANY:
            return true;
        case R_BOOL:
            return value <= 1;
        case R_BLEND:
            return value >= 1 && value <= 15;
        case R_CMP:
        case R_STENCILOP:
            return value >= 1 && value <= 8;
        case R_CULL:
        case R_FILL:
        case R_SHADE:
            return value >= 1 && value <= 3;
        case R_ZB:
            return value <= 2;
        case R_FOGMODE:
            return value <= 3;
        case R_MATSRC:
            return value <= 2;
        case R_BLENDOP:
            return value >= 1 && value <= 5;
        case R_BYTE:
            return value <= 255;
        case R_WRAP:
        case R_MASK4:
            return value <= 15;
        case R_CLIPPLANES:
            // With n planes the valid masks are those below 1 << n: 6 planes allow 0 to 63, and
            // none allows only 0. The cap at 6 also keeps the shift small when the adapter reports
            // a large number.
            return value < (1u << std::min(clipPlanes, 6u));
        case R_VERTEXBLEND:
            return value <= 3 || value == 255;
        case R_DEGREE:
            return value >= 1 && value <= 5;
        default:
            return false;
    }
}

// Unknown types, 0 among them, reach the default and are refused. SetTextureStageState relies on
// that, as it tests only the upper bound of the type itself.
bool IStageStateInRange(uint32_t type, uint32_t value)
{
    // An argument is a selector plus modifier bits within the low six bits. 0x12 passes, being
    // selector 2 with one modifier; 0x07 fails on the selector and 0x42 on a bit outside the six.
    auto arg = [](uint32_t v) { return (v & D3DTA_SELECTMASK) <= D3DTA_CONSTANT && !(v & ~0x3Fu); };
    switch (type)
    {
        case D3DTSS_COLOROP:
        case D3DTSS_ALPHAOP:
            return value >= 1 && value <= 26;
        case D3DTSS_COLORARG1:
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAARG1:
        case D3DTSS_ALPHAARG2:
        case D3DTSS_COLORARG0:
        case D3DTSS_ALPHAARG0:
            return arg(value);
        case D3DTSS_RESULTARG:
            return value == D3DTA_CURRENT || value == D3DTA_TEMP;
        case D3DTSS_BUMPENVMAT00:
        case D3DTSS_BUMPENVMAT01:
        case D3DTSS_BUMPENVMAT10:
        case D3DTSS_BUMPENVMAT11:
        case D3DTSS_BUMPENVLSCALE:
        case D3DTSS_BUMPENVLOFFSET:
        case D3DTSS_CONSTANT:
            return true;
        case D3DTSS_TEXCOORDINDEX:
            // The low half is the coordinate set and the high half the generation mode. 0x20001 is
            // set 1 with mode 2 and passes, while 0x00008 names a ninth set and fails.
            return (value & 0xFFFF) < 8 && (value >> 16) <= 4;
        case D3DTSS_TEXTURETRANSFORMFLAGS:
            // The projection flag is taken off before the coordinate count is compared, so a count
            // of 3 passes with or without it and 5 fails either way.
            return (value & ~(uint32_t)D3DTTFF_PROJECTED) <= 4;
        default:
            return false;
    }
}

bool ISamplerStateInRange(uint32_t type, uint32_t value, uint32_t maxAnisotropy)
{
    switch (type)
    {
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV:
        case D3DSAMP_ADDRESSW:
            return value >= 1 && value <= 5;
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER:
        case D3DSAMP_MIPFILTER:
            return value <= 7;
        case D3DSAMP_MAXANISOTROPY:
            // An adapter that reports 0 still accepts 1, the value that means no anisotropy.
            return value >= 1 && value <= std::max(maxAnisotropy, 1u);
        case D3DSAMP_SRGBTEXTURE:
            return value <= 1;
        case D3DSAMP_BORDERCOLOR:
        case D3DSAMP_MIPMAPLODBIAS:
        case D3DSAMP_MAXMIPLEVEL:
        case D3DSAMP_ELEMENTINDEX:
        case D3DSAMP_DMAPOFFSET:
            return true;
        default:
            return false;
    }
}

// Direct3D numbers the comparisons from 1 in the order of this table, so 4 picks GL_LEQUAL.
// Anything outside 1 to 8 compares as always.
GLenum IGlCompare(uint32_t func)
{
    static const GLenum s_funcs[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                     GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return func >= 1 && func <= 8 ? s_funcs[func - 1] : GL_ALWAYS;
}

// The source argument matters only for values 12 and 13, which set both factors at once. Values
// must already be within 1 to 15, as SetRenderState ensures, because the last line takes
// everything but 14 for the inverse constant colour.
GLenum IGlBlend(uint32_t value, bool source)
{
    static const GLenum s_blend[] = {GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA_SATURATE};
    if (value >= 1 && value <= 11)
        return s_blend[value - 1];
    if (value == 12) // both source alpha
        return source ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
    if (value == 13) // both inverse source alpha
        return source ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return value == 14 ? GL_CONSTANT_COLOR : GL_ONE_MINUS_CONSTANT_COLOR;
}

GLenum IGlBlendOp(uint32_t op)
{
    static const GLenum s_ops[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                   GL_MAX};
    return op >= 1 && op <= 5 ? s_ops[op - 1] : GL_FUNC_ADD;
}

// Direct3D's saturating steps (4 and 5) are GL's plain GL_INCR and GL_DECR, which clamp. Its plain
// steps (7 and 8) are the wrapping forms in GL. The table order carries this difference.
GLenum IGlStencilOp(uint32_t op)
{
    static const GLenum s_ops[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= 1 && op <= 8 ? s_ops[op - 1] : GL_KEEP;
}

GLenum IGlWrap(uint32_t mode)
{
    switch (mode)
    {
        case D3DTADDRESS_WRAP:
            return GL_REPEAT;
        case 2:
            return GL_MIRRORED_REPEAT;
        case 5:
            return GL_MIRRORED_REPEAT; // mirror once has no GL ES form
        default:
            return GL_CLAMP_TO_EDGE; // clamp, and border (no border colour in GL ES 3.0)
    }
}

// Vertices of a primitive count, or 0 for an unknown type.
uint32_t IVertexCount(uint32_t type, uint32_t primitives)
{
    // Used for indices as well as vertices. A strip gives a nonzero count even for no primitives
    // (a triangle strip gives 2), so the draw calls test the primitive count separately from the 0
    // returned for an unknown type.
    switch (type)
    {
        case D3DPT_POINTLIST:
            return primitives;
        case D3DPT_LINELIST:
            return primitives * 2;
        case D3DPT_LINESTRIP:
            return primitives + 1;
        case D3DPT_TRIANGLELIST:
            return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            // After the first triangle each further one adds a single vertex: 10 triangles take 12
            // vertices here and 30 in a list.
            return primitives + 2;
        default:
            return 0;
    }
}

// Has no range check of its own. The type must be 1 to 6, which the draw calls establish by
// refusing a zero IVertexCount before they reach Draw.
GLenum IGlMode(uint32_t type)
{
    static const GLenum s_modes[] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,
                                     GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    return s_modes[type - 1];
}

// The layout of a plain vertex format as the program's vertex formats name it; 0 when the
// format has no such form.
uint32_t IGrFvfFromD3d(uint32_t fvf)
{
    uint32_t gr = 0;
    switch (fvf & D3DFVF_POSITION_MASK)
    {
        case D3DFVF_XYZ:
            gr = GR_FVF_POSITION;
            break;
        case D3DFVF_XYZB1:
            // A single blend weight is taken only when the format marks it as four packed bytes,
            // which then become the group field. A float weight has no equivalent and gives 0.
            if (!(fvf & (D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_LASTBETA_UBYTE4)))
                return 0;
            gr = GR_FVF_POSITION | GR_FVF_GROUP;
            break;
        default:
            return 0;
    }
    if (fvf & ~(uint32_t)(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_DIFFUSE |
                          D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_LASTBETA_UBYTE4))
        return 0; // specular, and coordinates of other sizes
    if (fvf & D3DFVF_NORMAL)
        gr |= GR_FVF_NORMAL;
    if (fvf & D3DFVF_DIFFUSE)
        gr |= GR_FVF_DIFFUSE;
    const uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold more than 8. The clamp keeps the macro's argument in range, and the
    // return below then discards such a format altogether.
    gr |= GR_FVF_TEXCOORDS(std::min(sets, 8u));
    return sets <= 8 ? gr : 0;
}

// The bytes of a pre-transformed vertex's fields: diffuse and the first coordinate set (0: none).
void IPretransformedLayout(uint32_t fvf, uint32_t* diffuse, uint32_t* texcoord, uint32_t* size)
{
    // The position and its reciprocal w take the first 16 bytes, so a real field offset is never 0
    // and 0 can mean none. Position, diffuse and one coordinate set give diffuse 16, texcoord 20
    // and size 28.
    uint32_t offset = 16;
    *diffuse = *texcoord = 0;
    if (fvf & D3DFVF_DIFFUSE)
    {
        *diffuse = offset;
        offset += 4;
    }
    // Specular gets no attribute, but it moves the coordinates: with diffuse and specular both
    // present they start at 24 instead of 20.
    if (fvf & 0x80) // specular
        offset += 4;
    // Every set is counted as two floats, 8 bytes.
    const uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets)
        *texcoord = offset;
    *size = offset + 8 * sets;
}

// The attribute calls of the translated shaders' layout, with the stream's own stride.
class CD3dAttribSink final : public IGlAttribSink
{
public:
    // Takes the stream's stride, which replaces the one the layout code passes to
    // VertexAttribPointer. Vertices may then be spaced wider than their fields need.
    explicit CD3dAttribSink(uint32_t stride) : m_stride(stride) {}
    void EnableVertexAttribArray(uint32_t index) override
    {
        glEnableVertexAttribArray(index);
        // One more than the highest location enabled, gaps included. Draw uses it to switch off
        // the locations a previous, wider layout left on.
        m_count = std::max(m_count, index + 1);
    }
    void VertexAttribPointer(uint32_t index, uint32_t size, uint32_t type, uint32_t normalized,
                             uint32_t, uintptr_t pointer) override
    {
        glVertexAttribPointer(index, (GLint)size, type, normalized ? GL_TRUE : GL_FALSE,
                              (GLsizei)m_stride, (const void*)pointer);
    }
    uint32_t m_stride;
    unsigned m_count = 0;
};

// Turns pixel positions into clip space. d3d_screen holds the viewport origin and 2 / size: in a
// 640-wide viewport at 0, x = 319.5 gives 320 * 2 / 640 - 1 = 0, the centre. Multiplying by w lets
// the perspective division restore the position while coordinates interpolate in perspective. The
// colour is swizzled because its bytes lie blue first. Compile still flips y, converts the depth
// range and adds the outputs this text lacks.
const char s_ffVertexText[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "layout(location = 0) in vec4 a_position;\n"
    "layout(location = 1) in vec4 a_color;\n"
    "layout(location = 2) in vec2 a_texcoord0;\n"
    "uniform vec4 d3d_screen;\n"
    "out vec4 v_output0;\n"
    "out vec4 v_texcoord0;\n"
    "out vec4 v_fog;\n"
    "void main() {\n"
    "    float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
    "    vec2 p = vec2((a_position.x + 0.5 - d3d_screen.x) * d3d_screen.z - 1.0,\n"
    "                  1.0 - (a_position.y + 0.5 - d3d_screen.y) * d3d_screen.w);\n"
    "    gl_Position = vec4(p * w, a_position.z * w, w);\n"
    "    v_output0 = a_color.zyxw;\n"
    "    v_texcoord0 = vec4(a_texcoord0, 0.0, 1.0);\n"
    "    v_fog = vec4(1.0);\n"
    "}\n";

// The alpha test of the fragment shaders' shared ending, widened to every comparison: the
// comparison travels in the fourth field of the fragment block.
const char s_alphaTest[] = "fragColor.a < gr_fragmentRenderState.discardSettings.y";
// Returns true when the comparison fails, so the tests read inverted: comparison 5, greater, fails
// on !(a > r). Equality allows half of one 8-bit step, since alpha arrives as a float and the
// reference is n / 255. Comparison 8 falls through to false.
const char s_alphaFails[] = "bool d3d_alphaFails(float a) {\n"
                            "    float r = gr_fragmentRenderState.discardSettings.y;\n"
                            "    int f = int(gr_fragmentRenderState.discardSettings.w);\n"
                            "    if (f == 1) return true;\n"
                            "    if (f == 2) return !(a < r);\n"
                            "    if (f == 3) return abs(a - r) > 0.5 / 255.0;\n"
                            "    if (f == 4) return a > r;\n"
                            "    if (f == 5) return !(a > r);\n"
                            "    if (f == 6) return abs(a - r) <= 0.5 / 255.0;\n"
                            "    if (f == 7) return a < r;\n"
                            "    return false;\n"
                            "}\n";

uint32_t IShaderWords(const uint32_t* tokens)
{
    // The end token, or a stream without one within the limit.
    for (uint32_t i = 1; i < D3D_MAX_SHADER_WORDS; ++i)
    {
        // The search starts at word 1 because word 0 is the version token. The result counts the
        // version and the end token too.
        const uint32_t token = tokens[i];
        if (token == D3DSHADER_END)
            return i + 1;
        // A comment's contents can hold any value, even that of the end token, so they are skipped
        // whole. A comment of 30 words at index 1 moves i to 31, and the loop's own step then
        // lands on the next token at 32.
        if ((token & D3DSI_OPCODE_MASK) == D3DSIO_COMMENT && !(token & D3DSP_TOKEN_BIT))
            i += (token & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT;
    }
    return 0;
}

} // namespace

// ---- States ------------------------------------------------------------------------------------

HRESULT CD3dDevice::SetRenderState(uint32_t state, uint32_t value)
{
    D3D_LIVE("SetRenderState");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_RENDER_STATE, &failure))
        return failure;
    // The bound is tested first because state later indexes m_rs.
    const IRange range = state < D3DRS_COUNT ? IRenderStateRange(state) : R_NONE;
    if (range == R_NONE)
        return ID3dMisuse("SetRenderState: %u is not a render state", state);
    if (!IInRange(range, value, m_adapter.caps.MaxUserClipPlanes))
        return ID3dMisuse("SetRenderState: value %u out of range for state %u", value, state);
    // An unchanged value sets no dirty bit, so redundant calls cause no GL work at the next draw.
    if (m_rs[state] == value)
        return D3D_OK;
    m_rs[state] = value;
    // These six states are read by ApplyBlock and the rest are left to ApplyStates. If ApplyBlock
    // comes to read another render state, that state has to be listed here, or its change would
    // not reach the shaders.
    switch (state)
    {
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHAREF:
        case D3DRS_ALPHAFUNC:
        case D3DRS_FOGENABLE:
        case D3DRS_FOGCOLOR:
        case D3DRS_TEXTUREFACTOR:
            m_dirty |= DIRTY_BLOCK;
            break;
        default:
            m_dirty |= DIRTY_STATES;
            break;
    }
    return D3D_OK;
}

// Returns the value as stored, which is what SetRenderState accepted, not what GL was given.
HRESULT CD3dDevice::GetRenderState(uint32_t state, uint32_t* value)
{
    D3D_LIVE("GetRenderState");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (state >= D3DRS_COUNT || IRenderStateRange(state) == R_NONE || !value)
        return ID3dMisuse("GetRenderState: %u is not a render state", state);
    *value = m_rs[state];
    return D3D_OK;
}

HRESULT CD3dDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    D3D_LIVE("SetSamplerState");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_SAMPLER_STATE, &failure))
        return failure;
    if (sampler >= D3D_MAX_SAMPLERS)
        return ID3dMisuse("SetSamplerState: sampler %u", sampler);
    // Type 0 is refused along with those past the end. The anisotropy limit comes from this
    // device's adapter.
    if (!type || type >= D3DSAMP_COUNT ||
        !ISamplerStateInRange(type, value, m_adapter.caps.MaxAnisotropy))
        return ID3dMisuse("SetSamplerState: state %u, value %u", type, value);
    if (m_samp[sampler][type] == value)
        return D3D_OK;
    m_samp[sampler][type] = value;
    // Each sampler has its own bit, so ApplySamplers rewrites only the samplers that changed.
    m_samplerDirty |= 1u << sampler;
    // ApplySamplers does not send the level-of-detail bias to the sampler object. It travels in
    // the fragment block, hence the second dirty bit.
    if (type == D3DSAMP_MIPMAPLODBIAS)
        m_dirty |= DIRTY_BLOCK;
    return D3D_OK;
}

HRESULT CD3dDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    D3D_LIVE("SetTextureStageState");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_TEXTURE_STAGE_STATE, &failure))
        return failure;
    if (stage >= D3D_MAX_TEXTURE_STAGES)
        return ID3dMisuse("SetTextureStageState: stage %u", stage);
    if (type >= D3DTSS_COUNT || !IStageStateInRange(type, value))
        return ID3dMisuse("SetTextureStageState: state %u, value 0x%x", type, value);
    if (m_tss[stage][type] == value)
        return D3D_OK;
    m_tss[stage][type] = value;
    // The bump matrix is data in the fragment block, so changing it needs no new shader. The
    // projection flag selects a variant of both the stage shader and a pixel shader below model
    // 1.4, hence two bits. The remaining states mark the stage shader for rebuilding.
    if (type >= D3DTSS_BUMPENVMAT00 && type <= D3DTSS_BUMPENVMAT11)
        m_dirty |= DIRTY_BLOCK;
    else if (type == D3DTSS_TEXTURETRANSFORMFLAGS)
        m_dirty |= DIRTY_FRAGMENT | DIRTY_PROGRAM;
    else
        m_dirty |= DIRTY_FRAGMENT;
    return D3D_OK;
}

HRESULT CD3dDevice::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture)
{
    D3D_LIVE("SetTexture");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_TEXTURE, &failure))
        return failure;
    if (stage >= D3D_MAX_SAMPLERS)
        return ID3dMisuse("SetTexture: stage %u", stage);
    // A null result from ID3dTextureArg can mean an empty slot or a refused pointer; error is what
    // tells them apart.
    HRESULT error;
    CD3dTextureBase* t = ID3dTextureArg(texture, this, "SetTexture", &error);
    if (error != D3D_OK)
        return error;
    if (t && (t->m_pool == D3DPOOL_SYSTEMMEM || t->m_pool == D3DPOOL_SCRATCH))
        return ID3dMisuse("SetTexture: a system-memory texture cannot be sampled");
    // No dirty bit is set: Draw compares each unit's texture with what GL has bound.
    Bind(&m_textures[stage], t);
    return D3D_OK;
}

// ---- Declarations and shaders ------------------------------------------------------------------

uint32_t CD3dDeclaration::AddRef()
{
    return Ref();
}
uint32_t CD3dDeclaration::Release()
{
    return Unref();
}
uint32_t CD3dShader::AddRef()
{
    return Ref();
}
uint32_t CD3dShader::Release()
{
    return Unref();
}

// Drops the compiled variants and the tokens. GL objects can only be deleted with their device's
// context current, so that part is left out when the device is gone or dead.
void CD3dShader::Free()
{
    if (m_device && !m_device->Dead())
    {
        m_device->MakeCurrent();
        // A variant that failed to compile is kept in the map as 0 and has nothing to delete.
        for (const auto& entry : m_compiled)
            if (entry.second)
                glDeleteShader(entry.second);
    }
    m_compiled.clear();
    // Swapping with an empty vector gives the memory back; clear would keep the capacity.
    std::vector<uint32_t>().swap(m_tokens);
}

// Reads the elements up to the end mark, translates each into a field bit of the program's own
// vertex formats, then requires the offsets to agree with the layout those bits produce. A
// malformed list is misuse; a well-formed one without such a layout is reported as unsupported.
// The declaration is created only after every check.
HRESULT CD3dDevice::CreateVertexDeclaration(const D3dVertexElement* elements,
                                            IDirect3DVertexDeclaration9** declaration)
{
    D3D_LIVE("CreateVertexDeclaration");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_VERTEX_DECLARATION, &failure))
        return failure;
    if (!elements || !declaration)
        return ID3dMisuse("CreateVertexDeclaration: no elements or no place for the declaration");
    *declaration = nullptr;
    std::vector<D3dVertexElement> list;
    for (unsigned i = 0;; ++i)
    {
        // Allows 64 elements and the end mark. The test comes before elements[i] is read, so
        // nothing beyond index 64 is touched.
        if (i >= 65)
            return ID3dMisuse("CreateVertexDeclaration: no end element");
        // Stream 0xFF is Direct3D's end mark. The other fields of that element are not examined.
        if (elements[i].stream == 0xFF)
            break;
        if (elements[i].type >= D3DDECLTYPE_UNUSED || elements[i].usage > D3DDECLUSAGE_SAMPLE ||
            elements[i].usageIndex > 15 || elements[i].stream > 15)
            return ID3dMisuse("CreateVertexDeclaration: element %u (type %u, usage %u)", i,
                              elements[i].type, elements[i].usage);
        list.push_back(elements[i]);
    }
    // The layout as the program's vertex formats name it, field by field in their order.
    uint32_t gr = 0;
    // Set once a normal, tangent or binormal is given as a packed colour instead of three floats.
    bool frame = false;
    for (const D3dVertexElement& e : list)
    {
        const bool color = e.type == D3DDECLTYPE_D3DCOLOR;
        if (e.stream || e.method != D3DDECLMETHOD_DEFAULT)
            return ID3dUnsupported("a vertex declaration of stream %u, method %u", e.stream,
                                   e.method);
        uint32_t field = 0;
        const uint32_t none = 0;
        switch (e.usage)
        {
            case D3DDECLUSAGE_POSITION:
                field = e.type == D3DDECLTYPE_FLOAT3 ? (uint32_t)GR_FVF_POSITION : none;
                break;
            case D3DDECLUSAGE_BLENDINDICES:
                field = color || e.type == D3DDECLTYPE_UBYTE4 ? (uint32_t)GR_FVF_GROUP : none;
                break;
            case D3DDECLUSAGE_NORMAL:
                // Packed normals, tangents and binormals all map to the one tangent-frame field,
                // while each of the float forms has a field of its own.
                field = color                          ? (uint32_t)GR_FVF_TANGENT_FRAME
                        : e.type == D3DDECLTYPE_FLOAT3 ? (uint32_t)GR_FVF_NORMAL
                                                       : none;
                break;
            case D3DDECLUSAGE_COLOR:
                field = color && !e.usageIndex ? (uint32_t)GR_FVF_DIFFUSE : none;
                break;
            case D3DDECLUSAGE_TANGENT:
                field = color                          ? (uint32_t)GR_FVF_TANGENT_FRAME
                        : e.type == D3DDECLTYPE_FLOAT3 ? (uint32_t)GR_FVF_TANGENT
                                                       : none;
                break;
            case D3DDECLUSAGE_BINORMAL:
                field = color                          ? (uint32_t)GR_FVF_TANGENT_FRAME
                        : e.type == D3DDECLTYPE_FLOAT3 ? (uint32_t)GR_FVF_BITANGENT
                                                       : none;
                break;
            case D3DDECLUSAGE_TEXCOORD:
                // Each coordinate set has its own bit, so set 3 is GR_FVF_TEXCOORD0 << 3. The
                // index test guards the shift.
                field = e.type == D3DDECLTYPE_FLOAT2 && e.usageIndex < 8
                            ? (uint32_t)GR_FVF_TEXCOORD0 << e.usageIndex
                            : none;
                break;
            default:
                break;
        }
        // Coordinates may use indices 0 to 7 and every other usage only index 0. A zero field
        // means that the type does not suit the usage.
        if (!field || e.usageIndex > (e.usage == D3DDECLUSAGE_TEXCOORD ? 7 : 0))
            return ID3dUnsupported("a vertex element of usage %u, index %u, type %u", e.usage,
                                   e.usageIndex, e.type);
        if (field == GR_FVF_TANGENT_FRAME)
            frame = true;
        // Naming the same field twice adds no new bit. The count comparison further down is there
        // to catch lists that do not match the layout one to one.
        gr |= field;
    }
    // The offsets must be those of the layout.
    DdiGlAttrib attribs[DDI_MAX_GL_ATTRIBS];
    unsigned stride = 0;
    // A packed frame excludes the separate float vectors, so a declaration that mixes the two
    // forms is refused.
    const bool frameAlone = !frame || !(gr & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT));
    // The sets have to run from 0 without a gap: sets 0 and 2 without 1 differ from the mask of a
    // full run and are refused.
    const uint32_t sets = GrFvfGetTexCoordCount((GrFvf)gr);
    if (!(gr & GR_FVF_POSITION) || !frameAlone ||
        (gr & GR_FVF_TEXCOORDS(8)) != GR_FVF_TEXCOORDS(sets))
        return ID3dUnsupported("a vertex declaration without the program's layout");
    const unsigned count = IGlFvfAttribs((GrFvf)gr, attribs, &stride);
    if (count != list.size())
        return ID3dUnsupported("a vertex declaration without the program's layout");
    // The elements may be listed in any order. What is required is that each offset is one the
    // layout has.
    for (const D3dVertexElement& e : list)
    {
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i)
            found = attribs[i].offset == e.offset;
        if (!found)
            return ID3dUnsupported("a vertex element at offset %u", e.offset);
    }
    CD3dDeclaration* made = new CD3dDeclaration(this);
    // Moves the list out, so every check that reads it has to come before this line.
    made->m_elements = std::move(list);
    made->m_grFvf = gr;
    *declaration = made;
    return D3D_OK;
}

HRESULT CD3dDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    D3D_LIVE("SetVertexDeclaration");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_VERTEX_DECLARATION, &failure))
        return failure;
    HRESULT error;
    CD3dDeclaration* d =
        ID3dArg<CD3dDeclaration>(declaration, this, "SetVertexDeclaration", &error);
    if (error != D3D_OK)
        return error;
    Bind(&m_decl, d);
    // A declaration and a vertex format replace each other. CurrentGrFvf asks for the declaration
    // first, and setting a null one clears both, so draws are refused until either is set again.
    m_fvf = 0;
    m_dirty |= DIRTY_PROGRAM;
    return D3D_OK;
}

HRESULT CD3dDevice::SetFVF(uint32_t fvf)
{
    D3D_LIVE("SetFVF");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_FVF, &failure))
        return failure;
    const uint32_t position = fvf & D3DFVF_POSITION_MASK;
    // A format of 0 is accepted and just clears the current one. Any other value needs one of the
    // listed position codes.
    if (fvf && position != D3DFVF_XYZ && position != D3DFVF_XYZRHW &&
        (position < D3DFVF_XYZB1 || position > 0xE) && position != 0x4002)
        return ID3dMisuse("SetFVF: 0x%x has no position", fvf);
    if (((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) > 8)
        return ID3dMisuse("SetFVF: 0x%x has more than 8 coordinate sets", fvf);
    // Without this the old declaration would still win in CurrentGrFvf and the new format would
    // have no effect.
    Bind(&m_decl, nullptr);
    m_fvf = fvf;
    m_dirty |= DIRTY_PROGRAM;
    return D3D_OK;
}

// Shared by both kinds of shader. It checks the version, the length, the adapter's refusal for
// vertex shaders, and finally that the tokens translate, so an unusable shader fails at creation
// and not at a draw. Of these refusals only missing tokens count as misuse; the others are logged
// and return D3DERR_INVALIDCALL. The out pointer is written on success only.
static HRESULT ICreateShader(CD3dDevice* device, bool vertex, const uint32_t* tokens,
                             CD3dShader** out, const char* call)
{
    const uint32_t type = vertex ? D3DSHADER_TYPE_VERTEX : D3DSHADER_TYPE_PIXEL;
    if (!tokens)
        return ID3dMisuse("%s: no tokens", call);
    const uint32_t version = tokens[0];
    const uint32_t highest = vertex ? device->Adapter().caps.VertexShaderVersion
                                    : device->Adapter().caps.PixelShaderVersion;
    // The upper half of the token names the kind and the lower half the model. With an adapter
    // limit of 0x0200, a token ending in 0x0300 is refused and one ending in 0x0101 passes.
    if ((version >> 16) != type || (version & 0xFFFF) > (highest & 0xFFFF))
    {
        LogMsg(LOG_ERROR, "Direct3D 9 layer: %s refused: version token 0x%08x", call, version);
        return D3DERR_INVALIDCALL;
    }
    const uint32_t words = IShaderWords(tokens);
    if (!words)
    {
        LogMsg(LOG_ERROR, "Direct3D 9 layer: %s refused: no end token", call);
        return D3DERR_INVALIDCALL;
    }
    if (vertex && ID3dVertexShaderRefused(tokens, words))
    {
        LogMsg(LOG_ERROR, "Direct3D 9 layer: %s refused by the adapter", call);
        return D3DERR_INVALIDCALL;
    }
    // The translation must succeed; the layout of the geometry only moves attribute locations.
    const char* name = vertex ? "vc" : "pc";
    // The low half is 0 and the high half is the number of constant registers. VertexShaderFor and
    // PixelShaderFor pack the value the same way, so that the trial and the real translation
    // agree.
    const uint32_t registers =
        vertex ? 0 | D3D_MAX_VS_CONSTANTS << 16 : 0 | D3D_MAX_PS_CONSTANTS << 16;
    DdiGlslRequest request = {tokens, words, 1, &name, &registers, 0, 0, 0, false};
    CDdiText text;
    // The text is a trial and is dropped at return. GL compiles nothing until a draw asks
    // VertexShaderFor or PixelShaderFor for a variant.
    if (!GlShaderGlslText(request, &text))
    {
        LogMsg(LOG_ERROR, "Direct3D 9 layer: %s refused: the tokens do not translate", call);
        return D3DERR_INVALIDCALL;
    }
    CD3dShader* made = new CD3dShader(device, vertex);
    // The tokens are copied, so the caller may free its own. They are needed later, because
    // further variants are translated from them.
    made->m_tokens.assign(tokens, tokens + words);
    made->m_version = version;
    *out = made;
    return D3D_OK;
}

HRESULT CD3dDevice::CreateVertexShader(const uint32_t* tokens, IDirect3DVertexShader9** shader)
{
    D3D_LIVE("CreateVertexShader");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_VERTEX_SHADER, &failure))
        return failure;
    if (!shader)
        return ID3dMisuse("CreateVertexShader: no place for the shader");
    *shader = nullptr;
    CD3dShader* made = nullptr;
    const HRESULT result = ICreateShader(this, true, tokens, &made, "CreateVertexShader");
    if (result == D3D_OK)
        *shader = made;
    // On failure the caller's pointer stays null, as it was cleared before the attempt.
    return result;
}

HRESULT CD3dDevice::CreatePixelShader(const uint32_t* tokens, IDirect3DPixelShader9** shader)
{
    D3D_LIVE("CreatePixelShader");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_PIXEL_SHADER, &failure))
        return failure;
    if (!shader)
        return ID3dMisuse("CreatePixelShader: no place for the shader");
    *shader = nullptr;
    CD3dShader* made = nullptr;
    const HRESULT result = ICreateShader(this, false, tokens, &made, "CreatePixelShader");
    if (result == D3D_OK)
        *shader = made;
    return result;
}

HRESULT CD3dDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    D3D_LIVE("SetVertexShader");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_VERTEX_SHADER, &failure))
        return failure;
    HRESULT error;
    CD3dShader* s = ID3dArg<CD3dShader>(shader, this, "SetVertexShader", &error);
    if (error != D3D_OK)
        return error;
    // Both kinds of shader share one class, so the argument check alone cannot tell them apart;
    // m_vertex does.
    if (s && !s->m_vertex)
        return ID3dMisuse("SetVertexShader: a pixel shader");
    Bind(&m_vs, s);
    m_dirty |= DIRTY_PROGRAM;
    return D3D_OK;
}

HRESULT CD3dDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    D3D_LIVE("SetPixelShader");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_PIXEL_SHADER, &failure))
        return failure;
    HRESULT error;
    CD3dShader* s = ID3dArg<CD3dShader>(shader, this, "SetPixelShader", &error);
    if (error != D3D_OK)
        return error;
    if (s && s->m_vertex)
        return ID3dMisuse("SetPixelShader: a vertex shader");
    // Binding null is valid: ApplyProgram then builds the fragment shader from the texture stages.
    Bind(&m_ps, s);
    m_dirty |= DIRTY_PROGRAM;
    return D3D_OK;
}

HRESULT CD3dDevice::SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count)
{
    D3D_LIVE("SetVertexShaderConstantF");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_VERTEX_SHADER_CONSTANT, &failure))
        return failure;
    // The sum is taken in 64 bits. In 32 bits a start of 0xFFFFFFFF with a count of 2 would wrap
    // to 1 and pass.
    if (!values || (uint64_t)start + count > D3D_MAX_VS_CONSTANTS)
        return ID3dMisuse("SetVertexShaderConstantF: registers %u to %u of %u", start,
                          start + count - 1, D3D_MAX_VS_CONSTANTS);
    memcpy(m_vsConst[start], values, (size_t)count * 16);
    // One serial counts the changes of both register files. Each written register is stamped with
    // it, and UploadConstants compares the stamps with what a program has already received. The
    // stamp must therefore rise before the registers take it.
    ++m_constSerial;
    for (uint32_t i = 0; i < count; ++i)
        m_vsSerial[start + i] = m_constSerial;
    return D3D_OK;
}

HRESULT CD3dDevice::SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count)
{
    D3D_LIVE("SetPixelShaderConstantF");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_PIXEL_SHADER_CONSTANT, &failure))
        return failure;
    // Same bound and stamping as for the vertex registers, against the pixel register file.
    if (!values || (uint64_t)start + count > D3D_MAX_PS_CONSTANTS)
        return ID3dMisuse("SetPixelShaderConstantF: registers %u to %u of %u", start,
                          start + count - 1, D3D_MAX_PS_CONSTANTS);
    memcpy(m_psConst[start], values, (size_t)count * 16);
    ++m_constSerial;
    for (uint32_t i = 0; i < count; ++i)
        m_psSerial[start + i] = m_constSerial;
    return D3D_OK;
}

HRESULT CD3dDevice::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer,
                                    uint32_t offset, uint32_t stride)
{
    D3D_LIVE("SetStreamSource");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_STREAM_SOURCE, &failure))
        return failure;
    if (stream >= 16 || stride > 255)
        return ID3dMisuse("SetStreamSource: stream %u, stride %u", stream, stride);
    HRESULT error;
    CD3dBuffer* b = ID3dArg<CD3dBuffer>(buffer, this, "SetStreamSource", &error);
    if (error != D3D_OK)
        return error;
    if (b && !b->m_vertex)
        return ID3dMisuse("SetStreamSource: an index buffer");
    // Only stream 0 carries vertices. Clearing one of the others succeeds and changes nothing,
    // which lets a program reset all its streams.
    if (stream)
        return b ? ID3dUnsupported("vertex stream %u", stream) : D3D_OK;
    if (b && offset >= b->m_length)
        return ID3dMisuse("SetStreamSource: offset %u in a %u-byte buffer", offset, b->m_length);
    // Needs no dirty bit, since Draw compares the buffer, the start address and the stride with
    // those it last pointed the attributes at.
    Bind(&m_stream.buffer, b);
    m_stream.offset = offset;
    m_stream.stride = stride;
    return D3D_OK;
}

HRESULT CD3dDevice::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    D3D_LIVE("SetIndices");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_INDICES, &failure))
        return failure;
    HRESULT error;
    CD3dBuffer* b = ID3dArg<CD3dBuffer>(buffer, this, "SetIndices", &error);
    if (error != D3D_OK)
        return error;
    // Vertex and index buffers share one class, so the kind is tested here as it is in
    // SetStreamSource.
    if (b && b->m_vertex)
        return ID3dMisuse("SetIndices: a vertex buffer");
    Bind(&m_indices, b);
    return D3D_OK;
}

// ---- Shaders into GL ---------------------------------------------------------------------------

uint32_t CD3dDevice::Compile(uint32_t type, const char* text, unsigned length)
{
    // Callers may count the terminating zero in the length, as the pre-transformed program does
    // with sizeof. A zero inside the source would reach the GLSL compiler, so it is cut off.
    std::string source(text, length && !text[length - 1] ? length - 1 : length);
    const size_t main = source.find("void main");
    if (main == std::string::npos)
        return 0;
    if (type == DDI_GL_VERTEX_SHADER)
    {
        // Every output a fragment shader may read exists (colours white, coordinates zero), the
        // picture is stored with its top row first, and depth runs from 0 as in Direct3D.
        std::string outputs, defaults;
        auto pad = [&](const std::string& name, const char* value)
        {
            // Looks for the exact declaration text, so an output declared with other spacing or
            // another precision would be declared a second time. The source is not changed here,
            // which keeps the position in main valid.
            if (source.find("out vec4 " + name + ";") != std::string::npos)
                return;
            outputs += "out vec4 " + name + ";\n";
            defaults += "    " + name + " = " + value + ";\n";
        };
        pad("v_output0", "vec4(1.0)");
        pad("v_output1", "vec4(1.0)");
        for (int t = 0; t < 8; ++t)
            pad("v_texcoord" + std::to_string(t), "vec4(0.0)");
        // Replaces the nine characters of "void main", so the text's own main becomes d3d_main and
        // the missing outputs are declared just before it.
        source.replace(main, 9, outputs + "void d3d_main");
        // The defaults are written before d3d_main runs, so whatever it assigns wins. The depth
        // line maps the range 0 to w onto -w to w: z = 0 becomes -w and z = w stays w.
        source += "void main() {\n" + defaults +
                  "    d3d_main();\n"
                  "    gl_Position.y = -gl_Position.y;\n"
                  "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
                  "}\n";
    }
    else
    {
        // A fragment text without this exact test is compiled as it came.
        const size_t test = source.find(s_alphaTest);
        if (test != std::string::npos)
        {
            // The replacement is made first: main lies before the test, and inserting there would
            // shift the position found for it.
            source.replace(test, sizeof(s_alphaTest) - 1, "d3d_alphaFails(fragColor.a)");
            source.insert(main, s_alphaFails);
        }
    }
    const GLuint shader = glCreateShader(type);
    const char* str = source.c_str();
    const GLint len = (GLint)source.size();
    glShaderSource(shader, 1, &str, &len);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        LogMsg(LOG_ERROR, "Direct3D 9 layer: a %s shader does not compile: %s",
               type == DDI_GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        // A shader that does not compile is deleted and reported as 0, which callers take as no
        // shader.
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint CD3dDevice::VertexShaderFor(CD3dShader* shader, uint32_t grFvf)
{
    // One token stream gives one GL shader per vertex layout, because the layout decides the
    // attribute locations.
    auto found = shader->m_compiled.find(grFvf);
    if (found != shader->m_compiled.end())
        return found->second;
    const char* name = "vc";
    const uint32_t registers = 0 | D3D_MAX_VS_CONSTANTS << 16;
    const DdiGlslRequest request = {shader->m_tokens.data(),
                                    (unsigned)shader->m_tokens.size(),
                                    1,
                                    &name,
                                    &registers,
                                    grFvf,
                                    0,
                                    0,
                                    false};
    const GLuint made = GlShaderGlslVertex(this, request);
    // A failure is stored too, as 0. Later draws with the same layout then fail at once instead of
    // compiling and logging again.
    shader->m_compiled[grFvf] = made;
    return made;
}

GLuint CD3dDevice::PixelShaderFor(CD3dShader* shader)
{
    // Below model 1.4 the stages' projection flags divide the coordinates.
    uint32_t projected = 0;
    // Flags on stages 0 and 2 give the mask 5. For model 1.4 and above the mask stays 0, so such a
    // shader has a single variant whatever the stages say.
    if ((shader->m_version & 0xFFFF) < 0x104)
        for (uint32_t s = 0; s < D3D_MAX_TEXTURE_STAGES; ++s)
            if (m_tss[s][D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED)
                projected |= 1u << s;
    auto found = shader->m_compiled.find(projected);
    if (found != shader->m_compiled.end())
        return found->second;
    const char* name = "pc";
    const uint32_t registers = 0 | D3D_MAX_PS_CONSTANTS << 16;
    const DdiGlslRequest request = {shader->m_tokens.data(),
                                    (unsigned)shader->m_tokens.size(),
                                    1,
                                    &name,
                                    &registers,
                                    0,
                                    0,
                                    projected,
                                    false};
    const GLuint made = GlShaderGlslFragment(this, request);
    // Keyed by the projection mask, where vertex shaders use the layout in the same map. A failed
    // variant is remembered as 0 here as well.
    shader->m_compiled[projected] = made;
    return made;
}

GLuint CD3dDevice::StageFragmentShader()
{
    // The last shader is reused until a stage state changes. A result of 0 is not reused, so a
    // failed build is asked for again at the next draw.
    if (!(m_dirty & DIRTY_FRAGMENT) && m_stageFragment)
        return m_stageFragment;
    // Per stage its colour and alpha operations, arguments, coordinate index and projection,
    // then an empty sampler block; up to the first disabled stage.
    static const uint32_t s_states[] = {
        D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_COLORARG2,     D3DTSS_ALPHAOP,
        D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS};
    // Says which states follow in each stage's words: one bit per state number, the same for every
    // stage.
    uint32_t mask = 0;
    for (uint32_t state : s_states)
        mask |= 1u << state;
    // A stage takes 10 words: the mask, eight states and a zero. Any change to s_states has to be
    // matched here, as the array is exactly full when no stage is disabled.
    uint32_t words[DDI_TSS_MAX_STAGES * 10];
    unsigned count = 0;
    uint32_t projected = 0;
    for (uint32_t s = 0; s < DDI_TSS_MAX_STAGES; ++s)
    {
        words[count++] = mask;
        for (uint32_t state : s_states)
            words[count++] = m_tss[s][state];
        words[count++] = 0;
        // The bit is that of the coordinate set the stage reads, not of the stage: stage 1 reading
        // set 3 sets bit 3. The & 7 strips the generation mode from the upper half.
        if (m_tss[s][D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED)
            projected |= 1u << (m_tss[s][D3DTSS_TEXCOORDINDEX] & 7);
        // The disabled stage's own words are already in the list when the loop ends, so one active
        // stage followed by a disabled one makes 20 words.
        if (m_tss[s][D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
    }
    DdiTssRequest request = {};
    request.projectedMask = projected;
    request.lightingInput = 1; // every vertex program delivers colour 0 (white when it has none)
    request.wordCount = count;
    request.words = words;
    m_stageFragment = m_stageShaders->Get(request);
    m_dirty &= ~DIRTY_FRAGMENT;
    return m_stageFragment;
}

// Links a pair of shaders once and remembers the result. The caller keeps the returned address in
// m_program, so the map must not move its elements.
D3dProgram* CD3dDevice::ProgramFor(GLuint vertex, GLuint fragment)
{
    const uint64_t key = (uint64_t)vertex << 32 | fragment;
    auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second.program ? &found->second : nullptr;
    // The entry is created before linking. If the link fails it stays without a program, and the
    // lookup above then returns null for this pair without trying again.
    D3dProgram& p = m_programs[key];
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        LogMsg(LOG_ERROR, "Direct3D 9 layer: a program does not link: %s", log);
        glDeleteProgram(program);
        return nullptr;
    }
    p.program = program;
    // glUniform1i writes to the program in use, so the new one has to be made current first.
    // m_glProgram is updated with it to stay true to GL.
    glUseProgram(program);
    m_glProgram = program;
    char name[32];
    for (int i = 0; i < (int)D3D_MAX_SAMPLERS; ++i)
    {
        snprintf(name, sizeof(name), "s_tex%d", i);
        const GLint at = glGetUniformLocation(program, name);
        // Sampler uniforms are fixed once per program: s_tex3 reads unit 3, the unit where Draw
        // binds texture 3. Unused ones have no location and are passed over.
        if (at >= 0)
            glUniform1i(at, i);
    }
    const GLint depth = glGetUniformLocation(program, "s_fragmentDepth");
    if (depth >= 0)
        glUniform1i(depth, (GLint)D3D_DEPTH_SAMPLER_UNIT);
    const GLuint block = glGetUniformBlockIndex(program, "GlFragmentRenderState");
    if (block != GL_INVALID_INDEX)
        glUniformBlockBinding(program, block, 0);
    // The constant arrays: element 0 and how many elements the program kept.
    auto array = [&](const char* uniform, GLint* location, uint32_t* size)
    {
        *location = glGetUniformLocation(program, uniform);
        *size = 0;
        // The program does not use this register file; the negative location makes UploadConstants
        // skip it.
        if (*location < 0)
            return;
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(program, 1, &uniform, &index);
        GLint elements = 0;
        // A driver may shorten the array to the highest element the shader uses, so the size is
        // asked for instead of assumed.
        if (index != GL_INVALID_INDEX)
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_SIZE, &elements);
        *size = (uint32_t)std::max(elements, 0);
        // Elements of an array follow one another from element 0's location.
        if (*size > 1)
        {
            char last[32];
            snprintf(last, sizeof(last), "%s[%u]", uniform, *size - 1);
            // Uploads address register r as location + r. With element 0 at location 5 and 10
            // elements, the last has to be at 14. Otherwise the size is cut to 1 and only element
            // 0 is uploaded.
            if (glGetUniformLocation(program, last) != *location + (GLint)*size - 1)
            {
                LogMsg(LOG_ERROR, "Direct3D 9 layer: %s elements are not one after another",
                       uniform);
                *size = 1;
            }
        }
    };
    array("u_vc", &p.vsConst, &p.vsCount);
    array("u_pc", &p.psConst, &p.psCount);
    // Negative for programs without the uniform; Draw tests for that before setting it.
    p.screen = glGetUniformLocation(program, "d3d_screen");
    return &p;
}

bool CD3dDevice::ApplyProgram(uint32_t grFvf, bool pretransformed)
{
    GLuint vertex = 0;
    if (pretransformed)
    {
        // Built at the first pre-transformed draw and kept. While it is 0, each such draw tries
        // again.
        if (!m_ffVertex)
            m_ffVertex = Compile(DDI_GL_VERTEX_SHADER, s_ffVertexText, sizeof(s_ffVertexText));
        vertex = m_ffVertex;
    }
    else
        vertex = VertexShaderFor(m_vs, grFvf);
    // A bound pixel shader takes precedence over the texture stages.
    const GLuint fragment = m_ps ? PixelShaderFor(m_ps) : StageFragmentShader();
    if (!vertex || !fragment)
        return false;
    // Comparing the two shader names avoids a map lookup when consecutive draws use the same pair.
    // A null m_program forces the lookup, which then finds the remembered failure.
    if (!m_program || m_programVertex != vertex || m_programFragment != fragment)
    {
        m_program = ProgramFor(vertex, fragment);
        m_programVertex = vertex;
        m_programFragment = fragment;
        if (!m_program)
            return false;
    }
    // ProgramFor may already have made the program current while linking it, in which case nothing
    // is left to do here.
    if (m_glProgram != m_program->program)
    {
        glUseProgram(m_program->program);
        m_glProgram = m_program->program;
    }
    m_dirty &= ~DIRTY_PROGRAM;
    return true;
}

void CD3dDevice::UploadConstants()
{
    D3dProgram& p = *m_program;
    // Sends the registers stamped later than the program's last upload, joined into runs. With
    // sync at 7 and stamps 3, 9, 9, 5, a single call sends registers 1 and 2. Every program keeps
    // its own sync, because GL stores uniforms per program.
    auto upload = [](uint64_t* sync, uint64_t serial, const uint64_t* serials,
                     const float(*values)[4], GLint location, uint32_t count)
    {
        // Equal serials mean that no register of either kind has changed since this program was
        // last served.
        if (*sync == serial || location < 0)
            return;
        uint32_t r = 0;
        while (r < count)
        {
            if (serials[r] <= *sync)
            {
                ++r;
                continue;
            }
            uint32_t end = r + 1;
            while (end < count && serials[end] > *sync)
                ++end;
            glUniform4fv(location + (GLint)r, (GLsizei)(end - r), values[r]);
            r = end;
        }
        *sync = serial;
    };
    // The count is limited both by the elements the program kept and by the size of the register
    // file, so neither array is overrun.
    upload(&p.vsSync, m_constSerial, m_vsSerial, m_vsConst, p.vsConst,
           std::min(p.vsCount, D3D_MAX_VS_CONSTANTS));
    upload(&p.psSync, m_constSerial, m_psSerial, m_psConst, p.psConst,
           std::min(p.psCount, D3D_MAX_PS_CONSTANTS));
}

// ---- GL state ----------------------------------------------------------------------------------

void CD3dDevice::ApplyStates()
{
    // The complete wanted state is worked out first and compared with the shadow of what GL has.
    // GL is called only for the differences, or for everything when the shadow is not valid.
    GlShadow want = {};
    want.valid = true;
    // GL must not test or write depth when no depth surface is bound, whatever the render states
    // say.
    const bool haveDepth = m_depth != nullptr;
    const bool haveStencil = haveDepth && (m_depth->m_format->format == D3DFMT_D24S8 ||
                                           m_depth->m_format->format == D3DFMT_INTZ);
    want.depthTest = haveDepth && m_rs[D3DRS_ZENABLE];
    want.depthWrite = haveDepth && m_rs[D3DRS_ZWRITEENABLE];
    want.depthFunc = IGlCompare(m_rs[D3DRS_ZFUNC]);
    // Front faces are those seen clockwise on the screen, as in Direct3D. The picture is stored
    // top row first, so GL sees them counter-clockwise in its window, its default front face.
    want.cull = m_rs[D3DRS_CULLMODE] != D3DCULL_NONE;
    // Follows from the front-face rule above: culling clockwise faces removes GL's front faces,
    // and culling counter-clockwise ones removes the back faces.
    want.cullFace = m_rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK;
    want.blend = m_rs[D3DRS_ALPHABLENDENABLE] != 0;
    want.blendSrc = IGlBlend(m_rs[D3DRS_SRCBLEND], true);
    want.blendDst = IGlBlend(m_rs[D3DRS_DESTBLEND], false);
    // Source values 12 and 13 govern both factors, so the destination state is ignored. For 12 the
    // pair becomes GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA.
    if (m_rs[D3DRS_SRCBLEND] == 12 || m_rs[D3DRS_SRCBLEND] == 13)
        want.blendDst = IGlBlend(m_rs[D3DRS_SRCBLEND], false);
    want.blendOp = IGlBlendOp(m_rs[D3DRS_BLENDOP]);
    want.stencil = haveStencil && m_rs[D3DRS_STENCILENABLE];
    want.stencilFunc = IGlCompare(m_rs[D3DRS_STENCILFUNC]);
    want.stencilRef = (GLint)m_rs[D3DRS_STENCILREF];
    want.stencilMask = m_rs[D3DRS_STENCILMASK];
    want.stencilWriteMask = m_rs[D3DRS_STENCILWRITEMASK];
    want.stencilFail = IGlStencilOp(m_rs[D3DRS_STENCILFAIL]);
    want.stencilZFail = IGlStencilOp(m_rs[D3DRS_STENCILZFAIL]);
    want.stencilPass = IGlStencilOp(m_rs[D3DRS_STENCILPASS]);
    want.colorMask = m_rs[D3DRS_COLORWRITEENABLE] & 0xF;
    want.dither = m_rs[D3DRS_DITHERENABLE] != 0;
    float bias, slope;
    // The render states hold the float's bits in an integer. Copying the bytes keeps them, where a
    // cast would convert the number.
    memcpy(&bias, &m_rs[D3DRS_DEPTHBIAS], 4);
    memcpy(&slope, &m_rs[D3DRS_SLOPESCALEDEPTHBIAS], 4);
    // Direct3D gives the bias as a fraction of the depth range and GL in smallest depth steps, so
    // it is scaled by 2^16 or 2^24. On a 24-bit surface a bias of 0.0001 becomes about 1678 units.
    const float resolution =
        haveDepth && m_depth->m_format->format == D3DFMT_D16 ? 65536.0f : 16777216.0f;
    want.polygonOffset = (bias != 0.0f || slope != 0.0f) && haveDepth;
    want.offsetFactor = slope;
    want.offsetUnits = bias * resolution;
    // GL ES has no polygon mode, so wireframe and point fill are reported once and then drawn as
    // solid triangles.
    if (m_rs[D3DRS_FILLMODE] != D3DFILL_SOLID)
        LOG_ONCE(LOG_ERROR, "Direct3D 9 layer: fill mode %u is drawn solid", m_rs[D3DRS_FILLMODE]);

    const GlShadow& have = m_gl;
    // With an invalid shadow the old values mean nothing, so every call below is made.
    const bool all = !have.valid;
    auto toggle = [](GLenum cap, bool on)
    {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    };
    if (all || have.depthTest != want.depthTest)
        toggle(GL_DEPTH_TEST, want.depthTest);
    if (all || have.depthWrite != want.depthWrite)
        glDepthMask(want.depthWrite ? GL_TRUE : GL_FALSE);
    if (all || have.depthFunc != want.depthFunc)
        glDepthFunc(want.depthFunc);
    if (all || have.cull != want.cull)
        toggle(GL_CULL_FACE, want.cull);
    if (all || have.cullFace != want.cullFace)
        glCullFace(want.cullFace);
    if (all || have.blend != want.blend)
        toggle(GL_BLEND, want.blend);
    if (all || have.blendSrc != want.blendSrc || have.blendDst != want.blendDst)
        glBlendFunc(want.blendSrc, want.blendDst);
    if (all || have.blendOp != want.blendOp)
        glBlendEquation(want.blendOp);
    if (all || have.stencil != want.stencil)
        toggle(GL_STENCIL_TEST, want.stencil);
    // GL takes function, reference and mask in one call, so a change in any of them sends all
    // three.
    if (all || have.stencilFunc != want.stencilFunc || have.stencilRef != want.stencilRef ||
        have.stencilMask != want.stencilMask)
        glStencilFunc(want.stencilFunc, want.stencilRef, want.stencilMask);
    if (all || have.stencilWriteMask != want.stencilWriteMask)
        glStencilMask(want.stencilWriteMask);
    if (all || have.stencilFail != want.stencilFail || have.stencilZFail != want.stencilZFail ||
        have.stencilPass != want.stencilPass)
        glStencilOp(want.stencilFail, want.stencilZFail, want.stencilPass);
    if (all || have.colorMask != want.colorMask)
        glColorMask((GLboolean)(want.colorMask & 1), (GLboolean)((want.colorMask >> 1) & 1),
                    (GLboolean)((want.colorMask >> 2) & 1), (GLboolean)((want.colorMask >> 3) & 1));
    if (all || have.dither != want.dither)
        toggle(GL_DITHER, want.dither);
    if (all || have.polygonOffset != want.polygonOffset)
        toggle(GL_POLYGON_OFFSET_FILL, want.polygonOffset);
    if (all || have.offsetFactor != want.offsetFactor || have.offsetUnits != want.offsetUnits)
        glPolygonOffset(want.offsetFactor, want.offsetUnits);
    // The shadow has no scissor field, so the test is switched off only in a full pass. Code that
    // enables it has to disable it again or make the shadow invalid.
    if (all)
        glDisable(GL_SCISSOR_TEST);
    // From here on m_gl is taken for GL's real state. Code that changes one of these settings
    // directly has to update the shadow or clear its valid flag, or later draws will skip calls
    // they need.
    m_gl = want;
    m_dirty &= ~DIRTY_STATES;
}

void CD3dDevice::ApplySamplers()
{
    // Stops as soon as no dirty bit is left, so a change to sampler 0 alone does not visit the
    // others.
    for (uint32_t unit = 0; unit < D3D_MAX_SAMPLERS && m_samplerDirty; ++unit)
    {
        if (!(m_samplerDirty & (1u << unit)))
            continue;
        m_samplerDirty &= ~(1u << unit);
        const uint32_t* s = m_samp[unit];
        const GLuint sampler = m_samplers[unit];
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, (GLint)IGlWrap(s[D3DSAMP_ADDRESSU]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, (GLint)IGlWrap(s[D3DSAMP_ADDRESSV]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, (GLint)IGlWrap(s[D3DSAMP_ADDRESSW]));
        // Anisotropic and the filter values above it count as linear, because GL expresses
        // anisotropy through a separate parameter.
        const bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        const bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        const uint32_t mip = s[D3DSAMP_MIPFILTER];
        // Without a mip filter the plain form stays, and GL then samples the base level only.
        GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mip == D3DTEXF_POINT)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (mip >= D3DTEXF_LINEAR)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, (GLint)minFilter);
        const bool anisotropic = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC ||
                                 s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        // The parameter belongs to an extension, so it is left alone when the adapter reports no
        // anisotropy. Otherwise it is written back to 1 for other filters, so that an earlier
        // setting does not linger.
        if (m_adapter.caps.MaxAnisotropy > 1)
            glSamplerParameterf(sampler, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY_EXT */,
                                anisotropic ? (float)std::max(s[D3DSAMP_MAXANISOTROPY], 1u) : 1.0f);
        // Empties GL's error queue, so an error raised by these calls is not taken for one of a
        // later check.
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
}

void CD3dDevice::ApplyBlock()
{
    GlFragmentRenderState& b = m_blockData;
    const uint32_t factor = m_rs[D3DRS_TEXTUREFACTOR];
    // The colour is packed as alpha, red, green, blue from the top byte down. 0xFF804020 becomes
    // about 0.502, 0.251, 0.125 and 1.
    const float tf[4] = {(float)((factor >> 16) & 0xFF) / 255.0f,
                         (float)((factor >> 8) & 0xFF) / 255.0f, (float)(factor & 0xFF) / 255.0f,
                         (float)(factor >> 24) / 255.0f};
    memcpy(b.textureFactor, tf, sizeof(tf));
    const uint32_t fog = m_rs[D3DRS_FOGCOLOR];
    // All four components stay at -1 while fog is off. No real fog colour is negative, so the two
    // cases cannot be confused.
    for (int i = 0; i < 4; ++i)
        b.fogColor[i] = -1.0f;
    if (m_rs[D3DRS_FOGENABLE])
    {
        b.fogColor[0] = (float)((fog >> 16) & 0xFF) / 255.0f;
        b.fogColor[1] = (float)((fog >> 8) & 0xFF) / 255.0f;
        b.fogColor[2] = (float)(fog & 0xFF) / 255.0f;
        b.fogColor[3] = 1.0f;
    }
    // Biases are packed four to a vector, so unit 5 lands in [1][1]. The states hold float bits
    // and are copied unconverted. Only the first eight units have a place in the block.
    for (uint32_t unit = 0; unit < 8; ++unit)
        memcpy(&b.samplerBiases[unit / 4][unit % 4], &m_samp[unit][D3DSAMP_MIPMAPLODBIAS], 4);
    // Relies on the four matrix states having consecutive numbers, from D3DTSS_BUMPENVMAT00 up.
    for (uint32_t stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
        for (uint32_t i = 0; i < 4; ++i)
            memcpy(&b.bumpEnvMat[stage][i], &m_tss[stage][D3DTSS_BUMPENVMAT00 + i], 4);
    const uint32_t func = m_rs[D3DRS_ALPHAFUNC];
    // A test that always passes is treated as no test. With a real one, a reference of 128 is
    // stored as about 0.502.
    const bool test = m_rs[D3DRS_ALPHATESTENABLE] && func != D3DCMP_ALWAYS;
    b.discardSettings[0] = test ? 1.0f : 0.0f;
    b.discardSettings[1] = test ? (float)m_rs[D3DRS_ALPHAREF] / 255.0f : -1.0f;
    b.discardSettings[2] = 0.0f;
    // Read back as an integer by d3d_alphaFails, which picks its comparison from this field. Small
    // whole numbers survive the trip through float exactly.
    b.discardSettings[3] = (float)func;
    glBindBuffer(GL_UNIFORM_BUFFER, m_block);
    // The whole block is sent again and the buffer's store is replaced, so draws already issued
    // keep the values they were given.
    glBufferData(GL_UNIFORM_BUFFER, sizeof(b), &b, GL_DYNAMIC_DRAW);
    m_dirty &= ~DIRTY_BLOCK;
}

// ---- Draws -------------------------------------------------------------------------------------

uint32_t CD3dDevice::CurrentGrFvf(bool* pretransformed, const char* call, HRESULT* error)
{
    *pretransformed = false;
    *error = D3D_OK;
    // A declaration already carries its translated layout. When the vertex shader is missing the
    // layout is still returned, so callers have to look at error and not at the result.
    if (m_decl)
    {
        if (!m_vs)
            *error = ID3dUnsupported("a vertex declaration without a vertex shader");
        return m_decl->m_grFvf;
    }
    if (!m_fvf)
    {
        *error = ID3dMisuse("%s: no vertex format and no declaration", call);
        return 0;
    }
    // Here the Direct3D format itself is returned, not the translated one. The flag tells Draw
    // which of the two it has, and IPretransformedLayout reads the Direct3D bits.
    if ((m_fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
    {
        *pretransformed = true;
        if (m_vs)
            *error = ID3dMisuse("%s: pre-transformed vertices with a vertex shader", call);
        return m_fvf;
    }
    if (!m_vs)
    {
        *error = ID3dUnsupported("fixed-function vertex processing of untransformed vertices");
        return 0;
    }
    // A zero translation is an error as well, so Draw does not go on with a format that has no
    // layout.
    const uint32_t gr = IGrFvfFromD3d(m_fvf);
    if (!gr)
        *error = ID3dUnsupported("vertex format 0x%x", m_fvf);
    return gr;
}

// The checks shared by the three draw calls, made before any GL work. Each failure is reported
// under the name of the calling method.
HRESULT CD3dDevice::CheckCommonDraw(const char* call)
{
    if (!m_inScene)
        return ID3dMisuse("%s outside BeginScene/EndScene", call);
    if (!m_target)
        return ID3dMisuse("%s without a render target", call);
    for (uint32_t unit = 0; unit < D3D_MAX_SAMPLERS; ++unit)
    {
        const CD3dTextureBase* t = m_textures[unit];
        if (!t)
            continue;
        // One locked level is enough to refuse the draw, even if the shader would not sample that
        // level.
        for (const D3dLevel& l : t->m_levels)
            if (l.locked)
                return ID3dMisuse("%s with the locked texture of sampler %u", call, unit);
        // Reading and writing one texture in the same draw is undefined in GL, so the pair is
        // refused whichever level the target is.
        if (m_target->m_kind == D3D_SURFACE_LEVEL && m_target->m_texture == t)
            return ID3dMisuse("%s sampling the texture it draws into (sampler %u)", call, unit);
        // A bound depth texture may be sampled while both depth test and depth write are off. That
        // allows a pass that reads depth without unbinding the surface.
        if (m_depth && m_depth->m_kind == D3D_SURFACE_LEVEL && m_depth->m_texture == t &&
            (m_rs[D3DRS_ZENABLE] || m_rs[D3DRS_ZWRITEENABLE]))
            return ID3dMisuse("%s sampling the depth texture it tests against (sampler %u)", call,
                              unit);
    }
    // The depth surface may be larger than the target but not smaller. With depth test and write
    // both off the sizes do not matter, while the sample counts below must agree in any case.
    if (m_depth && (m_rs[D3DRS_ZENABLE] || m_rs[D3DRS_ZWRITEENABLE]) &&
        (m_depth->m_width < m_target->m_width || m_depth->m_height < m_target->m_height))
        return ID3dMisuse("%s with a %u x %u depth surface under a %u x %u target", call,
                          m_depth->m_width, m_depth->m_height, m_target->m_width,
                          m_target->m_height);
    if (m_depth && (m_depth->m_multiSample != m_target->m_multiSample))
        return ID3dMisuse("%s with depth and target of different multisampling", call);
    return D3D_OK;
}

HRESULT CD3dDevice::Draw(const char* call, uint32_t type, uint32_t primitives, const uint8_t* base,
                         GLuint buffer, uint32_t stride, int32_t baseVertex, bool indexed,
                         uint32_t startIndex, uint32_t firstVertex)
{
    (void)base;
    // The common end of the three draw calls. They have already checked the primitive type, the
    // buffer ranges and the locks. Draw brings GL up to date in steps, from framebuffer and states
    // through program, textures and constants to the attributes, and then issues the call.
    bool pretransformed = false;
    HRESULT error;
    const uint32_t layout = CurrentGrFvf(&pretransformed, call, &error);
    if (error != D3D_OK)
        return error;
    // Nothing is drawn for a window whose X server went away (its programs would still be
    // compiled): the loss is ending the program.
    if (Lost() || (m_window && OsX11IsDisplayLost()))
        return D3D_OK;
    // All GL calls below act on the current context, so this precedes the first of them.
    MakeCurrent();
    // Each dirty group is applied only when its bit is set, so a draw with unchanged state goes
    // almost straight to the draw call.
    if (m_dirty & DIRTY_FRAMEBUFFER)
        ApplyFramebuffer();
    if (m_dirty & DIRTY_VIEWPORT)
        ApplyViewport();
    if (m_dirty & DIRTY_STATES)
        ApplyStates();
    // Has to come before the constants, which are uploaded into m_program. A program that cannot
    // be built is logged once, and the draw still reports success to the caller.
    if (!ApplyProgram(layout, pretransformed))
    {
        LOG_ONCE(LOG_ERROR, "Direct3D 9 layer: %s drew nothing: its shaders do not build", call);
        return D3D_OK;
    }
    for (uint32_t unit = 0; unit < D3D_MAX_SAMPLERS; ++unit)
    {
        CD3dTextureBase* t = m_textures[unit];
        // Runs before m_name is read and before the texture is compared with the bound one.
        if (t)
            t->Flush();
        // An empty unit gets m_white, so a shader that samples it still finds a 2D texture bound
        // there.
        const GLuint name = t ? t->m_name : m_white;
        const GLenum target = t ? t->Target() : GL_TEXTURE_2D;
        if (m_boundTextures[unit] == name && m_boundTargets[unit] == target)
            continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        // A unit has a separate binding for each target, so changing from a cube map to a 2D
        // texture would leave the cube map bound as well. The old target is cleared first.
        if (m_boundTextures[unit] && m_boundTargets[unit] != target)
            glBindTexture(m_boundTargets[unit], 0);
        glBindTexture(target, name);
        m_boundTextures[unit] = name;
        m_boundTargets[unit] = target;
    }
    if (m_samplerDirty)
        ApplySamplers();
    if (m_dirty & DIRTY_BLOCK)
        ApplyBlock();
    UploadConstants();
    // Set on each pre-transformed draw, because the viewport may have moved without the program
    // changing. A width of 640 gives a scale of 0.003125.
    if (pretransformed && m_program->screen >= 0)
        glUniform4f(m_program->screen, (float)m_viewport.X, (float)m_viewport.Y,
                    2.0f / (float)m_viewport.Width, 2.0f / (float)m_viewport.Height);

    // Vertex attributes, pointed again when the buffer, the start or the layout changed.
    const uintptr_t start =
        (uintptr_t)((intptr_t)m_stream.offset + (intptr_t)baseVertex * (intptr_t)stride);
    // The base vertex is part of the start address: offset 64, base 10 and stride 32 give 384. A
    // different base therefore points the attributes again, while repeated draws with the same
    // base skip this block. Data from the UP buffer is pointed anew each time.
    if (m_attribBuffer != buffer || m_attribBase != start || m_attribLayout != layout ||
        m_attribStride != stride || m_attribPretransformed != pretransformed ||
        buffer == m_upBuffer)
    {
        // glVertexAttribPointer records the buffer bound at that moment, so the binding has to
        // come before the pointers.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        unsigned count = 0;
        if (pretransformed)
        {
            uint32_t diffuse, texcoord, size;
            IPretransformedLayout(layout, &diffuse, &texcoord, &size);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, (GLsizei)stride, (const void*)start);
            if (diffuse)
            {
                glEnableVertexAttribArray(1);
                glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizei)stride,
                                      (const void*)(start + diffuse));
            }
            else
            {
                // With the array off, GL feeds the attribute's constant value, so vertices without
                // a colour are drawn white.
                glDisableVertexAttribArray(1);
                glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
            }
            if (texcoord)
            {
                glEnableVertexAttribArray(2);
                glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, (GLsizei)stride,
                                      (const void*)(start + texcoord));
            }
            else
                glDisableVertexAttribArray(2);
            // Counts locations 0 to 2 even when colour or coordinates are off, since the branches
            // above have already dealt with each of them.
            count = 3;
        }
        else
        {
            CD3dAttribSink sink(stride);
            IGlFvfSet(&sink, (GrFvf)layout, start);
            count = sink.m_count;
        }
        // Locations that the last layout used beyond this one are switched off. Left on, GL would
        // keep fetching through their old pointers.
        for (unsigned i = count; i < m_attribCount; ++i)
            glDisableVertexAttribArray(i);
        m_attribCount = count;
        m_attribBuffer = buffer;
        m_attribBase = start;
        m_attribLayout = layout;
        m_attribStride = stride;
        m_attribPretransformed = pretransformed;
    }
    // Also the number of indices when the draw is indexed.
    const uint32_t vertices = IVertexCount(type, primitives);
    if (indexed)
    {
        const bool wide = m_indices->m_fvfOrFormat == D3DFMT_INDEX32;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->m_name);
        // The last argument is a byte offset into the bound index buffer: start index 6 is byte 12
        // with 16-bit indices and byte 24 with 32-bit ones.
        glDrawElements(IGlMode(type), (GLsizei)vertices, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       (const void*)(uintptr_t)(startIndex * (wide ? 4 : 2)));
    }
    else
        glDrawArrays(IGlMode(type), (GLint)firstVertex, (GLsizei)vertices);
    return D3D_OK;
}

HRESULT CD3dDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount)
{
    D3D_LIVE("DrawPrimitive");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_DRAW, &failure))
        return failure;
    HRESULT error = CheckCommonDraw("DrawPrimitive");
    if (error != D3D_OK)
        return error;
    const uint32_t vertices = IVertexCount(type, primitiveCount);
    // Both tests are needed: an unknown type gives no vertices, while a strip of no primitives
    // still counts one or two.
    if (!vertices || !primitiveCount)
        return ID3dMisuse("DrawPrimitive: type %u, %u primitives", type, primitiveCount);
    CD3dBuffer* stream = m_stream.buffer;
    if (!stream || !m_stream.stride)
        return ID3dMisuse("DrawPrimitive without a vertex stream");
    if (stream->m_locked)
        return ID3dMisuse("DrawPrimitive from a locked vertex buffer");
    // The end is computed in 64 bits so that large arguments cannot wrap. Start 10 with 6 vertices
    // of 32 bytes needs 512 bytes from the stream offset.
    if (m_stream.offset + ((uint64_t)startVertex + vertices) * m_stream.stride > stream->m_length)
        return ID3dMisuse("DrawPrimitive: vertices %u to %u beyond the %u-byte buffer", startVertex,
                          startVertex + vertices, stream->m_length);
    ID3dNoteDrawVertices(vertices);
    // The start vertex goes to glDrawArrays and the base stays 0, so successive draws from one
    // buffer keep the same attribute pointers.
    return Draw("DrawPrimitive", type, primitiveCount, nullptr, stream->m_name, m_stream.stride, 0,
                false, 0, startVertex);
}

// Checks the index range against the index buffer, then reads the indices themselves to verify the
// caller's vertex range and the vertex buffer. That scan is linear in the number of indices and
// runs on every call.
HRESULT CD3dDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t startIndex,
                                         uint32_t primitiveCount)
{
    D3D_LIVE("DrawIndexedPrimitive");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_DRAW, &failure))
        return failure;
    HRESULT error = CheckCommonDraw("DrawIndexedPrimitive");
    if (error != D3D_OK)
        return error;
    // The type's vertex count is the number of indices to fetch. vertexCount is something else:
    // the size of the range the caller says those indices stay within.
    const uint32_t indexCount = IVertexCount(type, primitiveCount);
    if (!indexCount || !primitiveCount || !vertexCount)
        return ID3dMisuse("DrawIndexedPrimitive: type %u, %u primitives over %u vertices", type,
                          primitiveCount, vertexCount);
    CD3dBuffer* stream = m_stream.buffer;
    if (!stream || !m_stream.stride)
        return ID3dMisuse("DrawIndexedPrimitive without a vertex stream");
    if (!m_indices)
        return ID3dMisuse("DrawIndexedPrimitive without indices");
    if (stream->m_locked || m_indices->m_locked)
        return ID3dMisuse("DrawIndexedPrimitive from a locked buffer");
    const uint32_t indexBytes = m_indices->m_fvfOrFormat == D3DFMT_INDEX32 ? 4 : 2;
    if (((uint64_t)startIndex + indexCount) * indexBytes > m_indices->m_length)
        return ID3dMisuse("DrawIndexedPrimitive: indices %u to %u beyond the %u-byte buffer",
                          startIndex, startIndex + indexCount, m_indices->m_length);
    // Every index within the range the call names, and every vertex it reaches inside the stream.
    uint32_t lowest = 0xFFFFFFFF, highest = 0;
    // Read from the buffer's copy in m_bits, so nothing has to be fetched back from GL.
    const uint8_t* at = m_indices->m_bits.data() + (size_t)startIndex * indexBytes;
    if (indexBytes == 2)
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            uint16_t v;
            // Copying bytes avoids any demand on the alignment of the index data.
            memcpy(&v, at + 2 * i, 2);
            lowest = std::min<uint32_t>(lowest, v);
            highest = std::max<uint32_t>(highest, v);
        }
    else
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            uint32_t v;
            memcpy(&v, at + 4 * i, 4);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    // The range is minIndex up to, but not including, minIndex + vertexCount, added in 64 bits.
    // With a minimum of 4 and 8 vertices, indices 4 to 11 pass.
    if (lowest < minIndex || (uint64_t)highest >= (uint64_t)minIndex + vertexCount)
        return ID3dMisuse("DrawIndexedPrimitive: indices %u to %u outside %u to %u", lowest,
                          highest, minIndex, minIndex + vertexCount - 1);
    // Signed 64-bit arithmetic, because the base vertex may be negative. Base 100, indices 0 to 3
    // and stride 32 from offset 0 cover bytes 3200 up to 3328.
    const int64_t first =
        (int64_t)m_stream.offset + ((int64_t)baseVertex + lowest) * m_stream.stride;
    const int64_t end =
        (int64_t)m_stream.offset + ((int64_t)baseVertex + highest + 1) * m_stream.stride;
    // The last test concerns the start address that Draw computes without the lowest index. With
    // offset 0, base -2 and lowest index 2 the first vertex is at byte 0, yet the start would be
    // negative, so the call is refused.
    if (first < 0 || end > (int64_t)stream->m_length ||
        (int64_t)m_stream.offset + (int64_t)baseVertex * m_stream.stride < 0)
        return ID3dMisuse("DrawIndexedPrimitive: vertices beyond the %u-byte buffer",
                          stream->m_length);
    ID3dNoteDrawVertices(vertexCount);
    return Draw("DrawIndexedPrimitive", type, primitiveCount, nullptr, stream->m_name,
                m_stream.stride, baseVertex, true, startIndex, 0);
}

HRESULT CD3dDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride)
{
    D3D_LIVE("DrawPrimitiveUP");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_DRAW, &failure))
        return failure;
    HRESULT error = CheckCommonDraw("DrawPrimitiveUP");
    if (error != D3D_OK)
        return error;
    const uint32_t count = IVertexCount(type, primitiveCount);
    if (!count || !primitiveCount || !vertices || !stride || stride > 255)
        return ID3dMisuse("DrawPrimitiveUP: type %u, %u primitives, stride %u", type,
                          primitiveCount, stride);
    // The stream is unbound afterwards, as the interface does.
    Bind(&m_stream.buffer, nullptr);
    // Bind comes first, so that the stream lets go of its buffer through the counted path before
    // offset and stride are cleared. The stream is reset even when the device turns out to be
    // lost.
    m_stream = Stream();
    // Draw makes the same test, but the upload below touches GL before Draw is reached.
    if (Lost())
        return D3D_OK;
    MakeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
    // The vertices are copied during the call, so the caller may reuse its memory on return. The
    // upload also comes before Draw, which only points attributes at m_upBuffer.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)count * stride, vertices, GL_STREAM_DRAW);
    return Draw("DrawPrimitiveUP", type, primitiveCount, nullptr, m_upBuffer, stride, 0, false, 0,
                0);
}
