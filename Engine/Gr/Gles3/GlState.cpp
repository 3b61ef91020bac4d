/*
 * Translates Direct3D render and sampler states into GL ES calls or into fields of one uniform
 * block. The Apply methods and SetOneRenderState hand their words to the shared shadow, which
 * calls back into SetRenderState and SetSamplerState because the object registers itself as the
 * shadow's sink. A translation that depends on several states reads the others from the shadow.
 * Changes to the block only raise m_blockChanged, and one upload at the end sends them together.
 * Reset has to run first, since it makes the samplers and the buffer that the translations write
 * to.
 */
#include "Engine/Gr/Gles3/GlState.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t RS_FOGENABLE = 28;
constexpr uint32_t RS_TEXTUREFACTOR = 60;
constexpr uint32_t SAMP_ADDRESSW = 3;
constexpr GLenum GL_MAX_ANISOTROPY = 0x84FE; // GL_TEXTURE_MAX_ANISOTROPY_EXT

GLenum IGlBlend(uint32_t value)
{
    // Direct3D numbers its blend factors from 1, so value 5 reads entry 4, GL_SRC_ALPHA.
    static const GLenum s_blend[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    if (value >= 1 && value <= 11)
        return s_blend[value - 1];
    LogMsg(0, "unsupported DX blend mode 0x%x, using GL_ONE", value);
    return GL_ONE;
}

// Reorders ARGB into the RGBA order of the block: 0x80FF0000 becomes 1, 0, 0 and about 0.502.
void IArgbToFloats(uint32_t argb, float out[4])
{
    out[0] = (float)((argb >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(argb & 0xFF) / 255.0f;
    out[3] = (float)(argb >> 24) / 255.0f;
}

// Tells whether the stored bytes changed. Callers combine the result with |=, so an unchanged
// field cannot clear the flag raised by an earlier one. The comparison is bitwise, so a NaN stored
// twice counts as unchanged.
bool IStore(float* dest, const float* values, unsigned count)
{
    if (!memcmp(dest, values, count * sizeof(float)))
        return false;
    memcpy(dest, values, count * sizeof(float));
    return true;
}

} // namespace

// A state not yet set on the unit reads as its Direct3D default, so the combined min and mip
// translation has a value for both halves from the first call.
uint32_t CGlState::SamplerValue(uint32_t unit, uint32_t state) const
{
    if (unit < DDI_SHADOW_STAGES && (m_shadow.samplerStateSet[unit] & (1u << state)))
        return m_shadow.samplerStateValue[unit][state];
    return IDxShaderDefaultSamplerState(state);
}

DdiResult CGlState::SetRenderState(uint32_t state, uint32_t value)
{
    // The current values of the states translated together; the one being set replaces its own.
    auto current = [&](uint32_t other) { return other == state ? value : GetRenderState(other); };
    switch (state)
    {
    case D3DRS_FILLMODE:
        // Solid, or wireframe, which the draw turns into a line list.
        if (value != 3 && value != 2)
            LogMsg(0, "DRS_FILLMODE 0x%x not supported", value);
        break;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
    {
        const uint32_t func = current(D3DRS_ALPHAFUNC);
        float settings[2] = {0.0f, -1.0f};
        // D3DCMP_ALWAYS rejects nothing, so it leaves the same settings as a disabled test.
        if (current(D3DRS_ALPHATESTENABLE) && func != D3DCMP_ALWAYS)
        {
            if (func != D3DCMP_GREATEREQUAL)
                LogMsg(0, "Alpha function 0x%x not implemented", func);
            settings[0] = 1.0f;
            // The reference is a byte scaled to the range of alpha: 128 becomes about 0.502. The
            // comparison function is not part of the settings, so functions other than
            // greater-or-equal produce the same two numbers.
            settings[1] = (float)current(D3DRS_ALPHAREF) / 255.0f;
        }
        // Only the first two entries are written, because the third belongs to SetDepthCompare.
        m_blockChanged |= IStore(m_block.discardSettings, settings, 2);
        break;
    }
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        // GL takes both factors in one call, so setting either state sends the pair.
        glBlendFunc(IGlBlend(current(D3DRS_SRCBLEND)), IGlBlend(current(D3DRS_DESTBLEND)));
        break;
    case D3DRS_CULLMODE:
        if (value == D3DCULL_NONE)
            glDisable(GL_CULL_FACE);
        else
        {
            // Front faces are the ones seen clockwise (glFrontFace(GL_CW) at reset), as in
            // Direct3D. Both APIs show a clip-space triangle the same way up: Direct3D counts
            // screen rows down from y = +1 and GL counts window rows up to it, so a triangle
            // clockwise on one screen is clockwise on the other. The default mode (cull
            // counter-clockwise) therefore culls GL's back faces and cull-clockwise its front.
            glEnable(GL_CULL_FACE);
            glCullFace(value == D3DCULL_CW ? GL_FRONT : GL_BACK);
        }
        break;
    case D3DRS_ALPHABLENDENABLE:
        if (value)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        break;
    case RS_FOGENABLE:
    case D3DRS_FOGCOLOR:
    {
        // While fog is off, a new fog colour stores -1 again and causes no upload. The colour
        // reaches the block when RS_FOGENABLE is set, read back from the shadow.
        float color[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        if (current(RS_FOGENABLE))
            IArgbToFloats(current(D3DRS_FOGCOLOR), color);
        m_blockChanged |= IStore(m_block.fogColor, color, 4);
        break;
    }
    case D3DRS_STENCILPASS:
    {
        static const GLenum s_ops[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
        GLenum op = GL_KEEP;
        if (value >= 1 && value <= 8)
            op = s_ops[value - 1];
        else
            LogMsg(0, "unsupported DX stencil operation 0x%x, using GL_KEEP", value);
        // Only the operation for a passed test comes from a state; stencil and depth failures keep
        // the stored value.
        glStencilOp(GL_KEEP, GL_KEEP, op);
        break;
    }
    case D3DRS_STENCILFUNC:
    {
        static const GLenum s_funcs[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
        GLenum func = GL_ALWAYS;
        if (value >= 1 && value <= 8)
            func = s_funcs[value - 1];
        else
            LogMsg(0, "unsupported DX comparison function 0x%x, using GL_ALWAYS", value);
        // The reference is fixed at 0 with a full mask, so GL_EQUAL passes only where the stencil
        // is 0.
        glStencilFunc(func, 0, 0xFFFFFFFF);
        break;
    }
    case RS_TEXTUREFACTOR:
    {
        float factor[4];
        IArgbToFloats(value, factor);
        m_blockChanged |= IStore(m_block.textureFactor, factor, 4);
        break;
    }
    default:
        ASSERT_FAIL("No valid case for switch variable 'type'");
    }
    return 0;
}

DdiResult CGlState::SetSamplerState(uint32_t unit, uint32_t state, uint32_t value)
{
    // Unit 8 holds the depth-compare sampler, which material states must not reach.
    if (unit >= GL_SAMPLER_UNITS)
        return 0;
    const GLuint sampler = m_samplers[unit];
    switch (state)
    {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case SAMP_ADDRESSW:
    {
        static const GLenum s_wrap[] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
        GLenum mode = GL_CLAMP_TO_EDGE;
        if (value == 1)
            mode = GL_REPEAT;
        else if (value == 2)
            mode = GL_MIRRORED_REPEAT;
        else if (value != 3)
            // Border and mirror-once have no GL ES form; clamping keeps the sampler valid and in
            // step with its shadow.
            LogMsg(0, "unsupported DX texture address mode 0x%x, using GL_CLAMP_TO_EDGE", value);
        // The three address states are numbered consecutively, so SAMP_ADDRESSW, 3, picks entry 2,
        // GL_TEXTURE_WRAP_R.
        glSamplerParameteri(sampler, s_wrap[state - D3DSAMP_ADDRESSU], (GLint)mode);
        break;
    }
    case D3DSAMP_MAGFILTER:
    {
        GLenum filter = GL_NEAREST;
        if (value == 2 || value == 3)
            filter = GL_LINEAR;
        else if (value != 1)
            LogMsg(0, "unsupported DX texture filter type 0x%x, using GL_NEAREST", value);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, (GLint)filter);
        break;
    }
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER:
    {
        // GL ES folds both filters into one parameter, so a change to either needs the other's
        // current value. Min 2 with mip 1 gives GL_LINEAR_MIPMAP_NEAREST; a mip filter other than
        // 1 or 2 samples without mipmaps.
        const uint32_t minFilter = state == D3DSAMP_MINFILTER ? value : SamplerValue(unit, D3DSAMP_MINFILTER);
        const uint32_t mipFilter = state == D3DSAMP_MIPFILTER ? value : SamplerValue(unit, D3DSAMP_MIPFILTER);
        GLenum filter = GL_NEAREST;
        if (minFilter == 1)
            filter = mipFilter == 1 ? GL_NEAREST_MIPMAP_NEAREST : mipFilter == 2 ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST;
        else if (minFilter == 2 || minFilter == 3)
            filter = mipFilter == 1 ? GL_LINEAR_MIPMAP_NEAREST : mipFilter == 2 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        else
            LogMsg(0, "unsupported DX texture filter type 0x%x, using GL_NEAREST", minFilter);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, (GLint)filter);
        break;
    }
    case D3DSAMP_MIPMAPLODBIAS:
    {
        float bias;
        // The state word carries the bits of a float, so it is copied and not converted. GL ES
        // samplers have no bias parameter, hence the block field: unit 5 lands in
        // samplerBiases[1][1].
        memcpy(&bias, &value, 4);
        m_blockChanged |= IStore(&m_block.samplerBiases[unit / 4][unit % 4], &bias, 1);
        break;
    }
    case D3DSAMP_MAXANISOTROPY:
        // The parameter comes from an extension, so it is left alone when the limit given to Reset
        // is not above 1.
        if (m_maxAnisotropy > 1.0f)
            glSamplerParameterf(sampler, GL_MAX_ANISOTROPY, std::clamp((float)value, 1.0f, m_maxAnisotropy));
        break;
    default:
        ASSERT_FAIL("No valid case for switch variable 'type'");
    }
    return 0;
}

void CGlState::UploadIfChanged()
{
    if (!m_blockChanged)
        return;
    m_blockChanged = false;
    // The whole block is replaced each time. The buffer name stays the same, so the binding to
    // point 0 made in Reset remains valid.
    glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(m_block), &m_block, GL_DYNAMIC_DRAW);
}

void CGlState::Reset(float maxAnisotropy)
{
    // Frees the objects of an earlier Reset before their names are overwritten below.
    Destroy();
    m_maxAnisotropy = maxAnisotropy;
    glFrontFace(GL_CW);
    // Each word covers 32 states: RS_FOGENABLE is bit 28 of word 0, and RS_TEXTUREFACTOR, 60, is
    // bit 28 of word 1.
    m_shadow.renderStateOwned[0] = 1u << RS_FOGENABLE;
    m_shadow.renderStateOwned[1] = (1u << (D3DRS_FOGCOLOR - 32)) | (1u << (RS_TEXTUREFACTOR - 32));
    memset(&m_block, 0, sizeof(m_block));
    for (int i = 0; i < 4; ++i)
    {
        m_block.textureFactor[i] = 1.0f;
        m_block.fogColor[i] = -1.0f;
    }
    m_block.discardSettings[1] = -1.0f;
    glGenBuffers(1, &m_uniformBuffer);
    glGenSamplers(GL_SAMPLER_UNITS, m_samplers);
    // The samplers have to exist and be bound before the defaults are sent, as SetSamplerState
    // writes straight to them.
    for (unsigned unit = 0; unit < GL_SAMPLER_UNITS; ++unit)
        glBindSampler(unit, m_samplers[unit]);
    // Every defaulted state goes out through the translations.
    IDxShaderResetStates(&m_shadow);
    // The owned texture factor holds what the block holds: opaque white.
    m_shadow.renderStateValue[RS_TEXTUREFACTOR] = 0xFFFFFFFF;
    glGenSamplers(1, &m_depthSampler);
    glBindSampler(GL_DEPTH_SAMPLER_UNIT, m_depthSampler);
    glSamplerParameteri(m_depthSampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(m_depthSampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // The new buffer has no storage yet, so the upload is forced even if no default altered the
    // block.
    m_blockChanged = true;
    UploadIfChanged();
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_uniformBuffer);
}

void CGlState::Destroy()
{
    // The samplers are made in one call, so the first name stands for all of them. Zeroing the
    // names afterwards makes a second call harmless.
    if (m_samplers[0])
        glDeleteSamplers(GL_SAMPLER_UNITS, m_samplers);
    if (m_depthSampler)
        glDeleteSamplers(1, &m_depthSampler);
    if (m_uniformBuffer)
        glDeleteBuffers(1, &m_uniformBuffer);
    memset(m_samplers, 0, sizeof(m_samplers));
    m_depthSampler = m_uniformBuffer = 0;
}

void CGlState::ApplyRenderStates(unsigned count, const uint32_t* block)
{
    IDxShaderApplyRenderStates(&m_shadow, count, block);
    UploadIfChanged();
}

void CGlState::ApplySamplerStates(uint32_t unit, unsigned count, const uint32_t* block)
{
    IDxShaderApplySamplerStates(&m_shadow, unit, count, block);
    UploadIfChanged();
}

void CGlState::SetOneRenderState(uint32_t state, uint32_t value)
{
    IDxShaderSetRenderState(&m_shadow, state, value);
    UploadIfChanged();
}

void CGlState::SetDepthCompare(bool on)
{
    const float value = on ? 1.0f : 0.0f;
    m_blockChanged |= IStore(&m_block.discardSettings[2], &value, 1);
    UploadIfChanged();
}

// Does not upload, so several matrices can be set for the price of one upload. An entry of 1.5 is
// stored as 1.
void CGlState::SetBumpMatrix(unsigned coord, const float* matrix)
{
    ASSERT(coord < 8);
    float values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = std::clamp(matrix[i], -1.0f, 1.0f);
    m_blockChanged |= IStore(m_block.bumpEnvMat[coord], values, 4);
}
