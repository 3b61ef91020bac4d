// Shader objects by material id and the device side of the state blocks: the stage shader (passes
// compiled from the core's stage records, applied as texture-stage, sampler and render-state
// blocks) and the technique shader of a material with "DX9S" techniques (its shaders in the
// shader cache, its state lists kept to states that have defaults and values the device accepts).
#include "Engine/Gr/Dx9/Dx9Local.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/DdiTables.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"

#include <string>
#include <vector>

namespace
{

// A state list is a mask followed by one value per set bit, lowest bit first. This one sets a
// single state, so it is two words long; the empty list is just a zero mask, one word long.
constexpr uint32_t DX9_PROJECTED_LIST[2] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED};
constexpr uint32_t DX9_EMPTY_LIST[1] = {0};

void IDropPixelShader(Dx9DeviceContext* context)
{
    // drawSelected.pixelShader mirrors what was last set on the device, so the call is skipped
    // when none is selected. Both must change together, or a later comparison against the mirror
    // would skip a needed SetPixelShader.
    if (!context->drawSelected.pixelShader)
        return;
    context->drawSelected.pixelShader = nullptr;
    context->device->SetPixelShader(nullptr);
}

// The fixed-function form of a material: compiled state blocks are replayed through the shadow,
// with neither a vertex nor a pixel shader.
struct Dx9StageShader final : Dx9ShaderObject
{
    DdiStagePasses passes;
    uint32_t PassCount() const override { return passes.passCount; }
    void ApplyPass(Dx9DeviceContext* context, uint32_t pass, Dx9PassDraw* out) override
    {
        const DdiPassView view = DdiPassGet(passes, pass);
        out->passFlags = view.passFlags;
        out->lightingInputs = view.lightingInputs;
        // The blocks cover view.stageCount stages, but the draw is told of one fewer, for the
        // stage count and the coordinate count alike. With three stage blocks, the draw sees two.
        out->stageCount = view.stageCount - 1;
        out->layers = view.layers;
        out->texCoordCount = view.stageCount - 1;
        out->texCoordSources = view.texCoordSources;
        out->transforms = view.transforms;
        out->vertexShaderId = DDI_DX9S_NONE;
        out->pixelConsts = nullptr;
        if (context->fogEnabled)
        {
            // An out-of-range bufferOp falls back to entry 0, which keeps the table read in
            // bounds. The chosen entry can replace the scene's fog colour for this pass.
            const DdiBufferOp& op =
                g_ddiBufferOps[view.bufferOp < DDI_GR_TEXOPS ? view.bufferOp : 0];
            IDxShaderSetRenderState(&context->shadow, D3DRS_FOGCOLOR,
                                    op.overrideFog ? op.fogColor : context->fogColorArgb);
        }
        // The blocks lie back to back with no stored offsets: for each stage a texture-stage list
        // and a sampler list, then one render-state list with a two-word mask. A list's length
        // comes from its mask, so a one-word mask with three bits set takes four words. Reading in
        // any other order would take values for masks.
        const uint32_t* at = view.blocks;
        for (unsigned stage = 0; stage < view.stageCount; ++stage)
        {
            at = IDxShaderApplyStageStates(&context->shadow, stage, DdiStateBlockLength(at, 1), at);
            const unsigned samplerWords = DdiStateBlockLength(at, 1);
            IDxShaderApplySamplerStates(&context->shadow, stage, samplerWords, at);
            at += samplerWords;
        }
        IDxShaderApplyRenderStates(&context->shadow, DdiStateBlockLength(at, 2), at);
        // A pixel shader left selected by a technique pass would replace the texture-stage
        // blending just applied, so it is removed here.
        IDropPixelShader(context);
    }
};

// One pass ready to apply: its state lists already filtered, its shaders as ids in the cache, and
// its stage map split into plain per-stage arrays for the draw.
struct Dx9TechniquePass
{
    DdiDx9sPassRecord record;
    uint32_t pixelShader;  // cache ids
    uint32_t vertexShader; // or DDI_DX9S_NONE
    uint32_t layers[DDI_DX9S_MAX_STAGES];
    uint32_t texCoordSources[DDI_DX9S_MAX_STAGES];
};

struct Dx9TechniqueShader final : Dx9ShaderObject
{
    Dx9ShaderCache* cache = nullptr;
    std::vector<Dx9TechniquePass> passes;
    // Gives back the shaders taken with IAddRecord when the passes were built. The cache is used
    // here, so it must outlive this object; IDxShaderDestroyAll deletes the objects first for that
    // reason.
    ~Dx9TechniqueShader() override
    {
        for (const Dx9TechniquePass& pass : passes)
        {
            Dx9ShaderCacheReleaseShader(cache, pass.pixelShader);
            if (pass.vertexShader != DDI_DX9S_NONE)
                Dx9ShaderCacheReleaseShader(cache, pass.vertexShader);
        }
    }
    uint32_t PassCount() const override { return (uint32_t)passes.size(); }
    void ApplyPass(Dx9DeviceContext* context, uint32_t pass, Dx9PassDraw* out) override
    {
        ASSERT_TEXT(pass < passes.size(), "index < technique->passCount");
        const Dx9TechniquePass& p = passes[pass];
        DdiStateShadow* shadow = &context->shadow;
        IDxShaderApplyRenderStates(shadow, p.record.renderStates.Count(),
                                   p.record.renderStates.Ptr());
        // Set after the list, so the record's own cull mode wins over a D3DRS_CULLMODE in the
        // list.
        IDxShaderSetRenderState(shadow, D3DRS_CULLMODE, p.record.cullMode);
        // The sampler words start with the number of lists, followed by one list per sampler.
        // Lists beyond the shadow's stages are not applied.
        const uint32_t* at = p.record.samplerWords.Ptr();
        const uint32_t samplers = *at++;
        for (uint32_t i = 0; i < samplers; ++i)
        {
            const unsigned words = DdiStateBlockLength(at, 1);
            if (i < DDI_SHADOW_STAGES)
            {
                // The order of the tests matters: stageMap has only DDI_DX9S_MAX_STAGES entries,
                // and an unmapped stage must be ruled out before its flag bit is read.
                const bool projected = i < DDI_DX9S_MAX_STAGES &&
                                       p.record.stageMap[i] != DDI_DX9S_NONE &&
                                       (p.record.stageMap[i] & DDI_DX9S_PROJECTED);
                IDxShaderApplyStageStates(shadow, i, projected ? 2 : 1,
                                          projected ? DX9_PROJECTED_LIST : DX9_EMPTY_LIST);
                IDxShaderApplySamplerStates(shadow, i, words, at);
            }
            at += words;
        }
        const TArray<uint32_t>* constMap = nullptr;
        IDirect3DPixelShader9* pixel =
            Dx9ShaderCacheGetPixelShader(cache, &constMap, p.pixelShader);
        // The lookup also fills constMap, so it runs for each pass even when the shader is already
        // selected; only the device call is skipped.
        if (pixel != context->drawSelected.pixelShader)
        {
            DX9_CHECK(context->device->SetPixelShader(pixel));
            context->drawSelected.pixelShader = pixel;
        }
        if (context->fogEnabled)
            IDxShaderSetRenderState(shadow, D3DRS_FOGCOLOR,
                                    DdiDx9sPassFogColor(p.record.passFlags, context->fogColorArgb));
        out->passFlags = p.record.passFlags;
        out->lightingInputs = 1;
        out->stageCount = p.record.stageCount;
        // The draw gets pointers into this object's pass, not copies. They hold only while the
        // shader object lives and its pass vector is not resized.
        out->layers = p.layers;
        out->texCoordCount = p.record.stageCount;
        out->texCoordSources = p.texCoordSources;
        out->transforms = nullptr;
        out->vertexShaderId = p.vertexShader;
        out->pixelConsts = constMap;
    }
};

// The coordinate set of each stage: its stage list's texture-coordinate index, else the stage.
void ITechniqueSources(const DdiDx9sPassRecord& record, uint32_t* sources)
{
    const uint32_t* list = record.stageData.Ptr();
    for (uint32_t s = 0; s < record.stageCount; ++s)
    {
        sources[s] = s;
        const uint32_t mask = list[0];
        const uint32_t* value = list + 1;
        // Values are stored only for set bits, so the value pointer moves on set bits alone, and
        // it must pass over the states that are of no interest here.
        for (uint32_t state = 0; state < 32; ++state)
        {
            if (!(mask & (1u << state)))
                continue;
            // The low three bits are the coordinate set; Direct3D keeps the coordinate generation
            // mode in the upper half of the same value. 0x10001 therefore gives set 1.
            if (state == D3DTSS_TEXCOORDINDEX)
                sources[s] = *value & 7;
            ++value;
        }
        list += DdiStateBlockLength(list, 1);
    }
}

// Whether a content value of a state that has a default is one the device accepts.
bool IRenderValueOk(uint32_t state, uint32_t value)
{
    // The bounds are those of the Direct3D enumerations, most of which start at 1, so a zero is
    // refused for them. A state without a case passes with any value.
    switch (state)
    {
        case D3DRS_FILLMODE:
        case D3DRS_CULLMODE:
            return value >= 1 && value <= 3;
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHABLENDENABLE:
            return value <= 1;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
            return value >= 1 && value <= 15;
        case D3DRS_ALPHAREF:
            return value <= 255;
        case D3DRS_ALPHAFUNC:
        case D3DRS_STENCILFUNC:
        case D3DRS_STENCILPASS:
            return value >= 1 && value <= 8;
        default:
            return true;
    }
}

bool ISamplerValueOk(uint32_t state, uint32_t value, uint32_t maxAnisotropy)
{
    switch (state)
    {
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV:
        case 3:
            return value >= 1 && value <= 5;
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER:
        case D3DSAMP_MIPFILTER:
            return value <= 7;
        // The upper bound is the device's level worked out by the caller, so the same content
        // value can be kept on one adapter and dropped on another.
        case D3DSAMP_MAXANISOTROPY:
            return value >= 1 && value <= maxAnisotropy;
        default:
            return true;
    }
}

// A content list kept to the states that have defaults and values the device accepts.
unsigned IKeepList(const uint32_t* list, unsigned maskWords, bool render, uint32_t maxAnisotropy,
                   TArray<uint32_t>* out)
{
    // The result is appended, since the sampler lists of a pass share one array. The mask words go
    // in as zeros and gain bits as values are kept; they are reached by index because Add may move
    // the storage. For a sampler list {0x22, 3, 9}, where both states have defaults, ADDRESSU 3 is
    // kept and MAGFILTER 9 is over 7, so {0x2, 3} is appended and 1 returned.
    const unsigned start = out->Count();
    for (unsigned i = 0; i < maskWords; ++i)
        out->Add(0);
    const uint32_t* value = list + maskWords;
    unsigned dropped = 0;
    for (unsigned word = 0; word < maskWords; ++word)
        for (uint32_t bit = 0; bit < 32; ++bit)
        {
            if (!(list[word] & (1u << bit)))
                continue;
            const uint32_t state = word * 32 + bit;
            // The default is looked up first, so a state without one is dropped whatever its
            // value.
            const bool defaulted = render ? g_ddiDefaultRenderState[state] != DDI_NODEF
                                          : g_ddiDefaultSamplerState[state] != DDI_NODEF;
            const bool ok = defaulted && (render ? IRenderValueOk(state, *value)
                                                 : ISamplerValueOk(state, *value, maxAnisotropy));
            if (ok)
            {
                (*out)[start + word] |= 1u << bit;
                out->Add(*value);
            }
            else
                ++dropped;
            // Moves on for dropped states too; otherwise the values after a dropped one would be
            // paired with the wrong states.
            ++value;
        }
    return dropped;
}

// Unpacks one shader record into flat arrays and adds it to the cache. The data passed on only
// points into the local vectors, which are gone once this function returns.
uint32_t IAddRecord(Dx9ShaderCache* cache, const DdiDx9sBlock& block, uint32_t index)
{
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
    const Dx9ShaderData data = {tokens.data(), record.tokenCount, record.constCount,
                                registers.data(), names.data()};
    return Dx9ShaderCacheAddShader(cache, data);
}

// Builds the technique shader, or returns null when there is no cache, no valid block, no fitting
// technique or no pass. Null is not an error to the caller: IDxShaderGet then builds a stage
// shader for the same id.
Dx9TechniqueShader* IDxShaderBinaryCreate(Dx9DeviceContext* context, uint32_t shaderId)
{
    const DdiCallbacks& callbacks = IDx9Callbacks();
    // The cache is made by IDxShaderResetStatesOf, so until that has run even a material with
    // techniques gets a stage shader.
    if (!callbacks.shaderGetBinary || !context->shaderCache)
        return nullptr;
    uint32_t materialFlags = 0, renderTargetMask = 0, slotCount = 0;
    const uint32_t* slots = nullptr;
    const uint8_t* data = (const uint8_t*)((DdiShaderGetBinaryProc)callbacks.shaderGetBinary)(
        shaderId, DDI_DX9S_CODE, &materialFlags, &renderTargetMask, &slotCount, &slots);
    if (!data)
        return nullptr;
    DdiDx9sBlock block;
    // The size is an 8-byte header plus the little-endian length at offset 4: a length of 100
    // gives 108 bytes.
    if (!DdiDx9sValidate(data, 8 + (size_t)LeLoad32(data + 4), shaderId, &block))
        return nullptr;
    const uint16_t levels[2] = {(uint16_t)context->adapter.familyA,
                                (uint16_t)context->adapter.familyB};
    const uint32_t technique =
        DdiDx9sChooseTechnique(block, context->shaderDetail, levels, shaderId);
    if (technique == DDI_DX9S_NONE)
        return nullptr;
    uint32_t filter = 0;
    IDx9Metric(context, GR_METRIC_TEXTURE_FILTER, &filter);
    // Without a slot array the count is forced to 0, whatever the callback reported.
    const DdiDx9sMaterial material = {materialFlags, slots ? slotCount : 0, slots,
                                      DdiDx9sAnisotropyLevel(filter, context->adapter.caps)};
    Dx9TechniqueShader* shader = new Dx9TechniqueShader;
    shader->shaderId = shaderId;
    shader->cache = context->shaderCache;
    const uint8_t* chunk = DdiDx9sTechnique(block, technique);
    const uint32_t passCount = DdiDx9sPassCount(chunk);
    // Sized once, before the loop, so the references to passes taken below stay valid.
    shader->passes.resize(passCount);
    const uint32_t caps = context->adapter.caps;
    // The highest capability bit wins: caps with both 0x2 and 0x4 give 8, and none of the three
    // gives 1.
    const uint32_t anisotropy = (caps & 0x8) ? 16 : (caps & 0x4) ? 8 : (caps & 0x2) ? 4 : 1;
    unsigned dropped = 0;
    for (uint32_t i = 0; i < passCount; ++i)
    {
        Dx9TechniquePass& pass = shader->passes[i];
        DdiDx9sBuildPass(block, DdiDx9sPass(chunk, i), material, &pass.record);
        DdiDx9sPassRecord& record = pass.record;
        TArray<uint32_t> render{16};
        dropped += IKeepList(record.renderStates.Ptr(), 2, true, anisotropy, &render);
        record.renderStates = std::move(render);
        TArray<uint32_t> samplers{16};
        const uint32_t* at = record.samplerWords.Ptr();
        const uint32_t samplerCount = *at++;
        // The list count is kept as it was, and a list that loses all its states stays as a zero
        // mask. ApplyPass takes the sampler number from a list's position, so leaving one out
        // would shift the rest.
        samplers.Add(samplerCount);
        for (uint32_t s = 0; s < samplerCount; ++s)
        {
            dropped += IKeepList(at, 1, false, anisotropy, &samplers);
            at += DdiStateBlockLength(at, 1);
        }
        record.samplerWords = std::move(samplers);
        pass.pixelShader = IAddRecord(shader->cache, block, record.pixelShader);
        pass.vertexShader = record.vertexShader == DDI_DX9S_NONE
                                ? DDI_DX9S_NONE
                                : IAddRecord(shader->cache, block, record.vertexShader);
        // Only the low byte is the layer. The projected flag sits in the same map entry, which
        // ApplyPass reads from the record.
        for (uint32_t s = 0; s < DDI_DX9S_MAX_STAGES; ++s)
            pass.layers[s] =
                record.stageMap[s] == DDI_DX9S_NONE ? DDI_DX9S_NONE : (record.stageMap[s] & 0xFF);
        ITechniqueSources(record, pass.texCoordSources);
    }
    // Dropped states do not fail the shader; they are summed over its passes and logged once.
    if (dropped)
        LogMsg(
            LOG_ERROR,
            "Direct3D 9 technique of shader %u: %u states without a default or in range left out",
            shaderId, dropped);
    if (shader->passes.empty())
    {
        delete shader;
        return nullptr;
    }
    // Reported only on success. After a null return the stage shader created instead reports the
    // id itself.
    if (callbacks.markUsed)
        callbacks.markUsed(context->deviceIndex, DDI_ID_SHADER, shaderId);
    return shader;
}

// Compiles the material's stage records into passes for this adapter. It always returns an object,
// though one that may have no passes, which IDxShaderCreateCommand reports as unsupported.
Dx9StageShader* IDxShaderStageCreate(Dx9DeviceContext* context, uint32_t shaderId)
{
    Dx9StageShader* shader = new Dx9StageShader;
    shader->shaderId = shaderId;
    const DdiCallbacks& callbacks = IDx9Callbacks();
    DdiPassCore source = {&callbacks, shaderId};
    const DdiStageTarget target = {
        1,          context->adapter.caps, context->adapter.compatFlags, (int)context->trilinear,
        &callbacks, context->deviceIndex};
    const uint32_t stages = context->adapter.maxTextureStages;
    // The stage bound is one above the adapter's count but at most 7: 4 stages give 5, and 8 give
    // 7. The compiler pulls the stages through DdiPassCoreStages with the address of source, a
    // local, so source must last through the call.
    DdiPassCompile(target, std::min(stages + 1, 7u), stages, DdiPassCoreStages, &source, &shader->passes);
    if (callbacks.markUsed)
        callbacks.markUsed(context->deviceIndex, DDI_ID_SHADER, shaderId);
    return shader;
}

} // namespace

// ---- The device behind the state blocks and vertex formats
// ---------------------------------------

DdiResult CDx9DeviceLink::SetRenderState(uint32_t state, uint32_t value)
{
    // The link is the sink of context->shadow. Calling the state setters directly, past the
    // shadow, would leave its remembered values out of step with the device.
    return m_context->device->SetRenderState(state, value);
}

DdiResult CDx9DeviceLink::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    return m_context->device->SetSamplerState(sampler, state, value);
}

DdiResult CDx9DeviceLink::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    return m_context->device->SetTextureStageState(stage, state, value);
}

DdiResult CDx9DeviceLink::SetVertexShaderConstants(unsigned first, const float* values,
                                                   unsigned count)
{
    // The count is in registers of four floats, as Direct3D takes it, so a count of 2 reads eight
    // floats.
    return m_context->device->SetVertexShaderConstantF(first, values, count);
}

DdiResult CDx9DeviceLink::SetPixelShaderConstants(unsigned first, const float* values,
                                                  unsigned count)
{
    return m_context->device->SetPixelShaderConstantF(first, values, count);
}

DdiResult CDx9DeviceLink::SetFvf(uint32_t code)
{
    return m_context->device->SetFVF(code);
}

// Returns an opaque pointer holding one reference, which the caller must give back through
// ReleaseVertexDeclaration, or null when the device refuses the elements.
void* CDx9DeviceLink::CreateVertexDeclaration(const D3dVertexElement* elements)
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (D3dFailed(m_context->device->CreateVertexDeclaration(elements, &declaration)))
        return nullptr;
    return declaration;
}

DdiResult CDx9DeviceLink::SetVertexDeclaration(void* declaration)
{
    return m_context->device->SetVertexDeclaration((IDirect3DVertexDeclaration9*)declaration);
}

// The pointer is called through without a test, so it must not be null.
void CDx9DeviceLink::ReleaseVertexDeclaration(void* declaration)
{
    ((IDirect3DVertexDeclaration9*)declaration)->Release();
}

// ---- The shader table --------------------------------------------------------------------------

Dx9ShaderObject* IDxShaderGet(Dx9DeviceContext* context, uint32_t shaderId)
{
    // The table is indexed by material id and grows on demand: id 40 in a table of 10 makes it 41
    // long. A null entry means not built yet.
    if (context->shaderArray.Count() <= shaderId)
        context->shaderArray.SetCountZero(shaderId + 1);
    // A reference into the array, written after the create calls return, so nothing they call may
    // resize the table.
    Dx9ShaderObject*& entry = context->shaderArray[shaderId];
    if (entry)
        return entry;
    const DdiCallbacks& callbacks = IDx9Callbacks();
    if (callbacks.shaderIsBinary && ((DdiShaderIsBinaryProc)callbacks.shaderIsBinary)(shaderId))
        entry = IDxShaderBinaryCreate(context, shaderId);
    // Covers both a material without techniques and one whose technique shader could not be built.
    if (!entry)
        entry = IDxShaderStageCreate(context, shaderId);
    ASSERT_TEXT(entry, "shader");
    return entry;
}

// Builds the shader now rather than at its first draw. An object without passes still stays in the
// table, so asking again gives the same answer without a rebuild.
unsigned IDxShaderCreateCommand(Dx9DeviceContext* context, const DdiCmdCreateShader& cmd)
{
    return IDxShaderGet(context, cmd.shaderId)->PassCount() ? DDI_OK : DDI_UNSUPPORTED;
}

// An id beyond the table is ignored, and an empty entry is harmless to delete. Clearing the entry
// lets a later IDxShaderGet build the shader again.
void IDxShaderDestroy(Dx9DeviceContext* context, uint32_t shaderId)
{
    if (shaderId >= context->shaderArray.Count())
        return;
    delete context->shaderArray[shaderId];
    context->shaderArray[shaderId] = nullptr;
}

// The order is fixed: the shader objects go first because their destructors release into the
// cache, then the device's selection is cleared, and the cache goes last.
void IDxShaderDestroyAll(Dx9DeviceContext* context)
{
    for (Dx9ShaderObject*& shader : context->shaderArray)
    {
        delete shader;
        shader = nullptr;
    }
    context->shaderArray.Clear();
    Dx9DrawState& state = context->drawSelected;
    if (context->device && (state.vertexShader || state.pixelShader))
    {
        // The device lets go of the shaders that go with the cache.
        context->device->SetVertexShader(nullptr);
        context->device->SetPixelShader(nullptr);
    }
    state.vertexShader = nullptr;
    state.pixelShader = nullptr;
    Dx9ShaderCacheDestroy(context->shaderCache);
    context->shaderCache = nullptr;
}

void IDxShaderResetStatesOf(Dx9DeviceContext* context)
{
    DdiStateShadow* shadow = &context->shadow;
    // The sink is set before the reset below, which is given only the shadow and so has no other
    // way to the device. D3DRS_FOGCOLOR is 34, so its owned bit is bit 2 of word 1.
    shadow->sink = &context->link;
    // The fog colour is set by the passes one state at a time, never by a block.
    shadow->renderStateOwned[D3DRS_FOGCOLOR >> 5] |= 1u << (D3DRS_FOGCOLOR & 31);
    // Created only when missing: a repeated reset keeps the cache, and with it the ids held by
    // existing technique shaders.
    if (!context->shaderCache)
        context->shaderCache = Dx9ShaderCacheCreate(
            context->device, (DdiMatConstRegisterProc)IDx9Callbacks().matConstRegister);
    IDxShaderResetStates(shadow);
    // The device came back with its own default fog colour (black).
    shadow->renderStateValue[D3DRS_FOGCOLOR] = 0;
}

void IDxShaderSet2dStatesOf(Dx9DeviceContext* context)
{
    // The 2D states rely on fixed-function blending, which a selected pixel shader would override.
    IDropPixelShader(context);
    IDxShaderSet2dStates(&context->shadow);
}
