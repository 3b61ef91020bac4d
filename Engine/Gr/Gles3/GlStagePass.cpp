/*
 * Walks a pass's packed words once, sending each sampler block to the state object and stepping
 * over the texture-stage blocks. The fragment shader request then takes those same words, from the
 * start of the blocks to where the walk stopped, together with the layer and projection masks. The
 * render-state block lies right behind them, so it can be applied only once the walk has found its
 * start.
 */
#include "Engine/Gr/Gles3/GlStagePass.h"

GlPassApplied GlStagePassApply(CGlState* state, CGlShaderCache* cache, const DdiPassView& pass,
                               uint32_t shaderLayerMask, bool fogEnabled, uint32_t fogColorArgb)
{
    GlPassApplied applied = {};
    const unsigned s = pass.stageCount;
    for (unsigned stage = 0; stage + 1 < s; ++stage)
    {
        const uint32_t layer = pass.layers[stage];
        // A layer of 32 or more has no bit in the mask, and shifting by it would be undefined.
        if (layer != 0xFFFFFFFF && layer < 32 && (shaderLayerMask & (1u << layer)))
            applied.layerMask |= 1u << stage;
        if (pass.texCoordSources[stage] != 0xFFFFFFFF && (pass.texCoordSources[stage] & 0x100))
            applied.projectedMask |= 1u << stage;
    }
    if (fogEnabled && state->GetRenderState(D3DRS_FOGCOLOR) != fogColorArgb)
        state->SetOneRenderState(D3DRS_FOGCOLOR, fogColorArgb);

    // Per stage a texture-stage block, then its sampler block.
    const uint32_t* at = pass.blocks;
    for (unsigned stage = 0; stage < s; ++stage)
    {
        at += DdiStateBlockLength(at, 1);
        const unsigned samplerWords = DdiStateBlockLength(at, 1);
        if (stage < DDI_SHADOW_STAGES)
            state->ApplySamplerStates(stage, samplerWords, at);
        at += samplerWords;
    }
    DdiTssRequest request = {};
    request.layerMask = applied.layerMask;
    request.projectedMask = applied.projectedMask;
    request.lightingInput = pass.lightingInputs;
    request.passFlags = pass.passFlags;
    request.wordCount = (unsigned)(at - pass.blocks);
    request.words = pass.blocks;
    applied.fragmentShader = cache->GetStageFragmentShader(request);
    applied.request = request;
    state->ApplyRenderStates(DdiStateBlockLength(at, 2), at);
    return applied;
}
