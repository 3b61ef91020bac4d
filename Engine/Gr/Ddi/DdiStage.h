// Stage state translation: a material pass, as the graphics core describes it (one record per
// texture stage and a last record for the frame-buffer blend), into state blocks (DdiState.h):
// per stage a texture-stage block then a sampler block, and per pass the terminating stage's two
// empty blocks then the render-state block.
//
// Both back ends use this one translation; the Direct3D 9 form also looks at the adapter's
// capability and compatibility flags (bump mapping refused, anisotropy levels), the OpenGL ES
// form always allows anisotropy 4. Pure functions of their arguments and of device metric 12,
// read through the core's callback; run on the back end's thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Ddi.h"

// The stage records are `DdiStageDef` (Engine/Gr/Ddi.h), as the graphics core hands them over.

// The adapter and device the stages are built for.
struct DdiStageTarget
{
    int dx9;                  // 1 Direct3D 9, 0 OpenGL ES
    uint32_t adapterCaps;     // Direct3D 9: 0x2 anisotropy, 0x4 level 8, 0x8 level 16
    uint32_t compatFlags;     // Direct3D 9: 0x400 no bump environment mapping
    int trilinear;            // the context's trilinear flag
    const DdiCallbacks* callbacks; // device metric 12 (a metric not set counts as 0)
    uint32_t deviceIndex;
};

// Appends stage `stage`'s texture-stage block and sampler block; 0 when the stage has no
// fixed-function form (nothing appended). *alphaRef takes the stage's high-alpha-reference flag.
int IDdiShaderStageBuildStage(const DdiStageTarget& target, unsigned stage, const DdiStageDef& def,
                              TArray<uint32_t>* data, int* alphaRef);
// Appends {0, 0} (the terminating stage's empty blocks) and the pass's render-state block;
// 0 when the last record's trailing words are not -1 (nothing appended).
int IDdiShaderStageBuildRenderStates(const DdiStageDef& last, uint32_t materialFlags,
                                     TArray<uint32_t>* data, int alphaRef);

inline int IDxShaderStageBuildStage(const DdiStageTarget& target, unsigned stage,
                                    const DdiStageDef& def, TArray<uint32_t>* data, int* alphaRef)
{
    return IDdiShaderStageBuildStage(target, stage, def, data, alphaRef);
}
inline int IGlShaderStageBuildStage(const DdiStageTarget& target, unsigned stage,
                                    const DdiStageDef& def, TArray<uint32_t>* data, int* alphaRef)
{
    return IDdiShaderStageBuildStage(target, stage, def, data, alphaRef);
}
inline int IDxShaderStageBuildRenderStates(const DdiStageDef& last, uint32_t materialFlags,
                                           TArray<uint32_t>* data, int alphaRef)
{
    return IDdiShaderStageBuildRenderStates(last, materialFlags, data, alphaRef);
}
inline int IGlShaderStageBuildRenderStates(const DdiStageDef& last, uint32_t materialFlags,
                                           TArray<uint32_t>* data, int alphaRef)
{
    return IDdiShaderStageBuildRenderStates(last, materialFlags, data, alphaRef);
}
