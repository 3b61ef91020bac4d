// Direct3D 9 numbers that the render back ends share: render, sampler and texture-stage state
// indices and values, vertex format codes and declaration elements, and the shader token format
// (version, instruction, parameter, declaration and comment tokens) with its instruction table.
//
// Everything here is the published value of Direct3D 9, written from its public documentation,
// so that both back ends (and the tests, which assemble token streams) speak the same numbers
// without any Direct3D header. Plain constants and constexpr helpers; no state.
#pragma once

#include "Base/Rtl/Types.h"

// ---- Render states (D3DRENDERSTATETYPE) --------------------------------------------------------
enum : uint32_t
{
    D3DRS_FILLMODE = 8,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_FOGCOLOR = 34,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_TEXTUREFACTOR = 60,
};

enum : uint32_t
{
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3,
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
    D3DCMP_LESS = 2,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTCOLOR = 9,
};

// ---- Sampler states (D3DSAMPLERSTATETYPE) -------------------------------------------------------
enum : uint32_t
{
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXANISOTROPY = 10,
};

enum : uint32_t
{
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_CLAMP = 3,
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// ---- Texture-stage states (D3DTEXTURESTAGESTATETYPE) -------------------------------------------
enum : uint32_t
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_CONSTANT = 32,
};

// D3DTEXTUREOP
enum : uint32_t
{
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_BUMPENVMAP = 22,
};

// Texture arguments (D3DTA_*).
enum : uint32_t
{
    D3DTA_SELECTMASK = 0x0F,
    D3DTA_DIFFUSE = 0,
    D3DTA_CURRENT = 1,
    D3DTA_TEXTURE = 2,
    D3DTA_TFACTOR = 3,
    D3DTA_SPECULAR = 4,
    D3DTA_TEMP = 5,
    D3DTA_CONSTANT = 6,
    D3DTA_COMPLEMENT = 0x10,
    D3DTA_ALPHAREPLICATE = 0x20,
};

constexpr uint32_t D3DTTFF_PROJECTED = 256;

// ---- Vertex formats ----------------------------------------------------------------------------
enum : uint32_t
{
    D3DFVF_XYZ = 0x002,
    D3DFVF_XYZB1 = 0x006,
    D3DFVF_POSITION_MASK = 0x400E,
    D3DFVF_NORMAL = 0x010,
    D3DFVF_DIFFUSE = 0x040,
    D3DFVF_TEXCOUNT_MASK = 0xF00,
    D3DFVF_TEXCOUNT_SHIFT = 8,
    D3DFVF_LASTBETA_UBYTE4 = 0x1000,
    D3DFVF_LASTBETA_D3DCOLOR = 0x8000,
};

// D3DDECLTYPE, D3DDECLUSAGE and D3DDECLMETHOD.
enum : uint8_t
{
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UNUSED = 17,
    D3DDECLMETHOD_DEFAULT = 0,
};

enum : uint8_t
{
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};

struct D3dVertexElement
{
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};
static_assert(sizeof(D3dVertexElement) == 8);

// ---- Shader tokens -----------------------------------------------------------------------------
constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }
constexpr uint32_t D3DSHADER_VERSION_MAJOR(uint32_t v) { return (v >> 8) & 0xFF; }
constexpr uint32_t D3DSHADER_VERSION_MINOR(uint32_t v) { return v & 0xFF; }
constexpr uint32_t D3DSHADER_TYPE_VERTEX = 0xFFFE;
constexpr uint32_t D3DSHADER_TYPE_PIXEL = 0xFFFF;

// D3DSHADER_INSTRUCTION_OPCODE_TYPE
enum : uint32_t
{
    D3DSIO_NOP = 0, D3DSIO_MOV = 1, D3DSIO_ADD = 2, D3DSIO_SUB = 3, D3DSIO_MAD = 4, D3DSIO_MUL = 5,
    D3DSIO_RCP = 6, D3DSIO_RSQ = 7, D3DSIO_DP3 = 8, D3DSIO_DP4 = 9, D3DSIO_MIN = 10,
    D3DSIO_MAX = 11, D3DSIO_SLT = 12, D3DSIO_SGE = 13, D3DSIO_EXP = 14, D3DSIO_LOG = 15,
    D3DSIO_LIT = 16, D3DSIO_DST = 17, D3DSIO_LRP = 18, D3DSIO_FRC = 19, D3DSIO_M4x4 = 20,
    D3DSIO_M4x3 = 21, D3DSIO_M3x4 = 22, D3DSIO_M3x3 = 23, D3DSIO_M3x2 = 24, D3DSIO_CALL = 25,
    D3DSIO_CALLNZ = 26, D3DSIO_LOOP = 27, D3DSIO_RET = 28, D3DSIO_ENDLOOP = 29,
    D3DSIO_LABEL = 30, D3DSIO_DCL = 31, D3DSIO_POW = 32, D3DSIO_CRS = 33, D3DSIO_SGN = 34,
    D3DSIO_ABS = 35, D3DSIO_NRM = 36, D3DSIO_SINCOS = 37, D3DSIO_REP = 38, D3DSIO_ENDREP = 39,
    D3DSIO_IF = 40, D3DSIO_IFC = 41, D3DSIO_ELSE = 42, D3DSIO_ENDIF = 43, D3DSIO_BREAK = 44,
    D3DSIO_BREAKC = 45, D3DSIO_MOVA = 46, D3DSIO_DEFB = 47, D3DSIO_DEFI = 48,
    D3DSIO_TEXCOORD = 64, D3DSIO_TEXKILL = 65, D3DSIO_TEX = 66, D3DSIO_TEXBEM = 67,
    D3DSIO_TEXBEML = 68, D3DSIO_TEXREG2AR = 69, D3DSIO_TEXREG2GB = 70, D3DSIO_TEXM3x2PAD = 71,
    D3DSIO_TEXM3x2TEX = 72, D3DSIO_TEXM3x3PAD = 73, D3DSIO_TEXM3x3TEX = 74,
    D3DSIO_TEXM3x3SPEC = 76, D3DSIO_TEXM3x3VSPEC = 77, D3DSIO_EXPP = 78, D3DSIO_LOGP = 79,
    D3DSIO_CND = 80, D3DSIO_DEF = 81, D3DSIO_TEXREG2RGB = 82, D3DSIO_TEXDP3TEX = 83,
    D3DSIO_TEXM3x2DEPTH = 84, D3DSIO_TEXDP3 = 85, D3DSIO_TEXM3x3 = 86, D3DSIO_TEXDEPTH = 87,
    D3DSIO_CMP = 88, D3DSIO_BEM = 89, D3DSIO_DP2ADD = 90, D3DSIO_DSX = 91, D3DSIO_DSY = 92,
    D3DSIO_TEXLDD = 93, D3DSIO_SETP = 94, D3DSIO_TEXLDL = 95, D3DSIO_BREAKP = 96,
    D3DSIO_PHASE = 0xFFFD, D3DSIO_COMMENT = 0xFFFE, D3DSIO_END = 0xFFFF,
};

// Instruction token fields.
constexpr uint32_t D3DSI_OPCODE_MASK = 0x0000FFFF;
constexpr uint32_t D3DSI_CONTROL_SHIFT = 16; // comparison of ifc, breakc, setp; texld variants
constexpr uint32_t D3DSI_CONTROL_MASK = 0x00FF0000;
constexpr uint32_t D3DSI_TEXLD_PROJECT = 0x00010000;
constexpr uint32_t D3DSI_TEXLD_BIAS = 0x00020000;
constexpr uint32_t D3DSI_INSTLENGTH_SHIFT = 24; // shader model 2 and above
constexpr uint32_t D3DSI_INSTLENGTH_MASK = 0x0F000000;
constexpr uint32_t D3DSI_COISSUE = 0x40000000;
constexpr uint32_t D3DSI_COMMENTSIZE_SHIFT = 16;
constexpr uint32_t D3DSI_COMMENTSIZE_MASK = 0x7FFF0000;

// Comparisons (D3DSHADER_COMPARISON).
enum : uint32_t
{
    D3DSPC_GT = 1, D3DSPC_EQ = 2, D3DSPC_GE = 3, D3DSPC_LT = 4, D3DSPC_NE = 5, D3DSPC_LE = 6,
};

// Parameter token fields. Every parameter token has bit 31 set.
constexpr uint32_t D3DSP_TOKEN_BIT = 0x80000000;
constexpr uint32_t D3DSP_REGNUM_MASK = 0x000007FF;
constexpr uint32_t D3DSP_REGTYPE_SHIFT = 28;
constexpr uint32_t D3DSP_REGTYPE_MASK = 0x70000000;
constexpr uint32_t D3DSP_REGTYPE_SHIFT2 = 8;
constexpr uint32_t D3DSP_REGTYPE_MASK2 = 0x00001800;
constexpr uint32_t D3DSHADER_ADDRMODE_RELATIVE = 0x00002000;
constexpr uint32_t D3DSP_WRITEMASK_SHIFT = 16;
constexpr uint32_t D3DSP_WRITEMASK_0 = 0x00010000;
constexpr uint32_t D3DSP_WRITEMASK_1 = 0x00020000;
constexpr uint32_t D3DSP_WRITEMASK_2 = 0x00040000;
constexpr uint32_t D3DSP_WRITEMASK_3 = 0x00080000;
constexpr uint32_t D3DSP_WRITEMASK_ALL = 0x000F0000;
constexpr uint32_t D3DSP_DSTMOD_SHIFT = 20;
constexpr uint32_t D3DSP_DSTMOD_MASK = 0x00F00000;
constexpr uint32_t D3DSPDM_SATURATE = 0x00100000;
constexpr uint32_t D3DSPDM_PARTIALPRECISION = 0x00200000;
constexpr uint32_t D3DSP_DSTSHIFT_SHIFT = 24;
constexpr uint32_t D3DSP_DSTSHIFT_MASK = 0x0F000000;
constexpr uint32_t D3DSP_SWIZZLE_SHIFT = 16;
constexpr uint32_t D3DSP_SWIZZLE_MASK = 0x00FF0000;
constexpr uint32_t D3DSP_NOSWIZZLE = 0x00E40000;
constexpr uint32_t D3DSP_SRCMOD_SHIFT = 24;
constexpr uint32_t D3DSP_SRCMOD_MASK = 0x0F000000;

// The replicate swizzles.
constexpr uint32_t D3DSP_REPLICATERED = 0x00000000;
constexpr uint32_t D3DSP_REPLICATEGREEN = 0x00550000;
constexpr uint32_t D3DSP_REPLICATEBLUE = 0x00AA0000;
constexpr uint32_t D3DSP_REPLICATEALPHA = 0x00FF0000;

// D3DSHADER_PARAM_SRCMOD_TYPE
enum : uint32_t
{
    D3DSPSM_NONE = 0, D3DSPSM_NEG = 1, D3DSPSM_BIAS = 2, D3DSPSM_BIASNEG = 3, D3DSPSM_SIGN = 4,
    D3DSPSM_SIGNNEG = 5, D3DSPSM_COMP = 6, D3DSPSM_X2 = 7, D3DSPSM_X2NEG = 8, D3DSPSM_DZ = 9,
    D3DSPSM_DW = 10, D3DSPSM_ABS = 11, D3DSPSM_ABSNEG = 12, D3DSPSM_NOT = 13,
};

// D3DSHADER_PARAM_REGISTER_TYPE
enum : uint32_t
{
    D3DSPR_TEMP = 0, D3DSPR_INPUT = 1, D3DSPR_CONST = 2, D3DSPR_ADDR = 3, D3DSPR_TEXTURE = 3,
    D3DSPR_RASTOUT = 4, D3DSPR_ATTROUT = 5, D3DSPR_TEXCRDOUT = 6, D3DSPR_OUTPUT = 6,
    D3DSPR_CONSTINT = 7, D3DSPR_COLOROUT = 8, D3DSPR_DEPTHOUT = 9, D3DSPR_SAMPLER = 10,
    D3DSPR_CONST2 = 11, D3DSPR_CONST3 = 12, D3DSPR_CONST4 = 13, D3DSPR_CONSTBOOL = 14,
    D3DSPR_LOOP = 15, D3DSPR_TEMPFLOAT16 = 16, D3DSPR_MISCTYPE = 17, D3DSPR_LABEL = 18,
    D3DSPR_PREDICATE = 19,
};

// D3DSHADER_ADDRESSMODE of RASTOUT: oPos, oFog, oPts.
enum : uint32_t
{
    D3DSRO_POSITION = 0, D3DSRO_FOG = 1, D3DSRO_POINT_SIZE = 2,
};

// Declaration tokens: the usage token of a dcl, and the texture type of a sampler dcl.
constexpr uint32_t D3DSP_DCL_USAGE_SHIFT = 0;
constexpr uint32_t D3DSP_DCL_USAGE_MASK = 0x0000001F;
constexpr uint32_t D3DSP_DCL_USAGEINDEX_SHIFT = 16;
constexpr uint32_t D3DSP_DCL_USAGEINDEX_MASK = 0x000F0000;
constexpr uint32_t D3DSP_TEXTURETYPE_SHIFT = 27;
constexpr uint32_t D3DSP_TEXTURETYPE_MASK = 0x78000000;
enum : uint32_t
{
    D3DSTT_UNKNOWN = 0, D3DSTT_1D = 1, D3DSTT_2D = 2, D3DSTT_CUBE = 3, D3DSTT_VOLUME = 4,
};

constexpr uint32_t D3DSHADER_END = 0x0000FFFF;

constexpr uint32_t D3dRegType(uint32_t token)
{
    return ((token & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT) |
           ((token & D3DSP_REGTYPE_MASK2) >> D3DSP_REGTYPE_SHIFT2);
}

// A parameter token of a register (mask or swizzle and modifiers are ORed in by the caller).
constexpr uint32_t D3dReg(uint32_t type, uint32_t number)
{
    return D3DSP_TOKEN_BIT | ((type << D3DSP_REGTYPE_SHIFT) & D3DSP_REGTYPE_MASK) |
           ((type << D3DSP_REGTYPE_SHIFT2) & D3DSP_REGTYPE_MASK2) | (number & D3DSP_REGNUM_MASK);
}

// Swizzle of four components 0-3 (x, y, z, w), in parameter token position.
constexpr uint32_t D3dSwizzle(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    return (x | (y << 2) | (z << 4) | (w << 6)) << D3DSP_SWIZZLE_SHIFT;
}

// One row of the instruction table: the lowest shader version (major << 8 | minor) that uses
// this form, and how many parameter tokens follow the instruction token (destination first).
// Rows of one opcode are ordered from the highest version down, so the first row whose version
// is not above the program's is the one that applies. dcl, def, defi, defb, comments and phase
// have lengths of their own (D3D_PARAMS_OWN).
struct D3dInstruction
{
    uint16_t version;
    uint16_t opcode;
    const char* name;
    uint8_t params;
    uint8_t hasDest;
};
constexpr uint8_t D3D_PARAMS_OWN = 0xFF;

extern const D3dInstruction g_d3dInstructions[];
extern const unsigned g_d3dInstructionCount;

// The row for an opcode in a program of this version (major << 8 | minor), or null.
const D3dInstruction* D3dFindInstruction(uint32_t opcode, uint32_t version);
