// Render and sampler states of the OpenGL ES back end: the state blocks of material passes
// (Engine/Gr/Ddi/DdiState.h) applied against the shared shadow and translated into GL calls on
// the back end's own sampler objects (units 0-7, and a depth-compare sampler on unit 8), or into
// fields of GlFragmentRenderState, the one std140 uniform block (binding point 0) that every
// fragment shader reads for alpha test, fog colour, texture factor, mip biases, bump matrices and
// the depth-compare switch. Texture-stage states are not translated here (they become fragment
// shaders).
//
// Runs on the thread of the current EGL context. Unsupported values are logged and replaced (an
// address mode GL lacks clamps to the edge); a state outside the tables is an assertion. The
// block is uploaded at most once per application.
//
// Front faces are those seen clockwise on the screen, as in Direct3D, whose screen and GL's
// window show a clip-space triangle the same way round: the default cull mode culls GL_BACK,
// cull-clockwise GL_FRONT.
#pragma once

#include "Engine/Gr/Ddi/DdiState.h"

#include <cstddef>

struct GlFragmentRenderState
{
    float textureFactor[4];
    float fogColor[4]; // -1 when fog is off
    float samplerBiases[2][4];
    float bumpEnvMat[8][4];
    float discardSettings[4]; // alpha test on, reference (-1 off), depth compare on, unused
};
static_assert(sizeof(GlFragmentRenderState) == 208);
static_assert(offsetof(GlFragmentRenderState, fogColor) == 16);
static_assert(offsetof(GlFragmentRenderState, samplerBiases) == 32);
static_assert(offsetof(GlFragmentRenderState, bumpEnvMat) == 64);
static_assert(offsetof(GlFragmentRenderState, discardSettings) == 192);

constexpr unsigned GL_SAMPLER_UNITS = 8;
constexpr unsigned GL_DEPTH_SAMPLER_UNIT = 8;

class CGlState final : public IDdiStateSink
{
public:
    CGlState() { m_shadow.sink = this; }

    // After context creation: GL objects made, every defaulted state sent, the block uploaded.
    void Reset(float maxAnisotropy);
    // Deletes the sampler objects and the uniform buffer.
    void Destroy();

    void ApplyRenderStates(unsigned count, const uint32_t* block);
    void ApplySamplerStates(uint32_t unit, unsigned count, const uint32_t* block);
    void SetOneRenderState(uint32_t state, uint32_t value); // one state through the shadow
    uint32_t GetRenderState(uint32_t state) const { return DdiShaderGetRenderState(&m_shadow, state); }
    // The depth-compare switch of the block (draw batches).
    void SetDepthCompare(bool on);
    // The bump-environment matrix of a texture coordinate (m00, m01, m10, m11), each entry kept
    // within +-1; the block goes up with the next upload.
    void SetBumpMatrix(unsigned coord, const float* matrix);
    // Uploads the block when something changed it.
    void UploadBlock() { UploadIfChanged(); }

    const GlFragmentRenderState& Block() const { return m_block; }
    uint32_t Sampler(unsigned unit) const { return m_samplers[unit]; }
    uint32_t UniformBuffer() const { return m_uniformBuffer; }
    DdiStateShadow* Shadow() { return &m_shadow; }

    // IDdiStateSink: the translations.
    DdiResult SetRenderState(uint32_t state, uint32_t value) override;
    DdiResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    DdiResult SetTextureStageState(uint32_t, uint32_t, uint32_t) override { return 0; }
    DdiResult SetVertexShaderConstants(unsigned, const float*, unsigned) override { return 0; }
    DdiResult SetPixelShaderConstants(unsigned, const float*, unsigned) override { return 0; }

private:
    uint32_t SamplerValue(uint32_t unit, uint32_t state) const;
    void UploadIfChanged();

    DdiStateShadow m_shadow = {};
    GlFragmentRenderState m_block = {};
    bool m_blockChanged = false;
    uint32_t m_uniformBuffer = 0;
    uint32_t m_samplers[GL_SAMPLER_UNITS] = {};
    uint32_t m_depthSampler = 0;
    float m_maxAnisotropy = 1.0f;
};
