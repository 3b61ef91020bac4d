// The shader objects of a device context, one per material id: the technique shader of a material
// that carries "DX9S" techniques (the technique the shader quality chooses, its passes' states
// kept to those GL translates, their shaders entered in the cache), else the stage shader, its
// passes compiled from the core's stage records under a budget of seven records.
#include "Engine/Gr/Gles3/GlesLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/DdiTables.h"
#include "Engine/Gr/Gles3/GlStagePass.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"

namespace
{

// Never returns null: an id whose records give no pass still gets an object, and its PassCount
// tells the caller so. `source` and `target` live on the stack for the length of the compile,
// which writes its result into `shader->passes`.
GlStageShader* IGlShaderStageCreate(GlDeviceContext* context, uint32_t shaderId)
{
    GlStageShader* shader = new GlStageShader;
    shader->shaderId = shaderId;
    const DdiCallbacks& callbacks = IGlCallbacks();
    DdiPassCore source = {&callbacks, shaderId};
    // The trilinear setting and the device index are read once, when the shader is made. Since
    // IGlShaderGet hands the same object out again, another setting reaches these passes only
    // after the shader has been destroyed and asked for anew.
    const DdiStageTarget target = {0, 0, 0, (int)context->trilinear, &callbacks, context->deviceIndex};
    DdiPassCompile(target, 7, 7, DdiPassCoreStages, &source, &shader->passes);
    return shader;
}

// The states GL translates that have a default (a block that drops one later resets it), without
// the states the back end keeps outside blocks (fog enable and colour, texture factor).
void IKeptStates(uint32_t render[2], uint32_t* sampler)
{
    static const uint32_t s_render[] = {D3DRS_FILLMODE, D3DRS_ALPHATESTENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                        D3DRS_CULLMODE, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_ALPHABLENDENABLE,
                                        D3DRS_STENCILPASS, D3DRS_STENCILFUNC};
    static const uint32_t s_sampler[] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, 3, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER,
                                         D3DSAMP_MIPFILTER, D3DSAMP_MIPMAPLODBIAS, D3DSAMP_MAXANISOTROPY};
    // One bit per state number: render state n is bit n & 31 of word n >> 5.
    // D3DRS_ALPHABLENDENABLE (27) is bit 27 of word 0, D3DRS_STENCILFUNC (56) is bit 24 of word 1.
    // Sampler state numbers are below 32, so one word is enough for them.
    render[0] = render[1] = *sampler = 0;
    for (uint32_t state : s_render)
        if (g_ddiDefaultRenderState[state] != DDI_NODEF)
            render[state >> 5] |= 1u << (state & 31);
    for (uint32_t state : s_sampler)
        if (g_ddiDefaultSamplerState[state] != DDI_NODEF)
            *sampler |= 1u << state;
}

// The coordinate set of each stage: its stage list's texture-coordinate index, else the stage.
void ITechniqueSources(const DdiDx9sPassRecord& record, uint32_t* sources)
{
    // The stages' lists lie one after the other: a mask word, then one value for each set bit,
    // lowest state first. With bits 1 and 11 set, list[1] is the value of state 1 and list[2] that
    // of D3DTSS_TEXCOORDINDEX (11). `sources` needs room for stageCount entries; those beyond are
    // left untouched.
    const uint32_t* list = record.stageData.Ptr();
    for (uint32_t s = 0; s < record.stageCount; ++s)
    {
        sources[s] = s;
        const uint32_t mask = list[0];
        const uint32_t* value = list + 1;
        for (uint32_t state = 0; state < 32; ++state)
        {
            if (!(mask & (1u << state)))
                continue;
            // Direct3D keeps the generation mode in the upper half of this value and the set in
            // the lower half, so 0x00020001 gives set 1.
            if (state == D3DTSS_TEXCOORDINDEX)
                sources[s] = *value & 0xFFFF;
            // Steps for set bits only; stepping for a clear one would pair the following states
            // with the wrong values.
            ++value;
        }
        list += DdiStateBlockLength(list, 1);
    }
}

// Enters a shader record of the block in the cache.
uint32_t IAddRecord(CGlShaderCache* cache, const DdiDx9sBlock& block, uint32_t index,
                    DdiMatConstRegisterProc registry)
{
    // The arrays built here are scratch that AddShader copies from. The returned id carries one
    // reference, which the caller must give back with ReleaseShader; two passes that use the same
    // shader hold one reference each.
    const DdiDx9sShaderRecord record = DdiDx9sShaderRecordGet(block, index);
    std::vector<uint32_t> tokens(record.tokenCount);
    for (uint32_t i = 0; i < record.tokenCount; ++i)
        tokens[i] = DdiDx9sToken(record, i);
    std::vector<const char*> names(record.constCount);
    std::vector<uint32_t> registers(record.constCount);
    for (uint32_t i = 0; i < record.constCount; ++i)
    {
        names[i] = DdiDx9sConstName(record, i);
        registers[i] = DdiDx9sConstRegisters(record, i);
    }
    const GlShaderRecordDesc desc = {record.isPixelShader, tokens.data(), record.tokenCount, record.constCount,
                                     names.data(), registers.data()};
    return cache->AddShader(desc, registry);
}

} // namespace

void GlStageShader::ApplyPass(GlDeviceContext* context, uint32_t pass, GlPassDraw* out)
{
    const DdiPassView view = DdiPassGet(passes, pass);
    // Applied before `out` is filled, because the fragment shader, the request and both masks of
    // the draw come from its result.
    const GlPassApplied applied = GlStagePassApply(&context->state, context->shaderCache, view, passes.layerMask,
                                                   context->fogEnabled != 0, context->fogColorArgb);
    out->passFlags = view.passFlags;
    out->lightingInputs = view.lightingInputs;
    // The view counts one stage more than the draw takes: a view of 3 stages gives a draw of 2,
    // with as many coordinate sets.
    out->stageCount = view.stageCount - 1;
    out->layers = view.layers;
    out->texCoordCount = view.stageCount - 1;
    out->texCoordSources = view.texCoordSources;
    out->transforms = view.transforms;
    out->fragmentShader = applied.fragmentShader;
    out->fragmentCompare = 0;
    out->stageRequest = applied.request;
    // Both ids set to none, with a null `pixelConsts`, mark a pass without precompiled shaders.
    out->pixelShaderId = DDI_DX9S_NONE;
    out->flipMask = applied.layerMask;
    out->projectedMask = applied.projectedMask;
    out->vertexShaderId = DDI_DX9S_NONE;
    out->pixelConsts = nullptr;
}

// Gives back the references the passes took in IGlShaderBinaryCreate. The cache must therefore
// still exist: destroy the shaders of a context before its shader cache.
GlTechniqueShader::~GlTechniqueShader()
{
    for (const GlTechniquePass& pass : passes)
    {
        cache->ReleaseShader(pass.pixelShader);
        // A pass may have no vertex shader of its own, and ReleaseShader asserts on an id that is
        // not live.
        if (pass.vertexShader != DDI_DX9S_NONE)
            cache->ReleaseShader(pass.vertexShader);
    }
}

void GlTechniqueShader::ApplyPass(GlDeviceContext* context, uint32_t pass, GlPassDraw* out)
{
    ASSERT_TEXT(pass < passes.size(), "pass < m_passes.Count()");
    const GlTechniquePass& p = passes[pass];
    CGlState& state = context->state;
    state.ApplyRenderStates(p.record.renderStates.Count(), p.record.renderStates.Ptr());
    // Set after the block, so the record's own cull mode wins over one that the render states may
    // name.
    state.SetOneRenderState(D3DRS_CULLMODE, p.record.cullMode);
    // The first word is the number of samplers, followed by one mask-and-values block for each.
    // Blocks for samplers from DDI_SHADOW_STAGES on are stepped over without being applied.
    const uint32_t* at = p.record.samplerWords.Ptr();
    const uint32_t samplers = *at++;
    for (uint32_t i = 0; i < samplers; ++i)
    {
        const unsigned words = DdiStateBlockLength(at, 1);
        if (i < DDI_SHADOW_STAGES)
            state.ApplySamplerStates(i, words, at);
        at += words;
    }
    // The fog colour depends on the pass flags, so two passes of one material can need different
    // ones. It is compared with the current state first, to send nothing when it already matches.
    if (context->fogEnabled)
    {
        const uint32_t fog = DdiDx9sPassFogColor(p.record.passFlags, context->fogColorArgb);
        if (state.GetRenderState(D3DRS_FOGCOLOR) != fog)
            state.SetOneRenderState(D3DRS_FOGCOLOR, fog);
    }
    out->passFlags = p.record.passFlags;
    out->lightingInputs = 1; // a generated vertex shader delivers the vertex colour
    out->stageCount = p.record.stageCount;
    out->layers = p.layers;
    out->texCoordCount = p.record.stageCount;
    out->texCoordSources = p.texCoordSources;
    out->transforms = nullptr;
    // The first draw with these masks translates and compiles the shader; later ones find it in
    // the cache.
    out->fragmentShader = cache->GetPixelShader(p.pixelShader, p.flipMask, p.projectedMask);
    out->fragmentCompare = 0;
    out->stageRequest = {};
    out->pixelShaderId = p.pixelShader;
    out->flipMask = p.flipMask;
    out->projectedMask = p.projectedMask;
    out->vertexShaderId = p.vertexShader;
    // Points into the cache's record, as `texCoordSources` points into this object: both hold only
    // as long as this shader lives.
    out->pixelConsts = &cache->Consts(p.pixelShader);
}

// Null sends IGlShaderGet on to the stage shader. The tests that can fail early come before the
// object is made, so they have nothing to undo.
GlTechniqueShader* IGlShaderBinaryCreate(GlDeviceContext* context, uint32_t shaderId)
{
    const DdiCallbacks& callbacks = IGlCallbacks();
    if (!callbacks.shaderGetBinary || !context->shaderCache)
        return nullptr;
    uint32_t materialFlags = 0, renderTargetMask = 0, slotCount = 0;
    const uint32_t* slots = nullptr;
    const uint8_t* data = (const uint8_t*)((DdiShaderGetBinaryProc)callbacks.shaderGetBinary)(
        shaderId, DDI_DX9S_CODE, &materialFlags, &renderTargetMask, &slotCount, &slots);
    if (!data)
        return nullptr;
    DdiDx9sBlock block;
    // The word at byte 4 counts what follows the first 8 bytes: a value of 100 means a block of
    // 108 bytes.
    if (!DdiDx9sValidate(data, 8 + (size_t)LeLoad32(data + 4), shaderId, &block))
        return nullptr;
    const uint32_t technique = DdiDx9sChooseTechnique(block, context->shaderDetail, nullptr, shaderId);
    if (technique == DDI_DX9S_NONE)
        return nullptr;

    // Both stay 0 when the core offers no metrics, and the anisotropy level is then worked out
    // from zeros.
    uint32_t filter = 0, caps = 0;
    if (callbacks.deviceGetMetric)
    {
        callbacks.deviceGetMetric(context->deviceIndex, GR_METRIC_TEXTURE_FILTER, &filter);
        callbacks.deviceGetMetric(context->deviceIndex, GR_METRIC_CAPS, &caps);
    }
    // Without a slot table the count is forced to 0, so that it never promises entries behind a
    // null pointer.
    const DdiDx9sMaterial material = {materialFlags, slots ? slotCount : 0, slots,
                                      DdiDx9sAnisotropyLevel(filter, caps)};
    const DdiMatConstRegisterProc registry = (DdiMatConstRegisterProc)callbacks.matConstRegister;
    uint32_t keepRender[2], keepSampler;
    IKeptStates(keepRender, &keepSampler);

    GlTechniqueShader* shader = new GlTechniqueShader;
    shader->shaderId = shaderId;
    shader->cache = context->shaderCache;
    shader->technique = technique;
    const uint8_t* chunk = DdiDx9sTechnique(block, technique);
    const uint32_t passCount = DdiDx9sPassCount(chunk);
    shader->passes.resize(passCount);
    unsigned dropped = 0;
    for (uint32_t i = 0; i < passCount; ++i)
    {
        GlTechniquePass& pass = shader->passes[i];
        DdiDx9sPassRecord built;
        DdiDx9sBuildPass(block, DdiDx9sPass(chunk, i), material, &built);
        pass.record = std::move(built);
        // Only the states GL translates go on: content may name any.
        DdiDx9sPassRecord& record = pass.record;
        TArray<uint32_t> kept{16};
        dropped += DdiStateBlockFilter(record.renderStates.Ptr(), 2, keepRender, &kept);
        record.renderStates = std::move(kept);
        TArray<uint32_t> samplers{16};
        // Rebuilds the layout ApplyPass walks: the count word first, then a block per sampler,
        // with dropped states taken out. `at` advances by the unfiltered length because it walks
        // the source, not the copy.
        const uint32_t* at = record.samplerWords.Ptr();
        const uint32_t samplerCount = *at++;
        samplers.Add(samplerCount);
        for (uint32_t s = 0; s < samplerCount; ++s)
        {
            dropped += DdiStateBlockFilter(at, 1, &keepSampler, &samplers);
            at += DdiStateBlockLength(at, 1);
        }
        record.samplerWords = std::move(samplers);

        // Each id entered here is one reference, released by the destructor.
        pass.pixelShader = IAddRecord(shader->cache, block, record.pixelShader, registry);
        pass.vertexShader = record.vertexShader == DDI_DX9S_NONE
                                ? DDI_DX9S_NONE
                                : IAddRecord(shader->cache, block, record.vertexShader, registry);
        pass.flipMask = pass.projectedMask = 0;
        for (uint32_t s = 0; s < DDI_DX9S_MAX_STAGES; ++s)
        {
            const uint32_t map = record.stageMap[s];
            pass.layers[s] = map == DDI_DX9S_NONE ? DDI_DX9S_NONE : (map & 0xFF);
            if (map == DDI_DX9S_NONE)
                continue;
            // The low byte of the map is the layer, while the masks are by stage: stage 2 on layer
            // 5, with bit 5 set in renderTargetMask, sets flipMask bit 2 (0x4). The test against
            // 32 keeps the shift within the word.
            if ((map & 0xFF) < 32 && (renderTargetMask & (1u << (map & 0xFF))))
                pass.flipMask |= 1u << s;
            if (map & DDI_DX9S_PROJECTED)
                pass.projectedMask |= 1u << s;
        }
        ITechniqueSources(record, pass.texCoordSources);
    }
    if (dropped)
        LogMsg(0, "GlES technique of shader %u: %u states GL does not translate left out", shaderId, dropped);
    // No pass means no reference was taken, so deleting the object is enough.
    if (shader->passes.empty())
    {
        delete shader;
        return nullptr;
    }
    return shader;
}

// Builds a shader on first request and keeps it until it is destroyed. The array is indexed by id
// and grows with nulls: id 5 on an empty array adds six entries.
GlShaderObject* IGlShaderGet(GlDeviceContext* context, uint32_t shaderId)
{
    while (context->shaderArray.Count() <= shaderId)
        context->shaderArray.Add(nullptr);
    // A reference into the array, so nothing that grows the array may run while the shader is
    // being built.
    GlShaderObject*& entry = context->shaderArray[shaderId];
    if (entry)
        return entry;
    const DdiCallbacks& callbacks = IGlCallbacks();
    if (callbacks.shaderIsBinary && ((DdiShaderIsBinaryProc)callbacks.shaderIsBinary)(shaderId))
        entry = IGlShaderBinaryCreate(context, shaderId);
    if (!entry)
        entry = IGlShaderStageCreate(context, shaderId);
    // Reached only when the shader has just been made, since a known id returns above.
    if (callbacks.markUsed)
        callbacks.markUsed(context->deviceIndex, DDI_ID_SHADER, shaderId);
    return entry;
}

unsigned IGlShaderCreateCommand(GlDeviceContext* context, const DdiCmdCreateShader& cmd)
{
    // A shader without passes is reported as unsupported but stays in the array, so later requests
    // get the same empty object.
    return IGlShaderGet(context, cmd.shaderId)->PassCount() ? DDI_OK : DDI_UNSUPPORTED;
}

// An id beyond the array was never requested, and one without a shader holds null, which delete
// accepts. The cleared entry makes the next IGlShaderGet build the shader again.
void IGlShaderDestroy(GlDeviceContext* context, uint32_t shaderId)
{
    if (shaderId >= context->shaderArray.Count())
        return;
    delete context->shaderArray[shaderId];
    context->shaderArray[shaderId] = nullptr;
}

// Technique shaders release their ids into the shader cache here, so this must run while the cache
// is alive.
void IGlShaderDestroyAll(GlDeviceContext* context)
{
    for (GlShaderObject*& shader : context->shaderArray)
    {
        delete shader;
        shader = nullptr;
    }
    context->shaderArray.SetCount(0);
}
