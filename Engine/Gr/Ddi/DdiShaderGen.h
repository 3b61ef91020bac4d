// The vertex shader generator: a complete vs_1_1 program (Direct3D 9 token stream) for the
// engine's fixed lighting and texturing model: object-to-clip transform (optionally skinned with a
// bone palette from c53), per-vertex lighting from up to seven directional and seven point lights
// into one or two colour outputs, haze into oFog, and up to seven generated texture-coordinate
// sets. With the program comes its constant map: pairs {engine constant id, first register |
// register count << 16} in the order of first use (DdiConst.h names the ids).
//
// Both back ends run this one generator: the Direct3D 9 back end describes the layout with its
// FVF code, the OpenGL ES back end with the GrFvf; equal layouts give identical programs. A pure
// function of its request; any thread. A request the program cannot hold (more engine constants
// than registers below the bone palette, literals reaching the palette, more temporaries than
// exist) is refused with a log line; a vector/space combination without a recipe is logged and
// generates 0.0.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrFvf.h"

enum : uint32_t
{
    DDI_VS_DIFFUSE = 0x100,
    DDI_VS_DUAL_LIGHTING = 0x200,
    DDI_VS_NORMAL_DOT_EYE = 0x400,
    DDI_VS_WRAPPED = 0x800,
    DDI_VS_HALVE = 0x1000,
};
constexpr unsigned DDI_VS_MAX_TEXGEN = 7;
constexpr uint32_t DDI_TEXGEN_UNUSED = 0xFFFFFFFF;
constexpr unsigned DDI_VS_BONE_REGISTER = 53; // the palette's first register

// The layout tests of the generator, from either description.
struct DdiVsLayout
{
    bool skinned, normal, tangent, binormal, frame, color;
    unsigned texSets;
};
DdiVsLayout DdiVsLayoutFromD3dFvf(uint32_t fvf);
DdiVsLayout DdiVsLayoutFromGrFvf(GrFvf fvf);

// Fills tokens (emptied first) and appends the map pairs to constMap; 0 when refused.
int DdiShaderGenVertexShader(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t flags,
                             const DdiVsLayout& layout, unsigned texGenCount, const uint32_t* texGen,
                             unsigned boneCount);

inline int Dx9ShaderGenVertexShader(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t flags,
                                    uint32_t fvf, unsigned texGenCount, const uint32_t* texGen,
                                    unsigned boneCount)
{
    return DdiShaderGenVertexShader(tokens, constMap, flags, DdiVsLayoutFromD3dFvf(fvf), texGenCount,
                                    texGen, boneCount);
}
inline int GlShaderGenVertexShader(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t flags,
                                   GrFvf fvf, unsigned texGenCount, const uint32_t* texGen, unsigned boneCount)
{
    return DdiShaderGenVertexShader(tokens, constMap, flags, DdiVsLayoutFromGrFvf(fvf), texGenCount, texGen,
                                    boneCount);
}
