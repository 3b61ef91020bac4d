/*
 * Translates material stage records into packed state blocks, each a bit mask followed by one
 * value per set bit in rising state order. Both builders fill a scratch table with the absent
 * marker, write the states they decide on, then append only those that differ from the defaults. A
 * refusal returns 0 before the first append, so the caller's array is unchanged. The builders meet
 * through alphaRef: the stage builder may write it, and the render-state builder uses it to pick
 * the alpha-test threshold.
 */
#include "Engine/Gr/Ddi/DdiStage.h"

#include "Engine/Gr/Ddi/DdiState.h"

#include "Base/Rtl/Err.h"

#include <cstring>

namespace
{

constexpr uint32_t GR_TEXOP_BUMP = 23;
constexpr uint32_t GR_TEXOP_SELECT_ALPHA2 = 16; // alpha op: select argument 2, no arguments

// Candidate values of one block, by state index; NODEF where absent.
struct IBlock
{
    uint32_t value[32];
    IBlock() { memset(value, 0xFF, sizeof(value)); }
};

// Appends mask and values, dropping values equal to their default.
template <typename DefaultFn>
void IAppendBlock(const IBlock& block, TArray<uint32_t>* data, DefaultFn defaultOf)
{
    uint32_t mask = 0;
    // A state missing from the mask means "use the default", so a value equal to its default costs
    // no space. A block with nothing to say still takes one word, a mask of 0.
    for (unsigned s = 0; s < 32; ++s)
        if (block.value[s] != DDI_NODEF && block.value[s] != defaultOf(s))
            mask |= 1u << s;
    data->Add(mask);
    for (unsigned s = 0; s < 32; ++s)
        if (mask & (1u << s))
            data->Add(block.value[s]);
}

// The bits are tried in a fixed order, so with several set the texture wins over diffuse and
// diffuse over the factor. With none set the argument is the result of the previous stage.
uint32_t IArg1(uint32_t flags, uint32_t texBit, uint32_t diffuseBit, uint32_t factorBit)
{
    if (flags & texBit)
        return D3DTA_TEXTURE;
    if (flags & diffuseBit)
        return D3DTA_DIFFUSE;
    if (flags & factorBit)
        return D3DTA_TFACTOR;
    return D3DTA_CURRENT;
}

uint32_t IArg2(uint32_t flags, uint32_t diffuseBit, uint32_t factorBit)
{
    if (flags & diffuseBit)
        return D3DTA_DIFFUSE;
    if (flags & factorBit)
        return D3DTA_TFACTOR;
    return D3DTA_CURRENT;
}

uint32_t IMetric12(const DdiStageTarget& target)
{
    uint32_t value = 0;
    // A missing callback table, a missing entry and a failed call all end as 0, so callers need no
    // error path.
    if (target.callbacks && target.callbacks->deviceGetMetric &&
        !target.callbacks->deviceGetMetric(target.deviceIndex, 12, &value))
        value = 0;
    return value;
}

} // namespace

// *alphaRef is written only when the alpha operation comes from the table; with
// GR_TEXOP_SELECT_ALPHA2 it keeps the caller's value, so it must be initialised before the call.
int IDdiShaderStageBuildStage(const DdiStageTarget& target, unsigned stage, const DdiStageDef& def,
                              TArray<uint32_t>* data, int* alphaRef)
{
    const bool bump = def.colorOp == GR_TEXOP_BUMP || def.alphaOp == GR_TEXOP_BUMP;
    if (target.dx9 && bump && (target.compatFlags & 0x400))
        return 0;
    // The unsigned cast turns a negative operation into a huge one, so a single comparison guards
    // both ends of the table index.
    if ((uint32_t)def.colorOp >= DDI_GR_TEXOPS || (uint32_t)def.alphaOp >= DDI_GR_TEXOPS)
        return 0;
    const DdiTexOp& colorOp = g_ddiTexOps[def.colorOp];
    if (colorOp.d3dOp == D3DTOP_DISABLE)
        return 0;

    IBlock tss;
    const uint32_t flags = def.args;
    uint32_t arg1 = IArg1(flags, 0x1, 0x10, 0x4);
    uint32_t arg2 = IArg2(flags, 0x400, 0x100);
    // Stage 0 has no earlier stage whose result CURRENT could name, so its first colour argument
    // must be a real source.
    ASSERT_TEXT(stage || arg1 != D3DTA_CURRENT, "stage");
    // The record's complement bit and the table's cancel each other: the argument is inverted when
    // exactly one of them is set.
    if (((flags & 0x40) != 0) != (colorOp.complement != 0))
        arg1 |= D3DTA_COMPLEMENT;
    if (flags & 0x1000)
        arg2 |= D3DTA_COMPLEMENT;
    tss.value[D3DTSS_COLOROP] = colorOp.d3dOp;
    // The swap comes after the complement bits are merged in, so an inversion travels with its
    // argument. For args 0x441 with neither complement nor swap in the table, argument 1 is the
    // inverted texture and argument 2 is diffuse.
    tss.value[D3DTSS_COLORARG1] = colorOp.swap ? arg2 : arg1;
    tss.value[D3DTSS_COLORARG2] = colorOp.swap ? arg1 : arg2;

    if (def.alphaOp == GR_TEXOP_SELECT_ALPHA2)
        tss.value[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG2;
    else
    {
        const DdiTexOp& alphaOp = g_ddiTexOps[def.alphaOp];
        // This refusal comes after colour values were stored, but they are still in the local
        // block, so nothing has reached data.
        if (alphaOp.d3dOp == D3DTOP_DISABLE)
            return 0;
        uint32_t a1 = IArg1(flags, 0x2, 0x20, 0x8);
        uint32_t a2 = IArg2(flags, 0x800, 0x200);
        if (((flags & 0x80) != 0) != (alphaOp.complement != 0))
            a1 |= D3DTA_COMPLEMENT;
        if (flags & 0x2000)
            a2 |= D3DTA_COMPLEMENT;
        tss.value[D3DTSS_ALPHAOP] = alphaOp.d3dOp;
        tss.value[D3DTSS_ALPHAARG1] = alphaOp.swap ? a2 : a1;
        tss.value[D3DTSS_ALPHAARG2] = alphaOp.swap ? a1 : a2;
        *alphaRef = (def.texFlags & 0x40000) ? 1 : 0;
    }

    IBlock sampler;
    sampler.value[D3DSAMP_MAGFILTER] = D3DTEXF_LINEAR;
    const uint32_t metric12 = IMetric12(target);
    // Either the texture or metric 12 can ask for anisotropy. A bump stage never gets it, and on
    // Direct3D 9 the adapter must also report 0x2.
    const bool anisotropic = ((def.texFlags & 0x2000) || metric12 == 1) && !bump &&
                             (!target.dx9 || (target.adapterCaps & 0x2));
    if (anisotropic)
    {
        sampler.value[D3DSAMP_MINFILTER] = D3DTEXF_ANISOTROPIC;
        uint32_t level = 4;
        // The highest reported level wins: caps 0x6 give 8, caps 0xA give 16, and caps 0x2 alone
        // stay at 4.
        if (target.dx9)
            level = (target.adapterCaps & 0x8) ? 16 : (target.adapterCaps & 0x4) ? 8 : 4;
        sampler.value[D3DSAMP_MAXANISOTROPY] = level;
    }
    else
        sampler.value[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;

    uint32_t mip = D3DTEXF_POINT;
    // Flag 0x10000 keeps point mip selection even when the context, the texture or metric 12 asks
    // for blending between levels.
    if (target.trilinear || (def.texFlags & 0x20000) || metric12 == 1)
        mip = (def.texFlags & 0x10000) ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    sampler.value[D3DSAMP_MIPFILTER] = mip;

    if (def.texFlags & 0x8000)
    {
        const float bias = -0.5f;
        // State values are 32-bit words, so the float goes in as its bit pattern, here 0xBF000000;
        // a plain conversion would lose the fraction. A negative bias favours more detailed mip
        // levels, and 0x8000 wins if 0x4000 is set too.
        memcpy(&sampler.value[D3DSAMP_MIPMAPLODBIAS], &bias, 4);
    }
    else if (def.texFlags & 0x4000)
    {
        const float bias = 0.5f;
        memcpy(&sampler.value[D3DSAMP_MIPMAPLODBIAS], &bias, 4);
    }

    // Without a texture layer the addressing and projection states stay absent and therefore fall
    // back to their defaults.
    if (def.texLayer != -1)
    {
        if (def.texFlags & 0x1000)
        {
            ASSERT_TEXT(def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D,
                        "stageDef.texFlags & DDI_TEXFLAG_PROCEDURAL_3D");
            ASSERT_TEXT(def.texArray < 0, "stageDef.texArray < 0");
            tss.value[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_PROJECTED;
        }
        if (def.texFlags & 0x80)
            sampler.value[D3DSAMP_ADDRESSU] = D3DTADDRESS_CLAMP;
        if (def.texFlags & 0x100)
            sampler.value[D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
    }

    // The default lookup asserts on a state that has none, so its existence is tested first. Such
    // a state compares against NODEF and is stored whenever it was given a value.
    IAppendBlock(tss, data, [&](unsigned s) {
        return IDxShaderHasDefaultStageState(stage, s) ? IDxShaderDefaultStageState(stage, s) : DDI_NODEF;
    });
    IAppendBlock(sampler, data, [](unsigned s) { return g_ddiDefaultSamplerState[s]; });
    return 1;
}

int IDdiShaderStageBuildRenderStates(const DdiStageDef& last, uint32_t materialFlags,
                                     TArray<uint32_t>* data, int alphaRef)
{
    if (last.pixelProgram != -1 || last.vertexProgram != -1 || (uint32_t)last.colorOp >= DDI_GR_TEXOPS)
        return 0;
    uint32_t rs[DDI_RS_COUNT];
    memset(rs, 0xFF, sizeof(rs));

    // In the last record colorOp selects the frame-buffer blend, not a texture operation. Value 0
    // leaves blending and alpha test at their defaults.
    const uint32_t b = last.colorOp;
    if (b != 0)
    {
        const DdiBufferOp& op = g_ddiBufferOps[b];
        rs[D3DRS_ALPHABLENDENABLE] = 1;
        rs[D3DRS_SRCBLEND] = op.srcBlend;
        rs[D3DRS_DESTBLEND] = op.destBlend;
        if (op.alphaTest != DDI_ALPHA_TEST_NONE)
        {
            rs[D3DRS_ALPHATESTENABLE] = 1;
            if (b == 5)
            {
                // Alpha is never below 0, so this test passes every pixel.
                rs[D3DRS_ALPHAFUNC] = D3DCMP_GREATEREQUAL;
                rs[D3DRS_ALPHAREF] = 0;
            }
            else
            {
                // The threshold r is 192 with a high reference, otherwise 128 for blends 1 and 2
                // and 1 for the rest. Blends 2 and 8 mirror it: blend 2 without alphaRef passes
                // alpha up to 255 - 128 = 127, where blend 1 passes 128 and above.
                const uint32_t r = alphaRef ? 192 : (b == 1 || b == 2) ? 128 : 1;
                if (b == 2 || b == 8)
                {
                    rs[D3DRS_ALPHAFUNC] = D3DCMP_LESSEQUAL;
                    rs[D3DRS_ALPHAREF] = 255 - r;
                }
                else
                {
                    rs[D3DRS_ALPHAFUNC] = D3DCMP_GREATEREQUAL;
                    rs[D3DRS_ALPHAREF] = r;
                }
            }
        }
    }
    rs[D3DRS_CULLMODE] = (materialFlags & 0x4) ? D3DCULL_CCW : (materialFlags & 0x8) ? D3DCULL_CW : D3DCULL_NONE;
    // The first matching flag decides. The 0x2000000 case changes the comparison and leaves the
    // pass operation at its default.
    if (materialFlags & 0x800000)
        rs[D3DRS_STENCILPASS] = D3DSTENCILOP_INCRSAT;
    else if (materialFlags & 0x1000000)
        rs[D3DRS_STENCILPASS] = D3DSTENCILOP_DECRSAT;
    else if (materialFlags & 0x2000000)
        rs[D3DRS_STENCILFUNC] = D3DCMP_LESS;
    else
        rs[D3DRS_STENCILPASS] = D3DSTENCILOP_REPLACE;
    if (last.texFlags & 0x400000)
        rs[D3DRS_FILLMODE] = D3DFILL_WIREFRAME;

    // Each zero is a complete one-word block, so the render-state block begins two words further
    // on.
    data->Add(0);
    data->Add(0);
    uint32_t mask[2] = {0, 0};
    // Render states need two mask words: D3DRS_STENCILPASS is 55, which lands in word 1, bit 23.
    for (unsigned s = 0; s < DDI_RS_COUNT; ++s)
        if (rs[s] != DDI_NODEF && rs[s] != g_ddiDefaultRenderState[s])
            mask[s >> 5] |= 1u << (s & 31);
    data->Add(mask[0]);
    data->Add(mask[1]);
    for (unsigned s = 0; s < DDI_RS_COUNT; ++s)
        if (mask[s >> 5] & (1u << (s & 31)))
            data->Add(rs[s]);
    return 1;
}
