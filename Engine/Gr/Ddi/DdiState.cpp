/*
 * Keeps a shadow of the device's render, sampler and texture-stage states so that repeated values
 * are not sent again. A set bit means the shadow's value is in force; a clear bit means the
 * default is, except for owned render states, whose shadow value counts regardless. Applying a
 * block first returns states it lacks to their defaults, then sends the values that are new or
 * changed, and finally adopts the block's mask as the set mask. IDxShaderResetStates puts device
 * and shadow on the common ground these comparisons start from.
 */
#include "Engine/Gr/Ddi/DdiState.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"

#include <cstring>

// The file and line are the caller's, so the assertion points at the failed device call and not at
// this helper.
void IDx9CheckResult(DdiResult result, const char* file, int line)
{
    if (!DdiFailed(result))
        return;
    char text[64];
    StrPrintfAnsi(text, sizeof(text), "!FAILED(result), result = 0x%x", (unsigned)result);
    ErrAssertFail(text, file, line);
}

void IGlCheckResult(uint32_t result, const char* file, int line)
{
    if (!result)
        return;
    char text[64];
    StrPrintfAnsi(text, sizeof(text), "result != GL_NO_ERROR, result = 0x%04x", result);
    ErrAssertFail(text, file, line);
}

uint32_t IDxShaderDefaultRenderState(uint32_t index)
{
    ASSERT(index < SHADER_RS_COUNT);
    const uint32_t result = g_ddiDefaultRenderState[index];
    if (result == DDI_NODEF)
    {
        // The assertion text is fixed, so the log line is what tells which state was asked for.
        LogMsg(LOG_ERROR, "index %u", index);
        ASSERT_FAIL("result != NODEF");
    }
    return result;
}

uint32_t IDxShaderDefaultSamplerState(uint32_t index)
{
    ASSERT(index < SHADER_SAMPLER_STATE_COUNT);
    const uint32_t result = g_ddiDefaultSamplerState[index];
    ASSERT_TEXT(result != DDI_NODEF, "result != NODEF");
    return result;
}

bool IDxShaderHasDefaultStageState(uint32_t stage, uint32_t index)
{
    ASSERT(index < SHADER_TSS_COUNT);
    // The texture-coordinate index counts as having a default whatever the table holds, because
    // that default is the stage number and cannot sit in a row shared by stages. Stage 0 has its
    // own row; all later stages use the second.
    return index == D3DTSS_TEXCOORDINDEX || g_ddiDefaultStageState[stage ? 1 : 0][index] != DDI_NODEF;
}

uint32_t IDxShaderDefaultStageState(uint32_t stage, uint32_t index)
{
    ASSERT(index < SHADER_TSS_COUNT);
    if (index == D3DTSS_TEXCOORDINDEX)
        return stage;
    const uint32_t result = g_ddiDefaultStageState[stage ? 1 : 0][index];
    ASSERT_TEXT(result != DDI_NODEF, "result != NODEF");
    return result;
}

// Gives the size in words of a block, masks included: a single mask of 0x60 has two bits, so the
// block is 1 + 2 = 3 words. An empty block is just its mask words.
unsigned DdiStateBlockLength(const uint32_t* block, unsigned maskWords)
{
    unsigned bits = 0;
    for (unsigned i = 0; i < maskWords; ++i)
        bits += MathBitCount(block[i]);
    return maskWords + bits;
}

unsigned DdiStateBlockFilter(const uint32_t* block, unsigned maskWords, const uint32_t* keep, TArray<uint32_t>* out)
{
    // The reduced masks go out before any value, so the output is itself a valid block.
    for (unsigned i = 0; i < maskWords; ++i)
        out->Add(block[i] & keep[i]);
    const uint32_t* value = block + maskWords;
    unsigned dropped = 0;
    for (unsigned i = 0; i < maskWords; ++i)
        for (uint32_t bit = 0; bit < 32; ++bit)
        {
            // Only a bit set in the block has a value behind it, so the read position moves for
            // kept and dropped states alike. Mask 0x3E with keep 0x06 gives 0x06 and the first two
            // values, and returns 3.
            if (!(block[i] & (1u << bit)))
                continue;
            if (keep[i] & (1u << bit))
                out->Add(*value);
            else
                ++dropped;
            ++value;
        }
    return dropped;
}

uint32_t DdiShaderGetRenderState(const DdiStateShadow* shadow, uint32_t renderState)
{
    ASSERT(renderState < SHADER_RS_COUNT);
    const uint32_t word = renderState >> 5;
    const uint32_t bit = 1u << (renderState & 31);
    // The stored value counts only if one of the two bits is set. A state that went back to its
    // default keeps an old number in the value array, which must not be read.
    if ((shadow->renderStateSet[word] | shadow->renderStateOwned[word]) & bit)
        return shadow->renderStateValue[renderState];
    return IDxShaderDefaultRenderState(renderState);
}

void IDxShaderSetRenderState(DdiStateShadow* shadow, uint32_t renderState, uint32_t value)
{
    ASSERT(renderState < SHADER_RS_COUNT);
    const uint32_t word = renderState >> 5;
    const uint32_t bit = 1u << (renderState & 31);
    // An owned state is compared with its stored value alone. Its set bit is left untouched, and
    // its default plays no part.
    if (shadow->renderStateOwned[word] & bit)
    {
        if (shadow->renderStateValue[renderState] == value)
            return;
        shadow->sink->SetRenderState(renderState, value);
        shadow->renderStateValue[renderState] = value;
        return;
    }
    const uint32_t def = IDxShaderDefaultRenderState(renderState);
    // With the bit clear the device holds the default, so asking for the default again sends
    // nothing.
    const uint32_t current = (shadow->renderStateSet[word] & bit) ? shadow->renderStateValue[renderState] : def;
    if (value == current)
        return;
    shadow->sink->SetRenderState(renderState, value);
    // Returning to the default clears the bit and leaves the old value behind; the next block then
    // has nothing to reset for this state.
    if (value == def)
        shadow->renderStateSet[word] &= ~bit;
    else
    {
        shadow->renderStateSet[word] |= bit;
        shadow->renderStateValue[renderState] = value;
    }
}

void IDxShaderApplyRenderStates(DdiStateShadow* shadow, unsigned count, const uint32_t* block)
{
    ASSERT(count >= 2);
    const unsigned bits = MathBitCount(block[0]) + MathBitCount(block[1]);
    // The count covers both mask words and one value per set bit; a mismatch would make the value
    // pointer run past the block or stop short of its end.
    ASSERT(count == 2 + bits);

    // States set before but absent now go back to their defaults.
    for (unsigned word = 0; word < 2; ++word)
    {
        // Owned states are masked out so that a material which does not mention them cannot
        // disturb them. This protects only against the reset: an owned state the block does name
        // is written below like any other.
        uint32_t reset = shadow->renderStateSet[word] & ~block[word] & ~shadow->renderStateOwned[word];
        while (reset)
        {
            // The loop condition keeps zero away from the bit scan, whose result would be
            // undefined for it.
            const unsigned state = word * 32 + (unsigned)__builtin_ctz(reset);
            reset &= reset - 1;
            shadow->renderStateSet[word] &= ~(1u << (state & 31));
            DDI_CHECK_RESULT(shadow->sink->SetRenderState(state, IDxShaderDefaultRenderState(state)));
        }
    }

    const uint32_t* value = block + 2;
    for (unsigned word = 0; word < 2; ++word)
    {
        uint32_t set = block[word];
        while (set)
        {
            // Taking the lowest bit first matches the packing order of the values, so one running
            // pointer pairs each state with its value.
            const unsigned state = word * 32 + (unsigned)__builtin_ctz(set);
            set &= set - 1;
            // A stored value may be stale while its bit is clear, so a clear bit alone forces the
            // call, even if the numbers agree.
            const bool changed = !(shadow->renderStateSet[word] & (1u << (state & 31))) ||
                                 shadow->renderStateValue[state] != *value;
            shadow->renderStateValue[state] = *value;
            shadow->renderStateSet[word] |= 1u << (state & 31);
            if (changed)
                DDI_CHECK_RESULT(shadow->sink->SetRenderState(state, *value));
            ++value;
        }
    }
    const uint32_t* term = block + count;
    ASSERT_TEXT(value == term, "state == term");
    // Owned states missing from the block kept their set bits through the reset loop; this drops
    // them. Their values stay readable through the owned mask.
    shadow->renderStateSet[0] = block[0];
    shadow->renderStateSet[1] = block[1];
}

namespace
{

// The one-mask application shared by samplers and stages.
template <typename DefaultFn, typename SendFn>
const uint32_t* IDdiApplyMasked(uint32_t* set, uint32_t* values, unsigned count,
                                const uint32_t* block, DefaultFn defaultOf, SendFn send)
{
    // Works like the render-state version with a single mask word and no owned states. The two
    // callbacks supply what differs between samplers and stages: the default and the device call.
    ASSERT(count >= 1);
    const unsigned bits = MathBitCount(block[0]);
    ASSERT(count == 1 + bits);
    uint32_t reset = *set & ~block[0];
    while (reset)
    {
        const unsigned state = (unsigned)__builtin_ctz(reset);
        reset &= reset - 1;
        *set &= ~(1u << state);
        DDI_CHECK_RESULT(send(state, defaultOf(state)));
    }
    const uint32_t* value = block + 1;
    uint32_t present = block[0];
    while (present)
    {
        const unsigned state = (unsigned)__builtin_ctz(present);
        present &= present - 1;
        const bool changed = !(*set & (1u << state)) || values[state] != *value;
        values[state] = *value;
        *set |= 1u << state;
        if (changed)
            DDI_CHECK_RESULT(send(state, *value));
        ++value;
    }
    const uint32_t* term = block + count;
    ASSERT_TEXT(value == term, "state == term");
    *set = block[0];
    // The end of this block is where a following one begins, so a caller can walk packed blocks
    // without computing the offset again.
    return term;
}

} // namespace

void IDxShaderApplySamplerStates(DdiStateShadow* shadow, uint32_t sampler, unsigned count,
                                 const uint32_t* block)
{
    ASSERT(sampler < DDI_SHADOW_STAGES);
    IDdiApplyMasked(&shadow->samplerStateSet[sampler], shadow->samplerStateValue[sampler], count, block,
                    [](unsigned state) { return IDxShaderDefaultSamplerState(state); },
                    [&](unsigned state, uint32_t value) {
                        return shadow->sink->SetSamplerState(sampler, state, value);
                    });
}

const uint32_t* IDxShaderApplyStageStates(DdiStateShadow* shadow, uint32_t stage, unsigned count,
                                          const uint32_t* block)
{
    ASSERT(stage < DDI_SHADOW_STAGES);
    // The default depends on the stage, so the lambda passes it on: dropping a texture-coordinate
    // index on stage 2 sends 2.
    return IDdiApplyMasked(&shadow->stageStateSet[stage], shadow->stageStateValue[stage], count, block,
                           [&](unsigned state) { return IDxShaderDefaultStageState(stage, state); },
                           [&](unsigned state, uint32_t value) {
                               return shadow->sink->SetTextureStageState(stage, state, value);
                           });
}

void IDxShaderResetStates(DdiStateShadow* shadow)
{
    shadow->renderStateSet[0] = shadow->renderStateSet[1] = 0;
    // The sampler and stage values need no clearing, because they are ignored while their set bits
    // are 0.
    memset(shadow->samplerStateSet, 0, sizeof(shadow->samplerStateSet));
    memset(shadow->stageStateSet, 0, sizeof(shadow->stageStateSet));
    memset(shadow->renderStateValue, 0, sizeof(shadow->renderStateValue));

    IDdiStateSink* sink = shadow->sink;
    // Defaults are sent without comparing, since the device's present state is not taken as known.
    // States without a default are skipped.
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
        if (g_ddiDefaultRenderState[state] != DDI_NODEF)
            sink->SetRenderState(state, g_ddiDefaultRenderState[state]);
    for (uint32_t i = 0; i < DDI_RESET_STAGES; ++i)
    {
        for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state)
            if (g_ddiDefaultSamplerState[state] != DDI_NODEF)
                sink->SetSamplerState(i, state, g_ddiDefaultSamplerState[state]);
        // Only the table's values: the texture-coordinate index goes out for stage 0 alone.
        const uint32_t* stageDefaults = g_ddiDefaultStageState[i ? 1 : 0];
        for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state)
            if (stageDefaults[state] != DDI_NODEF)
                sink->SetTextureStageState(i, state, stageDefaults[state]);
    }
    // The constant shadows are not cleared but sent whole, which makes the device's registers
    // agree with them again.
    sink->SetPixelShaderConstants(0, &shadow->psConstShadow[0][0], DDI_PS_CONST_SHADOW);
    sink->SetVertexShaderConstants(0, &shadow->vsConstShadow[0][0], DDI_VS_CONST_SHADOW);
}

void IDxShaderSet2dStates(DdiStateShadow* shadow)
{
    // The mask has bits 19, 20 and 27, so the values are source blend, destination blend and blend
    // enable in that order. Reordering them would send each to the wrong state.
    static const uint32_t s_render[] = {0x08180000, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
    static const uint32_t s_sampler[] = {0x60, D3DTEXF_POINT, D3DTEXF_POINT};
    // Bits 1 to 5 cover the colour operation with both arguments and the alpha operation with its
    // first. The second alpha argument is not in the mask and stays at its default.
    static const uint32_t s_stage[] = {0x3E, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE};
    // The counts are mask words plus values: 2 + 3, 1 + 2 and 1 + 5. Each call also resets
    // whatever earlier blocks left set and these do not name, apart from owned render states;
    // samplers and stages above 0 are not touched.
    IDxShaderApplyRenderStates(shadow, 5, s_render);
    IDxShaderApplySamplerStates(shadow, 0, 3, s_sampler);
    IDxShaderApplyStageStates(shadow, 0, 6, s_stage);
}
