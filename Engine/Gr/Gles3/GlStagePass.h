// A compiled stage-shader pass (Engine/Gr/Ddi/DdiPass.h) made current on OpenGL ES: the sampler
// block of each stage on its sampler object, the fog colour, the fragment shader built from the
// pass's texture-stage blocks (through the shader cache) and the render-state block. Texture-stage
// blocks are not state on this back end: they are the fragment shader. Render thread.
#pragma once

#include "Engine/Gr/Ddi/DdiPass.h"
#include "Engine/Gr/Gles3/GlShaderCache.h"
#include "Engine/Gr/Gles3/GlState.h"

struct GlPassApplied
{
    uint32_t fragmentShader;   // without the depth comparison
    uint32_t layerMask;        // stages sampling a layer marked in the shader's layer mask
    uint32_t projectedMask;    // stages whose coordinates are divided by w
    DdiTssRequest request;     // what the fragment shader was made from (its words the pass's)
};

GlPassApplied GlStagePassApply(CGlState* state, CGlShaderCache* cache, const DdiPassView& pass,
                               uint32_t shaderLayerMask, bool fogEnabled, uint32_t fogColorArgb);
